// The note expressions of clip notes: the voices that follow them get each list's value at the
// play's window, and while the MIDI output is on the start values, the points and the values
// between them (at most one per 13 ms) go out under the note's id.
#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Modules/Clips/MidiClip.h"

#include <algorithm>

namespace {

// The least time between two values of an expression list that moves between its points.
constexpr double kExpressionValueInterval = 0.013;

}  // namespace

void ClipPlayer::sendExpressionToOutput(const ClipSoundingNote& sounding, int32_t list, double value)
{
    if (output_ == nullptr)
        return;
    if (list == NoteExpressionVoice::kPressure)
        emitPolyPressure(output_, static_cast<int16_t>(sounding.channel),
                         static_cast<int16_t>(sounding.pitch), static_cast<float>(value), sounding.noteId,
                         currentSample_, transport_->position, true);
    else
        emitNoteExpression(output_, list, sounding.noteId, value, currentSample_, transport_->position, true);
}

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
            const double from = note.length - sounding.offsetInto;
            out.cursor = findAutomationEventIndex(points, from, false);
        } else {
            out.cursor = findAutomationEventIndex(points, sounding.offsetInto, true);
        }
        if (!sends)
            continue;
        double value = 0.0;
        if (sounding.offsetInto <= 0.0)
            value = play.reverse ? note.getExpressionEndValue(list) : note.getExpressionStartValue(list);
        else
            value = automationValueAt(points,
                                      play.reverse ? note.length - sounding.offsetInto : sounding.offsetInto);
        sendExpressionToOutput(sounding, list, value);
        out.lastTime = transport_->position;
        out.lastValue = value;
    }
}

void ClipPlayer::sendNoteExpressions(ClipPlay& play)
{
    const bool sends = sendsToMidiOutput;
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
                    if (play.reverse ? time <= a : time >= b)
                        break;
                    out.cursor = k;
                    if (play.reverse ? time > b : time < a)
                        continue;
                    sendExpressionToOutput(sounding, list, point.value);
                    out.lastTime = transport_->position;
                    out.lastValue = point.value;
                    passed = true;
                    at = std::max(a - note.timeStamp, point.timeStamp);
                }
            }
            const double value = automationValueAt(points, at);
            double& given = sounding.lastValues[static_cast<size_t>(list)];
            if (sounding.receiver != nullptr && value != given) {
                given = value;
                sounding.receiver->setNoteExpression(sounding.receiverIndex, list, value);
            }
            if (sends && !passed && value != out.lastValue &&
                (out.lastTime == -1e300 || transport_->position - out.lastTime > interval)) {
                sendExpressionToOutput(sounding, list, value);
                out.lastTime = transport_->position;
                out.lastValue = value;
            }
        }
    }
}

bool ClipPlayer::getNoteExpressionValues(int32_t noteId, int32_t receiverIndex, Values* values,
                                         NoteExpressionDest* receiver)
{
    if (noteId == -1)
        return false;
    ClipPlay* owner = nullptr;
    ClipSoundingNote* found = nullptr;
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
    found->receiver = receiver;
    found->receiverIndex = receiverIndex;
    const MidiNote& note = *found->note;
    for (int32_t list = 0; list < kNumExpressions; ++list) {
        if (note.expressionEvents[static_cast<size_t>(list)].empty())
            continue;
        const double value =
            owner->reverse ? note.getExpressionEndValue(list) : note.getExpressionStartValue(list);
        found->lastValues[static_cast<size_t>(list)] = value;
        if (values)
            (*values)[static_cast<size_t>(list)] = value;
    }
    return true;
}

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

void ClipPlayer::detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex)
{
    detachWhere([=](const ClipSoundingNote& sounding) {
        return sounding.receiver == receiver && sounding.receiverIndex == receiverIndex;
    });
}
