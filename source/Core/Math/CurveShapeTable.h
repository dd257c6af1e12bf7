// The process-wide table of curve shapes: 256 curvatures by 2048 points, values in 0..1.
// Row 128 is the straight line; rows below it start slowly and rise steeply at the end, rows
// above it rise steeply first. Every curved row ends at exactly 1.
#pragma once

#include <vector>

class CurveShapeTable
{
public:
    static constexpr int kRows = 256;
    static constexpr int kColumns = 2048;
    static constexpr int kLinearRow = 128;

    static const CurveShapeTable& instance();

    float value(int row, int column) const { return floats_[index(row, column)]; }
    double valueDouble(int row, int column) const { return doubles_[index(row, column)]; }
    const float* floatRow(int row) const { return &floats_[index(row, 0)]; }
    const double* doubleRow(int row) const { return &doubles_[index(row, 0)]; }

private:
    CurveShapeTable();
    static int index(int row, int column) { return row * kColumns + column; }
    void computeRow(int row);

    std::vector<float> floats_;
    std::vector<double> doubles_;
};
