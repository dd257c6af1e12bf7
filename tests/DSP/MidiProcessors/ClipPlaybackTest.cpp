// Clip playback sample by sample: every note lands on the sample where its clip time is reached,
// whatever the block length, and the playback modes traverse the region as they should.
#include "tests/DSP/MidiProcessors/ClipPlayerRig.h"

#include "source/Modules/Clips/ClipEditAction.h"

#include <gtest/gtest.h>

#include <cmath>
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
        if (c.mode == ClipPlayer::kOneShot)
            EXPECT_EQ(rig.player.playCount(), 0u);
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
    EXPECT_NEAR(rig.out.arrivals.front().event.noteOn.velocity, 100.0 / 127.0 * 0.5, 1e-6);
    // Every generated id came back with its note-off.
    EXPECT_EQ(rig.pool.noteIdsInUse(), 0);
}

// Edits reach the running plays: a note that sounds ends at once when it is muted or being
// recorded, and an edit the processor's copy cannot take is refused.
TEST(ClipPlayback, EditsOfAPlayingClip)
{
    Rig rig(120.0, 0.0);
    rig.player.clip(0).clip = makeClip({{60, 0.0, 3.0}, {62, 0.5, 3.0}});
    rig.setSlot(0, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
    rig.player.triggerClip(start(0), false);
    rig.run(static_cast<int64_t>(1.0 * rig.transport.samplesPerBeat));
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
