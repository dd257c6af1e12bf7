// Clip exports read by midicsv and mido, and files that mido writes imported into clips.
#include "ClipTestSupport.h"

#include "source/Modules/Clips/ClipMidiConversion.h"

#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace cliptest;
using nlohmann::json;

namespace {

// CLIP_TEST_SOURCE_DIR has to be defined by the build as a string literal, since it is used as the
// folder of the script.
const std::string kScript = std::string(CLIP_TEST_SOURCE_DIR) + "/mido_files.py";
const std::string kPython = "/usr/bin/python3";  // the interpreter that has python3-mido

// The notes, controllers, pressure and bends of a clip on three channels.
MidiClip richClip()
{
    MidiClip clip;
    addNote(clip, makeNote(0.0, 1.0, 60, 0, 100.0 / 127.0));
    // This note lies inside the first one and ends at 0.75, before it, so note-offs come in a
    // different order from note-ons.
    addNote(clip, makeNote(0.5, 0.25, 64, 3, 64.0 / 127.0));
    addNote(clip, makeNote(2.0, 1.5, 36, 9, 1.0));
    clip.lanes[7] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.0, 0.5}, {1.0, 1.0, 0.5}});
    clip.lanes[kAutoDest_ChanPressure] =
        std::make_unique<AutomationPoints>(AutomationPoints{{1.0, 0.5, 0.5}});
    clip.lanes[kAutoDest_PitchBend] =
        std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.5, 0.5}, {0.5, 1.0, 0.5}});
    return clip;
}

// One record of midicsv's output. Tracks count from 1, ticks are absolute, and values holds the
// numbers after the type, such as channel, key and velocity for a note.
struct CsvEvent
{
    int track;
    long tick;
    std::string type;
    std::vector<long> values;
};

// Runs midicsv on the file and splits its output at the commas, dropping the spaces in front of
// each field. The fields after the type must be numbers, because std::stol throws on text.
std::vector<CsvEvent> midicsv(const std::string& path, std::vector<long>& header)
{
    std::istringstream lines(testsupport::commandOutput("midicsv '" + path + "'"));
    std::vector<CsvEvent> events;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        std::vector<std::string> parts;
        while (std::getline(fields, field, ','))
            parts.push_back(field.substr(field.find_first_not_of(' ')));
        // Track, tick and type are needed to form an event, so shorter lines are passed over.
        if (parts.size() < 3)
            continue;
        CsvEvent e{std::stoi(parts[0]), std::stol(parts[1]), parts[2], {}};
        for (size_t i = 3; i < parts.size(); ++i)
            e.values.push_back(std::stol(parts[i]));
        // The header record's values are the format, the number of tracks and the ticks per
        // quarter note. Without such a record the caller's vector stays as it was.
        if (e.type == "Header")
            header = e.values;
        events.push_back(e);
    }
    return events;
}

// Keeps the order of the output, so the indices used in the checks below follow the order of the
// events in the file.
std::vector<CsvEvent> ofType(const std::vector<CsvEvent>& events, const std::string& type)
{
    std::vector<CsvEvent> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                 [&](const CsvEvent& e) { return e.type == type; });
    return out;
}

}  // namespace

TEST(ClipMidiTools, ExportsReadByMidicsvAndMido)
{
    const MidiClip clip = richClip();
    // Both formats must carry the same events; the difference lies in the track that holds them.
    // Format 0 has a single track, while format 1 has two, with the clip's events in the second.
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "format 0" : "format 1");
        ClipExportSettings settings;
        settings.singleTrack = single;
        const std::string path = ::testing::TempDir() + (single ? "clip-format0.mid" : "clip-format1.mid");
        ASSERT_TRUE(exportClipToMidi(clip, path, settings));

        std::vector<long> header;
        const std::vector<CsvEvent> events = midicsv(path, header);
        ASSERT_EQ(header, (std::vector<long>{single ? 0 : 1, single ? 1 : 2, 3840}));
        const int track = single ? 1 : 2;
        const auto ons = ofType(events, "Note_on_c");
        ASSERT_EQ(ons.size(), 3u);
        // Each row is tick, channel, key and velocity. The starts at 0.5 and 2 beats become 0.5 *
        // 3840 = 1920 and 2 * 3840 = 7680.
        const long expectedOns[3][4] = {{0, 0, 60, 100}, {1920, 3, 64, 64}, {7680, 9, 36, 127}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ons[i].track, track);
            EXPECT_EQ(ons[i].tick, expectedOns[i][0]);
            EXPECT_EQ(ons[i].values,
                      (std::vector<long>{expectedOns[i][1], expectedOns[i][2], expectedOns[i][3]}));
        }
        const auto offs = ofType(events, "Note_off_c");
        ASSERT_EQ(offs.size(), 3u);
        // It ends at 0.5 + 0.25 = 0.75 beats, which is tick 2880, ahead of the first note's end at
        // 3840.
        EXPECT_EQ(offs[0].tick, 2880);  // the note of channel 3 ends first
        EXPECT_EQ(offs[0].values, (std::vector<long>{3, 64, 64}));
        // The last note ends at 2 + 1.5 = 3.5 beats, and 3.5 * 3840 = 13440.
        EXPECT_EQ(offs[2].tick, 13440);

        const auto controls = ofType(events, "Control_c");
        ASSERT_EQ(controls.size(), 9u);  // 0, seven eighth-beat steps and 127
        EXPECT_EQ(controls.front().values, (std::vector<long>{0, 7, 0}));
        EXPECT_EQ(controls.back().tick, 3840);
        EXPECT_EQ(controls.back().values, (std::vector<long>{0, 7, 127}));
        // Index 2 is the controller value, after channel and number. Equal neighbours pass; a step
        // down anywhere in the ramp fails.
        EXPECT_TRUE(
            std::is_sorted(controls.begin(), controls.end(),
                           [](const CsvEvent& a, const CsvEvent& b) { return a.values[2] < b.values[2]; }));
        const auto pressure = ofType(events, "Channel_aftertouch_c");
        ASSERT_EQ(pressure.size(), 2u);  // at tick 0 and at the point
        EXPECT_EQ(pressure[1].tick, 3840);
        EXPECT_EQ(pressure[1].values, (std::vector<long>{0, 64}));
        const auto bends = ofType(events, "Pitch_bend_c");
        ASSERT_EQ(bends.size(), 5u);  // the two points and three eighth-beat steps between
        // midicsv joins the two bend bytes into one number, so the middle reads 8192 and the top
        // 16383.
        EXPECT_EQ(bends[0].values, (std::vector<long>{0, 8192}));
        EXPECT_EQ(bends[1].tick, 480);
        EXPECT_EQ(bends[4].tick, 1920);
        EXPECT_EQ(bends[4].values, (std::vector<long>{0, 16383}));

        // Reads the same file with a second, independent parser, so that an agreement with midicsv
        // is not just one tool's leniency. The script's read mode prints the file as JSON.
        const json read =
            json::parse(testsupport::commandOutput(kPython + " '" + kScript + "' read '" + path + "'"));
        EXPECT_EQ(read["type"], single ? 0 : 1);
        EXPECT_EQ(read["ticks_per_beat"], 3840);
        // This list counts tracks from 0, whereas midicsv counts from 1.
        const json& messages = read["tracks"][single ? 0 : 1];
        std::vector<std::array<int, 4>> notes;
        for (const json& m : messages)
            if (m["type"] == "note_on")
                notes.push_back({m["tick"].get<int>(), m["channel"].get<int>(), m["note"].get<int>(),
                                 m["velocity"].get<int>()});
        EXPECT_EQ(notes,
                  (std::vector<std::array<int, 4>>{{0, 0, 60, 100}, {1920, 3, 64, 64}, {7680, 9, 36, 127}}));
        int pitchbends = 0;
        // The comparison yields a bool, which adds 1 for each bend message.
        for (const json& m : messages)
            pitchbends += m["type"] == "pitchwheel";
        EXPECT_EQ(pitchbends, 5);
        std::remove(path.c_str());
    }
}

TEST(ClipMidiTools, FilesMidoWritesImportWithItsNotes)
{
    const std::string folder = ::testing::TempDir() + "mido-files";
    // An existing folder is no error here, so one left by a stopped run does not fail the test.
    std::filesystem::create_directories(folder);
    // In write mode the script creates the files and prints, under each file name, one list of
    // expected notes per track.
    const json reported =
        json::parse(testsupport::commandOutput(kPython + " '" + kScript + "' write '" + folder + "'"));
    ASSERT_EQ(reported.size(), 2u);
    for (const auto& [name, tracks] : reported.items()) {
        SCOPED_TRACE(name);
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::ostringstream log;
        MidiFile file;
        // Collects what the reader reports, both to explain a failed read and to check below that
        // it reported nothing.
        file.setDiagnostics(log);
        ASSERT_TRUE(file.readSmf(in)) << log.str();
        ASSERT_EQ(file.trackCount(), tracks.size());
        const double tpq = file.ticksPerQuarterNote;
        for (size_t t = 0; t < tracks.size(); ++t) {
            // Each track is paired before its import, since an unpaired note-on gives no note in
            // the clip.
            file.track(t).pairNotes();
            MidiClip clip;
            clip.fromMidiTrack(file, static_cast<int>(t), 1.0 / tpq);
            std::vector<std::vector<long>> notes;
            // Each note has an on item and an off item in the timeline; taking the on items counts
            // it once.
            for (const auto& item : clip.timeline) {
                if (item.kind != MidiClip::kNoteOnItem)
                    continue;
                const MidiNote& n = *item.note;
                // Times go from beats back to ticks and velocities back to 0..127. Rounding
                // removes the floating-point error, so they can be compared as whole numbers. The
                // order is start, end, channel, key, velocity, release velocity.
                notes.push_back({std::lround(n.timeStamp * tpq), std::lround(n.endTime() * tpq), n.channel,
                                 n.noteNum, std::lround(n.attributes[kAttrVelocity] * 127),
                                 std::lround(n.attributes[kAttrRelVelo] * 127)});
            }
            // Sorting by start, then end, then channel makes the comparison independent of the
            // timeline's own tie rules. The script's lists must come in this same order.
            std::sort(notes.begin(), notes.end());
            EXPECT_EQ(notes, tracks[t].get<std::vector<std::vector<long>>>()) << "track " << t;
            // Tracks without notes are not expected to have lanes, and looking into a missing one
            // would dereference null.
            if (!notes.empty()) {
                // Controller 7, pressure and the bend of 4096 above the middle arrive as lanes.
                ASSERT_NE(clip.lanes[7], nullptr);
                // These are 7-bit values above 64: controller value 100 gives 36 / 126 over the
                // middle and pressure 77 gives 13 / 126. The bend's upper half has 8191 steps,
                // hence the divisor 2 * 8191 = 16382.
                EXPECT_DOUBLE_EQ((*clip.lanes[7])[0].value, 0.5 + 36.0 / 126.0);
                EXPECT_DOUBLE_EQ((*clip.lanes[kAutoDest_ChanPressure])[0].value, 0.5 + 13.0 / 126.0);
                EXPECT_DOUBLE_EQ((*clip.lanes[kAutoDest_PitchBend])[0].value, 0.5 + 4096.0 / 16382.0);
            }
        }
        EXPECT_EQ(log.str(), "");
    }
    std::filesystem::remove_all(folder);
}
