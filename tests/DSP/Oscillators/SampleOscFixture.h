#pragma once
// A sample oscillator on a real slot module with the voice's parameter blocks held here: the
// tests load a sample made of given frames (written to a scratch WAV file and loaded as the slot's
// sample), set normalised values, start a note and render output samples.
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SampleOsc.h"
#include "source/DSP/RenderContext.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SampleExport.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "tests/support/ScratchDir.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct SampleOscFixture
{
    // The note pitch of 261.6255653 Hz, where a sample without a root note plays at its speed.
    static constexpr double kMiddleC = 35.37631656229601;

    OscSharedState shared;
    OscState module{0, &shared};
    std::array<double, 64> slot{};
    std::array<double, SampleOscState::kNumParams> warps{};
    OscVoiceParams slotParams;
    VoiceOscillatorLinks links;
    VoiceSourceSlots sources;
    RenderContext context;
    std::unique_ptr<SampleOsc> osc;

    explicit SampleOscFixture(int factor = 1, float rate = 44100.0f)
    {
        module.setParamPlain(OscState::kParamType, 2.0);
        for (int32_t k = 0; k < module.numParams() && k < 64; ++k)
            slot[size_t(k)] = module.param(k).normalized;
        slot[OscState::kParamEnable] = 1.0;
        slot[OscState::kParamVolume] = 1.0;
        // The recorded speed at the default "+/- 400%" scan range.
        slot[SampleOsc::kParamScanRate] = 0.625;
        slot[SampleOsc::kParamRandomStart] = 0.0;
        slot[OscState::kParamStart] = 0.0;
        slot[OscState::kParamEnd] = 1.0;
        slotParams.values = slot.data();
        module.oversamplingFactor = factor;
        osc = std::make_unique<SampleOsc>(&module, &slotParams, nullptr);
        osc->sampleParams().values = warps.data();
        links.modules[0] = &module;
        links.oscillators[0] = osc.get();
        osc->setLinks(&links);
        osc->setSampleRate(rate);
    }

    // Loads frames (and a second channel when given) at a rate as the slot's sample.
    bool load(const std::vector<float>& left, double rate, const std::vector<float>* right = nullptr)
    {
        static int serial = 0;
        OscSample sample(left.data(), right != nullptr ? right->data() : nullptr, int32_t(left.size()), rate);
        const std::string path =
            (testsupport::scratchDir("norva_sample_osc_") / ("s" + std::to_string(serial++) + ".wav"))
                .string();
        return writeSampleWav(path, sample, nullptr, 0) && module.loadSample(2, path, false, false, nullptr);
    }
    static std::vector<float> sine(double hz, double rate, int frames, double level = 0.5)
    {
        std::vector<float> s(static_cast<size_t>(frames));
        for (int t = 0; t < frames; ++t)
            s[size_t(t)] = float(level * std::sin(2.0 * M_PI * hz * t / rate));
        return s;
    }
    void set(int32_t k, double v)
    {
        slot[size_t(k)] = v;
        slotParams.changedMask |= uint64_t(1) << k;
    }
    // Loop mode 0..4 as its normalised value.
    void setLoop(int mode, double start, double end, double crossfade = 0.0)
    {
        set(SampleOsc::kParamLoopMode, (mode + 0.5) / 5.0);
        set(OscState::kParamLoopStart, start);
        set(OscState::kParamLoopEnd, end);
        set(SampleOsc::kParamLoopCrossfade, crossfade);
    }
    void setUnison(int count)
    {
        module.setParamNormalized(OscState::kParamUnison, (count - 1) / 15.0, 1);
        set(OscState::kParamUnison, module.param(OscState::kParamUnison).normalized);
    }
    // Menu value of a sample-list warp mode.
    static double menu(int mode) { return (mode + 0.5) / 54.0; }
    void setWarp(int slotIndex, int mode, double amount, double second = 0.0)
    {
        const int base = slotIndex == 0 ? 0 : 3;
        warps[size_t(base)] = amount;
        warps[size_t(base + 1)] = second;
        warps[size_t(base + 2)] = menu(mode);
        osc->sampleParams().changedMask |= uint64_t(7) << base;
    }
    void start(double semitones = 0.0, int note = 60)
    {
        osc->note = note;
        osc->setNotePitch(kMiddleC + semitones, 0.0);
        osc->startNote(0.0f);
    }
    int subSamples() const { return module.oversamplingFactor == 4 ? 2 : module.oversamplingFactor; }
    std::vector<float> render(int outputSamples, std::vector<float>* right = nullptr)
    {
        const int n = subSamples();
        std::vector<float> left;
        left.reserve(size_t(outputSamples * n));
        float l[2], r[2];
        for (int i = 0; i < outputSamples; ++i) {
            osc->render(context, {l, r}, sources);
            for (int s = 0; s < n; ++s) {
                left.push_back(l[s]);
                if (right != nullptr)
                    right->push_back(r[s]);
            }
        }
        return left;
    }
};
