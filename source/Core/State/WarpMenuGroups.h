// The groups of the oscillator pages' warp menus: which stretch of a page's warp-mode list
// (EnumDefinitions.h) stands under which heading.
#pragma once

#include <cstdint>
#include <span>

struct WarpMenuGroups
{
    // Group i runs from starts[i] up to starts[i + 1]; the last start is the length of the
    // warp-mode list. Positions before the first start belong to no group.
    std::span<const int32_t> starts;
    // One name per group; a leading '>' is read by the page that builds the menu.
    std::span<const char* const> names;

    // The group of a position of the list, or -1.
    int32_t groupOf(int32_t position) const;
};

extern const WarpMenuGroups WTWarpMenuGroups;           // "WTOsc" warp modes
extern const WarpMenuGroups SampleWarpMenuGroups;       // "SampleOsc" warp modes
extern const WarpMenuGroups MultiSampleWarpMenuGroups;  // "MultiSampleOsc" warp modes
extern const WarpMenuGroups GranularWarpMenuGroups;     // "GranularOsc" warp modes
extern const WarpMenuGroups SpectralWarpMenuGroups;     // "SpectralOsc" warp modes
