// First-generation MIDI controller maps, FX racks and FX presets: the size and version refusals,
// the chain order, version-dependent fields and the parameters with rules of their own.
#include "Controller/Legacy/LegacyFxpImage.h"
#include "Controller/Legacy/RecordingNotifier.h"

#include "source/Controller/Legacy/LegacyFxImport.h"
#include "source/Controller/Legacy/LegacyMidiMap.h"
#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Controller/Legacy/LegacyPatch.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <random>

namespace {

using json = nlohmann::json;

using legacytest::RecordingNotifier;

// A float array of the given length with its version at index 1 and, where it reaches them, the
// rack's effects in number order.
struct Floats
{
    // Every value but the version and the positions stays zero. The default of 1165 floats ends at
    // index 1164, the last one a test sets. The loop stops at the array's end, so an array of 87
    // floats carries no positions at all.
    Floats(float version, size_t count = 1165) : values(count, 0.0f)
    {
        values[1] = version;
        for (size_t e = 0; e < 10 && 103 + e < count; ++e)
            values[103 + e] = float(e);
    }
    Floats& set(size_t i, float x)
    {
        // The checked access makes a mistyped index throw instead of writing past the array.
        // Returning the object lets calls be chained on a temporary, which lives until the full
        // expression ends, long enough for importRack or bytes() to use it.
        values.at(i) = x;
        return *this;
    }
    std::vector<uint8_t> bytes() const
    {
        // Float i goes to byte 4 * i, low byte first whatever the host's order, because
        // RecordWriter shifts the bits out itself.
        legacytest::RecordWriter writer(4 * values.size());
        for (size_t i = 0; i < values.size(); ++i)
            writer.setFloat(4 * i, values[i]);
        return writer.bytes();
    }
    std::vector<float> values;
};

// Two lengths import, 248 and 300 bytes, one byte per legacy row holding a controller number. A
// wrong length is refused with an alert, while an empty map or one that assigns nothing is refused
// silently, which is why the table keeps the two results apart.
TEST(LegacyMidiMap, SizesBytesAndControllers)
{
    struct Case
    {
        const char* what;
        size_t length;
        std::vector<std::pair<size_t, uint8_t>> bytes;
        bool imported;
        bool alerted;
    };
    // Byte 0 means no controller, and 128 and above are ignored, so maps holding nothing else
    // import nothing. Row 81 carries a valid 7 but has no parameter id, which leaves that map
    // without an entry too.
    const Case cases[] = {
        {"empty", 0, {}, false, false},
        {"249 bytes", 249, {{0, 7}}, false, true},
        {"279 bytes", 279, {{0, 7}}, false, true},
        {"301 bytes", 301, {{0, 7}}, false, true},
        {"all zero", 248, {}, false, false},
        {"a byte of 200", 248, {{0, 7}, {5, 200}}, false, false},
        {"128 and 255 name none", 248, {{0, 128}, {1, 255}}, false, false},
        {"effect rows have no id", 248, {{81, 7}}, false, false},
        {"two on 7", 248, {{0, 7}, {35, 7}}, true, false},
        {"300 bytes", 300, {{35, 7}, {0, 7}, {299, 7}}, true, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> map(c.length, 0);
        for (const auto& [at, value] : c.bytes)
            map[at] = value;
        RecordingNotifier notifier;
        // The document starts with a key of its own so that a refusal can be seen to add, change
        // and remove nothing.
        json out = {{"kept", 1}};
        const bool imported = importLegacyMidiCCMap(LegacyImportContext{false, &notifier}, out,
                                                    map.empty() ? nullptr : map.data(), map.size());
        EXPECT_EQ(imported, c.imported) << c.what;
        EXPECT_EQ(notifier.alerts.size(), c.alerted ? 1u : 0u) << c.what;
        if (c.alerted) {
            EXPECT_EQ(
                notifier.alerts[0],
                std::make_pair(std::string("Error"), std::string("This Norva 1 MIDI CC Map has an invalid "
                                                                 "size and may be corrupt.")));
        }
        if (!imported) {
            EXPECT_EQ(out, json({{"kept", 1}})) << c.what;
        }
    }
    std::vector<uint8_t> map(248, 0);
    // Row 11 lies between the two rows on controller 7, so the expected result shows grouping by
    // controller: rows 0 and 35 share one entry in row order, and 20 gets its own.
    map[11] = 20;
    map[0] = 7;
    map[35] = 7;
    json out;
    ASSERT_TRUE(importLegacyMidiCCMap(LegacyImportContext{}, out, map.data(), map.size()));
    EXPECT_EQ(out["midiMap"],
              json({{{"ccNum", 7}, {"paramIDs", {legacyMidiParamID(0), legacyMidiParamID(35)}}},
                    {{"ccNum", 20}, {"paramIDs", {1000039}}}}));
    // Without this check the ids expected above could both be -1 and still compare equal.
    EXPECT_GT(legacyMidiParamID(0), -1);
    EXPECT_EQ(legacyMidiParamID(315), -1);
    EXPECT_EQ(legacyMidiParamID(81), -1);
}

json importRack(const Floats& floats, RecordingNotifier* notifier = nullptr)
{
    json out;
    const std::vector<uint8_t> bytes = floats.bytes();
    // A refusal comes back as a null json, since nullptr converts to one. Callers therefore tell
    // the results apart with is_object() and is_null().
    if (!importLegacyFXRackPreset(LegacyImportContext{false, notifier}, out, bytes.data(), bytes.size()))
        return nullptr;
    return out;
}

TEST(LegacyFxRack, VersionsChainAndRefusals)
{
    // Version 0.14: the rack in number order, the reverb type 0, the later rows at their defaults
    // and the filter type put from 104 steps on the 106-step grid.
    const json old = importRack(Floats(0.14f).set(64, 50.0f / 104.0f).set(5, 0.4f));
    ASSERT_TRUE(old.is_object());
    EXPECT_EQ(old["fileType"], "NorvaFXRack");
    EXPECT_EQ(old["product"], "Norva2");
    const json& effects = old["FXRack"]["FX"];
    ASSERT_EQ(effects.size(), 10u);
    for (int32_t p = 0; p < 10; ++p)
        EXPECT_EQ(effects[size_t(p)]["type"], p);
    // A plate takes the delay as its predelay.
    EXPECT_EQ(effects[6]["FXReverb"]["plainParams"]["kParamType"], "kPlate");
    // Row 83 converts to milliseconds and the predelay is in seconds, hence the factor 0.001. The
    // plain delay must then be 0, or the same time would count twice.
    EXPECT_DOUBLE_EQ(effects[6]["FXReverb"]["plainParams"]["kParamPreDelay"].get<double>(),
                     convertLegacyParamValue(83, 0.4f).get<double>() * 0.001);
    EXPECT_EQ(effects[6]["FXReverb"]["plainParams"]["kParamDelay"], 0);
    // The array holds zeros where nothing was set, so 50 can come from the row's default but not
    // from the file.
    EXPECT_DOUBLE_EQ(effects[8]["FXFilter"]["plainParams"]["kParamStereo"].get<double>(), 50.0);
    EXPECT_EQ(effects[8]["FXFilter"]["plainParams"]["kParamType"],
              convertLegacyParamValue(142, 50.0f * 0.009433962f));

    // Version 0.153 with the first three effects reordered.
    Floats reordered(0.153f);
    const float positions[] = {2, 0, 1, 3, 4, 5, 6, 7, 8, 9};
    // The fraction shows that positions are truncated: 2.7 means slot 2. Rounding would give 3,
    // and 9.7 would become 10, outside the rack. Effects 0, 1 and 2 go to slots 2, 0 and 1, so the
    // slots read back as types 1, 2, 0.
    for (size_t e = 0; e < 10; ++e)
        reordered.set(103 + e, positions[e] + 0.7f);
    reordered.set(18, 0.4f);  // distortion wet
    const json rack = importRack(reordered);
    ASSERT_TRUE(rack.is_object());
    EXPECT_EQ(rack["FXRack"]["FX"][0]["type"], 1);
    EXPECT_EQ(rack["FXRack"]["FX"][1]["type"], 2);
    EXPECT_EQ(rack["FXRack"]["FX"][2]["type"], 0);
    // The expected value widens the float before scaling, as 0.4f is not the double 0.4 and the
    // difference exceeds what EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(rack["FXRack"]["FX"][2]["FXDistortion"]["plainParams"]["kParamWet"].get<double>(),
                     double(0.4f) * 100.0);

    // Refusals: too new (with its message), too short for its version, positions twice the same.
    RecordingNotifier notifier;
    // Both versions share one notifier: it has to be empty after 0.1731 and hold exactly one alert
    // after 0.1732, which pins the limit between them.
    EXPECT_TRUE(importRack(Floats(0.1731f), &notifier).is_object());
    EXPECT_TRUE(notifier.alerts.empty());
    EXPECT_TRUE(importRack(Floats(0.1732f), &notifier).is_null());
    ASSERT_EQ(notifier.alerts.size(), 1u);
    EXPECT_EQ(
        notifier.alerts[0].second,
        "This FX preset is too new. It is either corrupt, or perhaps made with a newer version of Norva.");
    // Version 0.14 needs indices up to 86, so 87 floats are the least it accepts. The positions
    // from 103 on lie beyond that and are not required. Version 0.17 is refused one float short of
    // 1165.
    EXPECT_TRUE(importRack(Floats(0.14f, 86)).is_null());
    EXPECT_TRUE(importRack(Floats(0.14f, 87)).is_object());
    EXPECT_TRUE(importRack(Floats(0.17f, 1164)).is_null());
    // Effects 0 and 1 now both claim slot 1 and slot 0 has none, so no chain can be built.
    EXPECT_TRUE(importRack(Floats(0.153f).set(103, 1.0f)).is_null());
}

TEST(LegacyFxRack, ShaperCurvesLfosAndMixFlags)
{
    Floats floats(0.162f, 1200);
    floats.set(21, 11.0f / 15.0f);  // distortion mode 11: shaper curves at 143 and 659
    // The two LFO rows of eight floats run from 1149 to 1164, so row 1, column 7 is 1149 + 8 + 7 =
    // 1164. The mix flags lie in pairs from 123, which puts effect 4 at 131 and 132; the first is
    // set and the second stays off.
    floats.set(1145, 0.25f).set(1149, 0.5f).set(1164, -0.5f).set(123 + 2 * 4, 1.0f);
    const json rack = importRack(floats);
    ASSERT_TRUE(rack.is_object());
    const json& effects = rack["FXRack"]["FX"];
    ASSERT_EQ(effects[0]["flex"].size(), 2u);
    for (const json& curve : effects[0]["flex"]) {
        EXPECT_EQ(curve["loopbackPointNum"], 480);
        EXPECT_EQ(curve["fileType"], "VellShape");
        EXPECT_EQ(curve["xVals"].size(), 480u);
    }
    EXPECT_EQ(effects[1]["FXFlanger"]["lfophasor"], 0.25);
    EXPECT_EQ(effects[9]["FXHyperD"]["lfo"][0][0], 0.5);
    EXPECT_EQ(effects[9]["FXHyperD"]["lfo"][1][7], -0.5);
    EXPECT_EQ(effects[4]["mixOrGain1"], true);
    EXPECT_EQ(effects[4]["mixOrGain2"], false);
    // The second block reaches past 1164: a file that ends there is refused.
    Floats cut(0.162f, 1165);
    cut.set(21, 11.0f / 15.0f);
    EXPECT_TRUE(importRack(cut).is_null());
}

TEST(LegacyFxPreset, OneEffectIntoItsBody)
{
    struct Case
    {
        int32_t effect;
        float version;
        std::vector<std::pair<size_t, float>> floats;
        const char* path;
        json expected;
    };
    // A single preset has its own layout and scales. Filter step 50 is stored as 50/89 and
    // expected at 50/95, where the rack of the same version goes from 104 to 106. The flanger and
    // hyper LFO values lie at 113 and 117, 1032 floats below their rack places. Float 87 is
    // ignored at 0.14, giving a plate, but read as the reverb type at 0.146.
    const Case cases[] = {
        {8,
         0.14f,
         {{64, 50.0f / 89.0f}},
         "/FXFilter/plainParams/kParamType",
         convertLegacyParamValue(142, 50.0f * 0.010526316f)},
        {8, 0.14f, {}, "/FXFilter/plainParams/kParamStereo", 50.0},
        {6, 0.14f, {{87, 1.0f}}, "/FXReverb/plainParams/kParamType", "kPlate"},
        {6, 0.146f, {{87, 1.0f}}, "/FXReverb/plainParams/kParamType", "kHall"},
        {3, 0.17f, {{86, 1.0f}, {94, 1.0f}}, "/FXChorus/plainParams/kParamFiltMode", 1.0},
        {3, 0.17f, {{94, 1.0f}}, "/mixOrGain1", true},
        {1, 0.17f, {{113, 0.5f}}, "/FXFlanger/lfophasor", 0.5},
        {9, 0.17f, {{117, 0.25f}}, "/FXHyperD/lfo/0/0", 0.25},
        {0, 0.155f, {{21, 1.0f}}, "/FXDistortion/plainParams/kParamMode", "kXShaperAsym"},
        {5, 0.17f, {{57, 1.0f}}, "/FXComp/plainParams/kParamGain0", 4.6},
        {4, 0.15f, {}, "/FXDelay/plainParams/kParamLevelOut", 0.5},
        {4, 0.15f, {}, "/type", 4},
    };
    for (const Case& c : cases) {
        // The constructor still writes 0 to 9 at 103 to 112, so a case that needs one of those
        // floats has to set it itself.
        Floats floats(c.version, 1200);
        for (const auto& [at, x] : c.floats)
            floats.set(at, x);
        const std::vector<uint8_t> bytes = floats.bytes();
        json out;
        ASSERT_TRUE(importLegacyFXPreset(LegacyImportContext{}, out, bytes.data(), bytes.size(), c.effect))
            << c.path;
        EXPECT_EQ(out["fileType"], "NorvaFX");
        ASSERT_TRUE(out.contains(json::json_pointer(c.path))) << c.path << " " << out.dump();
        const json& value = out.at(json::json_pointer(c.path));
        // Floating-point results get a tolerance; names, flags and the integer type must match
        // exactly.
        if (c.expected.is_number_float()) {
            EXPECT_NEAR(value.get<double>(), c.expected.get<double>(), 1e-9) << c.path;
        } else
            EXPECT_EQ(value, c.expected) << c.path;
    }
    const std::vector<uint8_t> bytes = Floats(0.17f, 1200).bytes();
    json out;
    // Effects run from 0 to 9, so 10 is refused. The next call offers 80 bytes, that is 20 floats,
    // too few for a distortion preset. Neither may touch the output.
    EXPECT_FALSE(importLegacyFXPreset(LegacyImportContext{}, out, bytes.data(), bytes.size(), 10));
    EXPECT_FALSE(importLegacyFXPreset(LegacyImportContext{}, out, bytes.data(), 80, 0));
    EXPECT_TRUE(out.is_null());
}

}  // namespace

namespace {

// Random bytes, and cut and damaged copies of valid files, through every importer: refused or
// converted, never read outside their bytes (the sanitizer build checks).
TEST(LegacyImports, RandomAndTruncatedInputs)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(79);
    std::uniform_int_distribution<int> byte(0, 255);
    legacytest::RecordWriter record = legacytest::patchRecord(0.17f);
    // Extreme numbers at four record offsets, among them a negative one and 2^30, reach the
    // converter through a stream that inflates correctly. The last check of the test still expects
    // this record to convert.
    record.setInt32(18792, 4000).setInt32(21828, -20).setInt32(21472, 1 << 30).setInt32(33864, 1 << 20);
    const std::vector<uint8_t> stream = record.deflated();
    // The converter takes the bare program chunk: the stream, then its length in four bytes, low
    // byte first, without the 60-byte header.
    std::vector<uint8_t> chunk = stream;
    for (size_t i = 0; i < 4; ++i)
        chunk.push_back(static_cast<uint8_t>(stream.size() >> (8 * i)));
    // This is the curve-mode rack that ends before its second block, so the refusal for missing
    // curve data runs in each round.
    const std::vector<uint8_t> rack = Floats(0.162f).set(21, 11.0f / 15.0f).bytes();
    // Stored modes and positions no float-to-integer conversion may take as they are.
    const std::vector<uint8_t> nanRack = Floats(0.155f).set(21, NAN).set(64, 1e30f).set(103, NAN).bytes();
    for (int32_t round = 0; round < 20; ++round) {
        std::vector<uint8_t> noise(static_cast<size_t>(random() % 1400));
        for (uint8_t& b : noise)
            b = static_cast<uint8_t>(byte(random));
        std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + std::ptrdiff_t(random() % chunk.size()));
        std::vector<uint8_t> damaged = chunk;
        // The mask lies between 1 and 255 (a drawn 255 gives 1 + 0), never 0, so the chosen byte
        // really changes.
        damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + byte(random) % 255);
        std::vector<uint8_t> shortRack(rack.begin(), rack.begin() + std::ptrdiff_t(random() % rack.size()));
        for (const std::vector<uint8_t>* input : std::initializer_list<const std::vector<uint8_t>*>{
                 &noise, &cut, &damaged, &shortRack, &rack, &nanRack}) {
            json out;
            const auto size = static_cast<int32_t>(input->size());
            // Noise and cuts can be empty. Those skip the converter but still go to the other
            // three importers, whose size 0 must be handled. Results are ignored because refusing
            // and converting are both allowed here.
            if (size > 0)
                convertLegacyPatch(LegacyImportContext{round % 2 == 0, nullptr}, out, input->data(), size,
                                   false, "random.fxp");
            json imported;
            importLegacyMidiCCMap(LegacyImportContext{}, imported, input->data(), input->size());
            importLegacyFXRackPreset(LegacyImportContext{}, imported, input->data(), input->size());
            // Twenty rounds take each effect number twice.
            importLegacyFXPreset(LegacyImportContext{}, imported, input->data(), input->size(), round % 10);
        }
    }
    json out;
    // The undamaged chunk must convert, otherwise the rounds above might be exercising nothing but
    // early refusals.
    EXPECT_TRUE(convertLegacyPatch(LegacyImportContext{}, out, chunk.data(),
                                   static_cast<int32_t>(chunk.size()), false, "whole.fxp"));
}

}  // namespace
