// The sample type state of a main slot ("SampleOsc"): two warp stages over the slot's current
// sample, the editor's view of where the display voice plays in it, and the slot's sample
// descriptor inside its own JSON object.
#pragma once

#include "source/Core/State/VellModule.h"

#include <atomic>
#include <cstdint>

class OscSample;
namespace vst3 {
class ParameterContainer;
}

// The slot that owns the sample a sample-based type state plays and describes.
class SampleDescriptorOwner
{
public:
    // Writes the descriptor of the current sample into the module object.
    virtual void writeSampleDescriptor(nlohmann::json& node) const = 0;
    // Restores the sample from the descriptor in the module object; false when it is refused.
    virtual bool readSampleDescriptor(const nlohmann::json& node) = 0;
    // Whether the current sample, when it came from a user file, travels inside the state.
    virtual void setSampleEmbedded(bool embedded) = 0;

protected:
    ~SampleDescriptorOwner() = default;
};

// What a sample-based type state knows of the slot's current sample. The record pointer and the
// changed flag are set by the owner after every sample change; the positions are written by the
// display voice's oscillator and read by the editor.
class SampleFollower
{
public:
    // The record now current (null for none): play position 0, no start position, changed.
    void sampleChanged(const OscSample* sample);
    const OscSample* currentSample() const { return current_.load(std::memory_order_acquire); }
    // True once per change.
    bool takeChanged() { return changed_.exchange(false); }

    std::atomic<double> playPosition{0.0};
    std::atomic<double> startPosition{-1.0};

private:
    std::atomic<const OscSample*> current_{nullptr};
    std::atomic<bool> changed_{false};
};

class SampleOscState : public VellModule, public SampleFollower
{
public:
    enum Param : int32_t
    {
        kParamWarp = 0,
        kParamWarpVar,
        kParamWarpMenu,
        kParamWarp2,
        kParamWarpVar2,
        kParamWarpMenu2,
        kNumParams
    };

    SampleOscState(int32_t slot, SampleDescriptorOwner* owner);

    // The controller's parameters of main oscillator `instance` (0..2), in the order mode,
    // amount, variation for each warp stage.
    static void createParams(int32_t instance, vst3::ParameterContainer* container);

    // The embed flag of a sample from a user file; other samples keep theirs.
    void setContentFlag(bool flag) override;
    // "plainParams" and the slot's sample descriptor in the same object.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Parameters from their defaults; false without the module object. A claimed state keeps the
    // slot's sample; otherwise the answer is the descriptor's.
    bool fromJson(const nlohmann::json& parent) override;

private:
    SampleDescriptorOwner* owner_;
};
