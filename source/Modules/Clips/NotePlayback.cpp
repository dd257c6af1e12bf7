/*
 * Works out how a note sounds at one start from its attributes and up to five random draws.
 * Attributes that leave nothing to chance skip their draw, so a seeded source repeats its results
 * only while the attributes and the order of the draws stay the same.
 */
#include "source/Modules/Clips/NotePlayback.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kDrawScale = 3.051850947599719e-05;  // 1 / 32767

double unitDraw(NoteDrawSource& draws)
{
    return draws.draw() * kDrawScale;
}

}  // namespace

ThreadNoteDraws& ThreadNoteDraws::current()
{
    thread_local ThreadNoteDraws draws;
    return draws;
}

ThreadNoteDraws::ThreadNoteDraws()
    : state_(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()))
{}

int32_t ThreadNoteDraws::draw()
{
    // The recurrence relies on unsigned wrap-around at 32 bits. Bits 16 to 30 are returned,
    // because the low bits of such a generator repeat in short cycles.
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
}

bool evaluateNotePlayback(const MidiNote& note, int32_t& noteNumber, float& velocity, bool randomOctave,
                          NoteDrawSource& draws)
{
    const auto& a = note.attributes;
    velocity = static_cast<float>(a[kAttrVelocity]);
    bool plays = true;
    // A failed chance does not return early: velocity and note number are still set.
    if (a[kAttrChance] < 1.0 && unitDraw(draws) > a[kAttrChance])
        plays = false;
    const bool octaveApplies = a[kAttrOctChance] > 0.0 && unitDraw(draws) < a[kAttrOctChance];
    int32_t octave = 0;
    if (randomOctave) {
        // An attribute of 0.5 gives a range of 2, hence -2..2 octaves.
        const double range = std::ceil(a[kAttrOctave] * 4.0);
        const double offset = std::round(range * (2.0 * unitDraw(draws) - 1.0));
        octave = std::isfinite(offset) ? static_cast<int32_t>(std::clamp(offset, -1e6, 1e6)) : 0;
    } else {
        // 0.5 means no shift and 0.5625 one octave up; the cast drops fractions.
        const double offset = a[kAttrOctave] * 16.0 - 8.0;
        octave = std::isfinite(offset) ? static_cast<int32_t>(std::clamp(offset, -1e6, 1e6)) : 0;
    }
    const bool semitoneApplies = a[kAttrSemiChance] > 0.0 && unitDraw(draws) < a[kAttrSemiChance];
    const double semitoneOffset = a[kAttrSemi] * 24.0 - 12.0;
    const int32_t semitones =
        std::isfinite(semitoneOffset) ? static_cast<int32_t>(std::clamp(semitoneOffset, -1e6, 1e6)) : 0;
    if (a[kAttrVelRand] != 0.0) {
        // NaN is caught before clamp, which would let it through.
        const double changed = (2.0 * unitDraw(draws) - 1.0) * a[kAttrVelRand] + velocity;
        velocity = std::isnan(changed) ? 0.0f : static_cast<float>(std::clamp(changed, 0.0, 1.0));
    }
    if (octaveApplies && octave != 0)
        noteNumber += 12 * octave;
    if (semitoneApplies && semitones != 0)
        noteNumber += semitones;
    return plays;
}

bool evaluateNotePlayback(const MidiNote& note, int32_t& noteNumber, float& velocity, bool randomOctave)
{
    return evaluateNotePlayback(note, noteNumber, velocity, randomOctave, ThreadNoteDraws::current());
}
