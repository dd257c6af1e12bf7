// One unison voice of the wavetable oscillator: its phase, its two frame readers with the frame
// cross-fade between them, and its two warp stages.
#pragma once

#include "source/DSP/Oscillators/OscillatorRoutines.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <array>
#include <cmath>
#include <cstdint>

class WTOscState;

// Render flags: bit c is warp 1's category, bit c + 8 warp 2's, bit 24 the direct read, bit 25 the
// reads between levels that follow a Bend's local rate.
namespace wtflags {
constexpr int32_t kCrossMod = 0;
constexpr int32_t kSync = 1;
constexpr int32_t kPhaseWarp = 2;
constexpr int32_t kEvenOdd = 3;
constexpr int32_t kFilter = 4;
constexpr int32_t kDistortion = 5;
constexpr int32_t kSelfPD = 6;
constexpr int32_t kNone = 7;
constexpr int32_t kWarp2 = 8;
constexpr uint32_t kDirectRead = 0x1000000u;
constexpr uint32_t kRateLevels = 0x2000000u;
constexpr uint32_t kInitial = 0x8080u;

// The category of a wavetable-list mode.
int32_t category(int32_t mode);
constexpr bool has(uint32_t flags, int32_t bit)
{
    return (flags >> bit) & 1u;
}
}  // namespace wtflags

struct WTUnisonVoice
{
    static constexpr float kToneFilterScale = 0.0015339806f;

    double phase = 0.0;
    int32_t active = 0;
    double step = 0.0;
    double lastReadPhase = 0.0;
    std::array<OctavePyramidReader, 2> readers;
    int32_t remaining = 0;
    int32_t delay = 0;
    float weight = 0.0f;
    int32_t decrement = 1;
    int32_t currentFrame = 0;
    int32_t targetFrame = 0;
    int32_t distortion1 = 0;
    int32_t distortion2 = 0;
    float amount1Target = 0.0f;
    float amount1 = 0.0f;
    float amount2Target = 0.0f;
    float amount2 = 0.0f;
    double syncPhase = 0.0;
    double baseStep = 0.0;
    // The band-limiting correction a sync reset leaves for the sub-sample after it.
    float syncCarry = 0.0f;
    float second1 = 0.0f;
    float second2 = 0.0f;
    const WTOscState* state = nullptr;
    int32_t mode1 = -1;
    int32_t mode2 = -1;
    OscToneFilter filter1;
    OscToneFilter filter2;
    int32_t crossfadeLength = 0;
    float crossfadeFactor = 1.0f;
    // The clamped step the cross-fade's factor and length were last taken from.
    double crossfadeStep = -1.0;
    double stepMultiplier = 1.0;
    double readPhaseMultiplier = 1.0;
    bool levelsPending = true;
    bool rebind = false;
    double phaseOffset = 0.0;
    double phaseOffsetTarget = 0.0;

    WTUnisonVoice();
    // Copies another voice's record whole; the readers stay on the frames they were copied with.
    void copyFrom(const WTUnisonVoice& other) { *this = other; }

    // Modes and working amounts of both warps; refresh glides an unchanged mode to a new amount.
    void setWarpModes(uint32_t flags, int32_t m1, float a1, bool refresh1, int32_t m2, float a2,
                      bool refresh2);
    // Amount glides and the phase-offset smoothing, once per sub-sample.
    [[gnu::always_inline]] inline void smoothControls(double coefficient, double threshold);
    [[gnu::always_inline]] inline void smoothPhaseOffset(double coefficient, double threshold);
    // One sub-sample through both warp stages. With kRateLevels the frame is read between the two
    // levels around its local rate (the step times the Bend's rate at the phase).
    template <bool Wide>
    [[gnu::always_inline]] inline float renderSample(uint32_t flags, float gain, double frequencyOffset,
                                                     double offset, const float* remap);
    // The fast path's sub-sample: plain reads and the frame cross-fade.
    template <bool Wide>
    [[gnu::always_inline]] inline float renderPlain();

private:
    // levelStep: the step that chooses the levels of a read between levels (kRateLevels).
    template <bool Wide>
    [[gnu::always_inline]] inline float readFrame(OctavePyramidReader& reader, uint32_t flags, double at,
                                                  double atEvenOdd, float readStep, float levelStep);
    template <bool Wide>
    [[gnu::always_inline]] inline float peekFrame(const OctavePyramidReader& reader, uint32_t flags,
                                                  double at, float levelStep) const;
    template <bool Wide>
    [[gnu::always_inline]] inline float crossfadeFrames(float s, uint32_t flags, double at, double atEvenOdd,
                                                        float readStep, float levelStep);

    // Whether a sync warp's edge window of width w (in base cycles) spans a sub-sample: a narrower
    // window would only notch single sub-samples by where the reset falls between them.
    bool syncWindowSpansASample(float w) const { return double(w) * 0.5 >= baseStep && w > 0.0f; }
    // The frame's value at the phase p (0 to 1, both ends apart) through the phase warps, the
    // sync's read-phase multiplier and the phase offset (the self-modulation left out).
    template <bool Wide>
    float readWarpedAt(uint32_t flags, double p, double offset, const float* remap) const;
    // The band-limited step and corner of a sync reset that falls before the next sub-sample: the
    // correction of this sub-sample, the next one's kept in syncCarry.
    template <bool Wide>
    float bandLimitSyncReset(uint32_t flags, float gain, double advance, double offset, const float* remap);
};

namespace wtdetail {

inline double wrap(double x)
{
    return x - std::floor(x);
}

// A read phase in [0, 1): wraps, and turns what no wrap can mend (NaN, infinities) into 0.
inline double safePhase(double x)
{
    if (x >= 0.0 && x < 1.0)
        return x;
    x -= std::floor(x);
    return x >= 0.0 && x < 1.0 ? x : 0.0;
}

// The edge window of the sync modes: a sine approximation.
inline float syncWindow(float x)
{
    const float x2 = x * x;
    return x * (1.0f + x2 * (-0.16612512f + x2 * (0.0080394354f - 0.00014941402f * x2)));
}

// Linear interpolation of the full-resolution frame, for the direct-read flag.
inline float directRead(const OctavePyramidReader& reader, double phase)
{
    const float* data = reader.fullResolution();
    const int length = reader.fullLength();
    if (data == nullptr || length <= 0)
        return 0.0f;
    const double position = phase * double(length);
    int i = int(position);
    const auto f = float(position - double(i));
    i &= length - 1;
    const int next = (i + 1) & (length - 1);
    return data[i] + (data[next] - data[i]) * f;
}

}  // namespace wtdetail

inline void WTUnisonVoice::smoothPhaseOffset(double coefficient, double threshold)
{
    if (phaseOffset == phaseOffsetTarget)
        return;
    const double old = phaseOffset;
    double next = old + (phaseOffsetTarget - old) * coefficient;
    if (std::fabs(phaseOffsetTarget - next) < threshold)
        next = phaseOffsetTarget;
    phaseOffset = next;
    const double delta = next - old;
    phase = wtdetail::wrap(phase + delta);
    syncPhase = wtdetail::wrap(syncPhase + delta);
}

inline void WTUnisonVoice::smoothControls(double coefficient, double threshold)
{
    amount1 += (amount1Target - amount1) * 0.001f;
    amount2 += (amount2Target - amount2) * 0.001f;
    smoothPhaseOffset(coefficient, threshold);
}

template <bool Wide>
inline float WTUnisonVoice::peekFrame(const OctavePyramidReader& reader, uint32_t flags, double at,
                                      float levelStep) const
{
    if (flags & wtflags::kDirectRead)
        return wtdetail::directRead(reader, at);
    if (flags & wtflags::kRateLevels)
        return reader.readBetweenLevels<Wide>(at, levelStep);
    return reader.peek<Wide>(at);
}

template <bool Wide>
inline float WTUnisonVoice::readFrame(OctavePyramidReader& reader, uint32_t flags, double at,
                                      double atEvenOdd, float readStep, float levelStep)
{
    float s = (flags & wtflags::kDirectRead)   ? wtdetail::directRead(reader, at)
              : (flags & wtflags::kRateLevels) ? reader.readBetweenLevels<Wide>(at, levelStep)
                                               : reader.advanceOn<Wide>(at, readStep);
    const bool evenOdd1 = wtflags::has(flags, wtflags::kEvenOdd);
    const bool evenOdd2 = wtflags::has(flags, wtflags::kEvenOdd + wtflags::kWarp2);
    if (evenOdd1 || evenOdd2) {
        const float e = 2.0f * peekFrame<Wide>(reader, flags, wtdetail::wrap(atEvenOdd + 0.5), levelStep);
        if (evenOdd1)
            s += (amount1 - 0.5f) * e;
        if (evenOdd2)
            s += (amount2 - 0.5f) * e;
    }
    return s;
}

template <bool Wide>
inline float WTUnisonVoice::crossfadeFrames(float s, uint32_t flags, double at, double atEvenOdd,
                                            float readStep, float levelStep)
{
    if (remaining <= 0)
        return s;
    if (delay > 0) {
        --delay;
        return s;
    }
    const float other =
        readFrame<Wide>(readers[size_t(1 - active)], flags, at, atEvenOdd, readStep, levelStep);
    s = other + (s - other) * float(remaining) * weight;
    remaining -= decrement;
    if (remaining <= 0) {
        active = 1 - active;
        currentFrame = targetFrame;
    }
    return s;
}

template <bool Wide>
float WTUnisonVoice::readWarpedAt(uint32_t flags, double p, double offset, const float* remap) const
{
    using namespace wtflags;
    // The local rate of both phase warps: the product of their derivatives.
    float rate = 1.0f;
    double x = p;
    if (has(flags, kPhaseWarp + kWarp2)) {
        rate = warp::phaseWarpRate(x, amount2, mode2);
        warp::phaseWarp(remap, x, amount2, mode2);
        x = wtdetail::wrap(x);
    }
    if (has(flags, kPhaseWarp)) {
        rate *= warp::phaseWarpRate(x, amount1, mode1);
        warp::phaseWarp(remap, x, amount1, mode1);
        x = wtdetail::wrap(x);
    }
    const float levelStep = float(step * readPhaseMultiplier) * rate;
    x = wtdetail::safePhase(wtdetail::wrap(x * readPhaseMultiplier) + offset);
    const OctavePyramidReader& reader = readers[size_t(active)];
    float v = peekFrame<Wide>(reader, flags, x, levelStep);
    const bool evenOdd1 = has(flags, kEvenOdd);
    const bool evenOdd2 = has(flags, kEvenOdd + kWarp2);
    if (evenOdd1 || evenOdd2) {
        const float e = 2.0f * peekFrame<Wide>(reader, flags, wtdetail::wrap(x + 0.5), levelStep);
        if (evenOdd1)
            v += (amount1 - 0.5f) * e;
        if (evenOdd2)
            v += (amount2 - 0.5f) * e;
    }
    return v;
}

template <bool Wide>
float WTUnisonVoice::bandLimitSyncReset(uint32_t flags, float gain, double advance, double offset,
                                        const float* remap)
{
    using namespace wtflags;
    // The reset falls tau sub-samples before the next one; the phase already holds the next
    // sub-sample's, as if the cycle went on. A phase that runs with the base cycle (the read-phase
    // multiplier's) ends it at 1, where the multiplied read need not meet the one at 0.
    const double tau = (syncPhase + baseStep - 1.0) / baseStep;
    const bool withBase = readPhaseMultiplier != 1.0;
    const double before = withBase ? 1.0 : wtdetail::wrap(phase - tau * advance);
    const float endValue = readWarpedAt<Wide>(flags, before, offset, remap);
    const float startValue = readWarpedAt<Wide>(flags, 0.0, offset, remap);
    const bool window1 = has(flags, kSync) && syncWindowSpansASample(second1);
    const bool window2 = has(flags, kSync + kWarp2) && syncWindowSpansASample(second2);
    const int32_t windows = int32_t(window1) + int32_t(window2);
    const float window = window1 ? second1 : second2;
    // The step across the reset and the change of slope (per sub-sample) at it. An edge window
    // takes the level to 0 on both sides, leaving only its own slopes' corner; two windows meet
    // at 0 without one.
    float jump = 0.0f;
    float bend = 0.0f;
    if (windows == 0) {
        jump = startValue - endValue;
        const double earlier = withBase ? 1.0 - advance : wtdetail::wrap(before - advance);
        const float endSlope = endValue - readWarpedAt<Wide>(flags, earlier, offset, remap);
        const float startSlope =
            readWarpedAt<Wide>(flags, wtdetail::wrap(advance), offset, remap) - startValue;
        bend = startSlope - endSlope;
    } else if (windows == 1) {
        bend = float(3.141592653589793 * baseStep / double(window)) * (startValue + endValue);
    }
    jump *= gain;
    bend *= gain;
    // Two-point polynomial residuals of a band-limited step and of its integral, the corner.
    const auto t = float(tau);
    const float u = 1.0f - t;
    syncCarry = -0.5f * jump * u * u + bend * u * u * u * (1.0f / 6.0f);
    return 0.5f * jump * t * t + bend * t * t * t * (1.0f / 6.0f);
}

template <bool Wide>
inline float WTUnisonVoice::renderPlain()
{
    const auto readStep = float(step);
    const float s = crossfadeFrames<Wide>(readers[size_t(active)].advanceOn<Wide>(phase, readStep), 0u, phase,
                                          phase, readStep, readStep);
    phase += step;
    if (phase >= 1.0)
        phase -= 1.0;
    return s;
}

template <bool Wide>
inline float WTUnisonVoice::renderSample(uint32_t flags, float gain, double frequencyOffset, double offset,
                                         const float* remap)
{
    using namespace wtflags;
    const bool sync1 = has(flags, kSync);
    const bool sync2 = has(flags, kSync + kWarp2);
    if (sync1 || sync2) {
        // A base cycle's reset restarts the phase where it has come since the reset, between
        // the sub-samples.
        syncPhase += baseStep;
        if (syncPhase >= 1.0) {
            syncPhase = wtdetail::wrap(syncPhase);
            phase = baseStep > 0.0 ? wtdetail::safePhase(syncPhase * (step / baseStep)) : syncPhase;
        }
    }
    double psi = phase;
    double psiEven = phase;
    float g = gain;
    const bool rateLevels = (flags & kRateLevels) != 0;
    float rate = 1.0f;
    auto phaseStage = [&](int32_t mode, float amount) {
        if (rateLevels)
            rate *= warp::phaseWarpRate(psi, amount, mode);
        warp::phaseWarp(remap, psi, amount, mode);
        psi = wtdetail::wrap(psi);
        if (mode == warp::kFlip) {
            const bool flip = amount < 1.0f ? psi < double(amount) : psi > double(amount) - 1.0;
            if (flip)
                g = -g;
        }
    };
    if (has(flags, kPhaseWarp + kWarp2))
        phaseStage(mode2, amount2);
    if (has(flags, kPhaseWarp))
        phaseStage(mode1, amount1);
    // The self-modulation reads on the baseline path on every processor: it feeds back into the
    // phase, where the other path's rounding would grow, so both paths play the same phases.
    if (has(flags, kSelfPD))
        psi =
            wtdetail::wrap(psi + double(readOctavePyramid(readers[size_t(active)], lastReadPhase) * amount1));
    if (has(flags, kSelfPD + kWarp2))
        psi =
            wtdetail::wrap(psi + double(readOctavePyramid(readers[size_t(active)], lastReadPhase) * amount2));
    const float unwindowed = g;
    if (sync1 || sync2) {
        const double dp = readPhaseMultiplier == 1.0 ? syncPhase : psi;
        psi = wtdetail::wrap(psi * readPhaseMultiplier);
        const double d = std::min(dp, 1.0 - dp);
        if (sync1 && d < double(second1) * 0.5 && syncWindowSpansASample(second1))
            g *= wtdetail::syncWindow(float(3.141592653589793 * d / double(second1)));
        if (sync2 && d < double(second2) * 0.5 && syncWindowSpansASample(second2))
            g *= wtdetail::syncWindow(float(3.141592653589793 * d / double(second2)));
    }
    const double advanced = phase + step + frequencyOffset;
    phase = (frequencyOffset != 0.0 || advanced >= 1.0) ? wtdetail::safePhase(advanced) : advanced;
    if (offset != 0.0)
        psi = psi + offset;
    psi = wtdetail::safePhase(psi);
    lastReadPhase = psi;
    if (has(flags, kEvenOdd))
        psiEven = psi;
    psiEven = wtdetail::safePhase(psiEven);
    const auto readStep = float(step * readPhaseMultiplier);
    const float levelStep = rateLevels ? readStep * rate : readStep;
    float s = readFrame<Wide>(readers[size_t(active)], flags, psi, psiEven, readStep, levelStep);
    s = crossfadeFrames<Wide>(s, flags, psi, psiEven, readStep, levelStep);
    s *= g;
    if (sync1 || sync2) {
        s += syncCarry;
        syncCarry = 0.0f;
        if (syncPhase + baseStep >= 1.0 && baseStep > 0.0)
            s += bandLimitSyncReset<Wide>(flags, unwindowed, step + frequencyOffset, offset, remap);
    }
    if (has(flags, kFilter))
        s = filter1.process(s, amount1, second1);
    if (has(flags, kDistortion))
        s = warp::distortionShape(s, distortion1, amount1);
    if (has(flags, kFilter + kWarp2))
        s = filter2.process(s, amount2, second2);
    if (has(flags, kDistortion + kWarp2))
        s = warp::distortionShape(s, distortion2, amount2);
    return s;
}
