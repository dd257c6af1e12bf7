// Edits of several lane points at once: moving a set of points, resetting the selected points of
// the current lane, and erasing the selected points of an expression list, each of the last two
// as one undo step.
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/UndoManager.h"

#include <algorithm>
#include <map>

// Applies the moves one by one through setAutomationEvent in index order, or in reverse when
// descending is set. Moves for points 5, 2 and 9 run as 2, 5, 9, or as 9, 5, 2. The vector is
// taken by value, so sorting leaves the caller's list alone.
void ControllerClipBase::setAutomationEvents(int32_t lane, std::vector<PointMove> moves, bool descending)
{
    std::sort(moves.begin(), moves.end(),
              [](const PointMove& a, const PointMove& b) { return a.index < b.index; });
    if (descending)
        std::reverse(moves.begin(), moves.end());
    for (const PointMove& move : moves)
        setAutomationEvent(lane, move.index, move.time, move.value);
}

void ControllerClipBase::resetSelectedAutomationEvents(UndoManager* undo, ControllerContext& context)
{
    const int32_t lane = selectedAutomationLane;
    if (!isAutomationDest(lane) || selectedAutomationPoints.empty() || !lanes[size_t(lane)] ||
        lanes[size_t(lane)]->empty())
        return;
    const std::vector<int64_t> indices = selectedAutomationPoints;
    // Kept parallel to indices: an index outside the lane gets a 0.0 placeholder, so values[i]
    // still belongs to indices[i].
    std::vector<double> values;
    for (const int64_t index : indices)
        values.push_back(index >= 0 && size_t(index) < lanes[size_t(lane)]->size()
                             ? (*lanes[size_t(lane)])[size_t(index)].value
                             : 0.0);
    // A bipolar lane rests at its midpoint, any other lane at zero.
    const double rest = isBipolarLane(lane) ? 0.5 : 0.0;
    // Shared by redo (true) and undo (false). The lists are captured by value, but this and the
    // lasso are plain pointers and must outlive the undo action.
    auto apply = [this, lane, indices, values, rest, lasso = context.lassoSelection.get()](bool reset) {
        // Read before the selections are cleared; the points are reselected at the end only if
        // their lane was still the selected one.
        const bool current = selectedAutomationLane == lane;
        if (current)
            clearAllSelections();
        if (isEditedClip() && lasso)
            lasso->clear();
        const auto* points = lanes[size_t(lane)].get();
        // Indices are checked again because the lane may have a different length by now. Only the
        // value is replaced; the time is the point's present one.
        for (size_t i = 0; i < indices.size(); ++i)
            if (points && indices[i] >= 0 && size_t(indices[i]) < points->size())
                setAutomationEvent(lane, uint64_t(indices[i]), (*points)[size_t(indices[i])].timeStamp,
                                   reset ? rest : values[i]);
        if (current)
            reselectAutomationPoints(lane, indices);
    };
    // The first reset writes directly instead of calling apply, so the selection and lasso stay as
    // they are.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= 0 && size_t(indices[i]) < lanes[size_t(lane)]->size())
            setAutomationEvent(lane, uint64_t(indices[i]),
                               (*lanes[size_t(lane)])[size_t(indices[i])].timeStamp, rest);
    if (undo)
        undo->addLambdaAction([apply] { apply(true); }, [apply] { apply(false); });
}

void ControllerClipBase::eraseSelectedExpressionEvents(int32_t list, UndoManager* undo,
                                                       ControllerContext& context)
{
    if (list < 0 || list >= kNumNoteExpressions)
        return;
    const bool tuning = list == int32_t(NoteExpression::Tuning);
    const auto& selection = tuning ? tuningPointSelection : expressionPointSelection;
    if (selection.empty())
        return;
    // By note index, the selected points with their copies, in ascending point order.
    std::map<int64_t, std::map<int64_t, AutomationEvent>> saved;
    for (const auto& [note, point] : selection) {
        if (!note || note->noteIndex < 0 || point < 0 ||
            size_t(point) >= note->expressionEvents[size_t(list)].size())
            continue;
        // The copy is stored unselected; restore selects the points again in a separate pass.
        AutomationEvent copy = note->expressionEvents[size_t(list)][size_t(point)];
        copy.selected = false;
        // Keyed by note index, so the undo lambdas hold no note pointers.
        saved[note->noteIndex][point] = copy;
    }
    if (saved.empty())
        return;
    const LaneTab shown{LaneKind::Expression, list};
    auto erase = [this, list, tuning, saved, shown, lasso = context.lassoSelection.get()] {
        if (tuning)
            clearPitchExpressionSelection();
        else if (selectedLane == shown)
            clearExpressionLaneSelection();
        if (isEditedClip() && lasso)
            lasso->clear();
        // Highest point first, so a removal doesn't shift those still to go. With points 1 and 3,
        // removing 1 first would leave the old 3 at index 2.
        for (const auto& [note, points] : saved)
            for (auto point = points.rbegin(); point != points.rend(); ++point)
                removeExpressionEvent(note, list, point->first);
        changed(kLanesChanged);
    };
    auto restore = [this, list, tuning, saved, shown, lasso = context.lassoSelection.get()] {
        clearAllSelections();
        if (isEditedClip() && lasso)
            lasso->clear();
        // Ascending order puts each point back at its old index: 1 goes in before 3, which then
        // lands in its original place.
        for (const auto& [note, points] : saved)
            for (const auto& [index, point] : points)
                insertExpressionEvent(note, list, index, point.timeStamp, point.value, point.curve, true);
        if (!tuning)
            setSelectedLane(shown);
        // Selecting waits until every point is back, so the indices are final.
        for (const auto& [note, points] : saved)
            for (const auto& [index, point] : points) {
                if (tuning)
                    setPitchExpressionEventSelected(note, index, true);
                else
                    setExpressionEventSelected(note, index, true);
            }
    };
    if (!undo) {
        erase();
        return;
    }
    {
        // The scope covers only this first erase and ends before the action is added.
        UndoManager::BusyScope busy(*undo);
        erase();
    }
    undo->addLambdaAction(erase, restore);
}
