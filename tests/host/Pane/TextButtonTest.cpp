/*
 * Drives text labels and buttons by direct calls, with no screen window, and checks their
 * rectangles, formats, tooltips, states and reports. Labels can stand alone with a null window,
 * while buttons that get clicked are made through a fixture that places them in a window and in a
 * listening group. That group records the values the buttons send, in order, so a test can compare
 * a whole click sequence at once. The last test checks that the type registry creates working
 * controls.
 */
#include "host/Pane/Button.h"
#include "host/Pane/Text.h"
#include "host/Pane/Wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pane::Button;
using Pane::Text;

// Collects what controls report to their group.
class Listener : public Pane::Group
{
public:
    // The group covers 400×400, so it encloses the 40×20 buttons the fixture makes.
    explicit Listener(Pane::Wnd* window) : Group(window, CRect(0, 0, 400, 400), 0) {}
    // Keeps only the value, not the sender, so tests with several buttons clear the list before
    // they turn to the next one.
    int OnChildChanged(Pane::Control*, double value) override
    {
        reports.push_back(value);
        return 1;
    }
    std::vector<double> reports;
};

TEST(PaneText, TextRectangleAttributesAndFormatWords)
{
    Text text("Gain", nullptr, CRect(0, 0, 20, 10), 1);
    EXPECT_EQ(text.GetFormat(), static_cast<UINT>(DT_CENTER | DT_END_ELLIPSIS));
    // Takes 3 off the left and right and 2 off the top and bottom of 20×10, leaving (3, 2, 17, 8).
    EXPECT_TRUE(text.SetAttribute("textred", "3,2", 0));
    EXPECT_EQ(text.GetTextRect(), CRect(3, 2, 17, 8));
    // Taking 10 off both sides of a width of 20 would leave no width, so this is refused and the
    // earlier rectangle stays. The next call fails for lack of a second number.
    EXPECT_FALSE(text.SetAttribute("textred", "10,0", 0));
    EXPECT_FALSE(text.SetAttribute("textred", "4", 0));
    EXPECT_EQ(text.GetTextRect(), CRect(3, 2, 17, 8));
    // Grows from the control's own rectangle, not from the current text rectangle, which would
    // have given (2, 1, 18, 9).
    EXPECT_TRUE(text.SetAttribute("textinc", "1,1", 0));
    EXPECT_EQ(text.GetTextRect(), CRect(-1, -1, 21, 11));
    // The numbers are left, top, width and height: 2 + 10 = 12 and 2 + 5 = 7.
    EXPECT_TRUE(text.SetAttribute("textsize", "2,2,10,5", 0));
    EXPECT_EQ(text.GetTextRect(), CRect(2, 2, 12, 7));
    EXPECT_FALSE(text.SetAttribute("textrect", "5,5,5,9", 0));  // no area
    // The text rectangle follows moves and size changes of the control.
    text.SetRect(CRect(10, 10, 40, 30), 0);
    // Each edge moves as far as the same edge of the control: left and top by 10, right and bottom
    // by 20.
    EXPECT_EQ(text.GetTextRect(), CRect(12, 12, 32, 27));

    EXPECT_TRUE(text.SetAttribute("style", "right", 0));
    // "just" takes the same alignment words as "style".
    EXPECT_TRUE(text.SetAttribute("just", "bottom", 0));
    EXPECT_TRUE(text.SetAttribute("style", "singleline", 0));
    EXPECT_TRUE(text.SetAttribute("style", "noendellipsis", 0));
    EXPECT_EQ(text.GetFormat(), static_cast<UINT>(DT_RIGHT | DT_BOTTOM | DT_SINGLELINE));
    EXPECT_TRUE(text.SetAttribute("style", "center", 0));
    EXPECT_TRUE(text.SetAttribute("style", "vcenter", 0));
    EXPECT_TRUE(text.SetAttribute("style", "multiline", 0));
    // A new alignment replaces the earlier one on its axis, and "multiline" removes the
    // single-line flag.
    EXPECT_EQ(text.GetFormat(), static_cast<UINT>(DT_CENTER | DT_VCENTER));
    EXPECT_TRUE(text.SetAttribute("style", "border", 0));
    EXPECT_TRUE(text.HasBorder());
    EXPECT_TRUE(text.SetAttribute("style", "3dborder", 0));
    EXPECT_TRUE(text.Has3dBorder());
    EXPECT_TRUE(text.SetAttribute("bordercolor", "#102030", 0));
    EXPECT_EQ(text.GetBorderColor(), RGB(0x10, 0x20, 0x30));
    // A colour that can't be parsed is refused and leaves the earlier one in place.
    EXPECT_FALSE(text.SetAttribute("bordercolor", "grey", 0));
    EXPECT_EQ(text.GetBorderColor(), RGB(0x10, 0x20, 0x30));
    // Unknown style words fall to the base, which refuses "style"; unknown tooltip styles change nothing.
    EXPECT_FALSE(text.SetAttribute("style", "sideways", 0));
    EXPECT_TRUE(text.SetAttribute("ttstyle", "sideways", 0));
    EXPECT_EQ(text.GetToolTipStyle(), Pane::ToolTipStyle::ExtText);
    EXPECT_TRUE(text.SetAttribute("ttstyle", "textcontrol", 0));
    EXPECT_EQ(text.GetToolTipStyle(), Pane::ToolTipStyle::TextControl);
    EXPECT_TRUE(text.SetAttribute("textcolor", "on", 0));  // other words reach the base
    EXPECT_EQ(text.GetTextColor(), 1u);
}

TEST(PaneText, ToolTipStylesComposeTextAndTip)
{
    Text text("A rather long label that does not fit", nullptr, CRect(0, 0, 40, 12), 1);
    text.SetToolTip("tip");
    std::string tip;
    // exttext: only a text cut by its rectangle, and only inside it.
    EXPECT_TRUE(text.GetToolTipText(CPoint(5, 5), tip));
    EXPECT_EQ(tip, text.GetText());
    EXPECT_FALSE(text.GetToolTipText(CPoint(50, 5), tip));
    Text fits("Hi", nullptr, CRect(0, 0, 200, 12), 2);
    EXPECT_FALSE(fits.GetToolTipText(CPoint(5, 5), tip));
    const std::pair<const char*, const char*> cases[] = {
        {"control", "tip"},
        {"text", "A rather long label that does not fit"},
        {"controltext", "tip A rather long label that does not fit"},
        {"textcontrol", "A rather long label that does not fit tip"},
    };
    // The point (50, 5) lies outside the 40-pixel label, where the default style gave no tip.
    // These four styles answer there all the same.
    for (auto [style, expected] : cases) {
        text.SetAttribute("ttstyle", style, 0);
        EXPECT_TRUE(text.GetToolTipText(CPoint(50, 5), tip)) << style;
        EXPECT_EQ(tip, expected) << style;
    }
    Pane::FreeCaches();
}

// Buttons take the mouse capture: they live in a window (without a screen window here).
class PaneButton : public ::testing::Test
{
protected:
    // The id is the number of controls the window lists at that moment. Joining the group is what
    // brings the button's reports to the listener.
    Button* make(UINT mode, const CRect& rect = CRect(0, 0, 40, 20))
    {
        auto* button = new Button("", &window, rect, static_cast<int>(window.Controls().size()), mode);
        group->AddControl(button);
        return button;
    }
    // Must be declared before the group, whose initializer already passes this window on.
    Pane::Wnd window;
    Listener* group = new Listener(&window);
};

TEST_F(PaneButton, ToggleOfFourStatesCyclesAndSetValuePicksAState)
{
    Button& button = *make(Button::Toggle);
    button.SetStateCount(4, 0);
    for (int i = 0; i < 4; ++i) {
        button.OnButtonDown(Pane::kLeftButton, 0, CPoint(5, 5));
        button.OnButtonUp(Pane::kLeftButton, 0, CPoint(5, 5));
    }
    // A toggle sends its new state index, once per full click, and wraps from 3 back to 0.
    EXPECT_EQ(group->reports, (std::vector<double>{1, 2, 3, 0}));
    EXPECT_TRUE(button.SetValue(1, 0));
    // SetValue takes a fraction of the highest index, so 1 means state 3 of 0 to 3. It returns
    // false when the state stays the same.
    EXPECT_EQ(button.GetButtonState(), 3u);
    EXPECT_FALSE(button.SetValue(1, 0));
    EXPECT_TRUE(button.SetValue(0.5, 0));  // trunc(3 × 0.5)
    EXPECT_EQ(button.GetButtonState(), 1u);
    // Fewer states pull the index down.
    button.SetValue(1, 0);
    // State 3 no longer exists with two states, so the index drops to the last one, 1.
    button.SetStateCount(2, 0);
    EXPECT_EQ(button.GetButtonState(), 1u);
    button.SetStateCount(0, 0);
    // A count of 0 is raised to 1, so there is still a state to show.
    EXPECT_EQ(button.GetStateCount(), 1);
}

TEST_F(PaneButton, RockerRestsInTheCentreAndKickReportsAnAbandonedPress)
{
    Button& rocker = *make(Button::RockerHor);
    EXPECT_EQ(rocker.GetValue(), 0.5);
    EXPECT_EQ(rocker.GetStateCount(), 3);
    rocker.OnButtonDown(Pane::kLeftButton, 0, CPoint(5, 5));
    EXPECT_EQ(rocker.GetValue(), 0);
    rocker.OnButtonUp(Pane::kLeftButton, 0, CPoint(5, 5));
    // The 40-pixel button is split by halves: x = 5 presses the left side for 0 and x = 35 the
    // right side for 1. Either release goes back to 0.5.
    rocker.OnButtonDown(Pane::kLeftButton, 0, CPoint(35, 5));
    rocker.OnButtonUp(Pane::kLeftButton, 0, CPoint(35, 5));
    EXPECT_EQ(group->reports, (std::vector<double>{0, 0.5, 1, 0.5}));

    group->reports.clear();
    Button& kick = *make(Button::Kick);
    kick.OnButtonDown(Pane::kLeftButton, 0, CPoint(5, 5));
    kick.OnButtonUp(Pane::kLeftButton, 0, CPoint(5, 5));
    kick.OnButtonDown(Pane::kLeftButton, 0, CPoint(5, 5));
    kick.OnButtonUp(Pane::kLeftButton, 0, CPoint(100, 100));
    // A kick sends 1 when pressed and 0 when released inside. A release outside, here at (100,
    // 100), sends 2.
    EXPECT_EQ(group->reports, (std::vector<double>{1, 0, 1, 2}));
    // Only the left button presses.
    EXPECT_EQ(kick.OnButtonDown(Pane::kRightButton, 0, CPoint(5, 5)), 0);

    Button& trigger = *make(Button::Trigger);
    group->reports.clear();
    trigger.OnButtonDown(Pane::kLeftButton, 0, CPoint(5, 5));
    trigger.OnButtonUp(Pane::kLeftButton, 0, CPoint(5, 5));
    trigger.OnButtonDown(Pane::kLeftButton, 0, CPoint(5, 5));
    // The three events give two reports, since a trigger says nothing on release.
    EXPECT_EQ(group->reports, (std::vector<double>{0, 0}));  // always reported, never changes
}

TEST_F(PaneButton, ModesFromAttributesFramesAndDescriptions)
{
    Button button("", nullptr, CRect(0, 0, 20, 20), 1003, Button::Kick);
    // With an empty label, the name is built from the type and the id.
    EXPECT_EQ(button.GetName(), "Button #1003");
    EXPECT_EQ(button.GetTypeDescription(), "Type 0 Button");
    EXPECT_TRUE(button.SetAttribute("mode", "togglelr", 0));
    EXPECT_TRUE(button.SetAttribute("mode", "led", 0));
    EXPECT_EQ(button.GetTypeDescription(), "Type 2 Button+LED");
    EXPECT_TRUE(button.SetAttribute("mode", "noled", 0));
    // The LED is a flag on top of the mode: adding and removing it leaves ToggleLR as it was.
    EXPECT_EQ(button.GetMode(), static_cast<UINT>(Button::ToggleLR));
    EXPECT_FALSE(button.SetAttribute("mode", "wobble", 0));
    EXPECT_TRUE(button.SetAttribute("states", "3", 0));
    EXPECT_EQ(button.GetStateCount(), 3);
    EXPECT_FALSE(button.SetAttribute("states", "many", 0));
    EXPECT_TRUE(button.SetAttribute("style", "left", 0));

    // A kick button with a three-row face shows row 2 while disabled.
    auto* strip = new CBitmap;
    strip->CreateBitmap(20, 60);
    // Declared before the button that uses it, so it is destroyed after it.
    Pane::Bitmap face("", strip, true);
    // Three rows in a height of 60 make frames 20 high, so frame 2 starts at y = 40. A negative
    // frame falls back to the origin.
    face.frameRows = 3;
    Button kick("", nullptr, CRect(0, 0, 20, 20), 2, Button::Kick);
    EXPECT_TRUE(kick.SetFaceBitmap(&face, false, 0));
    EXPECT_EQ(kick.GetBgColor(), -1);
    EXPECT_EQ(kick.GetFaceFrameSize(), CSize(20, 20));
    EXPECT_EQ(kick.CurrentFrame(), 0);
    kick.SetEnabled(false, 0);
    EXPECT_EQ(kick.CurrentFrame(), 2);
    EXPECT_EQ(Pane::GetFrameOrigin(&face, 2), CPoint(0, 40));
    EXPECT_EQ(Pane::GetFrameOrigin(&face, -1), CPoint(0, 0));
    EXPECT_FALSE(kick.SetFaceBitmap(nullptr, true, 0));
    // Transparent values beyond colours set the face's alpha instead.
    kick.SetFaceBitmap(&face, false, 0);
    // The value is above the largest colour, 0xFFFFFF. What remains after 0x1000000 is the alpha
    // level, 0x180, and the transparent colour becomes -1, meaning none.
    kick.SetTransparentColor(0x1000180, 0);
    EXPECT_EQ(face.transparentColor, -1);
    EXPECT_EQ(face.alphaLevel, 0x180);
    kick.SetTransparentColor(0xFF00FF, 0);
    EXPECT_EQ(face.transparentColor, 0xFF00FF);
}

TEST(PaneTypeRegistry, BuiltInKindsMakeTheirControls)
{
    std::vector<std::string> names;
    for (auto& entry : Pane::ControlTypeReg::Entries())
        names.push_back(entry.first);
    // Has to stop the test if it fails, because the next check reads ten entries. Kinds registered
    // after the tenth are allowed, but the order of the first ten counts.
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 10),
              (std::vector<std::string>{"control", "group", "button", "optmenu", "text", "btext", "updown",
                                        "valuebox", "spline", "sspline"}));
    // Made without a window to belong to, so the test owns the control and must delete it.
    std::unique_ptr<Pane::Control> button(
        Pane::ControlTypeReg::Find("button")->Create(nullptr, CRect(0, 0, 9, 9), 4));
    EXPECT_EQ(button->GetTypeDescription(), "Type 0 Button");
    std::unique_ptr<Pane::Control> label(
        Pane::ControlTypeReg::Find("btext")->Create(nullptr, CRect(0, 0, 9, 9), 5));
    EXPECT_STREQ(label->GetTypeName(), "BText");
    // The cast relies on "btext" making a kind of Text. Its border is on from the start, without
    // any style word.
    EXPECT_TRUE(static_cast<Pane::Text*>(label.get())->HasBorder());
    EXPECT_EQ(label->GetText(), "");
}

}  // namespace
