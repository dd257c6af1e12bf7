/*
 * Saves oscillator tables to JSON and loads them again, either as embedded samples or as a path to
 * a file. Each test builds a state whose relative paths start at a scratch Tables folder, loads a
 * node and checks the frames, name, missing flag and error. A load runs directly on the state, or
 * on a staging state that takeStagedTable then moves in, and both ways must agree. A fresh state
 * holds the four-frame table named " Default ", which refused loads have to keep.
 */
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableImport.h"
#include "source/Modules/Wavetable/WavetableInterpolation.h"
#include "support/ScratchDir.h"
#include "WavetableTestSignals.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrame = 2048;

// Can be called again at will, since create_directories accepts folders that exist. The tests
// depend on getting the same folder each time: one call writes a file and another supplies the
// folder it is looked up in.
std::filesystem::path tables()
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_wtjson_") / "Tables";
    std::filesystem::create_directories(dir / "User");
    return dir;
}

// Frame n holds a sine of n + 1 cycles, as i / kFrame is a whole-number division: sample 4,100 is
// sample 4 of frame 2 and runs at three cycles per frame. The path is joined to Tables without a
// check, so it may lead out of it, but its folder has to exist.
std::string writeTable(const std::string& relative, int frames)
{
    std::vector<float> samples(size_t(frames) * kFrame);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2.0 * M_PI * double(i % kFrame) / kFrame * double(1 + i / kFrame)));
    const std::string path = (tables() / relative).string();
    wavetabletest::writeMono(path, samples, kSampleFloat32LE, makeWavetableComment(0));
    return path;
}

std::unique_ptr<WTOscState> makeState()
{
    // The 1 comes back as the slot number in the load errors checked further down.
    auto state = std::make_unique<WTOscState>(1);
    // Has to be set before a node with relativePathToWT is loaded, since such paths start from
    // this folder.
    state->tablesFolder = tables().string();
    return state;
}

TEST(WavetableJson, EmbeddedTableReloadsBitIdentically)
{
    auto source = makeState();
    // The values follow no frame pattern and use the full float precision, so a lost digit or a
    // shifted sample breaks the exact comparison.
    std::vector<float> frames(3 * kFrame);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(std::sin(0.37 * double(i)) * 0.999);
    ASSERT_TRUE(source->table().replaceFrames(frames.data(), 3));
    // The frames went straight into the table, so the state is told separately that its content is
    // no longer the loaded one.
    source->setTableModified(true);
    nlohmann::json node = nlohmann::json::object();
    source->tableToJson(node);
    ASSERT_TRUE(node.contains("embeddedWTData"));
    EXPECT_FALSE(node.contains("loadType"));
    // Through text, as a preset stores it.
    const nlohmann::json reread = nlohmann::json::parse(node.dump());
    auto target = makeState();
    ASSERT_TRUE(target->loadTableFromJson(reread));
    ASSERT_EQ(target->frameCount(), 3);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(target->table().data()[i], frames[i]) << i;
    EXPECT_FALSE(target->canBeReferred());

    // An interpolated table stores its key frames and mode, and fills the frames between again.
    ASSERT_TRUE(bakeInterpolation(source->table(), 2));
    // Starts from an empty object again, so nothing from the first save can stand in for a key
    // that this one fails to write.
    node = nlohmann::json::object();
    source->tableToJson(node);
    // Only the three key frames are stored: 6,144 values instead of the 524,288 in the filled
    // table.
    EXPECT_EQ(node["embeddedWTData"].size(), frames.size());
    EXPECT_EQ(node["interpolateAfterLoad"], 2);
    ASSERT_TRUE(target->loadTableFromJson(nlohmann::json::parse(node.dump())));
    ASSERT_EQ(target->frameCount(), 256);
    for (int f = 0; f < 256; ++f)
        ASSERT_EQ(target->table().isInterpolated(f), source->table().isInterpolated(f)) << f;
    // The frames between the keys are computed anew on loading, and have to equal the source's
    // exactly, not just closely.
    for (size_t i = 0; i < size_t(256) * kFrame; ++i)
        ASSERT_EQ(target->table().data()[i], source->table().data()[i]) << i;
    // Saving the loaded table again has to give the same node, so repeated saving and loading does
    // not drift.
    nlohmann::json again = nlohmann::json::object();
    target->tableToJson(again);
    EXPECT_EQ(again, node);

    // Past 256 frames the data is cut; short data makes one frame.
    nlohmann::json big = {{"embeddedWTData", std::vector<float>(size_t(257) * kFrame, 0.25f)}};
    ASSERT_TRUE(target->loadTableFromJson(big));
    EXPECT_EQ(target->frameCount(), 256);
    nlohmann::json small = {{"embeddedWTData", std::vector<float>(100, 0.25f)}};
    ASSERT_TRUE(target->loadTableFromJson(small));
    EXPECT_EQ(target->frameCount(), 1);
    // The 100 values fill samples 0 to 99; the rest of the frame is zero.
    EXPECT_EQ(target->table().frame(0)[99], 0.25f);
    EXPECT_EQ(target->table().frame(0)[100], 0.0f);
}

TEST(WavetableJson, ReferencesToFiles)
{
    const std::string inside = writeTable("User/Bells.wav", 4);
    // A sibling of Tables, so the relative path in writeTable has to climb out to reach it. It is
    // created first because tables() makes only Tables and User.
    const std::string outsideDir = (tables().parent_path() / "elsewhere").string();
    std::filesystem::create_directories(outsideDir);
    writeTable("../elsewhere/Far.wav", 2);
    const std::string outside = outsideDir + "/Far.wav";

    struct Case
    {
        const char* what;
        nlohmann::json node;
        bool ok;
        // Four frames are also what the default table has, so the name is what tells Bells from a
        // load that was refused.
        int frames;
        const char* name;
        bool missing;
        int32_t reason;  // -1: no error
    };
    // The same outside file loads by its absolute path but is refused by a relative one that
    // climbs out of Tables. A missing file takes over the table name while the default's four
    // frames stay. Malformed embedded data fails without reporting an error.
    const Case cases[] = {
        {"relative",
         {{"relativePathToWT", "User/Bells.wav"}, {"loadType", "PitchAvg"}},
         true,
         4,
         "Bells",
         false,
         -1},
        {"backslashes", {{"relativePathToWT", "User\\Bells.wav"}}, true, 4, "Bells", false, -1},
        {"absolute", {{"pathToWT", outside}, {"loadType", "DynamicPitchFollow"}}, true, 2, "Far", false, -1},
        {"default", {{"relativePathToWT", " Default "}}, true, 4, " Default ", false, -1},
        {"empty", {{"relativePathToWT", ""}}, true, 4, " Default ", false, -1},
        {"escape", {{"relativePathToWT", "../elsewhere/Far.wav"}}, false, 4, " Default ", false, 0},
        {"missing", {{"relativePathToWT", "User/Gone.wav"}}, false, 4, "Gone", true, 0},
        {"a folder", {{"pathToWT", tables().string()}}, false, 4, "Tables", true, 0},
        {"wrong kind", {{"embeddedWTData", {0.1, "x", 0.2}}}, false, 4, " Default ", false, -1},
        {"not an array", {{"embeddedWTData", 3}}, false, 4, " Default ", false, -1},
    };
    // Loaded in place, and through a staging state moved in afterwards (a whole-sound load):
    // the same outcome either way.
    for (const bool staged : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (staged ? " (staged)" : "");
            auto state = makeState();
            if (staged) {
                auto staging = state->makeStagingState();
                EXPECT_EQ(staging->loadTableFromJson(c.node), c.ok) << what;
                // Carries over the error, name and missing flag along with any table, so the
                // checks below read only the live state.
                state->takeStagedTable(*staging);
            } else {
                EXPECT_EQ(state->loadTableFromJson(c.node), c.ok) << what;
            }
            EXPECT_EQ(state->frameCount(), c.frames) << what;
            EXPECT_EQ(state->tableName(), c.name) << what;
            EXPECT_EQ(state->isFileMissing(), c.missing) << what;
            EXPECT_EQ(state->displayInfo().labelState.load(), c.missing ? 1 : 0) << what;
            OscLoadError error;
            // An error may be reported only where the case names a reason; its fields are read
            // only then.
            EXPECT_EQ(state->takeLoadError(error), c.reason >= 0) << what;
            if (c.reason >= 0) {
                EXPECT_EQ(error.reason, c.reason) << what;
                EXPECT_EQ(error.slot, 1) << what;
            }
        }
    }

    // A referable table writes its reference back the same way; a missing one keeps its path.
    auto state = makeState();
    ASSERT_TRUE(state->loadTableFromJson({{"relativePathToWT", "User/Bells.wav"}, {"loadType", "PitchAvg"}}));
    nlohmann::json node = nlohmann::json::object();
    state->tableToJson(node);
    EXPECT_EQ(node, (nlohmann::json{{"relativePathToWT", "User/Bells.wav"}, {"loadType", "PitchAvg"}}));
    // With this flag set, the same table is saved as its samples, 4 * 2,048 values, and not as a
    // path.
    state->setContentFlag(true);
    node = nlohmann::json::object();
    state->tableToJson(node);
    EXPECT_EQ(node["embeddedWTData"].size(), size_t(4) * kFrame);

    auto gone = makeState();
    // The load fails, but the path and load type must survive into the next save, or saving while
    // a file is absent would lose the reference.
    EXPECT_FALSE(gone->loadTableFromJson({{"pathToWT", outsideDir + "/Gone.wav"}, {"loadType", "FFT512"}}));
    node = nlohmann::json::object();
    gone->tableToJson(node);
    EXPECT_EQ(node, (nlohmann::json{{"pathToWT", outsideDir + "/Gone.wav"}, {"loadType", "FFT512"}}));
    EXPECT_EQ(gone->displayInfo().labelState.load(), 1);
    // The file found again clears the missing state.
    ASSERT_TRUE(gone->loadTableFromJson({{"relativePathToWT", "User/Bells.wav"}}));
    EXPECT_FALSE(gone->isFileMissing());
    EXPECT_EQ(gone->displayInfo().labelState.load(), 0);

    // A file that is there but does not import keeps the previous table and reports reason 1.
    const std::string broken = (tables() / "User/Broken.wav").string();
    {
        std::FILE* f = std::fopen(broken.c_str(), "wb");
        std::fputs("RIFF-not-really", f);
        std::fclose(f);
    }
    // Puts a known table in place, which the failed load after it has to leave alone.
    ASSERT_TRUE(state->loadTableFromJson({{"relativePathToWT", "User/Bells.wav"}}));
    EXPECT_FALSE(state->loadTableFromJson({{"relativePathToWT", "User/Broken.wav"}}));
    EXPECT_EQ(state->tableName(), "Bells");
    OscLoadError error;
    ASSERT_TRUE(state->takeLoadError(error));
    EXPECT_EQ(error.reason, OscLoadError::kCannotLoad);
    // So does a staged load: the staging state's silent frame never replaces the table.
    auto staging = state->makeStagingState();
    EXPECT_FALSE(staging->loadTableFromJson({{"relativePathToWT", "User/Broken.wav"}}));
    // Moves over only the error here, since the staged load made no table.
    state->takeStagedTable(*staging);
    EXPECT_EQ(state->tableName(), "Bells");
    EXPECT_EQ(state->frameCount(), 4);
    EXPECT_FALSE(state->isFileMissing());
    // The earlier error was already taken, so this one can only come from the staged load.
    ASSERT_TRUE(state->takeLoadError(error));
    EXPECT_EQ(error.reason, OscLoadError::kCannotLoad);
}

// A staged table moves in without a copy: the pyramid a voice was reading goes, whole and
// unchanged, to the staging state, which is left holding the previous table; the live table's
// version steps so that the voices bind again.
TEST(WavetableJson, StagedTableMovesInAndKeepsThePrevious)
{
    auto state = makeState();
    // Stands for a voice that is still reading. The pointer has to stay usable across the move,
    // and its samples are copied now to compare afterwards.
    const OctavePyramid* read = &state->table().pyramid(0);
    const std::vector<float> previous(read->data(0), read->data(0) + kFrame);
    const int32_t version = state->tableVersion();
    auto staging = state->makeStagingState();
    std::vector<float> frames(2 * kFrame, 0.25f);
    ASSERT_TRUE(staging->loadTableFromJson({{"embeddedWTData", frames}}));
    state->takeStagedTable(*staging);
    // The same address shows that the pyramid was handed over, not copied. It now belongs to the
    // staging state, which has to live as long as the pointer is read.
    EXPECT_EQ(&staging->table().pyramid(0), read);
    EXPECT_EQ(std::vector<float>(read->data(0), read->data(0) + kFrame), previous);
    EXPECT_NE(state->tableVersion(), version);
    // The constant 0.25 is checked in the pyramid as well as in the frame, as both have to arrive
    // with the move.
    EXPECT_EQ(state->table().pyramid(1).data(0)[7], 0.25f);
    EXPECT_EQ(state->frameCount(), 2);
    EXPECT_EQ(state->table().frame(1)[7], 0.25f);
    EXPECT_EQ(state->tableName(), "Custom");
    EXPECT_EQ(staging->frameCount(), 4);
    EXPECT_EQ(staging->tableName(), " Default ");
}

}  // namespace
