// The small own controls: the frames their bitmaps show, and the gestures that reach a page's
// parameters (hover and one-shot buttons, the grid) or only the page (the resize corner).
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/VellSwitches.h"

#include <cmath>
#include <limits>

using namespace vgui;
using page_test::PageFixture;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;
using view_test::LogListener;

namespace {

// Checks the small controls in two ways: by the part of the bitmap that a draw shows, and by the
// edits that mouse actions send. Most tests put a control into a bare frame whose listener logs
// begin, each value and end as text. The last one builds a page, so that the same gestures have to
// arrive at real parameters. Blank bitmaps are enough here, since only sizes and offsets are
// compared.
SharedPointer<CBitmap> blankBitmap(CCoord width, CCoord height)
{
    return renderBitmapOffscreen({width, height}, 1., [](CDrawContext&) {});
}

// The offsets into the bitmap of what one draw of the control drew.
std::vector<CPoint> drawnOffsets(CView& view)
{
    RecordingDrawContext context(CRect(0, 0, 400, 400));
    view.draw(&context);
    std::vector<CPoint> offsets;
    for (const auto& record : context.recordsOf(DrawRecord::Op::Bitmap))
        offsets.push_back(record.offset);
    return offsets;
}

// Gives the vertical offset of the one bitmap drawn. With none or several it returns -1, which
// matches no expected frame.
CCoord drawnFrame(CView& view)
{
    const auto offsets = drawnOffsets(view);
    return offsets.size() == 1 ? offsets[0].y : -1.;
}

struct ControlFamilyTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }
};

}  // namespace

TEST(ControlFamily, ButtonsAndKnobsShowTheFrameOfTheirValue)
{
    struct Case
    {
        const char* what;
        float min, max, value;
        CCoord frame;
    };
    // Two frames of 20 in a 40-pixel bitmap.
    const Case onOff[] = {{"on/off 0.5", 0.f, 1.f, 0.5f, 20.},
                          {"on/off 0.4999", 0.f, 1.f, 0.4999f, 0.},
                          {"on/off 2 of 0..4", 0.f, 4.f, 2.f, 20.},
                          {"on/off 1.99 of 0..4", 0.f, 4.f, 1.99f, 0.},
                          {"on/off NaN", 0.f, 1.f, NAN, 0.}};
    // The second frame starts at the middle of the range: 2 of 0..4 is on, 1.99 is not. NaN counts
    // as off.
    for (const auto& c : onOff) {
        VellOnOffButton button(CRect(0, 0, 30, 20), nullptr, 1);
        button.setBackground(blankBitmap(30, 40));
        button.setMin(c.min);
        button.setMax(c.max);
        button.setValue(c.value);
        EXPECT_EQ(drawnFrame(button), c.frame) << c.what;
    }
    const Case fxEnable[] = {
        {"fx 0", 0.f, 1.f, 0.f, 20.}, {"fx 0.001", 0.f, 1.f, 0.001f, 0.}, {"fx 1", 0.f, 1.f, 1.f, 0.}};
    // This button works the other way round: only exactly 0 shows the second frame, and 0.001
    // already shows the first.
    for (const auto& c : fxEnable) {
        FXEnableButton button(CRect(0, 0, 30, 20), nullptr, 1);
        button.setBackground(blankBitmap(30, 40));
        button.setValue(c.value);
        EXPECT_EQ(drawnFrame(button), c.frame) << c.what;
    }
    // 43 frames of 24: frames 42, 41 (floor of 41.58) and 0.
    const Case knob[] = {{"knob 1", 0.f, 1.f, 1.f, 42. * 24.},
                         {"knob 0.99", 0.f, 1.f, 0.99f, 41. * 24.},
                         {"knob 0", 0.f, 1.f, 0.f, 0.}};
    // The value is multiplied by 42, the index of the last frame, and rounded down, so the last
    // frame appears only at the maximum.
    for (const auto& c : knob) {
        CFracAnimKnob frac(CRect(0, 0, 24, 24), nullptr, 1);
        frac.setBackground(blankBitmap(24, 43 * 24));
        frac.setValue(c.value);
        EXPECT_EQ(drawnFrame(frac), c.frame) << c.what;
    }
    CFracAnimKnob negative(CRect(0, 0, 24, 24), nullptr, 1);
    negative.setBackground(blankBitmap(24, 43 * 24));
    negative.setMin(-1.f);
    negative.setValue(-0.5f);
    // A value below zero gives frame 0 and not a negative index, even though the minimum allows
    // the value.
    EXPECT_EQ(negative.frameIndex(), 0);
    EXPECT_EQ(negative.getNumSubPixmaps(), 43);
    // A strip of 10 frames of 24 counts its frames from its height.
    negative.setBackground(blankBitmap(24, 240));
    negative.setHeightOfOneImage(24.);
    EXPECT_EQ(negative.getNumSubPixmaps(), 10);

    // Hover button: normal, hovered and pressed frames, each one view high.
    FrameHarness harness({200., 100.});
    LogListener listener;
    auto* hover = harness.add(new CHoverKickButton(CRect(10, 10, 40, 30), &listener, 1));
    auto* hover2 = harness.add(new CHoverKickButton2(CRect(50, 10, 80, 30), &listener, 2));
    hover->setBackground(blankBitmap(30, 60));
    // One frame is enough for the second kind, which draws nothing until it is hovered.
    hover2->setBackground(blankBitmap(30, 20));
    EXPECT_EQ(drawnFrame(*hover), 0.);
    EXPECT_TRUE(drawnOffsets(*hover2).empty());
    harness.mouseMove({20, 20});
    EXPECT_TRUE(hover->isHovered());
    EXPECT_EQ(drawnFrame(*hover), 20.);
    harness.mouseMove({60, 20});
    EXPECT_FALSE(hover->isHovered());
    EXPECT_EQ(drawnFrame(*hover2), 0.);
    harness.mouseDown({20, 20});
    EXPECT_EQ(drawnFrame(*hover), 40.);
    // The button is released before the resize, so that no press is left open.
    harness.mouseUp({20, 20});
    hover->setViewSize(CRect(10, 10, 40, 40));
    // The frame height follows the view, now 40 - 10 = 30.
    EXPECT_EQ(hover->getFrameHeight(), 30.);
}

TEST(ControlFamily, HoverButtonSendsTheMaximumOnlyWhenReleasedInside)
{
    FrameHarness harness({200., 100.});
    LogListener listener;
    auto* hover = harness.add(new CHoverKickButton(CRect(10, 10, 40, 30), &listener, 1));
    harness.mouseDown({20, 20});
    // The button ends at x = 40, so this point is outside it.
    harness.mouseMove({100, 20});
    harness.mouseUp({100, 20});
    EXPECT_EQ(listener.log.text, "begin 0 end") << "released outside: the minimum only";
    listener.log.text.clear();
    harness.mouseDown({20, 20});
    harness.mouseMove({100, 20});
    // Coming back before the release makes the click count again.
    harness.mouseMove({20, 25});
    harness.mouseUp({20, 25});
    // The maximum is followed at once by the minimum inside one gesture, so the button comes to
    // rest at 0.
    EXPECT_EQ(listener.log.text, "begin 1 0 end");
    EXPECT_FLOAT_EQ(hover->getValue(), 0.f);
}

TEST(ControlFamily, OneShotRockerSendsItsEndAndThenTheMiddle)
{
    FrameHarness harness({200., 100.});
    LogListener listener;
    auto* rocker = harness.add(new COneShotRockerSwitch(CRect(10, 10, 30, 50), &listener, 1));
    // Vertical means that the upper half, y 10 to 30, gives -1 and the lower half gives 1.
    rocker->setVertical(true);
    harness.mouseDown({20, 15});
    // The press only sets the control's value. The end value is sent on release, which is why the
    // log further down, for a release off the rocker, holds no 1.
    EXPECT_FLOAT_EQ(rocker->getValue(), -1.f);
    harness.mouseUp({20, 15});
    EXPECT_EQ(listener.log.text, "begin -1 0 end");
    listener.log.text.clear();
    // The lower half, then off the rocker: back to the value it was pressed at.
    harness.mouseDown({20, 45});
    EXPECT_FLOAT_EQ(rocker->getValue(), 1.f);
    harness.mouseMove({100, 45});
    EXPECT_FLOAT_EQ(rocker->getValue(), 0.f);
    harness.mouseUp({100, 45});
    EXPECT_EQ(listener.log.text, "begin 0 end");
    EXPECT_FALSE(rocker->hasViewFlag(kViewFlagAllowPopText));
    EXPECT_TRUE(rocker->hasViewFlag(kViewFlagNoDefaultReset));
}

TEST(ControlFamily, GridPicksTheCellUnderThePointerAndDrawsItSelected)
{
    FrameHarness harness({200., 100.});
    LogListener listener;
    auto* grid = harness.add(new GridSwitch(CRect(0, 0, 80, 40), &listener, 1));
    grid->setGridSize({4, 2});
    grid->setMin(0.f);
    // With a range of 0 to 7 the value equals the cell number, counted row by row.
    grid->setMax(7.f);
    grid->setBackground(blankBitmap(80, 80));
    // Cells are 20 by 20 pixels, so (75, 35) is column 3 of row 1: 1 * 4 + 3 = 7.
    harness.click({75, 35});
    EXPECT_FLOAT_EQ(grid->getValue(), 7.f);
    EXPECT_EQ(listener.log.text, "begin 7 end");
    // Column 1 of row 0, so cell 1.
    harness.click({25, 5});
    EXPECT_FLOAT_EQ(grid->getValue(), 1.f);
    // Eight cells, the selected one from the lower half of the bitmap.
    const auto offsets = drawnOffsets(*grid);
    ASSERT_EQ(offsets.size(), 8u);
    // Cell 1 is selected and is taken from (20, 0), moved down by the grid's height of 40. Cell 7
    // is not selected and keeps its own place, (60, 20).
    EXPECT_EQ(offsets[1], CPoint(20, 40));
    EXPECT_EQ(offsets[7], CPoint(60, 20));
    // Grid sizes below one cell are one cell; a range far beyond the grid draws only its cells.
    grid->setGridSize({0, -3});
    EXPECT_EQ(grid->getGridSize(), CPoint(1, 1));
    // The number of cells drawn comes from the grid and not from the range, or this maximum would
    // make the loop endless in practice.
    grid->setMax(std::numeric_limits<float>::max());
    EXPECT_EQ(drawnOffsets(*grid).size(), 1u);
}

TEST(ControlFamily, ResizeCornerTellsOnlyRealMovesAndBlackoutSwallowsClicks)
{
    FrameHarness harness({200., 100.});
    LogListener listener;
    auto* corner = harness.add(new ResizeControl(CRect(180, 80, 200, 100), &listener, 1));
    harness.mouseDown({190, 90});
    // Neither the press nor a move to the same point is reported.
    EXPECT_EQ(listener.log.text, "");
    harness.mouseMove({190, 90});
    EXPECT_EQ(listener.log.text, "");
    harness.mouseMove({195, 92});
    harness.mouseMove({195, 92});
    harness.mouseUp({195, 92});
    // Two moves to the same place give one report, without begin or end. The value stays 0; the
    // distance, here (5, 2), is in the two points checked below.
    EXPECT_EQ(listener.log.text, "0");
    EXPECT_EQ(corner->getPressPoint(), CPoint(190, 90));
    EXPECT_EQ(corner->getLastPoint(), CPoint(195, 92));

    auto* beneath = harness.add(new VellOnOffButton(CRect(0, 0, 50, 50), &listener, 2));
    // The cover is added after the button and so lies above it.
    auto* cover = harness.add(new Blackout(CRect(0, 0, 100, 100), &listener, 3));
    EXPECT_FALSE(cover->isVisible()) << "hidden until its page shows it";
    harness.mouseDown({10, 10});
    harness.mouseUp({10, 10});
    EXPECT_FLOAT_EQ(beneath->getValue(), 1.f) << "a hidden cover lets clicks through";
    // Back to 0, so that a click getting through the cover would show up as a 1.
    beneath->setValue(0.f);
    cover->setVisible(true);
    listener.log.text.clear();
    // The cover takes the click but sends nothing itself, and the button beneath stays at 0.
    EXPECT_TRUE(harness.mouseDown({10, 10}).consumed);
    harness.mouseUp({10, 10});
    EXPECT_EQ(listener.log.text, "");
    EXPECT_FLOAT_EQ(beneath->getValue(), 0.f);
}

TEST(ControlFamily, TextEditKeepsItsValueInRange)
{
    VellTextEdit edit(CRect(0, 0, 60, 20), nullptr, 1);
    // The default range is 0 to 1, so 5 is cut to 1 and minus infinity to 0. NaN must not be
    // stored, since it would pass every later comparison as false.
    edit.setValue(5.f);
    EXPECT_FLOAT_EQ(edit.getValue(), 1.f);
    edit.setValue(-std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(edit.getValue(), 0.f);
    edit.setValue(NAN);
    EXPECT_FLOAT_EQ(edit.getValue(), 0.f);
}

TEST_F(ControlFamilyTest, ButtonsAndTheGridEditTheirParameters)
{
    buildGlobalPage(view("CViewContainer")
                        .size(400, 300)
                        .sub("Page")
                        .add(view("VellOnOffButton").at(10, 10).size(40, 20).attr("control-tag", "Mono"))
                        .add(view("CHoverKickButton").at(60, 10).size(40, 20).attr("control-tag", "Mono"))
                        .add(view("GridSwitch")
                                 .at(10, 100)
                                 .size(80, 40)
                                 .attr("control-tag", "Transpose")
                                 .attr("grid-size", "4, 2")));
    auto* onOff = viewAt<VellOnOffButton>(0);
    auto* grid = viewAt<GridSwitch>(2);
    ASSERT_TRUE(onOff && viewAt<CHoverKickButton>(1) && grid);
    const vst3::ParamID mono = idOf(kMonoTag);
    // The parameter starts at 0, so the first click has to switch it on.
    setNormalized(kMonoTag, 0.0);
    clearCalls();
    harness.click({20, 20});
    EXPECT_EQ(gesture(mono), "begin perform:1 end");
    clearCalls();
    harness.click({70, 20});
    // The hover button shares the parameter with the on/off button; its pulse leaves the parameter
    // at 0.
    EXPECT_EQ(gesture(mono), "begin perform:1 perform:0 end");
    clearCalls();
    harness.mouseDown({70, 20});
    harness.mouseMove({200, 200});
    harness.mouseUp({200, 200});
    EXPECT_EQ(gesture(mono), "begin perform:0 end");

    // The grid holds a plain value: the lower right of 8 cells is the top of the range.
    clearCalls();
    // The grid starts at (10, 100), so this click is at (75, 35) inside it, in the last cell.
    harness.click({85, 135});
    EXPECT_EQ(gesture(idOf(kTransposeTag)), "begin perform:1 end");
    // The host gets the normalized 1, while the control itself holds the plain value 24.
    EXPECT_FLOAT_EQ(grid->getValue(), 24.f);
}
