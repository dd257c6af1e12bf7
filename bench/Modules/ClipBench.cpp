// Clip paths: lane values on the audio thread, edits applied without growing, note playback
// draws, and the message-thread work of copies, JSON and MIDI files.
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/ClipMidiConversion.h"
#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Modules/Clips/NotePlayback.h"
#include "tests/support/SteadyMidiFile.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <malloc.h>
#include <sstream>
#include <vector>

namespace {

// A clip of `notes` notes, each with a short expression curve, and a curved lane of 1000 points.
MidiClip clipWithNotes(int notes)
{
    MidiClip clip;
    for (int i = 0; i < notes; ++i) {
        auto note = std::make_shared<MidiNote>();
        // Starts lie 0.25 apart and lengths cycle through 0.5, 0.75 and 1.0, so neighbouring notes
        // overlap. The keys step by 7 within 48 to 71 and repeat only after 24 notes, 6.0 later,
        // so a key has ended long before it starts again.
        note->timeStamp = i * 0.25;
        note->length = 0.5 + (i % 3) * 0.25;
        note->noteNum = 48 + (i * 7) % 24;
        note->expressionEvents.edit(2) = {{0.0, 0.5, 0.5}, {0.25, 0.7, 0.3}, {0.5, 0.4, 0.5}};
        ClipEditAction insert = ClipEditAction::insertNote(note);
        clip.applyEditAction(insert, MidiClip::Growth::Allowed);
    }
    auto lane = std::make_unique<AutomationPoints>();
    // The points lie 1/16 apart, from 0 to 62.4375, with values between 0 and 1. Both lane
    // benchmarks rely on this spacing and length: they turn back just past 62.0, before the last
    // point, and the hint is computed from the spacing.
    for (int i = 0; i < 1000; ++i)
        lane->push_back({i * 0.0625, 0.5 + 0.5 * std::sin(i * 0.1), 0.3, false});
    clip.lanes[1] = std::move(lane);
    return clip;
}

void BM_LaneValueSearch(benchmark::State& state)
{
    const MidiClip clip = clipWithNotes(0);
    double t = 0.0;
    for (auto _ : state) {
        // The -1 stands where BM_LaneValueWithHint passes a point index; otherwise the two loops
        // read the same lane at the same times, so their difference is what the hint saves less
        // the cost of computing it.
        benchmark::DoNotOptimize(clip.getAutomationValue(1, t, -1, false));
        t = t > 62.0 ? 0.0 : t + 0.001;
    }
}
BENCHMARK(BM_LaneValueSearch);

void BM_LaneValueWithHint(benchmark::State& state)
{
    const MidiClip clip = clipWithNotes(0);
    double t = 0.0;
    for (auto _ : state) {
        // With 16 points per unit of time, the product cut to an integer is the index of the last
        // point at or before t: t = 1.03 gives 16.48, so 16, the point at 1.0.
        const int64_t hint = static_cast<int64_t>(t * 16.0);
        benchmark::DoNotOptimize(clip.getAutomationValue(1, t, hint, false));
        t = t > 62.0 ? 0.0 : t + 0.001;
    }
}
BENCHMARK(BM_LaneValueWithHint);

// One insertion and one removal of a note in the middle of a clip, as the processor applies them.
void BM_InsertAndRemoveWithoutGrowing(benchmark::State& state)
{
    MidiClip controller = clipWithNotes(static_cast<int>(state.range(0)));
    // Copied before the controller gets the extra note, so the processor's clip starts without it
    // and each timed pair brings it back to that state.
    MidiClip processor(controller);
    auto note = std::make_shared<MidiNote>();
    // Half of the clip's span, as starts are 0.25 apart: 100 notes give 12.5, which is also the
    // start of note 50.
    note->timeStamp = state.range(0) * 0.125;
    ClipEditAction insert = ClipEditAction::insertNote(note);
    controller.applyEditAction(insert, MidiClip::Growth::Allowed);
    // Read only after the controller has applied the insertion. They stay right for every removal
    // below because the processor's clip has the same content at the start of each iteration.
    const uint64_t on = insert.newIndex;
    const uint64_t off = insert.newOffIndex;
    for (auto _ : state) {
        // Building the two actions is left out of the time, so only their application to the
        // processor's clip counts.
        state.PauseTiming();
        ClipEditAction add = insert.forProcessor(controller);
        ClipEditAction remove = ClipEditAction::removeNote(on, off, true);
        state.ResumeTiming();
        processor.applyEditAction(add, MidiClip::Growth::Refused);
        processor.applyEditAction(remove, MidiClip::Growth::Refused);
    }
}
BENCHMARK(BM_InsertAndRemoveWithoutGrowing)->Arg(100)->Arg(2000);

void BM_MoveNote(benchmark::State& state)
{
    MidiClip clip = clipWithNotes(static_cast<int>(state.range(0)));
    bool forward = true;
    for (auto _ : state) {
        // The item at index 0 is the one moved each time. Its end is looked up afresh because the
        // previous move may have changed the positions. This scan of the whole timeline is part of
        // the measured time.
        uint64_t on = 0, off = 0;
        for (size_t i = 0; i < clip.timeline.size(); ++i)
            if (clip.timeline[i].note == clip.timeline[0].note &&
                clip.timeline[i].kind == MidiClip::kNoteOffItem)
                off = i;
        // Targets alternate between 10.0 and 0.0, so the clip does not drift ever further in one
        // direction over many iterations.
        ClipEditAction move = ClipEditAction::move(on, off, forward ? 10.0 : 0.0, 60);
        benchmark::DoNotOptimize(clip.applyEditAction(move, MidiClip::Growth::Refused));
        forward = !forward;
    }
}
BENCHMARK(BM_MoveNote)->Arg(100);

void BM_EvaluateNotePlayback(benchmark::State& state)
{
    MidiNote note;
    note.attributes = {0.8, 0.7, 0.3, 0.75, 0.4, 0.6, 0.2, 0.5};
    // A fixed seed makes the draws start from the same point in every run.
    ThreadNoteDraws::current().seed(1);
    for (auto _ : state) {
        // Set again in each round, so that every call starts from key 60 and velocity 0, whatever
        // the call before left in them.
        int32_t key = 60;
        float velocity = 0.0f;
        benchmark::DoNotOptimize(evaluateNotePlayback(note, key, velocity, true));
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_EvaluateNotePlayback);

void BM_CopyClip(benchmark::State& state)
{
    const MidiClip clip = clipWithNotes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The copy dies at the end of the iteration, so the time covers its destruction as well.
        MidiClip copy(clip);
        benchmark::DoNotOptimize(copy.timeline.data());
    }
}
BENCHMARK(BM_CopyClip)->Arg(1000);

void BM_JsonRoundTrip(benchmark::State& state)
{
    const MidiClip clip = clipWithNotes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        nlohmann::json json;
        clip.toJson(json);
        MidiClip back;
        back.fromJson(json);
        benchmark::DoNotOptimize(back.timeline.data());
    }
    // Swept once, after the timed loop has ended; BM_MidiImportWithCopy sweeps after every
    // iteration instead, with the timer paused.
    loadedNotes().sweep();
}
BENCHMARK(BM_JsonRoundTrip)->Arg(1000);

void BM_MidiExportAndImport(benchmark::State& state)
{
    const MidiClip clip = clipWithNotes(static_cast<int>(state.range(0)));
    // The export happens once, before the loop; the time covers only reading the bytes and making
    // a clip from them.
    MidiFile file;
    file.ticksPerQuarterNote = 3840;
    for (const auto& item : clip.timeline)
        writeTimelineItemToMidi(item, file, 0, 0.5, 0.5);
    clip.writeAutomationLaneToMidi(file, 0, 1, 1, 0.5, 0.5);
    // The notes and the lane are added in two passes, while a MIDI file stores each event as the
    // time since the one before, so the events must be in time order before writing.
    file.sortTracks();
    std::ostringstream bytes;
    file.writeSmf(bytes);
    const std::string data = bytes.str();
    state.counters["file bytes"] = static_cast<double>(data.size());
    for (auto _ : state) {
        MidiFile read;
        // A new stream for each iteration, since the last one has been read to its end. Its copy
        // of the bytes is timed too.
        std::istringstream in(data);
        read.readSmf(in);
        read.track(0).pairNotes();
        MidiClip imported;
        // The factor is the inverse of the 3840 ticks per quarter note set above: 960 ticks become
        // 0.25.
        imported.fromMidiTrack(read, 0, 1.0 / 3840);
        benchmark::DoNotOptimize(imported.timeline.data());
    }
    loadedNotes().sweep();
}
BENCHMARK(BM_MidiExportAndImport)->Arg(1000);

// A large import as the clip page makes it: the file read and paired, its track made a clip, and
// the processor's copy of that clip. "heap per file byte" is the heap the read file and the two
// clips hold together, over the file's size.
void BM_MidiImportWithCopy(benchmark::State& state)
{
    const std::vector<uint8_t> data = steadyMidiFile(static_cast<int>(state.range(0)));
    state.counters["file bytes"] = static_cast<double>(data.size());
    for (auto _ : state) {
        {
            const size_t before = mallinfo2().uordblks;
            MidiFile read;
            read.readSmf(data);
            read.track(0).pairNotes();
            MidiClip imported;
            imported.fromMidiTrack(read, 0, 1.0 / 480);
            const MidiClip copy(imported);
            // Taken while the file and both clips are alive, or their memory would no longer
            // count. Each iteration overwrites the value, so the last one is reported.
            state.counters["heap per file byte"] =
                static_cast<double>(mallinfo2().uordblks - before) / static_cast<double>(data.size());
            benchmark::DoNotOptimize(copy.timeline.data());
        }
        // The scope above has closed, so the file and both clips are gone before the sweep. Their
        // destruction is timed, the sweep is not.
        state.PauseTiming();
        loadedNotes().sweep();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MidiImportWithCopy)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
