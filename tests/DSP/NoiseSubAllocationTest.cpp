// The noise oscillator in each of its types (the sample looping, one-shot and replaced between
// blocks) and the sub oscillator with shape, pitch, phase and pan changes, note starts and phase
// stores: what runs per sample and per block stays off the heap and takes no lock.
#include "AllocationCounter.h"
#include "Oscillators/DirectOscFixture.h"

#include "source/DSP/RenderContext.h"

#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(OscillatorAllocation, NoiseAndSubOscillatorsRenderWithoutHeapCalls)
{
    NoiseFixture noise(2);
    SubFixture sub(2);
    std::vector<float> sample(20000);
    for (size_t i = 0; i < sample.size(); ++i)
        sample[i] = float(std::sin(0.01 * double(i)));
    const float* channels[2] = {sample.data(), sample.data()};
    NoiseOscState& state = *noise.module.noise();
    ASSERT_TRUE(state.setSampleData(2, int64_t(sample.size()), channels, 5000, 0, 0, "test", false));
    state.displayOwner = noise.osc.get();
    float l[2], r[2];
    RenderContext context;
    VoiceSourceSlots sources;
    EXPECT_REALTIME_SAFE([&] {
        for (int round = 0; round < 40; ++round) {
            noise.type[NoiseOscState::kParamNoiseType] = (round % 5 + 0.5) / 5.0;
            noise.type[NoiseOscState::kParamColor] = (round % 7) / 6.0;
            noise.type[NoiseOscState::kParamOneShot] = round % 3 == 0 ? 1.0 : 0.0;
            noise.type[NoiseOscState::kParamInitialPhase] = (round % 4) / 4.0;
            noise.slot[OscState::kParamPitchTrack] = round % 2;
            noise.slot[OscState::kParamPan] = (round % 3) / 2.0;
            noise.osc->setNotePitch(40.0 + round);
            if (round % 6 == 0) {
                noise.osc->randomizeStartPhase(uint64_t(round) << 58);
                noise.osc->restartOneShot();
                noise.osc->resetLevelPan();
            }
            if (round % 10 == 5)  // the same length again: the pyramids keep their arrays
                state.rebuildTable();
            sub.type[SubOscState::kParamShape] = (round % 6) / 5.0;
            sub.type[SubOscState::kParamContiguousPhase] = round % 2;
            sub.type[SubOscState::kParamInitialPhase] = (round % 5) / 4.0;
            sub.slot[OscState::kParamOctave] = (round % 10) / 9.0;
            sub.slot[OscState::kParamPitchTrack] = round % 3 == 0 ? 1.0 : 0.0;
            sub.slot[OscState::kParamPan] = (round % 4) / 3.0;
            sub.osc->setNotePitch(80.0 + round);
            if (round % 4 == 0)
                sub.osc->markStart();
            for (int i = 0; i < 256; ++i) {
                noise.osc->render(context, {l, r}, sources);
                noise.osc->applyLevelPan(2, 0.8f, l, r);
                sub.osc->render(context, {l, r}, sources);
                sub.osc->applyLevelPan(2, 0.8f, l, r);
            }
            sub.osc->storePhase();
            noise.osc->setSampleRate(round % 8 == 0 ? 48000.0f : 44100.0f);
            sub.osc->setSampleRate(round % 8 == 0 ? 48000.0f : 44100.0f);
        }
    });
}

}  // namespace
