// The zone editor overlay's page built by the editor on a controller with a recording point in
// the processor's place: the display's rows in key and velocity mode, the switches, drags of one
// end or a whole range as host edits, the reset as one undo step, the played notes and the typed
// entry of a range end; and the product's keyboard panel and zone editor templates with their pages.
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "resources/uidesc/NorvaDescription.h"
#include "source/GUI/Keyboards/ArpKeysController.h"
#include "source/GUI/Keyboards/ClipPlayerKeysController.h"
#include "source/GUI/Keyboards/KeyboardController.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/Keyboards/PitchQuantizerController.h"
#include "source/GUI/Keyboards/ZoneEditorController.h"
#include "source/GUI/Osc/ZoneEditorDisplay.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "tests/Controller/ControllerFixture.h"
#include "tests/GUI/Keyboards/KeyboardTestSupport.h"
#include "tests/support/BinaryTempHome.h"

#include <gtest/gtest.h>

#include <set>

using namespace vgui;

namespace zone_editor_page_test {

// Builds the smallest template the page needs: a display, a reset button, a mode switch and the
// labelled row buttons. The labels and the control tag are what the page finds its views by, so a
// renamed label or tag here leaves the page without that view. Everything sits inside one overlay
// of 600 by 400, the size the harness frame uses as well.
SharedPointer<NorvaUIDescription> zoneDescription()
{
    auto overlay =
        view("CViewContainer")
            .sub("ZoneEditorController")
            .attr("uidesc-label", "ZoneEditor")
            .size(600, 400)
            .add(view("ZoneEditorDisplay").at(0, 0).size(512, 244))
            .add(view("VellKickButton").attr("uidesc-label", "ResetButton").at(0, 300).size(20, 20))
            .add(view("VellHorizontalSwitch").attr("control-tag", "Mode").at(30, 300).size(40, 20));
    // Six Fold buttons, 0 to 5, and five Warp buttons, 0 to 4, give the 11 switches the first test
    // counts. The label is built from the loop index, so changing a loop bound also changes that
    // count.
    for (int32_t row = 0; row < 6; ++row)
        overlay.add(view("VellOnOffButton")
                        .attr("uidesc-label", "Fold" + std::to_string(row))
                        .at(520, row * 40)
                        .size(20, 20));
    for (int32_t row = 0; row < 5; ++row)
        overlay.add(view("VellOnOffButton")
                        .attr("uidesc-label", "Warp" + std::to_string(row))
                        .at(550, row * 40)
                        .size(20, 20));
    // A label with the right prefix but a row number out of range. It is here to be ignored by the
    // page; if it were picked up, the count would be 12.
    overlay.add(view("VellOnOffButton").attr("uidesc-label", "Fold9").at(580, 0).size(20, 20));
    UIDescriptionBuilder builder;
    builder.tag("Mode", static_cast<int32_t>(ZoneEditorController::kSelectedZoneID))
        .tpl("Zones", view("CViewContainer").size(600, 400).add(std::move(overlay)));
    auto description = makeOwned<NorvaUIDescription>();
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(description->parse(builder.write())) << description->getParseError();
    return description;
}

// The tests work in two directions. Some set parameters on the controller and read what the
// display shows; others write to the display or the popup field, call the callback a user's action
// would trigger, and read the parameters back. Both start from a page built anew for the test, so
// no value carries over from one test to the next.
struct ZoneEditorPage : ::testing::Test
{
    static void SetUpTestSuite() { registerNorvaViewCreators(); }
    ZoneEditorPage()
    {
        fixture.connectRecorder();
        // The editor needs the run loop of the harness and the parsed description, which as
        // members are already initialised when this body runs.
        editor = vst3::IPtr<KeyboardTestEditor>::adopt(
            new KeyboardTestEditor(fixture.controller.get(), description, harness.runLoop()));
        auto* made = description->createView("Zones", editor.get());
        EXPECT_NE(made, nullptr) << description->getCreateError();
        root = made->asViewContainer();
        harness.add(root);
        // Asked for after the template is built, so that the lookup by name finds the page the
        // views were connected to. A failed cast leaves null, which the first test checks.
        page = dynamic_cast<ZoneEditorController*>(editor->findOrMakeSubController("ZoneEditorController"));
    }
    ~ZoneEditorPage() override
    {
        // The views leave the frame while the editor and its page still exist, and then the editor
        // is dropped. The controller and the harness are members declared earlier, so they outlive
        // both steps.
        harness.frame().removeView(root, true);
        editor = {};
    }

    // Takes values in the parameter's own units, such as note 36 or velocity 90, whereas the
    // snapshots below compare normalized values.
    void set(vst3::ParamID id, double plain) { PlainValues{*fixture.controller}.set(id, plain); }
    double plain(vst3::ParamID id) { return PlainValues{*fixture.controller}.get(id); }
    ZoneEditorDisplay& display() { return *page->getDisplay(); }
    // A drag of the display's row as the display reports it: begin, the new range, end.
    void drag(int32_t row, int32_t part, int32_t low, int32_t high)
    {
        // Row and part are set before the gesture starts, because they tell the page which
        // parameters the drag is about. Row -1 means that the pointer is over no row; the zone is
        // then not written, since -1 turned into a size_t would index far outside the array.
        display().hoveredRow = row;
        display().hoveredPart = part;
        display().beginEdit();
        if (row >= 0)
            display().zones[size_t(row)] = {low, high};
        // Writing the zone does not tell the page anything by itself; this callback makes it read
        // the new range, and it has to fall between begin and end to belong to the gesture.
        display().valueChanged();
        display().endEdit();
    }
    // The zone parameters whose values differ from the ones given (all 35 in reset order).
    std::set<vst3::ParamID> changedSince(const std::vector<double>& before)
    {
        // The snapshot is matched by position, so it must come from zoneValues, which walks the
        // same list in the same order. Values are compared exactly, and a parameter written with
        // the value it already had does not show up.
        std::set<vst3::ParamID> ids;
        const auto all = ZoneEditorController::allZoneParams();
        for (size_t i = 0; i < all.size(); ++i)
            if (fixture.controller->getParamNormalized(all[i]) != before[i])
                ids.insert(all[i]);
        return ids;
    }
    std::vector<double> zoneValues()
    {
        std::vector<double> values;
        for (vst3::ParamID id : ZoneEditorController::allZoneParams())
            values.push_back(fixture.controller->getParamNormalized(id));
        return values;
    }

    ControllerFixture fixture;
    vgui::testing::FrameHarness harness{{600., 400.}};
    // Parsed again for every test, before the constructor body runs.
    SharedPointer<NorvaUIDescription> description = zoneDescription();
    vst3::IPtr<KeyboardTestEditor> editor;
    // Plain pointers into the view tree and the editor, not to be used once the destructor body
    // has run.
    CViewContainer* root = nullptr;
    ZoneEditorController* page = nullptr;
};

TEST_F(ZoneEditorPage, TheOverlayOpensAndClosesAndVelocityModeHidesTheSwitches)
{
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->getOverlay(), nullptr);
    EXPECT_FALSE(page->getOverlay()->isVisible());
    set(ZoneEditorController::kOpenID, 1);
    EXPECT_TRUE(page->getOverlay()->isVisible());
    set(ZoneEditorController::kOpenID, 0);
    set(ZoneEditorController::kCloseID, 1);
    EXPECT_FALSE(page->getOverlay()->isVisible());
    set(ZoneEditorController::kCloseID, 0);

    // Six folds and five warps make 11.
    ASSERT_EQ(page->getSwitches().size(), 11u) << "a Fold label past 5 is no switch";
    std::set<int32_t> tags;
    // The tags of the switches are parameter ids, so three sampled ids show that the labels were
    // mapped to the right parameters and not merely counted.
    for (CControl* control : page->getSwitches())
        tags.insert(control->getTag());
    EXPECT_TRUE(tags.contains(101004039) && tags.contains(112000020) && tags.contains(101003040));
    set(101000037, 30);
    set(101000041, 20);
    set(101000042, 90);
    EXPECT_EQ(display().zones[1].low, 30);
    set(ZoneEditorController::kSelectedZoneID, 1);
    EXPECT_FALSE(display().showNoteNames);
    // Row 1 now shows 20 to 90 from 101000041 and 101000042. Both were set while the display still
    // showed keys, so the change of mode itself has to load them.
    EXPECT_EQ(display().zones[1], (ZoneEditorDisplay::Zone{20, 90}));
    for (CControl* control : page->getSwitches())
        EXPECT_FALSE(control->isVisible());
    set(ZoneEditorController::kSelectedZoneID, 0);
    EXPECT_TRUE(display().showNoteNames);
    // Back in key mode the row reads 101000037 again; the velocity range must not have overwritten
    // it.
    EXPECT_EQ(display().zones[1].low, 30);
    for (CControl* control : page->getSwitches())
        EXPECT_TRUE(control->isVisible());
}

TEST_F(ZoneEditorPage, ADragEditsTheEndsItNames)
{
    set(101000037, 0);
    set(101000038, 127);
    set(112000018, 0);
    set(112000019, 127);
    // Taken after the four sets above, so that they do not count as changes made by the drag.
    auto before = zoneValues();
    // Row 1 goes from 0..127 to 36..127. The high end keeps its value, so the low key parameter is
    // the one expected difference.
    drag(1, ZoneEditorDisplay::kLowEdge, 36, 127);
    EXPECT_EQ(changedSince(before), (std::set<vst3::ParamID>{101000037}));
    EXPECT_EQ(plain(101000037), 36);
    before = zoneValues();
    // Dragging the bar moves both ends, here from 0..127 to 40..50. Row 5 keeps its range under
    // ids of another block than row 1.
    drag(5, ZoneEditorDisplay::kWholeBar, 40, 50);
    EXPECT_EQ(changedSince(before), (std::set<vst3::ParamID>{112000018, 112000019}));
    EXPECT_EQ(plain(112000018), 40);
    EXPECT_EQ(plain(112000019), 50);
    EXPECT_FALSE(fixture.controller->isParamBeingEdited(112000018)) << "the drag's edits end with it";
    before = zoneValues();
    // Begin, change and end still run, so the page has to cope with a whole gesture that has no
    // row.
    drag(-1, ZoneEditorDisplay::kWholeBar, 0, 0);
    EXPECT_TRUE(changedSince(before).empty()) << "no row, no edit";
}

TEST_F(ZoneEditorPage, TheResetRestoresAllThirtyFiveParametersAsOneStep)
{
    const auto ids = ZoneEditorController::allZoneParams();
    ASSERT_EQ(ids.size(), 35u);
    // The expected values come from the parameter infos, so a changed default needs no change
    // here. Defaults, earlier values and ids share one index.
    std::vector<double> defaults;
    for (vst3::ParamID id : ids)
        defaults.push_back(fixture.controller->getParameterObject(id)->getInfo().defaultNormalizedValue);
    set(101002037, 24);
    set(101002041, 10);
    set(101004039, 1);
    set(112000022, 60);
    std::vector<double> before;
    for (vst3::ParamID id : ids)
        before.push_back(fixture.controller->getParamNormalized(id));
    UndoManager& undo = fixture.controller->getUndoManager();
    // Whatever the setup left in the history is dropped, so the single undo below has to account
    // for the reset alone. If the reset recorded a step per parameter, canUndo would still be true
    // after it.
    undo.clear();
    page->resetZones();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(fixture.controller->getParamNormalized(ids[i]), defaults[i]) << ids[i];
    // Undo must bring back the four values changed above as well as those that were at their
    // defaults already.
    undo.undo();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(fixture.controller->getParamNormalized(ids[i]), before[i]) << ids[i];
    EXPECT_FALSE(undo.canUndo()) << "one step";
}

TEST_F(ZoneEditorPage, PlayedNotesMarkTheDisplayWithAtLeastVelocityOne)
{
    // Sends the message to the controller's notify, the way the processor would, with just the
    // attributes listed. Leaving one out is how the tests below check for a missing attribute.
    auto send = [&](std::initializer_list<std::pair<const char*, int64_t>> ints) {
        auto message = fixture.message("NoteToGUI");
        for (const auto& [name, value] : ints)
            message->getAttributes()->setInt(name, value);
        fixture.controller->notify(message.get());
    };
    // No velocity is sent, yet the display gets 1, the lowest value that counts as a played note.
    send({{"NoteNum", 64}, {"State", 1}});
    EXPECT_TRUE(display().notesOn[64]);
    EXPECT_EQ(display().lastVelocity, 1);
    send({{"NoteNum", 64}, {"State", 2}});
    EXPECT_TRUE(display().notesOn[64]) << "state 2 changes nothing";
    send({{"NoteNum", 64}, {"State", 0}});
    EXPECT_FALSE(display().notesOn[64]);
    // With the note released, -1 says that there is no velocity to show.
    EXPECT_EQ(display().lastVelocity, -1);
    // Note 300 lies beyond the MIDI range of 0 to 127, and the next message has no note at all.
    // Neither may mark the display, so the velocity stays at -1.
    send({{"NoteNum", 300}, {"State", 1}});
    send({{"State", 1}});
    EXPECT_EQ(display().lastVelocity, -1);
}

TEST_F(ZoneEditorPage, ATypedNoteNameMovesTheHighEnd)
{
    set(101001037, 48);
    set(101001038, 72);
    // The hovered row and part choose the parameter the typed text will go to, here the high end
    // of row 2, 101001038.
    display().hoveredRow = 2;
    display().hoveredPart = ZoneEditorDisplay::kHighEdge;
    harness.mouseMove({100, 90});
    page->showPopText(&display());
    CTextEdit* edit = editor->getPopupTextEdit();
    ASSERT_NE(edit, nullptr);
    // Note 72 reads as C4, because the octave is the note divided by 12, minus 2: 72 / 12 - 2 = 4.
    EXPECT_EQ(edit->getText(), "C4");
    // The field is 50 by 20, centred across the pointer with its top edge on it: 100 - 25 = 75 on
    // the left, 100 + 25 = 125 on the right, and 90 + 20 = 110 at the bottom.
    EXPECT_EQ(edit->getViewSize(), CRect(75, 90, 125, 110));
    edit->setText("E3");
    page->valueChanged(edit);
    // E3 is (3 + 2) * 12 + 4 = 64. The low end at 48 must not move with it.
    EXPECT_EQ(plain(101001038), 64);
    EXPECT_EQ(plain(101001037), 48);
    // Texts that name no note change nothing; the action ran once and is gone.
    for (const char* text : {"H9", "200", ""}) {
        // The entry is opened again in each round because the previous commit used it up; without
        // this the later texts would be ignored for the wrong reason.
        page->showPopText(&display());
        edit->setText(text);
        page->valueChanged(edit);
        EXPECT_EQ(plain(101001038), 64) << text;
    }
    // G3 is a valid name for note 67, so a value still at 64 shows that the text was ignored
    // because no entry was open.
    edit->setText("G3");
    page->valueChanged(edit);
    EXPECT_EQ(plain(101001038), 64) << "no entry is pending";
    // Velocity mode takes no typed entry.
    set(ZoneEditorController::kSelectedZoneID, 1);
    // A marker text: had the popup opened, it would have been replaced by the name of the range
    // end.
    edit->setText("unchanged");
    page->showPopText(&display());
    EXPECT_EQ(edit->getText(), "unchanged");
    set(ZoneEditorController::kSelectedZoneID, 0);
    // The field leaves the frame as it does when it loses the focus.
    editor->onTextEditPlatformControlLostFocus(edit);
}

}  // namespace zone_editor_page_test

namespace keyboard_product_templates_test {

// The product's "Keyboard" and "ZoneEditorOverlay" templates built by the editor: every page finds
// the views it drives.
TEST(KeyboardProductTemplates, EveryPageFindsItsViews)
{
    registerNorvaViewCreators();
    ControllerFixture fixture;
    fixture.connectRecorder();
    auto description = makeOwned<NorvaUIDescription>();
    ASSERT_TRUE(description->parse(writeNorvaDescription()));
    vgui::testing::FrameHarness harness{{1190., 740.}};
    auto editor = vst3::IPtr<KeyboardTestEditor>::adopt(
        new KeyboardTestEditor(fixture.controller.get(), description, harness.runLoop()));
    // Both templates are built with the same editor, so the button in the first and the overlay in
    // the second work on one set of pages and parameters.
    for (const char* name : {"Keyboard", "ZoneEditorOverlay"}) {
        CView* view = description->createView(name, editor.get());
        ASSERT_NE(view, nullptr) << name << ": " << description->getCreateError();
        harness.add(view);
    }
    auto page = [&](const char* name) { return editor->findOrMakeSubController(name); };
    auto* keys = dynamic_cast<KeyboardController*>(page("KeyboardController"));
    ASSERT_NE(keys, nullptr);
    EXPECT_NE(keys->getKeyboard(), nullptr);
    EXPECT_NE(keys->getZoneEditorButton(), nullptr);
    // Six octaves and the closing C: 6 * 12 + 1 = 73.
    EXPECT_EQ(keys->getKeyboard()->getNumKeys(), 73);
    EXPECT_NE(dynamic_cast<ClipPlayerKeysController*>(page("ClipPlayerKeysController"))->getKeyboard(),
              nullptr);
    EXPECT_NE(dynamic_cast<ArpKeysController*>(page("ArpKeysController"))->getTriggerKeyboard(), nullptr);
    auto* quantizer = dynamic_cast<PitchQuantizerController*>(page("PitchQuantizerController"));
    EXPECT_NE(quantizer->getScaleMenu(), nullptr);
    EXPECT_NE(quantizer->getScaleOverlay(), nullptr);
    auto* zones = dynamic_cast<ZoneEditorController*>(page("ZoneEditorController"));
    ASSERT_NE(zones->getOverlay(), nullptr);
    // Checked before the click below, so that the overlay's later visibility is the work of the
    // button.
    EXPECT_FALSE(zones->getOverlay()->isVisible());
    EXPECT_NE(zones->getDisplay(), nullptr);
    // The full template must yield the same 11 switches as the reduced one in the tests above.
    EXPECT_EQ(zones->getSwitches().size(), 11u);
    // The button of the keyboard panel opens the overlay; the close button hides it.
    harness.click(harness.centerOf(*keys->getZoneEditorButton()));
    EXPECT_TRUE(zones->getOverlay()->isVisible());
    // The editor is declared after the harness and so is destroyed before it; the views have to
    // leave the frame while the editor still exists.
    harness.frame().removeAll();
}

}  // namespace keyboard_product_templates_test
