// The recording pass: while a slot is recorded, the recording copy sounds in step with the slot's
// play, a pass end wraps it (Overdub) or grows the region (Extend), recorded input comes back to
// the sample when played again, and the click counts the pass's beats.
#include "tests/DSP/MidiProcessors/ClipPlayerRig.h"

#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/RecordEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace cliprig;

namespace {

constexpr int32_t kSlot = 3;

int64_t sampleOf(double beat, double samplesPerBeat)
{
    return static_cast<int64_t>(std::floor(beat * samplesPerBeat + 1e-6));
}

// Slot 3 plays `slotNotes` from beat 0 at once (Transpose +5) and is recorded into a copy that holds
// `copyNotes`.
void recordSlot(Rig& rig, const std::vector<Note>& slotNotes, const std::vector<Note>& copyNotes,
                double regionEnd = 4.0)
{
    rig.player.clip(kSlot).clip = makeClip(slotNotes, 0.0, regionEnd);
    rig.setSlot(kSlot, MidiClipModule::kParamLaunchQuantize, 0.0);
    rig.setSlot(kSlot, MidiClipModule::kParamTranspose, 5.0);
    ClipLoadData load;
    load.slot = ClipPlayer::kRecordingClipSlot;
    std::shared_ptr<MidiClip> copy = makeClip(copyNotes, 0.0, regionEnd);
    ASSERT_TRUE(rig.player.loadClipData(load, copy));
    rig.player.setRecordState(kSlot);
    rig.player.triggerClip(start(kSlot), false);
}

std::vector<RecordEvent> drainRecordEvents(ClipPlayer& player)
{
    std::vector<RecordEvent> events;
    player.recordEventsOut.drain([&](const RecordEvent& e) { events.push_back(e); });
    return events;
}

size_t countKind(const std::vector<RecordEvent>& events, int32_t kind)
{
    return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                             [kind](const RecordEvent& e) { return e.kind() == kind; }));
}

}  // namespace

// Over 4.4 beats of a 2-beat region: in Overdub the copy's notes sound untransposed in every pass
// on their exact samples, a note across the pass end runs to its own end and each wrap is reported;
// in Extend the region grows ahead of the play to the next 1/32 beat, so nothing wraps.
TEST(ClipRecordingPlay, OverdubWrapsAndExtendGrowsTheRegion)
{
    struct Case
    {
        const char* name;
        double recordMode;
        std::vector<std::pair<double, int>> ons;
        std::vector<std::pair<double, int>> offs;
        size_t wraps;
        double regionEnd;
    };
    const std::vector<Case> cases = {
        {"Overdub",
         0.0,
         {{0.0, 65}, {0.5, 72}, {1.75, 74}, {2.0, 65}, {2.5, 72}, {3.75, 74}, {4.0, 65}},
         {{0.5, 65}, {0.75, 72}, {2.25, 74}, {2.5, 65}, {2.75, 72}, {4.25, 74}},
         2,
         2.0},
        {"Extend", 1.0, {{0.0, 65}, {0.5, 72}, {1.75, 74}}, {{0.5, 65}, {0.75, 72}, {2.25, 74}}, 0, 4.40625},
    };
    for (const Case& c : cases)
        for (const int32_t block : {1, 512}) {
            SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << block);
            // 16,384 samples a beat: the song position sums exactly, so the tails' ends do too.
            Rig rig(120.0, 0.0, 32768.0);
            rig.setPlayer(ClipPlayer::kParamRecordMode, c.recordMode);
            recordSlot(rig, {{60, 0.0, 0.5}}, {{72, 0.5, 0.25}, {74, 1.75, 0.5}}, 2.0);
            const double spb = rig.transport.samplesPerBeat;
            rig.run(static_cast<int64_t>(4.4 * spb), block);

            const auto expect = [&](const std::vector<std::pair<double, int>>& beats) {
                std::vector<std::pair<int64_t, int>> samples;
                for (const auto& [beat, pitch] : beats)
                    samples.emplace_back(sampleOf(beat, spb), pitch);
                std::sort(samples.begin(), samples.end());
                return samples;
            };
            auto on = rig.notes(true);
            auto off = rig.notes(false);
            std::sort(on.begin(), on.end());
            std::sort(off.begin(), off.end());
            EXPECT_EQ(on, expect(c.ons));
            EXPECT_EQ(off, expect(c.offs));
            const std::vector<RecordEvent> events = drainRecordEvents(rig.player);
            EXPECT_EQ(countKind(events, RecordEvent::kPassWrapped), c.wraps);
            EXPECT_EQ(rig.player.clip(kSlot).clip->regionEndBeats, c.regionEnd);
            EXPECT_EQ(rig.player.recordingClip().regionEndBeats, c.regionEnd);

            // Stopping the recording ends what the copy sounds; every note id comes back.
            rig.player.setRecordState(ClipPlayer::kRecordStop);
            rig.player.triggerClip(stop(kSlot, true, true), true);
            rig.run(2);
            EXPECT_EQ(rig.player.recordingPlay().soundingCount, 0);
            EXPECT_EQ(rig.pool.noteIdsInUse(), 0);
        }
}

// Notes played into a recorded slot are stamped with the clip time of their sample; a clip made of
// those times plays them on the same samples again.
TEST(ClipRecordingPlay, RecordedNotesPlayBackOnTheirSamples)
{
    // One pass of a 2-beat region at 133.7 BPM lasts 43,081 samples.
    const std::vector<int64_t> played = {0, 1, 977, 12345, 30011, 43000};
    for (const int32_t block : {1, 17, 64}) {
        SCOPED_TRACE(block);
        std::vector<double> times;
        {
            Rig rig(133.7, 0.0);
            recordSlot(rig, {}, {}, 2.0);
            rig.run(played.back() + 1, block, [&](int64_t sample) {
                if (std::find(played.begin(), played.end(), sample) == played.end())
                    return;
                vst3::Event e;
                std::memset(&e, 0, sizeof e);
                e.type = vst3::Event::kNoteOnEvent;
                e.noteOn = {0, 50, 0.0f, 0.7f, 0, -1};
                rig.player.processEvents(e);
            });
            for (const RecordEvent& e : drainRecordEvents(rig.player))
                if (e.kind() == RecordEvent::kNote)
                    times.push_back(e.time());
        }
        ASSERT_EQ(times.size(), played.size());

        Rig rig(133.7, 0.0);
        std::vector<Note> notes;
        for (const double t : times)
            notes.push_back({50, t, 0.01});
        rig.player.clip(0).clip = makeClip(notes, 0.0, 2.0);
        rig.setSlot(0, MidiClipModule::kParamLaunchQuantize, 0.0);
        rig.player.triggerClip(start(0), false);
        rig.run(played.back() + 1, block);
        std::vector<int64_t> samples;
        for (const auto& [sample, pitch] : rig.notes(true))
            samples.push_back(sample);
        EXPECT_EQ(samples, played);
    }
}

// A recording that starts at beat 2 of an 8-beat region clicks on the sample each beat of the pass
// is reached, the higher click on beat 4, and again after the wrap on beat 0; without the metronome
// it stays silent.
TEST(ClipRecordingPlay, TheClickCountsThePassBeats)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        // 4,096 samples a beat: the song position sums exactly.
        Rig rig(120.0, 2.0, 8192.0);
        rig.setPlayer(ClipPlayer::kParamMetronomeEnabled, on ? 1.0 : 0.0);
        recordSlot(rig, {}, {}, 8.0);
        MetronomeClick& click = rig.player.metronome;
        click.setSampleRate(8192.0f);
        std::vector<std::pair<int64_t, int32_t>> clicks;
        int32_t lastCountdown = 0;
        const double spb = rig.transport.samplesPerBeat;
        for (int64_t n = 0; n < static_cast<int64_t>(6.5 * spb); ++n) {
            rig.run(1);
            const float y = click.next(rig.player.clickBeat());
            EXPECT_TRUE(std::isfinite(y));
            if (click.countdown() > lastCountdown)
                clicks.emplace_back(n, click.step());
            lastCountdown = click.countdown();
        }
        std::vector<std::pair<int64_t, int32_t>> expected;
        if (on)
            for (const double beat : {2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0})
                expected.emplace_back(sampleOf(beat - 2.0, spb), std::fmod(beat, 4.0) == 0.0
                                                                     ? MetronomeClick::kDownbeatStep
                                                                     : MetronomeClick::kBeatStep);
        EXPECT_EQ(clicks, expected);
        EXPECT_TRUE(click.running);
        rig.player.setRecordState(ClipPlayer::kRecordStop);
        EXPECT_FALSE(click.running);
    }
}

namespace {

// The last value each macro lane sent.
struct MacroValues : ClipPlayerAutomationHandler
{
    void applyClipAutomation(int32_t lane, double value) override { last[lane] = value; }
    std::map<int32_t, double> last;
};

}  // namespace

// While the slot is recorded the recording copy drives the lanes it has points in; the lane the
// editor records from a parameter plays nowhere until that recording ends, when the copy takes it
// back.
TEST(ClipRecordingPlay, TheRecordingCopyDrivesItsLanes)
{
    Rig rig(120.0, 0.0);
    MacroValues macros;
    rig.player.automationHandler = &macros;
    rig.player.clip(kSlot).clip = makeClip({}, 0.0, 4.0);
    rig.player.clip(kSlot).clip->lanes[130] =
        std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.2}});
    rig.player.clip(kSlot).clip->lanes[131] =
        std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.3}});
    rig.setSlot(kSlot, MidiClipModule::kParamLaunchQuantize, 0.0);
    ClipLoadData load;
    load.slot = ClipPlayer::kRecordingClipSlot;
    std::shared_ptr<MidiClip> copy = makeClip({}, 0.0, 4.0);
    copy->lanes[130] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.7}, {4.0, 0.7}});
    ASSERT_TRUE(rig.player.loadClipData(load, copy));
    rig.player.setRecordState(kSlot);
    rig.player.triggerClip(start(kSlot), false);
    rig.run(2400);
    EXPECT_DOUBLE_EQ(macros.last[130], 0.7) << "the recording copy's lane";
    EXPECT_DOUBLE_EQ(macros.last[131], 0.3) << "a lane only the slot's clip has";

    // The lane recorded from its parameter is played by neither the copy nor the slot's clip.
    rig.player.setRecordingParamDest(130);
    macros.last[130] = -1.0;
    rig.transport.position = rig.transport.swungPosition = 2.0;
    rig.player.transportJumped(true);
    rig.run(2400);
    EXPECT_DOUBLE_EQ(macros.last[130], -1.0) << "the lane recorded from the parameter";
    EXPECT_DOUBLE_EQ(macros.last[131], 0.3);

    rig.player.setRecordingParamDest(ClipPlayer::kNoRecordingParamDest);
    rig.transport.position = rig.transport.swungPosition = 1.0;
    rig.player.transportJumped(true);
    rig.run(2400);
    EXPECT_DOUBLE_EQ(macros.last[130], 0.7);
}
