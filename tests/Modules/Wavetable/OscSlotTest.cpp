// The oscillator slot modules as the engine, the states and the controller see them: JSON of
// all five slots, the warp migration, the parameter tables against what the engine reads,
// slices, copies and swaps.
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/OscillatorStorageForLoads.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImport.h"
#include "source/Modules/Wavetable/WarpParamMigration.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "support/ScratchDir.h"
#include "WavetableTestSignals.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Owns one OscState for each slot and writes them as one document. Without an argument the slots
// get no shared state.
struct Slots
{
    explicit Slots(OscSharedState* shared = nullptr)
    {
        // The index decides both the key the slot reads and writes, such as "Oscillator3", and
        // which type states it has.
        for (int i = 0; i < OscState::kNumSlots; ++i)
            slots[size_t(i)] = std::make_unique<OscState>(i, shared);
    }
    json toJson() const
    {
        json doc = json::object();
        // Each slot adds its own key to the same object, so none may replace the document as a
        // whole.
        for (const auto& slot : slots)
            slot->toJson(doc, false);
        return doc;
    }
    std::array<std::unique_ptr<OscState>, OscState::kNumSlots> slots;
};

// A value one step (or a fraction) away from the row's default.
double awayFromDefault(const ModuleParam& p, int salt)
{
    const double d = p.spec.defaultNormalized;
    const int steps = p.spec.steps;
    // With steps, the value moves by exactly one option. Without, it moves by 0.10 to 0.16
    // depending on the salt, so neighbouring rows differ and a mix-up between them shows.
    const double step = steps > 0 ? 1.0 / steps : 0.1 + 0.01 * (salt % 7);
    // A default near the top moves down instead: an on/off row at 1.0 goes to 0.0, while 0.75 with
    // a step of 0.11 goes to 0.86.
    return d + step <= 1.0 ? d + step : d - step;
}

// Equal documents, numbers within a relative 1e-12: plain values of power-curved parameters
// (the multisample envelope times) come back from their normalised form rounded in the last bits.
::testing::AssertionResult sameDocument(const json& a, const json& b, const std::string& at = "")
{
    // Numbers come before the type check because the library gives whole and floating numbers
    // different types, and 1 has to match 1.0.
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        // The tolerance is 0 when both numbers are 0, so the comparison must include equality.
        if (std::abs(x - y) <= 1e-12 * std::max(std::abs(x), std::abs(y)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << at << ": " << x << " != " << y;
    }
    // Equal sizes let the object loop look up only the keys of `a`: if each of them is in `b`,
    // then `b` can have no extra ones. The array loop also relies on this to index `b` without a
    // bounds check.
    if (a.type() != b.type() || a.size() != b.size() || (a.is_primitive() && a != b))
        return ::testing::AssertionFailure() << at << ": " << a.dump() << " != " << b.dump();
    if (a.is_object())
        for (auto it = a.begin(); it != a.end(); ++it) {
            // at() throws on a missing key, so this has to be tested before going down.
            if (!b.contains(it.key()))
                return ::testing::AssertionFailure() << at << "/" << it.key() << " missing";
            // The first difference ends the comparison, and the path built on the way, such as
            // "/Oscillator1/WTOsc1/flex", tells where it is.
            if (auto r = sameDocument(*it, b.at(it.key()), at + "/" + it.key()); !r)
                return r;
        }
    if (a.is_array())
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = sameDocument(a[i], b[i], at + "/" + std::to_string(i)); !r)
                return r;
    return ::testing::AssertionSuccess();
}

// Moves every row of a module off its default, so that none can be left out of the JSON as
// unchanged. The salt grows with the row, which gives neighbouring continuous rows different
// steps.
void setEveryParameter(VellModule& module, int salt)
{
    for (int32_t i = 0; i < module.numParams(); ++i)
        module.setParamNormalized(i, awayFromDefault(module.param(i), salt + i), 0);
}

// A slot nobody touched must stay small in the document, with the word "default" in place of its
// values.
TEST(OscSlots, UntouchedSlotsWriteDefault)
{
    Slots fresh;
    const json doc = fresh.toJson();
    for (int i = 0; i < OscState::kNumSlots; ++i) {
        const json& slot = doc.at("Oscillator" + std::to_string(i));
        EXPECT_EQ(slot.at("plainParams"), "default") << i;
        // The slot number fixes the type state: wavetable for 0 to 2, noise for 3, sub for 4.
        const char* type = i < 3 ? "WTOsc" : i == 3 ? "NoiseOsc" : "SubOsc";
        const json& state = slot.at(type + std::to_string(i));
        // Comparing the whole node also proves that no phases, curve, table or sample is written
        // for an untouched state.
        EXPECT_EQ(state, json({{"plainParams", "default"}})) << i;
    }
}

// Edits everything a slot can hold, writes it, reads it into new slots and writes again. Both
// documents must agree, and some values are then read from the states themselves.
TEST(OscSlots, EverySlotRoundTripsThroughJson)
{
    OscSharedState shared{"/content/Samples", "/content/Tables", {}};
    Slots edited(&shared);
    for (int i = 0; i < OscState::kNumSlots; ++i) {
        // The slot's own rows and those of its type states are separate modules, so both need
        // setting.
        OscState& slot = *edited.slots[size_t(i)];
        setEveryParameter(slot, i);
        const double markers[] = {0.0, 0.25, 0.5};
        slot.setSliceMarkers(markers, 3);
        std::vector<VellModule*> states;
        slot.getTypeStates(states);
        for (VellModule* state : states)
            setEveryParameter(*state, 10 * i);
    }
    for (int i = 0; i < 3; ++i) {
        WTOscState& wt = *edited.slots[size_t(i)]->wavetable();
        // This has to follow setEveryParameter, which would otherwise overwrite the option with
        // its own pick.
        wt.setParamPlain(WTOscState::kParamPhaseMemory, WTOscState::kPhaseMemoryPerVoice);
        // Within a slot every phase differs, and the same voice differs between slots, so swapped
        // entries show. The last one of slot 2 is 16 * 3 / 17, about 2.8 units. The check below
        // therefore compares with what the edited slot holds, not with this product.
        for (int k = 0; k < WTOscState::kNumStoredPhases; ++k)
            wt.storePhase(k, (int64_t(k) + 1) * (WTOscState::kPhaseUnit / 17) * (i + 1));
        LFOCurveData curve;
        curve.resetToTriangle(false);
        wt.setRemapCurve(curve);
    }
    const std::vector<float> left = {0.5f, -0.25f, 0.125f, 1.0f}, right = {0.0f, 0.75f, -1.0f, 0.5f};
    const float* noise[] = {left.data(), right.data()};
    // This sample comes from memory and has no file to refer to, so it is written as embedded
    // data, one array for each channel.
    ASSERT_TRUE(edited.slots[3]->noise()->setSampleData(2, 4, noise, 0, 0, 0, "- LFO -", false));
    edited.slots[4]->sub()->setSharedPhase(SubOscState::kPhaseUnit / 3);

    const json doc = edited.toJson();
    EXPECT_NE(doc.at("Oscillator0").at("plainParams"), "default");
    // 16 entries, one for each of the kNumStoredPhases.
    EXPECT_EQ(doc.at("Oscillator1").at("WTOsc1").at("storedPhasePos").size(), 16u);
    EXPECT_TRUE(doc.at("Oscillator1").at("WTOsc1").contains("flex"));
    EXPECT_EQ(doc.at("Oscillator3").at("NoiseOsc3").at("embeddedNoiseData").size(), 2u);

    // New slots start at their defaults, so a value that is not read back stays different from the
    // document.
    Slots restored(&shared);
    // Every slot is given the whole document and has to find its own key in it.
    for (const auto& slot : restored.slots)
        EXPECT_TRUE(slot->fromJson(doc)) << slot->instanceIndex;
    EXPECT_TRUE(sameDocument(restored.toJson(), doc));
    // A value that toJson leaves out would be missing from both documents and pass the comparison
    // above, so these checks read the restored states directly.
    EXPECT_EQ(restored.slots[2]->wavetable()->storedPhase(15), edited.slots[2]->wavetable()->storedPhase(15));
    EXPECT_EQ(restored.slots[4]->sub()->sharedPhase(), SubOscState::kPhaseUnit / 3);
    EXPECT_EQ(restored.slots[3]->noise()->channels(), 2);
    EXPECT_FLOAT_EQ(restored.slots[3]->noise()->channel(1)[2], -1.0f);
}

// Malformed nodes must be refused before anything is stored: the phase set here has to survive
// each of them.
TEST(OscSlots, MalformedStateIsRefusedAndKeepsTheContent)
{
    OscState slot(1, nullptr);
    WTOscState& wt = *slot.wavetable();
    wt.setParamPlain(WTOscState::kParamPhaseMemory, WTOscState::kPhaseMemoryPerVoice);
    // A value that appears in none of the nodes below, so its survival cannot be mistaken for a
    // successful read.
    wt.storePhase(0, 1234);
    const double markers[] = {0.1, 0.6};
    slot.setSliceMarkers(markers, 2);

    struct Case
    {
        const char* what;
        json wtNode;
    };
    // Each node has readable parameters and a single wrong field, so a refusal can come only from
    // that field. The 1.5 checks that fractions are refused, not rounded.
    const Case cases[] = {
        {"phases not an array", {{"plainParams", "default"}, {"storedPhasePos", "many"}}},
        {"phases not whole numbers", {{"plainParams", "default"}, {"storedPhasePos", {1.5, 2}}}},
        {"curve not an object", {{"plainParams", "default"}, {"flex", 3}}},
    };
    for (const Case& c : cases) {
        // The state is read directly, without its slot, and finds its node under "WTOsc1".
        EXPECT_FALSE(wt.fromJson(json{{"WTOsc1", c.wtNode}})) << c.what;
        EXPECT_EQ(wt.storedPhase(0), 1234) << c.what;
    }
    // Seventeen phases from first-generation conversions: the first sixteen count.
    json phases = json::array();
    // The values run from 100 to 116. Voice 15 gets 115, and the seventeenth value, 116, is
    // dropped without refusing the document.
    for (int k = 0; k < 17; ++k)
        phases.push_back(100 + k);
    // The phases stand in the slot's own node here, not under "WTOsc1", and the slot has to hand
    // them to its wavetable state.
    EXPECT_TRUE(
        slot.fromJson(json{{"Oscillator1", {{"plainParams", "default"}, {"storedPhasePos", phases}}}}));
    EXPECT_EQ(wt.storedPhase(0), 100);
    EXPECT_EQ(wt.storedPhase(15), 115);
    // Markers of the wrong kind are refused; a module of the wrong kind is refused whole.
    EXPECT_FALSE(slot.fromJson(json{{"Oscillator1", {{"plainParams", "default"}, {"sliceMarkers", "x"}}}}));
    EXPECT_FALSE(slot.fromJson(json{{"Oscillator1", 5}}));
}

// The kind a slot plays once a document is read, known before it is read: what fromJson then sets,
// and the slot's own kind where the document leaves the slot as it is.
TEST(OscSlots, KindInADocumentIsTheKindReadingItGives)
{
    // There is no expected kind in the table: the right answer is whatever fromJson leaves in the
    // slot.
    struct Case
    {
        const char* what;
        json document;
    };
    // The type is given by name, by number and in an older "parameters" node, then left out, and
    // then given in forms that name no valid kind. The last three documents say nothing readable
    // about slot 1.
    const Case cases[] = {
        {"named value", {{"Oscillator1", {{"plainParams", {{"kParamType", "kOsc_Spectral"}}}}}}},
        {"number", {{"Oscillator1", {{"plainParams", {{"kParamType", 3}}}}}}},
        {"default", {{"Oscillator1", {{"plainParams", "default"}}}}},
        {"type left out", {{"Oscillator1", {{"plainParams", {{"kParamVolume", 0.5}}}}}}},
        {"unknown name", {{"Oscillator1", {{"plainParams", {{"kParamType", "kOsc_Bogus"}}}}}}},
        {"wrong type", {{"Oscillator1", {{"plainParams", {{"kParamType", json::array({4})}}}}}}},
        {"out of range", {{"Oscillator1", {{"plainParams", {{"kParamType", 99}}}}}}},
        {"legacy", {{"Oscillator1", {{"parameters", {{"kParamType", 0.5}}}}}}},
        {"slot missing", {{"Oscillator0", {{"plainParams", {{"kParamType", "kOsc_Sample"}}}}}}},
        {"not readable", {{"Oscillator1", {{"plainParams", 7}}}}},
        {"not an object", json::array({1, 2})},
    };
    for (const Case& c : cases) {
        OscState slot(1, nullptr);
        // The slot starts on a kind set by hand, so a document that leaves it alone has to be
        // answered with this kind.
        slot.setParamPlain(OscState::kParamType, 4.0);
        // This has to run before fromJson, since the answer may depend on the kind the slot has at
        // that moment.
        const int32_t expected = slotKindIn(slot, c.document);
        // The result is not checked, as some documents are refused. Only the kind left behind
        // counts.
        slot.fromJson(c.document);
        EXPECT_EQ(expected, slot.slotKind()) << c.what;
    }
    OscState noise(OscState::kNoiseSlot, nullptr);
    // The noise slot keeps its kind whatever type a document names for it.
    EXPECT_EQ(slotKindIn(noise, {{"Oscillator3", {{"plainParams", {{"kParamType", 4}}}}}}), noise.slotKind());
}

// Older documents hold the warp settings in the slot's node, newer ones in the node of its type
// state. The migration moves them and has to leave everything else as it was.
TEST(OscSlots, MigrationMovesWarpSettingsIntoTheTypeState)
{
    struct Case
    {
        const char* what;
        json before;
        json after;
    };
    // In the first case both keys leave the slot, its emptied list becomes "default" and the
    // missing type state is created. In the second the type state already has a value, so kPWM
    // stays and the slot's kFlip is dropped. In the third kParamType selects SampleOsc2 as the
    // target; without it the settings go to the wavetable state.
    const Case cases[] = {
        {"older slot, no type state",
         {{"Oscillator0", {{"plainParams", {{"kParamWarpMenu", "kSync"}, {"kParamWarpVar", 0.3}}}}}},
         {{"Oscillator0",
           {{"plainParams", "default"},
            {"WTOsc0", {{"plainParams", {{"kParamWarpMenu", "kSync"}, {"kParamWarpVar", 0.3}}}}}}}}},
        {"type state already holds it",
         {{"Oscillator1",
           {{"plainParams", {{"kParamVolume", 0.5}, {"kParamWarpMenu2", "kFlip"}}},
            {"WTOsc1", {{"plainParams", {{"kParamWarpMenu2", "kPWM"}}}}}}}},
         {{"Oscillator1",
           {{"plainParams", {{"kParamVolume", 0.5}}},
            {"WTOsc1", {{"plainParams", {{"kParamWarpMenu2", "kPWM"}}}}}}}}},
        {"into the state of the slot's type",
         {{"Oscillator2", {{"plainParams", {{"kParamType", "kOsc_Sample"}, {"kParamWarpVar2", 0.7}}}}}},
         {{"Oscillator2",
           {{"plainParams", {{"kParamType", "kOsc_Sample"}}},
            {"SampleOsc2", {{"plainParams", {{"kParamWarpVar2", 0.7}}}}}}}}},
        {"type state at its defaults",
         {{"Oscillator0",
           {{"plainParams", {{"kParamWarpVar", 0.2}}}, {"WTOsc0", {{"plainParams", "default"}}}}}},
         {{"Oscillator0",
           {{"plainParams", "default"}, {"WTOsc0", {{"plainParams", {{"kParamWarpVar", 0.2}}}}}}}}},
        {"current form untouched",
         {{"Oscillator0",
           {{"plainParams", "default"}, {"WTOsc0", {{"plainParams", {{"kParamWarp", 0.2}}}}}}}},
         {{"Oscillator0",
           {{"plainParams", "default"}, {"WTOsc0", {{"plainParams", {{"kParamWarp", 0.2}}}}}}}}},
        {"noise and sub slots untouched",
         {{"Oscillator3", {{"plainParams", {{"kParamWarpVar", 0.2}}}}}},
         {{"Oscillator3", {{"plainParams", {{"kParamWarpVar", 0.2}}}}}}},
        {"not an object", json::array({1, 2}), json::array({1, 2})},
    };
    for (const Case& c : cases) {
        // The migration changes the document in place, so it works on a copy of the constant case.
        json doc = c.before;
        migrateOscillatorWarpParams(doc);
        // Comparing whole documents also catches keys left behind and other settings that were
        // changed.
        EXPECT_EQ(doc, c.after) << c.what;
    }
}

// The rows against the plain ranges of the first-generation conversion and the readings of the
// engine's oscillators (normalised x to the value they use).
TEST(OscSlots, ParameterTablesMatchWhatTheEngineReads)
{
    // One row of the slot's table: the plain range, the curve, the number of steps (0 for a
    // continuous value) and the default in normalised form.
    struct Row
    {
        int32_t index;
        double min, max, curve;
        int32_t steps;
        double defaultNormalized;
    };
    // A stepped row has one step fewer than options, so 1 to 16 has 15. Defaults are normalised:
    // 1/24 of 0 to 48 is 2, 3/8 of 0 to 8 is 3, and 0.0 of -1 to 4 is -1.
    const Row rows[] = {
        {1, 0, 1, 2, 0, 0.75},       {2, -50, 50, 1, 0, 0.5},   {3, -4, 4, 1, 8, 0.5},
        {4, -12, 12, 1, 24, 0.5},    {5, -100, 100, 1, 0, 0.5}, {6, -64, 64, 1, 0, 0.5},
        {9, 0, 1, 1, 1, 1.0},        {24, 1, 16, 1, 15, 0.0},   {25, 0, 8, 1, 8, 0.0},
        {26, 0, 1, 2, 0, 0.25},      {27, 0, 100, 1, 0, 0.75},  {28, 0, 100, 1, 0, 1.0},
        {31, -100, 100, 1, 0, 0.5},  {43, 0, 4, 1, 4, 0.0},     {44, 0, 48, 1, 48, 1.0 / 24.0},
        {35, -1, 4, 1, 5, 0.0},      {34, 0, 3, 1, 3, 0.0},     {45, -2, 2, 1, 0, 0.5},
        {8, -1000, 1000, 1, 0, 0.5}, {22, 1, 100, 1, 99, 0.0},  {49, 0, 8, 1, 8, 3.0 / 8.0},
    };
    const auto& specs = oscillatorParamSpecs();
    // Stops the test if the count is wrong, because the loop below indexes the table without
    // checking.
    ASSERT_EQ(specs.size(), 60u);
    for (const Row& r : rows) {
        const ModuleParamSpec& s = specs[size_t(r.index)];
        EXPECT_EQ(s.minValue, r.min) << r.index;
        EXPECT_EQ(s.maxValue, r.max) << r.index;
        EXPECT_EQ(s.curve, r.curve) << r.index;
        EXPECT_EQ(s.steps, r.steps) << r.index;
        EXPECT_DOUBLE_EQ(s.defaultNormalized, r.defaultNormalized) << r.index;
    }
    struct Reading
    {
        int32_t index;
        double (*engine)(double x);
    };
    // Stepped values divide the range into equal bands, one more than there are steps. For index
    // 44, 0.5 gives int(24.5), which is 24, while 1.0 would give 49 and needs the limit of 48.
    // Continuous ones are linear: for index 6, 0.75 gives 32.
    const Reading readings[] = {
        {3, [](double x) { return std::min(std::floor(9 * x), 8.0) - 4; }},
        {5, [](double x) { return (2 * x - 1) * 100; }},
        {6, [](double x) { return (x - 0.5) * 128; }},
        {34, [](double x) { return std::min(double(int(4 * x)), 3.0); }},
        {43, [](double x) { return std::min(double(int(5 * x)), 4.0); }},
        {44, [](double x) { return std::min(double(int(49 * x)), 48.0); }},
        {25, [](double x) { return std::min(double(int(9 * x)), 8.0); }},
        {45, [](double x) { return 4 * x - 2; }},
        {8, [](double x) { return -1000 + 2000 * x; }},
    };
    for (const Reading& r : readings)
        for (int k = 0; k <= 200; ++k) {
            // The 201 points include both ends and exact band edges. For index 43, x = 0.2 makes 5
            // * x equal to 1, where the table has to change option just as the engine does.
            const double x = k / 200.0;
            // An ASSERT ends the test at the first difference, as one wrong row could otherwise
            // report up to 201 of them.
            ASSERT_NEAR(mapNormalizedToPlain(x, specs[size_t(r.index)]), r.engine(x), 1e-9)
                << "index " << r.index << " at " << x;
        }
    // The type states' option lists.
    EXPECT_EQ(wtOscParamSpecs().size(), 14u);
    // 69 steps match the 70 warp texts; a longer list needs a higher count here, or its modes
    // would be mapped to the wrong numbers.
    EXPECT_EQ(wtOscParamSpecs()[WTOscState::kParamWarpMenu].steps, 69);
    EXPECT_EQ(wtOscParamSpecs()[WTOscState::kParamPhaseMemory].steps, 2);
    EXPECT_EQ(noiseOscParamSpecs().size(), 6u);
    EXPECT_DOUBLE_EQ(mapNormalizedToPlain(0.75, noiseOscParamSpecs()[NoiseOscState::kParamNoiseType]), 3.0);
    EXPECT_EQ(subOscParamSpecs().size(), 4u);
    EXPECT_EQ(subOscParamSpecs()[SubOscState::kParamShape].steps, 5);
}

// A slice runs from its marker to the next one, or to the end value for the last. The slice comes
// from the note's distance to the root, or from a parameter in single-slice mode.
TEST(OscSlots, SlicesFollowTheNoteOrTheSingleSlice)
{
    OscState slot(0, nullptr);
    const double markers[] = {0.0, 0.2, 0.5, 0.8};
    slot.setSliceMarkers(markers, 4);
    // The slice functions take the single slice in normalised form, while the test thinks in slice
    // numbers counted from 1, so the row's own range does the conversion.
    const double singleSlice2 = plainToNormalized(2, slot.param(OscState::kParamSlicingSingleSlice).spec);
    const double singleSlice4 = plainToNormalized(4, slot.param(OscState::kParamSlicingSingleSlice).spec);
    auto set = [&](int32_t index, double plain) { slot.setParamPlain(index, plain); };

    // Slicing off: the start and end values pass through.
    EXPECT_EQ(slot.getSliceStart(60, singleSlice2, 0.3), 0.3);
    EXPECT_EQ(slot.getSliceEnd(60, 0.0, 0.9, singleSlice2), 0.9);

    set(OscState::kParamSlicingEnabled, 1);  // root octave 3: C3 = note 60 plays slice 0
    // `end` is the end value handed in and `expectedEnd` the one to come back. A `start` of -1
    // means that the note has no slice.
    struct Case
    {
        int32_t note;
        double playToEnd, end;
        double start, expectedEnd;
    };
    // Note 61 is one above the root and plays from marker 1 to marker 2, 0.2 to 0.5. Note 59 lies
    // below the first slice and gets the end 0.0; notes from 64 lie past the last one and get 1.0.
    const Case noteCases[] = {
        {60, 0.0, 1.0, 0.0, 0.2},    {61, 0.0, 1.0, 0.2, 0.5},  {63, 0.0, 1.0, 0.8, 1.0},  // last ends at 1
        {63, 0.0, 0.9, 0.8, 0.9},                                // at most the end value
        {62, 1.0, 0.7, 0.5, 0.7},                                // play to end
        {59, 0.0, 1.0, -1.0, 0.0},   {64, 0.0, 1.0, -1.0, 1.0},  // no slice
        {1000, 0.0, 1.0, -1.0, 1.0},
    };
    for (const Case& c : noteCases) {
        // The start value 0.3 must not come back once slicing is on; a note without a slice gives
        // -1 instead.
        EXPECT_EQ(slot.getSliceStart(c.note, 0.0, 0.3), c.start) << c.note;
        EXPECT_EQ(slot.getSliceEnd(c.note, c.playToEnd, c.end, 0.0), c.expectedEnd) << c.note;
    }
    set(OscState::kParamSlicingRootNote, 4);  // C4 = note 72
    // Raising the root octave by one moves the root by 12 notes, so 73 now plays what 61 played
    // before.
    EXPECT_EQ(slot.getSliceStart(73, 0.0, 0.3), 0.2);

    set(OscState::kParamSlicingPlaySingleSlice, 1);
    EXPECT_EQ(slot.getSliceStart(0, singleSlice2, 0.3), 0.2);  // slice 2 starts at marker 1
    // Note 0 lies far below the root and would have no slice by itself, so getting one shows that
    // the note is ignored in this mode. Slice 2 ends at marker 2.
    EXPECT_EQ(slot.getSliceEnd(0, 0.0, 1.0, singleSlice2), 0.5);
    EXPECT_EQ(slot.getSliceStart(0, singleSlice4, 0.3), 0.8);
    // Slice 4 is the last one, so it ends at the end value.
    EXPECT_EQ(slot.getSliceEnd(0, 0.0, 1.0, singleSlice4), 1.0);
    EXPECT_EQ(slot.getSliceStart(0, 1.0, 0.3), -1.0);  // slice 100 has no marker
}

// Tables, names, file references and parameters move together. Warp modes that name another slot
// are renumbered so that they still point at the right sound.
TEST(OscSlots, CopyAndSwapMoveTablesAndRepointWarpModulators)
{
    Slots slots;
    OscState& a = *slots.slots[0];
    OscState& b = *slots.slots[1];
    std::vector<float> frame(WavetableFrames::kFrameSize, 0.25f);
    // The -1 appends the frame. The default table has 4 frames, so the new one gets index 4 and
    // the count becomes 5.
    ASSERT_TRUE(a.wavetable()->addFrame(-1, frame.data(), false));
    // Only "Mine" is kept as the name, without folder and extension.
    a.wavetable()->setTableName("/t/Mine.wav");
    a.setParamPlain(OscState::kParamVolume, 0.3);
    // A modulated from B (FM from the first other slot); B modulated from C.
    a.wavetable()->setParamPlain(WTOscState::kParamWarpMenu, 33);
    // In slot B number 34 is the second other slot, C, which takes no part in the swap.
    b.wavetable()->setParamPlain(WTOscState::kParamWarpMenu, 34);
    // Taken before the swap, because B's version has to rise when its table is replaced. Simply
    // moving A's version along could leave it unchanged or lower.
    const int32_t versionB = b.wavetable()->tableVersion();

    OscState::swapOscillators(a, b);
    EXPECT_EQ(b.wavetable()->frameCount(), 5);
    EXPECT_EQ(b.wavetable()->tableName(), "Mine");
    // A now has B's table, which was never edited, so it must still count as the default one with
    // its 4 frames.
    EXPECT_EQ(a.wavetable()->frameCount(), 4);
    EXPECT_TRUE(a.wavetable()->isDefaultTable());
    EXPECT_NEAR(b.param(OscState::kParamVolume).plain, 0.3, 1e-9);
    EXPECT_GT(b.wavetable()->tableVersion(), versionB);
    // B now holds A's sound, which took B's: it takes it from A. A holds B's, still from C.
    EXPECT_EQ(b.wavetable()->param(WTOscState::kParamWarpMenu).plain, 33);  // slot B's first other is A
    EXPECT_EQ(a.wavetable()->param(WTOscState::kParamWarpMenu).plain, 34);  // slot A's second other is C
    // Frame 4 is the appended one. Its pyramid has to arrive with it, not just the samples.
    EXPECT_FLOAT_EQ(b.wavetable()->table().frame(4)[0], 0.25f);
    EXPECT_FALSE(b.wavetable()->table().pyramid(4).empty());

    OscState& c = *slots.slots[2];
    // Slot A is the first other oscillator for both B and C, so the copied mode keeps its number
    // 33.
    c.copyFrom(b);
    EXPECT_EQ(c.wavetable()->frameCount(), 5);
    EXPECT_EQ(c.wavetable()->tableName(), "Mine");
    EXPECT_EQ(c.wavetable()->param(WTOscState::kParamWarpMenu).plain, 33);  // still from A
    // Every sample of the frame is 0.25, so the first pyramid level has to hold 0.25 at any
    // position, here 7.
    EXPECT_FLOAT_EQ(c.wavetable()->table().pyramid(4).data(0)[7], 0.25f);

    // A table that its file stands for is still written as that file in the slot it moves to.
    const std::string path = (testsupport::scratchDir("norva_oscslots_") / "Ref.wav").string();
    // The file holds two frames of a constant value, with a wavetable comment written into it.
    wavetabletest::writeMono(path, std::vector<float>(2 * WavetableFrames::kFrameSize, 0.1f),
                             kSampleFloat32LE, makeWavetableComment(0));
    // The import returns 0 on success. It replaces A's whole table and ties it to this file.
    ASSERT_EQ(a.wavetable()->importWavetable(path, kLoadPitchAvg, kWavetableFileAudio), 0);
    OscState::swapOscillators(a, c);
    EXPECT_TRUE(c.wavetable()->canBeReferred());
    // A gets C's table in return. That one was edited in memory and named by hand, so no file
    // stands for it, despite the name it was given.
    EXPECT_FALSE(a.wavetable()->canBeReferred());
    json node = json::object();
    c.wavetable()->tableToJson(node);
    // The whole node is compared: the path and the load type are all that is written, without any
    // frame data.
    EXPECT_EQ(node, json({{"pathToWT", path}, {"loadType", "PitchAvg"}}));
    // Unlike the swap, the copy leaves C as it is, so both slots refer to the same file afterwards
    // and have to write the same node.
    b.copyFrom(c);
    json copied = json::object();
    b.wavetable()->tableToJson(copied);
    EXPECT_EQ(copied, node);
}

}  // namespace
