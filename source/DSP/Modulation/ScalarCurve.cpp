#include "source/DSP/Modulation/ScalarCurve.h"

#include <algorithm>
#include <cmath>

void ScalarCurve::reset()
{
    points = {};
    points[0] = {0.0, 0.0, 0.5};
    points[1] = {1.0, 1.0, 0.5};
    pointCount = 2;
    legato = false;
    render();
}

void ScalarCurve::render()
{
    const int32_t n = std::clamp(pointCount, 1, kMaxPoints);
    int32_t segment = 0;
    for (int32_t i = 0; i < kTableSize; ++i) {
        const double x = static_cast<double>(i) / (kTableSize - 1);
        while (segment + 1 < n - 1 && x > points[static_cast<size_t>(segment + 1)].x)
            ++segment;
        const Point& a = points[static_cast<size_t>(segment)];
        const Point& b = points[static_cast<size_t>(std::min(segment + 1, n - 1))];
        const double width = b.x - a.x;
        const double t = width > 0.0 ? std::clamp((x - a.x) / width, 0.0, 1.0) : 1.0;
        table_[static_cast<size_t>(i)] = static_cast<float>(a.y + (b.y - a.y) * t);
    }
    changed_.store(1);
}

float ScalarCurve::valueAt(double x) const
{
    const double position = std::clamp(x, 0.0, 1.0) * (kTableSize - 1);
    return table_[static_cast<size_t>(std::lround(position))];
}
