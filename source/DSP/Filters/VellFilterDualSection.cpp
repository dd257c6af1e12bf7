/*
 * Chains two complete filter models and keeps their combined peak in check. Settings are copied to
 * both sections with changed type, Var and cutoff; the cutoffs they report back then feed an
 * estimate of the pair's response, which sets outGain_. Audio runs through the first section, then
 * the second, then that gain. The sections are models with their own rate, tuning and state, so
 * changes to those have to be passed on to them.
 */
#include "VellFilterDualSection.h"

#include "FilterModelFactory.h"

#include "FilterBlocks.h"
#include "VellFilterResonantBand.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace {

// The response of a standard section at `hz` (analog prototype), for the output gain estimate.
std::complex<double> sectionResponse(int type, double sectionHz, double resonance, double hz)
{
    // Frequency is normalised to the section, so s = j at its own cutoff.
    const std::complex<double> s(0.0, hz / sectionHz);
    switch (type) {
    case 4:
        return 1.0 / (s + 1.0);
    case 8:
        return s / (s + 1.0);
    case 5:
    case 9: {
        const double k = filters::resonantDamping(filters::kButterworth2, resonance, sectionHz);
        // Type 5 is the low-pass and type 9 the high-pass over the same denominator. The 0.0 * s
        // term only makes both branches of the conditional complex.
        return (type == 5 ? 1.0 + 0.0 * s : s * s) / (s * s + k * s + 1.0);
    }
    default: {
        const double k = filters::resonantDamping(1.0, resonance, sectionHz);
        const std::complex<double> band = k * s / (s * s + k * s + 1.0);
        if (type == 12)
            return band;
        if (type == 16)
            return 1.0 - band;
        // The remaining types count as a peak: 1 far from the centre, and at the centre, where
        // band is 1, the full peak gain.
        return 1.0 + (std::pow(10.0, VellFilterResonantBand::peakGainDb(0.0) / 20.0) - 1.0) * band;
    }
    }
}

}  // namespace

VellFilterDualSection::VellFilterDualSection(int firstType, int secondType)
    : first_(makeFilterModel(firstType)), second_(makeFilterModel(secondType)), firstType_(firstType),
      secondType_(secondType)
{}

double VellFilterDualSection::secondPitchOffset(double var)
{
    // Eight octaves of travel turned into pitch units. Var 0.75 gives 0.25 * 8 / 10.667 = 0.1875,
    // which is 24 semitones or +2 octaves.
    return (std::clamp(var, 0.0, 1.0) - 0.5) * 8.0 / 10.666666666666666;
}

void VellFilterDualSection::prepareForRate(double rate)
{
    first_->setSampleRate(static_cast<float>(rate));
    second_->setSampleRate(static_cast<float>(rate));
}

void VellFilterDualSection::updateCoefficients(const FilterSettings& settings, double, double)
{
    FilterSettings s = settings;
    s.var = 0.0;
    s.type = firstType_;
    // Checking the first section is enough because both are set together. The test avoids needless
    // recomputes, as setTuningReference recomputes each section.
    if (first_->getTuningReference() != getTuningReference()) {
        first_->setTuningReference(getTuningReference());
        second_->setTuningReference(getTuningReference());
    }
    first_->setCoefficients(s);
    s.type = secondType_;
    // The sum may leave the pitch range: cutoff 0.1 with Var 0 gives -0.275, which the section
    // clamps to 0. This is why the estimate below reads cutoffHz() instead of deriving the
    // frequency from the knobs.
    s.cutoff = std::clamp(settings.cutoff, 0.0, kMaxCutoffPitch) + secondPitchOffset(settings.var);
    second_->setCoefficients(s);
    // Two resonances close together multiply: the output is turned down so that the pair's
    // response at either section's frequency (where a resonant peak stands) stays below +24 dB.
    const double f1 = first_->cutoffHz(), f2 = second_->cutoffHz();
    double peak = 1.0;
    for (const double hz : {f1, f2})
        peak = std::max(peak, std::abs(sectionResponse(firstType_, f1, settings.resonance, hz) *
                                       sectionResponse(secondType_, f2, settings.resonance, hz)));
    // 15.85 is +24 dB as a factor. Two peaks of 10 on one frequency give 100 and a gain of 0.158;
    // a pair that peaks below the limit keeps gain 1.
    outGain_ = static_cast<float>(std::min(1.0, 15.848931924611133 / peak));
}

void VellFilterDualSection::processBlock(float* buffer, int count)
{
    // The base class has already applied this model's drive stage; calling process() here would
    // saturate the signal again in each section. These calls also flush the sections' state.
    first_->processWithoutDrive(buffer, count);
    second_->processWithoutDrive(buffer, count);
    if (outGain_ != 1.0f)
        for (int i = 0; i < count; ++i)
            buffer[i] *= outGain_;
}

bool VellFilterDualSection::processPairBlock(VellFilterBase& partnerBase, float* own, float* other, int count)
{
    // The partner has to hold the same two section types, since its sections are paired with these
    // one to one.
    auto& partner = static_cast<VellFilterDualSection&>(partnerBase);
    first_->processPairWithoutDrive(*partner.first_, own, other, count);
    second_->processPairWithoutDrive(*partner.second_, own, other, count);
    // Each channel has its own gain because the partner's cutoff, resonance and Var may differ.
    for (const auto& [buffer, gain] : {std::pair{own, outGain_}, std::pair{other, partner.outGain_}})
        if (gain != 1.0f)
            for (int i = 0; i < count; ++i)
                buffer[i] *= gain;
    return true;
}

void VellFilterDualSection::resetState()
{
    first_->reset();
    second_->reset();
}
