// The reverb's Plate engine: the mono sum through an input allpass and a band-limiting pair of
// two-pole filters into five damped combs per channel, then six allpasses per channel and a
// width mix. Every line has a prime length fixed by the sample rate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The first prime at or above n (n >= 2).
int32_t firstPrimeAtLeast(int32_t n);

// A Schroeder allpass on a prime-length line.
struct PrimeAllpass
{
    static constexpr float kCoefficient = 0.68f;
    std::vector<float> line = std::vector<float>(1, 0.0f);
    int32_t position = 0;

    void resize(int32_t length);
    void clear();
    float process(float x)
    {
        const float d = line[static_cast<size_t>(position)];
        const float w = x + kCoefficient * d;
        line[static_cast<size_t>(position)] = w;
        if (++position == static_cast<int32_t>(line.size()))
            position = 0;
        return d - kCoefficient * w;
    }
    int32_t length() const { return static_cast<int32_t>(line.size()); }
};

// A feedback comb read `distance` samples back with a one-pole damper in its loop.
struct PrimeComb
{
    std::vector<float> line = std::vector<float>(1, 0.0f);
    int32_t position = 0;
    int32_t distance = 1;
    float state = 0.0f;

    void resize(int32_t length);
    void clear();
    int32_t length() const { return static_cast<int32_t>(line.size()); }
};

// Two identical first-order sections as a low-pass (or, input minus that, a high-pass) set by
// a control in 0..1 (1 passes everything through the low-pass, 0 nothing). The input is clipped
// to [-1, 1].
struct DualOnePoleFilter
{
    float pole = 0.0f, gain = 0.0f;
    float rateFactor = 1.0f;
    float control = -1.0f;
    float previousInput = 0.0f, section1 = 0.0f, section2 = 0.0f;

    void setControl(float c);
    void clear() { previousInput = section1 = section2 = 0.0f; }
    // Returns the low-pass output; `clipped` receives the clipped input.
    float lowpass(float x, float& clipped)
    {
        clipped = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
        const float y1 = gain * (clipped + previousInput) - pole * section1;
        const float y2 = gain * (y1 + section1) - pole * section2;
        previousInput = clipped;
        section1 = y1;
        section2 = y2;
        return y2;
    }
};

class PlateEngine
{
public:
    static constexpr int32_t kCombs = 5;
    static constexpr int32_t kAllpasses = 6;

    PlateEngine() { setSampleRate(44100.0); }

    // Base times, every line length and the filters' rate factor.
    void setSampleRate(double rate);
    // Size s = 1 - (1 - size)^6, the two filter controls, comb damping and width.
    void setControls(double size, double lowCut, double damping, double highCut, double width);
    void clear();
    void process(float& left, float& right);

    const PrimeComb& comb(int32_t channel, int32_t k) const { return combs_[channel][k]; }
    const PrimeAllpass& allpass(int32_t channel, int32_t j) const { return allpasses_[channel][j]; }
    const PrimeAllpass& inputAllpass() const { return input_; }
    float combFeedback() const { return 0.97f * size_; }
    // The longest way from the input to the output in samples: the input allpass, the longest
    // comb and the longer allpass chain.
    int32_t longestRoute() const;

private:
    void updateDistances();

    PrimeAllpass input_;
    std::array<std::array<PrimeComb, kCombs>, 2> combs_;
    std::array<std::array<PrimeAllpass, kAllpasses>, 2> allpasses_;
    DualOnePoleFilter lowpass_, highpass_;
    float size_ = 0.0f, damping_ = 0.0f, width_ = 0.0f;
    float epsilon_ = 1e-18f;
};
