#pragma once

#include "host/midi/devices/MidiDevice.h"
#include "host/midi/messages/MidiMessage.h"

#include <atomic>
#include <memory>

// A MIDI input. What the backend delivers goes, with the default function callback, through one
// process-wide queue of 4,096 entries to one dispatcher thread, which turns each entry into a
// CMidiMessage for OnMessage; all inputs deliver on that thread in arrival order. System
// exclusive data is handed over in the device's 128 buffers of 128 bytes each, so a longer dump
// arrives as several messages.
class CMidiInDevice : public CMidiDevice, public IMidiInputClient
{
public:
    static constexpr int kBufferCount = 128;
    static constexpr int kBufferSize = 128;
    static constexpr int kQueueEntries = 4096;

    explicit CMidiInDevice(IMidiBackend& backend = SystemMidiBackend());
    ~CMidiInDevice() override;

    bool Open(int deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags) override;
    bool OpenByName(const char* name, uintptr_t callback, uintptr_t instance, uint32_t flags) override;
    bool Reopen() override;
    bool Reset() override;
    bool Close() override;

    virtual void OnMidiStart(int32_t) {}
    virtual bool Start();
    virtual void OnMidiStop(int32_t) {}
    virtual bool Stop();
    virtual void OnDriverMessage(uint32_t message, uintptr_t param1, uintptr_t param2);
    virtual void OnMessage(CMidiMessage& message);
    virtual void OnDriverOpen() {}
    virtual void OnDriverClose() {}
    virtual void OnLongError(SMidiHeader* header, uint32_t timeStamp);
    virtual void OnError(CMidiMessage& message) { OnMessage(message); }
    virtual void OnLongData(SMidiHeader* header, uint32_t timeStamp);
    virtual void OnMoreData(CMidiMessage& message) { OnMessage(message); }
    virtual void OnNoteOn(int, int, int) {}
    virtual void OnNoteOff(int, int) {}
    virtual void OnPolyPressure(int, int, int) {}
    virtual void OnChannelPressure(int, int) {}
    virtual void OnControlChange(int, int, int) {}
    virtual void OnProgramChange(int, int) {}
    virtual void OnPitchBend(int, int) {}
    virtual void OnSysEx(CMidiMessage&) {}
    virtual void OnMtcQuarterFrame(int) {}
    virtual void OnSongPosition(int) {}
    virtual void OnSongSelect(int) {}
    virtual void OnTuneRequest() {}
    virtual void OnMidiClock(int32_t) {}
    virtual void OnMidiTick(int32_t) {}
    virtual void OnMidiContinue(int32_t) {}
    virtual void OnActiveSensing(int32_t) {}
    virtual void OnSystemReset(CMidiMessage&) {}
    virtual void OnUndefined(CMidiMessage&) {}
    virtual uint32_t GetElapsedMs() const;
    virtual uint32_t GetStartTime() const { return startTime_; }

    bool IsStarted() const { return started_; }
    int PendingCount() const { return pending_.load(std::memory_order_acquire); }

    // The backend's side, on its thread.
    void OnInputShort(uint32_t packed, uint32_t milliseconds) override;
    void OnInputLong(const uint8_t* bytes, int length, uint32_t milliseconds) override;

    // The default driver callback: queues the message for the dispatcher (or, without one,
    // hands it to the device at once).
    static void MidiInCallback(IMidiBackend::Handle handle, uint32_t message, uintptr_t instance,
                               uintptr_t param1, uintptr_t param2);

    // The milliseconds of the host's clock, as the start time counts them.
    static uint32_t CurrentMilliseconds();

private:
    friend struct MidiInQueue;

    struct Buffer
    {
        SMidiHeader header;
        uint8_t data[kBufferSize];
    };

    bool AllocateBuffers();
    bool QueueAllBuffers();
    bool Requeue(SMidiHeader& header);
    bool OwnsHeader(const SMidiHeader* header) const;
    void Deliver(uint32_t message, uintptr_t param1, uintptr_t param2);
    // A buffer of long data as a message to OnMessage (or OnError), then back to the backend.
    void DeliverLong(SMidiHeader* header, uint32_t timeStamp, bool error);

    IMidiBackend::Handle handle_ = 0;
    std::unique_ptr<Buffer[]> buffers_;
    bool started_ = false;
    // Asked to run: a start refused while the port was gone still holds once it is opened again.
    bool startWanted_ = false;
    uint32_t startTime_ = 0;
    std::atomic<bool> closing_{false};
    std::atomic<int> pending_{0};
};
