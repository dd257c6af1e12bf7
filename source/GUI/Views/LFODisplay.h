#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/GUI/Views/LFODisplayBase.h"
#include "source/GUI/Views/VellSwitches.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <array>
#include <cstdint>
#include <vector>

// The view in which a point curve is drawn and edited: the shape of an LFO, the curves of the
// shared curve editor and, display only, the mod slots' thumbnails. It keeps a working copy of the
// points in view pixels (points 0..numPoints; in LFO mode the last one closes the shape at point
// 0's height), renders it into a table of 65,536 values and tells its owner of every change
// through the control listener: the value carries the kind of change (1 or 0 while dragging, 2.5
// at the end of a selection move, 100 when the loopback point changed) and the pseudo tags -1000
// and -1001 report an inserted or removed point index. Owners read the curve back with
// `getCurveData`; the display sends no messages and keeps no undo history.
class LFODisplay : public VellRockerSwitch, public LFODisplayBase
{
public:
    static constexpr int32_t kSlots = 481;
    static constexpr int32_t kTableSize = 65536;
    static constexpr int32_t kHandleBase = 481;  // `clicked`/`hovered` of segment j's handle: 481 + j
    static constexpr int32_t kNoLoopback = 480;
    static constexpr int32_t kInsertedTag = -1000;
    static constexpr int32_t kRemovedTag = -1001;
    static constexpr float kLoopbackValue = 100.f;
    static constexpr float kSelectionMovedValue = 2.5f;
    static constexpr int32_t kWeightColors = 586;
    static constexpr double kMinBend = 1e-12;
    static constexpr double kMaxBend = 0.999999999998;

    enum Mode : int32_t
    {
        kCurveEditor = 0,
        kLFO = 1,
        kDisplayOnly = 2
    };
    enum Tool : int32_t
    {
        kNoTool = 0,
        kFlat = 1,
        kRampUp = 2,
        kRampDown = 3
    };

    using SelectionEntry = LFOSelectionEntry;

    LFODisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~LFODisplay() override;

    // Fields the owner writes directly (it marks the view dirty itself).
    int32_t mode = kCurveEditor;
    bool thumbnail = false;
    int32_t activeIndex = 0;
    int32_t maxSegments = 479;
    int32_t gridX = 8;
    int32_t gridY = 8;
    Tool leftClickTool = kNoTool;
    Tool shiftTool = kFlat;
    double handleRadius = 2.5;
    double hitMargin = 5.5;
    double handleLineWidth = 1.;
    double curveLineWidth = 1.5;
    double gridLineWidth = 1.;
    double smoothing = 1.;
    double phaseMarker = -1.;
    double inputMarkerA = -1.;
    double inputMarkerB = -1.;
    std::array<float, 16> busValues{};
    const std::vector<LFOPointModAssignment>* pointMods = nullptr;

    // Loading and reading back. Null data does nothing; counts and coordinates from outside are
    // brought into range (non-finite coordinates count as 0).
    void setCurveData(const LFOCurveData* data);
    void setLFOCurve(int32_t lfo, const LFOCurveData* data, int32_t lfoMode);
    void showLoopbackForMode(const LFOCurveData* data, int32_t lfoMode);
    void getCurveData(LFOCurveData& out) const;
    // Renders `curveTable` and the handle squares, after point modulation when asked.
    void updateCurveTable(bool applyModulation);
    void removeSelectedPoints();
    // The hit test of a click at a frame position: what is clicked and hovered, as a mouse down
    // there would find it.
    void hitTestAt(vgui::CPoint framePosition);
    // The grid changed: the background and the graph are drawn again.
    void gridChanged();
    void setPlayPosition(double phase, bool show);
    // Computes the modulated copy of the curve from `pointMods` and `busValues`; with a context,
    // draws the overlays of every assignment that applied.
    void applyPointModulation(vgui::CDrawContext* context);

    // Point editing (the pseudo tags go to the owner).
    bool insertPoint(int32_t k, vgui::CPoint p);
    bool removePoint(int32_t k);

    // LFODisplayBase
    std::pair<std::vector<int32_t>, std::vector<int32_t>> getModulationTargets() override;
    int32_t getHoveredIndex() override;
    int32_t getDropTargetKind() override { return dropTargetKind_; }

    // Views
    void draw(vgui::CDrawContext* context) override;
    // The two cached images' content, drawn with the origin at the view's top-left corner.
    void drawBackgroundImage(vgui::CDrawContext& context);
    void drawGraphImage(vgui::CDrawContext& context);
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    // Not clamped: the value carries the kind of change.
    void setValue(float value) override;

    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

    // State, read by owners and tests.
    int32_t getNumPoints() const { return numPoints_; }
    vgui::CPoint getPoint(int32_t i) const { return points_[clampSlot(i)]; }
    double getCurve(int32_t j) const { return curves_[clampSlot(j)]; }
    vgui::CRect getPointRect(int32_t i) const { return pointRects_[clampSlot(i)]; }
    vgui::CRect getHandleRect(int32_t j) const { return handleRects_[clampSlot(j)]; }
    vgui::CPoint getModPoint(int32_t i) const { return modPoints_[clampSlot(i)]; }
    const double* getCurveTable() const { return curveTable_.data(); }
    int32_t getLoopbackPoint() const { return loopbackPoint_; }
    int32_t getClicked() const { return clicked_; }
    int32_t getHovered() const { return hovered_; }
    int32_t getLastHoveredPoint() const { return lastHoveredPoint_; }
    const std::vector<SelectionEntry>& getSelection() const { return selection_; }
    bool isSelectionActive() const { return selectionActive_; }
    bool isRubberBandRunning() const { return rubberBand_; }
    vgui::CRect getSelectRect() const { return selectRect_; }
    bool isGraphDirty() const { return graphDirty_; }
    bool usesModulated() const { return useModulated_; }
    bool isDropHover() const { return dropHover_; }
    bool isHoverLocked() const { return hoverLock_; }
    int32_t getCursorShown() const { return cursorShown_; }
    double getPlayPhase() const { return playPhase_; }
    double getGraphLeft() const { return graphLeft_; }
    const std::vector<vgui::CPoint>& getColumnSamples() const { return columnSamples_; }
    vgui::CColor getSmoothLineColor() const { return smoothLineColor_; }
    void setSmoothLineColor(vgui::CColor color) { smoothLineColor_ = color; }
    // The falling fraction of a segment of that bend at its middle (0.5 when straight).
    static double middleFall(double bend);
    // The grid spacing of the major lines for a division count.
    static int32_t majorSpacing(int32_t divisions);

private:
    static int32_t clampSlot(int32_t i) { return i < 0 ? 0 : (i >= kSlots ? kSlots - 1 : i); }
    vgui::CColor skinColor(const char* name) const;
    bool hasArea() const { return width_ > 0. && height_ > 0.; }
    vgui::CPoint toView(const vgui::CPoint& where) const;
    void loadPoints(const LFOCurveData& data, int32_t count);
    void updatePointRect(int32_t k);
    void refreshPointRects();
    void sendTag(int32_t tag, int32_t index);
    void notifyListener();
    bool pointHit(int32_t i, const vgui::CPoint& p) const;
    // The element under a view position: the highest point hit, else a handle; -1 for none.
    int32_t elementAt(const vgui::CPoint& p) const;
    void findClickedElement(const vgui::CPoint& p);
    void updateHover(const vgui::CPoint& p);
    bool isResetGesture(const vgui::CButtonState& buttons) const;
    Tool activeTool(const vgui::CButtonState& buttons) const;
    void softSelect(const vgui::CPoint& p);
    void groupMove(vgui::CPoint p, int32_t key);
    void orderPoints();
    void dragElement(const vgui::CPoint& p, int32_t key);
    void paint(vgui::CPoint p, int32_t key, Tool tool);
    void updateCursor(int32_t modifiers);
    void resetDragState();
    bool addSelection(double weight, int32_t index);
    vgui::CRect modulationLabelRect(int32_t point, int32_t target) const;
    void drawPoints(vgui::CDrawContext& context);
    // True when one of the boxes holds the pointer.
    bool drawDropBoxes(vgui::CDrawContext& context, int32_t i);
    void drawBoxLabel(vgui::CDrawContext& context, const vgui::CRect& rect, const char* text);
    void drawInputMarker(vgui::CDrawContext& context, double v);
    void drawSmoothedCurve(vgui::CDrawContext& context);
    void drawOverlay(vgui::CDrawContext& context, const LFOPointModView& a, vgui::CPoint before,
                     double modulatedCurve);

    std::array<vgui::CPoint, kSlots> points_{};
    std::array<vgui::CRect, kSlots> pointRects_{};
    std::array<double, kSlots> curves_{};
    std::array<vgui::CRect, kSlots> handleRects_{};
    std::array<vgui::CPoint, kSlots> modPoints_{};
    std::array<double, kSlots> modCurves_{};
    // Normalized copies handed to the table renderer.
    std::array<double, kSlots> tableX_{};
    std::array<double, kSlots> tableY_{};
    bool useModulated_ = false;
    std::vector<double> curveTable_;
    int32_t numPoints_ = 1;
    int32_t clicked_ = -1;
    int32_t hovered_ = -1;
    int32_t lastHoveredPoint_ = -1;
    std::vector<SelectionEntry> selection_;
    vgui::CPoint lastMouse_{55., 55.};
    vgui::CPoint pressAnchor_;
    vgui::CPoint hitAnchor_;
    vgui::CRect selectRect_;
    bool rubberBand_ = false;
    bool selectionActive_ = false;
    bool groupMoved_ = false;
    float valueAtDown_ = 0.f;
    double dragStartY_ = 0.;
    double dragStartCurve_ = 0.;
    int32_t cursorShown_ = 0;
    int32_t dropTargetKind_ = kDropNothing;
    double playPhase_ = -1.;
    int32_t loopbackPoint_ = kNoLoopback;
    double width_ = 0.;
    double height_ = 0.;
    int32_t intWidth_ = 0;
    double graphLeft_ = 0.;
    double graphTop_ = 0.;
    bool graphDirty_ = false;
    bool dropHover_ = false;
    vgui::DragOperation dragOperation_ = vgui::DragOperation::None;
    vgui::CPoint lastDragPos_;
    bool hoverLock_ = false;
    vgui::CRect hoverLockRect_;
    std::vector<vgui::CPoint> columnSamples_;
    std::array<vgui::CColor, kWeightColors> weightColors_{};
    vgui::CColor smoothLineColor_;
    bool backgroundReady_ = false;
    vgui::SharedPointer<vgui::CBitmap> backgroundImage_;
    vgui::SharedPointer<vgui::CBitmap> graphImage_;
    vgui::SharedPointer<ViewDropTarget<LFODisplay>> dropTarget_;
};
