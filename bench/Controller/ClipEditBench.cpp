// Edits of a large controller clip that reach a joined processor's copy, against the 16 ms frame.
#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vst3;

namespace {

// A controller and its processor joined as a host joins them; slot 0 holds `notes` notes.
struct JoinedClip
{
    explicit JoinedClip(int notes)
    {
        dsp->initialize(host->unknown());
        controller->initialize(host->unknown());
        link = std::make_unique<hosting::ProxyConnection>(static_cast<IConnectionPoint*>(controller.get()),
                                                          static_cast<IConnectionPoint*>(dsp.get()));
        ControllerMidiClip& clip = this->clip();
        for (int n = 0; n < notes; ++n) {
            MidiNote note;
            note.noteNum = 48 + n % 24;
            note.timeStamp = (n / 4) * 0.25;
            note.length = 0.25;
            clip.insertNote(note, false);
        }
        clip.sendClipLoadData(false, true);
    }
    ~JoinedClip()
    {
        link.reset();
        controller->terminate();
        dsp->terminate();
    }
    ControllerMidiClip& clip() { return *controller->midiClipBank().clip(0); }

    IPtr<hosting::HostApplication> host =
        IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Bench Host"));
    IPtr<NorvaDSP> dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    IPtr<NorvaController> controller = IPtr<NorvaController>::adopt(new NorvaController(false));
    std::unique_ptr<hosting::ProxyConnection> link;
};

// A note inserted in the middle of a 10,000-note clip and removed again, both sent and applied
// by the processor.
void BM_InsertAndRemoveNote(benchmark::State& state)
{
    JoinedClip joined(static_cast<int>(state.range(0)));
    ControllerMidiClip& clip = joined.clip();
    MidiNote note;
    note.noteNum = 90;
    note.timeStamp = clip.getContentEnd() / 2.0;
    for (auto _ : state) {
        const int64_t index = clip.insertNote(note, true);
        clip.removeNote(index, true);
    }
    state.SetLabel("insert + remove, ms against a 16 ms frame");
}
BENCHMARK(BM_InsertAndRemoveNote)->Arg(10000)->Unit(benchmark::kMillisecond);

// A note moved across a 10,000-note clip and back.
void BM_MoveNote(benchmark::State& state)
{
    JoinedClip joined(static_cast<int>(state.range(0)));
    ControllerMidiClip& clip = joined.clip();
    const double end = clip.getContentEnd();
    for (auto _ : state) {
        const auto note = clip.noteList().front();
        clip.moveNote(0, end - 1.0, 60);
        clip.moveNote(note->noteIndex, 0.0, 48);
    }
    state.SetLabel("move across + back, ms against a 16 ms frame");
}
BENCHMARK(BM_MoveNote)->Arg(10000)->Unit(benchmark::kMillisecond);

// Quantize of a selection of 5,000 notes that lie off the grid, recorded as one undo step; the
// undo that puts them back is not timed.
void BM_QuantizeSelection(benchmark::State& state)
{
    JoinedClip joined(static_cast<int>(state.range(0)));
    ControllerMidiClip& clip = joined.clip();
    for (size_t n = clip.noteList().size(); n-- > 0;)
        clip.moveNote(int64_t(n), clip.noteList()[n]->timeStamp + 0.05, clip.noteList()[n]->noteNum);
    ControllerContext& context = joined.controller->getControllerContext();
    UndoManager undo;
    for (auto _ : state) {
        clip.selectAllNotes();
        clip.performSelectedNotesAction(ControllerClipBase::SelectedNotesAction::Quantize, &undo, context);
        state.PauseTiming();
        undo.undo();
        state.ResumeTiming();
    }
    state.SetLabel("quantize, ms against a 16 ms frame");
}
BENCHMARK(BM_QuantizeSelection)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
