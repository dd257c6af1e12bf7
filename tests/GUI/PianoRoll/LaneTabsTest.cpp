// The lane tab strip and its controller: which tabs the strip shows, a click, a reorder and a
// resize of the lane area, the lane layout, the tab and lane menus with their commands and undo,
// the add-lane menu of both piano rolls, the macro view of the clip player, and the lane written
// as a MIDI file through the save dialog and by a drag out of the editor.
#include "tests/GUI/PianoRoll/LaneTabsFixture.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Views/HoverView.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/GUI/Views/VellControlBase.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchDir.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace vgui;

namespace lane_tabs_test {

namespace fs = std::filesystem;

using ClipTabsTest = LaneTabsFixtureOf<ClipPlayerAutomationLaneController>;
using ArpTabsTest = LaneTabsFixtureOf<ArpAutomationLaneController>;

// The whole clip as JSON, used to compare complete states: before an edit and after its undo, or
// the controller's clip and the processor's.
nlohmann::json clipJson(const MidiClip& c)
{
    nlohmann::json out;
    c.toJson(out);
    return out;
}

// A tab standing alone for a lane, as the strip would hold it.
SharedPointer<AutomationLaneTab> looseTab(TabLane lane)
{
    // The tab has no listener and the tag -1, so it sends no parameter. Its lane is enough for the
    // menu and drawing tests.
    auto tab = makeOwned<AutomationLaneTab>(CRect(0, 0, 68, 20), nullptr, -1);
    tab->lane = lane;
    return tab;
}

// The renders folder of a test, with the preference pointed at it for its life.
struct RendersFolder
{
    fs::path path = testsupport::scratchDir() / "lane_tabs_renders";
    // Member initialisers run before the constructor's body, so this keeps the user's setting
    // before the body overwrites it.
    std::string previous = Prefs::instance().getString(Prefs::Text::RendersPath);
    RendersFolder()
    {
        fs::create_directories(path);
        Prefs::instance().setStringPref(Prefs::Text::RendersPath, path.string());
    }
    ~RendersFolder()
    {
        // The preference is put back first, so it never names a folder that has already been
        // deleted.
        Prefs::instance().setStringPref(Prefs::Text::RendersPath, previous);
        fs::remove_all(path);
    }
    void makeOld(const std::string& name) const
    {
        // The temporary stream closes at the end of this statement. Only then is the time set back
        // 31 days, as a later write would make the file new again.
        std::ofstream(path / name) << "x";
        fs::last_write_time(path / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * 31));
    }
};

// The messages of a MIDI file as mido reads them: "ticks" then one "type time value" per message
// (time absolute, value of the pitch wheel or the controller).
std::vector<std::string> midoEvents(const fs::path& file)
{
    // The script is written beside the MIDI file, so that folder must be writable; the tests
    // remove it with the rest. Message times in a track are distances from the message before, so
    // the script adds them up and starts again at 0 for each track.
    const fs::path script = file.parent_path() / "read_lane.py";
    std::ofstream(script)
        << "import sys, mido\n"
           "f = mido.MidiFile(sys.argv[1])\n"
           "print(f.ticks_per_beat)\n"
           "for track in f.tracks:\n"
           "    t = 0\n"
           "    for m in track:\n"
           "        t += m.time\n"
           "        if m.type == 'pitchwheel': print('pb', t, m.pitch)\n"
           "        elif m.type == 'control_change': print('cc%d' % m.control, t, m.value)\n"
           "        elif m.type == 'aftertouch': print('at', t, m.value)\n";
    const std::string out =
        testsupport::commandOutput("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'");
    std::vector<std::string> lines;
    size_t start = 0;
    // Output that ends in a newline adds no empty last line, because start then equals the size. A
    // last piece without a newline is still kept before the loop ends.
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        lines.push_back(out.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// --- which tabs -------------------------------------------------------------------------------------

TEST_F(ClipTabsTest, TheStripShowsTheSelectedLaneAndTheLanesInUse)
{
    EXPECT_EQ(tabs(), (std::vector<std::string>{"[Velocity]"}));
    // A tab the clip neither selects nor uses goes at the next rebuild.
    clip().setLaneTabs({TabLane{}, {TabLaneKind::Automation, 74}}, false);
    // Writing the list alone does not remove the unused tab from view; the rebuild is what filters
    // the list against the clip.
    lanes->rebuildLaneTabs();
    EXPECT_EQ(tabs(), (std::vector<std::string>{"[Velocity]"}));
    // Lanes with data come in their groups' order; the selected one is on.
    addPoint(7, 0.0, 0.5);
    addPoint(129, 1.0, 0.2);
    const int64_t note = addNote(0.0, 1.0);
    // Attribute 1 counts as in use because 0.25 differs from its default, and that gives the strip
    // its "Chance" tab.
    clip().setNoteAttribute(note, 1, 0.25);
    clip().setSelectedLane({TabLaneKind::Automation, 30});
    // The list's own tabs first, then the lanes in use in their groups' order.
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Velocity", "[CC 30]", "Chance", "Pitch Bend", "CC 7"}));
    // The selected lane has a tab although lane 30 holds no data, while lane 74, dropped by the
    // earlier rebuild, does not come back.
    EXPECT_TRUE(lanes->isLaneTabShown({TabLaneKind::Automation, 30}));
    EXPECT_FALSE(lanes->isLaneTabShown({TabLaneKind::Automation, 74}));
    EXPECT_EQ(clip().laneTabs.size(), 5u) << "the list is stored back";
    // Recorded data gives controller 74 a tab; recorded attributes give none.
    auto& recording = processor.controller().recordingClip();
    // The pending recording is separate from the clip. A point in it is enough to give its lane a
    // tab, so the lane being recorded can be seen before the take reaches the clip.
    ASSERT_GE(recording.insertAutomationEvent(74, 0, 0.0, 0.3), 0);
    lanes->rebuildLaneTabs();
    EXPECT_EQ(tabs().back(), "CC 74");
    recording.clear(true, true);
    // The "+" comes after the last tab; its hover text.
    auto* menu = lanes->getAddLaneMenu();
    ASSERT_NE(menu, nullptr);
    // The button sits right after the tabs, at 68 px for each row, and is half a tab wide. The
    // number of rows is read from the strip, so the check holds whether or not CC 74 still has its
    // tab.
    EXPECT_DOUBLE_EQ(menu->getViewSize().left, 68.0 * double(strip().rows.size()));
    EXPECT_DOUBLE_EQ(menu->getViewSize().getWidth(), 34.0);
    // The hover view has to cover the same rectangle as the button to light up under the mouse.
    EXPECT_EQ(lanes->getHoverView()->getViewSize(), menu->getViewSize());
    // The call answers whether there is a text and leaves it on the menu as its tooltip, which is
    // why the next line reads it there.
    EXPECT_TRUE(lanes->getHoverText(menu));
    EXPECT_EQ(menu->getTooltipText(), "Add a new Automation Lane");
}

TEST_F(ClipTabsTest, ARebuildKeepsTheScrolledTabsUnderTheSamePixels)
{
    // Twelve lanes with data and the Velocity tab make 13 tabs, 884 px in a strip of 400, so there
    // is room to scroll.
    for (int32_t lane = 0; lane < 12; ++lane)
        addPoint(lane, 0.0, 0.5);
    lanes->rebuildLaneTabs();
    ASSERT_EQ(strip().rows.size(), 13u);
    // 136 px is two tabs, which makes row 2 the first one in view.
    strip().setScrollOffset(CPoint(136.0, 0.0));
    const CPoint offset = strip().getScrollOffset();
    // Without this check the test would also pass if the scroll had been refused and the offset
    // had stayed at 0.
    ASSERT_GT(offset.x, 0.0);
    const std::string shownFirst = tabOf(strip().rows[2])->title;
    lanes->rebuildLaneTabs();
    EXPECT_EQ(strip().getScrollOffset(), offset);
    EXPECT_EQ(tabOf(strip().rows[2])->title, shownFirst);
}

// --- the strip's mouse -------------------------------------------------------------------------------

TEST_F(ClipTabsTest, AClickSelectsADragReordersThroughTheDeferredMove)
{
    addPoint(7, 0.0, 0.5);
    lanes->rebuildLaneTabs();
    ASSERT_EQ(tabs(), (std::vector<std::string>{"[Velocity]", "CC 7"}));
    // The click has to reach the clip as a selection and come back as the tab's lit state; both
    // are checked.
    harness.click(tabCentre(1));
    EXPECT_EQ(clip().selectedLane, (TabLane{TabLaneKind::Automation, 7}));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Velocity", "[CC 7]"}));

    ClipMessageLog log;
    // The log is attached after the click, so it counts only what the drags cause.
    clip().addDependent(&log);
    // Dropped back on its own place: nothing moves and the clip says nothing.
    harness.drag(tabCentre(0), tabCentre(0) + CPoint(10, 0));
    // The move of a tab is deferred until the mouse event is over. Time has to pass here as well,
    // or a wrongly scheduled move would still be waiting and the count of 0 would prove nothing.
    harness.advance(1);
    EXPECT_EQ(log.count(ControllerClipBase::kLanesChanged), 0u);
    // Past the other tab: the list changes once the event is over (the press selected it).
    harness.drag(tabCentre(0), tabCentre(1) + CPoint(30, 0));
    harness.advance(1);
    EXPECT_EQ(log.count(ControllerClipBase::kLanesChanged), 1u);
    // The drop at 102 + 30 = 132 is still on the second tab, which ends at 136, yet past its
    // middle, so the dragged tab lands behind it. The empty braces stand for the Velocity lane.
    EXPECT_EQ(clip().laneTabs, (std::vector<TabLane>{{TabLaneKind::Automation, 7}, {}}));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"CC 7", "[Velocity]"}));
    // The log lives on this test's stack while the clip outlives the test, so the link has to be
    // cut here.
    clip().removeDependent(&log);
}

TEST_F(ClipTabsTest, TheEmptyAreaResizesTheLaneArea)
{
    // The height is read back from the parameter, so the checks see what the drag sent to the
    // controller and not just what the strip drew.
    auto height = [this] { return processor.controller().getParamNormalized(kTabsLaneHeightId); };
    // With one tab up to 68 and the button up to 102, x = 390 is on the strip's empty part. The
    // starting heights below also depend on this position: 290 is inside the strip now, and 160
    // once it has moved to 150.
    ASSERT_DOUBLE_EQ(strip().getViewSize().top, 280.0);
    // The strip's top dragged above the middle: the whole half.
    harness.drag(CPoint(390, 290), CPoint(390, 100));
    EXPECT_DOUBLE_EQ(height(), 1.0);
    EXPECT_DOUBLE_EQ(strip().getViewSize().top, 150.0);
    // Its bottom dragged to the page's bottom: none.
    harness.drag(CPoint(390, 160), CPoint(390, 299));
    EXPECT_DOUBLE_EQ(height(), 0.0);
    EXPECT_DOUBLE_EQ(strip().getViewSize().top, 280.0);
    // Without a tag nothing is sent.
    strip().tag = -1;
    // The tag names the parameter to change. With -1 there is none, and the same drag that gave
    // the full height above leaves it at 0.
    harness.drag(CPoint(390, 290), CPoint(390, 100));
    EXPECT_DOUBLE_EQ(height(), 0.0);
    // The release has to end the resize even when nothing was sent, or later mouse moves would
    // still be taken as part of it.
    EXPECT_FALSE(strip().isResizing());
}

TEST_F(ClipTabsTest, TheLayoutSplitsThePageByTheFraction)
{
    // The range is half the page less the strip: 150 - 20 = 130. At 0.5 the lanes get 65, so the
    // strip's top is 300 - 20 - 65 = 215 and the lanes begin one pixel under it, at 236. At 0 that
    // would be 301, which is held to the page's bottom, 300. A fraction that is not a number
    // counts as 0, and 7 as 1.
    struct Case
    {
        double fraction;
        double stripTop;
        double laneTop;
    };
    // Page 300 high, strip 20: the lanes take round(130 f).
    const Case cases[] = {{0.0, 280.0, 300.0},
                          {1.0, 150.0, 171.0},
                          {0.5, 215.0, 236.0},
                          {std::nan(""), 280.0, 300.0},
                          {7.0, 150.0, 171.0}};
    auto* grid = lanes->findNoteGrid();
    ASSERT_NE(grid, nullptr);
    auto* info = lanes->findInfoText();
    ASSERT_NE(info, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        lanes->layoutLanes(c.fraction);
        EXPECT_DOUBLE_EQ(strip().getViewSize().top, c.stripTop);
        EXPECT_DOUBLE_EQ(strip().getViewSize().getHeight(), 20.0);
        // The ruler starts level with the strip, not with the lanes, and runs down to the page's
        // bottom beside both.
        EXPECT_DOUBLE_EQ(lanes->getRuler()->getViewSize().top, c.stripTop);
        EXPECT_DOUBLE_EQ(lanes->getRuler()->getViewSize().bottom, 300.0);
        // The three lanes share one rectangle, since the selected kind decides which of them
        // shows. The casts give the list one common type.
        for (CView* lane : {static_cast<CView*>(lanes->getAttributeLane()),
                            static_cast<CView*>(lanes->getAutomationLanes().front()),
                            static_cast<CView*>(lanes->getExpressionLane())}) {
            EXPECT_DOUBLE_EQ(lane->getViewSize().top, c.laneTop);
            EXPECT_DOUBLE_EQ(lane->getViewSize().bottom, 300.0);
        }
        // The grid ends one pixel above the strip. The info text sits three pixels above it and is
        // moved, not stretched, so its height stays 16.
        EXPECT_DOUBLE_EQ(grid->getViewSize().bottom, c.stripTop - 1.0);
        EXPECT_DOUBLE_EQ(info->getViewSize().bottom, c.stripTop - 3.0);
        EXPECT_DOUBLE_EQ(info->getViewSize().getHeight(), 16.0);
    }
}

TEST_F(ClipTabsTest, FilesAndForeignPayloadsAreRefused)
{
    addPoint(7, 0.0, 0.5);
    lanes->rebuildLaneTabs();
    const fs::path file = testsupport::scratchDir() / "lane_tabs_drop" / "song.mid";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    // A file dropped on the tabs must be refused and leave the list of two as it was.
    EXPECT_EQ(harness.dropFiles({file.string()}, {tabCentre(0), tabCentre(1)}), DragOperation::None);
    EXPECT_EQ(clip().laneTabs.size(), 2u);
    fs::remove_all(file.parent_path());

    const TabLane lane{TabLaneKind::Automation, 7};
    // The payload describes the lane as bytes for a drag inside the program. It must be exactly 16
    // bytes long, so the copies one byte shorter and one byte longer are refused below.
    const auto own = lanes->lanePayload(lane);
    ASSERT_EQ(own.size(), 16u);
    auto package = [](std::vector<uint8_t> bytes) {
        return makeOwned<CDropSource>(bytes.data(), uint32_t(bytes.size()), IDataPackage::kBinary);
    };
    EXPECT_EQ(lanes->laneOfPayload(package(own)), lane);
    auto shorter = own;
    shorter.pop_back();
    auto longer = own;
    longer.push_back(0);
    auto foreign = own;
    // Flipping bits of the first byte keeps the length right, so this copy can be refused only for
    // its content.
    foreign[0] ^= 0x5a;
    // A second controller of the same class makes a payload for the same lane. Its refusal shows
    // that a payload is tied to the controller that made it and cannot carry a tab into another
    // editor.
    auto* other =
        new ClipPlayerAutomationLaneController(nullptr, &processor.controller(), &description, nullptr);
    for (const auto& bytes : {shorter, longer, foreign, other->lanePayload(lane)})
        EXPECT_FALSE(lanes->laneOfPayload(package(bytes))) << bytes.size();
    other->releasedByView();
    // The bytes are the valid ones, but marked as text. The package's type is checked as well as
    // its content.
    auto text = makeOwned<CDropSource>(own.data(), uint32_t(own.size()), IDataPackage::kText);
    EXPECT_FALSE(lanes->laneOfPayload(text));
}

TEST_F(ClipTabsTest, ATabWithoutBitmapIsABlackBoxWithItsTitle)
{
    auto tab = looseTab({TabLaneKind::Automation, 7});
    tab->title = "CC 7";
    tab->textColour = CColor(10, 20, 30, 255);
    vgui::testing::RecordingDrawContext context(CRect(0, 0, 100, 40));
    tab->draw(&context);
    // The background is taken as the last rectangle drawn, so an earlier one would not matter. The
    // assertion keeps back() from being called on an empty list.
    const auto rects = context.recordsOf(vgui::testing::DrawRecord::Op::Rect);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.back().color, kBlackCColor);
    EXPECT_EQ(rects.back().rect, CRect(0, 0, 68, 20));
    const auto texts = context.recordsOf(vgui::testing::DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "CC 7");
    EXPECT_EQ(texts[0].color, CColor(10, 20, 30, 255));
    // A value other than 0 marks the tab as selected. Only the text colour is checked for it, and
    // since the loose tab was given no selected colour, the yellow is the tab's own default.
    tab->setValue(1.f);
    // The recorder adds to its list, so without clearing it the first text found would be that of
    // the unselected drawing.
    context.clear();
    tab->draw(&context);
    EXPECT_EQ(context.recordsOf(vgui::testing::DrawRecord::Op::Text).at(0).color, CColor(255, 255, 0, 255));
}

// --- menus ---------------------------------------------------------------------------------------------

TEST_F(ClipTabsTest, TabMenusFollowTheLane)
{
    struct Case
    {
        TabLane lane;
        std::vector<std::string> entries;
    };
    const std::vector<std::string> clear = {"Clear All on This Tab"};
    const std::vector<std::string> exported = {"Clear All on This Tab", "Export MIDI..."};
    // The entries follow from the kind of lane. Velocity has no menu entries, as it cannot be
    // cleared. Controllers, channel pressure and pitch bend can be written as MIDI and offer the
    // export too; expressions, macros and the global lanes have no MIDI message of their own and
    // offer only the clearing.
    const Case cases[] = {
        {{TabLaneKind::Attribute, 0}, {}},          {{TabLaneKind::Attribute, 1}, clear},
        {{TabLaneKind::Expression, 3}, clear},      {{TabLaneKind::Automation, 74}, exported},
        {{TabLaneKind::Automation, 128}, exported}, {{TabLaneKind::Automation, 129}, exported},
        {{TabLaneKind::Automation, 130}, clear},    {{TabLaneKind::Automation, 138}, clear},
        {{TabLaneKind::Automation, 140}, clear},
    };
    for (const Case& c : cases) {
        auto tab = looseTab(c.lane);
        EXPECT_EQ(titles(menuOf(tab)), c.entries) << c.lane.index;
    }
    // A macro with a learned controller exports under it.
    processor.controller().learnMidiCC(7000000, 74, false);
    // Lane 130 is macro 1, and 7000000 is its parameter. Once controller 74 is learned for it the
    // lane has a MIDI message to be written as, and the entry names it.
    auto macro = looseTab({TabLaneKind::Automation, 130});
    EXPECT_EQ(titles(menuOf(macro)),
              (std::vector<std::string>{"Clear All on This Tab", "Export MIDI (CC74)..."}));
    // Learning -1 removes the link. The processor is shared, so a link left behind would change
    // the macro menus of later tests.
    processor.controller().learnMidiCC(7000000, -1, false);
    // Data of the pending recording on the lane: no menu at all.
    auto& recording = processor.controller().recordingClip();
    ASSERT_GE(recording.insertAutomationEvent(74, 0, 0.0, 0.3), 0);
    // Lane 74 offered two entries above; with recorded data waiting on it, createContextMenu
    // answers null.
    EXPECT_EQ(menuOf(looseTab({TabLaneKind::Automation, 74})), nullptr);
    recording.clear(true, true);
}

TEST_F(ClipTabsTest, AnAutomationLaneMenuFollowsItsSelection)
{
    // At height 0 the lanes would have no area. The full height gives the points and the empty
    // spot below real positions.
    processor.controller().setParamNormalized(kTabsLaneHeightId, 1.0);
    clip().setSelectedLane({TabLaneKind::Automation, 7});
    addPoint(7, 1.0, 0.5);
    addPoint(7, 3.0, 0.5);
    AutomationLane& lane = *lanes->getAutomationLanes().front();
    // These four entries act on the clip as a whole and need no selection, so they also close the
    // longer menu further down.
    const std::vector<std::string> whole = {"Double Entire Clip", "Scale Entire Clip 50%",
                                            "Scale Entire Clip 200%", "Select All"};
    // Nothing selected and nothing to paste: the whole-clip entries.
    const CPoint empty(lane.getViewSize().left + 300, lane.getViewSize().top + 5);
    EXPECT_EQ(titles(menuOf(&lane, empty)), whole);
    // Select All selects every point of the lane.
    ASSERT_NE(entry(menuOf(&lane, empty), "Select All"), nullptr);
    // Each call of menuOf builds a new menu, and the temporary one lives until the end of the
    // statement, long enough for the entry's function to run.
    entry(menuOf(&lane, empty), "Select All")->getFunction()();
    EXPECT_EQ(clip().selectedAutomationLane, 7);
    EXPECT_EQ(clip().selectedAutomationPoints, (std::vector<int64_t>{0, 1}));
    // The position lies outside the lane and hits no point, so the extra entries come from the
    // selection alone. Paste is shown but disabled, as nothing has been copied.
    auto points = titles(menuOf(&lane, CPoint(-100, -100)));
    EXPECT_EQ(points, (std::vector<std::string>{"Cut", "Copy", "(Paste)", "Delete", "Reset", "-",
                                                "Double Entire Clip", "Scale Entire Clip 50%",
                                                "Scale Entire Clip 200%", "Select All"}));
}

// The expression lane's "Reset" puts the selected points on the empty lane's baseline: gain at
// 0 dB (stored 0.25), Expr X in the middle, Expr Z at 0; undo brings each value back.
TEST_F(ClipTabsTest, TheExpressionLaneResetPutsTheSelectedPointsOnTheBaselineAsOneStep)
{
    processor.controller().setParamNormalized(kTabsLaneHeightId, 1.0);
    struct Case
    {
        int32_t list;
        double rest;
    };
    for (const Case& c : {Case{0, 0.25}, Case{1, 0.5}, Case{4, 0.0}}) {
        clip().clearClip(true, true);
        undo().clear();
        const int64_t note = addNote(0.0, 4.0);
        ASSERT_GE(note, 0);
        clip().setSelectedLane({TabLaneKind::Expression, c.list});
        // The arguments are the note, the list, the index in it, the time, the value and the
        // curve. Indices have to rise with the times, as with the automation points.
        ASSERT_GE(clip().insertExpressionEvent(note, c.list, 0, 0.5, 0.9, 0.5, true), 0);
        ASSERT_GE(clip().insertExpressionEvent(note, c.list, 1, 2.0, 0.7, 0.3, true), 0);
        ASSERT_GE(clip().insertExpressionEvent(note, c.list, 2, 3.0, 0.1, 0.5, true), 0);
        // Two of the three points are selected; the third, at 0.1, has to come through unchanged.
        clip().setExpressionEventSelected(note, 0, true);
        clip().setExpressionEventSelected(note, 1, true);
        // The values are looked up through the clip on each call, so the same function can be used
        // after the reset, the undo and the redo without holding on to a list they may have
        // replaced.
        const auto values = [&] {
            std::vector<double> list;
            for (const auto& point : clip().noteList()[size_t(note)]->expressionEvents[size_t(c.list)])
                list.push_back(point.value);
            return list;
        };
        auto menu = menuOf(lanes->getExpressionLane(), CPoint(-100, -100));
        ASSERT_EQ(titles(menu), (std::vector<std::string>{"Delete", "Reset"})) << c.list;
        entry(menu, "Reset")->getFunction()();
        EXPECT_EQ(values(), (std::vector<double>{c.rest, c.rest, 0.1})) << c.list;
        // A reset writes the value and leaves the curve: the second point keeps its 0.3.
        EXPECT_DOUBLE_EQ(clip().noteList()[size_t(note)]->expressionEvents[size_t(c.list)][1].curve, 0.3);
        EXPECT_EQ(clip().expressionPointSelection.size(), 2u) << "the reset points stay selected";
        ASSERT_TRUE(undo().canUndo());
        undo().undo();
        EXPECT_EQ(values(), (std::vector<double>{0.9, 0.7, 0.1})) << c.list;
        // The note and points added by the setup go straight into the clip and are not expected in
        // the undo list, so a single undo must empty it.
        EXPECT_FALSE(undo().canUndo()) << "one step";
        undo().redo();
        EXPECT_EQ(values(), (std::vector<double>{c.rest, c.rest, 0.1})) << c.list;
    }
}

// The read-out box: the value of the point or note under the mouse, else the time selection's
// text, hidden when there is none.
TEST_F(ClipTabsTest, TheInfoTextShowsTheValueUnderTheMouseElseTheTimeSelection)
{
    processor.controller().setParamNormalized(kTabsLaneHeightId, 1.0);
    auto* info = lanes->findInfoText();
    ASSERT_NE(info, nullptr);
    AutomationLane& lane = *lanes->getAutomationLanes().front();
    clip().setSelectedLane({TabLaneKind::Automation, 7});
    addPoint(7, 1.0, 1.0);
    addPoint(7, 3.0, 0.5);

    // The hovered point is set by hand and refreshInfoText called directly, so the test needs no
    // mouse and can also use an index that a mouse would not give.
    lane.hoverPoint = 0;
    lanes->refreshInfoText();
    EXPECT_EQ(info->getInfoText(), "127");
    EXPECT_TRUE(info->isVisible());
    lane.hoverPoint = 7;  // a stale index past the list
    lanes->refreshInfoText();
    EXPECT_FALSE(info->isVisible()) << "no point under the mouse and no time selection";
    lane.hoverPoint = -1;
    // A time selection counts when its range is set and it is marked active, so both are written.
    clip().timeSelection = TimeRange{1.0, 2.0};
    clip().timeSelectionActive = true;
    lanes->refreshInfoText();
    // The expected text is the clip's own, so this checks which source is shown and not how it is
    // worded; the next line rules out an empty match.
    EXPECT_EQ(info->getInfoText(), clip().getTimeSelectionText());
    EXPECT_FALSE(info->getInfoText().empty());
    EXPECT_TRUE(info->isVisible());
    clip().clearTimeSelection();

    // A note's attribute and a note's expression point.
    const int64_t note = addNote(0.0, 2.0);
    clip().setNoteAttribute(note, 0, 1.0);
    clip().setSelectedLane({TabLaneKind::Attribute, 0});
    lanes->getAttributeLane()->hoverNote = int32_t(note);
    lanes->refreshInfoText();
    EXPECT_EQ(info->getInfoText(), "127");
    EXPECT_TRUE(info->isVisible());
    // The hover is taken back before the lane changes, so the text that follows can come only from
    // the expression lane.
    lanes->getAttributeLane()->hoverNote = -1;
    clip().setSelectedLane({TabLaneKind::Expression, 0});
    ASSERT_GE(clip().insertExpressionEvent(note, 0, 0, 0.0, 1.0, 0.5, true), 0);
    // An expression point needs two indices, the note and the event in that note's list, where an
    // automation point needs one.
    lanes->getExpressionLane()->hoverNote = int32_t(note);
    lanes->getExpressionLane()->hoverEvent = 0;
    lanes->refreshInfoText();
    EXPECT_EQ(info->getInfoText(), "+12.0 dB");
    // The note is valid but has one event, so index 3 is stale. The box falls back to the time
    // selection, which was cleared above, and must then be hidden if its text is empty.
    lanes->getExpressionLane()->hoverEvent = 3;
    lanes->refreshInfoText();
    EXPECT_EQ(info->getInfoText(), clip().getTimeSelectionText());
    EXPECT_EQ(info->isVisible(), !info->getInfoText().empty());
}

TEST_F(ClipTabsTest, TheAddLaneMenuOffersTheLanesWithoutATab)
{
    processor.controller().setParamNormalized(kTabsLaneHeightId, 1.0);
    // Controller 1 and the note's attribute 1 now hold data and get tabs, so their entries appear
    // in the menu disabled, which titles marks with parentheses.
    addPoint(1, 0.0, 0.5);
    const int64_t note = addNote(0.0, 1.0);
    clip().setNoteAttribute(note, 1, 0.25);
    lanes->rebuildLaneTabs();
    auto* menu = openAddLaneMenu();
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Note Attributes", "Expression", "Macro", "MIDI", "Global"}));
    EXPECT_EQ(titles(submenu(menu, "Note Attributes")),
              (std::vector<std::string>{"(Chance)", "Oct Chance", "Octave", "Semi Chance", "Semi", "Vel Rand",
                                        "Rel Velo"}));
    EXPECT_EQ(titles(submenu(menu, "Expression")),
              (std::vector<std::string>{"Gain", "Expr X", "Expr Y", "Expr Z"}));
    EXPECT_EQ(titles(submenu(menu, "Macro")).size(), 8u) << "no macro in use: nothing to capture";
    const auto midi = titles(submenu(menu, "MIDI"));
    // Pitch bend and channel pressure come first, then 128 controllers, 130 in all. Controller n
    // is therefore at n + 2, which puts CC 127 at 129.
    ASSERT_EQ(midi.size(), 130u);
    EXPECT_EQ(midi[0], "Pitch Bend");
    EXPECT_EQ(midi[1], "Chan Press");
    EXPECT_EQ(midi[2], "CC 0: Bank Select");
    EXPECT_EQ(midi[3], "(CC 1: Modulation Wheel)");
    EXPECT_EQ(midi[129], "CC 127: Poly Mode");
    EXPECT_EQ(titles(submenu(menu, "Global")), (std::vector<std::string>{"Transpose", "Key", "Scale"}));
    // Choosing an entry opens and selects its tab.
    entry(submenu(menu, "Expression"), "Expr X")->getFunction()();
    EXPECT_EQ(clip().selectedLane, (TabLane{TabLaneKind::Expression, 1}));
    EXPECT_EQ(tabs().back(), "[Expr X]");
    // The menu is opened again because its entries are fixed at each opening; the lane that was
    // just given a tab is now disabled.
    EXPECT_FALSE(entry(submenu(openAddLaneMenu(), "Expression"), "Expr X")->isEnabled());
}

TEST_F(ClipTabsTest, ClearAllOnThisTabEmptiesTheLaneAsOneStep)
{
    const int64_t first = addNote(0.0, 1.0);
    const int64_t second = addNote(2.0, 1.0);
    clip().setNoteAttribute(first, 1, 0.25);
    clip().setNoteAttribute(second, 1, 0.75);
    ASSERT_GE(clip().insertExpressionEvent(first, 1, 0, 0.25, 0.8, 0.5, true), 0);
    ASSERT_GE(clip().insertExpressionEvent(second, 1, 0, 2.5, 0.1, 0.5, true), 0);
    addPoint(7, 0.0, 0.2);
    addPoint(7, 2.0, 0.9);
    struct Case
    {
        TabLane lane;
        // What counts as empty depends on the kind. A note has a value for each attribute at all
        // times, so a cleared attribute means the default in both notes, while automation and
        // expression lists can really be without content.
        std::function<bool()> empty;
    };
    const Case cases[] = {
        {{TabLaneKind::Attribute, 1},
         [&] {
             return clip().noteList()[0]->attributes[1] == clip().defaultNoteAttribute(1) &&
                    clip().noteList()[1]->attributes[1] == clip().defaultNoteAttribute(1);
         }},
        {{TabLaneKind::Automation, 7},
         [&] {
             return !laneHasContent(clip(), {TabLaneKind::Automation, 7});
         }},
        {{TabLaneKind::Expression, 1},
         [&] {
             return !laneHasContent(clip(), {TabLaneKind::Expression, 1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lane.index);
        // Another lane is selected first, so that the selection found after the undo can only have
        // been set by the undo.
        clip().setSelectedLane({TabLaneKind::Attribute, 0});
        undo().clear();
        const auto before = clipJson(clip());
        entry(menuOf(looseTab(c.lane)), "Clear All on This Tab")->getFunction()();
        EXPECT_TRUE(c.empty());
        // The processor keeps its own copy of the clip. Comparing the two shows that the clearing
        // was also sent there.
        EXPECT_EQ(clipJson(*processor.dsp->clipPlayer().clip(0).clip), clipJson(clip()));
        ASSERT_EQ(undo().size(), 1u);
        undo().undo();
        EXPECT_EQ(clipJson(clip()), before);
        EXPECT_EQ(clip().selectedLane, c.lane) << "the way back shows the lane";
        undo().redo();
        EXPECT_TRUE(c.empty());
        // The data comes back for the next case, which uses the same notes and points.
        undo().undo();
    }
    // A lane without data records nothing.
    undo().clear();
    // With the clip emptied the same commands find nothing to clear and must not leave steps that
    // would undo nothing.
    clip().clearClip(true, true);
    for (const Case& c : cases)
        entry(menuOf(looseTab(c.lane)), "Clear All on This Tab")->getFunction()();
    EXPECT_EQ(undo().size(), 0u);
}

TEST_F(ClipTabsTest, CaptureCurrentMacroValuesWritesTheMacrosInUseAtTheSelectionStart)
{
    auto& controller = processor.controller();
    vst3::ParamID target = kNoParamID;
    // The loop keeps the first parameter that can be modulated, because the condition asks that
    // target is still unset. The test needs some valid destination, whichever it is.
    for (const vst3::ParamID id : controller.getModDestinationIDs())
        if (auto* parameter = dynamic_cast<NorvaParameter*>(controller.getParameterObject(id));
            target == kNoParamID && id != kNoParamID && parameter && parameter->isModulatable())
            target = id;
    ASSERT_NE(target, kNoParamID);
    // Source 25 is the first macro, as the next check shows through index 0. A macro counts as in
    // use once it modulates something, and that is what makes the capture entry appear.
    NorvaSubController::assignModSource(&controller.messageSender(), &controller, 25, target, nullptr, false);
    ASSERT_TRUE(lanes->isModSourceInUse(0));
    controller.setParamNormalized(7000000, 0.3);
    clip().timeSelection = TimeRange{2.0, 3.0};
    clip().timeSelectionActive = true;
    auto* macros = submenu(openAddLaneMenu(), "Macro");
    // Eight macros, a separator and the capture entry make ten; with no macro in use the submenu
    // has eight.
    ASSERT_EQ(titles(macros).size(), 10u);
    EXPECT_EQ(titles(macros)[8], "-");
    undo().clear();
    entry(macros, "Capture Current Macro Values")->getFunction()();
    ASSERT_NE(clip().lanes[130], nullptr);
    ASSERT_EQ(clip().lanes[130]->size(), 1u);
    // The point is placed at the start of the time selection, 2.0, and takes the parameter's
    // present value.
    EXPECT_DOUBLE_EQ((*clip().lanes[130])[0].timeStamp, 2.0);
    EXPECT_NEAR((*clip().lanes[130])[0].value, 0.3, 1e-6);
    EXPECT_EQ(clip().lanes[131], nullptr) << "macro 2 is not in use";
    ASSERT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_FALSE(laneHasContent(clip(), {TabLaneKind::Automation, 130}));
    // The assignment and the macro's value live in the shared processor, so both are taken back;
    // otherwise the macro would stay in use for the tests that follow.
    lanes->removeModulators(25, target);
    controller.setParamNormalized(7000000, 0.0);
}

TEST_F(ClipTabsTest, TheMacroViewKeepsEachClipsRowsAndTheFocusedRange)
{
    auto& bank = processor.controller().midiClipBank();
    // Two clips are given different rows, because switching the view has to save and restore each
    // clip's own and not just those of the clip on screen.
    bank.clip(0)->setGridHeight(20.0);
    bank.clip(0)->setGridYOffset(40.0);
    bank.clip(3)->setGridHeight(10.0);
    bank.clip(3)->setGridYOffset(30.0);
    sendTagValue(lanes, int32_t(kTabsShowMacroAutomationId), 1.f);
    EXPECT_EQ(processor.controller().getParamNormalized(kTabsShowMacroAutomationId), 1.0);
    // The saved pair is the offset, then the height: 30 and 10 for clip 3.
    EXPECT_EQ(bank.clip(3)->savedRowView, (std::array<double, 2>{30.0, 10.0}));
    // The rows are changed while the macro view is on. These changes belong to that view and have
    // to give way to the saved rows when it closes.
    bank.clip(0)->setGridHeight(60.0);
    bank.clip(0)->setGridYOffset(0.0);
    bank.clip(3)->setGridYOffset(5.0);
    // A range over the selected macro lane moves to the single lane; any other is cleared.
    clip().setSelectedLane({TabLaneKind::Automation, 130});
    clip().timeSelection = TimeRange{1.0, 2.0};
    clip().timeSelectionActive = true;
    // The flags are indexed by macro, lane less 130, so index 0 is the selected lane 130.
    clip().macroLaneRangeFlags[0] = true;
    sendTagValue(lanes, int32_t(kTabsShowMacroAutomationId), 0.f);
    EXPECT_DOUBLE_EQ(bank.clip(0)->gridHeight, 20.0);
    EXPECT_DOUBLE_EQ(bank.clip(0)->gridYOffset, 40.0);
    EXPECT_DOUBLE_EQ(bank.clip(3)->gridYOffset, 30.0);
    // In the single-lane view one flag says that the range covers the lane, so the macro's own
    // flag is turned into it and the eight are emptied. The range itself keeps its start at 1.
    EXPECT_TRUE(clip().timeSelectionIncludesLane);
    EXPECT_EQ(clip().macroLaneRangeFlags, (std::array<bool, 8>{}));
    EXPECT_DOUBLE_EQ(clip().timeSelection.start, 1.0);

    clip().timeSelectionIncludesLane = false;
    sendTagValue(lanes, int32_t(kTabsShowMacroAutomationId), 1.f);
    clip().timeSelection = TimeRange{1.0, 2.0};
    clip().timeSelectionActive = true;
    // Index 2 is lane 132, while lane 130 is still selected. The single lane cannot show that
    // range, so it is dropped, which a negative start marks.
    clip().macroLaneRangeFlags[2] = true;
    sendTagValue(lanes, int32_t(kTabsShowMacroAutomationId), 0.f);
    EXPECT_LT(clip().timeSelection.start, 0.0) << "another lane's range goes";
}

// --- MIDI files -----------------------------------------------------------------------------------------

TEST_F(ClipTabsTest, AShiftDragOutWritesTheLaneIntoTheRendersFolder)
{
    RendersFolder renders;
    // Both files are 31 days old, but only the first is named like a lane export. The purge has to
    // go by the name as well as the age, or it would delete the user's own files from the folder.
    renders.makeOld("Clip 9 - CC7.mid");
    renders.makeOld("song.mid");
    addPoint(129, 1.0, 0.0);
    addPoint(129, 2.0, 1.0);
    lanes->rebuildLaneTabs();
    ASSERT_EQ(tabs(), (std::vector<std::string>{"[Velocity]", "Pitch Bend"}));
    const fs::path file = renders.path / "Clip 1 - PB.mid";
    // Shift held inside the tab starts nothing.
    harness.drag(tabCentre(1), tabCentre(1) + CPoint(5, 0), 4, MouseButton::Left, ModifierKey::Shift);
    EXPECT_FALSE(fs::exists(file));
    // Out of the strip with Shift: the file, then the purge of old exports.
    harness.drag(tabCentre(1), CPoint(200, 60), 6, MouseButton::Left, ModifierKey::Shift);
    // The drag has to be given time to finish before the folder is looked at.
    harness.advance(1);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(renders.path / "Clip 9 - CC7.mid"));
    EXPECT_TRUE(fs::exists(renders.path / "song.mid"));
    const auto events = midoEvents(file);
    ASSERT_GE(events.size(), 11u);
    EXPECT_EQ(events[0], "3840");
    EXPECT_EQ(events[1], "pb 0 -8192") << "the value before the first point from tick 0";
    EXPECT_EQ(events[2], "pb 3840 -8192");
    EXPECT_EQ(events[3].substr(0, 8), "pb 4320 ") << "eighth-beat steps along the curve";
    EXPECT_EQ(events.back(), "pb 7680 8191");
    // One line holds the ticks per beat. The messages are at ticks 0 and 3840, then every 3840 / 8
    // = 480 ticks from 4320 to 7680, eight more. That makes 1 + 2 + 8 = 11 lines.
    EXPECT_EQ(events.size(), 11u);
    // The clip's name is one file name in the folder, whatever it holds.
    clip().setName("../../x", false);
    // Tab 1 is still the pitch bend lane, and the drag data is made directly, without the mouse.
    // The name's slashes and dots must not lead out of the renders folder.
    auto package = lanes->makeLaneDragData(1);
    ASSERT_TRUE(package);
    const std::string path = getDropFilePath(package, 0);
    EXPECT_EQ(fs::path(path).parent_path(), renders.path);
    EXPECT_TRUE(fs::exists(path));
    // 300 characters are more than the 255 bytes that common Linux file systems allow for a name,
    // so the name cannot be used as it is, and yet the drag must still get its file.
    clip().setName(std::string(300, 'a'), false);
    package = lanes->makeLaneDragData(1);
    ASSERT_TRUE(package);
    EXPECT_EQ(fs::path(getDropFilePath(package, 0)).parent_path(), renders.path);
    // A tab that exports nothing drags the in-process payload.
    auto velocity = lanes->makeLaneDragData(0);
    ASSERT_TRUE(velocity);
    // The Velocity tab has no MIDI form, so its package can be read back as a lane. A default
    // TabLane is that lane.
    EXPECT_EQ(lanes->laneOfPayload(velocity), TabLane{});
}

TEST_F(ClipTabsTest, ARendersPathThatIsAFileAlertsAndDragsNothing)
{
    RendersFolder renders;
    page_test::AlertLog alerts;
    processor.controller().addDialogPresenter(&alerts);
    std::ofstream(renders.path / "blocked") << "a file";
    // The preference names a file where a folder is needed. RendersFolder still holds the setting
    // from before the test and restores it at the end.
    Prefs::instance().setStringPref(Prefs::Text::RendersPath, (renders.path / "blocked").string());
    addPoint(74, 0.0, 0.5);
    lanes->rebuildLaneTabs();
    // No package comes back, so no drag can start, and the user learns of it through exactly one
    // alert.
    EXPECT_FALSE(lanes->makeLaneDragData(1));
    EXPECT_EQ(alerts.titles, (std::vector<std::string>{"Unable to Locate the Render Folder Location"}));
    // The presenter is a local object, so it must be taken off the shared controller before it is
    // destroyed.
    processor.controller().removeDialogPresenter(&alerts);
}

TEST_F(ClipTabsTest, ExportMidiWritesTheLaneWhereTheDialogSays)
{
    const fs::path dir = testsupport::scratchDir() / "lane_tabs_export";
    testsupport::FakeZenity zenity{dir / "bin"};
    // The dialog is another process and its answer arrives through the run loop, so the frame gets
    // a loop that the test can turn by hand.
    auto loop = makeOwned<PollRunLoop>();
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    processor.edit(kTabsSelectedClipId, 1);
    // The export has to follow the selected clip. The second clip is used so that an export that
    // always took the first would show.
    auto& second = *processor.controller().midiClipBank().clip(1);
    second.clearClip(true, true);
    ASSERT_GE(second.insertAutomationEvent(1, 0, 0.0, 0.0), 0);
    ASSERT_GE(second.insertAutomationEvent(1, 1, 1.0, 1.0), 0);
    const fs::path chosen = dir / "Lane";
    // The answer carries no extension, and the file is then expected as "Lane.mid": the export
    // adds it.
    zenity.answer(chosen.string());
    entry(menuOf(looseTab({TabLaneKind::Automation, 1})), "Export MIDI...")->getFunction()();
    const fs::path file = dir / "Lane.mid";
    // The entry's function returns before the file exists. The loop is run until it appears, and
    // the assertion fails if it never does.
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] { return fs::exists(file); }));
    // The dialog must open with the export name, counted from one, as the proposed file name.
    EXPECT_NE(zenity.startPath().find("Clip 2 - CC1"), std::string::npos) << zenity.startPath();
    const std::string csv = testsupport::commandOutput("midicsv '" + file.string() + "'");
    EXPECT_NE(csv.find(", 3840"), std::string::npos) << csv;
    // The fields are track, time, type, channel, controller and value. The value 0.0 at time 0 is
    // written as 0; 1.0 one beat later, at tick 3840, as 127. Two separate readers check the same
    // file, so a fault that one of them tolerates can still be found by the other.
    EXPECT_NE(csv.find("1, 0, Control_c, 0, 1, 0"), std::string::npos) << csv;
    EXPECT_NE(csv.find("1, 3840, Control_c, 0, 1, 127"), std::string::npos) << csv;
    const auto events = midoEvents(file);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "3840");
    EXPECT_EQ(events.back(), "cc1 3840 127");
    // The constructor clears clip 0 only, so this test has to empty the second clip itself.
    second.clearClip(true, true);
    fs::remove_all(dir);
}

// --- the arpeggiator --------------------------------------------------------------------------------------

TEST_F(ArpTabsTest, ModWheelAndMacroTabsOfferBipolarForTheSelectedPattern)
{
    processor.edit(kTabsArpActiveClipId, 2);
    struct Case
    {
        int32_t lane;
        vst3::ParamID flag;
    };
    // The flags follow each other: the mod wheel's, then one for each macro. Macro lane n has
    // 113002033 + n - 130, so lane 137 ends in 040. The first and last macro cover the run.
    for (const Case c : {Case{1, 113002032}, Case{130, 113002033}, Case{137, 113002040}}) {
        auto menu = menuOf(looseTab({TabLaneKind::Automation, c.lane}));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(titles(menu).back(), "Bipolar") << c.lane;
        processor.controller().setParamNormalized(c.flag, 1.0);
        // The check mark is set when a menu is built, so a new one is made after the parameter has
        // changed.
        menu = menuOf(looseTab({TabLaneKind::Automation, c.lane}));
        EXPECT_TRUE(menu->getEntry(menu->getNbEntries() - 1)->isChecked()) << c.lane;
        // The flag is a parameter of the shared processor and goes back to 0 for the next test.
        processor.controller().setParamNormalized(c.flag, 0.0);
    }
    // Controller 7 has no such flag, so its menu ends with the export as in the clip player.
    EXPECT_EQ(titles(menuOf(looseTab({TabLaneKind::Automation, 7}))).back(), "Export MIDI...");
    auto* midi = submenu(openAddLaneMenu(), "MIDI");
    EXPECT_EQ(titles(midi), (std::vector<std::string>{"Pitch Bend", "Mod Wheel"}));
    // The menu is not opened again here; it still has the entries from the opening two lines
    // above. The arpeggiator offers no global lanes, and submenu answers null for the missing
    // title.
    EXPECT_EQ(submenu(lanes->getAddLaneMenu(), "Global"), nullptr);
    // The pattern shown names its octave randomisation "Oct Rand".
    processor.edit(kTabsArpActiveClipId, 0);
    const int64_t note = addNote(0.0, 1.0);
    // Attribute 3 is moved off its resting value so that its lane gets a tab. The clip player
    // calls the same attribute "Octave".
    clip().setNoteAttribute(note, 3, 0.75);
    lanes->rebuildLaneTabs();
    const auto shown = tabs();
    // Only the tab's presence matters, so the title is searched for and its place in the strip is
    // left open.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Oct Rand"), shown.end());
}

}  // namespace lane_tabs_test
