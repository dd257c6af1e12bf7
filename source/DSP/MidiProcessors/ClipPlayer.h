// The clip player: a MIDI processor and module with twelve clip slots and one extra slot.
#pragma once

#include "source/DSP/MidiProcessors/RecordingClipRing.h"
#include "source/Core/State/VellModule.h"
#include "source/DSP/MidiProcessors/ClipPlayerAutomationHandler.h"
#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/Realtime/SpinLockedQueue.h"

#include <array>
#include <memory>

class ClipPlayer;
class Arp;

// The settings of one clip slot.
class MidiClipModule : public VellModule
{
public:
    explicit MidiClipModule(int32_t slot);

    ClipPlayer* player = nullptr;
    double rateValue = 0.5;
    double offsetValue = 0.0;
    double startOffset = 0.0;
    int32_t playState = 0;
    int32_t sentPlayState = 0;
};

class ClipPlayer : public VellModule, public MidiProcessor
{
public:
    static constexpr int32_t kNumClips = 12;
    static constexpr int32_t kExtraClipSlot = 13;
    // Learned-controller entries: the eight macros, the Global transpose, the pitch quantizer's
    // key and one more; kNoController while none is learned.
    static constexpr int32_t kNumLearnedControllers = 11;
    static constexpr int32_t kNoController = 130;

    ClipPlayer(TransportState* transport, EventPool* pool);

    // Parameters and every clip slot to defaults.
    void resetToDefaults(uint8_t writer) override;

    MidiClipModule& clip(int32_t slot) { return *clips_[static_cast<size_t>(slot)]; }
    MidiClipModule& extraClip() { return *extraClip_; }
    void clearLearnedControllers() { learnedControllers.fill(kNoController); }

    // One sample position: carries out queued commands, hands on the due events at `position`
    // to `output` (the arpeggiator) and releases a pending sustain.
    void runAtSample(IEventReceiver* output, int32_t position) override;

    // Clip commands from the user-interface side, drained by the audio thread.
    SpinRing<uint32_t> commands{32};
    // Clips to record into ("RecordingClipID"), read by the clip player's recording.
    RecordingClipRing recordingRequests;
    bool sustainReleasePending = false;

    Arp* arp = nullptr;
    ClipPlayerAutomationHandler* automationHandler = nullptr;
    double clickSampleRate = 44100.0;
    std::array<int32_t, kNumLearnedControllers> learnedControllers{};

private:
    void applyCommand(uint32_t command);

    std::array<std::unique_ptr<MidiClipModule>, kNumClips> clips_;
    std::unique_ptr<MidiClipModule> extraClip_;
};
