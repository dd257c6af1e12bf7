#pragma once

#include "source/GUI/FX/FXModuleSubController.h"

class CompMeter;
class VellKickButton;

// The compressor's page: its meter gets every parameter and, each refresh, the processor's levels,
// thresholds, gain reduction and clip report (which it clears); the meter's drags edit the
// parameter under the pointer and modulation sources dropped on it are assigned there. A cover
// hides the band controls while the compressor is single-band; the below-ratio knob shows only in
// multiband mode.
class FXCompressorController : public FXModuleSubController
{
public:
    FXCompressorController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                           const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    void animate() override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    CompMeter* getMeter() const { return compMeter_; }
    VellKickButton* getMultibandBlackout() const { return multibandBlackout_; }
    vgui::CControl* getRatioBelowControl() const { return ratioBelowControl_; }

    // A level as the meter shows it: dB, or −999 for 0 and values that are no number.
    static float meterDb(float level);

private:
    bool isMeterEdit(vgui::CControl* control) const;

    CompMeter* compMeter_ = nullptr;
    VellKickButton* multibandBlackout_ = nullptr;
    vgui::CControl* ratioBelowControl_ = nullptr;
};
