// File dialogs that call back after the event and never into a closed editor, deferred calls,
// views rendered into bitmaps and text metrics.
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/IPlatformBitmap.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "source/GUI/Views/ColorView.h"
#include "source/GUI/Views/EditorUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vgui;
using vgui::testing::FrameHarness;

namespace {

// A dialog that shows nothing: the test answers for the user.
class FakeSelector : public CNewFileSelector
{
public:
    explicit FakeSelector(CFrame* frame) : CNewFileSelector(frame, kSelectFile) {}
    void answer(const std::string& path) { finish({path}); }

    int started = 0;
    int stopped = 0;

protected:
    bool runInternal() override
    {
        ++started;
        return true;
    }
    void stopInternal() override { ++stopped; }
};

// Opens a dialog from its mouse handler and notes whether it started during the event.
class DialogButton : public CView
{
public:
    DialogButton(const CRect& size, SharedPointer<FakeSelector> selector, int& calls)
        : CView(size), selector_(selector), calls_(calls)
    {}
    void onMouseDownEvent(MouseDownEvent& event) override
    {
        runFileSelector(selector_, getFrame(), [this](CNewFileSelector* s) {
            ++calls_;
            chosen = s->getSelectedFile(0) ? s->getSelectedFile(0) : "";
        });
        startedInEvent = selector_->started > 0;
        event.consumed = true;
    }

    bool startedInEvent = true;
    std::string chosen;

private:
    SharedPointer<FakeSelector> selector_;
    int& calls_;
};

}  // namespace

TEST(EditorUtilities, DialogFromAMouseHandlerOpensAfterTheEventAndCallsBackLater)
{
    FrameHarness harness({200., 100.});
    auto selector = owned(new FakeSelector(&harness.frame()));
    int calls = 0;
    auto* button = harness.add(new DialogButton(CRect(0, 0, 50, 50), selector, calls));
    harness.click({10, 10});
    EXPECT_FALSE(button->startedInEvent);
    EXPECT_EQ(selector->started, 1);

    selector->answer("/tmp/chosen.wav");
    EXPECT_EQ(calls, 0) << "the callback comes after the dialog's own handling";
    harness.advance(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(button->chosen, "/tmp/chosen.wav");
    harness.advance(100);
    EXPECT_EQ(calls, 1);
}

TEST(EditorUtilities, ClosedEditorIsNeverCalledBack)
{
    int calls = 0;
    SharedPointer<FakeSelector> selector;
    {
        FrameHarness harness({200., 100.});
        selector = owned(new FakeSelector(&harness.frame()));
        runFileSelector(selector, &harness.frame(), [&calls](CNewFileSelector*) { ++calls; });
        EXPECT_EQ(selector->started, 1);
    }
    EXPECT_EQ(selector->stopped, 1) << "the dialog is cancelled with its frame";
    selector->answer("/tmp/late.wav");
    EXPECT_EQ(calls, 0);

    // An answer that comes while the frame closes before the deferred call: nothing either.
    {
        FrameHarness harness({200., 100.});
        selector = owned(new FakeSelector(&harness.frame()));
        runFileSelector(selector, &harness.frame(), [&calls](CNewFileSelector*) { ++calls; });
        selector->answer("/tmp/a.wav");
    }
    EXPECT_EQ(calls, 0);
}

TEST(EditorUtilities, CallLaterRunsOnceAfterTheDelay)
{
    FrameHarness harness;
    int runs = 0;
    EXPECT_TRUE(callLater(
        &harness.runLoop(), [&runs] { ++runs; }, 20));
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
        EXPECT_EQ(width, std::ceil(raw)) << text;
    }
    EXPECT_EQ(measureTextWidth("abc", nullptr), 0.);
    const double height = getFontHeight(font);
    EXPECT_GT(height, 0.);
    const bool allMetrics =
        platformFont->getAscent() > 0. && platformFont->getDescent() > 0. && platformFont->getLeading() > 0.;
    EXPECT_EQ(height,
              allMetrics ? platformFont->getAscent() + platformFont->getDescent() + platformFont->getLeading()
                         : 11.);
}
