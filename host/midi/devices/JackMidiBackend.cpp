#include "host/midi/devices/JackMidiBackend.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr const char* kClientName = "LumoHost MIDI";
constexpr const char* kPrefix = "JACK: ";
constexpr size_t kInputRingBytes = 1 << 16;
constexpr size_t kOutputRingBytes = 1 << 16;

struct EventHeader
{
    uint32_t frame;
    uint32_t length;
};

void quiet(const char*) {}

std::string serverName()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != '\0' ? name : "default";
}

}  // namespace

CJackMidiBackend::~CJackMidiBackend()
{
    if (reader_.joinable()) {
        stop_.store(true, std::memory_order_release);
        sem_post(&wake_);
        // A reader that a dead server's library holds in a call is left behind: the program ends.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!readerDone_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (readerDone_.load(std::memory_order_acquire))
            reader_.join();
        else
            reader_.detach();
    }
    std::lock_guard<std::mutex> guard(lock_);
    CloseClientLocked();
}

bool CJackMidiBackend::EnsureClientLocked()
{
    if (client_ != nullptr && !dead_.load(std::memory_order_acquire))
        return true;
    // While the audio is on JACK its client carries the ports, and comes back with the audio.
    if (shared_.load(std::memory_order_acquire) || CJackClientShare::Instance().AudioOnJack())
        return false;
    // While the server is gone the reader looks for it (once it runs); a call here would wait in
    // the library on the interface thread.
    if (dead_.load(std::memory_order_acquire) || !InstallClientLocked(OpenClient()))
        return false;
    StartReaderLocked();
    return true;
}

void CJackMidiBackend::StartReaderLocked()
{
    if (reader_.joinable())
        return;
    stop_.store(false, std::memory_order_release);
    reader_ = std::thread([this] { ReaderLoop(); });
}

void CJackMidiBackend::MakeWake()
{
    if (!wakeMade_) {
        sem_init(&wake_, 0, 0);
        wakeMade_ = true;
    }
}

int CJackMidiBackend::SlotOf(Handle handle) const
{
    const auto slot = static_cast<int>(handle & 0xFF) - 1;
    if (slot < 0 || slot >= kMaxPorts)
        return -1;
    const Port& port = ports_[static_cast<size_t>(slot)];
    return port.port != nullptr && port.generation == (handle >> 8) ? slot : -1;
}

jack_client_t* CJackMidiBackend::OpenClient()
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    const std::string server = serverName();
    jack_status_t status{};
    return jack_client_open(kClientName, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                            &status, server.c_str());
}

bool CJackMidiBackend::InstallClientLocked(jack_client_t* client)
{
    if (client == nullptr)
        return false;
    CloseClientLocked();
    dead_.store(false, std::memory_order_release);
    client_ = client;
    jack_set_process_callback(client, &CJackMidiBackend::Process, this);
    jack_set_port_registration_callback(client, &CJackMidiBackend::PortRegistration, this);
    jack_on_shutdown(client, &CJackMidiBackend::Shutdown, this);
    MakeWake();
    cycles_.store(0, std::memory_order_release);  // the new client's cycles from here
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        client_ = nullptr;
        return false;
    }
    known_.clear();
    for (const std::string& name : ListLocked(true))
        known_[name] = true;
    for (const std::string& name : ListLocked(false))
        known_[name] = false;
    return true;
}

void CJackMidiBackend::CloseClientLocked()
{
    // The reader delivers under this lock and reads the client's rate.
    std::lock_guard<std::mutex> delivering(deliverLock_);
    if (client_ != nullptr && !shared_.load(std::memory_order_acquire)) {
        // A client whose server went may only be closed: deactivating it reads the server's
        // memory, which is gone.
        if (!dead_.load(std::memory_order_acquire))
            jack_deactivate(client_);
        jack_client_close(client_);
    }
    client_ = nullptr;
    for (int slot = 0; slot < kMaxPorts; ++slot) {
        live_[static_cast<size_t>(slot)].store(nullptr, std::memory_order_release);
        Port& port = ports_[static_cast<size_t>(slot)];
        if (port.ring != nullptr)
            jack_ringbuffer_free(port.ring);
        port = Port{};
    }
}

// While the server is gone the reader looks for one every second: the ports of a server that is
// back are told as arrived, and their devices open them again.
void CJackMidiBackend::ReconnectIfGone()
{
    // The audio's client comes back with the audio's own reopening.
    if (!dead_.load(std::memory_order_acquire) || shared_.load(std::memory_order_acquire))
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextReconnect_)
        return;
    nextReconnect_ = now + std::chrono::seconds(1);
    {
        // The dead client goes before another is opened: closing it releases what the library
        // shares between the clients of the process.
        std::lock_guard<std::mutex> guard(lock_);
        if (client_ != nullptr)
            CloseClientLocked();
    }
    // Opening a client beside the audio's while that one reconnects may wait forever in the
    // library: the audio's client will carry the ports.
    if (CJackClientShare::Instance().AudioOnJack())
        return;
    // The library is called without the lock, so that the interface thread and the clock never
    // wait for it.
    jack_client_t* client = OpenClient();
    if (client == nullptr)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    if (!InstallClientLocked(client))
        return;
    // Every port of the new server arrives at the next check.
    known_.clear();
    portsChanged_.store(true, std::memory_order_release);
}

std::vector<std::string> CJackMidiBackend::ListLocked(bool input)
{
    std::vector<std::string> names;
    // Our inputs read other clients' outputs, and our outputs write to their inputs.
    const char** ports =
        jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, input ? JackPortIsOutput : JackPortIsInput);
    if (ports == nullptr)
        return names;
    const std::string own = std::string(jack_get_client_name(client_)) + ":";
    for (const char** name = ports; *name != nullptr; ++name) {
        if (std::strncmp(*name, own.c_str(), own.size()) != 0)
            names.push_back(kPrefix + std::string(*name));
    }
    jack_free(ports);
    return names;
}

std::vector<SMidiPortInfo> CJackMidiBackend::InputPorts()
{
    return Ports(true);
}

std::vector<SMidiPortInfo> CJackMidiBackend::OutputPorts()
{
    return Ports(false);
}

std::vector<SMidiPortInfo> CJackMidiBackend::Ports(bool input)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SMidiPortInfo> infos;
    if (!EnsureClientLocked())
        return infos;
    for (const std::string& name : ListLocked(input))
        infos.push_back(SMidiPortInfo{name, name});
    return infos;
}

int CJackMidiBackend::OpenPort(int id, bool input, IMidiInputClient* client, Handle& handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!EnsureClientLocked())
        return kMidiErrorBadDevice;
    const std::vector<std::string> names = ListLocked(input);
    if (id < 0 || id >= static_cast<int>(names.size()))
        return kMidiErrorBadDevice;
    int slot = 0;
    while (slot < kMaxPorts && ports_[static_cast<size_t>(slot)].port != nullptr)
        ++slot;
    if (slot == kMaxPorts)
        return kMidiErrorNoMemory;
    // Named apart from the audio's "in_<n>" and "out_<n>", whose client it may be.
    const std::string ownName = (input ? "midi_in_" : "midi_out_") + std::to_string(nextPortNumber_++);
    jack_port_t* port = jack_port_register(client_, ownName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                           input ? JackPortIsInput : JackPortIsOutput, 0);
    if (port == nullptr)
        return kMidiErrorNoMemory;
    jack_ringbuffer_t* ring = jack_ringbuffer_create(input ? kInputRingBytes : kOutputRingBytes);
    if (ring == nullptr) {
        jack_port_unregister(client_, port);
        return kMidiErrorNoMemory;
    }
    jack_ringbuffer_mlock(ring);
    const std::string device = names[static_cast<size_t>(id)].substr(std::strlen(kPrefix));
    const int connected = input ? jack_connect(client_, device.c_str(), jack_port_name(port))
                                : jack_connect(client_, jack_port_name(port), device.c_str());
    // The audio's client connects its ports when it runs again.
    const bool waiting =
        shared_.load(std::memory_order_acquire) && !sharedActive_.load(std::memory_order_acquire);
    if (connected != 0 && connected != EEXIST && !waiting) {
        jack_ringbuffer_free(ring);
        jack_port_unregister(client_, port);
        return kMidiErrorBadDevice;
    }
    Port& entry = ports_[static_cast<size_t>(slot)];
    entry = Port{};
    entry.port = port;
    entry.ring = ring;
    entry.input = input;
    entry.client = client;
    entry.peer = device;
    entry.generation = nextGeneration_++ & 0xFFFFFF;
    live_[static_cast<size_t>(slot)].store(&entry, std::memory_order_release);
    handle = (static_cast<Handle>(entry.generation) << 8) | static_cast<Handle>(slot + 1);
    return kMidiNoError;
}

int CJackMidiBackend::OpenInput(int id, IMidiInputClient* client, Handle& handle)
{
    return OpenPort(id, true, client, handle);
}

int CJackMidiBackend::OpenOutput(int id, Handle& handle)
{
    return OpenPort(id, false, nullptr, handle);
}

int CJackMidiBackend::StartInput(Handle handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::lock_guard<std::mutex> delivering(deliverLock_);
    const int slot = SlotOf(handle);
    if (slot < 0 || client_ == nullptr)
        return kMidiErrorBadHandle;
    Port& port = ports_[static_cast<size_t>(slot)];
    // The frame the last cycle started at, the count the events' times are in. (The estimate of
    // the frame now runs ahead of the cycles when the server falls behind, and would put the first
    // events before the start; it serves only until a cycle has run.)
    port.startFrame = cycles_.load(std::memory_order_acquire) > 0
                          ? cycleStart_.load(std::memory_order_acquire)
                          : jack_frame_time(client_);
    port.started = true;
    return kMidiNoError;
}

int CJackMidiBackend::StopInput(Handle handle)
{
    std::lock_guard<std::mutex> delivering(deliverLock_);
    const int slot = SlotOf(handle);
    if (slot < 0)
        return kMidiErrorBadHandle;
    ports_[static_cast<size_t>(slot)].started = false;
    return kMidiNoError;
}

void CJackMidiBackend::Unpublish(int slot)
{
    live_[static_cast<size_t>(slot)].store(nullptr, std::memory_order_seq_cst);
    if (client_ == nullptr || dead_.load(std::memory_order_acquire) ||
        (shared_.load(std::memory_order_acquire) && !sharedActive_.load(std::memory_order_acquire)))
        return;
    // A cycle that started before the store may still hold the pointer: wait for two more.
    const uint64_t seen = cycles_.load(std::memory_order_acquire);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (cycles_.load(std::memory_order_acquire) < seen + 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

int CJackMidiBackend::ClosePort(Handle handle, bool input)
{
    std::lock_guard<std::mutex> guard(lock_);
    const int slot = SlotOf(handle);
    if (slot < 0 || ports_[static_cast<size_t>(slot)].input != input)
        return kMidiErrorBadHandle;
    Port& port = ports_[static_cast<size_t>(slot)];
    Unpublish(slot);
    std::lock_guard<std::mutex> delivering(deliverLock_);
    if (client_ != nullptr && !dead_.load(std::memory_order_acquire))
        jack_port_unregister(client_, port.port);
    jack_ringbuffer_free(port.ring);
    port = Port{};
    return kMidiNoError;
}

int CJackMidiBackend::CloseInput(Handle handle)
{
    return ClosePort(handle, true);
}

int CJackMidiBackend::CloseOutput(Handle handle)
{
    return ClosePort(handle, false);
}

int CJackMidiBackend::SendShort(Handle handle, const uint8_t* bytes, int length)
{
    return SendLong(handle, bytes, length);
}

int CJackMidiBackend::SendLong(Handle handle, const uint8_t* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return kMidiErrorNotReady;
    std::lock_guard<std::mutex> guard(lock_);
    const int slot = SlotOf(handle);
    if (slot < 0 || ports_[static_cast<size_t>(slot)].input)
        return kMidiErrorBadHandle;
    Port& port = ports_[static_cast<size_t>(slot)];
    const EventHeader header{0, static_cast<uint32_t>(length)};
    if (jack_ringbuffer_write_space(port.ring) < sizeof header + static_cast<size_t>(length))
        return kMidiErrorNotReady;
    jack_ringbuffer_write(port.ring, reinterpret_cast<const char*>(&header), sizeof header);
    jack_ringbuffer_write(port.ring, reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return kMidiNoError;
}

int CJackMidiBackend::ResetOutput(Handle handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    return SlotOf(handle) < 0 ? kMidiErrorBadHandle : kMidiNoError;
}

// Changes are told while a client is open: one is made for the first listing or open, not for
// the watching alone (an idle host without JACK MIDI keeps no client of its own).
void CJackMidiBackend::SetDeviceChangeClient(IMidiDeviceChangeClient* client)
{
    std::lock_guard<std::mutex> notifying(notifyLock_);
    changeClient_ = client;
}

void CJackMidiBackend::Attach(jack_client_t* client)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Our own client goes: its ports are told as gone, and arrive again on the audio's.
    if (client_ != nullptr && !shared_.load(std::memory_order_acquire)) {
        lost_.insert(known_.begin(), known_.end());
        CloseClientLocked();
    }
    shared_.store(true, std::memory_order_release);
    sharedActive_.store(false, std::memory_order_release);
    dead_.store(false, std::memory_order_release);
    client_ = client;
    jack_set_port_registration_callback(client, &CJackMidiBackend::PortRegistration, this);
    MakeWake();
    cycles_.store(0, std::memory_order_release);
    known_.clear();
    portsChanged_.store(true, std::memory_order_release);
    StartReaderLocked();
    sem_post(&wake_);
}

void CJackMidiBackend::Activated()
{
    std::lock_guard<std::mutex> guard(lock_);
    sharedActive_.store(true, std::memory_order_release);
    // A deactivated client lost its connections; a peer that went stays unconnected.
    for (const Port& port : ports_) {
        if (port.port == nullptr)
            continue;
        if (port.input)
            jack_connect(client_, port.peer.c_str(), jack_port_name(port.port));
        else
            jack_connect(client_, jack_port_name(port.port), port.peer.c_str());
    }
}

void CJackMidiBackend::Deactivated()
{
    sharedActive_.store(false, std::memory_order_release);
}

void CJackMidiBackend::ServerGone()
{
    Shutdown(this);
}

void CJackMidiBackend::Detach()
{
    std::lock_guard<std::mutex> guard(lock_);
    CloseClientLocked();
    shared_.store(false, std::memory_order_release);
    sharedActive_.store(false, std::memory_order_release);
    dead_.store(false, std::memory_order_release);
    // The ports are told as gone at the next check.
    portsChanged_.store(true, std::memory_order_release);
    if (wakeMade_)
        sem_post(&wake_);
}

int CJackMidiBackend::Process(uint32_t frames, void* self)
{
    auto* backend = static_cast<CJackMidiBackend*>(self);
    const uint32_t cycleStart = jack_last_frame_time(backend->client_);
    backend->cycleStart_.store(cycleStart, std::memory_order_release);
    bool received = false;
    for (auto& live : backend->live_) {
        Port* port = live.load(std::memory_order_acquire);
        if (port == nullptr)
            continue;
        void* buffer = jack_port_get_buffer(port->port, frames);
        if (port->input) {
            const uint32_t count = jack_midi_get_event_count(buffer);
            for (uint32_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
                    continue;
                const EventHeader header{cycleStart + event.time, static_cast<uint32_t>(event.size)};
                if (jack_ringbuffer_write_space(port->ring) < sizeof header + event.size)
                    continue;  // the reader is behind: the event is lost
                jack_ringbuffer_write(port->ring, reinterpret_cast<const char*>(&header), sizeof header);
                jack_ringbuffer_write(port->ring, reinterpret_cast<const char*>(event.buffer), event.size);
                received = true;
            }
        } else {
            jack_midi_clear_buffer(buffer);
            EventHeader header{};
            while (jack_ringbuffer_read_space(port->ring) >= sizeof header) {
                jack_ringbuffer_peek(port->ring, reinterpret_cast<char*>(&header), sizeof header);
                jack_midi_data_t* room = jack_midi_event_reserve(buffer, 0, header.length);
                if (room == nullptr) {
                    if (header.length > jack_midi_max_event_size(buffer))
                        jack_ringbuffer_read_advance(port->ring,
                                                     sizeof header + header.length);  // never fits
                    break;  // the rest waits for the next cycle
                }
                jack_ringbuffer_read_advance(port->ring, sizeof header);
                jack_ringbuffer_read(port->ring, reinterpret_cast<char*>(room), header.length);
            }
        }
    }
    backend->cycles_.fetch_add(1, std::memory_order_acq_rel);
    if (received)
        sem_post(&backend->wake_);
    return 0;
}

// On JACK's notification thread: the port still exists while its going is announced.
void CJackMidiBackend::PortRegistration(uint32_t id, int registered, void* self)
{
    auto* backend = static_cast<CJackMidiBackend*>(self);
    jack_client_t* client = backend->client_;
    jack_port_t* port = client != nullptr ? jack_port_by_id(client, id) : nullptr;
    if (port != nullptr && !jack_port_is_mine(client, port) && jack_port_type(port) != nullptr &&
        std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) == 0) {
        std::lock_guard<std::mutex> guard(backend->eventsLock_);
        backend->portEvents_.push_back({kPrefix + std::string(jack_port_name(port)),
                                        (jack_port_flags(port) & JackPortIsOutput) != 0, registered != 0});
    }
    backend->portsChanged_.store(true, std::memory_order_release);
    sem_post(&backend->wake_);
}

void CJackMidiBackend::Shutdown(void* self)
{
    auto* backend = static_cast<CJackMidiBackend*>(self);
    backend->dead_.store(true, std::memory_order_release);
    backend->portsChanged_.store(true, std::memory_order_release);
    sem_post(&backend->wake_);
}

void CJackMidiBackend::DrainInputs()
{
    std::vector<uint8_t> bytes;
    std::lock_guard<std::mutex> delivering(deliverLock_);
    const double rate = client_ != nullptr && !dead_.load(std::memory_order_acquire)
                            ? jack_get_sample_rate(client_)
                            : 48000.0;
    for (Port& port : ports_) {
        if (port.port == nullptr || !port.input)
            continue;
        EventHeader header{};
        while (jack_ringbuffer_read_space(port.ring) >= sizeof header) {
            jack_ringbuffer_read(port.ring, reinterpret_cast<char*>(&header), sizeof header);
            bytes.resize(header.length);
            jack_ringbuffer_read(port.ring, reinterpret_cast<char*>(bytes.data()), header.length);
            if (!port.started || port.client == nullptr)
                continue;
            const auto elapsed = static_cast<int32_t>(header.frame - port.startFrame);
            const auto ms =
                static_cast<uint32_t>(elapsed < 0 ? 0 : static_cast<int64_t>(elapsed * 1000.0 / rate));
            if (bytes[0] == 0xF0 || bytes[0] < 0x80 || header.length > 3) {
                port.client->OnInputLong(bytes.data(), static_cast<int>(header.length), ms);
                continue;
            }
            uint32_t packed = 0;
            for (uint32_t i = 0; i < header.length; ++i)
                packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
            port.client->OnInputShort(packed, ms);
        }
    }
}

void CJackMidiBackend::CheckPortChanges()
{
    if (!portsChanged_.exchange(false, std::memory_order_acq_rel))
        return;
    std::map<std::string, bool> current;
    std::map<std::string, bool> previous;
    std::vector<PortEvent> events;
    std::vector<PortEvent> cameBack;
    {
        // The client may be closing, waiting for this thread: try again at the next wake.
        std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
        if (!guard.owns_lock()) {
            portsChanged_.store(true, std::memory_order_release);
            return;
        }
        {
            std::lock_guard<std::mutex> taking(eventsLock_);
            events.swap(portEvents_);
        }
        if (client_ != nullptr && !dead_.load(std::memory_order_acquire)) {
            for (const std::string& name : ListLocked(true))
                current[name] = true;
            for (const std::string& name : ListLocked(false))
                current[name] = false;
        }
        // A port announced as going is told as gone once it is no longer listed (look again
        // soon while it is), or when a port of its name is announced after it.
        for (const PortEvent& event : events) {
            if (!event.registered) {
                going_.insert(event.name);
            } else if (going_.erase(event.name) != 0 && known_.count(event.name) != 0) {
                cameBack.push_back(event);
            }
        }
        for (auto name = going_.begin(); name != going_.end();)
            name = current.count(*name) != 0 ? std::next(name) : going_.erase(name);
        if (!going_.empty())
            portsChanged_.store(true, std::memory_order_release);
        previous.swap(known_);
        known_ = current;
        // Ports of a client that went are gone even where the new one lists them: their devices
        // open them again on the new client.
        for (const auto& [name, input] : lost_) {
            if (current.count(name) != 0)
                cameBack.push_back({name, input, true});
            previous.emplace(name, input);
        }
        lost_.clear();
    }
    std::lock_guard<std::mutex> notifying(notifyLock_);
    IMidiDeviceChangeClient* client = changeClient_;
    if (client == nullptr)
        return;
    for (const PortEvent& event : cameBack) {
        client->OnMidiDeviceChange(false, event.input, event.name);
        client->OnMidiDeviceChange(true, event.input, event.name);
    }
    for (const auto& [name, input] : previous) {
        if (current.count(name) == 0)
            client->OnMidiDeviceChange(false, input, name);
    }
    for (const auto& [name, input] : current) {
        if (previous.count(name) == 0)
            client->OnMidiDeviceChange(true, input, name);
    }
}

void CJackMidiBackend::ReaderLoop()
{
    while (!stop_.load(std::memory_order_acquire)) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 50 * 1000 * 1000;
        if (until.tv_nsec >= 1000 * 1000 * 1000) {
            until.tv_nsec -= 1000 * 1000 * 1000;
            ++until.tv_sec;
        }
        sem_timedwait(&wake_, &until);
        if (stop_.load(std::memory_order_acquire))
            break;
        DrainInputs();
        CheckPortChanges();
        ReconnectIfGone();
    }
    readerDone_.store(true, std::memory_order_release);
}
