/*
 * Holds the work common to the filter models: turning rate, tuning and knobs into coefficients,
 * and running the audio stages in order. Accepted changes to rate, reference or knobs end in
 * recompute(), which refreshes the cutoff and drive gains before it calls the model's
 * updateCoefficients. The process functions only read those cached values, so settings have to be
 * in place before a block starts. Each of them ends by flushing the tiny state of the models it
 * ran.
 */
#include "VellFilterBase.h"

#include "FilterBlocks.h"

#include <algorithm>
#include <cmath>

// One unit of pitch is 128 semitones or 10.667 octaves, and 5.75 octaves is 69 semitones, the
// distance from MIDI note 0 to A4. With a 440 Hz reference, pitch 0.5 is note 64: 440 * 2^(5.333 -
// 5.75) = 329.6 Hz.
double cutoffPitchToHz(double pitch, double tuningReference)
{
    return tuningReference * std::exp2(10.666666666666666 * pitch - 5.75);
}

float driveGainOf(double drive)
{
    // std::clamp passes NaN through, hence the separate test. Drive 0.5 gives 1.5 squared twice,
    // 5.0625; the result runs from 1 to 16.
    const double d = std::isfinite(drive) ? std::clamp(drive, 0.0, 1.0) : 0.0;
    const double g = (1.0 + d) * (1.0 + d);
    return static_cast<float>(g * g);
}

void applyDriveStage(float* buffer, int count, float gain, float outGain)
{
    for (int i = 0; i < count; ++i)
        buffer[i] = filters::softClip(gain * buffer[i]) * outGain;
}

void VellFilterBase::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    // prepared_ makes the first call prepare even when the rate equals the 48000 default; later
    // calls at the same rate skip the allocation.
    if (rate != sampleRate_ || !prepared_) {
        prepareForRate(rate);
        prepared_ = true;
    }
    // Stored after prepareForRate, so an override has to use its argument: getSampleRate() still
    // returns the old rate there.
    sampleRate_ = rate;
    recompute();
}

void VellFilterBase::setTuningReference(double reference)
{
    if (!std::isfinite(reference) || reference <= 0.0)
        return;
    tuningReference_ = reference;
    recompute();
}

void VellFilterBase::setCleanDrive(bool clean)
{
    cleanDrive_ = clean;
    // driveGain_ is at least 1, so the reciprocal is finite and at most 1.
    driveOutGain_ = cleanDrive_ ? 1.0f / driveGain_ : 1.0f;
}

void VellFilterBase::setCoefficients(const FilterSettings& settings)
{
    settings_ = settings;
    // Cutoff is missing here because recompute() checks it itself, while the models get the other
    // values without a further test for NaN.
    for (double* v : {&settings_.resonance, &settings_.var, &settings_.drive, &settings_.wet,
                      &settings_.level, &settings_.x, &settings_.y})
        if (!std::isfinite(*v))
            *v = 0.0;
    recompute();
}

void VellFilterBase::recompute()
{
    const double pitch =
        std::isfinite(settings_.cutoff) ? std::clamp(settings_.cutoff, 0.0, kMaxCutoffPitch) : 0.0;
    cutoffHz_ = std::min(cutoffPitchToHz(pitch, tuningReference_), 0.49 * sampleRate_);
    driveGain_ = driveGainOf(settings_.drive);
    driveOutGain_ = cleanDrive_ ? 1.0f / driveGain_ : 1.0f;
    updateCoefficients(settings_, cutoffHz_, sampleRate_);
}

void VellFilterBase::process(float* buffer, int count)
{
    if (count <= 0)
        return;
    applyDriveStage(buffer, count, driveGain_, driveOutGain_);
    processBlock(buffer, count);
    flushTinyState();
}

void VellFilterBase::processPair(VellFilterBase& partner, float* own, float* other, int count)
{
    if (count <= 0)
        return;
    applyDriveStage(own, count, driveGain_, driveOutGain_);
    applyDriveStage(other, count, partner.driveGain_, partner.driveOutGain_);
    // A false return has to mean that neither buffer nor state was touched, since both channels
    // are then run from the start one by one.
    if (!processPairBlock(partner, own, other, count)) {
        processBlock(own, count);
        partner.processBlock(other, count);
    }
    flushTinyState();
    partner.flushTinyState();
}

void VellFilterBase::processPairWithoutDrive(VellFilterBase& partner, float* own, float* other, int count)
{
    if (count <= 0)
        return;
    if (!processPairBlock(partner, own, other, count)) {
        processBlock(own, count);
        partner.processBlock(other, count);
    }
    flushTinyState();
    partner.flushTinyState();
}

void VellFilterBase::processWithoutDrive(float* buffer, int count)
{
    if (count <= 0)
        return;
    processBlock(buffer, count);
    flushTinyState();
}
