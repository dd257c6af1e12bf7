/*
 * Connects the controls of a settings page to the parameter locks, the processor's tuning and two
 * fixed texts. Controls are told apart by tag: verifyView picks them up as the views are built,
 * and valueChanged turns a click into a parameter lock, a message to the processor or a file
 * selector. The tuning name is read from the processor's shared data instead of from a parameter,
 * so animate polls it and the menu reads it again when it opens.
 */
#include "source/GUI/Pages/GlobalPageController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/ProductInfo.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "source/Parameters/NorvaParameter.h"

#include <cstring>

using namespace vgui;

namespace {

constexpr const char* kMTSESPPrefix = "MTS-ESP";

// A missing parameter, or one that is no NorvaParameter, counts as unlocked.
bool isLocked(INorvaController* controller, vst3::ParamID id)
{
    auto* parameter = dynamic_cast<NorvaParameter*>(controller->getParameterObject(id));
    return parameter && parameter->isLocked();
}

// The label shows the text whatever value its parameter takes.
void showFixedText(VellTextLabel* label, const std::string& text)
{
    // The lambda keeps its own copy of the text, so the caller's string may be a temporary.
    label->setValueToStringFunction2([text](float, std::string& out, CParamDisplay*) {
        out = text;
        return true;
    });
    label->setText(text);
}

}  // namespace

GlobalPageController::GlobalPageController(IController* parent, INorvaController* controller,
                                           const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{
    // The lock button has a parameter of its own, so it is set here from the real lock state;
    // otherwise a new page could show an open lock on a locked value.
    controller_->setParamNormalized(kLockOversamplingID, isLocked(controller_, kOversamplingID) ? 1.0 : 0.0);
}

std::string GlobalPageController::buildText(int32_t pluginFormat)
{
    const char* suffix = pluginFormat == 0 ? " aax" : pluginFormat == 1 ? " AU" : " vst";
    return std::string(product::kVersion) + suffix;
}

std::string GlobalPageController::tuningName() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!shared)
        return {};
    // strnlen stops at the end of the array, so a name that fills it without a terminator is still
    // read within bounds.
    return std::string(shared->tuningName, strnlen(shared->tuningName, sizeof(shared->tuningName)));
}

CView* GlobalPageController::verifyView(CView* view, const UIAttributes& attributes,
                                        const UIDescription* description)
{
    if (auto* scroll = dynamic_cast<CScrollView*>(view))
        page_params::setWheelStepPixels(scroll, kWheelScrollPixels);
    auto* control = dynamic_cast<CControl*>(view);
    const auto tag = control ? static_cast<vst3::ParamID>(control->getTag()) : kNoParamID;
    if (tag == kLoadTuningID)
        view->setViewFlag(kViewFlagNoDefaultReset, true);
    // A newly registered field or menu gets its text at once instead of waiting for the next
    // animate.
    if (tag == kTuningNameID && registerView(view, tuningNameField_))
        showTuningName();
    if (tag == kTuningMenuID && registerView(view, tuningMenu_))
        showTuningName();
    CView* result = NorvaSubController::verifyView(view, attributes, description);
    if (auto* label = dynamic_cast<VellTextLabel*>(view)) {
        if (tag == kBuildTextID)
            showFixedText(label, buildText(context_->wrapperKind));
        else if (tag == kDateTextID)
            showFixedText(label, kBuildDate);
    }
    return result;
}

void GlobalPageController::runTuningSelector(CFrame* frame)
{
    controller_->runFileSelector("Load Tuning File...", CNewFileSelector::kSelectFile,
                                 NorvaController::kSelectorLoadTuning, frame);
}

void GlobalPageController::valueChanged(CControl* control)
{
    const auto tag = static_cast<vst3::ParamID>(control->getTag());
    const bool on = control->getValue() != 0.f;
    if (tag == kLockOversamplingID) {
        controller_->setParamLock(kOversamplingID, on, true, false);
    } else if (tag == kLoadTuningID && on) {
        // Only a non-zero value gets here, so the button's return to 0 opens nothing. Holding
        // kControl clears the tuning instead of choosing a file.
        CFrame* frame = control->getFrame();
        const bool clear = frame && (frame->getCurrentMouseButtons().getModifierState() & kControl) != 0;
        if (clear) {
            if (sender_)
                sender_->sendClearTuning();
            NorvaSubController::valueChanged(control);
            return;
        }
        runTuningSelector(frame);
    } else if (tag == kLockTuningID) {
        if (sender_)
            sender_->sendLockTuning(on);
        controller_->setParamLock(kGlobalTuningID, on, false, false);
    }
    NorvaSubController::valueChanged(control);
}

void GlobalPageController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // The field shows the processor's tuning name, never its parameter's value.
    if (parameter && parameter->getInfo().id == kTuningNameID)
        return;
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void GlobalPageController::showTuningName()
{
    const std::string name = tuningName();
    if (tuningNameField_ && tuningNameField_->getText() != name)
        tuningNameField_->setText(name);
    const bool none = name.empty();
    // The text is set only when the shown state disagrees with the name: with no tuning and an
    // empty menu text the test is true != false, so "No Tuning" is set; on the next call it is
    // false != false and nothing is done. Once a name is loaded the text is emptied again.
    if (tuningMenu_ && tuningMenu_->shownText().empty() != !none)
        tuningMenu_->setDisplayText(none ? "No Tuning" : "");
}

void GlobalPageController::animate()
{
    showTuningName();
    NorvaSubController::animate();
}

void GlobalPageController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!menu || static_cast<vst3::ParamID>(menu->getTag()) != kTuningMenuID) {
        NorvaSubController::onOptionMenuPrePopup(menu);
        return;
    }
    menu->removeAllEntry();
    CFrame* frame = menu->getFrame();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The entries are rebuilt at each opening because their state depends on it.
    const bool mtsEsp = tuningName().rfind(kMTSESPPrefix, 0) == 0;
    const DSPMessageSender* sender = sender_;
    page_params::addLambdaItem(menu, "Load Tuning...", [this, frame] { runTuningSelector(frame); });
    page_params::addLambdaItem(
        menu, "Clear Tuning",
        [sender] {
            if (sender)
                sender->sendClearTuning();
        },
        !mtsEsp);
    menu->addSeparator();
    if (CMenuItem* item = addToggleMenuItem(menu, "Enable MTS-ESP", kEnableMTSESPTag, -1, nullptr))
        item->setEnabled(mtsEsp);
    if (CMenuItem* item = addToggleMenuItem(menu, "MTS-ESP Note-On Only", kMTSESPNoteOnOnlyTag, -1, nullptr))
        item->setEnabled(mtsEsp);
}

COptionMenu* GlobalPageController::createContextMenu(CView* view, const CPoint& where,
                                                     const CButtonState& buttons)
{
    if (auto* control = dynamic_cast<CControl*>(view)) {
        const auto tag = static_cast<vst3::ParamID>(control->getTag());
        // Both ends belong to the range. Returning null gives the preference controls no context
        // menu.
        if (tag >= kFirstPreferenceID && tag <= kLastPreferenceID)
            return nullptr;
    }
    return NorvaSubController::createContextMenu(view, where, buttons);
}
