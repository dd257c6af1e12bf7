/*
 * Runs the page of an effect filter, leaving much of the work to static functions of
 * FilterController. A private VellFilter serves as the model for the drawn response: animate feeds
 * it the current knobs, and notify feeds it the pole-zero sets. Edits to those sets go out through
 * setPZs with the undo object and the sender, and the page learns the current sets from the
 * answers to requestPZSets. The filter type decides what is visible, so each view that depends on
 * it gets the type replayed when it is registered.
 */
#include "source/GUI/FX/FXFilterController.h"

#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/FXCutoffReadout.h"
#include "source/GUI/FX/FXScopeSpectrum.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <cmath>

using namespace vgui;

namespace {

// The effect filter's pole-zero presets are the third of the multi lists (the voice filters
// have the first two).
constexpr size_t kFXPZPresetList = 2;
// Stands for a knob that has not been read yet, far outside the range of real settings. It makes
// the first comparison in animate fail, so that the first call computes a response.
constexpr double kFXFilterUnsetKnob = -1e300;

FilterKnobs unsetFXFilterKnobs()
{
    FilterKnobs knobs;
    knobs.type = -1;
    knobs.cutoff = knobs.resonance = knobs.var = knobs.drive = knobs.mix = knobs.level = knobs.x = knobs.y =
        kFXFilterUnsetKnob;
    return knobs;
}

}  // namespace

FXFilterController::FXFilterController(IController* parent, INorvaController* controller, int32_t moduleId,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, kModuleType, moduleId, VellFilter::kParamLevelOut,
                            VellFilter::kParamWet, kNone, kNone, kNone, description, runLoop),
      displayFilter_(std::make_unique<VellFilter>(0, kModuleType)), cachedKnobs_(unsetFXFilterKnobs())
{
    // The response is computed at a fixed display rate, not at the rate of the running audio.
    displayFilter_->setSampleRate(static_cast<float>(filter_response::kDisplayRate));
    displayFilter_->cachedCutoff = VellFilter::kUnset;
    listenForParamChanges(nullptr, static_cast<uint32_t>(kParamType), false);
    // Sets the flag before any view exists. Rounding matters because a normalized value may
    // convert to slightly less than a whole number: 2.9999 gives 3 here, where a cast would give
    // 2.
    if (vst3::Parameter* type = parameterForTag(kParamType))
        isPZType_ = std::lround(type->toPlain(type->getNormalized())) == FilterController::kPZType;
}

// Defined here, where VellFilter is a complete type, as deleting displayFilter_ requires.
FXFilterController::~FXFilterController() = default;

// --- Views ---------------------------------------------------------------------------------------

void FXFilterController::pushTypeValue()
{
    // Sends the current type through onParameterChanged again, which names the type and sets the
    // label and the visibility of the pole-zero controls. Views registered earlier are simply set
    // once more.
    if (vst3::Parameter* type = parameterForTag(kParamType))
        onParameterChanged(kParamType, type->getNormalized(), type);
}

CView* FXFilterController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : kNone;
    if (registerView(view, filterDisplay_)) {
        FilterController::filterDisplayCreated(this, filterDisplay_, kUIParamFilterViewMode);
        // Draws a first response at once instead of leaving the display blank until the next tick.
        animate();
    } else if (tag == kParamType && dynamic_cast<VellAdvancedOptionMenu*>(view) &&
               registerView(view, typeMenu_)) {
        FilterController::buildTypeMenu(typeMenu_);
        // The wheel gets the rocker's tag with the steps 1 and -1, so that it moves through the
        // types as the rocker does.
        typeMenu_->setWheelUp(kUIParamRockerSwitch, 1.f);
        typeMenu_->setWheelDown(kUIParamRockerSwitch, -1.f);
        pushTypeValue();
    } else if (!varLabel_ && registerView(view, varLabel_)) {
        pushTypeValue();
    } else if (control && tag == kUIParamOpenPZEditor && registerView(view, pzEditorButton_)) {
        pushTypeValue();
    } else if (tag == kUIParamPZPresetMenu && registerView(view, pzPresetMenu_)) {
        // The files are listed when the menu opens and every effect filter shares them; the box
        // names what it holds.
        pzPresetMenu_->setDisplayText(kPZPresetMenuText);
        pushTypeValue();
    }
    return FXModuleSubController::verifyView(view, attributes, description);
}

// --- Parameters ----------------------------------------------------------------------------------

void FXFilterController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // The base class and the display see every tag, and the rest of the method deals with the type
    // alone.
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
    FilterController::onDisplayParamChanged(filterDisplay_, tag, normalized, parameter,
                                            kUIParamFilterViewMode);
    if (tag != kParamType || !parameter)
        return;
    isPZType_ = std::lround(parameter->toPlain(normalized)) == FilterController::kPZType;
    FilterController::showVarLabel(varLabel_, normalized);
    FilterController::showTypeName(typeMenu_, normalized);
    if (pzEditorButton_)
        pzEditorButton_->setVisible(isPZType_);
    if (pzPresetMenu_)
        pzPresetMenu_->setVisible(isPZType_);
    // Leaving the pole-zero type closes its editor, whose button has just been hidden. The
    // parameter is written only if the editor is open.
    if (!isPZType_ && getParamPlainValue(kUIParamOpenPZEditor) != 0.)
        setParamPlainValue(kUIParamOpenPZEditor, 0.);
}

// --- Edits ---------------------------------------------------------------------------------------

void FXFilterController::valueChanged(CControl* control)
{
    if (typeMenu_ && control == typeMenu_) {
        // The chosen entry's tag is the plain type number, and a negative tag means there is no
        // type to set.
        const int32_t type = typeMenu_->getLastSelectedTag();
        if (type >= 0)
            setParamPlainValue(kParamType, type);
        // The return below skips the base class, so the bus is marked here.
        markBusCustomised();
        return;
    }
    // The display's edits are handled wholly by FilterController and never reach the base class.
    // controlBeginEdit and controlEndEdit make the same split, so a gesture begins and ends on the
    // same side; change the three together.
    if (filterDisplay_ && control == filterDisplay_) {
        FilterController::displayValueChanged(this, filterDisplay_, kUIParamFilterViewMode);
        return;
    }
    if (control && control->getTag() == kUIParamRockerSwitch)
        stepParameter(kParamType, control->getValue(), true);
    FXModuleSubController::valueChanged(control);
}

void FXFilterController::controlBeginEdit(CControl* control)
{
    if (filterDisplay_ && control == filterDisplay_) {
        FilterController::displayBeginEdit(this, filterDisplay_);
        return;
    }
    FXModuleSubController::controlBeginEdit(control);
}

void FXFilterController::controlEndEdit(CControl* control)
{
    if (filterDisplay_ && control == filterDisplay_) {
        FilterController::displayEndEdit(this, filterDisplay_);
        return;
    }
    FXModuleSubController::controlEndEdit(control);
}

// --- Refresh -------------------------------------------------------------------------------------

void FXFilterController::requestPZSets()
{
    // Sends one request per set. The answers arrive through notify, which files each under its set
    // index.
    if (!sender_)
        return;
    for (int32_t set = 0; set < VellFilterPZData::kNumSets; ++set)
        sender_->sendFilterPZs(kModuleType, getModuleId(), set);
}

// Needs a registered display, which animate ensures. A redraw is requested only when the analysis
// reports a result.
void FXFilterController::showSpectrum()
{
    if (analyseFXScope(controller_->getDSPSharedData(), getBus(), getPosition(), spectrumHistory_,
                       filterDisplay_->spectra))
        filterDisplay_->invalid();
}

// Recomputes the response when there is reason to. A pole-zero type does so on each call, because
// its sets can change without any knob moving. Other types do so when a knob changed, the spectrum
// is shown or the count has run out.
void FXFilterController::animate()
{
    FXModuleSubController::animate();
    if (!filterDisplay_)
        return;
    const FilterKnobs knobs = FilterController::buildFilterKnobs(this);
    const bool spectrumOn = filterDisplay_->displayMode != FilterDisplay::kModeResponse;
    ++refreshCount_;
    const bool pz = knobs.type == FilterController::kPZType;
    // With steady knobs, no spectrum and another type than pole-zero, the count climbs to
    // kRefreshTicks with an early return each time, and the next call recomputes and starts again
    // from 0.
    if (refreshCount_ > kRefreshTicks || spectrumOn || !(knobs == cachedKnobs_)) {
        if (pz)
            requestPZSets();
    } else if (!pz) {
        return;
    } else {
        requestPZSets();
    }
    cachedKnobs_ = knobs;
    refreshCount_ = 0;
    // Works with the sets received so far. An answer to a request made above that arrives later
    // shows in a following tick.
    filterDisplay_->computeResponse(*displayFilter_, cachedKnobs_);
    if (spectrumOn)
        showSpectrum();
    // The marks follow live modulation, which runs while the processor sounds (in the effect
    // variant without any voice).
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // Without sound there is no live modulation to follow, so the ranges are left as they are.
    if (isPZType_ && shared && shared->status &&
        shared->status->sounding.load(std::memory_order_relaxed) != 0)
        FilterController::updateXYModRanges(this, filterDisplay_);
}

void FXFilterController::notify(const VstMessage& message)
{
    int32_t set = -1;
    VellFilterPZData received;
    // An answer for another module type or id is refused and leaves the model alone. Nothing is
    // redrawn here, since animate recomputes a pole-zero response on its next call.
    if (FilterController::readPZAnswer(message, kModuleType, getModuleId(), set, received))
        displayFilter_->setPZData(set, received);
}

// Copies the sets held by the display's filter, which are the last ones received. They serve as
// the earlier state for setPZs and as the contents of a saved preset.
FXFilterController::PZSets FXFilterController::getPZSets() const
{
    PZSets sets{};
    for (int32_t set = 0; set < VellFilterPZData::kNumSets; ++set)
        sets[static_cast<size_t>(set)] = displayFilter_->pzSet(set);
    return sets;
}

// --- Menus ---------------------------------------------------------------------------------------

COptionMenu* FXFilterController::createContextMenu(CView* view, const CPoint& where,
                                                   const CButtonState& buttons)
{
    // The display has its own menu and bypasses the base class.
    if (filterDisplay_ && view == filterDisplay_)
        return FilterController::filterDisplayCreateContextMenu(this, filterDisplay_, where,
                                                                kUIParamFilterViewMode);
    COptionMenu* menu = FXModuleSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : kNone;
    if (tag != kParamFreq && tag != kParamDrive)
        return menu;
    // The base class may return no menu, but the toggle below needs one to be added to.
    if (!menu)
        menu = new VellOptionMenu(FilterController::kMenuStyle);
    if (tag == kParamFreq)
        addToggleMenuItem(menu, "Key Track", kParamKeyTrack, 1, nullptr);
    else
        addToggleMenuItem(menu, "Clean Mode", kParamPad, 1, nullptr);
    return menu;
}

// Returns null without a context or a list, so callers must test the result.
MenuData* FXFilterController::pzPresetData() const
{
    return context_ ? context_->fileMenus.pzFilterMulti[kFXPZPresetList].get() : nullptr;
}

void FXFilterController::onOptionMenuPrePopup(COptionMenu* menu)
{
    MenuData* data = pzPresetData();
    // Without a list the menu is left to the base class, as is every other menu.
    if (!pzPresetMenu_ || menu != pzPresetMenu_ || !data)
        return FXModuleSubController::onOptionMenuPrePopup(menu);
    FilterController::populatePZPresetMenu(menu, data, true);
}

bool FXFilterController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    MenuData* data = pzPresetData();
    if (!pzPresetMenu_ || menu != pzPresetMenu_)
        return FXModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
    // The choice counts as handled even with no list to look it up in, so the base class does not
    // act on it.
    if (!data)
        return true;
    CMenuItem* item = chosenIn ? chosenIn->getEntry(index) : nullptr;
    const std::string title = item ? item->getTitle() : std::string();
    // The two commands are recognised only at the top level of the menu, so a preset in a submenu
    // that bears the same title is still loaded as a file.
    if (chosenIn == menu && title == FilterController::kDefaultPZTitle) {
        FilterController::setPZs(undo_, sender_, kModuleType, getModuleId(), getPZSets(), PZSets{});
    } else if (chosenIn == menu && title == FilterController::kSavePZTitle) {
        // The callback holds a reference to the controller, which keeps it alive if the page
        // closes before a path is chosen.
        auto self = vst3::IPtr<FXFilterController>::share(this);
        controller_->runFileSaveSelector("Save Preset as...", "Filter", "PZ Filter Multi", data,
                                         menu->getFrame(),
                                         [self](const std::string& path) { self->savePZPreset(path); });
    } else {
        std::string path;
        if (data->getPathForMenuItem(menu, chosenIn, index, path))
            loadPZPreset(path);
    }
    return true;
}

bool FXFilterController::loadPZPreset(const std::string& path)
{
    // The file is read into a local copy, so that a failed read leaves the current sets untouched
    // and sends nothing.
    PZSets loaded{};
    if (!FilterController::readPZPresetFile(path, loaded))
        return false;
    FilterController::setPZs(undo_, sender_, kModuleType, getModuleId(), getPZSets(), loaded);
    return true;
}

void FXFilterController::savePZPreset(const std::string& path)
{
    FilterController::writePZPresetFile(controller_, path, getPZSets());
    if (MenuData* data = pzPresetData()) {
        // Comes after the write, so that the rebuilt list can include the new file.
        data->invalidate();
        data->refresh(nullptr, false);
    }
}

// --- Drops and read-out --------------------------------------------------------------------------

bool FXFilterController::onDrop(CView* view, DragEventData data)
{
    // A drop that the display does not accept falls through to the base class.
    if (filterDisplay_ && view == filterDisplay_ &&
        FilterController::dropOnFilterDisplay(this, filterDisplay_, undo_, data))
        return true;
    return FXModuleSubController::onDrop(view, data);
}

void FXFilterController::adjustTooltipValueText(std::string& text, vst3::ParamID id)
{
    // The helper gets both tags because the cutoff read-out for Freq also depends on Key Track.
    appendFXCutoffReadout(this, text, id, kParamFreq, kParamKeyTrack);
}
