// The selection state of a clip that the piano roll's frame reads and clears: the selected
// notes' span, the time selection brought up to date from them, and clearing every selection.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"

#include <optional>
#include <utility>

namespace clip_time_selection {

// Earliest start and latest end of the selected notes; none without a selected note.
std::optional<std::pair<double, double>> selectedNotesRange(const ControllerClipBase& clip);
// When the clip asks for it, the time selection becomes the selected notes' span (or none).
void recompute(ControllerClipBase& clip);
// The time selection as stored (recomputed first when asked); none unless 0 <= start <= end.
bool has(ControllerClipBase& clip);
// Notes, expression points, tuning points, automation points and the time selection are
// deselected, each change announced with its code.
void clearAll(ControllerClipBase& clip);
// Stores a range flag; code 31 when it changed.
void setRangeFlag(ControllerClipBase& clip, int32_t flag, bool value);

}  // namespace clip_time_selection
