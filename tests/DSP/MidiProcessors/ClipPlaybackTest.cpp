// Clip playback sample by sample: every note lands on the sample where its clip time is reached,
// whatever the block length, and the playback modes traverse the region as they should.
#include "tests/DSP/MidiProcessors/ClipPlayerRig.h"

#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/NotePlayback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace cliprig;

namespace {

constexpr int32_t kQuantizeBar = 4;
constexpr int32_t kQuantizeOff = 0;

// The first sample whose song position reaches `beat`, for a transport that stood at `origin` at
// sample 0.
int64_t sampleOf(double beat, double origin, double samplesPerBeat)
{
    return static_cast<int64_t>(std::floor((beat - origin) * samplesPerBeat + 1e-6));
}

// Slot 0 plays `notes` from beat 0, launched at once, for one beat.
void playSlotZeroForABeat(Rig& rig, const std::vector<Note>& notes)
{
    rig.player.clip(0).clip = makeClip(notes);
    rig.setSlot(0, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
    rig.player.triggerClip(start(0), false);
    rig.run(static_cast<int64_t>(1.0 * rig.transport.samplesPerBeat));
}

}  // namespace

// A launch at 5.5 on the bar grid lands two samples before beat 8; from there every note-on and
// note-off falls on the sample at which the song reaches 8 + its clip time, one pass after the
// other, for every block length.
TEST(ClipPlayback, NotesLandOnTheirSampleForEveryBlockLengthAndTempo)
{
    const std::vector<Note> notes = {{60, 0.0, 0.5}, {62, 0.5, 0.25}, {64, 1.25, 1.0}, {65, 3.0, 0.999}};
    for (const double tempo : {60.0, 120.0, 133.7, 174.0}) {
        std::vector<std::pair<int64_t, int>> reference;
        for (const int32_t block : {1, 17, 64, 512}) {
            SCOPED_TRACE(testing::Message() << tempo << " BPM, blocks of " << block);
            Rig rig(tempo, 5.5);
            rig.player.clip(0).clip = makeClip(notes);
            rig.setSlot(0, MidiClipModule::kParamLaunchQuantize, kQuantizeBar);
            rig.player.triggerClip(start(0), false);
            EXPECT_DOUBLE_EQ(rig.player.computeLaunchTime(0, false),
                             8.0 - 2.0 * rig.transport.beatsPerSample);
            const double spb = rig.transport.samplesPerBeat;
            rig.run(static_cast<int64_t>(10.5 * spb), block);

            std::vector<std::pair<int64_t, int>> expectedOn;
            std::vector<std::pair<int64_t, int>> expectedOff;
            for (const double pass : {8.0, 12.0})
                for (const Note& n : notes) {
                    expectedOn.emplace_back(sampleOf(pass + n.start, 5.5, spb), n.pitch);
                    expectedOff.emplace_back(sampleOf(pass + n.start + n.length, 5.5, spb), n.pitch);
                }
            const auto on = rig.notes(true);
            EXPECT_EQ(on, expectedOn);
            EXPECT_EQ(rig.notes(false), expectedOff);
            if (block == 1)
                reference = on;
            EXPECT_EQ(on, reference);
        }
    }
}

// The playback modes over a 4-beat region of four one-beat notes (pitches 60..63 at beats 0..3),
// started at once at beat 0 with Launch Retrig on: the order of the pitches over 12 beats.
TEST(ClipPlayback, PlaybackModesTraverseTheRegion)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        double offsetPercent;
        std::vector<int> pitches;
    };
    const std::vector<Case> cases = {
        {"Normal", ClipPlayer::kNormal, 0.0, {60, 61, 62, 63, 60, 61, 62, 63, 60, 61, 62, 63}},
        {"Reverse", ClipPlayer::kReverse, 0.0, {63, 62, 61, 60, 63, 62, 61, 60, 63, 62, 61, 60}},
        // The first note, reached backwards at the lower turn, sounds on into the forward pass.
        {"Pendulum", ClipPlayer::kPendulum, 0.0, {60, 61, 62, 63, 63, 62, 61, 60, 61, 62, 63}},
        {"Normal from 50 %", ClipPlayer::kNormal, 50.0, {62, 63, 60, 61, 62, 63, 60, 61, 62, 63, 60, 61}},
        {"One Shot", ClipPlayer::kOneShot, 0.0, {60, 61, 62, 63}},
        {"Static", ClipPlayer::kStatic, 0.0, {60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(120.0, 0.0);
        rig.player.clip(2).clip = makeClip({{60, 0.0, 0.9}, {61, 1.0, 0.9}, {62, 2.0, 0.9}, {63, 3.0, 0.9}});
        rig.setSlot(2, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
        rig.setSlot(2, MidiClipModule::kParamLaunchRetrig, 1.0);
        rig.setSlot(2, MidiClipModule::kParamPlaybackMode, c.mode);
        rig.setSlot(2, MidiClipModule::kParamRegionOffset, c.offsetPercent);
        rig.player.triggerClip(start(2), false);
        rig.run(static_cast<int64_t>(12.0 * rig.transport.samplesPerBeat) - 10);
        std::vector<int> pitches;
        for (const auto& [sample, pitch] : rig.notes(true))
            pitches.push_back(pitch);
        EXPECT_EQ(pitches, c.pitches);
        // Every note that started has ended or still sounds in a running play.
        const size_t sounding = rig.player.playCount() > 0 ? rig.player.play(0).soundingCount : 0;
        EXPECT_EQ(rig.notes(false).size() + sounding, rig.notes(true).size());
        if (c.mode == ClipPlayer::kOneShot) {
            EXPECT_EQ(rig.player.playCount(), 0u);
        }
    }
}

// Notes sounding across a pass end run on to their own end; a Velo Trig launch scales the
// velocities and the slot's Transpose moves the pitches.
TEST(ClipPlayback, TailsVelocityAndTranspose)
{
    Rig rig(120.0, 0.0);
    rig.player.clip(0).clip = makeClip({{60, 1.5, 1.0}}, 0.0, 2.0);
    rig.setSlot(0, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
    rig.setSlot(0, MidiClipModule::kParamVelocityTrigger, 1.0);
    rig.setSlot(0, MidiClipModule::kParamTranspose, 5.0);
    rig.player.triggerClip(start(0, 0.25f), false);
    const double spb = rig.transport.samplesPerBeat;
    rig.run(static_cast<int64_t>(3.0 * spb));
    const auto on = rig.notes(true);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].first, sampleOf(1.5, 0.0, spb));
    EXPECT_EQ(on[0].second, 65);
    const auto off = rig.notes(false);
    ASSERT_EQ(off.size(), 1u);
    // The note's own end, a half beat into the next pass, within the sample of its start.
    EXPECT_NEAR(static_cast<double>(off[0].first), 2.5 * spb, 1.0);
    // Velocity 100/127 × 2 × 0.25.
    const auto noteOn = std::find_if(rig.out.arrivals.begin(), rig.out.arrivals.end(), [](const Arrival& a) {
        return a.event.type == vst3::Event::kNoteOnEvent;
    });
    ASSERT_NE(noteOn, rig.out.arrivals.end());
    EXPECT_NEAR(noteOn->event.noteOn.velocity, 100.0 / 127.0 * 0.5, 1e-6);
    // Every generated id came back with its note-off.
    EXPECT_EQ(rig.pool.noteIdsInUse(), 0);
}

// Edits reach the running plays: a note that sounds ends at once when it is muted or being
// recorded, and an edit the processor's copy cannot take is refused.
TEST(ClipPlayback, EditsOfAPlayingClip)
{
    Rig rig(120.0, 0.0);
    playSlotZeroForABeat(rig, {{60, 0.0, 3.0}, {62, 0.5, 3.0}});
    ASSERT_EQ(rig.notes(true).size(), 2u);

    const auto edit = [&](ClipEditAction action) {
        action.setTarget("MidiClip", 0);
        rig.player.onClipEdit(action);
        rig.run(1);
    };
    // Items: 60 on (0), 62 on (1), 60 off (2), 62 off (3).
    edit(ClipEditAction::mute(0, true));
    ASSERT_EQ(rig.notes(false).size(), 1u);
    EXPECT_EQ(rig.notes(false)[0], (std::pair<int64_t, int>{rig.sample - 1, 60}));
    // A removal without the holder that keeps the note alive is refused on the audio thread: the
    // note plays on (the poll asks the editor for the whole clip).
    edit(ClipEditAction::removeNote(1, 3, false));
    EXPECT_EQ(rig.notes(false).size(), 1u);
    EXPECT_EQ(rig.player.play(0).soundingCount, 1);
    edit(ClipEditAction::recordState(1, 4));
    ASSERT_EQ(rig.notes(false).size(), 2u);
    EXPECT_EQ(rig.notes(false)[1].second, 62);
    EXPECT_EQ(rig.player.play(0).soundingCount, 0);
    EXPECT_EQ(rig.pool.noteIdsInUse(), 0);

    // A slot that plays no clip 12 refuses nothing and changes nothing.
    ClipEditAction recording = ClipEditAction::mute(0, false);
    recording.setTarget("MidiClip", ClipPlayer::kRecordingClipSlot);
    rig.player.onClipEdit(recording);
    EXPECT_TRUE(rig.player.clip(0).clip->timeline[0].note->muted);
}

// Edits between two samples take effect at the next one: a note moved and then removed ends once
// there, and a note inserted, lengthened or moved over the play's position starts there (not a
// pass later) unless it sounds already.
TEST(ClipPlayback, EditsTakeEffectAtTheNextSample)
{
    Rig rig(120.0, 0.0);
    playSlotZeroForABeat(rig, {{60, 0.0, 3.0}, {64, 2.0, 0.5}});
    ASSERT_EQ(rig.notes(true).size(), 1u);
    MidiClip& clip = *rig.player.clip(0).clip;
    std::vector<std::unique_ptr<ClipEditAction>> kept;
    const auto apply = [&](ClipEditAction action) {
        action.setTarget("MidiClip", 0);
        // The message keeps what the processor's copy lets go of until it is freed.
        auto sent = std::make_unique<ClipEditAction>(
            action.kind == ClipEditAction::kRemoveNote ? action.forProcessor(clip) : std::move(action));
        rig.player.onClipEdit(*sent);
        kept.push_back(std::move(sent));
    };
    // Items: 60 on (0), 64 on (1), 64 off (2), 60 off (3). The sounding 60 moves to 0.25 and is
    // removed before the next sample: one note-off, there.
    apply(ClipEditAction::move(0, 3, 0.25, 60));
    apply(ClipEditAction::removeNote(0, 3, false));
    EXPECT_TRUE(rig.notes(false).empty()) << "nothing ends between samples";
    kept.clear();
    rig.run(1);
    ASSERT_EQ(rig.notes(false).size(), 1u);
    EXPECT_EQ(rig.notes(false)[0], (std::pair<int64_t, int>{rig.sample - 1, 60}));
    EXPECT_EQ(rig.player.play(0).soundingCount, 0);

    // 64 (now items 0 and 1) moves under the position: it starts at the next sample; a new note
    // over the position starts with it.
    auto inserted = std::make_shared<MidiNote>();
    inserted->noteNum = 67;
    inserted->timeStamp = 0.5;
    inserted->length = 2.0;
    apply(ClipEditAction::move(0, 1, 0.75, 64));
    apply(ClipEditAction::insertNote(inserted));
    rig.run(1);
    auto on = rig.notes(true);
    ASSERT_EQ(on.size(), 3u);
    EXPECT_EQ(on[1].first, rig.sample - 1);
    EXPECT_EQ(on[2].first, rig.sample - 1);
    EXPECT_EQ(rig.player.play(0).soundingCount, 2);
    // Lengthening a sounding note starts nothing twice.
    apply(ClipEditAction::resize(3, 3.0, false));
    rig.run(1);
    EXPECT_EQ(rig.notes(true).size(), 3u);
    kept.clear();
    rig.player.transportStopped();
    rig.run(1);
    EXPECT_EQ(rig.pool.noteIdsInUse(), 0);
}

// The random modes over a region of one-beat notes (pitch 60 + its beat) with a Playback Mode Time
// of one beat, for 32 beats from beat 0: one note-on on the exact sample of every beat, for every
// block length, and the order each mode allows.
TEST(ClipPlayback, RandomModesJumpBetweenSegmentsOnTheirSamples)
{
    constexpr int32_t kOneBeat = 4;
    constexpr int32_t kSixteenBeats = 0;
    enum Order
    {
        kAnySegment,
        kNeverTwice,
        kInOrder,
        kRunsFromTheStart,
    };
    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t segments;  // region length in beats
        int32_t time;
        Order order;
    };
    const std::vector<Case> cases = {
        {"Random", ClipPlayer::kRandom, 4, kOneBeat, kAnySegment},
        {"Rand No Dup", ClipPlayer::kRandomNoDup, 4, kOneBeat, kNeverTwice},
        {"Rand No Dup, two segments", ClipPlayer::kRandomNoDup, 2, kOneBeat, kNeverTwice},
        {"Rand No Dup, one segment", ClipPlayer::kRandomNoDup, 4, kSixteenBeats, kInOrder},
        {"Rand.End", ClipPlayer::kRandomEnd, 8, kOneBeat, kRunsFromTheStart},
        {"Random, one segment", ClipPlayer::kRandom, 4, kSixteenBeats, kInOrder},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int64_t, int>> reference;
        for (const int32_t block : {1, 17, 512}) {
            SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << block);
            ThreadNoteDraws::current().seed(7);
            Rig rig(120.0, 0.0, 1000.0);
            std::vector<Note> notes;
            for (int k = 0; k < c.segments; ++k)
                notes.push_back({60 + k, static_cast<double>(k), 1.0});
            rig.player.clip(1).clip = makeClip(notes, 0.0, c.segments);
            rig.setSlot(1, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
            rig.setSlot(1, MidiClipModule::kParamLaunchRetrig, 1.0);
            rig.setSlot(1, MidiClipModule::kParamPlaybackMode, c.mode);
            rig.setSlot(1, MidiClipModule::kParamPlaybackModeTime, c.time);
            rig.player.triggerClip(start(1), false);
            const double spb = rig.transport.samplesPerBeat;
            rig.run(static_cast<int64_t>(32.0 * spb) - 10, block);

            const auto on = rig.notes(true);
            ASSERT_EQ(on.size(), 32u);
            std::vector<int> segments;
            for (size_t k = 0; k < on.size(); ++k) {
                EXPECT_EQ(on[k].first, sampleOf(static_cast<double>(k), 0.0, spb)) << k;
                segments.push_back(on[k].second - 60);
            }
            // Each note ends where the next begins, whichever segment follows.
            const auto off = rig.notes(false);
            ASSERT_EQ(off.size(), 31u);
            for (size_t k = 0; k < off.size(); ++k)
                EXPECT_EQ(off[k], (std::pair<int64_t, int>{on[k + 1].first, on[k].second})) << k;

            std::vector<int> seen(static_cast<size_t>(c.segments), 0);
            int repeats = 0;
            for (size_t k = 0; k < segments.size(); ++k) {
                ++seen[static_cast<size_t>(segments[k])];
                const int previous = k > 0 ? segments[k - 1] : -1;
                repeats += segments[k] == previous ? 1 : 0;
                if (c.order == kInOrder) {
                    EXPECT_EQ(segments[k], static_cast<int>(k) % c.segments) << k;
                }
                if (c.order == kRunsFromTheStart) {
                    EXPECT_TRUE(segments[k] == 0 || segments[k] == previous + 1) << k;
                }
            }
            EXPECT_EQ(segments[0], 0);
            if (c.order == kAnySegment) {
                EXPECT_GT(repeats, 0);
            }
            if (c.order == kNeverTwice) {
                EXPECT_EQ(repeats, 0);
            }
            if (c.order == kAnySegment || c.order == kNeverTwice) {
                for (const int count : seen)
                    EXPECT_GT(count, 0);
            }
            if (c.order != kInOrder && c.segments > 2) {
                bool plainLoop = true;
                for (size_t k = 0; k < segments.size(); ++k)
                    plainLoop = plainLoop && segments[k] == static_cast<int>(k) % c.segments;
                EXPECT_FALSE(plainLoop);
            }
            if (block == 1)
                reference = on;
            EXPECT_EQ(on, reference);
        }
    }
}

namespace {

// A rig playing slot 1 at once with Launch Retrig on: pitches 60.. one per beat, 0.9 beats long.
void startFourNotes(Rig& rig, int32_t mode, int32_t segments = 4)
{
    std::vector<Note> notes;
    for (int k = 0; k < segments; ++k)
        notes.push_back({60 + k, static_cast<double>(k), 0.9});
    rig.player.clip(1).clip = makeClip(notes, 0.0, segments);
    rig.setSlot(1, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
    rig.setSlot(1, MidiClipModule::kParamLaunchRetrig, 1.0);
    rig.setSlot(1, MidiClipModule::kParamPlaybackMode, mode);
    rig.player.triggerClip(start(1), false);
}

int64_t beatsToSamples(const Rig& rig, double beats)
{
    return static_cast<int64_t>(beats * rig.transport.samplesPerBeat);
}

}  // namespace

// A playing clip follows its slot's settings at once: a new mode from the position the play
// reached, a new segment length of a random mode, and Beat Sync switched off with a note sounding.
TEST(ClipPlayback, PlaysFollowTheirSlotsSettings)
{
    {
        SCOPED_TRACE("Normal to Reverse at beat 5.5");
        Rig rig(120.0, 0.0, 1000.0);
        startFourNotes(rig, ClipPlayer::kNormal);
        rig.run(beatsToSamples(rig, 5.5));
        rig.setSlot(1, MidiClipModule::kParamPlaybackMode, ClipPlayer::kReverse);
        rig.run(beatsToSamples(rig, 3.0));
        const double spb = rig.transport.samplesPerBeat;
        // The reversed play stands at 4 - 1.5 and meets the notes at their ends: 61 at 1.9, 60 at
        // 0.9, 63 at 3.9 after the turn; 61, sounding at the change, ends when the play leaves it.
        const std::vector<std::pair<int64_t, int>> expected = {
            {sampleOf(0.0, 0.0, spb), 60}, {sampleOf(1.0, 0.0, spb), 61}, {sampleOf(2.0, 0.0, spb), 62},
            {sampleOf(3.0, 0.0, spb), 63}, {sampleOf(4.0, 0.0, spb), 60}, {sampleOf(5.0, 0.0, spb), 61},
            {sampleOf(6.1, 0.0, spb), 61}, {sampleOf(7.1, 0.0, spb), 60}, {sampleOf(8.1, 0.0, spb), 63}};
        EXPECT_EQ(rig.notes(true), expected);
        EXPECT_EQ(rig.notes(false)[5], (std::pair<int64_t, int>{sampleOf(5.5, 0.0, spb), 61}));
    }
    {
        SCOPED_TRACE("Random, segments of one beat, then of two");
        ThreadNoteDraws::current().seed(11);
        Rig rig(120.0, 0.0, 1000.0);
        startFourNotes(rig, ClipPlayer::kRandom);
        rig.setSlot(1, MidiClipModule::kParamPlaybackModeTime, 4);
        rig.run(beatsToSamples(rig, 8.5));
        rig.setSlot(1, MidiClipModule::kParamPlaybackModeTime, 3);
        rig.run(beatsToSamples(rig, 24.0));
        const auto on = rig.notes(true);
        ASSERT_EQ(on.size(), 33u);
        int jumps = 0;
        for (size_t k = 1; k < on.size(); ++k) {
            EXPECT_EQ(on[k].first, sampleOf(static_cast<double>(k), 0.0, rig.transport.samplesPerBeat));
            jumps += on[k].second != on[k - 1].second + 1 ? 1 : 0;
            // Two-beat segments: an odd beat of the clip follows its even partner.
            if (k >= 10 && on[k].second % 2 == 1) {
                EXPECT_EQ(on[k - 1].second, on[k].second - 1) << k;
            }
        }
        EXPECT_GT(jumps, 4);
    }
    // 600 BPM and a free rate of 100 ms a beat: the free clock runs as fast as the song. Beat Sync
    // goes off at beat 5.5 (with 61 sounding), the play stops (notes running to their ends) later.
    for (const double stopAt : {5.6, 8.5}) {
        SCOPED_TRACE(testing::Message() << "Beat Sync off at beat 5.5, a stop at " << stopAt);
        Rig rig(600.0, 0.0, 1000.0);
        startFourNotes(rig, ClipPlayer::kNormal);
        rig.run(beatsToSamples(rig, 5.5));
        rig.setSlot(1, MidiClipModule::kParamBeatSync, 0.0);
        rig.run(beatsToSamples(rig, stopAt - 5.5));
        rig.player.triggerClip(stop(1, true), true);
        rig.run(beatsToSamples(rig, 1.0));
        const double spb = rig.transport.samplesPerBeat;
        std::vector<std::pair<int64_t, int>> on;
        std::vector<std::pair<int64_t, int>> off;
        for (int k = 0; k < stopAt; ++k) {
            on.emplace_back(sampleOf(k, 0.0, spb), 60 + k % 4);
            off.emplace_back(sampleOf(k + 0.9, 0.0, spb), 60 + k % 4);
        }
        EXPECT_EQ(rig.notes(true), on);
        // The last note, sounding at the stop, runs to its own end on the free clock.
        EXPECT_EQ(rig.notes(false), off);
    }
}

// The shown positions: where each playing slot stands in its clip and its start point, -1 for a
// slot that does not play, at once when its play ends.
TEST(ClipPlayback, ShownPositionsFollowThePlays)
{
    Rig rig(120.0, 0.0);
    rig.player.clip(2).clip = makeClip({{60, 0.0, 1.0}}, 1.0, 5.0);
    rig.setSlot(2, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
    rig.setSlot(2, MidiClipModule::kParamLaunchRetrig, 1.0);
    rig.setSlot(2, MidiClipModule::kParamRegionOffset, 50.0);
    const std::atomic<double>* positions = rig.player.slotPositions();
    const std::atomic<double>* starts = rig.player.slotStartPositions();
    for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot) {
        EXPECT_EQ(positions[slot].load(), -1.0);
        EXPECT_EQ(starts[slot].load(), -1.0);
    }
    rig.player.triggerClip(start(2), false);
    const auto beat = static_cast<int64_t>(rig.transport.samplesPerBeat);
    rig.run(beat + 1);
    // Launched at once from its start point 2 beats into the region 1..5, one beat on.
    EXPECT_NEAR(positions[2].load(), 4.0, 1e-9);
    EXPECT_EQ(starts[2].load(), 2.0);
    EXPECT_EQ(positions[1].load(), -1.0);
    EXPECT_EQ(starts[1].load(), -1.0);
    rig.player.triggerClip(stop(2, true), true);
    rig.run(1);
    EXPECT_EQ(positions[2].load(), -1.0);
}
