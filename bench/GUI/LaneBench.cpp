// The clip player's automation lane on a lane of 2,000 bent points: one drawing of a 1190-pixel
// lane showing them all (against the 16.7 ms of a 60 Hz frame) and one step of a drag that moves
// 1,000 selected points; and the lane tab strip rebuilt with 40 lanes in use.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vgui;

namespace {

class LaneFixture
{
public:
    static constexpr int32_t kPoints = 2000;
    static constexpr int32_t kSelected = 1000;
    static constexpr int32_t kLane = 7;
    static constexpr int32_t kUsedLanes = 40;

    LaneFixture()
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        ControllerMidiClip& clip = *controller->midiClipBank().clip(0);
        AutomationPoints points;
        for (int32_t i = 0; i < kPoints; ++i)
            points.push_back({i * 0.25, i % 2 == 0 ? 0.1 : 0.9, i % 4 < 2 ? 0.2 : 0.8, false});
        clip.setAutomationLane(kLane, std::move(points));
        // With the lane itself, 40 lanes in use for the tab strip.
        for (int32_t lane = kLane + 1; lane < kLane + kUsedLanes; ++lane)
            clip.setAutomationLane(lane, AutomationPoints{{0.0, 0.5, 0.5, false}});
        clip.setSelectedLane({ControllerClipBase::LaneKind::Automation, kLane});
        clip.setDisplayLength(kPoints * 0.25);
        clip.setGridXOffset(0.0, true);
        clip.setGridWidth(kPoints * 0.25, true);
        clip.selectAutomationLane(kLane);
        for (int32_t i = 500; i < 500 + kSelected; ++i)
            clip.setAutomationEventSelected(i, true);

        UIDescriptionBuilder builder;
        builder.tpl("AutomationLaneTab",
                    view("CViewContainer").size(68, 20).add(view("AutomationLaneTab").at(0, 0).size(68, 20)));
        // The strip and the other lanes lie below the frame: the lane's drawing is all it draws.
        builder.tpl("Page", view("CViewContainer")
                                .size(1190, 130)
                                .sub("ClipPlayerAutomationLaneController")
                                .add(view("AutomationLane").at(0, 0).size(1190, 110))
                                .add(view("AttributeLane").at(0, 130).size(1190, 0))
                                .add(view("ExpressionLane").at(0, 130).size(1190, 0))
                                .add(view("AutomationLaneTabContainer").at(0, 110).size(1190, 20)));
        description_.parse(builder.write());
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new ClipPlayerAutomationLaneController(parent, controller, &description_,
                                                           &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        // The strip's layout gives the lanes the lane-height parameter's share of the page: the
        // lane measured is put back over the whole frame.
        const CRect whole(0, 0, 1190, 110);
        lane().setViewSize(whole);
        lane().setMouseableArea(whole);
        lane().setVisible(true);
    }
    ~LaneFixture() { harness_.frame().removeAll(); }

    ClipPlayerAutomationLaneController& page() { return *page_; }
    AutomationLane& lane() { return *page_->getAutomationLanes().front(); }
    testing::FrameHarness& harness() { return harness_; }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(1190, 110)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    ClipPlayerAutomationLaneController* page_ = nullptr;
};

// The lane drawn again: 2,000 handles and curved segments over 1190 pixels.
void BM_AutomationLaneDraw2000BentPoints(benchmark::State& state)
{
    LaneFixture fixture;
    for (auto _ : state) {
        fixture.lane().invalid();
        fixture.harness().render();
    }
    frameShare(state);
}
BENCHMARK(BM_AutomationLaneDraw2000BentPoints)->Unit(benchmark::kMillisecond);

// One step of a move drag: the 1,000 selected points move by a quarter beat and a tenth of the
// range (back and forth), each applied, announced and sent.
void BM_AutomationLaneMoveStep1000Points(benchmark::State& state)
{
    LaneFixture fixture;
    fixture.lane().editMode = AutomationLane::kMoveSelection;
    fixture.page().controlBeginEdit(&fixture.lane());
    double delta = 0.0;
    for (auto _ : state) {
        delta = delta == 0.0 ? 0.1 : 0.0;
        fixture.page().moveSelectedAutomationEvents(LaneFixture::kLane, delta, delta);
    }
    fixture.page().controlEndEdit(&fixture.lane());
    fixture.lane().editMode = AutomationLane::kIdle;
}
BENCHMARK(BM_AutomationLaneMoveStep1000Points)->Unit(benchmark::kMillisecond);

// The tab strip made again for 40 lanes in use: every tab view built from its template.
void BM_LaneTabsRebuild40UsedLanes(benchmark::State& state)
{
    LaneFixture fixture;
    for (auto _ : state)
        fixture.page().rebuildLaneTabs();
    auto* strip = fixture.page().getTabStrip();
    state.counters["tabs"] = strip ? double(strip->rows.size()) : 0.0;
}
BENCHMARK(BM_LaneTabsRebuild40UsedLanes)->Unit(benchmark::kMillisecond);

}  // namespace
