// The scale table and its definitions file, and the pitch quantizer's snapping, note-off pairing,
// learning and JSON.
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"

#include "source/Core/Math/TransportState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vst3;

namespace {

// Checks ScaleTable by loading it from scratch folders, and PitchQuantizer by sending it one event
// at a time and looking at what reaches a Collector. The fixture's pass() runs an event through
// receive, runAtSample and endBlock, and play() and release() reduce the result to pitches. The
// quantizer keeps a record of each note it let through, so the order of calls inside a test
// matters: a release depends on the earlier strikes. The JSON test goes through the shared
// ScaleTable instance, which must be loaded before a scale parameter is set.
std::string folder(const std::string& name)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_scales_") / name;
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

std::string writeDefinitions(const std::string& name, const std::string& text)
{
    const std::string dir = folder(name);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before a table loads it. The caller gets the folder back, not the file, because load() takes
    // a folder.
    std::ofstream(dir + ScaleTable::kFileName, std::ios::binary) << text;
    return dir;
}

Event noteEvent(uint16_t type, int16_t pitch, int32_t noteId = -1, int16_t channel = 0)
{
    Event e;
    // Zeroing first gives the fields that are not set below a fixed value. The two initializers
    // differ in order: the note id comes last in a note-on but before the tuning in a note-off.
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {channel, pitch, 0.0f, 0.8f, 0, noteId};
    else
        e.noteOff = {channel, pitch, 0.5f, noteId, 0.0f};
    return e;
}

}  // namespace

namespace pitch_quantizer_test {

// Keeps what the quantizer hands on.
class Collector : public IEventReceiver
{
public:
    // Copies the event out of its pool entry, so the list stays readable whatever happens to the
    // entry later.
    void receive(PoolEventRef&& event) override { events.push_back(event->event); }
    std::vector<Event> events;
};

}  // namespace pitch_quantizer_test

using pitch_quantizer_test::Collector;

TEST(ScaleTable, WithoutAPresetsFolderTheBuiltInListServesAndNothingIsWritten)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    const std::filesystem::path scratch = folder("no-folder");
    // With an empty folder name a stray write would land in the working directory, so that is
    // moved to the scratch folder where the last check can see it. It is put back before the first
    // ASSERT, which could leave the test early.
    std::filesystem::current_path(scratch);
    ScaleTable table;
    table.load("");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(table.loaded());
    EXPECT_EQ(table.count(), 51);
    EXPECT_FALSE(std::filesystem::exists(scratch / ScaleTable::kFileName));
}

TEST(ScaleTable, MissingFileIsWrittenFromTheBuiltInList)
{
    const std::string dir = folder("fresh");
    ScaleTable table;
    table.load(dir.c_str());
    ASSERT_TRUE(table.loaded());
    EXPECT_EQ(table.count(), 51);
    EXPECT_EQ(table.name(0), "Major");
    EXPECT_EQ(table.name(50), "Chromatic");
    // The table has 64 slots. Those past the 51 built-in scales must read as a dash with all codes
    // 0.
    for (int32_t i = 51; i < 64; ++i) {
        EXPECT_EQ(table.name(i), "-");
        EXPECT_EQ(table.codes(i), ScaleTable::Codes{});
    }
    const std::string path = dir + ScaleTable::kFileName;
    // jq reads the file independently of the JSON library, and the first lines pin the four-space
    // indentation.
    EXPECT_EQ(testsupport::commandOutput("jq '.ScaleDefinitions | length' '" + path + "'"), "51\n");
    EXPECT_EQ(testsupport::commandOutput("jq -r '.ScaleDefinitions[5].name' '" + path + "'"), "Minor\n");
    std::ifstream file(path);
    std::string first, second, third;
    std::getline(file, first);
    std::getline(file, second);
    std::getline(file, third);
    EXPECT_EQ(first, "{");
    EXPECT_EQ(second, "    \"ScaleDefinitions\": [");
    EXPECT_EQ(third, "        {");

    EXPECT_EQ(table.findMajorOrMinorScale(false), 0);
    EXPECT_EQ(table.findMajorOrMinorScale(true), 5);
    // The rotation is the mode's root in semitones above the root of its parent major scale:
    // Dorian starts on the D of C major, so 2, and minor on its A, so 9.
    EXPECT_EQ(findMajorRotation(table.codes(1)), 2);    // Dorian
    EXPECT_EQ(findMajorRotation(table.codes(5)), 9);    // Minor
    EXPECT_EQ(findMajorRotation(table.codes(6)), 11);   // Locrian
    EXPECT_EQ(findMajorRotation(table.codes(30)), -1);  // a pentatonic scale is no mode

    table.load(folder("other").c_str());  // loads once
    EXPECT_FALSE(std::filesystem::exists(folder("other") + ScaleTable::kFileName));
    table.load(nullptr);
}

TEST(ScaleTable, UserFilesAreCheckedElementByElement)
{
    // Six entries more than the table holds; the surplus is cut, so slot 63 is S63. The notes use
    // all four codes, which shows that none is altered on the way in.
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 70; ++i)
        many.push_back({{"name", "S" + std::to_string(i)}, {"notes", {0, 1, 0, 3, 0, 0, 2, 0, 0, 0, 0, 0}}});
    struct Case
    {
        const char* name;
        std::string text;
        int32_t count;
        std::string name0;
        ScaleTable::Codes codes0;
        std::string name63;
    };
    // A file that cannot be used as a whole gives a count of 0, without falling back to the
    // built-in list. A bad element still counts and keeps its slot with defaults, so the scales
    // behind it keep their index: 7 followed by Y gives a count of 2 with a dash in slot 0.
    const std::vector<Case> cases{
        {"70 entries",
         nlohmann::json{{"ScaleDefinitions", many}}.dump(),
         64,
         "S0",
         {0, 1, 0, 3, 0, 0, 2, 0, 0, 0, 0, 0},
         "S63"},
        {"invalid JSON", "{ not json", 0, "-", {}, "-"},
        {"no definitions", "{\"Other\": []}", 0, "-", {}, "-"},
        {"notes of 11 numbers and a name that is no string",
         R"({"ScaleDefinitions": [{"name": 5, "notes": [2,2,2,2,2,2,2,2,2,2,2]}]})",
         1,
         "-",
         {},
         "-"},
        {"notes that are not numbers",
         R"({"ScaleDefinitions": [{"name": "X", "notes": ["a",2,2,2,2,2,2,2,2,2,2,2]}]})",
         1,
         "X",
         {},
         "-"},
        {"an element that is no object", R"({"ScaleDefinitions": [7, {"name": "Y"}]})", 2, "-", {}, "-"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScaleTable table;
        // A folder of its own for each case keeps one case's file from being read by the next.
        table.load(writeDefinitions("user" + std::to_string(k++), c.text).c_str());
        EXPECT_EQ(table.count(), c.count);
        EXPECT_EQ(table.name(0), c.name0);
        EXPECT_EQ(table.codes(0), c.codes0);
        EXPECT_EQ(table.name(63), c.name63);
    }
}

class Quantizer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        transport.blockLength = 64;
        quantizer.beginBlock(&out);
    }

    // One event through the quantizer at sample 0: what it handed on.
    std::vector<Event> pass(const Event& e)
    {
        // Clearing first makes the result the output of this event alone. A test that wants to add
        // up output over several events has to call the three steps itself.
        out.events.clear();
        quantizer.receive(pool.allocate(e));
        quantizer.runAtSample(&out, 0);
        quantizer.endBlock(&out);
        return out.events;
    }
    // A note-on: the pitch it leaves with, -1 when dropped.
    int32_t play(int16_t pitch, int32_t noteId = -1, int16_t channel = 0)
    {
        const std::vector<Event> events = pass(noteEvent(Event::kNoteOnEvent, pitch, noteId, channel));
        // Pitches run from 0 to 127, so -1 cannot be mistaken for one.
        return events.empty() ? -1 : events[0].noteOn.pitch;
    }
    // A note-off: the pitches of the note-offs it produced.
    std::vector<int32_t> release(int16_t pitch, int32_t noteId = -1, int16_t channel = 0)
    {
        // A list, because one note-off can end several recorded notes or none.
        std::vector<int32_t> pitches;
        for (const Event& off : pass(noteEvent(Event::kNoteOffEvent, pitch, noteId, channel)))
            pitches.push_back(off.noteOff.pitch);
        return pitches;
    }

    // The transport and the pool are declared before the quantizer, which is built with their
    // addresses and is destroyed before them.
    TransportState transport;
    EventPool pool;
    PitchQuantizer quantizer{&transport, &pool};
    Collector out;
};

TEST_F(Quantizer, SnapsToKeyAndScale)
{
    // A code belongs to a degree above the key: 0 stays, 1 drops, 2 moves down a semitone and 3
    // moves up. The walk repeats until it meets a key that does not move on. D# in D major is (63
    // - 2) % 12 = 1, code 2, so it goes to 62, which is degree 0 and stays.
    const ScaleTable::Codes major{0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0};
    const ScaleTable::Codes upwards{0, 3, 0, 3, 0, 3, 3, 0, 3, 0, 3, 3};
    const ScaleTable::Codes allUp{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    const ScaleTable::Codes allDown{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    const ScaleTable::Codes facing{0, 3, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        int32_t key;
        ScaleTable::Codes codes;
        int32_t transpose;
        int16_t in;
        int32_t out;
    };
    // The clamp row adds 120 + 24 = 144, which becomes 127, a G that stays. Code 1 drops a note
    // that arrives on it, but in the last row 64 walks over 63 to 62 and is kept there although 62
    // has code 1.
    const std::vector<Case> cases{
        {"no key: transposition only", -1, major, 2, 61, 63},
        {"C major: C# down to C", 0, major, 0, 61, 60},
        {"D major: D# down to D", 2, major, 0, 63, 62},
        {"up over F# to G", 0, upwards, 0, 65, 67},
        {"B up to C", 0, upwards, 0, 71, 72},
        {"up at 127 drops", 0, allUp, 0, 127, -1},
        {"down at 0 drops", 0, allDown, 0, 0, -1},
        {"transpose clamps before snapping", 0, major, 24, 120, 127},
        {"two notes pointing at each other drop", 0, facing, 0, 61, -1},
        {"code 1 drops", 0, facing, 0, 65, -1},
        {"a long walk stops after 15 steps", 0, allUp, 0, 10, -1},
        {"a walk may end on a dropping note", 0, {0, 2, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0}, 0, 64, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quantizer.setScale(c.key, c.codes);
        quantizer.transpose = c.transpose;
        EXPECT_EQ(play(c.in), c.out);
    }
    // With one key left in the octave every other key walks to it.
    ScaleTable::Codes fifteen;
    // Eleven steps is the longest walk that one staying key per octave can require, and it lies
    // within the limit of 15.
    fifteen.fill(3);
    fifteen[3] = 0;  // D# is the only key that stays
    quantizer.setScale(0, fifteen);
    quantizer.transpose = 0;
    EXPECT_EQ(play(52), 63);  // E walks eleven keys
    EXPECT_EQ(play(48), 51);
}

TEST_F(Quantizer, NoteOffsFollowTheirNoteOns)
{
    quantizer.setScale(0, {0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0});
    EXPECT_EQ(play(61), 60);
    EXPECT_EQ(play(61), 60);
    EXPECT_EQ(play(66, 9), 65);
    // The same key now leaves at another pitch: 61 + 2 = 63 snaps to 62. That adds a second record
    // for key 61 beside the one to 60.
    quantizer.transpose = 2;
    EXPECT_EQ(play(61), 62);
    // Back to 0 before the release, so an end at 62 can come from the record alone and not from
    // quantizing the key again. The newer record is ended first.
    quantizer.transpose = 0;
    // Every matching record; the key struck twice to the same pitch holds one.
    EXPECT_EQ(release(61), (std::vector<int32_t>{62, 60}));
    EXPECT_EQ(release(66, 9), (std::vector<int32_t>{65}));
    EXPECT_TRUE(release(66, 9).empty());  // nothing left to end
    EXPECT_TRUE(release(70).empty());

    EXPECT_EQ(play(68, 4), 67);
    EXPECT_TRUE(release(68, 77).empty());  // an unknown id
    // Lenient matching lets the note-off end the record of the same key even though its id is 77
    // and the record's is 4.
    quantizer.lenientNoteOffMatch = true;
    EXPECT_EQ(release(68, 77), (std::vector<int32_t>{67}));
    EXPECT_TRUE(quantizer.quantizedNotes().empty());
}

TEST_F(Quantizer, AKeyStruckOverAndOverWithoutNoteOffKeepsPlaying)
{
    // More strikes than the record list holds, none ever released (a reset of the play state
    // ends the voices without note-offs): the key keeps one record and keeps sounding.
    for (size_t i = 0; i <= PitchQuantizer::kRecordCapacity; ++i) {
        // The steps are called directly because pass() would empty the collector each time, and
        // the count below needs every strike.
        quantizer.receive(pool.allocate(noteEvent(Event::kNoteOnEvent, 60)));
        quantizer.runAtSample(&out, 0);
        quantizer.endBlock(&out);
    }
    EXPECT_EQ(out.events.size(), PitchQuantizer::kRecordCapacity + 1);
    EXPECT_EQ(quantizer.droppedNoteOns(), 0u);
    EXPECT_EQ(quantizer.quantizedNotes().size(), 1u);
    EXPECT_EQ(release(60), (std::vector<int32_t>{60}));
}

TEST_F(Quantizer, LearnedNotesReachTheControllerOnAssign)
{
    quantizer.setLearning(false, true, nullptr);  // already off: nothing
    EXPECT_FALSE(quantizer.clearLearnRequest.load());
    quantizer.setLearning(true, false, nullptr);
    quantizer.setLearning(false, true, nullptr);  // nothing was learned
    EXPECT_TRUE(quantizer.clearLearnRequest.load());
    // Starting a block takes up the clear request, so the next learning round begins without it.
    quantizer.beginBlock(&out);

    quantizer.setLearning(true, false, nullptr);
    play(60);
    // A note-off without a note-on counts as learned too, which is why 64 is expected in the list.
    release(64);
    play(67);
    quantizer.setLearning(false, true, nullptr);
    const bool* learned = quantizer.learnNotes.readBuffer();
    std::vector<int32_t> notes;
    for (int32_t n = 0; n < 128; ++n)
        if (learned[n])
            notes.push_back(n);
    EXPECT_EQ(notes, (std::vector<int32_t>{60, 64, 67}));
    quantizer.beginBlock(&out);
    EXPECT_FALSE(quantizer.clearLearnRequest.load());
    // The audio side starts empty again.
    quantizer.setLearning(true, false, nullptr);
    play(61);
    quantizer.setLearning(false, true, nullptr);
    learned = quantizer.learnNotes.readBuffer();
    EXPECT_TRUE(learned[61]);
    EXPECT_FALSE(learned[60]);
}

TEST_F(Quantizer, JsonKeepsTheScaleCodes)
{
    ScaleTable::instance().load(folder("process").c_str());
    quantizer.setParamNormalized(PitchQuantizer::kParamKey, 3.0 / 12.0, 0);    // D
    // Step 5 of 0 to 63 is the table's entry 5. The key's step 3 is D, which setScale() counts as
    // 2.
    quantizer.setParamNormalized(PitchQuantizer::kParamScale, 5.0 / 63.0, 0);  // Minor
    EXPECT_EQ(play(63), 62);
    nlohmann::json state = nlohmann::json::object();
    quantizer.toJson(state, false);
    const nlohmann::json& node = state["PitchQuantizer0"];
    EXPECT_EQ(node["scaleName"], "Minor");
    EXPECT_EQ(node["scale"], nlohmann::json({0, 2, 0, 0, 2, 0, 2, 0, 0, 2, 0, 2}));

    // A stored scale wins over the table entry.
    nlohmann::json stored = state;
    // The stored codes differ from Minor at degree 11, where the table has 2. Degree 11 above D is
    // pitch class (2 + 11) % 12 = 1, so a 3 there shows which source was used.
    stored["PitchQuantizer0"]["scale"] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    PitchQuantizer other(&transport, &pool);
    ASSERT_TRUE(other.fromJson(stored));
    EXPECT_EQ(other.pitchClassCodes[1], 3);  // degree 11 above D
    EXPECT_EQ(other.pitchClassCodes[4], 0);
    // A state without the quantizer's node is refused, and the codes go back to 0 instead of
    // keeping the scale read before.
    EXPECT_FALSE(other.fromJson(nlohmann::json::object()));
    EXPECT_EQ(other.pitchClassCodes, (std::array<int32_t, 12>{}));
}
