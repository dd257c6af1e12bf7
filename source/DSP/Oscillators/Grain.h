// One grain of the granular oscillator: a short windowed read of the slot's sample from the scan
// position at launch, with random variations of its position, pitch, length, direction, pan, gain,
// window and warp amounts. It plays through a sample player (the sample oscillator's unison voice:
// band-limited reads of both channels, the loop rules and the post warps) until its length runs
// out or it leaves the sample, then retires.
#pragma once

#include "source/DSP/Oscillators/GrainWindow.h"
#include "source/DSP/Oscillators/SampleUnisonVoice.h"
#include "source/DSP/Tables/KernelReadBatch.h"
#include "source/Modules/Wavetable/GranularOscState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// How far a grain's launch values vary (0: not at all). Pitch in octaves; direction is the
// probability of a reversed grain.
struct GrainRandomAmounts
{
    double direction = 0.0;
    double length = 0.0;
    double offset = 0.0;
    double pitch = 0.0;
    double warp1 = 0.0;
    double warp2 = 0.0;
    double pan = 0.0;
    double gain = 0.0;
    double windowAmount = 0.0;
    double windowSkew = 0.0;
};

// The loop a grain takes over from the oscillator's scan head when "Loop Grains" applies.
struct GrainLoop
{
    const SampleLoopRegion* head = nullptr;  // null: grains do not loop
};

class Grain
{
public:
    // Gain of the centred pan law's inverse: centred, unvaried grains keep their level.
    static constexpr double kPanCentreInverse = 1.6557034478328718;

    // The values the oscillator draws from its random generator, in [0, 1).
    template <class Random>
    bool launch(double scheduled, double stepScale, int32_t factor, const GrainLoop& loop, Random&& r);

    // At the oscillator's note start: the unison voice, its random start offset and span offset
    // (fractions of the sample, made non-negative), the start gain and a jump-start offset in
    // sub-samples.
    void startForNote(int32_t voice, double offset, double spanOffset, float startGain, int32_t jump)
    {
        unisonVoice = voice;
        positionOffset = offset * limit;
        if (positionOffset < 0.0)
            positionOffset += limit;
        unisonOffset = spanOffset * limit;
        if (unisonOffset < 0.0)
            unisonOffset += limit;
        startGain_ = startGain;
        jumpStart = jump;
        free = false;
        pending = true;
        remaining = 0;
    }
    // Step (fraction of the sample's table size per sub-sample, at most 1) and length in
    // sub-samples; a playing grain keeps the step it launched with.
    void setStep(double s, double lengthInSubSamples)
    {
        baseStep = s >= 0.0 ? std::min(s, 1.0) : 0.0;
        baseLength = std::clamp(lengthInSubSamples, 1.0, 2147483647.0);
        if (levelPending) {
            levelPending = false;
            player.readers[0].selectLevel(float(baseStep));
            player.readers[1].selectLevel(float(baseStep));
        }
    }
    void setWarpModes(int32_t mode1, float amount1, int32_t mode2, float amount2, float second1,
                      float second2)
    {
        player.setWarpModes(mode1, amount1, mode2, amount2, second1, second2);
        baseTargets_[0] = player.warps[0].target;
        baseTargets_[1] = player.warps[1].target;
        applyWarpOffsets();
    }
    // The window position of the next sub-sample, then the left channel of it (through the warps
    // with gain g, frequency offset b and phase offset o when Warped) times the window and the
    // left gain; Wide reads through the AVX2 kernel (as the sample player's).
    template <bool Warped, bool Wide = false>
    [[gnu::always_inline]] inline float renderLeft(float g, double b, double o)
    {
        window = grainWindowValue(shape, float(windowPositionAt(remaining)), windowAmount, windowSkew);
        --remaining;
        SampleLoopRegion& region = player.region;
        const bool looping = region.mode != SampleLoopRegion::kNoLoop;
        const double expected = region.position + region.direction * player.step;
        const float s = player.renderSample<Warped, Wide>(g, b, o) * window;
        if (looping)
            followLoop(expected);
        latestLeft = s;
        return s * leftGain;
    }
    // The right channel of the same sub-sample.
    template <bool Warped, bool Wide = false>
    [[gnu::always_inline]] inline float renderRight(float g)
    {
        if (!player.stereo)
            return latestLeft * rightGain;
        return player.renderSecondChannel<Warped, Wide>(g) * window * rightGain;
    }
    // The plain path (renderLeft and renderRight without warps) of the next sub-sample from reads
    // made ahead, when they go on from where the grain stands; false, with the grain settled,
    // otherwise. While reads made ahead play, only the player's position follows them.
    bool renderAhead(float& left, float& right);
    // The player as the reads played ahead leave it (SampleUnisonVoice::settlePlainReads); the
    // rest is dropped. Before anything but renderAhead reads or moves the player.
    void settleAhead();
    // Reads ahead the plain sub-samples that follow from the grain's position, up to kAhead of
    // them: those whose reads are plain kernel reads inside the sample (no loop bound passed, no
    // cross-fade, no new step, no tap across a wrapping bound, no stop), all side by side on the
    // path (the processor must run it). Answers how many.
    int32_t readAhead(CpuPath path);
    static constexpr int32_t kAhead = 16;
    // Whether the grain ran out or left the sample with the sub-sample just rendered.
    bool ended() const { return remaining <= 0 || player.region.position == SampleLoopRegion::kStopped; }
    double step() const { return player.step; }
    // The grain as the editor draws it; an idle record for a free grain.
    void toDisplayRecord(GrainDisplayRecord& r) const;
    double position() const { return player.region.position; }
    double direction() const { return player.region.direction; }

    SampleUnisonVoice player;
    GrainRandomAmounts random;
    double positionOffset = 0.0;
    double unisonOffset = 0.0;
    double launchPosition = 0.0;
    double stepTimesLength = 0.0;
    double baseStep = 0.0;
    double baseDirection = 1.0;
    double baseLength = 1.0;
    double inverseLength = 1.0;
    double launchDirection = 1.0;
    double limit = 0.0;  // the sample's length as a fraction of its table size
    double baseWindowAmount = 0.0;
    double baseWindowSkew = 0.5;
    float windowAmount = 0.0f;
    float windowSkew = 0.5f;
    float window = 0.0f;
    float level = 1.0f;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    float latestLeft = 0.0f;
    float warpOffsets[2] = {0.0f, 0.0f};
    int32_t shape = kWindowHann;
    int32_t remaining = 0;
    int32_t length = 0;
    int32_t jumpStart = 0;
    int32_t unisonVoice = 0;
    // Where the grain stands in its loop: 0 before it, 1 looping, 2 after the loop ended; the
    // passes through the loop's bound and the fraction of the grain played at the latest one.
    int32_t loopPhase = 0;
    int32_t loopPasses = 0;
    double loopProgress = 0.0;
    bool free = true;
    bool pending = false;  // set up at note start, launches at its first sub-sample
    bool levelPending = true;

private:
    // The window position (0..1 through the grain in its launch direction) with `left` sub-samples
    // of the grain to come.
    double windowPositionAt(int32_t left) const
    {
        const double x = double(left) * inverseLength;
        return launchDirection >= 0.0 ? 1.0 - x : x;
    }

    // The plain sub-samples read ahead: the read position of each and the one after the last,
    // both channels' reads and the windows of the shape they were made for.
    struct ReadAhead
    {
        int32_t count = 0;
        int32_t cursor = 0;
        int32_t shape = -1;
        double positions[kAhead + 1];  // the last one: where the last step took the grain
        float values[kAhead];
        float rightValues[kAhead];
        float windows[kAhead];
    };
    // After a sub-sample in a loop: a pass through the loop's bound (the position is not where
    // the step alone takes it) or the loop's end.
    void followLoop(double expected)
    {
        const SampleLoopRegion& region = player.region;
        if (region.mode == SampleLoopRegion::kNoLoop) {
            if (loopPhase == 1)
                loopPhase = 2;
            return;
        }
        if (region.position != SampleLoopRegion::kStopped && std::fabs(region.position - expected) > 1e-12) {
            loopPhase = 1;
            ++loopPasses;
            loopProgress = 1.0 - double(remaining) * inverseLength;
        }
    }
    // A distortion takes the grain's random offset on top of the slot's amount.
    void applyWarpOffsets()
    {
        for (int32_t k = 0; k < 2; ++k) {
            SampleUnisonVoice::Warp& w = player.warps[size_t(k)];
            if (w.post == SampleUnisonVoice::kPostDistortion)
                w.target = std::clamp(baseTargets_[k] + warpOffsets[k], 0.0f, 1.0f);
        }
    }

    float startGain_ = 1.0f;
    float baseTargets_[2] = {0.0f, 0.0f};
    ReadAhead ahead_;
};

template <class Random>
bool Grain::launch(double scheduled, double stepScale, int32_t factor, const GrainLoop& loop, Random&& r)
{
    pending = false;
    ahead_.count = ahead_.cursor = 0;
    const double o = limit;
    if (!(o > 0.0)) {
        free = true;
        return false;
    }
    const int32_t jump = jumpStart;
    jumpStart = 0;
    double q = scheduled;
    if (jump > 0)
        q -= double(jump / std::max(factor, 1)) * stepScale;
    double p = q + positionOffset + unisonOffset + (0.2 * r() - 0.1) * random.offset;
    const double s = baseStep * std::exp2((2.0 * r() - 1.0) * random.pitch);
    const double d = baseDirection * (r() <= random.direction ? -1.0 : 1.0);
    // A jump-started grain plays on from where it would be now; it is wrapped into the sample
    // only when that lies outside it (a grain "launched" before the sample's start still sounds).
    const double now = p + s * d * double(jump);
    if (jump <= 0 || !(now >= 0.0 && now < o))
        p -= std::floor(p / o) * o;
    if (!std::isfinite(p))
        p = 0.0;
    launchDirection = d;

    SampleLoopRegion& g = player.region;
    g.length = o;
    g.start = 0.0;
    g.end = o;
    g.noteStart = 0.0;
    g.position = p;
    g.direction = d;
    g.fresh = false;
    g.wrapped = false;
    g.gain = startGain_;
    g.gainFactor = 1.0f;
    g.crossfading = false;
    g.leaveLoop = false;
    if (loop.head != nullptr && loop.head->mode != SampleLoopRegion::kNoLoop) {
        const SampleLoopRegion& h = *loop.head;
        g.loopStart = g.stagedStart = h.stagedStart;
        g.loopEnd = g.stagedEnd = h.stagedEnd;
        g.loopLength = g.stagedLength = h.stagedLength;
        g.loopInverse = g.stagedInverse = h.stagedInverse;
        g.crossfadeAmount = h.crossfadeAmount;
        g.tailed = h.tailed;
        g.tailDecay = h.tailDecay;
        g.releaseEndsLoop = h.releaseEndsLoop;
        g.reversed = d < 0.0;
        // A grain playing against the head's direction plays the loop mirrored.
        int32_t m = h.mode;
        if ((d < 0.0) != h.reversed && (m == SampleLoopRegion::kForward || m == SampleLoopRegion::kReverse))
            m = m == SampleLoopRegion::kForward ? SampleLoopRegion::kReverse : SampleLoopRegion::kForward;
        g.mode = m;
        g.activateLoop();
        // A grain launched beyond the loop ahead of it starts inside the loop.
        const double e = g.overrun(p);
        if (e != 0.0 && !g.inside(p)) {
            const bool ahead = d > 0.0 ? p >= g.loopEnd : p <= g.loopStart;
            if (ahead) {
                if (g.reflects(d)) {
                    g.direction = -d;
                    g.position = g.loopStart + g.loopEnd - p + e;
                } else {
                    g.position = p - e;
                }
            }
        }
    } else {
        g.mode = SampleLoopRegion::kNoLoop;
        g.crossfadeInverse = 0.0;
    }
    g.insideLoop = g.mode != SampleLoopRegion::kNoLoop && g.inside(g.position);
    loopPhase = 0;
    loopPasses = 0;
    loopProgress = 0.0;

    const double lengthScale = (2.0 * r() - 1.0) * random.length + 1.0;
    length = std::max(int32_t(lengthScale * (baseLength - 1.0) + 1.0), 1);
    launchPosition = g.position;
    player.step = s;
    player.lastOutput = 0.0f;
    player.lastReadPosition = g.position;
    player.fade = {};
    stepTimesLength = s * double(length);
    inverseLength = 1.0 / double(length);
    remaining = length;
    if (jump > 0) {
        // A looping grain has been through its loop as its steps would have taken it.
        g.travel(s * double(jump));
        remaining -= jump;
        if (remaining <= 0 || !(g.position >= 0.0 && g.position < o)) {
            remaining = 0;
            free = true;
            return false;
        }
        g.insideLoop = g.mode != SampleLoopRegion::kNoLoop && g.inside(g.position);
    }
    warpOffsets[0] = float((r() - 0.5) * random.warp1);
    warpOffsets[1] = float((r() - 0.5) * random.warp2);
    applyWarpOffsets();
    windowAmount = float(std::clamp(baseWindowAmount + (r() - 0.5) * random.windowAmount, 0.0, 1.0));
    windowSkew = float(std::clamp(baseWindowSkew + (r() - 0.5) * random.windowSkew, 0.0, 1.0));
    const double pan = 0.5 + (r() - 0.5) * random.pan;
    const double m = 0.4158915687682758 * pan * (1.0 - pan);
    const double gain = kPanCentreInverse * (1.0 - r() * random.gain);
    leftGain = float((m + 1.0 - pan) * gain * double(level));
    rightGain = float((m + pan) * gain * double(level));
    for (SampleUnisonVoice::Warp& w : player.warps) {
        w.filter.clear();
        w.filterRight.clear();
    }
    free = false;
    return true;
}

inline bool Grain::renderAhead(float& left, float& right)
{
    ReadAhead& a = ahead_;
    if (a.cursor >= a.count || player.region.position != a.positions[a.cursor] || player.endsLoopNow()) {
        settleAhead();
        return false;
    }
    const int32_t k = a.cursor++;
    if (shape == a.shape) {
        window = a.windows[k];
    } else {
        window = grainWindowValue(shape, float(windowPositionAt(remaining)), windowAmount, windowSkew);
    }
    --remaining;
    player.region.position = a.positions[k + 1];
    latestLeft = a.values[k] * window;
    left = latestLeft * leftGain;
    right = player.stereo ? a.rightValues[k] * window * rightGain : latestLeft * rightGain;
    return true;
}

inline void Grain::settleAhead()
{
    ReadAhead& a = ahead_;
    if (a.cursor > 0)
        player.settlePlainReads(a.positions[a.cursor - 1], a.values[a.cursor - 1]);
    a.count = a.cursor = 0;
}

inline int32_t Grain::readAhead(CpuPath path)
{
    ReadAhead& a = ahead_;
    settleAhead();
    a.count = player.readPlainAhead(std::min(kAhead, remaining), path, a.positions, a.values, a.rightValues);
    const int32_t k = a.count;
    if (k == 0)
        return 0;
    // The player's gain as its steps leave it (SampleUnisonVoice::playPlainRead), applied here.
    const float gain = player.region.gain < 1e-20f ? 0.0f : player.region.gain;
    float x[kAhead];
    for (int32_t i = 0; i < k; ++i) {
        a.values[i] *= gain;
        x[i] = float(windowPositionAt(remaining - i));
    }
    if (player.stereo)
        for (int32_t i = 0; i < k; ++i)
            a.rightValues[i] *= gain;
    grainWindowValues(shape, x, windowAmount, windowSkew, a.windows, k);
    a.shape = shape;
    return k;
}

inline void Grain::toDisplayRecord(GrainDisplayRecord& r) const
{
    if (free || pending || !(limit > 0.0)) {
        r = GrainDisplayRecord{};
        return;
    }
    const SampleLoopRegion& g = player.region;
    const double inverse = 1.0 / limit;
    r.position = g.position == SampleLoopRegion::kStopped ? 2.0 : g.position * inverse;
    r.length = stepTimesLength * inverse;
    r.windowDirection = launchDirection;
    r.rate = player.step * g.direction * inverse;
    r.level = window;
    r.windowAmount = windowAmount;
    r.windowSkew = windowSkew;
    r.done = false;
    const double start = launchPosition * inverse;
    const double length = r.length;
    const double elapsed = loopProgress;
    r.shownStart = start;
    r.shownLength = length;
    r.windowOffset = elapsed;
    if (loopPasses == 0 && loopPhase != 2)
        return;
    const double regionStart = g.loopStart * inverse;
    const double regionEnd = g.loopEnd * inverse;
    const double regionLength = g.loopLength * inverse;
    const bool backwards = r.rate < 0.0;
    switch (loopPhase) {
    case 0:
        if (!backwards && start < regionEnd && regionEnd > r.position)
            r.shownLength = std::min(regionEnd - start, length);
        else if (backwards && start > regionStart && r.position > regionStart)
            r.shownLength = std::min(start - regionStart, length);
        break;
    case 1:
        r.shownStart = backwards ? regionEnd : regionStart;
        r.shownLength = std::min(regionLength, (1.0 - elapsed) * length);
        break;
    case 2:
        if (elapsed > 0.0) {
            r.shownStart = backwards ? regionEnd : regionStart;
            r.shownLength = (1.0 - elapsed) * length;
        }
        break;
    default:
        break;
    }
}
