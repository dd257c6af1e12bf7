// The controller's file selectors against a fake zenity on PATH that records its arguments and
// answers what the test wrote (or cancels): one dialog at a time, start folders made or
// remembered, the import, tuning and MIDI file actions.
#include "ConnectedProcessor.h"
#include "ControllerFixture.h"
#include "ControllerPair.h"
#include "TestContentFolder.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/Core/State/TypedFileWriter.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Parameters/OscillatorParameters.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/RiffCommentAndCues.h"
#include "tests/support/SoxRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A content folder with a fake zenity first on PATH, and an editor frame whose file selectors
// run it.
struct SelectorHarness
{
    SelectorHarness()
    {
        // The tests drive this same loop by hand, so a dialog's answer reaches the controller only
        // while a test is running it.
        frame.frame().setRunLoop(loop);
        testsupport::FakeZenity::showSelectorsOf(frame.platform());
    }
    fs::path content() const { return contentFolder.path(); }
    vgui::CFrame* editorFrame() { return &frame.frame(); }

    // Runs the frame's loop until done() answers true (false after 10 s).
    template <class Done>
    bool runUntil(Done done)
    {
        return testsupport::FakeZenity::runUntil(*loop, done, 20);
    }
    bool waitUntilShown()
    {
        return runUntil([this] { return zenity.ran(); });
    }

    // Members are built in this order: home refers into contentFolder, and zenity puts its folder
    // under home. Moving either of them ahead of contentFolder would use it before it exists.
    TestContentFolder contentFolder;
    const fs::path& home = contentFolder.home.path();
    testsupport::FakeZenity zenity{home / "bin"};
    vgui::testing::FrameHarness frame{{300, 200}};
    vgui::SharedPointer<vgui::PollRunLoop> loop = vgui::makeOwned<vgui::PollRunLoop>();
};

// The harness is a base class and the controller fixture a member, so the content folder and the
// fake zenity are in place before the controller is created and are still there while it is
// destroyed.
class FileSelectorsTest : public ::testing::Test, protected SelectorHarness
{
protected:
    FileSelectorsTest()
    {
        // Messages sent while connecting are thrown away, so that a test finds only those its own
        // actions caused.
        fixture.connectRecorder();
        fixture.recorder->takeMessages();
    }
    NorvaController& controller() { return *fixture.controller; }
    ControllerContext::FileMenus& menus() { return controller().getControllerContext().fileMenus; }

    // Runs the frame's loop until the running selector ended.
    bool waitUntilIdle()
    {
        // A chosen file and a cancelled dialog both bring the kind back to none, so this wait does
        // not tell them apart; look at the callback or the messages for that.
        return runUntil(
            [this] { return controller().getFileSelectorKind() == NorvaController::kSelectorNone; });
    }
    // Shows a load selector of the list and answers the path; what the callback got.
    std::vector<std::string> load(MenuData& menu, const std::string& answer)
    {
        // The callback writes into this local vector, so the wait has to come before the return.
        // An empty answer gives an empty vector, and a path gives one entry per call of the
        // callback.
        std::vector<std::string> got;
        zenity.answer(answer);
        controller().runFileLoadSelector("Load", "Wavetable File", &menu, editorFrame(),
                                         [&](const std::string& path) { got.push_back(path); });
        EXPECT_TRUE(waitUntilIdle());
        return got;
    }
    std::vector<vst3::hosting::RecordedMessage> sent(const char* id)
    {
        // Taking the messages empties the recorder, and those with another id are discarded. Ask
        // once per action: a second call for a different id would find nothing left from the
        // first.
        std::vector<vst3::hosting::RecordedMessage> found;
        for (auto& message : fixture.recorder->takeMessages())
            if (message.id == id)
                found.push_back(std::move(message));
        return found;
    }

    ControllerFixture fixture;
};

TEST_F(FileSelectorsTest, OneDialogAtATimeStartingInAUserFolderMadeForItOrInTheFolderLastChosen)
{
    MenuData& tables = *menus().wavetables[0];
    tables.refresh(nullptr, false);
    const fs::path elsewhere = home / "elsewhere/Pads";
    zenity.answer((elsewhere / "New.wav").string());
    // Keeps the dialog open until release(), so that the requests below arrive while the first one
    // is still running.
    zenity.hold();
    std::vector<std::string> first, second;
    controller().runFileLoadSelector("Load", "Wavetable File", &tables, editorFrame(),
                                     [&](const std::string& path) { first.push_back(path); });
    ASSERT_TRUE(waitUntilShown());
    EXPECT_TRUE(fs::is_directory(content() / "Tables/User"));
    // A load selector passes only a folder, hence the trailing slash; the save selector further
    // down adds its proposed name behind the folder.
    EXPECT_EQ(zenity.startPath(), (content() / "Tables/User").string() + "/");

    // Refused while the first runs, and the first request's callback stays the one called.
    controller().runFileLoadSelector("Load", "Wavetable File", menus().wavetables[1].get(), editorFrame(),
                                     [&](const std::string& path) { second.push_back(path); });
    // The refusal does not depend on the kind: a tuning selector is turned away as well, and the
    // kind reported stays that of the first dialog.
    controller().runFileSelector("Tuning", vgui::CNewFileSelector::kSelectFile,
                                 NorvaController::kSelectorLoadTuning, editorFrame());
    EXPECT_EQ(controller().getFileSelectorKind(), NorvaController::kSelectorLoad);
    zenity.release();
    ASSERT_TRUE(waitUntilIdle());
    // The path is handed over exactly once and as typed, although neither the file nor its folder
    // exists.
    EXPECT_EQ(first, std::vector<std::string>{(elsewhere / "New.wav").string()});
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(tables.shared().needsRescan.load());

    // Any wavetable list now starts where the file was chosen; that folder is never made.
    zenity.forget();
    zenity.cancel();
    std::vector<std::string> saved;
    // The folder was learnt through list 0 and is used here by list 2, for saving instead of
    // loading, so it belongs to the wavetable lists together.
    controller().runFileSaveSelector("Save", "Mine", "Wavetable File", menus().wavetables[2].get(),
                                     editorFrame(), [&](const std::string& path) { saved.push_back(path); });
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(zenity.startPath(), elsewhere.string() + "/Mine");
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_TRUE(saved.empty());

    // Other kinds of list keep their own start folder.
    EXPECT_EQ(load(*menus().samples[0], (content() / "Samples/User/s.wav").string()).size(), 1u);
    EXPECT_EQ(zenity.startPath(), (content() / "Samples/User").string() + "/");
}

TEST_F(FileSelectorsTest, AControllerGoneWhileItsDialogIsOpenIsNeverCalledBack)
{
    // A second controller is used so that the fixture's own one survives to open the next dialog.
    // This pointer holds the reference from new, and clearing it below lets go of the controller
    // while its dialog is still held open.
    auto other = vst3::IPtr<NorvaController>::adopt(new NorvaController(false));
    zenity.answer((content() / "Tables/User/late.wav").string());
    zenity.hold();
    std::vector<std::string> got;
    other->runFileLoadSelector("Load", "Wavetable File",
                               other->getControllerContext().fileMenus.wavetables[0].get(), editorFrame(),
                               [&](const std::string& path) { got.push_back(path); });
    ASSERT_TRUE(waitUntilShown());
    other = {};
    zenity.release();
    // The expected result is that nothing happens, so there is no condition to wait for. A fixed
    // number of passes gives a late answer the chance to arrive.
    for (int i = 0; i < 20; ++i)
        loop->runOnce(20);
    EXPECT_TRUE(got.empty());
    // The frame takes the next dialog.
    EXPECT_EQ(load(*menus().wavetables[0], (content() / "Tables/User/next.wav").string()).size(), 1u);
}

TEST_F(FileSelectorsTest, ImportsSendTheLoadMethodOfTheirKindAndAFixedFrameSizeAsksFirst)
{
    // Sets the frame position to 5 of 8 frames. Kind 71 in the table below reads it and is
    // expected to send SubTable 4, one lower than the position; the other kinds send no SubTable.
    const ParamID position = 200000006;
    auto* positionParam = dynamic_cast<WTPosParam*>(controller().getParameterObject(position));
    ASSERT_NE(positionParam, nullptr);
    positionParam->setFrameCount(8);
    controller().setParamNormalized(position, positionParam->toNormalized(5.0));
    // This answer serves every dialog up to the cancel at the end, including the tuning file. The
    // path is only forwarded in a message, so the test needs no audio there.
    zenity.answer("/audio/loop.wav");

    struct ImportCase
    {
        int32_t kind;
        int64_t loadType;
        int64_t subTable;  // -1: not sent
    };
    // The load type is the kind minus 64 up to 71, which gives 7, but 72 gives 9 and not 8. Type 8
    // is the one sent with a forced frame size, as the second table shows, so the number cannot be
    // computed from the kind throughout.
    const ImportCase imports[] = {{64, 0, -1}, {65, 1, -1}, {67, 3, -1},
                                  {70, 6, -1}, {71, 7, 4},  {72, 9, -1}};
    for (const ImportCase& c : imports) {
        SCOPED_TRACE(c.kind);
        controller().runFileSelector("Import", vgui::CNewFileSelector::kSelectFile, c.kind, editorFrame());
        ASSERT_TRUE(waitUntilIdle());
        const auto loads = sent("LoadTable");
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].strings.at("FilePath"), "/audio/loop.wav");
        EXPECT_EQ(loads[0].ints.at("OscID"), 0);
        EXPECT_EQ(loads[0].ints.at("OscType"), 0);
        EXPECT_EQ(loads[0].ints.at("LoadType"), c.loadType);
        EXPECT_EQ(loads[0].ints.at("LoadSliceMarkers"), 1);
        // An attribute that was not sent is read as -1, which keeps it apart from a real SubTable
        // 0.
        EXPECT_EQ(loads[0].ints.count("SubTable") ? loads[0].ints.at("SubTable") : -1, c.subTable);
    }

    struct FrameSizeCase
    {
        DialogButton button;
        const char* text;
        int64_t loadType;
        int64_t forcedLength;  // -1: not sent
    };
    // Only a confirmed number that is large enough forces the length: 16 is taken and sent with
    // type 8, while 15 and text that is no number fall back to type 2 without a length. Cancelling
    // ignores the 4096 in the field but still loads the file with type 2.
    const FrameSizeCase sizes[] = {{DialogButton::kOK, "15", 2, -1},
                                   {DialogButton::kOK, "16", 8, 16},
                                   {DialogButton::kOK, "many", 2, -1},
                                   {DialogButton::kCancel, "4096", 2, -1}};
    for (const FrameSizeCase& c : sizes) {
        SCOPED_TRACE(c.text);
        controller().runFileSelector("Import Audio (Pitch Avg)", vgui::CNewFileSelector::kSelectFile,
                                     NorvaController::kSelectorImportFixedFrameSize, editorFrame());
        ASSERT_TRUE(waitUntilIdle());
        // Choosing the file sends nothing yet. The path is kept with the queued question and goes
        // out when that question is answered.
        EXPECT_TRUE(sent("LoadTable").empty());
        DialogRequest request;
        // The test takes the place of the editor here: it pops the question and calls its callback
        // itself. The message is expected as soon as the callback returns, without another pass of
        // the loop.
        ASSERT_TRUE(controller().getControllerContext().dialogQueue.tryPop(request));
        EXPECT_EQ(request.title, "Enter Number of Samples per Frame");
        EXPECT_EQ(request.style, DialogRequest::kTextEntry);
        EXPECT_EQ(request.inputText, "2048");
        request.callback(c.button, c.text);
        const auto loads = sent("LoadTable");
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].ints.at("LoadType"), c.loadType);
        EXPECT_EQ(loads[0].ints.count("ForceTableLength") ? loads[0].ints.at("ForceTableLength") : -1,
                  c.forcedLength);
    }

    controller().runFileSelector("Load Tuning File...", vgui::CNewFileSelector::kSelectFile,
                                 NorvaController::kSelectorLoadTuning, editorFrame());
    ASSERT_TRUE(waitUntilIdle());
    // Tunings start in their folder itself, not in a "User" folder below it as the wavetables and
    // samples do.
    EXPECT_EQ(zenity.startPath(), (content() / "Tunings").string() + "/");
    const auto tunings = sent("Tuning");
    ASSERT_EQ(tunings.size(), 1u);
    EXPECT_EQ(tunings[0].strings.at("FilePath"), "/audio/loop.wav");

    // Cancelled: nothing happens and the next request runs.
    zenity.cancel();
    controller().runFileSelector("Import", vgui::CNewFileSelector::kSelectFile, 64, editorFrame());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(sent("LoadTable").empty());
}

TEST_F(FileSelectorsTest, MidiFilesEndInOneLowerCaseExtensionWhileTheTypedPathIsRemembered)
{
    // A load selector cancelled leaves its list behind; the MIDI selector drops it.
    zenity.cancel();
    EXPECT_TRUE(load(*menus().wavetables[0], "").empty());

    const fs::path folder = home / "midi";
    struct Case
    {
        const char* typed;
        const char* saved;
    };
    // Endings are compared without regard to case and repeated ones are all removed before a
    // single ".mid" is added, so "Take.mid.MID" becomes "Take.mid". ".midi" is a different ending
    // and stays part of the name.
    const Case cases[] = {{"Song.MID", "Song.mid"},
                          {"Song", "Song.mid"},
                          {"Take.mid.MID", "Take.mid"},
                          {"Take.midi", "Take.midi.mid"}};
    // The first dialog starts in the default clips folder. From the second on, each starts in the
    // folder of the path typed before, with the proposed name unchanged.
    std::string expectedStart = (content() / "Clips/User").string() + "/Clip.mid";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        zenity.answer((folder / c.typed).string());
        std::vector<std::string> got;
        controller().runMIDISaveSelector("Export MIDI", "Clip.mid", editorFrame(),
                                         [&](const std::string& path) { got.push_back(path); });
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(zenity.startPath(), expectedStart);
        EXPECT_EQ(got, std::vector<std::string>{(folder / c.saved).string()});
        expectedStart = folder.string() + "/Clip.mid";
    }
    // The default clips folder is only proposed, not made, unlike the wavetable lists' "User"
    // folder.
    EXPECT_FALSE(fs::exists(content() / "Clips"));
    // The wavetable lists never learnt the MIDI folder.
    EXPECT_EQ(load(*menus().wavetables[1], "").size(), 0u);
    EXPECT_EQ(zenity.startPath(), (content() / "Tables/User").string() + "/");
}

TEST_F(FileSelectorsTest, DocumentKindsReachTheirLoaders)
{
    constexpr vst3::ParamID kEnvHold = 3000001;
    const fs::path folder = home / "documents";
    // The dot in this folder's name checks that an extension is looked for in the file name alone:
    // "dir.v2/Plain" has none, so the map extension is added to "Plain".
    fs::create_directories(folder / "dir.v2");
    // True means that the selector ended, not that the chosen file or folder was accepted; the
    // checks after each call tell that.
    auto choose = [&](int32_t kind, const fs::path& answer, vgui::CNewFileSelector::Style style) {
        zenity.answer(answer.string());
        controller().runFileSelector("Choose", style, kind, editorFrame());
        return waitUntilIdle();
    };

    // Saved MIDI maps end in exactly one map extension behind the file name.
    controller().learnMidiCC(kEnvHold, 74, false);
    struct Case
    {
        const char* typed;
        const char* saved;
    };
    for (const Case& c :
         {Case{"Map", "Map.NorvaMIDIMap"}, Case{"Once.NorvaMIDIMap", "Once.NorvaMIDIMap"},
          Case{"Twice.norvamidimap.NORVAMIDIMAP", "Twice.NorvaMIDIMap"},
          Case{"dir.v2/Plain", "dir.v2/Plain.NorvaMIDIMap"}, Case{"Other.txt", "Other.txt.NorvaMIDIMap"}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(choose(NorvaController::kSelectorSaveMidiMap, folder / c.typed,
                           vgui::CNewFileSelector::kSelectSaveFile));
        EXPECT_TRUE(fs::exists(folder / c.saved));
        // The same start path is expected in each round although the files go elsewhere: this
        // selector does not remember the folder last used.
        EXPECT_EQ(zenity.startPath(),
                  (content() / "System/MIDI CC Maps").string() + "/MIDIccMap.NorvaMIDIMap");
    }
    // The map is noted before it is cleared. Loading "Map.NorvaMIDIMap" then has to restore the
    // learnt entry, or the two JSON values differ.
    nlohmann::json saved;
    controller().writeMidiMapJson(saved);
    controller().clearMidiMap(false);
    ASSERT_TRUE(choose(NorvaController::kSelectorLoadMidiMap, folder / "Map.NorvaMIDIMap",
                       vgui::CNewFileSelector::kSelectFile));
    nlohmann::json loaded;
    controller().writeMidiMapJson(loaded);
    EXPECT_EQ(loaded, saved);

    // A preset, and an FX rack into the bus named first.
    writePresetFile((folder / "Warm Pad.NorvaPreset").string(), 0.25);
    ASSERT_TRUE(choose(NorvaController::kSelectorLoadPreset, folder / "Warm Pad.NorvaPreset",
                       vgui::CNewFileSelector::kSelectFile));
    // The name shown is the file name without its extension, and 0.25 is the value written into
    // the preset above. The load also has to send exactly one LoadJson message.
    EXPECT_EQ(controller().getControllerContext().presetName->getText(), "Warm Pad");
    EXPECT_DOUBLE_EQ(controller().getParamNormalized(0), 0.25);
    EXPECT_EQ(sent("LoadJson").size(), 1u);
    nlohmann::json rack = {{"FXRack", {{"FX", nlohmann::json::array({{{"type", kFXDelay}}})}}}};
    ASSERT_TRUE(writeTypedContainerFile(rack, (folder / "Echo.NorvaFXRack").string(), "NorvaFXRack", false));
    // The bus is named in a separate call, which has to come before the selector because
    // runFileSelector takes no bus. The delay must end up in bus 2 while bus 0 stays empty.
    controller().setFileSelectorTarget(2);
    ASSERT_TRUE(choose(NorvaController::kSelectorLoadFXBus, folder / "Echo.NorvaFXRack",
                       vgui::CNewFileSelector::kSelectFile));
    EXPECT_EQ(controller().getNumFXModules(2), 1);
    EXPECT_EQ(controller().getFXModuleType(2, 0), kFXDelay);
    EXPECT_EQ(controller().getNumFXModules(0), 0);

    // A choice that cannot serve as the presets folder leaves the preference as it was and is
    // kept for the editors to name.
    const std::string before = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
    // This folder holds nothing but "Presets" and is refused; the one accepted further down has
    // six subfolders.
    fs::create_directories(home / "half content/Presets");
    ASSERT_TRUE(choose(NorvaController::kSelectorPresetsFolder, home / "half content",
                       vgui::CNewFileSelector::kSelectDirectory));
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::NorvaPresetsPath), before);
    EXPECT_EQ(controller().refusedPresetsFolder(), (home / "half content").string());

    // A presets folder chosen from the install: the preference follows it and the sound starts
    // from the init preset.
    const fs::path other = home / "other content";
    for (const char* sub : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"})
        fs::create_directories(other / sub);
    ASSERT_TRUE(
        choose(NorvaController::kSelectorPresetsFolder, other, vgui::CNewFileSelector::kSelectDirectory));
    // The preference is stored with a trailing slash, which the chosen path did not have. A
    // successful choice also clears the refused folder left by the attempt before.
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::NorvaPresetsPath), other.string() + "/");
    EXPECT_EQ(controller().refusedPresetsFolder(), "");
    EXPECT_EQ(controller().getControllerContext().presetName->getText(), " - Init - ");
    EXPECT_EQ(controller().getPresetPath(), "");
    // The preset database moves with the folder: it is closed and opens at the new place.
    PresetManager& database = *controller().getControllerContext().presetManager;
    EXPECT_EQ(database.databasePath(), (other / "System/presets.db").string());
    // Has to be checked before the query and the wait below, after which the database file exists
    // in the new folder. The query is expected to come back empty, since no preset was put there.
    EXPECT_EQ(database.connection(), nullptr);
    EXPECT_TRUE(database.queryPresets("", {}).empty());
    database.waitForRebuild();
    EXPECT_TRUE(fs::exists(other / "System/presets.db"));
}

TEST_F(FileSelectorsTest, PresetRockersStepThroughThePresetsList)
{
    for (const char* name : {"A.NorvaPreset", "B.NorvaPreset", "C.NorvaPreset"})
        writePresetFile((content() / "Presets" / name).string(), 0.25);
    // The preferences are one instance shared by the whole process, so the last lines put these
    // three back. The checks in between are EXPECTs because an ASSERT would return early and leave
    // the rockers switched on for later tests.
    Prefs& prefs = Prefs::instance();
    prefs.setInt(Prefs::Int::EnableCCForRockers, 1);
    prefs.setInt(Prefs::Int::CCForRockerPresetMinus, 20);
    prefs.setInt(Prefs::Int::CCForRockerPresetPlus, 21);
    auto name = [&] { return controller().getControllerContext().presetName->getText(); };
    // A note of a rocker's number browses.
    auto note = [&](int64_t number) {
        auto message = fixture.message("NoteToGUI");
        message->getAttributes()->setInt("NoteNum", number);
        message->getAttributes()->setInt("State", 2);
        controller().notify(message.get());
    };
    // 21 is set as the plus rocker and 20 as the minus one. Two steps forward and one back must
    // return to the first preset, and 22, which belongs to neither, must change nothing.
    note(21);
    const std::string first = name();
    EXPECT_FALSE(first.empty());
    note(21);
    const std::string second = name();
    EXPECT_NE(second, first);
    note(20);
    EXPECT_EQ(name(), first);
    note(22);
    EXPECT_EQ(name(), first);
    // A controller crossing 64 presses the rocker once; it browses again only after a release.
    const vst3::ParamID cc21 = kMidiControllerParamBase + 21;
    // 100 crosses the threshold and steps on to the second preset; 120 is still above it and must
    // not step again.
    for (double value : {100.0, 120.0})
        controller().setParamNormalized(cc21, value / 127.0);
    EXPECT_EQ(name(), second);
    controller().setParamNormalized(cc21, 10.0 / 127.0);
    // After the release at 10, exactly 64 already counts as pressed, and the step reaches a preset
    // that is neither the first nor the second.
    controller().setParamNormalized(cc21, 64.0 / 127.0);
    EXPECT_NE(name(), second);
    EXPECT_NE(name(), first);
    prefs.setInt(Prefs::Int::EnableCCForRockers, 0);
    prefs.setInt(Prefs::Int::CCForRockerPresetMinus, -1);
    prefs.setInt(Prefs::Int::CCForRockerPresetPlus, -1);
}

// The export selectors with a real processor, whose table and sample they write.
class ExportSelectorsTest : public ::testing::Test, protected SelectorHarness
{
protected:
    NorvaController& controller() { return rig.controller(); }
    // Runs one export answered with `answer` until `written` exists.
    bool exported(const fs::path& answer, const fs::path& written, const std::function<void()>& run)
    {
        // The file named by `written` must not exist beforehand, or the wait ends at once. It
        // differs from the answer where an export adds an extension or a number to the name.
        zenity.forget();
        zenity.answer(answer.string());
        run();
        return runUntil([&] { return fs::exists(written); });
    }

    ConnectedProcessor rig;
};

// Every export action writes the processor's table as its file kind asks; the first dialog
// starts in a "User" folder made for it with the table's name, later ones where the last export
// went.
TEST_F(ExportSelectorsTest, WavetableExportsWriteTheProcessorsTable)
{
    const fs::path out = home / "exports";
    fs::create_directories(out);
    const int frames = controller().getDSPSharedData()->wavetables[0]->table().frameCount();
    // The selection below marks frames 1 and 2, counted from zero, so the table needs at least
    // three.
    ASSERT_GT(frames, 2);
    const std::string frameSamples = std::to_string(frames * 2048);
    WavetableFrameSelection none{};
    auto run = [&](int32_t action, const WavetableFrameSelection& selection) {
        // The closure runs after this lambda has returned, so the action is copied. The selection
        // is a reference to a variable of the test body, which is still alive by then.
        return [&, action] { controller().runWavetableSaveSelector(action, 0, selection, editorFrame()); };
    };

    ASSERT_TRUE(exported(out / "Table", out / "Table.256", run(NorvaController::kExportRaw256, none)));
    EXPECT_EQ(zenity.startPath(), (content() / "Tables/User").string() + "/ Default ");
    EXPECT_TRUE(fs::is_directory(content() / "Tables/User"));
    // The raw format takes 256 bytes for each frame and has no header, so the size is exactly the
    // frame count times 256.
    EXPECT_EQ(fs::file_size(out / "Table.256"), std::uintmax_t(frames) * 256);
    // The typed name is already taken by the first export, so the new file becomes "Table 1.256"
    // and the old one is kept.
    ASSERT_TRUE(exported(out / "Table.256", out / "Table 1.256", run(NorvaController::kExportRaw256, none)));
    EXPECT_EQ(zenity.startPath(), out.string() + "/ Default ");

    ASSERT_TRUE(exported(out / "All16", out / "All16.wav", run(NorvaController::kExportAll16Bit, none)));
    EXPECT_EQ(testsupport::soxiFields(out / "All16.wav", "-r -c -b -s"), "44100|1|16|" + frameSamples);
    // Two marked frames of 2048 samples make the 4096 samples expected in the selection's file.
    WavetableFrameSelection two{};
    two[1] = two[2] = true;
    ASSERT_TRUE(exported(out / "Sel.wav", out / "Sel.wav", run(NorvaController::kExportSelection, two)));
    EXPECT_EQ(testsupport::soxiFields(out / "Sel.wav", "-c -b -s -e"), "1|32|4096|Floating Point PCM");
    // Single cycles are numbered from 001 with three digits, so a table of 4 frames ends at
    // "Cycle_004.wav"; the padding here suits up to 99 frames. The wait is for the highest number,
    // and no file is written under the typed name itself.
    const fs::path last =
        out / ("Cycle_" + std::string(frames < 10 ? "00" : "0") + std::to_string(frames) + ".wav");
    ASSERT_TRUE(exported(out / "Cycle.wav", last, run(NorvaController::kExportSingleCycles, none)));
    EXPECT_EQ(testsupport::soxiFields(out / "Cycle_001.wav", "-r -s"), "44100|2048");
    EXPECT_FALSE(fs::exists(out / "Cycle.wav"));

    // Earlier exports may have set this flag already, so it is cleared to show that this export
    // sets it.
    rig.fixture.controller->getControllerContext().fileMenus.wavetables[0]->shared().needsRescan.store(false);
    ASSERT_TRUE(exported(out / "All", out / "All.wav", run(NorvaController::kExportAll32Bit, none)));
    EXPECT_EQ(testsupport::soxiFields(out / "All.wav", "-r -c -b -s"), "44100|1|32|" + frameSamples);
    EXPECT_TRUE(controller().getControllerContext().fileMenus.wavetables[0]->shared().needsRescan.load());
    // Covers all the exports so far: a successful one queues no dialog.
    EXPECT_EQ(takeQueuedDialogs(controller()), 0u);

    // A folder that cannot take the file: the user is told, and the next dialog starts there all
    // the same.
    zenity.answer((home / "missing/x.wav").string());
    controller().runWavetableSaveSelector(NorvaController::kExportAll16Bit, 0, none, editorFrame());
    std::string message;
    ASSERT_TRUE(runUntil([&] { return takeQueuedDialogs(controller(), &message) == 1; }));
    EXPECT_EQ(message, (home / "missing/x.wav").string());
}

// The sample is written with its markers as cues, then is that file on both sides; the first
// dialog starts beside the sample's own file. Oscillators without a sample open no dialog.
TEST_F(ExportSelectorsTest, SampleExportWritesThePublishedSampleAndTakesItsFile)
{
    const fs::path source = home / "sources";
    const fs::path out = home / "exports";
    fs::create_directories(source);
    fs::create_directories(out);
    // One second at 48 kHz gives 48000 samples, which the marker positions below are worked out
    // from.
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 '" + (source / "Src.wav").string() +
                           "' synth 1 sine 330 vol 0.5")
                              .c_str()),
              0);
    zenity.forget();
    // No dialog is expected, so a fixed number of passes stands in for a condition to wait on.
    controller().runSampleSaveSelector(0, editorFrame(), nullptr, 0);
    for (int i = 0; i < 10; ++i)
        loop->runOnce(20);
    EXPECT_FALSE(zenity.ran()) << "a wavetable oscillator has no sample";

    OscState& slot = rig.dsp->oscillator(0);
    // The slot gets a published sample and the oscillator its new type before the export is asked
    // for; without these the same call opened no dialog above.
    ASSERT_TRUE(slot.loadSample(2, (source / "Src.wav").string(), false, false, nullptr));
    slot.publishSample();
    rig.edit(kOscTypeParamBase, 2);
    const double markers[] = {0.25, 0.5};
    ASSERT_TRUE(exported(out / "Out.wav", out / "Out.wav",
                         [&] { controller().runSampleSaveSelector(0, editorFrame(), markers, 2); }));
    // The proposed name is the sample's file name without its extension, in the folder the sample
    // was loaded from.
    EXPECT_EQ(zenity.startPath(), source.string() + "/Src");
    // The export is 32-bit float although the source has 16 bits; rate, channel and length stay as
    // they were.
    EXPECT_EQ(testsupport::soxiFields(out / "Out.wav", "-r -c -b -s -e"),
              "48000|1|32|48000|Floating Point PCM");
    // Markers are fractions of the sample's length: 0.25 of 48000 is 12000 and 0.5 is 24000.
    // Nothing stands before the bar.
    EXPECT_EQ(testsupport::riffCommentAndCues({out / "Out.wav"}), std::vector<std::string>{"|12000,24000"});
    // The controller's data already names the new file here, while the processor's sample is
    // checked only after another publish.
    EXPECT_EQ(controller().getOscSampleData(0).path, (out / "Out.wav").string());
    EXPECT_EQ(controller().getOscSampleData(0).name, "Out");
    slot.publishSample();  // the processor's poll
    EXPECT_EQ(slot.currentSample()->path, (out / "Out.wav").string());
    EXPECT_EQ(slot.currentSample()->displayName, "Out");
    EXPECT_TRUE(controller().getControllerContext().fileMenus.samples[0]->shared().needsRescan.load());

    // Null with a count of 0 exports without markers. The dialog now starts at "Out", because the
    // exported file has become the sample's own.
    ASSERT_TRUE(exported(out / "Again.wav", out / "Again.wav",
                         [&] { controller().runSampleSaveSelector(0, editorFrame(), nullptr, 0); }));
    EXPECT_EQ(zenity.startPath(), out.string() + "/Out");
}

}  // namespace
