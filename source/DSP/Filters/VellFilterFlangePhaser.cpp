/*
 * Runs a flanger and then a phaser over its output, and crossfades between the two results.
 * Settings and tuning reference are handed down to both inner filters, which keep their own
 * coefficients and state; the only value computed here is the balance.
 */
#include "VellFilterFlangePhaser.h"

#include <algorithm>

namespace {
constexpr int kBlock = 64;
}  // namespace

VellFilterFlangePhaser::VellFilterFlangePhaser(bool positive)
    : flanger_(VellFilterComb::Structure::Flange, positive, VellFilterComb::Loop::LowHigh),
      phaser_(VellFilterPhaser::Design{2, positive, filters::LoopFilterKind::None, true, false})
{}

void VellFilterFlangePhaser::prepareForRate(double rate)
{
    flanger_.setSampleRate(static_cast<float>(rate));
    phaser_.setSampleRate(static_cast<float>(rate));
}

void VellFilterFlangePhaser::updateCoefficients(const FilterSettings& settings, double, double)
{
    FilterSettings inner = settings;
    // Var is used up by the balance, so both inner filters get a fixed middle value.
    inner.var = 0.5;
    for (VellFilterBase* m :
         {static_cast<VellFilterBase*>(&flanger_), static_cast<VellFilterBase*>(&phaser_)}) {
        if (m->getTuningReference() != getTuningReference())
            m->setTuningReference(getTuningReference());
        m->setCoefficients(inner);
    }
    balance_ = static_cast<float>(std::clamp(settings.var, 0.0, 1.0));
}

void VellFilterFlangePhaser::processBlock(float* buffer, int count)
{
    float phased[kBlock];
    const float b = balance_;
    // Work in pieces that fit the stack buffer: 150 samples run as 64, 64 and 22.
    for (int done = 0; done < count; done += kBlock) {
        const int n = std::min(kBlock, count - done);
        float* x = buffer + done;
        flanger_.processWithoutDrive(x, n);
        std::copy(x, x + n, phased);
        phaser_.processWithoutDrive(phased, n);
        // x holds the flanger output here: b = 0 keeps it, b = 1 replaces it with the phaser's.
        for (int i = 0; i < n; ++i)
            x[i] += b * (phased[i] - x[i]);
    }
}

void VellFilterFlangePhaser::resetState()
{
    flanger_.reset();
    phaser_.reset();
}
