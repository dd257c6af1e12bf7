// The pitch quantizer's note-on with the longest walk, an MPE note-on while 15 member channels
// are busy, and the process context of one block. A 64-sample block at 48 kHz lasts 1.33 ms.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiOutput/MpeNoteOutput.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/NorvaDSP.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace vst3;

namespace {

const testsupport::TempHome home;

Event note(uint16_t type, int16_t channel, int16_t pitch, int32_t noteId)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.flags = 0xC000;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {channel, pitch, 0.0f, 0.7f, 0, noteId};
    else
        e.noteOff = {channel, pitch, 0.5f, noteId, 0.0f};
    return e;
}

// Every key moves up: a note-on walks the longest way (15 keys) and is dropped.
void BM_QuantizedNoteOnLongestWalk(benchmark::State& state)
{
    TransportState transport;
    EventPool pool;
    PitchQuantizer quantizer(&transport, &pool);
    quantizer.setScale(0, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    int16_t pitch = 0;
    for (auto _ : state) {
        Event e = note(Event::kNoteOnEvent, 0, pitch, -1);
        benchmark::DoNotOptimize(quantizer.processEvents(e));
        pitch = static_cast<int16_t>((pitch + 7) % 100);
    }
}
BENCHMARK(BM_QuantizedNoteOnLongestWalk);

// One key kept per octave: note-ons walk up to eleven keys and are recorded.
void BM_QuantizedNoteOnRecorded(benchmark::State& state)
{
    TransportState transport;
    EventPool pool;
    PitchQuantizer quantizer(&transport, &pool);
    quantizer.setScale(0, {3, 3, 3, 0, 3, 3, 3, 3, 3, 3, 3, 3});
    int16_t pitch = 0;
    int32_t count = 0;
    for (auto _ : state) {
        Event e = note(Event::kNoteOnEvent, 0, pitch, -1);
        benchmark::DoNotOptimize(quantizer.processEvents(e));
        pitch = static_cast<int16_t>((pitch + 1) % 100);
        if (++count == 60000) {
            count = 0;
            quantizer.resetState();
        }
    }
}
BENCHMARK(BM_QuantizedNoteOnRecorded);

// Each member channel holds a note with expression; a note-on (and its note-off) chooses among them.
void BM_MpeNoteOnBusyChannels(benchmark::State& state)
{
    MpeNoteOutput output(true);
    IPtr<EventList> list = IPtr<EventList>::adopt(new EventList(64));
    for (int16_t i = 0; i < 15; ++i) {
        Event on = note(Event::kNoteOnEvent, 0, static_cast<int16_t>(40 + i), 100 + i);
        output.send(on, list.get());
        Event bend;
        std::memset(&bend, 0, sizeof bend);
        bend.type = Event::kNoteExpressionValueEvent;
        bend.noteExpressionValue = {2, 100 + i, 0.6};
        output.send(bend, list.get());
        list->clear();
    }
    for (auto _ : state) {
        Event on = note(Event::kNoteOnEvent, 0, 80, 7);
        output.send(on, list.get());
        Event off = note(Event::kNoteOffEvent, 0, 80, 7);
        output.send(off, list.get());
        list->clear();
    }
}
BENCHMARK(BM_MpeNoteOnBusyChannels);

// A playing host context, with a jump every fourth block.
void BM_HandleProcessContext(benchmark::State& state)
{
    auto host = IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Bench"));
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->initialize(host->unknown());
    ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
    dsp->setupProcessing(setup);
    HostProcessData block({}, {2}, 64);
    ProcessContext& c = block.context();
    c.state = ProcessContext::kPlaying | ProcessContext::kTempoValid |
              ProcessContext::kProjectTimeMusicValid | ProcessContext::kCycleValid;
    c.tempo = 120.0;
    c.cycleEndMusic = 16.0;
    block.data().processContext = &c;
    block.beginBlock(64);
    int64_t i = 0;
    for (auto _ : state) {
        c.projectTimeMusic = (i % 4 == 3) ? 8.0 : static_cast<double>(i % 64) * 0.0667;
        dsp->handleProcessContext(block.data());
        ++i;
    }
    dsp->terminate();
}
BENCHMARK(BM_HandleProcessContext);

}  // namespace

BENCHMARK_MAIN();
