/*
 * Plays a slot's sample for one voice. A note start places the unison players in the sample, and
 * each render then advances them and sums them into a stereo pair. Before that, render() restarts
 * the note if the sample has changed, follows the pitch source and lets updateBlock() turn changed
 * parameters into loops, warps and steps. In the plain case sub-samples are read ahead of the
 * renders that play them, so the methods here that change a player's loop, step or release state
 * settle it first. Change masks and refreshPending keep the update cheap; a note start sets them
 * all, so the next update recomputes everything.
 */
#include "source/DSP/Oscillators/SampleOsc.h"

#include "source/Core/Math/FastExp.h"
#include "source/Core/Math/TransportState.h"
#include "source/Core/Math/UnitDraw.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/SampleOscState.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace {

constexpr uint64_t kAllChanged = ~uint64_t(0);
// The inverse of middle C's frequency (261.6255653 Hz).
constexpr double kInverseMiddleC = 0.00382225643297141;

constexpr uint64_t bit(int32_t k)
{
    // The 1 is widened before the shift, because parameter numbers above 31 are used here; k has
    // to stay within 0 to 63.
    return uint64_t(1) << k;
}

// The frame count must be above zero because startNote() divides by it; the null test comes first
// so that the other two may dereference s.
bool playable(const OscSample* s)
{
    return s != nullptr && s->currentFrames() > 0 && !s->left.empty();
}

}  // namespace

SampleOsc::SampleOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport)
    : WarpOscillator(module, slotParams, transport),
      state_(module != nullptr ? module->sampleState() : nullptr)
{}

// Pairs this voice's own block of sample parameters with the state that describes them. A voice
// without that state adds nothing.
std::vector<PublisherEntry>& SampleOsc::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    if (state_ != nullptr)
        entries.push_back({&sampleParams_, state_});
    return entries;
}

// The sample's facts are cached before the players are prepared, since prepareUnisonVoice() reads
// the rate, size, tail constant and stereo flag set here.
void SampleOsc::startNote(float x)
{
    // Kept so that render() can start the note again with the same draw when the sample is
    // replaced.
    lastRandom_ = x;
    unisonCount_ = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
    sample_ = module_ != nullptr ? module_->currentSample() : nullptr;
    generation_ = sample_ != nullptr ? sample_->generation() : 0;
    if (playable(sample_)) {
        // The distance from note 60, with the detune in hundredths: root note 57 and detune 50
        // give 60 - 57 - 0.5 = 2.5. A negative root note means none is known and adds no offset.
        basePitchOffset_ =
            sample_->rootNote >= 0 ? 60.0 - sample_->rootNote - sample_->rootDetune / 100.0 : 0.0;
        stereo_ = !sample_->right.empty() && sample_->right.length(0) > 0;
        inverseSize_ = sample_->blockSizeReciprocal();
        sampleRate_ = double(sample_->sampleRate());
        // The frame count cancels against the region's length in setRegion(), which leaves a decay
        // of exp(-1 / (factor * loop frames)) per sub-sample. A tailed loop of 1000 frames at
        // factor 1 thus fades by exp(-1/1000) a step, and by about the same per pass at higher
        // factors.
        tailConstant_ = 1.0 / (double(std::clamp(renderFactor_, 1, 4)) * double(sample_->currentFrames()));
    } else {
        basePitchOffset_ = 0.0;
        stereo_ = false;
    }
    sliceStart_ = module_ != nullptr ? module_->getSliceStart(note, value(OscState::kParamSlicingSingleSlice),
                                                              value(OscState::kParamStart))
                                     : value(OscState::kParamStart);
    // Many voices share this state, so only the one on display may write to it.
    if (state_ != nullptr && state_->displayOscillator.load(std::memory_order_relaxed) == this)
        state_->startPosition.store(sliceStart_, std::memory_order_relaxed);
    loopPatches_.clear();
    // Drops what was read ahead for the previous note; otherwise the new note would begin with
    // those samples.
    settleReadsAhead();
    // All voices are prepared, not just the ones in use, so none keeps a position from the note
    // before.
    for (int32_t i = 0; i < kMaxUnison; ++i)
        prepareUnisonVoice(i, x, sliceStart_);
    reversed_ = false;
    released_ = false;
    pendingStart_ = false;
    noteStarted = true;
    refreshPending = true;
    // Full masks make updateBlock() enter every branch that tests a parameter bit, whatever really
    // changed.
    params_->changedMask = kAllChanged;
    sampleParams_.changedMask = kAllChanged;
}

// Takes over the other voice's players, so the sound goes on without a new attack. This holds only
// while both refer to the same generation of the same sample; positions are fractions of that
// sample's table and would mean nothing in another.
void SampleOsc::continueFrom(const SampleOsc& other, float x)
{
    const OscSample* current = module_ != nullptr ? module_->currentSample() : nullptr;
    if (other.pendingStart_ || other.sample_ != current || current == nullptr ||
        other.generation_ != current->generation()) {
        startNote(x);
        return;
    }
    copyUnisonStateFrom(other);
    sample_ = other.sample_;
    generation_ = other.generation_;
    stereo_ = other.stereo_;
    inverseSize_ = other.inverseSize_;
    sampleRate_ = other.sampleRate_;
    tailConstant_ = other.tailConstant_;
    basePitchOffset_ = other.basePitchOffset_;
    sliceStart_ = other.sliceStart_;
    scanBase_ = other.scanBase_;
    tempoCache_ = other.tempoCache_;
    lastRandom_ = other.lastRandom_;
    reversed_ = other.reversed_;
    voices_ = other.voices_;
    // The other voice is const and can't be settled in place, so its read-ahead is copied along
    // with its players and settled here. The copies then stand exactly after the last sub-sample
    // it played.
    readsAhead_ = other.readsAhead_;
    settleReadsAhead();
    released_ = false;
    loopPatches_.clear();
    // The copied players still point at the other voice's loop patches and must be turned to this
    // voice's own. The release flag is cleared because the continued note is held again.
    for (SampleUnisonVoice& v : voices_) {
        v.region.released = false;
        v.loopPatches = &loopPatches_;
    }
    pendingStart_ = false;
    // Values that match no real pitch, so the next comparison sees a change.
    pitch_ = followedPitch_ = hzOffsetCache_ = kNeverSeen;
    refreshPending = true;
    params_->changedMask = kAllChanged;
    sampleParams_.changedMask = kAllChanged;
}

void SampleOsc::prepareUnisonVoice(int32_t i, float x, double sliceStart)
{
    SampleUnisonVoice& v = voices_[size_t(i)];
    v.loopPatches = &loopPatches_;
    if (!playable(sample_)) {
        // A negative start is the region's sign for a stopped player.
        v.start(-1.0, 0.0, 0.0, nullptr, 0.0, 0.0, 1.0);
        v.readers[1].attach(nullptr);
        v.stereo = false;
        v.step = 0.0;
        return;
    }
    const double r = value(kParamRandomStart);
    // The first player uses the voice's own draw, while the others draw for themselves and so
    // spread apart.
    double u = x;
    if (i > 0 && module_ != nullptr)
        u = unitFromDraw(module_->random());
    // The range is a quarter of a second of the sample, capped at the whole table. The cube gives
    // fine control at the low end: a setting of 0.5 leaves one eighth of the full spread.
    const double randomOffset = std::min(sampleRate_ * 0.25 * inverseSize_, 1.0) * u * r * r * r;
    const double length = double(sample_->currentFrames()) * inverseSize_;
    v.start(sliceStart, randomOffset, unisonSpanOffset(i, unisonCount_), &sample_->left, length,
            frequencyOffsetScale_ * inverseSize_, tailConstant_);
    v.stereo = stereo_;
    v.readers[1].attach(stereo_ ? &sample_->right : &sample_->left);
    pitch_ = kNeverSeen;
    followedPitch_ = kNeverSeen;
    hzOffsetCache_ = kNeverSeen;
}

// Samples read ahead followed the rules of a held note. Settling drops them, so the loop release
// takes effect from the next sub-sample.
void SampleOsc::release()
{
    settleReadsAhead();
    released_ = true;
    for (SampleUnisonVoice& v : voices_)
        v.region.released = true;
}

// The exact comparison works because a stopped player is assigned this very constant. One player
// still running keeps the note unfinished.
bool SampleOsc::finished() const
{
    for (int32_t i = 0; i < unisonCount_; ++i)
        if (voices_[size_t(i)].region.position != SampleLoopRegion::kStopped)
            return false;
    return true;
}

void SampleOsc::updateBlock()
{
    const double tempo = transport_ != nullptr ? transport_->tempo : 120.0;
    const bool tempoChanged = tempo != tempoCache_;
    const uint64_t slotMask = params_->changedMask;
    const uint64_t sampleMask = sampleParams_.changedMask;
    // Leaving here also keeps the samples read ahead; going on would settle the players and throw
    // the rest away.
    if (!refreshPending && slotMask == 0 && sampleMask == 0 && !tuningChanged && !followedPitchChanged_ &&
        !tempoChanged)
        return;
    // Steps, loops and voices may change below.
    settleReadsAhead();

    bool unisonChanged = false;
    if (slotMask & bit(OscState::kParamUnison)) {
        unisonChanged = true;
        const int32_t before = unisonCount_;
        const int32_t c = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
        for (int32_t i = before; i < c; ++i) {
            prepareUnisonVoice(i, 0.0f, sliceStart_);
            if (before <= 0)
                continue;
            // A voice that joins a running note continues where the last one plays.
            SampleUnisonVoice& v = voices_[size_t(i)];
            // The copy replaces the position just prepared, including its random offset.
            v = voices_[size_t(before - 1)];
            // Filter memory belongs to the signal of the voice copied from, so the joining one
            // starts with empty filters.
            for (SampleUnisonVoice::Warp& w : v.warps) {
                w.filter.clear();
                w.filterRight.clear();
            }
            v.readers[0].selectLevel(float(v.step));
            v.readers[1].selectLevel(float(v.step));
            // A fresh region would be treated as a note start: setRegion() would reset its
            // direction and mirror its position when reversed, and repitch() would reset its gain.
            v.region.fresh = false;
        }
        unisonCount_ = c;
        setUnisonGain(c);
    }
    const int32_t n = unisonCount_;

    updatePanAndUnisonStereo(slotMask, unisonChanged, n);

    bool repitchNeeded = unisonChanged || refreshPending;
    // Parameters 3 to 7, 9, 34, 36 and the pitch bend tracking: a change in one of them means the
    // pitch has to be worked out again.
    const uint64_t pitchBits = (uint64_t(0x1f) << 3) | bit(9) | bit(34) | bit(36) | bit(kParamPitchBendTrack);
    const int32_t mode = pitchMode();
    if ((slotMask & pitchBits) || tuningChanged || followedPitchChanged_ || refreshPending || unisonChanged) {
        const double p = samplePitch(mode, basePitchOffset_, value(kParamPitchBendTrack) >= 0.5);
        tuningChanged = false;
        if (p != pitch_) {
            pitch_ = p;
            repitchNeeded = true;
        }
    }
    if (hzOffsetMovesPitch(mode))
        repitchNeeded = true;
    const uint64_t detuneBits = bit(25) | bit(26) | bit(43) | bit(44) | bit(45);
    if (unisonChanged || (slotMask & detuneBits)) {
        updateUnisonDetuneRatios(n);
        repitchNeeded = true;
    }
    if (slotMask & (bit(kParamLoopMode) | bit(kParamScanRate) | bit(kParamScanRange)))
        repitchNeeded = true;

    const uint64_t scanBits =
        bit(kParamScanBPMRate) | bit(kParamScanBPMDivide) | bit(kParamScanTempoLock) | bit(kParamBaseTempo);
    if (tempoChanged || (slotMask & scanBits)) {
        tempoCache_ = tempo;
        scanBase_ = scanTempoFactor(tempo, module_ != nullptr ? module_->param(kParamBaseTempo).plain : 0.0,
                                    !(value(kParamScanBPMDivide) < 0.5), value(kParamScanTempoLock) >= 0.5,
                                    value(kParamScanBPMRate), sample_, sampleRate_);
        repitchNeeded = true;
    }

    // A scan rate below the middle plays backwards, and the reverse switch flips that. Rate 0.3
    // with reverse on therefore runs forwards.
    const bool reversed = (value(kParamScanRate) < 0.5) != (value(kParamReverse) >= 0.5);
    // Covers parameters 10, 11, 17 to 23, 52 and 53. Reverse and scan rate are absent because they
    // matter here only through the comparison of directions.
    const uint64_t regionBits = bit(10) | bit(11) | (uint64_t(0x7f) << 17) | bit(52) | bit(53);
    if (unisonChanged || reversed != reversed_ || (slotMask & regionBits)) {
        // With slicing on, the start chosen at the note's beginning stays in force; otherwise the
        // parameter is followed live.
        const double start =
            value(OscState::kParamSlicingEnabled) < 0.5 ? value(OscState::kParamStart) : sliceStart_;
        const double end =
            module_ != nullptr
                ? module_->getSliceEnd(note, value(OscState::kParamSlicingPlayToEnd),
                                       value(OscState::kParamEnd), value(OscState::kParamSlicingSingleSlice))
                : value(OscState::kParamEnd);
        // Splits 0..1 into five equal steps: 0.5 gives 2, and 1.0 would give 5, hence the cap at
        // 4.
        const int32_t loopMode = std::min(int32_t(value(kParamLoopMode) * 5.0), 4);
        for (int32_t i = 0; i < n; ++i)
            voices_[size_t(i)].region.setRegion(
                start, end, reversed, loopMode, value(OscState::kParamLoopStart),
                value(OscState::kParamLoopEnd), value(kParamLoopCrossfade), value(kParamLoopStartLink) >= 0.5,
                value(kParamLinkLoopLength) >= 0.5, value(kParamLoopEndsAtRelease) >= 0.5);
        reversed_ = reversed;
    }

    const SampleWarpSetting w =
        updateSampleWarps(sampleParams_, sampleMask, slotMask, unisonChanged, n, fastPath_);
    if (w.changed)
        for (int32_t i = 0; i < n; ++i)
            voices_[size_t(i)].setWarpModes(w.mode1, float(warp1Amounts_[size_t(i)]), w.mode2,
                                            float(warp2Amounts_[size_t(i)]), w.second1, w.second2);
    if (noteStarted) {
        // A new note begins at its target warp amounts instead of gliding there from those of the
        // previous note.
        for (SampleUnisonVoice& v : voices_)
            for (SampleUnisonVoice::Warp& w : v.warps)
                w.amount = w.target;
        noteStarted = false;
    }
    // Has to come last: it uses the voice count, detune ratios and scan factor settled above, and
    // it clears the fresh flag that setRegion() still needs to see.
    if (repitchNeeded)
        repitch();
    sampleParams_.changedMask = 0;
    refreshPending = false;
    params_->changedMask = 0;
}

// Turns pitch, detune, scan speed and sample rates into each player's step, a fraction of the
// table per sub-sample. Direction is not part of it; the region keeps that.
void SampleOsc::repitch()
{
    const int32_t factor = std::clamp(renderFactor_, 1, 4);
    const double fmax = factor > 1 ? 18000.0 : 14700.0;
    const double fmin = 0.013333333;
    const bool ratioMode = pitchMode() == 3;
    // Maps 0..1 to -1000..1000 Hz, so 0.5 means no offset and 0.75 means +500 Hz.
    const double offsetHz = -1000.0 + 2000.0 * hzOffsetCache_;
    double speed = scanBase_;
    if (value(kParamScanBPMDivide) < 0.5) {
        const double range = module_ != nullptr ? module_->param(kParamScanRange).plain : 0.0;
        const int32_t j = std::clamp(int32_t(std::isfinite(range) ? range : 0.0), 0, 2);
        // The distance from the middle sets the speed and the range doubles it: rate 0.75 at range
        // 0 gives 1, rate 1.0 at range 2 gives 8, and rate 0.5 stands still.
        speed *= 4.0 * std::fabs(value(kParamScanRate) - 0.5) * double(1 << j);
    }
    // Written so that a NaN fails the comparison and comes out as the lower limit.
    auto clampFrequency = [&](double f) { return f >= fmin ? std::min(f, fmax) : fmin; };
    // Speeds relative to middle C are taken from the pitch itself and the rates in double
    // precision, so that a sample at its own pitch and rate steps exactly one frame per sample.
    const double scale = speed * sampleRate_ / double(oversampledRate_) * inverseSize_;
    const double relative = pitch_ - kMiddleCPitch / 12.0;
    for (int32_t i = 0; i < unisonCount_; ++i) {
        SampleUnisonVoice& v = voices_[size_t(i)];
        const double ratio = detuneRatios_[size_t(i)];
        const double raw = std::exp2(pitch_) * ratio;
        double f = clampFrequency(raw);
        // The exact ratio is used only while the limits left the frequency alone; once clamped,
        // the speed must follow the clamped value.
        double speedRatio = f == raw ? std::exp2(relative) * ratio : f * kInverseMiddleC;
        if (ratioMode) {
            // The absolute value folds a negative sum back: 261.6 Hz with an offset of -500 Hz
            // plays at 238.4 Hz, not backwards.
            f = clampFrequency(std::fabs(offsetHz + f));
            speedRatio = f * kInverseMiddleC;
        }
        const double s = speedRatio * scale;
        // At most one whole table per sub-sample; a NaN becomes a step of zero.
        v.step = s >= 0.0 ? std::min(s, 1.0) : 0.0;
        // The first pitch after a note start: the readers choose their level from the new step,
        // and the gain left by an earlier tail returns to full.
        if (v.region.fresh) {
            v.region.fresh = false;
            v.readers[0].selectLevel(float(v.step));
            v.readers[1].selectLevel(float(v.step));
            v.region.gainFactor = 1.0f;
            v.region.gain = 1.0f;
            v.lastOutput = 0.0f;
        }
    }
}

// Adds each player's sub-samples into left and right, which the caller must have zeroed. The
// warped form computes each sub-sample with its modulation; the plain form takes from the
// read-ahead and refills it when empty. A full refill of 16 lasts four renders at factor 4.
template <bool Warped, bool Wide>
inline void SampleOsc::renderVoices(const VoiceSourceSlots& sources, float* left, float* right)
{
    const int32_t n = unisonCount_;
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    const bool stereo = stereo_;
    const double offsetScale = frequencyOffsetScale_ * inverseSize_ * 16.0;
    const double phaseScale = inverseSize_ * 256.0;
    CrossModRecord record;
    for (int32_t i = 0; i < n; ++i) {
        SampleUnisonVoice& v = voices_[size_t(i)];
        PlainReadAhead& ahead = readsAhead_[size_t(i)];
        // A lone voice is both channels' output, as the wavetable kind's.
        const UnisonGain g = n > 1 ? unisonGains_[size_t(i)] : UnisonGain{};
        UnisonRecord& out = unison_[size_t(i)];
        for (int32_t j = 0; j < f; ++j) {
            float s1, s2;
            if constexpr (Warped) {
                // Comes before the modulation values, which are worked out from the glided
                // amounts.
                v.glideWarpAmounts();
                crossModulationValues(i, j, record, v.warps[0].amount, v.warps[1].amount, sources);
                const double f1 = record.frequency;
                const double f2 = record.linearFrequency;
                const double b = (f2 != 0.0 ? f1 + std::max(f2, -v.step) : f1) * offsetScale;
                s1 = v.renderSample<true, Wide>(record.gain, b, double(record.phaseOffset) * phaseScale);
                s2 = stereo ? v.renderSecondChannel<true, Wide>(record.gain) : s1;
            } else if (!ahead.take(v, s1, s2) &&
                       (ahead.read(v, Wide ? CpuPath::Avx2 : CpuPath::Baseline) == 0 ||
                        !ahead.take(v, s1, s2))) {
                // Reached when nothing could be read ahead. The failed take() has already settled
                // the player, so it can be stepped singly from here.
                s1 = v.renderSample<false, Wide>(1.0f, 0.0, 0.0);
                s2 = stereo ? v.renderSecondChannel<false, Wide>(1.0f) : s1;
            }
            // Recorded as a mono mean before the unison gains, so panning does not affect it.
            out[size_t(j)] = stereo ? 0.5f * (s1 + s2) : s1;
            left[j] += s1 * g.left;
            right[j] += s2 * g.right;
        }
    }
}

void SampleOsc::renderVoicesBaseline(const VoiceSourceSlots& sources, float* left, float* right)
{
    if (fastPath_)
        renderVoices<false, false>(sources, left, right);
    else
        renderVoices<true, false>(sources, left, right);
}

#if defined(NORVA_READER_WIDE)
// The render loop is always inlined, so its body is compiled for AVX2 here. Call this only after
// the processor has been checked, as render() does.
__attribute__((target("avx2,fma"))) void SampleOsc::renderVoicesAvx2(const VoiceSourceSlots& sources,
                                                                     float* left, float* right)
{
    if (fastPath_)
        renderVoices<false, true>(sources, left, right);
    else
        renderVoices<true, true>(sources, left, right);
}
#else
// Keeps the same entry point in builds without the wide reader, so render() needs no condition of
// its own.
void SampleOsc::renderVoicesAvx2(const VoiceSourceSlots& sources, float* left, float* right)
{
    renderVoicesBaseline(sources, left, right);
}
#endif

void SampleOsc::render(const RenderContext& /*context*/, OscChannelPair out, const VoiceSourceSlots& sources)
{
    const OscSample* current = module_ != nullptr ? module_->currentSample() : nullptr;
    // The generation catches a sample whose content was replaced behind the same pointer.
    if (pendingStart_ || current != sample_ || (current != nullptr && current->generation() != generation_)) {
        startNote(lastRandom_);
        refreshPending = true;
    }
    // Factor 4 is summed down to two outputs, while factors 1 and 2 give as many outputs as
    // sub-samples.
    const int32_t outputs = renderFactor_ >= 4 ? 2 : std::max(renderFactor_, 1);
    if (!playable(sample_)) {
        for (int32_t s = 0; s < outputs; ++s)
            out.left[s] = out.right[s] = 0.0f;
        return;
    }
    // Runs before updateBlock(), which tests whether the followed pitch has changed.
    followPitchSource();
    updateBlock();
    alignas(16) float left[4] = {};
    alignas(16) float right[4] = {};
    if (OctavePyramidReader::path() == CpuPath::Avx2)
        renderVoicesAvx2(sources, left, right);
    else
        renderVoicesBaseline(sources, left, right);
    writeSummedSubSamples(left, right, out);
    if (state_ != nullptr && state_->displayOscillator.load(std::memory_order_relaxed) == this) {
        // The fraction of the table times its size gives frames. A stopped player, at 2.0, is
        // stored as twice the table size.
        state_->playPosition.store(voices_[0].region.position * sample_->blockSize(),
                                   std::memory_order_relaxed);
        state_->startPosition.store(sliceStart_, std::memory_order_relaxed);
    }
}
