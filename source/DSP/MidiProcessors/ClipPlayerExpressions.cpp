// The note expressions of clip notes: the voices that follow them get each list's value at the
// play's window, and while the MIDI output is on the start values, the points and the values
// between them (at most one per 13 ms) go out under the note's id.
#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/Modules/Clips/MidiClip.h"

#include <algorithm>

namespace {

// The least time between two values of an expression list that moves between its points.
constexpr double kExpressionValueInterval = 0.013;

// A list's value between its points goes out when it changed and the interval has passed.
bool clipListValueDue(const ClipSoundingNote::ListOutput& out, double value, double position, double interval)
{
    // A lastTime of -1e300 counts as nothing sent yet, so the first changed value need not wait.
    // The position and the interval are both in beats, and an unchanged value stays quiet however
    // long ago the last one went out.
    return value != out.lastValue && (out.lastTime == -1e300 || position - out.lastTime > interval);
}

// Called for points as well as for the values between them, so a point just sent also holds back
// the next value in between for a full interval.
void clipListValueSent(ClipSoundingNote::ListOutput& out, double value, double position)
{
    out.lastTime = position;
    out.lastValue = value;
}

}  // namespace

// Pressure leaves as poly pressure, addressed by channel and pitch as well as by the note id;
// every other list leaves as a note expression, addressed by the id alone. Without an output the
// call does nothing.
void ClipPlayer::sendNoteExpression(int16_t channel, int16_t pitch, int32_t noteId, int32_t list,
                                    double value, bool outputOnly)
{
    if (output_ == nullptr)
        return;
    if (list == NoteExpressionVoice::kPressure)
        emitPolyPressure(output_, channel, pitch, static_cast<float>(value), noteId, currentSample_,
                         transport_->position, outputOnly);
    else
        emitNoteExpression(output_, list, noteId, value, currentSample_, transport_->position, outputOnly);
}

// Sets each list's cursor to where the note is entered and sends the value there. The cursor is
// placed even when nothing is sent, as with MPE on, because sendNoteExpressions walks on from it.
void ClipPlayer::startNoteExpressions(const ClipPlay& play, ClipSoundingNote& sounding)
{
    const MidiNote& note = *sounding.note;
    const bool sends = sendsToMidiOutput && !mpeEnabled();
    for (int32_t list = 0; list < kNumExpressions; ++list) {
        const AutomationPoints& points = note.expressionEvents[static_cast<size_t>(list)];
        ClipSoundingNote::ListOutput& out = sounding.output[static_cast<size_t>(list)];
        out = ClipSoundingNote::ListOutput{};
        if (points.empty())
            continue;
        // The point last passed: at or before the start offset (reversed, at or after it).
        if (play.reverse) {
            // Reversed, the offset counts from the note's end: a note of length 4 entered at 1
            // stands at 3 in the list's own time, and the next point to send is the one below the
            // cursor.
            const double from = note.length - sounding.offsetInto;
            out.cursor = findAutomationEventIndex(points, from, false);
        } else {
            out.cursor = findAutomationEventIndex(points, sounding.offsetInto, true);
        }
        if (!sends)
            continue;
        // A note entered at its edge takes the list's start or end value; one entered partway
        // takes the value read at that place.
        double value = 0.0;
        if (sounding.offsetInto <= 0.0)
            value = play.reverse ? note.getExpressionEndValue(list) : note.getExpressionStartValue(list);
        else
            value = automationValueAt(points,
                                      play.reverse ? note.length - sounding.offsetInto : sounding.offsetInto);
        sendExpressionToOutput(sounding, list, value);
        clipListValueSent(out, value, transport_->position);
    }
}

// For each sounding note this sends the points the window passes, then reads one value per list.
// The voice gets that value whenever it changed; the output gets it only if no point went out and
// the interval allows it.
void ClipPlayer::sendNoteExpressions(ClipPlay& play)
{
    const bool sends = sendsToMidiOutput;
    // Turns the interval from seconds into beats, the unit of the transport position: at tempo 120
    // it is 0.013 * 120 / 60 = 0.026 beats.
    const double interval = kExpressionValueInterval * transport_->tempo / 60.0;
    // The window [a, b): a forward play moves from a to b, a reversed one from b to a; the values
    // are read at its lower edge a.
    const double a = play.windowStart;
    const double b = play.windowEnd;
    const int64_t d = play.reverse ? -1 : 1;
    for (int32_t n = 0; n < play.soundingCount; ++n) {
        ClipSoundingNote& sounding = play.sounding[static_cast<size_t>(n)];
        if (sounding.removed || (sounding.receiver == nullptr && !sends))
            continue;
        const MidiNote& note = *sounding.note;
        for (int32_t list = 0; list < kNumExpressions; ++list) {
            const AutomationPoints& points = note.expressionEvents[static_cast<size_t>(list)];
            if (points.empty())
                continue;
            ClipSoundingNote::ListOutput& out = sounding.output[static_cast<size_t>(list)];
            const auto count = static_cast<int64_t>(points.size());
            // Points are timed from the note's start, so the song side of the window is shifted by
            // the note's own time before a list is read.
            double at = a - note.timeStamp;
            bool passed = false;
            if (sends) {
                // The points inside the window, in the play's direction; a cursor not yet placed
                // starts from the list's near end.
                if (out.cursor == ClipPlay::kUnknownCursor)
                    out.cursor = play.reverse ? count : -1;
                for (int64_t k = out.cursor + d; k >= 0 && k < count; k += d) {
                    const AutomationEvent& point = points[static_cast<size_t>(k)];
                    const double time = note.timeStamp + point.timeStamp;
                    // The edge the play is moving towards is left out and the one it comes from is
                    // counted. With a forward window from 1.0 to 1.5, a point at 1.5 waits for the
                    // window that starts there, so adjoining windows send it once.
                    if (play.reverse ? time <= a : time >= b)
                        break;
                    // The cursor moves before the check below, so points lying behind the window
                    // are passed without being sent and are not looked at again.
                    out.cursor = k;
                    if (play.reverse ? time > b : time < a)
                        continue;
                    sendExpressionToOutput(sounding, list, point.value);
                    clipListValueSent(out, point.value, transport_->position);
                    passed = true;
                    // The voice's value is then read at the last point sent, not at the lower
                    // edge. For a note at 2 and a window from 3.0 to 3.1, a point at 1.04 moves
                    // the reading from 1.0 to 1.04.
                    at = std::max(a - note.timeStamp, point.timeStamp);
                }
            }
            const double value = automationValueAt(points, at);
            double& given = sounding.lastValues[static_cast<size_t>(list)];
            // The voice is compared with what it was last given, separately from the output's last
            // value, so its updates are not held to the interval.
            if (sounding.receiver != nullptr && value != given) {
                given = value;
                sounding.receiver->setNoteExpression(sounding.receiverIndex, list, value);
            }
            if (sends && !passed && clipListValueDue(out, value, transport_->position, interval)) {
                sendExpressionToOutput(sounding, list, value);
                clipListValueSent(out, value, transport_->position);
            }
        }
    }
}

// Ties a voice to the sounding note with this id and hands it the starting values. Lists without
// points leave their entry in values untouched, and values may be null. Returns false for id -1,
// an unknown id or a removed note, and then the voice's earlier tie stays as it was.
bool ClipPlayer::getNoteExpressionValues(int32_t noteId, int32_t receiverIndex, Values* values,
                                         NoteExpressionDest* receiver)
{
    if (noteId == -1)
        return false;
    ClipPlay* owner = nullptr;
    ClipSoundingNote* found = nullptr;
    // The play is remembered along with the note, since the direction that picks the start or end
    // value belongs to the play. The first match ends the search.
    const auto search = [&](ClipPlay& play) {
        for (int32_t n = 0; n < play.soundingCount && !found; ++n)
            if (play.sounding[static_cast<size_t>(n)].noteId == noteId) {
                owner = &play;
                found = &play.sounding[static_cast<size_t>(n)];
            }
    };
    for (size_t i = 0; i < playingCount_ && !found; ++i)
        search(*playing_[i]);
    if (!found)
        search(recordingPlay_);
    if (!found || found->removed)
        return false;
    // A voice follows one note: a note it followed before lets go of it.
    detachReceiver(receiver, receiverIndex);
    // This has to follow the detach, which clears every note holding this pair and would undo the
    // new tie as well.
    found->receiver = receiver;
    found->receiverIndex = receiverIndex;
    const MidiNote& note = *found->note;
    for (int32_t list = 0; list < kNumExpressions; ++list) {
        if (note.expressionEvents[static_cast<size_t>(list)].empty())
            continue;
        // This is the list's near end even for a note entered partway; the next
        // sendNoteExpressions passes on the value at the window if it differs.
        const double value =
            owner->reverse ? note.getExpressionEndValue(list) : note.getExpressionStartValue(list);
        // Remembered as already given, so the voice is not told the same value again.
        found->lastValues[static_cast<size_t>(list)] = value;
        if (values)
            (*values)[static_cast<size_t>(list)] = value;
    }
    return true;
}

// Clears the voice from each matching note in the playing clips and the recording play. The notes
// stay in their lists, so their values still go to the MIDI output.
template <class Matches>
void ClipPlayer::detachWhere(Matches matches)
{
    const auto detach = [&matches](ClipPlay& play) {
        for (int32_t n = 0; n < play.soundingCount; ++n) {
            ClipSoundingNote& sounding = play.sounding[static_cast<size_t>(n)];
            if (matches(sounding)) {
                sounding.receiver = nullptr;
                sounding.receiverIndex = -1;
            }
        }
    };
    for (size_t i = 0; i < playingCount_; ++i)
        detach(*playing_[i]);
    detach(recordingPlay_);
}

void ClipPlayer::voiceEnded(int32_t noteId)
{
    detachWhere([noteId](const ClipSoundingNote& sounding) { return sounding.noteId == noteId; });
}

// Both the receiver and the index must match, because one receiver can serve several voices told
// apart by index.
void ClipPlayer::detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex)
{
    detachWhere([=](const ClipSoundingNote& sounding) {
        return sounding.receiver == receiver && sounding.receiverIndex == receiverIndex;
    });
}

// --- notes that run on ---------------------------------------------------------------------------------

void ClipPlayer::startExpressionTail(const ClipPlay& play, const ClipSoundingNote& sounding)
{
    // A full table means the note simply gets no tail. This check also keeps the index taken below
    // inside the array.
    if (sounding.removed || &play == &recordingPlay_ || tailCount_ == kMaxExpressionTails)
        return;
    const MidiNote& note = *sounding.note;
    // A note without any points has nothing to go on with and must not use up a slot.
    if (std::all_of(note.expressionEvents.begin(), note.expressionEvents.end(),
                    [](const AutomationPoints& points) { return points.empty(); }))
        return;
    const TransportState& t = *transport_;
    ExpressionTail& tail = tails_[static_cast<size_t>(tailCount_++)];
    tail = ExpressionTail{};
    // The tail holds plain pointers and does not keep the note or the clip alive, so
    // dropExpressionTails has to run before a note it refers to is freed.
    tail.note = &note;
    tail.clip = play.module->clip.get();
    tail.channel = static_cast<int16_t>(sounding.channel);
    tail.pitch = static_cast<int16_t>(sounding.pitch);
    tail.noteId = sounding.noteId;
    tail.reverse = play.reverse;
    // A free clock with no forward step would never move the tail on, so it follows the song
    // position instead.
    tail.beatSync = play.beatSync || play.freeStep <= 0.0;
    tail.rate = play.rateFactor > 0.0 ? play.rateFactor : 1.0;
    tail.scheduledAt = now();
    // Before the clock's step of this sample, this sample's free time is one step ahead.
    tail.freeAt = play.freeTime + (clocksAdvanced_ ? 0.0 : play.freeStep);
    tail.freeStep = play.freeStep;
    // The origin is the clock value at which the note would have been at 0. Leaving swing aside, a
    // start at 8 with rate 2 and offset 0.5 gives 15.5; at position 9 the note has reached 18 -
    // 15.5 = 2.5.
    tail.origin = tail.beatSync ? applySwing(t, sounding.startSong) * tail.rate - sounding.offsetInto
                                : applySwing(t, sounding.startFree) - sounding.offsetInto;
    // The lists go on from where the note stands: no value is sent again at once.
    const double reached = tail.beatSync ? applySwing(t, t.position) * tail.rate - tail.origin
                                         : applySwing(t, tail.freeAt) - tail.origin;
    const double into = tail.reverse ? note.length - reached : reached;
    for (int32_t list = 0; list < kNumExpressions; ++list) {
        const AutomationPoints& points = note.expressionEvents[static_cast<size_t>(list)];
        if (points.empty())
            continue;
        ClipSoundingNote::ListOutput& out = tail.out[static_cast<size_t>(list)];
        out.cursor = findAutomationEventIndex(points, into, !tail.reverse);
        out.lastTime = t.position;
        out.lastValue = automationValueAt(points, into);
    }
}

// Carries the lists of the tails on from their own clocks, without the play that started them.
// Tails are not removed here, even when their points are used up.
void ClipPlayer::playExpressionTails()
{
    if (output_ == nullptr)
        return;
    const TransportState& t = *transport_;
    const double interval = kExpressionValueInterval * t.tempo / 60.0;
    for (int32_t i = 0; i < tailCount_; ++i) {
        ExpressionTail& tail = tails_[static_cast<size_t>(i)];
        const MidiNote& note = *tail.note;
        // The free time is worked out from the moment the tail was made, not added up per call:
        // freeAt 4 and a step of 0.001 give 4.5 after 500 samples.
        const double reached =
            tail.beatSync
                ? applySwing(t, t.position) * tail.rate - tail.origin
                : applySwing(t, tail.freeAt + static_cast<double>(now() - tail.scheduledAt) * tail.freeStep) -
                      tail.origin;
        const double into = tail.reverse ? note.length - reached : reached;
        const int64_t d = tail.reverse ? -1 : 1;
        for (int32_t list = 0; list < kNumExpressions; ++list) {
            const AutomationPoints& points = note.expressionEvents[static_cast<size_t>(list)];
            if (points.empty())
                continue;
            ClipSoundingNote::ListOutput& out = tail.out[static_cast<size_t>(list)];
            const auto count = static_cast<int64_t>(points.size());
            bool passed = false;
            for (int64_t k = out.cursor + d; k >= 0 && k < count; k += d) {
                const double time = points[static_cast<size_t>(k)].timeStamp;
                // Unlike the window in sendNoteExpressions, a point exactly at the reached place
                // goes out now. Several points passed since the last call go out in order, and the
                // cursor keeps them from going out twice.
                if (tail.reverse ? time < into : time > into)
                    break;
                out.cursor = k;
                sendNoteExpression(tail.channel, tail.pitch, tail.noteId, list,
                                   points[static_cast<size_t>(k)].value, false);
                clipListValueSent(out, points[static_cast<size_t>(k)].value, t.position);
                passed = true;
            }
            const double value = automationValueAt(points, into);
            if (!passed && clipListValueDue(out, value, t.position, interval)) {
                sendNoteExpression(tail.channel, tail.pitch, tail.noteId, list, value, false);
                clipListValueSent(out, value, t.position);
            }
        }
    }
}

// Drops the clip's tails: all of them, or only those whose note is no longer in its timeline. With
// all set the clip is merely compared by address and never read.
void ClipPlayer::dropExpressionTails(const MidiClip* clip, bool all)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < tailCount_; ++i) {
        const ExpressionTail& tail = tails_[static_cast<size_t>(i)];
        bool gone = tail.clip == clip;
        // Notes are matched by address, so an equal copy in the timeline does not keep a tail.
        if (gone && !all)
            gone = std::none_of(
                clip->timeline.begin(), clip->timeline.end(),
                [&](const MidiClip::TimelineItem& item) { return item.note.get() == tail.note; });
        // The kept tails close up in place and in order; kept never runs ahead of i, so no tail is
        // overwritten before it is looked at.
        if (!gone)
            tails_[static_cast<size_t>(kept++)] = tail;
    }
    tailCount_ = kept;
}

// Removes every tail with this id and closes the gaps; an id without a tail changes nothing.
void ClipPlayer::endExpressionTail(int32_t noteId)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < tailCount_; ++i)
        if (tails_[static_cast<size_t>(i)].noteId != noteId)
            tails_[static_cast<size_t>(kept++)] = tails_[static_cast<size_t>(i)];
    tailCount_ = kept;
}
