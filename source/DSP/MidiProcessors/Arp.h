// The arpeggiator: a MIDI processor and module with twelve arp clip slots.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/MidiProcessors/ClipSlotJson.h"
#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/Modulation/ExpressionSmoother.h"
#include "source/DSP/Realtime/TripleBuffer.h"

#include <array>
#include <atomic>
#include <memory>
#include <span>

class Arp;
class ClipPlayer;
class MidiClip;
class ModMatrix;
struct ClipLoadData;

namespace vst3 {
class ComponentBase;
}

// The settings of one arp clip slot and the pattern clip it plays.
class ArpClipModule : public VellModule
{
public:
    explicit ArpClipModule(int32_t slot);

    Arp* arp = nullptr;
    std::shared_ptr<MidiClip> clip;
    // Written by the audio thread: 0 idle, 1 queued, 2 playing.
    std::atomic<int32_t> playState{0};
    // The state the controller was last told of (message thread).
    int32_t sentPlayState = 0;
};

class Arp : public VellModule, public MidiProcessor
{
public:
    static constexpr int32_t kNumClips = 12;
    static_assert(kNumClips == StagedClips::kNumSlots);
    static constexpr int32_t kParamEnabled = 0;
    static constexpr int32_t kParamActiveClipID = 15;
    // Thirty-two held notes with five expressions each.
    static constexpr int32_t kMaxExpressionSmoothers = 160;
    static constexpr int32_t kMaxHeldNotes = 32;
    // Retrigger kinds of the "Retrig" message.
    static constexpr int32_t kRetrigBeat = 1;
    static constexpr int32_t kRetrigNote = 2;

    using HeldNotes = std::array<int32_t, kMaxHeldNotes>;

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

    // The arpeggiator's object, then each clip slot's object with its "clip".
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Reads the parameters and, unless locked, the slots and their clips. Without an object of its
    // own (and not locked) the arpeggiator and every slot return to their defaults with empty
    // clips.
    bool fromJson(const nlohmann::json& parent) override;
    // The clips the next fromJson() takes instead of reading them; the clips they replace are
    // left in `staged`, to be freed by its owner. Null reads them from the document again.
    void useStagedClips(StagedClips* staged) { staged_ = staged; }

    ArpClipModule& clip(int32_t slot) { return *clips_[static_cast<size_t>(slot)]; }
    bool takeActiveClipChanged() { return activeClipChanged_.exchange(0) != 0; }
    // Audio thread ("ClipLoadData"): `clip` goes into the record's slot (0..11) and leaves
    // holding the clip it replaced, which its owner frees off the audio thread; with the apply
    // flag the slot takes the record's 41 parameter values. False, with nothing changed, for
    // another slot or no clip.
    bool loadClipData(const ClipLoadData& data, std::shared_ptr<MidiClip>& clip);

    // Audio thread: the held notes' pitches for the editor, -1 past the last one (at most 32).
    void publishHeldNotes(std::span<const int32_t> pitches);
    // Message thread, from the poll: one "Arp" message for each slot whose play state changed,
    // each beat and note retrigger, newly published held notes and a moved current step.
    void sendStateToController(vst3::ComponentBase* processor);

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
    // Set by the audio thread, taken by the poll.
    std::atomic<uint8_t> beatRetrigged{0};
    std::atomic<uint8_t> noteRetrigged{0};
    // The step the step engine plays, -1 for none (audio thread).
    std::atomic<int32_t> currentStep{-1};

private:
    // The own work of the processor: expression glides running.
    static constexpr uint32_t kExpressionGlides = 1;

    std::array<std::unique_ptr<ArpClipModule>, kNumClips> clips_;
    StagedClips* staged_ = nullptr;
    std::atomic<uint8_t> activeClipChanged_{0};
    std::array<ExpressionSmootherEntry, kMaxExpressionSmoothers> expressionSmoothers_{};
    int32_t expressionSmootherCount_ = 0;
    TripleBuffer<HeldNotes> heldNotes_;
    int32_t sentCurrentStep_ = -1;
};
