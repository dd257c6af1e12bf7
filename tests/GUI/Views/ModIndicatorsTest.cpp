// The modulation indicators: the range line with its clip marks and live tick, and the handle
// whose drag and clicks edit the modulation as kinds 1 to 3.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Views/ModIndicators.h"

#include <gtest/gtest.h>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;
using view_test::LogListener;

namespace {

constexpr CColor kBlue{0, 0, 255, 255};
constexpr CColor kRed{255, 0, 0, 255};
constexpr CColor kTick{200, 200, 200, 255};

struct ColourPage : LogListener
{
    ColourPage()
    {
        colours["ArcBlu"] = kBlue;
        colours["kMyRedCColor"] = kRed;
        colours["kMyWhiteCColor"] = kTick;
    }
};

// The lines drawn in one colour, as "x0,y0-x1,y1".
std::vector<std::string> linesIn(CView& view, const CColor& colour)
{
    RecordingDrawContext context(CRect(0, 0, 200, 200));
    view.draw(&context);
    std::vector<std::string> lines;
    for (const auto& record : context.recordsOf(DrawRecord::Op::Line))
        if (record.color == colour) {
            char text[64];
            std::snprintf(text, sizeof(text), "%g,%g-%g,%g", record.points[0].x, record.points[0].y,
                          record.points[1].x, record.points[1].y);
            lines.emplace_back(text);
        }
    return lines;
}

}  // namespace

TEST(ModIndicators, LineShowsTheClippedRangeAndTheLiveValue)
{
    struct Case
    {
        const char* what;
        bool vertical;
        float value, amount;
        bool bipolar;
        std::vector<std::string> range;
        std::vector<std::string> marks;
    };
    // Vertical views 10 × 100, horizontal ones 100 × 10, at the origin.
    const Case cases[] = {
        {"clipped at the top", true, 0.8f, 0.5f, false, {"5,0-5,20"}, {"5,0-5,1"}},
        {"bipolar", true, 0.8f, 0.5f, true, {"5,0-5,45"}, {"5,0-5,1"}},
        {"negative amount", true, 0.2f, -0.5f, false, {"5,80-5,100"}, {"5,100-5,99"}},
        {"horizontal grows leftwards", false, 0.25f, 0.5f, false, {"25,5-75,5"}, {}},
    };
    for (const auto& c : cases) {
        ColourPage page;
        ModLine line(c.vertical ? CRect(0, 0, 10, 100) : CRect(0, 0, 100, 10), &page, 1);
        line.setVertical(c.vertical);
        line.setValue(c.value);
        line.setModulationDisplay(c.amount, 0.f, c.bipolar, false);
        line.setModulationState(1);
        EXPECT_EQ(linesIn(line, kBlue), c.range) << c.what;
        EXPECT_EQ(linesIn(line, kRed), c.marks) << c.what;
        EXPECT_TRUE(linesIn(line, kTick).empty()) << c.what;
    }
    ColourPage page;
    ModLine line(CRect(0, 0, 10, 100), &page, 1);
    line.setDisplayValue(0.f);
    EXPECT_EQ(linesIn(line, kTick), std::vector<std::string>{"0,100-10,100"});
    EXPECT_TRUE(linesIn(line, kBlue).empty()) << "no range without the selected source";
    line.setModulationState(0);
    line.setDirty(false);
    line.setModulationDisplay(0.f, 0.f, false, false);
    EXPECT_FALSE(line.isDirty()) << "an unchanged display is no change";
}

TEST(ModIndicators, HandleDragsTheAmountAndClicksToggleBipolarAndBypass)
{
    FrameHarness harness({100., 400.});
    ColourPage page;
    auto* arc = harness.add(new MiniModArc(CRect(10, 300, 30, 320), &page, 1));
    arc->setBackground(renderBitmapOffscreen({20., 40.}, 1., [](CDrawContext&) {}));
    arc->setModulationDisplay(-1.f, 0.f, false, false);
    arc->setModulationState(1);
    harness.drag({20, 310}, {20, 310 - 228}, 4);
    EXPECT_FLOAT_EQ(arc->getValue(), 1.f) << "228 pixels take the amount from -1 to 1";
    EXPECT_EQ(page.log.text.substr(0, 6), "begin ");
    EXPECT_EQ(page.log.text.substr(page.log.text.size() - 8), "k1:1 end") << page.log.text;

    page.log.text.clear();
    arc->setModulationDisplay(0.5f, 0.f, false, false);
    harness.click({20, 310}, MouseButton::Left, Modifiers{ModifierKey::Shift, ModifierKey::Alt});
    EXPECT_EQ(page.log.text, "begin k2:1 end");
    EXPECT_TRUE(arc->isModulationBipolar());
    page.log.text.clear();
    harness.click({20, 310}, MouseButton::Left, Modifiers{ModifierKey::Control, ModifierKey::Alt});
    EXPECT_EQ(page.log.text, "begin k3:1 end");

    // Only other sources, drawn only for the selected one: nothing drawn, no clicks taken.
    arc->setOnlyDrawSelected(true);
    arc->setModulationState(2);
    RecordingDrawContext context(CRect(0, 0, 100, 400));
    arc->draw(&context);
    EXPECT_TRUE(context.getRecords().empty());
    page.log.text.clear();
    EXPECT_FALSE(harness.mouseDown({20, 310}).consumed);
    harness.mouseUp({20, 310});
    EXPECT_EQ(page.log.text, "");
}
