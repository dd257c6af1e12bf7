/*
 * Plays a sample by spectral resynthesis, one group of unison voices per note, all of them sharing
 * one workspace of transform buffers. prepareStorage() has to succeed off the audio thread first;
 * until then render() writes silence. A note begins in startNote() or continueFrom(), which mark
 * everything as changed, and the next render() lets update() turn the changed parameters into
 * voice settings. update() ends in retuneVoices(), which also primes newly started voices, and
 * then clears the change masks. renderVoices() finally steps each voice once per sub-sample and
 * sums them with their unison gains.
 */
#include "source/DSP/Oscillators/SpectralOsc.h"

#include "source/Core/Math/TransportState.h"
#include "source/Core/Math/UnitDraw.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/DSP/Resampling/InterpolationKernel.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/SpectralOscState.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// With all 64 bits set, each mask test in update() passes, so a new note recomputes every setting.
constexpr uint64_t kAllChanged = ~uint64_t(0);
constexpr double kMiddleC = 261.6255653006;
// Floor of the voice frequencies in Hz. The clamp that uses it also sends NaN here, because NaN
// fails its comparison.
constexpr double kLowestFrequency = 0.013333333;
// The object's shared blocks: spectrum, work spectrum, bin records with their guards, envelope,
// source magnitudes, the partial list, the source bins, both channels' analyses, the filter shape's
// gains and table, and channel 1's spectrum and records.
constexpr size_t kSpectrumFloats = SpectralFFT::kSize;
// Both channels' record blocks have this size, so it enters kWorkFloats twice.
constexpr size_t kRecordFloats = SpectralRecords::kFloats;
// One analysis holds two spectra of 4096 floats and 2048 floats of time data, 10240 in all.
constexpr size_t kAnalysisFloats = 2 * kSpectrumFloats + SpectralFFT::kBins;
// Has to match, block for block, the walk of pointers in prepareStorage(). A block added there
// without its size here would run past the end of the buffer.
constexpr size_t kWorkFloats = 2 * kSpectrumFloats + kRecordFloats + 2 * SpectralFFT::kBins +
                               4 * size_t(SpectralVoice::kMaxPartials) + SpectralFFT::kBins +
                               2 * kAnalysisFloats + 2 * SpectralFFT::kBins + kSpectrumFloats + kRecordFloats;

// k must lie in 0..63. The one is widened to 64 bits before the shift, since shifting a plain int
// would be undefined for the higher parameter numbers.
constexpr uint64_t bit(int32_t k)
{
    return uint64_t(1) << k;
}

// False for a null sample, for one without frames and for one without left data. Callers test this
// before they read the sample's pointers or divide by its frame count.
bool playable(const OscSample* s)
{
    return s != nullptr && s->currentFrames() > 0 && !s->left.empty();
}

// A normalised value clamped to 0..1 (NaN reads as 0).
double unit(double v)
{
    // A NaN fails the comparison and takes the same branch as a negative value, so the result can
    // be multiplied and converted to an integer without a further test.
    return v >= 0.0 ? std::min(v, 1.0) : 0.0;
}

}  // namespace

// A null module is allowed: state_ is then null too, and the methods below test both before use.
SpectralOsc::SpectralOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport)
    : WarpOscillator(module, slotParams, transport),
      state_(module != nullptr ? module->spectralState() : nullptr)
{
    workspace_.state = state_;
    // The read kernel is built by its first use: here, not on the audio thread.
    InterpolationKernel::instance();
}

SpectralOsc::~SpectralOsc() = default;

std::vector<PublisherEntry>& SpectralOsc::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    // The spectral parameters have their own values and change mask, so they are published as a
    // second entry beside the slot's.
    if (state_ != nullptr)
        entries.push_back({&spectralParams_, state_});
    return entries;
}

bool SpectralOsc::isKeyTracked() const
{
    // With slicing on and single-slice play off, the oscillator reports no key tracking, whatever
    // the base class would say.
    if (unit(value(OscState::kParamSlicingEnabled)) >= 0.5 &&
        unit(value(OscState::kParamSlicingPlaySingleSlice)) < 0.5)
        return false;
    return WarpOscillator::isKeyTracked();
}

// Makes the transform, the shared buffer and the voices' buffers, and raises buffersReady_ only
// when all of them exist. After a failure the flag stays false and a later call tries again,
// keeping what was already made.
void SpectralOsc::prepareStorage()
{
    // Pairs with the release store at the end: a thread that reads true here also sees the
    // finished workspace pointers.
    if (buffersReady_.load(std::memory_order_acquire))
        return;
    // Message threads of a host may ask at once; the audio thread never waits here.
    static std::mutex making;
    // The mutex is static, so it serialises the set-up of all oscillators and not just repeated
    // calls on this one.
    const std::lock_guard<std::mutex> guard(making);
    // Another thread may have finished while this one waited for the lock. Without the second look
    // the pointers would be placed again under a running voice.
    if (buffersReady_.load(std::memory_order_acquire))
        return;
    if (!transform_)
        transform_ = std::make_unique<SpectralFFT>();
    if (work_.data() == nullptr)
        work_ = fft::AlignedBuffer(kWorkFloats);
    float* p = work_.data();
    // Leaves the flag false, so render() keeps to silence and never reaches the unplaced pointers.
    if (p == nullptr || !transform_->valid())
        return;
    workspace_.transform = transform_.get();
    workspace_.spectrum = p;
    workspace_.work = p + kSpectrumFloats;
    workspace_.records.place(p + 2 * kSpectrumFloats);
    // From here q walks through the buffer, moving past each block once its pointers are set. The
    // order is free, but each step must equal the size that kWorkFloats counts for that block.
    float* q = p + 2 * kSpectrumFloats + kRecordFloats;
    workspace_.envelope = q;
    workspace_.magnitudes = q + SpectralFFT::kBins;
    // Each partial has room for four floats, the 4 * kMaxPartials of the size sum; a larger
    // Partial would run into the source bins.
    workspace_.partials = reinterpret_cast<spectral::Partial*>(q + 2 * SpectralFFT::kBins);
    q += 2 * SpectralFFT::kBins + 4 * size_t(SpectralVoice::kMaxPartials);
    // The source bins are 32-bit integers kept in float storage, one float's room for each of the
    // 2048 bins.
    workspace_.sourceBins = reinterpret_cast<int32_t*>(q);
    q += SpectralFFT::kBins;
    for (SpectralAnalysis& a : workspace_.analyses) {
        a.spectrum = q;
        a.back = q + kSpectrumFloats;
        a.time = q + 2 * kSpectrumFloats;
        // The memory holds no analysis yet, so no voice may take it for a finished one.
        a.valid = false;
        q += kAnalysisFloats;
    }
    workspace_.shapeGains = q;
    workspace_.shapeTable = q + SpectralFFT::kBins;
    workspace_.shapeValid = false;
    q += 2 * SpectralFFT::kBins;
    workspace_.channel1Spectrum = q;
    workspace_.channel1Records.place(q + kSpectrumFloats);
    if (module_ != nullptr && module_->spectralPriming() != nullptr)
        module_->spectralPriming()->startFrames().make();
    // Every voice needs its buffers, not just the current unison count, because update() can start
    // more voices on the audio thread, where nothing may be allocated.
    bool ready = true;
    for (SpectralVoice& v : voices_) {
        v.buffers.allocate();
        ready = ready && v.buffers.ready();
    }
    // Comes last, since it publishes all the plain writes above to the audio thread.
    buffersReady_.store(ready, std::memory_order_release);
}

double SpectralOsc::positionValue() const
{
    // With wrapping on, only the fraction counts: 1.25 gives 0.25 and -0.25 gives 0.75. An
    // infinite or NaN value gives 0.
    const double x = value(kParamPosition);
    if (unit(value(kParamWrapPosition)) >= 0.5)
        return std::isfinite(x) ? x - std::floor(x) : 0.0;
    // The upper limit is the last double below 1, so a full position does not equal the sample's
    // length and wrap round to its start.
    return std::clamp(unit(x), 0.0, 0.9999999999999999);
}

// Starts the note from the current sample. x is the random draw of voice 0, and it is kept so that
// render() can start again with the same draw when the sample changes under the note.
void SpectralOsc::startNote(float x)
{
    heldRandom_ = x;
    pendingStart_ = false;
    // Set before the voices start, because startVoice() spreads their positions by this count.
    unisonCount_ = std::clamp(int32_t(plainUnison()), 1, kMaxSpectralUnison);
    sample_ = module_ != nullptr ? module_->currentSample() : nullptr;
    // The pointer alone does not show that a sample's content was replaced, so render() compares
    // the generation as well.
    generation_ = sample_ != nullptr ? sample_->generation() : 0;
    // Storage still being made on another thread starts with no analyses.
    if (buffersReady())
        workspace_.forgetAnalyses();
    if (playable(sample_)) {
        // Semitones from the sample's root to note 60: root 57 with a detune of 50 gives 60 - 57 -
        // 0.5 = 2.5. A negative root note means none is set and gives no offset.
        rootOffset_ = sample_->rootNote >= 0 ? 60.0 - sample_->rootNote - sample_->rootDetune / 100.0 : 0.0;
        stereo_ = !sample_->right.empty() && sample_->right.length(0) > 0;
        inverseSize_ = sample_->blockSizeReciprocal();
        sampleRate_ = double(sample_->sampleRate());
        // The reciprocal of the sample's length in sub-samples: 48000 frames at a render factor of
        // 2 give 1/96000.
        lengthFactor_ = 1.0 / (double(std::clamp(renderFactor_, 1, 4)) * double(sample_->currentFrames()));
    } else {
        rootOffset_ = 0.0;
        stereo_ = false;
    }
    sliceStart_ = module_ != nullptr ? module_->getSliceStart(note, value(OscState::kParamSlicingSingleSlice),
                                                              value(OscState::kParamStart))
                                     : value(OscState::kParamStart);
    // Several voices may share one state; only the oscillator it names for display writes the
    // positions.
    if (state_ != nullptr && state_->displayOscillator.load(std::memory_order_relaxed) == this)
        state_->startPosition.store(sliceStart_, std::memory_order_relaxed);
    const double p = positionValue();
    // All the voices are started, also those above the unison count, so none keeps pointers into
    // an earlier sample.
    for (int32_t i = 0; i < kMaxSpectralUnison; ++i)
        startVoice(i, x, sliceStart_, p);
    lastReverse_ = false;
    // Tells update() to set the warp amounts to their targets at once instead of gliding from the
    // last note's.
    noteStarted = true;
    refreshPending = true;
    params_->changedMask = kAllChanged;
    spectralParams_.changedMask = kAllChanged;
}

// Points one voice at the sample and places it. Positions and lengths are in blocks of the sample,
// so frame counts are multiplied by inverseSize_. The voice makes no sound yet: resetPending
// leaves its priming to primePendingVoices(), after it has been tuned.
void SpectralOsc::startVoice(int32_t i, float x, double start, double manualPosition)
{
    SpectralVoice& v = voices_[size_t(i)];
    v.resetPending = true;
    v.stereo = stereo_;
    // An unplayable sample leaves the voice with null channels and no frames, and the values
    // derived from the sample are not touched.
    if (!playable(sample_)) {
        v.channels = {};
        v.frameCount = 0;
        v.region.begin(-1.0, 0.0, 0.0, 0.0, 1.0);
        return;
    }
    const double r = unit(value(kParamRandomStart));
    double u = x;
    // Voice 0 uses the note's own draw, while the others draw anew so that they do not all start
    // at the same offset.
    if (i > 0 && module_ != nullptr)
        u = unitFromDraw(module_->random());
    // The offset reaches a quarter of a second at most, and never more than one block. The cube
    // makes low settings fine: at 48000 Hz with blocks of 48000 frames, r = 0.5 and u = 0.8 give
    // 0.25 * 0.8 * 0.125 = 0.025 blocks.
    const double randomOffset = std::min(sampleRate_ * 0.25 * inverseSize_, 1.0) * u * r * r * r;
    const double span = unisonSpanOffset(i, unisonCount_);
    const double length = double(sample_->currentFrames()) * inverseSize_;
    // These pointers belong to the sample. They hold only while its pointer and generation stay
    // the same, which render() checks before each use.
    v.channels[0] = sample_->left.data(0);
    v.channels[1] = stereo_ ? sample_->right.data(0) : nullptr;
    v.frameCount = sample_->currentFrames();
    v.size = sample_->blockSize();
    v.region.frame = inverseSize_;
    v.region.begin(start, randomOffset, span, length, lengthFactor_);
    v.randomOffset = randomOffset;
    v.spanOffset = span;
    v.modulationScale = float(frequencyOffsetScale_ / 1024.0);
    v.manual = unit(value(kParamManualPositionMode)) >= 0.5;
    if (v.manual && start >= 0.0) {
        // Wraps the spread position into the sample before the random offset is added: position
        // 0.9 and span 0.2 over 10 blocks give q = 11, which becomes 1. A negative q wraps up from
        // the end in the same way.
        const double q = (manualPosition + span) * length;
        v.region.position = q - std::floor(q / length) * length + length * randomOffset;
    }
    // Forgets the cached pitches, so the next update() finds its pitch different from pitch_ and
    // retunes.
    pitch_ = followedPitch_ = hzOffsetCache_ = kNeverSeen;
}

// Carries a playing note over into this object without a restart: the voices take over the other's
// state and only tuning and parameters are worked out afresh. noteStarted is not set here, so this
// path does not ask for the warp amounts to jump.
void SpectralOsc::continueFrom(const SpectralOsc& other, float x)
{
    const OscSample* current = module_ != nullptr ? module_->currentSample() : nullptr;
    // The voices can be taken over only if both objects play the same content of the same sample
    // and both have their buffers. Otherwise the note starts anew.
    if (other.pendingStart_ || other.sample_ != current || !playable(current) ||
        other.generation_ != current->generation() || !buffersReady() || !other.buffersReady()) {
        startNote(x);
        return;
    }
    copyUnisonStateFrom(other);
    heldRandom_ = x;
    sample_ = other.sample_;
    generation_ = other.generation_;
    stereo_ = other.stereo_;
    inverseSize_ = other.inverseSize_;
    sampleRate_ = other.sampleRate_;
    rootOffset_ = other.rootOffset_;
    lengthFactor_ = other.lengthFactor_;
    sliceStart_ = other.sliceStart_;
    scanFactor_ = other.scanFactor_;
    tempoCache_ = other.tempoCache_;
    lastReverse_ = other.lastReverse_;
    // The workspace is this object's own, and its analyses stem from whatever it played before.
    workspace_.forgetAnalyses();
    for (int32_t i = 0; i < unisonCount_; ++i)
        voices_[size_t(i)].takeOver(other.voices_[size_t(i)]);
    pendingStart_ = false;
    pitch_ = followedPitch_ = hzOffsetCache_ = kNeverSeen;
    refreshPending = true;
    params_->changedMask = kAllChanged;
    spectralParams_.changedMask = kAllChanged;
}

void SpectralOsc::release()
{
    // Idle voices are marked too; the loop mode that ends at release reads this flag through the
    // region.
    for (SpectralVoice& v : voices_)
        v.region.released = true;
}

void SpectralOsc::updateRegion(bool reverse)
{
    // With slicing on, the start stays where it was fixed at note start; otherwise it follows the
    // start parameter while the note plays.
    const double start =
        unit(value(OscState::kParamSlicingEnabled)) >= 0.5 ? sliceStart_ : unit(value(OscState::kParamStart));
    const double end =
        module_ != nullptr
            ? module_->getSliceEnd(note, value(OscState::kParamSlicingPlayToEnd), value(OscState::kParamEnd),
                                   value(OscState::kParamSlicingSingleSlice))
            : unit(value(OscState::kParamEnd));
    // Splits 0..1 into five equal steps: 0.5 gives mode 2, and the full value, which would give 5,
    // is held at 4.
    const int32_t loopMode = std::min(int32_t(unit(value(kParamLoopMode)) * 5.0), 4);
    for (int32_t i = 0; i < unisonCount_; ++i)
        voices_[size_t(i)].region.setRegion(
            start, end, reverse, loopMode, unit(value(OscState::kParamLoopStart)),
            unit(value(OscState::kParamLoopEnd)), unit(value(kParamLoopCrossfade)),
            unit(value(kParamLoopStartLink)) >= 0.5, unit(value(kParamLinkLoopLength)) >= 0.5,
            unit(value(kParamLoopEndsAtRelease)) >= 0.5);
    // Later changes move the region under a playing voice: no restart of its direction or place.
    for (int32_t i = 0; i < unisonCount_; ++i)
        voices_[size_t(i)].region.fresh = false;
    lastReverse_ = reverse;
}

void SpectralOsc::applyManualPosition()
{
    const double p = positionValue();
    for (int32_t i = 0; i < unisonCount_; ++i) {
        SpectralVoice& v = voices_[size_t(i)];
        v.manual = true;
        const double length = v.region.length;
        // Moving a stopped voice would make it play again. The negated test also catches a NaN
        // length, and a length of zero would divide by zero below.
        if (v.region.position == SampleLoopRegion::kStopped || !(length > 0.0))
            continue;
        // Same wrap as in startVoice(), with the voice's stored offsets, so that the unison spread
        // and the random start survive a moved position.
        const double q = (p + v.spanOffset) * length;
        v.region.position = q - std::floor(q / length) * length + length * v.randomOffset;
    }
}

// Brings the voices up to date with the changed parameters and does nothing when none has changed.
// The order matters: the unison count comes first because the later loops run over it, and
// retuning comes last.
void SpectralOsc::update()
{
    const double tempo = transport_ != nullptr ? transport_->tempo : 120.0;
    const bool tempoChanged = tempo != tempoCache_;
    const uint64_t slotMask = params_->changedMask;
    const uint64_t mask = spectralParams_.changedMask;
    if (!refreshPending && slotMask == 0 && mask == 0 && !tuningChanged && !followedPitchChanged_ &&
        !tempoChanged)
        return;

    bool unisonChanged = false;
    if (slotMask & bit(OscState::kParamUnison)) {
        unisonChanged = true;
        const int32_t before = unisonCount_;
        const int32_t c = std::clamp(int32_t(plainUnison()), 1, kMaxSpectralUnison);
        // Only the added voices are started; those already playing go on untouched. When the count
        // falls, the surplus voices are merely no longer visited.
        for (int32_t i = before; i < c; ++i) {
            startVoice(i, 0.0f, sliceStart_, positionValue());
            // A voice that joins a running note continues where the last one plays.
            if (before > 0)
                voices_[size_t(i)].continueFrom(voices_[size_t(before - 1)]);
        }
        unisonCount_ = c;
        setUnisonGain(c);
    }
    const int32_t n = unisonCount_;
    updatePanAndUnisonStereo(slotMask, unisonChanged, n);

    bool retune = unisonChanged || refreshPending;
    // The first group covers bits 3 to 7 of the slot's mask.
    const uint64_t pitchBits = (uint64_t(0x1f) << 3) | bit(9) | bit(34) | bit(36) | bit(kParamPitchBendTrack);
    const int32_t mode = pitchMode();
    if ((slotMask & pitchBits) || tuningChanged || followedPitchChanged_ || retune) {
        const double p = samplePitch(mode, rootOffset_, unit(value(kParamPitchBendTrack)) >= 0.5);
        tuningChanged = false;
        // A changed parameter need not move the pitch, and the voices are retuned for it only if
        // the result differs.
        if (p != pitch_) {
            pitch_ = p;
            retune = true;
        }
    }
    if (hzOffsetMovesPitch(mode))
        retune = true;
    const uint64_t detuneBits = bit(25) | bit(26) | bit(43) | bit(44) | bit(45);
    if (unisonChanged || (slotMask & detuneBits)) {
        updateUnisonDetuneRatios(n);
        retune = true;
    }
    if (slotMask & (bit(kParamScanRate) | bit(kParamScanRange) | bit(kParamScanKeyTrack)))
        retune = true;
    const uint64_t scanBits =
        bit(kParamScanBPMRate) | bit(kParamScanBPMDivide) | bit(kParamScanTempoLock) | bit(kParamBaseTempo);
    // The tempo factor is kept in scanFactor_, and retuneVoices() builds each scan speed from it.
    if (tempoChanged || (slotMask & scanBits)) {
        tempoCache_ = tempo;
        scanFactor_ = scanTempoFactor(tempo, module_ != nullptr ? module_->param(kParamBaseTempo).plain : 0.0,
                                      !(unit(value(kParamScanBPMDivide)) < 0.5),
                                      unit(value(kParamScanTempoLock)) >= 0.5, unit(value(kParamScanBPMRate)),
                                      sample_, sampleRate_);
        retune = true;
    }

    // Backwards if exactly one of the two asks for it: a scan rate below the middle runs
    // backwards, and Reverse turns that round. A rate of 0.3 with Reverse on therefore plays
    // forwards.
    const bool reverse = (unit(value(kParamScanRate)) < 0.5) != (unit(value(kParamReverse)) >= 0.5);
    // The middle group covers bits 17 to 23.
    const uint64_t regionBits = bit(10) | bit(11) | (uint64_t(0x7f) << 17) | bit(52) | bit(53);
    bool regionDone = false;
    if (unisonChanged || reverse != lastReverse_ || (slotMask & regionBits)) {
        updateRegion(reverse);
        regionDone = true;
    }
    const bool manual = unit(value(kParamManualPositionMode)) >= 0.5;
    if (unisonChanged || (slotMask & bit(kParamManualPositionMode))) {
        // On leaving manual mode the voices need their region again, unless it was set just above.
        if (!manual) {
            for (int32_t i = 0; i < n; ++i)
                voices_[size_t(i)].manual = false;
            if (!regionDone)
                updateRegion(reverse);
        } else {
            applyManualPosition();
        }
    }
    if (manual && (slotMask & (bit(kParamPosition) | bit(kParamWrapPosition))))
        applyManualPosition();

    using S = SpectralOscState;
    // Collects both warps' changes, because setWarpModes() takes the two modes and the two amounts
    // together.
    bool amountsChanged = false;
    if (unisonChanged || (mask & bit(S::kParamWarp)) || (slotMask & bit(OscState::kParamUnisonWarp))) {
        for (int32_t i = 0; i < n; ++i)
            warp1Amounts_[size_t(i)] = unisonWarpAmount(i, float(unit(spectralValue(S::kParamWarp))),
                                                        float(unit(value(OscState::kParamUnisonWarp))));
        amountsChanged = true;
    }
    if (unisonChanged || (mask & bit(S::kParamWarp2)) || (slotMask & bit(OscState::kParamUnisonWarp2))) {
        for (int32_t i = 0; i < n; ++i)
            warp2Amounts_[size_t(i)] = unisonWarpAmount(i, float(unit(spectralValue(S::kParamWarp2))),
                                                        float(unit(value(OscState::kParamUnisonWarp2))));
        amountsChanged = true;
    }
    if (unisonChanged || (mask & (bit(S::kParamWarpVar) | bit(S::kParamWarpVar2))))
        for (int32_t i = 0; i < n; ++i) {
            voices_[size_t(i)].warps[0].variation = float(unit(spectralValue(S::kParamWarpVar)));
            voices_[size_t(i)].warps[1].variation = float(unit(spectralValue(S::kParamWarpVar2)));
        }
    if (unisonChanged || (mask & (bit(S::kParamPhaseLock) | bit(S::kParamTransients))))
        for (int32_t i = 0; i < n; ++i) {
            voices_[size_t(i)].phaseLock = unit(spectralValue(S::kParamPhaseLock)) >= 0.5;
            voices_[size_t(i)].transients = unit(spectralValue(S::kParamTransients)) >= 0.5;
        }
    const uint64_t bandBits = bit(S::kParamSpecFltShift) | bit(S::kParamSpecFltWetDry) |
                              bit(S::kParamFreqLo) | bit(S::kParamFreqHi) | bit(S::kParamLoHiIsPost) |
                              bit(S::kParamLoHiIsSmooth);
    // refreshPending counts here as well, since the bins depend on the engine's rate and not just
    // on parameters.
    if (unisonChanged || refreshPending || (mask & bandBits)) {
        const double outputRate = double(engineRate_);
        const auto binOf = [&](int32_t k) {
            const double hz = state_ != nullptr ? state_->toPlainValue(k, unit(spectralValue(k))) : 0.0;
            // Bin of a frequency in the 4096-point frame: 1000 Hz at 48000 Hz gives 85.3, so bin
            // 85. The top value 2048 is one past the last bin.
            const double b = std::min(4096.0 * hz / outputRate, 2048.0);
            // Converting NaN to an integer is undefined, so a value that is not finite becomes bin
            // 0 first.
            return std::isfinite(b) ? std::clamp(int32_t(b), 0, 2048) : 0;
        };
        const int32_t lo = binOf(S::kParamFreqLo);
        const int32_t hi = state_ != nullptr ? binOf(S::kParamFreqHi) : 2048;
        for (int32_t i = 0; i < n; ++i) {
            SpectralVoice& v = voices_[size_t(i)];
            v.lowBin = lo;
            v.highBin = hi;
            // Maps 0..1 to -1..1, with 0.5 as no shift.
            v.filterShift = 2.0 * unit(spectralValue(S::kParamSpecFltShift)) - 1.0;
            v.filterWet = unit(spectralValue(S::kParamSpecFltWetDry));
            v.limitsAfterWarps = unit(spectralValue(S::kParamLoHiIsPost)) >= 0.5;
            v.smoothLimits = unit(spectralValue(S::kParamLoHiIsSmooth)) >= 0.5;
        }
    }
    const bool menusChanged = unisonChanged || (mask & (bit(S::kParamWarpMenu) | bit(S::kParamWarpMenu2)));
    if (menusChanged || amountsChanged) {
        const int32_t m1 = warp::warpModeFromMenu(spectralValue(S::kParamWarpMenu), spectral::kNumWarpModes);
        const int32_t m2 = warp::warpModeFromMenu(spectralValue(S::kParamWarpMenu2), spectral::kNumWarpModes);
        // A change of amount alone keeps the bindings and the choice of render path; only a new
        // menu choice can alter them.
        if (menusChanged) {
            bindCrossModulation(spectral::warpSource(m1), spectral::warpSource(m2), spectral::warpKind(m1),
                                spectral::warpKind(m2));
            plain_ = m1 == spectral::kNoWarp && m2 == spectral::kNoWarp;
        }
        mode1_ = m1;
        mode2_ = m2;
        for (int32_t i = 0; i < n; ++i)
            voices_[size_t(i)].setWarpModes(m1, float(warp1Amounts_[size_t(i)]), m2,
                                            float(warp2Amounts_[size_t(i)]));
    }
    // Has to follow setWarpModes(), so that the amounts jump to this note's targets and not to the
    // last one's.
    if (noteStarted) {
        for (SpectralVoice& v : voices_)
            for (SpectralVoice::Warp& w : v.warps)
                w.amount = w.target;
        noteStarted = false;
    }
    // Comes after the band limits and warps, because retuning also primes the pending voices and
    // their first frames are shaped with these settings.
    if (retune)
        retuneVoices();
    refreshPending = false;
    // Cleared only here, at the end. The early return in render() skips update(), so changes that
    // arrive while nothing can play are kept.
    params_->changedMask = 0;
    spectralParams_.changedMask = 0;
}

void SpectralOsc::retuneVoices()
{
    const int32_t factor = std::clamp(renderFactor_, 1, 4);
    const double fmax = factor > 1 ? 18000.0 : 14700.0;
    const auto clampFrequency = [&](double f) {
        // Written so that NaN fails the test and gives the lowest frequency.
        return f >= kLowestFrequency ? std::min(f, fmax) : kLowestFrequency;
    };
    const bool ratioMode = pitchMode() == 3;
    // In pitch mode 3 the offset runs from -1000 to 1000 Hz, with 0.5 as none.
    const double offsetHz = ratioMode ? -1000.0 + 2000.0 * unit(hzOffsetCache_) : 0.0;
    double speed = scanFactor_;
    if (unit(value(kParamScanBPMDivide)) < 0.5) {
        const double range = module_ != nullptr ? module_->param(kParamScanRange).plain : 0.0;
        const int32_t j = std::clamp(int32_t(std::isfinite(range) ? range : 0.0), 0, 2);
        // The distance from the middle sets the speed, and the range multiplies it by 1, 2 or 4:
        // rate 0.75 and range 1 give 4 * 0.25 * 2 = 2. At 0.5 the scan stands still. The direction
        // is left to update().
        speed *= 4.0 * std::fabs(unit(value(kParamScanRate)) - 0.5) * double(1 << j);
    }
    const double keyPitch = pitchOffset(unit(value(kParamScanKeyTrack)) >= 0.5 ? -1 : 60, 1);
    if (unit(value(kParamScanKeyTrack)) >= 0.5)
        speed *= clampFrequency(std::exp2((keyPitch + secondNotePitch_ + 61.0) / 12.0)) / kMiddleC;
    const double rateOverInternal = sampleRate_ / double(oversampledRate_);
    const double base = std::exp2(pitch_);
    for (int32_t i = 0; i < unisonCount_; ++i) {
        // The offset is added in Hz after the first clamp, and a negative sum is mirrored: 200 Hz
        // with an offset of -500 gives 300. The outer clamp then catches sums near zero or above
        // the limit.
        const double f =
            clampFrequency(std::fabs(offsetHz + clampFrequency(base * detuneRatios_[size_t(i)])));
        voices_[size_t(i)].retune(f, speed, factor, inverseSize_, rateOverInternal);
    }
    // Only now do the new voices have the frequency and scan speed with which they are to start.
    primePendingVoices();
}

// Fills the first frames of the voices that wait for a reset. Frames made ahead for the sample are
// offered to them through the workspace, and this start is reported back for the next one.
void SpectralOsc::primePendingVoices()
{
    // Frame by frame across the voices, so that voices starting together share each analysis.
    std::array<bool, kMaxSpectralUnison> priming{};
    int32_t frames = 0;
    for (int32_t i = 0; i < unisonCount_; ++i) {
        SpectralVoice& v = voices_[size_t(i)];
        if (v.resetPending && v.beginReset()) {
            priming[size_t(i)] = true;
            frames = std::max(frames, v.primeFrames());
        }
    }
    // The analyses the message thread made ahead for the slot's sample, and the record of what
    // this start asks for, from which it makes them for the next one.
    SpectralPriming* ahead = module_ != nullptr && frames > 0 ? module_->spectralPriming() : nullptr;
    const uint32_t floatMode = spectralFloatMode();
    if (ahead != nullptr) {
        workspace_.priming = ahead;
        workspace_.primed = ahead->framesFor(sample_, generation_, transform_->measured(), floatMode);
        ahead->beginNoteStart();
        // The slot keeps this start's frames for the next ones when they all fit.
        int32_t asked = 0;
        // A stereo sample needs each frame for both channels: three voices of 4 frames ask for 24.
        for (int32_t i = 0; i < unisonCount_; ++i)
            if (priming[size_t(i)])
                asked += voices_[size_t(i)].primeFrames() * (stereo_ ? 2 : 1);
        SpectralStartFrames& kept = ahead->startFrames();
        // Either all frames of this start are kept or none, so the store is not overrun by a large
        // unison.
        if (kept.ready() && asked <= SpectralStartFrames::kEntries) {
            kept.beginNoteStart(generation_, floatMode, transform_->measured());
            workspace_.startFrames = &kept;
        }
    }
    // Counts down to frame 0, so voices with fewer frames join later and all end together. With
    // counts of 4 and 2, frames 3 and 2 serve the first voice alone, and frames 1 and 0 serve
    // both.
    for (int32_t n = frames - 1; n >= 0; --n)
        for (int32_t i = 0; i < unisonCount_; ++i) {
            SpectralVoice& v = voices_[size_t(i)];
            if (priming[size_t(i)] && n < v.primeFrames())
                v.primeFrame(n, workspace_);
        }
    if (ahead != nullptr) {
        // A random start moves the frames from note to note: nothing is worth making ahead.
        // The voices' band limits are the slot's; warps that change the spectrum read the voice's
        // own state or amount, so only the analyses are made ahead for them.
        const SpectralVoice& v = voices_[0];
        SpectralShapedFrame shaping;
        const bool shapes = shapingForVoice(v, shaping);
        ahead->endNoteStart(sample_, generation_, floatMode, !(unit(value(kParamRandomStart)) > 0.0),
                            shapes ? &shaping : nullptr);
        // The workspace also serves ordinary rendering, so the pointers are taken back as soon as
        // priming is over.
        workspace_.priming = nullptr;
        workspace_.primed = nullptr;
        workspace_.startFrames = nullptr;
    }
}

// Adds the voices into left and right, which the caller must have zeroed. Warped is fixed at
// compile time, so the plain path carries no warp or modulation work per sub-sample.
template <bool Warped>
void SpectralOsc::renderVoices(const VoiceSourceSlots& sources, float* left, float* right)
{
    const int32_t n = unisonCount_;
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    const bool stereo = stereo_;
    const double modulationScale = frequencyOffsetScale_ / 1024.0;
    CrossModRecord record;
    for (int32_t i = 0; i < n; ++i) {
        SpectralVoice& v = voices_[size_t(i)];
        const UnisonGain g = n > 1 ? unisonGains_[size_t(i)] : UnisonGain{};
        UnisonRecord& out = unison_[size_t(i)];
        for (int32_t j = 0; j < f; ++j) {
            float s1, s2;
            if constexpr (Warped) {
                // Runs once per sub-sample and before the modulation is read, which starts from
                // the amounts just moved.
                v.glideWarpAmounts();
                crossModulationValues(i, j, record, v.warps[0].amount, v.warps[1].amount, sources);
                const double f1 = record.frequency;
                const double f2 = record.linearFrequency;
                // A negative linear part is held at -frameStep: -0.8 with a frameStep of 0.5
                // counts as -0.5. The other frequency part is added outside this limit.
                const double w = (f2 != 0.0 ? f1 + std::max(f2, -v.frameStep) : f1) * modulationScale;
                s1 = v.stepWarped(workspace_, record.gain, w, double(record.phaseOffset) / 16.0, record.mask,
                                  record.vocoder);
                s2 = stereo ? v.readChannel1<true>(record.gain) : s1;
            } else {
                s1 = v.stepPlain(workspace_);
                s2 = stereo ? v.readChannel1<false>(1.0f) : s1;
            }
            // Records the voice before its gain and pan, as the mean of both channels for a stereo
            // sample.
            out[size_t(j)] = stereo ? 0.5f * (s1 + s2) : s1;
            left[j] += s1 * g.left;
            right[j] += s2 * g.right;
        }
    }
}

void SpectralOsc::render(const RenderContext& /*context*/, OscChannelPair out,
                         const VoiceSourceSlots& sources)
{
    const OscSample* current = module_ != nullptr ? module_->currentSample() : nullptr;
    // A sample swapped or refilled during the note would leave the voices with stale pointers, so
    // the note starts again before anything is read.
    if (pendingStart_ || current != sample_ || (current != nullptr && current->generation() != generation_)) {
        startNote(heldRandom_);
        refreshPending = true;
    }
    // A render factor of 4 still gives two outputs, since its sub-samples are summed in pairs;
    // factors of 1 and 2 give one and two.
    const int32_t outputs = renderFactor_ >= 4 ? 2 : std::max(renderFactor_, 1);
    if (!playable(sample_) || !buffersReady_.load(std::memory_order_acquire)) {
        for (int32_t s = 0; s < outputs; ++s)
            out.left[s] = out.right[s] = 0.0f;
        return;
    }
    // Goes before update(), so that a followed pitch that moved is acted on in this same call.
    followPitchSource();
    update();
    // Four entries cover the largest render factor that renderVoices() allows after its clamp.
    alignas(16) float left[4] = {};
    alignas(16) float right[4] = {};
    if (plain_)
        renderVoices<false>(sources, left, right);
    else
        renderVoices<true>(sources, left, right);
    writeSummedSubSamples(left, right, out);
    if (state_ != nullptr && state_->displayOscillator.load(std::memory_order_relaxed) == this) {
        // The region counts in blocks, so the product is a position in frames; voice 0 stands for
        // all the unison voices.
        state_->playPosition.store(voices_[0].region.position * sample_->blockSize(),
                                   std::memory_order_relaxed);
        state_->startPosition.store(sliceStart_, std::memory_order_relaxed);
    }
}
