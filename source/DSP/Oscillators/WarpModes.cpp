/*
 * Turns a warp menu choice and its knob into numbers that can be applied to a phase, a sample or a
 * cross-modulation slot. A menu value becomes a mode, warpModeAmount bends the 0..1 knob into the
 * range that mode needs, and phaseWarp or distortionShape then works with that amount. These steps
 * belong together: several formulas divide by the amount or by one minus it and count on the
 * ranges warpModeAmount gives. Nothing here keeps state, so a result depends on the arguments and,
 * for the remap modes, on the table.
 */
#include "source/DSP/Oscillators/WarpModes.h"

#include <algorithm>
#include <cmath>

namespace warp {

int32_t warpModeFromMenu(double value, int32_t count)
{
    // Written as a negated test so that NaN, which fails every ordered comparison, also selects 0.
    if (!(value > 0.0))
        return 0;
    const double scaled = value * double(count);
    // Compared as a double before the cast, so a huge value never reaches the int conversion. With
    // count 70, 0.5 gives 35, and 1.0 gives 70, which is held at 69.
    return scaled >= double(count - 1) ? count - 1 : int32_t(scaled);
}

int32_t warpModeFromSampleMode(int32_t sampleMode)
{
    if (sampleMode <= 0 || sampleMode >= kNumSampleWarpModes)
        return kNoWarp;
    // Sample mode 1 becomes 17 (kFilterLPF) and the last one, 53, becomes 69 (kRM_FILT2).
    return sampleMode + 16;
}

float warpModeAmount(float x, int32_t mode)
{
    // For x in 0..1 the Bend and ASYM amounts stay within 0.1..0.9, which keeps the divisors in
    // phaseWarp away from zero; 0.5 leaves the phase as it was.
    switch (mode) {
    case kBendPos:
    case kASYMPos:
        return 0.5f - 0.4f * x;
    case kBendNeg:
    case kASYMNeg:
        return 0.5f + 0.4f * x;
    case kBendPosNeg:
    case kASYMPosNeg:
        return 0.1f + 0.8f * x;
    case kPWM:
        return 1.0f - x;
    case kFlip:
        return 2.0f * x;
    case kDLM:
        return 0.05f + 0.9f * x;
    case kQuantize: {
        // x = 0 gives exactly 1, the value phaseWarp tests to skip quantizing. The fifth power
        // brings the steps in early: x = 0.5 gives 0.03125, about 34 steps.
        const float y = 1.0f - x;
        return y * y * y * y * y;
    }
    case kDistDiode2:
        // The floor of 0.05 matters because kDiode2 multiplies the sample by the amount: at 0 each
        // input would come out as practically silence.
        return 0.05f + 0.95f * x;
    case kSelfPD:
        return 0.6f * x * x;
    default:
        break;
    }
    // Covers the FM, FMX, FMP and PD modes by their order in the enum; kSelfPD has its own curve
    // above, and AM and RM stay linear.
    if (mode >= kFM_OSC && mode <= kPD_FILT2)
        return x * x * x * x;
    return x;
}

namespace {

inline float remapAt(const float* table, double position)
{
    // Indices are 16-bit: out-of-range phases wrap instead of reading outside the table.
    const auto index = uint16_t(int64_t(std::floor(position)) & 0xffff);
    return table[index];
}

double remapFolded(const float* table, double phase, float a, int n)
{
    // The cycle is split into n runs through the curve. The last run reads it backwards and
    // inverted: with n = 2 and phase 0.75, c is 1.5, base is 0.5 and v is 1 - table[32767]. An
    // amount of 0 still returns base, so the phase repeats n times even then.
    const double c = double(n) * phase;
    double base;
    double v;
    if (c > double(n - 1)) {
        base = 1.0 - (double(n) - c);
        v = 1.0 - remapAt(table, 65535.0 * (double(n) - c));
    } else {
        base = c > 1.0 ? c - std::floor(c) : c;
        v = remapAt(table, 65535.0 * base);
    }
    return base + (v - base) * double(a);
}

}  // namespace

void phaseWarp(const float* remap, double& phase, float a, int32_t mode)
{
    const double ad = a;
    const double p = phase;
    switch (mode) {
    case kBendPos:
    case kBendNeg:
    case kBendPosNeg: {
        // 0 and 0.5 are fixed points of both curves below. With a = 0.1, p = 0.25 moves to 0.05
        // and p = 0.75 to 0.95. phaseWarpRate in the header holds the derivative of these formulas
        // and has to change with them.
        if (p == 0.0 || p == 0.5)
            return;
        if (p < 0.5) {
            phase = ad * p / (double(4.0f * a - 2.0f) * p - ad + 1.0);
        } else {
            const double u = 2.0 * p - 1.0;
            phase = 0.5 * (double(3.0f * a - 2.0f) * u - ad) / (double(2.0f * a - 1.0f) * u - ad);
        }
        return;
    }
    case kASYMPos:
    case kASYMNeg:
    case kASYMPosNeg:
        // Two straight lines that meet at p = a, where the result is 0.5. With a = 0.1, p = 0.55
        // gives 0.75.
        phase = p < ad ? 0.5 * p / ad : 0.5 * ((ad - p) / (ad - 1.0) + 1.0);
        return;
    case kPWM:
        // The whole cycle is squeezed into the first part a and the rest rests at phase 0. At a =
        // 0 the test fails for p in 0..1, so the division isn't reached.
        phase = p < ad ? p / ad : 0.0;
        return;
    case kDLM: {
        // The second half mirrors the first, so the phase runs from 0 up to 1 at mid-cycle and
        // back down.
        const double c = p > 0.5 ? 1.0 - p : p;
        phase = c < ad * 0.5 ? c / ad : 0.5 * ((ad - 2.0 * c) / (ad - 1.0) + 1.0);
        return;
    }
    case kRemap_1:
        if (remap != nullptr)
            phase = p + (double(remapAt(remap, 65535.0 * p)) - p) * ad;
        return;
    case kRemap_2:
        if (remap != nullptr)
            phase = remapFolded(remap, p, a, 2);
        return;
    case kRemap_3:
        if (remap != nullptr)
            phase = remapFolded(remap, p, a, 3);
        return;
    case kRemap_4:
        if (remap != nullptr)
            phase = remapFolded(remap, p, a, 4);
        return;
    case kQuantize: {
        double q = p;
        if (a != 1.0f) {
            const double k = double(1022.0f * a + 2.0f);
            q = std::floor(k * p + 0.5) / k;
        }
        // Rounding to the nearest step can reach 1, which has to wrap to 0: with k = 2, p = 0.8
        // rounds to 1.0 and becomes 0, while p = 0.3 becomes 0.5.
        phase = q - std::floor(q);
        return;
    }
    default:
        return;
    }
}

namespace {

inline float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float signBit(float v)
{
    return std::signbit(v) ? -1.0f : 1.0f;
}

// Folds y back into [-1, 1] at the edges with reflection factor k; a bounded number of passes
// (each pass shrinks the excess by k), so no input keeps the loop running.
inline float fold(float y, float k)
{
    // With k = 0.925, 1.5 folds to 0.5375 and -1.5 to -0.5375. NaN fails both tests and passes
    // through, which is why the callers replace it first.
    for (int pass = 0; pass < 4096 && (y > 1.0f || y < -1.0f); ++pass)
        y = y > 1.0f ? 1.0f - k * (y - 1.0f) : -(1.0f + k) - k * y;
    return clampf(y, -1.0f, 1.0f);
}

}  // namespace

float distortionShape(float x, int32_t type, float a)
{
    const float s = x >= 0.0f ? 1.0f : -1.0f;
    const float ax = std::fabs(x);
    switch (type) {
    case kTube:
        return clampf(x / (1.0f + 0.989f * a * (ax - 1.0f)), -1.0f, 1.0f);
    case kSoftClip: {
        const float y = (1.0f + 2.94912f * a * a * a) * x;
        const float ay = std::fabs(y);
        // The curved part joins at 0.5 with slope 1 and tends to 1.5, so this shape can exceed 1:
        // a driven value of 1.5 gives 1.0.
        return ay <= 0.5f ? y : s * (0.5f + (ay - 0.5f) / (ay + 0.5f));
    }
    case kHardClip:
        return clampf((1.0f + 4.0f * a * a * a) * x, -1.0f, 1.0f);
    case kDiode1: {
        // Up to 0.125 the result is a blend from the plain sample to the diode curve at b = 0;
        // above it b grows from 0 to 1. Both formulas agree at the join.
        if (a <= 0.125f)
            return x * (1.0f + 8.0f * a * ((ax + 21.0f) / ((ax + 22.4f) * ax + 1.0f) - 1.0f));
        const float b = (a - 0.125f) * 1.1428572f;
        const float n = 100.0f * b * b * b + 21.0f + ax;
        return n * x / ((n + 1.4f) * ax + 1.0f);
    }
    case kDiode2: {
        const float u = 21.7088f * a * x;
        if (u > 2.5f)
            return 0.57f;
        if (u < -2.5f)
            return -0.68f;
        return std::sin(u + 0.0797065f) - 0.0796221f;
    }
    case kLinFold: {
        const float y = (1.0f + 2129.92f * a * a * a) * x;
        return std::isnan(y) ? 0.0f : fold(y, 0.925f);
    }
    case kSinFold: {
        const float y = (1.0f + 2129.92f * a * a * a) * x;
        return std::isnan(y) ? 0.0f : std::sin(1.5707964f * fold(y, 0.8f));
    }
    case kZeroSquare: {
        const float d = x > 0.0001f ? a : (x < -0.0001f ? -a : 0.0f);
        const float v = x + d;
        const float av = std::fabs(v);
        const float p5 = av * av * av * av * av;
        // The fifth root undoes the fifth power for small values, giving about 0.99 v, while the
        // arctangent levels loud ones off near 0.985. The root is taken of the magnitude and the
        // sign put back afterwards.
        return 0.9f * signBit(v) * std::pow(std::atan(1.6105101f * p5), 0.2f);
    }
    case kAsym: {
        const float y = (1.0f + 20.0f * a * a) * x;
        return clampf(y / std::sqrt(((0.00265225f * y + 0.107015975f) * y + 1.0795003f) * y * y + 0.6211f),
                      -1.0f, 1.0f);
    }
    case kRectify:
        return clampf(-(1.0f + 20.0f * a * a) * ax, -1.0f, 1.0f);
    case kSineShaper: {
        const float k = a * a + 0.05f;
        const float v = -0.9671f * k * std::sin(x * (14.45f * k + 0.5f));
        const float t1 = v * (2.0f * std::fabs(v) - 4.0f);
        const float t2 = t1 * (2.0f * std::fabs(t1) - 4.0f);
        return t2 * std::fabs(t2) - 2.0f * t2;
    }
    case kStompBox: {
        const float g = 7.0f * a + 1.0f;
        const float y = g * x;
        if (std::fabs(y) <= 0.8f)
            return y;
        const float sg = signBit(x);
        // A straight line from 0.8 at the knee to 1 at full scale: g = 8 and x = 0.5 give about
        // 0.889. Since g is at least 1, the divisor is at least 0.2.
        return sg + 0.2f * g * (x - sg) / (g - 0.8f);
    }
    case kTapeSat: {
        const float g = 3.0f * a + 1.0f;
        if (g <= 1.0001f)
            return x;
        const float y = g * x;
        if (std::fabs(y) <= 0.6666667f)
            return y;
        const float sg = signBit(x);
        return sg * std::cos(g / (g - 0.6666667f) * (x - sg) * 0.8377580659244135f);
    }
    case kSoftSat: {
        const float c = clampf((1.0f + 16.0f * a * a) * x, -1.5f, 1.5f);
        if (c > 0.5f)
            return 1.0f - 0.5f * (1.5f - c) * (1.5f - c);
        if (c < -0.5f)
            return 0.5f * (c + 1.5f) * (c + 1.5f) - 1.0f;
        return c;
    }
    default:
        return x;
    }
}

int32_t distortionTypeOfMode(int32_t mode)
{
    switch (mode) {
    case kDistTube:
        return kTube;
    case kDistSoftClip:
        return kSoftClip;
    case kDistHardClip:
        return kHardClip;
    case kDistDiode1:
        return kDiode1;
    case kDistDiode2:
        return kDiode2;
    case kDistLinFold:
        return kLinFold;
    case kDistSinFold:
        return kSinFold;
    case kDistZeroSquare:
        return kZeroSquare;
    case kDistAsym:
        return kAsym;
    case kDistRectify:
        return kRectify;
    case kDistSineShaper:
        return kSineShaper;
    case kDistStompBox:
        return kStompBox;
    case kDistTapeSat:
        return kTapeSat;
    case kDistSoftSat:
        return kSoftSat;
    default:
        // The same value as for kDistTube, so a caller has to know that the mode is a distortion
        // mode before relying on it.
        return kTube;
    }
}

CrossModSelector crossModSelector(int32_t mode)
{
    if (mode < kFM_OSC || mode > kRM_FILT2 || mode == kSelfPD)
        return {};
    // Six sources per kind, in the order _OSC, _OSC2, _NOISE, _SUB, _FILT1, _FILT2.
    static constexpr int32_t kSourceOfSuffix[6] = {1, 2, 4, 3, 5, 6};
    // kSelfPD sits between the PD and AM groups and takes no outside source, so AM restarts at 24
    // to keep groups of six. kFMX_NOISE has offset 8: remainder 2 selects source 4, and 8 / 6 + 1
    // gives kind 2.
    const int32_t offset = mode < kSelfPD ? mode - kFM_OSC : mode - kAM_OSC + 24;
    return {kSourceOfSuffix[offset % 6], offset / 6 + 1};
}

}  // namespace warp
