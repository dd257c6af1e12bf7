/*
 * Declares the output side of the MIDI devices: a port that is opened by id or name, a set of
 * helpers that each build one kind of message, and the Send they all end in. Driver notifications
 * come in through the static MidiOutCallback, which passes them to OnDriverMessage and from there
 * to the OnDriver hooks. The helpers and hooks are virtual, so a subclass that overrides Send sees
 * the helpers' messages as well.
 */
#pragma once

#include "host/midi/devices/MidiDevice.h"
#include "host/midi/messages/MidiMessage.h"

#include <atomic>
#include <mutex>

// A MIDI output. Short messages go to the backend at once; with running status on, a note-off
// that follows a note-on of its channel is sent as a note-on of velocity 0, so that the status
// byte need not be repeated. Sends are serialised among themselves.
class CMidiOutDevice : public CMidiDevice, public IMidiOutHandle
{
public:
    explicit CMidiOutDevice(IMidiBackend& backend = SystemMidiBackend());
    ~CMidiOutDevice() override;

    bool Open(int deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags) override;
    bool OpenByName(const char* name, uintptr_t callback, uintptr_t instance, uint32_t flags) override;
    bool Reset() override;
    bool Close() override;

    virtual void OnDriverMessage(uint32_t message, uintptr_t param1, uintptr_t param2);
    virtual void OnDriverClose() {}
    virtual void OnDriverDone(SMidiHeader*) { PurgeDoneHeaders(); }
    virtual void OnDriverOpen() {}
    // The implementation here ignores wait: the call returns after the backend has taken the
    // message, whichever value is passed.
    virtual bool Send(CMidiMessage& message, bool wait);
    virtual bool NoteOn(int channel, int note, int velocity);
    virtual bool NoteOff(int channel, int note, int velocity);
    virtual bool PolyPressure(int channel, int note, int value);
    virtual bool ChannelPressure(int channel, int value);
    virtual bool ControlChange(int channel, int controller, int value);
    virtual bool ControlChange14(int channel, int controller, int value);
    virtual bool ProgramChange(int channel, int program);
    virtual bool PitchBend(int channel, int value);
    virtual bool SendWait(CMidiMessage& message) { return Send(message, true); }
    virtual bool MtcQuarterFrame(int value);
    virtual bool SongPosition(int value);
    virtual bool SongSelect(int song);
    virtual bool TuneRequest();
    virtual bool Clock();
    virtual bool Tick();
    virtual bool MidiStart();
    virtual bool MidiContinue();
    virtual bool MidiStop();
    virtual bool ActiveSensing();
    virtual bool SystemReset();
    // Sends controller 0 alone with the low seven bits of bank, so the range is 0 to 127.
    virtual bool BankSelect(int channel, int bank) { return ControlChange(channel, 0, bank); }
    // Splits the bank over controllers 0 and 32: bank 300 sends 2, then 44.
    virtual bool BankSelect14(int channel, int bank) { return ControlChange14(channel, 0, bank); }

    // The "OptRunningStatus" setting.
    void SetRunningStatus(bool on) { runningStatus_.store(on, std::memory_order_relaxed); }
    bool RunningStatus() const { return runningStatus_.load(std::memory_order_relaxed); }
    uint8_t LastStatus() const { return lastStatus_; }

    void UnprepareHeader(SMidiHeader& header) override;

    static void MidiOutCallback(IMidiBackend::Handle handle, uint32_t message, uintptr_t instance,
                                uintptr_t param1, uintptr_t param2);

private:
    bool SendBytes(uint8_t status, uint8_t data1, uint8_t data2);

    // Not recursive, so code that runs inside Send while the lock is held must not send on the
    // same device.
    std::mutex sendLock_;
    IMidiBackend::Handle handle_ = 0;
    // The last status below 0xF0 passed to the backend, or 0 when there has been none since the
    // port was opened or reset. A converted note-off leaves the note-on status here.
    uint8_t lastStatus_ = 0;
    std::atomic<bool> runningStatus_{true};
};
