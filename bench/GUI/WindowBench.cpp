// The editor as a musician meets it: the built bundle's editor in plugview-host's window on the
// display (run it under `xvfb-run -a -s "-screen 0 2400x1536x24"`), clicked through XTEST, each
// action timed from the click until the window's pixels last changed before staying still for
// 0.7 s (a shared-memory grab of the window every 2 ms). Each session starts a fresh host (its
// start-up timed to the window's mapping, the first paint and the settled editor) and goes through
// a plain toggle (the reference, several times per session), the page switches, the wavetable
// editor's first and second opening, oscillator A's type to Spectral (first time) and back, four
// effects added to the first bus, the preset browser with a preset loaded from its list, a preset
// loaded from the header's menu and the zoom to 200 % and back. Each action's median is reported
// with its ratio to the toggle's median of the same bundle.
//
// Where to click is read from the same editor opened offscreen in this process, given the same
// clicks, so its pages, menus and lists stand where the window's do.
//
// NORVA_WINDOW_BENCH_SESSIONS (default 5) sets the number of sessions per bundle;
// NORVA_WINDOW_BENCH_BUNDLES lists bundles separated by ':' (default the tree's own), whose
// sessions alternate, so that two builds are compared in one run.
#include "bench/GUI/WindowScreen.h"

#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/testing/ManualRunLoop.h"
#include "sdk/gui/testing/OffscreenPlatformFrame.h"
#include "sdk/gui/views/CDataBrowser.h"
#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Pages/LayoutParams.h"
#include "tests/support/PlugViewHostProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/ViewWalk.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vgui;
namespace fs = std::filesystem;
using windowbench::Clock;
using windowbench::Settling;
using windowbench::WindowScreen;

namespace {

constexpr double kStillMs = 700.;
constexpr double kLimitMs = 15000.;
constexpr double kRestMs = 250.;
constexpr const char* kToggle = "plain toggle (LEGATO)";

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// --- The home both editors read ------------------------------------------------------------------

// A content folder made from the build tree's skin and content, two presets of its own and
// preferences that show no hover help (which would change the pixels under a resting pointer).
struct BenchHome
{
    BenchHome()
    {
        content = home.path() / "Documents" / "Norva Bench Presets";
        for (const char* sub : {"Multisamples", "Presets/User", "Samples", "Skins", "System", "Tables"})
            fs::create_directories(content / sub);
        fs::copy(NORVA_SKIN_DIR, content / "Skins" / "Default", fs::copy_options::recursive);
        fs::copy(NORVA_CONTENT_DIR, content, fs::copy_options::recursive | fs::copy_options::skip_existing);
        Prefs& prefs = Prefs::instance();
        prefs.setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
        prefs.setStringPref(Prefs::Text::DefaultSkin, "");
        prefs.setBool(Prefs::Bool::ShowHelpTips, false);
        prefs.setBool(Prefs::Bool::ShowValueTips, false);
        prefs.saveAndNotify();
    }
    testsupport::TempHome home;
    fs::path content;
};

// A processor and controller joined as a host joins them, in the bench's home.
struct Pair
{
    Pair()
        : host(vst3::IPtr<vst3::hosting::HostApplication>::adopt(
              new vst3::hosting::HostApplication("Norva Window Bench"))),
          dsp(vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false))),
          controller(vst3::IPtr<NorvaController>::adopt(new NorvaController(false)))
    {
        dsp->initialize(host->unknown());
        controller->initialize(host->unknown());
        link = std::make_unique<vst3::hosting::ProxyConnection>(
            static_cast<vst3::IConnectionPoint*>(controller.get()),
            static_cast<vst3::IConnectionPoint*>(dsp.get()));
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, 48000.0};
        dsp->setupProcessing(setup);
        dsp->setActive(true);
        dsp->setProcessing(true);
    }
    ~Pair()
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        link.reset();
        controller->terminate();
        dsp->terminate();
    }
    // A block of silence, as a host's audio plays while the editor is open (the editor covers
    // itself while the processor stands still).
    void processSilence()
    {
        block.beginBlock(kBlock);
        block.inputEvents().clear();
        block.inputChanges().clearQueue();
        static_cast<vst3::IAudioProcessor&>(*dsp).process(block.data());
    }
    void setPlain(vst3::ParamID id, double plain)
    {
        controller->setParamNormalized(id, controller->plainParamToNormalized(id, plain));
    }

    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<NorvaDSP> dsp;
    vst3::IPtr<NorvaController> controller;
    std::unique_ptr<vst3::hosting::ProxyConnection> link;
    static constexpr int32_t kBlock = 480;
    vst3::HostProcessData block{{}, {2}, kBlock};
};

// Two presets that differ from the init sound in what the oscillator page shows.
void writeBenchPresets(const fs::path& user)
{
    Pair pair;
    const vst3::ParamID pan = pair.controller->getParamIDFor("Oscillator", 0, 2);
    const vst3::ParamID octave = pair.controller->getParamIDFor("Oscillator", 0, 3);
    pair.setPlain(pan, 30.);
    pair.setPlain(octave, 1.);
    pair.controller->savePresetFile((user / "Bench A.NorvaPreset").string().c_str());
    pair.setPlain(pan, -30.);
    pair.setPlain(octave, -1.);
    pair.controller->savePresetFile((user / "Bench B.NorvaPreset").string().c_str());
}

// --- The editor offscreen, given the window's clicks ---------------------------------------------

class MapEditor : public NorvaEditor
{
public:
    MapEditor(Pair& pair, SharedPointer<NorvaUIDescription> description)
        : NorvaEditor(pair.controller.get(), std::move(description)), pair_(pair)
    {}
    bool openOffscreen() { return open(nullptr, PlatformType::kOffscreen, nullptr); }
    void closeNow() { close(); }
    void runFor(uint64_t ms)
    {
        for (uint64_t t = 0; t < ms; t += 10) {
            pair_.processSilence();
            loop_.advance(10);
        }
    }

protected:
    IRunLoopService* pageRunLoop() override { return &loop_; }

private:
    Pair& pair_;
    vgui::testing::ManualRunLoop loop_;
};

using testsupport::forEachView;
using testsupport::shown;

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The editor of a fresh instance opened offscreen: where its controls and menu entries lie, in
// the frame's coordinates, and the clicks the window gets, given to it too.
class EditorMap
{
public:
    EditorMap()
    {
        CFrame::registerPlatformFrameFactory(PlatformType::kOffscreen, [](IPlatformFrameCallback* cb,
                                                                          const CRect& size, void*,
                                                                          IPlatformFrameConfig*) {
            return SharedPointer<IPlatformFrame>(makeOwned<vgui::testing::OffscreenPlatformFrame>(cb, size));
        });
        description_ = makeOwned<NorvaUIDescription>();
        description_->parse(writeNorvaDescription());
        editor_ = vst3::IPtr<MapEditor>::adopt(new MapEditor(pair_, description_));
        opened_ = editor_->openOffscreen();
        if (opened_)
            editor_->runFor(300);
    }
    ~EditorMap()
    {
        if (opened_)
            editor_->closeNow();
        editor_.reset();
    }
    bool ok() const { return opened_; }
    CFrame& frame() { return *editor_->getFrame(); }
    double zoom() { return frame().getZoom(); }
    NorvaController& controller() { return *pair_.controller; }
    // A parameter set as the window's click set it, where the offscreen click did not.
    void follow(vst3::ParamID id, double plain)
    {
        pair_.setPlain(id, plain);
        editor_->runFor(200);
    }

    // The first shown control of a parameter, or of a tag of the description.
    CControl* control(vst3::ParamID id)
    {
        return firstControl([&](CControl& c) { return VellVST3Editor::parameterIdOf(c) == id; });
    }
    CControl* control(const char* tagName)
    {
        const int32_t tag = description_->getTagForName(tagName);
        return firstControl([&](CControl& c) { return c.getTag() == tag; });
    }
    static CPoint middleOf(CView& view)
    {
        CPoint middle = view.getViewSize().getCenter();
        view.getParentView()->localToFrame(middle);
        return middle;
    }
    static CPoint cellOf(CControl& grid, int32_t cell, int32_t cells)
    {
        const CRect r = grid.getViewSize();
        CPoint at(r.left + r.getWidth() * (cell + 0.5) / cells, r.getCenter().y);
        grid.getParentView()->localToFrame(at);
        return at;
    }
    MenuPopupView* openMenu() { return dynamic_cast<MenuPopupView*>(frame().getModalView()); }
    // The middle of an open menu's entry whose title holds `title` at a level, or false.
    bool entry(size_t level, const std::string& title, CPoint& at)
    {
        MenuPopupView* menu = openMenu();
        if (!menu || level >= menu->getNumLevels())
            return false;
        COptionMenu* items = menu->getLevelMenu(level);
        std::string titles;
        for (int32_t i = 0; i < items->getNbEntries(); ++i) {
            const std::string text = items->getEntry(i)->getTitle();
            if (lowered(text).find(lowered(title)) != std::string::npos &&
                items->getEntry(i)->isSelectable()) {
                at = menu->getItemRect(level, i).getCenter();
                return true;
            }
            titles += " \"" + text + "\"";
        }
        std::fprintf(stderr, "window bench: no \"%s\" among%s\n", title.c_str(), titles.c_str());
        return false;
    }
    // The middle of a row of the first shown list.
    bool listRow(int32_t row, CPoint& at)
    {
        CDataBrowser* list = nullptr;
        forEachView(frame(), [&](CView& v) {
            if (!list && shown(v))
                list = dynamic_cast<CDataBrowser*>(&v);
        });
        if (!list)
            return false;
        const CRect cell = list->getCellBounds(CDataBrowser::Cell{row, 0});
        if (cell.isEmpty()) {
            std::fprintf(stderr, "window bench: the offscreen list has no row %d\n", row);
            return false;
        }
        at = cell.getCenter();
        list->localToFrame(at);
        return true;
    }
    void click(CPoint where)
    {
        // Far apart in time: no two clicks make a double click.
        clockMs_ += 5000;
        MouseDownEvent down;
        down.timestamp = clockMs_;
        down.mousePosition = where;
        down.buttonState = MouseEventButtonState(MouseButton::Left);
        frame().platformOnEvent(down);
        MouseUpEvent up;
        up.timestamp = clockMs_ + 50;
        up.mousePosition = where;
        up.buttonState = down.buttonState;
        frame().platformOnEvent(up);
        editor_->runFor(200);
    }

private:
    CControl* firstControl(const std::function<bool(CControl&)>& matches)
    {
        CControl* found = nullptr;
        forEachView(frame(), [&](CView& v) {
            auto* c = dynamic_cast<CControl*>(&v);
            if (!found && c && shown(*c) && matches(*c))
                found = c;
        });
        return found;
    }

    Pair pair_;
    uint64_t clockMs_ = 1000;
    SharedPointer<NorvaUIDescription> description_;
    vst3::IPtr<MapEditor> editor_;
    bool opened_ = false;
};

// --- One session ---------------------------------------------------------------------------------

using Samples = std::map<std::string, std::vector<double>>;

class Session
{
public:
    Session(WindowScreen& screen, Samples& samples, std::vector<std::string>& order)
        : screen_(screen), samples_(samples), order_(order)
    {}

    bool run(const std::string& bundle, const fs::path& log)
    {
        if (!map_.ok()) {
            std::fprintf(stderr, "window bench: the offscreen editor did not open\n");
            return false;
        }
        screen_.watchMaps();
        const Clock::time_point start = Clock::now();
        testsupport::PlugViewHostProcess host(NORVA_PLUGVIEW_HOST, bundle, log);
        Clock::time_point mapped;
        window_ = screen_.nextMappedWindow(start + std::chrono::seconds(60), mapped);
        if (!host.ok() || !window_) {
            std::fprintf(stderr, "window bench: the host's window did not map (%s)\n", log.c_str());
            return false;
        }
        const Settling opening = screen_.settle(window_, mapped, {}, 1500., 60000.);
        record("start-up: start to window mapped", msBetween(start, mapped));
        record("start-up: mapped to first paint", opening.changed ? opening.firstChangeMs : NAN);
        record("start-up: start to settled",
               opening.still ? msBetween(start, mapped) + opening.lastChangeMs : NAN);
        screen_.originOf(window_, originX_, originY_);

        const vst3::ParamID legato = map_.controller().getParamIDFor("Global", 0, 11);
        const auto toggle = [&] { clickControl(kToggle, map_.control(legato)); };
        toggle();
        pages();
        toggle();
        wavetableEditor();
        spectral();
        toggle();
        effects();
        toggle();
        presets();
        toggle();
        zoom();
        return true;
    }

private:
    void record(const std::string& action, double ms)
    {
        if (!samples_.count(action))
            order_.push_back(action);
        samples_[action].push_back(ms);
    }
    void moveTo(CPoint at)
    {
        const double zoom = map_.zoom();
        screen_.moveTo(originX_ + int(std::lround(at.x * zoom)), originY_ + int(std::lround(at.y * zoom)));
    }
    // The pointer moved to a point and the window left until it is still (hover looks), untimed.
    void rest(CPoint at)
    {
        moveTo(at);
        screen_.settle(window_, Clock::now(), screen_.grab(window_), kRestMs, 3000.);
    }
    // A click on a point in the window and on the map; with an action's name, timed until the
    // window is still.
    void clickAt(CPoint at, const char* action)
    {
        rest(at);
        std::vector<uint32_t> before = screen_.grab(window_);
        const Clock::time_point clicked = Clock::now();
        screen_.click();
        const Settling settled = screen_.settle(window_, clicked, std::move(before),
                                                action ? kStillMs : kRestMs, action ? kLimitMs : 3000.);
        if (action && !(settled.changed && settled.still))
            std::fprintf(stderr, "window bench: \"%s\" %s (last change at %.0f ms)\n", action,
                         settled.changed ? "did not settle" : "changed nothing", settled.lastChangeMs);
        if (action)
            record(action, settled.changed && settled.still ? settled.lastChangeMs : NAN);
        map_.click(at);
    }
    void clickControl(const char* action, CControl* control)
    {
        if (!control && !action)
            return;
        if (!control) {
            std::fprintf(stderr, "window bench: no control for \"%s\" (page %g)\n", action,
                         map_.controller().getParamNormalized(layout::kPageID));
            record(action, NAN);
            return;
        }
        clickAt(EditorMap::middleOf(*control), action);
    }
    // A menu opened by a click on a control (untimed), then entries chosen by clicks: each
    // (level, title) step but the last opens a submenu; the last click is timed.
    void choose(CControl* opener, const std::vector<std::pair<size_t, std::string>>& steps,
                const char* action)
    {
        if (MenuPopupView* menu = map_.openMenu())
            menu->cancel();
        if (!opener)
            std::fprintf(stderr, "window bench: no menu for \"%s\"\n", action ? action : "a step back");
        if (opener)
            clickAt(EditorMap::middleOf(*opener), nullptr);
        // The header's menus do not open from an offscreen click: opened as their click opens them.
        if (auto* menu = dynamic_cast<COptionMenu*>(opener); menu && !map_.openMenu())
            menu->popup();
        for (size_t i = 0; i < steps.size(); ++i) {
            CPoint at;
            if (!opener || !map_.entry(steps[i].first, steps[i].second, at)) {
                if (action)
                    record(action, NAN);
                screen_.tap("Escape");
                if (MenuPopupView* menu = map_.openMenu())
                    menu->cancel();
                return;
            }
            clickAt(at, i + 1 == steps.size() ? action : nullptr);
        }
    }

    void pages()
    {
        CControl* selector = map_.control(layout::kUpperPageID);
        const std::pair<int32_t, const char*> pages[] = {
            {1, "page switch: ROUTING"}, {2, "page switch: FX"},     {3, "page switch: MATRIX"},
            {4, "page switch: GLOBAL"},  {5, "page switch: FILTER"}, {0, "page switch: OSC"}};
        for (const auto& [page, action] : pages) {
            if (!selector) {
                record(action, NAN);
                continue;
            }
            clickAt(EditorMap::cellOf(*selector, page, 7), action);
        }
    }
    void wavetableEditor()
    {
        for (const char* opening : {"wavetable editor: first opening", "wavetable editor: second opening"}) {
            clickControl(opening, map_.control("UI::WTOsc::kUIParamOpenWTEditor"));
            map_.follow(layout::kPageID, 1.);
            clickControl("wavetable editor: closing", map_.control("UI::WTEditor::kUIParamCloseWTEditor"));
            map_.follow(layout::kPageID, 0.);
        }
    }
    void spectral()
    {
        const vst3::ParamID type = map_.controller().getParamIDFor("Oscillator", 0, 33);
        choose(map_.control(type), {{0, "Spectral"}}, "osc A type to Spectral: first time");
        choose(map_.control(type), {{0, "Wavetable"}}, "osc A type back to Wavetable");
        choose(map_.control(type), {{0, "Spectral"}}, "osc A type to Spectral: again");
        choose(map_.control(type), {{0, "Wavetable"}}, nullptr);
    }
    void effects()
    {
        CControl* selector = map_.control(layout::kUpperPageID);
        if (selector)
            clickAt(EditorMap::cellOf(*selector, 2, 7), nullptr);
        map_.follow(layout::kUpperPageID, 2.);
        const char* chosen[] = {"Delay", "Chorus", "Reverb", "Distortion"};
        const char* actions[] = {"effect added to an empty rack", "effect added to a rack of 1",
                                 "effect added to a rack of 2", "effect added to a rack of 3"};
        for (int i = 0; i < 4; ++i)
            choose(map_.control(421000001), {{0, chosen[i]}}, actions[i]);
        if (selector)
            clickAt(EditorMap::cellOf(*selector, 0, 7), nullptr);
        map_.follow(layout::kUpperPageID, 0.);
    }
    void presets()
    {
        constexpr vst3::ParamID kShowBrowser = 438000008;
        constexpr vst3::ParamID kMainArea = 438000033;
        const double mainArea = map_.controller().normalizedParamToPlain(
            kMainArea, map_.controller().getParamNormalized(kMainArea));
        clickControl("preset browser: opening", map_.control("UI::MainUI::kUIParamShowPresetBrowser"));
        map_.follow(kShowBrowser, 1.);
        // The list fills from the database in the background.
        screen_.settle(window_, Clock::now(), screen_.grab(window_), 1000., 10000.);
        CPoint row;
        if (map_.listRow(0, row))
            clickAt(row, "preset load: from the browser's list");
        else
            record("preset load: from the browser's list", NAN);
        clickControl("preset browser: closing", map_.control("UI::MainUI::kUIParamShowPresetBrowser"));
        map_.follow(kShowBrowser, 0.);
        map_.follow(kMainArea, mainArea);
        choose(map_.control("UI::MainUI::kUIParamPresetMenu"), {{0, "User"}, {1, "Bench B"}},
               "preset load: from the header's menu");
    }
    void zoom()
    {
        if (screen_.screenWidth() < 2400 || screen_.screenHeight() < 1500) {
            record("zoom 100 to 200 %", NAN);
            return;
        }
        const char* logo = "UI::MainUI::kUIParamWindowZoomSizeMenu";
        choose(map_.control(logo), {{0, "200%"}}, "zoom 100 to 200 %");
        choose(map_.control(logo), {{0, "100%"}}, "zoom 200 to 100 %");
    }

    WindowScreen& screen_;
    Samples& samples_;
    std::vector<std::string>& order_;
    EditorMap map_;
    unsigned long window_ = 0;
    int originX_ = 0;
    int originY_ = 0;
};

// --- Figures -------------------------------------------------------------------------------------

struct Figure
{
    double median = NAN;
    double low = NAN;
    double high = NAN;
    size_t measured = 0;
    size_t failed = 0;
};

Figure figureOf(const std::vector<double>& values)
{
    Figure figure;
    std::vector<double> kept;
    for (const double v : values)
        if (std::isfinite(v))
            kept.push_back(v);
    figure.measured = kept.size();
    figure.failed = values.size() - kept.size();
    if (kept.empty())
        return figure;
    std::sort(kept.begin(), kept.end());
    const size_t n = kept.size();
    figure.median = n % 2 ? kept[n / 2] : (kept[n / 2 - 1] + kept[n / 2]) / 2.;
    figure.low = kept.front();
    figure.high = kept.back();
    return figure;
}

std::vector<std::string> bundlesToRun()
{
    std::vector<std::string> bundles;
    const char* listed = std::getenv("NORVA_WINDOW_BENCH_BUNDLES");
    std::stringstream text(listed && *listed ? listed : NORVA_BUNDLE_DIR);
    for (std::string bundle; std::getline(text, bundle, ':');)
        if (!bundle.empty())
            bundles.push_back(bundle);
    return bundles;
}

int sessionsPerBundle()
{
    const char* set = std::getenv("NORVA_WINDOW_BENCH_SESSIONS");
    return set && std::atoi(set) > 0 ? std::atoi(set) : 5;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WindowScreen screen;
    if (!screen.ok()) {
        std::fprintf(
            stderr, "window bench: no display with XTEST and shared-memory images (run it under xvfb-run)\n");
        return 1;
    }
    BenchHome home;
    writeBenchPresets(home.content / "Presets" / "User");

    const std::vector<std::string> bundles = bundlesToRun();
    std::vector<Samples> samples(bundles.size());
    std::vector<std::string> order;
    const int sessions = sessionsPerBundle();
    for (int s = 0; s < sessions; ++s)
        for (size_t b = 0; b < bundles.size(); ++b) {
            std::fprintf(stderr, "window bench: session %d of %d, %s\n", s + 1, sessions, bundles[b].c_str());
            Session session(screen, samples[b], order);
            if (!session.run(bundles[b], home.home.path() / "plugview-host.log"))
                return 1;
        }

    for (size_t b = 0; b < bundles.size(); ++b) {
        const double toggle = figureOf(samples[b][kToggle]).median;
        for (const std::string& action : order) {
            const Figure figure = figureOf(samples[b][action]);
            const std::string name =
                (bundles.size() > 1 ? "bundle " + std::to_string(b + 1) + ": " : "") + action;
            benchmark::RegisterBenchmark(
                name.c_str(),
                [figure, toggle](benchmark::State& state) {
                    for (auto _ : state)
                        state.SetIterationTime(std::isfinite(figure.median) ? figure.median / 1000. : 0.);
                    state.counters["median_ms"] = figure.median;
                    state.counters["x_toggle"] = figure.median / toggle;
                    state.counters["min_ms"] = figure.low;
                    state.counters["max_ms"] = figure.high;
                    state.counters["runs"] = double(figure.measured);
                    if (figure.failed)
                        state.counters["unsettled"] = double(figure.failed);
                })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-46s", "action (median ms, x toggle)");
    for (size_t b = 0; b < bundles.size(); ++b)
        std::printf(" | bundle %zu          ", b + 1);
    std::printf("\n");
    for (const std::string& action : order) {
        std::printf("%-46s", action.c_str());
        for (size_t b = 0; b < bundles.size(); ++b) {
            const double toggle = figureOf(samples[b][kToggle]).median;
            const Figure figure = figureOf(samples[b][action]);
            std::printf(" | %8.1f ms %5.2fx", figure.median, figure.median / toggle);
        }
        std::printf("\n");
    }
    for (size_t b = 0; b < bundles.size(); ++b)
        std::printf("bundle %zu: %s\n", b + 1, bundles[b].c_str());
    return 0;
}
