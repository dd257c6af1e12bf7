// The pole-zero editor's frame: its response recomputed on a 600-pixel graph for a set of eight
// active sections, and a spectrum tick of the live overlay (two channels onto the graph). To set
// against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/IDialogNotifier.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/FX/PZEditorController.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/PZEditorGraph.h"

#include "bench/GUI/BenchPageParent.h"
#include "tests/GUI/PageAnswerForwarder.h"
#include "bench/GUI/ConnectedController.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vgui;

namespace {

class PZEditorFixture
{
public:
    PZEditorFixture()
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        UIDescriptionBuilder builder;
        builder.tpl("Page", view("CViewContainer")
                                .size(650, 350)
                                .sub("PZEditorController")
                                .add(view("VellTextLabel").at(0, 0).size(650, 26))
                                .add(view("PZEditorGraph").at(25, 30).size(600, 300)));
        description_.parse(builder.write());
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new PZEditorController(parent, controller, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        forwarder_.page = page_;
        controller->addEditor(&forwarder_);
        // Eight bells over the range, on voice filter 1's set A.
        VellFilterPZData set;
        for (int32_t s = 0; s < VellFilterPZData::kNumSections; ++s) {
            set.types[s] = VellFilterPZData::kBell;
            set.fp[s] = set.fz[s] = 0.05f + 0.11f * static_cast<float>(s);
            set.qp[s] = 0.6f;
            set.qz[s] = 0.35f;
        }
        PZEditorController::sendSet(&controller->messageSender(), "VoiceFilter", 0, 0, set);
        controller->setParamNormalized(PZEditorController::kVoiceOpenParam, 1.);
        for (int32_t k = 0; k < VellFilterPZData::kNumSets; ++k)
            controller->messageSender().sendPollForMessages();
    }
    ~PZEditorFixture()
    {
        connected_.controller->removeEditor(&forwarder_);
        harness_.frame().removeAll();
    }

    PZEditorController& page() { return *page_; }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(650, 350)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    PZEditorController* page_ = nullptr;
    PageAnswerForwarder forwarder_;
};

void pzFrameShare(benchmark::State& state)
{
    state.counters["frames_per_16.7ms"] = benchmark::Counter(
        16.7e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The response of eight sections on 600 points, after a change of the set.
void BM_PZEditorResponse600Points8Sections(benchmark::State& state)
{
    PZEditorFixture fixture;
    if (fixture.page().getSets()[0].types[0] != VellFilterPZData::kBell) {
        state.SkipWithError("the processor's answer did not arrive");
        return;
    }
    for (auto _ : state) {
        fixture.page().onParameterChanged(PZEditorController::kUIParamABCD, 0., nullptr);
        fixture.page().animate();
    }
    pzFrameShare(state);
}
BENCHMARK(BM_PZEditorResponse600Points8Sections)->Unit(benchmark::kMicrosecond);

// A tick with the spectrum overlay on and the response unchanged.
void BM_PZEditorSpectrumTick(benchmark::State& state)
{
    PZEditorFixture fixture;
    if (PZEditorGraph* graph = fixture.page().getGraph())
        graph->showSpectrum = true;
    fixture.page().animate();
    for (auto _ : state)
        fixture.page().animate();
    pzFrameShare(state);
}
BENCHMARK(BM_PZEditorSpectrumTick)->Unit(benchmark::kMicrosecond);

}  // namespace
