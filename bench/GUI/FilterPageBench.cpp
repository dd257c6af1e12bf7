// The voice filter page of the product description at its animation tick: the display's response
// recomputed after a cutoff change, for every filter type (the type is the argument), and the
// two-channel spectrum tick of its scope rings with the response left as it was. To set against
// the 16.7 ms of a 60 Hz frame.
#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/GUI/Pages/FilterController.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace vgui;

namespace {

constexpr vst3::ParamID kFilterPageType = FilterController::kEnableFilter1 + 2;
constexpr vst3::ParamID kFilterPageFreq = FilterController::kEnableFilter1 + 3;

// The "Filter" template with its page on filter 1, made once for all runs.
class FilterPageBench
{
public:
    FilterPageBench()
    {
        registerNorvaViewCreators();
        description_.parse(writeNorvaDescription());
        parent_ = std::make_unique<BenchPageParent>([this](IController* parent) {
            page_ = new FilterController(parent, controller(), 0, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Filter", parent_.get()))
            harness_.add(root);
    }
    ~FilterPageBench() { harness_.frame().removeAll(); }

    NorvaController* controller() { return connected_.controller.get(); }
    FilterController* page() { return page_; }
    void setPlain(vst3::ParamID id, double plain)
    {
        controller()->setParamNormalized(id, controller()->plainParamToNormalized(id, plain));
    }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(540, 220)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    FilterController* page_ = nullptr;
};

FilterPageBench& filterPageBench()
{
    static FilterPageBench* bench = new FilterPageBench;  // lives until the program ends
    return *bench;
}

void BM_FilterPageResponsePerKnobChange(benchmark::State& state)
{
    FilterPageBench& bench = filterPageBench();
    FilterController* page = bench.page();
    if (!page || !page->getDisplay()) {
        state.SkipWithError("no filter page");
        return;
    }
    bench.setPlain(FilterController::kUIParamFilterViewMode, FilterDisplay::kModeResponse);
    bench.setPlain(kFilterPageType, static_cast<double>(state.range(0)));
    page->animate();
    int64_t frame = 0;
    for (auto _ : state) {
        bench.controller()->setParamNormalized(kFilterPageFreq,
                                               0.4 + 0.2 * std::sin(static_cast<double>(frame++) * 0.1));
        page->animate();
    }
    frameShare(state);
}
BENCHMARK(BM_FilterPageResponsePerKnobChange)->DenseRange(0, 106)->Unit(benchmark::kMicrosecond);

void BM_FilterPageTwoChannelSpectrumTick(benchmark::State& state)
{
    FilterPageBench& bench = filterPageBench();
    FilterController* page = bench.page();
    if (!page || !page->getDisplay()) {
        state.SkipWithError("no filter page");
        return;
    }
    bench.setPlain(kFilterPageType, 7.);
    bench.setPlain(FilterController::kUIParamFilterViewMode, FilterDisplay::kModeResponseAndFFT);
    page->animate();
    for (auto _ : state)
        page->animate();
    frameShare(state);
}
BENCHMARK(BM_FilterPageTwoChannelSpectrumTick)->Unit(benchmark::kMicrosecond);

}  // namespace
