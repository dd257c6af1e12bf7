// The granular and spectral type states of a main slot: their parameter tables, their JSON (read
// back by jq), the spectral filter curve and table (files made by sox), and copies and swaps.
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The tests compare paths built by separate calls, for example the folder given to the fixture and
// a path expected later, so repeated calls within one test have to name the same directory.
std::filesystem::path scratch()
{
    return testsupport::scratchDir("norva_sample_type_states_");
}

// The filter goes to the shell between single quotes, so it must not hold one itself. Each call
// overwrites the same document.json. The output is compact and loses its trailing newlines, so a
// result can be compared with a one-line literal.
std::string jq(const json& document, const std::string& filter)
{
    const auto path = scratch() / "document.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before jq opens it.
    std::ofstream(path) << document.dump();
    std::string out = testsupport::commandOutput("jq -c '" + filter + "' '" + path.string() + "'");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A 32-bit float mono file made by sox at 44.1 kHz.
std::string soxFile(const std::string& relative, const std::string& synth)
{
    const auto path = scratch() / relative;
    // sox does not create folders, so a nested path such as Samples/User/pad.wav needs its parents
    // first.
    std::filesystem::create_directories(path.parent_path());
    const std::string command =
        "sox -n -r 44100 -c 1 -e floating-point -b 32 '" + path.string() + "' " + synth + " 2>/dev/null";
    // This is an EXPECT because gtest's ASSERT macros return without a value and would not compile
    // in a function returning a string. After a sox failure the path is still returned, and the
    // test goes on with a file that may not exist.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path.string();
}

// Members are initialised in the order they are declared: the slot takes the address of the shared
// state, and the two references point into the slot. Reordering them would bind to objects that
// don't exist yet. Slot 0 is a main slot, so neither state pointer is null here.
struct SampleTypeStates : ::testing::Test
{
    // The first folder is the base of relative sample paths and the second that of relative table
    // paths: Samples/User/pad.wav is saved as "User/pad.wav".
    OscSharedState shared{(scratch() / "Samples").string(), (scratch() / "Tables").string(), {}};
    OscState slot{0, &shared};
    SpectralOscState& spectral = *slot.spectralState();
    GranularOscState& granular = *slot.granularState();
};

TEST_F(SampleTypeStates, ParameterTablesGiveTheDefaultsAndRanges)
{
    struct Row
    {
        VellModule* state;
        int32_t index;
        double plain;      // at the default
        double atOne;      // at normalised 1
        double atQuarter;  // at normalised 0.25
    };
    // The quarter column shows the shape of each mapping. A fourth power turns 0.25 into 1/256, so
    // density reads 1000/256 = 3.90625. A range of -100 to 100 gives -50. The frequencies run
    // exponentially from 10 to 22050, so a quarter is about 68.5. Stepped parameters land on a
    // whole number: 0.25 * 9 = 2.25 gives 2, 0.25 * 11 = 2.75 gives 3, and 0.25 * 2 = 0.5 gives 0.
    const Row rows[] = {
        {&granular, GranularOscState::kParamDensity, 3.90625, 1000.0, 1000.0 / 256.0},
        {&granular, GranularOscState::kParamGrainLength, 0.625, 10.0, 10.0 / 256.0},
        {&granular, GranularOscState::kParamWindowParam, 100.0, 100.0, 25.0},
        {&granular, GranularOscState::kParamWindowSkew, 0.0, 100.0, -50.0},
        {&granular, GranularOscState::kParamWindowShape, 0.0, 9.0, 2.0},
        {&granular, GranularOscState::kParamRandomPitch, 0.0, 12.0, 12.0 / 256.0},
        {&granular, GranularOscState::kParamWarpMenu, 0.0, 53.0, 13.0},
        {&granular, GranularOscState::kParamLengthMode, 0.0, 2.0, 0.0},
        {&granular, GranularOscState::kParamDensityMode, 2.0, 2.0, 0.0},
        {&granular, GranularOscState::kParamMaxNumGrains, 10.0, 11.0, 3.0},
        {&granular, GranularOscState::kParamYAxisAssignment, 0.0, 17.0, 4.0},
        {&granular, GranularOscState::kParamUnisonTrigPattern, 0.0, 3.0, 1.0},
        {&granular, GranularOscState::kParamJumpStartGrains, 1.0, 1.0, 0.0},
        {&spectral, SpectralOscState::kParamWarpMenu2, 0.0, 87.0, 22.0},
        {&spectral, SpectralOscState::kParamSpecFltShift, 0.0, 100.0, -50.0},
        {&spectral, SpectralOscState::kParamSpecFltWetDry, 100.0, 100.0, 25.0},
        {&spectral, SpectralOscState::kParamFreqLo, 10.0, 22050.0, 10.0 * std::pow(2205.0, 0.25)},
        {&spectral, SpectralOscState::kParamFreqHi, 22050.0, 22050.0, 10.0 * std::pow(2205.0, 0.25)},
        {&spectral, SpectralOscState::kParamYAxisAssignment, 0.0, 7.0, 2.0},
    };
    EXPECT_EQ(granular.numParams(), 34);
    EXPECT_EQ(spectral.numParams(), 15);
    for (const Row& row : rows) {
        const ModuleParam& p = row.state->param(row.index);
        // Type name and index together identify the failing row, since both states number their
        // parameters separately.
        const std::string where = std::string(row.state->typeName) + " " + std::to_string(row.index);
        EXPECT_NEAR(p.plain, row.plain, 1e-9) << where;
        EXPECT_NEAR(mapNormalizedToPlain(1.0, p.spec), row.atOne, 1e-9) << where;
        EXPECT_NEAR(mapNormalizedToPlain(0.25, p.spec), row.atQuarter, 1e-6) << where;
    }
    // The default index 10 stands for 128 grains and the last index, 11, for 256. Index 0 stands
    // for 2, so the ten steps from 2 to 128 can't all be doublings.
    EXPECT_EQ(granular.maxGrains(), 128);
    EXPECT_EQ(GranularOscState::maxGrainsForIndex(0), 2);
    EXPECT_EQ(GranularOscState::maxGrainsForIndex(11), 256);
    // Before any grain has played, the display records must already read as finished, at position
    // 2.0.
    for (const GrainDisplayRecord& r : granular.displayRecords.readSlot())
        ASSERT_TRUE(r.position == 2.0 && r.done);
}

TEST_F(SampleTypeStates, MainSlotsOwnBothStatesAndTheyFollowTheSample)
{
    // Slots from kNumMainSlots upwards have neither state, and typeState answers null for them, so
    // a caller looping over all slots has to test the pointer.
    for (int32_t index = 0; index < OscState::kNumSlots; ++index) {
        OscState other(index, &shared);
        const bool main = index < OscState::kNumMainSlots;
        EXPECT_EQ(other.typeState("GranularOsc") != nullptr, main) << index;
        EXPECT_EQ(other.typeState("SpectralOsc") != nullptr, main) << index;
    }
    const std::string file = soxFile("Samples/hit.wav", "synth 500s sine 441");
    // The load names the granular type, yet the loop below expects the spectral state to hold the
    // same sample: the slot hands it to both followers.
    ASSERT_TRUE(slot.loadSample(kOsc_Granular, file, false, false, nullptr));
    for (SampleFollower* state :
         {static_cast<SampleFollower*>(&granular), static_cast<SampleFollower*>(&spectral)}) {
        EXPECT_EQ(state->currentSample(), slot.currentSample());
        EXPECT_EQ(state->startPosition.load(), -1.0);
        // takeChanged reads the flag and clears it, so the first call reports the load and the
        // second finds nothing new. Two consumers of one flag would steal changes from each other.
        EXPECT_TRUE(state->takeChanged());
        EXPECT_FALSE(state->takeChanged());
    }
    // The loop above has used up the changed flag, so the true expected after the reset can only
    // come from the reset itself.
    spectral.playPosition = 100.0;
    slot.resetSampleStates();
    EXPECT_EQ(spectral.playPosition.load(), 0.0);
    EXPECT_TRUE(spectral.takeChanged());
}

TEST_F(SampleTypeStates, EmbeddedTablesAreCutIntoWholeFrames)
{
    constexpr int32_t F = SpectralOscState::kFrameSize;
    // A short table still makes one frame, padded with zeros. Otherwise the remainder is dropped:
    // 5000 values hold two frames of 2048 (4096 values) and lose 904. More than 256 frames are cut
    // to 256.
    const struct
    {
        size_t values;
        int32_t frames;
    } cases[] = {{1000, 1}, {2048, 1}, {5000, 2}, {size_t(256) * F + 5, 256}, {size_t(300) * F, 256}};
    for (const auto& c : cases) {
        std::vector<double> data(c.values);
        // The 3.0 in each seventh place is out of range and must come back as 1.0, while -0.25
        // passes unchanged. Both results are exact in binary, which allows the equality test
        // below.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (i % 7 == 0) ? 3.0 : -0.25;
        ASSERT_TRUE(spectral.fromJson(
            {{"SpectralOsc0", {{"plainParams", "default"}, {"embeddedFilterTableData", data}}}}));
        ASSERT_EQ(spectral.frameCount(), c.frames) << c.values;
        EXPECT_EQ(spectral.shownFrameCount(), c.frames);
        EXPECT_TRUE(spectral.tableEmbedded());
        const float* f = spectral.frames();
        // The number of input values that survive: min(1000, 2048) = 1000 for the padded case and
        // min(5000, 4096) = 4096 for the cut one. From there to the end of the last frame the
        // values must be zero.
        const size_t kept = std::min(c.values, size_t(c.frames) * F);
        for (size_t i = 0; i < size_t(c.frames) * F; ++i)
            ASSERT_EQ(f[i], i >= kept ? 0.0f : (i % 7 == 0 ? 1.0f : -0.25f)) << c.values << " " << i;
        // Data without a file stays embedded whatever the embed choice.
        spectral.setContentFlag(false);
        EXPECT_TRUE(spectral.tableEmbedded());
    }
}

TEST_F(SampleTypeStates, StatesRoundTripThroughTheSlotJson)
{
    // The slot is set to the spectral type, but the granular parameters set next must be saved
    // too: a slot writes the states of types that are not selected.
    slot.setParamPlain(OscState::kParamType, double(kOsc_Spectral));
    granular.setParamPlain(GranularOscState::kParamDensity, 250.0);
    granular.setParamPlain(GranularOscState::kParamMaxNumGrains, 4.0);
    granular.setParamPlain(GranularOscState::kParamWindowShape, 3.0);
    granular.setParamPlain(GranularOscState::kParamLoopGrains, 0.0);
    spectral.setParamPlain(SpectralOscState::kParamWarpMenu, 23.0);
    spectral.setParamPlain(SpectralOscState::kParamFreqLo, 200.0);
    spectral.setParamPlain(SpectralOscState::kParamPhaseLock, 1.0);
    LFOCurveData curve;
    curve.resetToTriangle(false);
    spectral.setFilterCurve(curve);
    std::vector<double> table(3 * SpectralOscState::kFrameSize, 0.5);
    // One value that differs from its neighbours shows up a shifted or reordered table when jq
    // reads index 5 back.
    table[5] = 0.125;
    // The table is put in by saving the slot, adding the data and loading the result. Parameters
    // and curve must be set before this step, because the load replaces the state with what the
    // document holds.
    ASSERT_TRUE(slot.fromJson([&] {
        json doc;
        slot.toJson(doc, false);
        doc["Oscillator0"]["SpectralOsc0"]["embeddedFilterTableData"] = table;
        return doc;
    }()));
    const std::string file = soxFile("Samples/User/pad.wav", "synth 800s sine 220 vol 0.5");
    ASSERT_TRUE(slot.loadSample(kOsc_Spectral, file, false, false, nullptr));

    json saved;
    slot.toJson(saved, false);
    // Menu values are saved by name where they have one, so window shape 3 becomes
    // "kWindowBlackmanHarris", while the grain count index stays the number 4. Density is rounded
    // in jq so that a tiny error from its curved mapping does not matter.
    EXPECT_EQ(jq(saved,
                 ".Oscillator0.GranularOsc0.plainParams | [(.kParamDensity | round), .kParamMaxNumGrains, "
                 ".kParamWindowShape, .kParamLoopGrains]"),
              R"([250,4,"kWindowBlackmanHarris",0])");
    // The table has 3 * 2048 = 6144 values and came from no file, so no filterTablePath is
    // written. The sample lies under the samples folder and is therefore saved by its relative
    // path.
    EXPECT_EQ(
        jq(saved,
           ".Oscillator0.SpectralOsc0 | [.plainParams.kParamWarpMenu, (.plainParams.kParamFreqLo | round), "
           ".flex.numPoints, (.embeddedFilterTableData | length), .embeddedFilterTableData[5], "
           ".samplePathRelative, has(\"filterTablePath\")]"),
        R"(["kMask_OSC",200,2,6144,0.125,"User/pad.wav",false])");
    // Every state that plays the sample carries its descriptor.
    EXPECT_EQ(
        jq(saved, ".Oscillator0 | [.SampleOsc0, .GranularOsc0, .SpectralOsc0] | map(.numFrames) | unique"),
        "[" + std::to_string(slot.currentSample()->currentFrames()) + "]");

    OscState restored(0, &shared);
    ASSERT_TRUE(restored.fromJson(saved));
    json again;
    restored.toJson(again, false);
    // Saving the restored slot must give the same document, which covers the fields that the jq
    // filters above don't pick out.
    EXPECT_EQ(again, saved);
    EXPECT_EQ(restored.spectralState()->frameCount(), 3);
    EXPECT_EQ(restored.spectralState()->renderedCurve(), spectral.renderedCurve());
    // The null check comes first because two null pointers would satisfy the comparison after it.
    // That comparison is by address: the state refers to the slot's own sample object.
    ASSERT_NE(restored.currentSample(), nullptr);
    EXPECT_EQ(restored.spectralState()->currentSample(), restored.currentSample());

    // A state object saved with "default" parameters and no curve: the flat curve, no table.
    ASSERT_TRUE(restored.spectralState()->fromJson({{"SpectralOsc0", {{"plainParams", "default"}}}}));
    // The object loaded above has no table data, and that clears the three frames held until now;
    // missing content is not treated as "keep what is there".
    EXPECT_EQ(restored.spectralState()->frameCount(), 0);
    for (float v : restored.spectralState()->renderedCurve())
        ASSERT_NEAR(v, 0.5f, 1e-6f);
}

TEST_F(SampleTypeStates, RefusedSpectralJsonChangesNothing)
{
    spectral.setParamPlain(SpectralOscState::kParamSpecFltWetDry, 40.0);
    ASSERT_TRUE(spectral.fromJson(
        {{"SpectralOsc0",
          {{"plainParams", {{"kParamSpecFltWetDry", 40.0}}},
           {"embeddedFilterTableData", std::vector<double>(SpectralOscState::kFrameSize, -1.0)}}}}));
    // The snapshot is taken through the slot, so a change to anything the slot saves would be
    // noticed, not just one in the spectral object.
    json before;
    slot.toJson(before, false);
    json longCurve = {{"numPoints", 480},
                      {"xVals", std::vector<double>(481, 0.5)},
                      {"yVals", std::vector<double>(481, 0.5)},
                      {"curveVals", std::vector<double>(481, 0.5)}};
    // Each object is wrong in one way: text instead of an array, a string after a valid number,
    // text for a count, a number for a path, and a curve of 480 points. The second fails only at
    // its second element, so writing values into the live table while parsing would leave it half
    // changed.
    const json refused[] = {
        {{"embeddedFilterTableData", "frames"}},
        {{"embeddedFilterTableData", {0.5, "x"}}},
        {{"filterTableNumFrames", "many"}},
        {{"filterTablePath", 3}},
        {{"flex", longCurve}},
    };
    for (const json& object : refused) {
        // fromJson reports a refusal by throwing, and must have checked the whole object before it
        // changes the state. The state is reused for each object, so damage from one would show in
        // the later rounds as well.
        EXPECT_ANY_THROW(spectral.fromJson({{"SpectralOsc0", object}})) << object;
        json after;
        slot.toJson(after, false);
        EXPECT_EQ(after, before) << object;
    }
}

TEST_F(SampleTypeStates, FilterTablesComeFromFilesAndMapToZeroOne)
{
    // A 2,048-sample cycle at a quarter level: frames hold (v + 1) / 2.
    const std::string inside = soxFile("Tables/User/ramp.wav", "synth 4096s sine 21.533203125 vol 0.25");
    // Zero means success and other values an error. The tone is 44100 / 2048 = 21.533203125 Hz, so
    // one cycle fills exactly one frame.
    ASSERT_EQ(spectral.importFilterTable(inside, 1), 0);
    ASSERT_GE(spectral.frameCount(), 1);
    // The two start at opposite ends of the range so that the first value replaces both. A sine
    // between -0.25 and 0.25 maps to 0.375 and 0.625, a spread of 0.25, which the bounds below
    // enclose with some room.
    float lo = 1.0f, hi = 0.0f;
    for (int32_t i = 0; i < SpectralOscState::kFrameSize; ++i) {
        lo = std::min(lo, spectral.frames()[i]);
        hi = std::max(hi, spectral.frames()[i]);
    }
    EXPECT_GT(lo, 0.3f);
    EXPECT_LT(hi, 0.7f);
    EXPECT_GT(hi - lo, 0.1f);
    // A table read from a file is saved as a reference unless embedding is asked for.
    EXPECT_FALSE(spectral.tableEmbedded());
    EXPECT_TRUE(spectral.takeChanged());
    json saved;
    slot.toJson(saved, false);
    EXPECT_EQ(jq(saved,
                 ".Oscillator0.SpectralOsc0 | [.filterTableRelativePath, has(\"embeddedFilterTableData\"), "
                 ".filterTableSampleRate, .filterTableNumChannels]"),
              R"(["User/ramp.wav",false,44100,1])");
    // The saved document holds no frames, so the restored slot has to find the file again by
    // joining the relative path to the shared tables folder.
    OscState restored(0, &shared);
    ASSERT_TRUE(restored.fromJson(saved));
    EXPECT_EQ(restored.spectralState()->tablePath(), inside);
    EXPECT_EQ(restored.spectralState()->frameCount(), spectral.frameCount());

    // A failed import keeps the table and records why; an empty path clears it.
    const int32_t frames = spectral.frameCount();
    EXPECT_NE(spectral.importFilterTable((scratch() / "missing.wav").string(), 1), 0);
    EXPECT_EQ(spectral.frameCount(), frames);
    EXPECT_EQ(spectral.tablePath(), inside);
    EXPECT_NE(spectral.loadError(), 0);
    // Clearing with an empty path counts as success and returns 0, unlike the missing file above,
    // which returns an error and leaves the old table in place.
    EXPECT_EQ(spectral.importFilterTable("", 0), 0);
    EXPECT_EQ(spectral.frameCount(), 0);
    EXPECT_TRUE(spectral.tablePath().empty());

    // A file outside the tables folder is referred to by its path, then copied in.
    const std::string outside = soxFile("elsewhere/wave.wav", "synth 2048s sine 21.533203125");
    ASSERT_EQ(spectral.importFilterTable(outside, 1), 0);
    // The slot has to be of the spectral type for the filter table to be listed as its second
    // content entry. The size is in bytes, four for each float: one frame would count 2048 * 4 =
    // 8192.
    slot.setParamPlain(OscState::kParamType, double(kOsc_Spectral));
    std::vector<std::pair<int64_t, bool>> info;
    slot.getEmbedInfo(info);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[1], std::make_pair(int64_t(spectral.frameCount()) * 2048 * 4, false));
    // Embedding is switched on first so that the end of the test can show consolidation switching
    // it off: once copied into Tables/User, the file can be referred to again.
    spectral.setContentFlag(true);
    EXPECT_TRUE(spectral.tableEmbedded());
    slot.consolidateContent();
    EXPECT_EQ(spectral.tablePath(), (scratch() / "Tables/User/wave.wav").string());
    EXPECT_FALSE(spectral.tableEmbedded());
}

TEST_F(SampleTypeStates, ClaimedStatesKeepCurveTableAndSample)
{
    const std::string file = soxFile("Samples/keep.wav", "synth 300s sine 441");
    ASSERT_TRUE(slot.loadSample(kOsc_Spectral, file, false, false, nullptr));
    ASSERT_TRUE(slot.fromJson([&] {
        json doc;
        slot.toJson(doc, false);
        doc["Oscillator0"]["SpectralOsc0"]["embeddedFilterTableData"] = std::vector<double>(2048, 0.75);
        return doc;
    }()));
    LFOCurveData curve;
    curve.resetToLinear();
    spectral.setFilterCurve(curve);
    const OscSample* sample = slot.currentSample();
    // From here the state is claimed by owner 3. Sample, table and curve are loaded before this,
    // because a claimed state takes parameters from JSON but keeps its content.
    spectral.setParamOwner(3, false);
    ASSERT_TRUE(spectral.fromJson({{"SpectralOsc0", {{"plainParams", {{"kParamFreqHi", 1000.0}}}}}}));
    EXPECT_NEAR(spectral.param(SpectralOscState::kParamFreqHi).plain, 1000.0, 1e-6);
    // The object just loaded names neither table nor curve. On an unclaimed state that would have
    // cleared them, as the round trip test shows.
    EXPECT_EQ(spectral.frameCount(), 1);
    EXPECT_FALSE(spectral.filterCurve().differsFrom(curve));
    EXPECT_EQ(slot.currentSample(), sample);
    // An anonymous reset of a claimed state leaves them too; its owner's reset clears them.
    spectral.resetToDefaults(0);
    EXPECT_EQ(spectral.frameCount(), 1);
    // The number must match the one given to setParamOwner; the reset with 0 just above left the
    // table in place.
    spectral.resetToDefaults(3);
    EXPECT_EQ(spectral.frameCount(), 0);
    EXPECT_NEAR(spectral.renderedCurve()[1000], 0.5f, 1e-6f);
}

TEST_F(SampleTypeStates, CopyAndSwapCarryParametersAndTheCurveNotTheTable)
{
    OscState c(2, &shared);
    // From A, "Mask (B)" (23) names B, the second other slot seen from C (24); "Mask (C)" (24)
    // would name C itself and turns off; "FM (B)" (51) becomes C's "FM (B)" (52).
    const struct
    {
        // Of the remaining modes, 52 comes out as 51 and 5 is copied unchanged, while 30 turns off
        // and gives 0.
        int32_t mode, copied;
    } spectralModes[] = {{23, 24}, {24, 0}, {51, 52}, {52, 51}, {30, 0}, {5, 5}};
    for (const auto& m : spectralModes) {
        spectral.setParamPlain(SpectralOscState::kParamWarpMenu, m.mode);
        c.copyFrom(slot);
        EXPECT_EQ(c.spectralState()->param(SpectralOscState::kParamWarpMenu).plain, m.copied) << m.mode;
    }
    granular.setParamPlain(GranularOscState::kParamWarpMenu2, 17.0);
    granular.setParamPlain(GranularOscState::kParamRandomPan, 30.0);
    LFOCurveData curve;
    curve.resetToTriangle(false);
    spectral.setFilterCurve(curve);
    ASSERT_TRUE(slot.fromJson([&] {
        json doc;
        slot.toJson(doc, false);
        doc["Oscillator0"]["SpectralOsc0"]["embeddedFilterTableData"] = std::vector<double>(2048, 0.25);
        return doc;
    }()));
    (void)c.spectralState()->takeCurveChanged();
    // The flag was emptied just above, because the copies in the loop may have raised it; the true
    // expected below is then due to this copy.
    c.copyFrom(slot);
    // The granular mode is renumbered like the spectral ones, 17 becoming 18, while an ordinary
    // value such as the pan is copied as it is.
    EXPECT_EQ(c.granularState()->param(GranularOscState::kParamWarpMenu2).plain, 18.0);
    EXPECT_NEAR(c.granularState()->param(GranularOscState::kParamRandomPan).plain, 30.0, 1e-9);
    EXPECT_FALSE(c.spectralState()->filterCurve().differsFrom(spectral.filterCurve()));
    EXPECT_EQ(c.spectralState()->renderedCurve(), spectral.renderedCurve());
    EXPECT_TRUE(c.spectralState()->takeCurveChanged());
    // The source holds one frame at this point, so zero here shows that the copy leaves the table
    // behind.
    EXPECT_EQ(c.spectralState()->frameCount(), 0);

    LFOCurveData flat;
    flat.resetToConstant();
    // Curve and pan are made different on the two sides first; after the copy they were equal, and
    // a swap that did nothing would have passed.
    c.spectralState()->setFilterCurve(flat);
    c.granularState()->setParamPlain(GranularOscState::kParamRandomPan, 70.0);
    OscState::swapOscillators(slot, c);
    EXPECT_NEAR(granular.param(GranularOscState::kParamRandomPan).plain, 70.0, 1e-9);
    EXPECT_NEAR(c.granularState()->param(GranularOscState::kParamRandomPan).plain, 30.0, 1e-9);
    EXPECT_FALSE(spectral.filterCurve().differsFrom(flat));
    EXPECT_FALSE(c.spectralState()->filterCurve().differsFrom(curve));
    // The table stays with its slot in a swap too: the curves have changed places, but the single
    // frame is still on the side it was loaded into.
    EXPECT_EQ(spectral.frameCount(), 1);
    EXPECT_EQ(c.spectralState()->frameCount(), 0);
}

}  // namespace

// Clearing a filter table leaves every frame silent again, however much of it a table had written.
TEST(SpectralFilterTables, ClearedTablesReadSilent)
{
    // There are no shared folders here, which is enough as the table is handed over directly and
    // not read from a file.
    SpectralOscState state(0, nullptr);
    SpectralFilterTable table;
    table.frames = ZeroPageBuffer(size_t(SpectralOscState::kMaxFrames) * SpectralOscState::kFrameSize);
    // The full capacity is written, so clearing just the first frames, or setting the count alone,
    // would leave 0.75 behind.
    std::fill(table.frames.data(), table.frames.data() + table.frames.size(), 0.75f);
    table.frameCount = SpectralOscState::kMaxFrames;
    state.applyFilterTable(table);
    ASSERT_EQ(state.frameCount(), SpectralOscState::kMaxFrames);
    ASSERT_EQ(state.frames()[0], 0.75f);
    state.clearFrames();
    EXPECT_EQ(state.frameCount(), 0);
    // The pointer is fetched again after clearing, so the check still holds if the state now uses
    // another buffer. The full capacity must stay readable although the frame count is 0.
    const float* frames = state.frames();
    const size_t values = size_t(SpectralOscState::kMaxFrames) * SpectralOscState::kFrameSize;
    EXPECT_EQ(std::count(frames, frames + values, 0.0f), ptrdiff_t(values));
    EXPECT_TRUE(state.embeddedTableData().empty());
}
