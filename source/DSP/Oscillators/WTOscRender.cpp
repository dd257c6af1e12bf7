// The per-sample loops of the wavetable oscillator, written once and compiled for the baseline
// instruction set and for AVX2; the path is chosen when the object is built.
#include "source/DSP/Oscillators/WTOsc.h"

#include "source/Core/Math/PitchExp2.h"

#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <immintrin.h>

#if defined(__x86_64__) && defined(__GNUC__)
#define NORVA_WTOSC_AVX2 __attribute__((target("avx2,fma")))
#endif

template <bool Wide>
inline void WTOsc::renderFastPath()
{
    const int32_t n = unisonCount_;
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    const double k = phaseCoefficient_;
    const double e = phaseThreshold_;
    // A lone voice has reads of its own; two or more go side by side once all of them are steady.
    if (!lanesLive_ && n >= 2)
        captureLanes(Wide);
    if (lanesLive_) {
        renderLanes<Wide>();
        return;
    }
    for (int32_t j = 0; j < f; ++j)
        for (int32_t i = 0; i < n; ++i) {
            WTUnisonVoice& v = voices_[size_t(i)];
            v.smoothPhaseOffset(k, e);
            unison_[size_t(i)][size_t(j)] = v.renderPlain<Wide>();
        }
}

template <bool Wide>
inline void WTOsc::renderLanes()
{
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    // The lanes' own sub-samples stay in laneOut_ until a record is asked for.
    recordsInLanes_ = lanes_.count;
    lanesMixed_ = true;
    switch (f) {
    case 1:
        return renderLanesOf<Wide, 1>();
    case 2:
        return renderLanesOf<Wide, 2>();
    case 3:
        return renderLanesOf<Wide, 3>();
    default:
        return renderLanesOf<Wide, 4>();
    }
}

template <bool Wide, int32_t F>
inline void WTOsc::renderLanesOf()
{
#if defined(NORVA_WTOSC_AVX2)
    if constexpr (Wide) {
        if (lanes_.wide)
            lanes_.renderAvx2<F>(*kernel_, laneOut_.data(), laneSums_);
        else
            lanes_.renderNarrowAvx2<F>(*kernel_, laneOut_.data(), laneSums_);
        return;
    }
#endif
    lanes_.renderBaseline<F>(*kernel_, laneOut_.data(), laneSums_);
}

template <bool Wide>
inline void WTOsc::renderSingleVoice()
{
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    const double k = phaseCoefficient_;
    const double e = phaseThreshold_;
    WTUnisonVoice& v = voices_[0];
    UnisonRecord& out = unison_[0];
    for (int32_t j = 0; j < f; ++j) {
        v.smoothPhaseOffset(k, e);
        out[size_t(j)] = v.renderPlain<Wide>();
    }
}

template <bool Wide>
inline void WTOsc::readSteady(const OctavePyramidReader& reader, double phase, double step, int32_t count,
                              double* phases, float* out) const
{
    const float* base = reader.base;
    const double scale = reader.scale;
    int32_t j = 0;
    // Whole groups side by side, where every position fits the groups' 32-bit lanes.
    if (count >= UnisonLanes::groupWidth(Wide) && scale < UnisonLanes::kMaxScale && phase >= 0.0 &&
        phase < 1.0 && step >= 0.0 && step <= 1.0) {
#if defined(NORVA_WTOSC_AVX2)
        if constexpr (Wide)
            j = UnisonLanes::readRunAvx2(*kernel_, base, scale, phase, step, count, phases, out);
        else
#endif
            j = UnisonLanes::readRunBaseline(*kernel_, base, scale, phase, step, count, phases, out);
    }
    // The rest one by one, the phase advanced as the groups and the per-sample reads advance it.
    double at = j > 0 ? phases[j - 1] : phase;
    for (; j < count; ++j) {
        double start;
        UnisonLanes::stepPhases<1>(at, step, &start, phases + j);
        out[j] = reader.readAt<Wide>(base, start * scale);
    }
}

template <bool Wide>
inline void WTOsc::renderVoices(const VoiceSourceSlots& sources)
{
    const int32_t n = unisonCount_;
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    const double k = phaseCoefficient_;
    const double e = phaseThreshold_;
    if (fastPath_) {
        renderFastPath<Wide>();
        return;
    }
    const uint32_t flags = flags_;
    const float* remap = state_ != nullptr ? state_->remapTable() : nullptr;
    if (crossModulationIdle()) {
        for (int32_t j = 0; j < f; ++j)
            for (int32_t i = 0; i < n; ++i) {
                WTUnisonVoice& v = voices_[size_t(i)];
                v.smoothControls(k, e);
                unison_[size_t(i)][size_t(j)] = v.renderSample<Wide>(flags, 1.0f, 0.0, 0.0, remap);
            }
        return;
    }
    const double scale = frequencyOffsetScale_;
    CrossModRecord record;
    for (int32_t i = 0; i < n; ++i) {
        WTUnisonVoice& v = voices_[size_t(i)];
        for (int32_t j = 0; j < f; ++j) {
            v.smoothControls(k, e);
            crossModulationValues(i, j, record, v.amount1, v.amount2, sources);
            const double f1 = record.frequency;
            const double f2 = record.linearFrequency;
            const double b = (f2 != 0.0 ? f1 + std::max(f2, -v.step) : f1) * scale;
            unison_[size_t(i)][size_t(j)] =
                v.renderSample<Wide>(flags, record.gain, b, double(record.phaseOffset), remap);
        }
    }
}

template <bool Wide>
inline void WTOsc::playLanes(OscChannelPair out)
{
    // The lanes' own sub-samples stay in laneOut_ until a record is asked for.
    recordsInLanes_ = lanes_.count;
    const auto play = [&]<int32_t F>() {
#if defined(NORVA_WTOSC_AVX2)
        if constexpr (Wide)
            return playLanesAvx2Of<F>(out);
        else
#endif
            return playLanesBaselineOf<F>(out);
    };
    switch (std::clamp(renderFactor_, 1, 4)) {
    case 1:
        return play.template operator()<1>();
    case 2:
        return play.template operator()<2>();
    case 3:
        return play.template operator()<3>();
    default:
        return play.template operator()<4>();
    }
}

template <int32_t F>
void WTOsc::playLanesBaselineOf(OscChannelPair out)
{
    const UnisonMix mix = lanes_.mixBaseline<F>(*kernel_, laneOut_.data());
    writeMix(mix.low, mix.high, out.left, out.right);
}

namespace {
// A lanes' mix pair {L0, R0, L1, R1} as the run keeps it: {L0, L1, R0, R1}, the channels' order.
[[gnu::always_inline]] inline void storeRunPair(float* to, __m128 low)
{
    _mm_storeu_ps(to, _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 1, 2, 0)));
}
}  // namespace

inline void WTOsc::holdRunPair(__m128 low)
{
    // The last pair stays held, as after a render without declick.
    heldLeft_ = _mm_cvtss_f32(_mm_shuffle_ps(low, low, 0xaa));
    heldRight_ = _mm_cvtss_f32(_mm_shuffle_ps(low, low, 0xff));
}

void WTOsc::finePitchesBaseline(int32_t count, const double* fines, double* pitches, double* powers) const
{
    for (int32_t k = 0; k < count; ++k) {
        pitches[k] = finePitch(fines[k]);
        powers[k] = pitchExp2(pitches[k]);
    }
}

template <bool Wide>
[[gnu::always_inline]] inline void WTOsc::finePitchesOn(int32_t count, const double* fines, double* pitches,
                                                        double* powers) const
{
#if defined(NORVA_WTOSC_AVX2)
    if constexpr (Wide)
        return finePitchesAvx2(count, fines, pitches, powers);
#endif
    finePitchesBaseline(count, fines, pitches, powers);
}

template <bool Wide, class Mix>
inline int32_t WTOsc::playFineLanes(int32_t count, const double* fines, float* pairs, const Mix& mix)
{
    // Every render's pitch and its power of two first, then render by render retuneFine's new
    // steps in the lanes and the reads; a step needing another level ends the run before the
    // render, with the pitch as it was.
    constexpr int32_t kMostRenders = 32;
    const int32_t renders = std::min(count, kMostRenders);
    alignas(32) std::array<double, kMostRenders> pitches, centres;
    finePitchesOn<Wide>(renders, fines, pitches.data(), centres.data());
    __m128 low = _mm_setzero_ps();
    int32_t played = 0;
    for (; played < renders; ++played) {
        const double p = pitches[size_t(played)];
        if (p != pitch_) {
            const double before = pitch_;
            pitch_ = p;
            if (!retuneInLanes(centres[size_t(played)])) {
                pitch_ = before;
                break;
            }
        }
        low = mix();
        storeRunPair(pairs + 4 * played, low);
    }
    if (played > 0) {
        recordsInLanes_ = lanes_.count;
        holdRunPair(low);
    }
    return played;
}

template <bool Wide>
inline int32_t WTOsc::playFineLone(int32_t count, const double* fines, float* pairs)
{
    // Each render's step as retuneFine and repitch set it, its two phases as renderPlain advances
    // them; then every read of the run side by side.
    constexpr int32_t kMostRenders = 32;
    constexpr int32_t kWidth = UnisonLanes::groupWidth(Wide);
    WTUnisonVoice& v = voices_[0];
    OctavePyramidReader& reader = v.readers[size_t(v.active)];
    const double highest = highestFrequency();
    const double period = inverseRate_;
    alignas(32) std::array<double, 2 * kMostRenders + kWidth> phases;
    double at = v.phase;
    double step = v.step;
    double baseStep = v.baseStep;
    const int32_t renders = std::min(count, kMostRenders);
    // Every render's pitch and its power of two, then its step and base step and whether the step
    // keeps the level, each in a pass of its own.
    alignas(32) std::array<double, kMostRenders> pitches, steps, baseSteps;
    std::array<bool, kMostRenders> keeps;
    finePitchesOn<Wide>(renders, fines, pitches.data(), baseSteps.data());
    const double ratio = detuneRatios_[0];
    const double multiplier = v.stepMultiplier;
    for (int32_t k = 0; k < renders; ++k) {
        const double b = clampFrequency(baseSteps[size_t(k)] * ratio, highest) * period;
        baseSteps[size_t(k)] = b;
        steps[size_t(k)] = std::min(b * multiplier, 1.0);
    }
    for (int32_t k = 0; k < renders; ++k)
        keeps[size_t(k)] = reader.keepsLevel(float(steps[size_t(k)]));
    // A render whose pitch is new takes its step (as retuneFine and repitch do); one needing
    // another level ends the run before it.
    double pitch = pitch_;
    int32_t played = 0;
    for (; played < renders; ++played) {
        const size_t k = size_t(played);
        if (pitches[k] != pitch) {
            if (!keeps[k])
                break;
            pitch = pitches[k];
            baseStep = baseSteps[k];
            step = steps[k];
        }
        double after[2];
        UnisonLanes::stepPhases<2>(at, step, &phases[2 * k], after);
    }
    pitch_ = pitch;
    if (played == 0)
        return 0;
    const int32_t reads = 2 * played;
    const int32_t padded = (reads + kWidth - 1) / kWidth * kWidth;
    for (int32_t j = reads; j < padded; ++j)
        phases[size_t(j)] = phases[size_t(reads - 1)];
    alignas(32) std::array<float, 2 * kMostRenders + kWidth> out;
#if defined(NORVA_WTOSC_AVX2)
    if constexpr (Wide)
        UnisonLanes::readPhasesAvx2(*kernel_, reader.base, reader.scale, phases.data(), padded, out.data());
    else
#endif
        UnisonLanes::readPhasesBaseline(*kernel_, reader.base, reader.scale, phases.data(), padded,
                                        out.data());
    // A lone voice's two sub-samples are both channels'.
    for (int32_t k = 0; k < played; ++k) {
        float* to = pairs + 4 * k;
        to[0] = to[2] = out[size_t(2 * k)];
        to[1] = to[3] = out[size_t(2 * k + 1)];
    }
    // The voice, its reader and record as the last render leaves them.
    v.phase = at;
    v.baseStep = baseStep;
    v.step = step;
    takeCrossfade(v, crossfadeFloor());
    reader.step = float(step);
    unison_[0][0] = out[size_t(reads - 2)];
    unison_[0][1] = out[size_t(reads - 1)];
    heldLeft_ = heldRight_ = unison_[0][1];
    loneSteady_ = steadyPairs_ = false;
    return played;
}

bool WTOsc::playLanesRun(int32_t count, float* pairs)
{
    if (renderFactor_ != 2 || declickCount_ > 0.0f || pitchMode() == 3 || !lanesLive_ ||
        lanes_.voices != unisonCount_)
        return false;
    followedPitchChanged_ = false;
    if (!blockUnchanged())
        return false;
#if defined(NORVA_WTOSC_AVX2)
    if (path_ == CpuPath::Avx2)
        playLanesRunAvx2(count, pairs);
    else
#endif
        playLanesRunBaseline(count, pairs);
    return true;
}

int32_t WTOsc::joinPack(LanePack& pack)
{
    if (pack.lanes > 0 && pack.path != path_)
        return -1;
    const int32_t first = pack.lanes;
    if (unisonCount_ > 1) {
        // playLanesRun's conditions.
        if (unisonCount_ > LanePack::kMaxVoices || renderFactor_ != 2 || declickCount_ > 0.0f ||
            pitchMode() == 3 || !lanesLive_ || lanes_.voices != unisonCount_)
            return -1;
        followedPitchChanged_ = false;
        if (!blockUnchanged() || pack.room() < unisonCount_)
            return -1;
        for (int32_t i = 0; i < unisonCount_; ++i) {
            const auto l = size_t(i);
            pack.add(lanes_.phase[l], lanes_.step[l], lanes_.scale[l], lanes_.base[l]);
        }
    } else {
        // playSteadyRun's, and a read that fits the pack's lanes (as readSteady's groups).
        if (!handsOutSteadyPairs() || pack.room() < 1)
            return -1;
        const WTUnisonVoice& v = voices_[0];
        const OctavePyramidReader& reader = v.readers[size_t(v.active)];
        if (reader.scale >= UnisonLanes::kMaxScale || !(v.phase >= 0.0 && v.phase < 1.0) ||
            !(v.step >= 0.0 && v.step <= 1.0))
            return -1;
        pack.add(v.phase, v.step, reader.scale, reader.base);
        pack.readsAhead = true;
    }
    pack.path = path_;
    return first;
}

bool WTOsc::leavePack(const LanePack& pack, int32_t first, int32_t count, float* pairs)
{
    const auto& last = pack.reads[size_t(count - 1)];
    if (unisonCount_ == 1) {
        WTUnisonVoice& v = voices_[0];
        v.phase = pack.phase[size_t(first)];
        const auto& next = pack.reads[size_t(count)];
        readAhead_.holdNext(v.readers[size_t(v.active)], v.phase, v.step, next[0][first], next[1][first]);
        unison_[0][0] = last[0][first];
        unison_[0][1] = last[1][first];
        playedPair();
        return false;
    }
    const int32_t n = lanes_.voices;
    holdRunPair(pack.mix(first, n, lanes_.gainLeft.data(), lanes_.gainRight.data(), count, pairs));
    // The lanes' phases and records as the renders leave them, the idle lanes following lane 0.
    recordsInLanes_ = lanes_.count;
    for (int32_t i = 0; i < lanes_.count; ++i) {
        const int32_t l = first + (i < n ? i : 0);
        lanes_.phase[size_t(i)] = pack.phase[size_t(l)];
        laneOut_[size_t(i)] = last[0][l];
        laneOut_[size_t(UnisonLanes::kMaxLanes + i)] = last[1][l];
    }
    return true;
}

#if defined(NORVA_WTOSC_AVX2)
template <int32_t F>
NORVA_WTOSC_AVX2 void WTOsc::playLanesAvx2Of(OscChannelPair out)
{
    const UnisonMix mix = lanes_.wide ? lanes_.mixAvx2<F>(*kernel_, laneOut_.data())
                                      : lanes_.mixNarrowAvx2<F>(*kernel_, laneOut_.data());
    writeMix(mix.low, mix.high, out.left, out.right);
}
#endif

void WTOsc::renderBaseline(const VoiceSourceSlots& sources)
{
    renderVoices<false>(sources);
}

void WTOsc::playLanesBaseline(OscChannelPair out)
{
    playLanes<false>(out);
}

void WTOsc::playLanesRunBaseline(int32_t count, float* pairs)
{
    recordsInLanes_ = lanes_.count;
    __m128 low = _mm_setzero_ps();
    // Two renders at a time along time where that reads less, then the rest.
    int32_t k = 0;
    if (lanes_.readsAlongTimeBaseline())
        for (; k + 2 <= count; k += 2)
            low = lanes_.mixAlongTimeBaseline(*kernel_, laneOut_.data(), pairs + 4 * k);
    for (; k < count; ++k) {
        low = lanes_.mixBaseline<2>(*kernel_, laneOut_.data()).low;
        storeRunPair(pairs + 4 * k, low);
    }
    holdRunPair(low);
}

int32_t WTOsc::playFineRunBaseline(int32_t count, const double* fines, float* pairs)
{
    if (!lanesLive_)
        return playFineLone<false>(count, fines, pairs);
    return playFineLanes<false>(count, fines, pairs,
                                [this] { return lanes_.mixBaseline<2>(*kernel_, laneOut_.data()).low; });
}

void WTOsc::renderSingleBaseline()
{
    renderSingleVoice<false>();
}

void WTOsc::readSteadyBaseline(const OctavePyramidReader& reader, double phase, double step, int32_t count,
                               double* phases, float* out) const
{
    readSteady<false>(reader, phase, step, count, phases, out);
}

#if defined(NORVA_WTOSC_AVX2)
NORVA_WTOSC_AVX2 void WTOsc::renderAvx2(const VoiceSourceSlots& sources)
{
    renderVoices<true>(sources);
}

NORVA_WTOSC_AVX2 void WTOsc::playLanesAvx2(OscChannelPair out)
{
    playLanes<true>(out);
}

NORVA_WTOSC_AVX2 void WTOsc::playLanesRunAvx2(int32_t count, float* pairs)
{
    recordsInLanes_ = lanes_.count;
    __m128 low = _mm_setzero_ps();
    // Four renders at a time along time where that reads less, then the rest.
    int32_t k = 0;
    for (int32_t renders; (renders = std::min(count - k, 4)) > 0 && lanes_.readsAlongTime(renders);
         k += renders)
        low = lanes_.mixAlongTimeAvx2(*kernel_, renders, laneOut_.data(), pairs + 4 * k);
    if (lanes_.wide)
        for (; k < count; ++k) {
            low = lanes_.mixAvx2<2>(*kernel_, laneOut_.data()).low;
            storeRunPair(pairs + 4 * k, low);
        }
    else
        for (; k < count; ++k) {
            low = lanes_.mixNarrowAvx2<2>(*kernel_, laneOut_.data()).low;
            storeRunPair(pairs + 4 * k, low);
        }
    holdRunPair(low);
}

NORVA_WTOSC_AVX2 int32_t WTOsc::playFineRunAvx2(int32_t count, const double* fines, float* pairs)
{
    if (!lanesLive_)
        return playFineLone<true>(count, fines, pairs);
    if (lanes_.wide)
        return playFineLanes<true>(
            count, fines, pairs, [this]() __attribute__((target("avx2,fma"))) {
                return lanes_.mixAvx2<2>(*kernel_, laneOut_.data()).low;
            });
    return playFineLanes<true>(
        count, fines, pairs, [this]() __attribute__((target("avx2,fma"))) {
            return lanes_.mixNarrowAvx2<2>(*kernel_, laneOut_.data()).low;
        });
}

NORVA_WTOSC_AVX2 void WTOsc::finePitchesAvx2(int32_t count, const double* fines, double* pitches,
                                             double* powers) const
{
    // finePitchesBaseline four at a time, in the same operations (the clamp's choices as its
    // comparisons make them: a NaN takes 0).
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d twelve = _mm256_set1_pd(12.0);
    const __m256d offset = _mm256_set1_pd(offsetBesideFine_);
    const __m256d note = _mm256_set1_pd(notePitch_);
    const __m256d octaves = _mm256_set1_pd(5.083333333333333);
    // The last values four at a time too, the lanes past the count left alone.
    const auto four = [&](__m256d fine) NORVA_WTOSC_AVX2 {
        const __m256d upper = _mm256_blendv_pd(fine, one, _mm256_cmp_pd(fine, one, _CMP_GT_OQ));
        const __m256d clamped = _mm256_blendv_pd(zero, upper, _mm256_cmp_pd(fine, zero, _CMP_GE_OQ));
        const __m256d sum =
            _mm256_add_pd(_mm256_add_pd(offset, _mm256_sub_pd(_mm256_mul_pd(two, clamped), one)), note);
        return _mm256_add_pd(_mm256_div_pd(sum, twelve), octaves);
    };
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d pitch = four(_mm256_loadu_pd(fines + k));
        _mm256_storeu_pd(pitches + k, pitch);
        _mm256_storeu_pd(powers + k, pitchExp2Avx2(pitch));
    }
    if (k < count) {
        const __m256i lanes =
            _mm256_cmpgt_epi64(_mm256_set1_epi64x(count - k), _mm256_setr_epi64x(0, 1, 2, 3));
        const __m256d pitch = four(_mm256_maskload_pd(fines + k, lanes));
        _mm256_maskstore_pd(pitches + k, lanes, pitch);
        _mm256_maskstore_pd(powers + k, lanes, pitchExp2Avx2(pitch));
    }
}

NORVA_WTOSC_AVX2 bool WTOsc::retuneStepsAvx2(double centre, double highest)
{
    // retuneStepsBaseline four lanes at a time, in the same operations (min and the clamp's
    // choice as std::min and the comparison choose; the float step rounded as a conversion
    // rounds it); a last group's idle lanes are computed and not asked.
    const __m256d lowest = _mm256_set1_pd(0.013333333);
    const __m256d top = _mm256_set1_pd(highest);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d period = _mm256_set1_pd(inverseRate_);
    const __m256d times = _mm256_set1_pd(centre);
    const __m128i normalStart = _mm_set1_epi32(0x00800000);
    const __m128i normalSpan = _mm_set1_epi32(0x7f000000);
    const __m128i mantissa = _mm_set1_epi32(0x7fffff);
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    const int32_t n = lanes_.voices;
    int32_t differs = 0;
    for (int32_t i = 0; i < n; i += 4) {
        const size_t at = size_t(i);
        const __m256d f = _mm256_mul_pd(times, _mm256_loadu_pd(&detuneRatios_[at]));
        const __m256d clamped =
            _mm256_blendv_pd(lowest, _mm256_min_pd(top, f), _mm256_cmp_pd(f, lowest, _CMP_GE_OQ));
        const __m256d base = _mm256_mul_pd(clamped, period);
        const __m256d step = _mm256_min_pd(one, _mm256_mul_pd(base, _mm256_load_pd(&laneMultipliers_[at])));
        _mm256_store_pd(&laneBaseSteps_[at], base);
        _mm256_store_pd(&lanes_.step[at], step);
        // OctavePyramidReader::stepExponent of each float step, the lanes' own compared.
        const __m128i bits = _mm_and_si128(_mm_castps_si128(_mm256_cvtpd_ps(step)), magnitude);
        const __m128i offset = _mm_sub_epi32(bits, normalStart);
        const __m128i normal =
            _mm_andnot_si128(_mm_srai_epi32(offset, 31), _mm_cmplt_epi32(offset, normalSpan));
        const __m128i fraction = _mm_cmpeq_epi32(_mm_and_si128(bits, mantissa), _mm_setzero_si128());
        // (bits >> 23) - 127 + (any mantissa bit): the "no mantissa" mask is -1 where it adds nothing.
        const __m128i e = _mm_sub_epi32(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)),
                                        _mm_sub_epi32(_mm_setzero_si128(), fraction));
        const __m128i same = _mm_and_si128(
            normal,
            _mm_cmpeq_epi32(e, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&laneExponents_[at]))));
        const int32_t asked = n - i >= 4 ? 0xf : (1 << (n - i)) - 1;
        differs |= ~_mm_movemask_ps(_mm_castsi128_ps(same)) & asked;
    }
    return differs == 0;
}

NORVA_WTOSC_AVX2 void WTOsc::renderSingleAvx2()
{
    renderSingleVoice<true>();
}

NORVA_WTOSC_AVX2 void WTOsc::readSteadyAvx2(const OctavePyramidReader& reader, double phase, double step,
                                            int32_t count, double* phases, float* out) const
{
    readSteady<true>(reader, phase, step, count, phases, out);
}
#endif

void WTOsc::readAheadSteady(const OctavePyramidReader& reader, WTUnisonVoice& v, int32_t f)
{
    const int32_t count = readAhead_.plan(reader, v.phase, v.step, f);
#if defined(NORVA_WTOSC_AVX2)
    if (path_ == CpuPath::Avx2)
        readSteadyAvx2(reader, v.phase, v.step, count, readAhead_.phases(), readAhead_.values());
    else
#endif
        readSteadyBaseline(reader, v.phase, v.step, count, readAhead_.phases(), readAhead_.values());
    readAhead_.filled(reader, v.phase, v.step, count, f, unison_[0].data());
}

inline bool WTOsc::blockUnchangedButFollowing() const
{
    return table_ != nullptr && table_->frameCount() == framesRead_ && table_->version() == tableVersion_ &&
           !refreshPending && (params_->changedMask | tableParams_.changedMask) == 0 && !tuningChanged;
}

inline bool WTOsc::blockUnchanged() const
{
    return blockUnchangedButFollowing() && !followedPitchChanged_;
}

void WTOsc::render(const RenderContext& /*context*/, OscChannelPair out, const VoiceSourceSlots& sources)
{
    followPitchSource();
    if (!blockUnchanged())
        updateBlock();
    if (lanesLive_ && lanes_.voices == unisonCount_) {
        // Every unison voice steady in the lanes: read and mixed into out in one go.
#if defined(NORVA_WTOSC_AVX2)
        if (path_ == CpuPath::Avx2)
            playLanesAvx2(out);
        else
#endif
            playLanesBaseline(out);
        finishOutput(out);
        return;
    }
    const bool single = fastPath_ && unisonCount_ == 1 && singleVoiceReads_;
    WTUnisonVoice& first = voices_[0];
    const OctavePyramidReader& reader = first.readers[size_t(first.active)];
    // Steady (no phase-offset glide, level or frame cross-fade, level choice): nothing but the
    // phase changes between the sub-samples.
    if (loneSteady_ || (single && first.phaseOffset == first.phaseOffsetTarget && reader.base != nullptr &&
                        reader.crossfade == 0 && reader.step == float(first.step) && first.remaining <= 0)) {
        if (!loneSteady_) {
            loneSteady_ = true;
            steadyPairs_ = pitchMode() != 3;
        }
        playSteady(std::clamp(renderFactor_, 1, 4));
    } else {
#if defined(NORVA_WTOSC_AVX2)
        if (path_ == CpuPath::Avx2)
            single ? renderSingleAvx2() : renderAvx2(sources);
        else
#endif
            single ? renderSingleBaseline() : renderBaseline(sources);
    }
    if (unisonCount_ <= 1 && renderFactor_ <= 2) {
        // One voice, no decimation: its sub-samples are both channels' output.
        const UnisonRecord& one = unison_[0];
        out.left[0] = out.right[0] = one[0];
        if (renderFactor_ > 1)
            out.left[1] = out.right[1] = one[1];
    } else if (lanesMixed_) {
        lanesMixed_ = false;
        mixUnisonSums(laneSums_, out.left, out.right);
    } else {
        mixUnisonVoices(unisonGains_.data(), unisonCount_, out.left, out.right);
    }
    finishOutput(out);
}

inline void WTOsc::finishOutput(OscChannelPair out)
{
    const int32_t outputs = renderFactor_ >= 4 ? 2 : std::max(renderFactor_, 1);
    if (declickCount_ <= 0.0f) {  // no fade: only the last pair stays held
        heldLeft_ = out.left[outputs - 1];
        heldRight_ = out.right[outputs - 1];
        return;
    }
    for (int32_t s = 0; s < outputs; ++s)
        declick(out.left[s], out.right[s]);
}

inline bool WTOsc::handsOutSteadyPairs()
{
    // Outside the ratio mode render's pitch following only clears the followed-pitch flag.
    if (!steadyPairs_ || renderFactor_ != 2 || unisonCount_ != 1 || declickCount_ > 0.0f)
        return false;
    // Read before the flag's store, which the compiler cannot tell from the table's fields.
    const bool unchanged = blockUnchangedButFollowing();
    followedPitchChanged_ = false;
    return unchanged;
}

const float* WTOsc::playSteadyPair()
{
    if (!handsOutSteadyPairs())
        return nullptr;
    WTUnisonVoice& first = voices_[0];
    // While the voice stays steady only the read-ahead moves its phase, and the step and level
    // change only where the block update or a table edit ends the steady state, so the held reads
    // go on from where the voice is. A new run in a call of its own: the usual take then makes no
    // call and saves no registers.
    if (!readAhead_.takeContinuing(first.readers[size_t(first.active)], first.phase, first.step, 2,
                                   unison_[0].data()))
        return readAheadPair();
    return playedPair();
}

bool WTOsc::playSteadyRun(int32_t count, float* pairs)
{
    if (!handsOutSteadyPairs())
        return false;
    WTUnisonVoice& first = voices_[0];
    const OctavePyramidReader& reader = first.readers[size_t(first.active)];
    float* record = unison_[0].data();
    // A pair's two sub-samples are both channels'.
    const auto spread = [](float* to, const float* pair) {
        to[0] = to[2] = pair[0];
        to[1] = to[3] = pair[1];
    };
    int32_t k = 0;
    while (k < count) {
        if (readAhead_.held() < 2) {  // a new run read as playSteadyPair reads it
            readAheadSteady(reader, first, 2);
            spread(pairs + 4 * k++, record);
            continue;
        }
        const int32_t n = std::min(count - k, readAhead_.held() / 2);
        const float* from = readAhead_.takeRun(reader, first.phase, first.step, 2 * n);
        for (int32_t j = 0; j < n; ++j)
            spread(pairs + 4 * (k + j), from + 2 * j);
        k += n;
    }
    // The record and the held pair as the last render leaves them.
    record[0] = pairs[4 * (count - 1)];
    record[1] = pairs[4 * (count - 1) + 1];
    playedPair();
    return true;
}

const float* WTOsc::readAheadPair()
{
    WTUnisonVoice& first = voices_[0];
    readAheadSteady(first.readers[size_t(first.active)], first, 2);
    return playedPair();
}
