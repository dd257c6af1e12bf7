// The note grid's right-click menu on the clip player: its entries per state as tables, the hints
// following the shortcut preference, and its commands chosen from the popup, each as one undo step
// with the processor's clip equal to the controller's.
#include "tests/GUI/PianoRoll/ClipPlayerGridFixture.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "source/GUI/PianoRoll/NoteGridMenu.h"
#include "source/GUI/Views/VellOptionMenu.h"

using namespace vgui;
using clip_player_grid::ClipPlayerGridFixture;

namespace note_grid_menu_test {

const std::vector<std::string> kWholeClip = {"Double Entire Clip", "Scale Entire Clip 50%",
                                             "Scale Entire Clip 200%", "Select All"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct NoteGridMenuTest : ClipPlayerGridFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // The menu of a right click at the point, owned by the test.
    SharedPointer<COptionMenu> menuAt(const CPoint& where)
    {
        return owned(notes->createContextMenu(grid, where, CButtonState(kRButton)));
    }
    // Titles without their hints ("-" for a separator).
    static std::vector<std::string> titles(COptionMenu* menu, bool withHints = false)
    {
        std::vector<std::string> list;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
            const CMenuItem* entry = menu->getEntry(i);
            std::string title = entry->isSeparator() ? "-" : entry->getTitle();
            if (!withHints)
                title = title.substr(0, title.find('\t'));
            list.push_back(title);
        }
        return list;
    }
    // Opens the menu of a right click at the point and chooses the entry that starts with `title`.
    void choose(const CPoint& where, const std::string& title)
    {
        // The popup takes the menu over, as the editor's context menus are.
        auto* popup =
            dynamic_cast<VellOptionMenu*>(notes->createContextMenu(grid, where, CButtonState(kRButton)));
        ASSERT_NE(popup, nullptr);
        std::string full;
        for (const auto& entry : titles(popup, true))
            if (entry.rfind(title, 0) == 0)
                full = entry;
        ASSERT_FALSE(full.empty()) << title;
        ASSERT_TRUE(popup->popup(&harness.frame(), where, {}));
        ASSERT_TRUE(harness.chooseMenuItem({full}));
        harness.advance(1);
    }
    void timeSelection(double start, double end)
    {
        clip().clearNoteSelection(false);
        clip().timeSelection = TimeRange{start, end};
        clip().timeSelectionIncludesNotes = true;
        clip().timeSelectionActive = true;
    }
};

TEST_F(NoteGridMenuTest, EntriesPerState)
{
    add(60, 1.0, 1.0);
    add(62, 4.0, 1.0);
    // Nothing selected, no time selection, an empty clipboard: the whole-clip entries alone.
    EXPECT_EQ(titles(menuAt(at(8.5, 70))), kWholeClip);
    // A right click on an unselected note selects it first; Conform to Scale comes before Legato.
    auto menu = menuAt(at(1.5, 60));
    ASSERT_EQ(clip().selectedNotes.size(), 1u);
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Cut", "Copy", "Paste", "Duplicate", "Delete", "-", "Chop",
                                        "Conform to Scale", "Legato", "Mute", "Quantize", "Reverse",
                                        "Scale Time 50%", "Scale Time 200%", "-"} +
               kWholeClip));
    EXPECT_FALSE(menu->getEntry(2)->isEnabled()) << "nothing to paste";
    // Only a time selection: Split Notes when a note starts or ends inside it.
    const struct
    {
        double start;
        double end;
        bool split;
    } spans[] = {{0.5, 1.5, true}, {1.5, 3.0, true}, {2.5, 3.5, false}, {1.2, 1.8, false}, {5.5, 6.0, false}};
    for (const auto& span : spans) {
        timeSelection(span.start, span.end);
        EXPECT_EQ(note_grid_menu::offersSplit(clip()), span.split) << span.start;
        std::vector<std::string> expected = {"Cut", "Copy", "Paste", "Duplicate", "Delete", "-", "Reverse"};
        if (span.split)
            expected.push_back("Split Notes");
        expected.push_back("-");
        EXPECT_EQ(titles(menuAt(at((span.start + span.end) / 2.0, 70))), expected + kWholeClip) << span.start;
    }
    // Something to paste and nothing selected: Paste before the whole-clip entries.
    clip().clearTimeSelection();
    clip().timeSelectionActive = false;
    select({0});
    notes->performSelectionAction(ControllerClipBase::SelectionAction::Copy);
    ASSERT_EQ(processor.controller().getControllerContext().clipEditClipboard.notes.size(), 1u);
    clip().clearNoteSelection(false);
    clip().clearTimeSelection();
    clip().timeSelectionActive = false;
    EXPECT_EQ(titles(menuAt(at(8.5, 70))), std::vector<std::string>{"Paste"} + kWholeClip);
    // Tuning points selected in pitch-expression edit: Delete and Reset alone.
    clip().insertExpressionEvent(0, 2, 0, 0.25, 0.7, 0.5, true);
    clip().setPitchExpressionEventSelected(0, 0, true);
    processor.controller().setParamNormalized(clip_player_grid::kPitchEditId, 1.0);
    clip().setPitchExpressionEventSelected(0, 0, true);
    EXPECT_EQ(titles(menuAt(at(12.0, 75))), (std::vector<std::string>{"Delete", "Reset"}));
}

TEST_F(NoteGridMenuTest, HintsFollowTheShortcutPreference)
{
    add(60, 1.0, 1.0);
    auto withHints = titles(menuAt(at(1.5, 60)), true);
    EXPECT_EQ(withHints[1], "Copy\tCtrl+C");
    EXPECT_EQ(withHints[4], "Delete\tBackspace");
    EXPECT_EQ(withHints[9], "Mute\t0");
    EXPECT_EQ(withHints[12], "Scale Time 50%\t/");
    EXPECT_EQ(withHints[7], "Conform to Scale\tCtrl+K");
    EXPECT_EQ(withHints.back(), "Select All\tCtrl+A");
    Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, false);
    for (const auto& title : titles(menuAt(at(1.5, 60)), true))
        EXPECT_EQ(title.find('\t'), std::string::npos) << title;
}

TEST_F(NoteGridMenuTest, CommandsChosenFromTheMenu)
{
    const struct
    {
        const char* command;
        std::vector<std::pair<double, double>> notes;
        std::vector<int64_t> selected;
        const char* after;
    } cases[] = {
        {"Quantize", {{1.1, 0.3}, {2.0, 0.05}}, {0, 1}, "60@1+0.25; 61@2+0.25"},
        {"Legato", {{1.0, 0.5}, {2.0, 0.5}}, {0, 1}, "60@1+1; 61@2+2"},
        {"Chop", {{1.0, 0.75}}, {0}, "60@1+0.25; 60@1.25+0.25; 60@1.5+0.25"},
        {"Mute", {{1.0, 0.5}, {2.0, 0.5}}, {0, 1}, "60@1+0.5m; 61@2+0.5m"},
        {"Cut", {{1.0, 0.5}, {2.0, 0.5}}, {1}, "60@1+0.5"},
    };
    for (const auto& c : cases) {
        clip().clearClip(false, true);
        clip().setRegion(0.0, 4.0, 0.0, true, false);
        int32_t key = 60;
        for (const auto& [start, length] : c.notes)
            add(key++, start, length);
        select(std::initializer_list<int64_t>{});
        for (const int64_t index : c.selected)
            clip().setNoteSelected(clip().noteList()[size_t(index)], true, true);
        undo().clear();
        const auto before = json(clip());
        const auto& first = clip().noteList()[size_t(c.selected.front())];
        choose(at(first->timeStamp + first->length / 2.0, first->noteNum), c.command);
        EXPECT_EQ(table(), c.after) << c.command;
        expectOneStep(before);
    }
    // Paste after the cut: the note comes back at the time selection.
    undo().clear();
    const auto before = json(clip());
    timeSelection(3.0, 3.0);
    choose(at(3.0, 75), "Paste");
    EXPECT_EQ(table(), "60@1+0.5; 61@3+0.5");
    expectOneStep(before);
}

}  // namespace note_grid_menu_test
