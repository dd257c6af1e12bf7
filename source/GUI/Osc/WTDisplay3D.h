#pragma once

#include "source/GUI/Osc/WTDisplay.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/PixelRasterizer.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

// A whole wavetable as a stack of its frames in an oblique projection inside a wire box, with
// the frame at the table position (blended or warped) drawn over it. The stack is rendered once
// into an offscreen bitmap at scale 2 and drawn from it until the table or the size changes: the
// box through the draw context, the frames' fills and outlines (thousands of pieces) straight
// into the bitmap's pixels. A left click is a button press for the page.
class WTDisplay3D : public WTDisplay
{
public:
    static constexpr int32_t kMaxSamplesPerFrame = 4096;

    WTDisplay3D(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    void setTablePosition(double position, int32_t frameCount) override;
    void setTableData(std::span<const float> table, const FrameFlags& flags) override;

    // The stack's scale: device pixels per point of its bitmap.
    static constexpr double kStackScale = 2.;

    // Renders the stack (box, fills and outlines) into a new bitmap of the view's size at
    // kStackScale; null for an empty view.
    vgui::SharedPointer<vgui::CBitmap> renderStack();

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    std::vector<std::vector<double>> frames;
    std::vector<std::vector<double>> stackFrames;
    std::bitset<kMaxFrames> interpolatedFrames;
    bool needsRender = true;
    bool needsRebuild = true;
    int32_t samplesPerFrame = 0;
    vgui::CColor waveColour{255, 255, 255, 255};
    vgui::CColor waveColourLow{255, 255, 255, 255};
    double frameStepY = 0.;
    double frameStepX = 0.;
    double overlayScaleX = 0.;
    double overlayScaleY = 0.;
    vgui::SharedPointer<vgui::CBitmap> stackBitmap;
    double width = 0.;
    double height = 0.;
    double invWidth = 0.;
    vgui::CColor currentColour{255, 255, 255, 255};
    vgui::CColor currentFill1{255, 255, 255, 255};
    vgui::CColor currentFill2{255, 255, 255, 255};
    vgui::CColor frameFill1{255, 255, 255, 255};
    vgui::CColor frameFill2{255, 255, 255, 255};
    vgui::CColor interpolatedColour{255, 255, 255, 255};
    vgui::CColor plotColour{255, 255, 255, 255};
    vgui::CColor boxColour{255, 255, 255, 255};

private:
    // Width, height and the per-frame vectors after a size change; both flags set.
    void takeSize();
    void markStale();
    void drawBox(vgui::CDrawContext& context);
    // A segment's brightness is kept to one of kShades steps.
    static constexpr int32_t kShades = 32;
    // Device points and segment colours of one frame, kept from frame to frame.
    struct StackScratch
    {
        std::vector<vgui::CPoint> points;
        std::vector<vgui::CColor> colours;
    };
    // Frame n's place in the stack's bitmap: sample index and box units to device pixels.
    vgui::CGraphicsTransform framePlace(int32_t n) const;
    void fillFrame(vgui::PixelRasterizer& raster, int32_t n, StackScratch& scratch) const;
    void outlineFrame(vgui::PixelRasterizer& raster, int32_t n, double lineWidth,
                      StackScratch& scratch) const;
    // The shade of frame n's segment at a sample value, and the colour of a shade of frame n.
    int32_t shadeOf(int32_t n, double value) const;
    vgui::CColor shadeColour(int32_t n, int32_t shade) const;
    void drawCurrentFrame(vgui::CDrawContext& context);
    void drawWarpedFrame(vgui::CDrawContext& context);
};
