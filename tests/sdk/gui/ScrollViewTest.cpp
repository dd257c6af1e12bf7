// Scroll views and scroll bars: bars by style, a subclass's own bars, scrolling by wheel, by the
// scroller and to a rectangle, content sizes, and scroll views built from a description.
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/DropTargetTracker.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CScrollView.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

std::vector<CScrollbar*> scrollbarsOf(const CScrollView& view)
{
    std::vector<CScrollbar*> bars;
    view.getChildViewsOfType<CScrollbar>(bars);
    return bars;
}

bool shown(const CScrollbar* bar)
{
    return bar && bar->isVisible();
}

// A view that remembers where it was pressed.
struct Probe : CView
{
    using CView::CView;
    CPoint pressedAt{-1, -1};
    void onMouseDownEvent(MouseDownEvent& event) override
    {
        pressedAt = event.mousePosition;
        event.consumed = true;
    }
};

}  // namespace

TEST(ScrollViewTest, TheStyleDecidesWhichBarsShowAndWhereTheContentGoes)
{
    const struct
    {
        int32_t style;
        bool horizontal, vertical;
        CRect client;
    } cases[] = {
        {kVerticalScrollbar | kDontDrawFrame, false, true, {0, 0, 184, 100}},
        {kHorizontalScrollbar | kDontDrawFrame, true, false, {0, 0, 200, 84}},
        {kHorizontalScrollbar | kVerticalScrollbar | kDontDrawFrame, true, true, {0, 0, 184, 84}},
        {kVerticalScrollbar, false, true, {1, 1, 183, 99}},  // the frame takes a pixel each side
        {kVerticalScrollbar | kOverlayScrollbars | kDontDrawFrame, false, true, {0, 0, 200, 100}},
        {0, false, false, {1, 1, 199, 99}},
        // Auto-hide: the content is 400 wide and 1000 high, so only the vertical bar has work.
        {kHorizontalScrollbar | kVerticalScrollbar | kAutoHideScrollbars | kDontDrawFrame,
         false,
         true,
         {0, 0, 184, 84}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto view = owned(new CScrollView({0, 0, 200, 100}, {0, 0, 150, 1000}, c.style));
        EXPECT_EQ(shown(view->getHorizontalScrollbar()), c.horizontal);
        EXPECT_EQ(shown(view->getVerticalScrollbar()), c.vertical);
        EXPECT_EQ(view->getScrollContainer()->getViewSize(), c.client);
        if (c.vertical) {
            EXPECT_EQ(view->getVerticalScrollbar()->getViewSize().getWidth(), 16);
        }
    }

    // Style 6 makes exactly one bar, vertical, at the right edge.
    auto view = owned(new CScrollView({0, 0, 200, 100}, {0, 0, 200, 500}, 6));
    auto bars = scrollbarsOf(*view);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->getDirection(), CScrollbar::kVertical);
    EXPECT_EQ(bars[0]->getViewSize(), CRect(184, 0, 200, 100));
    EXPECT_EQ(bars[0]->getScrollerLength(), 20) << "100 of 500 shown on a 100-pixel bar";
}

TEST(ScrollViewTest, ASubclassBarSurvivesRecalculation)
{
    // As a product scroll view does: its own bars in both slots, hidden until a style asks.
    struct FlatBar : CScrollbar
    {
        using CScrollbar::CScrollbar;
    };
    struct OwnBarsView : CScrollView
    {
        OwnBarsView() : CScrollView({0, 0, 200, 100}, {}, 0)
        {
            for (auto** slot : {&hsb, &vsb}) {
                if (*slot)
                    CViewContainer::removeView(*slot);
                const bool horizontal = slot == &hsb;
                *slot = new FlatBar(getViewSize(), this, horizontal ? 0 : 1,
                                    horizontal ? CScrollbar::kHorizontal : CScrollbar::kVertical,
                                    getContainerSize());
                (*slot)->setVisible(false);
                CViewContainer::addView(*slot);
            }
            recalculateSubViews();
        }
    };
    auto view = owned(new OwnBarsView);
    auto* ownVertical = view->getVerticalScrollbar();
    EXPECT_FALSE(ownVertical->isVisible());

    view->setStyle(6);
    view->setContainerSize({0, 0, 200, 500});
    view->setScrollbarWidth(10);
    view->setViewSize({0, 0, 300, 150});
    EXPECT_EQ(view->getVerticalScrollbar(), ownVertical);
    EXPECT_TRUE(dynamic_cast<FlatBar*>(view->getVerticalScrollbar()));
    EXPECT_TRUE(ownVertical->isVisible());
    EXPECT_EQ(ownVertical->getViewSize(), CRect(290, 0, 300, 150));
    EXPECT_EQ(ownVertical->getScrollSize(), CRect(0, 0, 200, 500));
    EXPECT_FALSE(view->getHorizontalScrollbar()->isVisible()) << "kept, hidden";
    EXPECT_EQ(scrollbarsOf(*view).size(), 2u) << "no bar of the scroll view's own was made";
}

TEST(ScrollViewTest, TheWheelTheScrollerAndPressesBesideItScroll)
{
    FrameHarness h({300, 200});
    auto* view = h.add(new CScrollView({10, 10, 210, 110}, {0, 0, 184, 1000}, 6));
    auto* target = new Probe({0, 600, 100, 620});
    view->addView(target);
    auto* bar = view->getVerticalScrollbar();

    // One wheel notch down scrolls 60 pixels, whatever the content's length.
    h.wheel({50, 50}, 0, -1);
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 60));
    EXPECT_FLOAT_EQ(bar->getValueNormalized(), 60.f / 900.f);
    h.wheel({50, 50}, 0, 3);
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0)) << "clamped at the start";
    for (int i = 0; i < 20; ++i)
        h.wheel({50, 50}, 0, -1);
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 900)) << "clamped at the end";

    // Presses reach the scrolled content where it is shown.
    view->setScrollOffset({0, 580});
    h.click({30, 10 + 30});
    EXPECT_EQ(target->pressedAt, CPoint(20, 610));

    // Dragging the scroller by half its travel scrolls half the content.
    view->resetScrollOffset();
    const auto scroller = bar->getScrollerRect();
    const double travel = bar->getScrollerArea().getHeight() - bar->getScrollerLength();
    const CPoint grip = view->getViewSize().getTopLeft() + scroller.getCenter();
    h.drag(grip, grip + CPoint(0, travel / 2), 5);
    EXPECT_NEAR(view->getScrollOffset().y, 450, 0.5);

    // A press below the scroller moves one page down.
    view->resetScrollOffset();
    h.click({10 + 192, 10 + 90});
    EXPECT_NEAR(view->getScrollOffset().y, 100, 0.5);

    // With nothing to scroll the wheel is left to the views around.
    view->setContainerSize({0, 0, 184, 50});
    EXPECT_FALSE(h.wheel({50, 50}, 0, -1).consumed);
}

TEST(ScrollViewTest, ADragHeldNearAnEdgeScrollsOnlyWithAutoDragScrolling)
{
    // The visible area is 184 x 100 at (10, 10) in the frame; the content is 184 x 1000.
    struct Case
    {
        int32_t style;
        CPoint at;
        CPoint stepAfterMove;
        CCoord offsetAfter300ms;  // from a start at 500
    };
    const Case cases[] = {
        {6, {50, 105}, {0, 0}, 500},    // no auto-drag bit: nothing scrolls
        {14, {50, 60}, {0, 0}, 500},    // the middle of the area
        {14, {50, 109}, {0, 12}, 620},  // at the bottom border: 12 px a tick, 10 ticks
        {14, {50, 100}, {0, 7}, 570},   // halfway into the bottom margin
        {14, {50, 11}, {0, -12}, 380},  // at the top border
        {14, {50, 150}, {0, 0}, 500},   // below the view
    };
    for (const auto& c : cases) {
        FrameHarness h({300, 200});
        auto* view = h.add(new CScrollView({10, 10, 210, 110}, {0, 0, 184, 1000}, c.style));
        view->setScrollOffset({0, 500});
        auto data = makeOwned<CDropSource>();
        data->addFilePath("/tmp/a.wav");
        DropTargetTracker tracker(&h.frame());
        tracker.move(data, c.at, {});
        EXPECT_EQ(view->getAutoDragScrollStep(), c.stepAfterMove) << c.style << " " << c.at.y;
        h.advance(300);
        EXPECT_EQ(view->getScrollOffset().y, c.offsetAfter300ms) << c.style << " " << c.at.y;
        // Leaving the edge, dropping or leaving the frame stops the scrolling.
        tracker.move(data, {50, 60}, {});
        h.advance(300);
        EXPECT_EQ(view->getScrollOffset().y, c.offsetAfter300ms);
        tracker.move(data, c.at, {});
        tracker.drop(data, c.at, {});
        const auto afterDrop = view->getScrollOffset();
        h.advance(300);
        EXPECT_EQ(view->getScrollOffset(), afterDrop);
    }

    // The scrolling stops at the end of the content, and a frame closed meanwhile is clean.
    FrameHarness h({300, 200});
    auto* view = h.add(new CScrollView({10, 10, 210, 110}, {0, 0, 184, 1000}, 14));
    view->setScrollOffset({0, 880});
    auto data = makeOwned<CDropSource>();
    data->addText("x");
    DropTargetTracker tracker(&h.frame());
    tracker.move(data, {50, 109}, {});
    h.advance(300);
    EXPECT_EQ(view->getScrollOffset().y, 900);
    EXPECT_EQ(view->getVerticalScrollbar()->getValueNormalized(), 1.f);
    tracker.move(data, {50, 11}, {});
    h.frame().removeView(view);
    h.advance(300);
    tracker.leave(data, {50, 11}, {});
}

TEST(ScrollViewTest, AViewTakingTheFocusIsScrolledIntoViewWhenTheStyleAsksForIt)
{
    for (int32_t style : {6, 6 | kFollowFocusView}) {
        FrameHarness h({300, 200});
        auto* view = h.add(new CScrollView({10, 10, 210, 110}, {0, 0, 184, 1000}, style));
        auto* group = new CViewContainer({0, 400, 184, 800});
        auto* field = new CView({10, 300, 100, 320});  // content 700 .. 720
        group->addView(field);
        view->addView(group);
        auto* outside = h.add(new CView({250, 10, 290, 30}));
        h.frame().setFocusView(field);
        EXPECT_EQ(view->getScrollOffset().y, style & kFollowFocusView ? 620 : 0) << style;
        h.frame().setFocusView(outside);
        EXPECT_EQ(view->getScrollOffset().y, style & kFollowFocusView ? 620 : 0)
            << "a view outside moves nothing";
    }

    // Switching the bit on later follows from then; a scroll view gone from the frame no longer
    // listens (ASan sees a call into it).
    FrameHarness h({300, 200});
    auto* view = h.add(new CScrollView({10, 10, 210, 110}, {0, 0, 184, 1000}, 6));
    auto* field = new CView({0, 500, 100, 520});
    view->addView(field);
    view->setStyle(6 | kFollowFocusView);
    h.frame().setFocusView(field);
    EXPECT_EQ(view->getScrollOffset().y, 420);
    h.frame().removeView(view);
    auto* other = h.add(new CView({0, 0, 10, 10}));
    h.frame().setFocusView(other);
    EXPECT_EQ(h.frame().getFocusView(), other);
}

TEST(ScrollViewTest, ContainerSizesAndVisibleRectangles)
{
    auto view = owned(new CScrollView({0, 0, 200, 100}, {0, 0, 184, 1000}, 6));
    view->makeRectVisible({0, 500, 10, 520});
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 420)) << "the rectangle's bottom at the bottom";
    view->makeRectVisible({0, 450, 10, 470});
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 420)) << "already visible";
    view->makeRectVisible({0, 100, 10, 120});
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 100)) << "the rectangle's top at the top";
    EXPECT_EQ(view->getVisibleClientRect(), CRect(0, 100, 184, 200));

    // Keeping the visible area keeps the pixel offset; otherwise the bar keeps its position.
    view->setContainerSize({0, 0, 184, 1900}, true);
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 100));
    view->setContainerSize({0, 0, 184, 1000});
    EXPECT_NEAR(view->getScrollOffset().y, 50, 1e-9);
    view->setContainerSize({0, 0, 184, 80});
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0)) << "content shorter than the view";
    EXPECT_EQ(view->getVerticalScrollbar()->getWheelInc(), 0.f);
}

TEST(ScrollViewTest, TheDescriptionMakesScrollViews)
{
    UIDescription description;
    ASSERT_TRUE(description.parse(R"({"vstgui-ui-description": {"colors": {"Handle": "#ff8000ff"},
        "templates": {"T": {
        "attributes": {"class": "CViewContainer", "size": "300, 200"},
        "children": {"CScrollView": {"attributes": {"origin": "10, 10", "size": "200, 100",
            "container-size": "200, 640", "horizontal-scrollbar": "false", "vertical-scrollbar": "true",
            "bordered": "false", "scrollbar-width": "10", "scrollbar-scroller-color": "Handle"},
            "children": {"CView": {"attributes": {"origin": "0, 600", "size": "20, 20"}}}}}}}}})"));
    auto* root = description.createView("T", nullptr);
    ASSERT_TRUE(root);
    auto* view = dynamic_cast<CScrollView*>(root->asViewContainer()->getView(0));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->getStyle(), kVerticalScrollbar | kDontDrawFrame);
    EXPECT_EQ(view->getContainerSize(), CRect(0, 0, 200, 640));
    EXPECT_EQ(view->getViewSize(), CRect(10, 10, 210, 110));
    ASSERT_TRUE(view->getVerticalScrollbar());
    EXPECT_EQ(view->getVerticalScrollbar()->getViewSize(), CRect(190, 0, 200, 100));
    EXPECT_EQ(view->getVerticalScrollbar()->getScrollerColor(), CColor(255, 128, 0, 255));
    EXPECT_EQ(view->getScrollContainer()->getNbViews(), 1u) << "children go into the scrolled container";
    root->forget();
}
