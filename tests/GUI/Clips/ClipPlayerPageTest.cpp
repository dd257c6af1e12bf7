// The clip player panel built from the product's template by the editor's page factory on a
// controller connected to a processor: edit-all gestures, the rate conversion, the length box,
// the dependent controls, the file menus and renaming, and recording end to end through the
// processor's blocks.
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/Clips/ClipPlayerPageController.h"
#include "source/GUI/Clips/ClipPlayerPageRules.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/GUI/Clips/ClipPanelFixture.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>

using namespace vgui;
namespace fs = std::filesystem;

namespace clip_player_page_test {

using Page = ClipPlayerController;

using clip_panel_test::actionEntry;
using clip_panel_test::entryIndex;
using clip_panel_test::pressButton;

struct ClipPlayerPageTest : clip_panel_test::PanelTest<Page>
{
    ClipPlayerPageTest()
    {
        content = clip_panel_test::panelContentFolder("norva_clip_page_", {"Clips", "Clip Banks"});
        set(Page::kRecordID, 0);
        set(Page::kSelectedClipID, 0);
        set(Page::kEditAllClipsID, 0);
        for (int32_t s = 0; s < 12; ++s)
            clip(s).clearClip(true, true);
        resetSlotParams(13);
        controller().recordingClip().clear(true, true);
        open("ClipPlayerPanel", "ClipPlayerController");
    }
    ~ClipPlayerPageTest() override { set(Page::kRecordID, 0); }

    static ControllerMidiClip& clip(int32_t slot) { return *controller().midiClipBank().clip(slot); }
};

// --- Edit all ------------------------------------------------------------------------------------

TEST_F(ClipPlayerPageTest, EditAllGivesEverySlotOneGestureAndTheSameValue)
{
    ASSERT_NE(page, nullptr);
    auto* rate = find<BitmapTextParamDisp>(Page::kRateTag);
    ASSERT_NE(rate, nullptr);
    // The slot parameters are private (no host sees them): the controller's own gesture shows
    // whether each was opened and closed once, and one undo step takes the whole drag back.
    const auto editing = [](int32_t tag) { return slotsBeingEdited(tag); };
    const auto drag = [&](std::initializer_list<float> values, int32_t editedDuring) {
        rate->beginEdit();
        for (float v : values) {
            rate->setValueNormalized(v);
            rate->valueChanged();
            EXPECT_EQ(editing(Page::kRateTag), editedDuring);
        }
        rate->endEdit();
        EXPECT_EQ(editing(Page::kRateTag), 0);
    };
    // Off: only the selected slot.
    set(Page::kSelectedClipID, 2);
    drag({0.3f, 0.4f}, 1);
    EXPECT_NEAR(normalized(Page::slotParamId(2, 8)), 0.4, 1e-6);
    EXPECT_NE(normalized(Page::slotParamId(5, 8)), normalized(Page::slotParamId(2, 8)));

    set(Page::kEditAllClipsID, 1);
    std::vector<double> before;
    for (int32_t s = 0; s < 12; ++s)
        before.push_back(normalized(Page::slotParamId(s, 8)));
    undo().clear();
    drag({0.2f, 0.6f, 0.7f}, 12);
    for (int32_t s = 0; s < 12; ++s)
        EXPECT_NEAR(normalized(Page::slotParamId(s, 8)), 0.7, 1e-6) << s;
    ASSERT_EQ(undo().size(), 1u);
    undo().undo();
    for (int32_t s = 0; s < 12; ++s)
        EXPECT_NEAR(normalized(Page::slotParamId(s, 8)), before[size_t(s)], 1e-6) << s;

    // Alt held through a mouse drag of the offset display does the same with the switch off.
    set(Page::kEditAllClipsID, 0);
    constexpr int32_t kOffsetTag = 12;
    auto* offset = find<CControl>(kOffsetTag);
    ASSERT_NE(offset, nullptr);
    CPoint at = offset->getViewSize().getCenter();
    offset->getParentView()->localToFrame(at);
    const Modifiers alt{ModifierKey::Alt};
    const double unmoved = normalized(Page::slotParamId(2, kOffsetTag));
    undo().clear();
    harness.mouseDown(at, MouseButton::Left, alt);
    for (int step = 1; step <= 3; ++step) {
        harness.mouseMove(CPoint(at.x, at.y - 8 * step), alt);
        EXPECT_EQ(editing(kOffsetTag), 12) << step;
    }
    harness.mouseUp(CPoint(at.x, at.y - 24), alt);
    EXPECT_EQ(editing(kOffsetTag), 0);
    const double moved = normalized(Page::slotParamId(2, kOffsetTag));
    EXPECT_NE(moved, unmoved);
    for (int32_t s = 0; s < 12; ++s)
        EXPECT_EQ(normalized(Page::slotParamId(s, kOffsetTag)), moved) << s;
    EXPECT_EQ(undo().size(), 1u);
}

// --- Rate conversion -----------------------------------------------------------------------------

TEST_F(ClipPlayerPageTest, SyncOnLandsOnTheEarliestEqualDivisionAndBelowAllOnTheLast)
{
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(clip_page::msPerBeat(controller()).has_value());
    const vst3::ParamID rate = Page::slotParamId(0, 8);
    for (double free : {0.0, 0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95}) {
        SCOPED_TRACE(free);
        controller().setParamNormalized(rate, free);
        page->convertRate(0, true);
        const double division = normalized(rate) * 42.0;
        EXPECT_NEAR(division, std::round(division), 1e-9);
        EXPECT_EQ(int32_t(std::lround(division)) % 3, 0);
    }
    // 0.1 percent is slower than the slowest division.
    controller().setParamNormalized(rate, 1.0);
    page->convertRate(0, true);
    EXPECT_NEAR(normalized(rate) * 42.0, 42.0, 1e-9);

    // A tempo the processor cannot have published leaves the rate as it is, both ways.
    auto& status = const_cast<NorvaDSPStatus&>(*controller().getDSPSharedData()->status);
    const double published = status.tempo;
    for (double bpm : {0.0, -90.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bpm);
        status.tempo = bpm;
        for (bool on : {true, false}) {
            controller().setParamNormalized(rate, 0.37);
            page->convertRate(0, on);
            EXPECT_EQ(normalized(rate), 0.37);
        }
    }
    status.tempo = published;

    // The nearest position among equal speeds is the first; below all, the last.
    const double speeds[] = {8.0, 4.0, 4.0, 4.0, 2.0};
    struct Case
    {
        double target;
        int32_t position;
    };
    for (const Case& c : {Case{9.0, 0}, Case{5.0, 1}, Case{6.5, 0}, Case{3.5, 1}, Case{2.5, 4}, Case{1.0, 4},
                          Case{std::nan(""), 4}}) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(clip_page::nearestRatePosition(c.target, speeds), c.position);
    }
}

// --- Length --------------------------------------------------------------------------------------

TEST_F(ClipPlayerPageTest, TheLengthBoxEditsTheRegionEndAsOneUndoStep)
{
    ASSERT_NE(page, nullptr);
    BarBeatNumbox* box = page->getLengthBox();
    ASSERT_NE(box, nullptr);
    ControllerMidiClip& c = clip(0);
    const auto dragUp = [&](int32_t segment) {
        const CPoint at = box->segmentRect(segment).getCenter();
        harness.mouseDown(at);
        harness.mouseMove(CPoint(at.x, at.y - 5));
        harness.mouseUp(CPoint(at.x, at.y - 5));
    };
    struct Drag
    {
        int32_t segment;
        double end;
    };
    for (const Drag& d : {Drag{BarBeatNumbox::kBarSegment, 8.0}, Drag{BarBeatNumbox::kBeatSegment, 5.0},
                          Drag{BarBeatNumbox::kStepSegment, 4.25}}) {
        SCOPED_TRACE(d.segment);
        c.setRegion(0.0, 4.0, 0.0, true, false);
        undo().clear();
        dragUp(d.segment);
        EXPECT_DOUBLE_EQ(c.regionEndBeats, d.end);
        EXPECT_EQ(undo().size(), 1u);
        undo().undo();
        EXPECT_DOUBLE_EQ(c.regionEndBeats, 4.0);
        undo().redo();
        EXPECT_DOUBLE_EQ(c.regionEndBeats, d.end);
    }
    struct Typed
    {
        const char* text;
        double end;
    };
    for (const Typed& t : {Typed{"2", 10.0}, Typed{"0", 2.25}, Typed{"3996.1.1", 3996.0}, Typed{".5", 6.0},
                           Typed{"0.1.1", 3.25}}) {
        SCOPED_TRACE(t.text);
        c.setRegion(2.0, 6.0, 0.0, true, false);
        undo().clear();
        box->setText(t.text);
        box->beginEdit();
        box->valueChanged();
        box->endEdit();
        EXPECT_DOUBLE_EQ(c.regionEndBeats, t.end);
        EXPECT_EQ(undo().size(), t.end == 6.0 ? 0u : 1u);
    }
    EXPECT_EQ(clip_page::limitedRegionEnd(0.0, 4.0, 5.3), std::optional<double>(5.25));
    EXPECT_EQ(clip_page::limitedRegionEnd(0.0, 4.0, 4.0), std::nullopt);

    // While a drag runs the region goes out to the processor at most once a second, and at the
    // end; the whole drag is one undo step.
    const auto sent = [] { return processor->dsp->clipPlayer().clip(0).clip->regionEndBeats; };
    c.setRegion(0.0, 4.0, 0.0, true, false);
    undo().clear();
    const CPoint at = box->segmentRect(BarBeatNumbox::kBeatSegment).getCenter();
    harness.advance(100);  // the page's clock counts from 0, which means "no edit"
    harness.mouseDown(at);
    harness.mouseMove(CPoint(at.x, at.y - 5));
    EXPECT_DOUBLE_EQ(c.regionEndBeats, 5.0);
    EXPECT_DOUBLE_EQ(sent(), 4.0);
    harness.advance(500);
    page->onAnimationTick();
    EXPECT_DOUBLE_EQ(sent(), 4.0);
    harness.advance(600);
    page->onAnimationTick();
    EXPECT_DOUBLE_EQ(sent(), 5.0);
    harness.mouseMove(CPoint(at.x, at.y - 40));
    const double dragged = c.regionEndBeats;
    EXPECT_GT(dragged, 5.0);
    page->onAnimationTick();
    EXPECT_DOUBLE_EQ(sent(), 5.0);
    harness.mouseUp(CPoint(at.x, at.y - 40));
    EXPECT_DOUBLE_EQ(sent(), dragged);
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_DOUBLE_EQ(c.regionEndBeats, 4.0);
    EXPECT_DOUBLE_EQ(sent(), 4.0);
}

// --- Dependent controls --------------------------------------------------------------------------

TEST_F(ClipPlayerPageTest, ThePlaybackTimeShowsForTheRandomModesAndTheRateStepsFollowSync)
{
    ASSERT_NE(page, nullptr);
    CControl* time = page->getPlaybackTimeControl();
    ASSERT_NE(time, nullptr);
    for (int32_t mode = 0; mode < 9; ++mode) {
        SCOPED_TRACE(mode);
        set(Page::slotParamId(0, 0), mode);
        EXPECT_EQ(time->isVisible(), mode >= 3 && mode <= 6);
    }
    // The mode menu shows the mode without being opened.
    set(Page::slotParamId(0, 0), 2);
    EXPECT_EQ(page->getPlaybackModeMenu()->shownText(), "Pendulum");
    BitmapTextParamDisp* rate = page->getRateDisplay();
    ASSERT_NE(rate, nullptr);
    set(Page::slotParamId(0, 9), 0);
    EXPECT_EQ(rate->getStepRange(), 0);
    set(Page::slotParamId(0, 9), 1);
    set(Page::slotParamId(0, 10), 0);
    set(Page::slotParamId(0, 11), 1);
    EXPECT_EQ(rate->getStepRange(), 42);
    EXPECT_EQ(rate->excludedSteps, (std::vector<bool>{false, true, false}));
    set(Page::slotParamId(0, 10), 1);
    EXPECT_TRUE(rate->excludedSteps.empty());
}

// --- Files and renaming --------------------------------------------------------------------------

TEST_F(ClipPlayerPageTest, ClipsAndBanksSaveAndLoadThroughTheirMenus)
{
    ASSERT_NE(page, nullptr);
    testsupport::FakeZenity zenity{content / "bin"};
    auto loop = makeOwned<PollRunLoop>();
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    VellAdvancedOptionMenu* menu = page->getClipMenu();
    ASSERT_NE(menu, nullptr);
    const auto open = [&](COptionMenu* m) {
        m->removeAllEntry();
        page->onOptionMenuPrePopup(m);
    };
    const auto choose = [&](COptionMenu* m, const std::string& title) {
        open(m);
        auto* item = actionEntry(m, title);
        ASSERT_NE(item, nullptr) << title;
        item->getFunction()();
    };

    ControllerMidiClip& c = clip(0);
    MidiNote note;
    note.noteNum = 64;
    c.insertNote(note, true);
    c.setName("Riff", false);
    const fs::path saved = content / "Clips/Riff.VellClip";
    zenity.answer(saved.string());
    choose(menu, Page::kSaveClipTitle);
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] { return c.filePath() == saved.string(); }));
    EXPECT_EQ(menu->shownText().find('*'), std::string::npos);
    open(menu);
    EXPECT_EQ(actionEntry(menu, Page::kReloadClipTitle), nullptr);

    // An edit marks the title and offers the reload, which brings the file back as one undo step.
    note.noteNum = 70;
    c.insertNote(note, true);
    EXPECT_EQ(menu->shownText(), "Riff*");
    undo().clear();
    choose(menu, Page::kReloadClipTitle);
    EXPECT_EQ(c.noteList().size(), 1u);
    EXPECT_EQ(undo().size(), 1u);

    // A rename clears the link; its undo brings it back.
    CBitmapTextEdit* field = page->getNameField();
    ASSERT_NE(field, nullptr);
    undo().clear();
    field->setText("Lead");
    field->bWasReturnPressed = true;
    field->beginEdit();
    field->valueChanged();
    field->endEdit();
    EXPECT_EQ(c.name(), "Lead");
    EXPECT_TRUE(c.filePath().empty());
    EXPECT_TRUE(controller().midiClipBank().isModified());
    undo().undo();
    EXPECT_EQ(c.name(), "Riff");
    EXPECT_EQ(c.filePath(), saved.string());

    // The bank: saved, cleared, and loaded again from its menu's file entry.
    const fs::path bankFile = content / "Clip Banks/Set.VellClipBank";
    zenity.answer(bankFile.string());
    choose(page->getBankMenu(), Page::kSaveBankTitle);
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(
        *loop, [&] { return controller().midiClipBank().filePath() == bankFile.string(); }));
    EXPECT_EQ(page->getBankMenu()->shownText(), "Set");
    c.clearClip(true, true);
    EXPECT_TRUE(c.noteList().empty());
    EXPECT_EQ(page->getBankMenu()->shownText(), "Set*");
    COptionMenu* banks = page->getBankMenu();
    open(banks);
    const int32_t index = entryIndex(banks, "Set");
    ASSERT_GE(index, 0);
    undo().clear();
    EXPECT_FALSE(page->onOptionMenuSetPopupResult(banks, banks, index));
    EXPECT_EQ(c.noteList().size(), 1u);
    EXPECT_EQ(undo().size(), 1u);
}

// --- Recording -----------------------------------------------------------------------------------

struct ClipPlayerRecordingTest : ClipPlayerPageTest
{
    ClipPlayerRecordingTest()
    {
        NorvaDSP& dsp = *processor->dsp;
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
        dsp.setupProcessing(setup);
        dsp.setActive(true);
        dsp.setProcessing(true);
    }
    ~ClipPlayerRecordingTest() override
    {
        set(Page::kRecordID, 0);
        run(2);
        processor->dsp->setProcessing(false);
        processor->dsp->setActive(false);
    }
    // Blocks of the processor with the messages both ways in between.
    void run(int blocks, std::initializer_list<vst3::Event> events = {},
             std::initializer_list<std::pair<vst3::ParamID, double>> changes = {})
    {
        for (int b = 0; b < blocks; ++b) {
            block.beginBlock(64);
            block.context().state = vst3::ProcessContext::kTempoValid;
            block.context().tempo = 120.0;
            if (b == 0) {
                for (vst3::Event e : events)
                    block.inputEvents().addEvent(e);
                for (const auto& [id, value] : changes) {
                    vst3::int32 index = 0;
                    if (vst3::IParamValueQueue* queue = block.inputChanges().addParameterData(id, index))
                        queue->addPoint(0, value, index);
                }
            }
            static_cast<vst3::IAudioProcessor&>(*processor->dsp).process(block.data());
            block.inputEvents().clear();
            block.inputChanges().clearQueue();
            processor->idleLoop->fire();
        }
    }
    // The host's MIDI controller parameter of controller `number`.
    static vst3::ParamID midiController(int32_t number) { return vst3::ParamID(500000000 + number); }
    static vst3::Event note(bool on, int16_t pitch)
    {
        vst3::Event e;
        std::memset(&e, 0, sizeof e);
        if (on) {
            e.type = vst3::Event::kNoteOnEvent;
            e.noteOn = {0, pitch, 0.0f, 0.8f, 0, pitch};
        } else {
            e.type = vst3::Event::kNoteOffEvent;
            e.noteOff = {0, pitch, 0.5f, pitch, 0.0f};
        }
        return e;
    }
    // A record event as the processor sends it.
    void recordEvent(int32_t kind, int32_t slot, uint32_t size = 48)
    {
        std::vector<uint8_t> bytes(size, 0);
        std::memcpy(bytes.data(), &kind, 4);
        std::memcpy(bytes.data() + 4, &slot, 4);
        auto raw = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
        raw->setMessageID("ClipPlayer");
        raw->getAttributes()->setInt("ClipID", 12);
        raw->getAttributes()->setBinary("ClipRecordEvent", bytes.data(), uint32_t(bytes.size()));
        page->notify(VstMessage(raw.get()));
    }

    vst3::HostProcessData block{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, 64};
};

TEST_F(ClipPlayerRecordingTest, PlayedNotesMergeIntoTheSelectedSlotAsOneUndoStep)
{
    ASSERT_NE(page, nullptr);
    set(Page::kClipPlayerEnabledID, 0);
    set(Page::kSelectedClipID, 3);
    set(Page::slotParamId(3, 0), 2);  // Pendulum
    handler().calls.clear();
    set(Page::kRecordID, 1);
    EXPECT_TRUE(page->isRecording());
    EXPECT_EQ(plain(Page::kClipPlayerEnabledID), 1.0);
    EXPECT_EQ(calls("begin", Page::kClipPlayerEnabledID), 1u);
    EXPECT_EQ(calls("end", Page::kClipPlayerEnabledID), 1u);
    EXPECT_EQ(plain(Page::slotParamId(3, 0)), 0.0);
    EXPECT_TRUE(page->getLengthBox()->isLocked());
    EXPECT_FALSE(page->getPlaybackModeMenu()->getMouseEnabled());
    run(4);
    run(4, {note(true, 60)});
    run(4, {note(false, 60)});
    run(2);
    EXPECT_FALSE(controller().recordingClip().noteList().empty());

    // The undo button throws the take away and records on; the commit button merges and records
    // on; each as the processor answers.
    const auto press = [this](vst3::ParamID id) {
        auto* button = find<CControl>(int32_t(id));
        ASSERT_NE(button, nullptr);
        pressButton(button);
        run(3);
    };
    ControllerMidiClip& c = clip(3);
    press(Page::kRecordUndoID);
    EXPECT_TRUE(controller().recordingClip().noteList().empty());
    EXPECT_TRUE(c.noteList().empty());
    EXPECT_EQ(processor->dsp->clipPlayer().recordingClipIndex(), 3);
    run(4, {note(true, 62)});
    run(4, {note(false, 62)});
    run(2);
    undo().clear();
    press(Page::kRecordCommitID);
    EXPECT_EQ(c.noteList().size(), 1u);
    EXPECT_EQ(undo().size(), 1u);
    EXPECT_TRUE(page->isRecording());
    EXPECT_EQ(processor->dsp->clipPlayer().recordingClipIndex(), 3);
    run(4, {note(true, 60)}, {{midiController(1), 0.25}});
    run(4, {note(false, 60)}, {{midiController(1), 0.75}});
    run(2);

    undo().clear();
    set(Page::kRecordID, 0);
    run(3);
    ASSERT_EQ(c.noteList().size(), 2u);
    EXPECT_EQ(c.noteList()[0]->noteNum + c.noteList()[1]->noteNum, 122);
    // The modulation wheel played with the last note is the slot's controller lane now.
    ASSERT_TRUE(c.lanes[1]);
    ASSERT_GE(c.lanes[1]->size(), 2u);
    // (Controller values are recorded in 7-bit steps.)
    EXPECT_NEAR(c.lanes[1]->front().value, 0.25, 1.0 / 127.0);
    EXPECT_NEAR(c.lanes[1]->back().value, 0.75, 1.0 / 127.0);
    EXPECT_TRUE(controller().recordingClip().noteList().empty());
    EXPECT_EQ(plain(Page::slotParamId(3, 0)), 2.0);
    EXPECT_FALSE(page->getLengthBox()->isLocked());
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_EQ(c.noteList().size(), 1u);
    undo().redo();
    EXPECT_EQ(c.noteList().size(), 2u);
}

TEST_F(ClipPlayerRecordingTest, RecordEventsMergeCommitAndHandOver)
{
    ASSERT_NE(page, nullptr);
    ControllerMidiClip& take = controller().recordingClip();
    ControllerMidiClip& target = clip(1);
    set(Page::kSelectedClipID, 1);
    set(Page::kRecordID, 1);
    run(2);

    // While recording, the take follows the slot clip's grid and snap; another slot's does not.
    target.setGridDivision(8);
    target.setSnapEnabled(false);
    clip(5).setGridDivision(3);
    EXPECT_EQ(take.gridDivision, 8);
    EXPECT_FALSE(take.snapEnabled);
    target.setGridDivision(4);
    target.setSnapEnabled(true);

    // The region grew while recording: the take's end is rounded up to a whole beat and the undo
    // gives the old region back, with an offset that no longer fits it at 0.
    target.setRegion(0.0, 4.0, 0.0, true, false);
    page->convertRate(1, false);  // no effect on the region
    MidiNote played;
    played.noteNum = 50;
    played.timeStamp = 5.5;
    played.length = 0.75;
    take.insertNote(played, false);
    target.setRegion(0.0, 6.0, 5.0, true, false);
    undo().clear();
    recordEvent(8, 1);
    EXPECT_EQ(target.noteList().size(), 1u);
    EXPECT_DOUBLE_EQ(target.regionEndBeats, 7.0);  // the take's end, 6.25, up to a whole beat
    EXPECT_TRUE(take.noteList().empty());
    ASSERT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_TRUE(target.noteList().empty());
    EXPECT_DOUBLE_EQ(target.regionEndBeats, 4.0);
    EXPECT_DOUBLE_EQ(target.regionOffsetBeats, 0.0);

    // Automation only merges; an empty take merges nothing and adds no step.
    set(Page::kRecordID, 1);
    take.setAutomationLane(5, AutomationPoints{AutomationEvent{0.0, 0.5}, AutomationEvent{1.0, 0.7}});
    undo().clear();
    recordEvent(8, 1);
    EXPECT_TRUE(target.lanes[5] && !target.lanes[5]->empty());
    EXPECT_EQ(undo().size(), 1u);
    recordEvent(8, 1);
    EXPECT_EQ(undo().size(), 1u);

    // Bad events: other sizes are ignored; a slot outside 0..11 merges nothing but clears.
    take.insertNote(played, false);
    for (uint32_t size : {47u, 49u})
        recordEvent(8, 1, size);
    EXPECT_EQ(take.noteList().size(), 1u);
    for (int32_t kind : {0, 12})
        recordEvent(kind, 1);
    EXPECT_EQ(take.noteList().size(), 1u);
    undo().clear();
    for (int32_t slot : {12, 1000, -1})
        recordEvent(8, slot);
    EXPECT_TRUE(take.noteList().empty());
    EXPECT_EQ(undo().size(), 0u);

    // Commit while recording merges and goes on; commit with an empty take sends nothing.
    set(Page::kRecordID, 1);
    take.insertNote(played, false);
    recordEvent(10, 1);
    EXPECT_TRUE(take.noteList().empty());
    EXPECT_TRUE(page->isRecording());

    // "Done" stops but keeps the clip; "Start" waits for the end of the take.
    auto* done = find<CControl>(int32_t(Page::kRecordDoneID));
    auto* start = find<CControl>(int32_t(Page::kRecordStartID));
    ASSERT_NE(done, nullptr);
    ASSERT_NE(start, nullptr);
    const auto press = pressButton;
    press(done);
    EXPECT_FALSE(page->isRecording());
    EXPECT_TRUE(page->isRecordDonePending());
    press(start);
    EXPECT_FALSE(page->isRecording());
    recordEvent(8, 1);
    press(start);
    EXPECT_TRUE(page->isRecording());

    // A slot change ends the take there and re-arms on the new slot at the processor's end.
    set(Page::kSelectedClipID, 4);
    EXPECT_FALSE(page->isRecording());
    EXPECT_TRUE(page->isRearmPending());
    recordEvent(8, 1);
    EXPECT_TRUE(page->isRecording());
    EXPECT_EQ(page->getSelectedSlot(), 4);

    // A reset of the clip player ends the recording.
    recordEvent(11, -1);
    EXPECT_FALSE(page->isRecording());
    EXPECT_EQ(normalized(Page::kRecordID), 0.0);
}

}  // namespace clip_player_page_test
