// Running clips, sample by sample: plays, their clocks and windows, and the notes they sound.
#include "source/Core/Math/ClipRate.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Clips/NotePlayback.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions closer than this count as the same.
constexpr double kSamePosition = 0.0001;
// Items are taken as this much later than they lie (earlier for a reversed play), so that an item
// on a sample's boundary falls into the same sample however the song position was summed up.
constexpr double kItemEdge = 1e-9;

// `x` wrapped into [start, start + length).
double wrapInto(double x, double start, double length)
{
    // fmod keeps the sign of its first argument, so a place before the start comes out negative
    // and is lifted by one length: -1 in a region of 4 from 0 becomes 3. The length must be above
    // zero, which the callers check first.
    double r = std::fmod(x - start, length);
    if (r < 0.0)
        r += length;
    return start + r;
}

}  // namespace

// --- the slot's settings -----------------------------------------------------------------------------

int32_t MidiClipModule::steppedValue(int32_t index) const
{
    return static_cast<int32_t>(std::floor(param(index).plain + 0.5));
}

int32_t MidiClipModule::playbackMode() const
{
    return std::clamp(static_cast<int32_t>(param(kParamPlaybackMode).plain + 0.5), 0, 8);
}

namespace {

// The slot's value shifted by the player's bipolar setting.
double effectiveValue(double own, const ClipPlayer* player, int32_t playerIndex)
{
    const double c = std::clamp(own, 0.0, 1.0);
    if (!player)
        return c;
    // The player's setting leaves the value alone at 0.5 and shifts it by up to 1 either way: 0.3
    // with a setting of 0.6 gives 0.3 + 1.2 - 1 = 0.5.
    return std::clamp(c + 2.0 * player->param(playerIndex).normalized - 1.0, 0.0, 1.0);
}

}  // namespace

bool MidiClipModule::updateRate(bool useModifier)
{
    const double own = param(kParamRate).normalized;
    const double rate =
        useModifier ? effectiveValue(own, player, ClipPlayer::kParamRate) : std::clamp(own, 0.0, 1.0);
    if (rate == rateValue)
        return false;
    rateValue = rate;
    return true;
}

int32_t MidiClipModule::transposeSemitones() const
{
    const double x = effectiveValue(param(kParamTranspose).normalized, player, ClipPlayer::kParamTranspose);
    // Cuts towards zero, so 2.7 and -2.7 give 2 and -2 semitones. startNote asks once per note, so
    // a note that sounds keeps its pitch when the setting moves.
    return static_cast<int32_t>(std::trunc(toPlainValue(kParamTranspose, x)));
}

void MidiClipModule::changeCounts(int32_t playing, int32_t queued, bool span)
{
    int32_t& p = span ? spanPlayingCount : playingCount;
    int32_t& q = span ? spanQueuedCount : queuedCount;
    // The counts stop at zero. A playing clip outranks a queued one in the published state: 2 for
    // playing, 1 for queued, 0 for neither.
    p = std::max(0, p + playing);
    q = std::max(0, q + queued);
    (span ? spanPlayState : playState).store(p >= 1 ? 2 : (q > 0 ? 1 : 0), std::memory_order_relaxed);
}

// --- plays -------------------------------------------------------------------------------------------

int32_t ClipPlayer::playbackMode(const ClipPlay& play) const
{
    return play.module->playbackMode();
}

void ClipPlayer::computeRate(ClipPlay& play)
{
    const MidiClipModule& module = *play.module;
    play.beatSync = module.isOn(MidiClipModule::kParamBeatSync);
    if (play.beatSync) {
        // The rate runs over 43 steps, 0 to 42, rounded to the nearest: 0.5 gives step 21.
        const auto index = static_cast<int>(module.rateValue * 42.0 + 0.5);
        const double factor = clipRateToBeats(index, module.isOn(MidiClipModule::kParamDotted),
                                              module.isOn(MidiClipModule::kParamTriplets));
        // A new factor moves the clip's place against the song, so the play is lined up again at
        // its next clock step and its drawn segment is dropped.
        if (factor != play.rateFactor) {
            play.rateFactor = factor;
            play.resync = 1;
            play.forgetRandomState();
        }
        return;
    }
    const double milliseconds = clipRateToPercent(module.rateValue);
    // Clip beats that pass per sample: 500 milliseconds a beat at 48000 Hz gives 1/24000.
    play.freeStep = 1.0 / (milliseconds * 0.001 * transport_->sampleRate);
}

double ClipPlayer::currentPosition(const ClipPlay& play) const
{
    const MidiClip& clip = *play.module->clip;
    const double s = clip.regionStartBeats;
    const double e = clip.regionEndBeats;
    const double length = e - s;
    if (!(length > 0.0))
        return s;
    const int32_t mode = playbackMode(play);
    if (mode == kReverse) {
        const double origin = play.playStart == 0.0 ? e : s + play.playStart;
        // Into (S, E].
        return e - (wrapInto(e - (origin - play.clipTime), s, length) - s);
    }
    const double forward = wrapInto(s + play.playStart + play.clipTime, s, length);
    // On its way back a pendulum mirrors the forward place: in a region from 0 to 4, a forward
    // place of 1 becomes 3.
    return mode == kPendulum && play.reverse ? e - (forward - s) : forward;
}

void ClipPlayer::startPlay(const ClipLaunch& launch)
{
    // When every place is taken the launch is dropped. Otherwise a freed record is reused, and the
    // pool grows by one if none is free.
    if (playingCount_ == kPlayCapacity)
        return;
    ClipPlay* record = nullptr;
    for (ClipPlay& candidate : playPool_)
        if (candidate.free) {
            record = &candidate;
            break;
        }
    if (!record && playPool_.size() < kPlayCapacity)
        record = &playPool_.emplace_back();
    if (!record)
        return;
    ClipPlay& play = *record;
    play.reset();
    play.free = false;
    const bool extra = launch.slot == kExtraClipSlot;
    play.module = extra ? extraClip_.get() : clips_[static_cast<size_t>(launch.slot)].get();
    play.slot = launch.slot;
    play.kind = launch.kind;
    play.keyOffset = launch.keyOffset;
    // For this kind the key moves the start point instead of the pitch: key offset 3 with a grid
    // of 0.25 beats starts 0.75 beats later. startNote leaves the offset out of the pitch to
    // match.
    if (launch.kind == ClipLaunch::kSpanOffset)
        play.spanOffset = launch.keyOffset * offsetQuantizeBeats();
    MidiClipModule& module = *play.module;
    const int32_t mode = module.playbackMode();
    // 0.5 is the neutral scale, because startNote multiplies by twice this number.
    play.velocityScale = module.isOn(MidiClipModule::kParamVelocityTrigger) ? launch.velocity : 0.5f;
    play.followSong = !module.isOn(MidiClipModule::kParamLaunchRetrig);
    play.reverse = mode == kReverse;

    const bool useModifier = !extra && launch.slot != recordingClipIndex();
    module.updateRate(useModifier);
    module.updateStartOffset(offsetQuantizeBeats(), useModifier, true);
    const MidiClip& clip = *module.clip;
    const double s = clip.regionStartBeats;
    const double e = clip.regionEndBeats;
    const double length = clip.regionLength();
    play.startOffset = module.startOffset;
    play.playStart = length > 0.0 ? wrapInto(play.startOffset + play.spanOffset, 0.0, length) : 0.0;
    play.rateFactor = 0.0;  // makes computeRate take the slot's rate
    computeRate(play);
    play.resync = 0;
    play.prePlay = true;
    play.restored = launch.restored ? 1 : 0;
    play.position = currentPosition(play);
    module.changeCounts(1, 0, play.isSpan());

    if (!play.beatSync) {
        if (!play.followSong) {
            const double offset = clip.effectiveRegionOffset();
            // The first window starts here. A reversed play with no offset has to begin at the
            // region end, since it enters the region from above.
            play.nextStart = play.reverse && offset == 0.0 ? e : s + offset;
        } else if (length > 0.0) {
            play.clipTime = std::fmod(
                applySwing(*transport_, transport_->beatsPerSample * transport_->sampleCounter), length);
            // Moving the base back by the same amount keeps later clock steps, which take the clip
            // time as clock minus base, in agreement with this place.
            play.songBase -= play.clipTime;
            if (mode == kPendulum)
                play.reverse = static_cast<int64_t>(std::floor(play.clipTime / length)) % 2 != 0;
        }
    } else if (play.followSong && mode != kStatic) {
        syncToSongPosition(play);
    } else {
        // The clip time then counts from zero: at song position 10 with a factor of 2 the base is
        // 20, and one beat later the clock reads 22, a clip time of 2.
        play.songBase = transport_->swungPosition * play.rateFactor;
    }

    if (mode == kStatic) {
        const double at = s + play.playStart;
        for (const MidiClip::TimelineItem& item : clip.timeline) {
            const MidiNote& note = *item.note;
            if (item.kind == MidiClip::kNoteOnItem && note.timeStamp <= at && at < note.endTime() &&
                !note.muted && note.recordState == 0)
                startNote(play, note, at - note.timeStamp);
        }
    }
    if (stopped_)
        startPending();
    // Appended at the end, so the list is in order of start. The choice of lane owners and the
    // published clip order rely on that.
    playing_[playingCount_++] = &play;
    takeLanes(play);
    publishActiveClips();
    updatePlaybackWork();
}

void ClipPlayer::endPlay(ClipPlay& play, bool cutNotes)
{
    // Notes that may run on become scheduled note-offs, which no longer need the play. The lanes
    // are handed on before the record is freed, so that no lane keeps pointing at a record a later
    // launch may reuse.
    endAllNotes(play, !cutNotes);
    handOnLanes(play);
    play.module->changeCounts(-1, 0, play.isSpan());
    if (play.slot >= 0 && play.slot < kNumClips && play.module->playingCount == 0 &&
        play.module->spanPlayingCount == 0)
        slotPositions_[static_cast<size_t>(play.slot)].store(-1.0, std::memory_order_relaxed);
    play.free = true;
    const auto end = playing_.begin() + static_cast<ptrdiff_t>(playingCount_);
    const auto it = std::find(playing_.begin(), end, &play);
    if (it != end) {
        std::move(it + 1, end, it);
        --playingCount_;
    }
    publishActiveClips();
    updatePlaybackWork();
}

void ClipPlayer::publishSlotPositions(bool starts)
{
    std::array<double, kNumClips> shown;
    shown.fill(-1.0);
    uint32_t normal = 0;
    uint32_t seen = 0;
    for (size_t i = 0; i < playingCount_; ++i) {
        const ClipPlay& play = *playing_[i];
        if (play.slot < 0 || play.slot >= kNumClips)
            continue;
        const uint32_t bit = 1u << play.slot;
        auto& value = shown[static_cast<size_t>(play.slot)];
        if (starts) {
            if ((seen & bit) == 0)
                value = play.playStart;
        } else if (play.kind == ClipLaunch::kNormal) {
            value = play.position;
            normal |= bit;
        } else if ((normal & bit) == 0 && (seen & bit) == 0) {
            value = play.position;
        }
        seen |= bit;
    }
    auto& target = starts ? slotStartPositions_ : slotPositions_;
    for (size_t slot = 0; slot < shown.size(); ++slot)
        target[slot].store(shown[slot], std::memory_order_relaxed);
}

void ClipPlayer::publishActiveClips()
{
    uint64_t order = 0;
    uint64_t count = 0;
    uint32_t seen = 0;
    for (size_t i = 0; i < playingCount_; ++i) {
        const ClipPlay& play = *playing_[i];
        if (play.kind != 0 || play.slot < 0 || play.slot >= kNumClips || (seen & (1u << play.slot)) != 0)
            continue;
        seen |= 1u << play.slot;
        // Four bits per slot in order of start, with the count in the top four: slot 3 followed by
        // slot 5 gives 0x53 and a count of 2. One word holds both, so a reader gets an order and
        // its count from the same moment.
        order |= static_cast<uint64_t>(play.slot) << (4 * count);
        ++count;
    }
    activeOrder_.store(order | (count << 60), std::memory_order_release);
}

// Sets the base so that clock minus base gives the clip time, either going on from where the play
// stood or finding the place the song dictates. It then decides whether the play has jumped, in
// which case its notes are cut and those lying over the new place are started part way.
void ClipPlayer::syncToSongPosition(ClipPlay& play)
{
    const double t = transport_->swungPosition * play.rateFactor;
    resetCursors(play);
    if (!play.followSong) {
        // The clip goes on from where the last sample took it.
        play.songBase = t - (play.clipTime + play.span);
        play.clipTime = t - play.songBase;
        play.resync = 0;
        return;
    }
    const MidiClip& clip = *play.module->clip;
    const double length = clip.regionLength();
    if (!(length > 0.0)) {
        play.resync = 0;
        return;
    }
    // The base is the last whole multiple of the length: clock 10 and length 4 give base 8 and
    // clip time 2. Before the song's start fmod is negative, so one more length comes off: -1
    // gives base -4 and clip time 3.
    play.songBase = t - std::fmod(t, length);
    if (t < 0.0)
        play.songBase -= length;
    play.clipTime = t - play.songBase;
    const bool wasReverse = play.reverse;
    const int32_t mode = playbackMode(play);
    if (mode == kPendulum)
        play.reverse =
            static_cast<int64_t>(std::floor((play.clipTime + play.songBase + play.playStart) / length)) % 2 !=
            0;
    const double p = currentPosition(play);
    if (play.resync == 2) {
        play.position = p;
        play.nextStart = -1.0;
    }
    // Where the last sample left off. A re-sync that lands within 0.0001 of it keeps the sounding
    // notes, unless the direction changed, which counts as a jump too.
    const double lastEnd = play.reverse ? play.position - play.span : play.position + play.span;
    const bool moved = play.resync <= 1 && std::fabs(p - lastEnd) >= kSamePosition;
    if (moved || play.reverse != wasReverse) {
        endAllNotes(play, false);
        play.position = p;
        play.nextStart = -1.0;
        play.prePlay = true;
    }
    play.resync = 0;
}

// The order of the steps matters. Rates and the recorded play are settled first because the
// windows depend on them, then each clock moves and sets its window, then lanes and notes read the
// windows, and changed start points are taken over last.
void ClipPlayer::renderSample()
{
    const double grid = offsetQuantizeBeats();
    for (int32_t slot = 0; slot < kNumClips; ++slot) {
        MidiClipModule& module = *clips_[static_cast<size_t>(slot)];
        const bool useModifier = slot != recordingClipIndex();
        if (module.updateRate(useModifier))
            for (size_t i = 0; i < playingCount_; ++i)
                if (playing_[i]->slot == slot)
                    computeRate(*playing_[i]);
        module.updateStartOffset(grid, useModifier, false);
    }

    recordedPlay_ = findRecordedPlay();
    if (recordingLanesDirty_ || recordedPlay_ != lanesRecordedPlay_) {
        recordingLanesDirty_ = false;
        lanesRecordedPlay_ = recordedPlay_;
        reassignLanes();
    }
    recordPassRan_ = false;
    if (!recordedPlay_ && recordNext_ >= 0.0) {
        // The recorded slot stopped: what the recording play sounds runs to its ends.
        endAllNotes(recordingPlay_, true);
        resetCursors(recordingPlay_);
        recordNext_ = -1.0;
    }

    const TransportState& t = *transport_;
    // From here this sample's free clocks count as moved; endNoteWithTail reads this to decide
    // whether to add a step.
    clocksAdvanced_ = true;
    for (size_t i = 0; i < playingCount_; ++i) {
        ClipPlay& play = *playing_[i];
        if (playbackMode(play) == kStatic || !(play.module->clip->regionLength() > 0.0))
            continue;
        double f = 0.0;
        double e = 0.0;
        if (play.beatSync) {
            f = play.rateFactor * t.swungPosition;
            // Clip time that this sample covers, taken as a difference of swung positions so that
            // swing stretches and shortens the windows with it.
            e = (applySwing(t, t.position + t.beatsPerSample) - t.swungPosition) * play.rateFactor;
            if (play.resync == 0)
                play.clipTime = f - play.songBase;
            else
                syncToSongPosition(play);
        } else {
            play.freeTime += play.freeStep;
            f = applySwing(t, play.freeTime);
            e = applySwing(t, play.freeTime + play.freeStep) - f;
            play.clipTime = f - play.songBase;
        }
        const int32_t mode = playbackMode(play);
        const bool random = mode == kRandom || mode == kRandomNoDup || mode == kRandomEnd;
        // The play keeps its former position until the call returns, as forwardWindow compares the
        // new place with it. The window functions may also play pieces themselves when a pass or
        // segment ends inside the sample.
        play.position = random ? randomWindow(play, f, e) : forwardWindow(play, f, e);
        play.span = e;
    }
    publishSlotPositions(false);

    // Lanes go first, because playPiece clears the window they read. It also puts a controller
    // ahead of the notes of the same window.
    playLanes();
    for (size_t i = 0; i < playingCount_; ++i)
        playPiece(*playing_[i]);
    editedNoteCount_ = 0;

    // A changed start offset is taken over at an Offset Quantize line within the next two samples.
    for (size_t i = 0; i < playingCount_; ++i) {
        ClipPlay& play = *playing_[i];
        if (play.module->startOffset == play.startOffset)
            continue;
        const double p = play.position;
        // With a grid of 0.25, position 0.999 and span 0.001, the place two spans ahead is in step
        // 4 while the play is in step 3, so the change is taken over now.
        if (std::floor((p + 2.0 * play.span) / grid) <= std::floor(p / grid))
            continue;
        const double length = play.module->clip->regionLength();
        play.startOffset = play.module->startOffset;
        play.playStart = length > 0.0 ? wrapInto(play.startOffset + play.spanOffset, 0.0, length) : 0.0;
        play.resync = 1;
    }
    publishSlotPositions(true);
    setMetronomeActive(recordPassRan_);
}

// Works out the piece of the clip this sample covers, for reversed and pendulum plays too, and
// returns the position. A window starts at nextStart, where the last one ended, so that rounding
// in the clock leaves no gap or overlap; -1 there means that the play moved and starts from its
// position.
double ClipPlayer::forwardWindow(ClipPlay& play, double f, double e)
{
    // Growing comes before the bounds are read, so the pass meets the new end and doesn't wrap.
    if (&play == recordedPlay_ && !play.reverse &&
        std::trunc(std::clamp(param(kParamRecordMode).plain, 0.0, 1.0) + 0.5) == 1.0)
        extendRecordedRegion(play, e);
    const MidiClip& clip = *play.module->clip;
    const double s = clip.regionStartBeats;
    const double end = clip.regionEndBeats;
    const double length = end - s;
    const int32_t mode = playbackMode(play);
    const bool pendulum = mode == kPendulum;

    bool passEnded = false;
    // A pass that ends within the items' edge ends now, so that the next pass's first items keep
    // their sample.
    if (play.clipTime + kItemEdge >= length) {
        // Clip time falls back by one length. Inside the items' edge the difference can be just
        // below zero, hence the floor at 0.
        play.songBase += length;
        play.clipTime = std::max(0.0, f - play.songBase);
        resetCursors(play);
        if (pendulum && play.playStart == 0.0)
            play.reverse = !play.reverse;
        if (play.reverse && play.playStart == 0.0)
            play.nextStart = end;
        else if (pendulum && play.playStart != 0.0 && play.reverse)
            play.nextStart = end - play.playStart;
        else
            play.nextStart = s + play.playStart;
        passEnded = true;
    }

    double p = currentPosition(play);
    // A position against the direction of travel means that it wrapped. The notes then run to
    // their ends instead of being cut, and the cursors look for their items anew.
    const bool behind = play.reverse ? p > play.position : p < play.position;
    if (std::fabs(p - play.position) >= kSamePosition &&
        (behind || (passEnded && pendulum && play.playStart == 0.0))) {
        endAllNotes(play, true);
        resetCursors(play);
        if (mode == kOneShot) {
            if (!play.stopRequested) {
                play.stopRequested = true;
                ClipLaunch stop;
                stop.slot = play.slot;
                stop.kind = play.kind;
                stop.keyOffset = play.keyOffset;
                stop.forceStop = true;
                stop.restored = play.restored != 0;
                triggerClip(stop, false);
            }
            play.nextStart = -1.0;
            return p;
        }
        // With a start offset the region end comes in the middle of a pass. In a region of 0 to 4
        // with start 3, the position wraps to 0 at clip time 1, and the pass goes on until clip
        // time 4.
        if (!passEnded) {
            if (pendulum) {
                play.reverse = !play.reverse;
                p = currentPosition(play);
            }
            play.nextStart = play.reverse ? end : s;
        }
    }

    if (mode == kRandomStart) {
        const auto n =
            static_cast<int32_t>(std::floor(length / cliplaunch::segmentBeats(play.module->steppedValue(
                                                         MidiClipModule::kParamPlaybackModeTime))));
        // The pass ends in this sample, and one of n segments is drawn for the next start. With 4
        // segments of 1 beat and k = 1 the base moves by 3, so the clip time falls from about 4 to
        // about 1.
        if (length <= play.clipTime + e && n > 1) {
            const double g =
                cliplaunch::segmentBeats(play.module->steppedValue(MidiClipModule::kParamPlaybackModeTime));
            const int32_t k = ThreadNoteDraws::current().draw() % n;
            play.songBase += (n - k) * g;
            play.clipTime = f - play.songBase;
            p = currentPosition(play);
            resetCursors(play);
            play.nextStart = p;
        }
    }

    const double start = play.nextStart >= 0.0 ? play.nextStart : p;
    if (!play.reverse) {
        // A window stops at the start point or at the region end, whichever comes next, since the
        // pass or the region wraps there. In a region of 0 to 4 with start 3, a window that begins
        // at 1 can reach 3 at most.
        const double boundary = start < s + play.playStart ? s + play.playStart : end;
        play.windowStart = start;
        play.windowEnd = std::max(start, std::min(p + e, boundary));
        play.nextStart = play.windowEnd;
        // A pass from the region start that ends inside this sample: the last piece of this pass
        // and the first of the next both play now, so that the next pass's first items keep the
        // sample at which their clip time is reached.
        const double carry = p + e - end;
        // In a region of 0 to 4 with position 3.995 and a sample of 0.01 the carry is 0.005: the
        // piece up to 4 plays here, and the window left for the caller covers 0 to 0.005 of the
        // next pass.
        if (boundary == end && play.playStart == 0.0 && !pendulum && mode != kOneShot && carry > kItemEdge) {
            playPiece(play);
            play.songBase += length;
            // Slightly negative for now. The position returned then lies just before the region
            // start, so that the next sample sees a move forward and not another wrap.
            play.clipTime -= length;
            resetCursors(play);
            endAllNotes(play, true);
            play.windowStart = s;
            play.windowEnd = s + carry;
            play.nextStart = play.windowEnd;
            return s + play.clipTime;
        }
    } else {
        const double turn = pendulum ? end - play.playStart : s + play.playStart;
        const double boundary = start > turn ? turn : s;
        // Reversed windows are stored with their lower edge in windowStart as well, so the play
        // enters at windowEnd and the next window goes on from windowStart.
        play.windowEnd = start;
        play.windowStart = std::min(start, std::max(p - e, boundary));
        play.nextStart = play.windowStart;
    }
    return p;
}

double ClipPlayer::randomWindow(ClipPlay& play, double f, double e)
{
    const double g =
        cliplaunch::segmentBeats(play.module->steppedValue(MidiClipModule::kParamPlaybackModeTime));
    const auto n = static_cast<int32_t>(std::floor(play.module->clip->regionLength() / g));
    // Fewer than two whole segments: the region loops as in Normal.
    if (n < 2)
        return forwardWindow(play, f, e);
    return playbackMode(play) == kRandomEnd ? randomEndWindow(play, f, e, g, n)
                                            : randomSegmentWindow(play, f, e, g, n);
}

namespace {

// How far `p` lies from `from`, the shorter way round a region of `length`.
double distanceAround(double p, double from, double length)
{
    // In a region of 4, going from 3.9 to 0.1 gives -3.8, which becomes 0.2, so a wrap isn't taken
    // for a jump.
    double d = p - from;
    if (d > 0.5 * length)
        d -= length;
    else if (d < -0.5 * length)
        d += length;
    return d;
}

}  // namespace

// Plays a segment to its end and then moves the base so that the clip time lands on the drawn one.
// randomTarget holds the current segment and segmentEnd its end, with a negative end meaning that
// none is chosen yet.
double ClipPlayer::randomSegmentWindow(ClipPlay& play, double f, double e, double g, int32_t n)
{
    const MidiClip& clip = *play.module->clip;
    const double s = clip.regionStartBeats;
    const double length = clip.regionLength();
    // The clip time stays within one pass; the position runs on across the wrap.
    if (play.clipTime >= length || play.clipTime < 0.0) {
        play.songBase += std::floor(play.clipTime / length) * length;
        play.clipTime = f - play.songBase;
    }
    const double p = currentPosition(play);
    const bool away =
        play.nextStart >= 0.0 && std::fabs(distanceAround(p, play.nextStart, length)) > e + kSamePosition;
    const bool outside = play.segmentEnd >= 0.0 && (p + kSamePosition < s + play.randomTarget * g ||
                                                    p > play.segmentEnd + kSamePosition);
    if (away || outside) {
        // Moved by a re-sync or a region change: the notes run to their ends and the segment is
        // the one the play stands in now.
        endAllNotes(play, true);
        resetCursors(play);
        play.forgetRandomState();
        play.nextStart = -1.0;
    }
    if (play.segmentEnd < 0.0) {
        // c can equal n when the play stands past the last whole segment; that remainder ends at
        // the region end.
        const int32_t c = std::clamp(static_cast<int32_t>(std::floor((p - s) / g)), 0, n);
        play.randomTarget = c;
        play.segmentEnd = std::min(s + (c + 1) * g, clip.regionEndBeats);
    }
    const double start = play.nextStart >= 0.0 ? play.nextStart : p;
    if (p + e <= play.segmentEnd + kItemEdge) {
        play.windowStart = start;
        play.windowEnd = std::max(start, std::min(p + e, play.segmentEnd));
        play.nextStart = play.windowEnd;
        return p;
    }
    // The segment ends in this sample: its rest plays, its notes run to their ends, and the drawn
    // segment plays from its start for the rest of the sample.
    play.windowStart = start;
    play.windowEnd = std::max(start, play.segmentEnd);
    playPiece(play);
    endAllNotes(play, true);
    const int32_t c = play.randomTarget;
    const int32_t draw = ThreadNoteDraws::current().draw();
    int32_t r = draw % n;
    if (playbackMode(play) == kRandomNoDup) {
        // One draw fewer, with the current segment stepped over: for n = 4 and c = 1 the draws 0,
        // 1 and 2 become 0, 2 and 3.
        r = draw % (n - 1);
        if (r >= c)
            ++r;
    }
    const double target = s + r * g;
    const double carry = p + e - play.segmentEnd;
    // The jump in position is taken out of the base: from an end of 2 to a target of 3 the base
    // drops by 1 and the clip time gains 1.
    play.songBase -= target - play.segmentEnd;
    play.clipTime = f - play.songBase;
    resetCursors(play);
    play.randomTarget = r;
    play.segmentEnd = target + g;
    play.windowStart = target;
    play.windowEnd = std::min(target + carry, play.segmentEnd);
    play.nextStart = play.windowEnd;
    return currentPosition(play);
}

// randomTarget here is the number of segments after which the pass ends, counted in clip time, and
// 0 lets it run to the region's full length.
double ClipPlayer::randomEndWindow(ClipPlay& play, double f, double e, double g, int32_t n)
{
    const MidiClip& clip = *play.module->clip;
    const double length = clip.regionLength();
    const double p = currentPosition(play);
    if (play.nextStart >= 0.0 && std::fabs(distanceAround(p, play.nextStart, length)) > e + kSamePosition) {
        endAllNotes(play, true);
        resetCursors(play);
        play.forgetRandomState();
        play.nextStart = -1.0;
    }
    // Segments are counted in clip time, from the start point.
    if (play.lastSegment < 0) {
        const auto k = static_cast<int32_t>(std::floor(play.clipTime / g));
        play.lastSegment = k;
        // From segment k the end is drawn among k + 1 to n: for n = 4 and k = 1 that is 2, 3 or 4.
        play.randomTarget = k < n ? k + 1 + ThreadNoteDraws::current().draw() % (n - k) : 0;
    }
    const double boundary = play.randomTarget > 0 ? play.randomTarget * g : length;
    const double start = play.nextStart >= 0.0 ? play.nextStart : p;
    const double lead = distanceAround(p, start, length);
    const double reach = play.clipTime + e - boundary;
    if (reach <= kItemEdge) {
        setForwardWindow(play, start, lead + std::min(e, boundary - play.clipTime));
        return p;
    }
    // The drawn segment ends in this sample: its rest plays, its notes run to their ends, and the
    // play goes on from its start point for the rest of the sample, no longer following the song.
    setForwardWindow(play, start, lead + std::max(0.0, boundary - play.clipTime));
    playPiece(play);
    endAllNotes(play, true);
    resetCursors(play);
    play.followSong = false;
    // The clip time starts over near zero, so the new pass counts its segments from 0 and the draw
    // covers 1 to n.
    play.songBase += boundary;
    play.clipTime = f - play.songBase;
    play.lastSegment = 0;
    play.randomTarget = 1 + ThreadNoteDraws::current().draw() % n;
    setForwardWindow(play, clip.regionStartBeats + play.playStart, reach);
    return currentPosition(play);
}

void ClipPlayer::setForwardWindow(ClipPlay& play, double from, double length)
{
    const MidiClip& clip = *play.module->clip;
    const double end = clip.regionEndBeats;
    double to = from + std::max(length, 0.0);
    // A window that ends right at the region end leaves the wrap to the next sample, where the
    // notes sounding at the end are due to stop.
    if (to > end) {
        // In a region of 0 to 4, a window from 3.99 over 0.02 beats plays 3.99 to 4 here and
        // leaves 0 to 0.01 as the window to play next.
        play.windowStart = from;
        play.windowEnd = std::max(from, end);
        playPiece(play);
        endAllNotes(play, true);
        resetCursors(play);
        from = clip.regionStartBeats;
        to = from + (to - end);
    }
    play.windowStart = from;
    play.windowEnd = to;
    play.nextStart = to;
}

// Plays the current window once and clears it, so a window function can play one piece and set
// another within a sample. Notes that began before the window start first, as the window itself
// holds just the items inside it, and the recording follows before the clearing because it copies
// the window.
void ClipPlayer::playPiece(ClipPlay& play)
{
    if (!play.hasWindow())
        return;
    if (play.prePlay)
        prePlayNotes(play);
    if (editedNoteCount_ != 0)
        startEditedNotes(play);
    if (play.windowStart < play.windowEnd)
        playWindow(play);
    sendNoteExpressions(play);
    if (&play == recordedPlay_)
        followRecordedWindow(play);
    play.windowStart = play.windowEnd = -1.0;
}

const MidiClip& ClipPlayer::notesOf(const ClipPlay& play) const
{
    return &play == &recordingPlay_ ? *recordingClip_ : *play.module->clip;
}

// --- the recording pass --------------------------------------------------------------------------------

ClipPlay* ClipPlayer::findRecordedPlay()
{
    const int32_t recorded = recordingClipIndex();
    if (recorded < 0 || recorded >= kNumClips)
        return nullptr;
    for (size_t i = 0; i < playingCount_; ++i)
        if (playing_[i]->slot == recorded && playing_[i]->kind == ClipLaunch::kNormal)
            return playing_[i];
    return nullptr;
}

void ClipPlayer::extendRecordedRegion(ClipPlay& play, double e)
{
    MidiClip& clip = *play.module->clip;
    const double s = clip.regionStartBeats;
    const double end = clip.regionEndBeats;
    const double length = end - s;
    if (!(length > 0.0))
        return;
    double reach = currentPosition(play) + e;
    // A pass from the region start that would end now reaches past the end instead.
    if (play.playStart == 0.0 && play.clipTime + kItemEdge >= length)
        reach = std::max(reach, s + play.clipTime + e);
    if (!(reach > end))
        return;
    constexpr double kStep = 1.0 / 32.0;
    // Grows in steps of 1/32 beat, so the region isn't changed in every sample: a reach of 4.001
    // gives 129 / 32 = 4.03125.
    double grown = std::ceil(reach / kStep) * kStep;
    if (grown <= end)
        grown = end + kStep;
    ClipEditAction region = ClipEditAction::region(s, grown, clip.effectiveRegionOffset());
    clip.applyEditAction(region, MidiClip::Growth::Refused);
    recordingClip_->applyEditAction(region, MidiClip::Growth::Refused);
    if (grown != recordEnd_.load(std::memory_order_relaxed))
        recordEnd_.store(grown);
}

void ClipPlayer::followRecordedWindow(const ClipPlay& play)
{
    ClipPlay& rec = recordingPlay_;
    // The side at which the window is entered. It has to meet the end of the last recorded window
    // in the same direction, otherwise the pass wrapped or the play moved.
    const double from = play.reverse ? play.windowEnd : play.windowStart;
    const bool continuing =
        recordNext_ >= 0.0 && rec.reverse == play.reverse && std::fabs(from - recordNext_) < kSamePosition;
    if (!continuing) {
        if (recordNext_ >= 0.0) {
            // The pass wrapped or the play moved: what the last pass sounds runs to its ends.
            endAllNotes(rec, true);
            recordEventsOut.tryPush(RecordEvent(RecordEvent::kPassWrapped, recordingClipIndex()));
        }
        resetCursors(rec);
    }
    rec.free = false;
    rec.module = play.module;
    rec.slot = kRecordingClipSlot;
    // The clock fields are copied along with the window because endNoteWithTail works out the
    // recorded notes' ends from them.
    rec.songBase = play.songBase;
    rec.clipTime = play.clipTime;
    rec.rateFactor = play.rateFactor;
    rec.beatSync = play.beatSync;
    rec.freeStep = play.freeStep;
    rec.freeTime = play.freeTime;
    rec.reverse = play.reverse;
    rec.windowStart = play.windowStart;
    rec.windowEnd = play.windowEnd;
    playPiece(rec);
    recordNext_ = play.reverse ? play.windowStart : play.windowEnd;
    recordPosition_ = play.windowStart;
    recordPassRan_ = true;
}

// Starts the notes that lie over the window's entry, part way in. A note from 1 to 3 entered at
// 1.5 has 0.5 behind it going forward and 1.5 when reversed. One that begins exactly at the entry
// is left to playWindow, which finds its item in the window.
void ClipPlayer::prePlayNotes(ClipPlay& play)
{
    play.prePlay = false;
    const double w = play.reverse ? play.windowEnd : play.windowStart;
    for (const MidiClip::TimelineItem& item : notesOf(play).timeline) {
        if (item.kind != MidiClip::kNoteOnItem)
            continue;
        const MidiNote& note = *item.note;
        if (note.timeStamp < w && w < note.endTime() && !note.muted && note.recordState == 0 &&
            findSounding(play, &note) < 0)
            startNote(play, note, play.reverse ? note.endTime() - w : w - note.timeStamp);
    }
}

void ClipPlayer::playWindow(ClipPlay& play)
{
    const double a = play.windowStart;
    const double b = play.windowEnd;
    const auto& timeline = notesOf(play).timeline;
    const auto count = static_cast<int64_t>(timeline.size());
    // Backwards, since ending a note closes the gap in the array. Notes that no longer touch the
    // window end first, so that an item of the same note can start it again.
    for (int32_t i = play.soundingCount - 1; i >= 0; --i) {
        const ClipSoundingNote& n = play.sounding[static_cast<size_t>(i)];
        const double noteEnd = n.clipStart + n.length;
        const bool outside = noteEnd < a || n.clipStart > b;
        if (outside || (!play.reverse && noteEnd == a) || (play.reverse && n.clipStart == b))
            endNoteNow(play, i);
    }
    if (!play.reverse) {
        if (play.noteCursor == ClipPlay::kUnknownCursor) {
            // The first item at or after a, within the edge. The loop keeps to the items before b,
            // so an item right at b waits for the next window and isn't taken twice while the
            // cursor is kept.
            const auto first = std::partition_point(
                timeline.begin(), timeline.end(),
                [a](const MidiClip::TimelineItem& item) { return item.time() + kItemEdge < a; });
            play.noteCursor = first - timeline.begin();
        }
        for (; play.noteCursor < count; ++play.noteCursor) {
            const MidiClip::TimelineItem& item = timeline[static_cast<size_t>(play.noteCursor)];
            if (item.time() + kItemEdge >= b)
                break;
            const MidiNote& note = *item.note;
            if (note.muted || note.recordState != 0)
                continue;
            const int32_t sounding = findSounding(play, &note);
            if (item.kind == MidiClip::kNoteOnItem && sounding < 0)
                startNote(play, note, 0.0);
            else if (item.kind == MidiClip::kNoteOffItem && sounding >= 0)
                endNoteNow(play, sounding);
        }
        return;
    }
    // Reversed: the items of (a, b] downwards; a note starts at its end.
    if (play.noteCursor == ClipPlay::kUnknownCursor) {
        // The same search from the other side, ending on the last item at or before b; -1 means
        // that none lies there, and the loop is passed over.
        const auto after =
            std::partition_point(timeline.begin(), timeline.end(), [b](const MidiClip::TimelineItem& item) {
                return item.time() - kItemEdge <= b;
            });
        play.noteCursor = (after - timeline.begin()) - 1;
    }
    for (; play.noteCursor >= 0; --play.noteCursor) {
        const MidiClip::TimelineItem& item = timeline[static_cast<size_t>(play.noteCursor)];
        if (item.time() - kItemEdge <= a)
            break;
        const MidiNote& note = *item.note;
        if (note.muted || note.recordState != 0)
            continue;
        const int32_t sounding = findSounding(play, &note);
        if (item.kind == MidiClip::kNoteOffItem && sounding < 0)
            startNote(play, note, 0.0);
        else if (item.kind == MidiClip::kNoteOnItem && sounding >= 0)
            endNoteNow(play, sounding);
    }
}

// --- notes -------------------------------------------------------------------------------------------

int32_t ClipPlayer::findSounding(const ClipPlay& play, const MidiNote* note) const
{
    for (int32_t i = 0; i < play.soundingCount; ++i)
        if (play.sounding[static_cast<size_t>(i)].note == note)
            return i;
    return -1;
}

void ClipPlayer::startNote(ClipPlay& play, const MidiNote& note, double offsetInto)
{
    if (play.soundingCount == ClipPlay::kMaxSounding)
        return;
    int32_t pitch = std::clamp(note.noteNum, 0, 127);
    float velocity = 0.0f;
    if (&play == &recordingPlay_) {
        // What was recorded sounds as it was played.
        velocity = std::clamp(static_cast<float>(note.attributes[kAttrVelocity]), 1.0f / 127.0f, 1.0f);
    } else {
        if (play.kind != ClipLaunch::kSpanOffset)
            pitch += play.keyOffset;
        if (play.slot >= 0 && play.slot < kNumClips)
            pitch += play.module->transposeSemitones();
        if (!evaluateNotePlayback(note, pitch, velocity, false))
            return;
        pitch = std::clamp(pitch, 0, 127);
        // The floor of 1/127 keeps a quiet note from going out with velocity 0, which MIDI reads
        // as a note-off. With the neutral scale 0.5 the velocity passes unchanged.
        velocity = std::clamp(velocity * 2.0f * play.velocityScale, 1.0f / 127.0f, 1.0f);
    }

    ClipSoundingNote& sounding = play.sounding[static_cast<size_t>(play.soundingCount++)];
    sounding = ClipSoundingNote{};
    sounding.note = &note;
    sounding.channel = std::clamp(note.channel, 0, 15);
    sounding.pitch = pitch;
    sounding.noteId = pool_->allocateNoteId();
    sounding.releaseVelocity = static_cast<float>(std::clamp(note.attributes[kAttrRelVelo], 0.0, 1.0));
    // Both clocks are noted, because the play may change between song and free running before
    // endNoteWithTail needs one of them.
    sounding.startSong = transport_->position;
    sounding.startFree = play.freeTime;
    sounding.offsetInto = offsetInto;
    sounding.clipStart = note.timeStamp;
    sounding.length = note.length;
    if (output_) {
        emitNoteOn(output_, static_cast<int16_t>(sounding.channel), static_cast<int16_t>(pitch), velocity,
                   sounding.noteId, currentSample_, transport_->position);
        ++activeNoteCount_;
    }
    startNoteExpressions(play, sounding);
}

void ClipPlayer::removeSounding(ClipPlay& play, int32_t index)
{
    // The order is kept and later entries move down, so a loop that removes notes has to run from
    // the end.
    std::move(play.sounding.begin() + index + 1, play.sounding.begin() + play.soundingCount,
              play.sounding.begin() + index);
    --play.soundingCount;
}

void ClipPlayer::endNoteNow(ClipPlay& play, int32_t index)
{
    // Outside the per-sample step the note-off goes out with the next step.
    scheduleNoteOff(play.sounding[static_cast<size_t>(index)], output_ ? now() : 0);
    removeSounding(play, index);
}

void ClipPlayer::endNoteWithTail(ClipPlay& play, int32_t index)
{
    const ClipSoundingNote& note = play.sounding[static_cast<size_t>(index)];
    const TransportState& t = *transport_;
    const double remaining = note.length - note.offsetInto;
    int64_t n = 0;
    if (play.beatSync) {
        const double rate = play.rateFactor > 0.0 ? play.rateFactor : 1.0;
        // Start and remainder are added in swung clip time and turned back into song time. Without
        // swing, a start at 10, a rate of 2 and 3 beats left give 10 + 1.5 = 11.5.
        const double end =
            swingTime(t.swing, t.swingPeriod, (applySwing(t, note.startSong) * rate + remaining) / rate);
        n = end > t.position ? static_cast<int64_t>(std::floor((end - t.position) * t.samplesPerBeat)) : 0;
    } else if (play.freeStep > 0.0) {
        // Before the clock's step of this sample, this sample's free time is one step ahead.
        const double freeNow = play.freeTime + (clocksAdvanced_ ? 0.0 : play.freeStep);
        const double end = swingTime(t.swing, t.swingPeriod, applySwing(t, note.startFree) + remaining);
        n = static_cast<int64_t>((end - freeNow) / play.freeStep);
    }
    // An expression tail is started only for a note-off that really waits; one sent at once has
    // nothing left to shape.
    if (scheduleNoteOff(note, now() + std::max<int64_t>(n, 0)) && n > 0)
        startExpressionTail(play, note);
    removeSounding(play, index);
}

void ClipPlayer::endAllNotes(ClipPlay& play, bool withTails)
{
    while (play.soundingCount > 0) {
        if (withTails)
            endNoteWithTail(play, play.soundingCount - 1);
        else
            endNoteNow(play, play.soundingCount - 1);
    }
}

// True means that the note-off is queued. A due time of now or earlier is sent at once while there
// is an output, and otherwise waits in the queue for sendDueNoteOffs.
bool ClipPlayer::scheduleNoteOff(const ClipSoundingNote& note, int64_t due)
{
    ScheduledNoteOff off;
    off.due = due;
    off.channel = static_cast<int16_t>(note.channel);
    off.pitch = static_cast<int16_t>(note.pitch);
    off.noteId = note.noteId;
    off.velocity = note.releaseVelocity;
    if ((due <= now() && output_) || noteOffCount_ == kScheduledNoteOffCapacity) {
        // Due now, or no room to wait: the note ends now rather than never.
        if (output_) {
            emitNoteOff(output_, off.channel, off.pitch, off.velocity, off.noteId, currentSample_,
                        transport_->position);
            activeNoteCount_ = std::max(0, activeNoteCount_ - 1);
        }
        return false;
    }
    // The count, not the vector's size, says how many are waiting; places left by sent note-offs
    // are filled again before the vector grows.
    if (noteOffCount_ < noteOffs_.size())
        noteOffs_[noteOffCount_] = off;
    else
        noteOffs_.push_back(off);
    ++noteOffCount_;
    updatePlaybackWork();
    return true;
}

void ClipPlayer::sendDueNoteOffs()
{
    if (!output_)
        return;
    const int64_t at = now();
    size_t kept = 0;
    for (size_t i = 0; i < noteOffCount_; ++i) {
        const ScheduledNoteOff& off = noteOffs_[i];
        if (off.due <= at) {
            if (tailCount_ != 0)
                endExpressionTail(off.noteId);
            emitNoteOff(output_, off.channel, off.pitch, off.velocity, off.noteId, currentSample_,
                        transport_->position);
            activeNoteCount_ = std::max(0, activeNoteCount_ - 1);
        } else {
            // Waiting entries slide down over the sent ones, so the list is packed in one pass and
            // keeps its order.
            noteOffs_[kept++] = off;
        }
    }
    noteOffCount_ = kept;
}

void ClipPlayer::updatePlaybackWork()
{
    // Queued note-offs and waiting edits count as work of their own, even after the last clip has
    // stopped.
    setOwnWork(kPlayback, playingCount_ > 0 || pendingCount_ > 0 || noteOffCount_ > 0 || editsWaiting_);
}

void ClipPlayer::resetState()
{
    MidiProcessor::resetState();
    for (size_t i = 0; i < playingCount_; ++i)
        playing_[i]->soundingCount = 0;
    recordingPlay_.soundingCount = 0;
    noteOffCount_ = 0;
    tailCount_ = 0;
    editedNoteCount_ = 0;
    heldSpanKeyCount_ = 0;
    updatePlaybackWork();
}

// --- settings that change while a clip plays -----------------------------------------------------------

void ClipPlayer::onSlotParameterChange(int32_t slot, int32_t index, bool changed)
{
    if (loading_ || !changed)
        return;
    const bool modeChange = index == MidiClipModule::kParamPlaybackMode;
    const bool segmentChange = index == MidiClipModule::kParamPlaybackModeTime;
    const bool rateChange = index == MidiClipModule::kParamBeatSync ||
                            index == MidiClipModule::kParamDotted || index == MidiClipModule::kParamTriplets;
    if (!modeChange && !segmentChange && !rateChange)
        return;
    for (size_t i = 0; i < playingCount_; ++i) {
        ClipPlay& play = *playing_[i];
        if (play.slot != slot)
            continue;
        const int32_t mode = playbackMode(play);
        if (modeChange || (segmentChange && (mode == kRandom || mode == kRandomNoDup ||
                                             mode == kRandomStart || mode == kRandomEnd))) {
            const bool reverse = mode == kReverse;
            if (reverse != play.reverse) {
                play.reverse = reverse;
                play.position = currentPosition(play);
            }
            resetCursors(play);
            // With no start kept, the next window begins at the newly found position instead of
            // the old one.
            play.nextStart = -1.0;
            play.forgetRandomState();
            play.resync = 1;
        }
        if (rateChange)
            followRateSettings(play);
    }
}

void ClipPlayer::followRateSettings(ClipPlay& play)
{
    const bool wasSynced = play.beatSync;
    computeRate(play);
    // A change of dots or triplets ends here, as computeRate has already asked for the re-sync if
    // the factor moved.
    if (play.beatSync == wasSynced)
        return;
    if (play.beatSync) {
        play.resync = 1;
        return;
    }
    // From here the play runs on its own clock, from the clip time it reached; the notes it sounds
    // keep their ends, counted on that clock.
    const TransportState& t = *transport_;
    const double length = play.module->clip->regionLength();
    play.songBase = 0.0;
    // swingTime undoes the swing that the clock step applies, so with base 0 the clip time goes on
    // without a jump.
    play.freeTime = swingTime(t.swing, t.swingPeriod, play.clipTime);
    play.resync = 0;
    const double p = currentPosition(play);
    for (int32_t n = 0; n < play.soundingCount; ++n) {
        ClipSoundingNote& note = play.sounding[static_cast<size_t>(n)];
        // Counts back from the present place to where the note was entered. Without swing, a note
        // from 1 to 3 entered at its start, with the play at 2 and clip time 2, has travelled 1,
        // so its free start is 1 and its end falls at 3.
        const double from =
            play.reverse ? note.clipStart + note.length - note.offsetInto : note.clipStart + note.offsetInto;
        const double travelled =
            length > 0.0 ? wrapInto(play.reverse ? from - p : p - from, 0.0, length) : 0.0;
        note.startFree = swingTime(t.swing, t.swingPeriod, play.clipTime - travelled);
    }
}

// --- clips that change while they play ----------------------------------------------------------------

void ClipPlayer::onClipEdit(ClipEditAction& action)
{
    if (action.targetName() != "MidiClip")
        return;
    const int32_t slot = action.slotIndex;
    MidiClip* clip = nullptr;
    if (slot >= 0 && slot < kNumClips)
        clip = clips_[static_cast<size_t>(slot)]->clip.get();
    else if (slot == kExtraClipSlot)
        clip = extraClip_->clip.get();
    else if (slot == kRecordingClipSlot && recordingClipIndex() >= 0)
        clip = recordingClip_.get();
    if (!clip)
        return;
    const double start = clip->regionStartBeats;
    const double end = clip->regionEndBeats;
    const double offset = clip->effectiveRegionOffset();
    // With growth refused the edit can fail; the slot is then marked in a bit mask and its plays
    // stay as they were.
    if (!clip->applyEditAction(action, MidiClip::Growth::Refused)) {
        resendClips_.fetch_or(1u << slot);
        return;
    }
    if (tailCount_ != 0)
        dropExpressionTails(clip, false);
    if (slot == kRecordingClipSlot) {
        // The items moved: the recording play finds its place again.
        resetCursors(recordingPlay_);
        markChangedNotes(recordingPlay_);
        recordingLanesDirty_ = true;
        return;
    }
    if (action.kind == ClipEditAction::kRegion) {
        if (clip->regionStartBeats == start && clip->regionEndBeats == end &&
            clip->effectiveRegionOffset() == offset)
            return;
        MidiClipModule& module = slot == kExtraClipSlot ? *extraClip_ : *clips_[static_cast<size_t>(slot)];
        module.updateStartOffset(offsetQuantizeBeats(),
                                 slot != kExtraClipSlot && slot != recordingClipIndex(), true);
        if (slot != kExtraClipSlot)
            slotStartPositions_[static_cast<size_t>(slot)].store(-1.0, std::memory_order_relaxed);
        followRegionChange(slot);
        return;
    }
    // Only lane edits change which lanes hold points.
    const bool lanesKept =
        action.kind != ClipEditAction::kAutomationPoint && action.kind != ClipEditAction::kAutomationLane;
    followClipChange(slot, false, lanesKept);
    // These edits can put a note over a play's position after its note-on has been passed, so the
    // note is remembered and started part way.
    if (action.kind == ClipEditAction::kInsertNote || action.kind == ClipEditAction::kLength ||
        action.kind == ClipEditAction::kMove)
        rememberEditedNote(slot, *clip, action.newIndex);
}

void ClipPlayer::followClipChange(int32_t slot, bool restart, bool lanesKept)
{
    for (size_t i = 0; i < playingCount_; ++i) {
        ClipPlay& play = *playing_[i];
        if (play.slot != slot)
            continue;
        resetCursors(play);
        if (restart) {
            // The ends wait for handlePendingEnds, and the next piece then starts the notes that
            // lie over its window again.
            play.pendingEnds |= ClipPlay::kEndAll;
            play.prePlay = true;
            editsWaiting_ = true;
            continue;
        }
        markChangedNotes(play);
    }
    updatePlaybackWork();
    if (!lanesKept)
        reassignLanes();
}

const MidiNote* ClipPlayer::heldNote(const ClipPlay& play, const MidiNote* note) const
{
    const auto& timeline = notesOf(play).timeline;
    const auto held =
        std::find_if(timeline.begin(), timeline.end(), [note](const MidiClip::TimelineItem& item) {
            // Addresses are compared without reading the note passed in, which may be gone.
            // Callers must read through the returned pointer, which comes from the clip.
            return item.kind == MidiClip::kNoteOnItem && item.note.get() == note;
        });
    return held == timeline.end() ? nullptr : held->note.get();
}

void ClipPlayer::markChangedNotes(ClipPlay& play)
{
    for (int32_t n = 0; n < play.soundingCount; ++n) {
        ClipSoundingNote& sounding = play.sounding[static_cast<size_t>(n)];
        if (sounding.removed)
            continue;
        const MidiNote* note = heldNote(play, sounding.note);
        // A removed note is marked for good, so a new note that happened to get the same address
        // isn't taken for it.
        if (note == nullptr) {
            sounding.removed = true;
            play.pendingEnds |= ClipPlay::kEndRemoved;
        } else if (note->muted || note->recordState != 0) {
            play.pendingEnds |= ClipPlay::kEndMuted;
        }
    }
    if (play.pendingEnds != 0) {
        editsWaiting_ = true;
        updatePlaybackWork();
    }
}

void ClipPlayer::handlePendingEnds()
{
    handlePendingEnds(recordingPlay_);
    for (size_t i = 0; i < playingCount_; ++i)
        handlePendingEnds(*playing_[i]);
}

void ClipPlayer::handlePendingEnds(ClipPlay& play)
{
    const uint32_t ends = std::exchange(play.pendingEnds, 0u);
    if (ends == 0)
        return;
    for (int32_t n = play.soundingCount - 1; n >= 0; --n) {
        const ClipSoundingNote& sounding = play.sounding[static_cast<size_t>(n)];
        if ((ends & ClipPlay::kEndAll) != 0 || sounding.removed) {
            endNoteNow(play, n);
            continue;
        }
        if ((ends & ClipPlay::kEndMuted) == 0)
            continue;
        // Only a note the clip still holds is read; one it lost since ends too.
        const MidiNote* note = heldNote(play, sounding.note);
        if (note == nullptr || note->muted || note->recordState != 0)
            endNoteNow(play, n);
    }
}

void ClipPlayer::rememberEditedNote(int32_t slot, const MidiClip& clip, uint64_t itemIndex)
{
    // With the list full the note isn't started part way, but waits until the play next reaches
    // its start.
    if (itemIndex >= clip.timeline.size() || editedNoteCount_ == editedNotes_.size())
        return;
    editedNotes_[editedNoteCount_++] = EditedNote{slot, clip.timeline[itemIndex].note.get()};
    editsWaiting_ = true;
    updatePlaybackWork();
}

void ClipPlayer::startEditedNotes(ClipPlay& play)
{
    const double w = play.reverse ? play.windowEnd : play.windowStart;
    for (size_t i = 0; i < editedNoteCount_; ++i) {
        const EditedNote& edited = editedNotes_[i];
        if (edited.slot != play.slot || findSounding(play, edited.note) >= 0)
            continue;
        // Read only through the clip: a note removed since may be gone.
        const MidiNote* held = heldNote(play, edited.note);
        if (held == nullptr)
            continue;
        const MidiNote& note = *held;
        // The same test as in prePlayNotes, so a note that starts right at the window's entry is
        // left to playWindow.
        if (note.timeStamp < w && w < note.endTime() && !note.muted && note.recordState == 0)
            startNote(play, note, play.reverse ? note.endTime() - w : w - note.timeStamp);
    }
}

void ClipPlayer::followRegionChange(int32_t slot)
{
    for (size_t i = 0; i < playingCount_; ++i) {
        ClipPlay& play = *playing_[i];
        if (play.slot != slot)
            continue;
        const double length = play.module->clip->regionLength();
        // Unlike the change in renderSample this doesn't wait for a grid line, because the old
        // start point may lie outside the new region.
        play.startOffset = play.module->startOffset;
        play.playStart = length > 0.0 ? wrapInto(play.startOffset + play.spanOffset, 0.0, length) : 0.0;
        resetCursors(play);
        play.resync = 1;
        play.nextStart = -1.0;
    }
}
