// The orders in which the arpeggiator visits things: the shapes that pick a held note (or a
// transposition) for each step, the shuffled "Rand Once" order and the start order of a strum.
#pragma once

#include <array>
#include <cstdint>

class NoteDrawSource;

enum ArpShape : int32_t
{
    kArpPattern = 0,
    kArpUp,
    kArpDown,
    kArpUpDown,
    kArpDownUp,
    kArpUpAndDown,
    kArpDownAndUp,
    kArpThumbUp,
    kArpThumbUD,
    kArpPinkyUp,
    kArpPinkyUD,
    kArpConverge,
    kArpDiverge,
    kArpConvAndDiv,
    kArpPlayed,
    kArpChord,
    kArpRand,
    kArpRandNoDup,
    kArpRandDrift,
    kArpRandOnce,
    kArpShapeCount,
};

// The number of steps after which `shape` over `n` items repeats (at least 1).
int32_t arpCycleLength(int32_t shape, int32_t n);

// The item (0..n-1) that step `i` of `shape` visits. `lastRandom` is the memory of the random
// shapes that avoid or drift from their last pick; `onceOrder` the shuffled order of "Rand Once".
// Random shapes draw from `draws` (uniform 0..32767).
int32_t arpShapeIndex(int32_t shape, int32_t i, int32_t n, int32_t cycle, int32_t& lastRandom,
                      const int32_t* onceOrder, NoteDrawSource& draws);

// table[0..n-1] becomes a uniform random permutation of 0..n-1 (a 32-bit Mersenne Twister seeded
// with `seed` draws the swaps).
void shuffleOnceOrder(int32_t* table, int32_t n, uint32_t seed);

// Whether strum entry a starts before entry b: highest pitch first for strum value 2, else lowest
// first; equal pitches by collection index in the same direction.
struct ArpStrumOrder
{
    int32_t strumValue = 0;
    bool operator()(int32_t pitchA, int32_t indexA, int32_t pitchB, int32_t indexB) const
    {
        if (strumValue == 2)
            return pitchA > pitchB || (pitchA == pitchB && indexA > indexB);
        return pitchA < pitchB || (pitchA == pitchB && indexA < indexB);
    }
};

// The sequence of transpositions: one step per completed pass of the pattern or arpeggio, visited
// in the order of the "Transpose Shape" over range + 1 transpositions.
struct ArpTransposeSequence
{
    static constexpr int32_t kMaxEntries = 9;

    // Takes a new range or shape: the cycle length over range + 1 entries.
    void updateCycle(int32_t shape, int32_t range) { cycle = arpCycleLength(clampShape(shape), range + 1); }
    // Stores `step` and computes the transposition index it plays.
    void setStep(int32_t newStep, int32_t shape, int32_t range, NoteDrawSource& draws);
    static int32_t clampShape(int32_t shape)
    {
        return shape < 0 ? 0 : shape >= kArpShapeCount ? kArpShapeCount - 1 : shape;
    }

    int32_t step = 0;
    int32_t cycle = 1;
    int32_t index = 0;
    int32_t lastRandom = -1;
    std::array<int32_t, kMaxEntries> onceOrder{};
};
