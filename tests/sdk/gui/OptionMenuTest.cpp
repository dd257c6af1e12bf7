// Option menus: the model, the popup drawn inside the frame, the listener contract, the nested
// loop of the modal popup, and closing a frame with a menu open.
#include "sdk/gui/controls/CCommandMenuItem.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

// Drives option menus through an offscreen frame and checks what they tell their listeners. The
// recorder implements both the menu listener and the control listener and writes to one log, so a
// test can compare the order of calls across the two. A test opens a popup by click, by popup() or
// by popupModal(), picks or cancels with simulated input, then reads the log and the menu's state.
// While a popup is open a second one is refused, so each step has to end its popup before the next
// begins.
struct Recorder : IOptionMenuListener, IControlListener
{
    std::vector<std::string> log;
    // Returned from the result callback. With true the menu goes on to set its value, which logs
    // begin, value and end; with false those three are missing and the current index stays as it
    // was.
    bool letMenuHandle = true;

    void onOptionMenuPrePopup(COptionMenu*) override { log.push_back("pre"); }
    bool onOptionMenuSetPopupResult(COptionMenu*, COptionMenu* chosenIn, int32_t index) override
    {
        // Identifies the menu by the title of its first entry, so the chosen menu needs at least
        // one entry.
        log.push_back("result " + chosenIn->getEntry(0)->getTitle() + " " + std::to_string(index));
        return letMenuHandle;
    }
    void onOptionMenuPostPopup(COptionMenu*) override { log.push_back("post"); }
    void valueChanged(CControl* control) override
    {
        log.push_back("value " + std::to_string(static_cast<int>(control->getValue())));
    }
    void controlBeginEdit(CControl*) override { log.push_back("begin"); }
    void controlEndEdit(CControl*) override { log.push_back("end"); }
};

// The recorder is connected twice: the constructor makes it the control listener, and the
// registration makes it the menu listener.
COptionMenu* makeMenu(const CRect& rect, Recorder& recorder, std::vector<std::string> titles)
{
    auto* menu = new COptionMenu(rect, &recorder, 7);
    menu->registerOptionMenuListener(&recorder);
    for (const auto& title : titles)
        menu->addEntry(title);
    return menu;
}

// The filter type menu: 107 entries in five submenus of 18, 21, 32, 25 and 11.
COptionMenu* makeTypeMenu(Recorder& recorder)
{
    auto* menu = new COptionMenu(CRect(20, 20, 180, 40), &recorder, 1);
    menu->registerOptionMenuListener(&recorder);
    // Tags run on from one submenu to the next, so group 2 starts at 18 + 21 = 39 and "Type 45" is
    // its entry 45 - 39 = 6.
    const int sizes[] = {18, 21, 32, 25, 11};
    int tag = 0;
    for (int s = 0; s < 5; ++s) {
        auto* submenu = new COptionMenu();
        for (int i = 0; i < sizes[s]; ++i)
            submenu->addEntry(new CMenuItem("Type " + std::to_string(tag), tag)), ++tag;
        menu->addEntry(submenu, "Group " + std::to_string(s));
        // Drops the reference from new; the entry in the parent menu keeps the submenu alive.
        submenu->forget();
    }
    return menu;
}

CPoint center(const CRect& r)
{
    return r.getCenter();
}

}  // namespace

TEST(OptionMenuTest, AChoiceTellsPreResultAndPostInOrder)
{
    FrameHarness h({300, 200});
    Recorder recorder;
    auto* menu = h.add(makeMenu(CRect(10, 10, 110, 30), recorder, {"Sine", "Saw", "Square"}));
    std::vector<std::string> callbacks;

    // Opened by a click, picked by a click on the entry.
    h.click(center(menu->getViewSize()));
    auto* popup = h.openMenu();
    ASSERT_TRUE(popup) << "the click opens the popup after its event";
    EXPECT_EQ(popup->getLevelRect(0).top, 30) << "below the control";
    h.click(center(popup->getItemRect(0, 2)));
    EXPECT_EQ(h.openMenu(), nullptr);
    // The value changes between the result and the post call, so a listener can already read the
    // new index in its post callback.
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"pre", "result Sine 2", "begin", "value 2", "end", "post"}));
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    // Starts at -1 so that the check below proves getLastItemMenu() wrote to it.
    int32_t index = -1;
    EXPECT_EQ(menu->getLastItemMenu(index), menu);
    EXPECT_EQ(index, 2);

    // The asynchronous form: the callback comes last; a listener may keep the result for itself.
    recorder.log.clear();
    recorder.letMenuHandle = false;
    ASSERT_TRUE(menu->popup(&h.frame(), {50, 50}, [&](COptionMenu* m) {
        callbacks.push_back("callback " + std::to_string(m->getLastResult()));
    }));
    EXPECT_FALSE(menu->popup(&h.frame(), {50, 50})) << "one popup at a time";
    ASSERT_TRUE(h.chooseMenuItem({"Saw"}));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"pre", "result Sine 1", "post"}));
    EXPECT_EQ(callbacks, (std::vector<std::string>{"callback 1"}));
    // The last result and the current index differ now: the popup returned 1, but the value is
    // still 2 from the first pick.
    EXPECT_EQ(menu->getCurrentIndex(), 2) << "the listener handled the result";

    // A cancel, by Escape and by a press outside: no result.
    for (bool byKey : {true, false}) {
        // The previous popup left a last result of 1, so finding -1 after a cancel shows that it
        // was reset.
        recorder.log.clear();
        ASSERT_TRUE(menu->popup(&h.frame(), {50, 50}));
        if (byKey)
            h.key(VirtualKey::Escape);
        else
            h.click({280, 190});
        EXPECT_EQ(h.openMenu(), nullptr);
        EXPECT_EQ(recorder.log, (std::vector<std::string>{"pre", "post"}));
        EXPECT_EQ(menu->getLastResult(), -1);
    }
}

TEST(OptionMenuTest, SubmenusKeysAndTheWheelReachTheirEntries)
{
    FrameHarness h({1190, 740});
    Recorder recorder;
    auto* menu = h.add(makeTypeMenu(recorder));
    int32_t index = -1;

    // A submenu pick is reported as (submenu, index) and leaves the root's value alone.
    ASSERT_TRUE(menu->popup(&h.frame(), {20, 40}));
    ASSERT_TRUE(h.chooseMenuItem({"Group 2", "Type 45"}));
    auto* group2 = menu->getEntry(2)->getSubmenu();
    EXPECT_EQ(menu->getLastItemMenu(index), group2);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(group2->getCurrentIndex(), 6);
    // The root holds indices of its own entries, so index 6 from the submenu must not end up in
    // its value.
    EXPECT_EQ(menu->getCurrentIndex(), 0);

    // The same by keys: Down Down Right opens group 1 on its first entry, Down, Return.
    ASSERT_TRUE(menu->popup(&h.frame(), {20, 40}));
    // The first Down highlights entry 0 and the second entry 1. Right opens group 1 on its entry
    // 0, and the last Down moves to entry 1 there.
    for (auto key : {VirtualKey::Down, VirtualKey::Down, VirtualKey::Right, VirtualKey::Down})
        h.key(key);
    EXPECT_EQ(h.openMenu()->getNumLevels(), 2u);
    h.key(VirtualKey::Left);
    EXPECT_EQ(h.openMenu()->getNumLevels(), 1u) << "Left closes the submenu";
    // Reopening starts on the first entry again, so a single Down leads to index 1. If the old
    // highlight had been kept, the pick would be index 2.
    h.key(VirtualKey::Right);
    h.key(VirtualKey::Down);
    h.key(VirtualKey::Return);
    EXPECT_EQ(menu->getLastItemMenu(index), menu->getEntry(1)->getSubmenu());
    EXPECT_EQ(index, 1);

    // Hovering a submenu entry opens it; the wheel moves the highlight.
    ASSERT_TRUE(menu->popup(&h.frame(), {20, 40}));
    // Points into the open popup, so it must not be used after the Escape that ends this part.
    auto* popup = h.openMenu();
    h.mouseMove(center(popup->getItemRect(0, 3)));
    ASSERT_EQ(popup->getNumLevels(), 2u);
    EXPECT_EQ(popup->getLevelMenu(1), menu->getEntry(3)->getSubmenu());
    h.mouseMove(center(popup->getItemRect(1, 4)));
    // A wheel step of -1 moves the highlight down, from entry 4 to entry 5.
    h.wheel(center(popup->getItemRect(1, 4)), 0, -1);
    EXPECT_EQ(popup->getHighlighted(1), 5);
    h.key(VirtualKey::Escape);
}

TEST(OptionMenuTest, LongMenusFitTheFrameInColumns)
{
    FrameHarness h({1190, 740});
    Recorder recorder;
    auto* menu = h.add(makeTypeMenu(recorder));
    // A perColumn of -1 sets no limit, and even the 32 entries of group 2 then fit in one column.
    // Otherwise the count is rounded up: 32 entries at 23 make 2 columns, 11 at 23 make 1, and 32
    // at 10 make 4.
    const struct
    {
        int group;
        int32_t perColumn;
        int32_t columns;
    } cases[] = {
        {0, -1, 1}, {1, -1, 1}, {2, -1, 1}, {3, -1, 1}, {4, -1, 1},
        {2, 23, 2}, {3, 23, 2}, {4, 23, 1}, {2, 10, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "group " << c.group << " per column " << c.perColumn);
        auto* submenu = menu->getEntry(c.group)->getSubmenu();
        submenu->setNbItemsPerColumn(c.perColumn);
        // Opened from a point near the bottom right, so the levels have to move inside.
        ASSERT_TRUE(menu->popup(&h.frame(), {1100, 700}));
        auto* popup = h.openMenu();
        ASSERT_TRUE(popup->openSubmenu(0, c.group));
        const CRect frameRect(0, 0, 1190, 740);
        // Level 0 is the root menu and level 1 the submenu opened from it.
        for (size_t level = 0; level < 2; ++level) {
            EXPECT_TRUE(frameRect.rectInside(popup->getLevelRect(level))) << "level " << level;
            EXPECT_LE(popup->getLevelRect(level).getHeight(), 740);
        }
        EXPECT_EQ(popup->getNumColumns(1), c.columns);
        // Column 1 holds indices 0 to 22, so index 23, the 24th entry, starts again at the top and
        // further right.
        if (c.perColumn == 23 && c.columns == 2) {
            EXPECT_EQ(popup->getItemRect(1, 22).left, popup->getItemRect(1, 0).left);
            EXPECT_GT(popup->getItemRect(1, 23).left, popup->getItemRect(1, 22).left)
                << "entry 24 starts column 2";
            EXPECT_EQ(popup->getItemRect(1, 23).top, popup->getItemRect(1, 0).top);
        }
        // The menu is shared by all rows. An open popup would make the next popup() fail, and a
        // column limit left behind would affect a later row for the same group.
        popup->cancel();
        submenu->setNbItemsPerColumn(-1);
    }

    // A menu taller than the frame breaks into columns by height.
    auto* tall = new COptionMenu();
    for (int i = 0; i < 60; ++i)
        tall->addEntry("Entry " + std::to_string(i));
    ASSERT_TRUE(tall->popup(&h.frame(), {0, 0}));
    EXPECT_EQ(h.openMenu()->getNumColumns(0), 2);
    EXPECT_LE(h.openMenu()->getLevelRect(0).getHeight(), 740);
    h.openMenu()->cancel();
    // Released after the cancel, when the popup no longer shows it.
    tall->forget();
}

TEST(OptionMenuTest, AnIndexOutsideTheMenuIsIgnoredButTheListenersAreTold)
{
    FrameHarness h({300, 200});
    Recorder recorder;
    auto* menu = h.add(makeMenu(CRect(10, 10, 110, 30), recorder, {"Off", "On"}));
    menu->setValue(1);
    ASSERT_TRUE(menu->popup(&h.frame(), {10, 30}));
    // Calls choose() directly, because no click could produce an index that has no entry.
    h.openMenu()->choose(menu, 2048);
    // The listener gets the raw 2048 and lets the menu handle it, yet no begin, value or end
    // follows: the range is checked after the listeners are told and before the value is set.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"pre", "result Off 2048", "post"}));
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_EQ(menu->getLastResult(), -1);
    menu->setValue(2048);
    EXPECT_EQ(menu->getCurrentIndex(), 1) << "no value names an entry that is not there";
}

TEST(OptionMenuTest, CommandEntriesValidateOnEachOpeningAndExecuteWhenChosen)
{
    // A target that disables "Paste" while its clipboard is empty and records what it is told.
    struct Target : CommandMenuItemTargetAdapter
    {
        std::vector<std::string>* log;
        bool clipboardFull = false;
        bool validateCommandMenuItem(CCommandMenuItem* item) override
        {
            log->push_back("validate " + item->getCommandName());
            // Only "Paste" is changed; other commands keep the state they had.
            if (item->isCommandName("Paste"))
                item->setEnabled(clipboardFull);
            return true;
        }
        bool onCommandMenuItemSelected(CCommandMenuItem* item) override
        {
            log->push_back("selected " + item->getCommandCategory() + "/" + item->getCommandName());
            return true;
        }
    };
    FrameHarness h({300, 200});
    Recorder recorder;
    Target target;
    target.log = &recorder.log;
    auto* menu = h.add(makeMenu(CRect(10, 10, 110, 30), recorder, {"Plain"}));
    auto* edit = new COptionMenu();
    edit->addEntry(new CCommandMenuItem({"Copy", 1, &target, "Edit", "Copy"}));
    edit->addEntry(new CCommandMenuItem({"Paste", 2, &target, "Edit", "Paste"}));
    menu->addEntry(edit, "Edit");
    edit->forget();
    auto* local = new CCommandMenuItem({"Local", 3, &target, "Edit", "Local"});
    // The first function replaces the target's selection call and the second its validation. Both
    // capture by reference, so they must not run after this test's locals are gone.
    local->setActions(
        [&](CCommandMenuItem* item) { recorder.log.push_back("action " + item->getTitle()); },
        [&](CCommandMenuItem* item) { recorder.log.push_back("own validate " + item->getTitle()); });
    menu->addEntry(local);

    ASSERT_TRUE(menu->popup(&h.frame(), {10, 30}));
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"pre", "validate Copy", "validate Paste", "own validate Local"}))
        << "after the listeners' pre-popup, in entry order with submenus, a function instead of the target";
    // Validated on opening the root, before its submenu was opened, so the state is already right
    // when the submenu appears.
    EXPECT_FALSE(edit->getEntry(1)->isEnabled());
    ASSERT_TRUE(h.chooseMenuItem({"Edit", "Copy"}));
    // Skips the first four records, "pre" and the three validations. The command runs after the
    // value has changed and before the post call.
    EXPECT_EQ(
        std::vector<std::string>(recorder.log.begin() + 4, recorder.log.end()),
        (std::vector<std::string>{"result Copy 0", "begin", "value 0", "end", "selected Edit/Copy", "post"}));

    // Validated again on the next opening; a listener keeping the result leaves the command alone.
    target.clipboardFull = true;
    // Paste can now be picked, but with the result kept by the listener neither a value change nor
    // "selected" may be logged.
    recorder.letMenuHandle = false;
    recorder.log.clear();
    ASSERT_TRUE(menu->popup(&h.frame(), {10, 30}));
    EXPECT_TRUE(edit->getEntry(1)->isEnabled());
    ASSERT_TRUE(h.chooseMenuItem({"Edit", "Paste"}));
    EXPECT_EQ(std::vector<std::string>(recorder.log.begin() + 4, recorder.log.end()),
              (std::vector<std::string>{"result Copy 1", "post"}));

    recorder.letMenuHandle = true;
    recorder.log.clear();
    ASSERT_TRUE(menu->popup(&h.frame(), {10, 30}));
    ASSERT_TRUE(h.chooseMenuItem({"Local"}));
    EXPECT_EQ(recorder.log.back(), "post");
    // The second record from the end, as "post" always closes the log of a popup.
    EXPECT_EQ(recorder.log.at(recorder.log.size() - 2), "action Local")
        << "the function instead of the target";
    // With neither a target nor functions left, execute() has nobody to call and says so by
    // returning false.
    local->setItemTarget(nullptr);
    local->setActions({});
    EXPECT_FALSE(local->execute()) << "nobody takes it";
}

TEST(OptionMenuTest, EntriesFlagsAndStepping)
{
    FrameHarness h({300, 200});
    Recorder recorder;
    auto* menu = h.add(makeMenu(CRect(10, 10, 110, 30), recorder, {"A"}));
    menu->addSeparator();
    menu->addEntry("Group", -1, CMenuItem::kTitle);
    menu->addEntry("B", -1, CMenuItem::kDisabled);
    menu->addEntry("C");
    // Inserted at position 0, which moves the rest up by one: Top 0, A 1, separator 2, Group 3, B
    // 4, C 5. The indices below use this order.
    menu->addEntry("Top", 0);
    ASSERT_EQ(menu->getNbEntries(), 6);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "Top");
    EXPECT_TRUE(menu->getEntry(2)->isSeparator());
    EXPECT_FALSE(menu->getEntry(3)->isSelectable());
    EXPECT_FALSE(menu->getEntry(4)->isSelectable());
    menu->getEntry(5)->setKey("Z", kControl | kShift);
    EXPECT_EQ(menu->getEntry(5)->getShortcutText(), "Ctrl+Shift+Z");
    EXPECT_TRUE(menu->checkEntryAlone(1));
    EXPECT_TRUE(menu->getEntry(1)->isChecked());
    EXPECT_FALSE(menu->checkEntry(2, true)) << "a separator has no check";

    // The wheel and the arrow keys step over separators, titles and disabled entries.
    menu->setValue(1);
    // From A at 1 the next selectable entry is C at 5, since 2 to 4 are the separator, the title
    // and the disabled entry.
    h.wheel(center(menu->getViewSize()), 0, -1);
    EXPECT_EQ(menu->getCurrentIndex(), 5);
    // No popup is open here, so the keys reach the menu through the focus.
    h.frame().setFocusView(menu);
    h.key(VirtualKey::Up);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    h.key(VirtualKey::Up);
    EXPECT_EQ(menu->getCurrentIndex(), 0);
    // Already on the first entry: the value stays instead of wrapping round to the last.
    h.key(VirtualKey::Up);
    EXPECT_EQ(menu->getCurrentIndex(), 0) << "no entry above the first";

    // A disabled entry or a title cannot be picked by a click.
    ASSERT_TRUE(menu->popup(&h.frame(), {10, 30}));
    // Entry 4 is the disabled one. The click must neither choose it nor close the popup.
    h.click(center(h.openMenu()->getItemRect(0, 4)));
    ASSERT_TRUE(h.openMenu());
    EXPECT_EQ(h.openMenu()->getLevelMenu(0)->getLastResult(), -1);
    h.openMenu()->cancel();

    EXPECT_TRUE(menu->removeEntry(0));
    // There is no entry 40, so nothing is removed and the call returns false.
    EXPECT_FALSE(menu->removeEntry(40));
    menu->removeAllEntry();
    EXPECT_EQ(menu->getNbEntries(), 0);
}

TEST(OptionMenuTest, TheModalPopupRunsOnlyTheFramesLoop)
{
    FrameHarness h({300, 200});
    Recorder recorder;
    auto* menu = h.add(makeMenu(CRect(10, 10, 110, 30), recorder, {"One", "Two", "Three"}));

    // A timer of the frame's own loop picks the entry while the nested loop runs.
    auto pick = h.runLoop().addTimer(30, [&] { h.chooseMenuItem({"Three"}); });
    EXPECT_TRUE(menu->popupModal(&h.frame(), {10, 30}));
    // Removed before the next popup; otherwise it could pick "Three" there before Escape is
    // pressed.
    h.runLoop().removeTimer(pick);
    EXPECT_EQ(menu->getCurrentIndex(), 2);

    auto escape = h.runLoop().addTimer(30, [&] { h.key(VirtualKey::Escape); });
    // False stands for a cancel, where the pick above returned true.
    EXPECT_FALSE(menu->popupModal(&h.frame(), {10, 30}));
    h.runLoop().removeTimer(escape);

    // A loop that must not nest (a host's) cancels the popup at once.
    struct HostLoop : ManualRunLoop
    {
        // Refuses every nested step. popupModal() has to notice this and close the popup, since
        // without a running loop no input could end it.
        bool runNestedStep(uint32_t) override { return false; }
    };
    auto hostLoop = makeOwned<HostLoop>();
    h.frame().setRunLoop(hostLoop);
    recorder.log.clear();
    EXPECT_FALSE(menu->popupModal(&h.frame(), {10, 30}));
    EXPECT_EQ(h.openMenu(), nullptr);
    // The refused popup looks like any cancelled one to the listener: both calls arrive, without a
    // result.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"pre", "post"}));
}

TEST(OptionMenuTest, ClosingTheFrameWithAMenuOpenIsClean)
{
    Recorder recorder;
    int callbacks = 0;
    {
        // Asynchronous: nothing is called back once the frame is gone.
        FrameHarness h({300, 200});
        auto* menu = h.add(makeMenu(CRect(10, 10, 110, 30), recorder, {"One", "Two"}));
        ASSERT_TRUE(menu->popup(&h.frame(), {10, 30}, [&](COptionMenu*) { ++callbacks; }));
        ASSERT_TRUE(menu->getEntry(1));
        // Drops the "pre" of the opening, so anything in the log afterwards was sent while the
        // frame closed.
        recorder.log.clear();
    }
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(recorder.log.empty());

    // Modal: the frame closes from a timer inside the nested loop, which then returns.
    auto loop = makeOwned<ManualRunLoop>();
    // Built without the harness, because here the frame is closed from a callback while the test
    // is still using it.
    auto* frame = new CFrame(CRect(0, 0, 300, 200));
    frame->setRunLoop(loop);
    ASSERT_TRUE(
        frame->openWithPlatformFrame(makeOwned<OffscreenPlatformFrame>(frame, CRect(0, 0, 300, 200))));
    auto* menu = makeMenu(CRect(10, 10, 110, 30), recorder, {"One", "Two"});
    frame->addView(menu);
    // Runs at 40, inside popupModal(), so the frame closes beneath a call that is still on the
    // stack. That call has to return false without relying on the frame.
    auto closer = loop->addTimer(40, [&] { frame->close(); });
    EXPECT_FALSE(menu->popupModal(frame, {10, 30}));
    // The test holds its own reference to the loop, so it is still valid here; frame and menu are
    // not touched again.
    loop->removeTimer(closer);
}

TEST(OptionMenuTest, TheDescriptionMakesOptionMenus)
{
    UIDescription description;
    ASSERT_TRUE(description.parse(R"({"vstgui-ui-description": {"templates": {"T": {
        "attributes": {"class": "CViewContainer", "size": "100, 40"},
        "children": {"COptionMenu": {"attributes": {"origin": "0, 0", "size": "100, 20",
            "menu-popup-style": "true", "menu-check-style": "true", "font-color": "#ff0000ff"}}}}}}})"));
    auto* view = description.createView("T", nullptr);
    ASSERT_TRUE(view);
    // Borrowed from the container, so it is valid until view is released below. The cast also
    // checks that the description created the right class.
    auto* menu = dynamic_cast<COptionMenu*>(view->asViewContainer()->getView(0));
    ASSERT_TRUE(menu);
    // The mask includes the multiple-check style, so the comparison also proves that this one was
    // not switched on.
    EXPECT_EQ(menu->getStyle() & (kPopupStyle | kCheckStyle | kMultipleCheckStyle),
              kPopupStyle | kCheckStyle);
    EXPECT_EQ(menu->getFontColor(), CColor(255, 0, 0, 255)) << "attributes of the parameter display apply";
    view->forget();
}

TEST(OptionMenuTest, AnOpenMenuAndASubmenuRenderAsTheGoldenImages)
{
    FrameHarness h({420, 300});
    auto* panel = h.add(new CViewContainer({0, 0, 420, 300}));
    panel->setBackgroundColor({24, 26, 31, 255});
    Recorder recorder;
    auto* menu = makeMenu(CRect(20, 20, 160, 40), recorder, {"Sine", "Saw"});
    // With the check style, the current entry gets a check mark; setValue(1) below puts it on
    // "Saw".
    menu->setStyle(menu->getStyle() | kCheckStyle);
    menu->addSeparator();
    menu->addEntry("Shapes", -1, CMenuItem::kTitle);
    menu->addEntry("Disabled", -1, CMenuItem::kDisabled);
    auto* more = new COptionMenu();
    more->addEntry("Noise");
    more->addEntry("Pulse")->setChecked(true);
    menu->addEntry(more, "More");
    more->forget();
    menu->addEntry("Undo")->setKey("Z", kControl);
    menu->setValue(1);
    // Added before popup() is called without arguments, which leaves the menu to find the frame
    // and position by itself.
    panel->addView(menu);

    ASSERT_TRUE(menu->popup());
    auto* popup = h.openMenu();
    // Puts the highlight on a known entry, so that the image does not depend on where the pointer
    // was.
    h.mouseMove(center(popup->getItemRect(0, 0)));
    ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    auto report = compareWithGolden("option-menu-open", readImage(*h.render()), tolerance);
    EXPECT_TRUE(report.empty()) << report;

    // Entry 5 is "More", after Sine, Saw, the separator, the title and the disabled entry.
    // Hovering opens its submenu, so the second image shows two levels.
    h.mouseMove(center(popup->getItemRect(0, 5)));
    ASSERT_EQ(popup->getNumLevels(), 2u);
    report = compareWithGolden("option-menu-submenu", readImage(*h.render()), tolerance);
    EXPECT_TRUE(report.empty()) << report;
    popup->cancel();
}
