// The main synth page's tick: 24 level meters from the processor's levels and the voice text,
// against the 16.7 ms of a 60 Hz frame; and the tick while the levels move.
#include "bench/GUI/ConnectedController.h"

#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Pages/GlobalController.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/VellVuMeter.h"

#include <benchmark/benchmark.h>

using namespace vgui;

namespace {

// The main synth page over the 24 meters and the voice count display, on a connected controller.
struct MainSynthPage
{
    MainSynthPage()
    {
        NorvaController* controller = connected.controller.get();
        page =
            vst3::IPtr<GlobalController>::adopt(new GlobalController(nullptr, controller, nullptr, nullptr));
        root = makeOwned<CViewContainer>(CRect(0, 0, 600, 200));
        UIAttributes attributes;
        for (int32_t meter = 0; meter < 2 * GlobalController::kNumMeterPairs; ++meter) {
            auto* view = new VellVuMeter(CRect(meter * 20, 0, meter * 20 + 10, meter < 2 ? 40 : 120),
                                         GlobalController::kFirstMeterTag + meter);
            root->addView(view);
            page->verifyView(view, attributes, nullptr);
        }
        auto* voices = new BitmapTextParamDisp(CRect(0, 150, 80, 170), page.get());
        voices->setTag(static_cast<int32_t>(GlobalController::kVoiceCountDisplayID));
        root->addView(voices);
        page->verifyView(voices, attributes, nullptr);
        if (const NorvaDSPSharedData* shared = controller->getDSPSharedData()) {
            levels = const_cast<float*>(shared->meters);
            status = const_cast<NorvaDSPStatus*>(shared->status);
        }
    }
    ~MainSynthPage()
    {
        root = nullptr;
        page.reset();
    }

    ConnectedController connected;
    vst3::IPtr<GlobalController> page;
    SharedPointer<CViewContainer> root;
    float* levels = nullptr;
    NorvaDSPStatus* status = nullptr;
};

void BM_MainSynthPageTick(benchmark::State& state)
{
    MainSynthPage main;
    for (auto _ : state)
        main.page->animate();
}
BENCHMARK(BM_MainSynthPageTick)->Unit(benchmark::kNanosecond);

// Every level and the voice count change before each tick, as while a sound plays.
void BM_MainSynthPageTickWithMovingLevels(benchmark::State& state)
{
    MainSynthPage main;
    if (!main.levels || !main.status) {
        state.SkipWithError("the processor published no levels");
        return;
    }
    int32_t step = 0;
    for (auto _ : state) {
        ++step;
        for (int32_t meter = 0; meter < 2 * GlobalController::kNumMeterPairs; ++meter)
            main.levels[meter] = static_cast<float>((step + meter) % 100) * 0.01f;
        main.status->activeVoices = step % 32;
        main.page->animate();
    }
}
BENCHMARK(BM_MainSynthPageTickWithMovingLevels)->Unit(benchmark::kNanosecond);

}  // namespace
