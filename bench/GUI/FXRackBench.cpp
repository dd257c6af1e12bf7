// The FX rack page's heaviest layouts and edits, with the product's FX templates: laying out a bus
// of 32 modules around a three-band splitter, adding one effect, removing a splitter with the 10 modules of its
// bands (as one undo step), and a module drag's pointer move over the sidebar. To set against the
// 16.7 ms of a 60 Hz frame.
#include "resources/uidesc/FXTemplates.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/FX/FXRackViews.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vgui;

namespace {

constexpr int32_t kBenchSplit3 = 14;
constexpr int32_t kBenchModuleTypes[] = {1, 2, 3, 12};  // flanger, phaser, chorus, utility

class FXRackFixture
{
public:
    FXRackFixture()
    {
        registerNorvaViewCreators();
        UIDescriptionBuilder builder;
        addFXTemplates(builder);
        description_.parse(builder.write());
        NorvaController* controller = connected_.controller.get();
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            rack_ = new FXRackController(parent, controller, &description_, &harness_.runLoop());
            return rack_;
        });
        if (CView* root = description_.createView("FXPage", parent_.get()))
            harness_.add(root);
    }
    ~FXRackFixture() { harness_.frame().removeAll(); }

    NorvaController& controller() { return *connected_.controller; }
    FXRackController& rack() { return *rack_; }
    testing::FrameHarness& harness() { return harness_; }

    // A three-band splitter at `at` whose bands hold 3, 3 and 4 modules, among `total` modules.
    void fillBus(int32_t total, int32_t at)
    {
        while (controller().getNumFXModules(0) > 0)
            controller().removeFXModule(0, 0, true);
        for (int32_t p = 0; p < total; ++p)
            controller().insertFXModule(0, p, p == at ? kBenchSplit3 : kBenchModuleTypes[p % 4], true,
                                        nullptr);
        const int32_t counts[] = {3, 3, 4};
        for (int32_t band = 0; band < 3; ++band) {
            const vst3::ParamID id = controller().getParamIDFor("FXSplit3", at, 7 + band);
            if (vst3::Parameter* parameter = controller().getParameterObject(id))
                controller().setParamNormalized(
                    id, FXSplitControllerBase::normalizedModuleCount(parameter, counts[band]));
        }
    }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(1190, 320)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    FXRackController* rack_ = nullptr;
};

// Both lists and all 32 module pages made again from the rack model.
void BM_FXRackRebuild32ModulesWithSplitter(benchmark::State& state)
{
    FXRackFixture fixture;
    fixture.fillBus(32, 4);
    for (auto _ : state)
        fixture.rack().rebuildFXRack();
    frameShare(state);
}
BENCHMARK(BM_FXRackRebuild32ModulesWithSplitter)->Unit(benchmark::kMillisecond);

// A musician's pick from the add menu: one flanger added at the end of a bus of eight modules, the
// rebuild after the event and the page painted after it (against the 50 ms of a redraw a musician
// does not notice).
void BM_FXRackAddOneEffect(benchmark::State& state)
{
    FXRackFixture fixture;
    fixture.fillBus(8, -1);
    fixture.rack().rebuildFXRack();
    fixture.harness().render();
    for (auto _ : state) {
        fixture.rack().addFX(kBenchModuleTypes[0], 8, false, {});
        fixture.harness().runLoop().runPosted();
        benchmark::DoNotOptimize(fixture.harness().render());
        state.PauseTiming();
        fixture.controller().getUndoManager().undo();
        fixture.controller().getUndoManager().clear();
        fixture.harness().runLoop().runPosted();
        fixture.rack().rebuildFXRack();
        fixture.harness().render();
        state.ResumeTiming();
    }
    state.counters["modules"] = fixture.controller().getNumFXModules(0);
}
BENCHMARK(BM_FXRackAddOneEffect)->Unit(benchmark::kMillisecond)->Iterations(20);

// Removing the splitter with its 10 band modules: capturing their states, routings, automation
// slots and defaults, the removal and the rebuild that follows it.
void BM_FXRackRemoveSplitterWith10BandModules(benchmark::State& state)
{
    FXRackFixture fixture;
    fixture.fillBus(16, 2);
    fixture.rack().rebuildFXRack();
    for (auto _ : state) {
        fixture.rack().removeFX(2);
        state.PauseTiming();
        fixture.controller().getUndoManager().undo();
        fixture.controller().getUndoManager().clear();
        fixture.rack().rebuildFXRack();
        state.ResumeTiming();
    }
    frameShare(state);
}
BENCHMARK(BM_FXRackRemoveSplitterWith10BandModules)->Unit(benchmark::kMillisecond);

// One pointer move of a module drag over a sidebar of 35 rows (a full bus of 32 entries, one a
// three-band splitter, and its three band rows: the most rows a bus can show, as a bus holds one
// splitter): the insertion index under the pointer and the page's drag operation, as the list
// works them out for every move.
void BM_FXRackDragOperationPerPointerMove(benchmark::State& state)
{
    FXRackFixture fixture;
    fixture.fillBus(32, 4);
    fixture.rack().rebuildFXRack();
    FXRackScrollView* sidebar = fixture.rack().getSidebar();
    const int32_t rows = sidebar->getNumRows();
    auto data = fixture.rack().onDragStart(sidebar, 1);
    // Points down the whole content, one per row, taken in turn.
    std::vector<CPoint> points;
    for (int32_t row = 0; row < rows; ++row) {
        CPoint where = sidebar->getRow(row)->getViewSize().getCenter();
        where.offset(sidebar->getViewSize().left, sidebar->getViewSize().top);
        points.push_back(where);
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sidebar->dragMove(DragEventData{data.get(), points[next], {}}));
        next = (next + 1) % points.size();
    }
    state.counters["rows"] = rows;
    frameShare(state);
}
BENCHMARK(BM_FXRackDragOperationPerPointerMove)->Unit(benchmark::kMicrosecond);

}  // namespace
