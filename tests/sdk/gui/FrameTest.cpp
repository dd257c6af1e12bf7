// Frames: their own run loops and timers, whole-pixel window sizes, and which view a press or a
// wheel step reaches when views overlap.
#include "sdk/gui/animation/Animator.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/testing/FrameHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vgui;
using vgui::testing::FrameHarness;
using vgui::testing::ManualRunLoop;

namespace {

// Checks frames from outside, on a harness whose clock moves when a test calls advance(), so tick
// counts are exact. The run loop tests set up timers, animations and deferred calls, destroy a
// frame or a loop, and look at what the survivors report. The zoom test compares the size seen by
// the frame, the platform frame, the editor callback and the rendered bitmap. The input test
// stacks two views and reads the log that the lower one writes.
struct Ticker
{
    int ticks = 0;
    SharedPointer<CVSTGUITimer> timer;
    // The callback captures this, so a Ticker has to stay where it was built.
    explicit Ticker(CFrame& frame)
        : timer(makeOwned<CVSTGUITimer>(
              frame.getRunLoop(), [this](CVSTGUITimer*) { ++ticks; }, 10))
    {}
};

struct NullTarget : Animation::IAnimationTarget
{
    void animationStart(CView*, IdStringPtr) override {}
    void animationTick(CView*, IdStringPtr, float) override {}
    void animationFinished(CView*, IdStringPtr, bool) override {}
};

// Two editors, each with a frame, a timer, an animation and a deferred call on its own loop.
struct Editor
{
    // Declared before ticker, whose initializer calls harness->frame(). Held by pointer so that a
    // test can destroy the frame and its loop while the timer and the counters live on.
    std::unique_ptr<FrameHarness> harness = std::make_unique<FrameHarness>(CPoint{100, 100});
    Ticker ticker{harness->frame()};
    int later = 0;
    Editor()
    {
        auto* view = harness->add(new CView({0, 0, 10, 10}));
        // The duration is far beyond the 50 that the test advances, so the animation still counts
        // as running at the end.
        harness->frame().getAnimator()->addAnimation(view, "pulse", new NullTarget,
                                                     new Animation::LinearTimingFunction(100000));
        // Due at 25: still pending in the editor that closes at 20, and run once in the one that
        // reaches 50.
        Call::later(
            harness->frame().getRunLoop(), [this] { ++later; }, 25);
    }
};

}  // namespace

TEST(FrameRunLoopTest, EditorsCloseInEitherOrderAndTheOtherKeepsItsTimers)
{
    for (bool firstGoesFirst : {true, false}) {
        Editor a, b;
        a.harness->advance(20);
        b.harness->advance(20);
        auto& closing = firstGoesFirst ? a : b;
        auto& staying = firstGoesFirst ? b : a;
        closing.harness.reset();
        EXPECT_FALSE(closing.ticker.timer->isRunning()) << "its loop went with its frame";
        // Without a loop, start() has to report failure.
        EXPECT_FALSE(closing.ticker.timer->start());

        staying.harness->advance(30);
        // 20 before the other editor closes and 30 after make 50, which is 5 ticks at interval 10.
        EXPECT_EQ(staying.ticker.ticks, 5);
        EXPECT_EQ(staying.later, 1);
        EXPECT_EQ(staying.harness->frame().getAnimator()->numAnimations(), 1u);
        EXPECT_EQ(closing.later, 0);
    }
}

TEST(FrameRunLoopTest, FramesSharingALoopHoldItCounted)
{
    auto loop = makeOwned<ManualRunLoop>();
    auto* first = new CFrame({0, 0, 50, 50});
    auto* second = new CFrame({0, 0, 50, 50});
    first->setRunLoop(loop);
    second->setRunLoop(loop);
    // A plain pointer adds no count, so once loop is cleared the frames alone keep the object
    // alive. It must not be used after the second frame closes.
    auto* service = loop.get();
    loop = nullptr;
    int ticks = 0;
    auto timer = makeOwned<CVSTGUITimer>(
        second->getRunLoop(), [&](CVSTGUITimer*) { ++ticks; }, 10);
    first->close();
    static_cast<ManualRunLoop*>(service)->advance(30);
    EXPECT_EQ(ticks, 3) << "the second frame still holds the loop";
    second->close();
    EXPECT_FALSE(timer->isRunning()) << "the last frame let the loop go";
}

TEST(FrameRunLoopTest, ALoopGoingFirstCancelsItsTimersAndDropsDeferredCalls)
{
    auto loop = makeOwned<ManualRunLoop>();
    int fired = 0;
    auto timer = makeOwned<CVSTGUITimer>(
        loop.get(), [&](CVSTGUITimer*) { ++fired; }, 10);
    // The count is 1 here and 2 once the lambda below copies the pointer. Finding 1 again at the
    // end shows that the pending call was destroyed.
    auto view = makeOwned<CView>(CRect(0, 0, 1, 1));
    // The deferred call holds a view: it must be released with the loop, not leaked.
    ASSERT_TRUE(Call::later(
        loop.get(), [view, &fired] { ++fired; }, 50));
    auto animator = makeOwned<Animation::Animator>(loop.get());
    animator->addAnimation(nullptr, "a", new NullTarget, new Animation::LinearTimingFunction(100));
    // Reaches the timer's first tick but not the call due at 50, which is therefore still queued
    // when the loop goes.
    loop->advance(10);
    EXPECT_EQ(fired, 1);
    loop = nullptr;
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->getRunLoop(), nullptr);
    EXPECT_FALSE(timer->stop());
    EXPECT_EQ(view->getNbReference(), 1);
    // Both are released after their loop, so their cleanup has to work without one.
    animator = nullptr;
    timer = nullptr;
}

TEST(FrameSizeTest, FractionalZoomGivesWholeWindowPixelsTruncated)
{
    struct Editor : VSTGUIEditorInterface
    {
        std::vector<CRect> asked;
        bool beforeSizeChange(const CRect& newSize, const CRect&) override
        {
            asked.push_back(newSize);
            return true;
        }
    } editor;
    // The editor is declared before the harness and so outlives the frame that calls it.
    FrameHarness h({1190, 740}, 1.25, &editor);
    const struct
    {
        double zoom;
        CRect size;
    } table[] = {
        {1.25, {0, 0, 1487, 925}}, {1.1, {0, 0, 1309, 814}}, {1.75, {0, 0, 2082, 1295}},
        {1., {0, 0, 1190, 740}},   {0.5, {0, 0, 595, 370}},
    };
    // Each size comes from the base, not from the row before: 1190 * 1.25 = 1487.5 becomes 1487,
    // and 1190 * 1.1 is 1309. Rescaling the truncated 1487 by 1.1 / 1.25 would give 1308.56 and
    // lose a pixel.
    for (const auto& row : table) {
        ASSERT_TRUE(h.frame().setZoom(row.zoom));
        EXPECT_EQ(h.frame().getViewSize(), row.size) << row.zoom;
        CRect platformSize;
        h.platform().getSize(platformSize);
        EXPECT_EQ(platformSize, row.size) << row.zoom;
        EXPECT_EQ(editor.asked.back(), row.size) << row.zoom;
        EXPECT_EQ(h.frame().getBaseSize(), CPoint(1190, 740)) << "zooming back and forth keeps the base";
    }
    ASSERT_TRUE(h.frame().setZoom(1.25));
    auto* bitmap = h.render();
    EXPECT_EQ(bitmap->getSize(), CPoint(1487, 925));
    // The zoom is still 1.25, yet 800.7 becomes 800: the size is taken in window pixels and
    // truncated, not scaled.
    EXPECT_TRUE(h.frame().setSize(800.7, 600.2));
    EXPECT_EQ(h.frame().getViewSize(), CRect(0, 0, 800, 600));
}

namespace {

struct Target : CView
{
    std::vector<std::string>* log;
    Target(const CRect& r, std::vector<std::string>* log) : CView(r), log(log) {}
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override
    {
        log->push_back("down");
        return kMouseEventHandled;
    }
    bool onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) override
    {
        log->push_back("wheel");
        return true;
    }
};

}  // namespace

TEST(FrameInputTest, OnlyTransparentOrMouseDisabledViewsLetPressesAndWheelThrough)
{
    const struct
    {
        const char* cover;
        bool transparent;
        bool mouseEnabled;
        bool reachesTarget;
    } cases[] = {
        {"plain opaque view", false, true, false},
        {"transparent view", true, true, true},
        {"mouse-disabled view", false, false, true},
    };
    for (const auto& c : cases) {
        // Declared before the harness, so it outlives the views that point to it.
        std::vector<std::string> log;
        FrameHarness h({100, 100});
        auto* panel = h.add(new CViewContainer({0, 0, 100, 100}));
        panel->addView(new Target({10, 10, 50, 50}, &log));
        // Added after the target, so it lies on top, and (30, 30) is inside both rectangles. It
        // logs nothing itself, so an empty log means that it stopped both events.
        auto* cover = new CView({0, 0, 60, 60});
        cover->setTransparency(c.transparent);
        cover->setMouseEnabled(c.mouseEnabled);
        panel->addView(cover);
        h.click({30, 30});
        h.wheel({30, 30}, 0, 1);
        const std::vector<std::string> expected =
            c.reachesTarget ? std::vector<std::string>{"down", "wheel"} : std::vector<std::string>{};
        EXPECT_EQ(log, expected) << c.cover;
    }
}
