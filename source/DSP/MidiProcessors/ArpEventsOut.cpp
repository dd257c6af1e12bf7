/*
 * Sends the arp's notes, lane values and expression to output_, and links per-note expression
 * between held notes, the notes made from them, thru copies and the receivers that listen. A
 * receiver asks for a note's values through getNoteExpressionValues and is registered on the way;
 * later changes to a live held note arrive in setNoteExpression and travel on from there.
 * voiceEnded and detachReceiver break those links. Methods without a time argument stamp events
 * with currentSample_ and transport_->position, so both must be current before the call.
 */
#include "source/DSP/MidiProcessors/Arp.h"

#include <algorithm>

// --- events out --------------------------------------------------------------------------------------

void Arp::sendNoteOn(int16_t channel, int16_t pitch, float velocity, int32_t noteId)
{
    emitNoteOn(output_, channel, pitch, velocity, noteId, currentSample_, transport_->position);
}

// Pattern notes go out on channel 0 at the sample and ppq passed in, which may differ from
// currentSample_.
void Arp::sendPatternNote(bool on, int32_t pitch, float velocity, int32_t noteId, int32_t sample, double ppq)
{
    if (on) {
        emitNoteOn(output_, 0, static_cast<int16_t>(pitch), velocity, noteId, sample, ppq);
        ++activeNoteCount_;
    } else {
        emitNoteOff(output_, 0, static_cast<int16_t>(pitch), velocity, noteId, sample, ppq);
        // The floor at zero keeps an unmatched note-off from driving the count negative and hiding
        // later notes.
        activeNoteCount_ = std::max(0, activeNoteCount_ - 1);
    }
}

void Arp::sendLaneValue(int32_t lane, double value)
{
    if (output_ == nullptr)
        return;
    // Lane and incoming bend both rest at 0.5, so one centre is taken off the sum: lane 0.75 with
    // bend 0.5 gives 0.75, while lane 0.9 with bend 0.8 gives 1.2 and clamps to 1.0. The mod wheel
    // below rests at 0 and is simply added.
    if (lane == kAutoDest_PitchBend)
        emitPitchBend(output_, std::clamp(value + pitchBend - 0.5, 0.0, 1.0), currentSample_,
                      transport_->position, true);
    else if (lane == 1)
        emitController(output_, 1, std::clamp(value + modWheel, 0.0, 1.0), currentSample_,
                       transport_->position, true);
}

void Arp::resetAutomation()
{
    if (automation == nullptr)
        return;
    const ArpClipModule& c = activeClip();
    // The bipolar flags must be set before the last loop, which reads them to choose the rest
    // value: 0.5 for a bipolar slot, 0.0 otherwise. Slot 1 keeps the flag it already has.
    automation->setAutomationBipolar(0, c.isOn(ArpClipModule::kParamModWheelBipolar));
    for (int32_t i = 0; i < 8; ++i)
        automation->setAutomationBipolar(2 + i, c.isOn(ArpClipModule::kParamMacro1Bipolar + i));
    for (int32_t slot = 0; slot < ArpPatternPlayer::kNumLanes; ++slot)
        automation->setAutomationValue(slot, automation->automationBipolar(slot) ? 0.5 : 0.0);
}

void Arp::voiceEnded(int32_t noteId)
{
    player_.voiceEnded(noteId);
    stepEngine_.voiceEnded(noteId);
    // The record itself stays, since its note-off is still to come; just the link to the ended
    // voice is cut, so setNoteExpression no longer calls it.
    for (int32_t i = 0; i < thruCount_; ++i) {
        ThruNote& record = thru_[static_cast<size_t>(i)];
        if (record.event.type == vst3::Event::kNoteOnEvent && record.event.noteOn.noteId == noteId) {
            record.receiver = nullptr;
            record.receiverIndex = -1;
        }
    }
}

void Arp::detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex)
{
    player_.detachReceiver(receiver, receiverIndex);
    stepEngine_.detachReceiver(receiver, receiverIndex);
    for (int32_t i = 0; i < thruCount_; ++i) {
        ThruNote& record = thru_[static_cast<size_t>(i)];
        if (record.receiver == receiver && record.receiverIndex == receiverIndex) {
            record.receiver = nullptr;
            record.receiverIndex = -1;
        }
    }
}

// receiverIndex is the position in arpNotes_ that followLiveNote registered. A record that was
// freed or reused for a note that is not live ignores late calls.
void Arp::setNoteExpression(int32_t receiverIndex, int32_t expression, double value)
{
    if (receiverIndex < 0 || receiverIndex >= kMaxHeldNotes || expression < 0 ||
        expression >= kNumExpressions)
        return;
    ArpNote& note = arpNotes_[static_cast<size_t>(receiverIndex)];
    if (note.isFree() || !note.live)
        return;
    note.liveValues.setExpression(expression, value);
    // Pattern notes read the live values each sample; the step notes' and thru copies' voices
    // hear of each change here.
    stepEngine_.passLiveExpression(&note, expression, value);
    for (int32_t i = 0; i < thruCount_; ++i) {
        const ThruNote& record = thru_[static_cast<size_t>(i)];
        if (record.receiver != nullptr && record.state != 2 &&
            record.event.type == vst3::Event::kNoteOnEvent && record.event.noteOn.noteId == note.noteId)
            record.receiver->setNoteExpression(record.receiverIndex, expression, value);
    }
}

bool Arp::followThruNote(int32_t noteId, int32_t receiverIndex, Values* values, NoteExpressionDest* receiver)
{
    const ArpNote* held = heldNoteWithId(noteId);
    if (held == nullptr || !held->live)
        return false;
    for (int32_t i = 0; i < thruCount_; ++i) {
        ThruNote& record = thru_[static_cast<size_t>(i)];
        if (record.state == 2 || record.event.type != vst3::Event::kNoteOnEvent ||
            record.event.noteOn.noteId != noteId)
            continue;
        // Detaching first clears this receiver and index from the player, the step engine and
        // other thru records, so one voice does not follow two notes at once.
        detachReceiver(receiver, receiverIndex);
        record.receiver = receiver;
        record.receiverIndex = receiverIndex;
        if (values != nullptr)
            for (int32_t index = 0; index < kNumExpressions; ++index)
                (*values)[static_cast<size_t>(index)] = held->getExpression(index);
        return true;
    }
    return false;
}

void Arp::followLiveNote(ArpNote& note, bool follow)
{
    if (!note.live || note.noteId == -1 || clipPlayer == nullptr)
        return;
    // The index comes from pointer distance, so the note must be an element of arpNotes_; a copy
    // would give a meaningless index.
    const auto index = static_cast<int32_t>(&note - arpNotes_.data());
    if (!follow) {
        clipPlayer->detachReceiver(this, index);
        return;
    }
    // The array starts with the note's present values, so an entry the callee leaves untouched is
    // written back unchanged.
    Values values{};
    for (int32_t i = 0; i < kNumExpressions; ++i)
        values[static_cast<size_t>(i)] = note.liveValues.getExpression(i);
    if (clipPlayer->getNoteExpressionValues(note.noteId, index, &values, this))
        for (int32_t i = 0; i < kNumExpressions; ++i)
            note.liveValues.setExpression(i, values[static_cast<size_t>(i)]);
}

void Arp::sendNoteOff(int16_t channel, int16_t pitch, float velocity, int32_t noteId)
{
    emitNoteOff(output_, channel, pitch, velocity, noteId, currentSample_, transport_->position);
}

void Arp::sendExpression(int32_t index, int16_t channel, int16_t pitch, int32_t noteId, double value,
                         bool outputOnly)
{
    if (index == NoteExpressionVoice::kPressure)
        emitPolyPressure(output_, channel, pitch, static_cast<float>(value), noteId, currentSample_,
                         transport_->position, outputOnly);
    else
        emitNoteExpression(output_, index, noteId, value, currentSample_, transport_->position, outputOnly);
}

void Arp::passHeldExpression(const ArpNote* note, int32_t index, double value, bool outputOnly)
{
    stepEngine_.sendNoteExpression(note, index, value, outputOnly);
    player_.sendNoteExpression(note, index, value, outputOnly);
}

bool Arp::getNoteExpressionValues(int32_t noteId, int32_t receiverIndex, Values* values,
                                  NoteExpressionDest* receiver)
{
    if (noteId == -1)
        return false;
    // Thru copies carry the held note's own id, so they are tried first; after that the active
    // shape decides whether the pattern player or the step engine knows the id.
    if (followThruNote(noteId, receiverIndex, values, receiver))
        return true;
    if (activeShape() == kArpPattern)
        return player_.getNoteExpressionValues(noteId, receiverIndex, values, receiver);
    return stepEngine_.follow(noteId, receiverIndex, values, receiver);
}

int32_t Arp::allocateNoteId()
{
    return pool_->allocateNoteId();
}
