// Ring modulators and sample-and-hold types, sample by sample, as the display renders them.
#include "FilterTestSupport.h"

#include "source/DSP/Filters/VellFilterRingMod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 80000.0;
constexpr double kPi = 3.14159265358979323846;

// One sine cycle of `length` samples and amplitude `amplitude` after `zeros` zeros.
std::vector<float> sineAfterZeros(int zeros, int length, float amplitude)
{
    std::vector<float> x(zeros + length, 0.0f);
    for (int i = 0; i < length; ++i)
        x[zeros + i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * i / length));
    return x;
}

// What the drive stage makes of the input at drive 0.
std::vector<float> driven(std::vector<float> x)
{
    applyDriveStage(x.data(), static_cast<int>(x.size()), 1.0f, 1.0f);
    return x;
}

std::vector<float> render(int type, double hz, double var, const std::vector<float>& input)
{
    std::unique_ptr<VellFilterBase> model = modelFor(knobsAt(type, hz, 0.0, var), kRate);
    model->process(std::vector<float>(777, 0.3f).data(), 777);  // state before the reset
    model->reset();
    std::vector<float> y = input;
    for (size_t done = 0; done < y.size(); done += 256)
        model->process(y.data() + done, static_cast<int>(std::min<size_t>(256, y.size() - done)));
    return y;
}

}  // namespace

// After a reset and 2,048 zeros, one sine cycle comes out multiplied by the carrier at f, whose
// phase counts from the reset.
TEST(FilterTimeDomainModels, RingModulatorsMultiplyByTheirCarrier)
{
    for (const int type : {76, 77})
        for (const double hz : {110.0, 1000.0, 7000.0})
            for (const double var : {0.0, 0.4}) {
                SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(hz) + " var " +
                             std::to_string(var));
                const std::vector<float> x = sineAfterZeros(2048, 800, 0.8f);
                const std::vector<float> y = render(type, hz, var, x);
                const std::vector<float> d = driven(x);
                const double increment = hz / kRate;
                for (size_t n = 0; n < x.size(); ++n) {
                    const double phase = n * increment;
                    const double carrier =
                        type == 76 ? std::sin(2.0 * kPi * phase) : VellFilterRingMod::triangleAt(phase);
                    ASSERT_NEAR(y[n], d[n] * ((1.0 - var) * carrier + var), 1.0e-4) << n;
                }
            }
}

// The stepped sample and hold takes a value every 1/f and holds it; the slewed one moves to each
// new value in a straight line over Var times the period.
TEST(FilterTimeDomainModels, SampleAndHoldStepsOrSlewsAtTheClock)
{
    const int period = 64;
    const double hz = kRate / period;
    const std::vector<float> x = sineAfterZeros(0, 1024, 0.5f);
    const std::vector<float> d = driven(x);
    const std::vector<float> stepped = render(78, hz, 0.0, x);
    for (int n = 0; n < 1024; ++n)
        ASSERT_EQ(stepped[n], d[n - n % period]) << n;

    for (const double var : {0.5, 1.0}) {
        const std::vector<float> slewed = render(79, hz, var, x);
        const int ramp = static_cast<int>(var * period);
        for (int clock = period; clock + period <= 1024; clock += period) {
            const float from = d[clock - period], to = d[clock];
            for (int i = 0; i < period; ++i) {
                const float expected = i < ramp ? from + (to - from) * (i + 1) / ramp : to;
                ASSERT_NEAR(slewed[clock + i], expected, 1.0e-5) << clock + i << " var " << var;
            }
        }
    }
}

// The display's renderings (a sine cycle after 2,048 zeros for the ring modulators, a 0.5 sine of
// 1,024 samples for the sample and hold types) give finite curves at any knob setting.
TEST(FilterTimeDomainModels, DisplayRenderingsAreFinite)
{
    for (const int type : {76, 77, 78, 79})
        for (const double pitch : {0.0, 0.5, kMaxCutoffPitch})
            for (const double var : {0.0, 0.5, 1.0}) {
                FilterSettings s;
                s.type = type;
                s.cutoff = pitch;
                s.var = var;
                s.resonance = 1.0;
                std::unique_ptr<VellFilterBase> model = modelFor(s, kRate);
                std::vector<float> y =
                    type <= 77 ? sineAfterZeros(2048, 1024, 1.0f) : sineAfterZeros(0, 1024, 0.5f);
                model->process(y.data(), static_cast<int>(y.size()));
                for (const float v : y)
                    ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f) << type;
            }
}
