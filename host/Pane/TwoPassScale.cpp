/*
 * Resamples 32-bit bitmaps with a separable triangle filter. StretchBitmapCopy packs a cairo image
 * into a plain pixel buffer, C2PassScale::Scale changes the width into an intermediate buffer and
 * then the height, and the result goes into a new bitmap. Both passes read their pixel windows and
 * integer weights from a ScaleWeights table, which the first row or column builds and the others
 * reuse.
 */
#include "host/Pane/TwoPassScale.h"

#include "host/ui/DC.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace Pane {

void ScaleWeights::build(int dest, int source)
{
    // The rows of a pass share their lengths, so the first builds the table and the rest return
    // here. Both lengths must be above zero, which Scale checks, as they are divided by below.
    if (dest == destLength && source == sourceLength && !first.empty())
        return;
    destLength = dest;
    sourceLength = source;
    first.assign(dest, 0);
    last.assign(dest, 0);
    offset.assign(dest, 0);
    weights.clear();
    // Single precision throughout, as the weights are defined.
    float s = static_cast<float>(dest) / static_cast<float>(source);
    float c = 1.0f;
    float b = 1.0f;
    // When shrinking, the triangle reaches 1 / s source pixels to either side so that no source
    // pixel is skipped. From 4 to 2 pixels, s is 0.5, b is 2 and the window 5.
    if (s < 1.0f) {
        c = s;
        b = 1.0f / s;
    }
    int window = 2 * static_cast<int>(std::ceil(b)) + 1;
    std::vector<float> real;
    for (int j = 0; j < dest; ++j) {
        float g = static_cast<float>(j) / s;
        int lo = std::max(0, static_cast<int>(std::floor(g - b)));
        int hi = std::min(source - 1, static_cast<int>(std::ceil(g + b)));
        // Rounding outward on both sides can take in one pixel too many: g = 1.5 with b = 1 gives
        // 0 to 3, four pixels for a window of 3. Pixel 0 lies further than b from g and would
        // weigh nothing.
        if (hi - lo + 1 > window) {
            if (lo < source)
                ++lo;
            else
                --hi;
        }
        first[j] = lo;
        last[j] = hi;
        offset[j] = static_cast<int>(weights.size());
        real.clear();
        float sum = 0.0f;
        for (int m = lo; m <= hi; ++m) {
            float x = std::fabs((g - static_cast<float>(m)) * c);
            float w = x < 1.0f ? c * (1.0f - x) : 0.0f;
            real.push_back(w);
            sum += w;
        }
        // Dividing by the sum keeps the brightness where an edge cuts the window. From 2 to 4
        // pixels, j = 3 has raw weights 0 and 0.5, which become 0 and 256. From 4 to 2, j = 1 gets
        // 0, 64, 128 and 64.
        for (float w : real)
            weights.push_back(static_cast<int>((sum > 0.0f ? w / sum : w) * 256.0f));
    }
}

}  // namespace Pane

namespace {

// One output pixel: each channel the weighted sum of the window's channels, divided by 256.
inline std::uint32_t filterPixel(const Pane::ScaleWeights& table, int j, const std::uint32_t* source,
                                 int stride)
{
    std::uint32_t sums[4] = {0, 0, 0, 0};
    const int* w = table.weights.data() + table.offset[j];
    for (int m = table.first[j]; m <= table.last[j]; ++m, ++w) {
        std::uint32_t p = source[static_cast<std::ptrdiff_t>(m) * stride];
        auto weight = static_cast<std::uint32_t>(*w);
        sums[0] += weight * (p & 0xFF);
        sums[1] += weight * ((p >> 8) & 0xFF);
        sums[2] += weight * ((p >> 16) & 0xFF);
        sums[3] += weight * (p >> 24);
    }
    // Channel values 100 and 200 weighted 128 each sum to 38400, which the shift turns into 150.
    // The cap keeps a channel from spilling into the next one.
    return std::min(sums[0] >> 8, 255u) | std::min(sums[1] >> 8, 255u) << 8 |
           std::min(sums[2] >> 8, 255u) << 16 | std::min(sums[3] >> 8, 255u) << 24;
}

}  // namespace

void C2PassScale::ScaleRow(const std::uint32_t* source, int sourceWidth, std::uint32_t* dest, int destWidth)
{
    // Equal lengths bypass the filter and leave the weight table untouched.
    if (sourceWidth == destWidth) {
        std::memcpy(dest, source, sizeof(std::uint32_t) * static_cast<size_t>(destWidth));
        return;
    }
    horizontal_.build(destWidth, sourceWidth);
    for (int j = 0; j < destWidth; ++j)
        dest[j] = filterPixel(horizontal_, j, source, 1);
}

void C2PassScale::HorizontalPass(const std::uint32_t* source, int sourceWidth, int height,
                                 std::uint32_t* dest, int destWidth)
{
    for (int row = 0; row < height; ++row)
        ScaleRow(source + static_cast<std::ptrdiff_t>(row) * sourceWidth, sourceWidth,
                 dest + static_cast<std::ptrdiff_t>(row) * destWidth, destWidth);
}

void C2PassScale::ScaleColumn(const std::uint32_t* source, int sourceHeight, std::uint32_t* dest,
                              int destHeight, int stride)
{
    if (sourceHeight == destHeight) {
        for (int i = 0; i < destHeight; ++i)
            dest[static_cast<std::ptrdiff_t>(i) * stride] = source[static_cast<std::ptrdiff_t>(i) * stride];
        return;
    }
    vertical_.build(destHeight, sourceHeight);
    for (int j = 0; j < destHeight; ++j)
        dest[static_cast<std::ptrdiff_t>(j) * stride] = filterPixel(vertical_, j, source, stride);
}

void C2PassScale::VerticalPass(const std::uint32_t* source, int width, int sourceHeight, std::uint32_t* dest,
                               int destHeight)
{
    // Both buffers are width pixels wide, so width is also the step, in pixels, from one row of a
    // column to the next.
    for (int column = 0; column < width; ++column)
        ScaleColumn(source + column, sourceHeight, dest + column, destHeight, width);
}

std::vector<std::uint32_t> C2PassScale::Scale(const std::uint32_t* source, int sourceWidth, int sourceHeight,
                                              int destWidth, int destHeight)
{
    if (source == nullptr || sourceWidth < 1 || sourceHeight < 1 || destWidth < 1 || destHeight < 1)
        return {};
    std::vector<std::uint32_t> middle(static_cast<size_t>(destWidth) * static_cast<size_t>(sourceHeight));
    HorizontalPass(source, sourceWidth, sourceHeight, middle.data(), destWidth);
    std::vector<std::uint32_t> out(static_cast<size_t>(destWidth) * static_cast<size_t>(destHeight));
    VerticalPass(middle.data(), destWidth, sourceHeight, out.data(), destHeight);
    return out;
}

std::unique_ptr<CBitmap> StretchBitmapCopy(const CBitmap& source, int width, int height)
{
    cairo_surface_t* surface = source.surface();
    if (surface == nullptr || width < 1 || height < 1)
        return nullptr;
    // Drawing cairo still holds back must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    CSize size = source.GetSize();
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (data == nullptr)
        return nullptr;
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint32_t> pixels(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
    // Copied row by row because the cairo stride is in bytes and may include padding, while the
    // scaler expects rows without gaps.
    for (int row = 0; row < size.cy; ++row)
        std::memcpy(pixels.data() + static_cast<ptrdiff_t>(row) * size.cx,
                    data + static_cast<ptrdiff_t>(row) * stride,
                    sizeof(std::uint32_t) * static_cast<size_t>(size.cx));
    C2PassScale scaler;
    std::vector<std::uint32_t> scaled = scaler.Scale(pixels.data(), size.cx, size.cy, width, height);
    auto copy = std::make_unique<CBitmap>();
    if (scaled.empty() || !copy->CreateBitmap(width, height))
        return nullptr;
    cairo_surface_t* target = copy->surface();
    cairo_surface_flush(target);
    unsigned char* out = cairo_image_surface_get_data(target);
    int outStride = cairo_image_surface_get_stride(target);
    for (int row = 0; row < height; ++row)
        std::memcpy(out + static_cast<ptrdiff_t>(row) * outStride,
                    scaled.data() + static_cast<ptrdiff_t>(row) * width,
                    sizeof(std::uint32_t) * static_cast<size_t>(width));
    // Cairo must be told that the pixels were changed behind its back, or it may go on using
    // cached contents.
    cairo_surface_mark_dirty(target);
    return copy;
}
