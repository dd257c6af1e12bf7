// The reverb's Vintage engine: a figure-eight plate tank (four input diffusers, two cross-fed
// halves of a modulated allpass, a delay, a damper, an allpass and a delay) run at its own rate
// of 29,761 Hz. Line lengths follow a tank scale and an input diffuser scale that glide to their
// targets; the output taps follow the tank scale. VintagePlateResampling moves each host sample
// into the network's rate and back.
#pragma once

#include "source/DSP/Effects/FixedRateBridge.h"
#include "source/DSP/Effects/ShelfFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A line of up to `capacity` samples whose current length can shrink at run time.
struct PlateLine
{
    std::vector<double> ring;
    int32_t index = 0;
    int32_t length = 1;

    explicit PlateLine(int32_t capacity) : ring(static_cast<size_t>(capacity), 0.0), length(capacity) {}

    int32_t capacity() const { return static_cast<int32_t>(ring.size()); }
    void setLength(int32_t n)
    {
        length = n;
        index %= length;
    }
    // The oldest sample, `length` steps old.
    double oldest() const { return ring[static_cast<size_t>(index)]; }
    void store(double x)
    {
        ring[static_cast<size_t>(index)] = x;
        if (++index >= length)
            index = 0;
    }
    // The sample at (index - k) modulo the length.
    double read(int32_t k) const
    {
        int32_t i = (index - k) % length;
        if (i < 0)
            i += length;
        return ring[static_cast<size_t>(i)];
    }
    // A Schroeder diffuser step: d = oldest, w = x - g d stored, result d + g w.
    double diffuse(double x, double g)
    {
        const double d = oldest();
        const double w = x - g * d;
        store(w);
        return d + g * w;
    }
    void clear()
    {
        std::fill(ring.begin(), ring.end(), 0.0);
        index = 0;
    }
};

// The modulated allpass of a tank half: its delay read with allpass interpolation.
struct ModulatedPlateAllpass
{
    PlateLine line;
    double state = 0.0;

    explicit ModulatedPlateAllpass(int32_t capacity) : line(capacity) {}
    double readInterpolated(double delay);
    void clear()
    {
        line.clear();
        state = 0.0;
    }
};

// One half of the tank: a modulated allpass, a delay, a damper, an allpass and a delay.
struct PlateTankHalf
{
    ModulatedPlateAllpass allpass1;
    PlateLine delay1, allpass2, delay2;
    double damp = 0.0;

    PlateTankHalf(int32_t allpass1Capacity, int32_t delay1Capacity, int32_t allpass2Capacity,
                  int32_t delay2Capacity)
        : allpass1(allpass1Capacity), delay1(delay1Capacity), allpass2(allpass2Capacity),
          delay2(delay2Capacity)
    {}
    // Runs input a through the half; returns the last delay's oldest sample, which feeds the
    // other half.
    double process(double a, double modDelay, double g3, double g4, double decay, double damping);
    void clear();
};

class VintagePlate
{
public:
    static constexpr double kRate = 29761.0;
    static constexpr int32_t kTaps = 14;
    static constexpr std::array<double, kTaps> kPublishedTaps = {266, 2974, 1913, 1996, 1990, 187, 1066,
                                                                 353, 3627, 1228, 2673, 2111, 335, 121};

    struct Settings
    {
        double inputDiffusion1 = 0.75, inputDiffusion2 = 0.625, decayDiffusion1 = 0.7, decayDiffusion2 = 0.5;
        double decay = 0.5, damping = 0.9995, modRate = 1.0, modDepth = 8.0;
        double tankScale = 1.0, inputScale = 1.0;
        double lowCut = 0.0, highCut = 0.0;
    };

    VintagePlate();
    virtual ~VintagePlate() = default;

    void setSettings(const Settings& settings);
    virtual void reset();
    // One network sample.
    void process(double inL, double inR, double& outL, double& outR);

    // Line lengths: input diffusers 0..3, then the tank's left delay 1, left allpass, left delay 2,
    // right delay 1, right allpass, right delay 2.
    int32_t inputDiffuserLength(int32_t i) const { return inputDiffusers_[static_cast<size_t>(i)].length; }
    int32_t tankLength(int32_t i) const;
    double tankScale() const { return tankScale_; }
    double tap(int32_t i) const { return taps_[static_cast<size_t>(i)]; }
    // The longest way from the input to the output in network samples: the input diffusers and
    // every line of both tank halves.
    int32_t longestRoute() const;

private:
    void updateScales();
    void setTankLengths();
    void setInputLengths();

    Settings settings_;
    double tankScale_ = 1.0, inputScale_ = 1.0;
    std::array<double, kTaps> taps_ = kPublishedTaps, tapTargets_ = kPublishedTaps;
    double modPhase_ = 0.0;
    double modDelayL_ = 672.0, modDelayR_ = 908.0;
    std::array<double, 16> inputRing_{};
    int32_t inputIndex_ = 0;
    double bandwidth_ = 0.0;
    CachedShelf lowCoefficients_, highCoefficients_;
    ShelfFilter low_, high_;
    std::array<PlateLine, 4> inputDiffusers_{PlateLine(284), PlateLine(214), PlateLine(758), PlateLine(554)};
    PlateTankHalf left_{1376, 8906, 3600, 7440};
    PlateTankHalf right_{1848, 8434, 5312, 6326};
};

class VintagePlateResampling : public VintagePlate
{
public:
    void reset() override;
    // Left and right in place at the host rate. While the resamplers' margins fill, each channel
    // keeps its input.
    void process(float& left, float& right, double hostRate);

private:
    std::array<FixedRateBridge, 2> bridges_;
};
