#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The discrete positions 0..N of a value in 0..1 that a display or knob with a step range shows:
// position p stands for p / N. Pages may exclude positions; the exclusion list repeats (position p
// reads the entry p modulo its length).
namespace stepped_value {

// The position a value rests in: min(N, floor((N + 1) × value)), never below 0.
int64_t positionOf(float value, int32_t steps);

// The first position from `position` on, in the direction (+1 or -1), that is not excluded. Every
// free position repeats within one length of the list, so the walk takes at most that many steps
// (and at most N + 1); none when the walk leaves 0..N or every position is excluded.
std::optional<int64_t> skipExcluded(int64_t position, int32_t direction, int32_t steps,
                                    const std::vector<bool>& excluded);

// The value of the first free position from the value's own position in the direction, the
// position moved by `move` first (clamped to 0..N); none when there is no free position.
std::optional<float> step(float value, int64_t move, int32_t direction, int32_t steps,
                          const std::vector<bool>& excluded);

// The value of the position a value rests in, or of the next free one above it; none when there
// is no free one.
std::optional<float> snapUp(float value, int32_t steps, const std::vector<bool>& excluded);

// The wheel of a stepped control: the magnitudes of the deltas add up until they make at least one
// whole position (a tenth as fast with Shift), then the value moves that many positions times
// `positionsPerNotch` in the delta's direction and the sum starts again.
class WheelSteps
{
public:
    // The new value, or none while the sum makes no position yet or no free position is found.
    // Deltas that are no finite number are ignored.
    std::optional<float> turn(float value, double deltaY, bool shift, int32_t steps,
                              int32_t positionsPerNotch, const std::vector<bool>& excluded);
    // A wheel turn of any control: by positions as `turn` with steps, else by the wheel increment
    // × the delta (a tenth of it with Shift) within 0..1. The new normalized value, or none.
    std::optional<float> apply(float normalized, double deltaY, bool shift, float wheelIncrement,
                               int32_t steps, int32_t positionsPerNotch, const std::vector<bool>& excluded);
    float accumulated() const { return accumulator_; }

private:
    float accumulator_ = 0.f;
};

}  // namespace stepped_value
