// The distortion's overdrive: up to 16 cascaded stages, each a 20 Hz and a 30 Hz high-pass, a
// peak envelope driving a gain reduction above a threshold, gain and a soft clip above 0.9.
// Double precision; one stereo frame at a time.
#pragma once

#include <cstdint>

class OverdriveStages
{
public:
    static constexpr int32_t kMaxStages = 16;

    void setSampleRate(double rate);
    void clear();
    // One frame through `stages` stages (clamped to 1..16) with the smoothed drive.
    void process(float& left, float& right, float drive, int32_t stages);

private:
    struct HighPass
    {
        double a = 1.0, b1 = 0.0, b2 = 0.0;
        static HighPass at(double hz, double rate);
    };
    struct Section
    {
        double z1 = 0.0, z2 = 0.0;
        double run(double x, const HighPass& c)
        {
            const double v = c.a * x;
            const double y = v + z1;
            z1 = z2 - (2.0 * v + c.b1 * y);
            z2 = v - c.b2 * y;
            return y;
        }
    };
    struct Stage
    {
        double envelope = 0.0;
        Section low[2], high[2];  // [channel]: the 20 Hz and the 30 Hz section
    };

    Stage stages_[kMaxStages];
    HighPass hp20_, hp30_;
    double attack_ = 0.0, release_ = 0.0;
    float drive_ = -1.0f;  // the drive the threshold and gain were computed for
    float threshold_ = 1.0f, gain_ = 1.0f;
};

// x below 0.9 in magnitude, above it 0.9 + 0.1 tanh(10 |x| - 9) with the sign of x.
float softClipAbove09(float x);
