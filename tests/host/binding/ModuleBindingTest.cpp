/*
 * Loads small test modules through CVSTMABasePlugIn and checks which are accepted, what is read
 * from their factories and that the plug-in can be unloaded. Loading changes the current folder
 * for a while, and that folder belongs to the whole process, so several tests compare it before
 * and after. Two further tests cover the helpers VersionNumber and CPushDir on their own.
 */
#include "BindingFixture.h"

#include "host/binding/UniqueId.h"
#include "host/binding/module/PushDir.h"
#include "host/binding/module/VstmaBasePlugIn.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

using namespace bindingtest;

namespace {

std::string CurrentFolder()
{
    char path[PATH_MAX];
    return ::getcwd(path, sizeof(path)) ? path : "";
}

}  // namespace

TEST(ModuleBinding, EntryRulesDecideWhichModulesLoad)
{
    struct Case
    {
        const char* module;
        CVSTMADll::EntryRule rule;
        bool loads;
    };
    // The rule matters for BindingNoEntry, which loads under Lenient and is refused under Strict.
    // BindingInitFalse is refused even under Lenient.
    const Case cases[] = {
        {"BindingModule", CVSTMADll::EntryRule::Strict, true},
        {"BindingModule", CVSTMADll::EntryRule::Lenient, true},
        {"BindingNoEntry", CVSTMADll::EntryRule::Lenient, true},
        {"BindingNoEntry", CVSTMADll::EntryRule::Strict, false},
        {"BindingInitDll", CVSTMADll::EntryRule::Lenient, true},
        {"BindingInitFalse", CVSTMADll::EntryRule::Lenient, false},
        {"NoSuchModule", CVSTMADll::EntryRule::Lenient, false},
    };
    TestEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const std::string before = CurrentFolder();
        CVSTMABasePlugIn plugIn(&engine, c.rule);
        EXPECT_EQ(plugIn.Load(ModulePath(c.module).c_str(), nullptr), c.loads);
        EXPECT_EQ(plugIn.IsModuleLoaded(), c.loads) << "a refused module is unloaded again";
        // The folder has to be back after a refused load as well as after a successful one.
        EXPECT_EQ(CurrentFolder(), before);
        EXPECT_TRUE(plugIn.Unload());
        EXPECT_TRUE(plugIn.Unload()) << "a second unload finds nothing and succeeds";
    }
}

TEST(ModuleBinding, EntersTheModuleInTheFolderThatHoldsTheBundle)
{
    TestEngine engine;
    CVSTMABasePlugIn plugIn(&engine);
    const std::string before = CurrentFolder();
    ASSERT_TRUE(plugIn.Load(ModulePath("BindingModule").c_str(), nullptr));
    // The function lives in the loaded module, so the pointer is usable only while plugIn keeps
    // the module loaded.
    auto entryFolder = ModuleSymbol<const char* (*)()>(&plugIn, "TestEntryFolder");
    ASSERT_NE(entryFolder, nullptr);
    char resolved[PATH_MAX];
    // The expected folder is resolved first, since a path with symbolic links would differ as text
    // from the real one.
    ASSERT_NE(::realpath(ModuleFolder().c_str(), resolved), nullptr);
    EXPECT_EQ(std::string(entryFolder()), resolved);
    EXPECT_EQ(CurrentFolder(), before);
}

TEST(ModuleBinding, ReadsTheClassesWithTrimmedTexts)
{
    TestEngine engine;
    CVSTMABasePlugIn plugIn(&engine);
    ASSERT_TRUE(plugIn.Load(ModulePath("BindingModule").c_str(), nullptr));
    const auto& classes = plugIn.GetClasses();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0]->name, "Test Synth");
    EXPECT_EQ(classes[0]->kind, VSTMAClassInfo::kAudioModule);
    EXPECT_EQ(classes[0]->subCategories, "Instrument|Synth");
    EXPECT_EQ(classes[1]->kind, VSTMAClassInfo::kComponentController);
    EXPECT_EQ(classes[2]->version, "1.2.3.4");
    char vendor[65] = {};
    EXPECT_EQ(plugIn.GetVendorString(vendor), 1);
    EXPECT_STREQ(vendor, "Test Maker");
    EXPECT_EQ(plugIn.GetVersion(), 0) << "no class is selected yet";
}

TEST(ModuleBinding, AFactoryWithoutTheSecondInterfaceGivesNamesOnly)
{
    TestEngine engine;
    CVSTMABasePlugIn plugIn(&engine);
    ASSERT_TRUE(plugIn.Load(ModulePath("BindingPlainFactory").c_str(), nullptr));
    ASSERT_EQ(plugIn.GetClasses().size(), 3u);
    for (const auto& info : plugIn.GetClasses()) {
        EXPECT_FALSE(info->name.empty());
        EXPECT_EQ(info->classFlags, 0u);
        EXPECT_TRUE(info->subCategories.empty());
        EXPECT_TRUE(info->version.empty());
        EXPECT_TRUE(info->sdkVersion.empty());
    }
}

TEST(ModuleBinding, VersionNumbers)
{
    // The first number counts thousands and the next ones hundreds, tens and units, each of these
    // reduced to its last digit. So 2.0.19 gives 2000 + 0 + 90 = 2090.
    EXPECT_EQ(VersionNumber("2.0.19"), 2090);
    EXPECT_EQ(VersionNumber("VST 3.7.12"), 3720);
    EXPECT_EQ(VersionNumber("1.2.3.4"), 1234);
    EXPECT_EQ(VersionNumber(""), 0);
    // The first number is not reduced: 12000 + 500 (from 15) + 70 = 12570.
    EXPECT_EQ(VersionNumber("12.15.7"), 12570);
}

TEST(ModuleBinding, PushDirRestoresTheFolderOnEveryWayOut)
{
    const std::string before = CurrentFolder();
    try {
        CPushDir pushDir;
        ASSERT_EQ(::chdir("/"), 0);
        // The exception leaves the block after the folder was changed, so the restoring has to
        // happen in the destructor of pushDir, which runs before the handler.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(CurrentFolder(), before);
}
