#pragma once

#include "sdk/gui/views/CView.h"
#include "source/DSP/Effects/VellDist.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class IVellControlListener;
struct LFOCurveData;

// The distortion page's square graph: the effect's transfer curve (output against input from -1
// to 1) for the page's mode, drive, stage count and wet mix, computed by running a ramp through
// the effect's own shaping code, over a scrolling history of the effect's input level drawn as 32
// horizontal bars.
class DistDisplay : public vgui::CView
{
public:
    static constexpr int32_t kHistoryBars = 32;
    static constexpr float kOverdriveStageGain = 0.9886f;

    DistDisplay(const vgui::CRect& size, IVellControlListener* listener);
    ~DistDisplay() override;

    void draw(vgui::CDrawContext* context) override;

    // Shapes the first `count` values in place as the effect's mode does at a settled drive
    // (0..1): Overdrive runs `stages` gain-and-limit rounds, Downsample holds values for up to
    // 2 ms of the module's rate, every other mode is the effect's shaping routine.
    static void computeTransferCurve(VellDist& module, float* values, int32_t mode, float drive,
                                     int32_t count, int32_t stages);
    // The curve as drawn at a scale: one value per device pixel across the width.
    std::vector<float> transferCurve(double scale);
    // A curve of the processor's into X-Shaper table 0 (A) or 1 (B); its point count is brought
    // into range first.
    void setShaperCurve(int32_t table, LFOCurveData curve);

    int32_t mode = 0;
    int32_t stages = 1;
    float drive = 0.5f;
    float wet = 1.f;
    float level = 0.f;
    std::array<float, kHistoryBars> history{};

private:
    vgui::CColor colour(const char* name) const;
    IVellControlListener* listener_;
    std::unique_ptr<VellDist> shaper_;
};
