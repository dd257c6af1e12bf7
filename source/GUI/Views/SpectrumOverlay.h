#pragma once

#include "sdk/gui/base/CRect.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <array>
#include <vector>

namespace vgui {
class CDrawContext;
}
class IVellControlListener;

// Two live spectra in dB, channel 0 and channel 1, of equal length. A channel whose first value is
// at or below kNoSpectrumData has none.
using SpectrumPair = std::array<std::vector<float>, 2>;
constexpr float kNoSpectrumData = -1000.f;

// The curve of one spectrum in `rect`: 33.01596 dB one pixel below the top edge, each dB lower by
// 0.007125 of the height; the values after the first are averaged in pairs, one point per pair.
// Values that are no number, or beyond ±10,000 dB, are taken as that limit (far outside the view).
vgui::SharedPointer<vgui::CGraphicsPath> spectrumCurve(const vgui::CRect& rect,
                                                       const std::vector<float>& spectrum);

// Strokes channel 1 then channel 0 over `rect` in the named colours "WVF_WavePlotColorB" and
// "WVF_WavePlotColorA" of `colours` (opaque white without one) at half their alpha. Nothing unless
// both channels have the same length of at least two values.
void drawFFTOverlay(vgui::CDrawContext* context, const vgui::CRect& rect, IVellControlListener* colours,
                    const SpectrumPair& spectra);
