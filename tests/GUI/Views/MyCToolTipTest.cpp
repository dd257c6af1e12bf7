// The value tooltip: its size from the lines, its place by the control inside the editor, and
// lines that change nothing.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/MyCToolTip.h"

#include <gtest/gtest.h>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;
using view_test::LogListener;

namespace {

// A 400 × 300 editor with a tooltip over it on a 100 × 40 background.
struct TooltipFixture
{
    // The container fills the frame and goes in first, so the tooltip is a later sibling lying
    // above it. The font is set before its height is read, and the expected sizes below are worked
    // out from that same font.
    TooltipFixture()
    {
        harness.add(new CViewContainer(CRect(0, 0, 400, 300)));
        background = renderBitmapOffscreen({100., 40.}, 1., [](CDrawContext&) {});
        tooltip = harness.add(new MyCToolTip(CRect(), &page, background));
        auto font = getTooltipFont(12., kBoldFace);
        tooltip->setFont(font);
        fontHeight = getFontHeight(font);
    }
    // Expected width: 22 pixels before the text, the widest line, and 38 after it. Label and value
    // are measured apart and added, so a line of 50 + 30 pixels gives 22 + 80 + 38 = 140.
    double widthOf(const std::vector<MyCToolTip::Line>& lines) const
    {
        double widest = 0.;
        for (const auto& [label, value] : lines)
            widest = std::max(widest, measureTextWidth(label.c_str(), tooltip->getFont()) +
                                          measureTextWidth(value.c_str(), tooltip->getFont()));
        return 22. + widest + 38.;
    }

    FrameHarness harness{{400., 300.}};
    LogListener page;
    SharedPointer<CBitmap> background;
    MyCToolTip* tooltip = nullptr;
    double fontHeight = 0.;
};

}  // namespace

TEST(MyCToolTip, SitsBelowTheControlInsideTheEditorOrAboveItAtTheBottom)
{
    const MyCToolTip::Line cutoff{"Cutoff:", "1000 Hz"};
    struct Case
    {
        const char* what;
        CRect anchor;
        std::vector<MyCToolTip::Line> lines;
        double left;  // -1: centred under the anchor
        double top;
        // A negative height means the case takes the background's 40 pixels plus one more line,
        // worked out in the loop from the font.
        double height;
    };
    // The editor is 300 high. Under the second anchor the tooltip would end at 290 + 40 = 330, so
    // it moves above to 240..280 and covers the control's top 10 pixels.
    const Case cases[] = {
        {"below", {100, 100, 140, 120}, {cutoff}, -1, 120, 40},
        {"above at the bottom edge, 10 into the control", {100, 270, 140, 290}, {cutoff}, -1, 270 - 30, 40},
        {"left edge", {0, 100, 10, 120}, {cutoff}, 0, 120, 40},
        {"two lines add a line", {100, 100, 140, 120}, {cutoff, {"Mod:", "-20 %"}}, -1, 120, -2},
        {"three lines do not", {100, 100, 140, 120}, {cutoff, {"a", "b"}, {"c", "d"}}, -1, 120, 40},
    };
    for (const auto& c : cases) {
        TooltipFixture f;
        f.tooltip->setAnchorRect(c.anchor);
        f.tooltip->setTextLines(c.lines);
        const double w = f.widthOf(c.lines);
        const double h = c.height < 0 ? 40. + f.fontHeight + 4. : c.height;
        // The text, not the whole box, is centred under the anchor. With w = 140 and the centre at
        // 120, the text starts at 120 - 40 = 80 and the box at 58.
        const double x = c.left >= 0 ? c.left : c.anchor.getCenter().x - (w - 60.) / 2. - 22.;
        EXPECT_EQ(f.tooltip->getViewSize(), CRect(x, c.top, x + w, c.top + h)) << c.what;
    }
    // At the right edge up to 10 pixels stand out of the editor.
    TooltipFixture f;
    // Centred at 395, the box would end at least 38 pixels further right, so it is pushed back to
    // 400 + 10.
    f.tooltip->setAnchorRect({390, 100, 400, 120});
    f.tooltip->setTextLines({cutoff});
    EXPECT_DOUBLE_EQ(f.tooltip->getViewSize().right, 410.);
}

TEST(MyCToolTip, EqualLinesChangeNothingAndAParenthesisLineOnlyGrows)
{
    TooltipFixture f;
    f.tooltip->setAnchorRect({100, 100, 140, 120});
    f.tooltip->setTextLines({{"Cutoff:", "1000 Hz"}});
    // Clears the mark left by the first lines, so that a later mark can come only from the second
    // call.
    f.tooltip->setDirty(false);
    const CRect placed = f.tooltip->getViewSize();
    // The new anchor takes effect only with lines that differ. The equal lines below therefore
    // leave the box at its old place.
    f.tooltip->setAnchorRect({200, 200, 240, 220});
    f.tooltip->setTextLines({{" Cutoff:\t", "1000 Hz\n"}});
    EXPECT_FALSE(f.tooltip->isDirty()) << "trimmed, the lines are the same";
    EXPECT_EQ(f.tooltip->getViewSize(), placed);

    f.tooltip->setTextLines({{"Resonance amount:", "50 % (full)"}});
    const CRect wide = f.tooltip->getViewSize();
    // A much shorter line with a parenthesis keeps the earlier width. The anchor is unchanged
    // since the wide line, so the whole rectangle stays equal.
    f.tooltip->setTextLines({{"Q:", "5 (x)"}});
    EXPECT_EQ(f.tooltip->getViewSize(), wide);

    // A megabyte of text with control bytes is cut, not measured whole.
    std::string huge(1 << 20, 'x');
    huge[10] = '\x01';
    // The value is a single control byte, so nothing of it remains.
    f.tooltip->setTextLines({{huge, "\x7f"}});
    EXPECT_EQ(f.tooltip->getLines()[0].first.size(), MyCToolTip::kMaxTextBytes);
    EXPECT_EQ(f.tooltip->getLines()[0].second, "");
}

TEST(MyCToolTip, DrawsEachPartWithItsShadowInPlainStyle)
{
    TooltipFixture f;
    RecordingDrawContext empty(CRect(0, 0, 400, 300));
    f.tooltip->draw(&empty);
    EXPECT_TRUE(empty.getRecords().empty()) << "no lines, nothing drawn";

    f.tooltip->setAnchorRect({100, 100, 140, 120});
    f.tooltip->setTextLines({{"Cutoff:", "1000 Hz"}});
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    f.tooltip->draw(&context);
    // Each part is drawn twice, first one pixel lower as the shadow and then in place over it.
    // Indexes 0 and 1 are the label, 2 and 3 the value.
    const auto texts = context.recordsOf(DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "Cutoff:");
    EXPECT_EQ(texts[2].text, "1000 Hz");
    EXPECT_EQ(texts[0].points[0].y - texts[1].points[0].y, 1.);
    EXPECT_EQ(texts[0].fontName, "BitPDisp-10");
    // The fixture sets a bold font, so a plain face here shows that drawing doesn't take over the
    // style.
    EXPECT_EQ(texts[0].fontStyle, kNormalFace);
    EXPECT_DOUBLE_EQ(texts[0].points[0].y, f.tooltip->getViewSize().top + 17. + f.fontHeight - 2.);
    EXPECT_EQ(context.recordsOf(DrawRecord::Op::Bitmap).size(), 1u);
}
