// Thousands of process calls through the host interface with notes, automation, controller
// parameters and queued messages, while another thread polls and sends: the audio thread makes no
// heap call and takes no mutex.
#include "AllocationCounter.h"
#include "ProcessorTestMessage.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/memorystream.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellDist.h"
#include "source/DSP/Effects/VellEQ.h"
#include "source/DSP/Effects/VellUtils.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/Core/Messages/AddressRegistry.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Wavetable/GranularOscState.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "tests/support/ScratchDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

using namespace vst3;

namespace {

Event note(uint16_t type, int32_t offset, int16_t pitch, int32_t noteId)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.sampleOffset = offset;
    e.flags = 0x8000;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {static_cast<int16_t>(pitch % 16), pitch, 0.0f, 0.7f, 0, noteId};
    else
        e.noteOff = {static_cast<int16_t>(pitch % 16), pitch, 0.5f, noteId, 0.0f};
    return e;
}

void addPoints(ParameterChanges& changes, ParamID id, std::initializer_list<std::pair<int32, double>> points)
{
    int32 index = 0;
    IParamValueQueue* queue = changes.addParameterData(id, index);
    for (const auto& [offset, value] : points)
        queue->addPoint(offset, value, index);
}

// A processor set up for blocks of up to `maxSamples` at 48 kHz through its host; process()
// sums the heap calls and locks of each process call, and the processor is stopped and terminated
// at the end.
class CountedProcessor
{
public:
    explicit CountedProcessor(int32 maxSamples)
    {
        EXPECT_EQ(dsp->initialize(host->unknown()), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, maxSamples, 48000.0};
        EXPECT_EQ(dsp->setupProcessing(setup), kResultOk);
    }
    ~CountedProcessor()
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }
    CountedProcessor(const CountedProcessor&) = delete;
    CountedProcessor& operator=(const CountedProcessor&) = delete;

    void start()
    {
        dsp->setActive(true);
        dsp->setProcessing(true);
    }
    void process(ProcessData& data)
    {
        IAudioProcessor* audio = dsp.get();
        const AllocationCount calls = heapCallsOf([&] { audio->process(data); });
        total_.allocations += calls.allocations;
        total_.frees += calls.frees;
        total_.mutexLocks += calls.mutexLocks;
    }
    void expectNoHeapCallsOrLocks() const
    {
        EXPECT_EQ(total_.allocations, 0);
        EXPECT_EQ(total_.frees, 0);
        EXPECT_EQ(total_.mutexLocks, 0);
    }

    testsupport::TempHome home;
    IPtr<vst3::hosting::HostApplication> host =
        IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Norva Test Host"));
    IPtr<NorvaDSP> dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));

private:
    AllocationCount total_;
};

// Starts a block of 128 samples that starts note b at `onset` and ends note b - 3 at `release`,
// the notes on `range` pitches from `lowest` up.
void beginNoteBlock(HostProcessData& block, int32_t b, int32_t onset, int32_t release, int16_t lowest,
                    int16_t range)
{
    block.beginBlock(128);
    block.inputEvents().clear();
    block.inputChanges().clearQueue();
    Event on = note(Event::kNoteOnEvent, onset, static_cast<int16_t>(lowest + b % range), b);
    Event off =
        note(Event::kNoteOffEvent, release, static_cast<int16_t>(lowest + (b + range - 3) % range), b - 3);
    block.inputEvents().addEvent(on);
    block.inputEvents().addEvent(off);
}

void setPlain(VellModule& module, int32_t index, double value)
{
    module.setParamNormalized(index, plainToNormalized(value, module.param(index).spec), 1);
}

// 32 voices at "High" with both filters off: the usual routing of the init sound.
void setUsualRouting(NorvaDSP& dsp)
{
    setPlain(dsp, NorvaDSP::kParamPolyCount, 32);
    setPlain(dsp, NorvaDSP::kParamOversampling, 1);
    for (int32_t f = 0; f < 2; ++f)
        dsp.voiceFilter(f).setParamNormalized(VellFilter::kParamEnable, 0.0, 1);
}

// 32 voices at "High" in 128-sample blocks of two new notes each (the pool of 32 fills, then voices
// are stolen) and a note-off every third block; automate(changes, b) adds block b's points. Answers
// the most voices that sounded.
template <typename Automate>
int32_t playThirtyTwoVoices(CountedProcessor& counted, int32_t blocks, Automate automate)
{
    NorvaDSP* dsp = counted.dsp.get();
    HostProcessData block({}, {2}, 128);
    int32_t sounding = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        block.beginBlock(128);
        block.inputEvents().clear();
        block.inputChanges().clearQueue();
        for (int32_t i = 0; i < 2; ++i) {
            Event on = note(Event::kNoteOnEvent, 17 * i + b % 50, static_cast<int16_t>(30 + (2 * b + i) % 64),
                            2 * b + i);
            block.inputEvents().addEvent(on);
        }
        if (b % 3 == 0) {
            Event off =
                note(Event::kNoteOffEvent, 90, static_cast<int16_t>(30 + (2 * b - 40) % 64), 2 * b - 40);
            block.inputEvents().addEvent(off);
        }
        automate(block.inputChanges(), b);
        counted.process(block.data());
        sounding = std::max(sounding, dsp->status().activeVoices);
    }
    return sounding;
}

std::vector<uint8_t> stateOf(NorvaDSP& dsp)
{
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
    EXPECT_EQ(dsp.getState(stream.get()), kResultOk);
    return {stream->bytes().begin(), stream->bytes().end()};
}

tresult loadState(NorvaDSP& dsp, const std::vector<uint8_t>& bytes)
{
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(bytes.data(), bytes.size()));
    return dsp.setState(stream.get());
}

// A sound that differs from the init sound wherever a load rebuilds what the audio thread reads:
// three oscillators with unison voices, both filters on with types of their own models, "Ultra",
// another tuning reference, MPE, a modulation slot and three effects.
void editLoadedSound(NorvaDSP& dsp)
{
    setPlain(dsp, NorvaDSP::kParamPolyCount, 32);
    setPlain(dsp, NorvaDSP::kParamOversampling, 2);
    setPlain(dsp, NorvaDSP::kParamGlobalTuning, 432);
    for (int32_t k = 0; k < OscState::kNumMainSlots; ++k) {
        dsp.oscillator(k).setParamNormalized(OscState::kParamEnable, 1.0, 1);
        dsp.oscillator(k).setParamNormalized(OscState::kParamUnison, 0.2, 1);
    }
    for (int32_t f = 0; f < 2; ++f) {
        dsp.voiceFilter(f).setParamNormalized(VellFilter::kParamEnable, 1.0, 1);
        dsp.voiceFilter(f).setParamNormalized(VellFilter::kParamType, (40 + 30 * f) / 106.0, 1);
    }
    ModSlot& slot = dsp.modMatrix().slot(0);
    slot.setSource(6);  // LFO 1
    slot.setParamNormalized(ModSlot::kParamAmount, 0.5, 1);
    slot.setDestination(&dsp.voiceFilter(0), VellFilter::kParamFreq);
    dsp.setMPEEnabled(true);
    for (const int32_t type : {kFXFilter, kFXDistortion, kFXReverb}) {
        const FXRackMessageRecord record =
            fxRackRecord(FXRackMessageRecord::kInsert, 0, dsp.fxRack(0).entryCount(), type, -1);
        ASSERT_EQ(dsp.notify(TestMessage("FXRackMessage").record("FXRackMessage", record).get()), kResultOk);
    }
}

// Blocks of 128 samples with a note-on, a note-off and filter automation in each, the oversampling
// and the tuning reference automated now and then; the poll of the message thread in between when
// asked.
void playAroundLoads(CountedProcessor& counted, int32_t blocks, bool poll)
{
    HostProcessData block({}, {2}, 128);
    for (int32_t b = 0; b < blocks; ++b) {
        beginNoteBlock(block, b, b % 64, 100, 36, 48);
        addPoints(block.inputChanges(), makeParamID("VoiceFilter", b % 2, VellFilter::kParamFreq),
                  {{8, 0.3 + 0.002 * (b % 100)}});
        if (b % 20 == 10) {
            addPoints(block.inputChanges(), makeParamID("Global", 0, NorvaDSP::kParamOversampling),
                      {{0, (b / 20 % 3) * 0.5}});
            addPoints(block.inputChanges(), makeParamID("Global", 0, NorvaDSP::kParamGlobalTuning),
                      {{0, 0.4 + 0.01 * (b / 20 % 10)}});
        }
        counted.process(block.data());
        if (poll && b % 4 == 3)
            counted.dsp->answerPollForMessages();
    }
}

}  // namespace

TEST(RealtimeAllocation, TheMutexCounterSeesLocks)
{
    std::mutex mutex;
    const AllocationCount calls = heapCallsOf([&] { std::lock_guard lock(mutex); });
    EXPECT_EQ(calls.mutexLocks, 1);
}

TEST(RealtimeAllocation, ProcessCallsWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(256);
    NorvaDSP* dsp = counted.dsp.get();
    counted.start();
    dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);  // MIDI output of the synth

    // The message thread: queued edits and polls while the audio thread runs.
    std::vector<TestMessage> messages;
    messages.push_back(std::move(
        TestMessage("PrivateParamChange").record("PrivateParamChange", privateChange("Global", 0, 0, 0.6))));
    messages.push_back(std::move(
        TestMessage("PrivateParamChange").record("PrivateParamChange", privateChange("LFO", 2, 12, 0.25))));
    // Editor steps of a cutoff, back and forth: they glide.
    for (const double cutoff : {0.4, 0.6})
        messages.push_back(
            std::move(TestMessage("PrivateParamChange")
                          .record("PrivateParamChange", privateChange("VoiceFilter", 0, 3, cutoff))));
    messages.push_back(std::move(TestMessage("MIDILearn").integer("ParamID", 7002000).integer("CCNum", 74)));
    std::atomic<bool> stop{false};
    std::thread messageThread([&] {
        while (!stop.load()) {
            for (const TestMessage& message : messages)
                dsp->notify(message.get());
            dsp->answerPollForMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    HostProcessData block({}, {2}, 256);
    ProcessContext& context = block.context();
    context.state =
        ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    context.tempo = 120.0;
    for (int32_t b = 0; b < 4000; ++b) {
        const int32 n = b % 7 == 0 ? 0 : 32 << (b % 4);  // 0, 64, 128, 256 and 32 samples
        block.beginBlock(n);
        block.inputEvents().clear();
        block.inputChanges().clearQueue();
        const int16_t pitch = static_cast<int16_t>(36 + b % 48);
        Event on = note(Event::kNoteOnEvent, b % 16, pitch, b);
        Event off = note(Event::kNoteOffEvent, 20 + b % 9, static_cast<int16_t>(36 + (b + 47) % 48), b - 1);
        block.inputEvents().addEvent(on);
        block.inputEvents().addEvent(off);
        // A volume given with the note-on, read at the voice's start.
        Event volume{};
        volume.type = Event::kNoteExpressionValueEvent;
        volume.sampleOffset = on.sampleOffset;
        volume.noteExpressionValue.typeId = 0;
        volume.noteExpressionValue.noteId = b;
        volume.noteExpressionValue.value = (b % 10) * 0.1;
        block.inputEvents().addEvent(volume);
        addPoints(block.inputChanges(), makeParamID("Global", 0, NorvaDSP::kParamMasterVolume),
                  {{0, 0.4}, {10, 0.5 + 0.001 * (b % 100)}, {30, 0.45}});
        addPoints(block.inputChanges(), makeParamID("Oscillator", 0, 1), {{5, (b % 10) * 0.1}});
        addPoints(block.inputChanges(), 516000001u, {{0, 0.5}, {12, 0.75}, {200, 0.25}});
        addPoints(block.inputChanges(), 500000000u + 74u, {{3, 0.6}});
        context.projectTimeMusic = b * 0.25;
        counted.process(block.data());
    }
    stop.store(true);
    messageThread.join();
    counted.expectNoHeapCallsOrLocks();
    EXPECT_EQ(dsp->droppedEventCount(), 0u);
}

// The block ring the editor's load graph reads: every call stores its block, empty ones too, and
// the store is as free of heap calls and locks as the rest of the call.
TEST(RealtimeAllocation, BlockRingStoresWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(256);
    counted.start();
    const ProcessLoad& ring = counted.dsp->status().processLoad;
    HostProcessData block({}, {2}, 256);
    block.beginBlock(64);
    counted.process(block.data());  // the first call may set things up
    const int32_t first = ring.writeIndex();
    const int32_t blocks = ProcessLoad::kRingSize + 3;  // wraps
    for (int32_t b = 0; b < blocks; ++b) {
        block.beginBlock(b % 5 == 0 ? 0 : b % 64);
        counted.process(block.data());
    }
    counted.expectNoHeapCallsOrLocks();
    EXPECT_EQ(ring.writeIndex(), (first + blocks) % ProcessLoad::kRingSize);
    for (int32_t back = 1; back <= ProcessLoad::kRingSize; ++back) {
        const int32_t b = blocks - back;
        EXPECT_EQ(ring.entry(first + b).frames, b % 5 == 0 ? 0 : b % 64) << b;
    }
}

// 32 voices of three wavetable oscillators with 16 unison voices each at "High", the noise, the
// sub and both filters: note-ons that steal and glide ("Porta Always"), note-offs, a sweep of
// oscillator, noise, filter, envelope and glide time automation (filter types whose models the
// voices must ask for), every block rendered.
TEST(RealtimeAllocation, ThirtyTwoHeavyVoicesWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    setPlain(*dsp, NorvaDSP::kParamPolyCount, 32);
    setPlain(*dsp, NorvaDSP::kParamOversampling, 1);
    setPlain(*dsp, NorvaDSP::kParamPortaAlways, 1);
    for (int32_t k = 0; k < OscState::kNumSlots; ++k) {
        dsp->oscillator(k).setParamNormalized(OscState::kParamEnable, 1.0, 1);
        if (k < OscState::kNumMainSlots)
            dsp->oscillator(k).setParamNormalized(OscState::kParamUnison, 1.0, 1);
    }
    for (int32_t f = 0; f < 2; ++f) {
        dsp->voiceFilter(f).setParamNormalized(VellFilter::kParamEnable, 1.0, 1);
        dsp->routingSlot(5 + f).setParamNormalized(1 + f, 0.5, 1);  // filter f sends to FX bus f + 1
    }
    // The source meters on, as an open editor asks for them.
    ASSERT_EQ(dsp->notify(TestMessage("MeteringFlags").integer("Value", 2).get()), kResultOk);
    counted.start();

    const int32_t sounding = playThirtyTwoVoices(counted, 600, [](ParameterChanges& changes, int32_t b) {
        addPoints(changes, makeParamID("Oscillator", b % 3, 1), {{0, 0.5}, {64, 0.3 + 0.001 * b}});
        addPoints(changes, makeParamID("WTOsc", 0, 6), {{32, (b % 20) * 0.05}});
        addPoints(changes, makeParamID("Env", 0, 3), {{8, 0.5 + 0.0005 * b}});
        addPoints(changes, makeParamID("Global", 0, NorvaDSP::kParamPortamentoTime),
                  {{16, 0.3 + 0.0004 * (b % 50)}});
        addPoints(changes, makeParamID("NoiseOsc", 3, 5), {{4, (b % 10) * 0.1}});
        addPoints(changes, makeParamID("VoiceFilter", b % 2, 3), {{16, 0.2 + 0.001 * b}});
        if (b % 50 == 0)
            addPoints(changes, makeParamID("VoiceFilter", 0, 2), {{0, (b / 50) * 9 / 106.0}});
    });
    counted.expectNoHeapCallsOrLocks();
    EXPECT_EQ(sounding, 32);
}

// The usual routing at "High" (filters off, both filters to Master through envelope 1), which
// sums the voices in registers: 32 voices of two oscillators between the filter inputs, starts,
// steals, releases and a moving balance, every block rendered.
TEST(RealtimeAllocation, UsualRoutingVoicesWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    setUsualRouting(*dsp);
    for (int32_t k = 0; k < 2; ++k)
        dsp->oscillator(k).setParamNormalized(OscState::kParamEnable, 1.0, 1);
    setPlain(dsp->routingSlot(1), 3, 0);                // oscillator B into the filters
    dsp->routingSlot(1).setParamNormalized(0, 0.7, 1);  // with this balance
    counted.start();

    const int32_t sounding = playThirtyTwoVoices(counted, 150, [](ParameterChanges& changes, int32_t b) {
        addPoints(changes, makeParamID("RoutingSlot", 0, 0), {{8, (b % 10) * 0.1}});
    });
    counted.expectNoHeapCallsOrLocks();
    EXPECT_EQ(sounding, 32);
}

// Two multisample slots of 32 voices with loops, a release region, round robin and choke groups,
// one slot straight to the output so that its players end the voices; notes start, end, steal and
// choke each other in every block.
TEST(RealtimeAllocation, MultisampleVoicesWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    setUsualRouting(*dsp);
    const std::string folder = testsupport::scratchDir("norva_multisample_allocation_").string();
    std::vector<float> frames(6000);
    for (size_t t = 0; t < frames.size(); ++t)
        frames[t] = float(0.3 * std::sin(0.05 * double(t)));
    const float* channels[] = {frames.data()};
    ASSERT_EQ(mus_write(folder + "/s.wav", 44100, 1, kSampleFloat32LE, kHeaderRiff, channels,
                        int64_t(frames.size()), nullptr, nullptr, 0),
              0);
    std::ofstream(folder + "/set.sfz") << "<region> sample=s.wav lokey=0 hikey=60 loop_mode=loop_continuous "
                                          "loop_start=100 loop_end=5000 group=1 off_by=2\n"
                                          "<region> sample=s.wav trigger=release ampeg_release=0.05\n"
                                          "<group> seq_length=2 lokey=61 hikey=127 group=2\n"
                                          "<region> sample=s.wav seq_position=1\n"
                                          "<region> sample=s.wav seq_position=2 transpose=12\n";
    for (int32_t k = 0; k < 2; ++k) {
        OscState& slot = dsp->oscillator(k);
        slot.setParamNormalized(OscState::kParamEnable, 1.0, 1);
        setPlain(slot, OscState::kParamType, 1.0);
        slot.setParamNormalized(OscState::kParamUnison, k == 0 ? 0.2 : 0.0, 1);
        ASSERT_TRUE(slot.loadSample(1, folder + "/set.sfz", false, false, nullptr));
        slot.multiSample()->waitForLoading();
    }
    setPlain(dsp->routingSlot(0), 3, 1.0);  // oscillator A to the main output
    setPlain(dsp->routingSlot(0), 4, 0.0);  // not through envelope 1
    counted.start();

    const int32_t sounding = playThirtyTwoVoices(counted, 60, [](ParameterChanges&, int32_t) {});
    counted.expectNoHeapCallsOrLocks();
    EXPECT_GT(sounding, 8);
}

// Two granular slots of 32 voices, one with unison voices, jump start and up to 32 grains, the
// display voice's grains copied for the editor after every block; notes start, end and steal in
// every block.
TEST(RealtimeAllocation, GranularVoicesWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    setUsualRouting(*dsp);
    const std::string folder = testsupport::scratchDir("norva_granular_allocation_").string();
    std::vector<float> frames(20000);
    for (size_t t = 0; t < frames.size(); ++t)
        frames[t] = float(0.3 * std::sin(0.05 * double(t)));
    const float* channels[] = {frames.data()};
    ASSERT_EQ(mus_write(folder + "/s.wav", 44100, 1, kSampleFloat32LE, kHeaderRiff, channels,
                        int64_t(frames.size()), nullptr, nullptr, 0),
              0);
    for (int32_t k = 0; k < 2; ++k) {
        OscState& slot = dsp->oscillator(k);
        slot.setParamNormalized(OscState::kParamEnable, 1.0, 1);
        setPlain(slot, OscState::kParamType, 3.0);
        slot.setParamNormalized(OscState::kParamUnison, k == 0 ? 0.2 : 0.0, 1);
        GranularOscState& grains = *slot.granularState();
        grains.setParamNormalized(GranularOscState::kParamMaxNumGrains, 8.0 / 11.0, 1);
        grains.setParamNormalized(GranularOscState::kParamDensity, k == 0 ? 0.5 : 0.3, 1);
        grains.setParamNormalized(GranularOscState::kParamRandomPitch, 0.5, 1);
        ASSERT_TRUE(slot.loadSample(3, folder + "/s.wav", false, false, nullptr));
    }
    dsp->answerPollForMessages();  // the display voice's granular oscillators
    counted.start();

    const int32_t sounding = playThirtyTwoVoices(counted, 20, [](ParameterChanges&, int32_t) {});
    counted.expectNoHeapCallsOrLocks();
    EXPECT_GT(sounding, 8);
}

// Settled voices on the usual routing (one wavetable oscillator, filters off, sustain full,
// "High") skip the full walk: 32 of them between starts, steals, releases and volume and sustain
// changes that send them back to the full walk, alone and then with unison voices, every block
// rendered, the quiet stretches between the changes in steady runs.
// Also with LFO 1 moving oscillator A's fine pitch, whose runs step the LFO ahead.
TEST(RealtimeAllocation, SteadyVoicesWithoutHeapCallsOrLocks)
{
    for (const bool lfoOnFine : {false, true}) {
        SCOPED_TRACE(lfoOnFine);
        CountedProcessor counted(128);
        NorvaDSP* dsp = counted.dsp.get();
        setUsualRouting(*dsp);
        dsp->envelope(0).setParamNormalized(3, 1.0, 1);  // "Sustain"
        if (lfoOnFine) {
            ModSlot& slot = dsp->modMatrix().slot(0);
            slot.setSource(6);  // LFO 1
            slot.setParamNormalized(ModSlot::kParamAmount, 0.6, 1);
            slot.setDestination(&dsp->oscillator(0), OscState::kParamFine);
        }
        counted.start();

        int32_t steadySeen = 0;
        const int32_t sounding = playThirtyTwoVoices(counted, 150, [&](ParameterChanges& changes, int32_t b) {
            for (int32_t v = 0; v < 32; ++v)
                steadySeen += dsp->voice(v).steady.oscillator != nullptr ? 1 : 0;
            if (b % 10 == 5)
                addPoints(changes, makeParamID("Oscillator", 0, OscState::kParamVolume),
                          {{40, 0.5 + 0.002 * b}});
            if (b % 25 == 12)
                addPoints(changes, makeParamID("Env", 0, 3), {{8, 0.8}, {100, 1.0}});
            if (b == 75)  // unison voices from here on: the settled voices render their oscillator
                addPoints(changes, makeParamID("Oscillator", 0, OscState::kParamUnison), {{0, 0.3}});
        });
        counted.expectNoHeapCallsOrLocks();
        EXPECT_EQ(sounding, 32);
        EXPECT_GT(steadySeen, 0);
        EXPECT_GT(dsp->steadyRunSamples(), 0u);  // the quiet stretches were rendered ahead
    }
}

// Effects of all three racks modulated by a macro, LFOs and the mod wheel while every block starts
// a note (each new voice takes the focus and the effects rebind to it) and the macro and a slot's
// amount are automated: no heap call, no lock.
TEST(RealtimeAllocation, ModulatedEffectsFollowTheFocusVoiceWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    struct Insert
    {
        int32_t rack;
        int32_t type;
    };
    for (const Insert& insert : {Insert{0, kFXUtils}, Insert{0, kFXEQ}, Insert{0, kFXDistortion},
                                 Insert{1, kFXFilter}, Insert{2, kFXUtils}}) {
        const FXRackMessageRecord record =
            fxRackRecord(FXRackMessageRecord::kInsert, insert.rack, dsp->fxRack(insert.rack).entryCount(),
                         insert.type, -1);
        ASSERT_EQ(dsp->notify(TestMessage("FXRackMessage").record("FXRackMessage", record).get()), kResultOk);
    }
    struct Connection
    {
        int32_t source;  // macro 1, LFO 1, LFO 2, mod wheel
        VellFX* effect;
        int32_t param;
    };
    const Connection connections[] = {{25, dsp->fxRack(0).module(0), VellUtils::kParamLevelOut},
                                      {6, dsp->fxRack(0).module(1), VellEQ::kParamGain1},
                                      {7, dsp->fxRack(0).module(2), VellDist::kParamDrive},
                                      {1, dsp->fxRack(1).module(0), VellFilter::kParamFreq},
                                      {6, dsp->fxRack(2).module(0), VellUtils::kParamWidth}};
    for (int32_t k = 0; k < 5; ++k) {
        ModSlot& slot = dsp->modMatrix().slot(k);
        ASSERT_NE(connections[k].effect, nullptr);
        slot.setSource(connections[k].source);
        slot.setParamNormalized(ModSlot::kParamAmount, 0.75, 1);
        slot.setDestination(connections[k].effect, connections[k].param);
    }
    ASSERT_EQ(dsp->modMatrix().effectDestinationCount(), 5);
    counted.start();

    HostProcessData block({}, {2}, 128);
    for (int32_t b = 0; b < 400; ++b) {
        beginNoteBlock(block, b, b % 100, 110, 40, 40);
        addPoints(block.inputChanges(), makeParamID("Macro", 0, 0), {{0, (b % 10) * 0.1}, {64, 0.5}});
        addPoints(block.inputChanges(), makeParamID("ModSlot", 1, ModSlot::kParamAmount),
                  {{32, (b % 7) / 7.0}});
        counted.process(block.data());
    }
    counted.expectNoHeapCallsOrLocks();
    EXPECT_NE(dsp->modMatrix().evaluationVoice(), 0);
}

// A clip recorded while the editor starts, restarts and stops the recording, hands over recording
// copies, records automation and polls: the clip player observes notes, expressions, pressure and
// controllers (with MPE off, then on) and stamps its events without heap calls or locks.
TEST(RealtimeAllocation, ClipRecordingWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    counted.start();

    ClipRecordEvent automation;
    automation.clip = 3;
    automation.lane = 134;
    automation.position = -1.0;
    std::vector<TestMessage> messages;
    for (int32_t request : {3, -3, 3, 5, -2, -1, 3})
        messages.push_back(std::move(TestMessage("ClipPlayer").integer("RecordingClipID", request)));
    messages.push_back(std::move(TestMessage("ClipPlayer").integer("RecordingParamDest", 134)));
    messages.push_back(std::move(TestMessage("ClipPlayer").record("ClipRecordEvent", automation)));
    const nlohmann::json copy = {{"regionEndBeats", 8.0},
                                 {"notes", {{{"noteNum", 60}, {"timeStamp", 0.0}, {"length", 1.0}}}}};

    HostProcessData block({}, {2}, 128);
    const auto run = [&](int32_t blocks) {
        std::atomic<bool> stop{false};
        std::thread messageThread([&] {
            for (size_t i = 0; !stop.load(); ++i) {
                dsp->notify(messages[i % messages.size()].get());
                if (i % 5 == 0) {
                    auto* clip = new MidiClip;
                    clip->fromJson(copy);
                    const AddressRegistry::Offer offer =
                        AddressRegistry::global().offer(clip, AddressKind::MidiClip);
                    ClipLoadData load;
                    load.fill({}, "ClipPlayer", ClipPlayer::kRecordingClipSlot, false, true);
                    load.clip = reinterpret_cast<uintptr_t>(clip);
                    dsp->notify(TestMessage("ClipLoadData").record("ClipLoadData", load).get());
                    if (!offer.wasClaimed())
                        delete clip;
                }
                dsp->answerPollForMessages();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        for (int32_t b = 0; b < blocks; ++b) {
            block.beginBlock(b % 5 == 0 ? 0 : 128);
            block.inputEvents().clear();
            block.inputChanges().clearQueue();
            const auto pitch = static_cast<int16_t>(48 + b % 24);
            Event on = note(Event::kNoteOnEvent, 2, pitch, b);
            Event off = note(Event::kNoteOffEvent, 90, pitch, b);
            Event expression{};
            expression.type = Event::kNoteExpressionValueEvent;
            expression.sampleOffset = 10;
            expression.noteExpressionValue = {static_cast<uint32_t>(b % 6), b, (b % 10) * 0.1};
            Event pressure{};
            pressure.type = Event::kPolyPressureEvent;
            pressure.sampleOffset = 20;
            pressure.polyPressure = {0, pitch, 0.5f, b % 2 == 0 ? b : -1};
            for (Event* e : {&on, &expression, &pressure, &off})
                block.inputEvents().addEvent(*e);
            const auto channel = static_cast<uint32_t>(b % 4);
            for (uint32_t controller : {1u, 10u, 70u, 74u, 102u, 128u, 129u})
                addPoints(block.inputChanges(), 500000000u + channel * 1000000u + controller,
                          {{5, (b % 8) / 7.0}, {60, 0.5}});
            counted.process(block.data());
        }
        stop.store(true);
        messageThread.join();
    };
    run(400);
    dsp->setMPEEnabled(true);
    run(400);
    counted.expectNoHeapCallsOrLocks();
}

// Each block publishes the clip slots' live offsets, the beat position and the arpeggiator's
// pattern position for the editor, without heap calls or locks.
TEST(RealtimeAllocation, PublishedClipOffsetsAndPositionsWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    const NorvaDSPSharedData& shared = dsp->sharedData();
    ASSERT_NE(shared.clipLiveRegionOffsets, nullptr);
    ASSERT_NE(shared.beatPosition, nullptr);
    ASSERT_NE(shared.arpPatternPosition, nullptr);
    counted.start();
    HostProcessData block({}, {2}, 128);
    for (int32_t b = 0; b < 200; ++b) {
        beginNoteBlock(block, b, 2, 90, 48, 24);
        counted.process(block.data());
    }
    counted.expectNoHeapCallsOrLocks();
    for (int32_t slot = 0; slot < 12; ++slot)
        EXPECT_EQ(shared.clipLiveRegionOffsets[slot].load(), dsp->clipPlayer().clip(slot).startOffset)
            << slot;
    EXPECT_TRUE(std::isfinite(shared.beatPosition->load()));
    EXPECT_EQ(shared.arpPatternPosition->load(), -1.0);
}

// Sounds loaded between blocks, each way: the blocks after a load play the loaded sound (filter
// models, effects, oscillators and rates that the load replaced) without heap calls or locks.
TEST(RealtimeAllocation, StateLoadsBetweenBlocksWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    const std::vector<uint8_t> initSound = stateOf(*dsp);
    editLoadedSound(*dsp);
    const std::vector<uint8_t> editedSound = stateOf(*dsp);
    ASSERT_EQ(loadState(*dsp, initSound), kResultOk);
    counted.start();

    for (const std::vector<uint8_t>* sound : {&editedSound, &initSound, &editedSound, &editedSound}) {
        ASSERT_EQ(loadState(*dsp, *sound), kResultOk);
        playAroundLoads(counted, 60, true);
    }
    counted.expectNoHeapCallsOrLocks();
    EXPECT_EQ(dsp->fxRack(0).entryCount(), 3);
    EXPECT_GT(dsp->status().activeVoices, 0);
}

// The message thread loads one sound after the other while the audio thread renders: blocks that
// find the engine held stay silent and keep their input, the others play; neither makes a heap
// call or takes a lock.
TEST(RealtimeAllocation, StateLoadsDuringBlocksWithoutHeapCallsOrLocks)
{
    CountedProcessor counted(128);
    NorvaDSP* dsp = counted.dsp.get();
    const std::vector<uint8_t> initSound = stateOf(*dsp);
    editLoadedSound(*dsp);
    const std::vector<uint8_t> editedSound = stateOf(*dsp);
    counted.start();

    std::atomic<bool> stop{false};
    std::atomic<int32_t> loads{0};
    std::thread messageThread([&] {
        for (int32_t i = 0; !stop.load(); ++i) {
            EXPECT_EQ(loadState(*dsp, i % 2 == 0 ? initSound : editedSound), kResultOk);
            loads.fetch_add(1);
            dsp->answerPollForMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (loads.load() < 4)
        playAroundLoads(counted, 20, false);
    stop.store(true);
    messageThread.join();
    counted.expectNoHeapCallsOrLocks();
}
