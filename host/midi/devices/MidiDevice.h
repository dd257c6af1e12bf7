#pragma once

#include "host/midi/devices/MidiBackend.h"

#include <cstdint>
#include <string>

// Callback kinds of the open flags and their mask.
constexpr uint32_t kMidiCallbackTypeMask = 0x00070000;
constexpr uint32_t kMidiCallbackWindow = 0x00010000;
constexpr uint32_t kMidiCallbackThread = 0x00020000;
constexpr uint32_t kMidiCallbackFunction = 0x00030000;
constexpr uint32_t kMidiIoStatus = 0x00000020;
// The callback and instance that stand for "the device's own".
constexpr uintptr_t kMidiDefaultCallback = 0xFFFFFFFF;
constexpr uintptr_t kMidiDefaultInstance = 0xFFFFFFFF;
constexpr int kMidiNoDeviceId = -3;

// Driver messages of the inputs and outputs.
constexpr uint32_t kMimOpen = 0x3C1;
constexpr uint32_t kMimClose = 0x3C2;
constexpr uint32_t kMimData = 0x3C3;
constexpr uint32_t kMimLongData = 0x3C4;
constexpr uint32_t kMimError = 0x3C5;
constexpr uint32_t kMimLongError = 0x3C6;
constexpr uint32_t kMimMoreData = 0x3CC;
constexpr uint32_t kMomOpen = 0x3C7;
constexpr uint32_t kMomClose = 0x3C8;
constexpr uint32_t kMomDone = 0x3C9;

// The driver callback of a device: handle, message, instance, parameter 1, parameter 2.
using MidiDriverCallback = void (*)(IMidiBackend::Handle, uint32_t, uintptr_t, uintptr_t, uintptr_t);

// Whether the driver callbacks do anything; the application clears it when it exits.
void SetMidiCallbacksEnabled(bool enabled);
bool MidiCallbacksEnabled();

// A MIDI port of a backend, opened by id or by name, that remembers how it was opened so that it
// can be opened again after its port went and came back.
class CMidiDevice
{
public:
    explicit CMidiDevice(IMidiBackend& backend);
    virtual ~CMidiDevice() = default;
    CMidiDevice(const CMidiDevice&) = delete;
    CMidiDevice& operator=(const CMidiDevice&) = delete;

    virtual bool Open(int deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags);
    virtual bool OpenByName(const char* name, uintptr_t callback, uintptr_t instance, uint32_t flags);
    virtual bool Reopen();
    virtual void OnOpened() {}
    virtual bool Reset() { return true; }
    virtual bool Close();
    virtual void OnClosed() {}
    virtual uintptr_t Message(uint32_t, uintptr_t, uintptr_t) { return 0; }
    virtual std::string GetErrorText(int error);
    virtual void SetDeviceId(int id) { deviceId_ = id; }
    virtual int GetDeviceId() const { return deviceId_; }
    virtual std::string GetInterfaceName() const { return interfaceName_; }

    bool IsOpen() const { return open_; }
    const std::string& DeviceName() const { return deviceName_; }
    const std::string& RequestedName() const { return requestedName_; }
    const char* ErrorText() const { return errorText_; }
    IMidiBackend& Backend() const { return backend_; }

protected:
    // Opens the first port of that name in `ports` (case-sensitive) with Open.
    bool OpenByNameIn(const std::vector<SMidiPortInfo>& ports, const char* name, uintptr_t callback,
                      uintptr_t instance, uint32_t flags);

    IMidiBackend& backend_;
    std::string deviceName_;
    std::string requestedName_;
    uintptr_t callback_ = kMidiDefaultCallback;
    uintptr_t callbackInstance_ = kMidiDefaultInstance;
    uint32_t openFlags_ = kMidiCallbackWindow;
    bool open_ = false;
    int deviceId_ = kMidiNoDeviceId;
    std::string interfaceName_;
    char errorText_[256] = {};
};
