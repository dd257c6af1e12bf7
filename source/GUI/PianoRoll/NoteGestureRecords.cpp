/*
 * Brings a clip to one recorded note state, the same way for a step forward or back. Lengths are
 * given back and missing notes put back first, then the listed notes are moved, resized and given
 * strum types, then notes are removed, and new ones are inserted last. Since these edits can
 * renumber the list, indices are turned into shared note pointers beforehand, and later steps read
 * the current noteIndex from the note itself. The overlap pass and the change notices come at the
 * end, so they see the finished notes.
 */
#include "source/GUI/PianoRoll/NoteGestureRecords.h"

#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"

#include <algorithm>

namespace {

using StateNoteRef = std::shared_ptr<MidiNote>;

// The notes at those indices that the clip still has; an index past the list is skipped, and
// `kept` (when given) tells which entries were found.
std::vector<StateNoteRef> notesAt(const ControllerClipBase& clip, const std::vector<uint64_t>& indices,
                                  std::vector<size_t>* kept)
{
    std::vector<StateNoteRef> notes;
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < clip.noteList().size()) {
            notes.push_back(clip.noteList()[size_t(indices[i])]);
            if (kept)
                kept->push_back(i);
        }
    return notes;
}

// The four values are compared exactly, without a tolerance. Other fields do not count: a note
// that differs only in being muted is taken as present.
bool holdsEqualNote(const ControllerClipBase& clip, const MidiNote& copy)
{
    return std::any_of(clip.noteList().begin(), clip.noteList().end(), [&](const StateNoteRef& note) {
        return note->channel == copy.channel && note->noteNum == copy.noteNum &&
               note->timeStamp == copy.timeStamp && note->length == copy.length;
    });
}

}  // namespace

void applyNoteState(ControllerClipBase& clip, LassoSelection* lasso, bool shown, const NoteState& state)
{
    clip_time_selection::clearAll(clip);
    if (shown && lasso)
        lasso->clear();

    // Entry i of `notes` came from entry kept[i] of the state, so its values are read at kept[i].
    // With indices {2, 99, 5} and ten notes, `kept` is {0, 2} and note 5 takes starts[2].
    std::vector<size_t> kept;
    std::vector<StateNoteRef> notes = notesAt(clip, state.noteIndices, &kept);
    std::vector<size_t> restoreKept;
    const std::vector<StateNoteRef> restoreNotes = notesAt(clip, state.restoreLengthIndices, &restoreKept);
    const std::vector<StateNoteRef> removeNotes =
        state.isDuplicate ? std::vector<StateNoteRef>{} : notesAt(clip, state.removeIndices, nullptr);

    for (size_t i = 0; i < restoreNotes.size(); ++i)
        if (restoreKept[i] < state.restoreLengths.size())
            clip.setNoteLength(restoreNotes[i]->noteIndex, state.restoreLengths[restoreKept[i]], false, false,
                               true);

    // The check sees copies put back earlier in this loop, so the second of two equal entries is
    // skipped.
    for (const MidiNote& copy : state.notesToRestore)
        if (!holdsEqualNote(clip, copy))
            clip.insertNote(copy, true);

    auto* arpClip = dynamic_cast<ControllerArpClip*>(&clip);
    for (size_t i = 0; i < notes.size(); ++i) {
        const size_t k = kept[i];
        MidiNote& note = *notes[i];
        // moveNote takes both values, so where one list is empty or too short the note's present
        // start or key is passed along.
        if (!state.starts.empty() || !state.noteNumbers.empty()) {
            const double start = k < state.starts.size() ? state.starts[k] : note.timeStamp;
            const int32_t number = k < state.noteNumbers.size() ? state.noteNumbers[k] : note.noteNum;
            clip.moveNote(note.noteIndex, start, number);
        }
        if (k < state.lengths.size()) {
            if (state.keepEnd)
                clip.setNoteLengthFromStart(note.noteIndex, state.lengths[k], false);
            else
                clip.setNoteLength(note.noteIndex, state.lengths[k], state.alternate, false, true);
        }
        if (arpClip && k < state.strumTypes.size())
            arpClip->setSpecialStepValue(note.noteIndex, state.strumTypes[k]);
    }

    if (state.isDuplicate) {
        for (const uint64_t index : state.removeIndices)
            clip.removeNote(int64_t(index), true);
    } else {
        // Holding the pointer keeps a note alive but does not prove it is still listed, so its
        // place in the list is checked. The index is read afresh because a removal shifts the
        // notes after it.
        for (const StateNoteRef& note : removeNotes)
            if (note->noteIndex >= 0 && size_t(note->noteIndex) < clip.noteList().size() &&
                clip.noteList()[size_t(note->noteIndex)] == note)
                clip.removeNote(note->noteIndex, true);
    }
    // The notes removed above may have left the list.
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&](const StateNoteRef& note) {
                                   return note->noteIndex < 0 ||
                                          size_t(note->noteIndex) >= clip.noteList().size() ||
                                          clip.noteList()[size_t(note->noteIndex)] != note;
                               }),
                notes.end());
    clip.pruneNoteSelection();
    clip.changed(ControllerClipBase::kLanesChanged);

    // While macro automation is shown, notes are inserted and edited without being selected.
    const bool selects = !clip.isMacroAutomationShown(false);
    for (const MidiNote& copy : state.notesToInsert) {
        const int64_t index = clip.insertNote(copy, true);
        if (index < 0)
            continue;
        const StateNoteRef& inserted = clip.noteList()[size_t(index)];
        if (selects)
            clip.setNoteSelected(inserted, true, true);
        notes.push_back(inserted);
    }
    if (selects)
        for (const StateNoteRef& note : notes)
            clip.setNoteSelected(note, true, true);

    // The range covers edited and inserted notes in their final places; notes put back are not
    // part of it.
    const TimeRange range = computeNotesTimeRange(notes);
    clip.findOverlappedNotes(notes, false, range.start, range.end, true, nullptr);
    clip.validateRegion(false);
    if (!state.noteNumbers.empty() || !state.notesToInsert.empty() || !state.notesToRestore.empty())
        clip.changed(ControllerClipBase::kNoteSetChanged);
    clip.markModified();
    clip.changed(ControllerClipBase::kSelectedNotesEdited);
}
