/*
 * Maps a position in a warp-mode list to its menu heading by searching a table of ascending group
 * starts; the three sample-based pages share one table.
 */
#include "source/Core/State/WarpMenuGroups.h"

#include <iterator>

namespace {

// Position 18 lies between 17 and 19, so it is in group 1, "Filter". Positions 0, 1 and 70 give
// -1.
constexpr int32_t kWTStarts[] = {2, 17, 19, 33, 51, 58, 64, 70};
constexpr const char* kWTNames[] = {"Alt Warp", "Filter", "Distortion", "FM", "PD", "AM", "RM"};

// The sample, multisample and granular pages share one list of warp modes.
constexpr int32_t kSampleStarts[] = {1, 3, 17, 35, 42, 48, 54};
constexpr const char* kSampleNames[] = {"Filter", "Distortion", "FM", "PD", "AM", "RM"};

constexpr int32_t kSpectralStarts[] = {1, 23, 29, 35, 37, 51, 69, 76, 82, 88};
constexpr const char* kSpectralNames[] = {"Spectral", ">Mask", ">Vocode", "Filter", "Distortion",
                                          "FM",       "PD",    "AM",      "RM"};

// One more start than names closes the last group, so any index groupOf finds for these tables is
// also valid in names.
static_assert(std::size(kWTStarts) == std::size(kWTNames) + 1);
static_assert(std::size(kSampleStarts) == std::size(kSampleNames) + 1);
static_assert(std::size(kSpectralStarts) == std::size(kSpectralNames) + 1);

}  // namespace

const WarpMenuGroups WTWarpMenuGroups{kWTStarts, kWTNames};
const WarpMenuGroups SampleWarpMenuGroups{kSampleStarts, kSampleNames};
const WarpMenuGroups MultiSampleWarpMenuGroups{kSampleStarts, kSampleNames};
const WarpMenuGroups GranularWarpMenuGroups{kSampleStarts, kSampleNames};
const WarpMenuGroups SpectralWarpMenuGroups{kSpectralStarts, kSpectralNames};

int32_t WarpMenuGroups::groupOf(int32_t position) const
{
    // Writing i + 1 on the left keeps an empty table from wrapping size() - 1 around.
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        if (position >= starts[i] && position < starts[i + 1])
            return static_cast<int32_t>(i);
    return -1;
}
