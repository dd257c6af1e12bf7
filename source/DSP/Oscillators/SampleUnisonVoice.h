// One unison voice of the sample oscillator: its place in the sample (SampleLoopRegion), the
// band-limited readers of both channels with the loop cross-fade, and the post warps of both warp
// slots (tone filter, distortion, self phase distortion), with filter states of their own for
// the second channel.
#pragma once

#include "source/DSP/Oscillators/OscillatorRoutines.h"
#include "source/DSP/Oscillators/SampleLoopRegion.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/DSP/Tables/KernelReadBatch.h"
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <array>
#include <cstdint>

struct SampleUnisonVoice
{
    static constexpr float kToneFilterScale = 0.0015339806f;
    // Post types of a warp slot.
    static constexpr int32_t kPostNone = 0;
    static constexpr int32_t kPostDistortion = 1;
    static constexpr int32_t kPostSelfPD = 2;
    static constexpr int32_t kPostFilter = 3;

    struct Warp
    {
        int32_t mode = -1;  // wavetable-list mode, -1 before the first set-up
        int32_t post = kPostNone;
        int32_t distortion = 0;
        float target = 0.0f;
        float amount = 0.0f;
        float second = 0.0f;
        OscToneFilter filter;       // first channel
        OscToneFilter filterRight;  // second channel

        Warp()
        {
            filter.frequencyScale = kToneFilterScale;
            filterRight.frequencyScale = kToneFilterScale;
        }
        void set(int32_t m, float a, float secondValue);
        float apply(float s, OscToneFilter& f) const
        {
            if (post == kPostFilter)
                return f.process(s, amount, second);
            if (post == kPostDistortion)
                return warp::distortionShape(s, distortion, amount);
            return s;
        }
    };

    SampleLoopRegion region;
    std::array<OctavePyramidReader, 2> readers;
    // The owning oscillator's patches of the loop's levels (null: the levels as they are).
    LoopLevelPatches* loopPatches = nullptr;
    std::array<Warp, 2> warps;
    double step = 0.0;
    double lastReadPosition = 0.0;
    double selfPDScale = 1.0;
    float lastOutput = 0.0f;
    bool stereo = false;
    // The cross-fade of the last channel-1 read, which the channel-2 read repeats.
    SampleLoopRegion::Crossfade fade;

    // Starts the voice on a sample's first channel (null: silent).
    void start(double startFraction, double randomOffset, double unisonOffset, const OctavePyramid* left,
               double length, double selfPD, double tailConstant)
    {
        region.begin(startFraction, randomOffset, unisonOffset, length, tailConstant);
        region.frame = left != nullptr && left->length(0) > 0 ? length / double(left->length(0)) : 0.0;
        readers[0].attach(left);
        selfPDScale = selfPD;
        lastOutput = 0.0f;
        lastReadPosition = region.position;
        for (Warp& w : warps) {
            w.filter.clear();
            w.filterRight.clear();
        }
    }
    // Modes (sample-list), amounts and second values of both warp slots.
    void setWarpModes(int32_t mode1, float amount1, int32_t mode2, float amount2, float second1,
                      float second2)
    {
        warps[0].set(mode1, amount1, second1);
        warps[1].set(mode2, amount2, second2);
    }
    void glideWarpAmounts()
    {
        warps[0].amount += (warps[0].target - warps[0].amount) * 0.001f;
        warps[1].amount += (warps[1].target - warps[1].amount) * 0.001f;
    }

    // Channel 1 through the warps, with gain g, frequency offset b and phase offset o (table
    // units). Wide reads through the AVX2 kernel, for callers compiled for it (target
    // "avx2,fma") and run only on the path the reader chose.
    template <bool Warped, bool Wide = false>
    [[gnu::always_inline]] inline float renderSample(float g, double b, double o);
    // Channel 2 at the last read position.
    template <bool Warped, bool Wide = false>
    [[gnu::always_inline]] inline float renderSecondChannel(float g);

    float renderPlain() { return renderSample<false>(1.0f, 0.0, 0.0); }
    float renderSecondChannelPlain() { return renderSecondChannel<false>(1.0f); }

    // Reads ahead the plain sub-samples that follow from the voice's position, up to `most`
    // (at most kMostAhead) of them: those whose reads are plain kernel reads inside the sample
    // (no loop bound passed, no cross-fade, no new step, no tap across a wrapping bound, no stop),
    // all side by side on the path (the processor must run it), each equal to the read one at a
    // time. Fills positions[0..count] (the read position of each and where the last step takes
    // the voice), first[0..count) and, for a stereo voice, second[0..count); answers count.
    static constexpr int32_t kMostAhead = 32;
    int32_t readPlainAhead(int32_t most, CpuPath path, double* positions, float* first, float* second);
    // One plain sub-sample read ahead at `at` (the voice's position) whose step leads to `next`:
    // the voice as renderSample<false> leaves it at gain 1; answers the first channel's sample
    // (the second's is its read times region.gain likewise).
    [[gnu::always_inline]] float playPlainRead(double at, double next, float firstRead)
    {
        region.position = next;
        const float gain = region.gain < 1e-20f ? 0.0f : region.gain;
        const float s = firstRead * gain;
        settlePlainReads(at, s);
        return s;
    }
    // After plain sub-samples read ahead that moved only the position: the rest of the voice as
    // playPlainRead leaves it, the last of them read at `at` with the sample `output`.
    void settlePlainReads(double at, float output)
    {
        SampleLoopRegion& g = region;
        // SampleLoopRegion::step without a pass through the loop's bounds (its gain factor is 1).
        g.directionAtRead = g.direction;
        g.insideLoop = g.inside(g.position);
        if (g.gain < 1e-20f)
            g.gain = 0.0f;
        fade = {};
        lastReadPosition = at;
        lastOutput = output;
    }
    // Whether the next step leaves the loop at note-off (SampleLoopRegion::applyLoopRelease).
    bool endsLoopNow() const
    {
        return region.released && region.releaseEndsLoop && region.mode != SampleLoopRegion::kNoLoop;
    }

private:
    // Whether SampleLoopRegion::overrun(x) is 0 by its first rounding alone: x lies less than a
    // loop length past the bound behind and before the bound ahead.
    // The reads at positions[0..k) side by side into first and, for a stereo voice, second.
    int32_t readPlainly(int32_t k, CpuPath path, const double* positions, float* first, float* second);
    static bool clearOfBounds(const SampleLoopRegion& g, double x)
    {
        const double u = (g.direction > 0.0 ? x - g.loopStart : g.loopEnd - x) * g.loopInverse;
        return u >= 0.0 && u < 1.0 && (g.direction > 0.0 ? x < g.loopEnd : x > g.loopStart);
    }
    template <bool Wide>
    [[gnu::always_inline]] inline float read(OctavePyramidReader& reader, double r)
    {
        const SampleLoopRegion& g = region;
        OctavePyramidReader::Loop loop{g.loopStart, g.loopEnd, false, false, loopPatches};
        float s = g.wrapsReads(r, loop.wrapStart, loop.wrapEnd)
                      ? reader.advanceLoopedOn<Wide>(r, float(step), loop)
                      : reader.advanceOn<Wide>(r, float(step));
        if (fade.weight != 0.0f) {
            const float p = g.readable(fade.partnerAt) ? reader.peek<Wide>(fade.partnerAt) : 0.0f;
            s += fade.weight * (p - s);
        }
        return s;
    }
};

inline void SampleUnisonVoice::Warp::set(int32_t sampleMode, float a, float secondValue)
{
    const int32_t m = warp::warpModeFromSampleMode(sampleMode);
    const float shaped = m == warp::kSelfPD ? 153.6f * a * a : warp::warpModeAmount(a, m);
    second = secondValue;
    target = shaped;
    if (m != mode) {
        amount = shaped;
        mode = m;
        distortion = 0;
        if (m == warp::kFilterLPF || m == warp::kFilterHPF) {
            post = kPostFilter;
        } else if (m >= warp::kDistTube && m <= warp::kDistSoftSat) {
            post = kPostDistortion;
            distortion = warp::distortionTypeOfMode(m);
        } else {
            post = m == warp::kSelfPD ? kPostSelfPD : kPostNone;
        }
    }
    const int32_t type = post == kPostFilter ? m - warp::kFilterLPF : -1;
    filter.changeMode(type);
    filterRight.changeMode(type);
}

inline int32_t SampleUnisonVoice::readPlainAhead(int32_t most, CpuPath path, double* positions, float* first,
                                                 float* second)
{
    SampleLoopRegion& g = region;
    if (g.position == SampleLoopRegion::kStopped || g.crossfadeInverse != 0.0 || g.crossfading ||
        endsLoopNow() || g.gainFactor != 1.0f)
        return 0;
    const auto readStep = float(step);
    OctavePyramidReader& left = readers[0];
    OctavePyramidReader& right = readers[1];
    if (!left.readsPlainly(readStep) || (stereo && !right.readsPlainly(readStep)))
        return 0;
    // The steps as SampleLoopRegion::step takes them, as long as none passes a loop bound or
    // stops, and the reads as read() makes them.
    const double d = g.direction;
    const bool loops = g.mode != SampleLoopRegion::kNoLoop;
    const bool wrapping = (g.mode == SampleLoopRegion::kForward || g.mode == SampleLoopRegion::kReverse) &&
                          (d > 0.0) == (g.mode == SampleLoopRegion::kForward);
    const OctavePyramidReader::Loop loop{g.loopStart, g.loopEnd, d <= 0.0 || g.wrapped, d > 0.0 || g.wrapped,
                                         loopPatches};
    most = std::min(most, kMostAhead);
    if (most <= 0)
        return 0;
    // The positions as the steps take them; the whole run reads plainly when its ends show that
    // every read in it does (each condition holds on one interval of positions, and the steps move
    // one way). Otherwise the reads are taken one at a time up to the first that does not.
    const double advance = d * step;
    double p = g.position;
    for (int32_t i = 0; i < most; ++i) {
        positions[i] = p;
        p = p + advance;
    }
    positions[most] = p;
    const double firstRead = positions[0], lastRead = positions[most - 1], after = p;
    const auto outsideLoop = [&](double a, double b) {
        return d > 0.0 ? b < g.loopStart || a >= g.loopEnd : b > g.loopEnd || a <= g.loopStart;
    };
    if (g.readable(firstRead) && g.readable(lastRead) && std::isfinite(after) &&
        (d > 0.0 ? after <= g.end : after >= g.start) &&
        (!loops || (clearOfBounds(g, firstRead) && clearOfBounds(g, after)) ||
         (!g.insideLoop && (most == 1 || outsideLoop(positions[1], lastRead)))) &&
        (!wrapping || (left.loopedReadsArePlainBetween(firstRead, lastRead, loop) &&
                       (!stereo || right.loopedReadsArePlainBetween(firstRead, lastRead, loop)))))
        return readPlainly(most, path, positions, first, second);

    bool insideLoop = g.insideLoop;
    p = g.position;
    int32_t k = 0;
    bool clear = loops && clearOfBounds(g, p);
    for (; k < most; ++k) {
        const double next = p + d * step;
        const bool clearNext = loops && clearOfBounds(g, next);
        if (!g.readable(p) || (insideLoop && loops && !(clear && clearNext)))
            break;
        if ((!loops || !(next >= g.loopStart && next <= g.loopEnd)) &&
            ((d < 0.0 && next < g.start) || (d > 0.0 && next > g.end) || !std::isfinite(next)))
            break;
        const bool inside = g.inside(next);
        if (inside && wrapping && p >= g.loopStart && p <= g.loopEnd &&
            (!left.loopedReadIsPlain(p, loop) || (stereo && !right.loopedReadIsPlain(p, loop))))
            break;
        positions[k] = p;
        insideLoop = inside;
        clear = clearNext;
        p = next;
    }
    positions[k] = p;
    return readPlainly(k, path, positions, first, second);
}

inline int32_t SampleUnisonVoice::readPlainly(int32_t k, CpuPath path, const double* positions, float* first,
                                              float* second)
{
    if (k == 0)
        return 0;
    OctavePyramidReader& left = readers[0];
    OctavePyramidReader& right = readers[1];
    KernelReadBatch batch;
    OctavePyramidReader::KernelRead read;
    for (int32_t i = 0; i < k; ++i) {
        left.locate(positions[i], read);
        batch.add(read);
    }
    if (stereo)
        for (int32_t i = 0; i < k; ++i) {
            right.locate(positions[i], read);
            batch.add(read);
        }
    batch.read(path);
    for (int32_t i = 0; i < k; ++i)
        first[i] = batch[i];
    if (stereo)
        for (int32_t i = 0; i < k; ++i)
            second[i] = batch[k + i];
    return k;
}

template <bool Warped, bool Wide>
inline float SampleUnisonVoice::renderSample(float g, double b, double o)
{
    SampleLoopRegion& p = region;
    if (p.released && p.releaseEndsLoop)
        p.applyLoopRelease();
    if (p.position == SampleLoopRegion::kStopped) {
        fade.weight = 0.0f;
        lastReadPosition = -1.0;
        return 0.0f;
    }
    const double d = p.direction;
    double r = p.position;
    double advance = step;
    if constexpr (Warped) {
        r += d * o;
        for (const Warp& w : warps)
            if (w.post == kPostSelfPD)
                r += double(w.amount) * double(lastOutput) * d * selfPDScale;
        advance += b;
    }
    r = p.step(r, advance);
    float s = 0.0f;
    fade = {};
    const bool readable = p.readable(r);
    if (readable) {
        fade = p.crossfadeAt(r);
        s = read<Wide>(readers[0], r);
    }
    if (!stereo)
        p.crossfadeRead(fade.weight != 0.0f);
    s *= p.gain * g;
    if constexpr (Warped) {
        s = warps[0].apply(s, warps[0].filter);
        s = warps[1].apply(s, warps[1].filter);
    }
    lastOutput = s;
    lastReadPosition = readable ? r : -1.0;
    return s;
}

template <bool Warped, bool Wide>
inline float SampleUnisonVoice::renderSecondChannel(float g)
{
    float s = 0.0f;
    if (lastReadPosition >= 0.0)
        s = read<Wide>(readers[1], lastReadPosition);
    region.crossfadeRead(fade.weight != 0.0f);
    s *= region.gain * g;
    if constexpr (Warped) {
        s = warps[0].apply(s, warps[0].filterRight);
        s = warps[1].apply(s, warps[1].filterRight);
    }
    return s;
}
