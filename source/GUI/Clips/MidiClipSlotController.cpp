/*
 * Controls one MIDI clip slot: its play button, name, menu, selection overlay, drops and drags.
 * Control changes enter through valueChanged, and commands from the slot view continue to
 * handleCommand. Starts and stops leave as ClipEvent records for the DSP, while edits go to the
 * clip_slots functions with a context that carries the bank and the undo history. Methods that
 * change clips stop a running recording first, and those that change the shared selection call its
 * changed method. animate reads positions back from the DSP's shared data.
 */
#include "source/GUI/Clips/MidiClipSlotController.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Clips/ClipDragExport.h"
#include "source/GUI/Clips/ClipSlotContainerController.h"
#include "source/GUI/Clips/ClipWidgets.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <span>

using namespace vgui;

namespace {

// The record of a start (velocity 0.5, the Alt flag), a stop, or a move's stop (code 5).
ClipEvent clipSlotEvent(int32_t slot, bool start, bool alt, bool moveStop)
{
    ClipEvent event;
    event.slot = slot;
    event.velocity = start ? 0.5f : 0.f;
    event.flag = alt ? 1 : 0;
    event.first = moveStop ? 5 : 0;
    event.flag2 = start ? 0 : 1;
    return event;
}

// Sends the raw bytes of a single record. Without a sender the event is dropped.
void sendClipSlotEvent(const DSPMessageSender* sender, const ClipEvent& event)
{
    if (sender)
        sender->sendClipEvent(std::as_bytes(std::span<const ClipEvent, 1>(&event, 1)));
}

// Gives null when the controller is not a NorvaController, so the slot then runs without a clip.
ControllerMidiClip* midiClipOf(INorvaController* controller, int32_t slot)
{
    auto* norva = dynamic_cast<NorvaController*>(controller);
    return norva ? norva->midiClipBank().clip(slot) : nullptr;
}

}  // namespace

MidiClipSlotController::MidiClipSlotController(IController* parent, INorvaController* controller,
                                               int32_t slot, const UIDescription* description,
                                               IRunLoopService* runLoop)
    : ClipSlotControllerBase(parent, controller, "MidiClip", slot, midiClipOf(controller, slot),
                             controller->getControllerContext().clipSelection.get(),
                             ClipSlotContainerController::kMidiStripName, kSelectedClipID, description,
                             runLoop)
{
    // This tag is the one onParameterChanged answers by repainting the slot view.
    listenForParamChanges(nullptr, kSpanKeyboardModeTag, false);
}

ControllerMidiClipBank* MidiClipSlotController::bank() const
{
    return norva_ ? &norva_->midiClipBank() : nullptr;
}

ControllerMidiClip* MidiClipSlotController::clip() const
{
    // The cast holds because the constructor takes the clip from midiClipOf, which returns this
    // type.
    return static_cast<ControllerMidiClip*>(clip_);
}

clip_slots::Context<ControllerMidiClip> MidiClipSlotController::commandContext() const
{
    clip_slots::Context<ControllerMidiClip> context;
    context.bank = vst3::IPtr<ControllerClipBank<ControllerMidiClip>>::share(bank());
    context.undo = undo_;
    INorvaController* controller = controller_;
    // Captures the controller pointer and not this, so the callback does not depend on the slot
    // controller staying alive.
    context.endRecording = [controller] { controller->stopClipRecording(); };
    return context;
}

// An unnamed clip shows its number counted from one: slot 2 reads "3".
std::string MidiClipSlotController::nameFieldText() const
{
    if (!clip_ || clip_->name().empty())
        return std::to_string(slot_ + 1);
    return clip_->name();
}

void MidiClipSlotController::verifyOwnView(CView* view, const UIAttributes& attributes)
{
    // A view accepted as the play button needs no further test. The button's state is passed by
    // address, so the animation can write straight into what the button draws.
    if (registerView(view, playButton_)) {
        setPlayButton(playButton_, &playButton_->state);
        return;
    }
    if (const auto* name = attributes.getAttributeValue("custom-view-name");
        name && *name == kSelectedOverlayName)
        registerView(view, selectedOverlay_);
}

void MidiClipSlotController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (tag == kSpanKeyboardModeTag && slotView_)
        slotView_->invalid();
    // The display hides until hovered while the transpose is zero; any other value keeps it in
    // sight.
    if (tag == kTransposeTag && transposeDisplay_ && parameter)
        transposeDisplay_->setShowOnHover(parameter->toPlain(normalized) == 0.0);
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void MidiClipSlotController::animate()
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // Relaxed loads are enough here, because each position is read on its own and orders no other
    // data.
    if (overview_ && shared && shared->clipSlotPositions)
        animateOverview(shared->clipSlotPositions[slot_].load(std::memory_order_relaxed));
    if (shared && shared->beatPosition)
        animatePlayButton(shared->beatPosition->load(std::memory_order_relaxed));
    if (selectedOverlay_ && selection_) {
        // While dragging, the overlay marks just the slots in shiftedSlots: with 2 and 3 selected
        // and 5 and 6 as the preview, 5 and 6 are marked. Without a drag it marks the selected
        // slots and any still left in shiftedSlots.
        const auto& list = selection_->dragging ? selection_->shiftedSlots : selection_->selectedSlots;
        const bool inList = std::find(list.begin(), list.end(), slot_) != list.end();
        const bool inPreview = std::find(selection_->shiftedSlots.begin(), selection_->shiftedSlots.end(),
                                         slot_) != selection_->shiftedSlots.end();
        const bool shown = (!selection_->dragging && inList) || inPreview;
        // Visibility is touched just on a change, so an idle slot does not ask for a repaint at
        // each tick.
        if (selectedOverlay_->isVisible() != shown)
            selectedOverlay_->setVisible(shown);
    }
}

// --- Starting and stopping -------------------------------------------------------------------

void MidiClipSlotController::sendClipStart()
{
    // Alt is read at the moment of sending and travels with the event as its flag.
    sendClipSlotEvent(sender_, clipSlotEvent(slot_, true, (currentModifiers() & kAlt) != 0, false));
}

void MidiClipSlotController::sendClipStop()
{
    // Stopping the selected slot while record is on switches the record parameter off instead of
    // sending a stop event.
    if (controller_->getParamNormalized(kRecordID) > 0.0 && selectedSlot() == slot_) {
        NorvaSubController::setParamNormalized(static_cast<int32_t>(kRecordID), 0.0);
        return;
    }
    sendClipSlotEvent(sender_, clipSlotEvent(slot_, false, false, false));
}

void MidiClipSlotController::stopClipRecording()
{
    controller_->stopClipRecording();
}

// --- Controls ---------------------------------------------------------------------------------

void MidiClipSlotController::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    // For this tag the control's value is a command number, not a parameter value.
    if (tag == ClipSlot::kCommandTag) {
        handleCommand(static_cast<int32_t>(control->getValue()));
        return;
    }
    // The name field is recognised by its pointer and not by a tag. The rename callbacks capture
    // the controller and the bank rather than this.
    if (control == nameField_) {
        INorvaController* controller = controller_;
        ControllerMidiClipBank* clips = bank();
        commitRename(
            "Clip " + std::to_string(slot_ + 1), [controller] { controller->stopClipRecording(); },
            [clips] {
                if (clips)
                    clips->setModifiedFlag(true);
            });
    } else if (tag == kPlayTag) {
        if (control->getValue() == 1.f) {
            // The clip player has to be on before the start is sent. A normalized value below 0.5
            // counts as off, and the change is wrapped in its own edit.
            vst3::Parameter* enabled = controller_->getParameterObject(kClipPlayerEnabledID);
            if (!enabled || enabled->getNormalized() < 0.5) {
                controller_->beginEdit(kClipPlayerEnabledID);
                controller_->setParamAndPerformEdit(kClipPlayerEnabledID, 1.0);
                controller_->endEdit(kClipPlayerEnabledID);
            }
            sendClipStart();
        } else {
            sendClipStop();
        }
        // Selecting comes after the stop on purpose: sendClipStop compares this slot with the
        // selected one, and selecting first would make stopping any slot during recording look
        // like stopping the recorded one.
        setSelectedSlot(slot_);
    } else if (tag == static_cast<int32_t>(kSelectedClipID)) {
        const int32_t before = selectedSlot();
        NorvaModuleSubController::valueChanged(control);
        // Choosing the slot that is already selected leaves the selection as it was, so the span
        // keyboard rule is applied here directly.
        if (selectedSlot() == before)
            ClipSlotContainerController::applySpanKeyboardRule(*controller_, before);
        return;
    }
    NorvaModuleSubController::valueChanged(control);
}

void MidiClipSlotController::handleCommand(int32_t command)
{
    // The shared commands get the first chance; what remains is particular to MIDI clips, and
    // unknown commands are ignored.
    if (handleSharedCommand(command))
        return;
    switch (command) {
    case ClipSlot::kStart:
        sendClipStart();
        setSelectedSlot(slot_);
        break;
    case ClipSlot::kStop:
        sendClipStop();
        setSelectedSlot(slot_);
        break;
    case ClipSlot::kPaste:
        if (selection_ && !selection_->selectedSlots.empty())
            pasteClips(slot_);
        break;
    case ClipSlot::kSelectAll:
        if (selection_) {
            auto& list = selection_->selectedSlots;
            // Missing slots are appended, so the order already chosen survives: 5, 2 becomes 5, 2,
            // 0, 1, 3 and so on. mergeClips depends on that order, since it merges into the first
            // slot of the list.
            for (int32_t s = 0; s < kNumSlots; ++s)
                if (std::find(list.begin(), list.end(), s) == list.end())
                    list.push_back(s);
            selection_->changed(ClipSelection::kSelectionChanged);
        }
        break;
    default:
        break;
    }
}

// --- Renaming ---------------------------------------------------------------------------------

// --- Slot commands ----------------------------------------------------------------------------

void MidiClipSlotController::copyClips()
{
    if (bank() && selection_)
        clip_slots::copyClips(commandContext(), selection_->selectedSlots);
}

void MidiClipSlotController::pasteClips(int32_t start)
{
    // An empty clipboard returns before the recording is stopped, so a paste with nothing to
    // insert does not interrupt it.
    if (!bank() || bank()->slotClipboard.empty())
        return;
    stopClipRecording();
    clip_slots::pasteClips(commandContext(), start);
}

// Reduces the selection to the selected slot and moves the anchor there, so the next range starts
// from a slot that is still selected.
void MidiClipSlotController::collapseSelection()
{
    if (!selection_)
        return;
    const int32_t current = selectedSlot();
    selection_->selectedSlots.assign(1, current);
    selection_->anchorSlot = current;
    selection_->changed(ClipSelection::kSelectionChanged);
}

void MidiClipSlotController::eraseClips()
{
    if (!bank() || !selection_ || selection_->selectedSlots.empty())
        return;
    stopClipRecording();
    clip_slots::eraseClips(commandContext(), selection_->selectedSlots);
    // Must follow the erase, which still reads the old list.
    collapseSelection();
}

void MidiClipSlotController::mergeClips()
{
    ControllerMidiClipBank* clips = bank();
    if (!clips || !selection_ || selection_->selectedSlots.size() < 2)
        return;
    stopClipRecording();
    // A copy is needed because collapseSelection rewrites the list below, while the undo and redo
    // steps go on using these slots in this order.
    const std::vector<int32_t> slots = selection_->selectedSlots;
    std::vector<clip_slots::ClipCopy> old;
    // The copies are taken after the recording has stopped and before anything is merged, one per
    // slot in the order of the slots.
    for (const int32_t s : slots)
        old.push_back(clip_slots::copyOf(*clips->clip(s)));
    // The steps can outlive this slot controller, so they hold a reference to the bank and capture
    // no this.
    auto kept = vst3::IPtr<ControllerMidiClipBank>::share(clips);
    INorvaController* controller = controller_;
    const vst3::ParamID selectedId = selectedId_;
    // Reads the parameter when a step runs, so an undo made after choosing another clip judges by
    // the selection at that time.
    auto isSelected = [controller, selectedId](int32_t s) {
        const vst3::Parameter* parameter = controller->getParameterObject(selectedId);
        return parameter &&
               static_cast<int32_t>(std::trunc(parameter->toPlain(parameter->getNormalized()))) == s;
    };
    // Scrolls the selected clip's view to its region where the region moved.
    auto scrollIfSelected = [isSelected](ControllerMidiClip& clip, double start, double end, double offset) {
        if (!isSelected(clip.slotIndex()))
            return;
        // An offset at or beyond the region length counts as 0. With a length of 4, going from
        // offset 5 to 0 is therefore no move, while going from 1 to 0 is.
        auto effectiveOffset = [](double o, double length) { return o < length ? o : 0.0; };
        clip.scrollToRegion(clip.regionStartBeats != start, clip.regionEndBeats != end,
                            effectiveOffset(clip.regionOffsetBeats, clip.regionLength()) !=
                                effectiveOffset(offset, end - start));
    };
    // Read before the step runs, so that undoing it can put the bank's earlier modified state
    // back.
    const bool wasModified = clips->isModified();
    performAsOneStep(
        undo_,
        [kept, slots, controller, scrollIfSelected] {
            controller->stopClipRecording();
            // The first slot of the list takes the notes and lanes of the others, which empty.
            ControllerMidiClip& target = *kept->clip(slots.front());
            // The region is noted before the merge, so that scrollIfSelected can compare it with
            // the result.
            const double start = target.regionStartBeats;
            const double end = target.regionEndBeats;
            const double offset = target.regionOffsetBeats;
            for (size_t i = 1; i < slots.size(); ++i) {
                ControllerMidiClip& source = *kept->clip(slots[i]);
                // Each source is merged before it is cleared; the other way round its notes would
                // be gone.
                target.mergeNotesFrom(source, false, true);
                source.clearClip(false, true);
            }
            scrollIfSelected(target, start, end, offset);
            kept->setModifiedFlag(true);
        },
        [kept, slots, old, controller, scrollIfSelected, wasModified] {
            controller->stopClipRecording();
            for (size_t i = 0; i < slots.size(); ++i) {
                ControllerMidiClip& target = *kept->clip(slots[i]);
                const double start = target.regionStartBeats;
                const double end = target.regionEndBeats;
                const double offset = target.regionOffsetBeats;
                // The copies and the slots share an index, so each slot gets its own earlier
                // content back, including those the merge emptied.
                target.loadFromClipboard(*old[i]);
                scrollIfSelected(target, start, end, offset);
            }
            kept->setModifiedFlag(wasModified);
        });
    collapseSelection();
}

void MidiClipSlotController::moveClips(int32_t target, const std::vector<int32_t>& slots)
{
    if (!bank())
        return;
    stopClipRecording();
    const DSPMessageSender* sender = sender_;
    clip_slots::MoveEvents events;
    // The stop sent for a move carries its own code, which sets it apart from a stop by the user.
    // Both callbacks capture the sender and not this.
    events.stop = [sender](int32_t source) {
        sendClipSlotEvent(sender, clipSlotEvent(source, false, false, true));
    };
    events.restart = [sender](int32_t destination) {
        sendClipSlotEvent(sender, clipSlotEvent(destination, true, false, false));
    };
    const auto destinations = clip_slots::moveClips(commandContext(), target, slots, events);
    // The selection follows the clips to their new slots. If nothing was moved the list is empty
    // and the anchor becomes -1, meaning none.
    if (selection_) {
        selection_->selectedSlots = destinations;
        selection_->anchorSlot = destinations.empty() ? -1 : destinations.front();
        selection_->changed(ClipSelection::kSelectionChanged);
    }
}

void MidiClipSlotController::swapClips(int32_t a, int32_t b)
{
    if (!bank())
        return;
    stopClipRecording();
    clip_slots::swapClips(commandContext(), a, b);
}

// --- Menu -------------------------------------------------------------------------------------

COptionMenu* MidiClipSlotController::createContextMenu(CView* view, const CPoint& where,
                                                       const CButtonState& buttons)
{
    // The transpose display keeps the general parameter menu; the clip menu is for the rest of the
    // slot.
    if (view && view == transposeDisplay_)
        return NorvaModuleSubController::createContextMenu(view, where, buttons);
    if (!selection_ || !bank())
        return nullptr;
    // The selection is updated before the count is read, so the entries below match what the
    // commands will act on.
    selection_->selectKeepingGroup(slot_);
    const size_t count = selection_->selectedSlots.size();
    if (count < 2)
        setSelectedSlot(slot_);
    auto* menu = new VellOptionMenu(1024);
    // The entries capture this, so the menu must not be used after the slot controller is gone.
    menu->addEntry(
        new LambdaMenuItem("Rename Clip...", [this] { startRename("Clip " + std::to_string(slot_ + 1)); }));
    addClipboardEntries(menu, "Clip", count > 1, bank()->slotClipboard.size());
    if (count > 1)
        menu->addEntry(new LambdaMenuItem("Merge Selected Clips", [this] { mergeClips(); }));
    vst3::Parameter* preview = controller_->getParameterObject(kPreviewClipID);
    // The plain value is rounded to a slot number. Without the parameter the slot does not count
    // as the preview, and the entry to set it is offered.
    const bool isPreview =
        preview && static_cast<int32_t>(std::lround(preview->toPlain(preview->getNormalized()))) == slot_;
    if (isPreview)
        menu->addEntry(new LambdaMenuItem("Unset as Preview Clip", [this] {
            // -1 names no slot, so it clears the preview.
            setParamPlainValue(static_cast<int32_t>(kPreviewClipID), -1);
        }));
    else
        menu->addEntry(new LambdaMenuItem("Set as Preview Clip", [this] {
            setParamPlainValue(static_cast<int32_t>(kPreviewClipID), slot_);
        }));
    return menu;
}

// --- Drops and drags --------------------------------------------------------------------------

bool MidiClipSlotController::onDrop(CView* view, DragEventData data)
{
    // Accepts a drop just on the slot view itself and when the drag carries at least a first file
    // path; other drags are left to other handlers.
    if (!slotView_ || view != slotView_ || !data.drag || getDropFilePath(data.drag, 0).empty())
        return false;
    ControllerMidiClipBank* clips = bank();
    if (!clips || !norva_)
        return false;
    stopClipRecording();
    clips->loadDroppedFiles(getDropFilePaths(data.drag), slot_, *undo_, *controller_);
    setSelectedSlot(slot_);
    if (clip_)
        clip_->changed(kFilesDropped);
    return true;
}

// Alt copies the dragged clips to the target. Without it a single clip changes places with the one
// at the target, and several are moved as a group.
void MidiClipSlotController::dropSelection(int32_t n, const std::vector<int32_t>& sorted)
{
    stopClipRecording();
    if (currentModifiers() & kAlt) {
        clip_slots::copyClipsTo(commandContext(), sorted, n);
    } else if (sorted.size() == 1) {
        swapClips(sorted.front(), n);
        // The list is emptied first, so the call below starts from no group and does not keep the
        // slot the clip came from.
        selection_->selectedSlots.clear();
        selection_->changed(ClipSelection::kSelectionChanged);
        selection_->selectKeepingGroup(n);
    } else {
        moveClips(n, sorted);
    }
}

void MidiClipSlotController::dragOut()
{
    ControllerMidiClipBank* clips = bank();
    if (!clips || !selection_)
        return;
    // The files are written before the drag begins, because the package handed to the drag is made
    // from them.
    auto package =
        clip_export::writeSlotFiles(*controller_, *clips, selection_->selectedSlots, std::time(nullptr));
    // Clears the preview slots before leaving the strip; animate would otherwise go on marking
    // them.
    selection_->shiftedSlots.clear();
    selection_->changed(ClipSelection::kSelectionChanged);
    CFrame* frame = slotView_ ? slotView_->getFrame() : nullptr;
    // Without a package or a frame no drag starts, though the preview has already been cleared.
    if (package && frame)
        frame->doDrag(DragDescription(package), nullptr);
}
