// A voice's next frame: each channel analysed, its phases carried from the previous output and
// locked to their neighbours', then turned back into sound.
#include "source/DSP/Oscillators/SpectralVoice.h"

#include "source/DSP/Oscillators/SpectralComplex.h"
#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/Modules/Wavetable/SpectralOscState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

constexpr int32_t kBins = spectral::kBins;
constexpr int32_t kN = SpectralVoice::kFrame;

using spectral::Complex;
using spectral::load;

}  // namespace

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
