#pragma once
// Restoring a subframe's samples from its predictor and its residual, in place: out[0 .. order)
// hold the warm-up samples and out[order .. blockSize) the residual, which becomes the samples.

#include "source/DSP/Simd/CpuPath.h"

#include <cstdint>

namespace flac {

// The fixed predictors of order 0 to 4 (sums of the previous samples' differences), in the
// sample type's wrapping arithmetic.
void restoreFixed(int32_t* out, int blockSize, int order);
void restoreFixed(int64_t* out, int blockSize, int order);

// out[t] += (sum over j of coefficients[j] * out[t - 1 - j]) >> shift for orders 1 to 32, in
// wrapping arithmetic of Sum's width: int32_t only where no partial sum can overflow it (see
// fitsNarrowSum), where it gives the same samples as int64_t. Both paths give the same samples;
// the Avx2 path needs a processor that detectedCpuPath() reports as such.
template <typename Sum, typename Sample>
void restoreLinear(CpuPath path, Sample* out, int blockSize, int order, const int* coefficients, int shift);

// Whether a 32-bit sum holds every partial sum of a predictor of this order on samples of this
// width with coefficients of this precision.
bool fitsNarrowSum(int sampleBits, int precision, int order);

}  // namespace flac
