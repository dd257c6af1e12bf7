// The MIDI panic: on each of the 16 channels the reset controllers, the centred pitch bend, a
// note-off for every note and the default volume and expression, with short pauses between them.
#pragma once

#include <cstdint>
#include <string>

class IMidiPanicOutput
{
public:
    virtual ~IMidiPanicOutput() = default;
    // One short message, to the plug-in and to the MIDI output.
    virtual void Send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    virtual void Pause(int milliseconds) = 0;
    // Dispatches the waiting window messages; false when the program is quitting.
    virtual bool DispatchWaiting() = 0;
    virtual void ShowStatus(const std::string& text) = 0;
};

// Runs the whole panic; false when it stopped early because the program is quitting.
bool SendMidiPanic(IMidiPanicOutput& output);
