#pragma once

#include "source/GUI/Views/VellControl.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vgui {
class CGraphicsPath;
}

// The base of the wavetable views: the table position and frame count, the oscillator's two warps
// with their amounts and sync windows, the remap curve the remap warps read, the interpolation
// setting, and the drawing of one frame as the warps shape it.
class WTDisplay : public VellControl
{
public:
    static constexpr int32_t kFrameSize = 2048;
    static constexpr int32_t kMaxFrames = 256;
    static constexpr int32_t kRemapSize = 65536;
    // One bit per frame (frame i is bit i % 64 of word i / 64): made by interpolation.
    using FrameFlags = std::array<uint64_t, kMaxFrames / 64>;

    WTDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Stores the position (0..1) and the frame count, each marking the view dirty when it
    // changed, and places the position in frames.
    virtual void setTablePosition(double position, int32_t frameCount);
    // The table's frames (kFrameSize samples each, at most kMaxFrames frames) and their flags.
    virtual void setTableData(std::span<const float> table, const FrameFlags& flags) = 0;

    // Whether either warp is one the views draw (kSync to kDistSoftSat).
    bool hasDrawableWarp() const;
    // The remap curve, copied whole; false (nothing copied) for a table of another size.
    bool setRemapTable(std::span<const float> table);

    // A phase (0..1) through the phase map of a warp mode with its working amount; the modes
    // without a phase map leave it unchanged.
    static double warpCurvePhase(double phase, float amount, int32_t mode, const float* remapTable);
    // Appends one warped cycle of samples (at least 2) to path: stacked for the 3-D view (the
    // cycle between 0.5 and 2.5 rising by 2 across its width), else scaled by scale.
    static void buildWarpedWavePath(vgui::CGraphicsPath* path, const std::vector<double>& samples,
                                    int32_t mode1, float amount1, float window1, int32_t mode2, float amount2,
                                    float window2, const float* remapTable, bool stacked, float scale);

    int32_t frameIndex = 0;
    int32_t numFrames = 0;
    double position = 0.;
    float framePosition = 0.f;
    float warpAmount1 = 0.f;
    float warpAmount2 = 0.f;
    int32_t warpMode1 = 0;
    int32_t warpMode2 = 0;
    float syncWindow1 = 0.f;
    float syncWindow2 = 0.f;
    std::vector<float> remapTable;
    bool interpolate = false;
    double interpolationAmount = 0.;

protected:
    // The fraction between the current frame and the next as the views show it: quantized to
    // steps of (1 - interpolationAmount) while interpolating, 0 otherwise.
    double shownFraction() const;
};
