// The envelope page's tick over its graph (four envelopes laid out, all 64 mod slots read for
// the handles' ranges), against the 16.7 ms of a 60 Hz frame, and the missing-files search over a
// folder tree of 20,000 files that holds none of the names looked for.
#include "bench/GUI/ConnectedController.h"
#include "tests/support/TempHome.h"

#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Pages/EnvController.h"
#include "source/GUI/Pages/MissingFilesContext.h"
#include "source/GUI/Views/EnvelopeDisplay.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace vgui;

namespace {

// The envelope page over its graph, on a connected controller.
struct EnvelopePage : ConnectedController
{
    EnvelopePage()
    {
        page =
            vst3::IPtr<EnvController>::adopt(new EnvController(nullptr, controller.get(), nullptr, nullptr));
        root = makeOwned<CViewContainer>(CRect(0, 0, 400, 200));
        display = new EnvelopeDisplay(CRect(0, 0, 380, 150), page.get(), -1);
        root->addView(display);
        UIAttributes attributes;
        page->verifyView(display, attributes, nullptr);
    }
    ~EnvelopePage()
    {
        root = nullptr;
        page.reset();
    }

    vst3::IPtr<EnvController> page;
    SharedPointer<CViewContainer> root;
    EnvelopeDisplay* display = nullptr;
};

// A tick with nothing changed: positions, lengths and the ranges of the 64 slots.
void BM_EnvelopePageTick(benchmark::State& state)
{
    EnvelopePage envelope;
    envelope.page->animate();
    for (auto _ : state)
        envelope.page->animate();
}
BENCHMARK(BM_EnvelopePageTick)->Unit(benchmark::kNanosecond);

// A tick after a parameter change: the four envelopes laid out again.
void BM_EnvelopePageTickAfterAChange(benchmark::State& state)
{
    EnvelopePage envelope;
    const vst3::ParamID attack = envelope.controller->getParamIDFor("Env", 0, 0);
    double value = 0.2;
    for (auto _ : state) {
        value = value > 0.5 ? 0.2 : value + 0.01;
        envelope.controller->setParamNormalized(attack, value);
        envelope.page->animate();
    }
}
BENCHMARK(BM_EnvelopePageTickAfterAChange)->Unit(benchmark::kNanosecond);

// 20,000 files in 100 folders, none of them the missing one: the whole tree is walked.
void BM_MissingFilesSearch20000(benchmark::State& state)
{
    testsupport::TempHome home;
    const std::filesystem::path root = std::filesystem::path(home.path()) / "search";
    for (int folder = 0; folder < 100; ++folder) {
        const auto dir = root / ("folder " + std::to_string(folder));
        std::filesystem::create_directories(dir);
        for (int file = 0; file < 200; ++file)
            std::ofstream(dir / ("sample " + std::to_string(file) + ".wav")) << "x";
    }
    MissingFilesContext context;
    MissingFileRecord record;
    record.moduleType = MissingFileRecord::kSampleOsc;
    record.path = "/gone/Pad.wav";
    record.channels = 1;
    record.frames = 100;
    record.sampleRate = 44100;
    context.replaceRecords({record});
    context.searchPaths = {root.string()};
    for (auto _ : state) {
        context.startScan();
        while (context.isScanRunning()) {
        }
        context.collectFinishedScan();
    }
}
BENCHMARK(BM_MissingFilesSearch20000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
