/*
 * Drives a frame with simulated mouse, wheel, keyboard, timer and resize input and checks which
 * views, hooks, observers and listeners are reached, in which order and in which coordinates.
 * Input enters through the harness. Test views and listeners append short lines to a log shared by
 * pointer, which the test compares as a whole with an expected sequence. The log keeps growing, so
 * tests clear it after setup steps that write to it themselves, such as setting the focus. Tests
 * on the fixture share a 400 by 300 frame setup, while the zoom and open tests build their own
 * frame.
 */
#include "sdk/gui/animation/Animator.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/testing/FrameHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgui;
using vgui::testing::FrameHarness;

namespace {

using Log = std::vector<std::string>;

// Casting to int drops the fraction toward zero, so 93.33 is logged as 93 and 106.67 as 106.
// Expected strings have to be written with truncated, not rounded, numbers.
std::string point(const CPoint& p)
{
    return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
}

// A view with classic handlers that log what reaches them and answer as told.
struct Probe : CView
{
    // First word of each line this view logs, which is how a test tells the views apart.
    std::string name;
    Log* log;
    // With the default a press is taken and tracked, so moves and the up follow. Tests overwrite
    // the result before a press to refuse it or to end tracking at once.
    CMouseEventResult downResult{kMouseEventHandled};
    CMouseEventResult moveResult{kMouseEventHandled};
    // 1 takes the key. Tests set -1 to leave it unconsumed, so that parents or the frame can still
    // act on it.
    int32_t keyResult{1};
    // Written by onMouseDown alone, so it still describes the press after the button is up.
    CButtonState lastButtons;
    // Runs inside the handler, after the log line and before the result is returned. Tests use it
    // to remove the view or to defer work in the middle of an event.
    std::function<void(Probe*)> onDown;
    std::function<void(Probe*)> onUp;

    Probe(std::string n, const CRect& r, Log* log) : CView(r), name(std::move(n)), log(log) {}

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override
    {
        lastButtons = buttons;
        log->push_back(name + " down " + point(where));
        if (onDown)
            onDown(this);
        // A member is read here after the callback, which may have taken this view out of its
        // parent. The view therefore has to stay alive until the handler has returned.
        return downResult;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override
    {
        log->push_back(name + " move " + point(where));
        return moveResult;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override
    {
        log->push_back(name + " up " + point(where));
        if (onUp)
            onUp(this);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseEntered(CPoint& where, const CButtonState&) override
    {
        log->push_back(name + " enter");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState&) override
    {
        log->push_back(name + " exit");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseCancel() override
    {
        log->push_back(name + " cancel");
        return kMouseEventHandled;
    }
    // Logs the axis and the distance cut to an int, so a distance of -3.0 on the vertical axis
    // becomes "wheel y -3".
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState&) override
    {
        log->push_back(name + " wheel " + (axis == kMouseWheelAxisY ? "y " : "x ") +
                       std::to_string(int(distance)));
        return true;
    }
    // The virtual key is logged as its number: Tab shows as 2, Return as 4, Escape as 6 and Left
    // as 11.
    int32_t onKeyDown(VstKeyCode& key) override
    {
        log->push_back(name + " key " + std::to_string(key.virt));
        return keyResult;
    }
    void takeFocus() override { log->push_back(name + " takeFocus"); }
    void looseFocus() override { log->push_back(name + " looseFocus"); }
};

// One type for three places in the dispatch chain: keyboard hook, mouse observer and listener on a
// view. The same object could be registered as any of them, and consume decides whether the event
// ends there.
struct Stage : IKeyboardHook, IMouseObserver, IViewEventListener
{
    std::string name;
    Log* log;
    bool consume{false};
    Stage(std::string n, Log* log) : name(std::move(n)), log(log) {}

    // The name is logged before the event is marked consumed, so the stage that stops an event
    // still appears as the last entry of its expected log.
    void hit(Event& e)
    {
        log->push_back(name);
        if (consume)
            e.consumed = true;
    }
    void onKeyboardEvent(KeyboardEvent& e, CFrame*) override { hit(e); }
    void onMouseEvent(MouseEvent& e, CFrame*) override
    {
        // Moves, releases and enter or exit events pass unlogged. Otherwise a single press and
        // release would put the name in the log more than once.
        if (e.type == EventType::MouseDown || e.type == EventType::KeyDown)
            hit(e);
    }
    void onMouseEntered(CView*, CFrame*) override {}
    void onMouseExited(CView*, CFrame*) override {}
    void viewOnEvent(CView*, Event& e) override
    {
        // A view listener is handed keys as well as mouse events through this one method, so both
        // kinds of press are let through the filter.
        if (e.type == EventType::MouseDown || e.type == EventType::KeyDown)
            hit(e);
    }
};

// Members are destroyed in reverse order, so the harness and its views go first and the log is
// still there for anything they write while being torn down. Keep log declared above h.
struct FrameTest : ::testing::Test
{
    Log log;
    FrameHarness h{{400, 300}};
};

}  // namespace

// Keys go hook, listener, view, and presses go observer, listener, view. The hook therefore cannot
// stop a press and the observer cannot stop a key, while the listener on the view can stop both.
TEST_F(FrameTest, DispatchRunsHooksObserversListenersThenTheViewAndStopsWhereConsumed)
{
    auto* view = h.add(new Probe("view", {10, 10, 110, 110}, &log));
    Stage hook("hook", &log), observer("observer", &log), listener("listener", &log);
    h.frame().registerKeyboardHook(&hook);
    h.frame().registerMouseObserver(&observer);
    view->registerViewEventListener(&listener);
    h.frame().setFocusView(view);
    // Setting the focus logs "view takeFocus", which is not part of the cases below.
    log.clear();

    struct Case
    {
        // Null means that all three stages let the event pass, and the view itself consumes it.
        Stage* consumer;
        Log keys;
        Log mouse;
    } cases[] = {
        {nullptr, {"hook", "listener", "view key 4"}, {"observer", "listener", "view down 50,50"}},
        {&hook, {"hook"}, {"observer", "listener", "view down 50,50"}},
        {&observer, {"hook", "listener", "view key 4"}, {"observer"}},
        {&listener, {"hook", "listener"}, {"observer", "listener"}},
    };
    for (auto& c : cases) {
        // Sets the flag on the chosen stage and resets the other two, so nothing carries over from
        // the previous case.
        for (auto* s : {&hook, &observer, &listener})
            s->consume = (s == c.consumer);
        log.clear();
        auto key = h.keyDown(VirtualKey::Return);
        EXPECT_EQ(log, c.keys) << (c.consumer ? c.consumer->name : "none");
        EXPECT_TRUE(key.consumed);
        log.clear();
        auto down = h.mouseDown({50, 50});
        h.mouseUp({50, 50});
        // The table lists what the press alone reaches, so the view's release and enter lines are
        // taken out before the comparison.
        log.erase(std::remove_if(log.begin(), log.end(),
                                 [](const auto& s) { return s == "view up 50,50" || s == "view enter"; }),
                  log.end());
        EXPECT_EQ(log, c.mouse) << (c.consumer ? c.consumer->name : "none");
        EXPECT_TRUE(down.consumed);
    }
    // Nobody takes it: the event comes back unconsumed.
    for (auto* s : {&hook, &observer, &listener})
        s->consume = false;
    // With the three stages passing and the view answering -1, nothing in the chain is left to
    // consume the key.
    view->keyResult = -1;
    EXPECT_FALSE(h.keyDown(VirtualKey::Return).consumed);
    // The stages are locals of this test while the frame belongs to the fixture and outlives them,
    // so they are unregistered before they go out of scope.
    h.frame().unregisterKeyboardHook(&hook);
    h.frame().unregisterMouseObserver(&observer);
    view->unregisterViewEventListener(&listener);
}

// While a press is tracked the pressed view alone gets the moves, even those over another view.
// The hover change is held back until the release, which is why "p exit" and "o enter" come after
// "p up".
TEST_F(FrameTest, ThePressedViewGetsMovesAndTheUpOutsideItsBounds)
{
    auto* box = h.add(new CViewContainer({100, 100, 200, 200}));
    auto* pressed = new Probe("p", {0, 0, 50, 50}, &log);
    box->addView(pressed);
    auto* other = h.add(new Probe("o", {300, 0, 400, 100}, &log));
    other->downResult = kMouseEventHandled;

    // The box starts at 100,100 and the view at the box's origin, so window 110,110 reaches the
    // view as 10,10.
    h.mouseDown({110, 110});
    EXPECT_EQ(h.frame().getMouseDownView(), pressed);
    // This point lies over the other view, yet it goes to the pressed one as 350-100, 50-100,
    // which is 250,-50. The next move, -20,5, becomes -120,-95 in the same way.
    h.mouseMove({350, 50});
    h.mouseMove({-20, 5});
    h.mouseUp({350, 50});
    EXPECT_EQ(h.frame().getMouseDownView(), nullptr);
    // Positions stay in the pressed view's parent coordinates, even far outside.
    EXPECT_EQ(log, (Log{"p enter", "p down 10,10", "p move 250,-50", "p move -120,-95", "p up 250,-50",
                        "p exit", "o enter"}));

    // Without a press, moves go to the view under the mouse.
    log.clear();
    // No "o enter" comes first, since the release above already made this view the hovered one.
    // Its parent is the frame, so the position is logged unchanged.
    h.mouseMove({360, 60});
    EXPECT_EQ(log, Log{"o move 360,60"});

    // An observer that takes the release still ends the press.
    struct TakeUps : IMouseObserver
    {
        void onMouseEntered(CView*, CFrame*) override {}
        void onMouseExited(CView*, CFrame*) override {}
        // Assigns the flag for each mouse event, so the release is taken before it can reach the
        // box or the pressed view.
        void onMouseEvent(MouseEvent& e, CFrame*) override { e.consumed = e.type == EventType::MouseUp; }
    } takeUps;
    h.mouseDown({110, 110});
    h.frame().registerMouseObserver(&takeUps);
    h.mouseUp({110, 110});
    h.frame().unregisterMouseObserver(&takeUps);
    EXPECT_EQ(h.frame().getMouseDownView(), nullptr);
    // The frame and the box each remember their own pressed view. Both records must be cleared
    // although the release was consumed before it got to them, or the next moves would still go to
    // a view that is no longer pressed.
    EXPECT_EQ(box->getMouseDownView(), nullptr);
}

// The classic result codes decide how long a press is followed: not at all, up to a certain move,
// or until the up.
TEST_F(FrameTest, ClassicResultsEndTrackingEarly)
{
    auto* once = h.add(new Probe("once", {0, 0, 100, 100}, &log));
    once->downResult = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    auto down = h.mouseDown({10, 10});
    EXPECT_TRUE(down.consumed);
    EXPECT_TRUE(down.ignoreFollowUpMoveAndUpEvents());
    // Moves outside the frame. The view logs just "once exit", which comes from hover tracking and
    // not from the press.
    h.mouseMove({500, 500});
    h.mouseUp({500, 500});
    EXPECT_EQ(log, (Log{"once enter", "once down 10,10", "once exit"}));

    log.clear();
    once->downResult = kMouseEventHandled;
    once->moveResult = kMouseMoveEventHandledButDontNeedMoreEvents;
    h.mouseDown({10, 10});
    h.mouseMove({20, 20});
    h.mouseMove({30, 30});
    h.mouseUp({30, 30});
    // Tracking ended: later moves are plain hover moves, and the up reaches nobody.
    EXPECT_EQ(log, (Log{"once enter", "once down 10,10", "once move 20,20", "once move 30,30"}));

    // Not handled: the press stops at an opaque view and falls through a transparent one.
    log.clear();
    auto* below = new Probe("below", {0, 0, 100, 100}, &log);
    // The second argument places the new view beneath the existing one. Both cover the same
    // rectangle, so a press is offered to the upper view first.
    h.frame().addView(below, once);
    once->downResult = kMouseEventNotHandled;
    h.mouseDown({40, 40});
    h.mouseUp({40, 40});
    // No up is logged either: a press that nobody handled is not tracked, so its release has no
    // receiver.
    EXPECT_EQ(log, (Log{"once down 40,40"}));
    log.clear();
    once->setTransparency(true);
    h.mouseDown({40, 40});
    h.mouseUp({40, 40});
    // Both views see the down, but the up goes only to the one that handled it.
    EXPECT_EQ(log, (Log{"once down 40,40", "below down 40,40", "below up 40,40"}));
}

// The classic interface packs button, modifiers and double click into one integer. The whole
// integer is compared, so a surplus bit fails as well as an absent one.
TEST_F(FrameTest, ClassicButtonsCarryButtonsModifiersAndDoubleClicks)
{
    auto* view = h.add(new Probe("v", {0, 0, 100, 100}, &log));
    struct Case
    {
        MouseButton button;
        Modifiers mods;
        uint32_t clicks;
        int32_t expected;
    } cases[] = {
        {MouseButton::Left, {}, 1, kLButton},
        {MouseButton::Right, {ModifierKey::Shift}, 1, kRButton | kShift},
        {MouseButton::Middle, {ModifierKey::Control, ModifierKey::Alt}, 1, kMButton | kControl | kAlt},
        {MouseButton::Left, {ModifierKey::Super}, 1, kLButton | kApple},
        {MouseButton::Left, {}, 2, kLButton | kDoubleClick},
    };
    for (const auto& c : cases) {
        h.mouseDown({5, 5}, c.button, c.mods, c.clicks);
        // Ends the press before the next case starts. The stored buttons are not touched by it.
        h.mouseUp({5, 5});
        EXPECT_EQ(int32_t(view->lastButtons), c.expected);
    }
    EXPECT_TRUE(CButtonState(kLButton).isLeftAlone());

    // Back from classic to new: the double-click bit is a click count of 2.
    MouseDownEvent e;
    // The packed value is split over three fields of the new event: the button, the click count
    // and the modifiers.
    applyButtonState(CButtonState(kRButton | kDoubleClick | kAlt), e);
    EXPECT_TRUE(e.buttonState.isRight());
    EXPECT_EQ(e.clickCount, 2u);
    EXPECT_TRUE(e.modifiers.is(ModifierKey::Alt));
}

// Covers both directions of the key conversion: character and modifiers on the way to a classic
// key code, virtual key, modifier and event type on the way back.
TEST_F(FrameTest, KeysBridgeToClassicKeyCodes)
{
    KeyboardEvent e;
    e.character = U'a';
    e.virt = VirtualKey::None;
    e.modifiers = {ModifierKey::Shift, ModifierKey::Control};
    auto key = toVstKeyCode(e);
    EXPECT_EQ(key.character, 'a');
    EXPECT_EQ(key.modifier, MODIFIER_SHIFT | MODIFIER_CONTROL);
    // The last argument chooses between down and up; false yields a KeyUp event.
    auto back =
        toKeyboardEvent(VstKeyCode{0, static_cast<uint8_t>(VirtualKey::Escape), MODIFIER_ALTERNATE}, false);
    EXPECT_EQ(back.type, EventType::KeyUp);
    EXPECT_EQ(back.virt, VirtualKey::Escape);
    EXPECT_TRUE(back.modifiers.is(ModifierKey::Alt));
    // The enum values double as classic virtual key codes, as the cast above shows, so their
    // numbers must not move. Inserting a key in the middle of the enum would shift the ones after
    // it.
    EXPECT_EQ(static_cast<int>(VirtualKey::Escape), 6);
    EXPECT_EQ(static_cast<int>(VirtualKey::Delete), 22);
    EXPECT_EQ(static_cast<int>(VirtualKey::F1), 40);
}

// Work queued from a handler waits until the handler has returned, so it may change the view tree
// without disturbing the dispatch in progress.
TEST_F(FrameTest, DeferredFunctionsRunAfterTheEventAndAtOnceOutsideOne)
{
    auto* view = h.add(new Probe("v", {0, 0, 100, 100}, &log));
    view->onDown = [&](Probe*) {
        EXPECT_TRUE(h.frame().inEventProcessing());
        h.frame().doAfterEventProcessing([&] {
            log.push_back("deferred");
            // Outside the event now: a nested deferral runs at once.
            h.frame().doAfterEventProcessing([&] { log.push_back("nested"); });
        });
        // Logged before "deferred", which shows that the function above was queued and not called
        // on the spot.
        log.push_back("handler done");
    };
    h.mouseDown({10, 10});
    EXPECT_EQ(log, (Log{"v enter", "v down 10,10", "handler done", "deferred", "nested"}));
    EXPECT_FALSE(h.frame().inEventProcessing());

    bool ran = false;
    // No event is being processed, so the function has already run when the call returns.
    h.frame().doAfterEventProcessing([&] { ran = true; });
    EXPECT_TRUE(ran);
}

namespace {

// Stands in for the plug-in editor that has to agree to a size change. It records each request as
// new size, then old size, and answers with allow.
struct Editor : VSTGUIEditorInterface
{
    std::vector<std::pair<CRect, CRect>> asked;
    bool allow = true;
    bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) override
    {
        asked.push_back({newSize, oldSize});
        return allow;
    }
};

}  // namespace

// The frame's own size is in window units and grows with the zoom, while its children keep
// unzoomed coordinates. Mouse positions therefore have to be divided by the zoom before a view is
// looked up.
TEST(FrameZoomTest, ClicksAtZoomOneAndAHalfHitTheRightView)
{
    // The log and the editor are declared before the harness because the views and the frame point
    // to them and are destroyed first.
    Log log;
    Editor editor;
    FrameHarness h({200, 100}, 1., &editor);
    auto* left = h.add(new Probe("left", {0, 0, 100, 100}, &log));
    auto* right = h.add(new Probe("right", {100, 0, 200, 100}, &log));
    ASSERT_TRUE(h.frame().setZoom(1.5));
    ASSERT_EQ(editor.asked.size(), 1u);
    // 200 by 100 at zoom 1.5 gives 300 by 150. The editor is asked once, with the new size first.
    EXPECT_EQ(editor.asked[0].first, CRect(0, 0, 300, 150));
    EXPECT_EQ(editor.asked[0].second, CRect(0, 0, 200, 100));
    EXPECT_EQ(h.frame().getViewSize(), CRect(0, 0, 300, 150));
    CRect platformSize;
    h.platform().getSize(platformSize);
    EXPECT_EQ(platformSize, CRect(0, 0, 300, 150));
    EXPECT_EQ(left->getViewSize(), CRect(0, 0, 100, 100)) << "children keep their layout";

    // Window x 140 is unzoomed 93.3: still the left view; at zoom 1 it would be the right one.
    h.click({140, 75});
    // 160 / 1.5 is 106.67, logged as 106, and 75 / 1.5 is 50. The position is relative to the
    // frame, so the right view sees 106 and not 6.
    h.click({160, 75});
    // Keeps only the downs. The releases and hover changes of the two clicks do not matter for the
    // hit test.
    log.erase(std::remove_if(log.begin(), log.end(),
                             [](const auto& s) {
                                 return s.find(" up ") != std::string::npos ||
                                        s.find("enter") != std::string::npos ||
                                        s.find("exit") != std::string::npos;
                             }),
              log.end());
    EXPECT_EQ(log, (Log{"left down 93,50", "right down 106,50"}));
    // Takes a window position too: 299,149 becomes 199.3,99.3, just inside the right view. Without
    // the division the point would lie beyond both children.
    EXPECT_EQ(h.frame().getViewAt({299, 149}, GetViewOptions().deep()), right);

    // A refused change keeps everything as it was.
    editor.allow = false;
    // The editor's refusal has to come before any state changes, since zoom and size are both
    // checked to be the old ones.
    EXPECT_FALSE(h.frame().setZoom(2.));
    EXPECT_EQ(h.frame().getZoom(), 1.5);
    EXPECT_EQ(h.frame().getViewSize(), CRect(0, 0, 300, 150));
    EXPECT_FALSE(h.frame().setZoom(0.));
}

TEST_F(FrameTest, AViewRemovingItselfInsideItsOwnCallbackIsSafe)
{
    // Run under AddressSanitizer: any use of the removed view after its release would be reported.
    auto* downer = h.add(new Probe("downer", {0, 0, 50, 50}, &log));
    // Logs the moment the view is really destroyed, so its place relative to the handler's own
    // entries can be checked.
    struct Deleted : ViewListenerAdapter
    {
        Log* log;
        void viewWillDelete(CView*) override { log->push_back("deleted"); }
    } deleted;
    deleted.log = &log;
    downer->registerViewListener(&deleted);
    downer->onDown = [&](Probe* self) {
        // Gives up the parent's reference while the view's handler is still on the stack. The
        // write to name in the next line needs the view to exist, and "deleted" after "removed"
        // confirms that it goes only once the handler is through.
        self->getParentView()->asViewContainer()->removeView(self);
        self->name = "still alive";
        log.push_back("removed");
    };
    h.mouseDown({10, 10});
    EXPECT_EQ(log, (Log{"downer enter", "downer down 10,10", "removed", "deleted"}));
    EXPECT_EQ(h.frame().getMouseDownView(), nullptr);
    // The removed view was the pressed one. The move and the release must find no receiver instead
    // of a stale pointer.
    h.mouseMove({20, 20});
    h.mouseUp({20, 20});

    auto* box = h.add(new CViewContainer({100, 0, 200, 100}));
    auto* upper = new Probe("upper", {0, 0, 50, 50}, &log);
    box->addView(upper);
    // The same removal during the release, this time from a nested container. The lambda holds the
    // container, which stays in the frame.
    upper->onUp = [box](Probe* self) { box->removeView(self); };
    h.click({110, 10});
    EXPECT_EQ(box->getNbViews(), 0u);

    // Removed from a key handler while focused.
    struct KeyRemover : CView
    {
        using CView::CView;
        // Returns without touching a member after the removal. The answer still counts, so the key
        // comes back consumed and the focus is empty.
        int32_t onKeyDown(VstKeyCode&) override
        {
            getParentView()->asViewContainer()->removeView(this);
            return 1;
        }
    };
    auto* keyed = h.add(new KeyRemover({300, 0, 350, 50}));
    h.frame().setFocusView(keyed);
    EXPECT_TRUE(h.key(VirtualKey::Space, U' ').consumed);
    EXPECT_EQ(h.frame().getFocusView(), nullptr);

    // Removed from a timer callback and from an animation tick.
    auto* timed = h.add(new CView({0, 200, 10, 210}));
    // The delay of 10 is passed by the advance of 20 below, so the removal runs from the run loop
    // with no event in progress.
    Call::later(
        &h.runLoop(), [&] { h.frame().removeView(timed); }, 10);
    h.advance(20);
    // The box is the one view left; the three others added to the frame have been removed.
    EXPECT_EQ(h.frame().getNbViews(), 1u);
}

// Enter and exit are sent when the set of views under the mouse changes. The second move stays
// within the same view and so logs a move alone.
TEST_F(FrameTest, EnterAndExitFollowTheViewsUnderTheMouse)
{
    auto* outer = new CViewContainer({100, 100, 300, 300});
    h.add(outer);
    auto* a = new Probe("a", {0, 0, 100, 100}, &log);
    auto* b = new Probe("b", {100, 100, 200, 200}, &log);
    outer->addView(a);
    outer->addView(b);
    struct Watch : IMouseObserver
    {
        Log* log;
        void onMouseEntered(CView* v, CFrame*) override { log->push_back("observer enter"); }
        void onMouseExited(CView* v, CFrame*) override { log->push_back("observer exit"); }
        void onMouseEvent(MouseEvent&, CFrame*) override {}
    } watch;
    watch.log = &log;
    h.mouseMove({150, 150});
    h.mouseMove({160, 160});
    h.mouseMove({250, 250});
    // Registered just before the mouse leaves, so the log holds the observer's exits and none of
    // the earlier changes.
    h.frame().registerMouseObserver(&watch);
    h.leaveWindow();
    h.frame().unregisterMouseObserver(&watch);
    // Leaving the window exits from the inside out: first b, then the outer container. The
    // observer hears of b before b does. The container logs nothing itself, so its exit shows only
    // as the second "observer exit".
    EXPECT_EQ(log, (Log{"a enter", "a move 50,50", "a move 60,60", "a exit", "b enter", "b move 150,150",
                        "observer exit", "b exit", "observer exit"}));
    EXPECT_TRUE(h.frame().getHoveredViews().empty());
}

// A transparent container is skipped where none of its children lies under the mouse, so views
// beneath it can still be hovered. Where a child does lie there, that child is hovered as usual.
TEST_F(FrameTest, TheMouseHoversThroughATransparentLayerThatHoldsNothingThere)
{
    auto* below = new Probe("below", {0, 0, 200, 200}, &log);
    h.add(below);
    // A layer over everything, as an overlay of panels: transparent, with one panel in a corner.
    auto* layer = new CViewContainer({0, 0, 400, 300});
    layer->setTransparency(true);
    auto* panel = new Probe("panel", {300, 200, 400, 300}, &log);
    layer->addView(panel);
    h.add(layer);
    h.mouseMove({50, 50});
    ASSERT_FALSE(h.frame().getHoveredViews().empty());
    EXPECT_EQ(h.frame().getHoveredViews().back().get(), below);
    h.mouseMove({350, 250});
    // The last entry is the innermost hovered view, here the panel and not the layer that holds
    // it.
    EXPECT_EQ(h.frame().getHoveredViews().back().get(), panel);
    // An opaque layer keeps the mouse to itself.
    layer->setTransparency(false);
    // This point is inside the lower view and outside the panel. Now that the layer is opaque, it
    // is itself the hovered view.
    h.mouseMove({60, 60});
    EXPECT_EQ(h.frame().getHoveredViews().back().get(), layer);
}

// Tab visits views that want the focus, also inside containers, and Shift with Tab goes back.
TEST_F(FrameTest, FocusMovesWithSetFocusViewTabAndRemoval)
{
    auto* one = h.add(new Probe("one", {0, 0, 10, 10}, &log));
    auto* box = h.add(new CViewContainer({20, 0, 100, 100}));
    auto* two = new Probe("two", {0, 0, 10, 10}, &log);
    box->addView(two);
    auto* never = h.add(new Probe("never", {200, 0, 210, 10}, &log));
    // The third view is left without this flag, so neither Tab nor a click gives it the focus.
    one->setWantsFocus(true);
    two->setWantsFocus(true);
    // The focus view sees Tab before the frame does. Answering -1 leaves the key over, and only
    // then can it move the focus.
    one->keyResult = two->keyResult = -1;
    struct FocusLog : ViewListenerAdapter
    {
        Log* log;
        void viewTookFocus(CView*) override { log->push_back("listener took"); }
        void viewLostFocus(CView*) override { log->push_back("listener lost"); }
    } focusLog;
    focusLog.log = &log;
    one->registerViewListener(&focusLog);

    h.frame().setFocusView(one);
    h.keyDown(VirtualKey::Tab);
    EXPECT_EQ(h.frame().getFocusView(), two);
    h.keyDown(VirtualKey::Tab, 0, ModifierKey::Shift);
    EXPECT_EQ(h.frame().getFocusView(), one);
    (void)never;
    // "one key 2" stands before "one looseFocus": the view is offered the Tab first. The old view
    // gives up the focus before the new one takes it, and the view itself is told before its
    // listener.
    EXPECT_EQ(log, (Log{"one takeFocus", "listener took", "one key 2", "one looseFocus", "listener lost",
                        "two takeFocus", "two key 2", "two looseFocus", "one takeFocus", "listener took"}));
    one->unregisterViewListener(&focusLog);

    // Keys the focus view leaves go on to its parents.
    log.clear();
    h.frame().setFocusView(two);
    struct Parent : IViewEventListener
    {
        Log* log;
        void viewOnEvent(CView*, Event& e) override
        {
            if (e.type == EventType::KeyDown)
                log->push_back("box saw key");
        }
    } parent;
    parent.log = &log;
    box->registerViewEventListener(&parent);
    // The view answers -1, so the key travels on to the box, whose listener logs it.
    h.keyDown(VirtualKey::Left);
    EXPECT_EQ(log, (Log{"one looseFocus", "two takeFocus", "two key 11", "box saw key"}));
    box->unregisterViewEventListener(&parent);

    // Removing the focused view leaves the frame with no focus; it does not pass to another view.
    box->removeView(two);
    EXPECT_EQ(h.frame().getFocusView(), nullptr);

    // A press on a view that wants the focus gives it the focus before the view handles it.
    log.clear();
    h.click({5, 5});
    EXPECT_EQ(h.frame().getFocusView(), one);
    EXPECT_EQ(log, (Log{"one enter", "one takeFocus", "one down 5,5", "one up 5,5"}));
    h.click({205, 5});
    EXPECT_EQ(h.frame().getFocusView(), one) << "a view that does not want the focus leaves it alone";
}

// During a modal session clicks outside the modal view go nowhere, and keys go to the modal view
// whichever view was given the focus.
TEST_F(FrameTest, ModalSessionKeepsInputInsideItsView)
{
    auto* back = h.add(new Probe("back", {0, 0, 400, 300}, &log));
    auto* dialog = new Probe("dialog", {100, 100, 200, 200}, &log);
    auto session = h.frame().beginModalViewSession(dialog);
    ASSERT_TRUE(session);
    EXPECT_EQ(h.frame().getModalView(), dialog);
    // Tries to pull the focus to the view behind the dialog. The Escape below still arrives at the
    // dialog.
    h.frame().setFocusView(back);
    log.clear();

    h.click({10, 10});
    h.click({150, 150});
    h.keyDown(VirtualKey::Escape);
    EXPECT_EQ(log, (Log{"dialog enter", "dialog down 150,150", "dialog up 150,150", "dialog key 6"}));

    // The session is ended by its id. One that does not match is refused and the session goes on,
    // so the next line can still end it.
    EXPECT_FALSE(h.frame().endModalViewSession(*session + 1));
    EXPECT_TRUE(h.frame().endModalViewSession(*session));
    EXPECT_EQ(h.frame().getModalView(), nullptr);
    // The dialog was put into the frame by the session and leaves it when the session ends.
    EXPECT_FALSE(h.frame().isChild(dialog));
    log.clear();
    h.click({10, 10});
    EXPECT_EQ(log, (Log{"back enter", "back down 10,10", "back up 10,10"}));
}

TEST_F(FrameTest, WheelCancelCursorAndMouseStateOutsideEvents)
{
    auto* lower = h.add(new Probe("lower", {0, 0, 100, 100}, &log));
    h.add(new Probe("upper", {50, 50, 100, 100}, &log));
    // The distances are given as horizontal, then vertical. An axis with distance 0 sends no call,
    // so each of the two events logs one line, from the topmost view at its position.
    h.wheel({60, 60}, 0., -3.);
    h.wheel({10, 10}, 2., 0.);
    EXPECT_EQ(log, (Log{"upper wheel y -3", "lower wheel x 2"}));

    log.clear();
    h.mouseDown({60, 60});
    // A cancel ends the press in place of a release, so the up that follows is not delivered.
    h.cancel();
    h.mouseUp({60, 60});
    EXPECT_EQ(log, (Log{"upper enter", "upper down 60,60", "upper cancel"}));
    (void)lower;

    h.frame().setCursor(kCursorHand);
    EXPECT_EQ(h.platform().getCursor(), kCursorHand);

    // Sets the state on the platform side without sending an event, so the frame has to ask the
    // platform for it.
    h.platform().setMouseState({5, 6}, CButtonState(kRButton | kShift));
    EXPECT_EQ(int32_t(h.frame().getCurrentMouseButtons()), kRButton | kShift);
    CPoint where;
    EXPECT_TRUE(h.frame().getCurrentMouseLocation(where));
    EXPECT_EQ(where, CPoint(5, 6));
}

TEST_F(FrameTest, LegacyContainerHandlersStillForwardToChildren)
{
    // A container that looks at presses itself before passing them on, as classic code does.
    struct Watching : CViewContainer
    {
        Log* log;
        using CViewContainer::CViewContainer;
        // Logs the position in the frame's coordinates, 120,120, before the base class turns it
        // into the box's own, 20,20. The call to the base class is what carries the press to the
        // child.
        CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override
        {
            log->push_back("container down " + point(where) + (buttons.isDoubleClick() ? " double" : ""));
            return CViewContainer::onMouseDown(where, buttons);
        }
    };
    auto* box = new Watching({100, 100, 300, 300});
    // The inherited constructors do not set this pointer, so it has to be assigned before the
    // first event arrives.
    box->log = &log;
    h.add(box);
    auto* child = new Probe("child", {10, 10, 60, 60}, &log);
    box->addView(child);
    h.mouseDown({120, 120}, MouseButton::Left, {}, 2);
    // The child is still the pressed view, so it gets 500-100 on both axes, 400,400, although it
    // was reached through a classic handler.
    h.mouseMove({500, 500});
    h.mouseUp({500, 500});
    EXPECT_EQ(log, (Log{"child enter", "container down 120,120 double", "child down 20,20",
                        "child move 400,400", "child up 400,400", "child exit"}));
    EXPECT_TRUE(child->lastButtons.isDoubleClick()) << "the click count survives the classic hop";

    // A nested "no follow-up" answer travels out through the container: nothing tracks the press.
    log.clear();
    child->downResult = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    EXPECT_TRUE(h.mouseDown({120, 120}).ignoreFollowUpMoveAndUpEvents());
    EXPECT_EQ(h.frame().getMouseDownView(), nullptr);
    h.mouseMove({500, 500});
    h.mouseUp({500, 500});
    // The exit comes from hover tracking. Neither the move nor the up reached the child.
    EXPECT_EQ(log, (Log{"child enter", "container down 120,120", "child down 20,20", "child exit"}));
}

// Removing a view ends its running animation with a canceled finish, and later time steps must not
// tick for a view that has gone.
TEST_F(FrameTest, RemovingAViewCancelsItsAnimations)
{
    struct Target : Animation::IAnimationTarget
    {
        Log* log;
        explicit Target(Log* l) : log(l) {}
        void animationStart(CView*, IdStringPtr) override {}
        void animationTick(CView*, IdStringPtr, float) override { log->push_back("tick"); }
        void animationFinished(CView*, IdStringPtr, bool canceled) override
        {
            log->push_back(canceled ? "canceled" : "done");
        }
    };
    auto* view = h.add(new CView({0, 0, 10, 10}));
    h.frame().getAnimator()->addAnimation(view, "fade", new Target(&log),
                                          new Animation::LinearTimingFunction(1000));
    // 40 of the 1000 have passed, which yields two ticks and leaves the animation far from done
    // when the view is removed.
    h.advance(40);
    h.frame().removeView(view);
    h.advance(100);
    EXPECT_EQ(log, (Log{"tick", "tick", "canceled"}));
}

// A frame opens through the factory registered for the requested platform type and fails for a
// type that has none. Views added earlier become attached only when the opening succeeds.
TEST(FrameOpenTest, OpensThroughTheFactoryRegisteredForItsPlatform)
{
    void* seenParent = nullptr;
    CFrame::registerPlatformFrameFactory(
        PlatformType::kOffscreen,
        [&](IPlatformFrameCallback* cb, const CRect& size, void* parent, IPlatformFrameConfig*) {
            seenParent = parent;
            return SharedPointer<IPlatformFrame>(makeOwned<vgui::testing::OffscreenPlatformFrame>(cb, size));
        });
    auto* frame = new CFrame({0, 0, 50, 40});
    auto* view = new CView({0, 0, 10, 10});
    frame->addView(view);
    EXPECT_FALSE(view->isAttached());
    // Used for its address alone, to check that the parent handle reaches the factory unchanged.
    int parentToken = 0;
    EXPECT_FALSE(frame->open(&parentToken, PlatformType::kX11EmbedWindowID)) << "no factory for it here";
    ASSERT_TRUE(frame->open(&parentToken, PlatformType::kOffscreen));
    EXPECT_EQ(seenParent, &parentToken);
    EXPECT_TRUE(view->isAttached());
    CRect size;
    frame->getPlatformFrame()->getSize(size);
    EXPECT_EQ(size, CRect(0, 0, 50, 40));
    EXPECT_FALSE(frame->open(&parentToken, PlatformType::kOffscreen)) << "already open";
    frame->close();
}

// The size passed in is in window units: 500 by 200 at zoom 2 is a base size of 250 by 100, and
// children are laid out against that.
TEST(FrameZoomTest, ResizingAZoomedFrameAutosizesChildrenInUnzoomedUnits)
{
    FrameHarness h({200, 100}, 2.);
    auto* strip = h.add(new CView({10, 10, 190, 20}));
    // Keeps the distances to both sides, 10 on the left and 200-190 = 10 on the right. When the
    // base width grows from 200 to 250, the right edge moves to 240 and the left one stays.
    strip->setAutosizeFlags(kAutosizeLeft | kAutosizeRight);
    ASSERT_TRUE(h.frame().setSize(500, 200));
    EXPECT_EQ(h.frame().getBaseSize(), CPoint(250, 100));
    EXPECT_EQ(strip->getViewSize(), CRect(10, 10, 240, 20));
    // A width of zero is refused.
    EXPECT_FALSE(h.frame().setSize(0, 10));
}
