/*
 * Computes what a warp oscillator voice needs around its sound generation: pitch offsets, unison
 * detune, stereo and warp amounts, cross-modulation inputs, and the mixdown to two channels with
 * gliding level and pan. Most inputs are parameter rows read through value(), with caches and
 * change masks deciding what is recomputed. Cross-modulation works in two steps:
 * bindCrossModulation turns source and kind into coefficients, then crossModulationValues applies
 * them for each voice and sub-sample. The render factor ties the parts together, since it sets how
 * many sub-samples are mixed and whether they are decimated.
 */
#include "source/DSP/Oscillators/WarpOscillator.h"

#include "source/Core/Math/FastExp.h"
#include "source/Core/Math/UnitDraw.h"
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/Modules/Samples/OscSample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

int32_t clampedRound(double plain, int32_t lo, int32_t hi)
{
    // NaN is the one value unequal to itself; it selects the lower bound before any rounding.
    if (!(plain == plain))
        return lo;
    return std::clamp(int32_t(std::lround(std::clamp(plain, double(lo), double(hi)))), lo, hi);
}

// Harmonic and subharmonic offsets of the Harmonics pitch mode: index 47 is the fundamental.
double harmonicOffset(int32_t i)
{
    const int32_t d = i - 47;
    if (d == 0)
        return 0.0;
    // Index 48 is the second harmonic, 12 semitones up, and 49 the third, about 19.02 up. Index 46
    // lies 12 semitones below the fundamental.
    const double magnitude = 12.0 * std::log2(double(std::abs(d) + 1));
    return d < 0 ? -magnitude : magnitude;
}

}  // namespace

WarpOscillator::WarpOscillator(OscState* module, OscVoiceParams* params, const TransportState* transport)
    : module_(module), params_(params), transport_(transport)
{}

// Returns how many of the two inputs, oversampling factor and rate, differ from the last call (0
// to 2), and recomputes the derived rates only then. A missing module counts as factor 1.
int32_t WarpOscillator::setSampleRate(float rate)
{
    engineRate_ = rate;
    int32_t changes = 0;
    const int32_t f = module_ != nullptr ? std::clamp(module_->oversamplingFactor, 1, 4) : 1;
    if (double(f) != lastFactor_) {
        lastFactor_ = double(f);
        renderFactor_ = f;
        ++changes;
    }
    if (double(rate) != lastRate_) {
        lastRate_ = double(rate);
        ++changes;
    }
    if (changes > 0) {
        oversampledRate_ = float(f) * rate;
        refreshPending = true;
        inverseRate_ = double(1.0f / (float(f) * rate));
        // The scale is 1 at an oversampled rate of 88,200 Hz; 48,000 Hz with factor 2 gives
        // 0.91875.
        frequencyOffsetScale_ = inverseRate_ * 88200.0;
    }
    return changes;
}

const Oscillator::UnisonRecord* WarpOscillator::unisonState(int32_t i) const
{
    const int32_t n = std::max(unisonCount_, 1);
    // Wraps the index both ways, so an oscillator with more unison voices than this one can still
    // read a record. With 3 voices, index 4 gives record 1 and index -1 gives record 2.
    return &unison_[size_t(((i % n) + n) % n)];
}

void WarpOscillator::clearUnison()
{
    for (UnisonRecord& r : unison_)
        r.fill(0.0f);
}

bool WarpOscillator::isKeyTracked() const
{
    return value(OscState::kParamPitchTrack) >= 0.5;
}

void WarpOscillator::setNotePitch(double pitch, double second)
{
    // The flag is only ever raised here, never lowered, so a change stays pending through later
    // calls with the same pitch.
    if (pitch != notePitch_ || second != secondNotePitch_) {
        notePitch_ = pitch;
        secondNotePitch_ = second;
        tuningChanged = true;
    }
}

static_assert(WarpOscillator::kParamPitchModeIndex == OscState::kParamPitchMode);
static_assert(WarpOscillator::kParamFineIndex == OscState::kParamFine);

double WarpOscillator::plainUnison() const
{
    return module_ != nullptr ? module_->param(OscState::kParamUnison).plain : 1.0;
}

// Sums octave, pitch, coarse and fine into semitones. A negative n means the voice's own note and
// fine tuning, any other n a fixed note; this matters only to the step scale of mode 1. The low
// bit of k chooses which cached pitch is used. The call also consumes change bits, so it isn't a
// pure query.
double WarpOscillator::pitchOffset(int32_t n, int32_t k)
{
    const int32_t mode = pitchMode();
    // Nine octave steps, 0..8, centred on 4 by the sum below: 0.5 gives 4, no shift. The minimum
    // catches the value 1.0, which would give 9.
    const double o = std::min(std::floor(9.0 * value(OscState::kParamOctave)), 8.0);
    const double fine = mode == 3 ? 0.0 : 2.0 * value(OscState::kParamFine) - 1.0;
    const double coarse = (value(OscState::kParamCoarsePit) - 0.5) * 128.0;
    double& cache = pitchCache_[size_t(k & 1)];
    switch (mode) {
    case 0:
        octaveSize_ = 12.0;
        cache = std::min(std::floor(25.0 * value(OscState::kParamPitch)), 24.0) - 12.0;
        break;
    case 1: {
        const OscStepScale* scale = module_ != nullptr ? &module_->stepScale : nullptr;
        // Without a scale, or with one that isn't marked onlyOnChange, the step is looked up at
        // each call. Otherwise the cached step stays until the pitch row changes, even if the note
        // moves.
        const bool everyCall = scale == nullptr || !scale->onlyOnChange;
        if (everyCall || params_->changed(OscState::kParamOctave))
            octaveSize_ = scale != nullptr ? scale->period : 12.0;
        if (everyCall || params_->changed(OscState::kParamPitch)) {
            const int32_t playNote = n < 0 ? note : n;
            const double playFine = n < 0 ? noteFine : 0.0;
            cache = coarsePitchOffset(value(OscState::kParamPitch), playNote, playFine, scale, scaleStep_);
        }
        break;
    }
    case 2:
        octaveSize_ = 12.0;
        cache = harmonicOffset(int32_t(std::min(std::floor(95.0 * value(OscState::kParamPitch)), 94.0)));
        break;
    default: {
        // An octave size of 0 takes the octave row out of the sum, so it has no effect in ratio
        // mode.
        octaveSize_ = 0.0;
        pitchCache_[0] = 0.0;
        double r = mapNormalizedToPlain(value(OscState::kParamPitchRatio), 0.0, 64.0, 1.0, 0, kMappingPower);
        if (module_ != nullptr &&
            clampedRound(module_->param(OscState::kParamPitchRatioModMode).plain, 0, 2) == 1) {
            const double own = module_->param(OscState::kParamPitchRatio).plain;
            // The modulated value supplies the whole part and the slot's own setting the fraction:
            // r = 3.7 with an own ratio of 2.25 becomes 3.25.
            r = std::clamp(std::floor(r) + (own - std::floor(own)), -1.0, 64.0);
        }
        // Below 1 the ratio turns exponential, so it never reaches 0 and the logarithm stays
        // finite: 0 becomes 0.5, an octave down, and -1 becomes 0.25.
        if (r < 1.0)
            r = std::exp2(r - 1.0);
        if (r != 1.0)
            cache = std::log(r) * 17.312340490667562;
        break;
    }
    }
    // Must follow the switch, because mode 1 asks params_ which rows changed before it reuses its
    // cache.
    params_->changedMask &= ~((uint64_t(0x1f) << 3) | (uint64_t(1) << 34) | (uint64_t(1) << 36));
    // Modes 0 and 2 read nothing but the slot's rows: a new fine pitch alone adds to this sum.
    offsetBesideFine_ = (o - 4.0) * octaveSize_ + cache + coarse;
    fineAddsAlone_ = mode == 0 || mode == 2;
    return offsetBesideFine_ + fine;
}

// Finds the pitch that ratio mode builds on, in octaves; samplePitch reads it in mode 3, so this
// has to run first. An unset, absent or disabled source falls back to the voice's own note.
void WarpOscillator::followRatioPitchSource()
{
    const auto s = int32_t(std::lround(
        mapNormalizedToPlain(value(OscState::kParamPitchSource), -1.0, 4.0, 1.0, 5, kMappingPower)));
    // The constant is 61 / 12, the same offset of 61 semitones that samplePitch adds to the note.
    double q = notePitch_ / 12.0 + 5.083333333333333;
    // An index outside the five slots follows nothing.
    if (s >= 0 && s < 5 && links_ != nullptr) {
        const Oscillator* source = links_->oscillators[size_t(s)];
        const OscState* sourceModule = links_->modules[size_t(s)];
        if (source != nullptr && sourceModule != nullptr &&
            sourceModule->param(OscState::kParamEnable).plain != 0.0)
            q = source->liveValue();
    }
    if (q != followedPitch_) {
        followedPitch_ = q;
        followedPitchChanged_ = true;
    } else {
        followedPitchChanged_ = false;
    }
}

// Bakes outputGain_ into both channel gains, so it has to run again whenever that gain changes. p
// = 0 sends everything left and p = 1 everything right; in between, the product term lifts both
// channels.
void WarpOscillator::setPanGains(float p)
{
    const float m = (1.0f - p) * p * kPanLawFactor;
    leftGain_ = (m + 1.0f - p) * outputGain_;
    rightGain_ = (p + m) * outputGain_;
}

// Jumps straight to the current targets instead of gliding. The settled mark is dropped because it
// belonged to the old level.
void WarpOscillator::resetLevelPan(float gain)
{
    level_ = levelTarget(gain);
    settledTarget_ = kUnsettled;
    pan_ = float(value(OscState::kParamPan));
    setPanGains(pan_);
}

float WarpOscillator::levelTarget(float gain) const
{
    const auto volume = float(value(OscState::kParamVolume));
    // Squaring makes the lower part of the volume range finer: 0.5 gives a quarter of the gain.
    return volume * volume * gain;
}

static_assert(WarpOscillator::kLevelPanParams ==
              ((uint64_t{1} << OscState::kParamEnable) | (uint64_t{1} << OscState::kParamVolume) |
               (uint64_t{1} << OscState::kParamPan)));

// Tells whether applyLevelPan would leave level and pan where they are. The level test compares
// bit patterns, because settledTarget_ holds either the bits of a target or the mark kUnsettled.
bool WarpOscillator::levelPanSettled(float gain) const
{
    return value(OscState::kParamEnable) >= 0.5 && float(value(OscState::kParamPan)) == pan_ &&
           std::bit_cast<uint32_t>(levelTarget(gain)) == settledTarget_;
}

// Multiplies the sub-samples by a level that closes 5 percent of its remaining distance per
// sub-sample, while pan moves 10 percent per call whatever the count. From level 0 towards 1, the
// first two factors are 0.05 and 0.0975. A disabled slot leaves the buffers and both glides
// untouched.
void WarpOscillator::applyLevelPan(int32_t count, float gain, float* left, float* right)
{
    if (value(OscState::kParamEnable) < 0.5)
        return;
    const float target = levelTarget(gain);
    const auto panTarget = float(value(OscState::kParamPan));
    if (panTarget != pan_) {
        pan_ += (panTarget - pan_) * 0.1f;
        setPanGains(pan_);
    }
    float level = level_;
    // Read after the pan step, since setPanGains has just rewritten both gains.
    const float l = leftGain_, r = rightGain_;
    if (count == 2) {  // the voices' usual two sub-samples, without the loop's steps
        if (std::bit_cast<uint32_t>(target) == settledTarget_) {
            // The step keeps this level at this target: both sub-samples take it as it is.
            const float toLeft = level * l;
            const float toRight = r * level;
            left[0] *= toLeft;
            right[0] *= toRight;
            left[1] *= toLeft;
            right[1] *= toRight;
            return;
        }
        const float first = level + (target - level) * 0.05f;
        // A step that changes no bit of the level changes none at the next sample either (it is
        // a function of the level and the target alone), as long as the target stays.
        settledTarget_ = std::bit_cast<uint32_t>(first) == std::bit_cast<uint32_t>(level)
                             ? std::bit_cast<uint32_t>(target)
                             : kUnsettled;
        level = first + (target - first) * 0.05f;
        left[0] *= first * l;
        right[0] *= r * first;
        left[1] *= level * l;
        right[1] *= r * level;
        level_ = level;
        return;
    }
    // This path doesn't test for a standstill, so it clears the mark; a later call with two
    // sub-samples has to set it again.
    settledTarget_ = kUnsettled;
    for (int32_t i = 0; i < count; ++i) {
        level += (target - level) * 0.05f;
        left[i] *= level * l;
        right[i] *= r * level;
    }
    level_ = level;
}

void WarpOscillator::randomizeUnisonPhases()
{
    if (module_ == nullptr)
        return;
    // Every entry is drawn, whatever the current voice count, so voices added later have values
    // too. They feed detune shape 4.
    for (double& r : unisonRandoms_)
        r = unitFromDraw(module_->random());
}

// Takes over the random draws, gains and glide positions so that this voice continues at the same
// loudness and place. settledTarget_ has to travel with level_, since it states that this very
// level no longer moves. The sub-sample records and decimator histories are not copied.
void WarpOscillator::copyUnisonStateFrom(const WarpOscillator& other)
{
    unisonRandoms_ = other.unisonRandoms_;
    engineRate_ = other.engineRate_;
    unisonCount_ = other.unisonCount_;
    pan_ = other.pan_;
    level_ = other.level_;
    settledTarget_ = other.settledTarget_;
    leftGain_ = other.leftGain_;
    rightGain_ = other.rightGain_;
    outputGain_ = other.outputGain_;
}

void WarpOscillator::requestDeclick()
{
    // If the last held output was silent on both channels there is no step to smooth, and the
    // count is left alone.
    if (heldLeft_ != 0.0f || heldRight_ != 0.0f)
        declickCount_ = float(kDeclickLength);
}

void WarpOscillator::clearDecimators()
{
    decimatorLeft_.clear();
    decimatorRight_.clear();
}

void WarpOscillator::setUnisonGain(int32_t count)
{
    // One voice keeps full gain; from two on the gain drops to about 0.47 and falls slowly, to
    // about 0.32 at 16 voices.
    unisonGain_ = count == 1 ? 1.0f : 0.5f * fastExpf(-0.028782314f * float(count));
}

void WarpOscillator::updatePanAndUnisonStereo(uint64_t slotMask, bool unisonChanged, int32_t n)
{
    const double pan = value(OscState::kParamPan);
    if (pan != panCache_ || unisonChanged) {
        panCache_ = pan;
        // Copies the gain set by setUnisonGain, so that call has to come before this one when the
        // voice count changes. setPanGains then works it into both channels.
        outputGain_ = unisonGain_;
        setPanGains(float(pan));
    }
    const uint64_t stereoBits = (uint64_t(1) << OscState::kParamUnison) |
                                (uint64_t(1) << OscState::kParamDetuneWid) |
                                (uint64_t(1) << OscState::kParamUnisonStereo);
    if (slotMask & stereoBits) {
        double width = value(OscState::kParamUnisonStereo);
        if (module_ != nullptr && module_->firstGeneration)
            width = std::max(width, 0.5);
        unisonStereoGains(unisonGains_.data(), n, float(value(OscState::kParamDetuneWid)), float(width));
    }
}

bool WarpOscillator::hzOffsetMovesPitch(int32_t mode)
{
    const double h = value(OscState::kParamHzOffset);
    if (h == hzOffsetCache_)
        return false;
    // The cache is updated in every mode, but only mode 3 reports the change; a change seen in
    // another mode is not reported again later.
    hzOffsetCache_ = h;
    return mode == 3;
}

void WarpOscillator::updateUnisonDetuneRatios(int32_t n)
{
    auto steps = [this](int32_t k, int32_t count) {
        // Divides the row into count + 1 equal steps. With count 4, 0.5 gives 2, and 1.0 gives 5,
        // which is held at 4.
        return float(std::min(int32_t(double(count + 1) * value(k)), count));
    };
    unisonDetuneRatios(detuneRatios_.data(), unisonRandoms_.data(), n, float(value(OscState::kParamDetune)),
                       steps(OscState::kParamUnisonRange, 48), steps(OscState::kParamUnisonStack, 8),
                       steps(OscState::kParamDetuneMode, 4),
                       float(4.0 * value(OscState::kParamUnisonRotate) - 2.0));
}

// Writes one frequency ratio per voice: a position in -1..1 is shaped, rotated, scaled by the
// detune depth and then shifted by whole octaves or fifths from the stack setting. Both ratios and
// randoms need n entries.
void WarpOscillator::unisonDetuneRatios(double* ratios, const double* randoms, int32_t n, float detune,
                                        float range, float stack, float detuneMode, float rotate)
{
    const int32_t shape = std::clamp(int32_t(detuneMode + 0.5f), 0, 4);
    const int32_t stacking = std::clamp(int32_t(stack + 0.5f), 0, 8);
    const double x = std::clamp(double(detune), 0.0, 1.0);
    // The depth in octaves grows with the detune to the power 2.5, which leaves fine control near
    // 0. A range of 12 and a detune of 0.5 give about 0.177 octaves.
    const double t = std::sqrt(x) * (double(range) / 12.0) * x * x;
    const int32_t m = n / 2;
    // An odd count has one middle voice, so both indices agree; 8 voices have the two middles 3
    // and 4.
    const int32_t m2 = (n & 1) != 0 ? m : m - 1;
    for (int32_t j = 0; j < n; ++j) {
        // Spreads the voices evenly, -1, 0 and 1 for three. A single voice stays at 0, which also
        // avoids dividing by n - 1.
        double d = n == 1 ? 0.0 : 2.0 * j / double(n - 1) - 1.0;
        if (d != 0.0) {
            switch (shape) {
            case 1:
                // The factor is 1 / tan(1), so the outermost voices stay at -1 and 1.
                d = std::tan(d) * 0.64209261593;
                break;
            case 2:
                d = d * std::fabs(d);
                break;
            case 3:
                d = std::sin(d * 1.5707963267948966);
                break;
            case 4:
                d = (d < 0.0 ? -1.0 : 1.0) * randoms[j];
                break;
            default:
                break;
            }
        }
        double v = double(rotate) + d;
        // Positions pushed past an edge by the rotation are reflected: 0.5 + 1 becomes 0.5. The
        // sum lies within -3..3, so one reflection is enough.
        if (v > 1.0)
            v = 2.0 - v;
        if (v < -1.0)
            v = -2.0 - v;
        double w = v * t;
        const bool middle = j == m || j == m2;
        if (stacking >= 7 && middle) {
            // Stack settings 7 and 8 lower the middle voices by one or two octaves.
            w -= stacking - 6;
        } else if (stacking >= 1 && stacking <= 6 && !middle) {
            // The other stacks go by distance from the middle. With 5 voices and setting 2 the
            // outer voices rise by 2, 1, 1 and 2 octaves. Settings 4 to 6 also add 7 semitones,
            // written as 7/12 of an octave, at distances 2, 6 and so on.
            const int32_t a = std::abs(j - m);
            if (stacking <= 3) {
                w += a % (stacking + 1);
            } else {
                w += a % (stacking - 3);
                if (a % 4 == 2)
                    w += 0.5833333333333334;
            }
        }
        // Multiplying by ln 2 makes this 2 to the power w, so an offset of one octave gives ratio
        // 2.
        ratios[j] = fastExp(w * 0.6931471805599453);
    }
}

void WarpOscillator::unisonStereoGains(UnisonGain* gains, int32_t n, float blend, float width)
{
    const float c = width;
    const float d = 1.0f - c;
    if (n <= 1) {
        gains[0] = {1.0f, 1.0f};
        return;
    }
    if (n == 2) {
        auto g = [](float x) { return (0.707946f * x + 1.0023748f) * x; };
        gains[0] = {g(d), g(c)};
        gains[1] = {g(c), g(d)};
        return;
    }
    // The two sides of the stereo image; they are equal at width 0.5 and swap as the width crosses
    // it. Their common value there, about 0.958, is the constant given to a lone middle voice
    // below.
    const float e = (c + 1.4158915f) * c;
    const float f = (d + 1.4158915f) * d;
    const float a2 = blend * blend;
    // Blend moves loudness from the middle to the outer voices: at 0 they get about 0.998 and
    // 0.044, at 1 about 0.444 and 0.591.
    const float outer = a2 * (1.2841f - 0.73764f * a2) + 0.04437199980020523f;
    const float centre = 0.99785f - 0.55366f * a2;
    const int32_t m = n / 2;
    const bool odd = (n & 1) != 0;
    int32_t place = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (odd && j == m) {
            gains[j] = {0.95794576f * centre, 0.95794576f * centre};
            continue;
        }
        const float k = !odd && (j == m - 1 || j == m) ? centre : outer;
        // Neighbouring voices go to opposite sides. place doesn't count the lone middle voice of
        // an odd number, so the alternation continues across it.
        gains[j] = (place & 1) == 0 ? UnisonGain{f * k, e * k} : UnisonGain{e * k, f * k};
        ++place;
    }
}

// Voice 0 keeps the plain amount; the others fan out in pairs around it, each pair half as far as
// the one before. With amount 0.5 and spread 1, voices 1 to 4 get 0, 1, 0.25 and 0.75. A spread of
// 0.5 gives all of them the same amount.
float WarpOscillator::unisonWarpAmount(int32_t i, float amount, float spread)
{
    if (i <= 0)
        return amount;
    const float sigma = (i & 1) == 0 ? 1.0f : -1.0f;
    // 2^-((i + 1) / 2) built from its exponent (i < 256).
    const float step = std::bit_cast<float>(uint32_t(127 - (i + 1) / 2) << 23);
    const float r = amount + sigma * step * (2.0f * spread - 1.0f);
    // The comparison is false for NaN, so that becomes 0 as well.
    return r >= 0.0f ? std::min(r, 1.0f) : 0.0f;
}

double WarpOscillator::unisonSpanOffset(int32_t i, int32_t n) const
{
    if (n < 2)
        return 0.0;
    const double c = value(OscState::kParamUnisonSpan) - 0.5;
    // With three voices and a full span the offsets are 0, 0.25 and 0.5; the bipolar setting
    // centres them as -0.25, 0 and 0.25. Fewer than two voices returned above, so the divisor is
    // at least 1.
    const double o = i * c / double(n - 1);
    return value(OscState::kParamUnisonSpanBipolar) >= 0.5 ? o - c * 0.5 : o;
}

void WarpOscillator::mixUnisonVoices(const UnisonGain* gains, int32_t n, float* left, float* right)
{
    const int32_t f = renderFactor_;
    if (n > 1) {
        UnisonStereoSums sums;
        sums.clear(f);
        sums.addRecords(unison_.data(), gains, 0, n, f);
        mixUnisonSums(sums, left, right);
        return;
    }
    // One voice: its sub-samples are both channels'.
    const __m128 v = _mm_loadu_ps(unison_[0].data());
    const __m128 low = _mm_unpacklo_ps(v, v);
    const __m128 high = _mm_unpackhi_ps(v, v);
    writeMix(low, high, left, right);
}

void WarpOscillator::mixUnisonSums(const UnisonStereoSums& sums, float* left, float* right)
{
    const int32_t f = renderFactor_;
    const __m128 low = sums.pair(0, f > 1);
    // Sub-samples 2 and 3 count only for factors above 2. Below that, low merely fills the
    // argument, as writeMix doesn't read it then.
    const __m128 high = f > 2 ? sums.pair(2, f > 3) : low;
    writeMix(low, high, left, right);
}

// Takes per-channel sums and interleaves them for writeMix. Four floats are loaded from each input
// whatever the factor, so both arrays need that length.
void WarpOscillator::writeSummedSubSamples(const float* left, const float* right, OscChannelPair out)
{
    // Factor 4 is decimated to two outputs; lower factors write one output per sub-sample.
    const int32_t outputs = renderFactor_ >= 4 ? 2 : std::max(renderFactor_, 1);
    const __m128 l = _mm_loadu_ps(left);
    const __m128 r = _mm_loadu_ps(right);
    writeMix(_mm_unpacklo_ps(l, r), _mm_unpackhi_ps(l, r), out.left, out.right);
    // The last output is remembered only while no declick runs, so the held values remain the
    // level from before the jump.
    if (declickCount_ <= 0.0f) {
        heldLeft_ = out.left[outputs - 1];
        heldRight_ = out.right[outputs - 1];
    } else {
        for (int32_t s = 0; s < outputs; ++s)
            declick(out.left[s], out.right[s]);
    }
}

// Refreshes the two warp slots of a sample-based voice from a block with its own six rows,
// recomputing only what the masks mark. fastPath is written only when the modes or the unison
// changed, so the caller has to keep it between calls.
WarpOscillator::SampleWarpSetting WarpOscillator::updateSampleWarps(const OscVoiceParams& block,
                                                                    uint64_t blockMask, uint64_t slotMask,
                                                                    bool unisonChanged, int32_t n,
                                                                    bool& fastPath)
{
    constexpr int32_t kAmount1 = 0, kSecond1 = 1, kMenu1 = 2, kAmount2 = 3, kSecond2 = 4, kMenu2 = 5;
    const auto bitOf = [](int32_t k) { return uint64_t(1) << k; };
    bool amountsChanged = false;
    if (unisonChanged || (blockMask & bitOf(kAmount1)) || (slotMask & bitOf(OscState::kParamUnisonWarp))) {
        for (int32_t i = 0; i < n; ++i)
            warp1Amounts_[size_t(i)] =
                unisonWarpAmount(i, float(block.value(kAmount1)), float(value(OscState::kParamUnisonWarp)));
        amountsChanged = true;
    }
    if (unisonChanged || (blockMask & bitOf(kAmount2)) || (slotMask & bitOf(OscState::kParamUnisonWarp2))) {
        for (int32_t i = 0; i < n; ++i)
            warp2Amounts_[size_t(i)] =
                unisonWarpAmount(i, float(block.value(kAmount2)), float(value(OscState::kParamUnisonWarp2)));
        amountsChanged = true;
    }
    SampleWarpSetting w;
    w.mode1 = warp::warpModeFromMenu(block.value(kMenu1), warp::kNumSampleWarpModes);
    w.mode2 = warp::warpModeFromMenu(block.value(kMenu2), warp::kNumSampleWarpModes);
    const bool modesChanged = unisonChanged || (blockMask & (bitOf(kMenu1) | bitOf(kMenu2))) != 0;
    if (modesChanged) {
        // crossModSelector expects wavetable numbering, hence the conversion: sample mode 17
        // becomes 33, kFM_OSC.
        const warp::CrossModSelector s1 = warp::crossModSelector(warp::warpModeFromSampleMode(w.mode1));
        const warp::CrossModSelector s2 = warp::crossModSelector(warp::warpModeFromSampleMode(w.mode2));
        bindCrossModulation(s1.source, s2.source, s1.kind, s2.kind);
        fastPath = w.mode1 == warp::kNoWarp && w.mode2 == warp::kNoWarp;
    }
    // The second values reach the voices also when they change alone.
    w.changed = modesChanged || amountsChanged || (blockMask & (bitOf(kSecond1) | bitOf(kSecond2))) != 0;
    w.second1 = float(block.value(kSecond1));
    w.second2 = float(block.value(kSecond2));
    return w;
}

void WarpOscillator::writeMix(__m128 low, __m128 high, float* left, float* right)
{
    // low holds {left 0, right 0, left 1, right 1}, high the same of sub-samples 2 and 3.
    const int32_t f = renderFactor_;
    if (f < 4) {
        left[0] = _mm_cvtss_f32(low);
        right[0] = _mm_cvtss_f32(_mm_shuffle_ps(low, low, 0x55));
        if (f > 1) {
            left[1] = _mm_cvtss_f32(_mm_shuffle_ps(low, low, 0xaa));
            right[1] = _mm_cvtss_f32(_mm_shuffle_ps(low, low, 0xff));
        }
        if (f > 2) {
            left[2] = _mm_cvtss_f32(high);
            right[2] = _mm_cvtss_f32(_mm_shuffle_ps(high, high, 0x55));
        }
        return;
    }
    alignas(16) float sums[2][4];
    // Separates the interleaved pairs into four left and four right sub-samples. Each channel then
    // runs through its own decimator, whose state has to persist from call to call.
    _mm_store_ps(sums[0], _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_store_ps(sums[1], _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    halfbandDecimate(decimatorLeft_, left, sums[0], 2);
    halfbandDecimate(decimatorRight_, right, sums[1], 2);
}

// Translates source and kind into coefficients, so that crossModulationValues can use one formula
// for every combination. Whether a source oscillator is enabled and inside its zone is judged here
// only, so a change there takes effect at the next binding.
void WarpOscillator::bindCrossModulation(int32_t source1, int32_t source2, int32_t kind1, int32_t kind2)
{
    const int32_t f = module_ != nullptr ? std::clamp(module_->oversamplingFactor, 1, 4) : 1;
    renderFactor_ = f;
    const int32_t self = module_ != nullptr ? module_->instanceIndex : -1;
    const int32_t sources[2] = {source1, source2};
    const int32_t kinds[2] = {kind1, kind2};
    for (int32_t w = 0; w < 2; ++w) {
        WarpSlotBinding& b = warpSlots_[size_t(w)];
        // Starts from a blank binding, so nothing of the earlier source remains and an inactive
        // slot keeps no target.
        b = WarpSlotBinding{};
        b.sampleOffset = kinds[w] == 4 ? -1.0f : 0.0f;
        bool active = true;
        switch (sources[w]) {
        case 1:
        case 2: {
            // The other two main slots, in slot order.
            if (self < 0 || self > 2 || links_ == nullptr) {
                active = false;
                break;
            }
            // Skips this oscillator's own slot: slot 0 sees 1 and 2, slot 1 sees 0 and 2, and slot
            // 2 sees 0 and 1.
            int32_t other = sources[w] == 1 ? (self == 0 ? 1 : 0) : (self == 2 ? 1 : 2);
            const Oscillator* o = links_->oscillators[size_t(other)];
            const OscState* m = links_->modules[size_t(other)];
            b.sampleOffset = 0.0f;
            active = o != nullptr && m != nullptr && o->zoneState != kZoneOutside &&
                     m->param(OscState::kParamEnable).plain != 0.0;
            b.oscillator = active ? o : nullptr;
            break;
        }
        case 3:
        case 4: {
            const int32_t slot = sources[w] == 3 ? VoiceSourceSlots::kSub : VoiceSourceSlots::kNoise;
            b.fromSourceSlot = true;
            b.sourceSlot = slot;
            if (sources[w] == 3) {
                // With no mask bits set, all unison voices read the left channel of this source.
                b.unisonMask = 0;
            } else {
                // Noise is weighted by the warp amount divided by the factor, in place of the
                // fixed sample gain.
                b.noiseWeight = 1.0f / float(f);
                b.sampleGain = 0.0f;
            }
            const OscState* m = links_ != nullptr ? links_->modules[size_t(slot)] : nullptr;
            b.halfRate = m != nullptr && m->oversamplingFactor < f ? 1 : 0;
            break;
        }
        case 5:
        case 6:
            b.fromSourceSlot = true;
            b.sourceSlot = VoiceSourceSlots::kFilter1 + sources[w] - 5;
            b.halfRate = f > 2 ? 1 : 0;
            break;
        default:
            active = false;
            break;
        }
        if (!active)
            continue;
        switch (kinds[w]) {
        case 1:
            b.recordSlot = 1;
            break;
        case 2:
            b.recordSlot = 1;
            // The exponential is 1 when there is no modulation; this offset takes it back to 0.
            b.baseOffset = -1.0f;
            b.exponential = true;
            break;
        case 3:
            b.recordSlot = 2;
            break;
        case 4:
            b.recordSlot = 3;
            // Base and multiplier are equal, so a sample offset of -1 cancels the base and leaves
            // only the part that follows the sample. Oscillator sources have offset 0 and keep the
            // base.
            b.multiplier = 8.0f;
            b.base = 8.0f;
            break;
        case 5:
        case 6:
            b.recordSlot = 4;
            // Only the first slot has fixed factors here. The second gets them through
            // gainMultiplier_ and gainBase_ below, because they have to be scaled by the gain the
            // first slot produced.
            if (w == 0) {
                b.multiplier = 2.0f;
                if (kinds[w] == 6)
                    b.base = -1.0f;
            }
            break;
        case 7:
            b.recordSlot = 5;
            break;
        case 8:
            b.recordSlot = 6;
            break;
        default:
            break;
        }
    }
    gainMultiplier_ = 0.0f;
    gainBase_ = 0.0f;
    const WarpSlotBinding& second = warpSlots_[1];
    if (second.recordSlot == 4) {
        gainMultiplier_ = 2.0f;
        gainBase_ = kind2 == 6 ? -1.0f : 0.0f;
    }
    idle_ = warpSlots_[0].recordSlot == 0 && warpSlots_[1].recordSlot == 0;
}

float WarpOscillator::crossModSample(const WarpSlotBinding& b, int32_t i, int32_t s,
                                     const VoiceSourceSlots& sources) const
{
    // A source at half the rate repeats each value: sub-samples 0 to 3 read 0, 0, 1 and 1.
    const int32_t at = s >> b.halfRate;
    if (b.oscillator != nullptr) {
        const UnisonRecord* r = b.oscillator->unisonState(i);
        return r != nullptr ? (*r)[size_t(std::min(at, 3))] : 0.0f;
    }
    if (!b.fromSourceSlot)
        return 0.0f;
    const OscChannelPair& pair = sources[b.sourceSlot].channels;
    const float* channel = (i & b.unisonMask) != 0 ? pair.right : pair.left;
    return channel != nullptr ? channel[std::min(at, VoiceSourceSlot::kMaxSubSamples - 1)] : 0.0f;
}

// Evaluates both bindings for one voice and sub-sample and adds them to a fresh record, so two
// slots with the same target sum up. The first slot must come first, since the second reads the
// gain it leaves.
void WarpOscillator::crossModulationValues(int32_t i, int32_t s, CrossModRecord& out, float a1, float a2,
                                           const VoiceSourceSlots& sources) const
{
    out = CrossModRecord{};
    const WarpSlotBinding& w1 = warpSlots_[0];
    if (w1.recordSlot != 0) {
        const float x = crossModSample(w1, i, s, sources);
        const float v = ((a1 * w1.noiseWeight + w1.sampleGain) * x + w1.sampleOffset) *
                        (a1 * w1.multiplier + w1.multiplierOffset);
        const float base = a1 * w1.base + w1.baseOffset;
        out.slot(w1.recordSlot) += (w1.exponential ? fastExpf(v) : v) + base;
    }
    const WarpSlotBinding& w2 = warpSlots_[1];
    if (w2.recordSlot != 0) {
        const float g = out.gain;
        const float x = crossModSample(w2, i, s, sources);
        const float multiplier = (g * gainMultiplier_ + w2.multiplier) * a2 + w2.multiplierOffset;
        const float base = (g * gainBase_ + w2.base) * a2 + w2.baseOffset;
        const float v = ((a2 * w2.noiseWeight + w2.sampleGain) * x + w2.sampleOffset) * multiplier;
        out.slot(w2.recordSlot) += (w2.exponential ? fastExpf(v) : v) + base;
    }
}

// Returns the pitch in octaves. Mode 3 starts from the followed pitch and ignores offset and key
// tracking. In the other modes the note counts when either tracking is on, but pitchOffset gets
// the voice's own note only with key tracking and note 60 otherwise.
double WarpOscillator::samplePitch(int32_t mode, double offset, bool bendTracked)
{
    if (mode == 3)
        return followedPitch_ + pitchOffset(-1, 0) / 12.0;
    const bool tracked = isKeyTracked();
    const double b = tracked || bendTracked ? notePitch_ + 61.0 : kMiddleCPitch;
    return (b + offset + pitchOffset(tracked ? -1 : 60, 0)) / 12.0;
}

double WarpOscillator::scanTempoFactor(double tempo, double baseTempo, bool divide, bool locked, double rate,
                                       const OscSample* sample, double sampleRate)
{
    if (!divide)
        return locked && baseTempo > 0.0 ? tempo / baseTempo : 1.0;
    // Seven steps from 1/8 to 8 times, with 1 in the middle; the minimum catches a rate of 1.0.
    const int32_t k = std::min(int32_t(rate * 7.0), 6);
    const double seconds =
        sample != nullptr && sampleRate > 0.0 ? double(sample->currentFrames()) / sampleRate : 0.0;
    // Seconds times tempo / 240 is the sample length in bars of four beats: 2 seconds at tempo 120
    // is one bar, so a rate of 0.5 gives factor 1. Without a sample the result is 0.
    return std::exp2(double(k - 3)) * seconds * tempo / 240.0;
}
