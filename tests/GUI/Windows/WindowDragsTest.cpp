// The editor's drags across the edge of a real window on the display, against a GTK 3 program
// moved by a synthetic pointer as a file manager or a host would be: the drag-export button's
// render, dragged clip slots, an LFO tab and a lane tab dragged with Shift leave as file URIs, and
// a sound file dragged in lands in the zone of the wavetable import panel under the pointer.
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/x11/X11DragSource.h"
#include "sdk/gui/x11/X11Frame.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Pages/DragExportController.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/GUI/Clips/ClipStripPage.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/Views/LogListener.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/DisplayKeeper.h"
#include "tests/support/GtkDragPeer.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Soxi.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

using namespace vgui;
using testsupport::FakePointer;
using testsupport::GtkPeer;
namespace fs = std::filesystem;

namespace window_drags_test {

// The peer's window sits right of the frame, 200 x 200 from (kPeerX, 0).
constexpr int kPeerX = 600;

// Drags things across the edge of a real X11 window, with a GTK program as the other end. Each
// test builds a page, puts it on screen with open(), starts a GtkPeer and waits for it with
// waitReady(), moves the pointer with drag(), then uses run() until the peer has reported what it
// got. Nothing in the frame advances on its own: its loop turns only when these helpers call
// runOnce(), so a wait that doesn't go through run() would stall the drag. The processor is shared
// by the whole suite, while the loop, the frame and the folders belong to one test.
struct WindowDragsTest : ::testing::Test
{
    // The view creators and the frame factory are registered before a test creates views by name
    // or opens a frame. The processor follows the VST3 order: set up, then activate, then start
    // processing. The 48000 Hz given here is the rate the drag-export test later expects in the
    // rendered file.
    static void SetUpTestSuite()
    {
        registerNorvaViewCreators();
        X11::X11Frame::registerFactory();
        processor = new ConnectedProcessor;
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
        processor->dsp->setupProcessing(setup);
        processor->dsp->setActive(true);
        processor->dsp->setProcessing(true);
    }
    // Undoes the setup in reverse, since processing has to stop before the component is
    // deactivated and deleted.
    static void TearDownTestSuite()
    {
        processor->dsp->setProcessing(false);
        processor->dsp->setActive(false);
        delete processor;
        processor = nullptr;
    }

    // Gives the test a folder of its own, named after it, and points the renders preference inside
    // it, so files counted later can only come from this test. The old preference is kept for the
    // destructor. The Renders folder itself isn't created here.
    WindowDragsTest()
    {
        scratch = testsupport::scratchDir("norva_window_drags_") /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(scratch);
        renders = scratch / "Renders";
        previousRenders = Prefs::instance().getString(Prefs::Text::RendersPath);
        Prefs::instance().setStringPref(Prefs::Text::RendersPath, renders.string());
    }
    // The frame closes first, while the editor that served as controller for its views is still
    // held; then the preference is put back and the folder removed. The frame is null when a test
    // stopped before open().
    ~WindowDragsTest() override
    {
        if (frame)
            frame->close();
        editor = {};
        Prefs::instance().setStringPref(Prefs::Text::RendersPath, previousRenders);
        fs::remove_all(scratch);
    }

    // The frame as a window of the root at (0, 0), mapped, holding root.
    void open(CViewContainer* root, const CRect& size)
    {
        // Checked before the view is handed to the frame. The ASSERT macros return from the
        // function they stand in without a value, so the helpers using them have to return void.
        ASSERT_NE(root, nullptr);
        frame = new CFrame(size);
        frame->addView(root);
        frame->setRunLoop(loop);
        X11::FrameConfig config;
        config.runLoop = loop;
        // This connection only serves to learn the id of the first screen's root window. Window
        // ids hold for the whole X server, so the id stays usable by the frame after the
        // connection is closed.
        auto* conn = xcb_connect(nullptr, nullptr);
        const auto parent = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        xcb_disconnect(conn);
        ASSERT_TRUE(frame->open(reinterpret_cast<void*>(uintptr_t(parent)), PlatformType::kX11EmbedWindowID,
                                &config));
        auto* platform = static_cast<X11::X11Frame*>(frame->getPlatformFrame());
        // Mapping is asked of the server and confirmed by an event that arrives through the loop.
        // Pointer events sent before that could miss the window.
        ASSERT_TRUE(run([&] { return platform->isMapped(); }));
    }
    // Turns the loop in short steps until done() holds or the time is up, then asks done() once
    // more, so a condition met in the last turn still counts. The predicate is called again after
    // it has first held and so must bear repetition. One that never holds makes a plain wait, as
    // at the end of drag().
    template <typename Fn>
    bool run(Fn done, int maxMs = 3000)
    {
        const auto end =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::milliseconds(maxMs));
        while (!done() && std::chrono::steady_clock::now() < end)
            loop->runOnce(5);
        return done();
    }
    // The pointer pressed at from, moved along the stops and released at the last one; the frame's
    // loop runs between the steps and the pointer rests a moment at each stop.
    void drag(CPoint from, std::initializer_list<CPoint> stops)
    {
        // Positions are root coordinates. Because the frame sits at (0, 0) they are also the
        // frame's own coordinates, and x = kPeerX + 60 = 660 falls inside the peer's window, which
        // spans 600 to 800.
        FakePointer pointer;
        int x = int(from.x), y = int(from.y);
        pointer.moveTo(x, y);
        // The loop turns between the move and the press so the frame has seen the pointer arrive
        // before the button goes down.
        loop->runOnce(20);
        pointer.button(true);
        loop->runOnce(20);
        for (const CPoint& stop : stops) {
            testsupport::glidePointer(pointer, x, y, int(stop.x), int(stop.y), [this] { loop->runOnce(10); });
            // Resting means ten loop turns with the pointer alternating between x and x + 1, which
            // keeps motion events coming. The last turn has i = 9 and leaves it at x + 1, so a
            // release lands one pixel right of the stop; a stop needs that margin inside its
            // target.
            for (int i = 0; i < 10; ++i) {
                loop->runOnce(20);
                pointer.moveTo(x + (i & 1), y);
            }
        }
        pointer.button(false);
        // The drop and its answer pass between the two programs after the button is up, so the
        // frame's loop has to keep turning for them to complete.
        run([] { return false; }, 300);
    }
    // A peer started with args whose window is on screen.
    static void waitReady(GtkPeer& peer, WindowDragsTest& test)
    {
        // The limit is longer than run()'s default because a separate process has to start and
        // show its window.
        ASSERT_TRUE(test.run([&] { return peer.said("ready"); }, 10000)) << "the GTK program did not start";
    }
    // The peer's "uri" line for a file.
    static std::string uriLine(const fs::path& file)
    {
        // Built with the drag source's own encoder, so the comparison is about which file arrived
        // and not about how its name is escaped.
        auto uri = X11::X11DragSource::uriListFromPaths({file.string()});
        uri.resize(uri.size() - 2);  // without the line's end
        return "uri " + uri;
    }
    std::vector<fs::path> rendersMatching(const std::regex& pattern) const
    {
        // A missing Renders folder gives an empty list and not an exception. The pattern has to
        // match the whole file name, and the result is sorted because directory order is
        // unspecified while callers index into it.
        std::vector<fs::path> found;
        if (fs::is_directory(renders))
            for (const auto& entry : fs::directory_iterator(renders))
                if (std::regex_match(entry.path().filename().string(), pattern))
                    found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    // What one test changes in the controller, such as clips or the preset name, is still there
    // for the next, so tests set up the clips and undo history they rely on.
    static inline ConnectedProcessor* processor = nullptr;
    SharedPointer<PollRunLoop> loop = makeOwned<PollRunLoop>();
    // Null until open() creates it; the destructor closes it.
    CFrame* frame = nullptr;
    fs::path scratch;
    fs::path renders;
    std::string previousRenders;
    // Set only by the clip slot test, whose page takes an editor as its controller; it stays empty
    // in the others.
    vst3::IPtr<NorvaEditor> editor;
};

// The drag crosses the window's edge twice, and a render started at each crossing would leave two
// files. The stops are x = 560, in the gap between the 500 wide frame and the peer at 600, then
// 300 back inside, then 660 over the peer.
TEST_F(WindowDragsTest, TheDragExportButtonsRenderReachesAnotherProgramOncePerPress)
{
    // The colon checks the file name: "Lead: Bright" has to come out as "Lead_ Bright" in the
    // pattern below.
    processor->controller().getControllerContext().presetName->setText("Lead: Bright");
    UIDescription description;
    UIDescriptionBuilder builder;
    builder.tag("UI::MainUI::kUIParamDragExport", DragExportController::kDragExportTag)
        .tpl("Page", view("CViewContainer")
                         .size(500, 200)
                         .sub("DragExportController")
                         .add(view("DragExportButton")
                                  .at(10, 10)
                                  .size(30, 20)
                                  .attr("control-tag", "UI::MainUI::kUIParamDragExport")));
    ASSERT_TRUE(description.parse(builder.write())) << description.getParseError();
    // Called for the template's sub-controller name. The page has one, so the name isn't looked
    // at.
    page_test::EditorController pages([&](std::string_view, IController* parent) -> IController* {
        return new DragExportController(parent, &processor->controller(), &description, loop.get());
    });
    auto* made = description.createView("Page", &pages);
    ASSERT_NE(made, nullptr) << description.getCreateError();
    open(made->asViewContainer(), CRect(0, 0, 500, 200));

    GtkPeer peer({"target", std::to_string(kPeerX), "0"});
    waitReady(peer, *this);
    // Out of the window, back over it and out again before the release onto the other program.
    drag({20, 20}, {{30, 30}, {560, 60}, {300, 100}, {kPeerX + 60, 60}});
    ASSERT_TRUE(run([&] { return peer.said("received"); }, 5000)) << ::testing::PrintToString(peer.lines());

    const auto rendered = rendersMatching(std::regex("Nrv_Lead_ Bright_[0-9]{12}_.*\\.wav"));
    ASSERT_EQ(rendered.size(), 1u) << "one render for one press";
    EXPECT_TRUE(peer.said(uriLine(rendered.front()))) << ::testing::PrintToString(peer.lines());
    // Two channels at the rate given to setupProcessing show that the file is a finished render by
    // the time the peer has its URI.
    EXPECT_EQ(testsupport::soxi("-c", rendered.front().string()), "2");
    EXPECT_EQ(testsupport::soxi("-r", rendered.front().string()), "48000");
}

TEST_F(WindowDragsTest, DraggedClipSlotsReachAnotherProgramAsTheirMidiFiles)
{
    using namespace clip_strip_test;
    NorvaController& controller = processor->controller();
    // Each slot gets one note of its own pitch, 40 plus the slot number, so an exported file can
    // be traced to its slot: slot 3 holds note 43.
    for (int32_t s = 0; s < 12; ++s) {
        ControllerMidiClip& clip = *controller.midiClipBank().clip(s);
        clip.clearClip(true, true);
        MidiNote note;
        note.noteNum = 40 + s;
        clip.insertNote(note, true);
    }
    // Emptied after the clips are filled, so an undo step found at the end could only come from
    // the drag.
    controller.getUndoManager().clear();
    auto description = stripDescription();
    editor = vst3::IPtr<NorvaEditor>::adopt(new StripEditor(&controller, description, *loop));
    auto* made = description->createView("Page", editor.get());
    ASSERT_NE(made, nullptr) << description->getCreateError();
    open(made->asViewContainer(), CRect(0, 0, 500, 200));
    // Slots 0 and 3 aren't neighbours, so the files show that the selection is exported and not a
    // range or just the pressed slot.
    controller.getControllerContext().clipSelection->selectedSlots = {0, 3};

    GtkPeer peer({"target", std::to_string(kPeerX), "0"});
    waitReady(peer, *this);
    // Pressed on the name of slot 0, which keeps the selection, and dragged down out of the slot,
    // then out of the window onto the other program.
    drag({10, 5}, {{10, 70}, {kPeerX + 60, 60}});
    ASSERT_TRUE(run([&] { return peer.said("received"); }, 5000)) << ::testing::PrintToString(peer.lines());

    const auto files = rendersMatching(std::regex("MIDI-0[03]_[0-9]{12}\\.mid"));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename().string().substr(0, 8), "MIDI-00_");
    EXPECT_EQ(files[1].filename().string().substr(0, 8), "MIDI-03_");
    for (const auto& file : files)
        EXPECT_TRUE(peer.said(uriLine(file))) << file << ::testing::PrintToString(peer.lines());
    // In midicsv's output the fields after the event name are channel and note, so this looks for
    // note 43 on channel 0, the one put into slot 3.
    const std::string csv = testsupport::commandOutput("midicsv '" + files[1].string() + "'");
    EXPECT_NE(csv.find("Note_on_c, 0, 43,"), std::string::npos) << csv;
    // The slots are where they were: a drag out of the window is no move.
    EXPECT_EQ(controller.midiClipBank().clip(0)->timeline.empty(), false);
    EXPECT_EQ(controller.getUndoManager().canUndo(), false);
}

TEST_F(WindowDragsTest, ASoundFileFromAnotherProgramLandsInTheImportZoneUnderThePointer)
{
    const fs::path file = scratch / "loop.wav";
    // The drop handler below never opens the file, so a few bytes are enough for it to exist.
    std::ofstream(file) << "RIFF";
    // Notes which zone the panel has under the pointer at the moment of the drop. The panel takes
    // its listener when constructed, so its pointer is filled in afterwards. Returning true
    // accepts the drop, which the peer sees as a copy.
    struct CodePage : view_test::LogListener
    {
        WTImportPanel* panel = nullptr;
        std::vector<int32_t> codes;
        bool onDrop(CView*, DragEventData) override
        {
            codes.push_back(panel->getHoveredCode());
            return true;
        }
    } page;
    auto* root = new CViewContainer(CRect(0, 0, 500, 400));
    page.panel = new WTImportPanel(CRect(20, 10, 320, 310), &page);
    root->addView(page.panel);
    open(root, CRect(0, 0, 500, 400));

    // The drag begins in the peer this time. Its first stop is ten pixels away, still inside the
    // peer's window, because GTK starts a drag only once the pointer has moved past a small
    // threshold.
    GtkPeer peer({"source", std::to_string(kPeerX), "0", file.string()});
    waitReady(peer, *this);
    // Over the panel's first row, then dropped on its bottom row's zone at the left.
    drag({kPeerX + 60, 60}, {{kPeerX + 70, 60}, {140, 55}, {140, 275}});
    // Either ending stops the wait, so a refused drop fails at the checks below with the peer's
    // output and not by running out of time.
    ASSERT_TRUE(run([&] { return peer.said("end copy") || peer.said("end none"); }, 5000))
        << ::testing::PrintToString(peer.lines());
    // Exactly one code means one drop, taken from the zone at the release point and not from the
    // first row the pointer crossed earlier.
    EXPECT_EQ(page.codes, std::vector<int32_t>{102});
    EXPECT_TRUE(peer.said("end copy")) << ::testing::PrintToString(peer.lines());
}

TEST_F(WindowDragsTest, AnLFOTabDraggedWithShiftReachesAnotherProgramAsAMidiFile)
{
    UIDescription description;
    UIDescriptionBuilder builder;
    auto lfos = view("CViewContainer").at(0, 0).size(300, 24).attr("uidesc-label", "LFODragArea");
    // The LFO tabs follow four other tags, so the first gets kFirstTabTag + 4 and the tenth
    // kFirstTabTag + 13. Each is 30 wide, which puts the first one's centre at (15, 12), where the
    // drag starts.
    for (int32_t lfo = 0; lfo < 10; ++lfo) {
        const std::string name = "lfo" + std::to_string(lfo);
        builder.tag(name, static_cast<int32_t>(ModSourceController::kFirstTabTag + 4 + lfo));
        lfos.add(view("ModSourceView").at(lfo * 30, 0).size(30, 24).attr("control-tag", name));
    }
    builder.tpl("Page", view("CViewContainer").size(500, 200).sub("Page").add(std::move(lfos)));
    ASSERT_TRUE(description.parse(builder.write())) << description.getParseError();
    // The controller is created inside createView(), so the factory keeps a pointer to it for the
    // test to use.
    ModSourceController* strip = nullptr;
    page_test::EditorController pages([&](std::string_view, IController* parent) -> IController* {
        strip = new ModSourceController(parent, &processor->controller(), &description, loop.get());
        return strip;
    });
    auto* made = description.createView("Page", &pages);
    ASSERT_NE(made, nullptr) << description.getCreateError();
    open(made->asViewContainer(), CRect(0, 0, 500, 200));
    ASSERT_NE(strip, nullptr);
    strip->animate();

    GtkPeer peer({"target", std::to_string(kPeerX), "0"});
    waitReady(peer, *this);
    {
        // Shift stays down for the whole drag, including the wait after the release, and goes up
        // when this block ends.
        testsupport::HeldKey shift("Shift_L");
        // The first LFO's tab dragged down out of the tab, then onto the other program.
        drag({15, 12}, {{15, 60}, {kPeerX + 60, 60}});
    }
    ASSERT_TRUE(run([&] { return peer.said("received"); }, 5000)) << ::testing::PrintToString(peer.lines());
    const auto files = rendersMatching(std::regex("LFO1\\[.*\\][0-9]{12}\\.mid"));
    ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(peer.lines());
    EXPECT_TRUE(peer.said(uriLine(files.front()))) << ::testing::PrintToString(peer.lines());
    const std::string csv = testsupport::commandOutput("midicsv '" + files.front().string() + "'");
    // The header fields are format 1, one track and 960 ticks per quarter note.
    EXPECT_NE(csv.find("Header, 1, 1, 960"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Pitch_bend_c"), std::string::npos) << csv;
}

TEST_F(WindowDragsTest, ALaneTabDraggedWithShiftReachesAnotherProgramAsAMidiFile)
{
    NorvaController& controller = processor->controller();
    // Selects clip 0, the one filled below, for the lane controller to show.
    controller.setParamNormalized(408000000, 0.0);
    ControllerMidiClip& clip = *controller.midiClipBank().clip(0);
    clip.clearClip(true, true);
    clip.setDisplayLength(4.0);
    // Controller number 129 is pitch bend in VST3. The events must exist before the drag, as the
    // exported file is checked for pitch bend.
    ASSERT_GE(clip.insertAutomationEvent(129, 0, 0.0, 0.5), 0);
    ASSERT_GE(clip.insertAutomationEvent(129, 1, 2.0, 1.0), 0);
    // Starts from the single default tab; selecting the pitch bend lane next brings in the second,
    // which is why two rows are expected once the page is built.
    clip.setLaneTabs({ControllerClipBase::LaneTab{}}, false);
    clip.setSelectedLane({ControllerClipBase::LaneKind::Automation, 129});
    // Clears the steps of this preparation so the last check sees only what the drag adds.
    controller.getUndoManager().clear();

    // The lane area of the clip player's piano roll: its lanes, then the tab strip along the top.
    UIDescription description;
    UIDescriptionBuilder builder;
    // The tabs are 68 wide, so the second spans 68 to 136 and its centre is 68 + 34 = 102, the x
    // the drag uses.
    builder.tpl("AutomationLaneTab",
                view("CViewContainer").size(68, 20).add(view("AutomationLaneTab").at(0, 0).size(68, 20)));
    builder.tpl("Page", view("CViewContainer")
                            .size(500, 200)
                            .sub("ClipPlayerAutomationLaneController")
                            .add(view("AttributeLane").at(0, 20).size(500, 180))
                            .add(view("AutomationLane").at(0, 20).size(500, 180))
                            .add(view("ExpressionLane").at(0, 20).size(500, 180))
                            .add(view("AutomationLaneTabContainer").at(0, 0).size(500, 20)));
    ASSERT_TRUE(description.parse(builder.write())) << description.getParseError();
    ClipPlayerAutomationLaneController* lanes = nullptr;
    page_test::EditorController pages([&](std::string_view, IController* parent) -> IController* {
        lanes = new ClipPlayerAutomationLaneController(parent, &controller, &description, loop.get());
        return lanes;
    });
    auto* made = description.createView("Page", &pages);
    ASSERT_NE(made, nullptr) << description.getCreateError();
    open(made->asViewContainer(), CRect(0, 0, 500, 200));
    ASSERT_NE(lanes, nullptr);
    ASSERT_NE(lanes->getTabStrip(), nullptr);
    // The drag aims at the second tab by position, so the strip has to hold exactly these two for
    // it to hit pitch bend.
    ASSERT_EQ(lanes->getTabStrip()->rows.size(), 2u) << "Velocity, then Pitch Bend";

    GtkPeer peer({"target", std::to_string(kPeerX), "0"});
    waitReady(peer, *this);
    {
        testsupport::HeldKey shift("Shift_L");
        // The pitch bend tab dragged up out of the strip (the lanes' layout put it at the bottom),
        // then onto the other program.
        const double y = lanes->getTabStrip()->getViewSize().getCenter().y;
        // The strip is 20 high, so 60 pixels up is well clear of it. The first stop keeps the same
        // x, leaving the strip without passing over the other tab.
        drag({68 + 34, y}, {{68 + 34, y - 60}, {kPeerX + 60, 60}});
    }
    ASSERT_TRUE(run([&] { return peer.said("received"); }, 5000)) << ::testing::PrintToString(peer.lines());
    const auto files = rendersMatching(std::regex(".* - PB\\.mid"));
    ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(peer.lines());
    EXPECT_TRUE(peer.said(uriLine(files.front()))) << ::testing::PrintToString(peer.lines());
    const std::string csv = testsupport::commandOutput("midicsv '" + files.front().string() + "'");
    EXPECT_NE(csv.find("Pitch_bend_c"), std::string::npos) << csv;
    // The tabs stay as they were: a drag out of the window is no reorder.
    EXPECT_EQ(clip.laneTabs.size(), 2u);
    // Pitch bend still being second shows that the order was kept, which the count alone would
    // not.
    EXPECT_EQ(clip.laneTabs[1], (ControllerClipBase::LaneTab{ControllerClipBase::LaneKind::Automation, 129}));
    EXPECT_FALSE(controller.getUndoManager().canUndo());
}

}  // namespace window_drags_test
