/*
 * Paints four read-outs: a filled bar, a value history, two spectra and the audio load. The value
 * history is fed one entry per accepted setValue call and only read by draw, so the rate of those
 * calls sets its scrolling speed. The load graph stores nothing between frames but buffers: each
 * draw samples the processor's record afresh, turns blocks into shares of real time and scales the
 * plot to the largest. Spectra are handed on to the shared overlay painter.
 */
#include "source/GUI/Views/Meters.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/DSP/NorvaDSPStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vgui;

namespace {

// The colour a share u (0..1) of the way from a to b, each channel truncated.
CColor blend(const CColor& a, const CColor& b, double u)
{
    // The difference is taken in double, so a falling channel works too: from 200 to 100 at u =
    // 0.25 gives 175.
    auto channel = [u](uint8_t from, uint8_t to) {
        return static_cast<uint8_t>(static_cast<int>(from + (static_cast<double>(to) - from) * u));
    };
    return CColor(channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue),
                  channel(a.alpha, b.alpha));
}

}  // namespace

ProgressBar::ProgressBar(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{}

void ProgressBar::draw(CDrawContext* context)
{
    const CRect r = getViewSize();
    // An infinite value shows an empty bar, where the clamp alone would make positive infinity a
    // full one.
    const float share = std::isfinite(getValue()) ? std::clamp(getValue(), 0.f, 1.f) : 0.f;
    if (share > 0.f) {
        context->setFillColor(fillColor_);
        context->drawRect(CRect(r.left, r.top, r.left + r.getWidth() * share, r.bottom), kDrawFilled);
    }
    setDirty(false);
}

ValueMeter::ValueMeter(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    setAllowPopText(false);
}

// Repeating a value up to kBlankAbove still adds an entry, so a steady signal keeps scrolling;
// repeating a blanking value does nothing. Values from 1 to 5 count as 1: 3 is stored as 1.
void ValueMeter::setValue(float x)
{
    // A value that is no number tells nothing: the meter stays as it is.
    if (std::isnan(x) || (x == getValue() && x > kBlankAbove))
        return;
    value = x;
    setDirty();
    if (value > kBlankAbove)
        return;
    value = std::clamp(value, -1.f, 1.f);
    const double extent = isFinal_ ? getViewSize().getWidth() : getViewSize().getHeight();
    const auto length = extent >= 1. ? static_cast<size_t>(std::min(extent, 65536.)) : size_t{0};
    if (length == 0) {
        history_.clear();
        return;
    }
    // Keeps one entry a pixel along the scrolling axis. Cutting to length - 1 first drops the
    // oldest entry and makes room for the new one in front. A history that is too short is padded
    // with the new value, so the first value in a 100 pixel meter fills all 100 entries.
    history_.resize(length - 1, value);
    history_.insert(history_.begin(), value);
}

// The empty meter, drawn at rest too so the column reads as meters: its outline and, for the
// amount meter, the zero line down its middle.
void ValueMeter::drawTrack(CDrawContext& context, const CColor& colour) const
{
    CRect r = getViewSize();
    // Half a pixel inwards, the one pixel outline lies inside the view.
    r.inset(0.5, 0.5);
    context.setDrawMode(kAliasing);
    context.setLineWidth(1.);
    context.setFrameColor(colour);
    context.drawRect(r, kDrawStroked);
    if (!isFinal_)
        context.drawLine(CPoint(r.getCenter().x, r.top), CPoint(r.getCenter().x, r.bottom));
}

void ValueMeter::draw(CDrawContext* context)
{
    auto* listener = getVellListener();
    auto named = [listener](const char* name) {
        return listener ? listener->getUIColor(name) : kWhiteCColor;
    };
    drawTrack(*context, named("ValueMeterTrack"));
    context->setLineWidth(2.);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    // setValue leaves either a value of at most 1 or a blanking one above 5, so this test leaves
    // just the track while the meter is blanked.
    if (!(getValue() <= 1.f) || history_.empty())
        return;
    const CColor newest = named(isFinal_ ? "ShadeOutG1A" : "ShadeOutG0A");
    const CColor oldest = named(isFinal_ ? "ShadeOutG1B" : "ShadeOutG0B");
    const CRect r = getViewSize();
    const size_t count = history_.size();
    // One entry has no step to grade over: it takes the newest colour.
    auto colourOf = [&](size_t i) {
        return count > 1 ? blend(newest, oldest, static_cast<double>(i) / static_cast<double>(count - 1))
                         : newest;
    };
    if (isFinal_) {
        const double cy = r.top + r.getHeight() / 2.;
        for (size_t i = 0; i < count; ++i) {
            // The newest bar stands at the right end, the oldest at the left edge. Bars rise from
            // the bottom, not from the middle: in a height of 42, a value of 0 reaches 21 below
            // the top, 1 reaches 1 and -1 reaches 41.
            const double x = r.left + static_cast<double>(count - i - 1);
            context->setFrameColor(colourOf(i));
            context->drawLine(CPoint(x, r.bottom), CPoint(x, cy - (r.getHeight() - 2.) / 2. * history_[i]));
        }
    } else {
        const double cx = r.left + r.getWidth() / 2.;
        const double halfSpan = (r.getWidth() - 2.) / 2.;
        // Starts one pixel below the newest point at the same x, so even a single entry draws a
        // short line.
        CPoint previous(cx + history_[0] * halfSpan, r.top + static_cast<double>(count));
        for (size_t i = 0; i < count; ++i) {
            const CPoint point(cx + history_[i] * halfSpan, r.top + static_cast<double>(count - i - 1));
            context->setFrameColor(colourOf(i));
            context->drawLine(previous, point);
            previous = point;
        }
    }
    setDirty(false);
}

FFTDisplay::FFTDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    setAllowPopText(false);
}

void FFTDisplay::draw(CDrawContext* context)
{
    drawFFTOverlay(context, getViewSize(), getVellListener(), spectra_);
    setDirty(false);
}

CPUGraph::CPUGraph(const CRect& size) : CView(size), curve_(makeOwned<CGraphicsPath>())
{
    setMouseEnabled(false);
}

void CPUGraph::draw(CDrawContext* context)
{
    // Without a record the rate counts as 0, and the test below then keeps it from being a
    // divisor.
    const double rate = stats_ ? stats_->sampleRate.load(std::memory_order_relaxed) : 0.;
    if (!(rate > 0.))
        return;
    const CRect r = getViewSize();
    // One entry a whole pixel, at most the ring's blocks (a wider view would draw the ring's
    // oldest blocks again); a view narrower than a pixel has none and draws nothing.
    const double width = r.getWidth();
    const auto n = width >= 1. ? static_cast<int32_t>(std::min(width, double(ProcessLoad::kRingSize))) : 0;
    if (n == 0) {
        setDirty(false);
        return;
    }
    const ProcessLoad& record = stats_->processLoad;
    // Read once, so that all pixels refer to the same position while the audio thread goes on
    // writing. With an index of 1000 and 200 pixels, entries 800 to 999 are read, oldest first.
    const int32_t writeIndex = record.writeIndex();
    const double microsecondsPerFrame = 1000000. / rate;
    loads_.resize(static_cast<size_t>(n));
    double peak = 0.;
    for (int32_t i = 0; i < n; ++i) {
        const ProcessLoad::Entry entry = record.entry(writeIndex + i - n);
        // The time spent over the time the block lasts: at 48000 Hz, 480 frames last 10000
        // microseconds, so 2500 spent is a load of 0.25. An entry without frames counts as 0
        // instead of dividing by zero.
        const double load =
            entry.frames > 0 ? entry.microseconds / (microsecondsPerFrame * entry.frames) : 0.;
        loads_[static_cast<size_t>(i)] = load;
        peak = std::max(peak, load);
    }
    // Negative because y grows downwards. Up to full load the 100 % line stays at the top edge; a
    // peak of 2 in a height of 100 gives -50, which moves it to half the height and keeps the
    // curve inside.
    const double scale = -r.getHeight() / std::max(peak, 1.);
    curve_->clear();
    curve_->beginSubpath(CPoint(r.left, r.bottom + scale * loads_[0]));
    for (int32_t i = 1; i < n; ++i)
        curve_->addLine(CPoint(r.left + i, r.bottom + scale * loads_[static_cast<size_t>(i)]));

    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setFillColor(CColor(0, 0, 0, 255));
    context->drawRect(r, kDrawFilled);
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    context->setLineWidth(1.);
    context->setFrameColor(CColor(255, 0, 0, 255));
    context->drawLine(CPoint(r.left, r.bottom + scale), CPoint(r.right, r.bottom + scale));
    context->setLineWidth(0.5);
    context->setFrameColor(CColor(127, 127, 127, 255));
    context->drawLine(CPoint(r.left, r.bottom + scale * 0.5), CPoint(r.right, r.bottom + scale * 0.5));
    context->setLineWidth(2.);
    context->setFrameColor(CColor(0, 255, 0, 255));
    context->drawGraphicsPath(*curve_, CDrawContext::kPathStroked);

    char text[64];
    // The length limit cuts an extremely large number short instead of overrunning the buffer.
    std::snprintf(text, sizeof(text), "%f %%", record.averageLoad() * 100.);
    context->setFont(kSystemFont);
    context->setFontColor(kWhiteCColor);
    context->drawString(text, CPoint(r.left, r.top + 12.), true);
    setDirty(false);
}
