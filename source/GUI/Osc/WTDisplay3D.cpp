/*
 * Draws a wavetable as a receding stack of frames and puts the frame at the table position on top.
 * setTableData() reduces the table to one value per pixel column in frames and marks the stack
 * stale. draw() works out the step between neighbouring frames, has renderStack() turn frames into
 * stackFrames and a bitmap when needed, then adds the current frame through the context. The
 * stack, its box and the unwarped overlay share one set of box units. The steps must be set before
 * renderStack() runs, because framePlace() reads them.
 */
#include "source/GUI/Osc/WTDisplay3D.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/draw/PixelRasterizer.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// The horizontal scale is (width - 8) * 0.52, so the 0.52 cancels and the box reaches 0.4 * (width
// - 8) to the right, the distance draw() divides among its frame steps.
constexpr double kStackDepth = 0.7692307692307692;  // 0.4 / 0.52: the stack's depth in box units
constexpr double kRise = 0.23;                      // a frame's rise across its width

// The frame count the stack shows.
int32_t stackCount(int32_t numFrames)
{
    // The result can bound loops over frames and stackFrames, since both hold kMaxFrames entries.
    // A negative count becomes 0.
    return std::clamp(numFrames, 0, WTDisplay::kMaxFrames);
}

// Fills a path with a two-colour gradient between two points, all given in the path's own
// coordinates, after placing them.
void fillPlaced(CDrawContext& context, const CGraphicsPath& local, const CGraphicsTransform& place,
                const CColor& from, const CColor& to, CPoint start, CPoint end)
{
    auto path = context.createGraphicsPath();
    path->addPath(local, &place);
    auto gradient = CGradient::create(0., 1., from, to);
    // The gradient's end points go through the same transform as the path, so the shading moves
    // and scales with the shape.
    context.fillLinearGradient(*path, *gradient, place.transform(start), place.transform(end));
}

}  // namespace

WTDisplay3D::WTDisplay3D(const CRect& size, IVellControlListener* listener, int32_t tag)
    : WTDisplay(size, listener, tag)
{
    setMouseEnabled(true);
    takeSize();
    waveColour = uiColour("WVF_WavePlotColorA");
    waveColourLow = uiColour("WVF_WavePlotColorG1A");
    currentColour = uiColour("kMyYellowCColor");
    currentFill1 = uiColour("ActiveHilight_G1_2d");
    currentFill2 = uiColour("ActiveHilight_G2_2d");
    frameFill1 = uiColour("WVF_WavePlotColorG1A");
    frameFill2 = uiColour("WVF_WavePlotColorG2A");
    interpolatedColour = uiColour("Wavetable3DInterpColor");
    plotColour = uiColour("WVF_WavePlotColorA");
    boxColour = uiColour("CubeColorB");
}

void WTDisplay3D::takeSize()
{
    // Sizes that are no number or below zero draw nothing; the values kept per pixel stop at
    // kMaxSamplesPerFrame.
    width = std::isfinite(getWidth()) ? std::max(getWidth(), 0.) : 0.;
    // The height loses its fraction here while the width keeps it. samplesPerFrame truncates the
    // width on its own, so a width of 300.7 gives 300 samples.
    height = std::isfinite(getHeight()) ? std::max(std::floor(getHeight()), 0.) : 0.;
    // Zero stands in for the reciprocal of an empty width, which keeps infinities out of the
    // scales built from it.
    invWidth = width > 0. ? 1. / width : 0.;
    samplesPerFrame = int32_t(std::min(width, double(kMaxSamplesPerFrame)));
    // There is room for kMaxFrames frames whatever the table holds, so a new frame count needs no
    // resizing. Growing a frame keeps its leading samples and fills the rest with 0.
    frames.resize(kMaxFrames);
    stackFrames.resize(kMaxFrames);
    for (auto& f : frames)
        f.resize(size_t(samplesPerFrame), 0.);
    for (auto& f : stackFrames)
        f.resize(size_t(samplesPerFrame), 0.);
    // These are the factors of the stack itself: the same width per sample as framePlace() and, as
    // in renderStack(), 0.125 of the usable height per unit of sample value.
    overlayScaleX = (width - 8.) * 0.52 * invWidth;
    overlayScaleY = (height - 2.) * 0.125;
    markStale();
}

void WTDisplay3D::markStale()
{
    // Both flags are needed: draw() tests needsRender, while renderStack() recomputes stackFrames
    // when needsRebuild is set.
    needsRender = true;
    needsRebuild = true;
}

void WTDisplay3D::setViewSize(const CRect& rect, bool invalid)
{
    WTDisplay::setViewSize(rect, invalid);
    takeSize();
}

void WTDisplay3D::setTablePosition(double newPosition, int32_t frameCount)
{
    // The comparison needs the old count, so it comes before the base class is given the new one.
    // The distance between frames depends on the count, so a new count makes the bitmap stale; a
    // new position alone does not.
    const bool countChanged = frameCount != numFrames;
    WTDisplay::setTablePosition(newPosition, frameCount);
    if (countChanged) {
        markStale();
        setDirty(true);
    }
}

void WTDisplay3D::setTableData(std::span<const float> table, const FrameFlags& flags)
{
    if (table.size() < size_t(kFrameSize) || samplesPerFrame < 1)
        return;
    const auto count = int32_t(std::min<size_t>(table.size() / kFrameSize, kMaxFrames));
    // Source samples per stored value. The loop takes the sample at the floor of column times
    // ratio without averaging: with a ratio of 8, column 3 takes sample 24.
    const float ratio = float(kFrameSize) / float(samplesPerFrame);
    bool changed = false;
    for (int32_t j = 0; j < count; ++j) {
        const float* source = table.data() + size_t(j) * kFrameSize;
        auto& frame = frames[size_t(j)];
        for (int32_t l = 0; l < samplesPerFrame; ++l) {
            const auto index = std::min(int32_t(std::floor(double(l) * ratio)), kFrameSize - 1);
            const float raw = source[index];
            // NaN and infinities become 0. Besides bounding the wave's height, this keeps NaN out
            // of the comparison below, where it would count as a change on each call.
            const double v = std::isfinite(raw) ? std::clamp(raw, -1.f, 1.f) : 0.f;
            if (frame[size_t(l)] != v) {
                frame[size_t(l)] = v;
                changed = true;
            }
        }
        // The flags are packed 64 to a word: frame 70 is bit 6 of word 1.
        const bool flag = (flags[size_t(j) / 64] >> (size_t(j) % 64)) & 1u;
        if (interpolatedFrames[size_t(j)] != flag) {
            interpolatedFrames[size_t(j)] = flag;
            changed = true;
        }
    }
    // Handing over an unchanged table costs the comparison but no new render.
    if (changed) {
        markStale();
        setDirty(true);
    }
}

// --- The stack -----------------------------------------------------------------------------------

SharedPointer<CBitmap> WTDisplay3D::renderStack()
{
    // Sample values become heights in box units, with y growing downwards. At column 0 a value of
    // 1 gives 0.5, 0 gives 0.625 and -1 gives 0.75; the slope adds up to nearly kRise by the last
    // column.
    if (needsRebuild) {
        needsRebuild = false;
        numFrames = stackCount(numFrames);
        const double slope = kRise / samplesPerFrame;
        for (int32_t i = 0; i < numFrames; ++i)
            for (int32_t j = 0; j < samplesPerFrame; ++j)
                stackFrames[size_t(i)][size_t(j)] = j * slope + 0.625 - frames[size_t(i)][size_t(j)] * 0.125;
    }
    // The box goes in first, so the frames are painted over it.
    auto bitmap = renderBitmapOffscreen(CPoint(width, height), kStackScale, [this](CDrawContext& offscreen) {
        if (samplesPerFrame > 0)
            drawBox(offscreen);
    });
    if (!bitmap || samplesPerFrame < 1)
        return bitmap;
    auto pixels = CBitmapPixelAccess::create(bitmap.get());
    if (!pixels)
        return bitmap;
    // The raster writes through the address it gets from pixels, so pixels must stay alive until
    // the last outline is done.
    PixelRasterizer raster(pixels->getAddress(), int32_t(pixels->getBitmapWidth()),
                           int32_t(pixels->getBitmapHeight()), int32_t(pixels->getBytesPerRow()));
    StackScratch scratch;
    // Frames with a higher index lie further right and up, so going from last to first lets nearer
    // frames cover farther ones. Interpolated frames get an outline but no fill.
    for (int32_t n = numFrames - 1; n >= 0; --n)
        if (!interpolatedFrames[size_t(n)])
            fillFrame(raster, n, scratch);
    // The outlines are a second pass after all the fills; in a single pass the fill of a near
    // frame would hide the lines behind it. The width is 1.8 pixels below 128 frames and 1 pixel
    // from 128 on.
    const double lineWidth = (numFrames < 128 ? 0.9 : 0.5) * kStackScale;
    for (int32_t n = numFrames - 1; n >= 0; --n)
        outlineFrame(raster, n, lineWidth, scratch);
    return bitmap;
}

void WTDisplay3D::drawBox(CDrawContext& context)
{
    context.setLineWidth(1.);
    context.setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context.setFrameColor(boxColour);
    // The caller makes sure samplesPerFrame is above 0. The right edge d is 1 for a whole width up
    // to kMaxSamplesPerFrame and a little less otherwise, which keeps the box as wide as the
    // frames.
    const double s = samplesPerFrame * (kRise / samplesPerFrame);
    const double d = samplesPerFrame * invWidth;
    auto local = context.createGraphicsPath();
    // One unbroken line traces the top face, the front and the right side. Back corners are front
    // corners moved by (kStackDepth, -0.52), so the 0.23 in the list is 0.75 - 0.52 and not kRise.
    local->beginSubpath(CPoint(0., 0.5));
    for (const CPoint& p :
         {CPoint(kStackDepth, -0.02), CPoint(d + kStackDepth, s - 0.02), CPoint(d, s + 0.5), CPoint(0., 0.5),
          CPoint(0., 0.75), CPoint(d, s + 0.75), CPoint(d + kStackDepth, s + 0.23),
          CPoint(d + kStackDepth, s - 0.02), CPoint(d, s + 0.5), CPoint(d, s + 0.75)})
        local->addLine(p);
    CGraphicsTransform place;
    place.scale((width - 8.) * 0.52, height - 2.).translate(14., 3.);
    auto path = context.createGraphicsPath();
    path->addPath(*local, &place);
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

CGraphicsTransform WTDisplay3D::framePlace(int32_t n) const
{
    CGraphicsTransform place;
    // The raster works in pixels, so the scale and the offset both carry kStackScale. The margins
    // 14 and 3 are those of drawBox(), which gives them in points.
    place.scale((width - 8.) * 0.52 * invWidth * kStackScale, (height - 2.) * kStackScale)
        .translate((n * frameStepX + 14.) * kStackScale, (n * frameStepY + 3.) * kStackScale);
    return place;
}

// The area between the frame's wave and the line under it, shaded from bottom to top.
void WTDisplay3D::fillFrame(PixelRasterizer& raster, int32_t n, StackScratch& scratch) const
{
    const auto& stack = stackFrames[size_t(n)];
    const CGraphicsTransform place = framePlace(n);
    auto& outline = scratch.points;
    outline.clear();
    // Value j - 1 sits at x = j, which leaves x = 0 for the starting point at 0.625. The polygon
    // closes along the line from (samplesPerFrame, 0.875) back to that point.
    outline.push_back(place.transformed(CPoint(0., 0.625)));
    for (int32_t j = 1; j < samplesPerFrame; ++j)
        outline.push_back(place.transformed(CPoint(j, stack[size_t(j - 1)])));
    outline.push_back(place.transformed(CPoint(samplesPerFrame, stack[size_t(samplesPerFrame - 1)])));
    outline.push_back(place.transformed(CPoint(samplesPerFrame, 0.875)));
    // The gradient spans the frame's own box height, so each frame carries the same shading
    // wherever it stands.
    raster.fillPolygon(outline, {place.transformed(CPoint(0., 1.)).y, frameFill1,
                                 place.transformed(CPoint(0., 0.)).y, frameFill2});
}

int32_t WTDisplay3D::shadeOf(int32_t n, double value) const
{
    if (interpolatedFrames[size_t(n)] || numFrames < 11)
        return kShades - 1;
    const auto b = float((value + 1.) * 0.5);
    // Up to 127 frames the brightness does not fall below 0.75; larger tables use the whole range.
    // For a sample of 0, b is 0.5: with 200 frames the shade is 16 of 31, with 50 frames it is 23.
    const float f = (numFrames > 127 || b > 0.75f) ? b : 0.75f;
    return std::clamp(int32_t(std::lround(f * float(kShades - 1))), 0, kShades - 1);
}

CColor WTDisplay3D::shadeColour(int32_t n, int32_t shade) const
{
    // This test comes first, so an interpolated frame keeps its own colour in small tables too.
    if (interpolatedFrames[size_t(n)])
        return interpolatedColour;
    if (numFrames < 11)
        return waveColour;
    const float f = float(shade) / float(kShades - 1);
    const auto channel = [f](uint8_t high, uint8_t low) {
        // Shade 31 gives waveColour and shade 0 gives waveColourLow. With channels of 200 and 100,
        // shade 23 gives 174.
        return uint8_t(std::clamp(int32_t((float(high) - float(low)) * f + float(low)), 0, 255));
    };
    return CColor(channel(waveColour.red, waveColourLow.red), channel(waveColour.green, waveColourLow.green),
                  channel(waveColour.blue, waveColourLow.blue),
                  channel(waveColour.alpha, waveColourLow.alpha));
}

// Each segment in the colour of its shade, in the frame's place in the stack.
void WTDisplay3D::outlineFrame(PixelRasterizer& raster, int32_t n, double lineWidth,
                               StackScratch& scratch) const
{
    const auto& stack = stackFrames[size_t(n)];
    const auto& values = frames[size_t(n)];
    const CGraphicsTransform place = framePlace(n);
    auto& line = scratch.points;
    auto& colours = scratch.colours;
    line.clear();
    colours.clear();
    line.push_back(place.transformed(CPoint(0., 0.625)));
    for (int32_t j = 1; j < samplesPerFrame; ++j) {
        line.push_back(place.transformed(CPoint(j, stack[size_t(j - 1)])));
        // One colour per segment, taken from the value at the segment's end, so there is one
        // colour fewer than there are points.
        colours.push_back(shadeColour(n, shadeOf(n, values[size_t(j - 1)])));
    }
    raster.strokePolyline(line, colours, lineWidth);
}

// --- Drawing -------------------------------------------------------------------------------------

void WTDisplay3D::draw(CDrawContext* context)
{
    const int32_t shown = stackCount(numFrames);
    // A single frame has its own formula because the other would divide by zero. With 5 frames
    // each step is a tenth of the usable width to the right and 0.13 of the usable height up.
    frameStepY = shown == 1 ? height * -0.52 : (height - 2.) * -0.52 / (shown - 1);
    frameStepX = shown == 1 ? width * 0.4 : (width - 8.) * 0.4 / (shown - 1);
    if (needsRender || !stackBitmap) {
        // Clearing the flag before rendering loses nothing on failure: a null stackBitmap makes
        // the next draw try again.
        needsRender = false;
        stackBitmap = renderStack();
    }
    if (stackBitmap)
        context->drawBitmap(*stackBitmap, getViewSize());
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineWidth(1.25);
    bool stayDirty = false;
    if (frameIndex >= 0 && frameIndex < shown && samplesPerFrame > 0) {
        if (hasDrawableWarp()) {
            drawWarpedFrame(*context);
            // With a warp the view stays dirty after drawing, so it keeps asking to be redrawn.
            stayDirty = true;
        } else {
            drawCurrentFrame(*context);
        }
    }
    setDirty(stayDirty);
}

void WTDisplay3D::drawCurrentFrame(CDrawContext& context)
{
    const int32_t shown = stackCount(numFrames);
    const double h = shownFraction();
    const double m = frameIndex + h;
    const auto& here = stackFrames[size_t(frameIndex)];
    // On the last frame, next is the same frame, so the blend returns it unchanged.
    const auto& next = stackFrames[size_t(std::min(frameIndex + 1, shown - 1))];
    auto local = context.createGraphicsPath();
    local->beginSubpath(CPoint(0., 0.625));
    for (int32_t i = 0; i < samplesPerFrame; ++i)
        local->addLine(CPoint(i, h * next[size_t(i)] + (1. - h) * here[size_t(i)]));
    local->addLine(CPoint(samplesPerFrame, 0.875));
    const CRect r = getViewSize();
    CGraphicsTransform place;
    // This draws into the view, not the bitmap, so kStackScale is absent and the view's origin is
    // added. A fractional m places the wave between two frames of the stack.
    place.scale((width - 8.) * 0.52 * invWidth, height - 2.)
        .translate(m * frameStepX + r.left + 14., m * frameStepY + r.top + 3.);
    auto path = context.createGraphicsPath();
    path->addPath(*local, &place);
    context.setFrameColor(currentColour);
    auto gradient = CGradient::create(0., 1., currentFill1, currentFill2);
    // The gradient runs across the whole view, so the fill's colours depend on where in the view
    // the frame stands.
    context.fillLinearGradient(*path, *gradient, r.getBottomRight(), r.getTopLeft());
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

void WTDisplay3D::drawWarpedFrame(CDrawContext& context)
{
    const int32_t shown = stackCount(numFrames);
    context.setFrameColor(currentColour);
    context.setLineWidth(1.25);
    std::vector<double> cycle;
    double b = frameIndex;
    if (interpolate) {
        const double h = shownFraction();
        // The warp needs plain sample values, so the cycle comes from frames and not from
        // stackFrames, which already hold the slope and offset.
        const auto& here = frames[size_t(frameIndex)];
        const auto& next = frames[size_t(std::min(frameIndex + 1, shown - 1))];
        cycle.resize(here.size());
        for (size_t i = 0; i < cycle.size(); ++i)
            cycle[i] = (1. - h) * here[i] + h * next[i];
        b = frameIndex + h;
    } else {
        // Without interpolation the cycle is one whole frame, clamped to the frames shown, and b
        // stays a whole index.
        cycle = frames[size_t(std::clamp(int32_t(std::floor(framePosition)), 0, shown - 1))];
    }
    auto local = context.createGraphicsPath();
    buildWarpedWavePath(local, cycle, warpMode1, warpAmount1, syncWindow1, warpMode2, warpAmount2,
                        syncWindow2, remapTable.data(), true, 1.f);
    local->addLine(CPoint(samplesPerFrame - 1., 3.));
    const CRect r = getViewSize();
    CGraphicsTransform place;
    place.scale(overlayScaleX, overlayScaleY)
        .translate(b * frameStepX + r.left + 14., height * 0.5 + r.top + b * frameStepY + 2.);
    fillPlaced(context, *local, place, currentFill1, currentFill2, CPoint(width / 2., 1.),
               CPoint(width / 2., 0.));
    auto path = context.createGraphicsPath();
    path->addPath(*local, &place);
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

// --- Mouse ---------------------------------------------------------------------------------------

CMouseEventResult WTDisplay3D::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    setValue(1.f);
    valueChanged();
    // The press reports 1 to the listener and asks for no further mouse events. onMouseUp() resets
    // the value without a report.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult WTDisplay3D::onMouseUp(CPoint&, const CButtonState&)
{
    setValue(0.f);
    return kMouseEventHandled;
}
