#include "source/DSP/Effects/VintagePlate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

int32_t scaledLength(double scale, int32_t published)
{
    return std::max(12, static_cast<int32_t>(std::floor(scale * published)));
}

// Moves a scale half way to its target, snapping when within 1e-7; answers whether it moved.
bool glide(double& current, double target)
{
    if (current == target)
        return false;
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
    const double f = delay - n - 0.5;
    const double f2 = f * f;
    // (1 - d) / (1 + d) for d = delay - n, as a polynomial in f.
    const double eta =
        0.333333 - 0.888889 * f + 0.592593 * f2 - 0.395062 * f2 * f + 0.26337448559670784 * f2 * f2;
    // read(k) is the sample written k steps earlier.
    state = eta * (line.read(n) - state) + line.read(n + 1);
    return state;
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
    const PlateLine* lines[6] = {&leftDelay1_,  &leftAllpass2_,  &leftDelay2_,
                                 &rightDelay1_, &rightAllpass2_, &rightDelay2_};
    return lines[std::clamp(i, 0, 5)]->length;
}

void VintagePlate::setTankLengths()
{
    leftDelay1_.setLength(scaledLength(tankScale_, 8905));
    leftAllpass2_.setLength(scaledLength(tankScale_, 3599));
    leftDelay2_.setLength(scaledLength(tankScale_, 7439));
    rightDelay1_.setLength(scaledLength(tankScale_, 8433));
    rightAllpass2_.setLength(scaledLength(tankScale_, 5311));
    rightDelay2_.setLength(scaledLength(tankScale_, 6325));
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
    for (PlateLine* line :
         {&leftDelay1_, &leftAllpass2_, &leftDelay2_, &rightDelay1_, &rightAllpass2_, &rightDelay2_})
        line->clear();
    leftAllpass1_.clear();
    rightAllpass1_.clear();
    inputRing_.fill(0.0);
    inputIndex_ = 0;
    bandwidth_ = dampL_ = dampR_ = 0.0;
    low_.clear();
    high_.clear();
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

    // Left half, fed by the right half's last delay.
    double out2 = 0.0;
    {
        const double a = rightDelay2_.oldest() * decay + diffused;
        const double k = leftAllpass1_.readInterpolated(modDelayL_);
        const double w = a + g3 * k;
        leftAllpass1_.line.store(w);
        const double y = k - g3 * w;
        const double out1 = leftDelay1_.oldest();
        leftDelay1_.store(y);
        dampL_ += (out1 - dampL_) * damping;
        const double d = leftAllpass2_.oldest();
        const double w2 = decay * dampL_ - g4 * d;
        leftAllpass2_.store(w2);
        out2 = leftDelay2_.oldest();
        leftDelay2_.store(d + g4 * w2);
    }
    // Right half, fed by the left half's last delay.
    {
        const double a = out2 * decay + diffused;
        const double k = rightAllpass1_.readInterpolated(modDelayR_);
        const double w = a + g3 * k;
        rightAllpass1_.line.store(w);
        const double y = k - g3 * w;
        const double out1 = rightDelay1_.oldest();
        rightDelay1_.store(y);
        dampR_ += (out1 - dampR_) * damping;
        const double d = rightAllpass2_.oldest();
        const double w2 = decay * dampR_ - g4 * d;
        rightAllpass2_.store(w2);
        rightDelay2_.store(d + g4 * w2);
    }

    const auto t = [this](int32_t i) { return static_cast<int32_t>(taps_[static_cast<size_t>(i)]); };
    outL = 0.6 * (rightDelay1_.read(t(0)) + rightDelay1_.read(t(1)) - rightAllpass2_.read(t(2)) +
                  rightDelay2_.read(t(3)) - leftDelay1_.read(t(4)) - leftAllpass2_.read(t(5)) -
                  leftDelay2_.read(t(6)));
    outR = 0.6 * (leftDelay1_.read(t(7)) + leftDelay1_.read(t(8)) - leftAllpass2_.read(t(9)) +
                  leftDelay2_.read(t(10)) - rightDelay1_.read(t(11)) - rightAllpass2_.read(t(12)) -
                  rightDelay2_.read(t(13)));
}

void VintagePlateResampling::reset()
{
    VintagePlate::reset();
    for (FixedRateBridge& bridge : bridges_)
        bridge.reset();
}

void VintagePlateResampling::process(float& left, float& right, double hostRate)
{
    const double in = kRate / hostRate;
    float l = 0.0f, r = 0.0f;
    bool again = false;
    for (;;) {
        const bool gotL = bridges_[0].feed(left, in, l, again);
        const bool gotR = bridges_[1].feed(right, in, r, again);
        again = true;
        if (!gotR)
            break;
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
