/*
 * Draws one vertical line per voice over the button's background bitmap. draw gives the voices
 * evenly spaced positions from -1 to 1, bends them with spread, scales them by detune and takes
 * each line's length from heightFactor. isMiddleVoice drives both the colour and the height
 * formula, so the two agree.
 */
#include "source/GUI/Osc/UnisonOverview.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"

#include <cmath>
#include <cstdlib>

using namespace vgui;

UnisonOverview::UnisonOverview(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellOnOffButton(size, listener, tag)
{}

double UnisonOverview::spread(int32_t mode, double a)
{
    switch (mode) {
    case 0:
        return a;
    case 1:
        // The factor is 1 / tan(1), so the outermost voices at -1 and 1 stay there.
        return std::tan(a) * 0.64209261593;
    case 2:
        return std::abs(a) * a;
    case 3:
        return std::sin(a * 1.5707963267948966);
    case 4: {
        // r runs from 0 to 255/256 and takes the sign of a, so a voice stays on its own side.
        const double r = (std::rand() % 256) / 256.;
        return a < 0. ? -r : r;
    }
    default:
        return 0.;
    }
}

bool UnisonOverview::isMiddleVoice(int32_t i, int32_t count)
{
    // Count 7 gives voice 3; count 8 gives voices 3 and 4.
    return i == count / 2 || (count % 2 == 0 && i == count / 2 - 1);
}

float UnisonOverview::heightFactor(int32_t i, int32_t count, float blend)
{
    const float b2 = blend * blend;
    if (count < 3)
        return 0.7079460024833679f;
    // From blend 0 to 1 a middle voice falls from 0.998 to 0.444, while a side voice goes from
    // 0.044 to 0.591.
    if (isMiddleVoice(i, count))
        return 0.99785f - b2 * 0.55366f;
    return static_cast<float>((1.2841 - b2 * 0.73764) * b2 + 0.04437199980020523);
}

void UnisonOverview::draw(CDrawContext* context)
{
    CBitmap* bitmap = getBackground();
    if (!getMouseEnabled() && getDisabledBackground())
        bitmap = getDisabledBackground();
    const CRect r = getViewSize();
    if (bitmap)
        bitmap->draw(context, r, CPoint(), 1.f);
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setLineWidth(1.4);
    const auto cx = static_cast<float>(r.left + r.getWidth() * 0.5);
    const auto h = static_cast<float>((r.getWidth() - 2.) * 0.5);
    const auto d = static_cast<float>(r.getHeight() - 2.);
    const auto b = static_cast<float>(r.bottom);
    IVellControlListener* listener = getVellListener();
    const CColor middle = listener ? listener->getUIColor("YellowHilight") : CColor(255, 255, 255, 255);
    const CColor side = listener ? listener->getUIColor("WVF_WavePlotColorA") : CColor(255, 255, 255, 255);
    for (int32_t i = 0; i < voiceCount; ++i) {
        context->setFrameColor(isMiddleVoice(i, voiceCount) ? middle : side);
        const float e = heightFactor(i, voiceCount, blend);
        // Five voices give -1, -0.5, 0, 0.5 and 1; a single voice avoids the division by zero.
        const double a = voiceCount > 1 ? 2. * i / (voiceCount - 1) - 1. : 0.;
        // A voice at the centre bypasses spread, since mode 4 would move it at random.
        const double s = (a == 0. || voiceCount == 1) ? 0. : spread(detuneMode, a);
        const auto x = static_cast<float>(cx + (h * detune) * s);
        context->drawLine(CPoint(x, b), CPoint(x, b - (e * d + 2.f)));
    }
    setDirty(false);
}
