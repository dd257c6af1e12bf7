// The built bundle bound through the standalone host's plug-in binding: the shell of its two
// classes, both classes loaded with their categories and pins, and a state chunk that carries an
// edit to a new instance.

#include "host/binding/PlugIF.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/vst3/SpecVst3PlugIn.h"
#include "host/binding/vst3/Vst3Parms.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostprocessdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class Engine : public CPlugInHost
{
public:
    CPlugIn* NewPlugIn(const char*) override { return new CSpecVst3PlugIn(this); }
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
