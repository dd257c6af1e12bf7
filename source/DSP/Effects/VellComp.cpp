/*
 * Controls dynamics in one of three ways: a single-band compressor, a lookahead limiter at the top
 * of the ratio range, or a three-band compressor that works both downward and upward. process
 * compares the live parameters with cache_ and calls recompute on a difference, which selects the
 * mode and derives its coefficients; the sample loop then feeds the mode's result to outputStage
 * for makeup, clipping, alignment, mix and level. Writing an impossible value into cache_ is how
 * other methods request a recompute. Two alignment rings keep dry and wet in step when the limiter
 * or latency compensation delays the sound.
 */
#include "source/DSP/Effects/VellComp.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSqrt2 = 1.41421356f;
constexpr double kBandConstant[3] = {57.79999923706055, 54.20000076293945, 59.5};
constexpr double kBandAttackScale[3] = {2.13392, 1.0, 0.6026785};

}  // namespace

template <typename T>
void VellComp::AlignmentRing<T>::resize(int32_t size)
{
    // The size has to be a power of two, since process wraps with a mask. write is not reset here,
    // so setSampleRate follows up with clearAlignment.
    left.assign(static_cast<size_t>(size), T(0));
    right.assign(static_cast<size_t>(size), T(0));
}

template <typename T>
void VellComp::AlignmentRing<T>::reset()
{
    std::fill(left.begin(), left.end(), T(0));
    std::fill(right.begin(), right.end(), T(0));
    write = requested = leaving = entering = 0;
    position = 1.0;
}

template <typename T>
void VellComp::AlignmentRing<T>::process(T& l, T& r, int32_t mask)
{
    // A new delay is taken up only once the previous fade has ended. The output then moves from
    // the old tap to the new one over about 100 samples, in steps of 0.01, so a change of delay
    // does not click.
    if (requested != leaving && position >= 1.0) {
        entering = requested;
        position = 0.0;
    }
    const auto read = [&](const std::vector<T>& ring, int32_t delay, T input) {
        // The current input has not been stored yet, and the slot at write still holds the oldest
        // sample, so delay 0 has to return the input itself.
        return delay == 0 ? input : ring[static_cast<size_t>((write - delay) & mask)];
    };
    const T oldL = read(left, leaving, l), oldR = read(right, leaving, r);
    const T newL = read(left, entering, l), newR = read(right, entering, r);
    if (position < 1.0) {
        position = std::min(1.0, position + 0.01);
        if (position >= 1.0)
            leaving = entering;
    }
    left[static_cast<size_t>(write)] = l;
    right[static_cast<size_t>(write)] = r;
    write = (write + 1) & mask;
    if (position >= 1.0) {
        l = newL;
        r = newR;
    } else {
        l = static_cast<T>(oldL + (newL - oldL) * position);
        r = static_cast<T>(oldR + (newR - oldR) * position);
    }
}

void VellComp::Band::run(double& l, double& r)
{
    // Both channels feed one detector, so left and right get the same gain and the stereo image
    // holds. The tiny constant keeps the mean above zero, and with it the logarithm below finite.
    meanSquare += (l * l + r * r + 1e-25 - meanSquare) * meanSquareCoefficient;
    const double e = std::sqrt(meanSquare);
    if (e <= envelope)
        envelope *= release;
    else
        envelope += (e - envelope) * attack;
    const double level = 20.0 * std::log10(envelope);
    if (envelope < 1e-10)
        envelope = 0.0;
    double db = 0.0;
    // Levels above downThreshold are cut, levels below upThreshold are scaled by upSlope, and the
    // span between is left alone. With a down threshold of -30 dB and a slope of -0.75, a level of
    // -10 dB gets -15 dB; the cut stops at -40 dB and the boost at 36 dB.
    if (level > downThreshold)
        db = std::max(-40.0, (level - downThreshold) * downSlope);
    else if (level >= upThreshold || level <= -496.0)
        db = 0.0;
    else
        db = std::min(36.0, (upThreshold - level) * upSlope);
    gain = std::pow(10.0, db / 20.0);
    l *= gain;
    r *= gain;
}

VellComp::VellComp(int32_t instance)
    : VellFX(fxCompParamSpecs().data(), &FXCompParamNames, static_cast<int32_t>(fxCompParamSpecs().size()),
             "FXComp", instance)
{
    // No parameter can equal this value, so the first process call is bound to recompute.
    cache_.fill(-1e300);
    setSampleRate(44100.0f);
    clear();
}

double VellComp::plainOf(int32_t index, double normalized) const
{
    return mapNormalizedToPlain(normalized, param(index).spec);
}

bool VellComp::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    if (index == kParamThresh || (index >= kParamThreshUD0 && index < kParamThreshUD0 + 3))
        updateDisplayedThresholds();
    // The switch changes the reported latency and both ring delays, so the rings restart empty
    // instead of fading between old taps. This also makes the next block recompute.
    if (index == kParamLimiterLatencyComp && changed)
        clearAlignment();
    return changed;
}

void VellComp::updateDisplayedThresholds()
{
    const double t = param(kParamThresh).normalized;
    const float depth = static_cast<float>(4.0 * t * t);
    // This is the formula recompute uses for downThreshold, but on the stored parameters, so the
    // display follows a change even when no audio runs. With both controls at 0.5 the depth is 1
    // and band 0 shows 24 - 57.8 = -33.8 dB.
    for (int k = 0; k < 3; ++k)
        meters_.threshold[k] = static_cast<float>(
            (48.0 * param(kParamThreshUD0 + k).normalized - kBandConstant[k]) * static_cast<double>(depth));
}

void VellComp::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    rate_ = rate;
    const float base = MixSmoother::baseCoefficientAt(rate);
    for (MixSmoother::Smoother* s :
         {&mix_.processedSmoother, &mix_.bufferSmoother, &mix_.levelSmoother, &level_}) {
        s->base = base;
        s->first = s->second = 0.0f;
    }
    dcCoefficient_ = 1.0f - std::exp(-75.398224f / rate);
    lookahead_ = static_cast<int32_t>(rate * 0.00599);
    int32_t size = 1;
    // The ring must be longer than the lookahead, or the oldest tap would wrap onto the current
    // slot. At 44100 the lookahead is 264 samples and the ring 512.
    while (size <= lookahead_)
        size *= 2;
    if (size != ringMask_ + 1) {
        ringMask_ = size - 1;
        dryRing_.resize(size);
        wetRing_.resize(size);
    }
    cachedXover_[0] = cachedXover_[1] = -1e300;
    // The coefficients depend on the rate, so both caches are spoiled to have the next block
    // derive them again.
    cache_[kParamMultiband] = -1e300;
    // The limiter's window may span up to the longest attack at this rate.
    int32_t limSize = 1024;
    // The sum is 6.09 ms, a little above the longest window recompute can ask for. At 44100 that
    // is 269 samples and the minimum of 1024 stands; at 192000 it is 1170 and the ring becomes
    // 2048.
    while (limSize <= static_cast<int32_t>(rate * (0.5 * 1000.0 * 0.01 + 0.99 + 0.1) * 0.001) + 1)
        limSize *= 2;
    if (limSize != limMask_ + 1 || limLeft_.empty()) {
        limMask_ = limSize - 1;
        limLeft_.assign(static_cast<size_t>(limSize), 0.0f);
        limRight_.assign(static_cast<size_t>(limSize), 0.0f);
    }
    clearAlignment();
}

void VellComp::clearAlignment()
{
    dryRing_.reset();
    wetRing_.reset();
    cache_[kParamMultiband] = -1e300;
}

void VellComp::clear()
{
    limGain_ = 1.0;
    // Starting at the ceiling instead of zero makes the first gain 1 and keeps the division by
    // limEnvelope_ away from zero.
    heldPeak_ = limEnvelope_ = ceiling_;
    hold_ = 0;
    std::fill(limLeft_.begin(), limLeft_.end(), 0.0f);
    std::fill(limRight_.begin(), limRight_.end(), 0.0f);
    envelope_ = 0.0;
    gain_ = 1.0;
    for (Band& b : bands_)
        b.reset();
    meters_ = CompMeterData{};
    for (auto& channel : sections_)
        for (Section& s : channel)
            s = Section{};
    dcState_[0] = dcState_[1] = 0.0f;
    // Makeup starts near zero, so the wet signal fades in after a clear.
    makeup_ = 1e-05;
    threeBand_ = limiter_ = false;
    // Has to follow the reset of meters_, which wiped the thresholds.
    updateDisplayedThresholds();
    clearAlignment();
}

void VellComp::resetGainState()
{
    envelope_ = 0.0;
    gain_ = 1.0;
    limGain_ = 1.0;
    heldPeak_ = limEnvelope_ = ceiling_;
    hold_ = 0;
    for (Band& b : bands_)
        b.reset();
}

int32_t VellComp::getLatency() const
{
    return param(kParamLimiterLatencyComp).plain != 0.0 ? lookahead_ : 0;
}

void VellComp::updateCrossover(const double* n)
{
    const double f1 = plainOf(kParamXoverLow, n[kParamXoverLow]);
    // The upper crossover stays at least an octave above the lower: 1500 Hz with an upper setting
    // of 2000 gives 3000. The cap at 0.45 of the rate below keeps the tangent finite and positive.
    const double f2 = std::max(plainOf(kParamXoverHi, n[kParamXoverHi]), 2.0 * f1);
    const double hz[2] = {f1, f2};
    for (int k = 0; k < 2; ++k) {
        const double f = std::min(hz[k], 0.45 * rate_);
        crossoverG_[k] = std::tan(static_cast<float>(f * kPi / rate_));
        crossoverA_[k] = 1.0f / ((crossoverG_[k] + kSqrt2) * crossoverG_[k] + 1.0f);
    }
}

void VellComp::splitBands(float x, int channel, float (&out)[3])
{
    Section* s = sections_[channel];
    const auto tick = [](Section& sec, float in, float g, float a, bool high) {
        const float bp = a * (sec.s1 + g * (in - sec.s2));
        const float lp = sec.s2 + g * bp;
        sec.s1 = 2.0f * bp - sec.s1;
        sec.s2 = 2.0f * lp - sec.s2;
        return high ? in - kSqrt2 * bp - lp : lp;
    };
    const float g1 = crossoverG_[0], a1 = crossoverA_[0], g2 = crossoverG_[1], a2 = crossoverA_[1];
    // Each split runs two identical second-order sections in series, and the upper two bands are
    // cut from the high-passed remainder h. Every call advances the filter state, so it must run
    // exactly once per sample and channel.
    out[0] = tick(s[1], tick(s[0], x, g1, a1, false), g1, a1, false);
    const float h = tick(s[3], tick(s[2], x, g1, a1, true), g1, a1, true);
    out[1] = tick(s[5], tick(s[4], h, g2, a2, false), g2, a2, false);
    out[2] = tick(s[7], tick(s[6], h, g2, a2, true), g2, a2, true);
}

void VellComp::recompute(const double* n)
{
    const bool threeBand = param(kParamMultiband).plain != 0.0;
    const bool limiter = n[kParamRatio] >= kLimiterRatio;
    const bool latencyComp = param(kParamLimiterLatencyComp).plain != 0.0;
    // These are the delays for the compressor modes; the limiter branch below replaces one of
    // them, as it adds a delay of its own.
    dryRing_.requested = wetRing_.requested = latencyComp ? lookahead_ : 0;
    if (threeBand_ && !threeBand) {
        envelope_ = 0.0;
        gain_ = 1.0;
    }
    if (!threeBand_ && threeBand)
        for (Band& b : bands_)
            b.reset();
    threeBand_ = threeBand;

    double attack = 999.9 * n[kParamAttack] * n[kParamAttack] + 0.1;
    if (limiter)
        attack *= 0.01;
    const double release = 999.9 * n[kParamRelease] * n[kParamRelease] + 0.1;
    const double t = 1.0 - n[kParamThresh];
    // The cube spreads the range: a setting of 0 gives about 0 dB, 0.5 gives -18 dB, and at 1 the
    // small constant stops it at -120 dB.
    const double threshold = 20.0 * std::log10(t * t * t + 1e-6);
    // The slope is close to minus the ratio setting: 0.75 gives -0.75 dB of gain per dB over the
    // threshold, which is 4:1. The lower clamp keeps it just short of -1.
    const auto slope =
        static_cast<double>(std::clamp(static_cast<float>(1.0 - n[kParamRatio] + 1e-6), 1e-5f, 1.0f) - 1.0f);

    if (threeBand) {
        if (limiter)
            attack += 0.1;
        const auto depth = static_cast<float>(4.0 * n[kParamThresh] * n[kParamThresh]);
        for (int k = 0; k < 3; ++k) {
            Band& b = bands_[k];
            // The band gain spans -24 to +24 dB, with 0.5 as unity.
            bandGain_[k] = std::pow(10.0, 2.4 * n[kParamGain0 + k] - 1.2);
            b.downThreshold = (48.0 * n[kParamThreshUD0 + k] - kBandConstant[k]) * static_cast<double>(depth);
            meters_.threshold[k] = static_cast<float>(b.downThreshold);
            b.downSlope = n[kParamBypassDown1 + k] >= 0.5 ? 0.0 : slope * n[kParamRatio0 + k];
            // The untouched zone is 3 to 24 dB wide, so the two thresholds can never cross.
            b.upThreshold = b.downThreshold - (21.0 * n[kParamDeadband0 + k] + 3.0);
            // Below 0.5 the band's control turns the slope negative, so quiet sound is pushed
            // further down instead of lifted.
            b.upSlope = n[kParamBypassUp1 + k] >= 0.5
                            ? 0.0
                            : (2.0 * n[kParamRatioBelow0 + k] - 1.0) * n[kParamRatioBelow];
            b.attack = std::exp(-1.0 / (attack * kBandAttackScale[k] * 0.001 * rate_));
            b.release = std::exp(-1.0 / (release * 0.001 * rate_));
            b.meanSquareCoefficient = 1.0 - std::exp(-200.0 / rate_);
        }
    } else if (!limiter) {
        threshold_ = threshold;
        slope_ = slope;
        attack_ = 1.0 - std::exp(-1.0 / (0.5 * attack * 0.001 * rate_));
        release_ = 1.0 - std::exp(-1.0 / (release * 0.001 * rate_));
    } else {
        ceiling_ = std::pow(10.0, threshold / 20.0);
        // The scaled limiter attack is at most 10 ms, so the window reaches at most 5.99 ms, the
        // same span as lookahead_; the delay difference taken below therefore does not go
        // negative.
        window_ = std::clamp(static_cast<int32_t>(rate_ * (0.5 * attack + 0.99) * 0.001), 1, limMask_);
        // This covers 99% of a step within window_ samples, so the gain is almost fully down when
        // the peak leaves the lookahead buffer.
        limAttack_ = 1.0 - std::pow(0.01, 1.0 / window_);
        limRelease_ = 1.0 - std::pow(0.01, 1.0 / (release * 0.001 * rate_));
        // Only on entering the limiter: a parameter change while it runs must not drop the sound
        // in its window.
        if (!limiter_) {
            limGain_ = 1.0;
            heldPeak_ = limEnvelope_ = ceiling_;
            hold_ = 0;
            std::fill(limLeft_.begin(), limLeft_.end(), 0.0f);
            std::fill(limRight_.begin(), limRight_.end(), 0.0f);
        }
        // The limiter already delays the wet signal by window_. With compensation the wet ring
        // adds the rest: at 44100 and the shortest attack, 43 + 221 = 264 samples. Without it, the
        // dry signal waits for the window instead.
        if (latencyComp)
            wetRing_.requested = lookahead_ - window_;
        else
            dryRing_.requested = window_;
    }
    limiter_ = limiter;
    // Makeup reaches 64 times (36 dB) with the limiter ratio and 32 times (30 dB) otherwise; the
    // square makes 0.5 give 8.75 in the latter case.
    makeupTarget_ = 1.0 + (limiter ? 63.0 : 31.0) * n[kParamMakeup] * n[kParamMakeup];
    // Forgetting the limiter in three-band mode makes a later return to it start from unity gain
    // and an empty window.
    if (threeBand)
        limiter_ = false;
}

void VellComp::blockDCOffset(float& left, float& right)
{
    float* out[2] = {&left, &right};
    for (int c = 0; c < 2; ++c) {
        // The state follows the slow average of the signal, and what remains after subtracting it
        // is the output.
        const float v = *out[c] - dcState_[c];
        dcState_[c] += v * dcCoefficient_;
        *out[c] = v;
    }
}

void VellComp::outputStage(float& dryL, float& dryR, double wetL, double wetR, double clipLevel, float wet,
                           float level, bool blockDC)
{
    // Makeup closes 1% of the gap per sample, then snaps to the target so the approach ends.
    makeup_ += (makeupTarget_ - makeup_) * 0.01;
    if (std::fabs(makeupTarget_ - makeup_) < 1e-05)
        makeup_ = makeupTarget_;
    wetL *= makeup_;
    wetR *= makeup_;
    if (std::fabs(wetL) > clipLevel || std::fabs(wetR) > clipLevel) {
        meters_.clip = 1.0f;
        wetL = std::clamp(wetL, -clipLevel, clipLevel);
        wetR = std::clamp(wetR, -clipLevel, clipLevel);
    }
    if (param(kParamLimiterLatencyComp).plain != 0.0) {
        // The dry signal is held to the full reported latency in every mode, to match the wet
        // ring's output.
        dryRing_.requested = lookahead_;
        wetRing_.process(wetL, wetR, ringMask_);
    }
    dryRing_.process(dryL, dryR, ringMask_);
    mix_.process(dryL, dryR, static_cast<float>(wetL), static_cast<float>(wetR), wet, 1.0f - wet, 0.5f);
    const float g = level_.step(4.0f * level * level);
    if (blockDC)
        blockDCOffset(dryL, dryR);
    dryL *= g;
    dryR *= g;
}

void VellComp::process(float* left, float* right, int32_t count, const double* params,
                       const FXProcessContext& /*context*/)
{
    double n[kNumParams];
    bool changed = false;
    for (int32_t i = 0; i < kNumParams; ++i) {
        n[i] = liveParam(params, i);
        changed |= n[i] != cache_[static_cast<size_t>(i)];
    }
    if (n[kParamXoverLow] != cachedXover_[0] || n[kParamXoverHi] != cachedXover_[1]) {
        cachedXover_[0] = n[kParamXoverLow];
        cachedXover_[1] = n[kParamXoverHi];
        updateCrossover(n);
    }
    if (changed) {
        std::copy(n, n + kNumParams, cache_.begin());
        recompute(n);
    }
    const auto wet = static_cast<float>(n[kParamWet]);
    const auto level = static_cast<float>(n[kParamLevelOut]);
    const bool compensated = param(kParamCompensatedWetDry).plain != 0.0;

    for (int32_t i = 0; i < count; ++i) {
        float& l = left[i];
        float& r = right[i];
        if (threeBand_) {
            float bl[3], br[3];
            splitBands(l, 0, bl);
            splitBands(r, 1, br);
            // The crossover filters turn the phase of the bands. Building the dry signal from the
            // same bands gives it the same turn, so a partial mix does not cancel at some
            // frequencies.
            if (compensated) {
                l = bl[0] + bl[1] + bl[2];
                r = br[0] + br[1] + br[2];
            }
            double wl = 0.0, wr = 0.0;
            for (int k = 0; k < 3; ++k) {
                meters_.inputLevel[k] += (std::fabs(bl[k]) - meters_.inputLevel[k]) * 0.00025f;
                double a = bl[k], b = br[k];
                bands_[k].run(a, b);
                meters_.outputLevel[k] +=
                    (static_cast<float>(std::fabs(a)) - meters_.outputLevel[k]) * 0.00025f;
                wl += bandGain_[k] * a;
                wr += bandGain_[k] * b;
            }
            outputStage(l, r, wl, wr, 2.0, wet, level);
        } else if (limiter_) {
            // The limiter's input is freed of DC instead of its output, whose transients the
            // blocker would lift above the ceiling.
            blockDCOffset(l, r);
            limLeft_[static_cast<size_t>(limWrite_)] = l;
            limRight_[static_cast<size_t>(limWrite_)] = r;
            // Runs after the sample is stored and before limWrite_ moves, because its rescan
            // counts ages back from limWrite_ and includes the current sample.
            holdPeak(std::max(std::fabs(l), std::fabs(r)));
            limEnvelope_ +=
                (heldPeak_ - limEnvelope_) * (heldPeak_ > limEnvelope_ ? limAttack_ : limRelease_);
            limGain_ = ceiling_ / limEnvelope_;
            const auto read = static_cast<size_t>((limWrite_ - window_) & limMask_);
            limWrite_ = (limWrite_ + 1) & limMask_;
            outputStage(l, r, limLeft_[read] * limGain_, limRight_[read] * limGain_, 1.0, wet, level, false);
        } else {
            const double peak = std::max(std::fabs(l), std::fabs(r));
            // Silence gives minus infinity here, which the maximum turns into 0. The envelope runs
            // in dB over the threshold: a peak 12 dB over settles at 12, and a slope of -0.75
            // makes that -9 dB.
            const double over = std::max(0.0, 20.0 * std::log10(peak) - threshold_);
            envelope_ += (over - envelope_) * (over > envelope_ ? attack_ : release_);
            gain_ = std::pow(10.0, slope_ * envelope_ / 20.0);
            outputStage(l, r, l * gain_, r * gain_, 1.0, wet, level);
        }
    }
    meters_.gain = static_cast<float>(threeBand_ ? 1.0 : limiter_ ? limGain_ : gain_);
}

void VellComp::holdPeak(float current)
{
    if (heldPeak_ < current) {
        heldPeak_ = current;
        hold_ = 0;
        return;
    }
    // The held peak stays until its sample has left through the lookahead window; then the
    // largest sample still in the window (and its age) takes over.
    if (++hold_ <= window_)
        return;
    double largest = ceiling_;
    int32_t age = 0;
    for (int32_t k = 0; k <= window_; ++k) {
        const auto at = static_cast<size_t>((limWrite_ - k) & limMask_);
        const double v = std::max(std::fabs(limLeft_[at]), std::fabs(limRight_[at]));
        // The scan runs from newest to oldest and the comparison is strict, so of equal peaks the
        // newest wins and is held longest.
        if (v > largest) {
            largest = v;
            age = k;
        }
    }
    heldPeak_ = largest;
    // Taking over the age lets the new peak be held only for its remaining time: one found 40
    // samples back in a window of 264 stays for 224 more.
    hold_ = age;
}

void VellComp::processBypassed(float* left, float* right, int32_t count, const double* /*params*/)
{
    // Setting all three fields skips the crossfade, so the input comes out exactly lookahead_
    // samples late from the first bypassed sample.
    dryRing_.requested = dryRing_.leaving = dryRing_.entering = lookahead_;
    dryRing_.position = 1.0;
    for (int32_t i = 0; i < count; ++i)
        dryRing_.process(left[i], right[i], ringMask_);
}
