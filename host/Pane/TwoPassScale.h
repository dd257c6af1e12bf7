// Bitmap resampling with a two-pass triangle filter (bilinear when enlarging, widened to the
// source span when shrinking) and integer weights scaled by 256.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CBitmap;

namespace Pane {

// For each destination pixel of one pass: the contributing source pixels and their weights.
struct ScaleWeights
{
    int sourceLength = 0;
    int destLength = 0;
    std::vector<int> first;
    std::vector<int> last;
    std::vector<int> offset;   // index of the pixel's first weight in weights
    std::vector<int> weights;  // scaled by 256

    void build(int destLength, int sourceLength);
};

}  // namespace Pane

// Resamples 32-bit pixels (four 8-bit channels, processed alike): rows first, then columns. Each
// pass keeps its weight table while its lengths stay the same.
class C2PassScale
{
public:
    virtual ~C2PassScale() = default;

    // A pixel buffer of destWidth × destHeight: the horizontal pass into an intermediate buffer of
    // destWidth × sourceHeight, then the vertical pass. A pass whose lengths are equal copies.
    std::vector<std::uint32_t> Scale(const std::uint32_t* source, int sourceWidth, int sourceHeight,
                                     int destWidth, int destHeight);

    // One row of sourceWidth pixels into destWidth pixels.
    virtual void ScaleRow(const std::uint32_t* source, int sourceWidth, std::uint32_t* dest, int destWidth);
    virtual void HorizontalPass(const std::uint32_t* source, int sourceWidth, int height, std::uint32_t* dest,
                                int destWidth);
    // One column (pixels `stride` apart) of sourceHeight pixels into destHeight pixels.
    virtual void ScaleColumn(const std::uint32_t* source, int sourceHeight, std::uint32_t* dest,
                             int destHeight, int stride);
    virtual void VerticalPass(const std::uint32_t* source, int width, int sourceHeight, std::uint32_t* dest,
                              int destHeight);

    const Pane::ScaleWeights& horizontalWeights() const { return horizontal_; }
    const Pane::ScaleWeights& verticalWeights() const { return vertical_; }

private:
    Pane::ScaleWeights horizontal_;
    Pane::ScaleWeights vertical_;
};

// A new bitmap of width × height holding the source resampled; null when a size is below 1 or
// the source holds no image.
std::unique_ptr<CBitmap> StretchBitmapCopy(const CBitmap& source, int width, int height);
