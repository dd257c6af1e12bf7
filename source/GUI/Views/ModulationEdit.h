#pragma once

#include "source/GUI/Views/VellControlBase.h"

#include <cstdint>
#include <functional>

// The modulation that a page shows on one of its controls (by the page's selected source), and
// the edits of that modulation made from the control itself. While the control edits one of the
// modulation's settings (its kind is 1 amount, 2 bipolar or 3 bypass) its value holds that setting
// and its own value waits in `savedValue`; the end of the edit brings it back.
struct ModulationEdit
{
    // 0 none, 1 the range of the selected source, 2 the handle only.
    int32_t mode = 0;
    float amount = 0.f;
    float out = 1.f;
    bool bipolar = false;
    bool bypassed = false;
    float savedValue = 0.f;

    // Stores the four values; the control redraws when one of them changed.
    void setDisplay(VellControlBase& control, float newAmount, float newOut, bool newBipolar,
                    bool newBypassed);
    // Stores the mode; the control redraws when it changed.
    void setMode(VellControlBase& control, int32_t newMode);
    // Whether the source modulates the parameter at all.
    bool present() const { return amount != 0.f || out != 1.f; }
    // The value the control shows as its own: the saved one during a modulation edit.
    float ownValue(const VellControlBase& control) const;

    // The control's value becomes the amount, (amount + 1) / 2, as kind 1, and the old value.
    void beginAmountEdit(VellControlBase& control);
    // The own value comes back as kind 0 and as the old value; nothing at kind 0.
    void restore(VellControlBase& control);
    // Tells the page to toggle the bypass: one edit of kind 3 with the own value.
    void sendBypassToggle(VellControlBase& control);
    // Toggles the bipolar switch and tells the page: one edit of kind 2 with 1 (bipolar) or 0.
    void sendBipolarToggle(VellControlBase& control);

    // Alt pressed or let go during a drag while the range is shown: the edit so far ends (which
    // brings the own value back), Alt begins the amount edit, and a new edit opens. True when it
    // switched; the drag then starts again from the point.
    bool switchOnAlt(VellControlBase& control, int32_t buttons);
    // Between two wheel turns: when Alt changed since `lastButtons`, the wheel edit is closed
    // (`finishWheelEdit`), an open edit ends, and with the range shown Alt begins the amount edit,
    // else the own value comes back. `lastButtons` takes the new state.
    void wheelButtons(VellControlBase& control, int32_t& lastButtons, int32_t buttons,
                      const std::function<void()>& finishWheelEdit);
};
