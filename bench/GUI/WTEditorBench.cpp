// The wavetable editor page at its animation tick with a set of 256 tables: after the processor
// changed the set, the tick rebuilds the thumbnail strip and analyses the current table; and one
// spectrum edit from the bars to the processor and back into the views. To set against the
// 16.7 ms of a 60 Hz frame.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/FX/QMEQMulti.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/WTEditor/WTEditorController.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace vgui;

namespace {

// Puts the wavetable page on a connected controller and processor, with the table set filled
// before the page exists. Each benchmark makes its own instance because both of them change the
// table data, and one run's edits must not become another's starting state.
class WTEditorFixture
{
public:
    WTEditorFixture()
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        std::vector<float> frames(size_t(WTEditorController::kMaxTables) * 2048);
        // Table t is a sine that advances 0.003 * (1 + t) radians per sample, so each table
        // differs from the others. For i = 2148, t is 1 and the sample index is 100, giving
        // sin(100 * 0.003 * 2) = sin(0.6), about 0.56.
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = float(std::sin(double(i % 2048) * 0.003 * double(1 + i / 2048)));
        table().table().replaceFrames(frames.data(), WTEditorController::kMaxTables);
        UIDescriptionBuilder builder;
        // The tag names tie the template's control-tag attributes to the page's parameter ids, so
        // each name here must match the one used by its view below.
        builder.tag("Bars", WTEditorController::idOf(WTEditorController::kUIParamWaveformFFTEdit))
            .tag("Phases", WTEditorController::idOf(WTEditorController::kUIParamWaveformFFTPhasesEdit))
            .tag("Wave", WTEditorController::idOf(WTEditorController::kUIParamWaveformEdit));
        builder.tpl("Page",
                    view("CViewContainer")
                        .size(1190, 652)
                        .sub("WTEditorController")
                        .add(view("QMEQMulti").at(79, 36).size(1032, 112).attr("control-tag", "Bars"))
                        .add(view("QMEQMulti")
                                 .at(79, 147)
                                 .size(1032, 49)
                                 .attr("control-tag", "Phases")
                                 .attr("isPhaseDisplay", true))
                        .add(view("WTDisplay2D").at(156, 209).size(878, 302).attr("control-tag", "Wave"))
                        .add(view("CScrollThumbContainer").at(2, 512).size(1186, 80)));
        description_.parse(builder.write());
        // Called back from createView(), which is why page_ is only usable after the view tree has
        // been made.
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new WTEditorController(parent, controller, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        // Runs one tick up front, so the page's first load of the tables is not counted in the
        // timed loops.
        page_->animate();
    }
    // Takes the views out of the frame while the page, the description and the controller are
    // still alive; the members themselves are only destroyed after this body.
    ~WTEditorFixture() { harness_.frame().removeAll(); }

    WTEditorController& page() { return *page_; }
    // Reaches into the processor's own state for oscillator 0, so a write through it bypasses the
    // controller and the page has to notice the change at its tick.
    WTOscState& table() { return *connected_.dsp->oscillator(0).wavetable(); }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(1190, 652)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    WTEditorController* page_ = nullptr;
};

void BM_WTEditorTickAfterTableSetChange(benchmark::State& state)
{
    WTEditorFixture fixture;
    std::vector<float> frame(2048, 0.f);
    for (auto _ : state) {
        // The table write is kept out of the timing, so the figure covers the tick alone.
        state.PauseTiming();
        // Flips the first sample between 0 and 0.5, so each write differs from the one before and
        // the tick has a real change to handle.
        frame[0] = frame[0] > 0.f ? 0.f : 0.5f;
        fixture.table().setFrame(1, frame.data());
        state.ResumeTiming();
        fixture.page().animate();
    }
    state.counters["thumbnails"] = double(fixture.page().thumbnails().size());
}
BENCHMARK(BM_WTEditorTickAfterTableSetChange)->Unit(benchmark::kMillisecond);

void BM_WTEditorSpectrumEditRoundTrip(benchmark::State& state)
{
    WTEditorFixture fixture;
    QMEQMulti* bars = fixture.page().getMagnitudeView();
    // A copy of the page's current bars, so an edit keeps their count and changes a single value.
    std::vector<float> values(bars->getValues().begin(), bars->getValues().end());
    for (auto _ : state) {
        // Alternates between 0.3 and 0.1 around the 0.2 threshold: a start of 0.05 gives 0.3, then
        // 0.1, then 0.3. No iteration repeats the previous value.
        values[4] = values[4] > 0.2f ? 0.1f : 0.3f;
        bars->setValues(values);
        // setValues() puts the numbers into the view and valueChanged() reports them to its
        // listener as a user's edit would; the tick after it brings the result back to the views.
        bars->valueChanged();
        fixture.page().animate();
    }
}
BENCHMARK(BM_WTEditorSpectrumEditRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
