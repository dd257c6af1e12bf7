// The plain views drawn in an offscreen frame: the colour fill, the stretched image, the hover
// view and the link with its hover look, cursor and the address it opens.
#include "ViewTestSupport.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/ColorView.h"
#include "source/GUI/Views/HoverView.h"
#include "source/GUI/Views/ImageView.h"
#include "source/GUI/Views/LinkButton.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace vgui;
using vgui::testing::FrameHarness;
using vgui::testing::readImage;
using vgui::testing::RgbaImage;

namespace {

// Both are opaque, so a rendered pixel can be compared exactly, whatever lies under it.
constexpr CColor kRed{255, 0, 0, 255};
constexpr CColor kBlue{0, 0, 255, 255};

// The views of one template of the test description, built under a page controller.
struct PlainViews : ::testing::Test
{
    // The class names in the descriptions are resolved through registered creators, so
    // registration has to come before the first build().
    PlainViews() { registerNorvaViewCreators(); }

    // Splices a JSON fragment of child views into template T, puts the resulting container in the
    // frame and returns its first child. The caller doesn't own the view and may get null, so each
    // test checks the result before using it.
    CView* build(const std::string& children)
    {
        const std::string text = R"({"vstgui-ui-description": {"version": "1",
          "bitmaps": {"halves": {"path": "halves.png"}}, "templates": {
          "T": {"attributes": {"class": "CViewContainer", "size": "200, 100", "sub-controller": "Page"},
                "children": {)" + children +
                                 "}}}}}";
        view_test::parseTestDescription(description, text);
        auto* container = description.createView("T", &page);
        // EXPECT reports the creation error but doesn't leave the function. The null check after
        // it keeps the container from being dereferenced.
        EXPECT_NE(container, nullptr) << description.getCreateError();
        if (!container)
            return nullptr;
        harness.add(container);
        return container->asViewContainer()->getView(0);
    }

    RgbaImage render() { return readImage(*harness.render()); }

    // The order matters: the page refers to the description, and members are destroyed in reverse,
    // so the frame with its views goes first, while page and description still exist.
    UIDescription description;
    view_test::FakePageController page{description};
    FrameHarness harness{{200., 100.}};
};

}  // namespace

TEST_F(PlainViews, AColorViewWithoutFillDrawsNothingAndFillsWithItsColour)
{
    // Rendered before any view is built, this is the reference for "draws nothing".
    const auto empty = render();
    auto* view = dynamic_cast<ColorView*>(build(
        R"("ColorView": {"attributes": {"class": "ColorView", "origin": "50, 0", "size": "100, 100"}})"));
    ASSERT_NE(view, nullptr);
    view->setDirty(true);
    const auto unfilled = render();
    EXPECT_EQ(unfilled.pixels, empty.pixels);

    view->setFillColor(kBlue);
    view->setDirty(true);
    const auto filled = render();
    // The view covers x from 50 to 150, so 100 lies inside it and 25 to its left.
    EXPECT_EQ(filled.at(100, 50), kBlue);
    EXPECT_EQ(filled.at(25, 50), empty.at(25, 50));
}

TEST_F(PlainViews, AnImageViewStretchesItsBitmapOverItsRectangle)
{
    // The 100 × 100 bitmap is red on its left half and blue on its right half.
    auto* view = build(
        R"("ImageView": {"attributes": {"class": "ImageView", "size": "200, 100", "bitmap": "halves"}})");
    ASSERT_NE(dynamic_cast<ImageView*>(view), nullptr);
    const auto image = render();
    // The 100 pixel wide bitmap is stretched to 200, which moves the colour edge from x = 50 to x
    // = 100. Drawn unstretched, x = 97 would be blue. Samples stay 3 pixels from the edge because
    // scaling may blend colours there.
    for (int y : {2, 50, 97}) {
        EXPECT_EQ(image.at(2, y), kRed);
        EXPECT_EQ(image.at(97, y), kRed);
        EXPECT_EQ(image.at(103, y), kBlue);
        EXPECT_EQ(image.at(197, y), kBlue);
    }
}

TEST_F(PlainViews, AnImageViewWithoutBitmapDrawsNothing)
{
    const auto empty = render();
    ASSERT_NE(build(R"("ImageView": {"attributes": {"class": "ImageView", "size": "200, 100"}})"), nullptr);
    EXPECT_EQ(render().pixels, empty.pixels);
}

TEST_F(PlainViews, AHoverViewDrawsOnlyWhileHighlightedAndNeverTakesTheMouse)
{
    const auto empty = render();
    auto* view = dynamic_cast<HoverView*>(build(
        R"("HoverView": {"attributes": {"class": "HoverView", "size": "100, 100", "fillColor": "#0000ffff"}})"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->getMouseEnabled());
    // Switching the mouse on has no effect, so the highlight can lie over other views without
    // taking their clicks.
    view->setMouseEnabled(true);
    EXPECT_FALSE(view->getMouseEnabled());
    EXPECT_EQ(render().pixels, empty.pixels);

    view->setHighlighted(true);
    view->setDirty(true);
    EXPECT_EQ(render().at(50, 50), kBlue);
    view->setHighlighted(false);
    view->setDirty(true);
    EXPECT_EQ(render().pixels, empty.pixels);
}

TEST_F(PlainViews, AHoverViewWithTheDefaultFillAndNoBitmapDrawsNothingEvenHighlighted)
{
    const auto empty = render();
    auto* view = dynamic_cast<HoverView*>(
        build(R"("HoverView": {"attributes": {"class": "HoverView", "size": "100, 100"}})"));
    ASSERT_NE(view, nullptr);
    // The default fill is white with alpha 0, which leaves no trace even when it is drawn.
    EXPECT_EQ(view->getFillColor(), CColor(255, 255, 255, 0));
    view->setHighlighted(true);
    view->setDirty(true);
    EXPECT_EQ(render().pixels, empty.pixels);
    // Drawing has to clear the mark even when nothing is painted, or the view would keep asking
    // for a redraw.
    EXPECT_FALSE(view->isDirty()) << "drawn, even as nothing";
}

TEST_F(PlainViews, ALinkShowsItsBitmapAndTheHandCursorOnlyWhileHovered)
{
    const auto empty = render();
    auto* link = dynamic_cast<LinkButton*>(build(
        R"("LinkButton": {"attributes": {"class": "LinkButton", "size": "100, 100", "bitmap": "halves"}})"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(render().pixels, empty.pixels);

    harness.mouseMove({50., 50.});
    EXPECT_TRUE(link->isHovered());
    EXPECT_EQ(harness.platform().getCursor(), kCursorHand);
    const auto hovered = render();
    EXPECT_EQ(hovered.at(25, 50), kRed);
    EXPECT_EQ(hovered.at(75, 50), kBlue);

    // x = 150 is outside the link, which ends at 100, but still inside the frame, so this tests
    // leaving the link and not the window.
    harness.mouseMove({150., 50.});
    EXPECT_FALSE(link->isHovered());
    EXPECT_EQ(harness.platform().getCursor(), kCursorDefault);
    EXPECT_EQ(render().pixels, empty.pixels);
}

namespace {

// A fake "xdg-open" first on PATH that writes each address it is given into a log.
class FakeDesktopOpener
{
public:
    FakeDesktopOpener()
    {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a literal.
        char pattern[] = "/tmp/norva-link-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        log_ = folder_ / "opened.log";
        const auto script = folder_ / "xdg-open";
        // Appending gives one line per launch, so the line count is the launch count. Quoting $1
        // keeps an address with blanks whole. The temporary stream closes at the end of the
        // statement, so the script is complete before it can be run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // getenv returns null for an unset variable, and its buffer may change with setenv, so the
        // value is copied first. The old PATH stays behind the new folder, and other programs are
        // still found.
        const char* path = std::getenv("PATH");
        previousPath_ = path ? path : "";
        ::setenv("PATH", (folder_.string() + ":" + previousPath_).c_str(), 1);
    }
    ~FakeDesktopOpener()
    {
        ::setenv("PATH", previousPath_.c_str(), 1);
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do.
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    // The addresses opened so far, waiting up to `wait` for `expected` lines.
    std::vector<std::string> opened(size_t expected, std::chrono::milliseconds wait) const
    {
        // Polls the log because the opener runs as its own process and may write after the click
        // has returned. It returns as soon as enough lines are there, and reads at least once.
        std::vector<std::string> lines;
        const auto end = std::chrono::steady_clock::now() + testsupport::scaledLimit(wait);
        do {
            // Each pass reads the file from its start, so lines from the pass before have to go.
            // Until the first launch there is no log, and the list stays empty.
            lines.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return lines;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path log_;
    std::string previousPath_;
};

}  // namespace

TEST_F(PlainViews, AClickOpensAWebOrMailAddressOnceAndNothingElse)
{
    // PATH has to be changed before the click, since the launched process is looked up through it.
    FakeDesktopOpener opener;
    auto* link = dynamic_cast<LinkButton*>(build(
        R"("LinkButton": {"attributes": {"class": "LinkButton", "size": "100, 100", "url": "https://example.org/a b"}})"));
    ASSERT_NE(link, nullptr);
    harness.click({50., 50.});
    EXPECT_EQ(opener.opened(1, std::chrono::seconds(5)), std::vector<std::string>{"https://example.org/a b"});
    // The link falls back to 0 after the click, ready for the next one.
    EXPECT_EQ(link->getValue(), 0.f);

    // Whatever the button; addresses of other schemes open nothing.
    const struct
    {
        const char* url;
        bool opens;
    } cases[] = {{"MAILTO:someone@example.org", true},
                 {"http://example.org", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"", false},
                 {"-v", false},
                 {"https://", false},
                 {" http://example.org", false}};
    // The log is never emptied, so the count starts with the line from the click above and grows
    // by one for each address that opens.
    size_t expected = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        link->setUrl(c.url);
        harness.click({50., 50.}, MouseButton::Right, Modifiers(ModifierKey::Shift));
        expected += c.opens ? 1 : 0;
        const auto lines = opener.opened(expected, std::chrono::milliseconds(c.opens ? 5000 : 300));
        // An exact count catches a second launch as well as a missing one. It stops the test on
        // failure because lines.back() needs a line.
        ASSERT_EQ(lines.size(), expected);
        if (c.opens) {
            EXPECT_EQ(lines.back(), c.url);
        }
    }
}
