#pragma once

#include "sdk/gui/animation/Animator.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/frame/FrameInterfaces.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Pages/LayoutParams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BitmapTextParamDisp;
class CPUGraph;
class DraggableParamDisplay;
class MidiOutputDisplay;
class MidiOutputDisplayData;
class VellVuMeter;

// The page of the editor's frame and of everything that is no module page: the page switches
// (editor page, main area, upper and lower synth page), the expand button, the voicing panel
// (poly count, mono, voice count text), the MIDI output display and its scroll speed, the level
// meters, the load graph and the resize corner. It takes preset files and packs dropped anywhere
// on the frame and switches pages with Alt and a digit.
class GlobalController : public NorvaSubController, public vgui::IKeyboardHook
{
public:
    // Editor parameters.
    static constexpr vst3::ParamID kResizeID = 459000001;
    static constexpr int32_t kResizeTag = 459000002;
    static constexpr vst3::ParamID kShowSwingInPianoRollID = 459000008;
    static constexpr vst3::ParamID kScrollSpeedID = 459000010;
    static constexpr int32_t kFirstMeterTag = 438000009;
    static constexpr int32_t kNumMeterPairs = 12;
    static constexpr vst3::ParamID kVoiceCountDisplayID = 445000041;
    static constexpr vst3::ParamID kLFOEditorCloseID = 445000049;
    static constexpr vst3::ParamID kLockPolyID = 430000017;
    // Global parameter indices (the page's tags).
    static constexpr int32_t kMasterVolumeTag = 0;
    static constexpr int32_t kModWheelTag = 8;
    static constexpr int32_t kMonoTag = 10;
    static constexpr int32_t kSwingTag = 14;
    static constexpr int32_t kSwingDivTag = 15;
    static constexpr int32_t kPolyCountTag = 21;
    static constexpr int32_t kLimitSameNoteTag = 32;
    static constexpr int32_t kVoicePriorityTag = 33;
    // Oscillator parameters: enable of A, B, C, noise, sub; unison and type of A, B, C.
    static constexpr vst3::ParamID kOscEnableID = 1000000;
    static constexpr vst3::ParamID kOscUnisonID = 1000024;
    static constexpr vst3::ParamID kOscTypeID = 101000033;
    static constexpr vst3::ParamID kMaxGrainsID = 203000024;
    static constexpr int32_t kNumOscillators = 5;
    static constexpr int32_t kNumMainOscillators = 3;
    static constexpr int32_t kGranularType = 3;
    // The voice filter page, and no upper page (the preset browser or another editor page covers
    // it).
    static constexpr int32_t kFilterUpperPage = 5;
    static constexpr int32_t kNoUpperPage = 6;
    // The MIDI output display's step per scroll speed.
    static constexpr uint32_t kScrollStepsMs[] = {96, 32, 8};
    static constexpr const char* kMidiOutAnimationName = "MidiOutputDisplayAnimation";

    GlobalController(vgui::IController* parent, INorvaController* controller,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~GlobalController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event, vgui::CFrame* frame) override;

    // The hover view follows a drag at this frame position.
    void updateHoverFromDrag(const vgui::CPoint& where);
    // A drag passing over the frame (data in the frame container's coordinates, `where` in the
    // frame's): the hover view follows it, and the modulation-source page shows the page of a
    // dragged source.
    void followDrag(const vgui::CPoint& where, vgui::DragEventData data);

    // "%3i  / %3i": the voices and grains sounding against the most the settings allow.
    static std::string voiceCountText(int32_t sounding, int32_t capacityUsed);
    // A meter's shown value for the processor's level of pair `pair` (tall: at least 100 px high,
    // or any pair but the two main ones).
    static float meterValue(float level, int32_t pair, bool tall);
    // The meter groups the processor computes for a page, main area and upper page.
    static int32_t meteringFlags(int32_t page, int32_t mainArea, int32_t upperPage);

    const std::string& getVoiceText() const { return voiceText_; }
    const std::vector<VellVuMeter*>& getMeters() const { return meters_; }
    int32_t getLastUpperPage() const { return lastUpperPage_; }

private:
    void updateMainArea();
    void updateExpandButton();
    void updateMeteringFlags();
    void updateVoiceCountDisplay();
    std::string formatMasterVolume(float value);
    // Editor parameters: their plain value and a change without a host edit.
    int32_t plainOf(vst3::ParamID id);
    void setUIPlain(vst3::ParamID id, double plain);
    // Runs after the frame's current event (at once outside one).
    void afterEvent(std::function<void()> function);
    vgui::CFrame* findFrame() const;
    void restartMidiOutAnimation(int32_t speed);
    void rebindModWheelProxy();

    vgui::CControl* pageSelector_ = nullptr;
    vgui::CControl* polyBlackout_ = nullptr;
    vgui::CControl* expandButton_ = nullptr;
    BitmapTextParamDisp* polyCountDisplay_ = nullptr;
    BitmapTextParamDisp* voiceCountDisplay_ = nullptr;
    DraggableParamDisplay* masterVolumeDisplay_ = nullptr;
    vgui::CControl* swingDivControl_ = nullptr;
    MidiOutputDisplay* midiOutputDisplay_ = nullptr;
    std::vector<VellVuMeter*> meters_;
    CPUGraph* cpuGraph_ = nullptr;
    std::array<bool, kNumOscillators> oscEnabled_{};
    std::array<int32_t, kNumMainOscillators> oscType_{};
    std::array<int32_t, kNumMainOscillators> oscUnison_{};
    std::string voiceText_;
    bool mono_ = false;
    int32_t polyCount_ = 0;
    int32_t lastUpperPage_ = 0;
};

// The frame's own drop target: preset files and packs (".zip", ".NorvaPreset", ".NorvaPack",
// ".fxp") dropped where no view takes them are loaded or installed; everything else goes to the
// frame container's own target.
class GlobalDropTarget : public vgui::IDropTarget
{
public:
    GlobalDropTarget(GlobalController* page, vgui::CView* container,
                     vgui::SharedPointer<vgui::IDropTarget> inner);

    vgui::DragOperation onDragEnter(vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::DragEventData data) override;
    void onDragLeave(vgui::DragEventData data) override;
    bool onDrop(vgui::DragEventData data) override;

    // Whether a path names a preset or a pack.
    static bool isPresetOrPack(const std::string& path);

private:
    void followHover(vgui::DragEventData data);

    GlobalController* page_;
    vgui::CView* container_;
    vgui::SharedPointer<vgui::IDropTarget> inner_;
    bool acceptedFile_ = false;
};

// The upper page selector's drop target: a dragged modulation source or file switches to the page
// under the pointer, so the drag can go on to a control of that page. It takes no drop.
class PageSelectorDropTarget : public vgui::DropTargetAdapter
{
public:
    PageSelectorDropTarget(vst3::Parameter* parameter, vgui::CControl* selector,
                           INorvaController* controller);

    vgui::DragOperation onDragMove(vgui::DragEventData data) override;

private:
    vst3::Parameter* parameter_;
    vgui::CControl* selector_;
    INorvaController* controller_;
};

// Steps the MIDI output display's notes once per tick of its timing function.
class MidiOutputDisplayAnimation : public vgui::Animation::IAnimationTarget
{
public:
    explicit MidiOutputDisplayAnimation(MidiOutputDisplayData* data) : data_(data) {}

    void animationStart(vgui::CView*, vgui::IdStringPtr) override {}
    void animationTick(vgui::CView*, vgui::IdStringPtr, float) override;
    void animationFinished(vgui::CView*, vgui::IdStringPtr, bool) override {}

private:
    MidiOutputDisplayData* data_;
};
