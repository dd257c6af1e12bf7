// Controls through an offscreen frame: values, edits, default-value hooks, the wheel, knobs,
// sliders, switches, buttons and displays.
#include "DrawTestSupport.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CRockerSwitch.h"
#include "sdk/gui/controls/CSlider.h"
#include "sdk/gui/controls/CSwitch.h"
#include "sdk/gui/controls/CTextButton.h"
#include "sdk/gui/testing/ControlArtwork.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"

#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

using Log = std::vector<std::string>;

// Logs what controls tell their listener and what the frame tells its editor.
struct Recorder : IControlListener, VSTGUIEditorInterface
{
    // Listener and editor calls share one log, so tests can check their order against each other
    // as well as their number.
    Log log;
    // Read through getKnobMode, so a test can switch the mode between drags without a new frame.
    int32_t knobMode = kCircularMode;
    // 0 lets the control go on with its own handling of the click; the default-value test sets 1
    // to claim the click for the listener.
    int32_t modifierAnswer = 0;

    // std::to_string writes six decimals, so expected entries read like "value 0.400000".
    void valueChanged(CControl* c) override { log.push_back("value " + std::to_string(c->getValue())); }
    int32_t controlModifierClicked(CControl*, CButtonState) override
    {
        log.push_back("modifier");
        return modifierAnswer;
    }
    void controlBeginEdit(CControl*) override { log.push_back("begin"); }
    void controlEndEdit(CControl*) override { log.push_back("end"); }
    void controlTagWillChange(CControl* c) override
    {
        log.push_back("tag will " + std::to_string(c->getTag()));
    }
    void controlTagDidChange(CControl* c) override
    {
        log.push_back("tag did " + std::to_string(c->getTag()));
    }
    int32_t getKnobMode() const override { return knobMode; }
    void beginEdit(int32_t tag) override { log.push_back("editor begin " + std::to_string(tag)); }
    void endEdit(int32_t tag) override { log.push_back("editor end " + std::to_string(tag)); }

    int count(const std::string& entry) const
    {
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }
};

struct ControlsTest : ::testing::Test
{
    // Declared before the harness because the harness takes its address. Members are destroyed in
    // reverse order, so the recorder also outlives the frame and the controls that point to it.
    Recorder recorder;
    FrameHarness h{{400, 300}, 1., &recorder};
};

}  // namespace

TEST_F(ControlsTest, A100PixelDragTurnsALinearKnobInOneEdit)
{
    const struct
    {
        const char* name;
        int32_t editorMode;
        Modifiers mods;
        // 100 pixels upwards add half the range: 0.25 + 0.5 = 0.75. With Shift the step is divided
        // by the zoom factor 1.5, giving 0.25 + 0.333 = 0.583.
        float expected;
    } cases[] = {
        {"linear mode", kLinearMode, {}, 0.75f},
        {"Alt makes a circular editor linear", kCircularMode, ModifierKey::Alt, 0.75f},
        {"Shift drags finer by the zoom factor", kLinearMode, ModifierKey::Shift, 0.25f + 0.5f / 1.5f},
    };
    for (const auto& c : cases) {
        recorder.log.clear();
        recorder.knobMode = c.editorMode;
        auto* knob = h.add(new CKnob({100, 100, 140, 140}, &recorder, 7));
        knob->setValue(0.25f);
        // Y grows downwards, so a negative offset drags up and raises the value. The ten moves
        // must still make up a single edit.
        h.drag(FrameHarness::centerOf(*knob), FrameHarness::centerOf(*knob) + CPoint(0, -100), 10,
               MouseButton::Left, c.mods);
        // A press with a modifier key can first ask the listener. That entry is dropped so that
        // the checks on the first and last entries hold for each case alike.
        std::erase(recorder.log, "modifier");
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-4) << c.name;
        EXPECT_EQ(recorder.count("begin"), 1) << c.name;
        EXPECT_EQ(recorder.count("end"), 1) << c.name;
        EXPECT_EQ(recorder.log.front(), "editor begin 7") << c.name;
        EXPECT_EQ(recorder.log.back(), "editor end 7") << c.name;
        // The final value must be reported once: a repeated report on release would count as 2.
        EXPECT_EQ(recorder.count("value " + std::to_string(knob->getValue())), 1) << c.name;
        // The next case puts its knob in the same place, so this one has to go or the two would
        // overlap under the mouse.
        h.frame().removeView(knob);
    }
}

TEST_F(ControlsTest, CircularKnobsFollowTheAngleAroundTheCentre)
{
    // The centre is (150, 150), and the recorder's default mode is circular, so a click sets the
    // value from its angle.
    auto* knob = h.add(new CKnob({100, 100, 200, 200}, &recorder));
    // 135° is 0, 270° through the top to 45° is 1; the gap at the bottom goes to the nearer end.
    const struct
    {
        CPoint at;
        // Angles run clockwise from the right, and the value is (angle - 135) / 270. The left edge
        // at 180° gives 45 / 270; the right edge counts as 360° and gives 225 / 270. The last two
        // points lie in the bottom gap, just left and right of its middle, and snap to 0 and 1.
        float value;
    } table[] = {
        {{150, 101}, 0.5f}, {{100, 150}, 45.f / 270.f}, {{199, 150}, 225.f / 270.f},
        {{140, 199}, 0.f},  {{160, 199}, 1.f},
    };
    for (const auto& row : table) {
        h.click(row.at);
        EXPECT_NEAR(knob->getValue(), row.value, 0.01) << row.at.x << "," << row.at.y;
    }
    CPoint tip;
    knob->setValue(0.5f);
    knob->setInsetValue(10);
    // The reverse direction: 0.5 points straight up, and the inset shortens the radius from 50 to
    // 40, so the tip is at y = 150 - 40 = 110.
    knob->valueToPoint(tip);
    EXPECT_NEAR(tip.x, 150, 1e-9);
    EXPECT_NEAR(tip.y, 110, 1e-9);
}

TEST_F(ControlsTest, ValuesKeepTheirRangeOnlyWhenBounced)
{
    auto* control = h.add(new CControl({0, 0, 10, 10}));
    control->setMin(0);
    control->setMax(100);
    control->setValue(2.5f);
    EXPECT_EQ(control->getValue(), 2.5f);
    EXPECT_FLOAT_EQ(control->getValueNormalized(), 0.025f);
    control->setValue(150.f);
    EXPECT_EQ(control->getValue(), 150.f) << "setValue keeps what the range does not hold";
    // The normalized value is limited to 0..1 even while the plain value lies at 150, outside the
    // range.
    EXPECT_EQ(control->getValueNormalized(), 1.f);
    control->bounceValue();
    EXPECT_EQ(control->getValue(), 100.f);
    // Setting through the normalized value does limit it, unlike setValue, so -3 ends at the
    // minimum.
    control->setValueNormalized(-3.f);
    EXPECT_EQ(control->getValue(), 0.f);

    // Dirty while the value differs from the one last drawn.
    control->setDirty(false);
    // Clearing the flag takes the current value, here 0, as the last drawn one; later comparisons
    // are made against that.
    EXPECT_FALSE(control->isDirty());
    control->setValue(40.f);
    EXPECT_TRUE(control->isDirty());
    // The old value stays at 0 until the flag is cleared again; setting a value does not move it.
    EXPECT_EQ(control->getOldValue(), 0.f);
    control->setDirty(false);
    EXPECT_EQ(control->getOldValue(), 40.f);
    EXPECT_FALSE(control->isDirty());

    // The tag can change at run time; listeners hear it.
    control->setListener(&recorder);
    control->setTag(12);
    // The first call comes while the control still has its old tag, -1 when none was given, and
    // the second once the new tag is in place.
    EXPECT_EQ(recorder.log, (Log{"tag will -1", "tag did 12"}));

    // Edits nest: one begin and one end reach the listener.
    recorder.log.clear();
    // The second begin and the first end only change the nesting depth. The third endEdit finds no
    // open edit and must be ignored, neither logged nor counted below zero.
    control->beginEdit();
    control->beginEdit();
    control->endEdit();
    EXPECT_TRUE(control->isEditing());
    control->endEdit();
    control->endEdit();
    // The editor's pair encloses the listener's, so the editor hears of the edit first and of its
    // end last.
    EXPECT_EQ(recorder.log, (Log{"editor begin 12", "begin", "end", "editor end 12"}));
}

TEST_F(ControlsTest, DefaultValueHooksRestoreTheDefault)
{
    auto* knob = h.add(new CKnob({10, 10, 50, 50}, &recorder, 3));
    knob->setDefaultValue(0.4f);
    const CPoint at = FrameHarness::centerOf(*knob);

    knob->setValue(0.9f);
    h.doubleClick(at);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f) << "double click";

    knob->setValue(0.9f);
    // Cleared after the double click, which made entries of its own, so that the whole log can be
    // compared below.
    recorder.log.clear();
    h.click(at, MouseButton::Left, ModifierKey::Control);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f) << "Control click";
    // The listener is asked before anything changes. Restoring the default is then a complete edit
    // with its own begin, value and end.
    EXPECT_EQ(recorder.log,
              (Log{"modifier", "editor begin 3", "begin", "value 0.400000", "end", "editor end 3"}));

    // A listener that takes modifier clicks keeps the value.
    knob->setValue(0.9f);
    // A non-zero answer means the listener has dealt with the click, so the default is not
    // restored.
    recorder.modifierAnswer = 1;
    h.click(at, MouseButton::Left, ModifierKey::Control);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.9f);
    // Back to 0, or the clicks below would stop at the listener before the default-value check
    // mattered.
    recorder.modifierAnswer = 0;

    // The check can be replaced for the whole process.
    CControl::setCheckDefaultValueFunc([](CControl*, CButtonState buttons) {
        // The modifiers are compared for equality, so Alt together with another modifier key does
        // not match.
        return buttons.isLeftButton() && buttons.getModifierState() == kAlt;
    });
    h.click(at, MouseButton::Left, ModifierKey::Control);
    EXPECT_NE(knob->getValue(), 0.4f) << "Control no longer resets";
    h.click(at, MouseButton::Left, ModifierKey::Alt);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f);
    // The function is shared by the whole process, so leaving it set would change later tests. An
    // empty function brings the built-in check back.
    CControl::setCheckDefaultValueFunc({});
    knob->setValue(0.9f);
    h.click(at, MouseButton::Left, ModifierKey::Control);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f) << "the built-in check is back";
}

TEST_F(ControlsTest, WheelStepsEditOnceUntilTheWheelRests)
{
    auto* slider = h.add(new CHorizontalSlider({10, 10, 110, 30}, &recorder, 5));
    slider->setValue(0.5f);
    slider->setWheelInc(0.1f);
    h.wheel({50, 20}, 0, 1);
    // 300 ms is less than the 500 ms rest that ends a wheel edit, so the next step joins the open
    // edit.
    h.advance(300);
    h.wheel({50, 20}, 0, 1);
    h.wheel({50, 20}, 0, -1, ModifierKey::Shift);
    // Two steps of 0.1 up and one Shift step down at a tenth of that: 0.5 + 0.2 - 0.01 = 0.69.
    EXPECT_NEAR(slider->getValue(), 0.69f, 1e-5);
    EXPECT_EQ(recorder.count("begin"), 1);
    EXPECT_EQ(recorder.count("end"), 0);
    // The rest is counted from the last step: the edit is still open after 499 ms and closes at
    // 500.
    h.advance(499);
    EXPECT_EQ(recorder.count("end"), 0);
    h.advance(1);
    EXPECT_EQ(recorder.count("end"), 1);
    EXPECT_EQ(recorder.log.back(), "editor end 5");
}

TEST_F(ControlsTest, SlidersTakeTheHandleOrJumpToThePress)
{
    auto handle = ControlArtwork::sliderHandle({20, 10});
    // Track 100 high, handle 10: 90 pixels of travel, value 0 at the bottom.
    auto* slider = h.add(new CVerticalSlider({50, 50, 70, 150}, &recorder, 1, handle));
    slider->setValue(0.f);
    // At value 0 the handle sits on the bottom of the track, with its top at 150 - 10 = 140.
    EXPECT_EQ(slider->getHandleRect(), CRect(50, 140, 70, 150));
    // Taken at its centre and moved up 45 pixels: half way.
    h.drag({60, 145}, {60, 100});
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-5);
    // A press above the handle brings its centre there.
    h.click({60, 55});
    // The centre at y = 55 puts the handle's top at 50, the upper end of its travel, hence 1.
    EXPECT_NEAR(slider->getValue(), 1.f, 1e-5);
    // Shift moves ten times finer.
    h.drag({60, 55}, {60, 100}, 4, MouseButton::Left, ModifierKey::Shift);
    // The press at y = 55 lands on the centre of the handle, so nothing jumps first. The 45 pixels
    // then count against 90 * 10 = 900 and take 0.05 off, leaving 0.95.
    EXPECT_NEAR(slider->getValue(), 1.f - 45.f / 900.f, 1e-5);
    // Two drags and one click make three edits, each closed on release.
    EXPECT_EQ(recorder.count("begin"), 3);
    EXPECT_EQ(recorder.count("end"), 3);
}

TEST_F(ControlsTest, SliderHandleRunsWithinItsRangeUntilTheViewIsResized)
{
    auto handle = ControlArtwork::sliderHandle({20, 10});
    // A view 300 high whose handle runs over pixels 20 to 120, 5 in from each end: 80 of travel.
    auto* slider =
        h.add(new CVerticalSlider({50, 50, 70, 350}, &recorder, 1, 20, 120, handle, nullptr, {0, 5}));
    EXPECT_EQ(slider->getHandleRangeMin(), 20.);
    EXPECT_EQ(slider->getHandleRangeMax(), 120.);
    slider->setValue(0.f);
    // The range is relative to the view. At value 0 the handle's top is 50 + 120 - 5 - 10 = 155,
    // and at value 1 it is 50 + 20 + 5 = 75, which is the 80 pixels of travel.
    EXPECT_EQ(slider->getHandleRect(), CRect(50, 155, 70, 165));
    slider->setValue(1.f);
    EXPECT_EQ(slider->getHandleRect(), CRect(50, 75, 70, 85));
    // Taken at its centre and moved down 40 pixels: half way; a press past the range's end stops there.
    h.drag({60, 80}, {60, 120});
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-5);
    h.click({60, 300});
    // y = 300 lies inside the view but far below the range, so the value is limited to the lower
    // end.
    EXPECT_FLOAT_EQ(slider->getValue(), 0.f);

    // A new size (as a description gives it) makes the range the whole height.
    slider->setViewSize({50, 50, 70, 250});
    EXPECT_EQ(slider->getHandleRangeMin(), 0.);
    EXPECT_EQ(slider->getHandleRangeMax(), 200.);
    // The inset of 5 survives the resize though the range does not: 50 + 200 - 5 - 10 = 235.
    EXPECT_EQ(slider->getHandleRect(), CRect(50, 235, 70, 245));
    // So does a turn to the other orientation.
    slider->setHandleRange(0, 50);
    // The range was narrowed to 0..50 just before, so the 20 seen afterwards, the view's width,
    // must come from the change of style.
    slider->setStyle(CSlider::kHorizontal | CSlider::kLeft);
    EXPECT_EQ(slider->getHandleRangeMax(), 20.);
    // A range shorter than the handle leaves it at the start.
    auto* empty =
        h.add(new CSlider({0, 0, 20, 100}, &recorder, 2, 0, 0, nullptr, nullptr, {}, CSlider::kVertical));
    // A range from 0 to 0 has no travel, so even the full value leaves the handle at the view's
    // top.
    empty->setValue(1.f);
    EXPECT_EQ(empty->getHandleRect().top, 0.);
}

TEST_F(ControlsTest, SwitchesPickThePositionUnderTheMouse)
{
    auto* vertical = h.add(
        new CVerticalSwitch({0, 0, 30, 40}, &recorder, 1, ControlArtwork::switchPositions({30, 40}, 4)));
    // The constructor is given no count, so the 4 is worked out from the bitmap.
    EXPECT_EQ(vertical->getPositionCount(), 4);
    h.click({15, 25});
    // Each position is 40 / 4 = 10 high, so y = 25 falls in position 2. The value is the position
    // divided by the last index, 2 / 3.
    EXPECT_FLOAT_EQ(vertical->getValue(), 2.f / 3.f);
    EXPECT_EQ(vertical->getPosition(), 2);
    // A drag follows the mouse from position to position, here from 0 to the last one at y = 39.
    h.drag({15, 5}, {15, 39});
    EXPECT_FLOAT_EQ(vertical->getValue(), 1.f);

    auto* horizontal = h.add(
        new CHorizontalSwitch({100, 0, 160, 20}, &recorder, 2, ControlArtwork::switchPositions({60, 20}, 3)));
    h.click({105, 10});
    EXPECT_FLOAT_EQ(horizontal->getValue(), 0.f);
    h.click({155, 10});
    // Positions are 60 / 3 = 20 wide. x = 155 lies 55 into the view, which is position 2, the
    // last.
    EXPECT_FLOAT_EQ(horizontal->getValue(), 1.f);

    // The height of one image wins over the count of sub-pixmaps.
    horizontal->setNumSubPixmaps(5);
    EXPECT_EQ(horizontal->getPositionCount(), 3);
    horizontal->setHeightOfOneImage(0);
    // A height of 0 counts as unset, which lets the number of sub-pixmaps take over.
    EXPECT_EQ(horizontal->getPositionCount(), 5);
}

TEST_F(ControlsTest, ButtonsToggleOrKick)
{
    auto* onOff = h.add(new COnOffButton({0, 0, 20, 20}, &recorder, 1, ControlArtwork::twoStates({20, 20})));
    h.click({10, 10});
    EXPECT_EQ(onOff->getValue(), 1.f);
    h.click({10, 10});
    EXPECT_EQ(onOff->getValue(), 0.f);

    auto* kick = h.add(new CKickButton({50, 0, 70, 20}, &recorder, 2, ControlArtwork::twoStates({20, 20})));
    // Drops the entries of the on/off button, as the kick button's complete log is compared below.
    recorder.log.clear();
    h.mouseDown({60, 10});
    EXPECT_EQ(kick->getValue(), 1.f);
    // x = 90 is past the right edge at 70. The button lets go while the mouse is outside and is
    // pressed again when it returns, without closing the edit.
    h.mouseMove({90, 10});
    EXPECT_EQ(kick->getValue(), 0.f) << "off the button";
    h.mouseMove({60, 10});
    h.mouseUp({60, 10});
    EXPECT_EQ(kick->getValue(), 0.f);
    // Four value changes inside a single begin and end: press, leave, return and release.
    EXPECT_EQ(recorder.log, (Log{"editor begin 2", "begin", "value 1.000000", "value 0.000000",
                                 "value 1.000000", "value 0.000000", "end", "editor end 2"}));

    auto* text = h.add(new CTextButton({100, 0, 160, 20}, &recorder, 3, "Go", CTextButton::kOnOffStyle));
    h.click({130, 10});
    EXPECT_EQ(text->getValue(), 1.f);
    // A toggle takes effect on release over the button, so letting go at x = 300 leaves the value
    // as it was.
    h.drag({130, 10}, {300, 10});
    EXPECT_EQ(text->getValue(), 1.f) << "released off the button";

    auto* check = h.add(new CCheckBox({200, 0, 300, 20}, &recorder, 4, "Sync"));
    h.click({205, 10});
    EXPECT_TRUE(check->isChecked());
}

TEST_F(ControlsTest, RockerSpringsBackToTheMiddle)
{
    auto* rocker =
        h.add(new CRockerSwitch({10, 10, 70, 30}, &recorder, 9, ControlArtwork::rocker({60, 20}, false)));
    EXPECT_EQ(rocker->getValue(), 0.f);
    h.mouseDown({20, 20});
    // The rocker runs from -1 to 1 around a resting 0. x = 20 is left of the middle at 40, so the
    // press gives -1.
    EXPECT_EQ(rocker->getValue(), -1.f);
    h.mouseUp({20, 20});
    EXPECT_EQ(rocker->getValue(), 0.f);

    recorder.log.clear();
    h.wheel({40, 20}, 0, 1);
    EXPECT_EQ(rocker->getValue(), 1.f);
    h.advance(150);
    // The second step at 150 ms starts the wait again, so the rocker returns at 350 ms and not at
    // 200.
    h.wheel({40, 20}, 0, 1);
    h.advance(199);
    EXPECT_EQ(rocker->getValue(), 1.f) << "each step waits 200 ms again";
    h.advance(1);
    EXPECT_EQ(rocker->getValue(), 0.f);
    // The second step would set 1 again, which is no change, so the log has one entry for it and
    // both steps share an edit.
    EXPECT_EQ(recorder.log,
              (Log{"editor begin 9", "begin", "value 1.000000", "value 0.000000", "end", "editor end 9"}));

    // Arrow keys push while held, when the rocker has the focus.
    h.frame().setFocusView(rocker);
    h.keyDown(VirtualKey::Down);
    EXPECT_EQ(rocker->getValue(), -1.f);
    h.keyUp(VirtualKey::Down);
    EXPECT_EQ(rocker->getValue(), 0.f);
}

TEST_F(ControlsTest, AControlLeavingMidDragClosesItsEdit)
{
    recorder.knobMode = kLinearMode;
    auto* knob = h.add(new CKnob({10, 10, 50, 50}, &recorder, 4));
    h.mouseDown({30, 30});
    h.mouseMove({30, 20});
    // Removal has to close the open edit, since the release that normally does so can no longer
    // reach the knob. The pointer isn't used after this.
    h.frame().removeView(knob);
    // The late release must not produce a second end, which the counts below would show.
    h.mouseUp({30, 20});
    EXPECT_EQ(recorder.count("begin"), 1);
    EXPECT_EQ(recorder.count("end"), 1);
}

TEST_F(ControlsTest, DisplaysPlaceTheirTextByAlignmentAndInset)
{
    // Text widths depend on the installed font, so the expected positions are measured with it
    // instead of being written as numbers.
    auto font = kNormalFont->getPlatformFont();
    const struct
    {
        CHoriTxtAlign align;
        CCoord x;  // expected left edge of the text
    } table[] = {
        {kLeftText, 10 + 6},
        {kCenterText, 10 + (100 - font->getStringWidth("0.50")) / 2},
        {kRightText, 110 - 6 - font->getStringWidth("0.50")},
    };
    for (const auto& row : table) {
        // A fresh frame for each alignment holds a single display, so the one text record must be
        // its own. The recorder below hides the fixture's of the same name.
        FrameHarness frame({200, 100});
        auto* display = frame.add(new CParamDisplay({10, 10, 110, 30}));
        display->setValue(0.5f);
        display->setTextInset({6, 2});
        display->setHoriAlign(row.align);
        RecordingDrawContext recorder(CRect(0, 0, 200, 100));
        frame.platform().paintPending(recorder);
        auto texts = recorder.recordsOf(DrawRecord::Op::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "0.50");
        EXPECT_NEAR(texts[0].points[0].x, row.x, 1e-6);
        // The view from 10, 10 to 110, 30 shrinks by 6 at the left and right and by 2 at the top
        // and bottom.
        EXPECT_EQ(texts[0].clip, CRect(16, 12, 104, 28)) << "clipped to the inset rectangle";
    }

    // Style bits: no text, no frame, no drawing at all; a value-to-string function.
    FrameHarness frame({200, 100});
    auto* display = frame.add(new CParamDisplay({10, 10, 110, 30}));
    // Returning true makes the display use the text. 0.25 is exact as a float, so cutting 0.25 *
    // 100 to an integer gives 25 and not 24.
    display->setValueToStringFunction2([](float v, std::string& text, CParamDisplay*) {
        text = std::to_string(static_cast<int>(v * 100)) + " %";
        return true;
    });
    display->setValue(0.25f);
    // Marks the whole frame invalid first, because painting covers just what is pending and a
    // second call could otherwise record nothing.
    auto paint = [&] {
        frame.frame().invalid();
        RecordingDrawContext recorder(CRect(0, 0, 200, 100));
        frame.platform().paintPending(recorder);
        return recorder;
    };
    auto all = paint();
    EXPECT_EQ(all.recordsOf(DrawRecord::Op::Text).at(0).text, "25 %");
    EXPECT_EQ(all.recordsOf(DrawRecord::Op::Rect).size(), 2u) << "background and frame";
    display->setStyle(kNoTextStyle | kNoFrame);
    auto bare = paint();
    EXPECT_TRUE(bare.recordsOf(DrawRecord::Op::Text).empty());
    // The rectangle that remains is the background, as the frame is switched off by its style bit.
    EXPECT_EQ(bare.recordsOf(DrawRecord::Op::Rect).size(), 1u);
    display->setTransparency(true);
    // The style still leaves out the frame, so with the background gone too no rectangle may
    // remain.
    EXPECT_TRUE(paint().recordsOf(DrawRecord::Op::Rect).empty())
        << "a transparent display fills no background";
    // Made opaque again, so that the missing background below can be put down to kNoDrawStyle
    // alone.
    display->setTransparency(false);
    display->setStyle(kNoDrawStyle);
    EXPECT_TRUE(paint().recordsOf(DrawRecord::Op::Rect).empty());
}

TEST_F(ControlsTest, LabelsTruncateTheirTextAtTheTail)
{
    auto* label = h.add(new CTextLabel({10, 10, 70, 30}, "Oscillator Sync Amount"));
    label->setStyle(kNoFrame);
    label->setTextTruncateMode(kTruncateTail);
    RecordingDrawContext recorder(CRect(0, 0, 400, 300));
    h.platform().paintPending(recorder);
    auto texts = recorder.recordsOf(DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.substr(0, 4), "Osci");
    EXPECT_EQ(texts[0].text.substr(texts[0].text.size() - 3), "...");
    // The shortened text must fit the label's 60 points with the dots included. Where it is cut
    // depends on the font, so just its start and end are compared.
    EXPECT_LE(kNormalFont->getPlatformFont()->getStringWidth(texts[0].text), 60.);
}

TEST_F(ControlsTest, APageOfControlsRendersAsTheGoldenImage)
{
    // The page has its own frame, and its controls are given no listener, so the picture depends
    // on nothing but the values set here.
    FrameHarness page({360, 200});
    auto* panel = page.add(new CViewContainer({0, 0, 360, 200}));
    panel->setBackgroundColor({32, 35, 41, 255});
    auto strip = ControlArtwork::knobStrip(40, 61);

    auto* drawn = new CKnob({20, 20, 70, 70});
    drawn->setDrawStyle(CKnob::kCoronaDrawing);
    drawn->setCoronaColor(ControlArtwork::kAccent);
    drawn->setHandleLineWidth(2.5);
    drawn->setCoronaInset(2);
    drawn->setInsetValue(8);
    drawn->setValue(0.7f);
    panel->addView(drawn);
    // The 40 is the height of one frame in the strip made above.
    auto* filmStrip = new CAnimKnob({90, 25, 130, 65}, nullptr, -1, strip, 40);
    filmStrip->setValue(0.35f);
    panel->addView(filmStrip);
    auto* vertical =
        new CVerticalSlider({150, 15, 170, 115}, nullptr, -1, ControlArtwork::sliderHandle({20, 10}),
                            ControlArtwork::sliderTrack({20, 100}, true));
    vertical->setValue(0.6f);
    panel->addView(vertical);
    auto* horizontal = new CHorizontalSlider({20, 90, 130, 106});
    horizontal->setValue(0.3f);
    panel->addView(horizontal);
    auto* on = new COnOffButton({190, 20, 214, 44}, nullptr, -1, ControlArtwork::twoStates({24, 24}));
    on->setValue(1.f);
    panel->addView(on);
    // Left at its initial value, so that the page shows the button's other state next to the one
    // switched on.
    panel->addView(new COnOffButton({222, 20, 246, 44}, nullptr, -1, ControlArtwork::twoStates({24, 24})));
    auto* positions =
        new CVerticalSwitch({260, 15, 284, 75}, nullptr, -1, ControlArtwork::switchPositions({24, 60}, 3));
    // With three positions 0.5 is the middle one: 0.5 * 2 = 1.
    positions->setValue(0.5f);
    panel->addView(positions);
    panel->addView(
        new CRockerSwitch({190, 60, 246, 80}, nullptr, -1, ControlArtwork::rocker({56, 20}, false)));
    auto* display = new CParamDisplay({20, 130, 110, 150});
    display->setBackColor({20, 22, 26, 255});
    display->setFrameColor(ControlArtwork::kEdge);
    display->setValue(0.42f);
    panel->addView(display);
    auto* label = new CTextLabel({130, 130, 230, 150}, "Wavetable position and more");
    label->setTextTruncateMode(kTruncateTail);
    label->setStyle(kNoFrame);
    // A fully transparent background lets the panel's colour show behind the text.
    label->setBackColor({0, 0, 0, 0});
    label->setHoriAlign(kLeftText);
    panel->addView(label);
    auto* button = new CTextButton({250, 125, 340, 150}, nullptr, -1, "Randomize");
    panel->addView(button);
    auto* check = new CCheckBox({250, 160, 340, 180}, nullptr, -1, "Legato");
    check->setValue(1.f);
    panel->addView(check);

    auto image = readImage(*page.render());
    ImageTolerance tolerance;
    // On 360 × 200 pixels a share of 0.01 lets 720 of them exceed the threshold.
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    const std::string report = compareWithGolden("controls-page", image, tolerance);
    // The comparison returns an empty report when the images agree; otherwise its text becomes the
    // failure message.
    EXPECT_TRUE(report.empty()) << report;
}
