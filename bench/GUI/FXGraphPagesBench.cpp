// The effect pages' graphs at their heaviest: a frame of the distortion's transfer display at
// 200 % scale with 16 Overdrive stages and the level history on, and a recompute of the FX filter
// page's response display (the module's response on the display's axis); to set against the
// 16.7 ms of a 60 Hz frame.
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/DSP/Effects/FXType.h"
#include "source/GUI/FX/DistDisplay.h"
#include "source/GUI/FX/FXFilterController.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace vgui;

namespace {

void BM_DistDisplayFrameScale2Overdrive16Stages(benchmark::State& state)
{
    auto display = owned(new DistDisplay(CRect(0, 0, 82, 82), nullptr));
    display->mode = 16;
    display->stages = 16;
    display->drive = 0.7f;
    display->wet = 0.8f;
    auto context = COffscreenContext::create(CPoint(82, 82), 2.);
    int64_t frame = 0;
    for (auto _ : state) {
        display->level = 0.3f + 0.2f * static_cast<float>(std::sin(static_cast<double>(frame++) * 0.1));
        context->beginDraw();
        display->draw(context);
        context->endDraw();
    }
    frameShare(state);
}
BENCHMARK(BM_DistDisplayFrameScale2Overdrive16Stages)->Unit(benchmark::kMicrosecond);

// The FX filter page's display recomputed for a cutoff that moves every frame.
void BM_FXFilterDisplayRecompute(benchmark::State& state)
{
    registerNorvaViewCreators();
    ConnectedController connected;
    NorvaController* controller = connected.controller.get();
    if (!controller->insertFXModule(0, 0, kFXFilter, true, nullptr)) {
        state.SkipWithError("no FX filter");
        return;
    }
    UIDescription description;
    description.parse(writeNorvaDescription());
    testing::FrameHarness harness{CPoint(900, 120)};
    auto page = vst3::IPtr<FXModuleSubController>::adopt(
        makeFXModulePage(kFXFilter, nullptr, controller, 0, &description, &harness.runLoop()));
    if (CView* view = description.createView("FXFilter", page.get()))
        harness.add(view);
    auto* filter = dynamic_cast<FXFilterController*>(page.get());
    if (!filter || !filter->getDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    const vst3::ParamID freq = controller->getParamIDFor("FXFilter", 0, VellFilter::kParamFreq);
    int64_t frame = 0;
    for (auto _ : state) {
        controller->setParamNormalized(freq, 0.3 + 0.2 * std::sin(static_cast<double>(frame++) * 0.1));
        filter->animate();
    }
    frameShare(state);
    harness.frame().removeAll();
}
BENCHMARK(BM_FXFilterDisplayRecompute)->Unit(benchmark::kMicrosecond);

}  // namespace
