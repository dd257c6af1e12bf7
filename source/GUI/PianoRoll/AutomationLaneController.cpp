/*
 * Ties the attribute, automation and expression lanes under the note grid to the current clip.
 * Views are picked up one by one in verifyView, and bindClip hands them the clip, whose
 * selectedLane decides which lane is visible and what it edits. Later changes arrive as parameter
 * changes, as messages from the clip or the lasso selection in update, and as playhead movement in
 * animate; most of them end in a redraw or a rebind. In the other direction, the lanes report
 * hovering and drags through valueChanged, controlBeginEdit and controlEndEdit, which refresh the
 * info text and start or finish an edit of the clip.
 */
#include "source/GUI/PianoRoll/AutomationLaneController.h"

#include "sdk/vst3/parameter.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/LaneNames.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace vgui;

namespace {

using Kind = ControllerClipBase::LaneKind;
// These two parameters supply the display strings for lanes 139 and 140 in valueText.
constexpr vst3::ParamID kScaleKeyParam = 14000000;
constexpr vst3::ParamID kScaleParam = 14000001;

}  // namespace

AutomationLaneController::AutomationLaneController() = default;

AutomationLaneController::~AutomationLaneController()
{
    // These lanes were given this controller as a view listener by hand in verifyView, so a lane
    // that outlives the controller would otherwise call a dead object. Lanes already deleted have
    // left the list through onViewWillDelete.
    for (auto* lane : automationLanes_)
        lane->unregisterViewListener(this);
}

void AutomationLaneController::startListening()
{
    // A role counts only when the configuration assigns it an id and the parameter exists, so a
    // piano roll without a lane height or lane menu parameter simply listens to fewer.
    for (const int32_t role : {PianoRollConfig::kAutomationLaneHeight, PianoRollConfig::kAutomationLaneMenu})
        if (const int32_t id = config().paramIds[size_t(role)];
            id != PianoRollConfig::kNoParam && roleParameter(role))
            listenForParamChanges(nullptr, uint32_t(id), true);
}

bool AutomationLaneController::macroLanesShown()
{
    // A missing parameter reads as "not shown", so the callers need no check of their own.
    return roleParameter(PianoRollConfig::kShowMacroAutomation) &&
           roleValue(PianoRollConfig::kShowMacroAutomation) == 1.0;
}

int32_t AutomationLaneController::selectedAttribute(const ControllerClipBase& clip) const
{
    // The index is shared by the lane kinds, so it may lie outside the attributes while another
    // kind is selected. The clamp keeps it usable as an array index: -1 becomes 0, and a large
    // automation lane number becomes the last attribute.
    return std::clamp(clip.selectedLane.index, 0, kNumNoteAttributes - 1);
}

int32_t AutomationLaneController::selectedExpression(const ControllerClipBase& clip) const
{
    return std::clamp(clip.selectedLane.index, 0, kNumNoteExpressions - 1);
}

void AutomationLaneController::recordStep(std::function<void()> perform, std::function<void()> undo)
{
    // The change must already have been made: perform is stored for redo and is not run here.
    // Without an undo manager nothing is recorded.
    if (!undo_)
        return;
    // Whether recording has to stop is decided now, when the step is recorded, and not when it is
    // later undone or redone. A null controller in the lambdas means "leave recording alone".
    INorvaController* controller = stepsEndRecording() ? controller_ : nullptr;
    undo_->addLambdaAction(
        [controller, perform] {
            // Recording stops before the clip is changed, so the recorder is not still running
            // while the step rewrites the clip. The undo lambda keeps the same order.
            if (controller)
                controller->stopClipRecording();
            perform();
        },
        [controller, undo] {
            if (controller)
                controller->stopClipRecording();
            undo();
        });
}

void AutomationLaneController::performStep(std::function<void()> perform, std::function<void()> undo)
{
    // Unlike recordStep, the change itself still happens when there is no undo manager; it just
    // cannot be undone.
    if (!undo_) {
        perform();
        return;
    }
    {
        // The busy scope covers only the change and closes before recordStep, so the new action is
        // added after the scope has ended. The lambdas are moved away only once perform has run.
        UndoManager::BusyScope busy(*undo_);
        perform();
    }
    recordStep(std::move(perform), std::move(undo));
}

// --- binding ------------------------------------------------------------------------------------

CView* AutomationLaneController::verifyView(CView* view, const UIAttributes& attributes,
                                            const UIDescription* description)
{
    const auto* name = attributes.getAttributeValue("custom-view-name");
    // The base class sees the strip before bindTabStrip does, and the early return keeps the base
    // call at the end from running a second time for the same view.
    if (auto* strip = dynamic_cast<AutomationLaneTabContainer*>(view); strip && !tabStrip_) {
        auto* result = NorvaSubController::verifyView(view, attributes, description);
        bindTabStrip(strip);
        return result;
    }
    // The first view of each of these types wins, and later ones fall through to the base class
    // untouched. Views arrive in the order of the description, so each new one triggers bindClip
    // again, which brings it and those already bound to the same state.
    if (auto* ruler = dynamic_cast<AutomationLaneRuler*>(view); ruler && !ruler_) {
        registerView(view, ruler_);
        ruler_->setController(this);
        bindClip(getCurrentClip());
    } else if (auto* lane = dynamic_cast<AttributeLane*>(view); lane && !attributeLane_) {
        registerView(view, attributeLane_);
        attributeLane_->setController(this);
        bindClip(getCurrentClip());
    } else if (auto* automation = dynamic_cast<AutomationLane*>(view)) {
        // Several automation lanes may exist, so they are kept in a list. The search keeps a view
        // that is verified twice from being listed and registered as listened to twice.
        if (std::find(automationLanes_.begin(), automationLanes_.end(), automation) ==
            automationLanes_.end()) {
            automation->recordingClip = liveRecordingClip();
            automation->setController(this);
            if (name && name->size() >= 6 && name->compare(0, 5, "Macro") == 0) {
                // The sixth character picks the macro lane: '1' is 49, and 49 + 81 = 130, while
                // '8' gives 137. Other characters are clamped into that range. The length test
                // above makes index 5 valid.
                automation->laneId = std::clamp(int32_t((*name)[5]) + 81, 130, 137);
                macroLanes_.push_back(automation);
                // The macro lanes appear together only in the macro automation view.
                automation->setVisible(macroLanesShown());
            }
            automation->setDirty();
            // This registration is what brings onViewWillDelete for the lane. It bypasses
            // registerView because that fills a single member, so the destructor has to undo it.
            automation->registerViewListener(this);
            automationLanes_.push_back(automation);
            bindClip(getCurrentClip());
        }
    } else if (auto* expression = dynamic_cast<ExpressionLane*>(view); expression && !expressionLane_) {
        registerView(view, expressionLane_);
        expressionLane_->recordingClip = liveRecordingClip();
        expressionLane_->setController(this);
        bindClip(getCurrentClip());
    } else if (name && *name == kFocusOverlayName && !focusOverlay_) {
        registerView(view, focusOverlay_);
        view->setVisible(false);
    }
    // The control that carries the macro view parameter is hidden. Without the kNoParam test, an
    // unassigned role would match any control whose tag happens to equal that placeholder.
    const int32_t macros = config().paramIds[PianoRollConfig::kShowMacroAutomation];
    if (auto* control = dynamic_cast<CControl*>(view);
        control && macros != PianoRollConfig::kNoParam && control->getTag() == macros)
        view->setVisible(false);
    return NorvaSubController::verifyView(view, attributes, description);
}

void AutomationLaneController::onViewWillDelete(CView* view)
{
    // Both lists hold plain pointers that the update, redraw and lasso loops walk, so a dying lane
    // must leave both. Clearing infoText_ also makes findInfoText search again the next time it is
    // needed.
    std::erase(automationLanes_, view);
    std::erase(macroLanes_, view);
    if (view == static_cast<CView*>(infoText_))
        infoText_ = nullptr;
    if (view == static_cast<CView*>(noteGrid_))
        noteGrid_ = nullptr;
    NorvaSubController::onViewWillDelete(view);
}

void AutomationLaneController::bindClip(ControllerClipBase* clip)
{
    // A null clip is passed on as well, so the lanes let go of the previous one. Only the choice
    // of lane is skipped then, which leaves visibility and indices as they were.
    if (attributeLane_)
        attributeLane_->setClip(clip);
    for (auto* lane : automationLanes_)
        lane->setClip(clip);
    if (expressionLane_)
        expressionLane_->setClip(clip);
    if (ruler_) {
        ruler_->setClip(clip);
        ruler_->setDirty();
    }
    if (clip)
        applySelectedLane(*clip, true);
}

void AutomationLaneController::applySelectedLane(ControllerClipBase& clip, bool visibility)
{
    // With visibility false the lanes take over their index and redraw, but none is shown or
    // hidden; kLanesChanged uses it that way.
    const auto& lane = clip.selectedLane;
    if (attributeLane_) {
        if (visibility)
            attributeLane_->setVisible(lane.kind == Kind::Attribute);
        // The index is taken over only when the kind matches, because it means something different
        // for each kind. A hidden lane therefore keeps the index it last had.
        if (lane.kind == Kind::Attribute)
            attributeLane_->attributeIndex = std::clamp(lane.index, 0, kNumNoteAttributes - 1);
        attributeLane_->invalid();
    }
    for (auto* view : automationLanes_) {
        // A lane named for a macro keeps its lane.
        if (std::find(macroLanes_.begin(), macroLanes_.end(), view) != macroLanes_.end())
            continue;
        if (visibility)
            view->setVisible(lane.kind == Kind::Automation);
        // An index that is no automation destination is ignored, and the view stays on its
        // previous lane.
        if (lane.kind == Kind::Automation && isAutomationDest(lane.index))
            view->laneId = lane.index;
        view->invalid();
    }
    if (expressionLane_) {
        if (visibility)
            expressionLane_->setVisible(lane.kind == Kind::Expression);
        if (lane.kind == Kind::Expression)
            expressionLane_->expressionIndex = std::clamp(lane.index, 0, kNumNoteExpressions - 1);
        expressionLane_->invalid();
    }
    if (ruler_)
        ruler_->invalid();
}

void AutomationLaneController::redrawLanes(bool attribute, bool automation, bool expression)
{
    if (attribute && attributeLane_)
        attributeLane_->invalid();
    if (automation)
        for (auto* lane : automationLanes_)
            lane->invalid();
    if (expression && expressionLane_)
        expressionLane_->invalid();
}

void AutomationLaneController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (tag == config().paramIds[PianoRollConfig::kSelectedClip]) {
        if (auto* clip = getCurrentClip()) {
            // Setting the lane to its present value and announcing it makes the clip's dependents
            // refresh, although nothing in the selection differs. bindClip below runs even without
            // a clip, so that the views drop the old one.
            clip->setSelectedLane(clip->selectedLane);
            clip->changed(ControllerClipBase::kSelectedLaneChanged);
        }
        bindClip(getCurrentClip());
        rebuildLaneTabs();
    }
    if (tag == config().paramIds[PianoRollConfig::kAutomationLaneHeight])
        layoutLanes(normalized);
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void AutomationLaneController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // A dying object is forgotten before anything else, so that no branch below works with it.
    if (message == vst3::IDependent::kWillDestroy) {
        forgetDependency(changedUnknown);
        return;
    }
    auto* lasso = getLassoSelection();
    if (lasso && changedUnknown == static_cast<vst3::FUnknown*>(lasso)) {
        auto* clip = getCurrentClip();
        if (message == LassoSelection::kNotesChanged && attributeLane_ && clip &&
            clip->selectedLane.kind == Kind::Attribute)
            attributeLane_->invalid();
        if (message == LassoSelection::kCleared) {
            const CRect none(0., 0., 0., 0.);
            // An emptied lasso takes its marks off the lane, except while the lane is running a
            // lasso gesture itself: that gesture sets the marks, and clearing them here would wipe
            // them during the drag.
            if (attributeLane_ && lasso->notes.empty() && attributeLane_->editMode != AttributeLane::kLasso &&
                attributeLane_->editMode != AttributeLane::kLassoExtend)
                attributeLane_->updateLassoSelection(none);
            for (size_t i = 0; i < automationLanes_.size(); ++i) {
                auto* lane = automationLanes_[i];
                if (lane->editMode == AutomationLane::kLasso ||
                    lane->editMode == AutomationLane::kLassoExtend)
                    continue;
                // With the macro lanes shown, a lane other than the clip's selected automation
                // lane loses its marks even when the lasso still holds points; the selected one
                // loses them only when no points are left. Otherwise just the first lane is looked
                // at, and again only when no points are left.
                if (macroLanesShown() ? (clip && lane->laneId != clip->selectedAutomationLane) ||
                                            lasso->automationPoints.empty()
                                      : i == 0 && lasso->automationPoints.empty())
                    lane->updateLassoSelection(none);
            }
            if (expressionLane_ && lasso->expressionPoints.empty() &&
                expressionLane_->editMode != ExpressionLane::kLasso)
                expressionLane_->updateLassoSelection(none);
        }
        return;
    }
    auto* clip = getCurrentClip();
    // Messages from a clip that is no longer the current one are dropped, since the lanes show
    // only the current clip.
    if (!clip || changedUnknown != static_cast<vst3::FUnknown*>(clip))
        return;
    using C = ControllerClipBase;
    switch (message) {
    case C::kNotesChanged:
    case C::kRegionChanged:
    case C::kPlayStateChanged:
        redrawLanes(true, true, true);
        break;
    case C::kNoteAttributeChanged:
        redrawLanes(true, false, false);
        break;
    case C::kNoteExpressionsChanged:
    case C::kExpressionSelectionChanged:
        redrawLanes(false, false, true);
        break;
    case C::kAutomationChanged:
    case C::kAutomationSelectionChanged:
        redrawLanes(false, true, false);
        break;
    // The set of lanes changed, not the choice among them, so the tabs are rebuilt while
    // visibility stays as it is.
    case C::kLanesChanged:
        rebuildLaneTabs();
        applySelectedLane(*clip, false);
        redrawLanes(true, true, true);
        break;
    case C::kSelectedLaneChanged:
        updateTabValues();
        applySelectedLane(*clip, true);
        break;
    case C::kGridXOffsetChanged:
    case C::kGridWidthChanged:
    case C::kGridDivisionChanged:
    case C::kSnapChanged: {
        // The shared base class lets one loop treat the three kinds of lane alike. Offset, scale
        // and grid division each have a narrow update; the remaining message, kSnapChanged, hands
        // the whole clip over again.
        std::vector<TimelineControlBase*> views(automationLanes_.begin(), automationLanes_.end());
        if (attributeLane_)
            views.push_back(attributeLane_);
        if (expressionLane_)
            views.push_back(expressionLane_);
        for (auto* view : views) {
            if (message == C::kGridXOffsetChanged)
                view->updateBarOffset();
            else if (message == C::kGridWidthChanged)
                view->updateScale();
            else if (message == C::kGridDivisionChanged)
                view->setGridDivision(clip->gridDivision);
            else
                view->setClip(clip);
            view->invalid();
        }
        break;
    }
    case C::kNoteSelectionChanged:
    case C::kSelectedNotesEdited:
    case C::kTimeSelectionChanged:
        redrawLanes(true, true, true);
        break;
    default:
        break;
    }
}

void AutomationLaneController::animate()
{
    const double position = getPlayPosition();
    // Comparing with the last drawn position means a stopped transport causes no redraws, however
    // often this is called.
    if (position != lastPlayPosition_) {
        lastPlayPosition_ = position;
        redrawLanes(true, true, true);
    }
}

void AutomationLaneController::viewTookFocus(CView* view)
{
    const bool lane =
        view == static_cast<CView*>(attributeLane_) || view == static_cast<CView*>(expressionLane_) ||
        std::find(automationLanes_.begin(), automationLanes_.end(), view) != automationLanes_.end();
    if (!lane || !focusOverlay_ || !Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts))
        return;
    // Stacked macro lanes share one overlay, so it moves to the focused lane, 2 pixels in from the
    // top right corner. With a lane ending at 400 and the overlay at 380, the horizontal offset is
    // 400 - 2 - 380 = 18, which puts its right edge at 398.
    if (auto* clip = getCurrentClip(); clip && clip->isMacroAutomationShown(false)) {
        CRect rect = focusOverlay_->getViewSize();
        const CRect& target = view->getViewSize();
        rect.offset(target.right - 2.0 - rect.right, target.top + 2.0 - rect.top);
        focusOverlay_->setViewSize(rect);
    }
    focusOverlay_->setVisible(true);
}

void AutomationLaneController::viewLostFocus(CView* view)
{
    const bool lane =
        view == static_cast<CView*>(attributeLane_) || view == static_cast<CView*>(expressionLane_) ||
        std::find(automationLanes_.begin(), automationLanes_.end(), view) != automationLanes_.end();
    // The shortcut preference is not asked here, so an overlay that is already visible still
    // disappears after the preference is switched off.
    if (lane && focusOverlay_)
        focusOverlay_->setVisible(false);
}

void AutomationLaneController::lassoLanes(double x, double width, double y, double height)
{
    auto* clip = getCurrentClip();
    if (!clip)
        return;
    // The arguments are fractions of a lane's size, with y counted upwards from the bottom, so one
    // lasso fits lanes of any height. For a lane from 100 to 200, y = 0.25 and height = 0.5 give
    // bottom 175 and top 125. The result is cut to the lane's area.
    auto lassoOf = [&](const CView& view) {
        const CRect area = view.getViewSize();
        CRect rect;
        rect.left = area.left + area.getWidth() * x;
        rect.right = rect.left + area.getWidth() * width;
        rect.bottom = area.bottom - area.getHeight() * y;
        rect.top = rect.bottom - area.getHeight() * height;
        rect.bound(area);
        return rect;
    };
    if (macroLanesShown()) {
        for (auto* lane : automationLanes_)
            if (lane->editMode != AutomationLane::kLasso)
                lane->updateLassoSelection(lassoOf(*lane));
        return;
    }
    // Only the lane of the selected kind takes part, and not while it runs its own lasso, whose
    // marks would be overwritten. Outside the macro view the first automation lane is the one that
    // counts.
    switch (clip->selectedLane.kind) {
    case Kind::Attribute:
        if (attributeLane_ && attributeLane_->editMode != AttributeLane::kLasso &&
            attributeLane_->editMode != AttributeLane::kLassoExtend)
            attributeLane_->updateLassoSelection(lassoOf(*attributeLane_));
        break;
    case Kind::Automation:
        if (!automationLanes_.empty() && automationLanes_[0]->editMode != AutomationLane::kLasso &&
            automationLanes_[0]->editMode != AutomationLane::kLassoExtend)
            automationLanes_[0]->updateLassoSelection(lassoOf(*automationLanes_[0]));
        break;
    case Kind::Expression:
        if (expressionLane_ && expressionLane_->editMode != ExpressionLane::kLasso)
            expressionLane_->updateLassoSelection(lassoOf(*expressionLane_));
        break;
    default:
        break;
    }
}

// --- info text ----------------------------------------------------------------------------------

PianoRollInfoText* AutomationLaneController::findInfoText()
{
    if (infoText_)
        return infoText_;
    std::vector<CView*> lanes(automationLanes_.begin(), automationLanes_.end());
    lanes.push_back(attributeLane_);
    lanes.push_back(expressionLane_);
    // From each lane the search climbs towards the root and looks at the direct children of every
    // ancestor, so the nearest box above the first lane that has one is found. The null test
    // covers lanes that have not been bound yet. The hit is kept in infoText_, so the climb is not
    // repeated.
    for (auto* lane : lanes) {
        for (auto* parent = lane ? lane->getParentView() : nullptr; parent;
             parent = parent->getParentView()) {
            auto* container = parent->asViewContainer();
            if (!container)
                continue;
            for (uint32_t i = 0; i < container->getNbViews(); ++i)
                if (dynamic_cast<PianoRollInfoText*>(container->getView(i))) {
                    registerView(container->getView(i), infoText_);
                    return infoText_;
                }
        }
    }
    return nullptr;
}

void AutomationLaneController::refreshInfoText()
{
    auto* info = findInfoText();
    auto* clip = getCurrentClip();
    if (!info || !clip)
        return;
    auto show = [info](const std::string& text, bool visible) {
        info->setInfoText(text);
        info->setVisible(visible);
    };
    // Nothing under the mouse: the time selection's text, when there is one.
    auto showSelection = [&](bool allowed) {
        // The text is replaced even when the box ends up hidden, so nothing stale is left in it.
        // An empty text hides the box.
        const std::string text = clip->getTimeSelectionText();
        show(text, allowed && !text.empty());
    };
    const Lane lane = clip->selectedLane;
    const bool macroLanes = clip->isMacroAutomationShown(false);
    if (macroLanes || lane.kind == Kind::Automation) {
        if (automationLanes_.empty())
            return;
        for (auto* view : automationLanes_) {
            // Hidden lanes are skipped because their hover index may be left over from earlier.
            // The size test matters too: points can be removed after the index was set.
            const auto* points = view->isVisible() ? view->points() : nullptr;
            if (!points || view->hoverPoint < 0 || size_t(view->hoverPoint) >= points->size())
                continue;
            show(valueText({Kind::Automation, view->laneId}, (*points)[size_t(view->hoverPoint)].value),
                 true);
            if (macroLanes && automationLanes_.size() >= 2) {
                // Over the stacked macro lanes the box sits in the hovered lane's bottom right corner.
                CRect box = info->getViewSize();
                const CRect& over = view->getViewSize();
                box.offset(over.right - box.right, over.bottom - 2.0 - box.bottom);
                // The box is invalidated before and after the move, so that both the place it
                // leaves and the place it takes are repainted. The mouse area is set separately
                // and has to follow.
                info->invalid();
                info->setViewSize(box);
                info->setMouseableArea(box);
                info->invalid();
            }
            return;
        }
        showSelection(!clip->isMacroAutomationShown(true));
        return;
    }
    if (lane.kind == Kind::Attribute) {
        if (!attributeLane_)
            return;
        const int32_t note = attributeLane_->hoverNote;
        const int32_t attribute = attributeLane_->attributeIndex;
        if (note >= 0 && size_t(note) < clip->noteList().size())
            show(valueText({Kind::Attribute, attribute},
                           clip->noteList()[size_t(note)]->attributes[size_t(attribute)]),
                 true);
        else
            showSelection(true);
        return;
    }
    if (!expressionLane_)
        return;
    const int32_t note = expressionLane_->hoverNote;
    const int32_t point = expressionLane_->hoverEvent;
    const int32_t list = expressionLane_->expressionIndex;
    // Both indices are checked in order, the note first, because the point list can only be
    // reached through an existing note. Either may be out of date once the clip has changed.
    if (note >= 0 && size_t(note) < clip->noteList().size() && point >= 0 &&
        size_t(point) < clip->noteList()[size_t(note)]->expressionEvents[size_t(list)].size())
        show(valueText({Kind::Expression, list},
                       clip->noteList()[size_t(note)]->expressionEvents[size_t(list)][size_t(point)].value),
             true);
    else
        showSelection(true);
}

void AutomationLaneController::valueChanged(CControl* control)
{
    const bool lane =
        control == static_cast<CControl*>(attributeLane_) ||
        control == static_cast<CControl*>(expressionLane_) ||
        std::find(automationLanes_.begin(), automationLanes_.end(), control) != automationLanes_.end();
    // The control's own value is not read. The call is taken as a sign that the lane's state
    // moved, and refreshInfoText reads the hover fields afresh.
    if (lane)
        refreshInfoText();
    NorvaSubController::valueChanged(control);
}

// --- value texts --------------------------------------------------------------------------------

double AutomationLaneController::getAttributeDisplayValue(int32_t attribute, double value)
{
    switch (std::clamp(attribute, 0, kNumNoteAttributes - 1)) {
    case 0:
    case 7:
        // Rounds to a whole number from 1 to 127: 0.5 gives 63.5 + 0.5 = 64, while 0 is lifted to
        // 1.
        return std::max(std::clamp(int32_t(float(value) * 127.0f + 0.5f), 0, 127), 1);
    case 3:
        // Runs from -8 to 8 and cuts towards zero, so 0.6 (1.6) shows 1 and 0.4 (-1.6) shows -1.
        // Case 5 does the same from -12 to 12.
        return std::trunc(16.0 * value - 8.0);
    case 5:
        return std::trunc(24.0 * value - 12.0);
    default:
        return 100.0 * value;
    }
}

double AutomationLaneController::getAttributeMinimum(int32_t attribute)
{
    // 1/127 displays as 1, the lowest number getAttributeDisplayValue returns for attribute 0, so
    // the lower limit and the text agree.
    return attribute == 0 ? 1.0 / 127.0 : 0.0;
}

std::string AutomationLaneController::getLaneName(const Lane& lane)
{
    return laneName(lane);
}

std::string AutomationLaneController::valueText(const Lane& lane, double value)
{
    // NaN and infinities become 0 before any arithmetic, because converting them to an integer
    // below would be undefined.
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    auto integer = [](double mapped) { return std::to_string(int64_t(std::round(mapped))); };
    auto* clip = getCurrentClip();
    switch (lane.kind) {
    case Kind::Attribute:
        return integer(getAttributeDisplayValue(std::clamp(lane.index, 0, 7), v));
    case Kind::Automation: {
        const bool bipolar = clip && clip->isBipolarLane(lane.index);
        if (lane.index >= 0 && lane.index <= 128) {
            // The two halves use different slopes so that 0.5 lands exactly on 64 while the ends
            // stay at 0 and 127: 0.25 gives 32, 0.75 gives floor(95.5) = 95. A bipolar lane then
            // reads -64 to 63 with 0 in the middle.
            const double n = v > 0.5 ? std::floor(126.0 * v + 1.0) : std::floor(128.0 * v);
            return integer(bipolar ? n - 64.0 : n);
        }
        if (lane.index == 129)
            return integer(v > 0.5 ? 16382.0 * v - 8191.0 : 16384.0 * v - 8192.0);
        // The same idea with 14 bits: 0 gives -8192, 0.5 gives 0 and 1 gives 8191.
        if (lane.index >= 130 && lane.index <= 137)
            return integer(bipolar ? 100.0 * v - 50.0 : 100.0 * v);
        if (lane.index == 138)
            return integer(std::min(std::floor(49.0 * v), 48.0) - 24.0);
        if (lane.index == 139 || lane.index == 140)
            return getParamStringByValueUtf8(lane.index == 139 ? kScaleKeyParam : kScaleParam,
                                             double(float(v)), getEditController());
        return {};
    }
    case Kind::Expression:
        switch (lane.index) {
        case 0: {
            // A value of 0.25 is 0 dB and 1.0 is about +12.0 dB. At 0 the logarithm is minus
            // infinity, which the stream prints as text.
            const double db = 20.0 * std::log10(4.0 * v);
            std::ostringstream text;
            text.setf(std::ios::fixed);
            text.precision(1);
            if (db > 0.0)
                text << '+';
            text << db << " dB";
            return text.str();
        }
        case 4:
            return integer(100.0 * v);
        case 3:
            return integer(Prefs::instance().getBool(Prefs::Bool::ExprYActsBiDirectional) ? 200.0 * v - 100.0
                                                                                          : 100.0 * v);
        default:
            return integer(200.0 * v - 100.0);
        }
    default:
        return {};
    }
}

void AutomationLaneController::showValueText(const Lane& lane, double value)
{
    // Changes the text only. Whether and where the box is visible stays as refreshInfoText last
    // left it.
    if (auto* info = findInfoText())
        info->setInfoText(valueText(lane, value));
}

// --- drags --------------------------------------------------------------------------------------

void AutomationLaneController::controlBeginEdit(CControl* control)
{
    if (auto* clip = getCurrentClip()) {
        // The lane's editMode is read at this moment, so a lane must set its mode before it begins
        // the edit. The base class is told afterwards, with or without a clip.
        if (control == static_cast<CControl*>(attributeLane_))
            beginAttributeEdit(*clip, attributeLane_->editMode);
        else if (control == static_cast<CControl*>(expressionLane_))
            beginExpressionEdit(*clip, *expressionLane_);
        else if (auto* lane = dynamic_cast<AutomationLane*>(control))
            beginAutomationEdit(*clip, *lane);
    }
    NorvaSubController::controlBeginEdit(control);
}

void AutomationLaneController::controlEndEdit(CControl* control)
{
    if (auto* clip = getCurrentClip()) {
        if (control == static_cast<CControl*>(attributeLane_))
            endAttributeEdit(*clip);
        else if (control == static_cast<CControl*>(expressionLane_))
            endExpressionEdit(*clip);
        else if (dynamic_cast<AutomationLane*>(control))
            endAutomationEdit(*clip);
    }
    NorvaSubController::controlEndEdit(control);
}
