// The VST3 editor bridge in a host window on a virtual display: opening at the template's size,
// the zoom negotiation, input from a real X server, the presented pixels, and what is left behind
// after closing.
#include "tests/host/plugview/PlugViewHost.h"

#include "sdk/gui/controls/CSlider.h"
#include "sdk/gui/frame/CClipboard.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/vst3/DescriptionEditor.h"

#include "sdk/gui/x11/X11Frame.h"

#include "tests/support/DisplayKeeper.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <fstream>
#include <iterator>
#include <optional>
#include <cstdlib>
#include <string>

using namespace vst3;
using namespace vgui;
using plugview::HostWindow;
using plugview::PollHostLoop;

namespace {

// Drives a DescriptionEditor through the calls a host makes and checks the outcome from outside,
// with separate X connections, xdotool and xwd. The tests build an editor from this description,
// open it in a HostWindow and let the fixture's PollHostLoop run, because X events, repaints and
// clipboard answers are handled only while that loop turns. The loop's counts of handlers and
// timers then show whether closing undid what attaching registered. The xdotool tests rely on the
// host window lying at the screen's origin, so that screen and view coordinates agree.
constexpr const char* kFixture = R"({
  "vstgui-ui-description": {
    "version": "1",
    "colors": {"Panel": "#203040ff", "Track": "#c0c8d0ff", "Handle": "#ff8000ff"},
    "templates": {
      "Empty": {"attributes": {"class": "CViewContainer", "size": "1190, 740", "background-color": "~ BlackCColor"}},
      "Page": {
        "attributes": {"class": "CViewContainer", "size": "400, 200", "background-color": "Panel"},
        "children": {
          "CSlider": {"attributes": {"origin": "50, 80", "size": "300, 40", "orientation": "horizontal",
                                      "background-color": "Track", "control-tag": "7"}}
        }
      }
    }
  }
})";

// Parses anew on each call, so no two editors share a description. The check is an EXPECT because
// the ASSERT macros return without a value and do not compile in a function that returns one.
SharedPointer<UIDescription> fixtureDescription()
{
    auto description = makeOwned<UIDescription>();
    EXPECT_TRUE(description->parse(kFixture)) << description->getParseError();
    return description;
}

IPtr<DescriptionEditor> makeEditor(const char* templateName)
{
    return IPtr<DescriptionEditor>::adopt(new DescriptionEditor(nullptr, fixtureDescription(), templateName));
}

// The count includes the entries "." and ".." and the descriptor that opendir itself holds. These
// are the same in each call, so only the difference between two calls means anything. It is 0 if
// the folder cannot be opened.
int openDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// The child windows of a window and the size of the first.
struct Children
{
    int count = 0;
    int width = 0;
    int height = 0;
};

// Asks over a connection of its own, so the answer is the server's state and not what the host or
// the editor believes. A window that no longer exists gives no reply and so a count of 0. The
// connection is closed before returning and does not disturb openDescriptors().
Children childrenOf(uint32_t window)
{
    Children result;
    auto* conn = xcb_connect(nullptr, nullptr);
    auto* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    if (tree) {
        result.count = xcb_query_tree_children_length(tree);
        if (result.count > 0) {
            // The server lists children from the bottom of the stacking order upwards, so with
            // several children this is the lowest one. The tests expect a single child, the
            // editor's window.
            auto child = xcb_query_tree_children(tree)[0];
            if (auto* geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, child), nullptr)) {
                result.width = geometry->width;
                result.height = geometry->height;
                std::free(geometry);
            }
        }
        std::free(tree);
    }
    xcb_disconnect(conn);
    return result;
}

// Walks the whole tree without stopping, so the last slider visited wins; "Page" has just one. A
// tree without a slider gives null.
CSlider* findSlider(CFrame* frame)
{
    CSlider* found = nullptr;
    // A std::function, because the lambda has to pass itself on to forEachChild.
    std::function<void(CView*)> visit = [&](CView* view) {
        if (auto* slider = dynamic_cast<CSlider*>(view))
            found = slider;
        if (auto* container = view->asViewContainer())
            container->forEachChild(visit);
    };
    visit(frame);
    return found;
}

// An X window dump of 24 or 32 bits per pixel in direct colour, as xwd writes it.
std::optional<vgui::testing::RgbaImage> readXwd(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads the header as 32-bit words with the highest byte first. Beyond the end of the data it
    // answers 0, so a missing or empty file gets version 0 and is turned down by the format check.
    auto word = [&](size_t index) -> uint32_t {
        const size_t at = index * 4;
        if (at + 4 > data.size())
            return 0;
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
               data[at + 3];
    };
    const uint32_t headerSize = word(0), version = word(1), width = word(4), height = word(5);
    const uint32_t byteOrder = word(7), bitsPerPixel = word(11), bytesPerLine = word(12);
    const uint32_t redMask = word(14), greenMask = word(15), blueMask = word(16), colours = word(19);
    // Only 32 bits per pixel with these masks get through, since the loop below steps 4 bytes per
    // pixel and takes the channels from fixed places.
    if (version != 7 || bitsPerPixel != 32 || redMask != 0xff0000 || greenMask != 0xff00 || blueMask != 0xff)
        return std::nullopt;
    // The colour table lies between the header and the pixels, with 12 bytes per entry: a header
    // of 120 bytes and 256 colours put the first pixel at 120 + 3072 = 3192.
    const size_t pixelsAt = headerSize + size_t(colours) * 12;
    if (pixelsAt + size_t(bytesPerLine) * height > data.size())
        return std::nullopt;
    vgui::testing::RgbaImage image;
    image.width = int(width);
    image.height = int(height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Rows start bytesPerLine apart, which may be more than width * 4 when the server pads
            // them.
            const unsigned char* p = &data[pixelsAt + size_t(y) * bytesPerLine + x * 4];
            // Byte order 0 means lowest byte first: the bytes 40 30 20 00 (hex) give 0x203040. In
            // the other order the same pixel is stored as 00 20 30 40, and p[0] is the unused
            // byte.
            const uint32_t v = byteOrder == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                              : uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            image.pixels.emplace_back((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, 255);
        }
    }
    return image;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty loop and with counts
// of zero. The loop also outlives the windows and editors that the test body declares.
struct PlugViewTest : ::testing::Test
{
    IPtr<PollHostLoop> loop = IPtr<PollHostLoop>::adopt(new PollHostLoop);
};

}  // namespace

TEST_F(PlugViewTest, ReportsTheTemplateSizeBeforeOpeningAndOpensAtIt)
{
    auto editor = makeEditor("Empty");
    ViewRect size;
    ASSERT_EQ(editor->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1190);
    EXPECT_EQ(size.getHeight(), 740);
    EXPECT_EQ(editor->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(editor->isPlatformTypeSupported("HWND"), kResultFalse);
    // The user may not drag the window to another size. The editor can still change its size by
    // asking the plug frame, as the zoom test shows.
    EXPECT_EQ(editor->canResize(), kResultFalse);

    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    ASSERT_TRUE(window->ok());
    ASSERT_EQ(window->open(editor.get()), kResultOk);
    loop->run(100);
    // The editor's window is a child of the host's, and its size on the server has to match the
    // size reported before opening.
    auto children = childrenOf(window->window());
    EXPECT_EQ(children.count, 1);
    EXPECT_EQ(children.width, 1190);
    EXPECT_EQ(children.height, 740);
    EXPECT_GT(loop->numEventHandlers(), 0u);
    EXPECT_GT(loop->numTimers(), 0u);

    // The SDK's host drops the plug frame before removed(): the handlers still go.
    window->close(true);
    EXPECT_EQ(loop->numEventHandlers(), 0u);
    EXPECT_EQ(loop->numTimers(), 0u);
    EXPECT_EQ(childrenOf(window->window()).count, 0);
}

TEST_F(PlugViewTest, AHostWithoutRunLoopIsRefused)
{
    auto editor = makeEditor("Empty");
    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), false, "plugview"));
    ASSERT_TRUE(window->ok());
    // The run loop is reached through the plug frame. Without it the view has nothing to deliver
    // its events and timers, so attaching fails and leaves neither a frame nor a child window.
    EXPECT_NE(window->open(editor.get()), kResultOk);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(childrenOf(window->window()).count, 0);
    // A view never attached also refuses a removal.
    EXPECT_EQ(editor->removed(), kResultFalse);
}

TEST_F(PlugViewTest, ZoomAsksTheHostAndTakesTheSizeInOnSize)
{
    auto editor = makeEditor("Empty");
    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    ASSERT_EQ(window->open(editor.get()), kResultOk);
    loop->run(50);

    EXPECT_TRUE(editor->setZoomFactor(1.25));
    // 1190 * 1.25 is 1487.5 and the fraction is dropped; 740 * 1.25 is exactly 925.
    EXPECT_EQ(window->lastRequest().getWidth(), 1487);
    EXPECT_EQ(window->lastRequest().getHeight(), 925);
    EXPECT_EQ(window->lastOnSizeResult(), kResultOk);
    ViewRect size;
    editor->getSize(&size);
    EXPECT_EQ(size.getWidth(), 1487);
    EXPECT_EQ(size.getHeight(), 925);
    loop->run(50);
    auto children = childrenOf(window->window());
    EXPECT_EQ(children.width, 1487);
    EXPECT_EQ(children.height, 925);

    // The same zoom again asks nothing; the content scale multiplies the zoom.
    const int requests = window->resizeRequests();
    EXPECT_TRUE(editor->setZoomFactor(1.25));
    EXPECT_EQ(window->resizeRequests(), requests);
    EXPECT_EQ(editor->setContentScaleFactor(2.f), kResultOk);
    // The factors are multiplied before the size is cut to whole pixels: 1190 * 2.5 = 2975,
    // whereas doubling the 1487 from above would give 2974. The height is 740 * 2.5 = 1850.
    EXPECT_EQ(window->lastRequest().getWidth(), 2975);
    EXPECT_EQ(window->lastRequest().getHeight(), 1850);

    // A size the host imposes is taken without asking it again.
    ViewRect imposed(0, 0, 1190, 740);
    EXPECT_EQ(editor->onSize(&imposed), kResultOk);
    // The one additional request is that of the content scale; onSize itself added none.
    EXPECT_EQ(window->resizeRequests(), requests + 1);
    EXPECT_EQ(editor->getFrame()->getViewSize().getWidth(), 1190.);
    window->close();
}

namespace {

// A plug frame that answers the editor's request with a size of its own.
class ContradictingFrame : public ImplementsInterfaces<IPlugFrame>
{
public:
    // Keeps plain pointers, so the loop and the window have to outlive the frame. In the test they
    // do, being declared before it.
    explicit ContradictingFrame(PollHostLoop* loop, HostWindow* window) : loop_(loop), window_(window) {}
    tresult resizeView(IPlugView* view, ViewRect* newSize) override
    {
        // 1400 by 900 is neither the current size nor the requested one, so the editor can tell it
        // from the answer it waits for. The requested size follows at once, and only its result
        // decides what resizeView returns.
        ViewRect other(0, 0, 1400, 900);
        answers.push_back(view->onSize(&other));
        answers.push_back(view->onSize(newSize));
        return answers.back() == kResultOk ? kResultOk : kResultFalse;
    }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // The editor asks its plug frame for the run loop. Without this branch attached() would be
        // refused, as in a host that offers none.
        if (Linux::IRunLoop::iid.equals(iid))
            return loop_->queryInterface(iid, obj);
        return ImplementsInterfaces::queryInterface(iid, obj);
    }
    std::vector<tresult> answers;

private:
    PollHostLoop* loop_;
    HostWindow* window_;
};

}  // namespace

TEST_F(PlugViewTest, AnotherSizeDuringTheEditorsOwnRequestIsRefused)
{
    auto editor = makeEditor("Empty");
    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    auto frame = IPtr<ContradictingFrame>::adopt(new ContradictingFrame(loop.get(), window.get()));
    // The frame has to be set before attached(), which fetches the run loop through it.
    // HostWindow::open is not used because it would set the host window as the frame.
    editor->setFrame(frame.get());
    ASSERT_EQ(editor->attached(reinterpret_cast<void*>(uintptr_t(window->window())), "X11EmbedWindowID"),
              kResultOk);
    // Drops answers from requests made while attaching, so that the comparison below sees the
    // zoom's two only.
    frame->answers.clear();
    EXPECT_TRUE(editor->setZoomFactor(1.25));
    EXPECT_EQ(frame->answers, (std::vector<tresult>{kResultFalse, kResultOk}));
    EXPECT_EQ(editor->getFrame()->getViewSize().getWidth(), 1487.);
    // The host window does not know this view, so its close() would not detach it; the test has to
    // do both steps itself.
    editor->removed();
    editor->setFrame(nullptr);
}

TEST_F(PlugViewTest, ADragFromTheXServerMovesASliderAndTheWindowShowsTheOffscreenRendering)
{
    auto editor = makeEditor("Page");
    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    ASSERT_EQ(window->open(editor.get()), kResultOk);
    loop->run(150);
    auto* slider = findSlider(editor->getFrame());
    ASSERT_NE(slider, nullptr);
    // Taken before the drag, because the check below is about the change and not about an absolute
    // value.
    const float before = slider->getValue();

    // The host window sits at the screen's origin (no window manager).
    char command[256];
    // The slider covers x 50 to 350 and y 80 to 120. The drag starts on it at 60, 100 and ends at
    // 300, 100, which is 240 of its 300 pixels; the stop at 200 makes sure that there is motion in
    // between. The demanded change of 0.3 leaves ample room for the handle's width.
    std::snprintf(
        command, sizeof command,
        "xdotool mousemove --sync 60 100 mousedown 1 mousemove --sync 200 100 mousemove --sync 300 100 "
        "mouseup 1");
    ASSERT_EQ(std::system(command), 0);
    // While xdotool ran, the loop stood still and the events waited on the connection. They are
    // handled and drawn here.
    loop->run(150);
    EXPECT_GT(slider->getValue(), before + 0.3f) << "the drag did not reach the slider";

    // The window, as xwd captures it, shows what the offscreen frame draws in the same state.
    const std::string xwdPath = vgui::testing::testOutputFolder() + "/plugview-capture.xwd";
    std::snprintf(command, sizeof command, "xwd -silent -id 0x%x -out %s", window->window(), xwdPath.c_str());
    ASSERT_EQ(std::system(command), 0);
    auto shown = readXwd(xwdPath);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 400);
    ASSERT_EQ(shown->height, 200);

    // A second, independent rendering of the same template at the same size. It needs the slider's
    // value copied over, since it has not seen the drag.
    vgui::testing::FrameHarness harness({400., 200.});
    auto* content = fixtureDescription()->createView("Page", nullptr);
    ASSERT_NE(content, nullptr);
    harness.add(content);
    findSlider(&harness.frame())->setValue(slider->getValue());
    auto* bitmap = harness.render();
    ASSERT_NE(bitmap, nullptr);
    auto expected = vgui::testing::readImage(*bitmap);
    // readXwd makes each pixel opaque, so the expected image has to do the same or the comparison
    // would fail on alpha alone.
    for (auto& c : expected.pixels)
        c.alpha = 255;
    EXPECT_EQ(vgui::testing::compareAndReport("plugview-capture", *shown, expected), "");
    window->close();
}

namespace {

// Runs the host's loop until done() or the limit (stretched by the machine's load) passed.
template <typename Fn>
bool runUntil(PollHostLoop& hostLoop, Fn done, int limitMs = 2000)
{
    // Uses the steady clock, so that a change of the system time neither shortens nor stretches
    // the wait. The loop runs in slices of 10 ms and done() is asked before each, so a condition
    // that already holds costs no time. It is asked once more at the end, which also counts a
    // success in the last slice.
    const auto end =
        std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::milliseconds(limitMs));
    while (!done() && std::chrono::steady_clock::now() < end)
        hostLoop.run(10);
    return done();
}

}  // namespace

// The frame gets its X events and repaints in a host whose loop watches the X connection, where
// its repaint timer runs only while something is dirty (an idle editor keeps its idle timer
// alone), and in a host that watches no descriptor, where that timer runs at all times and
// handles the events.
TEST_F(PlugViewTest, InHostsThatWatchDescriptorsOrNotADragReachesTheEditorAndIsDrawn)
{
    for (bool watches : {true, false}) {
        SCOPED_TRACE(watches ? "the host watches the X connection" : "the host watches no descriptor");
        // Each pass has its own loop instead of the fixture's, because refuseEventHandlers()
        // cannot be taken back.
        auto hostLoop = IPtr<PollHostLoop>::adopt(new PollHostLoop);
        if (!watches)
            hostLoop->refuseEventHandlers();
        auto editor = makeEditor("Page");
        auto window = IPtr<HostWindow>::adopt(new HostWindow(hostLoop.get(), true, "plugview"));
        ASSERT_EQ(window->open(editor.get()), kResultOk);
        auto* platform = dynamic_cast<X11::X11Frame*>(editor->getFrame()->getPlatformFrame());
        ASSERT_NE(platform, nullptr);
        // One idle timer when descriptors are watched; two when they are not, since the repaint
        // timer then never stops.
        const size_t idleTimers = watches ? 1u : 2u;
        // Waits for both the first drawing and the timers settling. The timer count alone might
        // match before anything has been drawn.
        EXPECT_TRUE(runUntil(
            *hostLoop, [&] { return platform->numPresents() > 0 && hostLoop->numTimers() == idleTimers; }))
            << hostLoop->numTimers() << " timers";
        EXPECT_EQ(hostLoop->numEventHandlers() > 0, watches);

        auto* slider = findSlider(editor->getFrame());
        ASSERT_NE(slider, nullptr);
        const float before = slider->getValue();
        // Read after the first drawing has settled, so a higher number later on comes from the
        // drag.
        const uint64_t presents = platform->numPresents();
        ASSERT_EQ(std::system("xdotool mousemove --sync 60 100 mousedown 1 mousemove --sync 200 100 "
                              "mousemove --sync 300 100 mouseup 1"),
                  0);
        EXPECT_TRUE(runUntil(*hostLoop, [&] { return slider->getValue() > before + 0.3f; }))
            << "the drag did not reach the slider";
        EXPECT_TRUE(runUntil(*hostLoop, [&] { return platform->numPresents() > presents; }))
            << "the moved slider was not drawn";
        // Closes the circle: once the change is drawn, a host that watches descriptors must be
        // back to the idle timer alone.
        EXPECT_TRUE(runUntil(*hostLoop, [&] { return hostLoop->numTimers() == idleTimers; }))
            << hostLoop->numTimers() << " timers once the drawing is done";
        window->close();
    }
}

TEST_F(PlugViewTest, OpeningAndClosingFiftyTimesLeavesNothingBehind)
{
    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    {
        // The first opening loads what the process keeps (fonts, the keyboard map's files).
        auto editor = makeEditor("Page");
        ASSERT_EQ(window->open(editor.get()), kResultOk);
        loop->run(20);
        window->close();
    }
    // Counted while the host window exists, so its own descriptors are in both numbers and only
    // what an opening leaves behind can make them differ.
    const int descriptors = openDescriptors();
    // The same editor is opened and closed all fifty times, which also shows that a view can be
    // attached again after removed().
    auto editor = makeEditor("Page");
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(window->open(editor.get()), kResultOk) << i;
        loop->run(2);
        // Even rounds drop the plug frame first and odd rounds call removed() first, so both
        // orders are run 25 times.
        window->close(i % 2 == 0);
        // An ASSERT, so that the test stops at the first round that leaves something registered
        // and reports its number.
        ASSERT_EQ(loop->numEventHandlers(), 0u) << i;
        ASSERT_EQ(loop->numTimers(), 0u) << i;
    }
    EXPECT_EQ(childrenOf(window->window()).count, 0);
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(PlugViewTest, TwoEditorsCloseInEitherOrderAndTheOtherKeepsItsTimers)
{
    for (bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst);
        auto windowA = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "A"));
        auto windowB = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "B"));
        auto editorA = makeEditor("Page");
        auto editorB = makeEditor("Page");
        ASSERT_EQ(windowA->open(editorA.get()), kResultOk);
        ASSERT_EQ(windowB->open(editorB.get()), kResultOk);
        loop->run(40);
        // References to the same two pairs in either role. With firstClosesFirst, A closes and B
        // stays; in the second pass it is the other way round.
        auto& closing = firstClosesFirst ? *windowA : *windowB;
        auto& staying = firstClosesFirst ? *windowB : *windowA;
        auto& stayingEditor = firstClosesFirst ? *editorB : *editorA;
        closing.close();
        EXPECT_GE(loop->numTimers(), 1u) << "the other's idle timer";
        // Closing one editor must not take the run loop away from the other, as would happen if
        // both relied on a single shared registration.
        EXPECT_NE(stayingEditor.getRunLoop(), nullptr);
        // The remaining editor still repaints, on its repaint timer.
        auto* platform = dynamic_cast<X11::X11Frame*>(stayingEditor.getFrame()->getPlatformFrame());
        ASSERT_NE(platform, nullptr);
        const uint64_t presents = platform->numPresents();
        const auto callsBefore = loop->timerCalls();
        findSlider(stayingEditor.getFrame())->setValue(1.f);
        // Marks the slider as dirty, which is what starts the repaint timer. The rising count of
        // presents then shows that the drawing reached the window.
        findSlider(stayingEditor.getFrame())->invalid();
        EXPECT_TRUE(runUntil(*loop, [&] { return platform->numPresents() > presents; }));
        EXPECT_GT(loop->timerCalls(), callsBefore);
        staying.close();
        // Zero only now that both editors are closed; a leftover of either one would show here.
        EXPECT_EQ(loop->numTimers(), 0u);
        EXPECT_EQ(loop->numEventHandlers(), 0u);
    }
}

TEST_F(PlugViewTest, AParentWindowThatVanishesLeavesTheHostRunning)
{
    auto editor = makeEditor("Page");
    IPtr<HostWindow> window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    ASSERT_EQ(window->open(editor.get()), kResultOk);
    loop->run(50);
    // Destroying the parent destroys the editor's window with it.
    auto* conn = xcb_connect(nullptr, nullptr);
    xcb_destroy_window(conn, window->window());
    xcb_flush(conn);
    xcb_disconnect(conn);
    // Gives the editor time to meet the loss of its window while the loop still serves it.
    loop->run(100);
    // Called directly instead of through the host window's close(). The view still counts as
    // attached although its window is gone, so it accepts the removal and unregisters what it had.
    EXPECT_EQ(editor->removed(), kResultOk);
    EXPECT_EQ(loop->numEventHandlers(), 0u);
    EXPECT_EQ(loop->numTimers(), 0u);
    editor->setFrame(nullptr);
}

TEST_F(PlugViewTest, AParentThatDoesNotExistIsRefused)
{
    auto editor = makeEditor("Page");
    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    // The plug frame offers a run loop here, so the refusal comes from the parent and not from a
    // missing loop.
    editor->setFrame(window.get());
    // An id that is expected to belong to no window on the test display.
    EXPECT_NE(editor->attached(reinterpret_cast<void*>(uintptr_t(0x7ffffff)), "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(loop->numEventHandlers(), 0u);
    EXPECT_EQ(loop->numTimers(), 0u);
    editor->setFrame(nullptr);
}

namespace {

// The 0 asks the server to create the atom if the name is new. Atoms hold for the whole server, so
// the same name gives the editor and another client the same number. Without a reply the result is
// XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* conn, const char* name)
{
    auto* reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Another client on the display with a window of its own.
struct OtherClient
{
    // The window is input-only, 1 by 1 and never mapped. It merely gives the client an identity
    // for the selection calls, as requestor or as owner. The destructor's disconnect makes the
    // server destroy it and give up any selection it owned.
    OtherClient()
    {
        conn = xcb_connect(nullptr, nullptr);
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        window = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(conn);
    }
    ~OtherClient() { xcb_disconnect(conn); }
    xcb_connection_t* conn;
    xcb_window_t window;
};

}  // namespace

TEST_F(PlugViewTest, CopiedTextReachesOtherClientsAndTheirsIsPasted)
{
    auto editor = makeEditor("Page");
    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    ASSERT_EQ(window->open(editor.get()), kResultOk);
    loop->run(50);
    ASSERT_NE(CClipboard::getPlatformClipboard(), nullptr);

    // The editor copies; another client asks for the text while the host's loop runs.
    CClipboard::setText("from the editor \xc3\xa9");
    {
        OtherClient other;
        const auto clipboard = internAtom(other.conn, "CLIPBOARD");
        const auto utf8 = internAtom(other.conn, "UTF8_STRING");
        const auto property = internAtom(other.conn, "PASTED");
        // Asks the selection's owner to store the text in the property of this window and then to
        // send a notification. The request goes to the editor, which answers from the host's loop;
        // hence the loop runs in short slices below, alternating with a look at this client's
        // events.
        xcb_convert_selection(other.conn, other.window, clipboard, utf8, property, XCB_CURRENT_TIME);
        xcb_flush(other.conn);
        std::string pasted;
        for (int i = 0; i < 100 && pasted.empty(); ++i) {
            loop->run(10);
            while (auto* event = xcb_poll_for_event(other.conn)) {
                // The mask removes the bit that marks events sent by another client. The
                // notification comes from the selection's owner and not from the server, so it
                // carries that bit.
                if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                    // The 1 deletes the property once it is read. The length is in units of 4
                    // bytes, so up to 4096 bytes are fetched.
                    auto* reply = xcb_get_property_reply(
                        other.conn,
                        xcb_get_property(other.conn, 1, other.window, property, XCB_ATOM_ANY, 0, 1024),
                        nullptr);
                    if (reply) {
                        pasted.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                                      size_t(xcb_get_property_value_length(reply)));
                        std::free(reply);
                    }
                    // An empty answer would look like no answer and keep the loop waiting; the
                    // marker ends it and shows up in the failure message.
                    pasted += pasted.empty() ? "<empty>" : "";
                }
                std::free(event);
            }
        }
        EXPECT_EQ(pasted, "from the editor \xc3\xa9");
    }

    // Another client copies; the editor's paste asks it and waits for the answer.
    OtherClient owner;
    const auto clipboard = internAtom(owner.conn, "CLIPBOARD");
    xcb_set_selection_owner(owner.conn, owner.window, clipboard, XCB_CURRENT_TIME);
    // A round trip: the server has made the other client the owner before the editor asks.
    std::free(
        xcb_get_selection_owner_reply(owner.conn, xcb_get_selection_owner(owner.conn, clipboard), nullptr));
    std::atomic<bool> pasted{false};
    // The paste blocks the test's thread until the text arrives, so the answer has to come from
    // another one. The 2000 rounds with a pause of 5 ms bound the thread to roughly ten seconds of
    // waiting, even if the flag were never set.
    std::thread answering([&] {
        for (int i = 0; i < 2000 && !pasted.load(); ++i) {
            while (auto* event = xcb_poll_for_event(owner.conn)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                    const std::string text = "from another client";
                    // The text has to be in the requestor's property before the notification goes
                    // out, since the requestor reads it as soon as it is told. The 8 stands for
                    // units of one byte.
                    xcb_change_property(owner.conn, XCB_PROP_MODE_REPLACE, request->requestor,
                                        request->property, request->target, 8, uint32_t(text.size()),
                                        text.data());
                    xcb_selection_notify_event_t answer{};
                    answer.response_type = XCB_SELECTION_NOTIFY;
                    answer.requestor = request->requestor;
                    answer.selection = request->selection;
                    answer.target = request->target;
                    answer.property = request->property;
                    xcb_send_event(owner.conn, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char*>(&answer));
                    xcb_flush(owner.conn);
                }
                std::free(event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The editor waits a bounded time for the answer; on a loaded machine the answering thread
    // may miss it, and the next paste asks again.
    std::string pastedByEditor;
    for (int attempt = 0; attempt < 5 && pastedByEditor != "from another client"; ++attempt)
        pastedByEditor = CClipboard::getText();
    // An EXPECT on purpose: an ASSERT would leave the function before the join, and destroying a
    // thread that can still be joined ends the process.
    EXPECT_EQ(pastedByEditor, "from another client");
    pasted.store(true);
    answering.join();

    window->close();
    // The clipboard belongs to the open editor. With the last one closed, none is installed any
    // more.
    EXPECT_EQ(CClipboard::getPlatformClipboard(), nullptr);
}

namespace {

// Keeps the mouse and key events the frame dispatches.
class InputRecorder : public IMouseObserver, public IKeyboardHook
{
public:
    void onMouseEntered(CView*, CFrame*) override {}
    void onMouseExited(CView*, CFrame*) override {}
    void onMouseEvent(MouseEvent& event, CFrame*) override
    {
        // The type decides the cast: clickCount exists only in a MouseDownEvent and deltaY only in
        // a MouseWheelEvent. The events are read and not changed, so they go on to the views as
        // usual.
        if (event.type == EventType::MouseDown)
            clickCounts.push_back(static_cast<MouseDownEvent&>(event).clickCount);
        if (event.type == EventType::MouseWheel)
            wheelSteps.push_back(static_cast<MouseWheelEvent&>(event).deltaY);
    }
    void onKeyboardEvent(KeyboardEvent& event, CFrame*) override
    {
        // Stores a copy, so the test can look at the event after its dispatch. Releases are left
        // out, which gives one entry per press.
        if (event.type == EventType::KeyDown)
            keys.push_back(event);
    }
    std::vector<uint32_t> clickCounts;
    std::vector<double> wheelSteps;
    std::vector<KeyboardEvent> keys;
};

}  // namespace

TEST_F(PlugViewTest, ClicksWheelAndKeysFromTheXServerArriveAsToolkitEvents)
{
    auto editor = makeEditor("Page");
    auto window = IPtr<HostWindow>::adopt(new HostWindow(loop.get(), true, "plugview"));
    ASSERT_EQ(window->open(editor.get()), kResultOk);
    loop->run(100);
    InputRecorder recorder;
    editor->getFrame()->registerMouseObserver(&recorder);
    editor->getFrame()->registerKeyboardHook(&recorder);
    // Goes through several cursor shapes on the live window. Nothing is checked here beyond the
    // frame taking them.
    for (auto cursor : {kCursorHSize, kCursorHand, kCursorIBeam, kCursorDefault})
        editor->getFrame()->setCursor(cursor);

    // Two quick clicks, a wheel step up, then keys into the window the click focused.
    ASSERT_EQ(std::system("xdotool mousemove --sync 20 20 click --repeat 2 --delay 50 1 click 4"), 0);
    loop->run(100);
    ASSERT_EQ(std::system("xdotool key a Return shift+b"), 0);
    loop->run(100);

    EXPECT_EQ(recorder.clickCounts, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(recorder.wheelSteps, (std::vector<double>{1.}));
    std::vector<std::pair<char32_t, VirtualKey>> keys;
    for (const auto& key : recorder.keys)
        if (key.virt != VirtualKey::ShiftModifier)
            keys.emplace_back(key.character, key.virt);
    // A key with a printable character has no virtual key, and Return has no character. Shift is
    // already applied to the character: B and not b.
    EXPECT_EQ(keys, (std::vector<std::pair<char32_t, VirtualKey>>{
                        {U'a', VirtualKey::None}, {0, VirtualKey::Return}, {U'B', VirtualKey::None}}));
    ASSERT_FALSE(recorder.keys.empty());
    // The last press is the B, and it has to carry Shift as a modifier as well.
    EXPECT_TRUE(recorder.keys.back().modifiers.is(ModifierKey::Shift));

    // The recorder is a local object that the frame refers to, so it is taken out while the frame
    // still exists, before close().
    editor->getFrame()->unregisterMouseObserver(&recorder);
    editor->getFrame()->unregisterKeyboardHook(&recorder);
    window->close();
}
