/*
 * Runs the page for one of two filters, picked by a selector parameter that sets the module index
 * through which tags resolve to parameters. Parameter changes update the type menu, labels and
 * enable state at once, while the response curve is marked dirty and recomputed in animate, which
 * also redraws when the modulated knob values have moved. Edits go the other way: the graph, type
 * menu and rocker are translated into parameter edits here, and other controls go to the base
 * class. Pole-zero sets are requested from the DSP on each tick of a pole-zero type and come back
 * through notify. The functions that take a page and a display use only those arguments, so
 * another page with the same filter tags can call them.
 */
#include "source/GUI/Pages/FilterController.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Filters/FilterTypeInfo.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellFader.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <span>

using namespace vgui;

namespace {

// These tags are resolved through whichever page is passed in, so a page that shares the display
// functions below must use the same tag numbers for its own filter parameters.
constexpr int32_t kParamEnable = VellFilter::kParamEnable;
constexpr int32_t kParamWet = VellFilter::kParamWet;
constexpr int32_t kParamType = VellFilter::kParamType;
constexpr int32_t kParamFreq = VellFilter::kParamFreq;
constexpr int32_t kParamReso = VellFilter::kParamReso;
constexpr int32_t kParamDrive = VellFilter::kParamDrive;
constexpr int32_t kParamVar = VellFilter::kParamVar;
constexpr int32_t kParamLevelOut = VellFilter::kParamLevelOut;
constexpr int32_t kParamX = VellFilter::kParamX;
constexpr int32_t kParamY = VellFilter::kParamY;
constexpr int32_t kParamKeyTrack = VellFilter::kParamKeyTrack;
// The longest type name the menu shows, in bytes.
constexpr size_t kMaxTypeNameBytes = 47;
// How far the level fader reaches past its drawn size on each side.
constexpr double kFaderWidening = 4.;

// The type index of a normalised type value.
int32_t typeOfNormalized(double normalized)
{
    // The range 0 to 1 is split into equal bands, one for each type. Exactly 1.0 scales to
    // kNumFilterTypes, one past the last index, so the min below brings it back to the last type.
    const double scaled = std::floor(kNumFilterTypes * std::clamp(normalized, 0., 1.));
    return std::min(static_cast<int32_t>(scaled), kNumFilterTypes - 1);
}

// The text cut to at most `bytes` bytes, on a character boundary.
std::string cutUtf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // text[end] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
    // would split a character, so end moves back to that character's lead byte, which is dropped
    // too. With a limit of 47 and a two-byte character at bytes 46 and 47, end becomes 46 and the
    // result has 46 bytes.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

bool engineActive(const INorvaController* controller)
{
    // Both the shared data and its status can be null, and either case counts as inactive.
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    return shared && shared->status && shared->status->activeVoices > 0;
}

}  // namespace

FilterController::FilterController(IController* parent, INorvaController* controller, int32_t moduleIndex,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, kModuleType, moduleIndex, description, runLoop),
      displayFilter_(std::make_unique<VellFilter>(0, "FXFilter"))
{
    // The page's own copies of the sets start out reset; notify fills them, together with
    // displayFilter_, as the answers arrive.
    for (auto& set : pzSets_)
        set.reset();
    // This filter instance serves only the graph, so it runs at the fixed display rate and not at
    // the rate of the audio engine.
    displayFilter_->setSampleRate(static_cast<float>(filter_response::kDisplayRate));
    displayFilter_->cachedCutoff = VellFilter::kUnset;
    listenForParamChanges(nullptr, kEnableFilter1, true);
    listenForParamChanges(nullptr, kEnableFilter2, true);
    listenForParamChanges(nullptr, kUIParamSelectedFilter, true);
    listenForParamChanges(nullptr, static_cast<uint32_t>(kParamType), false);
    listenForParamChanges(nullptr, kUIParamMixOrGain, true);
    // The page shows the filter the selector picks.
    if (vst3::Parameter* selected = controller->getParameterObject(kUIParamSelectedFilter))
        setModuleIndex(std::clamp(
            static_cast<int32_t>(std::lround(selected->toPlain(selected->getNormalized()))), 0, 1));
}

FilterController::~FilterController() = default;

// --- Views ---------------------------------------------------------------------------------------

CView* FilterController::verifyView(CView* view, const UIAttributes& attributes,
                                    const UIDescription* description)
{
    // Tags and sizes are changed before the base class call further down, so the base class
    // already sees the final tag and area of the view.
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    bool typeStateChanged = false;
    if (control && tag == kUIParamSelectedFilter) {
        bindSelector(control);
    } else if (control && (tag == kUIParamEnable1 || tag == kUIParamEnable2)) {
        control->setTag(static_cast<int32_t>(tag == kUIParamEnable1 ? kEnableFilter1 : kEnableFilter2));
    } else if (auto* fader = dynamic_cast<VellFader*>(view); fader && tag == kParamLevelOut) {
        // The fader grows by 4 on both sides, so one drawn from 100 to 120 then spans 96 to 124.
        // The mouse area is set to the same rectangle, or the added margin would not take part in
        // clicks.
        CRect size = fader->getViewSize();
        size.left -= kFaderWidening;
        size.right += kFaderWidening;
        fader->setViewSize(size);
        fader->setMouseableArea(size);
    }
    if (registerView(view, display_)) {
        filterDisplayCreated(this, display_, kUIParamFilterViewMode);
        // Marking the curve dirty makes the animate call below compute it even if the knobs happen
        // to equal lastKnobs_, so a new display does not start out empty.
        responseDirty_ = true;
        animate();
    } else if (tag == kParamEnable && dynamic_cast<VellKickButton*>(view)) {
        registerView(view, enableButton_);
    } else if (control && (tag == kParamWet || tag == kParamLevelOut) && !mixOrGainControl_) {
        // The first wet or level control becomes the shared one. onParameterChanged later switches
        // its tag between the two parameters, so one control serves both.
        registerView(view, mixOrGainControl_);
    } else if (tag == kUIParamPZPresetMenu && registerView(view, pzPresetMenu_)) {
        showPZPresetName();
        typeStateChanged = true;
    } else if (tag == kParamType && dynamic_cast<VellOptionMenu*>(view) && registerView(view, typeMenu_)) {
        buildTypeMenu(typeMenu_);
        // Both wheel directions use the rocker's tag with +1 and -1, and valueChanged turns that
        // tag into a step of the type parameter.
        typeMenu_->setWheelUp(kUIParamRockerSwitch, 1.f);
        typeMenu_->setWheelDown(kUIParamRockerSwitch, -1.f);
        typeStateChanged = true;
    } else if (tag == kUIParamOpenPZEditor && registerView(view, pzEditorButton_)) {
        typeStateChanged = true;
    }
    CView* verified = NorvaModuleSubController::verifyView(view, attributes, description);
    // This label is not chosen by its tag: the first view that registerView accepts for it is
    // kept, and later ones are not tried.
    if (!varLabel_ && registerView(view, varLabel_))
        typeStateChanged = true;
    // Each newly registered type-dependent view triggers a full refresh, so all of them show the
    // current type whatever order the views are created in.
    if (typeStateChanged)
        showType();
    if (enableButton_ && view == enableButton_)
        showEnableState();
    return verified;
}

void FilterController::filterDisplayCreated(NorvaModuleSubController* page, FilterDisplay* display,
                                            int32_t viewModeTag)
{
    // The display keeps a raw pointer to the page in this callback, so the callback must be
    // cleared before the page goes away. onViewWillDelete does so for this page's display.
    display->isXYSource = [page](int32_t source) { return page->isXYModSource(source); };
    for (const int32_t listened : {kParamFreq, kParamReso, kParamX, kParamY})
        page->listenForParamChanges(nullptr, static_cast<uint32_t>(listened), false);
    page->listenForParamChanges(nullptr, static_cast<uint32_t>(viewModeTag), false);
    vst3::EditController* edit = page->getEditController();
    // Listening covers later changes; the current values are pushed once here so that the display
    // starts in step with the parameters. Parameters that the page does not have are skipped.
    for (const int32_t shown : {kParamType, kParamFreq, kParamReso, kParamX, kParamY})
        if (vst3::Parameter* parameter = edit->getParameterObject(page->getParamIdForTag(shown)))
            onDisplayParamChanged(display, shown, parameter->getNormalized(), parameter, viewModeTag);
    if (vst3::Parameter* mode = edit->getParameterObject(page->getParamIdForTag(viewModeTag)))
        onDisplayParamChanged(display, viewModeTag, mode->getNormalized(), mode, viewModeTag);
}

void FilterController::onViewWillDelete(CView* view)
{
    // These checks come before the base class call, so they do not depend on what it does to the
    // registered pointers.
    if (view == display_)
        display_->isXYSource = nullptr;
    if (view == selector_) {
        selector_->unregisterViewEventListener(this);
        selector_->setDropTarget(nullptr);
    }
    NorvaModuleSubController::onViewWillDelete(view);
}

// --- Type menu and labels ------------------------------------------------------------------------

void FilterController::buildTypeMenu(VellOptionMenu* menu)
{
    if (!menu)
        return;
    // A new submenu starts whenever the group differs from that of the previous type, so types of
    // one group must be adjacent in the type table; a group that came back later would get a
    // second submenu of the same name. The test for a null submenu covers a first type whose group
    // is None.
    menu->removeAllEntry();
    FilterTypeGroup group = FilterTypeGroup::None;
    VellOptionMenu* submenu = nullptr;
    for (int32_t type = 0; type < kNumFilterTypes; ++type) {
        const FilterTypeInfo& info = getFilterTypeInfo(type);
        if (info.group != group || !submenu) {
            group = info.group;
            submenu = new VellOptionMenu(kMenuStyle);
            menu->addEntry(submenu, filterTypeGroupName(group));
            // The menu entry holds its own reference, so the creator's is given up here and the
            // pointer stays usable for the items added below.
            submenu->forget();
        }
        // The item's tag is the type index, which valueChanged reads back, so the position inside
        // a submenu has no meaning.
        submenu->addEntry(new CMenuItem(info.displayName, type));
    }
}

void FilterController::showTypeName(VellOptionMenu* menu, double normalizedType)
{
    if (!menu)
        return;
    const int32_t type = typeOfNormalized(normalizedType);
    const std::string name = cutUtf8(getFilterTypeInfo(type).displayName, kMaxTypeNameBytes);
    // The name is captured by value because the menu calls this function later, after the local
    // string is gone. The value passed in is ignored, so the text changes only when showTypeName
    // runs again.
    menu->setValueToStringFunction2([name](float, std::string& text, CParamDisplay*) {
        text = name;
        return true;
    });
    menu->uncheckAllEntries();
    menu->checkEntryWithTag(type);
    menu->invalid();
}

void FilterController::showVarLabel(BitmapTextParamDisp* label, double normalizedType)
{
    if (!label)
        return;
    std::string text = getFilterTypeInfo(typeOfNormalized(normalizedType)).varLabel;
    // The conversion works byte by byte, and the unsigned char parameter matters: std::toupper is
    // undefined for negative values other than EOF, which plain char can give for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    label->setFixedText(text);
    label->invalid();
}

void FilterController::showType()
{
    vst3::Parameter* type = parameterForTag(kParamType);
    if (!type)
        return;
    const double normalized = type->getNormalized();
    // animate relies on this flag to decide whether to request pole-zero sets and update the XY
    // ranges, so it must be refreshed whenever the type or the selected filter changes.
    isPZType_ = std::lround(type->toPlain(normalized)) == kPZType;
    showVarLabel(varLabel_, normalized);
    showTypeName(typeMenu_, normalized);
    if (pzEditorButton_)
        pzEditorButton_->setVisible(isPZType_);
    if (pzPresetMenu_)
        pzPresetMenu_->setVisible(isPZType_);
    // The editor belongs to the pole-zero type alone, so leaving that type closes it. The test
    // avoids writing the parameter when it is already 0.
    if (!isPZType_ && getParamPlainValue(kUIParamOpenPZEditor) != 0.)
        setParamPlainValue(kUIParamOpenPZEditor, 0.);
    responseDirty_ = true;
}

void FilterController::showEnableState()
{
    // The button is visible only while the filter is off, and the graph takes the mouse only while
    // it is on. A missing parameter counts as off.
    vst3::Parameter* enable = parameterForTag(kParamEnable);
    const bool enabled = enable && enable->getNormalized() >= 0.5;
    if (enableButton_)
        enableButton_->setVisible(!enabled);
    if (display_)
        display_->setMouseEnabled(enabled);
}

// --- Parameters ----------------------------------------------------------------------------------

void FilterController::onDisplayParamChanged(FilterDisplay* display, int32_t tag, double normalized,
                                             vst3::Parameter* parameter, int32_t viewModeTag)
{
    if (!display || !parameter)
        return;
    if (tag == kParamType) {
        const bool pz = std::lround(parameter->toPlain(normalized)) == kPZType;
        if (display->isPZType != pz) {
            display->isPZType = pz;
            display->invalid();
        }
    } else if (tag == kParamFreq) {
        // Cutoff and resonance are stored without a redraw here. On this page animate sees the
        // change through the knob values and recomputes the curve.
        display->cutoff = normalized;
    } else if (tag == kParamReso) {
        display->resonance = normalized;
    } else if (tag == kParamX || tag == kParamY) {
        double& value = tag == kParamX ? display->xyX : display->xyY;
        if (value != normalized) {
            value = normalized;
            display->invalid();
        }
    } else if (tag == viewModeTag) {
        const auto mode = static_cast<int32_t>(std::lround(parameter->toPlain(normalized)));
        if (display->displayMode != mode) {
            display->displayMode = mode;
            display->invalid();
        }
    }
}

void FilterController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (tag == kUIParamSelectedFilter && parameter) {
        // The editor is closed first, then the index moves. The three refreshes must follow
        // setModuleIndex, since they read their parameters through the index and would otherwise
        // show the previous filter.
        setParamPlainValue(kUIParamOpenPZEditor, 0.);
        setModuleIndex(std::clamp(static_cast<int32_t>(std::lround(parameter->toPlain(normalized))), 0, 1));
        showType();
        showPZPresetName();
        showEnableState();
    }
    onDisplayParamChanged(display_, tag, normalized, parameter, kUIParamFilterViewMode);
    if (tag == kUIParamFilterViewMode) {
        responseDirty_ = true;
        NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
        return;
    }
    if (tag == kUIParamMixOrGain) {
        if (mixOrGainControl_) {
            // Zero shows the mix and any other value the output level.
            const int32_t shown = normalized != 0. ? kParamLevelOut : kParamWet;
            if (mixOrGainControl_->getTag() != shown) {
                // Listening stops while the control still has its old tag and resumes once it has
                // the new one, so the order around setTag matters. The value is then pushed by
                // hand, because the control still shows that of the other parameter.
                stopListeningForParamChanges(mixOrGainControl_, static_cast<uint32_t>(-1), false, true);
                mixOrGainControl_->setTag(shown);
                listenForParamChanges(mixOrGainControl_, static_cast<uint32_t>(-1), false);
                if (vst3::Parameter* mix = parameterForTag(shown))
                    updateControlFromParam(mixOrGainControl_, mix->getNormalized(), getEditController(), mix);
            }
        }
        NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
        return;
    }
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
    const vst3::ParamID id = parameter ? parameter->getInfo().id : kNoParamID;
    // The enable parameters of both filters are also matched by ID. A change to the filter that is
    // not shown does no harm, as showEnableState reads the one selected by the module index.
    if (tag == kParamEnable || id == kEnableFilter1 || id == kEnableFilter2)
        showEnableState();
    if (tag == kParamType)
        showType();
}

// --- Edits ---------------------------------------------------------------------------------------

void FilterController::valueChanged(CControl* control)
{
    if (display_ && control == display_) {
        displayValueChanged(this, display_, kUIParamFilterViewMode);
        return;
    }
    if (typeMenu_ && control == typeMenu_) {
        // The type comes from the chosen item's tag and not from the control's value, since the
        // items are spread over submenus. A negative tag leaves the parameter alone.
        const int32_t type = typeMenu_->getLastSelectedTag();
        vst3::Parameter* parameter = parameterForTag(kParamType);
        if (type >= 0 && parameter)
            setParamNormalized(kParamType, parameter->toNormalized(type));
        return;
    }
    if (control->getTag() == kUIParamRockerSwitch) {
        // The rocker's value is the step, so +1 moves to the next type and -1 to the previous one.
        stepParameter(kParamType, control->getValue(), false);
        return;
    }
    NorvaModuleSubController::valueChanged(control);
}

void FilterController::controlBeginEdit(CControl* control)
{
    if (display_ && control == display_) {
        displayBeginEdit(this, display_);
        return;
    }
    // The rocker has no lasting value of its own: the edit is opened on the type parameter it
    // steps, and controlEndEdit closes the same one.
    if (control->getTag() == kUIParamRockerSwitch)
        controller_->beginEdit(getParamIdForTag(kParamType));
    NorvaModuleSubController::controlBeginEdit(control);
}

void FilterController::controlEndEdit(CControl* control)
{
    if (display_ && control == display_) {
        displayEndEdit(this, display_);
        return;
    }
    const int32_t tag = control->getTag();
    if (tag == kUIParamRockerSwitch) {
        controller_->endEdit(getParamIdForTag(kParamType));
        // The rocker goes back to 0 after each edit, or it would keep the last step as its value.
        // The type menu does the same below, since its wheel uses the rocker's tag.
        setParamPlainValue(kUIParamRockerSwitch, 0.);
    } else if (tag == kParamType) {
        setParamPlainValue(kUIParamRockerSwitch, 0.);
    }
    NorvaModuleSubController::controlEndEdit(control);
}

void FilterController::displayBeginEdit(NorvaModuleSubController* page, FilterDisplay* display)
{
    // Changing the view mode opens no edit. Any other drag opens two parameters, X and Y or cutoff
    // and resonance, and displayEndEdit picks its pair by the same test, so dragMode must not
    // change between the two calls.
    if (display->dragMode == FilterDisplay::kDragDisplayMode)
        return;
    const bool xy = display->dragMode == FilterDisplay::kDragXY;
    for (const int32_t tag : {xy ? kParamX : kParamFreq, xy ? kParamY : kParamReso})
        page->getController()->beginEdit(page->getParamIdForTag(tag));
}

void FilterController::displayValueChanged(NorvaModuleSubController* page, FilterDisplay* display,
                                           int32_t viewModeTag)
{
    switch (display->dragMode) {
    case FilterDisplay::kDragCutoff:
        page->setParamNormalized(kParamFreq, display->cutoff);
        page->setParamNormalized(kParamReso, display->resonance);
        break;
    case FilterDisplay::kDragXY:
        page->setParamNormalized(kParamX, display->xyX);
        page->setParamNormalized(kParamY, display->xyY);
        // The ranges are centred on the values just dragged, and animate refreshes them only while
        // voices sound, so they are brought up to date here.
        updateXYModRanges(page, display);
        break;
    default:
        page->setParamPlainValue(viewModeTag, display->displayMode);
        break;
    }
}

void FilterController::displayEndEdit(NorvaModuleSubController* page, FilterDisplay* display)
{
    if (display->dragMode == FilterDisplay::kDragDisplayMode)
        return;
    const bool xy = display->dragMode == FilterDisplay::kDragXY;
    for (const int32_t tag : {xy ? kParamX : kParamFreq, xy ? kParamY : kParamReso})
        page->getController()->endEdit(page->getParamIdForTag(tag));
}

// --- Display -------------------------------------------------------------------------------------

FilterKnobs FilterController::buildFilterKnobs(NorvaModuleSubController* page)
{
    FilterKnobs knobs;
    vst3::Parameter* type = page->getController()->getParameterObject(page->getParamIdForTag(kParamType));
    knobs.type = type ? static_cast<int32_t>(std::lround(type->toPlain(type->getNormalized()))) : 0;
    // The normalised cutoff becomes a pitch, so the key tracking offset below can simply be added
    // to it.
    knobs.cutoff = page->getModulatedValue(kParamFreq) * kMaxCutoffPitch;
    // Key tracking is applied only for this page's module type; for any other page that calls this
    // function the cutoff stays as modulated.
    if (std::strcmp(page->getModuleType(), kModuleType) == 0 &&
        page->getParamPlainValue(kParamKeyTrack) != 0.) {
        const NorvaDSPSharedData* shared = page->getController()->getDSPSharedData();
        if (shared && shared->scopeKeyTrack)
            knobs.cutoff += shared->scopeKeyTrack->load(std::memory_order_relaxed);
    }
    knobs.resonance = page->getModulatedValue(kParamReso);
    knobs.var = page->getModulatedValue(kParamVar);
    knobs.drive = page->getModulatedValue(kParamDrive);
    knobs.mix = page->getModulatedValue(kParamWet);
    // The level is fixed at 1, so the output level control does not shift the curve.
    knobs.level = 1.;
    knobs.x = page->getModulatedValue(kParamX);
    knobs.y = page->getModulatedValue(kParamY);
    return knobs;
}

void FilterController::updateXYModRanges(NorvaModuleSubController* page, FilterDisplay* display)
{
    if (!display)
        return;
    INorvaController* controller = page->getController();
    FilterDisplay::ModRange ranges[2];
    const int32_t tags[2] = {kParamX, kParamY};
    vst3::ParamID ids[2];
    for (int32_t axis = 0; axis < 2; ++axis) {
        ids[axis] = page->getParamIdForTag(tags[axis]);
        vst3::Parameter* parameter = controller->getParameterObject(ids[axis]);
        const double value = parameter ? parameter->getNormalized() : 0.;
        // Each range starts as a single point at the parameter's value, with the modulated value
        // beside it. The slots below then widen it, and several slots on one axis add up.
        ranges[axis] = {value, value, page->getModulatedValue(tags[axis])};
    }
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const vst3::ParamID destination = controller->getModSlotDestinationID(slot);
        const int32_t axis = destination == ids[0] ? 0 : destination == ids[1] ? 1 : -1;
        if (axis < 0)
            continue;
        const auto normalizedOf = [controller, slot](int32_t index) {
            vst3::Parameter* parameter = controller->getParameterObject(modSlotParamID(slot, index));
            return parameter ? parameter->getNormalized() : 0.;
        };
        // The amount maps from 0..1 to -1..1, with 0.5 meaning none, and is scaled by the slot's
        // output. An amount of 0.75 at full output gives u = 0.5: around a value of 0.4, a bipolar
        // slot spans 0.15 to 0.65 and a unipolar one 0.4 to 0.9. A unipolar slot with negative u
        // extends the lower end instead.
        const double u = (2. * normalizedOf(kModSlotAmount) - 1.) * normalizedOf(kModSlotOut);
        FilterDisplay::ModRange& range = ranges[axis];
        if (normalizedOf(kModSlotBipolar) >= 0.5) {
            range.minimum -= u / 2.;
            range.maximum += u / 2.;
        } else if (u > 0.) {
            range.maximum += u;
        } else {
            range.minimum += u;
        }
    }
    // This can run on every tick, so the display is redrawn only when a range has really changed.
    if (display->xModRange != ranges[0] || display->yModRange != ranges[1]) {
        display->xModRange = ranges[0];
        display->yModRange = ranges[1];
        display->invalid();
    }
}

void FilterController::showSpectrum()
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!shared || !shared->status)
        return;
    // The spectrum is computed for the oversampled voice rate: 48000 Hz with a factor of 2 gives
    // 96000 Hz. Using the plain sample rate would put the frequencies in the wrong place.
    const double rate = shared->status->sampleRate.load(std::memory_order_relaxed) *
                        shared->status->voiceOversampling.load(std::memory_order_relaxed);
    // Each filter owns two neighbouring rings, one per channel: filter 0 has rings 0 and 1, filter
    // 1 has rings 2 and 3.
    const auto first = static_cast<size_t>(2 * getModuleIndex());
    for (int32_t channel = 0; channel < 2; ++channel) {
        const size_t ring = first + static_cast<size_t>(channel);
        const std::atomic<int32_t>* position = shared->filterScopePositions[ring];
        spectrumHistory_.compute(shared->filterScopes[ring],
                                 position ? position->load(std::memory_order_relaxed) : 0, channel, rate,
                                 display_->spectra[static_cast<size_t>(channel)]);
        display_->invalid();
    }
}

void FilterController::animate()
{
    if (!display_)
        return;
    const FilterKnobs knobs = buildFilterKnobs(this);
    // The sets are requested again on each tick, so changes made elsewhere reach the graph. notify
    // takes the answers and drops those that bring nothing new.
    if (isPZType_ && sender_)
        for (int32_t set = 0; set < VellFilterPZData::kNumSets; ++set)
            sender_->sendFilterPZs(kModuleType, getModuleIndex(), set);
    // Computing the response is skipped while nothing has changed. The dirty flag covers what the
    // knobs do not contain, such as new pole-zero sets.
    if (responseDirty_ || !(knobs == lastKnobs_)) {
        lastKnobs_ = knobs;
        display_->computeResponse(*displayFilter_, lastKnobs_);
        responseDirty_ = false;
    }
    if (display_->displayMode != FilterDisplay::kModeResponse)
        showSpectrum();
    if (isPZType_ && engineActive(controller_))
        updateXYModRanges(this, display_);
}

// --- Pole-zero sets ------------------------------------------------------------------------------

bool FilterController::readPZAnswer(const VstMessage& message, const char* moduleType, int32_t moduleIndex,
                                    int32_t& set, VellFilterPZData& received)
{
    std::string type;
    int32_t module = -1;
    const void* data = nullptr;
    uint32_t size = 0;
    // The tests run left to right and stop at the first failure, so the set number is
    // range-checked before the data is read. Both outputs may already be written when the result
    // is false, so callers may use them only after true. Answers for another module, such as the
    // filter shown before a switch, are rejected.
    return moduleType && message.isID(msg::kFilterPZs) && message.getString(msg::kModuleTypeString, type) &&
           type == moduleType && message.getInt32(msg::kModuleID, module) && module == moduleIndex &&
           message.getInt32(msg::kShapeID, set) && set >= 0 && set < VellFilterPZData::kNumSets &&
           message.getBinary(msg::kData, data, size) && data &&
           received.fromBytes(static_cast<const uint8_t*>(data), size);
}

void FilterController::notify(const VstMessage& message)
{
    int32_t set = -1;
    VellFilterPZData received;
    // The set number is valid only once readPZAnswer has succeeded, so the comparison must come
    // second. Dropping equal data keeps the repeated requests from forcing a new curve on every
    // tick.
    if (!readPZAnswer(message, kModuleType, getModuleIndex(), set, received) ||
        received == displayFilter_->pzSet(set))
        return;
    pzSets_[static_cast<size_t>(set)] = received;
    displayFilter_->setPZData(set, received);
    responseDirty_ = true;
}

void FilterController::setPZs(UndoManager* undo, const DSPMessageSender* dsp, const char* moduleType,
                              int32_t moduleIndex, PZSets oldSets, PZSets newSets)
{
    // The action captures the sender and the module type as plain pointers, so both must stay
    // valid for as long as the undo step can run. The sets themselves are copied.
    const auto sendAll = [dsp, moduleType, moduleIndex](const PZSets& sets) {
        if (!dsp)
            return;
        for (int32_t set = 0; set < VellFilterPZData::kNumSets; ++set) {
            std::array<uint8_t, record_size::kVellFilterPZData> bytes{};
            sets[static_cast<size_t>(set)].toBytes(bytes.data());
            dsp->sendFilterPZsData(
                moduleType, moduleIndex, set,
                std::as_bytes(std::span<const uint8_t, record_size::kVellFilterPZData>(bytes)));
        }
    };
    // Doing the step sends all the new sets and undoing it sends all the old ones, so the sets
    // change together. The page's own copies are not touched here; they follow through notify when
    // the DSP answers the next request.
    performAsOneStep(
        undo, [sendAll, newSets] { sendAll(newSets); }, [sendAll, oldSets] { sendAll(oldSets); });
}
