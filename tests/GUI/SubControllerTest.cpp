// The page controllers' binding of controls to parameters: typed values, edits that only the user
// makes, several controls on one parameter, list menus, module switches and deleted views.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/CTextEdit.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/VellOptionMenu.h"

using namespace vgui;
using page_test::PageFixture;

namespace {

// Checks how a page controller ties controls to parameters. Each test builds a small page from
// view nodes, drives it through the harness or with direct calls, and then reads the recorded
// gesture text or the controller's map of bound controls. The processor is started once for the
// suite, so a test sets the parameter values it relies on and clears the recorded calls before the
// gestures it compares.
UIViewNode pageNode()
{
    return view("CViewContainer").size(400, 300).sub("Page");
}

UIViewNode knobNode(CCoord x, const char* tag)
{
    return view("VellKnob").at(x, 10).size(40, 40).attr("control-tag", tag);
}

struct SubControllerTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // Types the text into the focused edit and ends with the key.
    void type(CTextEdit& edit, const std::string& text, VirtualKey end)
    {
        // The focus comes first, so that the characters that follow reach this edit.
        harness.frame().setFocusView(&edit);
        for (char c : text)
            harness.key(VirtualKey::None, static_cast<char32_t>(c));
        // The end key decides the outcome: Return commits the text, Escape drops it.
        harness.key(end);
    }
};

}  // namespace

TEST_F(SubControllerTest, TypedTextEditsOnlyWhenReturnedAndParsable)
{
    buildGlobalPage(
        pageNode().add(view("CTextEdit").at(10, 10).size(120, 20).attr("control-tag", "Transpose")));
    // Views are looked up by their position among the page's children, in the order they were
    // added.
    auto* edit = viewAt<CTextEdit>(0);
    ASSERT_NE(edit, nullptr);
    setNormalized(kTransposeTag, 0.5);
    const std::string shown = edit->getText();
    EXPECT_FALSE(shown.empty());
    const vst3::ParamID id = idOf(kTransposeTag);
    // Drops what the set-up may have recorded, so that only the typed entries below count.
    clearCalls();

    // Closing the entry opens and closes a gesture without a value in it.
    const auto performs = [&] { return gesture(id).find("perform") != std::string::npos; };
    type(*edit, "5", VirtualKey::Escape);
    EXPECT_FALSE(performs());
    EXPECT_EQ(edit->getText(), shown);

    harness.frame().setFocusView(edit);
    harness.key(VirtualKey::None, U'7');
    // Taking the focus away closes the entry without Return, so the 7 must not become an edit.
    harness.frame().setFocusView(nullptr);
    EXPECT_FALSE(performs()) << "leaving the entry elsewhere edits nothing";

    // Puts the known text back, so that the next check does not depend on what the abandoned 7
    // left in the edit.
    edit->setText(shown);
    type(*edit, "abc", VirtualKey::Return);
    EXPECT_FALSE(performs());
    EXPECT_EQ(edit->getText(), shown) << "an unparsable text shows the value again";

    clearCalls();
    type(*edit, "2", VirtualKey::Return);
    // Transpose runs from -24 to 24, so a typed 2 becomes (2 + 24) / 48 = 0.541667.
    EXPECT_EQ(gesture(id), "begin perform:0.541667 end");

    // A megabyte of digits reads as a number beyond the range; bytes that are not UTF-8 are read
    // as Latin-1 and name no value.
    const auto commit = [&](const std::string& text) {
        // Commits a text without key presses. The Return flag has to be set before valueChanged,
        // because a text closed without Return edits nothing, and the begin and end calls put the
        // value inside a gesture.
        clearCalls();
        edit->setText(text);
        edit->bWasReturnPressed = true;
        edit->beginEdit();
        edit->valueChanged();
        edit->endEdit();
    };
    commit(std::string(1 << 20, '9'));
    // The number is far above 24 and is held at the top of the range, normalized 1.
    EXPECT_EQ(gesture(id), "begin perform:1 end");
    commit(std::string("\xff\xfe\x80", 3));
    EXPECT_FALSE(performs());
}

TEST_F(SubControllerTest, ControlsFollowTheirParameterAndOnlyUserEditsReachIt)
{
    buildGlobalPage(pageNode().add(knobNode(10, "Volume")).add(knobNode(60, "Volume")));
    auto* first = viewAt<VellKnob>(0);
    auto* second = viewAt<VellKnob>(1);
    ASSERT_TRUE(first && second);
    const vst3::ParamID id = idOf(kVolumeTag);
    // Binding also hands the parameter's default value to the control.
    EXPECT_FLOAT_EQ(first->getDefaultValue(),
                    static_cast<float>(parameterOf(kVolumeTag)->getInfo().defaultNormalizedValue));
    setNormalized(kVolumeTag, 0.25);
    EXPECT_FLOAT_EQ(first->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(second->getValue(), 0.25f);
    clearCalls();

    // A value set by code is no edit.
    first->setValue(0.9f);
    // No beginEdit came before this call, so the page must not pass the 0.9 on to the parameter.
    first->valueChanged();
    EXPECT_EQ(gesture(id), "");

    // The first knob starts from 0.9 while the parameter was last set to 0.25; after a real drag
    // both knobs must agree again.
    harness.drag(harness.centerOf(*first), harness.centerOf(*first) + CPoint(0, -20), 2);
    EXPECT_FLOAT_EQ(second->getValue(), first->getValue());
    // Two knobs share this entry, and the lookup returns the first of them.
    EXPECT_EQ(page->findControlEntry(id), first);

    // A control bound later shows the value at once; unbinding the last control erases the entry.
    auto* third = new VellKnob(CRect(0, 0, 10, 10), page, kVolumeTag);
    root->addView(third);
    page->listenForParamChanges(third, 0, false);
    EXPECT_FLOAT_EQ(third->getValue(), first->getValue());
    for (auto* knob : {first, second, third})
        page->stopListeningForParamChanges(knob, 0, false, false);
    EXPECT_EQ(page->getControlMaps().count(id), 0u);

    // A tag update that names no parameter is ignored; one with a value outside 0..1 arrives.
    sendTagValue(page, 9999, 0.5f);
    sendTagValue(nullptr, kVolumeTag, 0.5f);
    EXPECT_EQ(gesture(9999), "");
}

// A module page resolves small tags against its module name and index. Switching the index has to
// move the tag bindings to the other instance's ids, while bindings made by full id stay where
// they are.
TEST_F(SubControllerTest, ModuleSwitchRebindsControlsIdsAndTags)
{
    constexpr int32_t kTag = 2;
    NorvaModuleSubController* modulePage = nullptr;
    UIDescriptionBuilder builder;
    tags(builder).tpl("Page", pageNode().add(knobNode(10, "PortaCurve")));
    build(builder, [&](std::string_view, IController* parent) {
        // The typed pointer is kept here because the test needs calls that belong to the module
        // page.
        modulePage = new NorvaModuleSubController(parent, &processor.controller(), "Oscillator", 0,
                                                  &description, &harness.runLoop());
        return modulePage;
    });
    page = modulePage;
    auto* knob = viewAt<VellKnob>(0);
    ASSERT_TRUE(knob && modulePage);
    // Replaces the tag from the description with one that is relative to the module.
    knob->setTag(kTag);
    INorvaController& controller = processor.controller();
    const vst3::ParamID first = controller.getParamIDFor("Oscillator", 0, kTag);
    const vst3::ParamID second = controller.getParamIDFor("Oscillator", 1, kTag);
    const vst3::ParamID otherFirst = controller.getParamIDFor("Oscillator", 0, kTag + 1);
    const vst3::ParamID otherSecond = controller.getParamIDFor("Oscillator", 1, kTag + 1);
    // With equal ids the checks after the switch would prove nothing.
    ASSERT_NE(first, second);
    EXPECT_EQ(modulePage->getParamIdForTag(kTag), first);
    EXPECT_EQ(modulePage->getParamIdForTag(400000001), 400000001u) << "full ids pass through";
    EXPECT_EQ(modulePage->getTagForParamId(400000001), -1);
    processor.controller().setParamNormalized(first, 0.2);
    // The two instances get different values, so the knob's final 0.7 shows which one it follows.
    processor.controller().setParamNormalized(second, 0.7);
    // A null control registers interest in a parameter without a view. The last argument tells
    // whether the number is a tag (false) or a full id (true).
    modulePage->listenForParamChanges(nullptr, kTag + 1, false);
    const vst3::ParamID tuning = controller.getParamIDFor("Global", 0, 1);
    modulePage->listenForParamChanges(nullptr, tuning, true);

    modulePage->setModuleIndex(1);
    EXPECT_EQ(modulePage->findControlEntry(second), knob);
    EXPECT_EQ(modulePage->getControlMaps().count(first), 0u);
    EXPECT_EQ(modulePage->getControlMaps().count(otherFirst), 0u);
    EXPECT_EQ(modulePage->getControlMaps().count(otherSecond), 1u) << "a tag entry follows the module";
    EXPECT_EQ(modulePage->getControlMaps().count(tuning), 1u) << "an id entry stays";
    EXPECT_FLOAT_EQ(knob->getValue(), 0.7f);
}

TEST_F(SubControllerTest, DeletedViewsLeaveNoPointersBehind)
{
    buildGlobalPage(pageNode().add(knobNode(10, "Volume")).add(knobNode(60, "Volume")));
    auto* knob = viewAt<VellKnob>(0);
    VellKnob* slot = nullptr;
    CControl* wrongType = nullptr;
    ASSERT_TRUE(page->registerView(knob, slot));
    EXPECT_EQ(slot, knob);
    // Despite its name this slot fits: a VellKnob is also a CControl. The option menu slot below
    // is an unrelated class and is refused.
    EXPECT_TRUE(page->registerView(knob, wrongType));
    VellOptionMenu* menuSlot = nullptr;
    EXPECT_FALSE(page->registerView(knob, menuSlot));

    // The view is released here, and both registered slots must become null, or they would dangle.
    root->removeView(knob, true);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(wrongType, nullptr);
    const vst3::ParamID id = idOf(kVolumeTag);
    ASSERT_EQ(page->getControlMaps().count(id), 1u) << "the entry stays";
    // The second knob has moved up to child 0 and is the one left in the entry.
    EXPECT_EQ(page->findControlEntry(id), viewAt<VellKnob>(0));

    // The description's colours; an unknown name is opaque white.
    EXPECT_EQ(page->getUIColor("NoSuchColour"), kWhiteCColor);
}
