// First-generation patches converted whole: the chunk and version gates with their alerts, the
// header, the upgrade of old records, modulation slots, the MIDI map, the effect rack and the
// embedded data.
#include "Controller/Legacy/LegacyFxpImage.h"
#include "Controller/Legacy/RecordingNotifier.h"

#include "source/Controller/Legacy/LegacyFxp.h"
#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Controller/Legacy/LegacyPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

using json = nlohmann::json;
using legacytest::patchRecord;
using legacytest::RecordWriter;

using legacytest::RecordingNotifier;

// A chunk: the record's stream, the embedded-data stream (if any), then the first one's length.
std::vector<uint8_t> chunkOf(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& second = {})
{
    std::vector<uint8_t> chunk(stream);
    chunk.insert(chunk.end(), second.begin(), second.end());
    for (size_t i = 0; i < 4; ++i)
        chunk.push_back(static_cast<uint8_t>(stream.size() >> (8 * i)));
    return chunk;
}

struct Conversion
{
    bool converted = false;
    json out;
    RecordingNotifier notifier;
};

void convert(Conversion& result, const std::vector<uint8_t>& chunk, bool isFX = false,
             bool fileIsEffect = false)
{
    result.converted =
        convertLegacyPatch(LegacyImportContext{isFX, &result.notifier}, result.out, chunk.data(),
                           static_cast<int32_t>(chunk.size()), fileIsEffect, "/presets/Old.fxp");
}

void convert(Conversion& result, const RecordWriter& record, bool isFX = false, bool fileIsEffect = false)
{
    convert(result, chunkOf(record.deflated()), isFX, fileIsEffect);
}

const json& at(const Conversion& result, const char* path)
{
    return result.out.at(json::json_pointer(path));
}

TEST(LegacyPatch, ChunksThatHoldNoRecordAreRefusedSilently)
{
    const std::vector<uint8_t> stream = patchRecord(0.5f).deflated();
    std::vector<uint8_t> longLength = chunkOf(stream);
    longLength[longLength.size() - 4] += 1;  // the stream would reach into its own length
    std::vector<uint8_t> huge = chunkOf(stream);
    huge[huge.size() - 1] = 0x04;  // 0x04xxxxxx: beyond the largest chunk
    std::vector<uint8_t> damaged = chunkOf(stream);
    damaged[20] ^= 0xFF;
    const std::vector<uint8_t> shortChunk(39, 0);
    std::vector<uint8_t> shuffled = patchRecord(0.5f).setInt32(15328, 3).deflated();  // two effects at 3
    for (const auto& [name, chunk] :
         std::vector<std::pair<const char*, std::vector<uint8_t>>>{{"39 bytes", shortChunk},
                                                                   {"length past the chunk", longLength},
                                                                   {"length above the limit", huge},
                                                                   {"damaged stream", damaged},
                                                                   {"effect positions", chunkOf(shuffled)}}) {
        Conversion result;
        convert(result, chunk);
        EXPECT_FALSE(result.converted) << name;
        EXPECT_TRUE(result.notifier.alerts.empty()) << name;
    }
}

TEST(LegacyPatch, VersionGateAndItsAlerts)
{
    struct Case
    {
        float version;
        bool converted;
        const char* title;    // null: no alert
        const char* message;  // the start of the alert's message
    };
    const Case cases[] = {
        {0.0015f, false, nullptr, nullptr},
        {std::nanf(""), false, nullptr, nullptr},
        {0.005f, true, "WARNING - This Patch is Old!!!",
         "Volume will now be louder, among other changes. Resave it and don't forget delete this old one: "
         "/presets/Old.fxp"},
        {0.0085f, true, "WARNING - This Patch is Old!!!",
         "Resave it and don't forget delete this old one: /presets/Old.fxp"},
        {0.5f, true, nullptr, nullptr},
        {0.9995f, false, "Error", "This Preset was made with a newer version of Norva! Update Norva on http"},
    };
    for (const Case& c : cases) {
        Conversion result;
        convert(result, patchRecord(c.version));
        EXPECT_EQ(result.converted, c.converted) << c.version;
        if (!c.title) {
            EXPECT_TRUE(result.notifier.alerts.empty()) << c.version;
            continue;
        }
        ASSERT_EQ(result.notifier.alerts.size(), 1u) << c.version;
        EXPECT_EQ(result.notifier.alerts[0].first, c.title);
        EXPECT_TRUE(result.notifier.alerts[0].second.starts_with(c.message))
            << result.notifier.alerts[0].second;
    }
}

TEST(LegacyPatch, HeaderTextsAndFixedKeys)
{
    for (const bool effect : {false, true}) {
        Conversion result;
        convert(result,
                patchRecord(0.17f)
                    .setText(18802, "Pluck")
                    .setText(18848, "Someone")
                    .setText(18896, "Bright")
                    .setFloat(21832, 1.3f),
                false, effect);
        ASSERT_TRUE(result.converted);
        EXPECT_EQ(at(result, "/product"), effect ? "Norva2FX" : "Norva2");
        EXPECT_EQ(at(result, "/fileType"), "NorvaPreset");
        EXPECT_EQ(at(result, "/vendor"), "Vell Records");
        EXPECT_EQ(at(result, "/version"), 7.0);
        EXPECT_EQ(at(result, "/productVersion"), "2.0.19");
        EXPECT_EQ(at(result, "/norva1ChunkVersion"), double(0.17f));
        EXPECT_EQ(at(result, "/norva1Version"), double(legacyProductVersion(0.17f, 1.3f)));
        EXPECT_EQ(at(result, "/presetName"), "Pluck");
        EXPECT_EQ(at(result, "/presetAuthor"), "Someone");
        EXPECT_EQ(at(result, "/presetDescription"), "Bright");
        EXPECT_EQ(at(result, "/Global0/plainParams/kParamN1Compatibility"), 1);
        EXPECT_EQ(at(result, "/Global0/plainParams/kParamLimitSameNotePolyphony"), 1);
        EXPECT_EQ(at(result, "/LFO8/plainParams/kParamType"), "Lorenz");
        EXPECT_EQ(at(result, "/LFO9/plainParams/kParamType"), "Rossler");
        EXPECT_EQ(at(result, "/FXRack0/FX").size(), 10u);
    }

    // A stream longer than the record is cut at its end and converted; texts stop at their fields.
    Conversion result;
    RecordWriter longer = patchRecord(0.17f, kLegacyRecordSize + 1000);
    for (size_t i = 0; i < 34; ++i)
        longer.setByte(18802 + i, 'x');
    convert(result, longer);
    ASSERT_TRUE(result.converted);
    EXPECT_EQ(at(result, "/presetName"), std::string(34, 'x'));
}

TEST(LegacyPatch, ARecordOfVersionPointOneIsUpgraded)
{
    RecordWriter record = patchRecord(0.1f);
    record.setFloat(13408 + 4 * 44, 10.0f / 88.0f);  // filter type 10 of 88 steps
    record.setFloat(13408 + 4 * 138, 1.0f);          // compressor release
    record.setFloat(13408 + 4 * 227, 0.9f);          // pitch bend: taken as 0.5 before 0.1099
    // Slot 1: Env 1 to the pitch bend amount, which steps 6 and 7 drop.
    record.setInt16(20, 2).setInt16(26, 227);
    // Slot 2: the mod wheel to oscillator A's volume.
    record.setInt16(40 + 20, 1).setInt16(40 + 26, 1).setFloat(40 + 4, 1.0f).setFloat(40 + 8, 1.0f);
    Conversion result;
    convert(result, record);
    ASSERT_TRUE(result.converted);
    EXPECT_EQ(at(result, "/VoiceFilter0/plainParams/kParamType"), "H18");
    EXPECT_DOUBLE_EQ(at(result, "/FXRack0/FX/5/FXComp/plainParams/kParamRelease").get<double>(),
                     convertLegacyParamValue(138, 0.999099851f).get<double>());
    EXPECT_DOUBLE_EQ(at(result, "/Global0/plainParams/kParamPitchBendAuto").get<double>(), 0.5);
    EXPECT_EQ(at(result, "/ModSlot0/destModuleParamID"), 4294967295u);
    EXPECT_EQ(at(result, "/ModSlot1/destModuleTypeString"), "Oscillator");
    EXPECT_EQ(at(result, "/ModSlot1/destModuleID"), 0);
    EXPECT_EQ(at(result, "/ModSlot1/source"), json({1, 0}));
    EXPECT_DOUBLE_EQ(at(result, "/ModSlot1/plainParams/kParamAmount").get<double>(), 100.0);
    // Slots 17 to 32 did not exist: default slots.
    for (int32_t slot = 16; slot < 32; ++slot) {
        const json& converted = result.out.at("ModSlot" + std::to_string(slot));
        EXPECT_EQ(converted.at("destModuleParamID"), 4294967295u) << slot;
        EXPECT_EQ(converted.at("source"), json({0, 0})) << slot;
        EXPECT_EQ(converted.at("plainParams").at("kParamCurveIn"), 0.0) << slot;
        EXPECT_DOUBLE_EQ(converted.at("plainParams").at("kParamOut").get<double>(), 100.0) << slot;
    }
    // Parameters the record did not have take their defaults.
    EXPECT_DOUBLE_EQ(at(result, "/FXRack0/FX/8/FXFilter/plainParams/kParamStereo").get<double>(), 50.0);
    EXPECT_DOUBLE_EQ(at(result, "/FXRack0/FX/5/FXComp/plainParams/kParamThreshUD2").get<double>(), 100.0);
    EXPECT_DOUBLE_EQ(at(result, "/FXRack0/FX/0/FXDistortion/plainParams/kParamLevelOut").get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(at(result, "/Global0/plainParams/kParamGlobalTuning").get<double>(), 440.0);
    EXPECT_EQ(at(result, "/tuningName"), "none");
    EXPECT_FALSE(result.out.contains("mpeEnabled"));
    EXPECT_EQ(at(result, "/LFO5/curveData/numPoints"), 2);
    EXPECT_EQ(at(result, "/Oscillator3/NoiseOsc3/oldNorva1Preset"), true);
}

TEST(LegacyPatch, VersionBoundsComparedInDoublePrecision)
{
    // A stored 0.159 is below the double 0.159: its old LFO rise moves up twice (steps 10 and 11)
    // into the first point-modulation bus value, and the bank's rise becomes the LFO's.
    const std::pair<float, double> cases[] = {{0.159f, 0.3}, {0.1591f, 0.0}};
    for (const auto& [version, busValue] : cases) {
        RecordWriter record = patchRecord(version);
        record.setFloat(18256 + 4 * 273, 0.3f).setFloat(640 + 6368, 0.5f);
        Conversion result;
        convert(result, record);
        ASSERT_TRUE(result.converted);
        EXPECT_FLOAT_EQ(at(result, "/LFOPointModBus0/plainParams/kParamValue").get<float>(), float(busValue))
            << version;
        EXPECT_DOUBLE_EQ(at(result, "/LFO0/plainParams/kParamRise").get<double>(), 2.0) << version;
    }
}

TEST(LegacyPatch, ModulationSourcesCurvesAndMidiMap)
{
    RecordWriter record = patchRecord(0.13f);
    // Slot 1: first-generation source 12 (LFO 8 then) with curves at both ends.
    record.setInt16(20, 12).setInt16(26, 1).setByte(32, 255).setByte(33, 0).setByte(12, 1).setInt16(28, 2);
    // Slot 2: both sources none: no destination whatever is stored.
    record.setInt16(40 + 26, 1);
    // Controllers: oscillator A's octave on 30, its wavetable position on 20, the reverb's wet on 7
    // (an effect proxy) and, in the second scan, row 250 on 9.
    record.setByte(14400 + 3, 30).setByte(14400 + 11, 20).setByte(14400 + 81, 7).setByte(21344 + 2, 9);
    Conversion result;
    convert(result, record);
    ASSERT_TRUE(result.converted);
    EXPECT_EQ(at(result, "/ModSlot0/source"), json({14, 0}));
    EXPECT_NEAR(at(result, "/ModSlot0/plainParams/kParamCurveIn").get<double>(), 99.6, 0.01);
    EXPECT_EQ(at(result, "/ModSlot0/plainParams/kParamAuxCurve"), -100.0);
    EXPECT_EQ(at(result, "/ModSlot0/plainParams/kParamBipolar"), 1.0);
    EXPECT_EQ(at(result, "/ModSlot0/plainParams/kParamBypass"), 1);
    EXPECT_EQ(at(result, "/ModSlot1/destModuleParamID"), 4294967295u);
    EXPECT_FALSE(at(result, "/ModSlot1").contains("destModuleTypeString"));

    const json row250 = {{"ccNum", 9}, {"paramIDs", {legacyMidiParamID(250)}}};
    EXPECT_EQ(at(result, "/midiMap"), json({{{"ccNum", 7}, {"paramIDs", {17000000}}},
                                            row250,
                                            {{"ccNum", 20}, {"paramIDs", {1000039}}},
                                            {{"ccNum", 30}, {"paramIDs", {legacyMidiParamID(3)}}}}));
    EXPECT_EQ(at(result, "/FXRack0/proxyParams/0"),
              json({{"fxID", 6}, {"paramIndex", legacyParamIndex(81)}}));

    // A byte of 200 ends its scan and drops what it collected; the proxies stay. In the first scan
    // the second still follows; in the second no map is left.
    record.setByte(14400 + 100, 200);
    Conversion firstCut;
    convert(firstCut, record);
    EXPECT_EQ(at(firstCut, "/midiMap"), json({row250}));
    EXPECT_TRUE(firstCut.out.contains(json::json_pointer("/FXRack0/proxyParams/0")));
    record.setByte(21344 + 4, 200);
    Conversion secondCut;
    convert(secondCut, record);
    EXPECT_FALSE(secondCut.out.contains("midiMap"));
    EXPECT_TRUE(secondCut.out.contains(json::json_pointer("/FXRack0/proxyParams/0")));
}

TEST(LegacyPatch, EffectsNotInUseAreRemoved)
{
    RecordWriter record = patchRecord(0.17f);
    // The rack in reverse; every effect in use but the delay (4) at position 5.
    for (int32_t k = 0; k < 10; ++k) {
        record.setInt32(15328 + 4 * size_t(k), 9 - k);
        record.setInt16(14700 + 68 * size_t(k) + 2, k == 4 ? 0 : 1);
    }
    // The distortion (position 9) is switched off and mixes by gain; slot 1 modulates the reverb
    // (position 3), slot 2 the phaser (position 7).
    record.setByte(14700 + 10, 1).setByte(14700 + 12, 1);
    record.setInt16(20, 1).setInt16(26, 82).setInt16(40 + 20, 1).setInt16(40 + 26, 112);
    Conversion result;
    convert(result, record);
    ASSERT_TRUE(result.converted);
    const json& effects = at(result, "/FXRack0/FX");
    ASSERT_EQ(effects.size(), 9u);
    for (size_t p = 0; p < effects.size(); ++p)
        EXPECT_EQ(effects[p].at("type"), json(p < 5 ? 9 - int(p) : 8 - int(p))) << p;
    EXPECT_EQ(at(result, "/ModSlot0/destModuleID"), 3);
    EXPECT_EQ(at(result, "/ModSlot1/destModuleID"), 6);
    EXPECT_EQ(at(result, "/FXRack0/FX/8/FXDistortion/plainParams/kParamEnable"), 0.0);
    EXPECT_EQ(at(result, "/FXRack0/FX/8/mixOrGain1"), true);
}

TEST(LegacyPatch, EmbeddedDataIsReadWhereItFits)
{
    // Wavetable A of 4 floats, B of a negative size, tuning of 8 bytes, a stereo noise of 16 bytes:
    // the buffer holds 16 - 8 + 8 + 16 bytes, so the noise no longer fits.
    const std::vector<float> floats = {0.25f, -0.5f, 0.75f, 1.0f, 7.0f, 8.0f, 9.0f, 10.0f};
    std::vector<uint8_t> data(32);
    std::memcpy(data.data(), floats.data(), 16);
    for (uint8_t i = 0; i < 8; ++i)
        data[16 + i] = static_cast<uint8_t>(i + 1);
    std::memcpy(data.data() + 24, floats.data() + 4, 8);
    RecordWriter embedded(data.size());
    std::memcpy(const_cast<uint8_t*>(embedded.bytes().data()), data.data(), data.size());

    for (const int32_t sizeB : {0, -8}) {
        RecordWriter record = patchRecord(0.17f);
        record.setInt32(18792, 16).setInt32(18796, sizeB).setInt32(21472, 8).setText(21476, "Just fifths");
        record.setInt32(21828, sizeB == 0 ? 8 : 16).setInt32(21824, 2).setByte(18800, 1);
        record.setText(16392, "noise.wav");
        Conversion result;
        convert(result, chunkOf(record.deflated(), embedded.deflated()));
        ASSERT_TRUE(result.converted);
        EXPECT_EQ(at(result, "/Oscillator0/WTOsc0/embeddedWTData"), json({0.25, -0.5, 0.75, 1.0}));
        EXPECT_EQ(at(result, "/Oscillator0/WTOsc0/interpolateAfterLoad"), 1);
        EXPECT_EQ(at(result, "/tuningData"), json({1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(at(result, "/tuningName"), "Just fifths");
        const json& noise = at(result, "/Oscillator3/NoiseOsc3");
        if (sizeB == 0) {
            EXPECT_EQ(noise.at("embeddedNoiseData"), json({{7.0}, {8.0}}));
            EXPECT_EQ(noise.at("pathToNoiseSample"), "noise.wav");
        } else {
            EXPECT_FALSE(noise.contains("embeddedNoiseData"));
        }
    }
}

}  // namespace
