/*
 * Delays the input, feeds it to the one reverb engine selected by the type parameter, and mixes
 * the result with the dry signal. process() settles the type first, because enterType() sets type_
 * and voids caches that setEngineParameters() then relies on to choose and load the engine.
 * Parameters are read once per block; the frame loop only moves audio. The pre-delay lines and the
 * mixer are shared by all types.
 */
#include "source/DSP/Effects/VellReverb.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include <algorithm>
#include <cmath>

VellReverb::VellReverb(int32_t instance)
    : VellFX(fxReverbParamSpecs().data(), &FXReverbParamNames,
             static_cast<int32_t>(fxReverbParamSpecs().size()), "FXReverb", instance)
{
    setSampleRate(sampleRate_);
    mix_.setBaseCoefficient(MixSmoother::baseCoefficientAt(44100.0));
    clear();
}

void VellReverb::resetToDefaults(uint8_t writer)
{
    VellFX::resetToDefaults(writer);
    if (owner != 0)
        return;
    // The new times must be set before the snap, which makes the Hall take them at once.
    hall_.setDelayTimes(0.35);
    hall_.snapTimes();
}

void VellReverb::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    // Lines, engines and mixer must all learn the rate before the next block. The cached wet value
    // stays valid, as the gains do not depend on the rate.
    sampleRate_ = rate;
    plate_.setSampleRate(rate);
    hall_.setSampleRate(rate);
    mix_.resetForRate(rate);
    for (PreDelayLine& line : preDelays_)
        line.setSampleRate(rate);
    // The next block enters its type afresh and recomputes every coefficient.
    type_ = -1;
    // This value can match no real setting, so the delay is converted again at the new rate.
    lastPreDelay_ = -1e300;
}

void VellReverb::takeRingPages()
{
    nitrous_.takePages();
}

// Empties every engine, not just the running one, and leaves type_ and the parameter caches alone,
// so the next block carries on with the same settings.
void VellReverb::clear()
{
    plate_.clear();
    hall_.clear();
    basin_.clear();
    nitrous_.clear();
    vintage_.reset();
    for (PreDelayLine& line : preDelays_)
        line.clear();
}

// Leaves the pre-delay lines untouched, so input still waiting in them reaches the new engine.
void VellReverb::enterType(int32_t type)
{
    type_ = type;
    switch (type) {
    case kPlate:
        plate_.clear();
        // Forces setEngineParameters() to load the controls even if they equal those of the
        // Plate's last use.
        lastPlate_.fill(-1e300);
        break;
    case kHall:
        hall_.clear();
        hall_.invalidate();
        break;
    case kVintage:
        vintage_.reset();
        break;
    case kAbyss:
        nitrous_.clear();
        break;
    default:
        basin_.clear();
        break;
    }
}

int32_t VellReverb::tailSamples(double sampleRate) const
{
    // The engines at a fixed rate add their resamplers' delays.
    constexpr double kBridgeDelay = 2.0 * FixedRateBridge::kQueueCapacity;
    double route = 0.0;
    switch (type_) {
    case kPlate:
        route = plate_.longestRoute();
        break;
    case kHall:
        route = hall_.longestRoute();
        break;
    case kVintage:
        // This route is counted in samples at the engine's own rate, so it is scaled to the
        // caller's: at twice the engine's rate it spans twice as many samples. Plate, Hall and
        // Nitrous routes are used as they are.
        route = vintage_.longestRoute() * sampleRate / VintagePlate::kRate + kBridgeDelay;
        break;
    case kAbyss:
        route = nitrous_.longestRoute();
        break;
    default:
        route = basin_.longestRoute() * sampleRate / BasinEngine::kRate + kBridgeDelay;
        break;
    }
    const double preDelay = std::max(preDelays_[0].delaySamples(), preDelays_[1].delaySamples());
    return static_cast<int32_t>(std::ceil(preDelay + route));
}

void VellReverb::setEngineParameters(const double* params, double tempo)
{
    const auto p = [params](int32_t index) { return liveParam(params, index); };
    const double wet = p(kParamWet);
    if (wet != lastWet_) {
        lastWet_ = wet;
        MixSmoother::wetDryGains(wet, wetGain_, dryGain_);
    }
    const double preDelay = p(kParamPreDelay), sync = p(kParamPreDelayBeatSync);
    // A synced pre-delay follows the tempo too.
    if (preDelay != lastPreDelay_ || sync != lastPreDelaySync_ || (sync >= 0.5 && tempo != lastTempo_)) {
        // With sync off a tempo change is ignored and lastTempo_ may go stale. That does no harm,
        // because switching sync on changes the sync value and so triggers this update itself.
        lastPreDelay_ = preDelay;
        lastPreDelaySync_ = sync;
        lastTempo_ = tempo;
        for (PreDelayLine& line : preDelays_)
            line.setDelay(preDelay, sync, tempo);
    }
    switch (type_) {
    case kAbyss:
        // The same parameters mean different things to each engine. Here FreqC 0..1 becomes -1..1,
        // Size 0.5 becomes 0.35, and Mode picks one of five steps: 0.5 gives 2, while 1.0 would
        // give 5 and is held at 4.
        nitrous_.setParameters(
            2.0 * p(kParamFreqC) - 1.0, p(kParamSize) * p(kParamSize) + 0.1, p(kParamFeedback),
            p(kParamWidth), p(kParamDelay), p(kParamFreq), p(kParamFreqB),
            std::min(4, static_cast<int32_t>(std::floor(5.0 * p(kParamMode)))), sampleRate_);
        break;
    case kSpace:
        basin_.setParameters(p(kParamSize), p(kParamDelay), p(kParamFreq), p(kParamFeedback), p(kParamFreqB),
                             p(kParamWidth));
        break;
    case kVintage: {
        VintagePlate::Settings s;
        s.inputDiffusion1 = p(kParamFreqC);
        s.inputDiffusion2 = s.decayDiffusion1 = p(kParamMode);
        // Follows Size only between 0.1 and 0.35: a Size of 0.2 gives 0.35, smaller values stop at
        // 0.25 and larger ones at 0.5.
        s.decayDiffusion2 = std::clamp(p(kParamSize) + 0.15, 0.25, 0.5);
        s.decay = p(kParamSize);
        s.damping = p(kParamDelay);
        // The square gives finer control of slow rates: 0.5 yields 4, not 8.
        s.modRate = 16.0 * p(kParamFeedback) * p(kParamFeedback);
        s.modDepth = 16.0 * p(kParamWidth);
        s.tankScale = p(kParamVintageScale);
        s.inputScale = p(kParamVintageScaleB);
        s.lowCut = p(kParamFreq);
        s.highCut = p(kParamFreqB);
        vintage_.setSettings(s);
        break;
    }
    case kHall:
        hall_.setParameters(p(kParamSize), p(kParamDelay), p(kParamFreq), p(kParamFeedback), p(kParamFreqB),
                            p(kParamWidth));
        break;
    default: {
        const std::array<double, 5> values{p(kParamSize), p(kParamFreq), p(kParamFeedback), p(kParamFreqB),
                                           p(kParamWidth)};
        // A change in any one value reloads all five controls; otherwise the block skips the work.
        if (values != lastPlate_) {
            lastPlate_ = values;
            plate_.setControls(values[0], values[1], values[2], values[3], values[4]);
        }
        break;
    }
    }
}

void VellReverb::process(float* left, float* right, int32_t count, const double* params,
                         const FXProcessContext& context)
{
    const auto type =
        std::clamp(static_cast<int32_t>(toPlainValue(kParamType, liveParam(params, kParamType))), 0,
                   kNumReverbTypes - 1);
    if (type != type_)
        enterType(type);
    // A tempo below 1, or NaN, for which the comparison is false, becomes 1, so the synced
    // pre-delay never gets a zero or negative tempo.
    setEngineParameters(params, context.tempo >= 1.0 ? context.tempo : 1.0);
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    const double rate = sampleRate_;

    for (int32_t i = 0; i < count; ++i) {
        float l = preDelays_[0].process(left[i]);
        float r = preDelays_[1].process(right[i]);
        switch (type) {
        case kPlate:
            plate_.process(l, r);
            break;
        case kHall:
            hall_.process(l, r);
            break;
        case kVintage:
            vintage_.process(l, r, rate);
            break;
        case kAbyss:
            nitrous_.process(l, r);
            break;
        default:
            // This engine is mono: it gets the average of both channels and returns one signal for
            // both, so opposite inputs such as 1 and -1 cancel and add nothing to the wet part.
            l = r = basin_.process(0.5f * (l + r), rate);
            break;
        }
        // left[i] and right[i] still hold the input here, so the dry part is not pre-delayed.
        mix_.process(left[i], right[i], l, r, wetGain_, dryGain_, level);
    }
}
