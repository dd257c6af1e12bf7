/*
 * Fits the tail model in one pass over the remembered samples: window, whiten, autocorrelate, then
 * recurse to reflection coefficients. The results are left in k_, backward_ and countdown_, which
 * push() uses to run the lattice. The tail is armed as the last step, so an early return leaves it
 * off.
 */
#include "OutputTailBuffer.h"

#include <cmath>

namespace {

constexpr double kWindowStep = 0.01227184630308513;  // 2 pi / 512
constexpr double kSilentEnergy = 2e-6;
constexpr double kFlatEnergy = 3e-5;
constexpr double kMinimumError = 3e-5;

}  // namespace

void OutputTailBuffer::start()
{
    countdown_ = 0;
    k_.fill(0.0f);
    backward_.fill(0.0f);

    // Hann-windowed history, oldest sample first.
    std::array<double, kHistoryLength> w;
    double windowedEnergy = 0.0;
    for (int i = 0; i < kHistoryLength; ++i) {
        // writePosition_ is the oldest sample, so i = 0 reads that one and i = 511 the newest; the
        // mask wraps the index.
        const double sample = ring_[static_cast<std::size_t>((writePosition_ + i) & (kHistoryLength - 1))];
        w[static_cast<std::size_t>(i)] = 0.5 * (1.0 - std::cos(i * kWindowStep)) * sample;
        windowedEnergy += w[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i)];
    }
    // Also keeps the division by windowedEnergy below away from zero.
    if (windowedEnergy < kSilentEnergy)
        return;

    // First-order whitening takes the spectral tilt out before the fit.
    double lagOne = 0.0;
    for (int i = 0; i < kHistoryLength - 1; ++i)
        lagOne += w[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i + 1)];
    // The one-tap predictor with the least squared error: if neighbours correlate at 0.9, g is
    // -0.9 and each sample loses 0.9 of the one before it.
    const double g = -lagOne / windowedEnergy;
    std::array<double, kHistoryLength> y;
    y[0] = w[0];
    double whitenedEnergy = y[0] * y[0];
    for (int i = 1; i < kHistoryLength; ++i) {
        y[static_cast<std::size_t>(i)] =
            w[static_cast<std::size_t>(i)] + g * w[static_cast<std::size_t>(i - 1)];
        whitenedEnergy += y[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i)];
    }
    if (whitenedEnergy < kFlatEnergy)
        return;

    // Two-sided normalised autocorrelation: G[j] = G[-j] = R[|j|], stored at j + kOrder.
    std::array<double, 2 * kOrder + 1> gSeq;
    gSeq[kOrder] = 1.0;
    for (int lag = 1; lag <= kOrder; ++lag) {
        double sum = 0.0;
        for (int m = 0; m + lag < kHistoryLength; ++m)
            sum += y[static_cast<std::size_t>(m)] * y[static_cast<std::size_t>(m + lag)];
        gSeq[static_cast<std::size_t>(kOrder + lag)] = gSeq[static_cast<std::size_t>(kOrder - lag)] =
            sum / whitenedEnergy;
    }
    auto G = [&gSeq](int j) -> double& { return gSeq[static_cast<std::size_t>(j + kOrder)]; };

    // Schur recursion for the reflection coefficients.
    std::array<double, kOrder + 1> k{};
    double error = 1.0;
    int accepted = 0;
    for (int i = 1; i <= kOrder; ++i) {
        k[static_cast<std::size_t>(i)] = -G(i) / G(0);
        // The share of energy still unpredicted: a coefficient of 0.9 leaves 0.19 of it. When too
        // little remains, the recursion stops and keeps the coefficients accepted so far.
        error *= 1.0 - k[static_cast<std::size_t>(i)] * k[static_cast<std::size_t>(i)];
        if (error < kMinimumError)
            break;
        accepted = i;
        // Pairs G(i - m) and G(m) are updated in place, so each may be visited only once. For i =
        // 3, m = 2 handles G(1) and G(2); starting at m = 1 would change them again.
        for (int m = (i + 1) / 2; m <= kOrder; ++m) {
            const double low = G(i - m);
            const double high = G(m);
            const double newLow = low + k[static_cast<std::size_t>(i)] * high;
            const double newHigh = high + k[static_cast<std::size_t>(i)] * low;
            // The negated comparisons also catch NaN, which would pass a plain >= 1.0 test.
            if (!(std::fabs(newLow) < 1.0) || !(std::fabs(newHigh) < 1.0))
                return;  // unstable model: no tail
            G(i - m) = newLow;
            G(m) = newHigh;
        }
    }

    // The last accepted coefficient is left out.
    for (int i = 1; i < accepted; ++i)
        k_[static_cast<std::size_t>(i - 1)] = static_cast<float>(k[static_cast<std::size_t>(i)]);
    countdown_ = kTailLength;
    // The lattice has no input, so this newest sample in B[0] is all that excites it; the other
    // states start at 0.
    backward_[kOrder - 1] = ring_[static_cast<std::size_t>((writePosition_ - 1) & (kHistoryLength - 1))];
}
