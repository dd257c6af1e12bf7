// Upgrades of older sound documents: which blocks each version receives, the value examples,
// and documents whose members have unexpected types.
#include "source/Core/State/StateMigration.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// One member of every kind that some version upgrades.
json olderSound()
{
    // The document has no version member, so each test row can add its own. ModSlot0 and FXSplit3
    // hold the text "default" where an object is needed before a parameter can be stored.
    return json::parse(R"({
        "FXRack0": {"FX": [
            {"type": 0, "FXDistortion": {"plainParams": {"kParamFreq": 1.2}}},
            {"type": 0, "FXDistortion": {"plainParams": {"kParamFreq": 0.5}}},
            {"type": 14, "FXSplit3": {"plainParams": "default"}}]},
        "ModSlot0": {"destModuleTypeString": "FXDistortion", "destModuleParamName": "kParamFreq",
                     "plainParams": "default"},
        "ModSlot1": {"plainParams": {"kParamCurveOut": 0.3}},
        "ModSlot2": {"destModuleTypeString": "Oscillator", "destModuleParamName": "kParamScanRate",
                     "plainParams": {"kParamAmount": 0.25}},
        "LFO0": {"plainParams": {"kParamChaosMono": 1.0}},
        "Oscillator0": {"plainParams": {"kParamType": "kOsc_Sample", "kParamReverse": 1.0, "kParamScanRate": 50.0}},
        "Oscillator1": {"plainParams": {"kParamType": "kOsc_Granular"},
                        "GranularOsc1": {"plainParams": {"kParamScanRate": 80.0, "kParamPosition": 0.3}}},
        "Oscillator2": {"plainParams": {"kParamType": "kOsc_Spectral"},
                        "SpectralOsc2": {"plainParams": {"kParamStretchBPMDivide": 1.0, "kParamStretch": 200.0,
                                                         "kParamStretchExtraRange": 1.0}}}
    })");
}

const json& pp(const json& document, const char* module)
{
    // at() throws for a missing member, so a wrong module name in a test is reported.
    return document.at(module).at("plainParams");
}

bool blockA(const json& d)
{
    const json& fx = d["FXRack0"]["FX"];
    // 1.2 becomes 1.06875, not the roughly 1.1228 that the factor used for 0.5 would give. This
    // comparison also has to come first: in an untouched document ModSlot0 still holds the text
    // "default", and value() on a text throws type_error.
    return fx[0]["FXDistortion"]["plainParams"]["kParamFreq"] == 1.06875 &&
           fx[1]["FXDistortion"]["plainParams"]["kParamFreq"].get<double>() == 0.5 * 0.935672514619883 &&
           pp(d, "ModSlot0").value("kParamOut", 0.0) == 100.0 * 0.935672514619883;
}
bool blockB(const json& d)
{
    return pp(d, "ModSlot1").contains("kParamAuxCurve") && !pp(d, "ModSlot1").contains("kParamCurveOut");
}
bool blockC(const json& d)
{
    const json& split = d["FXRack0"]["FX"][2]["FXSplit3"]["plainParams"];
    // is_object() guards value(), which throws while plainParams is still a text.
    return split.is_object() && split.value("kParamFreq2", 0.0) == 209.616962918;
}
bool blockD(const json& d)
{
    return pp(d, "LFO0").contains("kParamMono") && !pp(d, "LFO0").contains("kParamChaosMono");
}
bool blockE(const json& d)
{
    // The reverse switch becomes the sign of the scan rate: 1.0 and 50 turn into 0.0 and -50.
    return pp(d, "Oscillator0")["kParamReverse"] == 0.0 && pp(d, "Oscillator0")["kParamScanRate"] == -50.0;
}
bool blockEMoves(const json& d)
{
    // Parameters move from the state of the oscillator's type up to the oscillator itself. The
    // fallbacks given to value() differ from the expected numbers, so a missing member reads as
    // not moved.
    return pp(d, "Oscillator1").value("kParamScanRange", -1.0) == 1.0 &&
           pp(d, "Oscillator1").value("kParamScanRate", 0.0) == 80.0 &&
           pp(d, "Oscillator2").value("kParamScanBPMRate", 0.0) == 7.0 &&
           pp(d, "Oscillator2").value("kParamScanRange", -1.0) == 2.0 &&
           !d["Oscillator2"]["SpectralOsc2"]["plainParams"].contains("kParamStretch");
}
bool blockF(const json& d)
{
    // The slot drives kParamScanRate, so its amount changes sign as the rate in blockE does.
    return pp(d, "ModSlot2")["kParamAmount"] == -0.25;
}

}  // namespace

TEST(StateMigration, EachVersionGetsItsBlocks)
{
    const struct
    {
        // Null stands for a document without a version, which gets every block, like the oldest
        // version listed.
        json version;
        // One flag for each block function, in their order. moves has a limit of its own: 2.003
        // gets e and f but not moves.
        bool a, b, c, d, e, moves, f;
    } cases[] = {
        {7.0, false, false, false, false, false, false, false},
        {6.999995, false, false, false, false, false, false, false},
        {6.5, true, false, false, false, false, false, false},
        {5.5, true, true, false, false, false, false, false},
        {4.5, true, true, true, false, false, false, false},
        {3.5, true, true, true, false, false, false, false},
        {3.0, true, true, true, true, false, false, false},
        {2.003, true, true, true, true, true, false, true},
        {2.002, true, true, true, true, true, true, true},
        {nullptr, true, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        json document = olderSound();
        if (!c.version.is_null())
            document["version"] = c.version;
        const json before = document;
        migrateStateJson(document);
        const std::string v = c.version.dump();
        EXPECT_EQ(blockA(document), c.a) << v;
        EXPECT_EQ(blockB(document), c.b) << v;
        EXPECT_EQ(blockC(document), c.c) << v;
        EXPECT_EQ(blockD(document), c.d) << v;
        EXPECT_EQ(blockE(document), c.e) << v;
        EXPECT_EQ(blockEMoves(document), c.moves) << v;
        EXPECT_EQ(blockF(document), c.f) << v;
        // In this table a false a means that the other flags are false too, so the whole document
        // must be unchanged.
        if (!c.a) {
            EXPECT_EQ(document, before) << v;
        }
        // Migration leaves the version as it was. The null fallback also catches a version added
        // to a document that had none.
        EXPECT_EQ(document.value("version", json()), before.value("version", json())) << v;
    }
}

TEST(StateMigration, NewerTypeStatesAndDefaultsAreLeftAlone)
{
    json document = json::parse(R"({"version": 2.0,
        "Oscillator1": {"plainParams": {"kParamType": "kOsc_Granular"}, "GranularOsc1": {"plainParams": "default"}},
        "Oscillator2": {"plainParams": {"kParamType": "kOsc_Spectral"},
                        "SpectralOsc2": {"plainParams": {"kParamStretch": 150.0}}}})");
    migrateStateJson(document);
    EXPECT_EQ(document["Oscillator1"]["plainParams"], json({{"kParamType", "kOsc_Granular"}}));
    // Without BPM division the stretch becomes the scan rate.
    EXPECT_EQ(pp(document, "Oscillator2")["kParamScanRate"], 150.0);
    // Without kParamStretchExtraRange the range is 0; olderSound() sets it and gets 2.
    EXPECT_EQ(pp(document, "Oscillator2")["kParamScanRange"], 0.0);
    EXPECT_FALSE(pp(document, "Oscillator2").contains("kParamBaseTempo"));
}

TEST(StateMigration, UnexpectedTypesAreErrors)
{
    // Each text is valid JSON, so the error comes from the migration and not from parsing. Those
    // without a version are upgraded from the oldest state and so reach the older blocks.
    const char* documents[] = {
        R"([1, 2])",
        R"({"version": "six"})",
        R"({"ModSlot4": {"destModuleTypeString": 3, "destModuleParamName": "kParamFreq"}})",
        R"({"FXRack1": {"FX": [7]}})",
        R"({"FXRack1": {"FX": {"type": 0}}})",
        R"({"FXRack2": {"FX": [{"type": 0, "FXDistortion": {"plainParams": {"kParamFreq": "x"}}}]}})",
        R"({"LFO3": {"plainParams": {"kParamChaosMono": "on"}}})",
    };
    for (const char* text : documents) {
        json document = json::parse(text);
        EXPECT_THROW(migrateStateJson(document), json::type_error) << text;
    }
}

TEST(StateMigration, HelpersCompareCreateAndMove)
{
    // Nearly equal versions count as equal: a difference of 0.00001 is ignored, 0.00002 is not.
    // This is why 6.999995 gets no upgrade in the table above.
    EXPECT_EQ(compareVersion(7.00001, 7.0), 0);
    EXPECT_EQ(compareVersion(7.0001, 7.0), 1);
    EXPECT_EQ(compareVersion(6.99998, 7.0), -1);

    json module = {{"plainParams", "default"}};
    // The text "default" gives way to an object, and the returned reference writes into module.
    getOrCreatePlainParams(module)["kParamA"] = 1.0;
    EXPECT_EQ(module, json({{"plainParams", {{"kParamA", 1.0}}}}));

    json target = json::object();
    // target gets its plainParams on demand and receives the stored 1.0. The 5.0 passed in appears
    // in neither result, and moving the absent kParamA a second time creates nothing.
    moveParam(module, target, "kParamA", "kParamB", 5.0);
    EXPECT_EQ(target, json({{"plainParams", {{"kParamB", 1.0}}}}));
    EXPECT_EQ(module["plainParams"], json::object());
    moveParam(module, target, "kParamA", "kParamC", 5.0);
    EXPECT_FALSE(target["plainParams"].contains("kParamC"));
}
