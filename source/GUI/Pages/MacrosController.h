// The strip of the eight macro knobs: generic titles for macros no slot uses, each knob's default
// kept in step with its parameter, the macro commands in the context menu, and knob movements
// recorded into the selected clip while the clip player records.
#pragma once

#include "source/GUI/NorvaSubController.h"

#include <cstdint>

class MacrosController : public NorvaSubController
{
public:
    static constexpr vst3::ParamID kRecordID = 408000015;
    static constexpr vst3::ParamID kSelectedClipID = 408000000;
    // Clip automation lane 130 + m is macro m; 141 is no lane.
    static constexpr int32_t kFirstMacroLane = 130;
    static constexpr int32_t kNoLane = 141;

    using NorvaSubController::NorvaSubController;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    std::string getParamTitle(int32_t tag) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

private:
    // The macro (0..7) of a knob's tag, else -1.
    static int32_t macroOfTag(int32_t tag);
    bool isRecording();
};
