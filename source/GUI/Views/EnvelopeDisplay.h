#pragma once

// The graph editor of the four envelopes: the selected envelope as a filled curve with five
// nodes and three curve handles, the other envelopes in use behind it, a time grid, live play
// positions, modulation ranges and modulation-source drops. The page controller lays it out
// from parameter values, reads back what the user did in its listener calls and turns that into
// parameter edits.
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/VellSwitches.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The falling part J(t) of a curved segment of shape s (0.5 straight): a segment from a to b
// stands at a + (b - a) × (1 - J(t)) after the fraction t of its time.
double envelopeShapeFall(double shape, double t);
// J(1/2): where a segment's curve handle stands.
double envelopeShapeMiddle(double shape);

class EnvelopeDisplay : public VellRockerSwitch
{
public:
    static constexpr int32_t kEnvelopes = 4;
    static constexpr int32_t kNodes = 5;
    static constexpr int32_t kSamples = 65536;
    static constexpr int32_t kMaxPoints = 49152;
    // Handles: 0-4 the nodes of the selected envelope, these three its curve handles.
    static constexpr int32_t kNoHandle = -1;
    static constexpr int32_t kAttackCurve = 6;
    static constexpr int32_t kDecayCurve = 8;
    static constexpr int32_t kReleaseCurve = 9;

    // The modulation display of one handle on the parameter scale 0-1.
    struct ModRange
    {
        double from = 0.;
        double to = 0.;
        double current = 0.;
        bool operator==(const ModRange&) const = default;
    };
    // The records of the handles 6, 8, 9, 0 and 4, in this order.
    static constexpr int32_t kModRangeHandles[5] = {kAttackCurve, kDecayCurve, kReleaseCurve, 0, 4};
    using ModRanges = std::array<ModRange, 5>;

    enum Colour : int32_t
    {
        kBasicFontColor,
        kBgColorG1,
        kBgColorG2,
        kBgLinesBright,
        kBgLinesDark,
        kEndLineColor,
        kGreenColor,
        kInactiveBorderColor,
        kInactiveFillColorsA,
        kInactiveFillColorsB,
        kLfoBgLinesBright,
        kLfoLineColor,
        kLfoPointHoverBorderFill,
        kLfoPointsFillColor,
        kModulatorColor,
        kWhiteColor,
        kColourCount
    };
    // The description's names of the colours, in the order of Colour.
    static const char* const kColourNames[kColourCount];

    EnvelopeDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~EnvelopeDisplay() override;

    // Lays out one envelope from start level, attack, hold, decay, sustain level, release, end
    // level (levels 0-1, times in seconds), attack, decay and release curve (parameter values
    // 0-1) and tempo. Values that are no number or out of range are limited.
    void updateNodePositions(int32_t envelope, const double values[11]);
    // Copies the records when any differs and marks the graph stale; answers whether it copied.
    bool setNodeValues(const ModRanges& records);
    // The handle under a view-local point.
    int32_t hitTestNode(const vgui::CPoint& local) const;

    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;
    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    // The drop target's side (positions in the parent's coordinates, as drags bring them).
    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

    // The drawing steps. The grid and the curves draw on any context (view-local coordinates);
    // createBG and drawGraph render them into the cached images.
    void drawGrid(vgui::CDrawContext& context);
    void drawCurves(vgui::CDrawContext& context);
    void createBG();
    void drawGraph();
    void buildCurves();
    void computePointCount(int32_t envelope);
    void drawHandles(vgui::CDrawContext* context);
    double modulationY(int32_t handle, double value) const;

    // Attributes.
    vgui::CColor getColour(Colour which) const { return colours_[which]; }
    void setColour(Colour which, const vgui::CColor& colour);
    vgui::CBitmap* getCursorBitmap(int32_t index) const { return cursorBitmaps_[index].get(); }
    void setCursorBitmap(int32_t index, vgui::CBitmap* bitmap);
    vgui::CFontDesc* getFontA() const { return fontA_.get(); }
    void setFontA(vgui::CFontDesc* font);
    vgui::CFontDesc* getFontB() const { return fontB_.get(); }
    void setFontB(vgui::CFontDesc* font);

    // The layout and the curves.
    const vgui::CPoint& node(int32_t envelope, int32_t index) const { return nodes_[envelope][index]; }
    const vgui::CRect& nodeRect(int32_t envelope, int32_t index) const { return nodeRects_[envelope][index]; }
    const vgui::CRect& curveRect(int32_t envelope, int32_t segment) const
    {
        return curveRects_[envelope][segment];
    }
    double envelopeLength(int32_t envelope) const { return envelopeLength_[envelope]; }
    // The sampled levels of an envelope (kSamples values, index 0 not written).
    const double* samples(int32_t envelope) const { return samples_.data() + envelope * kSamples; }
    const vgui::CPoint* curvePoints(int32_t envelope) const { return points_.data() + envelope * kMaxPoints; }
    int32_t pointCount() const { return pointCount_; }
    double tempo() const { return tempo_; }
    const ModRanges& modRanges() const { return modRanges_; }
    vgui::CBitmap* backgroundImage() const { return backgroundCache_.get(); }
    vgui::CBitmap* graphImage() const { return graphCache_.get(); }
    // The selected envelope, limited to 0-3.
    int32_t selected() const;
    // The horizontal zoom, 4 when the field is not a positive number.
    double zoom() const;

    // What the page controller reads and writes.
    int32_t selectedEnvelope = 0;
    int32_t dragHandle = kNoHandle;
    int32_t hoverHandle = kNoHandle;
    std::array<bool, kEnvelopes> shownEnvelopes{true, false, false, false};
    std::array<double, kEnvelopes> timeSpan{1., 1., 1., 1.};
    std::array<double, kEnvelopes> playPositions{};
    std::array<std::array<double, kNodes>, kEnvelopes> curves;
    double timeZoom = 4.;
    bool showCurveHandles = true;
    bool fitToWidth = false;
    bool beatGrid = false;
    vgui::CPoint lastMouse;
    // The pointer (view-local) at the move being reported, and its x distance from the last one.
    vgui::CPoint dragPoint;
    double dragDeltaX = 0.;
    std::string infoText;
    int32_t infoCountdown = 0;
    int32_t dropHandle = kNoHandle;
    bool graphDirty = true;
    double graphWidth;
    double graphHeight;

private:
    vgui::CPoint toLocal(const vgui::CPoint& where) const;
    void rebuildNodeRect(int32_t envelope, int32_t index);
    void setFrameCursor(vgui::CCursorType cursor);
    vgui::CCursorType cursorFor(int32_t handle) const;
    bool isCurveHandle(int32_t handle) const;
    const vgui::CRect* handleRect(int32_t handle) const;
    void drawSelectedEnvelope(vgui::CDrawContext& context, int32_t envelope, int32_t count);
    void sampleEnvelope(int32_t envelope);
    void buildPolygon(int32_t envelope);
    void drawInfoText(vgui::CDrawContext* context);
    void drawPlayMarkers(vgui::CDrawContext* context);
    void drawModulationRanges(vgui::CDrawContext* context);
    void dragCurve(const vgui::CPoint& local, const vgui::CButtonState& buttons);
    vgui::CMouseEventResult endGesture(const vgui::CPoint& where);

    std::array<std::array<vgui::CPoint, kNodes>, kEnvelopes> nodes_;
    std::array<std::array<vgui::CRect, kNodes>, kEnvelopes> nodeRects_;
    std::array<std::array<vgui::CRect, kNodes>, kEnvelopes> curveRects_;
    std::vector<double> samples_;
    std::vector<vgui::CPoint> points_;
    int32_t pointCount_ = 1024;
    std::array<double, kEnvelopes> envelopeLength_{1., 1., 1., 1.};
    double tempo_ = 0.;
    float valueAtMouseDown_ = 0.f;
    double curveDragStartY_ = 0.;
    double curveDragStartValue_ = 0.;
    int32_t dropSource_ = -1;
    bool backgroundValid_ = false;
    double originX_ = 1.;
    double handleRadius_ = 2.5;
    double hitMargin_ = 5.5;
    vgui::CRect labelRect_;
    ModRanges modRanges_{};
    std::array<vgui::CColor, kColourCount> colours_;
    std::array<vgui::SharedPointer<vgui::CBitmap>, 3> cursorBitmaps_;
    vgui::SharedPointer<vgui::CFontDesc> fontA_;
    vgui::SharedPointer<vgui::CFontDesc> fontB_;
    vgui::SharedPointer<vgui::CBitmap> backgroundCache_;
    vgui::SharedPointer<vgui::CBitmap> graphCache_;
    vgui::SharedPointer<ViewDropTarget<EnvelopeDisplay>> target_;
};
