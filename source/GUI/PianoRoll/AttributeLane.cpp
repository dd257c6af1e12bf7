/*
 * Shows one attribute of the clip's notes as draggable handles, each at its note's start with a
 * line along the note's length. A press chooses an edit mode that lasts until release: Ctrl paints
 * values, a handle adjusts the selected notes, and empty space starts a lasso. Value edits go
 * through laneController between beginEdit() and endEdit(), while lasso selection goes through the
 * piano roll controller. Drawing, hovering and hit testing share handleRect(), so a handle is hit
 * where it is drawn. The loops that stop at the first handle too far right rely on the note list
 * being in time order.
 */
#include "source/GUI/PianoRoll/AttributeLane.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/IAutomationLaneController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Lower limit in beats for the drawn length, so a note of zero length still gets a handle
// rectangle.
constexpr double kMinNoteLength = 1.0 / 3840.0;

}  // namespace

AttributeLane::AttributeLane(const CRect& size, IVellControlListener* listener, int32_t tag)
    : LaneViewBase(size, listener, tag)
{}

void AttributeLane::setClip(ControllerClipBase* clip)
{
    // Chosen before the base class receives the clip, so whatever it does with the clip already
    // sees the right attribute. No clip, or a selected lane of another kind, falls back to
    // attribute 0.
    attributeIndex = clip && clip->selectedLane.kind == ControllerClipBase::LaneKind::Attribute
                         ? std::clamp(clip->selectedLane.index, 0, kNumNoteAttributes - 1)
                         : 0;
    TimelineControlBase::setClip(clip);
}

bool AttributeLane::showsHandle(const MidiNote& note) const
{
    const auto* clip = getClip();
    // Only the arpeggiator's rows below -24 are restricted: row -25 shows a handle for attribute 0
    // alone, row -26 for attributes 0 and 6.
    if (!clip || clip->kindName() != ControllerArpClip::kKindName || note.noteNum >= -24)
        return true;
    return attributeIndex == 0 || (note.noteNum == -26 && attributeIndex == 6);
}

bool AttributeLane::handleRect(const MidiNote& note, CRect& rect) const
{
    if (!showsHandle(note))
        return false;
    const CRect& view = getViewSize();
    const double x0 = beatToX(note.timeStamp);
    const double x1 = x0 + std::max(note.length, kMinNoteLength) * getPixelsPerBeat();
    const double value = note.attributes[size_t(std::clamp(attributeIndex, 0, kNumNoteAttributes - 1))];
    // The 8 pixels of the handle are taken off the height, so both extremes stay inside the view.
    // In a lane 108 high, value 1 puts the top edge at 0, 0.25 at 75 and 0 at 100.
    const double y = view.top + (1.0 - value) * (view.getHeight() - 8.0);
    // Starts 4 pixels before the note so that the round handle is centred near the note's start.
    rect = CRect(std::min(x0 - 4.0, x1), y, std::max(x0 - 4.0, x1), y + 8.0);
    return true;
}

bool AttributeLane::isHandleVisible(const CRect& rect) const
{
    // Tests the horizontal extent only; the height is already bounded by handleRect() for values
    // from 0 to 1.
    const CRect& view = getViewSize();
    return rect.right >= view.left && rect.left <= view.right;
}

double AttributeLane::valueOfY(double y) const
{
    const CRect& view = getViewSize();
    // Not clamped: a pointer dragged above the view gives more than 1 and one below it less than
    // 0. A view without height gives 0 instead of a division by zero.
    return view.getHeight() > 0.0 ? 1.0 - (y - view.top) / view.getHeight() : 0.0;
}

// Returns the index of the note whose handle is under the point, or -1. selectedOnly searches the
// selected notes, otherwise the unselected ones. Both run backwards because later notes are drawn
// on top, and callers ask for selected notes first because draw() paints those last.
int32_t AttributeLane::noteUnder(const CPoint& where, bool grabArea, bool selectedOnly) const
{
    const auto* clip = getClip();
    if (!clip)
        return -1;
    auto hits = [&](const MidiNote& note) {
        CRect rect;
        if (!handleRect(note, rect) || !isHandleVisible(rect))
            return false;
        // A press may miss the handle by up to 4 pixels on each side.
        if (grabArea)
            rect.extend(4.0, 4.0);
        return rect.left <= where.x && where.x < rect.right && rect.top <= where.y && where.y < rect.bottom;
    };
    if (selectedOnly) {
        const auto& selected = clip->selectedNotes;
        for (auto note = selected.rbegin(); note != selected.rend(); ++note)
            if ((*note)->noteIndex >= 0 && hits(**note))
                return int32_t((*note)->noteIndex);
        return -1;
    }
    const auto& notes = clip->noteList();
    for (size_t i = notes.size(); i-- > 0;)
        if (!notes[i]->selected && hits(*notes[i]))
            return int32_t(i);
    return -1;
}

// Expects a clip; onMouseDownEvent() has checked for one before calling.
void AttributeLane::clearNoteSelectionFollowingTime()
{
    auto* clip = getClip();
    clip->clearNoteSelection(true);
    clip->selectedNotesRangeDirty = true;
}

// --- pointer ------------------------------------------------------------------------------------

void AttributeLane::onMouseDownEvent(MouseDownEvent& event)
{
    const bool left = event.buttonState.isLeft();
    if (!getClip() || !getController() || !left ||
        event.modifiers.is({ModifierKey::Control, ModifierKey::Alt}) ||
        event.modifiers.is({ModifierKey::Shift, ModifierKey::Alt})) {
        passPress(event);
        return;
    }
    event.consumed = true;
    auto* clip = getClip();
    const CPoint where = event.mousePosition;
    clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
    beginPointerDrag(where);
    const bool ctrl = event.modifiers.has(ModifierKey::Control);
    const bool alt = event.modifiers.has(ModifierKey::Alt);
    // Tested before any handle, so Ctrl paints even when the press lands on one. Ctrl with Shift
    // comes here too and draws a line.
    if (ctrl && !alt) {
        editMode = kPaint;
        // Paired with the endEdit() in onMouseUpEvent(), which runs for the paint and adjust modes
        // only.
        beginEdit();
    } else if (const int32_t selected = noteUnder(where, true, true); selected >= 0) {
        // The selection is left as it is, so dragging one selected handle moves all selected
        // notes.
        hoverNote = selected;
        editMode = kAdjust;
        beginEdit();
    } else if (const int32_t other = noteUnder(where, true, false); other >= 0) {
        // An unselected handle first replaces the selection with its own note, so the adjustment
        // reaches that note alone.
        clearNoteSelectionFollowingTime();
        clip->clearPitchExpressionSelection();
        clip->setNoteSelected(clip->noteList()[size_t(other)], true, true);
        hoverNote = other;
        editMode = kAdjust;
        beginEdit();
    } else {
        clip->clearPitchExpressionSelection();
        const bool shiftOnly = event.modifiers.is(ModifierKey::Shift);
        // Shift keeps the existing selection and adds to it.
        if (!shiftOnly)
            clearNoteSelectionFollowingTime();
        editMode = shiftOnly ? kLassoExtend : kLasso;
        lassoRect = CRect(where.x, where.y, where.x, where.y);
        if (shiftOnly) {
            // The time range is brought up to date before it is saved, since the extended lasso is
            // combined with this saved range on each move.
            clip_time_selection::recompute(*clip);
            savedTimeRange = clip->timeSelection;
        }
    }
    // The press is replayed as a move, so a Ctrl click paints a value without any dragging. Adjust
    // and lasso need a real change of position before they act.
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
}

void AttributeLane::onMouseMoveEvent(MouseMoveEvent& event)
{
    // With no drag running the base class goes first, and hovering is skipped if it consumes the
    // event.
    if (editMode == kIdle) {
        TimelineControlBase::onMouseMoveEvent(event);
        if (event.consumed)
            return;
    }
    const CPoint where = event.mousePosition;
    const CPoint down = getDownPoint();
    const bool moved = where != getLastPoint();
    const double height = getViewSize().getHeight();
    auto* clip = getClip();
    switch (editMode) {
    case kIdle:
        // Hovering uses the bare handle rectangle, without the margin a press gets, and takes the
        // first match in list order.
        if (event.buttonState.empty() && clip) {
            int32_t found = -1;
            const auto& notes = clip->noteList();
            for (size_t i = 0; i < notes.size(); ++i) {
                CRect rect;
                if (!handleRect(*notes[i], rect) || !isHandleVisible(rect))
                    continue;
                if (rect.left > where.x)
                    break;
                if (rect.left <= where.x && where.x < rect.right && rect.top <= where.y &&
                    where.y < rect.bottom) {
                    found = int32_t(i);
                    break;
                }
            }
            // Redraws and changes the cursor only when another handle, or none, comes under the
            // pointer.
            if (found != hoverNote) {
                hoverNote = found;
                valueChanged();
                invalid();
                setCursorShape(found >= 0 ? kCursorVSize : kCursorDefault);
            }
        }
        break;
    case kLasso:
    case kLassoExtend:
        if (!moved || !clip)
            break;
        {
            const TimeRange range = lassoTimeRange(where, savedTimeRange, editMode == kLassoExtend);
            getController()->setTimeSelection(range.start, range.end);
        }
        updateLassoSelection(rectBetween(down, where));
        break;
    case kAdjust:
        if (moved && laneController && height > 0.0) {
            // The offset is measured from the press point, not from the previous move. Dragging 50
            // pixels up in a lane 200 high passes 0.25, however many moves it took.
            laneController->offsetSelectedNoteAttributes((down.y - where.y) / height);
            valueChanged();
        }
        break;
    case kPaint: {
        const bool line = event.modifiers.is({ModifierKey::Control, ModifierKey::Shift});
        if (laneController && line) {
            double a = beatAt(down, true);
            double b = beatAt(where, true);
            double va = valueOfY(down.y);
            double vb = valueOfY(where.y);
            // Kept before the swap, so it remains the value at the pointer whichever way the line
            // is drawn.
            const double shown = vb;
            // The line is passed from left to right. A press at beat 4 with 0.8 and a pointer at
            // beat 2 with 0.3 become 2, 4, 0.3, 0.8, with 0.3 shown.
            if (b < a) {
                std::swap(a, b);
                std::swap(va, vb);
            }
            // A line spanning too little time is not applied, and the last one drawn stays.
            if (b - a >= kMinLineBeats) {
                laneController->drawNoteAttributeLine(a, b, va, vb, shown);
                showLine = true;
                invalid();
            }
        } else if (laneController && event.modifiers.is(ModifierKey::Control)) {
            laneController->paintNoteAttribute(beatAt(where, false), valueOfY(where.y));
        }
        // Letting go of Shift during the drag removes the dashed line; painting goes on freehand
        // while Ctrl alone is held.
        if (!line && showLine) {
            showLine = false;
            invalid();
        }
        valueChanged();
        break;
    }
    default:
        break;
    }
    setLastPoint(where);
    event.consumed = true;
}

void AttributeLane::onMouseUpEvent(MouseUpEvent& event)
{
    auto* clip = getClip();
    if ((editMode == kLasso || editMode == kLassoExtend) && clip && getController()) {
        // Committed before selectedNotes is tested, because the lasso's notes may have joined the
        // selection. If no note is selected but a time range exists, the range is marked as
        // belonging to the lane area.
        getController()->commitLassoSelection();
        if (clip->selectedNotes.empty() && clip_time_selection::has(*clip))
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, true);
        valueChanged();
    } else if (editMode == kAdjust || editMode == kPaint) {
        endEdit();
    }
    // All drag state is reset whatever the mode was, and before the base class handles the
    // release, so it finds the lane idle.
    lassoRect = CRect(0., 0., 0., 0.);
    editMode = kIdle;
    savedTimeRange = TimeRange{};
    showLine = false;
    TimelineControlBase::onMouseUpEvent(event);
    invalid();
    event.consumed = true;
}

void AttributeLane::onMouseExitEvent(MouseExitEvent& event)
{
    hoverNote = -1;
    valueChanged();
    invalid();
    setCursorShape(kCursorDefault);
    event.consumed = true;
}

void AttributeLane::onKeyboardEvent(KeyboardEvent& event)
{
    // Arrow keys act only while no drag is running, so they can't mix with a pointer edit. Other
    // keys go on to the base class.
    if (shortcutsActive(event) && laneController && editMode == kIdle &&
        (event.virt == VirtualKey::Up || event.virt == VirtualKey::Down)) {
        keyStep(kAdjust, [&] {
            laneController->offsetSelectedNoteAttributes(event.virt == VirtualKey::Up ? kKeyStep : -kKeyStep);
        });
        event.consumed = true;
        return;
    }
    TimelineControlBase::onKeyboardEvent(event);
}

// --- lasso --------------------------------------------------------------------------------------

void AttributeLane::updateLassoSelection(const CRect& rect)
{
    // A lane that is hidden or fully transparent selects nothing, though it still receives the
    // rectangle. The code below reads lassoRect and expects both a clip and a controller.
    if (!takeLassoRect(rect) || !isVisible() || getAlphaValue() == 0.0f)
        return;
    auto* clip = getClip();
    auto* controller = getController();
    const auto& notes = clip->noteList();
    for (size_t i = 0; i < notes.size(); ++i) {
        CRect handle;
        if (!handleRect(*notes[i], handle) || !isHandleVisible(handle))
            continue;
        if (handle.left > lassoRect.right)
            break;
        // Touching edges count as a meeting, unlike in the pointer test, so a lasso without width
        // or height can still catch a handle.
        const bool meets = handle.left <= lassoRect.right && lassoRect.left <= handle.right &&
                           handle.top <= lassoRect.bottom && lassoRect.top <= handle.bottom;
        // A note outside the lasso is unmarked only if it isn't selected already, which leaves an
        // existing selection alone.
        if (meets)
            controller->setNoteLassoSelected(int64_t(i), true, clip);
        else if (!notes[i]->selected)
            controller->setNoteLassoSelected(int64_t(i), false, clip);
    }
}

// --- drawing ------------------------------------------------------------------------------------

void AttributeLane::draw(CDrawContext* context)
{
    beginLaneDraw(context);
    auto* clip = getClip();
    if (!clip) {
        // The early exit still closes what beginLaneDraw() opened.
        endLaneDraw(context, false);
        return;
    }
    const CRect& view = getViewSize();
    if (showLine) {
        context->setLineStyle(kLineOnOffDash);
        context->setFrameColor(CColor(255, 255, 255, 255));
        context->drawLine(getDownPoint(), getLastPoint());
        context->setLineStyle(kLineSolid);
    }
    // Attribute 5 is drawn around the middle in every clip, attribute 3 in every clip but the
    // arpeggiator's.
    const bool bipolar =
        attributeIndex == 5 || (attributeIndex == 3 && clip->kindName() != ControllerArpClip::kKindName);
    const double middle = roundPixel(view.top + view.getHeight() / 2.0);
    auto drawNoteHandle = [&](const CRect& r) {
        const CRect h(roundPixel(r.left), roundPixel(r.top), roundPixel(r.right), roundPixel(r.bottom));
        context->setLineWidth(1.0);
        context->drawEllipse(CRect(h.left + 1.0, h.top + 1.0, h.left + 8.0, h.bottom), kDrawFilledAndStroked);
        context->drawLine(CPoint(h.left + 8.0, h.top + 4.0), CPoint(h.right, h.top + 4.0));
        // The stem runs from the handle's centre to the middle of the lane. For 0.5 in a lane 108
        // high the centre is at 50 + 4 = 54, exactly the middle, so the stem vanishes.
        if (bipolar)
            context->drawLine(CPoint(h.left + 4.0, h.top + 4.0), CPoint(h.left + 4.0, middle));
    };
    auto* controller = getController();
    const bool playing = clip->playState() == 2 || clip->spanPlayState() == 2;
    for (size_t i = 0; i < clip->noteList().size(); ++i) {
        const MidiNote& note = *clip->noteList()[i];
        CRect rect;
        if (!handleRect(note, rect))
            continue;
        if (rect.left > view.right)
            break;
        if (!isHandleVisible(rect))
            continue;
        // The hovered handle gets a translucent disc 16 pixels wide behind it and its own colours,
        // which take the place of the sounding-note colour.
        if (int32_t(i) == hoverNote) {
            context->setFillColor(CColor(255, 255, 255, 64));
            context->drawEllipse(CRect(rect.left - 4.0, rect.top - 4.0, rect.left + 12.0, rect.top + 12.0),
                                 kDrawFilled);
            context->setFillColor(getColour(kHandleHighlight));
            context->setFrameColor(getColour(kHandleHighlight));
        } else {
            context->setFrameColor(getColour(kHandle));
            const bool active = playing && controller && controller->isNoteSounding(note);
            context->setFillColor(getColour(active ? kNoteActive : kNoteBase));
        }
        drawNoteHandle(rect);
    }
    // Selected and lassoed notes are painted again over the first pass, so they cover neighbouring
    // handles and their own normal colours.
    if (controller) {
        context->setFrameColor(getColour(kHandleSelected));
        context->setFillColor(getColour(kHandleSelectedFill));
        auto drawMarked = [&](const MidiNote& note) {
            CRect rect;
            if (handleRect(note, rect) && isHandleVisible(rect))
                drawNoteHandle(rect);
        };
        for (const auto& note : clip->selectedNotes)
            drawMarked(*note);
        if (const auto* lasso = controller->getLassoSelection())
            for (const auto& note : lasso->notes)
                drawMarked(*note);
    }
    endLaneDraw(context, clip->timeSelectionIncludesNotes);
}
