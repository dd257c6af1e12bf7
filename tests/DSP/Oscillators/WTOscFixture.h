/*
 * Builds a playable WTOsc without the rest of the synthesizer and renders it sample by sample. The
 * constructor copies the module's default values into local arrays, points the voice's parameter
 * blocks at them and loads a sine frame. Tests then alter frames, unison, warp or the arrays
 * directly, call start, and call render. The oscillator reads values through pointers into the
 * arrays, while the changedMask bits tell it which ones are new.
 */
#pragma once
// A wavetable oscillator on a real slot module with the voice's parameter blocks held here: the
// tests set normalised values, start a note and render output samples.
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/DSP/RenderContext.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

// Has to stay where it was constructed: the parameter blocks, the links and the oscillator hold
// addresses of its members.
struct WTOscFixture
{
    static constexpr int kFrame = 2048;

    // Declared before module, which takes its address on construction.
    OscSharedState shared;
    OscState module{0, &shared};
    // One value per bit of the 64-bit changedMask.
    std::array<double, 64> slot{};
    std::array<double, WTOscState::kNumParams> table{};
    OscVoiceParams slotParams;
    VoiceOscillatorLinks links;
    VoiceSourceSlots sources;
    RenderContext context;
    // Declared last so that it is destroyed first, while the module, parameters and links it
    // points to still exist.
    std::unique_ptr<WTOsc> osc;

    explicit WTOscFixture(int factor = 1, float rate = 44100.0f)
    {
        for (int32_t k = 0; k < module.numParams() && k < 64; ++k)
            slot[size_t(k)] = module.param(k).normalized;
        WTOscState& wt = *module.wavetable();
        for (int32_t k = 0; k < WTOscState::kNumParams; ++k)
            table[size_t(k)] = wt.param(k).normalized;
        // Departs from the defaults so that a note is audible and starts at the same phase in
        // every run.
        slot[OscState::kParamEnable] = 1.0;
        slot[OscState::kParamVolume] = 1.0;
        table[WTOscState::kParamRandomPhase] = 0.0;
        table[WTOscState::kParamInitialPhase] = 0.0;
        slotParams.values = slot.data();
        module.oversamplingFactor = factor;
        osc = std::make_unique<WTOsc>(&module, &slotParams, nullptr);
        osc->tableParams().values = table.data();
        links.modules[0] = &module;
        links.oscillators[0] = osc.get();
        osc->setLinks(&links);
        osc->setSampleRate(rate);
        setFrames({sine()});
    }

    static std::vector<float> sine(int harmonic = 1)
    {
        std::vector<float> f(kFrame);
        // A frame holds exactly harmonic whole cycles, so it loops without a jump; harmonic 1
        // peaks at t = 512.
        for (int t = 0; t < kFrame; ++t)
            f[size_t(t)] = float(std::sin(2.0 * M_PI * harmonic * t / kFrame));
        return f;
    }
    static std::vector<float> saw()
    {
        std::vector<float> f(kFrame);
        // Rises from -1 at t = 0 through 0 at t = 1024 to 2047 / 1024 - 1, about 0.999, and never
        // reaches 1.
        for (int t = 0; t < kFrame; ++t)
            f[size_t(t)] = float(2.0 * t / kFrame - 1.0);
        return f;
    }
    static std::vector<float> constant(float v) { return std::vector<float>(kFrame, v); }

    void setFrames(const std::vector<std::vector<float>>& frames)
    {
        WavetableFrames& t = module.wavetable()->table();
        t.setFrameCount(int(frames.size()));
        // Only a bare pointer is passed, so each frame should hold kFrame samples, as the helpers
        // above produce.
        for (size_t i = 0; i < frames.size(); ++i)
            t.setFrame(int(i), frames[i].data());
    }
    void setUnison(int count)
    {
        // Maps 1 to 16 voices onto 0 to 1, so 4 voices give 0.2. The value is read back from the
        // module so that the voice's copy matches what the module stored.
        module.setParamNormalized(OscState::kParamUnison, (count - 1) / 15.0, 1);
        slot[OscState::kParamUnison] = module.param(OscState::kParamUnison).normalized;
        slotParams.changedMask |= uint64_t(1) << OscState::kParamUnison;
    }
    // Menu value of a wavetable warp mode.
    static double menu(int mode) { return (mode + 0.5) / 70.0; }
    // Each warp slot owns three consecutive table values: amount, second amount, mode. Slot 0
    // starts at 0 and any other index at 3. The mode goes in as the middle of its 1/70 step, away
    // from the edges where rounding could pick a neighbour; mode 3 becomes 0.05.
    void setWarp(int slotIndex, int mode, double amount, double second = 0.0)
    {
        const int base = slotIndex == 0 ? 0 : 3;
        table[size_t(base)] = amount;
        table[size_t(base + 1)] = second;
        table[size_t(base + 2)] = menu(mode);
        // Seven is three set bits, so slot 1 marks bits 3, 4 and 5.
        osc->tableParams().changedMask |= uint64_t(7) << base;
    }
    // Frequency in Hz through the note pitch (semitones where (p + 61) / 12 = log2 Hz).
    void setFrequency(double hz) { osc->setNotePitch(12.0 * std::log2(hz) - 61.0, 0.0); }
    void start(double hz = 440.0)
    {
        // The pitch is set before the note starts; the key passed below stays 60 whatever the
        // frequency.
        setFrequency(hz);
        osc->startNote(0.0f, 1.0f, 60, false);
        // Marks every slot parameter as changed, so direct writes to the slot array before start
        // need no mask bits of their own.
        slotParams.changedMask = ~uint64_t(0);
    }
    // Renders output samples: the sub-samples the slot hands the voice, one after the other.
    int subSamples() const { return module.oversamplingFactor == 4 ? 2 : module.oversamplingFactor; }
    // Returns outputSamples * subSamples() values: 100 output samples at factor 4 give 200. The
    // right channel is appended to the caller's vector, which is not cleared first.
    std::vector<float> render(int outputSamples, std::vector<float>* right = nullptr)
    {
        const int n = subSamples();
        std::vector<float> left;
        left.reserve(size_t(outputSamples * n));
        // Two entries are enough for factors 1, 2 and 4, since factor 4 also delivers two
        // sub-samples per call.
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
