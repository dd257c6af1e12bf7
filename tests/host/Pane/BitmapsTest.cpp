/*
 * Checks loading, caching, scaling and drawing of bitmaps by reading pixels straight from cairo
 * surfaces. One fixture writes small PNG files to a temporary resource folder and tests names and
 * cache entries; the other draws one source through the device context's routines and the
 * framework's own and compares the results. The bitmap cache and the bound drawing routines are
 * shared by the whole process, so the tests empty the first and set the second before they depend
 * on it.
 */
#include "host/Pane/Blend.h"
#include "host/Pane/Control.h"
#include "host/Pane/Graphics.h"
#include "host/ui/Resources.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Reads one pixel as a premultiplied ARGB word. The flush brings pending cairo drawing into memory
// first. The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
std::uint32_t pixelAt(const CBitmap& bitmap, int x, int y)
{
    cairo_surface_flush(bitmap.surface());
    const unsigned char* data = cairo_image_surface_get_data(bitmap.surface());
    return reinterpret_cast<const std::uint32_t*>(data +
                                                  y * cairo_image_surface_get_stride(bitmap.surface()))[x];
}

// Sets pixels directly, with a flush before and a dirty mark after so that cairo does not go on
// using older contents. The colour is a plain function pointer, so only lambdas without captures
// can be passed.
void fill(CBitmap& bitmap, std::uint32_t (*colour)(int x, int y))
{
    CSize size = bitmap.GetSize();
    cairo_surface_flush(bitmap.surface());
    unsigned char* data = cairo_image_surface_get_data(bitmap.surface());
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(bitmap.surface()))[x] =
                colour(x, y);
    cairo_surface_mark_dirty(bitmap.surface());
}

// A folder of PNG bitmaps: "146.png" (a resource number) and "Strip.png".
class PaneBitmaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("pane-bitmaps-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        writePng("146.png", 10, 10);
        writePng("Strip.png", 40, 10);
        addResourceFolder(folder.string());
    }
    void TearDown() override
    {
        // Empties the shared cache so that the next test starts from a count of 0, which the test
        // for missing bitmaps checks.
        Pane::FreeCaches();
        fs::remove_all(folder);
    }
    // Writes a bitmap of one solid colour; only its size matters to the tests. The context is
    // destroyed before the file is written, and the surface last.
    void writePng(const std::string& name, int width, int height)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, (folder / name).c_str());
        cairo_surface_destroy(surface);
    }
    fs::path folder;
};

// The cache is keyed by name. The number 146 and the text "#146" lead to the same entry, and a
// scaled copy adds its size to the name.
TEST_F(PaneBitmaps, LoadsOnceAndKeepsOneScaledCopyPerSize)
{
    Pane::Bitmap* byId = Pane::LoadBitmap(146);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->name, "#146");
    EXPECT_EQ(Pane::LoadBitmap(146), byId);
    EXPECT_EQ(Pane::LoadBitmap("#146"), byId);

    Pane::Bitmap* scaled = Pane::LoadScaledBitmap(146, CRect(0, 0, 20, 20));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->name, "#146::20x20");
    EXPECT_EQ(Pane::GetBitmapSize(scaled), CSize(20, 20));
    // Only the size of the rectangle counts: 5 to 25 is again 20 × 20, so the same copy comes
    // back.
    EXPECT_EQ(Pane::LoadScaledBitmap(146, CRect(5, 5, 25, 25)), scaled);
    Pane::Bitmap* wider = Pane::LoadScaledBitmap(146, CRect(0, 0, 30, 20));
    ASSERT_NE(wider, nullptr);
    EXPECT_NE(wider, scaled);
    // One frame of the rectangle's size: the bitmap itself.
    EXPECT_EQ(Pane::LoadScaledBitmap(146, CRect(0, 0, 10, 10)), byId);

    // A strip of four frames scaled for 20 × 20 frames keeps its grid.
    Pane::Bitmap* strip = Pane::LoadBitmap((folder / "Strip.png").string());
    ASSERT_NE(strip, nullptr);
    // Four columns over 40 pixels make frames of 10 × 10. A 10 × 10 rectangle therefore needs no
    // scaling, while one of 80 × 20 gives frames of 80 / 4 = 20. The key colour must carry over to
    // the copy.
    strip->frameColumns = 4;
    strip->transparentColor = 0xFFFFFF;
    EXPECT_EQ(Pane::GetFrameSize(strip), CSize(10, 10));
    EXPECT_EQ(Pane::GetScaledBitmap(strip, CRect(0, 0, 10, 10)), strip);
    Pane::Bitmap* big = Pane::GetScaledBitmap(strip, CRect(0, 0, 80, 20));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->frameColumns, 4);
    EXPECT_EQ(big->transparentColor, 0xFFFFFF);
    EXPECT_EQ(Pane::GetFrameSize(big), CSize(20, 20));

    // A bitmap without a name is keyed by its address.
    auto* plain = new CBitmap;
    plain->CreateBitmap(4, 4);
    Pane::Bitmap unnamed("", plain, true);
    Pane::Bitmap* copy = Pane::GetScaledBitmap(&unnamed, CRect(0, 0, 8, 8));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name.rfind("#PBM", 0), 0u);
    EXPECT_NE(copy->name.find("::8x8"), std::string::npos);

    size_t cached = Pane::CachedBitmapCount();
    // Three for number 146 (itself, 20 × 20 and 30 × 20), two for the strip, and the copy of the
    // unnamed bitmap. The unnamed bitmap itself was never loaded through the cache and does not
    // count.
    EXPECT_EQ(cached, 6u);
    Pane::FreeCaches();
    EXPECT_EQ(Pane::CachedBitmapCount(), 0u);
}

TEST_F(PaneBitmaps, MissingBitmapsGiveNoneAndTheControlPaintsItsColour)
{
    EXPECT_EQ(Pane::LoadBitmap("NoSuchBitmap"), nullptr);
    EXPECT_EQ(Pane::LoadBitmap(4711), nullptr);
    EXPECT_EQ(Pane::LoadBitmap("../146"), nullptr);
    EXPECT_EQ(Pane::LoadBitmap(""), nullptr);
    EXPECT_EQ(Pane::GetScaledBitmap(nullptr, CRect(0, 0, 5, 5)), nullptr);
    // Failed loads must not leave entries behind.
    EXPECT_EQ(Pane::CachedBitmapCount(), 0u);

    Pane::Control control(nullptr, CRect(0, 0, 4, 4), 1);
    // With no bitmap to show, painting falls back to the background colour. The pixel must be
    // opaque green, and painting also clears the dirty mark.
    EXPECT_FALSE(control.LoadBitmap("NoSuchBitmap", true, 0));
    control.SetBgColor(RGB(0, 255, 0), 0);
    CBitmap target;
    target.CreateBitmap(4, 4);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&target);
    control.Paint(&dc, nullptr, control.GetRect());
    EXPECT_EQ(pixelAt(target, 2, 2), 0xFF00FF00u);
    EXPECT_FALSE(control.IsDirty());
}

// A source of 8 × 8 pixels with a key colour (white) in a checkerboard and a graded alpha, drawn
// onto a grey destination by the device context's routines and by the framework's own.
class PaneBlits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bitmap must exist and be selected before a test fills it and draws from this
        // context.
        source.CreateBitmap(8, 8);
        sourceDc.CreateCompatibleDC(nullptr);
        sourceDc.SelectObject(&source);
    }
    // Premultiplied pixels: white on even squares, else a colour of alpha a.
    void makeSource(bool withAlpha)
    {
        // A lambda passed to fill cannot capture, so the choice reaches it through a static
        // variable, set anew on each call.
        static bool alpha;
        alpha = withAlpha;
        fill(source, [](int x, int y) -> std::uint32_t {
            if ((x + y) % 2 == 0)
                return 0xFFFFFFFFu;
            // Alpha rises with the column, from 31 at x = 0 to 32 × 7 + 31 = 255 at x = 7. The
            // colour parts are scaled by it, as premultiplied pixels need, so no channel exceeds
            // the alpha.
            std::uint32_t a = alpha ? static_cast<std::uint32_t>(32 * (x % 8) + 31) : 255u;
            return a << 24 | (a * 200 / 255) << 16 | (a * 100 / 255) << 8 | (a * 50 / 255);
        });
    }
    // Draws the source once onto fresh grey, by the device context's routine or the framework's.
    // The 8 × 8 source lands at (2,2) of a 12 × 12 target, so a border of two pixels shows any
    // drawing outside the area. The blend settings are ignored when keyed.
    void draw(CBitmap& target, bool system, bool keyed, BLENDFUNCTION blend)
    {
        target.CreateBitmap(12, 12);
        fill(target, [](int, int) -> std::uint32_t { return 0xFF808080u; });
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&target);
        if (keyed) {
            if (system)
                dc.TransparentBlt(2, 2, 8, 8, &sourceDc, 0, 0, 8, 8, RGB(255, 255, 255));
            else
                Pane::TransparentBltBuffers(&dc, 2, 2, 8, 8, &sourceDc, 0, 0, 8, 8, RGB(255, 255, 255));
        } else if (system) {
            dc.AlphaBlend(2, 2, 8, 8, &sourceDc, 0, 0, 8, 8, blend);
        } else {
            Pane::AlphaBlendBuffers(&dc, 2, 2, 8, 8, &sourceDc, 0, 0, 8, 8, blend);
        }
    }
    // The largest difference of any channel of any pixel.
    int compare(bool keyed, BLENDFUNCTION blend)
    {
        CBitmap bySystem;
        CBitmap byFramework;
        draw(bySystem, true, keyed, blend);
        draw(byFramework, false, keyed, blend);
        int worst = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                std::uint32_t a = pixelAt(bySystem, x, y);
                std::uint32_t b = pixelAt(byFramework, x, y);
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) -
                                                     static_cast<int>((b >> shift) & 255)));
            }
        return worst;
    }
    // Declared before its context, so the context is destroyed first, while the selected bitmap
    // still exists.
    CBitmap source;
    CDC sourceDc;
};

TEST_F(PaneBlits, FrameworkRoutinesMatchTheSystemOnesWithinRounding)
{
    makeSource(false);
    // Keying either copies a pixel or leaves it, so the results must be identical. Blending
    // multiplies and divides by 255, and a difference of up to 2 is allowed for rounding.
    EXPECT_EQ(compare(true, {}), 0);
    BLENDFUNCTION half;
    half.SourceConstantAlpha = 128;
    EXPECT_LE(compare(false, half), 2);
    makeSource(true);
    BLENDFUNCTION perPixel;
    perPixel.AlphaFormat = AC_SRC_ALPHA;
    EXPECT_LE(compare(false, perPixel), 2);
    // The constant alpha now applies on top of the alpha in the pixels.
    perPixel.SourceConstantAlpha = 100;
    EXPECT_LE(compare(false, perPixel), 2);
}

// Draws through the framework's bitmap type with both sets of bound routines, first with white as
// the key colour, then with a constant alpha.
TEST_F(PaneBlits, DrawBitmapKeysWhiteAndBlendsHalfway)
{
    makeSource(false);
    auto* copy = new CBitmap;
    copy->CreateBitmap(8, 8);
    CDC copyDc;
    copyDc.CreateCompatibleDC(nullptr);
    copyDc.SelectObject(copy);
    copyDc.BitBlt(0, 0, 8, 8, &sourceDc, 0, 0);
    // Takes the bitmap out of the context so that it is free to be selected elsewhere for drawing.
    // The cast picks the bitmap overload of SelectObject.
    copyDc.SelectObject(static_cast<CBitmap*>(nullptr));
    Pane::Bitmap bitmap("", copy, true);
    // The bound routines are global, so they stay as the last pass set them.
    for (bool system : {true, false}) {
        if (system)
            Pane::bindSystemBlits();
        else
            Pane::boundBlits() = {Pane::AlphaBlendBuffers, Pane::TransparentBltBuffers};
        CBitmap target;
        target.CreateBitmap(8, 8);
        fill(target, [](int, int) -> std::uint32_t { return 0xFF808080u; });
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&target);
        bitmap.transparentColor = 0xFFFFFF;
        Pane::DrawBitmap(&dc, nullptr, &bitmap, CRect(0, 0, 8, 8), CPoint(0, 0));
        EXPECT_EQ(pixelAt(target, 0, 0), 0xFF808080u) << system;  // white shows the background
        EXPECT_EQ(pixelAt(target, 1, 0), 0xFFC86432u) << system;
        // With the key switched off, white is drawn again. The pixel at (0,0) is still grey from
        // the first drawing, so the blend gives about (255 + 128) / 2 = 191.
        bitmap.transparentColor = -1;
        bitmap.alphaLevel = 128;
        Pane::DrawBitmap(&dc, nullptr, &bitmap, CRect(0, 0, 8, 8), CPoint(0, 0));
        std::uint32_t half = pixelAt(target, 0, 0);  // white over grey, half way
        EXPECT_NEAR(static_cast<int>(half & 255), (255 + 128) / 2, 2) << system;
        // Both passes share the bitmap, so the alpha is switched off again before the next one
        // draws with the key colour.
        bitmap.alphaLevel = -1;
    }
    Pane::FreeCaches();
}

}  // namespace
