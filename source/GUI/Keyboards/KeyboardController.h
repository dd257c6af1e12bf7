#pragma once

#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "source/GUI/NorvaSubController.h"

#include <array>
#include <cstdint>

class PianoKeyboard;

namespace vgui {
class CKickButton;
}

// The page of the keyboard panel's playing keyboard: what is played with the mouse goes to the
// processor as "NoteFromGUI"; the notes the processor reports sounding light up for at least
// 16 ms; the keys of the pitch quantizer's key and scale are marked and the clip and arp trigger
// octaves shaded. It gives the global transposition display its Shift (whole octaves) and Alt
// (the quantizer's key moves along) gestures, records the transposition into the selected clip
// while the clip player records, and opens the zone editor from the "OscMapping" button.
class KeyboardController : public NorvaSubController
{
public:
    static constexpr int32_t kTransposeTag = 16;
    static constexpr uint64_t kMinLitMs = 16;

    KeyboardController(vgui::IController* parent, INorvaController* controller,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~KeyboardController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;

    void updateScaleHighlight();
    void updateTriggerOctaves();

    PianoKeyboard* getKeyboard() const { return keyboard_; }
    vgui::CKickButton* getZoneEditorButton() const { return zoneButton_; }
    bool hasReleaseTimer(int32_t note) const;

protected:
    // Whether the clip player records (its record parameter exactly 1).
    bool isRecordingTransposition();

private:
    void playFromKeyboard();
    void showNote(int32_t note, int64_t state);
    void releaseTimer(int32_t note);
    void applyTransposeGestures(vgui::CControl* control);

    PianoKeyboard* keyboard_ = nullptr;
    vgui::CKickButton* zoneButton_ = nullptr;
    vgui::IRunLoopService* runLoop_;
    std::array<uint64_t, 128> noteOnTimes_{};
    std::array<vgui::SharedPointer<vgui::CVSTGUITimer>, 128> releaseTimers_;
};
