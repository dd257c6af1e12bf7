// The page of one slot of the arpeggiator's pattern strip: it shows the slot's pattern, makes it
// the active pattern or retriggers it, renames it, and carries the slot commands (copy, cut,
// paste, erase, drops of pattern files, copies and swaps between slots), each one undo step.
#pragma once

#include "source/GUI/Clips/ClipSlotCommands.h"
#include "source/GUI/Clips/ClipSlotControllerBase.h"

class ArpPlayButton;
class ControllerArpClip;
template <class Clip>
class ControllerClipBank;

namespace vgui {
class CTextLabel;
}

class ArpClipSlotController : public ClipSlotControllerBase
{
public:
    static constexpr const char* kNamePrefix = "ArpClipSlotController";
    static constexpr vst3::ParamID kActiveClipID = 112000015;
    static constexpr int32_t kShapeTag = 0;
    static constexpr int32_t kTransposeTag = 24;
    static constexpr int32_t kRateTag = 25;
    static constexpr const char* kShapeLabelName = "AlgoArpShapeLabel";
    static constexpr const char* kRateLabelName = "AlgoArpRateLabel";

    ArpClipSlotController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    ArpPlayButton* getPlayButton() const { return playButton_; }
    vgui::CTextLabel* getShapeLabel() const { return shapeLabel_; }
    vgui::CTextLabel* getRateLabel() const { return rateLabel_; }

    void copyClips() override;
    void pasteClips(int32_t start) override;
    void eraseClips() override;

private:
    std::string nameFieldText() const override;
    bool showsTranspose() const override;
    void verifyOwnView(vgui::CView* view, const vgui::UIAttributes& attributes) override;
    // The slot plays its own pattern (not a shape).
    bool playsPattern() const;
    void updateLabels();
    // The active pattern is this slot: the processor starts it again; else it becomes active.
    void selectOrRetrigger();
    void dropSelection(int32_t target, const std::vector<int32_t>& sorted) override;
    clip_slots::Context<ControllerArpClip> commandContext() const;
    ControllerClipBank<ControllerArpClip>* bank() const;
    ControllerArpClip* clip() const;

    ArpPlayButton* playButton_ = nullptr;
    vgui::CTextLabel* shapeLabel_ = nullptr;
    vgui::CTextLabel* rateLabel_ = nullptr;
};
