// The modulation-source strip of the product's "ModSourceTabs" template on a controller connected to
// a processor, with all 64 mod slots in use: one tick of the strip (the usage counts of its tabs,
// then its animation) and the making of the modulation-source menu of a parameter; to set against
// the 16.7 ms of a 60 Hz frame.
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <benchmark/benchmark.h>

#include <set>
#include <string_view>

using namespace vgui;

namespace {

// Makes the strip's page for the template's "ModSourceController" and nothing else.
class StripParent : public IController
{
public:
    StripParent(NorvaController* controller, const UIDescription* description, IRunLoopService* runLoop)
        : controller_(controller), description_(description), runLoop_(runLoop)
    {}
    void valueChanged(CControl*) override {}
    IController* createSubController(std::string_view name, const UIDescription*) override
    {
        if (name != "ModSourceController")
            return nullptr;
        strip = new ModSourceController(this, controller_, description_, runLoop_);
        return strip;
    }
    ModSourceController* strip = nullptr;

private:
    NorvaController* controller_;
    const UIDescription* description_;
    IRunLoopService* runLoop_;
};

struct StripRig
{
    StripRig()
    {
        registerNorvaViewCreators();
        description.parse(writeNorvaDescription());
        NorvaController* controller = connected.controller.get();
        const auto& ids = controller->getModDestinationIDs();
        int32_t slot = 0;
        for (size_t position = 0; position < ids.size() && slot < 64; ++position) {
            if (ids[position] == kNoParamID)
                continue;
            // LFO sources 6..15 in turn.
            controller->messageSender().sendModMatrixAssign(slot, 6 + slot % 10, 0,
                                                            static_cast<int32_t>(position));
            ++slot;
        }
        if (CView* view = description.createView("ModSourceTabs", &parent))
            harness.add(view);
    }
    ~StripRig() { harness.frame().removeAll(); }

    ConnectedController connected;
    UIDescription description;
    testing::FrameHarness harness{CPoint(1190, 200)};
    StripParent parent{connected.controller.get(), &description, &harness.runLoop()};
};

void BM_ModSourceStripTick(benchmark::State& state)
{
    StripRig rig;
    ModSourceController* strip = rig.parent.strip;
    if (!strip || strip->getTabs().empty()) {
        state.SkipWithError("no strip");
        return;
    }
    for (auto _ : state) {
        strip->updateUsageCounts();
        strip->animate();
    }
    state.counters["tabs"] = static_cast<double>(strip->getTabs().size());
    frameShare(state);
}
BENCHMARK(BM_ModSourceStripTick)->Unit(benchmark::kMicrosecond);

void BM_CreateModSourceMenu(benchmark::State& state)
{
    StripRig rig;
    ModSourceController* strip = rig.parent.strip;
    const auto& ids = rig.connected.controller->getModDestinationIDs();
    if (!strip || ids.empty()) {
        state.SkipWithError("no strip");
        return;
    }
    const vst3::ParamID id = ids.front();
    for (auto _ : state) {
        auto menu = makeOwned<VellOptionMenu>();
        strip->createModSourceMenu(menu, id, {6}, {}, {}, [](int32_t) {});
        benchmark::DoNotOptimize(menu->getNbEntries());
    }
    frameShare(state);
}
BENCHMARK(BM_CreateModSourceMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
