#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Continues the output smoothly after the effects were cleared at a transport stop. Every output
// sample passes through push(), which keeps the last 512 samples; start() fits an all-pole model
// to them and, for the next 2,048 samples, push() adds the model's free response, started from
// the last sample, so the cut effect tails fade out instead of stopping with a step.
// Audio thread only; start() uses only stack memory.
class OutputTailBuffer
{
public:
    static constexpr int kHistoryLength = 512;
    static constexpr int kOrder = 32;
    static constexpr int kTailLength = 2048;

    // Remembers `sample`, then adds the running tail to it.
    void push(float& sample)
    {
        ring_[static_cast<std::size_t>(writePosition_)] = sample;
        writePosition_ = (writePosition_ + 1) & (kHistoryLength - 1);
        if (countdown_ != 0) {
            --countdown_;
            sample += latticeStep();
        }
    }

    // Fits the model and arms the tail; stays idle when the remembered signal is too quiet or the
    // model would be unstable. Ends a running tail either way.
    void start();

    bool tailRunning() const { return countdown_ != 0; }
    // Where the next sample of the history goes.
    int writePosition() const { return writePosition_; }
    int remainingTail() const { return countdown_; }
    // Reflection coefficient k[m], m = 1..32.
    float reflection(int m) const { return k_[static_cast<std::size_t>(m - 1)]; }

private:
    // One step of the synthesis lattice with zero input; returns its output.
    float latticeStep()
    {
        // backward_[kOrder - 1 - m] holds B[m]; descending m reads B[m - 1] before it is replaced.
        float forward = 0.0f;
        for (int m = kOrder; m >= 1; --m) {
            const float previousBelow = backward_[static_cast<std::size_t>(kOrder - m)];  // B[m - 1]
            forward -= k_[static_cast<std::size_t>(m - 1)] * previousBelow;
            if (m < kOrder)
                backward_[static_cast<std::size_t>(kOrder - 1 - m)] =
                    k_[static_cast<std::size_t>(m - 1)] * forward + previousBelow;
        }
        backward_[kOrder - 1] = forward;
        return forward;
    }

    std::array<float, kHistoryLength> ring_{};
    std::array<float, kOrder> k_{};         // k[1] .. k[32]
    std::array<float, kOrder> backward_{};  // B[31] .. B[0]
    int32_t writePosition_ = 0;             // oldest sample, the next one overwritten
    int32_t countdown_ = 0;                 // tail samples still to add
};
