#include "source/GUI/PianoRoll/ClipTimeSelection.h"

#include <algorithm>

namespace clip_time_selection {

std::optional<std::pair<double, double>> selectedNotesRange(const ControllerClipBase& clip)
{
    std::optional<std::pair<double, double>> range;
    for (const auto& note : clip.noteList()) {
        if (!note->selected)
            continue;
        if (!range)
            range = std::make_pair(note->timeStamp, note->endTime());
        range->first = std::min(range->first, note->timeStamp);
        range->second = std::max(range->second, note->endTime());
    }
    return range;
}

void recompute(ControllerClipBase& clip)
{
    if (!clip.timeSelection.recompute)
        return;
    clip.timeSelection.recompute = false;
    const auto range = selectedNotesRange(clip);
    clip.timeSelection.start = range ? range->first : -1.0;
    clip.timeSelection.end = range ? range->second : -1.0;
}

bool has(ControllerClipBase& clip)
{
    recompute(clip);
    return clip.timeSelection.start >= 0.0 && clip.timeSelection.start <= clip.timeSelection.end;
}

void clearAll(ControllerClipBase& clip)
{
    bool notes = false;
    bool expressions = false;
    bool tuning = false;
    for (const auto& note : clip.noteList()) {
        notes = notes || note->selected;
        note->selected = false;
        for (size_t list = 0; list < note->expressionEvents.size(); ++list)
            for (auto& point : note->expressionEvents[list]) {
                if (point.selected)
                    (list == size_t(NoteExpression::Tuning) ? tuning : expressions) = true;
                point.selected = false;
            }
    }
    bool automation = false;
    for (auto& lane : clip.lanes)
        if (lane)
            for (auto& point : *lane) {
                automation = automation || point.selected;
                point.selected = false;
            }
    if (notes)
        clip.changed(ControllerClipBase::kNoteSelectionChanged);
    if (expressions)
        clip.changed(ControllerClipBase::kExpressionSelectionChanged);
    if (tuning)
        clip.changed(ControllerClipBase::kPitchExpressionSelectionChanged);
    if (automation)
        clip.changed(ControllerClipBase::kAutomationSelectionChanged);
    auto& selection = clip.timeSelection;
    if (selection.start != -1.0 || selection.end != -1.0 || selection.recompute) {
        selection = {};
        clip.changed(ControllerClipBase::kTimeSelectionChanged);
    }
}

void setRangeFlag(ControllerClipBase& clip, int32_t flag, bool value)
{
    auto& stored = clip.timeRangeFlags[size_t(flag)];
    if (stored == value)
        return;
    stored = value;
    clip.changed(ControllerClipBase::kTimeSelectionChanged);
}

}  // namespace clip_time_selection
