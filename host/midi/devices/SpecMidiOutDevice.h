#pragma once

#include "host/binding/events/EventRing.h"
#include "host/midi/clocks/HRClock.h"
#include "host/midi/devices/MidiOutDevice.h"

#include <atomic>

class CPlugInHost;

// The host's MIDI output. Messages stamped with a time go into an event ring of 400 events (200
// of them long) that a clock drains every millisecond: an event whose sample offset has passed
// is sent, the others move closer by the samples of the elapsed milliseconds. The clock is
// started for the object's life, whether or not a port is open, and wants ticks only while the
// ring holds events (a queued message wakes the timer).
class CSpecMidiOutDevice : public CMidiOutDevice, public IClockTickTarget
{
public:
    static constexpr int kRingEvents = 400;
    static constexpr int kRingMessages = 200;

    explicit CSpecMidiOutDevice(IMidiBackend& backend = SystemMidiBackend());
    ~CSpecMidiOutDevice() override;

    bool Send(CMidiMessage& message, bool wait) override;
    // From the audio thread: always through the ring (due at once without a sample offset), so
    // the engine never writes to the port itself.
    bool SendFromEngine(const CMidiMessage& message);
    void OnClockTick(int intervals) override;
    bool WantsTicks() const override;

    // The engine whose sample rate converts milliseconds to samples (44,100 Hz without one).
    void SetHost(CPlugInHost* host) { host_.store(host, std::memory_order_release); }
    CSpecMidiOutClock& OutputClock() { return clock_; }
    CVstMidiEventRing& Ring() { return ring_; }

private:
    bool Queue(const CMidiMessage& message);

    CSpecMidiOutClock clock_;
    CVstMidiEventRing ring_;
    VstEventsPtr due_;
    std::atomic<CPlugInHost*> host_{nullptr};
    std::atomic<bool> queued_{false};
};
