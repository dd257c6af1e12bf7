// The spectral oscillator's transform pair against its direct sums, and the spectral and partial
// warps, band limits and filter shape on single frames.
#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/DSP/Oscillators/SpectralWarp.h"
#include "source/DSP/Oscillators/SpectralWarpMagnitudes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kN = SpectralFFT::kSize;
// The bins sit at half-integer frequencies, so there is no lone DC or Nyquist value: a spectrum is
// kBins pairs of real and imaginary parts and fills the same kN floats as a frame. That is what
// lets the transforms run in place.
constexpr int kBins = SpectralFFT::kBins;

// The seed fixes the frame, so a failing run can be repeated with the same input.
std::vector<float> noise(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(kN);
    for (float& v : x)
        v = u(random);
    return x;
}

// A spectrum of well separated, varied bins.
std::vector<float> spectrum(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> r(2 * kBins);
    for (int k = 0; k < kBins; ++k) {
        // The magnitude is drawn first and the phase, over one full turn, second. Swapping the two
        // would change the spectrum that a seed stands for.
        const float m = u(random), a = 6.2831853f * u(random);
        r[size_t(2 * k)] = m * std::cos(a);
        r[size_t(2 * k + 1)] = m * std::sin(a);
    }
    return r;
}

// Runs over the length of a, so b must be at least as long. Tests that want identical values
// compare the result with 0.0.
double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double most = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::fabs(double(a[i]) - double(b[i])));
    return most;
}

TEST(SpectralFFT, ForwardMatchesItsDirectSumWithTheBandSigns)
{
    SpectralFFT fft;
    ASSERT_TRUE(fft.valid());
    const std::vector<float> x = noise(1);
    std::vector<float> out(2 * kBins);
    fft.forward(x.data(), out.data());
    // e^(-2 pi i (k + 1/2)(n - 2048) / 4096) = e^(-2 pi i j / 8192), j = (2k + 1)(n - 2048) mod 8192.
    std::vector<std::complex<double>> turn(2 * kN);
    // One table of 8192 turns serves all bins and samples, since the half-bin offset doubles the
    // period of the exponent. The mask below also wraps negative products: k = 0, n = 0 gives
    // -2048, which becomes 6144, and both stand for a quarter turn forward.
    for (int j = 0; j < 2 * kN; ++j)
        turn[size_t(j)] = std::polar(1.0, -2.0 * M_PI * j / (2 * kN));
    double scale = 0.0;
    std::vector<std::complex<double>> direct(kBins);
    for (int k = 0; k < kBins; ++k) {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < kN; ++n)
            sum += double(x[size_t(n)]) * turn[size_t(((2 * k + 1) * (n - 2048)) & (2 * kN - 1))];
        // The transform's sign convention: bins 0 to 1022 and bin 1024 come out negated, bin 1023
        // and those from 1025 up do not. The inverse uses one sign throughout, so this is where
        // the +4 and -4 of the round trip come from.
        direct[size_t(k)] = (k <= 1022 || k == 1024) ? -sum : sum;
        // The tolerance is relative to the largest bin, because rounding errors follow the size of
        // the whole transform and a weak bin can be far smaller than them.
        scale = std::max(scale, std::abs(sum));
    }
    for (int k = 0; k < kBins; ++k) {
        const std::complex<double> got(out[size_t(2 * k)], out[size_t(2 * k + 1)]);
        ASSERT_LT(std::abs(got - direct[size_t(k)]), 1e-5 * scale) << k;
    }
    // In place gives the same.
    std::vector<float> inPlace = x;
    fft.forward(inPlace.data(), inPlace.data());
    EXPECT_EQ(largestDifference(std::vector<float>(inPlace.begin(), inPlace.begin() + 2 * kBins), out), 0.0);
}

TEST(SpectralFFT, InverseIsItsDirectSumAndUndoesForwardFourfoldByBand)
{
    SpectralFFT fft;
    const std::vector<float> s = spectrum(2);
    std::vector<float> x(kN);
    fft.inverse(s.data(), x.data());
    // A direct sum costs kBins terms for each sample, so only 43 samples are checked. The odd step
    // of 97 reaches even and odd positions alike.
    for (int n = 0; n < kN; n += 97) {
        double sum = 0.0;
        for (int k = 0; k < kBins; ++k)
            sum += (std::complex<double>(s[size_t(2 * k)], s[size_t(2 * k + 1)]) *
                    std::polar(1.0, 2.0 * M_PI * (k + 0.5) * (n - 2048.0) / kN))
                       .real();
        // A real frame is 1/2048 of the real part of its half spectrum's sum. The inverse divides
        // by 512 instead, which is four times as much, and its minus sign cancels the one that
        // forward puts on the lower bins.
        ASSERT_NEAR(x[size_t(n)], -sum / 512.0, 1e-5) << n;
    }
    // A tone in the lower band comes back 4 times, one in the upper band -4 times.
    for (const auto& [cycles, factor] : {std::pair{100.5, 4.0}, std::pair{1500.5, -4.0}}) {
        // A half-integer number of cycles falls exactly on one bin, here 100 or 1500, so the whole
        // tone gets a single sign. A tone between bins would spread over its neighbours and, near
        // the middle, mix both signs.
        std::vector<float> tone(kN), back(2 * kBins);
        for (int n = 0; n < kN; ++n)
            tone[size_t(n)] = float(0.5 * std::sin(2.0 * M_PI * cycles * n / kN));
        fft.forward(tone.data(), back.data());
        fft.inverse(back.data(), back.data());
        for (int n = 0; n < kN; ++n)
            ASSERT_NEAR(back[size_t(n)], factor * tone[size_t(n)], 2e-4) << cycles << " " << n;
    }
}

// The wide path's transforms give the baseline path's bits, in place and not, for spectra and
// frames of varied magnitudes, signed zeros and tiny values.
TEST(SpectralFFT, WideTransformsGiveTheBaselineBits)
{
    // The skip has to come before the wide object is made and used, since its path needs
    // instructions this processor may lack.
    if (detectedCpuPath() != CpuPath::Avx2)
        GTEST_SKIP() << "no wide path on this processor";
    SpectralFFT baseline(CpuPath::Baseline), wide(CpuPath::Avx2);
    std::vector<float> s = spectrum(3);
    // The indices count floats, not bins: 40 * k is the real part of bin 20 * k, so bins 0, 20, up
    // to 1260 get a tiny real part and a negative zero as imaginary part.
    for (int k = 0; k < 64; ++k) {
        s[size_t(40 * k)] *= 1e-30f;
        s[size_t(40 * k + 1)] = -0.0f;
    }
    std::vector<float> a(kN), b(kN), inPlace = s;
    baseline.inverse(s.data(), a.data());
    wide.inverse(s.data(), b.data());
    // A byte comparison also tells -0.0 from 0.0, which a comparison of float values would take as
    // equal.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(float) * kN));
    wide.inverse(inPlace.data(), inPlace.data());
    EXPECT_EQ(0, std::memcmp(a.data(), inPlace.data(), sizeof(float) * kN));

    // And the forward transform, of noise with tiny samples and signed zeros.
    std::vector<float> x = noise(4);
    for (int n = 0; n < 64; ++n) {
        x[size_t(60 * n)] *= 1e-30f;
        x[size_t(60 * n + 1)] = -0.0f;
    }
    std::vector<float> forwardBaseline(2 * kBins), forwardWide(2 * kBins);
    baseline.forward(x.data(), forwardBaseline.data());
    wide.forward(x.data(), forwardWide.data());
    EXPECT_EQ(0, std::memcmp(forwardBaseline.data(), forwardWide.data(), sizeof(float) * 2 * kBins));
    // This overwrites the input, so it must stay after the two calls that read x.
    wide.forward(x.data(), x.data());
    EXPECT_EQ(0, std::memcmp(forwardBaseline.data(), x.data(), sizeof(float) * 2 * kBins));
}

TEST(SpectralTables, WindowsAndHopAdvance)
{
    const SpectralTables& t = SpectralTables::instance();
    // The analysis window peaks in the middle of the frame and is almost zero at its edge, so a
    // frame's ends add next to nothing.
    EXPECT_NEAR(t.kaiser[2047], 1.0, 1e-3);
    EXPECT_LT(t.kaiser[0], 1e-4);
    // The four overlapping H K products sum to the root of their Hann sum: 1.056..1.079.
    for (int j = 0; j < kN / 4; j += 31) {
        // Frames start 1024 samples apart, a quarter of their length, so an output sample is
        // covered by four of them, at window positions j, j + 1024, j + 2048 and j + 3072.
        double sum = 0.0, unity = 0.0;
        for (int m = 0; m < 4; ++m) {
            sum += double(t.synthesis[j + 1024 * m]) * t.kaiser[j + 1024 * m];
            unity += double(t.synthesisUnity[j + 1024 * m]) * t.kaiser[j + 1024 * m];
        }
        EXPECT_GT(sum, 1.05);
        EXPECT_LT(sum, 1.08);
        // The unity window's products sum to about 1/4, which cancels the fourfold gain of a
        // forward and inverse pair.
        EXPECT_NEAR(4.0 * unity, 1.0, 0.011) << j;
    }
    // Cosine and sine of each bin's phase advance over one hop, interleaved. Bin k turns by 2 pi
    // (k + 1/2) * 1024 / 4096, which is pi/4 for bin 0 and 3 pi/4 for bin 1, whose sine is entry
    // 3.
    EXPECT_NEAR(t.advance[0], std::cos(M_PI / 4.0), 1e-6);
    EXPECT_NEAR(t.advance[3], std::sin(3.0 * M_PI / 4.0), 1e-6);
}

using spectral::spectralWarp;

TEST(SpectralWarp, ModesThatKeepTheSpectrumAtAmountZero)
{
    const std::vector<float> in = spectrum(3);
    const std::vector<float> previous = spectrum(4);
    // Only modes whose neutral setting is amount 0 belong here. Pitch Shift, for one, is neutral
    // at 0.5 and is checked separately below.
    const int modes[] = {spectral::kSmear,
                         spectral::kAddharmonics,
                         spectral::kAddsubharmonics,
                         spectral::kGate,
                         spectral::kRobotize,
                         spectral::kSpectralShift,
                         spectral::kMirror,
                         spectral::kPeakOctaveUp,
                         spectral::kPeakOctaveDown,
                         spectral::kPeakHarmUp,
                         spectral::kPeakHarmDown,
                         spectral::kPeakHarmSweep,
                         spectral::kSpectralPhaseTwist};
    std::vector<float> work(2 * kBins);
    for (int mode : modes) {
        std::vector<float> r = in;
        spectralWarp(r.data(), work.data(), mode, 0.0f, 0.0f, previous.data());
        EXPECT_LT(largestDifference(r, in), 1e-6) << mode;
    }
    // Harm Sweep waits for an amount of 0.25/63; Pitch Shift at the middle moves every bin to itself.
    std::vector<float> r = in;
    // The amount is 0.225/63, just under the threshold, so the spectrum must come back untouched
    // and the difference is exactly 0, with no allowance for rounding.
    spectralWarp(r.data(), work.data(), spectral::kPeakHarmSweep, 0.9f * 0.25f / 63.0f, 0.0f,
                 previous.data());
    EXPECT_EQ(largestDifference(r, in), 0.0);
    r = in;
    spectralWarp(r.data(), work.data(), spectral::kSpectralPitchShiftNew, 0.5f, 0.0f, previous.data());
    EXPECT_LT(largestDifference(r, in), 1e-6);
    // Smear at 1 takes the previous spectrum whole.
    r = in;
    spectralWarp(r.data(), work.data(), spectral::kSmear, 1.0f, 0.0f, previous.data());
    EXPECT_LT(largestDifference(r, previous), 1e-6);
}

TEST(SpectralWarp, PeakFollowGateAndHarmSweepKeepWhatTheyShould)
{
    std::vector<float> in = spectrum(5);
    // The other bins have magnitudes of at most about 1, so 5.0 makes bin 700 the peak beyond
    // doubt and the expected bins below can be written as constants.
    in[2 * 700] = 5.0f;  // the strongest bin
    in[2 * 700 + 1] = 0.0f;
    std::vector<float> work(2 * kBins);
    // Lists the bins that are not silent. Both parts are tested, because a bin with a phase near a
    // quarter turn has hardly any real part.
    const auto kept = [](const std::vector<float>& r) {
        std::vector<int> bins;
        for (int k = 0; k < kBins; ++k)
            if (r[size_t(2 * k)] != 0.0f || r[size_t(2 * k + 1)] != 0.0f)
                bins.push_back(k);
        return bins;
    };
    std::vector<float> r = in;
    spectralWarp(r.data(), work.data(), spectral::kPeakFollow, 1.0f, 0.0f, nullptr);
    // At full amount Peak Follow leaves the peak and the bin just below it, while Gate leaves the
    // peak alone.
    EXPECT_EQ(kept(r), (std::vector<int>{699, 700}));
    r = in;
    spectralWarp(r.data(), work.data(), spectral::kGate, 1.0f, 0.0f, nullptr);
    EXPECT_EQ(kept(r), (std::vector<int>{700}));
    // Harm Sweep at a = 1.26 clears everything from 1.26 times the peak bin up (bin 882), then
    // writes the peak's spectrum to every other bin there.
    r = in;
    spectralWarp(r.data(), work.data(), spectral::kPeakHarmSweep, 0.26f / 63.0f, 0.0f, nullptr);
    for (int k = 883; k < kBins; k += 2)
        ASSERT_EQ(r[size_t(2 * k)], 0.0f) << k;
    // The copies are scaled by the amount itself: 0.26/63 * 5 is about 0.0206. The bins below 882
    // must keep their exact values.
    EXPECT_NEAR(r[2 * 882], 0.26f / 63.0f * in[2 * 700], 1e-6);
    EXPECT_EQ(largestDifference(std::vector<float>(r.begin(), r.begin() + 2 * 882),
                                std::vector<float>(in.begin(), in.begin() + 2 * 882)),
              0.0);
}

TEST(SpectralWarp, ShepardPeriodFollowsTheVariation)
{
    // The share of each octave band that passes repeats every 2g octaves: one octave at variation
    // 0, two at 1.
    const auto passing = [](const std::vector<float>& r, int band) {
        // Band b covers bins 2^b up to 2^(b+1) - 1, so band 5 is bins 32 to 63. With an input of
        // ones, a real part above 0.5 means that the bin passed.
        int count = 0;
        for (int k = 1 << band; k < (2 << band); ++k)
            count += r[size_t(2 * k)] > 0.5f ? 1 : 0;
        return double(count) / double(1 << band);
    };
    for (int mode : {int(spectral::kShepardNarrow), int(spectral::kShepardFilter)})
        for (const auto& [variation, octaves] : {std::pair{0.0f, 1}, std::pair{1.0f, 2}}) {
            std::vector<float> r(2 * kBins, 1.0f), work(2 * kBins);
            spectralWarp(r.data(), work.data(), mode, 0.3f, variation, nullptr);
            EXPECT_EQ(r[0], 0.0f);
            EXPECT_EQ(r[2], 0.0f);
            // Lower bands have too few bins for the tolerance: one bin more or less is 1/32 =
            // 0.031 in band 5 but 1/16 = 0.063 in band 4. Band 10, bins 1024 to 2047, is the last.
            for (int band = 5; band + octaves <= 10; ++band)
                EXPECT_NEAR(passing(r, band), passing(r, band + octaves), 0.04) << mode << " " << variation;
            // A pattern that repeats every octave also repeats every two, so the loop above cannot
            // tell them apart. Neighbouring octaves must therefore differ somewhere.
            if (octaves == 2) {
                EXPECT_GT(std::fabs(passing(r, 6) - passing(r, 7)) + std::fabs(passing(r, 7) - passing(r, 8)),
                          0.05)
                    << mode;
            }
        }
}

TEST(SpectralWarp, OddPeaksOfTheOctaveDownModesRoundTheTargetDown)
{
    std::vector<float> r(2 * kBins, 0.0f), work(2 * kBins);
    r[2 * 301] = 1.0f;  // odd peak: bin 301 lands at float index 301, bin 150
    spectralWarp(r.data(), work.data(), spectral::kPeakOctaveDown, 1.0f, 0.0f, nullptr);
    EXPECT_FLOAT_EQ(r[2 * 150], 1.0f);
    // Writing the pair at float index 301 without rounding down to 300 would put the real part
    // here, in the imaginary slot of bin 150.
    EXPECT_FLOAT_EQ(r[2 * 150 + 1], 0.0f);
}

TEST(SpectralWarp, PartialsKeepTheirFrequencyAtNeutralSettings)
{
    std::vector<float> envelope(kBins, 10.0f);
    spectral::Partial one[1] = {{100.0f, 0.0245f, 0.0f, 0.0f}};
    // Detune is neutral at amount 0.5. The partial is warped in place and used again for Spread,
    // so that check relies on this call leaving the frequency as it was.
    spectral::warpPartials(spectral::kDetune, 0.5f, 0.5f, one, 1, envelope.data());
    EXPECT_FLOAT_EQ(one[0].frequency, 0.0245f);
    // Spread's exponent is 1 at amount 0.5.
    spectral::warpPartials(spectral::kSpread, 0.5f, 0.3f, one, 1, envelope.data());
    EXPECT_NEAR(one[0].frequency, 0.0245f, 1e-7);
    // Detune moves the partials above the reference up by its ratio, never below the reference.
    spectral::Partial three[3] = {{10.0f, 0.01f, 0, 0}, {20.0f, 0.02f, 0, 0}, {30.0f, 0.03f, 0, 0}};
    spectral::warpPartials(spectral::kDetune, 1.0f, 0.5f, three, 3, envelope.data());
    EXPECT_FLOAT_EQ(three[0].frequency, 0.01f);
    // Full amount gives a ratio of 4, two octaves up: 0.02 becomes 0.08 and 0.03 becomes 0.12,
    // while the lowest partial stays at 0.01.
    EXPECT_FLOAT_EQ(three[1].frequency, 0.08f);
    EXPECT_FLOAT_EQ(three[2].frequency, 0.12f);
}

// On a spectrum of phase 0 every spectral warp gives bins whose magnitudes are what the magnitude
// form gives from the magnitudes: same bins moved, scaled and mixed.
TEST(SpectralWarp, MagnitudeFormMatchesTheComplexFormsMagnitudes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    std::vector<float> magnitudes(kBins), previousMagnitudes(kBins);
    for (int k = 0; k < kBins; ++k) {
        // The product of two draws favours low levels, and every 37th bin from bin 5 on can reach
        // four times as high, which gives the peak-seeking modes clear peaks to find.
        magnitudes[size_t(k)] = level(random) * level(random) * (k % 37 == 5 ? 4.0f : 1.0f);
        previousMagnitudes[size_t(k)] = level(random);
    }
    const auto complexOf = [](const std::vector<float>& m) {
        std::vector<float> r(2 * m.size(), 0.0f);
        for (size_t k = 0; k < m.size(); ++k)
            r[2 * k] = m[k];
        return r;
    };
    const std::vector<float> previous = complexOf(previousMagnitudes);
    // The loop steps through the mode numbers from Smear to Formant Shift, so a mode added between
    // them is tested without a change here and needs both forms.
    for (int mode = spectral::kSmear; mode <= spectral::kSpectralFormantShift; ++mode)
        for (const float x : {0.3f, 0.8f})
            for (const float c : {0.0f, 0.6f}) {
                std::vector<float> r = complexOf(magnitudes), s(2 * kBins);
                std::vector<float> m = magnitudes, t(kBins);
                spectralWarp(r.data(), s.data(), mode, x, c, previous.data());
                spectral::spectralWarpMagnitudes(m.data(), t.data(), mode, x, c, previousMagnitudes.data());
                // Signs are dropped on both sides, by hypot and fabs, so a bin that one form
                // leaves negative still matches.
                for (int k = 0; k < kBins; ++k)
                    ASSERT_NEAR(std::hypot(r[size_t(2 * k)], r[size_t(2 * k + 1)]), std::fabs(m[size_t(k)]),
                                1e-5)
                        << mode << " x " << x << " c " << c << " bin " << k;
            }
}

TEST(SpectralBands, LimitsAndShape)
{
    const std::vector<float> in = spectrum(6);
    struct Case
    {
        int lo, hi;
        bool smooth;
        int silentBelow, silentFrom;  // hard limits: bins outside [below, from) silent
    };
    // The lower limit is kept and the upper one is not: with 100 and 900, bin 100 sounds and bin
    // 900 is silent. Equal or crossed limits leave no band, which the pair 2048, 0 expresses by
    // making the silence condition true for all bins.
    const Case cases[] = {{100, 900, false, 100, 900},
                          {0, 2048, false, 0, 2048},
                          {500, 500, false, 2048, 0},
                          {900, 100, false, 2048, 0}};
    for (const Case& c : cases) {
        std::vector<float> r = in;
        // The last argument is the number of floats per bin: 2 for a complex spectrum, 1 for plain
        // magnitudes as in the smooth cases below.
        spectral::applyBandLimits(r.data(), c.lo, c.hi, c.smooth, 2);
        for (int k = 0; k < kBins; ++k) {
            const bool silent = k < c.silentBelow || k >= c.silentFrom;
            const float expected = silent ? 0.0f : in[size_t(2 * k)];
            ASSERT_EQ(r[size_t(2 * k)], expected) << c.lo << " " << c.hi << " " << k;
        }
    }
    // Smooth limits are -3 dB at their bins and never silence.
    std::vector<float> ones(kBins, 1.0f);
    spectral::applyBandLimits(ones.data(), 200, 1000, true, 1);
    EXPECT_NEAR(ones[200], std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(ones[1000], std::sqrt(0.5), 1e-2);
    std::vector<float> crossed(kBins, 1.0f);
    spectral::applyBandLimits(crossed.data(), 1000, 200, true, 1);
    // Unlike hard limits, crossed smooth ones only attenuate. Bin 0 is left out of this check.
    EXPECT_GT(*std::min_element(crossed.begin() + 1, crossed.end()), 0.0f);

    // Shape: 0.5 everywhere or wet 0 leaves the spectrum alone; 1.0 raises it 8 times.
    for (const auto& [value, wet, gain] : {std::tuple{0.5f, 1.0, 1.0}, std::tuple{1.0f, 0.0, 1.0},
                                           std::tuple{1.0f, 1.0, 8.0}, std::tuple{0.0f, 1.0, 0.0}}) {
        std::vector<float> table(kBins, value);
        std::vector<float> r = in;
        spectral::spectralFrameShape(r.data(), table.data(), 0.0, wet, 2);
        // Both parts of a bin get the same gain, so the shape changes levels and not phases. A
        // gain of 8 is 18.06 dB.
        for (int i = 0; i < 2 * kBins; ++i)
            ASSERT_NEAR(r[size_t(i)], gain * in[size_t(i)], 1e-5) << value << " " << wet << " " << i;
    }
    // The shift moves the table along log frequency by up to 1024 entries.
    std::vector<float> step(kBins, 0.5f);
    std::fill(step.begin() + 1500, step.end(), 0.0f);
    std::vector<float> a(kBins, 1.0f), b(kBins, 1.0f);
    spectral::spectralFrameShape(a.data(), step.data(), 0.0, 1.0, 1);
    spectral::spectralFrameShape(b.data(), step.data(), -0.5, 1.0, 1);
    // Finds the first bin that is exactly zero and answers the array's length if there is none.
    const auto firstSilent = [](const std::vector<float>& r) {
        return int(std::find(r.begin(), r.end(), 0.0f) - r.begin());
    };
    // A negative shift moves the table's silent part down. At -0.5 the edge must fall to less than
    // a quarter of its bin number, more than two octaves.
    EXPECT_LT(firstSilent(b), firstSilent(a) / 4);
}

}  // namespace
