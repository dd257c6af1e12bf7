// The main menu on a controller connected to a processor: its items in order with their states,
// the undoable init and render commands, MPE and the bend range entry, and the update notes.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/MainMenuController.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/Core/Net/LocalHttpServer.h"
#include "tests/Core/Net/NetTestSupport.h"
#include "source/Core/MainThreadInvoker.h"
#include "source/Core/Prefs.h"
#include "sdk/vst3/updatehandler.h"
#include "support/WaitFor.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <ctime>
#include <thread>

using namespace vgui;
using page_test::PageFixture;

namespace main_menu_test {

// Each test brings the controller or the shared status into a state, has the menu built for it,
// and runs an entry by calling the function the entry holds, with no menu on screen. Results are
// read from the controller, the processor, the undo stack and a log of the dialogs asked for.
// Entries describe the moment they were built, so rebuild() has to follow a change before the
// entries are looked up. The processor is shared by the suite: the fixture clears the undo steps,
// and tests that change parameters, MPE or preferences mostly set them back themselves.
constexpr vst3::ParamID kOscTypeA = 101000033;

struct MainMenuTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    MainMenuTest()
    {
        processor.controller().getUndoManager().clear();
        vgui::UIDescriptionBuilder builder;
        builder.tag("Menu", MainMenuController::kMenuTag)
            .tpl("Page",
                 view("CViewContainer")
                     .size(800, 300)
                     .sub("MainMenuController")
                     .add(view("VellAdvancedOptionMenu").at(10, 10).size(51, 33).attr("control-tag", "Menu"))
                     .add(view("NorvaScrollView")
                              .at(50, 60)
                              .size(703, 166)
                              .attr("uidesc-label", "VersionUpdateContainer")
                              .attr("vertical-scrollbar", true)
                              .attr("container-size", "703, 166")));
        build(builder, [this](std::string_view, IController* parent) {
            mainMenu =
                new MainMenuController(parent, &processor.controller(), &description, &harness.runLoop());
            page = mainMenu;
            return mainMenu;
        });
        // The first child in the template, the menu; the scroll view for the update notes comes
        // second.
        menu = viewAt<COptionMenu>(0);
        processor.controller().addDialogPresenter(&dialogs);
    }
    // dialogs belongs to the fixture and the controller lives on, so the presenter must be removed
    // before the fixture goes.
    ~MainMenuTest() override
    {
        processor.controller().removeDialogPresenter(&dialogs);
        processor.controller().getUndoManager().clear();
    }

    // The entries as "title", "title *" (checked), "(title)" (disabled) or "-".
    std::vector<std::string> titles(COptionMenu& from)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < from.getNbEntries(); ++i) {
            CMenuItem* item = from.getEntry(i);
            if (item->isSeparator()) {
                out.push_back("-");
                continue;
            }
            // The marks combine: an entry that is both checked and disabled reads "(title *)".
            std::string title = item->getTitle() + (item->isChecked() ? " *" : "");
            out.push_back(item->isEnabled() ? title : "(" + title + ")");
        }
        return out;
    }
    // Finds the first entry with exactly this title, without the marks that titles() adds, and
    // returns null if there is none.
    CMenuItem* entry(COptionMenu& from, const std::string& title)
    {
        for (int32_t i = 0; i < from.getNbEntries(); ++i)
            if (from.getEntry(i)->getTitle() == title)
                return from.getEntry(i);
        return nullptr;
    }
    // An entry that is missing or holds no function fails the test here instead of being passed
    // over. The ASSERT leaves only this helper; the calling test goes on.
    void run(CMenuItem* item)
    {
        ASSERT_NE(item, nullptr);
        auto* lambda = dynamic_cast<LambdaMenuItem*>(item);
        ASSERT_NE(lambda, nullptr) << item->getTitle();
        lambda->getFunction()();
    }
    void rebuild() { mainMenu->onOptionMenuPrePopup(menu); }
    void setPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr);
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    // The controller sees the shared status as const. The cast lets a test set the fields the menu
    // is built from without running a command first.
    NorvaDSPStatus& status()
    {
        return const_cast<NorvaDSPStatus&>(*processor.controller().getDSPSharedData()->status);
    }

    MainMenuController* mainMenu = nullptr;
    COptionMenu* menu = nullptr;
    page_test::AlertLog dialogs;
};

TEST_F(MainMenuTest, TheItemsInOrderWithMPEOffInTheVST)
{
    ASSERT_NE(menu, nullptr);
    status().mpeEnabled = 0;
    // Wrapper kind 2 with MPE off is the case in which the entries begin with "Note Exp.: "; the
    // calls to mpeItemPrefix further down cover others, which give "MPE: ".
    processor.controller().getControllerContext().wrapperKind = 2;
    // The type parameters of the three oscillators lie 1000 apart: 101000033, 101001033 and
    // 101002033. All are set to 0 first, since an earlier test may have left another type.
    for (int32_t osc = 0; osc < 3; ++osc)
        setPlain(kOscTypeA + 1000u * osc, 0);
    // Type 3 on the second oscillator is the granular one, for which the warp cannot be rendered.
    setPlain(kOscTypeA + 1000, 3);
    rebuild();
    const std::vector<std::string> expected = {"About...",
                                               "Read the manual...",
                                               "-",
                                               "Init Preset",
                                               "Init LFOs + LFO Mods",
                                               "Init Modulations",
                                               "-",
                                               "Load Preset...",
                                               "(Revert to Saved)",
                                               "Save as Default Preset",
                                               "-",
                                               "Import Preset Pack...",
                                               "-",
                                               "Render OSC Warp",
                                               "Resample to",
                                               "-",
                                               "Open Norva 2 Presets Folder",
                                               "Rescan Folders on Disk",
                                               "-",
                                               "Load MIDI Map...",
                                               "Save MIDI Map...",
                                               "Load Tuning (.tun)...",
                                               "-",
                                               "MPE Enabled",
                                               "Note Exp.: XYZ \xE2\x86\x92 Macro 1, 2, 3",
                                               "Note Exp.: YZ \xE2\x86\x92 Macro 1, 2",
                                               "Note Exp.: Y \xE2\x86\x92 Mod Wheel"};
    // Comparing the whole list catches an entry that is missing, added or moved, as well as a
    // wrong mark.
    EXPECT_EQ(titles(*menu), expected);
    COptionMenu* render = entry(*menu, "Render OSC Warp")->getSubmenu();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(titles(*render), (std::vector<std::string>{"OSC A", "(OSC B)", "OSC C"})) << "B is granular";
    // Resampling stays open to the granular oscillator B, unlike the warp rendering.
    EXPECT_EQ(titles(*entry(*menu, "Resample to")->getSubmenu()),
              (std::vector<std::string>{"OSC A", "OSC B", "OSC C", "OSC A+B (Stereo)"}));
    setPlain(kOscTypeA + 1000, 0);

    // With MPE on the prefix changes, the bend range shows, and the AU prefix is "MPE: ".
    status().mpeEnabled = 1;
    status().mpePitchBendRange = 24;
    rebuild();
    // The bend range entry exists only while MPE is on and is then the last one.
    EXPECT_EQ(titles(*menu).back(), "MPE Bend Range: 24");
    EXPECT_EQ(MainMenuController::mpeItemPrefix(true, 2), "MPE: ");
    EXPECT_EQ(MainMenuController::mpeItemPrefix(false, 1), "MPE: ");
    EXPECT_EQ(MainMenuController::mpeItemPrefix(false, 0), "MPE: ");
    status().mpeEnabled = 0;

    // The routing the processor plays is marked; choosing it again turns the routing off.
    rebuild();
    // YZ is routing 2 in the processor, and the value is there as soon as the entry's function
    // returns.
    run(entry(*menu, "Note Exp.: YZ \xE2\x86\x92 Macro 1, 2"));
    EXPECT_EQ(processor.dsp->mpeConfig(), 2);
    // The check mark is set when the menu is built, so it shows only after another rebuild.
    rebuild();
    EXPECT_EQ(titles(*menu).back(), "Note Exp.: Y \xE2\x86\x92 Mod Wheel");
    // With MPE off there is no bend range entry, so Y is last and YZ stands one before it.
    EXPECT_EQ(titles(*menu)[titles(*menu).size() - 2], "Note Exp.: YZ \xE2\x86\x92 Macro 1, 2 *");
    run(entry(*menu, "Note Exp.: YZ \xE2\x86\x92 Macro 1, 2"));
    EXPECT_EQ(processor.dsp->mpeConfig(), 0);
}

TEST_F(MainMenuTest, ChoosingAboutOpensTheSplash)
{
    // Starts from 0, so that the 1 below can come only from the command. The test sets it back
    // because the parameter lives on in the shared processor.
    setPlain(layout::kShowAboutID, 0);
    rebuild();
    run(entry(*menu, "About..."));
    EXPECT_EQ(processor.plain(layout::kShowAboutID), 1.);
    setPlain(layout::kShowAboutID, 0);
}

TEST_F(MainMenuTest, InitModulationsIsOneStepThatUndoBringsBack)
{
    auto& undo = processor.controller().getUndoManager();
    const vst3::ParamID amount = modSlotParamID(5, kModSlotAmount);
    // edit() takes a plain value, so the normalized 0.8 is converted first; the checks below
    // compare normalized values again.
    processor.edit(amount, processor.controller().getParameterObject(amount)->toPlain(0.8));
    // Drops whatever step the edit has left, so that the size below counts the init command alone.
    undo.clear();
    rebuild();
    run(entry(*menu, "Init Modulations"));
    EXPECT_NE(processor.controller().getParamNormalized(amount), 0.8);
    // An ASSERT, since undoing makes no sense with another number of steps: with one step per
    // slot, a single undo would bring back only one of them.
    ASSERT_EQ(undo.size(), 1u) << "one step for 64 slots";
    undo.undo();
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(amount), 0.8);
    undo.redo();
    EXPECT_NE(processor.controller().getParamNormalized(amount), 0.8);
}

TEST_F(MainMenuTest, RenderAndInitAreOneStepEach)
{
    auto& undo = processor.controller().getUndoManager();
    auto& names = processor.controller().getControllerContext().lfoCurveNames;
    // A name that is not empty, so that the check at the end shows that initialising the LFOs
    // clears it. names refers to the context's own array and therefore sees the change.
    names[3] = "Saw Up";
    mainMenu->renderWarp(0);
    mainMenu->initLfosAndLfoMods();
    // The fixture began with an empty stack, so 2 means that each of the commands added exactly
    // one step, however many parameters it touched.
    EXPECT_EQ(undo.size(), 2u);
    EXPECT_TRUE(names[3].empty());
}

TEST_F(MainMenuTest, RevertFollowsTheStoredAction)
{
    processor.controller().initPreset();
    rebuild();
    EXPECT_FALSE(entry(*menu, "Revert to Saved")->isEnabled()) << "nothing loaded or saved";
}

TEST_F(MainMenuTest, SaveAsDefaultPresetWritesWhatTheInitPresetLoads)
{
    PresetsFolder folder;
    NorvaController& controller = processor.controller();
    // The volume is set in the processor itself, so the saved file must carry the processor's
    // state to pass.
    processor.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, 0.3, 0);
    rebuild();
    run(entry(*menu, "Save as Default Preset"));
    const std::filesystem::path saved = folder.root / "Presets/User/Default.NorvaPreset";
    ASSERT_TRUE(std::filesystem::is_regular_file(saved));

    // Moves the volume away from the saved value; the 0.3 at the end can then only come from the
    // file.
    processor.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, 0.9, 0);
    controller.initPreset();
    // The path is that of the default file, yet the name shown stays the one of an init preset.
    EXPECT_EQ(controller.getPresetPath(), saved.string());
    EXPECT_EQ(controller.getControllerContext().presetName->getText(), " - Init - ");
    EXPECT_NEAR(processor.dsp->param(NorvaDSP::kParamMasterVolume).normalized, 0.3, 1e-9);
}

TEST_F(MainMenuTest, BendRangeTextsAndTheDialog)
{
    // Whole numbers from 0 to 96 are taken as they are, and larger ones give 48, so 96 stays 96
    // while 97 becomes 48. A text that does not begin with a digit gives -1, which covers a sign
    // and a leading blank. Reading stops at the first other character, so "1e9" is 1. The number
    // of twenty nines is too large for 64 bits and still gives 48.
    const struct
    {
        const char* text;
        int32_t range;
    } cases[] = {{"100", 48},
                 {"24", 24},
                 {"96", 96},
                 {"97", 48},
                 {"0", 0},
                 {"-5", -1},
                 {"1e9", 1},
                 {"", -1},
                 {" 7", -1},
                 {"abc", -1},
                 {"99999999999999999999", 48}};
    for (const auto& c : cases)
        EXPECT_EQ(MainMenuController::bendRangeFromText(c.text), c.range) << c.text;
    EXPECT_EQ(MainMenuController::bendRangeFromText(std::string(4096, '9')), 48);

    // The entry reaches the processor: the status shows the sent range after a block.
    std::vector<DialogRequest> shown;
    // Keeps the requests instead of answering them, so the test can call the callback itself,
    // several times. It has virtual functions and is therefore no aggregate, which is why out is
    // set after the object is made.
    struct Keep : IDialogPresenter
    {
        std::vector<DialogRequest>* out;
        void showDialog(DialogRequest request) override { out->push_back(std::move(request)); }
        bool isShowingDialog() const override { return false; }
    } keep;
    keep.out = &shown;
    processor.controller().addDialogPresenter(&keep);
    mainMenu->askMPEBendRange();
    // Removed as soon as the request is caught, because keep is a local object; the request was
    // moved into shown and stays usable.
    processor.controller().removeDialogPresenter(&keep);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Enter Number of Semitones");
    EXPECT_EQ(shown[0].message, "Default is 48 for MPE.");
    EXPECT_EQ(shown[0].inputText, "48");
    // Calling an empty std::function would throw, so this is asserted first.
    ASSERT_TRUE(shown[0].callback);
    shown[0].callback(DialogButton::kOK, "100");
    EXPECT_EQ(processor.dsp->mpeBendRange(), 48);
    shown[0].callback(DialogButton::kOK, "24");
    EXPECT_EQ(processor.dsp->mpeBendRange(), 24);
    // Two answers that must change nothing: OK with a text that is not valid, and Cancel with one
    // that is. The 24 from before has to remain.
    shown[0].callback(DialogButton::kOK, "-5");
    shown[0].callback(DialogButton::kCancel, "12");
    EXPECT_EQ(processor.dsp->mpeBendRange(), 24);
}

TEST_F(MainMenuTest, UpdateNotesScrollSixtyPixelsAStep)
{
    auto* scroll = mainMenu->getUpdateScrollView();
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(mainMenu->getUpdateLabel(), nullptr);
    EXPECT_FALSE(scroll->isVisible());
    // Forty lines make the notes taller than the 166 pixels of the view, so there is something to
    // scroll.
    std::string notes;
    for (int line = 0; line < 40; ++line)
        notes += "A line of the release notes\n";
    mainMenu->showUpdateAvailableDialog("Update Available", notes.c_str());
    EXPECT_TRUE(scroll->isVisible());
    // The height outside the view is the distance the scrollbar covers from one end to the other.
    // It must be above 0 or the next check would say nothing.
    const double hidden = scroll->getContainerSize().getHeight() - scroll->getVisibleClientRect().getHeight();
    ASSERT_GT(hidden, 0.);
    ASSERT_NE(scroll->getVerticalScrollbar(), nullptr);
    // The wheel step is a fraction of that distance: with 300 hidden pixels, a step of 0.2 moves
    // 60.
    EXPECT_NEAR(scroll->getVerticalScrollbar()->getWheelInc() * hidden, 60., 1e-3);
    EXPECT_EQ(mainMenu->getUpdateLabel()->getViewSize().left, 16.);
    ASSERT_FALSE(dialogs.requests.empty());
    EXPECT_EQ(dialogs.titles.back(), "Update Available");
    EXPECT_EQ(dialogs.requests.back().style, DialogRequest::kUpdateNotice);
    // Answers the recorded request the way a user would; even Cancel has to hide the notes.
    dialogs.requests.back().callback(DialogButton::kCancel, "");
    EXPECT_FALSE(scroll->isVisible()) << "any answer hides the notes";
}

// The automatic update check asks the service once a day when the page's notes view is made; a
// newer version shows its notes, the service's other answers show nothing.
TEST_F(MainMenuTest, TheUpdateServiceIsAskedOnceADayAndANewerVersionShowsItsNotes)
{
    // The test's server runs on this machine, so a proxy set in the environment must not get
    // between.
    testsupport::clearProxyEnvironment();
    vst3::UpdateHandler::instance().bindMainThread();
    MainThreadInvoker::reopen();
    // The handler holds status by reference, so changing it here changes the next reply. It is
    // declared before the server and so outlives it.
    int32_t status = 303;
    testsupport::LocalHttpServer server(
        [&status](testsupport::LocalHttpServer::Connection& c, const testsupport::HttpRequestSeen&) {
            c.write(testsupport::LocalHttpServer::reply(
                status, R"({"latest_version": {"version_number": "2.0.20", "release_notes": "Fixes"}})"));
        });
    Prefs& prefs = Prefs::instance();
    prefs.setStringPref(Prefs::Text::UpdateServiceUrl, server.url("/check?product=n2"));
    prefs.setStringPref(Prefs::Text::LastUpdateCheck, "");
    // Delivers the replies (the test thread is the main thread) until the condition holds.
    const auto pumpUntil = [](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::scaledLimit(limit);
        // The condition is tested before each pass and the deadline after it, so the updates are
        // processed at least once unless the condition already holds. Replies arrive on this
        // thread only while this loop runs.
        while (!done()) {
            vst3::UpdateHandler::instance().processDeferredUpdates();
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    dialogs.clear();
    mainMenu->checkForUpdatesOnceADay();
    // The request is answered in the background, so the dialog can appear only while pumping. The
    // ASSERT keeps back() below from being called on an empty list.
    ASSERT_TRUE(pumpUntil([&] { return !dialogs.requests.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(dialogs.requests.back().style, DialogRequest::kUpdateNotice);
    EXPECT_NE(dialogs.titles.back().find("2.0.20"), std::string::npos) << dialogs.titles.back();
    // The version number goes into the dialog's title, the release notes into the label on the
    // page.
    EXPECT_EQ(mainMenu->getUpdateLabel()->getText(), "Fixes");
    EXPECT_EQ(prefs.getString(Prefs::Text::LastUpdateCheck),
              MainMenuController::updateCheckDay(std::time(nullptr)));

    // The same day asks nothing; the next day asks again, and "up to date" shows nothing.
    dialogs.clear();
    // The stored day is today after the first check, so this call must send nothing. A request
    // from it would make three in the end, against the 2 expected below.
    mainMenu->checkForUpdatesOnceADay();
    status = 204;
    // A day long past stands for yesterday: any stored day other than today lets the check run
    // again.
    prefs.setStringPref(Prefs::Text::LastUpdateCheck, "2020-01-01");
    mainMenu->checkForUpdatesOnceADay();
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount() == 2; }, std::chrono::seconds(10)));
    // The count rises when the server sees the request, before the reply is handled here. Pumping
    // for 100 ms with a condition that never holds gives a wrong dialog time to show up.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(dialogs.requests.empty()) << "no dialog for an up-to-date answer";
    // Switched off, the service is not asked.
    prefs.setBool(Prefs::Bool::AutomaticallyCheckForUpdates, false);
    prefs.setStringPref(Prefs::Text::LastUpdateCheck, "");
    mainMenu->checkForUpdatesOnceADay();
    EXPECT_EQ(server.requestCount(), 2);
    // The preferences are a single object for the whole program, so they are put back for the
    // tests that follow.
    prefs.setBool(Prefs::Bool::AutomaticallyCheckForUpdates, true);
    prefs.setStringPref(Prefs::Text::UpdateServiceUrl, "");
    // The day is stored as text in year, month, day form, which the date set further up also uses.
    EXPECT_EQ(MainMenuController::updateCheckDay(0), "1970-01-01");
}

}  // namespace main_menu_test
