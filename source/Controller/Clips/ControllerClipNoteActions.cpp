// The note grid's actions on the selected notes: select all, quantize, chop, legato, conform to
// the pitch quantizer's scale, and mute. Each changes notes only through the single note edits,
// so that the processor's copy follows edit by edit, and is recorded as one undo step that
// addresses notes by their place in the note list.
#include "source/Controller/Clips/ControllerClipBase.h"

#include "source/Controller/ControllerContext.h"
#include "source/Controller/INorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using Clip = ControllerClipBase;
using NoteRef = Clip::NoteRef;
using NoteAction = Clip::SelectedNotesAction;

constexpr ParamID kPitchQuantizerKeyID = 14000000;
constexpr ParamID kPitchQuantizerScaleID = 14000001;

// Changes the edited notes (through the clip's note edits), appends the notes to add and flags
// the notes to remove; true when a note edit changed something.
using NoteActionFn =
    std::function<bool(Clip&, const std::vector<NoteRef>&, std::vector<MidiNote>&, std::vector<bool>&)>;

// x to the nearest multiple of step, halves away from zero.
double toGrid(double x, double step)
{
    // With step 0.25, x = 0.3 becomes 1.2 steps, rounds to 1 and gives 0.25.
    return std::round(x * (1.0 / step)) * step;
}

// The quantized end of a note starting at `start`: never at its start, one whole step instead.
double quantizedEnd(double start, double length, double step)
{
    const double end = toGrid(start + length, step);
    return end - start < MidiClip::kMinNoteLength ? start + step : end;
}

// Works through the notes in the given order. The first note to reach a grid start on its channel
// and key is moved there; a later one arriving at the same start is merged into it and flagged for
// removal. Flagged notes are not edited here, so they still hold their original values when the
// caller saves them for undo.
bool quantizeNotes(Clip& clip, const std::vector<NoteRef>& edited, std::vector<bool>& removals, double step)
{
    bool changedAny = false;
    // The notes quantized so far, by channel and key, in list order.
    std::unordered_map<int64_t, std::vector<const MidiNote*>> quantized;
    for (size_t i = 0; i < edited.size(); ++i) {
        MidiNote& note = *edited[i];
        const double start = toGrid(note.timeStamp, step);
        std::vector<const MidiNote*>& sameKey = quantized[int64_t(note.channel) * 1024 + note.noteNum];
        // Exact comparison works because earlier notes were moved to a value from the same toGrid
        // calculation.
        const auto first = std::find_if(sameKey.begin(), sameKey.end(), [start](const MidiNote* earlier) {
            return earlier->timeStamp == start;
        });
        const MidiNote* merged = first != sameKey.end() ? *first : nullptr;
        if (!merged)
            sameKey.push_back(&note);
        if (merged) {
            // The surviving note takes the later of the two ends and is never shortened by a
            // merge.
            const double end = quantizedEnd(start, note.length, step);
            if (end > merged->endTime())
                changedAny |=
                    clip.setNoteLength(merged->noteIndex, end - merged->timeStamp, false, false, true);
            removals[i] = true;
            continue;
        }
        changedAny |= clip.moveNote(note.noteIndex, start, note.noteNum);
        // The end is measured from the moved start, not from the old one. With step 0.25, a note
        // at 0.35 of length 0.3 moves to 0.25, and 0.55 rounds to an end of 0.5; the old end 0.65
        // would have rounded to 0.75.
        const double end = quantizedEnd(start, note.length, step);
        changedAny |= clip.setNoteLength(note.noteIndex, end - start, false, false, true);
    }
    return changedAny;
}

// Shortens each note longer than a step to its first piece and lists the others in `added`; the
// caller inserts them, so the note list does not grow during the loop.
bool chopNotes(Clip& clip, const std::vector<NoteRef>& edited, std::vector<MidiNote>& added, double step)
{
    bool changedAny = false;
    for (const NoteRef& note : edited) {
        if (note->length <= step)
            continue;
        // Read before the resize, because endTime shrinks with the length.
        const double end = note->endTime();
        changedAny |= clip.setNoteLength(note->noteIndex, step, false, false, true);
        // Starts are multiplied out from k rather than summed, so rounding errors do not pile up.
        // A note at 0 of length 1 with step 0.25 gets pieces at 0.25, 0.5 and 0.75. Each piece is
        // a whole step long, even when less of the old note was left.
        for (int64_t k = 1; note->timeStamp + double(k) * step < end; ++k) {
            MidiNote piece = normalisedNoteCopy(*note);
            piece.timeStamp = note->timeStamp + double(k) * step;
            piece.length = step;
            added.push_back(std::move(piece));
        }
    }
    return changedAny;
}

// Stretches each note to the next later start in the list, whatever its key. Notes that start
// together skip each other and so share an end; a note with nothing after it runs to the region
// end.
bool legatoNotes(Clip& clip, const std::vector<NoteRef>& edited)
{
    bool changedAny = false;
    for (const NoteRef& note : edited) {
        const std::vector<NoteRef>& list = clip.noteList();
        double next = clip.regionEndBeats;
        for (size_t p = size_t(note->noteIndex) + 1; p < list.size(); ++p)
            if (list[p]->timeStamp != note->timeStamp) {
                if (list[p]->timeStamp >= 0.0)
                    next = list[p]->timeStamp;
                break;
            }
        // A note that already reaches past the next start is left alone, so legato only lengthens.
        if (next >= note->endTime())
            changedAny |= clip.setNoteLength(note->noteIndex,
                                             std::max(next - note->timeStamp, MidiClip::kMinNoteLength),
                                             false, false, true);
    }
    return changedAny;
}

bool conformNotes(Clip& clip, const std::vector<NoteRef>& edited, int32_t key, const ScaleTable::Codes& codes)
{
    // A code of 0 marks a key that may stay. The index counts semitones from the root, with key 1
    // meaning note 0: for key 3, note 62 gives 2 - 3 + 13 = 12 and so index 0, while note 60 gives
    // 10. The extra + 12 keeps the index from going negative.
    auto codeOf = [&](int32_t x) { return codes[size_t((((x % 12) - key + 13) % 12 + 12) % 12)]; };
    bool changedAny = false;
    for (const NoteRef& note : edited) {
        if (codeOf(note->noteNum) == 0)
            continue;
        // The search goes all the way down first and looks upwards only when nothing below fits,
        // so a note drops even if a nearer key lies above. If no key from 0 to 127 fits, the note
        // goes to 127.
        int32_t target = -1;
        for (int32_t x = note->noteNum - 1; x >= 0 && target < 0; --x)
            if (codeOf(x) == 0)
                target = x;
        for (int32_t x = note->noteNum + 1; x <= 127 && target < 0; ++x)
            if (codeOf(x) == 0)
                target = x;
        changedAny |= clip.moveNote(note->noteIndex, note->timeStamp, target < 0 ? 127 : target);
    }
    return changedAny;
}

double plainValueOf(INorvaController* controller, ParamID id)
{
    const vst3::Parameter* parameter = controller->getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

void clearLassoOfEditedClip(const Clip& clip, ControllerContext& context)
{
    if (clip.isEditedClip() && context.lassoSelection)
        context.lassoSelection->clear();
}

// Selects a note unless the macro lanes are shown.
void reselect(Clip& clip, const NoteRef& note)
{
    if (note && note->noteIndex >= 0 && !clip.isMacroAutomationShown(false))
        clip.setNoteSelected(note, true, true);
}

// After an action: the time selection covers the note grid when notes are selected.
void includeNotesInTimeSelection(Clip& clip)
{
    if (!clip.selectedNotes.empty() && !clip.timeSelectionIncludesNotes) {
        clip.timeSelectionIncludesNotes = true;
        clip.changed(Clip::kTimeSelectionChanged);
    }
}

void announceSelectedNotesEdited(Clip& clip)
{
    clip.selectedNotesRangeDirty = true;
    clip.changed(Clip::kSelectedNotesEdited);
    includeNotesInTimeSelection(clip);
}

// Inserts a copy of the note (not recording) and selects it unless the macro lanes are shown.
NoteRef insertSelected(Clip& clip, MidiNote note, bool select)
{
    note.recordState = 0;
    const int64_t index = clip.insertNote(note, true);
    if (index < 0)
        return nullptr;
    NoteRef inserted = clip.noteList()[size_t(index)];
    // The index is valid here because insertNote returns the note's place in the list.
    if (select)
        reselect(clip, inserted);
    return inserted;
}

// Removes the flagged notes, last first; true when any was flagged.
bool removeFlagged(Clip& clip, const std::vector<NoteRef>& edited, const std::vector<bool>& removals)
{
    bool any = false;
    // Each note's index is read just before its removal, since every removal renumbers the notes
    // behind it.
    for (size_t i = edited.size(); i-- > 0;)
        if (removals[i]) {
            clip.removeNote(edited[i]->noteIndex, true);
            any = true;
        }
    if (any)
        clip.changed(Clip::kLanesChanged);
    return any;
}

// What undoing and redoing a recorded action needs.
struct NoteActionRecord
{
    NoteAction action = NoteAction::Quantize;
    NoteActionFn fn;
    // Indices from before the action: redo starts from that state and finds its notes by them.
    std::vector<int64_t> selectedBefore;
    // Indices from after the action, as are `added` and `shortened`, because undo starts from
    // there. The saved starts, lengths and key numbers run parallel to this list, and those an
    // action does not change stay empty.
    std::vector<int64_t> edited;
    std::vector<int64_t> added;
    std::vector<MidiNote> removedByAction;
    std::vector<double> starts;
    std::vector<double> lengths;
    std::vector<int32_t> noteNums;
    std::vector<MidiNote> removedByOverlap;
    std::vector<int64_t> shortened;
    std::vector<double> shortenedLengths;
};

// Runs the same function again on the notes at the recorded indices instead of replaying stored
// results. If the clip no longer holds those indices, nothing happens.
void redoNoteAction(Clip& clip, ControllerContext& context, const NoteActionRecord& record)
{
    if (!clip.holdsNoteIndices(record.selectedBefore))
        return;
    clip.clearAllSelections();
    clearLassoOfEditedClip(clip, context);
    const std::vector<NoteRef> edited = clip.getNotesByIndex(record.selectedBefore);
    std::vector<MidiNote> added;
    std::vector<bool> removals(edited.size(), false);
    const bool changedAny = record.fn(clip, edited, added, removals);
    removeFlagged(clip, edited, removals);
    for (const MidiNote& note : added)
        insertSelected(clip, note, true);
    if (changedAny)
        for (const NoteRef& note : edited)
            reselect(clip, note);
    const TimeRange span = clip.getSelectedNotesRange();
    clip.findOverlappedNotes(clip.selectedNotes, false, span.start, span.end, true, nullptr);
    clip.validateRegion(false);
    if (record.action == NoteAction::ConformToScale || !added.empty())
        clip.changed(Clip::kNoteSetChanged);
    announceSelectedNotesEdited(clip);
}

void undoNoteAction(Clip& clip, ControllerContext& context, const NoteActionRecord& record)
{
    if (!clip.holdsNoteIndices(record.edited) || !clip.holdsNoteIndices(record.added) ||
        !clip.holdsNoteIndices(record.shortened))
        return;
    clip.clearAllSelections();
    clearLassoOfEditedClip(clip, context);
    // All indices are turned into note references before the first edit, because moving, removing
    // and inserting notes renumber the list.
    const std::vector<NoteRef> shortened = clip.getNotesByIndex(record.shortened);
    const std::vector<NoteRef> edited = clip.getNotesByIndex(record.edited);
    const std::vector<NoteRef> added = clip.getNotesByIndex(record.added);
    // An empty list means the action did not touch that property, so the note's current value is
    // passed on.
    if (!record.starts.empty() || !record.noteNums.empty())
        for (size_t j = 0; j < edited.size(); ++j)
            clip.moveNote(edited[j]->noteIndex,
                          record.starts.empty() ? edited[j]->timeStamp : record.starts[j],
                          record.noteNums.empty() ? edited[j]->noteNum : record.noteNums[j]);
    if (!record.lengths.empty())
        for (size_t j = 0; j < edited.size(); ++j)
            clip.setNoteLength(edited[j]->noteIndex, record.lengths[j], false, false, true);
    for (const NoteRef& note : added)
        clip.removeNote(note->noteIndex, true);
    clip.changed(Clip::kLanesChanged);
    for (const NoteRef& note : edited)
        reselect(clip, note);
    for (size_t j = 0; j < shortened.size(); ++j)
        clip.setNoteLength(shortened[j]->noteIndex, record.shortenedLengths[j], false, false, true);
    bool inserted = false;
    for (const MidiNote& note : record.removedByOverlap)
        inserted |= clip.insertNote(note, true) >= 0;
    if (inserted || !shortened.empty())
        clip.pruneNoteSelection();
    std::vector<NoteRef> restored;
    for (const MidiNote& note : record.removedByAction)
        if (NoteRef ref = insertSelected(clip, note, false))
            restored.push_back(std::move(ref));
    inserted |= !restored.empty();
    clip.pruneNoteSelection();
    // Notes are put back unselected and selected only after the pruning, once every insertion is
    // done.
    for (const NoteRef& note : restored)
        reselect(clip, note);
    clip.validateRegion(false);
    if (!record.noteNums.empty() || inserted)
        clip.changed(Clip::kNoteSetChanged);
    announceSelectedNotesEdited(clip);
}

}  // namespace

// Runs an action on the selection at once and records it afterwards with the indices the notes
// ended up with. Mute takes a separate path, because its step is performed through the undo
// manager. An action that changes nothing leaves no undo step.
void ControllerClipBase::performSelectedNotesAction(SelectedNotesAction action, UndoManager* undo,
                                                    ControllerContext& context)
{
    clearLassoOfEditedClip(*this, context);
    if (action == NoteAction::SelectAll) {
        selectAllNotes();
        return;
    }
    if (selectedNotes.empty() || int32_t(action) < 0 || int32_t(action) > int32_t(NoteAction::Mute))
        return;

    if (action == NoteAction::Mute) {
        // Unmutes only when every selected note is muted; with one muted and one sounding note,
        // both end up muted.
        const bool allMuted = std::all_of(selectedNotes.begin(), selectedNotes.end(),
                                          [](const NoteRef& note) { return note->muted; });
        const std::vector<int64_t> indices = getSelectedNoteIndices();
        auto setMuted = [this, &context, indices](bool muted) {
            if (!holdsNoteIndices(indices))
                return;
            for (const int64_t i : indices)
                setNoteMuted(i, muted);
            clearAllSelections();
            clearLassoOfEditedClip(*this, context);
            for (const NoteRef& note : getNotesByIndex(indices))
                reselect(*this, note);
            includeNotesInTimeSelection(*this);
        };
        auto step = std::make_unique<UndoManager::LambdaAction>([setMuted, allMuted] { setMuted(!allMuted); },
                                                                [setMuted, allMuted] { setMuted(allMuted); });
        if (undo)
            undo->performAndAdd(std::move(step));
        else
            step->perform();
        return;
    }

    // The division counts grid steps per beat: 4 gives a step of 0.25. The lower bound of 1 keeps
    // 1 / division from dividing by zero.
    const double division = std::max(1, gridDivision);
    NoteActionRecord record;
    record.action = action;
    switch (action) {
    case NoteAction::Quantize: {
        const double step = 1.0 / division;
        record.fn = [step](Clip& clip, const std::vector<NoteRef>& edited, std::vector<MidiNote>&,
                           std::vector<bool>& removals) {
            return quantizeNotes(clip, edited, removals, step);
        };
        break;
    }
    case NoteAction::Chop: {
        // A very fine grid could otherwise cut pieces shorter than the smallest note length.
        const double step = std::max(1.0 / division, MidiClip::kMinNoteLength);
        record.fn = [step](Clip& clip, const std::vector<NoteRef>& edited, std::vector<MidiNote>& added,
                           std::vector<bool>&) { return chopNotes(clip, edited, added, step); };
        break;
    }
    case NoteAction::Legato:
        record.fn = [](Clip& clip, const std::vector<NoteRef>& edited, std::vector<MidiNote>&,
                       std::vector<bool>&) { return legatoNotes(clip, edited); };
        break;
    case NoteAction::ConformToScale: {
        if (!controller())
            return;
        const auto key = static_cast<int32_t>(plainValueOf(controller(), kPitchQuantizerKeyID));
        const auto scale = static_cast<int32_t>(plainValueOf(controller(), kPitchQuantizerScaleID));
        // Key 0 or a scale outside the table means there is nothing to conform to, so the action
        // ends without a record.
        if (key == 0 || scale < 0 || scale >= ScaleTable::kMaxScales)
            return;
        const ScaleTable::Codes codes = ScaleTable::instance().codes(scale);
        // Key and codes are captured now, so a redo uses the scale of the first run even if the
        // parameters have changed since.
        record.fn = [key, codes](Clip& clip, const std::vector<NoteRef>& edited, std::vector<MidiNote>&,
                                 std::vector<bool>&) { return conformNotes(clip, edited, key, codes); };
        break;
    }
    default:
        return;
    }

    record.selectedBefore = getSelectedNoteIndices();
    // The old values must be saved before the action runs, because it edits these same note
    // objects.
    for (const NoteRef& note : selectedNotes) {
        if (action == NoteAction::Quantize)
            record.starts.push_back(note->timeStamp);
        if (action != NoteAction::ConformToScale)
            record.lengths.push_back(note->length);
        else
            record.noteNums.push_back(note->noteNum);
    }

    // A copy, since pruning and reselecting change selectedNotes while this list must keep its
    // order alongside `removals`.
    std::vector<NoteRef> edited = selectedNotes;
    std::vector<MidiNote> added;
    std::vector<bool> removals(edited.size(), false);
    const bool changedAny = record.fn(*this, edited, added, removals);
    const bool anyRemoval = std::find(removals.begin(), removals.end(), true) != removals.end();
    if (!changedAny && added.empty() && !anyRemoval)
        return;

    if (anyRemoval) {
        for (size_t i = 0; i < edited.size(); ++i)
            if (removals[i]) {
                record.removedByAction.push_back(*edited[i]);
                record.removedByAction.back().recordState = 0;
            }
        // Going backwards keeps the smaller positions valid while entries are erased. The saved
        // values lose the same entry, so they still match `edited` one to one.
        for (size_t i = edited.size(); i-- > 0;) {
            if (!removals[i])
                continue;
            removeNote(edited[i]->noteIndex, true);
            edited.erase(edited.begin() + std::ptrdiff_t(i));
            for (auto* saved : {&record.starts, &record.lengths})
                if (!saved->empty())
                    saved->erase(saved->begin() + std::ptrdiff_t(i));
            if (!record.noteNums.empty())
                record.noteNums.erase(record.noteNums.begin() + std::ptrdiff_t(i));
        }
        changed(kLanesChanged);
    }
    pruneNoteSelection();
    if (action != NoteAction::ConformToScale || anyRemoval)
        validateRegion(false);
    std::vector<NoteRef> addedNotes;
    for (const MidiNote& note : added)
        if (NoteRef inserted = insertSelected(*this, note, true))
            addedNotes.push_back(std::move(inserted));
    const TimeRange span = getSelectedNotesRange();
    OverlapResult overlaps;
    // The selected notes win: unselected notes on their keys are shortened or removed, and
    // `overlaps` keeps what undo needs to bring them back.
    findOverlappedNotes(selectedNotes, true, span.start, span.end, true, &overlaps);
    if (action == NoteAction::ConformToScale || !added.empty())
        changed(kNoteSetChanged);
    timeSelectionFollowsNotes = true;
    announceSelectedNotesEdited(*this);

    // Indices are taken only now, after the last edit that could renumber the notes.
    record.edited = noteIndicesOf(edited);
    record.added = noteIndicesOf(addedNotes);
    record.removedByOverlap = std::move(overlaps.removed);
    record.shortened = noteIndicesOf(overlaps.shortened);
    record.shortenedLengths = std::move(overlaps.oldLengths);
    if (!undo)
        return;
    // Both lambdas share one record. They also hold this clip and the context without owning them,
    // so both must outlive the undo step.
    auto shared = std::make_shared<const NoteActionRecord>(std::move(record));
    undo->addAction(std::make_unique<UndoManager::LambdaAction>(
        [this, &context, shared] { redoNoteAction(*this, context, *shared); },
        [this, &context, shared] { undoNoteAction(*this, context, *shared); }));
}
