#pragma once
// Several filter models side by side, one model per lane: four lanes in a 128-bit vector (SSE, the
// x86-64-v2 baseline), eight in a 256-bit one (AVX2). A model keeps its coefficients as one row
// of floats and its state as another; a pass turns the rows of its lanes into one vector per
// column before its sample loop, and the state columns back into rows after it. The arithmetic
// is written once on the compiler's vector types (plain operators, no fused multiply-adds), so
// every lane rounds as the model's scalar loop does on either width.
#include <immintrin.h>

#include <cstring>

namespace filters::lanes {

// The compiler's vector types, not the intrinsics' (which carry attributes a template argument
// drops).
typedef float Narrow __attribute__((vector_size(16)));
typedef float Wide __attribute__((vector_size(32)));

template <class V>
inline constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(float));

// Rows to columns, `columns` a multiple of 4 and every row 16-byte aligned:
// out[c * width + lane] = rows[lane][c]; and back.
void rowsToColumnsNarrow(const float* const* rows, int columns, float* out);
void columnsToRowsNarrow(const float* columns, int count, float* const* rows);
void rowsToColumnsWide(const float* const* rows, int columns, float* out);
void columnsToRowsWide(const float* columns, int count, float* const* rows);

template <class V>
inline void rowsToColumns(const float* const* rows, int columns, float* out)
{
    if constexpr (kWidth<V> == 8)
        rowsToColumnsWide(rows, columns, out);
    else
        rowsToColumnsNarrow(rows, columns, out);
}
template <class V>
inline void columnsToRows(const float* columns, int count, float* const* rows)
{
    if constexpr (kWidth<V> == 8)
        columnsToRowsWide(columns, count, rows);
    else
        columnsToRowsNarrow(columns, count, rows);
}

// The helpers below take their vectors by reference: they are inlined into the kernels of either
// width, and never pass a 256-bit vector by value outside a wide function.
template <class V>
[[gnu::always_inline]] inline void load(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof(V));
}
template <class V>
[[gnu::always_inline]] inline void store(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof(V));
}

// x = clamp(x, lo, hi) as std::clamp does it (a NaN passes).
template <class V>
[[gnu::always_inline]] inline void clamp(V& x, float lo, float hi)
{
    const V low = V{} + lo, high = V{} + hi;
    if constexpr (kWidth<V> == 4) {
        // SSE's max and min take the second operand for a NaN: the shorter form of the same.
        x = _mm_min_ps(high, _mm_max_ps(low, x));
    } else {
        x = x < low ? low : x;
        x = high < x ? high : x;
    }
}

// filters::fastTanh on each lane.
template <class V>
[[gnu::always_inline]] inline void fastTanh(V& x)
{
    clamp(x, -3.0f, 3.0f);
    const V c2 = x * x;
    x = x * (27.0f + c2) / (27.0f + 9.0f * c2);
}

// filters::softClip on each lane.
template <class V>
[[gnu::always_inline]] inline void softClip(V& x)
{
    clamp(x, -1.5f, 1.5f);
    x = x * (1.0f - (4.0f / 27.0f) * (x * x));
}

// filters::flushTiny on each lane: zero where |x| < 1e-20.
template <class V>
[[gnu::always_inline]] inline void flushTiny(V& x)
{
    const V limit = V{} + 1.0e-20f;
    x = (x < limit) & (x > -limit) ? V{} : x;
}

// The lanes of one pass: the models' rows, their buffers and, per sample, the input gathered into
// `scratch` and the output scattered from it. Lanes past `used` run an idle row on silence.
template <int kLanes>
struct LaneGroup
{
    const float* coefficientRows[kLanes];
    float* stateRows[kLanes];
    float* buffers[kLanes];
    alignas(32) float driveGain[kLanes];
    alignas(32) float driveOutGain[kLanes];
    alignas(32) float scratch[kLanes];
    int used = 0;

    const float* gather(int i)
    {
        for (int lane = 0; lane < kLanes; ++lane)
            scratch[lane] = lane < used ? buffers[lane][i] : 0.0f;
        return scratch;
    }
    void scatter(int i)
    {
        for (int lane = 0; lane < used; ++lane)
            buffers[lane][i] = scratch[lane];
    }
};

}  // namespace filters::lanes
