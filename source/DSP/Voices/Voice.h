// One of the 32 voices of the engine: the per-voice state that renders a note.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct TransportState;
class VellModule;
class ModMatrix;
class OscState;
class VellFilter;
class LFOState;
class VoiceModSources;

class Voice
{
public:
    static constexpr int32_t kNumModSources = 64;

    Voice();
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // The modules this voice reads; set once by the processor after construction.
    struct Binding
    {
        int32_t index = 0;
        TransportState* transport = nullptr;
        VellModule* voicePanel = nullptr;
        VellModule* const* routingSlots = nullptr;  // 7
        LFOState* const* lfos = nullptr;            // 10
        VellModule* const* lfoBuses = nullptr;      // 16
        ModMatrix* matrix = nullptr;
        OscState* const* oscillators = nullptr;  // 5
        VellFilter* const* filters = nullptr;    // 2
    };

    void bind(const Binding& binding) { binding_ = binding; }
    const Binding& binding() const { return binding_; }

    // Host rate, sub-samples per output sample and the tuning reference.
    void setRates(double sampleRate, int32_t subSamples, double tuningReference);
    double sampleRate() const { return sampleRate_; }
    int32_t subSamples() const { return subSamples_; }

    void setSourceValue(int32_t source, double value);
    double sourceValue(int32_t source) const;

    // The voice's envelopes, LFOs, macros and the other objects the modulation matrix binds.
    VoiceModSources& modSources() { return *modSources_; }

    bool active = false;

private:
    Binding binding_;
    std::unique_ptr<VoiceModSources> modSources_;
    double sampleRate_ = 44100.0;
    int32_t subSamples_ = 1;
    double tuningReference_ = 440.0;
    std::array<double, kNumModSources> sources_{};
};
