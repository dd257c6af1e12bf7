// The piano-roll keyboard beside the clip player's note grid: resetting, scrolling and zooming the
// rows, playing keys, selecting the notes of rows through the lasso, held input keys and the
// labels of the C rows; and the MIDI activity meter's bars.
#include "tests/GUI/PianoRoll/ClipPlayerGridFixture.h"

#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/Views/MidiActivityMeter.h"

using namespace vgui;
using clip_player_grid::ClipPlayerGridFixture;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

namespace piano_roll_keyboard_test {

// The processor is started once for the suite and shared by its tests, while the clip, the mouse
// harness and the note page come from the grid fixture. Each test drives the keyboard with window
// coordinates and then checks the clip, the played keys or the recorded drawing.
struct PianoRollKeyboardTest : ClipPlayerGridFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // Draws the keyboard into a recording context and returns the text records in drawing order,
    // so a comparison with a list checks the order of the labels as well as their wording.
    std::vector<std::string> texts()
    {
        RecordingDrawContext context(CRect(0, 0, 40, 300));
        keyboard->draw(&context);
        std::vector<std::string> list;
        for (const auto& record : context.recordsOf(DrawRecord::Op::Text))
            list.push_back(record.text);
        return list;
    }
};

TEST_F(PianoRollKeyboardTest, ResetGestureBringsTheDefaultRowsBackAboutTheCentre)
{
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getClip(), &clip());
    EXPECT_EQ(keyboard->inputKeys.size(), 128u);
    // The preference swaps the two gestures: while double-click opens text entry, Ctrl+click
    // resets; while it does not, the double-click resets and Ctrl+click leaves the rows alone.
    const struct
    {
        bool doubleClickEntry;
        bool ctrl;
        int clicks;
        bool resets;
    } cases[] = {
        {true, true, 1, true}, {true, false, 2, false}, {false, false, 2, true}, {false, true, 1, false}};
    for (const auto& c : cases) {
        Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, c.doubleClickEntry);
        // Each case starts away from the defaults, so a reset shows. 20 rows from 50 also put row
        // 60 in the middle (50 + 20 / 2).
        clip().setGridHeight(20.0);
        clip().setGridYOffset(50.0);
        const Modifiers mods = c.ctrl ? Modifiers(ModifierKey::Control) : Modifiers();
        if (c.clicks == 2)
            harness.doubleClick(CPoint(10, 150), mods);
        else
            harness.click(CPoint(10, 150), MouseButton::Left, mods);
        if (c.resets) {
            EXPECT_DOUBLE_EQ(clip().gridHeight, 36.0);
            // The row in the middle (60) stays there: 42 + 36 / 2.
            EXPECT_DOUBLE_EQ(clip().gridYOffset, 42.0);
        } else {
            EXPECT_DOUBLE_EQ(clip().gridHeight, 20.0) << c.doubleClickEntry << c.ctrl << c.clicks;
        }
        // The rows share the 300 px of the view, so 20 rows are 15 px each, and the row height
        // must follow the clip whether or not the gesture reset it.
        EXPECT_DOUBLE_EQ(keyboard->getRowHeight(), 300.0 / clip().gridHeight);
    }
    // The preferences are one shared instance, so the value is put back for the tests that run
    // later.
    Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, true);
}

TEST_F(PianoRollKeyboardTest, TheScrollerHalfScrollsAndZooms)
{
    // Down by two rows shows two rows higher; a drag to the right shows fewer rows.
    harness.drag(CPoint(10, 150), CPoint(10, 170), 2);
    EXPECT_DOUBLE_EQ(clip().gridYOffset, 50.0);
    harness.drag(CPoint(10, 150), CPoint(26, 150), 1);
    EXPECT_DOUBLE_EQ(clip().gridHeight, 27.0);
    // The zooms add up: the wheel step starts from the 27 rows that the drag has left.
    harness.wheel(CPoint(10, 150), 0.0, 1.0, Modifiers(ModifierKey::Alt));
    EXPECT_DOUBLE_EQ(clip().gridHeight, 21.0);
    EXPECT_TRUE(keyboard->getDragMode() == PianoRollKeyboard::kNoDrag);
}

TEST_F(PianoRollKeyboardTest, DraggingOverKeysPlaysEachOnceAndStopsTheLast)
{
    harness.drag(key(60), key(64), 4);
    // Each pair is the key that starts and the key it replaces, with -1 for none. The press gives
    // {60, -1}, each of the four moves crosses one row, and the release gives {-1, 64}.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{60, -1}, {61, 60}, {62, 61},
                                                               {63, 62}, {64, 63}, {-1, 64}};
    EXPECT_EQ(notes->keys, expected);
    EXPECT_EQ(keyboard->getActiveKey(), -1);
    // Playing keys edits nothing in the clip, so it must leave no undo step.
    EXPECT_FALSE(undo().canUndo());
    // A drag beyond the view plays nothing below the lowest key and stops cleanly.
    notes->keys.clear();
    clip().setGridYOffset(0.0);
    // The drag ends 40 px below the 300 px view while the lowest row is 0, where a row worked out
    // from the position would be negative.
    harness.drag(key(49), CPoint(30, 340), 2);
    ASSERT_FALSE(notes->keys.empty());
    EXPECT_EQ(notes->keys.back().first, -1);
}

TEST_F(PianoRollKeyboardTest, ShiftDragSelectsTheNotesOfTheRowsThroughTheLasso)
{
    // One note on each row from 47 to 51 puts an unselected neighbour on both sides of the dragged
    // rows. The second note on 49, far off at beat 12, shows that the row decides and not the
    // time.
    for (const int32_t k : {47, 48, 49, 50, 51})
        add(k, 1.0 + (k - 47), 0.5);
    add(49, 12.0, 1.0);
    harness.drag(key(48), key(50), 2, MouseButton::Left, Modifiers(ModifierKey::Shift));
    std::vector<int32_t> selected;
    for (const auto& note : clip().selectedNotes)
        selected.push_back(note->noteNum);
    // Sorting makes the check independent of the selection's own order; 49 stays in twice because
    // two notes lie on it.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int32_t>{48, 49, 49, 50}));
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(PianoRollKeyboardTest, InputKeysAndCLabels)
{
    // The rows shown run from first to first + rows - 1. 48 with 30 rows ends at 77 and holds the
    // Cs 48, 60 and 72; 55 to 64 holds only 60; 61 to 68 holds none.
    const struct
    {
        double first;
        double rows;
        std::vector<std::string> labels;
    } cases[] = {{48.0, 30.0, {"C2", "C3", "C4"}}, {55.0, 10.0, {"C3"}}, {61.0, 8.0, {}}};
    for (const auto& c : cases) {
        clip().setGridHeight(c.rows);
        clip().setGridYOffset(c.first);
        EXPECT_EQ(texts(), c.labels) << c.first;
    }
    auto send = [this](int64_t note, int64_t state) {
        auto message = processor.fixture.message("ClipPlayerInputNoteToGUI");
        message->getAttributes()->setInt("NoteNum", note);
        message->getAttributes()->setInt("State", state);
        notes->notify(VstMessage(message.get()));
    };
    send(60, 1);
    // 200 and -5 lie outside the 128 keys and must be dropped, so the count below stays at one.
    send(200, 1);
    send(-5, 1);
    EXPECT_TRUE(keyboard->inputKeys[60]);
    EXPECT_EQ(std::count(keyboard->inputKeys.begin(), keyboard->inputKeys.end(), true), 1);
    // The held input key is filled in its own colour.
    keyboard->setColour(PianoRollKeyboard::kKeyWhiteInputActive, CColor(1, 2, 3, 255));
    clip().setGridHeight(30.0);
    clip().setGridYOffset(48.0);
    RecordingDrawContext context(CRect(0, 0, 40, 300));
    keyboard->draw(&context);
    bool found = false;
    // With 30 rows in 300 px a row is 10 px high. Key 60 is the 13th row up from 48, so its top is
    // 300 - 13 * 10 = 170.
    for (const auto& record : context.recordsOf(DrawRecord::Op::Rect))
        found = found || (record.color == CColor(1, 2, 3, 255) && record.rect.top == 170.0);
    EXPECT_TRUE(found);
    send(60, 0);
    EXPECT_FALSE(keyboard->inputKeys[60]);
}

TEST_F(PianoRollKeyboardTest, TheKeyboardDrawsAsTheGoldenImageShows)
{
    for (const int32_t k : {48, 52, 55, 60, 61, 67})
        add(k, (k - 48) * 0.5, 1.0);
    keyboard->inputKeys[size_t(64)] = true;
    // The button stays down while the image is rendered, so that the picture includes a key being
    // played; it is released after the comparison.
    harness.mouseDown(key(57));
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("piano-roll-keyboard-page",
                                               vgui::testing::readImage(*harness.render()), tolerance),
              "");
    harness.mouseUp(key(57));
}

TEST(MidiActivityMeterBars, EightBarsWithGapsAndNothingAtZero)
{
    MidiActivityMeter meter(CRect(0, 0, 10, 80));
    // Levels are held to the range 0 to 8: -3 becomes 0 and 12 becomes 8, and the number of bars
    // drawn equals the level kept.
    const struct
    {
        int32_t level;
        int32_t shown;
    } cases[] = {{8, 8}, {0, 0}, {-3, 0}, {12, 8}, {3, 3}};
    for (const auto& c : cases) {
        meter.setLevel(c.level);
        EXPECT_EQ(meter.getLevel(), c.shown);
        RecordingDrawContext context(CRect(0, 0, 10, 80));
        meter.draw(&context);
        const auto bars = context.recordsOf(DrawRecord::Op::Rect);
        ASSERT_EQ(bars.size(), size_t(c.shown)) << c.level;
        // Bars stack from the bottom, 10 px apart: 9 px of bar and a 1 px gap. Bar 0 spans 71 to
        // 80 and bar 7 spans 1 to 10.
        for (size_t i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(bars[i].rect.bottom, 80.0 - 10.0 * double(i)) << i;
            EXPECT_EQ(bars[i].rect.top, 71.0 - 10.0 * double(i)) << i;
        }
    }
}

}  // namespace piano_roll_keyboard_test
