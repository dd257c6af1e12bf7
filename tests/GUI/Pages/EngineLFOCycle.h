// The sound of a curve or path LFO against its picture: an engine LFO on the processor's playback
// shape, restarted and stepped over one whole cycle, against the curve display's table or the
// figure the path view draws.
#pragma once

#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/GUI/Pages/LFOController.h"
#include "source/GUI/Views/LFODisplay.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/support/SteppedLFO.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace page_test {

// The processor's answer to a curve edit of LFO 1 ("LFOEdit" with "UpdateGraph"), and the page's
// next frame, which loads the processor's curve into the display.
inline void answerLFOCurveEdit(ConnectedProcessor& processor, LFOController& page)
{
    auto message = processor.fixture.message("LFOEdit");
    message->getAttributes()->setInt("LFOID", 0);
    message->getAttributes()->setInt("LFOType", 0);
    message->getAttributes()->setInt("UpdateGraph", 1);
    page.notify(VstMessage(message.get()));
    page.animate();
}

// One step of an engine LFO: its phase and its two outputs (a path's x and y, 0..1).
struct EngineStep
{
    double phase;
    float x;
    float y;
};

// An engine LFO of the type (0 curve, 1 path) over a playback shape, one cycle from phase 0 at a
// rate that lands on no grid position (about 1.64 cycles a second for a curve).
inline std::vector<EngineStep> engineCycle(const LFOPlaybackShape& shape, int32_t type)
{
    testsupport::SteppedLFO engine;
    engine.set(0, 0.53);
    engine.set(5, 0.5);  // mode: retrigger, from phase 0
    engine.set(6, 0.);   // no beat sync
    engine.set(13, type / 4.);
    engine.start();
    engine.lfo.setPlaybackOverride(&shape);
    std::vector<EngineStep> steps;
    double previous = -1.;
    for (int32_t n = 0; n < 200000; ++n) {
        const float x = engine.step();
        const double phase = engine.lfo.phase();
        if (phase < previous)
            break;  // one cycle done
        previous = phase;
        steps.push_back({phase, x, engine.lfo.output(1)});
    }
    return steps;
}

// The largest difference between the engine's output and the display's table entry at the
// engine's phase (the nearer of the two around it), over one cycle. With `modulated` the display's
// table has its point modulation applied and the engine plays `shape` (a voice's point-modulated
// copy); else the engine plays the processor's shape.
inline double engineDepartureFromDisplay(const LFOPlaybackShape& shape, LFODisplay& display, bool modulated)
{
    display.updateCurveTable(modulated);
    const double* table = display.getCurveTable();
    double worst = 0.;
    for (const EngineStep& step : engineCycle(shape, LFOController::kTypeCurve)) {
        // The entries on both sides of the phase: a vertical step lies between two of them.
        const auto below = std::clamp(static_cast<int32_t>(step.phase * (LFODisplay::kTableSize - 1)), 0,
                                      LFODisplay::kTableSize - 1);
        const int32_t above = std::min(below + 1, LFODisplay::kTableSize - 1);
        worst = std::max(worst, std::min(std::fabs(step.x - table[below]), std::fabs(step.x - table[above])));
    }
    return worst;
}

inline double engineDepartureFromDisplay(LFOState& processorLFO, LFODisplay& display)
{
    return engineDepartureFromDisplay(processorLFO.playback(), display, false);
}

}  // namespace page_test
