/*
 * Transposes floats between one row per model and one vector per column, so a sample loop can run
 * the models side by side. The work goes in 4 by 4 blocks; the wide functions handle two at a
 * time, lanes 0 to 3 and 4 to 7, as the halves of a 256-bit vector.
 */
#include "FilterLanes.h"

namespace filters::lanes {

namespace {

// Four rows' columns c..c+3, transposed into four vectors of four lanes.
[[gnu::always_inline]] inline void transposeFour(const float* const* rows, int c, __m128* out)
{
    __m128 r0 = _mm_load_ps(rows[0] + c), r1 = _mm_load_ps(rows[1] + c), r2 = _mm_load_ps(rows[2] + c),
           r3 = _mm_load_ps(rows[3] + c);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = r0;
    out[1] = r1;
    out[2] = r2;
    out[3] = r3;
}

// The same macro serves both directions, since a transpose undoes itself.
[[gnu::always_inline]] inline void untransposeFour(const __m128* in, int c, float* const* rows)
{
    __m128 r0 = in[0], r1 = in[1], r2 = in[2], r3 = in[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_store_ps(rows[0] + c, r0);
    _mm_store_ps(rows[1] + c, r1);
    _mm_store_ps(rows[2] + c, r2);
    _mm_store_ps(rows[3] + c, r3);
}

}  // namespace

// Steps by 4, so 6 columns would touch 8. The stores need out 16-byte aligned; lane 2 of column 5
// lands at out[22].
void rowsToColumnsNarrow(const float* const* rows, int columns, float* out)
{
    for (int c = 0; c < columns; c += 4) {
        __m128 four[4];
        transposeFour(rows, c, four);
        for (int k = 0; k < 4; ++k)
            _mm_store_ps(out + 4 * (c + k), four[k]);
    }
}

void columnsToRowsNarrow(const float* columns, int count, float* const* rows)
{
    for (int c = 0; c < count; c += 4) {
        __m128 four[4];
        for (int k = 0; k < 4; ++k)
            four[k] = _mm_load_ps(columns + 4 * (c + k));
        untransposeFour(four, c, rows);
    }
}

// Needs a CPU with AVX2 and out 32-byte aligned; lane 6 of column 5 lands at out[46].
__attribute__((target("avx2"))) void rowsToColumnsWide(const float* const* rows, int columns, float* out)
{
    for (int c = 0; c < columns; c += 4) {
        __m128 low[4], high[4];
        transposeFour(rows, c, low);
        transposeFour(rows + 4, c, high);
        for (int k = 0; k < 4; ++k)
            _mm256_store_ps(out + 8 * (c + k),
                            _mm256_insertf128_ps(_mm256_castps128_ps256(low[k]), high[k], 1));
    }
}

__attribute__((target("avx2"))) void columnsToRowsWide(const float* columns, int count, float* const* rows)
{
    for (int c = 0; c < count; c += 4) {
        __m128 low[4], high[4];
        for (int k = 0; k < 4; ++k) {
            const __m256 column = _mm256_load_ps(columns + 8 * (c + k));
            low[k] = _mm256_castps256_ps128(column);
            high[k] = _mm256_extractf128_ps(column, 1);
        }
        // All eight rows are written, so an unused lane still needs a valid, aligned row.
        untransposeFour(low, c, rows);
        untransposeFour(high, c, rows + 4);
    }
}

}  // namespace filters::lanes
