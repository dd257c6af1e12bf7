// The process-wide table of curve shapes: 256 curvatures by 2048 points, values in 0..1.
// Row 128 is the straight line; rows below it start slowly and rise steeply at the end, rows
// above it rise steeply first. Every curved row ends at exactly 1.
//
// The table (2 MB) is made by the first call of instance(), not when the module loads: the
// processor asks for it while processing is set up, so that the audio thread only reads it.
#pragma once

#include <memory>

class CurveShapeTable
{
public:
    static constexpr int kRows = 256;
    static constexpr int kColumns = 2048;
    static constexpr int kLinearRow = 128;

    static const CurveShapeTable& instance();

    float value(int row, int column) const { return floats_[index(row, column)]; }
    // The same value widened: the table holds floats only, so the double is exact.
    double valueDouble(int row, int column) const { return floats_[index(row, column)]; }
    const float* floatRow(int row) const { return &floats_[index(row, 0)]; }

private:
    CurveShapeTable();
    static int index(int row, int column) { return row * kColumns + column; }
    void computeRow(int row);

    std::unique_ptr<float[]> floats_;
};
