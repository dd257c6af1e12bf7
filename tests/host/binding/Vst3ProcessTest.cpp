// Block processing through the VST3 wrapper on the test modules: the changes and events a
// process call hands over, what comes back from the processor, the process context, refusals,
// and a stereo gain that is its own controller at both sample sizes.

#include "BindingFixture.h"
#include "ProcessFixture.h"
#include "module/SeenBlock.h"

#include "host/binding/vst3/Vst3Parms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace bindingtest;
using namespace vst3;

namespace {

// Holds plain copies, so a recorded event doesn't depend on the wrapper's event list after the
// call that delivered it.
struct SentEvent
{
    int offset;
    uint8_t status;
    uint8_t data1;
};

// Records what the wrapper passes on after a process call.
class ProcessPlugIF : public CPlugIF
{
public:
    using CPlugIF::CPlugIF;

    bool ParameterChanged(int index, double value) override
    {
        changed.emplace_back(index, value);
        return true;
    }
    bool SendEvents(VstEvents* events) override
    {
        for (int i = 0; i < events->numEvents; ++i) {
            // Each slot is read as a MIDI event without a look at its type, which fits only as
            // long as the wrapper sends nothing else to this interface.
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(EventSlots(events)[i]);
            sent.push_back({midi->deltaFrames, midi->midiData[0], midi->midiData[1]});
        }
        return true;
    }
    bool ControllerParamsPending() override
    {
        // Counts notifications, not changes: one block with three changes raises it by one.
        ++pending;
        return true;
    }

    // The records have no lock. They are written from inside the process call, so a test has to
    // read them on the thread that processes, or after that thread has finished.
    std::vector<std::pair<int, double>> changed;
    std::vector<SentEvent> sent;
    int pending = 0;
};

class ProcessEngine : public TestEngine
{
public:
    // Makes every interface of this engine a ProcessPlugIF, which the fixture's unchecked cast in
    // Load relies on. The interface is attached to its plug-in before the engine gets it.
    CPlugIF* CreateInterface(CPlugIn* plugIn) override
    {
        auto* plugIF = new ProcessPlugIF(this);
        plugIF->Attach(plugIn);
        return plugIF;
    }
};

// Both the block size announced to the plug-in and the length of the channel buffers, so a full
// block fills them exactly.
constexpr int kFrames = 512;

class Vst3Process : public ::testing::Test
{
protected:
    CSpecVst3PlugIn* Load(const std::string& module, const Uid* classId)
    {
        // Each load replaces plugIF. A test with two instances must save the first pointer if it
        // still needs it.
        plugIF = static_cast<ProcessPlugIF*>(
            engine.Load(ModulePath(module).c_str(), classId ? classId->data() : nullptr));
        CSpecVst3PlugIn* plugIn = WrapperOf(plugIF);
        if (plugIn) {
            // Rate and block size are set before any Resume, because a VST3 processor accepts its
            // setup only while it is inactive.
            plugIn->SetSampleRate(48000);
            plugIn->SetBlockSize(kFrames);
        }
        return plugIn;
    }
    CSpecVst3PlugIn* StartSynth()
    {
        CSpecVst3PlugIn* synth = Load("BindingModule", &kSynthClass);
        // StartProcess may answer 0, which means that the processor doesn't implement the call;
        // only a negative answer counts as failure.
        if (!synth || synth->Resume() != 1 || synth->StartProcess() < 0)
            return nullptr;
        // Points at a record inside the module which the processor rewrites as it runs. Values to
        // be compared across blocks have to be copied first.
        seen = ModuleSymbol<const SeenBlock* (*)()>(synth, "TestSeenBlock")();
        return synth;
    }
    int Block(CSpecVst3PlugIn* plugIn, int frames = kFrames)
    {
        // BeginBlock marks the start of a new engine block. Without it the process call counts as
        // a continuation and keeps the earlier process context.
        plugIn->BeginBlock();
        // The synth has no inputs, so null stands for them; the five output channels match its
        // five output pins.
        return plugIn->ProcessReplacing(nullptr, outputs.Get(), frames);
    }

    ProcessEngine engine;
    ProcessPlugIF* plugIF = nullptr;
    const SeenBlock* seen = nullptr;
    Channels<float> outputs{5, kFrames};
};

}  // namespace

TEST_F(Vst3Process, ChangesOfABlockReachTheProcessorOnceInOffsetOrderAndItsChangesComeBack)
{
    CSpecVst3PlugIn* synth = StartSynth();
    ASSERT_NE(synth, nullptr);
    const int gain = ParamIndexByName(synth, "Gain");
    const int program = ParamIndexByName(synth, "Program");
    ASSERT_GE(gain, 0);
    // Given out of order on purpose. Each value is a hundredth of its offset, so after sorting,
    // offsets 10, 20 and 30 must carry 0.1, 0.2 and 0.3, and a value that lost its offset would
    // show.
    for (const auto& [offset, value] : {std::pair{30, 0.3}, {10, 0.1}, {20, 0.2}}) {
        // SetParameter takes the offset from the engine, so it has to be set before each call.
        engine.sampleOffset = offset;
        ASSERT_EQ(synth->SetParameter(gain, value), 1);
    }
    ASSERT_EQ(Block(synth), 1);
    ASSERT_EQ(seen->changes, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen->change[i].id, 100u);
        EXPECT_EQ(seen->change[i].offset, 10 * (i + 1));
        EXPECT_DOUBLE_EQ(seen->change[i].value, 0.1 * (i + 1));
    }
    // Each of the processor's changes reaches the interface by index and waits for the controller.
    ASSERT_EQ(plugIF->changed.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plugIF->changed[static_cast<size_t>(i)].first, program);
        // The test processor answers each gain change with a program change of half the value:
        // 0.1, 0.2 and 0.3 come back as 0.05, 0.10 and 0.15.
        EXPECT_DOUBLE_EQ(plugIF->changed[static_cast<size_t>(i)].second, 0.05 * (i + 1));
    }
    EXPECT_EQ(plugIF->pending, 1);
    // The process call only stores these changes. The controller gets them when
    // ApplyControllerParamChanges runs, and the last one, 0.15, is what remains.
    EXPECT_EQ(synth->GetControllerChanges()->Waiting(), 3);
    synth->ApplyControllerParamChanges();
    EXPECT_DOUBLE_EQ(synth->GetParameter(program), 0.15);
    EXPECT_EQ(synth->GetControllerChanges()->Waiting(), 0);

    // The changes were consumed by that one call.
    ASSERT_EQ(Block(synth), 1);
    EXPECT_EQ(seen->changes, 0);
    EXPECT_EQ(seen->frames, kFrames);
    // Still 1: a block without output changes sends no new notification.
    EXPECT_EQ(plugIF->pending, 1);
}

TEST_F(Vst3Process, NotesCarryTheEngineIdsAndOutputEventsBeyondTheBlockComeInTheNext)
{
    CSpecVst3PlugIn* synth = StartSynth();
    ASSERT_NE(synth, nullptr);
    HostEventList events;
    events.Add(0, 0x90, 60, 100);
    events.Add(100, 0x80, 60, 0);
    events.Add(200, 0x80, 60, 0);
    // Events are handed over before the block they belong to; the process call that follows
    // consumes them.
    ASSERT_EQ(synth->ProcessEvents(events.Get()), 1);
    ASSERT_EQ(Block(synth), 1);
    ASSERT_EQ(seen->events, 3);
    EXPECT_EQ(seen->event[0].type, Event::kNoteOnEvent);
    // Note 60 is 0x3C, which makes up the low byte of 0x103C. The first note-off must carry the
    // same id so that the processor can find the note it ends.
    EXPECT_EQ(seen->event[0].noteId, 0x103C);
    EXPECT_EQ(seen->event[1].noteId, 0x103C);
    EXPECT_EQ(seen->event[2].noteId, -1) << "a second note-off finds no sounding note";
    EXPECT_TRUE(plugIF->sent.empty()) << "the echo lies 600 samples on";

    // The list was for one call only; the echo comes out at 600 - 512.
    ASSERT_EQ(Block(synth), 1);
    EXPECT_EQ(seen->events, 0);
    ASSERT_EQ(plugIF->sent.size(), 1u);
    EXPECT_EQ(plugIF->sent[0].offset, 88);
    EXPECT_EQ(plugIF->sent[0].status, 0x90);
    EXPECT_EQ(plugIF->sent[0].data1, 60);
    // A third block checks that an event already sent isn't sent again.
    ASSERT_EQ(Block(synth), 1);
    EXPECT_EQ(plugIF->sent.size(), 1u) << "sent events leave the ring";
}

TEST_F(Vst3Process, TheProcessContextIsFilledOncePerBlockFromTheEngineTime)
{
    CSpecVst3PlugIn* synth = StartSynth();
    ASSERT_NE(synth, nullptr);
    // A reference to the engine's own record, so the assignments here and the later change of
    // tempo are what the wrapper reads.
    TimeInfo& time = *engine.GetTimeInfo();
    time.samplePos = 4800.75;
    time.sampleRate = 48000;
    time.nanoSeconds = 1.5e9;
    time.ppqPos = 8.5;
    time.barStartPos = 8;
    time.cycleStartPos = 4;
    time.cycleEndPos = 12;
    time.tempo = 133;
    time.timeSigNumerator = 7;
    time.timeSigDenominator = 8;
    time.smpteOffset = 3;
    time.samplesToNextClock = 17;
    time.flags = TimeInfo::kTransportPlaying | TimeInfo::kPpqPosValid | TimeInfo::kTempoValid |
                 TimeInfo::kSmpteValid | TimeInfo::kTimeSigValid;
    ASSERT_EQ(Block(synth), 1);
    ASSERT_TRUE(seen->hadContext);
    const ProcessContext& context = seen->context;
    // Exact equality: although kSmpteValid is set in the engine's flags, nothing for it appears in
    // the state. Bar and cycle positions have no flag set either, yet their numbers are still
    // copied, as the checks below show.
    EXPECT_EQ(context.state, uint32{ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid |
                                    ProcessContext::kTempoValid | ProcessContext::kTimeSigValid});
    EXPECT_EQ(context.sampleRate, 48000);
    // The fraction is cut off, not rounded: 4800.75 becomes 4800, not 4801.
    EXPECT_EQ(context.projectTimeSamples, 4800);
    EXPECT_EQ(context.systemTime, 1500000000);
    EXPECT_EQ(context.projectTimeMusic, 8.5);
    EXPECT_EQ(context.barPositionMusic, 8);
    EXPECT_EQ(context.cycleStartMusic, 4);
    EXPECT_EQ(context.cycleEndMusic, 12);
    EXPECT_EQ(context.tempo, 133);
    EXPECT_EQ(context.timeSigNumerator, 7);
    EXPECT_EQ(context.timeSigDenominator, 8);
    EXPECT_EQ(context.smpteOffsetSubframes, 3);
    EXPECT_EQ(context.samplesToNextClock, 17);

    // Within a block the context stays; the next block reads the time afresh.
    time.tempo = 90;
    // Calls the wrapper directly, without BeginBlock, to process a second time within the same
    // block.
    ASSERT_EQ(synth->ProcessReplacing(nullptr, outputs.Get(), kFrames), 1);
    EXPECT_EQ(seen->context.tempo, 133);
    ASSERT_EQ(Block(synth), 1);
    EXPECT_EQ(seen->context.tempo, 90);
}

TEST_F(Vst3Process, CallsThePluginCannotTakeAreRefused)
{
    // Loaded without StartSynth, since the first check needs a plug-in that hasn't been resumed.
    CSpecVst3PlugIn* synth = Load("BindingModule", &kSynthClass);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(Block(synth), 0) << "not resumed";
    ASSERT_EQ(synth->Resume(), 1);
    seen = ModuleSymbol<const SeenBlock* (*)()>(synth, "TestSeenBlock")();
    // The processor's own count of calls. If it is unchanged after the refusals, they were decided
    // in the wrapper and never reached the plug-in.
    const int calls = seen->calls;
    // Five channels of full length, as the synth expects, which leaves the sample size as the
    // reason for the refusal.
    Channels<double> wide(5, kFrames);
    EXPECT_EQ(synth->ProcessDoubleReplacing(nullptr, wide.Get(), kFrames), 0) << "set up for 32 bits";
    // The buffers hold 512 frames and this asks for 513, so the refusal must come before anything
    // is written.
    EXPECT_EQ(Block(synth, kFrames + 1), 0) << "more than the block size";
    EXPECT_EQ(Block(synth, -1), 0);
    EXPECT_EQ(seen->calls, calls);
    // Zero frames, unlike a negative count, is a valid call and does reach the processor, so that
    // waiting changes needn't wait for audio.
    EXPECT_EQ(Block(synth, 0), 1) << "an empty block only passes changes";
    EXPECT_EQ(seen->calls, calls + 1);
    EXPECT_EQ(synth->ProcessAccumulating(nullptr, outputs.Get(), kFrames), 0);
}

// A stereo gain that is its own controller: joined once, its controller side in the same object,
// audio at both sample sizes with sample-accurate changes, silence flags, its meter as an output
// change that reaches its own controller, and its state carried to a new instance.
TEST_F(Vst3Process, AGainThatIsItsOwnControllerProcessesAtBothSampleSizes)
{
    const Uid gainClass(0x0A0B0C0D, 0x10203040, 0x50607080, 0x90A0B0C0);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit" : "32-bit");
        CSpecVst3PlugIn* gain = Load("BindingGain", nullptr);
        ASSERT_NE(gain, nullptr);
        EXPECT_EQ(gain->GetPlugCategory(), kPlugCategMastering);
        EXPECT_NE(gain->GetController(), nullptr);
        EXPECT_FALSE(gain->HasSeparateController());
        const auto connects = ModuleSymbol<int (*)()>(gain, "TestConnects");
        // The count covers the whole module and keeps growing over both rounds, so only the
        // difference is compared.
        const int connectsBefore = connects();
        ASSERT_EQ(gain->GetNumInputs(), 2);
        ASSERT_EQ(gain->GetNumOutputs(), 2);
        // The sample size must be settled before Resume, just like rate and block size; 1 selects
        // 64 bits and 0 selects 32.
        ASSERT_EQ(gain->SetProcessPrecision(wide ? 1 : 0), 1);
        ASSERT_EQ(gain->Resume(), 1);
        gain->StartProcess();

        const int gainIndex = ParamIndexByName(gain, "Gain");
        const int bypassIndex = ParamIndexByName(gain, "Bypass");
        const int peakIndex = ParamIndexByName(gain, "Peak");
        ASSERT_GE(peakIndex, 0);
        // Two changes inside one block: the gain at sample 128 and the bypass at 384. They split
        // the block into three stretches.
        engine.sampleOffset = 128;
        ASSERT_EQ(gain->SetParameter(gainIndex, 0.25), 1);
        engine.sampleOffset = 384;
        ASSERT_EQ(gain->SetParameter(bypassIndex, 1.0), 1);

        // Left a 0.5 sine, right silent.
        std::vector<double> expected(kFrames);
        std::vector<double> got(kFrames);
        auto source = [](int i) { return 0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000.0); };
        // The factor is twice the normalised gain, so 0.25 halves the signal. Sample 127 is still
        // unscaled, 128 to 383 are halved, and from 384 the bypass passes the input through.
        for (int i = 0; i < kFrames; ++i)
            expected[static_cast<size_t>(i)] = source(i) * (i < 128 ? 1.0 : i < 384 ? 0.5 : 1.0);
        gain->BeginBlock();
        if (wide) {
            Channels<double> in(2, kFrames), out(2, kFrames);
            for (int i = 0; i < kFrames; ++i)
                in[0][static_cast<size_t>(i)] = source(i);
            ASSERT_EQ(gain->ProcessDoubleReplacing(in.Get(), out.Get(), kFrames), 1);
            got = out[0];
        } else {
            Channels<float> in(2, kFrames), out(2, kFrames);
            for (int i = 0; i < kFrames; ++i)
                in[0][static_cast<size_t>(i)] = static_cast<float>(source(i));
            ASSERT_EQ(gain->ProcessReplacing(in.Get(), out.Get(), kFrames), 1);
            got.assign(out[0].begin(), out[0].end());
        }
        // The tolerance follows the sample type: 1e-6 allows for float rounding, while 1e-12 would
        // expose a detour through float in the 64-bit path.
        for (int i = 0; i < kFrames; ++i)
            ASSERT_NEAR(got[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], wide ? 1e-12 : 1e-6)
                << "sample " << i;
        // One bit per channel, the lowest for the left. Only the silent right channel is flagged,
        // giving 0b10.
        EXPECT_EQ(ModuleSymbol<unsigned long long (*)()>(gain, "TestSilenceFlags")(), 0b10u);

        // The meter: the block's peak, to the interface and, on the interface thread, the controller.
        ASSERT_EQ(plugIF->changed.size(), 1u);
        EXPECT_EQ(plugIF->changed[0].first, peakIndex);
        // A 1000 Hz sine at 48000 Hz has a period of 48 samples and reaches its full 0.5 at sample
        // 12, well before the gain is halved at 128.
        EXPECT_NEAR(plugIF->changed[0].second, 0.5, 1e-3);
        EXPECT_EQ(plugIF->pending, 1);
        // Still zero: the meter's value waits until the changes are applied to the controller.
        EXPECT_EQ(gain->GetParameter(peakIndex), 0.0);
        gain->ApplyControllerParamChanges();
        EXPECT_NEAR(gain->GetParameter(peakIndex), 0.5, 1e-3);

        // The processor's state (gain 0.25, bypassed) moves to a new instance.
        void* data = nullptr;
        const int size = gain->GetChunk(&data, false);
        ASSERT_GT(size, 0);
        const std::vector<char> image(static_cast<char*>(data), static_cast<char*>(data) + size);
        // The next Load overwrites plugIF, and the first interface is needed for its removal at
        // the end.
        ProcessPlugIF* first = plugIF;
        CSpecVst3PlugIn* copy = Load("BindingGain", &gainClass);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(connects(), connectsBefore + 1) << "one object is joined once";
        // Establishes that the copy starts without bypass, so the 1.0 after SetChunk can come only
        // from the image.
        EXPECT_EQ(copy->GetParameter(bypassIndex), 0.0);
        ASSERT_EQ(copy->SetChunk(image.data(), size, false), 1);
        EXPECT_EQ(copy->GetParameter(gainIndex), 0.25);
        EXPECT_EQ(copy->GetParameter(bypassIndex), 1.0);
        // Both instances leave the engine here, so the 64-bit round begins with an engine that no
        // longer holds them.
        engine.Remove(copy->GetPlugIF()->GetIndex());
        engine.Remove(first->GetIndex());
    }
}

// A plug-in on a third party's VST3 layer (DPF's, built from Debian's dpf-source): it binds with
// only the Linux entry points, and its gain and bypass work through the process call and its
// state moves to a new instance.
TEST_F(Vst3Process, AGainOnAThirdPartysVst3LayerBindsProcessesAndKeepsItsState)
{
    const std::string bundle = ModulePath("DpfGain");
    // The plug-in is built only where its sources are installed, so its absence skips the test
    // instead of failing it.
    if (!std::filesystem::exists(bundle + "/Contents/x86_64-linux/DpfGain.so"))
        GTEST_SKIP() << "no DPF gain (dpf-source is not installed)";
    CSpecVst3PlugIn* gain = Load("DpfGain", nullptr);
    ASSERT_NE(gain, nullptr) << gain;
    EXPECT_TRUE(gain->IsOpen());
    EXPECT_EQ(gain->GetPlugCategory(), kPlugCategMastering);
    ASSERT_EQ(gain->GetNumInputs(), 2);
    ASSERT_EQ(gain->GetNumOutputs(), 2);
    const int gainIndex = ParamIndexByName(gain, "Gain");
    // The bypass is found by its switch flag, not by a name, and the gain is excluded. If several
    // switches match, the last one wins; -1 remains when there is none and stops the test below.
    int bypassIndex = -1;
    for (int i = 0; i < gain->GetNumParams(); ++i) {
        ParameterPropertiesRecord record{};
        if (gain->GetParameterProperties(i, &record) &&
            (record.flags & ParameterPropertiesRecord::kIsSwitch) && i != gainIndex)
            bypassIndex = i;
    }
    ASSERT_GE(gainIndex, 0);
    ASSERT_GE(bypassIndex, 0);
    EXPECT_NEAR(gain->GetParameter(gainIndex), 0.5, 1e-6) << "the default gain of 1 on 0 to 2";
    ASSERT_EQ(gain->Resume(), 1);
    gain->StartProcess();

    Channels<float> in(2, kFrames), out(2, kFrames);
    for (int i = 0; i < kFrames; ++i) {
        in[0][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000.0));
        // The right channel is the left one inverted, so channels that were swapped or copied from
        // one another would be noticed.
        in[1][static_cast<size_t>(i)] = -in[0][static_cast<size_t>(i)];
    }
    auto block = [&] {
        gain->BeginBlock();
        return gain->ProcessReplacing(in.Get(), out.Get(), kFrames);
    };
    // Compares every sample of both channels in the current output, so a change must take effect
    // from the first sample of its block to pass.
    auto scaledBy = [&](float factor) {
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < static_cast<size_t>(kFrames); ++i)
                if (std::abs(out[c][i] - in[c][i] * factor) > 1e-6f)
                    return false;
        return true;
    };
    ASSERT_EQ(block(), 1);
    EXPECT_TRUE(scaledBy(1.0f));
    // The range of 0 to 2 turns the normalised 0.125 into a factor of 0.25.
    ASSERT_EQ(gain->SetParameter(gainIndex, 0.125), 1);
    ASSERT_EQ(block(), 1);
    EXPECT_TRUE(scaledBy(0.25f));
    ASSERT_EQ(gain->SetParameter(bypassIndex, 1.0), 1);
    ASSERT_EQ(block(), 1);
    EXPECT_TRUE(scaledBy(1.0f)) << "bypassed";
    // Ending the bypass must bring back the earlier factor of 0.25: the gain is kept while it is
    // bypassed.
    ASSERT_EQ(gain->SetParameter(bypassIndex, 0.0), 1);
    ASSERT_EQ(block(), 1);
    EXPECT_TRUE(scaledBy(0.25f));

    void* data = nullptr;
    const int size = gain->GetChunk(&data, false);
    ASSERT_GT(size, 0);
    const std::vector<char> image(static_cast<char*>(data), static_cast<char*>(data) + size);
    CSpecVst3PlugIn* copy = Load("DpfGain", nullptr);
    ASSERT_NE(copy, nullptr);
    // The copy begins at the default of 0.5, which shows that the instances share no state before
    // SetChunk.
    EXPECT_NEAR(copy->GetParameter(gainIndex), 0.5, 1e-6);
    ASSERT_EQ(copy->SetChunk(image.data(), size, false), 1);
    EXPECT_NEAR(copy->GetParameter(gainIndex), 0.125, 1e-6);
    ASSERT_EQ(copy->Resume(), 1);
    copy->BeginBlock();
    ASSERT_EQ(copy->ProcessReplacing(in.Get(), out.Get(), kFrames), 1);
    EXPECT_TRUE(scaledBy(0.25f)) << "the restored gain plays";
}

// The processor's changes are mapped to indices on the audio thread while the interface thread
// rebuilds the map (the plug-in's parameter titles changed): every change keeps its index.
TEST_F(Vst3Process, OutputChangesKeepTheirIndexWhileTheMapIsRebuilt)
{
    CSpecVst3PlugIn* synth = StartSynth();
    ASSERT_NE(synth, nullptr);
    const int gain = ParamIndexByName(synth, "Gain");
    const int program = ParamIndexByName(synth, "Program");
    // Fetched before the thread starts, so preparing the test doesn't depend on a map that is
    // being rebuilt.
    const auto gainId = static_cast<ParamID>(synth->ParamIndexToId(gain));
    std::atomic<bool> done{false};
    // Plays the interface thread and rebuilds without a pause, to make it likely that lookups fall
    // into a rebuild. The test's own thread takes the part of the audio thread.
    std::thread interfaceThread([&] {
        while (!done.load())
            synth->RebuildParameterMap();
    });
    for (int block = 0; block < 300; ++block) {
        // Queued directly by id, so this side needs no index lookup. The lookup under test is the
        // one for the program change that the processor sends back.
        synth->GetInputChanges()->AddChange(gainId, 0, 0.5);
        ASSERT_EQ(Block(synth, 64), 1);
    }
    done = true;
    interfaceThread.join();
    // One change goes in per block and one comes back, so 300 blocks must yield 300 records. A
    // lost change would show in the count, a failed lookup in the index.
    ASSERT_EQ(plugIF->changed.size(), 300u);
    for (const auto& [index, value] : plugIF->changed)
        ASSERT_EQ(index, program);
}

TEST(ParameterIndexMap, FindsTheLastIndexOfAnIdOrTheFallback)
{
    CParameterIndexMap map;
    EXPECT_EQ(map.Find(7, -3), -3) << "never built";
    // The entries are unsorted and hold id 100 twice, with indices 0 and 3. The larger index has
    // to win, matching what the wrapper answers for two parameters with one id.
    map.Rebuild({{300, 2}, {100, 0}, {200, 1}, {100, 3}});
    // The misses lie below the lowest id, between two ids and above the highest, so a search that
    // stops at a neighbour would be caught at both ends and in the middle.
    const std::pair<ParamID, int> cases[] = {{100, 3}, {200, 1}, {300, 2}, {0, -1}, {150, -1}, {301, -1}};
    for (const auto& [id, index] : cases)
        EXPECT_EQ(map.Find(id, -1), index) << id;
    map.Clear();
    // A different fallback from before, and not an index that was ever stored, so 42 can only be
    // the caller's own value.
    EXPECT_EQ(map.Find(100, 42), 42);
}
