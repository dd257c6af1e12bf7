// Repaint cost of the X11 frame on a virtual display: a steady meter tick paints and presents only
// its own rectangle, through shared memory or the plain put; a window of 400 % zoom times a
// content scale of 2 keeps its back buffer within the pixel cap and still shows what is drawn.
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/x11/X11Frame.h"

#include "tests/support/DisplayKeeper.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

using namespace vgui;
using vgui::X11::X11Frame;

namespace {

// A level meter that asks for a repaint of itself only.
struct Meter : CView
{
    using CView::CView;
    float level = 0.f;
    void draw(CDrawContext* context) override
    {
        context->setFillColor(CColor(20, 20, 20));
        context->drawRect(getViewSize(), kDrawFilled);
        auto bar = getViewSize();
        bar.top = bar.bottom - bar.getHeight() * level;
        context->setFillColor(CColor(40, 220, 90));
        context->drawRect(bar, kDrawFilled);
        setDirty(false);
    }
};

struct X11RepaintTest : ::testing::Test
{
    SharedPointer<PollRunLoop> loop = makeOwned<PollRunLoop>();
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    CFrame* frame = nullptr;
    X11Frame* platform = nullptr;

    void TearDown() override
    {
        if (frame)
            frame->close();
        xcb_disconnect(conn);
    }

    // A frame of the size in the root window, with a background colour and a meter.
    Meter* open(CPoint size, bool sharedMemory)
    {
        X11Frame::registerFactory();
        frame = new CFrame(CRect(0, 0, size.x, size.y));
        frame->setBackgroundColor(CColor(200, 40, 60));
        auto* meter = new Meter(CRect(100, 100, 120, 300));
        frame->addView(meter);
        frame->setRunLoop(loop);
        X11::FrameConfig config;
        config.runLoop = loop;
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        if (!frame->open(reinterpret_cast<void*>(uintptr_t(screen->root)), PlatformType::kX11EmbedWindowID,
                         &config))
            return nullptr;
        platform = static_cast<X11Frame*>(frame->getPlatformFrame());
        platform->setUseSharedMemory(sharedMemory);
        run(1000, [&] { return platform->isMapped() && platform->numPresents() > 0; });
        // The server exposes the window after it was mapped, maybe after the first paint: once
        // the server answered, the expose is in, and it is painted here, before any counting.
        platform->waitForServer();
        platform->processEvents();
        return meter;
    }
    template <typename Fn>
    void run(int maxMs, Fn done)
    {
        const auto end =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::milliseconds(maxMs));
        while (!done() && std::chrono::steady_clock::now() < end)
            loop->runOnce(5);
    }
    // The window's pixel, as the server has it.
    uint32_t pixelAt(int x, int y)
    {
        platform->waitForServer();
        auto* image = xcb_get_image_reply(
            conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, platform->getWindow(), x, y, 1, 1, ~0u),
            nullptr);
        if (!image)
            return 0xdeadbeef;
        uint32_t v = 0;
        if (xcb_get_image_data_length(image) >= 4)
            std::memcpy(&v, xcb_get_image_data(image), 4);
        std::free(image);
        return v & 0xffffff;
    }
};

}  // namespace

TEST_F(X11RepaintTest, ASteadyMeterTickPresentsOnlyItsRectangle)
{
    for (bool sharedMemory : {true, false}) {
        auto* meter = open({1190, 740}, sharedMemory);
        ASSERT_TRUE(meter && platform->isMapped());
        EXPECT_EQ(platform->usesSharedMemory(), sharedMemory) << "the virtual display offers MIT-SHM";
        EXPECT_EQ(platform->getBackBufferDensity(), 1.);
        EXPECT_EQ(pixelAt(10, 10), 0xc8283cu);

        // 30 Hz for 15 ticks.
        platform->resetPaintStats();
        int ticks = 0;
        auto timer = makeOwned<CVSTGUITimer>(
            loop.get(),
            [&](CVSTGUITimer*) {
                meter->level = static_cast<float>(++ticks % 10) / 10.f;
                meter->invalid();
            },
            33);
        run(3000, [&] { return ticks >= 15; });
        timer->stop();
        run(40, [] { return false; });
        const auto stats = platform->getPaintStats();
        EXPECT_GE(stats.frames, 5u) << sharedMemory;
        EXPECT_EQ(stats.rects, stats.frames) << "one rectangle a frame";
        EXPECT_EQ(stats.pixels, stats.frames * 20 * 200) << "the meter's pixels only";
        EXPECT_EQ(stats.lastPixels, 20u * 200u);
        EXPECT_EQ(pixelAt(110, 295), 0x28dc5au) << "the meter shows on the window";
        EXPECT_EQ(pixelAt(10, 10), 0xc8283cu);
        frame->close();
        frame = nullptr;
    }
}

TEST_F(X11RepaintTest, AHugeZoomDrawsAtALowerDensityWithinThePixelCap)
{
    auto* meter = open({1190, 740}, true);
    ASSERT_TRUE(meter);
    // 400 % zoom on a display of content scale 2.
    ASSERT_TRUE(frame->setZoom(8.));
    CRect size;
    platform->getSize(size);
    ASSERT_EQ(size, CRect(0, 0, 9520, 5920));
    platform->resetPaintStats();
    run(3000, [&] { return platform->getPaintStats().frames > 0; });
    const auto buffer = platform->getBackBufferSize();
    EXPECT_LE(uint64_t(buffer.x) * uint64_t(buffer.y), X11Frame::kMaxBackBufferPixels);
    EXPECT_GT(uint64_t(buffer.x) * uint64_t(buffer.y), X11Frame::kMaxBackBufferPixels * 99 / 100);
    EXPECT_NEAR(platform->getBackBufferDensity(), 0.546, 0.01);
    EXPECT_FALSE(platform->usesSharedMemory()) << "scaled up through cairo";
    EXPECT_EQ(pixelAt(40, 40), 0xc8283cu) << "the background still shows";
    EXPECT_EQ(pixelAt(100 * 8 + 80, 1000), 0x141414u) << "and the empty meter, scaled (on the screen's part)";

    // A window back within the cap draws at full density again.
    ASSERT_TRUE(frame->setZoom(1.));
    run(1000, [&] { return platform->getBackBufferSize() == CPoint(1190, 740); });
    EXPECT_EQ(platform->getBackBufferDensity(), 1.);
    EXPECT_TRUE(platform->usesSharedMemory());
}

// An idle frame on a loop that signals the X connection keeps no timer in it, so it costs no
// wake-ups; a dirty view starts the repaint timer, which paints it and stops again.
TEST_F(X11RepaintTest, AnIdleFrameHoldsNoTimerAndADirtyViewIsStillPainted)
{
    auto* meter = open({400, 400}, true);
    ASSERT_TRUE(meter && platform->isMapped());
    run(1000, [&] { return loop->numTimers() == 0; });
    EXPECT_EQ(loop->numTimers(), 0u) << "nothing dirty, nothing due";
    const auto firedWhileIdle = loop->timersFired();
    run(200, [] { return false; });
    EXPECT_EQ(loop->timersFired(), firedWhileIdle);

    const auto presents = platform->numPresents();
    meter->level = 1.f;
    meter->invalid();
    EXPECT_EQ(loop->numTimers(), 1u);
    run(1000, [&] { return platform->numPresents() > presents && loop->numTimers() == 0; });
    EXPECT_GT(platform->numPresents(), presents);
    EXPECT_EQ(loop->numTimers(), 0u);
    EXPECT_EQ(pixelAt(110, 105), 0x28dc5au) << "the full meter shows on the window";
}
