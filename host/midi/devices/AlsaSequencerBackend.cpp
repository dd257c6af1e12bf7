/*
 * Offers the ports of other ALSA sequencer clients as MIDI inputs and outputs, through one
 * sequencer client opened on first use. Opening a device creates a port of our own and connects it
 * to the device's port; the handle is our port's number plus one. Output is sent on the caller's
 * thread, while one reader thread decodes input, calls the input clients and reports ports that
 * come and go. lock_ guards the sequencer setup, the outputs and the known ports, deliverLock_ the
 * inputs and notifyLock_ the change client. Where lock_ and deliverLock_ are both held, lock_ is
 * taken first.
 */
#include "host/midi/devices/AlsaSequencerBackend.h"

#include "host/midi/devices/MidiInDevice.h"

#include <alsa/asoundlib.h>
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kClientName = "LumoHost";
constexpr long kDecodeBuffer = 1 << 16;

constexpr unsigned kInputCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kOutputCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

}  // namespace

CAlsaSequencerBackend::~CAlsaSequencerBackend()
{
    // The reader is joined before lock_ is taken, because HandleAnnounce takes lock_ on that
    // thread and the join could otherwise wait forever. What the reader uses is released after it
    // has ended.
    if (reader_.joinable()) {
        stop_.store(true, std::memory_order_release);
        const uint64_t one = 1;
        if (::write(wakeFd_, &one, sizeof one) < 0) {
            // the reader also wakes on its poll timeout
        }
        reader_.join();
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [port, input] : inputs_)
        snd_midi_event_free(input.decoder);
    for (auto& [port, output] : outputs_)
        snd_midi_event_free(output.encoder);
    if (seq_ != nullptr)
        snd_seq_close(seq_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool CAlsaSequencerBackend::EnsureOpenLocked()
{
    if (seq_ != nullptr)
        return true;
    // While the device node is absent seq_ stays null, so a later call tries again.
    if (::access("/dev/snd/seq", F_OK) != 0)
        return false;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return false;
    snd_seq_set_client_name(seq, kClientName);
    const int announce = snd_seq_create_simple_port(
        seq, "announce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);
    if (announce >= 0)
        snd_seq_connect_from(seq, announce, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        snd_seq_close(seq);
        return false;
    }
    // Both members have to be set before ListLocked, which queries through seq_ and leaves out
    // ownClient_. The reader starts last because it uses seq_ and wakeFd_ without taking lock_.
    seq_ = seq;
    ownClient_ = snd_seq_client_id(seq);
    announcePort_ = announce;
    // Remember what is there now, so that a port that goes can be named.
    (void)ListLocked(true);
    (void)ListLocked(false);
    stop_.store(false, std::memory_order_release);
    try {
        reader_ = std::thread([this] { ReaderLoop(); });
    } catch (const std::system_error&) {
        snd_seq_close(seq_);
        seq_ = nullptr;
        return false;
    }
    return true;
}

// Walks the clients and their ports in ALSA's order; a port's place in the result is the id that
// OpenPortLocked takes. The walk also records names in known_ and removes none, so a port that has
// vanished can still be named.
std::vector<CAlsaSequencerBackend::Port> CAlsaSequencerBackend::ListLocked(bool input)
{
    std::vector<Port> ports;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == ownClient_)
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            if ((caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;
            const unsigned wanted = input ? kInputCaps : kOutputCaps;
            if ((caps & wanted) != wanted)
                continue;
            std::string name =
                std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port);
            const Address address{id, snd_seq_port_info_get_port(port)};
            known_[{address.client, address.port}] = {name, input};
            ports.push_back(Port{SMidiPortInfo{name, name}, address});
        }
    }
    return ports;
}

std::vector<SMidiPortInfo> CAlsaSequencerBackend::InputPorts()
{
    return Ports(true);
}

std::vector<SMidiPortInfo> CAlsaSequencerBackend::OutputPorts()
{
    return Ports(false);
}

std::vector<SMidiPortInfo> CAlsaSequencerBackend::Ports(bool input)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SMidiPortInfo> infos;
    if (!EnsureOpenLocked())
        return infos;
    for (const Port& port : ListLocked(input))
        infos.push_back(port.info);
    return infos;
}

// Lists the ports afresh, so id is an index into those present now, which may differ from an
// earlier list. The caller holds lock_ and uses own, coder and device only after kMidiNoError; a
// failure after our port was created deletes it again.
int CAlsaSequencerBackend::OpenPortLocked(int id, bool input, int& own, snd_midi_event_t*& coder,
                                          Address& device)
{
    if (!EnsureOpenLocked())
        return kMidiErrorBadDevice;
    const std::vector<Port> ports = ListLocked(input);
    if (id < 0 || id >= static_cast<int>(ports.size()))
        return kMidiErrorBadDevice;
    device = ports[static_cast<size_t>(id)].address;
    const std::string name = (input ? "in " : "out ") + ports[static_cast<size_t>(id)].info.name;
    const unsigned caps = input ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    own = snd_seq_create_simple_port(seq_, name.c_str(), caps,
                                     SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (own < 0)
        return kMidiErrorNoMemory;
    if (snd_midi_event_new(kDecodeBuffer, &coder) < 0) {
        snd_seq_delete_simple_port(seq_, own);
        return kMidiErrorNoMemory;
    }
    // Makes the decoder write a status byte on every message, since each is handed on by itself
    // without running status.
    snd_midi_event_no_status(coder, 1);
    const int connected = input ? snd_seq_connect_from(seq_, own, device.client, device.port)
                                : snd_seq_connect_to(seq_, own, device.client, device.port);
    if (connected < 0) {
        snd_midi_event_free(coder);
        snd_seq_delete_simple_port(seq_, own);
        return kMidiErrorBadDevice;
    }
    return kMidiNoError;
}

int CAlsaSequencerBackend::OpenInput(int id, IMidiInputClient* client, Handle& handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    int own = -1;
    snd_midi_event_t* decoder = nullptr;
    Address source{};
    const int result = OpenPortLocked(id, true, own, decoder, source);
    if (result != kMidiNoError)
        return result;
    {
        // The connection already exists, so the reader may be looking up ports while this entry
        // goes in. Events that come before the entry, or before StartInput, are dropped.
        std::lock_guard<std::mutex> delivering(deliverLock_);
        inputs_[own] = Input{client, decoder, source, false, 0};
    }
    handle = static_cast<Handle>(own) + 1;
    return kMidiNoError;
}

int CAlsaSequencerBackend::StartInput(Handle handle)
{
    std::lock_guard<std::mutex> delivering(deliverLock_);
    auto found = inputs_.find(static_cast<int>(handle) - 1);
    if (found == inputs_.end())
        return kMidiErrorBadHandle;
    // Set under deliverLock_ together with the flag, so that Deliver does not measure from an old
    // start time.
    found->second.startTime = CMidiInDevice::CurrentMilliseconds();
    found->second.started = true;
    return kMidiNoError;
}

int CAlsaSequencerBackend::StopInput(Handle handle)
{
    std::lock_guard<std::mutex> delivering(deliverLock_);
    auto found = inputs_.find(static_cast<int>(handle) - 1);
    if (found == inputs_.end())
        return kMidiErrorBadHandle;
    found->second.started = false;
    return kMidiNoError;
}

int CAlsaSequencerBackend::CloseInput(Handle handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    Input input;
    {
        // Deliver calls the client under this lock, so once the entry is erased no further call
        // comes through this handle and the reader no longer uses the decoder. The ALSA calls and
        // the free can then follow outside the lock.
        std::lock_guard<std::mutex> delivering(deliverLock_);
        auto found = inputs_.find(static_cast<int>(handle) - 1);
        if (found == inputs_.end())
            return kMidiErrorBadHandle;
        input = found->second;
        inputs_.erase(found);
    }
    snd_seq_disconnect_from(seq_, static_cast<int>(handle) - 1, input.source.client, input.source.port);
    snd_seq_delete_simple_port(seq_, static_cast<int>(handle) - 1);
    snd_midi_event_free(input.decoder);
    return kMidiNoError;
}

int CAlsaSequencerBackend::OpenOutput(int id, Handle& handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    int own = -1;
    snd_midi_event_t* encoder = nullptr;
    Address destination{};
    const int result = OpenPortLocked(id, false, own, encoder, destination);
    if (result != kMidiNoError)
        return result;
    outputs_[own] = Output{encoder, destination};
    handle = static_cast<Handle>(own) + 1;
    return kMidiNoError;
}

// Sends at most one event from our port. The caller holds lock_ and passes at least one byte, as
// the first one chooses the way: 0xF0 goes out as one variable-length event, other bytes go
// through the encoder.
int CAlsaSequencerBackend::Write(Output& output, int port, const uint8_t* bytes, int length)
{
    snd_seq_event_t event;
    if (bytes[0] == 0xF0) {
        snd_seq_ev_clear(&event);
        // The event points into the caller's bytes; they need to last only until the direct output
        // below has returned.
        snd_seq_ev_set_sysex(&event, static_cast<unsigned>(length), const_cast<uint8_t*>(bytes));
    } else {
        // Forgets a half-read message and the running status of an earlier call, so these bytes
        // must bring their own status. Hex 90 3C 64 gives a note-on, while 90 3C alone leaves the
        // type NONE and sends nothing.
        snd_midi_event_reset_encode(output.encoder);
        long done = 0;
        for (;;) {
            snd_seq_ev_clear(&event);
            const long used = snd_midi_event_encode(output.encoder, bytes + done, length - done, &event);
            if (used <= 0)
                return kMidiErrorNotReady;
            done += used;
            if (event.type != SND_SEQ_EVENT_NONE)
                break;
            if (done >= length)
                return kMidiNoError;  // nothing complete to send
        }
    }
    snd_seq_ev_set_source(&event, static_cast<unsigned char>(port));
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    return snd_seq_event_output_direct(seq_, &event) < 0 ? kMidiErrorNotReady : kMidiNoError;
}

int CAlsaSequencerBackend::SendShort(Handle handle, const uint8_t* bytes, int length)
{
    return SendLong(handle, bytes, length);
}

int CAlsaSequencerBackend::SendLong(Handle handle, const uint8_t* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return kMidiErrorNotReady;
    std::lock_guard<std::mutex> guard(lock_);
    auto found = outputs_.find(static_cast<int>(handle) - 1);
    if (found == outputs_.end() || seq_ == nullptr)
        return kMidiErrorBadHandle;
    return Write(found->second, found->first, bytes, length);
}

int CAlsaSequencerBackend::ResetOutput(Handle handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = outputs_.find(static_cast<int>(handle) - 1);
    if (found == outputs_.end())
        return kMidiErrorBadHandle;
    // Drops pending output of the whole sequencer client, not of this port alone; no note-offs are
    // sent here.
    snd_seq_drop_output(seq_);
    snd_midi_event_reset_encode(found->second.encoder);
    return kMidiNoError;
}

int CAlsaSequencerBackend::CloseOutput(Handle handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = outputs_.find(static_cast<int>(handle) - 1);
    if (found == outputs_.end())
        return kMidiErrorBadHandle;
    snd_seq_disconnect_to(seq_, found->first, found->second.destination.client,
                          found->second.destination.port);
    snd_seq_delete_simple_port(seq_, found->first);
    snd_midi_event_free(found->second.encoder);
    outputs_.erase(found);
    return kMidiNoError;
}

void CAlsaSequencerBackend::SetDeviceChangeClient(IMidiDeviceChangeClient* client)
{
    {
        // Change callbacks run under notifyLock_, so the former client is not called again once
        // this returns. The lock is released before lock_ is taken, so the two are never held
        // together.
        std::lock_guard<std::mutex> notifying(notifyLock_);
        changeClient_ = client;
    }
    if (client != nullptr) {
        std::lock_guard<std::mutex> guard(lock_);
        (void)EnsureOpenLocked();  // the announce port listens from now on
    }
}

// Runs on the reader thread. A new port is listed first so that its name is known, while a port
// that went is named from known_. The changes are collected under lock_ and reported after its
// release, so a client may list the ports from the callback; it must not call
// SetDeviceChangeClient there, which takes notifyLock_ again.
void CAlsaSequencerBackend::HandleAnnounce(int type, Address address)
{
    std::vector<std::pair<std::string, bool>> changes;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Ports we create and delete ourselves are announced as well and are no device change.
        if (address.client == ownClient_)
            return;
        const auto key = std::make_pair(address.client, address.port);
        if (type == SND_SEQ_EVENT_PORT_START) {
            (void)ListLocked(true);
            (void)ListLocked(false);
            auto found = known_.find(key);
            if (found != known_.end())
                changes.push_back(found->second);
        } else {
            auto found = known_.find(key);
            if (found != known_.end()) {
                changes.push_back(found->second);
                known_.erase(found);
            }
        }
    }
    std::lock_guard<std::mutex> notifying(notifyLock_);
    if (changeClient_ == nullptr)
        return;
    for (const auto& [name, input] : changes)
        changeClient_->OnMidiDeviceChange(type == SND_SEQ_EVENT_PORT_START, input, name);
}

// Calls the client with deliverLock_ held, so a callback must not open, start, stop or close an
// input, which takes the same lock.
void CAlsaSequencerBackend::Deliver(int ourPort, const uint8_t* bytes, long length, bool systemExclusive)
{
    std::lock_guard<std::mutex> delivering(deliverLock_);
    auto found = inputs_.find(ourPort);
    if (found == inputs_.end() || !found->second.started || found->second.client == nullptr || length <= 0)
        return;
    // Kept to 32 bits, so the time survives a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t ms = CMidiInDevice::CurrentMilliseconds() - found->second.startTime;
    // One event can decode to several messages, such as a 14-bit controller written as two
    // controller changes; those go the long way too.
    if (systemExclusive || length > 3) {
        found->second.client->OnInputLong(bytes, static_cast<int>(length), ms);
        return;
    }
    // The first byte goes lowest: hex 90 3C 64 becomes 0x643C90.
    uint32_t packed = 0;
    for (long i = 0; i < length; ++i)
        packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    found->second.client->OnInputShort(packed, ms);
}

void CAlsaSequencerBackend::ReaderLoop()
{
    std::vector<uint8_t> buffer(static_cast<size_t>(kDecodeBuffer));
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
    snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
    fds[static_cast<size_t>(count)] = pollfd{wakeFd_, POLLIN, 0};
    while (!stop_.load(std::memory_order_acquire)) {
        if (::poll(fds.data(), fds.size(), 200) < 0)
            continue;
        snd_seq_event_t* event = nullptr;
        while (!stop_.load(std::memory_order_acquire) && snd_seq_event_input(seq_, &event) >= 0 &&
               event != nullptr) {
            const int type = event->type;
            if (type == SND_SEQ_EVENT_PORT_START || type == SND_SEQ_EVENT_PORT_EXIT) {
                HandleAnnounce(type, Address{event->data.addr.client, event->data.addr.port});
                continue;
            }
            const int ourPort = event->dest.port;
            long length = 0;
            {
                // Held while the decoder is in use, because CloseInput frees it after taking the
                // entry out. The lock is released before Deliver, which takes it itself and looks
                // the port up again in case it was closed in between.
                std::lock_guard<std::mutex> delivering(deliverLock_);
                auto found = inputs_.find(ourPort);
                if (found == inputs_.end())
                    continue;
                if (type == SND_SEQ_EVENT_SYSEX) {
                    length = std::min<long>(static_cast<long>(event->data.ext.len), kDecodeBuffer);
                    std::memcpy(buffer.data(), event->data.ext.ptr, static_cast<size_t>(length));
                } else {
                    length =
                        snd_midi_event_decode(found->second.decoder, buffer.data(), kDecodeBuffer, event);
                }
            }
            if (length > 0)
                Deliver(ourPort, buffer.data(), length, type == SND_SEQ_EVENT_SYSEX);
        }
        uint64_t drained = 0;
        if (::read(wakeFd_, &drained, sizeof drained) < 0) {
            // nothing was signalled
        }
    }
}
