/*
 * Shows a filter curve with draggable poles and zeros and lets the user edit them by mouse,
 * through an info box and by typed numbers. Edits go straight into the VellFilterPZData given to
 * setPointData; the control's own value holds no position and serves only to announce a change.
 * Handles below kNumSections are poles and the others zeros, so the remainder by kNumSections
 * gives the section. hoveredHandle selects the section of the info box and the text entry,
 * draggedHandle the point being moved. A drag begins an edit on mouse down, writes the data on
 * each move and ends the edit on mouse up, while the text entry reports through the control
 * listener methods at the end.
 */
#include "source/GUI/Views/PZEditorGraph.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vgui;

namespace {

// The axis: 8 Hz times 2500 to the power of the position; 1 / ln 2500.
constexpr double kLowestHz = 8.;
// Equals kLowestHz * kAxisSpan, the frequency at position 1, so these constants and
// kInverseLogSpan must change together.
constexpr double kHighestHz = 20000.;
constexpr double kAxisSpan = 2500.;
constexpr double kInverseLogSpan = 0.12781110931766573;
// The dB guides: k * 0.15 of the height from the middle for 6, 12 and 18 dB.
constexpr double kGuideStep = 0.15;
constexpr int32_t kGuideDb = 6;
constexpr uint8_t kGuideLabelAlpha = 140;
constexpr uint8_t kBypassAlpha = 64;
constexpr uint8_t kInfoFillAlpha = 100;
constexpr double kInfoRadius = 5.;
constexpr double kInfoGap = 8.;
// Counted from the box's place below the pole, so it has to exceed the box height plus the gap for
// the box to clear the pole.
constexpr double kInfoAboveShift = 64.;
constexpr double kMenuOffset = 21.;
constexpr double kFreeMarker = 2.5;
constexpr CColor kFreeLineColour{127, 127, 127, 255};
constexpr CColor kFreeMarkerColour{255, 0, 0, 255};

bool isFree(const VellFilterPZData& set, int32_t section)
{
    return set.types[section] == VellFilterPZData::kFree;
}

// The number at the start of the text; false when there is none or it is not finite.
bool readNumber(const std::string& text, double& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double read = std::strtod(start, &end);
    // Text behind the number is ignored, so "440 Hz" reads as 440. On failure `value` stays
    // untouched.
    if (end == start || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

}  // namespace

PZEditorGraph::PZEditorGraph(const CRect& size, IVellControlListener* listener, int32_t tag)
    : FilterDisplay(size, listener, tag)
{
    // The range has to include 0 and -1, the two values flipValue switches between.
    setMin(-1.f);
    setMax(1.f);
    setValue(0.f);
}

PZEditorGraph::~PZEditorGraph()
{
    // The listener goes first, so that removing the entry cannot call back into a view under
    // destruction. The parent gives up the reference it was handed in openTextEntry, and forget()
    // drops the one this view has held since creating the entry.
    if (textEntry_) {
        textEntry_->setListener(nullptr);
        if (auto* parent = textEntry_->getParentView())
            if (auto* container = parent->asViewContainer())
                container->removeView(textEntry_, true);
        textEntry_->forget();
    }
}

// The data is neither copied nor deleted here, so it must stay alive until another pointer or null
// is set. Null also clears both handles, since they would have no point to refer to.
void PZEditorGraph::setPointData(VellFilterPZData* data)
{
    if (pointData_ == data)
        return;
    pointData_ = data;
    if (!data) {
        hoveredHandle = -1;
        draggedHandle = -1;
    }
    setDirty(true);
    invalid();
}

// The inverse of the logarithm in applyText: position 0.5 gives 8 * 50 = 400 Hz.
double PZEditorGraph::frequencyOf(double position)
{
    return kLowestHz * std::pow(kAxisSpan, position);
}

// A pole's height is measured from the bottom and a zero's from the top, so a mirrored zero with
// qz = 1 - qp falls on its pole. In a view 200 high, qp = 0.25 is 50 above the bottom, and qz =
// 0.75 is 150 below the top, which is the same spot. Without data or with a handle out of range
// the result is the origin.
CPoint PZEditorGraph::getHandleCentre(int32_t handle) const
{
    if (!pointData_ || handle < 0 || handle >= kNumHandles)
        return {};
    const CRect view = getViewSize();
    const int32_t s = handle % VellFilterPZData::kNumSections;
    if (handle < VellFilterPZData::kNumSections)
        return {view.left + pointData_->fp[s] * view.getWidth(),
                view.bottom - pointData_->qp[s] * view.getHeight()};
    return {view.left + pointData_->fz[s] * view.getWidth(), view.top + pointData_->qz[s] * view.getHeight()};
}

CRect PZEditorGraph::getPointRect(int32_t handle) const
{
    const CPoint c = getHandleCentre(handle);
    const double half = kHandleSize / 2.;
    return {c.x - half, c.y - half, c.x + half, c.y + half};
}

// The box hangs on the pole even when the zero is the given handle. It goes below the pole, or
// above it when the view's bottom edge is too near.
CRect PZEditorGraph::getInfoBoxRect(int32_t handle) const
{
    if (!pointData_ || handle < 0 || handle >= kNumHandles)
        return {};
    const CRect view = getViewSize();
    const CPoint pole = getHandleCentre(handle % VellFilterPZData::kNumSections);
    const double half = kInfoWidth / 2.;
    CRect box(pole.x - half, pole.y + kInfoGap, pole.x + half, pole.y + kInfoGap + kInfoHeight);
    if (pole.y + kInfoGap + kInfoHeight > view.bottom)
        box.offset(0., -kInfoAboveShift);
    // The left edge is corrected last and therefore wins when the view is narrower than the box.
    if (box.right > view.right)
        box.offset(view.right - box.right, 0.);
    if (box.left < view.left)
        box.offset(view.left - box.left, 0.);
    return box;
}

// The lowest handle wins, so where a zero lies on its pole the pole is found. Returns -1 when
// nothing is hit, and then leaves `centre` alone.
int32_t PZEditorGraph::hitTestPoint(const CPoint& where, CPoint* centre) const
{
    if (!pointData_)
        return -1;
    for (int32_t handle = 0; handle < kNumHandles; ++handle) {
        bool hit = getPointRect(handle).pointInside(where);
        // The info box counts as part of the hovered handle; otherwise the hover would end, and
        // the box vanish, as the mouse moved from the point into it.
        if (!hit && handle == hoveredHandle)
            hit = getInfoBoxRect(handle).pointInside(where);
        if (hit) {
            if (centre)
                *centre = getHandleCentre(handle);
            return handle;
        }
    }
    return -1;
}

// --- Drawing -------------------------------------------------------------------------------------

void PZEditorGraph::drawGrid(CDrawContext& context)
{
    const CRect view = getViewSize();
    IVellControlListener* listener = getVellListener();
    const auto named = [listener](const char* name) {
        return listener ? listener->getUIColor(name) : kWhiteCColor;
    };
    context.setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context.setLineWidth(1.);
    context.setLineStyle(kLineSolid);
    const CColor bright = named("LFOBgLinesBright");
    const CColor dark = named("BgLinesDark");
    for (double decade = 10.; decade <= 10000.; decade *= 10.)
        for (int32_t step = 1; step <= 9; ++step) {
            const double hz = decade * step;
            // Cuts the last decade short: after 10000 and 20000 Hz, 30000 would lie outside the
            // axis.
            if (hz > kHighestHz)
                break;
            // 1000 Hz gives ln(125) * 0.1278 = 0.617 of the width, rounded to a whole coordinate.
            const double x = std::round(view.left + (std::log(hz) - std::log(kLowestHz)) * view.getWidth() *
                                                        kInverseLogSpan);
            // Only 100, 1000 and 10000 Hz get the bright colour.
            context.setFrameColor(step == 1 && decade >= 100. ? bright : dark);
            context.drawLine(CPoint(x, view.top), CPoint(x, view.bottom));
        }
    const double middle = (view.top + view.bottom) / 2.;
    CColor text = named("_DarkPanelTextColor");
    text.alpha = kGuideLabelAlpha;
    context.setFont(kNormalFontSmaller);
    context.setFontColor(text);
    for (int32_t k = 1; k <= 3; ++k) {
        // Rounded before the sign is applied, so the guides above and below stay equally far from
        // the middle. At a height of 200 they lie 30, 60 and 90 away from it.
        const double d = std::round(k * view.getHeight() * kGuideStep);
        for (const double sign : {1., -1.}) {
            const double y = middle + sign * d;
            context.setFrameColor(bright);
            context.drawLine(CPoint(view.left, y), CPoint(view.right, y));
            char label[24];
            // y grows downwards, so the positive sign is the lower guide and takes the minus
            // label.
            std::snprintf(label, sizeof label, sign > 0. ? "   -%d dB" : "   %d dB", k * kGuideDb);
            context.drawString(label, CRect(view.left, y - 8., view.right, y + 8.), kLeftText);
        }
    }
}

void PZEditorGraph::drawPoints(CDrawContext& context)
{
    // The caller must have checked pointData_; draw() does so.
    const VellFilterPZData& set = *pointData_;
    IVellControlListener* listener = getVellListener();
    context.setLineWidth(1.);
    // The hover fill and the connecting line come first, so that the outlines and numbers drawn
    // below stay visible on top of them.
    if (hoveredHandle >= 0) {
        context.setFillColor(listener ? listener->getUIColor("LFOPointHoverBorderFill") : kWhiteCColor);
        context.drawEllipse(getPointRect(hoveredHandle), kDrawFilled);
        const int32_t s = hoveredHandle % VellFilterPZData::kNumSections;
        if (isFree(set, s)) {
            context.setFrameColor(kFreeLineColour);
            context.drawLine(getHandleCentre(s), getHandleCentre(s + VellFilterPZData::kNumSections));
        }
    }
    context.setFrameColor(kFreeMarkerColour);
    // Only free sections get a zero marker, as the editing code keeps the other zeros mirrored on
    // their poles.
    for (int32_t s = 0; s < VellFilterPZData::kNumSections; ++s)
        if (isFree(set, s)) {
            const CPoint zero = getHandleCentre(s + VellFilterPZData::kNumSections);
            context.drawRect(
                CRect(zero.x - kFreeMarker, zero.y - kFreeMarker, zero.x + kFreeMarker, zero.y + kFreeMarker),
                kDrawStroked);
        }
    context.setFont(kNormalFontSmaller);
    for (int32_t s = 0; s < VellFilterPZData::kNumSections; ++s) {
        CColor colour = kWhiteCColor;
        if (set.types[s] == VellFilterPZData::kBypass)
            colour.alpha = kBypassAlpha;
        context.setFrameColor(colour);
        context.setFontColor(colour);
        const CRect rect = getPointRect(s);
        context.drawEllipse(rect, kDrawStroked);
        context.drawString(std::to_string(s + 1), rect, kCenterText);
    }
}

void PZEditorGraph::drawPointInfo(CDrawContext* context)
{
    if (!pointData_ || hoveredHandle < 0)
        return;
    // Both handles of a section lead to the pole's frequency and Q; the zero's own values are not
    // shown.
    const int32_t s = hoveredHandle % VellFilterPZData::kNumSections;
    const CRect box = getInfoBoxRect(hoveredHandle);
    auto path = context->createRoundRectGraphicsPath(box, kInfoRadius);
    if (path) {
        context->setFillColor(CColor(0, 0, 0, kInfoFillAlpha));
        context->drawGraphicsPath(*path, CDrawContext::kPathFilled);
        context->setFrameColor(kWhiteCColor);
        context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    }
    context->setFont(kNormalFontSmall);
    context->setFontColor(kWhiteCColor);
    // Keeps an out-of-range type from reading past the table of names.
    const int32_t type = std::clamp(pointData_->types[s], 0, VellFilterPZData::kNumSectionTypes - 1);
    char frequency[48];
    std::snprintf(frequency, sizeof frequency, "F: %.0f Hz", frequencyOf(pointData_->fp[s]));
    char q[32];
    std::snprintf(q, sizeof q, "Q: %.2f", static_cast<double>(pointData_->qp[s]));
    const std::string lines[] = {kSectionTypeNames[type], frequency, q};
    for (int32_t line = 0; line < 3; ++line)
        context->drawString(
            lines[line],
            CRect(box.left, box.top + line * kInfoLine, box.right, box.top + (line + 1) * kInfoLine),
            kCenterText);
}

void PZEditorGraph::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    context->saveGlobalState();
    CRect clip;
    context->getClipRect(clip);
    // Intersected with the present clip, so that drawing stays inside both the view and the area
    // being repainted.
    context->setClipRect(clip.bound(view));
    drawGrid(*context);
    if (showSpectrum)
        drawFFTOverlay(context, view, getVellListener(), spectra);
    // Restored before the base class draws its part, so that it does not inherit the grid's clip
    // and line settings. The points follow in a second saved state, on top of what it drew.
    context->restoreGlobalState();
    FilterDisplay::draw(context);
    if (pointData_) {
        context->saveGlobalState();
        context->getClipRect(clip);
        context->setClipRect(clip.bound(view));
        context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
        drawPoints(*context);
        drawPointInfo(context);
        context->restoreGlobalState();
    }
    setDirty(false);
}

// --- Mouse ---------------------------------------------------------------------------------------

void PZEditorGraph::setHovered(int32_t handle)
{
    if (handle == hoveredHandle)
        return;
    hoveredHandle = handle;
    invalid();
}

// Switches between 0 and -1 so that the value differs from the last one at each call, although the
// real change lies in the point data or the spectrum switch.
void PZEditorGraph::flipValue()
{
    setValue(getValue() == 0.f ? -1.f : 0.f);
    valueChanged();
}

CMouseEventResult PZEditorGraph::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // With the entry open, a click of any button only closes it and is used up, so it cannot also
    // grab a point or toggle the spectrum.
    if (isTextEntryOpen()) {
        closeTextEntry();
        return kMouseEventHandled;
    }
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    if (pointData_ && hoveredHandle >= 0) {
        // Tested ahead of the handles, so a point lying under the open box cannot be grabbed
        // through it.
        const CRect box = getInfoBoxRect(hoveredHandle);
        if (box.pointInside(where)) {
            // Each text line is kInfoLine high, so the whole part of the quotient is the line
            // index.
            const auto line = static_cast<int32_t>((where.y - box.top) / kInfoLine);
            if (line == 0 && !buttons.isDoubleClick()) {
                COptionMenu* menu = kindMenu ? kindMenu(where, buttons) : nullptr;
                if (auto* own = dynamic_cast<VellOptionMenu*>(menu))
                    own->popup(this, CPoint(box.left, box.top + kMenuOffset));
                // The menu comes with a reference that is given up here, whether or not it was of
                // the kind that can pop up.
                if (menu)
                    menu->forget();
            } else if (line >= kFrequencyLine && line <= kQLine && buttons.isDoubleClick()) {
                openTextEntry(line, box);
            }
            return kMouseEventHandled;
        }
    }
    CPoint centre;
    draggedHandle = hitTestPoint(where, &centre);
    // A click on the empty area switches the spectrum and begins no edit.
    if (draggedHandle < 0) {
        showSpectrum = !showSpectrum;
        if (!showSpectrum) {
            invalid();
            flipValue();
        }
        return kMouseEventHandled;
    }
    const bool doubleClickEntry = Prefs::instance().getBool(Prefs::Bool::DoubleClickForTextEntry);
    // When double clicks are set aside for text entry, the action moves to a click with the
    // control modifier.
    const bool actionGesture =
        doubleClickEntry ? (buttons.getModifierState() & kControl) != 0 : buttons.isDoubleClick();
    if (actionGesture) {
        // Copied and cleared before the callback, so that no point counts as dragged while
        // handleAction runs.
        const int32_t handle = draggedHandle;
        draggedHandle = -1;
        if (handleAction)
            handleAction(handle);
        return kMouseEventHandled;
    }
    // Keeps the point from jumping to the cursor. Grabbed at x = 103 with its centre at 100, the
    // offset is -3, and a move to 110 puts it at 107.
    dragOffset = CPoint(centre.x - where.x, centre.y - where.y);
    beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult PZEditorGraph::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (isTextEntryOpen())
        return kMouseEventNotHandled;
    // Outside a drag, a move only updates the hover.
    if (!isEditing() || draggedHandle < 0 || !pointData_) {
        setHovered(hitTestPoint(where));
        return kMouseEventHandled;
    }
    const CRect view = getViewSize();
    // Clamped to 0..1, so a point cannot leave the view even when the mouse does.
    const auto u =
        static_cast<float>(std::clamp((dragOffset.x + where.x - view.left) / view.getWidth(), 0., 1.));
    const auto q =
        static_cast<float>(std::clamp((view.bottom - (dragOffset.y + where.y)) / view.getHeight(), 0., 1.));
    const int32_t s = draggedHandle % VellFilterPZData::kNumSections;
    const bool pole = draggedHandle < VellFilterPZData::kNumSections;
    VellFilterPZData& set = *pointData_;
    // In a free section only the dragged point changes; in the others either handle moves both.
    // With u = 0.3 and q = 0.8 such a section gets fp = fz = 0.3, qp = 0.8 and qz = 0.2, as q is
    // measured from the bottom and qz from the top.
    if (!isFree(set, s) || pole) {
        set.fp[s] = u;
        set.qp[s] = q;
    }
    if (!isFree(set, s) || !pole) {
        set.fz[s] = u;
        set.qz[s] = 1.f - q;
    }
    invalid();
    flipValue();
    return kMouseEventHandled;
}

CMouseEventResult PZEditorGraph::onMouseUp(CPoint&, const CButtonState&)
{
    // Clicks that grabbed no point began no edit, so there is none to end for them.
    if (isEditing()) {
        endEdit();
        draggedHandle = -1;
    }
    return kMouseEventHandled;
}

// Handled like a release: the edit is closed, and the values written so far stay.
CMouseEventResult PZEditorGraph::onMouseCancel()
{
    CPoint none;
    return onMouseUp(none, CButtonState());
}

CMouseEventResult PZEditorGraph::onMouseExited(CPoint&, const CButtonState&)
{
    // While the entry is open the hover must stay, because applyText finds its section through
    // hoveredHandle.
    if (!isTextEntryOpen())
        setHovered(-1);
    return kMouseEventHandled;
}

// --- Text entry ----------------------------------------------------------------------------------

bool PZEditorGraph::isTextEntryOpen() const
{
    // The entry object is kept between uses, so its existence alone does not mean that it is open.
    return textEntry_ && textEntry_->isAttached();
}

void PZEditorGraph::openTextEntry(int32_t line, const CRect& box)
{
    CFrame* frame = getFrame();
    if (!frame || !pointData_)
        return;
    // Relies on a valid hoveredHandle, which onMouseDown has checked before calling.
    const int32_t s = hoveredHandle % VellFilterPZData::kNumSections;
    CRect rect(box.left + 1., box.top + kInfoLine * line, box.right - 1., box.top + kInfoLine * (line + 1));
    // The entry becomes a child of the frame, not of this view, so its place has to be in frame
    // coordinates.
    CPoint origin = rect.getTopLeft();
    localToFrame(origin);
    rect.moveTo(origin);
    char text[64];
    if (line == kFrequencyLine)
        std::snprintf(text, sizeof text, "%.0f", frequencyOf(pointData_->fp[s]));
    else
        std::snprintf(text, sizeof text, "%f", static_cast<double>(pointData_->qp[s]));
    if (!textEntry_)
        textEntry_ = new CTextEdit(rect, this, line, text);
    textEntry_->setViewSize(rect);
    textEntry_->setMouseableArea(rect);
    // Listener and tag are set at each opening because closeTextEntry clears them; the tag tells
    // applyText which line was edited.
    textEntry_->setListener(this);
    textEntry_->setTag(line);
    textEntry_->setText(text);
    textEntry_->setBackColor(kBlackCColor);
    textEntry_->setFontColor(kWhiteCColor);
    textEntry_->setFont(kNormalFontSmall);
    if (!textEntry_->isAttached()) {
        // An extra reference for the frame to own, so that removing the entry later leaves this
        // view's reference intact.
        textEntry_->remember();
        frame->addView(textEntry_);
    }
    frame->setFocusView(textEntry_);
}

void PZEditorGraph::closeTextEntry()
{
    if (!textEntry_)
        return;
    // Holds the entry until the end of the method, as the call may come from the entry's own
    // end-of-edit notice.
    SharedPointer<CTextEdit> keep = shared(textEntry_);
    // Done before the focus is taken away, so that the entry cannot report a further change or end
    // of edit while it is being closed.
    textEntry_->setListener(nullptr);
    textEntry_->setTag(-1);
    if (CFrame* frame = textEntry_->getFrame()) {
        if (frame->getFocusView() == textEntry_)
            frame->setFocusView(nullptr);
        frame->removeView(textEntry_, true);
    }
    setHovered(-1);
}

// Changes the pole of the hovered section, also when its zero is the hovered handle. Text without
// a readable number leaves the data as it was.
void PZEditorGraph::applyText(int32_t line, std::string text)
{
    if (!pointData_ || hoveredHandle < 0)
        return;
    const int32_t s = hoveredHandle % VellFilterPZData::kNumSections;
    std::replace(text.begin(), text.end(), ',', '.');
    double multiplier = 1.;
    // The k may stand for the decimal point or follow the number: "2k5" becomes "2.5" and gives
    // 2500, while "1.5k" becomes "1.5.", which reads as 1.5 and gives 1500.
    if (line == kFrequencyLine && text.find('k') != std::string::npos) {
        multiplier = 1000.;
        std::replace(text.begin(), text.end(), 'k', '.');
    }
    double number = 0.;
    if (!readNumber(text, number))
        return;
    draggedHandle = s;
    VellFilterPZData& set = *pointData_;
    if (line == kQLine) {
        set.qp[s] = static_cast<float>(std::clamp(number, 0., 1.));
    } else if (line == kFrequencyLine) {
        // Limited to the axis before the logarithm, which also rules out zero and negative input.
        // 400 Hz gives ln(50) * 0.1278 = 0.5.
        const double hz = std::clamp(number * multiplier, kLowestHz, kHighestHz);
        set.fp[s] = static_cast<float>(std::log(hz / kLowestHz) * kInverseLogSpan);
    } else {
        // Reached by a tag that names neither line, such as the -1 set by closeTextEntry.
        return;
    }
    // The zero of every type but "Free" mirrors the pole.
    if (!isFree(set, s)) {
        set.fz[s] = set.fp[s];
        set.qz[s] = 1.f - set.qp[s];
    }
    invalid();
    valueChanged();
}

void PZEditorGraph::valueChanged(CControl* control)
{
    // Other controls are ignored; the entry's tag carries the line it was opened for.
    if (control && control == textEntry_)
        applyText(control->getTag(), textEntry_->getText());
}

void PZEditorGraph::controlBeginEdit(CControl* control)
{
    if (control && control == textEntry_)
        beginEdit();
}

void PZEditorGraph::controlEndEdit(CControl* control)
{
    if (!control || control != textEntry_)
        return;
    // Closes the edit that controlBeginEdit opened; the check keeps the calls paired if none is
    // under way.
    if (isEditing())
        endEdit();
    draggedHandle = -1;
    // Comes last because it clears the hover that the edit was tied to.
    closeTextEntry();
}
