// Presenting the editor's frame in an X11 window: the whole 1190x740 frame, and the dirty
// rectangle of one knob, each drawn into the back buffer and shown, until the server has done
// it. Needs an X display (run under xvfb-run).
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/x11/X11Frame.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace vgui;

namespace {

constexpr int kWidth = 1190;
constexpr int kHeight = 740;

// A host window at the editor's size with a frame of 288 knobs embedded in it.
class PresentFixture
{
public:
    PresentFixture()
    {
        // A virtual display resets when its last client leaves, refusing connections meanwhile:
        // one connection stays for the life of the program.
        static xcb_connection_t* const keepDisplay = xcb_connect(nullptr, nullptr);
        (void)keepDisplay;
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_))
            return;
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        parent_ = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, parent_, screen->root, 0, 0, kWidth, kHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(conn_, parent_);
        xcb_flush(conn_);

        X11::X11Frame::registerFactory();
        frame_ = new CFrame(CRect(0, 0, kWidth, kHeight));
        frame_->setBackgroundColor(CColor(30, 32, 36));
        for (int row = 0; row < 12; ++row) {
            for (int col = 0; col < 24; ++col) {
                auto* knob = new CKnob(CRect(col * 49. + 5, row * 60. + 5, col * 49. + 41, row * 60. + 41));
                knob->setValue((row * 24 + col) / 288.f);
                frame_->addView(knob);
                knob_ = knob;
            }
        }
        X11::FrameConfig config;
        config.runLoop = loop_;
        frame_->setRunLoop(loop_);
        if (!frame_->open(reinterpret_cast<void*>(uintptr_t(parent_)), PlatformType::kX11EmbedWindowID,
                          &config))
            return;
        platform_ = static_cast<X11::X11Frame*>(frame_->getPlatformFrame());

        for (int i = 0; i < 100 && !platform_->isMapped(); ++i)
            loop_->runOnce(10);
    }
    ~PresentFixture()
    {
        if (frame_)
            frame_->close();
        if (conn_)
            xcb_disconnect(conn_);
    }

    bool ok() const { return platform_ && platform_->isMapped(); }
    CFrame& frame() { return *frame_; }
    CKnob& knob() { return *knob_; }
    void present()
    {
        platform_->paint();
        platform_->waitForServer();
    }

private:
    xcb_connection_t* conn_ = nullptr;
    uint32_t parent_ = 0;
    SharedPointer<PollRunLoop> loop_ = makeOwned<PollRunLoop>();
    CFrame* frame_ = nullptr;
    CKnob* knob_ = nullptr;
    X11::X11Frame* platform_ = nullptr;
};

void BM_PresentFullFrame(benchmark::State& state)
{
    PresentFixture fixture;
    if (!fixture.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        fixture.frame().invalid();
        fixture.present();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PresentFullFrame)->Unit(benchmark::kMicrosecond);

void BM_PresentOneKnob(benchmark::State& state)
{
    PresentFixture fixture;
    if (!fixture.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    float value = 0.f;
    for (auto _ : state) {
        value = value > 0.99f ? 0.f : value + 0.01f;
        fixture.knob().setValue(value);
        fixture.knob().invalid();
        fixture.present();
    }
}
BENCHMARK(BM_PresentOneKnob)->Unit(benchmark::kMicrosecond);

}  // namespace
