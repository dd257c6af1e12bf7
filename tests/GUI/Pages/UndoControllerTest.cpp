// The undo and redo buttons on a controller connected to a processor: their visibility follows
// the history, presses undo and redo, the context menu clears the history, and the shortcuts.
#include "tests/GUI/PageFixture.h"

#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Pages/UndoController.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/support/BinaryTempHome.h"

using namespace vgui;
using page_test::PageFixture;

namespace undo_controller_test {

// One processor serves the suite and its controller owns the history, so constructor and
// destructor both empty it. The page under test is the only user of the two kick buttons.
struct UndoControllerTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    UndoControllerTest()
    {
        history().clear();
        // Preferences are one instance for the whole program, and the shortcut test changes this
        // one, so each test starts by setting it.
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        vgui::UIDescriptionBuilder builder;
        builder.tag("UI::WTEditor::kUIParamUndo", UndoController::kUndoTag)
            .tag("UI::WTEditor::kUIParamRedo", UndoController::kRedoTag)
            .tpl("Page", view("CViewContainer")
                             .size(400, 300)
                             .sub("UndoController")
                             .add(view("VellKickButton")
                                      .at(10, 10)
                                      .size(20, 20)
                                      .attr("control-tag", "UI::WTEditor::kUIParamUndo"))
                             .add(view("VellKickButton")
                                      .at(40, 10)
                                      .size(20, 20)
                                      .attr("control-tag", "UI::WTEditor::kUIParamRedo")));
        build(builder, [this](std::string_view, IController* parent) {
            undoPage = new UndoController(parent, &processor.controller(), &description, &harness.runLoop());
            page = undoPage;
            return undoPage;
        });
        // As a hook on the frame the page receives key events without any of its views having the
        // focus.
        harness.frame().registerKeyboardHook(undoPage);
    }
    ~UndoControllerTest() override
    {
        // The hook has to go before the base class tears down the page, or the frame would keep a
        // pointer to a deleted controller.
        harness.frame().unregisterKeyboardHook(undoPage);
        history().clear();
    }

    UndoManager& history() { return processor.controller().getUndoManager(); }
    // One recorded step: the volume set to a value in one host gesture.
    void edit(double value) { processor.edit(idOf(kVolumeTag), parameterOf(kVolumeTag)->toPlain(value)); }
    double volume() { return parameterOf(kVolumeTag)->getNormalized(); }
    // "undo redo", "undo", "redo" or "" for the buttons shown.
    std::string shown() const
    {
        // A button that is null counts as hidden, so a page with just one of them gives a valid
        // answer.
        std::string text;
        if (undoPage->getUndoButton() && undoPage->getUndoButton()->isVisible())
            text = "undo";
        if (undoPage->getRedoButton() && undoPage->getRedoButton()->isVisible())
            text += text.empty() ? "redo" : " redo";
        return text;
    }

    UndoController* undoPage = nullptr;
};

TEST_F(UndoControllerTest, TheButtonsShowWhatCanBeUndoneAndRedoneAndPressesPerformIt)
{
    ASSERT_NE(undoPage->getUndoButton(), nullptr);
    ASSERT_NE(undoPage->getRedoButton(), nullptr);
    EXPECT_EQ(shown(), "") << "a fresh history";
    // The starting volume is whatever the shared processor holds, so it is read here as the target
    // of the second undo.
    const double before = volume();
    edit(0.25);
    EXPECT_EQ(shown(), "undo");
    edit(0.5);

    auto* undoButton = undoPage->getUndoButton();
    auto* redoButton = undoPage->getRedoButton();
    // Of the two recorded steps this takes back the one from 0.25 to 0.5. One step then lies on
    // each side of the position, so both buttons show.
    harness.click(vgui::testing::FrameHarness::centerOf(*undoButton));
    EXPECT_DOUBLE_EQ(volume(), 0.25);
    EXPECT_EQ(shown(), "undo redo");
    harness.click(vgui::testing::FrameHarness::centerOf(*undoButton));
    EXPECT_DOUBLE_EQ(volume(), before);
    // At the start of the history there is nothing left to undo, but both steps can be redone.
    EXPECT_EQ(shown(), "redo");
    harness.click(vgui::testing::FrameHarness::centerOf(*redoButton));
    EXPECT_DOUBLE_EQ(volume(), 0.25);
    EXPECT_EQ(shown(), "undo redo");

    // A page made over an existing history starts with the buttons it shows.
    PageFixture second;
    // This page has an undo button and no redo button, which also covers a controller that finds
    // one of its two views absent.
    vgui::UIDescriptionBuilder builder;
    builder.tag("Undo", UndoController::kUndoTag)
        .tpl("Page", view("CViewContainer")
                         .size(100, 100)
                         .sub("UndoController")
                         .add(view("VellKickButton").size(20, 20).attr("control-tag", "Undo")));
    UndoController* other = nullptr;
    second.build(builder, [&](std::string_view, IController* parent) {
        other = new UndoController(parent, &processor.controller(), &second.description,
                                   &second.harness.runLoop());
        return other;
    });
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->getUndoButton(), nullptr);
    // The history stands at step 1 of 2 and does not change after the page is made, so the
    // button's visibility has to come from reading the history at construction.
    EXPECT_TRUE(other->getUndoButton()->isVisible());
    EXPECT_EQ(other->getRedoButton(), nullptr) << "a page without the redo button works alone";
}

TEST_F(UndoControllerTest, ClearUndoHistoryIsGreyedOnAnEmptyHistoryAndHidesBothButtons)
{
    // The menu is returned together with its item because the menu owns the item; without the
    // reference the item's pointer would dangle. Passing false takes over the new menu's reference
    // instead of adding another.
    const auto menuItem = [this] {
        SharedPointer<COptionMenu> menu(undoPage->createContextMenu(undoPage->getUndoButton(), {}, {}),
                                        false);
        EXPECT_EQ(menu->getNbEntries(), 1);
        EXPECT_EQ(menu->getStyle() & 1024, 1024);
        CMenuItem* item = menu->getEntry(0);
        EXPECT_EQ(item->getTitle(), "Clear Undo History");
        return std::make_pair(menu, item);
    };
    EXPECT_FALSE(menuItem().second->isEnabled());

    edit(0.3);
    edit(0.6);
    // Leaves one step to undo and one to redo with the volume at 0.3, so that clearing has both
    // buttons to hide.
    history().undo();
    ASSERT_EQ(shown(), "undo redo");
    auto [menu, item] = menuItem();
    ASSERT_TRUE(item->isEnabled());
    ASSERT_TRUE(menu->popup(&harness.frame(), {50, 50}, {}));
    ASSERT_TRUE(harness.chooseMenuItem({"Clear Undo History"}));
    EXPECT_EQ(history().size(), 0u);
    EXPECT_EQ(shown(), "");
    EXPECT_DOUBLE_EQ(volume(), 0.3) << "clearing keeps the sound as it is";
}

TEST_F(UndoControllerTest, CtrlZUndoesWhileShortcutsAreOnAndCtrlYAlwaysRedoes)
{
    // The position after the key also decides what is expected of the event: 1 means that nothing
    // happened.
    struct Row
    {
        const char* what;
        bool shortcuts;
        char32_t character;
        Modifiers modifiers;
        bool keyUp;
        size_t positionAfter;  // from position 1 of 2
    };
    // From position 1 an undo gives 0 and a redo gives 2. The preference turns off ctrl+z but not
    // ctrl+y, an added shift or alt makes either combination a different one, and a key release
    // does nothing.
    const Row rows[] = {
        {"ctrl+z", true, U'z', ModifierKey::Control, false, 0},
        {"ctrl+z, shortcuts off", false, U'z', ModifierKey::Control, false, 1},
        {"ctrl+y", true, U'y', ModifierKey::Control, false, 2},
        {"ctrl+y, shortcuts off", false, U'y', ModifierKey::Control, false, 2},
        {"ctrl+shift+z", true, U'z', {ModifierKey::Control, ModifierKey::Shift}, false, 1},
        {"ctrl+alt+y", true, U'y', {ModifierKey::Control, ModifierKey::Alt}, false, 1},
        {"z alone", true, U'z', {}, false, 1},
        {"ctrl+z released", true, U'z', ModifierKey::Control, true, 1},
        {"ctrl+x", true, U'x', ModifierKey::Control, false, 1},
    };
    for (const Row& row : rows) {
        history().clear();
        // Sets a known volume without recording a step, so the edit to 0.2 is a real change
        // whatever volume the previous row left behind.
        setNormalized(kVolumeTag, 0.5);
        edit(0.2);
        edit(0.7);
        history().undo();
        // Confirms the middle position, from which an undo and a redo can be told apart.
        ASSERT_EQ(history().position(), 1u);
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, row.shortcuts);
        const KeyboardEvent event = row.keyUp
                                        ? harness.keyUp(VirtualKey::None, row.character, row.modifiers)
                                        : harness.keyDown(VirtualKey::None, row.character, row.modifiers);
        EXPECT_EQ(history().position(), row.positionAfter) << row.what;
        // A key that moved the history must be consumed; any other has to be left for the rest of
        // the program.
        EXPECT_EQ(event.consumed, row.positionAfter != 1) << row.what;
    }
}

}  // namespace undo_controller_test
