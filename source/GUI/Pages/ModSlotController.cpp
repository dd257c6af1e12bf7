/*
 * Binds the views of one mod slot to two sources of state: routing and curve data published in the
 * DSP's shared data, and ordinary parameters held by the controller. verifyView catches the views
 * as they are built and keeps them as plain pointers, which the update methods test for null. Menu
 * choices and drops become undoable messages and leave the menu texts alone; onModMatrixChanged
 * later rereads the routing and refreshes the texts and the reset button. The meters are fed by
 * animate, and the menus are filled only when about to open.
 */
#include "source/GUI/Pages/ModSlotController.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/MiniCurve.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <span>

using namespace vgui;

namespace {

constexpr vst3::ParamID kFirstMacroValueID = 7000000;
constexpr vst3::ParamID kLastMacroValueID = 7999999;
// The UTF-8 bytes of an em dash. buildDestinationMenu compares names with the same three bytes to
// drop entries without a parameter, so both places must change together.
constexpr const char* kDash = "\xE2\x80\x94";

// Hands the drags over a source menu to the menu's page, asking once at the entry.
class MenuDropTarget : public IDropTarget
{
public:
    // The menu is not owned here, so the target must not be used once that menu is gone.
    explicit MenuDropTarget(VellOptionMenu* menu) : menu_(menu) {}

    DragOperation onDragEnter(DragEventData data) override
    {
        // The answer is stored because onDragMove returns it without asking again and onDrop
        // refuses when it was None. Without a listener the answer is None.
        IVellControlListener* listener = menu_->getVellListener();
        operation_ = listener ? listener->onDragEnter(menu_, data) : DragOperation::None;
        return operation_;
    }
    DragOperation onDragMove(DragEventData) override { return operation_; }
    void onDragLeave(DragEventData data) override
    {
        if (IVellControlListener* listener = menu_->getVellListener())
            listener->onDragLeave(menu_, data);
    }
    bool onDrop(DragEventData data) override
    {
        IVellControlListener* listener = menu_->getVellListener();
        return operation_ != DragOperation::None && listener && listener->onDrop(menu_, data);
    }

private:
    VellOptionMenu* menu_;
    DragOperation operation_ = DragOperation::None;
};

}  // namespace

ModSlotController::ModSlotController(IController* parent, INorvaController* controller, int32_t slot,
                                     const UIDescription* description, IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, "ModSlot", slot, description, runLoop)
{
    // Watching the two curve flags brings their changes to onParameterChanged, which keeps the
    // curve views in step when a flag changes by undo or from the host.
    listenForParamChanges(nullptr, kModSlotMainCurveData, false);
    listenForParamChanges(nullptr, kModSlotAuxCurveData, false);
}

ModSlotController::~ModSlotController() = default;

// --- Reading the slot ----------------------------------------------------------------------------

ModSlotRouting ModSlotController::routing() const
{
    ModSlotRouting routing = modSlotRouting(controller_->getDSPSharedData(), getSlot());
    // A corrupt block reads as no source.
    if (routing.main < 0 || routing.main > 59)
        routing.main = 0;
    // Tested apart from the main source, so one bad value does not cost the other: 59 stays, 60
    // becomes 0. The destination passes as read, and publishedRecord tests it against the list.
    if (routing.aux < 0 || routing.aux > 59)
        routing.aux = 0;
    return routing;
}

bool ModSlotController::isSlotEmpty() const
{
    // No source is 0 but no destination is -1, since destination 0 is a valid index. A slot with
    // only a source chosen already counts as in use.
    const ModSlotRouting r = routing();
    return r.main == 0 && r.aux == 0 && r.destination == -1;
}

double ModSlotController::slotNormalized(int32_t index) const
{
    // A missing parameter reads as 0.0, which the callers take as a flag that is off.
    vst3::Parameter* parameter = controller_->getParameterObject(slotParam(index));
    return parameter ? parameter->getNormalized() : 0.0;
}

double ModSlotController::slotPlain(int32_t index) const
{
    vst3::Parameter* parameter = controller_->getParameterObject(slotParam(index));
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

std::string ModSlotController::getDestinationName(INorvaController* controller, vst3::ParamID id)
{
    // Macro IDs lie 1000 apart, so 7002000 gives 2000 / 1000 + 1 = "Macro 3". The range is tested
    // before any lookup, so a macro gets its number even if no parameter object exists.
    if (id >= kFirstMacroValueID && id <= kLastMacroValueID)
        return "Macro " + std::to_string((id - kFirstMacroValueID) / 1000 + 1);
    vst3::Parameter* parameter = id == kNoParamID ? nullptr : controller->getParameterObject(id);
    return parameter ? vst3::utf16ToUtf8(parameter->getInfo().title, 128) : std::string(kDash);
}

// --- Views ---------------------------------------------------------------------------------------

CView* ModSlotController::verifyView(CView* view, const UIAttributes& attributes,
                                     const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    // The tag alone does not decide: each branch also tests the view's type. The meters are told
    // apart by their label instead of a tag.
    const int32_t tag = control ? control->getTag() : -1;
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view)) {
        // Only the two source menus take drags, as what is dragged is a source.
        if (tag == kMainSourceMenuTag || tag == kAuxSourceMenuTag)
            menu->setDropTarget(makeOwned<MenuDropTarget>(menu));
        // An empty menu does not open; the entries are rebuilt at every opening.
        if (menu->getNbEntries() == 0)
            menu->addEntry(new CMenuItem(kDash, -1));
        if (tag == kMainSourceMenuTag)
            registerView(view, sourceMenu_);
        else if (tag == kAuxSourceMenuTag)
            registerView(view, auxSourceMenu_);
        else if (tag == kDestinationMenuTag)
            registerView(view, destinationMenu_);
    } else if (auto* curve = dynamic_cast<ModSlotMiniCurve*>(view)) {
        // A curve view with any other tag than the main curve's is taken as the aux curve.
        if (tag == kModSlotCurveIn)
            registerView(view, mainCurveView_);
        else
            registerView(view, auxCurveView_);
        bindCurveView(curve, tag == kModSlotCurveIn ? 0 : 1);
    } else if (tag == kResetTag && dynamic_cast<CKickButton*>(view)) {
        registerView(view, resetButton_);
        showResetButton();
    } else if (dynamic_cast<ValueMeter*>(view)) {
        const std::string& label = getViewLabel(attributes);
        if (label == "AmountMeter") {
            registerView(view, amountMeter_);
            // Fed at once, so a newly built meter starts with a present value or blank.
            animate();
        } else if (label == "FinalMeter") {
            registerView(view, finalMeter_);
            animate();
        }
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void ModSlotController::bindCurveView(ModSlotMiniCurve* view, int32_t curve)
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // The view points straight at the published curve and gets null without shared data. The aux
    // curve is reached by adding 1 to the main curve's index, here and in the flag, knob and
    // editor tags, so in each pair aux must directly follow main.
    view->curveData =
        shared ? shared->modSlotCurves[static_cast<size_t>(getSlot())][static_cast<size_t>(curve)] : nullptr;
    const bool editable = slotNormalized(kModSlotMainCurveData + curve) != 0.0;
    if (view->editable != editable) {
        view->editable = editable;
        view->invalid();
    }
    // Opening first turns the free-form curve on, which does nothing if it is on already, then
    // toggles the editor: a plain value of 0 means closed, so it opens. The actions capture this,
    // so they must not run after the controller is gone.
    view->openAction = [this, curve] {
        setEditableCurveEnabled(curve, true);
        setCurveEditorOpen(curve, getParamPlainValue(kOpenMainCurveEditTag + curve) == 0.0);
    };
    view->resetAction = [this, curve] {
        // With the free-form curve on, a reset means going back to the knob, and that path resets
        // the knob as well. Otherwise only the knob is reset.
        if (slotNormalized(kModSlotMainCurveData + curve) >= 0.5)
            setEditableCurveEnabled(curve, false);
        else
            resetCurveKnob(curve);
    };
}

void ModSlotController::setCurveEditorOpen(int32_t curve, bool open)
{
    NorvaSubController::setParamNormalized(kOpenMainCurveEditTag + curve, open ? 1.0 : 0.0);
}

void ModSlotController::resetCurveKnob(int32_t curve)
{
    const vst3::ParamID id = slotParam(kModSlotCurveIn + curve);
    // The begin and end calls bracket the change so that the host sees one complete gesture.
    controller_->beginEdit(id);
    resetParamToDefault(kModSlotCurveIn + curve);
    controller_->endEdit(id);
}

void ModSlotController::showResetButton()
{
    if (resetButton_)
        resetButton_->setVisible(!isSlotEmpty());
}

// --- Live values and the routing -------------------------------------------------------------------

void ModSlotController::animate()
{
    if (!amountMeter_ && !finalMeter_)
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const vst3::ParamID destination = controller_->getModSlotDestinationID(getSlot());
    const bool routed = destination != kNoParamID;
    if (amountMeter_) {
        const double output = routed && shared && shared->modOutputValues ? shared->modOutputValues[getSlot()]
                                                                          : kBlankMeterValue;
        amountMeter_->setValue(static_cast<float>(output));
    }
    double final = kBlankMeterValue;
    // The final value is asked for only while the DSP reports something sounding; otherwise the
    // meter stays blank. Relaxed order is enough, as the count only gates a display.
    if (routed && shared && shared->status && shared->status->sounding.load(std::memory_order_relaxed) != 0)
        final = controller_->getModulatedParamValue(destination, false);
    // Maps 0..1 to -1..1, so 0.75 shows as 0.5. The blank value 10 becomes 19 and thus stays above
    // the range.
    if (finalMeter_)
        finalMeter_->setValue(static_cast<float>(2. * final - 1.));
}

void ModSlotController::onModMatrixChanged()
{
    // Only the shown texts are set, not a selected entry, because the entries do not exist until a
    // menu is opened.
    const ModSlotRouting r = routing();
    if (sourceMenu_)
        sourceMenu_->setDisplayText(modSourceName(r.main));
    if (auxSourceMenu_)
        auxSourceMenu_->setDisplayText(modSourceName(r.aux));
    if (destinationMenu_)
        destinationMenu_->setDisplayText(
            getDestinationName(controller_, controller_->getModSlotDestinationID(getSlot())));
    showResetButton();
}

void ModSlotController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // The view is null until verifyView has met it, and bindCurveView then reads the flag itself,
    // so a change that comes earlier is not lost. Redrawing is limited to real changes of state.
    if (tag == kModSlotMainCurveData || tag == kModSlotAuxCurveData)
        if (ModSlotMiniCurve* view = getCurveView(tag - kModSlotMainCurveData)) {
            const bool editable = normalized != 0.0;
            if (view->editable != editable) {
                view->editable = editable;
                view->invalid();
            }
        }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

std::string ModSlotController::transformHelpText(const std::string& text)
{
    std::string result;
    // Slots count from 0 but are shown from 1: in slot 4, "Slot ?" becomes "Slot 5". Every
    // question mark is replaced, so a help text cannot hold a literal one.
    const std::string number = std::to_string(getSlot() + 1);
    for (const char c : text)
        if (c == '?')
            result += number;
        else
            result += c;
    return result;
}

// --- Edits ---------------------------------------------------------------------------------------

int32_t ModSlotController::linkedSmoothTag(int32_t tag) const
{
    if ((tag != kSmoothRiseTag && tag != kSmoothFallTag) || slotPlain(kSmoothLinkTag) == 0.0)
        return -1;
    return tag == kSmoothRiseTag ? kSmoothFallTag : kSmoothRiseTag;
}

void ModSlotController::valueChanged(CControl* control)
{
    // Only the press resets; the button's return to 0 falls through to the ordinary handling
    // below.
    if (control == resetButton_ && control->getValue() != 0.f) {
        resetModSlot();
        return;
    }
    // A menu's choice is not a parameter value, so it goes out as a routing message and never
    // reaches the base class.
    if (auto* menu = dynamic_cast<VellOptionMenu*>(control)) {
        changeAttribute(menu, menu->getLastSelectedTag());
        return;
    }
    const int32_t tag = control->getTag();
    NorvaSubController::valueChanged(control);
    // Switching the link on copies rise to fall at once, so the two start out equal. Fall needs
    // its own edit bracket here, as the running gesture belongs to the link control.
    if (tag == kSmoothLinkTag && control->getValue() != 0.f) {
        const vst3::ParamID fall = slotParam(kSmoothFallTag);
        controller_->beginEdit(fall);
        NorvaSubController::setParamNormalized(kSmoothFallTag, slotNormalized(kSmoothRiseTag));
        controller_->endEdit(fall);
    } else if (const int32_t other = linkedSmoothTag(tag); other != -1) {
        // The partner's edit bracket is already open: controlBeginEdit opened it together with
        // this control's. The base call above must come first, since the value copied is the one
        // it has just stored.
        NorvaSubController::setParamNormalized(other, slotNormalized(tag));
    }
}

void ModSlotController::controlBeginEdit(CControl* control)
{
    const int32_t tag = control->getTag();
    controller_->beginEdit(getParamIdForTag(tag));
    // Both linked parameters are opened together, so the host records the partner's movement as a
    // gesture too.
    if (const int32_t other = linkedSmoothTag(tag); other != -1)
        controller_->beginEdit(getParamIdForTag(other));
}

void ModSlotController::controlEndEdit(CControl* control)
{
    const int32_t tag = control->getTag();
    controller_->endEdit(getParamIdForTag(tag));
    // The link is read afresh here, so begin and end pair up as long as it keeps its state during
    // the drag.
    if (const int32_t other = linkedSmoothTag(tag); other != -1)
        controller_->endEdit(getParamIdForTag(other));
}

void ModSlotController::changeAttribute(COptionMenu* menu, int32_t value)
{
    using Field = DSPMessageSender::ModMatrixField;
    if (!menu || !sender_)
        return;
    const ModSlotRouting r = routing();
    const int32_t slot = getSlot();
    Field field = Field::Source;
    int32_t old = 0;
    // The menu's own slot is always in the list; holding Alt can add more for the main source.
    std::vector<int32_t> slots{slot};
    switch (menu->getTag()) {
    case kMainSourceMenuTag: {
        old = r.main;
        CFrame* frame = menu->getFrame();
        // With Alt held, the choice goes to every slot that has the same main source. If slots 2
        // and 5 both use source 7, choosing 9 in slot 2 changes both. As they share the old value,
        // a single number is enough to undo them all.
        const bool alt = frame && (frame->getCurrentMouseButtons().getModifierState() & kAlt);
        if (alt) {
            const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
            for (int32_t other = 0; other < kNumModSlots; ++other)
                if (other != slot && modSlotRouting(shared, other).main == r.main)
                    slots.push_back(other);
        }
        break;
    }
    case kAuxSourceMenuTag:
        field = Field::AuxSource;
        old = r.aux;
        break;
    case kDestinationMenuTag:
        field = Field::Destination;
        old = r.destination;
        break;
    default:
        return;
    }
    const DSPMessageSender* dsp = sender_;
    // Captures copies and the sender, not this, because the undo history may keep the step after
    // the row is gone.
    const auto send = [dsp, slots, field](int32_t to) {
        for (const int32_t s : slots)
            dsp->sendModMatrixValue(s, field, to);
    };
    performAsOneStep(
        undo_, [send, value] { send(value); }, [send, old] { send(old); });
}

void ModSlotController::resetModSlot()
{
    INorvaController* controller = controller_;
    const DSPMessageSender* dsp = sender_;
    const int32_t slot = getSlot();
    // Made before the reset runs, while the old state is still there to be read.
    auto restore = makeModMatrixRestoreLambda(controller, dsp, {slot});
    performAsOneStep(
        undo_,
        [controller, dsp, slot] {
            resetModSlotParams(dsp, controller, slot);
            // The curves exist only on the DSP side, so without a sender there is nothing to reset
            // them with.
            if (!dsp)
                return;
            const LFOCurveData straight = straightCurve();
            for (int32_t curve = 0; curve < 2; ++curve)
                dsp->sendCurveEditData("ModSlot", slot, curve, curveBytes(straight));
        },
        std::move(restore));
}

void ModSlotController::setEditableCurveEnabled(int32_t curve, bool enable)
{
    const int32_t flag = kModSlotMainCurveData + curve;
    const bool on = slotPlain(flag) != 0.0;
    // A request for the present state returns early and leaves no empty step in the undo history.
    if (on == enable || !undo_)
        return;
    const int32_t slot = getSlot();
    INorvaController* controller = controller_;
    const DSPMessageSender* dsp = sender_;
    // Curve data, knob, flag and editor change through separate calls; the group makes them one
    // step for the user. There must be no return before endUndoGroup.
    undo_->beginUndoGroup();
    if (enable) {
        LFOCurveData bent = straightCurve();
        bent.xVals[0] = 0.0;
        bent.yVals[0] = 1.0;
        // The knob's bend is carried into the free-form curve's first segment, inverted: a knob at
        // 0.25 gives 1.0 - 0.25 = 0.75.
        bent.curveVals[0] = 1.0 - slotNormalized(kModSlotCurveIn + curve);
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        const LFOCurveData* published =
            shared ? shared->modSlotCurves[static_cast<size_t>(slot)][static_cast<size_t>(curve)] : nullptr;
        // The curve is sent when none is published or the published one differs, so switching on
        // with an equal curve adds no message.
        if (dsp && (!published || published->differsFrom(bent))) {
            // Copied by value, since the published block will hold the new curve by the time of an
            // undo.
            const LFOCurveData previous = published ? *published : straightCurve();
            performAsOneStep(
                undo_,
                [dsp, slot, curve, bent] {
                    dsp->sendCurveEditData("ModSlot", slot, curve, curveBytes(bent));
                },
                [dsp, slot, curve, previous] {
                    dsp->sendCurveEditData("ModSlot", slot, curve, curveBytes(previous));
                });
        }
    } else {
        // Switching off sends no curve data; it only puts the knob back to its default.
        resetCurveKnob(curve);
    }
    const vst3::ParamID flagId = slotParam(flag);
    controller_->beginEdit(flagId);
    NorvaSubController::setParamNormalized(flag, enable ? 1.0 : 0.0);
    controller_->endEdit(flagId);
    const vst3::ParamID editorId = getParamIdForTag(kOpenMainCurveEditTag + curve);
    const auto closeEditor = [controller, editorId] { controller->setParamAndPerformEdit(editorId, 0.0); };
    // Enabling does not touch the editor now, but undoing it must close an editor whose curve is
    // no longer editable. Disabling closes it at once, and undoing that leaves it closed.
    if (enable)
        undo_->addLambdaAction([] {}, closeEditor);
    else
        performAsOneStep(undo_, closeEditor, [] {});
    undo_->endUndoGroup();
}

// --- Menus ---------------------------------------------------------------------------------------

void ModSlotController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!menu)
        return;
    if (menu == sourceMenu_ || menu == auxSourceMenu_) {
        const ModSlotRouting r = routing();
        const int32_t current = menu == sourceMenu_ ? r.main : r.aux;
        const vst3::ParamID destination = controller_->getModSlotDestinationID(getSlot());
        const bool main = menu == sourceMenu_;
        // The choice goes through changeAttribute, so it gets the same undo step and Alt handling
        // as a choice that arrives by valueChanged.
        createModSourceMenu(menu, destination, {current}, {}, {}, [this, main](int32_t source) {
            changeAttribute(main ? sourceMenu_ : auxSourceMenu_, source);
        });
    } else if (menu == destinationMenu_) {
        buildDestinationMenu(menu);
    }
}

COptionMenu* ModSlotController::createContextMenu(CView* view, const CPoint& where,
                                                  const CButtonState& buttons)
{
    COptionMenu* menu = NorvaSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    if (!menu || !control || (control->getTag() != kModSlotCurveIn && control->getTag() != kModSlotAuxCurve))
        return menu;
    const int32_t curve = control->getTag() - kModSlotCurveIn;
    // Read once at opening; the entries below act on this captured state.
    const bool editable = slotNormalized(kModSlotMainCurveData + curve) >= 0.5;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        if (menu->getEntry(i)->getTitle() != "Reset Control")
            continue;
        // The stock entry would reset only the knob's parameter, so it gives way to one that knows
        // the free-form curve. The new one takes the same index, and the loop ends there because
        // the list has changed.
        menu->removeEntry(i);
        menu->addEntry(new LambdaMenuItem("Reset Control",
                                          [this, curve, editable] {
                                              if (editable)
                                                  setEditableCurveEnabled(curve, false);
                                              else
                                                  resetCurveKnob(curve);
                                          }),
                       i);
        break;
    }
    // Both calls follow the new state: switching the curve on also opens its editor, switching it
    // off closes it.
    auto* toggle = new LambdaMenuItem("Editable Curve", [this, curve, editable] {
        setEditableCurveEnabled(curve, !editable);
        setCurveEditorOpen(curve, !editable);
    });
    toggle->setChecked(editable);
    // Second place in the menu, or first when the menu is empty.
    menu->addEntry(toggle, std::min(1, menu->getNbEntries()));
    return menu;
}

// --- Drops ---------------------------------------------------------------------------------------

DragOperation ModSlotController::onDragEnter(CView*, DragEventData data)
{
    return getDraggedModSource(data.drag) != -1 ? DragOperation::Copy : DragOperation::None;
}

bool ModSlotController::onDrop(CView* view, DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    // Drops without a mod source, on other views or without a sender are left to the base class.
    if (source < 0 || !view || (view != sourceMenu_ && view != auxSourceMenu_) || !sender_)
        return NorvaSubController::onDrop(view, data);
    using Field = DSPMessageSender::ModMatrixField;
    const Field field = view == sourceMenu_ ? Field::Source : Field::AuxSource;
    const ModSlotRouting r = routing();
    // The source being replaced is read before the message goes out, as the undo needs it. Unlike
    // a menu choice, a drop changes this slot alone.
    const int32_t old = field == Field::Source ? r.main : r.aux;
    const DSPMessageSender* dsp = sender_;
    const int32_t slot = getSlot();
    performAsOneStep(
        undo_, [dsp, slot, field, source] { dsp->sendModMatrixValue(slot, field, source); },
        [dsp, slot, field, old] { dsp->sendModMatrixValue(slot, field, old); });
    showModSourceTab(data);
    return true;
}
