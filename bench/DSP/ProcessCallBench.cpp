// The process call without voices: per output sample at host blocks of 32, 128 and 512, idle and
// with host notes, multi-point automation and controller parameters in every block; and one step
// of the MIDI chain with 0 and 64 events due at that position; the arpeggiator's and the clip
// player's blocks in the chain; and the store of one block into the process load's ring, which
// every call makes. One sample at 48 kHz is 20.8 µs.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/DSP/DenseClip.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Math/TransportState.h"
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/Core/Math/CurveShapeTable.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/ProcessLoad.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>

using namespace vst3;

namespace {

const testsupport::TempHome home;

Event note(uint16_t type, int32_t offset, int16_t pitch, int32_t noteId)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.sampleOffset = offset;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {0, pitch, 0.0f, 0.7f, 0, noteId};
    else
        e.noteOff = {0, pitch, 0.5f, noteId, 0.0f};
    return e;
}

// A transport at 120 BPM and 48 kHz.
TransportState transportAt120()
{
    TransportState transport;
    transport.sampleRate = 48000.0;
    transport.samplesPerBeat = 24000.0;
    transport.beatsPerSample = 1.0 / 24000.0;
    return transport;
}

struct Receiver : IEventReceiver
{
    void receive(PoolEventRef&& event) override
    {
        ++count;
        event.reset();
    }
    int64_t count = 0;
};

// Arguments: block length, and 1 for 32 host notes and automation of three parameters per block.
void BM_ProcessCall(benchmark::State& state)
{
    const auto n = static_cast<int32>(state.range(0));
    const bool busy = state.range(1) != 0;
    auto host = IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Bench"));
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->initialize(host->unknown());
    ProcessSetup setup{kRealtime, kSample32, n, 48000.0};
    dsp->setupProcessing(setup);
    dsp->setActive(true);
    dsp->setProcessing(true);
    HostProcessData block({}, {2}, n);
    int32_t id = 0;
    for (auto _ : state) {
        block.beginBlock(n);
        block.inputEvents().clear();
        block.inputChanges().clearQueue();
        if (busy) {
            for (int32_t i = 0; i < 16; ++i) {
                Event on = note(Event::kNoteOnEvent, (i * n) / 16, static_cast<int16_t>(40 + i), id + i);
                Event off =
                    note(Event::kNoteOffEvent, (i * n) / 16, static_cast<int16_t>(40 + i), id + i - 16);
                block.inputEvents().addEvent(on);
                block.inputEvents().addEvent(off);
            }
            id += 16;
            int32 index = 0;
            IParamValueQueue* volume = block.inputChanges().addParameterData(
                makeParamID("Global", 0, NorvaDSP::kParamMasterVolume), index);
            volume->addPoint(0, 0.5, index);
            volume->addPoint(n - 1, 0.6, index);
            block.inputChanges()
                .addParameterData(makeParamID("LFO", 0, 1), index)
                ->addPoint(n / 2, 0.3, index);
            block.inputChanges().addParameterData(516000001u, index)->addPoint(n / 3, 0.75, index);
        }
        dsp->process(block.data());
        benchmark::DoNotOptimize(block.output(0, 0)[n - 1]);
    }
    state.counters["ns/sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dsp->setProcessing(false);
    dsp->setActive(false);
    dsp->terminate();
}
BENCHMARK(BM_ProcessCall)->ArgsProduct({{32, 128, 512}, {0, 1}});

// The smoothed load and the ring entry of one block, as the process call stores them.
void BM_ProcessLoadRecord(benchmark::State& state)
{
    ProcessLoad load;
    int64_t microseconds = 0;
    for (auto _ : state) {
        load.record(128, 48000.0, microseconds);
        microseconds = (microseconds + 7) & 1023;
    }
    benchmark::DoNotOptimize(load.averageLoad());
}
BENCHMARK(BM_ProcessLoadRecord)->Unit(benchmark::kNanosecond);

// One chain step: with no event due, averaged over a block of 1,024 positions; with 64 events due
// at the step's position (made and routed outside the timing).
void BM_MidiChainStep(benchmark::State& state)
{
    const auto due = static_cast<int32_t>(state.range(0));
    const int32_t steps = due == 0 ? 1024 : 1;
    TransportState transport;
    EventPool pool;
    MidiProcessor clip(&transport, &pool);
    MidiProcessor arp(&transport, &pool);
    MidiProcessor quantizer(&transport, &pool);
    MidiProcessorHandler chain(&transport, &pool);
    chain.install(&clip, &arp, &quantizer);
    Receiver receiver;
    transport.blockLength = steps;
    int32_t id = 0;
    for (auto _ : state) {
        chain.beginBlock(&receiver);
        for (int32_t i = 0; i < due; ++i)
            chain.receive(pool.allocate(note(i % 2 ? Event::kNoteOffEvent : Event::kNoteOnEvent, 0,
                                             static_cast<int16_t>(i / 2), id + i / 2)));
        id += due;
        const auto start = std::chrono::steady_clock::now();
        for (int32_t s = 0; s < steps; ++s)
            chain.runAtSample(&receiver, s);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / steps);
        chain.endBlock(&receiver);
    }
    benchmark::DoNotOptimize(receiver.count);
}
BENCHMARK(BM_MidiChainStep)->Arg(0)->Arg(64)->UseManualTime()->Unit(benchmark::kNanosecond);

// A pattern clip of 16 steps over four clip beats (rows spread over the held notes) with pan,
// pressure and volume lists, a strum row, a velocity row and mod-wheel, pitch-bend and macro lanes.
std::shared_ptr<MidiClip> sixteenStepPattern()
{
    nlohmann::json notes = nlohmann::json::array();
    notes.push_back({{"noteNum", -26}, {"timeStamp", 0.0}, {"length", 4.0}, {"strumType", "Down"}});
    notes.push_back({{"noteNum", -25}, {"timeStamp", 0.0}, {"length", 2.0}});
    for (int32_t k = 0; k < 16; ++k)
        notes.push_back({{"noteNum", (k * 5) % 32}, {"timeStamp", k * 0.25}, {"length", 0.2}});
    auto clip = std::make_shared<MidiClip>();
    clip->fromJson(
        {{"regionStartBeats", 0.0}, {"regionEndBeats", 4.0}, {"regionOffsetBeats", 0.0}, {"notes", notes}});
    // Each step's pan and pressure move through it; its volume holds.
    for (const MidiClip::TimelineItem& item : clip->timeline)
        if (item.kind == MidiClip::kNoteOnItem && item.note->noteNum >= -24) {
            item.note->expressionEvents.edit(0) = {AutomationEvent{0.0, 0.25}};
            item.note->expressionEvents.edit(1) = {AutomationEvent{0.0, 0.1}, AutomationEvent{0.2, 0.9}};
            item.note->expressionEvents.edit(4) = {AutomationEvent{0.05, 0.3}, AutomationEvent{0.15, 0.7}};
        }
    for (const int lane : {1, 129, 132})
        clip->lanes[static_cast<size_t>(lane)] = std::make_unique<AutomationPoints>(
            AutomationPoints{{0.0, 0.2}, {1.0, 0.9}, {2.5, 0.4}, {4.0, 0.1}});
    return clip;
}

// The arpeggiator in the chain with 64 keys pressed (32 held, the cap): the step engine's Up at 1/32,
// Chord at 1/16 over three octaves (96 notes a step), and the 16-step pattern above at four clip
// beats per song beat with "MIDI Out" on. Arguments: 0 Up, 1 Chord, 2 pattern; block length. Time
// per block at 48 kHz, and per sample.
void BM_ArpChainBlock(benchmark::State& state)
{
    const bool chordShape = state.range(0) == 1;
    const bool pattern = state.range(0) == 2;
    const auto n = static_cast<int32_t>(state.range(1));
    TransportState transport = transportAt120();
    EventPool pool;
    ClipPlayer player(&transport, &pool);
    Arp arp(&transport, &pool, nullptr);
    PitchQuantizer quantizer(&transport, &pool);
    MidiProcessorHandler chain(&transport, &pool);
    chain.install(&player, &arp, &quantizer);
    arp.setParamNormalized(Arp::kParamEnabled, 1.0, 0);
    ArpClipModule& slot = arp.clip(0);
    const auto set = [&](int32_t index, double plain) {
        slot.setParamNormalized(index, plainToNormalized(plain, slot.param(index).spec), 0);
    };
    if (pattern) {
        CurveShapeTable::instance();
        slot.clip = sixteenStepPattern();
        set(ArpClipModule::kParamShape, kArpPattern);
        slot.setParamNormalized(ArpClipModule::kParamRate, 27.0 / 42.0, 0);
        arp.sendsToMidiOutput = true;
    } else if (chordShape) {
        set(ArpClipModule::kParamShape, kArpChord);
        set(ArpClipModule::kParamTransposeShape, kArpChord);
        set(ArpClipModule::kParamTransposeRange, 2);
        set(ArpClipModule::kParamTransposeShift, 12);
    } else {
        slot.setParamNormalized(ArpClipModule::kParamRate, 15.0 / 26.0, 0);
    }
    Receiver receiver;
    transport.blockLength = n;
    chain.beginBlock(&receiver);
    for (int16_t k = 0; k < 64; ++k)
        chain.receive(pool.allocate(note(Event::kNoteOnEvent, 0, static_cast<int16_t>(30 + k), k)));
    const auto runBlock = [&] {
        for (int32_t s = 0; s < n; ++s) {
            chain.runAtSample(&receiver, s);
            transport.position += transport.beatsPerSample;
            transport.swungPosition = transport.position;
        }
        chain.endBlock(&receiver);
        chain.beginBlock(&receiver);
    };
    runBlock();
    for (auto _ : state)
        runBlock();
    benchmark::DoNotOptimize(receiver.count);
    state.counters["ns/sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArpChainBlock)->ArgsProduct({{0, 1, 2}, {128, 512}})->Unit(benchmark::kNanosecond);

}  // namespace

namespace {

struct LaneSink : ClipPlayerAutomationHandler
{
    void applyClipAutomation(int32_t, double value) override { sum += value; }
    double sum = 0.0;
};

// The clip player in the chain at 120 BPM, 48 kHz: idle (on, nothing playing), or 16 running plays
// (the twelve slots in Normal and four span copies of slot 0) of 64 dense notes and 8 lanes each,
// with "MIDI Out" on. Arguments: 0 idle, 1 playing; block length. Time per block, and per sample.
void BM_ClipChainBlock(benchmark::State& state)
{
    const bool playing = state.range(0) != 0;
    const auto n = static_cast<int32_t>(state.range(1));
    TransportState transport = transportAt120();
    transport.playing = true;
    EventPool pool;
    ClipPlayer player(&transport, &pool);
    Arp arp(&transport, &pool, nullptr);
    PitchQuantizer quantizer(&transport, &pool);
    MidiProcessorHandler chain(&transport, &pool);
    chain.install(&player, &arp, &quantizer);
    LaneSink lanes;
    player.automationHandler = &lanes;
    player.sendsToMidiOutput = true;
    player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
    player.setParamNormalized(ClipPlayer::kParamMonoClipTrigger, 0.0, 0);
    for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot) {
        player.clip(slot).clip = denseClip(slot, 32);
        player.clip(slot).setParamNormalized(MidiClipModule::kParamLaunchQuantize, 0.0, 0);
    }
    player.transportStarted(true);
    if (playing) {
        for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot) {
            ClipLaunch launch;
            launch.slot = slot;
            launch.velocity = 0.8f;
            player.triggerClip(launch, true);
        }
        for (const int32_t key : {0, 4, 7, 12}) {
            ClipLaunch launch;
            launch.slot = 0;
            launch.velocity = 0.8f;
            launch.kind = ClipLaunch::kSpanPoly;
            launch.keyOffset = key;
            player.triggerClip(launch, true);
        }
    }
    Receiver receiver;
    transport.blockLength = n;
    const auto runBlock = [&] {
        chain.beginBlock(&receiver);
        for (int32_t s = 0; s < n; ++s) {
            chain.runAtSample(&receiver, s);
            transport.position += transport.beatsPerSample;
            transport.swungPosition = transport.position;
        }
        chain.endBlock(&receiver);
    };
    runBlock();
    if (playing && player.playCount() != 16)
        state.SkipWithError("not 16 plays");
    for (auto _ : state)
        runBlock();
    benchmark::DoNotOptimize(receiver.count);
    benchmark::DoNotOptimize(lanes.sum);
    state.counters["ns/sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClipChainBlock)->ArgsProduct({{0, 1}, {128, 512}})->Unit(benchmark::kNanosecond);

}  // namespace
