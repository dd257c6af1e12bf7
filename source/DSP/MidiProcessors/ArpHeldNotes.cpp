/*
 * Turns incoming notes, controllers and expression into the arp's held notes, and passes thru
 * copies of played keys to the output. processEvents picks the handler; noteOn maps the key, may
 * select a clip or restart the pattern, then fills held_, and noteOff undoes this unless latch
 * keeps the note. held_ points into the records of arpNotes_, and keyState_ is indexed by mapped
 * pitch: 0 up, 1 down, 2 released but latched. After held_ changes, afterHeldNotesChanged or
 * clearHeldNotes must run so that the step engine and the published pitches agree with it.
 */
#include "source/DSP/MidiProcessors/Arp.h"

#include "source/DSP/MidiProcessors/SteppedValue.h"

#include <algorithm>
#include <cmath>
#include <span>

// --- held notes --------------------------------------------------------------------------------------

bool Arp::isTriggerKeyEvent(const vst3::Event& event)
{
    if (!enabled_)
        return false;
    if (event.type == vst3::Event::kNoteOnEvent)
        return triggerSlot(event, event.noteOn.pitch) >= 0;
    if (event.type == vst3::Event::kNoteOffEvent)
        return triggerSlot(event, event.noteOff.pitch) >= 0;
    return false;
}

int32_t Arp::triggerSlot(const vst3::Event& event, int32_t pitch) const
{
    const int32_t octave = steppedValueOf(param(kParamTrigOctave).plain);
    // An octave of -3 or lower turns trigger keys off. Events made inside the plug-in are not
    // trigger keys either, so generated notes cannot switch clips.
    if (octave <= -3 || (event.flags & kEventFlagMadeInside) != 0)
        return -1;
    // The twelve trigger keys start at this pitch: octave -2 gives 0 to 11, octave 3 gives 60 to
    // 71.
    const int32_t base = 24 + 12 * octave;
    return pitch >= base && pitch < base + 12 ? pitch - base : -1;
}

int32_t Arp::mapKey(int32_t pitch, int32_t velocity7) const
{
    const int32_t low = steppedValueOf(param(kParamKeyZoneMin).plain);
    const int32_t high = steppedValueOf(param(kParamKeyZoneMax).plain);
    if (pitch < low || pitch > high) {
        const int32_t size = high + 1 - low;
        // Folding shifts by whole zone widths, so a zone narrower than an octave, or one with
        // folding off, rejects the key instead.
        if (size < 12 || param(kParamKeyZoneFold).plain < 0.5)
            return -1;
        // The division rounds up to the number of zone widths needed to get back inside. With a
        // zone of 48 to 59 the size is 12: pitch 40 gives (8 + 11) / 12 = 1 and lands on 52, pitch
        // 72 gives (13 + 11) / 12 = 2 and lands on 48.
        const int32_t folded = pitch < low ? pitch + (low - pitch + size - 1) / size * size
                                           : pitch - (pitch - high + size - 1) / size * size;
        return std::clamp(folded, 0, 127);
    }
    if (velocity7 < steppedValueOf(param(kParamVelocityZoneMin).plain) ||
        velocity7 > steppedValueOf(param(kParamVelocityZoneMax).plain))
        return -1;
    return pitch;
}

// False leaves the event to the caller; true means the arp has consumed it, having sent its own
// copy where one is due.
bool Arp::processEvents(vst3::Event& event)
{
    if (!enabled_)
        return false;
    switch (event.type) {
    case vst3::Event::kNoteOnEvent:
        return noteOn(event);
    case vst3::Event::kNoteOffEvent:
        return noteOff(event);
    case vst3::Event::kPolyPressureEvent:
    case vst3::Event::kNoteExpressionValueEvent:
        return expressionEvent(event);
    case kControllerChangeEvent:
        return controllerEvent(event);
    default:
        return false;
    }
}

bool Arp::noteOn(vst3::Event& event)
{
    const int32_t pitch = event.noteOn.pitch;
    if (pitch < 0 || pitch > 127)
        return false;
    const bool generated = (event.flags & kEventFlagMadeInside) != 0;
    const int32_t channel = std::clamp<int32_t>(event.noteOn.channel, 0, 15);
    const float velocity =
        std::isfinite(event.noteOn.velocity) ? std::clamp(event.noteOn.velocity, 0.0f, 1.0f) : 0.0f;
    // Velocity 0.5 becomes 64. The lower bound of 1 keeps a very soft note-on inside a velocity
    // zone that starts at 1.
    const int32_t velocity7 = std::max(1, std::clamp(static_cast<int32_t>(velocity * 127.0f + 0.5f), 0, 127));
    const int32_t mapped = mapKey(pitch, velocity7);
    // The mapping is stored for noteOff, which must release the same mapped key even if the zone
    // parameters change while the key is down.
    keyMap_[static_cast<size_t>(pitch)] = mapped;
    const int32_t slot = triggerSlot(event, pitch);
    ArpClipModule& c = activeClip();
    // Saved before a restart can change patternFinished_; the retrigger step further down needs
    // the earlier state.
    const bool wasFinished = patternFinished_;
    // A finished pattern is woken by a key that will be used, either as a held note or as a
    // trigger key. Without launch retrigger, and with no note or beat retrigger due for a first
    // key, playback resumes and advances to the current sample.
    if (patternFinished_ && !c.isStaticPattern() && (mapped >= 0 || slot >= 0)) {
        const bool retrigs =
            c.isOn(ArpClipModule::kParamNoteRetrig) || c.isOn(ArpClipModule::kParamBeatRetrig);
        if (!c.isOn(ArpClipModule::kParamLaunchRetrig) && (!retrigs || heldCount_ > 0)) {
            restartPlayback(false);
            player_.advance(currentSample_);
        } else {
            restartPlayback(true);
        }
    }
    if (slot >= 0) {
        const double value = param(kParamActiveClipID).normalized;
        const int32_t selected = steppedValueOf(param(kParamActiveClipID).plain);
        if (slot != selected) {
            setParamNormalized(kParamActiveClipID, static_cast<double>(slot) / (kNumClips - 1), 0);
        } else {
            // Choosing the clip that is already selected does not change the parameter's value, so
            // the retrigger is asked for explicitly.
            setParamNormalized(kParamActiveClipID, value, 0);
            retriggerRequest = true;
        }
        activeClipChanged_ = 1;
        return true;
    }
    if (mapped < 0)
        return false;
    uint8_t& state = keyState_[static_cast<size_t>(mapped)];
    // Two physical keys can fold onto one mapped pitch. If that pitch is held and down, the second
    // note-on goes to thru alone and the arp gets no duplicate.
    bool exists = false;
    for (int32_t i = 0; i < heldCount_; ++i)
        exists = exists || held_[static_cast<size_t>(i)]->pitch == mapped;
    if (exists && state == 1)
        return thruNoteOn(event, mapped);
    if (c.isOn(ArpClipModule::kParamLatch)) {
        const bool keyDown = std::find(keyState_.begin(), keyState_.end(), 1) != keyState_.end();
        // With no key down and no sustain, the latched chord is finished and this key starts a new
        // one. Latch C and E, let go of both, then press G: just G is held. While a key is still
        // down, new keys add to the chord instead.
        if (!keyDown && !sustain) {
            // Backwards, because releaseHeldNote closes the gap by moving later entries down.
            for (int32_t i = heldCount_ - 1; i >= 0; --i) {
                const int32_t p = held_[static_cast<size_t>(i)]->pitch;
                if (keyState_[static_cast<size_t>(p)] == 2) {
                    keyState_[static_cast<size_t>(p)] = 0;
                    releaseHeldNote(i);
                }
            }
            clearHeldNotes();
            stepEngine_.restartCycle(false, c.shape());
        } else if (state == 2) {
            // The latched note is still in held_, so pressing its key again just marks it as down.
            state = 1;
            return thruNoteOn(event, mapped);
        } else if (state == 1) {
            return thruNoteOn(event, mapped);
        }
    }
    // state refers into keyState_, so this also holds after clearHeldNotes has zeroed the array.
    state = 1;
    if (heldCount_ < kMaxHeldNotes) {
        ArpNote* note = nullptr;
        // The search counts on a free record existing whenever heldCount_ is below kMaxHeldNotes,
        // since a held note occupies one record until it is reset.
        for (ArpNote& candidate : arpNotes_)
            if (candidate.isFree()) {
                note = &candidate;
                break;
            }
        note->reset();
        note->channel = channel;
        note->pitch = mapped;
        note->velocity = velocity;
        note->noteId = event.noteOn.noteId;
        note->live = generated;
        // Must follow the assignments of noteId and live, because followLiveNote tests both before
        // it registers.
        followLiveNote(*note, true);
        held_[static_cast<size_t>(heldCount_++)] = note;
        if (const int32_t action = steppedValueOf(c.param(ArpClipModule::kParamStepAction).plain);
            action == ArpPatternPlayer::kStepNewOnly || action == ArpPatternPlayer::kStepChordNew)
            player_.addNewNote(mapped, velocity);
        // In MPE a channel's controllers may arrive before its note-on, so the new note starts
        // from the values last recorded for that channel.
        if (!generated && mpeEnabled() && channel > 0) {
            const ChannelExpression& record = channels_[static_cast<size_t>(channel)];
            note->setValue(NoteExpressionVoice::kPan, record.x);
            // Tuning spans 120 semitones either side of 0.5. A full upward bend of 1.0 with a
            // range of 48 gives 0.5 + 0.5 * 48 / 120 = 0.7.
            note->setValue(NoteExpressionVoice::kTuning,
                           0.5 + (record.pitchBend - 0.5) * mpePitchBendRange() / 120.0);
            note->setValue(NoteExpressionVoice::kBrightness, record.y);
            note->setValue(NoteExpressionVoice::kPressure, record.z);
        }
        afterHeldNotesChanged();
        if (heldCount_ == 1)
            setTransposeStep(0);
        const bool noteRetrig = c.isOn(ArpClipModule::kParamNoteRetrig) &&
                                (!c.isOn(ArpClipModule::kParamFirstNoteRetrig) || heldCount_ == 1);
        if (noteRetrig) {
            // A first key after a finished pattern keeps the position it has; other retriggering
            // keys sync the player again.
            if (!(wasFinished && heldCount_ == 1))
                player_.syncToPosition(-1.0);
            patternFinished_ = false;
        }
        const int32_t shape = c.shape();
        if (shape == kArpRandOnce)
            stepEngine_.shuffleOnceOrder(nextOnceSeed());
        // The first held key starts the step sequence afresh, with -1 standing before the first
        // step.
        if (shape != kArpPattern && heldCount_ == 1) {
            stepEngine_.stepIndex = -1;
            stepEngine_.currentIndex = -1;
            const double product = stepEngine_.stepsPerBeat * transport_->swungPosition;
            stepEngine_.holdSyncedTick();
            // A key that lands less than 0.003 of a step after a grid line plays at once: 8.002
            // with lastTick 8 steps now, 8.4 waits for the next tick. lastTick has to be read
            // after holdSyncedTick.
            if (product - static_cast<double>(stepEngine_.lastTick) < 0.003)
                stepEngine_.stepNow = true;
        }
        if (noteRetrig) {
            setTransposeStep(0);
            if (c.isOn(ArpClipModule::kParamBeatRetrig)) {
                initBeatRetrigTime();
                // The note has just retriggered, so a beat retrigger due within the next sample is
                // moved one period on; otherwise both would fire almost together.
                if (nextBeatRetrig_ - transport_->position < transport_->beatsPerSample)
                    nextBeatRetrig_ += retrigPeriod_;
            }
            stepEngine_.stepIndex = -1;
            if (!c.isOn(ArpClipModule::kParamBeatSync)) {
                stepEngine_.freeCount = 0.0;
                stepEngine_.nextFreeStep = -1.0;
            }
            noteRetrigged = 1;
        }
    }
    // Reached also when the held list is full, so the key can still sound through thru.
    return thruNoteOn(event, mapped);
}

bool Arp::noteOff(vst3::Event& event)
{
    const int32_t pitch = event.noteOff.pitch;
    if (pitch < 0 || pitch > 127)
        return false;
    if (const int32_t slot = triggerSlot(event, pitch); slot >= 0) {
        // Letting go of the key of a running static clip writes the selection again. If the clip
        // is selected but not yet the active one, the release is remembered in
        // staticReleasePending_.
        if (slot == activeIndex_ && activeClip().isStaticPattern() && !patternFinished_)
            setParamNormalized(kParamActiveClipID, static_cast<double>(slot) / (kNumClips - 1), 0);
        else if (slot == steppedValueOf(param(kParamActiveClipID).plain) && clip(slot).isStaticPattern())
            staticReleasePending_ = true;
        return true;
    }
    // Uses the mapping made at note-on rather than calling mapKey again.
    const int32_t mapped = keyMap_[static_cast<size_t>(pitch)];
    if (mapped < 0)
        return false;
    ArpClipModule& c = activeClip();
    if (c.isOn(ArpClipModule::kParamLatch)) {
        // Latch keeps the note in held_ and just marks its key as released; the thru copy still
        // gets its note-off.
        keyState_[static_cast<size_t>(mapped)] = 2;
        return thruNoteOff(event, mapped);
    }
    keyState_[static_cast<size_t>(mapped)] = 0;
    for (int32_t i = heldCount_ - 1; i >= 0; --i) {
        const ArpNote& note = *held_[static_cast<size_t>(i)];
        if (note.channel == event.noteOff.channel && note.pitch == mapped)
            releaseHeldNote(i);
    }
    // With notes left, the list is tidied and published. After the last one, clearHeldNotes also
    // resets the key states and the transpose step, and the step cycle restarts.
    if (heldCount_ > 0) {
        afterHeldNotesChanged();
    } else {
        clearHeldNotes();
        stepEngine_.restartCycle(true, c.shape());
    }
    return thruNoteOff(event, mapped);
}

ArpNote* Arp::heldNoteWithId(int32_t noteId)
{
    for (int32_t i = 0; i < heldCount_; ++i)
        if (held_[static_cast<size_t>(i)]->noteId == noteId)
            return held_[static_cast<size_t>(i)];
    return nullptr;
}

bool Arp::expressionEvent(vst3::Event& event)
{
    const bool generated = (event.flags & kEventFlagMadeInside) != 0;
    if (event.type == vst3::Event::kPolyPressureEvent) {
        const vst3::PolyPressureEvent& pressure = event.polyPressure;
        const double x =
            std::isfinite(pressure.pressure) ? std::clamp<double>(pressure.pressure, 0.0, 1.0) : 0.0;
        if (generated) {
            // Pressure made inside already reaches live notes through setNoteExpression, so here
            // it goes to the MIDI output alone.
            if (ArpNote* note = sendsToMidiOutput ? heldNoteWithId(pressure.noteId) : nullptr)
                passHeldExpression(note, NoteExpressionVoice::kPressure, x, true);
            return false;
        }
        // With MPE on, pressure is taken from the channel messages in controllerEvent, so poly
        // pressure does not compete with it.
        if (mpeEnabled())
            return false;
        for (int32_t i = 0; i < heldCount_; ++i) {
            ArpNote& note = *held_[static_cast<size_t>(i)];
            // An event with an id matches by id. Without one it matches notes that have no id
            // either, by channel and pitch, so it cannot hit a note that is addressed by id.
            const bool match =
                pressure.noteId != -1
                    ? note.noteId == pressure.noteId
                    : note.noteId == -1 && note.channel == pressure.channel && note.pitch == pressure.pitch;
            if (match && !note.live)
                applyChannelExpression(note, NoteExpressionVoice::kPressure, x);
        }
        return false;
    }
    const vst3::NoteExpressionValueEvent& value = event.noteExpressionValue;
    int32_t index = -1;
    // VST3 types 0 to 2 (volume, pan, tuning) serve directly as the index, while type 5,
    // brightness, is moved to its own slot. Other types are left to the caller.
    switch (value.typeId) {
    case 0:
    case 1:
    case 2:
        index = static_cast<int32_t>(value.typeId);
        break;
    case 5:
        index = NoteExpressionVoice::kBrightness;
        break;
    default:
        return false;
    }
    ArpNote* note = heldNoteWithId(value.noteId);
    if (note == nullptr)
        return false;
    const double x = std::isfinite(value.value) ? std::clamp(value.value, 0.0, 1.0) : 0.0;
    if (!generated && !mpeEnabled())
        applyChannelExpression(*note, index, x);
    else if (generated && sendsToMidiOutput)
        passHeldExpression(note, index, x, true);
    // While a thru copy with this id sounds, the event has to go on to it as well, so it is not
    // consumed.
    for (int32_t i = 0; i < thruCount_; ++i)
        if (thru_[static_cast<size_t>(i)].state != 2 &&
            thru_[static_cast<size_t>(i)].event.noteOn.noteId == value.noteId)
            return false;
    return true;
}

bool Arp::controllerEvent(vst3::Event& event)
{
    const vst3::LegacyMIDICCOutEvent& cc = event.midiCCOut;
    const bool generated = (event.flags & kEventFlagMadeInside) != 0;
    const int32_t channel = cc.channel;
    if (generated) {
        generatedControllerEvent(event);
        return false;
    }
    // Channel 0 is left out: per-note expression comes on channels 1 to 15, one record for each.
    if (!mpeEnabled() || channel <= 0 || channel > 15)
        return false;
    ChannelExpression& record = channels_[static_cast<size_t>(channel)];
    const auto value7 = static_cast<uint8_t>(std::clamp<int32_t>(cc.value, 0, 127));
    int32_t index = -1;
    double value = 0.0;
    switch (cc.controlNumber) {
    case 10:
        index = NoteExpressionVoice::kPan;
        // Values are recorded even when no note is held on the channel, so that the next noteOn
        // there can start from them.
        value = record.x = midi7BitToUnit(value7);
        break;
    case 74:
        index = NoteExpressionVoice::kBrightness;
        value = record.y = midi7BitToUnit(value7);
        break;
    case kControllerPressure:
        index = NoteExpressionVoice::kPressure;
        value = record.z = midi7BitToUnit(value7);
        break;
    case 70:
        record.pressureHigh = value7;
        // A negative low part means none has arrived yet; counting it as 0 keeps the sum valid.
        if (record.pressureLow < 0)
            record.pressureLow = 0;
        index = NoteExpressionVoice::kPressure;
        // Joins two 7-bit parts into 14 bits: 127 and 127 give 16383 / 16383 = 1.0, and 127 with
        // low part 0 gives about 0.992.
        value = record.z = (record.pressureHigh * 128 + record.pressureLow) / 16383.0;
        break;
    case 102:
        // The low part is just stored; it takes effect with the next high part.
        record.pressureLow = value7;
        return false;
    case kControllerPitchBend: {
        // The 14-bit bend is centred on 8192 and has one step fewer above than below, hence the
        // two divisors: -8192 gives 0.0, 0 gives 0.5 and 8191 gives 1.0.
        const int32_t v = (std::clamp<int32_t>(cc.value2, 0, 127) << 7 | value7) - 8192;
        record.pitchBend = 0.5 + (v < 0 ? v / 16384.0 : v / 16382.0);
        index = NoteExpressionVoice::kTuning;
        value = 0.5 + (record.pitchBend - 0.5) * mpePitchBendRange() / 120.0;
        break;
    }
    default:
        return false;
    }
    for (int32_t i = 0; i < heldCount_; ++i) {
        ArpNote& note = *held_[static_cast<size_t>(i)];
        // Live notes are left out because their values come through setNoteExpression.
        if (note.channel == channel && !note.live)
            applyChannelExpression(note, index, value);
    }
    return false;
}

void Arp::generatedControllerEvent(vst3::Event& event)
{
    const vst3::LegacyMIDICCOutEvent& cc = event.midiCCOut;
    // Only what plays: output-only copies of another processor are not inputs.
    if ((event.flags & 1) != 0)
        return;
    const auto value7 = static_cast<uint8_t>(std::clamp<int32_t>(cc.value, 0, 127));
    int32_t slot = -1;
    // With MPE on, bends on channels other than 0 belong to single notes and must not move the
    // global bend.
    if (cc.controlNumber == kControllerPitchBend && (!mpeEnabled() || cc.channel == 0)) {
        const int32_t v = (std::clamp<int32_t>(cc.value2, 0, 127) << 7 | value7) - 8192;
        pitchBend = 0.5 + (v < 0 ? v / 16384.0 : v / 16382.0);
        slot = 1;
    } else if (cc.controlNumber == 1 && cc.channel == 0) {
        modWheel = midi7BitToUnit(value7);
        slot = 0;
    } else {
        return;
    }
    // The MIDI output hears the input with the pattern's lane added; the engine plays the input
    // and adds the lane itself.
    if (sendsToMidiOutput && output_ != nullptr) {
        // A bipolar lane counts as an offset from 0.5: lane 0.7 with the bend at rest gives 0.2 +
        // 0.5 = 0.7. A missing automation source adds nothing.
        const double lane = automation == nullptr ? 0.0
                                                  : automation->automationValue(slot) -
                                                        (automation->automationBipolar(slot) ? 0.5 : 0.0);
        const double u = std::clamp(lane + (slot == 1 ? pitchBend : modWheel), 0.0, 1.0);
        if (slot == 1)
            emitPitchBend(output_, u, event.sampleOffset, event.ppqPosition, true);
        else
            emitController(output_, 1, u, event.sampleOffset, event.ppqPosition, true);
        // The assignment drops the other flags, including kEventFlagToMidiOutput, so the output
        // hears the combined value sent above and not the raw input too.
        event.flags = kEventFlagMadeInside;
    }
}

void Arp::storeHeldNoteExpression(ArpNote& note, int32_t index, double value)
{
    smoothExpression(note, index, value, ExpressionSmoother::baseCoefficient(transport_->sampleRate));
}

// The held note glides towards the value through its smoother, while the notes already playing
// from it are given the target directly.
void Arp::applyChannelExpression(ArpNote& note, int32_t index, double value)
{
    storeHeldNoteExpression(note, index, value);
    passHeldExpression(&note, index, value, false);
}

// Takes a position in held_, not in arpNotes_. It neither publishes nor updates the cycle length;
// the caller does that once its removals are done.
void Arp::releaseHeldNote(int32_t position)
{
    ArpNote* note = held_[static_cast<size_t>(position)];
    // Must come before reset, since followLiveNote needs the note's id and live flag to detach.
    // The engine and player also have to drop their pointers before the record is free for reuse.
    followLiveNote(*note, false);
    dropExpressionSmoothers(*note);
    stepEngine_.forgetHeldNote(note);
    player_.removeNoteReferences(note);
    note->reset();
    for (int32_t i = position + 1; i < heldCount_; ++i)
        held_[static_cast<size_t>(i - 1)] = held_[static_cast<size_t>(i)];
    --heldCount_;
}

void Arp::clearHeldNotes()
{
    keyState_.fill(0);
    heldCount_ = 0;
    expressionSmootherCount_ = 0;
    setOwnWork(kExpressionGlides, false);
    // Walks the records rather than held_, so heldCount_ can already be zero and no record stays
    // registered.
    for (ArpNote& note : arpNotes_) {
        if (!note.isFree())
            followLiveNote(note, false);
        stepEngine_.forgetHeldNote(&note);
        player_.removeNoteReferences(&note);
        note.reset();
    }
    publishHeld();
    setTransposeStep(0);
    // kArpRandNoDup keeps the last pick, so the first choice for the next chord can still avoid
    // repeating it.
    if (activeClip().shape() != kArpRandNoDup)
        transpose_.lastRandom = -1;
}

void Arp::afterHeldNotesChanged()
{
    // kArpPlayed relies on the order of arrival; other shapes need ascending pitch, because their
    // indices count from the lowest note.
    if (activeClip().shape() != kArpPlayed) {
        // Insertion sort: at most 32 entries, no allocation.
        for (int32_t i = 1; i < heldCount_; ++i) {
            ArpNote* note = held_[static_cast<size_t>(i)];
            int32_t j = i - 1;
            // Comparing with > leaves equal pitches in order. With 60, 64 held and 62 added, 64
            // moves up one place and 62 takes the gap.
            for (; j >= 0 && held_[static_cast<size_t>(j)]->pitch > note->pitch; --j)
                held_[static_cast<size_t>(j + 1)] = held_[static_cast<size_t>(j)];
            held_[static_cast<size_t>(j + 1)] = note;
        }
    }
    stepEngine_.updateCycleLength(activeClip().shape());
    publishHeld();
}

void Arp::publishHeld()
{
    HeldNotes pitches{};
    for (int32_t i = 0; i < heldCount_; ++i)
        pitches[static_cast<size_t>(i)] = held_[static_cast<size_t>(i)]->pitch;
    // The span points at a local array, so it is valid just for the length of this call.
    publishHeldNotes(std::span<const int32_t>(pitches.data(), static_cast<size_t>(heldCount_)));
}

// --- thru --------------------------------------------------------------------------------------------

bool Arp::thruNoteOn(vst3::Event& event, int32_t mapped)
{
    if (!activeClip().isOn(ArpClipModule::kParamThru))
        return true;
    if (thruCount_ == kMaxThruNotes) {
        // Full: the oldest ends to make room.
        const ThruNote& oldest = thru_[0];
        // A record still waiting in state 0 has sent no note-on, so it is dropped without a
        // note-off.
        if (oldest.state == 1 && output_ != nullptr)
            emitNoteOff(output_, oldest.event.noteOn.channel, oldest.event.noteOn.pitch, kReleaseVelocity,
                        oldest.event.noteOn.noteId, currentSample_, transport_->position);
        std::move(thru_.begin() + 1, thru_.end(), thru_.begin());
        --thruCount_;
    }
    ThruNote& record = thru_[static_cast<size_t>(thruCount_++)];
    record.event = event;
    // key keeps the pitch as played, while the stored event gets the mapped pitch; thruNoteOff
    // compares later events with both.
    record.key = event.noteOn.pitch;
    record.receiver = nullptr;
    record.receiverIndex = -1;
    // An event already bound for the MIDI output at the right pitch goes on by itself. It is
    // recorded as sent, and returning false avoids a second copy.
    if ((event.flags & kEventFlagToMidiOutput) != 0 && event.noteOn.pitch == mapped) {
        record.state = 1;
        return false;
    }
    record.event.flags = static_cast<uint16_t>(record.event.flags | kEventFlagToMidiOutput);
    record.event.noteOn.pitch = static_cast<int16_t>(mapped);
    record.state = 0;
    if (output_ != nullptr) {
        handOn(output_, record.event);
        record.state = 1;
    }
    return true;
}

bool Arp::thruNoteOff(vst3::Event& event, int32_t mapped)
{
    if (!activeClip().isOn(ArpClipModule::kParamThru))
        return true;
    const vst3::NoteOffEvent& off = event.noteOff;
    const bool marked = (event.flags & kEventFlagToMidiOutput) != 0 && off.pitch == mapped;
    int32_t kept = 0;
    for (int32_t i = 0; i < thruCount_; ++i) {
        ThruNote& record = thru_[static_cast<size_t>(i)];
        const vst3::NoteOnEvent& on = record.event.noteOn;
        bool match = false;
        // Ids decide where both events have one. Without ids, channel and played key must agree;
        // lenientNoteOffMatch also accepts the key alone for a note-off whose id differs.
        if (record.state != 2 && record.event.type == vst3::Event::kNoteOnEvent) {
            if (marked)
                match = on.noteId == off.noteId || (on.noteId == -1 && record.key == mapped);
            else
                match = (off.noteId != -1 && off.noteId == on.noteId) ||
                        (off.noteId == -1 && on.noteId == -1 && off.channel == on.channel &&
                         off.pitch == record.key) ||
                        (lenientNoteOffMatch && off.noteId != -1 && off.pitch == record.key);
        }
        if (match && !marked) {
            // The record now holds the note-off instead of the note-on. With an output it is sent
            // and the record goes; without one it stays in state 2 for flushThruNotes.
            record.event = event;
            record.event.flags = static_cast<uint16_t>(record.event.flags | kEventFlagToMidiOutput);
            record.event.noteOff.pitch = static_cast<int16_t>(mapped);
            if (output_ != nullptr)
                handOn(output_, record.event);
            else
                record.state = 2;
            // Clearing match when there is no output makes the loop below keep the record.
            match = output_ != nullptr;
        }
        if (!match) {
            if (kept != i)
                thru_[static_cast<size_t>(kept)] = record;
            ++kept;
        }
    }
    thruCount_ = kept;
    // A marked note-off reaches the output itself, so it must not be consumed here.
    return !marked;
}

void Arp::flushThruNotes()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < thruCount_; ++i) {
        ThruNote& record = thru_[static_cast<size_t>(i)];
        vst3::Event& e = record.event;
        if (record.state == 0) {
            // A waiting note is stamped with the present time, as the offset it arrived with
            // belongs to an earlier moment.
            e.sampleOffset = currentSample_;
            e.ppqPosition = transport_->position;
            handOn(output_, e);
            record.state = 1;
        } else if (record.state == 2) {
            // A record in state 2 that still holds its note-on was ended by endAllThruNotes and
            // needs a note-off built from it; one that holds a note-off has it sent now. Either
            // way the record is dropped.
            if (e.type == vst3::Event::kNoteOnEvent)
                emitNoteOff(output_, e.noteOn.channel, e.noteOn.pitch, kReleaseVelocity, e.noteOn.noteId,
                            currentSample_, transport_->position);
            else if (e.type == vst3::Event::kNoteOffEvent)
                emitNoteOff(output_, e.noteOff.channel, e.noteOff.pitch, e.noteOff.velocity, e.noteOff.noteId,
                            currentSample_, transport_->position);
            continue;
        }
        if (kept != i)
            thru_[static_cast<size_t>(kept)] = record;
        ++kept;
    }
    thruCount_ = kept;
}

// Marks the records but sends nothing; the note-offs go out with the next flushThruNotes.
void Arp::endAllThruNotes()
{
    for (int32_t i = 0; i < thruCount_; ++i)
        thru_[static_cast<size_t>(i)].state = 2;
    updateOwnWork();
}
