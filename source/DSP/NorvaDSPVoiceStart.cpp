// Voice start: the kind of start (fresh, mono retrigger or legato, poly start or legato, reuse),
// the glide source and the portamento of each oscillator slot, the note sources, and what the
// envelopes and LFOs keep or restart.
#include "source/DSP/NorvaDSP.h"

#include "platform/MtsEsp.h"
#include "source/Core/Math/UnitDraw.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Modulation/ModSourceIndex.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Voices/VoicePanel.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vst3;

namespace {

// Turns a note-on into a sounding voice. startVoice() sorts the start into a kind from 0 to 6, and
// that number decides what is stored, restarted or copied in the steps after it. Among the other
// active voices, the one with the highest stamp is the source for legato starts and for glides.
// The order of steps matters: the zones are applied before zoneOffset is read, and the matrix is
// evaluated before portamento time and voice amplitude are taken from it. The render context, when
// there is one, is told which slots started and need a new pitch.
constexpr int32_t kEnvParamLegatoInverted = 11;
constexpr int32_t kKindMultisample = 1;
constexpr int32_t kKindSample = 2;
constexpr int32_t kKindSpectral = 4;
constexpr double kGlideOffset = 130.0;  // glide pitches are semitones - 130
constexpr double kShortestGlide = 8e-7;

// Kinds that start from note 60 rather than note 0 when they do not follow the keyboard.
bool startsFromMiddle(int32_t kind)
{
    return kind >= kKindSample && kind <= kKindSpectral;
}

}  // namespace

double NorvaDSP::tuningCents(int32_t note) const
{
    return tuning_.lookup(note);
}

int32_t NorvaDSP::glideCurveIndex() const
{
    // With the curve parameter at its default the result is -1 instead of a curve index, and
    // setupGlide() hands the same -1 to the glide readers in compatible mode.
    const ModuleParam& curve = param(kParamPortamentoCurve);
    return curve.normalized != curve.spec.defaultNormalized ? portamentoCurve_ : -1;
}

double NorvaDSP::slotModulatedValue(const VellModule& module, int32_t index, int32_t slot) const
{
    // A parameter without a valid flat index in the matrix has no modulated value for the slot, so
    // its own normalized value stands in.
    const int32_t flat = matrix_->flatDestination(&module, index);
    if (flat < 0 || matrix_->flatCount() <= flat)
        return module.param(index).normalized;
    return matrix_->modulatedValue(slot, flat);
}

double NorvaDSP::drawUnit()
{
    return unitFromDraw(random_());
}

// The kinds are 0 for a start with no other active voice, 1 for a mono restart, 2 for mono legato,
// 3 for a further poly voice, 4 for the same in legato, 5 for a reused poly voice that restarts
// and 6 for a reused one in legato. Kinds 4 and 6 carry on from the source voice, kind 2 from the
// voice itself.
void NorvaDSP::startVoice(int32_t position, bool reused, bool sameAsFocus, const Event& e)
{
    ActiveVoiceEntry& entry = activeVoices_[position];
    Voice& voice = *entry.voice;
    const int32_t slot = entry.slot;
    const NoteOnEvent& on = e.noteOn;
    noteSinceAllNotesOff_ = true;

    const bool mono = param(kParamMonoToggle).plain != 0.0;
    const int32_t limit = voiceLimit();
    const bool legato = param(kParamLegato).plain != 0.0;
    const bool compatible = param(kParamN1Compatibility).plain != 0.0;
    const bool voiceHeld = !voice.isReleased();
    bool otherHeld = false;
    ActiveVoiceEntry* source = nullptr;
    // The source is the other voice with the highest stamp, whether held or released. otherHeld
    // looks at all the other voices, so it can be true while sourceHeld is false.
    for (ActiveVoiceEntry& other : activeVoices_) {
        if (other.voice == &voice)
            continue;
        otherHeld = otherHeld || !other.voice->isReleased();
        if (source == nullptr || other.stamp > source->stamp)
            source = &other;
    }
    const bool othersActive = activeVoices_.size() > 1;
    const bool sourceHeld = source != nullptr && !source->voice->isReleased();

    uint32_t startFlags = 0;
    // Looks for a modulation slot aimed at the initial or random phase of a main wavetable
    // oscillator, and stops at the first match. A reused voice skips the search unless legato is
    // on and another voice is held.
    if (!reused || (legato && otherHeld)) {
        for (int32_t k = 0; k < ModMatrix::kNumSlots && startFlags == 0; ++k) {
            const VellModule* dest = matrix_->slotDestinationModule(k);
            const int32_t param = matrix_->slotDestinationParam(k);
            if (dest == nullptr ||
                (param != WTOscState::kParamInitialPhase && param != WTOscState::kParamRandomPhase))
                continue;
            for (int32_t osc = 0; osc < OscState::kNumMainSlots; ++osc)
                if (dest == oscillators_[static_cast<size_t>(osc)]->wavetable())
                    startFlags = kStartPhaseTargeted;
        }
    }

    // The velocity becomes a table index: 0.5 gives 63.5 + 0.5 = 64. The clamp keeps the index
    // within 0 to 127 for velocities outside 0 to 1.
    const int32_t n = std::clamp(static_cast<int32_t>(on.velocity * 127.0f + 0.5f), 0, 127);
    const auto curved =
        static_cast<float>(scalarCurves_[kVelocityCurve]->playedTable()[static_cast<size_t>(n)]);
    // The curve's result is snapped to steps of 1/127, so 0.5 becomes 64/127, about 0.504.
    const double o = std::floor(curved * 127.0 + 0.5) / 127.0;

    int32_t t = 0;
    // A voice limit of 1 acts like mono when the voice is reused. In compatible mode a poly legato
    // start depends on whether some other voice is held. Otherwise a new voice needs a held
    // source, while a reused one is legato if it is still held itself, or if the source is held
    // and the note is not the same as the focus. Example: legato on, not compatible, a new voice
    // beside a held source gives kind 4; with that source released it gives kind 3.
    if ((mono || limit == 1) && reused)
        t = legato && voiceHeld ? 2 : 1;
    else if (activeVoices_.size() == 1)
        t = 0;
    else if (reused)
        t = !legato                                       ? 5
            : compatible                                  ? 5 + (otherHeld ? 1 : 0)
            : (voiceHeld || (!sameAsFocus && sourceHeld)) ? 6
                                                          : 5;
    else
        t = !legato ? 3 : compatible ? (otherHeld ? 4 : 3) : (sourceHeld ? 4 : 3);
    lastStartKind_ = t;

    // 1. Phase memory before anything restarts.
    if (!compatible && (t == 1 || t == 5))
        storeOscillatorPhases(&voice, true);
    else if (t >= 3)
        storeOscillatorPhases(source != nullptr ? source->voice : nullptr, !compatible && (t == 4 || t == 6));

    // 3, 4. Note-on sources.
    if (t != 2) {
        // Legato starts from another voice do not advance the counter. With a voice count of 4 it
        // runs 0, 1, 2, 3, 0; the lower bound of 1 keeps the remainder from dividing by zero.
        if (t != 4 && t != 6) {
            const auto count = std::max<int32_t>(
                1, static_cast<int32_t>(voicePanel_->param(VoicePanel::kParamVoiceCount).plain));
            voiceIndexCounter_ = (voiceIndexCounter_ + 1) % count;
            panelVoice_.store(voiceIndexCounter_, std::memory_order_relaxed);
        }
        matrix_->setSourceValue(0.0, kSourceNoiseOsc, slot);
        matrix_->setSourceValue(o, kSourceVelocity, slot);
    }
    matrix_->setSourceValue(
        static_cast<float>(scalarCurves_[kNoteCurve]->playedTable()[static_cast<size_t>(on.pitch)]),
        kSourceNoteNumber, slot);
    // Must come before the portamento time is read below, or that read would give the value left
    // by the slot's earlier note.
    matrix_->resetVoiceDestinations(slot);
    matrix_->evaluateVoiceAtStart(slot, transport_);

    // 5. Key and velocity zones.
    voice.applyKeyVelocityZones(on.pitch, n);

    // 6. Portamento.
    const double x = std::clamp(slotModulatedValue(*this, kParamPortamentoTime, slot), 0.0, 1.0);
    // The fifth power gives fine control over short times: 0.5 gives 8 / 32 = 0.25 s and 1.0 gives
    // 8 s. The rate is the share of the glide covered per sample, 1/12000 for 0.25 s at 48 kHz. A
    // time of zero gives 2.0, which setupGlide() treats as no glide.
    const double time = 8.0 * x * x * x * x * x;
    const double rate = time > 0.0 ? 1.0 / (sampleRate_ * time) : 2.0;
    setupGlide(e, voice, source != nullptr ? source->voice : nullptr, t, reused, sameAsFocus, voiceHeld,
               othersActive, time, rate, compatible);
    // The glide rates are those of the voice's "Porta Time" now ("Porta Scaled" shapes them):
    // the render's glide pass re-reads them only when the value moves later.
    globalVoiceValues_[static_cast<size_t>(slot)].changedMask &= ~(uint64_t{1} << kParamPortamentoTime);

    // 7. The note.
    voice.note.noteId = on.noteId;
    voice.note.channel = on.channel;
    voice.note.note = on.pitch;
    voice.note.velocity = on.velocity;
    voice.note.startVelocity = on.velocity;
    // The curved velocity held by the voice does not go below 1/127, even where the curve yields
    // zero; the matrix source set above can be zero.
    voice.note.curvedVelocity = std::max(static_cast<float>(o), 1.0f / 127.0f);
    voice.note.tuning = on.tuning;
    // Cents become semitones here: 6000 gives 60.0. Each oscillator slot looks up its own note, as
    // zoneOffset can differ between slots.
    for (int32_t k = 0; k < Voice::kNumSlots; ++k)
        voice.basePitch[static_cast<size_t>(k)] =
            tuningCents(on.pitch + static_cast<int32_t>(voice.zoneOffset[static_cast<size_t>(k)])) * 0.01;

    // 8. Expressions.
    initNoteExpression(voice, slot, e);
    if (RenderContext* context = activeRenderContext())
        context->startedSlots |= 1u << slot;

    // False only in compatible mode without mono. It matters for kind 1, which a voice limit of 1
    // can reach without mono: envelopes and LFOs then run on.
    const bool retriggerAll = !(compatible && !mono);
    switch (t) {
    case 0:
    case 3:
        voice.resetToIdle();
        restartVoiceModulation(slot, -1);
        voice.startEnvelopesAndLFOs();
        updateVoicePitch(voice, slot);
        // Comes after the envelopes have started, so that the copied state replaces the fresh one.
        if (t == 3 && otherHeld && source != nullptr)
            copyLegatoInvertedEnvelopes(voice, *source->voice);
        break;
    case 1:
    case 5:
        if (t == 5 || retriggerAll) {
            // A released voice, or kind 5, restarts all its envelopes. A mono restart of a held
            // voice leaves those with the legato-inverted setting running.
            const bool restartAll = voice.isReleased() || t == 5;
            for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k) {
                const bool inverted =
                    envelopes_[static_cast<size_t>(k)]->param(kEnvParamLegatoInverted).plain != 0.0;
                if (restartAll || !inverted)
                    voice.envelope(k).start(k == 0);
            }
            for (LFO& lfo : voice.modSources().lfos)
                lfo.retrigger();
        }
        // New random and alternating values are set here, so the matrix has to be evaluated a
        // second time to take them in.
        resetNoteSources(slot, -1);
        matrix_->evaluateVoiceAtStart(slot, transport_);
        updateVoicePitch(voice, slot);
        if (t == 5 && otherHeld && source != nullptr)
            copyLegatoInvertedEnvelopes(voice, *source->voice);
        break;
    case 2:
        // In mono legato the setting works the other way round from kind 1: the marked envelopes
        // restart and the rest carry on.
        for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
            if (envelopes_[static_cast<size_t>(k)]->param(kEnvParamLegatoInverted).plain != 0.0)
                voice.envelope(k).start(true);
        break;
    default: {  // 4 and 6: legato from the glide source
        voice.resetToIdle();
        // Given the source's slot, this copies its note-on values, so the velocity source set
        // earlier is replaced by that of the source voice. With -1 fresh values are drawn.
        restartVoiceModulation(slot, source != nullptr ? source->slot : -1);
        updateVoicePitch(voice, slot);
        if (source == nullptr)
            break;
        Voice& from = *source->voice;
        // The voice takes over the source's note velocity, while startVelocity and the glide
        // target keep that of the new note.
        voice.note.velocity = from.note.velocity;
        // Compatible mode replaces the start values and glide records that setupGlide() has just
        // written, but the targets remain those of the new note.
        if (compatible) {
            voice.glideStartVelocity = from.glideStartVelocity;
            voice.glideStartNote = from.glideStartNote;
            voice.noteCurveGlides = from.noteCurveGlides;
            voice.velocityCurveGlides = from.velocityCurveGlides;
            voice.glide = from.glide;
        }
        for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k) {
            if (envelopes_[static_cast<size_t>(k)]->param(kEnvParamLegatoInverted).plain == 0.0)
                voice.envelope(k).copyStateFrom(from.envelope(k));
            else
                voice.envelope(k).start(compatible);
        }
        for (int32_t k = 0; k < kNumLFOs; ++k)
            voice.modSources().lfos[static_cast<size_t>(k)].copyStateFrom(
                from.modSources().lfos[static_cast<size_t>(k)]);
        break;
    }
    }
    // Runs after the switch because the voice amplitude is read from the matrix, which most kinds
    // have evaluated again by now.
    startOscillators(voice, t, startFlags, source != nullptr ? source->voice : nullptr, compatible);

    // Has to follow the switch: the restarts there would otherwise overwrite the LFO states and
    // matrix values taken from the source.
    if (t >= 3 && source != nullptr)
        inheritMonoLfos(voice, slot, *source->voice, source->slot);
    if (t >= 3)
        fadeSameNoteVoices(position, on.pitch);
    retriggerEffectsAtNoteStart();
}

void NorvaDSP::copyLegatoInvertedEnvelopes(Voice& voice, const Voice& source)
{
    for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
        if (envelopes_[static_cast<size_t>(k)]->param(kEnvParamLegatoInverted).plain != 0.0)
            voice.envelope(k).copyStateFrom(source.envelope(k));
}

// For each oscillator slot this decides whether to glide, picks the start and sets the rate. c is
// the start pitch as semitones - 130, g the start note in semitones and h the start velocity. They
// begin as the new note's own values, and a start elsewhere is filled in only if the slot glides.
void NorvaDSP::setupGlide(const Event& e, Voice& voice, Voice* source, int32_t t, bool reused,
                          bool sameAsFocus, bool voiceHeld, bool othersActive, double time, double rate,
                          bool compatible)
{
    const NoteOnEvent& on = e.noteOn;
    const bool sourceHeld = source != nullptr && !source->isReleased();
    const bool portaAlways = param(kParamPortaAlways).plain != 0.0;
    const bool portaScaled = param(kParamPortaScaled).plain != 0.0;
    const int32_t curve = glideCurveIndex();
    const bool mts = mtsClient_ != nullptr && mtsClient_->hasMaster();
    for (int32_t k = 0; k < Voice::kNumSlots; ++k) {
        const OscState& osc = *oscillators_[static_cast<size_t>(k)];
        const int32_t kind = osc.slotKind();
        const bool tracks = kind == kKindMultisample || osc.param(OscState::kParamPitchTrack).plain != 0.0;
        const int32_t m = on.pitch + static_cast<int32_t>(voice.zoneOffset[static_cast<size_t>(k)]);
        // The retuning rides on top of the glide: the pitch update adds it.
        const double retuneBy = mts ? Voice::mtsRetune(*mtsClient_, m, mpeActive_ ? 255 : on.channel) : 0.0;
        voice.retune[static_cast<size_t>(k)] = retuneBy;

        // With no detune and a lookup of 6000 cents for note 60, c is 60 - 130 = -70.
        double c = (on.tuning + tuningCents(m)) * 0.01 - kGlideOffset;
        double g = (on.tuning + tuningCents(on.pitch)) * 0.01;
        double h = on.velocity;
        // A slot of a reused voice that does not follow the keyboard starts at a fixed pitch: -70
        // stands for note 60 and -130 for note 0.
        if (reused && !tracks)
            c = startsFromMiddle(kind) ? -70.0 : -kGlideOffset;

        const uint32_t bit = 1u << k;
        const bool masked = (voice.glideMask & bit) != 0;
        // Outside compatible mode, kinds 0, 3 and 4 glide if the slot's mask bit is still set from
        // the voice's earlier use, and kinds 3 and 4 also from a held source. Mono kinds need the
        // voice itself to be held. Kinds 5 and 6 accept either a held voice or, for a note that is
        // not the same as the focus, a held source.
        bool glides = false;
        if (compatible)
            glides = (!reused && (masked || (othersActive && sourceHeld))) || (reused && voiceHeld);
        else
            glides = ((t == 0 || t == 3 || t == 4) && masked) || ((t == 1 || t == 2) && voiceHeld) ||
                     ((t == 3 || t == 4) && sourceHeld) ||
                     ((t == 5 || t == 6) && (voiceHeld || (!sameAsFocus && sourceHeld)));
        const float remembered = lastSlotGlidePitch_[static_cast<size_t>(k)];
        // Overrides the decision above: every note but the first glides. A remembered pitch of
        // -256 or less means none is stored; a voice that is not reused then keeps the earlier
        // decision.
        if (portaAlways) {
            if (reused || remembered > -256.0f)
                glides = !firstNote_;
        }
        // Placed after the override, so that a tiny time wins over it as well. 8e-7 s is reached
        // with the time parameter just below 0.04.
        if (time < kShortestGlide)
            glides = false;

        if (glides) {
            // The start is looked for in order: where the voice's own glide stands now, where the
            // source's stands, then the last remembered pitch. Reading the current position
            // instead of the old note keeps the pitch from jumping when a glide is interrupted.
            if ((compatible && reused) || (!compatible && (t == 1 || t == 2))) {
                c = voice.currentGlidePitch(k, curve);
                h = voice.currentGlideVelocity(curve);
                g = voice.currentGlideNote(curve);
            } else if (othersActive && source != nullptr) {
                const int32_t from = compatible ? -1 : curve;
                c = source->currentGlidePitch(k, from);
                h = source->currentGlideVelocity(from);
                g = source->currentGlideNote(from);
            } else if (portaAlways && remembered > -256.0f) {
                c = remembered;
                // The remembered note is looked up again, so the note start follows the present
                // tuning and detune.
                g = (tuningCents(static_cast<int32_t>(lastGlideNote_)) + on.tuning) * 0.01;
                h = lastGlideVelocity_;
            } else {
                // There is nothing to start from, so the slot begins on its own note.
                glides = false;
            }
        }

        double r = rate;
        // Scaled portamento makes the time a time per octave. From c = -70 to note 72 the span is
        // |-70 - 72 + 130| = 12 and the rate is unchanged; over 24 semitones it is halved. A zero
        // span gets 2.0, which avoids the division and ends the glide.
        if (portaScaled) {
            const double j = tracks ? m : (startsFromMiddle(kind) ? 60.0 : 0.0);
            const double span = std::fabs(c - j + kGlideOffset);
            r = span > 0.0 ? 12.0 / span * rate : 2.0;
        }
        GlideRecord& record = voice.glide[static_cast<size_t>(k)];
        record = {glides, r, 0.0, c};
        // A rate this high would finish in about one sample, so the slot does not glide. Clearing
        // its bit also keeps the next start from seeing it as gliding.
        if (r > 0.99) {
            record.gliding = false;
            voice.glideMask &= ~bit;
        } else {
            voice.glideMask = glides ? (voice.glideMask | bit) : (voice.glideMask & ~bit);
        }
        // The glide runs towards the slot's own note.
        voice.glideTarget[static_cast<size_t>(k)] = (on.tuning + tuningCents(m)) * 0.01 - kGlideOffset;
        // These two belong to the whole voice, so the last main slot's values stand; slots after
        // the main ones do not touch them.
        if (k < OscState::kNumMainSlots) {
            voice.glideStartVelocity = h;
            voice.glideStartNote = g;
        }
        if (record.gliding)
            if (RenderContext* context = activeRenderContext())
                context->glideActive = true;
    }
    voice.glideTargetNote = (on.tuning + tuningCents(on.pitch)) * 0.01;
    voice.glideTargetVelocity = on.velocity;
    // Cleared after the loop, since each slot tests it there.
    firstNote_ = false;
    // The curves belong to the whole voice and follow slot 0 alone, whose state is bit 0 of the
    // mask.
    voice.noteCurveGlides = scalarCurves_[kNoteCurve]->playedLegato() && (voice.glideMask & 1u) != 0;
    voice.velocityCurveGlides = scalarCurves_[kVelocityCurve]->playedLegato() && (voice.glideMask & 1u) != 0;
}

// Fills the slot's note-on sources, with fresh values when sourceSlot is negative and with those
// of that slot otherwise. The expression, aftertouch and voice index sources are set the same way
// in both cases.
void NorvaDSP::resetNoteSources(int32_t slot, int32_t sourceSlot)
{
    const auto set = [&](int32_t source, double value) { matrix_->setSourceValue(value, source, slot); };
    const auto copy = [&](int32_t source) { set(source, matrix_->sourceValue(sourceSlot, source)); };
    if (sourceSlot < 0) {
        set(kSourceNoteOnRandom1, drawUnit());
        set(kSourceNoteOnRandom2, drawUnit());
        set(kSourceNoteOnAlternate, alternation_ ? 1.0 : 0.0);
        set(kSourceNoteOnAlternate2, alternation_ ? 0.0 : 1.0);
        std::array<double, kNumSlotRandomSources> randoms;
        for (double& r : randoms)
            r = drawUnit();
        matrix_->setSourceValues(randoms.data(), kSourceFirstSlotRandom, kNumSlotRandomSources, slot);
    } else {
        for (int32_t source : {kSourceNoteOnRandom1, kSourceNoteOnRandom2, kSourceNoteOnAlternate,
                               kSourceNoteOnAlternate2, kSourceVelocity})
            copy(source);
        matrix_->setSourceValues(matrix_->sourceValues(sourceSlot) + kSourceFirstSlotRandom,
                                 kSourceFirstSlotRandom, kNumSlotRandomSources, slot);
    }
    // Flips on each call, also when the values were copied. Fresh notes in a row thus give the two
    // alternating sources 1 and 0, then 0 and 1.
    alternation_ = !alternation_;
    Voice& voice = voices_[static_cast<size_t>(slot)];
    const NoteExpressionVoice& expression = voice.modSources().expression;
    set(kSourceAftertouch, aftertouchState_);
    set(kSourceReleaseVelocity, 0.0);
    set(kSourceFixed, 1.0);
    const auto count = static_cast<int32_t>(voicePanel_->param(VoicePanel::kParamVoiceCount).plain);
    set(kSourceVoiceIndex, count > 1 ? static_cast<double>(voiceIndexCounter_) / (count - 1) : 0.0);
    set(kSourceExprX, expression.getExpression(NoteExpressionVoice::kPan));
    set(kSourceExprY, expression.getExpression(NoteExpressionVoice::kBrightness));
    set(kSourceExprZ, expression.getExpression(NoteExpressionVoice::kPressure));
    set(kSourceModWheel, modWheelSourceValue(expression.getExpression(NoteExpressionVoice::kBrightness)));
}

void NorvaDSP::restartVoiceModulation(int32_t slot, int32_t sourceSlot)
{
    resetNoteSources(slot, sourceSlot);
    matrix_->evaluateVoiceAtStart(slot, transport_);
}

void NorvaDSP::updateVoicePitch(Voice& voice, int32_t slot)
{
    RenderContext* context = activeRenderContext();
    // Without a render in progress for this processor there is no mask to mark, and the call has
    // no effect.
    if (context == nullptr)
        return;
    // The render loop recomputes the pitch of the voices in this mask at its next sample.
    context->pitchUpdateMask |= 1u << slot;
    (void)voice;
}

void NorvaDSP::inheritMonoLfos(Voice& voice, int32_t slot, Voice& source, int32_t sourceSlot)
{
    for (int32_t k = 0; k < kNumLFOs; ++k) {
        if (!monoLfo(k))
            continue;
        // The state and both output values move together, so that the matrix and the LFO agree
        // from the start of the note.
        voice.modSources().lfos[static_cast<size_t>(k)].copyStateFrom(
            source.modSources().lfos[static_cast<size_t>(k)]);
        for (int32_t s : {kSourceLFO1 + k, kSourceLFO1Y + k})
            matrix_->setSourceValue(matrix_->sourceValue(sourceSlot, s), s, slot);
    }
}

void NorvaDSP::storeOscillatorPhases(Voice* voice, bool force)
{
    if (voice == nullptr)
        return;
    bool contiguous = false;
    for (int32_t k = 0; k < OscState::kNumMainSlots; ++k) {
        const OscState& osc = *oscillators_[static_cast<size_t>(k)];
        if (osc.slotKind() != 0 || osc.wavetable() == nullptr)
            continue;
        const auto mode = static_cast<int32_t>(osc.wavetable()->param(WTOscState::kParamPhaseMemory).plain);
        // The forced store leaves out slots whose phase memory is per voice.
        if (force && mode != WTOscState::kPhaseMemoryPerVoice)
            voice->storeUnisonPhases(k, true);
        // One contiguous slot is enough, because the store below is a single call for the whole
        // voice; the scan stops there.
        if (mode == WTOscState::kPhaseMemoryContiguous) {
            contiguous = true;
            break;
        }
    }
    const SubOscState* sub = oscillators_[OscState::kSubSlot]->sub();
    if (contiguous || (sub != nullptr && sub->param(SubOscState::kParamContiguousPhase).plain == 1.0))
        voice->storeContiguousPhases();
}

// One random draw serves both the start and the link of the oscillators. Kinds 0 and 3 start
// fresh, 1 and 5 refresh the per-voice phases without a new start, 2 only links with the
// keep-running flag, and 4 and 6 start and then link to the source voice.
void NorvaDSP::startOscillators(Voice& voice, int32_t startKind, uint32_t flags, Voice* source,
                                bool compatible)
{
    const int32_t slot = voice.index();
    const auto x = static_cast<float>(drawUnit());
    const double amp = std::clamp(slotModulatedValue(*this, kParamVoiceAmp, slot), 0.0, 1.0);
    // In VST3 a volume expression of 0.25 is unity gain, hence the factor 4: 0.25 with full
    // amplitude gives a level of 1.0.
    const auto level = static_cast<float>(
        voice.modSources().expression.getExpression(NoteExpressionVoice::kVolume) * 4.0 * amp);
    switch (startKind) {
    case 0:
    case 3:
        voice.startOscillators(x, level, false, false);
        voice.linkOscillators(x, flags, nullptr);
        break;
    case 1:
    case 5:
        voice.refreshPerVoicePhases();
        voice.linkOscillators(x, flags | (compatible ? 0u : OscillatorHolder::kStartLegatoPhase) | 6u,
                              nullptr);
        break;
    case 2:
        voice.linkOscillators(x, flags | OscillatorHolder::kStartKeepRunning, nullptr);
        break;
    default:
        voice.startOscillators(x, level, true, true);
        voice.linkOscillators(x, flags | OscillatorHolder::kStartKeepRunning, source);
        break;
    }
}

void NorvaDSP::refreshPlayingFrames()
{
    for (int32_t k = 0; k < OscState::kNumMainSlots; ++k) {
        OscState& osc = *oscillators_[static_cast<size_t>(k)];
        if (osc.param(OscState::kParamEnable).plain >= 0.5 && osc.wavetable() != nullptr)
            osc.wavetable()->refreshPlayingFrameCount();
    }
}

void NorvaDSP::bindLiveVoiceDisplays()
{
    // The editor's live displays follow the focus voice (the poll publishes its LFOs).
    if (focus_ != nullptr)
        currentVoiceIndex_.store(focus_->slot, std::memory_order_relaxed);
}

RenderContext* NorvaDSP::activeRenderContext()
{
    // Compares the current context with this processor's own, so that code called outside its
    // render gets null. Callers must test for that before they mark slots.
    return currentRenderContext() == &renderContext_ ? &renderContext_ : nullptr;
}
