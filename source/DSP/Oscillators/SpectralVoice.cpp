#include "source/DSP/Oscillators/SpectralVoice.h"

#include "source/DSP/Oscillators/SpectralBinPlacement.h"
#include "source/DSP/Oscillators/SpectralComplex.h"
#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/DSP/Resampling/InterpolationKernel.h"
#include "source/Modules/Wavetable/SpectralOscState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

constexpr int32_t kBins = spectral::kBins;
constexpr int32_t kN = SpectralVoice::kFrame;
// Floats of one voice's block: two outputs, two rings, two previous spectra, the bin states.
constexpr size_t kOutputFloats = VoiceOscBuffers::kOutputLength;
constexpr size_t kVoiceFloats =
    2 * kOutputFloats + 2 * VoiceOscBuffers::kRingLength + 2 * 2 * kBins + 2 * kBins / 4;

using spectral::add;
using spectral::Complex;
using spectral::lerp;
using spectral::load;
using spectral::mul;
using spectral::mulConj;
using spectral::norm;
using spectral::scaled;
using spectral::store;

}  // namespace

// --- buffers -------------------------------------------------------------------------------------

void VoiceOscBuffers::allocate()
{
    if (ready())
        return;
    block = fft::AlignedBuffer(kVoiceFloats);
    float* p = block.data();
    if (p == nullptr)
        return;
    output[0] = p;
    output[1] = p + kOutputFloats;
    maskRing = p + 2 * kOutputFloats;
    vocodeRing = maskRing + kRingLength;
    previous[0] = vocodeRing + kRingLength;
    previous[1] = previous[0] + 2 * kBins;
    binStates[0] = reinterpret_cast<uint8_t*>(previous[1] + 2 * kBins);
    binStates[1] = binStates[0] + kBins;
}

void VoiceOscBuffers::copyFrom(const VoiceOscBuffers& other)
{
    if (ready() && other.ready() && &other != this) {
        std::memcpy(block.data(), other.block.data(), sizeof(float) * kVoiceFloats);
        silentPrevious = other.silentPrevious;
    }
}

void VoiceOscBuffers::clear()
{
    if (ready()) {
        std::memset(block.data(), 0, sizeof(float) * kVoiceFloats);
        silentPrevious = {true, true};
    }
}

void SpectralRecords::place(float* block)
{
    constexpr size_t kGuard = kGuardBins;
    float* p = block;
    const auto guardedComplex = [&] {
        float* f = p + 2 * kGuard;
        p += 2 * (kBins + 2 * kGuard);
        return f;
    };
    const auto guardedReal = [&] {
        float* f = p + kGuard;
        p += kBins + 2 * kGuard;
        return f;
    };
    warped = guardedComplex();
    predicted = guardedComplex();
    power = guardedReal();
    timeBefore = guardedReal();
    for (float** f : {&x, &propagated, &neighbour1, &neighbour4}) {
        *f = p;
        p += 2 * kBins;
    }
    targetPower = p;
    time = p + kBins;
}

void SpectralWorkspace::applyFrameShape(float* r, const float* table, double shift, double wet)
{
    if (table == nullptr)
        return;
    const size_t bytes = sizeof(float) * kBins;
    if (!shapeValid || shift != shapeShift || wet != shapeWet || std::memcmp(table, shapeTable, bytes) != 0) {
        std::memcpy(shapeTable, table, bytes);
        spectral::frameShapeGains(shapeTable, shift, wet, shapeGains);
        shapeShift = shift;
        shapeWet = wet;
        shapeValid = true;
    }
    spectral::applyGains(r, shapeGains, 2);
}

// --- set-up --------------------------------------------------------------------------------------

void SpectralVoice::setWarpModes(int32_t mode1, float amount1, int32_t mode2, float amount2)
{
    const int32_t modes[2] = {mode1, mode2};
    const float amounts[2] = {amount1, amount2};
    for (int32_t k = 0; k < 2; ++k) {
        Warp& w = warps[size_t(k)];
        const int32_t m = modes[k];
        w.target = spectral::shapedWarpAmount(m, amounts[k]);
        if (m != w.mode) {
            w.amount = w.target;
            w.mode = m;
            w.distortion = spectral::warpDistortionType(m);
            if (m == spectral::kFilterLPF || m == spectral::kFilterHPF)
                w.timeKind = kTimeFilter;
            else if (m >= spectral::kDistTube && m <= spectral::kDistSoftSat)
                w.timeKind = kTimeDistortion;
            else
                w.timeKind = m == spectral::kSelfPD ? kTimeSelfPD : kTimeNone;
        }
        const int32_t type = w.timeKind == kTimeFilter ? m - spectral::kFilterLPF : -1;
        for (OscToneFilter& f : w.filters)
            f.changeMode(type);
    }
    maskActive = spectral::isMaskMode(mode1) || spectral::isMaskMode(mode2);
    vocodeActive = spectral::isVocoderMode(mode1) || spectral::isVocoderMode(mode2);
}

void SpectralVoice::continueFrom(const SpectralVoice& other)
{
    region = other.region;
    for (size_t k = 0; k < warps.size(); ++k) {
        warps[k].mode = other.warps[k].mode;
        warps[k].timeKind = other.warps[k].timeKind;
        warps[k].distortion = other.warps[k].distortion;
        warps[k].amount = other.warps[k].amount;
        for (OscToneFilter& f : warps[k].filters)
            f.clear();
    }
    speed = other.speed;
    targetSpeed = other.targetSpeed;
    framePhase = other.framePhase;
    readPosition = other.readPosition;
    lastOutput = other.lastOutput;
    manual = other.manual;
    ringIndex = other.ringIndex;
    maskActive = other.maskActive;
    vocodeActive = other.vocodeActive;
    buffers.copyFrom(other.buffers);
    resetPending = false;
}

void SpectralVoice::takeOver(const SpectralVoice& other)
{
    channels = other.channels;
    frameCount = other.frameCount;
    size = other.size;
    stereo = other.stereo;
    randomOffset = other.randomOffset;
    spanOffset = other.spanOffset;
    modulationScale = other.modulationScale;
    continueFrom(other);
    region.released = false;
}

void SpectralVoice::retune(double frequency, double scanSpeed, int32_t factor, double inverseSize,
                           double rateOverInternal)
{
    rateRatio = inverseSize * rateOverInternal;
    targetSpeed = std::min(rateRatio * scanSpeed, 1.0);
    if (!(targetSpeed >= 0.0))
        targetSpeed = 0.0;
    binRatio = frequency * rateOverInternal * double(factor) / 261.6255653006;
    oversampling = factor;
    frameStep = 1.0 / (double(factor) * kN);
}

bool SpectralVoice::beginReset()
{
    resetPending = false;
    region.gainFactor = 1.0f;
    region.gain = 1.0f;
    // The second channel's blocks only when it plays.
    if (buffers.ready()) {
        const size_t channels = stereo ? 2 : 1;
        for (size_t c = 0; c < channels; ++c) {
            std::memset(buffers.output[c], 0, sizeof(float) * size_t(VoiceOscBuffers::kOutputLength));
            std::memset(buffers.previous[c], 0, sizeof(float) * 2 * kBins);
            std::memset(buffers.binStates[c], 0, size_t(kBins));
            buffers.silentPrevious[c] = true;
        }
        std::memset(buffers.maskRing, 0, sizeof(float) * 2 * size_t(VoiceOscBuffers::kRingLength));
        for (const Warp& w : warps)
            if (spectral::isMaskMode(w.mode))
                buffers.maskRing[2048] += w.amount * 2048.0f;
    }
    ringIndex = 0;
    framePhase = 0.0;
    speed = targetSpeed;
    for (Warp& w : warps)
        for (OscToneFilter& f : w.filters)
            f.clear();
    lastOutput = 0.0f;
    return region.position != SampleLoopRegion::kStopped && buffers.ready();
}

void SpectralVoice::primeFrame(int32_t n, SpectralWorkspace& ws)
{
    if (region.position == SampleLoopRegion::kStopped || !buffers.ready() || ws.transform == nullptr)
        return;
    // The frames before the start are analysed without transients: there is no earlier hop.
    const bool withTransients = transients;
    transients = false;
    computeFrames(region.position - double(oversampling) * region.direction * rateRatio * n * kHop, ws);
    transients = withTransients;
    if (n == 0 && maskActive)
        ringIndex = 2049;
}

// --- per sample ----------------------------------------------------------------------------------

float SpectralVoice::readOutput(int32_t channel, double at) const
{
    const float* o = buffers.output[size_t(channel)];
    const double u = std::clamp(at, 0.0, 1.0) * double(kN) * 512.0;
    const double whole = std::floor(u);
    const auto index = int64_t(whole);
    const auto tap = int32_t(index >> 9);
    const auto row = int32_t(index & 511);
    return InterpolationKernel::instance().read(o + std::min(tap, kN), row, float(u - whole));
}

float SpectralVoice::stepPlain(SpectralWorkspace& ws)
{
    SampleLoopRegion& p = region;
    if (!manual && p.released && p.releaseEndsLoop)
        p.applyLoopRelease();
    readsThisSample = p.position != SampleLoopRegion::kStopped && buffers.ready();
    if (!readsThisSample)
        return 0.0f;
    const double old = manual ? p.position : p.step(p.position, speed);
    if (framePhase >= 0.25) {
        computeFrames(old, ws);
        speed = targetSpeed;
        framePhase -= 0.25;
    }
    readPosition = std::clamp(framePhase, 0.0, 1.0);
    const float s = readOutput(0, readPosition) * p.gain;
    framePhase += frameStep;
    lastOutput = s;
    return s;
}

float SpectralVoice::stepWarped(SpectralWorkspace& ws, float a, double w, double o, float mask, float vocoder)
{
    readsThisSample = false;
    if (!buffers.ready())
        return 0.0f;
    buffers.maskRing[ringIndex] = mask;
    buffers.vocodeRing[ringIndex] = vocoder;
    ringIndex = (ringIndex + 1) & (VoiceOscBuffers::kRingLength - 1);
    SampleLoopRegion& p = region;
    if (!manual && p.released && p.releaseEndsLoop)
        p.applyLoopRelease();
    if (p.position == SampleLoopRegion::kStopped)
        return 0.0f;
    readsThisSample = true;
    const double old = manual ? p.position : p.step(p.position, speed);
    if (framePhase >= 0.25) {
        computeFrames(old, ws);
        speed = targetSpeed;
        framePhase -= 0.25;
    }
    double v = o + framePhase;
    for (const Warp& x : warps)
        if (x.timeKind == kTimeSelfPD)
            v += double(x.amount) * double(lastOutput) * double(modulationScale);
    readPosition = std::clamp(v, 0.0, 1.0);
    float s = readOutput(0, readPosition) * a * p.gain;
    framePhase += frameStep + w;
    s = warps[0].apply(s, warps[0].filters[0]);
    s = warps[1].apply(s, warps[1].filters[0]);
    if (!std::isfinite(s))
        s = 0.0f;
    lastOutput = s;
    return s;
}

template <bool Warped>
float SpectralVoice::readChannel1(float a)
{
    // Channel 0's step may have stopped the region: this sample is still read in both channels.
    if (!readsThisSample)
        return 0.0f;
    float s = readOutput(1, readPosition) * a * region.gain;
    if constexpr (Warped) {
        s = warps[0].apply(s, warps[0].filters[1]);
        s = warps[1].apply(s, warps[1].filters[1]);
        if (!std::isfinite(s))
            s = 0.0f;
    }
    return s;
}
template float SpectralVoice::readChannel1<false>(float);
template float SpectralVoice::readChannel1<true>(float);

// --- frames --------------------------------------------------------------------------------------

void SpectralVoice::computeFrames(double x, SpectralWorkspace& ws)
{
    if (!buffers.ready() || ws.transform == nullptr || !std::isfinite(x))
        return;
    const bool fading = region.crossfading;
    const auto start = int64_t(std::floor(x * size));
    if (stereo && channels[1] != nullptr)
        computeFramePair(start, ws);
    else
        computeFrame(start, ws);
    if (fading && !region.crossfading)
        region.activateLoop();
}

namespace {

// count samples of data (length frames, silence outside) from index `from` in steps of d (1 or -1).
void readStraight(const float* data, int64_t length, int64_t from, int64_t d, int64_t count,
                  float* destination)
{
    int64_t first = 0, end = 0;
    if (data != nullptr) {
        first = std::clamp<int64_t>(d > 0 ? -from : from - length + 1, 0, count);
        end = std::clamp<int64_t>(d > 0 ? length - from : from + 1, first, count);
    }
    std::fill(destination, destination + first, 0.0f);
    if (d > 0) {
        if (end > first)
            std::copy(data + (from + first), data + (from + end), destination + first);
    } else {
        for (int64_t m = first; m < end; ++m)
            destination[m] = data[from - m];
    }
    std::fill(destination + end, destination + count, 0.0f);
}

}  // namespace

void SpectralVoice::gatherFrame(const float* data, float* destination, int64_t start)
{
    const int64_t length = frameCount;
    const auto sampleAt = [&](int64_t i) { return i >= 0 && i < length ? data[i] : 0.0f; };
    const SampleLoopRegion& g = region;
    const int64_t d = g.direction > 0.0 ? 1 : -1;
    region.crossfading = false;
    if (g.mode == SampleLoopRegion::kNoLoop || manual || data == nullptr || !(g.loopLength > 0.0)) {
        readStraight(data, length, start, d, kN, destination);
        return;
    }
    const auto loopStart = int64_t(g.loopStart * size);
    const auto loopEnd = int64_t(g.loopEnd * size);
    const int64_t span = std::max<int64_t>(loopEnd - loopStart, 1);
    const double fade = g.crossfadeInverse != 0.0 ? size / g.crossfadeInverse : 0.0;
    const bool reflectsAhead = g.reflects(1.0), reflectsBack = g.reflects(-1.0);
    int64_t i = start;
    int64_t dir = d;
    bool inside = false;
    // Outside the loop sample by sample until the read enters it; inside, runs up to the next
    // boundary (wrapped or reflected there) while there is no cross-fade.
    const auto turn = [&] {
        if (dir > 0 && i >= loopEnd) {
            if (reflectsAhead) {
                i = 2 * loopEnd - i - 1;
                dir = -1;
            } else {
                i -= span;
            }
        } else if (dir < 0 && i < loopStart) {
            if (reflectsBack) {
                i = 2 * loopStart - i - 1;
                dir = 1;
            } else {
                i += span;
            }
        }
    };
    if (!(fade > 0.0)) {
        for (int64_t m = 0; m < kN;) {
            if (!inside) {
                inside = i >= loopStart && i < loopEnd;
                destination[m++] = sampleAt(i);
                i += dir;
                continue;
            }
            turn();
            const int64_t run = std::clamp<int64_t>(dir > 0 ? loopEnd - i : i - loopStart + 1, 1, kN - m);
            readStraight(data, length, i, dir, run, destination + m);
            i += dir * run;
            m += run;
        }
        return;
    }
    bool inZone = false;
    for (int64_t m = 0; m < kN; ++m) {
        if (inside)
            turn();
        else
            inside = i >= loopStart && i < loopEnd;
        float v = sampleAt(i);
        inZone = false;
        if (inside) {
            const double t = dir > 0 ? double(loopEnd - i) : double(i - loopStart);
            if (t >= 0.0 && t < fade) {
                inZone = true;
                int64_t partner;
                if (dir > 0 ? reflectsAhead : reflectsBack)
                    partner = dir > 0 ? loopEnd + (loopEnd - i) : loopStart - (i - loopStart);
                else
                    partner = i - dir * span;
                const auto a = float(1.0 - t / fade);
                v += std::sqrt(std::sqrt(a) * a) * (sampleAt(partner) - v);
            }
        }
        destination[m] = v;
        i += dir;
    }
    region.crossfading = inZone;
}

SpectralAnalysisKey SpectralVoice::analysisKey(int64_t start, int32_t channel, bool withTransients) const
{
    SpectralAnalysisKey key;
    key.data = channels[size_t(channel)];
    key.frameCount = frameCount;
    key.start = start;
    key.size = size;
    key.direction = region.direction > 0.0 ? 1 : -1;
    key.transients = withTransients;
    const SampleLoopRegion& g = region;
    if (!(g.mode == SampleLoopRegion::kNoLoop || manual || key.data == nullptr || !(g.loopLength > 0.0))) {
        key.loopMode = g.mode;
        key.loopStart = g.loopStart;
        key.loopEnd = g.loopEnd;
        key.crossfadeInverse = g.crossfadeInverse;
    }
    return key;
}

bool shapingForVoice(const SpectralVoice& v, SpectralShapedFrame& shaping)
{
    shaping.lowBin = v.lowBin;
    shaping.highBin = v.highBin;
    shaping.smoothLimits = v.smoothLimits;
    shaping.limitsAfterWarps = v.limitsAfterWarps;
    return !spectral::changesSpectrum(v.warps[0].mode) && !spectral::changesSpectrum(v.warps[1].mode);
}

namespace {

// The analysis (its back transformed) kept in the slot's start frames, with the steps after it for
// the voice's band limits when its warps leave the spectrum as it is.
const SpectralPrimedFrames::Frame& keepStartFrame(const SpectralVoice& v, const SpectralAnalysis& a,
                                                  SpectralWorkspace& ws)
{
    SpectralShapedFrame shaping;
    const bool shapes = shapingForVoice(v, shaping);
    return ws.startFrames->keep(a.key, a.spectrum, a.back, a.crossfading, shapes ? &shaping : nullptr,
                                ws.work, ws.partials);
}

}  // namespace

const SpectralAnalysis& SpectralVoice::analysisOf(int64_t start, int32_t channel, bool withTransients,
                                                  bool withBack, SpectralWorkspace& ws)
{
    SpectralAnalysis& a = ws.analyses[size_t(channel)];
    const SpectralTables& t = SpectralTables::instance();
    const auto transformBack = [&] {
        for (int32_t n = 0; n < kN; ++n)
            a.back[n] *= t.kaiser[n];
        ws.transform->forward(a.back, a.back);
        a.backTransformed = true;
    };
    const SpectralAnalysisKey key = analysisKey(start, channel, withTransients);
    // Made ahead, or by an earlier start, by the same code: read in place, leaving the channel's
    // own analysis alone.
    const auto viewOf = [&](const SpectralPrimedFrames::Frame& f) -> const SpectralAnalysis& {
        SpectralAnalysis& view = ws.primedView;
        view.spectrum = const_cast<float*>(f.spectrum);
        view.back = const_cast<float*>(f.back);
        view.time = nullptr;
        view.key = key;
        view.crossfading = f.crossfading;
        view.backTransformed = true;
        view.shaped = f.hasShaped ? &f.shaped : nullptr;
        view.valid = true;
        region.crossfading = f.crossfading;
        return view;
    };
    // A start's frame without transients is kept for the slot's next starts, its back transformed.
    const bool keeps = ws.startFrames != nullptr && !withTransients && key.data != nullptr;
    if (ws.priming != nullptr) {
        const SpectralPrimedFrames::Frame* f = ws.primed != nullptr ? ws.primed->find(key) : nullptr;
        ws.priming->ask(key, f != nullptr);
        if (f == nullptr && keeps)
            f = ws.startFrames->find(key);
        if (f != nullptr)
            return viewOf(*f);
    }
    if (a.valid && a.key == key) {
        region.crossfading = a.crossfading;
        if ((withBack || keeps) && !a.backTransformed)
            transformBack();
        if (keeps)
            return viewOf(keepStartFrame(*this, a, ws));
        return a;
    }
    const float* data = channels[size_t(channel)];
    float* r = a.spectrum;
    gatherFrame(data, r, start);
    if (withTransients) {
        // The frame weighted by time from its centre: with the frame's own transform, each bin's
        // time offset.
        float* s = ws.work;
        for (int32_t n = 0; n < kN; ++n)
            s[n] = (float(n) / 2048.0f - 1.0f) * r[n] * t.synthesis[n];
        ws.transform->forward(s, s);
        for (int32_t n = 0; n < kN; ++n)
            r[n] *= t.kaiser[n];
        ws.transform->forward(r, r);
        for (int32_t k = 0; k < kBins; ++k)
            a.time[k] = 2.0f * (r[2 * k] * s[2 * k] + r[2 * k + 1] * s[2 * k + 1]);
    } else {
        for (int32_t n = 0; n < kN; ++n)
            r[n] *= t.kaiser[n];
        ws.transform->forward(r, r);
    }
    // One hop earlier in the playing direction: the prediction of this frame's phases. Its read
    // also leaves the region's cross-fade state, so it is gathered even when not transformed.
    gatherFrame(data, a.back, key.direction > 0 ? start - kHop : start + kHop);
    a.backTransformed = false;
    if (withBack || keeps)
        transformBack();
    a.key = key;
    a.crossfading = region.crossfading;
    a.valid = true;
    if (keeps)
        return viewOf(keepStartFrame(*this, a, ws));
    return a;
}

bool SpectralVoice::analyseAhead(const SpectralAnalysisKey& key, SpectralFFT& transform, float* work,
                                 float* spectrum, float* back, bool& crossfading)
{
    if (key.transients || key.data == nullptr)
        return false;
    SpectralVoice v;
    v.channels[0] = key.data;
    v.frameCount = int32_t(key.frameCount);
    v.size = key.size;
    v.region.direction = double(key.direction);
    if (key.loopMode >= 0) {
        v.region.mode = key.loopMode;
        v.region.loopStart = key.loopStart;
        v.region.loopEnd = key.loopEnd;
        // The reads only ask whether the loop has a length; the key holds one only when it has.
        v.region.loopLength = 1.0;
        v.region.crossfadeInverse = key.crossfadeInverse;
    }
    if (!(v.analysisKey(key.start, 0, false) == key))
        return false;
    SpectralWorkspace ws;
    ws.transform = &transform;
    ws.work = work;
    SpectralAnalysis& a = ws.analyses[0];
    a.spectrum = spectrum;
    a.back = back;
    v.analysisOf(key.start, 0, false, true, ws);
    crossfading = a.crossfading;
    return true;
}

namespace {

// One smoothing pass e = 2/3 e + take E over the bins, in place, starting from the state
// `initial`, forwards or backwards. The chain from bin to bin is cut into eight spans that run side
// by side; each span but the first takes up its state over the 96 bins before it, where the first
// one's influence has fallen below 1e-16.
template <bool Backward>
float smoothPass(float* e, float take, float initial)
{
    constexpr int32_t kLanes = 8;
    constexpr int32_t kSpan = kBins / kLanes;
    constexpr int32_t kLead = 96;
    constexpr float kKeep = 2.0f / 3.0f;
    const auto at = [](int32_t lane, int32_t i) {
        const int32_t k = lane * kSpan + i;
        return Backward ? kBins - 1 - k : k;
    };
    float acc[kLanes];
    acc[0] = initial;
    for (int32_t lane = 1; lane < kLanes; ++lane)
        acc[lane] = 0.0f;
    for (int32_t i = -kLead; i < 0; ++i)
        for (int32_t lane = 1; lane < kLanes; ++lane)
            acc[lane] = acc[lane] * kKeep + e[at(lane, i)] * take;
    for (int32_t i = 0; i < kSpan; ++i)
        for (int32_t lane = 0; lane < kLanes; ++lane) {
            float& v = e[at(lane, i)];
            v = acc[lane] = acc[lane] * kKeep + v * take;
        }
    return acc[kLanes - 1];
}

// The partials of a frame: the runs of bins whose power is above the envelope, each at its
// power-weighted centre, at most SpectralVoice::kMaxPartials of them. A frame has hundreds of runs
// of one to a few bins, so the bins above are found four at a time as bit masks and the scan jumps
// from run to run; each run's sums still add its bins in order.
int32_t partialsAboveEnvelope(const float* power, const float* e, spectral::Partial* partials)
{
    constexpr int32_t kWords = kBins / 64;
    uint64_t above[kWords];
    for (int32_t w = 0; w < kWords; ++w) {
        uint64_t bits = 0;
        for (int32_t j = 0; j < 16; ++j) {
            const int32_t k = 64 * w + 4 * j;
            const __m128 greater = _mm_cmpgt_ps(_mm_loadu_ps(power + k), _mm_loadu_ps(e + k));
            bits |= uint64_t(uint32_t(_mm_movemask_ps(greater))) << (4 * j);
        }
        above[w] = bits;
    }
    // The first bin from k on that is above the envelope (or, with set false, not above), else kBins.
    const auto next = [&above](int32_t k, bool set) {
        while (k < kBins) {
            const int32_t w = k >> 6;
            const uint64_t bits = (set ? above[w] : ~above[w]) >> (k & 63);
            if (bits != 0)
                return k + __builtin_ctzll(bits);
            k = (w + 1) << 6;
        }
        return kBins;
    };
    int32_t count = 0;
    for (int32_t k = next(0, true); k < kBins && count < SpectralVoice::kMaxPartials; k = next(k, true)) {
        const int32_t end = next(k, false);
        double sum = 0.0, moment = 0.0;
        for (; k < end; ++k) {
            sum += power[k];
            moment += double(k) * power[k];
        }
        partials[count++].position = float(sum > 0.0 ? moment / sum : double(end - 1));
    }
    return count;
}

}  // namespace

namespace {

// A partial's frequency from the phase its strongest bin turned through in one hop: the prediction
// is the frame a hop earlier advanced at the bin's centre frequency, so the angle between the
// frame and it is the partial's offset from that centre (a quarter turn per bin at a hop of a
// quarter frame). The power-weighted centre leans towards the neighbouring partials' leakage; a
// moved partial keeps that error times its pitch ratio less one, several cents on a saw.
void refinePartialPositions(const float* spectrum, const float* predicted, const float* power,
                            spectral::Partial* partials, int32_t count)
{
    constexpr float kBinsPerRadian = float(2.0 / M_PI);
    for (int32_t p = 0; p < count; ++p) {
        const float centre = partials[p].position;
        const int32_t near = std::clamp(int32_t(std::lround(centre)), 0, kBins - 1);
        int32_t peak = near;
        for (int32_t k = std::max(near - 1, 0); k <= std::min(near + 1, kBins - 1); ++k)
            if (power[k] > power[peak])
                peak = k;
        const Complex turn = mulConj(load(spectrum + 2 * peak), load(predicted + 2 * peak));
        if (!(norm(turn) > 0.0f))
            continue;
        const float position = float(peak) + std::atan2(turn.im, turn.re) * kBinsPerRadian;
        if (std::fabs(position - centre) < 1.0f)
            partials[p].position = position;
    }
}

}  // namespace

int32_t SpectralVoice::shapeFrame(const SpectralAnalysis& a, const float* previous, bool afterSilence,
                                  bool withTransients, float* warped, float* predicted, float* power,
                                  float* timeBefore, float* e, spectral::Partial* partials, float* work) const
{
    const SpectralTables& t = SpectralTables::instance();
    std::memcpy(warped, a.spectrum, sizeof(float) * kN);
    if (!limitsAfterWarps)
        spectral::applyBandLimits(warped, lowBin, highBin, smoothLimits, 2);
    for (const Warp& w : warps)
        spectral::spectralWarp(warped, work, w.mode, w.amount, w.variation, previous);
    for (int32_t k = 0; k < kBins; ++k)
        power[k] = warped[2 * k] * warped[2 * k] + warped[2 * k + 1] * warped[2 * k + 1];
    // Without transients the time measure is never read.
    if (withTransients)
        std::memcpy(timeBefore, a.time, sizeof(float) * kBins);
    // The prediction, unwarped.
    if (!afterSilence) {
        std::memcpy(predicted, a.back, sizeof(float) * kN);
        if (!limitsAfterWarps)
            spectral::applyBandLimits(predicted, lowBin, highBin, smoothLimits, 2);
        for (int32_t k = 0; k < kBins; ++k)
            store(predicted + 2 * k, mul(load(predicted + 2 * k), load(t.advance + 2 * k)));
    }

    // The power envelope: two backward and forward smoothing passes of e += (E - e) / 3, written
    // as e = 2/3 e + E/3 so that the chain from one bin to the next is one multiply and one add.
    constexpr float kTake = 1.0f / 3.0f;
    for (int32_t k = 0; k < kBins; ++k)
        e[k] = power[k] * kTake;
    float acc = smoothPass<true>(e, 1.0f, 0.0f);
    acc = smoothPass<false>(e, kTake, acc);
    acc = smoothPass<true>(e, kTake, acc);
    smoothPass<false>(e, kTake, acc);

    // Partials: runs of bins above the envelope, at their power-weighted centres.
    return partialsAboveEnvelope(power, e, partials);
}

bool SpectralVoice::shapedFits(const SpectralShapedFrame* shaped) const
{
    return shaped != nullptr && shaped->lowBin == lowBin && shaped->highBin == highBin &&
           shaped->smoothLimits == smoothLimits && shaped->limitsAfterWarps == limitsAfterWarps &&
           !spectral::changesSpectrum(warps[0].mode) && !spectral::changesSpectrum(warps[1].mode);
}

void SpectralVoice::shapeAhead(const float* spectrum, const float* back, float* block, float* work,
                               spectral::Partial* partials, SpectralShapedFrame& shaped)
{
    constexpr size_t kGuard = SpectralShapedFrame::kGuardBins;
    std::memset(block, 0, sizeof(float) * SpectralShapedFrame::kFloats);
    float* warped = block + 2 * kGuard;
    float* predicted = block + 2 * (kBins + 2 * kGuard) + 2 * kGuard;
    float* power = block + 4 * (kBins + 2 * kGuard) + kGuard;
    float* e = block + 5 * (kBins + 2 * kGuard);
    float* positions = e + kBins;
    SpectralVoice v;
    v.lowBin = shaped.lowBin;
    v.highBin = shaped.highBin;
    v.smoothLimits = shaped.smoothLimits;
    v.limitsAfterWarps = shaped.limitsAfterWarps;
    SpectralAnalysis a;
    a.spectrum = const_cast<float*>(spectrum);
    a.back = const_cast<float*>(back);
    // No transients: no time measure (the work block stands in for its field).
    const int32_t count =
        v.shapeFrame(a, nullptr, false, false, warped, predicted, power, work, e, partials, work);
    for (int32_t p = 0; p < count; ++p)
        positions[p] = partials[p].position;
    float* refined = positions + SpectralVoice::kMaxPartials;
    refinePartialPositions(warped, predicted, power, partials, count);
    for (int32_t p = 0; p < count; ++p)
        refined[p] = partials[p].position;
    shaped.warped = warped;
    shaped.predicted = predicted;
    shaped.power = power;
    shaped.envelope = e;
    shaped.positions = positions;
    shaped.refined = refined;
    shaped.count = count;
}

void SpectralVoice::analyseFrame(int64_t start, int32_t channel, const float* previous, bool afterSilence,
                                 bool withTransients, const SpectralRecords& rec, SpectralWorkspace& ws)
{
    // After silence the carried phase is zero whatever the prediction: it is neither transformed
    // nor propagated.
    const SpectralAnalysis& a = analysisOf(start, channel, withTransients, !afterSilence, ws);
    const float* warped = rec.warped;
    const float* predicted = rec.predicted;
    const float* power = rec.power;
    float* timeBefore = rec.timeBefore;
    const float* e = ws.envelope;
    spectral::Partial* partials = ws.partials;
    int32_t count = 0;
    // Where there is a frame a hop earlier, the partials move by the frequencies their phases tell
    // (made ahead with the steps before).
    bool refine = !afterSilence && !spectral::changesSpectrum(warps[0].mode) &&
                  !spectral::changesSpectrum(warps[1].mode);
    if (!withTransients && shapedFits(a.shaped)) {
        // Made ahead by shapeFrame for these band limits: read in place.
        const SpectralShapedFrame& shaped = *a.shaped;
        warped = shaped.warped;
        predicted = shaped.predicted;
        power = shaped.power;
        e = shaped.envelope;
        count = shaped.count;
        const float* positions = refine ? shaped.refined : shaped.positions;
        for (int32_t p = 0; p < count; ++p)
            partials[p].position = positions[p];
        refine = false;
    } else {
        count = shapeFrame(a, previous, afterSilence, withTransients, rec.warped, rec.predicted, rec.power,
                           timeBefore, ws.envelope, partials, ws.work);
    }
    if (withTransients && count > 0) {
        int32_t from = 0;
        for (int32_t p = 0; p < count; ++p) {
            const int32_t to =
                p + 1 < count ? std::clamp(int32_t(std::ceil(partials[p].position)), 0, kBins) : kBins;
            double time = 0.0, sum = 0.0;
            for (int32_t k = from; k < to; ++k) {
                time += timeBefore[k];
                sum += power[k];
            }
            const auto value = float(sum > 0.0 ? -time / sum : 0.0);
            for (int32_t k = from; k < to; ++k)
                timeBefore[k] = value;
            from = std::max(from, to);
        }
    }
    if (refine)
        refinePartialPositions(warped, predicted, power, partials, count);
    for (int32_t p = 0; p < count; ++p)
        partials[p].frequency = float((partials[p].position + 0.5) * binRatio / double(kN));
    for (const Warp& w : warps)
        spectral::warpPartials(w.mode, w.amount, w.variation, partials, count, e);
    for (int32_t p = 0; p < count; ++p) {
        partials[p].moved = float(double(kN) * partials[p].frequency - 0.5);
        partials[p].shift = partials[p].position - partials[p].moved;
    }

    float* x = rec.x;
    float* propagated = rec.propagated;
    float* neighbour1 = rec.neighbour1;
    float* neighbour4 = rec.neighbour4;
    float* targetPower = rec.targetPower;
    float* time = rec.time;
    if (count == 0) {
        std::memcpy(targetPower, power, sizeof(float) * kBins);
        std::memcpy(x, warped, sizeof(float) * kN);
        if (withTransients)
            std::memcpy(time, timeBefore, sizeof(float) * kBins);
        for (int32_t k = 0; k < kBins; ++k) {
            const Complex xk = load(warped + 2 * k);
            if (!afterSilence) {
                const Complex v = load(previous + 2 * k);
                const float divisor = std::max(norm(v), power[k] + 1e-15f);
                store(propagated + 2 * k,
                      scaled(mul(mulConj(xk, load(predicted + 2 * k)), v), 1.0f / divisor));
            }
            store(neighbour1 + 2 * k, k >= 1 ? mulConj(xk, load(warped + 2 * (k - 1))) : Complex{0, 0});
            store(neighbour4 + 2 * k, k >= 4 ? mulConj(xk, load(warped + 2 * (k - 4))) : Complex{0, 0});
        }
        return;
    }

    // Every output bin's source position: moved with the partials, blended smoothly between them;
    // first the positions (whole bin, fraction) and power slopes, then the records from them.
    const SpectralBinPlacement placement(ws.sourceBins, ws.work, ws.work + kBins);
    placement.place(partials, count);
    placement.read(
        {power, warped, withTransients ? timeBefore : nullptr, afterSilence ? nullptr : predicted, previous},
        rec);
}

namespace {

// What one channel's phase lock reads and writes: its records, r, previous output spectrum and bin
// states, and the phase advance table.
struct PhaseLockChannel
{
    const float* x;
    float* propagated;
    const float* neighbour1;
    const float* neighbour4;
    float* targetPower;
    float* r;
    float* prev;
    const uint8_t* states;
    const float* advance;

    PhaseLockChannel(const SpectralRecords& rec, float* spectrum, float* previous, const uint8_t* binStates)
        : x(rec.x), propagated(rec.propagated), neighbour1(rec.neighbour1), neighbour4(rec.neighbour4),
          targetPower(rec.targetPower), r(spectrum), prev(previous), states(binStates),
          advance(SpectralTables::instance().advance)
    {}
};

// Bin k of the output spectrum r from the records: a transient bin as it is, the others with the
// target power and the phase carried from the previous output, locked to their neighbours' (or
// carried alone without phase lock). After silence nothing is carried: the propagated terms are
// zero, and adding a zero changes no sum, so they are left out (the records hold none).
template <bool AfterSilence>
inline void lockPhaseOfBin(const PhaseLockChannel& c, int32_t k, bool phaseLock)
{
    const Complex x = load(c.x + 2 * k);
    const uint8_t state = c.states[k];
    if (state == 2) {
        store(c.r + 2 * k, scaled(x, 1.5f));
        return;
    }
    Complex value{0.0f, 0.0f};
    if (!phaseLock || state == 1) {
        if constexpr (!AfterSilence)
            value = load(c.propagated + 2 * k);
        if (state == 1)
            c.targetPower[k] = norm(load(c.prev + 2 * k));
    } else {
        if (k >= 1)
            value = add(value, mul(load(c.r + 2 * (k - 1)), load(c.neighbour1 + 2 * k)));
        if (k >= 4)
            value = add(value, mul(load(c.r + 2 * (k - 4)), load(c.neighbour4 + 2 * k)));
        if constexpr (!AfterSilence) {
            if (k <= kBins - 2)
                value =
                    add(value, mulConj(load(c.propagated + 2 * (k + 1)), load(c.neighbour1 + 2 * (k + 1))));
            if (k <= kBins - 5)
                value =
                    add(value, mulConj(load(c.propagated + 2 * (k + 4)), load(c.neighbour4 + 2 * (k + 4))));
        }
    }
    float power = norm(value);
    if (power <= 1e-15f) {
        value = x;
        power = norm(x) + 1e-15f;
    }
    const Complex out = scaled(value, std::sqrt(c.targetPower[k] / power));
    store(c.r + 2 * k, out);
    store(c.prev + 2 * k, mul(out, load(c.advance + 2 * k)));
    if constexpr (!AfterSilence)
        store(c.propagated + 2 * k, out);
}

// Two complex values in one register, (re, im) of one in the low half and of the other in the high
// half: two channels' bins k, or one channel's bins k and k + 1 (the two-bin forms of
// SpectralComplex.h work on them).
inline __m128 loadLockPair(const float* a, const float* b)
{
    return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                        reinterpret_cast<const __m64*>(b));
}
inline void storeLockPair(float* a, float* b, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(a), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(b), v);
}

// Both channels' phase locks in one pass: each channel's chain from bin to bin is serial (bin k
// waits for k - 1), so the two chains advance side by side in one register. Bins where either
// channel is a transient or carried alone, and the first and last four bins, take the one-bin step
// for each channel.
template <bool AfterSilence>
void lockPhasesOfPair(const PhaseLockChannel& a, const PhaseLockChannel& b)
{
    const __m128 floor = _mm_set1_ps(1e-15f);
    const auto single = [&](int32_t k) {
        lockPhaseOfBin<AfterSilence>(a, k, true);
        lockPhaseOfBin<AfterSilence>(b, k, true);
    };
    int32_t k = 0;
    for (; k < 4; ++k)
        single(k);
    __m128 last = loadLockPair(a.r + 2 * (k - 1), b.r + 2 * (k - 1));
    for (; k < kBins - 4; ++k) {
        if ((a.states[k] | b.states[k]) != 0) {
            single(k);
            last = loadLockPair(a.r + 2 * k, b.r + 2 * k);
            continue;
        }
        __m128 value = _mm_add_ps(
            _mm_setzero_ps(), spectral::mul2(last, loadLockPair(a.neighbour1 + 2 * k, b.neighbour1 + 2 * k)));
        value = _mm_add_ps(value, spectral::mul2(loadLockPair(a.r + 2 * (k - 4), b.r + 2 * (k - 4)),
                                                 loadLockPair(a.neighbour4 + 2 * k, b.neighbour4 + 2 * k)));
        if constexpr (!AfterSilence) {
            value = _mm_add_ps(
                value,
                spectral::mulConj2(loadLockPair(a.propagated + 2 * (k + 1), b.propagated + 2 * (k + 1)),
                                   loadLockPair(a.neighbour1 + 2 * (k + 1), b.neighbour1 + 2 * (k + 1))));
            value = _mm_add_ps(
                value,
                spectral::mulConj2(loadLockPair(a.propagated + 2 * (k + 4), b.propagated + 2 * (k + 4)),
                                   loadLockPair(a.neighbour4 + 2 * (k + 4), b.neighbour4 + 2 * (k + 4))));
        }
        __m128 power = spectral::norm2(value);
        // Branches, not a blend alone: where both channels take x (quiet bins, often in runs) the
        // predicted branch starts the next bins without waiting for this one's sums.
        const __m128 small = _mm_cmple_ps(power, floor);
        const int smallLanes = _mm_movemask_ps(small);
        if (smallLanes != 0) {
            const __m128 x = loadLockPair(a.x + 2 * k, b.x + 2 * k);
            const __m128 xPower = _mm_add_ps(spectral::norm2(x), floor);
            if (smallLanes == 0xf) {
                value = x;
                power = xPower;
            } else {
                value = _mm_blendv_ps(value, x, small);
                power = _mm_blendv_ps(power, xPower, small);
            }
        }
        const __m128 target = _mm_unpacklo_ps(_mm_load_ss(a.targetPower + k), _mm_load_ss(b.targetPower + k));
        const __m128 out = _mm_mul_ps(value, _mm_sqrt_ps(_mm_div_ps(_mm_unpacklo_ps(target, target), power)));
        storeLockPair(a.r + 2 * k, b.r + 2 * k, out);
        storeLockPair(a.prev + 2 * k, b.prev + 2 * k,
                      spectral::mul2(out, loadLockPair(a.advance + 2 * k, b.advance + 2 * k)));
        if constexpr (!AfterSilence)
            storeLockPair(a.propagated + 2 * k, b.propagated + 2 * k, out);
        last = out;
    }
    for (; k < kBins; ++k)
        single(k);
}

// Without phase lock no bin waits for another: one channel's bins four at a time, two to a
// register, with the four divisions and roots in one. Groups with a transient take the one-bin
// step.
template <bool AfterSilence>
void carryPhasesOfChannel(const PhaseLockChannel& c)
{
    const __m128 floor = _mm_set1_ps(1e-15f);
    // re * re + im * im of the four bins of (lo, hi).
    const auto norms = [](__m128 lo, __m128 hi) {
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    };
    for (int32_t k = 0; k < kBins; k += 4) {
        uint32_t states;
        std::memcpy(&states, c.states + k, sizeof(states));
        if (states != 0) {
            for (int32_t i = k; i < k + 4; ++i)
                lockPhaseOfBin<AfterSilence>(c, i, false);
            continue;
        }
        __m128 lo = _mm_loadu_ps(c.x + 2 * k), hi = _mm_loadu_ps(c.x + 2 * k + 4);
        __m128 power;
        if constexpr (AfterSilence) {
            // Nothing carried: the value is zero, so always x.
            power = _mm_add_ps(norms(lo, hi), floor);
        } else {
            const __m128 carriedLo = _mm_loadu_ps(c.propagated + 2 * k);
            const __m128 carriedHi = _mm_loadu_ps(c.propagated + 2 * k + 4);
            const __m128 carried = norms(carriedLo, carriedHi);
            const __m128 small = _mm_cmple_ps(carried, floor);
            lo = _mm_blendv_ps(carriedLo, lo, _mm_unpacklo_ps(small, small));
            hi = _mm_blendv_ps(carriedHi, hi, _mm_unpackhi_ps(small, small));
            power = _mm_blendv_ps(
                carried, _mm_add_ps(norms(_mm_loadu_ps(c.x + 2 * k), _mm_loadu_ps(c.x + 2 * k + 4)), floor),
                small);
        }
        const __m128 gains = _mm_sqrt_ps(_mm_div_ps(_mm_loadu_ps(c.targetPower + k), power));
        const __m128 outLo = _mm_mul_ps(lo, _mm_unpacklo_ps(gains, gains));
        const __m128 outHi = _mm_mul_ps(hi, _mm_unpackhi_ps(gains, gains));
        _mm_storeu_ps(c.r + 2 * k, outLo);
        _mm_storeu_ps(c.r + 2 * k + 4, outHi);
        _mm_storeu_ps(c.prev + 2 * k, spectral::mul2(outLo, _mm_loadu_ps(c.advance + 2 * k)));
        _mm_storeu_ps(c.prev + 2 * k + 4, spectral::mul2(outHi, _mm_loadu_ps(c.advance + 2 * k + 4)));
        if constexpr (!AfterSilence) {
            _mm_storeu_ps(c.propagated + 2 * k, outLo);
            _mm_storeu_ps(c.propagated + 2 * k + 4, outHi);
        }
    }
}

// One channel's phase lock.
template <bool AfterSilence>
void lockPhasesOfChannel(const PhaseLockChannel& c, bool phaseLock)
{
    if (!phaseLock) {
        carryPhasesOfChannel<AfterSilence>(c);
        return;
    }
    for (int32_t k = 0; k < kBins; ++k)
        lockPhaseOfBin<AfterSilence>(c, k, true);
}

}  // namespace

void SpectralVoice::analyseChannel(int64_t start, int32_t channel, const SpectralRecords& rec,
                                   SpectralWorkspace& ws)
{
    const size_t c = size_t(channel);
    uint8_t* states = buffers.binStates[c];
    analyseFrame(start, channel, buffers.previous[c], buffers.silentPrevious[c], transients, rec, ws);

    if (transients) {
        const double v = rateRatio > 0.0 ? -0.5 * speed / rateRatio : 0.0;
        double total = 0.0, ahead = 0.0, now = 0.0;
        for (int32_t k = 0; k < kBins; ++k) {
            const float p = rec.targetPower[k];
            total += p;
            if (double(rec.time[k]) > v) {
                if (states[k] == 1) {
                    states[k] = 2;
                    now += p;
                } else {
                    states[k] = 0;
                }
            } else {
                states[k] = 1;
                ahead += p;
            }
        }
        if (now > total / 4.0)
            for (int32_t k = 0; k < kBins; ++k)
                if (states[k] == 1)
                    states[k] = 2;
        if (ahead > total / 4.0 && ahead > now)
            for (int32_t k = 0; k < kBins; ++k)
                if (states[k] == 2)
                    states[k] = 1;
    } else {
        std::memset(states, 0, kBins);
    }
}

void SpectralVoice::computeFrame(int64_t start, SpectralWorkspace& ws)
{
    analyseChannel(start, 0, ws.records, ws);
    const PhaseLockChannel lane(ws.records, ws.spectrum, buffers.previous[0], buffers.binStates[0]);
    if (buffers.silentPrevious[0])
        lockPhasesOfChannel<true>(lane, phaseLock);
    else
        lockPhasesOfChannel<false>(lane, phaseLock);
    buffers.silentPrevious[0] = false;
    finishChannel(0, ws.spectrum, ws);
}

void SpectralVoice::computeFramePair(int64_t start, SpectralWorkspace& ws)
{
    // Channel 0 analyses into the records, channel 1 into its own block: each keeps what its lock
    // and the steps after it read until both are locked. The reads of channel 1's analysis leave
    // the region's cross-fade state last, as they did when the channels were computed one after
    // the other.
    analyseChannel(start, 0, ws.records, ws);
    analyseChannel(start, 1, ws.channel1Records, ws);
    const PhaseLockChannel lanes[2] = {
        PhaseLockChannel(ws.records, ws.spectrum, buffers.previous[0], buffers.binStates[0]),
        PhaseLockChannel(ws.channel1Records, ws.channel1Spectrum, buffers.previous[1], buffers.binStates[1])};
    const std::array<bool, 2> afterSilence = buffers.silentPrevious;
    // Without phase lock no bin waits for another: each channel goes alone, four bins at a time.
    if (phaseLock && afterSilence[0] == afterSilence[1]) {
        if (afterSilence[0])
            lockPhasesOfPair<true>(lanes[0], lanes[1]);
        else
            lockPhasesOfPair<false>(lanes[0], lanes[1]);
    } else {
        for (size_t c = 0; c < 2; ++c) {
            if (afterSilence[c])
                lockPhasesOfChannel<true>(lanes[c], phaseLock);
            else
                lockPhasesOfChannel<false>(lanes[c], phaseLock);
        }
    }
    buffers.silentPrevious = {false, false};
    finishChannel(0, ws.spectrum, ws);
    finishChannel(1, ws.channel1Spectrum, ws);
}

void SpectralVoice::finishChannel(int32_t channel, float* r, SpectralWorkspace& ws)
{
    const SpectralTables& t = SpectralTables::instance();
    if (limitsAfterWarps)
        spectral::applyBandLimits(r, lowBin, highBin, smoothLimits, 2);
    if (filterWet != 0.0 && ws.state != nullptr) {
        const int32_t frames = std::min(ws.state->frameCount(), SpectralOscState::kMaxFrames);
        const float* table = ws.state->frames();
        if (frames > 0 && table != nullptr) {
            const auto frame = int32_t(std::fabs((filterShift + 1.0) / 2.0) * 0.999999 * frames);
            ws.applyFrameShape(r, table + size_t(std::clamp(frame, 0, frames - 1)) * kBins, 0.0, filterWet);
        } else {
            ws.applyFrameShape(r, ws.state->audioCurve().data(), filterShift, filterWet);
        }
    }
    const int32_t f = std::max(oversampling, 1);
    const auto sourceMagnitudes = [&](const float* ring) {
        float* s = ws.work;
        const int32_t split = VoiceOscBuffers::kRingLength - ringIndex;
        std::memcpy(s, ring + ringIndex, sizeof(float) * size_t(split));
        std::memcpy(s + split, ring, sizeof(float) * size_t(ringIndex));
        for (int32_t n = 0; n < kN; ++n)
            s[n] *= t.kaiser[n];
        ws.transform->forward(s, s);
        float* m = ws.magnitudes;
        for (int32_t j = 0; j < kBins; ++j)
            m[j] = j < kBins / f ? std::sqrt(s[2 * j] * s[2 * j] + s[2 * j + 1] * s[2 * j + 1]) : 0.0f;
        return m;
    };
    if (maskActive) {
        const float* m = sourceMagnitudes(buffers.maskRing);
        for (int32_t k = 0; k < kBins; ++k) {
            const float a = std::sqrt(norm(load(r + 2 * k)));
            const float g = std::max(0.0f, a - m[k / f]) / (a + 1e-10f);
            store(r + 2 * k, scaled(load(r + 2 * k), g));
        }
    }
    if (vocodeActive) {
        const float* m = sourceMagnitudes(buffers.vocodeRing);
        float most = 0.01f;
        for (int32_t j = 0; j < kBins; ++j)
            most = std::max(most, m[j]);
        for (int32_t k = 0; k < kBins; ++k)
            store(r + 2 * k, scaled(load(r + 2 * k), m[k / f] / most));
    }
    ws.transform->inverse(r, r);

    float* o = buffers.output[size_t(channel)];
    std::memmove(o, o + kHop, sizeof(float) * (VoiceOscBuffers::kOutputLength - kHop));
    std::memset(o + 3080, 0, sizeof(float) * 1024);
    for (int32_t n = 0; n < kN; ++n) {
        const float v = r[n] * t.synthesisUnity[n];
        o[8 + n] += std::isfinite(v) ? v : 0.0f;
    }
}
