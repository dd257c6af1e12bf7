// The compressor meter alone: its zones and hit test, drags and their scales, group drags, the
// switches, hover tags, modulation-source drops and both drawings.
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/FX/CompMeter.h"
#include "tests/GUI/Views/LogListener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace comp_meter_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

// The page stand-in: logs the meter's edits as "begin 18", "18:0.75", "end 18".
struct EditLog : IControlListener
{
    // Words are joined by single spaces with none in front, so a test can compare a whole gesture
    // as one string, and clearing the text starts a new one.
    std::string text;
    void add(const std::string& word) { text += (text.empty() ? "" : " ") + word; }
    void valueChanged(CControl* control) override
    {
        auto& meter = dynamic_cast<CompMeter&>(*control);
        char entry[40];
        // %g drops trailing zeros and keeps six significant digits, so 1.0 logs as "1" and a float
        // 0.3 as "0.3", without its rounding error.
        std::snprintf(entry, sizeof(entry), "%d:%g", meter.getEditParam(), meter.getEditValue());
        add(entry);
    }
    void controlBeginEdit(CControl* control) override
    {
        // The id is read from the meter during the call, so the meter must set its edit parameter
        // before it opens the edit and keep it until the edit has closed.
        add("begin " + std::to_string(dynamic_cast<CompMeter&>(*control).getEditParam()));
    }
    void controlEndEdit(CControl* control) override
    {
        add("end " + std::to_string(dynamic_cast<CompMeter&>(*control).getEditParam()));
    }
};

struct Page : view_test::LogListener
{
    EditLog edits;
    IControlListener* getSubController() override { return &edits; }
};

// A 240 × 60 meter: rows of 20 px (band 2 on top), 3 px per dB from −80 dB at x = 0.
struct CompMeterTest : ::testing::Test
{
    CompMeterTest()
    {
        meter = makeOwned<CompMeter>(CRect(0, 0, 240, 60), &page, 1002);
        meter->multiband = true;
        meter->thresholds = {-20.f, -20.f, -20.f};
        // Dead bands of 0: the lower thresholds at −23 dB (x = 171).
    }
    // Band 2 is the top row, so the order is reversed: bands 0, 1 and 2 have their centres at y =
    // 50, 30 and 10.
    static double rowY(int32_t band) { return (2 - band) * 20. + 10.; }
    CMouseEventResult press(double x, double y, int32_t modifiers = 0)
    {
        CPoint where(x, y);
        return meter->onMouseDown(where, CButtonState(kLButton | modifiers));
    }
    void drag(double x, double y, int32_t modifiers = 0)
    {
        CPoint where(x, y);
        meter->onMouseMoved(where, CButtonState(kLButton | modifiers));
    }
    void release()
    {
        // The button comes up at (0, 0), far from the last drag point; the expected logs therefore
        // also show that letting go sends no further value.
        CPoint where;
        meter->onMouseUp(where, CButtonState());
    }

    // Declared before the meter, which is given its address, so that it is destroyed after the
    // meter.
    Page page;
    SharedPointer<CompMeter> meter;
};

TEST_F(CompMeterTest, HitTestFindsZonesAndRows)
{
    struct Case
    {
        double x, y;
        int32_t param, group;
    };
    // The expected id is a family's first id plus the band: 21 left of x = 171, 8 from 171 up to
    // the threshold at 180, 18 beyond it. The group is that first id alone. Half a pixel below the
    // row's top edge the 8 family wins, even at x = 10.
    const Case cases[] = {
        {10., rowY(0), 21, 21},  {200., rowY(0), 18, 18}, {175., rowY(1), 9, 8}, {10., rowY(2), 23, 21},
        {239., rowY(2), 20, 18}, {10., 0.5, 10, 8},       {171., rowY(0), 8, 8}, {170., rowY(0), 21, 21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meter->hitTestParam(CPoint(c.x, c.y), false), c.param) << c.x << "," << c.y;
        EXPECT_EQ(meter->hitTestParam(CPoint(c.x, c.y), true), c.group) << c.x << "," << c.y;
    }
    // A dead band of 1 puts the lower threshold 24 dB below the upper one.
    meter->params[24] = 1.f;
    // The lower threshold is now at −44 dB, x = (80 − 44) · 3 = 108, so these two points lie one
    // pixel either side of it.
    EXPECT_EQ(meter->hitTestParam(CPoint(107., rowY(0)), false), 21);
    EXPECT_EQ(meter->hitTestParam(CPoint(109., rowY(0)), false), 8);
}

TEST_F(CompMeterTest, DragsMoveThroughTheRangeIn220PixelsOr440WithShift)
{
    struct Case
    {
        double dx, dy;
        int32_t modifiers;
        const char* last;
    };
    // Rightward and upward travel both raise the value: 110 / 220 = 0.5. A drag of −300 from 0
    // stays at 0 and is still reported.
    const Case cases[] = {{0., -220., 0, "18:1"},
                          {220., 0., 0, "18:1"},
                          {110., 0., 0, "18:0.5"},
                          {0., -220., kShift, "18:0.5"},
                          {-300., 0., 0, "18:0"}};
    for (const Case& c : cases) {
        page.edits.text.clear();
        meter->params[18] = 0.f;
        press(200., rowY(0));
        // Shift is held for the move but not for the press, so the scale has to come from the
        // move's own modifiers.
        drag(200. + c.dx, rowY(0) + c.dy, c.modifiers);
        release();
        EXPECT_EQ(page.edits.text, std::string("begin 18 18:0 ") + c.last + " end 18") << c.dx << "," << c.dy;
    }
}

TEST_F(CompMeterTest, AltDragsTheGroupAndAltShiftSwitchesABand)
{
    meter->params[18] = 0.2f;
    meter->params[19] = 0.5f;
    meter->params[20] = 0.9f;
    press(200., rowY(1), kAlt);
    // Drops what the press logged, leaving just the values the move sends.
    page.edits.text.clear();
    drag(222., rowY(1), kAlt);
    // 22 px is 22 / 220 = 0.1 for each band; 0.9 ends at the limit of 1.
    EXPECT_EQ(page.edits.text, "18:0.3 19:0.6 20:1");
    // The meter reported 18, 19 and 20 in turn during the move, and must then return to the handle
    // that was pressed.
    EXPECT_EQ(meter->getEditParam(), 19);
    release();

    // Alt+Shift on the left zone switches upward compression, elsewhere downward.
    page.edits.text.clear();
    EXPECT_EQ(press(10., rowY(1), kAlt | kShift), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(press(200., rowY(2), kAlt | kShift), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    // The ids are 30 + band and 27 + band. The edit opens and closes within the press, because no
    // move or release will follow.
    EXPECT_EQ(page.edits.text, "begin 31 31:1 end 31 begin 29 29:1 end 29");
    EXPECT_EQ(meter->getEditParam(), -1);

    // With a band's upward switch on, its handles do not move.
    meter->params[31] = 1.f;
    page.edits.text.clear();
    press(200., rowY(1));
    drag(200., rowY(1) - 100.);
    release();
    // The edit still opens and closes, but even the value a press normally sends is absent.
    EXPECT_EQ(page.edits.text, "begin 19 end 19");
}

TEST_F(CompMeterTest, SingleBandTakesNoEditsAndHoverRetagsTheControl)
{
    meter->multiband = false;
    press(200., rowY(0));
    drag(200., 0.);
    release();
    EXPECT_EQ(page.edits.text, "");

    meter->multiband = true;
    MouseEnterEvent enter;
    enter.mousePosition = CPoint(10., rowY(2));
    meter->onMouseEnterEvent(enter);
    // The tag follows the parameter under the mouse, 21 + 2 here, and leaving restores the
    // constructor's 1002.
    EXPECT_EQ(meter->getTag(), 23);
    CPoint over(175., rowY(2));
    meter->onMouseMoved(over, CButtonState());
    EXPECT_EQ(meter->getTag(), 10);
    MouseExitEvent exit;
    meter->onMouseExitEvent(exit);
    EXPECT_EQ(meter->getTag(), 1002);
    EXPECT_EQ(meter->getHoveredParam(), -1);
}

TEST_F(CompMeterTest, DrawsLevelBarsAndTheSingleBandBar)
{
    page.colours["CyanzColor"] = CColor(0, 200, 200, 255);
    meter->barLevels = {-80.f, 0.f, -40.f};
    // Levels that are infinite, not a number or above 0 dB must not add a rectangle in the bar
    // colour.
    meter->markerLevels = {-INFINITY, NAN, 10.f};
    RecordingDrawContext context(CRect(0, 0, 300, 100));
    meter->draw(&context);
    std::vector<CRect> bars;
    for (const auto& record : context.recordsOf(DrawRecord::Op::Rect))
        if (record.color == CColor(0, 200, 200, 255))
            bars.push_back(record.rect);
    ASSERT_EQ(bars.size(), 2u) << "no bar at −80 dB";
    // Band 1 at 0 dB fills the width, (0 + 80) · 3 = 240, and band 2 at −40 dB reaches 120; both
    // are inset 3 px within their 20 px rows.
    EXPECT_EQ(bars[0], CRect(0, 23, 240, 37));
    EXPECT_EQ(bars[1], CRect(0, 3, 120, 17));

    meter->multiband = false;
    meter->setValue(0.5f);
    context.clear();
    meter->draw(&context);
    const auto gradients = context.recordsOf(DrawRecord::Op::Gradient);
    ASSERT_EQ(gradients.size(), 1u);
    // The single bar takes the control's value, 0.5 · 240 = 120, over the full height.
    EXPECT_EQ(gradients[0].rect, CRect(0, 0, 120, 60));
    EXPECT_FALSE(meter->isDirty());
}

}  // namespace comp_meter_test
