/*
 * Spreads notes over the MPE member channels, so that bend, brightness and pressure can differ
 * between notes. noteOn picks a channel and sends its starting values before the note; later
 * expression finds the note's channel through findNote and goes out as channel-wide controllers.
 * Each channel keeps its sounding notes, the position of its last release and whether any of its
 * notes has sent expression, and these three steer the choice for the next note. Member numbers
 * run from 1, one above the index into channels_, and 0 means not found.
 */
#include "source/DSP/MidiOutput/MpeNoteOutput.h"

#include "source/Core/Math/Midi7Bit.h"
#include "source/DSP/MidiOutput/OutputEvents.h"

#include <algorithm>
#include <cmath>

using namespace vst3;

namespace {

constexpr uint8_t kControllerBrightness = 74;
constexpr NoteExpressionTypeID kExpressionTuning = 2;
constexpr NoteExpressionTypeID kExpressionBrightness = 5;

void sendController(IEventList* list, int32_t channel, uint8_t controller, int32_t value, const Event& at,
                    uint16_t flags)
{
    midiout::addToHost(list, midiout::controllerEvent(channel, controller, value, 0, at.sampleOffset,
                                                      at.ppqPosition, flags));
}

void sendBend(IEventList* list, int32_t channel, double value, const Event& at, uint16_t flags)
{
    // The 14-bit value is split into two 7-bit halves, low half first: 8192 becomes 0 and 64.
    const uint16_t v = unitTo14Bit(value);
    midiout::addToHost(list,
                       midiout::controllerEvent(channel, midiout::kControllerPitchBend, v & 127,
                                                (v >> 7) & 127, at.sampleOffset, at.ppqPosition, flags));
}

void sendSetup(IEventList* list, int32_t channel, uint8_t controller, int32_t value, double position)
{
    midiout::addToHost(list, midiout::controllerEvent(channel, controller, value, 0, 0, position, 0));
}

}  // namespace

// Members are initialised in the order of their declaration, so neutralY_ must be declared before
// exprY_.
MpeNoteOutput::MpeNoteOutput(bool biDirectionalY) : neutralY_(biDirectionalY ? 0.5 : 0.0), exprY_(neutralY_)
{
    for (MemberChannel& c : channels_)
        c.notes.reserve(kCapacity);
}

void MpeNoteOutput::setNoteStartValues(double bend, double y, double pressure)
{
    // These values are only stored here; they reach the host with the next note-on whose channel
    // carries no expression.
    pitchBend_ = bend;
    exprY_ = y;
    pressure_ = pressure;
}

int32_t MpeNoteOutput::chooseChannel() const
{
    // Fewer notes win, then the earlier release, which gives the last note on a channel the
    // longest time to fade. The comparison is strict, so on a tie the lowest index stays.
    const auto better = [this](int32_t a, int32_t b) {
        const MemberChannel& x = channels_[static_cast<size_t>(a)];
        const MemberChannel& y = channels_[static_cast<size_t>(b)];
        if (x.notes.size() != y.notes.size())
            return x.notes.size() < y.notes.size();
        return x.lastReleasePosition < y.lastReleasePosition;
    };
    int32_t best = 0;
    for (int32_t c = 1; c < kMemberChannels; ++c)
        if (better(c, best))
            best = c;
    const MemberChannel& chosen = channels_[static_cast<size_t>(best)];
    if (chosen.notes.empty() || !chosen.hasExpression)
        return best;
    // Controllers act on the whole channel, so a new note would take on the expression already
    // there. A channel without expression is preferred even if it holds more notes: two plain
    // notes beat one that is being bent.
    int32_t quiet = -1;
    for (int32_t c = 0; c < kMemberChannels; ++c)
        if (!channels_[static_cast<size_t>(c)].hasExpression && (quiet < 0 || better(c, quiet)))
            quiet = c;
    return quiet >= 0 ? quiet : best;
}

void MpeNoteOutput::noteOn(Event& e, IEventList* list)
{
    const int32_t index = chooseChannel();
    MemberChannel& c = channels_[static_cast<size_t>(index)];
    const int32_t member = index + 1;
    const uint16_t live = e.flags & midiout::kLive;
    bool expressionSent = false;
    // On a channel with expression these controllers would overwrite the values of the note that
    // is using them, so the new note starts with what is there.
    if (!c.hasExpression) {
        sendBend(list, member, pitchBend_, e, live);
        sendController(list, member, kControllerBrightness, unitTo7Bit(exprY_), e, live);
        sendController(list, member, midiout::kControllerPressure, unitTo7Bit(pressure_), e, live);
        // Starting values away from neutral count as expression, so later notes avoid this channel
        // from the start.
        expressionSent = pitchBend_ != 0.5 || exprY_ != neutralY_ || pressure_ != 0.0;
    }
    if (c.notes.size() == kCapacity) {
        // The host never keeps a hanging note: the oldest note of the channel ends first.
        const MpeNote& oldest = c.notes.front();
        midiout::addToHost(list, midiout::noteOffEvent(member, oldest.pitch, -1, e.sampleOffset,
                                                       e.ppqPosition, oldest.live ? midiout::kLive : 0));
        // The note-off is sent first because oldest refers into the vector that removeNote erases
        // from.
        removeNote(member, 0, e.ppqPosition);
    }
    c.notes.push_back({e.noteOn.channel, e.noteOn.pitch, e.noteOn.noteId, live != 0, expressionSent});
    // A copy is changed, so the caller's event keeps its own channel and id.
    Event out = e;
    out.noteOn.channel = static_cast<int16>(member);
    out.noteOn.noteId = -1;
    midiout::addToHost(list, out);
}

void MpeNoteOutput::removeNote(int32_t member, size_t index, double position)
{
    MemberChannel& c = channels_[static_cast<size_t>(member - 1)];
    c.notes.erase(c.notes.begin() + static_cast<std::ptrdiff_t>(index));
    c.lastReleasePosition = position;
    // The flag is worked out again from the remaining notes: the channel is free of expression
    // once the last note that sent some is gone.
    c.hasExpression =
        std::any_of(c.notes.begin(), c.notes.end(), [](const MpeNote& n) { return n.expressionSent; });
}

void MpeNoteOutput::noteOff(Event& e, IEventList* list)
{
    const NoteOffEvent off = e.noteOff;
    const auto sendOff = [&](int32_t member) {
        Event out = e;
        out.noteOff.channel = static_cast<int16>(member);
        out.noteOff.noteId = -1;
        midiout::addToHost(list, out);
    };
    // An id ends the first note that carries it. If none does, the search goes on by channel and
    // pitch below.
    if (off.noteId != -1) {
        for (int32_t member = 1; member <= kMemberChannels; ++member) {
            const auto& notes = channels_[static_cast<size_t>(member - 1)].notes;
            for (size_t i = 0; i < notes.size(); ++i)
                if (notes[i].incomingId == off.noteId) {
                    sendOff(member);
                    removeNote(member, i, e.ppqPosition);
                    return;
                }
        }
    }
    for (int32_t member = 1; member <= kMemberChannels; ++member) {
        auto& notes = channels_[static_cast<size_t>(member - 1)].notes;
        // The index stays put after a removal because the next note moves into its place; with two
        // matches at 0 and 1, both are removed at 0.
        for (size_t i = 0; i < notes.size();) {
            if (notes[i].channel == off.channel && notes[i].pitch == off.pitch) {
                sendOff(member);
                removeNote(member, i, e.ppqPosition);
            } else {
                ++i;
            }
        }
    }
}

std::pair<int32_t, size_t> MpeNoteOutput::findNote(int32_t incomingId, int32_t channel, int32_t pitch) const
{
    for (int32_t member = 1; member <= kMemberChannels; ++member) {
        const auto& notes = channels_[static_cast<size_t>(member - 1)].notes;
        for (size_t i = 0; i < notes.size(); ++i) {
            const MpeNote& n = notes[i];
            // Without an id only notes that also came without one can match, so a note with an id
            // is not steered by its key.
            const bool match = incomingId != -1
                                   ? n.incomingId == incomingId
                                   : n.incomingId == -1 && n.channel == channel && n.pitch == pitch;
            if (match)
                return {member, i};
            // The first note with expression owns the channel's controllers. Notes after it are
            // not searched, so they cannot pull its bend or pressure away.
            if (n.expressionSent)
                break;
        }
    }
    return {0, 0};
}

void MpeNoteOutput::send(Event& e, IEventList* list)
{
    if (!list)
        return;
    switch (e.type) {
    case Event::kNoteOnEvent:
        noteOn(e, list);
        return;
    case Event::kNoteOffEvent:
        noteOff(e, list);
        return;
    case Event::kNoteExpressionValueEvent: {
        const NoteExpressionValueEvent& x = e.noteExpressionValue;
        // These events go to the host as they came, without a channel lookup or a record of
        // expression.
        if (x.typeId <= 1 || x.noteId == -1) {
            midiout::addToHost(list, e);
            return;
        }
        midiout::applyLiveRule(e);
        if (x.typeId != kExpressionTuning && x.typeId != kExpressionBrightness)
            return;
        const auto [member, index] = findNote(x.noteId, 0, 0);
        if (member == 0)
            return;
        MemberChannel& c = channels_[static_cast<size_t>(member - 1)];
        MpeNote& note = c.notes[index];
        // The flag comes from the note, not from the expression event, so both of its controllers
        // follow how the note itself was started.
        const uint16_t flags = note.live ? midiout::kLive : 0;
        if (x.typeId == kExpressionTuning)
            sendBend(list, member, x.value, e, flags);
        else
            sendController(list, member, kControllerBrightness, unitTo7Bit(x.value), e, flags);
        note.expressionSent = true;
        c.hasExpression = true;
        return;
    }
    case Event::kPolyPressureEvent: {
        const PolyPressureEvent& p = e.polyPressure;
        // Pressure on channel 0 that was not made inside stays on that channel as poly pressure,
        // with the pitch as its first data value.
        if ((e.flags & midiout::kMadeInside) == 0 && p.channel == 0) {
            midiout::addToHost(list, midiout::controllerEvent(0, midiout::kControllerPolyPressure, p.pitch,
                                                              unitTo7Bit(p.pressure), e.sampleOffset,
                                                              e.ppqPosition, e.flags));
            return;
        }
        midiout::applyLiveRule(e);
        const auto [member, index] = findNote(p.noteId, p.channel, p.pitch);
        if (member == 0)
            return;
        MemberChannel& c = channels_[static_cast<size_t>(member - 1)];
        // The member channel stands for the note, so its key pressure leaves as channel pressure.
        sendController(list, member, midiout::kControllerPressure, unitTo7Bit(p.pressure), e,
                       e.flags & midiout::kLive);
        c.notes[index].expressionSent = true;
        c.hasExpression = true;
        return;
    }
    default:
        midiout::passOn(list, e);
        return;
    }
}

void MpeNoteOutput::reset(double position, IEventList* list)
{
    for (int32_t member = 1; member <= kMemberChannels; ++member) {
        MemberChannel& c = channels_[static_cast<size_t>(member - 1)];
        if (list)
            for (const MpeNote& n : c.notes)
                midiout::addToHost(list, midiout::noteOffEvent(member, n.pitch, n.incomingId, 0, position,
                                                               n.live ? midiout::kLive : 0));
        c.notes.clear();
        c.hasExpression = false;
        // Minus infinity sorts before every real release, so unused channels are taken first;
        // right after a reset all are equal and the first note goes to member 1.
        c.lastReleasePosition = -std::numeric_limits<double>::infinity();
    }
    setNoteStartValues(0.5, neutralY_, 0.0);
}

void MpeNoteOutput::shiftReleasePositions(double delta)
{
    // Shifting all finite positions by the same amount keeps the order of the channels, and those
    // without a release keep their marker.
    for (MemberChannel& c : channels_)
        if (std::isfinite(c.lastReleasePosition))
            c.lastReleasePosition += delta;
}

void sendMpeConfiguration(bool enabled, int32_t range, double position, IEventList* list)
{
    if (!list)
        return;
    // Channels 0 and 15 are the masters of the two MPE zones. Controllers 101 and 100 select
    // registered parameter 6 and controller 6 then sets the number of member channels: 15 for the
    // lower zone when enabled, otherwise 0, and 0 for the upper zone in both cases.
    for (const int32_t channel : {0, 15}) {
        sendSetup(list, channel, 121, 0, position);
        sendSetup(list, channel, 100, 6, position);
        sendSetup(list, channel, 101, 0, position);
        sendSetup(list, channel, 6, channel == 0 && enabled ? 15 : 0, position);
    }
    // The MPE configuration message already sets the member channels to a bend range of 48
    // semitones, so only another range has to be sent, and only after it.
    if (enabled && range != 48)
        sendMpeBendRange(range, position, list);
}

void sendMpeBendRange(int32_t range, double position, IEventList* list)
{
    if (!list)
        return;
    for (int32_t channel = 1; channel <= MpeNoteOutput::kMemberChannels; ++channel) {
        // Parameter 0, the bend range, must be selected before its value is sent: controller 6
        // carries the semitones and 38 the cents.
        sendSetup(list, channel, 100, 0, position);
        sendSetup(list, channel, 101, 0, position);
        sendSetup(list, channel, 6, range, position);
        sendSetup(list, channel, 38, 0, position);
    }
}
