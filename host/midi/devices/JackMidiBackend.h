#pragma once

#include "host/audio/JackClientShare.h"
#include "host/midi/devices/MidiBackend.h"

#include <jack/ringbuffer.h>
#include <jack/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <semaphore.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

// JACK's MIDI ports, while a JACK server runs (we never start one; the server is
// $JACK_DEFAULT_SERVER or "default"). Other clients' MIDI ports are listed as "JACK:
// client:port". Our ports live on one client: the audio's while the audio runs on JACK (they run
// inside its cycles, and the audio's reopening after a server's restart brings them back), else
// our own ("LumoHost MIDI", made on first use). It has a port per open input, connected from its
// device, and a port per open output, connected to it. The cycle neither locks nor allocates: it
// copies input events with their frame times into a lock-free ring per port, which a reader
// thread drains, and writes what the outputs queued in their rings since the last cycle. Ports
// that come and go are reported by name.
class CJackMidiBackend : public IMidiBackend, public IJackClientGuest
{
public:
    static constexpr int kMaxPorts = 32;

    CJackMidiBackend() = default;
    ~CJackMidiBackend() override;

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

    // The audio's client.
    void Attach(jack_client_t* client) override;
    void Activated() override;
    void Deactivated() override;
    void ServerGone() override;
    void Detach() override;
    void Cycle(uint32_t frames) override { Process(frames, this); }

private:
    struct Port
    {
        jack_port_t* port = nullptr;
        jack_ringbuffer_t* ring = nullptr;
        bool input = true;
        // Inputs: where events go and the frame their times count from.
        IMidiInputClient* client = nullptr;
        bool started = false;
        uint32_t startFrame = 0;
        bool overflowed = false;
        std::string peer;         // the other client's port it is connected with
        uint32_t generation = 0;  // the open's number, part of its handle
    };

    // The client, made when there is none or its server went (unless the audio's is used); the
    // reader thread with the first.
    bool EnsureClientLocked();
    void StartReaderLocked();
    void MakeWake();
    // The slot of an open port's handle, or -1.
    int SlotOf(Handle handle) const;
    static jack_client_t* OpenClient();
    // Makes the client ours (closing the one before); false when it cannot be activated.
    bool InstallClientLocked(jack_client_t* client);
    // Closes our own client (the audio's stays open) and forgets the ports.
    void CloseClientLocked();
    void ReconnectIfGone();
    std::vector<std::string> ListLocked(bool input);
    std::vector<SMidiPortInfo> Ports(bool input);
    int OpenPort(int id, bool input, IMidiInputClient* client, Handle& handle);
    int ClosePort(Handle handle, bool input);
    // Unpublishes a slot from the process callback and waits until no cycle can still use it.
    void Unpublish(int slot);
    void ReaderLoop();
    void DrainInputs();
    void CheckPortChanges();

    static int Process(uint32_t frames, void* self);
    static void PortRegistration(uint32_t port, int registered, void* self);
    static void Shutdown(void* self);

    std::mutex lock_;         // the client, the port table, the outputs' writers
    std::mutex deliverLock_;  // held while the reader hands events to an input's client
    jack_client_t* client_ = nullptr;
    std::atomic<bool> shared_{false};        // client_ is the audio's
    std::atomic<bool> sharedActive_{false};  // and runs its cycles
    std::atomic<bool> dead_{false};
    std::array<Port, kMaxPorts> ports_{};
    std::array<std::atomic<Port*>, kMaxPorts> live_{};  // what the process callback sees
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint32_t> cycleStart_{0};  // the frame the last cycle started at
    std::atomic<bool> portsChanged_{false};
    std::atomic<bool> stop_{false};
    sem_t wake_{};
    bool wakeMade_ = false;
    std::thread reader_;
    std::atomic<bool> readerDone_{false};
    std::chrono::steady_clock::time_point nextReconnect_{};  // the reader's next try
    std::map<std::string, bool> known_;                      // listed port names and whether they are inputs
    // Ports of other clients registered or unregistered since the last check, in order: a port that
    // goes is still listed when it is announced, and one of the same name may follow it.
    struct PortEvent
    {
        std::string name;
        bool input;
        bool registered;
    };
    std::mutex eventsLock_;
    std::vector<PortEvent> portEvents_;
    std::set<std::string> going_;  // announced as going, still listed
    std::mutex notifyLock_;        // held while a change is told, so that a client can be taken away
    IMidiDeviceChangeClient* changeClient_ = nullptr;
    int nextPortNumber_ = 1;
    uint32_t nextGeneration_ = 1;
    // Ports told as gone at the next check: those of our own client when the audio's took over.
    std::map<std::string, bool> lost_;
};
