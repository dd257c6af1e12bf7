// The sample page under its module page on a controller connected to a processor, oscillator A
// playing sox-made WAVs: marker gestures as host edits, the linked loop values, the view's menu
// (snap items, slicing, root notes), sample edits and their undo read back from the processor,
// trim, exclusive auto-sync, the playhead without notes, mono and stereo, and the module page's
// loop marker clamp and crossfade preview.
#include "tests/Controller/ControllerPair.h"
#include "tests/GUI/Osc/OscTypePageSupport.h"
#include "tests/GUI/Osc/PageMessageForwarder.h"
#include "tests/GUI/PageFixture.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/RiffCommentAndCues.h"

#include "sdk/gui/runloop/PollRunLoop.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/SampleOscController.h"
#include "support/ScratchDir.h"
#include "support/Soxi.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace sample_osc_page_test {

using namespace vgui;
using page_test::PageFixture;
namespace fs = std::filesystem;

// These ids address the controller's parameters directly, so a test can set up or read a value
// without going through a view.
constexpr vst3::ParamID kStartId = 1000010;
constexpr vst3::ParamID kEndId = 1000011;
constexpr vst3::ParamID kLoopStartId = 1000017;
constexpr vst3::ParamID kLoopEndId = 1000018;
constexpr vst3::ParamID kLoopModeId = 1000020;
constexpr vst3::ParamID kLoopStartLinkId = 1000021;
constexpr vst3::ParamID kLinkLoopLengthId = 101000052;
constexpr vst3::ParamID kSliceModeId = 101000047;
constexpr vst3::ParamID kSnapModeId = 450000007;
constexpr vst3::ParamID kAutoSyncId = 450000006;
// Exactly 1000 above kAutoSyncId: the same setting on a second oscillator, which the auto-sync
// test uses as the rival.
constexpr vst3::ParamID kAutoSyncBId = 450001006;

// One processor and controller serve the whole suite, while the page and its views are rebuilt for
// each test. State left in the controller therefore leaks into the next test unless the
// destructor, or the test itself, puts it back.
struct SampleOscPageTest : PageFixture, ::testing::Test
{
    // Runs once before the first test. The processor has to be up before a fixture is constructed,
    // because the constructor builds its page on the processor's controller.
    static void SetUpTestSuite()
    {
        startProcessor();
        folder = new fs::path(testsupport::scratchDir("norva_sample_page_"));
        fs::create_directories(*folder);
        for (const char* channels : {"1", "2"}) {
            const fs::path path = *folder / (std::string("tone") + channels + ".wav");
            // Half a second at 44100 Hz gives 22050 frames, the length the tests compare against
            // and use to convert slices to frames. The quotes keep a scratch path with spaces in
            // one piece for the shell.
            const std::string command = "sox -n -r 44100 -b 16 -c " + std::string(channels) + " '" +
                                        path.string() + "' synth 0.5 sine 220 2>/dev/null";
            // A non-zero status means sox is missing or failed. Stopping here names the cause,
            // instead of letting each load fail later for no visible reason.
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    }
    // The files go first, while the path object that names them still exists.
    static void TearDownTestSuite()
    {
        fs::remove_all(*folder);
        delete folder;
        stopProcessor();
    }

    // Builds the smallest tree that yields a sample page: an outer view bound to the oscillator
    // controller, holding an inner view bound to the sample controller with a content menu and a
    // display. The display covers x 0 to 400 and y 50 to 150, which the pixel distances in the
    // drag tests rely on.
    SampleOscPageTest()
    {
        UIDescriptionBuilder builder;
        builder.tag("Content", OscTypeController::kContentMenuTag)
            .tpl("Page", view("CViewContainer")
                             .size(400, 300)
                             .sub("OscController0")
                             .add(view("CViewContainer")
                                      .size(400, 200)
                                      .sub("SampleOscController")
                                      .add(view("VellAdvancedOptionMenu")
                                               .at(0, 0)
                                               .size(120, 16)
                                               .attr("control-tag", "Content"))
                                      .add(view("SampleDisplay").at(0, 50).size(400, 100))));
        // Looping is off before the views are built, so a test that drags loop markers has to
        // switch it on itself.
        setNormalized(kLoopModeId, 0.0);
        // Called when the description reaches the outer sub-controller. The new controller is
        // handed to the view tree and also kept in osc and page, so the tests can address it
        // directly.
        build(builder, [this](std::string_view, IController* parent) -> IController* {
            osc = new OscController(parent, &processor.controller(), &description, &harness.runLoop(), 0);
            page = osc;
            return osc;
        });
        // Selects the sample type first, so the type page fetched below belongs to the active
        // oscillator type.
        osc->setParamPlainValue(OscController::kParamType, kOsc_Sample);
        forwarder = std::make_unique<osc_test::PageMessageForwarder>(processor.controller(), osc);
        // A failed cast leaves samplePage null and display null with it. The constructor then
        // still completes, and the first test's assertions report the problem.
        samplePage = dynamic_cast<SampleOscController*>(osc->getTypePage(kOsc_Sample));
        display = samplePage ? samplePage->getSampleDisplay() : nullptr;
        // Steps and host calls recorded during the setup are dropped, so a test counts only what
        // it causes.
        undo().clear();
        clearCalls();
    }
    // Undoes what a test did to the shared controller. The body runs while the forwarder member is
    // still alive, so messages the poll brings back still have a receiver.
    ~SampleOscPageTest() override
    {
        processor.controller().initModule("Oscillator", 0);
        poll();  // the reset reaches the processor before the next test loads
        // These settings are put back one by one in addition to the module reset. A snap or
        // auto-sync left on would change how the next test's drags and toggles behave.
        for (vst3::ParamID id : {kSnapModeId, kAutoSyncId, kAutoSyncBId})
            processor.controller().setParamNormalized(id, 0.0);
        undo().clear();
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // Changes the controller's value only. The processor's own copy stays as it was, which is why
    // the trim test sets start and end there as well.
    void setNormalized(vst3::ParamID id, double value)
    {
        processor.controller().setParamNormalized(id, value);
    }
    double valueOf(vst3::ParamID id) { return processor.controller().getParamNormalized(id); }
    // One round trip: the request asks the processor for its pending messages, and firing the idle
    // loop lets it answer. Until this has run, the page still shows the state from before a load,
    // edit or undo.
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    void load(const char* name) { loadPath(*folder / name); }
    // Loads straight through the message sender, bypassing the page's loadTable and the undo step
    // that goes with it. The order matters: send, poll for the loaded sample, then let the display
    // take it over.
    void loadPath(const fs::path& file)
    {
        // Held in a local so that the pointer from c_str stays valid for the whole call.
        const std::string path = file.string();
        processor.controller().messageSender().sendLoadTable(kOsc_Sample, 0, path.c_str(), 0, false, false,
                                                             true, true, 0);
        poll();
        samplePage->refreshDisplayFromSample();
    }
    // A step of the content rocker.
    void step(float direction)
    {
        // Stands in for the rocker control: it carries the content menu's tag, and its value is
        // the direction, 1 for forward and -1 for back.
        CTagUpdate update(OscTypeController::kContentMenuTag, direction);
        samplePage->valueChanged(&update);
        poll();
    }
    // Reads the edits as the page knows them, so poll first after a change. If there are none to
    // read, the expectation records a failure and the test goes on with whatever params holds.
    SampleEditParams edits()
    {
        SampleEditParams params;
        EXPECT_TRUE(samplePage->getSampleEditParams(params));
        return params;
    }
    // The view's context menu.
    SharedPointer<COptionMenu> menu() { return owned(samplePage->createContextMenu(display, {}, {})); }
    void choose(COptionMenu* in, const std::string& title) { osc_test::chooseItem(in, title); }
    // The window point over a marker's flag.
    CPoint flagOf(int32_t marker) const
    {
        // Even marker numbers are hit six pixels left of the rectangle's centre, odd ones six
        // pixels right. With a centre at x 100, marker 2 gives 94 and marker 3 gives 106.
        return display->getMarkerRect(marker, false).getCenter() + CPoint(marker % 2 == 0 ? -6 : 6, 0);
    }

    // Created once by the suite setup and shared by the tests, so a file a test writes here stays
    // until the test or the suite teardown removes it.
    static inline fs::path* folder = nullptr;
    OscController* osc = nullptr;
    // As a member of the derived struct it is destroyed before the PageFixture base.
    std::unique_ptr<osc_test::PageMessageForwarder> forwarder;
    SampleOscController* samplePage = nullptr;
    SampleDisplay* display = nullptr;
};

// Covers the difference between one and two channels in the display's audio, and the playhead when
// nothing plays.
TEST_F(SampleOscPageTest, ShowsMonoAndStereoSamplesWithoutAPlayheadWhileSilent)
{
    ASSERT_NE(samplePage, nullptr);
    ASSERT_NE(display, nullptr);
    // Checks the generated files independently first, so a wrong channel or frame count below
    // points at the loading and not at sox.
    EXPECT_EQ(testsupport::soxi("-c", (*folder / "tone2.wav").string()), "2");
    EXPECT_EQ(testsupport::soxi("-s", (*folder / "tone1.wav").string()), "22050");
    load("tone1.wav");
    EXPECT_EQ(display->getFrameCount(), 22050);
    // A mono sample leaves the second channel pointer null; code that draws or reads channel1 has
    // to test for that.
    EXPECT_EQ(display->getAudio().channel1, nullptr);
    EXPECT_TRUE(display->getMarkersVisible());
    load("tone2.wav");
    EXPECT_NE(display->getAudio().channel1, nullptr);
    // Plants a visible position so that animate has something to clear. A negative playhead means
    // none is shown.
    display->setPlayhead(100.0);
    samplePage->animate();
    EXPECT_LT(display->getPlayhead(), 0.0) << "no note sounds";
}

// Drags must arrive at the host as a complete gesture, and a loop marker must not pass the end
// marker.
TEST_F(SampleOscPageTest, MarkerDragsAreHostGesturesAndStayWithinStartAndEnd)
{
    load("tone1.wav");
    setNormalized(kLoopModeId, 1.0 / 4.0);
    for (auto [id, value] : {std::pair{kStartId, 0.1}, {kEndId, 0.8}, {kLoopStartId, 0.3}, {kLoopEndId, 0.5}})
        setNormalized(id, value);
    // The values were set behind the display's back. It has to take them over before flagOf reads
    // marker positions from it.
    samplePage->initDisplay();
    ASSERT_EQ(display->getHitCount(), 5);
    clearCalls();
    harness.drag(flagOf(SampleDisplay::kStart), flagOf(SampleDisplay::kStart) + CPoint(20, 0), 2);
    // Only the first 13 characters and the last three are compared, because the number of performs
    // in between depends on how many moves the drag makes.
    EXPECT_EQ(gesture(kStartId).substr(0, 13), "begin perform");
    EXPECT_EQ(gesture(kStartId).substr(gesture(kStartId).size() - 3), "end");
    EXPECT_GT(valueOf(kStartId), 0.1);

    clearCalls();
    // x 399 is the last pixel column of the 400 wide display, well past the end marker at 0.8, so
    // the drag has to run into the limit.
    harness.drag(flagOf(SampleDisplay::kLoopStart), CPoint(399, flagOf(SampleDisplay::kLoopStart).y), 3);
    EXPECT_NEAR(valueOf(kLoopStartId), valueOf(kEndId), 1e-6) << "a loop start past the end stops there";
    EXPECT_EQ(gesture(kLoopStartId).substr(0, 5), "begin");

    // The module page clamps a loop marker edit on the sample type as well.
    osc->setParamNormalized(OscController::kParamLoopEnd, 0.95);
    // The request for 0.95 lies past the end at 0.8, so the end's value is stored instead.
    EXPECT_NEAR(valueOf(kLoopEndId), valueOf(kEndId), 1e-6);
}

// Stored and drawn values differ once a link is on, so each half checks the drawn position first
// and then the value a drag writes back.
TEST_F(SampleOscPageTest, LinkedLoopMarkersStoreOffsetsAndLengths)
{
    load("tone1.wav");
    setNormalized(kLoopModeId, 1.0 / 4.0);
    setNormalized(kStartId, 0.2);
    setNormalized(kEndId, 1.0);
    setNormalized(kLoopStartLinkId, 1.0);
    setNormalized(kLoopStartId, 0.1);
    setNormalized(kLoopEndId, 0.5);
    samplePage->initDisplay();
    // With the start linked, both loop markers are drawn relative to it: 0.2 + 0.1 = 0.3 for the
    // loop start and 0.2 + 0.5 = 0.7 for the loop end.
    ASSERT_NEAR(display->markerPos(SampleDisplay::kLoopStart), 0.3, 1e-9);
    ASSERT_NEAR(display->markerPos(SampleDisplay::kLoopEnd), 0.7, 1e-9);
    // Loop start drawn at 0.6 with the start at 0.2 stores 0.4.
    const CPoint from = flagOf(SampleDisplay::kLoopStart);
    // The distance is the difference between two marker positions, so the flag's offset from its
    // marker cancels out.
    harness.drag(from, from + CPoint(display->markerX(0.6) - display->markerX(0.3), 0), 1);
    // A pixel is about 1/400 = 0.0025 of the width, so the tolerance allows for rounding to whole
    // pixels.
    EXPECT_NEAR(valueOf(kLoopStartId), 0.4, 0.004);

    // With the length linked, a loop end drawn at 0.9 over an absolute loop start of 0.6 stores
    // (0.9 - 0.6 + 1) / 2.
    setNormalized(kLoopStartId, 0.4);
    setNormalized(kLinkLoopLengthId, 1.0);
    // A linked length is stored around 0.5: 2 * 0.55 - 1 = 0.1. The loop start is drawn at 0.2 +
    // 0.4 = 0.6, which puts the loop end at 0.7.
    setNormalized(kLoopEndId, 0.55);
    samplePage->initDisplay();
    ASSERT_NEAR(display->markerPos(SampleDisplay::kLoopEnd), 0.7, 1e-9);
    const CPoint end = flagOf(SampleDisplay::kLoopEnd);
    harness.drag(end, end + CPoint(display->markerX(0.9) - display->markerX(0.7), 0), 1);
    EXPECT_NEAR(valueOf(kLoopEndId), 0.65, 0.004);
}

// The menu is created anew for each look, so its items follow the slice mode of that moment.
TEST_F(SampleOscPageTest, MenuOffersSnapToSlicesOnlyInManualModeAndNamesRootNotes)
{
    load("tone1.wav");
    auto titles = osc_test::titlesOf(menu().get());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Snap to Slices"), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Snap to Loop"), 1);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Reverse"), 1) << "edits are known with a sample";

    samplePage->setSliceMode(SampleDisplay::kSlicingManual);
    titles = osc_test::titlesOf(menu().get());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Snap to Slices"), 1);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Send to Selected Clip (1)"), 1);
    // The temporary pointer keeps the menu alive until the end of the full expression, which is
    // long enough for choose to finish.
    choose(menu().get(), "Snap to Slices");
    EXPECT_EQ(display->getSnapMode(), SampleDisplay::kSnapSlices);
    // Leaving manual slicing turns "Snap to Slices" off.
    choose(menu().get(), "Slice Auto");
    EXPECT_EQ(display->getSnapMode(), SampleDisplay::kSnapOff);

    // Held by name this time, because the item and its submenu below are raw pointers into this
    // menu.
    auto shown = menu();
    CMenuItem* roots = osc_test::itemOf(shown.get(), "Root Note");
    ASSERT_NE(roots, nullptr);
    ASSERT_NE(roots->getSubmenu(), nullptr);
    choose(roots->getSubmenu(), "C1");
    // Octaves count from C-2 as note 0, so C1 is 3 * 12 = 36.
    EXPECT_EQ(display->getRootNote(), 36);
}

// A click on a slice goes through the same press and release as a drag, and must not leave an
// empty step in the history.
TEST_F(SampleOscPageTest, ASliceDragIsOneStepAndANoOpRecordsNothing)
{
    load("tone1.wav");
    samplePage->setSliceMode(SampleDisplay::kSlicingManual);
    display->setSlices({0.2, 0.5, 0.8});
    undo().clear();
    // y 120 lies inside the display, which spans 50 to 150.
    const CPoint slice(display->sliceX(0.5), 120);
    harness.click(slice);
    EXPECT_FALSE(undo().canUndo()) << "a slice drag that ends where it began";
    harness.drag(slice, slice + CPoint(40, 0), 2);
    // 40 of 400 pixels is 0.1, so 0.5 becomes 0.6. It stays below the neighbour at 0.8, so the
    // slice keeps index 1.
    EXPECT_NEAR(display->getSlices()[1], 0.6, 0.01);
    EXPECT_TRUE(undo().canUndo());
    undo().undo();
    EXPECT_FALSE(undo().canUndo()) << "one step";
}

// In auto mode, moving the start also recomputes the slices. Both changes have to share one undo
// step, or a single undo would leave slices that no longer match the start.
TEST_F(SampleOscPageTest, AStartDragInAutoSliceModeIsOneStepWithItsSlices)
{
    load("tone1.wav");
    samplePage->setSliceMode(SampleDisplay::kSlicingAuto);
    setNormalized(kStartId, 0.0);
    samplePage->initDisplay();
    undo().clear();
    const CPoint from = flagOf(SampleDisplay::kStart) + CPoint(6, 0);
    // 100 of 400 pixels is about 0.25, which clears the 0.2 checked below with room for rounding.
    harness.drag(from, from + CPoint(100, 0), 3);
    EXPECT_GT(valueOf(kStartId), 0.2);
    for (double slice : display->getSlices())
        EXPECT_GE(slice, valueOf(kStartId) - 1e-9) << "the slices follow the start";
    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    // Compared exactly, because undo puts the stored value back and does not compute it from
    // pixels.
    EXPECT_EQ(valueOf(kStartId), 0.0);
    EXPECT_FALSE(undo().canUndo()) << "marker and slices in one group";
}

// Each edit takes the same path: choose the item, poll, and read the result back; then undo, poll
// and read again. Without the poll after an undo, the old edits would still be read.
TEST_F(SampleOscPageTest, SampleEditsAndTheirUndoReachTheProcessor)
{
    load("tone1.wav");
    ASSERT_TRUE(edits().valid());
    const double gain = edits().gain;
    choose(menu().get(), "Normalize");
    poll();
    EXPECT_NE(edits().gain, gain);
    undo().undo();
    poll();
    EXPECT_DOUBLE_EQ(edits().gain, gain) << "the gain read when the menu opened";

    auto shown = menu();
    CMenuItem* fades = osc_test::itemOf(shown.get(), "Fade Edges");
    ASSERT_NE(fades, nullptr);
    choose(fades->getSubmenu(), "8ms");
    poll();
    // The "8ms" item stores the plain number 8, and 0 means no fade.
    EXPECT_EQ(edits().fadeEdges, 8);
    undo().undo();
    poll();
    EXPECT_EQ(edits().fadeEdges, 0);

    choose(menu().get(), "Reverse");
    poll();
    EXPECT_TRUE(edits().reversed);
    undo().undo();
    poll();
    EXPECT_FALSE(edits().reversed);

    // Trim of the whole sample does nothing; of a part it cuts, and undo brings the frames back.
    undo().clear();
    choose(menu().get(), "Trim");
    EXPECT_FALSE(undo().canUndo());
    // The processor trims by its own start and end, as the host set them.
    for (auto [id, index] : {std::pair{kStartId, OscState::kParamStart}, {kEndId, OscState::kParamEnd}}) {
        const double value = id == kStartId ? 0.25 : 0.75;
        setNormalized(id, value);
        // Writes the value into the oscillator's own state as well, since setNormalized reaches
        // only the controller.
        processor.dsp->oscillator(0).setParamNormalized(index, value, 1);
    }
    choose(menu().get(), "Trim");
    poll();
    ASSERT_NE(samplePage->getSample(), nullptr);
    // (0.75 - 0.25) * 22050 = 11025 frames. The tolerance of 2 covers rounding at both cuts.
    EXPECT_NEAR(samplePage->getSample()->currentFrames(), 11025, 2);
    undo().undo();
    poll();
    // The sample is fetched again after each poll, so no pointer from before the undo is used.
    ASSERT_NE(samplePage->getSample(), nullptr);
    EXPECT_EQ(samplePage->getSample()->currentFrames(), 22050);
    EXPECT_NEAR(processor.controller().getParamNormalized(kStartId), 0.25, 1e-6) << "the markers come back";
}

// Switching auto-sync on for one oscillator clears it on the other. One undo has to reverse both,
// or it would end with neither of them on.
TEST_F(SampleOscPageTest, AutoSyncBelongsToOneOscillatorAndUndoesTogether)
{
    load("tone1.wav");
    setNormalized(kAutoSyncBId, 1.0);
    samplePage->toggleAutoSyncSlicing();
    EXPECT_EQ(valueOf(kAutoSyncId), 1.0);
    EXPECT_EQ(valueOf(kAutoSyncBId), 0.0);
    undo().undo();
    EXPECT_EQ(valueOf(kAutoSyncId), 0.0);
    EXPECT_EQ(valueOf(kAutoSyncBId), 1.0);
}

// Slices map to consecutive notes in their order: with root note 36, three slices become 36, 37
// and 38.
TEST_F(SampleOscPageTest, SlicesSentToTheSelectedClipBecomeNotesFromTheRootNote)
{
    load("tone1.wav");
    samplePage->setSliceMode(SampleDisplay::kSlicingManual);
    display->setSlices({0.0, 0.25, 0.5});
    choose(menu().get(), "Send to Selected Clip (1)");
    const ControllerMidiClip* clip = processor.controller().midiClipBank().clip(0);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->noteList().size(), 3u);
    // Taken from the display, so the test does not depend on a particular default root.
    const int32_t first = display->getRootNote();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(clip->noteList()[i]->noteNum, first + static_cast<int32_t>(i));
    undo().undo();
    // The clip is looked up again, so the check does not rely on the earlier pointer surviving the
    // undo.
    EXPECT_TRUE(processor.controller().midiClipBank().clip(0)->noteList().empty()) << "the clip comes back";
}

// The fixture starts with no file loaded, which gives the case without a path. Manual slicing is
// set first, so the path is the only thing that changes between the two looks.
TEST_F(SampleOscPageTest, TheFileMenuOffersSavingSlicesOnlyWithAPath)
{
    samplePage->setSliceMode(SampleDisplay::kSlicingManual);
    COptionMenu* content = samplePage->getContentMenu();
    ASSERT_NE(content, nullptr);
    samplePage->onOptionMenuPrePopup(content);
    auto titles = osc_test::titlesOf(content);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Save Sample with Slices..."), 0);
    load("tone1.wav");
    // The items are brought up to date in the pre-popup call, so it has to run again after the
    // load before the titles are read.
    samplePage->onOptionMenuPrePopup(content);
    titles = osc_test::titlesOf(content);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Save Sample with Slices..."), 1);
}

// Three short files in a scratch content folder: two wavetables and one ordinary sample. The test
// follows which of them the menu ticks and which list the rocker steps through.
TEST_F(SampleOscPageTest, TheWavetablesSubmenuLoadsAndStepsThroughTheWavetables)
{
    PresetsFolder content;
    const fs::path tables = content.root / "Tables";
    for (const fs::path& file :
         {tables / "one.wav", tables / "two.wav", content.root / "Samples" / "own.wav"})
        ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 '" + file.string() + "' synth 2048s sine 440").c_str()),
                  0);
    // The files were written directly to disk, so the menu data is marked as changed before the
    // menu is filled from it.
    MenuData::markAllChanged();
    processor.controller().setParamAndPerformEdit(samplePage->getEnableId(), 1.0);
    loadPath(content.root / "Samples" / "own.wav");

    COptionMenu* menu = samplePage->getContentMenu();
    samplePage->onOptionMenuPrePopup(menu);
    CMenuItem* wavetables = osc_test::itemOf(menu, "Wavetables");
    ASSERT_NE(wavetables, nullptr);
    EXPECT_FALSE(wavetables->isChecked());
    COptionMenu* list = wavetables->getSubmenu();
    EXPECT_EQ(osc_test::titlesOf(list), (std::vector<std::string>{"one", "two"}));
    ASSERT_NE(osc_test::itemOf(menu, "own"), nullptr);
    EXPECT_TRUE(osc_test::itemOf(menu, "own")->isChecked());

    undo().clear();
    // Index 1 of the submenu is "two". The path, not the return value, shows that the load took
    // place.
    EXPECT_FALSE(samplePage->onOptionMenuSetPopupResult(menu, list, 1)) << "a load, not an action";
    poll();
    EXPECT_EQ(samplePage->getCurrentContentPath(), (tables / "two.wav").string());
    EXPECT_EQ(undo().size(), 1u);
    samplePage->onOptionMenuPrePopup(menu);
    // Looked up again after the pre-popup call, since the earlier item pointer may belong to the
    // previous contents.
    wavetables = osc_test::itemOf(menu, "Wavetables");
    EXPECT_TRUE(wavetables->isChecked());
    EXPECT_TRUE(osc_test::itemOf(wavetables->getSubmenu(), "two")->isChecked());
    EXPECT_FALSE(osc_test::itemOf(menu, "own")->isChecked());

    // The rocker walks the wavetables' list, wrapping, while a wavetable plays.
    step(1.f);
    // "two" is the last entry, so a step forward wraps to "one". The step back from there wraps
    // the other way, to "two".
    EXPECT_EQ(samplePage->getCurrentContentPath(), (tables / "one.wav").string());
    step(-1.f);
    EXPECT_EQ(samplePage->getCurrentContentPath(), (tables / "two.wav").string());
}

// Gives the first sample a distinct value for each thing a load can disturb, loads another,
// changes the values again, and then undoes until the first sample is back.
TEST_F(SampleOscPageTest, ALoadUndoesToTheSampleWithItsEditsMarkersSlicesAndSliceMode)
{
    load("tone1.wav");
    samplePage->setSliceMode(SampleDisplay::kSlicingManual);
    const std::vector<double> slices{0.0, 0.3, 0.6};
    // Sent to the processor and not just set on the display, so the slices are part of the state
    // the load replaces.
    processor.controller().messageSender().sendSetSliceMarkers(0, slices);
    poll();
    samplePage->refreshDisplayFromSample();
    ASSERT_EQ(display->getSlices(), slices);
    choose(menu().get(), "Normalize");
    choose(menu().get(), "Reverse");
    poll();
    const SampleEditParams before = edits();
    // If the edits still had their default values, a load that lost them would look like a correct
    // undo.
    ASSERT_NE(before.gain, 1.0);
    ASSERT_TRUE(before.reversed);
    // Eighths and quarters are exact in binary, so they survive any float conversion and can be
    // compared exactly at the end.
    const std::pair<vst3::ParamID, double> markers[] = {
        {kStartId, 0.125}, {kEndId, 0.875}, {kLoopStartId, 0.25}, {kLoopEndId, 0.75}};
    // Also reported as an edit, unlike setNormalized, which changes only the controller's value.
    for (auto [id, value] : markers)
        processor.controller().setParamAndPerformEdit(id, value);

    undo().clear();
    samplePage->loadTable((*folder / "tone2.wav").string(), (*folder / "tone1.wav").string());
    poll();
    ASSERT_EQ(samplePage->getCurrentContentPath(), (*folder / "tone2.wav").string());
    samplePage->setSliceMode(SampleDisplay::kSlicingOff);
    // Moves each marker to 0.5, a value none of them had, so a marker the undo missed shows up.
    for (auto [id, value] : markers)
        processor.controller().setParamAndPerformEdit(id, 0.5);

    // Back past the slice mode and the markers' own edits to the load's step.
    while (samplePage->getCurrentContentPath() != (*folder / "tone1.wav").string() && undo().canUndo()) {
        // canUndo bounds the loop: if the first sample never returns, it stops at the bottom of
        // the history and the path check below fails. The poll lets a reload triggered by the undo
        // finish before the paths are compared again.
        undo().undo();
        poll();
    }
    samplePage->refreshDisplayFromSample();
    EXPECT_EQ(samplePage->getCurrentContentPath(), (*folder / "tone1.wav").string());
    const SampleEditParams after = edits();
    EXPECT_DOUBLE_EQ(after.gain, before.gain);
    EXPECT_TRUE(after.reversed);
    for (auto [id, value] : markers)
        EXPECT_DOUBLE_EQ(valueOf(id), value) << id;
    EXPECT_EQ(samplePage->getSliceMode(), SampleDisplay::kSlicingManual);
    EXPECT_EQ(display->getSlices(), slices);
}

// The file menu's save writes the sample through the selector (a fake zenity here) as a WAV whose
// cue points are the slices in frames.
TEST_F(SampleOscPageTest, SaveSampleWithSlicesWritesTheSlicesAsCuePoints)
{
    load("tone1.wav");
    samplePage->setSliceMode(SampleDisplay::kSlicingManual);
    processor.controller().messageSender().sendSetSliceMarkers(0, std::vector<double>{0.2, 0.4});
    poll();
    samplePage->refreshDisplayFromSample();
    std::string cues;
    // Builds the text expected from riffCommentAndCues: an empty comment, a bar, then the cues
    // separated by commas. Slices 0.2 and 0.4 give "|4410,8820"; lround keeps a product just under
    // a whole number from being cut down a frame.
    for (double slice : display->getSlices())
        cues += (cues.empty() ? "|" : ",") + std::to_string(std::lround(slice * 22050));
    ASSERT_NE(cues.find("4410,8820"), std::string::npos) << cues;

    testsupport::FakeZenity zenity{*folder / "bin"};
    auto loop = makeOwned<PollRunLoop>();
    // The selector runs as a separate process, so the frame needs a run loop that the test can
    // pump while it waits for the answer.
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    const fs::path out = *folder / "Sliced.wav";
    // Set before the item is chosen, because the fake replies with this path as soon as the
    // selector starts it.
    zenity.answer(out.string());
    COptionMenu* content = samplePage->getContentMenu();
    samplePage->onOptionMenuPrePopup(content);
    osc_test::chooseItem(content, "Save Sample with Slices...");
    // Existence alone would also accept a half-written file, so the wait ends only when the full
    // frame count can be read.
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(
        *loop, [&] { return fs::exists(out) && testsupport::soxi("-s", out.string()) == "22050"; }));
    EXPECT_EQ(testsupport::soxi("-c", out.string()), "1");
    EXPECT_EQ(testsupport::riffCommentAndCues({out}), std::vector<std::string>{cues});
    fs::remove(out);
}

// With "Show Marker Animation" on, a marker a mod slot drives shows the range the slot sweeps:
// upwards or downwards by the signed amount times the output, both ways by half when bipolar; a
// linked loop start follows the start.
TEST_F(SampleOscPageTest, MarkerAnimationShowsTheRangeAModSlotSweeps)
{
    load("tone1.wav");
    auto& controller = processor.controller();
    controller.setParamNormalized(kStartId, 0.2);
    controller.setParamNormalized(kEndId, 0.8);
    controller.setParamNormalized(kLoopStartId, 0.1);
    samplePage->assignModSourceToTag(6, kEndId);
    poll();
    // The assignment picks its own slot, so the test searches for the one whose destination is the
    // end marker. The condition on slot stops at the first match.
    int32_t slot = -1;
    for (int32_t i = 0; i < 64 && slot < 0; ++i)
        if (controller.getModSlotDestinationID(i) == kEndId)
            slot = i;
    ASSERT_GE(slot, 0);
    // Slots lie 1000 ids apart: for slot 2, base 6000000 becomes 6002000.
    const auto slotId = [slot](vst3::ParamID base) { return base + vst3::ParamID(slot) * 1000; };
    controller.setParamNormalized(450000004, 1.0);  // "Show Marker Animation"
    ASSERT_TRUE(display->getShowAnimation());
    struct Case
    {
        // Inputs first, as normalized values, then the expected ends of the range drawn around the
        // end marker at 0.8.
        double amount, out, bipolar, low, high;
    };
    // An amount of 0.75 is 2 * 0.75 - 1 = 0.5 signed; times the output 0.4 that is 0.2, so the
    // range is 0.8 to 1.0. An amount of 0.25 gives -0.2 and 0.6 to 0.8. Bipolar halves the 0.2 to
    // 0.1 on either side: 0.7 to 0.9.
    for (const Case& c :
         {Case{0.75, 0.4, 0.0, 0.8, 1.0}, Case{0.25, 0.4, 0.0, 0.6, 0.8}, Case{0.75, 0.4, 1.0, 0.7, 0.9}}) {
        controller.setParamNormalized(slotId(6000000), c.amount);
        controller.setParamNormalized(slotId(6000001), c.out);
        controller.setParamNormalized(slotId(106000004), c.bipolar);
        samplePage->animate();
        EXPECT_TRUE(display->isAnimated(SampleDisplay::kEnd));
        EXPECT_FALSE(display->isAnimated(SampleDisplay::kStart));
        EXPECT_NEAR(display->rangeLow(SampleDisplay::kEnd), c.low, 1e-9) << c.amount << " " << c.bipolar;
        EXPECT_NEAR(display->rangeHigh(SampleDisplay::kEnd), c.high, 1e-9) << c.amount << " " << c.bipolar;
    }
    controller.setParamNormalized(kLoopStartLinkId, 1.0);
    samplePage->animate();
    // 0.2 + 0.1 = 0.3, from the start and the stored loop start.
    EXPECT_NEAR(display->shownPos(SampleDisplay::kLoopStart), 0.3, 1e-9) << "relative to the start";
    controller.setParamNormalized(kLoopStartLinkId, 0.0);
    // The fixture's destructor does not name this id, so it is switched off here; the undo below
    // takes back the slot assignment.
    controller.setParamNormalized(450000004, 0.0);
    undo().undo();
    poll();
}

// The preview lasts only as long as the knob is held: beginning the edit shows its value, and
// ending it returns the display to exactly 0.
TEST_F(SampleOscPageTest, TheCrossfadeKnobPreviewsOnTheView)
{
    load("tone1.wav");
    // The value passes through a float, hence the small tolerance in the first check.
    CTagUpdate knob(OscController::kParamLoopCrossfade, 0.3f);
    osc->controlBeginEdit(&knob);
    EXPECT_NEAR(display->getLoopCrossfade(), 0.3, 1e-6);
    osc->controlEndEdit(&knob);
    EXPECT_EQ(display->getLoopCrossfade(), 0.0);
}

}  // namespace sample_osc_page_test
