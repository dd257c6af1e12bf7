/*
 * Runs one or two recirculating delay lines whose length follows the cutoff. updateCoefficients
 * designs the loop filter first, because its phase at the tuned frequency decides how long the
 * feedback delay has to be, and then derives feedback, output gain and decay time from the longest
 * loop. processBlock picks one compiled variant of run(), which calls tick() for each sample and
 * comb. The lines are allocated in prepareForRate only, so the delays asked for later have to fit
 * that length.
 */
#include "VellFilterComb.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSecondCombRatio = 1.5;
// The longest loop delay per 1/f: a high-pass or band-pass in the loop adds up to a quarter turn.
constexpr double kLongestDelayRatio = 1.3;
// Damping of the band-pass in the loop of the band types.
constexpr double kLoopBandDamping = 1.4;
}  // namespace

VellFilterComb::VellFilterComb(Structure structure, bool positive, Loop loop, int combs)
    : structure_(structure), sign_(positive ? 1.0f : -1.0f), loop_(loop), combs_(std::clamp(combs, 1, 2))
{
    // Inside a constructor the virtual call resolves to this class's own version. It gives the
    // lines a length for the default rate before any rate is set.
    prepareForRate(getSampleRate());
}

void VellFilterComb::prepareForRate(double rate)
{
    // The second comb is tuned a fifth above the first: its line needs two thirds of the length.
    for (int i = 0; i < combs_; ++i)
        comb_[i].line.allocate(rate / filters::kLowestDelayHz * kLongestDelayRatio /
                               (i == 0 ? 1.0 : kSecondCombRatio));
}

void VellFilterComb::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double damping = std::clamp(settings.var, 0.0, 1.0);
    // The same floor sizes the lines in prepareForRate; a lower cutoff would ask for a longer
    // delay than they hold.
    const double f0 = std::max(hz, filters::kLowestDelayHz);
    double longest = 0.0;
    double feedback = 1.0;
    for (int i = 0; i < combs_; ++i) {
        Comb& c = comb_[i];
        // The cap matters mostly for the second comb: at 48 kHz a cutoff of 20000 Hz would put it
        // at 30000 Hz, and it is held at 23520 Hz.
        const double f = std::min(f0 * (i == 0 ? 1.0 : kSecondCombRatio), 0.49 * rate);
        double phase = 0.0;
        switch (loop_) {
        case Loop::None:
            c.filter.design(filters::LoopFilterKind::None, f, damping, rate);
            break;
        case Loop::Low:
        case Loop::SoftLow:
            phase = c.filter.design(filters::LoopFilterKind::Low, f, damping, rate);
            break;
        case Loop::High:
            phase = c.filter.design(filters::LoopFilterKind::High, f, damping, rate);
            break;
        case Loop::LowHigh:
            phase = c.filter.design(filters::LoopFilterKind::LowHigh, f, damping, rate);
            break;
        case Loop::SoftBand: {
            // Centred from 8 f down to f as the damping rises; the loop's phase is the band's at f.
            c.filter.design(filters::LoopFilterKind::None, f, damping, rate);
            // Damping 0 puts the centre at 8 f, 0.5 at about 2.83 f and 1 at f, each limited to
            // 0.49 of the rate.
            const double centre = std::min(f * std::exp2(3.0 * (1.0 - damping)), 0.49 * rate);
            const double gc = filters::prewarpedGain(centre, rate);
            band_ = filters::SvfCoefficients::make(gc, kLoopBandDamping);
            const double w = filters::prewarpedGain(f, rate) / gc;
            // This is the phase of a second-order band-pass at w, the ratio of f to the centre. At
            // w = 1 the atan2 is a quarter turn and the phase is 0; below the centre the band
            // leads, approaching a quarter turn as w falls.
            phase = 0.5 * filters::kPi - std::atan2(kLoopBandDamping * w, 1.0 - w * w);
            break;
        }
        }
        // The lines are sized for every delay the knobs can ask for; reads clamp the rest.
        c.delay = static_cast<float>(std::max(rate / f, 2.0));
        // Corrected for the filter's phase so that the whole loop, not the delay alone, stays
        // tuned to f. The plain 1/f delay above serves the flanger's output tap.
        c.loopDelay = static_cast<float>(std::max(filters::compensatedDelay(f, rate, phase), 2.0));
        longest = std::max(longest, c.loopDelay / rate);
    }
    // Both combs share one feedback, worked out for the longest loop in seconds; the decay time
    // uses the same pair of values.
    feedback = filters::delayLoopFeedback(settings.resonance, longest);
    feedback_ = static_cast<float>(feedback);
    outGain_ = filters::loopPeakCompensation(feedback);
    decaySeconds_ = filters::loopDecaySeconds(feedback, longest);
}

template <bool flange, bool soft, bool band>
float VellFilterComb::tick(Comb& comb, float x) const
{
    // Reads come before the push, so both taps see the line as the previous sample left it.
    float fed = comb.filter.tick(comb.line.read(comb.loopDelay));
    if constexpr (band)
        fed = band_.k * comb.band.tick(fed, band_).band;
    if constexpr (soft)
        fed = filters::fastTanh(fed);
    float w = x + sign_ * feedback_ * fed;
    // Flushed before it enters the line, so tiny values do not keep circulating; flushTinyState
    // therefore leaves the lines alone.
    filters::flushTiny(w);
    float y = w;
    // With no feedback and the + sign, a sine at f meets a copy one period old and passes at full
    // level; with the - sign the two cancel.
    if constexpr (flange)
        y = 0.5f * (w + sign_ * comb.line.read(comb.delay));
    comb.line.push(w);
    return y;
}

template <bool flange, bool soft, bool band>
void VellFilterComb::run(float* buffer, int count)
{
    const float gain = outGain_;
    if (combs_ == 1) {
        for (int i = 0; i < count; ++i)
            buffer[i] = gain * tick<flange, soft, band>(comb_[0], buffer[i]);
    } else {
        // Both combs get the same input and their outputs are averaged, so the second comb does
        // not double the level.
        const float half = 0.5f * gain;
        for (int i = 0; i < count; ++i) {
            const float x = buffer[i];
            buffer[i] =
                half * (tick<flange, soft, band>(comb_[0], x) + tick<flange, soft, band>(comb_[1], x));
        }
    }
}

void VellFilterComb::processBlock(float* buffer, int count)
{
    const bool soft = loop_ == Loop::SoftLow || loop_ == Loop::SoftBand;
    const bool band = loop_ == Loop::SoftBand;
    // Structure is tested first, so the soft clip and the band-pass run in the feedback structure
    // only. The template flags settle these choices outside the sample loop.
    if (structure_ == Structure::Flange)
        run<true, false, false>(buffer, count);
    else if (band)
        run<false, true, true>(buffer, count);
    else if (soft)
        run<false, true, false>(buffer, count);
    else
        run<false, false, false>(buffer, count);
}

void VellFilterComb::resetState()
{
    for (Comb& c : comb_) {
        c.line.clear();
        c.filter.reset();
        c.band.reset();
    }
}

void VellFilterComb::flushTinyState()
{
    for (Comb& c : comb_) {
        c.filter.flush();
        c.band.flush();
    }
}
