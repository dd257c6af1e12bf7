// The page of a strip of twelve clip slots: it knows the slot views, moves the keyboard focus
// with the page's selected slot and leaves only that slot selected when the strip is built. The
// MIDI strip also makes a clip whose span keyboard mode is on the span keyboard's clip.
#pragma once

#include "source/GUI/NorvaSubController.h"

#include <array>
#include <cstdint>

class ClipSelection;

class ClipSlotContainerController : public NorvaSubController
{
public:
    static constexpr int32_t kNumSlots = 12;
    static constexpr vst3::ParamID kSelectedClipID = 408000000;
    static constexpr vst3::ParamID kActiveArpClipID = 112000015;
    static constexpr vst3::ParamID kSpanKeyboardClipID = 110000006;
    static constexpr const char* kMidiStripName = "MidiClipSlotContainerController";
    static constexpr const char* kArpStripName = "ArpClipSlotContainerController";

    ClipSlotContainerController(vgui::IController* parent, INorvaController* controller,
                                const vgui::UIDescription* description, vgui::IRunLoopService* runLoop,
                                vst3::ParamID followedId, ClipSelection* selection, bool spanKeyboardRule);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;

    // The slot views by slot; a slot page enters its view and clears it when the view goes.
    void setSlotView(int32_t slot, vgui::CView* view);
    vgui::CView* getSlotView(int32_t slot) const;
    vgui::CViewContainer* getStripView() const { return strip_; }

    // A clip slot whose span keyboard mode is on becomes the span keyboard's clip (a sticky clip
    // of another slot is dropped); with the mode off the span keyboard plays no clip unless a
    // sticky clip is set.
    static void applySpanKeyboardRule(INorvaController& controller, int32_t slot);

    // The strip of a factory name that the parent page makes, or null.
    static ClipSlotContainerController* find(vgui::IController* parent, const char* name);

private:
    int32_t followedSlot() const;

    vst3::ParamID followedId_;
    ClipSelection* selection_;
    bool spanKeyboardRule_;
    vgui::CViewContainer* strip_ = nullptr;
    std::array<vgui::CView*, kNumSlots> slotViews_{};
};

class MidiClipSlotContainerController : public ClipSlotContainerController
{
public:
    MidiClipSlotContainerController(vgui::IController* parent, INorvaController* controller,
                                    const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
};

class ArpClipSlotContainerController : public ClipSlotContainerController
{
public:
    ArpClipSlotContainerController(vgui::IController* parent, INorvaController* controller,
                                   const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
};
