// The voice panel page on a controller connected to a processor: the row selector, bar drags as
// host gestures, the engine's voice, the snap of the LFO time scaling, the "10x" item and style
// files with their undo; and the two views on their own.
#include "tests/GUI/PageFixture.h"

#include "source/Controller/ControllerContext.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Pages/VoicePanelController.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VoiceModViews.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <fstream>

using namespace vgui;
using page_test::PageFixture;
namespace fs = std::filesystem;

namespace voice_panel_test {

constexpr int32_t kVoiceCount = 9;
constexpr int32_t kScalingEnvTime = 58;

// Shares one processor across the suite and builds a page per test around the panel's views. The
// dialog log is a member of the test while the controller outlives it, so it has to be registered
// and removed with each test.
struct VoicePanelTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    VoicePanelTest()
    {
        processor.controller().getUndoManager().clear();
        // The order in which the views are added fixes the indices used by viewAt() and getView():
        // 0 buttons, 1 display, 2 style menu, 3 save button, 4 LFO scaling, 5 detune knob, 6 pan
        // knob. Inserting a view shifts those behind it.
        vgui::UIDescriptionBuilder builder;
        builder.tag("VoiceCount", kVoiceCount)
            .tag("Detune10", VoicePanelController::kRandomOscDetune)
            .tag("RandomPan", 1)
            .tag("StyleMenu", VoicePanelController::kStyleMenuTag)
            .tag("SaveStyle", VoicePanelController::kSaveStyleButtonTag)
            .tag("LfoScaling", VoicePanelController::kScalingLfoTime)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("VoicePanelController")
                     .add(view("VoiceModButtons").at(0, 0).size(160, 20).attr("control-tag", "VoiceCount"))
                     .add(view("VoiceModDisplay").at(0, 40).size(160, 100))
                     .add(view("VellAdvancedOptionMenu")
                              .at(200, 0)
                              .size(100, 20)
                              .attr("control-tag", "StyleMenu"))
                     .add(view("VellKickButton").at(200, 30).size(20, 20).attr("control-tag", "SaveStyle"))
                     .add(view("BitmapTextParamDisp")
                              .at(200, 60)
                              .size(60, 20)
                              .attr("control-tag", "LfoScaling"))
                     .add(view("VellKnob").at(300, 60).size(30, 30).attr("control-tag", "Detune10"))
                     .add(view("VellKnob").at(340, 60).size(30, 30).attr("control-tag", "RandomPan")));
        build(builder, [this](std::string_view, IController* parent) {
            panel =
                new VoicePanelController(parent, &processor.controller(), &description, &harness.runLoop());
            page = panel;
            return panel;
        });
        // The display has no control tag in the template, so it is found by its position in the
        // page.
        display = viewAt<VoiceModDisplay>(1);
        processor.controller().addDialogPresenter(&alerts);
    }
    ~VoicePanelTest() override
    {
        // The log is destroyed with the test, so the controller must drop its pointer first.
        processor.controller().removeDialogPresenter(&alerts);
        // The selected row is a parameter of the shared controller; later tests expect their bars
        // to start on row 0.
        setPlain(VoicePanelController::kSelectedModulatorTag, 0);
        processor.controller().getUndoManager().clear();
    }

    void setPlain(int32_t tag, double plain)
    {
        vst3::Parameter* parameter = parameterOf(tag);
        // Stops before an unknown tag is dereferenced. ASSERT needs a function returning void,
        // which is why the setter returns nothing.
        ASSERT_NE(parameter, nullptr) << tag;
        setNormalized(tag, parameter->toNormalized(plain));
    }
    double value(int32_t tag) { return processor.controller().getParamNormalized(idOf(tag)); }
    // The processor's parameter changes reach the controller.
    void poll() { processor.idleLoop->fire(); }
    // The title of the last dialog shown since the last call ("" for none).
    std::string alertTitle()
    {
        // Reading also empties the log, so a call whose result is ignored serves to discard
        // earlier dialogs.
        const std::string title = alerts.titles.empty() ? std::string() : alerts.titles.back();
        alerts.clear();
        return title;
    }
    // The middle of one of eight equal bars, at the height of a value counted from the bottom. In
    // the page's display, 160 x 100 at (0, 40), bar 1 and value 0.75 give x = 1.5 x 20 = 30 and y
    // = 140 - 75 = 65.
    CPoint barPoint(int32_t bar, double value) const
    {
        const CRect r = display->getViewSize();
        return {r.left + (bar + 0.5) * r.getWidth() / 8., r.bottom - value * r.getHeight()};
    }

    VoicePanelController* panel = nullptr;
    VoiceModDisplay* display = nullptr;
    page_test::AlertLog alerts;
};

TEST_F(VoicePanelTest, EachRowOfTheSelectorShowsItsEightParameters)
{
    ASSERT_NE(display, nullptr);
    // The parameter blocks do not follow the row order throughout: row 2 starts at 34 and row 3 at
    // 26, while the others start at 10 + 8 x row.
    const struct
    {
        int32_t row;
        int32_t first;
    } rows[] = {{0, 10}, {1, 18}, {2, 34}, {3, 26}, {4, 42}, {5, 50}};
    for (const auto& row : rows) {
        // For a given voice the values differ from row to row, so a display still showing another
        // row is noticed. Row 2, voice 3 gets 0.34; the largest value is 0.8, which keeps 0.9 free
        // for the change below.
        for (int32_t voice = 0; voice < 8; ++voice)
            setNormalized(row.first + voice, 0.1 * voice + 0.02 * row.row);
        setPlain(VoicePanelController::kSelectedModulatorTag, row.row);
        EXPECT_EQ(panel->getFirstVoiceParam(), row.first) << row.row;
        EXPECT_EQ(display->displayMode, row.row);
        for (int32_t voice = 0; voice < 8; ++voice)
            EXPECT_DOUBLE_EQ(display->values[voice], value(row.first + voice))
                << row.row << " voice " << voice;
        // A change of a shown parameter reaches its bar.
        setNormalized(row.first + 7, 0.9);
        EXPECT_DOUBLE_EQ(display->values[7], 0.9) << row.row;
    }
}

TEST_F(VoicePanelTest, ADragAcrossThreeBarsIsOneGesturePerBarAndOneUndoStep)
{
    ASSERT_NE(display, nullptr);
    // Gives the bars a known value from the host side, to which the undo has to return.
    for (int32_t voice = 0; voice < 8; ++voice)
        setNormalized(10 + voice, 0.5);
    auto& controller = processor.controller();
    auto& undo = controller.getUndoManager();
    harness.mouseDown(barPoint(0, 0.25));
    harness.mouseMove(barPoint(1, 0.75));
    // A second move over the same bar replaces its value, 0.75 by 0.5, within the gesture already
    // open.
    harness.mouseMove(barPoint(1, 0.5));
    harness.mouseMove(barPoint(2, 1.0));
    // Gestures stay open for the bars the pointer has left until the mouse is released. The bar
    // after the last one touched must not have been opened at all.
    for (int32_t voice = 0; voice < 3; ++voice)
        EXPECT_TRUE(controller.isParamBeingEdited(idOf(10 + voice))) << voice;
    EXPECT_FALSE(controller.isParamBeingEdited(idOf(13)));
    harness.mouseUp(barPoint(2, 1.0));
    for (int32_t voice = 0; voice < 3; ++voice)
        EXPECT_FALSE(controller.isParamBeingEdited(idOf(10 + voice))) << voice;
    EXPECT_NEAR(value(10), 0.25, 0.02);
    EXPECT_NEAR(value(11), 0.5, 0.02);
    EXPECT_NEAR(value(12), 1.0, 0.02);
    // Each bar's gesture was opened once and closed once: the three make one step.
    ASSERT_EQ(undo.size(), 1u);
    // A single undo has to restore all three parameters, though each had a gesture of its own.
    undo.undo();
    for (int32_t voice = 0; voice < 3; ++voice)
        EXPECT_DOUBLE_EQ(value(10 + voice), 0.5) << voice;
    EXPECT_DOUBLE_EQ(display->values[2], 0.5) << "the bars follow the undo";
}

TEST_F(VoicePanelTest, TicksFollowTheEngineVoiceAndTheVoiceCount)
{
    auto* buttons = viewAt<VoiceModButtons>(0);
    ASSERT_NE(buttons, nullptr);
    setPlain(kVoiceCount, 3);
    EXPECT_EQ(buttons->getValue(), 3.f);
    // The buttons are bound to the voice count and change at once, while the display takes the
    // count on a timer tick, so time has to pass before it is checked.
    harness.advance(Animation::Animator::kTickIntervalMs * 2);
    EXPECT_EQ(display->voiceCount, 3);
    // No note is played here, so the engine's voice is index 0 in both views.
    EXPECT_EQ(buttons->getHighlightedIndex(), 0);
    EXPECT_EQ(display->activeIndex, 0);
    // Each of the eight buttons is 20 pixels wide, so x = 105 falls on index 5, the button for 6
    // voices.
    harness.click({105, 10});
    EXPECT_EQ(processor.plain(idOf(kVoiceCount)), 6.);
    harness.advance(Animation::Animator::kTickIntervalMs * 2);
    EXPECT_EQ(display->voiceCount, 6);
}

TEST_F(VoicePanelTest, TheSnapOfTheLfoTimeScalingAndThe10xItem)
{
    auto* scaling = viewAt<BitmapTextParamDisp>(4);
    ASSERT_NE(scaling, nullptr);
    // The snap counts as on from 0.5 upwards. The rows alternate between on and off, so every one
    // of them has to change the step increment.
    for (const auto& [snap, stepInc] : {std::pair{1., 19}, {0., 0}, {0.5, 19}, {0.49, 0}}) {
        setNormalized(VoicePanelController::kScalingLfoTimeSnap, snap);
        EXPECT_EQ(scaling->getStepInc(), stepInc) << snap;
    }

    setNormalized(VoicePanelController::kRandomOscDetune10x, 0.);
    // "10x" follows the entries every bound control's menu has, on the detune control alone.
    const auto tenTimes = [&](int index) -> CMenuItem* {
        // The menu is released on return, so the pointer handed back serves just to tell whether
        // the entry was found and must not be dereferenced.
        SharedPointer<COptionMenu> menu(panel->createContextMenu(root->getView(index), {}, {}), false);
        if (!menu || menu->getNbEntries() == 0)
            return nullptr;
        CMenuItem* last = menu->getEntry(menu->getNbEntries() - 1);
        return last->getTitle() == "10x" ? last : nullptr;
    };
    SharedPointer<COptionMenu> menu(panel->createContextMenu(root->getView(5), {}, {}), false);
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->getNbEntries(), 1);
    // The entry is appended after the common ones, whose number is not fixed, so it is looked up
    // from the end.
    CMenuItem* item = menu->getEntry(menu->getNbEntries() - 1);
    EXPECT_EQ(item->getTitle(), "10x");
    EXPECT_FALSE(item->isChecked());
    // Calls the entry's function directly, which tests its effect without opening a menu.
    dynamic_cast<LambdaMenuItem*>(item)->getFunction()();
    EXPECT_EQ(value(VoicePanelController::kRandomOscDetune10x), 1.);
    // The display, the style menu and the pan knob stand for the controls without the entry.
    for (int index : {1, 2, 6})
        EXPECT_EQ(tenTimes(index), nullptr) << index;
}

// Adds a folder of style files and a state made of three parameters, so a test can tell which
// style is loaded from one number.
struct VoicePanelStyleTest : VoicePanelTest
{
    VoicePanelStyleTest()
    {
        // The test's name is part of the path, which keeps the files of different tests apart.
        folder = testsupport::scratchDir("norva_styles_") /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        // The style name belongs to the controller's context and would otherwise carry over from
        // the test before.
        context().voicePanelName.clear();
    }
    ControllerContext& context() { return processor.controller().getControllerContext(); }
    // Edits one parameter from each of three groups and then empties the history, so the steps a
    // test counts afterwards are those of its own loads.
    void setState(double v)
    {
        for (int32_t tag : {10, 26, kScalingEnvTime})
            processor.edit(idOf(tag), parameterOf(tag)->toPlain(v));
        processor.controller().getUndoManager().clear();
    }
    // The three values the states set, as one number each was set to (-1 when they differ).
    double state()
    {
        // Edits reach the controller through the idle loop, so reading without this call could
        // return the values from before.
        poll();
        const double v = value(10);
        for (int32_t tag : {26, kScalingEnvTime})
            if (std::abs(value(tag) - v) > 1e-6)
                return -1.;
        // Rounding to two decimals removes the small error of a trip through the processor or a
        // file, so results can be compared exactly with literals such as 0.2.
        return std::round(v * 100.) / 100.;
    }
    // Leaves the panel at the saved value with the saved name as its current style, so a test
    // wanting another starting point must set it afterwards.
    std::string save(const char* name, double v)
    {
        setState(v);
        const std::string path = (folder / (std::string(name) + ".NorvaStyle")).string();
        panel->saveStyleFile(path);
        return path;
    }
    std::string styleMenuText() { return viewAt<VellAdvancedOptionMenu>(2)->shownText(); }

    fs::path folder;
};

TEST_F(VoicePanelStyleTest, ALoadIsOneUndoStepBackToTheUnsavedPanelOrTheEarlierFile)
{
    const std::string a = save("A", 0.2);
    EXPECT_EQ(context().voicePanelName, "A");
    EXPECT_EQ(styleMenuText(), "A");
    const std::string b = save("B", 0.4);
    auto& undo = processor.controller().getUndoManager();

    // Over an unsaved panel.
    setState(0.6);
    // With no name, and no earlier file in the load below, undo has only the panel's own values to
    // go back to.
    context().voicePanelName.clear();
    panel->loadDataFromFile(a, "");
    EXPECT_EQ(state(), 0.2);
    EXPECT_EQ(context().voicePanelName, "A");
    EXPECT_EQ(undo.size(), 1u) << "the parameters the load changed record no steps";
    // Brings back the values and the empty name together, as both belong to the one step.
    undo.undo();
    EXPECT_EQ(state(), 0.6);
    EXPECT_EQ(context().voicePanelName, "");
    // The menu's text follows the name on a timer tick, not at the moment the name changes.
    harness.advance(Animation::Animator::kTickIntervalMs);
    EXPECT_EQ(styleMenuText(), "Default") << "the style menu follows the name: the default style";

    // B after A: undo loads A from its file, or restores the panel when the file is gone.
    panel->loadDataFromFile(a, "");
    // The second argument is the file the panel came from, which the undo step uses to return to
    // style A.
    panel->loadDataFromFile(b, a);
    EXPECT_EQ(state(), 0.4);
    EXPECT_EQ(context().voicePanelName, "B");
    undo.undo();
    EXPECT_EQ(state(), 0.2);
    EXPECT_EQ(context().voicePanelName, "A");
    harness.advance(Animation::Animator::kTickIntervalMs);
    EXPECT_EQ(styleMenuText(), "A");
    undo.redo();
    EXPECT_EQ(state(), 0.4);
    // With A's file removed, the next undo cannot read it and has to fall back on the panel values
    // kept with the step. It must still restore the name, and without raising a dialog.
    fs::remove(a);
    undo.undo();
    EXPECT_EQ(state(), 0.2);
    EXPECT_EQ(context().voicePanelName, "A");
    EXPECT_EQ(alertTitle(), "");
}

TEST_F(VoicePanelStyleTest, ABadStyleFileRaisesTheAlertAndChangesNothing)
{
    // A valid file supplies the bytes for the truncated case, so that row differs from a good file
    // in its length alone.
    const std::string good = save("Good", 0.3);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Builds a well-formed container around any document and header, so that a row can be wrong in
    // its content while its encoding is right.
    const auto container = [](const nlohmann::json& document, const nlohmann::json& header) {
        const auto data = VellJson::compress(document, header);
        return std::string(data.begin(), data.end());
    };
    // The same container with its header text replaced by an array of the same length.
    const auto arrayHeader = [](std::string bytes) {
        // Replaces the text from the opening brace to the first closing one, which suffices for a
        // header without nested objects. Keeping the length leaves every byte after it in place: a
        // header of 25 characters becomes a bracket, 23 spaces and a bracket.
        const size_t open = bytes.find("{\"fileType\"");
        const size_t close = bytes.find('}', open);
        bytes.replace(open, close - open + 1, "[" + std::string(close - open - 1, ' ') + "]");
        return bytes;
    };
    // The rows fail at different stages: reading the container, checking the header's form and
    // file type, and checking the payload's form.
    const struct
    {
        const char* what;
        std::string content;
    } rows[] = {
        {"empty", ""},
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"another file type", container(nlohmann::json::object(), {{"fileType", "NorvaPreset"}})},
        {"a header that is no object",
         arrayHeader(container(nlohmann::json::object(), {{"fileType", "NorvaStyle"}}))},
        {"a payload that is no object", container(42, {{"fileType", "NorvaStyle"}})},
        {"plain text", "not a container at all"},
    };
    // Differs from the 0.3 in the good file, so a load that applied part of a file before failing
    // would be seen.
    setState(0.7);
    context().voicePanelName = "Kept";
    alertTitle();
    for (const auto& row : rows) {
        const fs::path path = folder / "bad.NorvaStyle";
        // Opening the stream truncates the previous row's content, and the temporary closes the
        // file before the load reads it.
        std::ofstream(path, std::ios::binary) << row.content;
        panel->loadDataFromFile(path.string(), "");
        EXPECT_EQ(alertTitle(), "Unable to Load Style File: File is Missing or Invalid") << row.what;
        EXPECT_EQ(state(), 0.7) << row.what;
        EXPECT_EQ(context().voicePanelName, "Kept") << row.what;
    }
    // A path that does not exist has to end in the same dialog as a damaged file.
    panel->loadDataFromFile((folder / "missing.NorvaStyle").string(), "");
    EXPECT_EQ(alertTitle(), "Unable to Load Style File: File is Missing or Invalid");
}

// --- The views on their own ----------------------------------------------------------------------

// Counts what a control tells its listener.
struct EditLog : IControlListener
{
    void valueChanged(CControl* control) override
    {
        // Each entry ends in a space, which the expected texts have to include. The value is cut
        // to a whole number.
        text += "value:" + std::to_string(int(control->getValue())) + " ";
    }
    void controlBeginEdit(CControl*) override { text += "begin "; }
    void controlEndEdit(CControl*) override { text += "end "; }
    std::string text;
};

TEST(VoiceModButtons, StartAtOneAndAClickSetsTheButtonsNumberInOneEdit)
{
    vgui::testing::FrameHarness harness{{200., 40.}};
    EditLog log;
    auto* buttons = harness.add(new VoiceModButtons(CRect(0, 0, 160, 20), &log, -1));
    EXPECT_EQ(buttons->getValue(), 1.f);
    EXPECT_EQ(buttons->getMin(), 1.f);
    EXPECT_EQ(buttons->getMax(), 8.f);
    // Starts from 3 so that the first click, on 6, is a real change.
    buttons->setValue(3.f);
    // With 20 pixels to a button, 105 is button 6, 5 is button 1 and 159 is button 8. A click on
    // the current value and a click with shift held tell the listener nothing.
    const struct
    {
        double x;
        Modifiers modifiers;
        const char* log;
    } rows[] = {
        {105, {}, "begin value:6 end "}, {105, {}, ""},
        {45, ModifierKey::Shift, ""},    {5, {}, "begin value:1 end "},
        {159, {}, "begin value:8 end "},
    };
    for (const auto& row : rows) {
        log.text.clear();
        harness.click({row.x, 10}, MouseButton::Left, row.modifiers);
        EXPECT_EQ(log.text, row.log) << row.x;
    }
    // The value is limited to the range of 1 to 8 even when it is set from code.
    buttons->setValue(12.f);
    EXPECT_EQ(buttons->getValue(), 8.f) << "clamped";
}

TEST(VoiceModDisplay, MouseEditsAreClampedShiftIsFineCtrlAndDoubleClickSetTheMiddle)
{
    vgui::testing::FrameHarness harness{{200., 120.}};
    auto* display = harness.add(new VoiceModDisplay(CRect(0, 0, 160, 100), nullptr, -1));
    // This preference changes what a double-click does and is shared by the whole program, so it
    // is set before use and put back at the end.
    Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, false);

    // Bars are 20 pixels wide and the view is 100 high: x = 5 is bar 0, and y = 75 gives 1 - 0.75
    // = 0.25. The moves then go to bars 1 and 2, beyond the top and the bottom.
    harness.mouseDown({5, 75});
    harness.mouseMove({35, -40});
    harness.mouseMove({45, 500});
    harness.mouseUp({45, 500});
    EXPECT_DOUBLE_EQ(display->values[0], 0.25);
    EXPECT_DOUBLE_EQ(display->values[1], 1.0) << "above the view is the top";
    EXPECT_DOUBLE_EQ(display->values[2], 0.0) << "below the view is the bottom";
    EXPECT_EQ(display->lastTouchedIndex, 2);
    EXPECT_FALSE(display->isEditing());

    // Shift: the press only records where the fine drag starts; a view height up adds a third.
    display->values[3] = 0.5;
    // An ordinary press at y = 90 would set bar 3 to 0.1; with shift held it has to stay at 0.5.
    harness.mouseDown({65, 90}, MouseButton::Left, ModifierKey::Shift);
    EXPECT_DOUBLE_EQ(display->values[3], 0.5) << "no jump";
    // From 90 to -10 is 100 pixels, one view height, so the bar rises by 1/3 to about 0.833. The
    // drag goes on above the view's edge.
    harness.mouseMove({65, -10}, ModifierKey::Shift);
    EXPECT_NEAR(display->values[3], 0.5 + 1. / 3., 1e-9);
    harness.mouseUp({65, -10}, ModifierKey::Shift);
    // -1 means that no fine drag is active; the release has to reset it so that the next press
    // starts afresh.
    EXPECT_EQ(display->fineDragIndex, -1);

    // A plain click at y = 10 would give 0.9, so 0.5 in bar 4 shows that control took effect.
    harness.click({85, 10}, MouseButton::Left, ModifierKey::Control);
    EXPECT_DOUBLE_EQ(display->values[4], 0.5);
    harness.doubleClick({105, 10});
    EXPECT_DOUBLE_EQ(display->values[5], 0.5) << "the double-click's press sets the middle";
    Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, true);
    // Bar 6 gets 1 - 10 / 100 = 0.9 from the first press, and the second must not replace it with
    // the middle while the preference is on.
    harness.doubleClick({125, 10});
    EXPECT_NEAR(display->values[6], 0.9, 1e-9) << "a double-click then leaves the value of its first press";
    Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, false);
}

}  // namespace voice_panel_test
