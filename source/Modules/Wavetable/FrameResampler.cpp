/*
 * Resamples one periodic cycle by one of three ways, chosen from the two lengths. Squeezing first
 * builds a running integral over the cycle and then takes differences of it, so the cost per
 * output sample does not grow with the ratio. That path writes prefix_ and source_ although the
 * method is const, so one object serves one thread at a time.
 */
#include "source/Modules/Wavetable/FrameResampler.h"

#include <cmath>

namespace {

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

void FrameResampler::prepare()
{
    if (!prefix_)
        prefix_ = std::make_unique<double[]>(kMaxLength + 1);
}

void FrameResampler::buildPrefix(const float* in, int length) const
{
    double sum = 0.0;
    prefix_[0] = 0.0;
    for (int j = 0; j < length; ++j) {
        const double a = finiteOrZero(in[j]);
        // The last segment runs back to sample 0, which closes the period.
        const double b = finiteOrZero(in[j + 1 < length ? j + 1 : 0]);
        sum += 0.5 * (a + b);
        prefix_[size_t(j) + 1] = sum;
    }
}

double FrameResampler::integralTo(double x, int length) const
{
    const double total = prefix_[size_t(length)];
    // Also right for negative x: at length 16, x = -1 gives periods -1 and local 15, so the result
    // is minus the area from 15 to 16.
    const double periods = std::floor(x / length);
    double local = x - periods * length;
    int j = int(local);
    // Rounding can lift local to length for an x just below a period's start; the end of the last
    // segment is used then.
    if (j >= length) {
        j = length - 1;
        local = length;
    }
    const double f = local - j;
    const double a = finiteOrZero(source_[j]);
    const double b = finiteOrZero(source_[j + 1 < length ? j + 1 : 0]);
    return periods * total + prefix_[size_t(j)] + a * f + (b - a) * f * f * 0.5;
}

bool FrameResampler::resample(const float* in, int length, float* out, int outLength) const
{
    if (!prepared() || !in || !out || length < kMinLength || length > kMaxLength || outLength < kMinLength ||
        outLength > kMaxLength)
        return false;
    if (length == outLength) {
        for (int k = 0; k < outLength; ++k)
            out[k] = finiteOrZero(in[k]);
        return true;
    }
    const double ratio = double(length) / outLength;
    if (length > outLength) {
        source_ = in;
        buildPrefix(in, length);
        const double half = ratio * 0.5;
        const double scale = 1.0 / ratio;
        for (int k = 0; k < outLength; ++k) {
            const double x = k * ratio;
            // out must not overlap in, which is still being read.
            out[k] = float((integralTo(x + half, length) - integralTo(x - half, length)) * scale);
        }
        source_ = nullptr;
        return true;
    }
    auto at = [&](int j) {
        j %= length;
        if (j < 0)
            j += length;
        return finiteOrZero(in[j]);
    };
    for (int k = 0; k < outLength; ++k) {
        const double x = k * ratio;
        const int j = int(x);
        const float t = float(x - j);
        // From 8 to 16 samples, k = 3 gives x = 1.5, so j = 1, t = 0.5 and the points 0, 1, 2, 3.
        const float y0 = at(j - 1), y1 = at(j), y2 = at(j + 1), y3 = at(j + 2);
        const float c1 = 0.5f * (y2 - y0);
        const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
        out[k] = ((c3 * t + c2) * t + c1) * t + y1;
    }
    return true;
}
