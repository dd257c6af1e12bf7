/*
 * Turns a point curve into table entries by walking its segments in order. Each segment gets a
 * share of the entries according to its width, and a ramp shapes the heights between its end
 * points.
 */
#include "source/DSP/Tables/CurveTable.h"

#include "source/Core/Math/CurveRamp.h"

#include <algorithm>
#include <cmath>

namespace {

template <class T>
void renderCurve(T* table, int32_t entryCount, const double* x, const double* y, const double* bends,
                 int32_t segments)
{
    if (entryCount <= 0)
        return;
    table[0] = static_cast<T>(1.0 - y[0]);
    int32_t done = 0;  // entries written after table[0]
    for (int32_t i = 0; i < segments; ++i) {
        // The last segment takes what is left, absorbing earlier rounding. With 5 entries and x at
        // 0, 0.5 and 1, the first takes 2 steps and the last 5 - 2 - 1 = 2.
        const int32_t steps = i == segments - 1
                                  ? entryCount - done - 1
                                  : static_cast<int32_t>(std::round((x[i + 1] - x[i]) * (entryCount - 1)));
        if (steps <= 0)
            continue;
        CurveSegment ramp;
        ramp.init(bends[i], steps);
        const double from = y[i];
        const double span = y[i + 1] - y[i];
        for (int32_t j = 1; j <= steps; ++j) {
            ramp.advance();
            // The final step uses 0, so a segment ends on its point whatever the ramp reached.
            const double fall = j == steps ? 0.0 : 1.0 - ramp.progress();
            const double height = from + (1.0 - fall) * span;
            // Rounded widths can add up past the table's end.
            if (done + j < entryCount)
                table[done + j] = static_cast<T>(1.0 - std::clamp(height, 0.0, 1.0));
        }
        done += steps;
    }
    table[entryCount - 1] = static_cast<T>(1.0 - y[segments]);
}

}  // namespace

void renderCurveToTable(float* table, int32_t entryCount, const double* x, const double* y,
                        const double* bends, int32_t segments)
{
    renderCurve(table, entryCount, x, y, bends, segments);
}

void renderCurveToTable(double* table, int32_t entryCount, const double* x, const double* y,
                        const double* bends, int32_t segments)
{
    renderCurve(table, entryCount, x, y, bends, segments);
}
