// What the processor tells the controller: its outgoing queues, flags and counters, drained by
// the answer to the controller's poll on the message thread.
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/ParamValueWatch.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/NoteStateMessages.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/Wavetable/GranularOscState.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "platform/MtsEsp.h"
#include "sdk/vst3/stringconvert.h"

#include <algorithm>

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// Size of the stack buffer postAlert formats into. vsnprintf cuts a longer text to 4095 characters
// plus the terminating zero, so a long alert is shortened and never overruns the buffer.
constexpr size_t kAlertBytes = 4096;

}  // namespace

// The thread's process-call record is the one flag that says whether the audio thread is calling.
NorvaDSP::AudioThreadScope::AudioThreadScope() : previous_(currentProcessCall().inProcess)
{
    currentProcessCall().inProcess = true;
}

NorvaDSP::AudioThreadScope::~AudioThreadScope()
{
    // Restores the saved value instead of writing false, so that the end of a nested scope leaves
    // the outer scope's flag standing.
    currentProcessCall().inProcess = previous_;
}

bool NorvaDSP::isInsideProcessCall()
{
    return currentProcessCall().inProcess;
}

// AudioThreadScope sets the flag without setting a data pointer, so the flag alone does not prove
// there is a ProcessData to read. The pointer is tested before its processMode is looked at.
bool NorvaDSP::isOfflineProcessCall()
{
    const ProcessCallRecord& call = currentProcessCall();
    return call.inProcess && call.processData != nullptr &&
           static_cast<const vst3::ProcessData*>(call.processData)->processMode == vst3::kOffline;
}

// Chooses a queue by the calling context: inside a process call the record goes to the bounded
// audio ring, elsewhere to paramChangesOther_. The record is built before the choice, so both
// routes carry the same data. A null module or an index outside the module's parameters is
// ignored.
void NorvaDSP::queueParamChange(VellModule* module, int32_t index)
{
    if (!module || index < 0 || index >= module->numParams())
        return;
    const PrivateParamChange record = PrivateParamChange::of(*module, index);
    if (!isInsideProcessCall()) {
        paramChangesOther_.push(record);
        return;
    }
    if (paramChangesAudio_.tryPush(record))
        return;
    // The ring is full: the next poll reports the parameter from its current value.
    const auto base = paramOrdinalBase_.find(module);
    if (base != paramOrdinalBase_.end()) {
        // The cell is the module's base ordinal plus the index, so base 40 and index 3 mark cell
        // 43. The cell is written before the summary flag, whose release store pairs with the
        // acquire in reportOverflowedValues: a poll that sees the flag also sees the cell.
        paramOverflow_[static_cast<size_t>(base->second + index)].store(1, std::memory_order_relaxed);
        paramOverflowed_.store(1, std::memory_order_release);
    }
}

void NorvaDSP::queueModuleParams(VellModule* module)
{
    if (!module)
        return;
    for (int32_t i = 0; i < module->numParams(); ++i)
        reportParam(module, i);
}

// Automatable parameters go to the host's output list. Those past the automatable count, and those
// for which no host entry is found, fall back to the private queue. The module must not be null
// here, because it is read before queueParamChange could test it.
void NorvaDSP::reportParam(VellModule* module, int32_t index)
{
    if (index >= module->getNumAutomatableParams() ||
        !markHostParamForOutput(module->typeName, module->instanceIndex, index))
        queueParamChange(module, index);
}

void NorvaDSP::reportChangedParams(const ParamValueWatch& watch)
{
    watch.forEachChanged([this](VellModule* module, int32_t index) { reportParam(module, index); });
}

bool NorvaDSP::markHostParamForOutput(const char* typeName, int32_t instance, int32_t index)
{
    if (!typeName)
        return false;
    // The lookup by id is the quick route. When it misses, the entries are searched one by one for
    // the one bound to this module and index, which finds an entry registered under another id.
    // False tells the caller to report the change another way.
    HostParamEntry* entry = hostParams_.find(makeParamID(typeName, instance, index));
    if (!entry) {
        VellModule* module = findModule(typeName, instance);
        if (!module)
            return false;
        for (HostParamEntry& candidate : hostParams_.entries())
            if (candidate.module == module && candidate.paramIndex == index) {
                entry = &candidate;
                break;
            }
        if (!entry)
            return false;
    }
    if (!entry->changed && hostOutput_.size() < hostOutput_.capacity())
        hostOutput_.push_back(entry);
    // The flag doubles as the duplicate guard: an entry that already carries it is not listed
    // again, so several changes in a block become one output point. The capacity test above keeps
    // push_back from reallocating. sendOutputParameterChanges clears the flag.
    entry->changed = 1;
    return true;
}

void NorvaDSP::effectParamChanged(VellFX& effect, int32_t index)
{
    if (!markHostParamForOutput(effect.typeName, effect.instanceIndex, index))
        queueParamChange(&effect, index);
}

void NorvaDSP::queueNoteDisplay(int32_t note, int32_t state)
{
    // The result is dropped on purpose of display only: a note that finds the ring full is not
    // shown, and no overflow record is kept for it, unlike parameters and learned controllers.
    noteDisplay_.tryPush({note, state});
}

void NorvaDSP::queueMidiOutputDisplay(int32_t note, int32_t state)
{
    midiOutputDisplay_.tryPush({note, state});
}

void NorvaDSP::queueMidiLearn(uint32_t paramId, int32_t controller)
{
    // The id takes the low 32 bits and the controller the 16 bits above it: id 0x10 with
    // controller 74 gives 0x0000004A00000010. The cast to 16 unsigned bits first keeps a negative
    // controller from spreading its sign into the higher bits.
    const uint64_t packed = uint64_t(paramId) | (uint64_t(static_cast<uint16_t>(controller)) << 32);
    if (midiLearnQueue_.tryPush(packed))
        return;
    // The ring is full: the next poll reports the mapping from the learn record.
    const int32_t record = hostParams_.indexOf(paramId);
    if (record >= 0) {
        // Stored plus one so that zero can mean "nothing waiting" while controller 0 stays
        // reportable, as 1. A second mapping of the same parameter overwrites the first, so the
        // newest one is reported.
        learnOverflow_[static_cast<size_t>(record)].store(controller + 1, std::memory_order_relaxed);
        learnOverflowed_.store(1, std::memory_order_release);
    }
}

void NorvaDSP::postAlert(const char* title, const char* format, ...)
{
    // A null title becomes "Alert", and a null format leaves the request's message as constructed.
    // The text is copied into the request, so the caller's strings need not outlive the call.
    DialogRequest request;
    request.title = title ? title : "Alert";
    if (format) {
        char buffer[kAlertBytes];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        request.message = buffer;
    }
    dialogs_.push(std::move(request));
}

void NorvaDSP::reportOverflowedValues()
{
    // The summary flag is taken before the cells are scanned. An overflow during the scan raises
    // it again, so the next poll looks once more. Outside a process call the changes found here go
    // into paramChangesOther_, with the values current at this moment.
    if (paramOverflowed_.exchange(0, std::memory_order_acquire) != 0) {
        for (VellModule* module : allModules_) {
            const int32_t base = paramOrdinalBase_[module];
            for (int32_t i = 0; i < module->numParams(); ++i)
                if (paramOverflow_[static_cast<size_t>(base + i)].exchange(0, std::memory_order_relaxed) != 0)
                    queueParamChange(module, i);
        }
    }
    if (learnOverflowed_.exchange(0, std::memory_order_acquire) != 0) {
        for (int32_t record = 0; record < hostParams_.size(); ++record) {
            // Undoes the plus one of queueMidiLearn: a stored 75 gives controller 74, while an
            // empty cell gives -1 and is skipped.
            const int32_t controller =
                learnOverflow_[static_cast<size_t>(record)].exchange(0, std::memory_order_relaxed) - 1;
            if (controller < 0)
                continue;
            OutgoingMessage message(this, msg::kMIDILearn);
            message.setInt(msg::kParamID, hostParams_.at(record).id)
                .setInt(msg::kCCNum, static_cast<int16_t>(controller))
                .send();
        }
    }
}

void NorvaDSP::sendPrivateParamChanges(SpinRing<PrivateParamChange>& queue)
{
    queue.drain([this](const PrivateParamChange& record) {
        OutgoingMessage message(this, msg::kPrivateParamChange);
        // The record travels as its raw bytes, so it has to stay trivially copyable, and a change
        // to its layout also changes the message.
        message.setBinary(msg::kPrivateParamChange, &record, sizeof record).send();
    });
}

void NorvaDSP::sendDialogs()
{
    dialogs_.drain([this](const DialogRequest& request) {
        OutgoingMessage message(this, "Dialog");
        message.setString("Title", request.title.c_str());
        message.setString("Message", request.message.c_str());
        message.setInt("DialogStyle", request.style).send();
    });
}

namespace {

// Points a main slot's sample, spectral and granular states at the display voice's oscillator of
// their type (null when the slot plays another type): that oscillator writes the positions the
// editor shows.
void updateDisplayOscillator(OscState& slot, const OscillatorHolder* holder)
{
    const auto show = [&](SampleFollower* state, int32_t kind, const void* object) {
        if (state != nullptr)
            state->displayOscillator.exchange(holder != nullptr && slot.slotKind() == kind ? object
                                                                                           : nullptr);
    };
    // Each of the three states the slot has is written on every pass, so a change of oscillator
    // type also clears the pointer left in the state of the former type.
    show(slot.sampleState(), OscillatorHolder::kSampleKind, holder != nullptr ? holder->sample() : nullptr);
    show(slot.spectralState(), OscillatorHolder::kSpectralKind,
         holder != nullptr ? holder->spectral() : nullptr);
    show(slot.granularState(), OscillatorHolder::kGranularKind,
         holder != nullptr ? holder->granular() : nullptr);
}

}  // namespace

void NorvaDSP::answerPollForMessages()
{
    prepareAudioThreadStorage();
    // Filter models the audio thread asked for (types changed by automation or modulation).
    for (auto& filter : filters_)
        filter->prepareRequestedType();
    for (auto& rack : racks_)
        rack->prepareRequestedFilterTypes();
    // Read once per poll, so that all slots below are matched with the same voice even if the
    // audio thread moves on to another one meanwhile.
    displayVoice_ = static_cast<int8_t>(currentVoiceIndex_.load(std::memory_order_relaxed));

    for (int32_t i = 0; i < OscState::kNumSlots; ++i) {
        OscState& osc = oscillator(i);
        // Frames captured by the audio thread get their pyramids here; a poll that arrives while
        // the lock is held leaves them for the next one.
        if (WTOscState* wt = osc.wavetable(); wt && !messageLockHeld())
            wt->table().applyPendingCapture(processFlag_);
        // Samples replaced while a caller held the lock are freed here, off the audio thread.
        if (!messageLockHeld())
            osc.releaseRetiredSamples();
        osc.sendPendingMessages(this);
        if (i < OscState::kNumMainSlots) {
            // An index outside the voice array, such as -1, yields no voice, and
            // updateDisplayOscillator then clears the slot's display pointers.
            const Voice* shown = displayVoice_ >= 0 && displayVoice_ < kNumVoices
                                     ? &voices_[static_cast<size_t>(displayVoice_)]
                                     : nullptr;
            updateDisplayOscillator(osc, shown != nullptr ? &shown->holders[size_t(i)] : nullptr);
        }
    }

    for (int32_t i = 0; i < kNumLFOs; ++i) {
        LFOState& lfo = *lfos_[static_cast<size_t>(i)];
        for (int32_t type = 0; type < 2; ++type) {
            if (!lfo.takeShapeChanged(type))
                continue;
            OutgoingMessage message(this, msg::kLFOEdit);
            // The message names the LFO and the shape type and asks for a redraw. It carries no
            // curve points.
            message.setInt(msg::kLFOID, i).setInt("LFOType", type).setInt(msg::kUpdateGraph, 1).send();
        }
    }

    for (int32_t j = 0; j < 2; ++j) {
        if (!scalarCurves_[static_cast<size_t>(j)]->takeChanged())
            continue;
        OutgoingMessage message(this, msg::kScalarCurve);
        message.setInt(msg::kCurveID, j).setInt(msg::kUpdateGraph, 1).send();
    }

    matrix_->sendChangeMessages(this);

    for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k) {
        ModSlot& slot = matrix_->slot(k);
        for (int32_t l = 0; l < 2; ++l) {
            if (!slot.takeCurveChanged(l))
                continue;
            OutgoingMessage message(this, msg::kCurveEdit);
            message.setModuleTypeString("ModSlot")
                .setInt(msg::kModuleID, k)
                .setInt(msg::kShapeID, l)
                .setInt(msg::kUpdateGraph, 1)
                .send();
        }
    }

    // The distortion curve the editor shows.
    if (watchedDistortion_ >= 0 && watchedDistortion_ / 100 < kNumRacks)
        racks_[static_cast<size_t>(watchedDistortion_ / 100)]->sendCurveEdit(this, watchedDistortion_ % 100,
                                                                             watchedDistortionCurve_, false);
    updateTuningDisplay();

    const int32_t latency = wantedLatency_.load();
    if (latency != latencySent_) {
        OutgoingMessage message(this, "ProcessSetup");
        if (message.hasMessage()) {
            message.setInt("Latency", latency);
            // Remembered only when there is a message to send, so a failed allocation leaves the
            // difference standing and the next poll tries again. The tempo below follows the same
            // rule.
            latencySent_ = latency;
            message.send();
        }
    }
    const double tempo = tempo_.load();
    // NaN compares unequal to everything, itself included. Without the two tests an unknown tempo
    // would count as changed at each poll.
    if (!std::isnan(tempo) && !std::isnan(tempoSent_) && tempo != tempoSent_) {
        OutgoingMessage message(this, "Transport");
        if (message.hasMessage()) {
            message.setFloat("Tempo", tempo);
            tempoSent_ = tempo;
            message.send();
        }
    }
    // The flag is cleared before the setting is read, so several switches between two polls end in
    // one message with the latest state.
    if (mpeChanged_.exchange(0) != 0) {
        OutgoingMessage message(this, msg::kMPE);
        message.setInt(msg::kMPEEnabled, mpeEnabled_ ? 1 : 0).send();
    }
    if (bankSelectReset_.exchange(0) != 0)
        OutgoingMessage(this, "ResetBankSelectCCVal").send();

    clipPlayer_->sendMessagesToController(this);
    arp_->sendStateToController(this);
    // Outside a process call this goes into paramChangesOther_, which is drained further down, so
    // the new clip is reported in this same poll.
    if (arp_->takeActiveClipChanged())
        queueParamChange(arp_.get(), Arp::kParamActiveClipID);

    sendNoteStates(this, noteDisplay_, "NoteToGUI");
    sendNoteStates(this, midiOutputDisplay_, "MidiOutputDisplayData");
    midiLearnQueue_.drain([this](uint64_t packed) {
        OutgoingMessage message(this, msg::kMIDILearn);
        // Reverses the packing of queueMidiLearn: the mask keeps the id, the shift brings down the
        // controller, and the signed 16-bit cast turns 0xFFFF back into -1.
        message.setInt(msg::kParamID, static_cast<uint32_t>(packed & 0xFFFFFFFFu))
            .setInt(msg::kCCNum, static_cast<int16_t>(static_cast<uint16_t>(packed >> 32)))
            .send();
    });
    midiLearnQueue_.prepareGrowth();

    // Has to come before the drain of paramChangesOther_, because it queues the overflowed
    // parameters there. In the other order they would wait for another poll.
    reportOverflowedValues();
    sendPrivateParamChanges(paramChangesOther_);
    sendPrivateParamChanges(paramChangesAudio_);
    paramChangesAudio_.prepareGrowth();

    sendDialogs();
    // Count and reset are one atomic step, so an addition made after it is kept for the next poll
    // instead of being lost.
    if (const int32_t count = wtUndoCount_.exchange(0); count != 0) {
        OutgoingMessage message(this, "WTUndoAdded");
        message.setInt("Count", count).send();
    }
}
