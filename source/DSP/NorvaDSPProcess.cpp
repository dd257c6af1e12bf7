// The process call: one block of audio, parameter changes and events, in a fixed order of steps
// per block and per output sample.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Oscillators/GranularOsc.h"
#include "source/DSP/Oscillators/OscTypeStates.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Realtime/FloatControlScope.h"
#include "source/DSP/Voices/Voice.h"
#include "source/DSP/Voices/VoicePanel.h"
#include "source/Parameters/Definitions/GlobalParams.h"

#include "sdk/vst3/ivstprocesscontext.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

// Every floating-point exception masked, flush-to-zero, denormals-are-zero, rounding toward zero.
constexpr uint32_t kProcessControlWord = 0xFFC0;
// One second. A longer gap between two calls makes process() ask for a restart, for an AAX effect
// that was playing.
constexpr int64_t kStallNanoseconds = 1000000000;
// Events with this flag outlive the block in which they were queued. keepDeferredEvents drops the
// others at the block's end.
constexpr uint16_t kFlagDeferred = kEventFlagMadeInside;
constexpr uint16_t kChainFlags = kEventFlagMadeInside | kEventFlagToMidiOutput;

constexpr int32_t kOscParamPitchTrack = 9;
constexpr int32_t kOscParamType = 33;
constexpr int32_t kOscParamSlicingEnabled = 47;
constexpr int32_t kOscParamSlicingPlaySingleSlice = 50;
constexpr int32_t kRoutingParamFXBus1Level = 1;
constexpr int32_t kRoutingParamFXBus2Level = 2;
constexpr int32_t kRoutingParamViaEnv1 = 4;
constexpr int32_t kRoutingDestMain = 1;
constexpr int32_t kRoutingDestDirect = 2;

// Up to `capacity` channel pointers, bus after bus and channel after channel; null channels and
// buses without 32-bit buffers are left out.
int32_t collectChannels(AudioBusBuffers* buses, int32 numBuses, float** out, int32_t capacity)
{
    int32_t count = 0;
    if (!buses)
        return 0;
    // The result has no gaps: skipped channels close up, so out[1] is the second usable channel
    // and may belong to the second bus. The caller cannot tell from the position which bus a
    // pointer came from.
    for (int32 bus = 0; bus < numBuses && count < capacity; ++bus) {
        AudioBusBuffers& b = buses[bus];
        if (!b.channelBuffers32)
            continue;
        for (int32 ch = 0; ch < b.numChannels && count < capacity; ++ch)
            if (b.channelBuffers32[ch])
                out[count++] = b.channelBuffers32[ch];
    }
    return count;
}

// Zeroes every output channel the host gave (32-bit or 64-bit) and marks it silent.
void silenceOutputs(ProcessData& data, int32_t n)
{
    // The length must not be negative, since it is cast to size_t for memset. A channel without a
    // buffer is passed over, yet its silence bit is still set.
    if (!data.outputs)
        return;
    for (int32 bus = 0; bus < data.numOutputs; ++bus) {
        AudioBusBuffers& out = data.outputs[bus];
        for (int32 ch = 0; ch < out.numChannels; ++ch) {
            if (data.symbolicSampleSize == kSample32 && out.channelBuffers32 && out.channelBuffers32[ch])
                std::memset(out.channelBuffers32[ch], 0, sizeof(Sample32) * static_cast<size_t>(n));
            else if (data.symbolicSampleSize == kSample64 && out.channelBuffers64 && out.channelBuffers64[ch])
                std::memset(out.channelBuffers64[ch], 0, sizeof(Sample64) * static_cast<size_t>(n));
        }
        // One bit per channel: two channels give (1 << 2) - 1 = 3. Sixty-four or more are handled
        // apart because shifting a 64-bit value by 64 is undefined.
        out.silenceFlags = out.numChannels <= 0    ? 0
                           : out.numChannels >= 64 ? ~uint64(0)
                                                   : (uint64(1) << out.numChannels) - 1;
    }
}

void setSilenceFlags(ProcessData& data, bool silent, int32_t n)
{
    if (!data.outputs)
        return;
    // A silent block is zeroed again as well as flagged, so the samples agree with the flags even
    // if the rendering left tiny values behind.
    if (silent) {
        silenceOutputs(data, n);
        return;
    }
    for (int32 bus = 0; bus < data.numOutputs; ++bus)
        data.outputs[bus].silenceFlags = 0;
}

bool isSilentInput(const ProcessData& data, int32_t channel)
{
    // Channels are numbered straight through the buses: after a stereo first bus, channel 2 is the
    // first channel of the second bus. A channel that does not exist counts as silent, while one
    // past the 64 flag bits counts as sounding.
    int32_t index = 0;
    for (int32 bus = 0; bus < data.numInputs; ++bus) {
        const AudioBusBuffers& in = data.inputs[bus];
        for (int32 ch = 0; ch < in.numChannels; ++ch, ++index)
            if (index == channel)
                return ch < 64 && (in.silenceFlags >> ch) & 1;
    }
    return true;
}

// Whether every bus the call names has its channel buffers. A block of no samples may name none:
// hosts flush parameter changes that way.
bool buffersGiven(const AudioBusBuffers* buses, int32 numBuses, int32 numSamples)
{
    if (numBuses < 0)
        return false;
    // Tested before any pointer, so that a parameter flush with no samples passes even when its
    // buses or channel buffers are null.
    if (numSamples == 0 || numBuses == 0)
        return true;
    if (!buses)
        return false;
    for (int32 bus = 0; bus < numBuses; ++bus) {
        const AudioBusBuffers& b = buses[bus];
        if (b.numChannels < 0)
            return false;
        if (b.numChannels == 0)
            continue;
        if (!b.channelBuffers32)
            return false;
        for (int32 ch = 0; ch < b.numChannels; ++ch)
            if (!b.channelBuffers32[ch])
                return false;
    }
    return true;
}

}  // namespace

// --- the call ---------------------------------------------------------------------------------------

tresult NorvaDSP::processCallRefusal(const ProcessData& data) const
{
    // The arguments are judged before the engine's state, so a malformed call gets
    // kInvalidArgument even while the processor is inactive. Past this check, process() can rely
    // on a non-negative length and on 32-bit buffers for every named channel.
    if (data.numSamples < 0 || data.symbolicSampleSize != kSample32 ||
        !buffersGiven(data.inputs, data.numInputs, data.numSamples) ||
        !buffersGiven(data.outputs, data.numOutputs, data.numSamples))
        return kInvalidArgument;
    if (!setUp_.load(std::memory_order_relaxed) || !active_.load(std::memory_order_relaxed))
        return kNotInitialized;
    return kResultOk;
}

tresult NorvaDSP::process(ProcessData& data)
{
    if (const tresult refusal = processCallRefusal(data); refusal != kResultOk) {
        // Outputs the host did give are silenced, in case it plays them anyway; a negative length
        // names no samples to write.
        if (data.numSamples >= 0 && data.numOutputs >= 0)
            silenceOutputs(data, data.numSamples);
        return refusal;
    }
    // The data pointer and the flag are both in the thread's record during the call.
    // isOfflineProcessCall needs the two together.
    ProcessCallRecord& call = currentProcessCall();
    call.processData = &data;
    AudioThreadScope audioThread;
    const auto start = std::chrono::steady_clock::now();
    const int64_t t0 = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    // Compares with the start of the previous accepted call, so this test has to stand before the
    // store below, which overwrites that time.
    if (isEffect_ && wrapperType_ == kWrapperAAX && wasPlaying_ &&
        t0 - status_.lastProcessTime.load(std::memory_order_relaxed) > kStallNanoseconds)
        restartRequest_ = true;
    status_.lastProcessTime.store(t0, std::memory_order_relaxed);

    const int32_t n = std::max<int32_t>(0, data.numSamples);
    tresult result = kResultOk;
    {
        // Lives for the inner braces, so the host's control register is back in place before
        // process() returns.
        const FloatControlScope floatControl(kProcessControlWord);
        float* outputs[4] = {};
        const int32_t numOutputs = data.symbolicSampleSize == kSample32
                                       ? collectChannels(data.outputs, data.numOutputs, outputs, 4)
                                       : 0;
        // The effect path copies the host's input into buffers of fixed size, so a longer block is
        // turned away before anything is copied. An instrument copies no input and has no such
        // limit here.
        if (isEffect_ && static_cast<uint32_t>(n) > kMaxEffectBlock) {
            silenceOutputs(data, n);
            result = kOutOfMemory;
        } else {
            // A failed attempt does not wait for the engine; the block takes the silent branch
            // instead. Once taken, the flag must be released after the block, or the later blocks
            // would find it held and stay silent.
            if (processFlag_.tryTake()) {
                oscShared_->blockClock.enter();
                processBlock(data, n, outputs, numOutputs);
                oscShared_->blockClock.leave();
                processFlag_.release();
            } else {
                // Set-up, activation, a state load or message application holds the engine: the
                // block stays silent and its input waits for the next block.
                holdBlockInput(data);
                silenceOutputs(data, n);
            }
        }
        // Measured before the control register goes back, so that its arithmetic leaves the
        // host's exception flags alone.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        status_.processLoad.record(n, static_cast<float>(blockRate_), elapsed.count());
    }

    // The host's ProcessData is good for the length of this call, so no pointer to it is left in
    // the record.
    call.processData = nullptr;
    call.inProcess = false;
    return result;
}

// Runs with processFlag_ held. Events, parameters and input are gathered first, then routing and
// render context are settled for the block, then the samples are rendered one by one. Display
// values and the host's output come last, because they report what the loop produced.
void NorvaDSP::processBlock(ProcessData& data, int32_t n, float* const* outputs, int32_t numOutputs)
{
    transport_.blockLength = n;
    blockLength_ = n;
    steadyRunEnd_ = n;
    blockRate_ = sampleRate_;
    blockOffline_ = data.processMode == kOffline;
    outputStage_.setSampleRate(sampleRate_);

    // The meters fall with the block length but by no more than a quarter per block: 64 samples
    // give a factor of about 0.97, 512 about 0.77, and 1024 would give 0.60 and is held at 0.75.
    const float decay = std::max(std::pow(0.9995f, static_cast<float>(n)), 0.75f);
    for (float& meter : meters_)
        meter *= decay;

    midiChain_->beginBlock(&engineReceiver_);
    // Adding 0.5 before the cast rounds to the nearest mode. It must be known before
    // applyMpeSwitch and dispatchEvents, which both depend on it.
    midiOutMode_ = std::clamp(static_cast<int32_t>(param(kParamMidiOut).plain + 0.5), 0, 2);
    hostOutputEvents_.list = data.outputEvents;
    applyMpeSwitch(data);
    dispatchEvents(midiOutMode_);

    // Input held back by earlier blocks that could not take the engine goes in ahead of this
    // block's own, which keeps the order of arrival.
    releaseHeldInput();
    convertControllerParameters(data.inputParameterChanges, false);
    readInputEvents(data.inputEvents, false);
    applyTuningSysEx();

    // prepareEffectInput returns false when the host gave no input channel. The input buffers are
    // then zeroed and there is nothing to capture.
    if (isEffect_ && prepareEffectInput(data, n))
        captureInput(n);
    // Cleared only once the input is copied: a host that processes in place hands the input in
    // the output buffers.
    for (int32_t ch = 0; ch < numOutputs; ++ch)
        std::memset(outputs[ch], 0, sizeof(float) * static_cast<size_t>(n));

    processPendingMessages();
    handleProcessContext(data);
    // These steps build on one another: buildRenderContext copies the lists made by
    // buildRoutingLists and reads the routing destinations, so it must follow both. Run earlier,
    // it would render this block with the last block's routing.
    updateRouting();
    computeOscillatorOrder();
    buildRoutingLists();
    buildRenderContext();
    for (auto& lfo : lfos_)
        lfo->playback();  // the edited curves become the ones the voices play
    for (int32_t j = 0; j < activeVoices_.size(); ++j)
        activeVoices_[j].voice->applyLFOPointModulation(lfoPointMods_.data(),
                                                        static_cast<int32_t>(lfoPointMods_.size()));
    bindHostParamQueues(data.inputParameterChanges);
    // The exchange clears the flag before the tables are taken, so a change that arrives meanwhile
    // raises it again and is picked up by the next block.
    if (scalarCurvesChanged_.exchange(false))
        for (auto& curve : scalarCurves_)
            curve->takeNewestTable();

    mtsMapInfo_.enabled = param(kParamEnableMTSESP).plain >= 0.5 ? 1 : 0;
    mtsMapChanged_ = mtsMapInfo_.refresh();

    const double globalTuning = param(kParamGlobalTuning).plain;
    if (globalTuning != globalTuningCache_) {
        globalTuningCache_ = globalTuning;
        // 1.4427 is 1 / ln 2, so this is 12 * log2 of the tuning: doubling the value adds 12, one
        // octave in semitones. The cache saves the logarithm while the parameter stands still.
        globalTuningLog_ = std::log(globalTuning) * 12.0 * 1.4426950408889634;
    }

    bool silent = true;
    const float* inputL = inputBuffers_.get();
    // The right channel starts at a fixed distance from the left, whatever the block length.
    const float* inputR = inputL + kInputBufferSize;
    const bool inputSounds = !isSilentInput(data, 0) || !isSilentInput(data, rightInputChannel_);
    // The output stage finishes runs of samples that share one gain target; a run ends where the
    // target moves and at a bypassed sample.
    int32_t runStart = 0;
    float runTarget = outputStage_.targetGain();
    // Treats the end as exclusive. One run that sounds is enough to make the whole block count as
    // not silent.
    const auto finishRun = [&](int32_t end) {
        if (outputStage_.processRun(outputs, numOutputs, runStart, end, runTarget, meters_.data()))
            silent = false;
    };
    for (int32_t s = 0; s < n; ++s) {
        // Comes before the bypass test, so an automated bypass can switch on or off at any sample
        // within the block.
        advanceAutomation();
        if (param(kParamBypass).plain < 0.5) {
            // The MIDI chain can hand new events to the engine receiver for this very sample.
            // Dispatching right after it, and before rendering, lets them take effect without a
            // sample of delay.
            midiChain_->runAtSample(&engineReceiver_, s);
            dispatchPendingAt(s, data);
            stepSmoothingListA();
            if (numOutputs > 0)
                renderSample(renderContext_, outputs, numOutputs, s);
            // The target is compared after sample s is rendered, and s belongs to the new target.
            // If it moves at sample 40, samples 0 to 39 are finished with the old gain and the
            // next run starts at 40.
            if (outputStage_.targetGain() != runTarget) {
                finishRun(s);
                runStart = s;
                runTarget = outputStage_.targetGain();
            }
            continue;
        }
        // Closes the run before this sample and starts the next one behind it, so bypassed samples
        // do not pass through the output stage. During a longer bypass these runs are empty.
        finishRun(s);
        runStart = s + 1;
        runTarget = outputStage_.targetGain();
        // An effect passes its copied input through. An instrument writes nothing here, so its
        // bypassed samples keep the zeros set before the loop.
        if (isEffect_) {
            if (numOutputs > 0)
                outputs[0][s] = inputL[s];
            if (numOutputs > 1)
                outputs[1][s] = inputR[s];
            if (inputSounds || (numOutputs > 0 && outputs[0][s] != 0.0f) ||
                (numOutputs > 1 && outputs[1][s] != 0.0f))
                silent = false;
        }
    }
    finishRun(n);
    // A steady run ends within its block.
    steadyRunEnd_ = 0;
    steadyRun_.count = steadyRun_.next = 0;

    blockSilent_ = silent;
    // A voice can be active while the output is silent, for instance before its sound starts, so
    // both must have ended before this turns to 0.
    status_.sounding.store(silent && activeVoices_.size() == 0 ? 0 : 1, std::memory_order_relaxed);
    setSilenceFlags(data, silent, n);
    finishAutomation(n);
    reseedLearnedControllers();

    if (param(kParamBypass).plain >= 0.5) {
        // Entries 0 and 1 are the output meters, 2 and 3 the input meters. A bypassed effect shows
        // its input level as output, and a bypassed instrument shows zero.
        meters_[0] = isEffect_ ? meters_[2] : 0.0f;
        meters_[1] = isEffect_ ? meters_[3] : 0.0f;
    }
    publishDisplayValues();
    sendOutputParameterChanges(data.outputParameterChanges);
    midiChain_->endBlock(&engineReceiver_);
    // Follows endBlock, which receives the engine receiver and may still add events. Those too
    // must be moved into the next block's time or dropped.
    keepDeferredEvents(n);
    // The list belongs to the host's call. With null here, HostEventOutput::sendEvent does nothing
    // until the next block sets a new list.
    hostOutputEvents_.list = nullptr;
    setCurrentRenderContext(nullptr);
}

// --- block preparation -----------------------------------------------------------------------------

void NorvaDSP::applyMpeSwitch(ProcessData& data)
{
    const bool wanted = mpeRequestedFlag_.load(std::memory_order_acquire) != 0;
    const int32_t range = mpeRequestedRange_.load(std::memory_order_acquire);
    const double position = hostMusicalPosition(data.processContext);
    IEventList* list = data.outputEvents;
    // Without a mode change, a new range is remembered in either mode but passed on and announced
    // only while MPE is active. The play state is left alone, so held notes go on.
    if (wanted == mpeActive_) {
        if (range != mpeActiveRange_) {
            mpeActiveRange_ = range;
            if (mpeActive_) {
                midiChain_->setMpePitchBendRange(range);
                sendMpeBendRange(range, position, list);
            }
        }
        return;
    }
    midiChain_->setMpeEnabled(wanted);
    midiChain_->setMpePitchBendRange(range);
    IEventList* flushTo = midiOutMode_ != kMidiOutOff ? list : nullptr;
    // mpeActive_ still holds the old mode at this point, which selects the output whose notes are
    // open. It may be updated only after this, or the wrong output would be flushed.
    if (mpeActive_)
        mpeNoteOutput_->reset(position, flushTo);
    else
        midiNoteOutput_.flush(position, flushTo);
    mpeActive_ = wanted;
    mpeActiveRange_ = range;
    resetPlayState();
    if (midiOutMode_ != kMidiOutOff)
        sendMpeConfiguration(wanted, range, position, list);
}

double NorvaDSP::hostMusicalPosition(const ProcessContext* context)
{
    // The host's position counts only when its state flag marks it valid and the number is finite.
    // Otherwise events are placed at 0.
    if (context && (context->state & ProcessContext::kProjectTimeMusicValid) != 0 &&
        std::isfinite(context->projectTimeMusic))
        return context->projectTimeMusic;
    return 0.0;
}

void NorvaDSP::buildRenderContext()
{
    RenderContext& c = renderContext_;
    // Starts from defaults each block. Several fields below are built up with |= or add(), so
    // leftovers from the last block would otherwise stay in them.
    c = RenderContext{};
    c.subOversampling = voiceSubSamples_;
    voiceUpdateMask_ = ~uint64_t{0};
    for (const ActiveVoiceEntry& entry : activeVoices_)
        c.glideActive = c.glideActive || entry.voice->glideMask != 0;
    fxContext_.sampleRate = sampleRate_;
    for (int32_t k = 0; k < OscState::kNumSlots; ++k) {
        const OscState& osc = *oscillators_[static_cast<size_t>(k)];
        bool tracks = osc.param(kOscParamPitchTrack).plain != 0.0;
        // For the first three slots, types 2 to 4 lose key tracking while slicing is on, unless a
        // single slice is played. The pitch-track parameter itself is not changed.
        if (k < 3) {
            const int32_t type = static_cast<int32_t>(osc.param(kOscParamType).plain);
            if (type >= 2 && type <= 4 && osc.param(kOscParamSlicingEnabled).plain != 0.0 &&
                osc.param(kOscParamSlicingPlaySingleSlice).plain == 0.0)
                tracks = false;
        }
        if (tracks)
            c.keytrackMask |= 1u << k;
        if (osc.param(OscState::kParamEnable).plain != 0.0)
            c.enabledMask |= 1u << k;
    }
    for (int32_t f = 0; f < kNumFilters; ++f)
        if (filters_[static_cast<size_t>(f)]->param(VellFilter::kParamEnable).plain != 0.0)
            c.filterMask |= 1u << f;
    c.filter2IntoFilter1 = routingDest_[6] == 0;
    c.filtersInSeries = routingDest_[5] == 0 || routingDest_[6] == 0;
    c.mainViaEnv = mainViaEnv_;
    c.mainDirect = mainList_;
    c.directViaEnv = directViaEnv_;
    c.directDirect = directList_;
    c.directOutputUsed = directViaEnv_.count > 0 || directList_.count > 0;
    for (int32_t b = 0; b < 2; ++b)
        for (int32_t e = 0; e < busLists_[static_cast<size_t>(b)].count; ++e)
            (b == 0 ? c.fxBus1Sends : c.fxBus2Sends)
                .add(busLists_[static_cast<size_t>(b)].entries[static_cast<size_t>(e)].slot);
    // The sends through the envelope join the same lists as the direct sends above, so a bus has
    // one list of slots whichever way they reach it.
    for (int32_t b = 0; b < 2; ++b)
        for (int32_t e = 0; e < busListsViaEnv_[static_cast<size_t>(b)].count; ++e)
            (b == 0 ? c.fxBus1Sends : c.fxBus2Sends)
                .add(busListsViaEnv_[static_cast<size_t>(b)].entries[static_cast<size_t>(e)].slot);
    c.fxBus1Dest = static_cast<int32_t>(param(kParamFXBus1Dest).plain);
    c.fxBus2Dest = static_cast<int32_t>(param(kParamFXBus2Dest).plain);
    // A bus can be fed by the other bus as well as by slots: with bus 2 set to destination 2, bus
    // 1 receives even when no slot sends to it.
    c.fxBus1Receives = c.fxBus2Dest == 2 || c.fxBus1Sends.count > 0;
    c.fxBus2Receives = c.fxBus1Dest == 2 || c.fxBus2Sends.count > 0;
    // Widens the earlier result: a bus with destination 1 also needs the direct output, even when
    // both direct lists are empty.
    c.directOutputUsed = c.directOutputUsed || c.fxBus1Dest == 1 || c.fxBus2Dest == 1;
    c.lfoPointMods = !lfoPointMods_.empty();
    for (const auto& rack : racks_)
        c.rackNeedsKeyTrack = c.rackNeedsKeyTrack || rack->hasKeyTrackedEntry();
    const VellModule* retrigger = retrigger_.get();
    const VellModule* voicePanel = voicePanel_.get();
    bool modulatesRetrigger = false;
    bool modulatesVoicePanel = false;
    for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k) {
        const VellModule* destination = matrix_->slot(k).destinationModule();
        modulatesRetrigger |= destination == retrigger;
        modulatesVoicePanel |= destination == voicePanel;
    }
    c.modulatesRetrigger = modulatesRetrigger;
    c.modulatesVoicePanel = modulatesVoicePanel;
    c.matrixData = matrix_.get();
    // Publishes a pointer to the member context, which has to be complete by now. processBlock
    // takes it back at its end.
    setCurrentRenderContext(&c);
}

bool NorvaDSP::prepareEffectInput(ProcessData& data, int32_t n)
{
    float* inputs[2] = {};
    const int32_t numInputs =
        data.symbolicSampleSize == kSample32 ? collectChannels(data.inputs, data.numInputs, inputs, 2) : 0;
    float* left = inputBuffers_.get();
    float* right = left + kInputBufferSize;
    const size_t bytes = sizeof(float) * static_cast<size_t>(n);
    if (numInputs > 0)
        std::memcpy(left, inputs[0], bytes);
    else
        std::memset(left, 0, bytes);
    // Limits the right channel to what the host gave. With one input, the index becomes 0 and both
    // sides carry the same signal; with none it becomes -1 and the right side is zeroed.
    const int32_t r = std::min(rightInputChannel_, numInputs - 1);
    if (r >= 0 && r < numInputs)
        std::memcpy(right, inputs[r], bytes);
    else
        std::memset(right, 0, bytes);
    for (int32_t i = 0; i < numInputs; ++i) {
        float peak = meters_[static_cast<size_t>(2 + i)];
        // Peaks are taken from the host's samples, before the clamp below, so input above full
        // scale still shows. They start from the meter that processBlock has already let fall.
        for (int32_t s = 0; s < n; ++s)
            peak = std::max(peak, std::fabs(inputs[i][s]));
        meters_[static_cast<size_t>(2 + i)] = peak;
    }
    const NoiseOscState* noise = oscillator(OscState::kNoiseSlot).noise();
    usesAudioInput_ = noise && noise->usesInput &&
                      oscillator(OscState::kNoiseSlot).param(OscState::kParamEnable).plain != 0.0;
    // Clamping and upsampling are needed just for an enabled noise slot that listens to the input,
    // so other blocks skip that cost.
    if (!usesAudioInput_)
        return numInputs > 0;
    for (float* buffer : {left, right})
        for (int32_t s = 0; s < n; ++s)
            buffer[s] = std::clamp(buffer[s], -1.0f, 1.0f);
    // Four areas share one allocation of at least six times kInputBufferSize: left, right, then
    // two upsampled channels, each twice as long because they hold two samples per input sample.
    float* upLeft = inputBuffers_.get() + 2 * static_cast<size_t>(kInputBufferSize);
    float* upRight = upLeft + 2 * static_cast<size_t>(kInputBufferSize);
    upsamplers_[0].process(upLeft, left, n);
    upsamplers_[1].process(upRight, right, n);
    return numInputs > 0;
}

// --- the sample loop --------------------------------------------------------------------------------

void NorvaDSP::dispatchPendingAt(int32_t s, ProcessData& data)
{
    // Makes the usual sample cheap: the list is not touched until the earliest known event is due.
    if (s < nextPendingOffset_)
        return;
    EventRefList& pending = eventPool_->pendingEvents;
    auto cursor = static_cast<size_t>(pendingCursor_);
    // Steps over leading entries that are empty or lie in the past, including dispatched ones,
    // which carry -1. The cursor stops at the first event still to come, so later samples do not
    // walk these again.
    while (cursor < pending.size() && (!pending[cursor] || pending[cursor]->event.sampleOffset < s))
        ++cursor;
    pendingCursor_ = static_cast<int32_t>(cursor);
    int32_t next = INT32_MAX;
    // The list is not sorted, so all the rest is searched: with offsets 10, 4, 10 at sample 4, the
    // middle event is dispatched and next becomes 10. The size is read anew each time, so an event
    // appended by a handler is seen too.
    for (size_t i = cursor; i < pending.size(); ++i) {
        PoolEvent* node = pending[i].get();
        if (!node)
            continue;
        const int32_t offset = node->event.sampleOffset;
        if (offset == s)
            dispatchPendingEvent(*node, data);
        else if (offset > s)
            next = std::min(next, offset);
    }
    nextPendingOffset_ = next;
}

void NorvaDSP::dispatchPendingEvent(PoolEvent& node, ProcessData& data)
{
    Event& e = node.event;
    switch (e.type) {
    case Event::kNoteOnEvent:
    case Event::kNoteOffEvent: {
        handleNoteEvent(e);
        const bool on = e.type == Event::kNoteOnEvent;
        if ((e.flags & kEventFlagToMidiOutput) != 0)
            queueMidiOutputDisplay(on ? e.noteOn.pitch : e.noteOff.pitch, on ? 1 : 0);
        break;
    }
    case Event::kNoteExpressionValueEvent:
        handleNoteExpression(e);
        break;
    case Event::kPolyPressureEvent:
        handlePolyPressure(e);
        break;
    case kControllerChangeEvent:
        handleControllerEvent(e);
        break;
    default:
        break;
    }
    // The engine handles the event before the host gets it. It is forwarded just when it carries
    // the output flag and the mode is kMidiOutSynth.
    if (data.outputEvents && (e.flags & kEventFlagToMidiOutput) != 0 && midiOutMode_ == kMidiOutSynth)
        sendToHostOutput(e, data.outputEvents);
    // Marks the event as done. The cursor passes over it, no later sample matches it, and
    // keepDeferredEvents releases it at the block's end.
    e.sampleOffset = -1;
}

void NorvaDSP::sendToHostOutput(const Event& event, IEventList* list)
{
    // The bus number is changed on a copy, so the caller's event, which may still sit in the
    // pending list, stays as it was.
    Event copy = event;
    copy.busIndex = 0;
    if (mpeActive_)
        mpeNoteOutput_->send(copy, list);
    else
        midiNoteOutput_.send(copy, list);
}

void NorvaDSP::shiftMpeReleasePositions(double delta)
{
    mpeNoteOutput_->shiftReleasePositions(delta);
}

void NorvaDSP::HostEventOutput::sendEvent(const Event& event)
{
    if (list)
        dsp_.sendToHostOutput(event, list);
}

void NorvaDSP::EngineEventReceiver::receive(PoolEventRef&& event)
{
    if (!event)
        return;
    // Read before the event is moved into the list, because the reference may be empty afterwards.
    const int32_t offset = event->event.sampleOffset;
    if (!dsp_.eventPool_->pendingEvents.append(std::move(event))) {
        event.reset();
        ++dsp_.droppedEvents_;
        return;
    }
    // Without this, an event earlier than the known next one would be missed by the early return
    // in dispatchPendingAt.
    dsp_.nextPendingOffset_ = std::min(dsp_.nextPendingOffset_, offset);
}

bool NorvaDSP::addPendingEvent(const Event& event)
{
    // Both ways of losing an event are counted in droppedEvents_: an exhausted pool here, a list
    // that cannot take the event in receive().
    PoolEventRef ref = eventPool_->allocate(event);
    if (!ref) {
        ++droppedEvents_;
        return false;
    }
    engineReceiver_.receive(std::move(ref));
    return true;
}

// --- block end ---------------------------------------------------------------------------------------

void NorvaDSP::sendOutputParameterChanges(IParameterChanges* changes)
{
    // Without a change list nothing is cleared, so the entries wait for a block that has one.
    if (!changes)
        return;
    size_t handled = 0;
    for (; handled < hostOutput_.size(); ++handled) {
        HostParamEntry* entry = hostOutput_[handled];
        if (!entry->changed)
            continue;
        int32 index = 0;
        IParamValueQueue* queue = changes->addParameterData(entry->id, index);
        // The host took no queue for this entry. It and the ones after it stay listed and flagged:
        // if the third of five is refused, two are erased and three wait for the next block.
        if (!queue)
            break;
        // A bound entry sends its module's value as it is now, so several changes since it was
        // listed arrive as the last one.
        const double value =
            entry->isBound() ? entry->module->param(entry->paramIndex).normalized : entry->value;
        int32 point = 0;
        queue->addPoint(0, value, point);
        entry->changed = 0;
    }
    hostOutput_.erase(hostOutput_.begin(), hostOutput_.begin() + static_cast<std::ptrdiff_t>(handled));
}

void NorvaDSP::keepDeferredEvents(int32_t n)
{
    EventRefList& pending = eventPool_->pendingEvents;
    size_t kept = 0;
    int32_t next = INT32_MAX;
    for (size_t i = 0; i < pending.size(); ++i) {
        PoolEventRef& ref = pending[i];
        if (!ref)
            continue;
        Event& e = ref->event;
        // An offset of -1 means already dispatched. Events without the deferred flag end with
        // their block even if they were not reached.
        if (e.sampleOffset < 0 || (e.flags & kFlagDeferred) == 0) {
            ref.reset();
            continue;
        }
        // Offsets count from the start of a block, so an event at 700 after a block of 512 samples
        // is due at 188 in the next one.
        e.sampleOffset -= n;
        next = std::min(next, e.sampleOffset);
        // Closes the gaps in place and keeps the order. The test avoids moving a reference onto
        // itself.
        if (kept != i)
            pending[kept] = std::move(ref);
        ++kept;
    }
    pending.truncate(kept);
    pendingCursor_ = 0;
    nextPendingOffset_ = std::max(next, 0);
    // With nothing kept, INT32_MAX makes dispatchPendingAt return at its first test until
    // receive() lowers it.
    if (kept == 0)
        nextPendingOffset_ = INT32_MAX;
}

void NorvaDSP::publishDisplayValues()
{
    status_.activeVoices = soundingVoices();
    status_.projectPosition = projectPosition_;
    const int32_t shown = currentVoiceIndex_.load(std::memory_order_relaxed);
    matrix_->updateDisplayValues(shown);
    // The grains of the display voice while it sounds; idle records once it ended.
    const bool sounding = shown >= 0 && shown < kNumVoices && voices_[static_cast<size_t>(shown)].active;
    // An ended voice reports 0, so an old envelope position does not stay on display.
    for (int32_t e = 0; e < kNumEnvelopes; ++e)
        status_.envelopePositions[static_cast<size_t>(e)].store(
            sounding ? static_cast<double>(voices_[static_cast<size_t>(shown)].envelope(e).elapsed()) : 0.0,
            std::memory_order_relaxed);
    for (size_t i = 0; i < lfoLive_.size(); ++i) {
        // The record is filled in the write slot and published afterwards, so a half-filled state
        // is not handed over.
        LFOLiveState& live = lfoLive_[i].writeSlot();
        if (shown >= 0 && shown < kNumVoices)
            voices_[static_cast<size_t>(shown)].modSources().lfos[i].fillLiveState(live);
        else
            live = LFOLiveState{};
        // Set after the branches, because resetting the record would overwrite it. A voice that
        // has ended still gives its last LFO state, and this flag tells the two cases apart.
        live.sounding = sounding;
        lfoLive_[i].publish();
    }
    for (int32_t i = 0; i < OscState::kNumMainSlots; ++i) {
        OscState& slot = oscillator(i);
        if (slot.slotKind() == OscillatorHolder::kGranularKind && slot.granularState() != nullptr)
            GranularOsc::fillDisplay(*slot.granularState(), sounding);
    }
    for (size_t slot = 0; slot < clipLiveRegionOffsets_.size(); ++slot)
        clipLiveRegionOffsets_[slot].store(clipPlayer_->clip(static_cast<int32_t>(slot)).startOffset,
                                           std::memory_order_relaxed);
    beatPosition_.store(transport_.position, std::memory_order_relaxed);
    const ArpPatternPlayer& pattern = arp_->patternPlayer();
    // A position of -1 stands for no pattern playing, since 0 is a real position at the pattern's
    // start.
    arpPatternPosition_.store(pattern.playingCount() > 0 ? pattern.playbackPosition() : -1.0,
                              std::memory_order_relaxed);
}

int32_t NorvaDSP::soundingVoices() const
{
    // Counts over the whole voice array by each voice's own active flag, not from the
    // activeVoices_ list.
    return static_cast<int32_t>(
        std::count_if(voices_.get(), voices_.get() + kNumVoices, [](const Voice& v) { return v.active; }));
}

// Runs at the start of each poll so that storage the process call draws on is made ready ahead of
// need, outside that call.
void NorvaDSP::prepareAudioThreadStorage()
{
    eventPool_->prepareSpareBlock();
    midiOutputDisplay_.prepareGrowth();
    noteDisplay_.prepareGrowth();
    requestOscillatorBuffers();
    prepareSpectralPriming();
}

void NorvaDSP::setMPEPitchBendRange(int32_t semitones)
{
    mpeBendRange_ = std::clamp(semitones, 0, 96);
    status_.mpePitchBendRange = mpeBendRange_;
    // Hands the clamped range to the audio thread, so 120 arrives as 96. applyMpeSwitch picks it
    // up at the start of the next block it processes, and the range in use stays unchanged until
    // then.
    mpeRequestedRange_.store(mpeBendRange_, std::memory_order_release);
}
