// The audio-thread calls of the VST3 wrapper (BeginBlock, ProcessEvents, the process calls with
// their changes, events and output passing), run on the test modules under a counting global
// operator new: none may allocate, free or lock a mutex.

#include "../../DSP/AllocationCounter.h"
#include "BindingFixture.h"
#include "ProcessFixture.h"

#include "host/audio/EngineOutput.h"
#include "host/audio/guard/SEHandler.h"
#include "host/binding/engine/LumohostAudio.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/midi/messages/MidiMessage.h"
#include "tests/support/TempHome.h"
#include "host/binding/vst3/Vst3Midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace bindingtest;

namespace {

constexpr int kFrames = 256;

// An engine whose interfaces are the plain ones (their host callbacks do nothing).
class PlainEngine : public CPlugInHost
{
public:
    CPlugIn* NewPlugIn(const CCheckDll&, const char*) override { return new CSpecVst3PlugIn(this); }
    int GetCurrentSampleOffset() override { return sampleOffset; }
    int sampleOffset = 0;
};

}  // namespace

// Notes with their ids, three changes a block coming back as output changes, output events held
// over to the next block, and the process context refilled each block.
TEST(BindingProcessAllocation, TheInstrumentsBlocksWithNotesChangesAndOutputEvents)
{
    CSEHandler::PrepareThread();
    PlainEngine engine;
    CSpecVst3PlugIn* synth = WrapperOf(engine.Load(ModulePath("BindingModule").c_str(), kSynthClass.data()));
    ASSERT_NE(synth, nullptr);
    synth->SetBlockSize(kFrames);
    ASSERT_EQ(synth->Resume(), 1);
    synth->StartProcess();
    const int gain = ParamIndexByName(synth, "Gain");
    ASSERT_GE(gain, 0);
    HostEventList events;
    Channels<float> outputs(5, kFrames);

    for (int block = 0; block < 40; ++block) {
        // The interface thread's part: changes for the block, and the controller's queue drained.
        for (int k = 0; k < 3; ++k) {
            engine.sampleOffset = 40 * k;
            synth->SetParameter(gain, 0.1 * k + 0.01 * (block % 10));
        }
        synth->ApplyControllerParamChanges();
        events.Clear();
        const uint8_t key = static_cast<uint8_t>(40 + block % 24);
        events.Add(block % kFrames, 0x90, key, 100);
        events.Add(200, 0x80, key, 0);
        events.Add(201, 0xB0, 7, 100);
        engine.GetTimeInfo()->ppqPos = block * 0.25;
        const auto calls = heapCallsOf([&] {
            synth->BeginBlock();
            EXPECT_EQ(synth->ProcessEvents(events.Get()), 1);
            EXPECT_EQ(synth->ProcessReplacing(nullptr, outputs.Get(), kFrames), 1);
        });
        if (block == 0)
            continue;  // the first block may set the thread up
        EXPECT_EQ(calls.allocations, 0) << "block " << block;
        EXPECT_EQ(calls.frees, 0) << "block " << block;
        EXPECT_EQ(calls.mutexLocks, 0) << "block " << block;
    }
    EXPECT_GT(synth->GetOutputEvents()->Ring().UsedCount(), 0) << "echoes were held over";
}

// The gain that is its own controller at both sample sizes, with its meter coming back each block.
TEST(BindingProcessAllocation, TheGainAtBothSampleSizes)
{
    CSEHandler::PrepareThread();
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit" : "32-bit");
        PlainEngine engine;
        CSpecVst3PlugIn* gain = WrapperOf(engine.Load(ModulePath("BindingGain").c_str(), nullptr));
        ASSERT_NE(gain, nullptr);
        gain->SetBlockSize(kFrames);
        gain->SetProcessPrecision(wide ? 1 : 0);
        ASSERT_EQ(gain->Resume(), 1);
        const int gainIndex = ParamIndexByName(gain, "Gain");
        Channels<float> in32(2, kFrames), out32(2, kFrames);
        Channels<double> in64(2, kFrames), out64(2, kFrames);
        for (int i = 0; i < kFrames; ++i) {
            in32[0][static_cast<size_t>(i)] = 0.25f;
            in64[0][static_cast<size_t>(i)] = 0.25;
        }
        for (int block = 0; block < 20; ++block) {
            engine.sampleOffset = block * 7;
            gain->SetParameter(gainIndex, 0.05 * (block % 20));
            gain->ApplyControllerParamChanges();
            const auto calls = heapCallsOf([&] {
                gain->BeginBlock();
                const int answer = wide ? gain->ProcessDoubleReplacing(in64.Get(), out64.Get(), kFrames)
                                        : gain->ProcessReplacing(in32.Get(), out32.Get(), kFrames);
                EXPECT_EQ(answer, 1);
            });
            if (block == 0)
                continue;
            EXPECT_EQ(calls.allocations, 0) << "block " << block;
            EXPECT_EQ(calls.frees, 0) << "block " << block;
            EXPECT_EQ(calls.mutexLocks, 0) << "block " << block;
        }
    }
}

// A whole engine block: queued notes and system exclusive through the ring, the MIDI filter,
// the interface's lock, changes from the interface thread, events handed to an open mapping table
// to learn from, output events sent on to the host's MIDI output, soft clip and meters, then the
// application's timing and output routing to an output device, with the player playing a file
// into the outputs and the temporary recorder recording them.
TEST(BindingProcessAllocation, TheEngineBlockWithMidiSysexAndChanges)
{
    CSEHandler::PrepareThread();
    testsupport::TempHome home;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    const std::string tone = (home.path() / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 3 sine 441").c_str()), 0);
    CSpecMidiOutDevice midiOut;
    CSpecPlugInHost engine;
    ASSERT_TRUE(engine.Player().SetFileName(tone));
    ASSERT_TRUE(engine.Player().Play(1.0));
    ASSERT_TRUE(engine.Recorder().Record()) << engine.Recorder().LastError();
    CLumohostAudio audio(engine);
    struct SwappedOutput : IEngineOutput
    {
        bool TakesOutput() const override { return true; }
        int OutputChannelCount() const override { return 2; }
        void WriteOutput(int channels, float* const* samples, int) override
        {
            written += channels == 2 && samples[0] != nullptr && samples[1] != nullptr;
        }
        int written = 0;
    } output;
    audio.SetOutput(&output);
    std::vector<uint32_t> map{1, 0};
    audio.PublishOutputMap(map);
    engine.SetMidiOutput(&midiOut);
    engine.SetBlockSize(kFrames);
    engine.SetSoftClip(true);
    auto* plugIF =
        static_cast<CSpecPlugIF*>(engine.Load(ModulePath("BindingModule").c_str(), kSynthClass.data()));
    ASSERT_NE(plugIF, nullptr);
    plugIF->StartProcess();
    plugIF->MidiFilter().SetTranspose(3);
    struct Learner : IMidiLearner
    {
        void OnMidiEvent(const CMidiParmEvent&) override { ++heard; }
        int heard = 0;
    } learner;
    ASSERT_TRUE(plugIF->AddMidiLearner(&learner));
    const int gain = ParamIndexByName(plugIF->GetPlugIn(), "Gain");
    ASSERT_GE(gain, 0);
    const uint8_t dump[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    CMidiMessage sysex(dump, sizeof(dump), false);
    auto stamped = [](int offset, uint8_t status, uint8_t data1, uint8_t data2) {
        CMidiMessage message(status, data1, data2);
        message.SetTimeStamp(offset);
        message.SetFlag(CMidiMessage::kSampleTimeStamp, true);
        return message;
    };
    int echoed = 0;
    for (int block = 0; block < 400; ++block) {
        plugIF->SetParameter(gain, 0.02 * (block % 40));
        plugIF->Idle(0);
        const uint8_t key = static_cast<uint8_t>(40 + block % 24);
        const auto calls = heapCallsOf([&] {
            engine.QueueMidiMessage(stamped(block % kFrames, 0x90, key, 100));
            engine.QueueMidiMessage(stamped(200, 0x80, key, 0));
            engine.QueueMidiMessage(CMidiMessage(0xB0, 7, 100));
            engine.QueueMidiMessage(sysex);
            audio.Process(nullptr, kFrames, 0, 0);
        });
        // The output's clock takes the echoes away on its own ticks.
        echoed = std::max(echoed, midiOut.Ring().UsedCount());
        if (block == 0)
            continue;
        EXPECT_EQ(calls.allocations, 0) << "block " << block;
        EXPECT_EQ(calls.frees, 0) << "block " << block;
        EXPECT_EQ(calls.mutexLocks, 0) << "block " << block;
    }
    EXPECT_EQ(output.written, 400);
    EXPECT_GT(engine.Recorder().GetPosition(), 44100.0) << "the recorder took the blocks";
    EXPECT_TRUE(engine.Recorder().Stop());
    EXPECT_TRUE(engine.Player().Stop());
    if (runtime)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_GT(echoed, 0) << "the echoed notes went to the MIDI output";
    EXPECT_GE(learner.heard, 39 * 3) << "the table heard the notes and the controller";
    plugIF->RemoveMidiLearner(&learner);
    plugIF->StopProcess();
}
