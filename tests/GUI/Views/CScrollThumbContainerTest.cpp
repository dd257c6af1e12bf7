// The wavetable editor's thumbnail strip: slot frames behind the thumbnails, the insertion caret,
// the play-position marker, the marks passed on to the thumbnails and its registration.
#include "LogListener.h"
#include "ViewTestSupport.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Osc/WaveformThumb.h"
#include "source/GUI/Views/CScrollThumbContainer.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

namespace {

// Draws the strip into a recording context and compares the recorded bitmaps, lines and rectangles
// with positions worked out by hand. Slots start every 50 pixels and their bitmap is 48 wide,
// which leaves a 2-pixel gap where the insertion caret goes. The fixture supplies the colours and
// the slot bitmap; a test then sets counts, marks and positions before it draws. The last test
// builds the strip from a description instead and checks its starting state.
constexpr CColor kCaretYellow{250, 200, 10, 255};
constexpr CColor kMarkerColour{20, 220, 120, 255};

// A 200 × 80 strip with a colour source and a slot bitmap of four 20-pixel frames.
struct StripFixture
{
    StripFixture()
    {
        // The colours are filled in after this call, which works because the strip looks them up
        // later.
        strip->setColourSource(&listener);
        listener.colours["_GlobalYellow"] = kCaretYellow;
        listener.colours["_WTEThumbInterpMarker"] = kMarkerColour;
        // The bitmap can stay blank, since the tests look only at which part of it is drawn: 80
        // pixels of height make four frames of 20.
        strip->setBackground(renderBitmapOffscreen({48., 80.}, 1., [](CDrawContext&) {}));
    }
    // The destructor body runs before the members are destroyed, so the strip is released while
    // the listener it points to still exists.
    ~StripFixture() { strip->forget(); }

    std::vector<DrawRecord> draw(const CRect& update = CRect(0, 0, 200, 80))
    {
        RecordingDrawContext context(CRect(0, 0, 400, 200));
        strip->drawBackgroundRect(&context, update);
        return context.getRecords();
    }
    // The bitmap frame drawn in each slot, left to right.
    std::vector<int> slotFrames()
    {
        std::vector<int> frames;
        for (const auto& r : draw())
            if (r.op == DrawRecord::Op::Bitmap) {
                // The count of frames found so far is the slot number, so the third bitmap must
                // start at 2 * 50 = 100. This relies on slots being drawn from left to right.
                EXPECT_EQ(r.rect.left, 50. * static_cast<double>(frames.size()));
                EXPECT_EQ(r.rect.getHeight(), 20.);
                // An offset of 40 pixels into the bitmap is frame 2.
                frames.push_back(static_cast<int>(r.offset.y / 20.));
            }
        return frames;
    }

    view_test::LogListener listener;
    CScrollThumbContainer* strip = new CScrollThumbContainer(CRect(0, 0, 200, 80));
};

}  // namespace

TEST(CScrollThumbContainer, SlotFramesByFrameCountMarksAndCurrentFrame)
{
    struct Case
    {
        const char* what;
        int32_t frames;
        int32_t current;
        std::vector<int> marked;
        // The wider of content and view sets the number of slots: 0 leaves 200 / 50 = 4, while 260
        // needs a sixth slot for its last 10 pixels.
        double contentWidth;
        // Frame 0 is an empty slot, 1 a used one, 2 the current one and 3 a marked one.
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"one frame, the rest empty up to the view's width", 1, -1, {}, 0., {1, 0, 0, 0}},
        {"current, marked and used", 4, 1, {2}, 0., {1, 2, 3, 1}},
        {"the current frame wins over its mark", 4, 2, {2}, 0., {1, 1, 2, 1}},
        {"a mark past the frames still shows", 2, -1, {3}, 0., {1, 1, 0, 3}},
        {"content wider than the view adds slots", 5, 4, {}, 260., {1, 1, 1, 1, 2, 0}},
        {"no frames", 0, -1, {}, 0., {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StripFixture f;
        f.strip->setContainerSize(CRect(0, 0, c.contentWidth, 80));
        f.strip->setFrameCount(c.frames);
        f.strip->setCurrentFrame(c.current);
        // Marks are written straight into the array, so they may lie past the frame count.
        for (int m : c.marked)
            f.strip->slotMarks[static_cast<size_t>(m)] = true;
        EXPECT_EQ(f.slotFrames(), c.expected);
    }
}

TEST(CScrollThumbContainer, BadCountsAreClampedAndNothingIsDrawnWithoutAColourSource)
{
    StripFixture f;
    f.strip->setFrameCount(300);
    EXPECT_EQ(f.strip->getFrameCount(), 256);
    f.strip->setFrameCount(-4);
    EXPECT_EQ(f.strip->getFrameCount(), 0);
    f.strip->setCurrentFrame(1000);
    // The current frame is held to the highest index, 255, and not to the frame count, which is 0
    // at this point.
    EXPECT_EQ(f.strip->getCurrentFrame(), 255);

    // Caret, marker and slot bitmap are all set up, so an empty drawing can only come from the
    // missing colour source.
    f.strip->setInsertionIndex(1);
    f.strip->setPlayPosition(3);
    f.strip->setPositionResolution(8);
    f.strip->setColourSource(nullptr);
    EXPECT_TRUE(f.draw().empty());

    // Without a slot bitmap only the caret and the marker are drawn.
    f.strip->setColourSource(&f.listener);
    f.strip->setBackground(nullptr);
    size_t lines = 0;
    size_t rects = 0;
    for (const auto& r : f.draw()) {
        // The comparison yields 0 or 1, which makes each line a counter.
        lines += r.op == DrawRecord::Op::Line;
        rects += r.op == DrawRecord::Op::Rect;
        EXPECT_NE(r.op, DrawRecord::Op::Bitmap);
    }
    EXPECT_EQ(lines, 8u);
    // There are no frames, but frame 255 is still selected, and that is enough for a marker.
    EXPECT_EQ(rects, 1u);
}

TEST(CScrollThumbContainer, InsertionCaretIsTwoPixelsWideWithCaps)
{
    for (int32_t index : {0, 2}) {
        SCOPED_TRACE(index);
        StripFixture f;
        f.strip->setBackground(nullptr);
        f.strip->setInsertionIndex(index);
        // The caret sits in the gap before its slot: index 2 gives 98. Index 0 is moved one pixel
        // right, from -2 to -1, so that its right-hand line falls on the visible column 0.
        const double x0 = index * 50. - 2. + (index == 0 ? 1. : 0.);
        // The height follows the update rectangle, drawn below from 10 to 70: the stem runs from
        // 14 to 54.
        const double y1 = 10. + 4.;
        const double y2 = 70. - 16.;
        // One continuous outline: up the left line, around the top cap, down the right line and
        // around the bottom cap. The order counts, because the lists are compared element by
        // element.
        const std::vector<std::pair<CPoint, CPoint>> expected = {
            {{x0, y2}, {x0, y1}},
            {{x0, y1}, {x0 - 1, y1 - 1}},
            {{x0 - 1, y1 - 1}, {x0 + 2, y1 - 1}},
            {{x0 + 2, y1 - 1}, {x0, y1}},
            {{x0 + 1, y1}, {x0 + 1, y2}},
            {{x0 + 1, y2}, {x0 - 1, y2 + 1}},
            {{x0 - 1, y2 + 1}, {x0 + 2, y2 + 1}},
            {{x0 + 2, y2 + 1}, {x0 + 2, y1 - 1}},
        };
        std::vector<std::pair<CPoint, CPoint>> lines;
        for (const auto& r : f.draw(CRect(0, 10, 200, 70)))
            if (r.op == DrawRecord::Op::Line) {
                lines.emplace_back(r.points[0], r.points[1]);
                EXPECT_EQ(r.color, kCaretYellow);
                // Only the anti-aliasing part of the mode is compared.
                EXPECT_EQ(r.drawMode.modeIgnoringIntegralMode(), kAntiAliasing);
            }
        EXPECT_EQ(lines, expected);
    }
}

TEST(CScrollThumbContainer, PositionMarkerFollowsThePlayPositionOrStaysUnderTheCurrentFrame)
{
    struct Case
    {
        const char* what;
        int32_t frames, current, position, resolution;
        double left;  // -1: no marker
    };
    // Without a current frame, the marker is at position / (resolution - 1) * (frames - 1) slots,
    // plus 24, half a frame's width. Position 3 of 9 with 5 frames gives 3 / 8 * 4 = 1.5 slots, so
    // 99 pixels. A resolution below 2 gives no marker.
    const Case cases[] = {
        {"start of the table", 5, -1, 0, 9, 24.},
        {"half way between frames 1 and 2", 5, -1, 3, 9, 1.5 * 50. + 24.},
        {"end of the table", 5, -1, 8, 9, 4 * 50. + 24.},
        {"a position past the resolution stays at the end", 5, -1, 40, 9, 4 * 50. + 24.},
        {"the current frame whatever the position", 5, 3, 0, 9, 3 * 50. + 24.},
        {"the current frame at the end of the table", 5, 3, 8, 9, 3 * 50. + 24.},
        {"no play position", 5, 3, -1, 9, -1.},
        {"resolution 1", 5, -1, 0, 1, -1.},
        {"resolution 0", 5, 2, 0, 0, -1.},
        {"no frames and none selected", 0, -1, 2, 9, -1.},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StripFixture f;
        f.strip->setFrameCount(c.frames);
        f.strip->setCurrentFrame(c.current);
        f.strip->setPlayPosition(c.position);
        f.strip->setPositionResolution(c.resolution);
        std::vector<DrawRecord> markers;
        for (const auto& r : f.draw())
            if (r.op == DrawRecord::Op::Rect)
                markers.push_back(r);
        if (c.left < 0.) {
            EXPECT_TRUE(markers.empty());
            continue;
        }
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers[0].rect, CRect(c.left, 64., c.left + 2., 68.));
        EXPECT_EQ(markers[0].style, kDrawFilled);
        EXPECT_EQ(markers[0].color, kMarkerColour);
    }
}

TEST(CScrollThumbContainer, BackgroundScrollsWithTheThumbnails)
{
    StripFixture f;
    f.strip->setStyle(kHorizontalScrollbar | kDontDrawFrame);
    f.strip->setContainerSize(CRect(0, 0, 500, 80));
    // Content of 500 pixels in a view of 200 can scroll by up to 300, so 120 is kept as it is.
    f.strip->setScrollOffset(CPoint(120, 0));
    f.strip->setFrameCount(10);
    f.strip->setCurrentFrame(2);
    f.strip->setPlayPosition(0);
    f.strip->setPositionResolution(4);
    bool sawMarker = false;
    for (const auto& r : f.draw())
        if (r.op == DrawRecord::Op::Rect) {
            // The current frame puts the marker at 124 in the content, which the scroll offset
            // moves to 4.
            EXPECT_EQ(r.rect.left, 2 * 50. + 24. - 120.);
            sawMarker = true;
        }
    // Without this check the loop would also pass if no marker were drawn at all.
    EXPECT_TRUE(sawMarker);
}

TEST(CScrollThumbContainer, ThumbnailMarksReachTheThumbnailsBelowTheFrameCount)
{
    StripFixture f;
    std::vector<WaveformThumb*> thumbs;
    for (int i = 0; i < 4; ++i) {
        auto* thumb = new WaveformThumb(CRect(i * 50., 0, i * 50. + 48., 60), nullptr, i);
        f.strip->addView(thumb);
        thumbs.push_back(thumb);
    }
    // This thumbnail is marked by hand and lies past the frame count of 3. The false in its array
    // entry below would clear the mark if it were passed on.
    thumbs[3]->marked = true;
    f.strip->setFrameCount(3);
    f.strip->thumbMarks[0] = true;
    f.strip->thumbMarks[2] = true;
    f.strip->thumbMarks[3] = false;
    // Writing to the array alone changes no thumbnail; this call copies the marks over.
    f.strip->updateThumbMarks();
    EXPECT_TRUE(thumbs[0]->marked);
    EXPECT_FALSE(thumbs[1]->marked);
    EXPECT_TRUE(thumbs[2]->marked);
    EXPECT_TRUE(thumbs[3]->marked) << "a thumbnail beyond the frame count keeps its mark";

    f.strip->thumbMarks[0] = false;
    f.strip->updateThumbMarks();
    EXPECT_FALSE(thumbs[0]->marked);
}

TEST(CScrollThumbContainer, BuiltFromTheDescriptionKeepsItsPageAsColourSource)
{
    // The creators must be registered before createView, which finds the strip's class by name.
    registerNorvaViewCreators();
    UIDescription description;
    view_test::parseTestDescription(
        description,
        R"({"vstgui-ui-description": {"version": "1", "bitmaps": {"slots": {"path": "slots.png"}, "add": {"path": "add.png"}},
          "fonts": {"Label": {"font-name": "DejaVu Sans", "size": "11"}},
          "templates": {"T": {"attributes": {"class": "CViewContainer", "size": "300, 100"},
          "children": {"S": {"attributes": {"class": "CScrollThumbContainer", "origin": "0, 0", "size": "300, 90",
            "container-size": "600, 90", "horizontal-scrollbar": "true", "vertical-scrollbar": "false",
            "bitmap": "slots", "addButtonBitmap": "add", "font": "Label"}}}}}}})");
    view_test::FakePageController page(description);
    auto* container = description.createView("T", &page);
    // The page is passed as the controller, and the strip takes its colour source from it.
    ASSERT_NE(container, nullptr) << description.getCreateError();
    auto* strip = dynamic_cast<CScrollThumbContainer*>(container->asViewContainer()->getView(0));
    ASSERT_NE(strip, nullptr);
    EXPECT_NE(strip->getColourSource(), nullptr);
    EXPECT_EQ(strip->getAddButtonBitmap(), description.getBitmap("add"));
    EXPECT_EQ(strip->getFont(), description.getFont("Label"));
    // The content width of 600 gives 12 slots; the view's own 300 would give only 6.
    EXPECT_EQ(strip->slotCount(), 12);
    // The starting state shows one used slot and nothing else: -1 means no frame, position or
    // caret, and resolution 1 draws no marker.
    EXPECT_EQ(strip->getFrameCount(), 1);
    EXPECT_EQ(strip->getCurrentFrame(), -1);
    EXPECT_EQ(strip->getPlayPosition(), -1);
    EXPECT_EQ(strip->getPositionResolution(), 1);
    EXPECT_EQ(strip->getInsertionIndex(), -1);
    // The test owns the created view; its children, the strip included, go with it.
    container->forget();
}
