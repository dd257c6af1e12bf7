#include "source/DSP/Effects/DelayLine.h"

#include "source/DSP/Resampling/BesselI0.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kBeta = 12.0;

// Tap k of phase p sits 4 - k + p / 256 samples after the point read: a sinc under a Kaiser
// window centred on that point, normalised so each phase passes DC at unity. Phase 0 is the
// plain whole-sample read (tap 4 alone), so whole delays land where the direct read puts them.
std::array<double, DelayLine::kTaps * DelayLine::kPhases> buildKernel()
{
    std::array<double, DelayLine::kTaps * DelayLine::kPhases> table{};
    const double halfWidth = DelayLine::kTaps / 2 + 0.5;
    const double norm = besselI0(kBeta);
    for (int32_t phase = 0; phase < DelayLine::kPhases; ++phase) {
        double sum = 0.0;
        for (int32_t k = 0; k < DelayLine::kTaps; ++k) {
            const double distance = 4.0 - k + static_cast<double>(phase) / DelayLine::kPhases;
            const double t = distance / halfWidth;
            double w = 0.0;
            if (std::fabs(t) < 1.0) {
                const double sinc =
                    distance == 0.0 ? 1.0
                                    : std::sin(std::numbers::pi * distance) / (std::numbers::pi * distance);
                w = besselI0(kBeta * std::sqrt(1.0 - t * t)) / norm * sinc;
            }
            table[static_cast<size_t>(k * DelayLine::kPhases + phase)] = w;
            sum += w;
        }
        for (int32_t k = 0; k < DelayLine::kTaps; ++k)
            table[static_cast<size_t>(k * DelayLine::kPhases + phase)] /= sum;
    }
    return table;
}

}  // namespace

const std::array<double, DelayLine::kTaps * DelayLine::kPhases>& DelayLine::kernel()
{
    static const auto table = buildKernel();
    return table;
}

DelayLine::DelayLine() : ring_(makeZeroedArray<double>(static_cast<size_t>(kLength) + 1))
{
    kernel();
}

void DelayLine::takePages()
{
    ::takePages(ring_.get(), (static_cast<size_t>(kLength) + 1) * sizeof(double));
}

void DelayLine::setSampleRate(double rate)
{
    glide_ = 1.0 - std::pow(0.999, 44100.0 / rate);
}

void DelayLine::setTarget(double samples)
{
    target_ = std::clamp(samples, 0.0, static_cast<double>(kLength));
}

void DelayLine::clear()
{
    // Nothing written: nothing to zero, and no page of a ring whose pages are still being taken
    // is touched.
    if (written_ > 0)
        std::fill(ring_.get(), ring_.get() + written_ + 1, 0.0);
    write_ = 0;
    written_ = 0;
    glided_ = target_;
}
