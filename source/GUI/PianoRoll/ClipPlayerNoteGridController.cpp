/*
 * Adapts the shared note grid to the clip player: markers for the shown slot's playback mode,
 * files dropped on the grid, input keys lit on the keyboard, and redraws as the recording clip
 * changes. The constructor subscribes to parameters and to the recording clip, and verifyView()
 * equips the grid once it has been bound. Parameter changes, updates and notifications get their
 * extra step here and then go on to NoteGridController, except when the recording clip is being
 * destroyed. The constructor, update() and the destructor share recordingClip_, which is non-null
 * just while this object is registered with that clip.
 */
#include "source/GUI/PianoRoll/ClipPlayerNoteGridController.h"

#include "sdk/vst3/parameter.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollKeyboard.h"
#include "source/GUI/Views/FileDropTarget.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vgui;

ClipPlayerNoteGridController::ClipPlayerNoteGridController(IController* parent, INorvaController* controller,
                                                           const UIDescription* description,
                                                           IRunLoopService* runLoop)
    : PianoRollControllerBase(parent, controller, description, runLoop, clipPlayerConfig(controller))
{
    startListening();
    // Both playback mode parameters of every slot are listened to up front, so showing another
    // slot needs no new subscription; onParameterChanged() picks out the shown one. Slot 2 with
    // index 1, for example, has the id 111002001.
    for (int32_t slot = 0; slot < PianoRollConfig::kNumClips; ++slot)
        for (const int32_t index : {kPlaybackModeIndex, kPlaybackModeTimeIndex})
            if (controller_ && controller_->getParameterObject(slotParamId(slot, index)))
                listenForParamChanges(nullptr, slotParamId(slot, index), true);
    const int32_t macros = config().paramIds[PianoRollConfig::kShowMacroAutomation];
    if (macros != PianoRollConfig::kNoParam)
        listenForParamChanges(nullptr, uint32_t(macros), true);
    updateVisibleRows();
    if (auto* norva = norvaController()) {
        recordingClip_ = &norva->recordingClip();
        recordingClip_->addDependent(this);
    }
}

ClipPlayerNoteGridController::~ClipPlayerNoteGridController()
{
    // Null here if update() has already seen the clip's destruction and removed the dependency.
    if (recordingClip_)
        recordingClip_->removeDependent(this);
}

void ClipPlayerNoteGridController::setNoteAuditioned(uint64_t noteIndex, bool on)
{
    // The audition mark uses the note's record state: kAuditionMark sets it and 0 clears it. An
    // index past the end of the note list is ignored.
    if (auto* clip = getCurrentClip(); clip && noteIndex < clip->noteList().size())
        clip->setNoteRecordState(int64_t(noteIndex), on ? kAuditionMark : 0);
}

void ClipPlayerNoteGridController::refreshPlaybackMarkers()
{
    const int32_t slot = getCurrentSlot();
    refreshRandomStepMarkers(slotParamId(slot, kPlaybackModeIndex),
                             slotParamId(slot, kPlaybackModeTimeIndex));
}

bool ClipPlayerNoteGridController::canPaste()
{
    // Content copied from an arp clip is refused here even where the base class would accept it.
    return NoteGridController::canPaste() && !context_->clipEditClipboard.fromArpClip;
}

CView* ClipPlayerNoteGridController::verifyView(CView* view, const UIAttributes& attributes,
                                                const UIDescription* description)
{
    // The base call is what binds grid_, so comparing before and after finds the one call that
    // bound it. The drop target is then installed once and not again for each later view.
    const bool wasBound = grid_ != nullptr;
    CView* result = NoteGridController::verifyView(view, attributes, description);
    if (!wasBound && grid_ && view == static_cast<CView*>(grid_)) {
        grid_->setDropTarget(
            makeOwned<FileDropTarget>(grid_, this, std::vector<std::string>{"mid", "VellClip"}));
        if (auto* norva = norvaController())
            grid_->recordingClip = &norva->recordingClip();
        // The markers need the grid, so they are brought up to date now instead of waiting for the
        // next parameter change.
        refreshPlaybackMarkers();
        grid_->invalid();
    }
    return result;
}

void ClipPlayerNoteGridController::onParameterChanged(int32_t tag, double normalized,
                                                      vst3::Parameter* parameter)
{
    const int32_t slot = getCurrentSlot();
    // The slot number is part of the id, so a change to a slot that is not shown leaves the
    // markers alone.
    if (tag == int32_t(slotParamId(slot, kPlaybackModeIndex)) ||
        tag == int32_t(slotParamId(slot, kPlaybackModeTimeIndex)))
        refreshPlaybackMarkers();
    NoteGridController::onParameterChanged(tag, normalized, parameter);
    // Refitting comes after the base class has handled the newly selected clip, and just while
    // macro automation is shown.
    if (tag == config().paramIds[PianoRollConfig::kSelectedClip] &&
        roleValue(PianoRollConfig::kShowMacroAutomation) == 1.0)
        zoomToFit(false, true);
}

void ClipPlayerNoteGridController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    if (message == vst3::IDependent::kWillDestroy && recordingClip_ &&
        changedUnknown == static_cast<vst3::FUnknown*>(recordingClip_)) {
        // Clearing the pointer as well keeps the destructor from reaching into a clip that no
        // longer exists.
        recordingClip_->removeDependent(this);
        recordingClip_ = nullptr;
        return;
    }
    if (message != vst3::IDependent::kWillDestroy) {
        if (recordingClip_ && changedUnknown == static_cast<vst3::FUnknown*>(recordingClip_)) {
            if (grid_)
                grid_->invalid();
        } else if (message == ControllerClipBase::kNoteSetChanged) {
            // The message is compared first: finding the current clip reads the slot parameter.
            if (auto* clip = getCurrentClip(); clip && changedUnknown == static_cast<vst3::FUnknown*>(clip) &&
                                               roleValue(PianoRollConfig::kShowMacroAutomation) == 1.0)
                zoomToFit(false, true);
        }
    }
    NoteGridController::update(changedUnknown, message);
}

void ClipPlayerNoteGridController::notify(const VstMessage& message)
{
    int32_t note = -1;
    int32_t state = 0;
    // An empty inputKeys means there are no key states to light. The array starts at the lowest
    // row, so note 60 with a minRow of 0 lands at index 60, and an index outside the array is
    // dropped.
    if (keyboard_ && !keyboard_->inputKeys.empty() && message.isID("ClipPlayerInputNoteToGUI") &&
        message.getInt32("NoteNum", note) && message.getInt32("State", state) && note >= 0 && note <= 127) {
        const int64_t index = int64_t(note) - config().minRow;
        if (index >= 0 && index < int64_t(keyboard_->inputKeys.size())) {
            keyboard_->inputKeys[size_t(index)] = state != 0;
            keyboard_->invalid();
        }
    }
    NoteGridController::notify(message);
}

bool ClipPlayerNoteGridController::onDrop(CView* view, DragEventData data)
{
    return dropOnGrid(view, data, [this](const std::vector<std::string>& paths, int32_t slot) {
        // A running recording is stopped and its parameter reset before the files are loaded, so
        // that the recording does not go on while slots are being replaced.
        const int32_t record = config().paramIds[PianoRollConfig::kRecord];
        if (record != PianoRollConfig::kNoParam && roleValue(PianoRollConfig::kRecord) > 0.0) {
            controller_->stopClipRecording();
            setParamNormalized(record, 0.0);
        }
        return norvaController()->midiClipBank().loadDroppedFiles(paths, slot, *undo_, *controller_);
    });
}
