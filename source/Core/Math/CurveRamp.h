#pragma once

#include <cstdint>

// Curved ramps shaped by a 0..1 shape value (0.5 a straight line): envelope stages, curve segments
// and the curve tables of the editors all step through them.

// S-shaped warp of a shape value, kept inside (0, 1).
double curveShapeWarp(double shape);

// The share of a curved segment's change still to come at offset `x` of a segment of `length`
// whose curve is `curve` (0.5 straight): 1 at x = 0, falling to 0 at x = length. Every curve view
// draws its segments with it. A length of 0 or less answers 0; a curve that is not a number draws
// straight.
double evaluateSegmentCurve(double curve, double x, double length);

// One ramp of `steps` steps. `level` falls from 1 at step 0 to `base` at the last step; the rising
// progress is 1 - (level - base) * scale.
struct CurveSegment
{
    double base = 0.0;
    double scale = 1.0;
    double multiplier = 1.0;
    double increment = -1.0;
    double level = 1.0;
    int32_t steps = 1;
    int32_t position = 0;

    void init(double shape, int32_t stepCount, int32_t startStep = 0);

    bool finished() const { return position >= steps; }

    // Moves one step on; does nothing once the last step is reached.
    void advance()
    {
        if (position < steps) {
            level = level * multiplier + increment;
            ++position;
        }
    }

    double progress() const { return 1.0 - (level - base) * scale; }

    // Moves one step on and answers the falling fraction (1 at the start, 0 once the last step is
    // reached; the last step itself leaves the level as it is).
    double fallAfterStep()
    {
        ++position;
        if (position < steps) {
            level = level * multiplier + increment;
            return (level - base) * scale;
        }
        position = steps;
        return 0.0;
    }
};

// The position along a ramp of `length` at which the falling value equals `level`.
double curveSegmentPosition(double shape, double level, double length);
