/*
 * Binds the views of one clip slot to a clip and a selection, both held as plain pointers, and
 * redraws them when either sends a notice. Views arrive one at a time through verifyView and may
 * be missing, so the update methods check for null before they draw. Pointer drags are turned into
 * a preview, a drop on a slot or a drag out of the frame, while the derived page supplies the clip
 * operations themselves. The slot view is also entered in the strip's table and taken out again
 * before it is deleted.
 */
#include "source/GUI/Clips/ClipSlotControllerBase.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/GUI/Clips/ClipSlotCommands.h"
#include "source/GUI/Clips/ClipSlotContainerController.h"
#include "source/GUI/Clips/ClipWidgets.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/FileDropTarget.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// The slot of the clip slot under a point of the frame, searching the container's views.
int32_t slotAtFramePoint(CView* view, const CPoint& point)
{
    // Works depth first: a slot is tested by its rectangle moved into frame coordinates, and other
    // children are searched in turn. The child loop cannot be left early, so once a slot is found
    // the remaining children are skipped by the check on found. A slot without a clip is never a
    // hit, because the index comes from the clip.
    auto* container = view ? view->asViewContainer() : nullptr;
    if (!container)
        return -1;
    int32_t found = -1;
    container->forEachChild([&](CView* child) {
        if (found >= 0 || !child->isVisible())
            return;
        if (auto* slot = dynamic_cast<ClipSlot*>(child)) {
            CRect rect = slot->getViewSize();
            CPoint origin = rect.getTopLeft();
            container->localToFrame(origin);
            rect.moveTo(origin);
            if (rect.pointInside(point) && slot->getClip())
                found = slot->getClip()->slotIndex();
            return;
        }
        found = slotAtFramePoint(child, point);
    });
    return found;
}

}  // namespace

ClipSlotControllerBase::ClipSlotControllerBase(IController* parent, INorvaController* controller,
                                               const char* moduleType, int32_t slot, ControllerClipBase* clip,
                                               ClipSelection* selection, const char* stripName,
                                               vst3::ParamID selectedId, const UIDescription* description,
                                               IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, moduleType, slot, description, runLoop), slot_(slot),
      clip_(clip), selection_(selection), stripName_(stripName), selectedId_(selectedId)
{
    // Each registration is paired with a removal in the destructor. When the clip or selection
    // announces that it is going, update removes the dependent and nulls the pointer, so the
    // destructor does not touch an object that no longer exists.
    if (clip_)
        clip_->addDependent(this);
    if (selection_)
        selection_->addDependent(this);
}

ClipSlotControllerBase::~ClipSlotControllerBase()
{
    if (clip_)
        clip_->removeDependent(this);
    if (selection_)
        selection_->removeDependent(this);
}

int32_t ClipSlotControllerBase::playLevel() const
{
    // A clip with play state 1 and span play state 2 counts as 2, which is enough for the overview
    // to show a playhead.
    return clip_ ? std::max(clip_->playState(), clip_->spanPlayState()) : 0;
}

int32_t ClipSlotControllerBase::selectedSlot() const
{
    const vst3::Parameter* parameter = controller_->getParameterObject(selectedId_);
    return parameter ? static_cast<int32_t>(std::trunc(parameter->toPlain(parameter->getNormalized()))) : 0;
}

void ClipSlotControllerBase::setSelectedSlot(int32_t slot)
{
    setParamPlainValue(static_cast<int32_t>(selectedId_), slot);
}

int32_t ClipSlotControllerBase::currentModifiers() const
{
    CFrame* frame = slotView_ ? slotView_->getFrame() : nullptr;
    return frame ? frame->getCurrentMouseButtons().getModifierState() : 0;
}

CView* ClipSlotControllerBase::verifyView(CView* view, const UIAttributes& attributes,
                                          const UIDescription* description)
{
    if (registerView(view, slotView_)) {
        // The slot view needs the clip and selection before its redraw. The strip is looked up
        // only now, and the shared reference keeps its slot table reachable until this page is
        // destroyed.
        slotView_->setClip(clip_);
        slotView_->setSelection(selection_);
        slotView_->invalid();
        slotView_->setDropTarget(makeOwned<FileDropTarget>(view, this));
        strip_ = vst3::IPtr<ClipSlotContainerController>::share(
            ClipSlotContainerController::find(getParentController(), stripName_));
        if (strip_)
            strip_->setSlotView(slot_, view);
    } else if (registerView(view, nameField_)) {
        nameField_->setValueToStringFunction2(nullptr);
        updateNameField();
    } else if (registerView(view, overview_)) {
        overview_->setClip(clip_);
        updateOverviewState();
        overview_->setLayoutDirty();
        overview_->invalid();
    } else if (registerView(view, transposeDisplay_)) {
        updateTransposeVisibility();
    } else {
        verifyOwnView(view, attributes);
    }
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

void ClipSlotControllerBase::onViewWillDelete(CView* view)
{
    // The play button is bound through setPlayButton, so its two pointers are cleared together
    // here; the state must not be used once the button is gone.
    if (view == playButtonControl_) {
        playButtonControl_ = nullptr;
        playButtonState_ = nullptr;
    }
    // The table entry is cleared only if it still holds this view, since a newer page for the same
    // slot may already have entered its own.
    if (view == slotView_ && strip_ && strip_->getSlotView(slot_) == view)
        strip_->setSlotView(slot_, nullptr);
    NorvaModuleSubController::onViewWillDelete(view);
}

void ClipSlotControllerBase::updateNameField()
{
    if (nameField_)
        nameField_->setText(nameFieldText());
}

bool ClipSlotControllerBase::showsTranspose() const
{
    // The answer depends on both notes and play state, so update refreshes the display on content
    // notices as well as play state notices.
    return clip_ && (!clip_->noteList().empty() || clip_->playState() != 0);
}

void ClipSlotControllerBase::updateTransposeVisibility()
{
    if (transposeDisplay_)
        transposeDisplay_->setVisible(showsTranspose());
}

void ClipSlotControllerBase::updateOverviewState()
{
    if (!overview_)
        return;
    const int32_t level = playLevel();
    // An unchanged level returns early and spares a redraw. At level 0 the playhead is set to -1
    // at once, without waiting for the next animation call.
    if (level == overview_->getPlayLevel())
        return;
    overview_->setPlayLevel(level);
    if (level == 0)
        overview_->setPlayhead(-1.0);
    overview_->invalid();
}

void ClipSlotControllerBase::animateOverview(double position)
{
    if (!overview_)
        return;
    // Below level 2 the playhead is hidden as -1. At 0.08 beats per pixel, a move of 0.04 beats or
    // less is skipped and the old position stays, so small steps add up until they pass the limit.
    const double shown = overview_->getPlayLevel() >= 2 ? position : -1.0;
    if (std::fabs(shown - overview_->getPlayhead()) > overview_->getBeatsPerPixel() * 0.5) {
        overview_->setPlayhead(shown);
        overview_->invalid();
    }
}

void ClipSlotControllerBase::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // Notices from the clip or the selection end here and are not passed to the base class; those
    // from other senders are.
    if (clip_ && changedUnknown == static_cast<vst3::FUnknown*>(clip_)) {
        switch (message) {
        case kClipGoing:
            // The views drop the clip along with this page, as they were given the same plain
            // pointer in verifyView.
            clip_->removeDependent(this);
            clip_ = nullptr;
            if (slotView_)
                slotView_->setClip(nullptr);
            if (overview_)
                overview_->setClip(nullptr);
            return;
        case kNameChanged:
            updateNameField();
            break;
        case kContentChanged:
            if (slotView_)
                slotView_->invalid();
            if (overview_) {
                overview_->setLayoutDirty();
                overview_->invalid();
            }
            if (playButtonControl_)
                playButtonControl_->invalid();
            updateTransposeVisibility();
            break;
        case kPlayStateChanged:
            updateOverviewState();
            updatePlayButton();
            updateTransposeVisibility();
            break;
        case kLengthChanged:
            if (overview_) {
                const double width = overview_->getViewSize().getWidth();
                overview_->setDisplayLength(clip_->displayLength);
                // The whole clip is fitted to the view's width: 16 beats over 200 pixels give 0.08
                // beats per pixel, while 1 beat would give 0.005 and is raised to 0.01. A view
                // without width also gets 0.01, which avoids a division by zero.
                overview_->setBeatsPerPixel(width > 0.0 ? std::max(clip_->displayLength / width, 0.01)
                                                        : 0.01);
                overview_->invalid();
            }
            break;
        default:
            break;
        }
        return;
    }
    if (selection_ && changedUnknown == static_cast<vst3::FUnknown*>(selection_)) {
        if (message == ClipSelection::kSelectionChanged && slotView_)
            slotView_->invalid();
        else if (message == kClipGoing) {
            selection_->removeDependent(this);
            selection_ = nullptr;
        }
        return;
    }
    NorvaModuleSubController::update(changedUnknown, message);
}

bool ClipSlotControllerBase::insideFrame(const CPoint& where) const
{
    CFrame* frame = slotView_ ? slotView_->getFrame() : nullptr;
    if (!frame || !slotView_->getParentView())
        return false;
    CPoint point = where;
    slotView_->getParentView()->localToFrame(point);
    const CRect& size = frame->getViewSize();
    // The right and bottom edges count as outside: in a frame from 0 to 800, x = 799 is inside and
    // x = 800 is not.
    return point.x >= size.left && point.x < size.right && point.y >= size.top && point.y < size.bottom;
}

int32_t ClipSlotControllerBase::targetSlotAt(const CPoint& where) const
{
    CView* parent = slotView_ ? slotView_->getParentView() : nullptr;
    if (!parent)
        return -1;
    CPoint point = where;
    parent->localToFrame(point);
    // The slots stand side by side in the strip, at most two levels above the slot view.
    CView* level = parent->getParentView() ? parent->getParentView() : parent;
    return slotAtFramePoint(level, point);
}

void ClipSlotControllerBase::handleDragDrop(CView* view, IDataPackage* package, bool fromSlot,
                                            const CPoint& where)
{
    // Only drags that began on this slot's own view are handled. A call without a package is a
    // pointer move, and one with a package is the release.
    if (!slotView_ || view != slotView_ || !fromSlot || !selection_)
        return;
    if (!insideFrame(where)) {
        // Once per drag: the platform's drag takes the pointer from here on.
        if (!draggedOut_) {
            draggedOut_ = true;
            dragOut();
        }
        // The release ends the drag, so the flag is reset for the next one; coming back into the
        // frame resets it too.
        if (package)
            draggedOut_ = false;
        return;
    }
    draggedOut_ = false;
    const int32_t target = targetSlotAt(where);
    if (!package) {
        if (selection_->fitsAt(target))
            selection_->getShiftedIndices(target);
        return;
    }
    if (target < 0 || selection_->selectedSlots.empty())
        return;
    // The selection need not be in slot order, so a sorted copy gives the first slot and the
    // ascending list that dropSelection expects. The copy also stays unchanged if the drop alters
    // the selection.
    std::vector<int32_t> sorted = selection_->selectedSlots;
    std::sort(sorted.begin(), sorted.end());
    int32_t n = target;
    // If three clips are released on slot 11 and 9 is the first place that fitsAt accepts on the
    // way down, n becomes 9. The search ends at 0 at the latest.
    while (n > 0 && !selection_->fitsAt(n))
        --n;
    if (n == sorted.front())
        return;
    // The clips are written before the page's slot changes. The preview is cleared last, and the
    // notice that follows redraws the slots without it.
    dropSelection(n, sorted);
    setSelectedSlot(n);
    selection_->shiftedSlots.clear();
    selection_->changed(ClipSelection::kSelectionChanged);
}

void ClipSlotControllerBase::commitRename(const std::string& unnamed, std::function<void()> endRecording,
                                          std::function<void()> markBank)
{
    if (!clip_ || !nameField_)
        return;
    // The old name is read while the arguments are built, before the rename replaces it.
    clip_slots::renameClip(undo_, *clip_, nameField_->getText(),
                           clip_->name().empty() ? unnamed : clip_->name(), std::move(endRecording));
    if (markBank)
        markBank();
    updateNameField();
}

void ClipSlotControllerBase::setPlayButton(CControl* button, ClipPlayState* state)
{
    playButtonControl_ = button;
    playButtonState_ = state;
    updatePlayButton();
}

void ClipSlotControllerBase::updatePlayButton()
{
    if (!playButtonControl_ || !playButtonState_)
        return;
    const int32_t state = clip_ ? clip_->playState() : 0;
    // The button draws from this shared state, so it is compared and refreshed before the redraw.
    // A notice that changes neither the clip nor its play state costs nothing.
    if (playButtonState_->clip != clip_ || playButtonState_->playState != state) {
        playButtonState_->clip = clip_;
        playButtonState_->playState = state;
        playButtonControl_->invalid();
    }
}

void ClipSlotControllerBase::animatePlayButton(double beat)
{
    if (!playButtonControl_ || !playButtonState_ || beat == buttonPosition_)
        return;
    buttonPosition_ = beat;
    // The position is stored in every play state, so a button that enters state 1 starts from the
    // latest beat, but only state 1 redraws for it.
    playButtonState_->position = beat;
    if (playButtonState_->playState == 1)
        playButtonControl_->invalid();
}

void ClipSlotControllerBase::startRename(const std::string& unnamed)
{
    CFrame* frame = nameField_ ? nameField_->getFrame() : nullptr;
    // A field that already has the focus is left alone, as setting its text again would discard
    // what is being typed.
    if (!nameField_ || !clip_ || (frame && frame->getFocusView() == nameField_))
        return;
    nameField_->setText(clip_->name().empty() ? unnamed : clip_->name());
    if (frame)
        frame->setFocusView(nameField_);
}

bool ClipSlotControllerBase::handleSharedCommand(int32_t command)
{
    switch (command) {
    case ClipSlot::kPrevious:
        // The ends do not wrap: previous at slot 0 stays at 0 and next at slot 11 stays at 11.
        // Both still count as handled.
        setSelectedSlot(std::max(selectedSlot() - 1, 0));
        return true;
    case ClipSlot::kNext:
        setSelectedSlot(std::min(selectedSlot() + 1, kNumSlots - 1));
        return true;
    case ClipSlot::kCut:
        // The copy has to come first, because the erase empties the very clips it reads.
        copyClips();
        eraseClips();
        return true;
    case ClipSlot::kCopy:
        copyClips();
        return true;
    default:
        return false;
    }
}

void ClipSlotControllerBase::addClipboardEntries(COptionMenu* menu, const std::string& noun, bool plural,
                                                 size_t clipboardSize)
{
    // Copy and erase follow the selection, while paste follows the clipboard: with noun "Clip", a
    // single selected slot and three clips held, the entries read "Copy Clip", "Paste Clips" and
    // "Erase Clip". The entries capture this page by pointer, so they may run only while it lives.
    const std::string selected = plural ? noun + "s" : noun;
    menu->addEntry(setMenuItemShortcutText(new LambdaMenuItem("Copy " + selected, [this] { copyClips(); }),
                                           "c", 0, kControl));
    auto* paste =
        new LambdaMenuItem("Paste " + noun + (clipboardSize > 1 ? "s" : ""), [this] { pasteClips(slot_); });
    paste->setEnabled(clipboardSize > 0);
    menu->addEntry(setMenuItemShortcutText(paste, "v", 0, kControl));
    menu->addEntry(new LambdaMenuItem("Erase " + selected, [this] { eraseClips(); }));
}
