// The product editor in a host window on a virtual display, driven by the display's own pointer
// and keyboard (XTEST) as a musician's hand would: right clicks open the parameter menu whose
// "MIDI Learn" binds the next controller, a double click opens the typed value entry, a resting
// pointer shows the control's help, and the panels opened by a click stay open after the release.
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/host/plugview/PlugViewHost.h"
#include "tests/GUI/Windows/EditorPageWalk.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/DisplayKeeper.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ViewWalk.h"
#include "tests/support/WaitFor.h"

#include "resources/EmbeddedDescription.h"
#include "resources/skin/SkinArt.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/CSwitch.h"
#include "sdk/gui/controls/CTextButton.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/views/CDataBrowser.h"
#include "sdk/gui/views/CScrollView.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/CTooltipSupport.h"
#include "sdk/gui/x11/X11Frame.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Prefs.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Pages/FilterController.h"
#include "source/GUI/Pages/LayoutParams.h"
#include "source/GUI/PresetBrowser/PresetBrowserController.h"
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"
#include "source/GUI/PresetBrowser/PresetSaveDialog.h"
#include "source/GUI/Views/RuskDialog.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/ModSourceView.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellSwitches.h"
#include "sdk/vst3/stringconvert.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <typeinfo>
#include <string>
#include <vector>

// The fixture and the page checks last: they include Xlib, whose macros would rename the toolkit's
// names.
#include "tests/GUI/Windows/EditorPageChecks.h"

using namespace vgui;
using testsupport::FakePointer;

namespace editor_window_test {

constexpr vst3::ParamID kLFOEditorOpen = 445000048;
constexpr vst3::ParamID kLFOEditorClose = 445000049;

using testsupport::forEachView;
using testsupport::shown;

// --- What a musician does in the window, each step checked where it lands ----------------------

// The filter page from the upper page selector; filter 2 from the page's selector, its type's next
// step and its cutoff knob dragged down: both reach the processor.
void editTheSecondFilterOnTheFilterPage(EditorWindowTest& t)
{
    const std::vector<CControl*> selectors = t.controlsOf(layout::kUpperPageID);
    ASSERT_EQ(selectors.size(), 1u);
    t.click(EditorWindowTest::cellOf(*selectors[0], 5, 7));
    ASSERT_TRUE(t.runUntil([&] { return t.processor.plain(layout::kUpperPageID) == 5.; }))
        << "no filter page";

    const std::vector<CControl*> halves = t.controlsOf(410000000);
    ASSERT_EQ(halves.size(), 1u);
    t.click(EditorWindowTest::cellOf(*halves[0], 1, 2));
    ASSERT_TRUE(t.runUntil([&] { return t.processor.plain(410000000) == 1.; }));
    const double typeBefore = t.processorValue("VoiceFilter", 1, 2);
    const std::vector<CControl*> rockers = t.controlsOf(410000001);
    ASSERT_EQ(rockers.size(), 1u);
    const CRect rocker = rockers[0]->getViewSize();
    CPoint right(rocker.right - 4, rocker.getCenter().y);
    rockers[0]->getParentView()->localToFrame(right);
    t.click(right);
    EXPECT_TRUE(t.runUntil([&] { return t.processorValue("VoiceFilter", 1, 2) > typeBefore; }))
        << "the filter type did not change";

    const std::vector<CControl*> cutoff = t.controlsOf(makeParamID("VoiceFilter", 1, 3));
    ASSERT_EQ(cutoff.size(), 1u);
    const double cutoffBefore = t.processorValue("VoiceFilter", 1, 3);
    const CPoint knob = middleOf(*cutoff[0]);
    t.drag(knob, knob + CPoint(0, 50));
    EXPECT_TRUE(t.runUntil([&] { return t.processorValue("VoiceFilter", 1, 3) < cutoffBefore; }))
        << "the cutoff did not change";
}

// A right click on a knob opens its menu; "MIDI Learn" binds the next controller that arrives.
void learnAControllerFor(EditorWindowTest& t, CControl& knob, int32_t controllerNumber)
{
    const vst3::ParamID id = VellVST3Editor::parameterIdOf(knob);
    SCOPED_TRACE(::testing::Message() << "parameter " << id);
    t.click(middleOf(knob), 3);
    ASSERT_TRUE(t.runUntil([&] { return t.openMenu() != nullptr; })) << "no menu opened";
    MenuPopupView* popup = t.openMenu();
    COptionMenu* menu = popup->getLevelMenu(0);
    int32_t learn = -1;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == "MIDI Learn")
            learn = i;
    ASSERT_GE(learn, 0) << "the menu has no \"MIDI Learn\"";
    t.click(popup->getItemRect(0, learn).getCenter());
    ASSERT_TRUE(t.runUntil([&] { return t.openMenu() == nullptr; }));

    t.sendController(controllerNumber, 0.5);
    NorvaParameter* parameter = t.learnedParameter(id);
    EXPECT_TRUE(t.runUntil([&] {
        t.sendController(controllerNumber, 0.5);
        return parameter->getMidiCC() == controllerNumber;
    })) << "learned "
        << parameter->getMidiCC();
}

// A double click on the first oscillator's pan opens the value entry over it, holding the value's
// text; with typeValue, "25" typed and Return set the pan to what the parameter reads from "25".
void typeTheFirstOscillatorsPan(EditorWindowTest& t, bool typeValue)
{
    const vst3::ParamID pan = makeParamID("Oscillator", 0, 2);
    const std::vector<CControl*> knobs = t.controlsOf(pan);
    ASSERT_FALSE(knobs.empty());
    vst3::Parameter* parameter = t.processor.controller().getParameterObject(pan);
    const vst3::ParamValue before = parameter->getNormalized();
    const size_t steps = t.processor.controller().getUndoManager().size();
    const auto& calls = t.processor.fixture.handler.get()->calls;
    const size_t firstCall = calls.size();

    // Left of the middle, where the first press alone turns the knob towards its start.
    t.click(middleOf(*knobs.front()) - CPoint(8, 0), 1, 2);
    CTextEdit* entry = t.editor->getPopupTextEdit();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(t.runUntil([&] { return entry->isAttached() && t.frame()->getFocusView() == entry; }))
        << "no value entry opened";
    EXPECT_DOUBLE_EQ(parameter->getNormalized(), before) << "the double click moved the knob";
    EXPECT_EQ(t.processor.controller().getUndoManager().size(), steps)
        << "the double click left an undo step";
    int32_t openGestures = 0;
    bool turned = false;
    for (size_t i = firstCall; i < calls.size(); ++i) {
        openGestures += calls[i].what == "begin" ? 1 : calls[i].what == "end" ? -1 : 0;
        turned = turned || (calls[i].what == "perform" && calls[i].value != before);
    }
    EXPECT_EQ(openGestures, 0) << "a gesture is left open";
    EXPECT_TRUE(turned) << "the first press did not turn the knob; the case shows nothing";
    vst3::String128 shown{};
    t.processor.controller().getParamStringByValue(pan, parameter->getNormalized(), shown);
    // The entry shows the value's text without the padding that aligns it in the display.
    std::string text = vst3::utf16ToUtf8(shown, 128);
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    EXPECT_EQ(entry->getText(), text);
    if (!typeValue)
        return;
    for (const char* key :
         {"BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "2", "5", "Return"})
        t.pointer.tap(key);
    std::u16string typed = vst3::utf8ToUtf16("25");
    vst3::ParamValue expected = -1.;
    ASSERT_EQ(t.processor.controller().getParamValueByString(
                  pan, reinterpret_cast<vst3::TChar*>(typed.data()), expected),
              vst3::kResultOk);
    EXPECT_TRUE(t.runUntil([&] { return std::abs(parameter->getNormalized() - expected) < 1e-6; }))
        << "the pan reads " << entry->getText();
}

// The pointer resting on a knob shows the help with the parameter's name.
void restOnAKnobForItsHelp(EditorWindowTest& t, CControl& knob)
{
    vst3::Parameter* parameter =
        t.processor.controller().getParameterObject(VellVST3Editor::parameterIdOf(knob));
    const std::string title = vst3::utf16ToUtf8(parameter->getInfo().title, 128);
    const CPoint at = middleOf(knob);
    t.moveTo(at - CPoint(30, 30));
    t.pump(100);
    t.moveTo(at);
    CTooltipSupport* tips = t.frame()->getTooltipSupport();
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(t.runUntil([&] { return tips->isShowing(); })) << "no help shown";
    EXPECT_NE(tips->getShownText().find(title), std::string::npos) << tips->getShownText();
    t.moveTo(at - CPoint(30, 30));
    t.pump(100);
}

// The first oscillator's "..." opens the unison settings, which stay open after the release.
void openTheUnisonSettings(EditorWindowTest& t)
{
    CTextButton* unison = nullptr;
    forEachView(*t.frame(), [&](CView& v) {
        auto* button = dynamic_cast<CTextButton*>(&v);
        if (button && !unison && shown(*button) && button->getTitle() == "...")
            unison = button;
    });
    ASSERT_NE(unison, nullptr);
    t.click(middleOf(*unison));
    EXPECT_TRUE(t.runUntil([&] { return !t.controlsOf(makeParamID("Oscillator", 0, 43)).empty(); }))
        << "the detune mode is not shown";
    t.pump(300);
    EXPECT_GE(unison->getValueNormalized(), 0.5f);
    EXPECT_FALSE(t.controlsOf(makeParamID("Oscillator", 0, 43)).empty()) << "closed after the release";
}

// The LFO page's opener opens the large LFO editor, which stays open after the release.
void openTheLargeLFOEditor(EditorWindowTest& t)
{
    std::vector<CControl*> openers = t.controlsOf(kLFOEditorOpen);
    for (double source = 0; openers.empty() && source < 16; ++source) {
        t.setUI(445000003, source);
        openers = t.controlsOf(kLFOEditorOpen);
    }
    ASSERT_FALSE(openers.empty()) << "no LFO editor button shown";
    t.click(middleOf(*openers.front()));
    EXPECT_TRUE(t.runUntil([&] {
        return t.processor.controller().getParamNormalized(kLFOEditorOpen) >= 0.5;
    })) << "the editor did not open";
    t.pump(300);
    EXPECT_GE(t.processor.controller().getParamNormalized(kLFOEditorOpen), 0.5) << "closed after the release";
    EXPECT_FALSE(t.controlsOf(kLFOEditorClose).empty()) << "the editor's panel is not shown";
}

// The processor's sound with these effects in the first rack (each at its defaults), given to
// both sides as a host restores a sound.
void putEffectsInTheFirstRack(EditorWindowTest& t, const std::vector<int32_t>& types)
{
    nlohmann::json sound = payloadOf(t.processorState());
    nlohmann::json& fx = sound["FXRack0"]["FX"] = nlohmann::json::array();
    for (const int32_t type : types)
        fx.push_back({{"type", type}});
    const Bytes withEffects = containerOf(sound);
    ASSERT_EQ(t.processor.dsp->setState(streamOf(withEffects).get()), vst3::kResultOk);
    ASSERT_EQ(t.processor.controller().setComponentState(streamOf(withEffects).get()), vst3::kResultOk);
    t.pump(100);
}

// A compressor first in the first rack, in its default single-band mode: on the FX page its
// threshold knob, dragged down, reaches the processor.
void dragTheCompressorsThreshold(EditorWindowTest& t, const std::vector<int32_t>& moreEffects = {})
{
    constexpr int32_t kCompressorType = 5;
    constexpr int32_t kThreshold = 2;
    std::vector<int32_t> types{kCompressorType};
    types.insert(types.end(), moreEffects.begin(), moreEffects.end());
    ASSERT_NO_FATAL_FAILURE(putEffectsInTheFirstRack(t, types));
    VellFX* compressor = t.processor.dsp->fxRack(0).module(0);
    ASSERT_NE(compressor, nullptr);

    t.setUI(layout::kUpperPageID, 2.0);
    CControl* threshold = nullptr;
    t.runUntil([&] {
        forEachView(*t.frame(), [&](CView& v) {
            auto* control = dynamic_cast<CControl*>(&v);
            if (threshold || !control || control->getTag() == -1 || !shown(*control) ||
                !dynamic_cast<CKnobBase*>(control))
                return;
            vst3::Parameter* parameter =
                t.processor.controller().getParameterObject(VellVST3Editor::parameterIdOf(*control));
            if (parameter &&
                vst3::utf16ToUtf8(parameter->getInfo().title, 128).find("Thresh") != std::string::npos)
                threshold = control;
        });
        return threshold != nullptr;
    });
    ASSERT_NE(threshold, nullptr) << "no threshold knob on the FX page";
    const double thresholdBefore = compressor->param(kThreshold).normalized;
    const CPoint knob = middleOf(*threshold);
    t.drag(knob, knob + CPoint(0, 40));
    EXPECT_TRUE(t.runUntil([&] {
        t.deliverEdits();
        return compressor->param(kThreshold).normalized < thresholdBefore;
    })) << "the threshold did not change";
}

// The processor's three racks as its state holds them.
nlohmann::json racksOf(EditorWindowTest& t)
{
    t.deliverEdits();
    const nlohmann::json sound = payloadOf(t.processorState());
    nlohmann::json racks = nlohmann::json::array();
    for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r)
        racks.push_back(sound["FXRack" + std::to_string(r)]["FX"]);
    return racks;
}

// The sound saved from the header's save button (its panel: the name typed into the field, then
// Save), another sound without effects, then the saved one from the main menu's "Load Preset..."
// (the file selector answers the saved file): the racks come back as they were saved.
void saveAndReloadThePresetWithItsEffects(EditorWindowTest& t)
{
    const nlohmann::json saved = racksOf(t);
    ASSERT_FALSE(saved[0].empty()) << "no effect to keep";

    const std::vector<CControl*> save = t.controlsOf(kUIParamSavePresetButton);
    ASSERT_EQ(save.size(), 1u);
    t.click(middleOf(*save[0]));
    PresetSaveDialog* panel = nullptr;
    ASSERT_TRUE(t.runUntil([&] {
        return (panel = dynamic_cast<PresetSaveDialog*>(t.frame()->getModalView()));
    })) << "no save panel";
    // A click into the name, a double click there selects the whole name to type over.
    t.click(middleOf(*panel->getNameField()));
    ASSERT_TRUE(t.runUntil([&] { return panel->getNameField()->isEditing(); })) << "the name does not edit";
    t.click(middleOf(*panel->getNameField()), 1, 2);
    for (const char* key : {"f", "i", "n", "i", "s", "h", "e", "d"})
        t.pointer.tap(key);
    CControl* confirm = nullptr;
    forEachView(*panel, [&](CView& v) {
        if (auto* button = dynamic_cast<CControl*>(&v);
            button && button->getTag() == PresetSaveDialog::kSaveButtonTag)
            confirm = button;
    });
    ASSERT_NE(confirm, nullptr);
    t.click(middleOf(*confirm));
    const std::filesystem::path file = t.content / "Presets" / "User" / "finished.NorvaPreset";
    ASSERT_TRUE(t.runUntil([&] { return std::filesystem::exists(file); }, 10000))
        << "no preset saved in " << panel->getFolder() << " as " << panel->getNameField()->getText();
    ASSERT_TRUE(t.runUntil([&] { return t.frame()->getModalView() == nullptr; })) << "the panel stays open";

    ASSERT_NO_FATAL_FAILURE(putEffectsInTheFirstRack(t, {}));
    ASSERT_EQ(t.processor.dsp->fxRack(0).module(0), nullptr);

    testsupport::FakeZenity selector(t.content.parent_path() / "selector");
    selector.answer(file.string());
    const std::vector<CControl*> menus = t.controlsOf(kUIParamPresetOptionsMenu);
    ASSERT_EQ(menus.size(), 1u);
    t.click(middleOf(*menus[0]));
    ASSERT_TRUE(t.runUntil([&] { return t.openMenu() != nullptr; })) << "no main menu";
    MenuPopupView* popup = t.openMenu();
    COptionMenu* menu = popup->getLevelMenu(0);
    int32_t load = -1;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == "Load Preset...")
            load = i;
    ASSERT_GE(load, 0) << "the main menu has no \"Load Preset...\"";
    t.click(popup->getItemRect(0, load).getCenter());
    ASSERT_TRUE(t.runUntil([&] { return selector.ran(); }, 10000)) << "no file selector";
    EXPECT_TRUE(t.runUntil([&] { return racksOf(t) == saved; }, 10000))
        << "the reloaded racks: " << racksOf(t).dump() << "\nthe saved ones: " << saved.dump();
}

TEST_F(EditorWindowTest, TheFilterPageOpensFromTheSelectorAndItsControlsReachTheProcessor)
{
    editTheSecondFilterOnTheFilterPage(*this);
}

TEST_F(EditorWindowTest, ARightClickOnAKnobOfEveryUpperPageOpensItsMenuAndMidiLearnListens)
{
    int32_t controllerNumber = 20;
    for (const double upper : {0.0, 1.0, 3.0, 4.0, 5.0}) {
        SCOPED_TRACE(::testing::Message() << "upper page " << upper);
        setUI(layout::kUpperPageID, upper);
        const std::vector<CControl*> knobs = learnableKnobs(2);
        ASSERT_FALSE(knobs.empty());
        for (CControl* knob : knobs)
            ASSERT_NO_FATAL_FAILURE(learnAControllerFor(*this, *knob, ++controllerNumber));
    }
}

// A shown view that a right click should open a menu on, and an entry the menu holds (null: any
// menu). The lower page is switched through its pages until the view shows.
struct RightClickCase
{
    const char* what;
    std::function<CView*(EditorWindowTest&)> find;
    const char* entry;
};

CView* firstShown(EditorWindowTest& t, const std::function<bool(CView&)>& wanted)
{
    CView* found = nullptr;
    forEachView(*t.frame(), [&](CView& v) {
        if (!found && shown(v) && wanted(v))
            found = &v;
    });
    return found;
}

CView* controlOf(EditorWindowTest& t, vst3::ParamID id)
{
    const std::vector<CControl*> controls = t.controlsOf(id);
    return controls.empty() ? nullptr : controls.front();
}

bool menuHolds(COptionMenu& menu, const std::string& title)
{
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
        if (menu.getEntry(i)->getTitle() == title)
            return true;
    return false;
}

TEST_F(EditorWindowTest, ARightClickOpensTheMenuOfEveryKindOfControl)
{
    const RightClickCase cases[] = {
        {"a macro knob",
         [](EditorWindowTest& t) {
             return firstShown(t, [&](CView& v) {
                 auto* knob = dynamic_cast<CKnobBase*>(&v);
                 const char* type =
                     knob && knob->getTag() != -1
                         ? t.processor.controller().getModuleTypeName(VellVST3Editor::parameterIdOf(*knob))
                         : nullptr;
                 return type && std::string(type) == "Macro";
             });
         },
         "Init Module"},
        {"the BEND wheel", [](EditorWindowTest& t) { return controlOf(t, kPitchBendProxyParamID); }, nullptr},
        {"the poly count",
         [](EditorWindowTest& t) {
             return controlOf(t, makeParamID("Global", 0, NorvaDSP::kParamPolyCount));
         },
         "Voice Steal Priority"},
        {"the CLIP tab", [](EditorWindowTest& t) { return controlOf(t, 408000003); }, "Lock Module"},
        {"the ARP tab", [](EditorWindowTest& t) { return controlOf(t, 400000001); }, "Lock Module"},
        {"the ENV 1 tab",
         [](EditorWindowTest& t) {
             return firstShown(t, [](CView& v) {
                 auto* tab = dynamic_cast<ModSourceView*>(&v);
                 return tab && tab->getSource() == 2;
             });
         },
         nullptr},
        {"the envelope graph",
         [](EditorWindowTest& t) {
             return firstShown(t, [](CView& v) { return dynamic_cast<EnvelopeDisplay*>(&v) != nullptr; });
         },
         "Grid"},
    };
    for (const RightClickCase& row : cases) {
        SCOPED_TRACE(row.what);
        CView* view = row.find(*this);
        for (double lower = 0; !view && lower < 8; ++lower) {
            setUI(layout::kLowerPageID, lower);
            view = row.find(*this);
        }
        ASSERT_NE(view, nullptr) << "not shown on any lower page";
        // Near a corner of a graph, away from its handles; the middle of anything else.
        CPoint at = middleOf(*view);
        if (dynamic_cast<EnvelopeDisplay*>(view)) {
            at = view->getViewSize().getTopRight() + CPoint(-4, 4);
            view->getParentView()->localToFrame(at);
        }
        click(at, 3);
        ASSERT_TRUE(runUntil([&] { return openMenu() != nullptr; })) << "no menu opened";
        COptionMenu* menu = openMenu()->getLevelMenu(0);
        EXPECT_GT(menu->getNbEntries(), 0);
        if (row.entry) {
            EXPECT_TRUE(menuHolds(*menu, row.entry)) << "no \"" << row.entry << "\"";
        }
        pointer.tap("Escape");
        ASSERT_TRUE(runUntil([&] { return openMenu() == nullptr; })) << "the menu stays open";
    }
}

// The keyboard strip's caption row over its playing knobs lies clear of the KEY and SCALE menus.
TEST_F(EditorWindowTest, TheKeyboardStripsCaptionsLeaveTheKeyAndScaleMenusFree)
{
    const auto frameRect = [](CView& v) {
        CRect r = v.getViewSize();
        CPoint origin = r.getTopLeft();
        v.getParentView()->localToFrame(origin);
        return CRect(origin, r.getSize());
    };
    std::vector<CRect> menus;
    for (const vst3::ParamID id : {vst3::ParamID{14000000}, vst3::ParamID{432000000}})
        for (CControl* menu : controlsOf(id))
            menus.push_back(frameRect(*menu));
    ASSERT_EQ(menus.size(), 2u) << "the KEY and SCALE menus";
    int32_t captions = 0;
    forEachView(*frame(), [&](CView& v) {
        auto* label = dynamic_cast<CTextLabel*>(&v);
        if (!label || !shown(*label))
            return;
        const std::string text = label->getText();
        if (text != "BEND" && text != "MOD" && text != "GLIDE" && text != "SWING")
            return;
        ++captions;
        for (const CRect& menu : menus)
            EXPECT_FALSE(frameRect(*label).rectOverlap(menu)) << text;
    });
    EXPECT_EQ(captions, 4) << "one caption per knob";
}

// The SCALE caption stands over the scale's name whether a key is chosen or not: while KEY shows
// "--" the name is covered, and shows dimmed under the cover.
TEST_F(EditorWindowTest, WhileNoKeyIsChosenTheScaleNameShowsDimmedUnderItsCaption)
{
    constexpr vst3::ParamID kKey = 14000000;
    constexpr vst3::ParamID kScale = 14000001;
    const std::vector<CControl*> names = controlsOf(kScale);
    ASSERT_EQ(names.size(), 1u) << "one scale name";
    // The name's ink over the box's fill, and its brightest pixel.
    const auto nameShown = [&] {
        frame()->invalid();
        pump(300);
        const WindowPixels shot = capture(*this);
        const CRect box = windowRectOf(*names[0]);
        int brightest = 0;
        for (int y = int(box.top); y < int(box.bottom); ++y)
            for (int x = int(box.left); x < int(box.right); ++x) {
                const uint32_t p = shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)];
                brightest = std::max({brightest, int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff)});
            }
        return std::pair{shot.inkAgainstItsOwnBackground(box, 24), brightest};
    };
    ASSERT_EQ(processor.plain(kKey), 0.) << "the init sound has no key";
    const auto [coveredInk, coveredBrightest] = nameShown();
    setUI(kKey, 1.);
    const auto [shownInk, shownBrightest] = nameShown();
    EXPECT_GE(shownInk, 20) << "no scale name with a key chosen";
    EXPECT_GE(coveredInk, 20) << "no scale name under the cover";
    EXPECT_LT(coveredBrightest + 40, shownBrightest) << "the covered name is not dimmed";
}

// The brightness (the brightest channel) of the window's pixels inside and outside a rectangle of
// the window.
struct WindowBrightness
{
    int brightestInside = 0;
    int brightInside = 0;  // pixels brighter than a dimmed editor's brightest
    int brightestOutside = 0;
};

WindowBrightness brightnessAround(EditorWindowTest& t, const CRect& inWindow)
{
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    EXPECT_TRUE(t.window.capture(pixels, width, height));
    WindowBrightness found;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            const int brightness = std::max({int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff)});
            const CPoint at(x, y);
            if (at.x >= inWindow.left && at.x < inWindow.right && at.y >= inWindow.top &&
                at.y < inWindow.bottom) {
                found.brightestInside = std::max(found.brightestInside, brightness);
                found.brightInside += brightness > 120 ? 1 : 0;
            } else {
                found.brightestOutside = std::max(found.brightestOutside, brightness);
            }
        }
    return found;
}

// The host stops calling the processor (its engine stopped, or not started yet): the editor is
// covered, dimmed, with the cover's message drawn on its panel, and a click reaches nothing under
// it. Once the host processes again the cover goes and the page selector works.
TEST_F(EditorWindowTest, TheEditorIsCoveredWithAMessageWhileTheHostDoesNotProcess)
{
    Blackout* cover = nullptr;
    forEachView(*frame(), [&](CView& v) {
        if (auto* blackout = dynamic_cast<Blackout*>(&v); blackout && blackout->getTag() == 438000036)
            cover = blackout;
    });
    ASSERT_NE(cover, nullptr);
    ASSERT_FALSE(shown(*cover)) << "covered while the host processes";
    CRect panel = cover->messagePanel();
    CPoint topLeft = panel.getTopLeft();
    CPoint bottomRight = panel.getBottomRight();
    cover->getParentView()->localToFrame(topLeft);
    cover->getParentView()->localToFrame(bottomRight);
    panel = CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    const WindowBrightness processing = brightnessAround(*this, panel);
    ASSERT_GT(processing.brightestOutside, 160) << "nothing bright to see dimmed";

    hostProcesses = false;
    ASSERT_TRUE(runUntil([&] { return shown(*cover); }, 8000)) << "no cover after the host stopped";
    pump(200);
    const WindowBrightness stopped = brightnessAround(*this, panel);
    EXPECT_LT(stopped.brightestOutside, 110) << "the editor is not dimmed";
    EXPECT_GT(stopped.brightestInside, 160) << "the message is not drawn";
    EXPECT_GT(stopped.brightInside, 40) << "the message is not drawn";
    const std::vector<CControl*> selectors = controlsOf(layout::kUpperPageID);
    ASSERT_EQ(selectors.size(), 1u);
    click(cellOf(*selectors[0], 5, 7));
    pump(200);
    EXPECT_EQ(processor.plain(layout::kUpperPageID), 0.) << "a click went through the cover";

    hostProcesses = true;
    ASSERT_TRUE(runUntil([&] { return !shown(*cover); }, 8000)) << "the cover stays after the host resumed";
    click(cellOf(*selectors[0], 5, 7));
    EXPECT_TRUE(runUntil([&] { return processor.plain(layout::kUpperPageID) == 5.; }))
        << "the page did not change";
    EXPECT_GT(brightnessAround(*this, panel).brightestOutside, 160) << "still dimmed";
}

// The index of the entry with this title in an open menu's first level, or -1.
int32_t entryOf(MenuPopupView& popup, const std::string& title)
{
    COptionMenu* menu = popup.getLevelMenu(0);
    for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == title)
            return i;
    return -1;
}

// The shown value menu of the parameter with this title opened with a click, an entry chosen in it.
void chooseInMenuOf(EditorWindowTest& t, const std::string& title, const std::string& entry)
{
    CControl* menu = nullptr;
    forEachView(*t.frame(), [&](CView& v) {
        auto* control = dynamic_cast<COptionMenu*>(&v);
        if (menu || !control || control->getTag() == -1 || !shown(*control))
            return;
        vst3::Parameter* parameter =
            t.processor.controller().getParameterObject(VellVST3Editor::parameterIdOf(*control));
        if (parameter && vst3::utf16ToUtf8(parameter->getInfo().title, 128) == title)
            menu = control;
    });
    ASSERT_NE(menu, nullptr) << "no menu of \"" << title << "\" shown";
    ASSERT_EQ(t.frame()->getViewAt(middleOf(*menu), GetViewOptions().deep()), menu) << title << " is covered";
    t.click(middleOf(*menu));
    ASSERT_TRUE(t.runUntil([&] { return t.openMenu() != nullptr; })) << title << " did not open";
    const int32_t index = entryOf(*t.openMenu(), entry);
    ASSERT_GE(index, 0) << "no \"" << entry << "\" in " << title;
    t.click(t.openMenu()->getItemRect(0, index).getCenter());
    ASSERT_TRUE(t.runUntil([&] { return t.openMenu() == nullptr; })) << "the menu stays open";
    t.pump(200);
}

// The value and file menus of the keyboard strip, the clip and arpeggiator pages, the routing
// pop-over, the effect modules, the voice panel, the tuning area and the pole-zero filters (the
// filter pages' and the pole-zero editor's preset menus), walked on every page at 100 % and 200 %:
// each box shows its current choice or its placeholder before anybody opened it.
TEST_F(EditorWindowTest, TheOptionMenusShowTheirChoiceInTheirBoxes)
{
    constexpr int32_t kFilterEffect = 8;
    constexpr double kPoleZeroType = 103.;
    constexpr vst3::ParamID kFirstEffectsType = 300000002;
    constexpr vst3::ParamID kOpenPoleZeroEditor = 410000005;
    ASSERT_NO_FATAL_FAILURE(putEffectsInTheFirstRack(*this, {kFilterEffect, 0, 1, 2, 3, 4, 5, 6, 7}));
    // The first voice filter on and of the pole-zero type, the effect filter of that type too, as
    // host edits set them.
    const std::pair<vst3::ParamID, double> edits[] = {{FilterController::kEnableFilter1, 1.},
                                                      {makeParamID("VoiceFilter", 0, 2), kPoleZeroType},
                                                      {kFirstEffectsType, kPoleZeroType}};
    for (const auto& [id, plain] : edits) {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamAndPerformEdit(id, parameter->toNormalized(plain));
    }
    pump(100);
    // The menus by their parameters' titles (or the names of the tags a page fills itself).
    const auto listed = [](const std::string& title) {
        for (const char* name :
             {"Key", "Launch Retrig", "Velo Trig", "Note Gate", "Playback Mode Time", "Range Wrap",
              "MIDI Out", "Oversampling", "FXPresetMenu", "StyleMenu", "TuningMenu", "PZPresetMenu"})
            if (title.find(name) != std::string::npos)
                return true;
        return false;
    };
    std::map<std::string, std::string> blank;
    std::map<std::string, int> checked;
    const auto walkMenus = [&](const std::string& where,
                               const std::function<bool(const std::string&)>& wanted) {
        for (const std::string& menu : blankMenus(*this, wanted, checked))
            blank.emplace(menu, where);
    };
    const auto walk = [&](const std::string& where) { walkMenus(where, listed); };
    // TIME shows only in the random playback modes (the arpeggiator's only for a pattern): the
    // pattern and Random chosen through the MODE and PLAYBACK menus, the TIME menus walked with the
    // rest.
    setUI(layout::kLowerPageID, 1.);
    ASSERT_NO_FATAL_FAILURE(chooseInMenuOf(*this, "Arp 1 Shape", "Pattern"));
    ASSERT_NO_FATAL_FAILURE(chooseInMenuOf(*this, "Arp 1 Playback Mode", "Random"));
    setUI(459000000, 2.);
    ASSERT_NO_FATAL_FAILURE(chooseInMenuOf(*this, "Clip 1 Playback Mode", "Random"));
    setUI(459000000, 0.);
    for (const double zoom : {1.0, 2.0}) {
        setUI(NorvaController::kZoomParamID, zoom);
        ASSERT_TRUE(runUntil([&] { return frame()->getZoom() == zoom; })) << zoom;
        const std::string at = " at " + std::to_string(int(zoom * 100)) + " %";
        for (double upper = 0; upper < 7; ++upper) {
            setUI(layout::kUpperPageID, upper);
            for (double lower = 0; lower < 8; ++lower) {
                setUI(layout::kLowerPageID, lower);
                walk("upper page " + std::to_string(int(upper)) + ", lower page " +
                     std::to_string(int(lower)) + at);
            }
        }
        setUI(438000035, 1.);
        walkMenus("the routing pop-over" + at,
                  [](const std::string& title) { return title.find("Dest") != std::string::npos; });
        setUI(438000035, 0.);
        for (double page = 1; page < 4; ++page) {
            setUI(459000000, page);
            walk("editor page " + std::to_string(int(page)) + at);
        }
        setUI(459000000, 0.);
        setUI(layout::kUpperPageID, 5.);
        setUI(kOpenPoleZeroEditor, 1.);
        walkMenus("the pole-zero editor" + at,
                  [](const std::string& title) { return title.find("PresetMenu") != std::string::npos; });
        setUI(kOpenPoleZeroEditor, 0.);
    }
    // The effects the first rack did not hold, each module's preset menu on the expanded FX page.
    ASSERT_NO_FATAL_FAILURE(putEffectsInTheFirstRack(*this, {9, 10, 11, 12, 13, 15}));
    std::map<std::string, int> modules;
    for (const double zoom : {1.0, 2.0}) {
        setUI(NorvaController::kZoomParamID, zoom);
        ASSERT_TRUE(runUntil([&] { return frame()->getZoom() == zoom; })) << zoom;
        setUI(layout::kMainAreaID, 1.);
        for (const std::string& menu : blankMenus(
                 *this,
                 [](const std::string& title) { return title.find("FXPresetMenu") != std::string::npos; },
                 modules))
            blank.emplace(menu, "the expanded FX page at " + std::to_string(int(zoom * 100)) + " %");
        setUI(layout::kMainAreaID, 0.);
    }
    int shownMenus = 0;
    for (const auto& [title, times] : modules)
        shownMenus += times;
    EXPECT_EQ(shownMenus, 12) << "not all six modules' preset menus shown at both zooms";
    for (const auto& [menu, where] : blank)
        ADD_FAILURE() << menu << " on " << where;
    // The walk reached the listed menus on the screen.
    for (const char* title : {"Key", "Clip 1 Launch Retrig", "MIDI Out", "kUIParamFXPresetMenu0"})
        EXPECT_GE(checked[title], 2) << title << " not shown at both zooms";
    for (const char* title : {"Oversampling", "kUIParamStyleMenu", "kUIParamTuningMenu"})
        EXPECT_GE(checked[title], 1) << title << " not shown";
    for (const char* title : {"Arp 1 Playback Mode Time", "Clip 1 Playback Mode Time"})
        EXPECT_GE(checked[title], 2) << title << " not shown at both zooms";
    // The voice and effect filter pages' pole-zero menus, and the pole-zero editor's.
    EXPECT_GE(checked["kUIParamPZPresetMenu"], 4) << "the filter pages' pole-zero menus not shown";
    EXPECT_GE(checked["kUIParamPresetMenu"], 2) << "the pole-zero editor's menu not shown";
}

TEST_F(EditorWindowTest, TheCompressorsThresholdDragsInSingleBandMode)
{
    dragTheCompressorsThreshold(*this);
}

TEST_F(EditorWindowTest, ADoubleClickOnAKnobOpensItsValueEntry)
{
    typeTheFirstOscillatorsPan(*this, false);
}

TEST_F(EditorWindowTest, ATypedValueSetsTheKnobsParameter)
{
    typeTheFirstOscillatorsPan(*this, true);
}

TEST_F(EditorWindowTest, APointerRestingOnAKnobShowsItsHelp)
{
    const std::vector<CControl*> knobs = learnableKnobs(1);
    ASSERT_FALSE(knobs.empty());
    restOnAKnobForItsHelp(*this, *knobs[0]);
}

TEST_F(EditorWindowTest, TheUnisonSettingsAndTheLargeLFOEditorStayOpenAfterTheRelease)
{
    ASSERT_NO_FATAL_FAILURE(openTheUnisonSettings(*this));
    openTheLargeLFOEditor(*this);
}

// One session as a musician has it, one step after the other in one editor: the filter page, a
// learned controller, the help, the compressor's threshold, the value entry and the panels that
// stay open.
TEST_F(EditorWindowTest, AMusicianFinishesAPatchInTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(editTheSecondFilterOnTheFilterPage(*this));
    const std::vector<CControl*> filterKnobs = controlsOf(makeParamID("VoiceFilter", 1, 4));
    ASSERT_EQ(filterKnobs.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(learnAControllerFor(*this, *filterKnobs[0], 74));
    ASSERT_NO_FATAL_FAILURE(restOnAKnobForItsHelp(*this, *filterKnobs[0]));
    ASSERT_NO_FATAL_FAILURE(dragTheCompressorsThreshold(*this));
    setUI(layout::kUpperPageID, 0.0);
    ASSERT_NO_FATAL_FAILURE(typeTheFirstOscillatorsPan(*this, false));
    pointer.tap("Escape");
    pump(100);
    ASSERT_NO_FATAL_FAILURE(openTheUnisonSettings(*this));
    openTheLargeLFOEditor(*this);
}

// A compressor with its threshold dragged, a reverb and a phaser in the first rack, saved and
// loaded again through the window.
TEST_F(EditorWindowTest, ASoundSavedAndReloadedThroughTheWindowKeepsItsEffects)
{
    ASSERT_NO_FATAL_FAILURE(dragTheCompressorsThreshold(*this, {6, 2}));
    saveAndReloadThePresetWithItsEffects(*this);
}

// --- The FX page's add menu, the LFO graph after a preset load, the save panel's presets, help ---

// A left click on the FX page's "+ FX" opens the list of the 16 effects; the one chosen joins the
// end of the shown bus, and one undo takes it away again.
TEST_F(EditorWindowTest, ALeftClickOnPlusFXAddsTheChosenEffectAtTheEndOfTheBus)
{
    constexpr int32_t kCompressorType = 5;
    constexpr int32_t kDelayType = 4;
    ASSERT_NO_FATAL_FAILURE(putEffectsInTheFirstRack(*this, {kCompressorType}));
    setUI(layout::kUpperPageID, 2.0);
    const std::vector<CControl*> add = controlsOf(421000001);
    ASSERT_EQ(add.size(), 1u) << "no \"+ FX\" on the FX page";
    const size_t steps = processor.controller().getUndoManager().size();

    click(middleOf(*add[0]));
    ASSERT_TRUE(runUntil([&] { return openMenu() != nullptr; })) << "the click opened no menu";
    EXPECT_EQ(openMenu()->getLevelMenu(0)->getNbEntries(), 16);
    const int32_t delay = entryOf(*openMenu(), "Delay");
    ASSERT_GE(delay, 0) << "no \"Delay\" in the menu";
    click(openMenu()->getItemRect(0, delay).getCenter());
    ASSERT_TRUE(runUntil([&] { return openMenu() == nullptr; })) << "the menu stays open";
    EXPECT_TRUE(runUntil([&] {
        const nlohmann::json racks = racksOf(*this);
        return racks[0].size() == 2 && racks[0][1].value("type", -1) == kDelayType;
    })) << racksOf(*this).dump();
    EXPECT_EQ(racksOf(*this)[0][0].value("type", -1), kCompressorType);
    EXPECT_EQ(processor.controller().getUndoManager().size(), steps + 1);
}

// The caption over a knob: the plain text label of the knob's panel whose box ends at most 4 px
// over the knob's top and spans its middle.
CTextLabel* captionOver(CControl& knob)
{
    CViewContainer* panel = knob.getParentView()->asViewContainer();
    const CRect r = knob.getViewSize();
    CTextLabel* found = nullptr;
    for (uint32_t i = 0; i < panel->getNbViews(); ++i) {
        auto* label = dynamic_cast<CTextLabel*>(panel->getView(i));
        if (!label || typeid(*label) != typeid(CTextLabel) || !label->isVisible())
            continue;
        const CRect box = label->getViewSize();
        if (box.bottom <= r.top + 0.5 && box.bottom >= r.top - 4. && box.left < r.getCenter().x &&
            box.right > r.getCenter().x)
            found = label;
    }
    return found;
}

// A reverb first in the first rack on the FX page: its knobs are captioned with the titles of the
// shown reverb type, and each click on the right of the type's rocker shows the next type and writes
// its titles into the captions, each fitting its box in the caption face; the shape box shows its
// choice in the type with shaped rooms and is hidden in the others.
TEST_F(EditorWindowTest, TheReverbsKnobCaptionsFollowTheTitlesOfItsType)
{
    constexpr int32_t kReverb = 6;
    constexpr vst3::ParamID kFirstEffect = 300000000;
    constexpr int32_t kKnobs[] = {2, 3, 4, 5, 6, 7, 13};
    constexpr double kShapedType = 3.;
    const struct
    {
        double type;
        std::array<const char*, 7> captions;
    } types[] = {
        {0., {"SIZE", "PREDELAY", "LOW CUT", "DAMP", "HIGH CUT", "WIDTH", "PREDELAY"}},
        {1., {"SIZE", "DECAY", "LOW CUT", "SPIN RATE", "HIGH CUT", "SPIN DEPTH", "PREDELAY"}},
        {2., {"SIZE", "DECAY", "LOW CUT", "MOD RATE", "HIGH CUT", "MOD DEPTH", "PREDELAY"}},
        {3., {"SIZE", "FEEDBACK", "LOW CUT", "MOD RATE", "HIGH CUT", "MOD DEPTH", "PREDELAY"}},
        {4., {"SIZE", "FEEDBACK", "LOW CUT", "MOD RATE", "HIGH CUT", "MOD DEPTH", "PREDELAY"}},
    };
    ASSERT_NO_FATAL_FAILURE(putEffectsInTheFirstRack(*this, {kReverb}));
    setUI(layout::kUpperPageID, 2.0);
    std::vector<CTextLabel*> captions;
    for (const int32_t index : kKnobs) {
        const std::vector<CControl*> knobs = controlsOf(kFirstEffect + vst3::ParamID(index));
        ASSERT_EQ(knobs.size(), 1u) << "knob " << index;
        captions.push_back(captionOver(*knobs[0]));
        ASSERT_NE(captions.back(), nullptr) << "no caption over knob " << index;
    }
    auto* rocker = dynamic_cast<CControl*>(firstShown(*this, [&](CView& v) {
        return dynamic_cast<VellRockerSwitch*>(&v) && v.getParentView() == captions[0]->getParentView();
    }));
    ASSERT_NE(rocker, nullptr) << "no type rocker on the reverb's page";
    vst3::Parameter* type = processor.controller().getParameterObject(kFirstEffect + 15);
    ASSERT_NE(type, nullptr);

    std::vector<std::vector<uint32_t>> drawn;
    for (const auto& [plain, expected] : types) {
        SCOPED_TRACE(::testing::Message() << "type " << plain);
        if (plain > 0.) {
            const CRect r = rocker->getViewSize();
            CPoint right(r.right - 3, r.getCenter().y);
            rocker->getParentView()->localToFrame(right);
            click(right);
            ASSERT_TRUE(runUntil([&] { return type->toPlain(type->getNormalized()) == plain; }))
                << "the rocker did not step the type";
        }
        pump(100);
        // The shape box: shown with its choice only while the type's rooms have a shape.
        const std::vector<CControl*> shapeBoxes = controlsOf(kFirstEffect + 9);
        EXPECT_EQ(shapeBoxes.size(), plain == kShapedType ? 1u : 0u) << "shape boxes shown";
        if (plain == kShapedType) {
            vst3::Parameter* shape = processor.controller().getParameterObject(kFirstEffect + 9);
            ASSERT_NE(shape, nullptr);
            const std::string title = vst3::utf16ToUtf8(shape->getInfo().title, 128);
            std::map<std::string, int> seen;
            const auto isShape = [&](const std::string& menu) { return menu == title; };
            EXPECT_EQ(blankMenus(*this, isShape, seen), std::vector<std::string>{})
                << "the shape box draws no text";
            EXPECT_EQ(seen[title], 1) << "the shape box not walked";
        }
        std::vector<uint32_t> pixels;
        for (size_t i = 0; i < captions.size(); ++i) {
            EXPECT_EQ(captions[i]->getText(), expected[i]) << "knob " << kKnobs[i];
            const double width =
                captions[i]->getFont()->getPlatformFont()->getStringWidth(captions[i]->getText());
            EXPECT_LE(width, captions[i]->getWidth()) << expected[i] << " is wider than its caption";
            const std::vector<uint32_t> own = pixelsOf(*this, *captions[i]);
            pixels.insert(pixels.end(), own.begin(), own.end());
        }
        drawn.push_back(pixels);
    }
    // The window draws the new titles: Plate to Hall, Hall to Vintage and Vintage to Nitrous change
    // three, two and one caption; Nitrous and Basin share their titles.
    for (size_t i = 0; i + 2 < drawn.size(); ++i)
        EXPECT_GT(changedShare(drawn[i], drawn[i + 1]), 0.005) << "type " << i << " to " << i + 1;
    EXPECT_LT(changedShare(drawn[3], drawn[4]), 0.002);
}

// The sound of both sides with its first LFO's curve replaced.
void giveBothSides(EditorWindowTest& t, const nlohmann::json& sound)
{
    const Bytes bytes = containerOf(sound);
    ASSERT_EQ(t.processor.dsp->setState(streamOf(bytes).get()), vst3::kResultOk);
    ASSERT_EQ(t.processor.controller().setComponentState(streamOf(bytes).get()), vst3::kResultOk);
    t.pump(100);
}

// A preset whose first LFO falls as a saw, loaded through the main menu over the triangle the graph
// shows: the graph draws the saw at once, as it does after another LFO's tab and back.
TEST_F(EditorWindowTest, APresetLoadRedrawsTheLFOGraphWithTheNewCurve)
{
    const nlohmann::json initial = payloadOf(processorState());
    nlohmann::json saw = initial;
    saw["LFO0"]["curveData"] = {
        {"numPoints", 1}, {"xVals", {0.0, 1.0}}, {"yVals", {1.0, 0.0}}, {"curveVals", {0.5, 0.5}}};
    ASSERT_NO_FATAL_FAILURE(giveBothSides(*this, saw));
    processor.controller().getControllerContext().lfoCurveNames[0] = "Falling";
    const std::filesystem::path file = content / "Presets" / "User" / "Falling.NorvaPreset";
    processor.controller().savePresetFile(file.string().c_str());
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_NO_FATAL_FAILURE(giveBothSides(*this, initial));
    auto* lfo = dynamic_cast<LFOState*>(processor.dsp->findModule("LFO", 0));
    ASSERT_NE(lfo, nullptr);
    ASSERT_EQ(lfo->curve.numPoints, 2) << "not the triangle";

    setUI(445000003, 6.0);
    LFODisplay* graph = nullptr;
    ASSERT_TRUE(runUntil([&] {
        graph = dynamic_cast<LFODisplay*>(
            firstShown(*this, [](CView& v) { return dynamic_cast<LFODisplay*>(&v); }));
        return graph != nullptr;
    })) << "no LFO graph shown";
    const std::vector<uint32_t> triangle = pixelsOf(*this, *graph);

    testsupport::FakeZenity selector(content.parent_path() / "selector");
    selector.answer(file.string());
    const std::vector<CControl*> menus = controlsOf(kUIParamPresetOptionsMenu);
    ASSERT_EQ(menus.size(), 1u);
    click(middleOf(*menus[0]));
    ASSERT_TRUE(runUntil([&] { return openMenu() != nullptr; })) << "no main menu";
    const int32_t load = entryOf(*openMenu(), "Load Preset...");
    ASSERT_GE(load, 0);
    click(openMenu()->getItemRect(0, load).getCenter());
    ASSERT_TRUE(runUntil([&] { return selector.ran(); }, 10000)) << "no file selector";
    ASSERT_TRUE(runUntil([&] { return lfo->curve.numPoints == 1 && lfo->curve.yVals[0] == 1.; }, 10000))
        << "the preset did not load";
    pump(300);
    const std::vector<uint32_t> loaded = pixelsOf(*this, *graph);

    // Another LFO and back: the graph drawn afresh.
    setUI(445000003, 7.0);
    setUI(445000003, 6.0);
    graph =
        dynamic_cast<LFODisplay*>(firstShown(*this, [](CView& v) { return dynamic_cast<LFODisplay*>(&v); }));
    ASSERT_NE(graph, nullptr);
    const std::vector<uint32_t> afresh = pixelsOf(*this, *graph);
    EXPECT_GT(changedShare(triangle, afresh), 0.01) << "the two curves draw alike; the case shows nothing";
    EXPECT_LT(changedShare(loaded, afresh), 0.002) << "the graph after the load is not the new curve's";
}

// The save panel lists the presets already in its folder; a click on one takes its name.
TEST_F(EditorWindowTest, TheSavePanelListsTheFoldersPresets)
{
    const std::filesystem::path user = content / "Presets" / "User";
    processor.controller().savePresetFile((user / "Existing Bass.NorvaPreset").string().c_str());
    ASSERT_TRUE(std::filesystem::exists(user / "Existing Bass.NorvaPreset"));

    const std::vector<CControl*> save = controlsOf(kUIParamSavePresetButton);
    ASSERT_EQ(save.size(), 1u);
    click(middleOf(*save[0]));
    PresetSaveDialog* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = dynamic_cast<PresetSaveDialog*>(frame()->getModalView())); }))
        << "no save panel";
    const std::vector<std::string>& entries = panel->getFolderEntries();
    const auto row = std::find(entries.begin(), entries.end(), "Existing Bass.NorvaPreset");
    ASSERT_NE(row, entries.end()) << "the panel lists only its folders";
    CDataBrowser* list = panel->getFolderList();
    ASSERT_NE(list, nullptr);
    const CRect cell = list->getCellBounds({static_cast<int32_t>(row - entries.begin()), 0});
    CPoint at = cell.getCenter();
    list->localToFrame(at);
    click(at);
    EXPECT_TRUE(runUntil([&] { return panel->getNameField()->getText() == "Existing Bass"; }))
        << panel->getNameField()->getText();

    // Save over it: the click ends the panel and reaches nothing beneath (the oscillators' on
    // switches among them).
    std::vector<double> switches;
    for (int32_t osc = 0; osc < 5; ++osc)
        switches.push_back(processorValue("Oscillator", osc, 0));
    const auto written = std::filesystem::last_write_time(user / "Existing Bass.NorvaPreset");
    CControl* confirm = nullptr;
    forEachView(*panel, [&](CView& v) {
        if (auto* button = dynamic_cast<CControl*>(&v);
            button && button->getTag() == PresetSaveDialog::kSaveButtonTag)
            confirm = button;
    });
    ASSERT_NE(confirm, nullptr);
    click(middleOf(*confirm));
    ASSERT_TRUE(runUntil([&] { return frame()->getModalView() == nullptr; })) << "the panel stays open";
    pump(300);
    EXPECT_NE(std::filesystem::last_write_time(user / "Existing Bass.NorvaPreset"), written)
        << "not saved over";
    for (int32_t osc = 0; osc < 5; ++osc)
        EXPECT_EQ(processorValue("Oscillator", osc, 0), switches[size_t(osc)]) << "oscillator " << osc;
}

// A new user's content folder, chosen after the plug-in was made (the fixture names it only then),
// has presets and no database yet: the browser, opened by a click, lists them. A question to
// rebuild the database is answered with OK once; no error follows.
TEST_F(EditorWindowTest, ThePresetBrowserOfANewContentFolderListsItsPresets)
{
    const std::filesystem::path user = content / "Presets" / "User";
    for (const char* name : {"First Pad.NorvaPreset", "Second Lead.NorvaPreset"})
        processor.controller().savePresetFile((user / name).string().c_str());

    const std::vector<CControl*> browse = controlsOf(layout::kShowPresetBrowserID);
    ASSERT_FALSE(browse.empty()) << "no browser button";
    click(middleOf(*browse[0]));
    std::vector<std::string> titles;
    PresetDataBrowser* list = nullptr;
    const bool listed = runUntil(
        [&] {
            if (RuskDialog* dialog = shownDialog(*this)) {
                titles.push_back(dialog->getTitle());
                if (titles.size() > 3)
                    return true;
                click(middleOf(*dialog) - dialog->getViewSize().getCenter() +
                      dialog->getButtonRect(0).getCenter());
                return false;
            }
            forEachView(*frame(), [&](CView& v) {
                if (auto* found = dynamic_cast<PresetDataBrowser*>(&v); found && shown(*found))
                    list = found;
            });
            return list && list->getNumRows() == 2;
        },
        15000);
    EXPECT_TRUE(listed) << "the browser lists " << (list ? list->getNumRows() : -1) << " presets";
    EXPECT_LE(titles.size(), 1u) << "asked or told again: " << titles.back();
    for (const std::string& title : titles)
        EXPECT_NE(title, "Erase and Rebuild Database") << "an error was shown";
    pump(300);
    EXPECT_EQ(shownDialog(*this), nullptr) << "a dialog stays open";
    EXPECT_TRUE(std::filesystem::exists(content / "System" / "presets.db"));
}

// The browser of a content folder without presets, opened by a click: its two filter menus show
// their choices and its bottom menu its name; a choice made in each menu shows in its box.
TEST_F(EditorWindowTest, ThePresetBrowsersMenusOfAnEmptyContentFolderShowTheirTexts)
{
    const std::vector<CControl*> browse = controlsOf(layout::kShowPresetBrowserID);
    ASSERT_FALSE(browse.empty()) << "no browser button";
    click(middleOf(*browse[0]));
    // A question to build the database of the new folder is answered with OK.
    const auto menuTagged = [&](int32_t tag) {
        COptionMenu* found = nullptr;
        forEachView(*frame(), [&](CView& v) {
            if (auto* menu = dynamic_cast<COptionMenu*>(&v); menu && menu->getTag() == tag && shown(*menu))
                found = menu;
        });
        return found;
    };
    ASSERT_TRUE(runUntil([&] {
        if (RuskDialog* dialog = shownDialog(*this))
            click(middleOf(*dialog) - dialog->getViewSize().getCenter() +
                  dialog->getButtonRect(0).getCenter());
        return shownDialog(*this) == nullptr && menuTagged(PresetBrowserController::kRatingFilterTag);
    })) << "no browser";
    pump(300);
    struct MenuCase
    {
        int32_t tag;
        std::string shown;   // the box's text at first
        std::string chosen;  // an entry chosen by a click, shown in the box then
    };
    const MenuCase cases[] = {{PresetBrowserController::kContentFilterTag, "Categories", "Tags"},
                              {PresetBrowserController::kRatingFilterTag, "(any rating)", "(no rating)"},
                              {PresetBrowserController::kOptionsMenuTag, "Options", "Rescan Database"}};
    std::map<std::string, int> checked;
    for (const std::string& blank : blankMenus(
             *this, [](const std::string&) { return true; }, checked))
        ADD_FAILURE() << blank << " draws no text";
    for (const MenuCase& menuCase : cases) {
        SCOPED_TRACE(menuCase.shown);
        COptionMenu* menu = menuTagged(menuCase.tag);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(drawnTextOf(*menu), menuCase.shown);
        click(middleOf(*menu));
        ASSERT_TRUE(runUntil([&] { return openMenu() != nullptr; })) << "the menu did not open";
        const int32_t entry = entryOf(*openMenu(), menuCase.chosen);
        ASSERT_GE(entry, 0) << "no entry \"" << menuCase.chosen << "\"";
        click(openMenu()->getItemRect(0, entry).getCenter());
        ASSERT_TRUE(runUntil([&] { return openMenu() == nullptr; })) << "the menu stays open";
        pump(300);
        const std::string after =
            menuCase.tag == PresetBrowserController::kOptionsMenuTag ? "Options" : menuCase.chosen;
        EXPECT_EQ(drawnTextOf(*menuTagged(menuCase.tag)), after);
        EXPECT_GE(capture(*this).inkIn(windowRectOf(*menuTagged(menuCase.tag))), 8)
            << "the box draws no text";
    }
    EXPECT_EQ(processor.plain(PresetBrowserController::kRatingFilterTag), 1.);
}

// The help of a knob with modulators lists them on lines of their own, inside the editor.
TEST_F(EditorWindowTest, HoverHelpBreaksItsLinesAndStaysInsideTheEditor)
{
    const std::vector<CControl*> pans = controlsOf(makeParamID("Oscillator", 0, 2));
    ASSERT_FALSE(pans.empty());
    CControl* knob = pans.front();
    ASSERT_NE(knob, nullptr);
    for (const int32_t source : {6, 7, 3}) {
        auto drag = makeOwned<CDropSource>();
        const auto bytes = ModSourceDragInfo::encode(source);
        drag->add(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
        DragEventData data{drag.get(), {}, {}};
        auto target = knob->getDropTarget();
        target->onDragEnter(data);
        ASSERT_TRUE(target->onDrop(data)) << "source " << source;
    }
    pump(100);

    const CPoint at = middleOf(*knob);
    moveTo(at - CPoint(30, 30));
    pump(100);
    moveTo(at);
    CTooltipSupport* tips = frame()->getTooltipSupport();
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(runUntil([&] { return tips->isShowing(); })) << "no help shown";
    const std::vector<std::string> lines = tips->getShownLines();
    EXPECT_GE(lines.size(), 5u) << tips->getShownText();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Assigned Modulators:"), lines.end())
        << tips->getShownText();
    for (const std::string& line : lines)
        EXPECT_EQ(line.find('\n'), std::string::npos);
    const CRect box = tips->getTooltipView()->getViewSize();
    EXPECT_TRUE(CRect(CPoint(0, 0), frame()->getBaseSize()).rectInside(box))
        << box.left << "," << box.top << " " << box.right << "," << box.bottom;
    moveTo(at - CPoint(30, 30));
    pump(100);
}

// A click on a slot's small routing display opens its pop-over; a click beside the pop-over closes
// it, as Escape does.
TEST_F(EditorWindowTest, TheRoutingPopOverClosesWithAClickBesideItOrWithEscape)
{
    constexpr vst3::ParamID kRoutingPopover = 438000035;
    setUI(layout::kUpperPageID, 1.0);
    CView* mini = firstShown(*this, [](CView& v) {
        auto* box = v.asViewContainer();
        return box && box->getBackgroundColor() == CColor(63, 167, 214, 255) && v.getWidth() == 70.;
    });
    ASSERT_NE(mini, nullptr) << "no routing display shown";
    // The middle in the frame, through its parent: a container's own coordinates are its views'.
    CPoint at = mini->getViewSize().getCenter();
    mini->getParentView()->localToFrame(at);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Escape" : "a click beside it");
        click(at);
        ASSERT_TRUE(runUntil([&] { return processor.plain(kRoutingPopover) == 1.; }))
            << "the pop-over did not open";
        if (byKey)
            pointer.tap("Escape");
        else
            click(CPoint(700, 250));
        EXPECT_TRUE(runUntil([&] { return processor.plain(kRoutingPopover) == 0.; }))
            << "the pop-over stays open";
    }
}

// The keyboard's focus in a small window of another client, as a host keeps it in a window of its
// own while the editor shows a menu.
struct FocusInAnotherWindow
{
    FocusInAnotherWindow()
    {
        if (!display)
            return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = StructureNotifyMask;
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapWindow(display, window);
        XEvent event;
        do
            XWindowEvent(display, window, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    ~FocusInAnotherWindow()
    {
        if (!display)
            return;
        if (window)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    bool focused() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return window && focus == window;
    }

    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
};

// A control's context menu closes with Escape also while another window holds the keyboard's
// focus: the open menu takes the keys.
TEST_F(EditorWindowTest, EscapeClosesAControlsContextMenuWhereverTheFocusIs)
{
    const std::vector<CControl*> knobs = learnableKnobs(1);
    ASSERT_FALSE(knobs.empty());
    click(middleOf(*knobs[0]), 3);
    ASSERT_TRUE(runUntil([&] { return openMenu() != nullptr; })) << "no menu opened";
    FocusInAnotherWindow elsewhere;
    ASSERT_TRUE(elsewhere.focused());
    pump(100);
    pointer.tap("Escape");
    EXPECT_TRUE(runUntil([&] { return openMenu() == nullptr; })) << "the menu stays open";
    // Closed, the menu gives the keyboard back.
    auto* platform = dynamic_cast<X11::X11Frame*>(frame()->getPlatformFrame());
    ASSERT_NE(platform, nullptr);
    EXPECT_FALSE(platform->grabsKeyboard());
}

// A view's box in the frame's coordinates.
CRect frameRectOf(const CView& view)
{
    CRect box = view.getViewSize();
    CPoint origin = box.getTopLeft();
    view.getParentView()->localToFrame(origin);
    return CRect(origin, box.getSize());
}

// The mean brightness of a view's pixels as the window shows them.
double brightnessOf(EditorWindowTest& t, CView& view)
{
    const std::vector<uint32_t> pixels = pixelsOf(t, view);
    double sum = 0.;
    for (const uint32_t p : pixels)
        sum += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
    return pixels.empty() ? 0. : sum / (3. * double(pixels.size()));
}

// The init sound has both filters off: each on switch of the filter page has its "ON" caption
// under it, and the shown filter's display is dimmed until its switch is clicked.
TEST_F(EditorWindowTest, TheFilterPagesOnSwitchesAreCaptionedAndAnOffFilterIsDimmed)
{
    const std::vector<CControl*> selectors = controlsOf(layout::kUpperPageID);
    ASSERT_EQ(selectors.size(), 1u);
    click(EditorWindowTest::cellOf(*selectors[0], 5, 7));
    ASSERT_TRUE(runUntil([&] { return processor.plain(layout::kUpperPageID) == 5.; })) << "no filter page";

    for (const vst3::ParamID enable : {vst3::ParamID(2000000), vst3::ParamID(2001000)}) {
        SCOPED_TRACE(enable);
        CView* toggle = firstShown(*this, [&](CView& v) {
            auto* button = dynamic_cast<COnOffButton*>(&v);
            return button && button->getTag() != -1 && VellVST3Editor::parameterIdOf(*button) == enable;
        });
        ASSERT_NE(toggle, nullptr) << "no on switch";
        const CRect box = frameRectOf(*toggle);
        const CView* caption = firstShown(*this, [&](CView& v) {
            auto* label = dynamic_cast<CTextLabel*>(&v);
            if (!label || label->getText() != "ON")
                return false;
            const CRect at = frameRectOf(*label);
            return at.top >= box.bottom - 1. && at.top <= box.bottom + 6. && at.left <= box.getCenter().x &&
                   at.right >= box.getCenter().x;
        });
        EXPECT_NE(caption, nullptr) << "no caption under the switch";
    }

    CView* display = firstShown(*this, [](CView& v) { return dynamic_cast<FilterDisplay*>(&v) != nullptr; });
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(processorValue("VoiceFilter", 0, 0), 0.) << "the init sound's filter 1 is on";
    const double dimmed = brightnessOf(*this, *display);
    CView* toggle = firstShown(*this, [&](CView& v) {
        auto* button = dynamic_cast<COnOffButton*>(&v);
        return button && button->getTag() != -1 && VellVST3Editor::parameterIdOf(*button) == 2000000;
    });
    ASSERT_NE(toggle, nullptr);
    click(middleOf(*toggle));
    ASSERT_TRUE(runUntil([&] { return processorValue("VoiceFilter", 0, 0) == 1.; }))
        << "the switch did nothing";
    const double lit = brightnessOf(*this, *display);
    EXPECT_GT(lit, dimmed * 1.5) << "the display of an off filter is not dimmed";

    // The knobs of an off filter stay in reach through the cover.
    click(middleOf(*toggle));
    ASSERT_TRUE(runUntil([&] { return processorValue("VoiceFilter", 0, 0) == 0.; }));
    const std::vector<CControl*> cutoff = controlsOf(makeParamID("VoiceFilter", 0, 3));
    ASSERT_EQ(cutoff.size(), 1u);
    const double before = processorValue("VoiceFilter", 0, 3);
    const CPoint knob = middleOf(*cutoff[0]);
    drag(knob, knob + CPoint(0, 50));
    EXPECT_TRUE(runUntil([&] { return processorValue("VoiceFilter", 0, 3) < before; }));
}

// The pattern page opened while the arpeggio is no pattern (as the page parameter comes back with
// an editor or a host's state) leaves again as it is made: the synth page comes back whole, its
// settings column drawn at 100 % and 200 % (the page being made once stayed on top of the synth
// page and covered the column).
TEST_F(EditorWindowTest, TheSettingsColumnDrawsAtEveryZoomAfterThePatternPageLeftAgain)
{
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "zoom " << zoom);
        setUI(NorvaController::kZoomParamID, zoom);
        ASSERT_TRUE(runUntil([&] { return frame()->getZoom() == zoom; }));
        setUI(layout::kPageID, 3.);
        ASSERT_TRUE(runUntil([&] { return processor.plain(layout::kPageID) == 0.; }))
            << "the pattern page stayed open";
        const std::vector<CControl*> selectors = controlsOf(layout::kUpperPageID);
        ASSERT_EQ(selectors.size(), 1u) << "two editor pages at once";
        click(cellOf(*selectors[0], 4, 7));
        ASSERT_TRUE(runUntil([&] { return processor.plain(layout::kUpperPageID) == 4.; }));

        CViewContainer* column = nullptr;
        for (CControl* menu : controlsOf(makeParamID("Global", 0, 22)))
            column = menu->getParentView()->asViewContainer();
        ASSERT_NE(column, nullptr) << "no Oversampling menu";
        frame()->invalid();
        pump(300);
        const WindowPixels shot = capture(*this);
        int32_t controls = 0;
        forEachView(*column, [&](CView& v) {
            auto* control = dynamic_cast<CControl*>(&v);
            if (!control || !shown(*control))
                return;
            ++controls;
            const CRect box = windowRectOf(*control);
            // On top there, or under another control of the column (the tuning menu lies over its
            // file name).
            CView* top = frame()->getViewAt(box.getCenter(), GetViewOptions().deep());
            EXPECT_TRUE(top && top->getParentView() == column)
                << typeid(*control).name() << " " << control->getTag() << " is covered";
            EXPECT_GT(shot.inkIn(box), 0)
                << typeid(*control).name() << " " << control->getTag() << " draws nothing";
        });
        EXPECT_GE(controls, 10);
    }
}

// The compressor's threshold dragged and the first oscillator's pan typed, then "Init Preset" from
// the main menu and Ctrl+Z in the window: the edited sound comes back whole, as the processor holds
// it.
TEST_F(EditorWindowTest, InitPresetFromTheMainMenuIsUndoneByCtrlZ)
{
    Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
    ASSERT_NO_FATAL_FAILURE(dragTheCompressorsThreshold(*this));
    setUI(layout::kUpperPageID, 0.);
    ASSERT_NO_FATAL_FAILURE(typeTheFirstOscillatorsPan(*this, true));
    pump(200);
    deliverEdits();
    const nlohmann::json edited = payloadOf(processorState());
    ASSERT_EQ(racksOf(*this)[0].size(), 1u);

    const std::vector<CControl*> menus = controlsOf(kUIParamPresetOptionsMenu);
    ASSERT_EQ(menus.size(), 1u);
    click(middleOf(*menus[0]));
    ASSERT_TRUE(runUntil([&] { return openMenu() != nullptr; })) << "no main menu";
    const int32_t init = entryOf(*openMenu(), "Init Preset");
    ASSERT_GE(init, 0) << "the main menu has no \"Init Preset\"";
    click(openMenu()->getItemRect(0, init).getCenter());
    ASSERT_TRUE(runUntil([&] { return openMenu() == nullptr; })) << "the menu stays open";
    ASSERT_TRUE(runUntil([&] { return racksOf(*this)[0].empty(); })) << "no init sound";
    ASSERT_NE(payloadOf(processorState()), edited);

    pointer.tapWith("Control_L", "z");
    EXPECT_TRUE(runUntil([&] {
        deliverEdits();
        return payloadOf(processorState()) == edited;
    })) << "after Ctrl+Z: "
        << payloadOf(processorState()).dump() << "\nthe edited sound: " << edited.dump();
}

// --- Every page walked, the checks of its texts, captions and menus run on each ------------------

// The shown button with this hover text, or null.
CControl* buttonWithHoverText(EditorWindowTest& t, const std::string& text)
{
    CControl* found = nullptr;
    forEachView(*t.frame(), [&](CView& v) {
        auto* control = dynamic_cast<CControl*>(&v);
        if (!found && control && shown(*control) && control->getTooltipText() == text)
            found = control;
    });
    return found;
}

// A stop of the page walk reached from the editor's resting state, what is to be done there, and
// the stop left again.
void visitStop(EditorWindowTest& t, const editor_page_walk::Stop& stop, const std::function<void()>& there)
{
    SCOPED_TRACE(stop.name);
    std::vector<editor_page_walk::Setting> before;
    for (const editor_page_walk::Setting& setting : stop.settings) {
        vst3::Parameter* parameter = t.processor.controller().getParameterObject(setting.id);
        ASSERT_NE(parameter, nullptr) << setting.id;
        before.push_back({setting.id, parameter->toPlain(parameter->getNormalized())});
        t.setUI(setting.id, setting.plain);
    }
    CControl* opener = nullptr;
    // The opener's middle in the frame's own coordinates, which the pointer's moves zoom.
    const auto openerAt = [&] {
        const CPoint at = middleOf(*opener);
        return CPoint(at.x / t.frame()->getZoom(), at.y / t.frame()->getZoom());
    };
    if (!stop.opener.empty()) {
        opener = buttonWithHoverText(t, stop.opener);
        ASSERT_NE(opener, nullptr) << "no button \"" << stop.opener << "\" shown";
        t.click(openerAt());
    }
    there();
    if (opener) {
        if (stop.close.empty())
            t.click(openerAt());
        for (const ParamID close : stop.close) {
            t.setUI(close, 1.);
            t.setUI(close, 0.);
        }
    }
    for (auto setting = before.rbegin(); setting != before.rend(); ++setting)
        t.setUI(setting->id, setting->plain);
}

// Every page and panel of the page walk (EditorPageWalk.h) at 100 % and 200 %: every option menu's
// box draws its text, each caption draws its text whole inside its box and panel, no two texts come
// closer than 2 px anywhere in the window, every caption names a view drawn beside it, and every
// knob and switch has a caption (EditorPageChecks.h). The installed editor's walk runs the same
// checks; this one reaches the stops by their parameters, in seconds.
TEST_F(EditorWindowTest, EveryPageShowsItsCaptionsWholeAndApartAndEveryControlCaptioned)
{
    ASSERT_NO_FATAL_FAILURE(putEffectsInTheFirstRack(*this, {0, 1, 2, 3, 4, 5, 6, 7}));
    // The pointer off the window at every zoom: the help of a control it rests on would cover captions.
    pointer.moveTo(2399, 1535);
    std::map<std::string, std::string> faults;
    std::map<std::string, int> checked;
    const auto walk = [&](const std::string& where) {
        for (const std::string& fault : faultsOfThePage(*this, checked))
            faults.emplace(fault, where);
    };
    for (const double zoom : {1.0, 2.0}) {
        setUI(NorvaController::kZoomParamID, zoom);
        ASSERT_TRUE(runUntil([&] { return frame()->getZoom() == zoom; })) << zoom;
        const std::string at = " at " + std::to_string(int(zoom * 100)) + " %";
        frame()->invalid();
        pump(300);
        const WindowPixels rest = capture(*this);
        for (const editor_page_walk::Stop& stop : editor_page_walk::editorStops()) {
            const bool resting =
                stop.opener.empty() && std::all_of(stop.settings.begin(), stop.settings.end(), [&](auto& s) {
                    vst3::Parameter* parameter = processor.controller().getParameterObject(s.id);
                    return parameter && parameter->toPlain(parameter->getNormalized()) == s.plain;
                });
            ASSERT_NO_FATAL_FAILURE(visitStop(*this, stop, [&] {
                walk(stop.name + at);
                // The stop shows something the resting editor does not.
                if (resting)
                    return;
                const WindowPixels there = capture(*this);
                size_t changed = 0;
                for (size_t i = 0; i < there.pixels.size() && i < rest.pixels.size(); ++i)
                    changed += (there.pixels[i] & 0xffffff) != (rest.pixels[i] & 0xffffff);
                EXPECT_GT(changed, rest.pixels.size() / 200)
                    << stop.name << at << " looks as the resting editor";
            }));
        }
    }
    // The effects the first rack did not hold, on the expanded FX page.
    ASSERT_NO_FATAL_FAILURE(putEffectsInTheFirstRack(*this, {8, 9, 10, 11, 12, 14}));
    for (const double zoom : {1.0, 2.0}) {
        setUI(NorvaController::kZoomParamID, zoom);
        ASSERT_TRUE(runUntil([&] { return frame()->getZoom() == zoom; })) << zoom;
        setUI(layout::kMainAreaID, 1.);
        walk("the expanded FX page of the other effects at " + std::to_string(int(zoom * 100)) + " %");
        setUI(layout::kMainAreaID, 0.);
    }
    for (const auto& [fault, where] : faults)
        ADD_FAILURE() << fault << " on " << where;
}

// The matrix page of a sound with no modulation running: each row's LEVEL meters draw their empty
// track, so the column under the heading reads as meters.
TEST_F(EditorWindowTest, TheMatrixLevelMetersDrawTheirTrackAtRest)
{
    setUI(layout::kUpperPageID, 3.);
    frame()->invalid();
    pump(300);
    const WindowPixels shot = capture(*this);
    int meters = 0;
    forEachView(*frame(), [&](CView& v) {
        if (!dynamic_cast<ValueMeter*>(&v) || !shown(v))
            return;
        const CRect box = windowRectOf(v);
        if (box.bottom > shot.height || !shownWhole(*frame(), v, box))
            return;
        ++meters;
        // At least half the outline's pixels (nothing was drawn before).
        EXPECT_GE(shot.inkIn(box), int(box.getWidth() + box.getHeight()))
            << "the meter at (" << box.left << ", " << box.top << ") draws nothing";
    });
    EXPECT_GE(meters, 16) << "two meters a row";
}

}  // namespace editor_window_test
