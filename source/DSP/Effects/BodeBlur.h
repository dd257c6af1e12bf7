#pragma once
// The shifter's diffuser: per channel four nested all-pass stages whose delays follow one
// smoothed depth, read with a first-order all-pass interpolator.
#include <array>
#include <cstdint>

class BodeBlur
{
public:
    static constexpr int32_t kStages = 4;
    static constexpr int32_t kSlots = 2048;
    static constexpr int32_t kLanes = 4;

    void setSampleRate(float rate) { rate_ = rate; }
    void clear();
    // `blur` is the knob (0..1); a and c are the two channels, diffused in place.
    void process(float blur, float& a, float& c);
    float depth() const { return depth_; }

private:
    float read(int32_t stage, int32_t lane);

    std::array<float, kStages * kSlots * kLanes> rings_{};
    int32_t write_ = 0;
    std::array<float, kStages * kLanes> reads_{};
    float rate_ = 44100.0f;
    float depth_ = 0.0f;
};
