// The wavetable page under its module page on a controller connected to a processor: drops of
// sound files on the overview's overlay and over the panel, an LFO dropped into the current frame,
// the phase editor and the phase memory with their undo steps, the switches between the views, the
// remap button, the letters of the tooltips and the table's save entry.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/DSP/Tables/CurveTable.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/WTDisplay2D.h"
#include "source/GUI/Osc/WTOscController.h"
#include "source/GUI/Osc/WTPhaseEdit.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "tests/GUI/Osc/OscTypePageSupport.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/Soxi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace wt_osc_page_test {

using namespace vgui;
using page_test::PageFixture;
namespace fs = std::filesystem;
using vgui::testing::FrameHarness;

// A tone of 2,048 samples at the given level, made by sox.
void writeLevelTone(const fs::path& path, double level)
{
    // At 44,100 samples a second a 441 Hz sine takes 100 samples a cycle, so 2,048 samples hold
    // about twenty cycles and the peak reaches the given level. The quotes keep a path with spaces
    // in one piece.
    const std::string command = "sox -n -r 44100 -c 1 -b 16 '" + path.string() +
                                "' synth 2048s sine 441 vol " + std::to_string(level) + " 2>/dev/null";
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Takes the largest absolute sample, so negative peaks count too and a silent frame gives 0. The
// pointer must lead to kFrameSize floats.
float peakOf(const float* frame)
{
    float peak = 0.f;
    for (int32_t i = 0; i < WTDisplay::kFrameSize; ++i)
        peak = std::max(peak, std::abs(frame[i]));
    return peak;
}

// Puts a wavetable page for oscillator 0 on a processor shared by the suite. Tests act through the
// harness, the page or the controller, and then read the processor's own table through table().
// What travels as a message needs poll() or settle() before that table is read. The module, the
// undo history and the temporary folder are reset for each test, since the processor is not.
struct WTOscPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    WTOscPageTest()
    {
        // Comes before the build, so the page is made on a module in its initial state.
        processor.controller().initModule("Oscillator", 0);
        UIDescriptionBuilder builder;
        builder.tag("TableMenu", WTOscController::kTableMenuTag)
            .tag("Save", WTOscController::kSaveTag)
            .tag("Remap", WTOscController::kOpenRemapEditTag)
            .tag("PhaseEditButton", WTOscController::kOpenPhaseEditTag)
            .tag("TablePos", WTOscController::kTablePosTag)
            .tag("InitialPhase", WTOscController::kInitialPhaseTag)
            .tag("RandomPhase", WTOscController::kRandomPhaseTag)
            .tag("PhaseMemory", WTOscController::kPhaseMemoryTag)
            .tpl(
                "Page",
                view("CViewContainer")
                    .size(400, 300)
                    .sub("OscController0")
                    .add(
                        view("CViewContainer")
                            .size(400, 300)
                            .sub("WTOscController")
                            .add(view("VellAdvancedOptionMenu")
                                     .at(0, 0)
                                     .size(120, 16)
                                     .attr("control-tag", "TableMenu"))
                            .add(view("VellKickButton").at(130, 0).size(16, 16).attr("control-tag", "Save"))
                            .add(view("WTDisplay2D").at(0, 20).size(268, 99).attr("isTiny", "true"))
                            .add(view("WavetableDropTarget").at(0, 20).size(268, 99))
                            .add(view("WTImportPanel")
                                     .at(0, 130)
                                     .size(268, 99)
                                     .attr("uidesc-label", "WTImport"))
                            .add(view("VellOnOffButton").at(150, 0).size(16, 16).attr("control-tag", "Remap"))
                            .add(view("VellOnOffButton")
                                     .at(170, 0)
                                     .size(16, 16)
                                     .attr("control-tag", "PhaseEditButton"))
                            .add(view("WTPhaseEdit").at(280, 130).size(102, 80))
                            .add(view("VellKnob").at(280, 20).size(20, 20).attr("control-tag", "TablePos"))
                            .add(
                                view("VellKnob").at(310, 20).size(20, 20).attr("control-tag", "InitialPhase"))
                            .add(view("VellKnob").at(340, 20).size(20, 20).attr("control-tag", "RandomPhase"))
                            .add(view("VellKnob")
                                     .at(370, 20)
                                     .size(20, 20)
                                     .attr("control-tag", "PhaseMemory"))));
        // Module index 0 is the oscillator the tooltips call A; table() reads the same index.
        build(builder, [this](std::string_view, IController* parent) -> IController* {
            osc = new OscController(parent, &processor.controller(), &description, &harness.runLoop(), 0);
            page = osc;
            return osc;
        });
        wt = dynamic_cast<WTOscController*>(osc->getTypePage(kOsc_WT));
        // Tests count undo steps and recorded calls, so whatever the set-up left behind is
        // dropped.
        undo().clear();
        clearCalls();
    }
    ~WTOscPageTest() override
    {
        processor.controller().initModule("Oscillator", 0);
        undo().clear();
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // Dereferences without a check, so oscillator 0 must hold a wavetable. The state belongs to
    // the processor, and pointers to its frames should not be kept across an edit; tests copy the
    // samples instead.
    WTOscState& table() { return *processor.dsp->oscillator(0).wavetable(); }
    // Asks for the messages first and then fires the processor's idle loop once. Tests call it
    // between an edit that goes by message and the check of its result.
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    // Runs the harness on by 20 before polling. File drops use this, while edits sent directly
    // need only poll().
    void settle()
    {
        harness.advance(20);
        poll();
    }
    CPoint overviewCentre() { return FrameHarness::centerOf(*wt->getOverview()); }
    // Plain values are in the parameter's own units, unlike setParamAndPerformEdit(), which takes
    // a normalised value.
    void setPlain(int32_t tag, double plain) { wt->setParamPlainValue(tag, plain); }
    double plain(int32_t tag) { return wt->getParamPlainValue(tag); }

    OscController* osc = nullptr;
    WTOscController* wt = nullptr;
    // Initialised before the constructor's body runs, so the helper is static and uses no other
    // member.
    fs::path folder = makeFolder();
    static fs::path makeFolder()
    {
        // The process id keeps test processes running side by side out of each other's folder. A
        // folder that already exists is accepted.
        const fs::path dir = fs::temp_directory_path() / ("norva_wt_page_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        return dir;
    }
};

TEST_F(WTOscPageTest, ThreeDroppedFilesBecomeThreeFramesInDropOrder)
{
    ASSERT_NE(wt, nullptr);
    ASSERT_NE(wt->getOverview(), nullptr);
    // Each file has its own level, so the peak of a frame tells which file it came from.
    const double levels[] = {0.2, 0.5, 0.8};
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back((folder / ("tone" + std::to_string(i) + ".wav")).string());
        writeLevelTone(paths.back(), levels[i]);
    }
    const CPoint at = overviewCentre();
    EXPECT_NE(harness.dropFiles(paths, {at, at}), DragOperation::None);
    settle();
    ASSERT_EQ(table().frameCount(), 3);
    // The tolerance of 0.02 is far below the 0.3 between levels, so two swapped frames would fail.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(peakOf(table().table().frame(i)), levels[i], 0.02) << i;
    EXPECT_FALSE(wt->getDropOverlay()->isVisible());

    // A file the tables cannot import changes nothing.
    const fs::path text = folder / "notes.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // drop.
    std::ofstream(text) << "not a table";
    // A valid sound travels with the text file. The count staying at 3 shows that one bad file
    // stops the whole drop, and the good one is not imported by itself.
    harness.dropFiles({paths[0], text.string()}, {at, at});
    settle();
    EXPECT_EQ(table().frameCount(), 3);
}

TEST_F(WTOscPageTest, OneDroppedFileIsOneStepWhoseUndoBringsTheTableBack)
{
    table().performEditAction(300, 0., nullptr);  // the built-in four frames
    ASSERT_EQ(table().frameCount(), 4);
    // A copy of the samples, since the drop replaces the table they are read from.
    const std::vector<float> before(table().table().frame(1),
                                    table().table().frame(1) + WTDisplay::kFrameSize);
    const fs::path path = folder / "single.wav";
    writeLevelTone(path, 0.4);
    // Forgets the step the built-in table may have left, so the count below belongs to the drop
    // alone.
    undo().clear();
    const CPoint at = overviewCentre();
    EXPECT_NE(harness.dropFiles({path.string()}, {at, at}), DragOperation::None);
    settle();
    EXPECT_NEAR(peakOf(table().table().frame(0)), 0.4, 0.02);
    ASSERT_EQ(undo().size(), 1u);
    // The table comes back only once the messages are handled, hence the poll before the checks.
    // Frame 1 is compared sample for sample, without a tolerance.
    undo().undo();
    poll();
    ASSERT_EQ(table().frameCount(), 4);
    EXPECT_EQ(std::vector<float>(table().table().frame(1), table().table().frame(1) + WTDisplay::kFrameSize),
              before);
}

TEST_F(WTOscPageTest, TheImportPanelShowsForSoundsNotForASinglePicture)
{
    ASSERT_NE(wt->getImportPanel(), nullptr);
    EXPECT_FALSE(wt->getImportPanel()->isVisible());
    auto drag = makeOwned<CDropSource>();
    // This test creates neither file, so the page has to decide by the name. The capital extension
    // checks that case does not matter.
    drag->addFilePath((folder / "a.PNG").string());
    wt->onFileDragEnter(drag);
    EXPECT_FALSE(wt->getImportPanel()->isVisible());
    auto sound = makeOwned<CDropSource>();
    sound->addFilePath((folder / "a.wav").string());
    wt->onFileDragEnter(sound);
    EXPECT_TRUE(wt->getImportPanel()->isVisible());
    // Leaving hides the panel again without a drop.
    wt->onFileDragLeave();
    EXPECT_FALSE(wt->getImportPanel()->isVisible());
}

TEST_F(WTOscPageTest, AnLFODroppedWithAltReplacesTheCurrentFrame)
{
    table().performEditAction(300, 0., nullptr);  // the built-in four frames
    // Position 0.6 falls on index 2 of the four frames 0 to 3. The page takes the new position
    // over in animate(), so that call must come before getCurrentFrame().
    processor.controller().setParamAndPerformEdit(wt->getParamIdForTag(WTOscController::kTablePosTag), 0.6);
    wt->animate();
    const int32_t frame = wt->getCurrentFrame();
    EXPECT_EQ(frame, 2);
    const auto bytes = ModSourceDragInfo::encode(7);  // LFO 2
    const CPoint at = overviewCentre();
    // The same payload and target are refused without the modifier, so Alt alone makes the
    // difference below.
    EXPECT_EQ(harness.dragBinary(bytes, CPoint(390, 290), at), DragOperation::None) << "without Alt";
    // Copied after the refused drop and before the accepted one, to show at the end that the frame
    // really changed.
    std::vector<float> before(table().table().frame(frame),
                              table().table().frame(frame) + WTDisplay::kFrameSize);
    EXPECT_EQ(harness.dragBinary(bytes, CPoint(390, 290), at, 4, ModifierKey::Alt), DragOperation::Copy);
    poll();
    // Source 7 is LFO 2, whose module has index 1.
    const LFOCurveData& curve = processor.controller().getDSPSharedData()->lfoModules[1]->curve;
    std::vector<float> expected(WTDisplay::kFrameSize);
    // Renders the LFO's curve with the library's own function, so the test compares the drop with
    // the current curve and not with fixed numbers.
    renderCurveToTable(expected.data(), WTDisplay::kFrameSize, curve.xVals, curve.yVals, curve.curveVals,
                       curve.numPoints);
    const float* now = table().table().frame(frame);
    // The curve runs from 0 to 1 and the table from -1 to 1, so 0.25 becomes -0.5 and 0.75 becomes
    // 0.5. One sample in 64 is compared.
    for (int32_t i = 0; i < WTDisplay::kFrameSize; i += 64)
        EXPECT_NEAR(now[i], std::clamp(expected[size_t(i)] * 2.f - 1.f, -1.f, 1.f), 1e-6) << i;
    // Guards against a pass where the frame already held the curve.
    EXPECT_NE(std::vector<float>(now, now + WTDisplay::kFrameSize), before);
}

TEST_F(WTOscPageTest, APhaseEditorDragSendsThePhasesAsOneUndoStep)
{
    setPlain(WTOscController::kPhaseMemoryTag, WTOscState::kPhaseMemoryPerVoice);
    setPlain(WTOscController::kOpenPhaseEditTag, 1.);
    // The edit takes a normalised value, so the plain 4 is converted first. After animate() the
    // editor shows four voices.
    processor.controller().setParamAndPerformEdit(
        processor.controller().getParamIDFor("Oscillator", 0, 24),
        processor.controller().plainParamToNormalized(
            processor.controller().getParamIDFor("Oscillator", 0, 24), 4));
    wt->animate();
    WTPhaseEdit* edit = wt->getPhaseEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->voiceCount, 4);
    // The settings above may have made steps of their own; only the drag is to be counted.
    undo().clear();
    const CRect r = edit->getViewSize();
    // The pointer goes from 51 to 76 in an editor 102 wide, and y stays at 5, where voice 0 is
    // hit. The drag ends at three quarters of kPhaseUnit. Its three moves still make one undo
    // step.
    harness.drag(CPoint(r.left + 51., r.top + 5.), CPoint(r.left + 76., r.top + 5.), 3, MouseButton::Left,
                 ModifierKey::Shift);
    // Dividing before multiplying keeps the intermediate value below kPhaseUnit.
    EXPECT_EQ(table().storedPhase(0), WTOscState::kPhaseUnit / 4 * 3);
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    // No poll is needed here: the undo restores the stored phase at once.
    EXPECT_EQ(table().storedPhase(0), 0);
}

TEST_F(WTOscPageTest, LeavingPerVoiceIsOneStepThatBringsThePhasesBack)
{
    setPlain(WTOscController::kPhaseMemoryTag, WTOscState::kPhaseMemoryPerVoice);
    // Written straight into the editor, without a drag. The phases checked after the undo are
    // these, so the step made on leaving the mode must take them from the editor.
    wt->getPhaseEdit()->voiceCount = 2;
    wt->getPhaseEdit()->startPhases = {WTOscState::kPhaseUnit / 2, WTOscState::kPhaseUnit / 4};
    undo().clear();
    CControl* memory = nullptr;
    // The page keeps views of several kinds; the cast skips those that are not controls, and the
    // tag picks the knob.
    for (auto* view : wt->getViews())
        if (auto* c = dynamic_cast<CControl*>(view); c && c->getTag() == WTOscController::kPhaseMemoryTag)
            memory = c;
    ASSERT_NE(memory, nullptr);
    // A whole gesture, as a user's turn of the knob makes it, down to the lowest value.
    memory->beginEdit();
    memory->setValue(0.f);
    memory->valueChanged();
    memory->endEdit();
    EXPECT_EQ(plain(WTOscController::kPhaseMemoryTag), 0.);
    // Mode and phases share one step, so a single undo must bring back both.
    ASSERT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_EQ(plain(WTOscController::kPhaseMemoryTag), WTOscState::kPhaseMemoryPerVoice);
    EXPECT_EQ(table().storedPhase(0), WTOscState::kPhaseUnit / 2);
    EXPECT_EQ(table().storedPhase(1), WTOscState::kPhaseUnit / 4);
}

TEST_F(WTOscPageTest, UnisonSettingsAndThePhaseEditorExcludeEachOther)
{
    // The parameter's id serves as the tag here, so setPlain() and plain() can take it like the
    // others.
    const auto unison = int32_t(wt->getUnisonSettingsParamId());
    setPlain(WTOscController::kOpenPhaseEditTag, 1.);
    EXPECT_TRUE(wt->getPhaseEdit()->isVisible());
    // Turning one on turns the other off, and the editor's view follows its parameter. The last
    // two lines check the opposite direction.
    setPlain(unison, 1.);
    EXPECT_EQ(plain(WTOscController::kOpenPhaseEditTag), 0.);
    EXPECT_FALSE(wt->getPhaseEdit()->isVisible());
    setPlain(WTOscController::kOpenPhaseEditTag, 1.);
    EXPECT_EQ(plain(unison), 0.);
}

TEST_F(WTOscPageTest, SwitchesViewsAndClosesTheRemapEditorWithoutHostEdits)
{
    // The remap button shows only for a remap warp. Changing to a bend hides it and also closes
    // the editor that was opened from it.
    setPlain(WTOscController::kWarpMenuTag, warp::kRemap_2);
    ASSERT_NE(wt->getRemapButton(), nullptr);
    EXPECT_TRUE(wt->getRemapButton()->isVisible());
    setPlain(WTOscController::kOpenRemapEditTag, 1.);
    setPlain(WTOscController::kWarpMenuTag, warp::kBendPos);
    EXPECT_FALSE(wt->getRemapButton()->isVisible());
    EXPECT_EQ(plain(WTOscController::kOpenRemapEditTag), 0.);

    // Cleared here, so the check at the end covers the calls caused by the click.
    clearCalls();
    harness.click(overviewCentre());
    EXPECT_EQ(plain(WTOscController::kOverviewTag), 1.);
    // The click changes the view parameter, yet the host is told of no gesture for either tag.
    for (int32_t tag : {WTOscController::kOverviewTag, WTOscController::kOpenRemapEditTag})
        EXPECT_EQ(gesture(wt->getParamIdForTag(tag)), "") << tag;
}

TEST_F(WTOscPageTest, TooltipsNameTheOscillator)
{
    EXPECT_EQ(wt->transformHelpText("Osc ? Position"), "Osc A Position");
    // A second controller without a parent, for index 2, gives the letter C. Each question mark is
    // replaced, and a text without one comes back unchanged.
    WTOscController c(nullptr, &processor.controller(), 2, &description, &harness.runLoop());
    EXPECT_EQ(c.transformHelpText("Osc ? Warp ?"), "Osc C Warp C");
    EXPECT_EQ(c.transformHelpText("no letter"), "no letter");
}

TEST_F(WTOscPageTest, SaveTableOnlyForATableOfOurOwn)
{
    table().performEditAction(300, 0., nullptr);
    poll();
    auto* menu = wt->getContentMenu();
    ASSERT_NE(menu, nullptr);
    // The entries are read only after this call, which fills the menu as it would be just before
    // it opens.
    wt->onOptionMenuPrePopup(menu);
    // The menu's save entry does not depend on the custom state: the built-in table is not custom
    // and has the entry all the same.
    EXPECT_FALSE(wt->isContentCustom());
    const auto before = osc_test::titlesOf(menu);
    EXPECT_NE(std::find(before.begin(), before.end(), "Save Table..."), before.end())
        << "the built-in table lies outside the presets folder";

    std::vector<float> samples(WTDisplay::kFrameSize, 0.25f);
    // The span has a fixed length of 2,048, so the vector must hold at least that many floats.
    processor.controller().messageSender().sendProcessWTBuffer(
        1, 0, 0, std::span<const float, 2048>(samples.data(), 2048));
    // The buffer goes by message, so the poll comes before the label is made; only then are the
    // custom state and the save button up to date.
    poll();
    wt->createContentLabel();
    EXPECT_TRUE(wt->isContentCustom());
    EXPECT_TRUE(wt->getSaveButton()->isVisible());
}

}  // namespace wt_osc_page_test

namespace wt_osc_page_test {

// The control of a tag on the page (the knobs of this test's panel).
CControl* controlOfTag(WTOscController* page, int32_t tag)
{
    // The first control with the tag wins; views that are not controls are passed over.
    for (auto* view : page->getViews())
        if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() == tag)
            return control;
    // Null tells the caller that no control has the tag.
    return nullptr;
}

TEST_F(WTOscPageTest, ThePhaseKnobsShowTheMarkerOnlyWhileTurned)
{
    auto* display = dynamic_cast<WTDisplay2D*>(wt->getOverview());
    ASSERT_NE(display, nullptr);
    CControl* random = controlOfTag(wt, WTOscController::kRandomPhaseTag);
    ASSERT_NE(random, nullptr);
    // Both values are set before the gesture, so beginEdit() has something to show: the marker
    // takes the initial phase as well, although only the random knob is touched.
    processor.controller().setParamAndPerformEdit(wt->getParamIdForTag(WTOscController::kInitialPhaseTag),
                                                  0.25);
    processor.controller().setParamAndPerformEdit(wt->getParamIdForTag(WTOscController::kRandomPhaseTag),
                                                  0.5);
    random->beginEdit();
    EXPECT_DOUBLE_EQ(display->phase, 0.25);
    EXPECT_DOUBLE_EQ(display->randomPhase, 0.5);
    random->setValue(0.75f);
    random->valueChanged();
    // While the knob is held, each change reaches the display.
    EXPECT_DOUBLE_EQ(display->randomPhase, 0.75);
    random->endEdit();
    // A phase below 0 lies outside the valid range and stands for no marker.
    EXPECT_DOUBLE_EQ(display->phase, -0.01);
}

TEST_F(WTOscPageTest, ContextMenusOfPositionAndPhase)
{
    // owned() takes over the reference, so the menu is released at the end of the test. Entry 0 is
    // not checked; the page's own entries start at 1.
    auto positionMenu = owned(wt->createContextMenu(controlOfTag(wt, WTOscController::kTablePosTag), {}, {}));
    ASSERT_TRUE(positionMenu);
    EXPECT_EQ(positionMenu->getEntry(1)->getTitle(), "Smooth Interpolation");
    auto phaseMenu =
        owned(wt->createContextMenu(controlOfTag(wt, WTOscController::kInitialPhaseTag), {}, {}));
    ASSERT_TRUE(phaseMenu);
    EXPECT_EQ(phaseMenu->getEntry(1)->getTitle(), "Wrap Phase");
    EXPECT_EQ(phaseMenu->getEntry(2)->getTitle(), "Phase Legato");
}

TEST_F(WTOscPageTest, TheOverviewFollowsTheModulatedPositionAndTheWarps)
{
    table().performEditAction(300, 0., nullptr);
    setPlain(WTOscController::kWarpMenu2Tag, warp::kFlip);
    // The top position must give the last index, 3, and not the frame count, 4.
    processor.controller().setParamAndPerformEdit(wt->getParamIdForTag(WTOscController::kTablePosTag), 1.);
    processor.controller().setParamAndPerformEdit(wt->getParamIdForTag(WTOscController::kXfadeModeTag), 1.);
    // Hands position, warp and crossfade mode to the display in one go; the checks below depend on
    // it.
    wt->animate();
    WTDisplay* display = wt->getOverview();
    EXPECT_EQ(display->numFrames, 4);
    EXPECT_EQ(display->frameIndex, 3);
    EXPECT_EQ(wt->getCurrentFrame(), 3);
    EXPECT_EQ(display->warpMode2, int32_t(warp::kFlip));
    EXPECT_TRUE(display->interpolate);
    // The position for display is stored as the frame index over 255, so index 3 gives 3/255,
    // about 0.0118, whatever the number of frames in the table.
    EXPECT_NEAR(
        processor.controller().getParamNormalized(wt->getParamIdForTag(WTOscController::kTablePosUITag)),
        3. / 255., 1e-9);
    EXPECT_EQ(gesture(wt->getParamIdForTag(WTOscController::kTablePosUITag)), "") << "no host edit";
}

}  // namespace wt_osc_page_test

namespace wt_osc_page_test {

// The save button of a table of our own runs the save selector (a fake zenity here) and the
// whole table is written as a 32-bit WAV file of its frames.
TEST_F(WTOscPageTest, TheSaveButtonWritesTheTableAsAWav)
{
    // Destroyed at the end of the test's body, before the fixture removes the folder that holds
    // it.
    testsupport::FakeZenity zenity{folder / "bin"};
    // The selector is a process of its own, so the frame needs a loop the test can run until the
    // answer arrives. It is set before the button is used.
    auto loop = makeOwned<PollRunLoop>();
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    table().performEditAction(300, 0., nullptr);
    std::vector<float> samples(WTDisplay::kFrameSize, 0.25f);
    // One edited frame makes the table custom, which is what brings up the save button.
    processor.controller().messageSender().sendProcessWTBuffer(
        1, 0, 1, std::span<const float, 2048>(samples.data(), 2048));
    poll();
    wt->createContentLabel();
    ASSERT_TRUE(wt->getSaveButton()->isVisible());

    const fs::path out = folder / "Saved.wav";
    // The answer is prepared before the click, since the selector starts from it.
    zenity.answer(out.string());
    CControl* save = wt->getSaveButton();
    save->setValue(1.f);
    // Calls the page as the control's listener directly, with the value already set to pressed.
    wt->valueChanged(save);
    // Saving runs on the loop, so the test turns it until the file appears or the limit of 20 is
    // reached. Without the file the later checks mean nothing, hence the ASSERT.
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(
        *loop, [&] { return fs::exists(out); }, 20));
    // A file can exist before it is fully written, so this waits until its header reads as 32
    // bits.
    EXPECT_TRUE(testsupport::FakeZenity::runUntil(
        *loop, [&] { return testsupport::soxi("-b", out.string()) == "32"; }, 20));
    // Four frames of 2,048 samples make 8,192: the edited buffer replaced a frame and did not add
    // one.
    EXPECT_EQ(testsupport::soxi("-s", out.string()), std::to_string(4 * WTDisplay::kFrameSize));
}

}  // namespace wt_osc_page_test
