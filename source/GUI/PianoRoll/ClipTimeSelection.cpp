/*
 * Derives a clip's time selection from its selected notes and stores the flags telling which areas
 * the range covers. has() runs recompute() first, which takes the span from selectedNotesRange()
 * when the clip has asked for it, so callers see a current range.
 */
#include "source/GUI/PianoRoll/ClipTimeSelection.h"

#include <algorithm>

namespace clip_time_selection {

std::optional<std::pair<double, double>> selectedNotesRange(const ControllerClipBase& clip)
{
    std::optional<std::pair<double, double>> range;
    for (const auto& note : clip.noteList()) {
        if (!note->selected)
            continue;
        // The first selected note seeds the range; notes at 1 to 2 and 4 to 6 give 1 to 6.
        if (!range)
            range = std::make_pair(note->timeStamp, note->endTime());
        range->first = std::min(range->first, note->timeStamp);
        range->second = std::max(range->second, note->endTime());
    }
    return range;
}

void recompute(ControllerClipBase& clip)
{
    if (!clip.timeSelectionFollowsNotes)
        return;
    // Reset first, so the work is done once per request.
    clip.timeSelectionFollowsNotes = false;
    const auto range = selectedNotesRange(clip);
    // A start of -1 means no selection, which has() rejects.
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
    clip.clearAllSelections();
}

namespace {

bool& rangeFlagOf(ControllerClipBase& clip, int32_t flag)
{
    if (flag == ControllerClipBase::kRangeNotes)
        return clip.timeSelectionIncludesNotes;
    if (flag == ControllerClipBase::kRangeAutomationLane)
        return clip.timeSelectionIncludesLane;
    if (flag >= ControllerClipBase::kRangeFirstMacroLane && flag < ControllerClipBase::kRangeLaneArea)
        return clip.macroLaneRangeFlags[size_t(flag - ControllerClipBase::kRangeFirstMacroLane)];
    // Any flag not matched above shares this one.
    return clip.timeSelectionActive;
}

}  // namespace

void setRangeFlag(ControllerClipBase& clip, int32_t flag, bool value)
{
    bool& stored = rangeFlagOf(clip, flag);
    if (stored == value)
        return;
    stored = value;
    clip.changed(ControllerClipBase::kTimeSelectionChanged);
}

}  // namespace clip_time_selection
