// The product editor in a host window on a virtual display, its processor connected and run by
// the window's loop as a host runs them, and the display's pointer and keyboard (XTEST) to drive
// it (in a temporary home); with the window's pixels as the screen shows them and the dialog
// shown over the editor.
// Include it last: Xlib's macros would rename the toolkit's names.
#pragma once

#include "tests/Controller/ConnectedProcessor.h"
#include "tests/host/plugview/PlugViewHost.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ViewWalk.h"
#include "tests/support/WaitFor.h"

#include "resources/EmbeddedDescription.h"
#include "resources/skin/SkinArt.h"
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/x11/X11Frame.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/VellVST3Editor.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/RuskDialog.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

// Xlib last: its macros would rename the toolkit's names; "Bool" would rename the preferences'.
// Its image helpers come along for the sources that read windows themselves (they need "Bool").
#include "tests/support/FakePointer.h"
#include <X11/Xutil.h>
#undef Bool

namespace editor_window_test {

using namespace vgui;
using testsupport::FakePointer;
using testsupport::forEachView;
using testsupport::shown;

// The middle of a view in the frame's coordinates.
inline CPoint middleOf(const CView& view)
{
    CPoint middle = view.getViewSize().getCenter();
    const_cast<CView&>(view).localToFrame(middle);
    return middle;
}

// The product editor of a connected processor in a host window of this process: the window's
// loop pumped as a host runs it, the processor given the editor's edits as a host's audio would.
// The editor is made and shown by the fixture that holds it, once its content folder is ready.
struct EditorInWindow
{
    EditorInWindow()
    {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
        processor.dsp->setupProcessing(setup);
        processor.dsp->setActive(true);
        processor.dsp->setProcessing(true);
        NorvaController::setEditorViewFactory([](NorvaController& controller) {
            registerNorvaViewCreators();
            return createNorvaEditor(controller, embeddedDescriptionFrame());
        });
    }
    ~EditorInWindow()
    {
        closeEditor();
        NorvaController::setEditorViewFactory(nullptr);
        processor.dsp->setProcessing(false);
        processor.dsp->setActive(false);
    }
    EditorInWindow(const EditorInWindow&) = delete;
    EditorInWindow& operator=(const EditorInWindow&) = delete;

    void makeEditor()
    {
        view = vst3::IPtr<vst3::IPlugView>::adopt(processor.controller().createView(vst3::ViewType::kEditor));
        editor = dynamic_cast<NorvaEditor*>(view.get());
    }
    // The editor shown in the window, once the window is mapped.
    ::testing::AssertionResult showEditor()
    {
        if (!window.ok())
            return ::testing::AssertionFailure() << "no window";
        if (!editor)
            return ::testing::AssertionFailure() << "no editor";
        if (window.open(view.get()) != vst3::kResultOk || !frame())
            return ::testing::AssertionFailure() << "the editor did not open in the window";
        auto* platform = dynamic_cast<X11::X11Frame*>(frame()->getPlatformFrame());
        if (!platform || !runUntil([&] { return platform->isMapped(); }))
            return ::testing::AssertionFailure() << "the window is not mapped";
        return ::testing::AssertionSuccess();
    }
    void closeEditor()
    {
        window.close();
        view.reset();
    }

    CFrame* frame() { return editor->getFrame(); }
    // Runs the window's loop for a while as a host runs its window, its audio processing the
    // blocks meanwhile (the editor covers itself while the processor stands still).
    void pump(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            if (hostProcesses)
                deliverEdits();
            loop->run(10);
        } while (std::chrono::steady_clock::now() < end);
    }
    // Runs the window's loop until a condition holds; the limit is an idle machine's, stretched by
    // the load.
    bool runUntil(const std::function<bool()>& done, int maxMs = 5000)
    {
        const auto end =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::milliseconds(maxMs));
        while (!done() && std::chrono::steady_clock::now() < end)
            pump(10);
        return done();
    }
    // The edits the editor told the host since the last call, handed to the processor in one
    // block as a host hands them on.
    void deliverEdits()
    {
        vst3::HostProcessData block({}, {2}, 64);
        block.beginBlock(64);
        processor.fixture.handler->queuePerformedEdits(block.inputChanges(), delivered);
        static_cast<vst3::IAudioProcessor&>(*processor.dsp).process(block.data());
    }

    size_t delivered = 0;
    bool hostProcesses = true;  // false: the host stops calling the processor, as a stopped engine does
    ConnectedProcessor processor;
    vst3::IPtr<plugview::PollHostLoop> loop =
        vst3::IPtr<plugview::PollHostLoop>::adopt(new plugview::PollHostLoop);
    plugview::HostWindow window{loop.get(), true, "Norva 2"};
    vst3::IPtr<vst3::IPlugView> view;
    NorvaEditor* editor = nullptr;
};

struct EditorWindowTest : ::testing::Test, EditorInWindow
{
    static void SetUpTestSuite()
    {
        skinFolder = new std::filesystem::path(testsupport::scratchDir("norva_window_skin_") / "Default");
        ASSERT_EQ(writeSkinArt(*skinFolder), "");
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(skinFolder->parent_path(), ignored);
        delete skinFolder;
        skinFolder = nullptr;
    }

    EditorWindowTest()
    {
        // A valid content folder with the skin's art, as an installation leaves it: the editor
        // opens its pages only on one, and shows no alert of missing art.
        for (const char* sub : {"Multisamples", "Presets/User", "Samples", "Skins", "System", "Tables"})
            std::filesystem::create_directories(content / sub);
        std::filesystem::copy(*skinFolder, content / "Skins" / "Default",
                              std::filesystem::copy_options::recursive);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
        Prefs::instance().setStringPref(Prefs::Text::DefaultSkin, "");
        Prefs::instance().setBool(Prefs::Bool::ShowHelpTips, true);
        Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, true);
        makeEditor();
    }
    ~EditorWindowTest() override
    {
        closeEditor();
        std::error_code ignored;
        std::filesystem::remove_all(content.parent_path(), ignored);
    }

    void SetUp() override
    {
        ASSERT_TRUE(showEditor());
        pump(300);
        ASSERT_EQ(frame()->getModalView(), nullptr) << "an alert is open";
    }

    Bytes processorState()
    {
        const auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
        EXPECT_EQ(processor.dsp->getState(stream.get()), vst3::kResultOk);
        return Bytes(stream->bytes().begin(), stream->bytes().end());
    }
    void setUI(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
        pump(100);
    }

    // The shown controls of a parameter.
    std::vector<CControl*> controlsOf(vst3::ParamID id)
    {
        std::vector<CControl*> found;
        forEachView(*frame(), [&](CView& v) {
            auto* control = dynamic_cast<CControl*>(&v);
            if (control && control->getTag() != -1 && shown(*control) &&
                VellVST3Editor::parameterIdOf(*control) == id)
                found.push_back(control);
        });
        return found;
    }
    // The first `count` shown knobs of automatable parameters that MIDI can learn, left to right
    // as the page lays them out.
    std::vector<CControl*> learnableKnobs(size_t count)
    {
        std::vector<CControl*> found;
        forEachView(*frame(), [&](CView& v) {
            auto* knob = dynamic_cast<CKnobBase*>(&v);
            if (!knob || found.size() == count || !shown(*knob) || knob->getTag() == -1)
                return;
            const vst3::ParamID id = VellVST3Editor::parameterIdOf(*knob);
            vst3::Parameter* parameter = processor.controller().getParameterObject(id);
            NorvaParameter* learned = learnedParameter(id);
            if (parameter && (parameter->getInfo().flags & vst3::ParameterInfo::kCanAutomate) && learned &&
                learned->isMidiLearnable() && learned->getMidiCC() < 0)
                found.push_back(knob);
        });
        return found;
    }
    // The parameter that MIDI learning binds for a control's parameter (a proxy's target).
    NorvaParameter* learnedParameter(vst3::ParamID id)
    {
        return processor.controller().getNorvaParameter(processor.controller().resolveProxyParamID(id));
    }
    MenuPopupView* openMenu() { return dynamic_cast<MenuPopupView*>(frame()->getModalView()); }

    // A point of the frame on the screen (the window sits at the screen's origin).
    void moveTo(CPoint at)
    {
        const double zoom = frame()->getZoom();
        pointer.moveTo(int(at.x * zoom), int(at.y * zoom));
    }
    void click(CPoint at, unsigned button = 1, int times = 1)
    {
        moveTo(at);
        pump(30);
        for (int i = 0; i < times; ++i) {
            pointer.button(true, button);
            pointer.button(false, button);
        }
        pump(100);
    }
    // A controller value from the host's MIDI input through the processor.
    void sendController(int32_t number, double value)
    {
        vst3::HostProcessData block({}, {2}, 64);
        block.beginBlock(64);
        vst3::int32 index = 0;
        block.inputChanges()
            .addParameterData(makeMidiControllerParamID(0, number), index)
            ->addPoint(0, value, index);
        static_cast<vst3::IAudioProcessor&>(*processor.dsp).process(block.data());
    }

    // A parameter of a module as the processor holds it (normalised).
    double processorValue(const char* module, int32_t instance, int32_t index)
    {
        deliverEdits();
        VellModule* found = processor.dsp->findModule(module, instance);
        return found ? found->param(index).normalized : -1.;
    }
    // A press at one point, a move in steps to another and the release there.
    void drag(CPoint from, CPoint to)
    {
        moveTo(from);
        pump(30);
        pointer.button(true);
        pump(30);
        for (int step = 1; step <= 6; ++step) {
            moveTo(CPoint(from.x + (to.x - from.x) * step / 6., from.y + (to.y - from.y) * step / 6.));
            pump(30);
        }
        pointer.button(false);
        pump(100);
    }
    // A point of a grid control's cell, in the frame.
    static CPoint cellOf(const CControl& grid, int32_t cell, int32_t cells)
    {
        const CRect r = grid.getViewSize();
        CPoint at(r.left + r.getWidth() * (cell + 0.5) / cells, r.getCenter().y);
        const_cast<CControl&>(grid).getParentView()->localToFrame(at);
        return at;
    }

    std::filesystem::path content = testsupport::scratchDir("norva_editor_window_") / "Content";
    FakePointer pointer;
    static inline std::filesystem::path* skinFolder = nullptr;
};

// Where a view sits in the window, in the window's pixels (the frame's coordinates hold its zoom).
inline CRect windowRectOf(CView& view)
{
    CPoint topLeft = view.getViewSize().getTopLeft();
    CPoint bottomRight = view.getViewSize().getBottomRight();
    view.getParentView()->localToFrame(topLeft);
    view.getParentView()->localToFrame(bottomRight);
    return CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

// The window's pixels as the screen shows them now.
struct WindowPixels
{
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;

    // The pixels of a rectangle of the window that differ clearly from the rectangle's most common
    // colour, its background: the ink of whatever is drawn on it.
    int inkIn(const CRect& box) const { return inkAgainstItsOwnBackground(box, 48); }
    // The pixels of a box that differ by more than `difference` in a channel from the most common
    // colour of a ring around it: what the box draws over the background it stands on.
    int inkAgainstItsSurroundings(const CRect& box, double ring, int difference) const
    {
        const int left = std::max(0, int(std::ceil(box.left)));
        const int top = std::max(0, int(std::ceil(box.top)));
        const int right = std::min(width, int(std::floor(box.right)));
        const int bottom = std::min(height, int(std::floor(box.bottom)));
        const int r = std::max(1, int(ring));
        std::map<uint32_t, int> counts;
        for (int y = std::max(0, top - r); y < std::min(height, bottom + r); ++y)
            for (int x = std::max(0, left - r); x < std::min(width, right + r); ++x)
                if (x < left || x >= right || y < top || y >= bottom)
                    ++counts[pixels[size_t(y) * width + x] & 0xffffff];
        if (counts.empty())
            return 0;
        const uint32_t background = mostCommon(counts);
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                ink += differs(pixels[size_t(y) * width + x] & 0xffffff, background, difference);
        return ink;
    }

    // The pixels of a box that differ by more than `difference` in a channel from the box's own most
    // common colour: what is drawn on a box beyond its fill.
    int inkAgainstItsOwnBackground(const CRect& box, int difference) const
    {
        const int left = std::max(0, int(std::ceil(box.left)));
        const int top = std::max(0, int(std::ceil(box.top)));
        const int right = std::min(width, int(std::floor(box.right)));
        const int bottom = std::min(height, int(std::floor(box.bottom)));
        std::map<uint32_t, int> counts;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                ++counts[pixels[size_t(y) * width + x] & 0xffffff];
        if (counts.empty())
            return 0;
        const uint32_t background = mostCommon(counts);
        int ink = 0;
        for (const auto& [colour, count] : counts)
            ink += differs(colour, background, difference) ? count : 0;
        return ink;
    }

    static uint32_t mostCommon(const std::map<uint32_t, int>& counts)
    {
        return std::max_element(counts.begin(), counts.end(),
                                [](auto& a, auto& b) { return a.second < b.second; })
            ->first;
    }
    static bool differs(uint32_t colour, uint32_t background, int difference)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((colour >> shift) & 0xff) - int((background >> shift) & 0xff)) > difference)
                return true;
        return false;
    }
};

inline WindowPixels capture(EditorInWindow& t)
{
    WindowPixels shot;
    EXPECT_TRUE(t.window.capture(shot.pixels, shot.width, shot.height));
    return shot;
}

// The dialog shown over the editor, if any.
inline RuskDialog* shownDialog(EditorWindowTest& t)
{
    RuskDialog* dialog = nullptr;
    if (auto* modal = t.frame()->getModalView(); modal && modal->asViewContainer())
        forEachView(*modal->asViewContainer(), [&](CView& v) {
            if (auto* found = dynamic_cast<RuskDialog*>(&v))
                dialog = found;
        });
    return dialog;
}

// The pixels of a view as the window shows it now (0xRRGGBB each, row by row).
inline std::vector<uint32_t> pixelsOf(EditorWindowTest& t, CView& view)
{
    t.pump(100);
    std::vector<uint32_t> screen;
    int width = 0;
    int height = 0;
    EXPECT_TRUE(t.window.capture(screen, width, height));
    CRect r = view.getViewSize();
    CPoint origin = r.getTopLeft();
    view.getParentView()->localToFrame(origin);
    const double zoom = t.frame()->getZoom();
    std::vector<uint32_t> inside;
    for (int y = int(origin.y * zoom); y < int((origin.y + r.getHeight()) * zoom) && y < height; ++y)
        for (int x = int(origin.x * zoom); x < int((origin.x + r.getWidth()) * zoom) && x < width; ++x)
            inside.push_back(screen[size_t(y) * size_t(width) + size_t(x)] & 0xffffffu);
    return inside;
}

// The share of pixels that differ clearly between two pictures of one view.
inline double changedShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.;
    size_t changed = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff)) > 40) {
                ++changed;
                break;
            }
    return double(changed) / double(a.size());
}

}  // namespace editor_window_test
