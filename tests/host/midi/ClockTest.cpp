// The microsecond time base on scripted sources, the clock tick arithmetic, the clock table and
// the shared timer.
#include "host/midi/KbdSettings.h"
#include "host/midi/clocks/HRClock.h"
#include "host/midi/clocks/TimeBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Time sources the test sets by hand; the counter counts microseconds.
class ScriptedSources : public IClockSources
{
public:
    uint64_t MillisecondTime() override
    {
        const uint64_t now = ms;
        if (advancesLeft > 0) {
            --advancesLeft;
            ++ms;
        }
        return now;
    }
    bool CounterFrequency(int64_t& countsPerSecond) override
    {
        countsPerSecond = frequency;
        return frequency > 0;
    }
    int64_t Counter() override { return counter; }

    uint64_t ms = 10;
    int advancesLeft = 1;  // calibration waits for one millisecond edge
    int64_t counter = 11000;
    int64_t frequency = 1000000;
};

TEST(TimeBase, CorrectionStepsOnScriptedSources)
{
    ScriptedSources sources;
    CHRTimeBase base(sources);
    ASSERT_TRUE(base.UsesCounter());
    EXPECT_EQ(base.Offset(), 0.0);

    // Same readings twice: strictly increasing by 0.01.
    sources.ms = 12;
    sources.counter = 12000;
    EXPECT_DOUBLE_EQ(base.GetTime(), 12000.0);
    EXPECT_DOUBLE_EQ(base.GetTime(), 12000.01);

    // The counter lags by 5 us: m + 0.01, and the offset moves so that it no longer lags.
    sources.ms = 13;
    sources.counter = 12995;
    EXPECT_DOUBLE_EQ(base.GetTime(), 13000.01);
    EXPECT_DOUBLE_EQ(base.Offset(), -5.0);
    EXPECT_DOUBLE_EQ(base.GetTime(), 13000.02);

    // 2000 us ahead: pulled back by floor(1300 / 500) * 500 = 1000 in one call.
    sources.ms = 20;
    sources.counter = 21995;  // q = 22000
    EXPECT_DOUBLE_EQ(base.GetTime(), 21000.0);
    EXPECT_DOUBLE_EQ(base.Offset(), 995.0);

    // Ahead again but never below what was answered.
    sources.ms = 20;
    sources.counter = 23495;  // q = 22500, d = 2500 -> k would be 1500
    EXPECT_DOUBLE_EQ(base.GetTime(), 21000.01);
}

TEST(TimeBase, WithoutACounterMillisecondsMadeStrictlyIncreasing)
{
    ScriptedSources sources;
    sources.frequency = 0;
    sources.advancesLeft = 0;
    CHRTimeBase base(sources);
    EXPECT_FALSE(base.UsesCounter());
    sources.ms = 50;
    EXPECT_DOUBLE_EQ(base.GetTime(), 50000.0);
    EXPECT_DOUBLE_EQ(base.GetTime(), 50000.01);
}

TEST(TimeBase, SystemTimeRisesAcrossThreads)
{
    std::vector<std::thread> threads;
    std::atomic<bool> ordered{true};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            double previous = CHRClock::GetTime();
            for (int i = 0; i < 20000; ++i) {
                const double now = CHRClock::GetTime();
                if (now <= previous)
                    ordered = false;
                previous = now;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(ordered);
}

class CountingClock : public CHRClock
{
public:
    void OnTick(int intervals) override
    {
        ticks += intervals;
        ++calls;
        lastIntervals = intervals;
    }
    std::atomic<int> ticks{0};
    std::atomic<int> calls{0};
    int lastIntervals = 0;
};

TEST(Clock, TickArithmetic)
{
    CountingClock clock;
    clock.SetInterval(1000);
    clock.Tick(1000.0);  // the first tick only takes its time
    EXPECT_EQ(clock.calls, 0);
    clock.Tick(3500.0);
    EXPECT_EQ(clock.lastIntervals, 2);
    EXPECT_DOUBLE_EQ(clock.Remainder(), 500.0);
    clock.Tick(3900.0);  // 900 us: nothing yet, and the time keeps accumulating
    EXPECT_EQ(clock.calls, 1);
    EXPECT_DOUBLE_EQ(clock.LastTickTime(), 3500.0);
    clock.Tick(4100.0);
    EXPECT_EQ(clock.lastIntervals, 1);
    EXPECT_DOUBLE_EQ(clock.Remainder(), 100.0);

    CountingClock silent;
    silent.Tick(1000.0);
    silent.Tick(900000.0);
    EXPECT_EQ(silent.calls, 0);  // interval 0 never ticks
}

TEST(Clock, TheTimerTicksStartedClocksAndStopsWithTheLastOne)
{
    CountingClock clock;
    clock.SetInterval(1000);
    EXPECT_FALSE(CHRClock::TimerRunning());
    clock.Start();
    EXPECT_TRUE(clock.IsActive());
    EXPECT_TRUE(CHRClock::TimerRunning());
    for (int i = 0; i < 2000 && clock.ticks < 5; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(clock.ticks, 5);

    // Starting again restarts the counting.
    {
        CCriticalSectionSpinLock hold(CHRClock::TableLock());
        clock.Start();
        EXPECT_EQ(clock.LastTickTime(), 0.0);
    }
    clock.Stop();
    EXPECT_FALSE(CHRClock::TimerRunning());
    const int ticks = clock.ticks;
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(clock.ticks, ticks);
}

class ForwardTarget : public IClockTickTarget
{
public:
    void OnClockTick(int intervals) override { received += intervals; }
    int received = 0;
};

TEST(Clock, SubclassesForwardTheirTicks)
{
    ForwardTarget device, application;
    CSpecMidiOutClock midiOut(&device);
    CWaveInClock waveIn(&application);
    CMidiClock plain;
    for (CHRClock* clock : std::initializer_list<CHRClock*>{&midiOut, &waveIn, &plain}) {
        clock->SetInterval(500);
        clock->Tick(100.0);
        clock->Tick(1600.0);
    }
    EXPECT_EQ(device.received, 3);
    EXPECT_EQ(application.received, 3);
    midiOut.SetDevice(nullptr);
    midiOut.Tick(5000.0);
    EXPECT_EQ(device.received, 3);
}

// A clock with nothing to do lets the timer sleep: no ticks while it is idle, and after a wake
// the counting starts again from the next tick instead of handing over the whole sleep at once.
class IdleClock : public CountingClock
{
public:
    bool Busy() const override { return busy.load(); }
    void OnTick(int intervals) override
    {
        CountingClock::OnTick(intervals);
        longest = std::max(longest.load(), intervals);
    }
    std::atomic<bool> busy{false};
    std::atomic<int> longest{0};
};

TEST(Clock, AnIdleClockLetsTheTimerSleepUntilWoken)
{
    IdleClock clock;
    clock.SetInterval(1000);
    clock.Start();
    std::this_thread::sleep_for(20ms);
    const int asleep = clock.calls;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(clock.calls, asleep);

    clock.busy = true;
    CHRClock::Wake();
    for (int i = 0; i < 2000 && clock.ticks < 5; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(clock.ticks, 5);
    clock.Stop();
    EXPECT_FALSE(CHRClock::TimerRunning());
    EXPECT_LT(clock.longest, 150);  // no tick handed over the 200 ms slept
}

// The timer sleeps until a busy clock comes due instead of looking every millisecond: a 20 ms
// clock (the block clock of a host without audio) is looked at about once an interval.
class LookedAtClock : public CountingClock
{
public:
    bool Busy() const override
    {
        ++looks;
        return true;
    }
    mutable std::atomic<int> looks{0};
};

TEST(Clock, TheTimerSleepsUntilTheNextClockIsDue)
{
    LookedAtClock clock;
    clock.SetInterval(20000);
    clock.Start();
    std::this_thread::sleep_for(300ms);
    clock.Stop();
    EXPECT_GE(clock.ticks, 5);
    EXPECT_LT(clock.looks, 60);  // every millisecond would be about 300

    // A clock that becomes busy while the timer sleeps for another is ticked at its own rate.
    LookedAtClock slow;
    IdleClock fast;
    slow.SetInterval(100000);
    fast.SetInterval(1000);
    slow.Start();
    fast.Start();
    std::this_thread::sleep_for(20ms);
    fast.busy = true;
    CHRClock::Wake();
    for (int i = 0; i < 2000 && fast.ticks < 30; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(fast.ticks, 30);
    slow.Stop();
    fast.Stop();
    EXPECT_FALSE(CHRClock::TimerRunning());
}

TEST(Clock, TheTwoHundredAndFirstClockIsNotRegistered)
{
    std::vector<std::unique_ptr<CountingClock>> clocks;
    for (int i = 0; i < CHRClock::kMaxClocks; ++i) {
        clocks.push_back(std::make_unique<CountingClock>());
        ASSERT_TRUE(clocks.back()->IsRegistered()) << i;
    }
    CountingClock extra;
    EXPECT_FALSE(extra.IsRegistered());
    extra.Start();
    EXPECT_FALSE(extra.IsActive());
    EXPECT_FALSE(CHRClock::TimerRunning());
    clocks.pop_back();
    CountingClock next;
    EXPECT_TRUE(next.IsRegistered());
}

TEST(KbdSettings, ConstructorAndDefaults)
{
    SKbdSettings settings;
    EXPECT_EQ(settings.keyCount, 61);
    EXPECT_EQ(settings.firstKey, 36);
    EXPECT_EQ(settings.velocity, 100);
    EXPECT_EQ(settings.sendPolyAftertouch, 1);
    EXPECT_EQ(settings.sendChannelPressure, 0);
    EXPECT_EQ(settings.keyColors[0], 0x000000u);
    EXPECT_EQ(settings.keyColors[1], 0xFFFFFFu);
    EXPECT_EQ(settings.lowerRowNote, 48);
    EXPECT_EQ(settings.upperRowNote, 60);
    EXPECT_EQ(settings.wheelBackground, -1);
    EXPECT_EQ(settings.wheels[0].layout, 64 | 0x80);
    EXPECT_EQ(settings.wheels[0].kind, SKbdSettings::kPitchBendWheel);
    EXPECT_EQ(settings.wheels[1].kind, 1);
    EXPECT_EQ(settings.wheels[1].layout, 64);
    EXPECT_EQ(settings.wheels[2].kind, SKbdSettings::kNoWheel);
    for (const SKbdWheel& wheel : settings.wheels) {
        EXPECT_EQ(wheel.secondKind, 255);
        EXPECT_EQ(wheel.value16, 0xFFFF);
        EXPECT_EQ(wheel.value32, 0u);
        EXPECT_STREQ(wheel.label, "");
    }
    // Stored whole: byte offsets of the record.
    uint8_t bytes[188];
    std::memcpy(bytes, &settings, sizeof bytes);
    EXPECT_EQ(bytes[0], 61);
    EXPECT_EQ(bytes[4], 36);
    EXPECT_EQ(bytes[49], 60);
    EXPECT_EQ(bytes[52 + 32], 254);
    EXPECT_EQ(bytes[96 + 32], 1);
    EXPECT_EQ(bytes[184], 0xFF);
}

}  // namespace
