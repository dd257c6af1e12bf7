// The LFO page's animation tick at its heaviest: the path type with 480 points, 16 of them moved
// by point-modulation assignments (one per bus), the path view drawn again; the curve type
// reloading a 480-point curve from the processor; and, on a processor that plays a note, the tick
// that takes the display voice's live LFO state each frame (play position, the chaos and the
// sample-and-hold graphs). To set against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Pages/LFOController.h"
#include "source/GUI/Pages/LFOShapeFiles.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/Modulation/LFOLiveState.h"
#include "source/DSP/Modulation/ModMatrix.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace vgui;

namespace {

class LFOPageFixture
{
public:
    // `playing`: the processor runs 64-sample blocks at 44.1 kHz with a note held, LFO 1 routed to
    // the first oscillator so the voice runs it.
    explicit LFOPageFixture(int32_t type, bool playing = false)
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        const vst3::ParamID typeID = controller->getParamIDFor("LFO", 0, LFOController::kParamType);
        if (vst3::Parameter* parameter = controller->getParameterObject(typeID))
            controller->setParamNormalized(typeID, parameter->toNormalized(type));

        LFOPathData path;
        path.numPoints = kMaxCurvePoints;
        LFOCurveData curve;
        curve.numPoints = kMaxCurvePoints - 1;
        for (int32_t i = 0; i < kMaxCurvePoints; ++i) {
            const double t = i / double(kMaxCurvePoints);
            path.xVals[i] = 0.5 + 0.4 * std::cos(t * 6.283185307179586);
            path.yVals[i] = 0.5 + 0.4 * std::sin(t * 6.283185307179586 * 3.);
            path.curveVals[i] = 0.3 + 0.4 * (i % 2);
            curve.xVals[i] = t;
            curve.yVals[i] = 0.5 + 0.45 * std::sin(i * 0.37);
            curve.curveVals[i] = 0.5;
        }
        controller->getControllerContext().lfoPaths[0] = path;
        lfo_shapes::sendPath(&controller->messageSender(), 0, path);
        lfo_shapes::sendCurve(&controller->messageSender(), 0, curve);
        for (int32_t bus = 0; bus < 16; ++bus)
            controller->getLFOPointModAssignments()->assign(bus, 0, type, bus * 30, bus % 3);

        const char* shown = type == 1   ? "LFOPathDisplay"
                            : type == 0 ? "LFODisplay"
                            : type < 4  ? "ChaosGraph"
                                        : "SNHGraph";
        UIDescriptionBuilder builder;
        builder.tpl("Page", view("CViewContainer")
                                .size(480, 200)
                                .sub("LFOController")
                                .add(view(shown).at(0, 0).size(480, 200)));
        description_.parse(builder.write());
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new LFOController(parent, controller, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        if (playing)
            startPlaying(typeID, controller->getParameterObject(typeID)->getNormalized());
    }
    // The page and its views go before the controller and the processor.
    ~LFOPageFixture() { harness_.frame().removeAll(); }

    LFOController& page() { return *page_; }
    // Whether the display voice's LFO state the page read last came from a sounding voice.
    bool voiceSounds() const
    {
        const LFOLiveBuffer* buffer = connected_.controller->getDSPSharedData()->voiceLFOs[0];
        return buffer && buffer->readSlot().sounding;
    }
    testing::FrameHarness& harness() { return harness_; }
    // One frame's worth of audio (about 16.7 ms: 12 blocks of 64 samples).
    void playFrame()
    {
        for (int32_t i = 0; i < 12; ++i)
            processBlock(false);
    }

private:
    static constexpr int32_t kBlock = 64;

    // The processor takes the type as a host's edit in the first block.
    void startPlaying(vst3::ParamID typeID, double typeValue)
    {
        NorvaController* controller = connected_.controller.get();
        const auto& destinations = controller->getDSPSharedData()->modMatrix->destinationList();
        for (size_t n = 0; n < destinations.size(); ++n)
            if (std::strcmp(destinations[n].moduleType, "Oscillator") == 0 &&
                destinations[n].moduleInstance == 0) {
                controller->messageSender().sendModMatrixAssign(0, 6, 0, static_cast<int32_t>(n));
                break;
            }
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, 44100.};
        connected_.dsp->setupProcessing(setup);
        connected_.dsp->setActive(true);
        connected_.dsp->setProcessing(true);
        vst3::int32 index = 0;
        if (vst3::IParamValueQueue* queue = block_.inputChanges().addParameterData(typeID, index))
            queue->addPoint(0, typeValue, index);
        processBlock(true);
        playFrame();
    }
    void processBlock(bool noteOn)
    {
        block_.beginBlock(kBlock);
        if (noteOn) {
            vst3::Event e;
            std::memset(&e, 0, sizeof e);
            e.type = vst3::Event::kNoteOnEvent;
            e.noteOn = {0, 60, 0.0f, 0.8f, 0, -1};
            block_.inputEvents().addEvent(e);
        }
        connected_.dsp->process(block_.data());
        block_.inputEvents().clear();
        block_.inputChanges().clearQueue();
    }

    ConnectedController connected_;
    vst3::HostProcessData block_{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, kBlock};
    testing::FrameHarness harness_{CPoint(480, 200)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    LFOController* page_ = nullptr;
};

// The path type: the shown path rebuilt from the controller's copy with the 16 buses applied.
void BM_LFOPageAnimatePath480With16Assignments(benchmark::State& state)
{
    LFOPageFixture fixture(1);
    for (auto _ : state)
        fixture.page().animate();
    frameShare(state);
}
BENCHMARK(BM_LFOPageAnimatePath480With16Assignments)->Unit(benchmark::kMicrosecond);

// The same tick followed by drawing the path view.
void BM_LFOPageAnimateAndDrawPath480(benchmark::State& state)
{
    LFOPageFixture fixture(1);
    for (auto _ : state) {
        fixture.page().animate();
        fixture.harness().render();
    }
    frameShare(state);
}
BENCHMARK(BM_LFOPageAnimateAndDrawPath480)->Unit(benchmark::kMicrosecond);

// The curve type after a graph update: the 480-point curve loaded into the display again.
void BM_LFOPageReloadCurve480(benchmark::State& state)
{
    LFOPageFixture fixture(0);
    for (auto _ : state) {
        fixture.page().refreshPointModBuses();
        fixture.page().animate();
    }
    frameShare(state);
}
BENCHMARK(BM_LFOPageReloadCurve480)->Unit(benchmark::kMicrosecond);

// A tick on a playing processor: a frame of audio between two ticks (not timed), then the tick,
// which takes the display voice's newest LFO state and feeds the type's view.
void liveTick(benchmark::State& state, int32_t type)
{
    LFOPageFixture fixture(type, true);
    for (auto _ : state) {
        fixture.playFrame();
        const auto start = std::chrono::steady_clock::now();
        fixture.page().animate();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    frameShare(state);
    state.counters["voice_sounds"] = fixture.voiceSounds() ? 1. : 0.;
}

// The curve type's play position, the path type's (480 points, 16 assignments), the Lorenz
// attractor's trail and the sample-and-hold graph's steps.
void BM_LFOPageAnimatePlaying(benchmark::State& state)
{
    liveTick(state, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_LFOPageAnimatePlaying)
    ->ArgName("type")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(3000)  // each also plays a frame of audio, untimed
    ->Unit(benchmark::kMicrosecond);

}  // namespace
