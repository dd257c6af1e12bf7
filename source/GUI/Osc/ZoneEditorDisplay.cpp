/*
 * Shows one bar per row for a low-high value range and lets the mouse drag either end or the whole
 * bar. Moves without a running edit set hoveredRow and hoveredPart; a press on a hovered bar
 * begins the edit, later moves change that zone through dragHovered, and release ends it. Typed
 * text reaches the same zones through applyZoneTextEntry. Both paths keep low at or below high and
 * report changes with valueChanged.
 */
#include "source/GUI/Osc/ZoneEditorDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Files/TextFunctions.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

ZoneEditorDisplay::ZoneEditorDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    // A press starts a drag, never a return to a default; the owner opens its text field on a bar.
    setViewFlag(kViewFlagNoDefaultReset, true);
    setAllowPopText(true);
}

double ZoneEditorDisplay::cellLeft(int32_t value) const
{
    const CRect v = getViewSize();
    // Edges are rounded to whole pixels: with 128 cells over 300 pixels and a first value of 0,
    // value 1 starts at 2 and value 2 at 5.
    return v.left + std::round(double(value - firstValue()) * v.getWidth() / cellCount());
}

double ZoneEditorDisplay::cellRight(int32_t value) const
{
    return cellLeft(value + 1);
}

std::string ZoneEditorDisplay::valueName(int32_t value) const
{
    return showNoteNames ? midiNoteName(value, true) : std::to_string(value);
}

std::string ZoneEditorDisplay::getHoverText() const
{
    if (hoveredRow < 0 || hoveredRow >= kNumRows)
        return {};
    const Zone& zone = zones[size_t(hoveredRow)];
    switch (hoveredPart) {
    case kLowEdge:
        return valueName(zone.low);
    case kHighEdge:
        return valueName(zone.high);
    case kWholeBar:
        return valueName(zone.low) + " - " + valueName(zone.high);
    default:
        return {};
    }
}

void ZoneEditorDisplay::draw(CDrawContext* context)
{
    CView::draw(context);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    const CRect v = getViewSize();
    const bool showsHover = isEditing() && hoveredRow >= 0 && hoveredRow < kNumRows;
    if (showsHover) {
        const Zone& zone = zones[size_t(hoveredRow)];
        context->setFillColor(CColor(186, 237, 198, 40));
        const auto fillColumn = [&](int32_t value) {
            context->drawRect(CRect(cellLeft(value), v.top, cellRight(value) - 1., v.top + kEditorHeight),
                              kDrawFilled);
        };
        // The part is tested as bit flags, so a value holding both bits lights the columns of both
        // ends.
        if (hoveredPart & kLowEdge)
            fillColumn(zone.low);
        if (hoveredPart & kHighEdge)
            fillColumn(zone.high);
    }
    context->setFillColor(CColor(84, 159, 102, 255));
    for (int32_t i = 0; i < kNumRows; ++i) {
        const Zone& zone = zones[size_t(i)];
        const double lo = cellLeft(zone.low) - v.left;
        const double hi = cellRight(zone.high) - v.left;
        const double top = v.top + kRowPitch * i;
        context->drawRect(CRect(v.left + lo, top, v.left + hi, top + kBarHeight), kDrawFilled);
        if (!showsHover || i != hoveredRow)
            continue;
        const std::string text = getHoverText();
        context->setFont(kNormalFontSmaller);
        context->setFontColor(CColor(255, 255, 255, 255));
        const double t = context->getStringWidth(text);
        // The label lines up with the dragged end or centres on the bar: for a bar from 100 to 200
        // and a 40 pixel text, x is 100 for the low end, 160 for the high end and 130 for the
        // whole bar.
        double x = hoveredPart == kLowEdge ? lo : hoveredPart == kHighEdge ? hi - t : (lo + hi - t) / 2.;
        x += v.left;
        x = x > v.right - t ? v.right - t : std::max(x, v.left);
        context->drawString(text, CPoint(x, top + 26.), true);
    }
    context->setFillColor(CColor(255, 255, 0, 255));
    const double c = v.getWidth() / cellCount();
    const auto fillStrip = [&](int32_t index) {
        const double x = v.left + index * c;
        context->drawRect(CRect(x, v.top + kStripTop, x + c - 1., v.top + kStripBottom), kDrawFilled);
    };
    if (showNoteNames) {
        for (int32_t j = 0; j < 128; ++j)
            if (notesOn[size_t(j)])
                fillStrip(j);
    } else if (lastVelocity != -1) {
        // Strip cells count from 0 while velocity 1 takes the first, and -1 stands for no velocity
        // to show.
        fillStrip(lastVelocity - 1);
    }
    setDirty(false);
}

void ZoneEditorDisplay::dragHovered(const CPoint& where)
{
    Zone& zone = zones[size_t(hoveredRow)];
    const CRect v = getViewSize();
    const double w = v.getWidth();
    const int32_t n = cellCount();
    const int32_t b = firstValue();
    const double pointed = std::trunc((where.x - v.left) * n / w + b);
    // The clamp comes before the cast because converting a double that int32_t cannot hold is
    // undefined.
    const auto value = int32_t(std::clamp(pointed, -1e6, 1e6));
    if (hoveredPart == kLowEdge) {
        const int32_t low = value > zone.high ? zone.high : std::max(value, b);
        if (low != zone.low) {
            zone.low = low;
            invalid();
            valueChanged();
        }
    } else if (hoveredPart == kHighEdge) {
        const int32_t high = value > 127 ? 127 : std::max(value, zone.low);
        if (high != zone.high) {
            zone.high = high;
            invalid();
            valueChanged();
        }
    } else if (hoveredPart == kWholeBar) {
        const double dx = where.x - pressPoint.x;
        // Smaller moves are left to add up, since pressPoint stays put until the pointer is more
        // than one cell away.
        if (std::abs(dx) <= w / n)
            return;
        auto d = int32_t(std::clamp(std::trunc(dx * n / w), -1e6, 1e6));
        // The step is limited rather than the ends, which keeps the zone's width: 100 to 120
        // dragged by 10 moves by only 7, to 107 to 127.
        d = d > 127 - zone.high ? 127 - zone.high : std::max(d, b - zone.low);
        if (d != 0) {
            zone.low += d;
            zone.high += d;
            invalid();
            valueChanged();
            // Only the applied cells are taken off, so the leftover fraction of a cell counts
            // towards the next step.
            pressPoint.x += d * w / n;
        } else {
            // The zone is against a limit, so the drag restarts here and a reversal takes effect
            // without first covering the overshoot.
            pressPoint = where;
        }
    }
}

void ZoneEditorDisplay::updateHover(const CPoint& where)
{
    const CRect v = getViewSize();
    const double lx = where.x - v.left;
    const double ly = where.y - v.top;
    const double centreOffset = kBarHeight / 2.;
    const double row = std::round((ly - centreOffset) * (1. / kRowPitch));
    // Row centres lie kRowPitch apart, and a pointer within a full bar height of one counts, so
    // half a bar height above and below the bar still grabs it.
    if (!(row >= 0. && row < kNumRows) || std::abs(ly - (kRowPitch * row + centreOffset)) > kBarHeight) {
        hoveredRow = -1;
        return;
    }
    const auto r = int32_t(row);
    const Zone& zone = zones[size_t(r)];
    const double lo = cellLeft(zone.low) - v.left;
    const double hi = cellRight(zone.high) - v.left;
    hoveredRow = r;
    // The low end is tested first, so it wins on a bar so narrow that both ends are in reach.
    if (std::abs(lx - lo) < centreOffset)
        hoveredPart = kLowEdge;
    else if (std::abs(lx - hi) < centreOffset)
        hoveredPart = kHighEdge;
    else if (lo < lx && lx < hi)
        hoveredPart = kWholeBar;
    else
        hoveredRow = -1;
}

void ZoneEditorDisplay::updateCursor()
{
    const int32_t cursor = hoveredRow == -1           ? kCursorDefault
                           : hoveredPart == kWholeBar ? kCursorHand
                                                      : kCursorHSize;
    if (cursor == currentCursor)
        return;
    currentCursor = cursor;
    if (auto* frame = getFrame())
        frame->setCursor(CCursorType(cursor));
}

void ZoneEditorDisplay::onMouseMoveEvent(MouseMoveEvent& event)
{
    event.consumed = true;
    // Hover is frozen during a drag, so the grabbed part stays the target when the pointer strays
    // from it.
    if (event.buttonState.isLeft() && isEditing()) {
        if (hoveredRow >= 0 && hoveredRow < kNumRows)
            dragHovered(event.mousePosition);
        return;
    }
    updateHover(event.mousePosition);
    updateCursor();
}

void ZoneEditorDisplay::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft() || hoveredRow == -1)
        return;
    beginEdit();
    invalid();
    pressPoint = event.mousePosition;
    event.consumed = true;
}

void ZoneEditorDisplay::onMouseUpEvent(MouseUpEvent& event)
{
    if (!isEditing())
        return;
    endEdit();
    invalid();
    updateCursor();
    event.consumed = true;
}

void ZoneEditorDisplay::onMouseExitEvent(MouseExitEvent& event)
{
    hoveredRow = -1;
    updateCursor();
}

void ZoneEditorDisplay::applyZoneTextEntry(int32_t row, int32_t part, const std::string& text)
{
    if (row < 0 || row >= kNumRows)
        return;
    std::string upper = text;
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
    const auto exactNote = [](std::string_view name) {
        for (int32_t j = 0; j < 128; ++j)
            if (midiNoteName(j, true) == name)
                return j;
        return -1;
    };
    Zone zone = zones[size_t(row)];
    if (part == kWholeBar) {
        for (int32_t j = 0; j < 128; ++j) {
            const std::string name = midiNoteName(j, true);
            // The low note matches as a prefix, then spaces and dashes are skipped and the rest
            // must be one whole name. With names such as C3 and G4, "c3 - g4" gives that range,
            // while C3 alone or followed by something unknown gives a single-note zone.
            if (upper.compare(0, name.size(), name) != 0)
                continue;
            zone.low = j;
            size_t rest = name.size();
            while (rest < upper.size() && (upper[rest] == ' ' || upper[rest] == '-'))
                ++rest;
            const int32_t high = rest == upper.size() ? j : exactNote(std::string_view(upper).substr(rest));
            zone.high = high >= 0 ? high : j;
            break;
        }
    } else if (part == kLowEdge || part == kHighEdge) {
        const int32_t note = exactNote(upper);
        if (note >= 0)
            (part == kLowEdge ? zone.low : zone.high) = note;
    }
    // A typed end may pass the other: entering note 72 as the low end of 40 to 60 yields 60 to 72.
    if (zone.low > zone.high)
        std::swap(zone.low, zone.high);
    // An unchanged or unrecognised entry ends here without opening an edit.
    if (zone == zones[size_t(row)])
        return;
    hoveredRow = row;
    hoveredPart = part;
    beginEdit();
    zones[size_t(row)] = zone;
    valueChanged();
    endEdit();
    invalid();
}
