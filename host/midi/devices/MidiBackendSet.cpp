/*
 * Shows a row of backends as a single one by laying their port lists end to end. An open turns the
 * combined id into a backend and that backend's own id, opens the port there, and stores the
 * backend with its handle in a table whose position becomes the handle given out. Later calls copy
 * that pair out under lock_ and call the backend with the lock released, so a slow send on one
 * port does not hold up calls on another.
 */
#include "host/midi/devices/MidiBackendSet.h"

CMidiBackendSet::CMidiBackendSet(std::vector<IMidiBackend*> backends) : backends_(std::move(backends)) {}

std::vector<SMidiPortInfo> CMidiBackendSet::InputPorts()
{
    return Ports(&IMidiBackend::InputPorts);
}

std::vector<SMidiPortInfo> CMidiBackendSet::OutputPorts()
{
    return Ports(&IMidiBackend::OutputPorts);
}

std::vector<SMidiPortInfo> CMidiBackendSet::Ports(std::vector<SMidiPortInfo> (IMidiBackend::*list)())
{
    std::vector<SMidiPortInfo> all;
    for (IMidiBackend* backend : backends_) {
        std::vector<SMidiPortInfo> ports = (backend->*list)();
        all.insert(all.end(), ports.begin(), ports.end());
    }
    return all;
}

// With backends of 3 and 2 ports, id 4 is not below 3, becomes 1, and so means port 1 of the
// second backend. The lists are asked for anew, so an id taken from an older list may now mean a
// different port.
IMidiBackend* CMidiBackendSet::Locate(int id, bool input, int& localId)
{
    if (id < 0)
        return nullptr;
    for (IMidiBackend* backend : backends_) {
        const int count =
            static_cast<int>(input ? backend->InputPorts().size() : backend->OutputPorts().size());
        if (id < count) {
            localId = id;
            return backend;
        }
        id -= count;
    }
    return nullptr;
}

// Fills the first forgotten entry before growing the table, so the number of a closed handle can
// come back for a later open.
IMidiBackend::Handle CMidiBackendSet::Remember(IMidiBackend* backend, Handle handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < opens_.size(); ++i) {
        if (opens_[i].backend == nullptr) {
            opens_[i] = Open{backend, handle};
            return i + 1;
        }
    }
    opens_.push_back(Open{backend, handle});
    return opens_.size();
}

// Hands out a copy, because a Remember on another thread may move the table's entries once the
// lock is released.
bool CMidiBackendSet::Find(Handle handle, Open& open)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The range is tested before the entry is read; for handle 0 the subtraction would wrap round.
    if (handle == 0 || handle > opens_.size() || opens_[handle - 1].backend == nullptr)
        return false;
    open = opens_[handle - 1];
    return true;
}

void CMidiBackendSet::Forget(Handle handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The entry is blanked rather than erased, since erasing it would shift the entries behind it
    // and change what their handles mean.
    if (handle != 0 && handle <= opens_.size())
        opens_[handle - 1] = Open{nullptr, 0};
}

int CMidiBackendSet::OpenInput(int id, IMidiInputClient* client, Handle& handle)
{
    int localId = 0;
    IMidiBackend* backend = Locate(id, true, localId);
    if (backend == nullptr)
        return kMidiErrorBadDevice;
    Handle own = 0;
    const int result = backend->OpenInput(localId, client, own);
    // The caller's handle is written only on success; after an error it keeps its old value.
    if (result == kMidiNoError)
        handle = Remember(backend, own);
    return result;
}

int CMidiBackendSet::StartInput(Handle handle)
{
    Open open{};
    return Find(handle, open) ? open.backend->StartInput(open.handle) : kMidiErrorBadHandle;
}

int CMidiBackendSet::StopInput(Handle handle)
{
    Open open{};
    return Find(handle, open) ? open.backend->StopInput(open.handle) : kMidiErrorBadHandle;
}

int CMidiBackendSet::CloseInput(Handle handle)
{
    return Close(handle, &IMidiBackend::CloseInput);
}

int CMidiBackendSet::OpenOutput(int id, Handle& handle)
{
    int localId = 0;
    IMidiBackend* backend = Locate(id, false, localId);
    if (backend == nullptr)
        return kMidiErrorBadDevice;
    Handle own = 0;
    const int result = backend->OpenOutput(localId, own);
    if (result == kMidiNoError)
        handle = Remember(backend, own);
    return result;
}

int CMidiBackendSet::SendShort(Handle handle, const uint8_t* bytes, int length)
{
    Open open{};
    return Find(handle, open) ? open.backend->SendShort(open.handle, bytes, length) : kMidiErrorBadHandle;
}

int CMidiBackendSet::SendLong(Handle handle, const uint8_t* bytes, int length)
{
    Open open{};
    return Find(handle, open) ? open.backend->SendLong(open.handle, bytes, length) : kMidiErrorBadHandle;
}

int CMidiBackendSet::ResetOutput(Handle handle)
{
    Open open{};
    return Find(handle, open) ? open.backend->ResetOutput(open.handle) : kMidiErrorBadHandle;
}

int CMidiBackendSet::CloseOutput(Handle handle)
{
    return Close(handle, &IMidiBackend::CloseOutput);
}

int CMidiBackendSet::Close(Handle handle, int (IMidiBackend::*close)(Handle))
{
    Open open{};
    if (!Find(handle, open))
        return kMidiErrorBadHandle;
    const int result = (open.backend->*close)(open.handle);
    // Forgotten only after the backend's close has returned, so the number cannot be given to
    // another open meanwhile. It is forgotten whatever the result, so a close that fails ends the
    // handle too.
    Forget(handle);
    return result;
}

void CMidiBackendSet::SetDeviceChangeClient(IMidiDeviceChangeClient* client)
{
    for (IMidiBackend* backend : backends_)
        backend->SetDeviceChangeClient(client);
}
