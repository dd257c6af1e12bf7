// The wavetable page's overview at each animation tick: the table position and the warps read
// from the modulated parameters and the shown frame taken again from a table of 256 frames, for
// the 2-D and the 3-D view; to set against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/GUI/Osc/WTDisplay.h"
#include "source/GUI/Osc/WTOscController.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/WavetableFill.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vgui;

namespace {

// Sets up oscillator 0's page with a single display, whose class is named by the caller, so the
// 2-D and 3-D views are measured under the same table, warp and size.
class WTPageFixture
{
public:
    explicit WTPageFixture(const char* viewClass)
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        // The table is filled before the page is created, so the page starts with all frames in
        // place.
        fillBenchWavetable(*connected_.dsp->oscillator(0).wavetable());
        const vst3::ParamID warp = controller->getParamIDFor("WTOsc", 0, WTOscState::kParamWarpMenu);
        // The menu entry is a plain value, while setParamNormalized() takes 0 to 1, so the
        // parameter converts it. If the parameter is not found, the warp keeps its default.
        if (vst3::Parameter* parameter = controller->getParameterObject(warp))
            controller->setParamNormalized(warp, parameter->toNormalized(warp::kBendPos));

        UIDescriptionBuilder builder;
        builder.tpl("Page", view("CViewContainer")
                                .size(268, 99)
                                .sub("WTOscController")
                                .add(view(viewClass).at(0, 0).size(268, 99)));
        description_.parse(builder.write());
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new WTOscController(parent, controller, 0, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
    }
    // Empties the frame before any member is destroyed, so the views go while the page and
    // controller they may refer to still exist.
    ~WTPageFixture() { harness_.frame().removeAll(); }

    WTOscController& page() { return *page_; }
    NorvaController& controller() { return *connected_.controller; }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(268, 99)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    WTOscController* page_ = nullptr;
};

// Moves the table position through the controller and calls the page's update directly. Nothing is
// rendered in the loop, so the time covers the parameter change and the overview update, not the
// drawing.
void overviewTick(benchmark::State& state, const char* viewClass)
{
    WTPageFixture fixture(viewClass);
    const vst3::ParamID position = fixture.controller().getParamIDFor("WTOsc", 0, WTOscState::kParamTablePos);
    double value = 0.;
    for (auto _ : state) {
        // Steps the position by 0.003 and returns to 0 once it has passed 0.99, after roughly 330
        // steps. The value stays within the normalized range and changes at every iteration, so no
        // update sees the previous position again.
        value = value > 0.99 ? 0. : value + 0.003;
        fixture.controller().setParamNormalized(position, value);
        fixture.page().updateOverview();
    }
    // The rate flag gives 16.7 ms times the iterations divided by the elapsed time, and kInvert
    // turns that over. The reported number is therefore the share of a frame that one iteration
    // takes: 167 µs gives 100, inverted to 0.01, and a value above 1 would miss the frame.
    state.counters["frames_per_16.7ms"] = benchmark::Counter(
        16.7e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WTPageUpdateOverview2D(benchmark::State& state)
{
    overviewTick(state, "WTDisplay2D");
}
BENCHMARK(BM_WTPageUpdateOverview2D)->Unit(benchmark::kMicrosecond);

// Differs from the 2-D run only in the view class, so the gap between the two results is the cost
// of that view's update.
void BM_WTPageUpdateOverview3D(benchmark::State& state)
{
    overviewTick(state, "WTDisplay3D");
}
BENCHMARK(BM_WTPageUpdateOverview3D)->Unit(benchmark::kMicrosecond);

}  // namespace
