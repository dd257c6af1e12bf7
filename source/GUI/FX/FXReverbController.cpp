/*
 * Connects the reverb module's parameters to the views that depend on its type: a frequency plot,
 * captions whose titles change with the type, and a shape box shown for one type only. Views
 * register as the description is built and are filled at once; later changes arrive through
 * onParameterChanged, which refreshes just the views concerned. Shape choices from the menu or the
 * wheel go out through setShape as parameter edits and are read back through shapeIndex, so the
 * parameter remains the single source of the current shape.
 */
#include "source/GUI/FX/FXReverbController.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "source/DSP/Effects/FXType.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/FXReverbFreqDisplay.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/TextControls.h"
#include "source/Parameters/EffectParameters.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

const FXModuleKind& reverbKind()
{
    return *fxModuleKind(kFXReverb);
}

// The caption face, or the smaller one where the title is wider than the caption.
CFontDesc* captionFontFor(const UIDescription* description, const std::string& title, CCoord width)
{
    if (!description)
        return nullptr;
    CFontDesc* font = description->getFont("Barlow-Condensed-11");
    // Two pixels are kept free: for a caption 40 wide, a title wider than 38 gets the smaller
    // face. If that face is not found, the normal one is used.
    if (font && measureTextWidth(title.c_str(), font) > width - 2.)
        if (CFontDesc* smaller = description->getFont("Barlow-Condensed-9"))
            return smaller;
    return font;
}

}  // namespace

FXReverbController::FXReverbController(IController* parent, INorvaController* controller, int32_t moduleId,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, reverbKind().typeName, moduleId, reverbKind().level,
                            reverbKind().wet, kNone, kNone, kNone, description, runLoop)
{
    // These parameters are listened to without a view, because each drives something beyond its
    // own control. Tags that have no parameter are passed over.
    for (const int32_t tag : {kParamFreq, kParamFreqB, kParamMode, kParamType})
        if (parameterForTag(tag))
            listenForParamChanges(nullptr, uint32_t(tag), false);
}

CView* FXReverbController::createView(const UIAttributes& attributes, const UIDescription* description)
{
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    if (!name || *name != "LoHiPlot")
        return FXModuleSubController::createView(attributes, description);
    auto* view = new FXReverbFreqDisplay(CRect(), description);
    // Registration sets responseView_, which updateResponse needs, so the order matters; the plot
    // then starts with the current values.
    registerView(view, responseView_);
    updateResponse();
    return view;
}

CView* FXReverbController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    if (control && control->getTag() == kParamMode && registerView(view, shapeBox_))
        updateShapeBox();
    if (const std::string* label = attributes.getAttributeValue("uidesc-label"))
        for (size_t i = 0; i < kTypeTitledKnobs.size(); ++i)
            if (*label == "TypeTitle" + std::to_string(kTypeTitledKnobs[i]) &&
                registerView(view, typeTitleCaptions_[i]))
                updateTypeTitles();
    return FXModuleSubController::verifyView(view, attributes, description);
}

// Returns null for a tag that has no type-dependent title, and also while its caption is not
// registered yet.
CTextLabel* FXReverbController::getTypeTitleCaption(int32_t tag) const
{
    for (size_t i = 0; i < kTypeTitledKnobs.size(); ++i)
        if (kTypeTitledKnobs[i] == tag)
            return typeTitleCaptions_[i];
    return nullptr;
}

void FXReverbController::updateTypeTitles()
{
    const auto type = int32_t(std::lround(getParamPlainValue(kParamType)));
    for (size_t i = 0; i < kTypeTitledKnobs.size(); ++i) {
        CTextLabel* caption = typeTitleCaptions_[i];
        const auto* parameter =
            dynamic_cast<const ReverbScaledParameter*>(parameterForTag(kTypeTitledKnobs[i]));
        if (!caption || !parameter)
            continue;
        const std::string title = upperCaseAscii(std::string(parameter->titleForType(type)));
        // An unchanged title skips the text measuring and the repaint.
        if (title == caption->getText())
            continue;
        if (CFontDesc* font = captionFontFor(getDescription(), title, caption->getWidth()))
            caption->setFont(font);
        caption->setText(title);
        caption->invalid();
    }
}

void FXReverbController::valueChanged(CControl* control)
{
    // The rocker has no value of its own to keep here: it steps the type parameter, whose change
    // then updates titles and shape box through onParameterChanged.
    if (control && control->getTag() == kUIParamRockerSwitch)
        stepParameter(kParamType, control->getValue(), true);
    FXModuleSubController::valueChanged(control);
}

int32_t FXReverbController::shapeIndex()
{
    const vst3::Parameter* parameter = parameterForTag(kParamMode);
    const double value = parameter ? parameter->getNormalized() : 0.;
    // The five shapes lie at quarter steps of the normalised value: 0.5 gives 2, and 0.6 gives
    // 2.4, rounded to 2. A missing parameter or a non-finite value counts as 0, since rounding NaN
    // has no defined result, and the clamp keeps the index within the names.
    return std::clamp(int32_t(std::lround(4. * (std::isfinite(value) ? value : 0.))), 0, 4);
}

void FXReverbController::updateResponse()
{
    if (!responseView_)
        return;
    const auto normalisedOf = [this](int32_t tag) {
        const vst3::Parameter* parameter = parameterForTag(tag);
        return parameter ? parameter->getNormalized() : 0.;
    };
    const double low = normalisedOf(kParamFreq);
    const double high = normalisedOf(kParamFreqB);
    // An exact comparison is enough, as the stored amounts are copies of these same values; it
    // avoids needless repaints.
    if (low == responseView_->lowAmount && high == responseView_->highAmount)
        return;
    responseView_->lowAmount = low;
    responseView_->highAmount = high;
    responseView_->invalid();
}

void FXReverbController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
    if (tag == kParamFreq || tag == kParamFreqB)
        updateResponse();
    if (tag == kParamType)
        updateTypeTitles();
    // The type decides whether the box is visible and the mode decides its text, so either one
    // refreshes it.
    if (tag == kParamType || tag == kParamMode)
        updateShapeBox();
}

void FXReverbController::updateShapeBox()
{
    // Set before the early return, so the flag follows the type even while no box is registered.
    shaped_ = std::lround(getParamPlainValue(kParamType)) == kShapedType;
    if (!shapeBox_)
        return;
    if (shaped_)
        shapeBox_->setDisplayText(kShapeNames[size_t(shapeIndex())]);
    shapeBox_->setVisible(shaped_);
    shapeBox_->invalid();
}

void FXReverbController::setShape(int32_t index)
{
    const vst3::ParamID id = getParamIdForTag(kParamMode);
    // The begin and end calls let the host record the change as one gesture. The value reverses
    // shapeIndex: index 3 is sent as 0.75 and read back as 3.
    controller_->beginEdit(id);
    setParamNormalized(kParamMode, index / 4.);
    controller_->endEdit(id);
}

void FXReverbController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (menu && menu == static_cast<COptionMenu*>(getShapeMenu())) {
        // Rebuilt at each opening, so the check mark follows the current parameter and entries do
        // not pile up.
        menu->removeAllEntry();
        menu->setStyle(menu->getStyle() | kCheckStyle);
        const int32_t chosen = shapeIndex();
        for (int32_t i = 0; i < int32_t(kShapeNames.size()); ++i) {
            // The index is captured by value because the entry runs after the loop has ended. The
            // menu takes ownership of the item.
            auto* item = new LambdaMenuItem(kShapeNames[size_t(i)], [this, i] { setShape(i); });
            item->setChecked(i == chosen);
            menu->addEntry(item);
        }
    }
    FXModuleSubController::onOptionMenuPrePopup(menu);
}

bool FXReverbController::onOptionMenuWheel(VellOptionMenu* menu, int32_t direction)
{
    // False leaves the wheel to the caller for other menus. The null test comes first so that a
    // null menu cannot match an absent shape menu.
    if (!menu || menu != static_cast<VellOptionMenu*>(getShapeMenu()))
        return false;
    int32_t c = shapeIndex() + direction;
    // Wraps at both ends: one step up from 4 gives 0, and one step down from 0 gives 4.
    if (c >= 5)
        c = 0;
    else if (c < 0)
        c = 4;
    setShape(c);
    return true;
}

COptionMenu* FXReverbController::createContextMenu(CView* view, const CPoint& where,
                                                   const CButtonState& buttons)
{
    COptionMenu* menu = FXModuleSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    // The base class may return no menu, in which case the entry is left out.
    if (menu && control && control->getTag() == kParamPreDelay)
        addToggleMenuItem(menu, "BPM", kParamPreDelayBeatSync, 1, nullptr);
    return menu;
}
