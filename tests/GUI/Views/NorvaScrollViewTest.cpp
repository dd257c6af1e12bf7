// The editor's scroll view: its own flat bars in the places the description's style gives them,
// the scroller inset taken at the first scroll, and bars deleted from outside.
#include "ViewTestSupport.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/NorvaScrollView.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <gtest/gtest.h>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace {

// A 100 × 100 scroll view over 400 pixels of content with a vertical bar, the scroller 4 pixels
// from the bar's ends, in a frame.
struct ScrollFixture
{
    ScrollFixture()
    {
        registerNorvaViewCreators();
        view_test::parseTestDescription(
            description,
            R"({"vstgui-ui-description": {"version": "1", "colors": {"Clear": "#00000000", "Thumb": "#a0a0a0ff"},
              "templates": {"T": {"attributes": {"class": "CViewContainer", "size": "200, 200"},
              "children": {"S": {"attributes": {"class": "NorvaScrollView", "origin": "10, 10", "size": "100, 100",
                "container-size": "100, 400", "vertical-scrollbar": "true", "horizontal-scrollbar": "false", "bordered": "false",
                "scrollbar-background-color": "Clear", "scrollbar-scroller-color": "Thumb",
                "scrollerInset": "0, 4"}}}}}}})");
        view_test::FakePageController page(description);
        auto* container = description.createView("T", &page);
        EXPECT_NE(container, nullptr) << description.getCreateError();
        harness.add(container);
        scroll = dynamic_cast<NorvaScrollView*>(container->asViewContainer()->getView(0));
    }
    UIDescription description;
    FrameHarness harness{{200., 200.}};
    NorvaScrollView* scroll = nullptr;
};

}  // namespace

TEST(NorvaScrollView, ShowsItsOwnVerticalBarAndTakesTheInsetAtTheFirstScroll)
{
    ScrollFixture f;
    ASSERT_NE(f.scroll, nullptr);
    auto* vertical = dynamic_cast<NorvaScrollbar*>(f.scroll->getVerticalScrollbar());
    auto* horizontal = dynamic_cast<NorvaScrollbar*>(f.scroll->getHorizontalScrollbar());
    ASSERT_TRUE(vertical && horizontal) << "both bars are the view's own";
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_FALSE(horizontal->isVisible());
    EXPECT_EQ(vertical->getWidth(), 16.);
    EXPECT_EQ(vertical->getViewSize().right, 100.) << "at the right edge";
    EXPECT_EQ(f.scroll->getScrollerInset(), CPoint(0, 4));
    EXPECT_EQ(vertical->getInset(), CPoint(0, 0)) << "stored until the bar scrolls";
    EXPECT_EQ(vertical->getScrollerRect().top, vertical->getViewSize().top);

    f.harness.wheel({50, 50}, 0, -100);
    EXPECT_EQ(vertical->getInset(), CPoint(0, 4));
    EXPECT_FLOAT_EQ(vertical->getValue(), 1.f);
    EXPECT_EQ(vertical->getScrollerRect().bottom, vertical->getViewSize().bottom - 4.);
    f.harness.wheel({50, 50}, 0, 100);
    EXPECT_EQ(vertical->getScrollerRect().top, vertical->getViewSize().top + 4.);

    // A clear background draws only the scroller.
    RecordingDrawContext context(CRect(0, 0, 200, 200));
    vertical->draw(&context);
    const auto rects = context.recordsOf(DrawRecord::Op::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].color, CColor(160, 160, 160, 255));
}

TEST(NorvaScrollView, BarDeletedFromOutsideLeavesNoPointerOrListener)
{
    ScrollFixture f;
    ASSERT_NE(f.scroll, nullptr);
    CScrollbar* vertical = f.scroll->getVerticalScrollbar();
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(f.scroll->removeView(vertical, true));
    EXPECT_EQ(f.scroll->getVerticalScrollbar(), nullptr);
    f.harness.wheel({50, 50}, 0, -1);
    // Deleting the view afterwards must not reach the deleted bar (the sanitizer would tell).
    f.harness.frame().removeAll(true);
}
