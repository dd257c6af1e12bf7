// The page controller of a piano roll's frame: binds the ruler, the marker bar, the scrollbar,
// the grid-division display and the info box to the current clip; turns marker drags into region
// edits (one undo step a drag, the region sent at most once a second while it runs); keeps the
// grid-division display and its menu; scrolls with the scroll parameters; and on each tick marks
// the rows that sound at the play position and scrolls marker drags held past the bar's edges.
#pragma once

#include "source/GUI/PianoRoll/PianoRollControllerBase.h"

#include <optional>
#include <string>

class PianoRollInfoText;
class PianoRollMarkerBar;
class PianoRollScrollbar;
class PianoRollTimeline;
class SimpleDraggableParamDisplay;

class PianoRollController : public virtual PianoRollControllerBase
{
public:
    static constexpr uint64_t kRegionSendIntervalMs = 1000;
    static constexpr int32_t kAutoScrollTicks = 4;
    static constexpr double kAutoScrollStep = 0.25;

    PianoRollController();

    // Makes the region offset the clip's new start (one undo step).
    virtual void wrapClip() = 0;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

    void updateGridLabel();
    // The grid division's label: "-off-", "1/16", "1/16T" ...
    static std::string gridLabel(bool snap, int32_t division);
    // "start - end" of the clip's time selection in bar.beat.step; empty without one.
    static std::string selectionText(ControllerClipBase& clip);

    vgui::CView* getContainer() const { return container_; }
    PianoRollScrollbar* getScrollbar() const { return scrollbar_; }
    PianoRollTimeline* getTimeline() const { return timeline_; }
    PianoRollMarkerBar* getMarkerBar() const { return markerBar_; }
    SimpleDraggableParamDisplay* getGridDisplay() const { return gridDisplay_; }
    PianoRollInfoText* getInfoText() const { return infoText_; }
    bool isRegionSendPending() const { return regionSendTime_.has_value(); }

protected:
    // The selected clip shown everywhere again.
    void refresh();
    void refreshInfoText();
    // The region of the clip as one undo step made from a finished drag.
    void addRegionDragStep(ControllerClipBase* clip);
    vgui::COptionMenu* createGridMenu();
    uint64_t now() const;

    vgui::CView* container_ = nullptr;

private:
    void dragMarker();
    // The scrollbar's thumb follows the view start moved elsewhere (the ruler, the wheel).
    void followScroll(ControllerClipBase& clip);
    void autoScrollMarker();

    PianoRollScrollbar* scrollbar_ = nullptr;
    PianoRollTimeline* timeline_ = nullptr;
    PianoRollMarkerBar* markerBar_ = nullptr;
    SimpleDraggableParamDisplay* gridDisplay_ = nullptr;
    PianoRollInfoText* infoText_ = nullptr;
    double savedRegionStart_ = -1.0;
    double savedRegionEnd_ = -1.0;
    double savedRegionOffset_ = -1.0;
    std::optional<uint64_t> regionSendTime_;
    int32_t savedGridDivision_ = 4;
};
