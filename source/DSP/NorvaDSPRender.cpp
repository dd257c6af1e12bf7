// The per-sample render: the voices into four mix streams, decimation to the host rate, latency
// alignment, the effect buses and the main rack, the main and direct outputs, the output tails,
// the metronome click and the advance of the musical position.
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPRenderStages.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSourceIndex.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/DSP/Resampling/InterpolationKernel.h"
#include "source/DSP/Voices/Voice.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>

#include <immintrin.h>

namespace {

constexpr int32_t kRoutingDestFilter = 0;
constexpr int32_t kSourceFirstOscillator = 49;  // A, B, C; then 52 the sub
constexpr int32_t kSourceSub = 52;
constexpr int32_t kSourceFirstFilter = 53;
constexpr float kGainSnap = OutputStage::kGainSnap;
constexpr float kNoiseInputGain = 3.314f;
// Bits of a voice's changed Global values: "Main Tuning" and "Porta Curve" ask for a pitch
// update; "Porta Time" and "Transpose" are kept for the glide pass and voice start.
constexpr uint64_t kPortaTimeBit = uint64_t{1} << NorvaDSP::kParamPortamentoTime;
constexpr uint64_t kPitchDirtyBits =
    (uint64_t{1} << NorvaDSP::kParamMasterTuning) | (uint64_t{1} << NorvaDSP::kParamPortamentoCurve);
constexpr uint64_t kKeptDirtyBits = kPortaTimeBit | (uint64_t{1} << NorvaDSP::kParamTranspose);
constexpr double kLongestGlide = 8.0;       // seconds, at "Porta Time" 1
constexpr double kFastestGlideStep = 0.99;  // a glide faster than this per sample does not run

// One step of an output gain toward its target; the sample uses the value from before.
float stepGain(float& current, float target, float glide)
{
    const float used = current;
    if (current != target) {
        current += (target - current) * glide;
        if (std::fabs(current - target) < kGainSnap)
            current = target;
    }
    return used;
}

void keepPeak(float* meters, int32_t index, float left, float right)
{
    meters[index] = std::max(meters[index], std::fabs(left));
    meters[index + 1] = std::max(meters[index + 1], std::fabs(right));
}

void clearSlot(VoiceSourceSlot& slot)
{
    slot.L[0] = slot.L[1] = slot.R[0] = slot.R[1] = 0.0f;
}

// to += w × x in the low lanes, loaded and stored as one float.
void addScaled(float& to, __m128 w, __m128 x)
{
    _mm_store_ss(&to, _mm_add_ss(_mm_load_ss(&to), _mm_mul_ss(w, x)));
}

// target += weight × source over n sub-samples of both channels. One float at a time: the
// oscillators and filters have just stored the source's values one by one, and a wider load of
// values from two stores cannot take them from the store buffer (it waits for the stores to
// retire; the compiler would pair the loads).
void addWeighted(VoiceSourceSlot& target, const VoiceSourceSlot& source, float weight, int32_t n)
{
    const __m128 w = _mm_set_ss(weight);
    const auto add = [w](float& to, const float& from) { addScaled(to, w, _mm_load_ss(&from)); };
    if (n == 2) {  // unrolled: the loop's own steps cost more than its four additions
        add(target.L[0], source.L[0]);
        add(target.R[0], source.R[0]);
        add(target.L[1], source.L[1]);
        add(target.R[1], source.R[1]);
        return;
    }
    for (int32_t s = 0; s < n; ++s) {
        add(target.L[s], source.L[s]);
        add(target.R[s], source.R[s]);
    }
}

// A source slot's sub-samples as lanes {L0, L1, R0, R1}, loaded one float at a time (as in
// addWeighted).
__m128 loadSlot(const VoiceSourceSlot& slot)
{
    const __m128 left = _mm_unpacklo_ps(_mm_load_ss(&slot.L[0]), _mm_load_ss(&slot.L[1]));
    const __m128 right = _mm_unpacklo_ps(_mm_load_ss(&slot.R[0]), _mm_load_ss(&slot.R[1]));
    return _mm_movelh_ps(left, right);
}

void storeSlot(VoiceSourceSlot& slot, __m128 x)
{
    static_assert(offsetof(VoiceSourceSlot, R) == offsetof(VoiceSourceSlot, L) + 2 * sizeof(float));
    _mm_storeu_ps(&slot.L[0], x);
}

// The two sub-samples of a steady voice's oscillator (the same for both channels, as
// WTOsc::playSteadyPair points at them) as lanes {L0, L1, R0, R1}.
[[gnu::always_inline]] inline __m128 loadPair(const float* pair)
{
    return _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(pair)));
}

// The settled output stage of a steady voice's slot as lanes {L0, L1, R0, R1}: the oscillator's
// level and pan.
[[gnu::always_inline]] inline __m128 settledStage(const WTOsc& o)
{
    // {levelPanLeft, levelPanLeft, levelPanRight, levelPanRight}: the same products.
    const UnisonGain pan = o.panGains();
    const __m128 gains = _mm_castpd_ps(_mm_set_sd(std::bit_cast<double>(pan)));
    return _mm_mul_ps(_mm_unpacklo_ps(gains, gains), _mm_set1_ps(o.levelState()));
}

// The balance of slot k for a voice as its routing slot holds it, and clamped to 0..1.
[[gnu::always_inline]] inline double balanceValue(const Voice& voice, int32_t k)
{
    return voice.modSources().routingSlots[static_cast<size_t>(k)].value(0);
}
[[gnu::always_inline]] inline float balanceOf(const Voice& voice, int32_t k)
{
    return static_cast<float>(std::clamp(balanceValue(voice, k), 0.0, 1.0));
}

// A source's share of the filter inputs by its balance value (lanes {L0, L1, R0, R1}).
[[gnu::always_inline]] inline void feedFilters(__m128& in1, __m128& in2, double value, __m128 x)
{
    if (value == 0.0) {  // all to filter 1, without the clamp and the weights: (1 - 0) x is x
        in1 = _mm_add_ps(in1, x);
        return;
    }
    const auto b = static_cast<float>(std::clamp(value, 0.0, 1.0));
    if (b != 1.0f)
        in1 = _mm_add_ps(in1, _mm_mul_ps(_mm_set1_ps(1.0f - b), x));
    if (b != 0.0f)
        in2 = _mm_add_ps(in2, _mm_mul_ps(_mm_set1_ps(b), x));
}

// The usual routing's main-stream step: the filters pass their inputs, which envelope 1's level
// g scales into the stream (lanes {L0, L1, R0, R1}).
[[gnu::always_inline]] inline __m128 addThroughEnvelope(__m128 stream, float g, __m128 in1, __m128 in2)
{
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_setzero_ps(), in1), in2);
    return _mm_add_ps(stream, _mm_mul_ps(_mm_set1_ps(g), sum));
}

// The matrix source of each oscillator slot's output: A, B, C, noise, sub.
constexpr std::array<int32_t, OscState::kNumSlots> kSlotSources{
    kSourceFirstOscillator, kSourceFirstOscillator + 1, kSourceFirstOscillator + 2, kSourceNoiseOsc,
    kSourceSub};

// stream += scale × the sum of the list's slots over n sub-samples, each sub-sample summed in list
// order.
void addSlotList(MixStream& stream, const VoiceSourceSlots& sources, const RenderContext::SlotList& list,
                 float scale, int32_t n)
{
    if (n == 2) {
        // Both sub-samples in one pass over the list, each summed in list order; one float at a
        // time, as in addWeighted (the slots were just stored float by float).
        __m128 l0 = _mm_setzero_ps(), l1 = l0, r0 = l0, r1 = l0;
        for (int32_t e = 0; e < list.count; ++e) {
            const VoiceSourceSlot& slot = sources[list.slots[static_cast<size_t>(e)]];
            l0 = _mm_add_ss(l0, _mm_load_ss(&slot.L[0]));
            l1 = _mm_add_ss(l1, _mm_load_ss(&slot.L[1]));
            r0 = _mm_add_ss(r0, _mm_load_ss(&slot.R[0]));
            r1 = _mm_add_ss(r1, _mm_load_ss(&slot.R[1]));
        }
        const __m128 w = _mm_set_ss(scale);
        addScaled(stream.L[0], w, l0);
        addScaled(stream.L[1], w, l1);
        addScaled(stream.R[0], w, r0);
        addScaled(stream.R[1], w, r1);
        return;
    }
    for (int32_t s = 0; s < n; ++s) {
        float l = 0.0f, r = 0.0f;
        for (int32_t e = 0; e < list.count; ++e) {
            const VoiceSourceSlot& slot = sources[list.slots[static_cast<size_t>(e)]];
            l += slot.L[s];
            r += slot.R[s];
        }
        stream.L[s] += scale * l;
        stream.R[s] += scale * r;
    }
}

// 12-14 on the usual routing with the sums in registers, lanes {L0, L1, R0, R1}: the same
// additions in the same order as the general walk's, the filters passing their inputs into the
// filter slots and, through envelope 1's level g, into the main stream.
void passUsualRouting(VoiceSourceSlots& sources, MixStream& main, __m128 in1, __m128 in2, float g)
{
    storeSlot(sources[VoiceSourceSlots::kFilter1], in1);
    storeSlot(sources[VoiceSourceSlots::kFilter1 + 1], in2);
    if (g != 0.0f) {
        __m128 m = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(main.L)),
                                reinterpret_cast<const __m64*>(main.R));
        m = addThroughEnvelope(m, g, in1, in2);
        _mm_storel_pi(reinterpret_cast<__m64*>(main.L), m);
        _mm_storeh_pi(reinterpret_cast<__m64*>(main.R), m);
    }
}

}  // namespace

void NorvaDSP::clearMixStreams()
{
    // Aligned stores of zeros: a memset call of this size costs more than the stores.
    static_assert(sizeof(MixStream) == 8 * sizeof(float) && alignof(MixStream) >= 16);
    const __m128 zero = _mm_setzero_ps();
    for (MixStream& stream : mixStreams_) {
        _mm_store_ps(stream.L, zero);
        _mm_store_ps(stream.R, zero);
    }
}

void NorvaDSP::renderSample(RenderContext& c, float* const* out, int32_t numOutputs, int32_t i)
{
    stepAllNotesOffFade();
    // 1-4. Controllers, streams, smoothing list B, the matrix's slot timing.
    smoothControllers();
    clearMixStreams();
    stepSmoothingListB();
    stepParamGlides();
    matrix_->updateSlotTimings(transport_);

    const uint8_t meterFlags = this->meterFlags();
    takeSampleVoices(c, i);                           // 5
    decimateAndAlignStreams(c, i);                    // 6-8
    processEffectRacks(c, meterFlags);                // 9-10
    writeOutputs(c, out, numOutputs, i, meterFlags);  // 11-14
    advancePosition();                                // 15
}

// 5. Voices (rendered ahead in a steady run), or the focus voice's evaluation for global and
// effect destinations.
[[gnu::always_inline]] void NorvaDSP::takeSampleVoices(RenderContext& c, int32_t i)
{
    if (steadyRun_.next < steadyRun_.count) {
        const std::array<float, 4>& ahead = steadyRun_.main[static_cast<size_t>(steadyRun_.next++)];
        MixStream& main = mixStreams_[kMainStream];
        main.L[0] = ahead[0];
        main.L[1] = ahead[1];
        main.R[0] = ahead[2];
        main.R[1] = ahead[3];
    } else if (!activeVoices_.empty()) {
        renderVoices(c, i);
        if (walkAllSteady_ && steadyRuns_)
            startSteadyRun(c, i);
    } else if (param(kParamN1Compatibility).plain < 0.5) {
        bool rackAwake = false;
        for (const auto& rack : racks_)
            rackAwake = rackAwake || (rack->entryCount() > 0 && !rack->asleep());
        if (matrix_->sharedDestinationCount() > 0 || (matrix_->effectDestinationCount() > 0 && rackAwake))
            matrix_->evaluateVoiceSample(matrix_->evaluationVoice(), transport_, c.modulatesVoicePanel);
    }
}

// 6-8. Decimation of the used streams to the host rate, the effect variant's input into the main
// stream, and the streams' latency alignment.
[[gnu::always_inline]] void NorvaDSP::decimateAndAlignStreams(const RenderContext& c, int32_t i)
{
    MixStream& main = mixStreams_[kMainStream];
    // 6. Decimation of the used streams.
    if (oversamplingFactor_ != 1) {
        const auto decimate = [this](MixStream& stream, int32_t section) {
            stream.L[0] = decimators_[static_cast<size_t>(section)].process(stream.L[0], stream.L[1]);
            stream.R[0] = decimators_[static_cast<size_t>(section + 1)].process(stream.R[0], stream.R[1]);
        };
        decimate(main, 0);
        if (c.directOutputUsed)
            decimate(mixStreams_[kDirectStream], 2);
        if (c.fxBus1Receives)
            decimate(mixStreams_[kBus1Stream], 4);
        if (c.fxBus2Receives)
            decimate(mixStreams_[kBus2Stream], 6);
    }

    // 7. The effect variant's input joins the main stream before alignment.
    if (isEffect_ && !usesAudioInput_) {
        main.L[0] += inputBuffers_[static_cast<size_t>(i)];
        main.R[0] += inputBuffers_[static_cast<size_t>(kInputBufferSize + i)];
    }

    // 8. Alignment.
    if (streamsDelayed_)
        for (int32_t k = 0; k < kNumMixStreams; ++k)
            latencyDelays_[static_cast<size_t>(k)].process(mixStreams_[static_cast<size_t>(k)].L[0],
                                                           mixStreams_[static_cast<size_t>(k)].R[0]);
}

// 9-10. The buses into their destinations, then the main rack over the main stream.
[[gnu::always_inline]] void NorvaDSP::processEffectRacks(const RenderContext& c, uint8_t meterFlags)
{
    fxContext_.tempo = transport_.tempo;
    fxContext_.beatPosition = transport_.position;
    fxContext_.swungBeatPosition = transport_.swungPosition;

    // 9. Buses: bus 2 first only when it feeds bus 1. A bus that receives nothing and has no
    // effects adds nothing.
    const bool bus1Works = c.fxBus1Receives || racks_[1]->entryCount() > 0;
    const bool bus2Works = c.fxBus2Receives || racks_[2]->entryCount() > 0;
    if (bus1Works || bus2Works) {
        if (c.fxBus2Dest == 2) {
            processBus(2, c.fxBus2Receives, c.fxBus2Dest);
            processBus(1, c.fxBus1Receives, c.fxBus1Dest);
        } else {
            processBus(1, c.fxBus1Receives, c.fxBus1Dest);
            processBus(2, c.fxBus2Receives, c.fxBus2Dest);
        }
    }

    // 10. Main rack.
    MixStream& main = mixStreams_[kMainStream];
    if (racks_[0]->entryCount() > 0)
        racks_[0]->process(&main.L[0], &main.R[0], fxContext_,
                           (meterFlags & kMeterRacks) != 0 ? rackMeters_[0].data() : nullptr);
}

// 11-14. The main output, the direct output with its gain and meter, the output tails and the
// metronome click into element i of the outputs.
[[gnu::always_inline]] void NorvaDSP::writeOutputs(const RenderContext& c, float* const* out,
                                                   int32_t numOutputs, int32_t i, uint8_t meterFlags)
{
    const MixStream& main = mixStreams_[kMainStream];
    const MixStream& direct = mixStreams_[kDirectStream];
    // 11. Main output.
    float* left = out[0];
    float* right = numOutputs > 1 ? out[1] : nullptr;
    left[i] = main.L[0];
    if (right != nullptr)
        right[i] = main.R[0];
    else
        left[i] += main.R[0];

    // 12. Direct output.
    if (c.directOutputUsed) {
        const float g = stepGain(directGain_, directGainTarget_, outputStage_.glide());
        const float gL = g * direct.L[0];
        const float gR = g * direct.R[0];
        if ((meterFlags & kMeterSources) != 0)
            keepPeak(meters_.data(), kMeterDirect, gL, gR);
        const bool ownPair = numOutputs >= directChannel_ + 2;
        float* dL = ownPair ? out[directChannel_] : left;
        float* dR = ownPair ? out[directChannel_ + 1] : right;
        dL[i] += gL;
        (dR != nullptr ? dR : dL)[i] += gR;
    }

    // 13. Output tails.
    tailBuffers_[0].push(left[i]);
    if (right != nullptr)
        tailBuffers_[1].push(right[i]);

    // 14. Metronome click.
    if (MetronomeClick& click = clipPlayer_->metronome; click.running) {
        const float y = click.next(clipPlayer_->clickBeat());
        left[i] += y;
        if (right != nullptr)
            right[i] += y;
    }
}

// 15. Musical position: the swing sampled once per swing step, then the loop wrap.
[[gnu::always_inline]] void NorvaDSP::advancePosition()
{
    TransportState& t = transport_;
    const double p = t.position;
    double q = p + t.beatsPerSample;
    if (std::floor(q * t.swingStepsPerBeat) != std::floor(p * t.swingStepsPerBeat))
        sampleSwing();
    if (t.playing && t.looping && t.loopEnd > p && q + t.beatsPerSample >= t.loopEnd) {
        const double length = t.loopEnd - t.loopStart;
        q -= length;
        t.position = q;
        t.swungPosition = applySwing(t, q);
        midiChain_->transportJumped(false);
        mpeNoteOutput_->shiftReleasePositions(-length);
    } else {
        t.position = q;
        t.swungPosition = applySwing(t, q);
    }
    t.tempoChanged = false;
}

void NorvaDSP::processBus(int32_t bus, bool used, int32_t destination)
{
    FXRack& rack = *racks_[static_cast<size_t>(bus)];
    MixStream& stream = mixStreams_[static_cast<size_t>(kMainStream + 1 + bus)];
    const bool hasEntries = rack.entryCount() > 0;
    if (hasEntries)
        rack.process(&stream.L[0], &stream.R[0], fxContext_,
                     (meterFlags() & kMeterRacks) != 0 ? rackMeters_[static_cast<size_t>(bus)].data()
                                                       : nullptr);
    if (!used && !hasEntries)
        return;
    MixStream& target = destination == 0 ? mixStreams_[kMainStream]
                        : destination == 1
                            ? mixStreams_[kDirectStream]
                            : mixStreams_[static_cast<size_t>(bus == 1 ? kBus2Stream : kBus1Stream)];
    const auto index = static_cast<size_t>(bus - 1);
    const float g = stepGain(busGain_[index], busGainTarget_[index], outputStage_.glide());
    const float gL = g * stream.L[0];
    const float gR = g * stream.R[0];
    if ((meterFlags() & (kMeterSources | kMeterRacks)) != 0)
        keepPeak(meters_.data(), bus == 1 ? kMeterBus1 : kMeterBus2, gL, gR);
    target.L[0] += gL;
    target.R[0] += gR;
}

// The voices of one output sample, stage by stage: the sample's set-up, then per voice in the
// walk's order its steady play or its sources, its filter inputs, its filters and its routes into
// the streams; filters that run side by side for every voice come after the walk. The numbers in
// the comments are the steps of a voice's walk.
void NorvaDSP::renderVoices(RenderContext& c, int32_t i)
{
    const VoiceSampleSetup setup = setUpVoiceSample(c);
    // 2. Glides.
    if (c.glideActive)
        stepGlides(setup.curve);
    bool allSteady = setup.steadyWalk;
    int32_t filterSteps = 0;
    for (int32_t j = 0; j < activeVoices_.size(); ++j) {
        ActiveVoiceEntry& entry = activeVoices_[j];
        const int32_t v = entry.slot;

        // 3. The matrix for this voice; envelope 1's level. It touches no slot object or zone
        // state, which step 1 reads.
        const float g = matrix_->evaluateVoiceSample(v, transport_, c.modulatesVoicePanel);

        // 7. The oscillators' gain.
        const double amp = globalVoiceValue(v, kParamVoiceAmp);
        const auto gain =
            static_cast<float>(entry.voice->modSources().expression.getExpression(0) * 4.0 * amp);

        // 5. On a steady walk the pitch goes first: no retrigger runs, and step 1 only reads slot
        // objects and zone states, which the update leaves as they are.
        if (setup.steadyWalk)
            updatePitchWhenDue(c, setup, entry);

        const bool steady = setup.steadyWalk && playSteadyVoice(c, setup, entry, g, gain);
        allSteady = allSteady && steady;
        if (!steady) {
            const uint32_t playing = playVoiceSources(c, setup, entry, gain, i);
            // 12. Filter inputs by each source's balance (the sources that do not play silent).
            for (uint32_t silent = setup.enabledSlots & ~playing; silent != 0; silent &= silent - 1)
                clearSlot(sources_[__builtin_ctz(silent)]);
            if (setup.usualRouting) {
                mixUsualRouting(setup, *entry.voice, playing, g);
            } else {
                feedVoiceFilters(setup, *entry.voice, playing);
                if (setup.filtersSideBySide) {
                    keepVoiceFilterStep(entry, j, g, filterSteps++);  // 13 and 14 after the walk
                } else {
                    renderVoiceFilters(c, setup, *entry.voice, j, v);  // 13
                    mixVoiceRoutes(c, setup, v, g);                    // 14
                }
            }
        }

        // 15. Of the Global changes only "Porta Time" and "Transpose" wait for later samples.
        globalVoiceValues_[static_cast<size_t>(v)].changedMask &= kKeptDirtyBits;
    }

    if (filterSteps > 0) {
        const std::span<VoiceFilterStep> steps(voiceFilterSteps_.data(), static_cast<size_t>(filterSteps));
        renderFiltersSideBySide(c, setup, steps);  // 13 for every voice at once
        // 14 for each voice in the walk's order, from its slots.
        for (const VoiceFilterStep& kept : steps) {
            for (int32_t k = 0; k < VoiceSourceSlots::kCount; ++k)
                storeSlot(sources_[k], _mm_loadu_ps(kept.slots[static_cast<size_t>(k)].data()));
            mixVoiceRoutes(c, setup, kept.slot, kept.g);
        }
    }

    processPendingReleases();
    walkAllSteady_ = allSteady && !c.modulatesVoicePanel;
}

// What every voice of the sample shares: the source slots cleared, the pitch bend, the routing
// lists in use, the slots in render order and which of them feed the filters or a matrix source,
// and the walk the voices take.
[[gnu::always_inline]] VoiceSampleSetup NorvaDSP::setUpVoiceSample(const RenderContext& c)
{
    VoiceSampleSetup s;
    s.n = std::clamp(c.subOversampling, 1, 2);
    for (VoiceSourceSlot& slot : sources_.slots)
        clearSlot(slot);

    // The pitch bend of this sample, in semitones.
    const double x = matrix_->automationValue(1) - (matrix_->automationBipolar(1) ? 0.5 : 0.0) + pitchBend_;
    s.bend = x >= 0.5 ? (2.0 * x - 1.0) * param(kParamBendRangeUp).plain
                      : (1.0 - 2.0 * x) * param(kParamBendRangeDn).plain;
    s.usedSources = matrix_->usedSources();
    s.meters = (meterFlags() & kMeterSources) != 0;
    s.firstFilter = c.filter2IntoFilter1 ? 1 : 0;
    s.curve = glideCurveIndex();

    using S = VoiceSampleSetup;
    uint32_t routes =
        (c.mainViaEnv.count > 0 ? S::kMainViaEnv : 0u) | (c.directViaEnv.count > 0 ? S::kDirectViaEnv : 0u) |
        (c.mainDirect.count > 0 ? S::kMainDirect : 0u) | (c.directDirect.count > 0 ? S::kDirectDirect : 0u);
    for (uint32_t b = 0; b < 2; ++b) {
        routes |= busListsViaEnv_[b].count > 0 ? S::kBusViaEnv << b : 0u;
        routes |= busLists_[b].count > 0 ? S::kBusDirect << b : 0u;
    }
    s.routes = routes;

    s.enabledSlots = c.enabledMask & ((1u << OscState::kNumSlots) - 1);
    // Disabled filters unmetered and not in series leave their inputs as they are.
    s.filterWork = (c.filterMask & 3u) != 0 || s.meters || c.filtersInSeries;
    // The enabled slots in render order: noise and sub first (the main oscillators' warps read
    // them), then the main oscillators in their order.
    for (int32_t k : {OscState::kNoiseSlot, OscState::kSubSlot, oscillatorOrder_[0], oscillatorOrder_[1],
                      oscillatorOrder_[2]})
        if (((s.enabledSlots >> k) & 1u) != 0)
            s.renderOrder[static_cast<size_t>(s.renderCount++)] = k;
    // The enabled slots that feed the filters, and the slots whose output the matrix reads as a
    // source (the noise always) with that source.
    for (uint32_t left = s.enabledSlots; left != 0; left &= left - 1) {
        const int32_t k = __builtin_ctz(left);
        s.filterFed |= routingDest_[static_cast<size_t>(k)] == kRoutingDestFilter ? 1u << k : 0u;
    }
    s.reported = 1u << OscState::kNoiseSlot;
    for (int32_t k = 0; k < OscState::kNumSlots; ++k)
        s.reported |= ((s.usedSources >> kSlotSources[static_cast<size_t>(k)]) & 1u) != 0 ? 1u << k : 0u;
    // The usual routing at two sub-samples: the filters do nothing (off, unmetered, not in series)
    // and only the list to "Main" through envelope 1 reaches a stream, holding the two filters.
    s.usualRouting = s.n == 2 && !s.filterWork && routes == S::kMainViaEnv && c.mainViaEnv.count == 2 &&
                     c.mainViaEnv.slots[0] == VoiceSourceSlots::kFilter1 &&
                     c.mainViaEnv.slots[1] == VoiceSourceSlots::kFilter1 + 1;
    // The filters of every voice run side by side after all voices' sources (step 13 for all, then
    // step 14 for each voice in its order, from the voice's slots kept); the meters take the peaks
    // of their outputs. A lone voice runs its filters in its own walk: it has no lanes to share and
    // saves keeping its slots.
    s.filtersSideBySide = s.filterWork && activeVoices_.size() > 1;
    s.noiseTakesInput = isEffect_ && usesAudioInput_;
    // Steady voices skip the full walk only on the usual routing and while nothing of this sample
    // asks every voice for work of its own (glides, retriggers, the input into the noise slot).
    s.steadyWalk = s.usualRouting && !c.glideActive && !c.modulatesRetrigger && !s.noiseTakesInput;
    // The slots a steady voice may play: fed to the filters, read by no matrix source.
    s.steadySlots = s.filterFed & ~s.reported;
    // The voices with a pitch update due, as the sample begins: an update clears only its own
    // voice's bit.
    s.pitchDue = c.glideActive ? ~uint64_t{0} : voiceUpdateMask_ | c.pitchUpdateMask;
    return s;
}

// 5. Pitch, when the voice has an update due or a Global value its pitch reads changed.
[[gnu::always_inline]] void NorvaDSP::updatePitchWhenDue(RenderContext& c, const VoiceSampleSetup& s,
                                                         const ActiveVoiceEntry& entry)
{
    const int32_t v = entry.slot;
    const uint64_t bit = uint64_t{1} << v;
    if ((s.pitchDue & bit) == 0 &&
        (globalVoiceValues_[static_cast<size_t>(v)].changedMask & kPitchDirtyBits) == 0)
        return;
    Voice::PitchUpdate update;
    update.mask = c.enabledMask;
    update.trackedMask = c.keytrackMask;
    update.bend = s.bend;
    update.base = (std::clamp(globalVoiceValue(v, kParamMasterTuning), 0.0, 1.0) - 0.5) * 128.0;
    update.curve = s.curve;
    entry.voice->updatePitches(update);
    voiceUpdateMask_ &= ~bit;
    c.pitchUpdateMask &= ~static_cast<uint32_t>(bit);
}

// 6. The focus voice's key steers the key-tracked effects.
[[gnu::always_inline]] void NorvaDSP::steerKeyTrackedEffects(const RenderContext& c,
                                                             const ActiveVoiceEntry& entry)
{
    if (c.rackNeedsKeyTrack && &entry == focus_) {
        const double key = entry.voice->keyTrackValue();
        for (const auto& rack : racks_)
            if (rack->keyTrackValue() != key)
                rack->setKeyTrackValue(key);
    }
}

// Steps 1, 4 and 6-14 of a voice its record names settled, when nothing they read changed: the
// same slots enabled (slot objects and zone states change only where the voice forgets the
// record), the record's gain and no change to what the output stage reads. The oscillator plays on
// steadily (see WTOsc::playSteadyPair) or renders as in step 10, and its sub-samples are scaled as
// the settled output stage scales them into the slot; then 12-14 on the usual routing (a steady
// walk is on it) with the slot's values still in the register. False, with nothing the full walk
// reads changed, otherwise.
[[gnu::always_inline]] bool NorvaDSP::playSteadyVoice(RenderContext& c, const VoiceSampleSetup& s,
                                                      const ActiveVoiceEntry& entry, float g, float gain)
{
    const Voice& voice = *entry.voice;
    const SteadyVoice& record = voice.steady;
    WTOsc* const o = record.oscillator;
    if (o == nullptr || record.enabled != s.enabledSlots || ((s.steadySlots >> record.slot) & 1u) == 0 ||
        std::bit_cast<uint32_t>(gain) != record.gainBits)
        return false;
    VoiceSourceSlot& slot = sources_[record.slot];
    __m128 x;  // lanes {L0, L1, R0, R1}
    if (const float* pair = o->playSteadyPair()) {
        x = loadPair(pair);
    } else {
        // The oscillator's own render (unison, glides, a changed block), then the settled stage.
        if (!o->levelPanParamsUnchanged())
            return false;
        o->render(c, slot.channels, sources_);
        x = loadSlot(slot);
    }
    x = _mm_mul_ps(x, settledStage(*o));
    storeSlot(slot, x);

    steerKeyTrackedEffects(c, entry);
    const int32_t k = record.slot;
    for (uint32_t silent = s.enabledSlots & ~(1u << k); silent != 0; silent &= silent - 1)
        clearSlot(sources_[__builtin_ctz(silent)]);
    __m128 in1 = _mm_setzero_ps();
    __m128 in2 = in1;
    feedFilters(in1, in2, balanceValue(voice, k), x);  // a steady slot feeds the filters
    passUsualRouting(sources_, mixStreams_[kMainStream], in1, in2, g);
    return true;
}

// The full walk of a voice's sources (steps 1 and 4-11): zone states, retriggers, pitch, the
// oscillators in render order and their output stages; answers the slots that play. Leaves the
// voice a steady record for the next samples when one main slot plays alone and has settled.
[[gnu::always_inline]] uint32_t NorvaDSP::playVoiceSources(RenderContext& c, const VoiceSampleSetup& s,
                                                           const ActiveVoiceEntry& entry, float gain,
                                                           int32_t i)
{
    Voice& voice = *entry.voice;
    const int32_t v = entry.slot;
    // 1. Zone states as two slot masks: the slots that render (enabled, with an object, not
    // outside their zone) and those of them that play.
    std::array<Oscillator*, OscState::kNumSlots> objects{};
    uint32_t rendered = 0;
    uint32_t playing = 0;
    for (int32_t k = 0; k < OscState::kNumSlots; ++k) {
        if (((s.enabledSlots >> k) & 1u) == 0)
            continue;
        Oscillator* o = voice.slotObject(k);
        objects[static_cast<size_t>(k)] = o;
        if (o == nullptr)
            continue;
        rendered |= o->zoneState != Oscillator::kZoneOutside ? 1u << k : 0u;
        playing |= o->zoneState == Oscillator::kZonePlays ? 1u << k : 0u;
    }

    // 4. Retriggers.
    if (c.modulatesRetrigger) {
        const uint32_t mask = voice.modSources().retrigger.collectRisingEdges();
        if (mask != 0)
            voice.retrigger(mask, false);
    }

    // 5. Pitch (on a steady walk it went first).
    if (!s.steadyWalk)
        updatePitchWhenDue(c, s, entry);

    steerKeyTrackedEffects(c, entry);

    // 7. The noise slot's gain, and its input in the effect variant.
    float noiseGain = gain;
    if (s.noiseTakesInput && ((c.enabledMask >> OscState::kNoiseSlot) & 1u) != 0) {
        const float* upLeft = inputBuffers_.get() + 2 * static_cast<size_t>(kInputBufferSize);
        const float* upRight = upLeft + 2 * static_cast<size_t>(kInputBufferSize);
        VoiceSourceSlot& noise = sources_[VoiceSourceSlots::kNoise];
        noise.L[0] = upLeft[2 * i];
        noise.L[1] = upLeft[2 * i + 1];
        noise.R[0] = upRight[2 * i];
        noise.R[1] = upRight[2 * i + 1];
        noiseGain = gain * kNoiseInputGain;
    }

    // 9-10. The oscillators in render order.
    const uint32_t renders = rendered & ~(s.noiseTakesInput ? 1u << OscState::kNoiseSlot : 0u);
    for (int32_t r = 0; r < s.renderCount; ++r) {
        const int32_t k = s.renderOrder[static_cast<size_t>(r)];
        if (((renders >> k) & 1u) != 0)
            objects[static_cast<size_t>(k)]->render(c, sources_[k].channels, sources_);
    }

    // 11. Output stages (each slot's stage touches only its own slot, source and meter).
    for (uint32_t left = playing; left != 0; left &= left - 1) {
        const int32_t k = __builtin_ctz(left);
        VoiceSourceSlot& slot = sources_[k];
        if (((s.reported >> k) & 1u) != 0)
            matrix_->setSourceValue((slot.L[0] + 1.0) * 0.5, kSlotSources[static_cast<size_t>(k)], v);
        objects[static_cast<size_t>(k)]->applyLevelPan(s.n, k == OscState::kNoiseSlot ? noiseGain : gain,
                                                       slot.L, slot.R);
        if (s.meters)
            keepPeak(meters_.data(), kMeterSourceBase + 2 * k, slot.L[0], slot.R[0]);
    }

    // The record for the next samples: steady when one main slot plays alone, holds a wavetable
    // oscillator and has settled its level and pan.
    voice.steady.forget();
    if (s.steadyWalk && rendered == playing && std::has_single_bit(playing)) {
        const int32_t alone = __builtin_ctz(playing);
        WTOsc* wt =
            alone < OscState::kNoiseSlot ? voice.holders[static_cast<size_t>(alone)].wavetable() : nullptr;
        if (wt != nullptr && ((s.steadySlots >> alone) & 1u) != 0 &&
            objects[static_cast<size_t>(alone)] == wt && wt->levelPanSettled(gain))
            voice.steady = {wt, alone, s.enabledSlots, std::bit_cast<uint32_t>(gain)};
    }
    return playing;
}

// 12-14 on the usual routing: the playing slots that feed the filters summed in registers by
// their balance, the filters passing their inputs (see passUsualRouting).
[[gnu::always_inline]] void NorvaDSP::mixUsualRouting(const VoiceSampleSetup& s, const Voice& voice,
                                                      uint32_t playing, float g)
{
    __m128 in1 = _mm_setzero_ps();
    __m128 in2 = in1;
    for (uint32_t fed = playing & s.filterFed; fed != 0; fed &= fed - 1) {
        const int32_t k = __builtin_ctz(fed);
        feedFilters(in1, in2, balanceValue(voice, k), loadSlot(sources_[k]));
    }
    passUsualRouting(sources_, mixStreams_[kMainStream], in1, in2, g);
}

// 12. The filter slots take the playing slots that feed them, weighted by each slot's balance.
[[gnu::always_inline]] void NorvaDSP::feedVoiceFilters(const VoiceSampleSetup& s, const Voice& voice,
                                                       uint32_t playing)
{
    VoiceSourceSlot& filter1 = sources_[VoiceSourceSlots::kFilter1];
    VoiceSourceSlot& filter2 = sources_[VoiceSourceSlots::kFilter1 + 1];
    clearSlot(filter1);
    clearSlot(filter2);
    for (uint32_t fed = playing & s.filterFed; fed != 0; fed &= fed - 1) {
        const int32_t k = __builtin_ctz(fed);
        const VoiceSourceSlot& slot = sources_[k];
        const float b = balanceOf(voice, k);
        if (b != 1.0f)
            addWeighted(filter1, slot, 1.0f - b, s.n);
        if (b != 0.0f)
            addWeighted(filter2, slot, b, s.n);
    }
}

// Keeps the voice's slots with its filter inputs for the filters side by side after the walk.
[[gnu::always_inline]] void NorvaDSP::keepVoiceFilterStep(const ActiveVoiceEntry& entry, int32_t walkIndex,
                                                          float g, int32_t step)
{
    VoiceFilterStep& kept = voiceFilterSteps_[static_cast<size_t>(step)];
    kept.voice = entry.voice;
    kept.walkIndex = walkIndex;
    kept.slot = entry.slot;
    kept.g = g;
    for (int32_t k = 0; k < VoiceSourceSlots::kCount; ++k)
        _mm_storeu_ps(kept.slots[static_cast<size_t>(k)].data(), loadSlot(sources_[k]));
}

// The first voice's filter input (ring 2 f) or output (2 f + 1) into the filter scopes.
[[gnu::always_inline]] void NorvaDSP::writeScope(int32_t ring, const float* left, const float* right,
                                                 int32_t n)
{
    auto& samples = scopes_[static_cast<size_t>(ring)];
    std::atomic<int32_t>& next = scopePositions_[static_cast<size_t>(ring)];
    int32_t pos = next.load(std::memory_order_relaxed);
    for (int32_t s = 0; s < n; ++s) {
        samples[static_cast<size_t>(pos)] = left[s] + right[s];
        pos = (pos + 1) & (kScopeSize - 1);
    }
    next.store(pos, std::memory_order_relaxed);
}

// 13. One voice's filters: the first one, then the other (a disabled filter passes its input);
// the first feeds the other when they run in series. The walk's first voice writes the scopes.
[[gnu::always_inline]] void NorvaDSP::renderVoiceFilters(const RenderContext& c, const VoiceSampleSetup& s,
                                                         Voice& voice, int32_t j, int32_t v)
{
    for (int32_t step = 0; step < kNumFilters && s.filterWork; ++step) {
        const int32_t f = step == 0 ? s.firstFilter : 1 - s.firstFilter;
        VoiceSourceSlot& slot = sources_[VoiceSourceSlots::kFilter1 + f];
        if (((c.filterMask >> f) & 1u) != 0) {
            if (j == 0) {
                scopeKeyTrack_.store(voice.keyTrackValue(), std::memory_order_relaxed);
                writeScope(2 * f, slot.L, slot.R, s.n);
            }
            voice.renderFilter(f, slot.L, slot.R, s.n);
            if (((s.usedSources >> (kSourceFirstFilter + f)) & 1u) != 0)
                matrix_->setSourceValue((slot.L[0] + 1.0) * 0.5, kSourceFirstFilter + f, v);
            if (j == 0)
                writeScope(2 * f + 1, slot.L, slot.R, s.n);
        }
        if (s.meters)
            keepPeak(meters_.data(), kMeterSourceBase + 2 * (OscState::kNumSlots + f), slot.L[0], slot.R[0]);
        if (step == 0 && c.filtersInSeries)
            addWeighted(sources_[VoiceSourceSlots::kFilter1 + 1 - f], slot, 1.0f, s.n);
    }
}

// 13 side by side: each filter for every kept voice at once, as each voice's walk would run it.
[[gnu::always_inline]] void NorvaDSP::renderFiltersSideBySide(const RenderContext& c,
                                                              const VoiceSampleSetup& s,
                                                              std::span<VoiceFilterStep> steps)
{
    const int32_t n = s.n;
    for (int32_t step = 0; step < kNumFilters; ++step) {
        const int32_t f = step == 0 ? s.firstFilter : 1 - s.firstFilter;
        const auto k = static_cast<size_t>(VoiceSourceSlots::kFilter1 + f);
        if (((c.filterMask >> f) & 1u) != 0) {
            for (VoiceFilterStep& kept : steps) {
                float* const in = kept.slots[k].data();  // L at in, R at in + 2
                if (kept.walkIndex == 0) {
                    scopeKeyTrack_.store(kept.voice->keyTrackValue(), std::memory_order_relaxed);
                    writeScope(2 * f, in, in + 2, n);
                }
                if (VellFilter* filter = kept.voice->filterToRender(f))
                    voiceFilterLanes_.add(*filter, kept.voice->filterValues(f), in, in + 2, n);
            }
            voiceFilterLanes_.run();
            for (VoiceFilterStep& kept : steps) {
                const float* const out = kept.slots[k].data();
                if (kept.voice->filter(f) != nullptr)
                    kept.voice->keepFilterOutput(f, out, out + 2, n);
                if (((s.usedSources >> (kSourceFirstFilter + f)) & 1u) != 0)
                    matrix_->setSourceValue((out[0] + 1.0) * 0.5, kSourceFirstFilter + f, kept.slot);
                if (kept.walkIndex == 0)
                    writeScope(2 * f + 1, out, out + 2, n);
            }
        }
        if (s.meters)
            for (const VoiceFilterStep& kept : steps)
                keepPeak(meters_.data(), kMeterSourceBase + 2 * (OscState::kNumSlots + f), kept.slots[k][0],
                         kept.slots[k][2]);
        if (step == 0 && c.filtersInSeries) {
            const auto other = static_cast<size_t>(VoiceSourceSlots::kFilter1 + 1 - f);
            for (VoiceFilterStep& kept : steps)
                for (int32_t sub = 0; sub < n; ++sub)
                    for (const int32_t at : {sub, 2 + sub})  // L, then R
                        kept.slots[other][static_cast<size_t>(at)] +=
                            1.0f * kept.slots[k][static_cast<size_t>(at)];
        }
    }
}

// 14. One voice's sources and filter outputs into the mix streams by the sample's routing lists;
// g is envelope 1's level. Through envelope 1 first, then the unweighted routes (the order of the
// additions).
void NorvaDSP::mixVoiceRoutes(const RenderContext& c, const VoiceSampleSetup& s, int32_t v, float g)
{
    using S = VoiceSampleSetup;
    const uint32_t routes = s.routes;
    const auto addList = [this, n = s.n](MixStream& stream, const RenderContext::SlotList& list,
                                         float scale) { addSlotList(stream, sources_, list, scale, n); };
    // Each send weighted by the cube of its level for this voice; the weighted sum is scaled.
    const auto addSends = [this, v, n = s.n](MixStream& stream, const SendList& list, float scale) {
        std::array<float, RenderContext::kMaxRoutedSlots> weights;
        for (int32_t e = 0; e < list.count; ++e) {
            const int32_t flat = list.entries[static_cast<size_t>(e)].destination;
            const double w = std::clamp(
                flat >= 0 && flat < matrix_->flatCount() ? matrix_->modulatedValue(v, flat) : 0.0, 0.0, 1.0);
            weights[static_cast<size_t>(e)] = static_cast<float>(w * w * w);
        }
        for (int32_t sub = 0; sub < n; ++sub) {
            float l = 0.0f, r = 0.0f;
            for (int32_t e = 0; e < list.count; ++e) {
                const VoiceSourceSlot& slot = sources_[list.entries[static_cast<size_t>(e)].slot];
                l += weights[static_cast<size_t>(e)] * slot.L[sub];
                r += weights[static_cast<size_t>(e)] * slot.R[sub];
            }
            stream.L[sub] += scale * l;
            stream.R[sub] += scale * r;
        }
    };
    // Only the list to "Main" through envelope 1 holds entries (the init routing).
    if (routes == S::kMainViaEnv) {
        if (g != 0.0f)
            addList(mixStreams_[kMainStream], c.mainViaEnv, g);
        return;
    }
    if (g != 0.0f && (routes & S::kViaEnvelopeRoutes) != 0) {
        if ((routes & S::kMainViaEnv) != 0)
            addList(mixStreams_[kMainStream], c.mainViaEnv, g);
        if ((routes & S::kDirectViaEnv) != 0)
            addList(mixStreams_[kDirectStream], c.directViaEnv, g);
        for (size_t b = 0; b < 2; ++b)
            if (((routes >> b) & S::kBusViaEnv) != 0)
                addSends(mixStreams_[kBus1Stream + b], busListsViaEnv_[b], g);
    }
    if ((routes & S::kMainDirect) != 0)
        addList(mixStreams_[kMainStream], c.mainDirect, 1.0f);
    if ((routes & S::kDirectDirect) != 0)
        addList(mixStreams_[kDirectStream], c.directDirect, 1.0f);
    for (size_t b = 0; b < 2; ++b)
        if (((routes >> b) & S::kBusDirect) != 0)
            addSends(mixStreams_[kBus1Stream + b], busLists_[b], 1.0f);
}

int32_t NorvaDSP::quietSamplesAfter(int32_t i) const
{
    int64_t count = std::min(kMaxSteadyRun, steadyRunEnd_ - 1 - i);
    if (count < 1 || !automated_.empty() || controllerTouchedAny_ != 0 || !deferredList1_.empty() ||
        !deferredList2_.empty() || !paramGlides_.empty() || !matrix_->slotTimingsIdle() ||
        transport_.tempoChanged)
        return 0;
    // Events: the next pending one and the next step of the MIDI chain that may do something.
    count = std::min(count, int64_t{nextPendingOffset_} - 1 - i);
    count = std::min(count, int64_t{midiChain_->chainIdleUntil()} - 1 - i);
    // A loop wrap tells the chain of the jump: the run ends well before the sample that wraps.
    const TransportState& t = transport_;
    if (t.playing && t.looping && t.loopEnd > t.position) {
        const double room = (t.loopEnd - t.position) / t.beatsPerSample - 3.0;
        count = room < 1.0 ? 0 : std::min(count, static_cast<int64_t>(std::min(room, 64.0)));
    }
    return static_cast<int32_t>(std::max<int64_t>(count, 0));
}

void NorvaDSP::startSteadyRun(RenderContext& c, int32_t i)
{
    const int32_t count = steadyRunLength(c, i);
    if (count < 2)
        return;
    // Voice by voice, each of its samples as the steady walk renders it; every sample's stream
    // sums the voices in the walk's order.
    const __m128 zero = _mm_setzero_ps();
    for (int32_t k = 0; k < count; ++k)
        _mm_store_ps(steadyRun_.main[static_cast<size_t>(k)].data(), zero);
    float* const pairs = steadyRun_.pairs[0].data();
    const auto pairsAhead = [this](int32_t s) {
        return _mm_load_ps(steadyRun_.pairs[static_cast<size_t>(s)].data());
    };
    // Quiet voices next to each other whose runs read in the pack are read together, then mixed in
    // order; a voice that does not join plays its run on its own.
    LanePack& pack = steadyRun_.pack;
    const InterpolationKernel& kernel = InterpolationKernel::instance();
    std::array<int32_t, LanePack::kMaxLanes> firsts{};
    const int32_t voices = activeVoices_.size();
    for (int32_t j = 0; j < voices;) {
        pack.clear();
        const int32_t start = j;
        int32_t end = j;
        for (; end < voices; ++end) {
            if (!matrix_->voiceRunsQuietly(activeVoices_[end].slot))
                break;
            const int32_t first = activeVoices_[end].voice->steady.oscillator->joinPack(pack);
            if (first < 0)
                break;
            firsts[static_cast<size_t>(end - start)] = first;
        }
        if (end == j) {
            playSteadyRunAlone(c, activeVoices_[j++], count);
            continue;
        }
        pack.read(kernel, count);
        for (; j < end; ++j) {
            const ActiveVoiceEntry& entry = activeVoices_[j];
            const int32_t first = firsts[static_cast<size_t>(j - start)];
            matrix_->evaluateQuietVoiceRun(entry.slot, count, steadyRun_.levels.data());
            if (entry.voice->steady.oscillator->leavePack(pack, first, count, pairs)) {
                mixSteadyRunVoice(entry, false, count, pairsAhead);
                continue;
            }
            // A lone voice's two sub-samples are both channels'.
            mixSteadyRunVoice(entry, false, count, [&](int32_t s) {
                const auto& read = pack.reads[static_cast<size_t>(s)];
                const __m128 pair =
                    _mm_unpacklo_ps(_mm_load_ss(&read[0][first]), _mm_load_ss(&read[1][first]));
                return _mm_movelh_ps(pair, pair);
            });
        }
    }
    steadyRun_.count = count;
    steadyRun_.next = 0;
    steadyRun_.samples += static_cast<uint64_t>(count);
}

// The samples a steady run may render after sample i, 0 when none. Every voice goes on as the
// steady walk just took it: its record's checks, its gain and its level and pan read only what
// the quiet samples leave as it is, and the walk has just taken every pitch update due. What may
// still move is checked here: connections to evaluate (none, or only those that move the voice's
// own fine pitch), envelope 1 taking a change or ending.
[[gnu::always_inline]] int32_t NorvaDSP::steadyRunLength(const RenderContext& c, int32_t i)
{
    const int32_t count = quietSamplesAfter(i);
    if (count < 2)
        return 0;
    bool anyMoving = false;
    for (int32_t j = 0; j < activeVoices_.size(); ++j) {
        const ActiveVoiceEntry& entry = activeVoices_[j];
        assert((((voiceUpdateMask_ | c.pitchUpdateMask) >> entry.slot) & 1u) == 0);
        assert(entry.voice->steady.oscillator->levelPanParamsUnchanged());
        if (matrix_->voiceRunsQuietly(entry.slot))
            continue;
        if (!matrix_->voiceMovesOnly(entry.slot, entry.voice->steady.oscillator->fineRow()))
            return 0;
        anyMoving = true;
    }
    // The moving voices' connections see each sample's transport.
    return anyMoving ? planRunTransport(count) : count;
}

// A voice's run into the streams (its envelope levels evaluated before), the oscillator's pair of
// sample s from pairAt(s) (lanes {L0, L1, R0, R1}); rendered: the voice renders some of them one
// by one, and a render may read the slots, which then take every sample's values.
template <class PairAt>
[[gnu::always_inline]] void NorvaDSP::mixSteadyRunVoice(const ActiveVoiceEntry& entry, bool rendered,
                                                        int32_t count, const PairAt& pairAt)
{
    const Voice& voice = *entry.voice;
    const WTOsc& o = *voice.steady.oscillator;
    VoiceSourceSlot& slot = sources_[voice.steady.slot];
    VoiceSourceSlot& filter1 = sources_[VoiceSourceSlots::kFilter1];
    VoiceSourceSlot& filter2 = sources_[VoiceSourceSlots::kFilter1 + 1];
    // The stage and the balance stay as they are through a quiet run.
    const __m128 stage = settledStage(o);
    const double b = balanceValue(voice, voice.steady.slot);
    const __m128 zero = _mm_setzero_ps();
    __m128 x = zero;
    __m128 in1 = zero;
    __m128 in2 = zero;
    for (int32_t s = 0; s < count; ++s) {
        x = _mm_mul_ps(pairAt(s), stage);
        in1 = in2 = zero;
        feedFilters(in1, in2, b, x);
        if (rendered) {
            storeSlot(slot, x);
            storeSlot(filter1, in1);
            storeSlot(filter2, in2);
        }
        const float g = steadyRun_.levels[static_cast<size_t>(s)];
        if (g != 0.0f) {
            float* main = steadyRun_.main[static_cast<size_t>(s)].data();
            _mm_store_ps(main, addThroughEnvelope(_mm_load_ps(main), g, in1, in2));
        }
    }
    // The slots as the run's last sample leaves them.
    storeSlot(slot, x);
    storeSlot(filter1, in1);
    storeSlot(filter2, in2);
}

// A voice's run on its own: a quiet voice whose unison voices all play in the lanes, or a lone
// voice playing steadily, reads its whole run ahead; a moving voice as many samples as play on
// with their new fine pitch alone. The rest render one at a time.
[[gnu::always_inline]] void NorvaDSP::playSteadyRunAlone(RenderContext& c, const ActiveVoiceEntry& entry,
                                                         int32_t count)
{
    const int32_t v = entry.slot;
    WTOsc* const o = entry.voice->steady.oscillator;
    VoiceSourceSlot& slot = sources_[entry.voice->steady.slot];
    float* const pairs = steadyRun_.pairs[0].data();
    const auto pairsAhead = [this](int32_t s) {
        return _mm_load_ps(steadyRun_.pairs[static_cast<size_t>(s)].data());
    };
    const bool quiet = matrix_->voiceRunsQuietly(v);
    matrix_->evaluateQuietVoiceRun(v, count, steadyRun_.levels.data());
    int32_t ahead = 0;
    double* const fines = steadyRun_.fines.data();
    if (quiet) {
        ahead = (o->unisonCount() > 1 ? o->playLanesRun(count, pairs) : o->playSteadyRun(count, pairs))
                    ? count
                    : 0;
    } else {
        const double before = *o->fineRow();
        const RunPositions run{count, steadyRun_.positions.data(), steadyRun_.swungPositions.data()};
        if (!matrix_->evaluateMovingVoiceRun(v, run, steadyRun_.levels.data(), fines))
            for (int32_t s = 0; s < count; ++s) {
                matrix_->evaluateMovingVoiceSample(v, steadyRun_.levels[static_cast<size_t>(s)],
                                                   runTransport(s));
                fines[s] = *o->fineRow();
            }
        ahead = o->playFineRun(count, fines, pairs);
        // The rest one at a time, each taking its value as the modulation stored it.
        if (ahead < count)
            matrix_->storeMovingValue(v, ahead > 0 ? fines[ahead - 1] : before, false);
    }
    if (ahead == count) {
        mixSteadyRunVoice(entry, false, count, pairsAhead);
        return;
    }
    mixSteadyRunVoice(entry, true, count, [&](int32_t s) {
        if (s < ahead)
            return pairsAhead(s);
        if (!quiet)
            matrix_->storeMovingValue(v, fines[s], true);
        if (const float* pair = o->playSteadyPair())
            return loadPair(pair);
        o->render(c, slot.channels, sources_);
        return loadSlot(slot);
    });
}

int32_t NorvaDSP::planRunTransport(int32_t count)
{
    // The position each sample after this one renders at, advanced as the render advances it
    // (no loop wrap falls in a run: see quietSamplesAfter); the run ends before an advance that
    // samples the swing again.
    const TransportState& t = transport_;
    double p = t.position;
    for (int32_t s = 0; s < count; ++s) {
        const double q = p + t.beatsPerSample;
        if (std::floor(q * t.swingStepsPerBeat) != std::floor(p * t.swingStepsPerBeat))
            return s;
        steadyRun_.positions[static_cast<size_t>(s)] = q;
        steadyRun_.swungPositions[static_cast<size_t>(s)] = applySwing(t, q);
        p = q;
    }
    steadyRun_.transport = t;
    steadyRun_.transport.tempoChanged = false;
    return count;
}

const TransportState& NorvaDSP::runTransport(int32_t s)
{
    TransportState& t = steadyRun_.transport;
    t.position = steadyRun_.positions[static_cast<size_t>(s)];
    t.swungPosition = steadyRun_.swungPositions[static_cast<size_t>(s)];
    return t;
}

double NorvaDSP::globalVoiceValue(int32_t voice, int32_t index) const
{
    const double* values = globalVoiceValues_[static_cast<size_t>(voice)].values;
    return values != nullptr ? values[index] : param(index).normalized;
}

void NorvaDSP::stepGlides(int32_t curve)
{
    const ScalarCurve::Table& keys = scalarCurves_[kNoteCurve]->playedTable();
    const ScalarCurve::Table& velocities = scalarCurves_[kVelocityCurve]->playedTable();
    for (const ActiveVoiceEntry& entry : activeVoices_) {
        Voice& voice = *entry.voice;
        if (voice.glideMask == 0)
            continue;
        const int32_t v = entry.slot;
        uint64_t& dirty = globalVoiceValues_[static_cast<size_t>(v)].changedMask;
        if ((dirty & kPortaTimeBit) != 0) {
            const double x = std::clamp(globalVoiceValue(v, kParamPortamentoTime), 0.0, 1.0);
            const double rate = 1.0 / (kLongestGlide * x * x * x * x * x * sampleRate_);
            voice.glideMask = 0;
            for (int32_t k = 0; k < Voice::kNumSlots; ++k) {
                GlideRecord& record = voice.glide[static_cast<size_t>(k)];
                record.rate = rate;
                if (rate > kFastestGlideStep)
                    record.gliding = false;
                if (record.gliding)
                    voice.glideMask |= 1u << k;
            }
            dirty &= ~kPortaTimeBit;
        }
        const uint32_t gliding = voice.glideMask;
        for (int32_t k = 0; k < Voice::kNumSlots; ++k) {
            if (((gliding >> k) & 1u) == 0)
                continue;
            const Voice::GlideStep step = voice.stepGlide(k, keys, velocities, curve);
            if (step.note)
                matrix_->setSourceValue(step.noteValue, kSourceNoteNumber, v);
            if (step.velocity)
                matrix_->setSourceValue(step.velocityValue, kSourceVelocity, v);
        }
    }
}
