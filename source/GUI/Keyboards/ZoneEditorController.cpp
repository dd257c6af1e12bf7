/*
 * Shows and edits the key and velocity ranges of the oscillators and the arp on one display. mode_
 * picks which of the two ranges the rows stand for, and rangeIds turns a row into the matching
 * parameter pair for both directions: parameter changes are copied into display_->zones, and drags
 * are written back from there. The display tells through hoveredRow and hoveredPart which limits
 * an edit concerns. A typed value waits in pendingText_ until the editor's popup field reports its
 * change. A reset covers the parameters of both modes in one undo step.
 */
#include "source/GUI/Keyboards/ZoneEditorController.h"

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Keyboards/KeyboardParams.h"
#include "source/GUI/Osc/ZoneEditorDisplay.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace vgui;
namespace kp = keyboard_params;

namespace {

// The oscillator slot of display rows 0..4: the sub oscillator first, the noise last.
constexpr std::array<int32_t, 5> kRowSlots = {4, 0, 1, 2, 3};
constexpr vst3::ParamID kOscZoneBase = 101000000;
constexpr vst3::ParamID kArpZoneBase = 112000000;
constexpr double kTextFieldHalfWidth = 25.0;
constexpr double kTextFieldHeight = 20.0;

// A label's row number after its four-letter prefix, -1 when it is not one of 0..last.
int32_t labelRow(const std::string& label, const char* prefix, int32_t last)
{
    // The prefix must have four letters, as the number is read from index 4. A bare prefix is
    // refused here because strtol would return 0 and stop at the end, which would pass for row 0.
    if (label.rfind(prefix, 0) != 0 || label.size() == 4)
        return -1;
    char* end = nullptr;
    const long row = std::strtol(label.c_str() + 4, &end, 10);
    // Nothing may follow the number: "Fold3" gives 3, while "Fold3x" gives -1.
    return *end == '\0' && row >= 0 && row <= last ? static_cast<int32_t>(row) : -1;
}

}  // namespace

ZoneEditorController::RowParams ZoneEditorController::rowParams(int32_t row)
{
    // The last row is the arp's. It has five parameters, and 0 fills the sixth place.
    if (row == kNumRows - 1)
        return {kArpZoneBase + 18, kArpZoneBase + 19, kArpZoneBase + 21,
                kArpZoneBase + 22, kArpZoneBase + 20, 0};
    // Rows and slots are ordered differently: row 0 is slot 4, so its first id is 101000000 + 4000
    // + 37 = 101004037, while row 1 is slot 0 and starts at 101000037.
    const vst3::ParamID base = kOscZoneBase + 1000 * static_cast<vst3::ParamID>(kRowSlots[size_t(row)]);
    return {base + 37, base + 38, base + 41, base + 42, base + 39, base + 40};
}

// Covers both modes as well as fold and warp, 5 * 6 + 5 = 35 ids. The constructor listens to them
// and resetZones resets them, so a zone parameter added to rowParams has to be added here too.
std::vector<vst3::ParamID> ZoneEditorController::allZoneParams()
{
    std::vector<vst3::ParamID> ids;
    for (vst3::ParamID slot = 0; slot < 5; ++slot)
        for (vst3::ParamID index = 37; index <= 42; ++index)
            ids.push_back(kOscZoneBase + 1000 * slot + index);
    for (vst3::ParamID index = 18; index <= 22; ++index)
        ids.push_back(kArpZoneBase + index);
    return ids;
}

ZoneEditorController::ZoneEditorController(IController* parent, INorvaController* controller,
                                           const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{
    for (vst3::ParamID id : {kOpenID, kCloseID, kSelectedZoneID})
        listenForParamChanges(nullptr, id, true);
    for (vst3::ParamID id : allZoneParams())
        listenForParamChanges(nullptr, id, true);
}

// Mode 0 stands for keys, mode 1 for velocities.
std::pair<vst3::ParamID, vst3::ParamID> ZoneEditorController::rangeIds(int32_t row) const
{
    const RowParams params = rowParams(row);
    return mode_ == 0 ? std::pair{params.keyLow, params.keyHigh}
                      : std::pair{params.velocityLow, params.velocityHigh};
}

CView* ZoneEditorController::verifyView(CView* view, const UIAttributes& attributes,
                                        const UIDescription* description)
{
    const std::string& label = getViewLabel(attributes);
    if (label == "ZoneEditor" && registerView(view, overlay_)) {
        overlay_->setVisible(false);
    } else if (label == "ResetButton") {
        registerView(view, resetButton_);
    } else if (registerView(view, display_)) {
        // The display is filled at once from the current parameter values instead of waiting for a
        // change.
        updateZoneDisplay();
    } else if (auto* control = dynamic_cast<CControl*>(view)) {
        const int32_t fold = labelRow(label, "Fold", kNumRows - 1);
        // One row fewer than for "Fold", because the arp row has no warp parameter.
        const int32_t warp = labelRow(label, "Warp", kNumRows - 2);
        if (fold >= 0 || warp >= 0) {
            const RowParams params = rowParams(fold >= 0 ? fold : warp);
            // The row in the label decides which parameter the switch controls; the tag is set
            // before the base class handles the control.
            control->setTag(static_cast<int32_t>(fold >= 0 ? params.fold : params.warp));
            switches_.push_back(control);
            control->setVisible(mode_ == 0);
        }
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void ZoneEditorController::onViewWillDelete(CView* view)
{
    // updateZoneDisplay calls each control in this list, so one that is being deleted has to leave
    // it.
    switches_.erase(std::remove(switches_.begin(), switches_.end(), view), switches_.end());
    NorvaSubController::onViewWillDelete(view);
}

void ZoneEditorController::updateZoneDisplay()
{
    if (display_) {
        for (int32_t row = 0; row < kNumRows; ++row) {
            const auto [low, high] = rangeIds(row);
            display_->zones[size_t(row)] = {static_cast<int32_t>(kp::plainOf(*controller_, low)),
                                            static_cast<int32_t>(kp::plainOf(*controller_, high))};
        }
        display_->showNoteNames = mode_ == 0;
        display_->invalid();
    }
    // Fold and warp switches show in key mode only. They are updated even when there is no
    // display.
    for (CControl* control : switches_)
        control->setVisible(mode_ == 0);
}

void ZoneEditorController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    if (id == kOpenID && normalized == 1.0 && overlay_) {
        overlay_->setVisible(true);
    } else if (id == kCloseID && normalized == 1.0 && overlay_) {
        overlay_->setVisible(false);
    } else if (id == kSelectedZoneID && parameter) {
        // mode_ stays 0 or 1. The rows are then read anew, because changes to the other range were
        // not copied while it was not shown.
        mode_ = std::clamp(static_cast<int32_t>(parameter->toPlain(normalized)), 0, 1);
        updateZoneDisplay();
    } else if (display_ && parameter) {
        // Only the pair of the current mode is compared, so a change to the other range, a fold or
        // a warp matches no row.
        for (int32_t row = 0; row < kNumRows; ++row) {
            const auto [low, high] = rangeIds(row);
            auto& zone = display_->zones[size_t(row)];
            if (id == low)
                zone.low = static_cast<int32_t>(parameter->toPlain(normalized));
            else if (id == high)
                zone.high = static_cast<int32_t>(parameter->toPlain(normalized));
            else
                continue;
            display_->invalid();
        }
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Edits --------------------------------------------------------------------------------------

void ZoneEditorController::valueChanged(CControl* control)
{
    if (control == display_) {
        const int32_t row = display_->hoveredRow;
        if (row < 0 || row >= kNumRows)
            return;
        const auto [low, high] = rangeIds(row);
        const auto& zone = display_->zones[size_t(row)];
        // hoveredPart is a set of flags; with both edges set, both limits are written.
        if (display_->hoveredPart & ZoneEditorDisplay::kLowEdge)
            setParamPlainValue(static_cast<int32_t>(low), zone.low);
        if (display_->hoveredPart & ZoneEditorDisplay::kHighEdge)
            setParamPlainValue(static_cast<int32_t>(high), zone.high);
        return;
    }
    // Only a non-zero value resets, so the button going back to 0 does nothing here.
    if (control == resetButton_ && control->getValue() != 0.f) {
        resetZones();
    } else if (control->getTag() == static_cast<int32_t>(kSelectedZoneID)) {
        if (CView* parent = control->getParentView())
            parent->invalid();
    } else if (pendingText_ && dynamic_cast<CTextEdit*>(control)) {
        NorvaEditor* editor = ownEditor(control->getFrame());
        if (editor && editor->getPopupTextEdit() == control) {
            // Taken out and cleared before the call, so a further valueChanged set off by the
            // action cannot run it a second time. The explicit clearing is needed because a
            // moved-from function has no specified content.
            auto action = std::move(pendingText_);
            pendingText_ = nullptr;
            action();
        }
    }
    NorvaSubController::valueChanged(control);
}

// Begins or ends an edit for each limit the display has marked. hoveredRow, hoveredPart and mode_
// must be the same at both ends of a drag, or the begin and end calls would not pair up.
void ZoneEditorController::bracketDisplayEdit(bool begin)
{
    const int32_t row = display_->hoveredRow;
    if (row < 0 || row >= kNumRows)
        return;
    const auto [low, high] = rangeIds(row);
    for (auto [flag, id] :
         {std::pair{ZoneEditorDisplay::kLowEdge, low}, std::pair{ZoneEditorDisplay::kHighEdge, high}})
        if (display_->hoveredPart & flag) {
            if (begin)
                controller_->beginEdit(id);
            else
                controller_->endEdit(id);
        }
}

void ZoneEditorController::controlBeginEdit(CControl* control)
{
    if (control == display_)
        bracketDisplayEdit(true);
    else
        NorvaSubController::controlBeginEdit(control);
}

void ZoneEditorController::controlEndEdit(CControl* control)
{
    if (control == display_)
        bracketDisplayEdit(false);
    else
        NorvaSubController::controlEndEdit(control);
}

void ZoneEditorController::resetZones()
{
    struct Saved
    {
        vst3::ParamID id;
        double value;
        double defaultValue;
    };
    // Values and defaults are collected before anything changes, so one list serves both the reset
    // and its undo. Ids without a parameter object are left out.
    std::vector<Saved> saved;
    for (vst3::ParamID id : allZoneParams())
        if (vst3::Parameter* parameter = controller_->getParameterObject(id))
            saved.push_back({id, parameter->getNormalized(), parameter->getInfo().defaultNormalizedValue});
    INorvaController* controller = controller_;
    // Holds the controller and a copy of the list instead of `this`, since the undo list can keep
    // the action after the page is gone.
    auto apply = [controller, saved](bool toDefaults) {
        // The host hears of a value only if the controller accepted it, and gets the value read
        // back from the controller.
        for (const Saved& entry : saved)
            if (controller->setParamNormalized(entry.id, toDefaults ? entry.defaultValue : entry.value) ==
                vst3::kResultOk)
                if (vst3::IComponentHandler* handler = controller->getComponentHandler())
                    handler->performEdit(entry.id, controller->getParamNormalized(entry.id));
    };
    auto action =
        std::make_unique<UndoManager::LambdaAction>([apply] { apply(true); }, [apply] { apply(false); });
    if (!undo_) {
        action->perform();
        return;
    }
    {
        UndoManager::BusyScope busy(*undo_);
        action->perform();
    }
    undo_->addAction(std::move(action));
}

// --- Played notes and typed entry ---------------------------------------------------------------

NorvaEditor* ZoneEditorController::ownEditor(CFrame* frame) const
{
    // The parent controller may be the editor itself; otherwise the editor is found through the
    // frame.
    if (auto* editor = dynamic_cast<NorvaEditor*>(getParentController()))
        return editor;
    return NorvaEditor::ofFrame(frame);
}

void ZoneEditorController::notify(const VstMessage& message)
{
    if (!display_ || !message.isID("NoteToGUI"))
        return;
    int64_t note = 0;
    int64_t state = 0;
    // State 2 is ignored, 1 turns the note on and other values turn it off. The range test
    // protects the index into notesOn.
    if (!message.getInt("NoteNum", note) || !message.getInt("State", state) || state == 2 || note < 0 ||
        note > 127)
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const double velocity =
        shared && shared->lastNoteVelocity ? shared->lastNoteVelocity->load(std::memory_order_relaxed) : 0.0;
    // Adding 0.5 before truncating rounds to the nearest step: a velocity of 0.5 gives 63.5 + 0.5
    // = 64.
    const int32_t scaled = std::clamp(static_cast<int32_t>(std::trunc(velocity * 127.0 + 0.5)), 0, 127);
    display_->notesOn[size_t(note)] = state == 1;
    // A started note shows at least 1, even when its velocity rounds to 0 or no shared data
    // exists; a release sets -1.
    display_->lastVelocity = state == 1 ? std::max(scaled, 1) : -1;
    display_->invalid();
}

void ZoneEditorController::showPopText(CControl* control)
{
    if (control != display_) {
        NorvaSubController::showPopText(control);
        return;
    }
    CFrame* frame = display_->getFrame();
    NorvaEditor* editor = ownEditor(frame);
    CTextEdit* edit = editor ? editor->getPopupTextEdit() : nullptr;
    CPoint where;
    // Typing works in key mode only, over a row, with a known mouse position and no dialog open.
    if (!edit || edit == control || controller_->isDialogShowing() || !frame ||
        !frame->getCurrentMouseLocation(where) || mode_ != 0 || display_->hoveredRow < 0)
        return;
    // The field is 50 px wide and 20 px high, centred on the mouse with its top edge there.
    const CRect rect(where.x - kTextFieldHalfWidth, where.y, where.x + kTextFieldHalfWidth,
                     where.y + kTextFieldHeight);
    edit->setViewSize(rect);
    edit->setMouseableArea(rect);
    edit->invalid();
    // Without a listener, a change reported while the text is set cannot reach valueChanged and
    // run an action left from an earlier entry.
    edit->setListener(nullptr);
    edit->setTag(-1);
    edit->setText(display_->getHoverText());
    edit->setListener(this);
    // The frame takes a reference of its own: the editor keeps the field after it leaves the frame.
    if (!edit->isAttached()) {
        edit->remember();
        frame->addView(edit);
    }
    frame->setFocusView(edit);
    ZoneEditorDisplay* display = display_;
    // Row and part are kept by value, because the hover can move on while the user types.
    const int32_t row = display_->hoveredRow;
    const int32_t part = display_->hoveredPart;
    // Replaces an entry still waiting. valueChanged runs it when the field reports a change, and
    // the comparison drops the entry if its display is no longer the current one.
    pendingText_ = [this, display, edit, row, part] {
        if (display == display_)
            display->applyZoneTextEntry(row, part, edit->getText());
    };
}
