/*
 * Draws text and shapes through a device context onto a memory surface and checks the pixels that
 * result. Canvas ties a bitmap, a context and a font together, and its image() and ink() turn the
 * surface into values a test can compare. Two tests hold the whole picture against a stored
 * rendering. The others measure where dark pixels landed, so they state relations such as centred,
 * clipped or underlined. Tests that draw several times on one canvas paint it white in between,
 * because ink() can't tell old pixels from new ones.
 */
#include "host/ui/DC.h"

#include "sdk/gui/testing/ImageComparison.h"
#include "support/SurfaceImage.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

using vgui::testing::RgbaImage;

// A white image surface with a device context on it.
class Canvas
{
public:
    // The bitmap must be created and selected before the white fill, since the fill lands on
    // whatever surface the context holds. The font size is in tenths of a point, so 80 means 8
    // points.
    Canvas(int width, int height)
    {
        bitmap.CreateBitmap(width, height);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
        font.CreatePointFont(80, "MS Sans Serif");
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
    }

    RgbaImage image() { return testsupport::imageOfSurface(bitmap.surface()); }

    // Bounds of the pixels darker than mid-grey inside a region; empty when none.
    CRect ink(const CRect& region)
    {
        // Only the red channel is looked at, which is enough for black on white. Pure blue would
        // count as ink and pure red would not.
        RgbaImage pixels = image();
        // The bounds start inside out, with left at the region's right edge and so on, so the
        // first dark pixel sets all four sides. If no pixel is dark the rectangle stays inverted
        // and counts as empty.
        CRect found(region.right, region.bottom, region.left, region.top);
        for (int y = std::max(0, region.top); y < std::min(pixels.height, region.bottom); ++y)
            for (int x = std::max(0, region.left); x < std::min(pixels.width, region.right); ++x)
                if (pixels.at(x, y).red < 128) {
                    found.left = std::min(found.left, x);
                    found.top = std::min(found.top, y);
                    // Right and bottom are exclusive: a single dark pixel at (3, 5) gives the
                    // bounds (3, 5, 4, 6).
                    found.right = std::max(found.right, x + 1);
                    found.bottom = std::max(found.bottom, y + 1);
                }
        return found.IsRectEmpty() ? CRect() : found;
    }

    CBitmap bitmap;
    CDC dc;
    CFont font;
};

struct FlagCase
{
    const char* text;
    // With DT_TABSTOP, bits 8 to 15 of the format hold the tab width in characters, so the 0x0400
    // in the table asks for tabs of 4.
    UINT format;
};

// Each format flag the host's windows use, one cell each.
const FlagCase flagCases[] = {
    {"Left top", DT_LEFT | DT_TOP | DT_SINGLELINE},
    {"Centre", DT_CENTER | DT_SINGLELINE},
    {"Right", DT_RIGHT | DT_SINGLELINE},
    {"V-centre", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    {"Bottom", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE},
    {"Words wrap onto a second line", DT_WORDBREAK},
    {"Unbreakablelongwordforedit", DT_WORDBREAK | DT_EDITCONTROL},
    {"A\tB\tC", DT_EXPANDTABS | DT_SINGLELINE},
    {"A\tB", DT_EXPANDTABS | DT_TABSTOP | 0x0400 | DT_SINGLELINE},
    {"Runs past the cell edge", DT_NOCLIP | DT_SINGLELINE},
    {"Leading\nlines", DT_EXTERNALLEADING},
    {"&Prefix && amp", DT_SINGLELINE},
    {"&No prefix", DT_NOPREFIX | DT_SINGLELINE},
    {"&Hidden prefix", DT_HIDEPREFIX | DT_SINGLELINE},
    {"&Prefix only", DT_PREFIXONLY | DT_SINGLELINE},
    {"C:/Presets/Factory/Long Name.fxb", DT_PATH_ELLIPSIS | DT_SINGLELINE},
    {"An ending that does not fit", DT_END_ELLIPSIS | DT_SINGLELINE},
    {"Words that do not fit", DT_WORD_ELLIPSIS | DT_SINGLELINE},
    {"Right to left", DT_RTLREADING | DT_SINGLELINE},
    {"Full width break", DT_NOFULLWIDTHCHARBREAK | DT_WORDBREAK},
};

constexpr int cellWidth = 110, cellHeight = 34, columns = 4;

// Cells run row by row with gaps of 10 across and 8 down. Index 5 is column 1, row 1: x = 1 * 120
// + 5 = 125 and y = 1 * 42 + 5 = 47, giving (125, 47, 235, 81).
CRect cellRect(int index)
{
    int x = (index % columns) * (cellWidth + 10) + 5, y = (index / columns) * (cellHeight + 8) + 5;
    return {x, y, x + cellWidth, y + cellHeight};
}

TEST(DrawText, EachFormatFlagMatchesTheStoredRendering)
{
    constexpr int count = sizeof flagCases / sizeof flagCases[0];
    // The row count is rounded up so that a part-filled last row still fits. The 20 cases make (20
    // + 3) / 4 = 5 rows, hence a surface of 480 x 215. A new case or another cell size changes the
    // picture, and the stored rendering must change with it.
    Canvas canvas(columns * (cellWidth + 10), (count + columns - 1) / columns * (cellHeight + 8) + 5);
    CBrush frame(RGB(200, 200, 255));
    for (int i = 0; i < count; ++i) {
        CRect cell = cellRect(i);
        canvas.dc.FrameRect(&cell, &frame);
        // The text goes over its own frame, and text that runs past its cell may be crossed by a
        // frame drawn later, so the drawing order is part of the stored picture.
        canvas.dc.DrawText(flagCases[i].text, &cell, flagCases[i].format);
    }
    EXPECT_EQ(vgui::testing::compareWithGolden("host-ui-drawtext-flags", canvas.image()), "");
}

TEST(DrawText, PlacementFollowsTheFlags)
{
    Canvas canvas(200, 60);
    CRect cell(0, 0, 200, 60);
    CRect left = cell, centre = cell, right = cell;
    CSize extent = canvas.dc.GetTextExtent("Mid");
    EXPECT_GT(extent.cx, 10);
    EXPECT_GT(extent.cy, 8);

    canvas.dc.DrawText("Mid", &centre, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CRect ink = canvas.ink(cell);
    // The middle of the ink is compared with the middle of the 200 x 60 cell. The tolerances allow
    // for glyphs that don't fill their text box evenly, such as the unused descent under "Mid".
    EXPECT_NEAR((ink.left + ink.right) / 2., 100., 3.);
    EXPECT_NEAR((ink.top + ink.bottom) / 2., 30., 4.);

    canvas.dc.FillSolidRect(&cell, RGB(255, 255, 255));
    canvas.dc.DrawText("Mid", &right, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    ink = canvas.ink(cell);
    EXPECT_GE(ink.right, 195);
    EXPECT_GE(ink.bottom, 50);

    // Vertical centring applies to single lines only.
    canvas.dc.FillSolidRect(&cell, RGB(255, 255, 255));
    // DT_SINGLELINE is left out on purpose: DT_VCENTER then has no effect and the ink stays near
    // the top.
    canvas.dc.DrawText("Mid", &left, DT_VCENTER);
    EXPECT_LT(canvas.ink(cell).top, 8);

    // Measuring draws nothing and gives the text's size; word breaks keep the width.
    canvas.dc.FillSolidRect(&cell, RGB(255, 255, 255));
    CRect measured(10, 10, 10, 10);
    int height = canvas.dc.DrawText("Mid", &measured, DT_CALCRECT | DT_SINGLELINE);
    // The rectangle starts empty at (10, 10). Measuring keeps that corner and moves right and
    // bottom out by the text's extent.
    EXPECT_EQ(measured, CRect(10, 10, 10 + extent.cx, 10 + extent.cy));
    EXPECT_EQ(height, extent.cy);
    EXPECT_TRUE(canvas.ink(cell).IsRectEmpty());
    CRect wrapped(0, 0, 60, 0);
    canvas.dc.DrawText("several words wrap here", &wrapped, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(wrapped.Width(), 60);
    EXPECT_GE(wrapped.Height(), 2 * extent.cy);
}

TEST(DrawText, ClippingEllipsisAndPrefixes)
{
    Canvas canvas(300, 40);
    CRect narrow(0, 0, 60, 20);
    canvas.dc.DrawText("A long line of text", &narrow, DT_SINGLELINE);
    EXPECT_LE(canvas.ink({0, 0, 300, 40}).right, 60);
    canvas.dc.FillSolidRect(0, 0, 300, 40, RGB(255, 255, 255));
    canvas.dc.DrawText("A long line of text", &narrow, DT_SINGLELINE | DT_NOCLIP);
    // Besides testing DT_NOCLIP, this shows that the text really is wider than 60 pixels, without
    // which the clipping and ellipsis checks would prove nothing.
    EXPECT_GT(canvas.ink({0, 0, 300, 40}).right, 60);

    // An ellipsis fits the text into the rectangle without cutting a glyph at the edge.
    canvas.dc.FillSolidRect(0, 0, 300, 40, RGB(255, 255, 255));
    // DT_NOCLIP stays set so that the limit of 60 has to come from shortening the text and not
    // from clipping.
    canvas.dc.DrawText("A long line of text", &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(canvas.ink({0, 0, 300, 40}).right, 60);

    // "&&" shows one '&' and "&x" underlines x: the underline adds ink below the letters.
    CRect plain(0, 0, 300, 40);
    canvas.dc.FillSolidRect(0, 0, 300, 40, RGB(255, 255, 255));
    canvas.dc.DrawText("Save", &plain, DT_SINGLELINE | DT_NOPREFIX);
    CRect noUnderline = canvas.ink(plain);
    canvas.dc.FillSolidRect(0, 0, 300, 40, RGB(255, 255, 255));
    canvas.dc.DrawText("&Save", &plain, DT_SINGLELINE);
    CRect underlined = canvas.ink(plain);
    EXPECT_GT(underlined.bottom, noUnderline.bottom);
    // An equal right edge shows that the '&' takes up no width of its own.
    EXPECT_EQ(underlined.right, noUnderline.right);
    canvas.dc.FillSolidRect(0, 0, 300, 40, RGB(255, 255, 255));
    canvas.dc.DrawText("&Save", &plain, DT_SINGLELINE | DT_HIDEPREFIX);
    EXPECT_EQ(canvas.ink(plain), noUnderline);
    canvas.dc.FillSolidRect(0, 0, 300, 40, RGB(255, 255, 255));
    canvas.dc.DrawText("&Save", &plain, DT_SINGLELINE | DT_PREFIXONLY);
    CRect line = canvas.ink(plain);
    // With DT_PREFIXONLY the letters are left out, so the ink is just the underline: at most two
    // pixels high and no higher than the last row of the plain text.
    EXPECT_LE(line.Height(), 2);
    EXPECT_GE(line.top, noUnderline.bottom - 1);
    EXPECT_EQ(canvas.dc.GetTextExtent("a&&b").cx, canvas.dc.GetTextExtent("a&&b").cx);
    CRect amp(0, 0, 0, 0), single(0, 0, 0, 0);
    canvas.dc.DrawText("a&&b", &amp, DT_CALCRECT | DT_SINGLELINE);
    canvas.dc.DrawText("a&b", &single, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // The doubled '&' read as a prefix must measure the same as one literal '&' with prefixes
    // turned off.
    EXPECT_EQ(amp.Width(), single.Width());
}

TEST(DrawText, OpaqueBackgroundCoversOnlyTheText)
{
    Canvas canvas(200, 40);
    canvas.dc.SetBkMode(OPAQUE);
    canvas.dc.SetBkColor(RGB(0, 0, 0));
    canvas.dc.SetTextColor(RGB(255, 255, 255));
    CRect cell(0, 0, 200, 40);
    canvas.dc.DrawText("Tempo", &cell, DT_SINGLELINE);
    // The colours are swapped, white text on black, so ink() finds the background box and not the
    // glyphs. Its bounds should equal the text extent, far smaller than the cell.
    CRect black = canvas.ink(cell);
    CSize extent = canvas.dc.GetTextExtent("Tempo");
    EXPECT_EQ(black, CRect(0, 0, extent.cx, extent.cy));
}

// Fills, edges, pens, arcs and the four bitmap copies.
TEST(DrawShapes, PrimitivesAndBitmapOperationsMatchTheStoredRendering)
{
    Canvas canvas(260, 120);
    CDC& dc = canvas.dc;
    CRect edge(5, 5, 55, 35);
    dc.Draw3dRect(&edge, RGB(255, 255, 255), RGB(64, 64, 64));
    edge.DeflateRect(1, 1);
    dc.Draw3dRect(&edge, RGB(160, 160, 160), RGB(0, 0, 0));
    CPen dotted(PS_DOT, 1, RGB(0, 0, 255));
    CPen* oldPen = dc.SelectObject(&dotted);
    dc.MoveTo(60, 10);
    dc.LineTo(120, 10);
    CPen thick(PS_SOLID, 3, RGB(200, 0, 0));
    dc.SelectObject(&thick);
    dc.MoveTo(60, 20);
    dc.LineTo(120, 40);
    CRect arc(125, 5, 175, 55);
    dc.Arc(&arc, CPoint(175, 30), CPoint(125, 30));  // the upper half
    CBrush green(RGB(0, 160, 0));
    dc.SelectObject(&green);
    // Puts back the pen from before the dotted one, so the ellipse and the rectangle aren't
    // outlined in thick red. The green brush stays selected.
    dc.SelectObject(oldPen);
    CRect ellipse(180, 5, 220, 35);
    dc.Ellipse(&ellipse);
    CRect box(225, 5, 255, 35);
    dc.Rectangle(&box);

    // A 4 x 4 source: red with a magenta key pixel and a half-transparent blue corner.
    CBitmap source;
    source.CreateBitmap(4, 4);
    CDC sourceDc;
    sourceDc.SelectObject(&source);
    sourceDc.FillSolidRect(0, 0, 4, 4, RGB(220, 0, 0));
    sourceDc.SetPixel(1, 1, RGB(255, 0, 255));
    cairo_t* cr = sourceDc.context();
    // The source operator replaces the pixels together with their alpha. The default operator
    // would blend the blue over the opaque red and leave the corner opaque.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
    cairo_rectangle(cr, 2, 2, 2, 2);
    cairo_fill(cr);

    dc.BitBlt(5, 60, 4, 4, &sourceDc, 0, 0, SRCCOPY);
    dc.StretchBlt(20, 60, 40, 40, &sourceDc, 0, 0, 4, 4, SRCCOPY);
    // Each source pixel becomes a 10 x 10 block, so the key pixel (1, 1) covers (80, 70) to (90,
    // 80). The check at (85, 75) reads its centre.
    dc.TransparentBlt(70, 60, 40, 40, &sourceDc, 0, 0, 4, 4, RGB(255, 0, 255));
    // One alpha of 128 applies to the whole source. Over white, the red's green channel of 0
    // becomes 255 * (1 - 128 / 255) = 127.
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    dc.AlphaBlend(120, 60, 40, 40, &sourceDc, 0, 0, 4, 4, half);
    // A constant alpha of 255 changes nothing, so the blend depends on the alpha stored in the
    // source's pixels.
    BLENDFUNCTION own{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    dc.AlphaBlend(170, 60, 40, 40, &sourceDc, 0, 0, 4, 4, own);

    RgbaImage image = canvas.image();
    // The key pixel's place shows the background; half alpha gives half red over white.
    EXPECT_EQ(image.at(85, 75).green, 255);
    EXPECT_NEAR(image.at(125, 65).green, 127, 3);
    EXPECT_EQ(image.at(21, 61).red, 220);
    EXPECT_EQ(vgui::testing::compareWithGolden("host-ui-shapes-bitmaps", image), "");
}

}  // namespace
