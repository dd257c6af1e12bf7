/*
 * Runs an oscillator without a synthesizer around it, by owning what the oscillator reads through
 * pointers. The constructor copies the module's normalised values into two arrays, and the setters
 * then write to those arrays and raise changed bits. A test loads its frames, starts a note and
 * renders, and the helpers at the end measure frequency and level in the returned samples.
 */
#pragma once
// A spectral oscillator on a real slot module with the voice's parameter blocks held here: the
// tests load a sample made of given frames (written to a scratch WAV file and loaded as the slot's
// sample), set normalised values, start a note and render output samples.
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SpectralOsc.h"
#include "source/DSP/RenderContext.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SampleExport.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToneAmplitude.h"

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

// The parameter blocks and links point into this object, so it must stay at the address where it
// was built.
struct SpectralOscFixture
{
    // The note pitch of 261.6255653 Hz, where a sample without a root note plays at its speed.
    static constexpr double kMiddleC = 35.37631656229601;

    // Declared before the module, which takes its address. The oscillator comes last, so it is
    // destroyed before everything it points to.
    OscSharedState shared;
    OscState module{0, &shared};
    std::array<double, 64> slot{};
    std::array<double, SpectralOscState::kNumParams> spectral{};
    OscVoiceParams slotParams;
    VoiceOscillatorLinks links;
    VoiceSourceSlots sources;
    RenderContext context;
    std::unique_ptr<SpectralOsc> osc;

    explicit SpectralOscFixture(int factor = 1, float rate = 44100.0f, bool buffers = true)
    {
        // Set before the copy below, so the array carries this type too.
        module.setParamPlain(OscState::kParamType, 4.0);
        for (int32_t k = 0; k < module.numParams() && k < 64; ++k)
            slot[size_t(k)] = module.param(k).normalized;
        SpectralOscState* state = module.spectralState();
        for (int32_t k = 0; k < SpectralOscState::kNumParams; ++k)
            spectral[size_t(k)] = state->param(k).normalized;
        // From here the array departs from the module, which keeps its own values.
        slot[OscState::kParamEnable] = 1.0;
        slot[OscState::kParamVolume] = 1.0;
        // The recorded speed at the default "+/- 400%" scan range.
        slot[SpectralOsc::kParamScanRate] = 0.625;
        slot[SpectralOsc::kParamRandomStart] = 0.0;
        slot[OscState::kParamStart] = 0.0;
        slot[OscState::kParamEnd] = 1.0;
        slotParams.values = slot.data();
        module.oversamplingFactor = factor;
        osc = std::make_unique<SpectralOsc>(&module, &slotParams, nullptr);
        osc->spectralParams().values = spectral.data();
        links.modules[0] = &module;
        links.oscillators[0] = osc.get();
        osc->setLinks(&links);
        osc->setSampleRate(rate);
        if (buffers)
            osc->prepareStorage();
    }

    // Another voice's object of the same slot takes the place of the one playing.
    void replaceObject()
    {
        // The arrays keep their values, but changed bits held by the old object go with it. A note
        // must be started again.
        osc = std::make_unique<SpectralOsc>(&module, &slotParams, nullptr);
        osc->spectralParams().values = spectral.data();
        links.oscillators[0] = osc.get();
        osc->setLinks(&links);
        osc->setSampleRate(44100.0f);
        osc->prepareStorage();
    }

    bool load(const std::vector<float>& left, double rate, const std::vector<float>* right = nullptr)
    {
        // Shared by all fixtures in the process, so each load writes a file name of its own.
        static int serial = 0;
        OscSample sample(left.data(), right != nullptr ? right->data() : nullptr, int32_t(left.size()), rate);
        const std::string path =
            (testsupport::scratchDir("norva_spectral_osc_") / ("s" + std::to_string(serial++) + ".wav"))
                .string();
        // A failed write returns false without loading.
        return writeSampleWav(path, sample, nullptr, 0) && module.loadSample(4, path, false, false, nullptr);
    }
    // Partials of the given frequencies and amplitudes.
    static std::vector<float> tone(const std::vector<std::pair<double, double>>& partials, double rate,
                                   int frames)
    {
        std::vector<float> s(static_cast<size_t>(frames));
        for (int t = 0; t < frames; ++t) {
            double v = 0.0;
            // Every partial starts at phase zero and the sum is not scaled: 441 Hz at level 0.5
            // and rate 44100 first peaks at frame 25 with 0.5.
            for (const auto& [hz, level] : partials)
                v += level * std::sin(2.0 * M_PI * hz * t / rate);
            s[size_t(t)] = float(v);
        }
        return s;
    }
    void set(int32_t k, double v)
    {
        slot[size_t(k)] = v;
        // The 64-bit one is needed for indices of 31 and up; bits add to those already set.
        slotParams.changedMask |= uint64_t(1) << k;
    }
    void setSpectral(int32_t k, double v)
    {
        spectral[size_t(k)] = v;
        osc->spectralParams().changedMask |= uint64_t(1) << k;
    }
    void setUnison(int count)
    {
        // A count of 1 gives 0, 4 gives 0.2 and 16 gives 1. The value is read back so that the
        // array matches what the module stored.
        module.setParamNormalized(OscState::kParamUnison, (count - 1) / 15.0, 1);
        set(OscState::kParamUnison, module.param(OscState::kParamUnison).normalized);
    }
    // Aims at the middle of one of 88 equal steps, away from rounding at the edges: mode 3 gives
    // 3.5 / 88, about 0.0398.
    static double menu(int mode) { return (mode + 0.5) / 88.0; }
    void setWarp(int slotIndex, int mode, double amount, double variation = 0.0)
    {
        // Each warp takes three consecutive parameters: amount, variation, mode.
        const int base = slotIndex == 0 ? 0 : 3;
        setSpectral(base, amount);
        setSpectral(base + 1, variation);
        setSpectral(base + 2, menu(mode));
    }
    void start(double semitones = 0.0, int note = 60)
    {
        // Note and pitch are set before the start; semitones moves only the pitch.
        osc->note = note;
        osc->setNotePitch(kMiddleC + semitones, 0.0);
        osc->startNote(0.0f);
    }
    // Factors 1, 2 and 4 give 1, 2 and 2, which fits the two-element buffers in render.
    int subSamples() const { return module.oversamplingFactor == 4 ? 2 : module.oversamplingFactor; }
    std::vector<float> render(int outputSamples, std::vector<float>* right = nullptr)
    {
        // At factor 4, 100 output samples return 200 values, so frequencies must be measured at
        // twice the output rate. The right channel is appended to what its vector already holds.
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

namespace spectraltest {

using testsupport::amplitudeAt;

// The frequency of the strongest component near hz (golden-section search of amplitudeAt).
inline double peakNear(const std::vector<float>& s, size_t from, size_t n, double hz, double rate,
                       double span)
{
    double a = hz - span, b = hz + span;
    const double g = 0.6180339887498949;
    // Each pass keeps about 0.618 of the bracket, so 60 passes shrink it by roughly 3e-13. The
    // span must hold a single peak, or the search may settle on another one.
    for (int i = 0; i < 60; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (amplitudeAt(s, from, n, c, rate) > amplitudeAt(s, from, n, d, rate))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

// RMS over [from, to).
inline double rms(const std::vector<float>& s, size_t from, size_t to)
{
    // The range must not be empty, since 0 / 0 would give NaN.
    double sum = 0.0;
    for (size_t t = from; t < to; ++t)
        sum += double(s[t]) * s[t];
    return std::sqrt(sum / double(to - from));
}

}  // namespace spectraltest
