// What a note grid gesture remembers between its begin and its end (the selected notes as they
// were, the notes it added, erased, covered and shortened, the tuning points it moves), and the
// note state an undo step of a gesture applies in either direction.
#pragma once

#include "source/Modules/Clips/MidiNote.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ControllerClipBase;
class LassoSelection;

struct NoteGestureRecords
{
    using NoteRef = std::shared_ptr<MidiNote>;

    std::vector<uint64_t> indicesAtStart;
    std::vector<NoteRef> notesAtStart;
    std::vector<double> startsAtStart;
    std::vector<double> lengthsAtStart;
    std::vector<int32_t> rowsAtStart;
    std::vector<int32_t> noteNumbersAtStart;
    std::vector<int32_t> strumTypesAtStart;
    std::vector<uint64_t> selectedIndicesAtStart;
    std::vector<double> pitchTimesAtStart;
    std::vector<double> pitchValuesAtStart;
    std::vector<NoteRef> addedNotes;
    std::vector<MidiNote> erasedNotes;
    std::vector<uint64_t> erasedIndices;
    std::vector<std::pair<NoteRef, uint64_t>> insertedPitchPoints;
    std::vector<MidiNote> coveredNotes;
    std::vector<NoteRef> trimmedNotes;
    std::vector<double> trimmedLengths;
    std::vector<MidiNote> pendingCovered;
    std::vector<uint64_t> pendingTrimmedIndices;
    std::vector<double> pendingTrimmedLengths;

    void clearOverlaps()
    {
        coveredNotes.clear();
        trimmedNotes.clear();
        trimmedLengths.clear();
    }
};

// The notes a gesture step gives the clip: new starts, lengths, keys and strum types of notes by
// index (empty lists leave a value as it is), notes to remove, to insert (selected) and to put
// back (unselected), and lengths to give back.
struct NoteState
{
    std::vector<uint64_t> noteIndices;
    std::vector<double> starts;
    std::vector<double> lengths;
    bool keepEnd = false;
    bool alternate = false;
    std::vector<int32_t> noteNumbers;
    std::vector<int32_t> strumTypes;
    std::vector<uint64_t> removeIndices;
    bool isDuplicate = false;
    std::vector<MidiNote> notesToInsert;
    std::vector<MidiNote> notesToRestore;
    std::vector<uint64_t> restoreLengthIndices;
    std::vector<double> restoreLengths;
};

// Applies a state to the clip: every index is resolved to its note before anything changes, and
// an index that names no note of the clip is skipped. A note to put back that equals one present
// (channel, key, start and length) is not put back twice. `shown`: the clip is the one its page
// shows, whose lasso then empties.
void applyNoteState(ControllerClipBase& clip, LassoSelection* lasso, bool shown, const NoteState& state);
