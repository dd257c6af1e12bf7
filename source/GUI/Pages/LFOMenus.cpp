// The LFO page's menus: the right-click menus of the rate and phase controls and of the shape
// views, the shape and path file menu with its fixed entries, and the operations only they start.
#include "source/GUI/Pages/LFOController.h"

#include "sdk/gui/controls/CControl.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/LFOShapeFiles.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <random>

using namespace vgui;
using page_params::addLambdaItem;

namespace {

// The type parameter of main oscillator i is 101,000,033 + 1,000 × i; 0 is the wavetable type.
constexpr vst3::ParamID kFirstOscTypeID = 101000033;
// The file menu indexes this with 0 to 2, the same number it passes to loadWavetableIntoLFO, so
// the order of the letters must follow the oscillator numbers.
constexpr const char* kOscLetters[] = {"A", "B", "C"};

// A uniform value 0..1 in steps of 1/32767.
double nextRandom()
{
    // The generator is a function static: it is seeded on the first call and then shared by every
    // LFO page in the process. Both ends of the integer range are included, so exactly 0 and
    // exactly 1 can come out.
    static std::minstd_rand generator{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(0, 32767)(generator) / 32767.;
}

}  // namespace

// --- Right-click menus ---------------------------------------------------------------------------

COptionMenu* LFOController::createContextMenu(CView* view, const CPoint& where, const CButtonState& buttons)
{
    // A null display_ or pathDisplay_ must not count as a match, so each pointer is tested before
    // it is compared. Views that are neither shape view get the base class's menu, with extra
    // entries for two controls.
    const bool onDisplay = display_ && view == display_;
    const bool onPath = pathDisplay_ && view == pathDisplay_;
    if (!onDisplay && !onPath) {
        COptionMenu* menu = NorvaModuleSubController::createContextMenu(view, where, buttons);
        auto* control = dynamic_cast<CControl*>(view);
        if (!menu || !control)
            return menu;
        // The rate control gets one extra entry, picked by the sync state: Swing while beatSync_
        // is set, 10x otherwise.
        if (control->getTag() == kParamRate) {
            if (beatSync_)
                addToggleMenuItem(menu, "Swing", kParamSwing, 1, nullptr);
            else
                addToggleMenuItem(menu, "10x", kParamRate10x, 1, nullptr);
        } else if (control->getTag() == kParamPhase) {
            addToggleMenuItem(menu, "Snap to Grid", kParamPhaseSnap, 1, nullptr);
        }
        return menu;
    }
    // The shape views do not start from the base class's menu; theirs is built from nothing here
    // and handed to the caller at the end.
    auto* menu = new VellOptionMenu(vgui::kMultipleCheckStyle);
    if (onDisplay) {
        // The hit test comes first because the selection targets and the last hovered point are
        // read from the view further down.
        display_->hitTestAt(where);
        addLambdaItem(menu, "Shift-Key Function:", nullptr, false);
        const std::pair<const char*, LFODisplay::Tool> tools[] = {{"Flat", LFODisplay::kFlat},
                                                                  {"Ramp Up", LFODisplay::kRampUp},
                                                                  {"Ramp Down", LFODisplay::kRampDown}};
        LFODisplay* display = display_;
        for (const auto& [title, tool] : tools)
            addLambdaItem(
                menu, title, [display, tool = tool] { display->shiftTool = tool; }, true,
                display_->shiftTool == tool);
        menu->addSeparator();
    }
    // With the second argument true, a bus counts as used when a point assignment names it or when
    // a mod matrix slot is routed to it. The submenus offer such a bus directly and do not ask for
    // a source.
    std::array<bool, kNumBuses> used{};
    getUsedLFOBuses(used, true);
    LFODisplayBase* shapeView = onDisplay ? static_cast<LFODisplayBase*>(display_) : pathDisplay_;
    auto [points, curves] = shapeView->getModulationTargets();
    // Ascending order matters later: the path view's removal entry walks the list backwards and
    // relies on the highest index coming last.
    std::sort(points.begin(), points.end());
    std::sort(curves.begin(), curves.end());
    const std::vector<LFOPointModAssignment> existing = ownAssignments();
    bool anyAssigned = false;
    if (!points.empty()) {
        // On the curve display the first and last points get no X modulation. With getNumPoints()
        // at 4 the points run from 0 to 4, so a selection of 0, 2 and 4 leaves only 2 for the X
        // submenu, while the Y submenu still receives all three.
        std::vector<int32_t> xPoints = points;
        if (onDisplay)
            std::erase_if(xPoints, [this](int32_t p) { return p == 0 || p == display_->getNumPoints(); });
        if (!xPoints.empty()) {
            // anyAssigned is passed by reference through up to three submenu calls. Each call can
            // only turn it on, so afterwards it tells whether any selected point or curve has an
            // assignment at all.
            auto sub = createLFOBusMenu(kTargetX, used, xPoints, existing, anyAssigned);
            menu->addEntry(sub.get(), "Modulate X:");
        }
        auto sub = createLFOBusMenu(kTargetY, used, points, existing, anyAssigned);
        menu->addEntry(sub.get(), "Modulate Y:");
    }
    if (!curves.empty()) {
        auto sub = createLFOBusMenu(kTargetCurve, used, curves, existing, anyAssigned);
        menu->addEntry(sub.get(), "Modulate Curves:");
    }
    // The entries hold a counted reference to the page, so the page stays alive for as long as one
    // of these callbacks exists.
    auto self = vst3::IPtr<LFOController>::share(this);
    if (anyAssigned)
        addLambdaItem(menu, "Remove Modulation(s)", [self, points = points, curves = curves] {
            self->removeAllModulations(points, curves);
        });
    menu->addSeparator();
    if (onDisplay) {
        LFODisplay* display = display_;
        const int32_t hovered = display->getLastHoveredPoint();
        addLambdaItem(
            menu, "Set Loopback Point Here",
            [self, display] { self->setLoopbackPoint(display->getLastHoveredPoint()); },
            hovered >= 0 && hovered <= display->getNumPoints());
        // A loopback point can be removed only when it lies strictly between the end points: with
        // 4 points, the values 1 to 3 enable the entry.
        const int32_t loopback = display->getLoopbackPoint();
        addLambdaItem(
            menu, "Remove Loopback Point", [self] { self->setLoopbackPoint(kNoLoopbackPoint); },
            loopback > 0 && loopback < display->getNumPoints());
        addLambdaItem(
            menu, "Remove Selected Points",
            [display] {
                // The begin and end calls make the removal of the whole selection one edit,
                // however many points it contains.
                display->beginEdit();
                display->removeSelectedPoints();
                display->endEdit();
            },
            !points.empty());
    } else {
        LFOPathDisplay* path = pathDisplay_;
        addLambdaItem(
            menu, "Remove Selected Points",
            [path, points = points] {
                path->beginEdit();
                // Points go from the highest index down, because removing one shifts those after
                // it. For a selection of 2 and 5, removing 5 first leaves 2 valid; the other way
                // round, the old point 5 would already be at 4.
                for (auto it = points.rbegin(); it != points.rend(); ++it)
                    path->removePoint(*it);
                path->endEdit();
            },
            !points.empty());
    }
    addLambdaItem(menu, "Flip Vertical", [self] { self->flipLFO(false); });
    addLambdaItem(menu, "Flip Horizontal", [self] { self->flipLFO(true); });
    return menu;
}

// --- The file menu -------------------------------------------------------------------------------

void LFOController::onOptionMenuPrePopup(COptionMenu* menu)
{
    // Only the page's own shape menu is filled here; any other menu, or a page without a shape
    // menu, is left to the base class.
    if (!shapeMenu_ || menu != shapeMenu_) {
        NorvaModuleSubController::onOptionMenuPrePopup(menu);
        return;
    }
    MenuData* list = fileListFor(lfoType_);
    if (!list)
        return;
    // The files go in first. Default and its separator are then inserted at positions 0 and 1,
    // which puts them above the file entries, while the remaining fixed entries are appended
    // below.
    list->populateMenu(menu);
    // The file list keeps the menu it filled, so its entries reach the page through the page's
    // life token rather than holding it alive.
    const std::shared_ptr<LFOController*> page = lifeToken_;
    // Wraps a function that takes the page into a callback without arguments. The token is looked
    // at when the entry is chosen, not when the menu is built, so an entry whose page pointer has
    // become null does nothing.
    const auto run = [page](auto function) {
        return [page, function] {
            if (*page)
                function(**page);
        };
    };
    menu->addEntry(new LambdaMenuItem("Default", run([](LFOController& p) { p.setShapeToDefault(); })), 0);
    menu->addSeparator(1);
    if (lfoType_ == kTypeCurve && display_) {
        menu->addSeparator();
        addLambdaItem(menu, "Random (Curved)", run([](LFOController& p) { p.makeRandomShape(false); }));
        addLambdaItem(menu, "Random (Flat)", run([](LFOController& p) { p.makeRandomShape(true); }));
        menu->addSeparator();
        for (int32_t osc = 0; osc < 3; ++osc) {
            // For the third oscillator this gives 101,000,033 + 2,000 = 101,002,033. The entry is
            // enabled only while that parameter's plain value is 0, so an oscillator of another
            // type shows a greyed entry.
            const vst3::ParamID id = kFirstOscTypeID + 1000 * static_cast<vst3::ParamID>(osc);
            addLambdaItem(menu, std::string("Wavetable ") + kOscLetters[osc] + " to LFO",
                          run([osc](LFOController& p) { p.loadWavetableIntoLFO(osc); }),
                          static_cast<int32_t>(page_params::plainOf(controller_, id)) == 0);
        }
        menu->addSeparator();
        CFrame* frame = menu->getFrame();
        // The menu entry depends on the life token, but once chosen it takes a counted reference.
        // The file selector's callback holds that reference, so the page still exists when the
        // path arrives.
        addLambdaItem(menu, "Save Shape...", run([list, frame](LFOController& p) {
                          auto self = vst3::IPtr<LFOController>::share(&p);
                          p.controller_->runFileSaveSelector(
                              "Save Shape as...", "Shape", "LFO Shape File", list, frame,
                              [self](const std::string& path) { self->saveShapeAs(path); });
                      }));
    } else if (lfoType_ == kTypePath) {
        menu->addSeparator();
        CFrame* frame = menu->getFrame();
        addLambdaItem(menu, "Save Path...", run([list, frame](LFOController& p) {
                          auto self = vst3::IPtr<LFOController>::share(&p);
                          p.controller_->runFileSaveSelector(
                              "Save Path as...", "Path", "LFO Path File", list, frame,
                              [self](const std::string& path) { self->savePathAs(path); });
                      }));
    }
}

// Only the shape menu is handled here. A choice that the list resolves to a file path loads that
// file and returns false; a choice without a path, or a type without a file list, returns true.
bool LFOController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* selectedMenu, int32_t index)
{
    if (!menu || !selectedMenu || menu->getTag() != kShapeMenuTag || menu != shapeMenu_)
        return NorvaModuleSubController::onOptionMenuSetPopupResult(menu, selectedMenu, index);
    MenuData* list = fileListFor(lfoType_);
    if (!list)
        return true;
    // The path selected until now is passed to loadDataFromFile together with the new one. It is
    // read before the lookup and stays empty when nothing was selected.
    const std::string previous = list->getSelectedEntry() >= 0 ? list->getSelectedPath() : std::string();
    std::string path;
    if (list->getPathForMenuItem(menu, selectedMenu, std::max(index, 0), path) && !path.empty()) {
        loadDataFromFile(path, previous);
        return false;
    }
    return true;
}

// --- Operations ----------------------------------------------------------------------------------

void LFOController::setShapeToDefault()
{
    // Both branches open the edit before they change anything and close it after the new data,
    // name and list selection are in place. editEndName_ reads "Default" only during the
    // controlEndEdit call and goes back to "Custom" straight after, so that later edits do not end
    // under the name Default.
    if (lfoType_ == kTypeCurve && display_) {
        controlBeginEdit(display_);
        LFOCurveData curve;
        curve.resetToTriangle(false);
        curve.loopbackPointNum = kNoLoopbackPoint;
        sendCurve(curve);
        display_->setLFOCurve(getModuleIndex(), &curve, getLFOMode());
        shapeName(kTypeCurve) = "Default";
        fileListFor(kTypeCurve)->clearSelection(false);
        editEndName_ = "Default";
        controlEndEdit(display_);
        editEndName_ = "Custom";
    } else if (lfoType_ == kTypePath && pathDisplay_) {
        controlBeginEdit(pathDisplay_);
        // Unlike the curve, which is built in a local and given to the display, the path is reset
        // in place in the controller's copy, and that same copy is sent.
        controllerPath().reset();
        sendPath(controllerPath());
        shapeName(kTypePath) = "Default";
        fileListFor(kTypePath)->clearSelection(false);
        editEndName_ = "Default";
        controlEndEdit(pathDisplay_);
        editEndName_ = "Custom";
    }
}

void LFOController::makeRandomShape(bool flat)
{
    if (lfoType_ != kTypeCurve || !display_)
        return;
    controlBeginEdit(display_);
    LFOCurveData curve;
    curve.resetToTriangle(false);
    curve.loopbackPointNum = kNoLoopbackPoint;
    // The clamp keeps a very coarse or fine grid usable: n is 2 to 32, so the flat form writes at
    // most 64 points plus the closing one.
    const int32_t n = std::clamp(display_->gridX, 2, 32);
    if (flat) {
        // Each grid cell takes two points of equal height, which makes a step. With n = 4, cell 1
        // is points 2 and 3 at x 0.25 and 0.5; point 4 also sits at 0.5 with the next random
        // height, so the shape jumps there.
        curve.numPoints = 2 * n;
        for (int32_t i = 0; i < n; ++i) {
            const double r = nextRandom();
            curve.xVals[2 * i] = static_cast<double>(i) / n;
            curve.yVals[2 * i] = r;
            curve.curveVals[2 * i] = 0.5;
            curve.xVals[2 * i + 1] = static_cast<double>(i + 1) / n;
            curve.yVals[2 * i + 1] = r;
            curve.curveVals[2 * i + 1] = 0.5;
        }
    } else {
        // One point per grid line, both ends included. With n = 4, points 0 to 4 lie at 0, 0.25,
        // 0.5, 0.75 and 1, and the closing point is index 5, also at x = 1. numPoints does not
        // count the closing point, which is why it is written at index numPoints.
        curve.numPoints = n + 1;
        for (int32_t i = 0; i <= n; ++i) {
            curve.curveVals[i] = nextRandom();
            curve.yVals[i] = nextRandom();
            curve.xVals[i] = static_cast<double>(i) / n;
        }
    }
    // The closing point keeps the reset's values.
    curve.xVals[curve.numPoints] = 1.;
    curve.yVals[curve.numPoints] = 1.;
    curve.curveVals[curve.numPoints] = 0.5;
    sendCurve(curve);
    display_->setLFOCurve(getModuleIndex(), &curve, getLFOMode());
    shapeName(kTypeCurve) = "Custom";
    fileListFor(kTypeCurve)->clearSelection(false);
    controlEndEdit(display_);
}

void LFOController::loadWavetableIntoLFO(int32_t oscillator)
{
    fileListFor(kTypeCurve)->selectPath(nullptr, "", false, false);
    if (display_) {
        // The shape on screen becomes the undo state. Without a display, curveBackup_ keeps what
        // it held before.
        curveBackup_ = LFOCurveData();
        display_->getCurveData(curveBackup_);
    }
    // The snapshot is shared and constant, so copying the undo callback does not copy the whole
    // curve.
    auto before = std::make_shared<const LFOCurveData>(curveBackup_);
    const std::vector<LFOPointModAssignment> old = ownAssignments();
    auto* store = pointMods();
    const DSPMessageSender* dsp = sender_;
    const int32_t lfo = getModuleIndex();
    const int32_t type = lfoType_;
    performAndAdd(
        [store, dsp, lfo, type, oscillator] {
            if (store) {
                std::vector<int32_t> positions;
                const auto& entries = store->entries();
                // An assignment's values are, in order, bus, LFO, LFO type, point or curve index,
                // and target. All entries of this LFO and type go, since they refer to points of
                // the shape being replaced. The positions are gathered first and removed in one
                // call, so the loop does not run over a changing list.
                for (size_t i = 0; i < entries.size(); ++i)
                    if (entries[i].values[1] == lfo && entries[i].values[2] == type)
                        positions.push_back(static_cast<int32_t>(i));
                store->removeAt(positions);
            }
            if (dsp)
                dsp->sendLFOEditFromOscillator(lfo, oscillator);
        },
        [store, dsp, lfo, before, old] {
            // Undo sends the saved curve and then assigns each saved entry again; entries of other
            // LFOs were not touched and need no restoring.
            lfo_shapes::sendCurve(dsp, lfo, *before);
            if (store)
                for (const auto& e : old)
                    store->assign(e.values[0], e.values[1], e.values[2], e.values[3], e.values[4]);
        });
    // The message names only the LFO and the oscillator, so the resulting curve is not known here
    // and cannot be given to the display directly; the display is marked for a refresh.
    displayNeedsRefresh_ = true;
}

void LFOController::flipLFO(bool horizontal)
{
    const int32_t lfo = getModuleIndex();
    const DSPMessageSender* dsp = sender_;
    ControllerContext* context = context_;
    INorvaController* controller = controller_;
    auto* store = pointMods();
    const int32_t type = lfoType_;
    // The action reads the current path or curve each time it runs, so it holds no copy of the
    // shape. Mirroring twice gives the start value again (0.3 becomes 0.7, then 0.3), and
    // therefore the same function serves as both action and undo.
    auto flip = [lfo, dsp, context, controller, store, type, horizontal] {
        if (type == kTypePath) {
            LFOPathData path = context->lfoPaths[static_cast<size_t>(lfo)];
            // The point count is clamped before it is used as a loop bound, so the loop stays
            // within the path's arrays. A path flip changes coordinates in place and keeps the
            // point order, so its assignments need no renumbering.
            for (int32_t i = 0; i < std::clamp(path.numPoints, 0, kMaxCurvePoints); ++i) {
                if (horizontal)
                    path.xVals[i] = 1. - path.xVals[i];
                else
                    path.yVals[i] = 1. - path.yVals[i];
                path.curveVals[i] = 1. - path.curveVals[i];
            }
            lfo_shapes::sendPath(dsp, lfo, path);
            return;
        }
        const NorvaDSPSharedData* shared = controller->getDSPSharedData();
        const LFOState* state = shared ? shared->lfoModules[static_cast<size_t>(lfo)] : nullptr;
        if (!state)
            return;
        LFOCurveData curve = state->curve;
        curve.flip(horizontal);
        // Only a horizontal flip reverses the order of the points; after a vertical one every
        // assignment still names the right point. The loop runs over a copy of the entries because
        // setAt writes to the store.
        if (horizontal && store) {
            const int32_t k = curve.numPoints;
            const LFOPointModList entries = store->entries();
            for (size_t i = 0; i < entries.size(); ++i) {
                const auto& v = entries[i].values;
                if (v[1] != lfo || v[2] != type)
                    continue;
                // With numPoints = 4 the points run from 0 to 4 and the curves between them from 0
                // to 3. Point 1 becomes 4 - 1 = 3, and curve 0 becomes 4 - 1 - 0 = 3. Applying
                // either formula twice returns the old index, which undo relies on.
                const int32_t point = v[4] == kTargetCurve ? k - 1 - v[3] : k - v[3];
                store->setAt(static_cast<int32_t>(i), v[0], v[1], v[2], point, v[4]);
            }
        }
        lfo_shapes::sendCurve(dsp, lfo, curve);
    };
    performAndAdd(flip, flip);
    displayNeedsRefresh_ = true;
}

void LFOController::setLoopbackPoint(int32_t point)
{
    const int32_t lfo = getModuleIndex();
    const DSPMessageSender* dsp = sender_;
    INorvaController* controller = controller_;
    // Action and undo share this function and differ only in the number they pass. It changes the
    // loopback point in the curve the DSP state holds at that moment and sends the whole curve;
    // without a state it does nothing.
    auto set = [lfo, dsp, controller](int32_t loopback) {
        const NorvaDSPSharedData* shared = controller->getDSPSharedData();
        const LFOState* state = shared ? shared->lfoModules[static_cast<size_t>(lfo)] : nullptr;
        if (!state)
            return;
        LFOCurveData curve = state->curve;
        curve.loopbackPointNum = loopback;
        lfo_shapes::sendCurve(dsp, lfo, curve);
    };
    const int32_t before = display_ ? display_->getLoopbackPoint() : kNoLoopbackPoint;
    performAndAdd([set, point] { set(point); }, [set, before] { set(before); });
    displayNeedsRefresh_ = true;
}

// --- Saving --------------------------------------------------------------------------------------

void LFOController::adoptSavedFile(int32_t type, const std::string& path)
{
    shapeName(type) = getFileName(path, true);
    MenuData* list = fileListFor(type);
    // The list is invalidated and read again before the selection, so that the file just written
    // can be found in it.
    list->invalidate();
    list->refresh(nullptr, false);
    list->selectPath(nullptr, path.c_str(), false, false);
    animate();
}

void LFOController::saveShapeAs(const std::string& path)
{
    // The page takes over the file's name and selection only when saving reports success; after a
    // failure both stay as they were.
    if (lfo_shapes::saveShapeFile(controller_, sender_, "LFO", getModuleIndex(), 0, path))
        adoptSavedFile(kTypeCurve, path);
}

void LFOController::savePathAs(const std::string& path)
{
    lfo_shapes::savePathFile(controller_, getModuleIndex(), path);
    adoptSavedFile(kTypePath, path);
}
