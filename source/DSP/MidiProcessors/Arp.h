// The arpeggiator: a MIDI processor and module with twelve arp clip slots.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/Modulation/ExpressionSmoother.h"

#include <array>
#include <atomic>
#include <memory>

class Arp;
class ClipPlayer;
class ModMatrix;

// The settings of one arp clip slot.
class ArpClipModule : public VellModule
{
public:
    explicit ArpClipModule(int32_t slot);

    Arp* arp = nullptr;
    int32_t playState = 0;
    int32_t sentPlayState = 0;
};

class Arp : public VellModule, public MidiProcessor
{
public:
    static constexpr int32_t kNumClips = 12;
    static constexpr int32_t kParamEnabled = 0;
    static constexpr int32_t kParamActiveClipID = 15;
    // Thirty-two held notes with five expressions each.
    static constexpr int32_t kMaxExpressionSmoothers = 160;

    // A running expression glide of a held note: `values[index + 1]` receives the smoothed value.
    struct ExpressionSmootherEntry
    {
        double* values = nullptr;
        int32_t index = 0;
        ExpressionSmoother smoother;
    };

    Arp(TransportState* transport, EventPool* pool, ModMatrix* automationTarget);

    // Parameters and every clip slot to defaults.
    void resetToDefaults(uint8_t writer) override;

    ArpClipModule& clip(int32_t slot) { return *clips_[static_cast<size_t>(slot)]; }
    bool takeActiveClipChanged() { return activeClipChanged_.exchange(0) != 0; }

    // Glides `values[index + 1]` from its current value to `target`; an entry already gliding that
    // value only changes its target. False when the list is full.
    bool smoothExpression(double* values, int32_t index, double target, double baseCoefficient);
    // One step of every running expression glide; finished ones leave the list in place.
    // Answers how many left.
    int32_t stepExpressionSmoothers();
    int32_t expressionSmootherCount() const { return expressionSmootherCount_; }
    // The glides of a note that is gone.
    void dropExpressionSmoothers(const double* values);

    // Forgets the held notes' glides with every other note in flight.
    void resetState() override;
    // The expression glides run before the arpeggiator's own step.
    void runAtSample(IEventReceiver* output, int32_t position) override;

    ClipPlayer* clipPlayer = nullptr;
    ModMatrix* automation;
    bool retriggerRequest = false;
    // The controller values the arpeggiator reads: the pitch bend (rests at 0.5), the mod wheel,
    // and the sustain pedal while the arpeggiator is on.
    double pitchBend = 0.5;
    double modWheel = 0.0;
    bool sustain = false;

private:
    std::array<std::unique_ptr<ArpClipModule>, kNumClips> clips_;
    std::atomic<uint8_t> activeClipChanged_{0};
    std::array<ExpressionSmootherEntry, kMaxExpressionSmoothers> expressionSmoothers_{};
    int32_t expressionSmootherCount_ = 0;
};
