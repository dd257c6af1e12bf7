// The standalone host's engine and its plug-in interface: the sample buffers, how a plug-in is
// prepared, the settings, the transport, MIDI from the queue to the plug-in through the filter,
// input mapping, soft clip and meters, and the host callbacks the interface answers. A scripted
// plug-in records what the engine does; the test modules show the same path through the VST3
// wrapper.

#include "BindingFixture.h"

#include "host/audio/EngineOutput.h"
#include "host/audio/WorkThread.h"
#include "host/audio/dll/CheckDll.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/HostAppLink.h"
#include "host/binding/engine/FileSelectorRecord.h"
#include "host/binding/engine/FiniteSamples.h"
#include "host/binding/engine/LumohostAudio.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/binding/engine/TemporaryRecording.h"
#include "host/midi/clocks/HRClock.h"
#include "host/midi/mapping/MidiParameterArray.h"
#include "host/midi/messages/MidiMessage.h"
#include "host/resources/HostResources.h"
#include "platform/SettingsStore.h"
#include "tests/host/binding/module/SeenBlock.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace bindingtest;

namespace {

// What the scripted plug-in is and what it saw.
struct Script
{
    int inputs = 2;
    int outputs = 2;
    int canDoMidi = 1;
    float outputValue = 0.25f;
    std::vector<std::string> log;
    std::vector<std::array<int, 4>> events;  // offset, status, data 1, data 2
    std::vector<float*> inputsSeen;
    int processCalls = 0;
    int nestedKeyAnswer = 0;
    std::vector<std::string> parameterNames;
    std::string labelOfSecond;  // the second parameter's properties label
};

class ScriptedPlugIn : public CPlugIn
{
public:
    ScriptedPlugIn(CPlugInHost* host, Script& script) : CPlugIn(host), s_(script) {}

    bool Load(const char*, const char*) override { return true; }
    int Open() override { return Log("open"); }
    int SetSampleRate(double rate) override { return Log("rate " + std::to_string(std::lround(rate))); }
    int SetBlockSize(int frames) override { return Log("block " + std::to_string(frames)); }
    int SetEditKnobMode(int mode) override { return Log("knob " + std::to_string(mode)); }
    int Resume() override
    {
        Log("resume");
        return CPlugIn::Resume();
    }
    int Suspend() override
    {
        Log("suspend");
        return CPlugIn::Suspend();
    }
    int CanDo(const char* text) override
    {
        return std::string(text) == "receiveVstMidiEvent" ? s_.canDoMidi
               : std::string(text) == "2in2out"           ? 1
                                                          : 0;
    }
    bool HasMidiInput() override { return hasMidi_; }
    void SetHasMidiInput(bool has) override { hasMidi_ = has; }
    int GetNumInputs() override { return s_.inputs; }
    int GetNumOutputs() override { return s_.outputs; }
    bool CanProcessFloat() override { return true; }
    int GetNumParams() override { return static_cast<int>(s_.parameterNames.size()); }
    int GetParamName(int index, char* text) override
    {
        std::snprintf(text, 256, "%s", s_.parameterNames.at(static_cast<size_t>(index)).c_str());
        return 1;
    }
    int GetParameterProperties(int index, ParameterPropertiesRecord* record) override
    {
        if (index != 1 || s_.labelOfSecond.empty())
            return 0;
        std::snprintf(record->label, sizeof record->label, "%s", s_.labelOfSecond.c_str());
        return 1;
    }
    int EditGetRect(ERect**) override { return Log("rect asked"); }
    int EditKeyDown(VstKeyCode& key) override
    {
        // A plug-in that calls back into the host while a key is handled.
        s_.nestedKeyAnswer = GetPlugIF()->EditKeyDown(key);
        return 1;
    }
    int ProcessEvents(VstEvents* events) override
    {
        for (int i = 0; i < events->numEvents; ++i) {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(EventSlots(events)[i]);
            s_.events.push_back({e->deltaFrames, e->midiData[0], e->midiData[1], e->midiData[2]});
        }
        return 1;
    }
    int ProcessReplacing(float** inputs, float** outputs, int frames) override
    {
        ++s_.processCalls;
        s_.inputsSeen.assign(inputs, inputs + static_cast<CSpecPlugIF*>(GetPlugIF())->InputCount());
        for (int c = 0; c < s_.outputs; ++c)
            for (int i = 0; i < frames; ++i)
                outputs[c][i] += s_.outputValue;
        return 1;
    }

private:
    int Log(std::string line)
    {
        s_.log.push_back(std::move(line));
        return 1;
    }

    Script& s_;
    bool hasMidi_ = false;
};

// An interface that counts the reloads of its parameter view.
class CountingPlugIF : public CSpecPlugIF
{
public:
    using CSpecPlugIF::CSpecPlugIF;
    bool RefreshParameterView() override
    {
        ++refreshes;
        return true;
    }
    int refreshes = 0;
};

class ScriptedEngine : public CSpecPlugInHost
{
public:
    explicit ScriptedEngine(platform::SettingsStore* profile = nullptr) : CSpecPlugInHost(profile) {}

    CPlugIn* NewPlugIn(const CCheckDll&, const char*) override { return new ScriptedPlugIn(this, script); }
    CPlugIF* CreateInterface(CPlugIn* plugIn) override
    {
        auto* plugIF = new CountingPlugIF(this);
        plugIF->Attach(plugIn);
        return plugIF;
    }
    CountingPlugIF* Loaded() { return static_cast<CountingPlugIF*>(Load("/plugins/Scripted.vst3", nullptr)); }

    Script script;
};

// The engine of the test modules' wrapper.
class ModuleEngine : public CSpecPlugInHost
{
public:
    CSpecPlugIF* Loaded(const char* module, const vst3::Uid& id)
    {
        return static_cast<CSpecPlugIF*>(Load(ModulePath(module).c_str(), id.data()));
    }
    // The binding's stereo gain module.
    CSpecPlugIF* LoadedGain()
    {
        return Loaded("BindingGain", vst3::Uid(0x0A0B0C0D, 0x10203040, 0x50607080, 0x90A0B0C0));
    }
};

// Records what the module check answered while the plug-in object was made.
class CheckedEngine : public ModuleEngine
{
public:
    CPlugIn* NewPlugIn(const CCheckDll& check, const char* classId) override
    {
        bitness = check.GetBitness();
        return ModuleEngine::NewPlugIn(check, classId);
    }
    int bitness = -1;
};

// A second of a half-scale 441 Hz sine, 16-bit stereo at 44.1 kHz, written by sox; false when
// sox failed.
bool WriteHalfScaleSine(const std::string& path)
{
    return std::system(("sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 1 sine 441 vol 0.5").c_str()) == 0;
}

CMidiMessage SampleStamped(int offset, uint8_t status, uint8_t data1, uint8_t data2)
{
    CMidiMessage message(status, data1, data2);
    message.SetTimeStamp(offset);
    message.SetFlag(CMidiMessage::kSampleTimeStamp, true);
    return message;
}

}  // namespace

TEST(SampleBuffer, ChannelsShareOrOwnTheirRoomAsAsked)
{
    struct Case
    {
        int channels, frames, distinct;
        int expectedChannels, spacing, expectedDistinct;
    };
    for (const Case& c :
         {Case{2, 7, 1, 2, 8, 1}, Case{4, 8, 0, 4, 8, 4}, Case{1, 5, 3, 3, 6, 3}, Case{3, 0, 2, 3, 0, 2}}) {
        SCOPED_TRACE(c.channels * 100 + c.frames * 10 + c.distinct);
        CSampleBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(c.channels, c.frames, c.distinct));
        ASSERT_EQ(buffer.Channels(), c.expectedChannels);
        EXPECT_EQ(buffer.Distinct(), c.expectedDistinct);
        double** p = buffer.Pointers();
        for (int k = 0; k < buffer.Channels(); ++k) {
            const int own = k < c.expectedDistinct ? k : 0;
            EXPECT_EQ(p[k] - p[0], static_cast<ptrdiff_t>(own) * c.spacing) << "channel " << k;
            for (int i = 0; i < c.frames; ++i)
                EXPECT_EQ(p[k][i], 0.0);
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p[0]) % 16, 0u);
        // The same shape keeps the block; 0 channels free it.
        double* first = p[0];
        ASSERT_TRUE(buffer.Allocate(c.channels, c.frames, c.distinct));
        EXPECT_EQ(buffer.Pointers()[0], first);
        ASSERT_TRUE(buffer.Allocate(0, c.frames));
        EXPECT_EQ(buffer.Pointers(), nullptr);
        EXPECT_EQ(buffer.Channels(), 0);
    }
}

TEST(SpecPlugInHost, OneEngineAProcess)
{
    ScriptedEngine engine;
    EXPECT_THROW(ScriptedEngine(), int);
}

TEST(SpecPlugInHost, TheModuleIsCheckedBeforeThePlugInIsMade)
{
    CheckedEngine engine;
    ASSERT_NE(engine.LoadedGain(), nullptr);
    EXPECT_EQ(engine.bitness, 64);

    // A bundle whose library is a 32-bit module (an ELF header alone) is told apart and loads
    // nothing; the engine goes on with the plug-in it has.
    testsupport::TempHome home;
    const std::filesystem::path library = home.path() / "Old.vst3/Contents/x86_64-linux/Old.so";
    std::filesystem::create_directories(library.parent_path());
    unsigned char header[64] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    header[16] = 3;  // a shared object
    header[18] = 3;  // i386
    std::ofstream(library, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    const vst3::Uid anyClass(1, 2, 3, 4);
    EXPECT_EQ(engine.Load((home.path() / "Old.vst3").c_str(), anyClass.data()), nullptr);
    EXPECT_EQ(engine.bitness, 32);
    EXPECT_EQ(engine.GetCount(), 1);
}

TEST(SpecPlugInHost, LoadPreparesThePlugInInOrderAndAsksForMidiInput)
{
    for (const int canDo : {1, 0, -1}) {
        ScriptedEngine engine;
        engine.SetKnobMode(2);
        engine.script.canDoMidi = canDo;
        CountingPlugIF* plugIF = engine.Loaded();
        ASSERT_NE(plugIF, nullptr);
        EXPECT_EQ(engine.script.log, (std::vector<std::string>{"open", "rate 44100", "block 11025", "knob 2",
                                                               "resume", "suspend", "block 1024", "resume"}));
        EXPECT_EQ(plugIF->HasMidiInput(), canDo == 1);
        EXPECT_EQ(engine.GetAt(0), plugIF);
    }
}

TEST(SpecPlugInHost, SettingsReachThePlugInOnlyWhenTheyChange)
{
    ScriptedEngine engine;
    ASSERT_NE(engine.Loaded(), nullptr);
    auto& log = engine.script.log;
    log.clear();
    engine.SetSampleRate(44100);
    engine.SetBlockSize(1024);
    EXPECT_TRUE(log.empty());
    engine.SetBlockSize(512);
    EXPECT_EQ(log, (std::vector<std::string>{"suspend", "block 512", "resume"}));
    log.clear();
    engine.SetSampleRate(48000);
    EXPECT_EQ(log, (std::vector<std::string>{"suspend", "rate 48000", "resume"}));
    EXPECT_DOUBLE_EQ(engine.GetMeterDecay(), std::pow(0.97873, 512 / 48000.0 * 1000.0));
    EXPECT_EQ(engine.GetTimeInfo()->sampleRate, 48000);
    EXPECT_EQ(engine.SetKnobMode(0), 1) << "unchanged";
    EXPECT_EQ(engine.SetKnobMode(2), 1);
    EXPECT_EQ(log.back(), "knob 2");
}

TEST(SpecPlugInHost, TheTransportPlaysFromTheStartAndAdvancesByTheBlocks)
{
    ScriptedEngine engine;
    ASSERT_NE(engine.Loaded(), nullptr);
    TimeInfo& info = *engine.GetTimeInfo();
    EXPECT_EQ(info.flags, 0xE703);
    engine.SetCalcBPM(false);
    EXPECT_EQ(info.flags, 0xE701);
    engine.SetCalcBPM(true);

    // Tempo 0 only marks the transport as changed.
    info.flags &= ~TimeInfo::kTransportChanged;
    engine.SetTempo(0);
    EXPECT_EQ(info.flags, 0xE703);
    EXPECT_EQ(info.tempo, 120);

    engine.SetPosition(0);
    for (int block = 0; block < 3; ++block)
        engine.Process(nullptr, 1024, 0, 0);
    EXPECT_EQ(info.samplePos, 3072);
    EXPECT_EQ(info.flags & TimeInfo::kTransportChanged, 0);
    // At 120 bpm and 44.1 kHz: 2048 samples are 0.0464 s, 0.0929 quarter notes.
    EXPECT_NEAR(info.ppqPos, 2048 / 44100.0 * 2, 1e-12);
    // The clock at or before the position: clocks every 918.75 samples, the third at 1837.5.
    EXPECT_EQ(info.samplesToNextClock, static_cast<int32_t>(std::floor(1837.5) - 2048));

    // A new tempo takes effect from the current position, without a jump.
    engine.SetTempo(60);
    engine.Process(nullptr, 1024, 0, 0);
    EXPECT_NEAR(info.ppqPos, 3072 / 44100.0 * 2, 1e-12);
    engine.Process(nullptr, 1024, 0, 0);
    EXPECT_NEAR(info.ppqPos, 3072 / 44100.0 * 2 + 1024 / 44100.0, 1e-12);
    // A rewind before the anchor resets it.
    info.samplePos = 441;
    engine.Process(nullptr, 1024, 0, 0);
    EXPECT_NEAR(info.ppqPos, 441 / 44100.0, 1e-12);
    EXPECT_EQ(info.smpteOffset, static_cast<int32_t>(0.01 * 25 * 80));
}

TEST(SpecPlugInHost, QueuedMidiReachesThePlugInAtItsOffsetThroughTheFilter)
{
    ScriptedEngine engine;
    CountingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    engine.SetBlockSize(256);
    engine.Process(nullptr, 256, 0, 0);

    // Stamps from the clock: before the block start 0, a full block later the last frame.
    const double now = CHRClock::GetTime();
    EXPECT_EQ(engine.ToSampleOffset(now - 1e6), 0);
    EXPECT_EQ(engine.ToSampleOffset(now + 1e6), 255);
    const int fromClock = engine.GetCurrentSampleOffset();
    EXPECT_GE(fromClock, 0);
    EXPECT_LE(fromClock, 255);

    plugIF->MidiFilter().SetFlags(CMidiFilter::kDropControlChange);
    plugIF->MidiFilter().SetTranspose(12);
    ASSERT_TRUE(engine.QueueMidiMessage(SampleStamped(200, 0x90, 60, 100)));
    ASSERT_TRUE(engine.QueueMidiMessage(SampleStamped(10, 0xB0, 7, 100)));
    ASSERT_TRUE(engine.QueueMidiMessage(SampleStamped(10, 0x80, 48, 0)));
    ASSERT_TRUE(engine.QueueMidiMessage(CMidiMessage(0x90, 62, 90)));
    engine.Process(nullptr, 256, 0, 0);
    // In the order of their offsets (the one stamped from the clock lands where the block had
    // got to), controllers dropped, notes transposed.
    const auto& events = engine.script.events;
    ASSERT_EQ(events.size(), 3u) << "the controller is dropped";
    std::vector<std::array<int, 4>> stamped;
    for (size_t i = 0; i < events.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(events[i - 1][0], events[i][0]);
        }
        if (events[i][2] == 74) {
            EXPECT_EQ(events[i][1], 0x90);
            EXPECT_LE(events[i][0], 255);
        } else {
            stamped.push_back(events[i]);
        }
    }
    EXPECT_EQ(stamped, (std::vector<std::array<int, 4>>{{10, 0x80, 60, 0}, {200, 0x90, 72, 100}}));
    EXPECT_EQ(engine.EventRing().UsedCount(), 0) << "the block's events are freed";

    // While the interface thread holds the plug-in the block is silent and its events wait.
    plugIF->Lock();
    engine.QueueMidiMessage(SampleStamped(5, 0x90, 50, 100));
    engine.script.outputValue = 1.0f;
    std::thread([&] { engine.Process(nullptr, 256, 0, 0); }).join();
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(engine.EventRing().UsedCount(), 1);
    EXPECT_EQ(plugIF->Outputs().FloatChannel(0)[0], 0.0f);
    plugIF->Unlock();
    engine.Process(nullptr, 256, 0, 0);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3], (std::array<int, 4>{5, 0x90, 62, 100}));
    EXPECT_EQ(plugIF->Outputs().FloatChannel(0)[0], 1.0f);
    engine.script.events.clear();

    // Without MIDI input the events are taken from the ring but not delivered.
    plugIF->SetHasMidiInput(false);
    engine.QueueMidiMessage(SampleStamped(0, 0x90, 60, 100));
    engine.Process(nullptr, 256, 0, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(engine.EventRing().UsedCount(), 0);
}

// The events an open mapping table would learn from.
struct RecordingLearner : IMidiLearner
{
    void OnMidiEvent(const CMidiParmEvent& event) override
    {
        heard.push_back({event.kind, event.number, event.channel, event.value});
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::array<int, 4>> heard;
    std::vector<std::thread::id> threads;
};

// Learning happens on the interface thread: the block decodes the input on the audio thread and
// the open tables hear each event at the next Idle, in arrival order, also with no mapping rows.
TEST(SpecPlugInHost, OpenMappingTablesLearnTheInputOnTheInterfaceThread)
{
    ScriptedEngine engine;
    CountingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    ASSERT_EQ(plugIF->MidiToParameters().GetSize(), 0);
    engine.SetBlockSize(256);
    RecordingLearner first;
    RecordingLearner second;
    RecordingLearner third;
    ASSERT_TRUE(plugIF->AddMidiLearner(&first));
    ASSERT_TRUE(plugIF->AddMidiLearner(&second));
    EXPECT_FALSE(plugIF->AddMidiLearner(&third)) << "two tables at most";

    engine.QueueMidiMessage(SampleStamped(0, 0xB3, 20, 64));
    engine.QueueMidiMessage(SampleStamped(10, 0x90, 60, 100));
    std::thread([&] { engine.Process(nullptr, 256, 0, 0); }).join();
    EXPECT_TRUE(first.heard.empty()) << "nothing before the interface thread's Idle";
    ASSERT_EQ(engine.script.events.size(), 2u) << "the events still reach the plug-in";

    plugIF->Idle(0);
    ASSERT_EQ(first.heard.size(), 2u);
    EXPECT_EQ(first.heard[0], (std::array<int, 4>{kMapCC, 20, 3, 64}));
    EXPECT_EQ((std::array<int, 3>{first.heard[1][1], first.heard[1][2], first.heard[1][3]}),
              (std::array<int, 3>{60, 0, 100}));
    EXPECT_EQ(second.heard, first.heard);
    for (std::thread::id id : first.threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    // A closed table hears nothing more; with none open the ring keeps nothing for the next.
    plugIF->RemoveMidiLearner(&second);
    engine.QueueMidiMessage(SampleStamped(0, 0xB0, 7, 1));
    engine.Process(nullptr, 256, 0, 0);
    plugIF->Idle(0);
    EXPECT_EQ(first.heard.size(), 3u);
    EXPECT_EQ(second.heard.size(), 2u);
    plugIF->RemoveMidiLearner(&first);
    engine.QueueMidiMessage(SampleStamped(0, 0xB0, 7, 2));
    engine.Process(nullptr, 256, 0, 0);
    ASSERT_TRUE(plugIF->AddMidiLearner(&third));
    plugIF->Idle(0);
    EXPECT_TRUE(third.heard.empty());

    // A burst larger than the ring drops what does not fit, nothing else.
    for (int n = 0; n < 300; ++n)
        engine.QueueMidiMessage(SampleStamped(n % 256, 0xB0, 1, n % 128));
    for (int block = 0; block < 2; ++block)
        engine.Process(nullptr, 256, 0, 0);
    plugIF->Idle(0);
    EXPECT_EQ(third.heard.size(), 256u);
    plugIF->RemoveMidiLearner(&third);
}

TEST(SpecPlugInHost, DeviceInputsReachThePlugInThroughTheInputMap)
{
    struct Case
    {
        int plugInInputs;
        int deviceChannels;
        std::vector<int32_t> map;
        // Per plug-in input pointer: the device channel, -1 silence, -2 the surplus input.
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {2, 3, {2, 0}, {2, 0}},          {1, 2, {}, {0, -2}}, {2, 0, {}, {-2, -2}},
        {3, 2, {1, 5, -1}, {1, -1, -2}}, {0, 2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugInInputs * 10 + c.deviceChannels);
        ScriptedEngine engine;
        engine.script.inputs = c.plugInInputs;
        CountingPlugIF* plugIF = engine.Loaded();
        ASSERT_NE(plugIF, nullptr);
        engine.SetInputMap(c.map);
        std::vector<std::vector<float>> device(4, std::vector<float>(1024, 0.5f));
        std::vector<float*> pointers;
        for (auto& channel : device)
            pointers.push_back(channel.data());
        engine.Process(pointers.data(), 1024, c.deviceChannels, 0);
        ASSERT_EQ(engine.script.inputsSeen.size(), c.expected.size());
        const float* surplus = nullptr;
        const float* silent = nullptr;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const float* seen = engine.script.inputsSeen[i];
            if (c.expected[i] >= 0) {
                EXPECT_EQ(seen, pointers[static_cast<size_t>(c.expected[i])]) << "input " << i;
                continue;
            }
            ASSERT_NE(seen, nullptr);
            EXPECT_EQ(seen[0], 0.0f);
            const float*& same = c.expected[i] == -2 ? surplus : silent;
            if (same) {
                EXPECT_EQ(seen, same);
            }
            same = seen;
        }
        if (surplus && silent) {
            EXPECT_NE(surplus, silent);
        }
    }
}

TEST(SpecPlugInHost, OutputsAreClippedAndMetered)
{
    ScriptedEngine engine;
    engine.script.outputs = 1;
    engine.script.outputValue = 2.0f;
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    // A mono plug-in is delivered on two channels that share one buffer.
    CSampleBuffer& outputs = plugIF->Outputs();
    ASSERT_EQ(outputs.Channels(), 2);
    EXPECT_EQ(outputs.FloatChannel(0), outputs.FloatChannel(1));

    engine.Process(nullptr, 1024, 0, 0);
    EXPECT_EQ(outputs.FloatChannel(0)[5], 2.0f) << "the outputs are zeroed before the plug-in adds";
    EXPECT_EQ(engine.GetMeter(0), 2.0);
    EXPECT_EQ(engine.GetMeter(1), 0.0) << "only the plug-in's outputs are metered";
    EXPECT_EQ(engine.TakeOutputPeak(), 2.0);
    EXPECT_EQ(engine.TakeOutputPeak(), 0.0);

    engine.SetSoftClip(true);
    engine.Process(nullptr, 1024, 0, 0);
    EXPECT_LE(std::abs(outputs.FloatChannel(0)[5]), 1.0f);
    EXPECT_GT(outputs.FloatChannel(0)[5], 0.5f);

    // Silence: the meter decays by 0.97873 per millisecond of block, then falls to exactly 0.
    engine.script.outputValue = 0.0f;
    const double before = engine.GetMeter(0);
    engine.Process(nullptr, 1024, 0, 0);
    EXPECT_NEAR(engine.GetMeter(0), before * std::pow(0.97873, 1024 / 44.1), 1e-12);
    int blocks = 0;
    while (engine.GetMeter(0) > 0 && blocks < 200) {
        EXPECT_GT(engine.GetMeter(0), 4.656612873077393e-10 * engine.GetMeterDecay());
        engine.Process(nullptr, 1024, 0, 0);
        ++blocks;
    }
    EXPECT_EQ(engine.GetMeter(0), 0.0);
}

// A plug-in that makes NaN or infinity reaches the recorders, the meters and the device as silence;
// huge but finite samples pass (the converters clip them).
TEST(SpecPlugInHost, NonFiniteSamplesOfThePlugInBecomeSilence)
{
    ScriptedEngine engine;
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto [made, heard] :
         {std::pair{nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {3e38f, 3e38f}, {0.5f, 0.5f}}) {
        SCOPED_TRACE(made);
        engine.script.outputValue = made;
        engine.Process(nullptr, 512, 0, 0);
        for (int c = 0; c < 2; ++c)
            for (int i : {0, 255, 511})
                EXPECT_EQ(plugIF->Outputs().FloatChannel(c)[i], heard) << c << " " << i;
        EXPECT_TRUE(std::isfinite(engine.GetMeter(0)));
        EXPECT_TRUE(std::isfinite(engine.TakeOutputPeak()));
    }
}

TEST(FiniteSamples, OnlyNonFiniteSamplesAreSilenced)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float signalling = std::numeric_limits<float>::signaling_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<float> block{0.25f, nan, -1.0f, inf, -inf, 3.4e38f, signalling, -0.0f, tiny, -nan};
    EXPECT_FALSE(SilenceNonFinite(block.data(), static_cast<int>(block.size())));
    const std::vector<float> kept{0.25f, 0.0f, -1.0f, 0.0f, 0.0f, 3.4e38f, 0.0f, -0.0f, tiny, 0.0f};
    EXPECT_EQ(block, kept);
    EXPECT_TRUE(SilenceNonFinite(block.data(), static_cast<int>(block.size())));
    // Counts that are no multiple of a vector's width: the last sample too.
    for (int count : {1, 3, 17}) {
        std::vector<float> samples(static_cast<size_t>(count), 0.5f);
        samples.back() = nan;
        EXPECT_FALSE(SilenceNonFinite(samples.data(), count)) << count;
        EXPECT_EQ(samples.back(), 0.0f) << count;
    }
    EXPECT_TRUE(SilenceNonFinite(nullptr, 0));
}

TEST(SpecPlugIF, AnswersTheHostCallbacks)
{
    ScriptedEngine engine;
    CountingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    auto& log = engine.script.log;

    // A requested size is answered without asking the plug-in, until the editor closes.
    log.clear();
    EXPECT_TRUE(plugIF->SizeWindow(300, 200));
    ERect* rect = nullptr;
    ASSERT_EQ(plugIF->EditGetRect(&rect), 1);
    EXPECT_EQ((std::array<int, 4>{rect->top, rect->left, rect->bottom, rect->right}),
              (std::array<int, 4>{0, 0, 200, 300}));
    EXPECT_TRUE(log.empty());
    plugIF->EditClose();
    plugIF->EditGetRect(&rect);
    EXPECT_EQ(log, (std::vector<std::string>{"rect asked"}));
    EXPECT_FALSE(plugIF->EditCanResize()) << "not asked before the editor opened";

    EXPECT_FALSE(plugIF->ParameterChanged(-1000, 0));
    EXPECT_FALSE(plugIF->ParameterChanged(-3, 0));
    EXPECT_EQ(plugIF->refreshes, 1);

    // A key call that comes back while one is in progress is refused.
    VstKeyCode key{'a', 0, 0};
    EXPECT_EQ(plugIF->EditKeyDown(key), 1);
    EXPECT_EQ(engine.script.nestedKeyAnswer, -1);

    EXPECT_EQ(plugIF->HostCanDo("openFileSelector"), 1);
    int fromAudio = 0;
    std::thread([&] { fromAudio = plugIF->HostCanDo("openFileSelector"); }).join();
    EXPECT_EQ(fromAudio, -1);
    EXPECT_EQ(plugIF->HostCanDo("supportShell"), -1);
    EXPECT_EQ(plugIF->HostCanDo("unknown"), 0);
    EXPECT_EQ(plugIF->GetHostTempo(), 1200000);
    EXPECT_EQ(plugIF->GetProcessLevel(), 1);
    EXPECT_EQ(plugIF->GetAutomationState(), 4);
    char text[260] = {};
    ASSERT_TRUE(plugIF->GetHostProductString(text));
    EXPECT_STREQ(text, "LumoHost");
    EXPECT_FALSE(plugIF->GetChunkFile(text));
    plugIF->SetBankFileName("/banks/a.fxb");
    ASSERT_TRUE(plugIF->GetChunkFile(text));
    EXPECT_STREQ(text, "/banks/a.fxb");

    // Tempo and time signature from the plug-in, inside their ranges only.
    struct Case
    {
        int32_t flags;
        double tempo;
        int numerator, denominator;
        bool taken;
        double tempoAfter;
        int numeratorAfter;
    };
    const int32_t both = TimeInfo::kTempoValid | TimeInfo::kTimeSigValid;
    for (const Case& c :
         {Case{both, 0.5, 4, 3, false, 120, 4}, Case{both, 281, 65, 4, false, 120, 4},
          Case{TimeInfo::kTimeSigValid, 140, 7, 8, true, 120, 7},
          Case{TimeInfo::kTempoValid, 140, 5, 4, true, 140, 7}, Case{0, 90, 3, 4, false, 140, 7}}) {
        TimeInfo info;
        info.flags = c.flags;
        info.tempo = c.tempo;
        info.timeSigNumerator = c.numerator;
        info.timeSigDenominator = c.denominator;
        EXPECT_EQ(plugIF->SetTimeInfo(&info), c.taken) << c.tempo;
        EXPECT_EQ(engine.GetTempo(), c.tempoAfter);
        EXPECT_EQ(engine.GetTimeInfo()->timeSigNumerator, c.numeratorAfter);
    }
}

TEST(SpecPlugIF, ParameterNamesComeFromTheStructureElseThePlugIn)
{
    ScriptedEngine engine;
    engine.script.parameterNames = {"Cutoff", "cutoff_raw", ""};
    engine.script.labelOfSecond = "Resonance";
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    EXPECT_EQ(plugIF->BuildParameterNames(), (std::vector<std::string>{"Cutoff", "Resonance", ""}));
}

TEST(SpecPlugIF, TheProfileOverridesTheCanDoAnswers)
{
    testsupport::TempHome home;
    platform::SettingsStore profile("Scripted", (home.path() / "profiles").string());
    profile.setProfileName("LumoHost");
    profile.writeInt("HostCanDo", "acceptIOChanges", 1);
    profile.writeInt("effCanDo", "canVstKey", 0);
    profile.setProfileName("Scripted");
    profile.writeInt("effCanDo", "bypass", 1);
    profile.writeString("effCanDo", "displayName", "My Synth");

    ScriptedEngine engine(&profile);
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    EXPECT_EQ(profile.profileName(), "Scripted") << "the plug-in's profile is back";
    EXPECT_EQ(plugIF->HostCanDo("acceptIOChanges"), 1);
    EXPECT_EQ(plugIF->CanDo("bypass"), 1) << "the plug-in would answer 0";
    EXPECT_EQ(plugIF->CanDo("canVstKey"), 0) << "the host answers it even when 0";
    EXPECT_EQ(plugIF->CanDo("processOnLoad"), 1);
    EXPECT_EQ(plugIF->CanDo("2in2out"), 1) << "asked from the plug-in";
    EXPECT_EQ(plugIF->GetDisplayName(), "My Synth");
}

// The application as the interface sees it: its device channels and its message pump.
class PinsAppLink : public IHostAppLink
{
public:
    IAudioBlockEngine* Engine() override { return nullptr; }
    bool PostToMainWindow(const char*, uint64_t, intptr_t) override { return false; }
    bool SetClipboardText(const char*) override { return false; }
    bool PostCommand(uint32_t) override { return false; }
    void ShowError(const char*) override {}
    bool PumpMessages() override
    {
        ++pumps;
        return !quitting;
    }
    int GetInputChannelCount() const override { return 2; }
    int GetOutputChannelCount() const override { return 8; }

    int pumps = 0;
    bool quitting = false;
};

TEST(SpecPlugIF, PinsIdleAndWindowsFollowTheApplication)
{
    testsupport::TempHome home;
    platform::SettingsStore profile("Scripted", (home.path() / "profiles").string());
    profile.writeInt("HostCanDo", "maxOutputs", 3);
    ScriptedEngine engine(&profile);
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);

    EXPECT_FALSE(plugIF->IsInputConnected(0)) << "no application, no device";
    EXPECT_EQ(plugIF->HostIdle(), -1);

    PinsAppLink link;
    SetHostAppLink(&link);
    // Inputs: two device channels, no limit; outputs: eight channels, limited to three.
    for (int pin : {-1, 0, 1, 2, 3, 7, 8})
        EXPECT_EQ(plugIF->IsInputConnected(pin), pin == 0 || pin == 1) << pin;
    for (int pin : {-1, 0, 2, 3, 7, 8})
        EXPECT_EQ(plugIF->IsOutputConnected(pin), pin >= 0 && pin < 3) << pin;

    EXPECT_EQ(plugIF->HostIdle(), 0);
    link.quitting = true;
    EXPECT_EQ(plugIF->HostIdle(), -1);
    int fromAudio = 0;
    std::thread([&] { fromAudio = plugIF->HostIdle(); }).join();
    EXPECT_EQ(fromAudio, -1);
    EXPECT_EQ(link.pumps, 2) << "no messages are pumped off the interface thread";
    SetHostAppLink(nullptr);

    // A handle that names no live window of the host is neither closed nor touched.
    WindowRecord record{};
    record.window = reinterpret_cast<void*>(uintptr_t{0x12345});
    EXPECT_TRUE(plugIF->CloseWindow(&record));
    EXPECT_EQ(record.window, reinterpret_cast<void*>(uintptr_t{0x12345}));
    EXPECT_FALSE(plugIF->CloseWindow(nullptr));
}

FileSelectType SelectType(const char* name, const char* extension)
{
    FileSelectType type{};
    std::snprintf(type.name, sizeof type.name, "%s", name);
    std::snprintf(type.extension, sizeof type.extension, "%s", extension);
    return type;
}

TEST(FileSelectorRecord, TheTypesMakeTheFilter)
{
    registerHostResources();
    std::array<FileSelectType, 2> types{SelectType("Wave", "wav"), SelectType("Aiff", "aif")};
    // A name filling its whole field has no terminator.
    std::memset(types[1].name, 'N', sizeof types[1].name);
    FileSelectRecord record{};
    EXPECT_EQ(FileSelectorFilter(record), "");
    record.types = types.data();
    record.typeCount = 1;
    EXPECT_EQ(FileSelectorFilter(record), "Wave (*.wav)|*.wav|All Files (*.*)|*.*||");
    record.typeCount = 2;
    EXPECT_EQ(FileSelectorFilter(record), "Wave (*.wav)|*.wav|" + std::string(128, 'N') +
                                              " (*.aif)|*.aif|All Types (*.wav; *.aif)|*.wav; *.aif|"
                                              "All Files (*.*)|*.*||");
    record.typeCount = -4;
    EXPECT_EQ(FileSelectorFilter(record), "");
}

TEST(FileSelectorRecord, TheAnswerGoesWhereTheCommandSaysAndIsFreedOnce)
{
    // One path into a buffer of the host's, freed by the close.
    FileSelectRecord load{};
    load.command = FileSelectRecord::kLoad;
    ASSERT_TRUE(StoreFileSelectorAnswer(load, {"/music/a.wav"}));
    ASSERT_NE(load.returnPath, nullptr);
    EXPECT_STREQ(load.returnPath, "/music/a.wav");
    EXPECT_EQ(load.reserved, 1);
    EXPECT_EQ(load.returnPathCount, 1);
    FreeFileSelectorAnswer(load);
    EXPECT_EQ(load.returnPath, nullptr);
    EXPECT_EQ(load.reserved, 0);
    FreeFileSelectorAnswer(load);

    // The plug-in's own buffer is cut to its size and stays the plug-in's.
    char own[8] = {};
    FileSelectRecord save{};
    save.command = FileSelectRecord::kSave;
    save.returnPath = own;
    save.returnPathSize = sizeof own;
    ASSERT_TRUE(StoreFileSelectorAnswer(save, {"/music/long-name.wav"}));
    EXPECT_STREQ(own, "/music/");
    EXPECT_EQ(save.reserved, 0);
    FreeFileSelectorAnswer(save);
    EXPECT_EQ(save.returnPath, own);
    save.returnPathSize = 0;
    EXPECT_FALSE(StoreFileSelectorAnswer(save, {"/x"})) << "a buffer without size";

    // Several paths become a list of the host's; a record that holds one already is refused.
    FileSelectRecord several{};
    several.command = FileSelectRecord::kLoadSeveral;
    ASSERT_TRUE(StoreFileSelectorAnswer(several, {"/a.wav", "/b.wav"}));
    ASSERT_EQ(several.returnPathCount, 2);
    EXPECT_STREQ(several.returnPaths[1], "/b.wav");
    EXPECT_FALSE(StoreFileSelectorAnswer(several, {"/c.wav"}));
    FreeFileSelectorAnswer(several);
    EXPECT_EQ(several.returnPaths, nullptr);
    EXPECT_EQ(several.returnPathCount, 0);

    FileSelectRecord unknown{};
    unknown.command = 7;
    EXPECT_FALSE(StoreFileSelectorAnswer(unknown, {"/a"}));
    EXPECT_FALSE(StoreFileSelectorAnswer(load, {}));
}

TEST(SpecPlugIF, TheFileSelectorRefusesWhatItCannotShow)
{
    ScriptedEngine engine;
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    EXPECT_FALSE(plugIF->OpenFileSelector(nullptr));
    FileSelectRecord record{};
    record.reserved = 5;
    record.command = 9;
    EXPECT_FALSE(plugIF->OpenFileSelector(&record));
    EXPECT_EQ(record.reserved, 0) << "the mark is cleared first";
    record.command = FileSelectRecord::kLoad;
    bool fromAudio = true;
    std::thread([&] { fromAudio = plugIF->OpenFileSelector(&record); }).join();
    EXPECT_FALSE(fromAudio) << "dialogs open on the interface thread only";
    EXPECT_FALSE(plugIF->CloseFileSelector(&record));
}

// Through the VST3 wrapper: queued notes reach the test instrument at their offsets with the
// engine's transport in the process context.
TEST(SpecPlugInHost, TheInstrumentGetsTheQueuedNotesAndTheTransport)
{
    CSEHandler::PrepareThread();
    ModuleEngine engine;
    engine.SetBlockSize(256);
    CSpecPlugIF* plugIF = engine.Loaded("BindingModule", kSynthClass);
    ASSERT_NE(plugIF, nullptr);
    ASSERT_TRUE(plugIF->HasMidiInput());
    plugIF->StartProcess();
    const auto seen = ModuleSymbol<const SeenBlock* (*)()>(plugIF->GetPlugIn(), "TestSeenBlock")();
    ASSERT_NE(seen, nullptr);
    engine.SetPosition(0);
    engine.Process(nullptr, 256, 0, 0);
    ASSERT_TRUE(engine.QueueMidiMessage(SampleStamped(100, 0x90, 64, 100)));
    ASSERT_TRUE(engine.QueueMidiMessage(SampleStamped(30, 0x90, 67, 100)));
    engine.Process(nullptr, 256, 0, 0);
    ASSERT_EQ(seen->frames, 256);
    ASSERT_EQ(seen->events, 2);
    EXPECT_EQ(seen->event[0].offset, 30);
    EXPECT_EQ(seen->event[0].pitch, 67);
    EXPECT_EQ(seen->event[1].offset, 100);
    EXPECT_EQ(seen->event[1].pitch, 64);
    ASSERT_TRUE(seen->hadContext);
    EXPECT_EQ(seen->context.projectTimeSamples, 256);
    EXPECT_EQ(seen->context.tempo, 120);
    EXPECT_NE(seen->context.state & vst3::ProcessContext::kPlaying, 0u);
    plugIF->StopProcess();
}

// A stereo gain fed from the device inputs: its gain set through the interface scales the block.
TEST(SpecPlugInHost, TheGainScalesTheDeviceInput)
{
    CSEHandler::PrepareThread();
    ModuleEngine engine;
    engine.SetBlockSize(128);
    CSpecPlugIF* plugIF = engine.LoadedGain();
    ASSERT_NE(plugIF, nullptr);
    plugIF->StartProcess();
    const int gain = ParamIndexByName(plugIF->GetPlugIn(), "Gain");
    ASSERT_GE(gain, 0);
    std::vector<float> left(128), right(128);
    for (int i = 0; i < 128; ++i) {
        left[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.1 * i));
        right[static_cast<size_t>(i)] = -left[static_cast<size_t>(i)];
    }
    float* inputs[] = {left.data(), right.data()};
    engine.Process(inputs, 128, 2, 0);
    // The change lands in the next block at the offset the block had reached; the block after
    // is scaled throughout.
    ASSERT_EQ(plugIF->SetParameter(gain, 0.25), 1);
    engine.Process(inputs, 128, 2, 0);
    engine.Process(inputs, 128, 2, 0);
    const CSampleBuffer& outputs = plugIF->Outputs();
    ASSERT_EQ(outputs.Channels(), 2);
    for (int i = 0; i < 128; i += 17) {
        EXPECT_FLOAT_EQ(outputs.FloatChannel(0)[i], 0.5f * left[static_cast<size_t>(i)]);
        EXPECT_FLOAT_EQ(outputs.FloatChannel(1)[i], 0.5f * right[static_cast<size_t>(i)]);
    }
    plugIF->StopProcess();
}

namespace {

// An output device that keeps what the routing handed it.
class KeptOutput : public IEngineOutput
{
public:
    explicit KeptOutput(int channels) : channels_(channels) {}
    bool TakesOutput() const override { return open; }
    int OutputChannelCount() const override { return channels_; }
    void WriteOutput(int channels, float* const* samples, int frames) override
    {
        ++blocks;
        lastFrames = frames;
        level = CLumohostAudio::GetProcessLevel();
        written.assign(samples, samples + channels);
    }

    bool open = true;
    int blocks = 0;
    int lastFrames = 0;
    int level = -1;
    std::vector<float*> written;

private:
    int channels_;
};

}  // namespace

// Engine output i goes to device output map[i] when that lies below min(device outputs, engine
// outputs); the others stay empty. Without an output the routing still runs and the timing ends.
TEST(LumohostAudio, TheOutputMapRoutesTheEngineOutputsToTheOpenOutput)
{
    struct Case
    {
        int deviceChannels;
        std::vector<uint32_t> map;
        std::vector<int> expected;  // engine output per device output, -1 none
    };
    ScriptedEngine engine;
    engine.script.outputs = 4;
    engine.SetBlockSize(64);
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    CLumohostAudio audio(engine);
    EXPECT_EQ(audio.GetCpuLoad(), 0.0f) << "nothing ran";
    for (const Case& c :
         {Case{2, {}, {0, 1}}, Case{4, {1, 0, 3, 2}, {1, 0, 3, 2}}, Case{4, {0, 7, 1, 1}, {0, 3, -1, -1}},
          Case{8, {3, 2, 1, 0}, {3, 2, 1, 0, -1, -1, -1, -1}}, Case{2, {1, 0xFFFFFFFFu}, {-1, 0}},
          Case{2, {5, 1}, {-1, 1}}, Case{8, {0, 5}, {0, -1, 2, 3}}}) {
        SCOPED_TRACE(c.deviceChannels * 10 + static_cast<int>(c.map.size()));
        KeptOutput output(c.deviceChannels);
        audio.SetOutput(&output);
        std::vector<uint32_t> map = c.map;
        audio.PublishOutputMap(map);
        EXPECT_GE(map.size(), static_cast<size_t>(c.deviceChannels));
        audio.Process(nullptr, 64, 0, 0);
        ASSERT_EQ(output.blocks, 1);
        EXPECT_EQ(output.lastFrames, 64);
        ASSERT_EQ(output.written.size(), std::min<size_t>(static_cast<size_t>(c.deviceChannels), 4u));
        for (size_t d = 0; d < output.written.size(); ++d)
            EXPECT_EQ(output.written[d],
                      c.expected[d] < 0 ? nullptr : plugIF->Outputs().FloatChannel(c.expected[d]))
                << "device output " << d;
        audio.SetOutput(nullptr);
    }
    // Routed only: no device, the first two outputs in place.
    std::vector<uint32_t> identity;
    audio.PublishOutputMap(identity);
    EXPECT_EQ(identity, (std::vector<uint32_t>{0, 1}));
    audio.Process(nullptr, 64, 0, 0);
    EXPECT_EQ(audio.RoutedOutput(1), plugIF->Outputs().FloatChannel(1));
    EXPECT_EQ(audio.RoutedOutput(2), nullptr);
    // A closed device gets nothing.
    KeptOutput closed(2);
    closed.open = false;
    audio.SetOutput(&closed);
    audio.Process(nullptr, 64, 0, 0);
    EXPECT_EQ(closed.blocks, 0);
}

// Without audio devices the block clock's tick hands silent input to the worker, which runs the
// engine's block on an audio thread; the load shows the time spent in blocks and resets.
TEST(LumohostAudio, TheClockTickDrivesTheWorkerWithoutDevices)
{
    ScriptedEngine engine;
    engine.SetBlockSize(128);
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    CLumohostAudio audio(engine);
    KeptOutput output(2);
    audio.SetOutput(&output);
    std::vector<uint32_t> map;
    audio.PublishOutputMap(map);
    CWorkThread worker(&audio, {5, false});
    audio.SetWorker(&worker);
    audio.SetClockBlock(128, CHRClock::GetTime());
    EXPECT_EQ(CLumohostAudio::GetProcessLevel(), 0);
    for (int block = 1; block <= 3; ++block) {
        audio.OnClockTick(1);
        for (int wait = 0; wait < 2000 && (worker.IsBusy() || output.blocks < block); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(output.blocks, block);
    }
    worker.Stop();
    EXPECT_EQ(engine.script.processCalls, 3);
    ASSERT_GE(engine.script.inputsSeen.size(), 2u);
    EXPECT_EQ(engine.script.inputsSeen[0], audio.Scratch().FloatChannel(2));
    EXPECT_EQ(engine.script.inputsSeen[1], audio.Scratch().FloatChannel(3));
    EXPECT_EQ(output.lastFrames, 128);
    EXPECT_EQ(output.level, 2);
    EXPECT_FLOAT_EQ(output.written[0][5], 0.25f);
    const float load = audio.GetCpuLoad();
    EXPECT_GT(load, 0.0f);
    EXPECT_LE(load, 100.0f);
    EXPECT_EQ(audio.GetCpuLoad(), 0.0f);
    EXPECT_DOUBLE_EQ(audio.TakeOutputPeak(), 0.25);
    EXPECT_EQ(audio.TakeOutputPeak(), 0.0);
}

namespace {

// Sets one environment variable for a scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The stop command's answers, scripted.
struct ScriptedSaveDialog : IRecordingSaveDialog
{
    bool AskToSaveRecording() override
    {
        ++questions;
        return keep;
    }
    bool ChooseRecordingName(const std::string& initial, std::string& chosen) override
    {
        initialName = initial;
        chosen = target;
        return !target.empty();
    }
    void ReportMoveFailure(const std::string&, const std::string& to) override { failedTarget = to; }

    bool keep = true;
    std::string target;
    int questions = 0;
    std::string initialName;
    std::string failedTarget;
};

std::string CommandOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe))
            text += chunk;
        ::pclose(pipe);
    }
    return text;
}

}  // namespace

// The temporary recording lives in a folder only this user may enter: the runtime folder when it
// is private, else a 0700 folder under the temporary folder; links and open folders are refused.
TEST(TemporaryRecording, LivesInAPrivateFolderOfTheUser)
{
    testsupport::TempHome home;
    const std::filesystem::path runtime = home.path() / "runtime";
    const std::filesystem::path temp = home.path() / "tmp";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(temp);
    ::chmod(runtime.c_str(), 0700);
    ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
    ScopedVariable tempVariable("TMPDIR", temp.string() + "/");
    EXPECT_EQ(TemporaryRecordingPath(), runtime.string() + "/$lumohost.wav");

    ::chmod(runtime.c_str(), 0755);
    const std::string own = temp.string() + "/lumohost-" + std::to_string(::getuid());
    EXPECT_EQ(TemporaryRecordingPath(), own + "/$lumohost.wav");
    struct stat info
    {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Someone else's link or an open folder in its place gives no temporary recording.
    std::filesystem::remove(own);
    std::filesystem::create_directory_symlink(runtime, own);
    EXPECT_EQ(TemporaryRecordingPath(), "");
    std::filesystem::remove(own);
    std::filesystem::create_directory(own);
    ::chmod(own.c_str(), 0777);
    EXPECT_EQ(TemporaryRecordingPath(), "");
}

// The temporary recorder takes the plug-in's outputs while it records and the transport says so;
// the stop command asks, moves the recording to the chosen name (a WAV file sox reads) or
// discards it, and is ready for the next recording. A failed move keeps the recording.
TEST(SpecPlugInHost, TheStopCommandKeepsOrDiscardsTheTemporaryRecording)
{
    testsupport::TempHome home;
    ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", home.path().string());
    ScriptedEngine engine;
    engine.SetBlockSize(256);
    ASSERT_NE(engine.Loaded(), nullptr);
    const std::string temporary = engine.TemporaryPath();
    ASSERT_EQ(temporary, home.path().string() + "/$lumohost.wav");
    EXPECT_EQ(engine.Recorder().FileName(), temporary);
    struct Case
    {
        bool keep;
        std::string target;
        bool result;
        bool kept;  // the target holds the recording
    };
    const std::string saved = (home.path() / "take.wav").string();
    for (const Case& c :
         {Case{true, saved, true, true}, Case{false, saved + "2", true, false}, Case{true, "", true, false},
          Case{true, (home.path() / "missing" / "take.wav").string(), false, false}}) {
        SCOPED_TRACE(c.target + (c.keep ? " kept" : " discarded"));
        ASSERT_TRUE(engine.Recorder().Record()) << engine.Recorder().LastError();
        for (int block = 0; block < 20; ++block)
            engine.Process(nullptr, 256, 0, 0);
        EXPECT_NE(engine.GetTimeInfo()->flags & TimeInfo::kTransportRecording, 0);
        ScriptedSaveDialog dialog;
        dialog.keep = c.keep;
        dialog.target = c.target;
        EXPECT_EQ(engine.StopTransport(dialog), c.result);
        EXPECT_EQ(dialog.questions, 1);
        EXPECT_EQ(std::filesystem::exists(c.target), c.kept);
        EXPECT_EQ(std::filesystem::exists(temporary), !c.result) << "a failed move keeps the recording";
        EXPECT_EQ(dialog.failedTarget, c.result ? "" : c.target);
        if (c.keep) {
            EXPECT_EQ(dialog.initialName.size(), std::string("AS20261216_033900.wav").size());
        }
        EXPECT_EQ(engine.Recorder().FileName(), temporary);
        engine.Process(nullptr, 256, 0, 0);
        EXPECT_EQ(engine.GetTimeInfo()->flags & TimeInfo::kTransportRecording, 0);
    }
    // 20 blocks of the plug-in's constant 0.25 on two channels, 16 bits.
    EXPECT_EQ(CommandOutput("soxi -s '" + saved + "' 2>/dev/null"), "5120\n");
    EXPECT_EQ(CommandOutput("soxi -c '" + saved + "' 2>/dev/null"), "2\n");
    const std::string stats = CommandOutput("sox '" + saved + "' -n stat 2>&1");
    EXPECT_NE(stats.find("Maximum amplitude:     0.25"), std::string::npos) << stats;
    // Without a recording the stop command asks nothing.
    ScriptedSaveDialog dialog;
    EXPECT_TRUE(engine.StopTransport(dialog));
    EXPECT_EQ(dialog.questions, 0);

    // A link in the recording's place is refused, and the file it names is left alone.
    const std::filesystem::path victim = home.path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    std::filesystem::remove(temporary);
    std::filesystem::create_symlink(victim, temporary);
    EXPECT_FALSE(engine.Recorder().Record());
    EXPECT_EQ(std::filesystem::file_size(victim), 7u);
}

// The player adds its file into the plug-in's outputs (or into the device inputs); with the
// transport synchronised the position follows the player and a paused player stops the transport.
TEST(SpecPlugInHost, ThePlayerJoinsTheBlockAndCanLeadTheTransport)
{
    testsupport::TempHome home;
    const std::string tone = (home.path() / "tone.wav").string();
    ASSERT_TRUE(WriteHalfScaleSine(tone));
    ScriptedEngine engine;
    engine.SetBlockSize(256);
    CSpecPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    ASSERT_TRUE(engine.Player().SetFileName(tone)) << engine.Player().LastError();
    ASSERT_TRUE(engine.Player().Play(1.0));
    engine.SetPosition(0);
    double largest = 0;
    for (int block = 0; block < 8; ++block) {
        engine.Process(nullptr, 256, 0, 0);
        for (int i = 0; i < 256; ++i)
            largest = std::max(largest, static_cast<double>(plugIF->Outputs().FloatChannel(0)[i]));
    }
    EXPECT_NEAR(largest, 0.75, 0.01) << "the constant 0.25 plus the half-scale sine";

    engine.Player().SetPlayerSync(true);
    engine.Process(nullptr, 256, 0, 0);
    const TimeInfo* info = engine.GetTimeInfo();
    EXPECT_NE(info->flags & TimeInfo::kTransportPlaying, 0);
    EXPECT_EQ(info->flags & TimeInfo::kTransportCycleActive, 0);
    ASSERT_TRUE(engine.Player().TogglePause());
    engine.Process(nullptr, 256, 0, 0);
    const double held = engine.GetTimeInfo()->samplePos;
    engine.Process(nullptr, 256, 0, 0);
    info = engine.GetTimeInfo();
    EXPECT_EQ(info->flags & TimeInfo::kTransportPlaying, 0);
    EXPECT_EQ(info->samplePos, held) << "a paused player holds the position";
    EXPECT_DOUBLE_EQ(held, std::trunc(engine.Player().GetPosition()) + 256) << "then advanced by the block";
    ScriptedSaveDialog dialog;
    EXPECT_TRUE(engine.StopTransport(dialog));
    EXPECT_EQ(engine.Player().GetState(), CRecorder::kStopped);
    EXPECT_EQ(dialog.questions, 0);
}

// The whole path without devices: the block clock drives the worker, the player plays a sine into
// the clock's inputs and the gain, set through the interface, scales it on its way to the output.
TEST(LumohostAudio, TheClockPlaysTheFileThroughTheGain)
{
    CSEHandler::PrepareThread();
    testsupport::TempHome home;
    const std::string tone = (home.path() / "sine.wav").string();
    ASSERT_TRUE(WriteHalfScaleSine(tone));
    ModuleEngine engine;
    engine.SetBlockSize(256);
    CSpecPlugIF* plugIF = engine.LoadedGain();
    ASSERT_NE(plugIF, nullptr);
    plugIF->StartProcess();
    ASSERT_EQ(plugIF->SetParameter(ParamIndexByName(plugIF->GetPlugIn(), "Gain"), 0.25), 1);
    engine.SetRecInput(true);
    ASSERT_TRUE(engine.Player().SetFileName(tone)) << engine.Player().LastError();
    ASSERT_TRUE(engine.Player().Play(1.0));
    CLumohostAudio audio(engine);
    KeptOutput output(2);
    audio.SetOutput(&output);
    std::vector<uint32_t> map;
    audio.PublishOutputMap(map);
    CWorkThread worker(&audio, {5, false});
    audio.SetWorker(&worker);
    audio.SetClockBlock(256, CHRClock::GetTime());
    double peak = 0;
    bool finite = true;
    for (int block = 1; block <= 6; ++block) {
        audio.OnClockTick(1);
        for (int wait = 0; wait < 2000 && (worker.IsBusy() || output.blocks < block); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(output.blocks, block);
        if (block < 3)
            continue;  // the gain's change lands in the block after it was made
        for (int i = 0; i < 256; ++i) {
            finite = finite && std::isfinite(output.written[0][i]);
            peak = std::max(peak, std::abs(static_cast<double>(output.written[0][i])));
        }
    }
    worker.Stop();
    EXPECT_TRUE(finite);
    EXPECT_NEAR(peak, 0.25, 0.01) << "the half-scale sine at half gain";
    engine.Player().Stop();
    plugIF->StopProcess();
}

// A player playing into device inputs that the map feeds with silence leaves no trace of itself
// in the silence once it stops.
TEST(SpecPlugInHost, ThePlayerLeavesTheSilentInputSilent)
{
    CSEHandler::PrepareThread();
    testsupport::TempHome home;
    const std::string tone = (home.path() / "sine.wav").string();
    ASSERT_TRUE(WriteHalfScaleSine(tone));
    ModuleEngine engine;
    engine.SetBlockSize(128);
    CSpecPlugIF* plugIF = engine.LoadedGain();
    ASSERT_NE(plugIF, nullptr);
    plugIF->StartProcess();
    engine.SetInputMap({5, 5});
    engine.SetRecInput(true);
    ASSERT_TRUE(engine.Player().SetFileName(tone));
    ASSERT_TRUE(engine.Player().Play(1.0));
    std::vector<float> left(128), right(128);
    float* inputs[] = {left.data(), right.data()};
    auto loudest = [&] {
        double peak = 0;
        for (int i = 0; i < 128; ++i)
            peak = std::max(peak, std::abs(static_cast<double>(plugIF->Outputs().FloatChannel(0)[i])));
        return peak;
    };
    engine.Process(inputs, 128, 2, 0);
    engine.Process(inputs, 128, 2, 0);
    EXPECT_GT(loudest(), 0.1) << "the player reached the plug-in";
    engine.Player().Stop();
    engine.Process(inputs, 128, 2, 0);
    EXPECT_EQ(loudest(), 0.0);
    plugIF->StopProcess();
}

namespace {

// Every engine these tests make finds a private runtime folder of the suite's own, so that its
// temporary recording's folder is never made under the machine's /tmp.
class EngineSuiteRuntimeFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "norva-runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

[[maybe_unused]] ::testing::Environment* const engineSuiteRuntimeFolder =
    ::testing::AddGlobalTestEnvironment(new EngineSuiteRuntimeFolder);

}  // namespace
