// One unison voice of the sample oscillator: its place in the sample (SampleLoopRegion), the
// band-limited readers of both channels with the loop cross-fade, and the post warps of both warp
// slots (tone filter, distortion, self phase distortion), with filter states of their own for
// the second channel.
#pragma once

#include "source/DSP/Oscillators/OscillatorRoutines.h"
#include "source/DSP/Oscillators/SampleLoopRegion.h"
#include "source/DSP/Oscillators/WarpModes.h"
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

private:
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
