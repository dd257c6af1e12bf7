/*
 * Works out which note an arp shape plays at a given step. arpCycleLength gives the number of
 * steps before a shape repeats, and arpShapeIndex turns a step inside that cycle into an index
 * from 0 to n - 1 over notes in ascending order. The random shapes draw from the caller's source,
 * and some carry lastRandom from one call to the next. ArpTransposeSequence applies the same
 * shapes to transpose steps, using its own cycle, lastRandom and once-order table.
 */
#include "source/DSP/MidiProcessors/ArpOrder.h"

#include "source/Modules/Clips/NotePlayback.h"

#include <algorithm>
#include <random>
#include <utility>

int32_t arpCycleLength(int32_t shape, int32_t n)
{
    switch (shape) {
    case kArpUpDown:
    case kArpDownUp:
    case kArpThumbUp:
    case kArpPinkyUp:
    case kArpConvAndDiv:
        // The turning points are not repeated: four notes up and down run 0 1 2 3 2 1, six steps.
        // The bound of 1 covers a single note, where the formula gives 0.
        return std::max(1, 2 * n - 2);
    case kArpUpAndDown:
    case kArpDownAndUp:
        return std::max(1, 2 * n);
    case kArpThumbUD:
    case kArpPinkyUD:
        // Four notes give 8 steps, 0 1 0 2 0 3 0 2 for the thumb shape. For two notes the formula
        // gives 0, so n takes over.
        return std::max({1, n, 4 * n - 8});
    case kArpChord:
    case kArpRand:
    case kArpRandDrift:
        return 1;
    default:
        return std::max(1, n);
    }
}

int32_t arpShapeIndex(int32_t shape, int32_t i, int32_t n, int32_t cycle, int32_t& lastRandom,
                      const int32_t* onceOrder, NoteDrawSource& draws)
{
    if (n <= 0)
        return i;
    switch (shape) {
    case kArpUp:
    case kArpPlayed:
        return i % n;
    case kArpDown:
        return n - 1 - i % n;
    case kArpUpDown:
    case kArpDownUp: {
        const int32_t length = std::max(1, 2 * n - 2);
        int32_t r = i % length;
        if (r >= n - 1)
            r = 2 * n - 2 - r;
        return shape == kArpUpDown ? r : n - 1 - r;
    }
    case kArpUpAndDown:
    case kArpDownAndUp: {
        // Starting half a cycle in lets one fold serve both shapes, with the end notes repeated.
        // Three notes and a cycle of 6 give 0 1 2 2 1 0 for up-and-down and 2 1 0 0 1 2 for the
        // other.
        int32_t x = i - n;
        if (x < 0)
            x += cycle;
        int32_t r = x % (2 * n);
        if (r == n)
            r = n - 1;
        else if (r > n)
            r = 2 * n - 1 - r;
        return shape == kArpDownAndUp ? r : n - 1 - r;
    }
    case kArpThumbUp:
        return i % 2 == 0 ? 0 : (i + 1) / 2;
    case kArpThumbUD: {
        if (i % 2 == 0)
            return 0;
        const int32_t u = (i + 1) / 2;
        return u > n - 1 ? 2 * n - 2 - u : u;
    }
    case kArpPinkyUp:
        return i % 2 != 0 ? n - 1 : (i + 1) / 2;
    case kArpPinkyUD: {
        if (n < 2)
            return 0;
        if (i % 2 != 0)
            return n - 1;
        const int32_t u = (i + 1) / 2;
        return u > n - 2 ? 2 * (n - 2) - u : u;
    }
    case kArpConverge:
    case kArpDiverge: {
        // Diverge is converge read backwards: four notes give 0 3 1 2 and 2 1 3 0.
        const int32_t s = shape == kArpConverge ? i : n - 1 - i;
        return s % 2 != 0 ? n - 1 - (s - 1) / 2 : s / 2;
    }
    case kArpConvAndDiv: {
        const int32_t u = i / 2;
        const int32_t h = n / 2;
        // d turns from negative to zero where the inward run is over and the way out begins. Four
        // notes give 0 3 1 2 1 3, five give 0 4 1 3 2 3 1 4.
        const int32_t d = u - h;
        if (i % 2 != 0)
            return d < 0 ? n - 1 - u : u + 1;
        return d < 0 ? u : (n % 2 != 0 ? h : h - 1) - d;
    }
    case kArpRand:
        return draws.draw() % n;
    case kArpRandNoDup: {
        // With one note the loop below could not find a different index and would not end.
        if (n == 1)
            return 0;
        int32_t r = draws.draw() % n;
        while (r == lastRandom)
            r = draws.draw() % n;
        lastRandom = r;
        return r;
    }
    case kArpRandDrift: {
        // Moves one place down or up from the last index and wraps at the ends: with four notes, 3
        // leads to 2 or 0. A start value of -1 lands on the first or last note.
        int32_t r = lastRandom - 1 + 2 * (draws.draw() & 1);
        if (r < 0)
            r = n - 1;
        else if (r >= n)
            r = 0;
        lastRandom = r;
        return r;
    }
    case kArpRandOnce:
        return onceOrder != nullptr && i >= 0 && i < n ? onceOrder[i] : 0;
    default:
        return i;
    }
}

void shuffleOnceOrder(int32_t* table, int32_t n, uint32_t seed)
{
    for (int32_t k = 0; k < n; ++k)
        table[k] = k;
    std::mt19937 generator(seed);
    // Swapping entry k with a random one from 0 to k makes a uniform permutation, and the same
    // seed gives the same order again.
    for (int32_t k = 1; k < n; ++k) {
        std::uniform_int_distribution<int32_t> pick(0, k);
        std::swap(table[k], table[pick(generator)]);
    }
}

void ArpTransposeSequence::setStep(int32_t newStep, int32_t shape, int32_t range, NoteDrawSource& draws)
{
    step = newStep;
    int32_t b = cycle > 0 ? step % cycle : 0;
    // The remainder of a negative step is negative in C++: step -1 in a cycle of 4 becomes 3. A
    // cycle of 0 leaves b at 0, so the loop cannot hang.
    while (b < 0)
        b += cycle;
    shape = clampShape(shape);
    if (shape == kArpChord) {
        index = 0;
        return;
    }
    // A range of 2 means three entries, 0 to 2, hence range + 1 below; the clamp keeps that count
    // within kMaxEntries.
    range = std::clamp(range, 0, kMaxEntries - 1);
    index = arpShapeIndex(shape, b, range + 1, cycle, lastRandom, onceOrder.data(), draws);
}
