// The clip player's automation lanes: which play drives each lane, and the points and values a
// lane emits in its owner's window of every sample.
#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Modules/Clips/MidiClip.h"

#include <algorithm>

namespace {

// Each automation lane has at most one owning play, and the owned lanes stand in a sorted list.
// Starting a play takes over the lanes its clip has points for, ending it hands them to the latest
// remaining play with points there, and a recording overrides both. playLanes walks the list: a
// lane sends the points inside its owner's window, or else a thinned-out value between points. The
// windows must be set before that walk and cleared after it, since a lane whose play has no window
// sends nothing.
constexpr int32_t kModWheelLane = 1;
constexpr int32_t kSustainLane = 64;
constexpr int32_t kChannelPressureLane = 128;
constexpr int32_t kPitchBendLane = 129;
// Items are taken this much later than they lie, as the notes' items are.
constexpr double kPointEdge = 1e-9;
// The least time between two values of a lane that moves between its points.
constexpr double kValueInterval = 0.013;

// Lanes that reach the sound; the other controllers only go to the MIDI output when it is on.
bool alwaysEmits(int32_t lane)
{
    return lane == kModWheelLane || lane == kSustainLane || lane >= kChannelPressureLane;
}

bool before(const AutomationEvent& point, double time)
{
    return point.timeStamp < time;
}

}  // namespace

// Cursors are indexes into the clip's timeline and lane points, so they go stale when the position
// jumps or the clip is edited. An unknown cursor makes the next window search for its place again.
void ClipPlayer::resetCursors(ClipPlay& play)
{
    play.noteCursor = ClipPlay::kUnknownCursor;
    for (int32_t n = 0; n < play.soundingCount; ++n)
        for (ClipSoundingNote::ListOutput& out : play.sounding[static_cast<size_t>(n)].output)
            out.cursor = ClipPlay::kUnknownCursor;
    for (int32_t i = 0; i < activeLaneCount_; ++i) {
        LaneState& lane = lanes_[static_cast<size_t>(activeLanes_[static_cast<size_t>(i)])];
        if (lane.owner == &play)
            lane.cursor = ClipPlay::kUnknownCursor;
    }
}

void ClipPlayer::setLaneOwner(int32_t lane, ClipPlay* owner)
{
    LaneState& state = lanes_[static_cast<size_t>(lane)];
    if (state.owner == owner)
        return;
    const auto begin = activeLanes_.begin();
    const auto end = begin + activeLaneCount_;
    if (state.owner == nullptr) {
        // The list stays sorted: with lanes 1, 64 and 129 active, adding 128 moves 129 up one
        // place and writes 128 before it.
        const auto at = std::lower_bound(begin, end, static_cast<int16_t>(lane));
        std::move_backward(at, end, end + 1);
        *at = static_cast<int16_t>(lane);
        ++activeLaneCount_;
        // A lane that nothing drove starts again: its first value goes out whatever it was.
        state.lastSample = INT64_MIN / 2;
        // -1 lies outside the clamped range 0 to 1, so it equals no value a lane can have.
        state.lastValue = -1.0;
    }
    // The value and time last sent stay when one play takes over from another, so an unchanged
    // value isn't sent again.
    state.owner = owner;
    state.cursor = ClipPlay::kUnknownCursor;
    if (owner != nullptr)
        return;
    const auto at = std::lower_bound(begin, end, static_cast<int16_t>(lane));
    std::move(at + 1, end, at);
    --activeLaneCount_;
    // A pedal that no clip holds any more is lifted.
    if (lane == kSustainLane) {
        if (output_)
            emitController(output_, kSustainLane, 0.0, currentSample_, transport_->position, false);
        else
            requestSustainRelease();
    }
}

void ClipPlayer::takeLanes(ClipPlay& play)
{
    const MidiClip& clip = *play.module->clip;
    if (recordingClipIndex() >= 0)
        recordingLanesDirty_ = true;
    for (int32_t lane = 0; lane < kNumAutomationDests; ++lane) {
        if (clip.laneHasPoints(lane)) {
            if (!recordingPlayHolds(lane) && !laneRecordedFromParameter(lane))
                setLaneOwner(lane, &play);
            continue;
        }
        // A lane without points that no play drives would keep its last pressure or bend. Those
        // two go back to rest: 0 for pressure and the centre 0.5 for bend.
        if (lanes_[static_cast<size_t>(lane)].owner != nullptr || !output_)
            continue;
        if (lane == kChannelPressureLane)
            emitController(output_, kChannelPressureLane, 0.0, currentSample_, transport_->position, false);
        else if (lane == kPitchBendLane)
            emitPitchBend(output_, 0.5, currentSample_, transport_->position, false);
    }
}

void ClipPlayer::handOnLanes(const ClipPlay& play)
{
    if (recordingClipIndex() >= 0)
        recordingLanesDirty_ = true;
    // Backwards, because a lane left without an owner drops out of the list and moves the later
    // entries, already visited, down by one.
    for (int32_t i = activeLaneCount_; i-- > 0;) {
        const int32_t lane = activeLanes_[static_cast<size_t>(i)];
        if (lanes_[static_cast<size_t>(lane)].owner != &play)
            continue;
        ClipPlay* next = nullptr;
        // The play list is in order of start, so the search from its end finds the latest play.
        // The ending play may still be listed and is passed over.
        for (size_t j = playingCount_; j-- > 0;)
            if (playing_[j] != &play && playing_[j]->module->clip->laneHasPoints(lane)) {
                next = playing_[j];
                break;
            }
        setLaneOwner(lane, next);
    }
}

void ClipPlayer::reassignLanes()
{
    for (int32_t lane = 0; lane < kNumAutomationDests; ++lane) {
        ClipPlay* owner = nullptr;
        for (size_t j = playingCount_; j-- > 0 && !laneRecordedFromParameter(lane);)
            if (playing_[j]->module->clip->laneHasPoints(lane)) {
                owner = playing_[j];
                break;
            }
        setLaneOwner(lane, recordingPlayHolds(lane) ? &recordingPlay_ : owner);
    }
}

bool ClipPlayer::laneRecordedFromParameter(int32_t lane) const
{
    // The parameter's moves are the take: no play drives its lane meanwhile.
    return recordingClipIndex() >= 0 && lane == recordingParamDest();
}

bool ClipPlayer::recordingPlayHolds(int32_t lane) const
{
    return recordedPlay_ != nullptr && lane != recordingParamDest() && recordingClip_->laneHasPoints(lane);
}

void ClipPlayer::playLanes()
{
    for (int32_t i = 0; i < activeLaneCount_; ++i)
        playLane(activeLanes_[static_cast<size_t>(i)]);
}

void ClipPlayer::playLane(int32_t lane)
{
    LaneState& state = lanes_[static_cast<size_t>(lane)];
    // The recording play runs in the recorded slot's play's window.
    const bool recording = state.owner == &recordingPlay_;
    if (recording && recordedPlay_ == nullptr)
        return;
    const ClipPlay& play = recording ? *recordedPlay_ : *state.owner;
    if (!play.hasWindow())
        return;
    const MidiClip& clip = notesOf(*state.owner);
    const AutomationPoints* points = clip.lanes[static_cast<size_t>(lane)].get();
    if (points == nullptr || points->empty())
        return;
    const bool always = alwaysEmits(lane);
    // A lane that doesn't emit still moves its cursor below, so it is in place when the MIDI
    // output is switched on.
    const bool emits = always || sendsToMidiOutput;
    const double a = play.windowStart;
    const double b = play.windowEnd;
    const auto count = static_cast<int64_t>(points->size());
    bool emitted = false;
    double at = a;
    if (!play.reverse) {
        // The window is taken as [a, b): for 1.0 to 1.01 a point at 1.0 goes out now and one at
        // 1.01 stops the loop, leaving the cursor on it for the next window.
        if (state.cursor == ClipPlay::kUnknownCursor)
            state.cursor =
                std::lower_bound(points->begin(), points->end(), a - kPointEdge, before) - points->begin();
        for (; state.cursor < count; ++state.cursor) {
            const AutomationEvent& point = (*points)[static_cast<size_t>(state.cursor)];
            if (point.timeStamp + kPointEdge >= b)
                break;
            at = point.timeStamp;
            if (emits) {
                emitLaneValue(lane, std::clamp(point.value, 0.0, 1.0), !always);
                emitted = true;
            }
        }
    } else {
        // Backwards the window is (a, b]: a point at b is taken now, a point at a waits for the
        // next window below.
        if (state.cursor == ClipPlay::kUnknownCursor)
            state.cursor =
                (std::lower_bound(points->begin(), points->end(), b + kPointEdge, before) - points->begin()) -
                1;
        // A cursor past the end (from a forward search) is the last point.
        state.cursor = std::min(state.cursor, count - 1);
        for (; state.cursor >= 0; --state.cursor) {
            const AutomationEvent& point = (*points)[static_cast<size_t>(state.cursor)];
            if (point.timeStamp - kPointEdge <= a)
                break;
            if (emits) {
                emitLaneValue(lane, std::clamp(point.value, 0.0, 1.0), !always);
                emitted = true;
            }
        }
    }
    if (!emits || emitted) {
        if (emitted)
            state.lastSample = now();
        return;
    }
    // Between points: the lane's value where the window starts (or at the last point passed),
    // at most once per interval and only when it moved.
    const auto interval = static_cast<int64_t>(kValueInterval * transport_->sampleRate);
    // At 44100 Hz the interval is 573 samples, so a value between points goes out 574 samples
    // after the last one at the earliest. Points themselves aren't held back.
    if (now() - state.lastSample <= interval)
        return;
    const int64_t hint =
        (std::upper_bound(points->begin(), points->end(), at,
                          [](double time, const AutomationEvent& point) { return time < point.timeStamp; }) -
         points->begin()) -
        1;
    // Key and scale lanes hold the last point's value; ahead of the first point they take the
    // first point's value.
    const bool stepped =
        lane == ClipPlayerAutomationHandler::kKeyLane || lane == ClipPlayerAutomationHandler::kScaleLane;
    double value = 0.0;
    if (stepped)
        value = (*points)[static_cast<size_t>(std::max<int64_t>(hint, 0))].value;
    else
        value = clip.getAutomationValue(lane, at, hint, false);
    value = std::clamp(value, 0.0, 1.0);
    // The time isn't renewed for an unchanged value, so the next move after a flat stretch goes
    // out without waiting.
    if (value == state.lastValue)
        return;
    emitLaneValue(lane, value, !always);
    state.lastSample = now();
}

void ClipPlayer::emitLaneValue(int32_t lane, double value, bool outputOnly)
{
    lanes_[static_cast<size_t>(lane)].lastValue = value;
    // Lanes above pitch bend go to the automation handler and need no output; 129 becomes a pitch
    // bend and the lanes up to 128 become controllers.
    if (lane > kPitchBendLane) {
        if (automationHandler)
            automationHandler->applyClipAutomation(lane, value);
        return;
    }
    if (!output_)
        return;
    if (lane == kPitchBendLane)
        emitPitchBend(output_, value, currentSample_, transport_->position, outputOnly);
    else
        emitController(output_, static_cast<uint16_t>(lane), value, currentSample_, transport_->position,
                       outputOnly);
}
