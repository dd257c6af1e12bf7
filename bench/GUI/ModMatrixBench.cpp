// The modulation matrix page with all 64 slots in use: one frame of the page and its 64 row
// controllers (meters, captions, curves), and one rebuild of a row's destination menu from the
// processor's destination list. To set against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/ModMatrixController.h"
#include "source/GUI/Pages/ModSlotController.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vgui;

namespace {

// Holds the page, its controller and the offscreen frame for both benchmarks. The constructor
// fills the matrix, writes a small page description, builds the views from it and runs one tick,
// so work done only on a first tick stays out of the timed loops.
class ModMatrixPageFixture
{
public:
    ModMatrixPageFixture()
    {
        // Must come before createView, because the templates name the product's own view classes,
        // such as ValueMeter and ModSlotMiniCurve.
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        const DSPMessageSender& sender = controller->messageSender();
        const int32_t destinations =
            static_cast<int32_t>(controller->getDSPSharedData()->modMatrix->destinationList().size());
        // The sources run through 1 to 59 and then start again, so slot 58 gets 59 and slot 59
        // gets 1. Every third slot also has auxiliary source 16. Slot 60, for example, gets source
        // 2, auxiliary 16 and destination 420 modulo the list's size. That size is the divisor, so
        // the list must not be empty.
        for (int32_t slot = 0; slot < 64; ++slot)
            sender.sendModMatrixAssign(slot, 1 + slot % 59, slot % 3 == 0 ? 16 : 0,
                                       (slot * 7) % destinations);
        sender.sendPollForMessages();

        UIDescriptionBuilder builder;
        // Each tag name here must match a "control-tag" below, which ties the control to the
        // number ModSlotController uses for it. The two meters have no tag and carry a
        // "uidesc-label" instead.
        builder.tag("MainSource", ModSlotController::kMainSourceMenuTag)
            .tag("AuxSource", ModSlotController::kAuxSourceMenuTag)
            .tag("Destination", ModSlotController::kDestinationMenuTag)
            .tag("CurveIn", kModSlotCurveIn)
            .tag("AuxCurve", kModSlotAuxCurve)
            .tag("Amount", kModSlotAmount)
            .tpl("ModSlot",
                 view("CViewContainer")
                     .size(400, 60)
                     .add(view("VellAdvancedOptionMenu")
                              .at(28, 4)
                              .size(70, 20)
                              .attr("control-tag", "MainSource"))
                     .add(view("VellAdvancedOptionMenu")
                              .at(100, 4)
                              .size(60, 20)
                              .attr("control-tag", "AuxSource"))
                     .add(view("VellAdvancedOptionMenu")
                              .at(162, 4)
                              .size(80, 20)
                              .attr("control-tag", "Destination"))
                     .add(view("ModSlotMiniCurve").at(244, 4).size(26, 26).attr("control-tag", "CurveIn"))
                     .add(view("ModSlotMiniCurve").at(272, 4).size(26, 26).attr("control-tag", "AuxCurve"))
                     .add(view("VellKnob").at(300, 4).size(26, 26).attr("control-tag", "Amount"))
                     .add(view("ValueMeter").at(30, 36).size(8, 20).attr("uidesc-label", "AmountMeter"))
                     .add(view("ValueMeter").at(40, 36).size(8, 20).attr("uidesc-label", "FinalMeter")))
            .tpl("Page", view("CViewContainer")
                             .size(400, 600)
                             .sub("ModMatrixController")
                             .add(view("ListView").at(0, 0).size(400, 600)));
        description_.parse(builder.write());
        // The lambda is what sets page_, so it has to run during createView below; tick() and
        // page() dereference the pointer without a check.
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new ModMatrixController(parent, controller, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        tick();
    }
    // The views go first: parent_ and description_ are declared after harness_ and so are
    // destroyed before it, and views still in the frame would outlive them.
    ~ModMatrixPageFixture() { harness_.frame().removeAll(); }

    // The page's frame and its rows' frames, as the editor's animation runs them.
    void tick()
    {
        page_->onAnimationTick();
        // Every row controller is ticked, whether or not its row lies within the 600 px of the
        // list. Nothing is rendered here, so the measured time is that of the ticks alone.
        for (const auto& row : page_->getSlotControllers())
            row->onAnimationTick();
    }
    ModMatrixController& page() { return *page_; }

private:
    // Declared first and so destroyed last, since the page works on this controller through a
    // plain pointer.
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(400, 600)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    // Not deleted by the fixture, which only keeps the pointer to reach the page.
    ModMatrixController* page_ = nullptr;
};

void BM_ModMatrixTick64Rows(benchmark::State& state)
{
    ModMatrixPageFixture fixture;
    // Shows how many row controllers one iteration covers, to read the time against.
    state.counters["rows"] = static_cast<double>(fixture.page().getSlotControllers().size());
    for (auto _ : state)
        fixture.tick();
}
BENCHMARK(BM_ModMatrixTick64Rows)->Unit(benchmark::kMicrosecond);

void BM_ModSlotDestinationMenuRebuild(benchmark::State& state)
{
    ModMatrixPageFixture fixture;
    ModSlotController& row = *fixture.page().getSlotControllers()[0];
    // A menu of its own, apart from the one in the row's view, so the page's controls stay as they
    // were built.
    auto menu = makeOwned<COptionMenu>();
    for (auto _ : state) {
        // Emptied within the timed loop, so that each iteration fills an empty menu; the clearing
        // counts towards the result.
        menu->removeAllEntry();
        row.buildDestinationMenu(menu);
        benchmark::DoNotOptimize(menu->getNbEntries());
    }
}
BENCHMARK(BM_ModSlotDestinationMenuRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
