#pragma once

#include "source/GUI/Keyboards/TriggerKeySlots.h"
#include "source/GUI/NorvaSubController.h"

#include <memory>

class ClipTriggerKeyboard;

// The page of the clip player's trigger keys: a key starts or stops its slot's clip (Shift
// restarts a playing one, Alt marks the start), chooses or clears a span-mode slot as the
// span-keyboard clip, and ends a recording from the recorded slot's key. The keys follow the
// slots' play states, content and span modes, the span-keyboard clip and the recorded slot.
class ClipPlayerKeysController : public NorvaSubController
{
public:
    ClipPlayerKeysController(vgui::IController* parent, INorvaController* controller,
                             const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ClipPlayerKeysController() override;

    void valueChanged(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

    ClipTriggerKeyboard* getKeyboard() const { return keyboard_; }

private:
    void trigger(int32_t slot);
    void sendClipEvent(int32_t slot, bool start);
    // The recorded slot while recording is armed, else -1.
    int32_t recordingSlot();
    void clearSpanClip();

    ClipTriggerKeyboard* keyboard_ = nullptr;
    std::unique_ptr<TriggerKeySlots> slots_;
    // Off while the constructor reads the parameters: only later changes clear the span clip.
    bool following_ = false;
};
