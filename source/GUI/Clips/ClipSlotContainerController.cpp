/*
 * Keeps a table of slot views for a strip and follows one parameter whose plain value is the slot
 * in use. As the strip's views are built, the selection is reduced to that slot. When the
 * parameter changes later while a clip slot has the keyboard focus, the focus goes to the new
 * slot's view from the table. Slot pages reach the strip through the static lookup and fill the
 * table, so the focus move depends on their entries.
 */
#include "source/GUI/Clips/ClipSlotContainerController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Clips/ClipSlot.h"
#include "source/GUI/Editor/NorvaEditor.h"

#include <cmath>

using namespace vgui;

// The selection is held as a plain pointer and may be null, so its owner has to outlive this page.
ClipSlotContainerController::ClipSlotContainerController(IController* parent, INorvaController* controller,
                                                         const UIDescription* description,
                                                         IRunLoopService* runLoop, vst3::ParamID followedId,
                                                         ClipSelection* selection, bool spanKeyboardRule)
    : NorvaSubController(parent, controller, description, runLoop), followedId_(followedId),
      selection_(selection), spanKeyboardRule_(spanKeyboardRule)
{
    listenForParamChanges(nullptr, followedId_, true);
}

int32_t ClipSlotContainerController::followedSlot() const
{
    // The fraction of the plain value is dropped, so 4.7 gives slot 4; without the parameter the
    // answer is slot 0.
    const vst3::Parameter* parameter = controller_->getParameterObject(followedId_);
    return parameter ? static_cast<int32_t>(std::trunc(parameter->toPlain(parameter->getNormalized()))) : 0;
}

CView* ClipSlotContainerController::verifyView(CView* view, const UIAttributes& attributes,
                                               const UIDescription* description)
{
    registerView(view, strip_);
    CView* verified = NorvaSubController::verifyView(view, attributes, description);
    // The test is on the view's type, not on strip_, so a nested container that passes through
    // here resets the selection as well.
    if (dynamic_cast<CViewContainer*>(view) && selection_)
        selection_->selectSingle(followedSlot());
    return verified;
}

void ClipSlotContainerController::onParameterChanged(int32_t tag, double normalized,
                                                     vst3::Parameter* parameter)
{
    CFrame* frame = strip_ ? strip_->getFrame() : nullptr;
    // The focus moves only from one clip slot to another: a name field being edited, for example,
    // keeps it. The span keyboard rule sits behind the same condition, so a change made with the
    // focus elsewhere does not apply it.
    if (tag == static_cast<int32_t>(followedId_) && parameter && frame &&
        dynamic_cast<ClipSlot*>(frame->getFocusView())) {
        const int32_t slot = static_cast<int32_t>(std::trunc(parameter->toPlain(normalized)));
        frame->setFocusView(getSlotView(slot));
        if (spanKeyboardRule_)
            applySpanKeyboardRule(*controller_, slot);
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void ClipSlotContainerController::setSlotView(int32_t slot, CView* view)
{
    // Slots outside 0..11 are ignored here and read as null in getSlotView, so callers need no
    // range check of their own.
    if (slot >= 0 && slot < kNumSlots)
        slotViews_[size_t(slot)] = view;
}

CView* ClipSlotContainerController::getSlotView(int32_t slot) const
{
    return slot >= 0 && slot < kNumSlots ? slotViews_[size_t(slot)] : nullptr;
}

void ClipSlotContainerController::applySpanKeyboardRule(INorvaController& controller, int32_t slot)
{
    auto* norva = dynamic_cast<NorvaController*>(&controller);
    ControllerMidiClip* clip = norva ? norva->midiClipBank().clip(slot) : nullptr;
    vst3::Parameter* spanClip = controller.getParameterObject(kSpanKeyboardClipID);
    if (!clip || !spanClip)
        return;
    // The sticky slot lives in the controller context, with -1 for none. With sticky 3, slot 5
    // with its mode on makes 5 the span clip and sets sticky to -1; slot 2 with its mode off then
    // sets the span clip to -1. Had sticky still been 3, slot 2 would have changed nothing.
    int32_t& sticky = controller.getControllerContext().stickySpanKeyboardClip;
    auto setSpanClip = [&](double plain) {
        const double value = spanClip->toNormalized(plain);
        // The begin and end calls bracket the change so that the host takes it as one complete
        // edit.
        controller.beginEdit(kSpanKeyboardClipID);
        controller.setParamAndPerformEdit(kSpanKeyboardClipID, value);
        controller.endEdit(kSpanKeyboardClipID);
    };
    if (clip->getClipSlotMode() != 0) {
        setSpanClip(slot);
        if (sticky != slot)
            sticky = -1;
    } else if (sticky == -1) {
        setSpanClip(-1);
    }
}

ClipSlotContainerController* ClipSlotContainerController::find(IController* parent, const char* name)
{
    if (auto* editor = dynamic_cast<NorvaEditor*>(parent))
        return dynamic_cast<ClipSlotContainerController*>(editor->findOrMakeSubController(name));
    if (!parent)
        return nullptr;
    // Another parent keeps the pages it makes as the editor does; the reference it gives for a
    // view is not wanted here.
    IController* found = parent->createSubController(name, nullptr);
    // The cast comes before the reference is given back, while the object is certain to exist; the
    // result is a borrowed pointer, which a caller that keeps it must share.
    auto* strip = dynamic_cast<ClipSlotContainerController*>(found);
    if (found)
        found->releasedByView();
    return strip;
}

MidiClipSlotContainerController::MidiClipSlotContainerController(IController* parent,
                                                                 INorvaController* controller,
                                                                 const UIDescription* description,
                                                                 IRunLoopService* runLoop)
    : ClipSlotContainerController(parent, controller, description, runLoop, kSelectedClipID,
                                  controller->getControllerContext().clipSelection.get(), true)
{}

ArpClipSlotContainerController::ArpClipSlotContainerController(IController* parent,
                                                               INorvaController* controller,
                                                               const UIDescription* description,
                                                               IRunLoopService* runLoop)
    : ClipSlotContainerController(parent, controller, description, runLoop, kActiveArpClipID,
                                  controller->getControllerContext().arpClipSelection.get(), false)
{}
