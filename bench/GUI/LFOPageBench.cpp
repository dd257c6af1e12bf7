// The LFO page's animation tick at its heaviest: the path type with 480 points, 16 of them moved
// by point-modulation assignments (one per bus), the path view drawn again; and the curve type
// reloading a 480-point curve from the processor. To set against the 16.7 ms of a 60 Hz frame.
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

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace vgui;

namespace {

class LFOPageFixture
{
public:
    explicit LFOPageFixture(int32_t type)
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

        UIDescriptionBuilder builder;
        builder.tpl("Page",
                    view("CViewContainer")
                        .size(480, 200)
                        .sub("LFOController")
                        .add(view(type == 1 ? "LFOPathDisplay" : "LFODisplay").at(0, 0).size(480, 200)));
        description_.parse(builder.write());
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new LFOController(parent, controller, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
    }
    // The page and its views go before the controller and the processor.
    ~LFOPageFixture() { harness_.frame().removeAll(); }

    LFOController& page() { return *page_; }
    testing::FrameHarness& harness() { return harness_; }

private:
    ConnectedController connected_;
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

}  // namespace
