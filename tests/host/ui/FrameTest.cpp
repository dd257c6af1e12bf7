#include "host/ui/App.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Frame.h"
#include "host/ui/KeyCodes.h"
#include "host/ui/Resources.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

template <typename Condition>
bool runUntil(Condition done, int seconds = 5)
{
    auto end = std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(seconds));
    while (!done() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE) ||
            (std::this_thread::sleep_for(std::chrono::milliseconds(2)), true);
    return done();
}

// Runs shell commands on another thread while the main loop goes on.
class Script
{
public:
    explicit Script(std::string commands)
        : worker_([commands] { EXPECT_EQ(std::system(commands.c_str()), 0) << commands; })
    {}
    ~Script() { worker_.join(); }

private:
    std::thread worker_;
};

class View : public CWnd
{
public:
    View()
    {
        onCommand(32831, [this] { ++captures; });
        onUpdate(32789, [this](CCmdUI* ui) { ui->SetCheck(running ? 1 : 0); });
    }
    int captures = 0;
    bool running = true;
};

class MeterBar : public CStatusBar
{
protected:
    void DrawItem(DRAWITEMSTRUCT* item) override
    {
        item->dc->FillSolidRect(&item->rcItem, RGB(255, 0, 0));
        ++draws;
    }

public:
    int draws = 0;
};

class Frame : public CFrameWnd
{
public:
    int OnCreate() override
    {
        view.Create("Client", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), this, AFX_IDW_PANE_FIRST);
        static const UINT panes[] = {0, 32803, 32811};
        status.Create(this);
        status.SetIndicators(panes, 3);
        status.SetPaneInfo(2, 32811, SBT_OWNERDRAW, 60);
        status.SetPaneText(0, "Ready");
        return 0;
    }
    void OnInitMenuPopup(CMenu* popup, UINT, BOOL) override
    {
        // The programs submenu is filled when it opens.
        if (popup->GetMenuItemCount() == 1 && popup->GetMenuItemID(0) == 33000) {
            popup->RemoveMenu(0, MF_BYPOSITION);
            for (UINT n = 0; n < 3; ++n)
                popup->AppendMenu(MF_STRING, 33000 + n, "Program " + std::to_string(n + 1));
        }
        ++popups;
    }
    View view;
    MeterBar status;
    int popups = 0;
};

class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerString(32803, "100.00%");
        registerString(32811, "-999.9dB");
    }
    testsupport::TempHome home;
};

TEST_F(FrameTest, AcceleratorsRouteToTheViewAndOwnerDrawnPanesDraw)
{
    Frame frame;
    ASSERT_TRUE(frame.CreateFrame("Frame", CRect(0, 0, 320, 200)));
    frame.setAccelerators(CAcceleratorTable({{FVIRTKEY, VK_F11, 32831}}));
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(runUntil([&] { return frame.status.draws > 0 && frame.x11WindowId() != 0; }));
    {
        Script keys("xdotool windowfocus --sync " + std::to_string(frame.x11WindowId()) +
                    " && xdotool key F11");
        ASSERT_TRUE(runUntil([&] { return frame.view.captures == 1; }));
    }
    // Routing: the view's update handler answers first.
    CCmdUI state(32789);
    EXPECT_TRUE(frame.OnCmdMsg(32789, 0, &state));
    EXPECT_EQ(state.checked, 1);
    CRect meter;
    frame.status.GetItemRect(2, &meter);
    EXPECT_GE(meter.Width(), 60);
    CRect load;
    frame.status.GetItemRect(1, &load);
    EXPECT_LT(load.right, meter.left);
    EXPECT_EQ(frame.status.GetPaneText(0), "Ready");
    EXPECT_EQ(frame.status.CommandToIndex(32811), 2);
    // The view fills the client area.
    CRect client, view;
    frame.GetClientRect(&client);
    frame.view.GetClientRect(&view);
    EXPECT_EQ(view.Size(), client.Size());
    frame.DestroyWindow();
}

TEST_F(FrameTest, TrackedPopupAnswersTheChosenCommandAfterFillingItsSubmenu)
{
    Frame frame;
    ASSERT_TRUE(frame.CreateFrame("Frame", CRect(0, 0, 320, 200)));
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(runUntil([&] { return frame.x11WindowId() != 0 && frame.IsWindowVisible(); }));
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 32796, "Ne&xt Program\tAlt+N");
    auto programs = std::make_unique<CMenu>();
    programs->CreatePopupMenu();
    programs->AppendMenu(MF_STRING, 33000, "placeholder");
    menu.AppendMenu(MF_POPUP, std::move(programs), "&Programs");
    CPoint at(40, 40);
    frame.ClientToScreen(&at);
    // Once the pop-up shows: Down twice reaches "Programs", Right opens it (filled now), Down Down
    // Return takes the third. A pop-up still open after 20 seconds is cancelled.
    std::unique_ptr<Script> keys;
    auto poll = [](gpointer data) -> gboolean {
        auto* script = static_cast<std::unique_ptr<Script>*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr && !*script; item = item->next)
            if (gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_POPUP &&
                gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                *script =
                    std::make_unique<Script>("xdotool key --delay 150 Down Down Right Down Down Return");
        g_list_free(windows);
        return *script ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    };
    guint polling = g_timeout_add(50, poll, &keys);
    guint guard = g_timeout_add(
        20000,
        [](gpointer) -> gboolean {
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item != nullptr; item = item->next)
                if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data)); child && GTK_IS_MENU(child))
                    gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
            g_list_free(windows);
            return G_SOURCE_CONTINUE;
        },
        nullptr);
    UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NOANIMATION, at.x, at.y, &frame));
    g_source_remove(guard);
    if (!keys)
        g_source_remove(polling);
    keys.reset();
    EXPECT_EQ(chosen, 33002u);
    EXPECT_EQ(menu.GetSubMenu(1)->GetMenuItemCount(), 3);
    EXPECT_GE(frame.popups, 2);  // the pop-up itself and the submenu
    frame.DestroyWindow();
}

TEST_F(FrameTest, MessageBoxesAnswerTheButtonsOfTheirKind)
{
    struct Case
    {
        UINT type;
        const char* keys;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, "Return", IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, "Escape", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, "Escape", IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, "Return", IDNO},
    };
    // A box that never gets its key is closed after a while, so the test fails instead of hanging.
    guint guard = g_timeout_add(
        20000,
        [](gpointer) -> gboolean {
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item != nullptr; item = item->next)
                if (GTK_IS_DIALOG(item->data))
                    gtk_dialog_response(GTK_DIALOG(item->data), 999);
            g_list_free(windows);
            return G_SOURCE_CONTINUE;
        },
        nullptr);
    int number = 0;
    for (const Case& c : cases) {
        // Without a window manager the box gets the keyboard focus from xdotool; each box has its
        // own caption, so the search cannot find the one before, which may still be going away.
        std::string caption = "LumoHost " + std::to_string(++number);
        // Under load the box may be mapped but not yet focusable: the focus is tried again, each
        // try bounded, so that a box that already took its key never leaves a search waiting.
        Script keys("for try in 1 2 3 4 5; do timeout 5 xdotool search --sync --onlyvisible --name '^" +
                    caption + "$' windowfocus --sync key " + c.keys + " && exit 0; sleep 0.2; done; exit 1");
        EXPECT_EQ(MessageBox(nullptr, "Question?", caption, c.type), c.answer) << c.type;
    }
    g_source_remove(guard);
}

// An open dialog that takes several files answers all of them; the chooser is answered once it
// reports both files of its folder as chosen (it reads the folder in the background).
TEST_F(FrameTest, AFileDialogForSeveralFilesAnswersEachChosenPath)
{
    testsupport::TempHome home;
    const std::string first = (home.path() / "a.fxp").string();
    const std::string second = (home.path() / "b.fxp").string();
    for (const std::string& path : {first, second})
        g_file_set_contents(path.c_str(), "x", 1, nullptr);
    int ticks = 0;
    guint answer = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            int* ticks = static_cast<int*>(data);
            GtkWidget* dialog = nullptr;
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item != nullptr; item = item->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                    dialog = GTK_WIDGET(item->data);
            g_list_free(windows);
            if (dialog == nullptr)
                return G_SOURCE_CONTINUE;
            GtkFileChooser* files = GTK_FILE_CHOOSER(dialog);
            // The folder holds the two files only: all of it is both.
            gtk_file_chooser_select_all(files);
            GSList* names = gtk_file_chooser_get_filenames(files);
            const guint count = g_slist_length(names);
            g_slist_free_full(names, g_free);
            if (count < 2 && ++*ticks < 200)
                return G_SOURCE_CONTINUE;
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            return G_SOURCE_REMOVE;
        },
        &ticks);
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                       "Programs (*.fxp)|*.fxp|All Files (*.*)|*.*||");
    dialog.m_initialDir = home.path().string();
    ASSERT_EQ(dialog.DoModal(), IDOK);
    std::vector<std::string> paths = dialog.GetPathNames();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{first, second}));
    EXPECT_EQ(dialog.GetPathName(), dialog.GetPathNames().front());
    (void)answer;
}

TEST_F(FrameTest, ClipboardKeepsText)
{
    EXPECT_TRUE(setClipboardText("Program 1"));
    EXPECT_EQ(clipboardText(), "Program 1");
}

TEST_F(FrameTest, SizingBarKeepsItsSizesInTheProfile)
{
    CWinApp app("Norva2");
    Frame frame;
    ASSERT_TRUE(frame.CreateFrame("Frame", CRect(0, 0, 600, 300)));
    CSizingControlBar bar;
    ASSERT_TRUE(bar.Create("Norva2 MIDI Keyboard", &frame, CSize(500, 70), TRUE, 59397));
    bar.LoadState("Settings");  // nothing stored: the sizes given at creation
    EXPECT_EQ(bar.horizontalSize(), CSize(500, 70));
    bar.setHorizontalSize(CSize(20, 90));  // below the minimum width
    bar.SaveState("Settings");
    EXPECT_EQ(app.GetProfileInt("Settings-SCBar-59397", "sizeHorzCX", 0), 33u);
    EXPECT_EQ(app.GetProfileInt("Settings-SCBar-59397", "sizeHorzCY", 0), 90u);
    app.WriteProfileInt("Settings-SCBar-59397", "sizeHorzCY", 10);
    bar.LoadState("Settings");
    EXPECT_EQ(bar.horizontalSize().cy, 32);
    frame.DestroyWindow();
}

}  // namespace
