// The sub-samples of a steady wavetable voice read ahead of the renders that play them. A steady
// voice's next reads depend on nothing but its level (data and scale), its phase and its step, so
// a run of them can be read side by side in one call instead of one render's two at a time. A
// later render takes its sub-samples from here only when its level, phase and step are the ones
// they were read from; the level's data changes only with the table's version, on which the owner
// drops what is held.
#pragma once

#include "source/DSP/Tables/OctavePyramidReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

class SteadyReadAhead
{
public:
    // Sub-samples held at most.
    static constexpr int32_t kCapacity = 32;

    // The next f held sub-samples into out and the phase after them, when they were read from this
    // reader's level at this phase and step; false, changing nothing, otherwise.
    [[gnu::always_inline]] bool take(const OctavePyramidReader& reader, double& phase, double step, int32_t f,
                                     float* out)
    {
        if (cursor_ + f > count_ || !continues(reader, phase, step))
            return false;
        give(phase, f, out);
        return true;
    }

    // The same for an owner that knows the level, phase and step are the ones the held sub-samples
    // go on from (nothing but this read-ahead moved them since its last take or fill): false,
    // changing nothing, only when fewer than f are held.
    [[gnu::always_inline]] bool takeContinuing(const OctavePyramidReader& reader, double& phase, double step,
                                               int32_t f, float* out)
    {
        if (cursor_ + f > count_)
            return false;
        assert(continues(reader, phase, step));
        give(phase, f, out);
        return true;
    }

    // The next n held sub-samples (n at most held()) for an owner that knows they go on from its
    // level, phase and step (as takeContinuing): where they lie (until the next fill), the phase
    // after them into phase.
    [[gnu::always_inline]] const float* takeRun(const OctavePyramidReader& reader, double& phase, double step,
                                                int32_t n)
    {
        assert(n <= held() && continues(reader, phase, step));
        (void)reader;
        (void)step;
        const float* from = values_.data() + cursor_;
        cursor_ += n;
        phase = phases_[size_t(cursor_ - 1)];
        return from;
    }

    // How many sub-samples to read now, a whole number of renders of f: one render's when the
    // read does not go on from the last one, then as many as the voice has played steadily
    // since (doubling the run), up to the capacity. A voice whose level, phase or step changes
    // every few samples so wastes at most about as many reads as it plays.
    int32_t plan(const OctavePyramidReader& reader, double phase, double step, int32_t f)
    {
        run_ = count_ > 0 && continues(reader, phase, step) ? run_ + cursor_ : 0;
        return std::max(std::min(run_, kCapacity) / f * f, f);
    }

    // Room for kCapacity reads and the phase after each.
    float* values() { return values_.data(); }
    double* phases() { return phases_.data(); }

    // After count sub-samples were read into values(), the phase after each into phases(), from
    // this reader's level at this step: the first f of them into out with the phase after them;
    // the rest wait.
    void filled(const OctavePyramidReader& reader, double& phase, double step, int32_t count, int32_t f,
                float* out)
    {
        base_ = reader.base;
        stepBits_ = std::bit_cast<uint64_t>(step);
        count_ = count;
        cursor_ = 0;
        give(phase, f, out);
    }

    // The next render's two sub-samples a, b, read elsewhere from this reader's level from phase
    // (the phase after the last sub-sample played) at step, held for the next take; what was held
    // and the run are forgotten.
    void holdNext(const OctavePyramidReader& reader, double phase, double step, float a, float b)
    {
        base_ = reader.base;
        stepBits_ = std::bit_cast<uint64_t>(step);
        run_ = 0;
        // Entry 0 stands for the last sub-sample played: its phase is where the held ones go on.
        phases_[0] = phase;
        values_[1] = a;
        values_[2] = b;
        double at = phase;
        for (size_t k = 1; k < 3; ++k) {
            at += step;
            if (at >= 1.0)
                at -= 1.0;
            phases_[k] = at;
        }
        count_ = 3;
        cursor_ = 1;
    }

    // Sub-samples held and not yet taken.
    int32_t held() const { return count_ - cursor_; }

    // Forgets what is held and the run (the level's data or the read path changed).
    void drop()
    {
        count_ = cursor_ = 0;
        run_ = 0;
    }

private:
    [[gnu::always_inline]] void give(double& phase, int32_t f, float* out)
    {
        const float* from = values_.data() + cursor_;
        if (f == 2) {  // the usual factor, in one move
            std::memcpy(out, from, 2 * sizeof(float));
        } else {
            for (int32_t j = 0; j < f; ++j)
                out[j] = from[j];
        }
        cursor_ += f;
        phase = phases_[size_t(cursor_ - 1)];
    }
    // Whether a read at phase goes on from the last one given (count_ > 0: one was). A level's
    // data pointer stands for its scale too: the table keeps each level's data where it is until
    // an edit, on which the owner drops what is held. Bit for bit: a read at -0 and one at +0 may
    // differ in a zero's sign.
    [[gnu::always_inline]] bool continues(const OctavePyramidReader& reader, double phase, double step) const
    {
        return std::bit_cast<uint64_t>(phase) == std::bit_cast<uint64_t>(phases_[size_t(cursor_ - 1)]) &&
               reader.base == base_ && std::bit_cast<uint64_t>(step) == stepBits_;
    }

    const float* base_ = nullptr;
    uint64_t stepBits_ = 0;
    int32_t count_ = 0;
    int32_t cursor_ = 0;
    int32_t run_ = 0;  // sub-samples played in the steady run before the ones held
    alignas(16) std::array<float, kCapacity> values_{};
    alignas(16) std::array<double, kCapacity> phases_{};
};
