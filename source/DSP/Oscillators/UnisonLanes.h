// The plain reads of the wavetable oscillator's unison voices laid out side by side: phases,
// steps, level scales, level data and stereo gains of up to 16 voices in groups (eight voices on
// the AVX2 path, four on the baseline path): every group's phases advanced and its reads'
// arguments set out first, then the groups read one after another, each group's reads added into
// the stereo mix as they come out; and one voice's run of steady reads, a group at a time.
// Every lane gives the sample the voice's own reader would give, bit for bit; the lanes only take
// voices in a steady state (no level or frame cross-fade, no phase-offset glide), which nothing
// but the block update ends.
#pragma once

#include "source/DSP/Oscillators/UnisonStereoSums.h"
#include "source/DSP/Resampling/InterpolationKernel.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

struct UnisonLanes
{
    static constexpr int32_t kMaxLanes = 16;
    // A position at a level must fit a 32-bit lane (the voices' reads use 64 bits).
    static constexpr double kMaxScale = 1073741824.0;

    alignas(32) std::array<double, kMaxLanes> phase{};
    alignas(32) std::array<double, kMaxLanes> step{};
    alignas(32) std::array<double, kMaxLanes> scale{};
    alignas(32) std::array<const float*, kMaxLanes> base{};  // each lane's level data, 7 samples back
    alignas(32) std::array<float, kMaxLanes> gainLeft{};
    alignas(32) std::array<float, kMaxLanes> gainRight{};
    int32_t count = 0;  // lanes in whole groups of the path's width; the reads take one group or more
    // The voices carried, the first lanes; the lanes from voices to count (a last group's rest)
    // read as lane 0 reads and add nothing to the mix (their gains are 0).
    int32_t voices = 0;
    // Groups of eight (read on the AVX2 path), else of four.
    bool wide = false;

    // Voices in one group on a path.
    static constexpr int32_t groupWidth(bool wide) { return wide ? 8 : 4; }
    // The lanes that carry n voices (1..16) with the fewest idle lanes on a path: whole groups
    // of four on the baseline path; on the AVX2 path, up to four voices in a group of four, else
    // groups of eight, the last of which may be a group of four (12 lanes).
    static constexpr int32_t lanesFor(bool wide, int32_t n)
    {
        return wide && n > 4 && n <= 8 ? 8 : (n + 3) / 4 * 4;
    }
    // Sub-samples of one call at most.
    static constexpr int32_t kMaxSubSamples = 4;
    // A sub-phase times this power of two is the byte offset of its coefficient row.
    static constexpr int kRowShift = 6;
    static_assert(InterpolationKernel::kTaps * sizeof(float) == 1u << kRowShift);

#if defined(__SSE2__)
    // The arguments of four reads as readFour takes them.
    struct FourReads
    {
        alignas(16) float fraction[4];
        alignas(16) const float* rows[4];
        alignas(16) const float* blocks[4];
    };

    // One group's four reads' arguments from their positions in 1/512 samples (each in 0..2^31),
    // read k from the level data bases[k / 2] lane k % 2 (7 samples back); rowBase holds the
    // kernel's first coefficient row.
    [[gnu::always_inline]] static void splitFourBaseline(__m128i rowBase, const __m128d* position,
                                                         const __m128i* bases, FourReads& reads)
    {
        const __m128i phaseMask = _mm_set1_epi32(InterpolationKernel::kPhases - 1);
        __m128i whole[2];
        __m128 rest[2];
        for (int32_t h = 0; h < 2; ++h) {
            whole[h] = _mm_cvttpd_epi32(position[h]);
            rest[h] = _mm_cvtpd_ps(_mm_sub_pd(position[h], _mm_cvtepi32_pd(whole[h])));
        }
        const __m128i fixed = _mm_unpacklo_epi64(whole[0], whole[1]);
        const __m128i offset = _mm_slli_epi32(_mm_srai_epi32(fixed, 9), 2);
        const __m128i row = _mm_slli_epi32(_mm_and_si128(fixed, phaseMask), kRowShift);
        _mm_store_ps(reads.fraction, _mm_movelh_ps(rest[0], rest[1]));
        // Byte offsets added to the row and level pointers (the level's sign-extended).
        const __m128i zero = _mm_setzero_si128();
        _mm_store_si128(reinterpret_cast<__m128i*>(reads.rows),
                        _mm_add_epi64(rowBase, _mm_unpacklo_epi32(row, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(reads.rows + 2),
                        _mm_add_epi64(rowBase, _mm_unpackhi_epi32(row, zero)));
        const __m128i sign = _mm_srai_epi32(offset, 31);
        _mm_store_si128(reinterpret_cast<__m128i*>(reads.blocks),
                        _mm_add_epi64(bases[0], _mm_unpacklo_epi32(offset, sign)));
        _mm_store_si128(reinterpret_cast<__m128i*>(reads.blocks + 2),
                        _mm_add_epi64(bases[1], _mm_unpackhi_epi32(offset, sign)));
    }

    // The four reads themselves, each equal to the reader's own read bit for bit.
    [[gnu::always_inline]] static __m128 readGroupBaseline(const InterpolationKernel& kernel, __m128i rowBase,
                                                           const __m128d* position, const __m128i* bases)
    {
        FourReads reads;
        splitFourBaseline(rowBase, position, bases, reads);
        asm volatile("" ::: "memory");
        return kernel.readFour(reads.blocks, reads.rows, reads.fraction);
    }

    // The phases of N steady reads from at on, as each read advances them: starts[k] is read k's
    // phase, after[k] the phase after it; at ends after the last.
    template <int32_t N>
    [[gnu::always_inline]] static void stepPhases(double& at, double step, double* starts, double* after)
    {
        for (int32_t k = 0; k < N; ++k) {
            starts[k] = at;
            at += step;
            if (at >= 1.0)
                at -= 1.0;
            after[k] = at;
        }
    }

    // One level's reads from phase on, advanced by step between them (phase in 0..1, step in 0..1,
    // scale below kMaxScale), four at a time side by side: out[j] gets read j, phases[j] the phase
    // after it; returns the reads done (the rest do not fill a group).
    static int32_t readRunBaseline(const InterpolationKernel& kernel, const float* base, double scale,
                                   double phase, double step, int32_t count, double* phases, float* out)
    {
        const __m128d times = _mm_set1_pd(scale);
        const __m128i rowBase = _mm_set1_epi64x(int64_t(kernel.coefficients(0)));
        const __m128i bases[2] = {_mm_set1_epi64x(int64_t(base)), _mm_set1_epi64x(int64_t(base))};
        double at = phase;
        int32_t j = 0;
        for (; j + 4 <= count; j += 4) {
            double p[4];
            stepPhases<4>(at, step, p, phases + j);
            const __m128d position[2] = {_mm_mul_pd(_mm_set_pd(p[1], p[0]), times),
                                         _mm_mul_pd(_mm_set_pd(p[3], p[2]), times)};
            _mm_storeu_ps(out + j, readGroupBaseline(kernel, rowBase, position, bases));
        }
        return j;
    }

    // One level's reads at phases[0..count) (each in 0..1, scale below kMaxScale), four at a time
    // side by side: out[j] gets the read at phases[j]; count a whole number of groups.
    static void readPhasesBaseline(const InterpolationKernel& kernel, const float* base, double scale,
                                   const double* phases, int32_t count, float* out)
    {
        const __m128d times = _mm_set1_pd(scale);
        const __m128i rowBase = _mm_set1_epi64x(int64_t(kernel.coefficients(0)));
        const __m128i bases[2] = {_mm_set1_epi64x(int64_t(base)), _mm_set1_epi64x(int64_t(base))};
        for (int32_t j = 0; j < count; j += 4) {
            const __m128d position[2] = {_mm_mul_pd(_mm_loadu_pd(phases + j), times),
                                         _mm_mul_pd(_mm_loadu_pd(phases + j + 2), times)};
            _mm_storeu_ps(out + j, readGroupBaseline(kernel, rowBase, position, bases));
        }
    }

    // Whether a run's two renders on the baseline path read voice by voice along time
    // (mixAlongTimeBaseline): where that reads at most five eighths of what the lane groups read
    // (its groups of four gain less than the AVX2 path's eight: see readsAlongTime).
    bool readsAlongTimeBaseline() const
    {
        return 8 * voices <= 5 * count;
    }

    // mixAlongTimeAvx2 on the baseline path, two renders at a time: each voice's next four
    // sub-samples as one group of four reads, mixed four sub-samples side by side in the same order.
    __m128 mixAlongTimeBaseline(const InterpolationKernel& kernel, float* out, float* pairs)
    {
        constexpr int32_t kAlong = 4;
        const __m128i rowBase = _mm_set1_epi64x(int64_t(kernel.coefficients(0)));
        alignas(16) float reads[kMaxLanes][kAlong];
        for (int32_t i = 0; i < voices; ++i) {
            const size_t lane = size_t(i);
            const __m128d times = _mm_set1_pd(scale[lane]);
            const __m128i bases[2] = {_mm_set1_epi64x(int64_t(base[lane])),
                                      _mm_set1_epi64x(int64_t(base[lane]))};
            double at = phase[lane];
            double p[kAlong], after[kAlong];
            stepPhases<kAlong>(at, step[lane], p, after);
            const __m128d position[2] = {_mm_mul_pd(_mm_set_pd(p[1], p[0]), times),
                                         _mm_mul_pd(_mm_set_pd(p[3], p[2]), times)};
            _mm_store_ps(reads[i], readGroupBaseline(kernel, rowBase, position, bases));
            phase[lane] = at;
            out[i] = reads[i][2];
            out[kMaxLanes + i] = reads[i][3];
        }
        for (int32_t l = voices; l < count; ++l) {
            phase[size_t(l)] = phase[0];
            out[l] = reads[0][2];
            out[kMaxLanes + l] = reads[0][3];
        }
        const auto channel = [&](const std::array<float, kMaxLanes>& gains) {
            const __m128 zero = _mm_setzero_ps();
            const auto weighted = [&](int32_t l) {
                return _mm_mul_ps(_mm_load_ps(reads[l < voices ? l : 0]), _mm_set1_ps(gains[size_t(l)]));
            };
            __m128 partial[UnisonStereoSums::kLanes];
            for (int32_t l = 0; l < UnisonStereoSums::kLanes; ++l) {
                partial[l] = l < count ? _mm_add_ps(zero, weighted(l)) : zero;
                if (l + 8 < count)
                    partial[l] = _mm_add_ps(partial[l], weighted(l + 8));
            }
            return _mm_add_ps(
                _mm_add_ps(_mm_add_ps(partial[0], partial[4]), _mm_add_ps(partial[2], partial[6])),
                _mm_add_ps(_mm_add_ps(partial[1], partial[5]), _mm_add_ps(partial[3], partial[7])));
        };
        // Sub-samples 0..3 of each channel: render 0 is sub-samples 0 and 1, render 1 the others.
        const __m128 left = channel(gainLeft);
        const __m128 right = channel(gainRight);
        _mm_storeu_ps(pairs, _mm_movelh_ps(left, right));
        const __m128 lastPair = _mm_movehl_ps(right, left);
        _mm_storeu_ps(pairs + 4, lastPair);
        return _mm_shuffle_ps(lastPair, lastPair, _MM_SHUFFLE(3, 1, 2, 0));
    }

    // F sub-samples of every lane: sub-sample j into out[j * kMaxLanes + lane] and, weighted by
    // the lane's gains, into sums (which it sets for sub-samples 0..F-1); phases advanced.
    template <int32_t F>
    void renderBaseline(const InterpolationKernel& kernel, float* out, UnisonStereoSums& sums)
    {
        __m128 left[2][F], right[2][F];
        readBaseline<F>(kernel, out, left, right);
        storeHalves<F>(left, right, sums);
    }

    // The same with the lanes' mix handed back as output pairs instead of partial sums (every
    // unison voice in the lanes).
    template <int32_t F>
    [[gnu::always_inline]] UnisonMix mixBaseline(const InterpolationKernel& kernel, float* out)
    {
        __m128 left[2][F], right[2][F];
        readBaseline<F>(kernel, out, left, right);
        return mixHalves<F>(left, right);
    }

    // renderBaseline's reads, their partial sums by half (voices 8k..8k+3, 8k+4..8k+7),
    // sub-sample and channel left in left and right. As on the AVX2 path, all reads' arguments are
    // set out before the first read.
    template <int32_t F>
    [[gnu::always_inline]] void readBaseline(const InterpolationKernel& kernel, float* out,
                                             __m128 (&left)[2][F], __m128 (&right)[2][F])
    {
        FourReads reads[kMaxLanes / 4][F];
        setOutFours<F>(kernel, reads);
        const auto read = [&kernel](const FourReads& a) {
            return kernel.readFour(a.blocks, a.rows, a.fraction);
        };
        readFours<F>(reads, read, out, left, right);
    }

    // Every group's phases advanced and its F sub-samples' read arguments set out, four lanes a
    // group (count a whole number of them, at least one).
    template <int32_t F>
    [[gnu::always_inline]] void setOutFours(const InterpolationKernel& kernel,
                                            FourReads (&reads)[kMaxLanes / 4][F])
    {
        const int32_t groups = count >> 2;
        const __m128d one = _mm_set1_pd(1.0);
        const __m128i rowBase = _mm_set1_epi64x(int64_t(kernel.coefficients(0)));
        int32_t g = 0;
        do {
            __m128d at[2], by[2], times[2];
            __m128i bases[2];
            for (int32_t h = 0; h < 2; ++h) {
                const size_t i = size_t(4 * g + 2 * h);
                at[h] = _mm_load_pd(&phase[i]);
                by[h] = _mm_load_pd(&step[i]);
                times[h] = _mm_load_pd(&scale[i]);
                bases[h] = _mm_load_si128(reinterpret_cast<const __m128i*>(&base[i]));
            }
            for (int32_t j = 0; j < F; ++j) {
                __m128d position[2];
                for (int32_t h = 0; h < 2; ++h) {
                    position[h] = _mm_mul_pd(at[h], times[h]);
                    const __m128d next = _mm_add_pd(at[h], by[h]);
                    at[h] = _mm_sub_pd(next, _mm_and_pd(_mm_cmpge_pd(next, one), one));
                }
                splitFourBaseline(rowBase, position, bases, reads[g][j]);
            }
            for (int32_t h = 0; h < 2; ++h)
                _mm_store_pd(&phase[size_t(4 * g + 2 * h)], at[h]);
        } while (++g < groups);
    }

    // The groups' reads set out by setOutFours, four at a time by read: each group's sub-samples
    // into out and, weighted, into the partial sums by half (see readBaseline).
    template <int32_t F, class Read>
    [[gnu::always_inline]] void readFours(const FourReads (&reads)[kMaxLanes / 4][F], const Read& read,
                                          float* out, __m128 (&left)[2][F], __m128 (&right)[2][F])
    {
        const int32_t groups = count >> 2;
        // Each read loads its arguments back from memory.
        asm volatile("" ::: "memory");
        for (int32_t h = 0; h < 2; ++h)
            for (int32_t j = 0; j < F; ++j)
                left[h][j] = right[h][j] = _mm_setzero_ps();
        // Groups in pairs, so that each half's sums have registers of their own.
        const auto readGroup = [&](int32_t g, __m128(&l)[F], __m128(&r)[F]) {
            const __m128 gl = _mm_load_ps(&gainLeft[size_t(4 * g)]);
            const __m128 gr = _mm_load_ps(&gainRight[size_t(4 * g)]);
#pragma GCC unroll 4
            for (int32_t j = 0; j < F; ++j) {
                const __m128 v = read(reads[g][j]);
                _mm_store_ps(out + j * kMaxLanes + 4 * g, v);
                l[j] = _mm_add_ps(l[j], _mm_mul_ps(v, gl));
                r[j] = _mm_add_ps(r[j], _mm_mul_ps(v, gr));
            }
        };
        int32_t g = 0;
        do {
            readGroup(g, left[0], right[0]);
            if (g + 1 < groups)
                readGroup(g + 1, left[1], right[1]);
        } while ((g += 2) < groups);
    }

    // The partial sums by half as sums keeps them.
    template <int32_t F>
    [[gnu::always_inline]] static void storeHalves(const __m128 (&left)[2][F], const __m128 (&right)[2][F],
                                                   UnisonStereoSums& sums)
    {
        for (int32_t h = 0; h < 2; ++h)
            for (int32_t j = 0; j < F; ++j) {
                _mm_store_ps(&sums.partial[j][0][4 * h], left[h][j]);
                _mm_store_ps(&sums.partial[j][1][4 * h], right[h][j]);
            }
    }

    // The partial sums by half folded to output pairs.
    template <int32_t F>
    [[gnu::always_inline]] static UnisonMix mixHalves(const __m128 (&left)[2][F], const __m128 (&right)[2][F])
    {
        __m128 halves[F];
        for (int32_t j = 0; j < F; ++j)
            halves[j] = UnisonStereoSums::halfOf(left[0][j], left[1][j], right[0][j], right[1][j]);
        return UnisonStereoSums::mixOf<F>(halves);
    }
#endif

#if defined(__x86_64__) && defined(__GNUC__)
    // The arguments of eight reads as readEightAvx2 takes them.
    struct EightReads
    {
        alignas(32) float fraction[8];
        alignas(32) const float* rows[8];
        alignas(32) const float* blocks[8];
    };

    // A whole position (an integer below 2^45 in magnitude) times 64 plus this bias is a double
    // whose bits, read as a 64-bit integer, are kBiasBits + 64 x the position: the coefficient row's
    // byte offset lies in the bits kRowMask keeps, the level data's block (4 bytes a sample, 512
    // positions each) in the bits above.
    static constexpr double kWholeBias = 6755399441055744.0;  // 1.5 x 2^52
    static constexpr int64_t kBiasBits = 0x4338000000000000;
    static constexpr int64_t kRowMask = int64_t(InterpolationKernel::kPhases - 1) << kRowShift;
    static constexpr int kBlockShift = 9 + kRowShift;
    // Subtracted from a level data pointer: the bias's share of the block offset.
    static constexpr int64_t kBiasBlockBytes = (kBiasBits >> kBlockShift) << 2;
    static_assert(kBiasBits % (int64_t(1) << kBlockShift) == 0);

    // Four reads' arguments from their positions (in 1/512 samples, each in 0..2^31): fraction,
    // coefficient row (rowBase holds the kernel's first) and level data (blockBase holds each
    // lane's level data, 7 samples back, less kBiasBlockBytes). Equal to the reader's own split.
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) static void
    splitFourAvx2(__m256d position, __m256i rowBase, __m256i blockBase, float* fraction, const float** rows,
                  const float** blocks)
    {
        const __m256d whole = _mm256_round_pd(position, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        _mm_store_ps(fraction, _mm256_cvtpd_ps(_mm256_sub_pd(position, whole)));
        const __m256i bits =
            _mm256_castpd_si256(_mm256_fmadd_pd(whole, _mm256_set1_pd(64.0), _mm256_set1_pd(kWholeBias)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(rows),
                           _mm256_add_epi64(rowBase, _mm256_and_si256(bits, _mm256_set1_epi64x(kRowMask))));
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(blocks),
            _mm256_add_epi64(blockBase, _mm256_slli_epi64(_mm256_srli_epi64(bits, kBlockShift), 2)));
    }

    // The same for eight reads, read k from bases[k / 4] lane k % 4.
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) static __m256
    readGroupAvx2(const InterpolationKernel& kernel, __m256i rowBase, const __m256d* position,
                  const __m256i* bases)
    {
        // Whole vectors to memory, then a compiler barrier: each read loads its lane's values (a
        // broadcast load) instead of shuffling them out of registers, which would queue on the one
        // shuffle port the sums already use.
        EightReads reads;
        const __m256i bias = _mm256_set1_epi64x(kBiasBlockBytes);
        for (int32_t h = 0; h < 2; ++h)
            splitFourAvx2(position[h], rowBase, _mm256_sub_epi64(bases[h], bias), reads.fraction + 4 * h,
                          reads.rows + 4 * h, reads.blocks + 4 * h);
        asm volatile("" ::: "memory");
        return kernel.readEightAvx2(reads.blocks, reads.rows, reads.fraction);
    }

    // The same eight reads at a time.
    __attribute__((target("avx2,fma"))) static int32_t readRunAvx2(const InterpolationKernel& kernel,
                                                                   const float* base, double scale,
                                                                   double phase, double step, int32_t count,
                                                                   double* phases, float* out)
    {
        const __m256d times = _mm256_set1_pd(scale);
        const __m256i rowBase = _mm256_set1_epi64x(int64_t(kernel.coefficients(0)));
        const __m256i bases[2] = {_mm256_set1_epi64x(int64_t(base)), _mm256_set1_epi64x(int64_t(base))};
        double at = phase;
        int32_t j = 0;
        for (; j + 8 <= count; j += 8) {
            double p[8];
            stepPhases<8>(at, step, p, phases + j);
            const __m256d position[2] = {_mm256_mul_pd(_mm256_set_pd(p[3], p[2], p[1], p[0]), times),
                                         _mm256_mul_pd(_mm256_set_pd(p[7], p[6], p[5], p[4]), times)};
            _mm256_storeu_ps(out + j, readGroupAvx2(kernel, rowBase, position, bases));
        }
        return j;
    }

    // readPhasesBaseline eight at a time.
    __attribute__((target("avx2,fma"))) static void readPhasesAvx2(const InterpolationKernel& kernel,
                                                                   const float* base, double scale,
                                                                   const double* phases, int32_t count,
                                                                   float* out)
    {
        const __m256d times = _mm256_set1_pd(scale);
        const __m256i rowBase = _mm256_set1_epi64x(int64_t(kernel.coefficients(0)));
        const __m256i bases[2] = {_mm256_set1_epi64x(int64_t(base)), _mm256_set1_epi64x(int64_t(base))};
        for (int32_t j = 0; j < count; j += 8) {
            const __m256d position[2] = {_mm256_mul_pd(_mm256_loadu_pd(phases + j), times),
                                         _mm256_mul_pd(_mm256_loadu_pd(phases + j + 4), times)};
            _mm256_storeu_ps(out + j, readGroupAvx2(kernel, rowBase, position, bases));
        }
    }

    // Whether renders reads voice by voice along time (mixAlongTimeAvx2) read fewer times than the
    // lane groups: when the last group has idle lanes, whose reads they skip. A read along time
    // costs a little more than a lane's, so they take over only where they save a quarter.
    bool readsAlongTime(int32_t renders) const
    {
        constexpr int32_t kSubSamplesAlong = 8;
        return 4 * kSubSamplesAlong * voices <= 3 * 2 * renders * count;
    }

    // One to four renders of two sub-samples each, read along time: each voice's next eight
    // sub-samples as one group of eight reads (its phase advanced as its lane advances it, and
    // left after the renders' last sub-sample), then mixed as mixAvx2 and mixNarrowAvx2 mix them,
    // the eight sub-samples side by side: lane l's weighted sub-sample into partial sum l % 8 (an
    // idle lane reads as lane 0 with its gain of 0), each partial sum from 0, folded in
    // UnisonStereoSums' order. Bit for bit the renders of the lanes: pairs gets each render's
    // {L0, L1, R0, R1}, out the last render's sub-samples as the lanes leave them; the idle lanes'
    // phases follow lane 0's. Returns the last render's mix pair {L0, R0, L1, R1}.
    __attribute__((target("avx2,fma"))) __m128 mixAlongTimeAvx2(const InterpolationKernel& kernel,
                                                                int32_t renders, float* out, float* pairs)
    {
        constexpr int32_t kAlong = 8;
        const int32_t last = 2 * renders - 1;  // the last render's second sub-sample
        const __m256i rowBase = _mm256_set1_epi64x(int64_t(kernel.coefficients(0)));
        // Every voice's reads' arguments set out first, then the reads (see readAvx2).
        EightReads along[kMaxLanes];
        const __m256i bias = _mm256_set1_epi64x(kBiasBlockBytes);
        for (int32_t i = 0; i < voices; ++i) {
            const size_t lane = size_t(i);
            const __m256d times = _mm256_set1_pd(scale[lane]);
            const __m256i blockBase = _mm256_sub_epi64(_mm256_set1_epi64x(int64_t(base[lane])), bias);
            double at = phase[lane];
            double p[kAlong], after[kAlong];
            stepPhases<kAlong>(at, step[lane], p, after);
            EightReads& r = along[i];
            splitFourAvx2(_mm256_mul_pd(_mm256_set_pd(p[3], p[2], p[1], p[0]), times), rowBase, blockBase,
                          r.fraction, r.rows, r.blocks);
            splitFourAvx2(_mm256_mul_pd(_mm256_set_pd(p[7], p[6], p[5], p[4]), times), rowBase, blockBase,
                          r.fraction + 4, r.rows + 4, r.blocks + 4);
            phase[lane] = after[last];
        }
        asm volatile("" ::: "memory");
        alignas(32) float reads[kMaxLanes][kAlong];
        for (int32_t i = 0; i < voices; ++i) {
            const EightReads& r = along[i];
            _mm256_store_ps(reads[i], kernel.readEightAvx2(r.blocks, r.rows, r.fraction));
            out[i] = reads[i][last - 1];
            out[kMaxLanes + i] = reads[i][last];
        }
        for (int32_t l = voices; l < count; ++l) {
            phase[size_t(l)] = phase[0];
            out[l] = reads[0][last - 1];
            out[kMaxLanes + l] = reads[0][last];
        }
        const auto channel = [&](const std::array<float, kMaxLanes>& gains)
            __attribute__((target("avx2,fma")))
        {
            const __m256 zero = _mm256_setzero_ps();
            const auto weighted = [&](int32_t l) __attribute__((target("avx2,fma")))
            {
                return _mm256_mul_ps(_mm256_load_ps(reads[l < voices ? l : 0]),
                                     _mm256_set1_ps(gains[size_t(l)]));
            };
            __m256 partial[UnisonStereoSums::kLanes];
            for (int32_t l = 0; l < UnisonStereoSums::kLanes; ++l) {
                partial[l] = l < count ? _mm256_add_ps(zero, weighted(l)) : zero;
                if (l + 8 < count)
                    partial[l] = _mm256_add_ps(partial[l], weighted(l + 8));
            }
            return _mm256_add_ps(
                _mm256_add_ps(_mm256_add_ps(partial[0], partial[4]), _mm256_add_ps(partial[2], partial[6])),
                _mm256_add_ps(_mm256_add_ps(partial[1], partial[5]), _mm256_add_ps(partial[3], partial[7])));
        };
        // Sub-samples 0..7 of each channel; render k's pair of doubles is sub-samples 2k, 2k + 1.
        const __m256d left = _mm256_castps_pd(channel(gainLeft));
        const __m256d right = _mm256_castps_pd(channel(gainRight));
        alignas(32) float byRender[2][kAlong];
        _mm256_store_ps(byRender[0], _mm256_castpd_ps(_mm256_unpacklo_pd(left, right)));  // renders 0, 2
        _mm256_store_ps(byRender[1], _mm256_castpd_ps(_mm256_unpackhi_pd(left, right)));  // renders 1, 3
        for (int32_t k = 0; k < renders; ++k)
            _mm_storeu_ps(pairs + 4 * k, _mm_load_ps(&byRender[k & 1][4 * (k >> 1)]));
        const __m128 lastPair = _mm_load_ps(&byRender[(renders - 1) & 1][4 * ((renders - 1) >> 1)]);
        return _mm_shuffle_ps(lastPair, lastPair, _MM_SHUFFLE(3, 1, 2, 0));
    }

    template <int32_t F>
    __attribute__((target("avx2,fma"))) void renderAvx2(const InterpolationKernel& kernel, float* out,
                                                        UnisonStereoSums& sums)
    {
        __m256 left[F], right[F];
        readAvx2<F>(kernel, out, left, right);
        for (int32_t j = 0; j < F; ++j) {
            _mm256_store_ps(sums.partial[j][0], left[j]);
            _mm256_store_ps(sums.partial[j][1], right[j]);
        }
    }

    template <int32_t F>
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) UnisonMix
    mixAvx2(const InterpolationKernel& kernel, float* out)
    {
        __m256 left[F], right[F];
        readAvx2<F>(kernel, out, left, right);
        __m128 halves[F];
        for (int32_t j = 0; j < F; ++j)
            halves[j] = UnisonStereoSums::halfOf(
                _mm256_castps256_ps128(left[j]), _mm256_extractf128_ps(left[j], 1),
                _mm256_castps256_ps128(right[j]), _mm256_extractf128_ps(right[j], 1));
        return UnisonStereoSums::mixOf<F>(halves);
    }

    // The four-lane groups on the AVX2 path (fewer voices than eight: four at most), each read
    // equal to the voice's own AVX2 read. Flattened: the reads' AVX2 lambda can only be inlined
    // into a caller compiled for AVX2.
    template <int32_t F>
    [[gnu::flatten, gnu::noinline]] __attribute__((target("avx2,fma"))) void
    renderNarrowAvx2(const InterpolationKernel& kernel, float* out, UnisonStereoSums& sums)
    {
        __m128 left[2][F], right[2][F];
        readNarrowAvx2<F>(kernel, out, left, right);
        storeHalves<F>(left, right, sums);
    }

    template <int32_t F>
    [[gnu::flatten, gnu::noinline]] __attribute__((target("avx2,fma"))) UnisonMix
    mixNarrowAvx2(const InterpolationKernel& kernel, float* out)
    {
        __m128 left[2][F], right[2][F];
        readNarrowAvx2<F>(kernel, out, left, right);
        return mixHalves<F>(left, right);
    }

    template <int32_t F>
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) void
    readNarrowAvx2(const InterpolationKernel& kernel, float* out, __m128 (&left)[2][F], __m128 (&right)[2][F])
    {
        FourReads reads[kMaxLanes / 4][F];
        setOutFours<F>(kernel, reads);
        const auto read = [&kernel](const FourReads& a) __attribute__((target("avx2,fma")))
        {
            return kernel.readFourAvx2(a.blocks, a.rows, a.fraction);
        };
        readFours<F>(reads, read, out, left, right);
    }

    // renderAvx2's reads, the eight partial sums of each sub-sample and channel left in left and
    // right. Every group's phases are advanced and all its reads' arguments set out before the
    // first read, so that only the sums stay in registers across the reads.
    template <int32_t F>
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) void
    readAvx2(const InterpolationKernel& kernel, float* out, __m256 (&left)[F], __m256 (&right)[F])
    {
        EightReads reads[kMaxLanes / 8][F];
        // count is a whole number of groups, at least one, and may end in a group of four (the
        // first half of reads[groups]).
        const int32_t groups = count >> 3;
        {
            const __m256d one = _mm256_set1_pd(1.0);
            const __m256i rowBase = _mm256_set1_epi64x(int64_t(kernel.coefficients(0)));
            const __m256i bias = _mm256_set1_epi64x(kBiasBlockBytes);
            const auto setOut = [&](int32_t g, int32_t h) __attribute__((target("avx2,fma")))
            {
                const size_t i = size_t(8 * g + 4 * h);
                __m256d at = _mm256_load_pd(&phase[i]);
                const __m256d by = _mm256_load_pd(&step[i]);
                const __m256d times = _mm256_load_pd(&scale[i]);
                const __m256i blockBase =
                    _mm256_sub_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(&base[i])), bias);
                for (int32_t j = 0; j < F; ++j) {
                    EightReads& r = reads[g][j];
                    splitFourAvx2(_mm256_mul_pd(at, times), rowBase, blockBase, r.fraction + 4 * h,
                                  r.rows + 4 * h, r.blocks + 4 * h);
                    const __m256d next = _mm256_add_pd(at, by);
                    at = _mm256_sub_pd(next, _mm256_and_pd(_mm256_cmp_pd(next, one, _CMP_GE_OQ), one));
                }
                _mm256_store_pd(&phase[i], at);
            };
            int32_t g = 0;
            do {
                setOut(g, 0);
                setOut(g, 1);
            } while (++g < groups);
            if ((count & 4) != 0)
                setOut(groups, 0);
        }
        // Each read loads its arguments back from memory (see readGroupAvx2).
        asm volatile("" ::: "memory");
        for (int32_t j = 0; j < F; ++j)
            left[j] = right[j] = _mm256_setzero_ps();
        int32_t g = 0;
        do {
            const __m256 gl = _mm256_load_ps(&gainLeft[size_t(8 * g)]);
            const __m256 gr = _mm256_load_ps(&gainRight[size_t(8 * g)]);
            // Sub-samples unrolled: the partial sums stay in registers across the groups.
#pragma GCC unroll 4
            for (int32_t j = 0; j < F; ++j) {
                const EightReads& r = reads[g][j];
                const __m256 v = kernel.readEightAvx2(r.blocks, r.rows, r.fraction);
                _mm256_store_ps(out + j * kMaxLanes + 8 * g, v);
                left[j] = _mm256_add_ps(left[j], _mm256_mul_ps(v, gl));
                right[j] = _mm256_add_ps(right[j], _mm256_mul_ps(v, gr));
            }
        } while (++g < groups);
        if ((count & 4) == 0)
            return;
        // The group of four: its voices go to the low partial sums (voice i to sum i % 8); the
        // high ones stay as they are.
        const __m128 gl = _mm_load_ps(&gainLeft[size_t(8 * groups)]);
        const __m128 gr = _mm_load_ps(&gainRight[size_t(8 * groups)]);
#pragma GCC unroll 4
        for (int32_t j = 0; j < F; ++j) {
            const EightReads& r = reads[groups][j];
            const __m128 v = kernel.readFourAvx2(r.blocks, r.rows, r.fraction);
            _mm_store_ps(out + j * kMaxLanes + 8 * groups, v);
            left[j] = _mm256_insertf128_ps(left[j],
                                           _mm_add_ps(_mm256_castps256_ps128(left[j]), _mm_mul_ps(v, gl)), 0);
            right[j] = _mm256_insertf128_ps(
                right[j], _mm_add_ps(_mm256_castps256_ps128(right[j]), _mm_mul_ps(v, gr)), 0);
        }
    }
#endif
};
