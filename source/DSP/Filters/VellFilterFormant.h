#pragma once
// Vowel formants: three band-passes in parallel at the first three formants of a vowel. The cutoff
// knob moves through the vowels A, E, I, O and U (bottom to top of its range, formants interpolated
// between neighbours); resonance narrows the bands. The first type morphs with Var from the
// table's male voice to its female voice, the second from the female to the child voice, the third
// keeps the female voice and shifts every formant by up to an octave down (0) or up (1).
#include "FilterBlocks.h"
#include "VellFilterBase.h"

#include <array>

class VellFilterFormant final : public VellFilterBase
{
public:
    enum class Voice
    {
        MaleToFemale,
        FemaleToChild,
        FemaleShifted
    };
    explicit VellFilterFormant(Voice voice);

    static constexpr int kVowels = 5;
    static constexpr int kFormants = 3;
    // The formants in Hz of vowel 0..4 (A, E, I, O, U) for voice 0 (male), 1 (female), 2 (child).
    static std::array<double, kFormants> tableFormants(int voice, int vowel);
    // The formants the model is tuned to for its settings.
    std::array<double, kFormants> formantsFor(const FilterSettings& settings) const;

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    Voice voice_;
    filters::SvfCoefficients c_[kFormants];
    float weight_[kFormants] = {};
    filters::TptSvf svf_[kFormants];
};
