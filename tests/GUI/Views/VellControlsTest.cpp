// The own controls on a page bound to a connected controller: every user gesture reaches the host
// as one begin, the performs and one end, and the reset gesture follows the preference.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellSliders.h"
#include "source/GUI/Views/VellSwitches.h"

using namespace vgui;
using page_test::PageFixture;

namespace {

// The box is always 40 by 40, which the fixed mouse points below rely on: a control placed at (10,
// 200) has its centre at (30, 220).
UIViewNode control(const char* className, CCoord x, CCoord y, const char* tag)
{
    return view(className).at(x, y).size(40, 40).attr("control-tag", tag);
}

UIViewNode pageNode()
{
    return view("CViewContainer").size(400, 300).sub("Page");
}

// Restores the process-wide reset gesture after a test.
struct GestureScope
{
    // The destructor sets Control-click and does not bring back an earlier choice, so an inner
    // scope would not restore the setting of an outer one.
    explicit GestureScope(bool controlClick) { default_value_gesture::setControlClickResets(controlClick); }
    ~GestureScope() { default_value_gesture::setControlClickResets(true); }
};

// The processor is started once and shared by the tests of this suite. A test that depends on a
// starting value therefore sets it first, and clears the recorded calls before it measures a
// gesture.
struct ControlsTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }
};

}  // namespace

TEST_F(ControlsTest, KnobDragIsOneGestureOf200PixelsPerRangeAndShiftChangesSpeedWithoutAJump)
{
    buildGlobalPage(pageNode().add(control("VellKnob", 10, 200, "Volume").attr("zoom-factor", 10.)));
    auto* knob = viewAt<VellKnob>(0);
    ASSERT_NE(knob, nullptr);
    // A zoom factor of 10 stretches the range from 200 to 2000 pixels while Shift is held; the
    // figures of the Shift part below follow from this.
    ASSERT_EQ(knob->getZoomFactor(), 10.f);
    setNormalized(kVolumeTag, 0.0);
    // Cleared after the value is set, so that nothing recorded during the setup is counted as part
    // of the drag.
    clearCalls();

    const CPoint start(30, 220);
    // From y 220 to 120 is 100 pixels up, and 100 / 200 = 0.5.
    harness.drag(start, {30, 120}, 4);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    const auto calls = callsFor(idOf(kVolumeTag));
    // One begin, at least one perform and one end. The number of performs depends on the steps of
    // the drag, so the checks look at the first call, the last call and the last perform, at
    // size() - 2.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().what, "begin");
    EXPECT_EQ(calls.back().what, "end");
    EXPECT_DOUBLE_EQ(calls[calls.size() - 2].value, 0.5);
    // Counts the begins of all parameters, so a stray edit of another one would show here too.
    EXPECT_EQ(processor.fixture.handler->count("begin"), 1u);

    // Right 100 moves as far as up 100; up and left cancel out.
    setNormalized(kVolumeTag, 0.0);
    harness.drag(start, {130, 220}, 2);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    setNormalized(kVolumeTag, 0.25);
    // 100 to the left is -0.5 and 100 up is +0.5. Starting from 0.25 leaves room below, so a net
    // movement down would not be hidden by the lower limit.
    harness.drag(start, {-70, 120}, 2);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);

    // Shift pressed half-way: no jump where it is pressed, then 200 pixels move by 0.1.
    setNormalized(kVolumeTag, 0.0);
    harness.mouseDown(start);
    harness.mouseMove({30, 120});
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    // The first move with Shift covers one pixel and still counts at normal speed: 0.5 + 1 / 200 =
    // 0.505. The slower scale starts from this point, so the distance already dragged is not
    // rescaled.
    harness.mouseMove({30, 119}, ModifierKey::Shift);
    EXPECT_NEAR(knob->getValue(), 0.505f, 1e-5);
    // From y 119 to -81 is 200 pixels, now worth 200 / 2000 = 0.1, which gives 0.605.
    harness.mouseMove({30, -81}, ModifierKey::Shift);
    EXPECT_NEAR(knob->getValue(), 0.605f, 1e-5);
    // Beyond the top the value stays at the end until the mouse comes back below that point.
    harness.mouseMove({30, -5000});
    EXPECT_FLOAT_EQ(knob->getValue(), 1.f);
    harness.mouseUp({30, -5000});
    EXPECT_FALSE(knob->isEditing());

    // The right button belongs to the page's context menu.
    EXPECT_FALSE(harness.mouseDown(start, MouseButton::Right).consumed);
    harness.mouseUp(start);
}

// Both buttons are bound to the same parameter and differ only in the toggle value. That shows the
// selected state coming from the parameter and not from which button was clicked.
TEST_F(ControlsTest, RadioButtonSetsItsPlainValueAndTogglesOnlyWithAToggleValue)
{
    buildGlobalPage(pageNode()
                        .add(control("VellRadioButton", 10, 10, "Transpose").attr("clickValue", 2.))
                        .add(control("VellRadioButton", 60, 10, "Transpose")
                                 .attr("clickValue", 2.)
                                 .attr("toggleValue", 0.)));
    auto* plain = viewAt<VellRadioButton>(0);
    auto* toggling = viewAt<VellRadioButton>(1);
    ASSERT_TRUE(plain && toggling);
    EXPECT_FLOAT_EQ(plain->getMin(), -24.f);
    EXPECT_FLOAT_EQ(plain->getMax(), 24.f);
    clearCalls();
    const vst3::ParamID id = idOf(kTransposeTag);

    harness.click(harness.centerOf(*plain));
    // clickValue is a plain value and the host gets the normalized one: (2 + 24) / 48 = 0.541667.
    EXPECT_EQ(gesture(id), "begin perform:0.541667 end");
    EXPECT_TRUE(plain->isSelected());
    EXPECT_TRUE(toggling->isSelected()) << "the second control follows the parameter";
    clearCalls();
    harness.click(harness.centerOf(*plain));
    EXPECT_EQ(gesture(id), "") << "a selected radio button without toggle value ignores the click";
    harness.click(harness.centerOf(*toggling));
    // This button was never clicked before, but it is already selected through the parameter, so
    // its first click sends the toggle value: (0 + 24) / 48 = 0.5.
    EXPECT_EQ(gesture(id), "begin perform:0.5 end");
    EXPECT_FALSE(plain->isSelected());
}

// The switch gets its begin and end from the mouse, whereas a wheel turn has no release, so the
// rocker must close its edit by a timer.
TEST_F(ControlsTest, SwitchDragAndRockerWheelAreEachOneGesture)
{
    buildGlobalPage(pageNode()
                        .add(control("VellVerticalSwitch", 10, 10, "Mono").attr("sub-pixmaps", 2.))
                        .add(control("VellRockerSwitch", 60, 10, "PortaCurve"))
                        .add(control("VellRockerSwitch", 110, 10, "PortaCurve").attr("wheel-inc-value", 0.)));
    auto* sw = viewAt<VellVerticalSwitch>(0);
    auto* rocker = viewAt<VellRockerSwitch>(1);
    ASSERT_TRUE(sw && rocker);
    setNormalized(kMonoTag, 0.0);
    clearCalls();

    // Both ends of the drag lie inside the switch, which covers y 10 to 50. With two positions,
    // moving from near the top to near the bottom takes it from 0 to 1.
    harness.drag({30, 12}, {30, 48}, 4);
    const auto calls = callsFor(idOf(kMonoTag));
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().what, "begin");
    EXPECT_EQ(calls.back().what, "end");
    EXPECT_DOUBLE_EQ(sw->getValue(), 1.0);

    const vst3::ParamID curve = idOf(kPortaCurveTag);
    clearCalls();
    EXPECT_TRUE(harness.wheel(harness.centerOf(*rocker), 0, 1).consumed);
    EXPECT_FLOAT_EQ(rocker->getValue(), -1.f);
    EXPECT_TRUE(rocker->isEditing());
    // The rocker stays pushed for a while after the wheel turn. It still holds at 150 ms and has
    // sprung back at 210 ms, so the hold time lies between the two.
    harness.advance(150);
    EXPECT_FLOAT_EQ(rocker->getValue(), -1.f);
    harness.advance(60);
    EXPECT_FLOAT_EQ(rocker->getValue(), 0.f);
    EXPECT_FALSE(rocker->isEditing());
    // Plain -1 is normalized 0 and plain 0 is 0.5. The push and the return share one begin and
    // end, so the host sees a single gesture.
    EXPECT_EQ(gesture(curve), "begin perform:0 perform:0.5 end");

    clearCalls();
    // An increment of 0 turns the wheel off for this rocker: the event is left unconsumed and no
    // edit is opened.
    EXPECT_FALSE(harness.wheel(harness.centerOf(*viewAt<VellRockerSwitch>(2)), 0, 1).consumed);
    EXPECT_EQ(gesture(curve), "");
}

TEST_F(ControlsTest, VerticalSliderRunsOver268PixelsInCodeAndOverItsHeightFromADescription)
{
    VellVerticalSlider inCode(CRect(0, 0, 20, 400), nullptr, 1);
    EXPECT_EQ(inCode.getHandleRangeMin(), 0.);
    // The view is 400 high, so the range of 268 does not come from its size.
    EXPECT_EQ(inCode.getHandleRangeMax(), 268.);
    inCode.setValue(0.f);
    // The lowest value puts the bottom of the handle at the end of the range, so values grow
    // upwards while y grows downwards.
    EXPECT_EQ(inCode.getHandleRect().bottom, 268.);

    buildGlobalPage(
        pageNode().add(view("VellVerticalSlider").at(10, 10).size(20, 108).attr("control-tag", "Volume")));
    auto* slider = viewAt<VellVerticalSlider>(0);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getHandleRangeMax(), 108.);
    setNormalized(kVolumeTag, 0.0);
    clearCalls();
    // The handle is 8 high: 100 pixels of travel from the bottom, taken at its centre.
    harness.drag({20, 114}, {20, 64}, 4);
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-5);
    const auto calls = callsFor(idOf(kVolumeTag));
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().what, "begin");
    EXPECT_EQ(calls.back().what, "end");
    EXPECT_NEAR(calls[calls.size() - 2].value, 0.5, 1e-5);
}

// The steps build on one another: the current index, the separator set at entry 2 and the wheel
// tag carry over from one part to the next, so reordering them changes the expected numbers.
TEST_F(ControlsTest, MenuStepsByWheelAndKeysSendsWheelTagsAndRunsLambdaItems)
{
    buildGlobalPage(
        pageNode()
            .add(control("VellOptionMenu", 10, 10, "SwingDiv").attr("menu-check-style", true))
            .add(control("VellOptionMenu", 60, 10, "VoicePriority").attr("menu-check-style", true)));
    auto* menu = viewAt<VellOptionMenu>(0);
    auto* list = viewAt<VellOptionMenu>(1);
    ASSERT_TRUE(menu && list);
    ASSERT_EQ(list->getNbEntries(), 5) << "a list of 4 steps gives 5 entries";
    EXPECT_EQ(list->getEntry(1)->getTitle(), "Oldest");
    page->addOptionMenuEntries(menu);
    // Seven entries make six steps, so one step is 1 / 6 = 0.166667 and entry 3 is 0.5 in
    // normalized form.
    ASSERT_EQ(menu->getNbEntries(), 7);
    setNormalized(kSwingDivTag, 0.0);
    const vst3::ParamID id = idOf(kSwingDivTag);
    clearCalls();

    // Two small wheel deltas make one step, inside a wheel edit that closes after a rest.
    const CPoint centre = harness.centerOf(*menu);
    // A delta of 0.05 is too small for a step but is remembered, so the second one brings the sum
    // to 0.1 and moves the menu. The unconsumed first event shows that nothing has changed yet.
    EXPECT_FALSE(harness.wheel(centre, 0, 0.05).consumed);
    EXPECT_EQ(menu->getCurrentIndex(), 0);
    EXPECT_TRUE(harness.wheel(centre, 0, 0.05).consumed);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    // Lets the wheel edit run out. Without the wait, the end would be missing from the recorded
    // gesture.
    harness.advance(600);
    EXPECT_EQ(gesture(id), "begin perform:0.166667 end");

    // Keys step over entries that cannot be chosen; a key-stepped menu edits without begin/end.
    menu->getEntry(2)->setIsSeparator(true);
    clearCalls();
    KeyboardEvent down;
    down.virt = VirtualKey::Down;
    menu->onKeyboardEvent(down);
    EXPECT_TRUE(down.consumed);
    // Down from entry 1 passes the separator at 2 and lands on 3; the Up key below makes the same
    // jump back to 1.
    EXPECT_EQ(menu->getCurrentIndex(), 3);
    EXPECT_EQ(gesture(id), "perform:0.5");
    KeyboardEvent up;
    up.virt = VirtualKey::Up;
    menu->onKeyboardEvent(up);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    // A fresh event for each key press, because `consumed` stays set in an event that has been
    // handled.
    KeyboardEvent last;
    last.virt = VirtualKey::Down;
    menu->setValue(6);
    menu->onKeyboardEvent(last);
    EXPECT_TRUE(last.consumed) << "down on the last entry is swallowed";
    EXPECT_EQ(menu->getCurrentIndex(), 6);

    // A wheel tag moves its own parameter and leaves the menu.
    menu->setValue(1);
    menu->setWheelUp(kVolumeTag, 0.75f);
    clearCalls();
    EXPECT_TRUE(harness.wheel(centre, 0, 1).consumed);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    // The tag's value is sent as a single perform without begin and end, and the wheel's own step
    // is suppressed.
    EXPECT_EQ(gesture(idOf(kVolumeTag)), "perform:0.75");
    harness.advance(600);

    // Huge and undefined deltas: one step at most, or nothing.
    menu->setWheelUp(-1, 0.f);
    EXPECT_TRUE(harness.wheel(centre, 0, 1e6).consumed);
    // A delta of a million still moves one entry, from 1 to 2. Entry 2 is still a separator: the
    // wheel stops on it, unlike the keys.
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    // NaN must be dropped before it joins the remembered delta, because any sum with NaN is NaN
    // again.
    EXPECT_FALSE(harness.wheel(centre, 0, std::nan("")).consumed);
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    harness.advance(600);

    // A lambda entry runs once and leaves the value.
    int runs = 0;
    // The lambda holds `runs` by reference, so the entry may be chosen only while this test is
    // still running.
    menu->addEntry(new LambdaMenuItem("Run", [&runs] { ++runs; }));
    clearCalls();
    harness.click(centre);
    ASSERT_NE(harness.openMenu(), nullptr);
    ASSERT_TRUE(harness.chooseMenuItem({"Run"}));
    EXPECT_EQ(runs, 1);
    // The new entry was added at index 7. Choosing it runs its function instead of making it the
    // current entry, so the index stays at 2 and the host hears nothing.
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    EXPECT_EQ(gesture(id), "");
}

// Each gesture is tried under both settings: the one that is switched off must leave the default
// unreached, and the one that is switched on must send it as a complete edit.
TEST_F(ControlsTest, ResetGestureFollowsThePreferenceAndSpareTheRocker)
{
    buildGlobalPage(pageNode()
                        .add(control("VellKnob", 10, 10, "Volume"))
                        .add(control("VellRockerSwitch", 60, 10, "PortaCurve"))
                        .add(control("VellOptionMenu", 110, 10, "SwingDiv").attr("menu-check-style", true)));
    auto* knob = viewAt<VellKnob>(0);
    auto* rocker = viewAt<VellRockerSwitch>(1);
    auto* menu = viewAt<VellOptionMenu>(2);
    ASSERT_TRUE(knob && rocker && menu);
    const vst3::ParamID volume = idOf(kVolumeTag);
    const double volumeDefault = parameterOf(kVolumeTag)->getInfo().defaultNormalizedValue;
    const CPoint knobCentre = harness.centerOf(*knob);

    for (const bool controlClick : {true, false}) {
        SCOPED_TRACE(controlClick ? "Control-click resets" : "double click resets");
        GestureScope scope(controlClick);
        // The start must differ from the default, otherwise the check after the inactive gesture
        // could not tell a reset from no change.
        setNormalized(kVolumeTag, volumeDefault == 0.0 ? 0.5 : 0.0);
        clearCalls();
        // The other gesture does not reset.
        if (controlClick)
            harness.doubleClick(knobCentre);
        else
            harness.click(knobCentre, MouseButton::Left, ModifierKey::Control);
        EXPECT_NE(knob->getValue(), static_cast<float>(volumeDefault));
        if (controlClick)
            harness.click(knobCentre, MouseButton::Left, ModifierKey::Control);
        else
            harness.doubleClick(knobCentre);
        EXPECT_FLOAT_EQ(knob->getValue(), static_cast<float>(volumeDefault));
        // The inactive gesture may have recorded calls of its own as an ordinary click, so only
        // the last three are taken as the reset: begin, perform with the default, end.
        const auto calls = callsFor(volume);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[calls.size() - 3].what, "begin");
        EXPECT_DOUBLE_EQ(calls[calls.size() - 2].value, volumeDefault);
        EXPECT_EQ(calls.back().what, "end");
    }

    // A rocker never resets: the click pushes it as any click does.
    clearCalls();
    // The rocker covers x 60 to 100, so x 65 is left of its centre and pushes it to -1, normalized
    // 0. The release brings it back to 0.5; unlike after a wheel turn, the test does not have to
    // wait for that.
    harness.click({65, 30}, MouseButton::Left, ModifierKey::Control);
    EXPECT_EQ(gesture(idOf(kPortaCurveTag)), "begin perform:0 perform:0.5 end");
    EXPECT_NE(rocker, nullptr);

    // A menu at its default still sends the reset.
    page->addOptionMenuEntries(menu);
    const double menuDefault = parameterOf(kSwingDivTag)->getInfo().defaultNormalizedValue;
    setNormalized(kSwingDivTag, menuDefault);
    // The menu already stands at its default of 0.5. Clearing here means that the calls checked
    // below come from the click and not from setting the value.
    clearCalls();
    harness.click(harness.centerOf(*menu), MouseButton::Left, ModifierKey::Control);
    // Control-click is the active gesture again, since the last GestureScope has ended, and it
    // takes the place of opening the popup.
    EXPECT_EQ(harness.openMenu(), nullptr);
    EXPECT_EQ(gesture(idOf(kSwingDivTag)), "begin perform:0.5 end");
}

// A menu its page fills just before each popup opens on a press; one that stays empty shows nothing.
TEST(VellContextMenu, AMenuItsPageFillsBeforeThePopupOpensOnAPress)
{
    vgui::testing::FrameHarness harness({300., 200.});
    // Refills the menu from `entries` before each popup, so the test can change what the next
    // press shows. Old entries are removed first, or repeated presses would pile up duplicates.
    struct Filler : vgui::IOptionMenuListener
    {
        int entries = 0;
        void onOptionMenuPrePopup(vgui::COptionMenu* menu) override
        {
            menu->removeAllEntry();
            for (int i = 0; i < entries; ++i)
                menu->addEntry("Entry " + std::to_string(i));
        }
    } filler;
    auto* menu = harness.add(new VellOptionMenu(CRect(10, 10, 110, 30), nullptr, -1));
    menu->registerOptionMenuListener(&filler);
    harness.click(harness.centerOf(*menu));
    // Gives a popup that opens with a delay the chance to appear. Without this, the check for no
    // open menu could pass too early.
    harness.advance(1);
    EXPECT_EQ(harness.openMenu(), nullptr) << "still empty after its page had its say";
    filler.entries = 2;
    harness.click(harness.centerOf(*menu));
    harness.advance(1);
    ASSERT_NE(harness.openMenu(), nullptr);
    ASSERT_TRUE(harness.chooseMenuItem({"Entry 1"}));
    // Titles count from 0 like the indexes, so "Entry 1" is the second entry.
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    // `filler` is declared after the harness and so is destroyed before it. Unregistering keeps
    // the menu from holding a pointer to a listener that is gone.
    menu->unregisterOptionMenuListener(&filler);
}

// Follows one menu through its whole life: built with a submenu, checked by tag, opened on the
// frame, drawn and closed by a choice. The drawing comes before the choice because choosing an
// entry closes the menu.
TEST(VellContextMenu, OpensOnAFrameShowsItsSubmenuAndLeavesWhenClosed)
{
    vgui::testing::FrameHarness harness({300., 200.});
    auto* menu = new VellOptionMenu(kPopupStyle | kMultipleCheckStyle);
    int runs = 0;
    menu->addEntry(new LambdaMenuItem("Copy", [&runs] { ++runs; }));
    menu->addEntry(new LambdaMenuItem("Paste", [] {}))->setEnabled(false);
    menu->addSeparator();
    auto* more = new VellOptionMenu();
    more->addEntry("Triangle")->setTag(11);
    more->addEntry("Square")->setTag(12);
    menu->addEntry(more, "Shapes");
    // Gives up the reference from `new`. The entry keeps the submenu alive from here on, which is
    // why `more` can still be used below.
    more->forget();
    menu->addEntry(new LambdaMenuItem("Delete", [] {}));
    // The search goes into submenus: tag 12 belongs to "Square", one level down. Its parent
    // "Shapes" is entry 3 because the separator counts as entry 2.
    EXPECT_TRUE(menu->checkEntryWithTag(12));
    EXPECT_TRUE(menu->getEntry(3)->isChecked()) << "the entry whose submenu holds the tag";
    EXPECT_FALSE(more->getEntry(0)->isChecked());

    int closed = 0;
    // The function passed in is called when the menu closes; counting the calls shows that this
    // happens once.
    ASSERT_TRUE(menu->popup(&harness.frame(), CPoint(20, 20), [&closed](COptionMenu*) { ++closed; }));
    EXPECT_FALSE(menu->popup(&harness.frame(), CPoint(20, 20), {})) << "an attached menu does not open twice";
    auto* popup = harness.openMenu();
    ASSERT_NE(popup, nullptr);
    // The arguments are the level and the entry: level 0 is the menu itself. Moving the mouse onto
    // "Shapes" opens the submenu as a second level without a click.
    const CRect shapes = popup->getItemRect(0, 3);
    harness.mouseMove(shapes.getCenter());
    ASSERT_EQ(popup->getNumLevels(), 2u);
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("vell-context-menu-submenu",
                                               vgui::testing::readImage(*harness.render()), tolerance),
              "");

    // Chosen while the submenu is still open, so both levels have to close together. The entry's
    // function and the close callback each run once.
    ASSERT_TRUE(harness.chooseMenuItem({"Copy"}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(harness.frame().getNbViews(), 0u) << "the menu left the frame when it closed";
}
