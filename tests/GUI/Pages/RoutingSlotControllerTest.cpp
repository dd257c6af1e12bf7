// The routing slot pages and the routing pop-over in a frame of the editor's size, on a controller
// connected to a processor: clicks on the small routing displays open the slot's editor at its
// place, the backdrop and Escape close it, and the controls that do not apply hide.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/GUI/Editor/SubControllerNames.h"
#include "source/GUI/Pages/RoutingSlotController.h"
#include "source/Parameters/GainParameter.h"

#include <map>

namespace routing_slot_test {

using namespace vgui;
using page_test::EditorController;
using page_test::PageFixture;

// Puts three slot pages and the routing pop-over on one page and checks, with clicks and keys, how
// one parameter steers the pop-over. That parameter holds the slot number plus one, or 0 when
// closed. A click on a slot's small display sets it, and the pop-over's controller shows its
// backdrop and places the editor that fits the slot. The processor is shared by the suite, so the
// fixture sets this parameter and the slots' destinations to 0 before it builds the views.
constexpr CCoord kMiniTop = 600.;
constexpr CCoord kMiniWidth = 60.;

// Where each slot page's small routing display stands.
CCoord miniLeft(int32_t slot)
{
    // Slots 0, 1 and 5 land at 20, 170 and 770, so the displays, each 60 wide, stay apart.
    return 20. + slot * 150.;
}

struct RoutingSlotTest : ::testing::Test
{
    static void SetUpTestSuite() { PageFixture::startProcessor(); }
    static void TearDownTestSuite() { PageFixture::stopProcessor(); }

    RoutingSlotTest()
    {
        registerNorvaViewCreators();
        setPlain(RoutingSlotController::kRoutingPopoverID, 0.);
        for (int32_t slot = 0; slot < RoutingSlotController::kNumSlots; ++slot)
            setPlain(processor.controller().getParamIDFor("RoutingSlot", slot,
                                                          RoutingSlotController::kRoutingDest),
                     0.);
        UIDescriptionBuilder builder;
        // A tag is the parameter's index within its slot, not a full ID: Bus1 is 1, as in
        // getParamIDFor("RoutingSlot", 0, 1).
        builder.tag("Balance", 0).tag("Bus1", 1).tag("Bus2", 2).tag("Dest", 3).tag("ViaEnv1", 4);
        // Both editors get the same children in the same order, because the tests fetch them by
        // index: 1 is the Bus1 knob, 4 the text label. Only the size differs, and the width tells
        // which template was opened.
        auto controls = [](CCoord width, CCoord height) {
            return view("CViewContainer")
                .size(width, height)
                .add(view("VellKnob").at(10, 10).size(30, 30).attr("control-tag", "Balance"))
                .add(view("VellKnob").at(50, 10).size(30, 30).attr("control-tag", "Bus1"))
                .add(view("VellKnob").at(90, 10).size(30, 30).attr("control-tag", "Bus2"))
                .add(view("VellOnOffButton").at(130, 10).size(20, 20).attr("control-tag", "ViaEnv1"))
                .add(view("CTextLabel").at(10, 50).size(80, 16).attr("title", "FX 1"));
        };
        builder.tpl("RoutingPopover_Osc", controls(260, 150));
        builder.tpl("RoutingPopover_Filter", controls(200, 120));
        auto page = view("CViewContainer").size(1190, 740);
        // Order matters here too: the pages become children 0, 1 and 2 of the root. Within a page,
        // SlotName is child 1 and the envelope switch's caption child 5.
        for (int32_t slot : {0, 1, 5})
            page.add(view("CViewContainer")
                         .at(miniLeft(slot), kMiniTop)
                         .size(140, 100)
                         .sub("RoutingSlotController" + std::to_string(slot))
                         .add(view("CViewContainer")
                                  .at(0, 0)
                                  .size(kMiniWidth, 30)
                                  .attr("uidesc-label", "MiniRouting")
                                  .attr("background-color", "~ BlackCColor"))
                         .add(view("CTextLabel").at(0, 40).size(60, 16).attr("uidesc-label", "SlotName"))
                         .add(view("VellKnob").at(70, 40).size(30, 30).attr("control-tag", "Balance"))
                         .add(view("VellOnOffButton").at(100, 40).size(20, 20).attr("control-tag", "ViaEnv1"))
                         .add(view("CTextLabel")
                                  .at(70, 74)
                                  .size(30, 14)
                                  .attr("title", "BAL")
                                  .attr("uidesc-label", "BalanceCaption"))
                         .add(view("CTextLabel")
                                  .at(100, 74)
                                  .size(30, 14)
                                  .attr("title", "ENV 1")
                                  .attr("uidesc-label", "ViaEnv1Caption")));
        // Added last, so it lies over the slot pages and its visible backdrop gets a click first.
        // The container's left edge of 0 is only a start; opening a slot moves it.
        page.add(view("CViewContainer")
                     .size(1190, 740)
                     .sub("RoutingSlotController")
                     .attr("transparent", true)
                     .add(view("CViewContainer")
                              .size(1190, 740)
                              .attr("uidesc-label", "RoutingPopover")
                              .add(view("CViewContainer")
                                       .at(0, 120)
                                       .size(10, 10)
                                       .attr("uidesc-label", "PopoverContainer"))));
        builder.tpl("Page", std::move(page));
        description.parse(builder.write());
        EXPECT_TRUE(description.isParsed()) << description.getParseError();
        editor = std::make_unique<EditorController>([this](std::string_view name, IController* parent) {
            // Other names get no controller. A name ending in a number resolves to that slot; the
            // pop-over's name has none and resolves to -1, the key it is looked up by later.
            const auto resolved = subcontrollers::resolve(name);
            if (!resolved || resolved->kind != subcontrollers::Kind::RoutingSlot)
                return static_cast<IController*>(nullptr);
            auto* made = new RoutingSlotController(parent, &processor.controller(), &description,
                                                   &harness.runLoop(), resolved->index);
            pages[resolved->index] = made;
            // The hook lets the controller see Escape; the destructor takes it off again.
            harness.frame().registerKeyboardHook(made);
            return static_cast<IController*>(made);
        });
        root = description.createView("Page", editor.get())->asViewContainer();
        harness.add(root);
    }
    ~RoutingSlotTest() override
    {
        setPlain(RoutingSlotController::kRoutingPopoverID, 0.);
        // The hooks go before the view, so the frame is not left calling controllers of a removed
        // page.
        for (const auto& [index, made] : pages)
            harness.frame().unregisterKeyboardHook(made);
        harness.frame().removeView(root, true);
    }

    void setPlain(vst3::ParamID id, double plain)
    {
        auto* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    double popoverValue() { return processor.plain(RoutingSlotController::kRoutingPopoverID); }
    // Aims at the middle of the display, for slot 1 at (200, 615).
    void clickMini(int32_t slot) { harness.click({miniLeft(slot) + kMiniWidth / 2., kMiniTop + 15.}); }
    RoutingSlotController* popover() { return pages.at(-1); }
    // The routing editor's left edge in the frame and the template it came from, by its size.
    CCoord contentLeft() { return popover()->getPopoverContainer()->getViewSize().left; }
    CCoord contentWidth() { return popover()->getPopoverContent()->getWidth(); }

    // Bound when the fixture is constructed, so SetUpTestSuite must have started the processor by
    // then.
    ConnectedProcessor& processor = *PageFixture::suiteProcessor;
    // Members are destroyed in reverse order, so the editor goes before the description and the
    // frame. The destructor body has removed the views by then.
    vgui::testing::FrameHarness harness{{1190., 740.}};
    UIDescription description;
    std::unique_ptr<EditorController> editor;
    CViewContainer* root = nullptr;
    std::map<int32_t, RoutingSlotController*> pages;
};

TEST_F(RoutingSlotTest, ClicksOpenAndCloseThePopoverAtTheSlotsPlace)
{
    // Slots 0, 1 and 5, and the pop-over under -1.
    ASSERT_EQ(pages.size(), 4u);
    ASSERT_NE(popover()->getBackdrop(), nullptr);
    EXPECT_FALSE(popover()->getBackdrop()->isVisible());

    clickMini(1);
    EXPECT_EQ(popoverValue(), 2.);
    EXPECT_TRUE(popover()->getBackdrop()->isVisible());
    ASSERT_NE(popover()->getPopoverContent(), nullptr);
    EXPECT_EQ(contentLeft(), 497.);
    EXPECT_EQ(contentWidth(), 260.);
    EXPECT_EQ(popover()->getModuleIndex(), 1);

    // A click inside the editor keeps it open; one on the backdrop closes it.
    harness.click({497. + 200., 120. + 100.});
    EXPECT_EQ(popoverValue(), 2.);
    // The open editor spans 497 to 757 across and 120 to 270 down, so this point hits only the
    // backdrop.
    harness.click({20., 20.});
    EXPECT_EQ(popoverValue(), 0.);
    EXPECT_FALSE(popover()->getBackdrop()->isVisible());

    clickMini(5);
    EXPECT_EQ(popoverValue(), 6.);
    // Slot 5 takes the narrower filter template; 969 plus 200 ends at 1169, still inside the
    // frame's 1190.
    EXPECT_EQ(contentLeft(), 969.);
    EXPECT_EQ(contentWidth(), 200.);

    // The open slot's own display: the backdrop click closes it and the same click does not
    // reopen it. Another slot's display closes and opens that slot in one click.
    clickMini(5);
    EXPECT_EQ(popoverValue(), 0.);
    // This value is static and shared by the pages, so it must be back at -1 after the click, or
    // it would carry over into the next one.
    EXPECT_EQ(RoutingSlotController::lastClosedRoutingSlot, -1);
    clickMini(1);
    EXPECT_EQ(popoverValue(), 2.);
    clickMini(0);
    EXPECT_EQ(popoverValue(), 1.);
    EXPECT_EQ(contentLeft(), 227.);
}

TEST_F(RoutingSlotTest, EscapeClosesAnOpenPopoverOnly)
{
    // With nothing to close, the key must stay unconsumed so that it remains free for others.
    EXPECT_FALSE(harness.key(VirtualKey::Escape).consumed);
    clickMini(1);
    ASSERT_EQ(popoverValue(), 2.);
    EXPECT_TRUE(harness.key(VirtualKey::Escape).consumed);
    EXPECT_EQ(popoverValue(), 0.);
    EXPECT_FALSE(popover()->getBackdrop()->isVisible());
    // Closed, a click anywhere is the page's own again.
    harness.click({20., 20.});
    EXPECT_EQ(popoverValue(), 0.);
}

TEST_F(RoutingSlotTest, DestinationDecidesBalanceAndViaEnvelope)
{
    RoutingSlotController* oscA = pages.at(0);
    // The knob and its caption, which come and go together; the envelope switch's caption goes
    // with the switch.
    ASSERT_EQ(oscA->getBalanceControls().size(), 2u);
    // Fetched by position: the root's first child is the page of slot 0, and the caption is that
    // page's sixth child.
    CView* viaEnv1Caption = root->getView(0)->asViewContainer()->getView(5);
    ASSERT_NE(oscA->getViaEnv1Control(), nullptr);
    // The fixture left the destination at 0, where an oscillator slot shows its balance and hides
    // the envelope switch. Setting it to 1 below swaps the two.
    for (CControl* balance : oscA->getBalanceControls())
        EXPECT_TRUE(balance->isVisible());
    EXPECT_FALSE(oscA->getViaEnv1Control()->isVisible());
    EXPECT_FALSE(viaEnv1Caption->isVisible());

    const vst3::ParamID destination = processor.controller().getParamIDFor("RoutingSlot", 0, 3);
    setPlain(destination, 1.);  // master
    for (CControl* balance : oscA->getBalanceControls())
        EXPECT_FALSE(balance->isVisible());
    EXPECT_TRUE(oscA->getViaEnv1Control()->isVisible());
    EXPECT_TRUE(viaEnv1Caption->isVisible());
    EXPECT_TRUE(oscA->showsFilterBalance() == false);

    // A filter slot never shows a balance, in its page or in its editor.
    RoutingSlotController* filter = pages.at(5);
    // This slot's destination is still 0, the value that shows the balance on slot 0, so it is the
    // kind of slot that hides it here.
    ASSERT_EQ(filter->getBalanceControls().size(), 2u);
    for (CControl* balance : filter->getBalanceControls())
        EXPECT_FALSE(balance->isVisible());
    clickMini(5);
    // A control passes if it is hidden or not attached to the frame; either way it cannot be seen.
    for (CControl* control : popover()->getBalanceControls())
        EXPECT_FALSE(control->isVisible() && control->isAttached());

    // The name labels name the slots; the captions keep their texts.
    auto* label = dynamic_cast<CTextLabel*>(root->getView(1)->asViewContainer()->getView(1));
    ASSERT_NE(label, nullptr);
    // The template gives SlotName no title, so this text comes from the controller. The captions
    // got theirs in the template and must keep them.
    EXPECT_EQ(label->getText(), "OSC B");
    EXPECT_EQ(dynamic_cast<CTextLabel*>(viaEnv1Caption)->getText(), "ENV 1");
    auto* caption = dynamic_cast<CTextLabel*>(popover()->getPopoverContent()->asViewContainer()->getView(4));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getText(), "FX 1");
}

TEST_F(RoutingSlotTest, BusLevelsReadAsGains)
{
    clickMini(0);
    const vst3::ParamID bus1 = processor.controller().getParamIDFor("RoutingSlot", 0, 1);
    // IDs are 9000000 plus 1000 per slot plus the index, so slot 0 and index 1 give 9000001. The
    // literal IDs below rest on this.
    ASSERT_EQ(bus1, 9000001u);
    processor.controller().setParamNormalized(bus1, 0.5);
    auto* content = popover()->getPopoverContent()->asViewContainer();
    ASSERT_NE(content, nullptr);
    auto* knob = dynamic_cast<CControl*>(content->getView(1));
    ASSERT_NE(knob, nullptr);
    // The expected text is asked from the formatter, so the test checks which formatter is used
    // and not its exact wording.
    const std::string gain = GainParameter::sharedLevelFormatter().valueText(0.5);
    const std::string hint = popover()->getParamHintText(knob);
    EXPECT_NE(hint.find(" (" + gain), std::string::npos) << hint;
    EXPECT_EQ(hint.back(), ')');
    std::string tooltip = "50 %";
    // The ID is 9006002, slot 6 and index 2, while slot 0 is open: the ID passed in decides. The
    // "50 %" gives way to the text for that parameter's current value.
    popover()->adjustTooltipValueText(tooltip, 9000000 + 1000 * 6 + 2);
    EXPECT_EQ(tooltip, GainParameter::sharedLevelFormatter().valueText(
                           processor.controller().getParamNormalized(9006002)));
    std::string other = "kept";
    // Index 3 is the destination and not a level, so its text stays as it was.
    popover()->adjustTooltipValueText(other, 9000003);
    EXPECT_EQ(other, "kept");
}

}  // namespace routing_slot_test
