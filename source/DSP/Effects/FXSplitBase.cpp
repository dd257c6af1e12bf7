/*
 * Does the per-sample work the band splitters share: a derived class fills the bands in
 * splitIntoBands(), then splitSample() delays, mutes and labels them for the caller. Bypasses and
 * module counts are read at a first index plus the band number, so a derived class must lay them
 * out consecutively. Band delays persist between samples and are changed through setBandDelay().
 */
#include "source/DSP/Effects/FXSplitBase.h"

#include <algorithm>
#include <cmath>

FXSplitBase::FXSplitBase(const ModuleParamSpec* specs, const ReflectiveEnum* names, int32_t rows,
                         const char* moduleTypeName, int32_t instance, int32_t bands, int32_t bypassIndex,
                         int32_t soloIndex, int32_t countIndex)
    : VellFX(specs, names, rows, moduleTypeName, instance), bandCount_(bands), bypassIndex_(bypassIndex),
      soloIndex_(soloIndex), countIndex_(countIndex)
{}

const FXSplitBase::Band* FXSplitBase::splitSample(float left, float right,
                                                  const FXProcessContext& /*context*/, int32_t& bandCount)
{
    // Stores the plain sum of both channels, not halved; the mask wraps the index from 8191 to 0.
    ring_.samples[ring_.write] = left + right;
    ring_.write = (ring_.write + 1) & 8191;
    splitIntoBands(left, right);
    const int32_t solo = static_cast<int32_t>(param(soloIndex_).plain);
    for (int32_t b = 0; b < bandCount_; ++b) {
        Band& band = bands_[static_cast<size_t>(b)];
        // The delay runs before the solo mute, so a muted band's line keeps filling and unsoloing
        // resumes with current audio.
        delays_[static_cast<size_t>(b)].process(band.left, band.right);
        if (solo != -1 && solo != b)
            band.left = band.right = 0.0f;
        band.bypassed = param(bypassIndex_ + b).plain != 0.0;
        band.moduleCount = static_cast<uint64_t>(moduleCount(b));
    }
    bandCount = bandCount_;
    return bands_.data();
}

int32_t FXSplitBase::moduleCount(int32_t band) const
{
    const double plain = param(countIndex_ + band).plain;
    return plain > 0.0 ? static_cast<int32_t>(plain) : 0;
}

int32_t FXSplitBase::getBypassSkipCount() const
{
    // Counts entries over all bands, bypassed or not: bands of 2 and 3 modules give 5.
    int32_t sum = 0;
    for (int32_t b = 0; b < bandCount_; ++b)
        sum += moduleCount(b);
    return sum;
}

void FXSplitBase::setBandDelay(int32_t band, int32_t samples)
{
    if (band < 0 || band >= bandCount_)
        return;
    LatencyDelay& line = delays_[static_cast<size_t>(band)];
    // Negative delays count as 0, and an unchanged length is not set again, since clear() uses
    // that very call to reset a line.
    if (line.delay() != std::max(samples, 0))
        line.setDelay(std::max(samples, 0));
}

int32_t FXSplitBase::bandDelay(int32_t band) const
{
    return band >= 0 && band < bandCount_ ? delays_[static_cast<size_t>(band)].delay() : 0;
}

void FXSplitBase::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    // The frequency cache compares only the parameter value, so without this a new rate would keep
    // the old coefficients.
    invalidateCrossover();
}

void FXSplitBase::clear()
{
    clearCrossovers();
    for (LatencyDelay& line : delays_)
        line.setDelay(line.delay());
}
