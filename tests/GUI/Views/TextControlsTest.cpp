// The text field and value menu the editor draws itself: the text rectangle, upper-casing and
// the double-click entry of the field; the middle ellipsis, the frame-only style, the text image
// cache and the Alt-click report of the menu.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Views/TextControls.h"

#include <gtest/gtest.h>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;
using view_test::LogListener;

namespace {

// One pixel a byte, half a pixel a dot.
double dotsAreNarrow(const std::string& text)
{
    // Counts bytes and not characters, so an accented letter of two bytes is 2 wide and the three
    // dots of an ellipsis are 1.5. The expected cuts below can be checked by hand and depend on no
    // font.
    double width = 0.;
    for (char c : text)
        width += c == '.' ? 0.5 : 1.;
    return width;
}

}  // namespace

// The text rectangle is the view rectangle moved by the offset, with the extend added to its size
// afterwards. Both settings must survive a later change of the view size.
TEST(TextControls, TextRectangleFollowsOffsetExtendAndSize)
{
    CBitmapTextEdit edit(CRect(0, 0, 100, 20), nullptr, 1);
    EXPECT_EQ(edit.getTextRect(), CRect(0, 0, 100, 20));
    edit.setTextRectOffset({2, 1});
    edit.setTextRectExtend({-4, 0});
    // The right side 100 moves by 2 to 102 and loses 4, which gives 98; the bottom moves from 20
    // to 21.
    EXPECT_EQ(edit.getTextRect(), CRect(2, 1, 98, 21));
    edit.setViewSize(CRect(10, 10, 60, 30));
    // The same settings on the new size: left 10 + 2, top 10 + 1, right 60 + 2 - 4, bottom 30 + 1.
    EXPECT_EQ(edit.getTextRect(), CRect(12, 11, 58, 31));
    EXPECT_FALSE(edit.hasViewFlag(kViewFlagAllowPopText));
}

TEST(TextControls, NameTypedWithAllCapsIsStoredInUpperCaseAndDoubleClickOpensTheEntry)
{
    FrameHarness harness({200., 100.});
    LogListener page;
    auto* edit = harness.add(new CBitmapTextEdit(CRect(10, 10, 110, 30), &page, 1));
    edit->setAllCaps(true);
    harness.click({20, 20});
    ASSERT_EQ(harness.frame().getFocusView(), edit);
    // The text goes in byte by byte, so the two bytes of the last letter arrive as two separate
    // characters. The cast to unsigned char keeps a byte such as 0xc3 from being sign-extended to
    // a huge code point where char is signed.
    for (char c : std::string("lead 2 \xc3\xa9"))
        harness.key(VirtualKey::None, static_cast<char32_t>(static_cast<unsigned char>(c)));
    harness.key(VirtualKey::Return);
    // Compares just the seven ASCII bytes; what follows them need only be valid UTF-8.
    EXPECT_EQ(edit->getText().substr(0, 7), "LEAD 2 ");
    EXPECT_TRUE(utf8::isValid(edit->getText()));
    edit->setText("pad \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(edit->getText(), "PAD \xc3\xa9T\xc3\xa9") << "letters beyond ASCII stay as they are";

    // Drops the focus first, so that the focus checks below can be met by the double click alone.
    harness.frame().setFocusView(nullptr);
    edit->setRequiresDoubleClick(true);
    EXPECT_TRUE(harness.mouseDown({20, 20}).consumed) << "a single click is swallowed";
    harness.mouseUp({20, 20});
    EXPECT_NE(harness.frame().getFocusView(), edit);
    harness.doubleClick({20, 20});
    EXPECT_EQ(harness.frame().getFocusView(), edit);
}

// The measuring function is passed in, so the cutting can be tested without a drawing context.
TEST(TextControls, MiddleEllipsisCutsAlternatelyAroundTheMiddle)
{
    struct Case
    {
        const char* text;
        double width;
        const char* shown;
    };
    // At 19.5 the first cut leaves 9 + 8 bytes and the dots, 18.5 wide. At 16.5 that is too wide;
    // one more byte on the left gives 17.5, one on the right gives 16.5, and an exact fit is
    // accepted.
    const Case cases[] = {
        {"abcdefghijklmnopqrst", 20., "abcdefghijklmnopqrst"},
        {"abcdefghijklmnopqrst", 19.5, "abcdefghi...mnopqrst"},  // bytes 9 to 11
        {"abcdefghijklmnopqrst", 16.5, "abcdefgh...nopqrst"},    // then left, then right
        {"abcd", 0., "abcd"},                                    // 4 bytes are never cut
        {"", 0., ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(middleEllipsis(c.text, c.width, dotsAreNarrow), c.shown) << c.text << " in " << c.width;
    // Cuts fall between characters.
    std::string accents;
    // Eleven letters of two bytes measure 22, so the widths 0 to 22 run from no room at all to a
    // text that fits whole. A cut inside a letter would leave a lone byte and fail the UTF-8
    // check.
    for (int i = 0; i < 11; ++i)
        accents += "\xc3\xa9";
    for (double width = 0.; width < 23.; width += 1.) {
        const std::string shown = middleEllipsis(accents, width, dotsAreNarrow);
        EXPECT_TRUE(utf8::isValid(shown)) << width;
    }
}

TEST(TextControls, MenuDrawsFrameOnlyStyleAndKeepsItsTextImageUntilTheTextChanges)
{
    LogListener page;
    VellAdvancedOptionMenu menu(CRect(0, 0, 120, 20), &page, 1);
    menu.addEntry("Reverb");
    menu.addEntry("Delay");
    menu.setBackColor({10, 20, 30, 255});
    // A fresh context for each drawing keeps the records of earlier drawings out of the counts.
    auto drawn = [&menu] {
        RecordingDrawContext context(CRect(0, 0, 200, 100));
        menu.draw(&context);
        return context.recordsOf(DrawRecord::Op::Rect);
    };
    auto rects = drawn();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].style, kDrawFilled);
    menu.setStyle(VellAdvancedOptionMenu::kFrameOnlyStyle);
    rects = drawn();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].style, kDrawStroked);
    menu.setStyle(kShadowText);
    auto polygons = [&menu] {
        RecordingDrawContext context(CRect(0, 0, 200, 100));
        menu.draw(&context);
        return context.recordsOf(DrawRecord::Op::Polygon);
    };
    EXPECT_EQ(polygons().size(), 2u) << "the arrow, stroked and filled";
    menu.setStyle(0);
    drawn();

    CBitmap* first = menu.getCachedTextBitmap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(menu.getCachedText(), "Reverb");
    EXPECT_EQ(first->getPlatformBitmap()->getSize(), CPoint(240, 40)) << "rendered at scale 2";
    // The text is what decides whether the image is kept, so a new font colour leaves it in place.
    // The parameter box differs: there a new colour makes the image again.
    menu.setFontColor({255, 0, 0, 255});
    drawn();
    EXPECT_EQ(menu.getCachedTextBitmap(), first) << "the same text keeps its image";
    // The value is the index of the entry, so 1 selects "Delay".
    menu.setValue(1.f);
    drawn();
    EXPECT_NE(menu.getCachedTextBitmap(), first);
    EXPECT_EQ(menu.getCachedText(), "Delay");
    menu.setUseCapsForDisplayText(true);
    // A display text takes the place of the entry's name, and the cached text is the one after
    // upper-casing.
    menu.setDisplayText("clip one");
    drawn();
    EXPECT_EQ(menu.getCachedText(), "CLIP ONE");
}

TEST(TextControls, AltClickIsToldToThePageInsteadOfOpeningTheMenu)
{
    FrameHarness harness({200., 100.});
    LogListener page;
    auto* menu = harness.add(new VellAdvancedOptionMenu(CRect(10, 10, 130, 30), &page, 1));
    menu->addEntry("Sine");
    menu->addEntry("Saw");
    menu->setUseAltKey(true);
    // Alt with Shift is reported with value 0 and no begin or end around it. Alt with Control,
    // further down, opens the menu and adds nothing to the log.
    harness.click({20, 20}, MouseButton::Left, Modifiers{ModifierKey::Alt, ModifierKey::Shift});
    EXPECT_EQ(harness.openMenu(), nullptr);
    EXPECT_EQ(page.log.text, "0");
    EXPECT_EQ(static_cast<int32_t>(menu->getLastButtons()), 0);
    harness.click({20, 20}, MouseButton::Left, Modifiers{ModifierKey::Alt, ModifierKey::Control});
    EXPECT_NE(harness.openMenu(), nullptr);
    EXPECT_EQ(page.log.text, "0");
}
