// plugview-host: loads a VST3 bundle, opens its editor in an X11 window of its own with a plug
// frame and a Linux run loop, and reports what happened on stdout, one line per step:
//   window 0x<id>            the host window, once the view is attached
//   size <w>x<h>             the view's size before it opened
//   attached ok|refused
//   resize <w>x<h> onSize ok|refused   (after --scale, when the view asked)
//   removed handlers <n> timers <m>    what the view left registered after removed()
//
//   plugview-host <bundle> [--fx] [--no-run-loop] [--scale <factor>] [--seconds <s>]
//                 [--screenshot <file.png>] [--instances <n>]
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/vst3/hosting/offlinehost.h"
#include "sdk/vst3/hosting/vst3module.h"
#include "tests/host/plugview/PlugViewHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vst3;
using plugview::HostWindow;
using plugview::PollHostLoop;

namespace {

// Runs one or more instances of a plug-in's editor as a host would, from loading to teardown. The
// command line fills Options, a class id comes from the module's factory, and each Instance then
// gets an OfflineHost, a view and a HostWindow, with one PollHostLoop shared by them all. While
// that loop runs, a timer feeds blocks to the processors and the editors receive their events.
// Reopening and the screenshot concern the first instance only. Teardown stops the audio timer
// first, then the processors, and finally releases window, view and host of each instance.
struct Options
{
    std::string bundle;
    bool fx = false;
    bool withRunLoop = true;
    double scale = 0.;
    double seconds = 1.;
    std::string screenshot;
    int instances = 1;
    // Further closes and opens of the first instance's editor, each with a new view.
    int cycles = 1;
};

// Answers false for an unknown option, an option whose value is missing, a second bundle path or
// no bundle at all; main then prints the usage and returns 2. Options that were read before the
// failure stay set.
bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the following argument and moves i past it, so that the loop does not read the
        // value as an option. At the end of the list it answers null and leaves i alone.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--fx") {
            options.fx = true;
        } else if (arg == "--no-run-loop") {
            options.withRunLoop = false;
        } else if (arg == "--scale") {
            const char* v = next();
            if (!v)
                return false;
            // Text that is not a number becomes 0, and main skips the scaling step for anything
            // not above 0.
            options.scale = std::atof(v);
        } else if (arg == "--seconds") {
            const char* v = next();
            if (!v)
                return false;
            options.seconds = std::atof(v);
        } else if (arg == "--screenshot") {
            const char* v = next();
            if (!v)
                return false;
            options.screenshot = v;
        } else if (arg == "--instances") {
            const char* v = next();
            if (!v)
                return false;
            // Clamped because main reads instances.front(), which needs at least one element: "0"
            // and "abc" both give 1.
            options.instances = std::max(1, std::atoi(v));
        } else if (arg == "--cycles") {
            const char* v = next();
            if (!v)
                return false;
            options.cycles = std::max(1, std::atoi(v));
        } else if (!arg.empty() && arg[0] != '-' && options.bundle.empty()) {
            // Only the first argument without a dash is the bundle; a second one falls through to
            // the refusal below.
            options.bundle = arg;
        } else {
            return false;
        }
    }
    return !options.bundle.empty();
}

// The first processor class of the bundle: the instrument, or with fx the second one.
bool findProcessorClass(IPluginFactory* factory, bool fx, TUID cid)
{
    // Counts processor classes only. For the classes controller, processor A, controller,
    // processor B, fx false stops at A with found 0, and fx true passes A and stops at B with
    // found 1. With a single processor class, fx finds nothing.
    int found = 0;
    for (int32 i = 0; i < factory->countClasses(); ++i) {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) != kResultOk ||
            std::strcmp(info.category, kVstAudioEffectClass) != 0)
            continue;
        if (found++ == (fx ? 1 : 0)) {
            std::memcpy(cid, info.cid, sizeof(TUID));
            return true;
        }
    }
    return false;
}

bool saveScreenshot(const HostWindow& window, const std::string& path)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!window.capture(pixels, width, height))
        return false;
    vgui::testing::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.reserve(pixels.size());
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x203040 becomes 32, 48, 64.
    // The alpha is set to opaque whatever the capture holds.
    for (uint32_t p : pixels)
        image.pixels.emplace_back((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, 255);
    return vgui::testing::writePNGFile(image, path);
}

// One plug-in instance with its editor in a window of its own.
struct Instance
{
    // The order of the members matters on the early returns of main: they are destroyed in
    // reverse, so the window goes before the view and the view before the host whose controller
    // made it.
    std::unique_ptr<hosting::OfflineHost> host;
    IPtr<IPlugView> view;
    IPtr<HostWindow> window;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(
            stderr, "usage: plugview-host <bundle> [--fx] [--no-run-loop] [--scale <factor>] [--seconds <s>] "
                    "[--screenshot <file.png>] [--instances <n>] [--cycles <n>]\n");
        return 2;
    }
    hosting::Vst3Module module(options.bundle);
    if (!module.isLoaded()) {
        std::fprintf(stderr, "plugview-host: %s\n", module.error().c_str());
        return 1;
    }
    TUID cid{};
    if (!findProcessorClass(module.factory(), options.fx, cid)) {
        std::fprintf(stderr, "plugview-host: the bundle has no such processor class\n");
        return 1;
    }

    auto loop = IPtr<PollHostLoop>::adopt(new PollHostLoop);
    // Declared after the module and the loop, so the instances are destroyed before both, also
    // when main returns early.
    std::vector<Instance> instances(static_cast<size_t>(options.instances));
    int status = 0;
    for (auto& instance : instances) {
        instance.host = std::make_unique<hosting::OfflineHost>(
            module.factory(), cid, hosting::OfflineHost::Peer::Controller, "plugview-host");
        if (!instance.host->ok()) {
            std::fprintf(stderr, "plugview-host: %s\n", instance.host->error().c_str());
            return 1;
        }
        instance.view = IPtr<IPlugView>::adopt(instance.host->controller()->createView(ViewType::kEditor));
        if (!instance.view) {
            std::fprintf(stderr, "plugview-host: the controller made no editor view\n");
            return 1;
        }
        ViewRect size;
        instance.view->getSize(&size);
        std::printf("size %dx%d\n", size.getWidth(), size.getHeight());
        instance.window =
            IPtr<HostWindow>::adopt(new HostWindow(loop.get(), options.withRunLoop, "plugview-host"));
        if (!instance.window->ok()) {
            std::fprintf(stderr, "plugview-host: cannot open a window on the X display\n");
            return 1;
        }
        const bool attached = instance.window->open(instance.view.get()) == kResultOk;
        std::printf("attached %s\n", attached ? "ok" : "refused");
        if (!attached) {
            // Remembered for the exit code only: the remaining instances still open, and this
            // one's processor still plays.
            status = 3;
            continue;
        }
        std::printf("window 0x%x\n", instance.window->window());
        if (options.scale > 0.) {
            if (auto* scaling = queryAs<IPlugViewContentScaleSupport>(instance.view.get())) {
                // The view may ask for a new size from within setContentScaleFactor. Comparing the
                // counter before and after tells such a request from one made earlier, whose size
                // lastRequest would still hold.
                const int before = instance.window->resizeRequests();
                scaling->setContentScaleFactor(static_cast<float>(options.scale));
                scaling->release();
                if (instance.window->resizeRequests() > before) {
                    const auto& r = instance.window->lastRequest();
                    std::printf("resize %dx%d onSize %s\n", r.getWidth(), r.getHeight(),
                                instance.window->lastOnSizeResult() == kResultOk ? "ok" : "refused");
                }
            }
        }
        // On a pipe stdout is buffered in blocks; without the flush a reader would not get the
        // window's id while the editor is still on screen.
        std::fflush(stdout);
    }

    // The processors play silence as a host's audio would, a block every 5 ms on the loop: the
    // editor sees a host that processes audio.
    constexpr int32 kBlock = 240;
    std::vector<std::unique_ptr<HostProcessData>> blocks;
    for (auto& instance : instances) {
        if (instance.host->setup(48000., kBlock) != kResultOk || instance.host->activate(true) != kResultOk ||
            instance.host->setProcessing(true) != kResultOk) {
            std::fprintf(stderr, "plugview-host: the processor does not start processing\n");
            return 1;
        }
        // The blocks run parallel to the instances and are matched by index in the timer. An
        // effect gets one input of two channels, an instrument none; both get one output of two
        // channels.
        blocks.push_back(std::make_unique<HostProcessData>(
            options.fx ? std::vector<int32>{2} : std::vector<int32>{}, std::vector<int32>{2}, kBlock));
    }
    // 240 frames at 48000 Hz last 5 ms, which is the timer's period. The timer goes straight to
    // the inner loop and not through registerTimer, so numTimers() does not count it. Its lambda
    // refers to instances and blocks, so it has to be removed before the hosts are reset.
    const auto playing = loop->loop().addTimer(5, [&] {
        for (size_t i = 0; i < instances.size(); ++i) {
            blocks[i]->beginBlock(kBlock);
            instances[i].host->process(*blocks[i]);
        }
    });

    loop->run(static_cast<int>(options.seconds * 1000.));
    // The first opening counts as a cycle: a value of 3 closes and opens twice here, and the
    // default of 1 skips the loop. The window stays the same, only the view is new.
    for (int cycle = 1; cycle < options.cycles && instances.front().window; ++cycle) {
        auto& first = instances.front();
        first.window->close();
        first.view = IPtr<IPlugView>::adopt(first.host->controller()->createView(ViewType::kEditor));
        if (!first.view || first.window->open(first.view.get()) != kResultOk) {
            std::printf("reopen %d refused\n", cycle);
            status = 1;
            break;
        }
        loop->run(20);
    }
    if (options.cycles > 1)
        std::printf("cycles %d\n", options.cycles);
    if (instances.front().window && instances.front().window->view()) {
        // The colour of the editor's top left corner.
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (instances.front().window->capture(pixels, width, height) && !pixels.empty())
            std::printf("corner %u,%u,%u\n", (pixels[0] >> 16) & 0xff, (pixels[0] >> 8) & 0xff,
                        pixels[0] & 0xff);
    }
    std::fflush(stdout);
    if (!options.screenshot.empty() && instances.front().window && instances.front().window->view()) {
        if (!saveScreenshot(*instances.front().window, options.screenshot)) {
            std::fprintf(stderr, "plugview-host: cannot save the screenshot\n");
            status = 1;
        }
    }

    // From here on no block reaches a processor, so the calls below can stop them in the reverse
    // order of their start.
    loop->loop().removeTimer(playing);
    for (auto& instance : instances) {
        instance.host->setProcessing(false);
        instance.host->activate(false);
    }
    for (auto& instance : instances) {
        if (instance.window && instance.window->view()) {
            instance.window->close();
            // The counts are those of the shared loop. With two editors open, the first line still
            // includes what the second one has registered; only the last line shows what is left
            // over.
            std::printf("removed handlers %zu timers %zu\n", loop->numEventHandlers(), loop->numTimers());
        }
        instance.window = {};
        instance.view = {};
        instance.host.reset();
    }
    std::fflush(stdout);
    return status;
}
