/*
 * Runs a plate reverb one sample at a time: the input is mixed to mono, delayed, filtered and
 * diffused, then fed to both tank halves, and each output sums taps inside the tank's lines. Gains
 * and modulation settings act from the next sample, while the two scales, and with them line
 * lengths and taps, glide inside the per-sample call. The resampling class runs this network zero
 * or more times per host sample, between one bridge per channel.
 */
#include "source/DSP/Effects/VintagePlate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

int32_t scaledLength(double scale, int32_t published)
{
    // Floors, so 0.5 of 283 gives 141. PlateLine::setLength does not compare the result with the
    // ring's size, so the scale must keep it within the capacity: 8905 at scale 1 fits a ring of
    // 8906.
    return std::max(12, static_cast<int32_t>(std::floor(scale * published)));
}

// Moves a scale half way to its target, snapping when within 1e-7; answers whether it moved.
bool glide(double& current, double target)
{
    if (current == target)
        return false;
    // The snap lets the equality test end the glide. From 1.0 to 0.5 takes 23 halvings, then one
    // snap, which answers false, so the caller leaves the lengths alone.
    if (std::fabs(current - target) < 1e-7) {
        current = target;
        return false;
    }
    current = 0.5 * target + 0.5 * current;
    return true;
}

}  // namespace

double ModulatedPlateAllpass::readInterpolated(double delay)
{
    const auto n = static_cast<int32_t>(delay);
    // Centring keeps f between -0.5 and 0.5: a delay of 672.25 gives f = -0.25 and eta near
    // 0.5998, against the exact 0.6. The result feeds the next call through state, so this runs
    // once per sample, before the line's store.
    const double f = delay - n - 0.5;
    const double f2 = f * f;
    // (1 - d) / (1 + d) for d = delay - n, as a polynomial in f.
    const double eta =
        0.333333 - 0.888889 * f + 0.592593 * f2 - 0.395062 * f2 * f + 0.26337448559670784 * f2 * f2;
    // read(k) is the sample written k steps earlier.
    state = eta * (line.read(n) - state) + line.read(n + 1);
    return state;
}

double PlateTankHalf::process(double a, double modDelay, double g3, double g4, double decay, double damping)
{
    const double k = allpass1.readInterpolated(modDelay);
    const double w = a + g3 * k;
    allpass1.line.store(w);
    const double y = k - g3 * w;
    // Each line is read before its store, because store overwrites the oldest sample.
    const double out1 = delay1.oldest();
    delay1.store(y);
    // A one-pole low-pass: damping 1 passes the delay unchanged, smaller values darken it.
    damp += (out1 - damp) * damping;
    const double d = allpass2.oldest();
    const double w2 = decay * damp - g4 * d;
    allpass2.store(w2);
    const double out2 = delay2.oldest();
    delay2.store(d + g4 * w2);
    return out2;
}

void PlateTankHalf::clear()
{
    allpass1.clear();
    delay1.clear();
    allpass2.clear();
    delay2.clear();
    damp = 0.0;
}

VintagePlate::VintagePlate() = default;

void VintagePlate::setSettings(const Settings& settings)
{
    settings_ = settings;
    for (int32_t i = 0; i < kTaps; ++i)
        tapTargets_[static_cast<size_t>(i)] = settings.tankScale * kPublishedTaps[static_cast<size_t>(i)];
    lowCoefficients_.low(settings.lowCut, 44100.0);
    highCoefficients_.high(settings.highCut, 44100.0);
}

int32_t VintagePlate::tankLength(int32_t i) const
{
    const PlateLine* lines[6] = {&left_.delay1,  &left_.allpass2,  &left_.delay2,
                                 &right_.delay1, &right_.allpass2, &right_.delay2};
    return lines[std::clamp(i, 0, 5)]->length;
}

int32_t VintagePlate::longestRoute() const
{
    // The modulated allpasses are not rescaled, so their capacity is their length. A newly
    // constructed network gives 3224 + 1810 + 40018 = 45052 samples.
    int32_t samples = left_.allpass1.line.capacity() + right_.allpass1.line.capacity();
    for (int32_t i = 0; i < 4; ++i)
        samples += inputDiffuserLength(i);
    for (int32_t i = 0; i < 6; ++i)
        samples += tankLength(i);
    return samples;
}

void VintagePlate::setTankLengths()
{
    left_.delay1.setLength(scaledLength(tankScale_, 8905));
    left_.allpass2.setLength(scaledLength(tankScale_, 3599));
    left_.delay2.setLength(scaledLength(tankScale_, 7439));
    right_.delay1.setLength(scaledLength(tankScale_, 8433));
    right_.allpass2.setLength(scaledLength(tankScale_, 5311));
    right_.delay2.setLength(scaledLength(tankScale_, 6325));
}

void VintagePlate::setInputLengths()
{
    static constexpr int32_t kPublished[4] = {283, 213, 757, 553};
    for (size_t i = 0; i < 4; ++i)
        inputDiffusers_[i].setLength(scaledLength(inputScale_, kPublished[i]));
}

void VintagePlate::updateScales()
{
    if (glide(tankScale_, settings_.tankScale)) {
        // Taps take the same half step as the scale and so stay in proportion to the lengths: on
        // the way from 1 to 0.5, the scale goes to 0.75 and tap 266 to 199.5.
        for (size_t i = 0; i < static_cast<size_t>(kTaps); ++i)
            taps_[i] = 0.5 * tapTargets_[i] + 0.5 * taps_[i];
        setTankLengths();
    }
    if (glide(inputScale_, settings_.inputScale))
        setInputLengths();
}

void VintagePlate::reset()
{
    for (PlateLine& line : inputDiffusers_)
        line.clear();
    left_.clear();
    right_.clear();
    inputRing_.fill(0.0);
    inputIndex_ = 0;
    bandwidth_ = 0.0;
    low_.clear();
    high_.clear();
    // The delays climb from 0 by halves, 336 and then about 504 towards 672, over lines just
    // cleared to zero.
    modDelayL_ = modDelayR_ = 0.0;
    modPhase_ = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(kTaps); ++i)
        taps_[i] = tapTargets_[i] = tankScale_ * kPublishedTaps[i];
}

void VintagePlate::process(double inL, double inR, double& outL, double& outR)
{
    const Settings& s = settings_;
    // The modulation runs at 29761/44100 of its nominal rate.
    const double theta = modPhase_;
    modPhase_ += 2.0 * std::numbers::pi / 44100.0 * s.modRate;
    if (modPhase_ >= 2.0 * std::numbers::pi)
        modPhase_ -= 2.0 * std::numbers::pi;
    const double targetL = 672.0 + s.modDepth * std::sin(theta);
    const double targetR = 908.0 + s.modDepth * std::cos(theta);
    updateScales();

    // Read before it is overwritten, so u is the mono input of 16 calls ago; the mask 15 needs a
    // ring of exactly 16.
    const double u = inputRing_[static_cast<size_t>(inputIndex_)];
    inputRing_[static_cast<size_t>(inputIndex_)] = 0.5 * (inL + inR);
    inputIndex_ = (inputIndex_ + 1) & 15;
    bandwidth_ += 0.85 * (u - bandwidth_);
    double x = high_.process(low_.process(static_cast<float>(bandwidth_), lowCoefficients_.coefficients()),
                             highCoefficients_.coefficients());
    x = inputDiffusers_[0].diffuse(x, s.inputDiffusion1);
    x = inputDiffusers_[1].diffuse(x, s.inputDiffusion1);
    x = inputDiffusers_[2].diffuse(x, s.inputDiffusion2);
    const double diffused = inputDiffusers_[3].diffuse(x, s.inputDiffusion2);

    modDelayL_ = 0.5 * modDelayL_ + 0.5 * targetL;
    modDelayR_ = 0.5 * modDelayR_ + 0.5 * targetR;
    const double g3 = s.decayDiffusion1, g4 = s.decayDiffusion2, decay = s.decay, damping = s.damping;

    // The left half takes the right half's last delay, the right half the left one's.
    const double out2 =
        left_.process(right_.delay2.oldest() * decay + diffused, modDelayL_, g3, g4, decay, damping);
    // out2 was read before the left half overwrote it; left_.delay2.oldest() would by now give the
    // following sample.
    right_.process(out2 * decay + diffused, modDelayR_, g3, g4, decay, damping);

    // Taps are cut to whole samples and read after both halves have stored, so read(1) would be
    // this call's sample.
    const auto t = [this](int32_t i) { return static_cast<int32_t>(taps_[static_cast<size_t>(i)]); };
    outL = 0.6 * (right_.delay1.read(t(0)) + right_.delay1.read(t(1)) - right_.allpass2.read(t(2)) +
                  right_.delay2.read(t(3)) - left_.delay1.read(t(4)) - left_.allpass2.read(t(5)) -
                  left_.delay2.read(t(6)));
    outR = 0.6 * (left_.delay1.read(t(7)) + left_.delay1.read(t(8)) - left_.allpass2.read(t(9)) +
                  left_.delay2.read(t(10)) - right_.delay1.read(t(11)) - right_.allpass2.read(t(12)) -
                  right_.delay2.read(t(13)));
}

void VintagePlateResampling::reset()
{
    VintagePlate::reset();
    for (FixedRateBridge& bridge : bridges_)
        bridge.reset();
}

void VintagePlateResampling::process(float& left, float& right, double hostRate)
{
    // Network samples per host sample: about 0.675 at 44100 Hz, so some calls skip the network.
    // hostRate must be above zero.
    const double in = kRate / hostRate;
    float l = 0.0f, r = 0.0f;
    bool again = false;
    for (;;) {
        const bool gotL = bridges_[0].feed(left, in, l, again);
        const bool gotR = bridges_[1].feed(right, in, r, again);
        again = true;
        if (!gotR)
            break;
        // The right channel decides whether the network runs; the right sample stands in for a
        // missing left one, so both bridges get equally many pushes.
        if (!gotL)
            l = r;
        double outL, outR;
        VintagePlate::process(l, r, outL, outR);
        bridges_[0].push(static_cast<float>(outL));
        bridges_[1].push(static_cast<float>(outR));
    }
    const double out = hostRate / kRate;
    bridges_[0].pull(out, left);
    bridges_[1].pull(out, right);
}
