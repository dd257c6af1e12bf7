// The convolution effect: its output against a direct convolution, the shaping of the impulse
// (size, rate ratio, padding and the 40 s cut, attack, decay, damping, minimum phase), the tone
// control's response, rebuilding from the worker, offline and after a rate change, and what
// passes while no impulse is there.
#include "EffectTestSupport.h"

#include "sdk/fft/Fft.h"
#include "source/DSP/Effects/Convolution/MinimumPhase.h"
#include "source/DSP/Effects/ToneFilter.h"
#include "source/DSP/Effects/VellConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using effect_test::kRate;
using Channels = std::vector<std::vector<float>>;

// Noise under an exponential decay of `tau` samples.
std::vector<float> decayingNoise(int32_t frames, uint32_t seed, double tau)
{
    std::vector<float> s = effect_test::noise(frames, seed);
    for (int32_t i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] *= static_cast<float>(std::exp(-i / tau));
    return s;
}

// A single pulse at `at` in `frames` samples.
std::vector<float> pulseAt(int32_t frames, int32_t at)
{
    std::vector<float> s(static_cast<size_t>(frames), 0.0f);
    s[static_cast<size_t>(at)] = 1.0f;
    return s;
}

// An effect at 48 kHz with its parameter block; Wet 100 % unless told.
struct Conv
{
    VellConv effect{0};
    std::vector<double> params = effect_test::defaultsOf(effect);

    explicit Conv(double wet = 1.0)
    {
        params[VellConv::kParamWet] = wet;
        effect.setSampleRate(static_cast<float>(kRate));
        effect.clear();
    }
    void render(std::vector<float>& l, std::vector<float>& r) { effect_test::render(effect, l, r, params); }
    // Silence until the mix smoother holds its targets.
    void settle()
    {
        std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
        render(l, r);
    }
    // The shaped impulse the worker builds for the current knobs (the worker itself stopped).
    const VellConv::convolverir& shapedNow()
    {
        effect.stopWorker();
        std::vector<float> l(1, 0.0f), r(1, 0.0f);
        render(l, r);  // publishes the knobs
        effect.runWorkerPass();
        return *effect.engine()->mailbox;
    }
};

double peakOf(const std::vector<float>& v)
{
    double p = 0.0;
    for (float x : v)
        p = std::max(p, std::fabs(static_cast<double>(x)));
    return p;
}

// Energy-weighted mean time of an impulse, in samples.
double centroid(const float* p, int32_t n)
{
    double e = 0.0, t = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        e += double(p[i]) * p[i];
        t += i * double(p[i]) * p[i];
    }
    return t / e;
}

TEST(VellConv, WetOutputIsTheNormalisedImpulseConvolvedWithTheInput)
{
    // Size 0.5 at the effect's own rate: the impulse is copied, normalised to a peak of 1, and
    // the input reaches it one sample late (the pre-delay) times the IR gain.
    struct Case
    {
        const char* what;
        Channels impulse;
    };
    const Case cases[] = {
        {"mono, 3000 frames", {decayingNoise(3000, 3, 600.0)}},
        {"stereo, 1500 frames", {decayingNoise(1500, 5, 300.0), decayingNoise(1500, 9, 200.0)}},
        {"mono, 40 frames (padded to 256)", {decayingNoise(40, 4, 10.0)}},
    };
    for (const Case& c : cases) {
        Conv conv;
        ASSERT_TRUE(conv.effect.installImpulse(c.impulse, static_cast<float>(kRate))) << c.what;
        conv.effect.stopWorker();
        conv.settle();
        const auto n = 6000;
        std::vector<float> inL = effect_test::noise(n, 21), inR = effect_test::noise(n, 22);
        std::vector<float> outL = inL, outR = inR;
        conv.render(outL, outR);

        const double gain = std::pow(10.0, 2.0 * 0.4 - 1.7);
        double peak = 0.0;
        for (const auto& channel : c.impulse)
            peak = std::max(peak, peakOf(channel));
        for (int side = 0; side < 2; ++side) {
            const std::vector<float>& h = c.impulse[c.impulse.size() == 2 ? static_cast<size_t>(side) : 0];
            const std::vector<float>& in = side == 0 ? inL : inR;
            const std::vector<float>& out = side == 0 ? outL : outR;
            std::vector<double> expected(static_cast<size_t>(n), 0.0);
            for (int32_t t = 0; t < n; ++t) {
                double y = 0.0;
                for (int32_t k = 0; k < static_cast<int32_t>(h.size()) && k < t; ++k)
                    y += double(h[static_cast<size_t>(k)]) / peak * in[static_cast<size_t>(t - 1 - k)];
                expected[static_cast<size_t>(t)] = y * gain;
            }
            // The mix smoother settles to within float steps of its targets (~1e-4): the overall
            // gain is checked to that, the shape of the output to 1e-5 of its peak.
            double cross = 0.0, power = 0.0, scale = 0.0, worst = 0.0;
            for (int32_t t = 0; t < n; ++t) {
                cross += expected[static_cast<size_t>(t)] * out[static_cast<size_t>(t)];
                power += expected[static_cast<size_t>(t)] * expected[static_cast<size_t>(t)];
                scale = std::max(scale, std::fabs(expected[static_cast<size_t>(t)]));
            }
            const double smootherGain = cross / power;
            EXPECT_NEAR(smootherGain, 1.0, 3e-4) << c.what;
            for (int32_t t = 0; t < n; ++t)
                worst = std::max(worst, std::fabs(expected[static_cast<size_t>(t)] * smootherGain -
                                                  out[static_cast<size_t>(t)]));
            EXPECT_LT(worst, 1e-5 * scale) << c.what << " side " << side;
        }
    }
}

TEST(VellConv, WithoutAnImpulseTheInputStandsInForTheWetSignal)
{
    // (wet + dry gain) x 4 level^2: the defaults give about 1.086.
    struct Case
    {
        double wet, level, factor;
    };
    const Case cases[] = {
        {0.2, 0.5, 0.0954915 + 0.9908815}, {1.0, 0.5, 1.0}, {0.0, 0.5, 1.0}, {0.5, 1.0, 5.0}};
    for (const Case& c : cases) {
        Conv conv(c.wet);
        conv.params[VellConv::kParamLevelOut] = c.level;
        conv.settle();
        std::vector<float> l(100, 0.5f), r(100, -0.25f);
        conv.render(l, r);
        // To the mix smoother's float resolution.
        EXPECT_NEAR(l.back(), 0.5 * c.factor, 3e-4 * 0.5 * c.factor) << c.wet;
        EXPECT_NEAR(r.back(), -0.25 * c.factor, 3e-4 * 0.25 * c.factor) << c.wet;
    }
    // Wet 0 with an impulse: the dry signal alone.
    Conv dry(0.0);
    ASSERT_TRUE(dry.effect.installImpulse({decayingNoise(500, 1, 50.0)}, static_cast<float>(kRate)));
    dry.settle();
    std::vector<float> l = effect_test::noise(300, 2), r = l;
    const std::vector<float> in = l;
    dry.render(l, r);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(l[i], in[i], 3e-4 * std::fabs(in[i]));
}

TEST(VellConv, ShapedLengthFollowsSizeRateRatioPaddingAndTheCap)
{
    struct Case
    {
        const char* what;
        int32_t frames;
        double impulseRate, size;
        int32_t expected;
    };
    const Case cases[] = {
        {"equal rates, Size 0.5", 10000, kRate, 0.5, 10000},
        {"Size 0 stretches by 0.2", 10000, kRate, 0.0, 2000},
        {"Size 1 stretches by 5", 10000, kRate, 1.0, 50000},
        {"a 96 kHz impulse at 48 kHz", 10000, 96000.0, 0.5, 5000},
        {"short ones are padded to 256", 100, kRate, 0.0, 256},
        {"tiny ones too (W is at least 256)", 5, kRate, 0.5, 256},
    };
    for (const Case& c : cases) {
        Conv conv;
        std::vector<float> ramp(static_cast<size_t>(c.frames));
        std::iota(ramp.begin(), ramp.end(), 1.0f);
        ASSERT_TRUE(conv.effect.installImpulse({ramp}, static_cast<float>(c.impulseRate))) << c.what;
        EXPECT_EQ(conv.effect.engine()->maxLength, VellConv::maxLengthFor(c.frames)) << c.what;
        conv.params[VellConv::kParamSize] = c.size;
        const VellConv::convolverir& ir = conv.shapedNow();
        EXPECT_EQ(ir.length, c.expected) << c.what;
        const float* p = ir.channels.channel(0);
        if (c.frames > 100) {
            // A rising ramp resampled linearly stays a ramp: its midpoint sits halfway up.
            const int32_t last =
                std::min(ir.length, static_cast<int32_t>((c.frames - 1) * (double(c.expected) / c.frames))) -
                1;
            EXPECT_NEAR(p[last / 2] / p[last], 0.5, 0.01) << c.what;
            EXPECT_FLOAT_EQ(*std::max_element(p, p + ir.length), 1.0f) << c.what;
        }
    }
    // Stretched beyond 40 s: cut at W with a one-second fade-out. The shaping alone is run here,
    // against small convolvers that are never committed to (the 40 s ones take gigabytes).
    VellConv conv(0);
    conv.setSampleRate(static_cast<float>(kRate));
    VellConv::Engine engine;
    engine.maxLength = VellConv::maxLengthFor(400000);
    engine.left = createZeroLatencyConvolver(100);
    engine.right = createZeroLatencyConvolver(100);
    engine.source.assign(1, std::vector<float>(400000));
    std::iota(engine.source[0].begin(), engine.source[0].end(), 1.0f);
    engine.impulseRate = static_cast<float>(kRate);
    VellConv::Shaping shaping;
    shaping.size = 1.0;
    const std::shared_ptr<VellConv::convolverir> ir = conv.buildImpulse(engine, shaping);
    ASSERT_EQ(ir->length, VellConv::kMaxImpulseLength);
    const float* p = ir->channels.channel(0);
    EXPECT_NEAR(p[ir->length - 1], 0.0f, 1e-4f);
    EXPECT_NEAR(p[ir->length - 24000] / p[ir->length - 48000], 0.5, 0.01);
    EXPECT_GT(p[ir->length - 48001], p[ir->length - 96000]);  // before the fade the ramp rises
}

TEST(VellConv, AttackDecayAndDampingShapeTheImpulse)
{
    const int32_t frames = 9600;
    const std::vector<float> flat(static_cast<size_t>(frames), 0.5f);
    {
        // Attack 0.5: 3 x 0.5^5 s = 4500 samples of linear fade-in.
        Conv conv;
        ASSERT_TRUE(conv.effect.installImpulse({flat}, static_cast<float>(kRate)));
        conv.params[VellConv::kParamAttack] = 0.5;
        const float* p = conv.shapedNow().channels.channel(0);
        EXPECT_NEAR(p[0], 0.0f, 1e-6f);
        EXPECT_NEAR(p[2250], 0.5f, 1e-4f);
        EXPECT_NEAR(p[6000], 1.0f, 1e-6f);
    }
    {
        // Decay 0.5: 40 x 0.5^5 = 1.25 s to fall by e^-6; Decay 1 leaves the impulse flat.
        for (const double decay : {0.5, 1.0}) {
            Conv conv;
            ASSERT_TRUE(conv.effect.installImpulse({flat}, static_cast<float>(kRate)));
            conv.params[VellConv::kParamDecay] = decay;
            const float* p = conv.shapedNow().channels.channel(0);
            const double expected = decay == 1.0 ? 1.0 : std::exp(-6.0 * 4000.0 / (1.25 * kRate));
            EXPECT_NEAR(p[4000], expected, 1e-4) << decay;
        }
    }
    {
        // Damping darkens the end of the impulse far more than its start.
        const std::vector<float> noise = effect_test::noise(frames, 7);
        const auto roughness = [](const float* p, int32_t from, int32_t to) {
            double d = 0.0, e = 0.0;
            for (int32_t i = from + 1; i < to; ++i) {
                d += double(p[i] - p[i - 1]) * (p[i] - p[i - 1]);
                e += double(p[i]) * p[i];
            }
            return d / e;
        };
        Conv conv;
        ASSERT_TRUE(conv.effect.installImpulse({noise}, static_cast<float>(kRate)));
        conv.params[VellConv::kParamDamping] = 1.0;
        const float* p = conv.shapedNow().channels.channel(0);
        const double start = roughness(p, 0, frames / 32);
        const double end = roughness(p, frames * 7 / 8, frames);
        EXPECT_GT(start, 1.0);  // white noise: about 2
        EXPECT_LT(end, start / 50.0);
    }
}

TEST(VellConv, MinimumPhaseKeepsTheMagnitudeAndMovesTheEnergyForward)
{
    // A rising then falling burst: most of its energy comes late.
    const int32_t n = 3000;
    std::vector<float> h = effect_test::noise(n, 17);
    for (int32_t i = 0; i < n; ++i)
        h[static_cast<size_t>(i)] *= static_cast<float>(std::exp(-std::pow((i - 1800.0) / 400.0, 2.0)));
    std::vector<float> m = h;
    makeMinimumPhase(m.data(), n);

    const auto energy = [](const std::vector<float>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0, [](double a, float x) { return a + double(x) * x; });
    };
    EXPECT_NEAR(energy(m) / energy(h), 1.0, 0.01);
    EXPECT_LT(centroid(m.data(), n), 0.5 * centroid(h.data(), n));

    // Third-octave band levels from 100 Hz to 20 kHz.
    const int fftSize = 16384;
    const fft::Setup* setup = fft::Setup::get(fftSize, fft::Kind::Real);
    ASSERT_NE(setup, nullptr);
    const auto power = [&](const std::vector<float>& v) {
        fft::AlignedBuffer buf(fftSize), work(setup->workFloatCount());
        std::copy(v.begin(), v.end(), buf.data());
        setup->transformOrdered(buf.data(), buf.data(), work.data(), fft::Direction::Forward);
        std::vector<double> p(fftSize / 2, 0.0);
        for (int k = 1; k < fftSize / 2; ++k)
            p[static_cast<size_t>(k)] =
                double(buf[2 * k]) * buf[2 * k] + double(buf[2 * k + 1]) * buf[2 * k + 1];
        return p;
    };
    const std::vector<double> ph = power(h), pm = power(m);
    for (double f = 100.0; f < 20000.0; f *= std::pow(2.0, 1.0 / 3.0)) {
        const auto lo = static_cast<size_t>(f / std::pow(2.0, 1.0 / 6.0) / kRate * fftSize);
        const auto hi = static_cast<size_t>(f * std::pow(2.0, 1.0 / 6.0) / kRate * fftSize);
        double eh = 0.0, em = 0.0;
        for (size_t k = lo; k <= hi; ++k) {
            eh += ph[k];
            em += pm[k];
        }
        EXPECT_NEAR(10.0 * std::log10(em / eh), 0.0, 0.5) << f << " Hz";
    }
    // Short ones stay as they are.
    std::vector<float> two = {0.25f, 1.0f};
    makeMinimumPhase(two.data(), 2);
    EXPECT_EQ(two, (std::vector<float>{0.25f, 1.0f}));
}

TEST(VellConv, MinPhaseKnobBuildsAMinimumPhaseImpulse)
{
    const int32_t n = 4000;
    std::vector<float> h = effect_test::noise(n, 8);
    for (int32_t i = 0; i < n; ++i)
        h[static_cast<size_t>(i)] *= static_cast<float>(i) / n;  // energy towards the end
    Conv conv;
    ASSERT_TRUE(conv.effect.installImpulse({h}, static_cast<float>(kRate)));
    const double before = centroid(conv.shapedNow().channels.channel(0), n);
    conv.params[VellConv::kParamMinPhase] = 1.0;
    const VellConv::convolverir& ir = conv.shapedNow();
    EXPECT_LT(centroid(ir.channels.channel(0), n), 0.25 * before);
    const std::vector<float> shaped(ir.channels.channel(0), ir.channels.channel(0) + n);
    EXPECT_FLOAT_EQ(static_cast<float>(peakOf(shaped)), 1.0f);
}

TEST(VellConv, ToneFilterResponse)
{
    // Gain of a sine through the filter once settled, in dB.
    const auto gainDb = [](double h, double hz, float rate) {
        ToneFilter filter;
        filter.setRate(rate);
        filter.setTone(h, 0.95 - 1.9 * std::fabs(h - 0.5));
        filter.clear();
        const auto n = static_cast<int32_t>(rate);
        double in = 0.0, out = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const auto x = static_cast<float>(std::sin(effect_test::kTwoPi * hz * i / rate));
            const float y = filter.process(x);
            if (i >= n / 2) {
                in += double(x) * x;
                out += double(y) * y;
            }
        }
        return 10.0 * std::log10(out / in);
    };
    struct Case
    {
        double h, hz;
        float rate;
        double lo, hi;  // expected gain range in dB
    };
    const Case cases[] = {
        {0.5, 30.0, 48000.0f, -0.01, 0.01},  {0.5, 15000.0, 48000.0f, -0.01, 0.01},  // centred: untouched
        {0.0, 40.0, 48000.0f, -0.2, 0.2},    {0.0, 1000.0, 48000.0f, -60.0, -20.0},  // towards 40 Hz
        {1.0, 18000.0, 48000.0f, -0.2, 0.2}, {1.0, 500.0, 48000.0f, -60.0, -20.0},   // towards 18 kHz
        {0.45, 1000.0, 48000.0f, -3.0, 0.2},                                         // 5 % off: wide
        {1.0, 10000.0, 22050.0f, -3.0, 0.5},                                         // held below Nyquist
    };
    for (const Case& c : cases) {
        const double g = gainDb(c.h, c.hz, c.rate);
        EXPECT_GE(g, c.lo) << c.h << " " << c.hz;
        EXPECT_LE(g, c.hi) << c.h << " " << c.hz;
    }
}

// The delay (after the pre-delay's one sample) at which a click comes back, over `blocks` blocks
// of 480 samples with a click at the start of each; -1 when it never does.
int32_t clickDelay(Conv& conv, int32_t blocks, bool sleepBetween)
{
    int32_t found = -1;
    for (int32_t b = 0; b < blocks; ++b) {
        std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
        l[0] = r[0] = 1.0f;
        conv.render(l, r);
        // The first loudest sample, found by index: GCC 12 at -O3 takes the iterator difference
        // for a use of freed memory.
        size_t loudest = 0;
        for (size_t i = 1; i < l.size(); ++i)
            if (std::fabs(l[i]) > std::fabs(l[loudest]))
                loudest = i;
        found = static_cast<int32_t>(loudest) - 1;
        if (sleepBetween)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return found;
}

TEST(VellConv, KnobChangesRebuildFromTheWorkerOrOffline)
{
    for (const bool offline : {false, true}) {
        Conv conv;
        conv.params[VellConv::kParamIpTrim] = 1.0;
        ASSERT_TRUE(conv.effect.installImpulse({pulseAt(1000, 100)}, static_cast<float>(kRate)));
        conv.effect.setOffline(offline);
        EXPECT_EQ(conv.effect.workerRunning(), !offline);
        EXPECT_EQ(clickDelay(conv, 2, false), 100);
        // Size 1 stretches by 5: the pulse moves to 500 within a few polls.
        conv.params[VellConv::kParamSize] = 1.0;
        int32_t delay = -1;
        for (int attempt = 0; attempt < 200 && delay != 500; ++attempt)
            delay = clickDelay(conv, 1, !offline);
        EXPECT_EQ(delay, 500) << (offline ? "offline" : "realtime");
        conv.effect.setOffline(!offline);
        EXPECT_EQ(conv.effect.workerRunning(), offline);
    }
}

TEST(VellConv, WorkerPassDrivenDirectly)
{
    Conv conv;
    ASSERT_TRUE(conv.effect.installImpulse({decayingNoise(4800, 2, 900.0)}, static_cast<float>(kRate)));
    conv.effect.stopWorker();
    // The first pass after an install builds once more (the knobs were never seen).
    std::vector<float> l(1, 0.0f), r(1, 0.0f);
    conv.render(l, r);
    conv.effect.runWorkerPass();
    ASSERT_NE(conv.effect.engine()->mailbox, nullptr);
    EXPECT_EQ(conv.effect.engine()->mailbox->length, 4800);
    const std::weak_ptr<VellConv::convolverir> first = conv.effect.engine()->mailbox;
    // Nothing changed: no new impulse.
    conv.render(l, r);
    EXPECT_EQ(conv.effect.engine()->mailbox, nullptr);
    EXPECT_FALSE(first.expired());  // the worker still holds it
    conv.effect.runWorkerPass();
    EXPECT_TRUE(first.expired());  // and lets go once the audio thread has
    EXPECT_EQ(conv.effect.engine()->mailbox, nullptr);

    // A rate change alone rebuilds: the same impulse is twice as long at 96 kHz.
    conv.effect.setSampleRate(96000.0f);
    conv.effect.clear();
    conv.effect.runWorkerPass();
    ASSERT_NE(conv.effect.engine()->mailbox, nullptr);
    EXPECT_EQ(conv.effect.engine()->mailbox->length, 9600);
    // Taken and committed by the audio thread, then freed by the next pass.
    const std::weak_ptr<VellConv::convolverir> taken = conv.effect.engine()->mailbox;
    conv.render(l, r);
    EXPECT_EQ(conv.effect.engine()->mailbox, nullptr);
    EXPECT_FALSE(taken.expired());
    conv.effect.runWorkerPass();
    EXPECT_TRUE(taken.expired());
}

}  // namespace
