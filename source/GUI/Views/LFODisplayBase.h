#pragma once

#include "source/DSP/QueuedMessage.h"

#include <cstdint>
#include <utility>
#include <vector>

// What the LFO page asks of a shape display (curve or path) when a modulation source is dropped
// on it: which points or segments the source would move.
class LFODisplayBase
{
public:
    // What the pointer is over during a modulation-source drag.
    enum DropTargetKind : int32_t
    {
        kDropX = 0,
        kDropY = 1,
        kDropHandle = 2,
        kDropNothing = 3
    };

    virtual ~LFODisplayBase() = default;

    // (point indices, segment indices): the selected points while a selection is active,
    // otherwise the hovered point or the hovered handle's segment alone; both empty when nothing
    // is hovered.
    virtual std::pair<std::vector<int32_t>, std::vector<int32_t>> getModulationTargets() = 0;
    // The hovered point or the hovered handle's segment; -1 for none.
    virtual int32_t getHoveredIndex() = 0;
    virtual int32_t getDropTargetKind() = 0;
};

// A selected point of a shape display with its weight and its pixel position at the start of a
// move.
struct LFOSelectionEntry
{
    double weight;
    double x;
    double y;
    int32_t index;
};

// The modulation targets of a display: the selected points when a selection is given, otherwise
// the hovered point or the hovered handle's segment (handles count from `handleBase`).
inline std::pair<std::vector<int32_t>, std::vector<int32_t>>
modulationTargetsOf(const std::vector<LFOSelectionEntry>* selection, int32_t hovered, int32_t handleBase)
{
    std::pair<std::vector<int32_t>, std::vector<int32_t>> targets;
    if (selection) {
        for (const auto& e : *selection)
            targets.first.push_back(e.index);
    } else if (hovered >= handleBase) {
        targets.second.push_back(hovered - handleBase);
    } else if (hovered >= 0) {
        targets.first.push_back(hovered);
    }
    return targets;
}

// One LFO point-modulation assignment as the shape displays read it: the bus that moves which
// coordinate of which point of which LFO, and the span the bus covers with the share of it that
// lies below the unmodulated position.
struct LFOPointModView
{
    int32_t busID = 0;
    int32_t lfoID = 0;
    int32_t lfoType = 0;  // 0 curve, 1 path
    int32_t pointID = 0;
    int32_t target = 0;  // 0 x, 1 y, 2 the bend of the segment that starts at the point
    float range = 0.f;
    float below = 0.f;
};

// The fields of a stored assignment ({bus, LFO, kind, point, target} and the bus's span and share
// below).
inline LFOPointModView pointModViewOf(const LFOPointModAssignment& a)
{
    return {a.values[0], a.values[1], a.values[2], a.values[3], a.values[4], a.playback[0], a.playback[1]};
}
