/*
 * Holds time-stamped MIDI messages in an event ring until they are due, then sends them through
 * the base class. Send and SendFromEngine can both lead to Queue, which fills the ring, raises
 * queued_ and wakes the clock. OnClockTick then counts the waiting events down and sends the due
 * ones. WantsTicks reports queued_, so that flag links the queuing side to the clock.
 */
#include "host/midi/devices/SpecMidiOutDevice.h"

#include "host/binding/PlugInHost.h"

#include <cmath>

CSpecMidiOutDevice::CSpecMidiOutDevice(IMidiBackend& backend) : CMidiOutDevice(backend)
{
    clock_.SetInterval(1000);
    ring_.Allocate(kRingEvents);
    ring_.AllocateMessages(kRingMessages);
    due_ = NewVstEvents(kRingEvents);
    clock_.SetDevice(this);
    clock_.Start();
}

CSpecMidiOutDevice::~CSpecMidiOutDevice()
{
    // The clock stops before due_ is freed, since a tick works in that buffer.
    clock_.Stop();
    clock_.SetDevice(nullptr);
    due_.reset();
}

bool CSpecMidiOutDevice::Send(CMidiMessage& message, bool wait)
{
    if (message.TimeStamp() != 0 && due_)
        return Queue(message);
    return CMidiOutDevice::Send(message, wait);
}

bool CSpecMidiOutDevice::SendFromEngine(const CMidiMessage& message)
{
    return due_ && Queue(message);
}

bool CSpecMidiOutDevice::Queue(const CMidiMessage& message)
{
    if (ring_.AddMessage(message, 0) == nullptr)
        return false;
    queued_.store(true, std::memory_order_seq_cst);
    CHRClock::Wake();
    return true;
}

bool CSpecMidiOutDevice::WantsTicks() const
{
    return queued_.load(std::memory_order_seq_cst);
}

void CSpecMidiOutDevice::OnClockTick(int intervals)
{
    // Cleared before the ring is looked at: a message queued after the look sets it again.
    queued_.store(false, std::memory_order_seq_cst);
    if (!due_ || ring_.UsedCount() == 0)
        return;
    queued_.store(true, std::memory_order_relaxed);
    if (!ring_.Collect(due_.get(), kRingEvents) || due_->numEvents <= 0)
        return;
    CPlugInHost* host = host_.load(std::memory_order_acquire);
    const double rate = host != nullptr ? host->GetSampleRate() : 44100.0;
    // At 44,100 Hz one interval gives 44 frames: an event at offset 100 drops to 56, then 12, and
    // is sent on the third tick.
    const auto frames = static_cast<int32_t>(std::lround(rate * intervals / 1000.0));
    VstEvent** events = EventSlots(due_.get());
    for (int i = 0; i < due_->numEvents; ++i) {
        VstEvent* event = events[i];
        if (event->deltaFrames > frames) {
            event->deltaFrames -= frames;
            continue;
        }
        event->deltaFrames = 0;
        CMidiMessage message(event, true);
        // A zero stamp makes Send pass the message on instead of queuing it again.
        message.SetTimeStamp(0);
        Send(message, false);
        message.Clear();
        ring_.Free(event);
    }
}
