// MIDI controllers, poly pressure and note expressions as they reach the sound engine, and their
// smoothing once per output sample: pitch bend, mod wheel, aftertouch, per-note pressure and the
// voices' expression smoothers.
#include "source/DSP/NorvaDSP.h"

#include "source/Core/Prefs.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSourceIndex.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Realtime/ControllerEvent.h"

#include <algorithm>
#include <cmath>

using namespace vst3;

namespace {

constexpr int32_t kNumChannels = 16;
// Controllers 0 to 127 are plain MIDI controllers; VST3 numbers channel pressure and pitch bend
// just above them, which is why the limit lies past 127.
constexpr int32_t kMaxController = 129;
// Tested as a pair: the masked flags are compared with the whole constant, so an event with just
// one of the two bits set is still handled.
constexpr uint16_t kIgnoredControllerFlags = 0x4001;

// These values index controllerTouched_, so they have to stay consecutive from 0 and within the
// size of that array.
enum SmoothingFlag : int32_t
{
    kSmoothPitchBend = 0,
    kSmoothModWheel,
    kSmoothAftertouch,
    kSmoothPolyPressure,
    kSmoothExpression,
};

// Both ends of the range count. A note id of -1, meaning no id, lies outside it and is treated as
// a played note, so channel expressions can still reach it.
bool madeByPlayer(int32_t noteId)
{
    return noteId >= -10000 && noteId <= -1000;
}

// Decides where Y is neutral. With the preference on, 0.5 adds nothing to the mod wheel, as 2 *
// 0.5 - 1 = 0; with it off, 0 adds nothing.
bool yBiDirectional()
{
    return Prefs::instance().getBool(Prefs::Bool::ExprYActsBiDirectional);
}

// NaN needs its own test because std::clamp would return it unchanged: its comparisons with NaN
// are all false.
double clampUnit(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

}  // namespace

// --- flags ---------------------------------------------------------------------------------------------

void NorvaDSP::setSmoothing(int32_t flag, bool on)
{
    controllerTouched_[static_cast<size_t>(flag)] = on ? 1 : 0;
    // The summary is rebuilt from all flags, since clearing one flag must not hide another
    // controller that is still moving.
    controllerTouchedAny_ = 0;
    for (uint8_t touched : controllerTouched_)
        controllerTouchedAny_ |= touched;
}

// Sets the bend without a glide. State and output take the same value and the smoothing flag is
// cleared, so a glide in progress does not continue from here. The matrix source is the sum of
// automation and bend, with bipolar automation centred first: 0.75 counts as +0.25, and a bend of
// 0.5 then gives 0.75.
void NorvaDSP::jumpPitchBend(double b)
{
    pitchBend_ = b;
    bendOutput_ = b;
    setSmoothing(kSmoothPitchBend, false);
    const double x = matrix_->automationValue(1) - (matrix_->automationBipolar(1) ? 0.5 : 0.0) + b;
    matrix_->setSourceValue(std::clamp(x, 0.0, 1.0), kSourcePitchBend, -1);
    arp_->pitchBend = b;
}

// Adds automation, the smoothed wheel and, in configuration 3, the voice's Y, and limits the sum
// only at the end. With plain automation 0.2, wheel 0.5 and a bidirectional Y of 0.75, the sum is
// 0.2 + 0.5 + 0.5 = 1.2, which becomes 1.
double NorvaDSP::modWheelSourceValue(double expressionY) const
{
    double f = matrix_->automationValue(0) - (matrix_->automationBipolar(0) ? 0.5 : 0.0) + modWheelState_;
    if (mpeConfig_ == 3)
        f += yBiDirectional() ? 2.0 * expressionY - 1.0 : expressionY;
    return std::clamp(f, 0.0, 1.0);
}

void NorvaDSP::resetControllers()
{
    for (int32_t ch = 0; ch < kNumChannels; ++ch) {
        MidiChannelState& channel = channels_[static_cast<size_t>(ch)];
        channel = MidiChannelState{};
        // Channel 0 is left out because its Y is added to that of the note's channel: two neutral
        // values of 0.5 would add up to 1 instead of staying in the middle.
        if (ch > 0 && yBiDirectional())
            channel.y = 0.5;
    }
    // The record count, the remembered pressures and the flag are cleared together; a remembered
    // pressure left behind would become the starting point of the next smoother for that note.
    polyPressureCount_ = 0;
    lastPressure_.fill(0.0f);
    setSmoothing(kSmoothPolyPressure, false);
    expressionStateChanged_ = true;
}

// --- controllers ---------------------------------------------------------------------------------------

void NorvaDSP::handleControllerEvent(Event& e)
{
    if ((e.flags & kIgnoredControllerFlags) == kIgnoredControllerFlags)
        return;
    const int32_t controller = e.midiCCOut.controlNumber;
    const int32_t channel = e.midiCCOut.channel;
    const int32_t value = std::clamp<int32_t>(e.midiCCOut.value, 0, 127);
    // Has to come before channels_ is indexed with the channel below.
    if (controller > kMaxController || channel < 0 || channel >= kNumChannels)
        return;
    // With MPE on, channel 0 is the master and the higher channels carry the expressions of their
    // own notes. With MPE off no channel counts as a member, and the events take the global paths.
    const bool member = mpeActive_ && channel > 0;
    MidiChannelState& state = channels_[static_cast<size_t>(channel)];

    if (controller == kControllerPitchBend) {
        const int32_t msb = std::clamp<int32_t>(e.midiCCOut.value2, 0, 127);
        // The first value holds the low seven bits and the second the high seven. The two halves
        // are scaled differently so that the centre and both ends are exact: 64 and 0 give 0 and
        // so 0.5, 127 and 127 give 8191 / 16382 + 0.5 = 1, and 0 and 0 give -8192 / 16384 + 0.5 =
        // 0.
        const int32_t v = msb * 128 + value - 8192;
        const double bend = (msb & 0x40) != 0 ? v / 16382.0 + 0.5 : v / 16384.0 + 0.5;
        if (member) {
            state.bend = bend;
            // Turns the bend into the tuning expression, where the full span of 0 to 1 stands for
            // 240 semitones. With a range of 48, a full bend gives 0.5 * 48 / 120 + 0.5 = 0.7,
            // which applyNoteExpression turns back into 48 semitones.
            applyChannelExpression(channel, NoteExpressionVoice::kTuning,
                                   (bend - 0.5) * mpeActiveRange_ / 120.0 + 0.5);
            if (Prefs::instance().getBool(Prefs::Bool::MpePitchBendMapsToExprX)) {
                state.x = bend;
                applyChannelExpression(channel, NoteExpressionVoice::kPan, bend);
            }
            // The event is passed by reference, so the caller sees this flag after the return.
            e.flags |= kEventFlagToMidiOutput;
        } else {
            // The parameter holds the target of the glide: smoothTouchedControllers reads it back
            // and moves pitchBend_ towards it for as long as the flag is set.
            setParamNormalized(kParamPitchBendAuto, bend, 0);
            setSmoothing(kSmoothPitchBend, true);
        }
        return;
    }
    if (controller == kControllerPressure) {
        if (member) {
            state.z = value / 127.0;
            applyChannelExpression(channel, NoteExpressionVoice::kPressure, state.z);
        } else {
            // Only the target changes here; aftertouchState_ follows in smoothTouchedControllers
            // once the flag is set.
            aftertouchTarget_ = value / 127.0;
            setSmoothing(kSmoothAftertouch, true);
        }
        return;
    }
    // Cases that return are used up by MPE. Those that break, such as controller 10 on the master
    // channel, go on to the general handling and may move learned parameters.
    if (mpeActive_) {
        const MidiChannelState& master = channels_[0];
        switch (controller) {
        case 10:
            if (member) {
                state.x = value / 127.0;
                applyChannelExpression(channel, NoteExpressionVoice::kPan, state.x);
                return;
            }
            break;
        case 74:
            if (member) {
                state.y = value / 127.0;
                applyChannelExpression(channel, NoteExpressionVoice::kBrightness, state.y + master.y);
                return;
            }
            channels_[0].y = value / 127.0;
            // A new master Y changes the sum for voices on the other channels, so each is given
            // its channel's Y plus the master's, limited to 1: 0.4 and 0.3 give 0.7. Unlike
            // applyChannelExpression, this does not ask whether the note is still held.
            for (ActiveVoiceEntry& entry : activeVoices_) {
                const VoiceNote& note = entry.voice->note;
                if (note.channel > 0 && !madeByPlayer(note.noteId))
                    setVoiceExpression(
                        entry, NoteExpressionVoice::kBrightness,
                        clampUnit(channels_[static_cast<size_t>(note.channel)].y + channels_[0].y));
            }
            e.flags |= kEventFlagToMidiOutput;
            return;
        case 102:
            if (member) {
                // Only stored: the low seven bits take effect when controller 70 brings the high
                // ones, so the sender has to send 102 first.
                state.pressureLow = value;
                return;
            }
            break;
        case 70:
            if (member) {
                // Joins the two halves into 14 bits: 127 + 127 * 128 = 16383 gives exactly 1. A
                // negative low part means none has arrived and counts as 0. The low part is not
                // cleared, so a later 70 without a new 102 uses it again.
                state.z = ((state.pressureLow < 0 ? 0 : state.pressureLow) + value * 128) / 16383.0;
                applyChannelExpression(channel, NoteExpressionVoice::kPressure, state.z);
                return;
            }
            break;
        default:
            break;
        }
    }
    switch (controller) {
    case 101:
        state.rpnMsb = value;
        break;
    case 100:
        state.rpnLsb = value;
        break;
    case 6:
        state.dataEntry = value;
        // Data entry has a meaning only after both halves of the parameter number were selected on
        // this same channel; a negative half means not selected.
        if (state.rpnMsb >= 0 && state.rpnLsb >= 0) {
            // Registered parameter 6 on channel 0 is the MPE configuration: a value above 0
            // switches MPE on and sets the bend range to 48 semitones, 0 switches it off.
            // Registered parameter 0 is the bend range, taken here from member channels only and
            // limited to 96. Selecting 127 and 127 gives 16383, which matches neither.
            const int32_t rpn = state.rpnMsb * 128 + state.rpnLsb;
            if (rpn == 6 && channel == 0) {
                setMPEEnabled(value > 0);
                if (value > 0)
                    setMPEPitchBendRange(48);
                mpeChanged_.store(1);
            } else if (rpn == 0 && member) {
                setMPEPitchBendRange(std::min(value, 96));
            }
        }
        break;
    case 123:
        // All notes off acts on channel 0 alone: an instrument fades its notes, an effect resets
        // its play state. On other channels the event ends here without doing anything.
        if (channel == 0 && !isEffect_) {
            fadeAllNotesOff();
        } else if (channel == 0) {
            resetPlayState();
            // An effect that stalled keeps its input sounding through its own note.
            if (isEffect_ && restartRequest_ && param(kParamBypass).plain == 0.0 && soundingVoices() == 0) {
                // Cleared before the note is started, so that one request leads to one latch note.
                restartRequest_ = false;
                handleNoteEvent(makeLatchNote());
            }
        }
        return;
    case 64:
        // The pedal has one of two jobs: with the arpeggiator on it drives the latch, otherwise it
        // sustains the voices. Values from 64 up count as pressed in both.
        if (arp_->param(Arp::kParamEnabled).plain >= 0.5) {
            // The pedal latches the arpeggiator's notes: Latch of every slot follows it.
            arp_->setSustain(value > 63);
            for (int32_t slot = 0; slot < Arp::kNumClips; ++slot)
                queueParamChange(&arp_->clip(slot), ArpClipModule::kParamLatch);
        } else
            setSustain(value > 63);
        return;
    case 1:
        // A wheel movement generated inside becomes a change of the mod wheel parameter and is
        // queued as one. Other events for controller 1 go on and stop at the range check below.
        if (channel == 0 && (e.flags & kEventFlagMadeInside) != 0) {
            setParamNormalized(kParamModWheel, value / 127.0, 0);
            queueParamChange(this, kParamModWheel);
            return;
        }
        break;
    default:
        break;
    }
    // Controllers 0 and 1 and the numbers above 127 cannot be learned. The check also keeps the
    // index into learnMaps_ and learnDirty_ below 128.
    if (controller < 2 || controller > 127)
        return;
    // A pending request is taken by the first controller that gets this far. It is then set to -1,
    // so the next controller does not replace the assignment.
    if (learnRequest_ >= 0) {
        assignMidiLearn(static_cast<uint32_t>(learnRequest_), controller, true);
        learnRequest_ = -1;
    }
    for (const LearnEntry& learned : learnMaps_[static_cast<size_t>(controller)]) {
        // An assignment can name a record that has no entry among the host parameters; the test
        // keeps at() from being called for it.
        if (!hostParams_.contains(learned.record))
            continue;
        HostParamEntry& entry = hostParams_.at(learned.record);
        // Value and target are set together, so the entry is left with no remaining distance
        // between them.
        entry.value = entry.target = value / 127.0;
        applyHostParamValue(entry, entry.value);
    }
    learnDirty_[static_cast<size_t>(controller)] = 1;
    learnReseedPending_ = 1;
}

// --- pressure and expressions ---------------------------------------------------------------------------

void NorvaDSP::handlePolyPressure(const Event& e)
{
    // Pressure serves two purposes here. A smoothed record per pitch feeds the poly aftertouch
    // source, and matching voices get the pressure expression. The first happens for each valid
    // pitch, the second only for events that pass the flag tests further down.
    const PolyPressureEvent& p = e.polyPressure;
    if (p.pitch < 0 || p.pitch > 127)
        return;
    const auto pressure = static_cast<float>(clampUnit(p.pressure));
    PolyPressureRecord* record = nullptr;
    for (int32_t i = 0; i < polyPressureCount_; ++i)
        if (polyPressure_[static_cast<size_t>(i)].note == p.pitch)
            record = &polyPressure_[static_cast<size_t>(i)];
    // A record is added only if the pitch has none, so a pitch never has two. Its smoother starts
    // from the last pressure received for that pitch, which avoids a jump from 0. With the list
    // full, the pressure is still remembered and can still reach the voices as an expression.
    if (record == nullptr && polyPressureCount_ < static_cast<int32_t>(polyPressure_.size())) {
        record = &polyPressure_[static_cast<size_t>(polyPressureCount_++)];
        record->note = p.pitch;
        record->smoother.start(lastPressure_[static_cast<size_t>(p.pitch)],
                               ExpressionSmoother::baseCoefficient(sampleRate_));
    }
    if (record != nullptr)
        record->smoother.target = pressure;
    lastPressure_[static_cast<size_t>(p.pitch)] = pressure;
    setSmoothing(kSmoothPolyPressure, true);

    if ((e.flags & kIgnoredControllerFlags) == kIgnoredControllerFlags)
        return;
    // In MPE mode the pressure of played notes comes from their channel, so only events made
    // inside may set it by this way.
    if ((e.flags & kEventFlagMadeInside) == 0 && mpeActive_)
        return;
    for (ActiveVoiceEntry& entry : activeVoices_) {
        const VoiceNote& note = entry.voice->note;
        // Without an id, the voices are found by channel and pitch, and several can match. With an
        // id, the search ends at the first match.
        if (p.noteId == -1) {
            if (note.noteId == -1 && note.channel == p.channel && note.note == p.pitch)
                setVoiceExpression(entry, NoteExpressionVoice::kPressure, pressure);
        } else if (note.noteId == p.noteId) {
            setVoiceExpression(entry, NoteExpressionVoice::kPressure, pressure);
            break;
        }
    }
}

// Maps the VST3 expression types for volume, pan, tuning and brightness to the voice's own
// indices; -1 means the type is not taken. With mpe set only volume passes, because the channel's
// controllers supply the others.
int32_t NorvaDSP::hostExpressionIndex(NoteExpressionTypeID type, bool mpe)
{
    switch (type) {
    case 0:
        return NoteExpressionVoice::kVolume;
    case 1:
        return mpe ? -1 : NoteExpressionVoice::kPan;
    case 2:
        return mpe ? -1 : NoteExpressionVoice::kTuning;
    case 5:
        return mpe ? -1 : NoteExpressionVoice::kBrightness;
    default:
        return -1;
    }
}

void NorvaDSP::handleNoteExpression(const Event& e)
{
    const NoteExpressionValueEvent& x = e.noteExpressionValue;
    const int32_t index = hostExpressionIndex(x.typeId, false);
    // An id of -1 names no particular note; letting it through would match the first voice that
    // was started without an id.
    if (index < 0 || x.noteId == -1)
        return;
    for (ActiveVoiceEntry& entry : activeVoices_)
        if (entry.voice->note.noteId == x.noteId) {
            setVoiceExpression(entry, index, clampUnit(x.value));
            break;
        }
}

// Sends a channel's value to the voices whose note is still held on that channel. A voice sounding
// on after its note was released keeps its last target, so the next note played on the channel
// does not bend it. Notes made by the players are left out, as their makers send them their
// values.
void NorvaDSP::applyChannelExpression(int32_t channel, int32_t index, double value)
{
    const HeldNoteList& list = heldNotes_[static_cast<size_t>(channel)];
    for (ActiveVoiceEntry& entry : activeVoices_) {
        const VoiceNote& note = entry.voice->note;
        if (note.channel != channel || madeByPlayer(note.noteId))
            continue;
        const auto held = std::find_if(list.begin(), list.end(), [&](const HeldNote& n) {
            return n.state == HeldNote::Held && n.matches(note.noteId, note.note);
        });
        if (held == list.end())
            continue;
        setVoiceExpression(entry, index, clampUnit(value));
    }
}

// Moves an expression gradually instead of writing it. The voice's bit for the index tells whether
// expressionList_ already has an entry: if so, only the target changes and the glide goes on from
// where it is. Bit and entry have to be added and removed together, or an expression would get two
// entries or none.
void NorvaDSP::setVoiceExpression(ActiveVoiceEntry& entry, int32_t index, double target)
{
    Voice& voice = *entry.voice;
    ExpressionSmoother& smoother = voice.expressionSmoothers[static_cast<size_t>(index)];
    const uint8_t bit = static_cast<uint8_t>(1u << index);
    if ((voice.smoothingExpressions & bit) == 0) {
        // With the list full the change is dropped before the bit is set, so a later call can try
        // again.
        if (expressionCount_ == static_cast<int32_t>(expressionList_.size()))
            return;
        // Starting from the voice's present value keeps the first step free of a jump.
        smoother.start(voice.modSources().expression.getExpression(index),
                       ExpressionSmoother::baseCoefficient(sampleRate_));
        expressionList_[static_cast<size_t>(expressionCount_++)] = {&voice, entry.slot, index, &smoother};
        voice.smoothingExpressions |= bit;
    }
    smoother.target = target;
    setSmoothing(kSmoothExpression, true);
}

// Passes a value already stored in the voice on to whatever depends on it. mpeConfig_ chooses the
// extra targets: 1 sends X, Y and Z to macros 0, 1 and 2; 2 sends Y and Z to macros 0 and 1; 3
// adds Y to the mod wheel. The X, Y and Z matrix sources are set in each case.
void NorvaDSP::applyNoteExpression(Voice& voice, int32_t slot, int32_t index, double x)
{
    const double c = 2.0 * x - 1.0;
    const auto setMacro = [&](int32_t macro) {
        // The macro offset runs from -1 to 1 around the middle of the expression: 0.5 gives 0 and
        // 0.25 gives -0.5.
        voice.modSources().macros[static_cast<size_t>(macro)].offset = static_cast<float>(c);
        matrix_->updateSourceForAllVoices(macro);
    };
    switch (index) {
    case NoteExpressionVoice::kPan:
        if (mpeConfig_ == 1)
            setMacro(0);
        matrix_->setSourceValue(x, kSourceExprX, slot);
        break;
    case NoteExpressionVoice::kTuning:
        // One unit spans 240 semitones around 0.5, so 0.7 gives 48. The slot's bit in the mask
        // asks for a new pitch; without an active render context there is no mask to mark.
        voice.expressionTuning = (x - 0.5) * 240.0;
        if (RenderContext* context = activeRenderContext())
            context->pitchUpdateMask |= 1u << slot;
        break;
    case NoteExpressionVoice::kBrightness:
        if (mpeConfig_ == 3)
            matrix_->setSourceValue(modWheelSourceValue(x), kSourceModWheel, slot);
        else if (mpeConfig_ == 2)
            setMacro(0);
        else if (mpeConfig_ == 1)
            setMacro(1);
        matrix_->setSourceValue(x, kSourceExprY, slot);
        break;
    case NoteExpressionVoice::kPressure:
        if (mpeConfig_ == 2)
            setMacro(1);
        else if (mpeConfig_ == 1)
            setMacro(2);
        matrix_->setSourceValue(x, kSourceExprZ, slot);
        break;
    default:
        break;
    }
}

// Writes at once, without a smoother. Slot and index are checked here because both are used as
// array indices, and an unchanged value ends the call before the matrix is touched.
void NorvaDSP::setNoteExpression(int32_t slot, int32_t index, double value)
{
    if (slot < 0 || slot >= kNumVoices || index < 0 || index >= NoteExpressionVoice::kCount)
        return;
    Voice& voice = voices_[static_cast<size_t>(slot)];
    if (voice.modSources().expression.getExpression(index) == value)
        return;
    voice.modSources().expression.setExpression(index, value);
    applyNoteExpression(voice, slot, index, value);
}

// Gives a starting voice its first expression values from one of three sources: the channel state
// for a played MPE note, the host's expressions for other played notes, or the generator for a
// note made inside. They are written directly, as a new note has no earlier value to glide from.
void NorvaDSP::initNoteExpression(Voice& voice, int32_t slot, const Event& e)
{
    NoteExpressionVoice& expression = voice.modSources().expression;
    expression.resetExpressions();
    voice.expressionTuning = 0.0;
    // The slot may still be registered for its previous note. Detaching comes before the lookups
    // below, which pass this slot and receiver for the new note.
    clipPlayer_->detachReceiver(this, slot);
    arp_->detachReceiver(this, slot);
    const NoteOnEvent& on = e.noteOn;
    const bool toOutput = (e.flags & kEventFlagToMidiOutput) != 0;
    if (mpeActive_ && on.channel > 0 && on.channel < kNumChannels && (e.flags & kEventFlagMadeInside) == 0) {
        const MidiChannelState& channel = channels_[static_cast<size_t>(on.channel)];
        const MidiChannelState& master = channels_[0];
        // The same conversion as for a bend arriving during the note, so a note struck on an
        // already bent channel starts at that pitch.
        const double tuning = (channel.bend - 0.5) * mpeActiveRange_ / 120.0 + 0.5;
        expression.setExpression(NoteExpressionVoice::kPan, channel.x);
        expression.setExpression(NoteExpressionVoice::kTuning, tuning);
        expression.setExpression(NoteExpressionVoice::kBrightness, channel.y + master.y);
        expression.setExpression(NoteExpressionVoice::kPressure, channel.z + master.z);
        voice.expressionTuning = (tuning - 0.5) * 240.0;
        if (toOutput)
            mpeNoteOutput_->setNoteStartValues(channel.bend,
                                               expression.getExpression(NoteExpressionVoice::kBrightness),
                                               expression.getExpression(NoteExpressionVoice::kPressure));
    } else if ((e.flags & kEventFlagMadeInside) == 0) {
        takeHostNoteExpressions(voice, e);
    } else if (on.noteId != -1) {
        // A generated note: its maker gives the voice the note's expressions and sends it the
        // later values. The arpeggiator answers first: the thru copy of a clip note it holds
        // carries the clip note's id, and the arpeggiator passes that note's values on.
        NoteExpressionSource::Values values{};
        // The array starts with the reset values, so an entry that the generator leaves alone
        // still holds a usable value when all are copied back.
        for (int32_t i = 0; i < NoteExpressionSource::kNumExpressions; ++i)
            values[static_cast<size_t>(i)] = expression.getExpression(i);
        if (arp_->getNoteExpressionValues(on.noteId, slot, &values, this) ||
            clipPlayer_->getNoteExpressionValues(on.noteId, slot, &values, this)) {
            for (int32_t i = 0; i < NoteExpressionSource::kNumExpressions; ++i)
                expression.setExpression(i, values[static_cast<size_t>(i)]);
            voice.expressionTuning = (expression.getExpression(NoteExpressionVoice::kTuning) - 0.5) * 240.0;
        }
    }
    if (mpeActive_ && on.channel == 0 && toOutput) {
        const double tuning = expression.getExpression(NoteExpressionVoice::kTuning);
        // The reverse of the tuning formula: with a range of 48, a tuning of 0.7 gives 120 / 48 *
        // 0.2 + 0.5 = 1, a full bend. Tunings beyond the range are held at its ends.
        const double bend = std::clamp(120.0 / mpeActiveRange_ * (tuning - 0.5) + 0.5, 0.0, 1.0);
        mpeNoteOutput_->setNoteStartValues(bend, expression.getExpression(NoteExpressionVoice::kBrightness),
                                           expression.getExpression(NoteExpressionVoice::kPressure));
    }
}

// Takes the collected host expressions that belong to the start of this note: both the id and the
// sample offset must match. If a type occurs twice, the later entry wins. A note without an id
// takes none.
void NorvaDSP::takeHostNoteExpressions(Voice& voice, const Event& noteOn)
{
    if (noteOn.noteOn.noteId == -1)
        return;
    NoteExpressionVoice& expression = voice.modSources().expression;
    for (int32_t i = 0; i < hostNoteExpressionCount_; ++i) {
        const HostNoteExpression& x = hostNoteExpressions_[static_cast<size_t>(i)];
        if (x.noteId != noteOn.noteOn.noteId || x.sampleOffset != noteOn.sampleOffset)
            continue;
        const int32_t index = hostExpressionIndex(x.typeId, mpeActive_);
        if (index < 0)
            continue;
        const double value = clampUnit(x.value);
        expression.setExpression(index, value);
        if (index == NoteExpressionVoice::kTuning)
            voice.expressionTuning = (value - 0.5) * 240.0;
    }
}

// Finds the parameter behind an automation lane and sets it. Macro lanes are consecutive, so
// kFirstMacroLane + 2 is macro 2, and they use parameter 0 of their module. Unknown lanes are
// ignored.
void NorvaDSP::applyClipAutomation(int32_t lane, double value)
{
    VellModule* module = nullptr;
    int32_t index = 0;
    if (lane >= kFirstMacroLane && lane < kFirstMacroLane + kNumMacros) {
        module = macros_[static_cast<size_t>(lane - kFirstMacroLane)].get();
    } else if (lane == kTransposeLane) {
        module = this;
        index = kParamTranspose;
    } else if (lane == kKeyLane || lane == kScaleLane) {
        module = pitchQuantizer_.get();
        index = lane == kKeyLane ? PitchQuantizer::kParamKey : PitchQuantizer::kParamScale;
    } else {
        return;
    }
    ModuleParam& p = module->param(index);
    // A false result ends the call here, so neither the notification nor the queued change below
    // is sent.
    if (!module->setParamNormalized(index, clampUnit(value), 0))
        return;
    notifyParamChange(p);
    // The change is queued only when it could not be marked for output as a host parameter.
    if (!markHostParamForOutput(module->typeName, module->instanceIndex, index))
        queueParamChange(module, index);
}

// Removes a voice's pending glides so that they no longer write to it. The other entries move down
// in their order; kept never passes i, so no entry is overwritten before it is read.
void NorvaDSP::dropExpressionSmoothers(const Voice& voice)
{
    if (voice.smoothingExpressions == 0)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < expressionCount_; ++i)
        if (expressionList_[static_cast<size_t>(i)].voice != &voice)
            expressionList_[static_cast<size_t>(kept++)] = expressionList_[static_cast<size_t>(i)];
    expressionCount_ = kept;
    // The voice came in as const, so its bits are cleared through voices_. If they stayed set,
    // setVoiceExpression would assume entries that are gone and add none.
    voices_[static_cast<size_t>(voice.index())].smoothingExpressions = 0;
    if (expressionCount_ == 0)
        setSmoothing(kSmoothExpression, false);
}

// --- smoothing ------------------------------------------------------------------------------------------

int32_t smoothExpressionList(ExpressionEntry* list, int32_t count, NorvaDSP& dsp)
{
    // Advances each glide by one step, stores the value in the voice and applies it, closing the
    // gaps left by finished entries. The last value is applied before its entry goes. The caller
    // has to take over the returned count, as the list is shortened in place.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        ExpressionEntry& entry = list[i];
        bool finished = false;
        const double v = entry.smoother->step(finished);
        entry.voice->modSources().expression.setExpression(entry.index, v);
        dsp.applyNoteExpression(*entry.voice, entry.slot, entry.index, v);
        if (finished) {
            // Clearing the bit lets the next setVoiceExpression call make a new entry for this
            // expression.
            entry.voice->smoothingExpressions &= static_cast<uint8_t>(~(1u << entry.index));
            continue;
        }
        if (kept != i)
            list[kept] = entry;
        ++kept;
    }
    return kept;
}

void NorvaDSP::smoothTouchedControllers()
{
    if (controllerTouched_[kSmoothPitchBend] != 0) {
        const double target = param(kParamPitchBendAuto).normalized;
        // Each step covers a fixed share of the remaining distance: with a share of 0.1, a move
        // from 0 to 1 passes 0.1 and then 0.19. The target is approached but not exactly reached,
        // hence the kSettled test that ends the glide.
        pitchBend_ += (target - pitchBend_) * bendCoefficient_;
        bendOutput_ = pitchBend_;
        const double x =
            matrix_->automationValue(1) - (matrix_->automationBipolar(1) ? 0.5 : 0.0) + pitchBend_;
        matrix_->setSourceValue(std::clamp(x, 0.0, 1.0), kSourcePitchBend, -1);
        // The bend applies to all voices, so the bits of all slots are set.
        if (RenderContext* context = activeRenderContext())
            context->pitchUpdateMask = ~0u;
        arp_->pitchBend = pitchBend_;
        if (std::fabs(pitchBend_ - target) <= ExpressionSmoother::kSettled)
            setSmoothing(kSmoothPitchBend, false);
    }
    if (controllerTouched_[kSmoothModWheel] != 0) {
        const double target = param(kParamModWheel).normalized;
        modWheelState_ += (target - modWheelState_) * smoothingA_;
        const double f =
            matrix_->automationValue(0) - (matrix_->automationBipolar(0) ? 0.5 : 0.0) + modWheelState_;
        // In configuration 3 the wheel differs from voice to voice, since each adds its own Y to
        // the shared value.
        if (mpeConfig_ == 3 && !activeVoices_.empty()) {
            for (const ActiveVoiceEntry& entry : activeVoices_) {
                const double g = matrix_->sourceValue(entry.slot, kSourceExprY);
                matrix_->setSourceValue(std::clamp(f + (yBiDirectional() ? 2.0 * g - 1.0 : g), 0.0, 1.0),
                                        kSourceModWheel, entry.slot);
            }
        } else if (mpeConfig_ == 3) {
            // With no voice sounding, the Y comes from the focused voice's slot or else from the
            // matrix's evaluation voice; a negative slot contributes 0.
            const int32_t focusSlot = focus_ != nullptr ? focus_->slot : matrix_->evaluationVoice();
            const double g = focusSlot >= 0 ? matrix_->sourceValue(focusSlot, kSourceExprY) : 0.0;
            matrix_->setSourceValue(std::clamp(f + g, 0.0, 1.0), kSourceModWheel, -1);
        } else {
            matrix_->setSourceValue(std::clamp(f, 0.0, 1.0), kSourceModWheel, -1);
        }
        arp_->modWheel = modWheelState_;
        if (std::fabs(modWheelState_ - target) <= ExpressionSmoother::kSettled)
            setSmoothing(kSmoothModWheel, false);
    }
    if (controllerTouched_[kSmoothAftertouch] != 0) {
        aftertouchState_ += (aftertouchTarget_ - aftertouchState_) * bendCoefficient_;
        matrix_->setSourceValue(aftertouchState_, kSourceAftertouch, -1);
        if (std::fabs(aftertouchState_ - aftertouchTarget_) <= ExpressionSmoother::kSettled)
            setSmoothing(kSmoothAftertouch, false);
    }
    if (controllerTouched_[kSmoothPolyPressure] != 0) {
        int32_t kept = 0;
        for (int32_t i = 0; i < polyPressureCount_; ++i) {
            PolyPressureRecord& record = polyPressure_[static_cast<size_t>(i)];
            bool finished = false;
            const double v = record.smoother.step(finished);
            // A record belongs to a pitch, not to a voice, so all active voices playing that pitch
            // receive the value, whatever their channel.
            for (const ActiveVoiceEntry& entry : activeVoices_)
                if (record.note >= 0 && entry.voice->note.note == record.note)
                    matrix_->setSourceValue(v, kSourcePolyAftertouch, entry.slot);
            // The final value has been passed on by now. Dropping the record loses nothing,
            // because lastPressure_ keeps the pressure as the start of the next glide.
            if (finished)
                continue;
            if (kept != i)
                polyPressure_[static_cast<size_t>(kept)] = record;
            ++kept;
        }
        polyPressureCount_ = kept;
        if (kept == 0)
            setSmoothing(kSmoothPolyPressure, false);
    }
    if (controllerTouched_[kSmoothExpression] != 0) {
        // The new count has to replace the old one, or finished entries and leftover copies behind
        // the shortened list would be stepped again.
        expressionCount_ = smoothExpressionList(expressionList_.data(), expressionCount_, *this);
        if (expressionCount_ == 0)
            setSmoothing(kSmoothExpression, false);
    }
}
