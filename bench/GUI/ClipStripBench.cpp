// The clip player's strip of the product's "ClipSlotStrip" template on a controller connected to a
// processing processor, its twelve clips of 2,000 notes each started in turn (each start takes over
// from the clip playing, so the last one plays): one animation tick of the twelve slots (play
// positions, play buttons, selection overlays), one drawing of the strip with its twelve clip
// overviews, and one after a frame of playing; each to set against the 16.7 ms of a 60 Hz frame.
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"
#include "tests/support/LoopPageEditor.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/GUI/Clips/MidiClipSlotController.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace vgui;

namespace {

class ClipStripRig
{
public:
    static constexpr int32_t kNotesPerClip = 2000;
    static constexpr int32_t kFrameSamples = 800;  // a 60 Hz frame at 48 kHz
    static constexpr vst3::ParamID kClipPlayerEnabledID = 10000000;

    ClipStripRig()
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        for (int32_t s = 0; s < 12; ++s) {
            ControllerMidiClip& clip = *controller->midiClipBank().clip(s);
            for (int32_t i = 0; i < kNotesPerClip; ++i) {
                MidiNote note;
                note.noteNum = 36 + (i * 7 + s) % 48;
                note.timeStamp = i * 0.25;
                note.length = 0.2;
                clip.insertNote(note, false);
            }
            clip.sendClipLoadData(false, true);
        }
        description_->parse(writeNorvaDescription());
        editor_ = vst3::IPtr<LoopPageEditor>::adopt(
            new LoopPageEditor(controller, description_, harness_.runLoop()));
        if (CView* view = description_->createView("ClipSlotStrip", editor_.get()))
            harness_.add(view);
        for (int32_t s = 0; s < 12; ++s)
            if (auto* slot = dynamic_cast<MidiClipSlotController*>(
                    editor_->findOrMakeSubController("ClipSlotController" + std::to_string(s))))
                slots_.push_back(slot);

        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kFrameSamples, 48000.0};
        connected_.dsp->setupProcessing(setup);
        connected_.dsp->setActive(true);
        connected_.dsp->setProcessing(true);
        vst3::ProcessContext& context = block_.context();
        context.state = vst3::ProcessContext::kPlaying | vst3::ProcessContext::kTempoValid |
                        vst3::ProcessContext::kProjectTimeMusicValid;
        context.tempo = 120.0;
        block_.data().processContext = &context;
        // The clip player switched on as its play buttons do, then every clip started.
        vst3::int32 index = 0;
        if (vst3::IParamValueQueue* queue =
                block_.inputChanges().addParameterData(kClipPlayerEnabledID, index))
            queue->addPoint(0, 1.0, index);
        advance();
        block_.inputChanges().clearQueue();
        for (MidiClipSlotController* slot : slots_)
            slot->sendClipStart();
        for (int i = 0; i < 30; ++i)
            advance();
    }
    ~ClipStripRig()
    {
        harness_.frame().removeAll();
        editor_ = {};
        connected_.dsp->setProcessing(false);
        connected_.dsp->setActive(false);
    }

    // One frame of the processor's time, and the controller's poll of what it published.
    void advance()
    {
        block_.beginBlock(kFrameSamples);
        connected_.dsp->process(block_.data());
        block_.context().projectTimeMusic += kFrameSamples / 48000.0 * 2.0;
        connected_.controller->messageSender().sendPollForMessages();
    }
    const std::vector<MidiClipSlotController*>& slots() const { return slots_; }
    testing::FrameHarness& harness() { return harness_; }
    // The play position the processor published for the last slot started, the one that plays.
    double position() const
    {
        const NorvaDSPSharedData* shared = connected_.controller->getDSPSharedData();
        return shared && shared->clipSlotPositions ? shared->clipSlotPositions[11].load() : -1.0;
    }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(672, 64)};
    SharedPointer<NorvaUIDescription> description_ = makeOwned<NorvaUIDescription>();
    vst3::IPtr<LoopPageEditor> editor_;
    std::vector<MidiClipSlotController*> slots_;
    vst3::HostProcessData block_{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, kFrameSamples};
};

// The twelve slots' tick after a frame of playing (the processor's frame is not timed).
void BM_ClipStripAnimateTwelveSlots(benchmark::State& state)
{
    ClipStripRig rig;
    if (rig.slots().size() != 12) {
        state.SkipWithError("no strip");
        return;
    }
    const double before = rig.position();
    for (auto _ : state) {
        state.PauseTiming();
        rig.advance();
        state.ResumeTiming();
        for (MidiClipSlotController* slot : rig.slots())
            slot->animate();
    }
    state.counters["beats_played"] = rig.position() - before;
    frameShare(state);
}
BENCHMARK(BM_ClipStripAnimateTwelveSlots)->Unit(benchmark::kMicrosecond);

// The whole strip drawn again: twelve overviews of 2,000 notes with their playheads.
void BM_ClipStripDrawTwelveOverviews(benchmark::State& state)
{
    ClipStripRig rig;
    for (auto _ : state) {
        rig.harness().frame().invalid();
        rig.harness().render();
    }
    frameShare(state);
}
BENCHMARK(BM_ClipStripDrawTwelveOverviews)->Unit(benchmark::kMicrosecond);

// The strip drawn after each frame of playing: the playheads move, the notes' images stay.
void BM_ClipStripDrawWhilePlaying(benchmark::State& state)
{
    ClipStripRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.advance();
        for (MidiClipSlotController* slot : rig.slots())
            slot->animate();
        state.ResumeTiming();
        rig.harness().frame().invalid();
        rig.harness().render();
    }
    frameShare(state);
}
BENCHMARK(BM_ClipStripDrawWhilePlaying)->Unit(benchmark::kMicrosecond);

}  // namespace
