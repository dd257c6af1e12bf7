// The per-sample render on the processor: smoothing lists, latency compensation, the oscillator
// render order, the routing lists, output gains and the musical position's loop wrap.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/ProcessorTestMessage.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/MidiOutput/MpeNoteOutput.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Parameters/ParamIds.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <gtest/gtest.h>
#include <immintrin.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace vst3;

namespace {

constexpr int32_t kRoutingFilterBalance = 0;
constexpr int32_t kRoutingFXBus1Level = 1;
constexpr int32_t kRoutingFXBus2Level = 2;
constexpr int32_t kDestFilter = 0;
constexpr int32_t kDestMaster = 1;
constexpr int32_t kDestNone = 3;
constexpr int32_t kRoutingDest = 3;
constexpr int32_t kRoutingViaEnv1 = 4;
constexpr int32_t kEnvSustain = 3;
constexpr int32_t kEnvRelease = 4;
constexpr int32_t kEnvDecay = 2;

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
        stop();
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
    void TearDown() override { stop(); }
    void stop()
    {
        if (!dsp)
            return;
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
        dsp.reset();
    }
    // Note 69 from the first sample of a block, then more blocks of 64 samples.
    void play(int32_t blocks = 4)
    {
        block->beginBlock(64);
        block->inputEvents().clear();
        Event on = notetest::noteOn(69);
        block->inputEvents().addEvent(on);
        ASSERT_EQ(dsp->process(block->data()), kResultOk);
        block->inputEvents().clear();
        for (int32_t b = 0; b < blocks; ++b)
            ASSERT_EQ(run(64), kResultOk);
    }
    // At 48 kHz and "High" (two sub-samples), oscillator A at this unison with both filters off:
    // the usual routing, on which settled voices take the steady walk.
    void startUsualRouting(double unison)
    {
        start(48000.0);
        setPlain(*dsp, NorvaDSP::kParamOversampling, 1);
        setPlain(dsp->oscillator(0), OscState::kParamUnison, unison);
        for (int32_t f = 0; f < 2; ++f)
            dsp->voiceFilter(f).setParamNormalized(VellFilter::kParamEnable, 0.0, 1);
    }
    // Where routing slot k sends its source: destination, through envelope 1 or not, sends.
    void route(int32_t k, int32_t destination, bool viaEnv1 = true, double bus1 = 0.0, double bus2 = 0.0)
    {
        VellModule& slot = dsp->routingSlot(k);
        setPlain(slot, kRoutingDest, destination);
        setPlain(slot, kRoutingViaEnv1, viaEnv1 ? 1.0 : 0.0);
        slot.setParamNormalized(kRoutingFXBus1Level, bus1, 1);
        slot.setParamNormalized(kRoutingFXBus2Level, bus2, 1);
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
    // Renders blocks of n samples, events(b, add) adding block b's events (add(event, offset)),
    // and answers both channels of each block, one block after the other.
    using AddEvent = std::function<void(Event, int32_t)>;
    std::vector<float> renderBlocks(int32_t blocks, int32_t n,
                                    const std::function<void(int32_t, const AddEvent&)>& events)
    {
        std::vector<float> output;
        const AddEvent add = [&](Event e, int32_t offset) {
            e.sampleOffset = offset;
            block->inputEvents().addEvent(e);
        };
        for (int32_t b = 0; b < blocks; ++b) {
            block->beginBlock(n);
            block->inputEvents().clear();
            events(b, add);
            EXPECT_EQ(dsp->process(block->data()), kResultOk);
            for (int32_t ch = 0; ch < 2; ++ch)
                output.insert(output.end(), block->output(0, ch), block->output(0, ch) + n);
        }
        return output;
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

TEST_F(RenderLoop, EnvelopeOneModulatesAndTheEditorSeesTheConnections)
{
    start();
    ModMatrix& matrix = dsp->modMatrix();
    VellModule* filter = dsp->findModule("VoiceFilter", 0);
    VellModule* oscillator = dsp->findModule("Oscillator", 0);
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(oscillator, nullptr);
    constexpr int32_t kEnv1 = 2;
    constexpr int32_t kModWheel = 1;
    constexpr int32_t kCutoff = 3;
    const auto connect = [&](int32_t s, int32_t source, VellModule* module, int32_t param, double amount) {
        ModSlot& slot = matrix.slot(s);
        slot.setSource(source);
        slot.setParamNormalized(ModSlot::kParamAmount, (amount + 1.0) * 0.5, 1);
        slot.setDestination(module, param);
    };
    connect(0, kEnv1, filter, kCutoff, 0.5);
    connect(1, kModWheel, oscillator, 5, 0.25);
    play(2);
    matrix.setSourceValue(0.8, kModWheel, -1);  // after the note start, which reads the controllers
    ASSERT_EQ(run(64), kResultOk);

    const int32_t flat = matrix.flatDestination(filter, kCutoff);
    const ModMatrix::DisplayValues& shown = matrix.displayValues();  // what the shared block points at
    // The voice playing the note: its envelope 1 drives the cutoff, and the display shows it.
    int32_t voice = -1;
    for (int32_t v = 0; v < ModMatrix::kNumVoices && voice < 0; ++v)
        if (matrix.amplitude(v) > 0.0f && matrix.modulatedValue(v, flat) != matrix.voiceBase(v, flat))
            voice = v;
    ASSERT_GE(voice, 0);
    const double level = matrix.amplitude(voice);
    EXPECT_NEAR(matrix.modulatedValue(voice, flat) - matrix.voiceBase(voice, flat), level * 0.5, 1e-6);
    EXPECT_NEAR(shown.source[0], level, 1e-6);
    EXPECT_NEAR(shown.output[0], level * 0.5, 1e-6);
    EXPECT_NEAR(shown.amplitude, level, 1e-6);
    EXPECT_DOUBLE_EQ(shown.source[1], 0.8);
    EXPECT_NEAR(shown.output[1], 0.8 * 0.25, 1e-9);
    EXPECT_DOUBLE_EQ(shown.source[2], 0.0);  // not a used slot
}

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

// A bus rack's latency delays the main stream by that many samples from the next sample on, and
// taking the latency away ends the delay at once.
TEST_F(RenderLoop, AlignmentFollowsLatencyChangesSampleBySample)
{
    constexpr int32_t kSteps = 12;
    std::array<float, kSteps + 1> reference{};
    for (const int32_t delay : {0, 1, 5}) {
        SCOPED_TRACE(delay);
        start();
        play();
        ProcessControlWord control;
        RenderContext context = dsp->renderContext();
        dsp->fxRack(1).setLatency(delay);
        dsp->updateLatencyCompensation();
        ASSERT_EQ(dsp->latencyDelay(0).delay(), delay);
        for (int32_t k = 0; k < kSteps; ++k) {
            renderOne(context);
            if (delay == 0)
                reference[static_cast<size_t>(k)] = left;
            else
                EXPECT_EQ(left, k < delay ? 0.0f : reference[static_cast<size_t>(k - delay)]) << k;
        }
        dsp->fxRack(1).setLatency(0);
        dsp->updateLatencyCompensation();
        renderOne(context);
        if (delay == 0)
            reference[kSteps] = left;
        EXPECT_EQ(left, reference[kSteps]);
        EXPECT_NE(left, 0.0f);
    }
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

// The wrap also moves the MPE output's last release positions back by the loop's length.
TEST_F(RenderLoop, LoopWrapsByExactlyItsLength)
{
    start();
    ProcessControlWord control;
    RenderContext context;
    EventList output;
    Event on = notetest::noteOn(60);
    on.ppqPosition = 3.0;
    dsp->mpeNoteOutput().send(on, &output);
    Event off = notetest::noteOff(60);
    off.ppqPosition = 4.5;
    dsp->mpeNoteOutput().send(off, &output);
    const auto releases = [&] {
        std::vector<double> positions;
        for (int32_t channel = 1; channel <= MpeNoteOutput::kMemberChannels; ++channel)
            positions.push_back(dsp->mpeNoteOutput().memberChannel(channel).lastReleasePosition);
        return positions;
    };
    std::vector<double> expected = releases();
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 4.5), 1);
    std::replace(expected.begin(), expected.end(), 4.5, 0.5);  // the others stay never released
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
    EXPECT_EQ(releases(), expected);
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

TEST_F(RenderLoop, DecimationRunsOnlyAboveTheHostRate)
{
    for (int32_t level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        start();
        setPlain(*dsp, NorvaDSP::kParamOversampling, level);
        ASSERT_EQ(dsp->oversamplingFactor(), 1 << level);
        play();
        if (level == 0) {
            for (int32_t k = 0; k < 8; ++k)
                EXPECT_TRUE(dsp->decimator(k).isClear()) << k;
            continue;
        }
        // The main stream's two sections run; the unused direct and bus streams' stay clear.
        EXPECT_FALSE(dsp->decimator(0).isClear());
        EXPECT_FALSE(dsp->decimator(1).isClear());
        for (int32_t k = 2; k < 8; ++k)
            EXPECT_TRUE(dsp->decimator(k).isClear()) << k;
        ProcessControlWord control;
        RenderContext context = dsp->renderContext();
        renderOne(context);
        const std::array<float, 4> l = dsp->decimator(0).outputLanes();
        const std::array<float, 4> r = dsp->decimator(1).outputLanes();
        EXPECT_NE(left, 0.0f);
        EXPECT_EQ(left, 0.5f * (l[2] + l[3]));
        EXPECT_EQ(right, 0.5f * (r[2] + r[3]));
    }
}

// Oscillator A only through the buses: what reaches the main output tells which bus ran first.
TEST_F(RenderLoop, BusTwoRunsFirstOnlyWhenItFeedsBusOne)
{
    struct Case
    {
        int32_t bus;  // the bus oscillator A sends to
        int32_t bus1Dest;
        int32_t bus2Dest;
        bool sounds;
    };
    for (const Case& c : {Case{2, 0, 2, true},      // bus 2 into bus 1 before bus 1 runs
                          Case{1, 2, 0, true},      // bus 1 into bus 2 in the default order
                          Case{1, 2, 2, false},     // bus 1's output reaches bus 2 after it ran
                          Case{2, 2, 2, false}}) {  // bus 2 → bus 1 → bus 2 again, too late
        SCOPED_TRACE(testing::Message() << c.bus << c.bus1Dest << c.bus2Dest);
        start();
        route(0, kDestNone, true, c.bus == 1 ? 1.0 : 0.0, c.bus == 2 ? 1.0 : 0.0);
        setPlain(*dsp, NorvaDSP::kParamFXBus1Dest, c.bus1Dest);
        setPlain(*dsp, NorvaDSP::kParamFXBus2Dest, c.bus2Dest);
        play();
        float peak = 0.0f;
        for (int32_t i = 0; i < 64; ++i)
            peak = std::max({peak, std::fabs(block->output(0, 0)[i]), std::fabs(block->output(0, 1)[i])});
        EXPECT_EQ(peak > 1e-4f, c.sounds) << peak;
    }
}

TEST_F(RenderLoop, MonoOutputSumsIntoTheFirstChannelAndFeedsOnlyTheLeftTail)
{
    start();
    play();
    ProcessControlWord control;
    RenderContext context = dsp->renderContext();
    const int rightTail = dsp->tailBuffer(1).writePosition();
    const int leftTail = dsp->tailBuffer(0).writePosition();
    float mono = 0.0f;
    float* channels[2] = {&mono, nullptr};
    dsp->renderSample(context, channels, 1, 0);
    const NorvaDSP::MixStream& main = dsp->mixStream(0);
    EXPECT_NE(main.R[0], 0.0f);
    EXPECT_EQ(mono, main.L[0] + main.R[0]);
    EXPECT_EQ(dsp->tailBuffer(0).writePosition(), (leftTail + 1) % OutputTailBuffer::kHistoryLength);
    EXPECT_EQ(dsp->tailBuffer(1).writePosition(), rightTail);
}

// Filters off pass their input through: each source splits into the two filter inputs by its
// balance, and a filter routed into the other adds its output to that filter's input.
TEST_F(RenderLoop, FilterInputsFollowTheBalanceAndTheFilterOrder)
{
    struct Case
    {
        double balance;
        int32_t filter2Dest;
        float toFilter1;  // filter 1's output as a multiple of oscillator A's
        float toFilter2;
    };
    for (const Case& c : {Case{0.0, kDestMaster, 1.0f, 0.0f}, Case{1.0, kDestMaster, 0.0f, 1.0f},
                          Case{0.25, kDestMaster, 0.75f, 0.25f}, Case{0.25, kDestFilter, 1.0f, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << c.balance << " " << c.filter2Dest);
        start();
        for (int32_t f = 0; f < 2; ++f)
            dsp->voiceFilter(f).setParamNormalized(VellFilter::kParamEnable, 0.0, 1);
        route(0, kDestFilter);
        dsp->routingSlot(0).setParamNormalized(kRoutingFilterBalance, c.balance, 1);
        route(6, c.filter2Dest);
        play();
        const VoiceSourceSlots& slots = dsp->sourceSlots();
        const float a = slots[0].L[0];
        ASSERT_NE(a, 0.0f);
        EXPECT_NEAR(slots[5].L[0], c.toFilter1 * a, 1e-6f);
        EXPECT_NEAR(slots[6].L[0], c.toFilter2 * a, 1e-6f);
        EXPECT_NEAR(slots[5].R[0], c.toFilter1 * slots[0].R[0], 1e-6f);
    }
}

// With the filters idle and only the two filters sent to Master through envelope 1, the voices
// are summed in registers at two sub-samples. The source meters make the filter step run, which
// takes the general routing walk: both must give the same floats, through note starts at sample
// offsets, a release, sources outside their key zone and balances at and between the ends.
TEST_F(RenderLoop, UsualRoutingGivesTheGeneralWalksFloats)
{
    struct Case
    {
        double balanceA;
        double balanceB;
        double keyZoneMinB;  // oscillator B is silent below this key
        double panA;
    };
    for (const Case& c : {Case{0.0, 1.0, 0.0, 0.5}, Case{0.3, 0.6, 0.0, 0.2}, Case{1.0, 0.0, 0.0, 0.9},
                          Case{0.5, 0.5, 70.0, 0.5}}) {
        SCOPED_TRACE(testing::Message() << c.balanceA << " " << c.balanceB << " " << c.keyZoneMinB);
        std::array<std::vector<float>, 2> outputs;
        for (int32_t metered = 0; metered < 2; ++metered) {
            start(48000.0);
            setPlain(*dsp, NorvaDSP::kParamOversampling, 1);  // "High": two sub-samples
            for (int32_t f = 0; f < 2; ++f)
                dsp->voiceFilter(f).setParamNormalized(VellFilter::kParamEnable, 0.0, 1);
            dsp->oscillator(1).setParamNormalized(OscState::kParamEnable, 1.0, 1);
            setPlain(dsp->oscillator(1), 37, c.keyZoneMinB);  // "Key Zone Min"
            dsp->oscillator(0).setParamNormalized(OscState::kParamPan, c.panA, 1);
            for (int32_t k = 0; k < 2; ++k)
                route(k, kDestFilter);
            dsp->routingSlot(0).setParamNormalized(kRoutingFilterBalance, c.balanceA, 1);
            dsp->routingSlot(1).setParamNormalized(kRoutingFilterBalance, c.balanceB, 1);
            if (metered != 0) {
                ASSERT_EQ(dsp->notify(TestMessage("MeteringFlags").integer("Value", 2).get()), kResultOk);
            }
            outputs[size_t(metered)] = renderBlocks(12, 64, [](int32_t b, const AddEvent& add) {
                if (b == 0) {
                    add(notetest::noteOn(60), 0);
                    add(notetest::noteOn(76), 17);
                } else if (b == 3) {
                    add(notetest::noteOn(64), 40);
                } else if (b == 6) {
                    add(notetest::noteOff(60), 5);
                }
            });
        }
        EXPECT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 0.01f);
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// With the filters on, each filter runs for all voices side by side after the voices' sources; the
// source meters read their outputs and must leave the floats as they are: ladders in parallel and
// in series, a ladder beside a model of another kind, an LFO moving filter 1's cutoff every sample,
// notes starting at offsets and a release.
TEST_F(RenderLoop, FiltersSideBySideGiveTheVoiceByVoiceFloats)
{
    struct Case
    {
        int32_t type1;
        int32_t type2;
        bool series;  // filter 2 into filter 1
    };
    for (const Case& c : {Case{3, 101, false}, Case{99, 102, true}, Case{1, 12, false}}) {
        SCOPED_TRACE(testing::Message() << c.type1 << " " << c.type2 << " " << c.series);
        std::array<std::vector<float>, 2> outputs;
        for (int32_t metered = 0; metered < 2; ++metered) {
            start(48000.0);
            setPlain(*dsp, NorvaDSP::kParamOversampling, 1);  // "High": two sub-samples
            dsp->oscillator(1).setParamNormalized(OscState::kParamEnable, 1.0, 1);
            setPlain(dsp->oscillator(0), OscState::kParamUnison, 3);
            for (int32_t f = 0; f < 2; ++f) {
                VellFilter& filter = dsp->voiceFilter(f);
                filter.setParamNormalized(VellFilter::kParamEnable, 1.0, 1);
                setPlain(filter, VellFilter::kParamType, f == 0 ? c.type1 : c.type2);
                filter.setParamNormalized(VellFilter::kParamFreq, 0.5 + 0.1 * f, 1);
                filter.setParamNormalized(VellFilter::kParamReso, 0.6, 1);
                filter.setParamNormalized(VellFilter::kParamDrive, 0.3, 1);
                filter.setParamNormalized(VellFilter::kParamStereo, 0.7, 1);
            }
            dsp->routingSlot(0).setParamNormalized(kRoutingFilterBalance, 0.7, 1);  // A into both filters
            if (c.series)
                route(6, kDestFilter);
            ModSlot& slot = dsp->modMatrix().slot(0);
            slot.setSource(6);  // LFO 1
            slot.setParamNormalized(ModSlot::kParamAmount, 0.9, 1);
            slot.setDestination(&dsp->voiceFilter(0), VellFilter::kParamFreq);
            if (metered != 0) {
                ASSERT_EQ(dsp->notify(TestMessage("MeteringFlags").integer("Value", 2).get()), kResultOk);
            }
            outputs[size_t(metered)] = renderBlocks(12, 64, [](int32_t b, const AddEvent& add) {
                if (b == 0) {
                    for (int32_t k = 0; k < 6; ++k)
                        add(notetest::noteOn(48 + 5 * k), 3 * k);
                } else if (b == 4) {
                    add(notetest::noteOff(53), 21);
                }
            });
        }
        EXPECT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 0.01f);
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// The filter meters (an open editor) and the filters' sends to the FX buses are taken from the
// side-by-side filters' outputs; a lone voice runs its filters in its own walk. A second voice
// whose oscillators are outside their key zones adds zeros and raises no peak, so a note with it
// must give the lone note's floats and meter peaks: ladders in parallel and in series, a ladder
// beside a model of another kind, one and two sub-samples, an LFO moving filter 1's cutoff.
TEST_F(RenderLoop, FilterMetersAndSendsSideBySideGiveALoneVoicesFloats)
{
    struct Case
    {
        int32_t type1;
        int32_t type2;
        bool series;  // filter 2 into filter 1
        int32_t oversampling;
    };
    for (const Case& c : {Case{3, 101, false, 1}, Case{99, 102, true, 1}, Case{1, 12, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.type1 << " " << c.type2 << " " << c.series);
        std::array<std::vector<float>, 2> outputs;
        for (int32_t voices = 1; voices <= 2; ++voices) {
            start(48000.0);
            setPlain(*dsp, NorvaDSP::kParamOversampling, c.oversampling);
            for (int32_t k = 0; k < 2; ++k) {
                dsp->oscillator(k).setParamNormalized(OscState::kParamEnable, 1.0, 1);
                setPlain(dsp->oscillator(k), 37, 60.0);  // "Key Zone Min": silent below C4
            }
            setPlain(dsp->oscillator(0), OscState::kParamUnison, 3);
            for (int32_t f = 0; f < 2; ++f) {
                VellFilter& filter = dsp->voiceFilter(f);
                filter.setParamNormalized(VellFilter::kParamEnable, 1.0, 1);
                setPlain(filter, VellFilter::kParamType, f == 0 ? c.type1 : c.type2);
                filter.setParamNormalized(VellFilter::kParamFreq, 0.5 + 0.1 * f, 1);
                filter.setParamNormalized(VellFilter::kParamReso, 0.6, 1);
                filter.setParamNormalized(VellFilter::kParamDrive, 0.3, 1);
            }
            dsp->routingSlot(0).setParamNormalized(kRoutingFilterBalance, 0.7, 1);
            route(5, kDestMaster, true, 0.6, 0.0);
            route(6, c.series ? kDestFilter : kDestMaster, false, 0.0, 0.4);
            ModSlot& slot = dsp->modMatrix().slot(0);
            slot.setSource(6);  // LFO 1
            slot.setParamNormalized(ModSlot::kParamAmount, 0.9, 1);
            slot.setDestination(&dsp->voiceFilter(0), VellFilter::kParamFreq);
            ASSERT_EQ(dsp->notify(TestMessage("MeteringFlags").integer("Value", 2).get()), kResultOk);
            std::vector<float>& output = outputs[size_t(voices - 1)];
            for (int32_t b = 0; b < 8; ++b) {
                const std::vector<float> samples = renderBlocks(1, 64, [&](int32_t, const AddEvent& add) {
                    if (b == 0) {
                        add(notetest::noteOn(72), 0);
                        if (voices == 2)
                            add(notetest::noteOn(48), 0);
                    }
                });
                output.insert(output.end(), samples.begin(), samples.end());
                // The filters' peaks of the block (each filter's left and right).
                const int32_t filterMeters = NorvaDSP::kMeterSourceBase + 2 * OscState::kNumSlots;
                output.insert(output.end(), dsp->meters().begin() + filterMeters,
                              dsp->meters().begin() + filterMeters + 4);
            }
            EXPECT_EQ(dsp->status().activeVoices, voices);
        }
        EXPECT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 0.01f);
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// On the usual routing a steady voice (one wavetable slot reading ahead, its level and pan
// settled) skips the full walk; the source meters make every voice take the full walk. Both must
// give the same floats when something reaches a steady voice mid-run, and the steady voices must
// have taken the short path before it (else the comparison shows nothing).
TEST_F(RenderLoop, SteadyVoicesGiveTheGeneralWalksFloats)
{
    using Changes = std::function<void(const AddEvent&)>;
    struct Case
    {
        const char* name;
        Changes changes;
    };
    const Case cases[] = {
        {"note-off", [&](const AddEvent& add) { add(notetest::noteOff(64), 23); }},
        {"note played again", [&](const AddEvent& add) { add(notetest::noteOn(60), 23); }},
        {"note outside a key zone",
         [&](const AddEvent& add) {
             setPlain(dsp->oscillator(0), 37, 70.0);  // "Key Zone Min"
             add(notetest::noteOn(62), 11);
         }},
        {"volume",
         [&](const AddEvent&) { dsp->oscillator(0).setParamNormalized(OscState::kParamVolume, 0.4, 1); }},
        {"pan", [&](const AddEvent&) { dsp->oscillator(0).setParamNormalized(OscState::kParamPan, 0.8, 1); }},
        {"voice amp", [&](const AddEvent&) { dsp->setParamNormalized(NorvaDSP::kParamVoiceAmp, 0.3, 1); }},
        {"pitch bend",
         [&](const AddEvent&) { dsp->setParamNormalized(NorvaDSP::kParamPitchBendAuto, 0.8, 1); }},
        {"frame rewritten",
         [&](const AddEvent&) {
             std::vector<float> frame(2048);
             for (size_t k = 0; k < frame.size(); ++k)
                 frame[k] = float(std::sin(2.0 * M_PI * 3.0 * double(k) / 2048.0) * 0.7);
             dsp->oscillator(0).wavetable()->setFrame(0, frame.data());
         }},
        {"second slot on",
         [&](const AddEvent&) { dsp->oscillator(1).setParamNormalized(OscState::kParamEnable, 1.0, 1); }},
        {"sustain lowered",
         [&](const AddEvent&) {
             dsp->envelope(0).param(kEnvSustain).setNormalized(0.3, 1);
             dsp->notifyParamChange(dsp->envelope(0).param(kEnvSustain));
         }},
        {"matrix slot added",
         [&](const AddEvent&) {
             ModSlot& slot = dsp->modMatrix().slot(0);
             slot.setSource(6);  // LFO 1
             slot.setParamNormalized(ModSlot::kParamAmount, 0.8, 1);
             slot.setDestination(&dsp->oscillator(0), OscState::kParamFine);
         }},
        {"kind switched",
         [&](const AddEvent&) {  // as the controller's queued change does it
             PrivateParamChange change = PrivateParamChange::of(dsp->oscillator(0), OscState::kParamType);
             change.module = &dsp->oscillator(0);
             change.value = plainToNormalized(1.0, dsp->oscillator(0).param(OscState::kParamType).spec);
             dsp->applyPrivateParamChange(change);
         }},
    };
    constexpr int32_t kBlock = 57;  // the read-ahead runs cross the block edges
    constexpr int32_t kChangeBlock = 5;
    for (const double unison : {1.0, 4.0})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", unison " << unison);
            std::array<std::vector<float>, 2> outputs;
            for (int32_t metered = 0; metered < 2; ++metered) {
                startUsualRouting(unison);
                dsp->envelope(0).param(kEnvSustain).setNormalized(1.0, 1);
                dsp->notifyParamChange(dsp->envelope(0).param(kEnvSustain));
                if (metered != 0) {
                    ASSERT_EQ(dsp->notify(TestMessage("MeteringFlags").integer("Value", 2).get()), kResultOk);
                }
                outputs[size_t(metered)] = renderBlocks(14, kBlock, [&](int32_t b, const AddEvent& add) {
                    if (b == 0) {
                        add(notetest::noteOn(60), 0);
                        add(notetest::noteOn(64), 5);
                        add(notetest::noteOn(67), 31);
                    } else if (b == kChangeBlock) {
                        if (metered == 0) {
                            EXPECT_EQ(dsp->activeVoices().size(), 3);
                            for (const auto& entry : dsp->activeVoices())
                                EXPECT_NE(entry.voice->steady.oscillator, nullptr);
                        }
                        c.changes(add);
                    }
                });
            }
            EXPECT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 0.01f);
            EXPECT_EQ(outputs[0], outputs[1]);
        }
}

// After a sample whose voices all took the steady walk, the samples up to the next event,
// automation point, controller move, tempo change or loop wrap are rendered ahead voice by voice.
// The floats must be those of the sample-by-sample walk whatever arrives mid-block, and the runs
// must have happened (else the comparison shows nothing).
TEST_F(RenderLoop, SteadyRunsGiveTheSampleBySampleFloats)
{
    struct Point
    {
        ParamID id;
        int32_t offset;
        double value;
    };
    struct Case
    {
        const char* name;
        std::vector<std::pair<Event, int32_t>> events;  // in block 4, at offsets
        std::vector<Point> points;                      // in block 4
        bool looping = false;
        double tempoFromBlock4 = 120.0;
        // Envelope 1's release, decay and sustain (normalised), where set; the voices start once
        // the smoothed values have settled.
        double release = -1.0;
        double decay = -1.0;
        double sustain = 1.0;
        // Clip 1 plays notes off the sample grid while the transport runs.
        bool clipPlays = false;
        // The arpeggiator plays a pattern over the held notes, its steps' expressions moving.
        bool arpPlays = false;
        // LFO 1 moves oscillator A's fine pitch every sample, down across a level of G4's table;
        // with swingOn it follows the swung position of a running transport, whose swing changes
        // at the swing step in block 4.
        bool lfoOnFine = false;
        bool swingOn = false;
    };
    const auto global = [](int32_t index) { return makeParamID("Global", 0, index); };
    const Case cases[] = {
        {"quiet", {}, {}},
        {"note-on mid-block", {{notetest::noteOn(71), 37}}, {}},
        {"note-off mid-block", {{notetest::noteOff(64), 21}}, {}},
        {"voice amp steps late in the block",
         {},
         {{global(NorvaDSP::kParamVoiceAmp), 44, 0.5}, {global(NorvaDSP::kParamVoiceAmp), 45, 0.6}}},
        {"pitch bend automation", {}, {{global(NorvaDSP::kParamPitchBendAuto), 13, 0.9}}},
        {"mod wheel", {}, {{516000000u, 29, 1.0}}},
        {"master volume automation", {}, {{global(NorvaDSP::kParamMasterVolume), 40, 0.2}}},
        {"oscillator volume steps and glides",
         {},
         {{makeParamID("Oscillator", 0, OscState::kParamVolume), 0, 0.6}}},
        {"tempo change", {}, {}, false, 90.0},
        {"loop wraps", {}, {}, true},
        {"short release ends mid-block", {{notetest::noteOff(64), 3}}, {}, false, 120.0, 0.01},
        {"decay into a lower sustain", {}, {}, false, 120.0, -1.0, 0.02, 0.4},
        {"clip notes", {}, {}, false, 120.0, -1.0, -1.0, 1.0, true},
        {"clip notes with a note-off mid-block",
         {{notetest::noteOff(64), 21}},
         {},
         false,
         120.0,
         -1.0,
         -1.0,
         1.0,
         true},
        {"arp pattern notes with expressions", {}, {}, false, 120.0, -1.0, -1.0, 1.0, false, true},
        {"LFO on the fine pitch", {}, {}, false, 120.0, -1.0, -1.0, 1.0, false, false, true},
        {"LFO on the fine pitch, synced to a swung running transport",
         {},
         {},
         false,
         960.0,
         -1.0,
         -1.0,
         1.0,
         false,
         false,
         true,
         true},
    };
    constexpr int32_t kBlock = 64;
    constexpr int32_t kBlocks = 10;
    // Unison 1 and 3: the voices' runs read side by side in one pack.
    for (const double unison : {1.0, 3.0, 16.0})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", unison " << unison);
            std::array<std::vector<float>, 2> outputs;
            for (int32_t runs = 0; runs < 2; ++runs) {
                startUsualRouting(unison);
                dsp->setSteadyRuns(runs != 0);
                dsp->setParamNormalized(NorvaDSP::kParamVoiceAmp, 0.5, 1);
                for (const auto& [index, value] :
                     {std::pair{kEnvSustain, c.sustain}, std::pair{kEnvRelease, c.release},
                      std::pair{kEnvDecay, c.decay}})
                    if (value >= 0.0) {
                        dsp->envelope(0).param(index).setNormalized(value, 1);
                        dsp->notifyParamChange(dsp->envelope(0).param(index));
                    }
                if (c.release >= 0.0 || c.decay >= 0.0) {
                    for (int32_t b = 0; b < 400; ++b) {  // the smoothed values settle
                        ASSERT_EQ(run(kBlock), kResultOk);
                    }
                }
                if (c.lfoOnFine) {
                    ModSlot& slot = dsp->modMatrix().slot(0);
                    slot.setSource(6);  // LFO 1
                    slot.setParamNormalized(ModSlot::kParamAmount, 0.1, 1);
                    slot.setDestination(&dsp->oscillator(0), OscState::kParamFine);
                    constexpr int32_t kLfoRate = 0;
                    dsp->lfo(0).setParamNormalized(kLfoRate, 0.9, 1);  // a cycle in about 750 samples
                }
                if (c.swingOn) {
                    constexpr int32_t kLfoSwing = 18;
                    dsp->lfo(0).setParamNormalized(kLfoSwing, 1.0, 1);
                    dsp->setParamNormalized(NorvaDSP::kParamSwing, 0.8, 0);
                }
                if (c.clipPlays) {
                    nlohmann::json clip = {{"regionStartBeats", 0.0},
                                           {"regionEndBeats", 1.0},
                                           {"notes", nlohmann::json::array()}};
                    for (int32_t n = 0; n < 5; ++n)
                        clip["notes"].push_back(
                            {{"noteNum", 72 + 2 * n}, {"timeStamp", 0.013 + 0.19 * n}, {"length", 0.11}});
                    ClipPlayer& player = dsp->clipPlayer();
                    player.clip(0).clip->fromJson(clip);
                    player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
                    ClipEvent event;
                    event.slot = 0;
                    event.velocity = 1.0f;
                    ASSERT_EQ(dsp->notify(TestMessage("ClipEvent").record("ClipEvent", event).get()),
                              kResultOk);
                }
                if (c.arpPlays) {
                    // A step every 500 samples, 420 long (a twelfth of a clip beat at four per song beat).
                    nlohmann::json steps = nlohmann::json::array();
                    for (int32_t k = 0; k < 6; ++k)
                        steps.push_back({{"noteNum", k % 3}, {"timeStamp", k / 12.0}, {"length", 0.07}});
                    auto pattern = std::make_shared<MidiClip>();
                    pattern->fromJson({{"regionStartBeats", 0.0}, {"regionEndBeats", 0.5}, {"notes", steps}});
                    for (const MidiClip::TimelineItem& item : pattern->timeline)
                        if (item.kind == MidiClip::kNoteOnItem) {
                            item.note->expressionEvents.edit(1) = {AutomationEvent{0.0, 0.0},
                                                                   AutomationEvent{0.07, 1.0}};
                            item.note->expressionEvents.edit(2) = {AutomationEvent{0.0, 0.4},
                                                                   AutomationEvent{0.05, 0.6}};
                        }
                    Arp& arp = dsp->arp();
                    ArpClipModule& slot = arp.clip(0);
                    slot.clip = pattern;
                    setPlain(slot, ArpClipModule::kParamShape, kArpPattern);
                    slot.setParamNormalized(ArpClipModule::kParamRate, 27.0 / 42.0, 1);
                    arp.setParamNormalized(Arp::kParamEnabled, 1.0, 1);
                }
                // The running transport's position: a swing step (two a beat) falls in block 4.
                double beats = 0.4787;
                for (int32_t b = 0; b < kBlocks; ++b) {
                    block->beginBlock(kBlock);
                    block->inputEvents().clear();
                    block->inputChanges().clearQueue();
                    const auto add = [&](Event e, int32_t offset) {
                        e.sampleOffset = offset;
                        block->inputEvents().addEvent(e);
                    };
                    if (b == 0) {
                        add(notetest::noteOn(60), 0);
                        add(notetest::noteOn(64), 5);
                        add(notetest::noteOn(67), 31);
                    } else if (b == 4) {
                        // A new swing, taken at the next swing step.
                        if (c.swingOn)
                            dsp->setParamNormalized(NorvaDSP::kParamSwing, 0.3, 0);
                        for (const auto& [e, offset] : c.events)
                            add(e, offset);
                        for (const Point& p : c.points) {
                            int32 index = 0;
                            IParamValueQueue* queue = block->inputChanges().addParameterData(p.id, index);
                            ASSERT_NE(queue, nullptr);
                            queue->addPoint(p.offset, p.value, index);
                        }
                    }
                    ProcessContext& context = block->context();
                    context = ProcessContext{};
                    context.state = ProcessContext::kTempoValid;
                    context.tempo = b >= 4 ? c.tempoFromBlock4 : 120.0;
                    if (c.clipPlays || c.arpPlays || c.swingOn) {
                        context.state |= ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid;
                        context.projectTimeMusic = c.swingOn ? beats : b * kBlock * 2.0 / 48000.0;
                    }
                    beats += kBlock * context.tempo / 60.0 / 48000.0;
                    if (c.looping) {
                        // A loop of 0.01 beats wraps inside every fourth block or so.
                        context.state |= ProcessContext::kPlaying | ProcessContext::kCycleValid |
                                         ProcessContext::kCycleActive |
                                         ProcessContext::kProjectTimeMusicValid;
                        context.cycleStartMusic = 0.0;
                        context.cycleEndMusic = 0.01;
                        context.projectTimeMusic = std::fmod(b * kBlock * 2.0 / 48000.0, 0.01);
                    }
                    block->data().processContext = &context;
                    ASSERT_EQ(dsp->process(block->data()), kResultOk);
                    for (int32_t ch = 0; ch < 2; ++ch)
                        outputs[size_t(runs)].insert(outputs[size_t(runs)].end(), block->output(0, ch),
                                                     block->output(0, ch) + kBlock);
                    // A voice that ended leaves the walk at the same sample.
                    outputs[size_t(runs)].push_back(float(dsp->activeVoices().size()));
                }
                if (c.clipPlays) {
                    EXPECT_EQ(dsp->clipPlayer().playCount(), 1u);
                    EXPECT_GT(dsp->activeVoices().size(), 3) << "a clip note sounds with the held notes";
                }
                // A running clip keeps the walk sample by sample (the player does not tell the chain when
                // its next note is due), so there the comparison guards what a look-ahead must keep.
                if (c.arpPlays) {
                    EXPECT_GT(dsp->arp().patternPlayer().playingCount(), 0);
                } else if (runs != 0 && !c.clipPlays) {
                    EXPECT_GT(dsp->steadyRunSamples(), 0u);
                } else
                    EXPECT_EQ(dsp->steadyRunSamples(), 0u);
            }
            EXPECT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 0.01f);
            EXPECT_EQ(outputs[0], outputs[1]);
        }
}

// A voice stays held past envelope 1 only while some source reaches the outputs without it and
// something still plays: with the envelope-hold bytes at 0 that is a sounding multisample slot.
TEST_F(RenderLoop, VoicesHoldWhileAnUnweightedRouteMeetsASoundingMultisampleSlot)
{
    struct Case
    {
        int32_t kind;  // oscillator A's kind: 0 wavetable, 1 multisample
        bool viaEnv1;
        bool held;
    };
    for (const Case& c : {Case{1, false, true}, Case{1, true, false}, Case{0, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.kind << c.viaEnv1);
        start();
        setPlain(dsp->oscillator(0), OscState::kParamType, c.kind);
        route(0, kDestMaster, c.viaEnv1);
        play();
        ASSERT_EQ(dsp->activeVoices().size(), 1);
        EXPECT_EQ(dsp->voiceHeld(dsp->activeVoices()[0].slot), c.held);
    }
}

// The editor's "MeteringFlags" switch the source meters on (bit value 2) and off; a message
// without its value changes nothing.
TEST_F(RenderLoop, MeteringFlagsSwitchTheSourceMeters)
{
    start();
    const auto peakOfA = [&] { return dsp->meters()[size_t(NorvaDSP::kMeterSourceBase)]; };
    play();
    EXPECT_EQ(peakOfA(), 0.0f);
    ASSERT_EQ(dsp->notify(TestMessage("MeteringFlags").integer("Value", 2).get()), kResultOk);
    EXPECT_EQ(dsp->meterFlags(), 2);
    ASSERT_EQ(run(64), kResultOk);
    EXPECT_GT(peakOfA(), 0.0f);
    ASSERT_EQ(dsp->notify(TestMessage("MeteringFlags").get()), kResultOk);
    EXPECT_EQ(dsp->meterFlags(), 2);
    ASSERT_EQ(dsp->notify(TestMessage("MeteringFlags").integer("Value", 0).get()), kResultOk);
    EXPECT_EQ(dsp->meterFlags(), 0);
}

// The swing is read once per swing step (two per beat by default) from the focus voice's
// "Swing", and applied only when it or the division changed.
TEST_F(RenderLoop, SwingIsSampledAtSwingStepsOnly)
{
    start();
    ProcessControlWord control;
    RenderContext context;
    TransportState& t = dsp->transport();
    const double step = t.beatsPerSample;
    dsp->setParamNormalized(NorvaDSP::kParamSwing, 0.8, 0);
    t.position = 0.1;
    renderOne(context);
    EXPECT_EQ(t.lastAppliedSwing, 0.5);
    EXPECT_EQ(t.swing, 0.5);
    t.position = 0.5 - 0.5 * step;  // crosses the step at half a beat
    renderOne(context);
    EXPECT_EQ(t.lastAppliedSwing, 0.8);
    EXPECT_GT(t.swing, 0.5);
    EXPECT_EQ(t.swungPosition, applySwing(t, t.position));
    const double period = t.swingPeriod;

    // A new division waits for the next step, then changes the swing period.
    setPlain(*dsp, NorvaDSP::kParamSwingDiv, 4);
    renderOne(context);
    EXPECT_EQ(t.swingPeriod, period);
    t.position = 1.0 - 0.5 * step;
    renderOne(context);
    EXPECT_EQ(t.lastAppliedSwingDivision, t.swingDivision);
    EXPECT_NE(t.swingPeriod, period);
}

// A key-tracked filter effect follows the focus voice's key; without key tracking in any rack
// the racks keep their value.
TEST_F(RenderLoop, KeyTrackedEffectsFollowTheFocusVoice)
{
    for (bool tracked : {true, false}) {
        SCOPED_TRACE(tracked);
        start();
        std::vector<VellModule*> modules;
        FXRack& rack = dsp->fxRack(1);
        ASSERT_TRUE(rack.insertModule(rack.createModule(kFXFilter, 0, nullptr), kFXFilter, 0, modules));
        setPlain(*rack.module(0), VellFilter::kParamKeyTrack, tracked ? 1.0 : 0.0);
        play(1);
        ASSERT_EQ(dsp->activeVoices().size(), 1);
        const double key = dsp->voice(dsp->activeVoices()[0].slot).keyTrackValue();
        EXPECT_NEAR(key, 9.0 / 128.0, 1e-9);
        EXPECT_EQ(dsp->renderContext().rackNeedsKeyTrack, tracked);
        for (int32_t r = 0; r < 3; ++r)
            EXPECT_EQ(dsp->fxRack(r).keyTrackValue(), tracked ? key : 0.0) << r;
    }
}
