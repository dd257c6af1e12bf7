// Drives the built bundle through its exports only, as a host does.
#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/stringconvert.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hosting/vst3module.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace vst3;
namespace fs = std::filesystem;

namespace {

// Loads the bundle named by NORVA_BUNDLE and checks what its class factory lists, creates and
// refuses. The fixture tests talk to the factory in process and compare its answers with kClasses,
// whose order is the factory's own index order. The host rule tests instead start a separate probe
// program under a chosen file name and search the text it prints, because the rule depends on the
// name of the running executable.
std::string bundlePath()
{
    const char* path = std::getenv("NORVA_BUNDLE");
    return path ? path : "";
}

// Reads a fixed-size char array up to its first zero or its full size, so a field filled to the
// last byte without a terminator is still read within bounds. The size passed must be the array's
// length.
std::string field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// GoogleTest builds a new fixture for each test, so no test sees a module or home that another one
// used.
class ModuleTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests use module.factory()
    // without checking the load again.
    void SetUp() override { ASSERT_TRUE(module.isLoaded()) << module.error(); }

    // Declared before the module, so it is constructed first and destroyed last: the module loads
    // and unloads while this home exists.
    testsupport::TempHome home;
    vst3::hosting::Vst3Module module{bundlePath()};
};

struct ExpectedClass
{
    // Compare with memcmp over all 16 bytes: some ids end in zero bytes, where a string compare
    // would stop early.
    const char* cid;  // 16 raw bytes
    const char* category;
    const char* name;
    const char* subCategories;
};

// Each processor is followed by its controller: 0 and 1 are the instrument, 2 and 3 the effect.
// The tests pick entries by these positions, so a reordering must be carried through to them.
const std::array<ExpectedClass, 4> kClasses{{
    {"KTRWjghAlosk 7\0\0", "Audio Module Class", "Norva 2", "Instrument|Synth"},
    {"KTRWjghBlosk 7\0\0", "Component Controller Class", "Norva 2", ""},
    {"KTRWjghElosk 7 x", "Audio Module Class", "Norva 2 FX", "Fx"},
    {"KTRWjghFlosk 7 x", "Component Controller Class", "Norva 2 FX", ""},
}};

}  // namespace

TEST_F(ModuleTest, FactoryListsFourClassesInOrder)
{
    IPluginFactory* factory = module.factory();
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_FALSE(field(info.vendor, 64).empty());
    ASSERT_EQ(factory->countClasses(), 4);

    // The query hands back a reference of its own, which the release at the end of the test gives
    // up.
    IPluginFactory3* factory3 = queryAs<IPluginFactory3>(factory);
    ASSERT_NE(factory3, nullptr);
    for (int32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ExpectedClass& expected = kClasses[i];
        PClassInfo2 info2{};
        ASSERT_EQ(factory3->getClassInfo2(i, &info2), kResultOk);
        EXPECT_EQ(std::memcmp(info2.cid, expected.cid, 16), 0);
        EXPECT_EQ(info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(field(info2.category, 32), expected.category);
        EXPECT_EQ(field(info2.name, 64), expected.name);
        EXPECT_EQ(field(info2.subCategories, 128), expected.subCategories);
        EXPECT_EQ(info2.classFlags, 0u);
        EXPECT_EQ(field(info2.vendor, 64), "");
        EXPECT_EQ(field(info2.version, 64), "2.0.19");
        EXPECT_EQ(field(info2.sdkVersion, 64), "VST 3.7.12");

        PClassInfoW infoW{};
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &infoW), kResultOk);
        EXPECT_EQ(std::memcmp(infoW.cid, expected.cid, 16), 0);
        EXPECT_EQ(utf16ToUtf8(infoW.name, 64), expected.name);
        EXPECT_EQ(utf16ToUtf8(infoW.version, 64), "2.0.19");
        EXPECT_EQ(utf16ToUtf8(infoW.sdkVersion, 64), "VST 3.7.12");
    }
    // Valid indices are 0 to 3, so 4 is the first one past the end.
    PClassInfo none{};
    EXPECT_NE(factory->getClassInfo(4, &none), kResultOk);
    factory3->release();
}

TEST_F(ModuleTest, SecondGetPluginFactoryReturnsSameObjectWithOneMoreReference)
{
    IPluginFactory* factory = module.factory();
    // addRef returns the new count, so adding and releasing at once reads the count and leaves it
    // unchanged. If one reference is held, this reads 2; after the second getPluginFactory the
    // same probe reads 3.
    const uint32 before = factory->addRef();
    factory->release();
    IPluginFactory* again = module.getPluginFactory();
    EXPECT_EQ(again, factory);
    const uint32 after = factory->addRef();
    factory->release();
    EXPECT_EQ(after, before + 1);
    // Gives back the reference that the second getPluginFactory call added.
    again->release();
}

TEST_F(ModuleTest, ProcessorsReportTheirControllerAndBuses)
{
    struct Case
    {
        int processorIndex;
        int controllerIndex;
        std::vector<std::string> audioIn, audioOut;
    };
    const Case cases[] = {
        {0, 1, {}, {"Audio Output"}},
        {2, 3, {"Stereo In"}, {"Stereo Out"}},
    };
    // Reference counted, so it is let go with release() after the last component is gone, not with
    // delete.
    auto* host = new vst3::hosting::HostApplication("Norva Test Host");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processorIndex);
        void* obj = nullptr;
        ASSERT_EQ(
            module.factory()->createInstance(kClasses[c.processorIndex].cid, IComponent::iid.data(), &obj),
            kResultOk);
        auto* component = static_cast<IComponent*>(obj);
        ASSERT_EQ(component->initialize(host->unknown()), kResultOk);
        // A second initialize without a terminate between is answered with kResultFalse and must
        // not add the buses again, which the name lists below would show.
        EXPECT_EQ(component->initialize(host->unknown()), kResultFalse);

        TUID controller{};
        ASSERT_EQ(component->getControllerClassId(controller), kResultOk);
        EXPECT_EQ(std::memcmp(controller, kClasses[c.controllerIndex].cid, 16), 0);

        // Collects the bus names of one type and direction, checking on the way that audio buses
        // have 2 channels, event buses 16, and that each is active by default.
        auto names = [&](MediaType type, BusDirection dir) {
            std::vector<std::string> result;
            for (int32 i = 0; i < component->getBusCount(type, dir); ++i) {
                BusInfo info{};
                EXPECT_EQ(component->getBusInfo(type, dir, i, info), kResultOk);
                EXPECT_EQ(info.channelCount, type == kAudio ? 2 : 16);
                EXPECT_EQ(info.flags & BusInfo::kDefaultActive, BusInfo::kDefaultActive);
                result.push_back(utf16ToUtf8(info.name, 128));
            }
            return result;
        };
        EXPECT_EQ(names(kAudio, kInput), c.audioIn);
        EXPECT_EQ(names(kAudio, kOutput), c.audioOut);
        EXPECT_EQ(names(kEvent, kInput), std::vector<std::string>{"Event Input"});
        EXPECT_EQ(names(kEvent, kOutput), std::vector<std::string>{"Event Output"});

        IAudioProcessor* processor = queryAs<IAudioProcessor>(component);
        ASSERT_NE(processor, nullptr);
        EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
        EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
        // This interface belongs to the same object as the component, so its reference is dropped
        // before the component is terminated and released.
        processor->release();

        EXPECT_EQ(component->terminate(), kResultOk);
        // The object is still alive here; terminate alone has to empty the bus list.
        EXPECT_EQ(component->getBusCount(kAudio, kOutput), 0);
        component->release();
    }
    host->release();
}

TEST_F(ModuleTest, ControllersCreateAndInitialise)
{
    auto* host = new vst3::hosting::HostApplication("Norva Test Host");
    // The controller entries of kClasses, each created and initialised without a processor
    // connected to it.
    for (int index : {1, 3}) {
        void* obj = nullptr;
        ASSERT_EQ(module.factory()->createInstance(kClasses[index].cid, IEditController::iid.data(), &obj),
                  kResultOk);
        auto* controller = static_cast<IEditController*>(obj);
        EXPECT_EQ(controller->initialize(host->unknown()), kResultOk);
        EXPECT_EQ(controller->terminate(), kResultOk);
        controller->release();
    }
    host->release();
}

TEST_F(ModuleTest, UnknownClassOrInterfaceIsRefused)
{
    // Starts as a non-null value so that the null check below proves the factory cleared the
    // pointer on refusal.
    void* obj = reinterpret_cast<void*>(1);
    // The made-up id is exactly 16 characters, the length of a class id.
    EXPECT_EQ(module.factory()->createInstance("NoSuchClassAtAll", IComponent::iid.data(), &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    // A known class asked for an interface it does not offer: the processor is not its own edit
    // controller.
    EXPECT_EQ(module.factory()->createInstance(kClasses[0].cid, IEditController::iid.data(), &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

namespace {

// Runs the probe from a copy whose path is the given file name, with a fresh home.
std::string runProbeAs(const std::string& fileName, const fs::path& home)
{
    const char* probe = std::getenv("NORVA_PROBE");
    if (!probe)
        return {};
    const fs::path dir = home / "bin";
    fs::create_directories(dir);
    // A backslash is an ordinary character in a file name here, so "host\FL64.exe" is one file
    // inside bin, not a file in a folder called host.
    const fs::path copy = dir / fileName;
    fs::copy_file(probe, copy, fs::copy_options::overwrite_existing);
    // Single quotes keep the shell from taking the backslash as an escape.
    const std::string quoted = "'" + copy.string() + "'";
    // XDG_CONFIG_HOME is set along with HOME so that a value inherited from the caller cannot lead
    // the probe to other preferences. Error output is merged in, so failed checks print it too.
    const std::string command = "env HOME='" + home.string() + "' XDG_CONFIG_HOME='" +
                                (home / ".config").string() + "' " + quoted + " '" + bundlePath() +
                                "' --indices 4 2>&1";
    return testsupport::commandOutput(command);
}

}  // namespace

TEST(ModuleHostRule, EffectClassesHiddenOnlyForTheNamedHostExecutable)
{
    testsupport::TempHome home;
    struct Case
    {
        const char* fileName;
        const char* expectedCount;
    };
    // Only the first name hides the two effect classes, leaving 2 of 4. The second shows that case
    // matters, the third that the part before the backslash is needed.
    const Case cases[] = {
        {"host\\FL64.exe", "countClasses: 2\n"},
        {"host\\fl64.exe", "countClasses: 4\n"},
        {"FL64.exe", "countClasses: 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string output = runProbeAs(c.fileName, home.path());
        EXPECT_NE(output.find(c.expectedCount), std::string::npos) << output;
        // The effect processor's index stays valid even while hidden.
        EXPECT_NE(output.find("class 2: cid="), std::string::npos) << output;
        const size_t effect = output.find("name=\"Norva 2 FX\"");
        ASSERT_NE(effect, std::string::npos) << output;
        // The search starts at the effect's name, so a "created: yes" printed for an earlier class
        // cannot satisfy it.
        EXPECT_NE(output.find("created: yes", effect), std::string::npos) << output;
    }
}

TEST(ModuleHostRule, PreferenceOffShowsTheEffectClassesEverywhere)
{
    testsupport::TempHome home;
    // Must lie under the same .config folder that runProbeAs passes as XDG_CONFIG_HOME.
    const fs::path prefsFolder = home.path() / ".config" / "Vell" / "Norva 2";
    fs::create_directories(prefsFolder);
    {
        // The inner scope closes the stream, so the file is fully written before the probe starts.
        std::ofstream prefs(prefsFolder / "Norva2Prefs.json");
        prefs << R"({"Hide FX Plug-In from FL Studio": false})";
    }
    // The same file name gives a count of 2 in the test above, so a count of 4 here comes from the
    // preference.
    const std::string output = runProbeAs("host\\FL64.exe", home.path());
    EXPECT_NE(output.find("countClasses: 4\n"), std::string::npos) << output;
}
