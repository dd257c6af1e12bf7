// The frequency shifter at 48 kHz: sidebands by interpolated spectral peaks, the Hilbert pair's
// quadrature at 44.1 kHz, repeats stepping down through the feedback delay, the synced delay rule,
// and the note-start restart of its oscillator.
#include "DSP/Effects/EffectTestSupport.h"

#include "source/DSP/Effects/HilbertPair.h"
#include "source/DSP/Effects/SyncedTime.h"
#include "source/DSP/Effects/VellBode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace effect_test;

namespace {

// Magnitude of the Hann-windowed spectrum of x[from..to) at a frequency.
double magnitudeAt(const std::vector<float>& x, size_t from, size_t to, double hz, double rate = kRate)
{
    double re = 0.0, im = 0.0;
    const double n = static_cast<double>(to - from);
    for (size_t i = from; i < to; ++i) {
        const double k = static_cast<double>(i - from);
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * k / n);
        const double a = kTwoPi * hz * k / rate;
        re += w * x[i] * std::cos(a);
        im -= w * x[i] * std::sin(a);
    }
    return std::hypot(re, im);
}

// The frequency of the largest magnitude near `around`: a 0.5 Hz scan, then golden-section steps.
double peakNear(const std::vector<float>& x, size_t from, size_t to, double around, double span)
{
    double best = around;
    double bestMagnitude = -1.0;
    for (double f = around - span; f <= around + span; f += 0.5) {
        const double m = magnitudeAt(x, from, to, f);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = f;
        }
    }
    double lo = best - 0.5, hi = best + 0.5;
    const double ratio = 0.6180339887498949;
    for (int i = 0; i < 30; ++i) {
        const double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
        if (magnitudeAt(x, from, to, a) > magnitudeAt(x, from, to, b))
            hi = b;
        else
            lo = a;
    }
    return 0.5 * (lo + hi);
}

std::vector<double> shiftParams(const VellBode& bode, double hz)
{
    std::vector<double> p = defaultsOf(bode);
    // Range 1 kHz (0.1 x 50000^x), Shift as a percentage of it.
    p[VellBode::kParamRange] = std::log(10000.0) / std::log(50000.0);
    p[VellBode::kParamShift] = 0.5 + hz / 2000.0;
    return p;
}

}  // namespace

// A 1 kHz sine into both inputs: the left output (A) carries 1 kHz - f, the right (B) 1 kHz + f,
// each within 0.1 Hz, with the other sideband and the carrier at least 60 dB down.
TEST(VellBode, ShiftsEachChannelOneWay)
{
    for (const double f : {10.0, 100.0, 700.0, -300.0}) {
        VellBode bode(0);
        const std::vector<double> p = shiftParams(bode, f);
        settle(bode, p, 24000);
        EXPECT_NEAR(bode.shiftHz(), f, 1e-3) << f;
        std::vector<float> l = sine(1000.0, 48000), r = l;
        render(bode, l, r, p);
        const struct
        {
            const std::vector<float>& out;
            double wanted, other;
        } channels[] = {{l, 1000.0 - f, 1000.0 + f}, {r, 1000.0 + f, 1000.0 - f}};
        for (const auto& c : channels) {
            const double peak = peakNear(c.out, 4800, 48000, c.wanted, 3.0);
            EXPECT_NEAR(peak, c.wanted, 0.1) << f;
            const double top = magnitudeAt(c.out, 4800, 48000, c.wanted);
            EXPECT_LT(20.0 * std::log10(magnitudeAt(c.out, 4800, 48000, c.other) / top), -60.0) << f;
            EXPECT_LT(20.0 * std::log10(magnitudeAt(c.out, 4800, 48000, 1000.0) / top), -60.0) << f;
        }
    }
}

// At 44.1 kHz the pair's outputs stay 90 degrees apart (im leading) within 0.005 degrees with unit
// gain from 20 Hz to 15 kHz: measured by fitting sines to long runs.
TEST(HilbertPair, QuadratureAt44k)
{
    for (const double hz : {20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0}) {
        HilbertPair pair;
        const int n = 88200;
        double reS = 0, reC = 0, imS = 0, imC = 0;
        for (int i = 0; i < n; ++i) {
            const double a = kTwoPi * hz * i / 44100.0;
            double re = 0.0, im = 0.0;
            pair.process(std::sin(a), re, im);
            if (i >= n / 2) {
                reS += re * std::sin(a);
                reC += re * std::cos(a);
                imS += im * std::sin(a);
                imC += im * std::cos(a);
            }
        }
        const double scale = 2.0 / (n / 2);
        const double reAmp = std::hypot(reS, reC) * scale, imAmp = std::hypot(imS, imC) * scale;
        double lead = (std::atan2(imC, imS) - std::atan2(reC, reS)) * 180.0 / 3.141592653589793;
        lead = std::remainder(lead, 360.0);
        EXPECT_NEAR(lead, 90.0, 0.005) << hz;
        EXPECT_NEAR(reAmp, 1.0, 1e-3) << hz;
        EXPECT_NEAR(imAmp, 1.0, 1e-3) << hz;
    }
}

// Feedback 1 with Pan at -100 % (A only): each repeat passes the shifter again and comes back
// f lower.
TEST(VellBode, RepeatsStepDown)
{
    VellBode bode(0);
    std::vector<double> p = shiftParams(bode, 100.0);
    p[VellBode::kParamFeedback] = 1.0;
    p[VellBode::kParamDelayBalance] = 0.0;
    // 0.2 s: (x^5) x 4.9995 + 0.0005.
    p[VellBode::kParamDelayTime] = std::pow((0.2 - 0.0005) / 4.9995, 0.2);
    settle(bode, p, 24000);
    const int period = static_cast<int>(bode.delaySamples());
    EXPECT_NEAR(bode.delaySamples(), 48000.0 * (0.2 - 0.00027) - 11.0, 1.0);
    std::vector<float> l = sine(1000.0, 4 * period), r = l;
    for (size_t i = 4000; i < l.size(); ++i)
        l[i] = r[i] = 0.0f;
    render(bode, l, r, p);
    for (int pass = 0; pass < 3; ++pass) {
        const auto from = static_cast<size_t>(pass * period + 500), to = from + 3000;
        EXPECT_NEAR(peakNear(l, from, to, 900.0 - 100.0 * pass, 40.0), 900.0 - 100.0 * pass, 3.0) << pass;
    }
}

// The synced note lengths: a sixteenth at t = 0.5 and six beats at t = 1 (120 BPM), and dotted
// and triplet steps between.
TEST(SyncedTime, NoteLengths)
{
    const double cases[][3] = {{0.5, 120.0, 0.125},
                               {1.0, 120.0, 3.0},
                               {0.0, 120.0, 0.5 / 96.0 * 1.0},
                               {0.5, 60.0, 0.25},
                               {0.5 + 1.0 / 28.0, 120.0, 0.125 * 4.0 / 3.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(syncedNoteSeconds(c[0], c[1]), c[2], 1e-12) << c[0] << " " << c[1];
}

// Retrig: every note start puts the oscillator back to the same start state; Shift 0 holds it.
TEST(VellBode, RetriggerRestartsTheOscillator)
{
    VellBode bode(0);
    const std::vector<double> p = shiftParams(bode, 100.0);
    settle(bode, p, 4800);
    bode.retrigger();
    const double q0 = bode.oscillator().q(), p0 = bode.oscillator().p();
    EXPECT_NEAR(q0, std::cos(3.141592653589793 * 100.0 / kRate), 1e-12);
    EXPECT_NEAR(p0, -std::sin(3.141592653589793 * 100.0 / kRate), 1e-12);
    std::vector<float> l = noise(777), r = l;
    render(bode, l, r, p);
    EXPECT_GT(std::fabs(bode.oscillator().q() - q0), 1e-3);
    bode.retrigger();
    EXPECT_EQ(bode.oscillator().q(), q0);
    EXPECT_EQ(bode.oscillator().p(), p0);
    EXPECT_NEAR(std::hypot(q0, p0), 1.0, 1e-12);
}
