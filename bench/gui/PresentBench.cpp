// Presenting the editor's frame in an X11 window: the whole 1190x740 frame, and the dirty
// rectangle of one knob, each drawn into the back buffer and shown, until the server has done
// it, through shared memory (argument 1) or the plain put (0); and a full repaint of the 200-view
// artwork page at 100, 150 and 200 %. Needs an X display large enough for 200 % (run under
// xvfb-run -s "-screen 0 2400x1500x24").
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/x11/X11Frame.h"
#include "bench/gui/ArtworkPage.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

using namespace vgui;

namespace {

constexpr int kWidth = 1190;
constexpr int kHeight = 740;

// 288 knobs, 24 in a row.
CKnob* buildKnobs(CFrame& frame)
{
    frame.setBackgroundColor(CColor(30, 32, 36));
    CKnob* last = nullptr;
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 24; ++col) {
            auto* knob = new CKnob(CRect(col * 49. + 5, row * 60. + 5, col * 49. + 41, row * 60. + 41));
            knob->setValue((row * 24 + col) / 288.f);
            frame.addView(knob);
            last = knob;
        }
    }
    return last;
}

// A host window with a frame embedded in it at the zoom, its content built by build.
class PresentFixture
{
public:
    explicit PresentFixture(
        bool sharedMemory, double zoom = 1.,
        const std::function<void(CFrame&)>& build = [](CFrame& f) { buildKnobs(f); })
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
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, parent_, screen->root, 0, 0, uint16_t(kWidth * zoom),
                          uint16_t(kHeight * zoom), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                          nullptr);
        xcb_map_window(conn_, parent_);
        xcb_flush(conn_);

        X11::X11Frame::registerFactory();
        frame_ = new CFrame(CRect(0, 0, kWidth, kHeight));
        build(*frame_);
        frame_->setZoom(zoom);
        X11::FrameConfig config;
        config.runLoop = loop_;
        frame_->setRunLoop(loop_);
        if (!frame_->open(reinterpret_cast<void*>(uintptr_t(parent_)), PlatformType::kX11EmbedWindowID,
                          &config))
            return;
        platform_ = static_cast<X11::X11Frame*>(frame_->getPlatformFrame());
        platform_->setUseSharedMemory(sharedMemory);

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
    bool sharedMemory() const { return platform_->usesSharedMemory(); }
    CFrame& frame() { return *frame_; }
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
    X11::X11Frame* platform_ = nullptr;
};

bool usable(PresentFixture& fixture, benchmark::State& state, bool sharedMemory)
{
    if (!fixture.ok()) {
        state.SkipWithError("no X display");
        return false;
    }
    fixture.present();
    if (fixture.sharedMemory() != sharedMemory) {
        state.SkipWithError("the display offers no MIT-SHM");
        return false;
    }
    return true;
}

void BM_PresentFullFrame(benchmark::State& state)
{
    PresentFixture fixture(state.range(0) != 0);
    if (!usable(fixture, state, state.range(0) != 0))
        return;
    for (auto _ : state) {
        fixture.frame().invalid();
        fixture.present();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PresentFullFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PresentOneKnob(benchmark::State& state)
{
    CKnob* knob = nullptr;
    PresentFixture fixture(state.range(0) != 0, 1., [&](CFrame& f) { knob = buildKnobs(f); });
    if (!usable(fixture, state, state.range(0) != 0))
        return;
    float value = 0.f;
    for (auto _ : state) {
        value = value > 0.99f ? 0.f : value + 0.01f;
        knob->setValue(value);
        knob->invalid();
        fixture.present();
    }
}
BENCHMARK(BM_PresentOneKnob)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole artwork page drawn and presented through shared memory, at a zoom in percent.
void BM_PresentArtworkPage(benchmark::State& state)
{
    vgui::bench::Artwork art;
    PresentFixture fixture(true, static_cast<double>(state.range(0)) / 100.,
                           [&](CFrame& f) { vgui::bench::buildPage(f, art); });
    if (!usable(fixture, state, true))
        return;
    for (auto _ : state) {
        fixture.frame().invalid();
        fixture.present();
    }
}
BENCHMARK(BM_PresentArtworkPage)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
