#include "source/DSP/MidiProcessors/ClipLaunch.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cliplaunch {

double quantizeBeats(int32_t index)
{
    static constexpr std::array<double, 15> kLengths = {0.0,       32.0,  16.0,      8.0, 4.0,       2.0,
                                                        4.0 / 3.0, 1.0,   2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25,
                                                        1.0 / 6.0, 0.125, 1.0 / 12.0};
    return kLengths[static_cast<size_t>(std::clamp(index, 0, 14))];
}

double segmentBeats(int32_t index)
{
    static constexpr std::array<double, 7> kLengths = {16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25};
    return kLengths[static_cast<size_t>(std::clamp(index, 0, 6))];
}

double launchTime(double grid, double patternPosition, double beatsPerSample)
{
    if (!(grid > 0.0))
        return 0.0;
    const double remainder = std::fmod(patternPosition, grid);
    if (remainder <= 0.003)
        return 0.0;
    return patternPosition - remainder + grid - 2.0 * beatsPerSample;
}

}  // namespace cliplaunch
