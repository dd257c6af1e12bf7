// The host's per-block and per-event primitives: the microsecond time base, the two critical
// sections uncontended, the worker's wake event, and MIDI messages short and long.
#include "host/audio/threads/AutoResetEvent.h"
#include "host/audio/threads/CritSec.h"
#include "host/audio/threads/CriticalSectionSpin.h"
#include "host/midi/clocks/HRClock.h"
#include "host/midi/messages/MidiMessage.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each benchmark repeats one primitive on a single thread, with the object it works on created
// before the loop so that construction is not measured. Locks are taken and released in the same
// iteration, and the event is set before it is waited for, which leaves each object ready for the
// next round.
void BM_GetTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CHRClock::GetTime());
}
BENCHMARK(BM_GetTime);

void BM_CritSecEnterLeave(benchmark::State& state)
{
    CCritSec section(1000);
    for (auto _ : state) {
        section.Enter();
        section.Leave();
    }
}
BENCHMARK(BM_CritSecEnterLeave);

void BM_CriticalSectionSpinTimedLock(benchmark::State& state)
{
    CCriticalSectionSpin section(500);
    for (auto _ : state) {
        section.Lock(1);
        section.Unlock();
    }
}
BENCHMARK(BM_CriticalSectionSpinTimedLock);

void BM_WakeEventSetAndTake(benchmark::State& state)
{
    AutoResetEvent event;
    for (auto _ : state) {
        // Nothing else signals this event, so Set has to come before the zero-timeout Wait.
        event.Set();
        benchmark::DoNotOptimize(event.Wait(0));
    }
}
BENCHMARK(BM_WakeEventSetAndTake);

void BM_MidiShortMessage(benchmark::State& state)
{
    CMidiMessage message;
    uint32_t note = 0;
    for (auto _ : state) {
        // The mask keeps the note within 0 to 127 and the shift puts it in the second byte: note
        // 60 gives 0x00643C90, a note-on for channel 1 with velocity 100.
        message.SetShort(0x00640090u | ((note++ & 0x7F) << 8));
        benchmark::DoNotOptimize(message.GetLength());
    }
}
BENCHMARK(BM_MidiShortMessage);

void BM_MidiLongMessageReused(benchmark::State& state)
{
    // The size includes the F0 and F7 framing bytes, so Arg(16) carries 14 data bytes. The filler
    // is below 0x80, as SysEx data must be.
    std::vector<uint8_t> sysex(static_cast<size_t>(state.range(0)), 0x10);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    CMidiMessage message;
    for (auto _ : state) {
        message.SetData(sysex.data(), static_cast<int>(sysex.size()), true);
        benchmark::DoNotOptimize(message.Bytes());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MidiLongMessageReused)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
