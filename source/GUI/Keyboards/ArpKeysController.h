#pragma once

#include "source/GUI/Keyboards/KeyboardController.h"
#include "source/GUI/Keyboards/TriggerKeySlots.h"

#include <memory>

class ClipTriggerKeyboard;

// The page of the arpeggiator's trigger keys: a key makes its pattern the active one, or, with
// Shift on the active pattern's key, restarts it. The keys follow the patterns' play states and
// content (notes, lane points, or a mode other than "Pattern").
class ArpKeysController : public KeyboardController
{
public:
    static constexpr vst3::ParamID kFirstShapeID = 113000000;

    ArpKeysController(vgui::IController* parent, INorvaController* controller,
                      const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ArpKeysController() override;

    void valueChanged(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

    ClipTriggerKeyboard* getTriggerKeyboard() const { return triggerKeyboard_; }

private:
    ClipTriggerKeyboard* triggerKeyboard_ = nullptr;
    std::unique_ptr<TriggerKeySlots> slots_;
};
