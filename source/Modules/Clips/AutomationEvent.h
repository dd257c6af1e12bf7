// A point of an automation lane or of a note's expression list, and the capacity rule that every
// way of building a clip follows, so that the processor's copy of a clip always has at least the
// room of the controller's copy and can take the same insertions without growing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

struct AutomationEvent
{
    double timeStamp = 0.0;  // beats: clip time in a lane, note-relative in an expression list
    double value = 0.0;      // 0..1
    double curve = 0.5;      // shape of the segment to the next point; 0.5 is straight
    bool selected = false;   // editor selection; during recording, "kept by a compaction"
};

using AutomationPoints = std::vector<AutomationEvent>;

namespace clip_capacity {

// Room for a list of points built from `count` points: none for an empty list, else a quarter
// more and a few spare.
inline size_t forPoints(size_t count)
{
    return count == 0 ? 0 : count + count / 4 + 8;
}

// Room for a timeline built from `count` items: at least 64 items.
inline size_t forTimeline(size_t count)
{
    return std::max<size_t>(64, count + count / 4);
}

// A copy of a list keeps at least the room of its source.
inline size_t forCopy(size_t sourceCapacity, size_t ruleCapacity)
{
    return std::max(sourceCapacity, ruleCapacity);
}

}  // namespace clip_capacity

// A copy of the points with at least the source's room.
inline AutomationPoints copyPoints(const AutomationPoints& source)
{
    AutomationPoints copy;
    copy.reserve(clip_capacity::forCopy(source.capacity(), clip_capacity::forPoints(source.size())));
    copy.assign(source.begin(), source.end());
    return copy;
}
