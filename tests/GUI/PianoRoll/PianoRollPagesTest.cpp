// The editor's clip player and arpeggiator pages from the product's description, their page
// controllers made by the editor's own factory on a controller connected to a processor: every
// view of the piano rolls reaches its controller, the macro strip gives its room to the piano
// roll, a previewed note sounds in the processor until a second after its release, and the piano
// rolls with notes, steps and lanes against their golden images.
#include "tests/GUI/Clips/ClipPanelFixture.h"
#include "tests/GUI/PanelImages.h"

#include "resources/skin/SkinArt.h"
#include "resources/uidesc/NorvaDescription.h"
#include "resources/uidesc/PianoRollTemplates.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Voices/Voice.h"
#include "source/GUI/Clips/ClipPlayerPageController.h"
#include "source/GUI/PianoRoll/ArpStepGrid.h"
#include "source/GUI/PianoRoll/ArpStepGridController.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/ClipPlayerNoteGridController.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"
#include "source/GUI/PianoRoll/PianoRollFlavours.h"
#include "source/GUI/PianoRoll/PianoRollKeyboard.h"
#include "source/GUI/PianoRoll/PianoRollMarkerBar.h"
#include "source/GUI/PianoRoll/PianoRollScrollbar.h"
#include "source/GUI/PianoRoll/PianoRollTimeline.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/TextControls.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>

namespace piano_roll_pages_test {

using namespace vgui;
using LaneKind = ControllerClipBase::LaneKind;

constexpr vst3::ParamID kPagesPageId = 459000000;
constexpr vst3::ParamID kPagesSelectedClipId = 408000000;
constexpr vst3::ParamID kPagesNotePreviewId = 408000011;
constexpr vst3::ParamID kPagesRecordId = 408000015;
constexpr vst3::ParamID kPagesShowMacrosId = 408000021;
constexpr vst3::ParamID kPagesShowMacroAutomationId = 408000028;
constexpr vst3::ParamID kPagesActiveArpClipId = 112000015;
constexpr vst3::ParamID kPagesArpShapeId = 113000000;
// Where each page puts its piano roll: under the header, the panel and the slot strip.
constexpr CRect kClipPlayerPianoRollRect(0, 184, 1190, 616);
constexpr CRect kArpPianoRollRect(0, 214, 1190, 616);

SharedPointer<NorvaUIDescription> productDescription()
{
    auto description = makeOwned<NorvaUIDescription>();
    EXPECT_TRUE(description->parse(writeNorvaDescription())) << description->getParseError();
    return description;
}

struct PianoRollPagesTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        registerNorvaViewCreators();
        processor = new ConnectedProcessor;
        description = productDescription();
        // The default skin as the skin tool installs it, where the editor looks for its bitmaps.
        presets = testsupport::scratchDir("norva_piano_roll_pages_");
        ASSERT_EQ(writeSkinArt(presets / "Skins" / "Default"), "");
    }
    static void TearDownTestSuite()
    {
        description = nullptr;
        delete processor;
        processor = nullptr;
    }

    PianoRollPagesTest()
    {
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presets.string() + "/");
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        harness.frame().setBackgroundColor(CColor(18, 19, 23, 255));
        set(kPagesSelectedClipId, 0);
        set(kPagesActiveArpClipId, 0);
        set(kPagesNotePreviewId, 0);
        set(kPagesRecordId, 0);
        set(kPagesShowMacrosId, 1);
        set(kPagesShowMacroAutomationId, 0);
        for (int32_t slot = 0; slot < 12; ++slot) {
            midiClip(slot).clearClip(true, true);
            arpClip(slot).clearClip(true, true);
        }
        controller().getControllerContext().clipRowFlags.fill(0);
        controller().getControllerContext().arpRowFlags.fill(0);
        controller().getUndoManager().clear();
    }
    ~PianoRollPagesTest() override
    {
        close();
        set(kPagesShowMacrosId, 1);
        set(kPagesNotePreviewId, 0);
        controller().getUndoManager().clear();
    }

    // One of the editor's pages, made as the editor makes it, with its page controllers.
    CViewContainer* open(const char* name)
    {
        close();
        editor = vst3::IPtr<clip_panel_test::PanelEditor>::adopt(
            new clip_panel_test::PanelEditor(&controller(), description, harness.runLoop()));
        CView* made = description->createView(name, editor.get());
        EXPECT_NE(made, nullptr) << description->getCreateError();
        root = made ? made->asViewContainer() : nullptr;
        if (root)
            harness.add(root);
        return root;
    }
    void close()
    {
        if (root)
            harness.frame().removeView(root, true);
        root = nullptr;
        editor = {};
    }
    template <class T>
    T* page(const char* name)
    {
        return editor ? dynamic_cast<T*>(editor->findOrMakeSubController(name)) : nullptr;
    }

    static NorvaController& controller() { return processor->controller(); }
    static ControllerMidiClip& midiClip(int32_t slot) { return *controller().midiClipBank().clip(slot); }
    static ControllerArpClip& arpClip(int32_t slot) { return *controller().arpClipBank().clip(slot); }
    static void set(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    static int64_t addNote(ControllerClipBase& clip, int32_t key, double start, double length,
                           double velocity, int32_t strum = 0)
    {
        MidiNote note;
        note.noteNum = key;
        note.timeStamp = start;
        note.length = length;
        note.attributes[0] = velocity;
        note.strumType = strum;
        return clip.insertNote(note, true);
    }
    static void addPoint(ControllerClipBase& clip, int32_t lane, double time, double value,
                         double curve = 0.5)
    {
        const auto* points = clip.lanes[size_t(lane)].get();
        const uint64_t index = points ? points->size() : 0;
        ASSERT_GE(clip.insertAutomationEvent(lane, index, time, value), 0);
        if (curve != 0.5)
            clip.setAutomationEventCurve(lane, index, curve);
    }
    // The top of the keyboard panel in the page (its playing keyboard's container), or -1.
    double keyboardPanelTop()
    {
        double top = -1.0;
        std::function<void(CViewContainer&)> search = [&](CViewContainer& container) {
            for (uint32_t i = 0; i < container.getNbViews() && top < 0.0; ++i) {
                CView* child = container.getView(i);
                if (dynamic_cast<PianoKeyboard*>(child)) {
                    // The panel's container is the keyboard's parent; its own parent places it.
                    CRect panel = container.getViewSize();
                    CPoint origin(0, 0);
                    if (auto* parent = container.getParentView()) {
                        origin = panel.getTopLeft();
                        parent->localToFrame(origin);
                    }
                    top = origin.y;
                    return;
                }
                if (auto* inner = child->asViewContainer())
                    search(*inner);
            }
        };
        if (root)
            search(*root);
        return top;
    }
    // The clip's sixteen beats across the grid, its rows from G2 up two octaves.
    static void showSixteenBeatsFromG2(ControllerClipBase& clip)
    {
        clip.setDisplayLength(16.0);
        clip.setGridWidth(16.0, false);
        clip.setGridYOffset(55.0);
        clip.setGridHeight(24.0);
    }
    vgui::testing::RgbaImage rendered(const CRect& part)
    {
        return panel_images::cropOf(vgui::testing::readImage(*harness.render()), part);
    }

    static inline ConnectedProcessor* processor = nullptr;
    static inline SharedPointer<NorvaUIDescription> description;
    static inline std::filesystem::path presets;
    vgui::testing::FrameHarness harness{{1190., 740.}};
    vst3::IPtr<clip_panel_test::PanelEditor> editor;
    CViewContainer* root = nullptr;
};

TEST(PianoRollLaneLayout, TheLanesTakeTheirShareOfHalfTheContainerBelowTheTabStrip)
{
    struct Case
    {
        double height, fraction, stripTop, laneTop;
    };
    for (const Case& c : {Case{376, 0.213992, 322, 341}, Case{402, 0.338762, 322, 341},
                          Case{400, 0.0, 382, 401}, Case{400, 1.0, 200, 219}}) {
        const auto layout = pianoRollLaneLayout(c.height, c.fraction);
        EXPECT_DOUBLE_EQ(layout.stripTop, c.stripTop) << c.height << " " << c.fraction;
        EXPECT_DOUBLE_EQ(layout.laneTop, c.laneTop) << c.height << " " << c.fraction;
    }
}

TEST_F(PianoRollPagesTest, TheClipPlayerPageBindsEveryViewOfItsPianoRoll)
{
    ASSERT_NE(open("ClipPlayer"), nullptr);
    auto* frame = page<ClipPlayerPianoRollController>("ClipPlayerPianoRollController");
    auto* notes = page<ClipPlayerNoteGridController>("ClipPlayerNoteGridController");
    auto* lanes = page<ClipPlayerAutomationLaneController>("ClipPlayerAutomationLaneController");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(lanes, nullptr);
    EXPECT_NE(frame->getContainer(), nullptr);
    EXPECT_NE(frame->getTimeline(), nullptr);
    EXPECT_NE(frame->getMarkerBar(), nullptr);
    EXPECT_NE(frame->getScrollbar(), nullptr);
    EXPECT_NE(frame->getInfoText(), nullptr);
    ASSERT_NE(frame->getGridDisplay(), nullptr);
    EXPECT_EQ(frame->getGridDisplay()->displayText, "1/16");
    ASSERT_NE(notes->getGrid(), nullptr);
    EXPECT_EQ(dynamic_cast<ArpNoteGrid*>(notes->getGrid()), nullptr);
    EXPECT_NE(notes->getKeyboard(), nullptr);
    EXPECT_NE(lanes->getRuler(), nullptr);
    EXPECT_NE(lanes->getAttributeLane(), nullptr);
    EXPECT_NE(lanes->getExpressionLane(), nullptr);
    // The single lane first, then the eight macro lanes, hidden until the macro view is on.
    ASSERT_EQ(lanes->getAutomationLanes().size(), 9u);
    ASSERT_EQ(lanes->getMacroLanes().size(), 8u);
    for (int32_t macro = 0; macro < 8; ++macro) {
        EXPECT_EQ(lanes->getMacroLanes()[size_t(macro)]->laneId, 130 + macro);
        EXPECT_FALSE(lanes->getMacroLanes()[size_t(macro)]->isVisible());
    }
    EXPECT_NE(lanes->getFocusOverlay(), nullptr);
    // The tab strip fills the row between the grid and the lanes, right of the pitch switch, and
    // holds the add-lane button drawn from the two halves of its bitmap.
    auto* strip = lanes->getTabStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getViewSize(), CRect(40, 322, 1190, 340));
    EXPECT_DOUBLE_EQ(lanes->getAttributeLane()->getViewSize().top, 341.0);
    ASSERT_NE(lanes->getAddLaneMenu(), nullptr);
    EXPECT_NE(lanes->getAddLaneMenu()->getDrawBackground(), nullptr);
    EXPECT_EQ(lanes->getAddLaneMenu()->getFrameCount(), 2);
    EXPECT_DOUBLE_EQ(lanes->getAddLaneMenu()->getFrameHeight(), 18.0);
    EXPECT_NE(lanes->getHoverView(), nullptr);
    // The views show the selected slot's clip, and follow the selection.
    EXPECT_EQ(frame->getMarkerBar()->getClip(), &midiClip(0));
    EXPECT_EQ(notes->getGrid()->getClip(), &midiClip(0));
    processor->edit(kPagesSelectedClipId, 5);
    EXPECT_EQ(frame->getTimeline()->getClip(), &midiClip(5));
    EXPECT_EQ(notes->getGrid()->getClip(), &midiClip(5));
    EXPECT_EQ(lanes->getAutomationLanes().front()->getClip(), &midiClip(5));
    processor->edit(kPagesSelectedClipId, 0);
    // The slot strip and the panel are there too, and the keyboard panel at the bottom.
    EXPECT_NE(page<ClipPlayerController>("ClipPlayerController"), nullptr);
    EXPECT_NE(editor->findOrMakeSubController("MidiClipSlotContainerController"), nullptr);
    EXPECT_EQ(keyboardPanelTop(), 616.0);
}

TEST_F(PianoRollPagesTest, HiddenMacrosGiveTheirRoomToThePianoRollButTwoPixels)
{
    ASSERT_NE(open("ClipPlayer"), nullptr);
    auto* frame = page<ClipPlayerPianoRollController>("ClipPlayerPianoRollController");
    ASSERT_NE(frame, nullptr);
    CView* container = frame->getContainer();
    ASSERT_NE(container, nullptr);
    const CRect shown = container->getViewSize();
    EXPECT_DOUBLE_EQ(frame->getMacroContainerHeight(), 56.0);
    auto* grid = page<ClipPlayerNoteGridController>("ClipPlayerNoteGridController")->getGrid();
    auto* lane =
        page<ClipPlayerAutomationLaneController>("ClipPlayerAutomationLaneController")->getAttributeLane();
    const double gridHeight = grid->getHeight();
    const double laneTop = lane->getViewSize().top;

    processor->edit(kPagesShowMacrosId, 0);
    EXPECT_DOUBLE_EQ(container->getViewSize().top, shown.top - 54.0);
    EXPECT_DOUBLE_EQ(container->getViewSize().bottom, shown.bottom);
    // The grid and the lanes share the taller container as the lane height says.
    const double fraction = controller().getParamNormalized(408000014);
    const auto taller = pianoRollLaneLayout(shown.getHeight() + 54.0, fraction);
    EXPECT_DOUBLE_EQ(grid->getViewSize().bottom, taller.stripTop - 1.0);
    EXPECT_GT(grid->getHeight(), gridHeight);
    EXPECT_DOUBLE_EQ(lane->getViewSize().top, taller.laneTop);
    EXPECT_DOUBLE_EQ(lane->getViewSize().bottom, shown.getHeight() + 54.0);
    processor->edit(kPagesShowMacrosId, 1);
    EXPECT_EQ(container->getViewSize(), shown);
    EXPECT_DOUBLE_EQ(grid->getHeight(), gridHeight);
    EXPECT_DOUBLE_EQ(lane->getViewSize().top, laneTop);
}

TEST_F(PianoRollPagesTest, TheArpeggiatorPageBindsItsStepGridKeyboardAndLanes)
{
    ASSERT_NE(open("Arp"), nullptr);
    auto* frame = page<ArpPianoRollController>("ArpPianoRollController");
    auto* steps = page<ArpNoteGridController>("ArpNoteGridController");
    auto* lanes = page<ArpAutomationLaneController>("ArpAutomationLaneController");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(steps, nullptr);
    ASSERT_NE(lanes, nullptr);
    EXPECT_NE(frame->getContainer(), nullptr);
    EXPECT_NE(frame->getMarkerBar(), nullptr);
    EXPECT_NE(frame->getScrollbar(), nullptr);
    EXPECT_NE(frame->getGridDisplay(), nullptr);
    EXPECT_NE(dynamic_cast<ArpNoteGrid*>(steps->getGrid()), nullptr);
    EXPECT_NE(dynamic_cast<ArpPianoRollKeyboard*>(steps->getKeyboard()), nullptr);
    EXPECT_NE(lanes->getRuler(), nullptr);
    EXPECT_NE(lanes->getAttributeLane(), nullptr);
    EXPECT_EQ(lanes->getAutomationLanes().size(), 1u);
    EXPECT_TRUE(lanes->getMacroLanes().empty());
    ASSERT_NE(lanes->getTabStrip(), nullptr);
    EXPECT_EQ(lanes->getTabStrip()->getViewSize(), CRect(40, 322, 1190, 340));
    EXPECT_NE(lanes->getAddLaneMenu(), nullptr);
    EXPECT_EQ(keyboardPanelTop(), 616.0);
    EXPECT_EQ(steps->getGrid()->getClip(), &arpClip(0));
    processor->edit(kPagesActiveArpClipId, 3);
    EXPECT_EQ(steps->getGrid()->getClip(), &arpClip(3));
    EXPECT_EQ(frame->getMarkerBar()->getClip(), &arpClip(3));
    processor->edit(kPagesActiveArpClipId, 0);
    EXPECT_NE(editor->findOrMakeSubController("ArpController"), nullptr);
}

// The editor's page switch shows the two pages by the main page parameter.
TEST_F(PianoRollPagesTest, TheEditorsPageSwitchNamesBothPages)
{
    ASSERT_NE(open("NorvaGUI"), nullptr);
    for (const double value : {2.0, 3.0, 0.0}) {
        set(kPagesPageId, value);
        harness.advance(1);
    }
    set(kPagesPageId, 2);
    harness.advance(1);
    EXPECT_NE(page<ClipPlayerPianoRollController>("ClipPlayerPianoRollController")->getContainer(), nullptr);
    // The pattern page stays only while the arpeggio is a pattern.
    set(kPagesPageId, 3);
    harness.advance(1);
    EXPECT_EQ(processor->plain(kPagesPageId), 0.0);
    processor->edit(kPagesArpShapeId, 0);
    set(kPagesPageId, 3);
    harness.advance(1);
    EXPECT_EQ(processor->plain(kPagesPageId), 3.0);
    EXPECT_NE(page<ArpPianoRollController>("ArpPianoRollController")->getContainer(), nullptr);
    set(kPagesPageId, 0);
    harness.advance(1);
}

// The grid's preview reaches the processor: the key sounds while it is held, and its release
// comes a second after the mouse lets go.
TEST_F(PianoRollPagesTest, APreviewedNoteSoundsInTheProcessorUntilASecondAfterTheRelease)
{
    auto& dsp = *processor->dsp;
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 48000.0};
    ASSERT_EQ(dsp.setupProcessing(setup), vst3::kResultOk);
    dsp.setActive(true);
    dsp.setProcessing(true);
    auto block =
        std::make_unique<vst3::HostProcessData>(std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, 256);
    const auto run = [&] {
        block->beginBlock(256);
        ASSERT_EQ(dsp.process(block->data()), vst3::kResultOk);
    };
    const auto sounding = [&](int32_t key) {
        for (const auto& active : dsp.activeVoices())
            if (active.voice->note.note == key && !active.voice->isReleased())
                return true;
        return false;
    };

    addNote(midiClip(0), 60, 1.0, 1.0, 0.8);
    ASSERT_NE(open("ClipPlayer"), nullptr);
    auto* notes = page<ClipPlayerNoteGridController>("ClipPlayerNoteGridController");
    ASSERT_NE(notes, nullptr);
    NoteGrid* grid = notes->getGrid();
    set(kPagesNotePreviewId, 1);
    ASSERT_TRUE(grid->previewEnabled);
    // Scroll the note into view and press on its middle.
    midiClip(0).setGridYOffset(54.0);
    midiClip(0).setGridHeight(12.0);
    CRect rect;
    grid->getNoteRect(*midiClip(0).noteList()[0], true, rect);
    CPoint middle = rect.getCenter();
    grid->localToFrame(middle);
    run();
    EXPECT_FALSE(sounding(60));
    harness.click(middle);
    run();
    EXPECT_TRUE(sounding(60));
    harness.advance(900);
    run();
    EXPECT_TRUE(sounding(60));
    harness.advance(200);
    run();
    EXPECT_FALSE(sounding(60));

    dsp.setProcessing(false);
    dsp.setActive(false);
}

TEST_F(PianoRollPagesTest, TheClipPlayersPianoRollWithNotesCurvesAndALaneAsTheGoldenImageShows)
{
    auto& clip = midiClip(0);
    showSixteenBeatsFromG2(clip);
    clip.setGridDivision(4);
    clip.setSnapEnabled(true);
    const struct
    {
        int32_t key;
        double start, length, velocity;
    } phrase[] = {{60, 0.0, 1.0, 0.9}, {64, 1.0, 1.0, 0.6}, {67, 2.0, 2.0, 0.75}, {72, 4.0, 1.5, 1.0},
                  {65, 6.0, 0.5, 0.4}, {62, 7.0, 1.0, 0.8}, {60, 8.0, 4.0, 0.7},  {69, 12.0, 0.75, 0.5}};
    for (const auto& n : phrase)
        addNote(clip, n.key, n.start, n.length, n.velocity);
    // A bend up and back on the long note, and the fourth note selected.
    const int64_t held = 6;
    clip.insertExpressionEvent(held, 2, 0, 0.0, 0.5, 0.5, true);
    clip.insertExpressionEvent(held, 2, 1, 1.5, 0.52, 0.3, true);
    clip.insertExpressionEvent(held, 2, 2, 3.5, 0.5, 0.7, true);
    clip.setNoteSelected(clip.noteList()[3], true, true);
    // Volume automation with a bent segment, shown in the lane.
    clip.setSelectedLane({LaneKind::Automation, 7});
    addPoint(clip, 7, 0.0, 0.2);
    addPoint(clip, 7, 4.0, 0.8, 0.8);
    addPoint(clip, 7, 8.0, 0.5);
    addPoint(clip, 7, 12.0, 1.0, 0.2);
    addPoint(clip, 7, 15.0, 0.1);
    clip.setRegion(0.0, 14.0, 0.0, true, false);
    ASSERT_NE(open("ClipPlayer"), nullptr);
    harness.advance(50);
    // A lasso being drawn from beat 8.5 above the notes to beat 12.5 below them.
    auto* grid = page<ClipPlayerNoteGridController>("ClipPlayerNoteGridController")->getGrid();
    ASSERT_NE(grid, nullptr);
    const CRect area = grid->getViewSize();
    const double beat = area.getWidth() / 16.0;
    const double row = area.getHeight() / 24.0;
    const auto where = [&](double beats, int32_t key) {
        CPoint p(area.left + beats * beat, area.bottom - (key - 55 + 0.5) * row);
        grid->getParentView()->localToFrame(p);
        return p;
    };
    harness.mouseDown(where(8.5, 71));
    harness.mouseMove(where(10.5, 64));
    harness.mouseMove(where(12.5, 58));
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-clip-player-piano-roll",
                                               rendered(kClipPlayerPianoRollRect),
                                               panel_images::textTolerance()),
              "");
    harness.mouseUp(where(12.5, 58));
    // The lasso took the long note and the one after it, and changed nothing else.
    EXPECT_TRUE(clip.noteList()[6]->selected);
    EXPECT_TRUE(clip.noteList()[7]->selected);
    EXPECT_FALSE(clip.noteList()[3]->selected);
    EXPECT_FALSE(controller().getUndoManager().canUndo());
}

// The lane row of the clip player's page showing the notes' gain: a swell on the long note, a
// fall on the short ones, a flat line where a note has no points.
TEST_F(PianoRollPagesTest, TheClipPlayersGainLaneAsTheGoldenImageShows)
{
    auto& clip = midiClip(0);
    showSixteenBeatsFromG2(clip);
    const int64_t first = addNote(clip, 60, 0.0, 4.0, 0.8);
    const int64_t second = addNote(clip, 64, 5.0, 2.0, 0.8);
    addNote(clip, 67, 8.0, 2.0, 0.8);
    const int64_t fourth = addNote(clip, 72, 11.0, 4.0, 0.8);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(fourth, 0);
    clip.insertExpressionEvent(first, 0, 0, 0.0, 0.2, 0.5, true);
    clip.insertExpressionEvent(first, 0, 1, 2.0, 0.9, 0.75, true);
    clip.insertExpressionEvent(first, 0, 2, 4.0, 0.5, 0.5, true);
    clip.insertExpressionEvent(second, 0, 0, 0.0, 1.0, 0.5, true);
    clip.insertExpressionEvent(second, 0, 1, 2.0, 0.1, 0.25, true);
    clip.insertExpressionEvent(fourth, 0, 0, 0.0, 0.6, 0.5, true);
    clip.insertExpressionEvent(fourth, 0, 1, 1.0, 0.3, 0.5, true);
    clip.insertExpressionEvent(fourth, 0, 2, 4.0, 0.8, 0.5, true);
    clip.setSelectedLane({LaneKind::Expression, 0});
    ASSERT_NE(open("ClipPlayer"), nullptr);
    auto* lanes = page<ClipPlayerAutomationLaneController>("ClipPlayerAutomationLaneController");
    ASSERT_NE(lanes, nullptr);
    ASSERT_NE(lanes->getExpressionLane(), nullptr);
    EXPECT_TRUE(lanes->getExpressionLane()->isVisible());
    EXPECT_FALSE(lanes->getAttributeLane()->isVisible());
    EXPECT_FALSE(lanes->getAutomationLanes().front()->isVisible());
    harness.advance(50);
    // The tab strip's row and the lanes under it.
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-clip-player-gain-lane",
                                               rendered(CRect(0, 560, 1190, 616)),
                                               panel_images::textTolerance()),
              "");
}

TEST_F(PianoRollPagesTest, TheArpeggiatorsStepGridWithStepsAndTheVelocityLaneAsTheGoldenImageShows)
{
    // A pattern played at 60 % gate.
    processor->edit(kPagesArpShapeId, 0);
    processor->edit(ArpNoteGridController::slotParamId(0, ArpNoteGridController::kGateIndex), 60.0);
    auto& clip = arpClip(0);
    clip.setDisplayLength(16.0);
    clip.setRegion(0.0, 16.0, 0.0, true, false);
    clip.setGridWidth(16.0, false);
    clip.setGridYOffset(24.0);
    clip.setGridHeight(12.0);
    clip.setGridDivision(4);
    clip.setSnapEnabled(true);
    addNote(clip, -26, 0.0, 2.0, 0.8, 1);
    addNote(clip, -26, 4.0, 2.0, 0.8, 2);
    addNote(clip, -25, 1.0, 1.0, 0.8);
    for (int32_t step = 0; step < 8; ++step)
        addNote(clip, step % 5, step * 1.0 + (step > 3 ? 4.0 : 0.0), 1.0, 0.35 + 0.08 * step);
    clip.setSelectedLane({LaneKind::Attribute, 0});
    ASSERT_NE(open("Arp"), nullptr);
    // Three held notes, as the processor reports them.
    std::array<int32_t, 32> held;
    held.fill(-1);
    held[0] = 60;
    held[1] = 64;
    held[2] = 67;
    auto message = processor->fixture.message("Arp");
    message->getAttributes()->setBinary("ArpNotes", held.data(), uint32_t(sizeof(held)));
    controller().notify(message.get());
    auto* steps = page<ArpNoteGridController>("ArpNoteGridController");
    ASSERT_NE(steps, nullptr);
    steps->notify(VstMessage(message.get()));
    steps->animate();
    harness.advance(50);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-arp-piano-roll", rendered(kArpPianoRollRect),
                                               panel_images::textTolerance()),
              "");
}

// The macro automation view: the eight macro lanes one above the other over the note grid, in
// macro order; a focused macro goes to the single lane; off, the single lane follows the clip.
TEST_F(PianoRollPagesTest, TheMacroViewStacksTheEightMacroLanesOverTheNoteGrid)
{
    constexpr vst3::ParamID kFocusMacroId = 408000029;
    ASSERT_NE(controller().getParameterObject(kFocusMacroId), nullptr);
    set(kFocusMacroId, 0);
    midiClip(0).setSelectedLane({LaneKind::Automation, 7});
    ASSERT_NE(open("ClipPlayer"), nullptr);
    auto* lanes = page<ClipPlayerAutomationLaneController>("ClipPlayerAutomationLaneController");
    auto* grid = page<ClipPlayerNoteGridController>("ClipPlayerNoteGridController")->getGrid();
    ASSERT_NE(lanes, nullptr);
    ASSERT_NE(grid, nullptr);
    AutomationLane* single = lanes->getAutomationLanes().front();
    const auto& macros = lanes->getMacroLanes();
    ASSERT_EQ(macros.size(), 8u);

    processor->edit(kPagesShowMacroAutomationId, 1);
    const CRect strip = lanes->getTabStrip()->getViewSize();
    EXPECT_DOUBLE_EQ(macros.front()->getViewSize().top, grid->getViewSize().top);
    EXPECT_DOUBLE_EQ(macros.back()->getViewSize().bottom, strip.top - 1.0);
    for (size_t i = 0; i < macros.size(); ++i) {
        EXPECT_TRUE(macros[i]->isVisible()) << i;
        EXPECT_EQ(macros[i]->laneId, 130 + int32_t(i));
        EXPECT_NEAR(macros[i]->getViewSize().getHeight(),
                    (strip.top - 1.0 - grid->getViewSize().top) / 8.0 - 1.0, 1.0)
            << i;
        if (i > 0) {
            EXPECT_GT(macros[i]->getViewSize().top, macros[i - 1]->getViewSize().bottom) << i;
        }
    }
    // A new lane height moves the strip; the macro lanes follow the grid's new bottom.
    processor->edit(408000014, 1.0);
    const CRect lower = lanes->getTabStrip()->getViewSize();
    EXPECT_LT(lower.top, strip.top);
    EXPECT_DOUBLE_EQ(macros.back()->getViewSize().bottom, lower.top - 1.0);
    processor->edit(408000014, 0.213992);

    // Macro 3 focused: edited in the single lane.
    processor->edit(kFocusMacroId, 3);
    for (auto* macro : macros)
        EXPECT_FALSE(macro->isVisible());
    EXPECT_TRUE(single->isVisible());
    EXPECT_EQ(single->laneId, 132);
    processor->edit(kFocusMacroId, 0);
    EXPECT_TRUE(macros.front()->isVisible());

    processor->edit(kPagesShowMacroAutomationId, 0);
    for (auto* macro : macros)
        EXPECT_FALSE(macro->isVisible());
    EXPECT_TRUE(single->isVisible());
    EXPECT_EQ(single->laneId, 7);
}

// The macro strip's switch and focus menu reach the lane controller; the switch keeps the clips'
// rows. The focus menu shows with the macro lanes: a macro chosen there is edited alone in the
// single lane, keeping the time range only when it covered that macro's lane and the selected
// points only when they are that macro's; "All Macros" stacks the eight again.
TEST_F(PianoRollPagesTest, TheFocusMenuEditsOneMacroInTheSingleLane)
{
    constexpr vst3::ParamID kFocusMacroId = 408000029;
    set(kFocusMacroId, 0);
    ASSERT_NE(open("ClipPlayer"), nullptr);
    auto* lanes = page<ClipPlayerAutomationLaneController>("ClipPlayerAutomationLaneController");
    ASSERT_NE(lanes, nullptr);
    COptionMenu* menu = nullptr;
    CControl* lanesSwitch = nullptr;
    std::function<void(CViewContainer*)> find = [&](CViewContainer* container) {
        container->forEachChild([&](CView* view) {
            if (auto* inner = view->asViewContainer())
                find(inner);
            if (auto* found = dynamic_cast<COptionMenu*>(view);
                found && found->getTag() == int32_t(kFocusMacroId))
                menu = found;
            if (auto* found = dynamic_cast<CControl*>(view);
                found && found->getTag() == int32_t(kPagesShowMacroAutomationId))
                lanesSwitch = found;
        });
    };
    find(root);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(lanesSwitch, nullptr);
    EXPECT_EQ(menu->getListener(), lanes);
    EXPECT_EQ(lanesSwitch->getListener(), lanes);
    EXPECT_FALSE(menu->isVisible());
    // The macro lanes' switch, pressed, keeps each clip's rows for the way back.
    midiClip(0).savedRowView = {-1.0, -1.0};
    lanesSwitch->beginEdit();
    lanesSwitch->setValue(1.f);
    lanesSwitch->valueChanged();
    lanesSwitch->endEdit();
    EXPECT_EQ(processor->plain(kPagesShowMacroAutomationId), 1.0);
    EXPECT_GE(midiClip(0).savedRowView[1], 0.0);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->getNbEntries(), 9);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "All Macros");
    EXPECT_EQ(menu->getEntry(8)->getTitle(), "Macro 8");

    AutomationLane* single = lanes->getAutomationLanes().front();
    const auto& macros = lanes->getMacroLanes();
    auto& clip = midiClip(0);
    ASSERT_GE(clip.insertAutomationEvent(135, 0, 1.5, 0.5), 0);
    const auto choose = [&](const char* title) {
        ASSERT_TRUE(menu->COptionMenu::popup());
        ASSERT_TRUE(harness.chooseMenuItem({title}));
        harness.advance(1);
    };
    const struct
    {
        const char* title;
        int32_t macro;
        std::array<bool, 8> flagsBefore;
        int32_t currentLane;
        bool keepsRange;
        bool keepsPoints;
    } cases[] = {
        // A range over macros 3 and 6, points of macro 6: focusing macro 3 keeps its range only.
        {"Macro 3", 2, {false, false, true, false, false, true, false, false}, 135, true, false},
        // A range over macro 3 only, points of macro 6: focusing macro 6 keeps the points only.
        {"Macro 6", 5, {false, false, true, false, false, false, false, false}, 135, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        clip.selectAutomationLane(c.currentLane);
        clip.selectedAutomationPoints = {0};
        clip.timeSelection = TimeRange{1.0, 2.0};
        clip.timeSelectionActive = true;
        clip.macroLaneRangeFlags = c.flagsBefore;
        choose(c.title);
        EXPECT_EQ(processor->plain(kFocusMacroId), double(c.macro + 1));
        EXPECT_EQ(menu->getValue(), float(c.macro + 1)) << "the menu names the focused macro";
        for (auto* macro : macros)
            EXPECT_FALSE(macro->isVisible());
        EXPECT_TRUE(single->isVisible());
        EXPECT_EQ(single->laneId, 130 + c.macro);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(clip.macroLaneRangeFlags[size_t(i)], i == c.macro && c.keepsRange) << i;
        EXPECT_EQ(clip.timeSelection.start, c.keepsRange ? 1.0 : -1.0);
        EXPECT_EQ(clip.selectedAutomationPoints.empty(), !c.keepsPoints);
    }
    processor->edit(kFocusMacroId, 8);
    EXPECT_EQ(menu->getValue(), 8.f);
    EXPECT_EQ(single->laneId, 137);
    choose("All Macros");
    EXPECT_EQ(processor->plain(kFocusMacroId), 0.0);
    for (auto* macro : macros)
        EXPECT_TRUE(macro->isVisible());
    processor->edit(kPagesShowMacroAutomationId, 0);
    EXPECT_FALSE(menu->isVisible());
}

// The lane tab strip of the clip player's page: the tabs of the lanes in use, a click on one
// selects its lane, and the add-lane menu opens over the page (the golden image).
TEST_F(PianoRollPagesTest, TheLaneTabsAndTheAddLaneMenuAsTheGoldenImageShows)
{
    auto& clip = midiClip(0);
    showSixteenBeatsFromG2(clip);
    for (int32_t i = 0; i < 8; ++i)
        addNote(clip, 60 + (i * 5) % 12, i * 2.0, 1.5, 0.3 + 0.08 * i);
    addPoint(clip, 74, 0.0, 0.1);
    addPoint(clip, 74, 6.0, 0.9, 0.8);
    addPoint(clip, 74, 12.0, 0.4);
    addPoint(clip, 129, 2.0, 0.5);
    addPoint(clip, 129, 8.0, 0.8, 0.3);
    clip.setLaneTabs({ControllerClipBase::LaneTab{}}, false);
    clip.setSelectedLane({LaneKind::Automation, 74});
    ASSERT_NE(open("ClipPlayer"), nullptr);
    auto* lanes = page<ClipPlayerAutomationLaneController>("ClipPlayerAutomationLaneController");
    ASSERT_NE(lanes, nullptr);
    auto* strip = lanes->getTabStrip();
    ASSERT_NE(strip, nullptr);
    const auto titles = [strip] {
        std::vector<std::string> list;
        for (CView* row : strip->rows)
            if (auto* container = row->asViewContainer(); container && container->getNbViews())
                if (auto* tab = dynamic_cast<AutomationLaneTab*>(container->getView(0)))
                    list.push_back(tab->getValue() != 0.f ? "[" + tab->title + "]" : tab->title);
        return list;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Velocity", "[CC 74]", "Pitch Bend"}));
    // A click on the pitch bend tab selects its lane.
    CPoint tab(strip->getViewSize().left + 2 * 68 + 34, strip->getViewSize().getCenter().y);
    strip->getParentView()->localToFrame(tab);
    harness.click(tab);
    harness.advance(20);
    EXPECT_EQ(clip.selectedLane, (ControllerClipBase::LaneTab{LaneKind::Automation, 129}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Velocity", "CC 74", "[Pitch Bend]"}));
    EXPECT_EQ(lanes->getAutomationLanes().front()->laneId, 129);

    // The "+" after the last tab opens the add-lane menu.
    CRect plus = lanes->getAddLaneMenu()->getViewSize();
    EXPECT_DOUBLE_EQ(plus.left, 3 * 68.0);
    CPoint press = plus.getCenter();
    lanes->getAddLaneMenu()->localToFrame(press);
    harness.mouseDown(press);
    ASSERT_NE(harness.openMenu(), nullptr);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-clip-player-lane-tabs",
                                               rendered(CRect(0, 420, 1190, 740)),
                                               panel_images::textTolerance()),
              "");
    harness.key(VirtualKey::Escape);
    EXPECT_EQ(harness.openMenu(), nullptr);
}

}  // namespace piano_roll_pages_test
