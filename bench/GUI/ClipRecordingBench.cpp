// The clip player panel of the product's "ClipPlayerPanel" template on a controller connected to a
// processor, ending a take: the recording clip's 2,000 notes merged into the recorded slot as one
// undo step when the processor reports the end of the recording (kind 8), with the step's two
// copies (the slot as it was and the take) and the clip's load sent to the processor. The slot
// holds no notes, or 2,000 notes of its own (an overdub). To set against the 16.7 ms of a frame.
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"
#include "tests/support/LoopPageEditor.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/vst3/hostmessage.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Clips/ClipPlayerPageController.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace vgui;

namespace {

class TakeMergeRig
{
public:
    static constexpr int32_t kTakeNotes = 2000;
    static constexpr int32_t kSlot = 2;
    static constexpr int32_t kRecordEnded = 8;

    explicit TakeMergeRig(int32_t slotNotes)
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        ControllerMidiClip& slot = *controller->midiClipBank().clip(kSlot);
        for (int32_t i = 0; i < slotNotes; ++i)
            slot.insertNote(noteAt(i, 0.125), false);
        slot.setRegion(0.0, kTakeNotes * 0.25, 0.0, false, false);
        slot.sendClipLoadData(false, true);
        description_->parse(writeNorvaDescription());
        editor_ = vst3::IPtr<LoopPageEditor>::adopt(
            new LoopPageEditor(controller, description_, harness_.runLoop()));
        if (CView* view = description_->createView("ClipPlayerPanel", editor_.get()))
            harness_.add(view);
        page_ = dynamic_cast<ClipPlayerController*>(editor_->findOrMakeSubController("ClipPlayerController"));
        // The page takes the slot and its region as a recording starts.
        setUI(ClipPlayerController::kSelectedClipID, kSlot);
        setUI(ClipPlayerController::kRecordID, 1);
    }
    ~TakeMergeRig()
    {
        harness_.frame().removeAll();
        editor_ = {};
    }

    ClipPlayerController* page() const { return page_; }
    ControllerMidiClip& take() { return connected_.controller->recordingClip(); }
    ControllerMidiClip& slot() { return *connected_.controller->midiClipBank().clip(kSlot); }
    UndoManager& undo() { return connected_.controller->getUndoManager(); }

    // What the processor's record events left in the recording clip: a note every quarter beat.
    void recordTake()
    {
        for (int32_t i = 0; i < kTakeNotes; ++i)
            take().insertNote(noteAt(i, 0.0), false);
    }
    void reportEnd() { page_->notify(VstMessage(endMessage_.get())); }

private:
    static MidiNote noteAt(int32_t i, double shift)
    {
        MidiNote note;
        note.noteNum = 36 + (i * 5) % 48;
        note.timeStamp = i * 0.25 + shift;
        note.length = 0.1;
        note.attributes[0] = 0.8;
        return note;
    }
    void setUI(vst3::ParamID id, double plain)
    {
        if (vst3::Parameter* p = connected_.controller->getParameterObject(id))
            connected_.controller->setParamNormalized(id, p->toNormalized(plain));
    }
    static vst3::IPtr<vst3::HostMessage> makeEndMessage()
    {
        uint8_t bytes[48] = {};
        const int32_t kind = kRecordEnded, slot = kSlot;
        std::memcpy(bytes, &kind, 4);
        std::memcpy(bytes + 4, &slot, 4);
        auto message = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
        message->setMessageID("ClipPlayer");
        message->getAttributes()->setInt("ClipID", 12);
        message->getAttributes()->setBinary("ClipRecordEvent", bytes, sizeof bytes);
        return message;
    }

    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(560, 120)};
    SharedPointer<NorvaUIDescription> description_ = makeOwned<NorvaUIDescription>();
    vst3::IPtr<LoopPageEditor> editor_;
    ClipPlayerController* page_ = nullptr;
    vst3::IPtr<vst3::HostMessage> endMessage_ = makeEndMessage();
};

// One end of a take: notes settled, both copies made, the merge with its load sent, the step
// recorded and the recording clip emptied. The undo that gives the slot back is not timed.
void BM_ClipTakeMerge2000Notes(benchmark::State& state)
{
    TakeMergeRig rig(int32_t(state.range(0)));
    if (!rig.page()) {
        state.SkipWithError("no clip player page");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        rig.undo().clear();
        rig.recordTake();
        state.ResumeTiming();
        rig.reportEnd();
        state.PauseTiming();
        if (rig.undo().size() != 1 || !rig.take().noteList().empty()) {
            state.SkipWithError("the take was not merged as one step");
            break;
        }
        state.counters["slot_notes_after"] = double(rig.slot().noteList().size());
        rig.undo().undo();
        state.ResumeTiming();
    }
    frameShare(state);
}
BENCHMARK(BM_ClipTakeMerge2000Notes)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
