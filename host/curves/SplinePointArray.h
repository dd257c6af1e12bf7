#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One control point of a curve; `kind` says how the stretch to the next point is drawn: 0
// straight, 1 (or -1, the default) part of a spline.
struct CSplinePoint
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t kind = -1;
    bool operator==(const CSplinePoint&) const = default;
};

// An ordered list of curve points, with its text form ("x + 1, y, kind" per point) and the
// conversion of a rendered polyline into a table of one value per column.
class CSplinePointArray : public std::vector<CSplinePoint>
{
public:
    using std::vector<CSplinePoint>::vector;

    std::string FormatString(char separator) const;
    // Empties the list, then reads whole triples (at most `maximumPoints` points when above 0);
    // false, with the list empty, when the numbers are not whole triples.
    bool ParseString(const char* text, int maximumPoints, char separator);
    // Replaces this polyline by a table of `width` (horizontal) or `height` entries; each column
    // keeps the highest (keepMaximum) or lowest value the polyline passes there.
    void ToTable(int width, int height, bool horizontal, bool keepMaximum, bool noExtension);
};
