// The pixels of a cairo image surface as the image comparisons take them.
#pragma once

#include "sdk/gui/testing/ImageComparison.h"

#include <cairo.h>

#include <cstdint>

namespace testsupport {

// Copies the surface row by row into red, green, blue, alpha bytes, leaving colours premultiplied
// as cairo's ARGB32 holds them.
inline vgui::testing::RgbaImage imageOfSurface(cairo_surface_t* surface)
{
    // Cairo may still hold pending drawing; flushing must precede direct reads of the pixel
    // memory.
    cairo_surface_flush(surface);
    vgui::testing::RgbaImage out;
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < out.height; ++y) {
        // The stride counts bytes and may exceed width * 4, so it is applied before the cast.
        auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t p = row[x];
            // Shifting the native-endian word avoids depending on byte order: 0xFF102030 gives
            // 0x10, 0x20, 0x30, 0xFF.
            out.pixels.emplace_back(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                    static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24));
        }
    }
    return out;
}

}  // namespace testsupport
