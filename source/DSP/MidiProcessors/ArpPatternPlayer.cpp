/*
 * Plays a clip as an arpeggiator pattern, in which the row of a clip note picks one of the held
 * keys. For each sample, advance moves the playhead, computeWindow or computeRandomWindow turns
 * the move into a stretch of clip time, and playWindow plays the items in it, in that order. The
 * playhead is kept as elapsed = clock - cycleStart, so jumps and loops shift cycleStart. Sounding
 * and delayed notes sit in fixed arrays with sample positions relative to the current block, which
 * endBlock moves on to the next one.
 */
#include "source/DSP/MidiProcessors/ArpPatternPlayer.h"

#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ArpOrder.h"
#include "source/DSP/MidiProcessors/SteppedValue.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Clips/NotePlayback.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions summed sample by sample land a little off the grid lines they reach; items and
// lengths are taken with this margin so that they fall on the same sample for every block length.
constexpr double kGridEdge = 1e-9;
// Differences in playhead position below this count as rounding, not as a jump.
constexpr double kMoveThreshold = 1e-4;
// For notes that are cut off, where the clip note's own release velocity is not used.
constexpr float kReleaseVelocity = 64.0f / 127.0f;
// Segment lengths in beats; segmentLength clamps its index to 0..6 to fit these seven entries.
constexpr std::array<double, 7> kSegmentBeats = {16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25};

int32_t draw()
{
    return ThreadNoteDraws::current().draw();
}

// A range test, so it holds only while the random modes stand next to each other in the enum.
bool isRandomMode(int32_t mode)
{
    return mode >= ArpPatternPlayer::kRandom && mode <= ArpPatternPlayer::kRandEnd;
}

}  // namespace

ArpPatternPlayer::ArpPatternPlayer(Arp& arp, const TransportState& transport)
    : arp_(arp), transport_(transport)
{}

ArpClipModule& ArpPatternPlayer::clipModule() const
{
    return arp_.activeClip();
}

// May be null, so callers test it, or test for a region length above 0, before they use it.
MidiClip* ArpPatternPlayer::clip() const
{
    return clipModule().clip.get();
}

int32_t ArpPatternPlayer::mode() const
{
    return clipModule().playbackMode();
}

// Returns 0 without a clip; callers treat a length that is not above 0 as nothing to play.
double ArpPatternPlayer::regionLength() const
{
    const MidiClip* c = clip();
    return c != nullptr ? c->regionLength() : 0.0;
}

double ArpPatternPlayer::segmentLength() const
{
    const int32_t index =
        std::clamp(steppedValueOf(clipModule().param(ArpClipModule::kParamPlaybackModeTime).plain), 0, 6);
    return kSegmentBeats[static_cast<size_t>(index)];
}

// The transpose step doubles as the count of completed passes: with 4 repeats this turns true once
// the step is 4. A setting of 0 means no limit.
bool ArpPatternPlayer::repeatsReached() const
{
    const int32_t repeats = clipModule().effectiveInt(ArpClipModule::kParamRepeats);
    return repeats > 0 && repeats <= arp_.transpose_.step;
}

// Once the finished flag is set, advance returns early. Sounding notes are released through reset.
void ArpPatternPlayer::finish()
{
    arp_.patternFinished_ = true;
    reset();
    jumpTime = -1.0;
    endSegment = 0;
    lastSegment = -1;
}

// Maps elapsed to a position in the clip. In a region 0..4 without offset, elapsed 1 gives 1
// forwards and 3 in reverse; with offset 1, elapsed 3.5 gives 4.5, which wraps to 0.5.
double ArpPatternPlayer::playbackPosition() const
{
    const MidiClip* c = clip();
    if (c == nullptr)
        return 0.0;
    const double s = c->regionStartBeats;
    const double e = c->regionEndBeats;
    const double l = e - s;
    // Without a positive length the wrapping loops below would not end.
    if (!(l > 0.0))
        return s;
    const double o = c->effectiveRegionOffset();
    const int32_t m = mode();
    if (m == kReverse) {
        double t = (o == 0.0 ? e : s + o) - elapsed;
        // Reverse positions include the region end and exclude its start, the mirror image of
        // forward play.
        while (t <= s)
            t += l;
        return t;
    }
    double t = s + elapsed + o;
    while (t >= e)
        t -= l;
    // The way back of a pendulum is the forward position mirrored within the region: in 0..4,
    // position 1 becomes 3.
    if (backwards && m == kPendulum)
        t = e - (t - s);
    return t;
}

// Brings elapsed into 0..length by moving cycleStart in whole regions. With length 4, x 13 and
// cycleStart 8, elapsed 5 becomes 1 and cycleStart 12. Recomputing from x keeps elapsed equal to x
// - cycleStart.
void ArpPatternPlayer::wrapPlayhead(double x)
{
    const double l = regionLength();
    if (!(l > 0.0))
        return;
    while (elapsed >= l) {
        cycleStart += l;
        elapsed = x - cycleStart;
    }
    while (elapsed < 0.0) {
        cycleStart -= l;
        elapsed = x - cycleStart;
    }
}

void ArpPatternPlayer::updateDirection()
{
    const int32_t m = mode();
    if (m != kPendulum) {
        backwards = m == kReverse;
        return;
    }
    const double l = regionLength();
    if (!(l > 0.0))
        return;
    // The number of the pass decides: even passes run forwards, odd ones backwards. With length 4,
    // a cycleStart of 4 is pass 1. Rounding absorbs a small error in cycleStart.
    backwards = (static_cast<int64_t>(std::llround(cycleStart / l)) & 1) != 0;
    const double o = clip()->regionOffsetBeats;
    if (o > 0.0 && o < l && o <= elapsed)
        backwards = !backwards;
}

// Call this after a jump of the playhead. The cursors hold indices for steady movement, and -2
// makes their next user search again from the window's edge.
void ArpPatternPlayer::resetPlaybackCursors()
{
    timelineCursor_ = -2;
    resetExpressionCursors(nullptr);
    for (int32_t i = 0; i < activeLaneCount_; ++i)
        resetLane(laneSlot(activeLanes_[static_cast<size_t>(i)]));
}

void ArpPatternPlayer::resetLane(int32_t slot)
{
    lanes_[static_cast<size_t>(slot)] = LaneState{};
}

// Lists the lanes that have points, so that playLanes visits no others. Without a clip the list
// stays empty.
void ArpPatternPlayer::rebuildLanes()
{
    activeLaneCount_ = 0;
    const MidiClip* c = clip();
    if (c == nullptr)
        return;
    for (const int32_t lane : {1, 129, 130, 131, 132, 133, 134, 135, 136, 137})
        if (c->laneHasPoints(lane)) {
            activeLanes_[static_cast<size_t>(activeLaneCount_++)] = lane;
            resetLane(laneSlot(lane));
        }
}

// Refreshes one lane after an edit: it leaves the list when its last point is gone and joins it
// with its first. With 1 and 130 active, new points in lane 129 give 1, 129, 130.
void ArpPatternPlayer::updateLane(int32_t lane)
{
    const int32_t slot = laneSlot(lane);
    const MidiClip* c = clip();
    if (slot < 0 || c == nullptr)
        return;
    resetLane(slot);
    const bool points = c->laneHasPoints(lane);
    // Entries that stay are moved down in place, which keeps their order.
    int32_t kept = 0;
    bool present = false;
    for (int32_t i = 0; i < activeLaneCount_; ++i) {
        const int32_t active = activeLanes_[static_cast<size_t>(i)];
        present = present || active == lane;
        if (active != lane || points)
            activeLanes_[static_cast<size_t>(kept++)] = active;
    }
    activeLaneCount_ = kept;
    if (points && !present) {
        // Kept in ascending order: at most ten entries.
        int32_t i = activeLaneCount_++;
        for (; i > 0 && activeLanes_[static_cast<size_t>(i - 1)] > lane; --i)
            activeLanes_[static_cast<size_t>(i)] = activeLanes_[static_cast<size_t>(i - 1)];
        activeLanes_[static_cast<size_t>(i)] = lane;
    }
}

void ArpPatternPlayer::playLanes()
{
    const MidiClip* c = clip();
    if (c == nullptr || activeLaneCount_ == 0 || windowStart < 0.0 || windowEnd < 0.0)
        return;
    const TransportState& t = transport_;
    const double spacing = 0.013 * t.tempo / 60.0;
    const bool midi = arp_.sendsToMidiOutput;
    const double near = windowStart;
    const double far = windowEnd;
    const double low = std::min(near, far);
    const double high = std::max(near, far);
    for (int32_t i = 0; i < activeLaneCount_; ++i) {
        const int32_t lane = activeLanes_[static_cast<size_t>(i)];
        const int32_t slot = laneSlot(lane);
        LaneState& state = lanes_[static_cast<size_t>(slot)];
        // The pointer is followed without a test, which relies on the active list naming only
        // lanes that have points. An edit of a lane must therefore reach updateLane before the
        // next call.
        const AutomationPoints& points = *c->lanes[static_cast<size_t>(lane)];
        const auto count = static_cast<int64_t>(points.size());
        const int64_t d = backwards ? -1 : 1;
        if (state.cursor == -2)
            state.cursor = c->findLaneEventIndex(lane, near, backwards) - d;
        bool passed = false;
        for (int64_t k = state.cursor + d; k >= 0 && k < count; k += d) {
            const double time = points[static_cast<size_t>(k)].timeStamp;
            // The far edge belongs to the next window, so a point there is not sent twice.
            if (time < low || time > high || time == far)
                break;
            state.cursor = k;
            passed = true;
            state.lastTime = t.position;
            state.lastValue = points[static_cast<size_t>(k)].value;
            if (midi)
                arp_.sendLaneValue(lane, state.lastValue);
        }
        // The cursor can rest at -1 or at count, outside the list, hence the clamp.
        const int64_t hint = std::clamp<int64_t>(state.cursor, 0, std::max<int64_t>(count - 1, 0));
        const double value = c->getAutomationValue(lane, near, hint, false);
        if (arp_.automation != nullptr)
            arp_.automation->setAutomationValue(slot, value);
        // Between points a changed value goes out once the spacing has passed, or at once after a
        // reset of the lane.
        if (!passed && value != state.lastValue &&
            (state.lastTime == -1e300 || t.position - state.lastTime > spacing)) {
            state.lastTime = t.position;
            state.lastValue = value;
            if (midi)
                arp_.sendLaneValue(lane, value);
        }
    }
}

// A strum value of 0 makes startNote play notes at once again. Notes collected but not yet flushed
// are discarded; those already delayed in pending_ are kept.
void ArpPatternPlayer::dropStrum()
{
    strumValue = 0;
    strumCount_ = 0;
}

bool ArpPatternPlayer::passedLoopPoint(double l) const
{
    // A pass that ends on a grid line ends on that line's sample whatever the sum's rounding.
    return elapsed >= l - kGridEdge;
}

// Strict, so tiny rounding steps count too; callers also test the distance against kMoveThreshold.
bool ArpPatternPlayer::movedAgainst(double p) const
{
    return backwards ? p > lastPosition : p < lastPosition;
}

void ArpPatternPlayer::updateRate()
{
    const ArpClipModule& c = clipModule();
    if (!c.isOn(ArpClipModule::kParamBeatSync)) {
        const double x = c.effectiveNormalized(ArpClipModule::kParamRate);
        // The fourth power gives fine control at low rates: 0.5 yields 0.0625 * 440 = 27.5 beats
        // of clip time per second. The lower limit keeps the increment above 0, because startNote
        // divides by it.
        freeIncrement = std::max(x * x * x * x * 440.0 / transport_.sampleRate, 1e-15);
        return;
    }
    const double r = c.effectiveRate();
    // A new factor makes the scaled position leap: at song position 10, going from 1 to 2 moves it
    // from 10 to 20. The resync moves cycleStart to match.
    if (r != rateFactor) {
        rateFactor = r;
        endSegment = 0;
        jumpTime = -1.0;
        lastSegment = -1;
        resyncPending = 1;
    }
}

// Comes first for each sample, since the sample index set here stamps the notes sent afterwards.
void ArpPatternPlayer::advance(int32_t sampleIndex)
{
    sampleIndex_ = sampleIndex;
    // Note-offs that could not be sent earlier are tried again before anything else, even when no
    // pattern is playing.
    if (allOffPending_)
        allNotesOff();
    if (staticOffPending_)
        releaseStaticNotes();
    const ArpClipModule& c = clipModule();
    if (!arp_.enabled_ || c.shape() != kArpPattern || arp_.patternFinished_ || mode() == kStatic)
        return;
    if (!c.isOn(ArpClipModule::kParamBeatSync)) {
        // Without beat sync the pattern runs on its own clock, which is swung just as the song
        // position is.
        freeClock += freeIncrement;
        elapsed = applySwing(transport_, freeClock) - cycleStart;
    } else if (resyncPending == 0) {
        elapsed = transport_.swungPosition * rateFactor - cycleStart;
    } else {
        resync();
    }
    const int32_t m = mode();
    bool advanced = false;
    // The end of a pass is only counted here; cycleStart moves on when the window is computed.
    // Random modes count their jumps in computeRandomWindow instead.
    if (!isRandomMode(m) && passedLoopPoint(regionLength())) {
        arp_.setTransposeStep(arp_.transpose_.step + 1);
        advanced = true;
    }
    if ((isRandomMode(m) || advanced) && repeatsReached()) {
        finish();
        return;
    }
    // One shot also ends when the playhead moves against its direction, as it does when an offset
    // makes it wrap inside a pass.
    if (m == kOneShot) {
        const double p = playbackPosition();
        if (advanced || (std::abs(p - lastPosition) >= kMoveThreshold && movedAgainst(p)))
            finish();
    }
}

// Fits cycleStart to a clock that has leapt. Following the song, the place within the region comes
// from the song position; otherwise elapsed is kept and cycleStart gives way, so the pattern
// continues where it was.
void ArpPatternPlayer::resync()
{
    resetPlaybackCursors();
    const double l = regionLength();
    const double position = transport_.swungPosition * rateFactor;
    if (followSong && l > 0.0) {
        const bool before = backwards;
        // With length 4, position 10 gives cycleStart 8 and elapsed 2. The remainder of a negative
        // position is negative, so -1 first gives 0 and needs one more region: cycleStart -4 and
        // elapsed 3.
        cycleStart = position - std::fmod(position, l);
        if (position < 0.0)
            cycleStart -= l;
        elapsed = position - cycleStart;
        updateDirection();
        const double p = playbackPosition();
        const bool turned = before != backwards;
        const auto endNotes = [this] {
            allNotesOff();
            dropStrum();
            velocityScale = 1.0f;
        };
        // For 1, notes end only if the playhead lands elsewhere than steady movement would have
        // brought it, or if the direction turned. A change that keeps the place does not cut them.
        if (resyncPending == 1) {
            const double expected = before ? lastPosition - span : lastPosition + span;
            if (std::abs(p - expected) >= kMoveThreshold || turned) {
                nextWindowStart = -1.0;
                endNotes();
                lastPosition = p;
            }
        } else if (resyncPending == 2) {
            lastPosition = p;
            nextWindowStart = -1.0;
            if (turned)
                endNotes();
        } else if (resyncPending == 3 && turned) {
            endNotes();
        }
    } else {
        // At position 10 with elapsed 1.5, the pass is taken to have begun at 8.5.
        cycleStart = position - elapsed;
    }
    resyncPending = 0;
}

// Forgets planned random jumps, whose clip times no longer apply, and leaves the alignment to the
// next advance.
void ArpPatternPlayer::relock()
{
    endSegment = 0;
    jumpTime = -1.0;
    lastSegment = -1;
    resyncPending = 1;
}

// With launch retrigger the pattern begins at its start; otherwise it joins in where the song
// position puts it.
void ArpPatternPlayer::restart()
{
    const ArpClipModule& c = clipModule();
    const bool launchRetrig = c.isOn(ArpClipModule::kParamLaunchRetrig);
    cycleStart = 0.0;
    followSong = !launchRetrig;
    rateFactor = 1.0;
    elapsed = 0.0;
    freeIncrement = 0.0;
    freeClock = 0.0;
    resetPlaybackCursors();
    backwards = mode() == kReverse;
    lastPosition = playbackPosition();
    nextWindowStart = -1.0;
    jumpTime = -1.0;
    span = 0.0;
    endSegment = 0;
    lastSegment = -1;
    dropStrum();
    velocityScale = 1.0f;
    updateRate();
    // The rate factor was set to 1 above, so updateRate may have asked for a resync. The alignment
    // is done below, and a second one in advance is not wanted.
    resyncPending = 0;
    rebuildLanes();
    const MidiClip* region = clip();
    const double l = regionLength();
    if (!c.isOn(ArpClipModule::kParamBeatSync)) {
        followSong = false;
        if (!launchRetrig) {
            // The clock starts at 0, so the place already reached goes into cycleStart: after 9
            // beats in a region of 4, elapsed is 1 and cycleStart -1.
            elapsed = l > 0.0 ? std::fmod(transport_.beatsPerSample * transport_.sampleCounter, l) : 0.0;
            cycleStart = -elapsed;
            updateDirection();
        } else if (region != nullptr) {
            const double o = region->effectiveRegionOffset();
            // An explicit window start keeps steps that lie exactly on the starting point, which
            // the playhead has already left after its first increment.
            nextWindowStart = o == 0.0 && backwards ? region->regionEndBeats : region->regionStartBeats + o;
        }
    } else if (followSong && mode() != kStatic) {
        resync();
    } else {
        cycleStart = transport_.swungPosition * rateFactor;
    }
    releaseStaticNotes();
    // Static mode plays no windows. The steps exactly at the region start sound at once and hold
    // until releaseStaticNotes.
    if (mode() != kStatic || arp_.patternFinished_ || region == nullptr)
        return;
    for (const MidiClip::TimelineItem& item : region->timeline)
        if (item.kind == MidiClip::kNoteOnItem && !item.note->muted &&
            item.note->timeStamp == region->regionStartBeats)
            playStep(*item.note);
    flushStrum();
}

// Turns the playhead's move into the window to play, for modes without random jumps inside a pass.
// `x` is the clock from which cycleStart is subtracted and `spanNow` the distance covered by this
// sample. Returns the playhead's position, or 0 without a playable region.
double ArpPatternPlayer::computeWindow(double x, double spanNow)
{
    span = spanNow;
    windowStart = windowEnd = -1.0;
    const MidiClip* c = clip();
    const double l = regionLength();
    if (c == nullptr || !(l > 0.0))
        return 0.0;
    const double s = c->regionStartBeats;
    const double e = c->regionEndBeats;
    const double o = c->effectiveRegionOffset();
    const int32_t m = mode();
    bool wrapped = false;
    bool turned = false;
    // The head is usually a little past the loop point by now. In a region 0..4, elapsed 4.01
    // gives position 0.01, but the window must open at 0 or the first step would be lost.
    if (passedLoopPoint(l)) {
        cycleStart += l;
        elapsed = x - cycleStart;
        resetPlaybackCursors();
        wrapped = true;
        // Without an offset a pendulum turns at the end of a pass; with one, it turns at the
        // region's edge, further down.
        if (m == kPendulum && o == 0.0) {
            backwards = !backwards;
            turned = true;
        }
        if (backwards && o == 0.0)
            nextWindowStart = e;
        else if (m == kPendulum && backwards)
            nextWindowStart = e - o;
        else
            nextWindowStart = s + o;
    }
    double p = playbackPosition();
    // The playhead wrapped or was moved back, so sounding notes end and the indices are searched
    // again. A turn counts as well, though the position itself hardly changes then.
    if (std::abs(p - lastPosition) >= kMoveThreshold && (movedAgainst(p) || turned)) {
        allNotesOff();
        resetPlaybackCursors();
        dropStrum();
        velocityScale = 1.0f;
        // With an offset the region's edge comes in mid-pass: in 0..4 with offset 1, position 4 is
        // reached at elapsed 3 and play goes on from 0.
        if (!wrapped) {
            if (m == kPendulum) {
                backwards = !backwards;
                p = playbackPosition();
            }
            nextWindowStart = backwards ? e : s;
        }
    }
    // Just before the pass ends, the next start is drawn from the whole segments. With length 4,
    // segments of 1 and r = 1, cycleStart grows by 3, so elapsed falls from about 4 to about 1.
    if (m == kRandStart && elapsed + span >= l) {
        const double g = segmentLength();
        const auto n = static_cast<int32_t>(std::floor(l / g));
        if (n > 1) {
            const int32_t r = draw() % n;
            cycleStart += (n - r) * g;
            elapsed = x - cycleStart;
            wrapPlayhead(x);
            p = playbackPosition();
            nextWindowStart = p;
            resetPlaybackCursors();
            if (repeatsReached()) {
                nextWindowStart = -1.0;
                lastPosition = p;
                return p;
            }
            arp_.setTransposeStep(arp_.transpose_.step + 1);
        }
    }
    // Each window opens where the last one closed, so no step is lost or played twice. After a
    // jump it opens at the playhead.
    const double from = nextWindowStart < 0.0 ? p : nextWindowStart;
    double to = 0.0;
    if (backwards) {
        const double offsetPoint = m == kReverse ? s + o : e - o;
        // The window must not run past the offset point, where a pass ends; the next pass opens
        // its window there and plays that step.
        const double limit = o > 0.0 && p > offsetPoint ? offsetPoint : s;
        to = std::max(p - span, limit);
    } else {
        // Before the offset point the window ends there; a head a rounding error before the
        // region start is at the start.
        const double limit = o > 0.0 && p < s + o ? s + o : e;
        to = std::min(p + span, limit);
    }
    windowStart = from;
    windowEnd = to;
    nextWindowStart = to;
    lastPosition = p;
    return p;
}

// The window for modes that jump between segments inside a pass. It runs forwards and closes at
// the jump point, so that steps beyond it are not heard before the jump.
double ArpPatternPlayer::computeRandomWindow(double x, double spanNow)
{
    span = spanNow;
    windowStart = windowEnd = -1.0;
    const MidiClip* c = clip();
    const double l = regionLength();
    if (c == nullptr || !(l > 0.0))
        return 0.0;
    const double s = c->regionStartBeats;
    const double e = c->regionEndBeats;
    const double o = c->effectiveRegionOffset();
    const int32_t m = mode();
    const double g = segmentLength();
    const auto n = static_cast<int32_t>(std::floor(l / g));
    double p = playbackPosition();
    double a = nextWindowStart < 0.0 ? p : nextWindowStart;
    const double b = o > 0.0 && a < s + o ? s + o : e;
    bool jumped = false;
    bool noWindow = false;
    // Call this after moving cycleStart. A negative start opens the window at the playhead. The
    // jump counts as a pass, which may use up the repeats.
    const auto afterJump = [&](double start) {
        elapsed = x - cycleStart;
        wrapPlayhead(x);
        p = playbackPosition();
        a = start < 0.0 ? p : start;
        resetPlaybackCursors();
        arp_.setTransposeStep(arp_.transpose_.step + 1);
        noWindow = repeatsReached();
        jumped = true;
    };
    if ((m == kRandom || m == kRandNoDup) && n >= 2) {
        if (jumpTime < 0.0) {
            // The first jump waits for the next segment border: from position 1.3 with segments of
            // 1 starting at 0, that is 2. A shorter last segment ends at the region's end.
            jumpTime = std::min(p - std::fmod(p - s, g) + g, e);
            arp_.setTransposeStep(0);
        } else if (p + span >= jumpTime - kGridEdge) {
            const auto current = static_cast<int32_t>(std::floor((p - s) / g));
            int32_t segment = draw() % n;
            // Draws from one segment fewer and steps over the current one: with 4 segments and
            // current 2, the draws 0, 1, 2 become 0, 1, 3.
            if (m == kRandNoDup) {
                segment = draw() % (n - 1);
                if (segment >= current)
                    ++segment;
            }
            // The head stands at the end of its segment, so one segment less is needed: from
            // segment 1 to 3 it moves from 2 to 3. If it stands in the leftover beyond the last
            // whole segment, the leftover is counted instead: with length 4.5 and segments of 1,
            // going to 0 takes 4 + 0.5.
            const int32_t d = segment - current;
            cycleStart -= current < n ? (d - 1) * g : d * g - std::fmod(l, g);
            while (cycleStart + l <= 0.0)
                cycleStart += l;
            afterJump(-1.0);
            // The head may be a fraction short of the border. Rounding to quarter beats, the
            // shortest segment, stops that error from building up: 2.999 with segments of 1 gives
            // 4.
            jumpTime = std::round(4.0 * p) / 4.0 + g;
        }
    } else if (m == kRandEnd && n >= 2) {
        const auto k = static_cast<int32_t>(std::floor(elapsed / g + kGridEdge));
        // The first pass may begin in mid-region, so its end is drawn from the segments still
        // ahead: with 4 segments and k = 1, it is 2, 3 or 4.
        if (lastSegment == -1) {
            lastSegment = k;
            if (k < n) {
                endSegment = k + 1 + draw() % (n - k);
                jumpTime = s + o + endSegment * g;
                // With an offset this clip time can lie beyond the region, so whole regions are
                // taken off or added until it is the first such point at or after the head.
                while (jumpTime - l >= p)
                    jumpTime -= l;
                while (jumpTime < p)
                    jumpTime += l;
            }
        } else if (k != lastSegment) {
            lastSegment = k;
            if (k >= endSegment) {
                // Passes of random length no longer line up with the song, so a later resync has
                // to keep elapsed instead of taking the song position.
                followSong = false;
                cycleStart += endSegment * g;
                lastSegment = 0;
                endSegment = 1 + draw() % n;
                jumpTime = s + o + endSegment * g;
                afterJump(s + o);
            }
        }
    }
    bool wrapped = false;
    if (!jumped && passedLoopPoint(l)) {
        cycleStart += l;
        elapsed = x - cycleStart;
        p = playbackPosition();
        a = s + o;
        resetPlaybackCursors();
        nextWindowStart = -1.0;
        wrapped = true;
    }
    // Only a move back ends the sounding notes. After a jump forwards they last until their own
    // end samples.
    if (std::abs(p - lastPosition) >= kMoveThreshold && p < lastPosition) {
        allNotesOff();
        resetPlaybackCursors();
        dropStrum();
        velocityScale = 1.0f;
        while (jumpTime >= e)
            jumpTime -= l;
        if (!wrapped && !jumped)
            a = s;
    }
    lastPosition = p;
    if (noWindow) {
        nextWindowStart = -1.0;
        return p;
    }
    if (m == kRandEnd && n >= 2 && wrapped)
        return p;
    double to = std::min(p + span, b);
    if (jumpTime >= 0.0)
        to = std::min(to, jumpTime);
    windowStart = a;
    // If the limit lies before the start, the window becomes empty instead of running backwards.
    windowEnd = std::max(a, to);
    nextWindowStart = windowEnd;
    return p;
}

// --- steps -------------------------------------------------------------------------------------------

void ArpPatternPlayer::playWindow()
{
    const MidiClip* c = clip();
    if (c != nullptr && windowStart >= 0.0 && windowEnd >= 0.0 && clipModule().shape() == kArpPattern)
        playNotes(backwards);
    // Runs without a window too, so that notes already started still end and delayed ones still
    // begin.
    playDueNotes();
    playExpressions();
}

// Starts come before ends because a note of one sample has its start as its end sample; it then
// gets its note-on and its note-off in this same call.
void ArpPatternPlayer::playDueNotes()
{
    flushStrum();
    startPending();
    endNotesAt();
}

// Plays the timeline items inside the window. In reverse, a note's end item starts its step. The
// opposite item of a normal note does nothing, since playing notes stop by their end sample, but
// for a strum or velocity row it ends the effect.
void ArpPatternPlayer::playNotes(bool reverse)
{
    const std::vector<MidiClip::TimelineItem>& timeline = clip()->timeline;
    const auto size = static_cast<int32_t>(timeline.size());
    const int32_t startKind = reverse ? MidiClip::kNoteOffItem : MidiClip::kNoteOnItem;
    const auto handle = [&](const MidiClip::TimelineItem& item) {
        const MidiNote& note = *item.note;
        if (note.muted)
            return;
        if (item.kind == startKind)
            playStep(note);
        else if (note.noteNum == kStrumRow)
            dropStrum();
        else if (note.noteNum == kVelocityRow)
            velocityScale = 1.0f;
    };
    const double from = windowStart;
    const double to = windowEnd;
    if (!reverse) {
        // The cursor is the last item dealt with; after a reset it is placed just before the
        // window.
        if (timelineCursor_ == -2) {
            int32_t i = 0;
            while (i < size && timeline[static_cast<size_t>(i)].time() < from - kGridEdge)
                ++i;
            timelineCursor_ = i - 1;
        }
        for (int32_t i = timelineCursor_ + 1; i < size; ++i) {
            const MidiClip::TimelineItem& item = timeline[static_cast<size_t>(i)];
            const double t = item.time();
            // The same margin at both edges puts an item into exactly one window. If the edge
            // comes out at 1.0000000001, the step at 1 is left out of the window that ends there
            // and taken by the one that begins there.
            if (t >= to - kGridEdge)
                break;
            if (t >= from - kGridEdge)
                handle(item);
            timelineCursor_ = i;
        }
        return;
    }
    // In reverse the cursor is the lowest item dealt with, and the search begins at the end of the
    // timeline.
    if (timelineCursor_ == -2) {
        int32_t i = size - 1;
        while (i >= 0 && timeline[static_cast<size_t>(i)].time() > from + kGridEdge)
            --i;
        timelineCursor_ = i + 1;
    }
    // Walked downwards, items of one time come in reverse order: ends first, then the velocity
    // and strum rows, then the steps they act on, as forwards.
    for (int32_t i = std::min(timelineCursor_, size) - 1; i >= 0;) {
        const double t = timeline[static_cast<size_t>(i)].time();
        if (t <= to + kGridEdge)
            break;
        // Finds the lowest index with the same time, so that the whole group is handled together
        // in three passes.
        int32_t j = i;
        while (j > 0 && timeline[static_cast<size_t>(j - 1)].time() == t)
            --j;
        if (t <= from + kGridEdge) {
            for (int32_t pass = 0; pass < 3; ++pass)
                for (int32_t k = i; k >= j; --k) {
                    const MidiClip::TimelineItem& item = timeline[static_cast<size_t>(k)];
                    // Rows below -24 hold the strum and velocity settings and sound no note.
                    const bool special = item.note->noteNum < -24;
                    const int32_t group = item.kind != startKind ? 0 : special ? 1 : 2;
                    if (group == pass)
                        handle(item);
                }
        }
        timelineCursor_ = j;
        i = j - 1;
    }
}

// Read once per step, so that the notes of a chord and its copies share the same settings.
void ArpPatternPlayer::readStepSettings(StepSettings& s) const
{
    const ArpClipModule& c = clipModule();
    s.offset = c.effectiveOffset();
    s.range = c.effectiveRange();
    s.shift = c.effectiveTransposeShift();
    s.transpose = c.effectiveTranspose();
    s.gatePercent = std::max(1.0, c.effectivePlain(ArpClipModule::kParamGate));
    s.chance = c.effectiveNormalized(ArpClipModule::kParamChance);
    s.velocityEnabled = c.isOn(ArpClipModule::kParamVeloEnabled);
    const double decay = c.effectiveNormalized(ArpClipModule::kParamVeloDecay);
    // The fourth power of the setting, up to 60 s: 0.5 gives 3.75 s.
    s.velocityDecaySeconds = 60.0 * decay * decay * decay * decay;
    s.velocityTarget = c.effectivePlain(ArpClipModule::kParamVeloTarget);
    s.wrapTranspose = c.effectiveInt(ArpClipModule::kParamWrapTranspose);
    // Not below 0, because mapRow divides by wrapRange + 1.
    s.wrapRange = std::max(0, c.effectiveInt(ArpClipModule::kParamWrapRange));
    s.phantomNote = c.effectiveInt(ArpClipModule::kParamWrapPhantomNote);
    s.stepAction = std::clamp(steppedValueOf(c.param(ArpClipModule::kParamStepAction).plain), 0, 3);
    s.rangeWrap = std::clamp(steppedValueOf(c.param(ArpClipModule::kParamRangeWrapMode).plain), 0, 2);
    s.chordCopies = c.transposeShape() == kArpChord;
    s.beatSync = c.isOn(ArpClipModule::kParamBeatSync);
    s.beatRetrig = c.isOn(ArpClipModule::kParamBeatRetrig);
}

int32_t ArpPatternPlayer::setPitch(const NoteSet& set, int32_t index) const
{
    return set.fromNew ? newNotes_[static_cast<size_t>(index)].pitch
                       : arp_.held_[static_cast<size_t>(index)]->pitch;
}

float ArpPatternPlayer::setVelocity(const NoteSet& set, int32_t index) const
{
    return set.fromNew ? newNotes_[static_cast<size_t>(index)].velocity
                       : arp_.held_[static_cast<size_t>(index)]->velocity;
}

// A newly pressed note is looked up among the held ones by pitch. The result is null if that key
// is no longer held.
const ArpNote* ArpPatternPlayer::setHeld(const NoteSet& set, int32_t index) const
{
    if (!set.fromNew)
        return arp_.held_[static_cast<size_t>(index)];
    const int32_t pitch = newNotes_[static_cast<size_t>(index)].pitch;
    for (int32_t i = 0; i < arp_.heldCount_; ++i)
        if (arp_.held_[static_cast<size_t>(i)]->pitch == pitch)
            return arp_.held_[static_cast<size_t>(i)];
    return nullptr;
}

// Turns a row into an index of the note set and a transposition in `offset`. Returns -1 when the
// row plays nothing, which includes an empty set.
int32_t ArpPatternPlayer::mapRow(const StepSettings& s, const NoteSet& set, int32_t row, int32_t& offset)
{
    const int32_t n = set.count;
    offset = 0;
    if (n <= 0)
        return -1;
    if (s.rangeWrap == kWrapMuted)
        return row >= 0 && row < n ? row : -1;
    if (s.rangeWrap == kWrapNormal) {
        if (row >= 0 && row < n)
            return row;
        // Division rounded down, also for negative rows. With 3 notes, range 1 and wrap transpose
        // 12, row 4 gives note 1 at +12 and row -1 gives note 2 at -12. Row 6 is back at offset 0,
        // since the copies repeat.
        const int32_t k = row >= 0 ? row / n : -((-row + n - 1) / n);
        offset = (k % (s.wrapRange + 1)) * s.wrapTranspose;
        return row - k * n;
    }
    // Phantom: the octave copies of the set's pitch classes over the whole key range.
    std::array<bool, 12> classes{};
    for (int32_t i = 0; i < n; ++i)
        classes[static_cast<size_t>(((setPitch(set, i) % 12) + 12) % 12)] = true;
    int32_t size = 0;
    for (int32_t pitch = 0; pitch < 128; ++pitch)
        if (classes[static_cast<size_t>(pitch % 12)])
            phantom_[static_cast<size_t>(size++)] = pitch;
    int32_t first = 0;
    while (first < size && phantom_[static_cast<size_t>(first)] < s.phantomNote)
        ++first;
    // Counts from the first copy at or above the phantom note. With 60, 64, 67 held, phantom note
    // 60 and range 1, row 4 lands on 76, which is note 1 at +12. Negative rows count down from
    // there.
    const int32_t position = first + row % ((s.wrapRange + 1) * n);
    if (position < 0 || position >= size)
        return -1;
    const int32_t pitch = phantom_[static_cast<size_t>(position)];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t own = setPitch(set, i);
        if (((own % 12) + 12) % 12 == pitch % 12) {
            offset = pitch - own;
            return i;
        }
    }
    return -1;
}

void ArpPatternPlayer::playStep(const MidiNote& note)
{
    if (note.noteNum == kVelocityRow) {
        // An attribute of 0.25 is neutral. The scale stays until the row's end item or a reset.
        velocityScale = static_cast<float>(note.attributes[kAttrVelocity] * 4.0);
        return;
    }
    if (note.noteNum == kStrumRow) {
        strumValue = note.strumType;
        const double rate = rateFactor > 0.0 ? rateFactor : 1.0;
        // The samples between two strummed notes. With 22050 samples per beat, length 1, rate 1
        // and attribute 0.8, this is 4410.
        strumSpacing = transport_.samplesPerBeat * note.length / rate * note.attributes[kAttrVelocity] * 0.25;
        if (const double a6 = note.attributes[kAttrVelRand]; a6 != 0.0) {
            // Spreads the factor around 1: with a randomness of 0.5 it runs from 0.5 to just under
            // 1.5.
            const int32_t k = draw() % 2048;
            strumSpacing = std::max(0.0, strumSpacing * (1.0 + a6 * (k - 1024) / 1024.0));
        }
        return;
    }
    StepSettings s;
    readStepSettings(s);
    NoteSet set;
    set.fromNew = s.stepAction == kStepNewOnly || s.stepAction == kStepChordNew;
    set.count = set.fromNew ? newNoteCount_ : arp_.heldCount_;
    // Without held keys nothing plays, even if newly pressed notes are still listed.
    if (arp_.heldCount_ == 0 || set.count == 0)
        return;
    // A chance of 1 lets every draw through. The draw is made before the row is mapped, so a row
    // that turns out muted uses one up as well.
    if (static_cast<double>(draw()) / 32767.0 > s.chance)
        return;
    // The clamp keeps a shifted row away from the strum and velocity rows below -24.
    const int32_t row = std::clamp(note.noteNum + s.offset, -24, 23);
    int32_t wrapOffset = 0;
    const int32_t index = mapRow(s, set, row, wrapOffset);
    if (index < 0)
        return;
    int32_t semitones = 0;
    float velocity = 0.0f;
    if (!evaluateNotePlayback(note, semitones, velocity, true))
        return;
    // Played backwards, a step begins where its note ends.
    const double stepTime = backwards ? note.endTime() : note.timeStamp;
    const double gate = s.gatePercent * note.length / 100.0;
    // Transpose as a chord stacks the copies in one step: range 2 and shift 12 give +0, +12 and
    // +24.
    const int32_t copies = s.chordCopies ? s.range + 1 : 1;
    const bool chord = s.stepAction == kStepChord || s.stepAction == kStepChordNew;
    for (int32_t k = 0; k < copies; ++k) {
        const int32_t d = wrapOffset + semitones + k * s.shift;
        if (!chord) {
            startNote(s, set, index, note, velocity, d, stepTime, gate);
            continue;
        }
        // An inversion: the row's note and those above it, then the ones below an octave higher.
        for (int32_t j = index; j < set.count; ++j)
            startNote(s, set, j, note, velocity, d, stepTime, gate);
        // With three notes and index 1, notes 1 and 2 come first and note 0 follows an octave up.
        for (int32_t j = 0; j < index; ++j)
            startNote(s, set, j, note, velocity, d + 12, stepTime, gate);
    }
}

// Works out pitch, length and velocity of one note of a step, then hands it to the strum, to the
// static notes or to the playing ones.
void ArpPatternPlayer::startNote(const StepSettings& s, const NoteSet& set, int32_t index,
                                 const MidiNote& note, float velocity, int32_t semitones, double stepTime,
                                 double gate)
{
    const TransportState& t = transport_;
    const int32_t pitch =
        std::clamp(setPitch(set, index) + s.transpose + semitones + s.shift * arp_.transposeIndex(), 0, 127);
    const double direction = backwards ? -1.0 : 1.0;
    // The step usually lies a little behind the head, so its own time within the pass is
    // recovered: with the head at 2.01 and elapsed 2.01, a step at 2 gives 2.
    const double inPass = std::max(0.0, elapsed + (stepTime - lastPosition) * direction);
    const double rate = rateFactor > 0.0 ? rateFactor : 1.0;
    double start = 0.0;
    int64_t n = 0;
    double ppq = t.position;
    if (s.beatSync) {
        // Dividing by the rate returns to song beats. Start and end are swung separately, so swing
        // changes the length as well. The small addition keeps rounding from costing a whole
        // sample.
        const double time = (inPass + cycleStart) / rate;
        start = swingTime(t.swing, t.swingPeriod, time);
        const double end = swingTime(t.swing, t.swingPeriod, time + gate / rate);
        n = static_cast<int64_t>(std::floor((end - start) * t.samplesPerBeat + 1e-6));
        // A start already behind the transport is reported as now.
        ppq = std::max(t.position, start);
    } else {
        const double time = inPass + cycleStart;
        start = swingTime(t.swing, t.swingPeriod, time);
        const double end = swingTime(t.swing, t.swingPeriod, time + gate);
        n = static_cast<int64_t>(std::floor((end - start) / freeIncrement + 1e-6));
    }
    if (s.beatRetrig && std::abs(start - arp_.nextBeatRetrig_) <= 1e-6)
        return;
    const bool isStatic = mode() == kStatic;
    // A gate shorter than one sample makes no note, except in static mode, where the length is not
    // used.
    if (n < 1 && !isStatic)
        return;
    // Half the integer range leaves room to add the sample index without overflow.
    const int32_t length = static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX / 2));
    // The factor 2 makes a clip velocity of 0.5 neutral: 0.5 * 0.8 * 1 * 2 = 0.8.
    float v = velocity * setVelocity(set, index) * velocityScale * 2.0f;
    if (s.velocityEnabled) {
        const ArpNote* held = setHeld(set, index);
        const double age = held != nullptr ? held->age : 0.0;
        // Velocity glides to the target while the key is held. Halfway through the decay, 0.6 and
        // a target of 127 give 0.5 + 0.3 = 0.8. Without a decay time the target applies at once.
        const double f = s.velocityDecaySeconds > 0.0
                             ? std::clamp(age / (s.velocityDecaySeconds * t.sampleRate), 0.0, 1.0)
                             : 1.0;
        v = static_cast<float>(s.velocityTarget / 127.0 * f + (1.0 - f) * v);
    }
    // Not below 1/127, since MIDI reads a note-on of velocity 0 as a note-off.
    v = std::clamp(v, 1.0f / 127.0f, 1.0f);
    const auto releaseVelocity = static_cast<float>(std::clamp(note.attributes[kAttrRelVelo], 0.0, 1.0));
    // While a strum row is in force, notes are collected and flushStrum sends them once the
    // window's steps are known.
    if (strumValue != 0) {
        if (strumCount_ < kMaxNotes)
            strum_[static_cast<size_t>(strumCount_++)] = {
                &note, setHeld(set, index), pitch, v, releaseVelocity, length, strumOrder_++, startValues()};
        return;
    }
    if (!arp_.canSend())
        return;
    if (isStatic) {
        if (staticCount_ == kMaxNotes)
            return;
        const int32_t id = arp_.allocateNoteId();
        arp_.sendPatternNote(true, pitch, v, id, sampleIndex_, t.position);
        static_[static_cast<size_t>(staticCount_++)] = {pitch, id, sampleIndex_, t.position};
        return;
    }
    if (playingCount_ == kMaxNotes)
        return;
    PlayedNote played;
    played.source = &note;
    played.sourceClip = clip();
    played.values = startValues();
    played.held = setHeld(set, index);
    played.pitch = pitch;
    played.velocity = v;
    played.releaseVelocity = releaseVelocity;
    played.noteId = arp_.allocateNoteId();
    played.startPpq = ppq;
    played.startSample = sampleIndex_;
    // Inclusive end: a note of length 1 ends on the sample where it starts.
    played.endSample = sampleIndex_ + length - 1;
    startPlayedNote(played);
}

// Sorts the collected notes into strum order and delays each by one more spacing: at 4410, the
// delays are 0, 4410 and 8820. The strum value stays in force for the steps that follow.
void ArpPatternPlayer::flushStrum()
{
    if (strumCount_ == 0)
        return;
    const ArpStrumOrder before{strumValue};
    // The collection order settles equal pitches, so no two entries tie and the unstable sort
    // still gives a fixed result.
    std::sort(strum_.begin(), strum_.begin() + strumCount_, [&](const StrumNote& a, const StrumNote& b) {
        return before(a.pitch, a.order, b.pitch, b.order);
    });
    const TransportState& t = transport_;
    const bool isStatic = mode() == kStatic;
    for (int32_t i = 0; i < strumCount_; ++i) {
        const StrumNote& note = strum_[static_cast<size_t>(i)];
        // The limit is applied before the cast, which could not hold a larger number.
        const auto delay = static_cast<int32_t>(std::min(i * strumSpacing, 1e9));
        const double ppq = delay * t.beatsPerSample + t.position;
        if (!arp_.canSend())
            break;
        if (isStatic) {
            if (staticCount_ == kMaxNotes)
                break;
            const int32_t id = arp_.allocateNoteId();
            // Static notes are sent now with their later sample position and do not pass through
            // pending_.
            arp_.sendPatternNote(true, note.pitch, note.velocity, id, sampleIndex_ + delay, ppq);
            static_[static_cast<size_t>(staticCount_++)] = {note.pitch, id, sampleIndex_ + delay, ppq};
            continue;
        }
        PlayedNote played;
        played.source = note.source;
        played.sourceClip = clip();
        played.values = note.values;
        played.held = note.held;
        played.pitch = note.pitch;
        played.velocity = note.velocity;
        played.releaseVelocity = note.releaseVelocity;
        played.startPpq = ppq;
        played.startSample = sampleIndex_ + delay;
        played.endSample = played.startSample + note.length;
        // Delayed notes get their id only when they start, in startPending.
        if (delay == 0) {
            if (playingCount_ < kMaxNotes) {
                played.noteId = arp_.allocateNoteId();
                startPlayedNote(played);
            }
        } else if (pendingCount_ < kMaxNotes) {
            pending_[static_cast<size_t>(pendingCount_++)] = played;
        }
    }
    strumCount_ = 0;
}

// Starts delayed notes whose sample has come and closes the gaps they leave. While nothing can be
// sent they stay listed; if the playing list is full, a due note is dropped.
void ArpPatternPlayer::startPending()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < pendingCount_; ++i) {
        PlayedNote& note = pending_[static_cast<size_t>(i)];
        if (note.startSample <= sampleIndex_ && arp_.canSend()) {
            if (playingCount_ < kMaxNotes) {
                note.noteId = arp_.allocateNoteId();
                startPlayedNote(note);
            }
            continue;
        }
        if (kept != i)
            pending_[static_cast<size_t>(kept)] = note;
        ++kept;
    }
    pendingCount_ = kept;
}

// Both tests come before the note-on, so that no note is sent without an entry that later ends it.
// The voice link is cleared, as a voice attaches itself through getNoteExpressionValues.
void ArpPatternPlayer::startPlayedNote(const PlayedNote& note)
{
    if (!arp_.canSend() || playingCount_ == kMaxNotes)
        return;
    arp_.sendPatternNote(true, note.pitch, note.velocity, note.noteId, note.startSample, note.startPpq);
    PlayedNote& started = playing_[static_cast<size_t>(playingCount_++)];
    started = note;
    started.receiver = nullptr;
    started.receiverIndex = -1;
    startExpressions(started);
}

// Notes that fall due while nothing can be sent keep their place and end at the first chance,
// since the test also accepts end samples already past.
void ArpPatternPlayer::endNotesAt()
{
    if (!arp_.canSend())
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < playingCount_; ++i) {
        const PlayedNote& note = playing_[static_cast<size_t>(i)];
        if (note.endSample <= sampleIndex_) {
            sendNoteOff(note.pitch, note.releaseVelocity, note.noteId, sampleIndex_, transport_.position);
            continue;
        }
        if (kept != i)
            playing_[static_cast<size_t>(kept)] = note;
        ++kept;
    }
    playingCount_ = kept;
}

void ArpPatternPlayer::sendNoteOff(int32_t pitch, float velocity, int32_t noteId, int32_t sample, double ppq)
{
    arp_.sendPatternNote(false, pitch, velocity, noteId, sample, ppq);
}

// --- stopping ----------------------------------------------------------------------------------------

void ArpPatternPlayer::allNotesOff()
{
    if (!arp_.canSend()) {
        // The notes stay listed and advance calls again on the next sample, so their note-offs are
        // delayed, not lost.
        allOffPending_ = playingCount_ > 0 || pendingCount_ > 0 || allOffPending_;
        return;
    }
    allOffPending_ = false;
    // Delayed notes have had no note-on yet, so dropping them is enough.
    pendingCount_ = 0;
    for (int32_t i = 0; i < playingCount_; ++i) {
        const PlayedNote& note = playing_[static_cast<size_t>(i)];
        sendNoteOff(note.pitch, kReleaseVelocity, note.noteId, sampleIndex_, transport_.position);
    }
    playingCount_ = 0;
}

void ArpPatternPlayer::releaseStaticNotes()
{
    if (!arp_.canSend()) {
        staticOffPending_ = staticCount_ > 0 || staticOffPending_;
        return;
    }
    staticOffPending_ = false;
    for (int32_t i = 0; i < staticCount_; ++i) {
        const StaticNote& note = static_[static_cast<size_t>(i)];
        // A strummed static note may have been sent for a later sample; its note-off must not come
        // before that.
        sendNoteOff(note.pitch, kReleaseVelocity, note.noteId, std::max(sampleIndex_, note.sample),
                    std::max(note.ppq, transport_.position));
    }
    staticCount_ = 0;
}

// Silences the pattern and drops its window, but leaves elapsed and cycleStart as they are.
void ArpPatternPlayer::reset()
{
    span = 0.0;
    nextWindowStart = -1.0;
    dropStrum();
    velocityScale = 1.0f;
    allNotesOff();
    releaseStaticNotes();
}

// Sends no note-offs, so a caller must make sure that sounding notes are silenced in another way.
void ArpPatternPlayer::forgetNotes()
{
    playingCount_ = pendingCount_ = staticCount_ = 0;
    allOffPending_ = staticOffPending_ = false;
    dropStrum();
    velocityScale = 1.0f;
}

// Starts the pattern anew. A negative argument begins the pass now; otherwise a pass is placed to
// end at the given position. With factor 1, length 4 and position 16, cycleStart is 12, and the
// new pass begins when the transport reaches 16.
void ArpPatternPlayer::syncToPosition(double swungSongPosition)
{
    const TransportState& t = transport_;
    elapsed = 0.0;
    if (!clipModule().isOn(ArpClipModule::kParamBeatSync)) {
        cycleStart = applySwing(t, freeClock);
    } else if (swungSongPosition >= 0.0) {
        cycleStart = rateFactor * swungSongPosition - regionLength();
        elapsed = rateFactor * t.swungPosition - cycleStart;
    } else {
        cycleStart = t.swungPosition * rateFactor;
    }
    // Direction and elapsed must be set first, because playbackPosition depends on both.
    backwards = mode() == kReverse;
    lastPosition = playbackPosition();
    nextWindowStart = -1.0;
    span = 0.0;
    resetPlaybackCursors();
    dropStrum();
    jumpTime = -1.0;
    velocityScale = 1.0f;
    endSegment = 0;
    lastSegment = -1;
    resyncPending = 0;
    arp_.restarted_ = true;
}

void ArpPatternPlayer::onParameterChange(int32_t index, bool changed)
{
    // Drops what belongs to the old mode, such as planned jumps and held static notes, and lets
    // the next synced advance align the playhead.
    const auto modeChanged = [this] {
        endSegment = 0;
        lastSegment = -1;
        dropStrum();
        backwards = mode() == kReverse;
        nextWindowStart = -1.0;
        jumpTime = -1.0;
        velocityScale = 1.0f;
        releaseStaticNotes();
        resetPlaybackCursors();
        resyncPending = 1;
    };
    switch (index) {
    case ArpClipModule::kParamShape:
        if (changed) {
            // On leaving the pattern shape its notes must end here, because advance no longer
            // plays it.
            if (clipModule().shape() != kArpPattern)
                allNotesOff();
            updateRate();
        }
        break;
    case ArpClipModule::kParamOffset:
        if (changed && isRandomMode(mode()))
            modeChanged();
        break;
    case ArpClipModule::kParamPlaybackMode:
    case ArpClipModule::kParamPlaybackModeTime:
        modeChanged();
        break;
    case ArpClipModule::kParamRate:
    case ArpClipModule::kParamDotted:
    case ArpClipModule::kParamTriplets:
        updateRate();
        break;
    case ArpClipModule::kParamBeatSync:
        if (!changed)
            break;
        updateRate();
        if (!clipModule().isOn(ArpClipModule::kParamBeatSync)) {
            // The free clock starts from 0 and the pattern with it; going back to sync only needs
            // the alignment.
            freeClock = 0.0;
            syncToPosition(-1.0);
        } else {
            resyncPending = 1;
        }
        break;
    default:
        break;
    }
}

void ArpPatternPlayer::onClipEdit(const ClipEditAction& action)
{
    const MidiClip* c = clip();
    switch (action.kind) {
    case ClipEditAction::kRegion:
        onRegionChanged();
        break;
    case ClipEditAction::kInsertNote:
    case ClipEditAction::kRemoveNote:
        // An inserted or removed note shifts the indices of the timeline, so the cursor is
        // searched again.
        timelineCursor_ = -2;
        break;
    case ClipEditAction::kLength:
    case ClipEditAction::kMove:
        timelineCursor_ = -2;
        // The index is tested against the timeline as it is now, before the note is looked up.
        if (c != nullptr && action.newIndex < c->timeline.size())
            resetExpressionCursors(c->timeline[static_cast<size_t>(action.newIndex)].note.get());
        break;
    case ClipEditAction::kExpressionPoint:
    case ClipEditAction::kExpressionList:
        if (c != nullptr && action.itemIndex < c->timeline.size())
            resetExpressionCursors(c->timeline[static_cast<size_t>(action.itemIndex)].note.get());
        break;
    case ClipEditAction::kMute:
        if (c != nullptr && action.itemIndex < c->timeline.size()) {
            const MidiNote& note = *c->timeline[static_cast<size_t>(action.itemIndex)].note;
            // playNotes skips muted notes, so the end item of this row would no longer undo its
            // effect; it is undone here.
            if (note.muted && note.noteNum == kStrumRow)
                dropStrum();
            else if (note.muted && note.noteNum == kVelocityRow)
                velocityScale = 1.0f;
        }
        break;
    case ClipEditAction::kAutomationPoint:
    case ClipEditAction::kAutomationLane:
        updateLane(action.number);
        break;
    default:
        break;
    }
}

// Decides how play goes on after the region moved: the one-shot ends if its next position falls
// outside, a pattern that does not follow the song starts anew, and otherwise the playhead is
// aligned again.
void ArpPatternPlayer::onRegionChanged()
{
    resetPlaybackCursors();
    jumpTime = -1.0;
    endSegment = 0;
    lastSegment = -1;
    const bool synced = clipModule().isOn(ArpClipModule::kParamBeatSync);
    if (!followSong || !synced) {
        lastPosition = playbackPosition();
        nextWindowStart = -1.0;
    }
    const MidiClip* c = clip();
    if (c == nullptr)
        return;
    const double next = backwards ? lastPosition - span : lastPosition + span;
    const bool outside = next < c->regionStartBeats || next >= c->regionEndBeats;
    if (outside && mode() == kOneShot) {
        arp_.patternFinished_ = true;
        reset();
        return;
    }
    if (outside && !followSong) {
        syncToPosition(-1.0);
        return;
    }
    nextWindowStart = -1.0;
    if (synced)
        resyncPending = 1;
    else
        lastPosition = playbackPosition();
}

// Must run while the held note still exists, since its expressions are read here. Playing, delayed
// and collected notes can each point to it.
void ArpPatternPlayer::removeNoteReferences(const ArpNote* held)
{
    // The notes keep the held note's values of this moment.
    const auto forget = [held](auto& note) {
        if (note.held != held)
            return;
        for (int32_t e = 0; e < kNumExpressions; ++e)
            note.values[static_cast<size_t>(e)] = held->getExpression(e);
        note.held = nullptr;
    };
    for (int32_t i = 0; i < playingCount_; ++i)
        forget(playing_[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < pendingCount_; ++i)
        forget(pending_[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < strumCount_; ++i)
        forget(strum_[static_cast<size_t>(i)]);
}

// Call once after each block. A note ending at sample 700 of a 512-sample block ends at 188 of the
// next. Start samples of sounding notes may become negative.
void ArpPatternPlayer::endBlock(int32_t blockLength)
{
    for (int32_t i = 0; i < playingCount_; ++i) {
        playing_[static_cast<size_t>(i)].startSample -= blockLength;
        playing_[static_cast<size_t>(i)].endSample -= blockLength;
    }
    for (int32_t i = 0; i < pendingCount_; ++i) {
        pending_[static_cast<size_t>(i)].startSample -= blockLength;
        pending_[static_cast<size_t>(i)].endSample -= blockLength;
    }
    for (int32_t i = 0; i < staticCount_; ++i)
        static_[static_cast<size_t>(i)].sample -= blockLength;
}

// Feeds the step actions that play newly pressed notes only. Once the list is full, further notes
// are ignored.
void ArpPatternPlayer::addNewNote(int32_t pitch, float velocity)
{
    if (newNoteCount_ < kMaxNotes)
        newNotes_[static_cast<size_t>(newNoteCount_++)] = {pitch, velocity};
}

// Adapts what is left of the notes to a new tempo: with a ratio of 0.5, an end 1000 samples ahead
// moves to 500. Positions at or before 0 are already due and stay.
void ArpPatternPlayer::scaleRemainingSamples(double ratio)
{
    // The tempo arrives with a block: its first sample (index 0) is now.
    const auto scaled = [ratio](int32_t sample) {
        return static_cast<int32_t>(std::clamp(std::round(sample * ratio), 0.0, 1e9));
    };
    for (int32_t i = 0; i < playingCount_; ++i) {
        PlayedNote& note = playing_[static_cast<size_t>(i)];
        if (note.endSample > 0)
            note.endSample = scaled(note.endSample);
    }
    for (int32_t i = 0; i < pendingCount_; ++i) {
        PlayedNote& note = pending_[static_cast<size_t>(i)];
        if (note.startSample > 0) {
            // Start and length are scaled separately, so rounding cannot place the end before the
            // start.
            const int32_t length = note.endSample - note.startSample;
            note.startSample = scaled(note.startSample);
            note.endSample =
                note.startSample + static_cast<int32_t>(std::clamp(std::round(length * ratio), 0.0, 1e9));
        } else if (note.endSample > 0) {
            note.endSample = scaled(note.endSample);
        }
    }
}
