/*
 * Runs an envelope through attack, hold, decay, sustain and release, one sample per step. Each
 * timed stage has a count of steps left, and the first count above zero decides which stage runs.
 * Changed parameters arrive as bits in live_.changedMask; takeChanges() passes them to
 * applyParamChanges(), which resizes the stages, refits the running one and carries out a waiting
 * restart. firstGeneration() selects between two ways of refitting: finding the current level on
 * the new ramp, or scaling the steps left and starting a ramp from the current level. After
 * release() or fadeOut(), notifyEnded() tells the listener when the voice is over.
 */
#include "source/DSP/Modulation/SkEnv.h"

#include "source/Core/Math/FastExp.h"
#include "source/Core/Math/TempoDivision.h"
#include "source/DSP/Modulation/EnvState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace {

constexpr uint64_t bit(int32_t index)
{
    return uint64_t{1} << index;
}

// The whole-sample position at which a ramp of `length` steps falls to `fall` (1 at its start,
// 0 at its end); a fall that is no number counts as the start.
int32_t rampPosition(double shape, double fall, int32_t length)
{
    // A ramp of no height makes the callers divide 0 by 0, as a decay at level 1 towards a sustain
    // of 1 does.
    if (std::isnan(fall))
        fall = 1.0;
    const double p = curveSegmentPosition(shape, std::clamp(fall, 0.0, 1.0), length);
    if (!std::isfinite(p))
        return 0;
    return static_cast<int32_t>(std::clamp(std::round(p), 0.0, static_cast<double>(length)));
}

// New length over old, so 200 after 100 gives 2. An old length of 0 gives 1, which avoids the
// division and leaves scaled counts as they are.
float ratioOf(int32_t now, int32_t before)
{
    return before > 0 ? static_cast<float>(now) / static_cast<float>(before) : 1.0f;
}

}  // namespace

SkEnv::SkEnv()
{
    attack_.init(0.5, 1, 0);
    decay_.init(0.5, 1, 0);
    release_.init(0.5, 1, 0);
}

// Without a module live_ has no values, and value() then answers 0 for each parameter. With one,
// reads go straight to the module's own array.
void SkEnv::bind(EnvState* module, VoiceDeallocateNotifier* listener, int32_t index)
{
    module_ = module;
    context_ = module;
    listener_ = listener;
    index_ = index;
    live_.values = module != nullptr ? module->values.data() : nullptr;
}

float SkEnv::process(int32_t count, const TransportState* transport)
{
    static constexpr TransportState kDefaultTransport{};
    const TransportState& t = transport != nullptr ? *transport : kDefaultTransport;
    for (int32_t i = 0; i < count; ++i)
        step(t);
    return level_;
}

std::vector<PublisherEntry>& SkEnv::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    // The entry holds the address of live_, so this envelope must stay where it is while the entry
    // is in use.
    entries.push_back({&live_, reinterpret_cast<VellModule*>(module_)});
    return entries;
}

double SkEnv::value(int32_t index) const
{
    if (live_.values == nullptr)
        return 0.0;
    const double v = live_.values[index];
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// The rate passed in already carries the timing scale. Limiting a length to a quarter of INT32_MAX
// lets release() add three of them without overflow.
int32_t SkEnv::stageLength(int32_t index, float rate, double tempo) const
{
    const double samples = timeParamToSeconds(index, value(index), beatSync_, tempo) * rate;
    return static_cast<int32_t>(std::clamp(samples, 0.0, static_cast<double>(INT32_MAX / 4)));
}

// Writes one level per step without taking parameter changes. It suits only a held note with
// nothing pending: once the decay is over it fills with the sustain level and does not look at the
// release. With 30 decay steps left and a count of 100, it writes 30 ramp levels and 70 sustain
// levels, and sustainCount_ grows by 70.
void SkEnv::stepQuietly(int32_t count, float* levels)
{
    int32_t k = 0;
    while (k < count) {
        if (!pastAttackAndHold()) {
            stepStage();
            levels[k++] = level_;
            continue;
        }
        if (decayRemaining_ < 1) {
            sustainCount_ += count - k;
            level_ = sustain_;
            std::fill(levels + k, levels + count, level_);
            return;
        }
        // The decay's steps as stepDecay takes them, its state in locals (the stores into levels
        // could alias the members).
        const int32_t n = std::min(count - k, decayRemaining_);
        CurveSegment ramp = decay_;
        const float start = decayStart_;
        const float held = sustain_;
        float level = level_;
        for (int32_t s = 0; s < n; ++s) {
            level = decayLevel(start, held, ramp.fallAfterStep());
            levels[k + s] = level;
        }
        // The ramp advanced in a local copy; without this the next block would replay the same
        // stretch.
        decay_ = ramp;
        elapsed_ += n;
        decayRemaining_ -= n;
        level_ = level;
        if (flatDecay())  // as the steps through stepDecay and stepFlatDecay leave it
            flatSteps_ = decayRemaining_;
        k += n;
    }
}

void SkEnv::notifyEnded()
{
    if (listener_ != nullptr)
        listener_->checkDeallocate(index_);
}

bool SkEnv::firstGeneration() const
{
    return module_ != nullptr && module_->n1Compatibility;
}

void SkEnv::takeChanges(const TransportState& transport)
{
    flatSteps_ = 0;
    uint64_t bits = live_.changedMask;
    // Maps 0, 0.5 and 1 to about 0.1, 1 and 10, since the factor is the logarithm of 100. It must
    // come before the rate, which multiplies the scale in.
    if ((bits & bit(kTimingScale)) != 0)
        timeScale_ = static_cast<float>(fastExp(value(kTimingScale) * 4.605170185988092) * 0.1);
    const float rate = static_cast<float>(transport.sampleRate) * timeScale_;
    if ((bits & bit(kBeatSync)) != 0)
        beatSync_ = value(kBeatSync) >= 0.5;
    // A new timing scale changes every stage length, as a new tempo does for synced times.
    const bool full =
        (transport.tempoChanged && beatSync_) || (bits & (bit(kBeatSync) | bit(kTimingScale))) != 0;
    // The added bits make the test below succeed even when no parameter changed; otherwise the
    // waiting restart, which applyParamChanges() performs, would not happen.
    if (restarts_ != 0)
        bits |= 0x90;
    if (full || bits != 0)
        applyParamChanges(rate, full, bits, transport.tempo);
}

void SkEnv::stepStage()
{
    if (attackRemaining_ > 0) {
        ++elapsed_;
        const double f = attack_.fallAfterStep();
        --attackRemaining_;
        // The fall runs from 1 to 0, so the level rises from attackStart_ to 1 when decayStart_ is
        // 1: from a start of 0.2, a fall of 0.5 gives 1 - 0.8 * 0.5 = 0.6.
        level_ = static_cast<float>(1.0 - (decayStart_ - attackStart_) * f);
    } else if (holdRemaining_ > 0) {
        ++elapsed_;
        level_ = 1.0f;
        --holdRemaining_;
    } else if (decayRemaining_ > 0) {
        stepDecay();
    } else if (releaseRemaining_ > 0) {
        // Released (step() has taken the held sustain).
        const auto end = static_cast<float>(value(kEnd));
        // The last step lands exactly on the end level whatever the curve gives, and is the one
        // that reports the end. The count is cleared before the listener is called.
        if (releaseRemaining_ == 1) {
            level_ = end;
            releaseRemaining_ = 0;
            notifyEnded();
            ++elapsed_;
        } else {
            double f = 0.0;
            if (fadeLength_ > 0) {
                // A fade-out falls as a raised cosine, without a corner where it starts or ends.
                --releaseRemaining_;
                // With fadeLength_ 4 the factors are about 0.85, 0.5 and 0.15; the fourth sample
                // is the last step above.
                f = 0.5 + 0.5 * std::cos(std::numbers::pi * double(fadeLength_ - releaseRemaining_) /
                                         double(fadeLength_));
            } else {
                f = release_.fallAfterStep();
                --releaseRemaining_;
            }
            ++elapsed_;
            // During the release sustain_ holds the level the release started from, not the
            // sustain parameter.
            level_ = static_cast<float>((sustain_ - end) * f + end);
        }
    } else {
        level_ = static_cast<float>(value(kEnd));
    }
}

// Works in a fixed order: stage lengths first, then curve shapes, which refit ramps to those
// lengths, and last a restart, which refills the counts from both. elapsed_ is moved along with
// each length, so that it keeps matching the place reached in the envelope.
void SkEnv::applyParamChanges(float rate, bool full, uint64_t bits, double tempo)
{
    flatSteps_ = 0;
    const bool firstGen = firstGeneration();

    if (full || (bits & bit(kAttack)) != 0) {
        const int32_t old = attackLength_;
        const int32_t now = stageLength(kAttack, rate, tempo);
        if (now != old) {
            attackLength_ = now;
            if (!firstGen) {
                if (attackRemaining_ < 1) {
                    // The attack is over, so the time spent shifts by the change in length: from
                    // 100 to 150 adds 50.
                    elapsed_ += now - old;
                    attack_.init(attackShape_, now, 0);
                } else {
                    // Inverts the attack formula of stepStage(): level 0.6 from a start of 0.2
                    // gives a fall of 0.5. The new ramp is entered where it has that fall, so the
                    // level does not jump.
                    const double fall = 1.0 - (level_ - attackStart_) / (1.0 - attackStart_);
                    const int32_t remaining = std::max(0, now - rampPosition(attackShape_, fall, now));
                    // Adds the new position less the old one. With 40 of 100 steps left and 80 of
                    // 200 after the change, the position goes from 60 to 120 and elapsed_ gains
                    // 60.
                    elapsed_ += (now - remaining) - old + attackRemaining_;
                    attackRemaining_ = remaining;
                    attack_.init(attackShape_, now, now - remaining);
                }
            } else if (attackRemaining_ < 1) {
                if (holdRemaining_ < 1 && decayRemaining_ < 1)
                    elapsed_ = decayLength_ + holdLength_ + now;
                attack_.init(attackShape_, attackRemaining_, 0);
            } else {
                const float ratio = ratioOf(now, old);
                // Scales what is left, 40 steps of 100 becoming 80 of 200; the ramp then starts
                // afresh from the level reached.
                attackRemaining_ = static_cast<int32_t>(static_cast<float>(attackRemaining_) * ratio);
                elapsed_ = static_cast<int32_t>(static_cast<float>(elapsed_) * ratio);
                attackStart_ = level_;
                attack_.init(attackShape_, attackRemaining_, 0);
            }
        }
    }

    if (full || (bits & bit(kHold)) != 0) {
        const int32_t old = holdLength_;
        const int32_t now = stageLength(kHold, rate, tempo);
        if (now != old) {
            holdLength_ = now;
            if (!firstGen) {
                if (attackRemaining_ >= 1) {
                    // The hold has not begun, so it simply gets the whole new length.
                    holdRemaining_ = now;
                } else if (holdRemaining_ < 1) {
                    elapsed_ += now - old;
                } else {
                    // Keeps the time already spent in the hold.
                    const int32_t remaining = std::max(0, now - (old - holdRemaining_));
                    // With 30 of 100 steps left, 70 are spent: a new length of 90 leaves 20, while
                    // 50 leaves none and moves elapsed_ back by 20.
                    elapsed_ += (now - remaining) - old + holdRemaining_;
                    holdRemaining_ = remaining;
                }
            } else {
                if (old < 1)
                    holdRemaining_ = 0;
                if (holdRemaining_ < 1 && attackRemaining_ < 1) {
                    if (decayRemaining_ < 1)
                        elapsed_ = decayLength_ + attackLength_ + now;
                } else {
                    const float ratio = ratioOf(now, old);
                    holdRemaining_ = static_cast<int32_t>(static_cast<float>(holdRemaining_) * ratio);
                    if (attackRemaining_ < 1)
                        elapsed_ = static_cast<int32_t>(static_cast<float>(elapsed_) -
                                                        static_cast<float>(holdRemaining_) * ratio);
                }
            }
        }
    }

    if (full || (bits & bit(kDecay)) != 0) {
        const int32_t old = decayLength_;
        // A decay of no time keeps one step, the same minimum the restart below applies.
        const int32_t now = std::max(1, stageLength(kDecay, rate, tempo));
        if (now != old) {
            decayLength_ = now;
            if (!firstGen) {
                if (attackRemaining_ > 0 || holdRemaining_ > 0) {
                    decayRemaining_ = now;
                    decay_.init(decayShape_, now, 0);
                } else if (decayRemaining_ < 1) {
                    elapsed_ += now - old;
                    decay_.init(decayShape_, now, 0);
                } else {
                    // The decay falls from 1 to the sustain level, so level 0.7 over a sustain of
                    // 0.4 is a fall of 0.5.
                    const double fall = (level_ - sustain_) / (1.0 - sustain_);
                    const int32_t remaining = std::max(0, now - rampPosition(decayShape_, fall, now));
                    elapsed_ += (now - remaining) - old + decayRemaining_;
                    decayRemaining_ = remaining;
                    decay_.init(decayShape_, now, now - remaining);
                }
            } else {
                const float ratio = ratioOf(now, old);
                // Capped first, scaled second: 120 steps left when 200 shrinks to 50 become 50,
                // then 50 * 0.25, cut to 12.
                int32_t m = std::min(decayRemaining_, now);
                if (m > 1)
                    m = static_cast<int32_t>(ratio * static_cast<float>(m));
                decayRemaining_ = m;
                if (attackRemaining_ < 1 && holdRemaining_ < 1) {
                    decayStart_ = level_;
                    elapsed_ = m < 1 ? holdLength_ + attackLength_ + now
                                     : static_cast<int32_t>(static_cast<float>(elapsed_) -
                                                            ratio * static_cast<float>(m));
                }
                decay_.init(decayShape_, m, 0);
            }
        }
    }

    if ((bits & bit(kSustain)) != 0) {
        const double v = value(kSustain);
        // The parameter is squared, so a setting of 0.5 holds the level at 0.25.
        const auto s = static_cast<float>(v * v);
        if (!firstGen) {
            // A running release uses sustain_ as its starting level; writing the parameter there
            // would make the output jump.
            if (!(released_ && releaseRemaining_ > 0))
                sustain_ = s;
        } else {
            sustain_ = s;
            if (releaseRemaining_ > 1) {
                if (released_)
                    sustain_ = level_;
                release_.init(releaseShape_, releaseRemaining_, 0);
            }
        }
    }

    // A forced fade keeps its own length, whatever the release time changes to.
    if (!forcedRelease_ && (full || (bits & bit(kRelease)) != 0)) {
        const int32_t old = releaseLength_;
        int32_t now = stageLength(kRelease, rate, tempo);
        // While the note is held the release keeps at least one sample, or the sustain would be
        // skipped.
        if (!released_)
            now = std::max(1, now);
        if (now != old) {
            releaseLength_ = now;
            if (!firstGen) {
                if (!released_) {
                    // Keeps the count equal to releaseLength_ while the note is held; release()
                    // reads that equality as a release not yet begun.
                    releaseRemaining_ = now;
                    release_.init(releaseShape_, now, 0);
                } else if (releaseRemaining_ > 0) {
                    const double end = value(kEnd);
                    // Undoes the release formula: level 0.35 between a start of 0.6 and an end of
                    // 0.1 is a fall of 0.5.
                    const double fall = (level_ - end) / (sustain_ - end);
                    const int32_t remaining = std::max(0, now - rampPosition(releaseShape_, fall, now));
                    elapsed_ += (now - remaining) - old + releaseRemaining_;
                    releaseRemaining_ = remaining;
                    release_.init(releaseShape_, now, now - remaining);
                    // With no steps left stepStage() will not reach its last release step, so the
                    // end has to be reported here.
                    if (remaining == 0)
                        notifyEnded();
                } else {
                    elapsed_ += now - old;
                    release_.init(releaseShape_, now, 0);
                }
            } else {
                if (releaseRemaining_ > 1) {
                    if (releaseRemaining_ == old)
                        releaseRemaining_ = now;
                    if (released_) {
                        sustain_ = level_;
                        const float ratio = ratioOf(now, old);
                        releaseRemaining_ =
                            static_cast<int32_t>(static_cast<float>(releaseRemaining_) * ratio);
                        elapsed_ = static_cast<int32_t>(static_cast<float>(elapsed_) -
                                                        static_cast<float>(releaseRemaining_) * ratio);
                    }
                    // Truncation can bring the count to 0, as 3 steps * 0.25 does, and the last
                    // step that reports the end is then skipped.
                    if (releaseRemaining_ == 0)
                        notifyEnded();
                }
                release_.init(releaseShape_, releaseRemaining_, 0);
            }
        }
    }

    elapsed_ = std::max(0, elapsed_);

    if ((bits & bit(kCurve1)) != 0) {
        attackShape_ = 1.0 - value(kCurve1);
        if (!firstGen) {
            // The step position stays and only the curve through it changes. With a single step
            // left the ramp is about to end, so it is not refitted.
            if (attackRemaining_ > 1)
                attack_.init(attackShape_, attackLength_, attackLength_ - attackRemaining_);
        } else {
            if (attackRemaining_ > 1)
                attack_.init(attackShape_, attackRemaining_, 0);
            attackStart_ = level_;
        }
    }
    if ((bits & bit(kCurve2)) != 0) {
        decayShape_ = 1.0 - value(kCurve2);
        if (decayRemaining_ > 1) {
            if (!firstGen) {
                decay_.init(decayShape_, decayLength_, decayLength_ - decayRemaining_);
            } else {
                if (attackRemaining_ < 1 && holdRemaining_ < 1)
                    decayStart_ = level_;
                decay_.init(decayShape_, decayRemaining_, 0);
            }
        }
    }
    if ((bits & bit(kCurve3)) != 0) {
        releaseShape_ = 1.0 - value(kCurve3);
        if (releaseRemaining_ > 1) {
            if (!firstGen) {
                release_.init(releaseShape_, releaseLength_, releaseLength_ - releaseRemaining_);
            } else {
                if (released_)
                    sustain_ = level_;
                release_.init(releaseShape_, releaseRemaining_, 0);
            }
        }
    }

    float startLevel;
    // A restart from the start value wins when both kinds are waiting.
    if ((restarts_ & kRestartFromStart) != 0)
        startLevel = static_cast<float>(value(kStart));
    else if ((restarts_ & kRestartFromCurrent) != 0)
        startLevel = releaseRemaining_ > 0 ? level_ : static_cast<float>(value(kStart));
    else {
        // The changes are applied by now; clearing the mask keeps the next call from applying them
        // again.
        live_.changedMask = 0;
        return;
    }
    attackStart_ = startLevel;
    attackRemaining_ = attackLength_;
    restarts_ = 0;
    sustainCount_ = 0;
    elapsed_ = 0;
    attack_.init(attackShape_, attackLength_, 0);
    // The length may have dropped to 0 after the last note was released, because the one-sample
    // minimum above covers held notes only.
    releaseLength_ = std::max(1, releaseLength_);
    decayLength_ = std::max(1, decayLength_);
    decayRemaining_ = decayLength_;
    // At least one hold step, so the level reaches 1 even when attack and hold are both 0.
    holdRemaining_ = std::max(1, holdLength_);
    // Read again because a release may have left its starting level in sustain_.
    const double s = value(kSustain);
    sustain_ = static_cast<float>(s * s);
    releaseRemaining_ = releaseLength_;
    // A leftover fade length would give the new note's release the cosine shape.
    fadeLength_ = 0;
    decayStart_ = 1.0f;
    decay_.init(decayShape_, decayLength_, 0);
    release_.init(releaseShape_, releaseLength_, 0);
    released_ = false;
    live_.changedMask = 0;
}

void SkEnv::release()
{
    flatSteps_ = 0;
    if (!released_) {
        released_ = true;
        attackRemaining_ = 0;
        holdRemaining_ = 0;
        // Drops a restart that was requested but not yet taken, or it would undo this release.
        restarts_ = 0;
        elapsed_ = std::max(elapsed_, attackLength_ + holdLength_ + decayLength_);
        decayRemaining_ = 0;
        // Only a release that has not started takes its starting level from here.
        if (releaseRemaining_ == releaseLength_)
            sustain_ = level_;
    }
    // A release of no time ends the voice here, and only here: the step that follows finds the
    // release over and reports nothing again (a second report would free the slot of the note
    // that takes the voice next).
    if (value(kRelease) == 0.0 && releaseRemaining_ > 0) {
        releaseRemaining_ = 0;
        level_ = static_cast<float>(value(kEnd));
        notifyEnded();
    }
}

// The assignment copies the whole object, so this voice's own bindings are put back afterwards.
// Otherwise it would read the other voice's values and report the end under the other's index.
// Restoring live_ also keeps this voice's pending change bits.
void SkEnv::copyStateFrom(const SkEnv& other)
{
    const LivePublisher live = live_;
    VoiceDeallocateNotifier* listener = listener_;
    const int32_t index = index_;
    EnvState* module = module_;
    void* context = context_;
    *this = other;
    live_ = live;
    listener_ = listener;
    index_ = index;
    module_ = module;
    context_ = context;
}

// With the counts at zero, stepStage() falls through to the end level. The listener is not told,
// and stage lengths and curve shapes are kept.
void SkEnv::resetToIdle()
{
    flatSteps_ = 0;
    attackRemaining_ = 0;
    holdRemaining_ = 0;
    decayRemaining_ = 0;
    releaseRemaining_ = 0;
    fadeLength_ = 0;
    sustainCount_ = 0;
    elapsed_ = 0;
    restarts_ = 0;
    forcedRelease_ = false;
    released_ = false;
    level_ = static_cast<float>(value(kEnd));
}

// Shortens the way to the end level to at most the given number of steps. With 10000 release steps
// left and 480 asked for, a 480-step cosine fade replaces the release; a release that is already
// shorter runs on as it is. A negative count acts as 0.
void SkEnv::fadeOut(int32_t samples)
{
    flatSteps_ = 0;
    samples = std::max(samples, 0);
    if (!released_) {
        release();
        // release() has already ended the voice and reported it, so a second report must not
        // follow.
        if (releaseRemaining_ <= 0)
            return;
        if (releaseRemaining_ >= samples)
            fadeLength_ = releaseRemaining_ = samples;
        else
            release_.init(releaseShape_, releaseRemaining_, 0);  // a release shorter than the fade
    } else if (releaseRemaining_ > samples) {
        // The fade runs from the level reached, so the level stays continuous.
        sustain_ = level_;
        fadeLength_ = releaseRemaining_ = samples;
    } else {
        return;
    }
    // Keeps later changes of the release time from altering the steps left.
    forcedRelease_ = true;
    // A fade of 0 samples has no last step to report the end.
    if (releaseRemaining_ == 0)
        notifyEnded();
}
