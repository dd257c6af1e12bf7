/*
 * Holds a clamped level and draws that many bars upwards from the bottom edge, asking for a redraw
 * only when the level or colour is set anew.
 */
#include "source/GUI/Views/MidiActivityMeter.h"

#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

MidiActivityMeter::MidiActivityMeter(const CRect& size) : CView(size)
{
    setMouseEnabled(false);
}

bool MidiActivityMeter::setLevel(int32_t level)
{
    level = std::clamp(level, 0, kMaxLevel);
    if (level == level_)
        return false;
    level_ = level;
    invalid();
    return true;
}

void MidiActivityMeter::draw(CDrawContext* context)
{
    if (level_ > 0) {
        const CRect r = getViewSize();
        const double barHeight = r.getHeight() / kMaxLevel;
        // Rounded once and then moved by whole pixels, so the bars stay equal: in a height of 80
        // each rectangle is 9 tall and the next starts 10 higher.
        CRect bar(std::round(r.left), std::round(r.bottom - barHeight + 1.), std::round(r.right),
                  std::round(r.bottom));
        context->setLineWidth(1.);
        context->setFrameColor(color_);
        context->setFillColor(color_);
        for (int32_t n = 0; n < level_; ++n) {
            context->drawRect(bar, kDrawFilledAndStroked);
            bar.offset(0., -(bar.getHeight() + 1.));
        }
    }
    setDirty(false);
}
