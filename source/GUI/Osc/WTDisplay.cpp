/*
 * Holds the state the wavetable views share and turns one cycle of samples into a path shaped by
 * two warps. setTablePosition converts the table position into a frame index and a position in
 * frames, from which shownFraction derives the blend. buildWarpedWavePath works point by point: it
 * maps the phase through the second warp, then the first, reads the samples there, applies sign,
 * window and distortion, and finally scales or stacks the points. It is static, so callers pass
 * the stored warp fields themselves.
 */
#include "source/GUI/Osc/WTDisplay.h"

#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vgui;

namespace {

double fractionOf(double t)
{
    // floor keeps negative input in range: -0.25 gives 0.75, which the kSelfPD steps need when a
    // negative sample pulls the phase below zero.
    return t - std::floor(t);
}

bool isPhaseMapMode(int32_t mode)
{
    return mode >= warp::kBendPos && mode <= warp::kEvenOdd;
}

// round(t) as a sample index below count; anything outside (NaN included) reads the last sample.
size_t sampleIndex(double t, size_t count)
{
    const double r = std::round(t);
    // The negated test catches NaN, for which every such comparison is false, before the integer
    // cast.
    if (!(r >= 0.) || r >= double(count))
        return count - 1;
    return size_t(r);
}

// Negates sign when a flip warp of working amount f covers sample i of count.
void applyFlip(float f, int32_t i, int32_t count, double& sign)
{
    // With 2048 samples, f 0.25 flips samples 0 to 511 and f 1.25 flips those from 513 up.
    const bool flipped = f >= 1.f ? double(i) > double(f - 1.f) * count : double(i) < double(f) * count;
    if (flipped)
        sign = -sign;
}

}  // namespace

// The remap table gets its full size here, because setRemapTable accepts only a span of the size
// it already has.
WTDisplay::WTDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag), remapTable(kRemapSize, 1.f / float(kRemapSize))
{}

void WTDisplay::setTablePosition(double newPosition, int32_t frameCount)
{
    if (newPosition != position) {
        position = newPosition;
        setDirty(true);
    }
    if (frameCount != numFrames) {
        numFrames = frameCount;
        setDirty(true);
    }
    // The cap keeps position 1 on the last frame: with 256 frames, 255.9997 becomes 255. Zero
    // frames give -1, which the test below turns into 0, as it does NaN.
    const float scaled = std::abs(float(position)) * 0.999999f * float(numFrames);
    framePosition = std::min(scaled, float(numFrames - 1));
    if (!std::isfinite(framePosition) || framePosition < 0.f)
        framePosition = 0.f;
    frameIndex = int32_t(std::floor(framePosition));
}

bool WTDisplay::hasDrawableWarp() const
{
    const auto drawable = [](int32_t mode) {
        return mode >= warp::kFirstDrawable && mode <= warp::kLastDrawable;
    };
    return drawable(warpMode1) || drawable(warpMode2);
}

bool WTDisplay::setRemapTable(std::span<const float> table)
{
    if (table.size() != remapTable.size())
        return false;
    std::copy(table.begin(), table.end(), remapTable.begin());
    return true;
}

double WTDisplay::shownFraction() const
{
    double h = double(framePosition) - frameIndex;
    // Without interpolation q is 1 and the fraction floors to 0. Amount 0.75 gives steps of 0.25,
    // so 0.6 shows as 0.5; amount 1 makes q 0, which skips the division and leaves the fraction
    // continuous.
    const double q = interpolate ? 1. - interpolationAmount : 1.;
    if (q != 0.)
        h = std::floor(h / q) * q;
    return h;
}

double WTDisplay::warpCurvePhase(double phase, float amount, int32_t mode, const float* remapTable)
{
    if (mode == warp::kQuantize) {
        const double steps = double(amount) * 1022. + 2.;
        const double x = std::round(steps * phase) / steps;
        // Rounding can reach 1, which wraps: with 2 steps, phase 0.8 rounds to 1 and returns 0.
        return x - std::floor(x);
    }
    if (mode >= warp::kBendPos && mode <= warp::kRemap_4)
        warp::phaseWarp(remapTable, phase, amount, mode);
    return phase;
}

void WTDisplay::buildWarpedWavePath(CGraphicsPath* path, const std::vector<double>& samples, int32_t mode1,
                                    float amount1, float window1, int32_t mode2, float amount2, float window2,
                                    const float* remapTable, bool stacked, float scale)
{
    const size_t count = samples.size();
    if (!path || count < 2)
        return;
    const auto N = int32_t(count);
    const int32_t n = N - 1;

    // Working amounts and sync multipliers.
    const auto working = [](float amount, int32_t mode, float& multiplier) {
        if (mode == warp::kSync) {
            // Amount 0.5 gives 2.875 cycles, amount 1 gives 16.
            multiplier = 15.f * amount * amount * amount + 1.f;
            return amount;
        }
        multiplier = 1.f;
        return warp::warpModeAmount(amount, mode);
    };
    float multiplier1 = 1.f;
    float multiplier2 = 1.f;
    const float w1 = working(amount1, mode1, multiplier1);
    const float w2 = working(amount2, mode2, multiplier2);
    double syncLate = 1.;
    float m = multiplier1 * multiplier2;
    // A phase map in the second slot has to see the unmultiplied phase, so the first slot's sync
    // multiplier is held back until after the maps.
    if (mode1 == warp::kSync && isPhaseMapMode(mode2)) {
        syncLate = m;
        m = 1.f;
    }
    const bool sync = mode1 == warp::kSync || mode2 == warp::kSync;
    const bool evenOdd = mode1 == warp::kEvenOdd || mode2 == warp::kEvenOdd;
    const auto isDistortion = [](int32_t mode) {
        return mode >= warp::kDistTube && mode <= warp::kDistSoftSat;
    };

    std::vector<CPoint> points(count);
    if (stacked)
        points[0].y = 1.;
    path->beginSubpath(points[0]);

    // The phase the preceding point ended with. The kSelfPD steps read a sample there, so the
    // points must be computed in order.
    double previous = 0.;
    for (int32_t i = 0; i < n; ++i) {
        const double x = double(i) / n;
        double p = fractionOf(double(m) * x);
        double shifted = p;
        double sign = 1.;
        if (mode2 == warp::kFlip)
            applyFlip(w2, i, N, sign);
        if (isPhaseMapMode(mode2))
            p = warpCurvePhase(p, w2, mode2, remapTable);
        if (mode1 == warp::kFlip)
            applyFlip(w1, i, N, sign);
        if (isPhaseMapMode(mode1))
            p = warpCurvePhase(p, w1, mode1, remapTable);
        if (mode1 == warp::kSelfPD)
            p = fractionOf(p + w1 * samples[sampleIndex(n * previous, count)]);
        if (mode2 == warp::kSelfPD)
            p = fractionOf(p + w2 * samples[sampleIndex(n * previous, count)]);
        if (sync) {
            const double w = syncLate != 1. ? p : x;
            p = fractionOf(p * syncLate);
            // Distance to the nearer cycle end. The sine climbs from 0 there to 1 at half the
            // window: window 0.2 and d 0.05 give 0.707. A window of 0 fails the test and is never
            // divided by.
            const double d = w > 0.5 ? 1. - w : w;
            if (mode1 == warp::kSync && d < 0.5 * window1)
                sign *= std::sin(d / window1 * std::numbers::pi);
            if (mode2 == warp::kSync && d < 0.5 * window2)
                sign *= std::sin(d / window2 * std::numbers::pi);
        }
        // With kEvenOdd in the first slot the half-cycle read starts from the fully mapped phase;
        // otherwise shifted keeps the phase from before the maps.
        if (mode1 == warp::kEvenOdd)
            shifted = p;
        previous = p;
        auto v = float(samples[sampleIndex(p * n, count)]);
        if (evenOdd) {
            const auto e = float(samples[sampleIndex(fractionOf(shifted + 0.5) * n, count)]);
            // The gain of the sample half a cycle away runs from -1 at w1 0 through 0 at 0.5 to 1
            // at 1.
            if (mode1 == warp::kEvenOdd)
                v += (w1 - 0.5f) * 2.f * e;
            if (mode2 == warp::kEvenOdd)
                v += (w2 - 0.5f) * 2.f * e;
        }
        auto out = float(sign * v);
        if (isDistortion(mode1))
            out = warp::distortionShape(out, warp::distortionTypeOfMode(mode1), w1);
        if (isDistortion(mode2))
            out = warp::distortionShape(out, warp::distortionTypeOfMode(mode2), w2);
        // A sample or remap value that is no number draws on the centre line.
        if (!std::isfinite(out))
            out = 0.f;
        points[size_t(i)] = CPoint(i, out);
    }

    for (size_t i = 0; i < count; ++i) {
        // A zero sample lands at 1 for the first point and at 2 halfway along.
        if (stacked)
            points[i].y = (0.5 - points[i].y) + double(i) * (2. / N) + 0.5;
        else
            points[i].y *= scale;
    }
    // The loop that computes the points stops before the last entry, so that entry is left out
    // here.
    for (int32_t i = 0; i < n; ++i)
        path->addLine(points[size_t(i)]);
    if (!stacked) {
        // The final point lies past the cycle: on the centre line under sync or flip, otherwise
        // level with the last computed point.
        const bool endsAtZero = sync || mode1 == warp::kFlip || mode2 == warp::kFlip;
        path->addLine(CPoint(N + 2., endsAtZero ? 0. : double(float(points[size_t(n - 1)].y))));
    }
}
