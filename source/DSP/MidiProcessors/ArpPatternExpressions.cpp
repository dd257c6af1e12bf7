// The note expressions of pattern notes: each clip note's five lists, applied to the live values of
// the held note a step plays, go to the voice that follows the note and, while the MIDI output is
// on, out as note expressions and poly pressure.
#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ArpPatternPlayer.h"
#include "source/Modules/Clips/MidiClip.h"

#include <algorithm>

namespace {

// The spacing of continuous values sent to the MIDI output.
constexpr double kPatternExpressionSpacingSeconds = 0.013;

// Whether brightness rests at its centre (the Y axis acts in both directions): a note starts with
// the values a fresh set of expressions holds.
bool patternBrightnessCentred()
{
    // A fresh voice reports 0.0 when brightness rests at its low end; a resting value other than
    // that counts as centred.
    return NoteExpressionVoice{}.getExpression(NoteExpressionVoice::kBrightness) != 0.0;
}

}  // namespace

// Maps a clip point and the held note's value to 0..1. The neutral point depends on the
// expression: 0.25 for volume (0.25 * 4 * base = base), 0 for pressure and for brightness that is
// not centred, 0.5 for the rest. A volume point of 0.5 doubles a base of 0.2 to 0.4.
double ArpPatternPlayer::combineExpression(int32_t index, double base, double point)
{
    double value = point + base - 0.5;
    if (index == NoteExpressionVoice::kVolume)
        value = point * 4.0 * base;
    else if (index == NoteExpressionVoice::kPressure ||
             (index == NoteExpressionVoice::kBrightness && !patternBrightnessCentred()))
        value = point + base;
    return std::clamp(value, 0.0, 1.0);
}

// While the held note exists its live value is read. Afterwards the values in the played note
// stand in, which removeNoteReferences fills as it clears the pointer.
double ArpPatternPlayer::expressionBase(const PlayedNote& note, int32_t index) const
{
    return note.held != nullptr ? note.held->getExpression(index) : note.values[static_cast<size_t>(index)];
}

// The pitch was clamped to 0..127 when the note was made, so narrowing it to 16 bits loses
// nothing.
void ArpPatternPlayer::sendExpressionValue(const PlayedNote& note, int32_t index, double value,
                                           bool outputOnly)
{
    arp_.sendExpression(index, 0, static_cast<int16_t>(note.pitch), note.noteId, value, outputOnly);
}

// Runs on the copy stored in playing_, after its note-on. Each cursor is left on the last point
// that the start value already covers, so playExpressions goes on with the next one.
void ArpPatternPlayer::startExpressions(PlayedNote& note)
{
    note.cursors.fill(ExpressionCursor{});
    if (note.source == nullptr || !note.sourceHeld)
        return;
    const MidiNote& source = *note.source;
    const bool midi = arp_.sendsToMidiOutput;
    // With MPE on, the start value is not sent from here, but the cursor still records it as the
    // last value.
    const bool sendStart = midi && !arp_.mpeEnabled();
    for (int32_t e = 0; e < kNumExpressions; ++e) {
        const AutomationPoints& points = source.expressionEvents[static_cast<size_t>(e)];
        if (points.empty())
            continue;
        ExpressionCursor& cursor = note.cursors[static_cast<size_t>(e)];
        const auto count = static_cast<int64_t>(points.size());
        // With points at 0, 1 and 2 in a note of length 2, forwards leaves the cursor at 0 and
        // backwards at 2, so point 1 comes next either way. If no point is covered, it rests just
        // outside the list, at -1 or at count.
        if (backwards) {
            int64_t k = count - 1;
            while (k >= 0 && points[static_cast<size_t>(k)].timeStamp >= source.length)
                --k;
            cursor.cursor = k + 1;
        } else {
            int64_t k = 0;
            while (k < count && points[static_cast<size_t>(k)].timeStamp <= 0.0)
                ++k;
            cursor.cursor = k - 1;
        }
        const double point = backwards ? source.getExpressionEndValue(e) : source.getExpressionStartValue(e);
        const double value = combineExpression(e, expressionBase(note, e), point);
        if (sendStart)
            sendExpressionValue(note, e, value, true);
        // The spacing of the following values counts from the note's start, and an unchanged value
        // is not sent again.
        if (midi) {
            cursor.lastTime = note.startPpq;
            cursor.lastValue = value;
        }
    }
}

void ArpPatternPlayer::playExpressions()
{
    // Negative window edges mean that this sample has no window.
    if (playingCount_ == 0 || windowStart < 0.0 || windowEnd < 0.0)
        return;
    // The spacing in beats: at a tempo of 120, 0.013 s is 0.026 beats.
    const double spacing = kPatternExpressionSpacingSeconds * transport_.tempo / 60.0;
    // Played backwards, a window ends below its start, so the edges are sorted for the range test
    // and the far end is passed along separately.
    const double low = std::min(windowStart, windowEnd);
    const double high = std::max(windowStart, windowEnd);
    for (int32_t i = 0; i < playingCount_; ++i)
        playExpressions(playing_[static_cast<size_t>(i)], low, high, windowEnd, spacing);
}

void ArpPatternPlayer::playExpressions(PlayedNote& note, double low, double high, double far, double spacing)
{
    const bool hasReceiver = note.receiver != nullptr && note.receiverIndex >= 0;
    const bool liveLinked = hasReceiver && note.held != nullptr && note.held->live && note.held->noteId != -1;
    const bool midi = arp_.sendsToMidiOutput;
    // The clip note may be read only while sourceHeld is set; forgetSource and forgetSources clear
    // it.
    const bool readable = note.source != nullptr && note.sourceHeld;
    if (!hasReceiver && !(midi && readable))
        return;
    const double near = windowStart;
    const int64_t d = backwards ? -1 : 1;
    for (int32_t e = 0; e < kNumExpressions; ++e) {
        ExpressionCursor& cursor = note.cursors[static_cast<size_t>(e)];
        const double base = expressionBase(note, e);
        const AutomationPoints* points =
            readable ? &note.source->expressionEvents[static_cast<size_t>(e)] : nullptr;
        if (points == nullptr || points->empty()) {
            // Without points the note plays its held note's value, which a voice that follows a
            // live held note takes from here.
            if (liveLinked && base != cursor.given) {
                cursor.given = base;
                note.receiver->setNoteExpression(note.receiverIndex, e, base);
            }
            continue;
        }
        const double origin = note.source->timeStamp;
        const auto count = static_cast<int64_t>(points->size());
        // -2 asks for a new search. One step is taken off the index found because the loop below
        // begins at cursor + d. The last value of -1 lies outside 0..1, so it differs from
        // whatever is computed next.
        if (cursor.cursor == -2) {
            cursor.cursor = findAutomationEventIndex(*points, near - origin, backwards) - d;
            cursor.lastTime = -1e300;
            cursor.lastValue = -1.0;
        }
        bool passed = false;
        for (int64_t k = cursor.cursor + d; k >= 0 && k < count; k += d) {
            const AutomationEvent& point = (*points)[static_cast<size_t>(k)];
            const double at = origin + point.timeStamp;
            // A point exactly on the far edge is left to the next window, which begins there;
            // otherwise it would be sent twice.
            if (at < low || at > high || at == far)
                break;
            cursor.cursor = k;
            if (midi) {
                const double value = combineExpression(e, base, point.value);
                // Points that are passed go out whatever the spacing, so that short peaks survive.
                sendExpressionValue(note, e, value, true);
                cursor.lastTime = transport_.position;
                cursor.lastValue = value;
                passed = true;
            }
        }
        // The value at the window's lower edge, or at the point passed last when that lies later.
        const int64_t hint = backwards ? cursor.cursor - 1 : cursor.cursor;
        const double point = automationValueAt(*points, low - origin, hint);
        const double value = combineExpression(e, base, point);
        // The voice gets a changed value at once; the spacing applies to the MIDI output alone.
        if (hasReceiver && value != cursor.given) {
            cursor.given = value;
            note.receiver->setNoteExpression(note.receiverIndex, e, value);
        }
        if (midi && !passed && value != cursor.lastValue &&
            (cursor.lastTime == -1e300 || transport_.position - cursor.lastTime > spacing)) {
            sendExpressionValue(note, e, value, true);
            cursor.lastTime = transport_.position;
            cursor.lastValue = value;
        }
    }
}

// Hands a change of a held note to the playing notes that follow it. One held note can feed
// several of them, so the search does not stop at the first match.
void ArpPatternPlayer::sendNoteExpression(const ArpNote* held, int32_t index, double value, bool outputOnly)
{
    if (held == nullptr || !arp_.canSend() || index < 0 || index >= kNumExpressions)
        return;
    for (int32_t i = 0; i < playingCount_; ++i) {
        const PlayedNote& note = playing_[static_cast<size_t>(i)];
        if (note.held != held)
            continue;
        // A clip note with its own points is passed over: playExpressions reads the new base
        // itself and combines it with them.
        if (note.source != nullptr && note.sourceHeld &&
            !note.source->expressionEvents[static_cast<size_t>(index)].empty())
            continue;
        sendExpressionValue(note, index, value, outputOnly);
    }
}

// Links a voice to a playing note and reports the note's start values. An unknown id or -1 returns
// false and leaves existing links alone; `values` may be null.
bool ArpPatternPlayer::getNoteExpressionValues(int32_t noteId, int32_t receiverIndex,
                                               ExpressionValues* values, NoteExpressionDest* receiver)
{
    if (noteId == -1)
        return false;
    PlayedNote* found = nullptr;
    for (int32_t i = 0; i < playingCount_ && found == nullptr; ++i)
        if (playing_[static_cast<size_t>(i)].noteId == noteId)
            found = &playing_[static_cast<size_t>(i)];
    if (found == nullptr)
        return false;
    // A voice follows one note: a note it followed before lets go of it.
    detachReceiver(receiver, receiverIndex);
    found->receiver = receiver;
    found->receiverIndex = receiverIndex;
    const bool readable = found->source != nullptr && found->sourceHeld;
    for (int32_t e = 0; e < kNumExpressions; ++e) {
        const double base = expressionBase(*found, e);
        double value = base;
        if (readable && !found->source->expressionEvents[static_cast<size_t>(e)].empty())
            value = combineExpression(e, base,
                                      backwards ? found->source->getExpressionEndValue(e)
                                                : found->source->getExpressionStartValue(e));
        // Remembering what the voice was told here keeps playExpressions from sending it until it
        // changes.
        found->cursors[static_cast<size_t>(e)].given = value;
        if (values != nullptr)
            (*values)[static_cast<size_t>(e)] = value;
    }
    return true;
}

// Removes just the link. The note stays in playing_ and still gets its note-off at its end sample.
void ArpPatternPlayer::voiceEnded(int32_t noteId)
{
    for (int32_t i = 0; i < playingCount_; ++i) {
        PlayedNote& note = playing_[static_cast<size_t>(i)];
        if (note.noteId == noteId) {
            note.receiver = nullptr;
            note.receiverIndex = -1;
        }
    }
}

// Receiver and index must both match, because one receiver can serve several voices.
void ArpPatternPlayer::detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex)
{
    for (int32_t i = 0; i < playingCount_; ++i) {
        PlayedNote& note = playing_[static_cast<size_t>(i)];
        if (note.receiver == receiver && note.receiverIndex == receiverIndex) {
            note.receiver = nullptr;
            note.receiverIndex = -1;
        }
    }
}

// Clears the flag but keeps the pointer, so the notes play on. Without readable points, a voice
// linked to a live held note falls back to that note's own value.
template <class Matches>
void ArpPatternPlayer::forgetSourcesWhere(Matches matches)
{
    for (int32_t i = 0; i < playingCount_; ++i)
        if (matches(playing_[static_cast<size_t>(i)]))
            playing_[static_cast<size_t>(i)].sourceHeld = false;
    for (int32_t i = 0; i < pendingCount_; ++i)
        if (matches(pending_[static_cast<size_t>(i)]))
            pending_[static_cast<size_t>(i)].sourceHeld = false;
}

// The address is compared and the clip note itself is not read.
void ArpPatternPlayer::forgetSource(const MidiNote* source)
{
    forgetSourcesWhere([source](const PlayedNote& note) { return note.source == source; });
}

void ArpPatternPlayer::forgetSources(const MidiClip* replaced)
{
    forgetSourcesWhere([replaced](const PlayedNote& note) { return note.sourceClip == replaced; });
}

// Needed when points are edited or the playhead jumps, as the stored indices no longer fit. Null
// resets the cursors of every playing note.
void ArpPatternPlayer::resetExpressionCursors(const MidiNote* source)
{
    for (int32_t i = 0; i < playingCount_; ++i) {
        PlayedNote& note = playing_[static_cast<size_t>(i)];
        if (source != nullptr && note.source != source)
            continue;
        for (ExpressionCursor& cursor : note.cursors) {
            cursor.cursor = -2;
            cursor.lastTime = -1e300;
            cursor.lastValue = -1.0;
        }
    }
}

// Values for a note whose held note cannot be found, as when a newly pressed key is already
// released.
ArpPatternPlayer::ExpressionValues ArpPatternPlayer::startValues()
{
    const NoteExpressionVoice fresh;
    ExpressionValues values{};
    for (int32_t i = 0; i < kNumExpressions; ++i)
        values[static_cast<size_t>(i)] = fresh.getExpression(i);
    return values;
}
