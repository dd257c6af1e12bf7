// The on-screen keyboards on their own: which key and velocity a pointer position gives, what a
// drag and a release tell the listener, the neighbour rule of pressed white keys, the key range
// limits, and what the keyboards draw (image rows, scale marks, trigger shades, the middle-C
// label, the full-width top key and the fading of waiting slots).
#include "sdk/gui/controls/IControlListener.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "source/GUI/Keyboards/KeyboardViewCreators.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vgui;

namespace piano_keyboards_test {

// Each report of a keyboard: the held key and the value.
struct KeyReports : IControlListener
{
    // Reads the held key during the notification, so each report pairs the key and the value as
    // they stood at that moment. The cast result is used unchecked: register this listener only on
    // a PianoKeyboardBase.
    void valueChanged(CControl* control) override
    {
        auto* keyboard = dynamic_cast<PianoKeyboardBase*>(control);
        reports.push_back({keyboard->getHeldKey(), control->getValue()});
    }
    struct Report
    {
        // A release is reported as -1.
        int32_t note;
        float value;
    };
    // Kept in order of arrival, since the tests index into it and count it to catch extra reports.
    std::vector<Report> reports;
};

// A keyboard added to a harness frame with a listener attached, for the tests that send mouse
// events. Key count and base note are set before the listener is registered, so the reports start
// from a configured keyboard.
template <class Keyboard>
struct KeyboardOnFrame
{
    explicit KeyboardOnFrame(int32_t numKeys = 96, int32_t baseNote = 0)
    {
        // An octave is 105 px wide, so the default 96 keys would need 840 px and run past the
        // right edge at 646. The pointer test relies on this for its position right of the
        // control.
        keyboard = new Keyboard(CRect(0, 0, 646, 56), nullptr, -1);
        keyboard->setBaseNote(baseNote);
        keyboard->setNumKeys(numKeys);
        keyboard->registerControlListener(&listener);
        harness.add(keyboard);
    }
    // Members are destroyed in reverse order, so the listener goes before the harness.
    // Unregistering here, while both still exist, keeps the keyboard from holding a pointer to a
    // dead listener.
    ~KeyboardOnFrame() { keyboard->unregisterControlListener(&listener); }

    vgui::testing::FrameHarness harness{{700., 100.}};
    Keyboard* keyboard;
    KeyReports listener;
};

// Draws the keyboard with a key image of `rows` rows of 56 px.
template <class Keyboard>
std::vector<vgui::testing::DrawRecord> drawn(Keyboard& keyboard, int32_t rows)
{
    // One image row covers a single octave, 105 px wide; the row at index n starts 56 * n px down,
    // which is where the source offsets 56 and 112 in the tests come from.
    auto image = makeOwned<CBitmap>(105., 56. * rows);
    keyboard.setBackground(image);
    vgui::testing::RecordingDrawContext context(CRect(0, 0, 700, 100));
    keyboard.draw(&context);
    // Takes the image away again, so a keyboard can be drawn several times and each call picks its
    // own row count.
    keyboard.setBackground(nullptr);
    return context.getRecords();
}

// Filters by operation but keeps the drawing order, which the tests need because they address
// records by index.
std::vector<vgui::testing::DrawRecord> recordsOf(const std::vector<vgui::testing::DrawRecord>& records,
                                                 vgui::testing::DrawRecord::Op op)
{
    std::vector<vgui::testing::DrawRecord> out;
    for (const auto& r : records)
        if (r.op == op)
            out.push_back(r);
    return out;
}

TEST(PianoKeyboardPointer, KeyAndVelocityFollowTheZoneUnderThePointer)
{
    // An upper strip is 105 / 12 = 8.75 px wide and a lower white key 105 / 7 = 15 px. So x 12 is
    // key 1 above (12 / 8.75 = 1.4) and key 0 below. Right of the control, the edge at 646 lies 16
    // px into the seventh octave, on its second white key: 72 + 2 = 74.
    const struct
    {
        double x, y;
        int32_t note;
        // The value is y over the height of the key hit: 39 px for a black key, 56 px for a white
        // one. It is not limited here, so positions above or below the control give values under 0
        // or over 1.
        float value;
    } cases[] = {
        {12, 39, 1, 1.f},                     // upper zone: twelve equal strips; a black tip is 1
        {12, 40, 0, 40.f / 56.f},             // lower zone: the white key under x
        {12, 0, 1, 0.f},                      // the top of a key
        {3, 56, 0, 1.f},                      // a white key's bottom
        {105 + 52, 20, 12 + 5, 20.f / 56.f},  // second octave, the upper strip of F
        {-40, 50, 0, 50.f / 56.f},            // left of the control: the first key
        {900, 50, 74, 50.f / 56.f},           // right of it: the key at its right edge
        {12, -10, 1, -10.f / 39.f},           // above it: the key under x, the controller clamps
        {12, 70, 0, 70.f / 56.f},             // below it: the white key under x
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        KeyboardOnFrame<PianoKeyboard> k;
        CPoint where(c.x, c.y);
        EXPECT_EQ(k.keyboard->onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
        ASSERT_EQ(k.listener.reports.size(), 1u);
        EXPECT_EQ(k.listener.reports[0].note, c.note);
        EXPECT_NEAR(k.listener.reports[0].value, c.value, 1e-6);
    }
}

TEST(PianoKeyboardPointer, ADragTellsEachKeyOnceAndTheReleaseOnce)
{
    KeyboardOnFrame<PianoKeyboard> k;
    CButtonState left(kLButton);
    // No press comes first: a move with the left button down is enough to start a note. With 8.75
    // px strips, 2 and 5 fall on key 0, 9, 12 and 14 on key 1, 19 and 25 on key 2, so seven moves
    // give three key reports.
    for (double x : {2., 5., 9., 12., 14., 19., 25.}) {
        CPoint where(x, 10);
        k.keyboard->onMouseMoved(where, left);
    }
    CPoint end(25, 10);
    k.keyboard->onMouseUp(end, CButtonState());
    std::vector<int32_t> notes;
    for (const auto& r : k.listener.reports)
        notes.push_back(r.note);
    EXPECT_EQ(notes, (std::vector<int32_t>{0, 1, 2, -1}));
    // Report 2 is the last key played and the final one its release. The values are compared
    // exactly because the release must repeat the stored value, not work out a new one.
    EXPECT_EQ(k.listener.reports.back().value, k.listener.reports[2].value)
        << "the release keeps the velocity";
    // Without the left button the keyboard leaves the event to others, both for a plain move and
    // for a right click.
    CPoint where(2, 10);
    EXPECT_EQ(k.keyboard->onMouseMoved(where, CButtonState()), kMouseEventNotHandled);
    EXPECT_EQ(k.keyboard->onMouseDown(where, CButtonState(kRButton)), kMouseEventNotHandled);
}

TEST(PianoKeyboardPointer, AShiftAltReleaseKeepsTheNoteUntilTheNextClick)
{
    KeyboardOnFrame<PianoKeyboard> k;
    // In the lower zone 40 / 15 = 2.7, the third white key, which is key 4.
    CPoint where(40, 50);
    k.keyboard->onMouseDown(where, CButtonState(kLButton | kShift | kAlt));
    k.keyboard->onMouseUp(where, CButtonState(kShift | kAlt));
    EXPECT_EQ(k.keyboard->getHeldKey(), 4);
    // Adding Control means the modifiers are no longer exactly Shift and Alt, so the same call now
    // releases the note.
    k.keyboard->onMouseUp(where, CButtonState(kShift | kAlt | kControl));
    EXPECT_EQ(k.keyboard->getHeldKey(), -1) << "Shift and Alt alone keep it";
    // Drops the reports made so far, so that only the plain click below is counted: one for the
    // press, one for the release.
    k.listener.reports.clear();
    k.keyboard->onMouseDown(where, CButtonState(kLButton));
    k.keyboard->onMouseUp(where, CButtonState());
    ASSERT_EQ(k.listener.reports.size(), 2u);
    EXPECT_EQ(k.listener.reports[1].note, -1);
}

TEST(PianoKeyboardPointer, TriggerKeysNeverDragToAnotherSlot)
{
    KeyboardOnFrame<ClipTriggerKeyboard> k(12);
    CButtonState left(kLButton);
    CPoint first(3, 50);
    k.keyboard->onMouseDown(first, left);
    // This point lies over another key (50 / 15 = 3.3, the fourth white key, number 5). The move
    // must add no report, which leaves just the press on slot 0 and its release.
    CPoint other(50, 50);
    k.keyboard->onMouseMoved(other, left);
    k.keyboard->onMouseUp(other, CButtonState());
    ASSERT_EQ(k.listener.reports.size(), 2u);
    EXPECT_EQ(k.listener.reports[0].note, 0);
    EXPECT_EQ(k.listener.reports[1].note, -1);
}

TEST(PianoKeyboardRange, KeysStayWithinTheMidiNotes)
{
    const struct
    {
        // The base goes down to a multiple of 12 and the count is cut so that base plus count is
        // at most 128, with at least one key. For example 30 becomes 24, and 200 keys become 128 -
        // 24 = 104.
        int32_t base, keys, wantBase, wantKeys;
    } cases[] = {{24, 73, 24, 73}, {30, 200, 24, 104}, {127, 12, 120, 8}, {-5, 0, 0, 1}, {0, 128, 0, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        PianoKeyboard keyboard(CRect(0, 0, 100, 56), nullptr, -1);
        // The count is set before the base on purpose: 12 keys fit at base 0, but once 127 has
        // become 120 only 8 remain, so the limit has to hold after the base moves too.
        keyboard.setNumKeys(c.keys);
        keyboard.setBaseNote(c.base);
        EXPECT_EQ(keyboard.getBaseNote(), c.wantBase);
        EXPECT_EQ(keyboard.getNumKeys(), c.wantKeys);
    }
    PianoKeyboard keyboard(CRect(0, 0, 100, 56), nullptr, -1);
    // Notes outside 0 to 127 must be ignored by the setters and read back as state 0, without
    // touching any key.
    for (int32_t note : {-1, 128, 300}) {
        keyboard.setKeyState(note, 1);
        keyboard.setInScale(note, true);
        EXPECT_EQ(keyboard.getKeyState(note), 0);
    }
    EXPECT_FALSE(keyboard.getAllowPopText());
}

TEST(PianoKeyboardState, APressedWhiteNeighbourDrawsFromTheSecondRow)
{
    PianoKeyboard keyboard(CRect(0, 0, 646, 56), nullptr, -1);
    keyboard.setNumKeys(12);
    keyboard.setKeyState(0, 1);
    keyboard.setKeyState(2, 1);
    // State 1 is a pressed key and state 2 a pressed white key whose left white neighbour is
    // pressed as well.
    EXPECT_EQ(keyboard.getKeyState(2), 2);
    auto bitmaps = recordsOf(drawn(keyboard, 2), vgui::testing::DrawRecord::Op::Bitmap);
    // Key 0 (upper and lower) from row 0, key 2 from row 1 (56 px down).
    ASSERT_EQ(bitmaps.size(), 4u);
    // Each white key is drawn in two parts, upper then lower, so records 2 and 3 belong to key 2.
    // Its lower part starts 39 px into the row, hence 56 + 39.
    EXPECT_EQ(bitmaps[2].offset, CPoint(19, 56));
    EXPECT_EQ(bitmaps[3].offset, CPoint(15, 56 + 39));
    // Releasing the left neighbour has to put key 2 back to state 1, although key 2 itself was not
    // touched.
    keyboard.setKeyState(0, 0);
    EXPECT_EQ(keyboard.getKeyState(2), 1);
    // Going down next to a pressed key on its right makes that one the neighbour.
    keyboard.setKeyState(4, 1);
    // Key 2 goes up and down again so that it is pressed after key 4. The state of key 4 must then
    // change because of a press to its left.
    keyboard.setKeyState(2, 0);
    keyboard.setKeyState(2, 1);
    EXPECT_EQ(keyboard.getKeyState(4), 2);
    // A black key in between does not break the rule; black keys themselves never take row 2.
    keyboard.setKeyState(1, 1);
    EXPECT_EQ(keyboard.getKeyState(1), 1);
}

TEST(PianoKeyboardDrawing, TheTopKeyIsFullWidthAndMiddleCIsLabelled)
{
    PianoKeyboard keyboard(CRect(0, 0, 900, 56), nullptr, -1);
    // One key more than eight octaves: key 96 is a C at x 8 * 105 = 840, with no key after it to
    // fill the space beside its upper part.
    keyboard.setNumKeys(97);
    keyboard.setKeyState(96, 1);
    const auto records = drawn(keyboard, 2);
    const auto texts = recordsOf(records, vgui::testing::DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "C3");
    const auto bitmaps = recordsOf(records, vgui::testing::DrawRecord::Op::Bitmap);
    ASSERT_EQ(bitmaps.size(), 2u);
    // The 15 px key is put together from two pieces of the image: its first 9 px from the left
    // edge of the octave, and its last 6 px from the right edge, at 105 - 6 = 99.
    EXPECT_EQ(bitmaps[0].rect, CRect(840, 0, 849, 56));
    EXPECT_EQ(bitmaps[0].offset, CPoint(0, 0));
    EXPECT_EQ(bitmaps[1].rect, CRect(849, 0, 855, 56));
    EXPECT_EQ(bitmaps[1].offset, CPoint(99, 0));
}

TEST(PianoKeyboardDrawing, BothTriggerOctavesSplitTheOctaveAndScaleKeysAreMarked)
{
    PianoKeyboard keyboard(CRect(0, 0, 646, 56), nullptr, -1);
    // Keys 0 to 12: one whole octave and the C above it.
    keyboard.setNumKeys(13);
    const CColor clip(1, 2, 3, 64);
    const CColor arp(4, 5, 6, 64);
    const CColor mark(7, 8, 9, 255);
    keyboard.setClipShade(clip);
    keyboard.setArpShade(arp);
    keyboard.setInScaleColor(mark);
    // Octave -2 starts at note 0, in line with note 60 being labelled C3. Both octaves are the
    // same here, so they have to share its twelve keys.
    keyboard.setTriggerOctaves(-2, -2);
    keyboard.setInScale(1, true);
    keyboard.setInScale(5, true);
    std::vector<int32_t> clipKeys;
    std::vector<int32_t> arpKeys;
    std::vector<CRect> marks;
    for (const auto& r : recordsOf(drawn(keyboard, 2), vgui::testing::DrawRecord::Op::Rect)) {
        const auto left = static_cast<int32_t>(r.rect.left);
        // White keys are shaded in more than one part; asking for a top of 5 picks the upper
        // strip, so each key is counted once.
        if (r.color == clip && r.rect.top == 5)
            clipKeys.push_back(left);
        if (r.color == arp && r.rect.top == 5)
            arpKeys.push_back(left);
        if (r.color == mark)
            marks.push_back(r.rect);
    }
    // Upper strips from y 5: semitones 0-5 clip-shaded, 6-11 arp-shaded; the top C is in no octave.
    EXPECT_EQ(clipKeys, (std::vector<int32_t>{0, 10, 19, 27, 36, 45}));
    EXPECT_EQ(arpKeys, (std::vector<int32_t>{54, 63, 71, 80, 88, 97}));
    EXPECT_EQ(marks, (std::vector<CRect>{{11, 1, 18, 3}, {46, 1, 54, 3}}));
    // The top C shaded by the arp octave alone.
    keyboard.setTriggerOctaves(-3, -1);
    size_t topShades = 0;
    // Adds 1 for each arp-coloured rectangle from x 105 on, where the top C starts. Its shade
    // comes in two parts.
    for (const auto& r : recordsOf(drawn(keyboard, 2), vgui::testing::DrawRecord::Op::Rect))
        topShades += r.color == arp && r.rect.left >= 105;
    EXPECT_EQ(topShades, 2u);
}

TEST(ClipTriggerKeyboardDrawing, AWaitingSlotFadesOncePerBeat)
{
    ClipTriggerKeyboard keyboard(CRect(0, 0, 104, 56), nullptr, -1);
    keyboard.setNumKeys(12);
    // Slot 3 is given state 1, waiting, and slot 5 state 2, playing. The last argument is the span
    // state, used further down for slot 7.
    keyboard.setClipSlotInfo(3, 1, 0);
    keyboard.setClipSlotInfo(5, 2, 0);
    EXPECT_EQ(keyboard.getKeyState(3), 1);
    const struct
    {
        // Opacity is 1 minus the fraction of the current beat: at 1.75 beats it is 1 - 0.75 =
        // 0.25, and at 2.0 it is back to 1.
        double beats;
        float waiting;
    } cases[] = {{0.0, 1.f}, {0.25, 0.75f}, {1.75, 0.25f}, {2.0, 1.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beats);
        keyboard.setPlayheadPosition(c.beats);
        EXPECT_FLOAT_EQ(keyboard.keyAlpha(3), c.waiting);
        EXPECT_FLOAT_EQ(keyboard.keyAlpha(5), 1.f) << "a playing slot is steady";
        const auto bitmaps = recordsOf(drawn(keyboard, 3), vgui::testing::DrawRecord::Op::Bitmap);
        ASSERT_EQ(bitmaps.size(), 3u);  // slot 3's upper strip, slot 5's upper and lower
        EXPECT_FLOAT_EQ(bitmaps[0].alpha, c.waiting);
    }
    // The span clip's waiting span state fades too, in any span mode.
    keyboard.setClipSlotKind(7, 2);
    keyboard.setSpanClip(7);
    // The slot's own state stays 0 and only the span state is waiting, so the fade seen at 0.5
    // beats can come from nothing else.
    keyboard.setClipSlotInfo(7, 0, 1);
    keyboard.setPlayheadPosition(0.5);
    EXPECT_FLOAT_EQ(keyboard.keyAlpha(7), 0.5f);
    keyboard.setClipSlotInfo(3, 0, 0);
    EXPECT_EQ(keyboard.getKeyState(3), 0);
}

TEST(ClipTriggerKeyboardDrawing, ContentSpanAndRecordingPickTheirRows)
{
    ClipTriggerKeyboard keyboard(CRect(0, 0, 104, 56), nullptr, -1);
    keyboard.setNumKeys(12);
    keyboard.setThreeRowImage(true);
    const CColor highlight(9, 9, 9, 255);
    keyboard.setSpanHighlightColor(highlight);
    keyboard.setClipHasContent(0, true);  // ordinary slot: the content strip from row 0
    keyboard.setClipHasContent(2, true);
    keyboard.setClipSlotKind(2, 1);  // span slot: the highlight bar
    keyboard.setSpanClip(4);
    keyboard.setRecordingClip(7);
    const auto records = drawn(keyboard, 3);
    const auto bitmaps = recordsOf(records, vgui::testing::DrawRecord::Op::Bitmap);
    // One content strip for slot 0, then an upper and a lower part each for slots 4 and 7, both
    // white keys. Slot 2 adds no bitmap, as its bar is a plain rectangle.
    ASSERT_EQ(bitmaps.size(), 5u);
    EXPECT_EQ(bitmaps[0].rect, CRect(0, 0, 10, 5));
    EXPECT_EQ(bitmaps[0].offset, CPoint(0, 0));
    EXPECT_EQ(bitmaps[1].offset, CPoint(36, 56 + 5)) << "the span clip from row 1";
    EXPECT_EQ(bitmaps[2].offset, CPoint(30, 56 + 39));
    EXPECT_EQ(bitmaps[3].offset, CPoint(63, 112 + 5)) << "the recording clip from row 2";
    EXPECT_EQ(bitmaps[4].offset, CPoint(60, 112 + 39));
    size_t bars = 0;
    // The bar sits at the top of slot 2, whose upper strip starts at x 19. The exact rectangle is
    // compared so that a bar on another slot would not count.
    for (const auto& r : recordsOf(records, vgui::testing::DrawRecord::Op::Rect))
        bars += r.color == highlight && r.rect == CRect(19, 1, 27, 3);
    EXPECT_EQ(bars, 1u);
}

TEST(PianoKeyboardDrawing, WithoutAnImageNothingIsDrawnAndTheChangeIsTaken)
{
    PianoKeyboard keyboard(CRect(0, 0, 646, 56), nullptr, -1);
    keyboard.setKeyState(60, 1);
    EXPECT_TRUE(keyboard.isChanged());
    vgui::testing::RecordingDrawContext context(CRect(0, 0, 700, 100));
    keyboard.draw(&context);
    EXPECT_TRUE(context.getRecords().empty());
    // The changed flag must be cleared even when there is nothing to paint; otherwise the keyboard
    // would go on reporting a change after being drawn.
    EXPECT_FALSE(keyboard.isChanged());
}

}  // namespace piano_keyboards_test

namespace piano_keyboards_lint_test {

// The setters quietly adjust a bad range, while the lint reports it: base 30 would become 24 and
// 12 keys from 120 would become 8, yet both are refused here. A range ending exactly at 128, such
// as 12 + 116, is accepted.
TEST(KeyboardKeyRangeLint, RefusesRangesOutsideTheMidiNotesOrNotFromAC)
{
    registerNorvaViewCreators();
    const struct
    {
        const char* base;
        const char* keys;
        bool refused;
    } cases[] = {{"24", "73", false}, {"0", "12", false}, {"12", "116", false}, {"30", "12", true},
                 {"120", "12", true}, {"0", "0", true},   {"-12", "12", true},  {"C", "12", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + c.keys);
        vgui::UIDescriptionBuilder builder;
        builder.tpl("T", vgui::view("CViewContainer")
                             .size(100, 100)
                             .add(vgui::view("PianoKeyboard")
                                      .size(100, 56)
                                      .attr("baseNote", c.base)
                                      .attr("numKeys", c.keys)));
        vgui::UIDescription description;
        // The description is written out and parsed again, so the lint sees the attributes as
        // text. That is how a base that is not a number, "C", can be tested.
        ASSERT_TRUE(description.parse(builder.write()));
        // A refused keyboard gives exactly one finding, whichever part of its range is wrong.
        EXPECT_EQ(lintKeyboardKeyRanges(description).size(), c.refused ? 1u : 0u);
    }
}

}  // namespace piano_keyboards_lint_test
