// The product's oscillator page: the snapshot each whole-oscillator undo step takes (the one step of
// "Init Module", "Paste", header copies and "Copy to": the processor's JSON of the oscillator
// through "AddToJson" and the restore of the 64 mod slots), here of wavetable oscillator A with
// 256 frames written into its table (the counter gives the snapshot's size); and building the
// wavetable warp menu as it opens. To set against the 16.7 ms of a 60 Hz frame.
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/WTDisplay.h"
#include "source/GUI/Osc/WTOscController.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/TextControls.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/WavetableFill.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

using namespace vgui;

namespace {

// Makes the five slots' module pages the page names.
class OscPageBenchParent : public IController
{
public:
    OscPageBenchParent(NorvaController* controller, const UIDescription* description,
                       IRunLoopService* runLoop)
        : controller_(controller), description_(description), runLoop_(runLoop)
    {}
    void valueChanged(CControl*) override {}
    IController* createSubController(std::string_view name, const UIDescription*) override
    {
        if (name.size() != 14 || name.substr(0, 13) != "OscController")
            return nullptr;
        const int32_t index = name.back() - '0';
        oscs[size_t(index)] = new OscController(this, controller_, description_, runLoop_, index);
        return oscs[size_t(index)];
    }
    std::array<OscController*, 5> oscs{};

private:
    NorvaController* controller_;
    const UIDescription* description_;
    IRunLoopService* runLoop_;
};

class OscPageFixture
{
public:
    OscPageFixture()
    {
        registerNorvaViewCreators();
        fillBenchWavetable(*connected_.dsp->oscillator(0).wavetable());
        description_.parse(writeNorvaDescription());
        parent_ = std::make_unique<OscPageBenchParent>(connected_.controller.get(), &description_,
                                                       &harness_.runLoop());
        if (CView* root = description_.createView("OscPage", parent_.get()))
            harness_.add(root);
    }
    ~OscPageFixture() { harness_.frame().removeAll(); }

    OscController* osc(int32_t index) { return parent_->oscs[size_t(index)]; }
    NorvaController& controller() { return *connected_.controller; }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(1190, 320)};
    UIDescription description_;
    std::unique_ptr<OscPageBenchParent> parent_;
};

void BM_OscPageWithUndoSnapshot(benchmark::State& state)
{
    OscPageFixture fixture;
    OscController* osc = fixture.osc(0);
    if (!osc) {
        state.SkipWithError("no oscillator page");
        return;
    }
    UndoManager& undo = fixture.controller().getUndoManager();
    for (auto _ : state) {
        osc->withUndo(0, true, [] {});
        state.PauseTiming();
        undo.clear();
        state.ResumeTiming();
    }
    state.counters["frames_per_16.7ms"] = benchmark::Counter(
        16.7e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["snapshot_bytes"] =
        double(fixture.controller().messageSender().sendAddToJsonAsCbor("Oscillator", 0, false).size());
}
BENCHMARK(BM_OscPageWithUndoSnapshot)->Unit(benchmark::kMillisecond);

void BM_OscPageWarpMenuBuild(benchmark::State& state)
{
    OscPageFixture fixture;
    auto* wt =
        fixture.osc(0) ? dynamic_cast<WTOscController*>(fixture.osc(0)->getTypePage(kOsc_WT)) : nullptr;
    VellAdvancedOptionMenu* menu = wt ? wt->getWarpMenu(0) : nullptr;
    if (!menu) {
        state.SkipWithError("no warp menu");
        return;
    }
    for (auto _ : state) {
        wt->onOptionMenuPrePopup(menu);
        benchmark::DoNotOptimize(menu->getNbEntries());
    }
    state.counters["frames_per_16.7ms"] = benchmark::Counter(
        16.7e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OscPageWarpMenuBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
