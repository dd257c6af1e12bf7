/*
 * Builds the device lists from a backend's ports, leaving out those the profile says to ignore.
 * Each Fill starts from an empty list and asks the backend again, while the debugger check is made
 * once, when the program's statics are set up.
 */
#include "host/midi/devices/MidiDeviceList.h"

#include "platform/SettingsStore.h"

#include <fstream>
#include <stdexcept>

namespace {

bool readTracer()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is 10 characters long, so substr(10) leaves the blank and the number, and stoi
        // skips the blank. The number is 0 when no process traces this one.
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stoi(line.substr(10)) != 0;
    }
    return false;
}

const bool debuggerAtStart = readTracer();

}  // namespace

bool CMidiDeviceList::DebuggerAttached()
{
    return debuggerAtStart;
}

CMidiDeviceList::CMidiDeviceList(IMidiBackend& backend, platform::SettingsStore* profile)
    : backend_(backend), profile_(profile)
{}

const SMidiDevListData& CMidiDeviceList::At(int index) const
{
    if (index < 0 || index >= GetSize())
        throw std::out_of_range("MIDI device list index");
    return entries_[static_cast<size_t>(index)];
}

void CMidiDeviceList::FillFrom(const std::vector<SMidiPortInfo>& ports, const char* section,
                               const char* debugSection)
{
    RemoveAll();
    for (size_t id = 0; id < ports.size(); ++id) {
        const SMidiPortInfo& port = ports[id];
        if (profile_ != nullptr) {
            const int shared = profile_->getInt("MIDIIgnore", port.name, 0);
            // The direction's own value wins: with 1 in the shared section and 0 here, the port is
            // listed.
            if (profile_->getInt(section, port.name, shared) != 0)
                continue;
            if (DebuggerAttached()) {
                const int sharedDebug = profile_->getInt("MIDIIgnoreDebug", port.name, 0);
                if (profile_->getInt(debugSection, port.name, sharedDebug) != 0)
                    continue;
            }
        }
        // The id is the position in the backend's full list. If port 0 is ignored, entry 0 carries
        // id 1, which is the number an open needs.
        entries_.push_back(SMidiDevListData{port.name, static_cast<int>(id), port.interfaceName, {}});
    }
}

void CMidiInDeviceList::Fill()
{
    FillFrom(backend_.InputPorts(), "MIDIInIgnore", "MIDIInIgnoreDebug");
}

void CMidiOutDeviceList::Fill()
{
    FillFrom(backend_.OutputPorts(), "MIDIOutIgnore", "MIDIOutIgnoreDebug");
}
