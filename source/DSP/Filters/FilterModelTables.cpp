/*
 * Holds two large interpolation tables in static arrays and reads them for the filter models. The
 * first call of prepareFilterTables inflates both streams under a once flag, and adjustTableB then
 * reshapes the second table in place. The lookup functions read the arrays directly without
 * preparing them, which keeps them free of locks and allocation but means preparation has to come
 * first. Pages that hold only zeros are left unwritten along the whole path, from inflating to
 * adjusting.
 */
#include "FilterModelTables.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

namespace filters {
namespace {

#include "FilterModelTableData.inc"

constexpr size_t kTableAValues = kTableABytes / sizeof(float);
constexpr size_t kTableBValues = kTableBBytes / sizeof(float);
// Ties the byte sizes to the dimensions at compile time: 5856400 / 4 = 1464100 = 100 * 121 * 121.
// lookup computes its offsets from the dimensions, so a mismatch would read outside the array.
static_assert(kTableAValues == static_cast<size_t>(kTablePlanes) * kTableARows * kTableAColumns);
static_assert(kTableBValues == static_cast<size_t>(kTablePlanes) * kTableBRows * kTableBColumns);

// Static storage starts as zeros, which inflateIntoZeros relies on when it skips stretches of
// zeros.
float gTableA[kTableAValues];
float gTableB[kTableBValues];

bool inflateBoth()
{
    const bool a = inflateIntoZeros(kFilterTableAStream, sizeof(kFilterTableAStream), gTableA, kTableABytes);
    const bool b = inflateIntoZeros(kFilterTableBStream, sizeof(kFilterTableBStream), gTableB, kTableBBytes);
    // A stream that fails midway may have left part of its data behind, so the table is zeroed as
    // a whole. One table can fail while the other stays usable.
    if (!a)
        std::fill(std::begin(gTableA), std::end(gTableA), 0.0f);
    if (!b)
        std::fill(std::begin(gTableB), std::end(gTableB), 0.0f);
    else
        adjustTableB(gTableB);
    return a && b;
}

// Whether both inflated; set once by the first prepareFilterTables().
bool gInflated = false;

// Linear interpolation of a [plane][row][column] table at fractional plane, row and column.
float lookup(const float* table, int rows, int columns, double plane, double row, double column)
{
    // Stops at the last plane but one, so that k + 1 exists. For plane 100 this gives k = 98 and a
    // weight clamped to 1, which reads plane 99 alone.
    const int k = std::clamp(static_cast<int>(plane), 0, kTablePlanes - 2);
    const int r = std::clamp(static_cast<int>(row), 0, rows - 1);
    const int c = std::clamp(static_cast<int>(column), 0, columns - 1);
    // On the last row or column the neighbour is the cell itself, so the interpolation there gives
    // the edge value.
    const int r1 = std::min(r + 1, rows - 1), c1 = std::min(c + 1, columns - 1);
    const float tk = static_cast<float>(std::clamp(plane - k, 0.0, 1.0));
    const float tr = static_cast<float>(std::clamp(row - r, 0.0, 1.0));
    const float tc = static_cast<float>(std::clamp(column - c, 0.0, 1.0));
    // Interpolates along the columns of two rows, then between the rows. The result for plane 25.3
    // is then 70 % of plane 25 and 30 % of plane 26.
    auto planeAt = [&](int kk) {
        const float* p = table + static_cast<size_t>(kk) * rows * columns;
        const float top = p[r * columns + c] + tc * (p[r * columns + c1] - p[r * columns + c]);
        const float bottom = p[r1 * columns + c] + tc * (p[r1 * columns + c1] - p[r1 * columns + c]);
        return top + tr * (bottom - top);
    };
    const float a = planeAt(k), b = planeAt(k + 1);
    return a + tk * (b - a);
}

// A NaN passes through std::clamp unchanged, and converting it to an int index is undefined, so
// the lookups replace it first.
double finiteOr0(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// Writes only a value whose bits differ: a table of zeros keeps its pages unwritten.
void storeIfChanged(float& slot, float value)
{
    if (std::bit_cast<uint32_t>(slot) != std::bit_cast<uint32_t>(value))
        slot = value;
}

}  // namespace

const float* filterTableA()
{
    prepareFilterTables();
    return gTableA;
}

const float* filterTableB()
{
    prepareFilterTables();
    return gTableB;
}

void prepareFilterTables()
{
    static std::once_flag once;
    // call_once also makes the finished tables and gInflated visible to each thread that returns
    // from it, so gInflated needs no atomic.
    std::call_once(once, [] { gInflated = inflateBoth(); });
}

bool filterTablesInflated()
{
    prepareFilterTables();
    return gInflated;
}

bool inflateExactly(const unsigned char* stream, size_t size, void* out, size_t expected)
{
    // uncompress takes the capacity in this variable and returns the produced size in it, so a
    // stream that ends early is caught by the comparison below.
    uLongf produced = static_cast<uLongf>(expected);
    const int result = uncompress(static_cast<Bytef*>(out), &produced, stream, static_cast<uLong>(size));
    return result == Z_OK && produced == expected;
}

bool inflateIntoZeros(const unsigned char* stream, size_t size, void* out, size_t expected)
{
    // Through a small block that stays in the cache: a stretch of zeros is not copied, so the
    // pages of `out` it covers are never written (the system backs them only when written).
    constexpr size_t kChunk = 65536;
    const auto block = std::make_unique<unsigned char[]>(kChunk);
    unsigned char* chunk = block.get();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    // zlib declares the input pointer without const, but inflate does not write through it.
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(size);
    auto* target = static_cast<unsigned char*>(out);
    size_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = chunk;
        z.avail_out = static_cast<uInt>(kChunk);
        result = inflate(&z, Z_NO_FLUSH);
        const size_t n = kChunk - z.avail_out;
        // Checked before the copy, so nothing lands past the end of `out`. produced never exceeds
        // expected, so the subtraction cannot wrap. A truncated stream ends here too, because
        // inflate reports an error once it can make no progress.
        if ((result != Z_OK && result != Z_STREAM_END) || n > expected - produced) {
            result = Z_DATA_ERROR;
            break;
        }
        if (std::any_of(chunk, chunk + n, [](unsigned char b) { return b != 0; }))
            std::memcpy(target + produced, chunk, n);
        // Counts skipped zero blocks as well, so the next block lands at its right place. Table B
        // takes 49 full blocks and a last one of 31536 bytes.
        produced += n;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END && produced == expected;
}

void adjustTableB(float* table)
{
    for (int row = 0; row < kTablePlanes * kTableBRows; ++row) {
        float* v = table + static_cast<size_t>(row) * kTableBColumns;
        double g = 0.0, h = 0.0;
        for (int c = 6; c <= 59; ++c)
            g += v[c];
        for (int c = 60; c <= 114; ++c)
            h += v[c];
        // Columns 6..59 are 54 values and 60..114 are 55. With means g = 0 and h = 1.09 the line
        // rises by 0.01 a column, so column 60 becomes 0.54.
        g /= 54.0;
        h /= 55.0;
        for (int c = 6; c <= 114; ++c)
            storeIfChanged(v[c], static_cast<float>(g + (c - 6) * (h - g) / 109.0));
    }
    const size_t planeSize = static_cast<size_t>(kTableBRows) * kTableBColumns;
    for (int k = 0; k < kTablePlanes; ++k) {
        float* plane = table + k * planeSize;
        // Copied out first because the loop overwrites this cell too. Row 33, column 60 is where
        // lookupTableB lands for x = 0, y = 0, so that point reads 0 at any p. The line pass has
        // to run before this, as it changes column 60.
        const float origin = plane[33 * kTableBColumns + 60];
        for (size_t i = 0; i < planeSize; ++i)
            storeIfChanged(plane[i], plane[i] - origin);
    }
}

float lookupTableA(double p, double x, double y)
{
    const double plane = 100.0 * std::clamp(finiteOr0(p), 0.0, 1.0);
    // y picks the row and x the column here, the other way round from lookupTableB. An x of 3.25
    // gives column 32.5, halfway between columns 32 and 33.
    const double row = 10.0 * std::clamp(finiteOr0(y), 0.0, 12.0);
    const double column = 10.0 * std::clamp(finiteOr0(x), 0.0, 12.0);
    return lookup(gTableA, kTableARows, kTableAColumns, plane, row, column);
}

float lookupTableB(double p, double x, double y)
{
    const double plane = 100.0 * std::clamp(finiteOr0(p), 0.0, 1.0);
    // Maps -16.5..16.5 to rows 0..66 in steps of 0.5, and the next line maps -15..15 to columns
    // 0..120 in steps of 0.25.
    const double row = 2.0 * (std::clamp(finiteOr0(x), -16.5, 16.5) + 16.5);
    const double column = 4.0 * (std::clamp(finiteOr0(y), -15.0, 15.0) + 15.0);
    return lookup(gTableB, kTableBRows, kTableBColumns, plane, row, column);
}

}  // namespace filters
