#pragma once

#include "source/GUI/Views/VellControl.h"

#include <cstdint>

// The oscillator page's picture of its unison: one vertical line per voice, spread sideways by
// the detune in the pattern of the detune mode, the middle voice or voices highlighted, the line
// heights following the blend. Otherwise an on/off button.
class UnisonOverview : public VellOnOffButton
{
public:
    UnisonOverview(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // The sideways spread of a voice at position a (-1..1) in a detune mode (0 for an unknown
    // mode; the random mode draws a new spread at every call).
    static double spread(int32_t mode, double a);
    // The height factor of voice i of `count` at the blend.
    static float heightFactor(int32_t i, int32_t count, float blend);
    static bool isMiddleVoice(int32_t i, int32_t count);

    void draw(vgui::CDrawContext* context) override;

    int32_t voiceCount = 1;
    int32_t detuneMode = 0;
    float detune = 0.f;
    float blend = 0.f;
};
