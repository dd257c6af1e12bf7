/*
 * Drives two oscillators on one shared module, so a test can play them without a surrounding
 * voice. The constructor copies the module's normalised parameters into two arrays and points both
 * oscillators at them, so a later change has to write the array and also raise the parameter's
 * changed bit. Samples must be on disk before the SFZ text that names them is loaded. Both
 * oscillators report ended players to the same counter.
 */
#pragma once
// Multisample oscillators on a real slot module with the voices' parameter blocks held here: the
// tests write samples of given frames and an SFZ text into a scratch folder, load it as the slot's
// instrument, set normalised values, start notes and render output samples.
#include "source/DSP/Modulation/VellModSource.h"
#include "source/DSP/Oscillators/MultiSampleOsc.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/RenderContext.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "tests/support/ScratchDir.h"

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Counts the end reports of the players.
struct EndReports : VoiceDeallocateNotifier
{
    int count = 0;
    int32_t lastSource = -1;
    void checkDeallocate(int32_t source) override
    {
        ++count;
        lastSource = source;
    }
};

struct MultiSampleOscFixture
{
    using MS = MultiSampleOscState;
    static constexpr int kVoices = 2;

    // Declared before the module that takes its address. Members are destroyed in reverse order,
    // so the oscillators further down go before everything they point to.
    OscSharedState shared;
    OscState module{0, &shared};
    std::array<double, 64> slot{};
    std::array<double, MS::kNumParams> values{};
    OscVoiceParams slotParams;
    VoiceOscillatorLinks links;
    VoiceSourceSlots sources;
    RenderContext context;
    EndReports reports;
    std::array<std::unique_ptr<MultiSampleOsc>, kVoices> oscs;
    std::string folder = testsupport::scratchDir("norva_multisample_osc_").string();

    explicit MultiSampleOscFixture(int factor = 1, float rate = 44100.0f)
    {
        // Set before the parameters are copied, so the slot array carries this type too.
        module.setParamPlain(OscState::kParamType, 1.0);
        for (int32_t k = 0; k < module.numParams() && k < 64; ++k)
            slot[size_t(k)] = module.param(k).normalized;
        // Enable and volume are raised in the voice's array only; the module keeps its own values.
        slot[OscState::kParamEnable] = 1.0;
        slot[OscState::kParamVolume] = 1.0;
        slotParams.values = slot.data();
        MS& state = *module.multiSample();
        for (int32_t k = 0; k < MS::kNumParams; ++k)
            values[size_t(k)] = state.param(k).normalized;
        module.oversamplingFactor = factor;
        for (auto& osc : oscs) {
            osc = std::make_unique<MultiSampleOsc>(&module, &slotParams, nullptr);
            osc->moduleParams().values = values.data();
            osc->setLinks(&links);
            osc->setSampleRate(rate);
            // Both oscillators report as source 4, the number a test finds in lastSource.
            osc->setNotifier(&reports, 4);
        }
        links.modules[0] = &module;
        links.oscillators[0] = oscs[0].get();
    }
    MultiSampleOsc& osc(int i = 0) { return *oscs[size_t(i)]; }
    MS& state() { return *module.multiSample(); }

    // Writes a mono 32-bit sample file into the folder.
    void writeSample(const std::string& name, const std::vector<float>& frames, int rate = 44100)
    {
        const float* channels[] = {frames.data()};
        mus_write(folder + "/" + name, rate, 1, kSampleFloat32LE, kHeaderRiff, channels,
                  int64_t(frames.size()), nullptr, nullptr, 0);
    }
    // Writes the SFZ text and loads it as the slot's instrument, its samples loaded.
    bool load(const std::string& text, const std::string& name = "set.sfz")
    {
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before loadSfz reads it.
        std::ofstream(path, std::ios::binary) << text;
        const bool ok = state().loadSfz(path);
        state().waitForLoading();
        // Succeeds only if the instrument handed to the voices is the very one just loaded, not an
        // earlier one still in place.
        return ok && state().playedInstrument() == state().instrument().get();
    }
    static std::vector<float> sine(double hz, int frames, double level = 0.5, double rate = 44100.0)
    {
        std::vector<float> s(static_cast<size_t>(frames));
        for (int t = 0; t < frames; ++t)
            s[size_t(t)] = float(level * std::sin(2.0 * M_PI * hz * t / rate));
        return s;
    }
    // Bits accumulate in the mask, so several values can be set before one render. k must be below
    // 64, the size of both the array and the mask.
    void set(int32_t k, double v)
    {
        slot[size_t(k)] = v;
        slotParams.changedMask |= uint64_t(1) << k;
    }
    // The values are shared but each oscillator has its own mask, so the bit is raised in both.
    void setModule(int32_t k, double v)
    {
        values[size_t(k)] = v;
        for (auto& osc : oscs)
            osc->moduleParams().changedMask |= uint64_t(1) << k;
    }
    void setUnison(int count)
    {
        // Counts 1 to 16 map onto 0 to 1: 4 voices give 3 / 15 = 0.2. The value is read back from
        // the module so that module and voice array agree.
        module.setParamNormalized(OscState::kParamUnison, (count - 1) / 15.0, 1);
        set(OscState::kParamUnison, module.param(OscState::kParamUnison).normalized);
    }
    // The note pitch the voice hands over for a MIDI note in equal temperament at A = 440 Hz.
    static double notePitch(double note) { return note - 69.0 + 12.0 * std::log2(440.0) - 61.0; }
    void start(int note, float velocity = 1.0f, uint32_t flags = 0, int i = 0)
    {
        // The pitch goes in before the note starts. Note 69 gives 12 * log2(440) - 61, about
        // 44.38.
        osc(i).setNotePitch(notePitch(note), 0.0);
        osc(i).noteStart(note, velocity, flags);
    }
    // Factors 1, 2 and 4 give 1, 2 and 2 values per output sample, which fits the two-element
    // buffers in render.
    int subSamples() const { return module.oversamplingFactor == 4 ? 2 : module.oversamplingFactor; }
    // Returns outputSamples * subSamples() values. The right channel is appended to the caller's
    // vector, which is not cleared first.
    std::vector<float> render(int outputSamples, std::vector<float>* right = nullptr, int i = 0)
    {
        const int n = subSamples();
        std::vector<float> left;
        left.reserve(size_t(outputSamples * n));
        float l[2], r[2];
        for (int s = 0; s < outputSamples; ++s) {
            osc(i).render(context, {l, r}, sources);
            for (int k = 0; k < n; ++k) {
                left.push_back(l[k]);
                if (right != nullptr)
                    right->push_back(r[k]);
            }
        }
        return left;
    }
    // Skips the first `from` samples, such as an attack; a start at or past the end gives 0
    // instead of dividing by zero.
    static double rms(const std::vector<float>& s, size_t from = 0)
    {
        double sum = 0.0;
        for (size_t i = from; i < s.size(); ++i)
            sum += double(s[i]) * s[i];
        return s.size() > from ? std::sqrt(sum / double(s.size() - from)) : 0.0;
    }
};
