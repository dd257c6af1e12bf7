#pragma once

#include "host/midi/devices/MidiBackend.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;

// The ALSA sequencer's MIDI ports. A device is a port of another client that others may
// subscribe to, named "client:port" (never the system client, this program's own client or a
// port that is not exported). Our client ("LumoHost") has a port per open input, subscribed from
// its device, and a port per open output, subscribed to its device. One reader thread decodes
// incoming events to bytes and watches the announce port for ports that come and go. Without a
// sequencer the lists are empty and opens fail.
class CAlsaSequencerBackend : public IMidiBackend
{
public:
    CAlsaSequencerBackend() = default;
    ~CAlsaSequencerBackend() override;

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
    struct Address
    {
        int client;
        int port;
    };
    struct Port
    {
        SMidiPortInfo info;
        Address address;
    };
    struct Input
    {
        IMidiInputClient* client = nullptr;
        snd_midi_event_t* decoder = nullptr;
        Address source{};
        bool started = false;
        uint32_t startTime = 0;
    };
    struct Output
    {
        snd_midi_event_t* encoder = nullptr;
        Address destination{};
    };

    // Opens the sequencer when it is not open; false without one. Holds lock_.
    bool EnsureOpenLocked();
    std::vector<Port> ListLocked(bool input);
    std::vector<SMidiPortInfo> Ports(bool input);
    // Our port for device `id`, with its event coder, subscribed to or from the device.
    int OpenPortLocked(int id, bool input, int& own, snd_midi_event_t*& coder, Address& device);
    void ReaderLoop();
    void HandleAnnounce(int type, Address address);
    void Deliver(int ourPort, const uint8_t* bytes, long length, bool systemExclusive);
    int Write(Output& output, int port, const uint8_t* bytes, int length);

    std::mutex lock_;         // the handle's writes, the port tables
    std::mutex deliverLock_;  // held while the reader hands an event to an input's client
    snd_seq_t* seq_ = nullptr;
    int ownClient_ = -1;
    int announcePort_ = -1;
    int wakeFd_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::map<int, Input> inputs_;    // by our port
    std::map<int, Output> outputs_;  // by our port
    std::map<std::pair<int, int>, std::pair<std::string, bool>>
        known_;              // names and direction of listed ports
    std::mutex notifyLock_;  // held while a change is told, so that a client can be taken away
    IMidiDeviceChangeClient* changeClient_ = nullptr;
};
