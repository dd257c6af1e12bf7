/*
 * Implements the MIDI backend interface in memory, with no device behind it. Opening an input adds
 * a record and hands out its position as the handle; once started, that record's client receives
 * what FeedShort and FeedLong pass in. Sent messages gather in one list until TakeSent empties it.
 * A mutex guards the input records and the sent list, while the public members are plain data for
 * the test to set up beforehand.
 */
#pragma once

#include "host/midi/devices/MidiBackend.h"

#include <mutex>
#include <string>
#include <vector>

// A backend whose ports are whatever the test lists: inputs are fed by the test on its own
// thread, outputs record what is sent.
class TestMidiBackend : public IMidiBackend
{
public:
    struct Sent
    {
        Handle handle;
        std::vector<uint8_t> bytes;
        bool longMessage;
    };

    std::vector<SMidiPortInfo> inputs;
    std::vector<SMidiPortInfo> outputs;
    // Any other code makes both open calls fail with it, though an id outside the port list is
    // still reported first, as kMidiErrorBadDevice.
    int failOpenWith = kMidiNoError;

    std::vector<SMidiPortInfo> InputPorts() override { return inputs; }
    std::vector<SMidiPortInfo> OutputPorts() override { return outputs; }

    int OpenInput(int id, IMidiInputClient* client, Handle& handle) override
    {
        if (id < 0 || id >= static_cast<int>(inputs.size()))
            return kMidiErrorBadDevice;
        if (failOpenWith != kMidiNoError)
            return failOpenWith;
        std::lock_guard<std::mutex> guard(lock);
        openInputs.push_back(Input{client, id, false});
        // The size after the push, so the first handle is 1 and handle - 1 is the index of the
        // record.
        handle = openInputs.size();
        return kMidiNoError;
    }
    int StartInput(Handle handle) override { return SetStarted(handle, true); }
    int StopInput(Handle handle) override { return SetStarted(handle, false); }
    int CloseInput(Handle handle) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // The record stays and only loses its client; erasing it would shift the handles given out
        // after it.
        openInputs[handle - 1].client = nullptr;
        return kMidiNoError;
    }
    int OpenOutput(int id, Handle& handle) override
    {
        if (id < 0 || id >= static_cast<int>(outputs.size()))
            return kMidiErrorBadDevice;
        if (failOpenWith != kMidiNoError)
            return failOpenWith;
        std::lock_guard<std::mutex> guard(lock);
        // Port 2 gets 1002, and opening it again gives the same handle. The offset keeps outputs
        // apart from the low numbers of the inputs.
        handle = 1000 + static_cast<Handle>(id);
        return kMidiNoError;
    }
    int SendShort(Handle handle, const uint8_t* bytes, int length) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // The bytes are copied, so the caller may reuse its buffer at once.
        sent.push_back(Sent{handle, std::vector<uint8_t>(bytes, bytes + length), false});
        return kMidiNoError;
    }
    int SendLong(Handle handle, const uint8_t* bytes, int length) override
    {
        std::lock_guard<std::mutex> guard(lock);
        sent.push_back(Sent{handle, std::vector<uint8_t>(bytes, bytes + length), true});
        return kMidiNoError;
    }
    int ResetOutput(Handle) override { return kMidiNoError; }
    int CloseOutput(Handle) override { return kMidiNoError; }
    void SetDeviceChangeClient(IMidiDeviceChangeClient* client) override { changeClient = client; }

    // Feeds the open input of port `id` (the latest open of it) as the backend's thread would.
    void FeedShort(int id, uint32_t packed, uint32_t ms = 1)
    {
        // Started has released the mutex by the time the client runs, so the client may call back
        // into the backend, for example to send, without a deadlock.
        if (IMidiInputClient* client = Started(id))
            client->OnInputShort(packed, ms);
    }
    void FeedLong(int id, const std::vector<uint8_t>& bytes, uint32_t ms = 1)
    {
        if (IMidiInputClient* client = Started(id))
            client->OnInputLong(bytes.data(), static_cast<int>(bytes.size()), ms);
    }

    std::vector<Sent> TakeSent()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Sent> taken;
        // Leaves the list empty, so the next call returns only what was sent since.
        taken.swap(sent);
        return taken;
    }

    IMidiDeviceChangeClient* changeClient = nullptr;

private:
    struct Input
    {
        IMidiInputClient* client;
        int id;
        bool started;
    };

    int SetStarted(Handle handle, bool started)
    {
        std::lock_guard<std::mutex> guard(lock);
        // The handle serves as an index straight away, so it must be one that OpenInput gave out.
        openInputs[handle - 1].started = started;
        return kMidiNoError;
    }

    IMidiInputClient* Started(int id)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = openInputs.rbegin(); it != openInputs.rend(); ++it) {
            // The latest open that is not closed decides alone: if it is not started nothing is
            // fed, even when an older open of the same port is.
            if (it->id == id && it->client != nullptr)
                return it->started ? it->client : nullptr;
        }
        return nullptr;
    }

    std::mutex lock;
    std::vector<Input> openInputs;
    std::vector<Sent> sent;
};
