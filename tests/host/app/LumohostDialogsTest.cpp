// The host program's own dialogs made on a virtual display: the priority page, the recorder
// configuration and the shell class choice.
#include "host/app/KnobWnd.h"
#include "host/app/lumohost/AboutDlg.h"
#include "host/app/lumohost/DonateDlg.h"
#include "host/app/lumohost/PriorityPage.h"
#include "host/app/lumohost/RecConfigDlg.h"
#include "host/app/lumohost/ShellSelDlg.h"
#include "host/resources/HostResources.h"
#include "host/ui/App.h"

#include <gtest/gtest.h>

namespace lumohostdialogstest {

// Makes the host's dialogs as modeless windows without a parent and checks them through their
// controls and public fields. The fixture prepares the user interface, the resources and the knob
// class before a test body runs. Where a dialog takes data, the fields are filled before
// CreateModeless; the test then sends the WM_COMMAND messages that clicks would cause and reads
// the fields back.
class LumohostDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no dialog is made without
        // a display.
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        CKnobWnd::RegisterWndClass();
    }
};

}  // namespace lumohostdialogstest

using lumohostdialogstest::LumohostDialogs;

TEST_F(LumohostDialogs, PriorityLevelsOutsideTheirGroupsSelectNoButton)
{
    CPriorityPage page;
    page.processLevel = 2;
    page.uiLevel = 9;
    page.audioLevel = 5;
    ASSERT_TRUE(page.CreateModeless(nullptr));
    // UpdateData(TRUE) reads the buttons back into the fields. Level 9 matched no button, so
    // uiLevel returns as -1, while 2 and 5 come back unchanged.
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(page.processLevel, 2);
    EXPECT_EQ(page.uiLevel, -1) << "stored as -1, which applies as the normal level";
    EXPECT_EQ(page.audioLevel, 5);
    page.DestroyWindow();
}

TEST_F(LumohostDialogs, RecorderKnobsAndTheFloatingPointBox)
{
    CRecConfigDlg dialog;
    dialog.playbackDb = 6;
    dialog.windingDb = -60;
    dialog.bits = 24;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    auto* playback = dialog.control<CKnobWnd>(CRecConfigDlg::kPlaybackDb);
    ASSERT_NE(playback, nullptr);
    int minimum = 0, maximum = 0;
    // The dialog gives the knob its range; 6 lies within -60 to 10 and so shows unclamped.
    playback->GetRange(minimum, maximum);
    EXPECT_EQ(minimum, -60);
    EXPECT_EQ(maximum, 10);
    EXPECT_EQ(playback->GetValue(), 6);
    EXPECT_TRUE(dialog.GetDlgItem(CRecConfigDlg::kBits)->IsWindowEnabled());

    auto* box = dialog.control<CButton>(CRecConfigDlg::kFloatingPoint);
    // SetCheck changes the box without notifying the dialog, so the click message that disables
    // the bits control is sent by hand.
    box->SetCheck(1);
    dialog.SendMessage(WM_COMMAND, MAKELPARAM(CRecConfigDlg::kFloatingPoint, BN_CLICKED), 0);
    EXPECT_FALSE(dialog.GetDlgItem(CRecConfigDlg::kBits)->IsWindowEnabled());
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.floatingPoint, 1);
    EXPECT_EQ(dialog.windingDb, -60);
    // The depth survives the round trip although its control is now disabled.
    EXPECT_EQ(dialog.bits, 24);
    dialog.DestroyWindow();
}

TEST_F(LumohostDialogs, ShellChoiceNeedsASelection)
{
    CShellSelDlg dialog;
    dialog.names = {"Norva 2", "Norva 2 FX"};
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    auto* list = dialog.control<CListBox>(CShellSelDlg::kList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
    // A message sent straight to the dialog bypasses the disabled button, so the handler itself
    // has to refuse an empty selection.
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog.chosenIndex, -1) << "OK without a selection does nothing";
    // SetCurSel sends no LBN_SELCHANGE either; without the next message OK would stay disabled.
    list->SetCurSel(1);
    dialog.SendMessage(WM_COMMAND, MAKELPARAM(CShellSelDlg::kList, LBN_SELCHANGE), 0);
    EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
    // A double click accepts the selected row as OK would: index 1 and its name.
    dialog.SendMessage(WM_COMMAND, MAKELPARAM(CShellSelDlg::kList, LBN_DBLCLK), 0);
    EXPECT_EQ(dialog.chosenIndex, 1);
    EXPECT_EQ(dialog.chosenName, "Norva 2 FX");
    dialog.DestroyWindow();
}

TEST_F(LumohostDialogs, AboutBoxLinksToItsMaker)
{
    CAboutDlg about;
    ASSERT_TRUE(about.CreateModeless(nullptr));
    EXPECT_EQ(about.GetWindowText(), "About LumoHost");
    const auto& parts = about.linkText().parts();
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(parts[0].text, "LumoHost, a standalone host for VST instruments");
    EXPECT_EQ(parts[0].link, "https://tarn.example/lumohost");
    EXPECT_EQ(parts[1].text, " V1.43 x64");
    EXPECT_TRUE(parts[1].link.empty());
    EXPECT_GT(parts.back().rect.top, parts[0].rect.top) << "the notice is on the next line";
    const CPoint onLink((parts[0].rect.left + parts[0].rect.right) / 2,
                        (parts[0].rect.top + parts[0].rect.bottom) / 2);
    EXPECT_EQ(about.linkText().linkAt(onLink), "https://tarn.example/lumohost");
    // Two pixels inside the version text, which has no link, so the result is empty.
    EXPECT_TRUE(about.linkText().linkAt(CPoint(parts[1].rect.left + 2, parts[1].rect.top + 2)).empty());
    about.DestroyWindow();
}

TEST_F(LumohostDialogs, DonationRequestInItsPlainTextForm)
{
    CDonateDlg donate;
    ASSERT_TRUE(donate.CreateModeless(nullptr));
    EXPECT_EQ(donate.dialogTemplate().caption, "Please contribute!");
    const std::string text = donate.GetDlgItem(CDonateDlg::kText)->GetWindowText();
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("Thank you for using LumoHost!", 0), 0u) << text;
    EXPECT_NE(text.find("https://tarn.example/contribute"), std::string::npos);
    donate.DestroyWindow();
}
