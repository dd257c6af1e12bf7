// The per-sample render on the processor: smoothing lists, latency compensation, the oscillator
// render order, the routing lists, output gains and the musical position's loop wrap.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/TempHomeEnvironment.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"

#include <gtest/gtest.h>
#include <immintrin.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace vst3;

namespace {

const auto* const homeEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::TempHomeEnvironment);

constexpr int32_t kRoutingFXBus1Level = 1;
constexpr int32_t kRoutingDest = 3;
constexpr int32_t kRoutingViaEnv1 = 4;
constexpr int32_t kEnvSustain = 3;

// The render outside the process call runs with the process call's control register.
class ProcessControlWord
{
public:
    ProcessControlWord() : saved_(_mm_getcsr()) { _mm_setcsr(0xFFC0); }
    ~ProcessControlWord() { _mm_setcsr(saved_ & ~0x3Fu); }

private:
    unsigned saved_;
};

class RenderLoop : public ::testing::Test
{
protected:
    void start(double rate = 44100.0)
    {
        host = IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        ASSERT_EQ(dsp->initialize(host->unknown()), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        ASSERT_EQ(dsp->setupProcessing(setup), kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
        block = std::make_unique<HostProcessData>(std::vector<int32>{}, std::vector<int32>{2}, 512);
    }
    void TearDown() override
    {
        if (!dsp)
            return;
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }
    tresult run(int32 n)
    {
        block->beginBlock(n);
        return dsp->process(block->data());
    }
    void setPlain(VellModule& module, int32_t index, double plain)
    {
        module.setParamNormalized(index, plainToNormalized(plain, module.param(index).spec), 1);
    }
    // One output sample rendered straight into two channels.
    void renderOne(RenderContext& context)
    {
        float* channels[2] = {&left, &right};
        left = right = 0.0f;
        dsp->renderSample(context, channels, 2, 0);
    }

    IPtr<vst3::hosting::HostApplication> host;
    IPtr<NorvaDSP> dsp;
    std::unique_ptr<HostProcessData> block;
    float left = 0.0f;
    float right = 0.0f;
};

}  // namespace

TEST_F(RenderLoop, SmoothingCoefficientsAndSteps)
{
    start(44100.0);
    EXPECT_NEAR(dsp->smoothingCoefficientA(), 0.00138409f, 1e-8f);
    EXPECT_NEAR(dsp->smoothingCoefficientB(), 0.000666223f, 1e-9f);
    EXPECT_NEAR(dsp->pitchBendCoefficient(), 0.010989, 1e-6);

    // A smoothed parameter glides by coefficient A per step until it is within 0.001.
    ModuleParam& sustain = dsp->envelope(0).param(kEnvSustain);
    ASSERT_NE(sustain.spec.deferNotify, 0);
    sustain.setNormalized(0.0, 1);
    const double from = sustain.notified;
    dsp->notifyParamChange(sustain);
    ASSERT_EQ(dsp->smoothingListSize(0), 1u);
    dsp->stepSmoothingListA();
    EXPECT_NEAR(sustain.notified, from - from * double(dsp->smoothingCoefficientA()), 1e-12);
    int steps = 1;
    while (dsp->smoothingListSize(0) > 0 && steps < 100000) {
        dsp->stepSmoothingListA();
        ++steps;
    }
    EXPECT_EQ(sustain.notified, 0.0);
    EXPECT_GT(steps, 1000);

    // A value 0.0005 from its target takes it and leaves the list in one step.
    sustain.setNormalized(0.5, 1);
    sustain.notified = 0.5005;
    dsp->notifyParamChange(sustain);
    dsp->stepSmoothingListA();
    EXPECT_EQ(sustain.notified, 0.5);
    EXPECT_EQ(dsp->smoothingListSize(0), 0u);
}

TEST_F(RenderLoop, LatencyCompensationOverBusRoutings)
{
    start();
    struct Case
    {
        int32_t bus1Dest;
        int32_t bus2Dest;
        int32_t total;
        std::array<int32_t, 4> delays;  // main, direct, bus 1, bus 2
    };
    dsp->fxRack(0).setLatency(100);
    dsp->fxRack(1).setLatency(50);
    dsp->fxRack(2).setLatency(30);
    for (const Case& c : {Case{2, 0, 180, {80, 180, 0, 50}}, Case{0, 2, 180, {80, 180, 30, 0}},
                          Case{0, 0, 150, {50, 150, 0, 20}}, Case{1, 1, 100, {0, 100, 50, 70}}}) {
        setPlain(*dsp, NorvaDSP::kParamFXBus1Dest, c.bus1Dest);
        setPlain(*dsp, NorvaDSP::kParamFXBus2Dest, c.bus2Dest);
        dsp->updateLatencyCompensation();
        EXPECT_EQ(dsp->totalLatency(), c.total) << c.bus1Dest << c.bus2Dest;
        EXPECT_EQ(dsp->wantedLatency(), c.total);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(dsp->latencyDelay(k).delay(), c.delays[size_t(k)])
                << c.bus1Dest << c.bus2Dest << " line " << k;
    }
    dsp->setParamNormalized(NorvaDSP::kParamBypass, 1.0, 0);
    dsp->updateLatencyCompensation();
    EXPECT_EQ(dsp->wantedLatency(), 0);
    EXPECT_EQ(dsp->totalLatency(), 100);
}

TEST(OscillatorOrder, WarpsThatReadAnotherSlotRenderAfterIt)
{
    struct Case
    {
        std::array<int32_t, 3> kinds;
        std::array<std::array<int32_t, 2>, 3> menus;
        std::array<int32_t, 3> order;
    };
    const int32_t fm = 33, fm2 = 34, expFm = 35;
    for (const Case& c : {
             Case{{0, 0, 0}, {{{fm, 0}, {fm, 0}, {0, 0}}}, {2, 0, 1}},    // A reads B, B reads A: a cycle
             Case{{0, 0, 0}, {{{0, 0}, {0, 0}, {fm, 0}}}, {0, 1, 2}},     // C reads A
             Case{{0, 0, 0}, {{{fm2, 0}, {0, 0}, {0, 0}}}, {1, 2, 0}},    // A reads C
             Case{{0, 0, 0}, {{{0, 0}, {0, fm2}, {0, 0}}}, {0, 2, 1}},    // B's second warp reads C
             Case{{0, 0, 0}, {{{expFm, 0}, {0, 0}, {0, 0}}}, {0, 1, 2}},  // exponential FM reads none
             Case{{-1, 0, 0}, {{{fm, 0}, {0, 0}, {0, 0}}}, {0, 1, 2}},    // noise or sub slot module
             Case{{4, 1, 0},
                  {{{23, 0}, {18, 0}, {0, 0}}},
                  {2, 1, 0}},  // spectral mask of B, multisample FM2 of C
         })
        EXPECT_EQ(NorvaDSP::oscillatorOrderFor(c.kinds, c.menus), c.order)
            << c.menus[0][0] << " " << c.menus[1][0] << " " << c.menus[2][0];
}

TEST_F(RenderLoop, RoutingListsFollowTheSlotsAndSends)
{
    start();
    ASSERT_EQ(run(64), kResultOk);
    // The init patch: oscillator A into the filters, both filters to Master through envelope 1,
    // nothing unweighted.
    const RenderContext& c = dsp->renderContext();
    ASSERT_EQ(c.mainViaEnv.count, 2);
    EXPECT_EQ(c.mainViaEnv.slots[0], 5);
    EXPECT_EQ(c.mainViaEnv.slots[1], 6);
    EXPECT_EQ(dsp->routingDestination(0), 0);
    EXPECT_EQ(c.mainDirect.count, 0);
    EXPECT_FALSE(c.directOutputUsed);
    EXPECT_FALSE(c.fxBus1Receives);
    EXPECT_FALSE(dsp->unweightedRoute(0));

    // A zero send is absent until raised; a route off envelope 1 is unweighted.
    VellModule& a = dsp->routingSlot(0);
    setPlain(a, kRoutingViaEnv1, 0.0);
    setPlain(a, kRoutingDest, 2.0);  // Direct
    ASSERT_EQ(run(64), kResultOk);
    EXPECT_EQ(dsp->renderContext().directDirect.count, 1);
    EXPECT_TRUE(dsp->renderContext().directOutputUsed);
    EXPECT_TRUE(dsp->unweightedRoute(0));
    EXPECT_EQ(dsp->renderContext().fxBus1Sends.count, 0);
    a.setParamNormalized(kRoutingFXBus1Level, 0.25, 1);
    ASSERT_EQ(run(64), kResultOk);
    EXPECT_EQ(dsp->renderContext().fxBus1Sends.count, 1);
    EXPECT_TRUE(dsp->renderContext().fxBus1Receives);

    // A disabled oscillator is not routed at all.
    dsp->oscillator(0).setParamNormalized(OscState::kParamEnable, 0.0, 1);
    ASSERT_EQ(run(64), kResultOk);
    EXPECT_EQ(dsp->renderContext().directDirect.count, 0);
    EXPECT_EQ(dsp->renderContext().fxBus1Sends.count, 0);
}

TEST_F(RenderLoop, DirectGainGlidesAndSnapsWithinOnePercent)
{
    start();
    ProcessControlWord control;
    RenderContext context;
    context.directOutputUsed = true;
    EXPECT_EQ(dsp->directGain(), 1.0f);
    dsp->setParamNormalized(NorvaDSP::kParamDirectVol, 1.0, 0);
    EXPECT_EQ(dsp->directGainTarget(), 4.0f);
    renderOne(context);
    EXPECT_NEAR(dsp->directGain(), 1.0f + 3.0f * 1.9999e-4f, 1e-6f);
    float previous = dsp->directGain();
    int samples = 1;
    while (dsp->directGain() != 4.0f && samples < 100000) {
        previous = dsp->directGain();
        renderOne(context);
        ++samples;
    }
    EXPECT_EQ(dsp->directGain(), 4.0f);
    EXPECT_LT(previous, 3.99f);
    EXPECT_GT(previous, 3.98f);

    // Without the direct-used flag the gain stands still.
    dsp->setParamNormalized(NorvaDSP::kParamDirectVol, 0.5, 0);
    context.directOutputUsed = false;
    renderOne(context);
    EXPECT_EQ(dsp->directGain(), 4.0f);
}

TEST_F(RenderLoop, LoopWrapsByExactlyItsLength)
{
    start();
    ProcessControlWord control;
    RenderContext context;
    TransportState& t = dsp->transport();
    t.playing = t.looping = true;
    t.loopStart = 1.0;
    t.loopEnd = 5.0;
    const double step = t.beatsPerSample;
    // One sample early: q + beats per sample reaches the end.
    double p = 5.0 - 1.5 * step;
    t.position = p;
    renderOne(context);
    EXPECT_EQ(t.position, (p + step) - 4.0);
    // Not yet: two samples before.
    p = 5.0 - 2.5 * step;
    t.position = p;
    renderOne(context);
    EXPECT_EQ(t.position, p + step);
    // Not looping: straight on.
    t.looping = false;
    p = t.position;
    renderOne(context);
    EXPECT_EQ(t.position, p + step);
    EXPECT_GT(t.position, 5.0 - step);
}
