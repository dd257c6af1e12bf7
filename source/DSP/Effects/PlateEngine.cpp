/*
 * Builds a stereo reverb tail from parallel feedback combs followed by serial allpasses, both
 * channels fed by the same clipped and band-limited mono signal. The sample rate fixes the line
 * lengths, while the size control moves the combs' read distances inside those lines and sets
 * their feedback. Whatever changes a length or the size therefore has to end with updateDistances.
 */
#include "source/DSP/Effects/PlateEngine.h"

#include <algorithm>
#include <cmath>

int32_t firstPrimeAtLeast(int32_t n)
{
    // Trial division up to the candidate's square root; from 8 it rejects 8, 9 and 10 and returns
    // 11.
    for (int32_t candidate = std::max(2, n);; ++candidate) {
        bool prime = true;
        for (int32_t d = 2; d * d <= candidate; ++d)
            if (candidate % d == 0) {
                prime = false;
                break;
            }
        if (prime)
            return candidate;
    }
}

void PrimeAllpass::resize(int32_t length)
{
    line.assign(static_cast<size_t>(std::max(1, length)), 0.0f);
    position = 0;
}

void PrimeAllpass::clear()
{
    std::fill(line.begin(), line.end(), 0.0f);
    position = 0;
}

void PrimeComb::resize(int32_t length)
{
    line.assign(static_cast<size_t>(std::max(2, length)), 0.0f);
    position = 0;
    // Keeps the old distance inside the new line until updateDistances replaces it.
    distance = std::min(distance, length - 1);
    state = 0.0f;
}

void PrimeComb::clear()
{
    std::fill(line.begin(), line.end(), 0.0f);
    position = 0;
    state = 0.0f;
}

void DualOnePoleFilter::setControl(float c)
{
    control = c;
    // With a rate factor of 1, control 1 gives pole 1 and gain 1, control 0 gives pole -1 and gain
    // 0.
    const float q = (rateFactor * c) * (rateFactor * c);
    pole = (3.6f - 1.6f * q) * q - 1.0f;
    gain = 0.5f * (pole + 1.0f);
}

void PlateEngine::setSampleRate(double rate)
{
    const auto samplesOf = [rate](double ms) {
        return firstPrimeAtLeast(static_cast<int32_t>(std::floor(rate * ms / 1000.0)));
    };
    // Eleven base times from 42.6 ms up to 80 ms.
    double base[11];
    for (int32_t k = 0; k <= 10; ++k)
        base[k] = 80.0 / std::exp((10 - k) * 0.06301338);
    input_.resize(samplesOf(15.0));
    for (int32_t k = 0; k < kCombs; ++k) {
        // Alternate combs are 0.5% longer in one channel than in the other, so the two sides ring
        // at slightly different pitches.
        const double even = k % 2 == 0 ? 1.005 : 1.0;
        const double odd = k % 2 == 0 ? 1.0 : 1.005;
        combs_[0][static_cast<size_t>(k)].resize(samplesOf(base[k] * even));
        combs_[1][static_cast<size_t>(k)].resize(samplesOf(base[k] * odd));
    }
    for (int32_t j = 0; j < kAllpasses; ++j) {
        allpasses_[0][static_cast<size_t>(j)].resize(samplesOf(0.21 * base[4 + j]));
        allpasses_[1][static_cast<size_t>(j)].resize(samplesOf(0.22 * base[4 + j]));
    }
    // At 88.2 kHz the factor is 0.5, which lowers the pole to offset the higher rate; at 44.1 kHz
    // and below it stays 1.
    const auto factor = static_cast<float>(44100.0 / std::max(rate, 44100.0));
    lowpass_.rateFactor = highpass_.rateFactor = factor;
    // A negative control means none was set yet, so a default is used. Otherwise the same control
    // is applied again, because the pole depends on the new rate factor.
    lowpass_.setControl(lowpass_.control < 0.0f ? 1.0f : lowpass_.control);
    highpass_.setControl(highpass_.control < 0.0f ? 0.05f : highpass_.control);
    updateDistances();
}

void PlateEngine::setControls(double size, double lowCut, double damping, double highCut, double width)
{
    const double open = 1.0 - size;
    const double open3 = open * open * open;
    // The curve rises steeply: size 0.5 already gives 1 - 1/64 = 0.984.
    size_ = static_cast<float>(1.0 - open3 * open3);
    highpass_.setControl(static_cast<float>(0.95 * lowCut + 0.05));
    damping_ = static_cast<float>(0.95 * damping * damping);
    lowpass_.setControl(static_cast<float>(1.0 - highCut));
    width_ = static_cast<float>(width);
    updateDistances();
}

void PlateEngine::updateDistances()
{
    const float scale = 0.6f * 0.97f * size_;
    for (int32_t c = 0; c < 2; ++c) {
        const float offset = c == 0 ? 0.395f : 0.398f;
        for (PrimeComb& comb : combs_[static_cast<size_t>(c)]) {
            // At full size the left scale is 0.582 + 0.395 = 0.977, so a line of 1009 samples is
            // read 984 back; at size 0 it is read 398 back.
            const auto d = static_cast<int32_t>(std::floor((scale + offset) * (comb.length() - 2) + 1.0f));
            comb.distance = std::clamp(d, 1, comb.length() - 1);
        }
    }
}

void PlateEngine::clear()
{
    input_.clear();
    for (auto& channel : combs_)
        for (PrimeComb& comb : channel)
            comb.clear();
    for (auto& channel : allpasses_)
        for (PrimeAllpass& allpass : channel)
            allpass.clear();
    lowpass_.clear();
    highpass_.clear();
}

void PlateEngine::process(float& left, float& right)
{
    const float m = left + right + epsilon_;
    // Alternates between 0 and 1e-18, a tiny input that keeps decaying states from lingering in
    // the denormal range during silence.
    epsilon_ = 1e-18f - epsilon_;
    const float a = input_.process(m);
    float clipped;
    const float lowpassed = lowpass_.lowpass(0.04f * a + 0.2f * m, clipped);
    // This call overwrites `clipped` with its own clipped input, so the subtraction below leaves
    // the low-passed signal without its lows.
    const float highLow = highpass_.lowpass(lowpassed, clipped);
    const float z = clipped - highLow;
    const float feedback = 0.97f * size_;
    const float keep = 1.0f - damping_, damping = damping_;
    float sums[2] = {0.0f, 0.0f};
    for (int32_t c = 0; c < 2; ++c) {
        float sum = 0.0f;
        for (PrimeComb& comb : combs_[static_cast<size_t>(c)]) {
            const int32_t n = comb.length();
            int32_t read = comb.position - comb.distance;
            // The distance is below the line length, so one addition is enough to wrap.
            if (read < 0)
                read += n;
            const float e = comb.line[static_cast<size_t>(read)];
            // The two weights add up to 1, so the damper leaves steady signals at full level and
            // the loop gain there is just the feedback.
            comb.state = keep * e + damping * comb.state;
            comb.line[static_cast<size_t>(comb.position)] = feedback * comb.state + z;
            if (++comb.position == n)
                comb.position = 0;
            // The output takes the sample before damping and feedback.
            sum += e;
        }
        for (PrimeAllpass& allpass : allpasses_[static_cast<size_t>(c)])
            sum = allpass.process(sum);
        sums[c] = sum;
    }
    // Width 1 keeps the channels apart; width 0 puts half of each on both sides, which is mono.
    const float direct = 0.5f * (1.0f + width_), cross = 0.5f * (1.0f - width_);
    left = direct * sums[0] + cross * sums[1];
    right = direct * sums[1] + cross * sums[0];
}

int32_t PlateEngine::longestRoute() const
{
    // Counts whole comb lengths, not current distances, so the result holds for every size
    // setting. The longest comb and the longer allpass chain may come from different channels.
    int32_t comb = 0, chain = 0;
    for (size_t ch = 0; ch < 2; ++ch) {
        int32_t allpasses = 0;
        for (const PrimeComb& c : combs_[ch])
            comb = std::max(comb, c.length());
        for (const PrimeAllpass& a : allpasses_[ch])
            allpasses += a.length();
        chain = std::max(chain, allpasses);
    }
    return input_.length() + comb + chain;
}
