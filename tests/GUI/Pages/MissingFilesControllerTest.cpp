// The missing-files dialog on a controller connected to a processor whose first oscillator's
// wavetable file is missing: the dialog opens by itself, lists the file, searches a folder of
// sox-made WAV files for it and has the processor load what it found.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/CTextButton.h"
#include "sdk/gui/views/CDataBrowser.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/MissingFilesContext.h"
#include "source/GUI/Pages/MissingFilesController.h"
#include "source/GUI/Pages/MissingFilesViews.h"
#include "source/GUI/Views/TextControls.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace missing_files_page_test {

namespace fs = std::filesystem;
using namespace vgui;
using page_test::EditorController;
using page_test::PageFixture;

// The processor is shared by the suite, while each test gets its own page, scratch folder and
// preference state. The constructor plants one missing wavetable path before the page exists, and
// the destructor takes the page down and loads an empty state over that path.
struct MissingFilesPageTest : ::testing::Test
{
    static void SetUpTestSuite() { PageFixture::startProcessor(); }
    static void TearDownTestSuite() { PageFixture::stopProcessor(); }

    MissingFilesPageTest()
    {
        registerNorvaViewCreators();
        // The running test's name ends the path, so the tests of this fixture do not see each
        // other's WAV files.
        folder = testsupport::scratchDir("norva_missing_page_") /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The file sits one level below the folder that the tests hand to the search, so it is
        // found only by a search that goes into subfolders.
        fs::create_directories(folder / "Backup");
        // The name differs in case from the stored "Pad.wav", so a match has to ignore case as
        // well as the directory part.
        const std::string wav = (folder / "Backup" / "pad.WAV").string();
        // Needs sox on the path: it writes 4096 samples of a 440 Hz sine at half volume as 16-bit
        // mono. A failing command is reported here, but the constructor goes on.
        EXPECT_EQ(
            std::system(
                ("sox -r 44100 -n -r 44100 -b 16 -c 1 '" + wav + "' synth 4096s sine 440 vol 0.5").c_str()),
            0);
        // Stored before the page is made, so the page's first delayed check already has one
        // missing file to report.
        table()->loadTableFromJson({{"pathToWT", "C:\\Samples\\Pad.wav"}});
        // The controller lives on between tests; a dialog left open by an earlier one would
        // otherwise count as shown from the start.
        processor.controller().setParamNormalized(MissingFilesController::kShowDialogID, 0.);
        // The preferences are one object for the process, so search paths that another test stored
        // are cleared before the controller is made.
        Prefs::instance().setStringPref(Prefs::Text::MissingFileSearchPaths, "");

        UIDescriptionBuilder builder;
        // The buttons share one size and one line, so their x position is enough to click them:
        // buttonAt takes the same x and adds half the size.
        auto button = [](const char* label, CCoord x) {
            return view("CTextButton").at(x, 400).size(80, 20).attr("uidesc-label", label);
        };
        builder.tpl("Page", view("CViewContainer")
                                .size(1190, 740)
                                .sub("MissingFilesController")
                                .add(view("CViewContainer")
                                         .size(1190, 740)
                                         .attr("uidesc-label", "MissingFilesDialog")
                                         .add(view("CViewContainer")
                                                  .at(100, 50)
                                                  .size(940, 200)
                                                  .attr("custom-view-name", "MissingFilesBrowser"))
                                         .add(view("CViewContainer")
                                                  .at(100, 270)
                                                  .size(600, 100)
                                                  .attr("custom-view-name", "SearchPathsBrowser"))
                                         .add(button("CloseButton", 100))
                                         .add(button("ActionButton", 200))
                                         .add(button("AddPathButton", 300))
                                         .add(button("RemovePathButton", 400))
                                         .add(view("CTextLabel")
                                                  .at(100, 430)
                                                  .size(400, 20)
                                                  .attr("uidesc-label", "StatusLabel"))));
        description.parse(builder.write());
        EXPECT_TRUE(description.isParsed()) << description.getParseError();
        // The template asks for a single sub-controller, so the requested name is ignored. The raw
        // pointer serves the tests; it is set while createView runs and is null before that.
        editor = std::make_unique<EditorController>([this](std::string_view, IController* parent) {
            page =
                new MissingFilesController(parent, &processor.controller(), &description, &harness.runLoop());
            // As a keyboard hook of the frame the page gets Escape without any view having the
            // focus.
            harness.frame().registerKeyboardHook(page);
            return page;
        });
        root = description.createView("Page", editor.get())->asViewContainer();
        harness.add(root);
    }
    ~MissingFilesPageTest() override
    {
        // The hook goes first, while the view tree that belongs to the page still stands.
        harness.frame().unregisterKeyboardHook(page);
        harness.frame().removeView(root, true);
        table()->loadTableFromJson({});
    }

    // Gives write access to the very table object that the processor shares with the controller,
    // where index 0 is the first oscillator.
    WTOscState* table()
    {
        return const_cast<WTOscState*>(processor.controller().getDSPSharedData()->wavetables[0]);
    }
    bool dialogShown() { return processor.plain(MissingFilesController::kShowDialogID) != 0.; }
    // The centre of an 80 by 20 button whose left edge is x: buttonAt(200) is (240, 410), inside
    // the action button.
    CPoint buttonAt(CCoord x) { return {x + 40., 410.}; }
    // The scan runs beside the test thread, so this polls it for up to 2000 times 5 ms, about ten
    // seconds, and returns without a failure if it is still running. It does not drive the page's
    // timers; callers advance the harness afterwards so that the page takes the result over.
    void waitForSearch()
    {
        for (int n = 0; n < 2000 && page->getContext().isScanRunning(); ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Bound when the fixture object is built, which is why the processor has to be started in
    // SetUpTestSuite and not in SetUp.
    ConnectedProcessor& processor = *PageFixture::suiteProcessor;
    // The frame has the page's size, so template coordinates serve directly as mouse positions.
    vgui::testing::FrameHarness harness{{1190., 740.}};
    UIDescription description;
    std::unique_ptr<EditorController> editor;
    CViewContainer* root = nullptr;
    MissingFilesController* page = nullptr;
    fs::path folder;
};

TEST_F(MissingFilesPageTest, TheDialogListsTheFileAndTheSearchReplacesIt)
{
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->getMissingFilesBrowser(), nullptr);
    // The check waits for its delay, so building the page alone opens nothing.
    EXPECT_FALSE(dialogShown());
    harness.advance(MissingFilesController::kCheckDelayMs + 10);
    ASSERT_TRUE(dialogShown());
    EXPECT_TRUE(page->getDialog()->isVisible());
    ASSERT_EQ(page->getContext().records.size(), 1u);
    EXPECT_EQ(page->getMissingFilesBrowser()->getNumRows(), 1);
    const MissingFileRecord& record = page->getContext().records[0];
    EXPECT_EQ(MissingFilesDataSource::cellText(record, 0), "OSC A");
    // The stored path has Windows separators, and the name column still has to show its last part
    // alone.
    EXPECT_EQ(MissingFilesDataSource::cellText(record, 1), "Pad.wav");
    EXPECT_EQ(MissingFilesDataSource::cellText(record, 2), "?");
    EXPECT_EQ(page->getActionTitle(), MissingFilesController::kStartSearch);

    // The row's tooltip is the stored path, after a second over the row.
    TooltipHelper* tips = page->getTooltipHelper();
    ASSERT_NE(tips, nullptr);
    // The browser starts at y 50, so ten pixels below its header is inside the first row.
    harness.mouseMove({300., 50. + MissingFilesDataSource::kHeaderHeight + 10.});
    harness.advance(TooltipHelper::kDelayMs + 5);
    EXPECT_EQ(tips->getHoveredRow(), 0);
    EXPECT_EQ(tips->getState(), TooltipHelper::kJustShown);

    // The presets folder stays; the added folder is searched.
    page->addFolder(folder.string());
    ASSERT_EQ(page->getContext().searchPaths.back(), folder.string());
    // Row 0 is a fixed path. Clicking the remove button on it must leave the count at the fixed
    // paths plus the one added; a removal would make it one less.
    page->getSearchPathsBrowser()->setSelectedRow(0);
    harness.click(buttonAt(400));
    EXPECT_EQ(page->getContext().searchPaths.size(), page->getContext().fixedPathCount + 1);

    // The same button starts and cancels, and its title changes within the click, so a second
    // click during the scan would cancel it.
    harness.click(buttonAt(200));
    EXPECT_EQ(page->getActionTitle(), MissingFilesController::kCancelSearch);
    // The order matters: the scan has to end before the page's timers can use its result, and the
    // processor's idle loop runs before the files are checked again and the list comes out empty.
    waitForSearch();
    harness.advance(200);
    processor.idleLoop->fire();
    page->checkMissingFiles();
    EXPECT_TRUE(page->getContext().records.empty());
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(page->getStatusText(), "");
    EXPECT_EQ(page->getActionTitle(), MissingFilesController::kStartSearch);
    // Looks at the table itself: an empty row list alone would not show that the replacement was
    // loaded.
    EXPECT_EQ(table()->displayInfo().missingPath.get(), "");
}

TEST_F(MissingFilesPageTest, EscapeAndCloseHideTheDialog)
{
    // While the dialog is hidden the key is not consumed and stays available to others.
    EXPECT_FALSE(harness.key(VirtualKey::Escape).consumed);
    harness.advance(MissingFilesController::kCheckDelayMs + 10);
    ASSERT_TRUE(dialogShown());
    EXPECT_TRUE(harness.key(VirtualKey::Escape).consumed);
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(page->getDialog()->isVisible());

    // Nothing found: the status counts what is left.
    processor.controller().setParamNormalized(MissingFilesController::kShowDialogID, 1.);
    // Replaces the whole list, fixed paths included, by a folder that does not exist, so the
    // search ends with the one record unresolved.
    page->getContext().searchPaths = {(folder / "none").string()};
    harness.click(buttonAt(200));
    waitForSearch();
    harness.advance(200);
    EXPECT_EQ(page->getStatusText(), "1 missing file(s); 0 resolved file(s)");
    harness.click(buttonAt(100));
    EXPECT_FALSE(dialogShown());
}

TEST(MissingFilesTitles, LongTitlesAreCutAtACharacterBoundary)
{
    // The menu is 2000 wide, so the cut comes from the length limit and not from the room in the
    // view.
    VellAdvancedOptionMenu menu(CRect(0, 0, 2000, 20), nullptr, -1);
    const std::string sixty(60, 'x');
    setControlTitleText(&menu, sixty.c_str());
    // Of 60 characters 47 remain, which is the limit in bytes.
    EXPECT_EQ(menu.shownText(), std::string(47, 'x'));
    // A two-byte character across the cut is left out whole.
    const std::string accented = std::string(46, 'a') + "\xC3\xA9" + "bbb";
    // The accented letter takes bytes 47 and 48. A cut after 47 bytes would keep half of it, so
    // the text ends after the 46 plain letters.
    setControlTitleText(&menu, accented.c_str());
    EXPECT_EQ(menu.shownText(), std::string(46, 'a'));
}

}  // namespace missing_files_page_test

namespace missing_files_page_test {

// Escape hides the dialog but lets the running search go on: what it finds is still loaded.
TEST_F(MissingFilesPageTest, EscapeDuringASearchClosesAndTheSearchIsStillApplied)
{
    harness.advance(MissingFilesController::kCheckDelayMs + 10);
    // Sets the state outright, so the click and the key below meet a shown dialog.
    processor.controller().setParamNormalized(MissingFilesController::kShowDialogID, 1.);
    ASSERT_EQ(page->getContext().records.size(), 1u);
    page->getContext().searchPaths = {folder.string()};
    harness.click(buttonAt(200));
    // Sent right after the start, without advancing the harness, so the page has not yet taken
    // over any result when the dialog closes.
    EXPECT_TRUE(harness.key(VirtualKey::Escape).consumed);
    EXPECT_FALSE(dialogShown());
    waitForSearch();
    harness.advance(200);
    processor.idleLoop->fire();
    EXPECT_EQ(table()->displayInfo().missingPath.get(), "");
}

// Four files missing: the wavetable and a noise sample are found in the backup, two samples are
// not. The status counts what is left and what was replaced.
TEST_F(MissingFilesPageTest, TheStatusCountsWhatIsLeftAndWhatWasReplaced)
{
    // The constructor has already made pad.WAV, so just the noise sample needs a file. Its
    // lower-case name has to match the stored "Hiss.wav".
    for (const char* name : {"hiss.wav"})
        ASSERT_EQ(std::system(("sox -r 44100 -n -b 16 -c 1 '" + (folder / "Backup" / name).string() +
                               "' synth 4096s sine 440 vol 0.5")
                                  .c_str()),
                  0);
    auto& controller = processor.controller();
    // Sets the type as a host edit, so that it reaches the processor too and not just the
    // controller's copy of the parameter.
    const auto setType = [&](int32_t osc, int32_t type) {
        const vst3::ParamID id = controller.getParamIDFor("Oscillator", osc, 33);
        controller.setParamAndPerformEdit(id, controller.plainParamToNormalized(id, type));
    };
    setType(1, kOsc_Sample);
    setType(2, kOsc_Spectral);
    // The types are set before this, so slots 1 and 2 are a sample and a spectral oscillator when
    // they get paths that do not exist.
    for (auto [osc, path] : {std::pair{1, "/gone/Kick.wav"}, {2, "/gone/Vox.wav"}}) {
        OscState& slot = processor.dsp->oscillator(osc);
        slot.sampleFromJson({{"samplePath", path}}, "");
        slot.publishSample();
    }
    NoiseOscState* noise = processor.dsp->oscillator(3).noise();
    ASSERT_NE(noise, nullptr);
    noise->loadSampleFromJson({{"pathToNoiseSample", "/gone/Hiss.wav"}}, false, 0);

    harness.advance(MissingFilesController::kCheckDelayMs + 10);
    processor.controller().setParamNormalized(MissingFilesController::kShowDialogID, 1.);
    // One wavetable from the constructor, two samples and one noise sample.
    ASSERT_EQ(page->getContext().records.size(), 4u);
    page->getContext().searchPaths = {folder.string()};
    harness.click(buttonAt(200));
    waitForSearch();
    harness.advance(200);
    // Four records less the two files in the backup folder leave two.
    EXPECT_EQ(page->getStatusText(), "2 missing file(s); 2 resolved file(s)");

    // The processor is shared and the destructor resets just the first oscillator's table, so the
    // other three modules are put back here.
    for (int32_t osc : {1, 2, 3})
        controller.initModule("Oscillator", osc);
    processor.idleLoop->fire();
    setType(1, kOsc_WT);
    setType(2, kOsc_WT);
}

}  // namespace missing_files_page_test
