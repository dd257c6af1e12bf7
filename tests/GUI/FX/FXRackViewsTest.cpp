// The FX rack lists on their own: the press that starts a row drag, the insertion index and the
// drop line while a row drag hovers, and the wheel that keeps scrolling the list for 500 ms.
#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CSlider.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "source/Core/Prefs.h"
#include "source/GUI/FX/FXRackViews.h"

#include <gtest/gtest.h>

using namespace vgui;

namespace fx_rack_views_test {

struct FXRackViewsTest : ::testing::Test
{
    // Three rows of 20 pixels, 150 wide, in a list at (10, 10) of 200 × 100; row 1 holds a button.
    FXRackViewsTest()
    {
        list = harness.add(new FXRackScrollView(CRect(10, 10, 210, 110), nullptr));
        for (int32_t i = 0; i < 3; ++i) {
            auto* row = new CViewContainer(CRect(0, 20. * i, 150, 20. * i + 20));
            if (i == 1) {
                button = new COnOffButton(CRect(100, 0, 120, 20), nullptr, 7);
                row->addView(button);
            }
            FXRackRowAttribute{i, -1}.write(row);
            list->getScrollContainer()->addView(row);
        }
        list->setContainerSize(CRect(0, 0, 150, 60));
        list->dragStartFunc = [this](int32_t row) {
            started.push_back(row);
            return SharedPointer<IDataPackage>();  // no drag data: the drag does not start
        };
        list->dragOperationFunc = [this](int32_t, int32_t index, Modifiers, IDataPackage*) {
            return index == refusedIndex ? DragOperation::None : DragOperation::Move;
        };
    }

    // A drag hovering the list at a point of the frame.
    DragOperation hover(const CPoint& where)
    {
        CDropSource package("x", 1, IDataPackage::kText);
        return list->dragMove(DragEventData{&package, where, {}});
    }

    vgui::testing::FrameHarness harness{{300., 200.}};
    FXRackScrollView* list = nullptr;
    COnOffButton* button = nullptr;
    std::vector<int32_t> started;
    int32_t refusedIndex = -5;
};

TEST_F(FXRackViewsTest, OnlyAPressOnARowMovedFourPixelsStartsADrag)
{
    struct
    {
        CPoint press;
        CPoint to;
        std::vector<int32_t> started;
    } const cases[] = {
        {{30, 15}, {33, 18}, {}},    // a 3-pixel wobble
        {{30, 15}, {34, 15}, {0}},   // 4 pixels in x
        {{30, 35}, {30, 39}, {1}},   // 4 pixels in y, row 1
        {{115, 35}, {115, 45}, {}},  // the button takes its own press
        {{30, 15}, {30, 14}, {}},    // too close
    };
    for (const auto& c : cases) {
        started.clear();
        harness.mouseDown(c.press);
        harness.mouseMove(c.to);
        harness.mouseUp(c.to);
        EXPECT_EQ(started, c.started) << c.press.x << "," << c.press.y << " to " << c.to.x << "," << c.to.y;
        EXPECT_EQ(list->getPressedRow(), -1);
    }
}

TEST_F(FXRackViewsTest, TheDropIndexFollowsThePointerAndTheLineMarksIt)
{
    struct
    {
        CPoint where;
        int32_t index;
        DragOperation operation;
    } const cases[] = {
        {{30, 15}, 0, DragOperation::Move},    // upper half of row 0
        {{30, 65}, 3, DragOperation::Move},    // lower half of row 2
        {{30, 55}, 2, DragOperation::Move},    // upper half of row 2
        {{30, 90}, 3, DragOperation::Move},    // below the content: the row count
        {{180, 20}, -1, DragOperation::None},  // beside the rows, not below the content
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hover(c.where), c.operation) << c.where.y;
        EXPECT_EQ(list->getDropIndex(), c.index) << c.where.y;
    }
    // The line: 4 pixels down for index 0; never lower than 4 pixels above the last row's bottom.
    hover({30, 15});
    EXPECT_DOUBLE_EQ(list->dropLineRect().getCenter().y, 10. + 4.);
    hover({30, 65});
    EXPECT_DOUBLE_EQ(list->dropLineRect().getCenter().y, 10. + 56.);
    hover({30, 35});
    EXPECT_DOUBLE_EQ(list->dropLineRect().getCenter().y, 10. + 20.);
    // A refused place shows no line.
    refusedIndex = 1;
    EXPECT_EQ(hover({30, 25}), DragOperation::None);
    EXPECT_EQ(list->getDropIndex(), -1);
    EXPECT_TRUE(list->dropLineRect().isEmpty());
}

TEST_F(FXRackViewsTest, AScrollingWheelKeepsScrollingForHalfASecondEvenOverAControl)
{
    auto& prefs = Prefs::instance();
    const bool saved = prefs.getBool(Prefs::Bool::EnableMousewheelToControls);
    prefs.setBool(Prefs::Bool::EnableMousewheelToControls, true);
    // One row of 1,000 pixels in a view of 100, all of it a slider, beside which the wheel scrolls.
    list->getScrollContainer()->removeAll();
    auto* row = new CViewContainer(CRect(0, 0, 150, 1000));
    auto* slider = new CSlider(CRect(0, 0, 150, 1000), nullptr, 9, CSlider::kHorizontal | CSlider::kLeft);
    row->addView(slider);
    list->getScrollContainer()->addView(row);
    list->setContainerSize(CRect(0, 0, 150, 1000));
    list->setStyle(list->getStyle() | kVerticalScrollbar);
    slider->setValue(0.5f);
    FXRackScrollView::endWheelHold();

    harness.wheel({180, 90}, 0., -1.);
    const double scrolled = list->getScrollOffset().y;
    EXPECT_GT(scrolled, 0.);
    harness.advance(100);
    harness.wheel({30, 50}, 0., -1.);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
    EXPECT_GT(list->getScrollOffset().y, scrolled);

    // A 4-pixel move ends the hold: the slider takes the wheel again.
    harness.mouseMove({30, 54});
    EXPECT_FALSE(FXRackScrollView::isWheelHoldActive(0));
    const double held = list->getScrollOffset().y;
    harness.wheel({30, 54}, 0., -1.);
    EXPECT_NE(slider->getValue(), 0.5f);
    EXPECT_EQ(list->getScrollOffset().y, held);

    // Past the half second the hold has lapsed by itself.
    harness.wheel({180, 90}, 0., -1.);
    harness.advance(600);
    EXPECT_FALSE(FXRackScrollView::isWheelHoldActive(harness.runLoop().nowMs()));
    prefs.setBool(Prefs::Bool::EnableMousewheelToControls, saved);
}

}  // namespace fx_rack_views_test
