#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/GUI/Views/LFODisplayBase.h"
#include "source/GUI/Views/PixelLayer.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <cstdint>
#include <vector>

// The view in which the figure of a path LFO is drawn: points joined by straight or bent segments
// (closed or open), with the position of the running LFO on top. It edits the owner's path in
// place, reports every change as the control's value change, and the pseudo tags -1000 and -1001
// with the index of an inserted or removed point. A path point (x, y), both 0..1, is drawn at
// (x·width, (1 − y)·height).
class LFOPathDisplay : public VellControl, public LFODisplayBase
{
public:
    static constexpr int32_t kHandleBase = 65536;  // `hovered`/`clicked` of segment j's handle
    static constexpr int32_t kInsertedTag = -1000;
    static constexpr int32_t kRemovedTag = -1001;

    enum DragMode : int32_t
    {
        kNormal = 0,
        kRubberBand = 1,
        kSoftSelection = 2
    };

    using SelectionEntry = LFOSelectionEntry;

    LFOPathDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~LFOPathDisplay() override;

    // The owner's paths (the edited one and the one as it sounds) and assignments; not owned.
    LFOPathData* path = nullptr;
    LFOPathData* shownPath = nullptr;
    const std::vector<LFOPointModAssignment>* pointMods = nullptr;
    double startPosition = -1.;
    int32_t gridX = 8;
    int32_t gridY = 8;
    double handleRadius = 2.5;
    double hitMargin = 5.5;
    double curveLineWidth = 1.5;
    double gridLineWidth = 1.;

    void setPlayPosition(double t, bool show);
    double getPlayPosition() const { return playPosition_; }
    void removePoint(int32_t k);
    // The element under a view position: point i, segment handle 65,536 + j, or -1.
    int32_t hitTest(const vgui::CPoint& p) const;
    // The pixel position of point i of a path, and of position t along a path.
    vgui::CPoint pixelOf(const LFOPathData& data, int32_t i) const;
    vgui::CPoint pixelAt(const LFOPathData& data, double t) const;
    // The line drawn for the shown path, in view pixels: bent segments in pieces, straight runs in
    // one.
    std::vector<vgui::CPoint> shownLine() const;

    // LFODisplayBase
    std::pair<std::vector<int32_t>, std::vector<int32_t>> getModulationTargets() override;
    int32_t getHoveredIndex() override;
    int32_t getDropTargetKind() override { return dropTargetKind_; }

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;

    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

    int32_t getHovered() const { return hovered_; }
    int32_t getClicked() const { return clicked_; }
    int32_t getDragMode() const { return dragMode_; }
    const std::vector<SelectionEntry>& getSelection() const { return selection_; }
    vgui::CRect getSelectRect() const { return selectRect_; }
    vgui::CRect getXBox() const { return xBox_; }
    vgui::CRect getYBox() const { return yBox_; }

    // The view attributes.
    vgui::CBitmap* getPlaybackPosBitmap() const { return playbackPosBitmap_; }
    void setPlaybackPosBitmap(vgui::CBitmap* bitmap) { playbackPosBitmap_ = vgui::shared(bitmap); }
    vgui::CColor dragTargetFrameColor = vgui::kWhiteCColor;
    vgui::CColor gridlineMajorColor = vgui::kWhiteCColor;
    vgui::CColor gridlineMinorColor = vgui::kWhiteCColor;
    vgui::CColor lineColor = vgui::kWhiteCColor;
    vgui::CColor modulatorColor = vgui::kWhiteCColor;
    vgui::CColor pointColor = vgui::kWhiteCColor;
    vgui::CColor pointHoverBorderFillColor = vgui::kWhiteCColor;
    vgui::CColor selectionFillColor = vgui::kWhiteCColor;
    vgui::CColor selectionFrameColor = vgui::kWhiteCColor;
    vgui::CColor startPositionColor = vgui::kWhiteCColor;
    vgui::CColor textColor = vgui::kWhiteCColor;
    vgui::CColor textShadowColor = vgui::kWhiteCColor;

private:
    bool usable() const;
    int32_t pointCount() const;
    int32_t segmentCount() const;
    vgui::CPoint toView(const vgui::CPoint& where) const;
    vgui::CRect handleSquare(int32_t j) const;
    void moveElement(const vgui::CPoint& q, bool snap);
    void changed();
    void placeBoxes(const vgui::CPoint& point);
    void drawGrid(vgui::CDrawContext& context);
    // The view's area and `reach` around it, where a layer's drawing may land.
    vgui::CRect layerArea(double reach) const;
    void drawPath(vgui::CDrawContext& context);
    void drawMarks(vgui::CDrawContext& context);
    void drawModulation(vgui::CDrawContext& context);
    void drawPoints(vgui::CDrawContext& context);
    void drawHandles(vgui::CDrawContext& context);

    double playPosition_ = -1.;
    int32_t hovered_ = -1;
    int32_t clicked_ = -1;
    vgui::CPoint pressAnchor_;
    double dragStartCurve_ = 0.5;
    int32_t dragMode_ = kNormal;
    vgui::CRect selectRect_;
    std::vector<SelectionEntry> selection_;
    bool selectionMoved_ = false;
    int32_t dropTargetKind_ = kDropNothing;
    vgui::CRect xBox_;
    vgui::CRect yBox_;
    vgui::SharedPointer<vgui::CBitmap> playbackPosBitmap_;
    vgui::SharedPointer<ViewDropTarget<LFOPathDisplay>> dropTarget_;
    PixelLayer pathLayer_;
    PixelLayer marksLayer_;
};
