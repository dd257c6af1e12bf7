/*
 * Converts between values in 0..1 and whole positions, and moves a value by positions while
 * passing over excluded ones. step does the work: it finds the position, adds the move, pins it to
 * the range, lets skipExcluded look for a free place and divides back. snapUp and WheelSteps::turn
 * are built on it. Only WheelSteps keeps state, the sum of wheel deltas not yet spent.
 */
#include "source/GUI/Views/SteppedValue.h"

#include <algorithm>
#include <cmath>

namespace stepped_value {

int64_t positionOf(float value, int32_t steps)
{
    if (steps <= 0 || !std::isfinite(value))
        return 0;
    // With 4 steps the range splits into five equal parts: 0.5 gives floor(2.5) = 2, and 1.0 gives
    // 5, which the clamp brings back to 4. A value p / steps lands on p again.
    const double raw = std::floor((static_cast<double>(steps) + 1.) * static_cast<double>(value));
    return static_cast<int64_t>(std::clamp(raw, 0., static_cast<double>(steps)));
}

std::optional<int64_t> skipExcluded(int64_t position, int32_t direction, int32_t steps,
                                    const std::vector<bool>& excluded)
{
    if (position < 0 || position > steps)
        return std::nullopt;
    if (excluded.empty())
        return position;
    const auto length = static_cast<int64_t>(excluded.size());
    const int64_t tries = std::min<int64_t>(length, static_cast<int64_t>(steps) + 1);
    // With the list {free, excluded, excluded}, 4 steps and position 1 going up, 1 and 2 are
    // passed over and 3 reads entry 0, so 3 is returned.
    for (int64_t i = 0; i < tries; ++i) {
        if (position < 0 || position > steps)
            return std::nullopt;
        const int64_t index = ((position % length) + length) % length;
        if (!excluded[static_cast<size_t>(index)])
            return position;
        position += direction;
    }
    return std::nullopt;
}

std::optional<float> step(float value, int64_t move, int32_t direction, int32_t steps,
                          const std::vector<bool>& excluded)
{
    if (steps <= 0)
        return std::nullopt;
    const int64_t from = positionOf(value, steps);
    // The sum is taken in doubles: a huge move only pins the position at an end.
    const double moved =
        std::clamp(static_cast<double>(from) + static_cast<double>(move), 0., static_cast<double>(steps));
    const auto position = skipExcluded(static_cast<int64_t>(moved), direction, steps, excluded);
    if (!position)
        return std::nullopt;
    return static_cast<float>(static_cast<double>(*position) / steps);
}

std::optional<float> snapUp(float value, int32_t steps, const std::vector<bool>& excluded)
{
    return step(value, 0, 1, steps, excluded);
}

std::optional<float> WheelSteps::turn(float value, double deltaY, bool shift, int32_t steps,
                                      int32_t positionsPerNotch, const std::vector<bool>& excluded)
{
    if (!std::isfinite(deltaY) || deltaY == 0.)
        return std::nullopt;
    accumulator_ = static_cast<float>(std::min(1e9, accumulator_ + std::fabs(deltaY)));
    // Deltas of 0.4 make nothing twice; the third brings the sum to 1.2 and one position. The 0.2
    // left over is dropped by the reset below.
    const double whole = std::floor((shift ? 0.1 : 1.) * accumulator_);
    if (whole <= 0.)
        return std::nullopt;
    accumulator_ = 0.f;
    const int32_t direction = deltaY > 0. ? 1 : -1;
    // The bound exceeds any int32_t step count, so it cannot shorten a move that would still end
    // inside the range.
    const double move = std::clamp(direction * whole * static_cast<double>(positionsPerNotch), -4e9, 4e9);
    return step(value, static_cast<int64_t>(move), direction, steps, excluded);
}

std::optional<float> WheelSteps::apply(float normalized, double deltaY, bool shift, float wheelIncrement,
                                       int32_t steps, int32_t positionsPerNotch,
                                       const std::vector<bool>& excluded)
{
    if (!std::isfinite(deltaY) || deltaY == 0.)
        return std::nullopt;
    if (steps > 0)
        return turn(normalized, deltaY, shift, steps, positionsPerNotch, excluded);
    // Without steps each delta acts at once and the accumulator is not touched.
    const double moved = normalized + wheelIncrement * deltaY * (shift ? 0.1 : 1.);
    return static_cast<float>(std::clamp(moved, 0., 1.));
}

}  // namespace stepped_value
