/*
 * Runs the editor page of one distortion module, keeping its filter graph, transfer display and
 * mode-dependent controls in step with the parameters. verifyView collects the views as they are
 * built and replays current parameter values to them through onParameterChanged, which turns a
 * value into display state. animate then overwrites the morph, wet and drive with their modulated
 * values. The X-Shaper curves take another path: verifyView sends a message for each shape, and
 * notify stores the curves that come in. The view pointers stay null until registered, so the
 * handlers test them before use.
 */
#include "source/GUI/FX/FXDistortionController.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/DelayDisplay.h"
#include "source/GUI/FX/DistDisplay.h"
#include "source/GUI/FX/FXCutoffReadout.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXScopeSpectrum.h"
#include "source/GUI/Pages/CurveEditorAnchor.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <cmath>

using namespace vgui;

namespace {

// Goes to the base class and into the curve messages. The panel name below has the same text but
// is only matched against view labels.
constexpr const char* kDistortionModuleType = "FXDistortion";
constexpr const char* kDistortionPanelName = "FXDistortion";
constexpr const char* kDistortionStagesBackground = "StagesKnobBG";

}  // namespace

FXDistortionController::FXDistortionController(IController* parent, INorvaController* controller,
                                               int32_t moduleId, const UIDescription* description,
                                               IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, kDistortionModuleType, moduleId, kParamLevelOut, kParamWet,
                            kNone, kNone, kNone, description, runLoop),
      graph_(kParamFreq, kParamBW, kUIParamShowFFT)
{
    graph_.start(*this);
    // Freq and BW are left out because the graph link was built with their tags. Key Track is left
    // out too, as updateGraphFilter reads it afresh on each call.
    for (const int32_t tag : {kParamWet, kParamDrive, kParamLPHP, kParamMode, kParamPrePost, kParamNumStages})
        listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
}

// Replays the current mode as though it had just changed, so that a view registered after the last
// change still gets the right visibility. This also closes an open curve editor, because the mode
// branch resets both open parameters.
void FXDistortionController::pushMode()
{
    if (vst3::Parameter* mode = parameterForTag(kParamMode))
        onParameterChanged(kParamMode, mode->getNormalized(), mode);
}

CView* FXDistortionController::verifyView(CView* view, const UIAttributes& attributes,
                                          const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : kNone;
    const std::string& label = getViewLabel(attributes);
    // The first container with this label becomes the panel, whose corner valueChanged uses to
    // place the curve editor.
    if (!panel_ && label == kDistortionPanelName && view->asViewContainer()) {
        registerView(view, panel_);
    } else if (graph_.bind(*this, view)) {
        for (const int32_t shown : {kParamLPHP, kParamPrePost})
            if (vst3::Parameter* parameter = parameterForTag(shown))
                onParameterChanged(shown, parameter->getNormalized(), parameter);
    } else if (registerView(view, transferDisplay_)) {
        for (const int32_t shown : {kParamMode, kParamDrive, kParamWet})
            if (vst3::Parameter* parameter = parameterForTag(shown))
                onParameterChanged(shown, parameter->getNormalized(), parameter);
        // Uses this module's type and id and the shapes 0 and 1, the same values by which notify
        // accepts a curve.
        if (sender_)
            for (int32_t shape = 0; shape < 2; ++shape)
                sender_->sendCurveEditUpdateGraph(kDistortionModuleType, getModuleId(), shape);
    } else if (tag == kUIParamOpenCurveEditorA && registerView(view, curveEditorButtonA_)) {
        // VSTGUI keeps the view rectangle and the mouse area apart, so both are set. setWidth
        // moves only the right edge: a button from x 10 to 30 becomes 10 to 42.
        CRect size = view->getViewSize();
        size.setWidth(kButtonWidth);
        view->setViewSize(size);
        view->setMouseableArea(size);
        pushMode();
    } else if (tag == kUIParamOpenCurveEditorB && registerView(view, curveEditorButtonB_)) {
        pushMode();
    } else if (tag == kParamNumStages && registerView(view, stagesKnob_)) {
        pushMode();
    } else if (label == kDistortionStagesBackground && registerView(view, stagesBackground_)) {
        pushMode();
    }
    return FXModuleSubController::verifyView(view, attributes, description);
}

void FXDistortionController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    graph_.parameterChanged(tag, normalized);
    // Without a parameter object this is 0, which reads below as mode 0 and as the non-primary
    // colours.
    const double plain = parameter ? parameter->toPlain(normalized) : 0.;
    DelayDisplay* graph = graph_.graph();
    if (graph && tag == kParamLPHP) {
        updateGraphFilter(normalized);
    } else if (graph && tag == kParamPrePost) {
        const bool primary = plain != 0.;
        if (graph->primaryColours != primary) {
            graph->primaryColours = primary;
            graph->invalid();
        }
    }
    if (transferDisplay_ && tag == kParamWet) {
        transferDisplay_->wet = static_cast<float>(normalized);
        transferDisplay_->invalid();
    } else if (transferDisplay_ && tag == kParamDrive) {
        transferDisplay_->drive = static_cast<float>(normalized);
        transferDisplay_->invalid();
    } else if (transferDisplay_ && tag == kParamNumStages) {
        // A whole count through the parameter's value range.
        transferDisplay_->stages =
            parameter ? FXSplitControllerBase::moduleCountOf(parameter, normalized) : 0;
        transferDisplay_->invalid();
    }
    if (tag == kParamMode) {
        const auto mode = static_cast<int32_t>(plain);
        // Modes 11 and 12 show the curve-editor buttons and hide the stages knob with its
        // background, 16 does the reverse, and a mode such as 3 hides them all.
        const bool xShaper = mode == kXShaper || mode == kXShaperAsym;
        for (CView* button :
             {static_cast<CView*>(curveEditorButtonA_), static_cast<CView*>(curveEditorButtonB_)})
            if (button)
                button->setVisible(xShaper);
        if (transferDisplay_) {
            transferDisplay_->mode = mode;
            transferDisplay_->invalid();
        }
        for (CView* overdrive : {static_cast<CView*>(stagesKnob_), stagesBackground_})
            if (overdrive)
                overdrive->setVisible(mode == kOverdrive);
        // Any mode notification closes both curve editors, even a move from 11 to 12. The test
        // avoids writing a parameter that is already 0.
        for (const int32_t open : {kUIParamOpenCurveEditorA, kUIParamOpenCurveEditorB})
            if (getParamPlainValue(open) != 0.)
                setParamPlainValue(open, 0.);
    }
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
}

// Brings the graph's response model up to date and sets its morph. The graph must exist, which
// both callers check first. A new rate, tuning or key-track offset only goes into the model here
// and becomes visible with the redraw in animate.
void FXDistortionController::updateGraphFilter(double morph)
{
    DelayDisplay* graph = graph_.graph();
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    FilterResponseModel& model = graph->model;
    if (shared && shared->status) {
        const float rate = static_cast<float>(shared->status->sampleRate.load(std::memory_order_relaxed));
        // A zero, negative or non-finite rate is ignored, and the model keeps the one it had.
        if (std::isfinite(rate) && rate > 0.f)
            model.rate = rate;
    }
    if (const double reference = globalTuningReference(controller_); reference > 0.)
        model.reference = static_cast<float>(reference);
    // Falls back to 0 when Key Track is off or its value is unavailable, so that an earlier shift
    // does not linger.
    model.pitchOffset = getParamPlainValue(kParamKeyTrack) != 0. && shared && shared->scopeKeyTrack
                            ? static_cast<float>(shared->scopeKeyTrack->load(std::memory_order_relaxed))
                            : 0.f;
    // Must be worked out before the two writes below, which would hide the difference. Both sides
    // are compared as float, since a double such as 0.1 never equals its stored float.
    const bool changed = !graph->filterMode || graph->morph != static_cast<float>(morph);
    graph->filterMode = true;
    graph->morph = static_cast<float>(morph);
    if (changed)
        graph->invalid();
}

void FXDistortionController::valueChanged(CControl* control)
{
    const int32_t tag = control ? control->getTag() : kNone;
    if (graph_.isGraph(control)) {
        graph_.valueChanged(*this);
    } else if (tag == kUIParamRockerSwitch) {
        stepParameter(kParamMode, control->getValue(), true);
    } else if ((tag == kUIParamOpenCurveEditorA || tag == kUIParamOpenCurveEditorB) && panel_) {
        // The view size is in the parent's coordinates, so the parent converts the corner to the
        // frame's. Without scaling, a panel at 20, 10 in a parent at 300, 200 gives 320, 210. The
        // anchor is set before the base class handles the button, so it is ready for whatever that
        // triggers.
        CPoint origin = panel_->getViewSize().getTopLeft();
        if (CView* parent = panel_->getParentView())
            parent->localToFrame(origin);
        setCurveEditorAnchor(origin);
    } else if (tag == kParamMode && dynamic_cast<VellAdvancedOptionMenu*>(control)) {
        // The menu's value is already a plain mode number. Other controls with this tag are left
        // to the base class.
        setParamPlainValue(kParamMode, control->getValue());
    }
    FXModuleSubController::valueChanged(control);
}

void FXDistortionController::controlBeginEdit(CControl* control)
{
    if (graph_.isGraph(control))
        graph_.beginEdit(*this);
    FXModuleSubController::controlBeginEdit(control);
}

void FXDistortionController::controlEndEdit(CControl* control)
{
    if (graph_.isGraph(control))
        graph_.endEdit(*this);
    FXModuleSubController::controlEndEdit(control);
}

void FXDistortionController::animate()
{
    FXModuleSubController::animate();
    graph_.animate(*this);
    if (graph_.graph()) {
        // Replaces the morph taken from the bare parameter with the modulated one. The redraw that
        // follows is unconditional, since updateGraphFilter requests none when only the rate,
        // tuning or key tracking moved.
        updateGraphFilter(getModulatedValue(kParamLPHP));
        graph_.graph()->invalid();
    }
    if (!transferDisplay_)
        return;
    transferDisplay_->wet = static_cast<float>(getModulatedValue(kParamWet));
    transferDisplay_->invalid();
    transferDisplay_->drive = static_cast<float>(getModulatedValue(kParamDrive));
    transferDisplay_->invalid();
    const FXScopeData* scope = fxScopeData(controller_->getDSPSharedData(), getBus(), getPosition());
    // Drops to 0 without scope data or with the module disabled, so that the last peak does not
    // stay on display.
    const float level = scope && getParamPlainValue(kEnableTag) != 0. ? scope->inputPeak : 0.f;
    if (transferDisplay_->level != level) {
        transferDisplay_->level = level;
        transferDisplay_->invalid();
    }
}

void FXDistortionController::notify(const VstMessage& message)
{
    if (!transferDisplay_ || !message.isID(msg::kCurveEdit))
        return;
    std::string type;
    int32_t module = -1;
    int32_t shape = -1;
    int32_t updateGraph = 0;
    LFOCurveData curve;
    // The checks stop at the first failure, so a curve reaches the display only if each field
    // could be read, the type and id are this module's and the shape is 0 or 1.
    if (!message.getString(msg::kModuleTypeString, type) || type != getModuleTypeName() ||
        !message.getInt32(msg::kModuleID, module) || module != getModuleId() ||
        !message.getInt32(msg::kShapeID, shape) || shape < 0 || shape > 1 ||
        !message.getInt32(msg::kUpdateGraph, updateGraph) || !message.readRecord(msg::kData, curve))
        return;
    transferDisplay_->setShaperCurve(shape, curve);
    transferDisplay_->invalid();
}

COptionMenu* FXDistortionController::createContextMenu(CView* view, const CPoint& where,
                                                       const CButtonState& buttons)
{
    COptionMenu* menu = FXModuleSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    if (!control || control->getTag() != kParamFreq)
        return menu;
    // The base class may have no menu for the knob, and the Key Track entry needs one.
    if (!menu)
        menu = new VellOptionMenu(0);
    addToggleMenuItem(menu, "Key Track", kParamKeyTrack, 1, nullptr);
    return menu;
}

void FXDistortionController::adjustTooltipValueText(std::string& text, vst3::ParamID id)
{
    appendFXCutoffReadout(this, text, id, kParamFreq, kParamKeyTrack);
}
