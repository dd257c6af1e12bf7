#pragma once

// The standalone host's engine: it owns the loaded plug-in, carries MIDI input to the next audio
// block through an event ring, keeps and advances the transport, and turns each audio block into
// one locked plug-in call with its events, followed by the soft clip and the output meters.

#include "host/audio/AudioBlockEngine.h"
#include "host/audio/recorder/Recorder.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/engine/SampleBuffer.h"
#include "host/binding/events/EventRing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}
class CMidiInDevice;
class CMidiMessage;
class CSpecMidiOutDevice;
class CSpecPlugIF;

// What the stop command asks of the user, through the application.
class IRecordingSaveDialog
{
public:
    virtual ~IRecordingSaveDialog() = default;
    // Whether to keep the recording.
    virtual bool AskToSaveRecording() = 0;
    // The name to keep it under, starting from `initialName`; false when cancelled.
    virtual bool ChooseRecordingName(const std::string& initialName, std::string& chosen) = 0;
    // The recording could not be moved to the chosen name.
    virtual void ReportMoveFailure(const std::string& temporaryPath, const std::string& chosen) = 0;
};

class CSpecPlugInHost : public CPlugInHost, public IAudioBlockEngine
{
public:
    static constexpr int kRingEvents = 2000;
    static constexpr int kRingMessages = 200;
    // Device inputs mapped and plug-in outputs metered per block.
    static constexpr int kMaxChannels = 256;
    static constexpr int kMidiInputs = 4;
    // The block size a plug-in is first prepared with, before the engine's own.
    static constexpr int kPrepareBlockSize = 11025;

    // A second engine in the process throws the integer 1. The profile (may be null: every
    // setting at its default) is the application's.
    explicit CSpecPlugInHost(platform::SettingsStore* profile = nullptr);
    ~CSpecPlugInHost() override;

    // Loads and prepares the plug-in for this engine's rate, block size and knob mode.
    CPlugIF* Load(const char* path, const char* classId) override;
    CPlugIF* CreateInterface(CPlugIn* plugIn) override;
    CPlugIn* NewPlugIn(const CCheckDll& check, const char* classId) override;
    void SetSampleRate(double rate) override;
    void SetBlockSize(int frames) override;
    void SetTempo(double bpm) override;
    int GetCurrentSampleOffset() override;

    // One audio block (audio thread): events, transport, the plug-in call, soft clip and meters.
    void Process(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp) override;
    // Delivers the pending events and processes one block with the interface's lock held.
    virtual bool ProcessPlugIn(CSpecPlugIF* plugIF, float** inputs, int frames, int inputCount,
                               bool replacing);
    // Stamps a message with its offset in the coming block and queues it; false when the ring is
    // full (the message is lost).
    virtual bool QueueMidiMessage(const CMidiMessage& message);

    // With the flag on the engine keeps and advances the transport (playing from the start).
    void SetCalcBPM(bool on);
    bool GetCalcBPM() const { return calcBpm_; }
    void SetSoftClip(bool on) { softClip_.store(on, std::memory_order_relaxed); }
    bool GetSoftClip() const { return softClip_.load(std::memory_order_relaxed); }
    // With the flag on the player plays into the device inputs, else into the plug-in's outputs.
    void SetRecInput(bool on) { recInput_.store(on, std::memory_order_relaxed); }
    bool GetRecInput() const { return recInput_.load(std::memory_order_relaxed); }
    // The file player and the temporary recorder of the block's outputs.
    CRecorder& Player() { return player_; }
    CRecorder& Recorder() { return recorder_; }
    // The temporary recording's path (empty without a private folder).
    const std::string& TemporaryPath() const { return temporaryPath_; }
    // The stop command: stops the player, or stops the temporary recording and asks whether to
    // keep it and where; false when a stop or the move failed.
    bool StopTransport(IRecordingSaveDialog& dialog);
    // A clock time (microseconds) as a sample offset in the current block.
    int ToSampleOffset(double time);

    // Entry i names the device input that feeds plug-in input i (out of range: silence).
    // The map holds kMaxChannels entries; the ones not given map i to i.
    void SetInputMap(const std::vector<int32_t>& map);
    // The entries up to the last one given or grown by a block.
    std::vector<int32_t> GetInputMap() const;
    // The host's MIDI output and inputs (the application's; none by default).
    void SetMidiOutput(CSpecMidiOutDevice* output) { midiOutput_ = output; }
    CSpecMidiOutDevice* GetMidiOutput() const { return midiOutput_; }
    void SetMidiInput(int slot, CMidiInDevice* input);

    platform::SettingsStore* Profile() const { return profile_; }
    CVstMidiEventRing& EventRing() { return ring_; }
    // The peak of output channel i, decaying per block; 0 outside the metered channels.
    double GetMeter(int channel) const;
    double GetMeterDecay() const { return meterDecay_; }
    // The largest output peak since the last call, which resets it.
    double TakeOutputPeak();

private:
    void UpdateTransport();
    void UpdateMeter(int channel, double peak);
    void RecomputeMeterDecay();
    // Empties the delivery list and fills it with the pending events the interface keeps.
    bool FilterEvents(CSpecPlugIF* plugIF);

    static std::atomic<CSpecPlugInHost*> engine_;

    platform::SettingsStore* profile_;
    CVstMidiEventRing ring_;
    VstEventsPtr pending_;
    VstEventsPtr delivery_;
    bool calcBpm_ = false;
    std::atomic<bool> softClip_{false};
    std::atomic<double> blockStartTime_{0};
    CSampleBuffer meters_;
    double meterDecay_ = 1.0;
    std::atomic<double> outputPeak_{0};
    std::array<std::atomic<int32_t>, kMaxChannels> inputMap_;
    std::atomic<int> inputMapSize_{0};
    std::array<float*, kMaxChannels> mappedInputs_{};
    // Channel 0 is the silent input, channel 1 the surplus input a plug-in's unfed inputs get.
    CSampleBuffer scratch_;
    int32_t previousFlags_ = 0;
    CSpecMidiOutDevice* midiOutput_ = nullptr;
    std::array<CMidiInDevice*, kMidiInputs> midiInputs_{};
    std::atomic<bool> recInput_{false};
    std::string temporaryPath_;
    CRecorder player_;
    CRecorder recorder_;
};
