#include "source/DSP/Oscillators/SpectralBinPlacement.h"

#include "source/DSP/Oscillators/SpectralComplex.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#define NORVA_PLACEMENT_AVX2 __attribute__((target("avx2,fma")))

namespace {

// The frame a hop earlier read between source bins j and j + 1 (fraction phi) and advanced at that
// place's own centre frequency. The prediction holds each bin advanced at its bin's centre, a
// quarter turn apart from bin to bin: bin j + 1 is turned back by that quarter before the blend,
// and the blend forward by phi quarters. Blending the advanced bins as they are would leave a
// moved partial's phase running at a mix of both centres, off its pitch by up to several cents.
spectral::Complex predictionBetween(const float* predicted, int32_t j, float phi)
{
    using namespace spectral;
    const Complex next = load(predicted + 2 * j + 2);
    const Complex blend = lerp(load(predicted + 2 * j), Complex{next.im, -next.re}, phi);
    const float angle = 1.5707963267948966f * phi;
    return mul(blend, Complex{std::cos(angle), std::sin(angle)});
}

constexpr int32_t kPlacedBins = 2048;
// NaN and everything below reads the first guard bin; nothing reads past the last.
constexpr double kLowestBin = -8.0, kHighestBin = double(kPlacedBins + 8);

// a + t (b - a), as the one-bin reads write it.
inline __m128 lerpFour(__m128 a, __m128 b, __m128 t)
{
    return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
}

// Whether the four source bins from sourceBin[k] are four bins in a row.
inline bool inRow(const int32_t* sourceBin, int32_t k)
{
    const __m128i j = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sourceBin + k));
    const __m128i row = _mm_add_epi32(_mm_set1_epi32(sourceBin[k]), _mm_set_epi32(3, 2, 1, 0));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(j, row)) == 0xffff;
}

// The three placed fields.
struct PlacedFields
{
    int32_t* sourceBin;
    float* fraction;
    float* slopes;
};

inline void placeOne(const PlacedFields& f, int32_t k, double sigma, double slope)
{
    const double u = std::floor(sigma);
    f.sourceBin[k] = int32_t(u >= kLowestBin ? std::min(u, kHighestBin) : kLowestBin);
    f.fraction[k] = float(sigma - u);
    f.slopes[k] = float(std::max(slope, 0.0));
}

NORVA_PLACEMENT_AVX2 inline void placeFour(const PlacedFields& f, int32_t k, __m256d sigma, __m256d slope)
{
    const __m256d u = _mm256_floor_pd(sigma);
    const __m256d bin =
        _mm256_blendv_pd(_mm256_set1_pd(kLowestBin), _mm256_min_pd(_mm256_set1_pd(kHighestBin), u),
                         _mm256_cmp_pd(u, _mm256_set1_pd(kLowestBin), _CMP_GE_OQ));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f.sourceBin + k), _mm256_cvttpd_epi32(bin));
    _mm_storeu_ps(f.fraction + k, _mm256_cvtpd_ps(_mm256_sub_pd(sigma, u)));
    // max(0, x) keeps a NaN slope as std::max(x, 0.0) does.
    _mm_storeu_ps(f.slopes + k, _mm256_cvtpd_ps(_mm256_max_pd(_mm256_setzero_pd(), slope)));
}

// Four bins from `at`, each read `phi` of the way to the next.
NORVA_PLACEMENT_AVX2 inline __m256 between(const float* at, __m256 phi)
{
    return spectral::lerp4(_mm256_loadu_ps(at), _mm256_loadu_ps(at + 2), phi);
}

inline int32_t binAtOrAbove(float c)
{
    return std::clamp(int32_t(std::ceil(double(c))), 0, kPlacedBins);
}

// The runs of bins the partials make, in order: below the first partial and from the last one on
// runs.shifted(k, end, shift); between two partials runs.blended(k, end, c0, d0, delta,
// inverseWidth). Each answers where the next run starts (k when end <= k).
template <class Runs>
void placeRuns(const spectral::Partial* partials, int32_t count, const Runs& runs)
{
    // The divisions first, side by side rather than each ahead of its run's bins.
    // Each partial keeps its own shift over its main lobe (three bins, at most a quarter of the gap
    // to the next), so that the lobe's bins all turn at its frequency; the shift moves on along
    // the smoothstep in between. Held any wider, a steep blend towards a far partial would read
    // back across the lobe and sound it twice.
    constexpr double kHeldBins = 3.0, kHeldPart = 0.25;
    double held[SpectralVoice::kMaxPartials];
    double inverseWidths[SpectralVoice::kMaxPartials];
    for (int32_t p = 0; p + 1 < count; ++p) {
        const double gap = double(partials[p + 1].moved) - double(partials[p].moved);
        held[p] = std::min(kHeldBins, kHeldPart * gap);
        inverseWidths[p] = 1.0 / (gap - 2.0 * held[p]);
    }
    int32_t k = runs.shifted(0, binAtOrAbove(partials[0].moved), double(partials[0].shift));
    for (int32_t p = 0; p + 1 < count; ++p) {
        const double c0 = partials[p].moved, c1 = partials[p + 1].moved;
        const double d0 = partials[p].shift, delta = double(partials[p + 1].shift) - d0;
        const int32_t end = binAtOrAbove(partials[p + 1].moved);
        if (c1 - c0 > 0.0) {
            const double from = c0 + held[p], to = c1 - held[p];
            k = runs.shifted(k, std::min(binAtOrAbove(float(from)), end), d0);
            k = runs.blended(k, std::min(binAtOrAbove(float(to)), end), from, d0, delta, inverseWidths[p]);
            k = runs.shifted(k, end, d0 + delta);
        } else {
            k = runs.shifted(k, end, d0);
        }
    }
    runs.shifted(k, kPlacedBins, double(partials[count - 1].shift));
}

// One bin at a time: the shift is k + shift; between partials a smoothstep from d0 at c0 by delta
// over the width, with its derivative as the slope.
struct OneBinRuns
{
    PlacedFields f;

    int32_t shifted(int32_t k, int32_t end, double shift) const
    {
        for (; k < end; ++k)
            placeOne(f, k, k + shift, 1.0);
        return k;
    }
    int32_t blended(int32_t k, int32_t end, double c0, double d0, double delta, double inverseWidth) const
    {
        const double slopeScale = 6.0 * delta * inverseWidth;
        for (; k < end; ++k) {
            const double t = (k - c0) * inverseWidth;
            placeOne(f, k, k + d0 + delta * t * t * (3.0 - 2.0 * t), 1.0 + slopeScale * t * (1.0 - t));
        }
        return k;
    }
};

// Four bins at a time in the same operations. The runs are mostly two to six bins long: a run is
// placed in groups of four, two at a time, its bins past the end placed again by the runs after it,
// so that a run of up to eight bins takes no branch that depends on its length. Within the field's
// last eight bins the groups stop at the run's end and single bins follow.
struct FourBinRuns
{
    PlacedFields f;

    template <class Group, class Single>
    NORVA_PLACEMENT_AVX2 static int32_t run(int32_t k, int32_t end, const Group& group, const Single& single)
    {
        const int32_t first = k;
        const __m256d four = _mm256_set1_pd(4.0);
        __m256d at = _mm256_add_pd(_mm256_set1_pd(double(k)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
        if (k < end && end <= kPlacedBins - 8) {
            do {
                group(k, at);
                at = _mm256_add_pd(at, four);
                group(k + 4, at);
                at = _mm256_add_pd(at, four);
                k += 8;
            } while (k < end);
        } else {
            for (; k + 4 <= end; k += 4, at = _mm256_add_pd(at, four))
                group(k, at);
            for (; k < end; ++k)
                single(k);
        }
        return std::max(first, end);
    }
    NORVA_PLACEMENT_AVX2 int32_t shifted(int32_t k, int32_t end, double shift) const
    {
        const __m256d d = _mm256_set1_pd(shift), one = _mm256_set1_pd(1.0);
        return run(
            k, end,
            [&](int32_t i, __m256d bins)
                NORVA_PLACEMENT_AVX2 { placeFour(f, i, _mm256_add_pd(bins, d), one); },
            [&](int32_t i) { placeOne(f, i, i + shift, 1.0); });
    }
    NORVA_PLACEMENT_AVX2 int32_t blended(int32_t k, int32_t end, double c0, double d0, double delta,
                                         double inverseWidth) const
    {
        const double slopeScale = 6.0 * delta * inverseWidth;
        const __m256d c = _mm256_set1_pd(c0), d = _mm256_set1_pd(d0), dv = _mm256_set1_pd(delta);
        const __m256d iw = _mm256_set1_pd(inverseWidth), ss = _mm256_set1_pd(slopeScale);
        const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0), three = _mm256_set1_pd(3.0);
        return run(
            k, end,
            [&](int32_t i, __m256d bins) NORVA_PLACEMENT_AVX2 {
                const __m256d t = _mm256_mul_pd(_mm256_sub_pd(bins, c), iw);
                const __m256d sigma = _mm256_add_pd(
                    _mm256_add_pd(bins, d), _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(dv, t), t),
                                                          _mm256_sub_pd(three, _mm256_mul_pd(two, t))));
                placeFour(f, i, sigma,
                          _mm256_add_pd(one, _mm256_mul_pd(_mm256_mul_pd(ss, t), _mm256_sub_pd(one, t))));
            },
            [&](int32_t i) {
                const double t = (i - c0) * inverseWidth;
                placeOne(f, i, i + d0 + delta * t * t * (3.0 - 2.0 * t), 1.0 + slopeScale * t * (1.0 - t));
            });
    }
};

}  // namespace

SpectralBinPlacement::SpectralBinPlacement(int32_t* sourceBin, float* fraction, float* slopes, CpuPath path)
    : sourceBin_(sourceBin), fraction_(fraction), slopes_(slopes), wide_(path == CpuPath::Avx2)
{}

void SpectralBinPlacement::place(const spectral::Partial* partials, int32_t count) const
{
    const PlacedFields fields{sourceBin_, fraction_, slopes_};
    if (wide_)
        placeRuns(partials, count, FourBinRuns{fields});
    else
        placeRuns(partials, count, OneBinRuns{fields});
}

void SpectralBinPlacement::readOne(int32_t k, const Sources& from, const SpectralRecords& records) const
{
    using namespace spectral;
    const float phi = fraction_[k];
    const int32_t j = sourceBin_[k];
    const float* w = from.warped + 2 * j;
    records.targetPower[k] = (from.power[j] + phi * (from.power[j + 1] - from.power[j])) * slopes_[k];
    if (from.timeBefore != nullptr)
        records.time[k] = from.timeBefore[j] + phi * (from.timeBefore[j + 1] - from.timeBefore[j]);
    const Complex x = lerp(load(w), load(w + 2), phi);
    store(records.x + 2 * k, x);
    store(records.neighbour1 + 2 * k, mulConj(x, lerp(load(w - 2), load(w), phi)));
    store(records.neighbour4 + 2 * k, mulConj(x, lerp(load(w - 8), load(w - 6), phi)));
    if (from.predicted != nullptr) {
        const Complex y = predictionBetween(from.predicted, j, phi);
        const Complex v = load(from.previous + 2 * k);
        const float divisor = std::max(records.targetPower[k], norm(v)) + 1e-15f;
        store(records.propagated + 2 * k, scaled(mul(mulConj(x, y), v), 1.0f / divisor));
    }
}

void SpectralBinPlacement::read(const Sources& from, const SpectralRecords& records) const
{
    if (wide_) {
        readWide(from, records);
    } else {
        for (int32_t k = 0; k < kPlacedBins; ++k)
            readOne(k, from, records);
    }
    // No neighbour below the first bin, nor four below the first four.
    std::fill(records.neighbour1, records.neighbour1 + 2, 0.0f);
    std::fill(records.neighbour4, records.neighbour4 + 8, 0.0f);
}

namespace {

// Four complex bins of an interleaved field at the source bins j (plus `offset`), as one register of
// four pairs: loaded whole where the bins are four in a row, gathered otherwise.
NORVA_PLACEMENT_AVX2 inline __m256 pairsAt(const float* field, __m128i j, int32_t first, bool row,
                                           int32_t offset)
{
    if (row)
        return _mm256_loadu_ps(field + 2 * (first + offset));
    const auto* pairs = reinterpret_cast<const double*>(field);
    // The masked form with every lane on: the plain one leaves its source undefined.
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_castpd_ps(_mm256_mask_i32gather_pd(_mm256_setzero_pd(), pairs,
                                                     _mm_add_epi32(j, _mm_set1_epi32(offset)), all, 8));
}

// Four bins of a real field at the source bins j (plus `offset`).
NORVA_PLACEMENT_AVX2 inline __m128 valuesAt(const float* field, __m128i j, int32_t first, bool row,
                                            int32_t offset)
{
    if (row)
        return _mm_loadu_ps(field + first + offset);
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    return _mm_mask_i32gather_ps(_mm_setzero_ps(), field, _mm_add_epi32(j, _mm_set1_epi32(offset)), all, 4);
}

}  // namespace

namespace {

// a b + c, each rounded (no fused multiply-add).
NORVA_PLACEMENT_AVX2 inline __m256d multiplyAdd(__m256d a, double b, __m256d c)
{
    return _mm256_add_pd(_mm256_mul_pd(a, _mm256_set1_pd(b)), c);
}

// The cosines and sines of four angles, as (cos, sin) pairs into `turns`, each bit for bit what
// std::cos and std::sin of the float answer: in doubles with the C library's reduction by a quarter
// turn and its polynomials, rounded once (checked against the library for every float angle below
// 1.6). False, with nothing written, when an angle lies outside [0, 1.6) or is NaN.
NORVA_PLACEMENT_AVX2 inline bool turnsOfFour(__m128 angles, float* turns)
{
    const __m128 inRange =
        _mm_and_ps(_mm_cmpge_ps(angles, _mm_setzero_ps()), _mm_cmplt_ps(angles, _mm_set1_ps(1.6f)));
    if (_mm_movemask_ps(inRange) != 0xf)
        return false;
    const __m256d x = _mm256_cvtps_pd(angles);
    // The nearest multiple n of a quarter turn (0 or 1 here) and the angle less n quarter turns,
    // negated for odd n.
    const __m128i n = _mm_srai_epi32(
        _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(x, _mm256_set1_pd(0x1.45F306DC9C883p+23))),
                      _mm_set1_epi32(0x800000)),
        24);
    const __m256d r =
        _mm256_sub_pd(x, _mm256_mul_pd(_mm256_cvtepi32_pd(n), _mm256_set1_pd(0x1.921FB54442D18p0)));
    const __m256d odd = _mm256_castsi256_pd(
        _mm256_cvtepi32_epi64(_mm_cmpeq_epi32(_mm_and_si128(n, _mm_set1_epi32(1)), _mm_set1_epi32(1))));
    const __m256d t = _mm256_blendv_pd(r, _mm256_sub_pd(_mm256_setzero_pd(), r), odd);
    const __m256d t2 = _mm256_mul_pd(r, r);
    const __m256d t4 = _mm256_mul_pd(t2, t2), t3 = _mm256_mul_pd(t2, t);
    const __m256d c2 = multiplyAdd(t2, 0x1.99343027bf8c3p-16, _mm256_set1_pd(-0x1.6c087e89a359dp-10));
    const __m256d s1 = multiplyAdd(t2, -0x1.994eb3774cf24p-13, _mm256_set1_pd(0x1.1107605230bc4p-7));
    const __m256d c1 = multiplyAdd(t2, -0x1.ffffffd0c621cp-2, _mm256_set1_pd(1.0));
    const __m256d t5 = _mm256_mul_pd(t3, t2), t6 = _mm256_mul_pd(t4, t2);
    const __m256d s = multiplyAdd(t3, -0x1.555545995a603p-3, t);
    const __m256d c = multiplyAdd(t4, 0x1.55553e1068f19p-5, c1);
    const __m256d sinePoly = _mm256_add_pd(_mm256_mul_pd(t5, s1), s);
    const __m256d cosinePoly = _mm256_add_pd(_mm256_mul_pd(t6, c2), c);
    // An odd n swaps the two.
    __m128 sines = _mm256_cvtpd_ps(_mm256_blendv_pd(sinePoly, cosinePoly, odd));
    __m128 cosines = _mm256_cvtpd_ps(_mm256_blendv_pd(cosinePoly, sinePoly, odd));
    // Below 2^-12 the sine is the angle and the cosine 1.
    const __m128 tiny = _mm_cmplt_ps(angles, _mm_set1_ps(0x1p-12f));
    sines = _mm_blendv_ps(sines, angles, tiny);
    cosines = _mm_blendv_ps(cosines, _mm_set1_ps(1.0f), tiny);
    _mm_storeu_ps(turns, _mm_unpacklo_ps(cosines, sines));
    _mm_storeu_ps(turns + 4, _mm_unpackhi_ps(cosines, sines));
    return true;
}

}  // namespace

NORVA_PLACEMENT_AVX2 void SpectralBinPlacement::readWide(const Sources& from,
                                                         const SpectralRecords& records) const
{
    using namespace spectral;
    const __m256i pairs = _mm256_set_epi32(3, 3, 2, 2, 1, 1, 0, 0);
    const __m256 one = _mm256_set1_ps(1.0f), tiny = _mm256_set1_ps(1e-15f);
    // -0 in the imaginary parts: (im, re) turned into (im, -re).
    const __m256 negateImaginary = _mm256_castsi256_ps(
        _mm256_set_epi32(int(0x80000000u), 0, int(0x80000000u), 0, int(0x80000000u), 0, int(0x80000000u), 0));
    const __m128 quarterTurn = _mm_set1_ps(1.5707963267948966f);
    for (int32_t k = 0; k < kPlacedBins; k += 4) {
        const bool row = inRow(sourceBin_, k);
        const int32_t first = sourceBin_[k];
        const __m128i j = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sourceBin_ + k));
        const __m128 phi = _mm_loadu_ps(fraction_ + k);
        const __m256 phiPairs = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(phi), pairs);
        const __m128 power = _mm_mul_ps(
            lerpFour(valuesAt(from.power, j, first, row, 0), valuesAt(from.power, j, first, row, 1), phi),
            _mm_loadu_ps(slopes_ + k));
        _mm_storeu_ps(records.targetPower + k, power);
        if (from.timeBefore != nullptr)
            _mm_storeu_ps(records.time + k, lerpFour(valuesAt(from.timeBefore, j, first, row, 0),
                                                     valuesAt(from.timeBefore, j, first, row, 1), phi));
        const __m256 here = pairsAt(from.warped, j, first, row, 0);
        const __m256 x = lerp4(here, pairsAt(from.warped, j, first, row, 1), phiPairs);
        _mm256_storeu_ps(records.x + 2 * k, x);
        _mm256_storeu_ps(records.neighbour1 + 2 * k,
                         mulConj4(x, lerp4(pairsAt(from.warped, j, first, row, -1), here, phiPairs)));
        _mm256_storeu_ps(records.neighbour4 + 2 * k,
                         mulConj4(x, lerp4(pairsAt(from.warped, j, first, row, -4),
                                           pairsAt(from.warped, j, first, row, -3), phiPairs)));
        if (from.predicted != nullptr) {
            // predictionBetween four bins at a time; the turn by phi quarters from the same cosines
            // and sines.
            const __m256 next = pairsAt(from.predicted, j, first, row, 1);
            const __m256 blend = lerp4(pairsAt(from.predicted, j, first, row, 0),
                                       _mm256_xor_ps(swapParts4(next), negateImaginary), phiPairs);
            const __m128 angles = _mm_mul_ps(quarterTurn, phi);
            alignas(32) float turns[8];
            if (!turnsOfFour(angles, turns)) {
                alignas(16) float each[4];
                _mm_store_ps(each, angles);
                for (int32_t i = 0; i < 4; ++i) {
                    turns[2 * i] = std::cos(each[i]);
                    turns[2 * i + 1] = std::sin(each[i]);
                }
            }
            const __m256 y = mul4(blend, _mm256_load_ps(turns));
            const __m256 v = _mm256_loadu_ps(from.previous + 2 * k);
            const __m256 powerPairs = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(power), pairs);
            // max(norm, power) answers power when either is NaN, as std::max(power, norm) does.
            const __m256 divisor = _mm256_add_ps(_mm256_max_ps(norm4(v), powerPairs), tiny);
            _mm256_storeu_ps(records.propagated + 2 * k,
                             _mm256_mul_ps(mul4(mulConj4(x, y), v), _mm256_div_ps(one, divisor)));
        }
    }
}
