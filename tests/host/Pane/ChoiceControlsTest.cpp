/*
 * Tests controls that choose a value: a drop-down menu whose item texts carry control characters,
 * an up-down control driven by mouse and timer, and a box with a value bar. For menus, an item
 * list fixes the numbering and the range, BuildMenu turns it into a popup with the current value
 * checked, and a submenu is filled only when it opens. For the stepper, pointer distance becomes a
 * speed, and speed is gathered in an accumulator until it makes a whole step. Timer ticks are
 * passed in by hand, so no test waits.
 */
#include "host/Pane/DropDownMenu.h"
#include "host/Pane/Wnd.h"
#include "host/ui/Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pane::DropDownMenu;
using Pane::UpDown;
using Pane::ValueBox;

// Holds what a test expects of one menu line. The defaulted comparison lets whole lists be checked
// at once.
struct MenuEntry
{
    std::string text;
    UINT id;
    UINT flags;
    bool operator==(const MenuEntry&) const = default;
};

// Reads a menu back as comparable entries. Flags outside the mask are dropped, so they cannot make
// a comparison fail.
std::vector<MenuEntry> entries(const CMenu& menu)
{
    std::vector<MenuEntry> out;
    for (const CMenu::Item& item : menu.items())
        out.push_back({item.text, static_cast<UINT>(item.id),
                       item.flags & (MF_CHECKED | MF_GRAYED | MF_SEPARATOR | MF_POPUP)});
    return out;
}

class Choices : public ::testing::Test
{
protected:
    // Must come before the menu, whose initializer passes the window's address.
    Pane::Wnd window;
    DropDownMenu* menu = new DropDownMenu("none", &window, CRect(0, 0, 100, 20), 1);
};

TEST_F(Choices, EightItemsNumberThroughSubmenusFilledOnOpening)
{
    // "-" is a separator, ">" opens a submenu and "<" closes it. None of these takes a number, so
    // five of the eight items have values, 0 to 4.
    menu->SetItems({"Off", "-", "Low", ">More", "A", "B", "<", "High"});
    // This is the highest value, not the number of items: five values give 4, and an empty list
    // gives -1.
    EXPECT_EQ(menu->GetItemCount(), 4);
    EXPECT_EQ(menu->GetMin(), 0);
    EXPECT_EQ(menu->GetMax(), 4);
    const char* texts[] = {"Off", "Low", "A", "B", "High"};
    for (int v = 0; v < 5; ++v) {
        menu->SetValue(v, Pane::kMarkOnly);
        EXPECT_EQ(menu->GetText(), texts[v]) << v;
    }
    menu->SetValue(3, Pane::kMarkOnly);
    CMenu popup;
    popup.CreatePopupMenu();
    // Commands start at the given 1, so a command is the value plus one: "High" has value 4 and
    // command 5. The numbers 3 and 4 are left for the submenu.
    ASSERT_TRUE(menu->BuildMenu(popup, 0, 1));
    EXPECT_EQ(
        entries(popup),
        (std::vector<MenuEntry>{
            {"Off", 1, 0}, {"", 0, MF_SEPARATOR}, {"Low", 2, 0}, {"More", 0, MF_POPUP}, {"High", 5, 0}}));
    CMenu* more = popup.GetSubMenu(3);
    ASSERT_NE(more, nullptr);
    // The placeholder carries the list position of the submenu's first item, "A" at index 4, and
    // as its command the number that "A" will get. Filling the submenu can go on from these two.
    EXPECT_EQ(entries(*more), (std::vector<MenuEntry>{{"<&4&>", 3, 0}}));
    // Opening the submenu replaces the placeholder with its entries, numbered on.
    EXPECT_EQ(menu->OnInitMenuPopup(more, 3, false), 1);
    EXPECT_EQ(entries(*more), (std::vector<MenuEntry>{{"A", 3, 0}, {"B", 4, MF_CHECKED}}));
    EXPECT_EQ(menu->OnInitMenuPopup(more, 3, false), 0);  // already filled
}

// The leading ":" and "|" are not part of the shown text; "|" greys the entry, but its value can
// still be set and read.
TEST_F(Choices, PrefixesHiddenEntriesOwnIdsAndEmptyLists)
{
    menu->SetItems({":On", "|Off"});
    menu->SetValue(1, Pane::kMarkOnly);
    EXPECT_EQ(menu->GetText(), "Off");
    CMenu popup;
    popup.CreatePopupMenu();
    menu->SetValue(0, Pane::kMarkOnly);
    menu->BuildMenu(popup, 0, 1);
    EXPECT_EQ(entries(popup), (std::vector<MenuEntry>{{"On", 1, MF_CHECKED}, {"Off", 2, MF_GRAYED}}));

    // "-H" takes a number without showing anything; "(N)" own ids give the value N − 1.
    menu->SetItems({"First", "-H", " Third", "(10)Tenth", "(x)Plain"});
    // Values are First 0, the hidden item 1, Third 2, Tenth 3 and Plain 4. "(x)" holds no number,
    // so it stays part of the text and the entry gets its ordinary command, 4 + 1 = 5.
    EXPECT_EQ(menu->GetItemCount(), 4);
    menu->SetValue(2, Pane::kMarkOnly);
    EXPECT_EQ(menu->GetText(), " Third");
    menu->SetValue(4, Pane::kMarkOnly);
    EXPECT_EQ(menu->GetText(), "(x)Plain");
    // Widens the range past the last item so that 9, the value belonging to the id 10, can be set.
    menu->SetMinMax(0, 20, Pane::kMarkOnly);
    CMenu withIds;
    withIds.CreatePopupMenu();
    menu->BuildMenu(withIds, 0, 1);
    EXPECT_EQ(entries(withIds),
              (std::vector<MenuEntry>{
                  {"First", 1, 0}, {"Third", 3, 0}, {"Tenth", 10, 0}, {"(x)Plain", 5, MF_CHECKED}}));
    menu->SetValue(9, Pane::kMarkOnly);
    EXPECT_EQ(menu->GetText(), "(x)Plain");

    // No items: the control's own text and no menu.
    menu->SetItems({});
    EXPECT_EQ(menu->GetItemCount(), -1);
    EXPECT_EQ(menu->GetText(), "(x)Plain");
    CMenu none;
    none.CreatePopupMenu();
    EXPECT_FALSE(menu->BuildMenu(none, 0, 1));
    EXPECT_EQ(none.GetMenuItemCount(), 0);
    EXPECT_EQ(menu->TrackMenu(CPoint(0, 20)), 0);

    // A hundred thousand items are counted and looked up without trouble.
    std::vector<std::string> many(100000, "x");
    many.back() = "last";
    menu->SetItems(many);
    EXPECT_EQ(menu->GetItemCount(), 99999);
    menu->SetValue(99999, Pane::kMarkOnly);
    EXPECT_EQ(menu->GetText(), "last");
}

// The drop area is given within the control: "ddsize" reads a width, so 80 + 20 ends at 100, and
// "ddrect" reads corners, where 80 to 80 is empty and refused. Moving the control by 10 in both
// directions takes the area along.
TEST_F(Choices, DropAreaAttributes)
{
    EXPECT_EQ(menu->GetDropRect(), CRect(0, 0, 100, 20));
    EXPECT_TRUE(menu->SetAttribute("ddsize", "80,0,20,20", 0));
    EXPECT_EQ(menu->GetDropRect(), CRect(80, 0, 100, 20));
    EXPECT_FALSE(menu->SetAttribute("ddrect", "80,0,80,20", 0));
    EXPECT_TRUE(menu->SetAttribute("ddbgcolor", "#FF0000", 0));
    EXPECT_EQ(menu->GetDropColor(), 0x0000FF);
    EXPECT_TRUE(menu->SetAttribute("dddraw", "off", 0));
    EXPECT_FALSE(menu->DrawsDropArea());
    menu->SetRect(CRect(10, 10, 110, 30), 0);
    EXPECT_EQ(menu->GetDropRect(), CRect(90, 10, 110, 30));
    EXPECT_TRUE(menu->SetAttribute("style", "no-dropdown", 0));
    EXPECT_TRUE(menu->GetDropRect().IsRectEmpty());
    EXPECT_TRUE(menu->SetAttributes("items", {"One", "Two"}, 0));
    EXPECT_EQ(menu->GetItemCount(), 1);
    EXPECT_EQ(menu->GetMax(), 1);
}

// The arrows fill the right 20 pixels of the control, x from 80 to 100, which decides which
// presses count as steps.
class Stepper : public ::testing::Test
{
protected:
    Stepper()
    {
        updown->SetMinMax(0, 10, Pane::kMarkOnly);
        updown->SetDropRect(CRect(80, 0, 100, 60), true, Pane::kMarkOnly);
    }
    Pane::Wnd window;
    UpDown* updown = new UpDown("", &window, CRect(0, 0, 100, 60), 1);
};

// Speed is the distance from the centre divided by 10 and limited to 10 either way: y = 49 gives
// (29 - 49) / 10 = -2, and y = 500 would give -47.1 but stops at -10.
TEST_F(Stepper, HoldingAbovePressStepsAtOnceAndRepeatsAfterTheDelay)
{
    // The centre is at y = 29; 20 pixels above gives a speed of 2 upwards.
    EXPECT_DOUBLE_EQ(updown->SpeedFromPointer(9), 2.0);
    EXPECT_DOUBLE_EQ(updown->SpeedFromPointer(49), -2.0);
    EXPECT_DOUBLE_EQ(updown->SpeedFromPointer(500), -10.0);
    EXPECT_EQ(updown->OnButtonDown(Pane::kLeftButton, MK_LBUTTON, CPoint(90, 9)), 1);
    // The press itself moves the value by 1, even though the speed is 2.
    EXPECT_EQ(updown->GetValue(), 1);
    updown->OnTimer(300);
    updown->OnTimer(300);  // the delay has run out with this tick, which only counts it
    EXPECT_EQ(updown->GetValue(), 1);
    updown->OnTimer(100);
    // The first tick after the delay adds the full speed: 1 + 2 = 3.
    EXPECT_EQ(updown->GetValue(), 3);
    for (int i = 0; i < 10; ++i)
        updown->OnTimer(100);
    // Ten more ticks of 2 would reach 23. The value stops at the maximum, and the accumulator is
    // cleared so that no surplus is left over.
    EXPECT_EQ(updown->GetValue(), 10);
    EXPECT_EQ(updown->Accumulator(), 0);
    updown->OnButtonUp(Pane::kLeftButton, 0, CPoint(90, 9));
    EXPECT_FALSE(updown->IsTracking());
    EXPECT_EQ(updown->Speed(), 0);
    // Outside the arrows a press is not a step.
    EXPECT_EQ(updown->OnButtonDown(Pane::kLeftButton, MK_LBUTTON, CPoint(10, 10)), 0);
}

// The first 0.3 rounds to no step. The second makes 0.6, which rounds to one step and leaves 0.6 -
// 1 = -0.4 for later.
TEST_F(Stepper, SlowSpeedsBuildUpInTheAccumulator)
{
    updown->SetValue(5, Pane::kMarkOnly);
    updown->Step(0.3);
    EXPECT_EQ(updown->GetValue(), 5);
    updown->Step(0.3);
    EXPECT_EQ(updown->GetValue(), 6);
    EXPECT_NEAR(updown->Accumulator(), -0.4, 1e-12);
    // The wheel steps by its own size; values stay in the range.
    updown->OnMouseWheel(0, -1, CPoint());
    EXPECT_EQ(updown->GetValue(), 5);
    updown->SetValue(-3, Pane::kMarkOnly);
    EXPECT_EQ(updown->GetValue(), 0);
    updown->SetValue(30, Pane::kMarkOnly);
    EXPECT_EQ(updown->GetValue(), 10);
    EXPECT_TRUE(updown->SetAttribute("reverse", "yes", 0));
    EXPECT_DOUBLE_EQ(updown->SpeedFromPointer(9), -2.0);
}

TEST(ValueBar, SitsInTheBottomPixelsAndPlacesItsKnob)
{
    Pane::Wnd window;
    auto* box = new ValueBox("", &window, CRect(0, 0, 103, 20), 1);
    box->SetMinMax(0, 10, Pane::kMarkOnly);
    // Without a text rectangle the bar may take the full height of 20, so only 21 and negative
    // heights are refused below.
    box->SetTextRect(CRect(), Pane::kMarkOnly);
    EXPECT_TRUE(box->SetBarHeight(3, 0));
    EXPECT_EQ(box->GetBarRect(), CRect(0, 17, 103, 20));
    box->SetValue(5, 0);
    // The knob travels 100 of the 103 pixels, so half the range puts it at 50 and the maximum at
    // 100.
    EXPECT_EQ(box->KnobPosition(), 50);
    box->SetValue(10, 0);
    EXPECT_EQ(box->KnobPosition(), 100);
    EXPECT_FALSE(box->SetBarHeight(21, 0));
    EXPECT_FALSE(box->SetBarHeight(-1, 0));
    box->SetRect(CRect(10, 10, 113, 30), 0);
    // The bar is placed from the bottom of the new rectangle: 30 - 3 = 27.
    EXPECT_EQ(box->GetBarRect(), CRect(10, 27, 113, 30));
    // With a text rectangle the text gives up the bar's height.
    auto* withText = new ValueBox("", &window, CRect(0, 0, 50, 20), 2);
    // The style alone brings a bar of 3 pixels, and the text shrinks from 20 to 17.
    EXPECT_TRUE(withText->SetAttribute("style", "horiz-valuebar", 0));
    EXPECT_EQ(withText->GetTextRect(), CRect(0, 0, 50, 17));
    EXPECT_EQ(withText->GetBarRect(), CRect(0, 17, 50, 20));
    EXPECT_FALSE(withText->SetBarHeight(20, 0));  // the text would have no height left
}

}  // namespace
