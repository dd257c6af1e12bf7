// Multi-line labels through an offscreen frame: line breaks, wrapping, truncation and clipping
// per line, vertical placement and automatic height.
#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/testing/OffscreenPlatformFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

// Lays out multi-line labels with real font metrics and checks them against the text that a paint
// records. A test adds a label through the fixture, paints the frame into a recording context, and
// compares the recorded strings, positions and clips with the label's own getLines(), line height
// and maximum width. Expected positions are computed from the measured line height, so they do not
// depend on one particular font. The recorder sees the text of the whole frame, so a test that
// uses several labels removes each before adding the next.
struct MultiLineTextLabelTest : ::testing::Test
{
    FrameHarness h{{400, 300}};

    // No frame and left alignment make a line's x equal to the label's left edge, which the
    // position checks rely on.
    CMultiLineTextLabel* addLabel(const CRect& size, const std::string& text,
                                  CMultiLineTextLabel::LineLayout layout)
    {
        auto* label = h.add(new CMultiLineTextLabel(size));
        label->setStyle(kNoFrame);
        label->setHoriAlign(kLeftText);
        label->setLineLayout(layout);
        label->setText(text);
        return label;
    }

    // Invalidates the whole frame first, so that paintPending() has everything to draw even when
    // nothing changed since the last call.
    std::vector<DrawRecord> paintedTexts()
    {
        h.frame().invalid();
        RecordingDrawContext recorder(CRect(0, 0, 400, 300));
        h.platform().paintPending(recorder);
        return recorder.recordsOf(DrawRecord::Op::Text);
    }

    // Measures with kNormalFont, so the result fits labels whose font has not been replaced.
    static CCoord widthOf(const std::string& text)
    {
        return kNormalFont->getPlatformFont()->getStringWidth(text);
    }
};

std::vector<std::string> textsOf(const std::vector<DrawRecord>& records)
{
    std::vector<std::string> texts;
    for (const auto& r : records)
        texts.push_back(r.text);
    return texts;
}

}  // namespace

TEST_F(MultiLineTextLabelTest, LineBreaksStartLinesOneLineHeightApart)
{
    // Covers three kinds of line break: "\r\n" counts as one, "\n\n" leaves a blank line, and a
    // lone "\r" breaks too.
    auto* label = addLabel({10, 10, 210, 210}, "Cutoff\r\nResonance\n\nDrive\rMix",
                           CMultiLineTextLabel::LineLayout::clip);
    const CCoord lineHeight = label->getLineHeight();
    ASSERT_GT(lineHeight, 0.);
    auto texts = paintedTexts();
    ASSERT_EQ(textsOf(texts), (std::vector<std::string>{"Cutoff", "Resonance", "Drive", "Mix"}))
        << "the blank line draws nothing";
    const CCoord firstBaseline = texts[0].points[0].y;
    const int lineIndex[] = {0, 1, 3, 4};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_DOUBLE_EQ(texts[i].points[0].x, 10.) << texts[i].text;
        EXPECT_NEAR(texts[i].points[0].y, firstBaseline + lineIndex[i] * lineHeight, 1e-9) << texts[i].text;
    }
    EXPECT_GT(firstBaseline, 10.);
    EXPECT_LT(firstBaseline, 10. + lineHeight) << "the first line stands at the top";
}

TEST_F(MultiLineTextLabelTest, WrappingBreaksAtBlanksAndInsideWordsWiderThanTheLabel)
{
    // An empty firstLine means that the first line is not checked, because where a long word
    // breaks depends on the font.
    const struct
    {
        const char* name;
        std::string text;
        CCoord width;
        std::string firstLine;
        bool wholeWords;  // every break is at a blank
    } cases[] = {
        {"words", "Wavetable position sweeps through every frame of the table", 90., "Wavetable", true},
        {"one word wider than the label", "Supercalifragilisticexpialidocious", 40., "", false},
        {"a wide word starts its own line", "Go Supercalifragilisticexpialidocious", 40., "Go", false},
    };
    auto withoutBlanks = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    for (const auto& c : cases) {
        auto* label = addLabel({0, 0, c.width, 300}, c.text, CMultiLineTextLabel::LineLayout::wrap);
        auto texts = paintedTexts();
        ASSERT_GT(texts.size(), 1u) << c.name;
        std::string joined;
        // Puts one blank back at each break. This equals the source text only if every break
        // replaced exactly one blank, so it is compared just for the wholeWords case.
        std::string joinedAtBlanks;
        for (const auto& line : texts) {
            EXPECT_LE(widthOf(line.text), c.width) << c.name << ": " << line.text;
            EXPECT_FALSE(line.text.empty()) << c.name;
            joined += line.text;
            joinedAtBlanks += (joinedAtBlanks.empty() ? "" : " ") + line.text;
        }
        // Comparing without blanks catches letters lost or repeated at a break inside a word,
        // whatever the break positions are.
        EXPECT_EQ(withoutBlanks(joined), withoutBlanks(c.text)) << c.name << ": only the blanks at breaks go";
        if (c.wholeWords) {
            EXPECT_EQ(joinedAtBlanks, c.text) << c.name;
        }
        if (!c.firstLine.empty()) {
            EXPECT_EQ(texts[0].text, c.firstLine) << c.name;
        }
        EXPECT_EQ(label->getLines(), textsOf(texts)) << c.name;
        EXPECT_LE(label->getMaxLineWidth(), c.width) << c.name;
        // The harness is shared by all rows; a label left behind would add its lines to the next
        // recording.
        h.frame().removeView(label);
    }
}

TEST_F(MultiLineTextLabelTest, WideLinesAreClippedOrTruncatedEachOnItsOwn)
{
    const std::string text = "Short\nA line far too long for this narrow label";
    auto* clipped = addLabel({0, 0, 80, 100}, text, CMultiLineTextLabel::LineLayout::clip);
    auto whole = paintedTexts();
    ASSERT_EQ(textsOf(whole),
              (std::vector<std::string>{"Short", "A line far too long for this narrow label"}));
    EXPECT_LE(whole[1].clip.right, 80.) << "a clipped line ends at the label's edge";
    // Clipping limits the drawing, not the measurement: the maximum width is still that of the
    // full line.
    EXPECT_GT(clipped->getMaxLineWidth(), 80.);
    h.frame().removeView(clipped);

    addLabel({0, 0, 80, 100}, text, CMultiLineTextLabel::LineLayout::truncate);
    auto cut = paintedTexts();
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].text, "Short") << "a line that fits stays whole";
    // The start of the line is kept and the dots replace its end; their width counts towards the
    // 80.
    EXPECT_TRUE(cut[1].text.starts_with("A line")) << cut[1].text;
    EXPECT_TRUE(cut[1].text.ends_with("...")) << cut[1].text;
    EXPECT_LE(widthOf(cut[1].text), 80.);
}

TEST_F(MultiLineTextLabelTest, EmptyTextDrawsNoLines)
{
    auto* label = addLabel({0, 0, 100, 100}, "", CMultiLineTextLabel::LineLayout::wrap);
    label->setTextInset({2, 3});
    EXPECT_TRUE(paintedTexts().empty());
    EXPECT_TRUE(label->getLines().empty());
    EXPECT_EQ(label->getMaxLineWidth(), 0.);
    // No lines give height 0, and the inset of 3 above and below makes 6. The width stays 100.
    label->setAutoHeight(true);
    EXPECT_EQ(label->getViewSize(), CRect(0, 0, 100, 6)) << "only the text inset remains";
}

TEST_F(MultiLineTextLabelTest, VerticalCentringMovesTheBlockOfLinesToTheMiddle)
{
    auto* label = addLabel({0, 0, 100, 100}, "Attack\nDecay", CMultiLineTextLabel::LineLayout::clip);
    label->setTextInset({0, 10});
    const auto top = paintedTexts();
    label->setVerticalCentered(true);
    const auto centred = paintedTexts();
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(centred.size(), 2u);
    // The inset takes 10 at the top and at the bottom, which leaves 80 of the 100. With a line
    // height of 15, two lines would take 30 and the block would move down by 25.
    const CCoord shift = (80. - 2. * label->getLineHeight()) / 2.;
    // Half a line height of tolerance leaves room for spacing that the font puts above the ascent.
    EXPECT_NEAR(top[0].points[0].y - 10., label->getFont()->getPlatformFont()->getAscent(),
                label->getLineHeight() / 2.)
        << "the first line starts at the inset";
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(centred[i].points[0].y - top[i].points[0].y, shift, 1e-9);
}

TEST_F(MultiLineTextLabelTest, LayoutFollowsTheTextTheWidthAndTheFont)
{
    auto* label = addLabel({0, 0, 200, 20}, "Filter envelope amount", CMultiLineTextLabel::LineLayout::wrap);
    label->setAutoHeight(true);
    const CCoord lineHeight = label->getLineHeight();
    ASSERT_EQ(label->getLines().size(), 1u);
    EXPECT_DOUBLE_EQ(label->getViewSize().getHeight(), lineHeight) << "auto height shrinks to one line";

    // The height of 20 passed here does not last: with automatic height on, the new width decides
    // the line count, and that decides the height.
    label->setViewSize({0, 0, 70, 20});
    const auto narrow = label->getLines().size();
    EXPECT_GT(narrow, 1u) << "a narrower label wraps again";
    EXPECT_DOUBLE_EQ(label->getViewSize().getHeight(), narrow * lineHeight);

    label->setText("Filter envelope amount\nand more");
    // The first paragraph wraps into the same number of lines as before, and the text after the
    // break adds one.
    EXPECT_EQ(label->getLines().size(), narrow + 1) << "a new text is laid out again";
    EXPECT_EQ(label->getLines().back(), "and more");

    // The temporary font pointer is released at the end of this statement, so the label cannot
    // rely on it to keep the font alive.
    label->setFont(makeOwned<CFontDesc>(kNormalFont->getName(), kNormalFont->getSize() * 2).get());
    EXPECT_GT(label->getLines().size(), narrow + 1) << "a larger font wraps again";
    EXPECT_GT(label->getLineHeight(), lineHeight);
    // Uses the line height of the new font; the value saved at the top belongs to the old one.
    EXPECT_DOUBLE_EQ(label->getViewSize().getHeight(), label->getLines().size() * label->getLineHeight());
    EXPECT_EQ(textsOf(paintedTexts()), label->getLines()) << "what is drawn is what was laid out";
}
