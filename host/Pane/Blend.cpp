/*
 * Combines a source rectangle with a destination rectangle, by alpha or by a key colour, and holds
 * the function pointers through which callers reach these routines or the device context's. Both
 * buffer routines take the same path: read the two areas into images, compute each pixel into the
 * first image, then paint that image back. The images are statics shared by both routines, so
 * their pixels mean something only between one read and its write-back.
 */
#include "host/Pane/Blend.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace Pane {
namespace {

// A 32-bit image of one area; the helper buffers stay for the life of the process and grow.
struct PixelBuffer
{
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;

    // Grows each side separately and never shrinks: a 100 by 20 image asked for 40 by 50 becomes
    // 100 by 50. The old pixels are lost, and a row can be longer than the area in use.
    bool ensure(int w, int h)
    {
        if (surface != nullptr && w <= width && h <= height)
            return true;
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        width = std::max(w, width);
        height = std::max(h, height);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    }
    std::uint32_t* row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                static_cast<std::ptrdiff_t>(y) *
                                                    cairo_image_surface_get_stride(surface));
    }
};

PixelBuffer& destinationBuffer()
{
    static PixelBuffer buffer;
    return buffer;
}

PixelBuffer& sourceBuffer()
{
    static PixelBuffer buffer;
    return buffer;
}

// The selected bitmap of a memory context: what its drawing goes to.
cairo_surface_t* targetOf(CDC* dc)
{
    return dc != nullptr && dc->context() != nullptr ? cairo_get_target(dc->context()) : nullptr;
}

// Copies the destination area into buffer 1 and the (stretched) source area into buffer 2.
bool readAreas(CDC* dest, int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh)
{
    cairo_surface_t* target = targetOf(dest);
    cairo_surface_t* from = targetOf(source);
    if (target == nullptr || from == nullptr || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return false;
    PixelBuffer& one = destinationBuffer();
    PixelBuffer& two = sourceBuffer();
    if (!one.ensure(width, height) || !two.ensure(width, height))
        return false;
    // The destination area in device pixels of its context.
    double dx = x;
    double dy = y;
    // The surface is read in device pixels while x and y are in the context's user space, so under
    // a translated context the origin has to be converted first.
    cairo_user_to_device(dest->context(), &dx, &dy);
    cairo_t* cr = cairo_create(one.surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, target, -dx, -dy);
    cairo_paint(cr);
    cairo_destroy(cr);
    cr = cairo_create(two.surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The scale comes before the offset, which therefore counts source pixels. Stretching 20
    // columns to 40 from sx = 5 makes buffer column 10 show source column 10 / 2 + 5 = 10.
    cairo_scale(cr, static_cast<double>(width) / sw, static_cast<double>(height) / sh);
    cairo_set_source_surface(cr, from, -sx, -sy);
    // Nearest keeps exact source colours; pixels mixed with their neighbours would no longer match
    // the key colour.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo has to finish pending drawing before the pixels are touched directly; mark_dirty in
    // writeBack is the counterpart after the change.
    cairo_surface_flush(one.surface);
    cairo_surface_flush(two.surface);
    return true;
}

// Writes buffer 1 back over the destination area.
void writeBack(CDC* dest, int x, int y, int width, int height)
{
    PixelBuffer& one = destinationBuffer();
    cairo_surface_mark_dirty(one.surface);
    cairo_t* cr = dest->context();
    cairo_save(cr);
    // The image may be larger than the area, and the clip keeps its leftover pixels off the
    // destination.
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, one.surface, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

BOOL systemAlphaBlend(CDC* dest, int x, int y, int width, int height, CDC* source, int sx, int sy, int sw,
                      int sh, BLENDFUNCTION blend)
{
    return dest->AlphaBlend(x, y, width, height, source, sx, sy, sw, sh, blend);
}

BOOL systemTransparentBlt(CDC* dest, int x, int y, int width, int height, CDC* source, int sx, int sy, int sw,
                          int sh, COLORREF key)
{
    return dest->TransparentBlt(x, y, width, height, source, sx, sy, sw, sh, key);
}

}  // namespace

BOOL AlphaBlendBuffers(CDC* dest, int x, int y, int width, int height, CDC* source, int sx, int sy, int sw,
                       int sh, BLENDFUNCTION blend)
{
    if (!readAreas(dest, x, y, width, height, source, sx, sy, sw, sh))
        return FALSE;
    const std::uint32_t a = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    for (int row = 0; row < height; ++row) {
        std::uint32_t* d = destinationBuffer().row(row);
        const std::uint32_t* s = sourceBuffer().row(row);
        for (int column = 0; column < width; ++column) {
            std::uint32_t out = 0;
            if (perPixel) {
                std::uint32_t src = s[column];
                // The constant alpha scales the alpha byte along with the colours, so a
                // premultiplied pixel stays premultiplied: at a = 128 a byte of 200 becomes 100.
                if (a != 255) {
                    std::uint32_t scaled = 0;
                    for (int shift = 0; shift < 32; shift += 8)
                        scaled |= (((src >> shift) & 0xFF) * a / 255) << shift;
                    src = scaled;
                }
                const std::uint32_t inverse = 255 - (src >> 24);
                for (int shift = 0; shift < 32; shift += 8) {
                    // With S' = 100, its alpha 128 and D = 200 this gives 100 + 200 * 127 / 255 =
                    // 199. A colour byte above its own alpha can push the sum past 255, and
                    // without the cap below it would spill into the next channel.
                    std::uint32_t v = ((src >> shift) & 0xFF) + ((d[column] >> shift) & 0xFF) * inverse / 255;
                    out |= std::min(v, 255u) << shift;
                }
            } else {
                for (int shift = 0; shift < 32; shift += 8) {
                    // The weights add up to 255, so the result fits a byte without a cap: S = 200,
                    // D = 100 and a = 64 give 31900 / 255 = 125.
                    std::uint32_t v =
                        (((s[column] >> shift) & 0xFF) * a + ((d[column] >> shift) & 0xFF) * (255 - a)) / 255;
                    out |= v << shift;
                }
            }
            d[column] = out;
        }
    }
    writeBack(dest, x, y, width, height);
    return TRUE;
}

BOOL TransparentBltBuffers(CDC* dest, int x, int y, int width, int height, CDC* source, int sx, int sy,
                           int sw, int sh, COLORREF key)
{
    if (!readAreas(dest, x, y, width, height, source, sx, sy, sw, sh))
        return FALSE;
    // A COLORREF has red in its low byte where the image has blue, so the channels are swapped:
    // RGB(255, 0, 128) becomes 0xFF0080.
    const std::uint32_t keyPixel = static_cast<std::uint32_t>(GetRValue(key)) << 16 |
                                   static_cast<std::uint32_t>(GetGValue(key)) << 8 | GetBValue(key);
    for (int row = 0; row < height; ++row) {
        std::uint32_t* d = destinationBuffer().row(row);
        const std::uint32_t* s = sourceBuffer().row(row);
        for (int column = 0; column < width; ++column) {
            // The mask: all ones where the source shows the key colour (the background), else zero.
            const std::uint32_t mask = (s[column] & 0x00FFFFFFu) == keyPixel ? 0xFFFFFFFFu : 0u;
            d[column] = ((d[column] ^ s[column]) & mask) ^ s[column];
        }
    }
    writeBack(dest, x, y, width, height);
    return TRUE;
}

BlitRoutines& boundBlits()
{
    static BlitRoutines routines;
    // The gaps are filled at every call, so a pointer set back to null means the buffer routine
    // again from the next call on.
    if (routines.alphaBlend == nullptr)
        routines.alphaBlend = AlphaBlendBuffers;
    if (routines.transparentBlt == nullptr)
        routines.transparentBlt = TransparentBltBuffers;
    return routines;
}

void bindSystemBlits()
{
    boundBlits().alphaBlend = systemAlphaBlend;
    boundBlits().transparentBlt = systemTransparentBlt;
}

}  // namespace Pane
