// The drawing of the sample display: the cached waveform, the loop crossfade zones, the dead
// zones, slices, markers with their flags and modulation ranges, the hover line and the playhead.
#include "source/Core/Files/TextFunctions.h"
#include "source/GUI/Views/SampleDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace sample_display_drawing {

constexpr double kFlagTip = 7.0;

// A negative alpha leaves the colour's own alpha alone, which uiColor's default of -1 relies on.
// Larger values are capped at 255 so the cast to a byte cannot wrap.
CColor withAlpha(CColor colour, int32_t alpha)
{
    if (alpha >= 0)
        colour.alpha = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
    return colour;
}

// One crossfade zone beside a loop marker at x: `width` pixels towards `direction` (-1 left,
// +1 right), the curve rising from the plot bottom at the far end to the top at the marker.
void drawZone(CDrawContext* context, const CRect& plot, double x, double width, int32_t direction)
{
    // Negated so that a NaN width is turned away along with zero and negative ones. The callers
    // count on this: a marker scrolled out of the plot can leave negative room, and a loop end
    // before its start gives a negative width.
    if (!(width > 0.0))
        return;
    const double far = x + direction * width;
    CDrawContext::PointList points;
    points.emplace_back(far, plot.bottom);
    const auto steps = static_cast<int32_t>(std::ceil(width));
    // One point per pixel, the last step cut to the exact width so the curve ends on the marker at
    // full height. A width of 2.5 gives points at 0, 1, 2 and 2.5. The height follows the square
    // root, so a quarter of the way along it has already reached half.
    for (int32_t m = 0; m <= steps; ++m) {
        const double at = std::min(static_cast<double>(m), width);
        points.emplace_back(far - direction * at, plot.bottom - std::sqrt(at / width) * plot.getHeight());
    }
    points.emplace_back(x, plot.bottom);
    context->drawPolygon(points, kDrawFilled);
}

// The flag of a marker: a triangle with its upright side on the marker line and its tip 7 px
// towards `direction`, at the flag's middle height.
void drawFlag(CDrawContext* context, const CRect& flag, double x, int32_t direction, CDrawStyle style)
{
    const double top = flag.top + 1.0, bottom = flag.bottom - 1.0;
    CDrawContext::PointList points{{x, top}, {x + direction * kFlagTip, (top + bottom) / 2.0}, {x, bottom}};
    context->drawPolygon(points, style);
}

}  // namespace sample_display_drawing

namespace drawing = sample_display_drawing;

// Without a listener the colour is white, still with the given alpha applied.
CColor SampleDisplay::uiColor(const char* name, int32_t alpha)
{
    auto* listener = getVellListener();
    return drawing::withAlpha(listener ? listener->getUIColor(name) : kWhiteCColor, alpha);
}

void SampleDisplay::followZoomToStartEnd()
{
    if (!zoomToStartEnd_)
        return;
    // Start 0.25 and end 0.75 give a window at 0.25 that is 0.5 wide. When the markers meet or
    // cross, the width stays at kMinZoomWidth, and the window start is held at 1 - w or below so
    // the window cannot run past the end of the sample.
    const double w = std::clamp(shownPos_[kEnd] - shownPos_[kStart], kMinZoomWidth, 1.0);
    const double s = std::clamp(shownPos_[kStart], 0.0, 1.0 - w);
    // A NaN passes through clamp, so it is kept out of the window here. The cache shows the old
    // window and has to go when the window moves, but dropping it without a change would render
    // the waveform again on every draw.
    if (std::isfinite(w) && std::isfinite(s) && (s != zoomStart_ || w != zoomWidth_)) {
        zoomStart_ = s;
        zoomWidth_ = w;
        dropCache();
    }
}

// The zoom is followed first because it may drop the cache that is tested right after. Zones,
// markers, hover line and playhead are drawn live over the bitmap, so moving them alone does not
// cost a new waveform.
void SampleDisplay::draw(CDrawContext* context)
{
    followZoomToStartEnd();
    const CRect view = getViewSize();
    if (!waveformCache_ && view.getWidth() > 0 && view.getHeight() > 0)
        waveformCache_ = renderBitmapOffscreen(view.getSize(), context->getScaleFactor(),
                                               [this](CDrawContext& offscreen) { drawWaveform(&offscreen); });
    if (waveformCache_)
        waveformCache_->draw(context, view, {}, 1.f);
    drawCrossfadeZones(context);
    drawOverlays(context);
    if (hovering_ && view.left + mousePos_.x < view.right) {
        context->setLineWidth(1.0);
        context->setFrameColor(CColor(127, 127, 127, 32));
        const double x = view.left + mousePos_.x;
        context->drawLine(CPoint(x, view.top), CPoint(x, view.bottom));
    }
    drawPlayhead(context);
    setDirty(false);
}

// Draws in the bitmap's coordinates, where the view's top left corner is 0,0, hence the shifted
// plot. The name and the colours are baked into the bitmap too, so a change of either shows only
// after the cache is dropped.
void SampleDisplay::drawWaveform(CDrawContext* context)
{
    const CRect view = getViewSize();
    CRect plot = getPlotRect();
    plot.offset(-view.left, -view.top);
    const double plotWidth = plot.getWidth();
    const double frames = audio_.frames;
    // Maps 1 to the plot top and -1 to two pixels above its bottom: in a plot 102 high the values
    // 1, 0 and -1 land at 0, 50 and 100 below the top.
    auto yOf = [&](double v) { return plot.top + (plot.getHeight() - 2.0) / 2.0 * (1.0 - v); };
    auto path = context->createGraphicsPath();
    path->beginSubpath(CPoint(plot.left, yOf(0.0)));
    // Frames per pixel column: 96000 frames at a zoom width of 0.5 over 480 pixels give 100.
    const double f = zoomWidth_ * frames / std::max(plotWidth, 1.0);
    const double first = frames * zoomStart_;
    double lastMin = 0.0, lastMax = 0.0;
    // Zoomed out, the columns read the block summary of the sample (made once per sample).
    if (f >= SamplePeaks::kBlock && !peaks_.built())
        peaks_.build(audio_.channel0, audio_.channel1, audio_.frames);
    for (int32_t w = 0; w < plotWidth; ++w) {
        float low = 0.f, high = 0.f;
        bool maxLater = true;
        if (audio_.frames > 0) {
            // A column covers the frames from the previous column's position up to its own, so
            // neighbours meet and no peak falls between them: with 100 frames per column from
            // frame 0, column 5 reads 400 to 500. At one frame per column or less a single frame
            // is read. The clamps matter at column 0, whose range begins before the window.
            auto from = static_cast<int64_t>(std::floor(first + w * f - f));
            auto to = f <= 1.0 ? from : static_cast<int64_t>(std::floor(first + w * f));
            from = std::clamp<int64_t>(from, 0, audio_.frames - 1);
            to = std::clamp<int64_t>(to, from, audio_.frames - 1);
            peaks_.scan(audio_.channel0, audio_.channel1, audio_.frames, from, to, low, high, maxLater);
        }
        if (w == 0)
            path->addLine(CPoint(plot.left, yOf(low)));
        // The two extremes are joined in the order they occur in the sample, so the outline runs
        // on from column to column without needless zigzags.
        const double earlier = maxLater ? low : high;
        const double later = maxLater ? high : low;
        path->addLine(CPoint(plot.left + w + 0.25, yOf(earlier)));
        path->addLine(CPoint(plot.left + w + 0.75, yOf(later)));
        lastMin = low;
        lastMax = high;
    }
    // The outline is carried two pixels past the plot and back to the zero line, where it also
    // began. Closing it there fills the area between the wave and the zero line.
    const double end = plot.left + plotWidth + 2.0;
    path->addLine(CPoint(end, yOf(lastMin)));
    path->addLine(CPoint(end, yOf(lastMax)));
    path->addLine(CPoint(end, yOf(0.0)));
    path->closeSubpath();
    auto gradient = CGradient::create({{0.0, uiColor("_2DWaveGradientTop")},
                                       {0.5, uiColor("_2DWaveGradientBottom")},
                                       {1.0, uiColor("_2DWaveGradientTop")}});
    context->fillLinearGradient(*path, *gradient, CPoint(plot.left, plot.bottom),
                                CPoint(plot.left, plot.top));
    context->setFrameColor(uiColor("_2DWaveLine", 220));
    // The line thins as the view zooms in: 1.4 for the whole sample, 1.3 at half of it, and 1.0
    // from a fifth downwards, where the cap of 5 takes hold.
    context->setLineWidth(1.5 - std::min(1.0 / zoomWidth_, 5.0) * 0.1);
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    if (!name_.empty()) {
        context->setFont(font_ ? font_.get() : kNormalFont);
        context->setFontColor(uiColor("_DarkPanelTextColor"));
        context->drawString(name_, CRect(plot.left, plot.bottom - 22.0, plot.right, plot.bottom));
    }
}

void SampleDisplay::drawCrossfadeZones(CDrawContext* context)
{
    // With a hit count of 2 or less the loop markers are not in play, so there is nothing to fade.
    if (!(loopCrossfade_ > 0.0) || !markersVisible_ || audio_.frames <= 0 || hitCount_ <= 2)
        return;
    const CRect plot = getPlotRect();
    const double xs = getMarkerRect(kLoopStart, true).left;
    const double xe = getMarkerRect(kLoopEnd, true).left;
    // The crossfade is a fraction of the loop's length on screen: markers at 100 and 300 with 0.25
    // give 50 pixels. Modes 1 and 2 use one width for both zones, so a lack of room at one marker
    // shortens both; mode 3 limits each zone by itself.
    const double w = (xe - xs) * loopCrossfade_;
    const double roomLeft = xs - plot.left, roomRight = plot.right - xe;
    context->setFillColor(crossfadeColor_);
    double width = 0.0;
    int32_t atStart = 0, atEnd = 0;  // -1 before the marker, +1 after it
    switch (loopMode_) {
    case 1:
        width = reversed_ ? std::min(w, roomRight) : std::min(w, roomLeft);
        atStart = atEnd = reversed_ ? 1 : -1;
        break;
    case 2:
        width = reversed_ ? w : std::min({w, roomLeft, roomRight});
        atStart = atEnd = reversed_ ? -1 : 1;
        break;
    case 3:
        drawing::drawZone(context, plot, xs, std::min(w, roomLeft), -1);
        drawing::drawZone(context, plot, xe, std::min(w, roomRight), 1);
        return;
    default:
        return;
    }
    drawing::drawZone(context, plot, xs, width, atStart);
    drawing::drawZone(context, plot, xe, width, atEnd);
}

void SampleDisplay::drawOverlays(CDrawContext* context)
{
    const CRect plot = getPlotRect();
    if (markersVisible_) {
        double left = shownPos_[kStart], right = shownPos_[kEnd];
        // While animation is shown, loop markers outside start and end widen the live area: with
        // an end of 0.6 and a loop end of 0.7 the right dead zone begins at 0.7 instead of 0.6.
        if (showAnimation_) {
            left = std::min({left, shownPos_[kLoopStart], shownPos_[kLoopEnd]});
            right = std::max({right, shownPos_[kLoopStart], shownPos_[kLoopEnd]});
        }
        const double xs = std::max(markerX(left), plot.left);
        const double xe = std::min(markerX(right), plot.right);
        context->setFillColor(uiColor("SampleDeadZone"));
        if (xs > plot.left)
            context->drawRect(CRect(plot.left, plot.top, xs, plot.bottom), kDrawFilled);
        if (xe < plot.right)
            context->drawRect(CRect(xe, plot.top, plot.right, plot.bottom), kDrawFilled);
    }
    // drawSlices sets no fill colour itself and uses this one for its hover highlights, so it has
    // to be set before the call.
    context->setFillColor(CColor(255, 255, 255, 20));
    if (sliceMode_ != kSlicingOff)
        drawSlices(context);
    if (markersVisible_ && audio_.frames > 0)
        drawMarkers(context);
}

void SampleDisplay::drawSlices(CDrawContext* context)
{
    const CRect plot = getPlotRect();
    const CRect view = getViewSize();
    context->setLineWidth(1.0);
    const CPoint mouse(view.left + mousePos_.x, view.top + mousePos_.y);
    if (sliceMode_ == kSlicingAuto) {
        const CRect handle = getMarkerRect(kThreshold, false);
        const double y = std::min(handle.getCenter().y, plot.bottom - 1.0);
        context->setFrameColor(uiColor("_OSCSampleSliceHandle"));
        context->drawLine(CPoint(handle.left, y), CPoint(handle.right, y));
        if (hovering_ && handle.pointInside(mouse))
            context->drawRect(handle, kDrawFilled);
    }
    if (hovering_) {
        const int32_t i = nearestSlice(mouse);
        if (i >= 0) {
            const auto k = static_cast<size_t>(i);
            const double from = std::min(sliceX(slices_[k]), plot.right);
            // A slice reaches to the next one, and the last to the end of the sample: of slices at
            // 0, 0.25 and 0.6 the second fills 0.25 to 0.6 and the third 0.6 to 1.
            const double to = std::min(sliceX(k + 1 < slices_.size() ? slices_[k + 1] : 1.0), plot.right);
            context->drawRect(CRect(from, view.top, to, view.bottom), kDrawFilled);
            context->setFont(kSystemFont);
            context->setFontColor(kWhiteCColor);
            // Slices are numbered upwards from the root note: with root 36 the slice at index 3
            // shows the name of note 39.
            context->drawString(midiNoteName(rootNote_ + i, true),
                                CRect(plot.left, plot.bottom - 30.0, plot.right, plot.bottom));
        }
    }
    context->setFrameColor(uiColor("_OSCSampleSliceMarker"));
    for (double slice : slices_) {
        const double x = sliceX(slice) - 0.5;
        if (x < plot.right)
            context->drawLine(CPoint(x, view.top), CPoint(x, view.bottom));
    }
}

void SampleDisplay::drawMarkers(CDrawContext* context)
{
    const CRect plot = getPlotRect();
    const CRect view = getViewSize();
    const CPoint mouse(view.left + mousePos_.x, view.top + mousePos_.y);
    CRect savedClip;
    context->getClipRect(savedClip);
    // Keeps flags and lines of markers outside the window from spilling over the plot. The old
    // clip is put back at the end, so a return added in between would leave it narrowed for the
    // playhead.
    context->setClipRect(plot);
    context->setLineWidth(1.0);
    const bool modOverRegion = dropState_ == kDropModSource && dropTarget_ == kLoopRegion;
    if (hitCount_ > 2) {
        const CRect loopFlag = getMarkerRect(kLoopStart, true);
        context->setFillColor(uiColor("_SampleLoopBG"));
        context->drawRect(CRect(plot.left, plot.top, plot.right, loopFlag.bottom + 1.0), kDrawFilled);
        // Rounding both edges down and adding a pixel keeps an empty loop visible: both markers at
        // 100.4 give a strip from 100 to 101.
        const CRect region(std::floor(markerX(shownPos_[kLoopStart])), loopFlag.top,
                           std::floor(markerX(shownPos_[kLoopEnd])) + 1.0, loopFlag.bottom);
        context->setFillColor(uiColor("_SampleLoopFill", 64));
        context->drawRect(region, kDrawFilled);
        context->setFrameColor(uiColor(modOverRegion ? "_SampleFlagsHover" : "_SampleLoopStroke"));
        context->drawRect(region, kDrawStroked);
    }
    for (int32_t marker : {kStart, kEnd}) {
        if (!animated_[static_cast<size_t>(marker)])
            continue;
        const CRect flag = getMarkerRect(marker, true);
        const double a = markerX(rangeLow_[static_cast<size_t>(marker)]);
        const double b = markerX(rangeHigh_[static_cast<size_t>(marker)]);
        // The low end of a range may lie to the right of the high end, so the edges are sorted.
        const CRect bar(std::min(a, b), flag.top + 2.0, std::max(a, b), flag.bottom - 1.0);
        context->setFillColor(uiColor("ArcWht"));
        context->drawRect(bar, kDrawFilled);
        context->setFrameColor(uiColor("ArcBlu"));
        context->drawRect(bar, kDrawStroked);
    }
    const int32_t underMouse = hovering_ ? hitTest(mouse, true) : kNoTarget;
    // Runs backwards so that the start marker is drawn last and lies on top where markers
    // coincide. The region's index is skipped before the position arrays are read, as they hold
    // only four entries.
    for (int32_t i = std::min(hitCount_, 5) - 1; i >= 0; --i) {
        if (i == kLoopRegion)
            continue;  // drawn with the loop strip
        const auto k = static_cast<size_t>(i);
        const CRect flag = getMarkerRect(i, true);
        const double x = markerX(shownPos_[k]);
        // Even markers are the starts and odd ones the ends, so each flag points into its own
        // range.
        const int32_t d = i % 2 == 0 ? 1 : -1;
        const bool modOver =
            dropState_ == kDropModSource && (dropTarget_ == i || (i >= kLoopStart && modOverRegion));
        CColor colour;
        if (i <= kEnd)
            colour = uiColor(dragTarget_ == i || (hovering_ && flag.pointInside(mouse)) || modOver
                                 ? "_SampleFlagsHover"
                                 : "_SampleFlags");
        else
            colour = uiColor(modOver ? "_SampleFlagsHover" : "_SampleLoopStroke");
        // Flags appear on hover; start and end also stay visible while their modulation moves
        // them.
        const bool shown = hovering_ || (i <= kEnd && animated_[k]);
        if (shown && i <= kEnd) {
            context->setFrameColor(CColor(0, 0, 0, 128));
            context->drawLine(CPoint(x + d, view.top), CPoint(x + d, view.bottom));
            context->setFillColor(colour);
            context->setFrameColor(colour);
            drawing::drawFlag(context, flag, x, d, kDrawFilledAndStroked);
            context->drawLine(CPoint(x, view.top), CPoint(x, view.bottom));
        } else if (shown) {
            context->setFillColor(colour);
            drawing::drawFlag(context, flag, x, d, kDrawFilled);
            if (showAnimation_ || dragTarget_ == i || underMouse == i) {
                context->setFrameColor(colour);
                context->drawLine(CPoint(x, flag.bottom + 1.0), CPoint(x, plot.bottom));
            }
        } else if (i >= kLoopStart && dragTarget_ == i) {
            // A loop marker dragged while the view is not hovered still gets its line, without the
            // flag.
            context->setFrameColor(colour);
            context->drawLine(CPoint(x, plot.top + 1.0), CPoint(x, plot.bottom));
        }
    }
    context->setClipRect(savedClip);
}

void SampleDisplay::drawPlayhead(CDrawContext* context)
{
    // The negated test hides a NaN playhead as well as a negative one.
    if (audio_.frames <= 0 || !(playhead_ >= 0.0))
        return;
    const CRect plot = getPlotRect();
    const CRect view = getViewSize();
    // Frame 24000 of 48000 is position 0.5; in a window from 0.25 that is 0.5 wide, it lies 200
    // pixels into a 400 pixel plot.
    const double x = (playhead_ / audio_.frames - zoomStart_) * plot.getWidth() / zoomWidth_ + plot.left;
    if (!(x >= view.left && x <= view.right))
        return;
    const CColor colour = uiColor("_SamplePlayHead");
    context->setLineWidth(1.0);
    // Two fainter lines trail to the left: a colour alpha of 200 gives 200, 100 and 50.
    const double alphas[3] = {1.0, 0.5, 0.25};
    for (int32_t i = 0; i < 3; ++i) {
        context->setFrameColor(drawing::withAlpha(colour, static_cast<int32_t>(colour.alpha * alphas[i])));
        context->drawLine(CPoint(x - i, view.top), CPoint(x - i, view.bottom));
    }
}
