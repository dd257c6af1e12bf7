#pragma once

// The sample view of the granular page: the X/Y sample display with the grains the engine plays
// over it, each a translucent window-shaped envelope over its extent in the sample (mirrored about
// the centre line) and a line at its play position as high as its level.
#include "source/GUI/Osc/XYSampleDisplay.h"

#include <cstdint>

struct GrainDisplayRecord;

class GranularDisplay : public XYSampleDisplay
{
public:
    static constexpr int32_t kMaxGrains = 256;
    // The alpha with which the envelopes' offscreen image is laid over the view.
    static constexpr float kEnvelopeAlpha = 64.f / 255.f;

    GranularDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // The records to draw (not owned; read while drawing only) and how many of them; counts
    // outside 0..256 are brought into it. Redraws unless there were and are no grains.
    void setGrains(int32_t count, const GrainDisplayRecord* records);
    // The reciprocal of the length grain positions are fractions of; redraws on a change.
    void setFrameScale(double scale);
    void setWindowShape(int32_t shape);
    int32_t getGrainCount() const { return grainCount_; }
    double getFrameScale() const { return frameScale_; }
    int32_t getWindowShape() const { return windowShape_; }

    void draw(vgui::CDrawContext* context) override;
    // Every envelope, in the view's own coordinates (0, 0 at its top left), as the offscreen image
    // the view lays over itself holds them.
    void drawEnvelopes(vgui::CDrawContext& context);

private:
    // The sample fraction of one grain position unit and the pixels of one sample fraction.
    double positionScale() const;
    double pixelsPerFraction() const;
    void drawGrainLines(vgui::CDrawContext* context);

    const GrainDisplayRecord* grains_ = nullptr;
    int32_t grainCount_ = 0;
    double frameScale_ = 1.0;
    int32_t windowShape_ = 0;
};
