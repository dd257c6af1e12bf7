#pragma once

#include "source/GUI/NorvaSubController.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class NorvaEditor;
class ZoneEditorDisplay;

namespace vgui {
class CFrame;
}

// The page of the zone editor overlay: binds the display's six rows (the sub oscillator, the
// three main oscillators, the noise and the arpeggiator) to their key or velocity ranges and the
// fold and warp switches to their parameters, switches between key and velocity ranges, shows
// and hides the overlay, resets every range as one undo step, lights the played notes with the
// published velocity and offers typed entry of a key range.
class ZoneEditorController : public NorvaSubController
{
public:
    static constexpr int32_t kNumRows = 6;
    static constexpr vst3::ParamID kOpenID = 470000000;
    static constexpr vst3::ParamID kCloseID = 470000001;
    static constexpr vst3::ParamID kSelectedZoneID = 470000002;

    // The parameters of a row: key low, key high, velocity low, velocity high, fold and warp
    // (0 for the arpeggiator's, which has no warp).
    struct RowParams
    {
        vst3::ParamID keyLow, keyHigh, velocityLow, velocityHigh, fold, warp;
    };
    static RowParams rowParams(int32_t row);
    // Every zone parameter in reset order: slots 0..4 (37..42), then the arpeggiator's 18..22.
    static std::vector<vst3::ParamID> allZoneParams();

    ZoneEditorController(vgui::IController* parent, INorvaController* controller,
                         const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    void showPopText(vgui::CControl* control) override;

    void updateZoneDisplay();
    // All 35 zone parameters to their defaults, as one undo step.
    void resetZones();

    int32_t getMode() const { return mode_; }
    vgui::CView* getOverlay() const { return overlay_; }
    ZoneEditorDisplay* getDisplay() const { return display_; }
    const std::vector<vgui::CControl*>& getSwitches() const { return switches_; }

private:
    // The ids the display's row edits, low and high, in the current mode.
    std::pair<vst3::ParamID, vst3::ParamID> rangeIds(int32_t row) const;
    // The editor the page belongs to (its parent, else the editor of the frame).
    NorvaEditor* ownEditor(vgui::CFrame* frame) const;
    // Begins or ends the edits of the ends named by the display's edge flags.
    void bracketDisplayEdit(bool begin);

    vgui::CView* overlay_ = nullptr;
    ZoneEditorDisplay* display_ = nullptr;
    vgui::CControl* resetButton_ = nullptr;
    std::vector<vgui::CControl*> switches_;
    std::function<void()> pendingText_;
    int32_t mode_ = 0;
};
