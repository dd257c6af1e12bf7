/*
 * Steps one unison voice through its sample and turns overlap-added frames into output. The voice
 * must first have its buffers allocated and be tuned; a note start then clears the carried state
 * and primes frames up to the start position. After that, a step moves the region, computes a new
 * frame once the frame phase has covered a quarter frame, and interpolates channel 0 from the
 * output buffer. Channel 1 is read after channel 0's step, at the position that step left behind.
 * The loop rules enter when a frame's input samples are gathered.
 */
#include "source/DSP/Oscillators/SpectralVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

constexpr int32_t kBins = spectral::kBins;
constexpr int32_t kN = SpectralVoice::kFrame;
// Floats of one voice's block: two outputs, two rings, two previous spectra, the bin states.
constexpr size_t kOutputFloats = VoiceOscBuffers::kOutputLength;
// With 2048 bins this is 8224 + 8192 + 8192 + 1024 = 25632 floats. The bin states are bytes, so
// both channels' 4096 states take the room of 1024 floats.
constexpr size_t kVoiceFloats =
    2 * kOutputFloats + 2 * VoiceOscBuffers::kRingLength + 2 * 2 * kBins + 2 * kBins / 4;

}  // namespace

// --- buffers -------------------------------------------------------------------------------------

void VoiceOscBuffers::allocate()
{
    if (ready())
        return;
    block = fft::AlignedBuffer(kVoiceFloats);
    // If no memory came, the field pointers stay null and ready() stays false, which the steps and
    // the priming test before they read.
    float* p = block.data();
    if (p == nullptr)
        return;
    output[0] = p;
    output[1] = p + kOutputFloats;
    maskRing = p + 2 * kOutputFloats;
    vocodeRing = maskRing + kRingLength;
    previous[0] = vocodeRing + kRingLength;
    previous[1] = previous[0] + 2 * kBins;
    // The byte states come last, behind the float fields, so they cannot disturb the floats'
    // alignment. The order here must match the sum in kVoiceFloats.
    binStates[0] = reinterpret_cast<uint8_t*>(previous[1] + 2 * kBins);
    binStates[1] = binStates[0] + kBins;
}

// Copies contents, not pointers: both voices keep their own block. If either block is missing
// nothing is copied, and the flags stay as they were too.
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
        // The flags must agree with the zeroed spectra, since a later frame skips its prediction
        // on their word.
        silentPrevious = {true, true};
    }
}

void SpectralRecords::place(float* block)
{
    constexpr size_t kGuard = kGuardBins;
    float* p = block;
    // Returns a pointer behind the lower guard, so bins -16 to 2063 can be indexed. A complex
    // field takes 2 * (2048 + 32) = 4160 floats, a real one 2080.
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
    // These four have no guards and lie end to end. With the two real fields after them the total
    // is 8320 + 4160 + 16384 + 4096 = 32960 floats, which is kFloats.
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
    // The table is compared by content, so an edit made in place is noticed though the pointer is
    // the same. The gains are then made from the private copy, which keeps them matched to what
    // the next call compares with.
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
        // A new mode jumps straight to its amount. With the same mode only the target changes, and
        // glideWarpAmounts moves the amount towards it.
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
        // Set even when the mode is unchanged: continueFrom copies a slot's mode and kind but only
        // clears its filters, so the test above would miss them.
        const int32_t type = w.timeKind == kTimeFilter ? m - spectral::kFilterLPF : -1;
        for (OscToneFilter& f : w.filters)
            f.changeMode(type);
    }
    maskActive = spectral::isMaskMode(mode1) || spectral::isMaskMode(mode2);
    vocodeActive = spectral::isVocoderMode(mode1) || spectral::isVocoderMode(mode2);
}

// Filter memories are cleared rather than copied, and warp targets are left alone. Dropping the
// pending reset lets the voice go on from the copied buffers instead of starting anew.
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
    // Must follow continueFrom, which has just copied the other region with its released flag.
    region.released = false;
}

void SpectralVoice::retune(double frequency, double scanSpeed, int32_t factor, double inverseSize,
                           double rateOverInternal)
{
    rateRatio = inverseSize * rateOverInternal;
    targetSpeed = std::min(rateRatio * scanSpeed, 1.0);
    // Written as a negated comparison so that NaN, which passes through std::min here, also ends
    // as zero.
    if (!(targetSpeed >= 0.0))
        targetSpeed = 0.0;
    // Partial positions are multiplied by this ratio. With rateOverInternal * factor equal to 1, a
    // frequency of twice the constant gives 2, so partials move up an octave.
    binRatio = frequency * rateOverInternal * double(factor) / 261.6255653006;
    oversampling = factor;
    // A phase of 1 spans the 4096-sample frame. At factor 2 the step is 1/8192, so the quarter
    // that triggers a frame takes 2048 oversampled samples.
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
        // One call clears both rings, because allocate() places the vocoder ring directly behind
        // the mask ring.
        std::memset(buffers.maskRing, 0, sizeof(float) * 2 * size_t(VoiceOscBuffers::kRingLength));
        // Puts a single impulse in the middle of the empty mask ring, scaled by the amount; two
        // slots in mask modes add up.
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
    // The pending flag is cleared even when this answers false, so a stopped voice does not ask
    // for its reset again.
    return region.position != SampleLoopRegion::kStopped && buffers.ready();
}

void SpectralVoice::primeFrame(int32_t n, SpectralWorkspace& ws)
{
    if (region.position == SampleLoopRegion::kStopped || !buffers.ready() || ws.transform == nullptr)
        return;
    // The frames before the start are analysed without transients: there is no earlier hop.
    const bool withTransients = transients;
    transients = false;
    // Goes back n hops against the playing direction. With rateRatio 1/65536, no oversampling and
    // n = 4, that is 4096/65536 = 0.0625 of the size before the start.
    computeFrames(region.position - double(oversampling) * region.direction * rateRatio * n * kHop, ws);
    transients = withTransients;
    // The next mask value is then written just behind the impulse that beginReset placed at 2048.
    if (n == 0 && maskActive)
        ringIndex = 2049;
}

// --- per sample ----------------------------------------------------------------------------------

float SpectralVoice::readOutput(int32_t channel, double at) const
{
    const float* o = buffers.output[size_t(channel)];
    // Splits the position into a sample, one of 512 kernel rows and a remainder. For 0.5 + 1/8192,
    // u is 1048832, which gives tap 2048 and row 256, halfway between two samples.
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
    // Taken before the region moves, because the step below may stop it and this sample must still
    // sound.
    readsThisSample = p.position != SampleLoopRegion::kStopped && buffers.ready();
    if (!readsThisSample)
        return 0.0f;
    const double old = manual ? p.position : p.step(p.position, speed);
    // The new frame is computed before the read that needs it. Subtracting 0.25 instead of zeroing
    // keeps the overshoot, so hops do not drift, and a changed speed takes effect only here.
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
    // The rings are filled even while the region is stopped, so their history has no gaps as long
    // as the buffers exist.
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
    // o shifts only this sample's read, while w is added to the phase below and lasts. A w below
    // -frameStep moves the phase back and delays the next frame.
    double v = o + framePhase;
    for (const Warp& x : warps)
        if (x.timeKind == kTimeSelfPD)
            v += double(x.amount) * double(lastOutput) * double(modulationScale);
    readPosition = std::clamp(v, 0.0, 1.0);
    float s = readOutput(0, readPosition) * a * p.gain;
    framePhase += frameStep + w;
    s = warps[0].apply(s, warps[0].filters[0]);
    s = warps[1].apply(s, warps[1].filters[0]);
    // The output feeds the next sample's read position under self PD, so one non-finite value
    // would otherwise spread.
    if (!std::isfinite(s))
        s = 0.0f;
    lastOutput = s;
    return s;
}

// Call after the step for the same sample: it relies on the read position and the flag that step
// sets. It uses the second filter of each slot, so the channels' filter memories stay apart.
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
// The template's body is in this source file, so both forms are instantiated here for callers
// elsewhere.
template float SpectralVoice::readChannel1<false>(float);
template float SpectralVoice::readChannel1<true>(float);

// --- frames --------------------------------------------------------------------------------------

void SpectralVoice::computeFrames(double x, SpectralWorkspace& ws)
{
    if (!buffers.ready() || ws.transform == nullptr || !std::isfinite(x))
        return;
    // Remembered first, since gathering the frame overwrites the flag. A change from fading to not
    // fading means the reads have left the cross-fade, and the loop is then activated.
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
    // first counts the leading zeros and end is where data runs out. Reading backwards from index
    // 102 in 100 samples gives first = 3, so destination[3] takes data[99]. Null data leaves both
    // at 0 and the whole range is zeroed.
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
    // At least 1, so that wrapping moves the index even when both loop points truncate to the same
    // sample.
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
                // Reflection repeats the edge sample: with loopEnd 1000, index 1000 becomes 999
                // and the read goes on downwards.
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
            // At least one sample, so the loop advances, and never more than the frame has left.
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
                // At a reflecting edge the partner is the sample mirrored beyond it; at a wrapping
                // edge it is one span back, the material that leads up to the point the read jumps
                // to.
                if (dir > 0 ? reflectsAhead : reflectsBack)
                    partner = dir > 0 ? loopEnd + (loopEnd - i) : loopStart - (i - loopStart);
                else
                    partner = i - dir * span;
                const auto a = float(1.0 - t / fade);
                // The partner's weight is a to the power 0.75: zero where the fade begins, about
                // 0.59 halfway, and near one at the edge.
                v += std::sqrt(std::sqrt(a) * a) * (sampleAt(partner) - v);
            }
        }
        destination[m] = v;
        i += dir;
    }
    // Only the last sample gathered decides the state that computeFrames compares.
    region.crossfading = inZone;
}
