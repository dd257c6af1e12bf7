// The page of one slot of the clip player's strip: it shows the slot's clip, starts and stops it,
// and carries the slot commands (rename, copy, cut, paste, erase, merge, preview clip, dropped
// files, moves, swaps and copies between slots, and drags out of the editor as MIDI files), each
// change one undo step.
#pragma once

#include "source/GUI/Clips/ClipSlotCommands.h"
#include "source/GUI/Clips/ClipSlotControllerBase.h"

class ClipPlayButton;
class ControllerMidiClip;
class ControllerMidiClipBank;

class MidiClipSlotController : public ClipSlotControllerBase
{
public:
    static constexpr const char* kNamePrefix = "ClipSlotController";
    static constexpr vst3::ParamID kSelectedClipID = 408000000;
    static constexpr vst3::ParamID kRecordID = 408000015;
    static constexpr vst3::ParamID kPreviewClipID = 408000022;
    static constexpr vst3::ParamID kClipPlayerEnabledID = 10000000;
    static constexpr int32_t kSpanKeyboardModeTag = 6;
    static constexpr int32_t kTransposeTag = 7;
    static constexpr int32_t kTransposeDisplayTag = kTransposeTag;
    static constexpr const char* kSelectedOverlayName = "SelectedOverlay";

    MidiClipSlotController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                           const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    ClipPlayButton* getPlayButton() const { return playButton_; }
    vgui::CView* getSelectedOverlay() const { return selectedOverlay_; }

    // The slot commands.
    void sendClipStart();
    void sendClipStop();
    void copyClips() override;
    void pasteClips(int32_t start) override;
    void eraseClips() override;
    void mergeClips();
    void moveClips(int32_t target, const std::vector<int32_t>& slots);
    void swapClips(int32_t a, int32_t b);
    void stopClipRecording();

private:
    std::string nameFieldText() const override;
    void verifyOwnView(vgui::CView* view, const vgui::UIAttributes& attributes) override;
    void handleCommand(int32_t command);
    // The selected slot collapses to the page's current slot.
    void collapseSelection();
    void dropSelection(int32_t target, const std::vector<int32_t>& sorted) override;
    // The selected slots' clips written as MIDI files and dragged out of the editor.
    void dragOut() override;
    clip_slots::Context<ControllerMidiClip> commandContext() const;
    ControllerMidiClipBank* bank() const;
    ControllerMidiClip* clip() const;

    ClipPlayButton* playButton_ = nullptr;
    vgui::CView* selectedOverlay_ = nullptr;
};
