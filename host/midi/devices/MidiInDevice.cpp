/*
 * Carries MIDI input from the backends' threads to a device's handlers. An event enters through
 * OnInputShort or OnInputLong and goes to the device's callback, which by default puts it in one
 * queue shared by the devices; a single dispatcher thread takes it out, and OnMessage picks the
 * handler by the status byte. Long data travels in a fixed set of buffers per device, whose header
 * flags tell whether the backend's side may fill them. Closing has a fixed order: stop, let the
 * queue run down, close the port, then take the device out of the queue.
 */
#include "host/midi/devices/MidiInDevice.h"

#include "host/audio/threads/AutoResetEvent.h"
#include "host/audio/threads/CritSec.h"
#include "host/audio/threads/ThreadPriority.h"
#include "host/midi/clocks/HRClock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int kDispatcherPriority = 2;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// The queue between the backends' threads and the one dispatcher thread.
struct MidiInQueue
{
    struct Entry
    {
        uint64_t message;
        CMidiInDevice* device;
        uintptr_t param1;
        uintptr_t param2;
    };
    static_assert(sizeof(Entry) == 32);

    static MidiInQueue& Instance()
    {
        static MidiInQueue* queue = new MidiInQueue;  // used until the process ends
        return *queue;
    }

    // Guards the entries and both positions. Where lifeLock is needed too, that one is taken
    // first.
    CCritSec lock{5000};
    std::mutex lifeLock;  // device count, queue memory, the dispatcher's start and stop
    std::unique_ptr<Entry[]> entries;
    int readPosition = 0;
    int writePosition = 0;
    int devices = 0;
    std::atomic<bool> dispatcherRunning{false};
    std::atomic<bool> stopFlag{false};
    // The device whose entry the dispatcher is working on, or null. It is set and cleared under
    // the lock, and Forget waits on it.
    std::atomic<CMidiInDevice*> delivering{nullptr};
    std::atomic<std::thread::id> dispatcherId{};
    AutoResetEvent event;
    std::thread thread;

    void AddDevice()
    {
        std::lock_guard<std::mutex> guard(lifeLock);
        if (devices++ == 0) {
            CCritSecLock locked(lock);
            entries = std::make_unique<Entry[]>(CMidiInDevice::kQueueEntries);
            readPosition = writePosition = 0;
        }
    }

    // The last device to go stops the dispatcher before the ring is freed, since the dispatcher
    // reads the ring.
    void RemoveDevice()
    {
        std::unique_lock<std::mutex> guard(lifeLock);
        if (--devices > 0)
            return;
        StopDispatcherLocked();
        CCritSecLock locked(lock);
        entries.reset();
        readPosition = writePosition = 0;
    }

    bool StartDispatcher()
    {
        std::lock_guard<std::mutex> guard(lifeLock);
        if (dispatcherRunning.load(std::memory_order_acquire))
            return true;
        if (thread.joinable())
            thread.join();
        stopFlag.store(false, std::memory_order_release);
        // std::thread throws when the system cannot give a thread. dispatcherRunning then stays
        // false, and MidiInCallback delivers on the backend's thread instead.
        try {
            thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        dispatcherRunning.store(true, std::memory_order_release);
        return true;
    }

    void StopDispatcherLocked()
    {
        if (!thread.joinable())
            return;
        // The flag is set before the event: woken the other way round, the dispatcher could still
        // find the flag clear and go back to sleep.
        stopFlag.store(true, std::memory_order_release);
        event.Set();
        // A thread cannot join itself, which is the case when a handler destroys the last device.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
        dispatcherRunning.store(false, std::memory_order_release);
        stopFlag.store(false, std::memory_order_release);
    }

    // Called on the backend's thread.
    void Push(uint32_t message, CMidiInDevice* device, uintptr_t param1, uintptr_t param2)
    {
        {
            CCritSecLock locked(lock);
            if (!entries)
                return;
            // Adding the size keeps the difference from going negative once the writer has
            // wrapped: in a ring of 8, write position 1 and read position 6 give (1 - 6 + 8) % 8 =
            // 3 used.
            const int used =
                (writePosition - readPosition + CMidiInDevice::kQueueEntries) % CMidiInDevice::kQueueEntries;
            // One slot stays free, because a completely filled ring would have equal positions and
            // look empty.
            if (CMidiInDevice::kQueueEntries - used < 2)
                return;  // full: the entry is dropped
            entries[writePosition] = Entry{message, device, param1, param2};
            writePosition = (writePosition + 1) % CMidiInDevice::kQueueEntries;
            // Counted under the lock, so the dispatcher cannot count the entry off before it has
            // been counted on.
            device->pending_.fetch_add(1, std::memory_order_acq_rel);
        }
        event.Set();
    }

    // Empties the ring one entry at a time. The lock is released around the handler, so backends
    // can go on pushing and a handler can itself call into the queue. With `deliver` false the
    // entries are only counted off.
    void Dispatch(bool deliver)
    {
        lock.Enter();
        while (entries && readPosition != writePosition) {
            // A copy, since the ring may change while the lock is released. Its device is null if
            // Forget blanked the entry; such an entry is stepped over.
            const Entry entry = entries[readPosition];
            delivering.store(entry.device, std::memory_order_release);
            lock.Leave();
            if (deliver && entry.device != nullptr)
                entry.device->Deliver(static_cast<uint32_t>(entry.message), entry.param1, entry.param2);
            lock.Enter();
            delivering.store(nullptr, std::memory_order_release);
            // Moved on only after the delivery, so the entry being delivered is still the first in
            // the ring, which Forget relies on to leave it alone.
            readPosition = (readPosition + 1) % CMidiInDevice::kQueueEntries;
            if (entry.device != nullptr) {
                int pending = entry.device->pending_.load(std::memory_order_acquire);
                if (pending > 0)
                    entry.device->pending_.store(pending - 1, std::memory_order_release);
            }
        }
        lock.Leave();
    }

    // Takes a device that goes away out of the queue and waits until the dispatcher is no longer
    // inside it.
    void Forget(CMidiInDevice* device)
    {
        {
            CCritSecLock locked(lock);
            // The entry being delivered stays: the dispatcher counts it off when it is done.
            int first = readPosition;
            if (delivering.load(std::memory_order_acquire) == device && first != writePosition)
                first = (first + 1) % CMidiInDevice::kQueueEntries;
            for (int i = first; entries && i != writePosition; i = (i + 1) % CMidiInDevice::kQueueEntries) {
                if (entries[i].device == device) {
                    // Blanked in place, so the entries of other devices keep their order and the
                    // positions stay valid.
                    entries[i].device = nullptr;
                    device->pending_.fetch_sub(1, std::memory_order_acq_rel);
                }
            }
        }
        // A handler that closes its own device gets here on the dispatcher's thread; waiting would
        // then be waiting for itself.
        if (dispatcherId.load(std::memory_order_acquire) == std::this_thread::get_id())
            return;
        while (delivering.load(std::memory_order_acquire) == device)
            std::this_thread::yield();
    }

    // One wake can stand for several pushes, which is why Dispatch empties the whole ring. What is
    // left after a stop is discarded, not delivered.
    void Run()
    {
        dispatcherId.store(std::this_thread::get_id(), std::memory_order_release);
        SetCurrentThreadPriority(kDispatcherPriority);
        while (!stopFlag.load(std::memory_order_acquire)) {
            if (!event.Wait(-1))
                break;
            if (!stopFlag.load(std::memory_order_acquire))
                Dispatch(true);
        }
        Dispatch(false);
    }

    bool Running() const { return dispatcherRunning.load(std::memory_order_acquire); }
};

CMidiInDevice::CMidiInDevice(IMidiBackend& backend) : CMidiDevice(backend)
{
    MidiInQueue::Instance().AddDevice();
}

CMidiInDevice::~CMidiInDevice()
{
    if (open_) {
        CMidiInDevice::Close();
        sleepMs(1);
    }
    // Needed before RemoveDevice, which may free the ring, and also for a device that is already
    // closed, so that no entry still points to it.
    MidiInQueue::Instance().Forget(this);
    MidiInQueue::Instance().RemoveDevice();
}

uint32_t CMidiInDevice::CurrentMilliseconds()
{
    // The time goes through 64 bits because converting a double too large for 32 bits directly is
    // undefined; this way the count simply wraps.
    return static_cast<uint32_t>(static_cast<uint64_t>(CHRClock::GetTime() / 1000.0));
}

uint32_t CMidiInDevice::GetElapsedMs() const
{
    // Unsigned subtraction stays right across the wrap: a start at 4294967290 and a present time
    // of 4 give 10.
    return CurrentMilliseconds() - startTime_;
}

bool CMidiInDevice::OpenByName(const char* name, uintptr_t callback, uintptr_t instance, uint32_t flags)
{
    return OpenByNameIn(backend_.InputPorts(), name, callback, instance, flags);
}

bool CMidiInDevice::Open(int deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags)
{
    if (open_)
        Close();
    // Only function callbacks are taken. The inherited default flags ask for a window, so a caller
    // has to pass the function kind itself, and a port that was open is already closed when this
    // fails.
    if ((flags & kMidiCallbackTypeMask) != kMidiCallbackFunction)
        return false;
    if (callback == kMidiDefaultCallback)
        callback = reinterpret_cast<uintptr_t>(&CMidiInDevice::MidiInCallback);
    if (instance == kMidiDefaultInstance)
        instance = reinterpret_cast<uintptr_t>(this);
    if (callback == reinterpret_cast<uintptr_t>(&CMidiInDevice::MidiInCallback))
        (void)MidiInQueue::Instance().StartDispatcher();  // without it the backend's thread delivers

    // The backend's thread may call back as soon as the port opens.
    callback_ = callback;
    callbackInstance_ = instance;
    IMidiBackend::Handle handle = 0;
    if (backend_.OpenInput(deviceId, this, handle) != kMidiNoError) {
        handle_ = 0;
        return false;
    }
    handle_ = handle;
    // The buffers outlive Close, so a later open finds them allocated and only has to queue them
    // again.
    if (!buffers_ && !AllocateBuffers()) {
        CMidiInDevice::Close();
        return false;
    }
    QueueAllBuffers();
    // Marks the device open, without which the Start below would refuse.
    CMidiDevice::Open(deviceId, callback, instance, flags);
    // Close leaves this name in place, so a notification can still match the device when its port
    // comes back.
    const std::vector<SMidiPortInfo> ports = backend_.InputPorts();
    if (deviceId >= 0 && deviceId < static_cast<int>(ports.size()))
        interfaceName_ = ports[static_cast<size_t>(deviceId)].interfaceName;
    return Start();
}

bool CMidiInDevice::AllocateBuffers()
{
    // Gives null instead of throwing when memory is short, which the next line turns into a failed
    // open.
    buffers_.reset(new (std::nothrow) Buffer[kBufferCount]);
    if (!buffers_)
        return false;
    for (int i = 0; i < kBufferCount; ++i) {
        Buffer& buffer = buffers_[i];
        buffer.header = SMidiHeader{};
        buffer.header.data = buffer.data;
        buffer.header.bufferLength = kBufferSize;
    }
    return true;
}

bool CMidiInDevice::QueueAllBuffers()
{
    if (!buffers_)
        return false;
    for (int i = 0; i < kBufferCount; ++i) {
        if (!Requeue(buffers_[i].header))
            return false;
    }
    return true;
}

// Gives a buffer back for filling. During a close it reports success but leaves the buffer out of
// the queue; without an open port it clears the flags and fails.
bool CMidiInDevice::Requeue(SMidiHeader& header)
{
    auto flags = HeaderFlags(header);
    if (handle_ == 0) {
        flags.fetch_and(~(kMidiHeaderDone | kMidiHeaderPrepared | kMidiHeaderInQueue));
        return false;
    }
    header.bufferLength = kBufferSize;
    header.bytesRecorded = 0;
    flags.fetch_and(~kMidiHeaderDone);
    if (closing_.load(std::memory_order_acquire))
        return true;
    // Set last, after the count and the done flag are reset, because the backend's thread may take
    // the buffer as soon as it sees this flag.
    flags.fetch_or(kMidiHeaderPrepared | kMidiHeaderInQueue);
    return true;
}

// Judges by address alone and never reads the header: it must lie within the array and at a
// header's place in its element. For the header of element 2, the distance divided by the element
// size leaves exactly the header's offset.
bool CMidiInDevice::OwnsHeader(const SMidiHeader* header) const
{
    if (!buffers_ || header == nullptr)
        return false;
    const auto* first = reinterpret_cast<const uint8_t*>(&buffers_[0]);
    const auto* at = reinterpret_cast<const uint8_t*>(header);
    if (at < first || at >= first + sizeof(Buffer) * kBufferCount)
        return false;
    return (at - first) % sizeof(Buffer) == offsetof(Buffer, header);
}

bool CMidiInDevice::Start()
{
    // Asked while the port is away (closed and not opened again), the start holds for its return.
    startWanted_ = true;
    if (!open_ || started_)
        return false;
    if (handle_ != 0 && backend_.StartInput(handle_) != kMidiNoError)
        return false;
    startTime_ = CurrentMilliseconds();
    started_ = true;
    return true;
}

bool CMidiInDevice::Stop()
{
    startWanted_ = false;
    if (!started_)
        return false;
    return Reset();
}

// Stops the input but keeps the port open and startWanted_ as it was; Stop is what withdraws the
// wish to run.
bool CMidiInDevice::Reset()
{
    if (!open_)
        return false;
    started_ = false;
    if (handle_ != 0)
        backend_.StopInput(handle_);
    startTime_ = 0;
    return true;
}

bool CMidiInDevice::Reopen()
{
    // Read before the base class reopens, because the Close in there runs Stop, which clears both
    // flags.
    const bool wasStarted = started_ || startWanted_;
    if (!CMidiDevice::Reopen())
        return false;
    // Open ends with Start, so a device that was not running before comes back running and is
    // stopped again here.
    if (started_ != wasStarted) {
        if (wasStarted)
            Start();
        else
            Stop();
    }
    return true;
}

bool CMidiInDevice::Close()
{
    if (!open_)
        return false;
    // Set first: from here on handlers drop what reaches them, and buffers are no longer queued
    // for filling.
    closing_.store(true, std::memory_order_release);
    Stop();
    CMidiDevice::Reset();
    std::this_thread::yield();
    // Waits at most 21 times 50 ms, about one second, for the queued entries, and only while there
    // is a dispatcher to count them off. The limit also ends the wait when a handler calls Close,
    // as its own entry stays counted until it returns.
    for (int i = 0; i < 21 && PendingCount() > 0 && MidiInQueue::Instance().Running(); ++i)
        sleepMs(50);
    // Comes before Forget: once the backend promises no more calls, nothing new can enter the
    // queue behind it.
    if (handle_ != 0)
        backend_.CloseInput(handle_);
    handle_ = 0;
    // What is still queued for this device is dropped; a delivery under way ends first.
    MidiInQueue::Instance().Forget(this);
    if (buffers_) {
        for (int i = 0; i < kBufferCount; ++i)
            HeaderFlags(buffers_[i].header).store(0);
    }
    // Cleared only after the flags are reset; the next open could not queue its buffers while it
    // is set.
    closing_.store(false, std::memory_order_release);
    return CMidiDevice::Close();
}

void CMidiInDevice::OnInputShort(uint32_t packed, uint32_t milliseconds)
{
    // Open replaces the default by a real function's address, so finding the default here means no
    // open has got that far.
    if (callback_ == kMidiDefaultCallback || callback_ == 0)
        return;
    reinterpret_cast<MidiDriverCallback>(callback_)(handle_, kMimData, callbackInstance_, packed,
                                                    milliseconds);
}

// Cuts the data into pieces of at most kBufferSize bytes, each in a buffer of its own and with the
// same time. A dump 10 bytes longer than a buffer makes two callbacks, the second with 10 bytes.
void CMidiInDevice::OnInputLong(const uint8_t* bytes, int length, uint32_t milliseconds)
{
    if (!buffers_ || callback_ == kMidiDefaultCallback || callback_ == 0 ||
        closing_.load(std::memory_order_acquire))
        return;
    auto callback = reinterpret_cast<MidiDriverCallback>(callback_);
    int next = 0;
    while (length > 0) {
        SMidiHeader* header = nullptr;
        // `next` stays on the buffer just found. The following search steps past it if it is still
        // in use, or takes it again if it has already been given back.
        for (int tried = 0; tried < kBufferCount; ++tried, next = (next + 1) % kBufferCount) {
            SMidiHeader& candidate = buffers_[next].header;
            if ((LoadHeaderFlags(candidate) & kMidiHeaderInQueue) != 0) {
                header = &candidate;
                break;
            }
        }
        if (header == nullptr)
            return;  // every buffer is still with the dispatcher: the rest is lost
        const int piece = std::min(length, kBufferSize);
        std::memcpy(header->data, bytes, static_cast<size_t>(piece));
        header->bytesRecorded = static_cast<uint32_t>(piece);
        // The buffer changes hands before the callback, and nothing here touches it afterwards,
        // since the dispatcher may requeue it at any moment.
        HeaderFlags(*header).fetch_and(~kMidiHeaderInQueue);
        HeaderFlags(*header).fetch_or(kMidiHeaderDone);
        callback(handle_, kMimLongData, callbackInstance_, reinterpret_cast<uintptr_t>(header), milliseconds);
        bytes += piece;
        length -= piece;
    }
}

void CMidiInDevice::MidiInCallback(IMidiBackend::Handle, uint32_t message, uintptr_t instance,
                                   uintptr_t param1, uintptr_t param2)
{
    if (!MidiCallbacksEnabled())
        return;
    // The instance must be the device itself, as Open arranges for the default; a caller that
    // pairs this callback with another value breaks the cast.
    auto* device = reinterpret_cast<CMidiInDevice*>(instance);
    MidiInQueue& queue = MidiInQueue::Instance();
    if (queue.Running())
        queue.Push(message, device, param1, param2);
    else
        device->OnDriverMessage(message, param1, param2);
}

void CMidiInDevice::Deliver(uint32_t message, uintptr_t param1, uintptr_t param2)
{
    OnDriverMessage(message, param1, param2);
}

void CMidiInDevice::OnDriverMessage(uint32_t message, uintptr_t param1, uintptr_t param2)
{
    CMidiMessage midi;
    switch (message) {
    case kMimOpen:
        OnDriverOpen();
        break;
    case kMimClose:
        OnDriverClose();
        break;
    case kMimData:
    case kMimError:
    case kMimMoreData:
        // Short messages are dropped here during a close; long ones make the same check in
        // DeliverLong.
        if (closing_.load(std::memory_order_acquire))
            break;
        midi.SetShort(static_cast<uint32_t>(param1));
        midi.SetFlag(CMidiMessage::kSampleTimeStamp, false);
        midi.SetTimeStamp(static_cast<int32_t>(param2));
        if (message == kMimData)
            OnMessage(midi);
        else if (message == kMimError)
            OnError(midi);
        else
            OnMoreData(midi);
        break;
    case kMimLongData:
        OnLongData(reinterpret_cast<SMidiHeader*>(param1), static_cast<uint32_t>(param2));
        break;
    case kMimLongError:
        OnLongError(reinterpret_cast<SMidiHeader*>(param1), static_cast<uint32_t>(param2));
        break;
    default:
        break;
    }
    midi.Clear();
}

void CMidiInDevice::OnLongData(SMidiHeader* header, uint32_t timeStamp)
{
    DeliverLong(header, timeStamp, false);
}

void CMidiInDevice::OnLongError(SMidiHeader* header, uint32_t timeStamp)
{
    // An error that comes without a time gets the time since the input was started.
    DeliverLong(header, timeStamp != 0 ? timeStamp : GetElapsedMs(), true);
}

void CMidiInDevice::DeliverLong(SMidiHeader* header, uint32_t timeStamp, bool error)
{
    // Ownership is settled before any field is read, so a pointer that is not one of this device's
    // headers is never followed.
    if (header == nullptr || !OwnsHeader(header) || closing_.load(std::memory_order_acquire))
        return;  // while closing, the buffer is not handed back
    // A buffer without bytes makes no message but is still given back below.
    if (header->bytesRecorded > 0) {
        CMidiMessage midi(header);
        midi.SetFlag(CMidiMessage::kSampleTimeStamp, false);
        midi.SetTimeStamp(static_cast<int32_t>(timeStamp));
        if (error)
            OnError(midi);
        else
            OnMessage(midi);
        midi.Clear();
    }
    // Only after the handler has returned, because the backend's thread may overwrite the buffer
    // from then on.
    Requeue(*header);
}

void CMidiInDevice::OnMessage(CMidiMessage& message)
{
    if (message.GetLength() <= 0)
        return;
    const uint8_t* b = message.Bytes();
    const int length = message.GetLength();
    // A first byte below 0x80 is a later piece of a system-exclusive dump, which has no status of
    // its own, so it is treated as 0xF0.
    uint8_t status = b[0] < 0x80 ? 0xF0 : b[0];
    const int data1 = length > 1 ? b[1] : 0;
    const int data2 = length > 2 ? b[2] : 0;
    const int channel = status & 0x0F;
    const int32_t stamp = message.TimeStamp();
    // The high half selects the channel messages: 0x93 gives 0x90 with channel 3. A status from
    // 0xF0 up has no channel and falls through to the second switch, which looks at the whole
    // byte.
    switch (status & 0xF0) {
    case 0x80:
        OnNoteOff(channel, data1);
        return;
    case 0x90:
        // A velocity of 0, which MIDI uses as another way to say note off, is passed on unchanged,
        // so OnNoteOn has to expect it.
        OnNoteOn(channel, data1, data2);
        return;
    case 0xA0:
        OnPolyPressure(channel, data1, data2);
        return;
    case 0xB0:
        OnControlChange(channel, data1, data2);
        return;
    case 0xC0:
        OnProgramChange(channel, data1);
        return;
    case 0xD0:
        OnChannelPressure(channel, data1);
        return;
    case 0xE0:
        // Two 7-bit halves, the low one first: data bytes 0x00 and 0x40 give 64 << 7 = 8192, the
        // centre of the wheel.
        OnPitchBend(channel, data2 << 7 | data1);
        return;
    default:
        break;
    }
    switch (status) {
    case 0xF0:
        OnSysEx(message);
        break;
    case 0xF1:
        OnMtcQuarterFrame(data1);
        break;
    case 0xF2:
        // Joined in the same way: data bytes 5 and 1 give 128 + 5 = 133.
        OnSongPosition(data2 << 7 | data1);
        break;
    case 0xF3:
        OnSongSelect(data1);
        break;
    case 0xF6:
        OnTuneRequest();
        break;
    case 0xF8:
        OnMidiClock(stamp);
        break;
    case 0xF9:
        OnMidiTick(stamp);
        break;
    case 0xFA:
        OnMidiStart(stamp);
        break;
    case 0xFB:
        OnMidiContinue(stamp);
        break;
    case 0xFC:
        OnMidiStop(stamp);
        break;
    case 0xFE:
        OnActiveSensing(stamp);
        break;
    case 0xFF:
        OnSystemReset(message);
        break;
    default:
        // Reached by 0xF4, 0xF5, 0xF7 and 0xFD.
        OnUndefined(message);
        break;
    }
}
