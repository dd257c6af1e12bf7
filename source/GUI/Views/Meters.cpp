#include "source/GUI/Views/Meters.h"

#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// The colour a share u (0..1) of the way from a to b, each channel truncated.
CColor blend(const CColor& a, const CColor& b, double u)
{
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
    history_.resize(length - 1, value);
    history_.insert(history_.begin(), value);
}

void ValueMeter::draw(CDrawContext* context)
{
    context->setLineWidth(2.);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    if (!(getValue() <= 1.f) || history_.empty())
        return;
    auto* listener = getVellListener();
    auto named = [listener](const char* name) {
        return listener ? listener->getUIColor(name) : kWhiteCColor;
    };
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
            const double x = r.left + static_cast<double>(count - i - 1);
            context->setFrameColor(colourOf(i));
            context->drawLine(CPoint(x, r.bottom), CPoint(x, cy - (r.getHeight() - 2.) / 2. * history_[i]));
        }
    } else {
        const double cx = r.left + r.getWidth() / 2.;
        const double halfSpan = (r.getWidth() - 2.) / 2.;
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
