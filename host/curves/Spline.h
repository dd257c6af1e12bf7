#pragma once

#include "host/curves/SplinePointArray.h"

#include <vector>

// A natural cubic spline through a run of points, each segment parametrised over its chord
// length; the tangents come from ten Jacobi sweeps of the tridiagonal system, in float.
class CSpline
{
public:
    explicit CSpline(const CSplinePointArray& points);
    virtual ~CSpline() = default;

    // False when there is nothing to compute (fewer than two points) or two neighbouring knots
    // coincide; Evaluate then adds nothing.
    bool Build();
    // Appends (n - 1) × (steps + 1) points: per segment its first knot, then `steps` points up to
    // the next knot (0 steps count as 1).
    void Evaluate(CSplinePointArray& out, int steps) const;

    int Count() const { return n_; }

private:
    int n_ = 0;
    std::vector<float> x_, y_, dx_, dy_, k_, tx_, ty_, ex_, ey_;
    std::vector<int32_t> kinds_;
};

// Renders a whole point list: runs of straight points as lines, runs of spline points as one
// spline each (a run ends at the first point of another kind, which belongs to both runs).
class CSegmentedSpline
{
public:
    explicit CSegmentedSpline(const CSplinePointArray& points) : points_(points) {}
    virtual ~CSegmentedSpline() = default;

    void Render(CSplinePointArray& out, int width, int height, bool xFree, bool yFree, int steps) const;

private:
    const CSplinePointArray& points_;
};
