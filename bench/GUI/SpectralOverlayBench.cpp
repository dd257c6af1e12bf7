// The curve editor's spectrum overlay: one update of both rows on the editor's 528-pixel display
// from a 10-second stereo sample with both warps and a filter curve, as the curve editor runs it at
// every animation tick while a note sounds. To set against the 16.7 ms of a 60 Hz frame.
#include "source/GUI/Views/SpectralOverlay.h"
#include "source/Modules/Samples/OscSample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace spectral_overlay_bench {

using namespace vgui;

constexpr int32_t kOverlayFrames = 44100 * 10;

void BM_SpectralOverlayUpdate528(benchmark::State& state)
{
    std::vector<float> left(kOverlayFrames);
    std::vector<float> right(kOverlayFrames);
    for (int32_t i = 0; i < kOverlayFrames; ++i) {
        left[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(i * 0.05) + 0.2 * std::sin(i * 0.311));
        right[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(i * 0.07));
    }
    auto sample = std::make_shared<const OscSample>(left.data(), right.data(), kOverlayFrames, 44100.0);
    std::vector<float> filter(SpectralFFT::kBins, 0.6f);
    OverlaySpectrumSettings settings;
    settings.warpMode = {spectral::kSpectralShift, spectral::kSmear};
    settings.warpAmount = {0.6f, 0.3f};
    SpectralOverlay overlay(CRect(0, 0, 528, 259), nullptr);
    double position = 10000.0;
    for (auto _ : state) {
        overlay.update(sample, position, 44100.0, settings, filter.data());
        position = position > kOverlayFrames - 5000.0 ? 10000.0 : position + 735.0;
        benchmark::DoNotOptimize(overlay.row(1).data());
    }
}
BENCHMARK(BM_SpectralOverlayUpdate528)->Unit(benchmark::kMicrosecond);

}  // namespace spectral_overlay_bench
