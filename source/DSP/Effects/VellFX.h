// The base of every effect that can sit in an FX rack: a module with a second set of virtual
// operations for audio. The rack only talks to its effects through this interface.
#pragma once

#include "source/Core/State/VellModule.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class RingPageQueue;

// What an effect knows of the engine while it processes.
struct FXProcessContext
{
    double sampleRate = 44100.0;
    double tempo = 120.0;
    double beatPosition = 0.0;       // song position in quarter-note beats
    double swungBeatPosition = 0.0;  // the same with the engine's global swing applied
};

// The display block some effects publish: L + R of every input and output sample in two rings,
// and the input peak (max(|L|, |R|), decaying by x0.99 per sample).
struct FXScopeData
{
    static constexpr int32_t kRingSize = 8192;
    static constexpr int32_t kRingMask = kRingSize - 1;

    float input[kRingSize] = {};
    int32_t inputWrite = 0;
    float output[kRingSize] = {};
    int32_t outputWrite = 0;
    float inputPeak = 0.0f;

    void pushInput(float left, float right)
    {
        input[inputWrite] = left + right;
        inputWrite = (inputWrite + 1) & kRingMask;
        const float peak = left > -left ? left : -left;
        const float peakR = right > -right ? right : -right;
        const float m = peak > peakR ? peak : peakR;
        inputPeak = m > inputPeak ? m : inputPeak * 0.99f;
    }
    void pushOutput(float left, float right)
    {
        output[outputWrite] = left + right;
        outputWrite = (outputWrite + 1) & kRingMask;
    }
};

class VellFX;

// Told of parameter values an effect set by itself (a delay's linked times), so the host and the
// editor see them. Called on the thread that applied the change, possibly the audio thread: an
// implementation neither allocates nor blocks.
class FXParamOutput
{
public:
    virtual void effectParamChanged(VellFX& effect, int32_t index) = 0;

protected:
    ~FXParamOutput() = default;
};

class VellFX : public VellModule
{
public:
    using VellModule::VellModule;

    // Only the convolution effect embeds content.
    virtual void setEmbedContent(bool /*embed*/) {}
    // The display data the controller reads, or null.
    virtual const void* getMeterData() const { return nullptr; }
    virtual void setSampleRate(float rate) = 0;
    virtual void setOffline(bool /*offline*/) {}
    // Empties delay lines and filter states; parameters stay.
    virtual void clear() = 0;
    // The module leaves its rack.
    virtual void requestStop() {}
    // In place on `count` stereo samples. `params` holds one normalised value per parameter with
    // modulation applied; the effect clamps each to 0..1 and reads NaN as 0.
    virtual void process(float* /*left*/, float* /*right*/, int32_t /*count*/, const double* /*params*/,
                         const FXProcessContext& /*context*/)
    {}
    // Instead of process while the module is off and has latency: delays the dry signal by it.
    virtual void processBypassed(float* /*left*/, float* /*right*/, int32_t /*count*/,
                                 const double* /*params*/)
    {}
    virtual int32_t getLatency() const { return 0; }
    // The longest stretch of silent output, in samples at `sampleRate`, after which sound that
    // went in can still come out (a delay line's time, a pre-delay and a reverb's first
    // reflection, an impulse's silent lead); 0 when the output follows the input at once. The
    // rack stays awake that long after its input and output fall silent. Per silent sample, on
    // the audio thread.
    virtual int32_t tailSamples(double /*sampleRate*/) const { return 0; }

    void setParamOutput(FXParamOutput* output) { paramOutput = output; }

    // The live value pointer's values, for the rack and tests.
    const double* liveValues() const { return valuesData; }

    // The bytes of the rings that the effect's writes sweep whole and that it makes without their
    // pages; 0 for an effect without such rings.
    virtual size_t ringPageBytes() const { return 0; }
    // Takes those rings' pages. Before the first process; never on the audio thread.
    virtual void takeRingPages() {}
    // False while the effect waits in a RingPageQueue for its rings' pages: the rack passes the
    // signal by it meanwhile. Any thread.
    bool ringsReady() const { return ringsReady_.load(std::memory_order_acquire); }

protected:
    // A class that overrides takeRingPages calls this first in its destructor, so that the effect
    // leaves its queue before its rings go (waiting while they are being taken).
    void leaveRingPageQueue();

    FXParamOutput* paramOutput = nullptr;

private:
    friend class RingPageQueue;

    std::atomic<bool> ringsReady_{true};
    // Set by the message thread when the effect joins a queue; the queue outlives the effect.
    RingPageQueue* pageQueue_ = nullptr;
};

// A live parameter value as effects read it: clamped to 0..1, NaN as 0.
inline double liveParam(const double* params, int32_t index)
{
    const double v = params[index];
    return v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0;
}
