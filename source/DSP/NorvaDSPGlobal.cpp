// The "Global" module's parameters: setting one also updates the engine values derived from it.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/Modulation/ModMatrix.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Voices/Voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

// Stores a parameter value and, in the same call, recomputes what the engine derives from it:
// gains, tuning, swing steps, voice usage, latency and MIDI routing. Requests enter through
// setParamNormalized, whose cases store through the base class and then read the value back in
// normalized or plain form. While globalLoading_ is set, play-state resets and per-voice updates
// are left out. Turning the latch on, or leaving bypass with it on, can end in queueLatchNote,
// while MIDI Out changes continue in applyMidiOutMode, which also depends on the current process
// call.
constexpr double kBusGainScale = 4.0;
constexpr std::array<double, 7> kSwingStepsPerBeat{0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0};
constexpr int32_t kVoiceUsageSource = 55;
constexpr int32_t kLatchPitch = 36;
constexpr float kLatchVelocity = 120.0f / 127.0f;

// Adds 0.5, truncates, then limits to 0..2: 1.4 gives 1, 1.6 gives 2, and 7.0 ends at 2.
int32_t midiOutModeOf(double plain)
{
    return std::clamp(static_cast<int32_t>(plain + 0.5), 0, 2);
}

}  // namespace

bool NorvaDSP::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    if (index < 0 || index >= numParams())
        return false;
    ModuleParam& p = param(index);
    // The qualified name matters: a plain call would re-enter this method without end. The cases
    // choose when to run it, since some need the old value or must act before the store.
    const auto set = [&] { return VellModule::setParamNormalized(index, value, writer); };
    switch (index) {
    case kParamMasterVolume: {
        const bool changed = set();
        outputStage_.setTargetGain(OutputStage::gainForLevel(p.normalized));
        return changed;
    }
    case kParamMasterTuning: {
        const bool changed = set();
        // In a load the listener is called whether or not the store reported a change.
        if (globalLoading_) {
            p.notified = p.normalized;
            if (p.listener)
                p.listener->paramChanged(&p, p.normalized);
        }
        return changed;
    }
    case kParamPortamentoCurve: {
        const bool changed = set();
        // The curve runs backwards: 0.0 gives 255, 0.5 gives 255 - 128 = 127, and 1.0 gives 256
        // steps, capped to 255, so 0. Without the cap the result would be -1.
        const auto steps = static_cast<int32_t>(std::lround(p.normalized * 256.0));
        portamentoCurve_ = 255 - std::min(steps, 255);
        return changed;
    }
    case kParamPitchBendAuto: {
        const bool changed = set();
        // The conditional spans the whole "or": the flag is 1 when either the bend is off its 0.5
        // centre or the parameter is off its default. It can drop back to 0, so the summary is
        // rebuilt from all the flags.
        controllerTouched_[0] = pitchBend_ != 0.5 || p.normalized != p.spec.defaultNormalized ? 1 : 0;
        controllerTouchedAny_ = 0;
        for (uint8_t touched : controllerTouched_)
            controllerTouchedAny_ |= touched;
        return changed;
    }
    case kParamModWheel: {
        const bool changed = set();
        controllerTouched_[1] = 1;
        controllerTouchedAny_ = 1;
        return changed;
    }
    case kParamMonoToggle: {
        const bool changed = set();
        if (p.plain != 0.0 && !globalLoading_)
            resetPlayState();
        updateVoiceUsageSource();
        return changed;
    }
    case kParamSwingDiv: {
        const bool changed = set();
        // A finer division takes effect at the next swing step the render loop samples.
        transport_.swingDivision = p.normalized;
        // The smaller division wins: with 1.0 steps per beat last applied, a new 0.5 counts at
        // once, while a new 4.0 leaves 1.0 in place for now.
        const double division = std::min(transport_.lastAppliedSwingDivision, p.normalized);
        const auto slot = static_cast<int32_t>(mapNormalizedToPlain(division, p.spec));
        transport_.swingStepsPerBeat = kSwingStepsPerBeat[static_cast<size_t>(std::clamp(slot, 0, 6))];
        return changed;
    }
    case kParamTranspose: {
        const bool changed = set();
        pitchQuantizer_->transpose = static_cast<int32_t>(std::lround(p.plain));
        return changed;
    }
    case kParamBypass: {
        if (globalLoading_)
            return false;
        const bool changed = set();
        if (changed) {
            const bool bypassed = p.plain != 0.0;
            // Entering bypass resets the play state. Leaving it with the latch on and no voice
            // sounding writes the latch again, so that its own case queues a new note.
            if (bypassed)
                resetPlayState();
            else if (param(kParamNoteLatch).plain != 0.0 && soundingVoices() == 0 && latchReady_ &&
                     latchEnabled_)
                setParamNormalized(kParamNoteLatch, 1.0, 0);
            wantedLatency_.store(bypassed ? 0 : totalLatency_);
        }
        return changed;
    }
    case kParamDirectVol: {
        const bool changed = set();
        // A square law: 0.5 gives 4 × 0.25 = 1.0, and full level gives 4.0.
        directGainTarget_ = static_cast<float>(kBusGainScale * p.normalized * p.normalized);
        return changed;
    }
    case kParamFXBus1Vol:
    case kParamFXBus2Vol: {
        const bool changed = set();
        // The subtraction needs the two bus parameters to have consecutive indices.
        busGainTarget_[static_cast<size_t>(index - kParamFXBus1Vol)] =
            static_cast<float>(kBusGainScale * p.normalized * p.normalized);
        return changed;
    }
    case kParamPolyCount: {
        if (!globalLoading_)
            resetPlayState();
        const bool changed = set();
        updateVoiceUsageSource();
        return changed;
    }
    case kParamOversampling: {
        if (writer == 0 && isClaimed(p))
            return false;
        const bool changed = set();
        if (!globalLoading_)
            resetPlayState();
        if (!isClaimed(p)) {
            // Plain 0, 1 and 2 give factors 1, 2 and 4. While the parameter is claimed, the factor
            // keeps its value even if another writer's store went through.
            oversamplingFactor_ = 1 << std::clamp(static_cast<int32_t>(p.plain), 0, 2);
            if (!globalLoading_)  // a whole-sound load updates the voices once, at its end
                updateOversampling();
        }
        return changed;
    }
    case kParamGlobalTuning: {
        if (tuningLocked_)
            return false;
        const double before = p.plain;
        const bool changed = set();
        if (p.plain != before || tuningForceUpdate_) {
            if (!globalLoading_)  // as for the oversampling
                for (int32_t v = 0; v < kNumVoices; ++v)
                    voices_[static_cast<size_t>(v)].setRates(sampleRate_, voiceSubSamples_, p.plain);
            // Unlike the voices, the racks take the new reference during a load too.
            for (auto& rack : racks_)
                rack->setTuningReference(p.plain);
            controllerTouched_[0] = 1;
            controllerTouchedAny_ = 1;
        }
        return changed;
    }
    case kParamNoteLatch: {
        const bool changed = set();
        if (globalLoading_)
            return changed;
        if (p.plain == 0.0)
            resetPlayState();
        else if (soundingVoices() == 0)
            queueLatchNote();
        return changed;
    }
    case kParamMidiOut: {
        // Read before the store, which may overwrite it; the old mode decides whether pending
        // note-offs have an output to go to.
        const int32_t oldMode = midiOutModeOf(p.plain);
        const bool changed = set();
        applyMidiOutMode(oldMode, midiOutModeOf(p.plain), changed);
        return changed;
    }
    case kParamN1Compatibility: {
        const bool changed = set();
        if (changed)
            applyCompatibility(p.plain != 0.0);
        return changed;
    }
    default:
        return set();
    }
}

void NorvaDSP::updateVoiceUsageSource()
{
    // Mono counts as a limit of 1. Three voices of eight give 0.375, ten of eight stay at 1.0, and
    // a limit of zero gives 1.0 instead of a division by zero.
    const double limit = param(kParamMonoToggle).plain != 0.0 ? 1.0 : param(kParamPolyCount).plain;
    const double usage = limit > 0.0 ? std::clamp(soundingVoices() / limit, 0.0, 1.0) : 1.0;
    matrix_->setSharedSourceValue(usage, kVoiceUsageSource);
}

void NorvaDSP::queueLatchNote()
{
    addPendingEvent(makeLatchNote());
}

Event NorvaDSP::makeLatchNote()
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.busIndex = 0;
    e.sampleOffset = 0;
    e.ppqPosition = 0.0;
    e.flags = kEventFlagMadeInside;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = 0;
    e.noteOn.pitch = kLatchPitch;
    e.noteOn.tuning = 0.0f;
    e.noteOn.velocity = kLatchVelocity;
    e.noteOn.length = 0;
    // In VST 3, -1 means that the note has no id.
    e.noteOn.noteId = -1;
    return e;
}

void NorvaDSP::applyMidiOutMode(int32_t oldMode, int32_t newMode, bool changed)
{
    if (changed && newMode == kMidiOutOff)
        midiChain_->resetState();
    clipPlayer_->sendsToMidiOutput = newMode != kMidiOutOff;
    clipPlayer_->directOutput = newMode == kMidiOutClipPlayer ? &hostOutputEvents_ : nullptr;
    arp_->sendsToMidiOutput = newMode == kMidiOutSynth;
    arp_->directOutput = newMode == kMidiOutClipPlayer ? &hostOutputEvents_ : nullptr;
    // The routing above changes on any call. What follows needs the host's block data, so outside
    // a process call it is skipped and midiOutMode_ stays as it was.
    const ProcessCallRecord& call = currentProcessCall();
    if (!call.inProcess || call.processData == nullptr)
        return;
    // The events of the rest of the block go out by the new mode: a note the chain makes right
    // after MIDI Out is switched on goes out with its note-off.
    midiOutMode_ = newMode;
    if (!changed)
        return;
    const auto* data = static_cast<const ProcessData*>(call.processData);
    const double position = hostMusicalPosition(data->processContext);
    IEventList* flushTo = oldMode != kMidiOutOff ? data->outputEvents : nullptr;
    if (mpeActive_) {
        mpeNoteOutput_->reset(position, flushTo);
        // Takes the block's own event list, not flushTo: when MIDI Out goes from off to on,
        // flushTo is null but the configuration still has to be sent.
        sendMpeConfiguration(newMode != kMidiOutOff, mpeActiveRange_, position, data->outputEvents);
    } else {
        midiNoteOutput_.flush(position, flushTo);
    }
}

void NorvaDSP::applyCompatibility(bool on)
{
    compatibility_ = on;
    // Each envelope and LFO holds its own flag, so all of them must be written along with the
    // engine's.
    for (auto& env : envelopes_)
        env->n1Compatibility = on;
    for (auto& lfo : lfos_)
        lfo->n1Compatibility = on;
}
