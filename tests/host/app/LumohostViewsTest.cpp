// The main window's parameter view in a shown window, with a plug-in interface of the test: the
// list, the inverted slider and a slider drag made with xdotool.
#include "host/app/lumohost/EffectViews.h"
#include "host/binding/PlugIF.h"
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
    int GetNumParams() override { return static_cast<int>(values.size()); }
    bool GetParamName(int index, char* text) override
    {
        static const char* const names[] = {"Cutoff", "Resonance", "Drive"};
        std::strcpy(text, names[index % 3]);
        return true;
    }
    int GetParamDisplay(int index, char* text) override
    {
        std::snprintf(text, 32, "%.0f", values.at(static_cast<size_t>(index)) * 100);
        return 1;
    }
    int GetParamLabel(int index, char* text) override
    {
        std::strcpy(text, index == 0 ? "%" : "");
        return 1;
    }
    double GetParameter(int index) override { return values.at(static_cast<size_t>(index)); }
    int SetParameter(int index, double value) override
    {
        // The plug-in keeps its values in steps of 0.1.
        values.at(static_cast<size_t>(index)) = std::round(value * 10) / 10;
        ++sets;
        return 1;
    }
    int CanDo(const char* text) override { return std::strcmp(text, "canBeAutomated") == 0 ? automation : 0; }

    std::vector<double> values{0.25, 0.5, 0.0};
    int automation = 1;
    int sets = 0;
};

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
        if (view)
            view->DestroyWindow();
        window.DestroyWindow();
    }
    void show()
    {
        view = std::make_unique<CEffectParmView>(&plugIF);
        ASSERT_TRUE(view->CreateView(&window));
        window.ShowWindow(SW_SHOW);
        ASSERT_TRUE(
            testsupport::runLoopUntil([&] { return window.x11WindowId() != 0 && window.IsWindowVisible(); }));
        testsupport::runLoopUntil([] { return false; }, 0);
    }
    std::string text(int id) const { return view->GetDlgItem(id)->GetWindowText(); }
    CListBox& list() const { return *dynamic_cast<CListBox*>(view->GetDlgItem(CEffectParmView::kList)); }
    CSliderCtrl& slider() const
    {
        return *dynamic_cast<CSliderCtrl*>(view->GetDlgItem(CEffectParmView::kSlider));
    }

    CWnd window;
    ParameterPlugIF plugIF;
    std::unique_ptr<CEffectParmView> view;
};

// Runs a shell command while the main loop goes on, then lets its events arrive.
void runCommandWhileLooping(const std::string& command)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        done = true;
    });
    testsupport::runLoopUntil([&] { return done.load(); }, 20);
    worker.join();
    testsupport::runLoopUntil([] { return false; }, 0);
}

}  // namespace lumohostviewstest

using lumohostviewstest::ParmViewTest;

TEST_F(ParmViewTest, ListSliderAndValueTexts)
{
    show();
    ASSERT_EQ(list().GetCount(), 3);
    std::string line;
    list().GetText(1, line);
    EXPECT_EQ(line, "01: Resonance");
    EXPECT_EQ(list().GetCurSel(), 0);
    EXPECT_EQ(slider().GetPos(), 49151);
    EXPECT_EQ(text(CEffectParmView::kValueText), "25 %");
    EXPECT_EQ(text(CEffectParmView::kValueNumber), "0.250000");
    EXPECT_TRUE(slider().IsWindowEnabled());
    EXPECT_EQ(CEffectParmView::SliderPosition(1.0), 0);
    EXPECT_EQ(CEffectParmView::SliderPosition(7.0), 0);
    EXPECT_EQ(CEffectParmView::SliderPosition(-1.0), 65535);
    EXPECT_DOUBLE_EQ(CEffectParmView::SliderValue(0), 1.0);

    // A refill with the selection beyond the list selects the first line.
    list().SetCurSel(2);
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
    EXPECT_EQ(slider().GetPos(), 16384);
}

TEST_F(ParmViewTest, APlugInThatRefusesAutomationKeepsTheSliderDisabled)
{
    plugIF.automation = -1;
    show();
    EXPECT_FALSE(slider().IsWindowEnabled());
}

TEST_F(ParmViewTest, DraggingTheSliderToTheTopSetsTheValueOne)
{
    show();
    GtkWidget* scale = slider().widget();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return gtk_widget_get_allocated_height(scale) > 50; }));
    GtkAllocation area;
    gtk_widget_get_allocation(scale, &area);
    gint x = 0, y = 0, top = 0;
    gtk_widget_translate_coordinates(scale, window.widget(), area.width / 2, area.height * 3 / 4, &x, &y);
    ASSERT_TRUE(gtk_widget_translate_coordinates(scale, window.widget(), area.width / 2, 0, &x, &top));
    const std::string id = std::to_string(window.x11WindowId());
    lumohostviewstest::runCommandWhileLooping(
        "xdotool mousemove --sync --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
        " mousedown 1 sleep 0.1 mousemove --sync --window " + id + " " + std::to_string(x) + " " +
        std::to_string(top + 1) + " sleep 0.1 mouseup 1");
    EXPECT_GT(plugIF.sets, 0);
    EXPECT_DOUBLE_EQ(plugIF.values[0], 1.0);
    // Read back through the interface after letting go.
    EXPECT_EQ(text(CEffectParmView::kValueNumber), "1.000000");
    EXPECT_EQ(slider().GetPos(), 0);
}
