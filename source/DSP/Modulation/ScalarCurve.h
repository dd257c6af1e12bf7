// A small editable curve of at most 16 points and its rendered table.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class ScalarCurve
{
public:
    static constexpr int32_t kMaxPoints = 16;
    static constexpr int32_t kTableSize = 256;

    struct Point
    {
        double x = 0.0;
        double y = 0.0;
        double curvature = 0.5;  // 0.5 is a straight segment
    };

    ScalarCurve() { reset(); }

    // The default straight line from (0, 0) to (1, 1), rendered; raises the changed flag.
    void reset();
    // Renders the points into the table (straight segments) and raises the changed flag.
    void render();

    float valueAt(double x) const;
    bool takeChanged() { return changed_.exchange(0) != 0; }

    std::array<Point, kMaxPoints> points{};
    int32_t pointCount = 0;
    bool legato = false;

private:
    std::array<float, kTableSize> table_{};
    std::atomic<uint8_t> changed_{0};
};
