#pragma once

#include "host/midi/devices/MidiBackend.h"

#include <mutex>
#include <vector>

// Several backends shown as one: the ports of the first backend, then those of the next. A handle
// remembers which backend opened it.
class CMidiBackendSet : public IMidiBackend
{
public:
    explicit CMidiBackendSet(std::vector<IMidiBackend*> backends);

    std::vector<SMidiPortInfo> InputPorts() override;
    std::vector<SMidiPortInfo> OutputPorts() override;
    int OpenInput(int id, IMidiInputClient* client, Handle& handle) override;
    int StartInput(Handle handle) override;
    int StopInput(Handle handle) override;
    int CloseInput(Handle handle) override;
    int OpenOutput(int id, Handle& handle) override;
    int SendShort(Handle handle, const uint8_t* bytes, int length) override;
    int SendLong(Handle handle, const uint8_t* bytes, int length) override;
    int ResetOutput(Handle handle) override;
    int CloseOutput(Handle handle) override;
    void SetDeviceChangeClient(IMidiDeviceChangeClient* client) override;

private:
    struct Open
    {
        IMidiBackend* backend;
        Handle handle;
    };

    std::vector<SMidiPortInfo> Ports(std::vector<SMidiPortInfo> (IMidiBackend::*list)());
    int Close(Handle handle, int (IMidiBackend::*close)(Handle));
    // The backend and its own id of a combined id; null when out of range.
    IMidiBackend* Locate(int id, bool input, int& localId);
    Handle Remember(IMidiBackend* backend, Handle handle);
    bool Find(Handle handle, Open& open);
    void Forget(Handle handle);

    std::vector<IMidiBackend*> backends_;
    std::mutex lock_;
    std::vector<Open> opens_;  // handle n + 1 is entry n; forgotten entries keep a null backend
};
