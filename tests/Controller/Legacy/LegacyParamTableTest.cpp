// The legacy parameter table against the current modules, and single values through the converter:
// quantised rows, list names, the effect rack placement and the rows with rules of their own.
#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Controller/Legacy/LegacyPatchConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using nlohmann::json;

// Every effect in the rack at the opposite end from its number.
constexpr LegacyEffectPositions kReversed = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

// Checks the table in both directions: a row's module and parameter must resolve to an index, and
// the name found for the row must be the text in the table. Renaming a current parameter without
// its row fails here.
TEST(LegacyParamTable, EveryRowNamesAParameterOfItsModule)
{
    // These rows still have an entry, but without a parameter. That does not make them all inert:
    // the converter gives 338 and 339 a rule of their own.
    const std::set<int32_t> dropped = {315, 316, 330, 337, 338, 339, 342};
    for (int32_t row = 0; row < kLegacyParamRows; ++row) {
        const LegacyParamRow& entry = *legacyParamRow(row);
        if (dropped.contains(row)) {
            EXPECT_EQ(entry.param, nullptr) << row;
            EXPECT_EQ(legacyParamIndex(row), -1) << row;
            continue;
        }
        // The loop body needs a real name from here on, hence the assertion, while the index check
        // only reports and goes on.
        ASSERT_NE(entry.param, nullptr) << row;
        EXPECT_GE(legacyParamIndex(row), 0) << row << " " << entry.module << " " << entry.param;
        ASSERT_NE(legacyParamName(row), nullptr) << row;
        EXPECT_STREQ(legacyParamName(row), entry.param) << row;
    }
    // One row below and one past the end must give null, as callers may pass a row they have not
    // checked.
    EXPECT_EQ(legacyParamRow(-1), nullptr);
    EXPECT_EQ(legacyParamRow(kLegacyParamRows), nullptr);
    EXPECT_EQ(legacyParamName(kLegacyParamRows), nullptr);
}

TEST(LegacyParamTable, KeysEffectsAndDefaults)
{
    // Several modules of one kind are told apart by the number at the end of the key. Row 338 has
    // no parameter and gets the key "0".
    const std::vector<std::pair<int32_t, std::string>> keys = {
        {0, "Global0"},           {11, "WTOsc0"},   {24, "WTOsc1"},     {69, "LFO8"},
        {83, "FXReverb"},         {170, "SubOsc4"}, {211, "ModSlot15"}, {259, "ModSlot31"},
        {305, "LFOPointModBus6"}, {338, "0"},       {343, ""},          {-1, ""},
    };
    for (const auto& [row, key] : keys)
        EXPECT_EQ(legacyModuleKey(row), key) << row;

    // Each effect's rows; every other row belongs to none.
    const std::vector<std::vector<int32_t>> effects = {
        {96, 97, 98, 99, 100, 101, 102, 154, 289},
        {103, 104, 105, 106, 107, 108, 155, 290},
        {109, 110, 111, 112, 113, 114, 115, 156, 291},
        {116, 117, 118, 119, 120, 121, 122, 123, 157, 292, 336},
        {124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 158, 293},
        {135, 136, 137, 138, 139, 140, 159, 269, 270, 271, 272, 294},
        {81, 82, 83, 84, 85, 86, 87, 160, 295, 341},
        {88, 89, 90, 91, 92, 93, 94, 95, 161},
        {141, 142, 143, 144, 145, 146, 162, 268, 297},
        {147, 148, 149, 150, 151, 152, 153, 163, 296, 298},
    };
    // The lists are turned into one entry per row, starting at -1. That way the loop also catches
    // a row wrongly assigned to an effect, which checking just the listed rows would miss.
    std::vector<int32_t> expected(kLegacyParamRows, -1);
    for (int32_t k = 0; k < 10; ++k)
        for (int32_t row : effects[static_cast<size_t>(k)])
            expected[static_cast<size_t>(row)] = k;
    for (int32_t row = 0; row < kLegacyParamRows; ++row)
        EXPECT_EQ(legacyFxIndex(row), expected[static_cast<size_t>(row)]) << row;
    EXPECT_EQ(legacyFxIndex(kLegacyParamRows), -1);

    // The flag selects the effect version's defaults, which can differ for the same row: 27 gives
    // 0.25 or 0.75, and 40 and 42 swap 0 and 1. Row 330 has a default although it has no
    // parameter. Rows past the table give 0.
    const std::vector<std::tuple<int32_t, bool, double>> defaults = {
        {27, false, 0.25}, {27, true, 0.75},      {212, false, 1.0}, {212, true, 0.0},
        {40, true, 0.0},   {40, false, 1.0},      {42, true, 1.0},   {42, false, 0.0},
        {330, false, 1.0}, {69, false, 0.251189}, {343, false, 0.0}, {343, true, 0.0},
    };
    for (const auto& [row, isFX, value] : defaults)
        EXPECT_EQ(legacyParamDefault(isFX, row), value) << row << " " << isFX;
}

// Runs each value through a fresh converter, so the expected result depends on the row and value
// alone, not on rows converted before.
TEST(LegacyPatchConverter, SingleValuesLandWhereTheirModulesKeepThem)
{
    struct Case
    {
        int32_t row;
        double x;
        const char* path;
        json expected;
    };
    // Rack paths follow kReversed, where effect k sits in slot 9 - k: the compressor is effect 5,
    // hence slot 4. Octave 0.33 becomes 0.33 * 8 = 2.64, rounded to 3, and 3 - 4 = -1. The ratio
    // formula gives 1 at 0, about 2 at 0.5 and 1,000,000 at 1. NaN is taken as 0, and 2.0 on row
    // 205 gives no more than the full 100.
    const Case cases[] = {
        {44, 3.0 / 95.0, "/VoiceFilter0/plainParams/kParamType", "MgL24"},
        {44, 1.0, "/VoiceFilter0/plainParams/kParamType", "Scream3BP"},
        {3, 0.4, "/Oscillator0/plainParams/kParamOctave", -1.0},
        {3, 0.33, "/Oscillator0/plainParams/kParamOctave", -1.0},  // rounded to 3/8 first
        {17, 0.5, "/Oscillator1/plainParams/kParamPitch", 0.0},
        {11, 1.0, "/Oscillator0/WTOsc0/plainParams/kParamTablePos", 256.0},
        {170, 0.6, "/Oscillator4/SubOsc4/plainParams/kParamShape", "kSaw"},
        {168, 1.0, "/Oscillator0/WTOsc0/plainParams/kParamWarpMenu", "kFM_SUB"},
        {168, 1.0 / 22.0, "/Oscillator0/WTOsc0/plainParams/kParamWarpMenu", "kHardSync"},
        {136, 0.5, "/FXRack0/FX/4/FXComp/plainParams/kParamRatio", 1e6 / ((1.0 - 1e6) * 0.5 + 1e6)},
        {88, 0.0, "/FXRack0/FX/2/FXEQ/plainParams/kParamFreq1", 21.53320125},
        {341, 0.7, "/FXRack0/FX/3/FXReverb/plainParams/kParamType", "kHall"},
        {341, 0.4, "/FXRack0/FX/3/FXReverb/plainParams/kParamType", "kPlate"},
        {100, 1.0, "/FXRack0/FX/9/FXDistortion/plainParams/kParamFreq", 0.935672514619883},
        {143, 1.0, "/FXRack0/FX/1/FXFilter/plainParams/kParamFreq", 0.935672514619883},
        {40, 0.3, "/RoutingSlot0/plainParams/kParamRoutingDest", "kRoutingDestFilter"},
        {40, 0.0, "/RoutingSlot0/plainParams/kParamRoutingDest", "kRoutingDestMaster"},
        {319, 0.2, "/RoutingSlot3/plainParams/kParamRoutingDest", "kRoutingDestDirect"},
        {331, 0.02, "/VoiceFilter0/plainParams/kParamKeyTrack", 1.0},
        {331, 0.01, "/VoiceFilter0/plainParams/kParamKeyTrack", 0.0},
        {329, 0.0, "/Global0/plainParams/kParamPolyCount", 1.0},
        {320, 1.0, "/Oscillator0/plainParams/kParamDetuneMode", "kDetuneRandom"},
        {338, 1.0, "/LFO8/plainParams/kParamType", "RandomSH"},
        {339, 0.5, "/LFO9/plainParams/kParamType", "RandomSH"},
        {0, std::nan(""), "/Global0/plainParams/kParamMasterVolume", 0.0},
        {205, 2.0, "/ModSlot12/plainParams/kParamOut", 100.0},
    };
    for (const Case& c : cases) {
        json out;
        LegacyPatchConverter(out, kReversed).convertParam(c.row, c.x);
        const json::json_pointer path(c.path);
        // The path must exist before it is read; the dump in the message shows where the value
        // went instead.
        ASSERT_TRUE(out.contains(path)) << c.row << " " << out.dump();
        // Computed numbers get a small tolerance, while names taken from a list have to match
        // exactly.
        if (c.expected.is_number_float()) {
            EXPECT_NEAR(out.at(path).get<double>(), c.expected.get<double>(), 1e-9) << c.row;
        } else
            EXPECT_EQ(out.at(path), c.expected) << c.row;
    }

    // Rows that write nothing: dropped, outside the table, a direct output that is off, and the
    // sample-and-hold switches when off.
    for (const auto& [row, x] : std::vector<std::pair<int32_t, double>>{{315, 1},
                                                                        {316, 1},
                                                                        {330, 1},
                                                                        {337, 1},
                                                                        {342, 1},
                                                                        {-1, 1},
                                                                        {343, 1},
                                                                        {317, 0},
                                                                        {338, 0},
                                                                        {339, std::nan("")}}) {
        // The document starts as null and must stay so: even an empty module object left behind
        // would fail. NaN on a switch row counts as off.
        json out;
        LegacyPatchConverter(out, kReversed).convertParam(row, x);
        EXPECT_TRUE(out.is_null()) << row << " " << out.dump();
    }
}

// Here a single converter and document serve the whole test, because these rows read or change
// what earlier rows wrote. The order of the calls is part of what is tested.
TEST(LegacyPatchConverter, RowsThatDependOnEarlierOnes)
{
    json out;
    LegacyPatchConverter converter(out, kReversed);
    // The lambda returns a copy of the value, so a result kept from it does not follow later
    // conversions.
    const auto at = [&](const char* path) { return out.at(json::json_pointer(path)); };

    // A plate takes the delay as its predelay in seconds; a hall keeps it as the delay.
    converter.convertParam(341, 0.0);
    // The reverb type has to be converted first, since it decides where the delay goes. The full
    // value is 250 ms: a plate gets 0.25 s of predelay and a delay of 0, and after the switch to a
    // hall the same input gives a delay of 250.
    converter.convertParam(83, 1.0);
    EXPECT_DOUBLE_EQ(at("/FXRack0/FX/3/FXReverb/plainParams/kParamPreDelay").get<double>(), 0.25);
    EXPECT_DOUBLE_EQ(at("/FXRack0/FX/3/FXReverb/plainParams/kParamDelay").get<double>(), 0.0);
    converter.convertParam(341, 1.0);
    converter.convertParam(83, 1.0);
    EXPECT_DOUBLE_EQ(at("/FXRack0/FX/3/FXReverb/plainParams/kParamDelay").get<double>(), 250.0);

    // The first diode mode raises the drive.
    converter.convertParam(97, 0.4);
    // Step 3 of 15 is kDiode1. The mode must follow the drive, as it adjusts the value already
    // there: 0.4 was written as 40, which becomes 40 * 0.875 + 12.5 = 47.5.
    converter.convertParam(99, 3.0 / 15.0);
    EXPECT_EQ(at("/FXRack0/FX/9/FXDistortion/plainParams/kParamMode"), "kDiode1");
    EXPECT_DOUBLE_EQ(at("/FXRack0/FX/9/FXDistortion/plainParams/kParamDrive").get<double>(),
                     40.0 * 0.875 + 12.5);

    // The compressor's threshold sets the bands the first generation did not have.
    converter.convertParam(135, 0.5);
    // The reference binds to the copy the lambda returns and keeps it alive until the test ends.
    const json& comp = at("/FXRack0/FX/4/FXComp/plainParams");
    EXPECT_EQ(comp.at("kParamGain0"), 4.6);
    EXPECT_EQ(comp.at("kParamGain2"), 4.6);
    EXPECT_EQ(comp.at("kParamRatioBelow"), 0.75);
    EXPECT_EQ(comp.at("kParamCompensatedWetDry"), 0.0);
    EXPECT_EQ(comp.at("kParamThresh"), 0.5);

    // The equaliser's first gain also sets the phaser's second depth.
    converter.convertParam(92, 0.25);
    // The equaliser is effect 7 in slot 2 and the phaser effect 2 in slot 7, so this one row
    // writes to two places in the rack. For the phaser, only the presence of the value is checked.
    EXPECT_DOUBLE_EQ(at("/FXRack0/FX/2/FXEQ/plainParams/kParamGain1").get<double>(), -12.0);
    EXPECT_TRUE(out.contains(json::json_pointer("/FXRack0/FX/7/FXPhaser/plainParams/kParamDepth2")));

    // A direct output set before the routing row stays; without it the row picks filter or master.
    converter.convertParam(317, 1.0);
    // The off value would otherwise choose a destination itself; the direct output written just
    // before has to survive it.
    converter.convertParam(43, 0.0);
    EXPECT_EQ(at("/RoutingSlot4/plainParams/kParamRoutingDest"), "kRoutingDestDirect");
    converter.convertParam(41, 1.0);
    // The second call leaves the filter in place, whereas 0 on row 40 in an empty document gave
    // the master. A destination already written therefore matters to the result.
    converter.convertParam(41, 0.0);
    EXPECT_EQ(at("/RoutingSlot1/plainParams/kParamRoutingDest"), "kRoutingDestFilter");
}

}  // namespace
