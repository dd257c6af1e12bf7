// The controller clip's note list and its note and expression edits. Every edit is one action,
// applied here first (so that the note list follows) and then sent, with the positions it found,
// to the processor's copy, which applies the same record without searching.
#include "source/Controller/Clips/ControllerClipBase.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Modules/Clips/ClipEditAction.h"

#include <algorithm>
#include <unordered_map>
#include <climits>
#include <cmath>

namespace {

using Action = ClipEditAction;

// This list has a change code of its own, so pitch edits are announced separately from the other
// expressions.
constexpr int32_t kTuningList = static_cast<int32_t>(NoteExpression::Tuning);

int32_t expressionCode(int32_t list)
{
    return list == kTuningList ? ControllerClipBase::kPitchExpressionChanged
                               : ControllerClipBase::kNoteExpressionsChanged;
}

bool hasExpressionPoints(const MidiNote& note)
{
    return std::any_of(note.expressionEvents.begin(), note.expressionEvents.end(),
                       [](const AutomationPoints& points) { return !points.empty(); });
}

bool sameKey(const MidiNote& a, const MidiNote& b)
{
    return a.channel == b.channel && a.noteNum == b.noteNum;
}

// One number for a note's channel and key.
int64_t keyOf(const MidiNote& note)
{
    // Key numbers stay below 1024, so two different pairs cannot meet: channel 1, key 60 is 1084
    // and channel 0, key 60 is 60.
    return int64_t(note.channel) * 1024 + note.noteNum;
}

}  // namespace

// --- the note list -----------------------------------------------------------------------------

MidiNote* ControllerClipBase::noteAt(int64_t noteIndex) const
{
    // Returns null for an index outside the list, which is how the edits below refuse an unknown
    // note.
    return noteIndex >= 0 && static_cast<size_t>(noteIndex) < noteList_.size()
               ? noteList_[static_cast<size_t>(noteIndex)].get()
               : nullptr;
}

void ControllerClipBase::renumberNotes(size_t from)
{
    for (size_t n = from; n < noteList_.size(); ++n)
        noteList_[n]->noteIndex = static_cast<int64_t>(n);
}

// Brings indices and list entries up to date after an edit that only reordered the items from low
// to high. Anything outside that range must be unchanged.
void ControllerClipBase::refreshNoteIndices(size_t low, size_t high)
{
    // For an empty timeline, size() - 1 wraps to the largest value; the check that follows returns
    // before it is used.
    high = std::min(high, timeline.size() - 1);
    if (timeline.empty() || low > high)
        return;
    // The items in [low, high] are the same before and after the edit, only in another order: the
    // notes whose note-on items lie there keep the same places of the list among themselves.
    int64_t first = INT64_MAX;
    // The lowest number found is where this group of notes begins in the list. If the range now
    // holds notes 3 and 2 in that order, counting restarts at 2: the former 3 becomes 2 and the
    // former 2 becomes 3.
    for (size_t p = low; p <= high; ++p)
        if (timeline[p].kind == kNoteOnItem)
            first = std::min<int64_t>(first, timeline[p].note->noteIndex);
    for (size_t p = low; p <= high; ++p) {
        MidiNote& note = *timeline[p].note;
        if (timeline[p].kind != kNoteOnItem) {
            note.offItemIndex = static_cast<int64_t>(p);
            continue;
        }
        note.onItemIndex = static_cast<int64_t>(p);
        note.noteIndex = first++;
        noteList_[static_cast<size_t>(note.noteIndex)] = timeline[p].note;
    }
}

// Lets the base class change the timeline, then repairs the note list and the stored item
// positions. Only the part an edit can have disturbed is visited: everything behind an insertion
// or removal, and just the span between old and new positions for a resize or move.
bool ControllerClipBase::applyEditAction(EditAction& action, Growth growth)
{
    // Positions and the removed note's index are read up front, because after the base class has
    // run the timeline no longer shows where things were.
    const uint64_t item = action.itemIndex;
    const uint64_t off = action.offIndex;
    int64_t removed = -1;
    if (action.kind == Action::kRemoveNote && item < timeline.size())
        removed = timeline[item].note->noteIndex;
    if (!MidiClip::applyEditAction(action, growth))
        return false;
    const size_t end = timeline.size();
    switch (action.kind) {
    case Action::kInsertNote: {
        const size_t on = static_cast<size_t>(action.newIndex);
        // The note goes before the next note of the timeline.
        size_t place = noteList_.size();
        for (size_t p = on + 1; p < end; ++p)
            if (timeline[p].kind == kNoteOnItem) {
                // The following note still has its old number, which is exactly the place the new
                // one takes: inserted before note 5, it becomes 5 and renumbering turns the old 5
                // into 6.
                place = static_cast<size_t>(timeline[p].note->noteIndex);
                break;
            }
        noteList_.insert(noteList_.begin() + static_cast<std::ptrdiff_t>(place), timeline[on].note);
        renumberNotes(place);
        // Later items have shifted, so their positions are stored again.
        for (size_t p = on; p < end; ++p)
            (timeline[p].kind == kNoteOnItem ? timeline[p].note->onItemIndex
                                             : timeline[p].note->offItemIndex) = static_cast<int64_t>(p);
        break;
    }
    case Action::kRemoveNote:
        if (removed >= 0 && static_cast<size_t>(removed) < noteList_.size()) {
            noteList_.erase(noteList_.begin() + removed);
            renumberNotes(static_cast<size_t>(removed));
        }
        for (size_t p = item; p < end; ++p)
            (timeline[p].kind == kNoteOnItem ? timeline[p].note->onItemIndex
                                             : timeline[p].note->offItemIndex) = static_cast<int64_t>(p);
        break;
    case Action::kLength:
        refreshNoteIndices(std::min<uint64_t>(item, action.newIndex),
                           std::max<uint64_t>(item, action.newIndex));
        break;
    case Action::kMove:
        // A move can shift both of the note's items, so the range spans their old and new
        // positions.
        refreshNoteIndices(std::min({item, off, action.newIndex, action.newOffIndex}),
                           std::max({item, off, action.newIndex, action.newOffIndex}));
        break;
    default:
        break;
    }
    return true;
}

void ControllerClipBase::clear(bool resetRegion, bool deleteLanes)
{
    clearAllSelections();
    MidiClip::clear(resetRegion, deleteLanes);
    noteList_.clear();
    fitDisplayLengthToContent();
    changed(kNotesChanged);
    changed(kAutomationChanged);
}

// The note list itself is not reordered here, so callers have to bring it into the timeline's
// order and number it first.
void ControllerClipBase::rebuildTimelineFromNotes()
{
    timeline.clear();
    reserveTimeline(noteList_.size() * 2);
    for (const NoteRef& note : noteList_) {
        timeline.push_back({kNoteOnItem, note});
        timeline.push_back({kNoteOffItem, note});
    }
    sortTimeline();
    // Every note has one item of each kind: one pass finds them all.
    for (size_t position = 0; position < timeline.size(); ++position) {
        MidiNote& note = *timeline[position].note;
        (timeline[position].kind == kNoteOnItem ? note.onItemIndex : note.offItemIndex) =
            static_cast<int64_t>(position);
    }
}

// Invalid indices are dropped, so the result can be shorter than the input. Callers that pair it
// with other lists check holdsNoteIndices beforehand.
std::vector<ControllerClipBase::NoteRef>
ControllerClipBase::getNotesByIndex(std::span<const int64_t> indices) const
{
    std::vector<NoteRef> notes;
    notes.reserve(indices.size());
    for (int64_t index : indices)
        if (noteAt(index))
            notes.push_back(noteList_[static_cast<size_t>(index)]);
    return notes;
}

// --- sending -----------------------------------------------------------------------------------

ClipEditAction ControllerClipBase::addressed(EditAction action) const
{
    action.setTarget(kindName_, slotIndex_);
    return action;
}

// If the edit cannot be sent, the whole clip goes instead, so the processor's copy does not miss a
// change. Without a sender the edit stays local.
void ControllerClipBase::sendEdit(const EditAction& applied) const
{
    if (!sender_)
        return;
    EditAction out = applied.forProcessor(*this);
    if (!sender_->sendClipEditAction(out))
        sendClipLoadData(false, true);
}

// Applies the edit here first; a refused edit is neither announced nor sent. Inside an EditBatch
// each change code is kept once for the end of the batch, but the edit itself still goes out at
// once.
bool ControllerClipBase::applyAndSend(EditAction& action, int32_t code, bool send)
{
    if (!applyEditAction(action, Growth::Allowed))
        return false;
    if (editBatchDepth_ == 0)
        changed(code);
    else if (std::find(batchedCodes_.begin(), batchedCodes_.end(), code) == batchedCodes_.end())
        batchedCodes_.push_back(code);
    if (send)
        sendEdit(action);
    return true;
}

void ControllerClipBase::onMessage(const VstMessage& message)
{
    int32_t value = 0;
    // Repeated states are ignored, so listeners hear only real changes.
    if (message.getInt32("PlayState", value) && value != playState_) {
        playState_ = value;
        changed(kPlayStateChanged);
        publishPlayState();
    }
    if (message.getInt32("SpanPlayState", value) && value != spanPlayState_) {
        spanPlayState_ = value;
        changed(kPlayStateChanged);
        publishPlayState();
    }
    // The processor can ask for the whole clip again with any value other than 0.
    if (message.getInt32("ResendClip", value) && value != 0)
        sendClipLoadData(false, true);
}

// --- notes -------------------------------------------------------------------------------------

int64_t ControllerClipBase::insertNote(const MidiNote& note, bool send)
{
    // The capacity is noted before the edit, as comparing it afterwards is how a grown timeline is
    // recognised.
    const size_t room = timeline.capacity();
    auto copy = std::make_shared<MidiNote>(note);
    copy->selected = false;
    EditAction action = addressed(Action::insertNote(copy));
    if (!applyEditAction(action, Growth::Allowed))
        return -1;
    changed(kNotesChanged);
    if (send && sender_) {
        // A grown timeline would not fit the processor's copy: it takes the whole clip instead.
        if (timeline.capacity() == room)
            sendEdit(action);
        else
            sendClipLoadData(false, true);
    }
    fitDisplayLengthToContent();
    // The index was filled in while the edit was applied, because the action and this pointer
    // share one note. A refused insertion gives -1.
    return copy->noteIndex;
}

bool ControllerClipBase::removeNote(int64_t noteIndex, bool send)
{
    const MidiNote* note = noteAt(noteIndex);
    if (!note)
        return false;
    // Read before the edit, since removal may free the note.
    const bool wasSelected = note->selected;
    EditAction action =
        addressed(Action::removeNote(uint64_t(note->onItemIndex), uint64_t(note->offItemIndex), false));
    if (!applyAndSend(action, kNotesChanged, send))
        return false;
    // The selection is not cleaned here but marked, so removing many notes does not prune it each
    // time.
    prunePending = prunePending || wasSelected;
    fitDisplayLengthToContent();
    return true;
}

bool ControllerClipBase::setNoteMuted(int64_t noteIndex, bool muted)
{
    const MidiNote* note = noteAt(noteIndex);
    if (!note || note->muted == muted)
        return false;
    EditAction action = addressed(Action::mute(uint64_t(note->onItemIndex), muted));
    return applyAndSend(action, kNotesChanged, true);
}

// Addresses the note by its note-off item, while setNoteLengthFromStart uses the note-on item.
// Returns false for an unknown note, an unchanged length, or a NaN or infinite one, which could
// not be ordered in the timeline.
bool ControllerClipBase::setNoteLength(int64_t noteIndex, double length, bool scaleExpressions, bool scroll,
                                       bool send)
{
    MidiNote* note = noteAt(noteIndex);
    if (!note || note->length == length || !std::isfinite(length))
        return false;
    EditAction action = addressed(Action::resize(uint64_t(note->offItemIndex), length, scaleExpressions));
    if (!applyAndSend(action, kNotesChanged, send))
        return false;
    // The pointer still refers to the same note although the edit may have changed positions, so
    // it can be read without a new lookup.
    if (scaleExpressions && hasExpressionPoints(*note)) {
        changed(kNoteExpressionsChanged);
        if (!note->expressionEvents[kTuningList].empty())
            changed(kPitchExpressionChanged);
    }
    fitDisplayLengthToContent();
    if (scroll)
        scrollToShow(note->endTime());
    publishScrollPosition();
    return true;
}

bool ControllerClipBase::setNoteLengthFromStart(int64_t noteIndex, double length, bool scroll)
{
    MidiNote* note = noteAt(noteIndex);
    if (!note || note->length == length || !std::isfinite(length))
        return false;
    EditAction action = addressed(Action::resize(uint64_t(note->onItemIndex), length, false));
    if (!applyAndSend(action, kNotesChanged, true))
        return false;
    if (hasExpressionPoints(*note)) {
        changed(kNoteExpressionsChanged);
        if (!note->expressionEvents[kTuningList].empty())
            changed(kPitchExpressionChanged);
    }
    fitDisplayLengthToContent();
    // Here the start is the edge being changed, so the view follows it instead of the end.
    if (scroll)
        scrollToShow(note->timeStamp);
    publishScrollPosition();
    return true;
}

bool ControllerClipBase::moveNote(int64_t noteIndex, double start, int32_t noteNum)
{
    const MidiNote* note = noteAt(noteIndex);
    if (!note || (note->timeStamp == start && note->noteNum == noteNum) || !std::isfinite(start))
        return false;
    EditAction action =
        addressed(Action::move(uint64_t(note->onItemIndex), uint64_t(note->offItemIndex), start, noteNum));
    if (!applyAndSend(action, kNotesChanged, true))
        return false;
    // Fitting the display after each moved note would repeat the same work, so a batch does it
    // once when it closes.
    if (editBatchDepth_ > 0) {
        batchedRefit_ = true;
        return true;
    }
    fitDisplayLengthToContent();
    publishScrollPosition();
    return true;
}

ControllerClipBase::EditBatch::EditBatch(ControllerClipBase& clip) : clip_(clip)
{
    ++clip_.editBatchDepth_;
}

// Batches may nest, and only the outermost one announces. A batch of fifty moves gives one
// kNotesChanged and one refit.
ControllerClipBase::EditBatch::~EditBatch()
{
    if (--clip_.editBatchDepth_ > 0)
        return;
    // The codes move to a local list first, because a listener may edit the clip again and start a
    // batch of its own.
    const std::vector<int32_t> codes = std::move(clip_.batchedCodes_);
    clip_.batchedCodes_.clear();
    for (const int32_t code : codes)
        clip_.changed(code);
    if (clip_.batchedRefit_) {
        clip_.batchedRefit_ = false;
        clip_.fitDisplayLengthToContent();
        clip_.publishScrollPosition();
    }
}

bool ControllerClipBase::setNoteAttribute(int64_t noteIndex, int32_t attribute, double value)
{
    const MidiNote* note = noteAt(noteIndex);
    if (!note || attribute < 0 || attribute >= kNumNoteAttributes ||
        note->attributes[size_t(attribute)] == value)
        return false;
    EditAction action = addressed(Action::attribute(uint64_t(note->onItemIndex), attribute, value));
    return applyAndSend(action, kNoteAttributeChanged, true);
}

double ControllerClipBase::defaultNoteAttribute(int32_t attribute) const
{
    return attribute >= 0 && attribute < kNumNoteAttributes ? MidiNote::kDefaultAttributes[size_t(attribute)]
                                                            : 0.0;
}

// --- expression points -------------------------------------------------------------------------

AutomationPoints* ControllerClipBase::expressionList(int64_t noteIndex, int32_t list) const
{
    MidiNote* note = noteAt(noteIndex);
    return note && list >= 0 && list < kNumNoteExpressions ? &note->expressionEvents.edit(size_t(list))
                                                           : nullptr;
}

// pointIndex may equal the list's size, which appends. The caller picks a place that keeps the
// points in time order; no sorting is done here. Returns -1 for a bad index or a refused edit.
int64_t ControllerClipBase::insertExpressionEvent(int64_t noteIndex, int32_t list, int64_t pointIndex,
                                                  double time, double value, double curve, bool send)
{
    AutomationPoints* points = expressionList(noteIndex, list);
    if (!points || pointIndex < 0 || static_cast<size_t>(pointIndex) > points->size())
        return -1;
    // A point with the same time and value would add nothing, so it is refused; equal times with
    // different values are allowed and make a jump.
    if (std::any_of(points->begin(), points->end(),
                    [&](const AutomationEvent& p) { return p.timeStamp == time && p.value == value; }))
        return -1;
    const size_t room = points->capacity();
    const uint64_t item = uint64_t(noteList_[size_t(noteIndex)]->onItemIndex);
    EditAction action = addressed(Action::expressionPoint(
        Action::kInsertPoint, item, list, uint64_t(pointIndex), AutomationEvent{time, value, curve, false}));
    if (!applyEditAction(action, Growth::Allowed))
        return -1;
    changed(expressionCode(list));
    if (send && sender_) {
        // An unchanged capacity means the list did not have to grow, so the small edit is enough.
        if (points->capacity() == room) {
            sendEdit(action);
        } else {
            // The grown list goes whole, with the controller's room.
            EditAction whole = addressed(Action::expressionList(item, list, nullptr));
            whole.points = std::make_unique<AutomationPoints>(copyPoints(*points));
            if (!sender_->sendClipEditAction(whole))
                sendClipLoadData(false, true);
        }
    }
    return pointIndex;
}

// A negative curve keeps the point's present one. Only time and value decide whether there is a
// change, so a new curve alone goes through setExpressionEventCurve.
bool ControllerClipBase::setExpressionEvent(int64_t noteIndex, int32_t list, int64_t pointIndex, double time,
                                            double value, double curve)
{
    AutomationPoints* points = expressionList(noteIndex, list);
    if (!points || pointIndex < 0 || static_cast<size_t>(pointIndex) >= points->size())
        return false;
    const AutomationEvent& point = (*points)[size_t(pointIndex)];
    if (point.timeStamp == time && point.value == value)
        return false;
    EditAction action = addressed(Action::expressionPoint(
        Action::kSetPoint, uint64_t(noteList_[size_t(noteIndex)]->onItemIndex), list, uint64_t(pointIndex),
        AutomationEvent{time, value, curve < 0.0 ? point.curve : curve, false}));
    return applyAndSend(action, expressionCode(list), true);
}

bool ControllerClipBase::setExpressionEventCurve(int64_t noteIndex, int32_t list, int64_t pointIndex,
                                                 double curve)
{
    AutomationPoints* points = expressionList(noteIndex, list);
    if (!points || pointIndex < 0 || static_cast<size_t>(pointIndex) >= points->size())
        return false;
    const AutomationEvent& point = (*points)[size_t(pointIndex)];
    if (point.curve == curve)
        return false;
    // Time and value are passed along unchanged, because the edit replaces the whole point.
    EditAction action = addressed(Action::expressionPoint(
        Action::kSetPoint, uint64_t(noteList_[size_t(noteIndex)]->onItemIndex), list, uint64_t(pointIndex),
        AutomationEvent{point.timeStamp, point.value, curve, false}));
    return applyAndSend(action, expressionCode(list), true);
}

bool ControllerClipBase::removeExpressionEvent(int64_t noteIndex, int32_t list, int64_t pointIndex)
{
    AutomationPoints* points = expressionList(noteIndex, list);
    if (!points || pointIndex < 0 || static_cast<size_t>(pointIndex) >= points->size())
        return false;
    EditAction action = addressed(
        Action::expressionPoint(Action::kRemovePoint, uint64_t(noteList_[size_t(noteIndex)]->onItemIndex),
                                list, uint64_t(pointIndex), AutomationEvent{0.0, 0.0, 0.0, false}));
    return applyAndSend(action, expressionCode(list), true);
}

// --- overlaps ----------------------------------------------------------------------------------

void ControllerClipBase::findOverlappedNotes(const std::vector<NoteRef>& listed, bool skipSelected,
                                             double start, double end, bool announce, OverlapResult* result)
{
    // Edits are collected and applied after the loop, because they would change the list being
    // walked.
    std::vector<NoteRef> removals;
    std::vector<std::pair<NoteRef, double>> shortenings;
    // The listed notes sorted by key and channel, so that each note meets only the listed notes of
    // its key; a listed note finds itself among them (one sorted vector costs one allocation where
    // hash tables over a large selection cost one per note).
    std::vector<std::pair<int64_t, const MidiNote*>> listedByKey;
    listedByKey.reserve(listed.size());
    for (const NoteRef& other : listed)
        listedByKey.emplace_back(keyOf(*other), other.get());
    std::sort(listedByKey.begin(), listedByKey.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const NoteRef& note : noteList_) {
        // The list runs in start order. The times come first: they are cheaper than the lookup.
        if (note->timeStamp >= end)
            break;
        if (note->endTime() <= start)
            continue;
        if (skipSelected && note->selected)
            continue;
        const int64_t key = keyOf(*note);
        const auto sameKey = std::lower_bound(listedByKey.begin(), listedByKey.end(), key,
                                              [](const auto& entry, int64_t k) { return entry.first < k; });
        bool isListed = false;
        bool remove = false;
        double shortest = INFINITY;
        for (auto entry = sameKey; entry != listedByKey.end() && entry->first == key; ++entry) {
            const MidiNote* other = entry->second;
            // A listed note is left as it is, whatever was found for it before it met itself.
            if (!skipSelected && other == note.get()) {
                isListed = true;
                break;
            }
            // Against a listed note from 1.0 to 2.0, one starting at 1.2 is removed. One from 0.5
            // to 3.0 is cut to length 0.5, and its part after 2.0 is not kept. With several listed
            // notes the earliest cut counts.
            if (note->timeStamp >= other->timeStamp && note->timeStamp < other->endTime())
                remove = true;
            else if (note->timeStamp < other->timeStamp && note->endTime() > other->timeStamp)
                shortest = std::min(shortest, other->timeStamp - note->timeStamp);
        }
        if (isListed)
            continue;
        // An infinite value means no overlap was found, so the note is neither removed nor
        // shortened.
        if (remove || shortest < MidiClip::kMinNoteLength)
            removals.push_back(note);
        else if (std::isfinite(shortest))
            shortenings.emplace_back(note, shortest);
    }
    for (auto& [note, length] : shortenings) {
        if (result) {
            result->shortened.push_back(note);
            // The old length has to be saved before the resize below overwrites it.
            result->oldLengths.push_back(note->length);
        }
        setNoteLength(note->noteIndex, length, false, false, true);
    }
    for (const NoteRef& note : removals) {
        if (result) {
            result->removed.push_back(*note);
            result->removed.back().recordState = 0;
        }
        // Earlier edits may have renumbered the notes; the reference keeps the note alive and its
        // index is read afresh.
        removeNote(note->noteIndex, true);
    }
    if (announce)
        changed(kLanesChanged);
    if (!removals.empty() || !shortenings.empty())
        validateRegion(false);
}

// Keeps the longest of the notes that share start, channel and key. Nothing is sent from here, so
// a caller whose clip the processor also holds must send the whole clip afterwards, as finishMerge
// does.
void ControllerClipBase::removeDuplicateNotes()
{
    // One pass over the notes, which run in start order: per key of the current start, the index
    // of the longest note so far (the first of equal ones).
    std::unordered_map<int64_t, size_t> longest;
    std::vector<bool> duplicate(noteList_.size(), false);
    bool found = false;
    for (size_t i = 0; i < noteList_.size(); ++i) {
        // Starts are compared exactly, so notes only slightly apart are not duplicates.
        if (i > 0 && noteList_[i]->timeStamp != noteList_[i - 1]->timeStamp)
            longest.clear();
        const auto [kept, first] = longest.try_emplace(keyOf(*noteList_[i]), i);
        if (first)
            continue;
        found = true;
        // For lengths 0.5, 1.0 and 1.0 the second replaces the first, and the third is dropped
        // because it is not longer.
        if (noteList_[i]->length > noteList_[kept->second]->length) {
            duplicate[kept->second] = true;
            kept->second = i;
        } else {
            duplicate[i] = true;
        }
    }
    if (found) {
        // All of them go in one edit of the lists, not one edit action each.
        size_t next = 0;
        // Survivors slide forward in their old order, so the list needs no new sort.
        for (size_t i = 0; i < noteList_.size(); ++i) {
            if (!duplicate[i])
                noteList_[next++] = std::move(noteList_[i]);
            else
                prunePending = prunePending || noteList_[i]->selected;
        }
        noteList_.resize(next);
        renumberNotes(0);
        rebuildTimelineFromNotes();
        changed(kNotesChanged);
        fitDisplayLengthToContent();
    }
    changed(kLanesChanged);
}

// Cuts each note where the next one on its channel and key starts, or removes it if less than the
// smallest length would remain. A negative noteNum covers all keys. Unlike findOverlappedNotes, no
// note takes precedence: the later start always wins.
void ControllerClipBase::trimOverlappingNotes(int32_t noteNum, bool send)
{
    std::vector<std::pair<NoteRef, double>> shortenings;
    std::vector<NoteRef> removals;
    for (size_t i = 0; i < noteList_.size(); ++i) {
        const NoteRef& note = noteList_[i];
        if (noteNum >= 0 && note->noteNum != noteNum)
            continue;
        for (size_t j = i + 1; j < noteList_.size(); ++j) {
            const MidiNote& next = *noteList_[j];
            // The list runs in start order: no note after this one starts inside the note.
            if (next.timeStamp >= note->endTime())
                break;
            // Notes with the same start are passed over, as cutting there would leave no length.
            if (!sameKey(next, *note) || next.timeStamp <= note->timeStamp)
                continue;
            const double length = next.timeStamp - note->timeStamp;
            if (length >= MidiClip::kMinNoteLength)
                shortenings.emplace_back(note, length);
            else
                removals.push_back(note);
            // The list is in start order, so the first match is the nearest: a note at 0 of length
            // 2 with followers at 1.5 and 1.75 is cut to 1.5.
            break;
        }
    }
    // Indices are read at the time of each edit, since an earlier one may have changed them.
    for (auto& [note, length] : shortenings)
        setNoteLength(note->noteIndex, length, false, false, send);
    for (const NoteRef& note : removals)
        removeNote(note->noteIndex, send);
}
