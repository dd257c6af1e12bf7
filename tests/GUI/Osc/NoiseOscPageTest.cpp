// The noise page under its module page on a controller connected to a processor: the rocker
// through the noise files and the colours, colour changes and LFO renders as undo steps, the
// drags the page accepts, the noise menu's items, pitch tracking and the embedding alerts.
#include "tests/GUI/Osc/OscTypePageSupport.h"
#include "tests/GUI/Osc/PageMessageForwarder.h"
#include "tests/GUI/PageFixture.h"

#include "source/Controller/ControllerContext.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Osc/NoiseOscController.h"
#include "source/GUI/Osc/OscController.h"
#include "tests/Controller/ControllerPair.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace noise_osc_page_test {

using namespace vgui;
using page_test::PageFixture;
namespace fs = std::filesystem;

constexpr vst3::ParamID kNoiseEnableId = 1003000;

// The processor is started once for the suite, so its state passes from test to test. The
// constructor switches the noise on and the destructor resets the oscillator; without that reset a
// test would begin with the noise of the one before.
struct NoiseOscPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    NoiseOscPageTest()
    {
        // The folder must exist before sox writes into it.
        fs::create_directories(noises);
        UIDescriptionBuilder builder;
        builder.tag("Menu", static_cast<int32_t>(NoiseOscController::kNoiseMenuId))
            .tag("Rocker", static_cast<int32_t>(NoiseOscController::kNoiseRockerId))
            .tag("Pitch", NoiseOscController::kColorTag)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("OscController3")
                     .add(view("CViewContainer")
                              .size(400, 200)
                              .sub("NoiseOscController")
                              .add(view("VellAdvancedOptionMenu")
                                       .at(0, 0)
                                       .size(120, 16)
                                       .attr("control-tag", "Menu"))
                              .add(view("VellKnob").at(130, 0).size(20, 20).attr("control-tag", "Pitch"))
                              .add(view("SampleDisplay").at(0, 50).size(400, 100))));
        // The lambda runs while the views are built and sets osc. The forwarder and noisePage are
        // made from osc, so they have to come after this call.
        build(builder, [this](std::string_view, IController* parent) -> IController* {
            osc = new OscController(parent, &processor.controller(), &description, &harness.runLoop(), 3);
            page = osc;
            return osc;
        });
        forwarder = std::make_unique<osc_test::PageMessageForwarder>(processor.controller(), osc);
        noisePage = dynamic_cast<NoiseOscController*>(osc->getTypePage(kOsc_Noise));
        processor.controller().setParamNormalized(kNoiseEnableId, 1.0);
        processor.controller().addDialogPresenter(&alerts);
        noisePage->getMenuData()->invalidate();  // this test's own content folder
        undo().clear();
    }
    ~NoiseOscPageTest() override
    {
        // The alert log is a member of this test, so it is taken off the controller before it is
        // destroyed.
        processor.controller().removeDialogPresenter(&alerts);
        processor.controller().initModule("Oscillator", 3);
        poll();  // the reset reaches the processor before the next test loads
        // Last, so that neither the test nor the reset leaves an undo step for the next one.
        undo().clear();
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // Asks the processor for its messages and then fires the idle loop, so the answers are in
    // before the next check. Tests call it after each change that travels through the processor.
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    // Renders 0.2 s of white noise and returns the full path. The page's file list is invalidated
    // as well, or the rocker could go on with a list that lacks the new file.
    std::string writeNoise(const std::string& name)
    {
        const std::string path = (noises / name).string();
        // The quotes are needed because the folder names contain a space.
        const std::string command = "sox -n -r 44100 -b 16 '" + path + "' synth 0.2 whitenoise 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        noisePage->getMenuData()->invalidate();  // as the folder watcher does
        return path;
    }
    void load(const std::string& path)
    {
        // Loads by message, without going through the menu. The 3 is the same oscillator number
        // that the page was built with.
        processor.controller().messageSender().sendLoadTable(kOsc_Noise, 3, path.c_str(), 0, false, false,
                                                             true, true, -1);
        poll();
    }
    void rock(float direction)
    {
        // The template has a tag for the rocker but no view, so this update stands in for the
        // control. Its value is the direction, 1 forwards and -1 backwards.
        CTagUpdate rocker(static_cast<int32_t>(NoiseOscController::kNoiseRockerId), direction);
        noisePage->valueChanged(&rocker);
        poll();
    }
    std::string path() { return noisePage->getCurrentContentPath(); }

    // Must stay ahead of noises, whose initializer reads content.root.
    PresetsFolder content;
    fs::path noises = content.root / "Samples" / "Factory Non-Tonal" / "Noises";
    OscController* osc = nullptr;
    std::unique_ptr<osc_test::PageMessageForwarder> forwarder;
    NoiseOscController* noisePage = nullptr;
    page_test::AlertLog alerts;
};

// Type 0 means that a file is playing, types 1 to 4 are the colours. With two files the full round
// is a, b, 1, 2, 3, 4 and a again.
TEST_F(NoiseOscPageTest, TheRockerWalksTheFilesThenTheColoursAndBack)
{
    ASSERT_NE(noisePage, nullptr);
    const std::string a = writeNoise("a.wav");
    const std::string b = writeNoise("b.wav");
    load(a);
    ASSERT_EQ(noisePage->noiseType(), 0);
    rock(1);
    EXPECT_EQ(path(), b);
    for (int32_t colour = 1; colour <= 4; ++colour) {
        rock(1);
        EXPECT_EQ(noisePage->noiseType(), colour);
    }
    rock(1);
    EXPECT_EQ(path(), a) << "from Geiger on into the files, from the selected entry";
}

TEST_F(NoiseOscPageTest, WithoutFilesTheRockerCyclesTheFourColours)
{
    // 0.25 selects type 1, the first colour: the types 0 to 4 are spread evenly over 0 to 1.
    processor.controller().setParamNormalized(noisePage->getParamIdForTag(NoiseOscController::kNoiseTypeTag),
                                              0.25);
    poll();
    // Past 4 the walk returns to 1 and not to 0, since there is no file for type 0 to play.
    const int32_t forward[] = {2, 3, 4, 1};
    for (int32_t expected : forward) {
        rock(1);
        EXPECT_EQ(noisePage->noiseType(), expected);
    }
    // The forward walk ended at 1, so one step back has to wrap to 4.
    rock(-1);
    EXPECT_EQ(noisePage->noiseType(), 4);
}

// Both ways of replacing a sample must remember its path, because the undo has to load the file
// again. Each undo is therefore followed by a poll before the path is checked.
TEST_F(NoiseOscPageTest, ColoursAndLFORendersUndoToTheSample)
{
    const std::string a = writeNoise("a.wav");
    load(a);
    noisePage->setNoiseTypeWithUndo(2);
    poll();
    EXPECT_EQ(noisePage->noiseType(), 2);
    undo().undo();
    poll();
    EXPECT_EQ(noisePage->noiseType(), 0);
    EXPECT_EQ(path(), a) << "the sample comes back";

    // Passes the path of the present noise along, which is what the undo below has to bring back.
    noisePage->loadFromLFO(2, true, noisePage->currentNoisePath());
    poll();
    EXPECT_TRUE(undo().canUndo());
    undo().undo();
    poll();
    EXPECT_EQ(path(), a);
}

TEST_F(NoiseOscPageTest, DropsTakeSoundFilesOfAnyCaseAndRefuseOthers)
{
    const std::string text = (noises / "notes.txt").string();
    std::ofstream(text) << "no sound";
    const std::string loud = writeNoise("LOUD.WAV");
    // The point lies on the noise menu, which covers 120 x 16 at the top left of the page.
    EXPECT_EQ(harness.dropFiles({text}, {CPoint(20, 8)}), DragOperation::None);
    EXPECT_EQ(harness.dropFiles({loud}, {CPoint(20, 8)}), DragOperation::Copy);
    // The drop is answered at once but the file arrives later: first the clock moves on, then poll
    // fetches the result.
    harness.advance(20);
    poll();
    EXPECT_EQ(path(), loud);
}

TEST_F(NoiseOscPageTest, TheMenuHasColoursAndNoAudioInWithoutTheEffect)
{
    // The expectation about "Audio In" holds only for the instrument, so the test stops if it runs
    // as the effect.
    ASSERT_FALSE(processor.controller().getControllerContext().isFX);
    COptionMenu* menu = noisePage->getContentMenu();
    ASSERT_NE(menu, nullptr);
    // The items are filled in just before the menu opens, so this call has to come before the
    // titles are read.
    noisePage->onOptionMenuPrePopup(menu);
    const auto titles = osc_test::titlesOf(menu);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Audio In"), 0);
    CMenuItem* colour = osc_test::itemOf(menu, "Color");
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(colour->getSubmenu(), nullptr);
    // The order matters: these are types 1 to 4 in the same sequence that the rocker walks.
    EXPECT_EQ(osc_test::titlesOf(colour->getSubmenu()),
              (std::vector<std::string>{"White", "Pink", "Brown", "Geiger"}));
}

TEST_F(NoiseOscPageTest, PitchTrackingIsOfferedForASampleSourceOnly)
{
    // Finds the knob by its place in the template: the second child of the noise page, after the
    // menu. Adding a view before it would break this lookup.
    auto* pitch = dynamic_cast<CControl*>(root->getView(0)->asViewContainer()->getView(1));
    ASSERT_NE(pitch, nullptr);
    load(writeNoise("a.wav"));
    auto menu = owned(noisePage->createContextMenu(pitch, {}, {}));
    ASSERT_NE(menu, nullptr);
    // Entry 0 is the title, so the item comes directly after it.
    EXPECT_EQ(menu->getEntry(1)->getTitle(), "Enable Pitch Tracking");
    noisePage->setNoiseTypeWithUndo(1);
    poll();
    auto colourMenu = owned(noisePage->createContextMenu(pitch, {}, {}));
    const auto titles = osc_test::titlesOf(colourMenu.get());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Enable Pitch Tracking"), 0);
}

TEST_F(NoiseOscPageTest, EmbeddingChecksAlertAboutNoise)
{
    // An empty path is treated like a file that is gone and raises the same alert.
    EXPECT_FALSE(noisePage->checkContentFiles(false)) << "no path";
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0], "Error: Some of the noise files no longer exist.");
    NoiseOscState::DisplayInfo* info = processor.controller().getDSPSharedData()->noiseDisplay;
    ASSERT_NE(info, nullptr);
    // The size is put into the shared display data by hand, which spares the test a real file of
    // that length. The true value is kept and stored back right after the check.
    const uint64_t size = info->dataSize.load();
    info->dataSize.store(70u * 1024u * 1024u);
    // With true the check is about embedding and compares the size with the limit; 70 MB is above
    // the 64 MB allowed.
    EXPECT_FALSE(noisePage->checkContentFiles(true));
    info->dataSize.store(size);
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1],
              "Error: The noises are too large to embed. The maximum embeddable size is 64 MB.");
}

}  // namespace noise_osc_page_test
