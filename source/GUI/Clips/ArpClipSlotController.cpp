/*
 * Connects one slot's views to its arp clip, the clip bank and the processor. Parameter changes
 * arrive in onParameterChanged and refresh the labels, the name field and the transpose display;
 * control edits arrive in valueChanged, which turns them into slot commands, activation,
 * retriggering or renaming. The slot commands hand a fresh commandContext to the clip_slots
 * functions, and copy and erase work on a selection that comes from the controller's context.
 * animate reads the playback positions from shared atomics.
 */
#include "source/GUI/Clips/ArpClipSlotController.h"

#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Clips/ClipSlotContainerController.h"
#include "source/GUI/Clips/ClipWidgets.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Evaluated among the base class's constructor arguments, when norva_ can't be read yet, so it
// does its own cast. Gives null for another kind of controller, and the slot then has no clip.
ControllerArpClip* arpClipOf(INorvaController* controller, int32_t slot)
{
    auto* norva = dynamic_cast<NorvaController*>(controller);
    return norva ? norva->arpClipBank().clip(slot) : nullptr;
}

}  // namespace

ArpClipSlotController::ArpClipSlotController(IController* parent, INorvaController* controller, int32_t slot,
                                             const UIDescription* description, IRunLoopService* runLoop)
    : ClipSlotControllerBase(parent, controller, "ArpClip", slot, arpClipOf(controller, slot),
                             controller->getControllerContext().arpClipSelection.get(),
                             ClipSlotContainerController::kArpStripName, kActiveClipID, description, runLoop)
{
    // The labels show text taken from these two parameters, so their changes have to reach
    // onParameterChanged.
    listenForParamChanges(nullptr, kShapeTag, false);
    listenForParamChanges(nullptr, kRateTag, false);
}

ControllerClipBank<ControllerArpClip>* ArpClipSlotController::bank() const
{
    return norva_ ? &norva_->arpClipBank() : nullptr;
}

ControllerArpClip* ArpClipSlotController::clip() const
{
    // The cast relies on the constructor giving the base a ControllerArpClip; a null clip_ stays
    // null.
    return static_cast<ControllerArpClip*>(clip_);
}

clip_slots::Context<ControllerArpClip> ArpClipSlotController::commandContext() const
{
    clip_slots::Context<ControllerArpClip> context;
    context.bank = vst3::IPtr<ControllerClipBank<ControllerArpClip>>::share(bank());
    context.undo = undo_;
    context.resetViewOnErase = true;
    return context;
}

bool ArpClipSlotController::playsPattern() const
{
    // Without a clip this is false, so updateLabels treats the slot like one with a shape: the
    // labels show and the name field takes no mouse.
    return clip() && clip()->getShape() == ControllerArpClip::kShapePattern;
}

std::string ArpClipSlotController::nameFieldText() const
{
    // Slots count from 0 but read from 1: slot 0 without a clip shows "1".
    return clip_ ? clip_->shortName() : std::to_string(slot_ + 1);
}

bool ArpClipSlotController::showsTranspose() const
{
    // False for a slot without a clip and for a pattern that has no notes and is in play state 0;
    // a shape gives true even with an empty note list.
    return clip_ && (!clip_->noteList().empty() || !playsPattern() || clip_->playState() != 0);
}

void ArpClipSlotController::verifyOwnView(CView* view, const UIAttributes& attributes)
{
    if (registerView(view, playButton_)) {
        setPlayButton(playButton_, &playButton_->state);
        return;
    }
    // The two labels are told apart by their custom name. Each is filled as soon as it registers,
    // since no parameter change need follow to do it.
    const auto* name = attributes.getAttributeValue("custom-view-name");
    if (name && *name == kShapeLabelName && registerView(view, shapeLabel_))
        updateLabels();
    else if (name && *name == kRateLabelName && registerView(view, rateLabel_))
        updateLabels();
}

void ArpClipSlotController::updateLabels()
{
    const bool shape = !playsPattern();
    // Views register one at a time, so each of these pointers may still be null.
    if (shapeLabel_) {
        shapeLabel_->setVisible(shape);
        if (shape)
            shapeLabel_->setText(getParamValueText(kShapeTag));
    }
    if (rateLabel_) {
        rateLabel_->setVisible(shape);
        if (shape)
            rateLabel_->setText(getParamValueText(kRateTag));
    }
    if (nameField_) {
        updateNameField();
        nameField_->setMouseEnabled(playsPattern());
    }
}

void ArpClipSlotController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // A transposition of 0 appears on hover alone; another value stays in sight.
    if (tag == kTransposeTag && transposeDisplay_ && parameter)
        transposeDisplay_->setShowOnHover(parameter->toPlain(normalized) == 0.0);
    // playsPattern depends on the shape, and both the labels and the transpose display depend on
    // playsPattern, so they are refreshed together.
    if (tag == kShapeTag) {
        if (overview_) {
            overview_->setLayoutDirty();
            overview_->invalid();
        }
        updateLabels();
        updateTransposeVisibility();
    }
    // In pattern mode the rate label is hidden and its text may go stale; the shape change that
    // shows it again also refreshes it through updateLabels.
    if (tag == kRateTag && !playsPattern())
        updateLabels();
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void ArpClipSlotController::animate()
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // Play state 2 gives the overview a live position, other states give -1.0. Relaxed loads are
    // enough, as each value is drawn by itself and orders no other data.
    if (overview_ && shared && shared->arpPatternPosition)
        animateOverview(clip_ && clip_->playState() == 2
                            ? shared->arpPatternPosition->load(std::memory_order_relaxed)
                            : -1.0);
    if (shared && shared->beatPosition)
        animatePlayButton(shared->beatPosition->load(std::memory_order_relaxed));
}

// --- Controls ---------------------------------------------------------------------------------

void ArpClipSlotController::selectOrRetrigger()
{
    if (selectedSlot() == slot_) {
        if (sender_)
            sender_->sendRetriggerActiveArpClip();
        return;
    }
    setSelectedSlot(slot_);
}

void ArpClipSlotController::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    if (tag == ClipSlot::kCommandTag) {
        const auto command = static_cast<int32_t>(control->getValue());
        // handleSharedCommand gets the command first; a paste it declines starts at this slot. The
        // return below keeps commands from reaching the base class as parameter edits.
        if (!handleSharedCommand(command) && command == ClipSlot::kPaste)
            pasteClips(slot_);
        return;
    }
    if (tag == kPlayTag) {
        selectOrRetrigger();
    } else if (tag == static_cast<int32_t>(kActiveClipID)) {
        // For the active slot this retriggers and stops; for another slot the base class call at
        // the end passes on the change.
        if (selectedSlot() == slot_) {
            if (sender_)
                sender_->sendRetriggerActiveArpClip();
            return;
        }
    } else if (control == nameField_) {
        auto* clips = bank();
        commitRename("Pattern " + std::to_string(slot_ + 1), nullptr, [clips] {
            if (clips)
                clips->setModifiedFlag(true);
        });
    }
    NorvaModuleSubController::valueChanged(control);
}

// --- Slot commands ----------------------------------------------------------------------------

void ArpClipSlotController::copyClips()
{
    if (bank() && selection_)
        clip_slots::copyClips(commandContext(), selection_->selectedSlots);
}

void ArpClipSlotController::pasteClips(int32_t start)
{
    if (bank())
        clip_slots::pasteClips(commandContext(), start);
}

void ArpClipSlotController::eraseClips()
{
    // An empty selection ends here, before anything is erased. Otherwise the selection afterwards
    // falls back to the active slot, which may differ from this one.
    if (!bank() || !selection_ || selection_->selectedSlots.empty())
        return;
    clip_slots::eraseClips(commandContext(), selection_->selectedSlots);
    selection_->selectSingle(selectedSlot());
}

COptionMenu* ArpClipSlotController::createContextMenu(CView* view, const CPoint& where,
                                                      const CButtonState& buttons)
{
    if (view && view == transposeDisplay_)
        return NorvaModuleSubController::createContextMenu(view, where, buttons);
    if (!selection_ || !bank())
        return nullptr;
    // The selection has to be settled first, because the entries below depend on whether two or
    // more slots are selected.
    selection_->selectKeepingGroup(slot_);
    auto* menu = new VellOptionMenu(1024);
    // Matches updateLabels, which lets the name field take the mouse for patterns alone.
    if (playsPattern())
        menu->addEntry(new LambdaMenuItem("Rename Pattern...",
                                          [this] { startRename("Pattern " + std::to_string(slot_ + 1)); }));
    addClipboardEntries(menu, "Pattern", selection_->selectedSlots.size() >= 2, bank()->slotClipboard.size());
    return menu;
}

// --- Drops and drags --------------------------------------------------------------------------

bool ArpClipSlotController::onDrop(CView* view, DragEventData data)
{
    if (!slotView_ || view != slotView_ || !data.drag || getDropFilePath(data.drag, 0).empty() || !bank())
        return false;
    clip_slots::loadDroppedArpFiles(commandContext(), getDropFilePaths(data.drag), slot_, *controller_);
    setSelectedSlot(slot_);
    if (clip_)
        clip_->changed(kFilesDropped);
    return true;
}

void ArpClipSlotController::dropSelection(int32_t n, const std::vector<int32_t>& sorted)
{
    // Alt copies the slots. Without it a single slot trades places with the target, so dragging 2
    // onto 5 swaps them, while several slots are moved together and the selection follows them to
    // where they land.
    if (currentModifiers() & kAlt) {
        clip_slots::copyClipsTo(commandContext(), sorted, n);
    } else if (sorted.size() == 1) {
        clip_slots::swapClips(commandContext(), sorted.front(), n);
    } else {
        const auto destinations = clip_slots::moveClips(commandContext(), n, sorted, {});
        selection_->selectedSlots = destinations;
        // An empty list of destinations leaves no anchor, written as -1.
        selection_->anchorSlot = destinations.empty() ? -1 : destinations.front();
        selection_->changed(ClipSelection::kSelectionChanged);
    }
}
