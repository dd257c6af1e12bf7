/*
 * Runs one floating curve editor shared by wavetable remaps, spectral filters, modulation slot
 * curves and X-Shaper distortions. Each editable curve has an open parameter: a value above 0
 * makes onParameterChanged find the owner, place the panel and load the curve, and 0 for the
 * active one closes it. Edits go from the display through valueChanged into curve_ and on to the
 * message sender, and replies come back through notify. Type, module index and shape index name
 * the owner together in messages, file loads and undo steps. animate refreshes the input markers,
 * the overlay and the LFO controls.
 */
#include "source/GUI/Pages/CurveEditorController.h"
#include "source/GUI/Pages/CurveEditorAnchor.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/SoundingVoices.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/SpectralOverlay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SampleHandOver.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <span>

using namespace vgui;

namespace {

// moduleType_ holds one of these four pointers or null, and the tests on it compare addresses, not
// text. Assign it from these constants, since equal text at another address need not match. The
// text itself counts in messages, where notify compares it with the received type.
constexpr const char* kModSlotType = "ModSlot";
constexpr const char* kWTOscType = "WTOsc";
constexpr const char* kSpectralOscType = "SpectralOsc";
constexpr const char* kDistortionType = "FXDistortion";
constexpr int32_t kNumOscillators = 3;
constexpr int32_t kDistortionFXType = 0;
// The display value that valueChanged takes as a move of the whole selection. 2.5 has an exact
// float form, so the test for equality there works.
constexpr float kSelectionMovedValue = 2.5f;
// The type parameters lie 1000 apart: in animate, source 6 reads 104000013 and source 15 reads
// 104009013.
constexpr vst3::ParamID kFirstLFOTypeID = 104000013;
// The distortion's mode through its rack's ids, and the mode of the asymmetric X-Shaper.
constexpr vst3::ParamID kFirstFXParamID = 300000000;
constexpr vst3::ParamID kDistortionModeIndex = 4;
constexpr int32_t kXShaperAsym = 12;
// The spectral oscillators' parameters: 204,000,000 + oscillator × 1000 + index.
constexpr vst3::ParamID kFirstSpectralParamID = 204000000;

}  // namespace

CurveEditorController::CurveEditorController(IController* parent, INorvaController* controller,
                                             const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop), curve_(straightCurve()),
      editSnapshot_(straightCurve()), runLoop_(runLoop)
{
    // These ids are fixed, so they are registered once. The distortions' ids depend on the effects
    // in the racks, so refreshDistortionParams registers them, here and again on each UpdateFXRack
    // message.
    for (int32_t osc = 0; osc < kNumOscillators; ++osc) {
        listenForParamChanges(nullptr, remapOpenID(osc), true);
        listenForParamChanges(nullptr, spectralOpenID(osc), true);
    }
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        for (int32_t curve = 0; curve < 2; ++curve)
            listenForParamChanges(nullptr, slotOpenID(slot, curve), true);
    listenForParamChanges(nullptr, kPageID, true);
    listenForParamChanges(nullptr, kUpperPageID, true);
    refreshDistortionParams();
}

CurveEditorController::~CurveEditorController()
{
    // Puts the open parameters back to 0 so that none stays on once the editor is gone. The label
    // can outlive this object and must then no longer call it.
    closeAll();
    if (titleLabel_)
        titleLabel_->unregisterViewEventListener(this);
}

void CurveEditorController::onViewWillDelete(CView* view)
{
    if (view == titleLabel_)
        titleLabel_->unregisterViewEventListener(this);
    NorvaSubController::onViewWillDelete(view);
}

void CurveEditorController::viewOnEvent(CView* view, Event& event)
{
    // verifyView registers this listener on the title label, so it is the title that acts as the
    // handle for panel_.
    panelDrag_.handleViewEvent(view, event, panel_);
}

// --- Owners --------------------------------------------------------------------------------------

void CurveEditorController::refreshDistortionParams()
{
    const std::vector<int32_t> modules = controller_->findFXModulesOfType(kDistortionFXType);
    // A distortion that left the racks, or whose module now holds another effect type, can't be
    // edited any longer, so its editor closes before the list of ids is rebuilt.
    if (moduleType_ == kDistortionType &&
        std::find(modules.begin(), modules.end(), moduleIndex_) == modules.end())
        closeEditor();
    // The old ids must be released before the list is cleared, as the list is the record of what
    // was registered.
    for (const vst3::ParamID id : distortionOpenParamIDs_)
        stopListeningForParamChanges(nullptr, id, true, true);
    distortionOpenParamIDs_.clear();
    // Each module adds two neighbouring ids, curve 0 and then curve 1. identifyOwner reads the
    // shape from whether the position is even or odd, so this order must stay.
    for (const int32_t module : modules)
        for (int32_t curve = 0; curve < 2; ++curve)
            distortionOpenParamIDs_.push_back(xShaperOpenID(module, curve));
    for (const vst3::ParamID id : distortionOpenParamIDs_)
        listenForParamChanges(nullptr, id, true);
}

void CurveEditorController::closeAll()
{
    // The ids are gathered in a local list first. Setting a parameter can call back into this
    // class, and a callback that rebuilds distortionOpenParamIDs_ then can't upset the loop. Ids
    // without a parameter object are skipped.
    std::vector<vst3::ParamID> ids;
    for (int32_t osc = 0; osc < kNumOscillators; ++osc) {
        ids.push_back(remapOpenID(osc));
        ids.push_back(spectralOpenID(osc));
    }
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        for (int32_t curve = 0; curve < 2; ++curve)
            ids.push_back(slotOpenID(slot, curve));
    ids.insert(ids.end(), distortionOpenParamIDs_.begin(), distortionOpenParamIDs_.end());
    for (const vst3::ParamID id : ids)
        if (controller_->getParameterObject(id))
            controller_->setParamNormalized(id, 0.0);
}

void CurveEditorController::closeEditor()
{
    // With moduleType_ null, display edits, shape loading, saving and CurveEdit messages are
    // ignored, so a late reply for the closed curve no longer reaches the display.
    moduleType_ = nullptr;
    moduleIndex_ = -1;
    shapeIndex_ = -1;
    liveCurve_ = nullptr;
    activeOpenParamID_ = kNoParamID;
    awaitingCurve_ = false;
    // Both indexes at -1 replace the owner that onParameterChanged announced when the curve was
    // opened.
    if (sender_)
        sender_->sendCurveEdit("", -1, -1);
    if (panel_)
        panel_->setVisible(false);
    if (overlay_)
        overlay_->setVisible(false);
    if (titleLabel_)
        titleLabel_->setText("");
}

// Matches the id against each group of open parameters and fills the owner fields. An unknown id
// returns false and leaves them untouched. If the shared data or an oscillator's state is missing,
// the owner is still found, but liveCurve_ is null and nothing can be loaded from it.
bool CurveEditorController::identifyOwner(vst3::ParamID id)
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    for (int32_t osc = 0; osc < kNumOscillators; ++osc) {
        if (id == remapOpenID(osc)) {
            moduleType_ = kWTOscType;
            moduleIndex_ = osc;
            shapeIndex_ = 0;
            // liveCurve_ points into the oscillator's state and isn't a copy, so later reads see
            // the curve as it is at that time.
            const WTOscState* wt = shared ? shared->wavetables[static_cast<size_t>(osc)] : nullptr;
            liveCurve_ = wt ? &wt->remapCurve() : nullptr;
            return true;
        }
        if (id == spectralOpenID(osc)) {
            moduleType_ = kSpectralOscType;
            moduleIndex_ = osc;
            shapeIndex_ = 0;
            const OscState* slot = shared ? shared->oscStates[static_cast<size_t>(osc)] : nullptr;
            const SpectralOscState* spectral = slot ? slot->spectralState() : nullptr;
            liveCurve_ = spectral ? &spectral->filterCurve() : nullptr;
            return true;
        }
    }
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        for (int32_t curve = 0; curve < 2; ++curve)
            if (id == slotOpenID(slot, curve)) {
                moduleType_ = kModSlotType;
                moduleIndex_ = slot;
                shapeIndex_ = curve;
                liveCurve_ =
                    shared ? shared->modSlotCurves[static_cast<size_t>(slot)][static_cast<size_t>(curve)]
                           : nullptr;
                return true;
            }
    for (size_t k = 0; k < distortionOpenParamIDs_.size(); ++k)
        if (id == distortionOpenParamIDs_[k]) {
            moduleType_ = kDistortionType;
            // Integer division drops the part below 1000: 416203001 gives module 203.
            // updateInputMarkers splits that number further into bus 2 and position 3.
            moduleIndex_ = static_cast<int32_t>((id - 416000000u) / 1000u);
            shapeIndex_ = static_cast<int32_t>(k % 2);
            // A distortion's curve isn't reachable through the shared data. Until notify receives
            // it, the display still shows the curve before it, and awaitingCurve_ keeps edits of
            // that old picture from being sent to the new owner.
            liveCurve_ = nullptr;
            awaitingCurve_ = true;
            return true;
        }
    return false;
}

std::string CurveEditorController::getTitle() const
{
    if (!moduleType_)
        return {};
    // Index 0 gives A and 2 gives C. A slot or distortion index above 2 is clamped to C as well,
    // but those titles don't use the letter.
    const std::string letter(1, static_cast<char>('A' + std::clamp(moduleIndex_, 0, 2)));
    if (moduleType_ == kModSlotType)
        return "Mod" + std::to_string(moduleIndex_ + 1) + " " + (shapeIndex_ == 0 ? "Source" : "Aux") +
               " Curve Edit";
    if (moduleType_ == kWTOscType)
        return "OSC " + letter + " Remap Edit";
    if (moduleType_ == kSpectralOscType)
        return "Spectral " + letter + " Filter Edit";
    return shapeIndex_ == 0 ? "X-Shaper A Edit (Drive at 0%)" : "X-Shaper B Edit (Drive at 100%)";
}

void CurveEditorController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // Without a parameter object the tag itself serves as the id.
    const vst3::ParamID id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    if (id == kGridID) {
        applyGrid(normalized);
    } else if (id == kPageID || id == kUpperPageID) {
        // A change of either page closes whatever is open and ends here, without the base class's
        // handling.
        closeAll();
        return;
    } else if (normalized <= 0.0) {
        // closeAll sets the open parameters of all owners to 0, so a zero closes the panel only if
        // it belongs to the curve being shown.
        if (id == activeOpenParamID_ && activeOpenParamID_ != kNoParamID)
            closeEditor();
    } else {
        // The old owner is noted first, because setting its open parameter to 0 below can come
        // back into this method and run closeEditor, which clears both fields.
        const char* previousType = moduleType_;
        const int32_t previousIndex = moduleIndex_;
        CRect r = panel_ ? panel_->getViewSize() : CRect();
        // Only one curve is open at a time, so the open parameter of the one before is switched
        // off before the new owner is set. In the reverse order, closeEditor could wipe the new
        // owner.
        if (activeOpenParamID_ != kNoParamID && activeOpenParamID_ != id)
            NorvaSubController::setParamNormalized(static_cast<int32_t>(activeOpenParamID_), 0.0);
        if (identifyOwner(id)) {
            activeOpenParamID_ = id;
            if (sender_)
                sender_->sendCurveEdit(moduleType_, moduleIndex_, shapeIndex_);
            // For a distortion liveCurve_ is null, so the display is filled later, by notify.
            if (display_ && liveCurve_)
                loadIntoDisplay(*liveCurve_);
            if (modSlotController_ && moduleType_ == kModSlotType)
                modSlotController_->setModuleIndex(moduleIndex_);
            if (modSlotControls_)
                modSlotControls_->setVisible(moduleType_ == kModSlotType);
            if (panel_) {
                CPoint place = r.getTopLeft();
                // Oscillators 0, 1 and 2 put the panel at x 424, 624 and 0. A slot's source curve
                // goes to 500 and its aux curve to 10. All of these lie at the top of the parent.
                if (moduleType_ == kWTOscType || moduleType_ == kSpectralOscType)
                    place = CPoint(moduleIndex_ == 0 ? 424. : moduleIndex_ == 1 ? 624. : 0., 0.);
                else if (moduleType_ == kModSlotType)
                    place = CPoint(shapeIndex_ == 0 ? 500. : 10., 0.);
                else if (previousType != kDistortionType || previousIndex != moduleIndex_)
                    // Below or above the effect's page, where the page's button press recorded it.
                    place = CPoint(0., curveEditorTopForAnchor(getCurveEditorAnchor()));
                r.moveTo(place);
                panel_->setViewSize(r, true);
                // The mouse area is the panel less kBorder on each side. It doesn't follow from
                // the view size, so it has to be set again with each move.
                CRect mouseable = r;
                mouseable.inset(kBorder, kBorder);
                panel_->setMouseableArea(mouseable);
                panel_->setVisible(true);
            }
            if (titleLabel_)
                titleLabel_->setText(getTitle());
            // The overlay is created hidden, so it must exist before the next step can show it for
            // a spectral curve.
            ensureOverlay();
            if (overlay_)
                overlay_->setVisible(moduleType_ == kSpectralOscType);
            animate();
        }
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void CurveEditorController::applyGrid(double normalized)
{
    vst3::Parameter* grid = controller_->getParameterObject(kGridID);
    const double plain = grid ? grid->toPlain(normalized) : 8.;
    // The fraction is dropped and the result held to 2 to 32: 8.9 gives 8, 1 gives 2 and 50 gives
    // 32. Without a grid parameter the size is 8.
    const auto n = std::clamp(static_cast<int32_t>(plain), 2, 32);
    if (!display_)
        return;
    display_->gridX = n;
    display_->gridY = n;
    // A new size rebuilds the cached grid; the same size back keeps the view where it is.
    const CRect size = display_->getViewSize();
    display_->setViewSize(CRect(size.left, size.top, size.right + 1., size.bottom), false);
    display_->setViewSize(size, true);
    display_->setDirty();
}

// --- Views ---------------------------------------------------------------------------------------

CView* CurveEditorController::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    // The tests run from container to text label, shape menu and display, and the first match ends
    // the chain. A container is therefore told apart by its sub-controller name or label alone.
    if (auto* container = view->asViewContainer()) {
        const std::string* sub = attributes.getAttributeValue("sub-controller");
        const std::string& label = getViewLabel(attributes);
        if (sub && *sub == "CurveEditorController") {
            registerView(view, panel_);
            // The panel stays hidden until onParameterChanged finds an owner for it.
            view->setVisible(false);
        } else if (label == "ModSlotControls") {
            registerView(view, modSlotControls_);
            container->setVisible(false);
        } else if (label == "LFOControls") {
            registerView(view, lfoControls_);
            container->setVisible(false);
        }
    } else if (dynamic_cast<VellTextLabel*>(view)) {
        // A text label seen here becomes the title, and a later one takes over. The earlier label
        // is unregistered so that it no longer moves the panel.
        if (titleLabel_ && titleLabel_ != view)
            titleLabel_->unregisterViewEventListener(this);
        registerView(view, titleLabel_);
        view->setMouseEnabled(true);
        view->registerViewEventListener(this);
    } else if (control && static_cast<vst3::ParamID>(control->getTag()) == kShapeMenuID &&
               dynamic_cast<VellAdvancedOptionMenu*>(view)) {
        registerView(view, shapeMenu_);
        shapeMenu_->setDisplayText("Preset..  ");
        shapeMenu_->setDirty();
    } else if (auto* display = dynamic_cast<LFODisplay*>(view)) {
        registerView(view, display_);
        display->mode = LFODisplay::kCurveEditor;
        display->handleRadius = 2.5;
        display->hitMargin = 5.5;
        display->handleLineWidth = 1.0;
        display->curveLineWidth = 1.5;
        // Applies the stored grid size at once, as a new display would otherwise keep its own
        // until the parameter next changes.
        applyGrid(controller_->getParamNormalized(kGridID));
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

IController* CurveEditorController::createSubController(std::string_view name,
                                                        const UIDescription* description)
{
    if (name != "ModSlotController")
        return NorvaSubController::createSubController(name, description);
    // One slot controller is made on first use and reused after that; onParameterChanged later
    // points it at the open slot. With no owner yet moduleIndex_ is -1, so slot 0 stands in. The
    // member keeps the reference from creation, and each caller gets one more of its own.
    if (!modSlotController_)
        modSlotController_ = vst3::IPtr<ModSlotController>::adopt(new ModSlotController(
            getParentController(), controller_, std::max(moduleIndex_, 0), getDescription(), runLoop_));
    // The inner containers hold the row page as well.
    modSlotController_->addRef();
    return modSlotController_.get();
}

// --- The curve ------------------------------------------------------------------------------------

bool CurveEditorController::readDisplay(LFOCurveData& out, bool groupMove) const
{
    if (!display_)
        return false;
    // The count is the index of the last point, so 0 means one point and the loop below includes
    // the end. The early returns come before any write, so a false result leaves `out` as it was.
    const int32_t last = display_->getNumPoints();
    if (last < 0)
        return false;
    if (groupMove && !liveCurve_)
        return false;
    const CRect size = display_->getViewSize();
    // Keeps the last index inside the fixed arrays of LFOCurveData.
    out.numPoints = std::min(last, kMaxCurvePoints - 1);
    for (int32_t i = 0; i <= out.numPoints; ++i) {
        const auto n = static_cast<size_t>(i);
        if (groupMove) {
            // In a group move the positions come from the live curve and only the bends from the
            // display.
            out.xVals[n] = liveCurve_->xVals[n];
            out.yVals[n] = liveCurve_->yVals[n];
        } else {
            const CPoint p = display_->getPoint(i);
            // Pixels become fractions of the view: x 50 in a view 200 wide gives 0.25. A view
            // without width or height gives 0 instead of dividing by zero.
            out.xVals[n] = size.getWidth() > 0. ? p.x / size.getWidth() : 0.;
            out.yVals[n] = size.getHeight() > 0. ? p.y / size.getHeight() : 0.;
        }
        out.curveVals[n] = display_->getCurve(i);
    }
    return true;
}

void CurveEditorController::sendCurve(const LFOCurveData& curve) const
{
    if (sender_ && moduleType_)
        sender_->sendCurveEditData(moduleType_, moduleIndex_, shapeIndex_, curveBytes(curve));
}

void CurveEditorController::loadIntoDisplay(const LFOCurveData& curve)
{
    if (!display_)
        return;
    display_->setCurveData(&curve);
    display_->invalid();
}

void CurveEditorController::valueChanged(CControl* control)
{
    if (control == display_) {
        // While a distortion's curve is still awaited, the display holds another owner's points,
        // which must not be sent under the new owner's name.
        if (!moduleType_ || awaitingCurve_)
            return;
        // Only a wavetable remap takes the group path. If liveCurve_ is null, readDisplay fails
        // and nothing is sent.
        const bool groupMove = moduleType_ == kWTOscType && display_->getValue() == kSelectionMovedValue;
        if (readDisplay(curve_, groupMove))
            sendCurve(curve_);
        if (!groupMove)
            display_->updateCurveTable(false);
        display_->invalid();
        display_->setDirty();
        return;
    }
    const auto tag = static_cast<vst3::ParamID>(control->getTag());
    if (tag == kCloseID) {
        // Only the press counts; the button's return to 0 is ignored.
        if (control->getValue() != 0.f)
            closeAll();
        return;
    }
    // The popup from createContextMenu reports here by its tag. Entries are told apart by their
    // titles, so the texts in both methods must agree.
    if (tag == kContextMenuID) {
        auto* menu = dynamic_cast<COptionMenu*>(control);
        if (!display_ || !menu)
            return;
        const CMenuItem* chosen = menu->getEntry(menu->getLastResult());
        const std::string title = chosen ? chosen->getTitle() : std::string();
        if (title == "Flat")
            display_->shiftTool = LFODisplay::kFlat;
        else if (title == "Ramp Up")
            display_->shiftTool = LFODisplay::kRampUp;
        else if (title == "Ramp Down")
            display_->shiftTool = LFODisplay::kRampDown;
        else if (title == "Remove Selected Points" && !display_->getSelection().empty())
            display_->removeSelectedPoints();
        return;
    }
    if (control == shapeMenu_) {
        // The double-click flag is masked out so that the second of two quick clicks still counts
        // as a step. Alt-click loads the next shape file, and Alt-Shift-click the one before it.
        const int32_t bits = static_cast<int32_t>(shapeMenu_->getLastButtons()) & ~kDoubleClick;
        if (bits == (kLButton | kAlt) || bits == (kLButton | kAlt | kShift)) {
            stepShapeFile(bits & kShift ? -1 : 1);
            return;
        }
    }
    NorvaSubController::valueChanged(control);
}

void CurveEditorController::controlBeginEdit(CControl* control)
{
    if (control == display_) {
        // Keeps the curve as it was before the gesture; controlEndEdit uses it as the undo state.
        readDisplay(editSnapshot_, false);
        return;
    }
    NorvaSubController::controlBeginEdit(control);
}

void CurveEditorController::controlEndEdit(CControl* control)
{
    if (control != display_) {
        NorvaSubController::controlEndEdit(control);
        return;
    }
    // A gesture that left the curve unchanged adds no undo step.
    if (!undo_ || !moduleType_ || awaitingCurve_ || !editSnapshot_.differsFrom(curve_))
        return;
    // The undo step can run after the editor has closed or moved to another owner, so it holds its
    // own copies of the owner and both curves and doesn't use `this`. The type is copied as a
    // string, since moduleType_ may be null by then.
    const DSPMessageSender* dsp = sender_;
    const std::string type = moduleType_;
    const int32_t index = moduleIndex_;
    const int32_t shape = shapeIndex_;
    const LFOCurveData after = curve_;
    const LFOCurveData before = editSnapshot_;
    const auto send = [dsp, type, index, shape](const LFOCurveData& curve) {
        if (dsp)
            dsp->sendCurveEditData(type, index, shape, curveBytes(curve));
    };
    // Undo and redo both send a whole curve and leave curve_ and the display alone.
    undo_->addLambdaAction([send, after] { send(after); }, [send, before] { send(before); });
}

void CurveEditorController::resetToDefault()
{
    if (!moduleType_ || !display_)
        return;
    // Opening and ending an edit around the change lets the reset use the same undo path as a
    // drag.
    controlBeginEdit(display_);
    LFOCurveData fresh = straightCurve();
    // A spectral filter starts as a level line at 0.5 instead of the straight curve. numPoints 1
    // is the last index, so the line has two points, at x 0 and x 1.
    if (moduleType_ == kSpectralOscType) {
        fresh.numPoints = 1;
        fresh.xVals[0] = 0.;
        fresh.xVals[1] = 1.;
        for (int32_t i = 0; i < kMaxCurvePoints; ++i) {
            fresh.yVals[i] = 0.5;
            fresh.curveVals[i] = 0.5;
        }
    }
    curve_ = fresh;
    sendCurve(curve_);
    loadIntoDisplay(curve_);
    controlEndEdit(display_);
}

// --- Messages and the tick -----------------------------------------------------------------------

void CurveEditorController::notify(const VstMessage& message)
{
    // A change in the racks is handled whether or not a curve is open, so this test comes before
    // the check for an owner.
    if (message.isID("UpdateFXRack")) {
        refreshDistortionParams();
        return;
    }
    if (!message.isID("CurveEdit") || !moduleType_ || !display_)
        return;
    std::string type;
    int64_t module = 0;
    int64_t shape = 0;
    int64_t update = 0;
    // Type, module and shape must all match the open curve. This drops replies that were meant for
    // a curve opened earlier.
    if (!message.getString("ModuleTypeString", type) || type != moduleType_ ||
        !message.getInt("ModuleID", module) || module != moduleIndex_ || !message.getInt("ShapeID", shape) ||
        shape != shapeIndex_ || !message.getInt("UpdateGraph", update) || update == 0)
        return;
    const void* data = nullptr;
    uint32_t size = 0;
    // The size must equal the structure's exactly before the bytes are copied over it. The point
    // count comes from the message, so it is clamped before loops over the points rely on it.
    if (message.getBinary("Data", data, size) && data && size == sizeof(LFOCurveData)) {
        LFOCurveData received;
        std::memcpy(&received, data, sizeof received);
        received.clampPointCount();
        awaitingCurve_ = false;
        curve_ = received;
        loadIntoDisplay(received);
    } else if (liveCurve_) {
        // A message without usable data still refreshes the display when the curve can be read
        // directly. A distortion has no such curve and goes on waiting.
        loadIntoDisplay(*liveCurve_);
    }
}

void CurveEditorController::updateInputMarkers()
{
    if (!display_)
        return;
    // Both markers stay at -1 unless a distortion is open.
    double a = -1.;
    double b = -1.;
    if (moduleType_ == kDistortionType && moduleIndex_ >= 0) {
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        // Module 203 means bus 2, position 3.
        const auto bus = static_cast<size_t>(moduleIndex_ / 100);
        const auto position = static_cast<size_t>(moduleIndex_ % 100);
        float level = 0.f;
        // A position beyond the bus's display list has no level.
        if (shared && bus < shared->rackMeters.size() && position < shared->rackMeters[bus].size() &&
            shared->rackMeters[bus][position])
            level = *static_cast<const float*>(shared->rackMeters[bus][position]);
        // Keeps the latest levels in a ring and uses their maximum, so a short peak stays visible
        // until it has been overwritten. A level that isn't finite is stored as 0, because it
        // would spoil the maximum.
        levelHistory_[static_cast<size_t>(levelHistoryPos_)] = std::isfinite(level) ? level : 0.f;
        levelHistoryPos_ = (levelHistoryPos_ + 1) % static_cast<int32_t>(levelHistory_.size());
        const double l = std::clamp(
            static_cast<double>(*std::max_element(levelHistory_.begin(), levelHistory_.end())), 0., 1.);
        // For module 203 the mode's id is 300000000 + 203000 + 4 = 300203004.
        vst3::Parameter* mode = controller_->getParameterObject(
            kFirstFXParamID + 1000u * static_cast<vst3::ParamID>(moduleIndex_) + kDistortionModeIndex);
        if (mode && static_cast<int32_t>(mode->toPlain(mode->getNormalized())) == kXShaperAsym) {
            // The asymmetric mode spreads two markers from the centre: a level of 0.25 puts them
            // at 0.25 and 0.75. Other modes use one marker at the root of twice the level, so 0.5
            // gives 1.
            a = 0.5 - l;
            b = 0.5 + l;
        } else {
            a = std::sqrt(2. * l);
        }
    }
    // Redraws only when a marker moved, as this runs on each tick.
    if (a != display_->inputMarkerA || b != display_->inputMarkerB) {
        display_->inputMarkerA = a;
        display_->inputMarkerB = b;
        display_->setDirty();
    }
}

void CurveEditorController::ensureOverlay()
{
    // The overlay is added beside the display, which needs a parent for that. animate calls this
    // again each time, so an attempt that comes too early is repeated, and once the overlay exists
    // the method returns at once.
    if (overlay_ || !display_ || !display_->getParentView())
        return;
    CViewContainer* parent = display_->getParentView()->asViewContainer();
    if (!parent)
        return;
    auto* overlay = new SpectralOverlay(display_->getViewSize(), this);
    overlay->setVisible(false);
    parent->addView(overlay);
    registerView(overlay, overlay_);
}

void CurveEditorController::updateOverlay()
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // Leaves the last spectrum in place when no spectral curve is open or no voice sounds.
    if (!overlay_ || moduleType_ != kSpectralOscType || moduleIndex_ < 0 || moduleIndex_ >= kNumOscillators ||
        !norva_ || !voicesSounding(shared))
        return;
    const OscState* slot = shared->oscStates[static_cast<size_t>(moduleIndex_)];
    SpectralOscState* spectral = slot ? slot->spectralState() : nullptr;
    if (!spectral)
        return;
    const double rate = shared->status->sampleRate.load(std::memory_order_relaxed);
    // Oscillator 2 has its parameters from 204002000 on.
    const vst3::ParamID base = kFirstSpectralParamID + 1000u * static_cast<vst3::ParamID>(moduleIndex_);
    const auto id = [base](int32_t index) { return base + static_cast<vst3::ParamID>(index); };
    const auto modulated = [this, &id](int32_t index) {
        return controller_->getModulatedParamValue(id(index), false);
    };
    const auto plainOf = [this, &id](int32_t index, double normalized) {
        vst3::Parameter* parameter = controller_->getParameterObject(id(index));
        return parameter ? parameter->toPlain(normalized) : 0.;
    };
    const auto binOf = [&](int32_t index) {
        // Turns a frequency into an FFT bin: a quarter of the sample rate falls on bin kSize / 4.
        // A rate of 0 gives an infinite or undefined result, which becomes bin 0. The clamp comes
        // before the cast, since casting a value outside the integer's range is undefined.
        const double bin = std::trunc(plainOf(index, modulated(index)) * SpectralFFT::kSize / rate);
        return static_cast<int32_t>(std::isfinite(bin) ? std::clamp(bin, -1., 1e6) : 0.);
    };
    OverlaySpectrumSettings settings;
    settings.smoothLimits = controller_->getParamNormalized(id(SpectralOscState::kParamLoHiIsSmooth)) >= 0.5;
    settings.limitsAfterWarps =
        controller_->getParamNormalized(id(SpectralOscState::kParamLoHiIsPost)) >= 0.5;
    settings.loBin = binOf(SpectralOscState::kParamFreqLo);
    settings.hiBin = binOf(SpectralOscState::kParamFreqHi);
    const int32_t menus[2] = {SpectralOscState::kParamWarpMenu, SpectralOscState::kParamWarpMenu2};
    const int32_t amounts[2] = {SpectralOscState::kParamWarp, SpectralOscState::kParamWarp2};
    const int32_t shapes[2] = {SpectralOscState::kParamWarpVar, SpectralOscState::kParamWarpVar2};
    for (size_t w = 0; w < 2; ++w) {
        // The warp mode is read as it is set, while amount and variation include modulation.
        const double mode = plainOf(menus[w], controller_->getParamNormalized(id(menus[w])));
        settings.warpMode[w] = static_cast<int32_t>(std::isfinite(mode) ? std::clamp(mode, 0., 1e6) : 0.);
        settings.warpAmount[w] = static_cast<float>(modulated(amounts[w]));
        settings.warpVariation[w] = static_cast<float>(modulated(shapes[w]));
    }
    // The filter the voices apply: the table's first frame, else the rendered curve.
    const float* filter = spectral->frameCount() > 0 ? spectral->frames() : spectral->renderedCurve().data();
    overlay_->update(norva_->getOscSampleData(moduleIndex_).sample,
                     spectral->playPosition.load(std::memory_order_relaxed), rate, settings, filter);
    overlay_->invalid();
}

void CurveEditorController::animate()
{
    // Besides the periodic calls, onParameterChanged calls this after opening a curve, so markers
    // and controls fit the new owner at once.
    updateInputMarkers();
    ensureOverlay();
    updateOverlay();
    if (!lfoControls_)
        return;
    bool show = false;
    if (moduleType_ == kModSlotType && shapeIndex_ == 0) {
        // The LFO controls belong to a slot's source curve only. Sources 6 to 15 are taken as LFOs
        // 0 to 9, so source 8 looks at the type of LFO 2.
        const int32_t source = modSlotRouting(controller_->getDSPSharedData(), moduleIndex_).main;
        if (source >= 6 && source <= 15) {
            vst3::Parameter* type = controller_->getParameterObject(
                kFirstLFOTypeID + 1000u * static_cast<vst3::ParamID>(source - 6));
            // Adding 0.5 rounds to the nearest type before the fraction is cut. A missing
            // parameter counts as type 0, which shows the controls.
            const int32_t kind =
                type ? std::clamp(static_cast<int32_t>(type->toPlain(type->getNormalized()) + 0.5), 0, 4) : 0;
            show = kind == 0 || kind == 1;
        }
    }
    if (lfoControls_->isVisible() != show)
        lfoControls_->setVisible(show);
}

// --- Menus ---------------------------------------------------------------------------------------

COptionMenu* CurveEditorController::createContextMenu(CView* view, const CPoint& where,
                                                      const CButtonState& buttons)
{
    if (view != display_ || !display_)
        return NorvaSubController::createContextMenu(view, where, buttons);
    CPoint at = where;
    // The display handles the press first, so the selection tested further down is the one after
    // the click.
    display_->onMouseDown(at, buttons);
    auto* menu = new VellOptionMenu(CRect(), this, static_cast<int32_t>(kContextMenuID), nullptr, nullptr,
                                    kPopupStyle | kCheckStyle);
    CMenuItem* heading = menu->addEntry("Shift-Key Function:");
    heading->setEnabled(false);
    const char* tools[] = {"Flat", "Ramp Up", "Ramp Down"};
    for (int32_t tool = 0; tool < 3; ++tool) {
        CMenuItem* item = menu->addEntry(tools[tool]);
        // The tools count from 1 in the order of the array, so a new entry must keep to the order
        // of the display's own constants.
        item->setChecked(display_->shiftTool == tool + 1);
    }
    menu->addSeparator();
    if (!display_->getSelection().empty())
        menu->addEntry("Remove Selected Points");
    return menu;
}

void CurveEditorController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (menu != shapeMenu_ || !shapeMenu_)
        return;
    // Without a file list the menu is emptied here, or the entries added below would pile up with
    // each opening.
    if (MenuData* curves = context_->fileMenus.curves.get())
        curves->populateMenu(menu);
    else
        menu->removeAllEntry();
    // Default and its separator go in after the files are listed, at places 0 and 1, and so push
    // the files down by two. Saving goes to the end.
    menu->addEntry(new LambdaMenuItem("Default", [this] { resetToDefault(); }), 0);
    menu->addSeparator(1);
    menu->addSeparator();
    menu->addEntry(new LambdaMenuItem("Save Shape...", [this] { saveShape(); }));
}

bool CurveEditorController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn,
                                                       int32_t index)
{
    MenuData* curves = context_->fileMenus.curves.get();
    if (menu != shapeMenu_ || !shapeMenu_ || !curves)
        return NorvaSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
    std::string path;
    // With no curve open, or an entry that has no file behind it, nothing is loaded and the result
    // is true. A loaded shape returns false. A negative index is read as 0.
    if (!moduleType_ || !curves->getPathForMenuItem(menu, chosenIn, std::max(index, 0), path))
        return true;
    controller_->loadShape(path.c_str(), moduleType_, moduleIndex_, shapeIndex_);
    return false;
}

void CurveEditorController::onOptionMenuPostPopup(COptionMenu* menu)
{
    if (menu == shapeMenu_ && shapeMenu_)
        shapeMenu_->uncheckAllEntries();
}

void CurveEditorController::stepShapeFile(int32_t step)
{
    MenuData* curves = context_->fileMenus.curves.get();
    std::string path;
    // The neighbouring file is looked up only when there is an owner to load it into; with no
    // neighbour the curve stays as it is.
    if (!moduleType_ || !curves || !curves->selectAdjacent(shapeMenu_, step, path))
        return;
    controller_->loadShape(path.c_str(), moduleType_, moduleIndex_, shapeIndex_);
    if (shapeMenu_)
        shapeMenu_->uncheckAllEntries();
}

void CurveEditorController::saveShape()
{
    MenuData* curves = context_->fileMenus.curves.get();
    if (!moduleType_ || !sender_ || !shapeMenu_)
        return;
    // The file dialog may call back after another curve was opened or this editor was deleted. The
    // callback therefore works on copies of the owner and on the controller and sender pointers,
    // not on `this`, and saves the curve that was open when the dialog was asked for.
    const std::string type = moduleType_;
    const int32_t index = moduleIndex_;
    const int32_t shape = shapeIndex_;
    INorvaController* controller = controller_;
    const DSPMessageSender* dsp = sender_;
    controller_->runFileSaveSelector("Save Shape as...", "Shape", "LFO Shape File", curves,
                                     shapeMenu_->getFrame(),
                                     [controller, dsp, type, index, shape](const std::string& path) {
                                         nlohmann::json document;
                                         dsp->sendAddToJson(type, index, shape, true, document, "VellShape");
                                         controller->saveJsonFile(document, path.c_str(), "VellShape");
                                     });
}
