// The arpeggiator's step grid drawn with every one of its 50 rows shown and 64 steps on each (the
// strum row's steps with their hatches, the others with their gate shading), against the 16.7 ms
// of a 60 Hz frame.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/PianoRoll/ArpStepGrid.h"
#include "source/GUI/PianoRoll/ArpStepGridController.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vgui;

namespace {

// Fills the arp clip and its parameters first, then builds the page from a one-view template, so
// the grid comes up on a controller that already holds its data. The benchmark then only has to
// invalidate and render.
class ArpStepGridFixture
{
public:
    static constexpr int32_t kSteps = 64;

    ArpStepGridFixture()
    {
        // Comes before the description creates any view, since the template names a view type of
        // the product's own.
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        // A pattern (shape 0) with a gate of 60 %.
        for (const auto& [index, plain] : {std::pair<int32_t, double>{0, 0.0}, {3, 60.0}})
            if (vst3::Parameter* parameter =
                    controller->getParameterObject(ArpNoteGridController::slotParamId(0, index)))
                controller->setParamNormalized(ArpNoteGridController::slotParamId(0, index),
                                               parameter->toNormalized(plain));
        ControllerArpClip& clip = *controller->arpClipBank().clip(0);
        // Both ends count: -26 to 23 is 50 rows, the grid height set below, and with 64 steps each
        // the clip gets 3,200 notes.
        for (int32_t row = -26; row <= 23; ++row)
            for (int32_t step = 0; step < kSteps; ++step) {
                MidiNote note;
                note.noteNum = row;
                // Steps are 0.25 apart, so step 63 starts at 15.75 and ends at 15.95, inside the
                // grid width of 16 set below.
                note.timeStamp = step * 0.25;
                note.length = 0.2;
                // Row -26 alternates strum types 1 and 2 from step to step; the other rows keep 0.
                note.strumType = row == -26 ? 1 + step % 2 : 0;
                clip.insertNote(note, false);
            }
        clip.sendClipLoadData(false, true);
        clip.setGridXOffset(0.0, true);
        clip.setGridWidth(16.0, true);
        clip.setGridYOffset(0.0);
        clip.setGridHeight(50.0);

        UIDescriptionBuilder builder;
        builder.tpl("Page", view("CViewContainer")
                                .size(800, 600)
                                .sub("ArpNoteGridController")
                                .add(view("ArpNoteGrid").at(0, 0).size(800, 600)));
        description_.parse(builder.write());
        // Runs inside createView below, when the template's sub-controller is asked for; that call
        // is what sets page_.
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new ArpNoteGridController(parent, controller, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        page_->animate();
    }
    // Takes the views out while the description, the page's parent and the controller still exist;
    // members are destroyed only after this body.
    ~ArpStepGridFixture() { harness_.frame().removeAll(); }

    ArpNoteGridController& page() { return *page_; }
    testing::FrameHarness& harness() { return harness_; }

private:
    // Declared first and so destroyed last, after the harness and description that the page was
    // given.
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(800, 600)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    ArpNoteGridController* page_ = nullptr;
};

void BM_ArpStepGridDraw50RowsBy64Steps(benchmark::State& state)
{
    // Built outside the loop, so filling the clip and creating the page are not timed.
    ArpStepGridFixture fixture;
    NoteGrid* grid = fixture.page().getGrid();
    for (auto _ : state) {
        // Marks the grid as needing a redraw, so each pass times a full draw, not an unchanged
        // frame.
        grid->invalid();
        fixture.harness().render();
    }
    frameShare(state);
}
BENCHMARK(BM_ArpStepGridDraw50RowsBy64Steps)->Unit(benchmark::kMillisecond);

}  // namespace
