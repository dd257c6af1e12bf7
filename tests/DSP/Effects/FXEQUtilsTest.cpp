// The equaliser and the utility: responses by FFT with their smoothers settled.
#include "DSP/Filters/FilterSpectrum.h"

#include "source/DSP/Effects/VellEQ.h"
#include "source/DSP/Effects/VellUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

// The left output's response to the left input (right input = rightSign x left), after one
// second of silence lets the smoothers settle.
template <typename Effect>
FilterSpectrum responseOf(Effect& effect, const std::vector<double>& params, float rightSign = 1.0f)
{
    effect.setSampleRate(static_cast<float>(kRate));
    effect.clear();
    std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
    for (size_t i = 0; i < l.size(); i += 64)
        effect.process(&l[i], &r[i], 64, params.data(), FXProcessContext{});
    return FilterSpectrum(
        [&](float* b, int n) {
            std::vector<float> right(b, b + n);
            for (float& v : right)
                v *= rightSign;
            for (int i = 0; i < n; i += 64)
                effect.process(b + i, right.data() + i, 64, params.data(), FXProcessContext{});
        },
        kRate);
}

// The gain in dB of a steady sine at `hz` (after two seconds).
template <typename Effect>
double sineGainDb(Effect& effect, const std::vector<double>& params, double hz)
{
    effect.setSampleRate(static_cast<float>(kRate));
    effect.clear();
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 144000; ++i) {
        const auto s = static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * i / kRate));
        float l = s, r = s;
        effect.process(&l, &r, 1, params.data(), FXProcessContext{});
        if (i >= 96000) {
            in += static_cast<double>(s) * s;
            out += static_cast<double>(l) * l;
        }
    }
    return 10.0 * std::log10(out / in);
}

std::vector<double> eqDefaults()
{
    return {1.0, 0.333, 0.666, 0.6, 0.6, 0.5, 0.5, 0.0, 0.0, 0.5};
}

double normalizedOfHz(double hz)
{
    return std::log(hz / 21.533201) / 6.8338914;
}

}  // namespace

// Bells peak at their frequency with gain A^2; shelves reach A^2 at their end and stay at 1 at the
// other; defaults pass the signal; level 1 is +12 dB.
TEST(VellEQ, BellsShelvesAndLevel)
{
    struct Case
    {
        const char* name;
        bool high;
        double type;
        double db;
        double q;
    };
    const Case cases[] = {
        {"bell +12 Q 0.5", false, 0.5, 12.0, 0.5}, {"bell -12 Q 1", false, 0.5, -12.0, 1.0},
        {"bell +24 Q 1", true, 0.5, 24.0, 1.0},    {"bell -24 Q 0.5", true, 0.5, -24.0, 0.5},
        {"low shelf +12", false, 0.0, 12.0, 0.6},  {"low shelf -24", false, 0.0, -24.0, 0.6},
        {"high shelf +24", true, 0.0, 24.0, 0.6},  {"high shelf -12", true, 0.0, -12.0, 0.6},
    };
    const double hz = 1000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> p = eqDefaults();
        const int band = c.high ? 1 : 0;
        p[static_cast<size_t>(VellEQ::kParamFreq1 + band)] = normalizedOfHz(hz);
        p[static_cast<size_t>(VellEQ::kParamReso1 + band)] = c.q;
        p[static_cast<size_t>(VellEQ::kParamGain1 + band)] = (c.db + 24.0) / 48.0;
        p[static_cast<size_t>(VellEQ::kParamType1 + band)] = c.type;
        VellEQ eq(0);
        const FilterSpectrum r = responseOf(eq, p);
        if (c.type == 0.5) {
            if (c.db > 0) {
                EXPECT_NEAR(r.peakHz(200.0, 5000.0) / hz, 1.0, 0.01);
            } else
                EXPECT_NEAR(r.minDb(200.0, 5000.0), r.dbAt(hz), 0.05);
            // The gain at f from a steady sine (narrow peaks fall between FFT bins).
            VellEQ sine(0);
            EXPECT_NEAR(sineGainDb(sine, p, 21.533201 * std::exp(6.8338914 * normalizedOfHz(hz))), c.db, 0.1);
        } else {
            const double far = c.high ? 20.0 : 20000.0, near = c.high ? 23000.0 : 5.0;
            EXPECT_NEAR(r.dbAt(near), c.db, 0.05);
            EXPECT_NEAR(r.dbAt(far), 0.0, 0.05);
        }
    }

    VellEQ eq(0);
    EXPECT_NEAR(responseOf(eq, eqDefaults()).dbAt(500.0), 0.0, 5e-3);
    std::vector<double> loud = eqDefaults();
    loud[VellEQ::kParamLevelOut] = 1.0;
    EXPECT_NEAR(responseOf(eq, loud).dbAt(500.0), 12.04, 0.01);
}

// The low band's cut is a resonant high-pass: Q 0.6 gives Q = 2.549, peaking at Q / sqrt(1 - 1/4Q^2).
TEST(VellEQ, CutIsResonantHighPass)
{
    std::vector<double> p = eqDefaults();
    p[VellEQ::kParamFreq1] = normalizedOfHz(500.0);
    p[VellEQ::kParamType1] = 1.0;
    VellEQ eq(0);
    const FilterSpectrum r = responseOf(eq, p);
    const double q = 18.9 * std::pow(0.6, 4.0) + 0.1;
    EXPECT_NEAR(r.dbAt(r.peakHz(100.0, 5000.0)), 20.0 * std::log10(q / std::sqrt(1.0 - 1.0 / (4.0 * q * q))),
                0.1);
    EXPECT_LT(r.dbAt(50.0), -35.0);
    EXPECT_NEAR(r.dbAt(15000.0), 0.0, 0.1);
}

std::vector<double> utilsDefaults()
{
    return {1.0, 1.0, 0.5, 0.5, 0.5, 0.0, 0.5, 0.0, 1.0, 0.0, 0.0};
}

// Mono Side at 90 Hz removes the side below it; defaults pass; width 0 folds to mono; balance
// and polarity scale the channels.
TEST(VellUtils, SideCutWidthBalance)
{
    VellUtils utils(0);
    std::vector<double> p = utilsDefaults();
    p[VellUtils::kParamLFMono] = 1.0;
    const FilterSpectrum side = responseOf(utils, p, -1.0f);
    EXPECT_LT(side.dbAt(45.0), -24.0);
    EXPECT_NEAR(side.dbAt(2000.0), 0.0, 0.1);
    const FilterSpectrum mid = responseOf(utils, p, 1.0f);
    EXPECT_NEAR(mid.dbAt(45.0), 0.0, 0.1);
    EXPECT_NEAR(responseOf(utils, utilsDefaults(), -1.0f).dbAt(45.0), 0.0, 0.1);

    struct Case
    {
        const char* name;
        int index;
        double value;
        float inL, inR, outL, outR;
    };
    const Case cases[] = {
        {"width 0", VellUtils::kParamWidth, 0.0, 1.0f, 0.5f, 0.75f, 0.75f},
        {"balance left", VellUtils::kParamBalance, 0.0, 1.0f, 0.5f, 1.0f, 0.0f},
        {"balance centre", VellUtils::kParamBalance, 0.5, 1.0f, 0.5f, 1.0f, 0.5f},
        {"polarity left", VellUtils::kParamPolarityL, 1.0, 1.0f, 0.5f, -1.0f, 0.5f},
        {"wet 0", VellUtils::kParamWet, 0.0, 1.0f, 0.5f, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> q = utilsDefaults();
        q[static_cast<size_t>(c.index)] = c.value;
        VellUtils u(0);
        u.setSampleRate(static_cast<float>(kRate));
        // A 1 kHz sine through the settled smoothers: the output's projection on it per channel.
        double projL = 0.0, projR = 0.0, norm = 0.0;
        for (int i = 0; i < 9600; ++i) {
            const auto s = static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * i / kRate));
            float l = c.inL * s, r = c.inR * s;
            u.process(&l, &r, 1, q.data(), FXProcessContext{});
            if (i >= 4800) {
                projL += l * s;
                projR += r * s;
                norm += s * s;
            }
        }
        const float l = static_cast<float>(projL / norm), r = static_cast<float>(projR / norm);
        EXPECT_NEAR(l, c.outL, 0.02f);
        EXPECT_NEAR(r, c.outR, 0.02f);
    }
}
