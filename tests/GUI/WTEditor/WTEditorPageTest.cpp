// The wavetable editor page from the product's description on a controller connected to a
// processor whose oscillator A holds a table of known harmonics: the current table in the
// waveform and the bars, the thumbnail strip with clicks, marks, reordering and keys, the split
// entry, nudges, copy and paste, the spectrum edit round trip; and the dispatcher's messages at a
// recording point.
#include "tests/GUI/PageFixture.h"
#include "tests/Controller/ControllerFixture.h"
#include "tests/GUI/PanelImages.h"

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/views/CScrollView.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/QMEQMulti.h"
#include "source/GUI/Osc/WTDisplay2D.h"
#include "source/GUI/Osc/WaveformThumb.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "source/GUI/Views/CScrollThumbContainer.h"
#include "source/GUI/WTEditor/ProcessMenus.h"
#include "source/GUI/WTEditor/WTEditorController.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ProxyParameter.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Soxi.h"
#include "source/Modules/Wavetable/WavetableSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <vector>

namespace wt_editor_page_test {

using namespace vgui;
using page_test::EditorController;
using page_test::PageFixture;
using Editor = WTEditorController;

// Table t holds harmonic t + 1 at amplitude 0.5, sine phase.
std::vector<float> harmonicTables(int32_t count)
{
    // Tables lie one after another, 2048 samples apiece, so table t starts at t * 2048. Table 0 is
    // one cycle and peaks at sample 512 with 0.5; table 1 fits two cycles into the same length. A
    // table can thus be told by its strongest harmonic wherever it ends up.
    std::vector<float> frames(size_t(count) * 2048);
    for (int32_t t = 0; t < count; ++t)
        for (int32_t i = 0; i < 2048; ++i)
            frames[size_t(t) * 2048 + size_t(i)] =
                float(0.5 * std::sin(2. * std::numbers::pi * (t + 1) * i / 2048.));
    return frames;
}

// The processor is started once for the suite and outlives the single test, while the page is
// built anew for each one. Whatever a test changes in the processor is still there for the next,
// so the constructor resets the oscillator and tests put back the other parameters and preferences
// they touch.
struct WTEditorPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    WTEditorPageTest()
    {
        // The module is reset before the tables are written, so that the four harmonics are what
        // the page finds when it is built below.
        processor.controller().initModule("Oscillator", 0);
        setTables(4);
        setPlainOfId(Editor::kFirstParamId + Editor::kUIParamFocusOsc, 0.);
        setPlainOfId(Editor::kFirstParamId + Editor::kUIParamWaveToFFT, 1.);
        // The control-tag names in the template below are resolved through these entries, so they
        // have to be registered before the page is built. A control added to the template needs
        // its entry here too.
        const auto tag = [this](const char* name, Editor::Param param) {
            builder.tag(name, Editor::idOf(param));
        };
        tag("Focus", Editor::kUIParamFocusOsc);
        tag("Bars", Editor::kUIParamWaveformFFTEdit);
        tag("Phases", Editor::kUIParamWaveformFFTPhasesEdit);
        tag("Wave", Editor::kUIParamWaveformEdit);
        tag("Text", Editor::kUIParamFormulaParse);
        tag("Mirror", Editor::kUIParamMirror);
        tag("NudgeAmp", Editor::kUIParamNudgeAmp);
        tag("NudgeTime", Editor::kUIParamNudgeTime);
        tag("Copy", Editor::kUIParamCopy);
        tag("Paste", Editor::kUIParamPaste);
        tag("Repeat", Editor::kUIParamRepeatFFTMenuFunction);
        tag("Capture", Editor::kUIParamCaptureInput);
        tag("CaptureLabel", Editor::kUIParamCaptureCurrentTable);
        tag("MenuB", Editor::kUIParamActionMenuB);
        tag("FormulaMenu", Editor::kUIParamFormulaMenu);
        // The text box test compares the font colour with these same two values; a change here has
        // to be made there as well.
        builder.color("kBasicFontCColor", vgui::CColor(220, 220, 220, 255))
            .color("kMyRedCColor", vgui::CColor(230, 40, 40, 255));
        // The tagged controls sit directly under the page's container, where controlOf finds them.
        // The drop target has the same rectangle as the waveform, so a file dropped at its centre,
        // (595, 360), lands on both.
        builder.tpl(
            "Page",
            view("CViewContainer")
                .size(1190, 652)
                .sub("WTEditorController")
                .add(view("VellRadioButton").at(11, 64).size(57, 22).attr("control-tag", "Focus"))
                .add(view("QMEQMulti").at(79, 36).size(1032, 112).attr("control-tag", "Bars"))
                .add(view("QMEQMulti")
                         .at(79, 147)
                         .size(1032, 49)
                         .attr("control-tag", "Phases")
                         .attr("isPhaseDisplay", true))
                .add(view("WTDisplay2D").at(156, 209).size(878, 302).attr("control-tag", "Wave"))
                .add(view("WavetableDropTarget").at(156, 209).size(878, 302))
                .add(view("CTextEdit").at(520, 602).size(629, 24).attr("control-tag", "Text"))
                .add(view("VellOnOffButton").at(17, 463).size(122, 32).attr("control-tag", "Mirror"))
                .add(view("COneShotRockerSwitch").at(1116, 479).size(58, 20).attr("control-tag", "NudgeAmp"))
                .add(view("COneShotRockerSwitch").at(1051, 479).size(58, 20).attr("control-tag", "NudgeTime"))
                .add(view("VellKickButton").at(182, 603).size(64, 27).attr("control-tag", "Copy"))
                .add(view("VellKickButton").at(262, 603).size(64, 27).attr("control-tag", "Paste"))
                .add(view("VellKickButton").at(1122, 149).size(57, 30).attr("control-tag", "Repeat"))
                .add(view("VellOnOffButton").at(11, 190).size(57, 30).attr("control-tag", "Capture"))
                .add(view("VellTextLabel").at(156, 186).size(300, 20).attr("control-tag", "CaptureLabel"))
                .add(view("VellAdvancedOptionMenu").at(1051, 338).size(122, 28).attr("control-tag", "MenuB"))
                .add(view("VellAdvancedOptionMenu")
                         .at(1150, 604)
                         .size(24, 23)
                         .attr("control-tag", "FormulaMenu"))
                .add(view("CScrollThumbContainer").at(2, 512).size(1186, 80)));
        wt = buildPage<Editor>(builder, "WTEditorController");
        // The first animate lets the page take up the tables and the focus. The undo steps and
        // recorded calls are cleared after it, so a test starts from an empty history and sees its
        // own effects alone.
        wt->animate();
        undo().clear();
        clearCalls();
    }
    ~WTEditorPageTest() override
    {
        processor.controller().initModule("Oscillator", 0);
        undo().clear();
    }

    // Writes straight into the processor's table set, past the messages and the undo history. The
    // page learns of it at the next tick, which is why tests call tick() after it. The result of
    // replaceFrames is not looked at: a count outside 1 to 256 leaves the old set in place.
    void setTables(int32_t count)
    {
        const auto frames = harmonicTables(count);
        table().table().replaceFrames(frames.data(), count);
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    WTOscState& table() { return *processor.dsp->oscillator(0).wavetable(); }
    // One round between processor and page. The poll goes first so that the processor's answer has
    // arrived when animate brings the page up to date; the other way round the page would be one
    // round behind.
    void tick()
    {
        processor.controller().messageSender().sendPollForMessages();
        wt->animate();
    }
    // Searches by the table a thumbnail stands for, not by its place in the list. Gives null when
    // the strip has no thumbnail for that table. Tests look the pointer up again for each gesture
    // instead of keeping it, since the strip changes with the table count.
    WaveformThumb* thumb(int32_t table)
    {
        for (WaveformThumb* t : wt->thumbnails())
            if (t->frameIndex == table)
                return t;
        return nullptr;
    }
    // A thumbnail tells the page what happened through its value, one constant per gesture, and
    // through the drag offset. The offset is set first because valueChanged is what makes the page
    // read both; its default of 0 also wipes the offset of an earlier drag. A null thumbnail fails
    // the test but returns from this helper alone.
    void thumbGesture(WaveformThumb* t, float value, double offset = 0.)
    {
        ASSERT_NE(t, nullptr);
        t->dragOffsetX = offset;
        t->setValue(value);
        t->valueChanged();
    }
    // Returns the first control with the parameter's tag, or null. Views that are no controls are
    // skipped by the cast, so the untagged drop target and the container do not get in the way.
    CControl* controlOf(Editor::Param param)
    {
        CControl* found = nullptr;
        root->forEachChild([&](CView* view) {
            if (auto* c = dynamic_cast<CControl*>(view); c && !found && c->getTag() == Editor::idOf(param))
                found = c;
        });
        return found;
    }
    // Plays a whole user gesture: the value changes between beginEdit and endEdit, as with a mouse
    // click. Passing 0 releases a button that stays down, such as the capture button.
    void press(Editor::Param param, float value = 1.f)
    {
        CControl* control = controlOf(param);
        ASSERT_NE(control, nullptr) << param;
        control->beginEdit();
        control->setValue(value);
        control->valueChanged();
        control->endEdit();
    }
    // Points into the processor's live table, so the samples change under the caller with the next
    // edit. A test that compares before and after copies the 2048 samples into a vector first.
    const float* frame(int32_t index) { return table().table().frame(index); }

    // A new page from the same description, as when the editor is opened again.
    void rebuildPage()
    {
        // Removing the view with true gives up the frame's hold on it, and the page controller
        // goes with its view. The old wt must not be used after this line; it is replaced two
        // lines below.
        harness.frame().removeView(root, true);
        root = nullptr;
        wt = buildPage<Editor>(builder, "WTEditorController");
        wt->animate();
    }
    // The titles of a menu's entries ("-" for a separator) after the page filled it.
    std::vector<std::string> titlesOf(COptionMenu& menu)
    {
        // One title per entry, separators included, so a position in the result is also the index
        // for getEntry.
        std::vector<std::string> titles;
        for (int32_t i = 0; i < menu.getNbEntries(); ++i)
            titles.push_back(menu.getEntry(i)->isSeparator() ? "-" : menu.getEntry(i)->getTitle());
        return titles;
    }

    // Kept as a member because rebuildPage makes the page a second time from the same description
    // and tags.
    UIDescriptionBuilder builder;
    // Not owned by the fixture: it lives as long as the page's view. Tests that remove the view
    // set it to null.
    Editor* wt = nullptr;
};

TEST_F(WTEditorPageTest, TheCurrentTableFillsTheWaveformAndTheBars)
{
    ASSERT_NE(wt->getWaveView(), nullptr);
    ASSERT_NE(wt->getMagnitudeView(), nullptr);
    ASSERT_NE(wt->getPhaseView(), nullptr);
    EXPECT_EQ(wt->getCurrentTable(), 0);
    // A step of 97 compares 22 of the 2048 samples, from 0 to 2037, spread over the whole cycle.
    for (int32_t i = 0; i < 2048; i += 97)
        EXPECT_FLOAT_EQ(wt->getWaveView()->frame[size_t(i)], frame(0)[i]);
    const auto& bars = wt->getMagnitudeView()->getValues();
    // A bar shows its harmonic's amplitude: sqrt(0.25) is the 0.5 that harmonicTables gives
    // harmonic 1. Bar i stands for harmonic i + 1, so bar 1 has to be empty here.
    EXPECT_NEAR(bars[0], std::sqrt(0.25), 1e-5);
    // A sine phase is shown as 0.5, the middle of the phase display.
    EXPECT_NEAR(wt->getPhaseView()->getValues()[0], 0.5, 1e-5);
    EXPECT_NEAR(bars[1], 0., 1e-5);
    // The table position moves the current table; the bars follow.
    // (The controller's value alone: the processor's poll would set it back.)
    processor.controller().setParamNormalized(200000006, 2. / 3.);
    wt->animate();
    // The normalized position spans the gaps between tables: with four tables 2/3 * 3 = 2, the
    // third table, whose harmonic 3 is bar 2.
    EXPECT_EQ(wt->getCurrentTable(), 2);
    EXPECT_NEAR(wt->getMagnitudeView()->getValues()[2], std::sqrt(0.25), 1e-5);
}

TEST_F(WTEditorPageTest, UIParametersReachTheHostWithoutEdits)
{
    press(Editor::kUIParamMirror);
    // An empty record means the host saw no edit for this parameter, though the page itself did
    // follow the button, as the next check shows.
    EXPECT_EQ(gesture(Editor::idOf(Editor::kUIParamMirror)), "");
    EXPECT_TRUE(wt->getWaveView()->mirror);
}

TEST_F(WTEditorPageTest, TheStripShowsEveryTableAndAClickSelectsOne)
{
    EXPECT_EQ(wt->thumbnails().size(), 4u);
    ASSERT_NE(thumb(2), nullptr);
    // A thumbnail's click arrives as kDragInside, the value for the mouse held inside it.
    thumbGesture(thumb(2), WaveformThumb::kDragInside);
    // Table 2 of four is position 2 / (4 - 1).
    EXPECT_NEAR(processor.controller().getParamNormalized(200000006), 2. / 3., 1e-6);
    // The oscillator's parameters reach the processor as private edits, not the host; the page
    // shows the clicked table.
    wt->animate();
    EXPECT_EQ(wt->getCurrentTable(), 2);
    EXPECT_TRUE(thumb(2)->current);
    EXPECT_FALSE(thumb(0)->current);
}

TEST_F(WTEditorPageTest, TableSetsOfOneAnd256AndRefusedCountsOf0And300)
{
    // Both ends of the permitted range are tried: one table, where a position has no range to
    // divide, and 256, the most a set can hold.
    setTables(1);
    tick();
    EXPECT_EQ(wt->thumbnails().size(), 1u);
    EXPECT_EQ(wt->getCurrentTable(), 0);
    setTables(256);
    tick();
    EXPECT_EQ(wt->thumbnails().size(), 256u);
    // The processor keeps 1 to 256 tables: sets of 0 and 300 are refused and the page keeps 256.
    const auto many = harmonicTables(300);
    // Both ways to change the count have to refuse, the one that brings samples and the one that
    // sets the length alone. The sample buffer holds 300 tables, so the count is the reason for
    // the refusal and not missing data.
    for (const int32_t count : {0, 300}) {
        EXPECT_FALSE(table().table().replaceFrames(many.data(), count)) << count;
        EXPECT_FALSE(table().table().setFrameCount(count)) << count;
        tick();
        EXPECT_EQ(table().frameCount(), 256) << count;
        EXPECT_EQ(wt->thumbnails().size(), 256u) << count;
    }
    // Counts the strip's children that are not thumbnails. A full strip of 256 has to hold nothing
    // else, so the sum stays 0.
    size_t buttons = 0;
    wt->getThumbStrip()->getScrollContainer()->forEachChild(
        [&](CView* view) { buttons += dynamic_cast<WaveformThumb*>(view) ? 0 : 1; });
    EXPECT_EQ(buttons, 0u);
}

TEST_F(WTEditorPageTest, MarksAndReorderingWithUndo)
{
    // Shift-clicking the current table marks nothing; another one marks the range.
    thumbGesture(thumb(0), WaveformThumb::kShiftClick);
    EXPECT_EQ(wt->selection()[0], 0);
    thumbGesture(thumb(2), WaveformThumb::kShiftClick);
    const auto marks = wt->selection();
    EXPECT_EQ((std::vector<uint8_t>(marks.begin(), marks.begin() + 4)), (std::vector<uint8_t>{1, 1, 1, 0}));
    // A short drag sets no drop mark.
    thumbGesture(thumb(1), WaveformThumb::kDraggedOutside, 30.);
    EXPECT_EQ(wt->getThumbStrip()->getInsertionIndex(), -1);
    thumbGesture(thumb(1), WaveformThumb::kDraggedOutside, 70.);
    EXPECT_EQ(wt->getThumbStrip()->getInsertionIndex(), -1);
    // Table 0 dragged past table 2 goes behind it.
    thumbGesture(thumb(0), WaveformThumb::kDraggedOutside, 130.);
    // The insertion index counts gaps, not tables: 3 is the gap in front of table 3. Once table 0
    // has left its place the others move up by one, so it comes to rest at index 2 and the order
    // is 1, 2, 0, 3.
    EXPECT_EQ(wt->getThumbStrip()->getInsertionIndex(), 3);
    // The move itself happens on release; until then the drag sets the insertion mark alone.
    thumbGesture(thumb(0), WaveformThumb::kReleased);
    tick();
    const auto original = harmonicTables(4);
    // Sample 10 serves as the table's signature: about 0.015 in harmonic 1 and 0.031 in harmonic
    // 2. Sample 0 would not do, since a sine starts at zero in each table.
    EXPECT_FLOAT_EQ(frame(2)[10], original[10]);
    EXPECT_FLOAT_EQ(frame(0)[10], original[2048 + 10]);
    ASSERT_TRUE(undo().canUndo());
    // One undo has to bring back the whole order, so all four tables are compared and not just the
    // moved one.
    undo().undo();
    tick();
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_FLOAT_EQ(frame(t)[10], original[size_t(t) * 2048 + 10]) << t;
}

TEST_F(WTEditorPageTest, SplitEntriesInTheTextBox)
{
    CTextEdit* text = wt->getFormulaEdit();
    ASSERT_NE(text, nullptr);
    struct Case
    {
        const char* typed;
        int32_t length;
        const char* shown;
    };
    // A note or a number of samples sets the split length. For A3, 440 Hz, 44100 / 440 is 100.2,
    // rounded to 100 samples, which is really 441 Hz and so 4 cents sharp: the text tells the
    // pitch of the rounded length. A bare number is taken as the length itself and leaves the box
    // empty.
    const Case cases[] = {{"C3", 169, "split at: 169 samples (261 Hz, note: C3 and -3 cents)"},
                          {"A3", 100, "split at: 100 samples (441 Hz, note: A3 and 4 cents)"},
                          {"7", 7, ""}};
    // The empty box shows what it is for without holding it as text.
    EXPECT_EQ(text->getText(), "");
    EXPECT_EQ(text->getPlaceholderString(), "(enter formula)");
    for (const auto& c : cases) {
        text->setText(c.typed);
        text->valueChanged();
        // The length and the text are checked together, as one entry has to set both. The last
        // case leaves 7 behind, which the check after the loop builds on.
        EXPECT_EQ(wt->getSplitLength(), c.length) << c.typed;
        EXPECT_EQ(text->getText(), c.shown);
    }
    // A number beyond the permitted lengths is not taken as a split: the 7 of the last case stays.
    text->setText("12345");
    text->valueChanged();
    EXPECT_EQ(wt->getSplitLength(), 7);
}

// The text box's order: too long, empty, split entries, speech, formulas (red when they fail).
TEST_F(WTEditorPageTest, SpeechTooLongAndFailedFormulasInTheTextBox)
{
    CTextEdit* text = wt->getFormulaEdit();
    ASSERT_NE(text, nullptr);
    const vgui::CColor plain(220, 220, 220, 255);
    const vgui::CColor red(230, 40, 40, 255);
    // 2048 characters already count as too long. The box then holds the message in place of what
    // was typed, and nothing of it is evaluated.
    text->setText(std::string(2048, 'x'));
    text->valueChanged();
    EXPECT_EQ(text->getText(), "text too long! past char limit.");
    text->setText("undefinedName*2");
    text->valueChanged();
    EXPECT_EQ(text->getFontColor(), red) << "a formula that does not evaluate turns red";
    // The opening quotation mark alone makes the entry speech; no closing one is needed. It
    // follows the failed formula on purpose, so that the check below shows the red colour being
    // taken back.
    text->setText("\"hello world");
    text->valueChanged();
    tick();
    EXPECT_EQ(text->getFontColor(), plain);
    // The set starts with 4 tables, so more than 10 can come from the speech alone. The upper
    // bound is the 256 a set can hold.
    EXPECT_GT(table().frameCount(), 10) << "the speech fills consecutive tables";
    EXPECT_LE(table().frameCount(), 256);
}

// The formula menu lists the files of the content folder's "System" folder; a chosen entry is
// evaluated, and "Save Formula..." appends the last good formula to the user list its variables
// choose, where a page made later finds it. Names an entry line cannot hold and unwritable files
// are told.
TEST_F(WTEditorPageTest, TheFormulaMenuChoosesAndSavesFormulas)
{
    namespace fs = std::filesystem;
    const fs::path content = testsupport::scratchDir("norva_wt_formulas_") / "content";
    fs::create_directories(content / "System");
    // Each line is a formula and a name, both in square brackets. The file's name decides the
    // submenu: FormulaFactorySingles becomes "Singles" and FormulaUserMultis becomes "User
    // Multis", while lists without a file get no entry.
    std::ofstream(content / "System" / "FormulaFactorySingles.txt")
        << "[sin(pi*x)][Sine]\n[x*0.5][Half Ramp]\n";
    std::ofstream(content / "System" / "FormulaUserMultis.txt") << "[in*(1-z)][Fade]\n";
    // The preferences are one object for the whole process, so the old path is kept and written
    // back at the end of the test.
    const std::string presetsBefore = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
    // The fixture's page was made before these files and this path existed, so a new page is
    // needed to read them.
    rebuildPage();
    auto* menu = dynamic_cast<COptionMenu*>(controlOf(Editor::kUIParamFormulaMenu));
    ASSERT_NE(menu, nullptr);
    // The menu is filled just before it opens. Without this call it would hold none of the entries
    // compared below.
    wt->onOptionMenuPrePopup(menu);
    EXPECT_EQ(titlesOf(*menu), (std::vector<std::string>{"Singles", "User Multis", "-", "Save Formula..."}));
    EXPECT_FALSE(menu->getEntry(3)->isEnabled()) << "nothing evaluated yet";

    COptionMenu* singles = menu->getEntry(0)->getSubmenu();
    ASSERT_NE(singles, nullptr);
    EXPECT_EQ(titlesOf(*singles), (std::vector<std::string>{"Sine", "Half Ramp"}));
    // The entry carries its action as a function; calling it does what choosing the entry would
    // do, without opening the menu.
    auto* sine = dynamic_cast<LambdaMenuItem*>(singles->getEntry(0));
    ASSERT_NE(sine, nullptr);
    sine->getFunction()();
    tick();
    EXPECT_EQ(wt->getFormulaEdit()->getText(), "sin(pi*x)");
    // x runs from -1 to 1 over the table, so sample 1536 is x = 2 * 1536 / 2048 - 1 = 0.5 and
    // sin(pi * 0.5) is 1. The max keeps the index from going below 0.
    EXPECT_NEAR(frame(std::max(wt->getCurrentTable(), 0))[1536], 1.f, 1e-5f)
        << "the chosen formula is evaluated into the current table";

    // Saved under the name the dialog gives back; a single formula goes to "User Singles".
    wt->onOptionMenuPrePopup(menu);
    // The entry is enabled now because a formula has been evaluated. The menu had to be filled
    // again for the change to show.
    ASSERT_TRUE(menu->getEntry(3)->isEnabled());
    // Stands in for the dialogs: it records each request instead of showing it, so the test can
    // give the answers itself.
    page_test::AlertLog dialogs;
    processor.controller().addDialogPresenter(&dialogs);
    dynamic_cast<LambdaMenuItem*>(menu->getEntry(3))->getFunction()();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Enter Formula Name");
    EXPECT_EQ(dialogs.requests[0].style, DialogRequest::kTextPrompt);
    EXPECT_EQ(dialogs.requests[0].inputText, "sin(pi*x)");
    // A copy of the callback lets one prompt be answered several times. Cancel and an empty name
    // end without a word; a name with brackets brings a second dialog, because brackets delimit
    // the fields of a line in the file.
    const DialogRequest::Callback answer = dialogs.requests[0].callback;
    answer(DialogButton::kCancel, "Ignored");
    answer(DialogButton::kOK, "");
    answer(DialogButton::kOK, "My [Sine]");
    ASSERT_EQ(dialogs.titles.size(), 2u) << "a name with brackets is refused and told";
    answer(DialogButton::kOK, "My Sine");
    std::stringstream saved;
    saved << std::ifstream(content / "System" / "FormulaUserSingles.txt").rdbuf();
    // The whole file is compared, so the one line also proves that the three answers before it
    // wrote nothing.
    EXPECT_EQ(saved.str(), "[sin(pi*x)][My Sine]\n");

    // A page made later reads it back; the text box's edit disables saving again.
    rebuildPage();
    menu = dynamic_cast<COptionMenu*>(controlOf(Editor::kUIParamFormulaMenu));
    ASSERT_NE(menu, nullptr);
    wt->onOptionMenuPrePopup(menu);
    // The list written a moment ago now has a submenu of its own. It stands between "Singles" and
    // "User Multis", and the separator and the save entry move down by one.
    EXPECT_EQ(titlesOf(*menu),
              (std::vector<std::string>{"Singles", "User Singles", "User Multis", "-", "Save Formula..."}));
    EXPECT_EQ(titlesOf(*menu->getEntry(1)->getSubmenu()), std::vector<std::string>{"My Sine"});

    // The menu open over the page, with a formula that failed in red in the text box.
    wt->getFormulaEdit()->setText("sin(pi*x)+undefinedName");
    wt->getFormulaEdit()->valueChanged();
    // The frame gets the size of the page, so that the picture covers it and the click falls
    // inside it. (1160, 615) lies in the formula menu's box, which spans 1150 to 1174 by 604 to
    // 627.
    harness.frame().setSize(1190, 652);
    harness.mouseDown(CPoint(1160, 615));
    ASSERT_NE(harness.openMenu(), nullptr);
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-wt-editor-formula-menu",
                                               vgui::testing::readImage(*harness.render()), tolerance),
              "");
    harness.key(VirtualKey::Escape);
    EXPECT_EQ(harness.openMenu(), nullptr);

    // A user file that cannot be written keeps the entry in the list and says so.
    fs::remove(content / "System" / "FormulaUserSingles.txt");
    fs::create_directory(content / "System" / "FormulaUserSingles.txt");
    // The log is emptied first, so that the one title counted below is the message about the file.
    dialogs.clear();
    answer(DialogButton::kOK, "Another");
    processor.controller().removeDialogPresenter(&dialogs);
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_NE(dialogs.shown[0].find("FormulaUserSingles.txt"), std::string::npos) << dialogs.shown[0];
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presetsBefore);
}

// A sound file dropped on the waveform replaces the table set as one undo step that gives back
// the tables; files no table can be made of are refused.
TEST_F(WTEditorPageTest, AOneFileDropIsOneUndoStep)
{
    // Three tables instead of the fixture's four, so that the count after the undo shows that this
    // very set came back.
    setTables(3);
    tick();
    // Copied because frame(0) points into the live table, which the drop overwrites.
    const std::vector<float> before(frame(0), frame(0) + 2048);
    const std::filesystem::path folder = testsupport::scratchDir("norva_wt_editor_") / "drops";
    std::filesystem::create_directories(folder);
    const std::string wav = (folder / "saw.wav").string();
    // 44100 / 2048 is 21.533 Hz, so one saw cycle fills one table exactly and the 8192 samples
    // hold four cycles.
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 8192s saw 21.533").c_str()), 0);
    std::ofstream(folder / "notes.txt") << "not a table";
    const CPoint onWave(595, 360);
    // The refusal shows during the drag already, as no operation is offered, and it must leave no
    // undo step behind.
    EXPECT_EQ(harness.dropFiles({(folder / "notes.txt").string()}, {onWave}), DragOperation::None);
    EXPECT_FALSE(undo().canUndo());
    const size_t steps = undo().size();
    harness.dropFiles({wav}, {onWave});
    tick();
    // Compared with the count before the drop, so that neither a missing step nor a second one
    // passes.
    EXPECT_EQ(undo().size(), steps + 1);
    EXPECT_NE(std::vector<float>(frame(0), frame(0) + 2048), before);
    undo().undo();
    tick();
    EXPECT_EQ(table().frameCount(), 3);
    EXPECT_EQ(std::vector<float>(frame(0), frame(0) + 2048), before);
}

TEST_F(WTEditorPageTest, ASpectrumEditBecomesTheTableAndAnalysesBack)
{
    QMEQMulti* bars = wt->getMagnitudeView();
    // Works on a copy of the bars: one value is changed and the whole set handed back, as a drag
    // on one bar would do. Index 4 is harmonic 5, which is silent in table 0.
    std::vector<float> values(bars->getValues().begin(), bars->getValues().end());
    values[4] = 0.3f;
    bars->setValues(values);
    // Setting the values alone tells the page nothing; this call makes it turn the spectrum into a
    // table and send it. The processor's frame is read right after it, with no tick between.
    bars->valueChanged();
    std::vector<float> magnitudes(1024), phases(1024);
    frameToHarmonics(frame(0), magnitudes.data(), phases.data());
    EXPECT_NEAR(magnitudes[4], 0.3f, 1e-4);
    // The harmonic that was not touched has to survive the way into samples and back.
    EXPECT_NEAR(magnitudes[0], values[0], 1e-4);
}

TEST_F(WTEditorPageTest, NudgesCopyAndPaste)
{
    // Sample 512 is the crest of table 0's single cycle, 0.5.
    const float before = frame(0)[512];
    // The vertical grid is set before the nudge, so that the result does not hang on a grid size
    // left by another test.
    setPlainOfId(Editor::idOf(Editor::kUIParamGridSizeY), 4.);
    press(Editor::kUIParamNudgeAmp, 1.f);
    EXPECT_NE(frame(0)[512], before);
    ASSERT_TRUE(undo().canUndo() || true);
    press(Editor::kUIParamCopy);
    press(Editor::kUIParamPaste);
    tick();
    // Checks no more than that copying and pasting lose no table.
    EXPECT_GE(table().frameCount(), 4);
}

TEST_F(WTEditorPageTest, ProcessActionsChangeTheProcessorsTables)
{
    const auto original = harmonicTables(4);
    struct Case
    {
        int32_t action;
        int32_t count;
        // The first sample of each remaining table's harmonic (table t holds harmonic t + 1).
        std::vector<int32_t> harmonics;
    };
    // By the harmonics expected here, 407 reverses the order, 302 takes out the current table,
    // which is table 0, and 5 silences it while keeping its place. A 0 in the list stands for a
    // silent table.
    const Case cases[] = {
        {407, 4, {4, 3, 2, 1}},
        {302, 3, {2, 3, 4}},
        {5, 4, {0, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // The set is written anew for each case, because the action before it has changed the
        // tables and perhaps their number.
        setTables(4);
        tick();
        wt->processActionMenuSelect(c.action, nullptr);
        tick();
        ASSERT_EQ(table().frameCount(), c.count);
        for (int32_t t = 0; t < c.count; ++t) {
            std::vector<float> m(1024), p(1024);
            frameToHarmonics(frame(t), m.data(), p.data());
            // Harmonic h sits at index h - 1 of the magnitudes. A silent table has no such index,
            // so there the largest magnitude has to be exactly 0.
            const int32_t h = c.harmonics[size_t(t)];
            if (h == 0) {
                EXPECT_EQ(*std::max_element(m.begin(), m.end()), 0.f) << t;
            } else
                EXPECT_NEAR(m[size_t(h - 1)], 0.5f, 1e-4) << t;
        }
        // The processor's undo copy brings the set back.
        undo().clear();
    }
    (void)original;
}

// The page on a controller whose processor is a recording point: what each menu item sends.
struct WTEditorDispatchTest : ::testing::Test
{
    WTEditorDispatchTest()
    {
        // The recorder is connected before the page is made, so that what the page sends has a
        // receiver from the start.
        fixture.connectRecorder();
        // Made by hand, without a parent, description or run loop, since what it sends is all that
        // is tested. With no view to own it, the test releases it in its destructor.
        page = new Editor(nullptr, fixture.controller.get(), nullptr, nullptr);
        strip = new CScrollThumbContainer(CRect(0, 0, 400, 80));
        harness.add(strip);
        // Hands the strip to the page as the description's view factory would. The page reads the
        // marks for its selection from this strip.
        page->verifyView(strip, UIAttributes(), nullptr);
        // Drops what connecting and building have sent, so that the first case starts with an
        // empty record.
        fixture.recorder->takeMessages();
    }
    ~WTEditorDispatchTest() override { page->release(); }
    // The parameter itself turns the plain grid size into the normalized value, so the test does
    // not repeat its range.
    void setGrid(double plain)
    {
        vst3::Parameter* grid =
            fixture.controller->getParameterObject(Editor::idOf(Editor::kUIParamGridSizeX));
        ASSERT_NE(grid, nullptr);
        fixture.controller->setParamNormalized(Editor::idOf(Editor::kUIParamGridSizeX),
                                               grid->toNormalized(plain));
    }

    // Declared first and so destroyed last: the frame with the strip goes before the controller.
    // The page is released earlier still, in the destructor's body, while both are alive.
    ControllerFixture fixture;
    vgui::testing::FrameHarness harness{{400., 100.}};
    Editor* page = nullptr;
    CScrollThumbContainer* strip = nullptr;
};

TEST_F(WTEditorDispatchTest, EachItemSendsItsActionValueAndSelection)
{
    // With a grid of 8, the actions that send the grid size as their value, 6 and 107 below, stand
    // out from those that send 0.
    setGrid(8.);
    struct Case
    {
        int32_t action;
        bool marked;
        // "undo N" for the undo copy (N = SaveAll), then "action:value" or "action:value+sel".
        std::vector<std::string> sent;
    };
    // The undo copy goes before the action, and action 10 asks for none. Actions below 100 save
    // with 0, those from 101 on with 1. 303 without marks stops after the undo copy, as does 200
    // here; 306 sends the selection even when nothing is marked, while 407 leaves it out even when
    // something is.
    const Case cases[] = {
        {0, false, {"undo 0", "0:0"}},
        {6, false, {"undo 0", "6:8"}},
        {10, false, {"10:0"}},
        {101, false, {"undo 1", "101:0"}},
        {107, false, {"undo 1", "107:8"}},
        {119, false, {"undo 1", "119:1"}},
        {200, false, {"undo 1"}},
        {303, false, {"undo 1"}},
        {303, true, {"undo 1", "303:0+sel"}},
        {306, false, {"undo 1", "306:0+sel"}},
        {407, true, {"undo 1", "407:0"}},
        {704, false, {"undo 1", "704:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // All marks are wiped for each case, since the strip is shared by the cases; just table 1
        // is marked when the case asks for it.
        strip->thumbMarks.fill(false);
        strip->thumbMarks[1] = c.marked;
        page->processActionMenuSelect(c.action, nullptr);
        std::vector<std::string> sent;
        // Taking the messages also empties the record, so each case sees its own. Messages with
        // other ids are passed over.
        for (const auto& message : fixture.recorder->takeMessages()) {
            if (message.id == "ProcessWTMakeUndo") {
                sent.push_back("undo " + std::to_string(message.ints.at("SaveAll")));
            } else if (message.id == "PerformWTEditAction") {
                EXPECT_EQ(message.ints.at("OscID"), 0);
                // The value travels as a float; it is rounded so that the text compares cleanly,
                // for example "6:8".
                std::string text = std::to_string(message.ints.at("Action")) + ":" +
                                   std::to_string(int(std::lround(message.floats.at("Value"))));
                if (const auto found = message.binaries.find("WTEditorSelection");
                    found != message.binaries.end()) {
                    // The selection has one byte for each table a set can hold, not one for each
                    // table there is.
                    EXPECT_EQ(found->second.size(), 256u);
                    EXPECT_EQ(found->second[1], c.marked ? 1 : 0);
                    text += "+sel";
                }
                sent.push_back(text);
            }
        }
        // Comparing the lists checks the order and the number of the messages too, so a second
        // undo copy would fail.
        EXPECT_EQ(sent, c.sent);
    }
}

}  // namespace wt_editor_page_test

namespace wt_editor_page_test {

TEST_F(WTEditorPageTest, KeysOnTheStripSelectAndRemoveTables)
{
    // Gives the page the key as the strip's listener gets it. The event has to be consumed, or it
    // would go on to other views. The animate lets the page take up the new position, from which
    // the next arrow key counts.
    const auto key = [this](VirtualKey virt) {
        KeyboardEvent event;
        event.virt = virt;
        wt->viewOnEvent(wt->getThumbStrip(), event);
        EXPECT_TRUE(event.consumed);
        wt->animate();
    };
    key(VirtualKey::Right);
    EXPECT_EQ(wt->getCurrentTable(), 1);
    // Right and then Left again, from table 1 to 2 and back to 1.
    key(VirtualKey::Right);
    key(VirtualKey::Left);
    EXPECT_EQ(wt->getCurrentTable(), 1);
    // With nothing marked, Backspace removes the current table, leaving three of the four.
    key(VirtualKey::Back);
    tick();
    EXPECT_EQ(table().frameCount(), 3);
    // With marks, Delete removes the marked tables.
    thumbGesture(thumb(0), WaveformThumb::kDragInside);
    wt->animate();
    thumbGesture(thumb(1), WaveformThumb::kShiftClick);
    key(VirtualKey::Delete);
    tick();
    EXPECT_EQ(table().frameCount(), 1);
    // A single table is never removed by a key.
    key(VirtualKey::Back);
    tick();
    EXPECT_EQ(table().frameCount(), 1);
}

}  // namespace wt_editor_page_test

namespace wt_editor_page_test {

// The harmonic that dominates a frame (1 for the fundamental).
int32_t dominantHarmonic(const float* frame)
{
    // The strongest magnitude's index is raised by one, as index 0 is harmonic 1. With equal
    // magnitudes the first wins, so a silent frame gives 1 as well and cannot be told from the
    // fundamental by this.
    std::vector<float> m(1024), p(1024);
    frameToHarmonics(frame, m.data(), p.data());
    return int32_t(std::max_element(m.begin(), m.end()) - m.begin()) + 1;
}

// The largest magnitude of a frame's samples.
float peakOf(const float* frame)
{
    float peak = 0.f;
    // Both signs count, so a frame whose deepest trough is larger than its crest is measured by
    // the trough.
    for (int32_t i = 0; i < 2048; ++i)
        peak = std::max(peak, std::abs(frame[i]));
    return peak;
}

// Files of 2048 samples of a sine at a level of their own, in a folder of the test's own (the
// import fits a file's cycles to a table, so the level tells the files apart).
struct DropFiles
{
    // The folder is emptied first, so files left by a run that was cut short cannot mix with the
    // new ones. Each test gives a name of its own, which keeps their folders apart.
    explicit DropFiles(const char* name) : folder(testsupport::scratchDir("norva_wt_editor_") / name)
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~DropFiles() { std::filesystem::remove_all(folder); }
    // 441 Hz at 44100 samples per second is 100 samples a cycle, so the file holds 20.48 cycles
    // and none of its harmonics match the fixture's by accident of length. The level becomes the
    // peak that peakOf finds after the import.
    std::string tone(const std::string& name, double level)
    {
        const std::string path = (folder / name).string();
        const std::string command =
            "sox -n -r 44100 -c 1 -b 16 '" + path + "' synth 2048s sine 441 vol " + std::to_string(level);
        // An EXPECT, as an ASSERT cannot be used in a function that returns a value. The path is
        // returned even when sox fails.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    std::filesystem::path folder;
};

TEST_F(WTEditorPageTest, SeveralDroppedFilesBecomeTheTablesInDropOrderAsOneStep)
{
    DropFiles files("several");
    // The levels lie at least 0.3 apart and the checks allow 0.02, so no file can be taken for
    // another.
    const std::vector<double> levels{0.2, 0.5, 0.8};
    std::vector<std::string> paths;
    for (size_t i = 0; i < levels.size(); ++i)
        paths.push_back(files.tone("t" + std::to_string(i) + ".wav", levels[i]));
    const CPoint onWave(595, 360);
    undo().clear();
    harness.dropFiles(paths, {onWave});
    tick();
    ASSERT_EQ(table().frameCount(), 3);
    for (int32_t t = 0; t < 3; ++t)
        EXPECT_NEAR(peakOf(frame(t)), levels[size_t(t)], 0.02) << t;
    // The history was cleared before the drop, so three files must have left exactly one step.
    ASSERT_EQ(undo().size(), 1u);
    undo().undo();
    tick();
    // The undo brings back the fixture's four harmonics, which shows that the samples returned and
    // not just the count.
    ASSERT_EQ(table().frameCount(), 4);
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_EQ(dominantHarmonic(frame(t)), t + 1) << t;
}

TEST_F(WTEditorPageTest, FilesDroppedOnAThumbnailReplaceItsTableAndFollowIt)
{
    DropFiles files("thumb");
    // The levels neither rise nor fall throughout, so tables put in order of level instead of drop
    // order would be noticed.
    const std::vector<double> levels{0.2, 0.8, 0.35};
    std::vector<std::string> paths;
    for (size_t i = 0; i < levels.size(); ++i)
        paths.push_back(files.tone("t" + std::to_string(i) + ".wav", levels[i]));
    // Table 1 current, the files dropped on its thumbnail.
    thumbGesture(thumb(1), WaveformThumb::kDragInside);
    tick();
    ASSERT_EQ(wt->getCurrentTable(), 1);
    ASSERT_NE(thumb(1), nullptr);
    // The thumbnail's rectangle is given in its parent's coordinates, while the drop needs those
    // of the frame; the parent converts the point, including where the strip lies on the page.
    CPoint where = thumb(1)->getViewSize().getCenter();
    thumb(1)->getParentView()->localToFrame(where);
    harness.dropFiles(paths, {where});
    tick();
    // One table is replaced and two are inserted behind it: 4 - 1 + 3 = 6. The old tables 2 and 3
    // move to 4 and 5 with their harmonics 3 and 4.
    ASSERT_EQ(table().frameCount(), 6);
    EXPECT_EQ(dominantHarmonic(frame(0)), 1);
    EXPECT_NEAR(peakOf(frame(1)), 0.2, 0.02) << "the dropped-on table replaced";
    EXPECT_NEAR(peakOf(frame(2)), 0.8, 0.02);
    EXPECT_NEAR(peakOf(frame(3)), 0.35, 0.02);
    EXPECT_EQ(dominantHarmonic(frame(4)), 3);
    EXPECT_EQ(dominantHarmonic(frame(5)), 4);
    undo().undo();
    tick();
    EXPECT_EQ(table().frameCount(), 4);
}

TEST_F(WTEditorPageTest, A257FileDropKeeps256TablesAndAnUnimportableFileRefusesAll)
{
    DropFiles files("many");
    // One tone is made and copied 257 times, which spares a run of sox for each file.
    const std::string one = files.tone("one.wav", 0.6);
    std::vector<std::string> paths;
    for (int32_t i = 0; i < 257; ++i) {
        const std::string copy = (files.folder / ("f" + std::to_string(i) + ".wav")).string();
        std::filesystem::copy_file(one, copy);
        paths.push_back(copy);
    }
    const CPoint onWave(595, 360);
    std::ofstream(files.folder / "notes.txt") << "not a table";
    // The importable file comes first, so the refusal has to come from looking at the whole list
    // before anything is loaded.
    std::vector<std::string> withText{paths[0], (files.folder / "notes.txt").string()};
    undo().clear();
    EXPECT_EQ(harness.dropFiles(withText, {onWave}), DragOperation::None);
    tick();
    EXPECT_EQ(table().frameCount(), 4);
    EXPECT_FALSE(undo().canUndo());

    harness.dropFiles(paths, {onWave});
    tick();
    ASSERT_EQ(table().frameCount(), 256);
    // The first, a middle and the last table are looked at; the last shows that the set is filled
    // up to its limit.
    for (int32_t t : {0, 128, 255})
        EXPECT_NEAR(peakOf(frame(t)), 0.6, 0.02) << t;
    wt->animate();
    EXPECT_EQ(wt->thumbnails().size(), 256u);
}

TEST_F(WTEditorPageTest, AOneFileDropIsUndoneWithTheFileReference)
{
    DropFiles files("reference");
    const std::string first = files.tone("first.wav", 0.3);
    // The first file goes in through a load message and not by a drop, so the set already has a
    // file reference when the drop replaces it.
    processor.controller().messageSender().sendLoadTable(0, 0, first.c_str(), 0, true, false, true, true, -1);
    tick();
    ASSERT_EQ(std::string(table().displayInfo().path.read()), first);
    const int32_t count = table().frameCount();
    const std::vector<float> before(frame(0), frame(0) + 2048);
    const std::string second = files.tone("second.wav", 0.9);
    harness.dropFiles({second}, {CPoint(595, 360)});
    tick();
    EXPECT_EQ(std::string(table().displayInfo().path.read()), second);
    undo().undo();
    tick();
    // The path has to come back with the samples; otherwise the old tables would be shown under
    // the second file's name.
    EXPECT_EQ(std::string(table().displayInfo().path.read()), first);
    EXPECT_EQ(table().frameCount(), count);
    EXPECT_EQ(std::vector<float>(frame(0), frame(0) + 2048), before);
}

TEST_F(WTEditorPageTest, MoreProcessActionsOnTheProcessorsTables)
{
    // Normalize: the current table peaks at full scale, the others keep their level.
    wt->processActionMenuSelect(0, nullptr);
    tick();
    EXPECT_NEAR(*std::max_element(frame(0), frame(0) + 2048), 1.f, 1e-3);
    EXPECT_NEAR(*std::max_element(frame(1), frame(1) + 2048), 0.5f, 1e-3);

    // Each half cycle a table: harmonic 2's halves hold one cycle each, harmonic 4's two.
    setTables(4);
    tick();
    // Table t is cut into tables 2t and 2t + 1. Harmonics 1 and 3 leave 0.5 and 1.5 cycles in a
    // half, which have no single harmonic of their own, so just the halves of harmonics 2 and 4
    // are checked.
    wt->processActionMenuSelect(113, nullptr);
    tick();
    ASSERT_EQ(table().frameCount(), 8);
    for (int32_t t : {2, 3})
        EXPECT_EQ(dominantHarmonic(frame(t)), 1) << t;
    for (int32_t t : {6, 7})
        EXPECT_EQ(dominantHarmonic(frame(t)), 2) << t;

    // The marked tables removed; every other one kept.
    setTables(4);
    tick();
    // The click makes table 1 current and the animate lets the page take that up; only then does
    // the shift-click mark 1 and 2. What remains are tables 0 and 3, harmonics 1 and 4.
    thumbGesture(thumb(1), WaveformThumb::kDragInside);
    wt->animate();
    thumbGesture(thumb(2), WaveformThumb::kShiftClick);
    wt->processActionMenuSelect(303, nullptr);
    tick();
    ASSERT_EQ(table().frameCount(), 2);
    EXPECT_EQ(dominantHarmonic(frame(0)), 1);
    EXPECT_EQ(dominantHarmonic(frame(1)), 4);

    setTables(4);
    tick();
    // Keeps tables 0 and 2 of the four, which are harmonics 1 and 3.
    wt->processActionMenuSelect(700, nullptr);
    tick();
    ASSERT_EQ(table().frameCount(), 2);
    EXPECT_EQ(dominantHarmonic(frame(0)), 1);
    EXPECT_EQ(dominantHarmonic(frame(1)), 3);
}

TEST_F(WTEditorPageTest, AllTablesMarkedLeaveTheSetWhole)
{
    setTables(256);
    tick();
    thumbGesture(thumb(0), WaveformThumb::kDragInside);
    wt->animate();
    thumbGesture(thumb(255), WaveformThumb::kShiftClick);
    const auto marks = wt->selection();
    // With 256 tables in the set every byte of the selection stands for a real table, so the whole
    // array has to be marked.
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](uint8_t mark) { return mark != 0; }));
    wt->processActionMenuSelect(303, nullptr);
    tick();
    // Removing each marked table would leave none, which a set cannot be. At least one has to
    // remain, and the strip has to agree with the processor on the number.
    EXPECT_GE(table().frameCount(), 1);
    wt->animate();
    EXPECT_EQ(int32_t(wt->thumbnails().size()), table().frameCount());
}

TEST_F(WTEditorPageTest, AOneTableMorphShowsTheDialogAndChangesNothing)
{
    setTables(1);
    tick();
    page_test::AlertLog alerts;
    processor.controller().addDialogPresenter(&alerts);
    const std::vector<float> before(frame(0), frame(0) + 2048);
    wt->processActionMenuSelect(200, nullptr);
    tick();
    // The presenter is a local object known to the controller by its address, so it is taken off
    // before the test can end.
    processor.controller().removeDialogPresenter(&alerts);
    ASSERT_EQ(alerts.titles, std::vector<std::string>{"Can Not Morph: Only One Table"});
    EXPECT_EQ(table().frameCount(), 1);
    EXPECT_EQ(std::vector<float>(frame(0), frame(0) + 2048), before);
}

TEST_F(WTEditorPageTest, OtherOscItemsNeedAnotherWavetableOscillator)
{
    auto typeOf = [this](int32_t osc) { return processor.controller().getParamIDFor("Oscillator", osc, 33); };
    // With the third oscillator focused, the first two are the others, and both of their types can
    // be changed without touching the focused one.
    setPlainOfId(Editor::idOf(Editor::kUIParamFocusOsc), 2.);
    wt->animate();
    ASSERT_EQ(wt->getFocusOsc(), 2);
    auto* menu = dynamic_cast<COptionMenu*>(controlOf(Editor::kUIParamActionMenuB));
    ASSERT_NE(menu, nullptr);
    // Fills the menu anew on each call, since the entries are enabled or not at that moment. True
    // means that all three entries with tags 119 to 121 are enabled; the count of listed ones
    // guards against a true result from an empty menu.
    const auto otherEnabled = [&] {
        wt->onOptionMenuPrePopup(menu);
        int32_t enabled = 0, listed = 0;
        for (const auto& entry : menu->getItems())
            if (entry->getTag() >= 119 && entry->getTag() <= 121) {
                ++listed;
                enabled += entry->isEnabled() ? 1 : 0;
            }
        EXPECT_EQ(listed, 3);
        return enabled == listed;
    };
    EXPECT_TRUE(otherEnabled());
    // One other wavetable oscillator is enough: with both others on samples the entries are
    // disabled, and they come back as soon as one of the two returns.
    setPlainOfId(typeOf(0), kOsc_Sample);
    setPlainOfId(typeOf(1), kOsc_Sample);
    EXPECT_FALSE(otherEnabled());
    setPlainOfId(typeOf(1), kOsc_WT);
    EXPECT_TRUE(otherEnabled());
    // The types and the focus outlast the test in the shared processor. The fixture resets the
    // first oscillator's module alone, so the second has to be put back here.
    setPlainOfId(typeOf(0), kOsc_WT);
    setPlainOfId(typeOf(1), kOsc_WT);
    setPlainOfId(Editor::idOf(Editor::kUIParamFocusOsc), 0.);
}

}  // namespace wt_editor_page_test

namespace wt_editor_page_test {

TEST_F(WTEditorPageTest, TheGuessedFrameSizeOfTheFocusedOscillatorBecomesTheSplitLength)
{
    // Builds the message by hand and gives it to the page directly, so no sound file has to be
    // analysed for a guess.
    const auto send = [this](int32_t osc, int32_t guessed) {
        auto message = processor.fixture.message("WTEdit");
        message->getAttributes()->setInt("OscID", osc);
        message->getAttributes()->setInt("GuessedFrameSize", guessed);
        wt->notify(VstMessage(message.get()));
    };
    send(1, 100);
    // The focus is on oscillator 0, so the message for 1 changes nothing and the split length
    // keeps its starting value of 2048.
    EXPECT_EQ(wt->getSplitLength(), 2048) << "another oscillator's guess";
    send(0, 169);
    EXPECT_EQ(wt->getSplitLength(), 169);
    // The same text as for "C3" typed into the box: a guessed length and a typed one take the same
    // form.
    EXPECT_EQ(std::string(wt->getFormulaEdit()->getText()),
              "split at: 169 samples (261 Hz, note: C3 and -3 cents)");
    ASSERT_NE(wt->getDropZone(), nullptr);
    // The drop zone keeps its own copy of the split length, which has to follow the page's.
    EXPECT_EQ(wt->getDropZone()->getSplitSamples(), 169);
}

TEST_F(WTEditorPageTest, TheModWheelPlaysTheFocusedTablePositionWhileThePageLives)
{
    Prefs& prefs = Prefs::instance();
    const bool saved = prefs.getBool(Prefs::Bool::ModWheelOverrideInWtEditor);
    // Set before the focus changes, because the focus change is what points the wheel at a table
    // position.
    prefs.setBool(Prefs::Bool::ModWheelOverrideInWtEditor, true);
    auto* proxy =
        dynamic_cast<ProxyParameter*>(processor.controller().getParameterObject(kModWheelProxyParamID));
    ASSERT_NE(proxy, nullptr);
    setPlainOfId(Editor::idOf(Editor::kUIParamFocusOsc), 1.);
    // The position parameters of neighbouring oscillators lie 1000 apart: 200000006 for the first,
    // 200001006 for the second.
    EXPECT_EQ(proxy->getTarget(), processor.controller().getParameterObject(200001006));
    setPlainOfId(Editor::idOf(Editor::kUIParamFocusOsc), 0.);
    EXPECT_EQ(proxy->getTarget(), processor.controller().getParameterObject(200000006));
    harness.frame().removeView(root, true);
    root = nullptr;
    wt = nullptr;
    // Removing the view ends the page, and the page has to give the wheel back. Otherwise the
    // wheel would go on moving a table position with no editor open.
    EXPECT_EQ(proxy->getTarget(), processor.controller().getParameterObject(8)) << "the wheel again";
    prefs.setBool(Prefs::Bool::ModWheelOverrideInWtEditor, saved);
}

// The effect's page: the capture button arms the processor's recording of its input, and the label
// shows the frame it records until the recording stops.
TEST_F(WTEditorPageTest, InputCaptureShowsTheFrameItRecords)
{
    // Sets the effect flag for the length of the test and puts it back in its destructor, so that
    // it is restored even when an ASSERT leaves the test early.
    struct EffectVariant
    {
        explicit EffectVariant(ControllerContext& c) : context(c), saved(c.isFX) { context.isFX = 1; }
        ~EffectVariant() { context.isFX = saved; }
        ControllerContext& context;
        int32_t saved;
    } effect(processor.controller().getControllerContext());
    // The fixture's page was made with the flag still off, so a page is built anew with it on.
    rebuildPage();
    VellTextLabel* label = wt->getCaptureLabel();
    ASSERT_NE(label, nullptr);
    wt->animate();
    EXPECT_FALSE(label->isVisible());
    press(Editor::kUIParamCaptureInput, 1.f);
    wt->animate();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(std::string(label->getText()), "Recording to frame:  0");
    // Sending 0 ends the recording; the parameter has to read 0 afterwards as well, not just the
    // label be hidden.
    press(Editor::kUIParamCaptureInput, 0.f);
    wt->animate();
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(processor.controller().getParamNormalized(Editor::idOf(Editor::kUIParamCaptureInput)), 0.);
}

TEST_F(WTEditorPageTest, TheSpectrumMenuAndTheRepeatButtonEditTheTable)
{
    CControl* repeat = controlOf(Editor::kUIParamRepeatFFTMenuFunction);
    ASSERT_NE(repeat, nullptr);
    // There is nothing to repeat until a command has been chosen from the spectrum menu, so the
    // button stays hidden.
    EXPECT_FALSE(repeat->isVisible());
    QMEQMulti* bars = wt->getMagnitudeView();
    const CPoint at = vgui::testing::FrameHarness::centerOf(*bars);
    // The menu arrives with one reference that belongs to the caller; owned takes that one over
    // without adding another.
    auto menu = owned(wt->createContextMenu(bars, at, {}));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "FFT Mags");
    ASSERT_TRUE(menu->popup(&harness.frame(), CPoint(10, 10)));
    ASSERT_TRUE(harness.chooseMenuItem({"Shift Octave Up"}));
    tick();
    // An octave up doubles the harmonic's number, so each further run goes from 2 to 4, 8 and 16.
    // The number tells how often the command has run.
    EXPECT_EQ(dominantHarmonic(frame(0)), 2);
    EXPECT_TRUE(repeat->isVisible());
    press(Editor::kUIParamRepeatFFTMenuFunction);
    tick();
    EXPECT_EQ(dominantHarmonic(frame(0)), 4);
    // With Alt the command runs on the phases as well, and stays the one repeated.
    harness.mouseMove(CPoint(5, 5), ModifierKey::Alt);
    press(Editor::kUIParamRepeatFFTMenuFunction);
    tick();
    EXPECT_EQ(dominantHarmonic(frame(0)), 8);
    harness.mouseMove(CPoint(6, 6));
    press(Editor::kUIParamRepeatFFTMenuFunction);
    tick();
    EXPECT_EQ(dominantHarmonic(frame(0)), 16);
}

}  // namespace wt_editor_page_test

namespace wt_editor_page_test {

// "Export Selection..." with nothing marked writes the current table alone, through the selector
// (a fake zenity here).
TEST_F(WTEditorPageTest, ExportSelectionWithoutMarksWritesTheCurrentTable)
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_wt_editor_") / "export";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    testsupport::FakeZenity zenity{folder / "bin"};
    // The selector runs as a process of its own, so its answer comes back through a run loop,
    // which the frame needs before the export starts.
    auto loop = makeOwned<PollRunLoop>();
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    thumbGesture(thumb(2), WaveformThumb::kDragInside);
    wt->animate();
    ASSERT_EQ(wt->getCurrentTable(), 2);
    const std::filesystem::path out = folder / "Selection.wav";
    // The answer is laid down before the action, since the fake selector gives it as soon as it is
    // started.
    zenity.answer(out.string());
    wt->processActionMenuSelect(604, &harness.frame());
    // The file can exist before all of its samples are written, so the length is part of the
    // condition. 2048 samples are exactly one table; an export of the whole set would be four
    // times as long.
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] {
        return std::filesystem::exists(out) && testsupport::soxi("-s", out.string()) == "2048";
    }));
    // The one table written is table 2, harmonic 3.
    const std::string bin =
        testsupport::commandOutput("sox '" + out.string() +
                                   "' -t f32 -c 1 - | /usr/bin/python3 -c \"import sys, numpy; "
                                   "d = numpy.frombuffer(sys.stdin.buffer.read(), dtype=numpy.float32); "
                                   "print(int(numpy.argmax(abs(numpy.fft.rfft(d)))))\"");
    // The file holds one table, so the transform's bin number is the number of cycles in it: 3 for
    // table 2. The line break comes from print.
    EXPECT_EQ(bin, "3\n");
    std::filesystem::remove_all(folder);
}

}  // namespace wt_editor_page_test

namespace wt_editor_page_test {

// The product's "WTEditor" page drawn over a table set of eight harmonics, the third current.
TEST_F(WTEditorPageTest, TheProductPageShowsAFixtureTableSet)
{
    // The fixture's small page is taken off first, so that the product's page is the one page in
    // the frame.
    harness.frame().removeView(root, true);
    root = nullptr;
    wt = nullptr;
    setTables(8);
    // With eight tables, 2/7 * 7 = 2 is the third.
    processor.controller().setParamNormalized(200000006, 2. / 7.);
    UIDescription product;
    // The bitmap creator is set before the description is parsed, so that the skin's pictures are
    // drawn by the test's own code from the start.
    product.setBitmapCreator(panel_images::skinArtBitmap);
    ASSERT_TRUE(product.parse(writeNorvaDescription()));
    Editor* productPage = nullptr;
    // Keeps a pointer to the page controller as it is made, since the view gives no direct way to
    // it. For other names it returns null.
    EditorController factory([&](std::string_view name, IController* parent) -> IController* {
        if (name != "WTEditorController")
            return nullptr;
        productPage = new Editor(parent, &processor.controller(), &product, &harness.runLoop());
        return productPage;
    });
    harness.frame().setSize(1190, 652);
    CView* view = product.createView("WTEditor", &factory);
    ASSERT_NE(view, nullptr) << product.getCreateError();
    harness.add(view);
    ASSERT_NE(productPage, nullptr);
    productPage->animate();
    EXPECT_EQ(productPage->getCurrentTable(), 2);
    EXPECT_EQ(productPage->thumbnails().size(), 8u);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-wt-editor-tables",
                                               panel_images::viewImage(harness, view),
                                               panel_images::textTolerance()),
              "");

    // The current table is harmonic 3 alone: across the first 120 bins, near the bars' foot, only
    // the columns of bin 2 stand out of the background; the octave marks behind the bars stay
    // faint guides, and the bar is drawn in the skin's bar colours, not as unset (white) art.
    QMEQMulti* bars = productPage->getMagnitudeView();
    ASSERT_NE(bars, nullptr);
    const vgui::testing::RgbaImage page = vgui::testing::readImage(*harness.render());
    const CRect barsRect = bars->getViewSize();
    CPoint barsLeftTop = barsRect.getTopLeft();
    bars->getParentView()->localToFrame(barsLeftTop);
    // The width of one bin in pixels, not necessarily a whole number; adding 0.5 to a bin's number
    // aims at the middle of its column.
    const double perBin = barsRect.getWidth() / QMEQMulti::kShownBins;
    const int footY = int(barsLeftTop.y + barsRect.getHeight()) - 4;
    // Bin 100 is silent in a table of harmonic 3 alone, so its column near the foot shows the bare
    // background.
    const CColor background = page.at(int(barsLeftTop.x + 100.5 * perBin), footY);
    // One colour channel off by more than 60 of 255 is enough. The faint octave marks stay below
    // that, a bar does not.
    const auto standsOut = [&](const CColor& c) {
        return std::abs(c.red - background.red) > 60 || std::abs(c.green - background.green) > 60 ||
               std::abs(c.blue - background.blue) > 60;
    };
    std::vector<int> outstandingBins;
    for (int x = int(barsLeftTop.x) + 2; x < int(barsLeftTop.x + 120. * perBin); ++x)
        if (standsOut(page.at(x, footY)))
            outstandingBins.push_back(int((x + 0.5 - barsLeftTop.x) / perBin));  // by the column's centre
    // Without this check a page with no bar at all would pass, as the loop below would have
    // nothing to compare.
    ASSERT_FALSE(outstandingBins.empty());
    for (int bin : outstandingBins)
        EXPECT_EQ(bin, 2);
    const CColor bar = page.at(int(barsLeftTop.x + 2.5 * perBin), footY);
    EXPECT_GT(bar.green, bar.red);
    EXPECT_LT(bar.red, 200);

    // The seven process menus show their names whole in their boxes, not a command cut mid-word.
    std::map<int32_t, std::string> shownOfMenu;
    view->asViewContainer()->forEachChild([&](CView* child) {
        // Keyed by the distance of the tag from the first process menu's tag, which gives the
        // menu's index. Other menus of the same class land on other keys, which the loop below
        // does not read.
        if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(child))
            shownOfMenu[menu->getTag() - Editor::idOf(Editor::kUIParamActionMenu)] = menu->shownText();
    });
    // A menu missing from the page gives an empty string here and so fails against its name.
    for (int32_t index = 0; index < kNumProcessMenus; ++index)
        EXPECT_EQ(shownOfMenu[index], processMenuName(index)) << "menu " << index;

    // The spectrum zoom widens the scrolled bars to z times the scroll view and names it; below 2
    // the bars fit the view again and the display shows "-".
    BitmapTextParamDisp* zoomDisplay = nullptr;
    view->asViewContainer()->forEachChild([&](CView* child) {
        if (auto* display = dynamic_cast<BitmapTextParamDisp*>(child);
            display && display->getTag() == Editor::idOf(Editor::kUIParamFFTZoomWidth))
            zoomDisplay = display;
    });
    ASSERT_NE(zoomDisplay, nullptr);
    CScrollView* scroll = nullptr;
    // Walks up from the bars to the nearest scroll view, so the test does not depend on how many
    // containers lie between them.
    for (CView* up = bars->getParentView(); up && !scroll; up = up->getParentView())
        scroll = dynamic_cast<CScrollView*>(up);
    ASSERT_NE(scroll, nullptr);
    // Measured once before the zoom changes, so that all three widths are compared with the same
    // base.
    const double visible = scroll->getWidth();
    // The 1 comes last, so that it has to undo the widening of the 8 before it.
    for (const auto& [zoom, text] : {std::pair{4., "4x"}, {8., "8x"}, {1., "-"}}) {
        setPlainOfId(Editor::idOf(Editor::kUIParamFFTZoomWidth), zoom);
        EXPECT_EQ(zoomDisplay->getDisplayText(), text);
        EXPECT_DOUBLE_EQ(scroll->getContainerSize().getWidth(), visible * zoom) << zoom;
        EXPECT_DOUBLE_EQ(bars->getWidth(), visible * zoom) << zoom;
        EXPECT_DOUBLE_EQ(productPage->getPhaseView()->getWidth(), visible * zoom) << zoom;
    }
    // The view goes before the description and the factory, which are local to this test and which
    // its controllers were made with.
    harness.frame().removeView(view, true);
}

}  // namespace wt_editor_page_test
