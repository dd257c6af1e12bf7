#pragma once

#include "host/midi/devices/MidiInDevice.h"

#include <array>
#include <atomic>
#include <cstdint>

class CSpecMidiOutDevice;

// Where the host's inputs hand what they receive: the on-screen keyboard of the main window and
// the engine's event ring.
class IMidiInputTarget
{
public:
    virtual ~IMidiInputTarget() = default;
    // A short message for the keyboard (the main window's MIDI notification of kind 1).
    virtual void PostKeyboardMessage(uint32_t packed) = 0;
    // Stamps the message with a sample position and adds it to the engine's ring.
    virtual bool QueueMidiMessage(CMidiMessage& message) = 0;
};

// One of the host's MIDI inputs: every received message goes to the output when thru is on, to
// the keyboard when it is short, and to the engine.
class CSpecMidiInDevice : public CMidiInDevice
{
public:
    explicit CSpecMidiInDevice(IMidiBackend& backend = SystemMidiBackend()) : CMidiInDevice(backend) {}
    // Closed here, while OnMessage is still this class's.
    ~CSpecMidiInDevice() override { Close(); }

    void SetOutput(CSpecMidiOutDevice* output) { output_ = output; }
    void SetTarget(IMidiInputTarget* target) { target_ = target; }
    void SetThru(bool thru) { thru_ = thru; }
    bool Thru() const { return thru_; }

    void OnMessage(CMidiMessage& message) override;
    // Ends the notes this input started and has not ended (its port went away with keys down):
    // a note-off each for the engine and the keyboard.
    void ReleaseHeldNotes();

private:
    // The keys held on each channel, two words of 64 keys a channel; written by the thread that
    // delivers the messages, taken by ReleaseHeldNotes.
    std::array<std::atomic<uint64_t>, 32> heldKeys_{};
    void NoteHeld(const CMidiMessage& message);

    CSpecMidiOutDevice* output_ = nullptr;
    IMidiInputTarget* target_ = nullptr;
    bool thru_ = false;
};
