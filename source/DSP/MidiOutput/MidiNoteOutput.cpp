/*
 * Forwards note events to the host under output ids of its own, and keeps a record of each note so
 * that later events can be given the same id. Notes that arrive with an id and those without (-1)
 * live in separate lists, because the first are matched by id and the second by channel and pitch.
 * A record needs both its note-off sent and its voice ended before it is normally erased; send()
 * and voiceEnded() each report one half, in either order.
 */
#include "source/DSP/MidiOutput/MidiNoteOutput.h"

#include "source/DSP/MidiOutput/OutputEvents.h"

#include <algorithm>
#include <limits>

using namespace vst3;

MidiNoteOutput::MidiNoteOutput()
{
    // makeRoom keeps each list within this capacity before a push, so adding a note does not
    // reallocate.
    notesWithId_.reserve(kCapacity);
    notesWithoutId_.reserve(kCapacity);
}

void MidiNoteOutput::makeRoom(std::vector<OutputNote>& notes, double position, IEventList* list)
{
    if (notes.size() < kCapacity)
        return;
    // A record whose note-off has gone out is only waiting for its voice, so dropping it cannot
    // leave a note hanging at the host.
    auto gone =
        std::find_if(notes.begin(), notes.end(), [](const OutputNote& n) { return !n.noteOffPending; });
    if (gone == notes.end()) {
        gone = notes.begin();
        if (list)
            midiout::addToHost(list, midiout::noteOffEvent(gone->channel, gone->pitch, gone->outputId, 0,
                                                           position, gone->live ? midiout::kLive : 0));
    }
    notes.erase(gone);
}

int32_t MidiNoteOutput::recordNoteOn(int32_t channel, int32_t pitch, int32_t incomingId, bool live,
                                     IEventList* list, double position)
{
    const int32_t id = nextNoteId_;
    // Wrapping to 0 keeps the ids from turning negative, so -1 still means no id.
    nextNoteId_ = nextNoteId_ == std::numeric_limits<int32_t>::max() ? 0 : nextNoteId_ + 1;
    auto& notes = incomingId == -1 ? notesWithoutId_ : notesWithId_;
    makeRoom(notes, position, list);
    notes.push_back({channel, pitch, incomingId, live, true, true, id});
    return id;
}

void MidiNoteOutput::send(Event& e, IEventList* list)
{
    if (!list)
        return;
    const auto withId = [this](int32_t incomingId) {
        return std::find_if(notesWithId_.begin(), notesWithId_.end(),
                            [&](const OutputNote& n) { return n.incomingId == incomingId; });
    };
    const auto sameKey = [](const OutputNote& n, int32_t channel, int32_t pitch) {
        return n.channel == channel && n.pitch == pitch;
    };
    switch (e.type) {
    case Event::kNoteOnEvent: {
        NoteOnEvent& on = e.noteOn;
        on.noteId = recordNoteOn(on.channel, on.pitch, on.noteId, (e.flags & midiout::kLive) != 0, list,
                                 e.ppqPosition);
        midiout::addToHost(list, e);
        return;
    }
    case Event::kNoteOffEvent: {
        NoteOffEvent& off = e.noteOff;
        if (off.noteId != -1) {
            // Only a note whose note-on left here is ended here: the host never gets a note-off
            // without its note-on (a note that started before the output was switched on).
            const auto found = withId(off.noteId);
            // A second note-off for the same id stops here too, while its record still waits for
            // the voice.
            if (found == notesWithId_.end() || !found->noteOffPending)
                return;
            off.noteId = found->outputId;
            found->noteOffPending = false;
            // While the voice sounds in its release the record stays, so pressure and expression
            // still find the output id.
            if (!found->voiceActive)
                notesWithId_.erase(found);
            midiout::addToHost(list, e);
            return;
        }
        // Without an id one event becomes several: if two records share the key, the host gets the
        // event twice, each time with that record's output id.
        for (auto it = notesWithoutId_.begin(); it != notesWithoutId_.end();) {
            if (!sameKey(*it, off.channel, off.pitch)) {
                ++it;
                continue;
            }
            off.noteId = it->outputId;
            midiout::addToHost(list, e);
            it->noteOffPending = false;
            it = it->voiceActive ? it + 1 : notesWithoutId_.erase(it);
        }
        // The loop wrote output ids into the caller's event, so the missing id is put back.
        off.noteId = -1;
        return;
    }
    case Event::kPolyPressureEvent: {
        midiout::applyLiveRule(e);
        PolyPressureEvent& pressure = e.polyPressure;
        if (pressure.noteId != -1) {
            const auto found = withId(pressure.noteId);
            if (found != notesWithId_.end())
                pressure.noteId = found->outputId;
            midiout::addToHost(list, e);
            return;
        }
        for (const OutputNote& n : notesWithoutId_)
            if (sameKey(n, pressure.channel, pressure.pitch)) {
                pressure.noteId = n.outputId;
                midiout::addToHost(list, e);
            }
        pressure.noteId = -1;
        return;
    }
    case Event::kNoteExpressionValueEvent: {
        NoteExpressionValueEvent& expression = e.noteExpressionValue;
        if (expression.noteId != -1) {
            midiout::applyLiveRule(e);
            const auto found = withId(expression.noteId);
            if (found != notesWithId_.end())
                expression.noteId = found->outputId;
        }
        midiout::addToHost(list, e);
        return;
    }
    default:
        midiout::passOn(list, e);
        return;
    }
}

void MidiNoteOutput::voiceEnded(int32_t channel, int32_t pitch, int32_t noteId)
{
    // This changes the record as well as testing it: the voice is marked as ended, and the result
    // says whether the record can go.
    auto ended = [](OutputNote& n) {
        n.voiceActive = false;
        return !n.noteOffPending;
    };
    if (noteId != -1) {
        const auto found = std::find_if(notesWithId_.begin(), notesWithId_.end(),
                                        [&](const OutputNote& n) { return n.incomingId == noteId; });
        if (found != notesWithId_.end() && ended(*found))
            notesWithId_.erase(found);
        return;
    }
    // ended() must come last in the condition; placed earlier it would mark the voices of other
    // keys as ended.
    std::erase_if(notesWithoutId_,
                  [&](OutputNote& n) { return n.channel == channel && n.pitch == pitch && ended(n); });
}

void MidiNoteOutput::sendNoteOffs(const std::vector<OutputNote>& notes, double position, IEventList* list)
{
    if (!list)
        return;
    for (const OutputNote& n : notes)
        if (n.noteOffPending)
            midiout::addToHost(list, midiout::noteOffEvent(n.channel, n.pitch, n.outputId, 0, position,
                                                           n.live ? midiout::kLive : 0));
}

void MidiNoteOutput::flush(double position, IEventList* list)
{
    sendNoteOffs(notesWithId_, position, list);
    sendNoteOffs(notesWithoutId_, position, list);
    clear();
}

void MidiNoteOutput::clear()
{
    // nextNoteId_ is left alone, so notes after a clear do not reuse the ids just given out.
    notesWithId_.clear();
    notesWithoutId_.clear();
}
