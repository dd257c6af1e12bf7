/*
 * Plays a region of a sample as one voice, at a pitch set by the note and under a multi-stage
 * volume envelope. Positions, loop bounds and steps are fractions of a power-of-two table size, so
 * start() and retune() turn frames into that unit once. For an output sample the first channel
 * comes first: it moves the position, reads at the old one and steps the envelope. The second
 * channel then reuses that read position and envelope value, so it must follow the first. Passing
 * the end of the sample or of the envelope runs finish(), which tells the notifier.
 */
#include "source/DSP/Oscillators/SfzRegionPlayer.h"

#include "source/DSP/Modulation/VellModSource.h"
#include "source/Modules/Samples/SfzRegion.h"
#include "source/Modules/Samples/SfzSample.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The decay and release curves fall by 80 dB over their time.
constexpr float kEightyDecibels = 9.226f;
// A rate beyond ten octaves either way of the recorded one reads as ten octaves.
constexpr double kMaxCents = 12000.0;
// Equals the factor 4 in start() times the gain of +40 dB: 4 * 10^(0.05 * 40) = 400.
constexpr double kMaxGain = 400.0;

// Samples of a stage of `seconds` at `rate`, held to a count that cannot overflow.
int32_t stageSamples(float seconds, float rate)
{
    const double n = double(seconds) * double(rate);
    // Written as a negated test so that NaN, like zero and negative times, gives an empty stage.
    if (!(n > 0.0))
        return 0;
    return int32_t(std::min(n, double(std::numeric_limits<int32_t>::max() / 2)));
}

// Dividing frame counts by a power of two is exact in a double, so positions keep their precision.
// 48000 frames give 65536; a count of zero or less gives 1, which keeps the inverse finite.
double powerOfTwoAtLeast(int64_t frames)
{
    double p = 1.0;
    while (p < double(frames))
        p *= 2.0;
    return p;
}

// start() divides by the play end and retune() attaches the sample's channels without further
// tests, so both rely on this check. It also keeps out empty data and sample rates that are not
// positive.
bool playableRegion(const libsfz::Region* r)
{
    return r != nullptr && r->sample != nullptr && !r->sample->left.empty() &&
           r->sample->left.length(0) > 0 && !r->endMinusOne && r->playEnd > 0 && r->sample->sampleRate > 0;
}

// Sample frames to move per output sample. The constant is 1/1200, octaves per cent: 12 keys above
// the key centre at 100 cents per key, key scale 1 and no tuning give 1200 cents, so 2; a 44100 Hz
// sample played at 48000 Hz then moves 2 * 44100 / 48000 = 1.8375 frames.
double regionRate(const libsfz::Region& r, int32_t note, float keyScale, float outputRate)
{
    double cents = (double(note) + r.transpose + 0.01 * r.tune - r.pitch_keycenter) *
                   double(r.pitch_keytrack) * double(keyScale);
    // Cents that are not finite fall back to the recorded pitch, because std::clamp would pass NaN
    // through.
    cents = std::isfinite(cents) ? std::clamp(cents, -kMaxCents, kMaxCents) : 0.0;
    return std::exp2(cents * 0.0008333333333333333) * double(r.sample->sampleRate) / double(outputRate);
}

}  // namespace

// Returns before touching any state when the region cannot be played or the rate is not positive,
// so whatever was playing goes on. Otherwise it sets all the state that the render calls read,
// apart from the warp modes, which come from setWarpModes().
void SfzRegionPlayer::start(int32_t note, float velocity, const libsfz::Region* r, float rate,
                            float startOffset, float timeOffset,
                            const std::optional<Envelope>& envelopeOverride,
                            const std::optional<float>& velTrackOverride, float keyScale)
{
    if (!playableRegion(r) || !(rate > 0.0f))
        return;
    region_ = r;
    lastOutput_ = 0.0f;
    const double rho = regionRate(*r, note, keyScale, rate);

    const float w = velTrackOverride ? *velTrackOverride : r->amp_veltrack;
    // Keeps the logarithm below finite at velocity 0.
    const float x = std::max(velocity, 1.0f / 127.0f);
    // Velocity tracking is in percent: at 100 the velocity is squared, so 0.5 gives 0.25, and with
    // the factor 4 and 0 dB volume the gain is 1. At 0 the velocity has no effect.
    double g = 4.0 * std::pow(10.0, 0.02 * double(w) * std::log10(double(x)) + 0.05 * double(r->volume));
    if (r->amp_keytrack != 0.0f)
        g *= std::pow(10.0, 0.05 * double(note - r->amp_keycenter) * double(r->amp_keytrack));
    // Far beyond any sensible volume (a +40 dB region at full velocity) the gain stops rising.
    g = std::isfinite(g) ? std::min(g, kMaxGain) : 0.0;
    // Maps pan from -100..100 to 0..1. The square roots keep the summed power of both sides
    // constant: in the centre each side gets sqrt(0.5), about 0.707 of the gain.
    const double c = std::clamp(0.005 * double(r->pan) + 0.5, 0.0, 1.0);
    rightGain_ = float(std::sqrt(c) * g);
    leftGain_ = float(std::sqrt(1.0 - c) * g);
    effectiveLeft = leftGain_;
    effectiveRight = rightGain_;

    Envelope e = envelopeOverride ? *envelopeOverride
                                  : Envelope{r->ampeg_delay, r->ampeg_start,   r->ampeg_attack, r->ampeg_hold,
                                             r->ampeg_decay, r->ampeg_sustain, r->ampeg_release};
    // The velocity amounts come from the region even when the envelope itself is an override.
    e.delay += velocity * r->ampeg_vel2delay;
    e.attack += velocity * r->ampeg_vel2attack;
    e.hold += velocity * r->ampeg_vel2hold;
    e.decay += velocity * r->ampeg_vel2decay;
    e.sustain = std::clamp(e.sustain + velocity * r->ampeg_vel2sustain, 0.0f, 100.0f);
    e.release += velocity * r->ampeg_vel2release;
    // A release of zero, below zero or NaN becomes 10 ms.
    if (!(e.release > 0.0f))
        e.release = 0.01f;
    times_ = e;
    rate_ = rate;
    // Needs times_ and rate_, so it comes after both are set.
    nextEnvelopeStage(true);

    const libsfz::Sample& sample = *r->sample;
    size_ = powerOfTwoAtLeast(sample.frames64);
    inverseSize_ = 1.0 / size_;
    direction_ = 1.0;
    end_ = double(r->playEnd) * inverseSize_;
    loopOn_ = r->loopOn;
    if (loopOn_) {
        loopStart_ = double(r->playLoopStart) * inverseSize_;
        loopEnd_ = double(r->playLoopEnd) * inverseSize_;
        loopLength_ = loopEnd_ - loopStart_;
        loopInverse_ = 1.0 / loopLength_;
        const double loopFrames = double(r->playLoopEnd - r->playLoopStart);
        const double fade = std::isfinite(r->loop_crossfade) ? double(r->loop_crossfade) * double(rate) : 0.0;
        // The fade is at least one frame and at most the whole loop. At exactly one frame
        // crossfadeInverse_ equals size_, the value readWith() compares with to tell a real
        // cross-fade from none.
        const double frames = loopFrames < fade ? loopFrames : std::max(fade, 1.0);
        crossfadeInverse_ = size_ / frames;
    } else {
        // Without a loop the bounds span the whole played range, so the inverse stays finite
        // although nothing wraps.
        loopStart_ = 0.0;
        loopEnd_ = loopLength_ = end_;
        loopInverse_ = 1.0 / end_;
        crossfadeInverse_ = 0.0;
    }
    // The time offset is in seconds of output: 0.5 s at 48000 Hz and a rate of 2 skips 48000
    // sample frames. The start offset is a fraction of the played range.
    double p = (double(timeOffset) * rho * double(rate) + double(r->offset)) * inverseSize_ +
               double(startOffset) * end_;
    if (!std::isfinite(p))
        p = 0.0;
    // Folds a start beyond the loop back into it. With a loop from 0.25 to 0.5, a start at 0.75
    // lies two lengths past the loop start and becomes 0.25.
    if (loopOn_ && p >= loopEnd_)
        p -= std::floor((p - loopStart_) * loopInverse_) * loopLength_;
    position_ = p;
    wrapped_ = false;
    playing_ = stereo_ = false;
    envelopeOutput_ = lastFirst_ = 0.0f;
    lastRead_ = 0.0;
    readInside_ = false;
    // Caps the step at one whole table per output sample.
    baseStep_ = std::min(rho * inverseSize_, 1.0);
    effectiveStep = baseStep_;
    playing_ = true;
    readers_[0].attach(&sample.left);
    readers_[0].selectLevel(float(baseStep_));
    stereo_ = !sample.right.empty() && sample.right.length(0) > 0;
    readers_[1].attach(stereo_ ? &sample.right : nullptr);
    if (stereo_)
        readers_[1].selectLevel(float(baseStep_));
    // Clears the filter states so the new note does not carry on from the last one; modes and
    // amounts stay as set.
    for (SampleUnisonVoice::Warp& warp : warps_) {
        warp.filter.clear();
        warp.filterRight.clear();
    }
}

// Takes over the playing state of another player, with its position, envelope, gains and warp
// settings, and goes on from there at the pitch of another note. The readers, notifier, source
// code and loop patches belong to this player, so they are saved before the assignment overwrites
// them and put back after it.
void SfzRegionPlayer::retune(const SfzRegionPlayer& source, int32_t note, float keyScale)
{
    const std::array<OctavePyramidReader, 2> readers = readers_;
    const std::array<SampleUnisonVoice::Warp, 2> warps = warps_;
    VoiceDeallocateNotifier* const keptNotifier = notifier;
    const int32_t keptCode = sourceCode;
    LoopLevelPatches* const keptPatches = loopPatches;
    *this = source;
    readers_ = readers;
    notifier = keptNotifier;
    sourceCode = keptCode;
    loopPatches = keptPatches;
    for (size_t k = 0; k < warps_.size(); ++k) {
        warps_[k].filter = warps[k].filter;
        warps_[k].filterRight = warps[k].filterRight;
        warps_[k].filter.clear();
        warps_[k].filterRight.clear();
    }
    // Detached first, so that a source without a playable region leaves no reader on an old
    // sample.
    readers_[0].attach(nullptr);
    readers_[1].attach(nullptr);
    if (!playableRegion(region_)) {
        region_ = nullptr;
        playing_ = false;
        return;
    }
    // inverseSize_ was copied from the source and belongs to the same region, so it still fits.
    baseStep_ =
        std::min(regionRate(*region_, note, keyScale, rate_ > 0.0f ? rate_ : 44100.0f) * inverseSize_, 1.0);
    const libsfz::Sample& sample = *region_->sample;
    readers_[0].attach(&sample.left);
    readers_[0].selectLevel(float(baseStep_));
    if (stereo_) {
        readers_[1].attach(&sample.right);
        readers_[1].selectLevel(float(baseStep_));
    }
}

// Enters the stage after the current one, or the delay on restart. A stage without length falls
// through to the next within the same call, so a note with no delay or attack starts at full level
// in its hold or decay. A stage ends when remaining_ drops below zero, so a count of n gives n + 1
// output samples.
void SfzRegionPlayer::nextEnvelopeStage(bool restart)
{
    const float F = rate_;
    int32_t from = stage_;
    if (restart) {
        stage_ = kDelay;
        if (times_.delay > 0.0f) {
            level_ = 0.0f;
            multiplier_ = 1.0f;
            increment_ = 0.0f;
            counting_ = 1;
            remaining_ = stageSamples(times_.delay, F);
            return;
        }
        from = kDelay;
    }
    if (from == kDelay) {
        stage_ = kAttack;
        const int32_t n = stageSamples(times_.attack, F);
        if (n > 0) {
            level_ = times_.start / 100.0f;
            multiplier_ = 1.0f;
            counting_ = 1;
            remaining_ = n;
            // With n = 100 from level 0 the outputs run 0, 0.01 and so on, and the last of the 101
            // samples reaches 1.
            increment_ = (1.0f - level_) / float(n);
            return;
        }
        from = kAttack;
    }
    if (from == kAttack) {
        stage_ = kHold;
        // Tests the time and not the count, so a hold shorter than one sample still lasts one.
        if (times_.hold > 0.0f) {
            level_ = 1.0f;
            multiplier_ = 1.0f;
            increment_ = 0.0f;
            counting_ = 1;
            remaining_ = stageSamples(times_.hold, F);
            return;
        }
        from = kHold;
    }
    if (from == kHold) {
        if (setEnvelopeStage(kDecay, times_.sustain, times_.decay))
            return;
        from = kDecay;
    }
    if (from == kDecay) {
        stage_ = kSustain;
        level_ = times_.sustain / 100.0f;
        multiplier_ = 1.0f;
        increment_ = 0.0f;
        // With a count step of 0, remaining_ never runs down, so the sustain holds until
        // release().
        counting_ = 0;
        remaining_ = stageSamples(1000.0f, F);
        return;
    }
    if (from == kSustain) {
        stage_ = kRelease;
        const int32_t n = stageSamples(times_.release, F);
        if (n > 0) {
            counting_ = 1;
            increment_ = 0.0f;
            remaining_ = n;
            multiplier_ = std::exp(-kEightyDecibels / float(n));
            return;
        }
        from = kRelease;
    }
    if (from == kRelease) {
        // advance() sees this stage at the next output sample and ends the voice.
        stage_ = kDone;
        level_ = 0.0f;
        multiplier_ = 1.0f;
        increment_ = 0.0f;
        counting_ = 1;
        remaining_ = stageSamples(1.0f, F);
    }
}

// Answers false when the stage is to be skipped: its time is not positive, or a decay has nowhere
// to fall because the sustain is at 100. stage_ has changed by then, so the caller must go on to
// another stage.
bool SfzRegionPlayer::setEnvelopeStage(int32_t stage, float level, float seconds)
{
    stage_ = stage;
    if (!(seconds > 0.0f) || (stage == kDecay && level >= 100.0f))
        return false;
    const int32_t n = std::max(stageSamples(seconds, rate_), 1);
    counting_ = 1;
    multiplier_ = 1.0f;
    level_ = level / 100.0f;
    remaining_ = n;
    increment_ = 0.0f;
    switch (stage) {
    case kAttack:
        increment_ = (1.0f - level / 100.0f) / float(n);
        break;
    case kDecay:
        level_ = 1.0f;
        multiplier_ = std::exp(-kEightyDecibels / float(n));
        // The curve is timed for the full 80 dB fall but stops at the sustain level. The factor is
        // -1/9.226, so a sustain of 50 with n = 48000 takes 0.693 * 48000 / 9.226, about 3606
        // samples. A sustain of 0 takes all n.
        if (level > 0.0f)
            remaining_ = int32_t(std::log(level / 100.0f) * float(n) * -0.10838933f);
        break;
    case kSustain:
        counting_ = 0;
        break;
    case kRelease:
        multiplier_ = std::exp(-kEightyDecibels / float(n));
        break;
    default:
        break;
    }
    return true;
}

// Falls from whatever level the envelope has reached, as level_ is left alone. Calls on a voice
// already releasing or done change nothing.
void SfzRegionPlayer::release()
{
    if (!playing_ || stage_ >= kRelease)
        return;
    stage_ = kRelease;
    const int32_t n = std::max(stageSamples(times_.release, rate_), 1);
    counting_ = 1;
    increment_ = 0.0f;
    remaining_ = n;
    multiplier_ = std::exp(-kEightyDecibels / float(n));
    // Such a region loops only while the note is held; from here it plays on past the loop towards
    // the end of the sample.
    if (region_ != nullptr && region_->loopMode == libsfz::kLoopSustain)
        loopOn_ = false;
}

void SfzRegionPlayer::setWarpModes(int32_t mode1, float amount1, int32_t mode2, float amount2, float second1,
                                   float second2)
{
    warps_[0].set(mode1, amount1, second1);
    warps_[1].set(mode2, amount2, second2);
}

// Stops at once without telling the notifier, unlike finish().
void SfzRegionPlayer::reset()
{
    region_ = nullptr;
    playing_ = false;
    readInside_ = false;
    stage_ = kDone;
}

// Leaves the readers, the last read position and the envelope output alone, because the second
// channel of the final sample is still rendered from them. The notifier is called last, when the
// player is already idle.
void SfzRegionPlayer::finish()
{
    region_ = nullptr;
    playing_ = false;
    if (notifier != nullptr)
        notifier->checkDeallocate(sourceCode);
}

// Moves the position by one step, around the loop if need be, and answers whether the voice has
// ended: past the sample's end in its direction, envelope done, or a position that is not finite.
bool SfzRegionPlayer::advance(double step)
{
    double next = position_ + direction_ * step;
    if (loopOn_) {
        const double e = std::floor((next - loopStart_) * loopInverse_) * loopLength_;
        // e counts whole loop lengths from the loop start, so it is 0 inside the loop. The sign
        // test lets a forward voice play the material before the loop without wrapping, since e is
        // negative there.
        if (direction_ * e > 0.0) {
            const int32_t type = region_ != nullptr ? region_->loopType : libsfz::kLoopForward;
            // A backward loop turns around once at its end; after that the direction is negative
            // and it wraps from its start to its end.
            const bool reflect = type == libsfz::kLoopAlternate ||
                                 (direction_ > 0.0 && type == libsfz::kLoopBackward) ||
                                 (direction_ < 0.0 && type == libsfz::kLoopForward);
            if (reflect) {
                direction_ = -direction_;
                // Mirrors the overshoot at the bound. With a loop from 0.25 to 0.5, 0.55 gives e =
                // 0.25 and lands on 0.45; the wrap below would land on 0.3.
                next = 2.0 * loopStart_ + loopLength_ - next + e;
            } else {
                next -= e;
                wrapped_ = true;
            }
        }
    }
    position_ = next;
    return (next >= end_ && direction_ > 0.0) || (next < 0.0 && direction_ < 0.0) || stage_ == kDone ||
           !std::isfinite(next);
}

void SfzRegionPlayer::stepEnvelope()
{
    remaining_ -= counting_;
    // Taken before the level moves, so the first sample of a stage hears its starting level.
    envelopeOutput_ = level_;
    level_ = level_ * multiplier_ + increment_;
    if (remaining_ < 0)
        nextEnvelopeStage(false);
}

template <bool Wide>
inline float SfzRegionPlayer::readWith(OctavePyramidReader& reader, double at) const
{
    // A forward loop's reads near its end hear its start, as the player will next play it. The
    // reads near its start hear its end once it has wrapped, unless a cross-fade of more than one
    // frame joins the loop to the material before it.
    const bool wraps = loopOn_ && direction_ > 0.0 && at >= loopStart_ && at < loopEnd_ &&
                       (region_ == nullptr || region_->loopType == libsfz::kLoopForward);
    const bool behind = wrapped_ && crossfadeInverse_ >= size_;
    float s = wraps ? reader.advanceLoopedOn<Wide>(at, float(effectiveStep),
                                                   {loopStart_, loopEnd_, behind, true, loopPatches})
                    : reader.advanceOn<Wide>(at, float(effectiveStep));
    if (loopOn_ && crossfadeInverse_ != 0.0) {
        // w rises from 0 to 1 over the last fade length before the loop end. It exceeds 1 when a
        // phase offset pushes the read past that end, and then no fade applies.
        const double w = 1.0 - (loopEnd_ - at) * crossfadeInverse_;
        if (w > 0.0 && w <= 1.0) {
            // One loop length back, so at the loop end the partner stands at the loop start, where
            // the wrapped voice goes on without a jump.
            const double partnerAt = at - loopLength_;
            const float p = partnerAt >= 0.0 && partnerAt < end_ ? reader.peek<Wide>(partnerAt) : 0.0f;
            const auto wf = float(w);
            // The fade weight is w to the power 0.75: w = 0.25 gives about 0.354.
            s += std::sqrt(std::sqrt(wf) * wf) * (p - s);
        }
    }
    return s;
}

template <bool Wide>
inline float SfzRegionPlayer::readFirst()
{
    // A phase offset can push the read outside the sample. That read is silent and leaves the
    // envelope where it was, and the flag silences the second channel too.
    readInside_ = lastRead_ >= 0.0 && lastRead_ < end_;
    if (!readInside_)
        return 0.0f;
    const float s = readWith<Wide>(readers_[0], lastRead_);
    // Kept before the warps, so a mono sample's second channel can run it through filters of its
    // own.
    lastFirst_ = s;
    stepEnvelope();
    return s;
}

template <bool Wide>
inline float SfzRegionPlayer::renderPlainOn()
{
    if (!playing_) {
        readInside_ = false;
        return 0.0f;
    }
    lastRead_ = position_;
    const bool finished = advance(effectiveStep);
    const float s = readFirst<Wide>();
    lastOutput_ = s;
    // Waits until after the read, because finish() clears region_, which readWith() looks at for
    // the loop type.
    if (finished)
        finish();
    return s * effectiveLeft * envelopeOutput_;
}

template <bool Wide>
inline float SfzRegionPlayer::renderSampleOn(float gain, double frequencyOffset, double phaseOffset,
                                             double linearOffset)
{
    if (!playing_) {
        readInside_ = false;
        return 0.0f;
    }
    double r = position_ + phaseOffset * inverseSize_;
    // Self phase distortion shifts the read by the previous output after the warps, in table
    // units; the position itself is not moved.
    for (const SampleUnisonVoice::Warp& w : warps_)
        if (w.post == SampleUnisonVoice::kPostSelfPD)
            r += double(w.amount) * double(lastOutput_) * inverseSize_;
    lastRead_ = r;
    // The linear offset can slow the voice to a standstill but not turn it round; the frequency
    // offset is added after this limit.
    const double step = std::max(effectiveStep + linearOffset * inverseSize_, 0.0);
    const bool finished = advance(frequencyOffset * inverseSize_ + step);
    float s = readFirst<Wide>();
    s = warps_[0].apply(s, warps_[0].filter);
    s = warps_[1].apply(s, warps_[1].filter);
    // Stored before envelope and gain, so the feedback depth does not fall as the note fades.
    lastOutput_ = s;
    if (finished)
        finish();
    return s * effectiveLeft * envelopeOutput_ * gain;
}

// Must follow the first channel's call for the same sample, as it moves neither position nor
// envelope.
template <bool Warped, bool Wide>
inline float SfzRegionPlayer::renderSecondChannelOn(float gain)
{
    if (!readInside_)
        return 0.0f;
    float s = stereo_ ? readWith<Wide>(readers_[1], lastRead_) : lastFirst_;
    if constexpr (Warped) {
        s = warps_[0].apply(s, warps_[0].filterRight);
        s = warps_[1].apply(s, warps_[1].filterRight);
    }
    return s * effectiveRight * envelopeOutput_ * gain;
}

float SfzRegionPlayer::renderPlain()
{
    return renderPlainOn<false>();
}

float SfzRegionPlayer::renderSample(float gain, double frequencyOffset, double phaseOffset,
                                    double linearOffset)
{
    return renderSampleOn<false>(gain, frequencyOffset, phaseOffset, linearOffset);
}

template <bool Warped>
float SfzRegionPlayer::renderSecondChannel(float gain)
{
    return renderSecondChannelOn<Warped, false>(gain);
}

// The template bodies live in this source file, so both variants are instantiated here for callers
// elsewhere to link to.
template float SfzRegionPlayer::renderSecondChannel<false>(float);
template float SfzRegionPlayer::renderSecondChannel<true>(float);

#if defined(NORVA_READER_WIDE)
// Lets the compiler use AVX2 and FMA in the marked functions alone; callers must have checked that
// the processor has them.
#define NORVA_SFZ_WIDE __attribute__((target("avx2,fma")))
#else
#define NORVA_SFZ_WIDE
#endif

// Exists in builds without the wide reader too, where it runs the ordinary read, so callers need
// no condition of their own.
NORVA_SFZ_WIDE float SfzRegionPlayer::renderPlainAvx2()
{
#if defined(NORVA_READER_WIDE)
    return renderPlainOn<true>();
#else
    return renderPlainOn<false>();
#endif
}

NORVA_SFZ_WIDE float SfzRegionPlayer::renderSampleAvx2(float gain, double frequencyOffset, double phaseOffset,
                                                       double linearOffset)
{
#if defined(NORVA_READER_WIDE)
    return renderSampleOn<true>(gain, frequencyOffset, phaseOffset, linearOffset);
#else
    return renderSampleOn<false>(gain, frequencyOffset, phaseOffset, linearOffset);
#endif
}

template <bool Warped>
NORVA_SFZ_WIDE float SfzRegionPlayer::renderSecondChannelAvx2(float gain)
{
#if defined(NORVA_READER_WIDE)
    return renderSecondChannelOn<Warped, true>(gain);
#else
    return renderSecondChannelOn<Warped, false>(gain);
#endif
}

template float SfzRegionPlayer::renderSecondChannelAvx2<false>(float);
template float SfzRegionPlayer::renderSecondChannelAvx2<true>(float);
