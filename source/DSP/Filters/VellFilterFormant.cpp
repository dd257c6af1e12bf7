/*
 * Turns the cutoff into a position between two neighbouring vowels and tunes three parallel
 * band-passes to the formants found there. formantsFor does the mapping from settings to
 * frequencies, updateCoefficients turns these into filter coefficients and output weights, and
 * processBlock feeds the same input to all three bands and sums them.
 */
#include "VellFilterFormant.h"

#include <algorithm>
#include <cmath>

namespace {

// First three formants (Hz) of the vowels A, E, I, O, U for a male, a female and a child voice.
// clang-format off
constexpr double kFormantTable[3][VellFilterFormant::kVowels][VellFilterFormant::kFormants] = {
    {{730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240}},
    {{850, 1220, 2810}, {610, 2330, 2990}, {310, 2790, 3310}, {590, 920, 2710}, {370, 950, 2670}},
    {{1030, 1370, 3170}, {690, 2610, 3570}, {370, 3200, 3730}, {680, 1060, 3180}, {430, 1170, 3260}},
};
// clang-format on

// Level of each formant relative to the first.
constexpr float kFormantLevel[VellFilterFormant::kFormants] = {1.0f, 0.7f, 0.5f};

// Bandwidth of a formant as a fraction of its frequency: 1/12 at resonance 0, 1/40 at 1.
double relativeBandwidth(double resonance)
{
    return 1.0 / (12.0 + 28.0 * std::clamp(resonance, 0.0, 1.0));
}

}  // namespace

VellFilterFormant::VellFilterFormant(Voice voice) : voice_(voice) {}

std::array<double, VellFilterFormant::kFormants> VellFilterFormant::tableFormants(int voice, int vowel)
{
    const auto& row = kFormantTable[std::clamp(voice, 0, 2)][std::clamp(vowel, 0, kVowels - 1)];
    return {row[0], row[1], row[2]};
}

std::array<double, VellFilterFormant::kFormants>
VellFilterFormant::formantsFor(const FilterSettings& settings) const
{
    // A NaN would pass through the clamp below and make the conversion to int undefined, so any
    // non-finite cutoff counts as 0.
    const double pitch = std::isfinite(settings.cutoff) ? settings.cutoff : 0.0;
    const double position = std::clamp(pitch / kMaxCutoffPitch, 0.0, 1.0) * (kVowels - 1);
    // Held at the last but one vowel so that vowel + 1 stays inside the table: at the top of the
    // range position is 4, vowel 3 and t 1, which lands exactly on U.
    const int vowel = std::min(static_cast<int>(position), kVowels - 2);
    const double t = position - vowel;
    const double v = std::clamp(settings.var, 0.0, 1.0);
    // The shifted voice gets row 1 for both ends, so its morph has no effect and only the shift
    // moves the formants.
    const int from = voice_ == Voice::MaleToFemale ? 0 : 1;
    const int to = voice_ == Voice::FemaleToChild ? 2 : 1;
    const double morph = voice_ == Voice::FemaleShifted ? 0.0 : v;
    const double shift = voice_ == Voice::FemaleShifted ? std::exp2(2.0 * v - 1.0) : 1.0;
    std::array<double, kFormants> result{};
    for (int i = 0; i < kFormants; ++i) {
        // Interpolated on a log scale, as the ear hears the formants move.
        const double a = std::log(kFormantTable[from][vowel][i]) * (1.0 - morph) +
                         std::log(kFormantTable[to][vowel][i]) * morph;
        const double b = std::log(kFormantTable[from][vowel + 1][i]) * (1.0 - morph) +
                         std::log(kFormantTable[to][vowel + 1][i]) * morph;
        // Halfway between A and E, the male first formant is sqrt(730 * 530), about 622 Hz, rather
        // than the arithmetic mean of 630.
        result[i] = std::exp(a + t * (b - a)) * shift;
    }
    return result;
}

void VellFilterFormant::updateCoefficients(const FilterSettings& settings, double, double rate)
{
    const auto formants = formantsFor(settings);
    // Bandwidth over centre frequency is the damping k of a state-variable section, so the
    // fraction serves directly and is shared by all three bands.
    const double k = relativeBandwidth(settings.resonance);
    for (int i = 0; i < kFormants; ++i) {
        c_[i] = filters::SvfCoefficients::make(filters::prewarpedGain(formants[i], rate), k);
        // A band peaks at 1 / k, so the factor k brings the peak to the formant's level and
        // resonance changes only the width.
        weight_[i] = kFormantLevel[i] * c_[i].k;
    }
}

void VellFilterFormant::processBlock(float* buffer, int count)
{
    const filters::SvfCoefficients c0 = c_[0], c1 = c_[1], c2 = c_[2];
    const float w0 = weight_[0], w1 = weight_[1], w2 = weight_[2];
    filters::TptSvf s0 = svf_[0], s1 = svf_[1], s2 = svf_[2];
    for (int i = 0; i < count; ++i) {
        const float x = buffer[i];
        buffer[i] = w0 * s0.tick(x, c0).band + w1 * s1.tick(x, c1).band + w2 * s2.tick(x, c2).band;
    }
    svf_[0] = s0;
    svf_[1] = s1;
    svf_[2] = s2;
}

void VellFilterFormant::resetState()
{
    for (auto& s : svf_)
        s.reset();
}

void VellFilterFormant::flushTinyState()
{
    for (auto& s : svf_)
        s.flush();
}
