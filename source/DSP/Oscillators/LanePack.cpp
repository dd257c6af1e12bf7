#include "source/DSP/Oscillators/LanePack.h"

#include <immintrin.h>

#include <array>
#include <type_traits>

void LanePack::read(const InterpolationKernel& kernel, int32_t count)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (path == CpuPath::Avx2) {
        readAvx2(kernel, count);
        return;
    }
#endif
    readBaseline(kernel, count);
}

void LanePack::fillGroup(int32_t width)
{
    for (int32_t l = lanes; l % width != 0; ++l) {
        const auto i = static_cast<size_t>(l);
        phase[i] = phase[0];
        step[i] = step[0];
        scale[i] = scale[0];
        base[i] = base[0];
    }
}

void LanePack::readBaseline(const InterpolationKernel& kernel, int32_t count)
{
    fillGroup(4);
    const int32_t renders = count + (readsAhead ? 1 : 0);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128i rowBase = _mm_set1_epi64x(int64_t(kernel.coefficients(0)));
    // Group by group through the whole run: the group's phases stay in registers.
    for (int32_t g = 0; g < lanes; g += 4) {
        __m128d at[2], by[2], times[2];
        __m128i bases[2];
        for (int32_t h = 0; h < 2; ++h) {
            const auto i = static_cast<size_t>(g + 2 * h);
            at[h] = _mm_load_pd(&phase[i]);
            by[h] = _mm_load_pd(&step[i]);
            times[h] = _mm_load_pd(&scale[i]);
            bases[h] = _mm_load_si128(reinterpret_cast<const __m128i*>(&base[i]));
        }
        for (int32_t k = 0; k < renders; ++k) {
            if (k == count)  // the phases after the run
                for (int32_t h = 0; h < 2; ++h)
                    _mm_store_pd(&phase[static_cast<size_t>(g + 2 * h)], at[h]);
            for (int32_t j = 0; j < 2; ++j) {
                __m128d position[2];
                for (int32_t h = 0; h < 2; ++h) {
                    position[h] = _mm_mul_pd(at[h], times[h]);
                    const __m128d next = _mm_add_pd(at[h], by[h]);
                    at[h] = _mm_sub_pd(next, _mm_and_pd(_mm_cmpge_pd(next, one), one));
                }
                _mm_store_ps(&reads[k][j][g],
                             UnisonLanes::readGroupBaseline(kernel, rowBase, position, bases));
            }
        }
        if (renders == count)
            for (int32_t h = 0; h < 2; ++h)
                _mm_store_pd(&phase[static_cast<size_t>(g + 2 * h)], at[h]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) void LanePack::readAvx2(const InterpolationKernel& kernel, int32_t count)
{
    fillGroup(8);
    const int32_t renders = count + (readsAhead ? 1 : 0);
    // A last group of few lanes reads each of them along time where that reads less: its idle
    // lanes would read as many times as its voices.
    const int32_t whole = lanes / 8 * 8;
    const int32_t grouped = readsTailAlongTime(lanes - whole, renders) ? whole : lanes;
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i rowBase = _mm256_set1_epi64x(int64_t(kernel.coefficients(0)));
    for (int32_t g = 0; g < grouped; g += 8) {
        __m256d at[2], by[2], times[2];
        __m256i blockBase[2];
        for (int32_t h = 0; h < 2; ++h) {
            const auto i = static_cast<size_t>(g + 4 * h);
            at[h] = _mm256_load_pd(&phase[i]);
            by[h] = _mm256_load_pd(&step[i]);
            times[h] = _mm256_load_pd(&scale[i]);
            blockBase[h] = _mm256_sub_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(&base[i])),
                                            _mm256_set1_epi64x(UnisonLanes::kBiasBlockBytes));
        }
        for (int32_t k = 0; k < renders; ++k) {
            if (k == count)  // the phases after the run
                for (int32_t h = 0; h < 2; ++h)
                    _mm256_store_pd(&phase[static_cast<size_t>(g + 4 * h)], at[h]);
            // Both sub-samples' arguments set out before their reads (see UnisonLanes::readAvx2).
            UnisonLanes::EightReads r[2];
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t h = 0; h < 2; ++h) {
                    UnisonLanes::splitFourAvx2(_mm256_mul_pd(at[h], times[h]), rowBase, blockBase[h],
                                               r[j].fraction + 4 * h, r[j].rows + 4 * h, r[j].blocks + 4 * h);
                    const __m256d next = _mm256_add_pd(at[h], by[h]);
                    at[h] = _mm256_sub_pd(next, _mm256_and_pd(_mm256_cmp_pd(next, one, _CMP_GE_OQ), one));
                }
            asm volatile("" ::: "memory");
            for (int32_t j = 0; j < 2; ++j)
                _mm256_store_ps(&reads[k][j][g], kernel.readEightAvx2(r[j].blocks, r[j].rows, r[j].fraction));
        }
        if (renders == count)
            for (int32_t h = 0; h < 2; ++h)
                _mm256_store_pd(&phase[static_cast<size_t>(g + 4 * h)], at[h]);
    }
    for (int32_t l = grouped; l < lanes; ++l)
        readLaneAlongTimeAvx2(kernel, l, count, renders);
}

bool LanePack::readsTailAlongTime(int32_t tail, int32_t renders)
{
    // Along time a lane reads its 2 x renders sub-samples in groups of eight; a read along time
    // costs a little more than a lane's, so it takes over where it saves a quarter.
    const int32_t groupsAlong = (2 * renders + 7) / 8;
    return tail > 0 && 4 * tail * groupsAlong <= 3 * 2 * renders;
}

__attribute__((target("avx2,fma"))) void
LanePack::readLaneAlongTimeAvx2(const InterpolationKernel& kernel, int32_t l, int32_t count, int32_t renders)
{
    // The lane's positions as the groups' loop steps its phase, then eight of them per read.
    const auto lane = static_cast<size_t>(l);
    const int32_t subSamples = 2 * renders;
    alignas(32) std::array<double, 2 * (kMaxRenders + 1) + 8> positions;
    double at = phase[lane];
    const double by = step[lane];
    const double times = scale[lane];
    for (int32_t s = 0; s < subSamples; ++s) {
        if (s == 2 * count)  // the phase after the run
            phase[lane] = at;
        positions[static_cast<size_t>(s)] = at * times;
        const double next = at + by;
        at = next - (next >= 1.0 ? 1.0 : 0.0);
    }
    if (renders == count)
        phase[lane] = at;
    const int32_t padded = (subSamples + 7) / 8 * 8;
    for (int32_t s = subSamples; s < padded; ++s)
        positions[static_cast<size_t>(s)] = positions[static_cast<size_t>(subSamples - 1)];
    const __m256i rowBase = _mm256_set1_epi64x(int64_t(kernel.coefficients(0)));
    const __m256i blockBase = _mm256_sub_epi64(_mm256_set1_epi64x(int64_t(base[lane])),
                                               _mm256_set1_epi64x(UnisonLanes::kBiasBlockBytes));
    for (int32_t s = 0; s < subSamples; s += 8) {
        UnisonLanes::EightReads r;
        for (int32_t h = 0; h < 2; ++h)
            UnisonLanes::splitFourAvx2(_mm256_load_pd(&positions[static_cast<size_t>(s + 4 * h)]), rowBase,
                                       blockBase, r.fraction + 4 * h, r.rows + 4 * h, r.blocks + 4 * h);
        asm volatile("" ::: "memory");
        alignas(32) float out[8];
        _mm256_store_ps(out, kernel.readEightAvx2(r.blocks, r.rows, r.fraction));
        for (int32_t i = 0; i < 8 && s + i < subSamples; ++i)
            reads[(s + i) / 2][(s + i) % 2][lane] = out[i];
    }
}
#endif

__m128 LanePack::mix(int32_t first, int32_t voices, const float* gainLeft, const float* gainRight,
                     int32_t count, float* pairs) const
{
    // The lanes' order: each voice's weighted read from 0 (never -0), voice i in partial sum i, the
    // sums ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)) with the absent ones 0; a sum plus 0
    // is itself, so two voices give s0 + s1 and four (s0 + s2) + (s1 + s3).
    const __m128 zero = _mm_setzero_ps();
    const auto weighted = [zero](__m128 v, __m128 g) { return _mm_add_ps(zero, _mm_mul_ps(v, g)); };
    if (voices == 2) {
        // Both sub-samples in one register {a0, a1, b0, b1}: the sums of neighbours are the pair.
        const __m128 gl = _mm_setr_ps(gainLeft[0], gainLeft[1], gainLeft[0], gainLeft[1]);
        const __m128 gr = _mm_setr_ps(gainRight[0], gainRight[1], gainRight[0], gainRight[1]);
        for (int32_t k = 0; k < count; ++k) {
            const __m128 v =
                _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(&reads[k][0][first])),
                             reinterpret_cast<const __m64*>(&reads[k][1][first]));
            _mm_storeu_ps(pairs + 4 * k, _mm_hadd_ps(weighted(v, gl), weighted(v, gr)));
        }
    } else {
        // Lanes past the voice's own (another voice's, or never read) add 0.
        alignas(16) float gains[2][kMaxVoices] = {};
        for (int32_t i = 0; i < voices; ++i) {
            gains[0][i] = gainLeft[i];
            gains[1][i] = gainRight[i];
        }
        const __m128i index = _mm_setr_epi32(0, 1, 2, 3);
        const __m128 own[2] = {_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(voices), index)),
                               _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(voices - 4), index))};
        const __m128 gl[2] = {_mm_load_ps(&gains[0][0]), _mm_load_ps(&gains[0][4])};
        const __m128 gr[2] = {_mm_load_ps(&gains[1][0]), _mm_load_ps(&gains[1][4])};
        // {s0 + s2, s1 + s3} of sub-sample 0, then of 1; their sums are the pair's.
        const auto halves = [](__m128 x, __m128 y) {
            return _mm_add_ps(_mm_movelh_ps(x, y), _mm_movehl_ps(y, x));
        };
        const auto mixRuns = [&](auto high) {
            for (int32_t k = 0; k < count; ++k) {
                __m128 sums[2][2];  // [sub-sample][channel]: voices 0..3 plus voices 4..7
                for (int32_t j = 0; j < 2; ++j) {
                    const __m128 v = _mm_and_ps(_mm_loadu_ps(&reads[k][j][first]), own[0]);
                    sums[j][0] = weighted(v, gl[0]);
                    sums[j][1] = weighted(v, gr[0]);
                    if constexpr (decltype(high)::value) {
                        const __m128 w = _mm_and_ps(_mm_loadu_ps(&reads[k][j][first + 4]), own[1]);
                        sums[j][0] = _mm_add_ps(sums[j][0], weighted(w, gl[1]));
                        sums[j][1] = _mm_add_ps(sums[j][1], weighted(w, gr[1]));
                    }
                }
                _mm_storeu_ps(pairs + 4 * k,
                              _mm_hadd_ps(halves(sums[0][0], sums[1][0]), halves(sums[0][1], sums[1][1])));
            }
        };
        if (voices > 4)
            mixRuns(std::true_type{});
        else
            mixRuns(std::false_type{});
    }
    // The last pair as the lanes' mix gives it: {L0, R0, L1, R1}.
    const __m128 last = _mm_loadu_ps(pairs + 4 * (count - 1));
    return _mm_shuffle_ps(last, last, _MM_SHUFFLE(3, 1, 2, 0));
}
