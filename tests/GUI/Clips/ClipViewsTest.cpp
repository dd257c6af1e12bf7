// The clip strips' own views on their own: the clip overview's layout and colours, the play
// buttons' frames and toggles, the name label's blank cases, the transpose display's octave
// snapping, and the slot view's selection, drag and key protocol.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/GUI/Clips/ClipSlot.h"
#include "source/GUI/Clips/ClipWidgets.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "tests/GUI/Views/ViewTestSupport.h"
#include "tests/support/BinaryTempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace clip_views_test {

// The four colours differ, so the colour of a recorded shape tells whether it was drawn as a
// plain, sounding or outside note or as the playhead.
const CColor kNote{10, 20, 30, 255};
const CColor kActive{200, 0, 0, 255};
const CColor kOutside{0, 200, 0, 255};
const CColor kPlayhead{0, 0, 200, 255};

// One note for makeClip: key is the MIDI note number, start and length are in beats.
struct Note
{
    int32_t key;
    double start;
    double length;
};

// Makes a clip for the given slot holding the notes. The default display of 4 beats over the 100
// px overview gives 25 px a beat, or 0.04 beats a pixel, which the expected numbers below rest on.
vst3::IPtr<ControllerMidiClip> makeClip(int32_t slot, const std::vector<Note>& notes, double display = 4.0)
{
    // adopt takes over the reference the new object is born with; adding another would leak the
    // clip.
    auto clip = vst3::IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(slot));
    for (const Note& n : notes) {
        MidiNote note;
        note.noteNum = n.key;
        note.timeStamp = n.start;
        note.length = n.length;
        clip->insertNote(note, false);
    }
    // Set after the notes, so the length passed in is the one the view finds.
    clip->displayLength = display;
    return clip;
}

// The view gets a raw pointer, and each test holds the clip in its own smart pointer while the
// view is in use. Null is allowed and gives a view without a clip.
SharedPointer<ClipOverview> makeOverview(ControllerClipBase* clip)
{
    auto view = makeOwned<ClipOverview>(CRect(0, 0, 100, 40), nullptr);
    view->noteColour = kNote;
    view->activeColour = kActive;
    view->outsideColour = kOutside;
    view->playheadColour = kPlayhead;
    view->setClip(clip);
    return view;
}

// Runs the complete draw, which also lays the clip out. The plain bars appear here as one bitmap,
// not as rectangles; use barsOf to see them singly.
std::vector<DrawRecord> drawOverview(ClipOverview& view)
{
    RecordingDrawContext context(CRect(0, 0, 100, 40));
    view.draw(&context);
    return context.getRecords();
}

// The bars of every note, as the overview draws them into its image.
std::vector<DrawRecord> barsOf(ClipOverview& view)
{
    RecordingDrawContext context(CRect(0, 0, 100, 40));
    view.drawNotes(&context, CRect(0, 0, 100, 40), false);
    return context.getRecords();
}

// Keeps the drawing order, so an index into the result can be matched to a note.
std::vector<DrawRecord> rectsOf(const std::vector<DrawRecord>& records)
{
    std::vector<DrawRecord> rects;
    for (const auto& r : records)
        if (r.op == DrawRecord::Op::Rect)
            rects.push_back(r);
    return rects;
}

// The row count is highest minus lowest key plus one, but no less than 4: keys 60 and 72 give 13
// rows, keys 0 and 2 would give 3 and get 4. Without notes the lowest row stays at 128, one past
// the last MIDI key.
TEST(ClipOverview, LayoutTakesTheUsedRowsWithAtLeastFour)
{
    struct Case
    {
        std::vector<Note> notes;
        int32_t lowest;
        int32_t rows;
    };
    const Case cases[] = {
        {{}, 128, 4},                        // no notes: no row found
        {{{60, 0, 1}}, 60, 4},               // one row
        {{{60, 0, 1}, {72, 1, 1}}, 60, 13},  // an octave
        {{{0, 0, 1}, {2, 1, 1}}, 0, 4},      // lowest row 0
        {{{1, 0, 1}, {10, 1, 1}}, 1, 10},    // lowest row 1 is kept
    };
    for (const Case& c : cases) {
        auto clip = makeClip(0, c.notes);
        auto view = makeOverview(clip.get());
        // The layout is worked out while drawing, so the getters below are read only after this
        // call.
        drawOverview(*view);
        EXPECT_EQ(view->getLowestRow(), c.lowest) << c.notes.size();
        EXPECT_EQ(view->getRowCount(), c.rows) << c.notes.size();
        EXPECT_DOUBLE_EQ(view->getRowHeight(), 40.0 / c.rows);
        EXPECT_DOUBLE_EQ(view->getBeatsPerPixel(), 0.04);
        EXPECT_FALSE(view->isLayoutDirty());
        EXPECT_FALSE(view->isDirty());
    }
}

TEST(ClipOverview, WithoutAClipNothingIsDrawnAndTheViewIsClean)
{
    auto view = makeOverview(nullptr);
    // Marked dirty first, so the later check shows that drawing clears the mark even when there is
    // nothing to draw.
    view->setDirty();
    EXPECT_TRUE(drawOverview(*view).empty());
    EXPECT_FALSE(view->isDirty());
    // Both values fall back to zero when there is no clip to measure.
    EXPECT_EQ(view->getDisplayLength(), 0.0);
    EXPECT_EQ(view->getBeatsPerPixel(), 0.0);
}

TEST(ClipOverview, NotesAreBarsInTheirRowsInsideOrOutsideTheRegion)
{
    // Region 0..4 beats over 4 displayed beats, 100 px: 25 px a beat.
    auto clip = makeClip(0, {{60, 0.0, 1.0}, {61, 3.0, 0.00001}, {62, 4.0, 1.0}});
    clip->regionEndBeats = 4.0;
    auto view = makeOverview(clip.get());
    const auto rects = rectsOf(barsOf(*view));
    // Stops the test here if a bar is absent, as the indexing below would run past the end.
    ASSERT_EQ(rects.size(), 3u);
    // Row height 10 (4 rows); row m's bar spans bottom - (m + 1) × 10 .. + 10.
    EXPECT_EQ(rects[0].rect, CRect(0, 30, 24, 40));
    // The bar is 24 px wide, not 25: a beat's width less the one pixel that separates it from a
    // following note.
    EXPECT_EQ(rects[0].color, kNote);
    EXPECT_EQ(rects[0].style, kDrawFilledAndStroked);
    // The minimum note width: 0.00026041666 beat of 4 over 100 px, less one pixel.
    EXPECT_NEAR(rects[1].rect.left, 75.0 - 1.0 + ClipOverview::kMinNoteLength * 25.0, 1e-9);
    // The minimum length is about 0.0065 px, so taking one pixel off puts the end left of the
    // start. The edges are then in swapped order: the start at 3 × 25 = 75 is the right edge, and
    // the left one is about 74.0065.
    EXPECT_DOUBLE_EQ(rects[1].rect.right, 75.0);
    EXPECT_EQ(rects[1].color, kNote);
    // Starting at the region end: outside.
    EXPECT_EQ(rects[2].color, kOutside);
    // Beat 4 is at 100 px, just past the view's right edge, yet the bar is still issued. Key 62 is
    // row 2, so it spans 40 - 30 = 10 to 20.
    EXPECT_EQ(rects[2].rect, CRect(100, 10, 124, 20));
}

TEST(ClipOverview, ThePlayingNoteUnderThePlayheadIsLitAndThePlayheadDrawn)
{
    auto clip = makeClip(0, {{60, 0.0, 1.0}, {64, 1.0, 1.0}});
    auto view = makeOverview(clip.get());
    view->setPlayLevel(2);
    // Beat 1.5 lies in the second note, which runs from 1 to 2, and past the first, which ends at
    // 1.
    view->setPlayhead(1.5);
    const auto records = drawOverview(*view);
    // The image of all bars, the sounding note lit over its bar, the playhead.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].op, DrawRecord::Op::Bitmap);
    EXPECT_EQ(records[0].rect, CRect(0, 0, 100, 40));
    EXPECT_EQ(records[1].op, DrawRecord::Op::Rect);
    EXPECT_EQ(records[1].color, kActive);
    // The lit bar must cover the plain one exactly, so it is compared with the second note's bar
    // from a separate drawing.
    EXPECT_EQ(records[1].rect, rectsOf(barsOf(*view))[1].rect);
    EXPECT_TRUE(view->isRowActive(64));
    EXPECT_FALSE(view->isRowActive(60));
    ASSERT_EQ(records.back().op, DrawRecord::Op::Line);
    EXPECT_EQ(records.back().color, kPlayhead);
    // 1.5 beats at 25 px a beat.
    EXPECT_DOUBLE_EQ(records.back().points[0].x, 37.5);

    // Waiting to start (level 1): nothing is lit and no playhead.
    view->setPlayLevel(1);
    // The playhead is still at 1.5, so the level alone takes away the lit note and the line.
    const auto waiting = drawOverview(*view);
    EXPECT_TRUE(rectsOf(waiting).empty());
    EXPECT_NE(waiting.back().op, DrawRecord::Op::Line);
}

// Follows the cached image of the bars by its pointer: the same pointer means it was reused,
// another means it was drawn anew.
TEST(ClipOverview, TheBarsAreDrawnOnceUntilWhatTheyShowChanges)
{
    auto clip = makeClip(0, {{60, 0.0, 1.0}, {64, 2.0, 1.0}});
    auto view = makeOverview(clip.get());
    view->setPlayLevel(2);
    drawOverview(*view);
    // Holding a reference keeps the old image alive. Otherwise a new one could be given the freed
    // address, and the pointer comparisons below would mean nothing.
    SharedPointer<CBitmap> image = shared(view->getNotesImage());
    ASSERT_TRUE(image);
    // The image holds the bars: the first note's bar (row 0 of 4, 0..24 px) in its colour, and
    // nothing where no note lies.
    const auto pixels = vgui::testing::readImage(*image);
    EXPECT_EQ(pixels.at(10, 35), kNote);
    // Key 64 is in the top row, but its bar starts at beat 2, which is 50 px, so x = 10 is empty
    // up here.
    EXPECT_EQ(pixels.at(10, 5).alpha, 0);

    // The playhead moving keeps the image.
    for (const double beats : {0.5, 1.5, 2.5}) {
        // The positions fall in the first note, between the notes and in the second, so the lit
        // note changes as well without touching the image.
        view->setPlayhead(beats);
        drawOverview(*view);
        EXPECT_EQ(view->getNotesImage(), image.get()) << beats;
    }
    // Each change of what the bars show makes a new one.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"region", [&] { clip->regionEndBeats = 1.0; }},
        {"note added",
         [&] {
             // The note goes straight into the clip, so the layout is marked by hand. The region
             // and colour changes are noticed without such a mark.
             clip->insertNote(MidiNote{}, false);
             view->setLayoutDirty();
         }},
        {"colour", [&] { view->noteColour = kActive; }},
        {"size", [&] { view->setViewSize(CRect(0, 0, 80, 40)); }},
    };
    // The changes add up in this order. The last one leaves the view 80 px wide, which the zoomed
    // check at the end relies on.
    for (const auto& [what, change] : changes) {
        change();
        drawOverview(*view);
        EXPECT_NE(view->getNotesImage(), image.get()) << what;
        // The newest image becomes the reference, so each change is measured against the state
        // just before it.
        image = shared(view->getNotesImage());
    }
    // Drawn at twice the scale, the image has twice the pixels.
    RecordingDrawContext zoomed(CRect(0, 0, 100, 40), 2.);
    view->draw(&zoomed);
    ASSERT_TRUE(view->getNotesImage());
    // 80 px of width at scale 2 makes 160 pixels.
    EXPECT_EQ(view->getNotesImage()->getBestPlatformBitmapForScaleFactor(2.)->getSize().x, 160);
}

TEST(ClipOverview, ASizeChangeLaysTheClipOutAgain)
{
    auto clip = makeClip(0, {{60, 0.0, 1.0}});
    auto view = makeOverview(clip.get());
    drawOverview(*view);
    view->setViewSize(CRect(0, 0, 200, 40));
    // Resizing only marks the layout; the next draw computes it, giving 4 beats over 200 px =
    // 0.02.
    EXPECT_TRUE(view->isLayoutDirty());
    drawOverview(*view);
    EXPECT_DOUBLE_EQ(view->getBeatsPerPixel(), 0.02);
}

// --- Play buttons -------------------------------------------------------------------------------

SharedPointer<CBitmap> threeFrames()
{
    // A 20 × 60 bitmap is three frames of 20 × 20 stacked vertically. It is left blank, since the
    // tests look at the offsets and not at the pixels.
    return renderBitmapOffscreen({20., 60.}, 1., [](CDrawContext&) {});
}

// Each record's offset.y tells which frame was taken: 0, 20 or 40.
std::vector<DrawRecord> bitmapsOf(CView& view)
{
    RecordingDrawContext context(CRect(0, 0, 100, 100));
    view.draw(&context);
    std::vector<DrawRecord> bitmaps;
    for (const auto& r : context.getRecords())
        if (r.op == DrawRecord::Op::Bitmap)
            bitmaps.push_back(r);
    return bitmaps;
}

TEST(ClipPlayButtons, FramesForOffOnAndTheWaitingPulse)
{
    auto clip = makeClip(0, {});
    auto button = makeOwned<ClipPlayButton>(CRect(0, 0, 20, 20), nullptr, 1000);
    auto arp = makeOwned<ArpPlayButton>(CRect(0, 0, 20, 20), nullptr, 1000);
    // An arp button is on when its value equals its click value. Below, 3 therefore stands for on
    // and 5 for another slot being active.
    arp->setClickValue(3.f);
    button->setBackground(threeFrames());
    arp->setBackground(threeFrames());
    EXPECT_FALSE(button->hasViewFlag(1 << 17));
    EXPECT_TRUE(button->hasViewFlag(1 << 18));

    struct Case
    {
        float value;
        int32_t playState;
        double position;
        std::vector<double> offsets;
        std::vector<float> alphas;
    };
    // Offset 0 is the off frame and 20 the on frame. In play state 1 the frame at 40 is laid over
    // the off frame, even when the value is 1. Its opacity falls through each beat: position 2.25
    // gives 1 - 0.25 = 0.75, and 7.0 gives 1.
    const Case cases[] = {
        {0.f, 0, 0.0, {0.0}, {1.f}},
        {1.f, 2, 0.0, {20.0}, {1.f}},
        {1.f, 1, 2.25, {0.0, 40.0}, {1.f, 0.75f}},  // 1 - frac(beat)
        {0.f, 1, 7.0, {0.0, 40.0}, {1.f, 1.f}},
    };
    for (const Case& c : cases) {
        button->setValue(c.value);
        arp->setValue(c.value == 1.f ? 3.f : 5.f);
        // The state is written directly into both buttons, so one table serves both kinds.
        for (auto* state : {&button->state, &arp->state}) {
            state->clip = clip.get();
            state->playState = c.playState;
            state->position = c.position;
        }
        for (CView* view : {static_cast<CView*>(button.get()), static_cast<CView*>(arp.get())}) {
            const auto frames = bitmapsOf(*view);
            ASSERT_EQ(frames.size(), c.offsets.size()) << c.position;
            for (size_t i = 0; i < frames.size(); ++i) {
                EXPECT_DOUBLE_EQ(frames[i].offset.y, c.offsets[i]) << c.position;
                EXPECT_FLOAT_EQ(frames[i].alpha, c.alphas[i]) << c.position;
            }
        }
    }
    // Without a clip the waiting state is not shown; without a bitmap nothing is drawn.
    button->state.clip = nullptr;
    // Play state 1 is left from the last case, so only the absent clip removes the second frame.
    button->setValue(0.f);
    EXPECT_EQ(bitmapsOf(*button).size(), 1u);
    button->setBackground(nullptr);
    EXPECT_TRUE(bitmapsOf(*button).empty());
}

// Keeps each value the button or control reports, in order, so repeated reports of an unchanged
// value are visible too.
struct ValueLog : view_test::FakePageController
{
    using view_test::FakePageController::FakePageController;
    void valueChanged(CControl* control) override { values.push_back(control->getValue()); }
    std::vector<float> values;
};

TEST(ClipPlayButtons, ReleaseAndReturnToggleAndShiftKeepsAPlayingClipOn)
{
    UIDescription description;
    view_test::parseTestDescription(description);
    ValueLog page(description);
    FrameHarness harness({100., 100.});
    auto* button = harness.add(new ClipPlayButton(CRect(10, 10, 30, 30), &page, 1000));
    const CPoint centre(20, 20);
    struct Step
    {
        Modifiers mods;
        float after;
    };
    // The button starts off, and each step builds on the one before: a plain click turns it on,
    // Shift leaves it on, a plain click turns it off, Shift turns it on again.
    for (const Step& s : {Step{{}, 1.f}, Step{Modifiers(ModifierKey::Shift), 1.f}, Step{{}, 0.f},
                          Step{Modifiers(ModifierKey::Shift), 1.f}}) {
        // Cleared for each step, so the list holds just that click's report. The second step
        // expects one although the value stays at 1.
        page.values.clear();
        harness.click(centre, MouseButton::Left, s.mods);
        EXPECT_EQ(button->getValue(), s.after);
        EXPECT_EQ(page.values, std::vector<float>{s.after}) << "the change is told again";
    }
    // Return toggles; Ctrl+Return is not the button's.
    harness.frame().setFocusView(button);
    page.values.clear();
    EXPECT_TRUE(harness.key(VirtualKey::Return).consumed);
    EXPECT_EQ(button->getValue(), 0.f);
    EXPECT_FALSE(harness.key(VirtualKey::Return, 0, Modifiers(ModifierKey::Control)).consumed);
    // Still a single entry after both keys: Ctrl+Return reported nothing.
    EXPECT_EQ(page.values, std::vector<float>{0.f});
}

// --- Name label and transpose -----------------------------------------------------------------

TEST(ClipNameLabel, UnreadableOrNarrowNamesStayBlank)
{
    auto label = makeOwned<ClipNameLabel>(CRect(0, 0, 80, 16));
    // Even with a background colour set, a blank label is expected to draw nothing at all, so an
    // empty record list is enough to detect it.
    label->setBackColor(kNote);
    struct Case
    {
        const char* text;
        double fontSize;
        bool shown;
    };
    // The blank cases are an empty text, a text starting with a control character, and a letter at
    // font size 0.5 that comes out too narrow.
    for (const Case& c :
         {Case{"", 12, false}, Case{"\x01Name", 12, false}, Case{"Bass", 12, true}, Case{"i", 0.5, false}}) {
        label->setFont(makeOwned<CFontDesc>("DejaVu Sans", c.fontSize));
        label->setText(c.text);
        RecordingDrawContext context(CRect(0, 0, 80, 16));
        label->draw(&context);
        EXPECT_EQ(!context.getRecords().empty(), c.shown) << c.text;
        // The dirty mark must go in the blank cases too.
        EXPECT_FALSE(label->isDirty());
    }
}

TEST(ClipTransposeControl, ShiftLandsOnWholeOctaves)
{
    struct Case
    {
        float value;
        float snapped;
    };
    // An octave is 0.125 of the range. This is not plain rounding to the nearest eighth: 0.56 goes
    // up to 0.625 although 0.5 is slightly closer, while 0.06 goes down to 0.
    for (const Case& c : {Case{0.f, 0.f}, Case{0.06f, 0.f}, Case{0.07f, 0.125f}, Case{0.5f, 0.5f},
                          Case{0.55f, 0.5f}, Case{0.56f, 0.625f}, Case{0.99f, 1.f}, Case{1.f, 1.f}})
        EXPECT_FLOAT_EQ(ClipTransposeControl::snapToOctave(c.value), c.snapped) << c.value;

    UIDescription description;
    view_test::parseTestDescription(description);
    ValueLog page(description);
    FrameHarness harness({200., 500.});
    auto* control = harness.add(new ClipTransposeControl(CRect(10, 200, 50, 220), &page));
    control->setValue(0.5f);
    control->setMouseRange(100.f);
    // 13 px up at 100 px the range: 0.63 unsnapped, an octave above with Shift.
    harness.drag({30, 210}, {30, 197}, 1, MouseButton::Left, Modifiers(ModifierKey::Shift));
    EXPECT_FLOAT_EQ(control->getValue(), 0.625f);
    // The values sent during the drag must be whole octaves too, not just the final one. Eighths
    // are exact in floating point, so the remainder can be compared with zero.
    for (const float value : page.values)
        EXPECT_FLOAT_EQ(std::fmod(value, 0.125f), 0.f) << value;
    // Put back to the middle so that the same drag without Shift starts from the same value: 0.5 +
    // 13 / 100 = 0.63.
    control->setValue(0.5f);
    harness.drag({30, 210}, {30, 197}, 1);
    EXPECT_NEAR(control->getValue(), 0.63f, 1e-6);
}

// --- The slot view ------------------------------------------------------------------------------

struct SlotPage : view_test::FakePageController, IClipSlotDragListener
{
    using view_test::FakePageController::FakePageController;
    void valueChanged(CControl* control) override
    {
        sent.emplace_back(control->getTag(), control->getValue());
    }
    // Logs one drag report. A null package is a move still under way; the drop brings a package.
    // Its bytes are copied during the call, so the log does not depend on the package living on.
    void handleDragDrop(CView* view, IDataPackage* package, bool fromSlot, const CPoint& where) override
    {
        std::string text;
        if (package) {
            const void* data = nullptr;
            IDataPackage::Type type;
            const uint32_t size = package->getData(0, data, type);
            // Assigned by size rather than as a C string, so a zero byte in the data is kept.
            text.assign(static_cast<const char*>(data), size);
        }
        drags.push_back({view, package != nullptr, text, fromSlot, where});
    }
    struct Drag
    {
        CView* view;
        bool package;
        std::string text;
        bool fromSlot;
        CPoint where;
    };
    // Tag and value of each report in order. The tag tells a slot's selection, a slot's command
    // and a button press apart.
    std::vector<std::pair<int32_t, float>> sent;
    std::vector<Drag> drags;
};

constexpr int32_t kSelectedTag = 408000000;

// Twelve slots of 40 × 30 side by side, each with a double-click name field at its top and a
// button at its bottom right.
struct SlotStrip : ::testing::Test
{
    // The members are built before this body runs, so page already exists when the description is
    // parsed. Each slot has a clip of its own, but all share one selection, which is how a click
    // on one slot can change the others.
    SlotStrip()
    {
        view_test::parseTestDescription(description);
        selection = vst3::IPtr<ClipSelection>::adopt(new ClipSelection);
        for (int32_t s = 0; s < 12; ++s) {
            clips.push_back(makeClip(s, {}));
            auto* slot = new ClipSlot(CRect(s * 40, 0, s * 40 + 40, 30), &page);
            slot->setClip(clips.back().get());
            slot->setSelection(selection.get());
            slot->setSelectedClipTag(kSelectedTag);
            // The children's positions are relative to the slot. The tests fetch them by index, so
            // the name field must be added first (0) and the button second (1).
            auto* name = new CBitmapTextEdit(CRect(0, 0, 40, 10), &page, -1);
            name->setRequiresDoubleClick(true);
            slot->addView(name);
            slot->addView(new ClipPlayButton(CRect(30, 20, 40, 30), &page, 1000));
            slots.push_back(harness.add(slot));
        }
    }
    // A point inside slot s, away from its children.
    static CPoint in(int32_t s) { return {s * 40.0 + 10.0, 15.0}; }
    std::vector<int32_t> selected() const { return selection->selectedSlots; }
    // Lets no time pass but runs what was put off until after the current event, such as the
    // report of a newly selected clip.
    void settle() { harness.advance(0); }

    UIDescription description;
    // Declared before the harness and so destroyed after it: the listener outlives the views in
    // the frame.
    SlotPage page{description};
    FrameHarness harness{{500., 100.}};
    vst3::IPtr<ClipSelection> selection;
    std::vector<vst3::IPtr<ControllerMidiClip>> clips;
    // Plain pointers to views in the harness's frame, indexed by slot number.
    std::vector<ClipSlot*> slots;
};

TEST_F(SlotStrip, ShiftExtendsFromTheAnchorAndCtrlToggles)
{
    // Sets the anchor to 7. The range is listed from the anchor towards the clicked slot, hence 7
    // down to 3, and the clicked slot becomes the new anchor.
    selection->selectSingle(7);
    harness.click(in(3), MouseButton::Left, Modifiers(ModifierKey::Shift));
    EXPECT_EQ(selected(), (std::vector<int32_t>{7, 6, 5, 4, 3}));
    EXPECT_EQ(selection->anchorSlot, 3);
    // Ctrl on a selected slot removes it without focusing it; on another it adds and focuses.
    harness.frame().setFocusView(nullptr);
    harness.click(in(5), MouseButton::Left, Modifiers(ModifierKey::Control));
    EXPECT_EQ(selected(), (std::vector<int32_t>{7, 6, 4, 3}));
    EXPECT_EQ(harness.frame().getFocusView(), nullptr);
    harness.click(in(9), MouseButton::Left, Modifiers(ModifierKey::Control));
    // The list keeps the order of selection: 9 goes to the end and nothing is sorted.
    EXPECT_EQ(selected(), (std::vector<int32_t>{7, 6, 4, 3, 9}));
    EXPECT_EQ(selection->anchorSlot, 9);
    EXPECT_EQ(harness.frame().getFocusView(), slots[9]);
}

TEST_F(SlotStrip, APlainReleaseOnAGroupMemberCollapsesTheGroupButNotWithShift)
{
    // Written directly, so the group exists without any earlier click having moved the focus or
    // sent a report.
    selection->selectedSlots = {2, 3, 4};
    selection->anchorSlot = 2;
    // Press and release are separate here because the collapse waits for the release; until then
    // the press may still turn into a drag.
    harness.mouseDown(in(3));
    EXPECT_EQ(selected(), (std::vector<int32_t>{2, 3, 4})) << "the group stays while pressed";
    harness.mouseUp(in(3));
    EXPECT_EQ(selected(), std::vector<int32_t>{3});

    // The first half reduced the list to slot 3, so the group is set up again.
    selection->selectedSlots = {2, 3, 4};
    harness.click(in(3), MouseButton::Left, Modifiers(ModifierKey::Shift));
    EXPECT_EQ(selected(), (std::vector<int32_t>{2, 3, 4}));
}

TEST_F(SlotStrip, AClickSelectsTheClipOnceTheEventIsDone)
{
    harness.click(in(4));
    // Without this the report would not have been sent yet.
    settle();
    ASSERT_FALSE(page.sent.empty());
    EXPECT_EQ(page.sent.back().first, kSelectedTag);
    // Slots 0 to 11 are spread over 0 to 1, so each step is 1/11 and slot 4 is sent as about
    // 0.364.
    EXPECT_FLOAT_EQ(page.sent.back().second, 4 * 0.09090909f);
    EXPECT_EQ(harness.frame().getFocusView(), slots[4]);
}

TEST_F(SlotStrip, TheNameFieldSelectsOnAClickAndEditsOnADoubleClick)
{
    auto* name = dynamic_cast<CBitmapTextEdit*>(slots[2]->getView(0));
    // x = 85 is in slot 2, which spans 80 to 120, and y = 5 is in the name field's top 10 px.
    harness.click({85, 5});
    EXPECT_EQ(selected(), std::vector<int32_t>{2});
    EXPECT_NE(harness.frame().getFocusView(), name);
    harness.doubleClick({85, 5});
    EXPECT_EQ(harness.frame().getFocusView(), name);
}

TEST_F(SlotStrip, APressOnAChildControlGoesToIt)
{
    selection->selectSingle(0);
    auto* button = dynamic_cast<ClipPlayButton*>(slots[2]->getView(1));
    // Slot 2's button covers 110 to 120 across and 20 to 30 down.
    harness.click({115, 25});
    EXPECT_EQ(button->getValue(), 1.f);
    // The press changed the button and left the selection made above alone.
    EXPECT_EQ(selected(), std::vector<int32_t>{0});
    ASSERT_EQ(page.sent.size(), 1u);
    EXPECT_EQ(page.sent[0].first, 1000);
}

TEST_F(SlotStrip, ARightClickSelectsTheClipWithoutTouchingTheList)
{
    selection->selectedSlots = {1, 2};
    harness.click(in(6), MouseButton::Right);
    settle();
    // The right click still reports slot 6 and gives it the focus, but the group of selected slots
    // is left as it was.
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 2}));
    ASSERT_FALSE(page.sent.empty());
    EXPECT_FLOAT_EQ(page.sent.back().second, 6 * 0.09090909f);
    EXPECT_EQ(harness.frame().getFocusView(), slots[6]);
}

TEST_F(SlotStrip, ADragStartsOnlyWhenThePointerLeavesTheSlot)
{
    harness.mouseDown(in(1));
    // Slot 1 spans 40 to 80, so 55 is still inside and 95 below is outside.
    harness.mouseMove({55, 20});
    EXPECT_TRUE(page.drags.empty());
    EXPECT_FALSE(selection->dragging);
    harness.mouseMove({95, 20});
    ASSERT_EQ(page.drags.size(), 1u);
    EXPECT_TRUE(selection->dragging);
    EXPECT_FALSE(page.drags[0].package);
    // The reported view is the slot where the press began, not the one under the pointer.
    EXPECT_EQ(page.drags[0].view, slots[1]);
    // Keys pause while the drag runs.
    EXPECT_FALSE(harness.key(VirtualKey::Right).consumed);
    harness.mouseMove({60, 20});
    EXPECT_EQ(page.drags.size(), 2u) << "back inside, the drag still reports";
    harness.mouseUp({135, 20});
    ASSERT_EQ(page.drags.size(), 3u);
    EXPECT_TRUE(page.drags[2].package);
    // Eight bytes: the seven letters and the terminating zero, which the length argument keeps in
    // the comparison.
    EXPECT_EQ(page.drags[2].text, std::string("mouseup", 8));
    EXPECT_EQ(page.drags[2].where, CPoint(135, 20));
    EXPECT_FALSE(selection->dragging);
}

TEST_F(SlotStrip, ACancelledDragEndsItAndTheKeysComeBack)
{
    harness.mouseDown(in(1));
    // This point is below the 30 px high slots, so the pointer is over no slot at all when the
    // drag starts.
    harness.mouseMove({95, 40});
    ASSERT_TRUE(selection->dragging);
    harness.cancel();
    EXPECT_FALSE(selection->dragging);
    EXPECT_TRUE(selection->shiftedSlots.empty());
    // Focus is given explicitly, so whether the key is taken depends only on the drag having
    // ended.
    harness.frame().setFocusView(slots[1]);
    EXPECT_TRUE(harness.key(VirtualKey::Right).consumed);
}

TEST_F(SlotStrip, KeysReachOnlyTheFocusedSlotAsCommands)
{
    struct Case
    {
        VirtualKey virt;
        char32_t character;
        Modifiers mods;
        float command;
    };
    // Commands travel as control values, hence the floats. Shift+Down gives 2, the same command as
    // Up, and not the 3 of plain Down.
    const Case cases[] = {
        {VirtualKey::Left, 0, {}, 0.f},
        {VirtualKey::Right, 0, {}, 1.f},
        {VirtualKey::Up, 0, {}, 2.f},
        {VirtualKey::Down, 0, Modifiers(ModifierKey::Shift), 2.f},
        {VirtualKey::Down, 0, {}, 3.f},
        {VirtualKey::None, 'x', Modifiers(ModifierKey::Control), 4.f},
        {VirtualKey::None, 'c', Modifiers(ModifierKey::Control), 5.f},
        {VirtualKey::None, 'v', Modifiers(ModifierKey::Control), 6.f},
        {VirtualKey::None, 'a', Modifiers(ModifierKey::Control), 7.f},
    };
    harness.frame().setFocusView(slots[5]);
    for (const Case& c : cases) {
        // Cleared so that exactly one message per key can be checked.
        page.sent.clear();
        EXPECT_TRUE(harness.key(c.virt, c.character, c.mods).consumed);
        ASSERT_EQ(page.sent.size(), 1u);
        EXPECT_EQ(page.sent[0].first, ClipSlot::kCommandTag);
        EXPECT_EQ(page.sent[0].second, c.command);
    }
    page.sent.clear();
    EXPECT_FALSE(harness.key(VirtualKey::None, 'c').consumed) << "c without Ctrl";
    VstKeyCode key{0, static_cast<uint8_t>(VirtualKey::Right), 0};
    // Called on the slot directly, past the frame's routing to the focused view, so the slot
    // itself has to refuse the key. -1 means not handled.
    EXPECT_EQ(slots[6]->onKeyDown(key), -1) << "not the focused slot";
    // Covers both refused keys: neither sent a command.
    EXPECT_TRUE(page.sent.empty());
}

}  // namespace clip_views_test
