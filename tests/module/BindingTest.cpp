// The built bundle bound through the standalone host's plug-in binding: the shell of its two
// classes, both classes loaded with their categories and pins, and a state chunk that carries an
// edit to a new instance.

#include "host/binding/PlugIF.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/messages/MidiMessage.h"
#include "host/binding/vst3/SpecVst3PlugIn.h"
#include "host/binding/vst3/Vst3Parms.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/TempHome.h"
#include "tests/support/ZeroCrossingPitch.h"

#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the events the wrapper sends to the MIDI output after its process calls.
class RecordingPlugIF : public CPlugIF
{
public:
    using CPlugIF::CPlugIF;

    bool SendEvents(VstEvents* events) override
    {
        for (int i = 0; i < events->numEvents; ++i) {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(EventSlots(events)[i]);
            sent.push_back(
                {block, midi->deltaFrames, midi->midiData[0], midi->midiData[1], midi->midiData[2]});
        }
        return true;
    }

    // Block, offset and the three bytes of each event sent.
    std::vector<std::array<int, 5>> sent;
    int block = 0;
};

class Engine : public CPlugInHost
{
public:
    CPlugIn* NewPlugIn(const CCheckDll&, const char*) override { return new CSpecVst3PlugIn(this); }
    CPlugIF* CreateInterface(CPlugIn* plugIn) override
    {
        auto* plugIF = new RecordingPlugIF(this);
        plugIF->Attach(plugIn);
        return plugIF;
    }
};

std::string Bundle()
{
    const char* bundle = std::getenv("NORVA_BUNDLE");
    return bundle ? bundle : "";
}

CSpecVst3PlugIn* WrapperOf(CPlugIF* plugIF)
{
    return plugIF ? static_cast<CSpecVst3PlugIn*>(plugIF->GetPlugIn()) : nullptr;
}

std::vector<std::string> OutputLabels(CPlugIn* plugIn)
{
    std::vector<std::string> labels;
    for (int i = 0; i < plugIn->GetNumOutputs(); ++i) {
        VstPinProperties pin{};
        plugIn->GetOutputProperties(i, &pin);
        labels.emplace_back(pin.label);
    }
    return labels;
}

class NorvaBinding : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new testsupport::TempHome;
        // Two output pairs: the instrument adds its direct outputs.
        const auto prefs = home->path() / ".config" / "Vell" / "Norva 2";
        std::filesystem::create_directories(prefs);
        std::ofstream(prefs / "Norva2Prefs.json") << R"({"Num Output Pairs": 2})";
    }
    static void TearDownTestSuite()
    {
        delete home;
        home = nullptr;
    }

    // The class ids of the shell's classes, by name.
    std::vector<std::pair<std::string, std::string>> ShellClasses()
    {
        std::vector<std::pair<std::string, std::string>> classes;
        CPlugIF* shell = engine.Load(Bundle().c_str(), nullptr);
        if (!shell)
            return classes;
        EXPECT_EQ(shell->GetPlugCategory(), kPlugCategShell);
        char name[65] = {};
        while (const void* info = shell->GetPlugIn()->ShellGetNextPlugin(name))
            classes.emplace_back(name, std::string(static_cast<const char*>(info), 16));
        engine.Remove(shell->GetIndex());
        return classes;
    }

    std::string ClassId(const char* name)
    {
        for (const auto& [className, id] : ShellClasses())
            if (className == name)
                return id;
        return {};
    }

    static testsupport::TempHome* home;
    Engine engine;
};

testsupport::TempHome* NorvaBinding::home = nullptr;

}  // namespace

TEST_F(NorvaBinding, TheBundleIsAShellOfTheInstrumentAndTheEffect)
{
    const auto classes = ShellClasses();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].first, "Norva 2");
    EXPECT_EQ(classes[1].first, "Norva 2 FX");
}

TEST_F(NorvaBinding, TheInstrumentLoadsWithItsDirectOutputs)
{
    const std::string id = ClassId("Norva 2");
    ASSERT_EQ(id.size(), 16u);
    CSpecVst3PlugIn* synth = WrapperOf(engine.Load(Bundle().c_str(), id.data()));
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->GetPlugCategory(), kPlugCategSynth);
    EXPECT_EQ(synth->IsSynth(), 1);
    EXPECT_EQ(OutputLabels(synth), (std::vector<std::string>{"Audio Output 1", "Audio Output 2",
                                                             "Direct Output 1", "Direct Output 2"}));
    EXPECT_EQ(synth->GetNumInputs(), 0);
    EXPECT_EQ(synth->GetNumMidiInputChannels(), 16);
    EXPECT_GT(synth->GetNumParams(), 0);
    EXPECT_TRUE(synth->HasEditor());
    char name[65] = {};
    synth->GetProductString(name);
    EXPECT_STREQ(name, "Norva 2");
}

TEST_F(NorvaBinding, TheEffectLoadsAsAnEffect)
{
    const std::string id = ClassId("Norva 2 FX");
    ASSERT_EQ(id.size(), 16u);
    CSpecVst3PlugIn* effect = WrapperOf(engine.Load(Bundle().c_str(), id.data()));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPlugCategory(), kPlugCategEffect);
    EXPECT_EQ(OutputLabels(effect), (std::vector<std::string>{"Stereo Out 1", "Stereo Out 2"}));
    VstPinProperties input{};
    ASSERT_EQ(effect->GetInputProperties(0, &input), 1);
    EXPECT_STREQ(input.label, "Stereo In 1");
}

TEST_F(NorvaBinding, AChunkTakenAfterAnEditCarriesTheEditToANewInstance)
{
    const std::string id = ClassId("Norva 2");
    ASSERT_EQ(id.size(), 16u);
    CSpecVst3PlugIn* synth = WrapperOf(engine.Load(Bundle().c_str(), id.data()));
    ASSERT_NE(synth, nullptr);

    // A continuous parameter the host may automate, moved well away from its default.
    int index = -1;
    for (int i = 0; i < synth->GetNumParams() && index < 0; ++i) {
        ParameterPropertiesRecord record{};
        if (synth->CanBeAutomated(i) && synth->GetParameterProperties(i, &record) &&
            (record.flags & ParameterPropertiesRecord::kCanRamp))
            index = i;
    }
    ASSERT_GE(index, 0);
    const double value = synth->GetParameter(index) < 0.5 ? 0.8 : 0.2;
    ASSERT_EQ(synth->SetParameter(index, value), 1);

    // One block hands the change to the processor.
    synth->SetSampleRate(48000);
    synth->SetBlockSize(256);
    ASSERT_EQ(synth->Resume(), 1);
    synth->StartProcess();
    vst3::HostProcessData block({}, {2, 2}, 256);
    block.beginBlock(256);
    CVST3Parms* changes = synth->GetInputChanges();
    ASSERT_EQ(changes->Collect(), 1);
    block.data().inputParameterChanges = changes;
    EXPECT_EQ(synth->GetAudioProcessor()->process(block.data()), vst3::kResultOk);
    changes->FreeCollected();
    synth->StopProcess();
    synth->Suspend();

    void* data = nullptr;
    const int size = synth->GetChunk(&data, false);
    ASSERT_GT(size, 0);
    const std::vector<char> image(static_cast<char*>(data), static_cast<char*>(data) + size);

    CSpecVst3PlugIn* copy = WrapperOf(engine.Load(Bundle().c_str(), id.data()));
    ASSERT_NE(copy, nullptr);
    EXPECT_GT(std::abs(copy->GetParameter(index) - value), 0.05);
    ASSERT_EQ(copy->SetChunk(image.data(), size, false), 1);
    EXPECT_NEAR(copy->GetParameter(index), value, 1e-6);
}

// Notes in, audio out through the wrapper's process calls: A4 plays at 440 Hz, "Main Vol" moved
// from 0.5 to 0.25 lowers the level by 12 dB (its gain law is v squared), and a pitch bend reaches
// the processor through the controller's MIDI mapping as a parameter change and bends the note
// by the default range of two semitones.
TEST_F(NorvaBinding, NotesPlayThroughTheProcessCallsAtTheirPitchAndLevel)
{
    const std::string id = ClassId("Norva 2");
    ASSERT_EQ(id.size(), 16u);
    CSpecVst3PlugIn* synth = WrapperOf(engine.Load(Bundle().c_str(), id.data()));
    ASSERT_NE(synth, nullptr);
    constexpr int kFrames = 256;
    constexpr double kRate = 48000;
    synth->SetSampleRate(kRate);
    synth->SetBlockSize(kFrames);
    ASSERT_EQ(synth->Resume(), 1);
    synth->StartProcess();
    int mainVol = -1;
    for (int i = 0; i < synth->GetNumParams() && mainVol < 0; ++i) {
        char name[129] = {};
        if (synth->GetParamName(i, name) && std::string(name) == "Main Vol")
            mainVol = i;
    }
    ASSERT_GE(mainVol, 0);
    ASSERT_DOUBLE_EQ(synth->GetParameter(mainVol), 0.5);

    const int channels = synth->GetNumOutputs();
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(kFrames));
    std::vector<float*> pointers;
    for (auto& channel : out)
        pointers.push_back(channel.data());
    std::vector<float> left, right;
    auto render = [&](double seconds, VstEvents* events) {
        const int blocks = static_cast<int>(std::ceil(seconds * kRate / kFrames));
        for (int b = 0; b < blocks; ++b) {
            synth->BeginBlock();
            if (b == 0 && events) {
                ASSERT_EQ(synth->ProcessEvents(events), 1);
            }
            ASSERT_EQ(synth->ProcessReplacing(nullptr, pointers.data(), kFrames), 1);
            left.insert(left.end(), out[0].begin(), out[0].end());
            right.insert(right.end(), out[1].begin(), out[1].end());
        }
    };
    auto midi = [](uint8_t status, uint8_t data1, uint8_t data2) {
        VstMidiEvent event{};
        event.type = kHostMidiEventKind;
        event.byteSize = sizeof(VstMidiEvent) - 8;
        event.midiData[0] = status;
        event.midiData[1] = data1;
        event.midiData[2] = data2;
        return event;
    };
    auto rms = [&](double from, double to) {
        double sum = 0;
        const auto begin = static_cast<size_t>(from * kRate);
        const auto end = std::min(static_cast<size_t>(to * kRate), left.size());
        for (size_t i = begin; i < end; ++i)
            sum += 0.5 * (double(left[i]) * left[i] + double(right[i]) * right[i]);
        return std::sqrt(sum / double(end - begin));
    };
    auto semitones = [&](double from, double to) {
        const double hz = testsupport::zeroCrossingFrequency(left, right, std::llround(from * kRate),
                                                             std::llround(to * kRate), kRate);
        return hz > 0 ? 12.0 * std::log2(hz / 440.0) : -100.0;
    };
    VstEventsPtr list = NewVstEvents(1);
    VstMidiEvent note = midi(0x90, 69, 100);
    EventSlots(list.get())[0] = reinterpret_cast<VstEvent*>(&note);

    render(0.25, list.get());
    EXPECT_NEAR(semitones(0.1, 0.25), 0.0, 0.01);
    const double level = rms(0.1, 0.25);
    EXPECT_GT(20 * std::log10(level), -30.0);
    EXPECT_LT(20 * std::log10(level), -3.0);

    ASSERT_EQ(synth->SetParameter(mainVol, 0.25), 1);
    // The output stage glides to a new volume over a few hundred milliseconds.
    render(0.9, nullptr);
    EXPECT_NEAR(20 * std::log10(rms(1.05, 1.15) / level), -12.04, 0.3);

    VstMidiEvent bend = midi(0xE0, 0x7F, 0x7F);
    EventSlots(list.get())[0] = reinterpret_cast<VstEvent*>(&bend);
    render(0.2, list.get());
    EXPECT_NEAR(semitones(1.25, 1.35), 2.0, 0.01);
    EXPECT_NEAR(synth->GetParameter(mainVol), 0.25, 1e-9);
    float peak = 0;
    for (size_t i = 0; i < left.size(); ++i)
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    EXPECT_LT(peak, 1.0f);
    synth->StopProcess();
    synth->Suspend();
}

// Output events after the process call: with "MIDI Out" on and the arpeggiator switched on by the
// controller's messages, a held key plays arpeggiator notes that reach the interface's MIDI output
// on their samples, the first with the key itself; the last note ends with the key's release.
TEST_F(NorvaBinding, ArpeggiatorNotesReachTheMidiOutputAfterTheProcessCall)
{
    const std::string id = ClassId("Norva 2");
    ASSERT_EQ(id.size(), 16u);
    CPlugIF* plugIF = engine.Load(Bundle().c_str(), id.data());
    CSpecVst3PlugIn* synth = WrapperOf(plugIF);
    ASSERT_NE(synth, nullptr);
    auto* recorder = static_cast<RecordingPlugIF*>(plugIF);
    constexpr int kFrames = 256;
    synth->SetSampleRate(48000);
    synth->SetBlockSize(kFrames);
    ASSERT_EQ(synth->Resume(), 1);
    synth->StartProcess();
    std::vector<std::vector<float>> out(static_cast<size_t>(synth->GetNumOutputs()),
                                        std::vector<float>(kFrames));
    std::vector<float*> pointers;
    for (auto& channel : out)
        pointers.push_back(channel.data());

    auto processor = vst3::IPtr<vst3::IConnectionPoint>::adopt(
        vst3::queryAs<vst3::IConnectionPoint>(synth->GetComponent()));
    ASSERT_TRUE(processor);
    constexpr int32_t kMidiOut = 25;
    for (const PrivateParamChange& change :
         {privateChange("Global", 0, kMidiOut, 1.0), privateChange("Arp", 0, 0, 1.0)})
        ASSERT_EQ(
            processor->notify(TestMessage("PrivateParamChange").record("PrivateParamChange", change).get()),
            vst3::kResultOk);

    VstEventsPtr list = NewVstEvents(1);
    VstMidiEvent key{};
    key.type = kHostMidiEventKind;
    key.byteSize = sizeof(VstMidiEvent) - 8;
    key.midiData[1] = 60;
    EventSlots(list.get())[0] = reinterpret_cast<VstEvent*>(&key);
    constexpr int kRelease = 30;
    for (int block = 0; block < kRelease + 10; ++block) {
        recorder->block = block;
        synth->BeginBlock();
        if (block == 1 || block == kRelease) {
            key.deltaFrames = block == 1 ? 10 : 200;
            key.midiData[0] = block == 1 ? 0x90 : 0x80;
            key.midiData[2] = block == 1 ? 100 : 0;
            ASSERT_EQ(synth->ProcessEvents(list.get()), 1);
        }
        ASSERT_EQ(synth->ProcessReplacing(nullptr, pointers.data(), kFrames), 1);
    }
    const auto& sent = recorder->sent;
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.front(), (std::array<int, 5>{1, 10, 0x90, 60, 100}));
    EXPECT_EQ(sent.back(), (std::array<int, 5>{kRelease, 200, 0x80, 60, sent.back()[4]}));
    int sounding = 0;
    for (const auto& e : sent) {
        EXPECT_GE(e[1], 0);
        EXPECT_LT(e[1], kFrames);
        EXPECT_EQ(e[3], 60);
        sounding += e[2] == 0x90 ? 1 : -1;
        EXPECT_TRUE(sounding == 0 || sounding == 1) << "block " << e[0];
    }
    EXPECT_EQ(sounding, 0);
}

namespace {

// The bundle loaded by the standalone host's engine, as the application loads it.
class NorvaEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.SetSampleRate(kRate);
        engine.SetBlockSize(kFrames);
        const std::string& id = InstrumentId();
        ASSERT_EQ(id.size(), 16u);
        plugIF = static_cast<CSpecPlugIF*>(engine.Load(Bundle().c_str(), id.data()));
        ASSERT_NE(plugIF, nullptr);
    }

    // The instrument's class, asked of the shell once.
    const std::string& InstrumentId()
    {
        static std::string id;
        if (id.empty()) {
            if (CPlugIF* shell = engine.Load(Bundle().c_str(), nullptr)) {
                char name[65] = {};
                while (const void* info = shell->GetPlugIn()->ShellGetNextPlugin(name))
                    if (std::string(name) == "Norva 2")
                        id.assign(static_cast<const char*>(info), 16);
                engine.Remove(shell->GetIndex());
            }
        }
        return id;
    }

    // Renders blocks, keeping the first two outputs.
    void Render(int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            engine.Process(nullptr, kFrames, 0, 0);
            const CSampleBuffer& outputs = plugIF->Outputs();
            left.insert(left.end(), outputs.FloatChannel(0), outputs.FloatChannel(0) + kFrames);
            right.insert(right.end(), outputs.FloatChannel(1), outputs.FloatChannel(1) + kFrames);
        }
    }

    static CMidiMessage At(int offset, uint8_t status, uint8_t data1, uint8_t data2)
    {
        CMidiMessage message(status, data1, data2);
        message.SetTimeStamp(offset);
        message.SetFlag(CMidiMessage::kSampleTimeStamp, true);
        return message;
    }

    int ParamIndex(const char* wanted)
    {
        for (int i = 0; i < plugIF->GetNumParams(); ++i) {
            char name[129] = {};
            if (plugIF->GetParamName(i, name) && std::string(name) == wanted)
                return i;
        }
        return -1;
    }

    static constexpr int kFrames = 256;
    static constexpr double kRate = 48000;
    testsupport::TempHome home;
    CSpecPlugInHost engine;
    CSpecPlugIF* plugIF = nullptr;
    std::vector<float> left, right;
};

}  // namespace

// Loads cost more than the rest together, so one test: parameters and programs through the
// interface, a value set read back and shown; notes queued as the host's MIDI inputs queue them:
// silence up to the offset the note names in its block, then the note at its pitch, a second
// note after the first one's release at its own; the bank saved after the edit restores it.
TEST_F(NorvaEngine, ParametersProgramsAndQueuedNotesThroughTheEngine)
{
    const int mainVol = ParamIndex("Main Vol");
    ASSERT_GE(mainVol, 0);
    EXPECT_DOUBLE_EQ(plugIF->GetParameter(mainVol), 0.5);
    ASSERT_EQ(plugIF->SetParameter(mainVol, 0.25), 1);
    EXPECT_DOUBLE_EQ(plugIF->GetParameter(mainVol), 0.25);
    char text[129] = {};
    plugIF->GetParamDisplay(mainVol, text);
    EXPECT_STRNE(text, "");
    EXPECT_EQ(plugIF->ParamIndexToId(plugIF->ParamIdToIndex(plugIF->ParamIndexToId(mainVol))),
              plugIF->ParamIndexToId(mainVol));

    const int programs = plugIF->GetNumPrograms();
    ASSERT_GE(programs, 1);
    char name[65] = {};
    EXPECT_GE(plugIF->GetProgramNameIndexed(-1, 0, name), 0);
    EXPECT_STRNE(name, "");
    EXPECT_EQ(plugIF->GetProgram(), 0);

    // The host's can-do answers and callbacks for this plug-in.
    EXPECT_EQ(plugIF->CanDo("processOnLoad"), 1);
    EXPECT_EQ(plugIF->CanDo("receiveVstMidiEvent"), 1);

    ASSERT_GE(plugIF->GetNumOutputs(), 2);
    EXPECT_TRUE(plugIF->HasMidiInput());
    engine.StartAll();
    Render(2);
    ASSERT_TRUE(engine.QueueMidiMessage(At(100, 0x90, 69, 100)));
    Render(24);
    const size_t start = 2 * kFrames + 100;
    for (size_t i = 0; i < start; ++i)
        ASSERT_EQ(left[i], 0.0f) << "sample " << i;
    float onset = 0;
    for (size_t i = start; i < start + 64; ++i)
        onset = std::max(onset, std::abs(left[i]));
    EXPECT_GT(onset, 0.0f) << "the note starts at its offset";
    auto hz = [&](size_t from, size_t to) {
        return testsupport::zeroCrossingFrequency(left, right, static_cast<int64_t>(from),
                                                  static_cast<int64_t>(to), kRate);
    };
    EXPECT_NEAR(hz(start + 2400, left.size()), 440.0, 4.4);

    ASSERT_TRUE(engine.QueueMidiMessage(At(0, 0x80, 69, 0)));
    ASSERT_TRUE(engine.QueueMidiMessage(At(10, 0x90, 76, 100)));
    const size_t second = left.size() + 10;
    Render(24);
    EXPECT_NEAR(hz(second + 2400, left.size()), 659.255, 6.6);
    plugIF->Idle(0);
    EXPECT_DOUBLE_EQ(plugIF->GetParameter(mainVol), 0.25);

    // A pitch bend on the audio thread: the controller's MIDI mapping (read at load) turns it into
    // a change for the processor at once, and for the controller on the interface thread's idle.
    auto mapping = vst3::IPtr<vst3::IMidiMapping>::adopt(vst3::queryAs<vst3::IMidiMapping>(
        static_cast<CSpecVst3PlugIn*>(plugIF->GetPlugIn())->GetController()));
    ASSERT_TRUE(mapping);
    vst3::ParamID bendId = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, vst3::kPitchBend, bendId), vst3::kResultOk);
    const int bend = plugIF->ParamIdToIndex(static_cast<int>(bendId));
    const double bendBefore = plugIF->GetParameter(bend);
    ASSERT_TRUE(engine.QueueMidiMessage(At(0, 0xE0, 0x7F, 0x7F)));
    const size_t bent = left.size();
    std::thread([&] { Render(16); }).join();
    EXPECT_NEAR(12.0 * std::log2(hz(bent + 2400, left.size()) / 659.255), 2.0, 0.02);
    EXPECT_EQ(plugIF->GetParameter(bend), bendBefore) << "the controller is not called on the audio thread";
    plugIF->Idle(0);
    EXPECT_NEAR(plugIF->GetParameter(bend), 1.0, 1e-9);

    for (float s : left)
        ASSERT_TRUE(std::isfinite(s));
    engine.StopAll();

    // The bank saved after the edit restores it in a new instance.
    const auto bank = home.path() / "Norva 2.fxb";
    ASSERT_TRUE(plugIF->SaveBank(bank.c_str(), 2));
    engine.Remove(plugIF->GetIndex());
    plugIF = static_cast<CSpecPlugIF*>(engine.Load(Bundle().c_str(), InstrumentId().data()));
    ASSERT_NE(plugIF, nullptr);
    EXPECT_DOUBLE_EQ(plugIF->GetParameter(mainVol), 0.5);
    ASSERT_TRUE(plugIF->LoadBank(bank.c_str()));
    EXPECT_NEAR(plugIF->GetParameter(mainVol), 0.25, 1e-6);
    EXPECT_EQ(plugIF->GetBankFileName(), bank.string());
}
