// The host program's rules as tables: the command line, the plug-in's path, the start-up settings
// and their repairs, the plug-in state in the profile, the command rules, the recorder levels, the
// priorities, the program menu, the link text and the MIDI panic.
#include "host/app/lumohost/CommandLine.h"
#include "host/app/lumohost/EngineCommandRules.h"
#include "host/app/lumohost/FatalErrors.h"
#include "host/app/lumohost/LinkText.h"
#include "host/app/lumohost/LumohostApp.h"
#include "host/app/lumohost/MidiPanic.h"
#include "host/app/lumohost/PlugInPath.h"
#include "host/app/lumohost/PlugInState.h"
#include "host/app/lumohost/Priorities.h"
#include "host/app/lumohost/ProgramMenu.h"
#include "host/app/lumohost/RecorderLevels.h"
#include "host/app/lumohost/StartupSettings.h"
#include "host/audio/dialogs/AsioChannelSelectDialog.h"
#include "host/audio/threads/ThreadPriority.h"
#include "host/binding/PlugIF.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/mapping/MidiParameter.h"
#include "host/midi/mapping/MidiParameterArray.h"
#include "host/resources/HostResources.h"
#include "host/ui/Menu.h"
#include "platform/ProcessInfo.h"
#include "platform/SettingsStore.h"
#include "support/ScratchDir.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace lumohostrulestest {

// Starts from a new object on each call, so no switch carries over to the next check. The list
// holds the arguments only, without the program's name.
CSpecCommandLineInfo parsed(std::vector<std::string> arguments)
{
    CSpecCommandLineInfo info;
    info.ParseArguments(arguments);
    return info;
}

// Empties the folder before the store is made, since values left by an earlier run would count as
// stored and hide the defaults. The name separates the folders of the tests.
platform::SettingsStore freshProfile(const std::string& name)
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_lumohost_rules_") / name;
    std::filesystem::remove_all(folder);
    return platform::SettingsStore(name, folder.string());
}

// A plug-in interface with programs and nothing else.
class ProgramsPlugIF : public CPlugIF
{
public:
    // With indexedNames false the indexed query fails, which forces the caller to select each
    // program in turn to learn its name.
    ProgramsPlugIF(int programs, bool indexedNames) : programs_(programs), indexed_(indexedNames) {}
    int GetNumPrograms() override { return programs_; }
    int GetProgram() override { return current_; }
    int SetProgram(int program) override
    {
        current_ = program;
        ++selections;
        return 0;
    }
    // Odd programs report success but leave the buffer untouched, so a caller sees its own earlier
    // contents and has to cope with a name that was not written.
    int GetProgramName(char* text) override
    {
        if (current_ % 2 == 0)
            std::snprintf(text, 24, "Sound %d", current_);
        return 1;
    }
    int GetProgramNameIndexed(int, int index, char* text) override
    {
        if (!indexed_)
            return 0;
        std::snprintf(text, 24, "Patch %d", index);
        return 1;
    }
    // Counts calls of SetProgram only. Tests that write current_ directly choose a starting
    // program without raising it.
    int selections = 0;
    int current_ = 0;

private:
    int programs_;
    bool indexed_;
};

// One entry of the panic's log. The kind in what tells which fields count: the three bytes for a
// send, pause for a pause, none for a dispatch.
struct PanicStep
{
    std::string what;
    uint8_t status = 0, data1 = 0, data2 = 0;
    int pause = 0;
};

// Logs sends, pauses and dispatches in one list, so their order can be checked, and adds up the
// pauses instead of waiting, so the test takes no real time.
class RecordingPanicOutput : public IMidiPanicOutput
{
public:
    void Send(uint8_t status, uint8_t data1, uint8_t data2) override
    {
        steps.push_back({"send", status, data1, data2});
    }
    void Pause(int milliseconds) override
    {
        steps.push_back({"pause", 0, 0, 0, milliseconds});
        pausedMs += milliseconds;
    }
    bool DispatchWaiting() override
    {
        steps.push_back({"dispatch"});
        // Counts down first and reports a quit on reaching 0. From 2 the first call returns true
        // and the second false; from -1 the count moves away from 0, so no quit comes.
        return --dispatchesBeforeQuit != 0;
    }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    std::vector<PanicStep> steps;
    std::vector<std::string> statuses;
    int pausedMs = 0;
    int dispatchesBeforeQuit = -1;
};

}  // namespace lumohostrulestest

// Covers both kinds of switch: those that set a flag by their plain form, such as -parm, and those
// that set one by the no form, such as -noload, which the plain form clears.
TEST(LumohostCommandLine, SwitchesTheirNoFormsAndMalformedOnes)
{
    using lumohostrulestest::parsed;
    for (const char* noLoad : {"-NoLoad", "-noload", "-noLOAD"})
        EXPECT_TRUE(parsed({noLoad}).skipLoad) << noLoad;
    EXPECT_FALSE(parsed({"-load"}).skipLoad);

    // "-no" alone and unknown switches change nothing.
    for (const char* nothing : {"-no", "-x", "-nox"}) {
        const CSpecCommandLineInfo info = parsed({nothing});
        const CSpecCommandLineInfo fresh;
        // Compares the run of flags from skipLoad through pureCallHandler as raw bytes. It covers
        // only members declared between these two, so a flag declared elsewhere needs a check of
        // its own, as the two members below have.
        EXPECT_EQ(std::memcmp(&info.skipLoad, &fresh.skipLoad, &info.pureCallHandler - &info.skipLoad + 1), 0)
            << nothing;
        EXPECT_EQ(info.maxChannels, 32) << nothing;
        EXPECT_TRUE(info.m_strFileName.empty()) << nothing;
    }

    EXPECT_EQ(parsed({"-maxchn=8"}).maxChannels, 8);
    // The no form makes no difference to a switch with a value: both spellings give 8.
    EXPECT_EQ(parsed({"-nomaxchn=8"}).maxChannels, 8);
    // Text that is no number gives 0 here, not the default of 32; ReadStartupSettings raises it to
    // a usable count later.
    EXPECT_EQ(parsed({"-maxchn=abc"}).maxChannels, 0);
    // The sense is reversed for this one: the no form turns the flag on and the plain form leaves
    // it off.
    EXPECT_TRUE(parsed({"-noshell"}).forceShellChoice);
    EXPECT_FALSE(parsed({"-shell"}).forceShellChoice);
    EXPECT_TRUE(parsed({"-parm"}).parameterView);
    EXPECT_FALSE(parsed({"-noparm"}).parameterView);
    EXPECT_FALSE(parsed({"-nopv"}).pureCallHandler);
    EXPECT_TRUE(parsed({"-fullscreen"}).fullScreen);
    EXPECT_TRUE(parsed({"-noaudio", "-nomidi"}).skipAudio);
    EXPECT_TRUE(parsed({"-noaudio", "-nomidi"}).skipMidi);

    // The first plain argument is the plug-in; a later one and a '/' word are no switches.
    EXPECT_EQ(parsed({"A.vst3", "B.vst3"}).m_strFileName, "A.vst3");
    const CSpecCommandLineInfo slash = parsed({"/noload"});
    EXPECT_FALSE(slash.skipLoad);
    // A leading slash starts an absolute path, so the word is taken as the plug-in's file.
    EXPECT_EQ(slash.m_strFileName, "/noload");

    // A preset from the settings is undone by the switch.
    CSpecCommandLineInfo preset;
    // Parsing changes only what the arguments name, so values set beforehand act as defaults and
    // the plain form has to be able to clear them.
    preset.skipMmcss = true;
    preset.ParseArguments({"-avrt"});
    EXPECT_FALSE(preset.skipMmcss);
}

// Both functions work on the path's text. An .exe or .dll ending is replaced, a trailing slash
// dropped, and a name without an extension gets .vst3 added; in "/opt/v1.2/Synth" the dot of the
// folder is left alone.
TEST(LumohostPlugInPath, BundleBesideTheProgramAndTheChosenFile)
{
    const struct
    {
        const char* program;
        const char* bundle;
    } beside[] = {{"/opt/Synth.exe", "/opt/Synth.vst3"},
                  {"/opt/Synth.EXE", "/opt/Synth.vst3"},
                  {"/home/me/bin/Norva2", "/home/me/bin/Norva2.vst3"}};
    for (const auto& row : beside)
        EXPECT_EQ(bundleBesideProgram(row.program), row.bundle) << row.program;

    const struct
    {
        const char* chosen;
        const char* path;
        const char* base;
    } chosen[] = {{"/opt/Attack.dll", "/opt/Attack.vst3", "Attack"},
                  {"/opt/Norva2.vst3/", "/opt/Norva2.vst3", "Norva2"},
                  {"/opt/v1.2/Synth", "/opt/v1.2/Synth.vst3", "Synth"},
                  {"/opt/Synth.exe", "/opt/Synth.vst3", "Synth"}};
    for (const auto& row : chosen) {
        EXPECT_EQ(plugInPathOf(row.chosen), row.path) << row.chosen;
        // The base name is taken from the finished path rather than from the chosen one, so it
        // never sees the trailing slash or the old extension.
        EXPECT_EQ(plugInBaseName(plugInPathOf(row.chosen)), row.base) << row.chosen;
    }
}

// The search list and the working folder are passed in as arguments, so the result does not depend
// on the environment the test runs in, apart from the last case.
TEST(LumohostPlugInPath, ProgramAsStartedByPathByNameAndWithoutEither)
{
    const std::filesystem::path bin = testsupport::scratchDir("norva_lumohost_rules_") / "bin";
    std::filesystem::create_directories(bin);
    {
        std::ofstream(bin / "Norva2") << "#!/bin/sh\n";
    }
    ::chmod((bin / "Norva2").c_str(), 0755);
    {
        std::ofstream(bin / "Plain") << "not a program\n";
    }

    // A name with a slash is joined to the working folder without any search, and the "./"
    // disappears. An absolute path ignores the working folder.
    EXPECT_EQ(startedProgramPath("./bin/Norva2", "", "/work"), "/work/bin/Norva2");
    EXPECT_EQ(startedProgramPath("/abs/Norva2", "", "/work"), "/abs/Norva2");
    // A link keeps its own name: the last link is not resolved.
    EXPECT_EQ(startedProgramPath("Norva2", "/nowhere:" + bin.string(), "/work"), (bin / "Norva2").string());
    // A file that is not executable does not count; then the running program answers.
    EXPECT_EQ(startedProgramPath("Plain", bin.string(), "/work"), platform::executablePath().value_or(""));
}

TEST(LumohostStartupSettings, RepairsOfValuesOutOfRange)
{
    auto profile = lumohostrulestest::freshProfile("Startup");
    // The second argument stands in for the channel count when the profile has none, which is why
    // an empty profile gives back 32.
    SStartupSettings defaults = ReadStartupSettings(profile, 32);
    EXPECT_EQ(defaults.maxChannels, 32);
    EXPECT_EQ(defaults.idleMs, 50u);
    EXPECT_EQ(defaults.vuHoldTicks, 20u);
    EXPECT_EQ(defaults.vuFadeTicks, 34u);
    EXPECT_EQ(ReadStartupSettings(profile, 0).maxChannels, 2) << "-maxchn=abc without a stored value";

    const struct
    {
        int stored;
        int maxChannels;
    } channels[] = {{1, 2}, {1000, 256}, {64, 64}};
    // A stored count wins over the argument 8 and is then kept within 2 to 256, so 1 becomes 2 and
    // 1000 becomes 256.
    for (const auto& row : channels) {
        profile.writeInt("Settings", "MaxChannels", row.stored);
        EXPECT_EQ(ReadStartupSettings(profile, 8).maxChannels, row.maxChannels) << row.stored;
    }
    // The comma expression writes the mode before reading it back. A mode out of range falls back
    // to 0 rather than to the nearest valid one.
    for (int mode : {6, -1})
        EXPECT_EQ((profile.writeInt("Settings", "KnobMode", mode), ReadStartupSettings(profile, 32).knobMode),
                  0);
    profile.writeInt("Settings", "KnobMode", 4);
    EXPECT_EQ(ReadStartupSettings(profile, 32).knobMode, 4);

    profile.writeInt("Settings", "IdleMSecs", 0);
    profile.writeInt("Settings", "VUMaxMSecs", 1000);
    profile.writeInt("Settings", "NoteOffVel", 0x1C0);
    const SStartupSettings repaired = ReadStartupSettings(profile, 32);
    EXPECT_EQ(repaired.idleMs, 5u);
    // The hold time is counted in idle ticks, using the repaired interval: 1000 ms / 5 ms = 200.
    // Dividing by the stored 0 would have no result, so the interval must be repaired first.
    EXPECT_EQ(repaired.vuHoldTicks, 200u);
    // Only the low seven bits are kept: 0x1C0 & 0x7F is 0x40, whereas limiting the value would
    // have given 0x7F.
    EXPECT_EQ(repaired.noteOffVelocity, 0x40);
}

// Restores twice and then saves with the same objects. Values that cannot be used are dropped one
// by one, so a bad entry does not keep the others from being read.
TEST(LumohostPlugInState, LoadSectionReadAndWritten)
{
    testsupport::TempHome home;  // the engine's temporary recording folder
    auto profile = lumohostrulestest::freshProfile("State");
    profile.writeString("Load", "InputMap", "1,0");
    profile.writeString("Load", "FX_NoteFilter", "ff 00 7f");
    profile.writeString("Load", "FX_CtrlFilter", "FFG0");
    profile.writeInt("Load", "FX_Transpose", 49);
    profile.writeInt("Load", "FX_Channel", 16);
    profile.writeInt("Load", "FX_Program", 5);
    // The mappings are stored under consecutive numbers from 0, and all three must come back even
    // though their texts are equal.
    for (int n = 0; n < 3; ++n)
        profile.writeString("Load", "FX_MidiParmIn" + std::to_string(n),
                            "2,7,-1,0,127,0,3,0.000,1.000,1,0,0");
    profile.writeString("Load", "FX_MidiParmOut0", "not a mapping");

    // The engine keeps company with the profile and the interface with the engine, so they are
    // declared in this order and destroyed in the reverse one.
    CSpecPlugInHost engine(&profile);
    CSpecPlugIF plugIF(&engine);
    std::vector<uint32_t> outputMap;
    RestorePlugInState(profile, engine, plugIF, outputMap);
    EXPECT_EQ(engine.GetInputMap(), (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(outputMap.empty()) << "an absent list leaves the map alone";
    const uint8_t* notes = plugIF.MidiFilter().GetNoteFilter();
    EXPECT_EQ(notes[0], 0xFF);
    EXPECT_EQ(notes[1], 0x00);
    EXPECT_EQ(notes[2], 0x7F);
    EXPECT_EQ(plugIF.MidiFilter().GetControllerFilter()[0], 0xFF);
    EXPECT_EQ(plugIF.MidiFilter().GetControllerFilter()[1], 0x00) << "reading stops at G";
    EXPECT_EQ(plugIF.MidiFilter().Transpose(), 0) << "49 is out of range";
    // The cast makes the comparison with -1 work whether the channel is held as a signed or an
    // unsigned byte.
    EXPECT_EQ(static_cast<int8_t>(plugIF.MidiFilter().Channel()), -1) << "16 is out of range";
    EXPECT_EQ(plugIF.MidiToParameters().GetSize(), 3);
    EXPECT_EQ(plugIF.ParametersToMidi().GetSize(), 0) << "an unreadable mapping is dropped";

    profile.writeString("Load", "InputMap", "*");
    profile.writeInt("Load", "FX_Transpose", -48);
    RestorePlugInState(profile, engine, plugIF, outputMap);
    // "*" leaves the map from the first restore in place, and the transposition of -48 is accepted
    // where 49 was not.
    EXPECT_EQ(engine.GetInputMap(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(plugIF.MidiFilter().Transpose(), -48);

    // Three stored mappings, one left: saving writes number 0 and removes 1 and 2.
    plugIF.MidiToParameters().RemoveAll();
    plugIF.MidiToParameters().Add(std::make_unique<CMidiParameter>("2,9,-1,0,127,0,3,0.000,1.000,1,0,0"));
    // Turned on so that the save below tries to write the bank; no plug-in is loaded here, so the
    // attempt has to fail.
    profile.writeInt("Settings", "AutoSaveFXB", 1);
    SavePlugInState(profile, engine, plugIF, {0, 1});
    // The saved text equals the one the mapping was built from, so a mapping survives being read
    // and written again unchanged.
    EXPECT_EQ(profile.getString("Load", "FX_MidiParmIn0", ""), "2,9,-1,0,127,0,3,0.000,1.000,1,0,0");
    EXPECT_FALSE(profile.findString("Load", "FX_MidiParmIn1"));
    EXPECT_FALSE(profile.findString("Load", "FX_MidiParmIn2"));
    EXPECT_EQ(profile.getString("Load", "OutputMap", ""), "0,1");
    EXPECT_EQ(profile.getInt("Load", "FX_Transpose", 0), -48);
    EXPECT_EQ(profile.getInt("Settings", "AutoSaveFXB", 1), 0) << "a failed auto-save switches it off";
}

// A .dll ending is removed in either case before .LumoHost.fxb is added, while .vst3 stays part of
// the name. Only the plugins folder is created, as the choice between the two places depends on
// it.
TEST(LumohostPlugInState, AutoSavedBankBesideThePlugInOrInTheSettings)
{
    const std::filesystem::path scratch = testsupport::scratchDir("norva_lumohost_bank_");
    const std::string plugIns = (scratch / "plugins").string();
    const std::string settings = (scratch / "settings").string();
    std::filesystem::create_directories(plugIns);
    const struct
    {
        std::string plugIn;
        std::string bank;
    } cases[] = {
        {plugIns + "/Attack.dll", plugIns + "/Attack.LumoHost.fxb"},
        {plugIns + "/Synth.DLL", plugIns + "/Synth.LumoHost.fxb"},
        {plugIns + "/Norva2.vst3", plugIns + "/Norva2.vst3.LumoHost.fxb"},
        // A folder the user cannot write to, as one that is not there.
        {plugIns + "/gone/Norva2.vst3", settings + "/Norva2.vst3.LumoHost.fxb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autoSavedBankPath(c.plugIn, settings), c.bank) << c.plugIn;
}

// Small rules without an engine: each is a plain function from a value to a value, so its limits
// can be tried directly.
TEST(LumohostEngineCommands, KnobsDelaysCapturedKeysAndChannels)
{
    registerHostResources();
    EXPECT_EQ(NextLinearKnobMode(0), 2);
    EXPECT_EQ(NextLinearKnobMode(1), 2);
    EXPECT_EQ(NextLinearKnobMode(2), 0);
    EXPECT_TRUE(LinearKnobsChecked(4));
    // Mode 4 counts as linear like mode 2, so the toggle leads to 0, while 0 and 1 both lead to 2.
    EXPECT_EQ(NextLinearKnobMode(4), 0);
    EXPECT_FALSE(LinearKnobsChecked(1));

    // Delays are kept within 5 to 5000: 4 is raised to 5, 60000 cut to 5000, and values on the
    // limits stay.
    const int delays[][2] = {{0, 5}, {4, 5}, {5, 5}, {1000, 1000}, {5000, 5000}, {60000, 5000}};
    for (const auto& row : delays)
        EXPECT_EQ(ReloadWaveDelay(row[0]), row[1]) << row[0];

    EXPECT_TRUE(IsCapturedScanCode(16)) << "Q";
    EXPECT_FALSE(IsCapturedScanCode(59)) << "F1";
    int captured = 0;
    // Counting over all 256 codes notices a key added to or lost from the table, which the two
    // samples above would miss.
    for (unsigned code = 0; code < 256; ++code)
        captured += IsCapturedScanCode(code) ? 1 : 0;
    EXPECT_EQ(captured, 46);

    // A driver of five outputs offers two pairs, not channel 5.
    const std::vector<std::string> five = {"out_1", "out_2", "out_3", "out_4", "out_5"};
    EXPECT_EQ(ChannelPairEntries(five),
              (std::vector<std::string>{"* No Channel Selection *", "out_1 + out_2", "out_3 + out_4"}));
    const ChannelMask pair = DriverChannelMask(five, "OUT_3");
    // The name is matched without regard to case. It stands at index 2 and selects its pair, bits
    // 2 and 3, so the mask is 4 + 8 = 0x0C.
    EXPECT_EQ(pair[0], 0x0C);
    // An empty name selects just the channels the driver has, five bits or 0x1F; an unknown name,
    // or a driver without channels, sets every bit instead.
    const ChannelMask all = DriverChannelMask(five, "");
    EXPECT_EQ(all[0], 0x1F);
    EXPECT_EQ(all[1], 0x00);
    const ChannelMask unknown = DriverChannelMask(five, "nobody");
    EXPECT_EQ(unknown[0], 0xFF);
    EXPECT_EQ(unknown[31], 0xFF);
    EXPECT_EQ(DriverChannelMask({}, "")[31], 0xFF);
}

TEST(LumohostRecorderLevels, DecibelsOfTheKnobsAndTheStoredGains)
{
    // 20 * log10(2) is 6.02 and gives 6. The second argument is the knob's upper limit in dB.
    EXPECT_EQ(GainToKnobDb(2.0, 10), 6);
    EXPECT_EQ(GainText(KnobDbToGain(6)), "1.995262");
    EXPECT_EQ(GainToKnobDb(KnobDbToGain(6), 10), 6) << "confirming unchanged keeps +6 dB";
    // The knob's lowest position means silence, not a very small gain: -60 gives exactly 0, while
    // -59 still gives 0.001122. In the other direction 0, negative and tiny gains all end at -60.
    EXPECT_EQ(GainText(KnobDbToGain(-60)), "0.000000");
    EXPECT_EQ(GainText(KnobDbToGain(-59)), "0.001122");
    EXPECT_EQ(GainToKnobDb(0.0, 10), -60);
    EXPECT_EQ(GainToKnobDb(-1.0, 10), -60);
    EXPECT_EQ(GainToKnobDb(100.0, 10), 10);
    EXPECT_EQ(GainToKnobDb(100.0, 0), 0) << "winding stops at 0 dB";
    // The stored text is rounded, so its level is a little above -30 dB; rounding to the nearest
    // step brings it back to -30, where cutting off the fraction would give -29.
    EXPECT_EQ(GainToKnobDb(0.031623, 0), -30);
    EXPECT_EQ(GainToKnobDb(1e-9, 10), -60);
}

// Levels 7 and -1 lie outside the nice table and give the same -10 as level 2. For threads a level
// out of range gives 0, so no caller has to check the index first.
TEST(LumohostPriorities, LevelsOutsideTheirTables)
{
    const int nice[][2] = {{0, 19}, {1, 0}, {2, -10}, {3, -20}, {7, -10}, {-1, -10}};
    for (const auto& row : nice)
        EXPECT_EQ(ProcessNiceValue(row[0]), row[1]) << row[0];
    EXPECT_EQ(GetPriorityValue(-1, false), 0);
    EXPECT_EQ(GetPriorityValue(9, false), 0);
    EXPECT_EQ(GetPriorityValue(6, true), 2);
    EXPECT_STREQ(ThreadLevelText(6), "Time Critical");
}

TEST(LumohostProgramMenu, GroupsOfSixteenAndTheCurrentProgram)
{
    // Two ordinary items and a placeholder with the first program's command. The builder replaces
    // the placeholder and must leave the two before it alone, also when it runs again on the same
    // menu.
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 32800, "&Load Bank...");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kFirstProgramCommand, "&Programs");

    lumohostrulestest::ProgramsPlugIF forty(40, true);
    forty.current_ = 17;
    BuildProgramMenu(menu, &forty);
    // Two kept items plus three groups. The 40 programs split into 16, 16 and 8, so the groups sit
    // at positions 2, 3 and 4.
    ASSERT_EQ(menu.GetMenuItemCount(), 5);
    std::string title;
    const char* titles[] = {"Programs 0-15", "Programs 16-31", "Programs 32-39"};
    for (int n = 0; n < 3; ++n) {
        menu.GetMenuString(static_cast<UINT>(2 + n), title, MF_BYPOSITION);
        EXPECT_EQ(title, titles[n]);
    }
    EXPECT_EQ(menu.GetSubMenu(4)->GetMenuItemCount(), 8);
    std::string item;
    // Program 17 is the second entry of the second group; its command is the first program's
    // command plus its number, whatever group it is in.
    menu.GetSubMenu(3)->GetMenuString(kFirstProgramCommand + 17, item, MF_BYCOMMAND);
    EXPECT_EQ(item, "17. Patch 17");
    EXPECT_EQ(menu.GetSubMenu(3)->GetMenuState(kFirstProgramCommand + 17, MF_BYCOMMAND) & MF_CHECKED,
              MF_CHECKED);
    // With indexed names the menu is built without selecting a program, so the plug-in's current
    // sound is not disturbed.
    EXPECT_EQ(forty.selections, 0);

    // Rebuilt for a plug-in of one program: no submenu, no check mark, the first items stay.
    lumohostrulestest::ProgramsPlugIF one(1, true);
    BuildProgramMenu(menu, &one);
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    // A null interface is treated like a plug-in with a single program: no groups are added.
    BuildProgramMenu(menu, nullptr);
    EXPECT_EQ(menu.GetMenuItemCount(), 2);

    // Names read by selecting each program; the current program comes back.
    lumohostrulestest::ProgramsPlugIF unnamed(3, false);
    unnamed.current_ = 1;
    BuildProgramMenu(menu, &unnamed);
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    menu.GetSubMenu(2)->GetMenuString(kFirstProgramCommand + 0, item, MF_BYCOMMAND);
    EXPECT_EQ(item, "0. Sound 0");
    menu.GetSubMenu(2)->GetMenuString(kFirstProgramCommand + 1, item, MF_BYCOMMAND);
    // Program 1 wrote no name, so a general one is made up. Reading "Sound 0" here would mean that
    // the buffer was not cleared after program 0.
    EXPECT_EQ(item, "1. Program 1");
    EXPECT_EQ(unnamed.GetProgram(), 1);
}

TEST(LumohostLinkText, BracketedAndBareLinks)
{
    const std::vector<SLinkTextPart> parts =
        SplitLinkText("Made [here](https://example.org/a) by https://example.org/b today");
    // Fatal on purpose, since the loop below uses the index on both lists.
    ASSERT_EQ(parts.size(), 5u);
    const struct
    {
        const char* text;
        const char* link;
    } expected[] = {{"Made ", ""},
                    {"here", "https://example.org/a"},
                    {" by ", ""},
                    {"https://example.org/b", "https://example.org/b"},
                    {" today", ""}};
    for (size_t n = 0; n < parts.size(); ++n) {
        EXPECT_EQ(parts[n].text, expected[n].text) << n;
        EXPECT_EQ(parts[n].link, expected[n].link) << n;
    }

    const std::vector<SLinkTextPart> plain = SplitLinkText("a [b] (http c\r\n\nd");
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].text, "a [b] (http c");
    EXPECT_EQ(plain[1].text, " ");
    EXPECT_EQ(plain[1].line, 1);
    EXPECT_EQ(plain[2].text, "d");
}

TEST(LumohostMidiPanic, MessagesAndPausesOfEveryChannel)
{
    registerHostResources();
    lumohostrulestest::RecordingPanicOutput output;
    EXPECT_TRUE(SendMidiPanic(output));
    // One text for each of the 16 channels and the closing one, 17 in all.
    ASSERT_EQ(output.statuses.size(), 17u);
    EXPECT_EQ(output.statuses[0], "Sending MIDI Reset on Channel #1...");
    EXPECT_EQ(output.statuses[15], "Sending MIDI Reset on Channel #16...");
    EXPECT_EQ(output.statuses[16], "Ready");
    // Each channel is given 158 ms of pauses, 2,528 ms altogether, which the output only adds up.
    EXPECT_EQ(output.pausedMs, 16 * 158);

    // Channel 3: the reset controllers and the centred bend, then the notes, then the levels.
    std::vector<lumohostrulestest::PanicStep> sends;
    for (const auto& step : output.steps)
        if (step.what == "send" && (step.status & 0x0F) == 2)
            sends.push_back(step);
    // 5 messages at the head, 128 notes and 2 levels. The notes therefore fill the places 5 to
    // 132, which the checks below rely on.
    ASSERT_EQ(sends.size(), 135u);
    // In order: all notes off, the pitch bend at its centre (64 * 128 = 8192), sustain off,
    // modulation at 0 and the reset of all controllers.
    const uint8_t head[][3] = {{0xB2, 123, 0}, {0xE2, 0, 64}, {0xB2, 64, 0}, {0xB2, 1, 0}, {0xB2, 121, 0}};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ((std::array<int, 3>{sends[n].status, sends[n].data1, sends[n].data2}),
                  (std::array<int, 3>{head[n][0], head[n][1], head[n][2]}))
            << n;
    EXPECT_EQ(sends[5].status, 0x82);
    EXPECT_EQ(sends[132].data1, 127);
    // Volume and expression come last, because a reset sent after them could change them again.
    EXPECT_EQ(sends[133].data1, 7);
    EXPECT_EQ(sends[133].data2, 100);
    EXPECT_EQ(sends[134].data1, 11);
    EXPECT_EQ(sends[134].data2, 127);

    // A quit met while dispatching ends the panic at once.
    lumohostrulestest::RecordingPanicOutput quitting;
    // The second dispatch reports the quit, so the log ends with it, and the single status shows
    // that neither another channel nor the closing text followed.
    quitting.dispatchesBeforeQuit = 2;
    EXPECT_FALSE(SendMidiPanic(quitting));
    EXPECT_EQ(quitting.statuses.size(), 1u);
    EXPECT_EQ(quitting.steps.back().what, "dispatch");
}

TEST(LumohostFatalErrors, FaultReportWithoutAllocating)
{
    // The report is written into the caller's buffer, so it can be made in a signal handler, where
    // allocating memory is not allowed.
    char report[512];
    const std::size_t length =
        FormatFaultReport(report, sizeof report, SIGSEGV, reinterpret_cast<const void*>(0x10),
                          reinterpret_cast<const void*>(0x7F00ABCD));
    EXPECT_STREQ(report,
                 "Unhandled exception: SIGSEGV (access violation) at address 0x10, instruction 0x7F00ABCD");
    EXPECT_EQ(length, std::strlen(report));
    char tiny[16];
    // A buffer of 16 bytes takes 15 characters and the terminator. The returned length is that of
    // the shortened text, not of the full report.
    EXPECT_EQ(FormatFaultReport(tiny, sizeof tiny, SIGFPE, nullptr, nullptr), 15u);
    EXPECT_STREQ(tiny, "Unhandled excep");
}

TEST(LumohostApplication, ColoursAndTheLoadOfAStoppedEngine)
{
    testsupport::TempHome home;
    CLumohostApp app({"lumohost"});
    // Written after the application was built and still seen by GetColor, so the colour is not
    // fixed at construction.
    app.settings().writeInt("Settings", "Color3", 0x123456);
    EXPECT_EQ(app.GetColor(0, true), 0x808080u);
    EXPECT_EQ(app.GetColor(27, true), 0x0000FFu);
    EXPECT_EQ(app.GetColor(3), 0x123456u) << "the stored colour";
    EXPECT_EQ(app.GetColor(4), 0x006000u) << "the default of one not stored";
    // An index of 28 gives 0, while 27 still has a colour of its own.
    EXPECT_EQ(app.GetColor(28), 0u);
    EXPECT_EQ(app.GetCpuLoad(), 0.0f) << "no callback ran";
    // The kind follows from the prefix before the colon and space; a bare "hw:0" has none and
    // counts as Wave. DeviceNameOf returns what comes after the prefix.
    EXPECT_EQ(DeviceKindOf("JACK: default"), EDeviceKind::Driver);
    EXPECT_EQ(DeviceKindOf("ALSA mmap: hw:0"), EDeviceKind::Mapped);
    EXPECT_EQ(DeviceKindOf("hw:0"), EDeviceKind::Wave);
    EXPECT_EQ(DeviceNameOf("ALSA: default"), "default");
}
