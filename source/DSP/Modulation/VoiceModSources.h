// The per-voice objects that feed the modulation matrix or read the modules it modulates: the
// four envelopes, the ten LFOs, the eight macros, the routing slots, the LFO point-modulation
// buses, the retrigger state and the note expressions of one voice.
#pragma once

#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Modulation/VellModSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class EnvState;
class LFOState;
class ModMatrix;
class VellModule;

// A macro's value in one voice: the voice's modulated value of the macro's parameter 0 plus an
// offset, within 0..1.
class MacroModSource : public VellLiveVoiceUser, public VellModSource
{
public:
    void bind(VellModule* macro);
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    float process(int32_t count, const TransportState* transport) override;
    LivePublisher& live() { return live_; }
    float offset = 0.0f;

private:
    LivePublisher live_;
    VellModule* module_ = nullptr;
};

// A per-voice reader of one module's modulated parameters (routing slots, point-modulation buses).
class ModuleLiveValues : public VellLiveVoiceUser
{
public:
    void bind(VellModule* module);
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    LivePublisher& live() { return live_; }
    // Parameter k of the module in this voice (0 before the matrix binds the record).
    double value(int32_t k) const { return live_.values != nullptr ? live_.values[k] : 0.0; }

private:
    LivePublisher live_;
    VellModule* module_ = nullptr;
};
using RoutingSlotLive = ModuleLiveValues;
using LFOPointModBusLive = ModuleLiveValues;

// The voice's view of the "RetriggerState" module: which of its 20 switches turned fully on.
class Retrigger : public VellLiveVoiceUser
{
public:
    static constexpr int32_t kNumSwitches = 20;

    void bind(VellModule* retriggerState, VellModule* second);
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    // The switches that reached exactly 1.0 since the last call (each edge once).
    uint32_t collectRisingEdges();
    LivePublisher& live() { return live_; }
    // Three further records the processor publishes for the voice (the second module and the two
    // voice filters).
    LivePublisher* further = nullptr;
    VellModule* secondModule = nullptr;

private:
    LivePublisher live_;
    VellModule* module_ = nullptr;
    uint64_t onState_ = 0;
};

// The five note expressions of a voice: volume, pan, tuning, brightness (Y) and pressure.
class NoteExpressionVoice
{
public:
    enum Index : int32_t
    {
        kVolume = 0,
        kPan,
        kTuning,
        kBrightness,
        kPressure,
        kCount,
    };

    NoteExpressionVoice() { resetExpressions(); }
    double getExpression(int32_t index) const
    {
        return index >= 0 && index < kCount ? values_[static_cast<size_t>(index)] : 0.0;
    }
    void setExpression(int32_t index, double value)
    {
        if (index >= 0 && index < kCount)
            values_[static_cast<size_t>(index)] = value;
    }
    // Note start: volume 0.25, pan and tuning centred, brightness centred only when the Y axis acts
    // in both directions (a preference), pressure 0.
    void resetExpressions();
    // The preference, read once on the message thread and kept for the audio thread.
    static void setYBiDirectional(bool on);

private:
    std::array<double, kCount> values_{};
};

// Everything above for one voice, bound to the processor's modules.
class VoiceModSources
{
public:
    static constexpr int32_t kNumEnvelopes = 4;
    static constexpr int32_t kNumLFOs = 10;
    static constexpr int32_t kNumMacros = 8;
    static constexpr int32_t kNumRoutingSlots = 7;
    static constexpr int32_t kNumLFOBuses = 16;

    struct Modules
    {
        EnvState* const* envelopes = nullptr;       // 4
        LFOState* const* lfos = nullptr;            // 10
        VellModule* const* macros = nullptr;        // 8
        VellModule* const* routingSlots = nullptr;  // 7
        VellModule* const* lfoBuses = nullptr;      // 16
        VellModule* retrigger = nullptr;
    };

    void bind(const Modules& modules, VoiceDeallocateNotifier* listener);
    // Publishes every record and source object of voice `voice` to the matrix (before its rebuild).
    void registerWith(ModMatrix& matrix, int32_t voice);

    std::array<SkEnv, kNumEnvelopes> envelopes;
    std::array<LFO, kNumLFOs> lfos;
    std::array<MacroModSource, kNumMacros> macros;
    std::array<RoutingSlotLive, kNumRoutingSlots> routingSlots;
    std::array<LFOPointModBusLive, kNumLFOBuses> lfoBuses;
    Retrigger retrigger;
    NoteExpressionVoice expression;
};
