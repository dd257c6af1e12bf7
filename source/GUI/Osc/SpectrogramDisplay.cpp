/*
 * Computes and draws the spectrogram of a sample and handles its two frequency handles. The
 * setters for settings, filter, sample and width merely raise needsUpdate_; updateEnergies, which
 * has to be called repeatedly, collects a finished computation and submits the next one. The task
 * works on copies of its inputs and swaps its columns into energies_ under energiesMutex_, the
 * lock that drawing and the column getters take too. Handle positions come from the bins in
 * settings_, while drags start from and are limited by freqLoValue_ and freqHiValue_.
 */
#include "source/GUI/Osc/SpectrogramDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/Core/BackgroundTaskQueue.h"
#include "source/GUI/Osc/SpectrogramColours.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace vgui;

namespace spectrogram_display {

constexpr double kLowestBin = 0.9287982;  // 2048 / 2205
constexpr double kLogRange = 7.698483;    // ln 2205
// The reciprocal of kLogRange. handleLineY uses it while drawSpectrogram uses kLogRange, so both
// must change together or the handle lines drift away from the picture.
constexpr double kInverseLogRange = 0.1298957245931904;
// The area that takes the mouse is twice as tall as the part that is painted (kHandleFill), which
// makes the thin handles easier to grab.
constexpr double kHandleReach = 12.0;
constexpr double kHandleFill = 6.0;
constexpr double kHandleInset = 4.0;

// Byte offsets of blue, green, red and alpha in a pixel of the format.
void channelOffsets(IPlatformBitmapPixelAccess::PixelFormat format, int32_t offsets[4])
{
    // The row is the numeric value of the format, so the rows depend on the order of the enum. Row
    // 0 means alpha in byte 0, red in 1, green in 2 and blue in 3. A value past the table falls
    // back to the last row.
    static constexpr int32_t kOffsets[4][4] = {{3, 2, 1, 0}, {2, 1, 0, 3}, {1, 2, 3, 0}, {0, 1, 2, 3}};
    const auto row = static_cast<size_t>(format);
    std::memcpy(offsets, kOffsets[row < 4 ? row : 3], sizeof(kOffsets[0]));
}

bool sameSettings(const OverlaySpectrumSettings& a, const OverlaySpectrumSettings& b)
{
    // filterTable is left out on purpose: the table is kept separately and compared by content in
    // setFilterTable. A new field that affects the spectrum must be added here, or changing it
    // starts no computation.
    return a.warpAmount == b.warpAmount && a.warpVariation == b.warpVariation && a.warpMode == b.warpMode &&
           a.loBin == b.loBin && a.hiBin == b.hiBin && a.limitsAfterWarps == b.limitsAfterWarps &&
           a.smoothLimits == b.smoothLimits && a.filterShift == b.filterShift && a.filterWet == b.filterWet;
}

}  // namespace spectrogram_display

namespace sgd = spectrogram_display;

SpectrogramDisplay::SpectrogramDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : XYSampleDisplay(size, listener, tag)
{}

SpectrogramDisplay::~SpectrogramDisplay()
{
    // The computation reads this view's mutex and columns: it ends before they go.
    if (pendingResult_.valid())
        pendingResult_.wait();
}

// --- Inputs --------------------------------------------------------------------------------------

void SpectrogramDisplay::setSettings(const OverlaySpectrumSettings& settings)
{
    if (sgd::sameSettings(settings, settings_))
        return;
    settings_ = settings;
    // The caller's pointer is not kept, since its lifetime is unknown here. The task fills this
    // field in from its own shared copy of the table.
    settings_.filterTable = nullptr;
    needsUpdate_ = true;
}

void SpectrogramDisplay::setFilterTable(const float* values)
{
    // A fresh array is built instead of overwriting the old one, because a running task may still
    // be reading that through its shared pointer. Null stands for a flat table of 0.5.
    auto table = std::make_shared<std::array<float, kBins>>();
    if (values)
        std::copy(values, values + kBins, table->begin());
    else
        table->fill(0.5f);
    if (filterTable_ && *filterTable_ == *table)
        return;
    filterTable_ = std::move(table);
    needsUpdate_ = true;
}

void SpectrogramDisplay::setFreqValues(double low, double high)
{
    if (low == freqLoValue_ && high == freqHiValue_)
        return;
    freqLoValue_ = low;
    freqHiValue_ = high;
    invalid();
}

void SpectrogramDisplay::setShowWaveformStrip(bool on)
{
    if (on == showWaveformStrip_)
        return;
    showWaveformStrip_ = on;
    dropCache();
    invalid();
}

void SpectrogramDisplay::onSampleChanged()
{
    const Audio& audio = getAudio();
    // The mono mix goes into a new vector for the same reason as the filter table: a running task
    // keeps the previous one alive and unchanged. A negative frame count gives an empty vector,
    // and without a second channel the first is copied as it is.
    auto mono = std::make_shared<std::vector<float>>(static_cast<size_t>(std::max(audio.frames, 0)));
    for (int32_t i = 0; i < audio.frames; ++i)
        (*mono)[static_cast<size_t>(i)] =
            audio.channel1 ? (audio.channel0[i] + audio.channel1[i]) * 0.5f : audio.channel0[i];
    monoSamples_ = std::move(mono);
    needsUpdate_ = true;
}

void SpectrogramDisplay::setViewSize(const CRect& rect, bool invalidate)
{
    // The width sets the number of columns and the samples per column. The height matters to
    // drawing alone, so changing it needs no new spectra.
    if (rect.getWidth() != getViewSize().getWidth())
        needsUpdate_ = true;
    XYSampleDisplay::setViewSize(rect, invalidate);
}

// --- Computation ---------------------------------------------------------------------------------

bool SpectrogramDisplay::isComputing() const
{
    // False also for a computation that has finished but has not yet been collected by
    // updateEnergies.
    return pendingResult_.valid() &&
           pendingResult_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void SpectrogramDisplay::updateEnergies()
{
    bool running = false;
    if (pendingResult_.valid()) {
        if (pendingResult_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            // get() leaves the future invalid, so each result is collected once, and it rethrows
            // an exception stored by the task.
            pendingResult_.get();
            dropCache();
            invalid();
            setDirty(true);
        } else {
            running = true;
        }
    }
    if (getZoomStart() != lastViewStart_ || getZoomWidth() != lastViewLength_) {
        lastViewStart_ = getZoomStart();
        lastViewLength_ = getZoomWidth();
        needsUpdate_ = true;
    }
    // While a task runs, or before both sample and filter table exist, needsUpdate_ stays set.
    // Several changes made during one computation therefore lead to a single new one, and two
    // tasks started from here do not overlap.
    if (needsUpdate_ && monoSamples_ && filterTable_ && !running) {
        pendingResult_ = updateOutputEnergies();
        needsUpdate_ = false;
    }
}

std::future<void> SpectrogramDisplay::updateOutputEnergies()
{
    const float width = imageWidth();
    const int32_t columns = imageColumns();
    const auto frames = static_cast<double>(monoSamples_ ? monoSamples_->size() : 0);
    const double first = getZoomStart() * frames;
    const double perColumn = width > 0.f ? frames * getZoomWidth() / width : 0.0;
    OverlaySpectrumSettings settings = settings_;
    auto table = filterTable_;
    auto mono = monoSamples_;
    // These raw pointers lead into this object. They stay valid because the destructor waits for
    // pendingResult_, so the returned future has to be stored there.
    std::mutex* mutex = &energiesMutex_;
    std::vector<float>* energies = &energies_;
    int32_t* count = &energyColumns_;
    return BackgroundTaskQueue::instance().submit([=]() mutable {
        OverlaySpectrumScratch scratch;
        std::vector<float> result(static_cast<size_t>(std::max(columns, 0)) * kBins);
        // The pointer is taken from the lambda's own shared pointer, which keeps the array alive
        // until the task ends even if setFilterTable replaces it meanwhile.
        settings.filterTable = table ? table->data() : nullptr;
        const float* samples = mono ? mono->data() : nullptr;
        const auto length = static_cast<int64_t>(mono ? mono->size() : 0);
        for (int32_t x = 0; x < columns && static_cast<float>(x) < width; ++x) {
            // Starting 2048 samples early centres the 4096-sample frame on the column's position.
            // With 200 samples per column and no zoom offset, column 10 starts at 2000 - 2048 =
            // -48, so start can be negative.
            const auto start = static_cast<int64_t>(x * perColumn + first - 2048.0);
            computeOverlaySpectrum(result.data() + static_cast<size_t>(x) * kBins, start, samples, length,
                                   scratch, settings);
        }
        // The lock covers just the swap, so drawing does not wait for the spectra. The old columns
        // end up in `result`, which is destroyed after the lock is released.
        std::lock_guard<std::mutex> lock(*mutex);
        energies->swap(result);
        *count = columns;
    });
}

int32_t SpectrogramDisplay::energyColumns() const
{
    std::lock_guard<std::mutex> lock(energiesMutex_);
    return energyColumns_;
}

std::vector<float> SpectrogramDisplay::energyColumn(int32_t x) const
{
    std::lock_guard<std::mutex> lock(energiesMutex_);
    if (x < 0 || x >= energyColumns_)
        return {};
    const auto begin = energies_.begin() + static_cast<std::ptrdiff_t>(x) * kBins;
    return std::vector<float>(begin, begin + kBins);
}

// --- Geometry ------------------------------------------------------------------------------------

float SpectrogramDisplay::imageWidth() const
{
    // Two points narrower than the plot. A view 500 wide gives 462.5 - 2 = 460.5, which
    // imageColumns rounds up to 461 columns. A very narrow view gives a negative width, which
    // callers have to check.
    return static_cast<float>(kMarkerColumn * getViewSize().getWidth() - 2.0);
}

int32_t SpectrogramDisplay::imageColumns() const
{
    const float w = imageWidth();
    return w > 0.f ? static_cast<int32_t>(std::ceil(w)) : 0;
}

double SpectrogramDisplay::imageHeight() const
{
    return std::max(getViewSize().getHeight() - stripHeight(), 0.0);
}

CRect SpectrogramDisplay::getPlotRect() const
{
    const CRect v = getViewSize();
    return CRect(v.left, v.top, v.left + kMarkerColumn * v.getWidth(), v.bottom - stripHeight());
}

CRect SpectrogramDisplay::markerColumn() const
{
    const CRect v = getViewSize();
    return CRect(v.left + kMarkerColumn * v.getWidth(), v.top, v.right, v.bottom - stripHeight());
}

double SpectrogramDisplay::handleLineY(int32_t bin) const
{
    // Converts the bin to the logarithmic axis of drawSpectrogram: bin 2048 becomes 2205, whose
    // logarithm times the inverse range is 1, the top of the image. The lower bound of 1 keeps bin
    // 0 at the bottom instead of taking the logarithm of zero.
    const double m = std::max(1.0, bin * 22050.0 * (1.0 / 20480.0));
    return (getViewSize().top - 1.0) + (1.0 - std::log(m) * sgd::kInverseLogRange) * imageHeight();
}

CRect SpectrogramDisplay::getMarkerRect(int32_t target, bool useShownPositions) const
{
    if (target != kLowMarker && target != kHighMarker)
        return XYSampleDisplay::getMarkerRect(target, useShownPositions);
    const CRect v = getViewSize();
    const double left = v.left + kMarkerColumn * v.getWidth() + sgd::kHandleInset;
    const double right = v.right - sgd::kHandleInset;
    // The low handle reaches upwards from its line and the high one downwards, so both lie between
    // the two lines. They stay separate when the lines coincide, but overlap when the lines are
    // less than 24 points apart. The useShownPositions flag has no effect on them.
    if (target == kLowMarker) {
        const double y = handleLineY(settings_.loBin);
        return CRect(left, y - sgd::kHandleReach, right, y);
    }
    const double y = handleLineY(settings_.hiBin);
    return CRect(left, y, right, y + sgd::kHandleReach);
}

int32_t SpectrogramDisplay::handleAt(const CPoint& where) const
{
    if (getMarkerRect(kLowMarker, false).pointInside(where))
        return kLowMarker;
    if (getMarkerRect(kHighMarker, false).pointInside(where))
        return kHighMarker;
    return kNoTarget;
}

int32_t SpectrogramDisplay::hitTest(const CPoint& where, bool useShownPositions) const
{
    if (getFrameCount() <= 0)
        return kNoTarget;
    int32_t target = XYSampleDisplay::hitTest(where, useShownPositions);
    // The handles take precedence over whatever the base class found. Where the two overlap the
    // high handle wins here, whereas handleAt answers with the low one.
    if (getMarkerRect(kLowMarker, false).pointInside(where))
        target = kLowMarker;
    if (getMarkerRect(kHighMarker, false).pointInside(where))
        target = kHighMarker;
    return target;
}

void SpectrogramDisplay::prepareDragValue()
{
    const int32_t target = getDragTarget();
    if (target != kLowMarker && target != kHighMarker) {
        XYSampleDisplay::prepareDragValue();
        return;
    }
    // The drag begins at the stored normalized value rather than at one derived from the bin, so
    // grabbing a handle does not shift it.
    const double value = target == kLowMarker ? freqLoValue_ : freqHiValue_;
    setDragValue(value);
    setValue(static_cast<float>(value));
}

// --- Drawing -------------------------------------------------------------------------------------

void SpectrogramDisplay::drawWaveform(CDrawContext* context)
{
    if (getFrameCount() <= 0)
        return;
    if (showWaveformStrip_)
        drawStrip(context);
    drawSpectrogram(context);
}

void SpectrogramDisplay::drawSpectrogram(CDrawContext* context)
{
    // Held for the whole drawing, because `column` below points straight into energies_, which a
    // finishing task would otherwise swap away.
    std::lock_guard<std::mutex> lock(energiesMutex_);
    const int32_t columns = imageColumns();
    // After a resize the stored columns may not match the layout until the next result arrives.
    // Drawing nothing until then prevents reads past the end of energies_.
    if (energyColumns_ != columns || columns <= 0)
        return;
    const double widthPoints = kMarkerColumn * getViewSize().getWidth();
    const double height = imageHeight();
    const auto rows = static_cast<int32_t>(height);
    if (rows <= 0)
        return;
    // The scale is rounded to a whole number so that every column and row fills a square block of
    // s by s pixels.
    const double s = std::max(1.0, std::round(context->getScaleFactor()));
    if (!image_ || image_->getWidth() != widthPoints || image_->getHeight() != height ||
        image_->getPlatformBitmap()->getScaleFactor() != s)
        image_ = makeOwned<CBitmap>(CPoint(widthPoints, height), s);
    auto access = CBitmapPixelAccess::create(image_.get());
    if (!access)
        return;
    const uint32_t pixelRows = access->getBitmapHeight(), pixelColumns = access->getBitmapWidth();
    uint8_t* base = access->getAddress();
    const uint32_t stride = access->getBytesPerRow();
    // Clearing is required: the image is reused between draws, colours are blended onto what is
    // there, and transparent cells are skipped.
    std::memset(base, 0, static_cast<size_t>(stride) * pixelRows);
    int32_t offsets[4];
    sgd::channelOffsets(access->getPixelFormat(), offsets);
    const CColor a = uiColor("_SpectrogramA"), b = uiColor("_SpectrogramB"), c = uiColor("_SpectrogramC");
    // k is the step of the natural logarithm per row, and `step` the frequency ratio between
    // neighbouring rows. Together the rows run from kLowestBin up towards bin 2048.
    const double k = sgd::kLogRange / height;
    const double step = std::exp(k);
    const auto block = static_cast<int32_t>(s);
    const float width = imageWidth();
    for (int32_t x = 0; x < columns && static_cast<float>(x) < width; ++x) {
        const float* column = energies_.data() + static_cast<size_t>(x) * kBins;
        for (int32_t y = 0; y < rows; ++y) {
            const double r = sgd::kLowestBin * std::exp(y * k);
            const int32_t i = std::min(static_cast<int32_t>(r), kBins - 1);
            const int32_t j = std::min(static_cast<int32_t>(r * step), kBins);
            double v;
            // High rows span several bins and take their peak, so narrow lines are not lost; low
            // rows lie between bins and interpolate. At height 200, row 100 has r = 43.6 and r *
            // step = 45.3, so it takes the larger of bins 43 and 44. Row 0 has r = 0.93 and mixes
            // bins 0 and 1.
            if (j > r + 1.0) {
                v = *std::max_element(column + i, column + std::max(j, i + 1));
            } else {
                const float next = column[std::min(i + 1, kBins - 1)];
                v = column[i] + (next - column[i]) * (r - i);
            }
            const CColor colour = spectrogramColour(spectrogramLevel(v), a, b, c);
            if (colour.alpha < 1)
                continue;
            const auto px = static_cast<uint32_t>(x * block);
            // Row 0 is the lowest frequency and belongs at the bottom, so the rows are flipped.
            const auto py = static_cast<uint32_t>((rows - y - 1) * block);
            for (int32_t dy = 0; dy < block; ++dy)
                for (int32_t dx = 0; dx < block; ++dx) {
                    const uint32_t ux = px + static_cast<uint32_t>(dx), uy = py + static_cast<uint32_t>(dy);
                    // Block positions come from rounded sizes, so pixels outside the bitmap's real
                    // dimensions are dropped.
                    if (ux < pixelColumns && uy < pixelRows)
                        blendSpectrogramPixel(base + uy * stride + ux * 4, offsets, colour);
                }
        }
    }
    // Releases the pixel access before the bitmap is drawn. The target rectangle starts at (0, 0),
    // unlike drawHandles, which adds the view's position.
    access = nullptr;
    image_->draw(context, CRect(0.0, 0.0, widthPoints, height), {}, 1.f);
}

void SpectrogramDisplay::drawStrip(CDrawContext* context)
{
    const CRect view = getViewSize();
    const double w = view.getWidth(), h = view.getHeight();
    context->setFillColor(uiColor("_SpectrogramWaveformBG"));
    context->drawRect(CRect(0.0, h - kStripHeight, w, h), kDrawFilled);
    context->setFrameColor(uiColor("WVF_WavePlotColorA"));
    context->setLineWidth(0.5);
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    const double n = getFrameCount();
    const double widthPoints = kMarkerColumn * w;
    const float imageW = imageWidth();
    const double f = imageW > 0.f ? n * getZoomWidth() / imageW : 0.0;
    // Maps a peak of 0 to one point above the bottom edge and a peak of 1 to 17 points higher, the
    // top of the 18-point strip.
    const auto at = [h](double x, double y) { return CPoint(x, (h - 1.0) - 17.0 * y); };
    auto path = context->createGraphicsPath();
    if (!path)
        return;
    path->beginSubpath(at(0.0, 0.0));
    path->addLine(at(0.0, 0.0));
    for (int32_t m = 0; m < widthPoints; ++m) {
        const double t = m * f + getZoomStart() * n;
        // Each point covers the frames from one step back up to its own position: with f = 200 and
        // no offset, point 10 takes the peak of frames 1800 to 2000. Zoomed in to one frame per
        // point or fewer, a single frame is read. Points past the end stay at zero.
        const auto i = static_cast<int64_t>(std::max(0.0, std::floor(t - f)));
        double peak = 0.0;
        if (i < getFrameCount()) {
            if (f > 1.0) {
                const auto last = std::min(static_cast<int64_t>(std::floor(t)), static_cast<int64_t>(n) - 1);
                for (int64_t j = i; j <= last; ++j)
                    peak = std::max(peak, static_cast<double>(std::abs(frameValue(j))));
            } else {
                peak = std::abs(frameValue(i));
            }
        }
        path->addLine(at(m, peak));
    }
    path->addLine(at(widthPoints, 0.0));
    auto gradient = CGradient::create({{0.0, uiColor("WVF_WavePlotColorG2A")},
                                       {0.5, uiColor("WVF_WavePlotColorG1A")},
                                       {1.0, uiColor("WVF_WavePlotColorG2A")}});
    // The gradient spans twice the strip's height, so its middle colour falls at the top of the
    // strip and the second half lies outside it.
    context->fillLinearGradient(*path, *gradient, CPoint(0.0, h), CPoint(0.0, h - 2.0 * kStripHeight));
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

bool SpectrogramDisplay::handleHot(int32_t marker) const
{
    // The stored mouse point is relative to the view, while the marker rectangles are in the
    // coordinates of getViewSize(), so the view's corner is added back.
    const CPoint mouse = getMousePoint() + getViewSize().getTopLeft();
    return getMarkerRect(marker, false).pointInside(mouse) || getDragTarget() == marker ||
           (getDropState() == kDropModSource && getMarkerDropTarget() == marker);
}

void SpectrogramDisplay::drawHandles(CDrawContext* context)
{
    if (!(getMarkersVisible() || anyAxisEnabled()) || getFrameCount() <= 0)
        return;
    const CRect v = getViewSize();
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    context->setLineWidth(1.0);
    for (int32_t marker : {kLowMarker, kHighMarker}) {
        const CColor colour =
            uiColor(handleHot(marker) ? "_SpectrogramFreqMarkersOver" : "_SpectrogramFreqMarkers");
        context->setFillColor(colour);
        context->setFrameColor(colour);
        const CRect rect = getMarkerRect(marker, false);
        const double y = handleLineY(marker == kLowMarker ? settings_.loBin : settings_.hiBin);
        const CRect half = marker == kLowMarker ? CRect(rect.left, y - sgd::kHandleFill, rect.right, y)
                                                : CRect(rect.left, y, rect.right, y + sgd::kHandleFill);
        context->drawRect(half, kDrawFilled);
        context->drawLine(CPoint(v.left + kMarkerColumn * v.getWidth(), y), CPoint(v.right, y));
    }
}

void SpectrogramDisplay::draw(CDrawContext* context)
{
    XYSampleDisplay::draw(context);
    drawHandles(context);
    setDirty(false);
}

// --- Mouse ---------------------------------------------------------------------------------------

CMouseEventResult SpectrogramDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // A press in the handle column that misses both handles ends here, so the base class does not
    // act on it.
    if (buttons.isLeftButton() && markerColumn().pointInside(where) && handleAt(where) == kNoTarget)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return XYSampleDisplay::onMouseDown(where, buttons);
}

CMouseEventResult SpectrogramDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const int32_t marker = getDragTarget();
    if (marker != kLowMarker && marker != kHighMarker)
        return XYSampleDisplay::onMouseMoved(where, buttons);
    const CPoint previous = getMousePoint();
    // The old y is kept for now, since the movement below is measured against it.
    setMousePoint(CPoint(where.x - getViewSize().left, previous.y));
    invalid();
    setDirty(true);
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    const double local = where.y - getViewSize().top;
    // The image height corresponds to the full range 0..1. Moving up 20 points in an image 200
    // high gives d = -0.1 and raises the value by 0.1.
    const double d = (local - previous.y) / std::max(imageHeight(), 1.0);
    setMousePoint(CPoint(where.x - getViewSize().left, local));
    double value = getDragValue() - d;
    // The dragged handle stops at the other one's stored value, which keeps low <= high.
    value = marker == kLowMarker ? std::min(value, freqHiValue_) : std::max(value, freqLoValue_);
    value = std::clamp(value, 0.0, 1.0);
    setDragValue(value);
    setValue(static_cast<float>(value));
    valueChanged();
    if ((buttons.getModifierState() & kAlt) != 0) {
        // The other handle follows as its own gesture.
        const int32_t other = marker == kLowMarker ? kHighMarker : kLowMarker;
        const double otherValue =
            std::clamp((other == kLowMarker ? freqLoValue_ : freqHiValue_) - d, 0.0, 1.0);
        IControlListener* listener = getVellListener() ? getVellListener()->getSubController() : nullptr;
        // The control carries one drag target and one value at a time, so both are switched to the
        // other handle, reported within its own begin and end of edit, and then restored. Without
        // the restore the next move would drag the wrong handle. With low 0.2, high 0.8 and d =
        // -0.1, the two become 0.3 and 0.9.
        setDragTarget(other);
        setDragValue(otherValue);
        setValue(static_cast<float>(otherValue));
        if (listener)
            listener->controlBeginEdit(this);
        valueChanged();
        if (listener)
            listener->controlEndEdit(this);
        setDragTarget(marker);
        setDragValue(value);
        setValue(static_cast<float>(value));
    }
    return kMouseEventHandled;
}

// --- Drops ---------------------------------------------------------------------------------------

DragOperation SpectrogramDisplay::dragMove(DragEventData data)
{
    if (getDropState() == kDropModSource) {
        const int32_t handle = handleAt(data.pos);
        // A redraw is requested just when the targeted handle changes, since move events arrive
        // continuously. Away from the handles the base class decides about the drop.
        if (handle != getMarkerDropTarget()) {
            setMarkerDropTarget(handle);
            invalid();
        }
        if (handle != kNoTarget)
            return DragOperation::Copy;
    }
    return XYSampleDisplay::dragMove(data);
}
