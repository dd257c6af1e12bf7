#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace vgui {

// Decodes a baseline or progressive JPEG image into a new opaque ARGB32 surface; null when the
// data is not a readable JPEG.
cairo_surface_t* decodeJPEG (const uint8_t* data, size_t size);

bool looksLikeJPEG (const uint8_t* data, size_t size);
bool looksLikePNG (const uint8_t* data, size_t size);

} // namespace vgui
