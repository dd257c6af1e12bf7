// The spectrogram of the spectral oscillator's page: one computation of 250 columns as the worker
// runs it (a new image should follow a zoom within 100 ms), and the page's tick while nothing
// changed and while a computation is collected.
#include "source/GUI/Osc/SpectrogramDisplay.h"
#include "source/GUI/Views/OverlaySpectrum.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace spectrogram_bench {

using namespace vgui;

constexpr int32_t kSpectrogramColumns = 250;
constexpr int32_t kSpectrogramFrames = 44100 * 10;

std::vector<float> spectrogramTestSignal()
{
    std::vector<float> samples(kSpectrogramFrames);
    for (int32_t i = 0; i < kSpectrogramFrames; ++i)
        samples[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(i * 0.05) + 0.25 * std::sin(i * 0.3113 + std::sin(i * 1e-4)));
    return samples;
}

// What one computation does: 250 frames through the analysis with both warps and a filter.
void BM_SpectrogramComputation250Columns(benchmark::State& state)
{
    const std::vector<float> samples = spectrogramTestSignal();
    std::vector<float> filter(SpectralFFT::kBins, 0.6f);
    OverlaySpectrumSettings settings;
    settings.warpMode = {spectral::kSpectralShift, spectral::kSmear};
    settings.warpAmount = {0.6f, 0.3f};
    settings.filterTable = filter.data();
    std::vector<float> columns(static_cast<size_t>(kSpectrogramColumns) * SpectralFFT::kBins);
    const double step = static_cast<double>(kSpectrogramFrames) / kSpectrogramColumns;
    for (auto _ : state) {
        OverlaySpectrumScratch scratch;
        for (int32_t x = 0; x < kSpectrogramColumns; ++x)
            computeOverlaySpectrum(columns.data() + static_cast<size_t>(x) * SpectralFFT::kBins,
                                   static_cast<int64_t>(x * step - 2048.0), samples.data(),
                                   kSpectrogramFrames, scratch, settings);
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(BM_SpectrogramComputation250Columns)->Unit(benchmark::kMillisecond);

// The page's tick on a view 272 points wide (250 columns) with nothing to do.
void BM_SpectrogramTickIdle(benchmark::State& state)
{
    auto samples = std::make_shared<std::vector<float>>(spectrogramTestSignal());
    auto view = owned(new SpectrogramDisplay(CRect(0, 0, 272, 120), nullptr, -1));
    view->setSampleInfo({samples, samples->data(), nullptr, kSpectrogramFrames}, "");
    view->setFilterTable(nullptr);
    view->updateEnergies();
    while (view->isComputing() || view->needsUpdate()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        view->updateEnergies();
    }
    for (auto _ : state)
        view->updateEnergies();
}
BENCHMARK(BM_SpectrogramTickIdle);

}  // namespace spectrogram_bench
