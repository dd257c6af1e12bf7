/*
 * Reshapes one frame's spectrum in place. The spectral modes are cases of one switch in a
 * template, built once for complex bins and once for magnitudes, so both forms follow the same
 * arithmetic. A case works directly on r and first takes a snapshot into s where it would
 * otherwise read bins it has already overwritten. Two modes move partials instead of bins and have
 * their own function. Band limits and table gains are separate multiplications over the bins, and
 * small lookups turn a mode number into its source, kind and amount.
 */
#include "source/DSP/Oscillators/SpectralWarp.h"
#include "source/DSP/Oscillators/SpectralWarpMagnitudes.h"

#include "source/DSP/Oscillators/SpectralFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace spectral {

namespace {

// Indexed by a mode's place in its run of six. Places 2 and 3 hold 4 and 3 in that order, so
// kAM_OSC + 2 gives source 4.
constexpr int32_t kGroupSources[6] = {1, 2, 4, 3, 5, 6};

// The operations below are written once for both forms of a spectrum: S = 2 floats a bin
// (complex) or S = 1 (magnitudes). In the magnitude form a rotation changes nothing and a bin's
// value is its magnitude.
template <int32_t S>
float power(const float* r, int32_t k)
{
    if constexpr (S == 2)
        return r[2 * k] * r[2 * k] + r[2 * k + 1] * r[2 * k + 1];
    return r[k] * r[k];
}

template <int32_t S>
void scale(float* r, int32_t k, float g)
{
    for (int32_t j = 0; j < S; ++j)
        r[S * k + j] *= g;
}

template <int32_t S>
void rotate(float* r, int32_t k, double angle)
{
    if constexpr (S == 2) {
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        // Both old parts are kept because each new part needs the two of them.
        const float a = r[2 * k], b = r[2 * k + 1];
        r[2 * k] = a * c - b * s;
        r[2 * k + 1] = a * s + b * c;
    }
}

template <int32_t S>
void clearBin(float* r, int32_t k)
{
    for (int32_t i = 0; i < S; ++i)
        r[S * k + i] = 0.0f;
}

template <int32_t S>
void copyBin(float* r, int32_t k, const float* s, int32_t j)
{
    for (int32_t i = 0; i < S; ++i)
        r[S * k + i] = s[S * j + i];
}

// Bin k of r becomes keep x bin k + take x bin j of s (s may be r).
template <int32_t S>
void blendBin(float* r, int32_t k, float keep, const float* s, int32_t j, float take)
{
    for (int32_t i = 0; i < S; ++i)
        r[S * k + i] = keep * r[S * k + i] + take * s[S * j + i];
}

// The strongest bin, the first of equals.
template <int32_t S>
int32_t strongestBin(const float* r)
{
    int32_t best = 0;
    // Starting from bin 0 means a silent spectrum gives 0, and the peak modes then work from
    // there.
    float most = power<S>(r, 0);
    for (int32_t k = 1; k < kBins; ++k)
        if (const float p = power<S>(r, k); p > most) {
            most = p;
            best = k;
        }
    return best;
}

template <int32_t S>
void copySpectrum(const float* r, float* s)
{
    std::memcpy(s, r, sizeof(float) * size_t(S * kBins));
}

// v falls by step in each octave, because band b has 2^b bins of step / 2^b each. A bin is silent
// while v is above 1, fades in as v goes from 1 to 0 and keeps its level from 0 down; below -1, v
// jumps up by period and the pattern restarts. With c = 1, step is half the period and the pattern
// repeats every two octaves; with c = 0 it repeats every octave. x sets where it begins.
template <int32_t S>
void shepard(float* r, int32_t mode, float x, float c)
{
    const double g = (double(c) + 1.0) / 2.0;
    double step, period, offset;
    if (mode == kShepardNarrow) {
        step = 12.0 / g;
        period = 24.0;
        offset = -1.0 / 24.0;
    } else {
        step = 1.0909090909090908 / g;
        period = 2.1818182;
        offset = 0.75;
    }
    clearBin<S>(r, 0);
    clearBin<S>(r, 1);
    double v = (double(x) + offset) * period;
    for (int32_t b = 0; b <= 10; ++b) {
        const double bandStep = step / double(1 << b);
        for (int32_t k = 1 << b; k < (2 << b) && k < kBins; ++k) {
            v -= bandStep;
            if (v < -1.0)
                v += period;
            if (v > 1.0)
                scale<S>(r, k, 0.0f);
            else if (v > 0.0)
                scale<S>(r, k, float(1.0 - v));
        }
    }
}

// Three peaks decay exponentially around bins f1, f2 and f3. n runs from 0.075 at c = 0 to 2 at c
// = 1 and scales centres and widths alike: at x = 0.5, c = 1 the centres are 500, 1500 and 2500,
// the last beyond the top bin. Raising x moves f1 up and f3 down, and the rotation changes sign at
// x = 0.5.
template <int32_t S>
void formant(float* r, float x, float c)
{
    const double l = 1.0 - 2.0 * x;
    const double n = 1.925 * double(c) * c * c + 0.075;
    const double f1 = 250.0 * n * std::exp(-l / 2.0), f2 = 750.0 * n, f3 = 1250.0 * n * std::exp(l / 2.0);
    const double theta = l > 0.0 ? M_PI : -M_PI;
    for (int32_t k = 0; k < 8; ++k)
        scale<S>(r, k, 0.5f);
    for (int32_t k = 8; k < kBins; ++k) {
        const double a = std::exp(-0.017 * std::fabs(k - f1) / n);
        const double b = std::exp(-0.0085 * std::fabs(k - f2) / n);
        const double d = std::exp(-0.0056666667 * std::fabs(k - f3) / n);
        const double sum = a + b + d;
        // The products lift bins where peaks overlap; far from the peaks the gain settles at
        // 1/512, not at zero.
        const double gain = 64.0 * a * b * d + 2.0 * (a + b) * d + 2.0 * a * b + sum / 16.0 + 1.0 / 512.0;
        scale<S>(r, k, float(gain));
        rotate<S>(r, k, theta * sum);
    }
}

template <int32_t S>
void warpSpectrum(float* r, float* s, int32_t mode, float x, float c, const float* p)
{
    constexpr int32_t kFloats = S * kBins;
    switch (mode) {
    case kSmear:
        // With p, the two steps give (1 - x)(1 - c)r + xp, so c damps the new frame but not p.
        if (c != 0.0f)
            for (int32_t i = 0; i < kFloats; ++i)
                r[i] *= 1.0f - c;
        if (p != nullptr)
            for (int32_t i = 0; i < kFloats; ++i)
                r[i] += x * (p[i] - r[i]);
        return;
    case kAddharmonics:
        // Adds x times the magnitude of bin j to bin 2j and keeps the phase of 2j. Going upwards
        // in place makes it cascade: with x = 1 and magnitude 1 in bins 1, 2 and 4, bin 2 becomes
        // 2 and bin 4 then becomes 3. Bins of power under 1e-10 are skipped, which also avoids
        // dividing by zero.
        for (int32_t j = 0; j < kBins / 2; ++j)
            if (const float q = power<S>(r, 2 * j); q >= 1e-10f)
                scale<S>(r, 2 * j, 1.0f + x * std::sqrt(power<S>(r, j)) / std::sqrt(q));
        return;
    case kAddsubharmonics:
        // The target of an odd source bin is rounded down to the bin below.
        for (int32_t h = kBins - 1; h >= 1; --h)
            if (const float q = power<S>(r, h / 2); q >= 1e-10f)
                scale<S>(r, h / 2, 1.0f + x * std::sqrt(power<S>(r, h)) / std::sqrt(q));
        return;
    case kGate: {
        float most = 0.0f;
        for (int32_t k = 0; k < kBins; ++k)
            most = std::max(most, power<S>(r, k));
        // The limit is on power, so x = 0.5 silences bins under 1/16 of the strongest power, a
        // quarter of its magnitude. The strict comparison keeps the strongest bin even at x = 1.
        const float limit = most * x * x * x * x;
        for (int32_t k = 0; k < kBins; ++k)
            if (power<S>(r, k) < limit)
                scale<S>(r, k, 0.0f);
        return;
    }
    case kRobotize:
        // A magnitude is a bin of phase 0, which this leaves as it is.
        if constexpr (S == 2)
            for (int32_t k = 0; k < kBins; ++k) {
                // Taken before either part changes. At x = 0.5 the bin (0, 2) becomes (1, 1).
                const float m = std::sqrt(power<S>(r, k));
                r[2 * k] += x * (m - r[2 * k]);
                r[2 * k + 1] *= 1.0f - x;
            }
        return;
    case kSpectralShift: {
        copySpectrum<S>(r, s);
        // Counted in floats, two a bin: x = 0.5 gives 256, so bin k takes bin k - 128 and the
        // lowest 128 bins are cleared.
        const double sigma = 4096.0 * double(x) * x * x * x;
        for (int32_t k = 0; k < kBins; ++k) {
            const double f = std::floor(2.0 * k - sigma);
            const int64_t j2 = int64_t(f) & ~int64_t(1);
            if (j2 >= 0 && j2 <= 2 * kBins - 1)
                copyBin<S>(r, k, s, int32_t(j2 / 2));
            else
                clearBin<S>(r, k);
        }
        return;
    }
    case kMirror: {
        // m falls from 4096 at x = 0, where the loop below does not run, to 4 at x = 1. It is kept
        // even and at least 2, so it covers whole bins and the remainder below never divides by
        // zero.
        const double q = 1.0 - 0.82049 * x;
        int32_t m = int32_t(std::floor(q * q * q * q * 4096.0)) & ~1;
        m = std::max(m, 2);
        // v and from count floats of the complex form: bins v / 2 and from / 2.
        for (int32_t v = m; v <= 2 * kBins - 2; v += 2) {
            // Repeats the bins below m backwards: with m = 8, bins 4, 5, 6, 7 take bins 0, 3, 2,
            // 1. Adding m again corrects the negative remainder once v passes 2m. Sources lie
            // below m and targets from m up, so no snapshot is needed.
            const int32_t from = (m + ((2 * m - v) % m)) % m;
            copyBin<S>(r, v / 2, r, from / 2);
        }
        return;
    }
    case kPeakFollow: {
        const int32_t t = strongestBin<S>(r);
        // The width in bins shrinks from 514 at x = 0 to 2 at x = 1, which leaves only the peak
        // and the bin below it.
        const int32_t w = (2 - int32_t(std::trunc(512.0 * x - 512.0))) & ~1;
        const int32_t lo = t - w / 2, hi = t + w / 2;
        for (int32_t k = 0; k < kBins; ++k)
            if (k < lo || k >= hi)
                scale<S>(r, k, 0.0f);
        return;
    }
    case kPeakOctaveUp:
    case kPeakHarmUp: {
        copySpectrum<S>(r, s);
        const int32_t peak = strongestBin<S>(r);
        const int32_t e = std::min(2 * peak, kBins);
        const float keep = 1.0f - x;
        for (int32_t k = 0; k < e; ++k)
            scale<S>(r, k, keep);
        // Spreads the bins from the peak up to twice their index: a peak at 100 goes to 200 and
        // bin 101 to 202, while the odd bins between only fade by keep. kPeakHarmUp starts at m =
        // 1, which leaves bins 2 x peak and the next one untouched.
        for (int32_t m = mode == kPeakHarmUp ? 1 : 0; 2 * (e + 2 * m) < 4092; ++m) {
            const int32_t k = e + 2 * m;
            scale<S>(r, k + 1, keep);
            blendBin<S>(r, k, keep, s, peak + m, x);
        }
        return;
    }
    case kPeakOctaveDown:
    case kPeakHarmDown: {
        const int32_t peak = strongestBin<S>(r);
        const int32_t o = mode == kPeakHarmDown ? 2 : 0;
        const int32_t steps = (2 * kBins - 2 * peak - o + 1) / 2;
        for (int32_t m = 0; m < steps; ++m) {
            // The float index peak + 2m (+ 2) names the target; an odd one rounds down a bin.
            const int32_t target = (peak + 2 * m + o) / 2;
            // With a peak at 100, bin 50 takes bin 100 and bin 51 takes 102; kPeakHarmDown starts
            // at bin 51. Targets stay behind the sources still to be read, so r can be its own
            // source. Past the top, the last bin is repeated.
            const int32_t source = std::min(peak + 2 * m + o, kBins - 1);
            if (target >= kBins)
                break;
            blendBin<S>(r, target, 1.0f - x, r, source, x);
        }
        return;
    }
    case kPeakHarmSweep: {
        const double a = 63.0 * x + 1.0;
        if (a < 1.25)
            return;
        copySpectrum<S>(r, s);
        const int32_t peak = strongestBin<S>(r);
        // The peak lands near a times its bin, but the bins after it are always spread by two:
        // with peak 10 and a = 4, bin 40 takes bin 10, 41 is cleared and 42 takes 11, each at
        // level x. Bins below start keep their values.
        const int32_t start = int32_t(std::floor(2.0 * peak * a + 0.5)) & ~1;
        for (int32_t m = 0; start + 4 * m < 2 * kBins; ++m) {
            const int32_t k = start / 2 + 2 * m;
            clearBin<S>(r, k);
            if (k + 1 < kBins)
                clearBin<S>(r, k + 1);
            if (peak + m < kBins)
                blendBin<S>(r, k, 0.0f, s, peak + m, x);
        }
        return;
    }
    case kShepardNarrow:
    case kShepardFilter:
        shepard<S>(r, mode, x, c);
        return;
    case kSpectralComb: {
        // d is the tooth spacing, 50 to 1000 bins. The gain is 2 at a tooth, decays towards 1,
        // then dips to about 0.25 just below the next. With x = 0 and c = 0, bin 50 gets 2 and bin
        // 49 about 0.26.
        const double d = 950.0 * x + 50.0;
        const double q = 10.0 * (0.9 * c + 0.1);
        for (int32_t k = 1; k < kBins; ++k) {
            const double u = k / d;
            const double phi = u - std::floor(u);
            const double g = phi < 0.5 ? 1.0 + std::exp(-q * phi) : 1.0 - 0.75 * std::exp(-q * (1.0 - phi));
            scale<S>(r, k, float(g));
        }
        return;
    }
    case kSpectralPitchShift: {
        copySpectrum<S>(r, s);
        const bool up = x >= 0.5f;
        // w is 1 at x = 0.5, where bins stay in place, and 1/12 at either end. The curves bend the
        // axis without moving its lower end: w = 1/2 upwards sends bin 512 to about 1024.
        const double w = up ? 1.0 / (22.0 * x - 10.0) : 1.0 / (12.0 - 22.0 * x);
        for (int32_t k = 0; k < kBins; ++k) {
            const double u = double(k) / kBins;
            const double t = up ? kBins * std::pow(u, w) : kBins * (1.0 - std::pow(1.0 - u, w));
            // Several sources can share a target, and each multiplies what is there by c before
            // adding itself, so at c = 0 the last one wins. Bins that receive nothing keep their
            // old value.
            const auto target = int32_t(t);
            if (target >= 0 && target < kBins)
                blendBin<S>(r, target, c, s, k, 1.0f);
        }
        return;
    }
    case kSpectralPitchShiftNew: {
        copySpectrum<S>(r, s);
        // From 1/256 to 256; x = 0.5625 gives 2 and sends bin 100 to 200. Unlike the mode above, c
        // is a plain crossfade, and sources sharing a target simply add up.
        const double ratio = std::exp2(16.0 * x - 8.0);
        for (int32_t i = 0; i < kFloats; ++i)
            r[i] *= c;
        for (int32_t k = 0; k < kBins; ++k) {
            const double t = std::nearbyint(k * ratio);
            if (t >= 0.0 && t < kBins)
                blendBin<S>(r, int32_t(t), 1.0f, s, k, 1.0f - c);
        }
        return;
    }
    case kSpectralPhaseTwist:
        // The angle is 2 pi x (k^2 / 2048)^(2c): one angle for all these bins at c = 0, quadratic
        // in k at c = 0.5, where bin 64 turns by 2x whole turns.
        for (int32_t k = 4; k < kBins; ++k)
            rotate<S>(r, k, 2.0 * M_PI * x * std::exp(2.0 * c * std::log(double(k) * k / 2048.0)));
        return;
    case kSpectralFormantShift:
        formant<S>(r, x, c);
        return;
    default:
        return;
    }
}

}  // namespace

int32_t warpSource(int32_t m)
{
    if ((m >= kMask_OSC && m <= kPD_FILT2) || (m >= kAM_OSC && m <= kRM_FILT2)) {
        const int32_t first = m >= kAM_OSC ? kAM_OSC : kMask_OSC;
        return kGroupSources[(m - first) % 6];
    }
    return 0;
}

int32_t warpKind(int32_t m)
{
    if (isMaskMode(m))
        return 7;
    if (isVocoderMode(m))
        return 8;
    if (m >= kFM_OSC && m <= kPD_FILT2)
        return 1 + (m - kFM_OSC) / 6;
    if (m >= kAM_OSC && m <= kRM_FILT2)
        return 5 + (m - kAM_OSC) / 6;
    return 0;
}

int32_t warpDistortionType(int32_t m)
{
    // One entry per mode in enum order; types 8, 11, 12 and 16 have no mode, so kDistTube + 8
    // gives 9.
    static constexpr int32_t kTypes[14] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 13, 14, 15, 17};
    return m >= kDistTube && m <= kDistSoftSat ? kTypes[m - kDistTube] : 0;
}

// At a = 0.5 the curves below give 9.6, 0.0625, 1.5 and 0.525 in turn; other modes return a
// unchanged.
float shapedWarpAmount(int32_t m, float a)
{
    if (m == kSelfPD)
        return a * 38.4f * a;
    if (m >= kFM_OSC && m <= kPD_FILT2)
        return a * a * a * a;
    if (isMaskMode(m))
        return 6.0f * a * a;
    if (m == kDistTube + 4)  // Diode 2
        return 0.95f * a + 0.05f;
    return a;
}

void spectralWarp(float* r, float* s, int32_t mode, float x, float c, const float* p)
{
    warpSpectrum<2>(r, s, mode, x, c, p);
}

// Must be kept in step with the switch in warpSpectrum. It looks at the mode alone, so true does
// not mean that a given amount alters anything.
bool changesSpectrum(int32_t mode)
{
    // The modes warpSpectrum handles.
    switch (mode) {
    case kSmear:
    case kAddharmonics:
    case kAddsubharmonics:
    case kGate:
    case kRobotize:
    case kSpectralShift:
    case kMirror:
    case kPeakFollow:
    case kPeakOctaveUp:
    case kPeakHarmUp:
    case kPeakOctaveDown:
    case kPeakHarmDown:
    case kPeakHarmSweep:
    case kShepardNarrow:
    case kShepardFilter:
    case kSpectralComb:
    case kSpectralPitchShift:
    case kSpectralPitchShiftNew:
    case kSpectralPhaseTwist:
    case kSpectralFormantShift:
        return true;
    default:
        return false;
    }
}

void spectralWarpMagnitudes(float* m, float* s, int32_t mode, float x, float c, const float* p)
{
    warpSpectrum<1>(m, s, mode, x, c, p);
}

// Finds a reference partial, then moves the others around it. Only frequency is written; position
// is read for the envelope level.
void warpPartials(int32_t mode, float x, float c, Partial* partials, int32_t n, const float* envelope)
{
    if ((mode != kDetune && mode != kSpread) || n <= 0)
        return;
    const auto level = [envelope](float position) {
        const auto k = int32_t(std::floor(position));
        if (k < 0 || k >= kBins)
            return 0.0f;
        if (k + 1 > kBins - 1)
            return envelope[k];
        const float f = position - float(k);
        return envelope[k] + f * (envelope[k + 1] - envelope[k]);
    };
    int32_t reference = 0;
    // The reference is the first partial at least as strong as its successor and of level 1 or
    // more, or the last partial if there is none.
    if (n >= 2) {
        reference = n - 1;
        for (int32_t i = 0; i + 1 < n; ++i) {
            const float l = level(partials[i].position), m = level(partials[i + 1].position);
            if (l >= m && l >= 1.0f) {
                reference = i;
                break;
            }
        }
    }
    const float fr = partials[reference].frequency;
    if (mode == kDetune) {
        // Factors from 1/4 to 4, with 1 at 0.5 and 2 at 0.75. Partials after the reference use up,
        // earlier ones down, and neither group may cross the reference frequency.
        const auto up = float(std::exp2((x - 0.5) * 4.0)), down = float(std::exp2((c - 0.5) * 4.0));
        for (int32_t j = reference + 1; j < n; ++j)
            partials[j].frequency = std::max(fr, up * partials[j].frequency);
        // Partial 0 is left out, so it keeps its frequency.
        if (reference >= 2)
            for (int32_t j = 1; j < reference; ++j)
                partials[j].frequency = std::min(fr, down * partials[j].frequency);
        return;
    }
    const double centre = (0.5 * c + 0.75) * fr;
    // The exponent is 0.5 at x = 0, 1 at x = 0.5 (no change) and 2 at x = 1, where a partial at
    // twice the centre moves to four times it.
    const double e = double(x) * x + 0.5 * x + 0.5;
    if (!(centre > 0.0))
        return;
    for (int32_t j = 0; j < n; ++j)
        partials[j].frequency = float(centre * std::pow(partials[j].frequency / centre, e));
}

// The two smooth slopes multiply. A limit at its end of the spectrum (lo = 0 or hi = kBins) adds
// no slope, and hard limits with lo >= hi silence everything.
void applyBandLimits(float* r, int32_t lo, int32_t hi, bool smooth, int32_t stride)
{
    lo = std::clamp(lo, 0, kBins);
    hi = std::clamp(hi, 0, kBins);
    const auto scaleBin = [&](int32_t k, float g) {
        for (int32_t j = 0; j < stride; ++j)
            r[stride * k + j] *= g;
    };
    if (!smooth) {
        for (int32_t k = 0; k < kBins; ++k)
            if (k < lo || k >= hi)
                scaleBin(k, 0.0f);
        return;
    }
    if (lo > 0)
        for (int32_t k = 0; k < kBins; ++k) {
            const double q = double(k) / lo;
            const double d = q * q * q * q;
            scaleBin(k, float(std::sqrt(d / (d + 1.0))));
        }
    if (hi < kBins) {
        // Keeps the division valid at hi = 0, where bin 0 still passes in full and bin 1 gets
        // about 0.01.
        const double h = std::max(double(hi), 0.1);
        for (int32_t k = 0; k < kBins; ++k) {
            const double q = k / h;
            scaleBin(k, float(std::sqrt(1.0 / (q * q * q * q + 1.0))));
        }
    }
}

// Each gain comes from the mean of the table entries between a bin's position and the next one's.
// Reading position k + 1 needs kBins + 1 base entries. The table is read without a null check, so
// callers must test it.
void frameShapeGains(const float* table, double shift, double wet, float* gains)
{
    const double* base = SpectralTables::instance().shapePosition;
    const double offset = -1024.0 * shift;
    const auto position = [base, offset](int32_t k) { return std::clamp(base[k] + offset, 0.0, 2047.0); };
    auto from = int32_t(position(0));
    for (int32_t k = 0; k < kBins; ++k) {
        const auto to = int32_t(position(k + 1));
        // At least one entry is averaged, even where neighbouring bins fall on the same one.
        const int32_t end = std::max(to, from + 1);
        double sum = 0.0;
        for (int32_t i = from; i < end; ++i)
            sum += table[i];
        const double m = sum / double(end - from);
        // A mean of 0.5 is neutral. 0.25 gives 0.125, which at wet = 0.5 becomes 0.5625.
        const double g = 8.0 * m * m * m;
        gains[k] = float(1.0 + wet * (g - 1.0));
        from = to;
    }
}

void applyGains(float* r, const float* gains, int32_t stride)
{
    if (stride == 2) {
        for (int32_t k = 0; k < kBins; ++k) {
            r[2 * k] *= gains[k];
            r[2 * k + 1] *= gains[k];
        }
    } else {
        for (int32_t k = 0; k < kBins; ++k)
            r[k] *= gains[k];
    }
}

void spectralFrameShape(float* r, const float* table, double shift, double wet, int32_t stride)
{
    if (table == nullptr)
        return;
    float gains[kBins];
    frameShapeGains(table, shift, wet, gains);
    applyGains(r, gains, stride);
}

}  // namespace spectral
