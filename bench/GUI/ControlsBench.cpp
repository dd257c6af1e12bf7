// The editor's controls at work: one step of a knob drag (the own linear drag against the
// toolkit's knob), and a frame of the MIDI output display with all 128 notes busy (one animation
// tick and a full draw), to set against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/vst3/hostmessage.h"
#include "source/Controller/MidiOutputDisplayData.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/Views/MidiOutputDisplay.h"
#include "source/GUI/Views/VellKnob.h"

#include <benchmark/benchmark.h>

using namespace vgui;

namespace {

class CountingListener : public IControlListener
{
public:
    void valueChanged(CControl*) override { ++changes; }
    int64_t changes = 0;
};

// Presses at the centre, then moves up and down by a pixel per step; each move changes the value.
template <class Knob>
void dragSteps(benchmark::State& state, Knob& knob, CountingListener& listener)
{
    CPoint where(20, 20);
    knob.onMouseDown(where, CButtonState(kLButton));
    int direction = -1;
    for (auto _ : state) {
        where.y += direction;
        direction = -direction;
        benchmark::DoNotOptimize(knob.onMouseMoved(where, CButtonState(kLButton)));
    }
    knob.onMouseUp(where, CButtonState(kLButton));
    state.counters["changes"] = static_cast<double>(listener.changes);
}

void BM_VellKnobDragStep(benchmark::State& state)
{
    CountingListener listener;
    auto knob = owned(new VellKnob(CRect(0, 0, 40, 40), nullptr, 1));
    knob->setListener(&listener);
    knob->setValue(0.5f);
    dragSteps(state, *knob, listener);
}
BENCHMARK(BM_VellKnobDragStep);

// The toolkit's knob, dragged in its own (circular) mode.
void BM_ToolkitKnobDragStep(benchmark::State& state)
{
    CountingListener listener;
    auto knob = owned(new CKnob(CRect(0, 0, 40, 40), &listener, 1));
    knob->setValue(0.5f);
    dragSteps(state, *knob, listener);
}
BENCHMARK(BM_ToolkitKnobDragStep);

void BM_MidiOutputFrame128Notes(benchmark::State& state)
{
    MidiOutputDisplayData data;
    auto display = owned(new MidiOutputDisplay(CRect(0, 0, 402, 122), nullptr, -1));
    display->setData(&data);
    auto message = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
    message->setMessageID("MidiOutputDisplayData");
    const auto play = [&](int32_t note, int32_t noteState) {
        message->getAttributes()->setInt("NoteNum", note);
        message->getAttributes()->setInt("State", noteState);
        data.notify(VstMessage(message.get()));
    };
    // Every note held, with bars along the whole width: notes toggle every 8 ticks.
    for (int tick = 0; tick < 400; ++tick) {
        if (tick % 8 == 0)
            for (int32_t note = 0; note < MidiOutputDisplayData::kNumNotes; ++note)
                play(note, (tick / 8) % 2 == 0 ? 1 : 0);
        data.animate();
    }
    for (int32_t note = 0; note < MidiOutputDisplayData::kNumNotes; ++note)
        play(note, 1);
    auto context = COffscreenContext::create(CPoint(402, 122), 1.);
    size_t events = 0;
    for (int32_t note = 0; note < MidiOutputDisplayData::kNumNotes; ++note)
        events += data.getEvents(note).size();
    for (auto _ : state) {
        data.animate();
        display->draw(context);
    }
    state.counters["rows"] = data.getRows();
    state.counters["events"] = static_cast<double>(events);
    display->setData(nullptr);
}
BENCHMARK(BM_MidiOutputFrame128Notes)->Unit(benchmark::kMillisecond);

}  // namespace
