#pragma once

#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/Views/FilterResponse.h"

class EQDisplay;

// The equaliser's page: its response graph follows the ten parameters as modulated, and while the
// graph's spectrum is switched on (remembered in an editor parameter) it shows the live spectra of
// the effect's input and output.
class FXEQController : public FXModuleSubController
{
public:
    static constexpr int32_t kParamCount = 10;
    static constexpr int32_t kUIParamShowFFT = 1001;

    FXEQController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                   const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;

    EQDisplay* getDisplay() const { return eqDisplay_; }
    bool getShowFFT() const { return showFFT_; }

private:
    void updateSpectrum();

    filter_response::SpectrumHistory spectrumHistory_;
    bool showFFT_ = false;
    EQDisplay* eqDisplay_ = nullptr;
};
