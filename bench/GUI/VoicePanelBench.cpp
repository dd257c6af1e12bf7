// The voice panel page's tick (the engine's voice, the voice count, the modulation display of the
// page base) and a tick after one of the shown per-voice values changed, against the 16.7 ms of a
// 60 Hz frame.
#include "bench/GUI/ConnectedBenchController.h"

#include "sdk/gui/views/CViewContainer.h"
#include "source/DSP/Voices/VoicePanel.h"
#include "source/GUI/Pages/VoicePanelController.h"
#include "source/GUI/Views/VoiceModViews.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vgui;

namespace {

// The voice panel page over the voice buttons and bars, on a connected controller.
struct VoicePanelPage
{
    VoicePanelPage() : controller(connected.controller)
    {
        page = vst3::IPtr<VoicePanelController>::adopt(
            new VoicePanelController(nullptr, controller.get(), nullptr, nullptr));
        root = makeOwned<CViewContainer>(CRect(0, 0, 300, 200));
        buttons = new VoiceModButtons(CRect(0, 0, 240, 20), page.get(), VoicePanel::kParamVoiceCount);
        display = new VoiceModDisplay(CRect(0, 30, 240, 150), page.get(), -1);
        root->addView(buttons);
        root->addView(display);
        UIAttributes attributes;
        page->verifyView(buttons, attributes, nullptr);
        page->verifyView(display, attributes, nullptr);
    }
    ~VoicePanelPage()
    {
        root = nullptr;
        page.reset();
    }

    ConnectedBenchController connected;
    vst3::IPtr<NorvaController>& controller;
    vst3::IPtr<VoicePanelController> page;
    SharedPointer<CViewContainer> root;
    VoiceModButtons* buttons = nullptr;
    VoiceModDisplay* display = nullptr;
};

void BM_VoicePanelTick(benchmark::State& state)
{
    VoicePanelPage panel;
    for (auto _ : state)
        panel.page->onAnimationTick();
}
BENCHMARK(BM_VoicePanelTick)->Unit(benchmark::kNanosecond);

// A shown per-voice value changes (as the processor's poll brings it), then the tick.
void BM_VoicePanelTickAfterAValueChange(benchmark::State& state)
{
    VoicePanelPage panel;
    // Voice 1's pan, shown by the first row.
    const vst3::ParamID id =
        panel.controller->getParamIDFor("VoicePanel", 0, VoicePanelController::kFirstVoiceParams[0]);
    int32_t step = 0;
    for (auto _ : state) {
        panel.controller->setParamNormalized(id, (step++ % 100) * 0.01);
        panel.page->onAnimationTick();
    }
}
BENCHMARK(BM_VoicePanelTickAfterAValueChange)->Unit(benchmark::kNanosecond);

}  // namespace
