#pragma once

#include "host/midi/devices/MidiBackend.h"

#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

// One port of a device list.
struct SMidiDevListData
{
    std::string name;
    int deviceId = -2;
    std::string interfaceName;
    std::string longName;
};

// The MIDI ports of one direction, less those the profile tells the program to ignore: a port is
// left out when its name holds a non-zero integer in the direction's ignore section (read with
// the shared section's value as its default), or, while a debugger is attached, in the debug
// sections. An index outside the list throws std::out_of_range.
class CMidiDeviceList
{
public:
    CMidiDeviceList(IMidiBackend& backend, platform::SettingsStore* profile);
    virtual ~CMidiDeviceList() { CMidiDeviceList::RemoveAll(); }

    virtual void Fill() {}
    virtual std::string GetName(int index) const { return At(index).name; }
    virtual int GetDeviceId(int index) const { return At(index).deviceId; }
    virtual int IndexOfDevice(int deviceId) const { return deviceId; }
    virtual std::string GetInterfaceName(int index) const { return At(index).interfaceName; }
    virtual void RemoveAll() { entries_.clear(); }

    int GetSize() const { return static_cast<int>(entries_.size()); }

    // Whether a debugger was attached when the program started.
    static bool DebuggerAttached();

protected:
    const SMidiDevListData& At(int index) const;
    void FillFrom(const std::vector<SMidiPortInfo>& ports, const char* section, const char* debugSection);

    IMidiBackend& backend_;
    platform::SettingsStore* profile_;
    std::vector<SMidiDevListData> entries_;
};

class CMidiInDeviceList : public CMidiDeviceList
{
public:
    explicit CMidiInDeviceList(IMidiBackend& backend = SystemMidiBackend(),
                               platform::SettingsStore* profile = nullptr)
        : CMidiDeviceList(backend, profile)
    {}
    void Fill() override;
};

class CMidiOutDeviceList : public CMidiDeviceList
{
public:
    explicit CMidiOutDeviceList(IMidiBackend& backend = SystemMidiBackend(),
                                platform::SettingsStore* profile = nullptr)
        : CMidiDeviceList(backend, profile)
    {}
    void Fill() override;
};
