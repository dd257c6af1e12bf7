// File dialogs (a fake zenity) that call back after the event and never into a closed editor, deferred calls,
// views rendered into bitmaps and text metrics.
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/IPlatformBitmap.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "source/GUI/Views/ColorView.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <memory>

using namespace vgui;
using vgui::testing::FrameHarness;

namespace {

// An editor frame whose file selectors run a fake zenity, on a run loop of real time as the host's.
struct DialogHarness
{
    DialogHarness() { attach(); }
    // Both settings belong to the harness and not to this struct, so a test that replaces the
    // harness has to call this again. The fake zenity and the loop carry over.
    void attach()
    {
        testsupport::FakeZenity::showSelectorsOf(harness->platform());
        harness->frame().setRunLoop(loop);
    }
    SharedPointer<CNewFileSelector> makeSelector()
    {
        // owned() takes over the reference that create() returns without adding one. The selector
        // is tied to the present frame, so a new harness needs a new selector.
        return owned(CNewFileSelector::create(&harness->frame(), CNewFileSelector::kSelectFile));
    }
    // Runs the loop until done() answers true (false after 10 s).
    template <class Done>
    bool runUntil(Done done)
    {
        return testsupport::FakeZenity::runUntil(*loop, done);
    }
    void runFor(int ms)
    {
        const auto end =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::milliseconds(ms));
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(5);
    }

    // A folder of its own per test: nothing of an earlier run is seen.
    static std::filesystem::path freshFolder()
    {
        // current_test_info() is null outside a running test, so this struct can be built only
        // inside one.
        const auto dir =
            testsupport::scratchDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        return dir;
    }

    // Members are destroyed in reverse order: the frame goes first, while the loop and the fake
    // zenity it was connected to still exist.
    testsupport::FakeZenity zenity{freshFolder()};
    SharedPointer<PollRunLoop> loop = makeOwned<PollRunLoop>();
    // Held by pointer so that a test can close the editor with reset() and keep the loop running.
    std::unique_ptr<FrameHarness> harness = std::make_unique<FrameHarness>(CPoint(200., 100.));
};

// Opens a dialog from its mouse handler and notes whether it ran during the event.
class DialogButton : public CView
{
public:
    // calls refers to a counter in the test, which must outlive the button.
    DialogButton(const CRect& size, SharedPointer<CNewFileSelector> selector, int& calls)
        : CView(size), selector_(selector), calls_(calls)
    {}
    void onMouseDownEvent(MouseDownEvent& event) override
    {
        // The callback holds a bare this, so it must not run once the button has gone with its
        // frame. ClosedEditorIsNeverCalledBack checks that runFileSelector() drops the call in
        // that case.
        runFileSelector(selector_, getFrame(), [this](CNewFileSelector* s) {
            ++calls_;
            // A null answer becomes an empty string, since a std::string can't be made from a null
            // pointer.
            chosen = s->getSelectedFile(0) ? s->getSelectedFile(0) : "";
        });
        startedInEvent = selector_->isRunning();
        event.consumed = true;
    }

    // Starts out true, so the test also fails if the mouse handler was not reached.
    bool startedInEvent = true;
    std::string chosen;

private:
    SharedPointer<CNewFileSelector> selector_;
    int& calls_;
};

}  // namespace

TEST(EditorUtilities, DialogFromAMouseHandlerOpensAfterTheEventAndCallsBackLater)
{
    DialogHarness dialogs;
    auto selector = dialogs.makeSelector();
    ASSERT_TRUE(selector);
    int calls = 0;
    auto* button = dialogs.harness->add(new DialogButton(CRect(0, 0, 50, 50), selector, calls));
    dialogs.zenity.answer("/tmp/chosen.wav");
    dialogs.harness->click({10, 10});
    EXPECT_FALSE(button->startedInEvent);
    EXPECT_TRUE(selector->isRunning());

    ASSERT_TRUE(dialogs.runUntil([&] { return !selector->isRunning(); }));
    EXPECT_TRUE(dialogs.zenity.ran());
    EXPECT_EQ(calls, 0) << "the callback comes after the dialog's own handling";
    ASSERT_TRUE(dialogs.runUntil([&] { return calls > 0; }));
    EXPECT_EQ(button->chosen, "/tmp/chosen.wav");
    dialogs.runFor(50);
    EXPECT_EQ(calls, 1);
}

TEST(EditorUtilities, ClosedEditorIsNeverCalledBack)
{
    // The editor closes while the dialog is open: the dialog goes with it.
    DialogHarness dialogs;
    int calls = 0;
    auto selector = dialogs.makeSelector();
    ASSERT_TRUE(selector);
    dialogs.zenity.answer("/tmp/late.wav");
    // Keeps the answer back, so the dialog is still open when the editor closes. It has to be set
    // before the selector starts.
    dialogs.zenity.hold();
    runFileSelector(selector, &dialogs.harness->frame(), [&calls](CNewFileSelector*) { ++calls; });
    // Waits until the fake has really been started; without this the reset could come before the
    // dialog had opened.
    ASSERT_TRUE(dialogs.runUntil([&] { return dialogs.zenity.ran(); }));
    dialogs.harness.reset();
    EXPECT_FALSE(selector->isRunning()) << "the dialog is cancelled with its frame";
    dialogs.zenity.release();
    dialogs.runFor(100);
    EXPECT_EQ(calls, 0);

    // The answer comes, and the editor closes before the deferred call: nothing either.
    dialogs.harness = std::make_unique<FrameHarness>(CPoint(200., 100.));
    dialogs.attach();
    selector = dialogs.makeSelector();
    ASSERT_TRUE(selector);
    runFileSelector(selector, &dialogs.harness->frame(), [&calls](CNewFileSelector*) { ++calls; });
    ASSERT_TRUE(dialogs.runUntil([&] { return !selector->isRunning(); }));
    // Shows that a choice had been made and a callback was due, so the count of 0 below comes from
    // closing the editor.
    EXPECT_EQ(selector->getNumSelectedFiles(), 1u);
    dialogs.harness.reset();
    dialogs.runFor(100);
    EXPECT_EQ(calls, 0);
}

TEST(EditorUtilities, CallLaterRunsOnceAfterTheDelay)
{
    FrameHarness harness;
    int runs = 0;
    EXPECT_TRUE(callLater(
        &harness.runLoop(), [&runs] { ++runs; }, 20));
    // The harness's clock is moved by hand: 19 ms is one short of the 20 asked for, and 1 more
    // makes the call due.
    harness.advance(19);
    EXPECT_EQ(runs, 0);
    harness.advance(1);
    EXPECT_EQ(runs, 1);
    harness.advance(100);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(callLater(
        nullptr, [&runs] { ++runs; }, 0));
}

TEST(EditorUtilities, ViewRenderedOffscreenAtTwiceTheBackingScale)
{
    ColorView view(CRect(30, 40, 130, 60));
    view.setFillColor({255, 0, 0, 255});
    for (const double scale : {1., 2.}) {
        auto bitmap = renderViewOffscreen(&view, scale);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->getSize(), CPoint(100. * scale, 20. * scale));
        // The platform bitmap has twice the pixels each way: at scale 2 it is 400 × 80 behind a
        // size of 200 × 40.
        EXPECT_EQ(bitmap->getPlatformBitmap()->getSize(), CPoint(200. * scale, 40. * scale));
    }
    EXPECT_FALSE(renderViewOffscreen(nullptr, 1.));
}

TEST(EditorUtilities, TextWidthIsRoundedUpToAWholePixel)
{
    const auto font = makeOwned<CFontDesc>("DejaVu Sans", 11.);
    auto platformFont = font->getPlatformFont();
    ASSERT_TRUE(platformFont);
    for (const char* text : {"a", "Voice Priority", "10.2", ""}) {
        const double raw = platformFont->getStringWidth(text, true);
        const double width = measureTextWidth(text, font);
        // A raw width of 12.1, for example, has to come out as 13, so that the text fits.
        EXPECT_EQ(width, std::ceil(raw)) << text;
    }
    EXPECT_EQ(measureTextWidth("abc", nullptr), 0.);
    const double height = getFontHeight(font);
    EXPECT_GT(height, 0.);
    // getFontHeight() adds up the three metrics if all of them are above 0 and otherwise gives the
    // font's size, here 11. A leading of 0 is enough for that.
    const bool allMetrics =
        platformFont->getAscent() > 0. && platformFont->getDescent() > 0. && platformFont->getLeading() > 0.;
    EXPECT_EQ(height,
              allMetrics ? platformFont->getAscent() + platformFont->getDescent() + platformFont->getLeading()
                         : 11.);
}
