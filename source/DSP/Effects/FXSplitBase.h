// A band splitter: a rack entry that divides the stereo signal into bands. The rack runs the
// entries that follow it on each band (as many as the band's module count) and sums the bands.
#pragma once

#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Resampling/LatencyDelay.h"

#include <array>
#include <cstdint>

class FXSplitBase : public VellFX
{
public:
    static constexpr int32_t kMaxBands = 3;

    // The capture ring of the splitter's input (left + right), its display data.
    struct InputRing
    {
        float samples[8192] = {};
        int32_t write = 0;
    };

    struct Band
    {
        float left = 0.0f;
        float right = 0.0f;
        uint64_t moduleCount = 0;
        bool bypassed = false;
    };

    // The first band's bypass, the solo and the first module count are parameters
    // bypassIndex.., soloIndex and countIndex.. of the module's table.
    FXSplitBase(const ModuleParamSpec* specs, const ReflectiveEnum* names, int32_t rows, const char* typeName,
                int32_t instance, int32_t bands, int32_t bypassIndex, int32_t soloIndex, int32_t countIndex);

    // Splits one stereo sample into the bands (each through its latency delay, soloed-out bands
    // silent); returns the band array and its size.
    const Band* splitSample(float left, float right, const FXProcessContext& context, int32_t& bandCount);
    // The rack entries the bands own: skipped whole while the splitter is off.
    int32_t getBypassSkipCount() const;
    int32_t getBandCount() const { return bandCount_; }
    // The band's latency compensation; the line grows here when needed (off the audio thread).
    void setBandDelay(int32_t band, int32_t samples);
    int32_t bandDelay(int32_t band) const;
    // The module count of a band as its parameter holds it.
    int32_t moduleCount(int32_t band) const;
    // Coefficients recomputed at the next sample.
    virtual void invalidateCrossover() {}

    const void* getMeterData() const override { return &ring_; }
    void setSampleRate(float rate) override;
    void clear() override;

protected:
    // Fills bands_[..].left/right from the input.
    virtual void splitIntoBands(float left, float right) = 0;
    virtual void clearCrossovers() {}
    float rate() const { return sampleRate_; }

    std::array<Band, kMaxBands> bands_{};

private:
    InputRing ring_;  // first own member: getMeterData returns its address
    float sampleRate_ = 44100.0f;
    int32_t bandCount_;
    int32_t bypassIndex_;
    int32_t soloIndex_;
    int32_t countIndex_;
    std::array<LatencyDelay, kMaxBands> delays_{};
};
