/*
 * Runs the page of one granular oscillator: it links the sample display, the window editors and
 * the menus to the module's parameters and to the engine's live state. Views arrive through
 * verifyView(), which stores them and gives them the present values; onParameterChanged() then
 * keeps them up to date. Edits go the other way through the begin, change and end calls, where a
 * window editor can carry a second value, the skew, beside its own amount. animate() passes the
 * grain records and the play position on to the display. The edit, change and view handlers do
 * their own part first and then call the base class.
 */
#include "source/GUI/Osc/GranularOscController.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/GUI/Osc/GranularWindowControl.h"
#include "source/GUI/Osc/SoundingVoices.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Modules/Samples/OscSample.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace vgui;

namespace granular_page {

// The ids of module 0; each further module adds 1000, so the volume of module 3 is 1003001.
constexpr vst3::ParamID kVolumeBase = 1000001;
constexpr vst3::ParamID kTypeBlockBase = 203000000;
constexpr vst3::ParamID kLoopModeBase = 1000020;
// Modules 0 to 2 have the type block that starts at kTypeBlockBase; methods that build ids from it
// check against this bound first.
constexpr int32_t kLastGranularSlot = 2;
// The parameter index each Y axis assignment from kYAxisGranularWarp on drives.
constexpr int32_t kYAxisParams[] = {
    GranularOscState::kParamWarp,
    GranularOscState::kParamWarp2,
    GranularOscState::kParamDensity,
    GranularOscState::kParamGrainLength,
    GranularOscState::kParamWindowParam,
    GranularOscState::kParamWindowSkew,
    GranularOscState::kParamRandomOffset,
    GranularOscState::kParamRandomDir,
    GranularOscState::kParamRandomPitch,
    GranularOscState::kParamRandomGrainLength,
    GranularOscState::kParamRandomPan,
    GranularOscState::kParamRandomGain,
    GranularOscState::kParamRandomWindowAmount,
    GranularOscState::kParamRandomWindowSkew,
    GranularOscState::kParamRandomWarp,
    GranularOscState::kParamRandomWarp2,
};
// Indexed by the plain value of the max grains parameter: value 4 means 8 grains, value 11 means
// 256. The menu clamps its index to 11, so a change in the number of entries has to change that
// bound too.
constexpr int32_t kMaxGrainCounts[] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 128, 256};
// The window skew and amount sources of a source dropped on both: an LFO's Y output counts as its
// LFO.
constexpr int32_t kFirstLFO = ModMatrix::kFirstLFOSource;
constexpr int32_t kFirstYOutput = ModMatrix::kFirstLFOYSource;
// Added to an LFO source it gives the Y output of the same LFO; subtracted from a Y output it
// gives the LFO.
constexpr int32_t kYOutputOffset = kFirstYOutput - kFirstLFO;

// An LFO or its Y output: a source with two outputs, the main one for the skew and the Y one for
// the amount.
bool isLFOOrLFOYOutput(int32_t source)
{
    // Both ranges exclude their upper end, so a source just past the last LFO is refused unless it
    // falls in the Y range.
    return (source >= kFirstLFO && source < kFirstLFO + ModMatrix::kNumLFOs) ||
           (source >= kFirstYOutput && source < kFirstYOutput + ModMatrix::kNumLFOs);
}

}  // namespace granular_page

namespace gp = granular_page;

GranularOscController::GranularOscController(IController* parent, INorvaController* controller, int32_t slot,
                                             const UIDescription* description, IRunLoopService* runLoop)
    : XYSampleBasedOscController(parent, controller, kOsc_Granular, "GranularOsc", slot, description, runLoop,
                                 kYAxisTag, kShowXYTag, GranularOscState::kNumYAxisAssignments)
{
    // granularState_ stays null without shared data, for a slot outside 0 to 2 or without an
    // oscillator state there. The methods that read it have to cope with that.
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (shared && slot >= 0 && slot <= gp::kLastGranularSlot)
        if (const OscState* osc = shared->oscStates[size_t(slot)])
            granularState_ = osc->granularState();
    // With false the number is one of the page's tags; with true, as for the loop mode and the Y
    // axis targets below, it is a full parameter id.
    listenForParamChanges(nullptr, uint32_t(kWindowSkewTag), false);
    listenForParamChanges(nullptr, uint32_t(kWindowShapeTag), false);
    listenForParamChanges(nullptr, uint32_t(kShowWindowSettingsTag), false);
    if (slot >= 0) {
        // Slot 2 gives 1002020. A negative slot would wrap around in the unsigned arithmetic,
        // hence the check before it.
        loopModeId_ = gp::kLoopModeBase + vst3::ParamID(slot) * 1000;
        listenForParamChanges(nullptr, loopModeId_, true);
    }
    // The cursor follows every parameter the Y axis may drive.
    for (int32_t assignment = 1; assignment < GranularOscState::kNumYAxisAssignments; ++assignment)
        if (const vst3::ParamID id = getYAxisParamIdForAssignment(assignment); id != kNoParamID)
            listenForParamChanges(nullptr, id, true);
    contentMenuTag_ = kSampleRockerTag;
}

GranularOscController::~GranularOscController()
{
    // The editor holds a raw pointer to this listener, so the registration must end before the
    // controller is gone.
    if (listenedEditor_)
        listenedEditor_->unregisterViewEventListener(this);
}

vst3::ParamID GranularOscController::getYAxisParamIdForAssignment(int32_t assignment) const
{
    const int32_t n = getModuleIndex();
    // For a negative module index this wraps to a huge number, but the range checks below return
    // before it is used.
    const auto slot = vst3::ParamID(n) * 1000;
    // The volume exists for modules 0 to 4, a wider range than the granular parameters have, so it
    // is settled before the narrower check.
    if (assignment == GranularOscState::kYAxisOscVolume)
        return n >= 0 && n <= 4 ? gp::kVolumeBase + slot : kNoParamID;
    if (n < 0 || n > gp::kLastGranularSlot || assignment < GranularOscState::kYAxisGranularWarp ||
        assignment >= GranularOscState::kNumYAxisAssignments)
        return kNoParamID;
    // kYAxisGranularWarp takes entry 0 of the table. The table needs one entry for every
    // assignment from there up to kNumYAxisAssignments, or this reads past its end.
    return gp::kTypeBlockBase + slot +
           vst3::ParamID(gp::kYAxisParams[assignment - GranularOscState::kYAxisGranularWarp]);
}

// --- Content -------------------------------------------------------------------------------------

void GranularOscController::createContentLabel()
{
    createPublishedContentLabel();
}

double GranularOscController::getLiveStartPosition() const
{
    // -1 stands for no live position, the same value animate() uses for a playhead that is not
    // shown.
    return granularState_ ? granularState_->startPosition.load(std::memory_order_relaxed) : -1.0;
}

void GranularOscController::refreshDisplayFromSample()
{
    GranularDisplay* display = getDisplay();
    if (!display || !norva_)
        return;
    // Comes first because the frame scale below is worked out from the frame count of the sample
    // the display then holds.
    showPublishedSample();
    display->setSlices(norva_->getOscSampleData(getModuleIndex()).sliceMarkers);
    // Cancels the frame count in the display's positionScale(): 96000 frames times 1/96000 is 1,
    // so grain positions are read as fractions of the whole sample. An empty sample gives a scale
    // of 1 instead of a division by zero.
    display->setFrameScale(1.0 / double(std::max(display->getFrameCount(), 1)));
}

void GranularOscController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!prepareContentMenu(menu))
        XYSampleBasedOscController::onOptionMenuPrePopup(menu);
}

// --- Views ---------------------------------------------------------------------------------------

int32_t GranularOscController::windowShape()
{
    // The clamp keeps the result a valid shape index even if the parameter's plain value lies
    // outside the range.
    return std::clamp(int32_t(getParamPlainValue(kWindowShapeTag)), 0, kNumWindowShapes - 1);
}

void GranularOscController::updateSkewDisplayEnabled(BitmapTextParamDisp* display)
{
    if (!display)
        return;
    // Shapes from kFirstUnskewedShape on do not use the skew, so its displays ignore the mouse and
    // are drawn at half opacity.
    const bool enabled = windowShape() < kFirstUnskewedShape;
    display->setMouseEnabled(enabled);
    // Both skew displays take their colour from the window skew display, so they match. The alpha
    // is set afresh each time, so repeated calls do not fade the text further.
    CColor colour = windowSkewDisplay_ ? windowSkewDisplay_->getFontColor() : display->getFontColor();
    colour.alpha = enabled ? 255 : 128;
    display->setFontColor(colour);
    display->invalid();
}

void GranularOscController::setEditorsShape(int32_t shape)
{
    // Either editor may be absent, since the views are bound one by one in verifyView().
    if (mainWindowEditor_)
        mainWindowEditor_->setShape(shape);
    if (miniWindowEditor_)
        miniWindowEditor_->setShape(shape);
}

void GranularOscController::setEditorsSkew(double skew)
{
    if (mainWindowEditor_)
        mainWindowEditor_->setSkew(skew);
    if (miniWindowEditor_)
        miniWindowEditor_->setSkew(skew);
}

CView* GranularOscController::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    if (auto* display = dynamic_cast<GranularDisplay*>(view)) {
        bindXYDisplay(display);
        // Once the display is bound, its window shape is set and the present values of four
        // parameters are replayed as changes, because a new view would otherwise wait for the next
        // real change.
        if (display == getDisplay()) {
            display->setWindowShape(windowShape());
            for (int32_t tag : {kYAxisTag, kShowXYTag, kWarpMenuTag, kWarpMenu2Tag})
                if (vst3::Parameter* parameter = parameterForTag(tag))
                    onParameterChanged(tag, parameter->getNormalized(), parameter);
        }
    }
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view)) {
        if (tag == kContentMenuTag) {
            bindContentMenu(menu);
            // Set after bindContentMenu(), so the rocker's tag stands whatever that call leaves in
            // the member.
            contentMenuTag_ = kSampleRockerTag;
            if (norva_)
                onFileMenuPrePopup(norva_->getOscSampleData(getModuleIndex()).path);
            createContentLabel();
        } else if (tag == kWindowShapeTag) {
            registerView(view, windowShapeMenu_);
        }
    }
    if (auto* editor = dynamic_cast<GranularWindowControl*>(view); editor && tag == kWindowAmountTag) {
        // An editor not taken as the mini one is offered as the main one. The main branch alone
        // sets up mouse events and the test for dropping one source on both parameters.
        if (!registerView(view, miniWindowEditor_)) {
            registerView(view, mainWindowEditor_);
            editor->canAssignBothParams = [](int32_t source) { return gp::isLFOOrLFOYOutput(source); };
            // One editor is listened to at a time: the old registration ends before the pointer to
            // it is replaced, or the destructor could no longer undo it.
            if (listenedEditor_)
                listenedEditor_->unregisterViewEventListener(this);
            editor->registerViewEventListener(this);
            listenedEditor_ = editor;
        }
        // Both editors need this start state, since they get shape and skew through setters and
        // their own control value is the amount.
        editor->setShape(windowShape());
        vst3::Parameter* skew = parameterForTag(kWindowSkewTag);
        editor->setSkew(skew ? skew->getNormalized() : 0.0);
    }
    if (getViewLabel(attributes) == "WindowSettings")
        if (registerView(view, windowSettingsPanel_)) {
            vst3::Parameter* shown = parameterForTag(kShowWindowSettingsTag);
            // Without the parameter the panel starts hidden.
            windowSettingsPanel_->setVisible(shown && shown->getNormalized() >= 0.5);
        }
    // The tag comes from control, so a match also means control is not null.
    if (tag == kShowWindowSettingsTag && dynamic_cast<VellControlBase*>(view))
        control->setViewFlag(kViewFlagNoDefaultReset, true);
    if (tag == kWindowSkewTag && registerView(view, windowSkewDisplay_)) {
        updateSkewDisplayEnabled(windowSkewDisplay_);
        // A random skew display bound first takes the skew display's colour now.
        updateSkewDisplayEnabled(randomSkewDisplay_);
    }
    // If the window skew display is not bound yet, this one keeps its own colour until that
    // display arrives and updates both.
    if (tag == kRandomSkewTag && registerView(view, randomSkewDisplay_))
        updateSkewDisplayEnabled(randomSkewDisplay_);
    return XYSampleBasedOscController::verifyView(view, attributes, description);
}

void GranularOscController::onViewWillDelete(CView* view)
{
    if (listenedEditor_ && view == listenedEditor_) {
        listenedEditor_->unregisterViewEventListener(this);
        // Cleared along with the registration, so that the destructor does not call into a deleted
        // editor.
        listenedEditor_ = nullptr;
    }
    XYSampleBasedOscController::onViewWillDelete(view);
}

// --- Edits ---------------------------------------------------------------------------------------

bool GranularOscController::isSkewDrag(CControl* control) const
{
    auto* editor = dynamic_cast<GranularWindowControl*>(control);
    // The editor must also be one of the two bound here; a window control that is not bound does
    // not write the skew.
    return editor && editor->skewDrag && (control == mainWindowEditor_ || control == miniWindowEditor_);
}

void GranularOscController::valueChanged(CControl* control)
{
    if (control && control->getTag() == kWindowShapeRockerTag) {
        // The rocker reports a direction by its distance from the middle of its range: with 0 to
        // 1, a value of 1 gives 0.5 and steps up, 0 gives -0.5 and steps down, and 0.5 does
        // nothing. The step opens no gesture of its own because controlBeginEdit() and
        // controlEndEdit() already bracket it.
        const float step = control->getValue() - (control->getMin() + control->getMax()) / 2.f;
        if (step != 0.f)
            stepParameter(kWindowShapeTag, step > 0.f ? 1.f : -1.f, false);
    }
    // The skew is written beside the control's own value, which the base class handles below. The
    // cast relies on isSkewDrag() having checked the type.
    if (isSkewDrag(control))
        setParamNormalized(kWindowSkewTag, static_cast<GranularWindowControl*>(control)->skew);
    XYSampleBasedOscController::valueChanged(control);
}

void GranularOscController::controlBeginEdit(CControl* control)
{
    if (control && control->getTag() == kWindowShapeRockerTag)
        controller_->beginEdit(getParamIdForTag(kWindowShapeTag));
    // Opens a second gesture for the skew next to the base class's own. skewDrag must still be set
    // when controlEndEdit() runs, or the host would get a begin without its end.
    if (isSkewDrag(control))
        controller_->beginEdit(getParamIdForTag(kWindowSkewTag));
    XYSampleBasedOscController::controlBeginEdit(control);
}

void GranularOscController::controlEndEdit(CControl* control)
{
    if (control && control->getTag() == kWindowShapeRockerTag)
        controller_->endEdit(getParamIdForTag(kWindowShapeTag));
    if (isSkewDrag(control))
        controller_->endEdit(getParamIdForTag(kWindowSkewTag));
    XYSampleBasedOscController::controlEndEdit(control);
}

int32_t GranularOscController::getTagForControl(CControl* control)
{
    if (auto* own = dynamic_cast<VellControlBase*>(control);
        own && own->getKind() == GranularWindowControl::kSkewKind) {
        // The skew kind answers with a full id instead of a tag, for module 2 that is 203002000
        // plus kWindowSkewTag. Modules without the type block get -1.
        const int32_t n = getModuleIndex();
        return n >= 0 && n <= gp::kLastGranularSlot
                   ? int32_t(gp::kTypeBlockBase + vst3::ParamID(n) * 1000 + vst3::ParamID(kWindowSkewTag))
                   : -1;
    }
    return XYSampleBasedOscController::getTagForControl(control);
}

void GranularOscController::viewOnEvent(CView* view, Event& event)
{
    if (!mainWindowEditor_ || view != mainWindowEditor_ || event.type != EventType::MouseDown)
        return;
    // The editor's reset gesture returns the skew to its default with the amount.
    auto& press = static_cast<MouseDownEvent&>(event);
    // The event is not marked as consumed, so the editor still handles the same press for its
    // amount.
    if (mainWindowEditor_->checkDefaultValue(buttonStateFromEvent(press)))
        resetParamToDefault(kWindowSkewTag);
}

void GranularOscController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : getParamIdForTag(tag);
    // Compares ids rather than tags, because the same parameter can be reported under its module
    // tag or under its full id.
    const auto is = [this, id](int32_t t) { return id != kNoParamID && id == getParamIdForTag(t); };
    const vst3::ParamID unisonId = getUnisonSettingsParamId();
    if (is(kShowWindowSettingsTag)) {
        if (windowSettingsPanel_)
            windowSettingsPanel_->setVisible(normalized != 0.0);
        // The window settings and the unison settings exclude each other: opening one sets the
        // other to 0. The change to 0 that follows meets neither condition, so the two do not call
        // each other without end.
        if (normalized != 0.0 && unisonId != kNoParamID)
            setParamNormalized(int32_t(unisonId), 0.0);
    }
    if (unisonId != kNoParamID && id == unisonId && normalized != 0.0)
        setParamNormalized(kShowWindowSettingsTag, 0.0);
    if (is(kWindowShapeTag)) {
        // Uses the value just reported; a change without a parameter object falls back to shape 0.
        const int32_t shape =
            parameter ? std::clamp(int32_t(parameter->toPlain(normalized)), 0, kNumWindowShapes - 1) : 0;
        if (GranularDisplay* display = getDisplay())
            display->setWindowShape(shape);
        setEditorsShape(shape);
        // These two calls read the shape again through windowShape(), so they go by what the
        // parameter holds at this moment, not by the value passed in.
        updateSkewDisplayEnabled(windowSkewDisplay_);
        updateSkewDisplayEnabled(randomSkewDisplay_);
    } else if (is(kWindowSkewTag)) {
        setEditorsSkew(normalized);
    }
    XYSampleBasedOscController::onParameterChanged(tag, normalized, parameter);
}

// --- Refresh -------------------------------------------------------------------------------------

void GranularOscController::animate()
{
    if (GranularDisplay* display = getDisplay()) {
        // With no voice sounding or no engine state the display is emptied. Repeating this costs
        // little, as setGrains() redraws only if there were grains before.
        if (!voicesSounding(controller_->getDSPSharedData()) || !granularState_) {
            display->setGrains(0, nullptr);
            display->setPlayhead(-1.0);
        } else {
            // Has to come before readSlot(), so that the slot read is the newest one. The display
            // keeps a pointer into that slot until the next call here, and brings the count into 0
            // to 256 itself.
            granularState_->displayRecords.takeNewest();
            const int32_t count = granularState_->grainsInUse.load(std::memory_order_relaxed);
            display->setGrains(count, granularState_->displayRecords.readSlot().data());
            display->setPlayhead(granularState_->playPosition.load(std::memory_order_relaxed));
        }
    }
    XYSampleBasedOscController::animate();
}

// --- Menus ---------------------------------------------------------------------------------------

bool GranularOscController::isBPMMode(int32_t tag)
{
    // Rounds to the nearest mode before comparing: 0.6 and 1.4 both count as 1, while 1.5 becomes
    // 2.
    return std::clamp(int32_t(getParamPlainValue(tag) + 0.5), 0, 2) == 1;
}

CMenuItem* GranularOscController::addModeItem(COptionMenu* menu, const char* title, int32_t tag, int32_t mode,
                                              int32_t position, bool enabled)
{
    // The id is looked up when the entry is chosen, not when the menu is built, and begin and end
    // make the choice one host gesture. The function holds this controller, which must therefore
    // outlive the menu.
    auto* item = new LambdaMenuItem(title, [this, tag, mode] {
        const vst3::ParamID id = getParamIdForTag(tag);
        controller_->beginEdit(id);
        setParamPlainValue(tag, mode);
        controller_->endEdit(id);
    });
    item->setChecked(getParamPlainValue(tag) == double(mode));
    item->setEnabled(enabled);
    return menu->addEntry(item, position);
}

void GranularOscController::addGrainLengthItems(COptionMenu* menu)
{
    // The entries go in from position 2 of the base class's menu, ahead of what follows there. In
    // BPM mode they run from 2 to 10, otherwise from 2 to 7, and `at` moves on with each so that
    // optional entries do not upset the order.
    int32_t at = 2;
    addModeItem(menu, "Free", kLengthModeTag, GranularOscState::kLengthFree, at++, true);
    addModeItem(menu, "BPM Sync", kLengthModeTag, GranularOscState::kLengthBPM, at++, true);
    // Percent is greyed out while the density counts grains, and addDensityItems() greys out
    // Grains while the length is a percentage, so the menus do not offer the two together.
    addModeItem(menu, "Percent", kLengthModeTag, GranularOscState::kLengthPercent, at++,
                getParamPlainValue(kDensityModeTag) != double(GranularOscState::kDensityGrains));
    menu->addSeparator(at++);
    if (isBPMMode(kLengthModeTag)) {
        addToggleMenuItem(menu, "Triplet", GranularOscState::kParamLengthTriplet, at++, nullptr);
        addToggleMenuItem(menu, "Dotted", GranularOscState::kParamLengthDotted, at++, nullptr);
        menu->addSeparator(at++);
    }
    addToggleMenuItem(menu, "Key Track", GranularOscState::kParamLengthKeyTrack, at++, nullptr);
    menu->addSeparator(at);
}

void GranularOscController::addDensityItems(COptionMenu* menu)
{
    int32_t at = 2;
    addModeItem(menu, "Free", kDensityModeTag, GranularOscState::kDensityFree, at++, true);
    addModeItem(menu, "BPM Sync", kDensityModeTag, GranularOscState::kDensityBPM, at++, true);
    addModeItem(menu, "Grains", kDensityModeTag, GranularOscState::kDensityGrains, at++,
                getParamPlainValue(kLengthModeTag) != double(GranularOscState::kLengthPercent));
    menu->addSeparator(at++);
    if (isBPMMode(kDensityModeTag)) {
        addToggleMenuItem(menu, "Triplet", GranularOscState::kParamDensityTriplet, at++, nullptr);
        addToggleMenuItem(menu, "Dotted", GranularOscState::kParamDensityDotted, at++, nullptr);
        menu->addSeparator(at++);
    }
    addToggleMenuItem(menu, "Jump Start", GranularOscState::kParamJumpStartGrains, at++, nullptr);
    if (vst3::Parameter* maxGrains = parameterForTag(kMaxGrainsTag)) {
        auto* submenu = new VellOptionMenu(kMultipleCheckStyle);
        // Limits the loop to the 12 entries of kMaxGrainCounts, even if the parameter had more
        // steps.
        const int32_t steps = std::clamp(int32_t(maxGrains->getInfo().stepCount), 0, 11);
        const auto current = int32_t(getParamPlainValue(kMaxGrainsTag));
        for (int32_t i = 0; i <= steps; ++i) {
            auto* item = new LambdaMenuItem(std::to_string(gp::kMaxGrainCounts[i]), [this, i] {
                const vst3::ParamID id = getParamIdForTag(kMaxGrainsTag);
                controller_->beginEdit(id);
                // Sets the index, not the number of grains: the entry titled 8 writes 4.
                setParamPlainValue(kMaxGrainsTag, i);
                controller_->endEdit(id);
            });
            item->setChecked(i == current);
            submenu->addEntry(item);
        }
        auto* item = new CMenuItem("Max Grains");
        item->setSubmenu(submenu);
        // The item holds its own reference to the submenu, so the one from new is given up here;
        // without this the submenu would leak.
        submenu->forget();
        menu->addEntry(item, at++);
    }
    menu->addSeparator(at);
}

COptionMenu* GranularOscController::createContextMenu(CView* view, const CPoint& where,
                                                      const CButtonState& buttons)
{
    COptionMenu* menu = XYSampleBasedOscController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    // No menu, or a view that is not a control, leaves the base class's result unchanged.
    if (!menu || !control)
        return menu;
    switch (control->getTag()) {
    case kGrainLengthTag:
        addGrainLengthItems(menu);
        break;
    case kDensityTag:
        addDensityItems(menu);
        break;
    case kRandomDirTag:
        addToggleMenuItem(menu, "Reverse Grains", kGrainReverseTag, 1, nullptr);
        break;
    default:
        break;
    }
    return menu;
}

// --- Drops ---------------------------------------------------------------------------------------

bool GranularOscController::onDrop(CView* view, DragEventData data)
{
    // Drops elsewhere, or on the main editor while no box is hovered, follow the usual path of one
    // source for one control.
    if (!mainWindowEditor_ || view != mainWindowEditor_ || mainWindowEditor_->hoveredBox == 0)
        return XYSampleBasedOscController::onDrop(view, data);
    const int32_t source = getDraggedModSource(data.drag);
    if (source < 0)
        return false;
    const vst3::ParamID skewId = getParamIdForTag(kWindowSkewTag);
    const vst3::ParamID amountId = getParamIdForTag(kWindowAmountTag);
    switch (mainWindowEditor_->hoveredBox) {
    case GranularWindowControl::kBoxSkew:
        assignModSourceToTag(source, skewId);
        break;
    case GranularWindowControl::kBoxWindow:
        assignModSourceToTag(source, amountId);
        break;
    case GranularWindowControl::kBoxBoth: {
        // Brings either half of an LFO pair back to the main output, so dropping the third LFO or
        // its Y output has the same result. This relies on canAssignBothParams letting through LFO
        // sources only, with the Y outputs numbered above the LFOs.
        const int32_t main = source < gp::kFirstYOutput ? source : source - gp::kYOutputOffset;
        // Groups the two assignments so that one undo takes both back; without an undo manager
        // they are simply made.
        if (undo_)
            undo_->beginUndoGroup();
        assignModSourceToTag(main, skewId);
        assignModSourceToTag(main + gp::kYOutputOffset, amountId);
        if (undo_)
            undo_->endUndoGroup();
        break;
    }
    default:
        break;
    }
    showModSourceTab(data);
    return true;
}
