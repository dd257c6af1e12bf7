/*
 * Lends a control's single value to its modulation settings by switching the control's kind.
 * Starting an amount edit parks the own value in `savedValue`, and `restore` puts it back, so a
 * restore has to come before the next start or an amount would be parked as the own value. The Alt
 * handlers close the running edit before they swap values.
 */
#include "source/GUI/Views/ModulationEdit.h"

#include "sdk/gui/base/CButtonState.h"

void ModulationEdit::setDisplay(VellControlBase& control, float newAmount, float newOut, bool newBipolar,
                                bool newBypassed)
{
    if (newAmount != amount || newOut != out || newBipolar != bipolar || newBypassed != bypassed)
        control.getOwner()->setDirty();
    amount = newAmount;
    out = newOut;
    bipolar = newBipolar;
    bypassed = newBypassed;
}

void ModulationEdit::setMode(VellControlBase& control, int32_t newMode)
{
    if (newMode != mode)
        control.getOwner()->setDirty();
    mode = newMode;
}

float ModulationEdit::ownValue(const VellControlBase& control) const
{
    return control.getKind() != 0 ? savedValue : control.getOwner()->getValue();
}

void ModulationEdit::beginAmountEdit(VellControlBase& control)
{
    auto* owner = control.getOwner();
    savedValue = owner->getValue();
    control.setKind(1);
    // Maps the amount from -1..1 to 0..1: an amount of -0.5 becomes 0.25, and no modulation sits
    // at 0.5.
    owner->setValue((amount + 1.f) / 2.f);
    owner->setOldValue(owner->getValue());
}

void ModulationEdit::restore(VellControlBase& control)
{
    // At kind 0 the saved value may be stale, and writing it would overwrite the current one.
    if (control.getKind() == 0)
        return;
    auto* owner = control.getOwner();
    control.setKind(0);
    owner->setValue(savedValue);
    owner->setOldValue(owner->getValue());
}

void ModulationEdit::sendBypassToggle(VellControlBase& control)
{
    auto* owner = control.getOwner();
    savedValue = owner->getValue();
    owner->setOldValue(savedValue);
    control.sendAsKind(3);
}

void ModulationEdit::sendBipolarToggle(VellControlBase& control)
{
    auto* owner = control.getOwner();
    // Flips first, so the value sent is the new state: switching from unipolar to bipolar sends 1.
    bipolar = !bipolar;
    savedValue = owner->getValue();
    control.setKind(2);
    owner->setValue(bipolar ? 1.f : 0.f);
    owner->setOldValue(owner->getValue());
    control.sendAsKind(2);
    owner->invalid();
}

bool ModulationEdit::switchOnAlt(VellControlBase& control, int32_t buttons)
{
    const bool alt = (buttons & vgui::kAlt) != 0;
    // Only a mismatch between Alt and kind 0 or 1 switches; kinds 2 and 3 are left alone.
    if (mode != 1 || !((alt && control.getKind() == 0) || (!alt && control.getKind() == 1)))
        return false;
    auto* owner = control.getOwner();
    // The edit ends while the amount or own value it was changing is still in place; only then are
    // the values swapped.
    owner->endEdit();
    restore(control);
    if (alt)
        beginAmountEdit(control);
    if (auto* listener = control.getVellListener())
        listener->showTooltip(owner);
    owner->beginEdit();
    return true;
}

void ModulationEdit::wheelButtons(VellControlBase& control, int32_t& lastButtons, int32_t buttons,
                                  const std::function<void()>& finishWheelEdit)
{
    // The XOR leaves the bits that changed, so other buttons merely update `lastButtons`.
    if (buttons != lastButtons && ((buttons ^ lastButtons) & vgui::kAlt)) {
        finishWheelEdit();
        auto* owner = control.getOwner();
        if (owner->isEditing())
            owner->endEdit();
        if (mode == 1 && (buttons & vgui::kAlt))
            beginAmountEdit(control);
        else
            restore(control);
    }
    lastButtons = buttons;
}
