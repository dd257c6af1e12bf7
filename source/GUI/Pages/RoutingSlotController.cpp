/*
 * Runs one routing slot's page or, in an instance built for slot -1, the pop-over that edits
 * whichever slot is open. The open slot travels through one parameter: a press on a slot page
 * writes slot + 1, the pop-over instance hears the change and builds the matching content, and
 * Escape or a press beside that content writes 0, which hides it by the same path. Instances
 * otherwise share only lastClosedRoutingSlot, which keeps the press that closed the pop-over from
 * opening it again. While open, the pop-over observes the frame's mouse, and each way out of that
 * state has to end the observation.
 */
#include "source/GUI/Pages/RoutingSlotController.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/Parameters/GainParameter.h"

#include <cmath>

using namespace vgui;

namespace {

constexpr const char* kModuleType = "RoutingSlot";
constexpr const char* kBackdropLabel = "RoutingPopover";
constexpr const char* kContainerLabel = "PopoverContainer";
constexpr const char* kMiniRoutingLabel = "MiniRouting";
constexpr const char* kSlotNameLabel = "SlotName";
constexpr const char* kBalanceCaptionLabel = "BalanceCaption";
constexpr const char* kViaEnv1CaptionLabel = "ViaEnv1Caption";
constexpr const char* kOscTemplate = "RoutingPopover_Osc";
constexpr const char* kFilterTemplate = "RoutingPopover_Filter";
// The ids of the FX bus levels of slot 0; each slot adds 1,000.
constexpr vst3::ParamID kFirstBusLevelID = 9000001;
constexpr vst3::ParamID kSlotIDStep = 1000;

}  // namespace

int32_t RoutingSlotController::lastClosedRoutingSlot = -1;

RoutingSlotController::RoutingSlotController(IController* parent, INorvaController* controller,
                                             const UIDescription* description, IRunLoopService* runLoop,
                                             int32_t slot)
    : NorvaModuleSubController(parent, controller, kModuleType, slot, description, runLoop),
      popover_(slot == -1)
{
    // The pop-over page edits no slot until it opens for one.
    if (!popover_)
        listenForParamChanges(nullptr, kRoutingDest, false);
}

// The frame would otherwise go on calling an observer that no longer exists.
RoutingSlotController::~RoutingSlotController()
{
    stopObservingMouse();
}

std::string RoutingSlotController::gainText(double normalized)
{
    return GainParameter::sharedLevelFormatter().valueText(normalized);
}

// True only for slots 0 to 4 routed to the filter, so both filter slots and an unset slot of -1
// give false. A destination parameter that can't be found counts as the filter, which leaves the
// controls visible.
bool RoutingSlotController::showsFilterBalance()
{
    const int32_t slot = getModuleIndex();
    if (slot < 0 || slot >= kFirstFilterSlot)
        return false;
    vst3::Parameter* destination = parameterForTag(kRoutingDest);
    return !destination ||
           std::lround(destination->toPlain(destination->getNormalized())) == kRoutingDestFilter;
}

// --- Views ---------------------------------------------------------------------------------------

CView* RoutingSlotController::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    const std::string& label = getViewLabel(attributes);
    if (popover_) {
        // Listening starts only once the backdrop is registered, because showPopover needs it for
        // visibility and for finding the frame.
        if (label == kBackdropLabel && registerView(view, backdrop_)) {
            view->registerViewEventListener(this);
            listenForParamChanges(nullptr, kRoutingPopoverID, true);
        } else if (label == kContainerLabel) {
            registerView(view, popoverContainer_);
        }
    } else if (label == kMiniRoutingLabel && registerView(view, miniRouting_)) {
        view->registerViewEventListener(this);
    }
    const int32_t slot = getModuleIndex();
    // The slot's name label names it; the captions of its controls keep their texts and come and
    // go with the controls they name.
    if (auto* text = dynamic_cast<CTextLabel*>(view); text && label == kSlotNameLabel) {
        if (!popover_ && slot >= 0 && slot < kNumSlots)
            text->setText(kSlotLabels[slot]);
    } else if (text && label == kBalanceCaptionLabel) {
        // Knob and caption share one list so they switch together. Their visibility is also set
        // here, since pop-over content is built after the slot was chosen and may see no further
        // destination change.
        balanceControls_.push_back(text);
        text->setVisible(showsFilterBalance());
    } else if (text && label == kViaEnv1CaptionLabel) {
        viaEnv1Captions_.push_back(text);
        // Caption and control can be created in either order. A caption that comes first starts
        // visible, and the control's branch below then corrects it by replaying the destination
        // value.
        text->setVisible(!viaEnv1_ || viaEnv1_->isVisible());
    } else if (auto* control = dynamic_cast<CControl*>(view)) {
        if (control->getTag() == kFilterBalance) {
            balanceControls_.push_back(control);
            control->setVisible(showsFilterBalance());
        } else if (control->getTag() == kViaEnv1 && registerView(view, viaEnv1_)) {
            if (vst3::Parameter* destination = parameterForTag(kRoutingDest))
                onParameterChanged(kRoutingDest, destination->getNormalized(), destination);
        }
    }
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

void RoutingSlotController::onViewWillDelete(CView* view)
{
    std::erase(balanceControls_, view);
    std::erase(viaEnv1Captions_, view);
    // Keeps showPopover from later removing content that is already gone.
    if (view == popoverContent_)
        popoverContent_ = nullptr;
    if (view == backdrop_)
        stopObservingMouse();
}

// Covers a backdrop that leaves its frame without being deleted, so observedFrame_ isn't kept for
// a frame the page no longer belongs to.
void RoutingSlotController::viewRemoved(CView* view)
{
    if (view == backdrop_)
        stopObservingMouse();
}

// --- Parameters ----------------------------------------------------------------------------------

void RoutingSlotController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    // The tag is resolved through the current module index, so in the pop-over this matches the
    // destination of the slot being edited. For slot 2, destination 0 hides the envelope control
    // and shows the balance; any other destination does the reverse.
    if (parameter && getModuleIndex() >= 0 && id == getParamIdForTag(kRoutingDest)) {
        const auto destination = std::lround(parameter->toPlain(normalized));
        if (viaEnv1_)
            viaEnv1_->setVisible(destination != kRoutingDestFilter);
        for (CView* caption : viaEnv1Captions_)
            caption->setVisible(destination != kRoutingDestFilter);
        const bool balance = showsFilterBalance();
        for (CControl* control : balanceControls_)
            control->setVisible(balance);
    }
    // The parameter is one above the slot: plain value 3 opens slot 2, while 0 becomes -1 and
    // closes.
    if (popover_ && id == kRoutingPopoverID && parameter)
        showPopover(static_cast<int32_t>(std::lround(parameter->toPlain(normalized))) - 1);
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void RoutingSlotController::showPopover(int32_t slot)
{
    const bool open = slot >= 0 && slot < kNumSlots;
    // Closed, the page keeps editing the slot it showed last: its content stays in the container.
    if (open && slot != getModuleIndex()) {
        // The index has to change before the content is created below, because verifyView uses it
        // to find the parameters of the new views.
        setModuleIndex(slot);
        listenForParamChanges(nullptr, kRoutingDest, false);
    }
    if (backdrop_)
        backdrop_->setVisible(open);
    if (!open)
        stopObservingMouse();
    CFrame* frame = backdrop_ ? backdrop_->getFrame() : nullptr;
    if (!open || !frame)
        return;
    // Unregistering first leaves a single registration when the pop-over moves from one slot to
    // another without closing.
    frame->unregisterMouseObserver(this);
    frame->registerMouseObserver(this);
    observedFrame_ = frame;
    if (!popoverContainer_ || !getDescription())
        return;
    if (popoverContent_) {
        // The member is cleared before the removal, so it never names a view that may be deleted
        // during that call.
        CView* old = popoverContent_;
        popoverContent_ = nullptr;
        popoverContainer_->removeView(old, true);
    }
    // Passing this page as the controller sends the new views through verifyView, which collects
    // the balance and envelope controls again. Slots 0 to 4 use the oscillator template, 5 and 6
    // the filter one.
    CView* content =
        getDescription()->createView(slot < kFirstFilterSlot ? kOscTemplate : kFilterTemplate, this);
    if (!content)
        return;
    popoverContent_ = content;
    popoverContainer_->addView(content);
    const CRect size(0., 0., content->getWidth(), content->getHeight());
    content->setViewSize(size);
    content->setMouseableArea(size);
    // The container shrinks or grows to the content and moves sideways to its slot, keeping its
    // top. For slot 1, content 200 wide gives a container from 497 to 697.
    const CRect& at = popoverContainer_->getViewSize();
    const double left = kPopoverLefts[slot];
    const CRect placed(left, at.top, left + size.getWidth(), at.top + size.getHeight());
    popoverContainer_->setViewSize(placed);
    popoverContainer_->setMouseableArea(placed);
    popoverContainer_->invalid();
}

void RoutingSlotController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (popover_ && menu->getTag() == kRoutingDest && getModuleIndex() >= 0)
        addOptionMenuEntries(menu);
    NorvaModuleSubController::onOptionMenuPrePopup(menu);
}

// Bus levels get the same gain text here as in the tooltip, followed by their units; a missing
// parameter reads as 0.
std::string RoutingSlotController::getParamHintText(CControl* control)
{
    const int32_t tag = control->getTag();
    if (tag != kFXBus1Level && tag != kFXBus2Level)
        return NorvaModuleSubController::getParamHintText(control);
    vst3::Parameter* parameter = parameterForTag(tag);
    const double value = parameter ? parameter->getNormalized() : 0.;
    return getParamTitle(tag) + " (" + gainText(value) + getParamUnits(tag) + ")";
}

// Replaces the text only for the two bus levels of each slot. Id 9003002 has offset 3001,
// remainder 1, and is the second level of slot 3; 9003003 leaves 2 and keeps its text. The lower
// bound is tested first because the ids are unsigned and the subtraction would wrap.
void RoutingSlotController::adjustTooltipValueText(std::string& text, vst3::ParamID id)
{
    if (id < kFirstBusLevelID || id > kFirstBusLevelID + 1 + (kNumSlots - 1) * kSlotIDStep)
        return;
    const vst3::ParamID offset = (id - kFirstBusLevelID) % kSlotIDStep;
    if (offset > 1)
        return;
    if (vst3::Parameter* parameter = controller_->getParameterObject(id))
        text = gainText(parameter->getNormalized());
}

// --- Mouse and keys ------------------------------------------------------------------------------

void RoutingSlotController::stopObservingMouse()
{
    if (observedFrame_)
        observedFrame_->unregisterMouseObserver(this);
    observedFrame_ = nullptr;
}

void RoutingSlotController::viewOnEvent(CView* view, Event& event)
{
    if (event.type != EventType::MouseDown || !miniRouting_ || view != miniRouting_)
        return;
    const int32_t slot = getModuleIndex();
    // Relies on onMouseEvent having handled the same press first. If that press closed slot 2 and
    // lands on slot 2's display, it is swallowed and the pop-over stays closed; on slot 3's
    // display it writes 4 and opens that slot.
    if (lastClosedRoutingSlot != slot)
        setParamPlainValue(static_cast<int32_t>(kRoutingPopoverID), slot + 1);
    event.consumed = true;
}

void RoutingSlotController::onMouseEvent(MouseEvent& event, CFrame* frame)
{
    if (event.type != EventType::MouseDown || !backdrop_ || !frame)
        return;
    // A copy, because frameToLocal converts the point in place and the event still has to reach
    // other handlers with its own position.
    CPoint where = event.mousePosition;
    frame->frameToLocal(where);
    if (!clickMissesPopover(*frame, where))
        return;
    lastClosedRoutingSlot = getModuleIndex();
    setParamPlainValue(static_cast<int32_t>(kRoutingPopoverID), 0.);
    stopObservingMouse();
    // The guard lasts for this one press; left set, it would block the next attempt to open the
    // same slot.
    frame->doAfterEventProcessing([] { lastClosedRoutingSlot = -1; });
}

bool RoutingSlotController::clickMissesPopover(CFrame& frame, const CPoint& where) const
{
    ViewList views;
    frame.getViewsAt(where, views, GetViewOptions().deep().includeViewContainer());
    // Deepest first: the backdrop itself when nothing of the pop-over's content lies there. The
    // editor's other overlays above it are transparent containers over the whole window, drawing
    // nothing where they show nothing: a click through them still reaches the backdrop.
    for (const auto& view : views) {
        if (view.get() == backdrop_)
            return true;
        // A control, an opaque container or anything inside the backdrop ends the search as a hit,
        // so a press on a knob of the content keeps the pop-over open. Only transparent containers
        // outside the backdrop are passed over.
        auto* container = view->asViewContainer();
        if (!container || !container->getTransparency() || backdrop_->isChild(container, true))
            return false;
    }
    return false;
}

void RoutingSlotController::onKeyboardEvent(KeyboardEvent& event, CFrame* frame)
{
    if (event.type != EventType::KeyDown || event.virt != VirtualKey::Escape)
        return;
    // Asks the parameter, not this page's own state, whether the pop-over is open. When it is
    // closed, Escape stays unconsumed for other handlers.
    vst3::Parameter* shown = controller_->getParameterObject(kRoutingPopoverID);
    if (!shown || shown->getNormalized() == 0.)
        return;
    setParamPlainValue(static_cast<int32_t>(kRoutingPopoverID), 0.);
    if (frame)
        frame->unregisterMouseObserver(this);
    if (frame == observedFrame_)
        observedFrame_ = nullptr;
    event.consumed = true;
}
