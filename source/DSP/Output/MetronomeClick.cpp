/*
 * Derives each click sample from the beat position: a new whole beat reloads a countdown, which
 * then sets both the amplitude and the table phase until it reaches 0.
 */
#include "source/DSP/Output/MetronomeClick.h"

#include <array>
#include <cmath>

const float* MetronomeClick::table()
{
    static const std::array<float, kTableSize> wave = [] {
        std::array<float, kTableSize> w{};
        for (int32_t j = 0; j < kTableSize; ++j)
            w[static_cast<size_t>(j)] =
                0.5f * static_cast<float>(std::cos(j * 6.283185307179586 / kTableSize));
        return w;
    }();
    return wave.data();
}

float MetronomeClick::next(double beat)
{
    if (!enabled || !running)
        return 0.0f;
    const auto b = static_cast<int32_t>(std::floor(beat));
    if (b != lastBeat_) {
        lastBeat_ = b;
        // The added 4 keeps negative beats in 0..3: beat -1 gives 3, beat -4 gives 0, a downbeat.
        const int32_t r = ((b % 4) + 4) % 4;
        step_ = r == 0 ? kDownbeatStep : kBeatStep;
        length_ = static_cast<int32_t>(
            std::floor(static_cast<double>(rate_) * static_cast<double>(kLengthSeconds)));
        countdown_ = length_;
    }
    if (countdown_ <= 0 || length_ <= 0)
        return 0.0f;
    --countdown_;
    const float e = static_cast<float>(countdown_) / static_cast<float>(length_);
    const auto j = static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(step_) * e)) & 0xFFFFu;
    const float s = e * table()[j];
    const float s2 = s * s;
    // The table peaks at 0.5, so the output stays within 9 x 0.5^5 = 0.28125.
    return 9.0f * s2 * s2 * s;
}

void MetronomeClick::restart(double beat)
{
    const double b = std::floor(beat);
    // restart(4.0) stores 3, so beat 4 clicks; restart(4.5) stores 4, so the first click waits for
    // beat 5.
    lastBeat_ = static_cast<int32_t>(b) - (b == beat ? 1 : 0);
    countdown_ = 0;
}
