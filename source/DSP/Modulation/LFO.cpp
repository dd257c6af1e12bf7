/*
 * Produces the two outputs of one LFO, sample by sample or in runs. The mod sources forward to the
 * owning LFO, where process refreshes changed settings, performs a pending note start, waits out
 * the delay, moves the phase and finally has takeOutputs turn it into values. The phase moves
 * either by an increment or by following the song position. Both sources share one phase and one
 * pair of outputs, so only one of them may advance the LFO for a given step.
 */
#include "source/DSP/Modulation/LFO.h"

#include "source/Core/Math/TempoDivision.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/LFOLiveState.h"
#include "source/DSP/Modulation/LFOState.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Marks a value not read yet. It lies outside the 0..1 range of settings and differs from any
// increment, so the first comparison forces a refresh.
constexpr double kUnset = -1e300;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinIncrement = 0.00000000001;

// Each number is both an index into the live values and a bit in the 64-bit change mask, so it
// must stay below 64.
enum : int32_t
{
    kRate = 0,
    kSmooth = 1,
    kRise = 2,
    kDelay = 3,
    kPhase = 4,
    kMode = 5,
    kBeatSync = 6,
    kAnchored = 7,
    kDotted = 8,
    kTriplets = 9,
    kGridX = 10,
    kType = 13,
    kDirection = 14,
    kTimingScale = 15,
    kTimingScaleSnap = 16,
    kRate10x = 17,
    kSwing = 18,
    kPhaseSnap = 20,
};

constexpr uint64_t lfoParamBit(int32_t index)
{
    return uint64_t{1} << index;
}

// The plain value of a stepped 0..steps parameter.
int32_t steppedPlain(double x, int32_t steps)
{
    // Splits 0..1 into steps + 1 equal parts. With 2 steps, 0.5 gives 1.5 and so 1, while 1.0
    // gives 3 and needs the limit to become 2.
    return std::min(static_cast<int32_t>((steps + 1) * x), steps);
}

// The upper bound leaves headroom, so a counter still below its length can take another block's
// count without overflowing.
int32_t samplesOf(double samples)
{
    return static_cast<int32_t>(std::clamp(samples, 0.0, static_cast<double>(INT32_MAX / 4)));
}

void restartAttractor(ChaoticOscillator& osc)
{
    osc = ChaoticOscillator{0.01f, 0.0f, 1.0f, 1.0f, 0};
}

}  // namespace

// A count of 0 or a missing transport reads the latest output without moving anything.
float LFO::ModSource::process(int32_t count, const TransportState* transport)
{
    if (count > 0 && transport != nullptr)
        return owner->stepOnce(output, count, *transport);
    return owner->output(output);
}

int32_t LFO::ModSource::processRun(const RunPositions& run, float* out)
{
    return owner->processRun(output, run, out);
}

LFO::LFO() : rate_(kUnset)
{
    for (int32_t i = 0; i < 2; ++i) {
        sources_[i].owner = this;
        sources_[i].output = i;
    }
    restartAttractor(lorenz_);
    restartAttractor(roessler_);
    // The hold generator multiplies its state, so a state of 0 would stay 0 for good.
    holdRandom_.state[0] = holdRandom_.state[1] = 1;
    holdRandom_.cached = kUnset;
}

void LFO::bind(LFOState* module)
{
    module_ = module;
    live_.values = module != nullptr ? module->values.data() : nullptr;
    for (auto& s : sources_)
        s.setContext(module);
}

std::vector<PublisherEntry>& LFO::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    // The entry holds the address of live_ and a copy of the module pointer: bind first, and keep
    // this LFO in place while the list is in use.
    entries.push_back({&live_, module_});
    return entries;
}

double LFO::value(int32_t index) const
{
    if (live_.values == nullptr)
        return 0.0;
    const double v = live_.values[index];
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// When the position has jumped back before the reference, moves the reference back by whole
// periods, which keeps the phase. Reference 10, position 3 and period 4 give ceil(7 / 4) = 2
// periods and a reference of 2. A tiny or NaN period, or a negative result, gives 0.
void LFO::realignAnchor(double position, double period)
{
    if (!(reference_ > position))
        return;
    if (!(period > 0.01)) {
        reference_ = 0.0;
        return;
    }
    reference_ -= std::ceil((reference_ - position) / period) * period;
    if (reference_ < 0.0)
        reference_ = 0.0;
}

double LFO::swungOrStraight(const TransportState& transport) const
{
    return swing_ ? transport.swungPosition : transport.position;
}

// Unsnapped, the factor runs from 0.1 through 1 at the centre to 10. It multiplies the sample rate
// in updateRate, so a larger factor means a slower LFO. Snapped, the setting picks one of the
// steps 0 to 18.
double LFO::timingFactor() const
{
    const double x = value(kTimingScale);
    if (value(kTimingScaleSnap) < 0.5)
        return std::pow(100.0, x) / 10.0;
    return lfoTimingSnapFactor(static_cast<int32_t>(std::lround(18.0 * x)));
}

float LFO::stepOnce(int32_t which, int32_t count, const TransportState& transport)
{
    // The caller advances an LFO whose two outputs are both read through one of them only (the
    // matrix reads the other with a count of 0). The transport's sample counter moves once per
    // block, so it cannot tell the samples of a block apart.
    process(count, transport);
    return outputs_[which & 1];
}

float LFO::startPhase() const
{
    double p = value(kPhase);
    if (value(kPhaseSnap) >= 0.5) {
        // A phase of 0.3 on a grid of 4 becomes round(1.2) / 4 = 0.25; a grid of 0 leaves it
        // unsnapped.
        const int32_t grid = steppedPlain(value(kGridX), 32);
        if (grid != 0)
            p = std::round(grid * p) / grid;
    }
    return static_cast<float>(p);
}

// Derives the phase increment per sample and the delay and rise lengths in samples. noteStart and
// advanceFreely rely on the increment being positive and finite.
void LFO::updateRate(double tempo, double sampleRate)
{
    if (!(tempo > 0.0))
        tempo = 120.0;
    const double s = sampleRate * timingFactor_;
    const double r = value(kRate);
    if (!beatSync_) {
        // The fourth power gives fine control at the slow end: at a timing factor of 1, a setting
        // of 1 means 100 cycles per second and 0.5 means 6.25.
        double v = r * r * r * r;
        if (type_ >= kLorenz && module_ != nullptr && module_->n1Compatibility) {
            const double own = std::clamp(module_->values[kRate], 0.0, 1.0);
            const double d = r - own;
            // The live rate's offset from the module's own value is added on a warped scale. As
            // (own^0.8)^5 equals own^4, the result meets the normal law when the offset is 0.
            if (d != 0.0)
                v = std::pow(std::pow(own, 0.8) + d, 5.0);
        }
        increment_ = 100.0 * v / s;
        if (rate10x_)
            increment_ *= 10.0;
        delayLength_ = samplesOf(value(kDelay) * 4.0 * s);
        riseLength_ = samplesOf(value(kRise) * 4.0 * s);
    } else {
        const double q = syncDivisionFromNormalized(static_cast<float>(r), triplets_, dotted_);
        syncedDivision_ = q / timingFactor_;
        // Four times the division in cycles per beat, the same scale followPosition uses. At 120
        // BPM a division of 0.25 gives 2 cycles per second, one per beat.
        increment_ = tempo * (1.0 / 15.0) * q / s;
        const double bar = static_cast<double>(240.0f / static_cast<float>(tempo)) * s;
        const double delay = value(kDelay);
        const double rise = value(kRise);
        delayLength_ =
            delay > 0.022
                ? samplesOf(syncDivisionFromNormalized(static_cast<float>(delay), false, false) * bar)
                : 0;
        riseLength_ =
            rise > 0.022 ? samplesOf(syncDivisionFromNormalized(static_cast<float>(rise), false, false) * bar)
                         : 0;
    }
    // Written as a negation so that NaN also ends at the minimum; the hold period divides by this
    // value.
    if (!(increment_ >= kMinIncrement))
        increment_ = kMinIncrement;
}

void LFO::shapeAt(const LFOPlaybackShape& shape, double phase, float& o0, float& o1)
{
    if (type_ == kCurve) {
        o0 = LFOCurveData::valueAt(shape.curve, phase, curveHint_);
        o1 = 0.0f;
    } else {
        LFOPathData::pointAt(shape.path, phase, o0, o1);
    }
}

// Begins a note with the settings process has just refreshed. The held values come from the shape
// at the start phase; they are the output during the delay and the point the rise departs from.
void LFO::noteStart(const TransportState& transport)
{
    mode_ = steppedPlain(value(kMode), 2);
    direction_ = steppedPlain(value(kDirection), 2);
    startPhase_ = startPhase();
    const int32_t shapeType = steppedPlain(value(kType), 4);
    const LFOPlaybackShape* shape = playbackShape();
    held_[0] = held_[1] = 0.0f;
    if (shape != nullptr && shapeType == kCurve)
        held_[0] = LFOCurveData::valueAt(shape->curve, startPhase_, curveHint_);
    else if (shape != nullptr && shapeType == kPath)
        LFOPathData::pointAt(shape->path, startPhase_, held_[0], held_[1]);
    delayCounter_ = 0;
    riseCounter_ = 0;
    updateRate(transport.tempo, transport.sampleRate);
    finished_ = false;
    hasLoopback_ = shape != nullptr && shape->hasLoopback;
    // The reference sits slightly before the position so that a reversed shape with start phase 0
    // begins just under 1 instead of wrapping to 0.
    if (!keepReference_)
        reference_ = swungOrStraight(transport) - 0.00000000001;
    phase_ = startPhase_;
    sign_ = direction_ == 1 ? -1.0 : 1.0;
    const bool firstGen = module_ != nullptr && module_->n1Compatibility;
    // In mode 0 the phase comes from the clock, not from the note, so notes started at different
    // times land on the same cycle.
    if (mode_ == 0) {
        reference_ = 0.0;
        double p;
        if (beatSync_) {
            p = syncDivisionFromNormalized(static_cast<float>(value(kRate)), triplets_, dotted_) *
                swungOrStraight(transport) * 4.0;
        } else {
            p = (transport.playing && anchored_ ? transport.hostProjectTime : transport.sampleCounter) *
                increment_;
        }
        // Odd cycles run backwards when the direction alternates: p = 3.25 is in cycle 3, so the
        // sign turns negative and the phase becomes 1 - 0.25 = 0.75.
        if (direction_ == 2 && std::fmod(std::floor(p), 2.0) != 0.0)
            sign_ = -1.0;
        if (!firstGen) {
            // A free chaotic LFO catches up with the time since its last start.
            const int32_t chaosType = std::clamp(static_cast<int32_t>(value(kType) * 5.0), 0, 4);
            if (chaosType == kLorenz || chaosType == kRoessler) {
                ChaoticOscillator& osc = chaosType == kLorenz ? lorenz_ : roessler_;
                const double behind =
                    (transport.sampleCounter - lastStartPosition_ - static_cast<double>(osc.total)) *
                    increment_;
                // The catch-up is one step of at most 0.1, however long the gap was.
                const double step = std::isnan(behind) ? 0.0 : std::clamp(behind, 0.0, 0.1);
                if (chaosType == kLorenz)
                    advanceLorenz(osc, 1, step);
                else
                    advanceRoessler(osc, 1, step);
            }
        }
        phase_ = std::isfinite(p) ? p - std::floor(p) : 0.0;
        if (sign_ < 0.0)
            phase_ = std::max(1.0 - phase_, 0.00000000001);
    }
    // A reversed one-shot without a loop ends on reaching the start phase, so starting there would
    // finish it at once.
    if (mode_ == 2 && direction_ == 1)
        phase_ = 0.999;
    // Sets the smoother to the shape's first value; otherwise the note would glide in from the
    // previous outputs. The type is assigned first because shapeAt chooses by it.
    if (smoothCoefficient_ != 1.0f && !firstGen && shape != nullptr && shapeType <= kPath) {
        type_ = shapeType;
        shapeAt(*shape, phase_, outputs_[0], outputs_[1]);
    }
    // Outside mode 0 each note restarts the chaotic and random generators; in mode 0 they carry on
    // across notes.
    if (mode_ != 0) {
        restartAttractor(lorenz_);
        restartAttractor(roessler_);
        holdPosition_ = 0.0;
        holdCount_ = 0;
        const uint32_t seed = module_ != nullptr ? module_->nextRandom() : 1u;
        holdCurrent_ = holdPrevious_ = holdRandom_.seed(seed);
    }
    // Stored last, because the catch-up above needs the previous start.
    lastStartPosition_ = transport.sampleCounter;
}

void LFO::process(int32_t count, const TransportState& transport)
{
    if (count <= 0)
        return;
    // Only settings whose bit is set are read again. The mask is cleared further down even for a
    // finished LFO, so its settings stay current for the next start.
    uint64_t bits = live_.changedMask;
    if (rate_ == kUnset)
        bits = ~uint64_t{0};  // first step: read everything
    bool rateInputs = false;
    auto flag = [&](int32_t index, bool& target) {
        if ((bits & lfoParamBit(index)) != 0) {
            target = value(index) >= 0.5;
            rateInputs = true;
        }
    };
    flag(kBeatSync, beatSync_);
    flag(kAnchored, anchored_);
    flag(kDotted, dotted_);
    flag(kTriplets, triplets_);
    flag(kRate10x, rate10x_);
    flag(kSwing, swing_);
    if ((bits & lfoParamBit(kType)) != 0) {
        type_ = std::min(static_cast<int32_t>(5.0 * value(kType)), 4);
        rateInputs = true;
    }
    // Comes before updateRate and the smoothing, which both use the factor.
    if ((bits & (lfoParamBit(kTimingScale) | lfoParamBit(kTimingScaleSnap))) != 0) {
        timingFactor_ = timingFactor();
        rateInputs = true;
    }
    if ((bits & lfoParamBit(kRate)) != 0) {
        rate_ = value(kRate);
        rateInputs = true;
    }
    if (rateInputs || transport.tempoChanged)
        updateRate(transport.tempo, transport.sampleRate);
    if ((bits & lfoParamBit(kSmooth)) != 0) {
        const double s = value(kSmooth);
        smoothAmount_ = static_cast<float>(s);
        if (s == 0.0) {
            smoothCoefficient_ = 1.0f;
        } else {
            const double k =
                (1638.4 / (timingFactor_ * transport.sampleRate)) * ((1.0 - s) * (1.0 - s) + 0.001);
            // The fourth root makes four smoothing steps equal one step of size k: k = 0.3439
            // leaves 0.6561, whose root is 0.9, giving a coefficient of 0.1.
            smoothCoefficient_ = static_cast<float>(1.0 - std::pow(std::clamp(1.0 - k, 0.0, 1.0), 0.25));
        }
    }
    // The start waits until here so that it sees the new rate, timing and smoothing. Keeping the
    // old reference applies to one start only.
    if (startPending_) {
        startPending_ = false;
        noteStart(transport);
        keepReference_ = false;
    }
    live_.changedMask = 0;
    if (finished_ || module_ == nullptr)
        return;

    if (delayCounter_ < delayLength_) {
        delayCounter_ += count;
        if (delayCounter_ < delayLength_) {
            outputs_[0] = held_[0];
            outputs_[1] = held_[1];
            return;
        }
        // Synced movement counts from the end of the delay, and the step that completes the delay
        // already produces output.
        reference_ = swungOrStraight(transport);
    }

    // The old and new start phases go to advanceFreely, which adds their difference, so a change
    // of the setting shifts a running phase instead of restarting it.
    const double p0 = startPhase_;
    const double p1 = startPhase();
    startPhase_ = static_cast<float>(p1);
    const LFOPlaybackShape& shape = *playbackShape();
    if (type_ <= kPath) {
        if (runsFreely())
            advanceFreely(count, p0, p1, shape);
        else
            followPosition(swungOrStraight(transport), p1);
    }
    takeOutputs(count, shape);
}

int32_t LFO::processRun(int32_t which, const RunPositions& run, float* out)
{
    // process(1, transport) for each sample while nothing else it reads changes: no parameter
    // change, no start pending, past the delay.
    const int32_t count = run.count;
    // Returning 0 means no state has changed, so these samples can still be stepped through
    // process.
    if (count <= 0 || live_.changedMask != 0 || rate_ == kUnset || startPending_ || module_ == nullptr ||
        delayCounter_ < delayLength_)
        return 0;
    const double* const positions = swing_ ? run.swungPositions : run.positions;
    const double p = startPhase();
    // A changed start phase needs the shift that process applies. The comparison is in float
    // because the stored phase is one.
    if (static_cast<float>(p) != startPhase_)
        return 0;
    const LFOPlaybackShape& shape = *playbackShape();
    // A curve's first output past its rise, unsmoothed, that cannot finish in the run: every
    // phase first, then the curve along them.
    if (which == 0 && type_ == kCurve && !finished_ && riseCounter_ >= riseLength_ &&
        smoothCoefficient_ == 1.0f && !(runsFreely() && mode_ == 2) && count <= kMostRunPhases) {
        // Moving all phases first lets the curve be evaluated in a single call. Rise, smoothing
        // and finishing are ruled out above, so takeOutputs has nothing to add.
        std::array<double, kMostRunPhases> phases;
        const bool free = runsFreely();
        for (int32_t s = 0; s < count; ++s) {
            if (free)
                advanceFreely(1, p, p, shape);
            else
                followPosition(positions[s], p);
            phases[static_cast<size_t>(s)] = phase_;
        }
        LFOCurveData::valuesAt(shape.curve, phases.data(), count, out, curveHint_);
        // Leaves the outputs as stepping one sample at a time would, for later reads.
        outputs_[0] = out[count - 1];
        outputs_[1] = 0.0f;
        return count;
    }
    for (int32_t s = 0; s < count; ++s) {
        if (!finished_) {  // a finished one-shot holds its outputs
            // Types above kPath have no phase to move here; takeOutputs advances them itself.
            if (type_ > kPath)
                ;
            else if (runsFreely())
                advanceFreely(1, p, p, shape);
            else
                followPosition(positions[s], p);
            takeOutputs(1, shape);
        }
        out[s] = outputs_[which & 1];
    }
    return count;
}

void LFO::advanceFreely(int32_t count, double p0, double p1, const LFOPlaybackShape& shape)
{
    const double next = phase_ + sign_ * increment_ * count + p1 - p0;
    // Tests where the phase really goes, not the sign, since a change of the start phase can
    // outweigh the increment.
    if (next >= phase_) {
        if (next < 1.0) {
            phase_ = next;
        } else if (mode_ == 2 && direction_ != 2) {
            if (!hasLoopback_ || type_ == kPath) {
                finished_ = true;
                phase_ = 0.999;
            } else {
                // Jumps back by the loop's length: with a loop point of 0.6, a phase of 1.02
                // becomes 0.62. The minimum of 0.0078125 keeps a loop point at the very end from
                // giving a loop of no length.
                phase_ = next - std::max(1.0 - shape.loopbackX, 0.0078125);
            }
        } else {
            const double fraction = next - std::floor(next);
            // Alternating turns round at the top, so 1.1 becomes 0.9 going down; otherwise it
            // wraps to 0.1.
            if (direction_ == 2) {
                sign_ = -sign_;
                phase_ = 1.0 - fraction;
            } else {
                phase_ = fraction;
            }
        }
    } else if (mode_ != 2) {
        // At the bottom, -0.1 turns into 0.1 going up when alternating, or wraps to 0.9. The extra
        // floor covers steps of more than a cycle: -2.3 becomes -1.3, then 0.7.
        if (next > 0.0) {
            phase_ = next;
        } else if (direction_ == 2) {
            phase_ = -next;
            sign_ = -sign_;
        } else {
            phase_ = next + 1.0;
            if (phase_ < 0.0)
                phase_ -= std::floor(phase_);
        }
    } else if (!hasLoopback_ || type_ == kPath || direction_ == 2) {
        if (next <= p1) {
            phase_ = p1;
            finished_ = true;
        } else {
            phase_ = next;
        }
    } else {
        // A reversed loop re-enters near the end, less its overshoot: with a loop point of 0.6, a
        // phase of 0.59 becomes 0.989.
        phase_ = next <= shape.loopbackX ? 0.999 - (shape.loopbackX - next) : next;
    }
}

// Computes the phase from the position each time, so no error builds up and song jumps are
// followed. At 1.25 beats past the reference with a division of 0.25, d is 1.25: with start phase
// 0 that is 0.25 forwards and 0.75 reversed. Alternating also gives 0.75, because half of 1.25 has
// a fraction of at least 0.5, which marks a backward cycle.
inline void LFO::followPosition(double position, double p1)
{
    const double d = (position - reference_) * 4.0 * syncedDivision_;
    double p = p1 + d;
    if (direction_ == 1) {
        p = 1.0 - d + p1;
    } else if (direction_ == 2) {
        const double half = (p1 + d) / 2.0;
        if (half - std::floor(half) >= 0.5)
            p = 1.0 - d - p1;
    }
    phase_ = std::isfinite(p) ? std::fabs(p - std::floor(p)) : 0.0;
}

void LFO::takeOutputs(int32_t count, const LFOPlaybackShape& shape)
{
    float o0 = 0.0f;
    float o1 = 0.0f;
    switch (type_) {
    case kCurve:
    case kPath:
        shapeAt(shape, phase_, o0, o1);
        break;
    case kLorenz:
        o0 = advanceLorenz(lorenz_, count, increment_);
        o1 = std::clamp(lorenz_.z * 0.020068001f - 0.05f, 0.0f, 1.0f);
        break;
    case kRoessler:
        o0 = advanceRoessler(roessler_, count, increment_);
        o1 = std::clamp(roessler_.y * 0.028785f + 0.52f, 0.0f, 1.0f);
        break;
    default: {
        // The division is repeated only when the increment has changed.
        if (increment_ != holdRandom_.cached) {
            holdRandom_.cached = increment_;
            holdPeriod_ = 1.0 / increment_;
        }
        holdPosition_ += count;
        if (holdPosition_ >= holdPeriod_) {
            holdPosition_ -= holdPeriod_;
            holdPrevious_ = holdCurrent_;
            // The product needs 64 bits before the modulo. From state 1 the next is 48271, whose
            // low ten bits are 143, giving a value of 143 / 1024, about 0.14.
            const auto next = static_cast<uint32_t>(uint64_t{holdRandom_.state[0]} * 48271u % 2147483647u);
            holdRandom_.state[0] = holdRandom_.state[1] = next;
            holdCurrent_ = static_cast<float>(next & 1023u) / 1024.0f;
        }
        holdCount_ += count;
        // The smoothing amount is the share of the period spent easing from the previous value to
        // the current one along a half cosine. At an amount of 0 the glide is 0, the comparison
        // fails and the division is never reached.
        const double glide = holdPeriod_ * smoothAmount_;
        const double w = holdPosition_ < glide ? (1.0 - std::cos(kPi * holdPosition_ / glide)) / 2.0 : 1.0;
        o0 = static_cast<float>(holdPrevious_ + (holdCurrent_ - holdPrevious_) * w);
        break;
    }
    }

    if (riseLength_ > 0 && riseCounter_ < riseLength_) {
        riseCounter_ += count;
        if (riseCounter_ < riseLength_) {
            // The share of the held value falls from 1 to 0: after 25 of 100 samples it is 0.75,
            // so the output is a quarter of the way to the shape.
            const float f = 1.0f - static_cast<float>(riseCounter_) / static_cast<float>(riseLength_);
            o0 += (held_[0] - o0) * f;
            o1 += (held_[1] - o1) * f;
        }
    }

    // Types from kLorenz up skip this filter; the random type has already used the smoothing
    // amount for its glide.
    if (smoothCoefficient_ == 1.0f || type_ >= kLorenz) {
        outputs_[0] = o0;
        outputs_[1] = o1;
        return;
    }
    const float c = smoothCoefficient_;
    float out0 = outputs_[0];
    float out1 = outputs_[1];
    // One filter step per sample keeps the smoothing speed independent of the block size, although
    // the target is fixed for the whole count.
    for (int32_t i = 0; i < count; ++i) {
        out0 += (o0 - out0) * c;
        if (type_ == kPath)
            out1 += (o1 - out1) * c;
    }
    outputs_[0] = out0;
    outputs_[1] = out1;
}

// Evaluates the shape as it was the given number of samples earlier without moving the LFO, then
// takes one smoothing step from the passed value towards it. For types without a shape the passed
// value stays untouched.
void LFO::sampleDelayed(int32_t which, double delay, float& out) const
{
    const int32_t shapeType = steppedPlain(value(kType), 4);
    if (shapeType > kPath || module_ == nullptr)
        return;
    const LFOPlaybackShape& shape = *playbackShape();
    auto evaluate = [&](double phase) {
        phase -= std::floor(phase);
        if (shapeType == kCurve)
            return LFOCurveData::valueAt(shape.curve, phase);
        float x = 0.0f;
        float y = 0.0f;
        LFOPathData::pointAt(shape.path, phase, x, y);
        return which == 0 ? x : y;
    };
    float v = evaluate(phase_ - delay * increment_);
    if (riseLength_ > 0 && riseCounter_ < riseLength_) {
        const float g = evaluate(1.0 - delay * increment_);
        v = v + (1.0f - static_cast<float>(riseCounter_) / static_cast<float>(riseLength_)) * (g - v);
    }
    out = out + (v - out) * smoothCoefficient_;
}

void LFO::fillLiveState(LFOLiveState& out) const
{
    out.lorenz = lorenz_;
    out.roessler = roessler_;
    out.holdPosition = holdPosition_;
    out.holdLength = holdPeriod_;
    out.holdPrevious = holdPrevious_;
    out.holdRandomState = static_cast<int32_t>(holdRandom_.state[0]);
    out.holdTime = holdCount_;
    out.phase = phase_;
}

// An override wins over the module's shape. The result is null only when there is neither, which
// is why process and processRun check the module before dereferencing it.
const LFOPlaybackShape* LFO::playbackShape() const
{
    if (override_ != nullptr)
        return override_;
    return module_ != nullptr ? &module_->playback() : nullptr;
}

// Takes over the running state but keeps this LFO's own bindings. The assignment also copies the
// other's source owners, which would leave these sources driving the other LFO, so they are
// pointed back here.
void LFO::copyStateFrom(const LFO& other)
{
    const LivePublisher live = live_;
    LFOState* module = module_;
    const LFOPlaybackShape* shape = override_;
    *this = other;
    live_ = live;
    module_ = module;
    override_ = shape;
    for (int32_t i = 0; i < 2; ++i) {
        sources_[i].owner = this;
        sources_[i].output = i;
    }
}
