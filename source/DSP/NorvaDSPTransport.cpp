// The processor's musical clock from the host's process context: play state, tempo, loop range,
// position, swing, and what a transport stop does to notes and effect tails.
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"

#include "source/Core/Prefs.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Voices/VoicePanel.h"

#include "sdk/vst3/ivstprocesscontext.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vst3;

namespace {

// Beats of one swing pair of steps, by the plain "Swing Div" value (1/2 .. 1/128).
constexpr std::array<double, 7> kSwingPeriods{4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
// Around the middle of "Swing" the timing stays straight.
constexpr double kSwingDeadZone = 0.005;
// In beats. A host position exactly this far from the last one is not yet a jump; the comparison
// is strict.
constexpr double kJumpBeats = 0.5;

}  // namespace

// Runs the stop first, then tempo and loop, then the start or jump, so the later steps see the new
// tempo and loop bounds. Without a context the clock keeps its last values, sampleCounter
// included.
void NorvaDSP::handleProcessContext(const ProcessData& data)
{
    const ProcessContext* c = data.processContext;
    if (!c)
        return;
    TransportState& t = transport_;
    t.hostProjectTime = static_cast<double>(c->projectTimeSamples);
    const bool wasPlaying = t.playing;
    t.playing = (c->state & ProcessContext::kPlaying) != 0;
    // An unusable position reads as 0.0 in projectPosition_, but t.position is left alone further
    // down.
    const bool positionValid =
        (c->state & ProcessContext::kProjectTimeMusicValid) != 0 && std::isfinite(c->projectTimeMusic);
    const double m = positionValid ? c->projectTimeMusic : 0.0;
    projectPosition_ = m;
    if (wasPlaying && !t.playing) {
        onTransportStop();
        // -1.0 marks an unknown stop position, so the next start cannot count as a resume.
        t.stopPosition = positionValid ? m : -1.0;
    }
    if ((c->state & ProcessContext::kTempoValid) != 0 && c->tempo != t.tempo)
        setTempo(c->tempo);
    const bool cycleValid = (c->state & ProcessContext::kCycleValid) != 0;
    if (cycleValid) {
        t.looping = (c->state & ProcessContext::kCycleActive) != 0;
        t.loopStart = c->cycleStartMusic;
        t.loopEnd = c->cycleEndMusic;
    } else {
        // The old loop bounds stay in place; only the flag says they no longer apply.
        t.looping = false;
    }
    // The local wasPlaying still holds the state from before this call, and the start test below
    // depends on it.
    wasPlaying_ = t.playing;

    if (t.playing) {
        const bool started = !wasPlaying;
        if (started && isEffect_ && param(kParamBypass).plain < 0.5 && soundingVoices() == 0 &&
            param(kParamNoteLatch).plain != 0.0)
            setParamNormalized(kParamNoteLatch, param(kParamNoteLatch).normalized, 0);
        // Position before this call's update. The differences below move the MPE release positions
        // by as much as the clock moved, which is 0 at a start without a valid position.
        const double p0 = t.position;
        if (positionValid) {
            // A jump back inside the host's cycle: the voices' tempo-synced LFOs keep their phase
            // relative to the loop.
            if (cycleValid && p0 > m)
                for (ActiveVoiceEntry& entry : activeVoices_)
                    entry.voice->realignLFOAnchors(m, c->cycleEndMusic - c->cycleStartMusic);
            const double d = std::fabs(m - t.lastHostPosition);
            t.lastHostPosition = m;
            t.position = m;
            t.swungPosition = applySwing(t, m);
            if (d > kJumpBeats && !started) {
                midiChain_->transportJumped(true);
                shiftMpeReleasePositions(t.position - p0);
            }
        }
        if (started) {
            // Steps after a start swing from the first off-beat: the swing is taken now, not at the
            // first swing step the render passes.
            sampleSwing();
            // Exact equality: stopped at 8.0 and started at 8.0 resumes, started at 8.25 does not.
            const bool resumes = t.stopPosition >= 0.0 && positionValid && t.stopPosition == m;
            midiChain_->transportStarted(!resumes);
            shiftMpeReleasePositions(t.position - p0);
            // The voice panel's cycle begins again with the first note after a start.
            voicePanel_->cyclePosition = -1;
        }
    }
    // Counts while stopped too; a negative block length adds nothing.
    t.sampleCounter += std::max<int32>(0, data.numSamples);
}

void NorvaDSP::setTempo(double tempo)
{
    // std::max would hand a NaN first argument through, and it would spread into every value
    // derived below.
    if (std::isnan(tempo))
        return;
    TransportState& t = transport_;
    const double stored = std::max(tempo, 1.0);
    if (stored != t.tempo) {
        const double previous = t.tempo;
        t.tempo = stored;
        // At 48000 Hz and 120 BPM this is 24000 samples. The floor of 1 BPM above keeps the
        // division away from zero.
        t.samplesPerBeat = t.sampleRate * 60.0 / stored;
        t.beatsPerSample = 1.0 / t.samplesPerBeat;
        t.tempoChanged = true;
        status_.tempo = stored;
        clipPlayer_->tempoChanged();
        arp_->tempoChanged(previous, stored);
    }
    // These two keep the tempo as given: 0.5 stays 0.5 here while t.tempo becomes 1.0.
    t.hostTempo = tempo;
    tempo_.store(tempo);
}

void NorvaDSP::setSwing(double swing, double division, bool /*leaveArp*/)
{
    TransportState& t = transport_;
    const auto q = static_cast<int32_t>(mapNormalizedToPlain(division, param(kParamSwingDiv).spec));
    // The clamp keeps the index inside the table; a plain value of 2 gives a period of 1.0 beat.
    t.swingPeriod = kSwingPeriods[static_cast<size_t>(std::clamp(q, 0, 6))];
    // The dead zone is tested on the normalized value: 0.503 gives exactly 0.5. Beyond it the
    // plain value is a percentage, so 60 becomes 0.6.
    t.swing = std::fabs(swing - 0.5) > kSwingDeadZone
                  ? mapNormalizedToPlain(swing, param(kParamSwing).spec) * 0.01
                  : 0.5;
    t.swungPosition = applySwing(t, t.position);
}

// Calls setSwing only when the value or the division differs from the last one applied. If both
// change, the first branch applies both, and lastAppliedSwingDivision catches up on a later call
// with unchanged swing.
void NorvaDSP::sampleSwing()
{
    TransportState& t = transport_;
    const int32_t voice = focus_ != nullptr ? focus_->slot : matrix_->evaluationVoice();
    const double e = globalVoiceValue(voice, kParamSwing);
    if (e != t.lastAppliedSwing) {
        t.lastAppliedSwing = e;
        setSwing(e, t.swingDivision, false);
    } else if (t.swingDivision != t.lastAppliedSwingDivision) {
        t.lastAppliedSwingDivision = t.swingDivision;
        setSwing(e, t.swingDivision, false);
    }
}

void NorvaDSP::onTransportStop()
{
    transport_.playing = false;
    setSustain(false);
    midiChain_->transportStopped();
    for (int32_t note = 0; note < 128; ++note)
        queueMidiOutputDisplay(note, 2);
    // With kParamPortaAlways on, the last glide pitches, note and velocity outlive the stop.
    if (param(kParamPortaAlways).plain == 0.0) {
        lastSlotGlidePitch_.fill(-257.0f);
        lastGlideNote_ = -257.0f;
        lastGlideVelocity_ = -1.0f;
    }
    // Notes and sustain are handled above in either case; the effects are cleared only with this
    // preference set.
    if (!Prefs::instance().getBool(Prefs::Bool::ClearFxOnStop))
        return;
    resetPlayState();
    for (auto& rack : racks_)
        rack->clearEnabledModules();
    for (OutputTailBuffer& tail : tailBuffers_)
        tail.start();
    clearResamplerStates();
}
