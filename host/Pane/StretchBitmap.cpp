/*
 * Fills a bitmap from a named resource, a PNG file or a BMP image in memory. Loading by number
 * becomes a "#" name and joins the path for names. The in-memory path decodes the headers itself,
 * checks sizes before making the bitmap, then copies the rows into its Cairo surface as opaque
 * pixels.
 */
#include "host/Pane/StretchBitmap.h"

#include "host/ui/Resources.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

std::uint32_t read16(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run into
// the sign bit.
std::uint32_t read32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::size_t kFileHeader = 14;
// Bounds the arithmetic below: 16384 pixels of 32 bits make 65536 bytes a row, and 16384 such rows
// make 2^30 bytes.
constexpr int kMaxSide = 16384;

}  // namespace

BOOL CStretchBitmap::LoadBitmap(UINT resourceId)
{
    return LoadImage("#" + std::to_string(resourceId), true);
}

BOOL CStretchBitmap::LoadImage(const std::string& name, bool fromResource)
{
    // A leading '#' selects a resource even when fromResource is false.
    if (!fromResource && (name.empty() || name.front() != '#'))
        return LoadPng(name);
    return Attach(loadResourceBitmap(name));
}

BOOL CStretchBitmap::CreateFromPackedDIB(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || size <= kFileHeader || bytes[0] != 'B' || bytes[1] != 'M')
        return FALSE;
    const std::uint32_t fileSize = read32(bytes + 2);
    const std::uint32_t offset = read32(bytes + 10);
    if (size < fileSize || size < kFileHeader + 4)
        return FALSE;
    const unsigned char* info = bytes + kFileHeader;
    const std::uint32_t infoSize = read32(info);
    // A header of 16 bytes just reaches the bit count at offset 14; sizes 13 to 15 would cut it
    // short.
    if (infoSize != 12 && infoSize < 16)
        return FALSE;
    if (kFileHeader + infoSize > size)
        return FALSE;
    std::int64_t width = 0;
    // Held in 64 bits so that negating the lowest 32-bit height cannot overflow.
    std::int64_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    if (infoSize == 12) {
        width = read16(info + 4);
        // The cast restores the sign: 0xFFFE becomes -2, meaning two rows stored top first.
        height = static_cast<std::int16_t>(read16(info + 6));
        bits = read16(info + 10);
    } else {
        width = static_cast<std::int32_t>(read32(info + 4));
        height = static_cast<std::int32_t>(read32(info + 8));
        bits = read16(info + 14);
        // A header under 20 bytes has no compression field and counts as uncompressed.
        compression = infoSize >= 20 ? read32(info + 16) : 0;
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || (bits != 24 && bits != 32) ||
        compression != 0)
        return FALSE;
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
    // 12 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    // Testing offset first keeps the subtraction from wrapping.
    if (offset > size || stride * static_cast<std::size_t>(height) > size - offset)
        return FALSE;
    if (!CreateBitmap(static_cast<int>(width), static_cast<int>(height)))
        return FALSE;
    cairo_surface_t* target = surface();
    // Cairo needs a flush before its pixels are written directly and mark_dirty afterwards.
    cairo_surface_flush(target);
    unsigned char* out = cairo_image_surface_get_data(target);
    const int outStride = cairo_image_surface_get_stride(target);
    for (std::int64_t row = 0; row < height; ++row) {
        const unsigned char* line =
            bytes + offset + stride * static_cast<std::size_t>(topDown ? row : height - 1 - row);
        auto* pixels = reinterpret_cast<std::uint32_t*>(out + row * outStride);
        for (std::int64_t x = 0; x < width; ++x) {
            const unsigned char* p = line + x * (bits / 8);
            // Bytes are stored blue, green, red: 10 20 30 in hex gives 0xFF302010. A fourth byte
            // is ignored.
            pixels[x] = 0xFF000000u | static_cast<std::uint32_t>(p[2]) << 16 |
                        static_cast<std::uint32_t>(p[1]) << 8 | p[0];
        }
    }
    cairo_surface_mark_dirty(target);
    return TRUE;
}
