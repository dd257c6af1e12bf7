// A start or stop of a clip slot waiting for its grid line, and the grids of the clip slots.
#pragma once

#include <cstdint>

struct ClipLaunch
{
    // Kinds of launches; a stop of kAllKinds ends every play of its slot.
    static constexpr int32_t kNormal = 0;
    static constexpr int32_t kSpanMono = 1;
    static constexpr int32_t kSpanPoly = 2;
    static constexpr int32_t kSpanOffset = 3;
    static constexpr int32_t kAllKinds = 5;

    bool isStart() const { return velocity > 0.0f; }
    bool isSpan() const { return kind >= kSpanMono && kind <= kSpanOffset; }

    int32_t slot = 0;
    float velocity = 0.0f;  // 0 asks for a stop
    bool invertMono = false;
    int32_t kind = kNormal;
    int32_t keyOffset = 0;
    double launchTime = 0.0;  // pattern position at which it is due; 0 at once
    bool forceStop = false;
    bool cutNotes = false;
    bool restored = false;
};

namespace cliplaunch {

// The Launch Quantize length of a slot's list index (0 "Off" .. 14 "1/32T"), in beats; 0 for Off.
double quantizeBeats(int32_t index);
// The Playback Mode Time length of a list index (0 "4 Bars" .. 6 "1/16"), in beats.
double segmentBeats(int32_t index);
// The pattern position at which a launch on a grid of `grid` beats is due, two samples ahead of
// the next line; 0 (at once) without a grid, on a line (within 0.003 beats after it) and at a
// negative position.
double launchTime(double grid, double patternPosition, double beatsPerSample);

}  // namespace cliplaunch
