#pragma once

#include "host/audio/threads/CriticalSectionSpin.h"

#include <cstdint>

// A periodic clock of the host. Every registered clock that is started is ticked by one shared
// timer thread that wakes when the first busy clock comes due (at most every millisecond); each
// tick hands the clock the number of whole intervals that passed since its last one and keeps
// the rest for later. While no started clock is busy the thread sleeps until Wake (or a Start);
// after such a sleep every clock counts again from its next tick.
// The table holds up to 200 clocks; a clock beyond that is not registered and never starts.
// Ticks, Start, Stop and SetInterval run under one recursive table lock, which a tick takes
// only with a 1 ms timeout (a tick that cannot have it is skipped and caught up by the next).
class CHRClock
{
public:
    static constexpr int kMaxClocks = 200;

    CHRClock();
    virtual ~CHRClock();
    CHRClock(const CHRClock&) = delete;
    CHRClock& operator=(const CHRClock&) = delete;

    // Called on the timer thread, under the table lock, with the whole intervals that passed.
    virtual void OnTick(int intervals) {}
    // Restarts the counting (the next tick only takes its time) and makes sure the timer runs.
    virtual void Start();
    virtual void Stop();
    // Whether the clock has work for the coming ticks; the timer sleeps while no clock has.
    virtual bool Busy() const { return true; }

    void SetInterval(double microseconds);
    double Interval() const { return interval_; }
    bool IsRegistered() const { return registered_; }
    bool IsActive() const { return active_; }
    double LastTickTime() const { return lastTickTime_; }
    double Remainder() const { return remainder_; }

    // The tick arithmetic for a timer tick at `tickTime` microseconds.
    void Tick(double tickTime);
    // The microsecond time at which the next tick hands over an interval: 0 before the first
    // tick, infinity without an interval.
    double NextDueTime() const;

    // The process-wide microsecond time; callable from any thread, never blocks.
    static double GetTime();
    // The lock that every tick runs under.
    static CCriticalSectionSpin& TableLock();
    static bool TimerRunning();
    // Wakes the sleeping timer for a clock that became busy. Lock-free: only the call that finds
    // the timer asleep posts its semaphore, so the audio thread may call it.
    static void Wake();

    // The next tick only takes its time (the timer's own restart after a sleep).
    void Restart();

private:
    bool registered_ = false;
    bool active_ = false;
    double interval_ = 0;
    double lastTickTime_ = 0;
    double remainder_ = 0;
};

// Receives the ticks of a forwarding clock.
class IClockTickTarget
{
public:
    virtual ~IClockTickTarget() = default;
    virtual void OnClockTick(int intervals) = 0;
    // Whether ticks are wanted now; a target that answers false calls CHRClock::Wake once it wants
    // them again.
    virtual bool WantsTicks() const { return true; }
};

// A clock that hands each tick to a target while it has one.
class CForwardingClock : public CHRClock
{
public:
    explicit CForwardingClock(IClockTickTarget* target) : target_(target) {}
    // Stopped before it goes, so that no tick reaches a half-destroyed clock.
    ~CForwardingClock() override { Stop(); }
    // Changes the target between ticks.
    void SetTarget(IClockTickTarget* target);
    void OnTick(int intervals) override;
    bool Busy() const override;

private:
    IClockTickTarget* target_;
};

// The scheduling clock of the MIDI output: forwards each tick to its device.
class CSpecMidiOutClock : public CForwardingClock
{
public:
    explicit CSpecMidiOutClock(IClockTickTarget* device = nullptr) : CForwardingClock(device) {}
    void SetDevice(IClockTickTarget* device) { SetTarget(device); }
};

// The application's block clock, which drives the engine while no audio input gives the timing:
// each tick processes one block through the application.
class CWaveInClock : public CForwardingClock
{
public:
    explicit CWaveInClock(IClockTickTarget* application = nullptr) : CForwardingClock(application) {}
};

// Clocks of the application whose ticks do nothing here.
class CHRMidiClock : public CHRClock
{};

class CMidiClock : public CHRMidiClock
{};
