#pragma once
// The decimated levels of a one-shot pyramid near a loop's bounds, built from the loop's own
// material. A level sample within reach of the half-band filters' taps of a bound carries what
// lies beyond it in the file; a player going round the loop hears the loop's other end there
// instead. A patch holds, for one level, the samples around each bound as the levels of the
// endlessly repeated loop have them: the end patch runs into the loop's start, the start patch
// comes from its end. Only the bounds' neighbourhoods differ from the pyramid's own levels, so a
// patch is small and is made on the audio thread when a reader first meets a loop at a level.
#include "source/DSP/Tables/OctavePyramid.h"

#include <algorithm>
#include <array>
#include <cstdint>

class LoopLevelPatches
{
public:
    // Level samples a bound reaches into the loop: beyond it the pyramid's level is the loop's.
    static constexpr int kReach = 56;
    // Patched samples on the loop's side of each bound (the reach and a kernel's taps) and
    // beyond it (a kernel's taps).
    static constexpr int kInside = 72;
    static constexpr int kOutside = 10;
    static constexpr int kLength = kInside + kOutside;
    // Levels above this read the pyramid's own levels (their patches would cost too much to make).
    static constexpr int kMaxLevel = 5;

    struct Patch
    {
        const OctavePyramid* pyramid = nullptr;
        int level = 0;
        int64_t loopStart = 0;  // the loop in the pyramid's full-resolution samples
        int64_t loopEnd = 0;
        int64_t endBound = 0;  // the bounds in the level's samples (rounded)
        int64_t startBound = 0;
        // end[j] is the level's sample endBound - kInside + j, start[j] startBound - kOutside + j.
        // Left unwritten until a loop needs them: most sounds never do.
        std::array<float, kLength> end;
        std::array<float, kLength> start;
    };

    // The first one made in the process makes the level filters.
    LoopLevelPatches();

    // The patch of a level for a loop of full-resolution samples [loopStart, loopEnd) in the
    // pyramid, made now when no kept one matches (the oldest is replaced). Null for level 0, a
    // level above kMaxLevel, an empty or periodic pyramid or a loop outside its material.
    const Patch* find(const OctavePyramid* pyramid, int level, int64_t loopStart, int64_t loopEnd);
    // Forgets every patch (the pyramids they were made from may be gone).
    void clear();

    // The taps of the filter that makes a level from the full-resolution material in one pass
    // (the half-band filters of the levels before it, one after the other), centred on the
    // middle tap.
    static const float* levelFilter(int level, int& taps);
    // A full-resolution position on a level, rounded half up.
    static int64_t levelBound(int64_t fullResolution, int level);

private:
    static void make(Patch& p);

    static constexpr int kKept = 8;
    std::array<Patch, kKept> patches_;
    int next_ = 0;
};
