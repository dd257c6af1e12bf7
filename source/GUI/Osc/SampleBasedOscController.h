#pragma once

#include "source/Controller/Menus/MenuData.h"
#include "source/GUI/Osc/WarpOscController.h"
#include "source/GUI/Views/SampleDisplay.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class OscSample;
class VellOptionMenu;

// What the page reads of the sample edits of the oscillator's loaded sample ("SampleEdit").
struct SampleEditParams
{
    int64_t head = -1;
    int64_t tail = -1;
    double gain = -1.0;
    int64_t fadeEdges = -1;
    bool reversed = false;

    // Whether the processor answered with values.
    bool valid() const { return head != -1 && tail != -1 && gain != -1.0 && fadeEdges != -1; }
};

// The page part shared by the oscillator types that play a loaded sample: the sample display's
// gestures become marker edits with undo, its context menu (animation, zoom, snap, fades,
// normalize, reverse, trim, slicing), sample edits through the processor, slices and their
// clip, the modulated marker positions, the loop crossfade preview and "Save Sample with
// Slices...".
class SampleBasedOscControllerBase : public WarpOscControllerBase, public SampleDisplayDragListener
{
public:
    static constexpr int32_t kMarkerCount = 4;
    static constexpr int32_t kMaxFadeSteps = 8;
    static constexpr uint64_t kMaxEmbedBytes = 67108864;
    static constexpr vst3::ParamID kSelectedClipId = 408000000;

    SampleBasedOscControllerBase(vgui::IController* parent, INorvaController* controller, OscTypeId type,
                                 const char* moduleType, int32_t slot, const vgui::UIDescription* description,
                                 vgui::IRunLoopService* runLoop, const WarpMenuTable& table);

    // The parameter ids of the slot (-1 for a slot above 4).
    struct Ids
    {
        std::array<vst3::ParamID, kMarkerCount> markers{};
        vst3::ParamID reverse, loopMode, loopStartLink, linkLoopLength, showMarkerAnimations, zoomToStartEnd,
            snapMode, sliceMode, playToEnd, threshold, rootNote, playSingleSlice, autoSync;
    };
    const Ids& ids() const { return ids_; }
    SampleDisplay* getSampleDisplay() const { return display_; }

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    vgui::DragOperation fileDragOperation(vgui::CControl* control, vgui::DragEventData data) override;
    vgui::DragOperation modSourceDragOperation(vgui::CControl* control, vgui::DragEventData data) override;
    void onFileMenuPrePopup(const std::string& currentPath) override;
    bool isContentEmbeddable() const override;
    bool isContentEmbedded() const override;
    bool checkContentFiles(bool embed) override;
    // The type's file list, then the wavetables as a submenu; picks and steps reach the list that
    // holds the file.
    int32_t populateFileMenu() override;
    bool getPathForMenuItem(vgui::COptionMenu* itemMenu, int32_t index, std::string& path) override;
    bool selectAdjacentFile(int32_t direction, std::string& path) override;
    // Snapshots of the whole oscillator: its state, or its file with the sample edits, markers,
    // slices, slice mode and the auto-synced clip.
    std::function<void()> makeUndoLambda() override;
    std::function<void()> makeUndoLambdaFromPath(const std::string& path, bool embed) override;
    vgui::COptionMenu* getWavetableSubmenu() const { return wavetableSubmenu_; }

    // The sample the page shows (null for none), the live start position (negative for none)
    // and the push of the sample into the view.
    // The slot's published sample by default.
    virtual std::shared_ptr<const OscSample> getSample() const;
    virtual double getLiveStartPosition() const { return -1.0; }
    virtual void refreshDisplayFromSample() = 0;
    virtual bool isSlicingUnavailable() const { return false; }

    // The view's first binding: the sample, then every parameter it shows.
    void initDisplay();
    // The fraction of the loop shown as crossfade (0 hides it).
    void showLoopCrossfade(double amount);
    int32_t getSliceMode();
    // Asks the processor for the sample's edits; false when it has none.
    bool getSampleEditParams(SampleEditParams& out);
    void setSliceMode(int32_t mode);
    void setRootNote(double normalized);
    void toggleAutoSyncSlicing();
    void syncSlicesToClip(bool keepAutomation);
    void pushSlicesToClip(bool keepAutomation);
    // Cuts the sample to start..end as one undo step; nothing when the whole is kept.
    void trim();
    bool isAutoSyncOn();
    // The items of the view's menu, added to `menu`.
    void fillDisplayMenu(VellOptionMenu* menu);
    void addSlicingEnabledMenuItems(VellOptionMenu* menu);

protected:
    // The slot's published sample in the view: its frames (kept alive by the view) and rate.
    void showPublishedSample();
    // The content label from the published sample's name and load error.
    void createPublishedContentLabel();
    // Fills the content menu with the files of the published sample's kind; false for another menu.
    bool prepareContentMenu(vgui::COptionMenu* menu);
    // Binds the view (markers shown) and pushes everything into it.
    void bindDisplay(SampleDisplay* view);
    std::function<void()> makeClipUndoLambda();
    double normalizedOf(vst3::ParamID id) const;
    void sendSlices(const std::vector<double>& slices) const;
    void addSliceUndo(const std::vector<double>& before, const std::vector<double>& after);

private:
    void markerValueChanged(int32_t target, double value);
    void pushMarkers(int32_t changedMarker, double changedValue);
    void pushLoopLinks();
    void refreshAnimation();

    // Wraps a restore: auto-sync off while it and then the clip snapshot (taken now, when slicing
    // syncs to a clip) run, and back on afterwards.
    std::function<void()> withAutoSyncPaused(std::function<void()> restore);

    Ids ids_;
    SampleDisplay* display_ = nullptr;
    vst3::IPtr<MenuData> wavetableMenu_;
    vgui::SharedPointer<VellOptionMenu> wavetableSubmenu_;
    std::array<bool, kMarkerCount> editBegun_{};
    std::function<void()> clipUndoSnapshot_;
    std::vector<double> slicesAtEditStart_;
    std::function<void(const SampleEditParams&)> sampleEditReply_;
};

// The page template over the type's state and its display class.
template <class State, class Display>
class SampleBasedOscController : public SampleBasedOscControllerBase
{
public:
    SampleBasedOscController(vgui::IController* parent, INorvaController* controller, OscTypeId type,
                             const char* moduleType, int32_t slot, const vgui::UIDescription* description,
                             vgui::IRunLoopService* runLoop)
        : SampleBasedOscControllerBase(parent, controller, type, moduleType, slot, description, runLoop,
                                       warpMenuTable<State>())
    {}
    Display* getDisplay() const { return static_cast<Display*>(getSampleDisplay()); }
};
