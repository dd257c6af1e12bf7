/*
 * Distorts a stereo signal block by block: an optional filter before or after the shaping, one of
 * three processing routes chosen by mode, then a mix of wet and dry. The dry signal passes a ring
 * that delays it by 7 samples to line up with the wet one. Setters raise a recompute flag that
 * updateFilters consumes in the next block, and curve tables are rendered into a spare buffer and
 * swapped in by an atomic exchange. processBlock has to call updateFilters first, since it then
 * reads the filter position stored there.
 */
#include "source/DSP/Effects/VellDist.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Effects/DistortionShape.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/Parameters/Definitions/DistortionParams.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kOverdriveMakeup = 1.33325f;
constexpr float kDriveGlide = 0.010989011f;
constexpr float kWetScale = 0.25f;
// Held samples are limited before a gain of 4 that cancels kWetScale, so they reach the mix within
// -64 to 64.
constexpr float kHeldLimit = 64.0f;

// Passes a stereo buffer through an 8-entry ring (7 samples of delay) in place.
void delayThroughRing(float (&ring)[2][8], int32_t& index, float* left, float* right, int32_t count)
{
    int32_t w = index;
    for (int32_t i = 0; i < count; ++i) {
        ring[0][w] = left[i];
        ring[1][w] = right[i];
        // Stepping before the read lands on the oldest entry: after writing slot 0 it reads slot
        // 1, written 7 samples earlier. The mask needs a ring of exactly 8.
        w = (w + 1) & 7;
        left[i] = ring[0][w];
        right[i] = ring[1][w];
    }
    index = w;
}

// Writes into the ring without reading back, so it holds current data for a mode change.
void writeToRing(float (&ring)[2][8], int32_t& index, const float* left, const float* right, int32_t count)
{
    int32_t w = index;
    for (int32_t i = 0; i < count; ++i) {
        ring[0][w] = left[i];
        ring[1][w] = right[i];
        w = (w + 1) & 7;
    }
    index = w;
}

}  // namespace

VellDist::VellDist(int32_t instance)
    : VellFX(fxDistortionParamSpecs().data(), &FXDistortionParamNames,
             static_cast<int32_t>(fxDistortionParamSpecs().size()), "FXDistortion", instance),
      tableStore_(std::make_unique<float[]>(4 * static_cast<size_t>(kTableSize)))
{
    // One allocation holds four tables: table 0 starts with its active and spare buffers at
    // positions 0 and 1, table 1 at 2 and 3. These pointers own nothing, and renderShaperTable
    // only swaps them.
    for (int32_t t = 0; t < 2; ++t) {
        tables_[t].store(tableStore_.get() + 2 * t * kTableSize, std::memory_order_relaxed);
        spareTables_[t] = tableStore_.get() + (2 * t + 1) * kTableSize;
    }
    output_.setBaseCoefficient(0.0005697411f);
    setSampleRate(sampleRate_);
    // The straight line in all four tables, until the rack renders its curves.
    LFOCurveData line;
    line.resetToLinear();
    for (int32_t t = 0; t < 2; ++t) {
        // One call fills the spare buffer and swaps, so two calls are needed to fill both.
        renderShaperTable(t, line);
        renderShaperTable(t, line);
    }
}

VellDist::~VellDist() = default;

void VellDist::resetToDefaults(uint8_t writer)
{
    VellFX::resetToDefaults(writer);
    if (owner == 0 || writer != 0) {
        // Stored before the flag: the release store pairs with the acquire in updateFilters, which
        // then sees the new offset.
        keyTrackOffset_.store(0.0f, std::memory_order_relaxed);
        recomputeFilter_.store(true, std::memory_order_release);
    }
}

bool VellDist::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellFX::setParamNormalized(index, value, writer);
    // updateFilters does not compare the key-track switch with a cached copy, so a change has to
    // raise the flag.
    if (index == kParamKeyTrack && changed) {
        if (param(kParamKeyTrack).normalized < 0.5)
            keyTrackOffset_.store(0.0f, std::memory_order_relaxed);
        recomputeFilter_.store(true, std::memory_order_release);
    }
    return changed;
}

void VellDist::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    for (MorphingSVF& f : filters_)
        f.setSampleRate(rate);
    output_.setBaseCoefficient(MixSmoother::baseCoefficientAt(rate));
    // The longest hold is 2 ms rounded to samples: 96 at 48 kHz, 88 at 44.1 kHz.
    maxHold_ = static_cast<int32_t>(rate * 0.002f + 0.5f);
    // 75.398 is 2 pi * 12, which puts the corner of the one-pole DC tracker at 12 Hz.
    dcCoefficient_ = 1.0f - std::exp(-75.39822368615503f / rate);
    overdrive_.setSampleRate(rate);
    recomputeFilter_.store(true, std::memory_order_release);
}

void VellDist::setKeyTrackValue(double value)
{
    keyTrackOffset_.store(std::isfinite(value) ? static_cast<float>(value) : 0.0f, std::memory_order_relaxed);
    // The offset only moves the cutoff while key tracking is on.
    if (valuesData == nullptr || liveParam(valuesData, kParamKeyTrack) >= 0.5)
        recomputeFilter_.store(true, std::memory_order_release);
}

void VellDist::setTuningReference(double hz)
{
    if (!std::isfinite(hz) || hz <= 0.0)
        return;
    for (MorphingSVF& f : filters_)
        f.setReference(static_cast<float>(hz));
    recomputeFilter_.store(true, std::memory_order_release);
}

void VellDist::renderShaperTable(int32_t table, LFOCurveData& curve)
{
    const int32_t t = table & 1;
    // Rendering goes to the spare buffer, so whoever loads the table pointer after the exchange
    // sees a finished curve. The retired buffer becomes the spare and is overwritten by the next
    // call for the same table.
    curve.renderTable(spareTables_[t], kTableSize);
    spareTables_[t] = const_cast<float*>(tables_[t].exchange(spareTables_[t], std::memory_order_acq_rel));
}

void VellDist::clearFilterStates()
{
    for (MorphingSVF& f : filters_)
        f.clear();
}

// Zeroes the audio history; the cached parameters and driveState_ keep their values.
void VellDist::clear()
{
    holdCounter_ = 0;
    held_[0] = held_[1] = 0.0f;
    std::fill(&dryRing_[0][0], &dryRing_[0][0] + 16, 0.0f);
    std::fill(&wetRing_[0][0], &wetRing_[0][0] + 16, 0.0f);
    dryIndex_ = wetIndex_ = 0;
    dcState_[0] = dcState_[1] = 0.0f;
    clearFilterStates();
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s) {
            up_[c][s].clear();
            down_[c][s].clear();
        }
    overdrive_.clear();
}

void VellDist::processBypassed(float* left, float* right, int32_t count, const double* /*params*/)
{
    // Bypassed audio keeps the 7 samples of delay and shares the ring with processBlock, so timing
    // does not jump when bypass changes.
    delayThroughRing(dryRing_, dryIndex_, left, right, count);
}

void VellDist::process(float* left, float* right, int32_t count, const double* params,
                       const FXProcessContext& /*context*/)
{
    for (int32_t done = 0; done < count; done += kMaxBlock)
        processBlock(left + done, right + done, std::min(kMaxBlock, count - done), params);
}

void VellDist::updateFilters(const double* params)
{
    const double freq = liveParam(params, kParamFreq);
    const double bw = liveParam(params, kParamBW);
    const double lphp = liveParam(params, kParamLPHP);
    // Reading the flag also clears it, so a request forces one recompute even with unchanged
    // parameters.
    const bool forced = recomputeFilter_.exchange(false, std::memory_order_acquire);
    if (forced || freq != cachedFreq_ || bw != cachedBW_ || lphp != cachedLPHP_) {
        cachedFreq_ = freq;
        cachedBW_ = bw;
        cachedLPHP_ = lphp;
        float pitch = 1.06875f * static_cast<float>(freq);
        if (liveParam(params, kParamKeyTrack) >= 0.5)
            pitch += keyTrackOffset_.load(std::memory_order_relaxed);
        const auto b = static_cast<float>(bw);
        // Resonance grows with the square: 0.5 gives 0.26, while 1 gives 1.01 and is held at 0.99.
        const float resonance = std::clamp(b * b + 0.01f, 0.0f, 0.99f);
        for (MorphingSVF& f : filters_)
            f.setCoefficients(pitch, resonance, static_cast<float>(lphp));
    }
    const auto prePost = static_cast<int32_t>(toPlainValue(kParamPrePost, liveParam(params, kParamPrePost)));
    // The filter history belongs to the old place in the chain, so it is dropped when the position
    // changes.
    if (prePost != cachedPrePost_) {
        cachedPrePost_ = prePost;
        clearFilterStates();
    }
}

void VellDist::oversampleAndShape(int32_t channel, int32_t count, int32_t mode, float drive)
{
    float* wet = wet_[channel];
    for (int32_t i = 0; i < count; ++i)
        wet[i] *= 2.0f;
    // With count 64 the buffers hold 128 and then 256 samples. The last argument counts input
    // samples when upsampling and output samples when decimating. Both channels share the scratch
    // buffers, so they run one after the other.
    halfbandUpsample(up_[channel][0], twice_, wet, count);
    halfbandUpsample(up_[channel][1], fourTimes_, twice_, 2 * count);
    applyDistortionShape(*this, fourTimes_, mode, drive, 4 * count, driveState_[channel]);
    halfbandDecimate(down_[channel][0], twice_, fourTimes_, 2 * count);
    halfbandDecimate(down_[channel][1], wet, twice_, count);
}

void VellDist::processBlock(float* left, float* right, int32_t count, const double* params)
{
    const double wet = liveParam(params, kParamWet);
    if (wet != cachedWet_) {
        cachedWet_ = wet;
        MixSmoother::wetDryGains(wet, wetGain_, dryGain_);
    }
    updateFilters(params);
    const int32_t mode =
        std::clamp(static_cast<int32_t>(toPlainValue(kParamMode, liveParam(params, kParamMode))), 0,
                   kNumDistortions - 1);
    const auto drive = static_cast<float>(liveParam(params, kParamDrive));

    float* wl = wet_[0];
    float* wr = wet_[1];
    for (int32_t i = 0; i < count; ++i) {
        wl[i] = left[i];
        wr[i] = right[i];
        scope_.pushInput(left[i], right[i]);
    }
    if (cachedPrePost_ == 1) {
        filters_[0].process(wl, count);
        filters_[1].process(wr, count);
    }

    if (mode == kOverdrive) {
        const auto stages =
            static_cast<int32_t>(toPlainValue(kParamNumStages, liveParam(params, kParamNumStages)));
        float d = driveState_[0];
        for (int32_t i = 0; i < count; ++i) {
            d += (drive - d) * kDriveGlide;
            overdrive_.process(wl[i], wr[i], d, stages);
            wl[i] *= kOverdriveMakeup;
            wr[i] *= kOverdriveMakeup;
        }
        // Both channels take the glide's end value, so a switch to an oversampled mode starts from
        // the current drive.
        driveState_[0] = driveState_[1] = d;
    } else if (mode == kDownsample) {
        // At maxHold_ 96, drive 0.5 gives 0.25 * 96 + 0.5, cut to 24; the counter must exceed it,
        // so a value lasts 25 samples. Drive 0 takes every sample.
        const auto holdLength = static_cast<int32_t>(drive * drive * static_cast<float>(maxHold_) + 0.5f);
        for (int32_t i = 0; i < count; ++i) {
            if (++holdCounter_ > holdLength) {
                holdCounter_ = 0;
                held_[0] = wl[i];
                held_[1] = wr[i];
            }
            wl[i] = 4.0f * std::clamp(held_[0], -kHeldLimit, kHeldLimit);
            wr[i] = 4.0f * std::clamp(held_[1], -kHeldLimit, kHeldLimit);
        }
    } else {
        oversampleAndShape(0, count, mode, drive);
        oversampleAndShape(1, count, mode, drive);
    }

    // The oversampled modes carry the 7 samples of delay in their filters; the others pass the ring.
    if (mode == kDownsample || mode == kOverdrive)
        delayThroughRing(wetRing_, wetIndex_, wl, wr, count);
    else
        writeToRing(wetRing_, wetIndex_, wl, wr, count);
    delayThroughRing(dryRing_, dryIndex_, left, right, count);

    if (cachedPrePost_ == 2) {
        filters_[0].process(wl, count);
        filters_[1].process(wr, count);
    }
    // A slow running average is subtracted in these three modes to remove the constant offset
    // their shapes can add.
    if (mode == kXShaper || mode == kXShaperAsym || mode == kSineShaper) {
        const float c = dcCoefficient_;
        for (int ch = 0; ch < 2; ++ch) {
            float s = dcState_[ch];
            float* w = wet_[ch];
            for (int32_t i = 0; i < count; ++i) {
                const float v = w[i] - s;
                s += v * c;
                w[i] = v;
            }
            dcState_[ch] = s;
        }
    }

    const float wetTarget = wetGain_ * kWetScale;
    const float dryTarget = dryGain_;
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    // The mix writes into left and right, so the scope records the finished output.
    for (int32_t i = 0; i < count; ++i) {
        output_.process(left[i], right[i], wl[i], wr[i], wetTarget, dryTarget, level);
        scope_.pushOutput(left[i], right[i]);
    }
}
