/*
 * Fills a shared table of ramp shapes once, on the first call of instance(), and hands out
 * read-only access. The constructor must compute every row, since the storage starts
 * uninitialised.
 */
#include "source/Core/Math/CurveShapeTable.h"

#include "source/Core/Math/CurveRamp.h"

#include <algorithm>
#include <cmath>

const CurveShapeTable& CurveShapeTable::instance()
{
    static const CurveShapeTable table;
    return table;
}

CurveShapeTable::CurveShapeTable() : floats_(std::make_unique_for_overwrite<float[]>(kRows * kColumns))
{
    for (int row = 0; row < kRows; ++row)
        computeRow(row);
}

void CurveShapeTable::computeRow(int row)
{
    float* out = &floats_[index(row, 0)];
    if (row == kLinearRow) {
        for (int k = 0; k < kColumns; ++k)
            out[k] = static_cast<float>(static_cast<double>(k) / kColumns);
    } else {
        // Rows below 128 give m above 1, rows above it m below 1; the quotient stays within 0..1
        // for both.
        const double p = curveShapeWarp(1.0 - row / 255.0);
        const double ratio = p / (1.0 - p);
        const double m = ratio * ratio;
        const double g = std::pow(m, 1.0 / kColumns);
        // (m^x - 1) / (m - 1) with x = (k + 1) / 2048, the powers formed as a running product.
        double o = 1.0;
        // The product is advanced before use, so column 0 already holds the first step.
        for (int k = 0; k < kColumns - 1; ++k) {
            o *= g;
            const double v = 1.0 - (o - m) / (1.0 - m);
            out[k] = static_cast<float>(std::clamp(v, 0.0, 1.0));
        }
        // Set directly, so that rounding in the running product cannot miss the end value.
        out[kColumns - 1] = 1.0f;
    }
}
