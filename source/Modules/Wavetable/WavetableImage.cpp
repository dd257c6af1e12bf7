/*
 * Turns the pixel rows of a PNG into wavetable frames held in the caller's WavetableImport. The
 * header's width and height are checked first, then cairo decodes the file, and the kept rows go
 * one by one through a shared FrameResampler. A failed check sets an error and returns before
 * frames or frameCount is touched, so the caller must look at the error first.
 */
#include "source/Modules/Wavetable/WavetableImage.h"

#include "source/Core/Files/Files.h"
#include "source/Modules/Wavetable/FrameResampler.h"
#include "source/Modules/Wavetable/WavetableImport.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Width and height from the header chunk that follows the signature, read before decoding so
// that huge images are refused without their pixels.
bool readPngSize(const std::string& path, uint32_t& width, uint32_t& height)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fopenUtf8(path.c_str(), "rb"), &std::fclose);
    // A PNG starts with 8 signature bytes, then the chunk length, the chunk type at offset 12, the
    // width at 16 and the height at 20, so 24 bytes are enough.
    unsigned char head[24] = {};
    if (!file || std::fread(head, 1, sizeof(head), file.get()) != sizeof(head))
        return false;
    if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R')
        return false;
    auto big = [&head](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 |
               uint32_t(head[at + 3]);
    };
    width = big(16);
    height = big(20);
    return true;
}

struct SurfaceDeleter
{
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

}  // namespace

void importWavetableImage(const std::string& path, WavetableImport& result)
{
    uint32_t width = 0, height = 0;
    if (!readPngSize(path, width, height) || width == 0 || height == 0) {
        result.error = kImportUnreadable;
        return;
    }
    // Compared as unsigned, so a size above the int range is refused here and the int conversions
    // below cannot overflow.
    if (width > uint32_t(WavetableImport::kMaxImageSide) ||
        height > uint32_t(WavetableImport::kMaxImageSide)) {
        result.error = kImportTooLarge;
        return;
    }
    if (width < uint32_t(FrameResampler::kMinLength)) {
        result.error = kImportTooShort;
        return;
    }
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> image(cairo_image_surface_create_from_png(path.c_str()));
    // Cairo opens the file anew, so its size is compared with the header's: the row buffer and the
    // loops rely on both being equal.
    if (!image || cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_width(image.get()) != int(width) ||
        cairo_image_surface_get_height(image.get()) != int(height)) {
        result.error = kImportUnreadable;
        return;
    }
    // Cairo asks for a flush before its pixel memory is read directly.
    cairo_surface_flush(image.get());
    const cairo_format_t format = cairo_image_surface_get_format(image.get());
    const unsigned char* pixels = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    // Both formats hold a pixel in 32 bits with red, green and blue in the low 24, so one loop
    // reads either.
    if (!pixels || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
        result.error = kImportUnreadable;
        return;
    }
    FrameResampler resampler;
    resampler.prepare();
    const int rows = int(height);
    const int kept = std::min(rows, WavetableImport::kMaxFrames);
    std::vector<float> row(width);
    result.frames.assign(size_t(kept) * WavetableImport::kFrameSize, 0.0f);
    for (int i = 0; i < kept; ++i) {
        // With 512 rows frame i reads row 2i; up to 256 rows are all used in order.
        const uint32_t* line =
            reinterpret_cast<const uint32_t*>(pixels + size_t(int64_t(i) * rows / kept) * stride);
        for (uint32_t x = 0; x < width; ++x) {
            // Premultiplied pixels: transparent parts read as black.
            const uint32_t p = line[x];
            const float luminance = (0.2126f * float((p >> 16) & 0xff) + 0.7152f * float((p >> 8) & 0xff) +
                                     0.0722f * float(p & 0xff)) /
                                    255.0f;
            row[x] = 2.0f * luminance - 1.0f;
        }
        resampler.resample(row.data(), int(width),
                           result.frames.data() + size_t(i) * WavetableImport::kFrameSize,
                           WavetableImport::kFrameSize);
    }
    result.frameCount = kept;
}
