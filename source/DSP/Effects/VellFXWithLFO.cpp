/*
 * Keeps one LFO phase in 0..1 for an effect to read, and saves and restores it with the module. A
 * free-running phase accumulates sample by sample, while a synced one is computed afresh from the
 * song position and so needs no history.
 */
#include "source/DSP/Effects/VellFXWithLFO.h"

#include <cmath>

namespace {
double frac(double x)
{
    return x - std::floor(x);
}
}  // namespace

void VellFXWithLFO::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    auto it = parent.find(jsonKey(omitIndex));
    if (it != parent.end() && it->is_object())
        (*it)["lfophasor"] = static_cast<float>(lfoPhase_);
}

bool VellFXWithLFO::fromJson(const nlohmann::json& parent)
{
    const bool result = VellModule::fromJson(parent);
    if (!result || owner != 0)
        return result;
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return result;
    const auto it = node.find("lfophasor");
    if (it != node.end() && it->is_number()) {
        const auto p = it->get<float>();
        // A phase just under 1 can round to 1.0f when saved; frac brings it back as 0.
        if (p >= 0.0f)
            lfoPhase_ = frac(p);
    }
    return result;
}

void VellFXWithLFO::advanceLFOPhase(float rate, float sync, float swing, float sampleRate,
                                    const FXProcessContext& context)
{
    // swing is not part of the cache because it picks the beat position below and leaves the
    // increment alone.
    if (sampleRate != cachedSampleRate_ || sync != cachedSync_ || rate != cachedRate_) {
        cachedSampleRate_ = sampleRate;
        cachedSync_ = sync;
        cachedRate_ = rate;
        if (rate == 0.0f) {
            lfoDivision_ = -1;
            lfoIncrement_ = 0.0;
        } else if (sync == 0.0f) {
            lfoDivision_ = 1;
            const double r2 = static_cast<double>(rate) * rate;
            // The rate in Hz is 20 * rate^4, so 0.5 gives 1.25 Hz.
            lfoIncrement_ = 20.0 * r2 * r2 / sampleRate;
        } else {
            const int n = static_cast<int>(rate * 30.0f + 0.5f);
            lfoDivision_ = n;
            // Every three steps double the speed, with 4/3 and 3/2 between: n = 0, 1, 2, 3 give 1,
            // 1.33, 1.5 and 2 cycles per 128 beats, and n = 30 gives 8 cycles per beat.
            const int k = static_cast<int>(static_cast<float>(n) * 0.33333334f + 0.5f);
            static constexpr double kSteps[3] = {1.0, 4.0 / 3.0, 0.75};
            lfoIncrement_ = std::ldexp(kSteps[n % 3], k) / 128.0;
        }
    }
    if (lfoDivision_ == -1)
        return;
    if (sync == 0.0f) {
        lfoPhase_ = frac(lfoPhase_ + lfoIncrement_);
        return;
    }
    const double beat = swing == 0.0f ? context.beatPosition : context.swungBeatPosition;
    lfoPhase_ = frac(std::fabs(beat) * lfoIncrement_);
}
