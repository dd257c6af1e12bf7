/*
 * Filters through a state-variable band-pass whose output, or that of two low-passes after it,
 * returns to the input through a tanh. updateCoefficients derives the damping, feedback and
 * hardness; processBlock works on local copies of the state and writes them back at the end of the
 * block.
 */
#include "VellFilterScream.h"

#include <algorithm>
#include <cmath>

VellFilterScream::VellFilterScream(Output output) : output_(output) {}

void VellFilterScream::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double g = filters::prewarpedGain(hz, rate);
    const double k = filters::resonantDamping(1.0, 0.5 * settings.resonance, hz);
    c_ = filters::SvfCoefficients::make(g, k);
    G_ = filters::TptOnePole::coefficient(g);
    // Feedback f turns the band's damping k into k (1 - f): held where the ring still decays at
    // the slowest rate allowed.
    const double ringLimit =
        1.0 - 2.0 * filters::kMinimumDecayRate / (k * 2.0 * filters::kPi * std::max(hz, 1.0));
    // A two-pole with damping k (1 - f) decays at that damping times half the angular cutoff;
    // solving this for the minimum rate gives ringLimit. A negative limit becomes no feedback.
    feedback_ = static_cast<float>(
        std::clamp(std::min(0.95 * std::clamp(settings.resonance, 0.0, 1.0), ringLimit), 0.0, 1.0));
    hardness_ = static_cast<float>(1.0 + 7.0 * std::clamp(settings.var, 0.0, 1.0));
    invHardness_ = 1.0f / hardness_;
}

void VellFilterScream::processBlock(float* buffer, int count)
{
    const filters::SvfCoefficients c = c_;
    const float G = G_, fb = feedback_, a = hardness_, ia = invHardness_;
    float last = last_;
    filters::TptSvf svf = svf_;
    filters::TptOnePole l0 = low_[0], l1 = low_[1];
    if (output_ == Output::Band) {
        for (int i = 0; i < count; ++i) {
            // tanh(a x) / a has slope 1 near zero and levels off near 1 / a, so a hardness of 8
            // limits the returning signal to about 0.125 before fb scales it. The value returned
            // is the previous sample's.
            const float u = buffer[i] + fb * filters::fastTanh(a * last) * ia;
            last = c.k * svf.tick(u, c).band;
            buffer[i] = last;
        }
    } else {
        const bool lowOut = output_ == Output::ThreeStageLow;
        for (int i = 0; i < count; ++i) {
            const float u = buffer[i] + fb * filters::fastTanh(a * last) * ia;
            const float band = c.k * svf.tick(u, c).band;
            // The loop closes after the second low-pass for both three-stage outputs; only the
            // point where the output is taken differs.
            last = l1.lowpass(l0.lowpass(band, G), G);
            buffer[i] = lowOut ? last : band;
        }
    }
    filters::flushTiny(last);
    last_ = last;
    svf_ = svf;
    low_[0] = l0;
    low_[1] = l1;
}

void VellFilterScream::resetState()
{
    svf_.reset();
    low_[0].reset();
    low_[1].reset();
    last_ = 0.0f;
}

void VellFilterScream::flushTinyState()
{
    svf_.flush();
    filters::flushTiny(low_[0].s);
    filters::flushTiny(low_[1].s);
}
