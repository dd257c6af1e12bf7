/*
 * Drives a real pane window inside a host window and checks what its controls receive, report and
 * draw. Most tests build controls on a fixture's pane, cause input with xdotool or direct calls,
 * let the GLib main loop deliver the results, and then compare a recorded log, a value list,
 * accessibility answers or pixels. Input and posted work arrive through that loop, so results are
 * read after it has run. Controls are made with new against the pane and the tests do not delete
 * them themselves. A display, a shell and xdotool are needed.
 */
#include "host/Pane/Button.h"
#include "host/Pane/DropDownMenu.h"
#include "host/Pane/IPEdit.h"
#include "host/Pane/Text.h"
#include "host/Pane/Wnd.h"
#include "host/ui/App.h"
#include "host/ui/Message.h"
#include "support/MainLoop.h"

#include <cairo.h>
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

// Gives queued events and posted work a chance to be handled before results are read, or before a
// test starts counting.
void settle()
{
    // The predicate never holds, so the limit of 0 ends this call.
    runLoopUntil([] { return false; }, 0);
    // Each pass is non-blocking, so an idle loop costs nothing, and the cap of 20 stops a source
    // that keeps re-arming itself from holding the test here.
    for (int i = 0; i < 20; ++i)
        g_main_context_iteration(nullptr, FALSE);
}

// Records what reaches it; optionally takes the mouse capture on a press and gives it back on
// the release.
class Probe : public Pane::Control
{
public:
    Probe(Pane::Wnd* window, const CRect& rect, int id, std::vector<std::string>* log)
        : Control(window, rect, id), log_(log)
    {}
    int OnButtonDown(int button, UINT, CPoint point) override
    {
        // Logged before the capture is taken, so the press stands ahead of anything that taking it
        // may cause.
        add("down", button, point);
        if (takesCapture)
            SetCapture();
        return 1;
    }
    int OnButtonUp(int button, UINT, CPoint point) override
    {
        // The entry must come before ReleaseCapture, because releasing logs a loss. The capture
        // test expects the real release directly in front of "1 lost".
        add("up", button, point);
        if (releaseInButtonUp)
            ReleaseCapture();
        return 1;
    }
    int OnMouseMove(int buttons, UINT, CPoint point) override
    {
        // Moves without a button are left out of the log. Every xdotool click is preceded by a
        // pointer move, and logging those would break the exact log comparisons.
        if (buttons != 0)
            add("drag", buttons, point);
        return 1;
    }
    void OnCaptureLost() override
    {
        // Logged before the base handler runs, so "lost" stands ahead of whatever that handler
        // sets off.
        log_->push_back(std::to_string(GetId()) + " lost");
        Control::OnCaptureLost();
    }
    void InvalidateRect(const CRect* rect, int mode) override
    {
        // Calls without a rectangle are not counted. The vector has no lock: the tests join their
        // worker thread before they run the loop, so calls from the two threads do not overlap.
        if (rect != nullptr)
            invalidated.push_back(rect->left);
        // From a worker thread this call only posts. The window's thread later calls
        // InvalidateRect again, so one worker call ends up as two records.
        Control::InvalidateRect(rect, mode);
    }
    int OnDeferredAction(int code, double value, void* data) override
    {
        // Makes entries such as "1 action 0". The base call after it is what applies the value to
        // the control.
        log_->push_back(std::to_string(GetId()) + " action " + std::to_string(code));
        return Control::OnDeferredAction(code, value, data);
    }
    bool takesCapture = false;
    bool releaseInButtonUp = false;
    // Left edges in order of the calls, whichever thread made them. The tests give each rectangle
    // its own left edge so that it serves as a sequence number.
    std::vector<int> invalidated;

private:
    // Builds "id what button x,y", for example "2 down 1 80,40". The tests compare whole strings,
    // so any change of format changes their expectations too.
    void add(const char* what, int button, CPoint point)
    {
        log_->push_back(std::to_string(GetId()) + " " + what + " " + std::to_string(button) + " " +
                        std::to_string(point.x) + "," + std::to_string(point.y));
    }
    // Borrowed from the test and must outlive the control. The fixture's log does, since TearDown
    // deletes the pane while the log member still exists.
    std::vector<std::string>* log_;
};

// Puts a 200 by 120 pane at the origin of a 300 by 200 host. The spare room to the right and below
// lets a drag leave the pane while the pointer stays over the host.
class PaneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        ASSERT_TRUE(host.Create("pane host", WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        pane = new Pane::Wnd;
        ASSERT_TRUE(pane->Create("pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 120), &host, 100));
        host.ShowWindow(SW_SHOW);
        // xdotool addresses the host by its X11 id, and the tests count on the full client size,
        // so both must be there before a test sends input.
        ASSERT_TRUE(runLoopUntil([&] {
            CRect client;
            pane->GetClientRect(&client);
            return host.x11WindowId() != 0 && pane->IsWindowVisible() && client == CRect(0, 0, 200, 120);
        }));
        settle();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the pane may not have been
        // created yet.
        if (pane != nullptr) {
            // The child's window goes before its object, and both go before the host that contains
            // it.
            pane->DestroyWindow();
            delete pane;
        }
        host.DestroyWindow();
        settle();
    }

    // Runs xdotool against the host window while the loop goes on.
    void run(const std::string& commands)
    {
        std::string id = std::to_string(host.x11WindowId());
        // The host gets the keyboard focus first, so that key and type commands reach it. All
        // commands share one xdotool process and run in the order given.
        std::string line = "xdotool windowfocus --sync " + id + " " + commands;
        std::atomic<bool> done{false};
        // std::system blocks until xdotool ends. On the window's own thread it would stop the loop
        // that has to handle the input, hence the worker.
        std::thread worker([&] {
            EXPECT_EQ(std::system(line.c_str()), 0) << line;
            done = true;
        });
        runLoopUntil([&] { return done.load(); });
        // The worker holds references to line and done, so it must have ended before this function
        // returns, even if the wait above gave up.
        worker.join();
        // The last events can still be queued when xdotool exits.
        settle();
    }
    // Gives a move in host coordinates. The pane sits at the host's origin, so they are also its
    // client coordinates, and its content coordinates while it is not scrolled.
    std::string at(int x, int y)
    {
        return "mousemove --window " + std::to_string(host.x11WindowId()) + " " + std::to_string(x) + " " +
               std::to_string(y);
    }

    CWnd host;
    // Deleted by TearDown. A derived fixture may store a subclass here.
    Pane::Wnd* pane = nullptr;
    std::vector<std::string> log;
};

TEST_F(PaneWindow, ClicksReachTheTopmostEnabledControl)
{
    // This control and the next overlap in x 60 to 110, y 20 to 60. The first three clicks all
    // fall into that area, so only stacking, enabling and visibility decide who gets them.
    auto* under = new Probe(pane, CRect(10, 10, 110, 60), 1, &log);
    auto* over = new Probe(pane, CRect(60, 20, 160, 80), 2, &log);
    auto* group = new Pane::Group(pane, CRect(0, 90, 200, 120), 3);
    auto* first = new Probe(pane, CRect(10, 95, 100, 115), 4, &log);
    auto* second = new Probe(pane, CRect(50, 95, 150, 115), 5, &log);
    group->AddControl(first);
    group->AddControl(second);
    (void)under;

    run(at(80, 40) + " click 1");
    // A disabled control lets the click through to the one below it, although it is still visible.
    over->SetEnabled(false, Pane::kMarkOnly);
    // Far enough from the first click not to make a double click.
    run(at(90, 50) + " click 1");
    over->SetEnabled(true, Pane::kMarkOnly);
    over->SetVisible(false, Pane::kMarkOnly);
    // X button 3 reaches the handlers as button 2, which is why the log has "1 down 2 100,30".
    run(at(100, 30) + " click 3");
    // Inside the group the first child added wins where two overlap.
    run(at(70, 100) + " click 1");
    // Comparing the whole log also shows that no other control heard a click and that none arrived
    // twice.
    EXPECT_EQ(log, (std::vector<std::string>{"2 down 1 80,40", "2 up 1 80,40", "1 down 1 90,50",
                                             "1 up 1 90,50", "1 down 2 100,30", "1 up 2 100,30",
                                             "4 down 1 70,100", "4 up 1 70,100"}));
}

// A captured drag has to stay with its control until the release, and giving up the capture has to
// end in a fixed sequence of notifications.
TEST_F(PaneWindow, CaptureKeepsTheDragOutsideTheWindowAndEndsWithCaptureLost)
{
    auto* knob = new Probe(pane, CRect(20, 20, 60, 60), 1, &log);
    new Probe(pane, CRect(60, 20, 200, 120), 2, &log);
    knob->takesCapture = true;
    knob->releaseInButtonUp = true;
    // The press is on the knob, the first move lands on the second control, and the last one at
    // 260,180 is outside the 200 by 120 pane but inside the host.
    run(at(30, 30) + " mousedown 1 " + at(120, 50) + " " + at(260, 180) + " mouseup 1");
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), "1 down 1 30,30");
    EXPECT_EQ(pane->GetCaptureControl(), nullptr);
    EXPECT_FALSE(knob->HasCapture());
    // Every move and the release went to the knob, also over the other control and outside.
    bool sawOutside = false;
    for (const std::string& entry : log) {
        // rfind with position 0 matches at the start only, so this tests for the prefix "1 ", the
        // knob's id.
        EXPECT_EQ(entry.rfind("1 ", 0), 0u) << entry;
        sawOutside |= entry == "1 drag 1 260,180";
    }
    EXPECT_TRUE(sawOutside);
    // The release from the button-up handler still ends with the loss and the synthesised ups.
    auto lost = std::find(log.begin(), log.end(), "1 lost");
    ASSERT_NE(lost, log.end());
    EXPECT_EQ(*(lost - 1), "1 up 1 260,180");
    // After the loss the knob gets an up for each of the buttons 1, 4 and 2, in this order, at
    // -1,-1 instead of a real position.
    EXPECT_EQ(std::vector<std::string>(lost + 1, log.end()),
              (std::vector<std::string>{"1 up 1 -1,-1", "1 up 4 -1,-1", "1 up 2 -1,-1"}));
    // A second control cannot take a capture held by another.
    knob->SetCapture();
    // Controls()[1] is the second probe. The null result means that the capture was refused and
    // the knob still holds it.
    EXPECT_EQ(pane->SetCaptureControl(pane->Controls()[1]), nullptr);
    // Leaves no capture behind for TearDown.
    knob->ReleaseCapture();
}

// Invalidations from another thread are queued to the window's thread. The probe counts both ends:
// the worker's call and the later one made when the queue is taken.
TEST_F(PaneWindow, WorkerInvalidationsArriveInOrderAndNoneAfterClose)
{
    auto* probe = new Probe(pane, CRect(0, 0, 100, 100), 1, &log);
    // Drains what creating the control has queued, so that it does not mix with the counted calls.
    settle();
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) {
            CRect rect(i, 0, i + 1, 1);
            probe->InvalidateRect(&rect, Pane::kRedraw);
        }
    });
    worker.join();
    // Posted only: the window is untouched until its own thread takes the queue.
    ASSERT_EQ(probe->invalidated.size(), 40u);  // the worker's own calls
    // 40 calls by the worker plus 40 carried over make 80.
    ASSERT_TRUE(runLoopUntil([&] { return probe->invalidated.size() >= 80; }));
    // The first 40 records are the worker's own, so the carried ones start at index 40 and must
    // repeat 0 to 39 in the same order.
    std::vector<int> carried(probe->invalidated.begin() + 40, probe->invalidated.end());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(carried[static_cast<size_t>(i)], i);

    // From here on the pane counts as closing and takes no more posted invalidations.
    pane->SendMessage(WM_CLOSE);
    EXPECT_TRUE(pane->IsClosing());
    std::thread late([&] {
        CRect rect(99, 0, 100, 1);
        probe->InvalidateRect(&rect, Pane::kRedraw);
        pane->InvalidateArea(&rect, Pane::kRedraw);
    });
    late.join();
    // Runs the loop so that a wrongly delivered invalidation would show in the count: 80 before,
    // plus one direct call, gives 81.
    settle();
    EXPECT_EQ(probe->invalidated.size(), 81u);  // only the late worker's own call
}

TEST_F(PaneWindow, DeferredActionRunsAfterTheCurrentMessage)
{
    auto* probe = new Probe(pane, CRect(0, 0, 50, 50), 1, &log);
    // The range has to include 7, the value posted next, for it to arrive unchanged.
    probe->SetMinMax(0, 10, Pane::kMarkOnly);
    ASSERT_TRUE(pane->PostControlAction(probe, 0, 7, nullptr));
    // Written after the post but before the loop runs. The order "posted", "1 action 0" proves
    // that the action did not run inside the post call.
    log.push_back("posted");
    EXPECT_EQ(probe->GetValue(), 0);
    ASSERT_TRUE(runLoopUntil([&] { return log.size() >= 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "1 action 0"}));
    EXPECT_EQ(probe->GetValue(), 7);
    // An action for a control deleted before it runs is dropped.
    ASSERT_TRUE(pane->PostControlAction(probe, 0, 3, nullptr));
    // The loop has had no turn since the post, so the action is still queued when its control
    // goes. The probe pointer is not used after this.
    pane->DeleteControl(probe);
    settle();
    EXPECT_EQ(log.size(), 2u);
}

// The font of the first item label of the pop-up menu on screen, and the menu closed; empty when
// none shows.
std::string shownMenuFont()
{
    // Stays "no menu" if no mapped menu is found. An empty string means that a menu was found but
    // its first label names no font family.
    std::string font = "no menu";
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        // GTK puts a pop-up menu into a toplevel window of its own, so the menu is looked for as
        // the child of each toplevel.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (child == nullptr || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child))
            continue;
        GList* entries = gtk_container_get_children(GTK_CONTAINER(child));
        GtkWidget* row = entries ? gtk_bin_get_child(GTK_BIN(entries->data)) : nullptr;
        GList* parts =
            row && GTK_IS_CONTAINER(row) ? gtk_container_get_children(GTK_CONTAINER(row)) : nullptr;
        font = "";
        if (parts != nullptr && GTK_IS_LABEL(parts->data))
            if (PangoAttrList* attributes = gtk_label_get_attributes(GTK_LABEL(parts->data))) {
                PangoAttrIterator* at = pango_attr_list_get_iterator(attributes);
                PangoFontDescription* description = pango_font_description_new();
                // A new iterator stands at the start of the text, so this reads the font that
                // applies to the label's first characters.
                pango_attr_iterator_get_font(at, description, nullptr, nullptr);
                // The family string belongs to the description, so it is copied into font before
                // the description is freed.
                font = pango_font_description_get_family(description)
                           ? pango_font_description_get_family(description)
                           : "";
                pango_font_description_free(description);
                pango_attr_iterator_destroy(at);
            }
        g_list_free(parts);
        g_list_free(entries);
        // Closing the menu is what lets the waiting TrackMenu call return.
        gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
    }
    // Frees the list only. The windows in it are not owned by the caller.
    g_list_free(windows);
    return font;
}

TEST_F(PaneWindow, AnOptionMenuShowsItsItemsInTheMenuFont)
{
    auto* menu = new Pane::DropDownMenu("none", pane, CRect(0, 0, 100, 20), 1);
    menu->SetItems({"Low", "High"});
    CFont font;
    ASSERT_TRUE(font.CreateFont(-20, 0, 0, 0, 400, 0, 0, 0, "Serif"));
    std::vector<std::string> seen;
    // The first pass has no menu font and expects no family on the label, the second expects
    // "Serif".
    for (CFont* menuFont : {static_cast<CFont*>(nullptr), &font}) {
        menu->SetMenuFont(menuFont);
        // Must be armed before TrackMenu, which keeps the test inside the menu until it closes.
        // The timer fires once, notes the font and closes the menu.
        g_timeout_add(
            200,
            [](gpointer data) -> gboolean {
                static_cast<std::vector<std::string>*>(data)->push_back(shownMenuFont());
                return G_SOURCE_REMOVE;
            },
            &seen);
        menu->TrackMenu(CPoint(0, 20));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"", "Serif"})) << "the theme's font, then the control's";
    // The font is a local and ends before TearDown deletes the pane, so the menu gives it up
    // first.
    menu->SetMenuFont(nullptr);
}

// Follows the vertical position through the scroll commands. With 400 units of content in a 120
// high pane, a line step is 4 and a page step is 60, half the visible height.
TEST_F(PaneWindow, ScrollingByLinesPagesAndAShrinkingExtent)
{
    pane->SetExtent(CRect(0, 0, 200, 400));
    pane->SetAutoScroll(true);
    const Pane::Wnd::ScrollBar& bar = pane->GetScrollBar(Pane::SB_VERT);
    // The range is inclusive: 400 rows run from 0 to 399.
    EXPECT_EQ(bar.max, 399);
    EXPECT_EQ(bar.page, 120);
    pane->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(pane->GetScrollPosition().y, 4);
    pane->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(pane->GetScrollPosition().y, 64);
    pane->SendMessage(WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(pane->GetScrollPosition().y, 60);
    pane->SendMessage(WM_VSCROLL, Pane::SB_BOTTOM);
    // The largest position is max less page, 399 - 120 = 279, which keeps the last page filled.
    EXPECT_EQ(pane->GetScrollPosition().y, 399 - 120);
    // The thumb position travels in the upper 16 bits. 1000 lies past the end and is limited to
    // 279.
    pane->SendMessage(WM_VSCROLL, SB_THUMBTRACK | (1000u << 16));
    EXPECT_EQ(pane->GetScrollPosition().y, 399 - 120);
    pane->SendMessage(WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(pane->GetScrollPosition().y, 279 - 60);
    pane->SendMessage(WM_VSCROLL, Pane::SB_TOP);
    EXPECT_EQ(pane->GetScrollPosition().y, 0);
    pane->SendMessage(WM_VSCROLL, SB_THUMBPOSITION | (200u << 16));
    EXPECT_EQ(pane->GetScrollPosition().y, 200);
    // The extent shrinks below the visible part: the position follows it.
    pane->SetExtent(CRect(0, 0, 200, 250));
    pane->UpdateScrollRange(-1, -1);
    // At 200 the view would reach to 320, past the new end at 250, so the position drops to 250 -
    // 120 = 130.
    EXPECT_EQ(pane->GetScrollPosition().y, 130);
    // Clicks land in content coordinates.
    new Probe(pane, CRect(0, 140, 100, 160), 1, &log);
    run(at(10, 15) + " click 1");
    // The pane is still scrolled by 130, so the click at y 15 is reported at 15 + 130 = 145,
    // inside the new control.
    EXPECT_EQ(log.front(), "1 down 1 10,145");
}

// Hears text changes and value reports of its controls.
class Owner : public Pane::Wnd
{
public:
    void OnControlTextChanged(Pane::Control*, const std::string& text) override { texts.push_back(text); }
    void OnControlChanged(Pane::Control*, double value) override { values.push_back(value); }
    std::vector<std::string> texts;
    std::vector<double> values;
};

// The same windows as the base fixture, but with a pane that records what its controls report.
class OwnedPane : public PaneWindow
{
protected:
    // Replaces the base SetUp and does not call it, because that one would create a plain pane.
    // The inherited TearDown still fits.
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        ASSERT_TRUE(host.Create("pane host", WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        // Both pointers name one object. It is deleted through pane, so owner must not be deleted
        // as well.
        pane = owner = new Owner;
        ASSERT_TRUE(pane->Create("pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 120), &host, 100));
        host.ShowWindow(SW_SHOW);
        ASSERT_TRUE(runLoopUntil([&] { return host.x11WindowId() != 0 && pane->IsWindowVisible(); }));
        settle();
    }
    Owner* owner = nullptr;
};

TEST_F(OwnedPane, InPlaceEditKeepsTheTextOnEnterAndNotOnEscape)
{
    auto* name = new Pane::Text("Cutoff", pane, CRect(10, 10, 110, 30), 5);
    name->SetInPlaceEdit(true);
    // With the old text selected, typing replaces it and does not add to it.
    name->SetEditSelectAll(true);
    // The two clicks are 60 ms apart and count as the double click that opens the editor.
    run(at(40, 20) + " click --repeat 2 --delay 60 1");
    ASSERT_NE(pane->GetInPlaceEdit(), nullptr);
    EXPECT_EQ(pane->GetInPlaceEdit()->GetWindowText(), "Cutoff");
    // The single quotes are for the shell that runs the command. They keep the blanks around the
    // word, which the Enter case needs.
    run("type '  Resonance  '");
    run("key Escape");
    EXPECT_EQ(name->GetText(), "Cutoff");
    EXPECT_TRUE(owner->texts.empty());

    run(at(40, 20) + " click --repeat 2 --delay 60 1");
    ASSERT_NE(pane->GetInPlaceEdit(), nullptr);
    run("type '  Resonance  '");
    run("key Return");
    // The blanks at both ends are gone from the stored text, and the owner hears the trimmed text
    // exactly once.
    EXPECT_EQ(name->GetText(), "Resonance");
    EXPECT_EQ(owner->texts, (std::vector<std::string>{"Resonance"}));
}

TEST_F(OwnedPane, KickButtonReleasedOutsideReportsTwo)
{
    new Pane::Button("Go", pane, CRect(10, 10, 60, 40), 1, Pane::Button::Kick);
    run(at(20, 20) + " click 1");
    run(at(30, 25) + " mousedown 1 " + at(150, 100) + " mouseup 1");
    // The click gives 1 on the press and 0 on the release. The second press gives 1 again, and its
    // release at 150,100, outside the button, gives 2.
    EXPECT_EQ(owner->values, (std::vector<double>{1, 0, 1, 2}));
}

// Tooltips by control: the control's own, its group's, the window's, and the text styles.
class TipOwner : public Pane::Wnd
{
public:
    bool GetToolTipText(Pane::Control*, std::string& text) override
    {
        // Answers for whatever control is asked about, so this text shows up wherever neither the
        // control nor its group supplied a tip.
        text = "from the window";
        return true;
    }
};

// One point per case, each over a different control, shows where the tip comes from: control,
// group, cut-off text, window.
TEST(PaneToolTips, EachStyleAndTheChain)
{
    ASSERT_TRUE(initializeUi()) << "no display";
    CWnd host;
    ASSERT_TRUE(host.Create("tips", WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    auto* pane = new TipOwner;
    ASSERT_TRUE(pane->Create("pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 100));
    auto* own = new Pane::Control(pane, CRect(0, 0, 50, 20), 1);
    own->SetToolTip("own tip");
    auto* group = new Pane::Group(pane, CRect(0, 30, 300, 60), 2);
    group->SetToolTip("group tip");
    auto* child = new Pane::Control(pane, CRect(0, 30, 50, 60), 3);
    group->AddControl(child);
    auto* plain = new Pane::Control(pane, CRect(0, 70, 50, 90), 4);
    // At 60 wide the label is cut off, so its full text becomes the tip. The next one fits into
    // its 100 and falls through to the window.
    auto* cut = new Pane::Text("A label much too long for its place", pane, CRect(0, 100, 60, 120), 5);
    auto* fits = new Pane::Text("Ok", pane, CRect(100, 100, 200, 120), 6);
    auto* both = new Pane::Text("Gain", pane, CRect(0, 130, 60, 150), 7);
    both->SetToolTip("dB");
    // With this style the tip is the control's own tip followed by its text: "dB Gain".
    both->SetAttribute("ttstyle", "controltext", 0);
    (void)own, (void)child, (void)plain, (void)cut, (void)fits;
    struct Case
    {
        CPoint at;
        bool found;
        const char* text;
    };
    const Case cases[] = {
        {{10, 10}, true, "own tip"},
        {{10, 40}, true, "group tip"},
        {{10, 80}, true, "from the window"},
        {{10, 110}, true, "A label much too long for its place"},
        {{150, 110}, true, "from the window"},
        {{10, 140}, true, "dB Gain"},
        {{250, 190}, false, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        CRect rect;
        EXPECT_EQ(pane->ToolTipAt(c.at, text, rect), c.found) << c.text;
        // Without a control under the point only the return value counts, and the text is not
        // looked at.
        if (c.found) {
            EXPECT_EQ(text, c.text);
        }
    }
    pane->DestroyWindow();
    delete pane;
    host.DestroyWindow();
}

// Child 0 is the pane itself, native children come next, and the controls follow in order of
// creation. Here native + 1 is the label, + 2 the button and + 3 the hidden control.
TEST_F(PaneWindow, AccessibleChildrenFollowTheNativeOnes)
{
    pane->SetExtent(CRect(0, 0, 200, 120));
    auto* label = new Pane::Text("Cutoff", pane, CRect(10, 10, 90, 30), 1);
    auto* button = new Pane::Button("Learn", pane, CRect(100, 10, 180, 30), 2, Pane::Button::Toggle);
    auto* hidden = new Pane::Control(pane, CRect(10, 50, 90, 70), 3);
    hidden->SetVisible(false, Pane::kMarkOnly);
    pane->SetName("Mappings");
    // Read from the pane and not written as a number, so the test does not depend on how many
    // native children there are.
    const int native = pane->GetNativeChildCount();
    EXPECT_EQ(pane->AccChildCount(), native + 3);
    std::string text;
    EXPECT_EQ(pane->AccGetText(0, Pane::Wnd::AccText::Name, text), Pane::Wnd::kAccOk);
    EXPECT_EQ(text, "Mappings");
    EXPECT_EQ(pane->AccGetText(native + 1, Pane::Wnd::AccText::Value, text), Pane::Wnd::kAccOk);
    EXPECT_EQ(text, "Cutoff");
    EXPECT_EQ(pane->AccGetText(native + 2, Pane::Wnd::AccText::Name, text), Pane::Wnd::kAccOk);
    EXPECT_EQ(text, "Button #2");
    EXPECT_EQ(pane->AccGetText(native + 2, Pane::Wnd::AccText::Description, text), Pane::Wnd::kAccOk);
    EXPECT_EQ(text, "Type 1 Button");
    // False says that the child exists but has no such text. The invalid result on the next line
    // is for an index one past the last control.
    EXPECT_EQ(pane->AccGetText(native + 2, Pane::Wnd::AccText::Help, text), Pane::Wnd::kAccFalse);
    EXPECT_EQ(pane->AccGetText(native + 4, Pane::Wnd::AccText::Name, text), Pane::Wnd::kAccInvalidArg);

    std::uint32_t state = 0;
    EXPECT_EQ(pane->AccGetState(native + 3, state), Pane::Wnd::kAccOk);
    // Compares the whole value, so no other state may be set along with it.
    EXPECT_EQ(state, Pane::Wnd::kStateInvisible);
    EXPECT_EQ(pane->AccSelect(1, native + 1), Pane::Wnd::kAccOk);
    EXPECT_EQ(pane->AccFocus(), native + 1);
    pane->AccGetState(native + 1, state);
    EXPECT_EQ(state, Pane::Wnd::kStateFocused | Pane::Wnd::kStateSelected);

    CRect where;
    ASSERT_EQ(pane->AccLocation(native + 2, where), Pane::Wnd::kAccOk);
    // 180 - 100 by 30 - 10. Only the size is fixed, since the position depends on where the window
    // manager put the host.
    EXPECT_EQ(where.Size(), CSize(80, 20));
    int hit = -1;
    EXPECT_EQ(pane->AccHitTest(CPoint(where.left + 5, where.top + 5), hit), Pane::Wnd::kAccOk);
    EXPECT_EQ(hit, native + 2);
    CPoint blank = pane->ContentToScreen(CPoint(150, 100));
    EXPECT_EQ(pane->AccHitTest(blank, hit), Pane::Wnd::kAccOk);
    // The point lies in the pane but over no control, so the pane itself is hit.
    EXPECT_EQ(hit, 0);

    int next = -1;
    EXPECT_EQ(pane->AccNavigate(Pane::Wnd::kNavNext, native + 1, next), Pane::Wnd::kAccOk);
    EXPECT_EQ(next, native + 2);
    // Walking on from the last child finds nothing, which is not an error. Hidden controls take
    // part in the walk, as the last-child check shows.
    EXPECT_EQ(pane->AccNavigate(Pane::Wnd::kNavNext, native + 3, next), Pane::Wnd::kAccFalse);
    EXPECT_EQ(pane->AccNavigate(Pane::Wnd::kNavLastChild, 0, next), Pane::Wnd::kAccOk);
    EXPECT_EQ(next, native + 3);
    EXPECT_EQ(pane->AccNavigate(Pane::Wnd::kNavLeft, native + 2, next), Pane::Wnd::kAccFalse);
    EXPECT_EQ(pane->AccNavigate(9, native + 2, next), Pane::Wnd::kAccOk);
    EXPECT_EQ(pane->AccNavigate(Pane::Wnd::kNavNext, 99, next), Pane::Wnd::kAccInvalidArg);
    (void)label, (void)button;
}

// The controls as an ATK client sees them: children of the pane's accessible after its native
// children, with their names, roles, states, bounds and focus; a hit test finds them.
TEST_F(PaneWindow, ControlsArePublishedToAtk)
{
    pane->SetExtent(CRect(0, 0, 200, 120));
    new Pane::Text("Cutoff", pane, CRect(10, 10, 90, 30), 1);
    new Pane::Button("Learn", pane, CRect(100, 10, 180, 30), 2, Pane::Button::Toggle);
    auto* hidden = new Pane::Control(pane, CRect(10, 50, 90, 70), 3);
    hidden->SetVisible(false, Pane::kMarkOnly);
    AtkObject* surface = gtk_widget_get_accessible(pane->widget());
    ASSERT_NE(surface, nullptr);
    // Taken from ATK's own count less the three controls. It is kept apart from the pane's
    // GetNativeChildCount, and each index uses the count of its own interface.
    const int native = atk_object_get_n_accessible_children(surface) - 3;
    ASSERT_GE(native, 0);

    struct Case
    {
        const char* name;
        AtkRole role;
        bool showing;
    };
    // An empty name here means that no fixed text is expected, only the same name that AccGetText
    // gives.
    const Case cases[] = {
        {"", ATK_ROLE_LABEL, true}, {"Button #2", ATK_ROLE_PUSH_BUTTON, true}, {"", ATK_ROLE_UNKNOWN, false}};
    for (int i = 0; i < 3; ++i) {
        // Returns a new reference, which is dropped at the end of the pass. The state set below
        // needs the same.
        AtkObject* child = atk_object_ref_accessible_child(surface, native + i);
        ASSERT_NE(child, nullptr) << i;
        std::string name;
        pane->AccGetText(pane->GetNativeChildCount() + 1 + i, Pane::Wnd::AccText::Name, name);
        EXPECT_STREQ(atk_object_get_name(child), name.c_str()) << i;
        if (*cases[i].name != 0) {
            EXPECT_EQ(name, cases[i].name);
        }
        EXPECT_EQ(atk_object_get_role(child), cases[i].role) << i;
        EXPECT_EQ(atk_object_get_index_in_parent(child), native + i);
        EXPECT_EQ(atk_object_get_parent(child), surface);
        AtkStateSet* states = atk_object_ref_state_set(child);
        EXPECT_EQ(atk_state_set_contains_state(states, ATK_STATE_SHOWING), cases[i].showing) << i;
        g_object_unref(states);
        g_object_unref(child);
    }

    AtkObject* button = atk_object_ref_accessible_child(surface, native + 1);
    EXPECT_STREQ(atk_object_get_description(button), "Type 1 Button");
    gint x = 0, y = 0, width = 0, height = 0;
    // The screen position found here is used again for the hit test, so that test works wherever
    // the window stands.
    atk_component_get_extents(ATK_COMPONENT(button), &x, &y, &width, &height, ATK_XY_SCREEN);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 20);
    AtkObject* hit =
        atk_component_ref_accessible_at_point(ATK_COMPONENT(surface), x + 5, y + 5, ATK_XY_SCREEN);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(atk_object_get_index_in_parent(hit), native + 1);
    g_object_unref(hit);
    EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(button)));
    // Focus set through ATK must show in the pane's own interface: the button is the second
    // control.
    EXPECT_EQ(pane->AccFocus(), pane->GetNativeChildCount() + 2);
    AtkStateSet* states = atk_object_ref_state_set(button);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_FOCUSED));
    g_object_unref(states);

    // A control that went away is reported gone, not read.
    pane->DeleteControl(hidden);
    AtkObject* gone = atk_object_ref_accessible_child(surface, native + 2);
    EXPECT_EQ(gone, nullptr);
    g_object_unref(button);
}

// The pane as the screen shows it: the back buffer's pixels.
std::uint32_t backPixel(Pane::Wnd& pane, int x, int y)
{
    // The surface belongs to the pane's device context and is not freed here. The point must lie
    // inside the buffer, as nothing checks it.
    cairo_surface_t* surface = cairo_get_target(pane.BackDC()->context());
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride counts bytes, so the row is found on the byte pointer and x then steps in 32-bit
    // pixels. The mask drops the top byte and leaves 0xRRGGBB.
    return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x] &
           0xFFFFFF;
}

TEST_F(PaneWindow, RepaintsDirtyControlsOverTheKeptBuffer)
{
    pane->SetBkColor(RGB(0, 0, 255));
    auto* red = new Pane::Control(pane, CRect(10, 10, 50, 50), 1);
    red->SetBgColor(RGB(255, 0, 0), Pane::kRedraw);
    auto* green = new Pane::Control(pane, CRect(30, 30, 70, 70), 2);
    green->SetBgColor(RGB(0, 255, 0), Pane::kRedraw);
    pane->InvalidateArea(nullptr, Pane::kRedrawErase);
    // The back buffer may not exist until the first paint, so it is tested before any pixel is
    // read.
    ASSERT_TRUE(
        runLoopUntil([&] { return pane->BackDC() != nullptr && !red->IsDirty() && !green->IsDirty(); }));
    settle();
    // 5,5 lies outside both controls, 20,20 in the red one only, and 40,40 in their overlap from
    // 30 to 50.
    EXPECT_EQ(backPixel(*pane, 5, 5), 0x0000FFu);
    EXPECT_EQ(backPixel(*pane, 20, 20), 0xFF0000u);
    EXPECT_EQ(backPixel(*pane, 40, 40), 0x00FF00u);  // the later control lies on top
    // Hiding the top control redraws what lay behind it.
    green->SetVisible(false, Pane::kRedrawErase);
    ASSERT_TRUE(runLoopUntil([&] { return backPixel(*pane, 40, 40) == 0xFF0000u; }));
    // 60,60 was covered by the green control alone, so the pane's own background has to come back
    // there.
    EXPECT_EQ(backPixel(*pane, 60, 60), 0x0000FFu);
    // A mark-only change is painted by the timer.
    pane->StartTimer(20);
    red->SetBgColor(RGB(255, 255, 0), Pane::kMarkOnly);
    // Read before the loop runs again: marking alone has not touched the buffer, and the new
    // colour appears once the timer has fired.
    EXPECT_EQ(backPixel(*pane, 20, 20), 0xFF0000u);
    ASSERT_TRUE(runLoopUntil([&] { return backPixel(*pane, 20, 20) == 0xFFFF00u; }));
    EXPECT_GE(pane->BackBufferSize().cx, 200);
}

}  // namespace
