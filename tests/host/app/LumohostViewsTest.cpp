// The main window's parameter view in a shown window, with a plug-in interface of the test: the
// list, the inverted slider and a slider drag made with xdotool.
#include "host/app/lumohost/EffectViews.h"
#include "host/app/lumohost/FrameBars.h"
#include "host/binding/PlugIF.h"
#include "KeyboardFixture.h"
#include "host/resources/HostResources.h"
#include "host/ui/App.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace lumohostviewstest {

// Three parameters with names, texts and values.
class ParameterPlugIF : public CPlugIF
{
public:
    // The count follows the vector, so a test that resizes values changes how many parameters the
    // view finds.
    int GetNumParams() override { return static_cast<int>(values.size()); }
    bool GetParamName(int index, char* text) override
    {
        static const char* const names[] = {"Cutoff", "Resonance", "Drive"};
        // The remainder keeps the lookup inside the three names. The copy is unbounded, so the
        // caller's buffer must hold at least 10 bytes, "Resonance" and its terminator.
        std::strcpy(text, names[index % 3]);
        return true;
    }
    int GetParamDisplay(int index, char* text) override
    {
        // The value is shown as a whole percentage: 0.25 becomes "25". An index past the end makes
        // at() throw instead of reading stray memory.
        std::snprintf(text, 32, "%.0f", values.at(static_cast<size_t>(index)) * 100);
        return 1;
    }
    int GetParamLabel(int index, char* text) override
    {
        // Only the first parameter has a unit, which gives the tests one text with a label, "25
        // %".
        std::strcpy(text, index == 0 ? "%" : "");
        return 1;
    }
    double GetParameter(int index) override { return values.at(static_cast<size_t>(index)); }
    int SetParameter(int index, double value) override
    {
        // The plug-in keeps its values in steps of 0.1.
        values.at(static_cast<size_t>(index)) = std::round(value * 10) / 10;
        // Counting the writes lets a test tell a slider that reached the plug-in from one that
        // only moved on screen.
        ++sets;
        return 1;
    }
    // Only the automation question gets the answer the test has chosen; any other question gets 0.
    int CanDo(const char* text) override { return std::strcmp(text, "canBeAutomated") == 0 ? automation : 0; }

    // 0.25 is deliberately no multiple of 0.1: SetParameter would turn it into 0.3, so a text of
    // "0.250000" also shows that opening the view wrote nothing back.
    std::vector<double> values{0.25, 0.5, 0.0};
    int automation = 1;
    int sets = 0;
};

// Holds a window, the plug-in interface and the view on it. SetUp makes only the window; each test
// calls show() itself, so it can change plugIF before the view first asks it anything.
class ParmViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        ASSERT_TRUE(window.Create("parameters", WS_VISIBLE,
                                  CRect(0, 0, CEffectParmView::kFormSize.cx, CEffectParmView::kFormSize.cy),
                                  nullptr, 0));
    }
    void TearDown() override
    {
        // The view is still null when SetUp failed or show() was not reached, since TearDown runs
        // in those cases too. The child window goes before its parent.
        if (view)
            view->DestroyWindow();
        window.DestroyWindow();
    }
    void show()
    {
        view = std::make_unique<CEffectParmView>(&plugIF);
        ASSERT_TRUE(view->CreateView(&window));
        window.ShowWindow(SW_SHOW);
        // The X11 id exists only once the window is realized, and the drag test passes it to
        // xdotool.
        ASSERT_TRUE(
            testsupport::runLoopUntil([&] { return window.x11WindowId() != 0 && window.IsWindowVisible(); }));
        // The condition never holds, so the second argument alone ends this call and the result
        // carries no meaning.
        testsupport::runLoopUntil([] { return false; }, 0);
    }
    // This and the two accessors below need show() to have run, as the controls belong to the view
    // it creates.
    std::string text(int id) const { return view->GetDlgItem(id)->GetWindowText(); }
    CListBox& list() const { return *dynamic_cast<CListBox*>(view->GetDlgItem(CEffectParmView::kList)); }
    CSliderCtrl& slider() const
    {
        return *dynamic_cast<CSliderCtrl*>(view->GetDlgItem(CEffectParmView::kSlider));
    }

    // Members are destroyed in reverse order, so the view goes first, while the interface and the
    // window it was given still exist.
    CWnd window;
    ParameterPlugIF plugIF;
    std::unique_ptr<CEffectParmView> view;
};

}  // namespace lumohostviewstest

using lumohostviewstest::ParmViewTest;

// Checks the view's first fill, its conversion between value and slider position, a refill after
// the list has shrunk, and single changes reported by the plug-in.
TEST_F(ParmViewTest, ListSliderAndValueTexts)
{
    show();
    ASSERT_EQ(list().GetCount(), 3);
    std::string line;
    list().GetText(1, line);
    EXPECT_EQ(line, "01: Resonance");
    EXPECT_EQ(list().GetCurSel(), 0);
    // The slider is inverted over 0..65535: (1 - 0.25) * 65535 = 49151.25, rounded to 49151.
    EXPECT_EQ(slider().GetPos(), 49151);
    EXPECT_EQ(text(CEffectParmView::kValueText), "25 %");
    EXPECT_EQ(text(CEffectParmView::kValueNumber), "0.250000");
    EXPECT_TRUE(slider().IsWindowEnabled());
    // Values outside 0..1 are clamped before the inversion, so 7.0 lands where 1.0 does and -1.0
    // where 0.0 does.
    EXPECT_EQ(CEffectParmView::SliderPosition(1.0), 0);
    EXPECT_EQ(CEffectParmView::SliderPosition(7.0), 0);
    EXPECT_EQ(CEffectParmView::SliderPosition(-1.0), 65535);
    EXPECT_DOUBLE_EQ(CEffectParmView::SliderValue(0), 1.0);

    // A refill with the selection beyond the list selects the first line.
    list().SetCurSel(2);
    // Removing the third parameter while its line is selected leaves the selection pointing at
    // nothing until the refill.
    plugIF.values.resize(2);
    view->RefreshAll();
    EXPECT_EQ(list().GetCount(), 2);
    EXPECT_EQ(list().GetCurSel(), 0);
    // A change of another parameter leaves the texts; one of the selected shows.
    plugIF.values[1] = 0.9;
    view->ParameterChanged(1);
    EXPECT_EQ(text(CEffectParmView::kValueNumber), "0.250000");
    plugIF.values[0] = 0.75;
    view->ParameterChanged(0);
    EXPECT_EQ(text(CEffectParmView::kValueNumber), "0.750000");
    // (1 - 0.75) * 65535 = 16383.75, which rounds up; together with 49151 above this shows
    // rounding to the nearest position.
    EXPECT_EQ(slider().GetPos(), 16384);
}

TEST_F(ParmViewTest, APlugInThatRefusesAutomationKeepsTheSliderDisabled)
{
    // This has to precede show(), because the view does not exist before it and the slider's state
    // is checked straight after.
    plugIF.automation = -1;
    show();
    EXPECT_FALSE(slider().IsWindowEnabled());
}

// Presses the real mouse button on the slider, pulls it to the top and follows the value into the
// plug-in and back into the texts.
TEST_F(ParmViewTest, DraggingTheSliderToTheTopSetsTheValueOne)
{
    show();
    GtkWidget* scale = slider().widget();
    // GTK assigns a real height only when it lays the window out; coordinates computed earlier
    // would miss the slider.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return gtk_widget_get_allocated_height(scale) > 50; }));
    GtkAllocation area;
    gtk_widget_get_allocation(scale, &area);
    gint x = 0, y = 0, top = 0;
    // The start is three quarters down because the value 0.25 puts the inverted slider's thumb
    // there: 49151 of 65535. The result is in the window's coordinates, which xdotool's --window
    // option expects.
    gtk_widget_translate_coordinates(scale, window.widget(), area.width / 2, area.height * 3 / 4, &x, &y);
    // Only the height differs from the first point, so x comes out the same and the drag is
    // vertical.
    ASSERT_TRUE(gtk_widget_translate_coordinates(scale, window.widget(), area.width / 2, 0, &x, &top));
    const std::string id = std::to_string(window.x11WindowId());
    // The main loop must run while xdotool works, as this same program handles the events. The
    // pauses keep press, motion and release apart, and top + 1 stays just inside the widget.
    keyboardtest::runWhileLooping("xdotool mousemove --sync --window " + id + " " + std::to_string(x) + " " +
                                  std::to_string(y) + " mousedown 1 sleep 0.1 mousemove --sync --window " +
                                  id + " " + std::to_string(x) + " " + std::to_string(top + 1) +
                                  " sleep 0.1 mouseup 1");
    // The exact number of writes depends on how many motion events arrive, so only their presence
    // is checked.
    EXPECT_GT(plugIF.sets, 0);
    // The plug-in's steps of 0.1 absorb a small miss: a slider value of 0.96 would also be stored
    // as 1.0.
    EXPECT_DOUBLE_EQ(plugIF.values[0], 1.0);
    // Read back through the interface after letting go.
    EXPECT_EQ(text(CEffectParmView::kValueNumber), "1.000000");
    EXPECT_EQ(slider().GetPos(), 0);
}

// Drives the tempo field through three callbacks in place of an engine: whether it runs, where a
// new tempo goes, and the request to rewrite the field. A click opens the editor, and closing the
// editor hands its entry over.
TEST(TempoFieldTest, ClickOpensTheEditorWhoseEntrySetsTheTempo)
{
    ASSERT_TRUE(initializeUi()) << "no display";
    CWnd bar;
    ASSERT_TRUE(bar.Create("tempo", WS_VISIBLE, CRect(0, 0, 200, 30), nullptr, 0));
    CClockDisp field;
    ASSERT_TRUE(field.CreateControl("92.5 bpm", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_CENTER,
                                    CRect(10, 4, 90, 26), &bar, 32805));
    bool running = false;
    std::vector<double> tempos;
    int refreshes = 0;
    // The callbacks hold references to the locals above, so the field must not call them after
    // this test's scope ends.
    field.SetEngine(
        {[&] { return running; }, [&](double bpm) { tempos.push_back(bpm); }, [&] { ++refreshes; }});
    bar.ShowWindow(SW_SHOW);
    testsupport::runLoopUntil([&] { return bar.IsWindowVisible(); });

    // Stopped: a click does nothing.
    field.OnClicked();
    EXPECT_EQ(field.editor(), nullptr);

    running = true;
    field.OnClicked();
    ASSERT_NE(field.editor(), nullptr);
    // The editor starts with the number alone, without the field's " bpm".
    EXPECT_EQ(field.editor()->GetWindowText(), "92.5");
    // A wheel notch is 120, so 360 is three notches; they take 92.5 to the whole number 95.
    field.editor()->Wheel(360, false);
    EXPECT_EQ(field.editor()->GetWindowText(), "95");
    field.CloseEditor();
    EXPECT_EQ(field.editor(), nullptr);
    EXPECT_EQ(tempos, std::vector<double>{95.0});
    EXPECT_EQ(refreshes, 1);

    // Entries outside 1..280 are dropped; the field is rewritten all the same.
    for (const char* entry : {"0", "abc", "1e9"}) {
        // Closing removed the previous editor, so each entry needs a click of its own. "0" lies
        // below the range, "abc" is no number and "1e9" lies above it.
        field.OnClicked();
        ASSERT_NE(field.editor(), nullptr);
        field.editor()->SetWindowText(entry);
        field.CloseEditor();
    }
    // Both counts include the first edit: still the one tempo, but 1 + 3 = 4 refreshes.
    EXPECT_EQ(tempos.size(), 1u);
    EXPECT_EQ(refreshes, 4);
    field.DestroyWindow();
    bar.DestroyWindow();
}

namespace lumohostviewstest {

// The colour a label's text is drawn in, as "rgb(r,g,b)".
std::string labelColour(GtkWidget* field)
{
    // The field is a container whose single child is the label, and the text colour is resolved on
    // that child.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(field));
    GdkRGBA colour{};
    gtk_style_context_get_color(gtk_widget_get_style_context(label), GTK_STATE_FLAG_NORMAL, &colour);
    // GDK allocates this string, so it is copied before being freed. An opaque colour is printed
    // as "rgb(...)", a translucent one as "rgba(...)".
    char* text = gdk_rgba_to_string(&colour);
    std::string result = text;
    g_free(text);
    return result;
}

}  // namespace lumohostviewstest

// A toolbar's text field takes the theme's colours of the toolbar's flat buttons, again after a
// change of theme; without themes it keeps the plain label colours.
TEST(ToolBarTextTest, TakesTheColoursOfTheToolbarsButtons)
{
    ASSERT_TRUE(initializeUi()) << "no display";
    GtkCssProvider* theme = gtk_css_provider_new();
    // The rule names flat buttons only, so a label can show this red only if the field has taken
    // it over from them.
    gtk_css_provider_load_from_data(theme, "button.flat { color: rgb(200,0,0); }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(theme),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    CWnd bar;
    ASSERT_TRUE(bar.Create("toolbar", WS_VISIBLE, CRect(0, 0, 200, 30), nullptr, 0));
    GtkWidget* button = gtk_button_new_with_label("B");
    // Without relief GTK gives the button the style class "flat", which the rule above selects.
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_fixed_put(GTK_FIXED(bar.childContainer()), button, 100, 2);
    gtk_widget_show(button);

    CXPToolBarStatic themed;
    ASSERT_TRUE(themed.CreateControl("120 bpm", WS_CHILD | WS_VISIBLE, CRect(10, 4, 90, 26), &bar, 32805));
    // The switch is static and so applies to the whole class. Only the second field is created
    // while it is off, and that field is expected to stay plain after it is on again.
    CXPToolBarStatic::SetThemed(false);
    CXPToolBarStatic plain;
    ASSERT_TRUE(plain.CreateControl("0:00", WS_CHILD | WS_VISIBLE, CRect(10, 4, 90, 26), &bar, 32806));
    CXPToolBarStatic::SetThemed(true);
    bar.ShowWindow(SW_SHOW);
    testsupport::runLoopUntil([&] { return bar.IsWindowVisible(); });
    EXPECT_EQ(lumohostviewstest::labelColour(themed.widget()), "rgb(200,0,0)");
    // The plain colour depends on the desktop's theme, so the test can only say which colour it is
    // not.
    EXPECT_NE(lumohostviewstest::labelColour(plain.widget()), "rgb(200,0,0)");

    // Loading into the same provider replaces its earlier rule, which is the change of theme.
    gtk_css_provider_load_from_data(theme, "button.flat { color: rgb(0,120,0); }", -1, nullptr);
    // The wait's result is ignored on purpose: the comparison after it fails with the actual
    // colour in its message.
    testsupport::runLoopUntil(
        [&] { return lumohostviewstest::labelColour(themed.widget()) == "rgb(0,120,0)"; });
    EXPECT_EQ(lumohostviewstest::labelColour(themed.widget()), "rgb(0,120,0)");

    themed.DestroyWindow();
    plain.DestroyWindow();
    bar.DestroyWindow();
    // The provider applies to the whole screen; left in place, it would colour the flat buttons of
    // later tests in this process.
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(theme));
    g_object_unref(theme);
}

namespace lumohostviewstest {

// Counts the display updates that reach the view.
class CountingGuiView : public CEffectGuiView
{
public:
    using CEffectGuiView::CEffectGuiView;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The command is counted on its way through and still reaches the base class, so the view
        // behaves as usual.
        if (message == WM_COMMAND && LOWORD(wParam) == 32808)
            ++updates;
        return CEffectGuiView::WindowProc(message, wParam, lParam);
    }
    int updates = 0;
};

}  // namespace lumohostviewstest

// Puts an 800 x 600 editor into a 600 x 400 view and follows GTK's scroll adjustments and the
// editor's window position, then counts the messages that requests for a display update produce.
TEST(GuiViewTest, ScrollsALargerEditorAndGroupsDisplayUpdates)
{
    ASSERT_TRUE(initializeUi()) << "no display";
    CWnd window;
    ASSERT_TRUE(window.Create("editor", WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
    CPlugIF plugIF;
    lumohostviewstest::CountingGuiView view(&plugIF);
    ASSERT_TRUE(view.CreateView(&window, CSize(800, 600)));
    view.MoveWindow(0, 0, 600, 400);
    ASSERT_NE(view.EditorParentId(), 0u);
    window.ShowWindow(SW_SHOW);
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(view.widget());
    GtkAdjustment* horizontal = gtk_scrolled_window_get_hadjustment(scrolled);
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(scrolled);
    // The adjustment's upper bound is the full scrollable width; it becomes the editor's 800 only
    // after layout, so the loop has to run first.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return gtk_adjustment_get_upper(horizontal) == 800; }));
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return gtk_adjustment_get_upper(vertical) == 600; }));
    // The editor's area shows through a page smaller than the view by the scroll bars.
    EXPECT_LE(gtk_adjustment_get_page_size(horizontal), 600);
    EXPECT_LE(gtk_adjustment_get_page_size(vertical), 400);
    // Fully right: the editor's last column is at the view's right edge.
    GtkWidget* layout = gtk_bin_get_child(GTK_BIN(scrolled));
    // This inner window carries the editor and moves as the view scrolls, so its position tells
    // the real offset.
    GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(layout));
    // GTK limits the value to upper minus page size, so asking for the upper bound reaches the
    // right end. With a page of 600 that is 200, and the inner window stands at -200.
    gtk_adjustment_set_value(horizontal, gtk_adjustment_get_upper(horizontal));
    testsupport::runLoopUntil([] { return false; }, 0);
    gint x = 0, y = 0;
    gdk_window_get_position(bin, &x, &y);
    const int page = static_cast<int>(gtk_adjustment_get_page_size(horizontal));
    EXPECT_EQ(x, page - 800);
    // A larger view moves the editor back: no empty space on the right.
    view.MoveWindow(0, 0, 700, 400);
    window.MoveWindow(0, 0, 700, 400);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return gtk_adjustment_get_page_size(horizontal) > page; }));
    testsupport::runLoopUntil([] { return false; }, 0);
    gdk_window_get_position(bin, &x, &y);
    // With a page of 700, an old offset of -200 would end the editor at 600 and leave 100 pixels
    // empty, so x must rise to at least -100. It stays negative because 800 is still wider than
    // the page.
    EXPECT_GE(x + 800, static_cast<int>(gtk_adjustment_get_page_size(horizontal))) << x;
    EXPECT_LT(x, 0);

    // Two requests before the loop runs give one update; a later one another.
    view.PostUpdateDisplay();
    view.PostUpdateDisplay();
    pumpPendingMessages();
    EXPECT_EQ(view.updates, 1);
    // This request must count again: the grouping may only last until the pending update has been
    // delivered.
    view.PostUpdateDisplay();
    pumpPendingMessages();
    EXPECT_EQ(view.updates, 2);
    view.DestroyWindow();
    window.DestroyWindow();
}

// Sets up a status bar with an owner-drawn meter pane, gives it the full level and checks that
// drawing lowers the bar by one step.
TEST(LevelMeterPaneTest, TheMeterPaneDrawsItsBarAndFalls)
{
    ASSERT_TRUE(initializeUi()) << "no display";
    registerHostResources();
    CWnd window;
    ASSERT_TRUE(window.Create("meter", WS_VISIBLE, CRect(0, 0, 500, 30), nullptr, 0));
    CMyStatusBar bar;
    ASSERT_TRUE(bar.Create(&window));
    bar.MoveWindow(0, 0, 500, 24);
    static const UINT panes[] = {0, 32803, 32811};
    ASSERT_TRUE(bar.SetIndicators(panes, 3));
    UINT id = 0, style = 0;
    int width = 0;
    // The pane is read first so that only the owner-draw flag is added, while its id and width
    // stay as they were.
    bar.GetPaneInfo(CMyStatusBar::kMeterPane, id, style, width);
    bar.SetPaneInfo(CMyStatusBar::kMeterPane, id, style | SBT_OWNERDRAW, width);
    bar.SetMeterLook(0xA0FFA0, 0x6060FF, 34);
    window.ShowWindow(SW_SHOW);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return window.IsWindowVisible(); }));
    testsupport::runLoopUntil([] { return false; }, 0);

    bar.SetLevelText("0.0 dB");
    bar.SetLevel(1.0f);
    // The loop has not run since the level was set, so nothing has been drawn and the bar is still
    // full.
    EXPECT_FLOAT_EQ(bar.meter().fraction(), 1.0f);
    // Drawn once, the bar has fallen by a step.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return bar.meter().fraction() < 1.0f; }));
    // One step is 1/34, leaving about 0.971. A second step before the check would give 0.941 and
    // fail.
    EXPECT_NEAR(bar.meter().fraction(), 1.0f - 1.0f / 34, 1e-5);
    bar.DestroyWindow();
    window.DestroyWindow();
}
