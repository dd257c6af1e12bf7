/*
 * Describes a page with one knob in code and keeps the tempo on it in tenths, reporting a turn
 * through tempoChanged at once while the tempo member moves only in the data exchange.
 */
#include "host/app/SpeedPage.h"

#include "host/app/KnobWnd.h"
#include "host/midi/dialogs/DialogTemplates.h"

namespace {

DialogTemplate speedTemplate()
{
    DialogTemplate made{"Speed Setup", {160, 100}, {}};
    made.controls.push_back({ControlKind::Text, -1, "&BPM", {10, 10, 150, 20}, SS_CENTER});
    made.controls.push_back({ControlKind::Custom,
                             CSpeedPage::kBpmKnob,
                             "",
                             {50, 24, 110, 90},
                             WS_TABSTOP | CKnobWnd::kValueStyle | CKnobWnd::kFocusStyle,
                             "Knob"});
    return made;
}

}  // namespace

CSpeedPage::CSpeedPage() : CPropertyPage(registeredTemplate(kDialogId, speedTemplate)) {}

BOOL CSpeedPage::OnInitDialog()
{
    // The range 10 to 2800 stands for 1.0 to 280.0. The base class initialises last, so it finds
    // the knob already configured.
    if (auto* knob = control<CKnobWnd>(kBpmKnob)) {
        knob->precision = 1;
        knob->divisor = 10;
        knob->SetRange(10, 2800);
        knob->SetColor(RGB(0, 0, 255));
        knob->SetBitmap(146);
    }
    return CPropertyPage::OnInitDialog();
}

void CSpeedPage::DoDataExchange(CDataExchange* dx)
{
    DDX_KnobScaled(dx, kBpmKnob, tempo);
}

void CSpeedPage::OnHScroll(UINT code, UINT position, CWnd* control)
{
    CKnobWnd::OnKnobScroll(code, position, control);
    auto* knob = dynamic_cast<CKnobWnd*>(control);
    // Scrolls from other controls fail the cast or the id test, and an unset callback is skipped.
    // A knob value of 1205 is reported as 120.5.
    if (knob != nullptr && knob->GetDlgCtrlID() == kBpmKnob && tempoChanged)
        tempoChanged(knob->GetValue() / 10.0);
}
