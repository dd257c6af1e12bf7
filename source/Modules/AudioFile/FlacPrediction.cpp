#include "source/Modules/AudioFile/FlacPrediction.h"

#include <bit>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
// The wide path: the same kernels with BMI2's flag-free shifts (a shift by a register is one
// instruction on the chain from one sample to the next) and the AVX2 instruction set.
#define FLAC_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2,lzcnt"), flatten))
#endif

namespace flac {
namespace {

template <typename Unsigned, typename Signed>
inline Unsigned widen(Signed value)
{
    return (Unsigned)(std::make_signed_t<Unsigned>)value;
}

// One loop per order, the coefficients in registers. Each new sample depends on the one before
// through the newest term only: the older terms are summed from memory first, so the chain from
// one sample to the next is one multiply, one add, one shift and one add.
template <int Order, typename Sum, typename Sample>
inline void restoreOrder(Sample* out, int blockSize, const int* coefficients, int shift)
{
    using U = std::make_unsigned_t<Sum>;
    U c[Order];
#pragma GCC unroll 32
    for (int j = 0; j < Order; ++j)
        c[j] = widen<U>(coefficients[j]);
    U newest = widen<U>(out[Order - 1]);
    for (int t = Order; t < blockSize; ++t) {
        U older = 0;
#pragma GCC unroll 32
        for (int j = 1; j < Order; ++j)
            older += c[j] * widen<U>(out[t - 1 - j]);
        const Sum prediction = (Sum)(older + c[0] * newest) >> shift;
        const Sample sample =
            (Sample)((std::make_unsigned_t<Sample>)out[t] + (std::make_unsigned_t<Sample>)prediction);
        out[t] = sample;
        newest = widen<U>(sample);
    }
}

template <typename Sum, typename Sample, int... Orders>
inline void restoreDispatch(std::integer_sequence<int, Orders...>, Sample* out, int blockSize, int order,
                            const int* coefficients, int shift)
{
    ((order == Orders + 1 ? restoreOrder<Orders + 1, Sum>(out, blockSize, coefficients, shift) : void()),
     ...);
}

template <typename Sum, typename Sample>
void restoreBaseline(Sample* out, int blockSize, int order, const int* coefficients, int shift)
{
    restoreDispatch<Sum>(std::make_integer_sequence<int, 32>(), out, blockSize, order, coefficients, shift);
}

#if defined(FLAC_WIDE_TARGET)
template <typename Sum, typename Sample>
FLAC_WIDE_TARGET void restoreWide(Sample* out, int blockSize, int order, const int* coefficients, int shift)
{
    restoreDispatch<Sum>(std::make_integer_sequence<int, 32>(), out, blockSize, order, coefficients, shift);
}
#endif

// Fixed predictors with their coefficients written out: additions and shifts, no multiplies.
template <typename Sample>
void restoreFixedSamples(Sample* out, int blockSize, int order)
{
    using U = std::make_unsigned_t<Sample>;
    if (order <= 0 || order > 4)
        return;
    U x1 = (U)out[order - 1];
    U x2 = order >= 2 ? (U)out[order - 2] : 0;
    U x3 = order >= 3 ? (U)out[order - 3] : 0;
    U x4 = order >= 4 ? (U)out[order - 4] : 0;
    switch (order) {
    case 1:
        for (int t = 1; t < blockSize; ++t)
            out[t] = (Sample)(x1 += (U)out[t]);
        break;
    case 2:
        for (int t = 2; t < blockSize; ++t) {
            const U x = ((U)out[t] - x2) + 2 * x1;
            x2 = x1;
            x1 = x;
            out[t] = (Sample)x;
        }
        break;
    case 3:
        for (int t = 3; t < blockSize; ++t) {
            const U x = ((U)out[t] + x3) + 3 * (x1 - x2);
            x3 = x2;
            x2 = x1;
            x1 = x;
            out[t] = (Sample)x;
        }
        break;
    case 4:
        for (int t = 4; t < blockSize; ++t) {
            const U x = ((U)out[t] - x4 - 6 * x2) + 4 * (x1 + x3);
            x4 = x3;
            x3 = x2;
            x2 = x1;
            x1 = x;
            out[t] = (Sample)x;
        }
        break;
    }
}

}  // namespace

void restoreFixed(int32_t* out, int blockSize, int order)
{
    restoreFixedSamples(out, blockSize, order);
}

void restoreFixed(int64_t* out, int blockSize, int order)
{
    restoreFixedSamples(out, blockSize, order);
}

template <typename Sum, typename Sample>
void restoreLinear(CpuPath path, Sample* out, int blockSize, int order, const int* coefficients, int shift)
{
    if (order <= 0 || order > 32)
        return;
#if defined(FLAC_WIDE_TARGET)
    if (path == CpuPath::Avx2) {
        restoreWide<Sum>(out, blockSize, order, coefficients, shift);
        return;
    }
#endif
    restoreBaseline<Sum>(out, blockSize, order, coefficients, shift);
}

template void restoreLinear<int32_t, int32_t>(CpuPath, int32_t*, int, int, const int*, int);
template void restoreLinear<int64_t, int32_t>(CpuPath, int32_t*, int, int, const int*, int);
template void restoreLinear<int32_t, int64_t>(CpuPath, int64_t*, int, int, const int*, int);
template void restoreLinear<int64_t, int64_t>(CpuPath, int64_t*, int, int, const int*, int);

bool fitsNarrowSum(int sampleBits, int precision, int order)
{
    // |sample| < 2^(sampleBits-1) and |coefficient| <= 2^(precision-1), summed over order terms.
    return sampleBits + precision + std::bit_width((unsigned)order) - 1 <= 32;
}

}  // namespace flac
