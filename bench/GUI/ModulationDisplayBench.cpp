// A page's share of the modulation display on each animation tick: 200 knobs bound to modulatable
// parameters of a controller connected to a processor, 64 mod slots in use (each aimed at one of
// the knobs, one source selected so that its slots show their range) while a note sounds. Rows:
// the tick's refresh, the rebuild of the page's list after a matrix change, and the hover text of
// a modulated knob. About 40 pages share one 16.7 ms frame.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include "bench/GUI/BenchPageParent.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

using namespace vgui;

namespace {

constexpr int kKnobs = 200;
constexpr int kSlots = 64;
constexpr int32_t kSelectedSource = 6;

// The controller and processor, connected, with the page built into an offscreen frame.
class ModulatedPage
{
public:
    ModulatedPage()
    {
        registerNorvaViewCreators();
        controller_->initialize(host_->unknown());
        dsp_->initialize(host_->unknown());
        controller_->connect(dsp_.get());
        dsp_->connect(static_cast<vst3::IConnectionPoint*>(controller_.get()));

        // Every slot modulates one of the first 64 knobs; the knobs take the list's first 200
        // destinations, each by its full id as the tag.
        const auto& ids = controller_->getModDestinationIDs();
        UIDescriptionBuilder builder;
        UIViewNode pageNode = view("CViewContainer").size(1200, 400).sub("Page");
        int knobs = 0;
        for (size_t position = 0; position < ids.size() && knobs < kKnobs; ++position) {
            if (ids[position] == kNoParamID)
                continue;
            if (knobs < kSlots)
                controller_->messageSender().sendModMatrixAssign(knobs, knobs % 2 ? 1 : kSelectedSource, 0,
                                                                 static_cast<int32_t>(position));
            const std::string name = "P" + std::to_string(knobs);
            builder.tag(name, static_cast<int32_t>(ids[position]));
            pageNode.add(view("VellKnob")
                             .at(10 + 40 * (knobs % 29), 10 + 40 * (knobs / 29))
                             .size(36, 36)
                             .attr("control-tag", name));
            ++knobs;
        }
        builder.tpl("Page", std::move(pageNode));
        description_.parse(builder.write());
        parent_ = std::make_unique<BenchPageParent>([this](IController* parent) {
            page_ = new NorvaSubController(parent, controller_.get(), &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        if (auto* selected = controller_->getParameterObject(NorvaSubController::kSelectedModSourceID))
            controller_->setParamNormalized(NorvaSubController::kSelectedModSourceID,
                                            selected->toNormalized(kSelectedSource));
        // As while a note plays; no block runs here to clear it again.
        if (const NorvaDSPSharedData* shared = controller_->getDSPSharedData())
            const_cast<NorvaDSPStatus*>(shared->status)->sounding.store(1);
        page_->rebuildModulationDisplayList();
    }
    ~ModulatedPage()
    {
        harness_.frame().removeAll();
        dsp_->disconnect(static_cast<vst3::IConnectionPoint*>(controller_.get()));
        controller_->disconnect(dsp_.get());
        dsp_->terminate();
        controller_->terminate();
    }

    NorvaSubController& page() { return *page_; }
    CControl* knob(int index)
    {
        auto* root = harness_.frame().getView(0)->asViewContainer();
        return dynamic_cast<CControl*>(root->getView(static_cast<uint32_t>(index)));
    }

private:
    vst3::IPtr<vst3::hosting::HostApplication> host_ = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
        new vst3::hosting::HostApplication("Norva Bench Host"));
    vst3::IPtr<NorvaController> controller_ = vst3::IPtr<NorvaController>::adopt(new NorvaController(false));
    vst3::IPtr<NorvaDSP> dsp_ = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    testing::FrameHarness harness_{CPoint(1200, 400)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    NorvaSubController* page_ = nullptr;
};

void frameShareOf40Pages(benchmark::State& state)
{
    state.counters["frame_share_40_pages"] = benchmark::Counter(
        16.7e-3 / 40, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RefreshModulationDisplay(benchmark::State& state)
{
    ModulatedPage page;
    state.counters["entries"] = static_cast<double>(page.page().getModulationDisplayList().size());
    for (auto _ : state)
        page.page().refreshModulationDisplay();
    frameShareOf40Pages(state);
}
BENCHMARK(BM_RefreshModulationDisplay)->Unit(benchmark::kMicrosecond);

void BM_RebuildModulationDisplayList(benchmark::State& state)
{
    ModulatedPage page;
    for (auto _ : state)
        page.page().rebuildModulationDisplayList();
    frameShareOf40Pages(state);
}
BENCHMARK(BM_RebuildModulationDisplayList)->Unit(benchmark::kMicrosecond);

void BM_HoverTextOfAModulatedKnob(benchmark::State& state)
{
    ModulatedPage page;
    CControl* knob = page.knob(0);
    bool shown = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(shown = page.page().getHoverText(knob));
    state.counters["shown"] = shown ? 1 : 0;
}
BENCHMARK(BM_HoverTextOfAModulatedKnob)->Unit(benchmark::kMicrosecond);

}  // namespace
