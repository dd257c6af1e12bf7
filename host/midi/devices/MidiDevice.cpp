/*
 * Holds what a MIDI device remembers about its opening and what it needs to repeat it. Open here
 * only records its arguments and marks the device open; a derived class does the work on the port
 * and then calls it. Close drops the device's name and id but keeps the requested name, callback,
 * instance and flags, which Reopen hands back to OpenByName.
 */
#include "host/midi/devices/MidiDevice.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<bool> callbacksEnabled{true};

}  // namespace

void SetMidiCallbacksEnabled(bool enabled)
{
    callbacksEnabled.store(enabled, std::memory_order_release);
}

bool MidiCallbacksEnabled()
{
    return callbacksEnabled.load(std::memory_order_acquire);
}

CMidiDevice::CMidiDevice(IMidiBackend& backend) : backend_(backend) {}

bool CMidiDevice::Open(int deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags)
{
    open_ = true;
    SetDeviceId(deviceId);
    callback_ = callback;
    openFlags_ = flags;
    callbackInstance_ = instance;
    OnOpened();
    return true;
}

bool CMidiDevice::OpenByName(const char* name, uintptr_t, uintptr_t, uint32_t)
{
    deviceName_ = name != nullptr ? name : "";
    requestedName_ = deviceName_;
    return true;
}

bool CMidiDevice::OpenByNameIn(const std::vector<SMidiPortInfo>& ports, const char* name, uintptr_t callback,
                               uintptr_t instance, uint32_t flags)
{
    const std::string wanted = name != nullptr ? name : "";
    // Recorded before the search, so a port that is absent now can still be asked for by Reopen
    // later.
    requestedName_ = wanted;
    openFlags_ = flags;
    if (wanted.empty() || ports.empty())
        return false;
    for (size_t id = 0; id < ports.size(); ++id) {
        if (ports[id].name != wanted)
            continue;
        if (!Open(static_cast<int>(id), callback, instance, flags))
            return false;
        // Set after Open, because an override may close the earlier port first, and Close clears
        // deviceName_.
        deviceName_ = wanted;
        requestedName_ = wanted;
        return true;
    }
    return false;
}

bool CMidiDevice::Reopen()
{
    if (requestedName_.empty())
        return false;
    if (open_)
        Close();
    // A copy, because OpenByName assigns requestedName_ while it still has the pointer it was
    // passed.
    const std::string name = requestedName_;
    return OpenByName(name.c_str(), callback_, callbackInstance_, openFlags_);
}

bool CMidiDevice::Close()
{
    deviceName_.clear();
    open_ = false;
    SetDeviceId(kMidiNoDeviceId);
    OnClosed();
    return true;
}

// An unknown number gives an empty text. The text also stays in errorText_, where ErrorText finds
// it until the next call.
std::string CMidiDevice::GetErrorText(int error)
{
    errorText_[0] = '\0';
    const char* text = nullptr;
    switch (error) {
    case kMidiNoError:
        text = "The specified command was carried out.";
        break;
    case kMidiErrorBadDevice:
        text = "The specified device identifier is out of range.";
        break;
    case kMidiErrorBadHandle:
        text = "The specified device handle is invalid.";
        break;
    case kMidiErrorNoMemory:
        text = "Unable to allocate or lock memory.";
        break;
    case kMidiErrorNotReady:
        text = "The hardware is busy with other data.";
        break;
    default:
        break;
    }
    if (text != nullptr)
        std::snprintf(errorText_, sizeof errorText_, "%s", text);
    return errorText_;
}
