// The granular page under its module page on a controller connected to a running processor,
// oscillator A granular with a sox-made WAV: the window-shape rocker, the skew displays by shape,
// the window editor's gestures and drops, the mode menus with "Max Grains", the Y axis list, the
// exclusive settings panels, and the grains of a playing note.
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/GUI/Osc/OscTypePageFixture.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/Osc/GranularOscController.h"
#include "source/GUI/Osc/GranularWindowControl.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/VellControlBase.h"

namespace granular_osc_page_test {

using namespace vgui;

// Base id of the parameter block that the granular page under test edits. The ids below add the
// enumerators of the state to it, so they follow along if the enumerators are renumbered.
constexpr vst3::ParamID kBlock = 203000000;
constexpr vst3::ParamID kAmountId = kBlock + GranularOscState::kParamWindowParam;
constexpr vst3::ParamID kSkewId = kBlock + GranularOscState::kParamWindowSkew;
constexpr vst3::ParamID kShapeId = kBlock + GranularOscState::kParamWindowShape;
constexpr vst3::ParamID kLengthModeId = kBlock + GranularOscState::kParamLengthMode;
constexpr vst3::ParamID kDensityModeId = kBlock + GranularOscState::kParamDensityMode;
constexpr vst3::ParamID kMaxGrainsId = kBlock + GranularOscState::kParamMaxNumGrains;
// Lies in another block than the granular parameters, so it is written out in full.
constexpr vst3::ParamID kManualId = 101000054;

// The sound file is made once for the suite, while the page, its content and the display are built
// anew for each test. Tests change parameters through the controller or call the page and its
// views directly, then compare the parameter values, the state of the views and the undo history.
struct GranularOscPageTest : osc_test::OscTypePageFixture, ::testing::Test
{
    static void SetUpTestSuite()
    {
        startSuite("norva_granular_page_");
        // Half a second of a 440 Hz sine, mono at 44100 Hz, which is 22050 frames. The command
        // needs sox on the machine and has to follow startSuite, which sets up the folder it
        // writes to.
        ASSERT_TRUE(runInFolder("sox -n -r 44100 -b 16 -c 1 tone.wav synth 0.5 sine 440"));
    }
    static void TearDownTestSuite() { stopSuite(); }

    GranularOscPageTest()
    {
        UIDescriptionBuilder builder;
        // Maps the names used in the template to the tags of the page. "Window" is used by both
        // the mini and the large window editor, so a search by that tag alone meets two controls.
        builder.tag("Content", OscTypeController::kContentMenuTag)
            .tag("Density", GranularOscController::kDensityTag)
            .tag("Length", GranularOscController::kGrainLengthTag)
            .tag("RandDir", GranularOscController::kRandomDirTag)
            .tag("Window", GranularOscController::kWindowAmountTag)
            .tag("Skew", GranularOscController::kWindowSkewTag)
            .tag("RandSkew", GranularOscController::kRandomSkewTag)
            .tag("Shape", GranularOscController::kWindowShapeTag)
            .tag("ShapeRocker", GranularOscController::kWindowShapeRockerTag)
            .tag("ShowWindow", GranularOscController::kShowWindowSettingsTag)
            .tpl(
                "Page",
                typePageTemplate(
                    "GranularOscController",
                    {view("GranularDisplay").at(0, 46).size(268, 99),
                     view("VellOnOffButton").at(22, 146).size(21, 21).attr("control-tag", "ShowWindow"),
                     view("MiniGranularWindowControl").at(22, 146).size(21, 21).attr("control-tag", "Window"),
                     view("CViewContainer")
                         .at(0, 46)
                         .size(268, 100)
                         .attr("uidesc-label", "WindowSettings")
                         .add(view("GranularWindowControl")
                                  .at(11, 11)
                                  .size(78, 78)
                                  .attr("control-tag", "Window"))
                         .add(view("BitmapTextParamDisp").at(98, 39).size(88, 22).attr("control-tag", "Skew"))
                         .add(view("BitmapTextParamDisp")
                                  .at(187, 39)
                                  .size(72, 22)
                                  .attr("control-tag", "RandSkew"))
                         .add(view("VellAdvancedOptionMenu")
                                  .at(98, 70)
                                  .size(161, 21)
                                  .attr("control-tag", "Shape")),
                     view("VellRockerSwitch").at(300, 0).size(30, 20).attr("control-tag", "ShapeRocker"),
                     view("VellKnob").at(0, 170).size(44, 46).attr("control-tag", "Density"),
                     view("VellKnob").at(50, 170).size(44, 46).attr("control-tag", "Length"),
                     view("VellKnob").at(100, 170).size(44, 46).attr("control-tag", "RandDir")}));
        // Builds the views and the oscillator's controller; the page can be asked for only after
        // this. If the cast fails, granular and display stay null, and tests that check them
        // report it.
        buildOscPage(builder, kOsc_Granular);
        granular = dynamic_cast<GranularOscController*>(osc->getTypePage(kOsc_Granular));
        display = granular ? granular->getDisplay() : nullptr;
        // The page needs real content before the display can show a waveform or the processor can
        // play grains; the refresh after it takes the loaded sample into the display.
        loadContent(kOsc_Granular, "tone.wav");
        if (granular)
            granular->refreshDisplayFromSample();
        // Building and loading may leave undo steps and recorded host calls behind. Clearing both
        // here lets a test take what it finds there as its own doing.
        undo().clear();
        clearCalls();
    }
    // Converts with the parameter's own range, so tests can write shape 9 or a mode's enumerator.
    // A failed ASSERT leaves just this helper, not the test that called it.
    void setPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* p = processor.controller().getParameterObject(id);
        ASSERT_NE(p, nullptr) << id;
        processor.controller().setParamNormalized(id, p->toNormalized(plain));
    }
    // A control of the page; the mini window editor shares the main one's tag.
    CControl* control(int32_t tag)
    {
        return OscTypePageFixture::control(
            tag, [](CView* view) { return dynamic_cast<MiniGranularWindowControl*>(view) != nullptr; });
    }
    // The context menu is asked for with a point in frame coordinates, so a spot just inside the
    // view is converted first. The result holds the menu's reference: items and submenus taken
    // from it are valid only while the returned pointer is kept, and assigning a new menu to the
    // same variable ends them.
    SharedPointer<COptionMenu> menuOf(CView* view)
    {
        CPoint where(5, 5);
        view->localToFrame(where);
        return owned(granular->createContextMenu(view, where, CButtonState(kRButton)));
    }
    GranularOscController* granular = nullptr;
    GranularDisplay* display = nullptr;
};

TEST_F(GranularOscPageTest, TheShapeRockerWrapsAsOneGesture)
{
    ASSERT_NE(granular, nullptr);
    auto* rocker = control(GranularOscController::kWindowShapeRockerTag);
    ASSERT_NE(rocker, nullptr);
    setPlain(kShapeId, 9);
    clearCalls();
    // One press of the rocker: begin, the value at one end, the change, end. The value then
    // returns to the middle, so the next press is again a move away from rest. The page's
    // callbacks are called directly, without mouse events.
    const auto step = [&](float value) {
        granular->controlBeginEdit(rocker);
        rocker->setValue(value);
        granular->valueChanged(rocker);
        granular->controlEndEdit(rocker);
        rocker->setValue((rocker->getMin() + rocker->getMax()) / 2.f);
    };
    undo().clear();
    // The top end means one shape up. From 9, the last shape, that is 0 and not 10.
    step(rocker->getMax());
    EXPECT_EQ(processor.plain(kShapeId), 0.);
    ASSERT_TRUE(undo().canUndo()) << "a step is one edit";
    // A single undo restores 9 and leaves nothing behind, so the begin, change and end of the
    // press were recorded as one step.
    undo().undo();
    EXPECT_EQ(processor.plain(kShapeId), 9.);
    EXPECT_FALSE(undo().canUndo());
    setPlain(kShapeId, 0);
    // The other direction: one down from 0 wraps round to 9.
    step(rocker->getMin());
    EXPECT_EQ(processor.plain(kShapeId), 9.);
}

TEST_F(GranularOscPageTest, SkewDisplaysAndEditorsFollowTheShape)
{
    ASSERT_NE(granular->getWindowSkewDisplay(), nullptr);
    ASSERT_NE(granular->getRandomSkewDisplay(), nullptr);
    ASSERT_NE(granular->getMainWindowEditor(), nullptr);
    ASSERT_NE(granular->getMiniWindowEditor(), nullptr);
    // Covers both sides of the border: shape 6 still takes a skew, while 7, 8 and 9 do not.
    for (auto [shape, enabled] : {std::pair{6, true}, {7, false}, {8, false}, {9, false}}) {
        SCOPED_TRACE(shape);
        setPlain(kShapeId, shape);
        for (auto* skewDisplay : {granular->getWindowSkewDisplay(), granular->getRandomSkewDisplay()}) {
            EXPECT_EQ(skewDisplay->getMouseEnabled(), enabled);
            // A display that has no effect stays visible but is drawn at about half opacity, 128
            // of 255, and takes no mouse input.
            EXPECT_EQ(skewDisplay->getFontColor().alpha, enabled ? 255 : 128);
            // Only the alpha may differ by state; the random skew display has to keep the same red
            // as the window skew display.
            EXPECT_EQ(skewDisplay->getFontColor().red, granular->getWindowSkewDisplay()->getFontColor().red);
        }
        // One parameter drives both window editors and the waveform display, so a shape change has
        // to reach all three.
        EXPECT_EQ(granular->getMainWindowEditor()->shape, shape);
        EXPECT_EQ(granular->getMiniWindowEditor()->shape, shape);
        EXPECT_EQ(display->getWindowShape(), shape);
    }
}

TEST_F(GranularOscPageTest, AWindowDragEditsAmountAndSkewAsGestures)
{
    auto* editor = granular->getMainWindowEditor();
    ASSERT_NE(editor, nullptr);
    // Amount and skew both start in the middle, so that the drag has room in either direction and
    // both results differ from the start.
    processor.controller().setParamNormalized(kAmountId, 0.5);
    processor.controller().setParamNormalized(kSkewId, 0.5);
    undo().clear();
    // The settings panel is hidden: the drag goes to the editor directly.
    const CPoint centre = editor->getViewSize().getCenter();
    // Mouse down, move and up are passed by hand, and all positions are in the coordinates of the
    // editor's view size. The down event starts the gesture and the up event ends it; without the
    // up, the edits would stay open.
    MouseDownEvent down;
    down.mousePosition = centre;
    down.buttonState = MouseButton::Left;
    down.clickCount = 1;
    editor->onMouseDownEvent(down);
    MouseMoveEvent move;
    // 40 to the right for the skew and 57 up for the amount, as y grows downwards. The drag is
    // diagonal so that one move changes both parameters.
    move.mousePosition = centre + CPoint(40., -57.);
    move.buttonState = MouseButton::Left;
    editor->onMouseMoveEvent(move);
    MouseUpEvent up;
    up.mousePosition = move.mousePosition;
    editor->onMouseUpEvent(up);
    // The 57 pixels upwards take the amount from 0.5 to 0.75.
    EXPECT_NEAR(processor.controller().getParamNormalized(kAmountId), 0.75, 1e-6);
    // The skew is compared with the editor's own value, so this checks that the two agree; the
    // next check then makes sure that it moved clearly away from 0.5.
    EXPECT_NEAR(processor.controller().getParamNormalized(kSkewId), editor->skew, 1e-6);
    EXPECT_GT(editor->skew, 0.6);
    // Both parameters in one undo step.
    ASSERT_TRUE(undo().canUndo());
    // One undo has to bring back both values. If amount and skew were separate steps, one of them
    // would still be changed and canUndo would be true.
    undo().undo();
    EXPECT_EQ(processor.controller().getParamNormalized(kAmountId), 0.5);
    EXPECT_EQ(processor.controller().getParamNormalized(kSkewId), 0.5);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(GranularOscPageTest, ModeMenusAndMaxGrains)
{
    auto* density = control(GranularOscController::kDensityTag);
    auto* length = control(GranularOscController::kGrainLengthTag);
    auto* randDir = control(GranularOscController::kRandomDirTag);
    ASSERT_TRUE(density && length && randDir);

    // A grain length in percent and a density in grains exclude each other. With the length in
    // percent, the density menu has to offer Grains as disabled; further down the same is checked
    // the other way round.
    setPlain(kLengthModeId, GranularOscState::kLengthPercent);
    setPlain(kDensityModeId, GranularOscState::kDensityFree);
    auto menu = menuOf(density);
    auto titles = osc_test::titlesOf(menu.get());
    // An ASSERT, because the slice below reads up to index 8 and would run past the end of a
    // shorter menu.
    ASSERT_GE(titles.size(), 9u);
    EXPECT_EQ(
        std::vector<std::string>(titles.begin() + 1, titles.begin() + 9),
        (std::vector<std::string>{"-", "Free", "BPM Sync", "Grains", "-", "Jump Start", "Max Grains", "-"}));
    EXPECT_FALSE(osc_test::itemOf(menu.get(), "Grains")->isEnabled());
    EXPECT_TRUE(osc_test::itemOf(menu.get(), "Free")->isChecked());

    setPlain(kLengthModeId, GranularOscState::kLengthFree);
    // In BPM mode the menu gains Triplet and Dotted with a separator, which pushes Jump Start and
    // Max Grains down. The menu has to be made again, since its entries are chosen when it is
    // created.
    setPlain(kDensityModeId, GranularOscState::kDensityBPM);
    menu = menuOf(density);
    titles = osc_test::titlesOf(menu.get());
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 2, titles.begin() + 12),
              (std::vector<std::string>{"Free", "BPM Sync", "Grains", "-", "Triplet", "Dotted", "-",
                                        "Jump Start", "Max Grains", "-"}));
    EXPECT_TRUE(osc_test::itemOf(menu.get(), "BPM Sync")->isChecked());

    // The parameter holds a position in the list and not a number of grains: 5 is the sixth entry,
    // "12".
    setPlain(kMaxGrainsId, 5);
    menu = menuOf(density);
    auto* maxGrains = osc_test::itemOf(menu.get(), "Max Grains");
    ASSERT_NE(maxGrains->getSubmenu(), nullptr);
    EXPECT_EQ(
        osc_test::titlesOf(maxGrains->getSubmenu()),
        (std::vector<std::string>{"2", "3", "4", "6", "8", "12", "16", "24", "32", "64", "128", "256"}));
    EXPECT_TRUE(osc_test::itemOf(maxGrains->getSubmenu(), "12")->isChecked());
    undo().clear();
    // "64" is the tenth entry, so the parameter becomes 9. The undo after it has to lead straight
    // back to 5.
    osc_test::chooseItem(maxGrains->getSubmenu(), "64");
    EXPECT_EQ(processor.plain(kMaxGrainsId), 9.);
    undo().undo();
    EXPECT_EQ(processor.plain(kMaxGrainsId), 5.) << "one edit";

    // The counterpart of the first case: with the density in grains, the length menu must show
    // Percent as disabled. The length mode is Free at this point, so the two settings do not
    // conflict.
    setPlain(kDensityModeId, GranularOscState::kDensityGrains);
    menu = menuOf(length);
    titles = osc_test::titlesOf(menu.get());
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 2, titles.begin() + 8),
              (std::vector<std::string>{"Free", "BPM Sync", "Percent", "-", "Key Track", "-"}));
    EXPECT_FALSE(osc_test::itemOf(menu.get(), "Percent")->isEnabled());
    undo().clear();
    // Choosing an item goes through the page as an edit: the mode goes from 0, Free, to 1, BPM
    // Sync, and one undo returns it to 0.
    osc_test::chooseItem(menu.get(), "BPM Sync");
    EXPECT_EQ(processor.plain(kLengthModeId), 1.);
    undo().undo();
    EXPECT_EQ(processor.plain(kLengthModeId), 0.) << "one edit";

    menu = menuOf(randDir);
    EXPECT_EQ(osc_test::titlesOf(menu.get())[1], "Reverse Grains");
}

TEST_F(GranularOscPageTest, TheYAxisListsEighteenChoices)
{
    setPlain(kManualId, 1.0);
    // A point inside the waveform display, converted to frame coordinates because the menu is
    // created for a position in the frame.
    CPoint where(100, 50);
    display->localToFrame(where);
    auto menu = owned(granular->createContextMenu(display, where, CButtonState(kRButton)));
    CMenuItem* axis = osc_test::itemOf(menu.get(), "Y Axis");
    ASSERT_NE(axis, nullptr);
    const auto titles = osc_test::titlesOf(axis->getSubmenu());
    // The count is asserted first, since the lines below index into the list. "None" and the entry
    // after it come before the 16 names compared here: 2 + 16 = 18.
    ASSERT_EQ(titles.size(), 18u);
    EXPECT_EQ(titles[0], "None");
    EXPECT_EQ(
        std::vector<std::string>(titles.begin() + 2, titles.end()),
        (std::vector<std::string>{"Warp", "Warp 2", "Density", "Grain Length", "Window Amt", "Window Skew",
                                  "Rand Offset", "Rand Dir", "Rand Pitch", "Rand Length", "Rand Pan",
                                  "Rand Gain", "Rand Window", "Rand Skew", "Rand Warp", "Rand Warp 2"}));
    // Assignments run from 0 to 17. 18 is the first one out of range and must give no parameter,
    // while 17, the last, gives 203000000 + 21 = 203000021.
    EXPECT_EQ(granular->getYAxisParamIdForAssignment(18), kNoParamID);
    EXPECT_EQ(granular->getYAxisParamIdForAssignment(17), kBlock + 21);
}

TEST_F(GranularOscPageTest, WindowSettingsAndUnisonSettingsAreNeverOpenTogether)
{
    auto* panel = granular->getWindowSettingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    // The id is asked from the page and checked, because the test writes to it through the
    // controller and a missing id would make the checks below meaningless.
    const vst3::ParamID unison = granular->getUnisonSettingsParamId();
    ASSERT_NE(unison, kNoParamID);
    processor.controller().setParamNormalized(unison, 1.0);
    // The window panel's switch is a tag of the page and is set on the page itself, whereas the
    // unison panel is opened by a controller parameter. Opening the first has to set the second
    // back to 0.
    granular->setParamNormalized(GranularOscController::kShowWindowSettingsTag, 1.0);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(processor.controller().getParamNormalized(unison), 0.);
    // The other direction: when the page hears that the unison panel opens, it has to hide its
    // own.
    granular->setParamNormalized(int32_t(unison), 1.0);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(GranularOscPageTest, AnLFOOrItsYOutputIsOfferedBothBoxesAndTheDropIsTaken)
{
    auto* editor = granular->getMainWindowEditor();
    ASSERT_NE(editor, nullptr);
    // Sources 8 and 41 are offered the box for amount and skew together; 2 and 25 get the single
    // boxes only. The expected result is part of the table, so a new source needs just one more
    // pair.
    for (auto [source, both] : {std::pair{8, true}, {41, true}, {2, false}, {25, false}}) {
        SCOPED_TRACE(source);
        const auto bytes = ModSourceDragInfo::encode(source);
        // The drag carries the encoded source as binary data, the form in which the editor
        // receives a modulation source.
        auto package =
            makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
        editor->dragEnter({package, editor->getViewSize().getTopLeft(), {}});
        // Entering lays out the boxes for the source being dragged. An empty box for both means
        // that this choice is not offered.
        EXPECT_EQ(!editor->bothBox.isEmpty(), both);
        // Taken after dragEnter, as the boxes have no usable position before it.
        const CPoint target = (both ? editor->bothBox : editor->skewBox).getCenter();
        editor->dragMove({package, target, {}});
        EXPECT_EQ(editor->hoveredBox,
                  both ? GranularWindowControl::kBoxBoth : GranularWindowControl::kBoxSkew);
        EXPECT_TRUE(editor->drop({package, target, {}}));
        // Taking the drop clears the boxes again, so the next source in the loop starts from an
        // editor without leftovers.
        EXPECT_TRUE(editor->skewBox.isEmpty());
    }
}

TEST_F(GranularOscPageTest, TheDisplayShowsTheGrainsOfAPlayingNote)
{
    ASSERT_NE(display, nullptr);
    // The display is brought up to date by animate and not by the processor, so it has to be
    // called before each look. With nothing playing there are no grains, and -1 stands for no
    // playhead.
    granular->animate();
    EXPECT_EQ(display->getGrainCount(), 0);
    EXPECT_EQ(display->getPlayhead(), -1.);

    block.beginBlock(64);
    vst3::Event on = notetest::noteOn(60);
    block.inputEvents().addEvent(on);
    // The note reaches the processor with this block. The event list is cleared right after it,
    // otherwise every following block would start the note again.
    processor.dsp->process(block.data());
    block.inputEvents().clear();
    // Together with the first block this makes 41 * 64 = 2624 frames, giving the voice time to
    // start grains.
    for (int i = 0; i < 40; ++i) {
        block.beginBlock(64);
        processor.dsp->process(block.data());
    }
    granular->animate();
    EXPECT_GT(display->getGrainCount(), 0);
    EXPECT_GE(display->getPlayhead(), 0.);
    // Records drawing operations instead of painting. A gradient among them shows that the
    // envelopes of the playing grains were really drawn, which the grain count alone does not
    // prove.
    vgui::testing::RecordingDrawContext context(CRect(CPoint(), display->getViewSize().getSize()));
    display->drawEnvelopes(context);
    EXPECT_FALSE(context.recordsOf(vgui::testing::DrawRecord::Op::Gradient).empty());

    block.beginBlock(64);
    vst3::Event off = notetest::noteOff(60);
    block.inputEvents().addEvent(off);
    processor.dsp->process(block.data());
    block.inputEvents().clear();
    // Runs until the released voice has ended, but for at most 400 blocks or 25600 frames. The
    // limit keeps a voice that never ends from hanging the test; the checks below then report it.
    for (int i = 0; i < 400 && processor.controller().getDSPSharedData()->status->activeVoices > 0; ++i) {
        block.beginBlock(64);
        processor.dsp->process(block.data());
    }
    // With no voice left, the display must return to the state it had before the note and not keep
    // the last grains or playhead on show.
    granular->animate();
    EXPECT_EQ(display->getGrainCount(), 0);
    EXPECT_EQ(display->getPlayhead(), -1.);
}

}  // namespace granular_osc_page_test
