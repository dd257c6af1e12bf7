// The processor's VST3 lifecycle outside the process call: connection, initialisation, buses,
// processing set-up and activation.
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Modulation/ModMatrix.h"

#include "sdk/vst3/ivsthostapplication.h"
#include "sdk/vst3/ivstprocesscontext.h"
#include "source/Core/Math/CurveShapeTable.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Prefs.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Parameters/Definitions/GlobalParams.h"

#include <chrono>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

// The host application's name, narrowed to 8-bit characters: at most 127 of them.
std::string narrowHostName(const String128 name)
{
    std::string out;
    // String128 holds 128 characters, so stopping at 127 keeps the index in range even when the
    // host leaves out the terminator. Only the low byte of each character is kept: code 0x0142
    // becomes 0x42, the letter B. The prefix tests in initialize need no more than plain ASCII.
    for (int32_t i = 0; i < 127 && name[i] != 0; ++i)
        out.push_back(static_cast<char>(name[i] & 0xFF));
    return out;
}

bool startsWith(const std::string& text, const char* prefix)
{
    // A search that may start no later than position 0 can match only at the very beginning, so
    // this is a prefix test that does not scan the rest of the text.
    return text.rfind(prefix, 0) == 0;
}

bool isAudioBus(BusList* list, int32 index)
{
    // The type is checked before the index, because callers cast the returned bus to AudioBus with
    // static_cast, which checks nothing itself.
    return list && list->getType() == kAudio && list->at(index) != nullptr;
}

}  // namespace

tresult NorvaDSP::initialize(FUnknown* context)
{
    // The base class goes first, and its failure ends initialisation before a bus exists. The
    // host's name is read next, since the host flags derive from it. When the context offers no
    // host interface or no name, the flags are worked out from whatever hostName_ already held.
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    if (IHostApplication* host = queryAs<IHostApplication>(context)) {
        String128 name{};
        if (host->getName(name) == kResultOk)
            hostName_ = narrowHostName(name);
        // The query handed over a counted reference, which is given back here; host must not be
        // used below this line.
        host->release();
        wrapperType_ = detectPluginWrapperType(context);
    }
    isBitwig_ = startsWith(hostName_, "Bitwig");
    isCubase_ = startsWith(hostName_, "Cubase") || startsWith(hostName_, "Nuendo");
    isLive_ = startsWith(hostName_, "Live") || startsWith(hostName_, "Ableton");
    isLogic_ = startsWith(hostName_, "Logic");
    isReason_ = startsWith(hostName_, "Reason");
    // isCubase_ is also true for Nuendo, so both hosts switch on the lenient matching. The three
    // note processors take the same value, so they treat a note-off alike.
    clipPlayer_->lenientNoteOffMatch = arp_->lenientNoteOffMatch = pitchQuantizer_->lenientNoteOffMatch =
        isCubase_;
    createBuses();
    return kResultOk;
}

void NorvaDSP::createBuses()
{
    // The effect gets exactly one input and one output, which setBusArrangements relies on when it
    // reaches for index 0 of each list. The instrument has no audio input at all. The second,
    // auxiliary pair depends on the same preference that setBusArrangements consults before it
    // accepts two outputs.
    if (isEffect_) {
        addAudioInput("Stereo In", SpeakerArr::kStereo);
        addAudioOutput("Stereo Out", SpeakerArr::kStereo);
    } else {
        addAudioOutput("Audio Output", SpeakerArr::kStereo);
        if (Prefs::instance().getInt(Prefs::Int::NumOutputPairs) == 2)
            addAudioOutput("Direct Output", SpeakerArr::kStereo, kAux);
    }
    addEventInput("Event Input", 16);
    addEventOutput("Event Output", 16);
}

// Each number is one bit of the host's request mask, and together they make 1110. A host may skip
// fields that were not asked for, so code that starts to read another field of the process context
// must add its bit here.
uint32 NorvaDSP::getProcessContextRequirements()
{
    // Continuous time in samples, project time in quarter notes, cycle, tempo, transport state.
    return 2 | 4 | 16 | 64 | 1024;
}

tresult NorvaDSP::connect(IConnectionPoint* other)
{
    if (!other)
        return kInvalidArgument;
    // One peer at a time: a second connection is turned down and the first stays in place.
    if (ComponentBase::getPeer())
        return kResultFalse;
    const tresult result = AudioEffect::connect(other);
    if (result != kResultOk)
        return result;
    // The order matters: the message sent last carries the address of shared_, and the controller
    // may read through it as soon as it arrives, so the links have to be complete by then.
    fillSharedData();
    setTempo(transport_.tempo);
    sendConnected();
    return kResultOk;
}

tresult NorvaDSP::disconnect(IConnectionPoint* other)
{
    // The message peer is forgotten before the argument is checked, so it is cleared even when the
    // call is then refused for naming a peer other than the connected one.
    messagePeer_.clear();
    if (!other || other != ComponentBase::getPeer())
        return kResultFalse;
    return AudioEffect::disconnect(other);
}

void NorvaDSP::fillSharedData()
{
    // The loops below fill one entry per matrix slot. If the slot counts of the two sides ever
    // drift apart, the build stops here instead of the loops running past the shared arrays.
    static_assert(ModMatrix::kNumSlots == NorvaDSPSharedData::kNumModSlots);
    static_assert(ModSlotSources::kNumSlots == ModMatrix::kNumSlots);
    // From here on addresses are stored, not copies, so the controller sees live values. An object
    // or buffer linked here must stay where it is while connected; if it is replaced, its link is
    // stale until this method runs again.
    shared_.status = &status_;
    shared_.meters = meters_.data();
    for (size_t rack = 0; rack < rackMeters_.size(); ++rack)
        shared_.rackLevels[rack] = rackMeters_[rack].data();
    const ModMatrix::DisplayValues& modDisplay = matrix_->displayValues();
    shared_.modSourceValues = modDisplay.source.data();
    shared_.modAuxValues = modDisplay.aux.data();
    shared_.modOutputValues = modDisplay.output.data();
    shared_.modEnvelope1Value = &modDisplay.amplitude;
    shared_.modMatrix = matrix_.get();
    shared_.modSlotSources = &matrix_->publishedSources();
    shared_.clipSlotPositions = clipPlayer_->slotPositions();
    shared_.clipSlotStartPositions = clipPlayer_->slotStartPositions();
    shared_.clipNoteCount = clipPlayer_->activeNoteCountAddress();
    shared_.panelVoice = &panelVoice_;
    shared_.releasedNotes = &releasedLog_.published();
    for (size_t ring = 0; ring < scopes_.size(); ++ring) {
        shared_.filterScopes[ring] = scopes_[ring].data();
        shared_.filterScopePositions[ring] = &scopePositions_[ring];
    }
    shared_.scopeKeyTrack = &scopeKeyTrack_;
    shared_.inputCapture = &inputCapture_;
    // A slot without a noise state leaves these three links as they were, so a reader has to allow
    // for unset ones. The same holds for the background load status of a slot without a
    // multisample state.
    if (NoiseOscState* noise = oscillators_[OscState::kNoiseSlot]->noise()) {
        shared_.noiseSamplePath = &noise->displayInfo().path;
        shared_.noiseMissingPath = &noise->displayInfo().missingPath;
        shared_.noiseDisplay = &noise->displayInfo();
    }
    for (int32_t osc = 0; osc < OscState::kNumMainSlots; ++osc) {
        shared_.oscSamples[size_t(osc)] = &oscillators_[size_t(osc)]->sampleHandOver();
        shared_.wavetables[size_t(osc)] = oscillators_[size_t(osc)]->wavetable();
        shared_.oscStates[size_t(osc)] = oscillators_[size_t(osc)].get();
        if (const MultiSampleOscState* multiSample = oscillators_[size_t(osc)]->multiSample())
            shared_.backgroundLoads[size_t(osc)] = &multiSample->loadStatus();
    }
    for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k)
        for (int32_t l = 0; l < 2; ++l)
            shared_.modSlotCurves[static_cast<size_t>(k)][static_cast<size_t>(l)] =
                ModSlotCurveLink(&matrix_->slot(k), l);
    for (size_t i = 0; i < scalarCurves_.size(); ++i)
        shared_.scalarCurves[i] = scalarCurves_[i].get();
    for (size_t i = 0; i < lfos_.size(); ++i)
        shared_.lfoModules[i] = lfos_[i].get();
    for (size_t rack = 0; rack < racks_.size(); ++rack)
        racks_[rack]->getMeterDataPointers(shared_.rackMeters[rack]);
}

void NorvaDSP::sendConnected()
{
    // Through the host's connection, whether or not the controller's peer is known yet.
    IMessage* message = allocateMessage();
    // Without a message the controller is not told, yet connect still reports success.
    if (!message)
        return;
    message->setMessageID(msg::kConnected);
    if (IAttributeList* attributes = message->getAttributes()) {
        // The cast to IConnectionPoint comes before the conversion to a number, because with
        // several base classes that part of the object can lie at another address than the object
        // itself. The receiver must turn the number back into the same type. Passing addresses
        // this way works only while both halves share one process.
        attributes->setInt(msg::kIConnectionPoint, static_cast<int64>(reinterpret_cast<uintptr_t>(
                                                       static_cast<IConnectionPoint*>(this))));
        attributes->setInt(msg::kNorvaDSPSharedData,
                           static_cast<int64>(reinterpret_cast<uintptr_t>(&shared_)));
    }
    sendMessage(message);
    message->release();
}

tresult NorvaDSP::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                     int32 numOuts)
{
    // An array may be null only when its count is zero; this check is what allows the entries to
    // be read below.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    BusList* ins = getBusList(kAudio, kInput);
    BusList* outs = getBusList(kAudio, kOutput);
    if (isEffect_) {
        if (numIns != 1 || numOuts != 1)
            return kResultFalse;
        if (!isAudioBus(ins, 0) || !isAudioBus(outs, 0))
            return kResultFalse;
        auto* in = static_cast<AudioBus*>(ins->at(0));
        auto* out = static_cast<AudioBus*>(outs->at(0));
        const int32 inChannels = SpeakerArr::getChannelCount(inputs[0]);
        const int32 outChannels = SpeakerArr::getChannelCount(outputs[0]);
        // Mono is accepted only on both sides. The output takes the input's arrangement, so the
        // two always match, and the right side reads channel 0 because there is no channel 1.
        if (inChannels == 1 && outChannels == 1) {
            if (inputs[0] != in->getArrangement()) {
                in->setArrangement(inputs[0]);
                in->setName("Mono In");
                out->setArrangement(inputs[0]);
                out->setName("Mono Out");
            }
            rightInputChannel_ = 0;
            return kResultOk;
        }
        if (inChannels == 2 && outChannels == 2) {
            in->setArrangement(inputs[0]);
            in->setName("Stereo In");
            out->setArrangement(outputs[0]);
            out->setName("Stereo Out");
            rightInputChannel_ = 1;
            return kResultOk;
        }
        // Any other mix, such as one channel in and two out, is refused, but the buses are first
        // put back to stereo. Under VST3 a host that gets kResultFalse can ask for the current
        // arrangement and adapt to it.
        if (in->getArrangement() != SpeakerArr::kStereo) {
            in->setArrangement(SpeakerArr::kStereo);
            in->setName("Stereo In");
            out->setArrangement(SpeakerArr::kStereo);
            out->setName("Stereo Out");
        }
        rightInputChannel_ = 1;
        return kResultFalse;
    }
    if (numIns != 0)
        return kResultFalse;
    const bool twoPairs = Prefs::instance().getInt(Prefs::Int::NumOutputPairs) == 2;
    // Channels 0 and 1 belong to the main pair, so the direct pair starts at channel 2. With a
    // single pair the direct channel falls back to 0. A host that offers one output while the
    // preference is two is accepted through the other branch.
    if (twoPairs && numOuts == 2) {
        if (outputs[0] != SpeakerArr::kStereo || outputs[1] != SpeakerArr::kStereo)
            return kResultFalse;
        directChannel_ = 2;
    } else {
        if (numOuts != 1 || outputs[0] != SpeakerArr::kStereo)
            return kResultFalse;
        directChannel_ = 0;
    }
    return AudioEffect::setBusArrangements(nullptr, 0, outputs, numOuts);
}

tresult NorvaDSP::setupProcessing(ProcessSetup& setup)
{
    // A refused set-up stores nothing, so that a later set-up at the same values applies.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    // Finiteness needs its own test: NaN compares false with everything, so it would slip past the
    // test for zero or less. Refusing negative block sizes here also makes the unsigned cast below
    // valid.
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 || setup.maxSamplesPerBlock < 0)
        return kInvalidArgument;
    if (isEffect_ && static_cast<uint32_t>(setup.maxSamplesPerBlock) > kMaxEffectBlock)
        return kInvalidArgument;
    processSetup_ = setup;
    // The voices' glides, the matrix's curves and the clips read the curve table while processing:
    // it is made here, off the audio thread, by the first processor set up in the process.
    CurveShapeTable::instance();

    // The message mutex is taken before the spin lock, in the same order as in setActive. Taking
    // them the other way round in one place could leave two threads waiting for each other.
    std::lock_guard<std::recursive_mutex> threads(messageThreads_);
    ScopedSpinLock lock(processFlag_);
    const auto rate = static_cast<float>(setup.sampleRate);
    // setSampleRate runs only when the rate differs from the last one set up, so a host that
    // repeats a set-up at 48000 does not trigger it again.
    if (rate != lastSetupRate_) {
        lastSetupRate_ = rate;
        sampleRate_ = rate;
        setSampleRate();
    }
    const bool offline = setup.processMode == kOffline;
    if (offline != offline_) {
        offline_ = offline;
        const ModuleParam& oversampling = param(kParamOversampling);
        if (!isClaimed(oversampling)) {
            // The parameter holds an exponent: plain 0 gives factor 1, 1 gives 2 and 2 gives 4. An
            // offline render can be forced to 4 by preference. Going back to real time passes
            // through here too and restores the parameter's own factor.
            if (offline && Prefs::instance().getBool(Prefs::Bool::UseUltraOnRender))
                oversamplingFactor_ = 4;
            else
                oversamplingFactor_ = 1 << static_cast<int32_t>(std::lround(oversampling.plain));
            updateOversampling();
        }
    }
    for (auto& rack : racks_)
        rack->setOffline(offline_);
    // An offline render leaves nothing to the worker's timing: effects still waiting for their
    // rings' pages get them now, so the render hears them from its first sample.
    if (offline_)
        ringPages_.takeAll();
    setUp_.store(true);
    return kResultOk;
}

tresult NorvaDSP::setProcessing(TBool state)
{
    // Only the flag changes here; no lock is taken and nothing is reset, unlike in setActive.
    processing_.store(state != 0);
    return kResultOk;
}

tresult NorvaDSP::setActive(TBool state)
{
    if (state) {
        // The stamp makes the time since the last process call count from activation, not from a
        // block long ago. Relaxed order is enough because no other data depends on it.
        status_.lastProcessTime.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                      std::memory_order_relaxed);
        std::lock_guard<std::recursive_mutex> threads(messageThreads_);
        ScopedSpinLock lock(processFlag_);
        // Editor notes queued while inactive are dropped, not played.
        resetOnActivation();
    }
    // This is a separate test because the locks above end with their block: the buffers are
    // prepared without holding up other threads, and before active_ turns true.
    if (state)
        prepareOscillatorBuffers();
    active_.store(state != 0);
    return kResultOk;
}
