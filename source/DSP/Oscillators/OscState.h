// One oscillator slot: main oscillators A, B and C (0..2), the noise slot (3) and the sub slot (4),
// with the type states the slot plays through.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Oscillators/OscTypeStates.h"

#include <memory>
#include <string>
#include <vector>

struct TransportState;

// How oscillators ask the processor for the frequency of a note.
class OscTuningDelegate
{
public:
    virtual double noteFrequency(double note) const = 0;

protected:
    ~OscTuningDelegate() = default;
};

// What the type states of the three main slots share.
struct OscSharedState
{
    std::string samplesFolder;
    std::string tablesFolder;
};

class OscState : public VellModule
{
public:
    static constexpr int32_t kNumSlots = 5;
    static constexpr int32_t kNoiseSlot = 3;
    static constexpr int32_t kSubSlot = 4;
    static constexpr int32_t kParamEnable = 0;
    static constexpr int32_t kParamVolume = 1;
    static constexpr int32_t kParamPitchTrack = 9;
    static constexpr int32_t kParamType = 33;

    OscState(int32_t slot, OscSharedState* shared);

    // Parameters and every type state back to their defaults.
    void resetToDefaults(uint8_t writer) override;
    // The slot's module with its type states nested inside it.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    bool fromJson(const nlohmann::json& parent) override;

    // 5 for the noise slot, 6 for the sub slot, else the type parameter.
    int32_t slotKind() const;
    // Appends the slot's type states.
    void getTypeStates(std::vector<VellModule*>& out) const;
    // The type state of that type name, or null.
    VellModule* typeState(const char* typeName) const;

    WTOscState* wavetable() const { return wt_.get(); }
    NoiseOscState* noise() const { return noise_.get(); }
    SubOscState* sub() const { return sub_.get(); }

    TransportState* transport = nullptr;
    const OscTuningDelegate* tuning = nullptr;
    OscSharedState* shared = nullptr;
    int32_t oversamplingFactor = 1;

private:
    std::unique_ptr<WTOscState> wt_;
    std::unique_ptr<NoiseOscState> noise_;
    std::unique_ptr<SubOscState> sub_;
};
