// The product editor: opening "NorvaGUI" of the product's description with its overlays (against
// the 300 ms a musician would notice), the longest process call while the editor opens, switches
// pages and closes with eight notes sounding (against the call's steady cost), a page switch, an
// oscillator type switch and the wavetable editor's opening with the frame painted after them
// (against the 50 ms of a redraw a musician does not notice), hover help over a frame of about 300
// views (against the 4 ms between accepted mouse moves), and a skin bitmap from the cache against
// its load from disk.
#include "bench/GUI/ConnectedController.h"

#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ManualRunLoop.h"
#include "sdk/gui/testing/OffscreenPlatformFrame.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Pages/LayoutParams.h"
#include "source/GUI/Editor/EditorSkins.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace vgui;
namespace fs = std::filesystem;

namespace {

// The editor with its pages on a clock of the bench's own.
class BenchEditor : public NorvaEditor
{
public:
    BenchEditor(NorvaController* controller, SharedPointer<NorvaUIDescription> description)
        : NorvaEditor(controller, std::move(description))
    {}
    bool openOffscreen() { return open(nullptr, PlatformType::kOffscreen, nullptr); }
    void closeNow() { close(); }

protected:
    IRunLoopService* pageRunLoop() override { return &loop_; }

private:
    vgui::testing::ManualRunLoop loop_;
};

// A controller in a home whose presets folder is valid and holds a default skin with one bitmap.
struct EditorHome : ConnectedController
{
    EditorHome()
    {
        CFrame::registerPlatformFrameFactory(PlatformType::kOffscreen, [](IPlatformFrameCallback* cb,
                                                                          const CRect& size, void*,
                                                                          IPlatformFrameConfig*) {
            return SharedPointer<IPlatformFrame>(makeOwned<vgui::testing::OffscreenPlatformFrame>(cb, size));
        });
        presets = fs::path(getenv("HOME")) / "Norva Presets";
        for (const char* sub : {"Multisamples", "Presets", "Samples", "Skins/Default/1x", "System", "Tables"})
            fs::create_directories(presets / sub);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presets.string() + "/");
        Prefs::instance().setStringPref(Prefs::Text::DefaultSkin, "");
        vgui::testing::FrameHarness image({64., 64.});
        image.savePng((presets / "Skins/Default/1x/benchKnob.png").string());
    }

    SharedPointer<NorvaUIDescription> description(const std::string& text)
    {
        auto made = makeOwned<NorvaUIDescription>();
        made->parse(text);
        return made;
    }

    fs::path presets;
};

size_t viewsBelow(const CViewContainer& container)
{
    size_t count = 0;
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        CView* view = container.getView(i);
        ++count;
        if (auto* inner = view ? view->asViewContainer() : nullptr)
            count += viewsBelow(*inner);
    }
    return count;
}

void BM_EditorOpenNorvaGUI(benchmark::State& state)
{
    EditorHome home;
    const std::string text = writeNorvaDescription();
    auto editor =
        vst3::IPtr<BenchEditor>::adopt(new BenchEditor(home.controller.get(), home.description(text)));
    for (auto _ : state) {
        if (!editor->openOffscreen()) {
            state.SkipWithError("the editor did not open");
            break;
        }
        state.PauseTiming();
        if (editor->getTemplateName() != NorvaEditor::kMainTemplate) {
            state.SkipWithError("the editor opened another template");
            break;
        }
        state.counters["views"] = static_cast<double>(viewsBelow(*editor->getFrame()));
        editor->closeNow();
        state.ResumeTiming();
    }
    editor->closeNow();
}
BENCHMARK(BM_EditorOpenNorvaGUI)->Unit(benchmark::kMillisecond)->Iterations(10);

// The open editor's frame painted after a change: what the musician waits for after a click.
void paintFrame(BenchEditor& editor)
{
    if (auto* platform =
            dynamic_cast<vgui::testing::OffscreenPlatformFrame*>(editor.getFrame()->getPlatformFrame()))
        benchmark::DoNotOptimize(platform->render());
}

// The product editor opened offscreen in the home, or null (the bench then skips with an error).
vst3::IPtr<BenchEditor> openedEditor(EditorHome& home, benchmark::State& state)
{
    auto editor = vst3::IPtr<BenchEditor>::adopt(
        new BenchEditor(home.controller.get(), home.description(writeNorvaDescription())));
    if (editor->openOffscreen())
        return editor;
    state.SkipWithError("the editor did not open");
    return {};
}

// A switch of the upper page (one of five, in turn) and the frame painted after it.
void BM_EditorPageSwitch(benchmark::State& state)
{
    EditorHome home;
    auto editor = openedEditor(home, state);
    if (!editor)
        return;
    paintFrame(*editor);
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % 5;
        home.controller->setParamNormalized(layout::kUpperPageID, page / 5.0);
        paintFrame(*editor);
    }
    editor->closeNow();
}
BENCHMARK(BM_EditorPageSwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

// Oscillator A's type switched from wavetable to spectral, and the frame painted after it (the
// switch back is not timed).
void BM_EditorOscTypeSwitchToSpectral(benchmark::State& state)
{
    EditorHome home;
    auto editor = openedEditor(home, state);
    if (!editor)
        return;
    const vst3::ParamID type = home.controller->getParamIDFor("Oscillator", 0, 33);
    const auto setType = [&](int32_t kind) {
        home.controller->setParamNormalized(type, home.controller->plainParamToNormalized(type, kind));
        paintFrame(*editor);
    };
    setType(kOsc_WT);
    const size_t wavetableViews = viewsBelow(*editor->getFrame());
    for (auto _ : state) {
        setType(kOsc_Spectral);
        state.PauseTiming();
        state.counters["views_changed"] = viewsBelow(*editor->getFrame()) != wavetableViews ? 1. : 0.;
        setType(kOsc_WT);
        state.ResumeTiming();
    }
    editor->closeNow();
}
BENCHMARK(BM_EditorOscTypeSwitchToSpectral)->Unit(benchmark::kMillisecond)->Iterations(10);

// The wavetable editor opened from the synth page, and the frame painted after it (the way back
// is not timed).
void BM_EditorOpenWavetableEditor(benchmark::State& state)
{
    EditorHome home;
    auto editor = openedEditor(home, state);
    if (!editor)
        return;
    const auto showPage = [&](int32_t page) {
        home.controller->setParamNormalized(layout::kPageID, page / 3.0);
        paintFrame(*editor);
    };
    showPage(0);
    for (auto _ : state) {
        showPage(1);
        state.PauseTiming();
        showPage(0);
        state.ResumeTiming();
    }
    editor->closeNow();
}
BENCHMARK(BM_EditorOpenWavetableEditor)->Unit(benchmark::kMillisecond)->Iterations(10);

// The processor of an editor home playing eight held notes in blocks of 512 samples at 48 kHz,
// each process call timed.
class SoundingProcessor
{
public:
    static constexpr int32_t kBlock = 512;

    explicit SoundingProcessor(NorvaDSP& dsp) : dsp_(dsp), block_({}, {2}, kBlock)
    {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, 48000.0};
        dsp_.setupProcessing(setup);
        dsp_.setActive(true);
        dsp_.setProcessing(true);
        block_.beginBlock(kBlock);
        block_.inputEvents().clear();
        block_.inputChanges().clearQueue();
        for (int16_t n = 0; n < 8; ++n) {
            vst3::Event on;
            std::memset(&on, 0, sizeof on);
            on.type = vst3::Event::kNoteOnEvent;
            on.noteOn = {0, static_cast<int16_t>(48 + 3 * n), 0.0f, 0.8f, 0, n};
            block_.inputEvents().addEvent(on);
        }
        dsp_.process(block_.data());
    }
    ~SoundingProcessor()
    {
        dsp_.setProcessing(false);
        dsp_.setActive(false);
    }

    // The longest of `count` process calls, in milliseconds.
    double run(int32_t count)
    {
        double longest = 0.0;
        for (int32_t i = 0; i < count; ++i) {
            block_.beginBlock(kBlock);
            block_.inputEvents().clear();
            block_.inputChanges().clearQueue();
            const auto start = std::chrono::steady_clock::now();
            dsp_.process(block_.data());
            const auto end = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(end - start).count();
            steady_.push_back(ms);
            longest = std::max(longest, ms);
        }
        return longest;
    }
    // The median call so far, in milliseconds.
    double median()
    {
        std::vector<double> sorted = steady_;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        return sorted[sorted.size() / 2];
    }

private:
    NorvaDSP& dsp_;
    vst3::HostProcessData block_;
    std::vector<double> steady_;
};

// A fresh instance per repetition (the first opening is the one that cost most): eight notes
// sound, the editor opens, its pages switch and it closes, with process calls between each step.
void BM_EditorOpenWhileNotesSound(benchmark::State& state)
{
    const std::string text = writeNorvaDescription();
    double longest = 0.0;
    double steady = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        EditorHome home;
        SoundingProcessor audio(*home.dsp);
        audio.run(64);
        steady = std::max(steady, audio.median());
        auto editor =
            vst3::IPtr<BenchEditor>::adopt(new BenchEditor(home.controller.get(), home.description(text)));
        state.ResumeTiming();
        if (!editor->openOffscreen()) {
            state.SkipWithError("the editor did not open");
            break;
        }
        double worst = audio.run(16);
        for (const double upper : {1.0, 2.0, 3.0, 4.0, 5.0, 0.0}) {
            home.controller->setParamNormalized(layout::kUpperPageID, upper / 6.0);
            worst = std::max(worst, audio.run(4));
        }
        for (const double page : {1.0, 2.0, 3.0, 0.0}) {
            home.controller->setParamNormalized(layout::kPageID, page / 3.0);
            worst = std::max(worst, audio.run(4));
        }
        editor->closeNow();
        worst = std::max(worst, audio.run(16));
        longest = std::max(longest, worst);
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["steady_ms"] = steady;
    state.counters["longest_ms"] = longest;
    state.counters["longest_per_steady"] = steady > 0.0 ? longest / steady : 0.0;
}
BENCHMARK(BM_EditorOpenWhileNotesSound)->Unit(benchmark::kMillisecond)->Iterations(3);

// 300 help views in rows of 30; the mouse moves from one to the next, 4 ms apart.
void BM_EditorHoverOver300Views(benchmark::State& state)
{
    EditorHome home;
    UIDescriptionBuilder builder;
    auto main = view("CViewContainer").size(1190, 740);
    for (int i = 0; i < 300; ++i)
        main.add(view("HoverView").at(10 + (i % 30) * 39, 10 + (i / 30) * 72).size(35, 60));
    builder.tpl("Empty", view("CViewContainer").size(1190, 740)).tpl("NorvaGUI", std::move(main));
    auto editor = vst3::IPtr<BenchEditor>::adopt(
        new BenchEditor(home.controller.get(), home.description(builder.write())));
    if (!editor->openOffscreen()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    uint64_t ms = 1000;
    int i = 0;
    for (auto _ : state) {
        MouseMoveEvent move;
        move.timestamp = ms += NorvaEditor::kMouseMoveGapMs;
        move.mousePosition = CPoint(20 + (i % 30) * 39, 20 + ((i / 30) % 10) * 72);
        editor->getFrame()->platformOnEvent(move);
        ++i;
    }
    editor->closeNow();
}
BENCHMARK(BM_EditorHoverOver300Views)->Unit(benchmark::kMicrosecond);

void BM_SkinBitmapFromTheCache(benchmark::State& state)
{
    EditorHome home;
    const std::string folder = home.presets.string() + "/";
    editorskins::skinBitmap(folder, "Default", "benchKnob");
    for (auto _ : state)
        benchmark::DoNotOptimize(editorskins::skinBitmap(folder, "Default", "benchKnob"));
}
BENCHMARK(BM_SkinBitmapFromTheCache)->Unit(benchmark::kNanosecond);

// Each lookup is a skin of its own, so each loads the default skin's file (and looks for a 2x).
void BM_SkinBitmapLoad(benchmark::State& state)
{
    EditorHome home;
    const std::string folder = home.presets.string() + "/";
    int skin = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            editorskins::skinBitmap(folder, "Bench" + std::to_string(skin++), "benchKnob"));
}
BENCHMARK(BM_SkinBitmapLoad)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
