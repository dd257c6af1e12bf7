#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One MIDI port a backend offers: its name (what the device lists show and opens go by) and the
// name device-change notifications carry for it.
struct SMidiPortInfo
{
    std::string name;
    std::string interfaceName;
};

// Receives what an open input port delivers, on the backend's own thread. Times are milliseconds
// since the port was started.
class IMidiInputClient
{
public:
    virtual ~IMidiInputClient() = default;
    // A complete short message: status | data1 << 8 | data2 << 16.
    virtual void OnInputShort(uint32_t packed, uint32_t milliseconds) = 0;
    // System-exclusive bytes as they arrive: the first piece of a dump begins with 0xF0, the
    // following ones with data bytes.
    virtual void OnInputLong(const uint8_t* bytes, int length, uint32_t milliseconds) = 0;
};

// Told when a port of a backend appears or goes, by its interface name.
class IMidiDeviceChangeClient
{
public:
    virtual ~IMidiDeviceChangeClient() = default;
    virtual void OnMidiDeviceChange(bool arrived, bool input, const std::string& interfaceName) = 0;
};

// Error numbers of the backends.
constexpr int kMidiNoError = 0;
constexpr int kMidiErrorBadDevice = 2;
constexpr int kMidiErrorNotReady = 67;
constexpr int kMidiErrorNoMemory = 7;
constexpr int kMidiErrorBadHandle = 5;

// A system that offers MIDI ports: the ALSA sequencer, JACK, or a test's own. Port ids are
// indexes into the lists as they are at the time of the call. Handles are the backend's own,
// never 0.
class IMidiBackend
{
public:
    using Handle = uintptr_t;

    virtual ~IMidiBackend() = default;

    virtual std::vector<SMidiPortInfo> InputPorts() = 0;
    virtual std::vector<SMidiPortInfo> OutputPorts() = 0;

    // Opens input `id` for `client`; the client receives nothing until Start.
    virtual int OpenInput(int id, IMidiInputClient* client, Handle& handle) = 0;
    virtual int StartInput(Handle handle) = 0;
    virtual int StopInput(Handle handle) = 0;
    // Closes the input; no call reaches its client after this returns.
    virtual int CloseInput(Handle handle) = 0;

    virtual int OpenOutput(int id, Handle& handle) = 0;
    virtual int SendShort(Handle handle, const uint8_t* bytes, int length) = 0;
    // Writes a long message whole; the message is done when this returns.
    virtual int SendLong(Handle handle, const uint8_t* bytes, int length) = 0;
    virtual int ResetOutput(Handle handle) = 0;
    virtual int CloseOutput(Handle handle) = 0;

    // Port arrivals and removals go to `client` (null: to nobody); once this returns, the previous
    // client is told nothing more.
    virtual void SetDeviceChangeClient(IMidiDeviceChangeClient* client) = 0;
};

// The backends of this system together: the ALSA sequencer's ports, then JACK's.
IMidiBackend& SystemMidiBackend();
