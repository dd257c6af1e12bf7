// What the type states that play a main slot's sample (sample, granular, spectral) share: the
// slot that owns the sample, the editor's view of where the display voice plays in it, and the
// slot's sample descriptor inside each state's own JSON object.
#pragma once

#include "source/Core/State/VellModule.h"

#include <atomic>
#include <cstdint>
#include <vector>

class OscSample;

// The slot that owns the sample a sample-based type state plays and describes.
class SampleDescriptorOwner
{
public:
    // Writes the descriptor of the current sample into the module object.
    virtual void writeSampleDescriptor(nlohmann::json& node) const = 0;
    // Restores the sample from the descriptor in the module object of the type state named
    // `readerType`; false when it is refused.
    virtual bool readSampleDescriptor(const nlohmann::json& node, const char* readerType) = 0;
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
    void markChanged() { changed_.store(true); }

    std::atomic<double> playPosition{0.0};
    std::atomic<double> startPosition{-1.0};
    // The oscillator of the display voice that writes the positions (null for none); set by the
    // processor, compared by the oscillators.
    std::atomic<const void*> displayOscillator{nullptr};

private:
    std::atomic<const OscSample*> current_{nullptr};
    std::atomic<bool> changed_{false};
};

// A type state over the slot's sample: its parameters in "plainParams" with the slot's sample
// descriptor in the same object.
class SampleTypeState : public VellModule, public SampleFollower
{
public:
    SampleTypeState(const std::vector<ModuleParamSpec>& rows, const ReflectiveEnum* names,
                    const char* typeName, int32_t slot, SampleDescriptorOwner* owner);

    // The embed flag of a sample from a user file; other samples keep theirs.
    void setContentFlag(bool flag) override;
    // "plainParams" and the slot's sample descriptor in the same object.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Parameters from their defaults; false without the module object. A claimed state keeps the
    // slot's sample; otherwise the answer is the descriptor's.
    bool fromJson(const nlohmann::json& parent) override;

protected:
    SampleDescriptorOwner* sampleOwner() const { return owner_; }

private:
    SampleDescriptorOwner* owner_;
};
