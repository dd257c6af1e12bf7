#pragma once

#include "source/GUI/Views/VellControl.h"

#include <vector>

// A bar filled from the left over its value's share of the width (its range is 0 to 1).
class ProgressBar : public VellControl
{
public:
    ProgressBar(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    const vgui::CColor& getFillColor() const { return fillColor_; }
    void setFillColor(const vgui::CColor& color) { fillColor_ = color; }

    void draw(vgui::CDrawContext* context) override;

private:
    vgui::CColor fillColor_{vgui::kWhiteCColor};
};

// A scrolling history of a value in -1..1, newest first: a trace running upwards, or ("isFinal")
// a bar graph running to the right, graded from the newest colour to the oldest. A value above 5
// blanks it without touching the history.
class ValueMeter : public VellControl
{
public:
    // Values above this blank the meter.
    static constexpr float kBlankAbove = 5.f;

    ValueMeter(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    bool getIsFinal() const { return isFinal_; }
    void setIsFinal(bool state) { isFinal_ = state; }
    const std::vector<float>& getHistory() const { return history_; }

    void setValue(float value) override;
    void draw(vgui::CDrawContext* context) override;

private:
    bool isFinal_ = false;
    std::vector<float> history_;
};
