#include "source/GUI/PianoRoll/AutomationLaneController.h"

#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/parameter.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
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
constexpr double kMaxCurve = 0.999999999998;
constexpr double kMinCurve = 1e-12;
constexpr double kLastBeat = 3996.0;
constexpr vst3::ParamID kScaleKeyParam = 14000000;
constexpr vst3::ParamID kScaleParam = 14000001;

double clampCurve(double curve)
{
    return curve > kMaxCurve ? kMaxCurve : (curve < kMinCurve ? kMinCurve : curve);
}

AutomationPoints unselectedCopy(const AutomationPoints& points)
{
    AutomationPoints copy(points.begin(), points.end());
    for (auto& point : copy)
        point.selected = false;
    return copy;
}

bool samePoints(const AutomationPoints& a, const AutomationPoints& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const AutomationEvent& x, const AutomationEvent& y) {
                          return x.timeStamp == y.timeStamp && x.value == y.value && x.curve == y.curve;
                      });
}

// `time` held between the nearest unselected points before and after point `index` (0 and `end`
// when there are none).
double timeBetweenNeighbours(const AutomationPoints& points, size_t index, double end, double time)
{
    double lower = 0.0;
    for (size_t k = index; k-- > 0;)
        if (!points[k].selected) {
            lower = std::max(points[k].timeStamp, 0.0);
            break;
        }
    double upper = end;
    for (size_t k = index + 1; k < points.size(); ++k)
        if (!points[k].selected) {
            upper = std::min(points[k].timeStamp, end);
            break;
        }
    return time > upper ? upper : std::max(time, lower);
}

// The lane's value at `time` between its points (the segment curves included).
double laneValueAt(const AutomationPoints& points, double time)
{
    if (points.empty())
        return 0.0;
    if (time <= points.front().timeStamp)
        return points.front().value;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        if (time < b.timeStamp) {
            const double length = b.timeStamp - a.timeStamp;
            const double fall =
                length > 0.0 ? evaluateSegmentCurve(a.curve, time - a.timeStamp, length) : 0.0;
            return a.value + (b.value - a.value) * (1.0 - fall);
        }
    }
    return points.back().value;
}

}  // namespace

AutomationLaneController::AutomationLaneController() = default;

AutomationLaneController::~AutomationLaneController()
{
    for (auto* lane : automationLanes_)
        lane->unregisterViewListener(this);
}

void AutomationLaneController::startListening()
{
    for (const int32_t role : {PianoRollConfig::kAutomationLaneHeight, PianoRollConfig::kAutomationLaneMenu})
        if (const int32_t id = config().paramIds[size_t(role)];
            id != PianoRollConfig::kNoParam && roleParameter(role))
            listenForParamChanges(nullptr, uint32_t(id), true);
}

bool AutomationLaneController::macroLanesShown()
{
    return roleParameter(PianoRollConfig::kShowMacroAutomation) &&
           roleValue(PianoRollConfig::kShowMacroAutomation) == 1.0;
}

int32_t AutomationLaneController::selectedAttribute(const ControllerClipBase& clip) const
{
    return std::clamp(clip.selectedLane.index, 0, kNumNoteAttributes - 1);
}

int32_t AutomationLaneController::selectedExpression(const ControllerClipBase& clip) const
{
    return std::clamp(clip.selectedLane.index, 0, kNumNoteExpressions - 1);
}

void AutomationLaneController::recordStep(std::function<void()> perform, std::function<void()> undo)
{
    if (!undo_)
        return;
    INorvaController* controller = stepsEndRecording() ? controller_ : nullptr;
    undo_->addLambdaAction(
        [controller, perform] {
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
    if (!undo_) {
        perform();
        return;
    }
    {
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
    if (auto* strip = dynamic_cast<AutomationLaneTabContainer*>(view); strip && !tabStrip_) {
        auto* result = NorvaSubController::verifyView(view, attributes, description);
        bindTabStrip(strip);
        return result;
    }
    if (auto* ruler = dynamic_cast<AutomationLaneRuler*>(view); ruler && !ruler_) {
        registerView(view, ruler_);
        ruler_->setController(this);
        bindClip(getCurrentClip());
    } else if (auto* lane = dynamic_cast<AttributeLane*>(view); lane && !attributeLane_) {
        registerView(view, attributeLane_);
        attributeLane_->setController(this);
        bindClip(getCurrentClip());
    } else if (auto* automation = dynamic_cast<AutomationLane*>(view)) {
        if (std::find(automationLanes_.begin(), automationLanes_.end(), automation) ==
            automationLanes_.end()) {
            automation->recordingClip = liveRecordingClip();
            automation->setController(this);
            if (name && name->size() >= 6 && name->compare(0, 5, "Macro") == 0) {
                automation->laneId = std::clamp(int32_t((*name)[5]) + 81, 130, 137);
                macroLanes_.push_back(automation);
                // The macro lanes appear together only in the macro automation view.
                automation->setVisible(macroLanesShown());
            }
            automation->setDirty();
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
    const int32_t macros = config().paramIds[PianoRollConfig::kShowMacroAutomation];
    if (auto* control = dynamic_cast<CControl*>(view);
        control && macros != PianoRollConfig::kNoParam && control->getTag() == macros)
        view->setVisible(false);
    return NorvaSubController::verifyView(view, attributes, description);
}

void AutomationLaneController::onViewWillDelete(CView* view)
{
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
    const auto& lane = clip.selectedLane;
    if (attributeLane_) {
        if (visibility)
            attributeLane_->setVisible(lane.kind == Kind::Attribute);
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
            if (attributeLane_ && lasso->notes.empty() && attributeLane_->editMode != AttributeLane::kLasso &&
                attributeLane_->editMode != AttributeLane::kLassoExtend)
                attributeLane_->updateLassoSelection(none);
            for (size_t i = 0; i < automationLanes_.size(); ++i) {
                auto* lane = automationLanes_[i];
                if (lane->editMode == AutomationLane::kLasso ||
                    lane->editMode == AutomationLane::kLassoExtend)
                    continue;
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
    if (lane && focusOverlay_)
        focusOverlay_->setVisible(false);
}

void AutomationLaneController::lassoLanes(double x, double width, double y, double height)
{
    auto* clip = getCurrentClip();
    if (!clip)
        return;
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
        const std::string text = clip->getTimeSelectionText();
        show(text, allowed && !text.empty());
    };
    const Lane lane = clip->selectedLane;
    const bool macroLanes = clip->isMacroAutomationShown(false);
    if (macroLanes || lane.kind == Kind::Automation) {
        if (automationLanes_.empty())
            return;
        for (auto* view : automationLanes_) {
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
        return std::max(std::clamp(int32_t(float(value) * 127.0f + 0.5f), 0, 127), 1);
    case 3:
        return std::trunc(16.0 * value - 8.0);
    case 5:
        return std::trunc(24.0 * value - 12.0);
    default:
        return 100.0 * value;
    }
}

double AutomationLaneController::getAttributeMinimum(int32_t attribute)
{
    return attribute == 0 ? 1.0 / 127.0 : 0.0;
}

std::string AutomationLaneController::getLaneName(const Lane& lane)
{
    return laneName(lane);
}

std::string AutomationLaneController::valueText(const Lane& lane, double value)
{
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    auto integer = [](double mapped) { return std::to_string(int64_t(std::round(mapped))); };
    auto* clip = getCurrentClip();
    switch (lane.kind) {
    case Kind::Attribute:
        return integer(getAttributeDisplayValue(std::clamp(lane.index, 0, 7), v));
    case Kind::Automation: {
        const bool bipolar = clip && clip->isBipolarLane(lane.index);
        if (lane.index >= 0 && lane.index <= 128) {
            const double n = v > 0.5 ? std::floor(126.0 * v + 1.0) : std::floor(128.0 * v);
            return integer(bipolar ? n - 64.0 : n);
        }
        if (lane.index == 129)
            return integer(v > 0.5 ? 16382.0 * v - 8191.0 : 16384.0 * v - 8192.0);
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
    if (auto* info = findInfoText())
        info->setInfoText(valueText(lane, value));
}

// --- attribute lane -----------------------------------------------------------------------------

void AutomationLaneController::writeAttribute(ControllerClipBase& clip, const MidiNote& note,
                                              int32_t attribute, double value, bool remember)
{
    if (note.noteIndex < 0 || !std::isfinite(value))
        return;
    if (remember && std::find(gesture_.touchedNotes.begin(), gesture_.touchedNotes.end(),
                              size_t(note.noteIndex)) == gesture_.touchedNotes.end()) {
        gesture_.touchedNotes.push_back(size_t(note.noteIndex));
        gesture_.values.push_back(note.attributes[size_t(attribute)]);
    }
    const double minimum = getAttributeMinimum(attribute);
    clip.setNoteAttribute(note.noteIndex, attribute, value > 1.0 ? 1.0 : std::max(value, minimum));
}

void AutomationLaneController::offsetSelectedNoteAttributes(double delta)
{
    auto* clip = getCurrentClip();
    if (!clip || clip->selectedLane.kind != Kind::Attribute || !std::isfinite(delta))
        return;
    const int32_t attribute = selectedAttribute(*clip);
    for (size_t i = 0; i < clip->selectedNotes.size() && i < gesture_.values.size(); ++i)
        writeAttribute(*clip, *clip->selectedNotes[i], attribute, gesture_.values[i] + delta, false);
    if (!clip->selectedNotes.empty() && !gesture_.values.empty())
        showValueText(clip->selectedLane, std::clamp(gesture_.values[0] + delta, 0.0, 1.0));
}

void AutomationLaneController::paintNoteAttribute(double time, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || !attributeLane_ || clip->selectedLane.kind != Kind::Attribute || !std::isfinite(time))
        return;
    const int32_t attribute = selectedAttribute(*clip);
    const bool onlySelected = !clip->selectedNotes.empty();
    const auto notes = clip->noteList();
    for (const auto& note : notes) {
        if (note->timeStamp > time)
            break;
        if (note->timeStamp <= time && time <= note->timeStamp + note->length &&
            (!onlySelected || note->selected))
            writeAttribute(*clip, *note, attribute, value, true);
    }
}

void AutomationLaneController::drawNoteAttributeLine(double startTime, double endTime, double startValue,
                                                     double endValue, double shownValue)
{
    auto* clip = getCurrentClip();
    if (!clip || !attributeLane_ || clip->selectedLane.kind != Kind::Attribute || !(endTime > startTime))
        return;
    showValueText(clip->selectedLane, shownValue);
    const int32_t attribute = selectedAttribute(*clip);
    auto lineValue = [&](double s) {
        return startValue + (s - startTime) / (endTime - startTime) * (endValue - startValue);
    };
    if (!clip->selectedNotes.empty()) {
        const auto selected = clip->selectedNotes;
        for (const auto& note : selected)
            if (startTime <= note->timeStamp && note->timeStamp <= endTime)
                writeAttribute(*clip, *note, attribute, lineValue(note->timeStamp), true);
        return;
    }
    const auto notes = clip->noteList();
    for (const auto& note : notes) {
        if (note->timeStamp > endTime)
            break;
        if (startTime <= note->timeStamp)
            writeAttribute(*clip, *note, attribute, lineValue(note->timeStamp), true);
    }
}

void AutomationLaneController::beginAttributeEdit(ControllerClipBase& clip, int32_t mode)
{
    gesture_.clear();
    gesture_.mode = mode;
    if (mode != AttributeLane::kAdjust)
        return;
    const int32_t attribute = selectedAttribute(clip);
    clip.pruneNoteSelection();
    for (const auto& note : clip.selectedNotes)
        if (note->noteIndex >= 0) {
            gesture_.values.push_back(note->attributes[size_t(attribute)]);
            gesture_.touchedNotes.push_back(size_t(note->noteIndex));
        }
}

void AutomationLaneController::endAttributeEdit(ControllerClipBase& clip)
{
    const int32_t attribute = selectedAttribute(clip);
    std::vector<int64_t> indices(gesture_.touchedNotes.begin(), gesture_.touchedNotes.end());
    std::vector<double> before = gesture_.values;
    gesture_.clear();
    if (indices.empty() || !clip.holdsNoteIndices(indices))
        return;
    std::vector<double> after;
    for (const int64_t index : indices)
        after.push_back(clip.noteList()[size_t(index)]->attributes[size_t(attribute)]);
    if (after == before)
        return;
    auto* lasso = getLassoSelection();
    const Lane lane = clip.selectedLane;
    auto apply = [clipPtr = &clip, lasso, indices, attribute, lane](const std::vector<double>& values) {
        auto& c = *clipPtr;
        if (!c.holdsNoteIndices(indices))
            return;
        if (c.isEditedClip() && lasso)
            lasso->clear();
        for (size_t i = 0; i < indices.size(); ++i)
            c.setNoteAttribute(indices[i], attribute, values[i]);
        if (!c.isMacroAutomationShown(false) && c.selectedLane == lane) {
            c.clearAllSelections();
            c.selectNotesByIndex(indices);
        }
    };
    recordStep([apply, after] { apply(after); }, [apply, before] { apply(before); });
}

// --- expression lane ----------------------------------------------------------------------------

void AutomationLaneController::addExpressionEvent(size_t note, size_t position, double time, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || note >= clip->noteList().size() || !std::isfinite(time) || !std::isfinite(value))
        return;
    const int32_t list = selectedExpression(*clip);
    const int64_t added = clip->insertExpressionEvent(int64_t(note), list, int64_t(position), time,
                                                      std::clamp(value, 0.0, 1.0), 0.5, true);
    if (added < 0)
        return;
    const auto& ref = clip->noteList()[note];
    for (auto& [owner, index] : gesture_.addedExpressionPoints)
        if (owner == ref && index >= size_t(added))
            ++index;
    gesture_.addedExpressionPoints.emplace_back(ref, size_t(added));
}

void AutomationLaneController::eraseExpressionEvent(size_t note, size_t point)
{
    auto* clip = getCurrentClip();
    if (!clip || note >= clip->noteList().size())
        return;
    const int32_t list = selectedExpression(*clip);
    const auto& points = clip->noteList()[note]->expressionEvents[size_t(list)];
    if (point >= points.size())
        return;
    const AutomationEvent removed = points[point];
    auto* lasso = getLassoSelection();
    const Lane shown{Kind::Expression, list};
    auto perform = [clip, lasso, note, point, list, shown] {
        if (clip->selectedLane == shown)
            clip->clearExpressionLaneSelection();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        clip->removeExpressionEvent(int64_t(note), list, int64_t(point));
    };
    auto undo = [clip, lasso, note, point, list, shown, removed] {
        const bool selected = clip->selectedLane == shown;
        if (selected)
            clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        const int64_t index = clip->insertExpressionEvent(int64_t(note), list, int64_t(point),
                                                          removed.timeStamp, removed.value, 0.5, true);
        if (index >= 0 && selected)
            clip->setExpressionEventSelected(int64_t(note), index, true);
    };
    performStep(perform, undo);
}

void AutomationLaneController::eraseSelectedExpressionEvents()
{
    auto* clip = getCurrentClip();
    if (!clip || clip->expressionPointSelection.empty() || !context_)
        return;
    clip->eraseSelectedExpressionEvents(selectedExpression(*clip), undo_, *context_);
}

void AutomationLaneController::resetSelectedExpressionEvents()
{
    auto* clip = getCurrentClip();
    if (!clip || !undo_ || !expressionLane_ || clip->expressionPointSelection.empty())
        return;
    const int32_t list = selectedExpression(*clip);
    // The value a point takes on the empty lane's baseline.
    const double rest = expressionLane_->storedOf(expressionLane_->baselineValue());
    struct SavedPoint
    {
        int64_t note;
        int64_t point;
        double value;
    };
    std::vector<SavedPoint> saved;
    for (const auto& [note, point] : clip->expressionPointSelection)
        if (note && note->noteIndex >= 0 && point >= 0 &&
            size_t(point) < note->expressionEvents[size_t(list)].size())
            saved.push_back(
                {note->noteIndex, point, note->expressionEvents[size_t(list)][size_t(point)].value});
    if (saved.empty())
        return;
    auto* lasso = getLassoSelection();
    const Lane shown{Kind::Expression, list};
    // Each point at its own time, reset or back at its value, and selected again; points that no
    // longer fit the clip are skipped.
    auto apply = [clip, lasso, list, rest, saved, shown](bool reset) {
        clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        for (const SavedPoint& entry : saved) {
            if (size_t(entry.note) >= clip->noteList().size())
                continue;
            const auto& points = clip->noteList()[size_t(entry.note)]->expressionEvents[size_t(list)];
            if (size_t(entry.point) < points.size())
                clip->setExpressionEvent(entry.note, list, entry.point, points[size_t(entry.point)].timeStamp,
                                         reset ? rest : entry.value, -1.0);
        }
        if (clip->selectedLane != shown)
            return;
        for (const SavedPoint& entry : saved)
            if (size_t(entry.note) < clip->noteList().size())
                clip->setExpressionEventSelected(entry.note, entry.point, true);
    };
    performStep([apply] { apply(true); }, [apply] { apply(false); });
}

void AutomationLaneController::moveSelectedExpressionEvents(double timeDelta, double valueDelta)
{
    auto* clip = getCurrentClip();
    if (!clip || !std::isfinite(timeDelta) || !std::isfinite(valueDelta))
        return;
    const int32_t list = selectedExpression(*clip);
    const auto selection = clip->expressionPointSelection;
    for (size_t i = 0; i < selection.size() && i < gesture_.times.size(); ++i) {
        const auto& [note, point] = selection[i];
        if (!note || note->noteIndex < 0)
            continue;
        const auto& points = note->expressionEvents[size_t(list)];
        if (point < 0 || size_t(point) >= points.size())
            continue;
        const double time =
            timeBetweenNeighbours(points, size_t(point), note->length, gesture_.times[i] + timeDelta);
        double value = list == 0
                           ? std::pow(std::clamp(std::sqrt(gesture_.values[i]) + valueDelta, 0.0, 1.0), 2.0)
                           : std::clamp(gesture_.values[i] + valueDelta, 0.0, 1.0);
        value = std::clamp(value, 0.0, 1.0);
        clip->setExpressionEvent(note->noteIndex, list, point, time, value, -1.0);
    }
}

bool AutomationLaneController::offsetExpressionEventCurve(size_t note, size_t point, double delta)
{
    auto* clip = getCurrentClip();
    if (!clip || note >= clip->noteList().size() || !std::isfinite(delta))
        return false;
    const int32_t list = selectedExpression(*clip);
    const auto& points = clip->noteList()[note]->expressionEvents[size_t(list)];
    if (point >= points.size())
        return false;
    const double start = gesture_.values.empty() ? points[point].curve : gesture_.values[0];
    return clip->setExpressionEventCurve(int64_t(note), list, int64_t(point), clampCurve(start + delta));
}

void AutomationLaneController::beginExpressionEdit(ControllerClipBase& clip, const ExpressionLane& lane)
{
    const auto added = gesture_.addedExpressionPoints;
    gesture_.clear();
    gesture_.mode = lane.editMode;
    const int32_t list = selectedExpression(clip);
    gesture_.lane = list;
    auto snapshot = [&](const MidiNote& note, int64_t point) {
        const auto& points = note.expressionEvents[size_t(list)];
        if (point >= 0 && size_t(point) < points.size()) {
            gesture_.times.push_back(points[size_t(point)].timeStamp);
            gesture_.values.push_back(points[size_t(point)].value);
        }
    };
    switch (lane.editMode) {
    case ExpressionLane::kNewPoint:
        // The point was added just before the drag began.
        if (!added.empty()) {
            gesture_.addedExpressionPoints = {added.back()};
            snapshot(*added.back().first, int64_t(added.back().second));
        }
        break;
    case ExpressionLane::kMoveSelection:
        for (const auto& [note, point] : clip.expressionPointSelection)
            if (note)
                snapshot(*note, point);
        break;
    case ExpressionLane::kCurve:
        gesture_.note = lane.hoverNote;
        gesture_.point = lane.hoverSegment;
        if (lane.hoverNote >= 0 && size_t(lane.hoverNote) < clip.noteList().size()) {
            const auto& points = clip.noteList()[size_t(lane.hoverNote)]->expressionEvents[size_t(list)];
            if (lane.hoverSegment >= 0 && size_t(lane.hoverSegment) < points.size())
                gesture_.values.push_back(points[size_t(lane.hoverSegment)].curve);
        }
        break;
    default:
        break;
    }
}

void AutomationLaneController::endExpressionEdit(ControllerClipBase& clip)
{
    Gesture g = std::move(gesture_);
    gesture_.clear();
    const int32_t list = g.lane;
    if (list < 0)
        return;
    auto* lasso = getLassoSelection();
    const Lane shown{Kind::Expression, list};
    struct Point
    {
        int64_t note;
        int64_t point;
        double time;
        double value;
        double oldTime;
        double oldValue;
    };
    auto reselect = [shown](ControllerClipBase& c, const std::vector<Point>& points) {
        if (c.selectedLane != shown || c.isMacroAutomationShown(false))
            return;
        c.clearAllSelections();
        for (const Point& p : points)
            c.setExpressionEventSelected(p.note, p.point, true);
    };
    if (g.mode == ExpressionLane::kNewPoint) {
        std::vector<Point> points;
        for (const auto& [note, point] : g.addedExpressionPoints)
            if (note->noteIndex >= 0 && point < note->expressionEvents[size_t(list)].size()) {
                const auto& event = note->expressionEvents[size_t(list)][point];
                points.push_back({note->noteIndex, int64_t(point), event.timeStamp, event.value, 0.0, 0.0});
            }
        if (points.empty())
            return;
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
            return a.note != b.note ? a.note < b.note : a.point < b.point;
        });
        auto perform = [c = &clip, lasso, points, list, reselect] {
            if (c->isEditedClip() && lasso)
                lasso->clear();
            for (const Point& p : points)
                c->insertExpressionEvent(p.note, list, p.point, p.time, p.value, 0.5, true);
            reselect(*c, points);
        };
        auto undo = [c = &clip, lasso, points, list] {
            c->clearExpressionLaneSelection();
            if (c->isEditedClip() && lasso)
                lasso->clear();
            for (auto p = points.rbegin(); p != points.rend(); ++p)
                c->removeExpressionEvent(p->note, list, p->point);
        };
        recordStep(perform, undo);
        return;
    }
    if (g.mode == ExpressionLane::kMoveSelection) {
        std::vector<Point> points;
        bool changedAny = false;
        const auto& selection = clip.expressionPointSelection;
        for (size_t i = 0; i < selection.size() && i < g.times.size(); ++i) {
            const auto& [note, point] = selection[i];
            if (!note || note->noteIndex < 0 || point < 0 ||
                size_t(point) >= note->expressionEvents[size_t(list)].size())
                continue;
            const auto& event = note->expressionEvents[size_t(list)][size_t(point)];
            points.push_back({note->noteIndex, point, event.timeStamp, event.value, g.times[i], g.values[i]});
            changedAny = changedAny || event.timeStamp != g.times[i] || event.value != g.values[i];
        }
        if (!changedAny)
            return;
        auto setAll = [c = &clip, lasso, points, list, reselect](bool after) {
            if (c->isEditedClip() && lasso)
                lasso->clear();
            for (const Point& p : points)
                c->setExpressionEvent(p.note, list, p.point, after ? p.time : p.oldTime,
                                      after ? p.value : p.oldValue, -1.0);
            reselect(*c, points);
        };
        recordStep([setAll] { setAll(true); }, [setAll] { setAll(false); });
        return;
    }
    if (g.mode == ExpressionLane::kCurve && !g.values.empty() && g.note >= 0 &&
        size_t(g.note) < clip.noteList().size()) {
        const auto& points = clip.noteList()[size_t(g.note)]->expressionEvents[size_t(list)];
        if (g.point < 0 || size_t(g.point) >= points.size())
            return;
        const double now = points[size_t(g.point)].curve;
        const double start = g.values[0];
        if (now == start)
            return;
        const int64_t note = g.note;
        const int64_t point = g.point;
        recordStep(
            [c = &clip, note, point, list, now] { c->setExpressionEventCurve(note, list, point, now); },
            [c = &clip, note, point, list, start] { c->setExpressionEventCurve(note, list, point, start); });
    }
}

// --- automation lanes ---------------------------------------------------------------------------

int32_t AutomationLaneController::addAutomationEvent(int32_t lane, size_t position, double time, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || !std::isfinite(time) || !std::isfinite(value))
        return -1;
    const int64_t added = clip->insertAutomationEvent(lane, position, std::clamp(time, 0.0, kLastBeat),
                                                      std::clamp(value, 0.0, 1.0));
    if (added < 0)
        return -1;
    for (size_t& index : gesture_.addedAutomationPoints)
        if (index >= size_t(added))
            ++index;
    gesture_.addedAutomationPoints.push_back(size_t(added));
    return int32_t(added);
}

void AutomationLaneController::drawAutomationStep(int32_t lane, double time, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || !std::isfinite(time) || !std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    const int32_t division = std::max(clip->gridDivision, 1);
    const double s = std::floor(time * division) / division;
    const double e = s + 1.0 / division;
    const AutomationPoints* points = clip->lanes[size_t(lane)].get();
    const size_t count = points ? points->size() : 0;
    if (count >= 2) {
        size_t i = 0;
        while (i < count && (*points)[i].timeStamp < s)
            ++i;
        if (i < count && (*points)[i].timeStamp == s) {
            while (i + 1 < count && (*points)[i + 1].timeStamp == s)
                ++i;
            if (i + 1 < count && (*points)[i + 1].timeStamp == e &&
                (*points)[i + 1].value == (*points)[i].value) {
                clip->setAutomationEvent(lane, i, s, value);
                clip->setAutomationEvent(lane, i + 1, e, value);
                return;
            }
        }
    }
    const double base = clip->isBipolarLane(lane) ? 0.5 : 0.0;
    size_t first = 0;
    size_t last = 0;
    double before = base;
    double after = base;
    if (count == 0) {
        // Nothing to keep around the step.
    } else if (e < points->front().timeStamp) {
        before = after = points->front().value;
    } else if (s > points->back().timeStamp) {
        first = last = count;
        before = after = points->back().value;
    } else {
        const auto& p = *points;
        if (s < p.front().timeStamp) {
            first = 0;
            before = p.front().value;
        } else {
            size_t k = 0;
            while (k < count && p[k].timeStamp < s)
                ++k;
            if (k < count && p[k].timeStamp == s) {
                first = k + 1;
                before = p[k].value;
            } else {
                first = k;
                before = laneValueAt(p, s);
            }
        }
        size_t k = first;
        while (k < count && p[k].timeStamp < e)
            ++k;
        if (k < count && p[k].timeStamp == e) {
            while (k + 1 < count && p[k + 1].timeStamp == e)
                ++k;
            last = k;
            after = p[k].value;
        } else if (k < count) {
            last = k;
            after = laneValueAt(p, e);
        } else {
            last = count;
            after = p.back().value;
        }
    }
    AutomationPoints replacement;
    auto same = [](const AutomationEvent& p, double t, double v) { return p.timeStamp == t && p.value == v; };
    if (!(first > 0 && same((*points)[first - 1], s, before)))
        replacement.push_back({s, before, 0.5, false});
    replacement.push_back({s, value, 0.5, false});
    replacement.push_back({e, value, 0.5, false});
    if (!(last < count && same((*points)[last], e, after)))
        replacement.push_back({e, after, 0.5, false});
    if (!clip->replaceAutomationEvents(lane, first, last, replacement))
        return;
    auto& added = gesture_.addedAutomationPoints;
    std::erase_if(added, [&](size_t index) { return index >= first && index < last; });
    for (size_t& index : added)
        if (index >= last)
            index = size_t(int64_t(index) + int64_t(replacement.size()) + int64_t(first) - int64_t(last));
    for (size_t k = 0; k < replacement.size(); ++k)
        added.push_back(first + k);
}

void AutomationLaneController::eraseAutomationEvent(int32_t lane, size_t point, bool inGesture)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || !clip->lanes[size_t(lane)] ||
        point >= clip->lanes[size_t(lane)]->size())
        return;
    if (inGesture) {
        clip->removeAutomationEvent(lane, point);
        std::erase(gesture_.addedAutomationPoints, point);
        for (size_t& index : gesture_.addedAutomationPoints)
            if (index > point)
                --index;
        return;
    }
    const AutomationEvent removed = (*clip->lanes[size_t(lane)])[point];
    auto* lasso = getLassoSelection();
    auto perform = [clip, lasso, lane, point] {
        if (clip->selectedAutomationLane == lane)
            clip->clearAutomationEventSelection();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        clip->removeAutomationEvent(lane, point);
    };
    auto undo = [clip, lasso, lane, point, removed] {
        const bool active = clip->isAutomationLaneActive(lane);
        if (active)
            clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        const int64_t index = clip->insertAutomationEvent(lane, point, removed.timeStamp, removed.value);
        if (index >= 0 && active) {
            const int64_t restored[] = {index};
            clip->reselectAutomationPoints(lane, restored);
        }
    };
    performStep(perform, undo);
}

void AutomationLaneController::performSelectionAction(int32_t action)
{
    auto* clip = getCurrentClip();
    if (!clip || !context_ || action < 0 ||
        action > int32_t(ControllerClipBase::SelectionAction::ScaleTime50))
        return;
    using Action = ControllerClipBase::SelectionAction;
    if (action == int32_t(Action::Paste)) {
        const auto& clipboard = context_->clipEditClipboard;
        if (clipboard.lanes.empty())
            return;
        clip_time_selection::recompute(*clip);
        if (!(clip->timeSelection.start >= 0.0 && clip->timeSelection.start <= clip->timeSelection.end))
            return;
    }
    clip->performSelectionAction(Action(action), undo_, *context_);
}

void AutomationLaneController::moveSelectedAutomationEvents(int32_t lane, double timeDelta, double valueDelta)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || clip->selectedAutomationPoints.empty() ||
        !clip->lanes[size_t(lane)] || !std::isfinite(timeDelta) || !std::isfinite(valueDelta))
        return;
    const auto& points = *clip->lanes[size_t(lane)];
    std::vector<ControllerClipBase::PointMove> moves;
    const auto& selection = clip->selectedAutomationPoints;
    for (size_t i = 0; i < selection.size() && i < gesture_.times.size(); ++i) {
        const int64_t p = selection[i];
        if (p < 0 || size_t(p) >= points.size())
            continue;
        const double time =
            timeBetweenNeighbours(points, size_t(p), kLastBeat, gesture_.times[i] + timeDelta);
        double value = std::clamp(gesture_.values[i] + valueDelta, 0.0, 1.0);
        const int32_t steps = lane == 138 ? 48 : lane == 139 ? 12 : lane == 140 ? 64 : 0;
        if (steps > 0)
            value = std::min(std::floor((steps + 1) * value), double(steps)) / steps;
        moves.push_back({uint64_t(p), time, value});
    }
    clip->setAutomationEvents(lane, std::move(moves), timeDelta > 0.0);
}

bool AutomationLaneController::offsetAutomationEventCurve(int32_t lane, size_t point, double delta)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || !clip->lanes[size_t(lane)] ||
        point >= clip->lanes[size_t(lane)]->size() || !std::isfinite(delta))
        return false;
    const double start =
        gesture_.values.empty() ? (*clip->lanes[size_t(lane)])[point].curve : gesture_.values[0];
    return clip->setAutomationEventCurve(lane, point, clampCurve(start + delta));
}

void AutomationLaneController::beginAutomationEdit(ControllerClipBase& clip, const AutomationLane& view)
{
    const auto added = gesture_.addedAutomationPoints;
    gesture_.clear();
    gesture_.mode = view.editMode;
    gesture_.lane = view.laneId;
    const int32_t lane = view.laneId;
    if (!isAutomationDest(lane))
        return;
    const AutomationPoints* points = clip.lanes[size_t(lane)].get();
    auto snapshot = [&](int64_t index) {
        if (points && index >= 0 && size_t(index) < points->size()) {
            gesture_.times.push_back((*points)[size_t(index)].timeStamp);
            gesture_.values.push_back((*points)[size_t(index)].value);
        }
    };
    switch (view.editMode) {
    case AutomationLane::kNewPoint: {
        // The point was added just before the drag began: the lane before it is the lane without
        // it.
        if (!added.empty())
            gesture_.addedAutomationPoints = {added.back()};
        const auto own = gesture_.addedAutomationPoints;
        for (const size_t index : own)
            snapshot(int64_t(index));
        if (points) {
            AutomationPoints before = unselectedCopy(*points);
            for (const size_t index : own)
                if (index < before.size())
                    before.erase(before.begin() + std::ptrdiff_t(index));
            if (!before.empty())
                gesture_.laneBefore = std::move(before);
        }
        break;
    }
    case AutomationLane::kMoveSelection:
    case AutomationLane::kDraw:
        for (const int64_t index : clip.selectedAutomationPoints)
            snapshot(index);
        if (points)
            gesture_.laneBefore = unselectedCopy(*points);
        if (clip.selectedAutomationLane == lane)
            gesture_.selectedBefore = clip.selectedAutomationPoints;
        break;
    case AutomationLane::kCurve:
        gesture_.point = view.hoverSegment;
        if (points && view.hoverSegment >= 0 && size_t(view.hoverSegment) < points->size())
            gesture_.values.push_back((*points)[size_t(view.hoverSegment)].curve);
        break;
    default:
        break;
    }
}

void AutomationLaneController::endAutomationEdit(ControllerClipBase& clip)
{
    Gesture g = std::move(gesture_);
    gesture_.clear();
    const int32_t lane = g.lane;
    if (!isAutomationDest(lane))
        return;
    const AutomationPoints* points = clip.lanes[size_t(lane)].get();
    if (g.mode == AutomationLane::kCurve) {
        if (g.values.empty() || !points || g.point < 0 || size_t(g.point) >= points->size())
            return;
        const double now = (*points)[size_t(g.point)].curve;
        const double start = g.values[0];
        if (now == start)
            return;
        const auto index = uint64_t(g.point);
        recordStep([c = &clip, lane, index, now] { c->setAutomationEventCurve(lane, index, now); },
                   [c = &clip, lane, index, start] { c->setAutomationEventCurve(lane, index, start); });
        return;
    }
    if (g.mode != AutomationLane::kNewPoint && g.mode != AutomationLane::kMoveSelection &&
        g.mode != AutomationLane::kDraw)
        return;
    if (g.mode == AutomationLane::kDraw && points && !g.addedAutomationPoints.empty()) {
        // Inner points of the stroke that lie on a flat run carry nothing.
        const auto [low, high] =
            std::minmax_element(g.addedAutomationPoints.begin(), g.addedAutomationPoints.end());
        for (size_t k = std::min(*high, points->size() < 2 ? 0 : points->size() - 2); k > *low; --k)
            if ((*points)[k].value == (*points)[k - 1].value &&
                (*points)[k].value == (*points)[k + 1].value &&
                (*points)[k].timeStamp > (*points)[k - 1].timeStamp)
                clip.removeAutomationEvent(lane, k);
        points = clip.lanes[size_t(lane)].get();
    }
    std::optional<AutomationPoints> after;
    if (points && !points->empty())
        after = unselectedCopy(*points);
    const bool same =
        after.has_value() == g.laneBefore.has_value() && (!after || samePoints(*after, *g.laneBefore));
    if (same)
        return;
    std::vector<int64_t> selectedAfter =
        clip.selectedAutomationLane == lane ? clip.selectedAutomationPoints : std::vector<int64_t>{};
    if (g.mode == AutomationLane::kDraw && selectedAfter.empty())
        for (const size_t index : g.addedAutomationPoints)
            selectedAfter.push_back(int64_t(index));
    auto* lasso = getLassoSelection();
    auto install = [c = &clip, lasso, lane](const std::optional<AutomationPoints>& content,
                                            const std::vector<int64_t>& selected) {
        const bool active = c->isAutomationLaneActive(lane);
        if (c->isEditedClip() && lasso)
            lasso->clear();
        if (active)
            c->clearAllSelections();
        if (content)
            c->setAutomationLane(lane, *content);
        else
            c->removeAutomationLane(lane);
        if (!active || !content)
            return;
        std::vector<int64_t> valid;
        for (const int64_t index : selected)
            if (index >= 0 && size_t(index) < content->size())
                valid.push_back(index);
        if (!valid.empty())
            c->reselectAutomationPoints(lane, valid);
    };
    auto before = g.laneBefore;
    auto selectedBefore = g.selectedBefore;
    recordStep([install, after, selectedAfter] { install(after, selectedAfter); },
               [install, before, selectedBefore] { install(before, selectedBefore); });
}

// --- drags --------------------------------------------------------------------------------------

void AutomationLaneController::controlBeginEdit(CControl* control)
{
    if (auto* clip = getCurrentClip()) {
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
