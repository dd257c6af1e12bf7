#pragma once

#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <utility>

class VellAdvancedOptionMenu;

// The page of the pitch quantizer's key and scale in the keyboard panel: it fills the scale
// menu, steps through the scales with the wheel, swaps between the relative major and minor,
// runs note learning (the processor collects the notes played; the page then picks the first key
// and scale that hold them), records key and scale changes into the selected clip while the clip
// player records, and ends learning when the key or scale is set by hand.
class PitchQuantizerController : public NorvaSubController
{
public:
    PitchQuantizerController(vgui::IController* parent, INorvaController* controller,
                             const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;

    // Key (0 off, 1..12 "C".."B") and scale as one undo step; nothing when both are current.
    void setKeyAndScale(int32_t key, int32_t scale);
    // The relative major (or minor) of the current key and scale, when the scale is a mode of the
    // major scale.
    void swapKeyMode(bool toMinor);
    // The key and scale the learned notes (128 bytes, non-zero for a played note) give.
    static std::pair<int32_t, int32_t> keyAndScaleOfNotes(const uint8_t* notes);

    VellAdvancedOptionMenu* getScaleMenu() const { return scaleMenu_; }
    vgui::CView* getScaleOverlay() const { return scaleOverlay_; }

private:
    bool isRecording();
    int32_t currentKey();
    int32_t currentScale();
    void stopLearning(bool assign);
    void chooseScale(int32_t scale);
    void addSwapItems(vgui::COptionMenu* menu, int32_t& position);
    void addLearningItems(vgui::COptionMenu* menu, int32_t& position);

    VellAdvancedOptionMenu* scaleMenu_ = nullptr;
    vgui::CView* scaleOverlay_ = nullptr;
};
