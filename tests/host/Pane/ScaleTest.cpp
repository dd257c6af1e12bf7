/*
 * Checks the bitmap scaler on images small enough to work out by hand, and then the code that
 * builds bitmaps from it or from packed DIB data. The scaler tests look at both the resulting
 * pixels and the weight table behind them, whose weights add up to 256 per destination pixel. The
 * bitmap tests read Cairo image memory directly, so they follow its flush, stride and mark-dirty
 * rules. Input that cannot be used has to give no bitmap at all.
 */
#include "host/Pane/StretchBitmap.h"
#include "host/Pane/TwoPassScale.h"
#include "host/ui/DC.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A grey pixel of level v in all four channels.
std::uint32_t grey(std::uint32_t v)
{
    // The level must fit in 8 bits, or it would spill into the next channel; 127 gives 0x7F7F7F7F.
    return v | v << 8 | v << 16 | v << 24;
}

TEST(TwoPassScale, EnlargingARowInterpolatesBetweenCentresWithoutHalfPixelOffset)
{
    std::vector<std::uint32_t> row = {grey(0), grey(255)};
    C2PassScale scaler;
    std::vector<std::uint32_t> out = scaler.Scale(row.data(), 2, 1, 4, 1);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], grey(0));
    // Destination x maps to source x × 2 / 4, so pixel 1 falls at 0.5 and takes half of each
    // neighbour: 255 × 128 / 256 is 127.5, cut to 127.
    EXPECT_EQ(out[1], grey(127));
    EXPECT_EQ(out[2], grey(255));
    EXPECT_EQ(out[3], grey(255));
    const Pane::ScaleWeights& w = scaler.horizontalWeights();
    // Two weights per destination pixel, stored one after the other. Pixel 3 would fall at 1.5,
    // past the last centre, so the last source pixel gets the full weight.
    EXPECT_EQ(w.weights, (std::vector<int>{256, 0, 128, 128, 0, 256, 0, 256}));
}

TEST(TwoPassScale, HalvingWeighsAFiveWideWindowAQuarterHalfQuarter)
{
    std::vector<std::uint32_t> row(8, grey(200));
    C2PassScale scaler;
    std::vector<std::uint32_t> out = scaler.Scale(row.data(), 8, 1, 4, 1);
    ASSERT_EQ(out.size(), 4u);
    const Pane::ScaleWeights& w = scaler.horizontalWeights();
    // Destination pixel 1 is centred on source pixel 2: window 0..4.
    EXPECT_EQ(w.first[1], 0);
    // The end of the window is inclusive, hence the five weights copied below, starting at this
    // pixel's offset in the shared list.
    EXPECT_EQ(w.last[1], 4);
    std::vector<int> pixel1(w.weights.begin() + w.offset[1], w.weights.begin() + w.offset[1] + 5);
    // Weights fall off linearly with distance from the centre: distances 2, 1, 0, 1, 2 give 0, 64,
    // 128, 64, 0.
    EXPECT_EQ(pixel1, (std::vector<int>{0, 64, 128, 64, 0}));
    // A flat row stays flat.
    EXPECT_EQ(out[1], grey(200));
    EXPECT_EQ(out[2], grey(200));
}

TEST(TwoPassScale, ChannelsAreFilteredApartAndColumnsLikeRows)
{
    // Two rows: opaque red over opaque blue (premultiplied ARGB), doubled in height.
    std::vector<std::uint32_t> column = {0xFFFF0000u, 0xFF0000FFu};
    C2PassScale scaler;
    std::vector<std::uint32_t> out = scaler.Scale(column.data(), 1, 2, 1, 4);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    // Alpha is 255 in both rows, so its halves add up to 255 again, while red and blue each have
    // one half to draw on and end at 127.
    EXPECT_EQ(out[1], 0xFF7F007Fu);
    EXPECT_EQ(out[2], 0xFF0000FFu);
    EXPECT_EQ(out[3], 0xFF0000FFu);
}

TEST(TwoPassScale, BitmapCopyOfTheSameSizeIsExactAndBadSizesGiveNone)
{
    CBitmap source;
    ASSERT_TRUE(source.CreateBitmap(5, 3));
    // Cairo needs a flush before its pixels are touched directly and a mark-dirty call after they
    // are changed.
    cairo_surface_flush(source.surface());
    unsigned char* data = cairo_image_surface_get_data(source.surface());
    int stride = cairo_image_surface_get_stride(source.surface());
    // Every pixel gets its own value, so a swapped row or column would show. The largest, 4 × 40 +
    // 2 × 7 = 174, still fits in the blue byte. The stride counts bytes, so it is applied before
    // the cast.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                0xFF000000u | static_cast<std::uint32_t>(x * 40 + y * 7);
    cairo_surface_mark_dirty(source.surface());

    std::unique_ptr<CBitmap> copy = StretchBitmapCopy(source, 5, 3);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->GetSize(), CSize(5, 3));
    const unsigned char* out = cairo_image_surface_get_data(copy->surface());
    int outStride = cairo_image_surface_get_stride(copy->surface());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(out + y * outStride)[x],
                      reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);

    std::unique_ptr<CBitmap> larger = StretchBitmapCopy(source, 12, 7);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->GetSize(), CSize(12, 7));
    EXPECT_FALSE(StretchBitmapCopy(source, -1, 3));
    EXPECT_FALSE(StretchBitmapCopy(source, 4, -2));
    // A bitmap that was never created has no surface to copy from.
    EXPECT_FALSE(StretchBitmapCopy(CBitmap(), 4, 4));
}

// A packed 2 × 2 DIB of 24 bits, bottom-up: blue, green over red, white.
std::vector<unsigned char> packedDib(int infoSize = 40)
{
    // The file header takes 14 bytes. A row of two pixels takes 6 bytes, padded to 8, so two rows
    // need 16 and the default total is 70.
    std::vector<unsigned char> dib(14 + static_cast<size_t>(infoSize) + 16, 0);
    // Writes the low byte first, the byte order of DIB headers, whatever the host's own order is.
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    dib[0] = 'B';
    dib[1] = 'M';
    put32(2, static_cast<std::uint32_t>(dib.size()));
    put32(10, static_cast<std::uint32_t>(14 + infoSize));
    put32(14, static_cast<std::uint32_t>(infoSize));
    put32(18, 2);
    put32(22, 2);
    dib[26] = 1;
    dib[28] = 24;
    // Pixels are stored as blue, green, red, and the bottom row comes first: red, white and two
    // padding bytes, then blue, green and two more.
    const unsigned char rows[16] = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    std::copy(rows, rows + 16, dib.begin() + 14 + infoSize);
    return dib;
}

TEST(StretchBitmap, PackedDibsAreCheckedBeforeTheirPixelsAreRead)
{
    std::vector<unsigned char> dib = packedDib();
    CStretchBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateFromPackedDIB(dib.data(), dib.size()));
    ASSERT_EQ(bitmap.GetSize(), CSize(2, 2));
    const unsigned char* data = cairo_image_surface_get_data(bitmap.surface());
    int stride = cairo_image_surface_get_stride(bitmap.surface());
    auto at = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]; };
    // The data has no alpha, so the pixels must come out with alpha 255.
    EXPECT_EQ(at(0, 0), 0xFF0000FFu);  // blue, from the last row of the file
    EXPECT_EQ(at(1, 0), 0xFF00FF00u);
    EXPECT_EQ(at(0, 1), 0xFFFF0000u);
    EXPECT_EQ(at(1, 1), 0xFFFFFFFFu);

    struct Case
    {
        const char* what;
        std::vector<unsigned char> data;
    };
    // Each case starts from the good data and spoils one thing, so a refusal can be traced to a
    // single check.
    std::vector<Case> bad;
    bad.push_back({"too short", std::vector<unsigned char>(dib.begin(), dib.begin() + 14)});
    bad.push_back({"no signature", dib});
    bad.back().data[0] = 'X';
    bad.push_back({"shorter than its header says", std::vector<unsigned char>(dib.begin(), dib.end() - 1)});
    bad.push_back({"info header of 14", dib});
    bad.back().data[14] = 14;
    bad.push_back({"8 bits", dib});
    bad.back().data[28] = 8;
    bad.push_back({"pixels beyond the end", dib});
    // With 200 rows of 8 bytes the header asks for 1600 bytes of pixels, but 16 follow.
    bad.back().data[22] = 200;
    bad.push_back({"compressed", dib});
    bad.back().data[30] = 1;
    bad.push_back({"offset beyond the end", dib});
    // The pixel offset of 250 lies beyond the 70 bytes there are.
    bad.back().data[10] = 250;
    for (const Case& c : bad) {
        CStretchBitmap refused;
        EXPECT_FALSE(refused.CreateFromPackedDIB(c.data.data(), c.data.size())) << c.what;
        // A refused bitmap must also be left without a surface, not half built.
        EXPECT_EQ(refused.surface(), nullptr) << c.what;
    }
    EXPECT_FALSE(CStretchBitmap().CreateFromPackedDIB(nullptr, 100));
}

}  // namespace
