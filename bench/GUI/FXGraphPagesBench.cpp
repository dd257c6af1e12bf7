// The effect pages' graphs at their heaviest: a frame of the distortion's transfer display at
// 200 % scale with 16 Overdrive stages and the level history on, a recompute of the FX filter
// page's response display (the module's response on the display's axis), and one frame each of the
// equaliser's response over its live spectrum, the multiband compressor meter, the reverb's damping
// curve and the spectrum bar editor at 200 %; to set against the 16.7 ms of a 60 Hz frame.
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/DSP/Effects/FXType.h"
#include "source/GUI/FX/CompMeter.h"
#include "source/GUI/FX/DistDisplay.h"
#include "source/GUI/FX/EQDisplay.h"
#include "source/GUI/FX/FXReverbFreqDisplay.h"
#include "source/GUI/FX/QMEQMulti.h"
#include "source/GUI/FX/FXFilterController.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

// Draws one view into a 200 % offscreen context per iteration; `update` changes it between frames.
template <class View, class Update>
void drawFrames(benchmark::State& state, View& view, Update update)
{
    const CRect size = view.getViewSize();
    auto context = COffscreenContext::create(CPoint(size.getWidth(), size.getHeight()), 2.);
    int64_t frame = 0;
    for (auto _ : state) {
        update(static_cast<double>(frame++));
        context->beginDraw();
        view.draw(context);
        context->endDraw();
    }
    frameShare(state);
}

// The equaliser's summed response over two live spectra of 512 values whose gain moves each frame.
void BM_EQDisplayFrameWithSpectrum(benchmark::State& state)
{
    auto display = owned(new EQDisplay(CRect(0, 0, 185, 86), nullptr, -1));
    display->showSpectrum = true;
    for (auto& channel : display->spectra) {
        channel.resize(512);
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = -20.f - 40.f * static_cast<float>(i) / 512.f;
    }
    display->setBandValue(1, 0.3f);
    display->setBandValue(7, 0.5f);
    drawFrames(state, *display, [&](double frame) {
        display->setBandValue(5, 0.5f + 0.3f * static_cast<float>(std::sin(frame * 0.1)));
    });
}
BENCHMARK(BM_EQDisplayFrameWithSpectrum)->Unit(benchmark::kMicrosecond);

// The multiband compressor meter with three bands of moving levels.
void BM_CompMeterMultibandFrame(benchmark::State& state)
{
    auto meter = owned(new CompMeter(CRect(0, 0, 197, 42), nullptr, 1002));
    meter->multiband = true;
    meter->thresholds = {-20.f, -24.f, -18.f};
    drawFrames(state, *meter, [&](double frame) {
        for (size_t band = 0; band < 3; ++band) {
            meter->barLevels[band] = -30.f + 20.f * static_cast<float>(std::sin(frame * 0.1 + band));
            meter->markerLevels[band] = meter->barLevels[band] + 3.f;
        }
    });
}
BENCHMARK(BM_CompMeterMultibandFrame)->Unit(benchmark::kMicrosecond);

// The reverb's damping curve whose shelves move each frame.
void BM_FXReverbFreqDisplayFrame(benchmark::State& state)
{
    auto display = owned(new FXReverbFreqDisplay(CRect(0, 0, 160, 60), nullptr));
    drawFrames(state, *display, [&](double frame) {
        display->lowAmount = 0.5 + 0.4 * std::sin(frame * 0.1);
        display->highAmount = 0.5 + 0.4 * std::cos(frame * 0.1);
    });
}
BENCHMARK(BM_FXReverbFreqDisplayFrame)->Unit(benchmark::kMicrosecond);

// The wavetable editor's magnitude bars, 1032 pixels wide, with bars that change each frame.
void BM_QMEQMultiFrame(benchmark::State& state)
{
    auto bars = owned(new QMEQMulti(CRect(0, 0, 1032, 112), nullptr, -1));
    std::vector<float> values(1024);
    drawFrames(state, *bars, [&](double frame) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] =
                static_cast<float>(0.5 + 0.5 * std::sin(frame * 0.05 + static_cast<double>(i) * 0.01)) /
                static_cast<float>(i + 1);
        bars->setValues(values);
    });
}
BENCHMARK(BM_QMEQMultiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
