/*
 * Turns envelope values into node positions, hit areas and curve shapes, and turns mouse and drop
 * input into listener calls. updateNodePositions places five nodes per envelope in view-local
 * pixels, and hitTestNode searches the rectangles around them, so a moved node needs
 * rebuildNodeRect. A gesture runs from onMouseDown through onMouseMoved to endGesture, with
 * dragHandle telling the listener what is being moved. A new layout clears backgroundValid_, while
 * curve, hover and modulation changes set graphDirty; draw reads both flags to decide which cached
 * image to render again.
 */
#include "source/GUI/Views/EnvelopeDisplay.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/Core/Math/CurveRamp.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Shapes this close to 0.5 take the straight-line branch, because the closed form divides by 1 - q
// * q, which is zero at q = 1.
constexpr double kStraightTolerance = 2e-6;
// Lower limit of a laid-out length. With all times at zero the last node sits at 0, and fitting to
// the width would otherwise divide by zero.
constexpr double kMinLength = 0.0001;
// Stage times beyond this many seconds are taken as this long: the layout stays finite.
constexpr double kMaxSeconds = 10000.;
// Curve drags stop at these two limits, just short of the shapes 0 and 1.
constexpr double kCurveLow = 1e-12;
constexpr double kCurveHigh = 0.999999999998;

double level01(double v)
{
    // NaN needs its own test: std::clamp would hand it back unchanged.
    return std::isnan(v) ? 0. : std::clamp(v, 0., 1.);
}

double seconds(double v)
{
    // Negative values and NaN both fail the comparison and give 0; infinity becomes kMaxSeconds.
    return v > 0. ? std::min(v, kMaxSeconds) : 0.;
}

double curve01(double v)
{
    // NaN becomes 0.5, the straight shape.
    return std::isnan(v) ? 0.5 : std::clamp(v, 0., 1.);
}

// The ratio Q of a curved shape.
double shapeRatio(double shape)
{
    const double w = curveShapeWarp(shape);
    return w / (1. - w);
}

}  // namespace

double envelopeShapeFall(double shape, double t)
{
    if (std::isnan(shape) || std::fabs(shape - 0.5) < kStraightTolerance)
        return 1. - t;
    const double q = shapeRatio(shape);
    // Runs from 1 at t = 0 to 0 at t = 1 whatever q is. With q = 0.5 the halfway value is (0.5 -
    // 0.25) / 0.75 = 1/3, with q = 2 it is (2 - 4) / -3 = 2/3.
    return (std::pow(q, 2. * t) - q * q) / (1. - q * q);
}

double envelopeShapeMiddle(double shape)
{
    if (std::isnan(shape) || std::fabs(shape - 0.5) < kStraightTolerance)
        return 0.5;
    const double q = shapeRatio(shape);
    // envelopeShapeFall at t = 0.5, where pow(q, 2t) is simply q. It reduces to q / (1 + q), which
    // is the warp value w that q was made from.
    return (q - q * q) / (1. - q * q);
}

const char* const EnvelopeDisplay::kColourNames[kColourCount] = {"basicFontColor",
                                                                 "bgColorG1",
                                                                 "bgColorG2",
                                                                 "bgLinesBright",
                                                                 "bgLinesDark",
                                                                 "endLineColor",
                                                                 "greenColor",
                                                                 "inactiveBorderColor",
                                                                 "inactiveFillColorsA",
                                                                 "inactiveFillColorsB",
                                                                 "lfoBgLinesBright",
                                                                 "lfoLineColor",
                                                                 "lfoPointHoverBorderFill",
                                                                 "lfoPointsFillColor",
                                                                 "modulatorColor",
                                                                 "whiteColor"};

EnvelopeDisplay::EnvelopeDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellRockerSwitch(size, listener, tag), graphWidth(size.getWidth() + 1.), graphHeight(size.getHeight()),
      samples_(static_cast<size_t>(kEnvelopes) * kSamples, 0.),
      points_(static_cast<size_t>(kEnvelopes) * kMaxPoints),
      target_(makeOwned<ViewDropTarget<EnvelopeDisplay>>(this))
{
    setStyle(0);
    setViewFlag(kViewFlagNoDefaultReset, true);
    colours_.fill(kWhiteCColor);
    colours_[kEndLineColor] = CColor(127, 127, 127, 255);
    for (int32_t e = 0; e < kEnvelopes; ++e) {
        // curves has no initialiser in the class, so it needs these straight shapes before
        // anything reads it.
        curves[e].fill(0.5);
        nodes_[e][0] = CPoint(originX_, 0.);
        for (int32_t i = 1; i < kNodes; ++i)
            nodes_[e][i] = CPoint(graphWidth + originX_, graphHeight);
        for (int32_t i = 0; i < kNodes; ++i)
            rebuildNodeRect(e, i);
    }
}

EnvelopeDisplay::~EnvelopeDisplay()
{
    // getDropTarget hands out shared references, so the target can outlive this view and has to
    // let go of it first.
    target_->detach();
}

int32_t EnvelopeDisplay::selected() const
{
    // selectedEnvelope is a public field that may hold anything; going through this limit keeps it
    // usable as an array index.
    return std::clamp(selectedEnvelope, 0, kEnvelopes - 1);
}

double EnvelopeDisplay::zoom() const
{
    return std::isfinite(timeZoom) && timeZoom > 0. ? timeZoom : 4.;
}

void EnvelopeDisplay::setColour(Colour which, const CColor& colour)
{
    colours_[which] = colour;
}

void EnvelopeDisplay::setCursorBitmap(int32_t index, CBitmap* bitmap)
{
    // The index is not checked and must be 0 to 2. drawPlayMarkers takes bitmap 0 for the selected
    // envelope and 1 for the others.
    cursorBitmaps_[index] = shared(bitmap);
}

void EnvelopeDisplay::setFontA(CFontDesc* font)
{
    fontA_ = shared(font);
}

void EnvelopeDisplay::setFontB(CFontDesc* font)
{
    fontB_ = shared(font);
}

void EnvelopeDisplay::rebuildNodeRect(int32_t envelope, int32_t index)
{
    // Hit testing, handle drawing and the modulation bands read this rectangle and not the node,
    // so it must be rebuilt after each change to a node.
    const CPoint& p = nodes_[envelope][index];
    const double r = handleRadius_;
    nodeRects_[envelope][index] = CRect(p.x - r, p.y - r, p.x + r, p.y + r);
}

void EnvelopeDisplay::updateNodePositions(int32_t envelope, const double values[11])
{
    if (envelope < 0 || envelope >= kEnvelopes)
        return;
    const double h = graphHeight;
    auto& n = nodes_[envelope];
    // Until the scaling below, x counts in units of 32 seconds while y is already in pixels,
    // growing downwards. Each stage starts at the x of the one before, so the order of these lines
    // matters. An attack of 8 s puts node 1 at 0.25, and at zoom 4 the scale graphWidth * 4 moves
    // it one full graph width to the right.
    n[0] = CPoint(0., (1. - level01(values[0])) * h);
    n[1] = CPoint(seconds(values[1]) / 32., 1.);
    n[2] = CPoint(n[1].x + seconds(values[2]) / 32., 1.);
    n[3] = CPoint(n[2].x + seconds(values[3]) / 32., (1. - level01(values[4])) * h + 1.);
    n[4] = CPoint(n[3].x + seconds(values[5]) / 32., (1. - level01(values[6])) * h);
    // Shapes are stored as 1 minus the parameter value; sampleEnvelope flips modulated values in
    // the same way. Segment 1, the hold, has no parameter and keeps its shape here.
    curves[envelope][0] = 1. - curve01(values[7]);
    curves[envelope][2] = 1. - curve01(values[8]);
    curves[envelope][3] = 1. - curve01(values[9]);
    // One tempo serves all envelopes, so the last one laid out sets it. At 0 the beat spacing in
    // drawGrid is infinite and no beat grid is drawn.
    tempo_ = std::isfinite(values[10]) ? values[10] : 0.;
    const double m = std::max(n[4].x, kMinLength);
    envelopeLength_[envelope] = m;
    // Fitting puts the last node at graphWidth - 4 plus the origin. Otherwise 32 / zoom() seconds
    // span the graph width.
    const double scale = fitToWidth ? (graphWidth - 4.) / m : graphWidth * zoom();
    for (auto& p : n)
        p.x = p.x * scale + originX_;
    // The grid depends on length, zoom and tempo. graphDirty is not touched here, and the curves
    // are rendered again only once it is set.
    backgroundValid_ = false;
    for (int32_t i = 0; i < kNodes; ++i)
        rebuildNodeRect(envelope, i);
}

bool EnvelopeDisplay::setNodeValues(const ModRanges& records)
{
    // An unchanged set leaves the cached graph alone. A changed one makes it stale because the
    // selected curve is sampled from the current values in these records.
    if (records == modRanges_)
        return false;
    modRanges_ = records;
    graphDirty = true;
    return true;
}

void EnvelopeDisplay::setViewSize(const CRect& rect, bool invalid)
{
    const CRect old = getViewSize();
    VellRockerSwitch::setViewSize(rect, invalid);
    graphWidth = rect.getWidth() - std::trunc(originX_) + 2.;
    graphHeight = rect.getHeight();
    // Nodes are view-local, so a plain move of the view leaves them valid.
    if (old.getWidth() == rect.getWidth() && old.getHeight() == rect.getHeight())
        return;
    // A view that had no size keeps its layout until the page lays it out again.
    if (!(old.getWidth() > 0.) || !(old.getHeight() > 0.))
        return;
    // The parameter values are not kept in the view, so nodes are stretched by the size ratio
    // until the next updateNodePositions places them exactly.
    const double sx = rect.getWidth() / old.getWidth();
    const double sy = rect.getHeight() / old.getHeight();
    for (int32_t e = 0; e < kEnvelopes; ++e) {
        for (int32_t i = 1; i < kNodes; ++i) {
            nodes_[e][i].x *= sx;
            nodes_[e][i].y *= sy;
        }
        for (int32_t i = 0; i < kNodes; ++i)
            rebuildNodeRect(e, i);
    }
}

int32_t EnvelopeDisplay::hitTestNode(const CPoint& p) const
{
    // The margin widens each 5-pixel handle to 8 pixels either side of its centre. Nodes are tried
    // before curve handles and low indices first, so with a hold of zero, where nodes 1 and 2
    // coincide, node 1 is the one found.
    const double m = hitMargin_;
    auto hits = [&](const CRect& r) {
        return r.left - m <= p.x && p.x < r.right + m && r.top - m <= p.y && p.y < r.bottom + m;
    };
    const int32_t e = selected();
    for (int32_t i = 0; i < kNodes; ++i)
        if (hits(nodeRects_[e][i]))
            return i;
    if (showCurveHandles)
        for (int32_t segment : {0, 2, 3})
            if (hits(curveRects_[e][segment]))
                return 6 + segment;
    return kNoHandle;
}

bool EnvelopeDisplay::isCurveHandle(int32_t handle) const
{
    return handle == kAttackCurve || handle == kDecayCurve || handle == kReleaseCurve;
}

const CRect* EnvelopeDisplay::handleRect(int32_t handle) const
{
    // Points into the view's own arrays for the selected envelope. Null for any number that is no
    // handle, which draw relies on when nothing is being dropped on.
    const int32_t e = selected();
    if (handle >= 0 && handle < kNodes)
        return &nodeRects_[e][handle];
    if (isCurveHandle(handle))
        return &curveRects_[e][handle - 6];
    return nullptr;
}

CPoint EnvelopeDisplay::toLocal(const CPoint& where) const
{
    return CPoint(where.x - getViewSize().left, where.y - getViewSize().top);
}

SharedPointer<IDropTarget> EnvelopeDisplay::getDropTarget()
{
    return target_;
}

DragOperation EnvelopeDisplay::dragEnter(DragEventData data)
{
    // The source is looked up once per drag and kept for dragMove and drop; -1 stands for none.
    dropSource_ = getDraggedModSource(data.drag);
    return dragMove(data);
}

DragOperation EnvelopeDisplay::dragMove(DragEventData data)
{
    int32_t h = hitTestNode(toLocal(data.pos));
    // Drops land on the handles listed in kModRangeHandles. For envelope 0 the start and end
    // levels refuse them, as they refuse level edits in cursorFor.
    const bool levelNode = (h == 0 || h == 4) && selected() != 0;
    if (!isCurveHandle(h) && !levelNode)
        h = kNoHandle;
    if (h != dropHandle) {
        dropHandle = h;
        // The drop highlight is a live overlay, so a repaint is enough and the cached graph stays
        // valid.
        setDirty();
    }
    return dropSource_ == -1 || dropHandle == kNoHandle ? DragOperation::None : DragOperation::Copy;
}

void EnvelopeDisplay::dragLeave(DragEventData)
{
    if (dropHandle != kNoHandle) {
        dropHandle = kNoHandle;
        setDirty();
    }
}

bool EnvelopeDisplay::drop(DragEventData data)
{
    bool taken = false;
    // The listener is called while dropHandle is still set, so it can read which handle was hit;
    // clearing it earlier would lose that.
    if (dropSource_ != -1 && dropHandle != kNoHandle && getVellListener())
        taken = getVellListener()->onDrop(this, data);
    dropHandle = kNoHandle;
    setDirty();
    return taken;
}

// Mouse editing.

void EnvelopeDisplay::setFrameCursor(CCursorType cursor)
{
    if (auto* frame = getFrame())
        frame->setCursor(cursor);
}

CCursorType EnvelopeDisplay::cursorFor(int32_t handle) const
{
    // Envelope 0 has fixed start and end levels: node 0 shows no edit cursor and node 4 moves in
    // time only.
    const bool levelsEditable = selected() != 0;
    switch (handle) {
    case 1:
    case 2:
        return kCursorHSize;
    case 3:
        return kCursorSizeAll;
    case 4:
        return levelsEditable ? kCursorSizeAll : kCursorHSize;
    case 0:
        return levelsEditable ? kCursorVSize : kCursorDefault;
    default:
        return isCurveHandle(handle) ? kCursorVSize : kCursorDefault;
    }
}

CMouseEventResult EnvelopeDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const CPoint local = toLocal(where);
    lastMouse = dragPoint = local;
    dragDeltaX = 0.;
    if (!buttons.isLeftButton() && !buttons.isRightButton())
        return kMouseEventNotHandled;
    valueAtMouseDown_ = getValue();
    dragHandle = hitTestNode(local);
    // Paired with the endEdit in endGesture, which tests the same dragHandle.
    if (dragHandle >= 0)
        beginEdit();
    if (isCurveHandle(dragHandle)) {
        // Curve drags are measured from this starting point and not from move to move, so
        // overshooting a limit adds up no error.
        curveDragStartY_ = local.y;
        curveDragStartValue_ = curves[selected()][dragHandle - 6];
    }
    const int32_t state = buttons;
    // An exact comparison: a further modifier or button makes it something other than a
    // Control-click.
    const bool controlClick = state == (kLButton | kControl);
    if (!controlClick && !(dragHandle != kNoHandle && buttons.isDoubleClick()))
        return kMouseEventHandled;

    // A Control-click or a double click on a handle: no drag, possibly a reset.
    const bool leftOnly = buttons.getButtonState() == kLButton;
    const bool resetGesture =
        default_value_gesture::controlClickResets() ? controlClick : leftOnly && buttons.isDoubleClick();
    // A setting decides whether Control-click or double click resets. Curve handles go straight
    // here; on a node the gesture just ends.
    if (isCurveHandle(dragHandle) && (leftOnly || controlClick) && resetGesture) {
        curves[selected()][dragHandle - 6] = 0.5;
        valueChanged();
    }
    return endGesture(where);
}

CMouseEventResult EnvelopeDisplay::endGesture(const CPoint& where)
{
    // The edit ends while dragHandle still names the handle; the valueChanged below then reports
    // that nothing is held.
    if (dragHandle >= 0)
        endEdit();
    dragHandle = hoverHandle = kNoHandle;
    setValue(0.f);
    valueChanged();
    graphDirty = true;
    setFrameCursor(kCursorDefault);
    CPoint at = where;
    // With hoverHandle cleared, this buttonless move finds the handle under the pointer afresh and
    // restores its hover state and cursor.
    return onMouseMoved(at, CButtonState());
}

void EnvelopeDisplay::dragCurve(const CPoint& local, const CButtonState& buttons)
{
    const int32_t e = selected();
    const auto& n = nodes_[e];
    const int32_t s = dragHandle - 6;
    double g = graphHeight > 0. ? (local.y - curveDragStartY_) / graphHeight : 0.;
    // Rising segments have the opposite sense. With a height of 200, dragging 40 pixels down takes
    // a shape of 0.5 to 0.3 on a falling segment and to 0.7 on a rising one.
    if (n[s + 1].y < n[s].y)
        g = -g;
    const double v = std::clamp(curveDragStartValue_ - g, kCurveLow, kCurveHigh);
    if (static_cast<int32_t>(buttons) == (kLButton | kAlt)) {
        // Every segment takes the shape, mirrored as its direction asks.
        for (int32_t j = 0; j < 4; ++j) {
            // Segments whose mean height lies in the lower half are mirrored, and rising ones are
            // mirrored again. With v = 0.3 and a height of 200, an attack from y 200 to 1 becomes
            // 0.7 and then 0.3, while a release from 101 to 200 stays at 0.7.
            double value = n[j].y + n[j + 1].y > graphHeight ? 1. - v : v;
            if (n[j + 1].y < n[j].y)
                value = 1. - value;
            curves[e][j] = value;
        }
    } else {
        curves[e][s] = v;
    }
    graphDirty = true;
}

CMouseEventResult EnvelopeDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const CPoint local = toLocal(where);
    if (!buttons.isLeftButton()) {
        const int32_t h = hitTestNode(local);
        if (h == hoverHandle)
            return kMouseEventHandled;
        hoverHandle = h;
        setFrameCursor(cursorFor(h));
        graphDirty = true;
        setDirty();
        return kMouseEventHandled;
    }
    // The value itself carries no position; it is set to differ from the one at mouse down. The
    // listener finds the movement in dragHandle, dragPoint and dragDeltaX.
    setValue(valueAtMouseDown_ == 0.f ? 1.f : 0.f);
    dragPoint = local;
    // Nodes are not moved here. They get their new place when updateNodePositions is called with
    // the edited values, whereas curve shapes change at once in dragCurve.
    if (dragHandle >= 1 && dragHandle <= 4) {
        dragDeltaX = local.x - lastMouse.x;
        rebuildNodeRect(selected(), dragHandle);
    } else if (isCurveHandle(dragHandle)) {
        dragCurve(local, buttons);
    }
    valueChanged();
    // Updated after the listener call, so during it lastMouse is still the previous position.
    lastMouse = local;
    return kMouseEventHandled;
}

CMouseEventResult EnvelopeDisplay::onMouseUp(CPoint& where, const CButtonState&)
{
    return endGesture(where);
}

CMouseEventResult EnvelopeDisplay::onMouseExited(CPoint&, const CButtonState&)
{
    if (hoverHandle >= 0) {
        setFrameCursor(kCursorDefault);
        hoverHandle = kNoHandle;
        graphDirty = true;
        setDirty();
    }
    return kMouseEventHandled;
}
