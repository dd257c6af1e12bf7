#pragma once

#include <cstdint>

class IAudioBlockEngine;

// What the audio side needs of the application and its main window. The window layer
// implements it and registers it at start-up; until then (and in a program without windows)
// there is no link, and posting or using the clipboard answers false.
class IHostAppLink
{
public:
    virtual ~IHostAppLink() = default;
    // The application's engine, or null.
    virtual IAudioBlockEngine* Engine() = 0;
    // Posts the window message registered under `registeredName` to the main window; false when
    // there is no main window.
    virtual bool PostToMainWindow(const char* registeredName, uint64_t wParam, intptr_t lParam) = 0;
    // Puts a plain text on the clipboard; false when that is not possible.
    virtual bool SetClipboardText(const char* text) = 0;
    // Posts a menu command to the main window; false when there is no main window.
    virtual bool PostCommand(uint32_t command) = 0;
    // Shows an error message box over the main window.
    virtual void ShowError(const char* text) = 0;
    // Dispatches up to 200 waiting messages of the interface thread; false when there are none to
    // dispatch because the program is quitting or has no loop.
    virtual bool PumpMessages() { return false; }
    // The open device's input and output channel counts; 0 without a device.
    virtual int GetInputChannelCount() const { return 0; }
    virtual int GetOutputChannelCount() const { return 0; }
};

void SetHostAppLink(IHostAppLink* link);
IHostAppLink* HostAppLink();
