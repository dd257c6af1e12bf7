// The clip player's automation lanes: points on their exact samples, the lanes that reach the
// sound with the MIDI output off, owners handing lanes on, the pedal lifted when no clip holds it,
// and pressure and bend reset when a play starts without them.
#include "tests/DSP/MidiProcessors/ClipPlayerRig.h"

#include "source/DSP/Realtime/ControllerEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace cliprig;

namespace {

constexpr int32_t kQuantizeOff = 0;

struct Handler : ClipPlayerAutomationHandler
{
    void applyClipAutomation(int32_t lane, double value) override { calls.emplace_back(lane, value); }
    std::vector<std::pair<int32_t, double>> calls;
};

void setLane(MidiClip& clip, int32_t lane, const std::vector<std::pair<double, double>>& points)
{
    auto list = std::make_unique<AutomationPoints>();
    for (const auto& [time, value] : points)
        list->push_back({time, value, 0.5, false});
    clip.lanes[static_cast<size_t>(lane)] = std::move(list);
}

// The controller events the player handed on: sample, controller and 7-bit value (pitch bends
// as controller 129 with their 14-bit value).
std::vector<std::tuple<int64_t, int, int>> controllers(const Rig& rig)
{
    std::vector<std::tuple<int64_t, int, int>> result;
    for (const Arrival& a : rig.out.arrivals)
        if (a.event.type == kControllerChangeEvent) {
            const int number = a.event.midiCCOut.controlNumber;
            const int value = number == 129 ? a.event.midiCCOut.value | (a.event.midiCCOut.value2 << 7)
                                            : a.event.midiCCOut.value;
            result.emplace_back(a.sample, number, value);
        }
    return result;
}

int64_t sampleAt(const Rig& rig, double beat)
{
    return static_cast<int64_t>(std::floor(beat * rig.transport.samplesPerBeat + 1e-6));
}

void prepareSlot(Rig& rig, int32_t slot)
{
    rig.setSlot(slot, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
    rig.setSlot(slot, MidiClipModule::kParamLaunchRetrig, 1.0);
}

}  // namespace

// Held values (each point repeats the one before it, so nothing moves between points) land on the
// sample of their clip time, pass after pass; the volume lane reaches only the MIDI output, so with
// the output off it is silent while the mod wheel and the pedal still play.
TEST(ClipLanes, PointsLandOnTheirSamplesAndOnlyPlayingLanesEmitWithTheOutputOff)
{
    for (const bool midiOut : {false, true}) {
        SCOPED_TRACE(midiOut ? "MIDI output on" : "MIDI output off");
        Rig rig(120.0, 0.0, 1000.0);
        rig.player.sendsToMidiOutput = midiOut;
        auto clip = makeClip({}, 0.0, 2.0);
        setLane(*clip, 1, {{0.5, 0.0}, {0.5, 1.0}, {1.5, 1.0}, {1.5, 0.0}});
        setLane(*clip, 7, {{0.25, 1.0}, {1.25, 1.0}, {1.25, 0.0}});
        setLane(*clip, 64, {{1.0, 1.0}, {1.0, 0.0}});
        rig.player.clip(0).clip = clip;
        prepareSlot(rig, 0);
        rig.player.triggerClip(start(0), false);
        rig.run(sampleAt(rig, 4.0) - 5, 17);

        std::vector<std::tuple<int64_t, int, int>> expected = {{0, 128, 0}, {0, 129, 8192}};
        for (const double pass : {0.0, 2.0}) {
            // The first pass starts between points: each lane's value where the window starts.
            if (pass == 0.0) {
                expected.emplace_back(0, 1, 0);
                if (midiOut)
                    expected.emplace_back(0, 7, 127);
                expected.emplace_back(0, 64, 127);
            }
            // At a later pass start, the lanes whose last point left them elsewhere go back to
            // their first point's value.
            if (pass > 0.0) {
                if (midiOut)
                    expected.emplace_back(sampleAt(rig, pass), 7, 127);
                expected.emplace_back(sampleAt(rig, pass), 64, 127);
            }
            if (midiOut)
                expected.emplace_back(sampleAt(rig, pass + 0.25), 7, 127);
            expected.emplace_back(sampleAt(rig, pass + 0.5), 1, 0);
            expected.emplace_back(sampleAt(rig, pass + 0.5), 1, 127);
            expected.emplace_back(sampleAt(rig, pass + 1.0), 64, 127);
            expected.emplace_back(sampleAt(rig, pass + 1.0), 64, 0);
            if (midiOut) {
                expected.emplace_back(sampleAt(rig, pass + 1.25), 7, 127);
                expected.emplace_back(sampleAt(rig, pass + 1.25), 7, 0);
            }
            expected.emplace_back(sampleAt(rig, pass + 1.5), 1, 127);
            expected.emplace_back(sampleAt(rig, pass + 1.5), 1, 0);
        }
        auto got = controllers(rig);
        std::stable_sort(got.begin(), got.end(),
                         [](const auto& x, const auto& y) { return std::get<0>(x) < std::get<0>(y); });
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return std::get<0>(x) < std::get<0>(y); });
        EXPECT_EQ(got, expected);
    }
}

// Two plays with points in the macro lane: the later one drives it; when it stops the earlier one
// takes over, and the pedal that only the later one held is lifted on the sample of its stop.
TEST(ClipLanes, TheLatestPlayDrivesALaneAndHandsItOn)
{
    Rig rig(120.0, 0.0, 1000.0);
    Handler handler;
    rig.player.automationHandler = &handler;
    rig.setPlayer(ClipPlayer::kParamMonoClipTrigger, 0.0);
    auto first = makeClip({{60, 0.0, 0.5}}, 0.0, 1.0);
    setLane(*first, 130, {{0.0, 0.25}});
    auto second = makeClip({{62, 0.0, 0.5}}, 0.0, 1.0);
    setLane(*second, 130, {{0.0, 0.75}});
    setLane(*second, 64, {{0.0, 1.0}});
    rig.player.clip(0).clip = first;
    rig.player.clip(1).clip = second;
    prepareSlot(rig, 0);
    prepareSlot(rig, 1);

    rig.player.triggerClip(start(0), false);
    rig.run(sampleAt(rig, 1.5));
    rig.player.triggerClip(start(1), false);
    rig.run(sampleAt(rig, 1.0));
    const int64_t stopSample = rig.sample;
    rig.player.triggerClip(stop(1, true), false);
    rig.run(1);
    // The first play's point at its pass starts (beats 0 and 1), the second's at its start, and
    // the first's value again on the sample of the stop.
    const std::vector<std::pair<int32_t, double>> handedOn = {
        {130, 0.25}, {130, 0.25}, {130, 0.75}, {130, 0.25}};
    EXPECT_EQ(handler.calls, handedOn);
    rig.run(sampleAt(rig, 1.0));
    ASSERT_EQ(handler.calls.size(), 5u);
    EXPECT_EQ(handler.calls.back(), (std::pair<int32_t, double>{130, 0.25}));

    std::vector<std::tuple<int64_t, int, int>> pedal;
    for (const auto& c : controllers(rig))
        if (std::get<1>(c) == 64)
            pedal.push_back(c);
    ASSERT_FALSE(pedal.empty());
    EXPECT_EQ(pedal.front(), (std::tuple<int64_t, int, int>{sampleAt(rig, 1.5), 64, 127}));
    EXPECT_EQ(pedal.back(), (std::tuple<int64_t, int, int>{stopSample, 64, 0}));
}
