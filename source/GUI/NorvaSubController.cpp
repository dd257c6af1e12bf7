/*
 * Ties the controls of an editor page to the plug-in's parameters. A control's tag is turned into
 * a parameter id, by way of the selected source's mod slot for controls that stand for a slot's
 * amount, polarity or bypass; begin, change and end of a gesture each resolve it again and pass
 * the edit to the controller. Changes come back through onParameterChanged, while the animation
 * tick rebuilds the modulation display when the matrix's change count moves and then refreshes it.
 * Typed values, context menus and dropped modulation sources enter through the same tag mapping.
 * Module pages replace that mapping with one for their module type and index.
 */
#include "source/GUI/NorvaSubController.h"

#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/Modulation/ModSlotSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/MyCToolTip.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/Parameters/GainParameter.h"
#include "source/Parameters/ParamIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

using namespace vgui;

namespace {

constexpr const char* kGlobalModule = "Global";
// Ids from here on belong to the editor's own parameters.
constexpr vst3::ParamID kFirstUIParamID = 400000000;
// The typed value entry: its size, its offset from the control's centre and the frame it stays in.
constexpr CCoord kPopTextWidth = 42.;
constexpr CCoord kPopTextHeight = 18.;
constexpr CCoord kFrameWidth = 1190.;
constexpr CCoord kFrameHeight = 740.;
constexpr size_t kPopTextBytes = 63;
// verifyView looks for a view with this label and shows it while the process timeout parameter is
// not zero.
constexpr const char* kBlackoutLabel = "ProcessTimeoutBlackout";

bool preference(Prefs::Bool pref)
{
    return Prefs::instance().getBool(pref);
}

// The text cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // text[end] is the first byte to go. If it is a continuation byte (10xxxxxx) the cut falls
    // inside a character, so the end moves back to the lead byte and the whole character is
    // dropped: a two-byte character cut to one byte leaves nothing.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}  // namespace

// Reduces a parameter's display text to what the user types over. A gain keeps what stands in the
// brackets: "-6 dB [0.5]" gives "0.5". Other text loses the bracket part and whatever precedes the
// first number character: "Rate 1/4 [x]" gives "1/4 " with its trailing space. Text without such a
// character, like "Off", stays whole.
std::string NorvaSubController::popTextValue(std::string text, bool gain)
{
    text = cutUtf8(std::move(text), kPopTextBytes);
    const size_t open = text.find('[');
    if (gain) {
        if (open != std::string::npos) {
            // Without a closing bracket the rest of the text counts as the value.
            const size_t close = text.find(']', open + 1);
            text = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        }
        return text;
    }
    if (open != std::string::npos)
        text.resize(open);
    const size_t number = text.find_first_of("+,-./0123456789");
    if (number != std::string::npos)
        text.erase(0, number);
    return text;
}

// --- Construction --------------------------------------------------------------------------------

NorvaSubController::NorvaSubController(IController* parent, INorvaController* controller,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : VellSubController(parent, controller, description, runLoop), controller_(controller),
      norva_(dynamic_cast<NorvaController*>(controller)), context_(&controller->getControllerContext()),
      sender_(norva_ ? &norva_->messageSender() : nullptr),
      undo_(norva_ ? &norva_->getUndoManager() : nullptr), selectedSource_(nullptr)
{
    // The class is named on purpose: the selected source belongs to the Global module, also on
    // module pages, whose own mapping goes by module type and index.
    selectedSource_ =
        controller_->getParameterObject(NorvaSubController::getParamIdForTag(kSelectedModSourceID));
}

NorvaSubController::~NorvaSubController()
{
    // A tooltip still in its parent is taken out here, because the tick that would have removed it
    // ends with this controller.
    if (tooltip_) {
        if (CViewContainer* parent =
                tooltip_->getParentView() ? tooltip_->getParentView()->asViewContainer() : nullptr)
            parent->removeView(tooltip_, true);
    }
}

// --- Tags and ids --------------------------------------------------------------------------------

vst3::ParamID NorvaSubController::getParamIdForTag(int32_t tag)
{
    // A tag the Global module does not know is taken to be a parameter id already. The edit
    // methods rely on this: getTagForControl can return a slot's full parameter id, which then
    // passes through here unchanged.
    const vst3::ParamID id = controller_->getParamIDFor(kGlobalModule, 0, tag);
    return id == kNoParamID ? static_cast<vst3::ParamID>(tag) : id;
}

double NorvaSubController::getModulatedValue(int32_t tag)
{
    return controller_->getModulatedParamValue(getParamIdForTag(tag), false);
}

int32_t NorvaSubController::getTagForParamId(vst3::ParamID id)
{
    return controller_->getModuleParamIndex(id);
}

// Without the parameter the answer is 0, the same as no source selected.
int32_t NorvaSubController::getSelectedModSource() const
{
    return selectedSource_ ? static_cast<int32_t>(selectedSource_->toPlain(selectedSource_->getNormalized()))
                           : 0;
}

// Lists the slots that lead from a source to a destination id, in rising order; a source of -1
// matches any source. The list is empty until the processor has published its slot sources.
std::vector<int32_t> NorvaSubController::slotsOf(int32_t source, vst3::ParamID id) const
{
    std::vector<int32_t> slots;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!shared || !shared->modSlotSources)
        return slots;
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const int32_t slotSource = modSlotRouting(shared, slot).main;
        if ((source == -1 || slotSource == source) && controller_->getModSlotDestinationID(slot) == id)
            slots.push_back(slot);
    }
    return slots;
}

// Controls of kind 1, 2 and 3 edit the amount, polarity and bypass of the slot between the
// selected source and the parameter their tag names. For them the result is a full parameter id
// instead of a tag, or -1 when no such slot exists. Other controls keep their own tag.
int32_t NorvaSubController::getTagForControl(CControl* control)
{
    const int32_t tag = control->getTag();
    auto* own = dynamic_cast<VellControlBase*>(control);
    if (!own || own->getKind() == 0)
        return tag;
    const int32_t kind = own->getKind();
    if (kind < 1 || kind > 3)
        return tag;
    const std::vector<int32_t> slots =
        slotsOf(getSelectedModSource(), getModulationTargetId(getParamIdForTag(tag)));
    if (slots.empty())
        return -1;
    const int32_t index = kind == 1 ? kModSlotAmount : kind == 2 ? kModSlotBipolar : kModSlotBypass;
    // With several matching slots the highest numbered one is edited: of slots 3 and 9 it is slot
    // 9.
    return static_cast<int32_t>(modSlotParamID(slots.back(), index));
}

// --- Edits ---------------------------------------------------------------------------------------

void NorvaSubController::valueChanged(CControl* control)
{
    // Only a control redirected to a slot, and only during a gesture, is handled here. The rest
    // takes the base class's way, including changes that merely bring a control up to date.
    const int32_t id = getTagForControl(control);
    if (id == -1 || id == control->getTag() || !control->isEditing()) {
        VellSubController::valueChanged(control);
        return;
    }
    // The id is turned back into the index within its slot, which tells what the control edits.
    switch (controller_->getModuleParamIndex(static_cast<vst3::ParamID>(id))) {
    case kModSlotBypass: {
        // The undo step keeps the controller pointer and the id, not this object, so it can still
        // run after the page is gone. Toggling twice restores the start, so one function serves
        // for both doing and undoing.
        INorvaController* controller = controller_;
        const auto bypassId = static_cast<vst3::ParamID>(id);
        const auto toggle = [controller, bypassId] { toggleModSlotBypassParam(controller, bypassId); };
        performAsOneStep(undo_, toggle, toggle);
        return;
    }
    case kModSlotAmount:
        setParamNormalized(id, control->getValueNormalized());
        return;
    case kModSlotBipolar:
        setParamPlainValue(id, control->getValue());
        return;
    default:
        VellSubController::valueChanged(control);
    }
}

void NorvaSubController::controlBeginEdit(CControl* control)
{
    // With the wheel preference off, the increment is parked in an attribute and set to zero for
    // the length of the gesture. Calls must be paired with controlEndEdit: a second begin in
    // between would park the zero and lose the real increment.
    if (!preference(Prefs::Bool::EnableMousewheelToControls)) {
        control->setAttribute(kWheelIncAttribute, control->getWheelInc());
        control->setWheelInc(0.f);
    }
    const vst3::ParamID id = getParamIdForTag(getTagForControl(control));
    // A bypass toggle records its own undo step; its gesture records none.
    const char* type = id == kNoParamID ? nullptr : moduleTypeFromParamID(id);
    // The type is checked along with the index because an index has meaning only within its module
    // type.
    if (undo_ && type && std::strcmp(type, "ModSlot") == 0 &&
        controller_->getModuleParamIndex(id) == kModSlotBypass) {
        UndoManager::BusyScope busy(*undo_);
        controller_->beginEdit(id);
        return;
    }
    controller_->beginEdit(id);
}

void NorvaSubController::controlEndEdit(CControl* control)
{
    controller_->endEdit(getParamIdForTag(getTagForControl(control)));
    if (!preference(Prefs::Bool::EnableMousewheelToControls)) {
        float increment = 0.f;
        // If nothing was parked, as when the preference changed during the gesture, the control
        // keeps its present increment.
        if (control->getAttribute(kWheelIncAttribute, increment))
            control->setWheelInc(increment);
        control->removeAttribute(kWheelIncAttribute);
    }
}

void NorvaSubController::setParamNormalized(int32_t tag, double normalized)
{
    const vst3::ParamID id = getParamIdForTag(tag);
    // When the controller does not take the edit, the page is told of the value directly, so its
    // controls and tooltip still follow.
    if (controller_->setParamAndPerformEdit(id, normalized) != vst3::kResultOk)
        onParameterChanged(tag, normalized, controller_->getParameterObject(id));
}

void NorvaSubController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : getParamIdForTag(tag);
    // A change to the parameter under the tooltip renews its text and restarts the countdown, so
    // it stays up while the value moves.
    if (id == tooltipParamId_) {
        showModulationRangeText();
        tooltipCountdown_ = kTooltipTicks;
    }
    if (static_cast<vst3::ParamID>(tag) == kProcessTimeoutID && blackout_)
        blackout_->setVisible(normalized != 0.0);
    // Without a parameter object only the tooltip and blackout handling above applies; the base
    // class is not called.
    if (parameter)
        VellSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Views ---------------------------------------------------------------------------------------

CView* NorvaSubController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    prepareViewHelpText(view);
    // Makes the next tick see a changed matrix and rebuild the display list, which does not yet
    // know the control being added.
    refreshMarker_ = -1;
    auto* control = dynamic_cast<CControl*>(view);
    auto* own = dynamic_cast<VellControlBase*>(view);
    // A drop target the view already has is left in place.
    if (control && own && !view->getDropTarget()) {
        const vst3::ParamID id = getParamIdForTag(getTagForControl(control));
        auto* parameter = dynamic_cast<NorvaParameter*>(controller_->getParameterObject(id));
        bool modulatable = parameter && parameter->isModulatable();
        // An arp clip parameter that is not modulatable itself goes by the arp parameter it stands
        // for.
        if (!modulatable) {
            const int32_t arpId = arpClipParamToArpParam(static_cast<int32_t>(id));
            auto* arp = arpId == -1 ? nullptr
                                    : dynamic_cast<NorvaParameter*>(
                                          controller_->getParameterObject(static_cast<vst3::ParamID>(arpId)));
            modulatable = arp && arp->isModulatable();
        }
        if (modulatable)
            view->setDropTarget(makeOwned<ModSourceDropTarget>(own));
    }
    if (getViewLabel(attributes) == kBlackoutLabel) {
        // Stores the view in blackout_; the listener then lets onParameterChanged show and hide
        // it.
        registerView(view, blackout_);
        listenForParamChanges(nullptr, kProcessTimeoutID, true);
    }
    return VellSubController::verifyView(view, attributes, description);
}

void NorvaSubController::onAnimationTick()
{
    if (tooltip_ && tooltipCountdown_ > 0) {
        --tooltipCountdown_;
        // While ticks remain, the tooltip of an automatable parameter is written afresh, so it
        // follows modulation as well as edits.
        if (tooltipCountdown_ >= 1) {
            vst3::Parameter* parameter =
                controller_->getParameterObject(getParamIdForTag(static_cast<int32_t>(tooltipParamId_)));
            if (parameter && (parameter->getInfo().flags & vst3::ParameterInfo::kCanAutomate))
                showModulationRangeText();
        } else {
            CFrame* frame = tooltip_->getFrame();
            const CButtonState buttons = frame ? frame->getCurrentMouseButtons() : CButtonState();
            if ((buttons.getButtonState()) == kLButton) {
                // The tooltip stays while the left button is held. A count of 3 gives two more
                // ticks of text and asks again on the third.
                tooltipCountdown_ = 3;
            } else if (tooltip_->isAttached()) {
                CView* tooltip = tooltip_;
                if (CViewContainer* parent = tooltip->getParentView()->asViewContainer())
                    parent->removeView(tooltip, true);
                // Cleared so that later changes of this parameter no longer match in
                // onParameterChanged.
                tooltipParamId_ = kNoParamID;
            }
        }
    }
    const int32_t changes = controller_->getModMatrixChangeCount();
    // The rebuild has to come before the refresh below, which would otherwise draw from the slots
    // of the old routing.
    if (changes != refreshMarker_) {
        refreshMarker_ = changes;
        rebuildModulationDisplayList();
        onModMatrixChanged();
    }
    refreshModulationDisplay();
    animate();
    // Displays at rest refresh at a slow pace; the first tick after a message, an edit or a sound
    // is fast again.
    setAnimationInterval(controller_->displaysAtRest() ? kRestingAnimationIntervalMs
                                                       : vgui::Animation::Animator::kTickIntervalMs);
}

// --- Mouse and typed values ----------------------------------------------------------------------

void NorvaSubController::onMouseEvent(MouseEvent& event, CFrame* frame, CView* view, const CPoint& where)
{
    const CButtonState buttons = event.type == EventType::MouseDown
                                     ? buttonStateFromEvent(static_cast<MouseDownUpMoveEvent&>(event))
                                     : buttonStateFromEvent(event);
    // The comparison below is exact, so the chosen click with a further modifier or button held
    // does not open the text entry.
    const CButtonState textEntryClick = preference(Prefs::Bool::DoubleClickForTextEntry)
                                            ? CButtonState(kLButton | kDoubleClick)
                                            : CButtonState(kLButton | kControl);
    if (view && buttons == textEntryClick) {
        auto* control = dynamic_cast<CControl*>(view);
        auto* own = dynamic_cast<VellControlBase*>(view);
        // The control's own areas are in its parent's coordinates.
        CPoint local = where;
        if (CView* parent = view->getParentView())
            parent->frameToLocal(local);
        if (control && own && own->getAllowPopText() && own->allowsPopTextAt(local)) {
            // The double click's first press turned a knob to where it was pressed: the value
            // to type over is the one from before.
            auto* knob = dynamic_cast<CKnobBase*>(view);
            // Has to happen before showPopText, which fills the field from the parameter's current
            // text. A control click is no double click and takes nothing back.
            if (knob && norva_ && buttons.isDoubleClick() &&
                knob->getValueBeforeLastPress() != knob->getValueNormalized())
                norva_->takeBackPress(getParamIdForTag(control->getTag()), knob->getValueBeforeLastPress());
            showPopText(control);
            event.consumed = true;
            return;
        }
    }
    if (buttons.getButtonState() == kRButton) {
        COptionMenu* menu = createContextMenu(view, where, buttons);
        // Without a frame there is nowhere to open the menu, so its reference is given up here.
        if (menu && !frame)
            menu->forget();
        if (menu && frame) {
            // The menu opens once the event has been dealt with. The held pointers travel in the
            // callback and keep menu and frame alive until then; owned takes over the menu's
            // existing reference, while shared adds one to the frame.
            SharedPointer<COptionMenu> heldMenu = owned(menu);
            SharedPointer<CFrame> heldFrame = shared(frame);
            const CPoint at = where;
            frame->doAfterEventProcessing([heldMenu, heldFrame, at] {
                heldMenu->setStyle(0x100 | 0x400);
                heldMenu->popup(heldFrame.get(), at);
            });
        }
        // A view that is no control keeps its own right clicks unless the page offers a menu.
        if (menu || dynamic_cast<CControl*>(view))
            event.consumed = true;
    }
}

// Places the field around the control's centre and pushes it back inside the right and bottom
// edges. A centre of (1180, 735) gives x 1160..1202 and y 725..743, which moves 3 up and 12 left
// to end at 1190 and 740.
CRect NorvaSubController::popTextRect(const CRect& control)
{
    const CPoint centre = control.getCenter();
    CRect rect(centre.x - 20., centre.y - 10., centre.x - 20. + kPopTextWidth,
               centre.y - 10. + kPopTextHeight);
    if (rect.bottom > kFrameHeight)
        rect.offset(0., kFrameHeight - rect.bottom);
    if (rect.right > kFrameWidth)
        rect.offset(kFrameWidth - rect.right, 0.);
    return rect;
}

void NorvaSubController::showPopText(CControl* control)
{
    if (controller_->isDialogShowing())
        return;
    CFrame* frame = control->getFrame();
    NorvaEditor* editor = NorvaEditor::ofFrame(frame);
    CTextEdit* edit = editor ? editor->getPopupTextEdit() : nullptr;
    // The editor has a single entry field, so a click on that field itself must not open it again.
    if (!edit || edit == control)
        return;
    // The view size is in the parent's coordinates, while the field is added to the frame; the
    // corner is converted before the field is placed.
    CPoint origin = control->getViewSize().getTopLeft();
    control->localToFrame(origin);
    const CRect rect = popTextRect(CRect(origin, control->getViewSize().getSize()));
    edit->setViewSize(rect);
    edit->setMouseableArea(rect);

    const int32_t tag = control->getTag();
    const bool gain = dynamic_cast<GainParameter*>(parameterForTag(tag)) != nullptr;
    const std::string text = popTextValue(getParamValueText(tag), gain);
    // The listener is off while tag and text are set, so that filling the field cannot arrive here
    // as a typed value for the parameter.
    edit->setListener(nullptr);
    edit->setTag(tag);
    edit->setText(text);
    edit->setListener(this);
    // The frame takes a reference of its own: the editor keeps the field after it leaves the frame.
    if (frame && !edit->isAttached()) {
        edit->remember();
        frame->addView(edit);
    }
    if (frame)
        frame->setFocusView(edit);
}

std::string NorvaSubController::getViewTextAttribute(CView* view, bool help)
{
    if (!view)
        return {};
    const CViewAttributeID id = help ? kHelpTextAttribute : kTooltipTextAttribute;
    uint32_t size = 0;
    if (!view->getAttributeSize(id, size))
        return {};
    // The extra byte guarantees a terminator, whether or not the stored attribute includes one;
    // the text is then cut at the first zero.
    std::string text(size + 1, '\0');
    uint32_t read = 0;
    if (!view->getAttribute(id, size, text.data(), read))
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

// --- Drops ---------------------------------------------------------------------------------------

bool NorvaSubController::acceptsModSourceDrag(CControl* control, DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    // Source 0 is the dash for no source and cannot be dragged onto a control; 59 is the last
    // source.
    if (source < 1 || source > 59)
        return false;
    const vst3::ParamID id = getParamIdForTag(control->getTag());
    auto* parameter = dynamic_cast<NorvaParameter*>(controller_->getParameterObject(id));
    if (!parameter || !parameter->isModulatable())
        return false;
    return canModulateParam(source, id);
}

bool NorvaSubController::onDrop(CView* view, DragEventData data)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t source = getDraggedModSource(data.drag);
    // ModSourceDropTarget passes a drop on only after acceptsModSourceDrag agreed, so here just a
    // drag without a source is turned away.
    if (!control || source < 0)
        return false;
    assignModSourceToTag(source, getParamIdForTag(control->getTag()));
    showModSourceTab(data);
    return true;
}

// Loads a preset or installs a pack, chosen by the extension, which is compared with its case.
// Anything that is not a known preset extension goes to the installer. True means the preset
// loaded or the installer reported no error, even if it named nothing installed.
bool NorvaSubController::openFileOrInstallPack(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".NorvaPreset" || extension == ".fxp")
        return controller_->loadPreset(path.c_str(), true, true, true, false);
    PresetManager* manager = context_->presetManager.get();
    if (!manager) {
        controller_->alert("Preset Pack Installation Failed", "%s", "The preset library is not available.");
        return false;
    }
    std::string installed;
    const std::string error = manager->installFile(path.c_str(), installed);
    if (!error.empty()) {
        // The message goes in as an argument, not as the format, so a percent sign in it is
        // printed as it is.
        controller_->alert("Preset Pack Installation Failed", "%s", error.c_str());
        return false;
    }
    if (!installed.empty())
        controller_->alert("Preset Pack Installed", "%s", installed.c_str());
    return true;
}

DragOperation ModSourceDropTarget::onDragEnter(DragEventData data)
{
    IVellControlListener* listener = control_->getVellListener();
    // The answer is worked out once on entry and kept; moves and the drop reuse it, so onDragEnter
    // must come first.
    accepted_ = listener && listener->acceptsModSourceDrag(control_->getOwner(), data);
    return onDragMove(data);
}

DragOperation ModSourceDropTarget::onDragMove(DragEventData)
{
    return accepted_ ? DragOperation::Copy : DragOperation::None;
}

bool ModSourceDropTarget::onDrop(DragEventData data)
{
    // The listener is fetched again, as the control may have lost it since the drag entered.
    IVellControlListener* listener = control_->getVellListener();
    if (!accepted_ || !listener)
        return false;
    return listener->onDrop(control_->getOwner(), data);
}

// --- Module pages --------------------------------------------------------------------------------

NorvaModuleSubController::NorvaModuleSubController(IController* parent, INorvaController* controller,
                                                   const char* moduleType, int32_t moduleIndex,
                                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop), moduleType_(moduleType),
      moduleIndex_(moduleIndex)
{}

// Looks first for the parameter of this module instance, then for its template counterpart, and
// finally takes the tag as an id, as the base class does.
vst3::ParamID NorvaModuleSubController::getParamIdForTag(int32_t tag)
{
    vst3::ParamID id = controller_->getParamIDFor(moduleType_, moduleIndex_, tag);
    if (id == kNoParamID)
        id = controller_->getTemplateParamIDFor(moduleType_, moduleIndex_, tag);
    return id == kNoParamID ? static_cast<vst3::ParamID>(tag) : id;
}

int32_t NorvaModuleSubController::getTagForParamId(vst3::ParamID id)
{
    // The editor's own parameters belong to no module, and an index for them could be mistaken for
    // a tag of this page.
    if (id >= kFirstUIParamID)
        return -1;
    return controller_->getModuleParamIndex(id);
}

void NorvaModuleSubController::setModuleIndex(int32_t index)
{
    if (index == moduleIndex_)
        return;
    // The new index must be set before the controls are bound again, because getParamIdForTag
    // reads it. The modulation display was built for the old module's ids and is dropped last.
    moduleIndex_ = index;
    rebindControls();
    invalidateModulationDisplay();
}

void NorvaModuleSubController::stepParameter(int32_t tag, float step, bool withEdit)
{
    vst3::Parameter* parameter = parameterForTag(tag);
    if (!parameter || step == 0.f)
        return;
    const double count = parameter->getInfo().stepCount;
    const double value = std::trunc(parameter->toPlain(parameter->getNormalized()));
    // Wraps around over count + 1 values, taking plain values to run from 0 to count. With a count
    // of 3, stepping up from 3 gives 8 mod 4 = 0 and stepping down from 0 gives 3 mod 4 = 3. The
    // added count + 1 keeps the sum from going negative for steps down to -(count + 1).
    const double stepped = std::trunc(std::fmod(value + step + count + 1., count + 1.));
    const vst3::ParamID id = parameter->getInfo().id;
    // Without withEdit the caller is expected to have a gesture open already or to want none.
    if (withEdit)
        controller_->beginEdit(id);
    setParamPlainValue(tag, stepped);
    if (withEdit)
        controller_->endEdit(id);
}
