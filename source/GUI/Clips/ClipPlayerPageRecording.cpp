// The clip player page's recording into the selected slot: the record switch and buttons, the
// hand-over when the selected slot changes, and the processor's record events, whose takes are
// merged into the recorded slot's clip as one undo step each.
#include "source/GUI/Clips/ClipPlayerPageController.h"

#include "source/Controller/Clips/ClipboardMidiClip.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/RecordEvent.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/Views/TextControls.h"
#include "source/Modules/Clips/AutomationDest.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

using namespace vgui;

namespace {

// These travel in place of a slot number through sendClipPlayerRecordingClip, so they must stay
// negative to keep apart from real slots.
constexpr int32_t kStopRecordingClip = -1;
constexpr int32_t kDiscardTake = -2;
constexpr int32_t kCommitTake = -3;
// The processor's stop record's kind: a stop whatever starts the slot.
constexpr int32_t kStopEveryKind = 5;

// Lanes may be null; a null lane counts as empty.
bool laneHoldsPoints(const MidiClip& clip)
{
    return std::any_of(clip.lanes.begin(), clip.lanes.end(),
                       [](const auto& lane) { return lane && !lane->empty(); });
}

// Where the recording clip's last note item lies, 0 without notes.
double lastRecordedTime(const MidiClip& clip)
{
    double last = 0.0;
    for (const auto& item : clip.timeline)
        last = std::max(last, item.time());
    return last;
}

}  // namespace

void ClipPlayerController::setRecordParam(double value)
{
    // Only sets the parameter. The work follows in recordSwitchChanged when the change comes back
    // through onParameterChanged.
    NorvaSubController::setParamNormalized(int32_t(kRecordID), value);
}

void ClipPlayerController::sendClipEvent(int32_t slot, bool start) const
{
    if (!sender_)
        return;
    ClipEvent event;
    event.slot = slot;
    // A start carries velocity 0.5 and leaves the other fields at their defaults; a stop carries 0
    // with the kind and both flags set.
    event.velocity = start ? 0.5f : 0.f;
    if (!start) {
        event.first = kStopEveryKind;
        event.flag2 = 1;
        event.flag3 = 1;
    }
    sender_->sendClipEvent(std::as_bytes(std::span<const ClipEvent, 1>(&event, 1)));
}

bool ClipPlayerController::recordingClipEmpty() const
{
    // Without norva_ the take counts as empty, so the commit and undo buttons do nothing. A take
    // holding only automation points is not empty.
    if (!norva_)
        return true;
    const ControllerMidiClip& take = norva_->recordingClip();
    return take.noteList().empty() && !laneHoldsPoints(take);
}

void ClipPlayerController::setPlaybackMode(int32_t mode)
{
    // Held for the recording only: no gesture of its own, so no undo step.
    const vst3::ParamID id = slotParamId(slot_, kPlaybackModeTag);
    if (const vst3::Parameter* parameter = controller_->getParameterObject(id))
        controller_->setParamAndPerformEdit(id, parameter->toNormalized(mode));
}

void ClipPlayerController::recordSwitchChanged(bool on)
{
    // Repeated values must not pass: a second startRecording would save the forced mode 0 as the
    // mode to restore.
    if (on == recordOn_)
        return;
    recordOn_ = on;
    if (on)
        startRecording();
    else
        stopRecording();
}

void ClipPlayerController::startRecording()
{
    ControllerMidiClip* target = selectedClip();
    if (!target || !norva_)
        return;
    const vst3::Parameter* enabled = controller_->getParameterObject(kClipPlayerEnabledID);
    if (!enabled || enabled->getNormalized() < 0.5)
        editParameter(kClipPlayerEnabledID, 1.0);
    ControllerMidiClip& take = norva_->recordingClip();
    take.setGridDivision(target->gridDivision);
    take.setSnapEnabled(target->snapEnabled);
    setSpanKeyboardClip(-1);
    if (context_)
        context_->stickySpanKeyboardClip = -1;
    // Remembered so that mergeTake can tell whether the region end moved during the take, and so
    // that undo can bring the old end back.
    storedRegionEnd_ = target->regionEndBeats;
    bool changed = take.setRegionStart(target->regionStartBeats, false, true);
    // The setter stands before "|| changed" so that it runs in any case; the other way round, an
    // earlier change would skip it.
    changed = take.setRegionEnd(target->regionEndBeats, false, false, true) || changed;
    changed = take.setRegionOffset(target->regionOffsetBeats, false, true) || changed;
    take.validateRegion(changed);
    // Widens the visible grid to take in the region: an offset of 4 with a region start of 2
    // becomes 2, and a width of 8 with a length of 16 becomes 16.
    if (target->regionStartBeats < target->gridXOffset)
        target->setGridXOffset(target->regionStartBeats, false);
    if (target->gridWidth < target->regionLength())
        target->setGridWidth(target->regionLength(), false);
    // Must be read before mode 0 is set below, or stopRecording would have nothing but 0 to
    // restore.
    savedPlaybackMode_ = std::clamp(int32_t(std::lround(plainOf(slotParamId(slot_, kPlaybackModeTag)))), 0,
                                    kNumPlaybackModes - 1);
    setPlaybackMode(0);
    if (modeMenu_) {
        modeMenu_->setFontColor(getUIColor("kMyGreyCColor"));
        modeMenu_->setMouseEnabled(false);
        modeMenu_->invalid();
    }
    if (lengthBox_)
        lengthBox_->setLocked(true);
    // A clip that is already playing is not started again.
    if (target->playState() == 0)
        sendClipEvent(slot_, true);
    if (sender_)
        sender_->sendClipPlayerRecordingClip(slot_);
}

void ClipPlayerController::stopRecording()
{
    if (sender_)
        sender_->sendClipPlayerRecordingClip(kStopRecordingClip);
    // Skipped when the Done button ended the recording, so the clip plays on.
    if (stopClip_)
        sendClipEvent(slot_, false);
    // Writes to slot_, so the page must still be on the slot that was recorded; handOverRecording
    // runs before the slot changes for this reason.
    setPlaybackMode(savedPlaybackMode_);
    if (modeMenu_) {
        modeMenu_->setFontColor(savedModeColor_);
        modeMenu_->setMouseEnabled(true);
        modeMenu_->invalid();
    }
    if (lengthBox_)
        lengthBox_->setLocked(false);
}

void ClipPlayerController::onRecordButton(vst3::ParamID id, float value)
{
    // Acts on the press only; the value going back to 0 is ignored.
    if (value != 1.f)
        return;
    if (id == kRecordStartID) {
        // After Done, a new start is refused until the kEnded event has cleared the flag, so the
        // old take is merged first.
        if (recordDonePending_)
            return;
        const vst3::Parameter* enabled = controller_->getParameterObject(kClipPlayerEnabledID);
        if (!enabled || plainOf(kClipPlayerEnabledID) == 0.0)
            editParameter(kClipPlayerEnabledID, 1.0);
        setRecordParam(1.0);
    } else if (id == kRecordDoneID) {
        // stopClip_ is false only around setRecordParam, which relies on stopRecording running
        // inside that call.
        stopClip_ = false;
        recordDonePending_ = true;
        setRecordParam(0.0);
        stopClip_ = true;
    } else if (normalizedOf(kRecordID) > 0.0 && !recordingClipEmpty() && sender_) {
        if (id == kRecordCommitID) {
            sender_->sendClipPlayerRecordingClip(kCommitTake);
        } else if (id == kRecordUndoID) {
            // The take is dropped first, then the same slot is armed again, so recording goes on
            // from an empty take.
            sender_->sendClipPlayerRecordingClip(kDiscardTake);
            sender_->sendClipPlayerRecordingClip(slot_);
        }
    }
}

void ClipPlayerController::handOverRecording(int32_t newSlot)
{
    if (newSlot == slot_)
        return;
    // Remembers that a recording was running. It restarts in the new slot only when onRecordEvent
    // receives kEnded, after the old slot's take has been merged.
    rearm_ = normalizedOf(kRecordID) > 0.0;
    if (rearm_)
        setRecordParam(0.0);
}

void ClipPlayerController::onRecordEvent(int32_t kind, int32_t slot)
{
    if (!norva_)
        return;
    ControllerMidiClip& take = norva_->recordingClip();
    // The target comes from the event and not from slot_, because after a hand-over the page
    // already shows another slot.
    ControllerMidiClip* target = clip(slot);
    if (kind == RecordEvent::kEnded && target)
        mergeTake(*target, true);
    else if (kind == RecordEvent::kRestarted && target && !recordingClipEmpty())
        mergeTake(*target, false);
    if (kind == RecordEvent::kEnded || kind == RecordEvent::kStopped || kind == RecordEvent::kRestarted) {
        // Clearing has to wait until mergeTake has read the take.
        take.clear(false, true);
        take.laneRecordCursor.fill(-1);
    }
    if ((kind == RecordEvent::kEnded || kind == RecordEvent::kStopped) && target)
        target->changed(ControllerClipBase::kLanesChanged);
    if (kind == RecordEvent::kEnded) {
        recordDonePending_ = false;
        // The flag is reset before the switch goes on, so one hand-over restarts recording just
        // once.
        if (rearm_) {
            rearm_ = false;
            setRecordParam(1.0);
        }
    } else if (kind == RecordEvent::kTransportStopped) {
        setRecordParam(0.0);
    }
}

void ClipPlayerController::settleRecordedNotes()
{
    ControllerMidiClip& take = norva_->recordingClip();
    // Loops over a copy of the list, so changes made by setNoteRecordState cannot upset the
    // iteration.
    for (const auto& note : std::vector<ControllerClipBase::NoteRef>(take.noteList()))
        take.setNoteRecordState(note->noteIndex, 0);
    for (int32_t lane = kAutoDest_Macro0; lane <= kAutoDest_Macro7; ++lane)
        compactAutomationLane(take, lane, take.regionStartBeats);
}

void ClipPlayerController::mergeTake(ControllerMidiClip& target, bool final)
{
    ControllerMidiClip& take = norva_->recordingClip();
    settleRecordedNotes();
    // True if the region end differs from the one stored at the start or at the last committed
    // take.
    const bool touched = storedRegionEnd_ != target.regionEndBeats;
    if (final && touched) {
        // Extends the take to its last note item and then up to a whole beat: 7.25 becomes 8,
        // while 8 stays 8 and validateRegion is told that nothing changed.
        take.setRegionEnd(std::max(take.regionEndBeats, lastRecordedTime(take)), false, false, false);
        const double before = take.regionEndBeats;
        take.setRegionEnd(std::ceil(before), false, false, false);
        take.validateRegion(take.regionEndBeats != before);
    } else if (final && take.noteList().empty() && !laneHoldsPoints(take)) {
        return;
    }
    // Both copies are taken before the merge. The undo step needs them because the target changes
    // below and onRecordEvent clears the recording clip afterwards.
    auto before = std::make_shared<ClipboardMidiClip>(ClipboardMidiClip::fromControllerClip(target));
    auto recorded = std::make_shared<const ClipboardMidiClip>(ClipboardMidiClip::fromControllerClip(take));
    // The target already has its new end, so the copy for undo is set back by hand. With a start
    // of 0 and a stored end of 4, an offset of 3 is kept and one of 5 becomes 0.
    if (touched) {
        // The region the clip had before the take; an offset that no longer fits it starts over.
        const double oldLength = storedRegionEnd_ - target.regionStartBeats;
        before->regionStartBeats = target.regionStartBeats;
        before->regionEndBeats = storedRegionEnd_;
        before->regionOffsetBeats = target.regionOffsetBeats < oldLength ? target.regionOffsetBeats : 0.0;
        // Recording goes on, so the next take is compared with the end reached now.
        if (!final)
            storedRegionEnd_ = target.regionEndBeats;
    }
    target.mergeNotesFrom(*recorded, true, final);
    if (!undo_)
        return;
    // The step holds what the edit controller owns (the clip, its copies and itself).
    auto kept = vst3::IPtr<ControllerMidiClip>::share(&target);
    INorvaController* controller = controller_;
    // Fits the grid width to the clip only if its slot is the selected one and its end has moved;
    // the caller therefore reads the old end before changing the clip.
    auto followEnd = [kept, controller](double oldEnd) {
        const vst3::Parameter* selected = controller->getParameterObject(kSelectedClipID);
        const bool shown = selected && int32_t(std::lround(selected->toPlain(selected->getNormalized()))) ==
                                           kept->slotIndex();
        if (shown && kept->regionEndBeats != oldEnd)
            kept->setGridWidth(kept->regionEndBeats - kept->gridXOffset, false);
    };
    // The first function repeats the merge, the second restores the copy made before it. Both stop
    // a running recording first, so the clip is not altered under a take.
    undo_->addLambdaAction(
        [kept, controller, recorded, followEnd] {
            controller->stopClipRecording();
            const double oldEnd = kept->regionEndBeats;
            kept->mergeNotesFrom(*recorded, true, true);
            followEnd(oldEnd);
        },
        [kept, controller, before, followEnd] {
            controller->stopClipRecording();
            const double oldEnd = kept->regionEndBeats;
            kept->loadFromClipboard(*before);
            followEnd(oldEnd);
        });
    // Only ever widens the grid: with an offset of 2 and an end of 12, a width of 8 becomes 10 and
    // a width of 16 stays.
    if (final && touched && target.gridWidth < target.regionEndBeats - target.gridXOffset)
        target.gridWidth = target.regionEndBeats - target.gridXOffset;
}
