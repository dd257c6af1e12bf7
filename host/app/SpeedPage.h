// The tempo page of the engine configuration: one knob sets the tempo the host passes to the
// plug-in, which follows the knob while it turns.
#pragma once

#include "host/ui/Dialog.h"

#include <functional>

class CSpeedPage : public CPropertyPage
{
public:
    static constexpr UINT kDialogId = 152;
    static constexpr int kBpmKnob = 32805;

    CSpeedPage();

    double tempo = 120.0;  // beats per minute; set before the sheet opens, read after OK
    // Sets the engine's tempo while the knob turns.
    std::function<void(double)> tempoChanged;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnHScroll(UINT code, UINT position, CWnd* control) override;
};
