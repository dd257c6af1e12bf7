#pragma once
// A granular oscillator on a real slot module with the voice's parameter blocks held here: the
// tests load a sample made of given frames (written to a scratch WAV file and loaded as the slot's
// sample), set normalised values of the slot and of the granular block, start a note and render
// output samples.
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Oscillators/GranularOsc.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/RenderContext.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SampleExport.h"
#include "source/Modules/Wavetable/GranularOscState.h"
#include "tests/support/ScratchDir.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct GranularOscFixture
{
    using G = GranularOscState;
    // The note pitch of 261.6255653 Hz, where a sample without a root note plays at its speed.
    static constexpr double kMiddleC = 35.37631656229601;

    OscSharedState shared;
    OscState module{0, &shared};
    TransportState transport;
    std::array<double, 64> slot{};
    std::array<double, G::kNumParams> grain{};
    OscVoiceParams slotParams;
    VoiceOscillatorLinks links;
    VoiceSourceSlots sources;
    RenderContext context;
    std::unique_ptr<GranularOsc> osc;

    explicit GranularOscFixture(int factor = 1, float rate = 44100.0f)
    {
        module.setParamPlain(OscState::kParamType, 3.0);
        for (int32_t k = 0; k < module.numParams() && k < 64; ++k)
            slot[size_t(k)] = module.param(k).normalized;
        for (int32_t k = 0; k < G::kNumParams; ++k)
            grain[size_t(k)] = module.granularState()->param(k).normalized;
        slot[OscState::kParamEnable] = 1.0;
        slot[OscState::kParamVolume] = 1.0;
        // The recorded speed at the default "+/- 400%" scan range.
        slot[GranularOsc::kParamScanRate] = 0.625;
        slot[GranularOsc::kParamRandomStart] = 0.0;
        slot[OscState::kParamStart] = 0.0;
        slot[OscState::kParamEnd] = 1.0;
        slotParams.values = slot.data();
        module.oversamplingFactor = factor;
        osc = std::make_unique<GranularOsc>(&module, &slotParams, &transport);
        osc->prepareStorage();
        osc->granularParams().values = grain.data();
        links.modules[0] = &module;
        links.oscillators[0] = osc.get();
        osc->setLinks(&links);
        osc->setSampleRate(rate);
    }

    bool load(const std::vector<float>& left, double rate, const std::vector<float>* right = nullptr)
    {
        static int serial = 0;
        OscSample sample(left.data(), right != nullptr ? right->data() : nullptr, int32_t(left.size()), rate);
        const std::string path =
            (testsupport::scratchDir("norva_granular_osc_") / ("s" + std::to_string(serial++) + ".wav"))
                .string();
        return writeSampleWav(path, sample, nullptr, 0) && module.loadSample(3, path, false, false, nullptr);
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
    void setGrain(int32_t k, double v)
    {
        grain[size_t(k)] = v;
        osc->granularParams().changedMask |= uint64_t(1) << k;
    }
    // A menu of `steps` steps at its index.
    void setGrainMenu(int32_t k, int index, int steps) { setGrain(k, double(index) / steps); }
    void setUnison(int count)
    {
        module.setParamNormalized(OscState::kParamUnison, (count - 1) / 15.0, 1);
        set(OscState::kParamUnison, module.param(OscState::kParamUnison).normalized);
    }
    void setWarp(int slotIndex, int mode, double amount, double second = 0.0)
    {
        const int base = slotIndex == 0 ? 0 : 3;
        grain[size_t(base)] = amount;
        grain[size_t(base + 1)] = second;
        grain[size_t(base + 2)] = (mode + 0.5) / 54.0;
        osc->granularParams().changedMask |= uint64_t(7) << base;
    }
    // Every random amount 0, one grain length and density of the given modes.
    void plainGrains()
    {
        for (int32_t k = G::kParamRandomOffset; k <= G::kParamRandomWarp2; ++k)
            setGrain(k, 0.0);
    }
    void start(double semitones = 0.0, int note = 60)
    {
        osc->note = note;
        osc->setNotePitch(kMiddleC + semitones, kMiddleC + semitones);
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
    // Grains that launched in the output sample just rendered (factor 1: their first sub-sample
    // is behind them), by unison voice.
    template <typename OnLaunch>
    void forEachLaunch(OnLaunch onLaunch) const
    {
        for (int32_t i = 0; i < osc->slotsInUse(); ++i) {
            const Grain& g = osc->grain(i);
            if (!g.free && g.remaining == g.length - 1)
                onLaunch(i, g);
        }
    }
};
