// The piano roll's time grid across the editor's width (1190 px): rebuilding the grid bitmap at
// twice the resolution, and one pan step of the view (the view start moves, the grid is rebuilt
// and drawn); to set against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/draw/CDrawContext.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/GUI/PianoRoll/TimelineControlBase.h"

#include <benchmark/benchmark.h>

using namespace vgui;

namespace {

constexpr double kTimelineWidth = 1190.;
constexpr double kTimelineHeight = 300.;

struct TimelineBenchSetup
{
    TimelineBenchSetup()
    {
        clip->setDisplayLength(256.0);
        clip->setGridWidth(16.0, false);
        view->setClip(clip.get());
    }

    vst3::IPtr<ControllerMidiClip> clip = vst3::IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(0));
    SharedPointer<TimelineControlBase> view =
        owned(new TimelineControlBase(CRect(0, 0, kTimelineWidth, kTimelineHeight), nullptr, -1));
    SharedPointer<COffscreenContext> context =
        COffscreenContext::create(CPoint(kTimelineWidth, kTimelineHeight), 1.);
};

void BM_TimelineGridRebuild1190(benchmark::State& state)
{
    TimelineBenchSetup setup;
    for (auto _ : state) {
        setup.view->updateBarOffset();
        setup.context->beginDraw();
        setup.view->draw(setup.context);
        setup.context->endDraw();
    }
    state.counters["renders"] = setup.view->getGridRenderCount();
}
BENCHMARK(BM_TimelineGridRebuild1190)->Unit(benchmark::kMillisecond);

// One wheel step of panning: the clip's view start moves by 16 pixels and the frame is drawn.
void BM_TimelinePanStep1190(benchmark::State& state)
{
    TimelineBenchSetup setup;
    double direction = 1.0;
    for (auto _ : state) {
        if (setup.clip->gridXOffset >= 200.0 || setup.clip->gridXOffset <= 0.0)
            direction = -direction;
        setup.view->panByPixels(-16.0 * direction);
        setup.view->updateBarOffset();
        setup.context->beginDraw();
        setup.view->draw(setup.context);
        setup.context->endDraw();
    }
}
BENCHMARK(BM_TimelinePanStep1190)->Unit(benchmark::kMillisecond);

}  // namespace
