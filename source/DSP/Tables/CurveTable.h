#pragma once

#include <cstdint>

// Renders a point curve into `table` (N entries). Points (x[i], y[i]), i = 0..segments, have y as
// display heights (0 top, 1 bottom); segment i is a curved ramp shaped by bends[i]. Each entry
// receives 1 - height; the first and last entries are the end points unclamped.
void renderCurveToTable(float* table, int32_t entryCount, const double* x, const double* y,
                        const double* bends, int32_t segments);
void renderCurveToTable(double* table, int32_t entryCount, const double* x, const double* y,
                        const double* bends, int32_t segments);
