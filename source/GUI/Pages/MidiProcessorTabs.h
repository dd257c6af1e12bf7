// The tabs of the two MIDI processors (the clip player and the arpeggiator): each opens its page
// or area, lights while it is shown, shows the processor's MIDI activity and offers the module
// lock and the trigger octave in its context menu.
#pragma once

#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Pages/LayoutParams.h"

#include <cstdint>
#include <functional>

class MidiActivityMeter;

class MidiProcessorTabController : public NorvaSubController
{
public:
    static constexpr int32_t kLowestTriggerOctave = -3;
    static constexpr int32_t kHighestTriggerOctave = 8;

    // The activity counter: where the processor counts its current MIDI activity (null: none).
    using ActivityCounter = std::function<const int32_t*()>;

    MidiProcessorTabController(vgui::IController* parent, INorvaController* controller,
                               const vgui::UIDescription* description, vgui::IRunLoopService* runLoop,
                               const char* moduleName, vst3::ParamID watchedId, vst3::ParamID tabTag,
                               vst3::ParamID triggerOctaveId, ActivityCounter activity);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void animate() override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    // Whether the arpeggiator's page or area is the one shown.
    bool isProcessorActive();
    // "Off" for the lowest octave, else the octave's number.
    static std::string triggerOctaveName(int32_t octave);

    MidiActivityMeter* getActivityMeter() const { return activityMeter_; }
    vst3::ParamID getTabTag() const { return tabTag_; }

protected:
    int32_t plainOf(vst3::ParamID id);
    bool hasParam(vst3::ParamID id);
    // An editor parameter without a host edit.
    void setUIPlain(vst3::ParamID id, double plain);
    bool isTabButton(vgui::CView* view) const;

    const char* moduleName_;
    vst3::ParamID tabTag_;
    vst3::ParamID triggerOctaveId_;
    ActivityCounter activity_;
    MidiActivityMeter* activityMeter_ = nullptr;
};

// The clip player's tab: opens the clip player page and lights while it is shown.
class ClipPlayerTabController : public MidiProcessorTabController
{
public:
    ClipPlayerTabController(vgui::IController* parent, INorvaController* controller,
                            const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
};

// The arpeggiator's tab: shows the small arpeggiator under the synth page (or its own page) and
// lights while either is shown.
class ArpTabController : public MidiProcessorTabController
{
public:
    ArpTabController(vgui::IController* parent, INorvaController* controller,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;

private:
    // The activity the meter shows: the count of notes the arpeggiator holds.
    int32_t heldNotes_ = 0;
};
