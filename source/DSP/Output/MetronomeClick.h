// The metronome click: a falling-pitch cosine burst of 34 ms at every new whole beat, pitched
// higher on each fourth beat, added to the main outputs while the click is enabled and running.
#pragma once

#include <cstdint>

class MetronomeClick
{
public:
    static constexpr int32_t kTableSize = 65536;
    static constexpr int32_t kDownbeatStep = 0x370000;
    static constexpr int32_t kBeatStep = 0x2A0000;
    static constexpr float kLengthSeconds = 0.0340136066f;

    void setSampleRate(float rate) { rate_ = rate; }
    bool enabled = false;
    bool running = false;

    // The click sample of this output sample at musical position `beat`; 0 when idle.
    float next(double beat);
    // Counting starts again at `beat`: a click in progress stops, and the next whole beat clicks,
    // `beat` itself when it is whole.
    void restart(double beat);

    int32_t length() const { return length_; }
    int32_t countdown() const { return countdown_; }
    int32_t step() const { return step_; }

private:
    static const float* table();

    float rate_ = 44100.0f;
    int32_t lastBeat_ = -1;
    int32_t step_ = 0;
    int32_t length_ = 0;
    int32_t countdown_ = 0;
};
