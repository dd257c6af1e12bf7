// Cost of one envelope step and one LFO sample, the numbers a voice pays per modulation source
// (32 voices x 14 sources must fit one 48 kHz sample, 20.8 us, with room for the rest).
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/SkEnv.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Meets the listener that bind asks for with an empty callback, so no deallocation work enters the
// timing.
struct NoListener : VoiceDeallocateNotifier
{
    void checkDeallocate(int32_t) override {}
};

void envelopeStep(benchmark::State& state, bool pendingChange)
{
    EnvState module(1);
    NoListener listener;
    SkEnv env;
    // The assignment below hands env this array by pointer, so later writes to values[2] reach it
    // without another bind, and the array must stay alive while env steps.
    double values[13] = {0.5, 0.0, 0.5, 0.7, 0.5, 0.4, 0.6, 0.6, 0.0, 0.0, 0.5, 0.0, 0.0};
    env.bind(&module, &listener, 0);
    env.live().values = values;
    TransportState transport;
    transport.sampleRate = 48000.0;
    env.markAllChanged();
    env.restart();
    // The first step after restart, with every parameter marked changed, runs here so that the
    // loop times only later steps.
    env.step(transport);
    int i = 0;
    for (auto _ : state) {
        if (pendingChange) {
            // The first pass has i = 1 and writes 0.5, the second writes 0.51, and so on. Bit 2 of
            // the mask belongs to index 2 and is set again each pass.
            values[2] = (++i & 1) ? 0.5 : 0.51;  // decay time moves every sample
            env.live().changedMask |= 1u << 2;
        }
        env.step(transport);
        benchmark::DoNotOptimize(env.level());
    }
}

void lfoSample(benchmark::State& state, double type, int32_t curvePoints)
{
    auto module = std::make_unique<LFOState>(0);
    if (curvePoints > 2) {
        LFOCurveData& c = module->curve;
        // numPoints is one less than the points written: 3 points give numPoints 2 with x at 0,
        // 0.5 and 1.
        c.numPoints = curvePoints - 1;
        for (int32_t i = 0; i < curvePoints; ++i) {
            c.xVals[i] = static_cast<double>(i) / (curvePoints - 1);
            c.yVals[i] = (i % 2) ? 0.2 : 0.8;
            c.curveVals[i] = (i % 3) ? 0.3 : 0.5;
        }
    }
    module->path.numPoints = 8;
    for (int i = 0; i < 8; ++i) {
        module->path.xVals[i] = 0.1 * i;
        module->path.yVals[i] = (i % 2) ? 0.9 : 0.1;
        module->path.curveVals[i] = 0.7;
    }
    module->syncPlaybackCurve();
    module->setParamNormalized(13, type, 0);
    module->setParamNormalized(6, 0.0, 0);
    module->setParamNormalized(0, 0.8, 0);
    auto lfo = std::make_unique<LFO>();
    lfo->bind(module.get());
    // All 64 change bits are set, and the first process call that sees them lies inside the timed
    // loop.
    lfo->live().changedMask = ~uint64_t{0};
    TransportState transport;
    transport.sampleRate = 48000.0;
    for (auto _ : state) {
        transport.sampleCounter += 1.0;
        lfo->process(1, transport);
        benchmark::DoNotOptimize(lfo->output(0));
    }
}

}  // namespace

BENCHMARK_CAPTURE(envelopeStep, steady, false);
BENCHMARK_CAPTURE(envelopeStep, pending_change, true);
BENCHMARK_CAPTURE(lfoSample, curve_3_points, 0.0, 3);
BENCHMARK_CAPTURE(lfoSample, curve_480_points, 0.0, 480);
// A point count of 0 skips the curve fill, so this row and those below keep the curve the module
// was built with.
BENCHMARK_CAPTURE(lfoSample, path, 0.25, 0);
BENCHMARK_CAPTURE(lfoSample, lorenz, 0.5, 0);
BENCHMARK_CAPTURE(lfoSample, sample_and_hold, 1.0, 0);
