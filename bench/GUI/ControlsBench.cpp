// The editor's controls at work: one step of a knob drag (the own linear drag and the vector
// knob's against the toolkit's knob), frames of the value box (its text image kept and made
// again) and of the vector knob with its modulation ring, and a frame of the MIDI output display with all 128 notes busy (one animation
// tick and a full draw), to set against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/vst3/hostmessage.h"
#include "source/Controller/MidiOutputDisplayData.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/MidiOutputDisplay.h"
#include "source/GUI/Views/VectorControls.h"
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

// With detents and steps, so that each step runs the whole rule.
void BM_VectorKnobDragStep(benchmark::State& state)
{
    CountingListener listener;
    auto knob = owned(new VectorKnob(CRect(0, 0, 50, 50), nullptr, 1));
    knob->setListener(&listener);
    knob->setDetents({0.25f, 0.5f, 0.75f});
    knob->setValue(0.4f);
    dragSteps(state, *knob, listener);
}
BENCHMARK(BM_VectorKnobDragStep);

// A value box of 60 × 20 with rockers, the modulation line and the level tint; with
// state.range(0) the text changes every frame, so its image is made again.
void BM_BitmapTextParamDispFrame(benchmark::State& state)
{
    auto box = owned(new BitmapTextParamDisp(CRect(0, 0, 60, 20), nullptr));
    box->setStepRange(12);
    box->levelTint = true;
    box->setValue(0.6f);
    box->setModulationState(1);
    box->setModulationDisplay(0.5f, 1.f, true, false);
    auto context = COffscreenContext::create(CPoint(60, 20), 2.);
    const bool newText = state.range(0) != 0;
    int frame = 0;
    for (auto _ : state) {
        box->setDisplayText(newText ? std::to_string(frame++ % 1000) + " Hz" : "440 Hz");
        context->beginDraw();
        box->draw(context);
        context->endDraw();
    }
}
BENCHMARK(BM_BitmapTextParamDispFrame)->Arg(0)->Arg(1);

// A 36-pixel knob face from a 121-frame strip, the live dot and a clamped bipolar ring.
void BM_VectorKnobFrame(benchmark::State& state)
{
    auto knob = owned(new VectorKnob(CRect(0, 0, 50, 50), nullptr, 1));
    knob->setBackground(
        renderBitmapOffscreen({36., 36. * VectorKnob::kFaceFrames}, 1., [](CDrawContext& context) {
            context.setFillColor({90, 90, 90, 255});
            context.drawRect(CRect(0, 0, 36, 36. * VectorKnob::kFaceFrames), kDrawFilled);
        }));
    knob->setValue(0.7f);
    knob->setModulationDisplay(0.8f, 1.f, true, false);
    knob->setDisplayValue(0.75f);
    auto context = COffscreenContext::create(CPoint(50, 50), 2.);
    for (auto _ : state) {
        context->beginDraw();
        knob->draw(context);
        context->endDraw();
    }
}
BENCHMARK(BM_VectorKnobFrame);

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
