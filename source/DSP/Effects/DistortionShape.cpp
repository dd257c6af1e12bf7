/*
 * Applies one of the distortion transfer curves to a buffer in place while the drive glides
 * towards its target. The mode picks a small function of sample and drive, and a shared loop runs
 * it, so the curves themselves keep no state; only the drive carries over between calls. The two
 * table modes also read the effect's shaper tables, which must be rendered before they are used
 * here.
 */
#include "source/DSP/Effects/DistortionShape.h"

#include "source/DSP/Effects/VellDist.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDriveGlide = 0.010989011f;  // 1/91 per sample
constexpr float kTableSpan = 65534.0f;

// One glide step of the drive, then the transfer f(x, d), for every sample.
template <typename Transfer>
void shapeEach(float* buffer, int32_t count, float target, float& state, Transfer f)
{
    float d = state;
    for (int32_t i = 0; i < count; ++i) {
        // A step covers 1/91 of the remaining distance, so after 91 samples about 63 percent of a
        // drive change is done.
        d += (target - d) * kDriveGlide;
        buffer[i] = f(buffer[i], d);
    }
    state = d;
}

float sign(float x)
{
    // Zero never gives 0 here: +0 counts as positive and -0 as negative.
    return std::signbit(x) ? -1.0f : 1.0f;
}

// Mirrors v back into -1..1 at either edge, shrinking by `k` per reflection. Not finite: 0.
float fold(float v, float k)
{
    // An infinite value would reflect for ever in the loop below.
    if (!std::isfinite(v))
        return 0.0f;
    // With k = 0.925, 1.5 becomes 1 - 0.925 * 0.5 = 0.5375, and -1.5 becomes -0.5375. The loop
    // ends because k is below 1, so the excess shrinks each time.
    while (v > 1.0f || v < -1.0f)
        v = v > 1.0f ? 1.0f - k * (v - 1.0f) : -(1.0f + k) - k * v;
    return v;
}

// Linear interpolation into a 65,536-entry table at position u (0..1). Never reads past the end.
float lookup(const float* table, float u)
{
    // At u = 1, p is 65,534, so i + 1 is 65,535, the last entry.
    const float p = u * kTableSpan;
    const auto i = static_cast<int32_t>(p);
    const float f = p - static_cast<float>(i);
    return table[i] * (1.0f - f) + table[i + 1] * f;
}

// |x| limited to 1 (NaN reads as 1: a safe index; the caller's sign tests give 0 for it).
float magnitudeUpTo1(float x)
{
    const float m = std::fabs(x);
    return m < 1.0f ? m : 1.0f;
}

}  // namespace

void applyDistortionShape(const VellDist& effect, float* buffer, int32_t mode, float drive, int32_t count,
                          float& driveState)
{
    // A NaN drive fails the first comparison and becomes 0.
    const float target = drive >= 0.0f ? (drive <= 1.0f ? drive : 1.0f) : 0.0f;
    const auto run = [&](auto f) { shapeEach(buffer, count, target, driveState, f); };
    switch (mode) {
    case VellDist::kTube:
        run([](float x, float d) {
            // Full scale stays at 1 for any drive, while the gain near zero rises to 1 / 0.011,
            // about 91, at full drive.
            return std::clamp(x / (1.0f + 0.989f * d * (std::fabs(x) - 1.0f)), -1.0f, 1.0f);
        });
        break;
    case VellDist::kSoftClip:
        run([](float x, float d) {
            const float v = (1.0f + 2.94912f * d * d * d) * x;
            const float m = std::fabs(v);
            // Value and slope both match at m = 0.5, so the knee has no corner; m = 1 gives 0.833.
            return m > 0.5f ? sign(x) * (0.5f + (m - 0.5f) / (m + 0.5f)) : v;
        });
        break;
    case VellDist::kHardClip:
        run([](float x, float d) { return std::clamp((1.0f + 4.0f * d * d * d) * x, -1.0f, 1.0f); });
        break;
    case VellDist::kDiode1:
        run([](float x, float d) {
            const float m = std::fabs(x);
            // e runs from 0 to 1 over the rest of the drive range. At d = 0.125 both branches give
            // the same curve, as the blend factor 8 d below reaches 1 there.
            if (d > 0.125f) {
                const float e = (d - 0.125f) * 1.1428572f;
                const float a = 100.0f * e * e * e + 21.0f + m;
                return a * x / ((a + 1.4f) * m + 1.0f);
            }
            return (1.0f + 8.0f * d * ((m + 21.0f) / ((m + 22.4f) * m + 1.0f) - 1.0f)) * x;
        });
        break;
    case VellDist::kDiode2:
        run([](float x, float d) {
            const float v = 21.7088f * d * x;
            if (v > 2.5f)
                return 0.57f;
            if (v < -2.5f)
                return -0.68f;
            // The subtracted constant is the sine of the offset, so v = 0 gives 0 and zero drive
            // is silent.
            return std::sin(v + 0.0797065f) - 0.07962213f;
        });
        break;
    case VellDist::kLinFold:
        run([](float x, float d) { return fold((1.0f + 2129.92f * d * d * d) * x, 0.925f); });
        break;
    case VellDist::kSinFold:
        run([](float x, float d) {
            float v = (1.0f + 2129.92f * d * d * d) * x;
            // The negated test also sends NaN to fold, which returns 0. At v = 1 the sine gives 1,
            // so it joins the straight part without a step.
            if (!(v >= -1.0f && v <= 1.0f))
                v = std::sin(1.5707964f * fold(v, 0.8f));
            return v;
        });
        break;
    case VellDist::kZeroSquare:
        run([](float x, float d) {
            // The drive pushes the sample away from zero; the dead band keeps silence from
            // becoming a square wave.
            const float offset = x > 0.0001f ? d : x < -0.0001f ? -d : 0.0f;
            const float w = x + offset;
            const float m = std::fabs(w);
            const float m2 = m * m;
            // 1.6105101 is 1.1^5, so small m comes out near 0.99 m, while large m levels off near
            // 0.985.
            return 0.9f * sign(w) * std::pow(std::atan(1.6105101f * m2 * m2 * m), 0.2f);
        });
        break;
    case VellDist::kAsym:
        run([](float x, float d) {
            const float v = (1.0f + 20.0f * d * d) * x;
            const float v2 = v * v;
            // The cubic term makes the halves differ: v = 1 gives about 0.743, v = -1 about
            // -0.791.
            const float p = 0.00265225f * v2 * v2 + 0.107015975f * v2 * v + 1.0795003f * v2 + 0.6211f;
            return std::clamp(v / std::sqrt(p), -1.0f, 1.0f);
        });
        break;
    case VellDist::kRectify:
        run([](float x, float d) { return std::max(-1.0f, -(1.0f + 20.0f * d * d) * std::fabs(x)); });
        break;
    case VellDist::kXShaper: {
        const float* a = effect.shaperTable(0);
        const float* b = effect.shaperTable(1);
        run([a, b](float x, float d) {
            // The root here and the squares below cancel: a table holding u itself returns |x|.
            // The root gives quiet samples more of the table.
            const float u = std::sqrt(magnitudeUpTo1(x));
            const float la = lookup(a, u), lb = lookup(b, u);
            const float y = (1.0f - d) * la * la + d * lb * lb;
            return x > 0.0001f ? y : x < -0.0001f ? -y : 0.0f;
        });
        break;
    }
    case VellDist::kXShaperAsym: {
        const float* a = effect.shaperTable(0);
        const float* b = effect.shaperTable(1);
        run([a, b](float x, float d) {
            float u = (x + 1.0f) * 0.5f;
            // Both comparisons fail for NaN, which then reads position 0.
            u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
            return 2.0f * ((1.0f - d) * lookup(a, u) + d * lookup(b, u)) - 1.0f;
        });
        break;
    }
    case VellDist::kSineShaper:
        run([](float x, float d) {
            const float e = d * d + 0.05f;
            float a = -0.9671f * e * std::sin((14.45f * e + 0.5f) * x);
            // Each pass is a parabola per half that keeps the range within 2, folding the sine
            // over again; the last line brings the peak down to 1.
            a *= 2.0f * std::fabs(a) - 4.0f;
            a *= 2.0f * std::fabs(a) - 4.0f;
            return a * std::fabs(a) - 2.0f * a;
        });
        break;
    case VellDist::kStompBox:
        run([](float x, float d) {
            const float g = 1.0f + 7.0f * d;
            const float v = g * x;
            if (!(std::fabs(v) > 0.8f))
                return v;
            const float s = sign(x);
            // Continues from 0.8 at the knee to 1 at x = 1, whatever the gain.
            return s + 0.2f * g * (x - s) / (g - 0.8f);
        });
        break;
    case VellDist::kTapeSat:
        run([](float x, float d) {
            const float g = 1.0f + 3.0f * d;
            // With almost no drive the signal passes straight, without the cosine knee.
            if (g <= 1.0001f)
                return x;
            const float v = g * x;
            if (!(std::fabs(v) > 0.6666667f))
                return v;
            const float s = sign(x);
            return s * std::cos(0.8377580659f * g * (x - s) / (g - 0.6666667f));
        });
        break;
    case VellDist::kSoftSat:
        run([](float x, float d) {
            const float v = std::clamp((1.0f + 16.0f * d * d) * x, -1.5f, 1.5f);
            // At 0.5 the parabola has the value 0.5 and slope 1; at 1.5 it reaches 1 with slope 0.
            if (v > 0.5f)
                return 1.0f - 0.5f * (1.5f - v) * (1.5f - v);
            if (v < -0.5f)
                return 0.5f * (v + 1.5f) * (v + 1.5f) - 1.0f;
            return v;
        });
        break;
    default:
        break;
    }
}
