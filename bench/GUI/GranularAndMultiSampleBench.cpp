// The granular display's frame with 256 grains (the envelopes rendered offscreen at 2x, the sample,
// the play lines) and the multisample map's tick with 128 zones (the zone list taken again and the
// map drawn with a highlighted zone); to set against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/draw/CDrawContext.h"
#include "source/GUI/Osc/GranularDisplay.h"
#include "source/GUI/Osc/MultiSampleMappingDisplay.h"
#include "source/Modules/Samples/SfzRegion.h"
#include "source/Modules/Samples/SfzSample.h"
#include "source/Modules/Wavetable/GranularOscState.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

using namespace vgui;

namespace {

constexpr double kGrainViewWidth = 268.;
constexpr double kGrainViewHeight = 99.;
constexpr int32_t kGrainFrames = 48000 * 4;

// Samples, records and the offscreen context are set up once, so the loop times only the drawing.
// The sample buffer is declared before the display and so destroyed after it, which keeps the
// pointer in audio valid for the display's whole life.
void BM_GranularDisplayFrame256Grains(benchmark::State& state)
{
    std::vector<float> samples(kGrainFrames);
    for (int32_t i = 0; i < kGrainFrames; ++i)
        samples[size_t(i)] = float(std::sin(i * 0.01));
    auto display = owned(new GranularDisplay(CRect(0, 0, kGrainViewWidth, kGrainViewHeight), nullptr, -1));
    SampleDisplay::Audio audio;
    audio.channel0 = samples.data();
    audio.frames = kGrainFrames;
    display->setSampleInfo(audio, "grains");
    display->setFrameScale(1. / kGrainFrames);
    // The braces zero every record, so fields not set below hold defined values.
    std::array<GrainDisplayRecord, GranularDisplay::kMaxGrains> records{};
    for (size_t i = 0; i < records.size(); ++i) {
        GrainDisplayRecord& r = records[i];
        r.done = false;
        // The cast to double avoids an integer division that would give 0 for every grain. Starts
        // run from 0 to just under 0.8 and lengths from 0.05 to about 0.18, so each grain ends
        // below 1. Grain 128 starts at 0.4, is about 0.093 long (128 % 7 is 2) and has its
        // position at about 0.446.
        r.shownStart = double(i) / records.size() * 0.8;
        r.shownLength = 0.05 + 0.15 * double(i % 7) / 7.;
        r.length = r.shownLength;
        r.rate = i % 3 == 0 ? -1. : 1.;
        r.position = r.shownStart + r.shownLength / 2.;
        r.level = 0.7;
        r.windowSkew = 0.3;
    }
    display->setGrains(int32_t(records.size()), records.data());
    auto context = COffscreenContext::create(CPoint(kGrainViewWidth, kGrainViewHeight), 2.);
    for (auto _ : state) {
        context->beginDraw();
        display->draw(context.get());
        context->endDraw();
    }
}
BENCHMARK(BM_GranularDisplayFrame256Grains)->Unit(benchmark::kMicrosecond);

void BM_MultiSampleMapTick128Zones(benchmark::State& state)
{
    libsfz::Sample sample("/bench/Samples/Piano C4.wav");
    // Sized up front because list keeps pointers to the elements; growing the vector later would
    // leave them dangling.
    std::vector<libsfz::Region> regions(128);
    std::vector<const libsfz::Region*> list;
    for (int32_t i = 0; i < 128; ++i) {
        libsfz::Region& r = regions[size_t(i)];
        r.sample = &sample;
        // Integer division gives four neighbouring zones the same four keys, and the remainder
        // splits them into velocity layers of 32. Zone 37 covers keys 36 to 39 at velocities 32 to
        // 63. The 128 zones tile 0 to 127 both ways without gap or overlap.
        r.lokey = (i / 4) * 4;
        r.hikey = r.lokey + 3;
        r.lovel = (i % 4) * 32;
        r.hivel = r.lovel + 31;
        list.push_back(&r);
    }
    auto map = owned(new MultiSampleMappingDisplay(CRect(0, 0, 125, 148), nullptr, -1));
    auto context = COffscreenContext::create(CPoint(125, 148), 2.);
    int32_t k = 0;
    for (auto _ : state) {
        map->setRegions(list);
        // The highlight moves on one zone per iteration and wraps after the last.
        map->highlightedRegion = list[size_t(k++ % 128)];
        context->beginDraw();
        map->draw(context.get());
        context->endDraw();
    }
}
BENCHMARK(BM_MultiSampleMapTick128Zones)->Unit(benchmark::kMicrosecond);

}  // namespace
