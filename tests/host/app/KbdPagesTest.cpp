/*
 * Opens the three keyboard settings pages as modeless dialogs on one settings record and drives
 * their controls as a user would. The keyboard and wheels pages write the record when
 * UpdateData(TRUE) is called, so those tests call it before they look at the settings. The colours
 * page writes at once, but a swatch press travels as a posted command, so that test runs the main
 * loop until the record changes.
 */
#include "host/app/ColorWnd.h"
#include "host/app/KbdPages.h"
#include "host/app/KnobWnd.h"
#include "host/app/MidiKeyWnd.h"
#include "host/midi/DialogScript.h"
#include "host/midi/KbdSettings.h"
#include "host/resources/HostResources.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>

namespace {

using dialogtest::check;
using dialogtest::choose;
using dialogtest::click;

class KbdPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        CKnobWnd::RegisterWndClass();
        CColorWnd::RegisterWndClass();
        CMidiKeyWnd::RegisterWndClass();
    }
    // Each test starts with a fresh default record. The pages get its address, so the tests see
    // what a page stores without asking the page.
    SKbdSettings settings;
};

TEST_F(KbdPagesTest, KeyboardPageShowsAndStoresTheRecord)
{
    using P = CKbdConfigPage;
    CKbdConfigPage page(&settings);
    ASSERT_TRUE(page.CreateModeless(nullptr));
    EXPECT_EQ(page.GetDlgItem(P::IDC_LAYOUT)->GetWindowText(), "61");
    EXPECT_EQ(page.GetDlgItem(P::IDC_FIRST_KEY)->GetWindowText(), "C1");
    EXPECT_EQ(page.control<CKnobWnd>(P::IDC_CHANNEL)->GetValue(), 1);
    EXPECT_EQ(page.control<CKnobWnd>(P::IDC_VELOCITY)->GetValue(), 100);
    // The Last button can be used only while monophonic is on, so the box has to be clicked before
    // it.
    EXPECT_FALSE(page.GetDlgItem(P::IDC_LAST)->IsWindowEnabled());
    click(page, P::IDC_MONOPHONIC);
    EXPECT_TRUE(page.GetDlgItem(P::IDC_LAST)->IsWindowEnabled());
    click(page, P::IDC_LAST);

    page.GetDlgItem(P::IDC_LAYOUT)->SetWindowText("many");
    page.GetDlgItem(P::IDC_FIRST_KEY)->SetWindowText("X9");
    // The knob counts channels from 1 and the record from 0: the default shows as 1, and 16 is
    // stored as 15.
    page.control<CKnobWnd>(P::IDC_CHANNEL)->SetValue(16);
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(settings.keyCount, 0);    // not a number
    EXPECT_EQ(settings.firstKey, 255);  // not a note: the keyboard shows it from 127
    EXPECT_EQ(settings.channel, 15);
    EXPECT_EQ(settings.monophonic, 1);
    EXPECT_EQ(settings.monophonicMode, 2);
    CMidiKeyWnd keyboard;
    // The keyboard has to cope with the record that the bad texts left behind: 0 keys from note
    // 255 still give a keyboard of 2 keys.
    keyboard.SetKeyRange(settings.keyCount, settings.firstKey);
    EXPECT_EQ(keyboard.keyCount(), 2);
    page.GetDlgItem(P::IDC_LAYOUT)->SetWindowText("88");
    // A is 9 semitones above C, so A-1 as note 21 makes C-1 note 12 and C-2 note 0.
    page.GetDlgItem(P::IDC_FIRST_KEY)->SetWindowText("A-1");
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(settings.keyCount, 88);
    EXPECT_EQ(settings.firstKey, 21);
    page.DestroyWindow();
}

TEST_F(KbdPagesTest, WheelsPagePacksTheColumnsInUse)
{
    using W = CKbdWheelPage;
    // The two conversions must undo each other for all six button choices, or a page would show
    // another choice than the one stored.
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(W::ButtonIndex(W::ButtonFlags(index)), index);

    CKbdWheelPage page(&settings);
    ASSERT_TRUE(page.CreateModeless(nullptr));
    page.ShowWindow(SW_SHOW);
    // A control's id is its base id plus the column, 0 to 2. The default record gives a pitch
    // wheel, controller 1 and an unused column.
    EXPECT_EQ(page.control<CComboBox>(W::IDC_KIND)->GetCurSel(), W::KindPitch);
    EXPECT_EQ(page.control<CComboBox>(W::IDC_KIND + 1)->GetCurSel(), W::KindController);
    EXPECT_EQ(GetComboItemData(page.control<CComboBox>(W::IDC_CONTROLLER + 1)), 1);
    EXPECT_EQ(page.control<CComboBox>(W::IDC_KIND + 2)->GetCurSel(), W::KindNone);
    EXPECT_EQ(check(page, W::IDC_MID), 1);  // the pitch wheel returns to its centre
    // Controls that mean nothing for a column's kind are hidden: the label of an unused column,
    // the controller list of a pitch wheel.
    EXPECT_FALSE(page.GetDlgItem(W::IDC_LABEL + 2)->IsWindowVisible());
    EXPECT_FALSE(page.GetDlgItem(W::IDC_CONTROLLER)->IsWindowVisible());

    // Pitch, (n/a), Velocity: stored as pitch bend, velocity, none.
    choose(page, W::IDC_KIND + 1, W::KindNone);
    choose(page, W::IDC_KIND + 2, W::KindVelocity);
    EXPECT_EQ(check(page, W::IDC_MID + 2), 0);
    ASSERT_TRUE(page.UpdateData(TRUE));
    // The empty middle column is closed up when stored, so velocity moves from column 2 to
    // wheels[1].
    EXPECT_EQ(settings.wheels[0].kind, 254);
    EXPECT_EQ(settings.wheels[1].kind, 253);
    EXPECT_EQ(settings.wheels[2].kind, 255);
    // Of bits 6 to 8, 0x40 and 0x80 must be set and 0x100 clear.
    EXPECT_EQ(settings.wheels[0].layout & 0x1C0, 0xC0);

    // Controllers with 14 bits: an LSB controller only below 32; RPN and NRPN send data entry LSB.
    choose(page, W::IDC_KIND + 1, W::KindController);
    // Column 1 is in use again, so nothing is closed up and wheels[1] is column 1's record from
    // here on. Its list is back at controller 1 after the spell as unused.
    EXPECT_EQ(GetComboItemData(page.control<CComboBox>(W::IDC_CONTROLLER + 1)), 1);
    click(page, W::IDC_14BIT + 1);
    struct Case
    {
        int controller;
        int secondKind;
        int dataEntryLsb;
    };
    // The second controller is the first plus 32, so 7 gives 39. From 32 upwards there is no such
    // partner and 255 is stored; 101 gets the data entry flag instead. An entry of -1 is stored as
    // it is, without either.
    for (const Case& c : {Case{7, 39, 0}, {32, 255, 0}, {64, 255, 0}, {101, 255, 1}, {-1, 255, 0}}) {
        SelectComboItemData(page.control<CComboBox>(W::IDC_CONTROLLER + 1), c.controller);
        ASSERT_TRUE(page.UpdateData(TRUE));
        EXPECT_EQ(settings.wheels[1].kind, c.controller);
        EXPECT_EQ(settings.wheels[1].secondKind, c.secondKind) << c.controller;
        EXPECT_EQ(static_cast<int>(settings.wheels[1].value32), c.dataEntryLsb) << c.controller;
    }
    // Picking an RPN resets its number to 0 and shows the knob.
    choose(page, W::IDC_CONTROLLER + 1, 100);  // item data 99
    EXPECT_EQ(page.control<CKnobWnd>(W::IDC_PARAMETER + 1)->GetValue(), 0);
    EXPECT_TRUE(page.GetDlgItem(W::IDC_PARAMETER + 1)->IsWindowVisible());

    // Top, Mid and Bot exclude each other; a long label is cut and shows the label flag.
    click(page, W::IDC_TOP);
    EXPECT_EQ(check(page, W::IDC_MID), 0);
    click(page, W::IDC_BOT);
    EXPECT_EQ(check(page, W::IDC_TOP), 0);
    // Of the 30 characters, 19 are kept and the string still ends properly.
    page.GetDlgItem(W::IDC_LABEL)->SetWindowText(std::string(30, 'L'));
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(std::string(settings.wheels[0].label), std::string(19, 'L'));
    EXPECT_EQ(settings.wheels[0].layout & 0x181, 0x181);
    page.DestroyWindow();
}

TEST_F(KbdPagesTest, ColorsPageHighlightsTheCurrentSwatchAndResets)
{
    using P = CKbdColorPage;
    CKbdColorPage page(&settings);
    ASSERT_TRUE(page.CreateModeless(nullptr));
    // Collects the ids of all highlighted swatches, so that a second highlight left over from an
    // earlier colour also fails the comparison.
    auto selected = [&] {
        std::vector<int> ids;
        for (int id = P::IDC_FIRST_SWATCH; id <= P::IDC_LAST_SWATCH; ++id)
            if (page.control<CColorWnd>(id)->selected())
                ids.push_back(id);
        return ids;
    };
    auto* preview = page.control<CMidiKeyWnd>(P::IDC_PREVIEW);
    ASSERT_NE(preview, nullptr);
    // The preview has its own fixed range of 25 keys from note 0 and does not follow the 61 keys
    // of the default record.
    EXPECT_EQ(preview->keyCount(), 25);
    EXPECT_EQ(preview->firstKey(), 0);
    EXPECT_EQ(preview->wheelHeight(), 90);
    EXPECT_EQ(selected(), std::vector<int>{1075});  // black

    choose(page, P::IDC_COLOR_FOR, 1);
    EXPECT_EQ(page.editing(), 1);
    EXPECT_EQ(selected(), std::vector<int>{1089});  // white
    page.control<CColorWnd>(1088)->WindowProc(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red and the later 0xFF0000 is blue.
    // Waiting on the record covers the whole path from the press through the posted command to the
    // page's handler.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return settings.keyColors[1] == 0x0000FF; }));
    EXPECT_EQ(selected(), std::vector<int>{1088});
    EXPECT_EQ(preview->whiteColor(), 0x0000FFu);
    click(page, P::IDC_RESET);
    EXPECT_EQ(settings.keyColors[1], 0xFFFFFFu);

    choose(page, P::IDC_COLOR_FOR, 2);
    page.control<CColorWnd>(1076)->WindowProc(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return settings.wheelBackground == 0xFF0000; }));
    EXPECT_EQ(preview->wheelBackground(), 0xFF0000u);
    click(page, P::IDC_RESET);
    // -1 stands for no wheel background of its own. No swatch has that value, so none is
    // highlighted after the reset.
    EXPECT_EQ(settings.wheelBackground, -1);
    EXPECT_EQ(preview->wheelBackground(), static_cast<COLORREF>(-1));
    EXPECT_TRUE(selected().empty());
    page.DestroyWindow();
}

}  // namespace
