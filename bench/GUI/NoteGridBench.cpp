// The note grid of the clip player on a 10,000-note clip: one step of a drag that moves 1,000
// selected notes (to set against 2 ms a move) and one drawing of the grid (against the 16.7 ms of a
// 60 Hz frame).
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/PianoRoll/ClipPlayerNoteGridController.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vgui;

namespace {

class NoteGridFixture
{
public:
    static constexpr int32_t kNotes = 10000;
    static constexpr int32_t kSelected = 1000;

    NoteGridFixture()
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        ControllerMidiClip& clip = *controller->midiClipBank().clip(0);
        for (int32_t i = 0; i < kNotes; ++i) {
            MidiNote note;
            note.noteNum = 36 + i % 48;
            note.timeStamp = i * 0.25;
            note.length = 0.2;
            clip.insertNote(note, false);
        }
        clip.sendClipLoadData(false, true);
        clip.setGridXOffset(1000.0, true);
        clip.setGridWidth(16.0, true);
        for (int32_t i = 4000; i < 4000 + kSelected; ++i)
            clip.setNoteSelected(clip.noteList()[size_t(i)], true, false);

        UIDescriptionBuilder builder;
        builder.tpl("Page", view("CViewContainer")
                                .size(800, 400)
                                .sub("ClipPlayerNoteGridController")
                                .add(view("NoteGrid").at(0, 0).size(800, 400)));
        description_.parse(builder.write());
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new ClipPlayerNoteGridController(parent, controller, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        clip_ = &clip;
    }
    ~NoteGridFixture() { harness_.frame().removeAll(); }

    ClipPlayerNoteGridController& page() { return *page_; }
    ControllerMidiClip& clip() { return *clip_; }
    testing::FrameHarness& harness() { return harness_; }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(800, 400)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    ClipPlayerNoteGridController* page_ = nullptr;
    ControllerMidiClip* clip_ = nullptr;
};

// One step of a move drag: the 1,000 selected notes move by a grid step (back and forth), each
// move applied, announced, sent and its overlaps resolved.
void BM_NoteGridMoveStep1000Of10000(benchmark::State& state)
{
    NoteGridFixture fixture;
    auto anchor = fixture.clip().selectedNotes.front();
    fixture.page().beginGesture(NoteGrid::kMove);
    double delta = 0.0;
    for (auto _ : state) {
        delta = delta == 0.0 ? 0.25 : 0.0;
        fixture.page().moveSelectedNotes(delta, 0, 0, anchor);
    }
    fixture.page().endGesture(NoteGrid::kMove);
}
BENCHMARK(BM_NoteGridMoveStep1000Of10000)->Unit(benchmark::kMillisecond);

// The grid drawn again over 16 beats of the clip.
void BM_NoteGridDraw10000(benchmark::State& state)
{
    NoteGridFixture fixture;
    NoteGrid* grid = fixture.page().getGrid();
    for (auto _ : state) {
        grid->invalid();
        fixture.harness().render();
    }
    frameShare(state);
}
BENCHMARK(BM_NoteGridDraw10000)->Unit(benchmark::kMillisecond);

}  // namespace
