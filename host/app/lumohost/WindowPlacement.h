// The main window's place as the profile keeps it ("MainPos"): a 44-byte record of the length,
// flags, show state, minimised and maximised positions and the normal rectangle, and the rule that
// brings a stored rectangle back onto a monitor.
#pragma once

#include "host/ui/WinTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

struct WindowPlacementRecord
{
    int32_t length = 44;
    int32_t flags = 0;
    int32_t showCommand = 1;
    int32_t minPosition[2] = {-1, -1};
    int32_t maxPosition[2] = {-1, -1};
    int32_t normal[4] = {0, 0, 0, 0};  // left, top, right, bottom
};
static_assert(sizeof(WindowPlacementRecord) == 44);

// The record of stored bytes; nothing unless there are 44 bytes whose length field says 44.
std::optional<WindowPlacementRecord> ReadPlacement(const uint8_t* bytes, std::size_t count);
// A rectangle of at least the given size, moved (never resized beyond the monitor) so that it lies
// on the monitor it overlaps most, or on the nearest one when it overlaps none.
CRect PlaceOnMonitors(const CRect& stored, const std::vector<CRect>& monitors, CSize minimum);
