// Whole clips into the controller's clips: Standard MIDI files laid out as python3-mido writes them, clip
// and bank files the controller saved, drops of several files and the undo of every bank load.
// After each, the processor's copy of the slot equals the controller's.
#include "tests/Controller/ControllerPair.h"
#include "tests/Controller/RecordingPresenter.h"
#include "tests/support/ContainerBytes.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SteadyMidiFile.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace clip_loads_test {

using json = nlohmann::json;
using Notes = std::vector<std::tuple<int32_t, double, double>>;

json jsonOfClip(const MidiClip& clip)
{
    json out;
    clip.toJson(out);
    return out;
}

// Times to a millionth of a beat: file ticks become beats through an inexact factor.
Notes notesIn(const ControllerClipBase& clip)
{
    auto rounded = [](double beats) { return std::round(beats * 1e6) / 1e6; };
    Notes notes;
    for (const auto& note : clip.noteList())
        notes.emplace_back(note->noteNum, rounded(note->timeStamp), rounded(note->length));
    return notes;
}

std::string scratchPath(const std::string& name)
{
    return (testsupport::scratchDir("norva_clip_loads_") / name).string();
}

// A Standard MIDI file of format 1 as python3-mido writes one (480 ticks a beat): one track per
// entry, each a list of (key, start tick, ticks) on channel 1; a track's events in time order, a
// note's end before a start at the same tick, then in the order given; note-offs of velocity 0,
// running status and the end-of-track event.
std::vector<uint8_t> multiTrackMidiFile(const std::vector<std::vector<std::tuple<int, int, int>>>& tracks)
{
    auto putBigEndian = [](std::vector<uint8_t>& out, uint32_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(value >> shift));
    };
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    putBigEndian(file, uint32_t(tracks.size()), 2);
    putBigEndian(file, 480, 2);
    struct Event
    {
        int tick;
        bool on;
        int key;
    };
    for (const auto& notes : tracks) {
        std::vector<Event> events;
        for (const auto& [key, start, length] : notes) {
            events.push_back({start, true, key});
            events.push_back({start + length, false, key});
        }
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return std::tie(a.tick, a.on) < std::tie(b.tick, b.on);
        });
        std::vector<uint8_t> track;
        int now = 0;
        int runningStatus = -1;
        for (const Event& event : events) {
            const auto delta = uint32_t(event.tick - now);
            now = event.tick;
            for (int shift = 28; shift > 0; shift -= 7)
                if (delta >> shift)
                    track.push_back(static_cast<uint8_t>(0x80 | ((delta >> shift) & 0x7F)));
            track.push_back(static_cast<uint8_t>(delta & 0x7F));
            const int status = event.on ? 0x90 : 0x80;
            if (status != runningStatus)
                track.push_back(static_cast<uint8_t>(status));
            runningStatus = status;
            track.insert(track.end(),
                         {static_cast<uint8_t>(event.key), static_cast<uint8_t>(event.on ? 100 : 0)});
        }
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        putBigEndian(file, uint32_t(track.size()), 4);
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

std::string writeMidiFile(const std::string& name,
                          const std::vector<std::vector<std::tuple<int, int, int>>>& tracks)
{
    const std::string path = scratchPath(name);
    const std::vector<uint8_t> bytes = multiTrackMidiFile(tracks);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

struct LoadRig
{
    LoadRig() { pair.controller->addDialogPresenter(&presenter); }
    ~LoadRig() { pair.controller->removeDialogPresenter(&presenter); }
    ControllerMidiClip& clip(int32_t slot) { return *pair.controller->midiClipBank().clip(slot); }
    bool copiesEqual(int32_t slot)
    {
        return jsonOfClip(*pair.dsp->clipPlayer().clip(slot).clip) == jsonOfClip(clip(slot));
    }
    // The titles of the alerts the controller showed.
    std::vector<std::string> alerts()
    {
        std::vector<std::string> titles;
        for (const DialogRequest& request : std::exchange(presenter.shown, {}))
            titles.push_back(request.title);
        return titles;
    }

    Pair pair;
    RecordingPresenter presenter;
    UndoManager undo;
};

// Three tracks become one clip: notes of one key, channel and start from two tracks collapse to
// the longest, and the region ends on the next whole beat (9.2 -> 10; 8 stays 8). The clip is
// named after the file and remembers it; data that is no MIDI file changes nothing.
TEST(ControllerClipLoads, MidiFilesMergeTheirTracks)
{
    LoadRig rig;
    const std::string three = writeMidiFile(
        "Three Tracks.mid", {{{60, 0, 480}}, {{64, 480, 240}, {60, 0, 960}}, {{67, 4176, 240}}});
    ASSERT_TRUE(std::filesystem::exists(three));
    ControllerMidiClip& clip = rig.clip(1);
    ASSERT_TRUE(clip.loadMidiFile(three));
    EXPECT_EQ(notesIn(clip), (Notes{{60, 0.0, 2.0}, {64, 1.0, 0.5}, {67, 8.7, 0.5}}));
    EXPECT_EQ(clip.regionEndBeats, 10.0) << "the content ends at 9.2";
    EXPECT_EQ(clip.name(), "Three Tracks");
    EXPECT_EQ(clip.filePath(), three);
    EXPECT_FALSE(clip.isModified());
    EXPECT_TRUE(rig.copiesEqual(1));

    const std::string whole = writeMidiFile("Whole.mid", {{{60, 0, 480}, {62, 3360, 480}}});
    ASSERT_TRUE(clip.loadMidiFile(whole));
    EXPECT_EQ(clip.regionEndBeats, 8.0);

    std::ifstream in(three, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(clip.loadMidiData(bytes));
    EXPECT_EQ(clip.name(), "");
    EXPECT_EQ(clip.filePath(), "");
    EXPECT_EQ(notesIn(clip).size(), 3u);

    const json before = jsonOfClip(clip);
    const std::vector<uint8_t> junk{'M', 'T', 'h', 'd', 0, 0};
    EXPECT_FALSE(clip.loadMidiData(junk));
    EXPECT_FALSE(clip.loadMidiFile(scratchPath("missing.mid")));
    EXPECT_FALSE(clip.loadMidiFile(testsupport::scratchDir("norva_clip_loads_").string()));
    EXPECT_EQ(jsonOfClip(clip), before);
}

// Files made to cost: every note at one time (the longest of each key stays), a track per note,
// and files past the size a clip is read from, refused without a change.
TEST(ControllerClipLoads, HostileMidiFilesImportInOnePassOrAreRefused)
{
    LoadRig rig;
    ControllerMidiClip& clip = rig.clip(2);
    std::vector<std::tuple<int, int, int>> together;
    Notes longest(128);
    for (int i = 0; i < 50000; ++i) {
        together.emplace_back(i % 128, 0, 10 + i);
        longest[size_t(i % 128)] = {i % 128, 0.0, std::round((10 + i) / 480.0 * 1e6) / 1e6};
    }
    std::vector<std::vector<std::tuple<int, int, int>>> tracks;
    for (int i = 0; i < 20000; ++i)
        tracks.push_back({{i % 128, i * 24, 20}});
    const struct
    {
        std::string file;
        size_t notes;
        std::tuple<int32_t, double, double> last;
    } cases[] = {
        {writeMidiFile("Together.mid", {together}), 128, longest.back()},
        {writeMidiFile("Tracks.mid", tracks),
         20000,
         {19999 % 128, std::round(19999 * 24 / 480.0 * 1e6) / 1e6, std::round(20 / 480.0 * 1e6) / 1e6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(clip.loadMidiFile(c.file));
        const Notes notes = notesIn(clip);
        ASSERT_EQ(notes.size(), c.notes);
        EXPECT_EQ(notes.back(), c.last);
        if (c.notes == 128) {
            EXPECT_EQ(notes, longest);
        }
        EXPECT_TRUE(rig.copiesEqual(2));
    }

    const json before = jsonOfClip(clip);
    const std::string huge = scratchPath("Huge.mid");
    std::filesystem::copy_file(cases[0].file, huge, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(huge, ControllerMidiClip::kMaxMidiFileBytes + 1);
    EXPECT_FALSE(clip.loadMidiFile(huge));
    std::vector<uint8_t> bytes(ControllerMidiClip::kMaxMidiFileBytes + 1);
    std::ifstream(cases[0].file, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), 1000);
    EXPECT_FALSE(clip.loadMidiData(bytes));
    EXPECT_EQ(jsonOfClip(clip), before);
}

// The most the peak memory may grow while a MIDI file of `bytes` bytes loads into a slot, both copies
// of the clip together: the 50,000 notes of a 300 KB file take about 31 MB. The sanitizers' allocator
// pads and holds back every block, so their build allows more.
int64_t loadedGrowthLimit(size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    return 200 * int64_t(bytes) + (int64_t(48) << 20);
#else
    return 100 * int64_t(bytes) + (int64_t(4) << 20);
#endif
}

// Large files through the clip page's import (a bank load of one slot, as the page does it): the
// most notes and events an import takes load within a second at a bounded multiple of the file's
// size, the controller's clip and the processor's copy together; one note or event more, and
// files far larger, are refused as soon as that shows, with an alert naming the limit and the
// slot's clip kept.
TEST(ControllerClipLoads, LargeMidiFilesLoadWithinASecondOrAreRefusedNamingTheLimit)
{
    const int maxNotes = int(ControllerMidiClip::kMaxMidiNotes);
    const int maxEvents = int(ControllerMidiClip::kMaxMidiEvents);
    const struct
    {
        std::string name;
        std::vector<uint8_t> bytes;
        bool loads;
    } rows[] = {
        {"the most notes", steadyMidiFile(maxNotes), true},
        {"the most events", steadyMidiFile(maxNotes, maxEvents - 2 * maxNotes - 1), true},
        {"one note more", steadyMidiFile(maxNotes + 1), false},
        {"250,000 notes", steadyMidiFile(250000), false},
        {"one event more", steadyMidiFile(0, maxEvents + 1), false},
        {"16 MB of controller values", steadyMidiFile(0, int(ControllerMidiClip::kMaxMidiFileBytes / 3) - 10),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = scratchPath(row.name + ".mid");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(row.bytes.data()), std::streamsize(row.bytes.size()));
        LoadRig rig;
        ControllerMidiClipBank& bank = rig.pair.controller->midiClipBank();
        rig.clip(3).insertNote(MidiNote{}, true);
        const json before = jsonOfClip(rig.clip(3));

        const int64_t growth = testsupport::reportedPeakMemoryGrowth(
            row.name + ", " + std::to_string(row.bytes.size()) + " bytes",
            [&] { bank.loadClips({path}, 3, rig.undo, *rig.pair.controller); });
        ASSERT_GT(growth, 0);
        EXPECT_LT(growth, row.loads ? loadedGrowthLimit(row.bytes.size())
                                    : 40 * int64_t(row.bytes.size()) + (int64_t(48) << 20));

        const auto start = std::chrono::steady_clock::now();
        bank.loadClips({path}, 3, rig.undo, *rig.pair.controller);
        EXPECT_LT(std::chrono::steady_clock::now() - start, testsupport::refusalLimit());
        const std::string message = rig.presenter.shown.empty() ? "" : rig.presenter.shown.back().message;
        const std::vector<std::string> alerts = rig.alerts();
        if (row.loads) {
            EXPECT_EQ(alerts, std::vector<std::string>{});
            EXPECT_EQ(rig.clip(3).noteList().size(), size_t(maxNotes));
            EXPECT_TRUE(rig.copiesEqual(3));
        } else {
            EXPECT_EQ(alerts, std::vector<std::string>{"Unable to Load MIDI File: Too Many Notes"});
            EXPECT_NE(message.find("at most 50,000 notes and 400,000 events"), std::string::npos) << message;
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_EQ(jsonOfClip(rig.clip(3)), before);
        }
    }
}

// Which names a drop takes, and a drop loaded into consecutive slots as one undo step.
TEST(ControllerClipLoads, DroppedFiles)
{
    for (const auto& [path, midi, clip] : std::vector<std::tuple<std::string, bool, bool>>{
             {"x.MIDI", true, false},
             {"x.midi", true, false},
             {"x.Mid", true, false},
             {"x.vellclip", false, false},
             {"x.VellClip", false, true},
             {"x.VellClipBackup", false, true},
             {"x", false, false},
         }) {
        EXPECT_EQ(ControllerMidiClipBank::isMidiPath(path), midi) << path;
        EXPECT_EQ(ControllerMidiClipBank::isClipPath(path), clip) << path;
    }

    LoadRig rig;
    ControllerMidiClipBank& bank = rig.pair.controller->midiClipBank();
    const std::string midi = writeMidiFile("a.mid", {{{62, 0, 960}}});
    rig.clip(0).insertNote(MidiNote{}, true);
    const std::string clipFile = scratchPath("b.VellClip");
    rig.pair.controller->saveClip(clipFile.c_str(), 0);
    const json before3 = jsonOfClip(rig.clip(3));
    rig.clip(4).insertNote(MidiNote{}, true);
    rig.clip(4).insertNote(MidiNote{}, true);
    const json before4 = jsonOfClip(rig.clip(4));

    EXPECT_EQ(
        bank.loadDroppedFiles({midi, scratchPath("notes.txt"), clipFile}, 3, rig.undo, *rig.pair.controller),
        2);
    EXPECT_EQ(notesIn(rig.clip(3)), (Notes{{62, 0.0, 2.0}}));
    EXPECT_EQ(notesIn(rig.clip(4)), notesIn(rig.clip(0)));
    EXPECT_EQ(rig.clip(4).filePath(), clipFile);
    EXPECT_TRUE(bank.isModified());
    EXPECT_TRUE(rig.copiesEqual(3) && rig.copiesEqual(4));
    ASSERT_EQ(rig.undo.size(), 1u);
    rig.undo.undo();
    EXPECT_EQ(jsonOfClip(rig.clip(3)), before3);
    EXPECT_EQ(jsonOfClip(rig.clip(4)), before4);
    EXPECT_FALSE(bank.isModified());
    EXPECT_TRUE(rig.copiesEqual(3) && rig.copiesEqual(4));

    EXPECT_EQ(bank.loadDroppedFiles({midi, midi}, 11, rig.undo, *rig.pair.controller), 1);
    EXPECT_EQ(bank.loadDroppedFiles({midi, "x.txt", midi, midi}, 10, rig.undo, *rig.pair.controller), 1);

    // A file that does not read gets its alert; the step still covers its slot.
    std::ofstream(scratchPath("broken.mid")) << "not a MIDI file";
    EXPECT_EQ(bank.loadDroppedFiles({scratchPath("broken.mid")}, 5, rig.undo, *rig.pair.controller), 1);
    EXPECT_EQ(rig.alerts(),
              (std::vector<std::string>{"Unable to Load MIDI File: File is Missing or Invalid"}));
}

// A bank file loads every slot; its undo gives back each slot (a clip that was its file by
// reading the file again), the bank's name, path and flag. A clip file is refused as a bank.
TEST(ControllerClipLoads, BankLoadsAndTheirUndo)
{
    LoadRig rig;
    ControllerMidiClipBank& bank = rig.pair.controller->midiClipBank();
    for (int32_t slot = 0; slot < 3; ++slot)
        for (int32_t n = 0; n <= slot; ++n) {
            MidiNote note;
            note.noteNum = 60 + slot;
            note.timeStamp = n;
            rig.clip(slot).insertNote(note, true);
        }
    const std::string bankFile = scratchPath("Drums.VellClipBank");
    rig.pair.controller->saveClipBank(bankFile.c_str());
    ASSERT_EQ(bank.name(), "Drums");

    const std::string clipFile = scratchPath("Kept.VellClip");
    rig.clip(5).insertNote(MidiNote{}, true);
    rig.pair.controller->saveClip(clipFile.c_str(), 5);
    rig.clip(5).setGridWidth(2.0, false);
    rig.clip(0).removeNote(0, true);
    rig.clip(7).insertNote(MidiNote{}, true);
    bank.takeDocumentName("From Preset");
    std::vector<json> before;
    for (int32_t slot = 0; slot < 12; ++slot)
        before.push_back(jsonOfClip(rig.clip(slot)));

    bank.loadClipsFromBank(bankFile, rig.undo, *rig.pair.controller);
    EXPECT_EQ(notesIn(rig.clip(2)).size(), 3u);
    EXPECT_EQ(notesIn(rig.clip(0)).size(), 1u);
    EXPECT_TRUE(notesIn(rig.clip(5)).empty());
    EXPECT_EQ(bank.filePath(), bankFile);
    for (int32_t slot = 0; slot < 12; ++slot)
        EXPECT_TRUE(rig.copiesEqual(slot)) << slot;

    for (int round = 0; round < 3; ++round) {
        rig.undo.undo();
        for (int32_t slot = 0; slot < 12; ++slot) {
            EXPECT_EQ(jsonOfClip(rig.clip(slot)), before[size_t(slot)]) << slot;
            EXPECT_TRUE(rig.copiesEqual(slot)) << slot;
        }
        EXPECT_EQ(rig.clip(5).filePath(), clipFile);
        EXPECT_TRUE(rig.clip(5).isViewEdited());
        EXPECT_EQ(rig.clip(5).gridWidth, 2.0);
        EXPECT_EQ(bank.name(), "From Preset");
        EXPECT_EQ(bank.filePath(), "");
        rig.undo.redo();
        EXPECT_EQ(bank.name(), "Drums");
    }

    const size_t steps = rig.undo.size();
    const json current = jsonOfClip(rig.clip(2));
    bank.loadClipsFromBank(clipFile, rig.undo, *rig.pair.controller);
    bank.loadClipsFromBank(scratchPath("missing.VellClipBank"), rig.undo, *rig.pair.controller);
    EXPECT_EQ(rig.alerts(),
              std::vector<std::string>(2, "Unable to Load Clip Bank: File is Missing or Invalid"));
    EXPECT_EQ(rig.undo.size(), steps);
    EXPECT_EQ(jsonOfClip(rig.clip(2)), current);
}

// The arp bank: a drop takes only arp files, a list load keeps a running recording, a bank load
// stops it, a clip bank is refused with the arp bank's alert, and the undo of a bank load gives
// back names, paths, flags and contents (a pattern that was its file by reading it again).
TEST(ControllerClipLoads, ArpBankLoads)
{
    for (const auto& [path, taken] : std::vector<std::pair<std::string, bool>>{{"b.VellArp", true},
                                                                               {"b.VELLARP", true},
                                                                               {"b.vellarp", false},
                                                                               {"b.VellArpBank", true},
                                                                               {"b.mid", false},
                                                                               {"b", false}})
        EXPECT_EQ(ControllerArpClipBank::isArpPath(path), taken) << path;

    LoadRig rig;
    ControllerArpClipBank& bank = rig.pair.controller->arpClipBank();
    auto arp = [&](int32_t slot) -> ControllerArpClip& { return *bank.clip(slot); };
    auto arpCopiesEqual = [&](int32_t slot) {
        return jsonOfClip(*rig.pair.dsp->arp().clip(slot).clip) == jsonOfClip(arp(slot));
    };
    auto addSteps = [&](int32_t slot, int32_t count) {
        for (int32_t n = 0; n < count; ++n) {
            MidiNote step;
            step.noteNum = n;
            step.timeStamp = n;
            arp(slot).insertNote(step, true);
        }
    };
    addSteps(0, 1);
    const std::string b = scratchPath("b.VellArp");
    rig.pair.controller->saveArpClip(b.c_str(), 0);
    addSteps(2, 2);
    const std::string c = scratchPath("c.VellArp");
    rig.pair.controller->saveArpClip(c.c_str(), 2);
    const std::string a = writeMidiFile("a.mid", {{{62, 0, 960}}});

    // The clip page's record switch.
    constexpr vst3::ParamID kRecordSwitch = 408000015;
    auto recording = [&] { return rig.pair.controller->getParamNormalized(kRecordSwitch) >= 0.5; };
    rig.pair.controller->setParamNormalized(kRecordSwitch, 1.0);
    EXPECT_EQ(bank.loadDroppedFiles({b, a, c}, 5, rig.undo, *rig.pair.controller), 2);
    EXPECT_TRUE(recording()) << "single arp files keep the recording";
    EXPECT_EQ(arp(5).noteCount(), 1u);
    EXPECT_EQ(arp(6).noteCount(), 2u);
    EXPECT_EQ(arp(6).filePath(), c);
    EXPECT_TRUE(bank.isModified());
    EXPECT_TRUE(arpCopiesEqual(5) && arpCopiesEqual(6));

    const std::string bankFile = scratchPath("Runs.VellArpBank");
    rig.pair.controller->saveArpBank(bankFile.c_str());
    ASSERT_EQ(bank.name(), "Runs");
    arp(3).setName("Edited", false);
    arp(2).removeNote(0, true);
    bank.takeDocumentName("From Preset");
    std::vector<json> before;
    for (int32_t slot = 0; slot < 12; ++slot)
        before.push_back(jsonOfClip(arp(slot)));
    bank.loadClipsFromBank(bankFile, rig.undo, *rig.pair.controller);
    EXPECT_FALSE(recording()) << "a bank load ends the recording";
    EXPECT_EQ(arp(2).noteCount(), 2u);
    EXPECT_EQ(bank.filePath(), bankFile);
    for (int round = 0; round < 3; ++round) {
        rig.undo.undo();
        for (int32_t slot = 0; slot < 12; ++slot) {
            EXPECT_EQ(jsonOfClip(arp(slot)), before[size_t(slot)]) << slot;
            EXPECT_TRUE(arpCopiesEqual(slot)) << slot;
        }
        EXPECT_EQ(arp(3).name(), "Edited");
        EXPECT_EQ(arp(6).filePath(), c) << "a pattern that was its file reads it again";
        EXPECT_EQ(bank.name(), "From Preset");
        EXPECT_EQ(bank.filePath(), "");
        EXPECT_FALSE(bank.isModified());
        rig.undo.redo();
        EXPECT_EQ(bank.name(), "Runs");
    }

    const std::string clipBank = scratchPath("Clips.VellClipBank");
    rig.pair.controller->saveClipBank(clipBank.c_str());
    const size_t steps = rig.undo.size();
    rig.pair.controller->setParamNormalized(kRecordSwitch, 1.0);
    bank.loadClipsFromBank(clipBank, rig.undo, *rig.pair.controller);
    std::ofstream(scratchPath("broken.VellArp")) << "not a container";
    bank.loadClips({scratchPath("broken.VellArp")}, 0, rig.undo, *rig.pair.controller);
    EXPECT_EQ(rig.alerts(),
              (std::vector<std::string>{"Unable to Load Arp Bank: File is Missing or Invalid",
                                        "Unable to Load Arp File: File is Missing or Invalid"}));
    EXPECT_EQ(rig.undo.size(), steps + 1) << "only the file list is a step";
    EXPECT_TRUE(recording()) << "a refused bank keeps the recording";
}

// Clipboard copies carry their kind's slot parameters (13 or 41, defaults where no slot gives
// them) and load into another slot whole, the processor's copy included.
TEST(ControllerClipLoads, ClipboardCopies)
{
    const ClipboardMidiClip midi;
    const ClipboardArpClip arp;
    EXPECT_EQ(midi.parameterCount(), 13);
    EXPECT_EQ(arp.parameterCount(), 41);
    EXPECT_DOUBLE_EQ(midi.parameterValues[2], 11.0 / 14.0);
    EXPECT_DOUBLE_EQ(arp.parameterValues[0], 1.0 / 19.0);
    EXPECT_DOUBLE_EQ(arp.parameterValues[23], 60.0 / 127.0);
    EXPECT_EQ(midi.parameterValues[13], 0.0);

    LoadRig rig;
    ControllerArpClip& source = *rig.pair.controller->arpClipBank().clip(0);
    ControllerArpClip& target = *rig.pair.controller->arpClipBank().clip(1);
    MidiNote step;
    step.noteNum = 2;
    source.insertNote(step, true);
    source.setName("Steps", false);
    const ClipboardArpClip copy = ClipboardArpClip::fromControllerClip(source);
    EXPECT_EQ(copy.name(), "Steps");
    target.loadFromClipboard(copy);
    EXPECT_EQ(jsonOfClip(target), jsonOfClip(source));
    EXPECT_EQ(target.name(), "Steps");
    EXPECT_EQ(jsonOfClip(*rig.pair.dsp->arp().clip(1).clip), jsonOfClip(target));

    ControllerMidiClip& scratch = rig.pair.controller->recordingClip();
    const ClipboardMidiClip scratchCopy = ClipboardMidiClip::fromControllerClip(scratch);
    EXPECT_EQ(scratchCopy.parameterValues, ClipboardMidiClip().parameterValues);

    // The processor's record of a MIDI clipboard clip: 13 values (the rest are not the clip's),
    // the recorded timeline room, notes with no indices, a copy of its own.
    rig.clip(0).insertNote(MidiNote{}, true);
    ClipboardMidiClip held = ClipboardMidiClip::fromControllerClip(rig.clip(0));
    held.parameterValues[20] = 0.75;
    held.timelineCapacity = 4096;
    ClipLoadData record;
    const std::unique_ptr<MidiClip> sent = held.initFromClip(record, "ClipPlayer", 3, false, true);
    EXPECT_EQ(record.parameters[2], held.parameterValues[2]);
    EXPECT_EQ(record.parameters[20], 0.0);
    EXPECT_EQ(std::string(record.target), "ClipPlayer");
    EXPECT_EQ(record.slot, 3);
    EXPECT_EQ(record.applyParameters, 0);
    EXPECT_EQ(record.ownRegion, 1);
    EXPECT_GE(sent->timeline.capacity(), 4096u);
    ASSERT_EQ(sent->timeline.size(), 2u);
    const MidiNote& copied = *sent->timeline.front().note;
    EXPECT_EQ(copied.noteIndex, -1);
    EXPECT_EQ(copied.onItemIndex, -1);
    EXPECT_EQ(copied.offItemIndex, -1);
    EXPECT_NE(&copied, held.timeline.front().note.get());
}

}  // namespace clip_loads_test
