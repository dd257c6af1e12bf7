// The preset browser page over 10,000 presets in 50 folders, indexed by the controller's preset
// database: a full refresh (query, filters, chips and the location tree) and one frame of the
// list's cells, against the 16.7 ms of a 60 Hz frame.
#include "bench/Controller/PresetBenchContent.h"
#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/ControllerContext.h"
#include "source/GUI/PresetBrowser/PresetBrowserController.h"
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vgui;

namespace {

constexpr int kBrowserPresets = 10000;

// Builds the page through the same path as a described view tree: the controller's database is
// filled first, then a template is written, parsed and instantiated. Members are destroyed from
// last to first, so parent_ goes before the description, the run loop and the controller that the
// page was handed.
class BrowserBenchPage
{
public:
    BrowserBenchPage()
    {
        // The template's class names are looked up while createView() runs, so the creators have
        // to be registered before it.
        registerNorvaViewCreators();
        PresetManager& database = *connected_.controller->getControllerContext().presetManager;
        database.openDatabase();
        // Blocks until the rebuild has finished, so the page is built over the full index and no
        // background indexing overlaps the timed loops.
        database.waitForRebuild();
        UIDescriptionBuilder builder;
        builder.tpl(
            "Page",
            view("CViewContainer")
                .size(600, 400)
                .sub("PresetBrowserController")
                .add(view("PresetDataBrowser").at(0, 0).size(600, 300))
                .add(
                    view("CScrollView").at(0, 300).size(300, 100).attr("custom-view-name", "CategoryFilters"))
                .add(view("CScrollView")
                         .at(300, 300)
                         .size(300, 100)
                         .attr("custom-view-name", "LocationScrollView")));
        description_.parse(builder.write());
        // The callback runs when the description asks for the template's sub-controller. It
        // captures this, so the fixture has to stay at one address; page_ stays null if the
        // callback is never called.
        parent_ = std::make_unique<BenchPageParent>([this](IController* parent) {
            page_ = new PresetBrowserController(parent, connected_.controller.get(), &description_,
                                                &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
    }
    // The destructor body runs while every member still exists, so the rebuild is stopped before
    // the controller and the preset content go away.
    ~BrowserBenchPage() { connected_.controller->getControllerContext().presetManager->stopRebuild(); }

    PresetBrowserController* page() const { return page_; }
    testing::FrameHarness& harness() { return harness_; }

private:
    // The presets folder is set before the controller makes its database.
    PresetBenchContent content_{kBrowserPresets, 50};
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(600, 400)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    // Set to null before the constructor body starts, so the pointer stored by the callback is not
    // overwritten.
    PresetBrowserController* page_ = nullptr;
};

// One page is built on the first call and shared by both benchmarks. The library may call a
// benchmark function several times to find its iteration count, and this keeps the 10,000 presets
// from being made again each time.
BrowserBenchPage& browserPage()
{
    static BrowserBenchPage instance;
    return instance;
}

void BM_PresetBrowserRefreshAll(benchmark::State& state)
{
    BrowserBenchPage& fixture = browserPage();
    if (!fixture.page()) {
        // The return is needed as well: the row count after the loop would dereference the null
        // page.
        state.SkipWithError("no page");
        return;
    }
    for (auto _ : state)
        fixture.page()->refresh(PresetBrowserController::kRequery | PresetBrowserController::kRebuildFilters);
    // Read once after the loop, so it shows how many rows the last refresh left without adding to
    // the measured time.
    state.counters["rows"] = double(fixture.page()->getRows().size());
}
BENCHMARK(BM_PresetBrowserRefreshAll)->Unit(benchmark::kMillisecond);

void BM_PresetBrowserListFrame(benchmark::State& state)
{
    BrowserBenchPage& fixture = browserPage();
    if (!fixture.page() || !fixture.page()->getList()) {
        state.SkipWithError("no list");
        return;
    }
    for (auto _ : state) {
        // Marks the list dirty before each render; otherwise later iterations could find nothing
        // in it to redraw.
        fixture.page()->getList()->invalid();
        benchmark::DoNotOptimize(fixture.harness().render());
    }
}
BENCHMARK(BM_PresetBrowserListFrame)->Unit(benchmark::kMillisecond);

}  // namespace
