/*
 * Checks the remap page, whose grid shows one row per input or output with a drop-down menu that
 * picks its channel. The tests fill in the grid's texts, choices and map, create the page, and
 * then compare labels, menus and map after a user's choice, a new layout or a typed row count. The
 * map holds one zero-based choice per row, with -1 for none. Settings for the first layout have to
 * be made before the page is created.
 */
#include "host/Pane/RemapPage.h"
#include "host/ui/Controls.h"
#include "host/ui/App.h"
#include "support/MainLoop.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::runLoopUntil;

class RemapGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        ASSERT_TRUE(host.Create("remap host", WS_VISIBLE, CRect(0, 0, 420, 330), nullptr, 0));
        Pane::CRemapPane& grid = page.Grid();
        grid.headerTexts[0] = "Engine";
        grid.headerTexts[1] = "Device";
        grid.noneText = "* No Channel Selection *";
        grid.rowLabelFormat = "Input %d";
        grid.firstRowNumber = 1;
        // An empty label makes the row use the numbered format, so the rows read "Input 1" and
        // "Side".
        grid.rowLabels = {"", "Side"};
        grid.choices = {"Capture 1", "Capture 2", "Capture 3", "Capture 4"};
        // 2 is the third choice, "Capture 3", and -1 selects none.
        grid.map = {2, -1};
    }
    // Kept apart from SetUp so that a test can change the grid's data before the page is created.
    void show()
    {
        ASSERT_TRUE(page.CreateModeless(&host));
        host.ShowWindow(SW_SHOW);
        // The usable width is part of the wait because the tests measure the grid, which makes
        // sense only once it has its real size.
        ASSERT_TRUE(runLoopUntil([&] {
            return host.x11WindowId() != 0 && page.Grid().IsWindowVisible() &&
                   page.Grid().UsableWidth() > 100;
        }));
        runLoopUntil([] { return false; }, 0);
    }
    void TearDown() override
    {
        // The page is a child of the host, so its window goes first.
        page.DestroyWindow();
        host.DestroyWindow();
        runLoopUntil([] { return false; }, 0);
    }
    CWnd host;
    CRemapPage page;
};

TEST_F(RemapGrid, RowsShowTheMapAndAChoiceFromTheMenuStoresIt)
{
    show();
    Pane::CRemapPane& grid = page.Grid();
    ASSERT_EQ(grid.Menus().size(), 2u);
    EXPECT_EQ(grid.Labels()[0]->GetText(), "Input 1");
    EXPECT_EQ(grid.Labels()[1]->GetText(), "Side");
    EXPECT_EQ(grid.Menus()[0]->GetText(), "Capture 3");
    EXPECT_EQ(grid.Menus()[1]->GetText(), "* No Channel Selection *");
    // The none entry takes value 0 in the menu, so a value is the map entry plus one: 2 gives 3.
    EXPECT_EQ(grid.Menus()[0]->GetValue(), 3);

    // The second row's menu: open it on its drop button, take its second entry.
    CRect drop = grid.Menus()[1]->GetDropRect();
    // This mousemove names no window, so xdotool takes the position as screen coordinates.
    CPoint screen = grid.ContentToScreen(CPoint(drop.left + 3, drop.top + 3));
    // The pause gives the menu time to open before the keys arrive. Its first entry is none, so
    // the second is "Capture 1", which is stored as 0.
    std::string command = "xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                          " click 1 sleep 0.4 key Down Down Return";
    std::atomic<bool> done{false};
    // The loop must keep running on this thread while xdotool works, or the menu could not open.
    std::thread worker([&] {
        EXPECT_EQ(std::system(command.c_str()), 0);
        done = true;
    });
    runLoopUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(runLoopUntil([&] { return grid.map[1] == 0; })) << grid.map[1];
    EXPECT_EQ(grid.Menus()[1]->GetText(), "Capture 1");
    EXPECT_EQ(grid.map, (std::vector<int>{2, 0}));
    // Choosing the none entry stores -1.
    grid.Menus()[0]->OnDeferredAction(0, 0, nullptr);
    EXPECT_EQ(grid.map, (std::vector<int>{-1, 0}));
    EXPECT_EQ(grid.Menus()[0]->GetText(), "* No Channel Selection *");
}

TEST_F(RemapGrid, NewRowsTakeTheirOwnChannelAndMapsBeyondTheChoicesShowNone)
{
    Pane::CRemapPane& grid = page.Grid();
    grid.choices = {"Capture 1", "Capture 2", "Capture 3"};
    // 5 is past the three choices. The menu shows none for it, but the stored entry is left as it
    // was.
    grid.map = {5};
    grid.rowLabels.clear();
    grid.requestedRows = 1;
    show();
    ASSERT_EQ(grid.Menus().size(), 1u);
    EXPECT_EQ(grid.Menus()[0]->GetText(), "* No Channel Selection *");
    EXPECT_EQ(grid.map, (std::vector<int>{5}));  // kept until the user changes the row
    grid.choices = {"Capture 1", "Capture 2"};
    grid.map.clear();
    grid.Layout(4);
    // Rows without a map entry take the channel of their own number while there is a choice for
    // it. With two choices, rows 0 and 1 get 0 and 1 and the others -1.
    EXPECT_EQ(grid.map, (std::vector<int>{0, 1, -1, -1}));
    EXPECT_EQ(grid.Labels()[3]->GetText(), "Input 4");

    // More rows than fit: the columns give the scroll bar its width and the grid scrolls.
    const int wide = grid.UsableWidth();
    grid.Layout(40);
    // The scroll bar takes its own width and one more pixel from the columns.
    EXPECT_EQ(grid.UsableWidth(), wide - Pane::CRemapPane::kScrollBarWidth - 1);
    EXPECT_TRUE(grid.GetScrollBar(Pane::SB_VERT).shown);
    const CRect row = grid.Menus()[39]->GetRect();
    EXPECT_EQ(row.Height(), grid.RowHeight());
    // 40 rows and the header make 41. Neighbours share a one-pixel border, so each adds its height
    // less one, and the last border adds one. At a row height of 20 that would be 41 * 19 + 1 =
    // 780.
    EXPECT_EQ(grid.GetExtent().Height(), 41 * (grid.RowHeight() - 1) + 1);
    grid.Layout(2);
    EXPECT_EQ(grid.UsableWidth(), wide - 1);
}

}  // namespace

namespace {

// A page whose template has the caption and the row count above the grid.
DialogTemplate countingTemplate()
{
    return {
        "Remap",
        {260, 190},
        {{ControlKind::Text, IDC_REMAP_CAPTION, "Channels:", {4, 4, 60, 14}},
         {ControlKind::Edit, IDC_REMAP_COUNT, "", {64, 4, 100, 16}, WS_TABSTOP},
         {ControlKind::Spin, IDC_REMAP_SPIN, "", {100, 4, 110, 16}},
         {ControlKind::Custom, IDC_REMAP_GRID, "", {0, 20, 260, 190}, WS_VSCROLL, Pane::Wnd::kClassName}}};
}

// Makes OnOK public, so that the test can apply a typed count at once without waiting for the
// timer.
class CountingRemapPage : public CRemapPage
{
public:
    CountingRemapPage() : CRemapPage(countingTemplate()) {}
    using CRemapPage::OnOK;
};

}  // namespace

TEST(RemapPageCount, TypedCountsAreLimitedAndLayTheRowsOut)
{
    ASSERT_TRUE(initializeUi()) << "no display";
    CWnd host;
    ASSERT_TRUE(host.Create("remap host", WS_VISIBLE, CRect(0, 0, 420, 330), nullptr, 0));
    // Each pass gets a fresh page: first with the count fixed and its controls hidden, then with
    // the count open to editing.
    for (bool editing : {false, true}) {
        CountingRemapPage page;
        page.rowCountEditing = editing;
        page.highestCount = 4;
        page.Grid().rowLabelFormat = "Output %d";
        page.Grid().rowLabels = {"Left", "Right"};
        page.Grid().choices = {"Playback 1", "Playback 2"};
        ASSERT_TRUE(page.CreateModeless(&host));
        EXPECT_EQ(page.GetDlgItem(IDC_REMAP_COUNT)->IsWindowVisible(), editing);
        EXPECT_EQ(page.GetDlgItem(IDC_REMAP_SPIN)->IsWindowVisible(), editing);
        if (!editing) {
            // The grid takes the room of the hidden controls.
            const CRect spin = page.GetDlgItem(IDC_REMAP_SPIN)->GetPlacedRect();
            const CRect grid = page.Grid().GetPlacedRect();
            EXPECT_EQ(grid.top, spin.top);
            EXPECT_GT(grid.top, 0);
            page.DestroyWindow();
            continue;
        }
        EXPECT_EQ(page.caption, "Channels:");
        CWnd* count = page.GetDlgItem(IDC_REMAP_COUNT);
        struct Case
        {
            const char* typed;
            size_t rows;
            const char* shown;
        };
        // Above the highest count, below the lowest, negative (the labels' count) and no number.
        for (const Case& c : {Case{"9", 4, "4"}, Case{"3", 3, "3"}, Case{"-7", 2, "-1"}, Case{"x", 0, "x"}}) {
            count->SetWindowText(c.typed);
            page.OnOK();
            EXPECT_EQ(page.Grid().Menus().size(), c.rows) << c.typed;
            EXPECT_EQ(count->GetWindowText(), c.shown) << c.typed;
        }
        // The arrows step the count within the limits.
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(page.GetDlgItem(IDC_REMAP_SPIN));
        ASSERT_NE(spin, nullptr);
        GList* arrows = gtk_container_get_children(GTK_CONTAINER(spin->widget()));
        // Guards the access to the second child below. The first child is the up arrow, the second
        // the down arrow.
        ASSERT_EQ(g_list_length(arrows), 2u);
        count->SetWindowText("3");
        std::vector<std::string> shown;
        for (GtkWidget* arrow :
             {GTK_WIDGET(arrows->data), GTK_WIDGET(arrows->data), GTK_WIDGET(arrows->next->data)}) {
            gtk_button_clicked(GTK_BUTTON(arrow));
            shown.push_back(count->GetWindowText());
        }
        g_list_free(arrows);
        // From 3, up gives 4, up again stays at the highest count, and down returns to 3.
        EXPECT_EQ(shown, (std::vector<std::string>{"4", "4", "3"}));
        page.OnOK();
        EXPECT_EQ(page.Grid().Menus().size(), 3u);
        // Clears the rows, so that the 3 rows seen later can only come from the timer.
        count->SetWindowText("0");
        page.OnOK();
        // A typed count waits for the timer.
        count->SetWindowText("3");
        // Checked before the loop runs: setting the text alone does not lay out the rows.
        EXPECT_EQ(page.Grid().Menus().size(), 0u);
        EXPECT_TRUE(runLoopUntil([&] { return page.Grid().Menus().size() == 3u; }, 3));
        page.DestroyWindow();
    }
    host.DestroyWindow();
}
