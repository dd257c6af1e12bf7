// When clips start and stop: the clip buttons, trigger keys, launch grids and the transport.
#include "source/Core/Math/TransportState.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/Modules/Clips/MidiClip.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds a launch that ends plays of any kind in the slot. forceStop matters because applyLaunch
// otherwise leaves a clip without note gate running. The restored flag must match the plays to be
// ended, since stopPlays skips those where it differs.
ClipLaunch stopOf(int32_t slot, bool restored)
{
    ClipLaunch stop;
    stop.slot = slot;
    stop.kind = ClipLaunch::kAllKinds;
    stop.forceStop = true;
    stop.cutNotes = true;
    stop.restored = restored;
    return stop;
}

ClipLaunch restoreStart(int32_t slot, bool restored)
{
    ClipLaunch start;
    start.slot = slot;
    start.velocity = ClipPlayer::kRestoreVelocity;
    start.restored = restored;
    return start;
}

}  // namespace

bool ClipPlayer::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    // The base class takes the value first, because the branches below read it back through
    // param().
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    if (index == kParamEnabled) {
        const bool enabled = param(kParamEnabled).plain != 0.0;
        const bool toggled = enabled != enabled_;
        // enabled_ follows the parameter even while loading; only the side effects below wait for
        // a real toggle outside loading.
        enabled_ = enabled;
        if (toggled && !loading_) {
            if (!enabled)
                clearPendingLaunches();
            if (chainOwner)
                chainOwner->resetState();
            if (enabled)
                startPending();
        }
    } else if (index == kParamSpanKeyboardClip && changed && !loading_) {
        moveSpanPlaysTo(static_cast<int32_t>(std::trunc(param(kParamSpanKeyboardClip).plain)));
    }
    return changed;
}

// Returns the position at which a launch falls due. 0.0 means at once, because applyDueLaunches
// holds back only launches later than the current position.
double ClipPlayer::computeLaunchTime(int32_t slot, bool immediate) const
{
    if (immediate || slot == kExtraClipSlot || slot < 0 || slot >= kNumClips)
        return 0.0;
    const MidiClipModule& module = *clips_[static_cast<size_t>(slot)];
    const double grid = cliplaunch::quantizeBeats(module.steppedValue(MidiClipModule::kParamLaunchQuantize));
    return cliplaunch::launchTime(grid, transport_->swungPosition, transport_->beatsPerSample);
}

void ClipPlayer::onClipEvent(const ClipEvent& event)
{
    // The slot later indexes clips_ and the kind selects branches, so an event with either out of
    // range, or with a velocity that is not finite or not within 0 to 1, is dropped whole.
    const bool slotKnown = (event.slot >= 0 && event.slot < kNumClips) || event.slot == kExtraClipSlot;
    const bool kindKnown = (event.first >= 0 && event.first <= 3) || event.first == ClipLaunch::kAllKinds;
    if (!slotKnown || !kindKnown || !std::isfinite(event.velocity) || event.velocity < 0.0f ||
        event.velocity > 1.0f)
        return;
    ClipLaunch launch;
    launch.slot = event.slot;
    launch.velocity = event.velocity;
    launch.invertMono = event.flag != 0;
    launch.kind = event.first;
    launch.keyOffset = event.second;
    launch.forceStop = event.flag2 != 0;
    launch.cutNotes = event.flag3 != 0;
    triggerClip(launch, false);
}

// Only queues: the launch takes effect when applyDueLaunches finds it due. The nested calls handle
// the interplay between the extra clip and the normal slots, and pass immediate so that their
// stops do not wait for a launch grid.
void ClipPlayer::triggerClip(ClipLaunch launch, bool immediate)
{
    launch.launchTime = computeLaunchTime(launch.slot, immediate);
    if (launch.slot == kExtraClipSlot) {
        if (launch.isStart()) {
            extraVelocity_ = true;
            for (int32_t slot = 0; slot < kNumClips; ++slot)
                triggerClip(stopOf(slot, false), true);
            // Remembers that the active clips were silenced, so that the next normal start or
            // startPending queues them again.
            if (!activeClips.empty())
                restoreActiveClips = true;
            // For an extra clip start this drops pending starts of every slot, so it has to run
            // before the restored starts are queued below.
            removePending(launch);
            // An empty extra clip has nothing to play, and applyLaunch ignores its start. The
            // active clips are queued as restored starts instead, each on its own launch grid.
            if (extraClip_->clip->noteCount() == 0)
                for (const int32_t slot : activeClips) {
                    ClipLaunch start = restoreStart(slot, true);
                    start.launchTime = computeLaunchTime(slot, false);
                    queueLaunch(start);
                }
            queueLaunch(launch);
            return;
        }
        extraVelocity_ = false;
        // Ends the plays that were started as restored on behalf of the extra clip; ordinary plays
        // in the same slots are left alone.
        for (const int32_t slot : activeClips)
            triggerClip(stopOf(slot, true), true);
    } else if (launch.isStart() && launch.kind == ClipLaunch::kNormal && !launch.restored) {
        triggerClip(stopOf(kExtraClipSlot, false), true);
        removePending(launch);
        if (restoreActiveClips) {
            restoreActiveClips = false;
            for (const int32_t slot : activeClips) {
                // The launched slot is skipped because its own launch is queued after the loop,
                // with the velocity it was given.
                if (slot == launch.slot)
                    continue;
                ClipLaunch start = restoreStart(slot, false);
                removePending(start);
                start.launchTime = computeLaunchTime(slot, false);
                queueLaunch(start);
            }
        }
        // Queued after the restored starts. If all fall due in one pass it is applied last, so in
        // mono mode it is the one left playing.
        queueLaunch(launch);
        return;
    }
    removePending(launch);
    queueLaunch(launch);
}

void ClipPlayer::queueLaunch(const ClipLaunch& launch)
{
    // A full queue drops the launch before any count is touched, which keeps the clip's pending
    // count in step with the queue.
    if (pendingCount_ == kLaunchCapacity)
        return;
    pendingLaunches_[pendingCount_++] = launch;
    if (launch.isStart() && launch.slot >= 0 && launch.slot < kNumClips)
        clip(launch.slot).changeCounts(0, 1, launch.isSpan());
    updatePlaybackWork();
}

// Closes the gap while keeping queue order, and takes back the count queueLaunch added. The next
// entry moves into this index, so a caller walking forwards must not advance after a removal.
void ClipPlayer::removePendingAt(size_t index)
{
    // Copied first, because the move below overwrites this entry and the count update still needs
    // its slot and kind.
    const ClipLaunch removed = pendingLaunches_[index];
    std::move(pendingLaunches_.begin() + static_cast<ptrdiff_t>(index) + 1,
              pendingLaunches_.begin() + static_cast<ptrdiff_t>(pendingCount_),
              pendingLaunches_.begin() + static_cast<ptrdiff_t>(index));
    --pendingCount_;
    if (removed.isStart() && removed.slot >= 0 && removed.slot < kNumClips)
        clip(removed.slot).changeCounts(0, -1, removed.isSpan());
}

// Drops pending launches that n replaces. n must not refer to an entry of pendingLaunches_, as
// removals shift the entries while it is still being read.
void ClipPlayer::removePending(const ClipLaunch& n)
{
    for (size_t i = 0; i < pendingCount_;) {
        const ClipLaunch& e = pendingLaunches_[i];
        bool remove = false;
        if (e.slot != n.slot || e.restored != n.restored)
            remove = n.slot == kExtraClipSlot && n.isStart() && e.isStart();
        else if (n.kind == ClipLaunch::kNormal)
            remove = (n.forceStop || e.isStart() == n.isStart()) && e.kind == ClipLaunch::kNormal;
        else if (n.isSpan())
            remove = e.isSpan() && e.keyOffset == n.keyOffset;
        else
            remove = true;
        if (remove)
            removePendingAt(i);
        else
            ++i;
    }
    updatePlaybackWork();
}

void ClipPlayer::clearPendingLaunches()
{
    while (pendingCount_ > 0)
        removePendingAt(pendingCount_ - 1);
    updatePlaybackWork();
}

// Applies due launches in queue order, not by time. At position 4.25, with launches queued for
// 4.0, 8.0 and 4.25, the first and third are applied and 8.0 stays.
void ClipPlayer::applyDueLaunches()
{
    const double position = transport_->swungPosition;
    for (size_t i = 0; i < pendingCount_;) {
        if (pendingLaunches_[i].launchTime > position) {
            ++i;
            continue;
        }
        // Copied and taken out of the queue before it is applied, so applyLaunch does not work on
        // a reference to a shifted entry.
        const ClipLaunch due = pendingLaunches_[i];
        removePendingAt(i);
        applyLaunch(due);
    }
}

bool ClipPlayer::cutsNotes(const ClipPlay& play) const
{
    return play.module->isOn(MidiClipModule::kParamNoteGate) || play.module->playbackMode() == kStatic;
}

void ClipPlayer::stopPlays(int32_t slot, int32_t kind, int32_t keyOffset, bool restored, bool cutNotes)
{
    // Walks backwards so that the remaining indices stay valid if endPlay takes the entry out of
    // playing_.
    for (size_t i = playingCount_; i-- > 0;) {
        ClipPlay& play = *playing_[i];
        if (play.slot != slot || (play.restored != 0) != restored)
            continue;
        // A normal stop matches plays of kind 0; a span stop also needs the same key offset, so
        // releasing one key leaves other keys' plays running.
        const bool matches = kind == ClipLaunch::kAllKinds ||
                             (kind == ClipLaunch::kNormal && play.kind == 0) ||
                             (kind != ClipLaunch::kNormal && play.isSpan() && play.keyOffset == keyOffset);
        if (matches)
            endPlay(play, cutNotes || cutsNotes(play));
    }
}

void ClipPlayer::applyLaunch(const ClipLaunch& launch)
{
    const int32_t slot = launch.slot;
    if (slot == kExtraClipSlot) {
        if (launch.isStart()) {
            // Returns before anything is ended, so starting an empty extra clip leaves the current
            // plays as they are.
            if (extraClip_->clip->noteCount() == 0)
                return;
            extraPlaying.store(1);
        } else {
            extraPlaying.store(0);
        }
    }
    if (!launch.isStart()) {
        // The extra slot is tested first because clip() is meant for the numbered slots.
        const bool gate = slot != kExtraClipSlot && clip(slot).isOn(MidiClipModule::kParamNoteGate);
        // A plain stop of a normal clip without note gate does nothing here: the clip keeps
        // playing after the button is released.
        if (gate || launch.isSpan() || launch.forceStop)
            stopPlays(slot, launch.kind, launch.keyOffset, launch.restored, launch.cutNotes);
        return;
    }
    if (launch.kind == ClipLaunch::kNormal) {
        // A second start of the clip being recorded is ignored while its normal play runs, so the
        // play is not restarted during recording.
        if (slot == recordingClipIndex())
            for (size_t i = 0; i < playingCount_; ++i)
                if (playing_[i]->slot == slot && playing_[i]->kind == 0)
                    return;
        // invertMono flips the parameter for this one launch: with mono on and the flag set, the
        // launch behaves as poly.
        const bool mono = (param(kParamMonoClipTrigger).plain >= 0.5) != launch.invertMono;
        for (size_t i = playingCount_; i-- > 0;) {
            ClipPlay& play = *playing_[i];
            // Mono ends normal plays in all slots and cuts their notes. Otherwise just the same
            // slot's play ends, and its notes are cut only if cutsNotes says so.
            if (play.kind == 0 && (mono || play.slot == slot))
                endPlay(play, mono || cutsNotes(play));
        }
    } else {
        for (size_t i = playingCount_; i-- > 0;) {
            ClipPlay& play = *playing_[i];
            // Poly span launches replace the play with the same key offset; the other span kinds
            // replace every span play, whatever its slot.
            if (play.isSpan() && (launch.kind != ClipLaunch::kSpanPoly || play.keyOffset == launch.keyOffset))
                endPlay(play, cutsNotes(play));
        }
    }
    startPlay(launch);
}

void ClipPlayer::startPending()
{
    stopped_ = false;
    justStarted_ = true;
    // Skipped while the extra clip is launched, since it stands in for the active clips until it
    // stops.
    if (!extraVelocity_ && restoreActiveClips) {
        restoreActiveClips = false;
        if (enabled_)
            for (const int32_t slot : activeClips) {
                ClipLaunch start = restoreStart(slot, false);
                removePending(start);
                start.launchTime = computeLaunchTime(slot, false);
                queueLaunch(start);
            }
    }
    for (size_t i = 0; i < playingCount_; ++i) {
        ClipPlay& play = *playing_[i];
        play.forgetRandomState();
        play.resync = 1;
        play.prePlay = true;
    }
}

// --- keys --------------------------------------------------------------------------------------------

int32_t ClipPlayer::triggerSlot(int32_t pitch) const
{
    const auto octave = static_cast<int32_t>(std::lround(param(kParamMidiSelectOctave).plain));
    if (octave <= -3)
        return -1;
    const int32_t slot = pitch - 24 - 12 * octave;
    return slot >= 0 && slot < kNumClips ? slot : -1;
}

bool ClipPlayer::isTriggerKeyEvent(const vst3::Event& e)
{
    // Notes made inside the plugin must not launch clips, so they are turned away before the pitch
    // is looked at.
    if ((e.flags & kEventFlagMadeInside) != 0)
        return false;
    if (e.type == vst3::Event::kNoteOnEvent)
        return triggerSlot(e.noteOn.pitch) >= 0;
    if (e.type == vst3::Event::kNoteOffEvent)
        return triggerSlot(e.noteOff.pitch) >= 0;
    return false;
}

bool ClipPlayer::spanPlayRuns(int32_t slot, int32_t keyOffset) const
{
    for (size_t i = 0; i < playingCount_; ++i)
        if (playing_[i]->slot == slot && playing_[i]->isSpan() && playing_[i]->keyOffset == keyOffset)
            return true;
    return false;
}

// Handles a key for the span keyboard clip and returns whether it was used. The caller must pass a
// note-on or a note-off, because anything that is not a note-on is read as a note-off.
bool ClipPlayer::playSpanKey(const vst3::Event& e)
{
    const auto clipIndex = static_cast<int32_t>(std::trunc(param(kParamSpanKeyboardClip).plain));
    if (clipIndex < 0 || clipIndex >= kNumClips)
        return false;
    const int32_t mode = clip(clipIndex).spanKeyboardMode();
    if (mode < ClipLaunch::kSpanMono || mode > ClipLaunch::kSpanOffset)
        return false;
    ClipLaunch launch;
    launch.slot = clipIndex;
    launch.kind = mode;
    if (e.type == vst3::Event::kNoteOnEvent) {
        // Written as a negation so that a NaN velocity is refused along with zero.
        if (!(e.noteOn.velocity > 0.0f))
            return false;
        // When the list is full the key still launches, but it is not remembered and cannot be
        // returned to later.
        if (heldSpanKeyCount_ < kHeldSpanKeyCapacity)
            heldSpanKeys_[heldSpanKeyCount_++] = {e.noteOn.channel, e.noteOn.pitch, e.noteOn.noteId,
                                                  std::min(e.noteOn.velocity, 1.0f)};
        launch.velocity = std::min(e.noteOn.velocity, 1.0f);
        // Key 60 is the clip's own pitch position: 64 gives offset 4 and 55 gives -5.
        launch.keyOffset = e.noteOn.pitch - 60;
        triggerClip(launch, false);
        return true;
    }

    const int32_t offset = e.noteOff.pitch - 60;
    // A key released before its launch falls due loses that launch, so it does not start after the
    // key is up.
    for (size_t i = 0; i < pendingCount_;) {
        const ClipLaunch& pending = pendingLaunches_[i];
        if (pending.slot == clipIndex && pending.isSpan() && pending.keyOffset == offset)
            removePendingAt(i);
        else
            ++i;
    }
    if (spanPlayRuns(clipIndex, offset)) {
        launch.keyOffset = offset;
        triggerClip(launch, false);
    }
    updatePlaybackWork();

    bool removed = false;
    size_t kept = 0;
    for (size_t i = 0; i < heldSpanKeyCount_; ++i) {
        const HeldSpanKey& key = heldSpanKeys_[i];
        // A noteId of -1 means the host gave none, so the key is found by channel and pitch
        // instead.
        const bool matches = e.noteOff.noteId != -1
                                 ? key.noteId == e.noteOff.noteId
                                 : key.channel == e.noteOff.channel && key.pitch == e.noteOff.pitch;
        if (matches)
            removed = true;
        else
            heldSpanKeys_[kept++] = key;
    }
    heldSpanKeyCount_ = kept;
    // Falls back to the last held key unless the mode is poly. Hold 60, then 67: offset 7 replaces
    // offset 0. Releasing 67 launches offset 0 again with key 60's velocity. If 67 was released
    // before its launch was due, offset 0 still runs and is not relaunched.
    if (removed && mode != ClipLaunch::kSpanPoly && heldSpanKeyCount_ > 0) {
        const HeldSpanKey& last = heldSpanKeys_[heldSpanKeyCount_ - 1];
        if (!spanPlayRuns(clipIndex, last.pitch - 60)) {
            launch.velocity = last.velocity;
            launch.keyOffset = last.pitch - 60;
            triggerClip(launch, false);
        }
    }
    return removed;
}

// Moves pending and running span launches to another clip. An index outside the slots means no
// clip, which drops them and forgets the held keys.
void ClipPlayer::moveSpanPlaysTo(int32_t clipIndex)
{
    const bool none = clipIndex < 0 || clipIndex >= kNumClips;
    for (size_t i = 0; i < pendingCount_;) {
        ClipLaunch& pending = pendingLaunches_[i];
        if (!pending.isSpan() || pending.slot == clipIndex) {
            ++i;
            continue;
        }
        if (none) {
            removePendingAt(i);
            continue;
        }
        // Pending starts are counted per clip, so the count moves with the entry; otherwise its
        // later removal would be taken from the wrong clip.
        if (pending.isStart() && pending.slot >= 0 && pending.slot < kNumClips) {
            clip(pending.slot).changeCounts(0, -1, true);
            clip(clipIndex).changeCounts(0, 1, true);
        }
        pending.slot = clipIndex;
        ++i;
    }
    if (none)
        heldSpanKeyCount_ = 0;
    for (size_t i = playingCount_; i-- > 0;) {
        ClipPlay& play = *playing_[i];
        if (!play.isSpan())
            continue;
        // The play's kind, offset and velocity are copied before endPlay, after which the play
        // should not be relied on.
        ClipLaunch follow;
        follow.slot = clipIndex;
        follow.kind = play.kind;
        follow.keyOffset = play.keyOffset;
        follow.velocity = play.velocityScale;
        endPlay(play, true);
        if (!none && follow.velocity > 0.0f)
            triggerClip(follow, false);
    }
    updatePlaybackWork();
}

// --- transport ---------------------------------------------------------------------------------------

void ClipPlayer::transportStarted(bool relocated)
{
    if (relocated)
        for (size_t i = 0; i < playingCount_; ++i)
            playing_[i]->followSong = true;
    justStarted_ = true;
    startPending();
}

// Ends span plays but keeps normal ones in playing_, so that startPending can resync them when the
// transport runs again.
void ClipPlayer::transportStopped()
{
    stopped_ = true;
    justStarted_ = true;
    clearPendingLaunches();
    if (const int32_t recording = recordingClipIndex(); recording >= 0)
        recordEventsOut.tryPush(RecordEvent(RecordEvent::kTransportStopped, recording));
    endAllNotes(recordingPlay_, false);
    for (size_t i = playingCount_; i-- > 0;) {
        ClipPlay& play = *playing_[i];
        endAllNotes(play, false);
        if (play.isSpan()) {
            endPlay(play, true);
            continue;
        }
        // Clears the timing of the kept play, so positions from before the stop are not reused.
        play.span = 0.0;
        play.nextStart = -1.0;
    }
}

void ClipPlayer::transportJumped(bool relocated)
{
    if (!enabled_ && extraPlaying.load() == 0)
        return;
    const double position = transport_->swungPosition;
    // Launch times were computed for the old position. After a jump from 15 back to 2, a launch
    // waiting for 16 is dropped; after a jump to 32 it counts as due and stays.
    for (size_t i = 0; i < pendingCount_;) {
        if (pendingLaunches_[i].launchTime > position)
            removePendingAt(i);
        else
            ++i;
    }
    if (!stopped_)
        for (size_t i = 0; i < playingCount_; ++i) {
            ClipPlay& play = *playing_[i];
            play.forgetRandomState();
            // Value 3 needs a beat-synced play that follows the song, a relocating jump, and no
            // start or relocation just before it. justStarted_ is read here, so it must be updated
            // after the loop.
            play.resync = play.beatSync && play.followSong && relocated && !justStarted_ ? 3 : 1;
        }
    justStarted_ = relocated;
    updatePlaybackWork();
}

// Skipped while stopped, since startPending requests a resync for every kept play anyway.
void ClipPlayer::tempoChanged()
{
    if ((!enabled_ && extraPlaying.load() == 0) || stopped_)
        return;
    for (size_t i = 0; i < playingCount_; ++i)
        playing_[i]->resync = 2;
}
