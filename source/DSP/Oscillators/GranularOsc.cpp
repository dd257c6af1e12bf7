/*
 * Plays one voice of a granular sample oscillator: a scan position travels through the sample, and
 * a countdown per unison voice launches grains from it, which are mixed into up to four
 * sub-samples per call. A render call restarts the note if the sample changed, lets updateBlock
 * turn changed parameters into cached values, moves the scan, launches due grains and then renders
 * the occupied slots. Grains live in a fixed bank made by prepareStorage; until it is ready, a
 * start is just remembered and the output is silent. No occupied slot lies at or beyond
 * slotsInUse_, which launching raises and retiring lowers.
 */
#include "source/DSP/Oscillators/GranularOsc.h"

#include "source/Core/Math/TransportState.h"
#include "source/Core/Math/UnitDraw.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/GranularOscState.h"

#include <algorithm>
#include <mutex>
#include <cmath>
#include <cstring>

namespace {

using G = GranularOscState;

constexpr uint64_t kAllChanged = ~uint64_t(0);
// Middle C (261.6255653 Hz) in semitones above the 1 Hz reference, in Hz, and its inverse.
constexpr double kMiddleCHz = 261.6255653006;
constexpr double kInverseMiddleC = 0.00382225643297141;
constexpr double kMinFrequency = 0.013333333;
// Intervals and lengths stay where 64-bit countdowns and 32-bit grain lengths hold them.
constexpr double kLongestInterval = 4.0e18;
constexpr double kLongestGrain = 2147483647.0;

constexpr uint64_t bit(int32_t k)
{
    return uint64_t(1) << k;
}

bool playable(const OscSample* s)
{
    // The frame count has to be positive because startNote divides by it for tailConstant_. A
    // sample that fails this test renders as silence.
    return s != nullptr && s->currentFrames() > 0 && !s->left.empty();
}

// A stepped menu value 0..count-1 of a normalised value (NaN reads as 0).
int32_t menuIndex(double v, int32_t steps)
{
    // steps is the highest index, not the number of entries: 11 steps give 0..11. Halves round
    // away from zero, so 0.5 with 3 steps gives lround(1.5) = 2.
    return std::clamp(int32_t(std::lround(std::isfinite(v) ? v * steps : 0.0)), 0, steps);
}

// Note values of the tempo-synced modes: 2^(k div 3) notes per 32 beats, dotted or triplet
// variants at the steps between.
double syncedDivision(int32_t k, bool dotted, bool triplet)
{
    // For k = 7, m is 1 and the base is 2^2 = 4, which dotted raises to about 5.33. For k = 8, m
    // is 2 and triplet gives 6, winning over dotted if both are on. With neither flag, three
    // neighbouring k share one value.
    const int32_t m = k % 3;
    double b = std::exp2(double(k / 3));
    if (triplet && m == 2)
        b *= 1.5;
    else if (dotted && m > 0)
        b *= 1.3333333;
    return b;
}

}  // namespace

GranularOsc::GranularOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport)
    : WarpOscillator(module, slotParams, transport),
      state_(module != nullptr ? module->granularState() : nullptr)
{}

GranularOsc::~GranularOsc() = default;

void GranularOsc::prepareStorage()
{
    if (grainsReady())
        return;
    // Message threads of a host may ask at once; the audio thread never waits here.
    static std::mutex making;
    const std::lock_guard<std::mutex> guard(making);
    // Tested again under the lock, since another caller may have made the bank while this one
    // waited. Replacing it then would free grains the audio thread may already be using.
    if (grainsReady())
        return;
    bank_ = std::make_unique<GrainBank>();
    // The flag is raised after the bank is complete, with release order, so a thread that reads it
    // with acquire order also sees the finished bank.
    bankReady_.store(true, std::memory_order_release);
}

std::vector<PublisherEntry>& GranularOsc::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    if (state_ != nullptr)
        entries.push_back({&granularParams_, state_});
    return entries;
}

const Oscillator::UnisonRecord* GranularOsc::unisonState(int32_t i) const
{
    static const UnisonRecord silent{};
    if (!grainsReady())
        return &silent;
    const int32_t n = std::max(slotsInUse_, 1);
    // Wraps any index into the used slots, negative ones too: with n = 4, -1 gives ((-1) + 4) % 4
    // = 3.
    return &bank_->records[size_t(((i % n) + n) % n)];
}

void GranularOsc::clearUnison()
{
    if (!grainsReady())
        return;
    for (UnisonRecord& r : bank_->records)
        r.fill(0.0f);
}

bool GranularOsc::isKeyTracked() const
{
    // In this slicing mode the played key no longer sets the pitch, so grainPitch passes 60
    // instead of -1 to pitchOffset.
    if (value(OscState::kParamSlicingEnabled) > 0.0 && value(kParamSliceMode) < 0.5)
        return false;
    return WarpOscillator::isKeyTracked();
}

double GranularOsc::randomValue()
{
    return module_ != nullptr ? unitFromDraw(module_->random()) : 0.5;
}

double GranularOsc::grainPitch(bool second)
{
    // The result is in octaves, and callers apply exp2 to get Hz. The followed pitch is already in
    // octaves, so just the offset is divided by 12 here, while the other modes add up semitones
    // and divide the whole sum.
    if (pitchMode() == 3)
        return followedPitch_ + pitchOffset(-1, 0) / 12.0;
    const bool tracked = isKeyTracked();
    const double note = second ? secondNotePitch_ : notePitch_;
    const double b = tracked || value(kParamPitchBendTrack) >= 0.5 ? note + 61.0 : kMiddleCPitch;
    return (b + rootOffset_ + pitchOffset(tracked ? -1 : 60, 0)) / 12.0;
}

double GranularOsc::scanStartPosition() const
{
    if (value(kParamWrapPosition) >= 0.5) {
        // Wrapping reads the stored value directly and keeps its fraction, so 1.25 becomes 0.25
        // and -0.25 becomes 0.75. The result is a fraction of the sample's length, which callers
        // scale to a scan position.
        const double raw = params_->values != nullptr ? params_->values[kParamPosition] : 0.0;
        return std::isfinite(raw) ? raw - std::floor(raw) : 0.0;
    }
    return std::clamp(value(kParamPosition), 0.0, 0.9999999999999999);
}

double GranularOsc::lengthKeyTrackScale()
{
    if (grainValue(G::kParamLengthKeyTrack) < 0.5)
        return 1.0;
    const double fmax = renderFactor_ < 2 ? 14700.0 : 18000.0;
    const double h = pitchMode() == 3 ? -1000.0 + 2000.0 * value(OscState::kParamHzOffset) : 0.0;
    const double hz = std::fabs(std::exp2(grainPitch(true)) + h);
    // Length runs inversely to frequency: an octave above middle C gives 0.5, so a grain spans the
    // same number of cycles. A frequency that isn't finite counts as middle C and leaves the
    // length alone.
    return kMiddleCHz / std::clamp(std::isfinite(hz) ? hz : kMiddleCHz, kMinFrequency, fmax);
}

void GranularOsc::startNote(float x)
{
    // Kept before the storage test so that render can repeat this start later with the same value,
    // both when the bank becomes ready and when the sample changes.
    lastRandom_ = x;
    if (!grainsReady()) {
        pendingStart_ = true;
        return;
    }
    pendingStart_ = false;
    released_ = false;
    realUnison_ = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
    sample_ = module_ != nullptr ? module_->currentSample() : nullptr;
    // The generation lets render notice that a sample's content changed even though its pointer
    // stayed the same.
    generation_ = sample_ != nullptr ? sample_->generation() : 0;
    const bool ok = playable(sample_);
    double limit = 0.0;
    if (ok) {
        // Semitones from the sample's root to note 60: root 57 with a detune of 50 gives 60 - 57 -
        // 0.5 = 2.5. A negative root note means no correction.
        rootOffset_ = sample_->rootNote >= 0 ? 60.0 - sample_->rootNote - sample_->rootDetune / 100.0 : 0.0;
        stereo_ = !sample_->right.empty() && sample_->right.length(0) > 0;
        inverseSize_ = sample_->blockSizeReciprocal();
        sampleRate_ = double(sample_->sampleRate());
        tailConstant_ = 1.0 / (double(std::clamp(renderFactor_, 1, 4)) * double(sample_->currentFrames()));
        // Scan and grain positions are measured in sample blocks rather than frames, so the
        // playable end is the frame count times the reciprocal of the block size.
        limit = double(sample_->currentFrames()) * inverseSize_;
    } else {
        rootOffset_ = 0.0;
        stereo_ = false;
    }
    sliceStart_ = module_ != nullptr ? module_->getSliceStart(note, value(OscState::kParamSlicingSingleSlice),
                                                              value(OscState::kParamStart))
                                     : value(OscState::kParamStart);
    const bool shown = state_ != nullptr && state_->displayOscillator.load(std::memory_order_relaxed) == this;
    if (shown)
        state_->startPosition.store(sliceStart_, std::memory_order_relaxed);

    // These four calls depend on each other. The length scale needs rootOffset_ from above,
    // updateTiming needs the grain limit and the scale, and resetTriggers spreads the voices over
    // the interval that updateTiming leaves in countInterval_.
    maxGrains_ = G::maxGrainsForIndex(menuIndex(grainValue(G::kParamMaxNumGrains), 11));
    lengthScale_ = lengthKeyTrackScale();
    updateTiming(false, lengthScale_);
    resetTriggers(0, true);

    const double r = value(kParamRandomStart);
    // The random start reaches at most a quarter of a second of the sample, capped at one block.
    // Cubing the amount makes small settings fine: 0.5 leaves an eighth of the range, about 31 ms.
    const double spread = std::min(sampleRate_ * 0.25 * inverseSize_, 1.0) * r * r * r;
    for (int32_t u = 0; u < kMaxUnison; ++u)
        startOffsets_[size_t(u)] = spread * (u == 0 ? double(x) : randomValue());

    const OctavePyramid* left = ok ? &sample_->left : nullptr;
    // A mono sample feeds its left data to both readers, so the right reader has a source as well.
    const OctavePyramid* right = ok ? (stereo_ ? &sample_->right : &sample_->left) : nullptr;
    const double frame = ok && sample_->left.length(0) > 0 ? limit / double(sample_->left.length(0)) : 0.0;
    bank_->loopPatches.clear();
    for (Grain& g : grains()) {
        g.player.loopPatches = &bank_->loopPatches;
        g.player.readers[0].attach(left);
        g.player.readers[1].attach(right);
        g.player.stereo = stereo_;
        g.player.selfPDScale = frequencyOffsetScale_ * inverseSize_;
        g.player.region.frame = frame;
        g.player.region.released = false;
        g.player.region.position = SampleLoopRegion::kStopped;
        g.limit = limit;
        g.level = 1.0f;
        g.free = true;
        g.pending = false;
        g.remaining = 0;
        g.levelPending = true;
    }
    busy_ = 0;
    nextSlot_ = 0;
    slotsInUse_ = 1;

    if (ok && grainValue(G::kParamJumpStartGrains) >= 0.5) {
        const int32_t n = realUnison_;
        const int32_t f = std::clamp(renderFactor_, 1, 4);
        // Fills the slots as if the note had been running already. The age of a grain is i / n
        // whole intervals plus the time since its voice last triggered. With two voices, an
        // interval of 1000, a factor of 1 and a countdown of 300, slot 4 belongs to voice 0 and
        // starts 2 * 1000 + 700 = 2700 samples in.
        for (int32_t i = 0; i < inFlight_ && i < kNumGrains; ++i) {
            const int32_t u = i % n;
            const int64_t c = countdowns_[size_t(u)];
            // This voice's countdown has run out, so triggerGrains will launch its newest grain on
            // the first render. Starting it here too would double it. The slot stays free, and
            // later slots may still be filled.
            if (c <= 0 && i < n)
                continue;
            double jump = double(i / n) * interval_;
            if (c > 0)
                jump += (countInterval_ - double(c)) * f;
            bank_->grains[size_t(i)].startForNote(u, startOffsets_[size_t(u)], unisonSpanOffset(u, n), 1.0f,
                                                  int32_t(std::clamp(jump, 0.0, kLongestGrain)));
            ++busy_;
            slotsInUse_ = i + 1;
        }
    }
    unisonCount_ = slotsInUse_;
    if (shown)
        state_->grainsInUse.store(slotsInUse_, std::memory_order_relaxed);

    scan_ = SampleLoopRegion{};
    scan_.begin(ok ? sliceStart_ : -1.0, 0.0, 0.0, limit, tailConstant_);
    scan_.frame = frame;
    manual_ = value(kParamManualPositionMode) >= 0.5;
    updateRegion(true);
    // Comes after begin and updateRegion so that the manual position is the one that stands.
    if (manual_ && ok)
        scan_.position = scanStartPosition() * limit;

    // Dropping the cached pitches and marking all parameters as changed makes the next updateBlock
    // rebuild its values instead of keeping those of the previous note.
    pitch_ = followedPitch_ = hzOffsetCache_ = kNeverSeen;
    noteStarted = true;
    refreshPending = true;
    params_->changedMask = kAllChanged;
    granularParams_.changedMask = kAllChanged;
}

void GranularOsc::release()
{
    released_ = true;
    scan_.released = true;
    if (!grainsReady())
        return;
    // Grains hold regions of their own, so the release has to reach them as well as the scan.
    for (Grain& g : grains())
        g.player.region.released = true;
}

void GranularOsc::updateRegion(bool fresh)
{
    if (fresh)
        scan_.fresh = true;
    // Two reversals cancel out: a scan rate below its middle runs backwards, and the reverse
    // switch turns that forwards again.
    const bool reversed = (value(kParamReverse) >= 0.5) != (value(kParamScanRate) < 0.5);
    // With slicing off the start follows its parameter live. With slicing on it stays at the slice
    // found when the note began.
    const double start =
        value(OscState::kParamSlicingEnabled) < 0.5 ? value(OscState::kParamStart) : sliceStart_;
    const double end =
        module_ != nullptr
            ? module_->getSliceEnd(note, value(OscState::kParamSlicingPlayToEnd), value(OscState::kParamEnd),
                                   value(OscState::kParamSlicingSingleSlice))
            : value(OscState::kParamEnd);
    // Splits 0..1 into five equal bands. A value of exactly 1 would give 5, so it is held at 4.
    const int32_t loopMode = std::min(int32_t(value(kParamLoopMode) * 5.0), 4);
    scan_.setRegion(start, end, reversed, loopMode, value(OscState::kParamLoopStart),
                    value(OscState::kParamLoopEnd), value(kParamLoopCrossfade),
                    value(kParamLoopStartLink) >= 0.5, value(kParamLinkLoopLength) >= 0.5,
                    value(kParamLoopEndsAtRelease) >= 0.5);
    scan_.fresh = false;
    reversed_ = reversed;
    loopGrains_ = grainValue(G::kParamLoopGrains) >= 0.5 && value(kParamManualPositionMode) < 0.5;
}

void GranularOsc::updateTiming(bool rephase, double lengthScale)
{
    const double R = double(oversampledRate_);
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    double tempo = transport_ != nullptr ? transport_->tempo : 120.0;
    tempo = std::isfinite(tempo) ? std::clamp(tempo, 1.0, 999.0) : 120.0;
    const int32_t lengthMode = std::min(int32_t(3.0 * grainValue(G::kParamLengthMode)), 2);
    const int32_t densityMode = std::min(int32_t(3.0 * grainValue(G::kParamDensityMode)), 2);
    const double d = grainValue(G::kParamDensity);
    const double g = grainValue(G::kParamGrainLength);

    const auto densityInterval = [&](double length) {
        // Free density is 1000 * d^4 grains per second, so d = 0.5 gives 62.5. The lower bound
        // keeps d = 0 from dividing by zero. All intervals and lengths here are in samples at the
        // oversampled rate.
        if (densityMode == G::kDensityFree)
            return R / std::clamp(1000.0 * d * d * d * d, 1e-12, 1000.0);
        if (densityMode == G::kDensityBPM) {
            const bool dotted = grainValue(G::kParamDensityDotted) >= 0.5;
            const bool triplet = grainValue(G::kParamDensityTriplet) >= 0.5;
            // At d = 0.5, k is 21 and the division 2^7 = 128, so at a tempo of 120 the interval is
            // 7680 / (128 * 120) = 0.5 seconds.
            return R * 7680.0 / (syncedDivision(int32_t(42.0 * d + 0.5), dotted, triplet) * tempo);
        }
        return length / std::clamp(30.0 * d, 0.001, 30.0);
    };
    const auto grainLengthFor = [&](double interval) {
        double length;
        if (lengthMode == G::kLengthFree) {
            length = R * std::clamp(10.0 * g * g * g * g, 0.001, 10.0);
        } else if (lengthMode == G::kLengthBPM) {
            const bool dotted = grainValue(G::kParamLengthDotted) >= 0.5;
            const bool triplet = grainValue(G::kParamLengthTriplet) >= 0.5;
            // Uses 1 - g because a larger division means a shorter note, so raising the control
            // lengthens the grain.
            length = R * 7680.0 / (syncedDivision(int32_t(42.0 * (1.0 - g) + 0.5), dotted, triplet) * tempo);
        } else {
            // The length is a multiple of the interval: 0.05 at g = 0, 2 at g = 0.5 and 8 at g =
            // 1.
            length = interval * (g < 0.5 ? 7.95 * g * g + 0.05 : 8.0 * g * g);
        }
        return std::clamp(length * lengthScale, 1.0, kLongestGrain);
    };
    const auto clampInterval = [](double i) {
        return std::isfinite(i) ? std::clamp(i, 1e-3, kLongestInterval) : 1.0;
    };
    double interval;
    double length;
    if (lengthMode == G::kLengthPercent) {
        // Percent lengths follow the interval; a density in grains per length takes the last one.
        interval = clampInterval(densityInterval(length_));
        length = grainLengthFor(interval);
    } else {
        // These two length modes don't use the interval they are passed, so the length can be
        // settled first and a density in grains per length can divide it.
        length = grainLengthFor(interval_);
        interval = clampInterval(densityInterval(length));
    }
    const bool changed = interval != interval_;
    interval_ = interval;
    length_ = length;
    // triggerGrains counts once per render call while grains advance f samples in it, so an
    // interval of 1000 at f = 4 becomes 250 counts.
    countInterval_ = std::max(interval / double(f), 1e-9);
    // Estimates how many grains sound at once: a length of 2500 over an interval of 1000 with two
    // voices gives 3 * 2 = 6, limited by maxGrains_. The gain falls as this number grows, from
    // about 0.60 for two grains to about 0.50 for eight.
    const double overlap = std::ceil(length / interval) * double(realUnison_);
    inFlight_ = int32_t(std::clamp(overlap, 1.0, double(maxGrains_)));
    unisonGain_ =
        inFlight_ < 2 ? 1.0f : float(std::pow(0.8413951, std::sqrt(double(inFlight_) * 0.5)) * 0.70794576);
    panCache_ = kNeverSeen;
    // A changed interval lays the trigger pattern out afresh from the voice that was due soonest.
    // Its remaining count is kept where it fits the new interval, so moving a control steadily
    // doesn't keep pushing the next grain away.
    if (rephase && changed) {
        int32_t earliest = 0;
        for (int32_t u = 1; u < realUnison_; ++u)
            if (countdowns_[size_t(u)] < countdowns_[size_t(earliest)])
                earliest = u;
        resetTriggers(countdowns_[size_t(earliest)], false);
    }
}

void GranularOsc::resetTriggers(int64_t offset, bool newRandomValues)
{
    const int32_t n = realUnison_;
    const double I = countInterval_;
    const double o = double(std::max<int64_t>(offset, 0));
    const auto wrap = [I](double c) {
        // Brings a count into 0..I, so 1250 with an interval of 1000 becomes 250. Rounding that
        // lands outside that range, or a value that isn't finite, falls back to 0.
        const double w = c - std::floor(c / I) * I;
        return w >= 0.0 && w < I ? w : 0.0;
    };
    const int32_t pattern = menuIndex(grainValue(G::kParamUnisonTrigPattern), 3);
    // A plain change of timing passes false here and keeps the drawn values, so the random pattern
    // stretches with the interval instead of jumping.
    if (newRandomValues && pattern == kRandom)
        for (double& r : patternRandoms_)
            r = randomValue();
    const double even = std::floor(I / double(n));
    for (int32_t u = 0; u < kMaxUnison; ++u) {
        double c = wrap(o);
        if (u > 0 && u < n) {
            if (pattern == kRandom)
                c = wrap(patternRandoms_[size_t(u)] * I + o);
            else if (pattern == kEven || pattern == kExponential)
                c = wrap(double(u) * even + o);
            // Draws the evenly spaced voices towards the start. With four voices, an interval of
            // 1000 and no offset, 0, 250, 500 and 750 become about 0, 23, 152 and 457.
            if (pattern == kExponential)
                c *= std::pow(double(u) / double(n), 1.718281828459045);
        }
        // Countdowns are whole, so the fraction is kept apart for triggerGrains to add to the next
        // interval.
        countdowns_[size_t(u)] = int64_t(std::floor(c));
        carries_[size_t(u)] = c - std::floor(c);
    }
}

void GranularOsc::retire(int32_t slot)
{
    Grain& g = bank_->grains[size_t(slot)];
    // Retiring a free slot again would lower busy_ twice and let more grains run than maxGrains_
    // permits.
    if (g.free)
        return;
    g.free = true;
    g.pending = false;
    --busy_;
    bank_->records[size_t(slot)].fill(0.0f);
    nextSlot_ = std::min(nextSlot_, slot);
    if (slot == slotsInUse_ - 1) {
        // Retiring the highest slot also drops the free ones directly below it: with five in use,
        // slot 4 ending while slot 3 is free leaves three. The search stops at slot 0, so the
        // count doesn't fall below 1.
        int32_t top = slot;
        while (top > 0 && bank_->grains[size_t(top)].free)
            --top;
        slotsInUse_ = top + 1;
        unisonCount_ = slotsInUse_;
        if (state_ != nullptr && state_->displayOscillator.load(std::memory_order_relaxed) == this)
            state_->grainsInUse.store(slotsInUse_, std::memory_order_relaxed);
    }
}

void GranularOsc::launchGrain(int32_t slot, int32_t voice)
{
    Grain& g = bank_->grains[size_t(slot)];
    g.startForNote(voice, startOffsets_[size_t(voice)], unisonSpanOffset(voice, realUnison_), scan_.gain, 0);
    prepareGrain(g);
    const GrainLoop loop{loopGrains_ ? &scan_ : nullptr};
    // The counters below move only once the launch has succeeded, so a refused grain needs nothing
    // undone. The grain must have its step, window and random amounts from prepareGrain before
    // this call.
    if (!g.launch(scan_.position, scanStep_, renderFactor_, loop, [this] { return randomValue(); }))
        return;
    ++busy_;
    if (slot >= slotsInUse_) {
        slotsInUse_ = slot + 1;
        unisonCount_ = slotsInUse_;
        if (state_ != nullptr && state_->displayOscillator.load(std::memory_order_relaxed) == this)
            state_->grainsInUse.store(slotsInUse_, std::memory_order_relaxed);
    }
}

void GranularOsc::prepareGrain(Grain& g)
{
    // Copies the values cached by updateBlock and restep into a grain just before it launches.
    // Jump-started grains come through here from renderGrains, because those caches aren't up to
    // date yet while startNote runs.
    const int32_t u = std::clamp(g.unisonVoice, 0, kMaxUnison - 1);
    g.setStep(voiceSteps_[size_t(u)], length_);
    g.baseDirection = baseDirection_;
    g.baseWindowAmount = windowAmount_;
    g.baseWindowSkew = windowSkew_;
    g.shape = windowShape_;
    g.random = random_;
    g.setWarpModes(warps_.mode1, float(warp1Amounts_[size_t(u)]), warps_.mode2,
                   float(warp2Amounts_[size_t(u)]), warps_.second1, warps_.second2);
}

void GranularOsc::noticeGranularChanges()
{
    const double* values = granularParams_.values;
    constexpr size_t kBytes = sizeof(double) * GranularOscState::kNumParams;
    // Compares bits rather than numbers, so a NaN that stays put counts as unchanged instead of
    // forcing an update on each call.
    if (values == nullptr || std::memcmp(values, seenGranular_.data(), kBytes) == 0)
        return;
    for (int32_t k = 0; k < GranularOscState::kNumParams; ++k)
        if (std::memcmp(&values[k], &seenGranular_[size_t(k)], sizeof(double)) != 0)
            granularParams_.changedMask |= bit(k);
    std::memcpy(seenGranular_.data(), values, kBytes);
}

void GranularOsc::updateBlock()
{
    double tempo = transport_ != nullptr ? transport_->tempo : 120.0;
    const bool tempoChanged = tempo != tempoCache_;
    const uint64_t slotMask = params_->changedMask;
    const uint64_t grainMask = granularParams_.changedMask;
    // The usual exit when nothing moved. Past this point the stages run in order and gather
    // restepNeeded, so the steps are worked out once at the end from settled pitch, detune, timing
    // and scan values.
    if (!refreshPending && slotMask == 0 && grainMask == 0 && !tuningChanged && !followedPitchChanged_ &&
        !tempoChanged)
        return;
    const bool all = refreshPending;

    // 1. Unison count and trigger pattern.
    const int32_t n = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
    const bool unisonChanged = all || (slotMask & bit(OscState::kParamUnison)) != 0;
    if (unisonChanged || (grainMask & bit(G::kParamUnisonTrigPattern))) {
        realUnison_ = n;
        // Sounding grains may belong to voices that no longer exist. The remainder gives them a
        // valid one, such as voice 7 becoming 1 when three remain, and so a valid index into the
        // per-voice arrays.
        for (int32_t i = 0; i < slotsInUse_; ++i)
            bank_->grains[size_t(i)].unisonVoice %= n;
        resetTriggers(countdowns_[0], true);
    }

    // 2. Manual position.
    const bool manual = value(kParamManualPositionMode) >= 0.5;
    if (manual_ && !manual) {
        // Leaving manual mode starts the scan again from the slice start, since the manual
        // position isn't part of a running scan.
        manual_ = false;
        scan_.begin(sliceStart_, 0.0, 0.0, scan_.length, tailConstant_);
        updateRegion(true);
    } else if (manual && (!manual_ || (slotMask & (bit(kParamPosition) | bit(kParamWrapPosition))) || all)) {
        manual_ = true;
        // Before a playable sample has set the scan's length there is nothing to scale the
        // position by.
        if (scan_.length > 0.0)
            scan_.position = scanStartPosition() * scan_.length;
        loopGrains_ = false;
    }

    // 3, 4. Pan with the grains' gain factor, unison stereo gains.
    updatePanAndUnisonStereo(slotMask, unisonChanged, n);

    // 5. The pitch the voice shows.
    bool restepNeeded = unisonChanged;
    const uint64_t pitchBits = (uint64_t(0x1f) << 3) | bit(9) | bit(34) | bit(36) | bit(kParamPitchBendTrack);
    const int32_t mode = pitchMode();
    if ((slotMask & pitchBits) || tuningChanged || followedPitchChanged_ || all) {
        const double p = samplePitch(mode, 0.0, value(kParamPitchBendTrack) >= 0.5);
        tuningChanged = false;
        if (p != pitch_) {
            pitch_ = p;
            restepNeeded = true;
        }
    }
    if (hzOffsetMovesPitch(mode))
        restepNeeded = true;

    // 6. Scan speed base.
    const uint64_t scanBits =
        bit(kParamScanBPMRate) | bit(kParamScanBPMDivide) | bit(kParamScanTempoLock) | bit(kParamBaseTempo);
    if (tempoChanged || (slotMask & scanBits)) {
        tempoCache_ = tempo;
        if (!std::isfinite(tempo))
            tempo = 120.0;
        scanBase_ = scanTempoFactor(tempo, module_ != nullptr ? module_->param(kParamBaseTempo).plain : 0.0,
                                    !(value(kParamScanBPMDivide) < 0.5), value(kParamScanTempoLock) >= 0.5,
                                    value(kParamScanBPMRate), sample_, sampleRate_);
        restepNeeded = true;
    }
    if (slotMask & (bit(kParamScanRate) | bit(kParamScanRange) | bit(kParamScanKeyTrack)))
        restepNeeded = true;

    // 7. Timing.
    const uint64_t timingBits = bit(G::kParamDensity) | bit(G::kParamGrainLength) | bit(G::kParamLengthMode) |
                                bit(G::kParamDensityMode) | bit(G::kParamLengthKeyTrack) |
                                bit(G::kParamMaxNumGrains);
    if (all || unisonChanged || (grainMask & timingBits)) {
        maxGrains_ = G::maxGrainsForIndex(menuIndex(grainValue(G::kParamMaxNumGrains), 11));
        lengthScale_ = lengthKeyTrackScale();
        updateTiming(true, lengthScale_);
        restepNeeded = true;
    } else if (restepNeeded && grainValue(G::kParamLengthKeyTrack) >= 0.5) {
        // A key-tracked length follows the pitch.
        lengthScale_ = lengthKeyTrackScale();
        updateTiming(true, lengthScale_);
    }

    // 8. Detune ratios.
    const uint64_t detuneBits = bit(25) | bit(26) | bit(43) | bit(44) | bit(45);
    if (unisonChanged || (slotMask & detuneBits)) {
        // Must come before restep, which multiplies the pitch by these ratios.
        updateUnisonDetuneRatios(n);
        restepNeeded = true;
    }

    // 9. Region and loop.
    const bool reversed = (value(kParamScanRate) < 0.5) != (value(kParamReverse) >= 0.5);
    const uint64_t regionBits = bit(10) | bit(11) | bit(12) | (uint64_t(0x7f) << 17) | bit(52) | bit(53);
    if (all || reversed != reversed_ || (slotMask & regionBits) ||
        (grainMask & (bit(G::kParamGrainReverse) | bit(G::kParamLoopGrains)))) {
        updateRegion(false);
        baseDirection_ = grainValue(G::kParamGrainReverse) >= 0.5 ? -1.0 : 1.0;
    }

    // 10. Window.
    const uint64_t windowBits =
        bit(G::kParamWindowParam) | bit(G::kParamWindowSkew) | bit(G::kParamWindowShape);
    if (all || (grainMask & windowBits)) {
        windowAmount_ = grainValue(G::kParamWindowParam);
        windowSkew_ = grainValue(G::kParamWindowSkew);
        windowShape_ = menuIndex(grainValue(G::kParamWindowShape), 9);
        // A new shape reaches grains that are already sounding, while the amount and skew are
        // picked up by prepareGrain and so apply to grains launched later.
        for (int32_t i = 0; i < slotsInUse_; ++i)
            bank_->grains[size_t(i)].shape = windowShape_;
    }

    // 11. Random amounts.
    if (all || (grainMask & (uint64_t(0x3ff) << G::kParamRandomOffset))) {
        // The fourth power gives fine control over small amounts: 0.5 becomes 0.0625.
        const auto fourth = [this](int32_t k) {
            const double v = grainValue(k);
            return v * v * v * v;
        };
        random_.offset = fourth(G::kParamRandomOffset);
        random_.pitch = fourth(G::kParamRandomPitch);
        random_.length = fourth(G::kParamRandomGrainLength);
        random_.direction = grainValue(G::kParamRandomDir);
        random_.pan = grainValue(G::kParamRandomPan);
        random_.gain = grainValue(G::kParamRandomGain);
        random_.windowAmount = grainValue(G::kParamRandomWindowAmount);
        random_.windowSkew = grainValue(G::kParamRandomWindowSkew);
        random_.warp1 = grainValue(G::kParamRandomWarp);
        random_.warp2 = grainValue(G::kParamRandomWarp2);
    }

    // 12, 13. Warp modes and amounts of the playing grains.
    const SampleWarpSetting w =
        updateSampleWarps(granularParams_, grainMask, slotMask, unisonChanged, n, fastPath_);
    if (w.changed) {
        warps_ = w;
        for (int32_t i = 0; i < slotsInUse_; ++i) {
            Grain& g = bank_->grains[size_t(i)];
            const auto u = size_t(std::clamp(g.unisonVoice, 0, kMaxUnison - 1));
            g.setWarpModes(w.mode1, float(warp1Amounts_[u]), w.mode2, float(warp2Amounts_[u]), w.second1,
                           w.second2);
        }
    }
    // At the start of a note the warp amounts jump to their targets. Otherwise the first grains
    // would glide in from whatever the previous note left behind.
    if (noteStarted) {
        for (Grain& g : grains())
            for (SampleUnisonVoice::Warp& wp : g.player.warps)
                wp.amount = wp.target;
        noteStarted = false;
    }

    // 14. Steps.
    if (restepNeeded || all)
        restep();
    // The masks are cleared last because the stages above still read them, and a bit cleared early
    // would lose its change.
    granularParams_.changedMask = 0;
    refreshPending = false;
    params_->changedMask = 0;
}

void GranularOsc::restep()
{
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    const double fmax = f > 1 ? 18000.0 : 14700.0;
    const bool ratioMode = pitchMode() == 3;
    const double h = ratioMode ? -1000.0 + 2000.0 * hzOffsetCache_ : 0.0;
    const auto clampFrequency = [fmax](double hz) {
        // Written so that a NaN fails the comparison and becomes the lowest frequency.
        return hz >= kMinFrequency ? std::min(hz, fmax) : kMinFrequency;
    };
    double speed = scanBase_;
    if (value(kParamScanBPMDivide) < 0.5) {
        const double range = module_ != nullptr ? module_->param(kParamScanRange).plain : 0.0;
        const int32_t j = std::clamp(int32_t(std::isfinite(range) ? range : 0.0), 0, 2);
        // The middle of the rate control stands still and both sides speed up: 0.75 gives 4 * 0.25
        // = 1 times the base speed. The range index then multiplies by 1, 2 or 4.
        speed *= 4.0 * std::fabs(value(kParamScanRate) - 0.5) * double(1 << j);
    }
    // Steps per Hz of the played sample at the oversampled rate; a sample plays at its own speed
    // at middle C.
    const double perHz = sampleRate_ / double(oversampledRate_) * inverseSize_ * kInverseMiddleC;
    const bool scanTracked = value(kParamScanKeyTrack) >= 0.5;
    const double scanBase = scanTracked ? secondNotePitch_ + 61.0 : kMiddleCPitch;
    const double scanHz =
        clampFrequency(std::exp2((pitchOffset(isKeyTracked() ? -1 : 60, 1) + scanBase) / 12.0));
    // The scan moves once per render call, so its step covers f sub-samples. Grain steps below
    // have no such factor because grains advance in each sub-sample.
    const double scanStep = perHz * scanHz * double(f) * speed;
    scanStep_ = std::isfinite(scanStep) ? std::clamp(scanStep, 0.0, 1.0) : 0.0;

    const double p = std::exp2(grainPitch(false));
    for (int32_t u = 0; u < kMaxUnison; ++u) {
        double hz = clampFrequency(p * detuneRatios_[size_t(u)]);
        // The offset in Hz can push the sum below zero, and the absolute value folds it back to a
        // positive frequency before the limits apply again.
        if (ratioMode)
            hz = clampFrequency(std::fabs(h + hz));
        const double s = perHz * hz;
        voiceSteps_[size_t(u)] = std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 0.0;
    }
}

void GranularOsc::triggerGrains()
{
    const int32_t n = realUnison_;
    for (int32_t u = 0; u < n; ++u) {
        int64_t& c = countdowns_[size_t(u)];
        if (--c > 0)
            continue;
        // At the limit this trigger is dropped, not postponed: the countdown is reloaded below
        // either way.
        if (busy_ < maxGrains_) {
            for (int32_t k = 0; k < kNumGrains; ++k) {
                // The mask wraps the search round the bank and needs kNumGrains to be a power of
                // two to visit every slot.
                const int32_t slot = (nextSlot_ + k) & (kNumGrains - 1);
                if (bank_->grains[size_t(slot)].free) {
                    nextSlot_ = slot;
                    launchGrain(slot, u);
                    break;
                }
            }
        }
        // The next trigger one interval on; the fraction carries over.
        double& carry = carries_[size_t(u)];
        // Carrying the fraction keeps the average rate exact: an interval of 2.5 reloads as 2, 3,
        // 2, 3. Below one count the voice fires on each call and the fraction is dropped, so it
        // can't pile up.
        const double next = countInterval_ + carry;
        if (next < 1.0) {
            c = 1;
            carry = 0.0;
        } else {
            const double whole = std::floor(std::min(next, kLongestInterval));
            c = int64_t(whole);
            carry = next - whole;
        }
    }
}

// Warped selects the path that works out modulation for each sub-sample, and Wide selects the AVX2
// readers. As template arguments they cost no test inside the loop.
template <bool Warped, bool Wide>
inline void GranularOsc::renderGrains(const VoiceSourceSlots& sources, float* left, float* right)
{
    const int32_t f = std::clamp(renderFactor_, 1, 4);
    const int32_t n = realUnison_;
    const GrainLoop loop{loopGrains_ ? &scan_ : nullptr};
    const double offsetScale = frequencyOffsetScale_ * inverseSize_ * 16.0;
    const double phaseScale = inverseSize_ * 256.0;
    CrossModRecord record;
    for (int32_t i = 0; i < slotsInUse_; ++i) {
        Grain& g = bank_->grains[size_t(i)];
        if (g.free)
            continue;
        // A jump-started grain was only set up by startNote. It launches here, once updateBlock
        // has filled in the steps, window and warps it needs.
        if (g.pending) {
            prepareGrain(g);
            if (scan_.position == SampleLoopRegion::kStopped ||
                !g.launch(scan_.position, scanStep_, f, loop, [this] { return randomValue(); })) {
                // startNote has already counted this grain in busy_. Marking it occupied makes
                // retire run in full and take that count back, whatever the failed launch left in
                // the flag.
                g.free = false;
                retire(i);
                continue;
            }
        }
        const UnisonGain ug = n > 1 ? unisonGains_[size_t(g.unisonVoice)] : UnisonGain{};
        UnisonRecord& out = bank_->records[size_t(i)];
        for (int32_t j = 0; j < f; ++j) {
            float l, r;
            if constexpr (Warped) {
                g.settleAhead();  // reads made ahead before the warps came on
                g.player.glideWarpAmounts();
                const float a1 = std::clamp(g.player.warps[0].amount + g.warpOffsets[0], 0.0f, 1.0f);
                const float a2 = std::clamp(g.player.warps[1].amount + g.warpOffsets[1], 0.0f, 1.0f);
                crossModulationValues(i, j, record, a1, a2, sources);
                const double f1 = record.frequency;
                const double f2 = record.linearFrequency;
                const double s = g.step();
                const double b = (f2 != 0.0 ? f1 + std::max(f2, -s) : f1) * offsetScale;
                l = g.renderLeft<true, Wide>(record.gain, b, double(record.phaseOffset) * phaseScale);
                r = g.renderRight<true, Wide>(record.gain);
            } else if (!g.renderAhead(l, r) &&
                       (g.readAhead(Wide ? CpuPath::Avx2 : CpuPath::Baseline) == 0 || !g.renderAhead(l, r))) {
                l = g.renderLeft<false, Wide>(1.0f, 0.0, 0.0);
                r = g.renderRight<false, Wide>(1.0f);
            }
            // The record holds the mono middle of the grain before the unison gains, so a voice's
            // stereo placement doesn't affect its readers.
            out[size_t(j)] = 0.5f * (l + r);
            left[j] += l * ug.left;
            right[j] += r * ug.right;
            if (g.ended()) {
                g.settleAhead();
                // The rest of this grain's sub-samples stay silent. Retiring may lower slotsInUse_
                // during the loop, which is fine because the slots it cuts off are free.
                retire(i);
                break;
            }
        }
    }
}

void GranularOsc::renderGrainsBaseline(const VoiceSourceSlots& sources, float* left, float* right)
{
    if (fastPath_)
        renderGrains<false, false>(sources, left, right);
    else
        renderGrains<true, false>(sources, left, right);
}

#if defined(NORVA_READER_WIDE)
// The attribute lets the compiler use AVX2 and FMA in this function alone, so it must not run on a
// processor without them. render checks the reader's path first.
__attribute__((target("avx2,fma"))) void GranularOsc::renderGrainsAvx2(const VoiceSourceSlots& sources,
                                                                       float* left, float* right)
{
    if (fastPath_)
        renderGrains<false, true>(sources, left, right);
    else
        renderGrains<true, true>(sources, left, right);
}
#else
void GranularOsc::renderGrainsAvx2(const VoiceSourceSlots& sources, float* left, float* right)
{
    renderGrainsBaseline(sources, left, right);
}
#endif

void GranularOsc::render(const RenderContext& /*context*/, OscChannelPair out,
                         const VoiceSourceSlots& sources)
{
    // At a factor of 4 the four sub-samples end up as two output samples. Smaller factors give as
    // many outputs as the factor.
    const int32_t outputs = renderFactor_ >= 4 ? 2 : std::max(renderFactor_, 1);
    if (!grainsReady()) {
        pendingStart_ = true;
        for (int32_t s = 0; s < outputs; ++s)
            out.left[s] = out.right[s] = 0.0f;
        return;
    }
    const OscSample* current = module_ != nullptr ? module_->currentSample() : nullptr;
    if (pendingStart_ || current != sample_ || (current != nullptr && current->generation() != generation_)) {
        // Grains read straight from the sample, so a replaced or changed one means starting the
        // note again to attach the readers to the new data.
        startNote(lastRandom_);
        refreshPending = true;
    }
    if (!playable(sample_)) {
        for (int32_t s = 0; s < outputs; ++s)
            out.left[s] = out.right[s] = 0.0f;
        return;
    }
    // Both calls record what changed, and updateBlock reads those marks to decide what to rebuild,
    // so they have to run before it.
    followPitchSource();
    noticeGranularChanges();
    updateBlock();
    if (!manual_) {
        if (released_ && scan_.releaseEndsLoop)
            scan_.applyLoopRelease();
        if (scan_.position != SampleLoopRegion::kStopped)
            scan_.step(scan_.position, scanStep_);
    }
    // A stopped scan launches no new grains, but those already sounding are still rendered below
    // until they end.
    if (scan_.position != SampleLoopRegion::kStopped)
        triggerGrains();
    alignas(16) float left[4] = {};
    alignas(16) float right[4] = {};
    if (OctavePyramidReader::path() == CpuPath::Avx2)
        renderGrainsAvx2(sources, left, right);
    else
        renderGrainsBaseline(sources, left, right);
    writeSummedSubSamples(left, right, out);
    // Multiplying by the block size turns the scan position back into frames for the display.
    if (state_ != nullptr && state_->displayOscillator.load(std::memory_order_relaxed) == this)
        state_->playPosition.store(scan_.position * sample_->blockSize(), std::memory_order_relaxed);
}

void GranularOsc::fillDisplay(GranularOscState& state, bool voiceSounding)
{
    const auto* shown =
        static_cast<const GranularOsc*>(state.displayOscillator.load(std::memory_order_relaxed));
    GranularOscState::GrainDisplayFrame& records = state.displayRecords.writeSlot();
    // With nothing to show the records are blanked and still published, so the display clears
    // instead of freezing on the last grains.
    if (shown == nullptr || !voiceSounding || !shown->grainsReady()) {
        records.fill(GrainDisplayRecord{});
    } else {
        const int32_t used = shown->slotsInUse_;
        for (int32_t i = 0; i < kNumGrains; ++i) {
            if (i < used)
                shown->bank_->grains[size_t(i)].toDisplayRecord(records[size_t(i)]);
            else
                records[size_t(i)] = GrainDisplayRecord{};
        }
    }
    state.displayRecords.publish();
}
