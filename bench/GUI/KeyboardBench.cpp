// The playing keyboard's frame: a drawing with every key down, and the 128 note-on and note-off
// reports of the processor handled by its page (each set against the 16.7 ms of a 60 Hz frame).
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/hostmessage.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/Keyboards/KeyboardController.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include "bench/GUI/BenchPageParent.h"
#include "bench/GUI/ConnectedController.h"
#include "bench/GUI/FrameShare.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vgui;

namespace {

// Builds a one-page view tree around a connected controller and keeps it alive for a benchmark.
// Members are destroyed in reverse order of declaration, so the controller connection, declared
// first, outlives the harness, the description and the page's parent.
class KeyboardFixture
{
public:
    KeyboardFixture()
    {
        registerNorvaViewCreators();
        NorvaController* controller = connected_.controller.get();
        UIDescriptionBuilder builder;
        builder.tpl("Page", view("CViewContainer")
                                .size(700, 60)
                                .sub("KeyboardController")
                                .add(view("PianoKeyboard")
                                         .at(0, 0)
                                         .size(646, 56)
                                         .attr("baseNote", "24")
                                         .attr("numKeys", "73")));
        description_.parse(builder.write());
        // This callback is the only place that sets page_, so the page exists only once the view
        // tree has been created with this parent. The description must be parsed before that.
        parent_ = std::make_unique<BenchPageParent>([this, controller](IController* parent) {
            page_ = new KeyboardController(parent, controller, &description_, &harness_.runLoop());
            return page_;
        });
        if (CView* root = description_.createView("Page", parent_.get()))
            harness_.add(root);
        // Needs page_ to be set already. The bitmap is 112 high, twice the keyboard's 56, which
        // gives room for two image rows.
        page_->getKeyboard()->setBackground(makeOwned<CBitmap>(105., 112.));
    }
    // Runs before any member is destroyed, so the views leave the frame while the page's parent,
    // the description and the controller still exist.
    ~KeyboardFixture() { harness_.frame().removeAll(); }

    KeyboardController& page() { return *page_; }
    testing::FrameHarness& harness() { return harness_; }

private:
    ConnectedController connected_;
    testing::FrameHarness harness_{CPoint(700, 60)};
    UIDescription description_;
    std::unique_ptr<BenchPageParent> parent_;
    // Not owned: the pointer is handed on to the caller of the callback, and the fixture never
    // deletes it.
    KeyboardController* page_ = nullptr;
};

// The keyboard drawn with all 73 keys down (every white key from the second image row).
void BM_PianoKeyboardDrawAllKeysDown(benchmark::State& state)
{
    KeyboardFixture fixture;
    PianoKeyboard* keyboard = fixture.page().getKeyboard();
    // Covers exactly the keys of the view: base note 24 plus 73 keys ends at 96. The states are
    // set once and not changed in the loop.
    for (int32_t note = 24; note <= 96; ++note)
        keyboard->setKeyState(note, 1);
    for (auto _ : state) {
        // Nothing about the keys changes between iterations, so the view is marked dirty each time
        // to ask for a new drawing.
        keyboard->invalid();
        fixture.harness().render();
    }
    // The counter is the time per iteration divided by 16.7 ms: an iteration of 1.67 ms shows as
    // 0.1.
    frameShare(state);
}
BENCHMARK(BM_PianoKeyboardDrawAllKeysDown)->Unit(benchmark::kMicrosecond);

// 128 "NoteToGUI" note-ons and their note-offs at once (each off starting its release timer).
void BM_PianoKeyboard128NoteToGUIPairs(benchmark::State& state)
{
    KeyboardFixture fixture;
    // Built before the loop so that creating messages and setting attributes is not timed; the
    // same pairs are sent again in every iteration.
    std::vector<std::pair<VstMessage, VstMessage>> messages;
    for (int64_t note = 0; note < 128; ++note) {
        auto on = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
        on->setMessageID("NoteToGUI");
        on->getAttributes()->setInt("NoteNum", note);
        on->getAttributes()->setInt("State", 1);
        auto off = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
        off->setMessageID("NoteToGUI");
        off->getAttributes()->setInt("NoteNum", note);
        off->getAttributes()->setInt("State", 0);
        messages.emplace_back(VstMessage(on.get()), VstMessage(off.get()));
    }
    for (auto _ : state) {
        // Each note is released before the next one starts, which makes 256 calls per iteration.
        // Of the 128 notes, 55 lie outside the view's keys 24 to 96.
        for (const auto& [on, off] : messages) {
            fixture.page().notify(on);
            fixture.page().notify(off);
        }
    }
    // One iteration is the whole set of pairs, so the share is for all 256 reports arriving within
    // one frame, not for a single note.
    frameShare(state);
}
BENCHMARK(BM_PianoKeyboard128NoteToGUIPairs)->Unit(benchmark::kMicrosecond);

}  // namespace
