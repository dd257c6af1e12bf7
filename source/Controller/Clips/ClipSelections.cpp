/*
 * Keeps a selection of slots and a lasso selection of notes and points, and tells dependents when
 * they change. follow attaches the watched parameters, whose changes arrive in update: there the
 * slot selection moves to the parameter's value, and the lasso selection is emptied. Where a
 * method sends a message, it does so after its state is set, so dependents read the new state.
 */
#include "source/Controller/Clips/ClipSelections.h"

#include "source/Controller/Clips/ClipDestroyNotice.h"
#include "source/Controller/Clips/ControllerClipBase.h"

#include <algorithm>
#include <cmath>

using vst3::FUnknown;
using vst3::int32;
using vst3::Parameter;

void ClipSelection::follow(Parameter* parameter)
{
    watched_.attach(parameter, this);
    watchedParamId_ = parameter ? parameter->getInfo().id : kNoParamID;
}

void ClipSelection::selectSingle(int32_t slot)
{
    selectedSlots.assign(1, slot);
    anchorSlot = slot;
    changed(kSelectionChanged);
}

// With slots 2, 5 and 7 selected, choosing 5 keeps all three and moves just the anchor, without a
// message; choosing 3 leaves 3 alone selected.
void ClipSelection::selectKeepingGroup(int32_t slot)
{
    const bool inGroup = std::find(selectedSlots.begin(), selectedSlots.end(), slot) != selectedSlots.end();
    anchorSlot = slot;
    if (!inGroup) {
        selectedSlots.assign(1, slot);
        changed(kSelectionChanged);
    }
}

// The lowest selected slot lands on the target and the others keep their distance and order: slots
// 5, 3, 6 moved to 8 give 10, 8, 11. A negative target or an empty selection gives an empty list,
// and the message is sent all the same.
void ClipSelection::getShiftedIndices(int32_t target)
{
    shiftedSlots.clear();
    if (target >= 0 && !selectedSlots.empty()) {
        const int32_t first = *std::min_element(selectedSlots.begin(), selectedSlots.end());
        for (const int32_t slot : selectedSlots)
            shiftedSlots.push_back(slot + target - first);
    }
    changed(kSelectionChanged);
}

bool ClipSelection::fitsAt(int32_t target) const
{
    int32_t largest = 0;
    int32_t smallest = 11;
    for (const int32_t slot : selectedSlots) {
        largest = std::max(largest, slot);
        smallest = std::min(smallest, slot);
    }
    // The highest slot after the move must stay below 12: slots 3 to 6 fit at 8 (6 - 3 + 8 = 11)
    // but not at 9.
    return largest - smallest + target < 12;
}

void ClipSelection::update(FUnknown* changedUnknown, int32 message)
{
    // The parameter's plain value, its fraction dropped, is the slot. A value inside the selected
    // group therefore keeps the group.
    if (watched_.changedBy(changedUnknown, message))
        selectKeepingGroup(static_cast<int32_t>(std::trunc(watched_.plain())));
}

void LassoSelection::follow(Parameter* clip, Parameter* pattern)
{
    watched_[0].attach(clip, this);
    watched_[1].attach(pattern, this);
}

// Leaves the selection as it is; parameter changes just no longer clear it.
void LassoSelection::stopFollowing()
{
    for (WatchedParameter& watched : watched_)
        watched.detach();
}

void LassoSelection::clear()
{
    notesRangeDirty = !notes.empty();
    notes.clear();
    expressionPoints.clear();
    tuningPoints.clear();
    automationPoints.clear();
    changed(kCleared);
}

void LassoSelection::setNoteSelected(int64_t noteIndex, bool select, const ControllerClipBase& clip)
{
    if (noteIndex < 0 || size_t(noteIndex) >= clip.noteList().size())
        return;
    // Notes are matched by pointer, not by content. A call that changes nothing sends no message
    // and keeps the cached range.
    if (!setListMembership(notes, clip.noteList()[size_t(noteIndex)], select))
        return;
    notesRangeDirty = true;
    changed(kNotesChanged);
}

void LassoSelection::setExpressionPointSelected(int64_t noteIndex, int32_t list, int64_t pointIndex,
                                                bool select, const ControllerClipBase& clip)
{
    if (noteIndex < 0 || size_t(noteIndex) >= clip.noteList().size())
        return;
    // Tuning points have a list of their own, while all other expression lists share one. Unlike
    // setNoteSelected, this sends no message.
    std::vector<ExpressionPointRef>& points =
        list == static_cast<int32_t>(NoteExpression::Tuning) ? tuningPoints : expressionPoints;
    setListMembership(points, ExpressionPointRef{clip.noteList()[size_t(noteIndex)], pointIndex}, select);
}

TimeRange LassoSelection::getNotesRange()
{
    // Computed on the first read after a change, so selecting many notes in a row costs one pass
    // over them.
    if (notesRangeDirty) {
        notesRange = computeNotesTimeRange(notes);
        notesRangeDirty = false;
    }
    return notesRange;
}

void LassoSelection::update(FUnknown* changedUnknown, int32 message)
{
    for (WatchedParameter& watched : watched_)
        if (watched.handles(changedUnknown, message)) {
            // Other messages from a watched parameter end here too, without clearing anything.
            if (message == kChanged)
                clear();
            return;
        }
}

ClipSelection::~ClipSelection()
{
    // Sent from this destructor rather than a base class's, while the object is still a whole
    // ClipSelection with its lists readable.
    announceWillDestroy(*this);
}

LassoSelection::~LassoSelection()
{
    announceWillDestroy(*this);
}
