#include "host/Pane/SplineControl.h"
#include "host/Pane/Wnd.h"
#include "host/ui/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

using Pane::CScaledSplineControl;
using Pane::CSplineControl;

// An editor of 128 × 128 area pixels whose curve is a function of x (only y moves freely).
class SplineEditor : public ::testing::Test
{
protected:
    SplineEditor()
    {
        spline->SetFreeAxes(false, true);
        spline->SetSubdivisions(4);
    }
    Pane::Wnd window;
    CSplineControl* spline = new CSplineControl(&window, CRect(0, 0, 128, 128), 1);
};

TEST_F(SplineEditor, PointsKeepTheirSpacingAlongTheOrderedAxisAndTheLimit)
{
    ASSERT_TRUE(spline->AddPoint({50, 10, 0}, false, 0));
    ASSERT_TRUE(spline->AddPoint({80, 20, 0}, false, 0));
    EXPECT_FALSE(spline->AddPoint({52, 40, 0}, false, 0));
    EXPECT_TRUE(spline->AddPoint({56, 40, 0}, false, 0));
    EXPECT_EQ(spline->GetPointArray()[1], (CSplinePoint{56, 40, 0}));
    EXPECT_TRUE(spline->AddPoint({0, 0, -1}, false, 0));  // a default kind is a spline point
    EXPECT_EQ(spline->GetPointArray()[0].kind, 1);
    // Points outside the area are brought in.
    EXPECT_TRUE(spline->AddPoint({500, -20, 0}, false, 0));
    EXPECT_EQ(spline->GetPointArray().back(), (CSplinePoint{127, 0, 0}));

    // A drag keeps a point between its neighbours.
    EXPECT_TRUE(spline->MovePoint(2, {90, 70, 0}, false, 0));
    EXPECT_EQ(spline->GetPointArray()[2], (CSplinePoint{75, 70, 0}));
    EXPECT_TRUE(spline->MovePoint(2, {10, 30, 0}, false, 0));
    EXPECT_EQ(spline->GetPointArray()[2], (CSplinePoint{55, 30, 0}));
    EXPECT_FALSE(spline->MovePoint(9, {1, 1, 0}, false, 0));

    CSplinePointArray many;
    for (int i = 0; i < 70; ++i)
        many.push_back({i * 10, i, 0});
    spline->SetFreeAxes(true, true);
    spline->SetRect(CRect(0, 0, 1000, 128), 0);
    EXPECT_FALSE(spline->SetPointArray(many, 0));  // the 65th is refused
    EXPECT_EQ(spline->GetPointArray().size(), 64u);
}

TEST_F(SplineEditor, RendersATableOfTheAreaWidth)
{
    CSplinePointArray points;
    ASSERT_TRUE(points.ParseString("1,0,0,128,127,0", 0, ','));
    ASSERT_TRUE(spline->SetPointArray(points, 0));
    const CSplinePointArray& table = spline->GetCurveArray();
    ASSERT_EQ(table.size(), 128u);
    EXPECT_EQ(table[0].y, 0);
    EXPECT_EQ(table[64].y, 64);
    EXPECT_EQ(table[127].y, 127);
    CSplinePoint copy[4];
    EXPECT_EQ(spline->GetCurve(copy, 4), 128);
    EXPECT_EQ(copy[3].x, 3);
    // Resizing rescales the points and renders again.
    spline->SetRect(CRect(0, 0, 64, 64), 0);
    EXPECT_EQ(spline->GetPointArray()[1], (CSplinePoint{63, 63, 0}));
    EXPECT_EQ(spline->GetCurveArray().size(), 64u);
}

TEST_F(SplineEditor, ShiftClickAddsDragMovesDoubleRightClickRemovesDeleteKeyToo)
{
    spline->SetFreeAxes(true, true);
    // Content point (10, 117) is area point (10, 10) with the origin at the bottom left.
    EXPECT_EQ(spline->ToArea(CPoint(10, 117)), CPoint(10, 10));
    EXPECT_EQ(spline->ToScreen(CPoint(10, 10)), CPoint(10, 117));
    window.SendMessage(WM_NULL);
    spline->OnButtonDown(Pane::kLeftButton, MK_LBUTTON | MK_SHIFT, CPoint(10, 117));
    ASSERT_EQ(spline->GetPointArray().size(), 1u);
    EXPECT_EQ(spline->Selected(), 0);
    EXPECT_TRUE(spline->IsModified());
    spline->OnMouseMove(Pane::kLeftButton, MK_LBUTTON, CPoint(40, 97));
    EXPECT_EQ(spline->GetPointArray()[0], (CSplinePoint{40, 30, 1}));
    // A right press during the drag makes the point straight.
    spline->OnButtonDown(Pane::kRightButton, MK_LBUTTON | MK_RBUTTON, CPoint(40, 97));
    EXPECT_EQ(spline->GetPointArray()[0].kind, 0);
    spline->OnButtonUp(Pane::kLeftButton, 0, CPoint(40, 97));
    EXPECT_EQ(spline->Selected(), -1);
    EXPECT_FALSE(spline->HasCapture());

    // A plain click on empty space adds nothing; a double click does.
    spline->OnButtonDown(Pane::kLeftButton, MK_LBUTTON, CPoint(100, 27));
    spline->OnButtonUp(Pane::kLeftButton, 0, CPoint(100, 27));
    EXPECT_EQ(spline->GetPointArray().size(), 1u);
    spline->OnButtonDblClk(Pane::kLeftButton, MK_LBUTTON, CPoint(100, 27));
    spline->OnButtonUp(Pane::kLeftButton, 0, CPoint(100, 27));
    ASSERT_EQ(spline->GetPointArray().size(), 2u);
    spline->OnButtonDblClk(Pane::kRightButton, MK_RBUTTON, CPoint(41, 96));
    spline->OnButtonUp(Pane::kRightButton, 0, CPoint(41, 96));
    ASSERT_EQ(spline->GetPointArray().size(), 1u);
    EXPECT_EQ(spline->GetPointArray()[0].x, 100);

    spline->OnButtonDown(Pane::kLeftButton, MK_LBUTTON, CPoint(100, 27));
    EXPECT_EQ(spline->OnKeyDown(VK_DELETE, 1, 0), 0);
    EXPECT_TRUE(spline->GetPointArray().empty());
    spline->OnButtonUp(Pane::kLeftButton, 0, CPoint(100, 27));

    // A locked editor takes no input; tooltips give the area position.
    spline->SetEditable(false);
    EXPECT_EQ(spline->OnButtonDown(Pane::kLeftButton, MK_SHIFT, CPoint(10, 117)), 0);
    std::string tip;
    EXPECT_TRUE(spline->GetToolTipText(CPoint(10, 117), tip));
    EXPECT_EQ(tip, "10/10");
}

TEST(ScaledSplineEditor, LogicalUnitsMapToTheMiddleOfTheirPixelCells)
{
    Pane::Wnd window;
    auto* scaled = new CScaledSplineControl(&window, CRect(0, 0, 256, 256), 1);
    scaled->SetLogicalSize(CSize(128, 128));
    EXPECT_EQ(scaled->GetWorkingSize(), CSize(128, 128));
    EXPECT_EQ(scaled->ScaleToArea(CPoint(0, 0)), CPoint(1, 1));
    EXPECT_EQ(scaled->ScaleToArea(CPoint(127, 64)), CPoint(255, 129));
    EXPECT_EQ(scaled->ScaleToLogical(CPoint(255, 129)), CPoint(127, 64));
    EXPECT_EQ(scaled->ToScreen(CPoint(0, 0)), CPoint(1, 254));
    EXPECT_EQ(scaled->ToArea(CPoint(1, 254)), CPoint(0, 0));
    // Resizing keeps the logical points.
    scaled->SetFreeAxes(false, true);
    CSplinePointArray points{{0, 0, 1}, {64, 100, 1}, {127, 127, 1}};
    ASSERT_TRUE(scaled->SetPointArray(points, 0));
    scaled->SetRect(CRect(0, 0, 300, 200), 0);
    EXPECT_EQ(scaled->GetPointArray(), points);
    EXPECT_EQ(scaled->GetCurveArray().size(), 128u);
    // A fine curve follows the pixels of the area.
    scaled->SetFineCurve(true);
    scaled->SetPointArray(points, 0);
    EXPECT_EQ(scaled->GetFineCurve().size(), 300u);
    EXPECT_EQ(scaled->GetWorkingSize(), CSize(128, 128));
}

}  // namespace
