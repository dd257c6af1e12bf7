/*
 * Builds small view trees with known rectangles and compares what the toolkit reports with values
 * worked out by hand. Views carry names, so hit tests, child orders and listener calls turn into
 * short texts such as "top c b". Tests that need a window put their views into a FrameHarness,
 * whose render() empties the pending rectangles; the invalidation and drawing tests call it first,
 * so that what is pending afterwards comes from the step they look at. The tests share helper
 * types but no state.
 */
#include "sdk/gui/frame/CInvalidRectList.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/views/CViewContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace vgui;
using vgui::testing::FrameHarness;

namespace {

// A view that knows its name, for readable expectations.
struct Named : CView
{
    std::string name;
    Named(std::string n, const CRect& r) : CView(r), name(std::move(n)) {}
    // Fills the view's own rectangle, which is in its parent's coordinates, so each visit leaves
    // one rectangle in a recording: "under" at (0,0,40,40) in a box at (10,10) is recorded as
    // (10,10,50,50).
    void draw(CDrawContext* context) override
    {
        context->setFillColor(kRedCColor);
        context->drawRect(getViewSize(), kDrawFilled);
    }
};

struct NamedContainer : CViewContainer
{
    std::string name;
    NamedContainer(std::string n, const CRect& r) : CViewContainer(r), name(std::move(n)) {}
};

// A null pointer or a view of another type gives "?", because both casts then yield null. A hit
// test that found nothing can thus be compared by name.
std::string nameOf(const CView* v)
{
    if (auto* n = dynamic_cast<const Named*>(v))
        return n->name;
    if (auto* c = dynamic_cast<const NamedContainer*>(v))
        return c->name;
    return "?";
}

std::string names(const ViewList& views)
{
    std::string out;
    for (const auto& v : views)
        out += (out.empty() ? "" : " ") + nameOf(v);
    return out;
}

// root (0,0,400,300)
//   a     (10,10,110,110)
//   box   (100,100,300,300)  container
//     b     (0,0,100,100)    -> root (100,100)-(200,200)
//     inner (50,50,150,150)  container -> root (150,150)-(250,250)
//       c     (0,0,50,50)    -> root (150,150)-(200,200)
//   top   (90,90,160,160)    overlaps a, box, b, inner and c
//   hidden (0,0,400,300)     invisible
//   off   (0,200,50,250)     mouse disabled
struct Tree
{
    // The tree itself holds a counted reference to the root alone; the raw pointers below are
    // handed to their parents in the constructor and stay valid while the parents keep the views.
    SharedPointer<NamedContainer> root = makeOwned<NamedContainer>("root", CRect(0, 0, 400, 300));
    Named* a = new Named("a", {10, 10, 110, 110});
    NamedContainer* box = new NamedContainer("box", {100, 100, 300, 300});
    Named* b = new Named("b", {0, 0, 100, 100});
    NamedContainer* inner = new NamedContainer("inner", {50, 50, 150, 150});
    Named* c = new Named("c", {0, 0, 50, 50});
    Named* top = new Named("top", {90, 90, 160, 160});
    Named* hidden = new Named("hidden", {0, 0, 400, 300});
    Named* off = new Named("off", {0, 200, 50, 250});

    // The order of these calls is the z-order: a view added later lies above its siblings. The
    // expected strings of the hit and order tests depend on it.
    Tree()
    {
        root->addView(a);
        root->addView(box);
        box->addView(b);
        box->addView(inner);
        inner->addView(c);
        root->addView(top);
        root->addView(hidden);
        hidden->setVisible(false);
        root->addView(off);
        off->setMouseEnabled(false);
    }
};

}  // namespace

TEST(ViewTreeTest, GetViewsAtAnswersTheDeepestViewFirst)
{
    Tree t;
    auto deep = GetViewOptions().deep();
    auto deepAll = GetViewOptions().deep().includeViewContainer();
    // At (155,155) the point is (55,55) in box, inside b and inner, and (5,5) in inner, inside c.
    // At (220,220) it is (120,120) in box, beyond b, and (70,70) in inner, beyond c, which leaves
    // just the containers.
    struct Case
    {
        CPoint where;
        GetViewOptions options;
        const char* expected;
    } cases[] = {
        {{155, 155}, deep, "top c b"},
        {{155, 155}, deepAll, "top c inner b box"},
        {{155, 155}, GetViewOptions(), "top"},
        {{155, 155}, GetViewOptions().includeViewContainer(), "top box"},
        {{220, 220}, deepAll, "inner box"},
        {{220, 220}, deep, ""},
        {{20, 20}, deep, "a"},
        {{20, 20}, deep.includeInvisible(), "hidden a"},
        {{10, 220}, GetViewOptions().deep(), "off"},
        {{10, 220}, GetViewOptions().deep().mouseEnabled(), ""},
        {{300, 300}, deepAll, ""},  // right and bottom edges are outside
    };
    for (const auto& c : cases) {
        ViewList views;
        t.root->getViewsAt(c.where, views, c.options);
        EXPECT_EQ(names(views), c.expected) << "at " << c.where.x << "," << c.where.y;
    }
    EXPECT_EQ(nameOf(t.root->getViewAt({155, 155}, GetViewOptions().deep())), "top");
    EXPECT_EQ(t.root->getViewAt({390, 10}), nullptr);
}

TEST(ViewTreeTest, ZOrderAndRemovalKeepReferencesBalanced)
{
    Tree t;
    auto order = [&] {
        std::string s;
        for (const auto& v : t.root->getChildren())
            s += nameOf(v) + " ";
        return s;
    };
    EXPECT_EQ(order(), "a box top hidden off ");
    // An index past the end means the top: a goes from first to last of the five children. Moving
    // off to 0 then puts it beneath all others.
    EXPECT_TRUE(t.root->changeViewZOrder(t.a, 99));
    EXPECT_TRUE(t.root->changeViewZOrder(t.off, 0));
    EXPECT_EQ(order(), "off box top hidden a ");
    EXPECT_EQ(nameOf(t.root->getViewAt({95, 95})), "a");

    auto* extra = new Named("x", {0, 0, 1, 1});
    EXPECT_TRUE(t.root->addView(extra, t.box));
    EXPECT_EQ(order(), "off x box top hidden a ");
    EXPECT_FALSE(t.box->addView(extra)) << "a view has one parent";
    auto loose = makeOwned<CViewContainer>(CRect(0, 0, 10, 10));
    auto* nested = new CViewContainer({0, 0, 5, 5});
    loose->addView(nested);
    // loose has no parent, so the one-parent rule would let it in; it is refused because it is
    // nested's own ancestor.
    EXPECT_FALSE(nested->addView(loose)) << "no cycles";
    EXPECT_FALSE(loose->addView(loose));

    // Without forget the caller gets the container's reference.
    extra->remember();
    // One reference is the container's, the other comes from remember(). removeView with false
    // leaves both in place, so two forget() calls are due.
    EXPECT_EQ(extra->getNbReference(), 2);
    EXPECT_TRUE(t.root->removeView(extra, false));
    EXPECT_EQ(extra->getNbReference(), 2);
    EXPECT_EQ(extra->getParentView(), nullptr);
    extra->forget();
    extra->forget();
    EXPECT_FALSE(t.root->removeView(extra));

    EXPECT_TRUE(t.root->isChild(t.c, true));
    EXPECT_FALSE(t.root->isChild(t.c));
    std::vector<Named*> all;
    t.root->getChildViewsOfType<Named>(all, true);
    // a, b, c, top, hidden and off: NamedContainer does not derive from Named, and extra is gone.
    EXPECT_EQ(all.size(), 6u);
}

TEST(ViewTreeTest, AttributesAreByteBlobsUnderIds)
{
    CView view({0, 0, 10, 10});
    EXPECT_EQ(kCViewTooltipAttribute, 0x63767474u);
    const uint64_t row = 0x0102030405060708;
    const CViewAttributeID rackRow = 0x46585249;
    EXPECT_TRUE(view.setAttribute(rackRow, row));
    uint32_t size = 0;
    EXPECT_TRUE(view.getAttributeSize(rackRow, size));
    EXPECT_EQ(size, 8u);
    uint64_t back = 0;
    EXPECT_TRUE(view.getAttribute(rackRow, back));
    EXPECT_EQ(back, row);
    // The typed calls above take the size from their argument, 8 bytes for a uint64_t. This form
    // names a buffer of 4 bytes, and the read is refused instead of cut short.
    uint32_t small = 0;
    EXPECT_FALSE(view.getAttribute(rackRow, sizeof(small), &small, size)) << "buffer too small";
    EXPECT_TRUE(view.removeAttribute(rackRow));
    EXPECT_FALSE(view.getAttributeSize(rackRow, size));

    // Descriptions store the tooltip with its NUL.
    view.setAttribute(kCViewTooltipAttribute, 6, "Cutoff");
    EXPECT_EQ(view.getTooltipText(), "Cutoff");
    // The six bytes before had no NUL and the text ended with the attribute's size. Here the size
    // takes in the NUL, which must not become a fourth character.
    view.setAttribute(kCViewTooltipAttribute, 4, "Res\0");
    EXPECT_EQ(view.getTooltipText(), "Res");

    auto copy = owned(view.newCopy());
    EXPECT_EQ(copy->getTooltipText(), "Res");
    EXPECT_EQ(copy->getViewSize(), view.getViewSize());
}

namespace {

// Both interfaces write to one log, which makes the order between a view's own notices and its
// container's visible.
struct ListenerLog : ViewListenerAdapter, ViewContainerListenerAdapter
{
    std::vector<std::string> log;
    void viewAttached(CView* v) override { log.push_back("attached " + nameOf(v)); }
    void viewRemoved(CView* v) override { log.push_back("removed " + nameOf(v)); }
    // nameOf casts to the derived type, so "delete v" shows that the call comes while the whole
    // object still exists; from the base class's destructor the cast would fail and give "?".
    void viewWillDelete(CView* v) override { log.push_back("delete " + nameOf(v)); }
    void viewSizeChanged(CView* v, const CRect& old) override
    {
        log.push_back("size " + nameOf(v) + " from " + std::to_string(int(old.getWidth())));
    }
    void viewContainerViewAdded(CViewContainer*, CView* v) override { log.push_back("added " + nameOf(v)); }
    void viewContainerViewRemoved(CViewContainer*, CView* v) override { log.push_back("taken " + nameOf(v)); }
};

}  // namespace

TEST(ViewTreeTest, ListenersHearAttachSizeRemovalAndDeletion)
{
    FrameHarness h;
    ListenerLog log;
    auto* box = new NamedContainer("box", {0, 0, 100, 100});
    auto* v = new Named("v", {0, 0, 10, 10});
    v->registerViewListener(&log);
    box->registerViewContainerListener(&log);
    box->addView(v);
    EXPECT_EQ(log.log, std::vector<std::string>{"added v"})
        << "not attached before the container joins a frame";
    h.add(box);
    EXPECT_TRUE(v->isAttached());
    EXPECT_EQ(v->getFrame(), &h.frame());
    v->setViewSize({0, 0, 20, 10});
    box->removeView(v);
    // v is detached first, the container then reports it taken, and the deletion comes last, which
    // is why the listener can still name v in the calls before.
    EXPECT_EQ(log.log, (std::vector<std::string>{"added v", "attached v", "size v from 10", "removed v",
                                                 "taken v", "delete v"}));
}

TEST(ViewTreeTest, AutosizeFollowsTheParentEdges)
{
    // The parent grows by 50 to the right and 25 downwards. Right alone moves the view from 10-30
    // to 60-80; left with right keeps the left edge at 10 and moves the right one to 80, which
    // stretches it. Bottom alone moves it down by 25.
    struct Case
    {
        int32_t flags;
        CRect expected;
    } cases[] = {
        {kAutosizeNone, {10, 10, 30, 30}},  {kAutosizeLeft | kAutosizeTop, {10, 10, 30, 30}},
        {kAutosizeRight, {60, 10, 80, 30}}, {kAutosizeLeft | kAutosizeRight, {10, 10, 80, 30}},
        {kAutosizeAll, {10, 10, 80, 55}},   {kAutosizeBottom, {10, 35, 30, 55}},
    };
    for (const auto& c : cases) {
        auto box = makeOwned<CViewContainer>(CRect(0, 0, 100, 100));
        auto* v = new CView({10, 10, 30, 30});
        v->setAutosizeFlags(c.flags);
        box->addView(v);
        box->setViewSize({0, 0, 150, 125});
        EXPECT_EQ(v->getViewSize(), c.expected) << "flags " << c.flags;
    }
}

TEST(ViewTreeTest, InvalidRectListMergesOverlapsAndDropsCovered)
{
    CInvalidRectList list;
    EXPECT_FALSE(list.add({5, 5, 5, 10})) << "empty";
    EXPECT_TRUE(list.add({0, 0, 10, 10}));
    EXPECT_FALSE(list.add({2, 2, 8, 8})) << "covered";
    EXPECT_TRUE(list.add({20, 0, 30, 10}));
    EXPECT_EQ(list.size(), 2u);
    // Bridges both: everything merges into one.
    EXPECT_TRUE(list.add({5, 2, 25, 4}));
    // The new strip overlaps both entries, and the merge takes the bounding box, although the
    // strip covers just y 2 to 4 of the gap between them. The size is asserted first because the
    // next line reads entry 0.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.data()[0], CRect(0, 0, 30, 10));
    EXPECT_TRUE(list.add({0, 10, 30, 20})) << "touching edges do not overlap";
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.bounds(), CRect(0, 0, 30, 20));
}

TEST(ViewTreeTest, InvalidationReachesThePlatformInWindowPixels)
{
    FrameHarness h({200, 100}, 1.5);
    auto* box = h.add(new CViewContainer({20, 10, 120, 90}));
    auto* v = new CView({10, 10, 30, 20});
    box->addView(v);
    // Adding views asks for drawing too; this render takes those rectangles away, so the count
    // after invalid() belongs to that call alone.
    h.render();
    ASSERT_EQ(h.numPendingRects(), 0u);

    v->invalid();
    ASSERT_EQ(h.numPendingRects(), 1u);
    // (20+10, 10+10)-(20+30, 10+20) at zoom 1.5.
    EXPECT_EQ(h.platform().getPendingRects().data()[0], CRect(45, 30, 75, 45));
    h.render();

    v->setVisible(false);
    h.render();
    v->invalid();
    EXPECT_EQ(h.numPendingRects(), 0u) << "hidden views ask for nothing";

    // A child sticking out of its container is clipped to the container.
    auto* wide = new CView({90, 0, 200, 10});
    box->addView(wide);
    h.render();
    // In the frame wide spans (110,10)-(220,20); box ends at x = 120, which leaves
    // (110,10)-(120,20), times 1.5.
    wide->invalid();
    EXPECT_EQ(h.platform().getPendingRects().data()[0], CRect(165, 15, 180, 30));
}

TEST(ViewTreeTest, WorkerInvalidationIsAppliedOnTheUserInterfaceThread)
{
    FrameHarness h;
    auto* v = h.add(new CView({10, 10, 50, 50}));
    h.render();
    // The worker's calls are expected to post their work, which advance(0) then runs on this
    // thread. Joining first makes sure that both were made before the count is read.
    std::thread worker([&] {
        v->invalid();
        v->setDirty();
    });
    worker.join();
    EXPECT_EQ(h.numPendingRects(), 0u) << "nothing touched the platform from the worker";
    h.advance(0);
    ASSERT_EQ(h.numPendingRects(), 1u);
    EXPECT_EQ(h.platform().getPendingRects().data()[0], CRect(10, 10, 50, 50));

    // A view dropped before the posted call runs stays alive until it has run.
    std::thread worker2([&] { v->invalid(); });
    worker2.join();
    // The frame gives up its reference while the call is still posted. The posted call has to hold
    // one of its own; otherwise the next line would reach a freed view.
    h.frame().removeView(v);
    h.advance(0);
}

TEST(ViewTreeTest, CoordinatesMapThroughOffsetsTransformsAndZoom)
{
    FrameHarness h({400, 300}, 2.);
    auto* box = h.add(new CViewContainer({50, 40, 250, 240}));
    box->setTransform(CGraphicsTransform().scale(0.5, 0.5));
    auto* v = new CView({20, 20, 60, 60});
    box->addView(v);

    CPoint p(20, 20);
    v->localToFrame(p);
    // The point is v's corner in box's coordinates, halved by the transform to 10, moved by box's
    // origin and doubled by the zoom, which gives (120,100). The origin is added after the
    // scaling, not before.
    EXPECT_EQ(p, CPoint((50 + 10) * 2, (40 + 10) * 2));
    v->frameToLocal(p);
    EXPECT_EQ(p, CPoint(20, 20));
    EXPECT_EQ(FrameHarness::centerOf(*v), CPoint((50 + 20) * 2, (40 + 20) * 2));
    // One pixel past v's centre. Backwards: 141 / 2 = 70.5, less 50 is 20.5, divided by 0.5 is 41,
    // between v's 20 and 60.
    EXPECT_EQ(h.frame().getViewAt({141, 121}, GetViewOptions().deep()), v);
}

TEST(ViewTreeTest, DrawingPaintsChildrenInOrderInsideTheUpdateRect)
{
    FrameHarness h({100, 100});
    auto* box = h.add(new CViewContainer({10, 10, 90, 90}));
    box->setBackgroundColor(kBlueCColor);
    auto* under = new Named("under", {0, 0, 40, 40});
    auto* over = new Named("over", {20, 20, 60, 60});
    box->addView(under);
    box->addView(over);
    h.render();
    h.resetCounters();

    // over covers (30,30)-(70,70) in the frame, and this becomes the update rectangle. Four
    // records are due: the clear, box's background, under and over.
    over->invalid();
    vgui::testing::RecordingDrawContext recorder(CRect(0, 0, 100, 100));
    h.platform().paintPending(recorder);
    EXPECT_EQ(h.numPaints(), 1u);
    const auto& records = recorder.getRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].op, vgui::testing::DrawRecord::Op::Clear);
    EXPECT_EQ(records[0].rect, CRect(30, 30, 70, 70));
    EXPECT_EQ(records[1].color, kBlueCColor);
    EXPECT_EQ(records[1].rect, CRect(30, 30, 70, 70));
    EXPECT_EQ(records[2].rect, CRect(10, 10, 50, 50)) << "under";
    EXPECT_EQ(records[2].clip, CRect(30, 30, 50, 50));
    EXPECT_EQ(records[3].rect, CRect(30, 30, 70, 70)) << "over";
    EXPECT_FALSE(over->isDirty());
}

TEST(ViewTreeTest, OffscreenFrameRendersZoomedPixelsAndTheFocusRing)
{
    FrameHarness h({100, 60}, 1.5);
    auto* box = h.add(new CViewContainer({0, 0, 100, 60}));
    box->setBackgroundColor(kWhiteCColor);
    auto* red = new Named("red", {20, 10, 40, 30});
    box->addView(red);
    auto path = std::string(::testing::TempDir()) + "/frame_render.png";
    ASSERT_TRUE(h.savePng(path));
    auto image = vgui::testing::readPNGFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 150);
    EXPECT_EQ(image->height, 90);
    // The samples keep at least one pixel away from the edges, so blending at an edge cannot
    // change them.
    EXPECT_EQ(image->at(31, 16), kRedCColor) << "inside (30,15)-(60,45)";
    EXPECT_EQ(image->at(58, 43), kRedCColor);
    EXPECT_EQ(image->at(62, 47), kWhiteCColor);
    EXPECT_EQ(image->at(28, 13), kWhiteCColor);

    // Focus drawing outlines the focus view in window pixels, outside its own rectangle.
    h.frame().setFocusDrawingEnabled(true);
    h.frame().setFocusColor(kBlueCColor);
    h.frame().setFocusWidth(2.);
    h.frame().setFocusView(red);
    vgui::testing::RecordingDrawContext recorder(CRect(0, 0, 150, 90));
    h.platform().paintPending(recorder);
    auto rects = recorder.recordsOf(vgui::testing::DrawRecord::Op::Rect);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.back().color, kBlueCColor);
    // The red view is (30,15)-(60,45) in pixels. The outline lies 1 pixel further out, half the
    // focus width of 2, so a line centred on it covers 28 to 30 at the left and stays off the
    // view.
    EXPECT_EQ(rects.back().rect, CRect(29, 14, 61, 46));
}

TEST(ViewTreeTest, AFrameReleasedWithoutClosingLetsItsViewsGoCleanly)
{
    ListenerLog log;
    auto* frame = new CFrame({0, 0, 100, 100});
    frame->openWithPlatformFrame(
        makeOwned<vgui::testing::OffscreenPlatformFrame>(frame, frame->getViewSize()));
    auto* v = new Named("v", {0, 0, 10, 10});
    v->registerViewListener(&log);
    frame->addView(v);
    frame->setFocusView(v);
    // Drops the last reference without close(). v is still attached and has the focus, so the
    // frame has to detach it before letting it go.
    frame->forget();
    EXPECT_EQ(log.log, (std::vector<std::string>{"attached v", "removed v", "delete v"}));
}
