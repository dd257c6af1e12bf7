// The noise oscillator's sample playback loop, written once and compiled for the baseline
// instruction set and for AVX2; the path is chosen when the object is built.
#include "source/DSP/Oscillators/NoiseOsc.h"

#include "source/Modules/Wavetable/NoiseOscState.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
// Functions carrying this attribute use AVX2 and FMA whatever the rest of the file is compiled
// for, so they may run only where the processor has both.
#define NORVA_NOISE_AVX2 __attribute__((target("avx2,fma")))
#endif

template <bool Wide>
inline void NoiseOsc::renderSample(float* left, float* right, int32_t count)
{
    const NoiseOscState& s = *state_;
    const int64_t frames = s.length();
    if (frames <= 0 || s.channels() == 0 || s.pyramid(0).empty())
        return;
    if (reattach_)
        attachReaders();
    const double length = double(frames);
    if (finished_) {
        if (s.displayOwner == this)
            state_->displayInfo().playPosition.store(position_ / length, std::memory_order_relaxed);
        return;
    }
    // A loop point outside the sample counts as its last frame.
    const double loop = double(std::clamp<int64_t>(s.loopPoint(), 0, frames - 1));
    const double target = typeValue(NoiseOscState::kParamInitialPhase);
    if (target != offset_) {
        // With the offset at 0 and the target at 0.5, one call moves it by 0.001, or 10 frames in
        // a 10000-frame sample. The wrap below covers the whole sample, not just the loop.
        double next = offset_ + (target - offset_) * kOffsetSmoothing;
        if (std::abs(target - next) < 1e-7)
            next = target;
        position_ += (next - offset_) * length;
        offset_ = next;
        position_ -= std::floor(position_ / length) * length;
        // A tiny negative position can round up to length itself in the wrap above; it becomes 0
        // here.
        if (!(position_ >= 0.0 && position_ < length))
            position_ = 0.0;
    }
    const double toPhase = 1.0 / double(std::max(readers_[0].fullLength(), 1));
    const double step = step_;
    const auto phaseStep = float(step * toPhase);
    const bool oneShot = typeValue(NoiseOscState::kParamOneShot) >= 0.5;
    const double span = length - loop;
    double position = position_;
    OctavePyramidReader& a = readers_[0];
    OctavePyramidReader& b = readers_[1];
    for (int32_t i = 0; i < count; ++i) {
        const double phase = position * toPhase;
        const float x = a.advanceOn<Wide>(phase, phaseStep);
        left[i] = x;
        right[i] = stereo_ ? b.advanceOn<Wide>(phase, phaseStep) : x;
        position += step;
        // With 1000 frames looping from 400, position 1002 becomes 402. A step longer than the
        // loop needs the remainder: 2300 is still 1700 after one span and ends at 500.
        if (position >= length) {
            position -= span;
            if (position >= length)
                position = loop + std::fmod(position - loop, span);
            if (oneShot) {
                // The rest of the block keeps the zeros written by renderBlock(), and later calls
                // return early until restartOneShot().
                finished_ = true;
                break;
            }
        }
    }
    position_ = position;
    if (s.displayOwner == this)
        state_->displayInfo().playPosition.store(position / length, std::memory_order_relaxed);
}

void NoiseOsc::renderSampleBaseline(float* left, float* right, int32_t count)
{
    renderSample<false>(left, right, count);
}

#if defined(NORVA_NOISE_AVX2)
NORVA_NOISE_AVX2 void NoiseOsc::renderSampleAvx2(float* left, float* right, int32_t count)
{
    renderSample<true>(left, right, count);
}
#endif
