/*
 * Checks how parameter IDs are built from a module type, an instance and an index, and how they
 * are taken apart again. An ID is a sum: millions for the type, thousands for the instance, and
 * the index as the rest, with 100000000 added for indexes in a module's private span. Oscillator
 * engines, effects, interface templates and MIDI controllers have blocks of their own from
 * 200000000 up. Building refuses bad input with kNoParamID; decoding answers with null, -1 or
 * false.
 */
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <string>

TEST(ParamIdsTest, MakeParamIdCases)
{
    // The rows sit on the edges of the ranges. Global index 20 is the last public one, so 21 gives
    // 100000000 + 21, and 34 is past the end. LFO 9 with index 5 gives 100000000 + 4 * 1000000 + 9
    // * 1000 + 5. NoiseOsc has instance 3 but not 0, so an instance is not always counted from
    // zero.
    const struct
    {
        const char* type;
        int32_t instance;
        int32_t index;
        ParamID id;
    } cases[] = {
        {"Global", 0, 20, 20},
        {"Global", 0, 21, 100000021},
        {"Global", 1, 0, kNoParamID},
        {"Global", 0, 34, kNoParamID},
        {"Global", 0, -1, kNoParamID},
        {"Global", -1, 0, kNoParamID},
        {"Oscillator", 4, 59, 101004059},
        {"Oscillator", 5, 0, kNoParamID},
        {"LFO", 9, 4, 4009004},
        {"LFO", 9, 5, 104009005},
        {"ModSlot", 63, 13, 106063013},
        {"Macro", 7, 0, 7007000},
        {"Macro", 0, 1, kNoParamID},
        {"LFOPointModBus", 15, 0, 108015000},
        {"MidiClip", 11, 12, 111011012},
        {"RetriggerState", 0, 19, 116000019},
        {"WTOsc", 2, 13, 200002013},
        {"WTOsc", 3, 0, kNoParamID},
        {"WTOsc", 0, 14, kNoParamID},
        {"NoiseOsc", 3, 5, 205003005},
        {"NoiseOsc", 0, 0, kNoParamID},
        {"SubOsc", 4, 3, 206004003},
        {"Mystery", 0, 0, kNoParamID},
        {nullptr, 0, 0, kNoParamID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeParamID(c.type, c.instance, c.index), c.id)
            << (c.type ? c.type : "null") << " " << c.instance << " " << c.index;

    EXPECT_EQ(makeGlobalParamID(0, 7), 7u);
    EXPECT_EQ(makeVoiceFilterParamID(1, 12), 102001012u);
    EXPECT_EQ(makeMacroParamID(3, 0), 7003000u);
    // Clip instances run from 0 to 11, so 12 is the first one refused.
    EXPECT_EQ(makeMidiClipParamID(12, 0), kNoParamID);
    EXPECT_EQ(makeArpClipParamID(11, 40), 113011040u);
    EXPECT_EQ(makeArpClipParamID(0, 41), kNoParamID);
}

TEST(ParamIdsTest, EveryAcceptedTripleRoundTrips)
{
    const char* types[] = {"Global",      "Oscillator",     "VoiceFilter", "Env",
                           "LFO",         "ModSlot",        "Macro",       "LFOPointModBus",
                           "RoutingSlot", "ClipPlayer",     "MidiClip",    "Arp",
                           "ArpClip",     "PitchQuantizer", "VoicePanel",  "RetriggerState",
                           "WTOsc",       "MultiSampleOsc", "SampleOsc",   "GranularOsc",
                           "SpectralOsc", "NoiseOsc",       "SubOsc"};
    int accepted = 0;
    for (const char* type : types) {
        int acceptedOfType = 0;
        // Both limits of 70 lie above the largest counts, 64 instances and 62 indexes, so the
        // first refused values are tried too.
        for (int32_t instance = 0; instance < 70; ++instance) {
            for (int32_t index = 0; index < 70; ++index) {
                const ParamID id = makeParamID(type, instance, index);
                // A refused triple is skipped here without a failure; a wrong refusal shows up in
                // the total below.
                if (id == kNoParamID)
                    continue;
                ++acceptedOfType;
                // This has to stop the test, because the next line builds a std::string, which
                // must not be given null.
                ASSERT_NE(moduleTypeFromParamID(id), nullptr) << id;
                EXPECT_EQ(std::string(moduleTypeFromParamID(id)), type) << id;
                EXPECT_EQ(moduleInstanceFromParamID(id), instance) << id;
                EXPECT_EQ(moduleParamIndexFromID(id), index) << id;
            }
        }
        EXPECT_GT(acceptedOfType, 0) << type;
        accepted += acceptedOfType;
    }
    // Instances times indexes of every type and block.
    EXPECT_EQ(accepted, 34 + 5 * 60 + 2 * 13 + 4 * 13 + 10 * 21 + 64 * 14 + 8 + 16 + 7 * 5 + 10 + 12 * 13 +
                            23 + 12 * 41 + 2 + 62 + 20 + 3 * 14 + 3 * 18 + 3 * 6 + 3 * 34 + 3 * 15 + 6 + 4);
}

TEST(ParamIdsTest, DecodingOutsideTheScheme)
{
    EXPECT_EQ(moduleTypeFromParamID(5000000), nullptr);  // there is no type 5
    EXPECT_EQ(moduleTypeFromParamID(300000000), nullptr);
    EXPECT_EQ(moduleTypeFromParamID(400000000), nullptr);
    EXPECT_EQ(moduleTypeFromParamID(kNoParamID), nullptr);
    // Index 10 is public for Global, so it is not valid with the private offset added.
    EXPECT_EQ(moduleParamIndexFromID(100000010), -1);  // inside the Global private span
    EXPECT_EQ(moduleParamIndexFromID(7000001), -1);
    // For type 14 index 1 is public: it decodes without the offset and fails with it, on the next
    // line.
    EXPECT_EQ(moduleParamIndexFromID(14000001), 1);
    EXPECT_EQ(moduleParamIndexFromID(114000001), -1);
    EXPECT_EQ(moduleParamIndexFromID(8000000), -1);                 // a bus has only its private index
    EXPECT_EQ(std::string(moduleTypeFromParamID(3001500)), "Env");  // index unknown, type still given
    EXPECT_EQ(moduleParamIndexFromID(3001500), -1);
    EXPECT_EQ(moduleTypeFromParamID(1000033), nullptr);  // oscillator index 33 is private
    EXPECT_EQ(moduleInstanceFromParamID(1000033), 0);    // the instance ignores the index test
    // Index 32 is the last public oscillator index, so the private form is refused and the plain
    // form on the next line is accepted.
    EXPECT_EQ(oscillatorParamIndexFromID(101000032), -1);
    EXPECT_EQ(oscillatorParamIndexFromID(1004032), 32);
    EXPECT_EQ(moduleInstanceFromParamID(600000000), -1);

    // Slot tests bound the whole span only: any index of slots 0 to 2 passes.
    EXPECT_EQ(wtOscSlotFromParamID(200001999), 1);
    EXPECT_EQ(wtOscSlotFromParamID(200003000), -1);
    EXPECT_EQ(wtOscSlotFromParamID(199999999), -1);
    // The noise slot keeps its instance number, 3, rather than counting from 0, and slot 0 lies
    // before the span.
    EXPECT_EQ(noiseOscSlotFromParamID(205003005), 3);
    EXPECT_EQ(noiseOscSlotFromParamID(205000005), -1);
    // With slot 4 as the sole instance, the span ends at its index 3, so here the index does
    // matter.
    EXPECT_EQ(subOscSlotFromParamID(206004004), -1);
    EXPECT_EQ(granularOscSlotFromParamID(203002033), 2);
    EXPECT_EQ(multiSampleOscSlotFromParamID(201000017), 0);
    EXPECT_EQ(sampleOscSlotFromParamID(202004005), -1);
    EXPECT_EQ(spectralOscSlotFromParamID(204001014), 1);
}

// One decode answers what the three functions answer, at the edges of the decode table's rows.
TEST(ParamIdsTest, DecodeAtTheEdgesOfTheTable)
{
    struct Case
    {
        ParamID id;
        const char* type;
        int32_t instance, index;
    };
    const Case cases[] = {
        {0, "Global", 0, 0},
        {116000019, "RetriggerState", 0, 19},
        {116000020, nullptr, -1, -1},
        {117000000, nullptr, -1, -1},
        {16000000, nullptr, -1, -1},  // RetriggerState has no automatable span
        {199999999, nullptr, -1, -1},
        {200000000, "WTOsc", 0, 0},
        {206004003, "SubOsc", 4, 3},
        {206004004, nullptr, -1, -1},
        {207000000, nullptr, -1, -1},
        {1000040, nullptr, 0, -1},  // past the oscillator's indices: an instance but no type
    };
    for (const Case& c : cases) {
        const ParamIdParts parts = decodeParamID(c.id);
        // Null types are compared as "-", since a std::string cannot be built from null.
        EXPECT_EQ(parts.type == nullptr ? std::string("-") : std::string(parts.type),
                  c.type == nullptr ? std::string("-") : std::string(c.type))
            << c.id;
        EXPECT_EQ(parts.instance, c.instance) << c.id;
        EXPECT_EQ(parts.index, c.index) << c.id;
    }
}

TEST(ParamIdsTest, BlocksOutsideTheModulesRoundTrip)
{
    // The outputs are reused from one split to the next, so each successful split is asserted
    // before its values are read.
    int32_t a = -1, b = -1, c = -1;
    const ParamID fx = makeFXRackEffectParamID(2, 7, 12);
    EXPECT_EQ(fx, 300000000u + 207u * 1000u + 12u);
    ASSERT_TRUE(splitFXRackEffectParamID(fx, a, b, c));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(c, 12);
    // Racks take steps of 100000, so this would be rack 3, slot 0, while racks run from 0 to 2.
    EXPECT_FALSE(splitFXRackEffectParamID(300300000, a, b, c));
    EXPECT_EQ(makeFXRackEffectParamID(3, 0, 0), kNoParamID);

    const ParamID proxy = makeFXRackProxyParamID(1, 15);
    // 17000000 + 1 * 1000 + 15; index 15 is the last of a rack's proxies.
    EXPECT_EQ(proxy, 17001015u);
    ASSERT_TRUE(splitFXRackProxyParamID(proxy, a, b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 15);
    EXPECT_FALSE(splitFXRackProxyParamID(17001016, a, b));
    EXPECT_EQ(makeFXRackProxyParamID(0, 16), kNoParamID);

    const ParamID ui = makeUITemplateParamID(70, 3005);
    // 400000000 + 70 * 1000000 + 3005. Template 70 is the last, so 471000000 is already outside
    // the block.
    EXPECT_EQ(ui, 470003005u);
    ASSERT_TRUE(splitUITemplateParamID(ui, a, b));
    EXPECT_EQ(a, 70);
    EXPECT_EQ(b, 3005);
    EXPECT_FALSE(splitUITemplateParamID(471000000, a, b));
    EXPECT_EQ(makeUITemplateParamID(71, 0), kNoParamID);

    const ParamID midi = makeMidiControllerParamID(15, kMidiPitchBendController);
    // 500000000 + 15 * 1000000 + 129. The pitch bend controller, 129, is the highest, so 130 is
    // refused even on channel 0.
    EXPECT_EQ(midi, 515000129u);
    ASSERT_TRUE(splitMidiControllerParamID(midi, a, b));
    EXPECT_EQ(a, 15);
    EXPECT_EQ(b, 129);
    EXPECT_FALSE(splitMidiControllerParamID(kModWheelProxyParamID, a, b));  // the proxies lie above
    EXPECT_FALSE(splitMidiControllerParamID(500000130, a, b));
    EXPECT_EQ(makeMidiControllerParamID(16, 0), kNoParamID);
}
