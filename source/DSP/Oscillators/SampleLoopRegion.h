// Where one player of a sample runs: its start and end, direction, the staged and the active loop
// (forward, reverse, forward/reverse and the tailed ping-pong of the range's second half), the
// loop cross-fade, loop release and the stop at the range's ends. Positions are fractions of the
// sample's power-of-two table size; 2.0 marks a stopped player. The sample, granular and spectral
// players share these rules.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

struct SampleLoopRegion
{
    static constexpr double kStopped = 2.0;
    // Loop modes after set-up.
    static constexpr int32_t kNoLoop = 0;
    static constexpr int32_t kForward = 1;
    static constexpr int32_t kReverse = 2;
    static constexpr int32_t kForwardReverse = 3;
    // The slot's "Tailed" setting, played as kForwardReverse with a decay.
    static constexpr int32_t kTailed = 4;

    // The loop cross-fade of one read: weight w^0.75 of the partner at partnerAt (no fade when
    // weight is 0).
    struct Crossfade
    {
        float weight = 0.0f;
        double partnerAt = 0.0;
    };

    double length = 0.0;  // the sample's frames over the table size
    double frame = 0.0;   // one frame (1 over the table size)
    double noteStart = 0.0;
    double start = 0.0;
    double end = 0.0;
    // Staged loop (the parameters' latest), taken over by activateLoop.
    double stagedStart = 0.0, stagedEnd = 0.0, stagedLength = 0.0, stagedInverse = 0.0;
    double crossfadeAmount = 0.0;
    // Active loop.
    double loopStart = 0.0, loopEnd = 0.0, loopLength = 0.0, loopInverse = 0.0;
    double crossfadeInverse = 0.0;  // 0: no cross-fade
    double position = kStopped;
    double direction = 1.0;
    double directionAtRead = 1.0;
    double tailConstant = 1.0;
    double tailDecay = 1.0;
    float gainFactor = 1.0f;
    float gain = 1.0f;
    int32_t mode = kNoLoop;
    bool fresh = true;
    bool reversed = false;
    bool released = false;
    bool releaseEndsLoop = false;
    bool tailed = false;
    bool crossfading = false;
    bool leaveLoop = false;
    bool insideLoop = false;
    bool wrapped = false;  // the player has wrapped at the loop's far end since its note began

    // A new note: start fraction s (negative: stopped), random and unison offsets, sample length
    // o (frames over the table size), tail constant.
    void begin(double s, double randomOffset, double unisonOffset, double o, double tail)
    {
        length = o;
        noteStart = start = std::min(std::max(s, 0.0) * o, o);
        fresh = true;
        released = false;
        wrapped = false;
        tailConstant = tail;
        if (s < 0.0 || !(o > 0.0)) {
            position = kStopped;
            return;
        }
        const double p = (s + unisonOffset) * o;
        position = p - std::floor(p / o) * o + randomOffset * o;
        if (!(position >= 0.0 && position < o))
            position = std::clamp(position, 0.0, o);
    }

    // The range and loop from the slot's values (fractions 0..1 of the sample; mode 0..4).
    void setRegion(double startValue, double endValue, bool reverse, int32_t loopMode, double loopStartValue,
                   double loopEndValue, double crossfadeValue, bool relative, bool linkLength,
                   bool releaseEnds)
    {
        releaseEndsLoop = releaseEnds;
        if (fresh) {
            reversed = false;
            direction = 1.0;
            crossfading = false;
        }
        if (reverse != reversed) {
            reversed = reverse;
            direction = -direction;
        }
        leaveLoop = false;
        const double o = length;
        start = o * startValue;
        end = o * endValue;
        double ls = o * loopStartValue;
        double le = o * loopEndValue;
        if (relative) {
            ls += noteStart;
            le += noteStart;
        }
        if (linkLength)
            le = ls + (2.0 * loopEndValue - 1.0) * o;
        ls = std::clamp(ls, 0.0, o);
        le = std::clamp(le, 0.0, o);
        const bool swapped = ls > le;
        if (swapped)
            std::swap(ls, le);
        int32_t m = std::clamp(loopMode, 0, 4);
        if (swapped != reversed && (m == kForward || m == kReverse))
            m = m == kForward ? kReverse : kForward;
        tailed = m == kTailed;
        if (tailed) {
            m = kForwardReverse;
            if (!reversed) {
                const double top = std::max(noteStart, end);
                ls = 0.5 * (noteStart + top);
                le = top;
            } else {
                const double bottom = std::min(noteStart, end);
                ls = bottom;
                le = 0.5 * (end + bottom);
            }
        }
        // A ping-pong turns on its end frame: one that ends at the sample's end turns on the
        // sample's last frame, not on the silence after it.
        if (m == kForwardReverse && frame > 0.0)
            le = std::min(le, o - frame);
        double span = le - ls;
        if (tailed)
            tailDecay = span > 0.0 ? std::exp(-o * tailConstant / span) : 1.0;
        if (m == kNoLoop || !(span > 0.0)) {
            m = kNoLoop;
            ls = noteStart - 1.0;
            le = end + 1.0;
            span = le - ls;
        }
        mode = m;
        if (fresh && reversed && position != kStopped)
            position = end - (position - noteStart);
        stagedStart = ls;
        stagedEnd = le;
        stagedLength = span;
        stagedInverse = span > 0.0 ? 1.0 / span : 0.0;
        crossfadeAmount = std::isfinite(crossfadeValue) ? std::clamp(crossfadeValue, 0.0, 1.0) : 0.0;
        if (crossfadeAmount == 0.0 || stagedInverse == 0.0 || mode == kNoLoop)
            crossfading = false;
        if (!crossfading)
            activateLoop();
        if (fresh)
            insideLoop = inside(position);
    }

    // The staged loop becomes the active one, with its cross-fade length limited to the material
    // the fade reads outside the loop.
    void activateLoop()
    {
        loopStart = stagedStart;
        loopEnd = stagedEnd;
        loopLength = stagedLength;
        loopInverse = stagedInverse;
        double c = mode == kNoLoop ? 0.0 : loopLength * crossfadeAmount;
        const double before = loopStart;
        const double after = length - loopEnd;
        if (mode == kForward)
            c = std::min(c, before);
        else if (mode == kReverse)
            c = std::min(c, after);
        else if (mode == kForwardReverse)
            c = std::min(c, std::min(before, after));
        if (c > 0.0) {
            crossfadeInverse = 1.0 / c;
        } else {
            crossfadeInverse = 0.0;
            crossfading = false;
        }
    }

    bool inside(double x) const
    {
        return direction > 0.0 ? loopStart <= x && x < loopEnd : loopStart < x && x <= loopEnd;
    }

    // How far x lies past the boundary ahead, in whole loop lengths (0 inside the loop). A position
    // on the boundary ahead is past it, as inside() tells, also where the product with the inverse
    // length rounds below 1: left inside, the player would run on past the loop and stop.
    double overrun(double x) const
    {
        if (mode == kNoLoop)
            return 0.0;
        if (direction > 0.0) {
            const double k = std::floor((x - loopStart) * loopInverse);
            return (x - k * loopLength >= loopEnd ? k + 1.0 : k) * loopLength;
        }
        const double k = std::floor((loopEnd - x) * loopInverse);
        return -(x + k * loopLength <= loopStart ? k + 1.0 : k) * loopLength;
    }

    // Whether a position past the boundary ahead reflects rather than wraps.
    bool reflects(double d) const
    {
        return mode == kForwardReverse || (mode == kReverse && d > 0.0) || (mode == kForward && d < 0.0);
    }

    double distanceAhead(double r, double d) const { return d > 0.0 ? loopEnd - r : r - loopStart; }

    void leaveLoopNow()
    {
        crossfadeAmount = 0.0;
        crossfading = false;
        leaveLoop = false;
        activateLoop();
        mode = kNoLoop;
    }

    // Before every read of a released player whose loop ends at release: inside the cross-fade
    // zone the loop is left at the next boundary (the fade completes), otherwise at once.
    void applyLoopRelease()
    {
        if (mode == kNoLoop || leaveLoop)
            return;
        const bool against = reversed ? direction > 0.0 : direction < 0.0;
        if (mode == kForwardReverse && against) {
            if (crossfadeInverse != 0.0)
                leaveLoop = true;
            return;
        }
        if (crossfadeInverse != 0.0) {
            const double z = distanceAhead(position, direction) * crossfadeInverse;
            if (z >= 0.0 && z < 1.0) {
                leaveLoop = true;
                return;
            }
        }
        leaveLoopNow();
    }

    // One step of size advance from the current position: the read position r (moved by the
    // caller's offset) is brought back into a moved loop, the new position wraps or reflects at
    // the loop's boundaries and the player stops past the range's ends. Answers r.
    double step(double r, double advance)
    {
        const double d = direction;
        directionAtRead = d;
        double next = position + d * advance;
        if (insideLoop && mode != kNoLoop) {
            const double e = overrun(position);
            if (e != 0.0) {
                const double before = r;
                if (reflects(d)) {
                    r = loopStart + loopEnd - r + e;
                    directionAtRead = r >= before ? 1.0 : -1.0;
                } else {
                    r -= e;
                }
            }
            const double e2 = overrun(next);
            if (e2 != 0.0) {
                if (tailed)
                    gainFactor = float(tailDecay);
                if (reflects(d)) {
                    direction = -direction;
                    next = loopStart + loopEnd - next + e2;
                } else {
                    next -= e2;
                    wrapped = true;
                }
                if (leaveLoop)
                    leaveLoopNow();
            }
        }
        if (mode == kNoLoop || !(next >= loopStart && next <= loopEnd)) {
            if ((direction < 0.0 && next < start) || (direction > 0.0 && next > end) || !std::isfinite(next))
                next = kStopped;
        }
        position = next;
        insideLoop = next != kStopped && inside(next);
        gain *= gainFactor;
        if (gain < 1e-20f)  // a long tail ends in silence, not in denormals
            gain = 0.0f;
        return r;
    }

    // Moves the player `distance` (not negative) on in its direction at once, through its loop as
    // its steps would take it from the loop's bound ahead on: wrapped, or turned at the bounds it
    // reflects at, never on past the loop into what lies beyond it.
    void travel(double distance)
    {
        const double d = direction;
        const double x = position + d * distance;
        const double ahead = d > 0.0 ? loopEnd : loopStart;
        const double past = (x - ahead) * d;
        const bool fromBehind = d > 0.0 ? position < loopEnd : position > loopStart;
        if (mode == kNoLoop || !(loopLength > 0.0) || !fromBehind || past < 0.0 || !std::isfinite(past)) {
            position = x;
            insideLoop = mode != kNoLoop && inside(x);
            return;
        }
        const double passes = std::floor(past * loopInverse);
        const double into = std::min(past - passes * loopLength, loopLength);
        const double behind = d > 0.0 ? loopStart : loopEnd;
        if (tailed)
            gainFactor = float(tailDecay);
        if (mode == kForwardReverse) {
            // Turned at the bound ahead on even passes, at the one behind on odd ones.
            const bool turned = std::fmod(passes, 2.0) == 0.0;
            direction = turned ? -d : d;
            position = turned ? ahead - d * into : behind + d * into;
        } else if (reflects(d)) {
            // Turned at the bound ahead, then wrapping in the loop's own direction.
            direction = -d;
            position = ahead - d * into;
            wrapped = wrapped || passes >= 1.0;
        } else {
            position = behind + d * into;
            wrapped = true;
        }
        insideLoop = inside(position);
    }

    // The cross-fade of a read at r: the weight and where its partner lies.
    Crossfade crossfadeAt(double r) const
    {
        Crossfade c;
        if (crossfadeInverse == 0.0)
            return c;
        const double d = directionAtRead;
        const double q = distanceAhead(r, d);
        const double w = 1.0 - q * crossfadeInverse;
        if (!(w > 0.0 && w <= 1.0))
            return c;
        const auto wf = float(w);
        c.weight = std::sqrt(std::sqrt(wf) * wf);
        if ((mode == kForwardReverse || mode == kReverse) && d > 0.0)
            c.partnerAt = loopEnd + q;
        else if ((mode == kForwardReverse || mode == kForward) && d < 0.0)
            c.partnerAt = loopStart - q;
        else
            c.partnerAt = r - loopLength * d;
        return c;
    }

    // After the last channel's read: a cross-fade that ended lets the staged loop in.
    void crossfadeRead(bool inZone)
    {
        if (!inZone && crossfading)
            activateLoop();
        crossfading = inZone;
    }

    bool readable(double r) const { return r >= 0.0 && r < length; }

    // Whether a read at r wraps the interpolation's taps at the loop's bounds: a player inside a
    // loop it wraps around (not one it reflects in) hears the loop's start after its end; the
    // side behind it wraps once it has come round, unless a cross-fade joins the loop to the
    // material before it (which then is what the player has just played).
    bool wrapsReads(double r, bool& wrapStart, bool& wrapEnd) const
    {
        if (!insideLoop || !(mode == kForward || mode == kReverse) || !(r >= loopStart && r <= loopEnd))
            return false;
        const bool forward = directionAtRead > 0.0;
        if (forward != (mode == kForward))
            return false;
        const bool behind = wrapped && crossfadeInverse == 0.0;
        wrapEnd = forward || behind;
        wrapStart = !forward || behind;
        return true;
    }
};
