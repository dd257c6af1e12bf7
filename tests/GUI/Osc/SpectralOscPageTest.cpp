// The spectral page under its module page on a controller connected to a running processor,
// oscillator A spectral with a sox-made WAV: the X/Y drag with its preview note and temporary
// manual mode as host gestures, the Y axis choice, the menus, modulation drops on both axes, the
// Lo/Hi handles as FreqLo/FreqHi edits, and the filter: curve or table, the table menu, the row
// the cutoff picks and the neutral curve's wet.
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/GUI/Osc/OscTypePageSupport.h"
#include "tests/GUI/Osc/PageMessageForwarder.h"
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/SpectralFilterDisplay.h"
#include "source/GUI/Osc/SpectralOscController.h"
#include "source/GUI/Views/VellControlBase.h"
#include "support/ScratchDir.h"
#include "support/Soxi.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace spectral_osc_page_test {

using namespace vgui;
using page_test::PageFixture;
namespace fs = std::filesystem;

// These IDs belong to oscillator slot 0, the slot the fixture builds its page for. set() and
// valueOf() use them with normalized values from 0 to 1, while setPlain() and processor.plain()
// use the parameter's own units, so a test must not mix the two.
constexpr vst3::ParamID kPositionId = 1000016;
constexpr vst3::ParamID kVolumeId = 1000001;
constexpr vst3::ParamID kManualId = 101000054;
constexpr vst3::ParamID kWarpId = 204000000;
constexpr vst3::ParamID kShiftId = 204000006;
constexpr vst3::ParamID kWetId = 204000007;
constexpr vst3::ParamID kFreqLoId = 204000008;
constexpr vst3::ParamID kFreqHiId = 204000009;
constexpr vst3::ParamID kYAxisId = 204000014;

// One processor serves the whole suite, while each test builds its own page, so anything a test
// changes in the processor is still there for the next one unless the test or the destructor puts
// it back. PageFixture comes first among the bases, so it is constructed before the test base and
// is still alive while this class's destructor runs.
struct SpectralOscPageTest : PageFixture, ::testing::Test
{
    // The calls on the DSP follow the VST3 order: setup, then active, then processing. The block
    // size of 64 given here has to agree with the block member and with the beginBlock(64) calls.
    static void SetUpTestSuite()
    {
        startProcessor();
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 44100.0};
        suiteProcessor->dsp->setupProcessing(setup);
        suiteProcessor->dsp->setActive(true);
        suiteProcessor->dsp->setProcessing(true);
        folder = new fs::path(testsupport::scratchDir("norva_spectral_page_"));
        fs::create_directories(*folder);
        // Half a second at 44100 Hz gives 22050 frames, the count the first test expects from both
        // soxi and the display.
        const std::string tone = "sox -n -r 44100 -b 16 -c 1 '" + (*folder / "tone.wav").string() +
                                 "' synth 0.5 sine 1000 2>/dev/null";
        // A result other than 0, for instance because sox cannot be run, ends the suite's setup
        // here.
        ASSERT_EQ(std::system(tone.c_str()), 0);
        // A filter table of 256 frames of 2048 samples, and one of 3 frames.
        for (auto [name, frames] : {std::pair{"table256.wav", 256}, {"table3.wav", 3}}) {
            // The "s" after the number makes sox count samples instead of seconds: 256 * 2048 =
            // 524288 samples for the first table and 3 * 2048 = 6144 for the second, so both
            // divide into whole frames of 2048.
            const std::string command = "sox -n -r 44100 -b 16 -c 1 '" + (*folder / name).string() +
                                        "' synth " + std::to_string(frames * 2048) + "s sine 441 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    }
    // Undoes the setup in reverse: processing stops before the processor is made inactive, and
    // both happen before stopProcessor(), since they still go through suiteProcessor.
    static void TearDownTestSuite()
    {
        fs::remove_all(*folder);
        delete folder;
        suiteProcessor->dsp->setProcessing(false);
        suiteProcessor->dsp->setActive(false);
        stopProcessor();
    }

    // Builds a page of two nested controllers: OscController around the outer view and
    // SpectralOscController around the "SpectralPanel" template. The positions matter to the
    // tests: the spectrogram is 400 wide and 100 high, so one pixel of vertical drag is 0.01 of a
    // value.
    SpectralOscPageTest()
    {
        UIDescriptionBuilder builder;
        // The names tie the template's control-tag attributes to the numbers the controllers use.
        // The table button test later finds its button through kOpenCurveEditTag.
        builder.tag("Content", OscTypeController::kContentMenuTag)
            .tag("CurveEdit", SpectralOscController::kOpenCurveEditTag)
            .tpl("Page", view("CViewContainer")
                             .size(400, 300)
                             .sub("OscController0")
                             .add(view("CViewContainer").size(400, 300).attr("template", "SpectralPanel")))
            .tpl(
                "SpectralPanel",
                view("CViewContainer")
                    .size(400, 300)
                    .sub("SpectralOscController")
                    .add(view("VellAdvancedOptionMenu").at(0, 0).size(120, 16).attr("control-tag", "Content"))
                    .add(view("VellOnOffButton").at(130, 0).size(16, 16).attr("control-tag", "CurveEdit"))
                    .add(view("SpectrogramDisplay").at(0, 50).size(400, 100))
                    .add(view("CView").at(0, 160).size(100, 60).attr("custom-view-name", "FilterDisplay"))
                    .add(view("VellRockerSwitch")
                             .at(0, 230)
                             .size(100, 16)
                             .attr("uidesc-label", "FilterRocker")));
        // Slot 0 is initialised and the resulting messages are polled before the page is built, so
        // that the new controller does not start from what the previous test left in the shared
        // processor.
        processor.controller().initModule("Oscillator", 0);
        poll();
        build(builder, [this](std::string_view, IController* parent) -> IController* {
            osc = new OscController(parent, &processor.controller(), &description, &harness.runLoop(), 0);
            page = osc;
            return osc;
        });
        // The type has to be spectral before the page is asked for below. If the cast then yields
        // null, display stays null too; the constructor still finishes, and the first test reports
        // it with its assertions.
        osc->setParamPlainValue(OscController::kParamType, kOsc_Spectral);
        forwarder = std::make_unique<osc_test::PageMessageForwarder>(processor.controller(), osc);
        spectral = dynamic_cast<SpectralOscController*>(osc->getTypePage(kOsc_Spectral));
        display = spectral ? spectral->getDisplay() : nullptr;
        // The sample is loaded before the undo history and the recorded host calls are cleared.
        // Tests that check canUndo() or gesture() depend on this order, as they would otherwise
        // see traces of the setup.
        load("tone.wav");
        undo().clear();
        clearCalls();
    }
    // Cleans up even when an assertion ended the test early: otherRoot is non-null here if the
    // test for oscillator C stopped before removing its panel. The X|Y control is switched off
    // again because tests start from it being hidden, and the history is cleared last, after the
    // slot has been initialised.
    ~SpectralOscPageTest() override
    {
        if (otherRoot)
            harness.frame().removeView(otherRoot, true);
        if (spectral)
            spectral->setParamNormalized(SpectralOscController::kShowXYTag, 0.0);
        processor.controller().initModule("Oscillator", 0);
        poll();
        undo().clear();
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    void set(vst3::ParamID id, double value) { processor.controller().setParamNormalized(id, value); }
    // Converts through the parameter's own mapping, so tests can write mode numbers such as 1.0 or
    // a kYAxis constant directly. With an unknown ID the assertion leaves this helper alone, and
    // the calling test carries on with a recorded failure.
    void setPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* p = processor.controller().getParameterObject(id);
        ASSERT_NE(p, nullptr) << id;
        processor.controller().setParamNormalized(id, p->toNormalized(plain));
    }
    double valueOf(vst3::ParamID id) { return processor.controller().getParamNormalized(id); }
    // Asks for the messages first and then fires the idle loop, which delivers them. Loads, and
    // the undo of a load, need this call before their result can be checked.
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    // Each block is 64 frames, about 1.45 ms. The process(400) calls in the tests therefore run
    // 25600 frames, or roughly 0.58 s, which has to be long enough for a released voice to end.
    void process(int32_t blocks = 1)
    {
        for (int32_t i = 0; i < blocks; ++i) {
            block.beginBlock(64);
            processor.dsp->process(block.data());
        }
    }
    // One block with a key pressed or released.
    void key(int16_t note, bool on)
    {
        // The event goes into a block that is processed right here, so after key() returns the
        // processor has already seen the note and no extra process() is needed to deliver it.
        block.beginBlock(64);
        vst3::Event e = on ? notetest::noteOn(note) : notetest::noteOff(note);
        block.inputEvents().addEvent(e);
        processor.dsp->process(block.data());
        // Empties the list so that the blocks run later by process() do not carry the same note
        // event again.
        block.inputEvents().clear();
    }
    // Reads the count from the data shared with the DSP, so it reflects the blocks processed so
    // far. Tests run process() or key() before they rely on it.
    int32_t voices() const { return processor.controller().getDSPSharedData()->status->activeVoices; }
    // Loading takes three steps: the request, the poll that brings the answer back, and the
    // refresh that makes the display take up the new sample. The check of spectral matters because
    // the constructor calls this even when the page was not found.
    void load(const char* name)
    {
        const std::string path = (*folder / name).string();
        processor.controller().messageSender().sendLoadTable(kOsc_Spectral, 0, path.c_str(), 0, false, false,
                                                             true, true, 0);
        poll();
        if (spectral)
            spectral->refreshDisplayFromSample();
    }
    // The point arrives by value, so converting it to frame coordinates leaves the caller's copy
    // alone. owned() takes over the reference that createContextMenu() returns, which frees the
    // menu with the pointer.
    SharedPointer<COptionMenu> menuAt(CView* view, CPoint where)
    {
        view->localToFrame(where);
        return owned(spectral->createContextMenu(view, where, CButtonState(kRButton)));
    }
    SharedPointer<COptionMenu> displayMenu() { return menuAt(display, CPoint(100, 100)); }
    static bool has(COptionMenu* menu, const std::string& title)
    {
        return osc_test::itemOf(menu, title) != nullptr;
    }
    void choose(COptionMenu* in, const std::string& title) { osc_test::chooseItem(in, title); }
    // A modulation source dropped on the cursor's box (1 X, 2 Y, 3 both); whether it was taken.
    bool dropOnBox(int32_t source, int32_t box)
    {
        const auto bytes = ModSourceDragInfo::encode(source);
        auto package =
            makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
        // The drag enters near the left edge of the display and then moves onto the cursor,
        // because the drop boxes get their rectangles only when the source comes to the cursor.
        const CPoint p = display->cursorPoint();
        display->dragEnter({package, CPoint(5, 55), {}});
        display->dragMove({package, p, {}});
        // The rectangles must be read after the move onto the cursor; before it they are empty and
        // their centre would be no valid target.
        const CRect target = box == XYSampleDisplay::kBoxX   ? display->getXBox()
                             : box == XYSampleDisplay::kBoxY ? display->getYBox()
                                                             : display->getXYBox();
        display->dragMove({package, target.getCenter(), {}});
        EXPECT_EQ(display->getHoveredDropBox(), box);
        return display->drop({package, target.getCenter(), {}});
    }
    // Collects a (main source, destination) pair for each of the 64 modulation slots that has a
    // destination. Sorting makes the result independent of the slots the routes landed in, so a
    // test can compare it with a list ordered by source number.
    std::vector<std::pair<int32_t, vst3::ParamID>> routes()
    {
        poll();
        std::vector<std::pair<int32_t, vst3::ParamID>> list;
        const NorvaDSPSharedData* shared = processor.controller().getDSPSharedData();
        for (int32_t slot = 0; slot < 64; ++slot) {
            const vst3::ParamID id = processor.controller().getModSlotDestinationID(slot);
            if (id != kNoParamID)
                list.emplace_back(modSlotRouting(shared, slot).main, id);
        }
        std::sort(list.begin(), list.end());
        return list;
    }

    // Static because the folder belongs to the suite: the files are made once and read by many
    // tests. It is allocated in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline fs::path* folder = nullptr;
    vst3::HostProcessData block{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, 64};
    OscController* osc = nullptr;
    std::unique_ptr<osc_test::PageMessageForwarder> forwarder;
    SpectralOscController* spectral = nullptr;
    SpectrogramDisplay* display = nullptr;
    // A second slot's panel, for the tests that need one.
    vst3::IPtr<OscController> otherOsc;
    CViewContainer* otherRoot = nullptr;
};

TEST_F(SpectralOscPageTest, TheSampleShowsWithItsHandlesAndTheCursorWhenAsked)
{
    ASSERT_NE(spectral, nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_NE(spectral->getFilterDisplay(), nullptr);
    EXPECT_EQ(testsupport::soxi("-s", (*folder / "tone.wav").string()), "22050");
    EXPECT_EQ(display->getFrameCount(), 22050);
    EXPECT_FALSE(display->anyAxisEnabled()) << "the X|Y control is hidden by default";
    // There are two ways to make the cursor appear. Manual mode shows it and hides the markers;
    // after manual mode is off again, the kShowXYTag setting below brings it up by itself.
    setPlain(kManualId, 1.0);
    EXPECT_TRUE(display->isXEnabled());
    EXPECT_FALSE(display->getMarkersVisible()) << "manual position mode hides the markers";
    EXPECT_EQ(display->getSliceMode(), 0);
    setPlain(kManualId, 0.0);
    EXPECT_TRUE(display->getMarkersVisible());
    spectral->setParamNormalized(SpectralOscController::kShowXYTag, 1.0);
    EXPECT_TRUE(display->isXEnabled());
}

TEST_F(SpectralOscPageTest, ADragWhileSilentPlaysNote60AndTurnsManualModeOnForItsDuration)
{
    // The cursor is shown through the setting and not through manual mode, since the drag must
    // find manual mode off in order to switch it on for a while.
    spectral->setParamNormalized(SpectralOscController::kShowXYTag, 1.0);
    setPlain(kYAxisId, SpectralOscState::kYAxisSpectralWarp);
    set(kPositionId, 0.25);
    set(kWarpId, 0.5);
    ASSERT_TRUE(display->isYEnabled());
    // No voice may sound before the press, as that is the condition for the preview note. Clearing
    // the calls afterwards limits gesture() to what the drag itself sends.
    process(2);
    ASSERT_EQ(voices(), 0);
    clearCalls();
    const CPoint from = display->cursorPoint();
    harness.mouseDown(from);
    EXPECT_TRUE(spectral->isPreviewNoteStarted());
    process(2);
    EXPECT_EQ(voices(), 1) << "the preview note sounds";
    harness.mouseMove(from + CPoint(40, -20));
    harness.mouseUp(from + CPoint(40, -20));
    EXPECT_FALSE(spectral->isPreviewNoteStarted());
    // The plot is 92.5 % of the 400 px view, or 370 px, so 40 px to the right add 40 / 370 = 0.108
    // to the position. Vertically 20 px up on a height of 100 add 0.2 to the warp, from 0.5 to
    // 0.7.
    EXPECT_NEAR(valueOf(kPositionId), 0.25 + 40.0 / 370.0, 1e-6);
    EXPECT_NEAR(valueOf(kWarpId), 0.7, 1e-6);
    // The mode is private: the host hears its two gestures, the processor the values.
    EXPECT_EQ(gesture(kManualId), "begin end begin end");
    EXPECT_EQ(processor.plain(kManualId), 0.0);
    // The first 13 characters are exactly "begin perform". Checking only the start and the end
    // leaves open how many values the drag sends in between.
    EXPECT_EQ(gesture(kPositionId).substr(0, 13), "begin perform");
    EXPECT_EQ(gesture(kPositionId).substr(gesture(kPositionId).size() - 3), "end");
    process(400);
    EXPECT_EQ(voices(), 0) << "released at the end of the drag";

    // With manual mode already on, the drag leaves it alone.
    setPlain(kManualId, 1.0);
    clearCalls();
    harness.drag(display->cursorPoint(), display->cursorPoint() + CPoint(10, 0), 1);
    EXPECT_EQ(gesture(kManualId), "");
    EXPECT_EQ(processor.plain(kManualId), 1.0);
}

TEST_F(SpectralOscPageTest, NoPreviewNoteWhileAVoiceSounds)
{
    // Manual mode is used here just to have a cursor to press on. The held key 64 must already
    // count as a voice when the mouse goes down.
    setPlain(kManualId, 1.0);
    key(64, true);
    process(1);
    ASSERT_GE(voices(), 1);
    harness.mouseDown(display->cursorPoint());
    EXPECT_FALSE(spectral->isPreviewNoteStarted());
    harness.mouseUp(display->cursorPoint());
    key(64, false);
    // The voice is run out, because the processor is shared and a later test asserts that no voice
    // is active.
    process(400);
}

TEST_F(SpectralOscPageTest, WithoutAYAxisTheDragMovesPositionOnlyAndYStaysInTheMiddle)
{
    setPlain(kManualId, 1.0);
    setPlain(kYAxisId, SpectralOscState::kYAxisNone);
    EXPECT_FALSE(display->isYEnabled());
    EXPECT_DOUBLE_EQ(display->getCursorY(), 0.5);
    const double warp = valueOf(kWarpId);
    // The upward part of this drag, 30 px, would add 0.3 to a Y parameter. With no Y axis chosen
    // it must change neither the warp nor the cursor's height.
    harness.drag(display->cursorPoint(), display->cursorPoint() + CPoint(20, -30), 2);
    EXPECT_DOUBLE_EQ(valueOf(kWarpId), warp);
    EXPECT_DOUBLE_EQ(display->getCursorY(), 0.5);
    EXPECT_FALSE(has(displayMenu().get(), "Modulate Y:"));
    EXPECT_TRUE(has(displayMenu().get(), "Modulate X:"));

    // With the Y axis on Freq Lo the drag moves Position and FreqLo, and the Lo line follows.
    setPlain(kYAxisId, SpectralOscState::kYAxisSpectralFreqLo);
    set(kFreqLoId, 0.3);
    // Taken after FreqLo was set to 0.3, so the comparison below shows the effect of the drag
    // alone: 50 px up on a height of 100 take FreqLo from 0.3 to 0.8, and the lower bin has to
    // rise with it.
    const int32_t before = display->getSettings().loBin;
    const CPoint from = display->cursorPoint();
    harness.drag(from, from + CPoint(0, -50), 2);
    EXPECT_NEAR(valueOf(kFreqLoId), 0.8, 1e-6);
    EXPECT_GT(display->getSettings().loBin, before);
    EXPECT_DOUBLE_EQ(display->getFreqLoValue(), valueOf(kFreqLoId));
}

TEST_F(SpectralOscPageTest, TheViewsMenuInBothModes)
{
    auto menu = displayMenu();
    EXPECT_TRUE(has(menu.get(), "Show X|Y Control"));
    EXPECT_TRUE(has(menu.get(), "Show Waveform Display"));
    EXPECT_EQ(osc_test::titlesOf(menu.get())[2], "Show Waveform Display");
    EXPECT_FALSE(has(menu.get(), "Y Axis")) << "the control is hidden";

    // In manual mode the cursor is shown anyway, so the entry for showing it disappears and the
    // choice of the Y axis takes its place in the menu.
    setPlain(kManualId, 1.0);
    menu = displayMenu();
    EXPECT_FALSE(has(menu.get(), "Show X|Y Control"));
    EXPECT_FALSE(has(menu.get(), "Snap to Loop")) << "no snapping in manual mode";
    CMenuItem* axis = osc_test::itemOf(menu.get(), "Y Axis");
    ASSERT_NE(axis, nullptr);
    const std::vector<std::string> expected{
        "None", "Volume", "Warp", "Warp 2", "Spec Flt Cutoff", "Spec Flt Wet/Dry", "Freq Lo", "Freq Hi"};
    EXPECT_EQ(osc_test::titlesOf(axis->getSubmenu()), expected);
    // The choice has to reach the processor's parameter, and since an axis is now assigned, the
    // menu opened next offers modulation for Y as well as X.
    choose(axis->getSubmenu(), "Spec Flt Wet/Dry");
    EXPECT_EQ(processor.plain(kYAxisId), SpectralOscState::kYAxisSpectralSpecFltWetDry);
    EXPECT_TRUE(has(displayMenu().get(), "Modulate Y:"));
    EXPECT_TRUE(has(displayMenu().get(), "Modulate X:"));

    // Right-click in the handle column: the Lo/Hi menu.
    const CRect v = display->getViewSize();
    // The handle column is the right 7.5 % of the view, 30 px here, so a point 5 px from the right
    // edge lies well inside it.
    auto loHi = menuAt(display, CPoint(v.right - 5, v.top + 10));
    const std::vector<std::string> loHiTitles{"A Low/High", "Smooth", "Post Warp"};
    EXPECT_EQ(osc_test::titlesOf(loHi.get()), loHiTitles);
    choose(loHi.get(), "Smooth");
    EXPECT_TRUE(display->getSettings().smoothLimits);
}

TEST_F(SpectralOscPageTest, AnLFODroppedOnBothAxesIsOneUndoStep)
{
    setPlain(kManualId, 1.0);
    setPlain(kYAxisId, SpectralOscState::kYAxisOscVolume);
    ASSERT_TRUE(dropOnBox(41, XYSampleDisplay::kBoxXY));
    // The drop gives two routes with different sources: the dropped source 41 goes to the Y
    // parameter, and source 8 to the position on X. The list is in the sorted order that routes()
    // returns.
    const std::vector<std::pair<int32_t, vst3::ParamID>> expected{{8, kPositionId}, {41, kVolumeId}};
    EXPECT_EQ(routes(), expected);
    // A single undo has to remove both routes; if each axis made its own step, one of them would
    // remain.
    undo().undo();
    EXPECT_TRUE(routes().empty()) << "one step";
}

TEST_F(SpectralOscPageTest, ModulationRangesAreNotClamped)
{
    setPlain(kManualId, 1.0);
    set(kPositionId, 0.5);
    // Two different sources go to the same axis, so that their ranges add up and can pass the end
    // of the parameter's range.
    ASSERT_TRUE(dropOnBox(6, XYSampleDisplay::kBoxX));
    ASSERT_TRUE(dropOnBox(7, XYSampleDisplay::kBoxX));
    poll();
    int32_t n = 0;
    for (int32_t slot = 0; slot < 64; ++slot)
        if (processor.controller().getModSlotDestinationID(slot) == kPositionId) {
            // Parameters of neighbouring modulation slots are 1000 apart, so slot 3, for example,
            // has the offset 3000. The post-increment of n gives the first slot found 1.0 in the
            // last parameter and the second slot 0.0, while counting the slots for the assertion
            // after the loop.
            const auto base = static_cast<vst3::ParamID>(slot) * 1000;
            set(6000000 + base, 1.0);
            set(6000001 + base, 1.0);
            set(106000004 + base, n++ == 0 ? 1.0 : 0.0);
        }
    ASSERT_EQ(n, 2);
    // key() processes a block, so a voice is sounding when animate() reads the modulation.
    key(60, true);
    spectral->animate();
    EXPECT_DOUBLE_EQ(display->getXModulation().low, 0.0);
    // The upper end of 2.0 lies beyond the normalized maximum of 1; a clamped range would end at
    // 1.0.
    EXPECT_DOUBLE_EQ(display->getXModulation().high, 2.0);
    key(60, false);
    process(400);
}

TEST_F(SpectralOscPageTest, HandleDragsEditFreqLoAndFreqHi)
{
    set(kFreqLoId, 0.2);
    set(kFreqHiId, 0.8);
    const CRect low = display->getMarkerRect(SpectrogramDisplay::kLowMarker, false);
    clearCalls();
    // 20 px up on the plot height of 100 raise FreqLo by 0.2, from 0.2 to 0.4, while FreqHi stays
    // where it is because Alt is not held.
    harness.drag(low.getCenter(), low.getCenter() - CPoint(0, 20), 2);
    EXPECT_NEAR(valueOf(kFreqLoId), 0.4, 1e-6);
    EXPECT_NEAR(valueOf(kFreqHiId), 0.8, 1e-6);
    ASSERT_TRUE(undo().canUndo()) << "the drag is an edit";
    undo().undo();
    EXPECT_NEAR(valueOf(kFreqLoId), 0.2, 1e-6);
    // The redo brings FreqLo back to 0.4, the starting value for the Alt drag that follows.
    undo().redo();

    clearCalls();
    // The handle has moved with its value, so its rectangle is read again. With Alt, 10 px down
    // lower both values by 0.1: 0.4 to 0.3 and 0.8 to 0.7.
    const CRect again = display->getMarkerRect(SpectrogramDisplay::kLowMarker, false);
    harness.mouseDown(again.getCenter());
    harness.mouseMove(again.getCenter() + CPoint(0, 10), ModifierKey::Alt);
    harness.mouseUp(again.getCenter() + CPoint(0, 10), ModifierKey::Alt);
    EXPECT_NEAR(valueOf(kFreqLoId), 0.3, 1e-6);
    EXPECT_NEAR(valueOf(kFreqHiId), 0.7, 1e-6) << "the other handle follows";
}

TEST_F(SpectralOscPageTest, TheCurveFilterAndTheTableMenu)
{
    auto menu = spectral->createFilterTableMenu();
    ASSERT_GE(menu->getNbEntries(), 2);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "Curve Filter");
    EXPECT_TRUE(menu->getEntry(0)->isChecked());
    EXPECT_TRUE(menu->getEntry(1)->isSeparator());
    // The curve filter chosen again: no message, no step.
    choose(menu.get(), "Curve Filter");
    EXPECT_FALSE(undo().canUndo());

    // A curve that renders to 0.5 everywhere shows a wet/dry of 0 on the spectrogram.
    auto* state = const_cast<SpectralOscState*>(spectral->getSpectralState());
    set(kWetId, 0.75);
    // The triangle is the counterpart to the constant curve: it is not neutral, so the spectrogram
    // receives the wet value of 0.75 unchanged. Each new curve is followed by animate(), after
    // which the display's settings are compared.
    LFOCurveData curve;
    curve.resetToTriangle(false);
    state->setFilterCurve(curve);
    spectral->animate();
    EXPECT_FALSE(spectral->isCurveNeutral());
    EXPECT_FLOAT_EQ(display->getSettings().filterWet, 0.75f);
    curve.resetToConstant();
    state->setFilterCurve(curve);
    spectral->animate();
    EXPECT_TRUE(spectral->isCurveNeutral());
    // kWetId was not touched in between; it is the flat curve alone that turns the displayed wet
    // value from 0.75 into 0.
    EXPECT_EQ(display->getSettings().filterWet, 0.0f);
    EXPECT_TRUE(spectral->getFilterDisplay()->getDrawCurve());
}

TEST_F(SpectralOscPageTest, ATableIsScannedByTheCutoffUpToItsLastRow)
{
    spectral->loadFilterTable((*folder / "table256.wav").string());
    poll();
    ASSERT_TRUE(spectral->hasFilterTable()) << spectral->getSpectralState()->loadError();
    EXPECT_EQ(spectral->getSpectralState()->frameCount(), 256);
    ASSERT_TRUE(undo().canUndo());
    set(kShiftId, 1.0);
    const float* row = spectral->currentTableRow();
    // Rows count from 0, so a cutoff of 1.0 must give row 255, which begins at sample 255 * 2048 =
    // 522240. Row 256 would start just past the end of the table.
    EXPECT_EQ(row, spectral->getSpectralState()->frames() + 255 * 2048);
    spectral->animate();
    EXPECT_FALSE(spectral->getFilterDisplay()->getDrawCurve());
    // With a table the cutoff selects the row and does not also shift the filter, so the display's
    // shift is 0 although kShiftId stands at 1.0.
    EXPECT_EQ(display->getSettings().filterShift, 0.0f);
    // The same table again: nothing; the curve filter: one step whose undo reloads the table.
    undo().clear();
    spectral->loadFilterTable((*folder / "table256.wav").string());
    EXPECT_FALSE(undo().canUndo());
    auto menu = spectral->createFilterTableMenu();
    EXPECT_FALSE(menu->getEntry(0)->isChecked());
    choose(menu.get(), "Curve Filter");
    poll();
    EXPECT_FALSE(spectral->hasFilterTable());
    // The undo only requests the table again; the poll after it brings the frames back, so the
    // count cannot be checked earlier.
    undo().undo();
    poll();
    EXPECT_EQ(spectral->getSpectralState()->frameCount(), 256);
    // Gives the table up at the end, as the processor lives on into the next test.
    spectral->loadFilterTable({});
    poll();
}

TEST_F(SpectralOscPageTest, ShowingTheWaveformStripRelaysTheHandles)
{
    const double before = display->getMarkerRect(SpectrogramDisplay::kLowMarker, false).bottom;
    spectral->setParamNormalized(SpectralOscController::kShowWaveformTag, 1.0);
    EXPECT_TRUE(display->getShowWaveformStrip());
    // The strip takes 18 px off the bottom of the plot. The display spans 50 to 150, so the plot
    // now ends at 132, and the handles must be laid out again for the smaller height.
    EXPECT_DOUBLE_EQ(display->getPlotRect().bottom, display->getViewSize().bottom - 18.0);
    EXPECT_NE(display->getMarkerRect(SpectrogramDisplay::kLowMarker, false).bottom, before);
    spectral->setParamNormalized(SpectralOscController::kShowWaveformTag, 0.0);
}

TEST_F(SpectralOscPageTest, TheLoHiMenuOfOscillatorCSaysC)
{
    processor.controller().initModule("Oscillator", 2);
    // adopt() takes over the reference that new created, so the fixture's pointer holds the
    // controller for as long as the panel needs it.
    otherOsc = vst3::IPtr<OscController>::adopt(
        new OscController(nullptr, &processor.controller(), &description, &harness.runLoop(), 2));
    otherOsc->setParamPlainValue(OscController::kParamType, kOsc_Spectral);
    CView* view = description.createView("SpectralPanel", otherOsc.get());
    ASSERT_NE(view, nullptr) << description.getCreateError();
    otherRoot = view->asViewContainer();
    harness.add(otherRoot);
    auto* pageC = dynamic_cast<SpectralOscController*>(otherOsc->getTypePage(kOsc_Spectral));
    ASSERT_NE(pageC, nullptr);
    SpectrogramDisplay* displayC = pageC->getDisplay();
    ASSERT_NE(displayC, nullptr);
    const CRect v = displayC->getViewSize();
    // The strip is the right 7.5 % of the view: 30 px of 400.
    auto inside = owned(pageC->createContextMenu(displayC, CPoint(v.right - 29, v.top + 10), {}));
    ASSERT_TRUE(inside);
    EXPECT_EQ(osc_test::titlesOf(inside.get()),
              (std::vector<std::string>{"C Low/High", "Smooth", "Post Warp"}));
    EXPECT_FALSE(inside->getEntry(0)->isEnabled());
    auto outside = owned(pageC->createContextMenu(displayC, CPoint(v.right - 31, v.top + 10), {}));
    ASSERT_TRUE(outside);
    EXPECT_NE(osc_test::titlesOf(outside.get()).front(), "C Low/High");
    // The view goes before the controller it was created with. Setting otherRoot to null keeps the
    // destructor from removing the same view a second time.
    harness.frame().removeView(otherRoot, true);
    otherRoot = nullptr;
    otherOsc = vst3::IPtr<OscController>();
    // The fixture's destructor initialises slot 0 only, so slot 2 is put back here.
    processor.controller().initModule("Oscillator", 2);
}

TEST_F(SpectralOscPageTest, WithATableTheCurveButtonOpensTheTableMenuAndCurveFilterUndoesEmbedded)
{
    const std::string table = (*folder / "table3.wav").string();
    // The last argument asks for an embedded table, which the assertion on tableEmbedded()
    // confirms. That flag is what the undo at the end has to restore along with the path.
    processor.controller().messageSender().sendLoadSpectralFilterTable(0, table.c_str(), true);
    poll();
    ASSERT_TRUE(spectral->hasFilterTable());
    ASSERT_TRUE(spectral->getSpectralState()->tableEmbedded());
    undo().clear();

    // The button opens the menu instead of the curve editor; "Curve Filter" drops the table.
    CControl* button = nullptr;
    // Looks for the button among the views the page's controller knows, by its tag, since the
    // fixture keeps no pointer to it.
    for (CView* view : spectral->getViews())
        if (auto* control = dynamic_cast<CControl*>(view);
            control && control->getTag() == SpectralOscController::kOpenCurveEditTag)
            button = control;
    ASSERT_NE(button, nullptr);
    // The value is set and the controller is then told by hand, which stands for a click. It must
    // put the value back to 0, so that the button does not look pressed while a table is in use.
    button->setValue(1.f);
    spectral->valueChanged(button);
    EXPECT_EQ(button->getValue(), 0.f) << "the editor stays closed";
    ASSERT_TRUE(harness.chooseMenuItem({"Curve Filter"}));
    poll();
    EXPECT_FALSE(spectral->hasFilterTable());
    // The history was cleared after the table was loaded, so a size of 1 means that dropping the
    // table made exactly one step.
    ASSERT_EQ(undo().size(), 1u);
    undo().undo();
    poll();
    EXPECT_TRUE(spectral->hasFilterTable());
    EXPECT_EQ(spectral->getSpectralState()->tablePath(), table);
    EXPECT_TRUE(spectral->getSpectralState()->tableEmbedded()) << "the table comes back embedded";
    spectral->loadFilterTable({});
    poll();
}

}  // namespace spectral_osc_page_test
