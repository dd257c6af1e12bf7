// Building view trees from description templates: the factory's creators, controllers and
// sub-controllers, and descriptions that must be refused whole.
#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIViewFactory.h"
#include "sdk/gui/uidesc/UIViewSwitchContainer.h"
#include "sdk/gui/views/CViewContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgui;

namespace {

// Builds view trees from JSON templates and checks the result by geometry, attributes and recorded
// calls. Parsing yields a description; createView then walks a template, asking the controller for
// custom views and sub-controllers and passing the views it makes to verifyView. The controllers
// here log such calls, so the tests can check order and lifetime. Further tests cover templates
// that must fail, a creator registered at run time, and a container that swaps its child to follow
// a knob. The caller releases a returned view with forget, or gives it to the frame harness.
const char* const kFixture = R"({
  "vstgui-ui-description": {
    "colors": {"Accent": "#5ac8ffff"},
    "control-tags": {"Cutoff": "410000001"},
    "templates": {
      "Page": {
        "attributes": {"class": "CViewContainer", "origin": "0, 0", "size": "300, 200", "background-color": "Accent"},
        "children": {
          "CView": {"attributes": {"origin": "10, 20", "size": "30, 40", "opacity": "0.5", "tooltip": "hi",
                              "autosize": "right, left bottom"}},
          "CViewContainer": {
            "attributes": {"origin": "50, 50", "size": "100, 100", "sub-controller": "Osc"},
            "children": {
              "CKnob": {"attributes": {"origin": "5, 5", "size": "36, 36", "control-tag": "Cutoff",
                                       "angle-start": "120", "corona-color": "Accent", "min-value": "-1"}},
              "CKnob": {"attributes": {"origin": "45, 5", "size": "36, 36", "control-tag": "NoSuchTag"}}
            }
          },
          "CTextLabel": {"attributes": {"origin": "0, 150", "size": "80, 20", "title": "Sync", "text-alignment": "left",
                                        "text-truncate-mode": "tail", "style-no-frame": "true"}},
          "CView": {"attributes": {"template": "Small"}},
          "CView": {"attributes": {"custom-view-name": "Meter", "origin": "200, 0", "size": "10, 100"}},
          "CMultiLineTextLabel": {"attributes": {"origin": "100, 100", "size": "90, 40", "title": "Notes",
                                                 "line-layout": "wrap", "vertical-centered": "true"}},
          "CCheckBox": {"attributes": {"origin": "100, 150", "size": "80, 20", "title": "Legato",
                                       "checkmark-color": "Accent"}}
        }
      },
      "Small": {"attributes": {"class": "CView", "origin": "1, 2", "size": "3, 4"}},
      "Loop": {"attributes": {"class": "CViewContainer"}, "children": {"CView": {"attributes": {"template": "Loop"}}}},
      "Unknown": {"attributes": {"class": "CViewContainer"}, "children": {"CNoSuchView": {"attributes": {}}}}
    }
  }
})";

// Lets a sub-controller write into the page controller's log. It must be set before the Page
// template is built and stay valid until the sub-controller is gone, as both constructor and
// destructor write through it.
std::vector<std::string>* gLog = nullptr;

struct SubController : DelegationController
{
    explicit SubController(IController* parent) : DelegationController(parent)
    {
        gLog->push_back("osc made");
    }
    ~SubController() override { gLog->push_back("osc deleted"); }
    // Returning itself, not the parent, lets the test tell from a knob's listener which controller
    // was in charge.
    IControlListener* getControlListener(std::string_view) override { return this; }
};

struct Meter : CView
{
    Meter() : CView(CRect()) {}
};

struct PageController : IController
{
    std::vector<std::string> log;
    std::vector<std::string> verified;
    void valueChanged(CControl*) override {}
    // Null leaves the view to the factory; the name pointer is tested first because a node without
    // custom-view-name has no value to read.
    CView* createView(const UIAttributes& attributes, const UIDescription*) override
    {
        const auto* name = attributes.getAttributeValue("custom-view-name");
        return name && *name == "Meter" ? new Meter : nullptr;
    }
    // Children in the fixture give their class as the key, not as an attribute, so reading class
    // here relies on it having been filled in earlier. Returning the view unchanged accepts it.
    CView* verifyView(CView* view, const UIAttributes& attributes, const UIDescription*) override
    {
        verified.push_back(*attributes.getAttributeValue("class"));
        return view;
    }
    // Logs the request before making the object, so the log shows both steps in order. Whoever
    // asked receives a new object; the Page test shows it going away together with its view.
    IController* createSubController(std::string_view name, const UIDescription*) override
    {
        log.push_back("asked for " + std::string(name));
        return name == "Osc" ? new SubController(this) : nullptr;
    }
};

}  // namespace

TEST(ViewFactoryTest, AFixtureTemplateBuildsThroughTheFactory)
{
    UIDescription description;
    ASSERT_TRUE(description.parse(kFixture)) << description.getParseError();
    PageController controller;
    gLog = &controller.log;
    auto* page = description.createView("Page", &controller);
    ASSERT_TRUE(page) << description.getCreateError();
    auto* container = page->asViewContainer();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->getBackgroundColor(), CColor(0x5a, 0xc8, 0xff, 0xff));
    ASSERT_EQ(container->getNbViews(), 7u);

    auto* plain = container->getView(0);
    EXPECT_EQ(plain->getViewSize(), CRect(10, 20, 40, 60)) << "origin 10,20 and size 30,40";
    EXPECT_EQ(plain->getAlphaValue(), 0.5f);
    EXPECT_EQ(plain->getTooltipText(), "hi");
    // The fixture says "right, left bottom": commas and spaces both separate, and the order does
    // not matter.
    EXPECT_EQ(plain->getAutosizeFlags(), kAutosizeLeft | kAutosizeRight | kAutosizeBottom);

    auto* osc = container->getView(1)->asViewContainer();
    ASSERT_TRUE(osc);
    IController* owned = nullptr;
    EXPECT_TRUE(osc->getAttribute(kCViewControllerAttribute, owned));
    auto* knob = dynamic_cast<CKnob*>(osc->getView(0));
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->getTag(), 410000001);
    EXPECT_EQ(knob->getListener(), owned) << "the sub-controller in charge is the listener";
    EXPECT_EQ(knob->getStartAngle(), 120.f);
    EXPECT_EQ(knob->getMin(), -1.f);
    EXPECT_EQ(dynamic_cast<CKnob*>(osc->getView(1))->getTag(), -1) << "an unknown tag name";

    // Attribute values read back as written.
    const struct
    {
        CView* view;
        const char* className;
        const char* name;
        // Mostly the fixture's own text; autosize is the exception, coming back as "left right
        // bottom" although it was written "right, left bottom".
        const char* value;
    } readBack[] = {
        {plain, "CView", "origin", "10, 20"},
        {plain, "CView", "size", "30, 40"},
        {plain, "CView", "opacity", "0.5"},
        {plain, "CView", "autosize", "left right bottom"},
        {knob, "CKnob", "control-tag", "Cutoff"},
        {knob, "CKnob", "angle-start", "120"},
        {knob, "CKnob", "corona-color", "Accent"},
        {knob, "CKnob", "min-value", "-1"},
        {container->getView(2), "CTextLabel", "title", "Sync"},
        {container->getView(2), "CTextLabel", "text-alignment", "left"},
        {container->getView(2), "CTextLabel", "text-truncate-mode", "tail"},
        {container->getView(2), "CTextLabel", "style-no-frame", "true"},
        {container->getView(5), "CMultiLineTextLabel", "title", "Notes"},
        {container->getView(5), "CMultiLineTextLabel", "line-layout", "wrap"},
        {container->getView(5), "CMultiLineTextLabel", "vertical-centered", "true"},
        {container->getView(6), "CCheckBox", "title", "Legato"},
        {container->getView(6), "CCheckBox", "checkmark-color", "Accent"},
    };
    for (const auto& row : readBack) {
        std::string value;
        // The description is needed to turn stored values back into names, such as tag 410000001
        // into Cutoff.
        EXPECT_TRUE(UIViewFactory::getAttributeValue(row.view, row.className, row.name, value, &description))
            << row.name;
        EXPECT_EQ(value, row.value) << row.name;
    }

    EXPECT_EQ(container->getView(3)->getViewSize(), CRect(1, 2, 4, 6)) << "a child standing for a template";
    EXPECT_TRUE(dynamic_cast<Meter*>(container->getView(4)));
    EXPECT_EQ(container->getView(4)->getViewSize(), CRect(200, 0, 210, 100));
    auto* notes = dynamic_cast<CMultiLineTextLabel*>(container->getView(5));
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->getViewSize(), CRect(100, 100, 190, 140));
    EXPECT_EQ(notes->getLineLayout(), CMultiLineTextLabel::LineLayout::wrap);
    auto* legato = dynamic_cast<CCheckBox*>(container->getView(6));
    ASSERT_TRUE(legato);
    EXPECT_EQ(legato->getCheckMarkColor(), CColor(0x5a, 0xc8, 0xff, 0xff));
    // Ten is the page, its seven children and the two knobs inside the second child; the child
    // that stands for a template counts once.
    EXPECT_EQ(controller.verified.size(), 10u) << "every view passes verifyView";

    // The sub-controller was made before its view's children and goes with its view.
    EXPECT_EQ(controller.log, (std::vector<std::string>{"asked for Osc", "osc made"}));
    // Removing the view releases it and its stored sub-controller with it, so osc, its knobs and
    // the owned pointer must not be used after this.
    container->removeView(osc);
    EXPECT_EQ(controller.log.back(), "osc deleted");
    page->forget();
    gLog = nullptr;
}

// The fixture parses although two of its templates are bad; they fail when asked for, and
// createView then returns null, not a partial tree.
TEST(ViewFactoryTest, BadTemplatesAreRefusedWhole)
{
    UIDescription description;
    ASSERT_TRUE(description.parse(kFixture));
    const struct
    {
        const char* name;
        const char* messagePart;
    } cases[] = {
        {"Loop", "template cycle through \"Loop\""},
        {"Unknown", "unknown class \"CNoSuchView\" at templates/Unknown/CNoSuchView"},
        {"Missing", "no template \"Missing\""},
    };
    for (const auto& c : cases) {
        // Loop contains itself as a child, so without the cycle check this call would recurse
        // without end. The description is reused, so the error read below must belong to the
        // latest call.
        EXPECT_EQ(description.createView(c.name, nullptr), nullptr) << c.name;
        EXPECT_NE(description.getCreateError().find(c.messagePart), std::string::npos)
            << description.getCreateError();
    }
}

TEST(ViewFactoryTest, CreatorsCanBeRegisteredAndReachTheirBases)
{
    struct Gauge : CParamDisplay
    {
        double needle = 0;
        Gauge() : CParamDisplay(CRect()) {}
    };
    struct GaugeCreator : ViewCreatorAdapter
    {
        const char* getViewName() const override { return "Gauge"; }
        const char* getBaseViewName() const override { return "CParamDisplay"; }
        CView* create(const UIAttributes&, const UIDescription*) const override { return new Gauge; }
        // False reports a view of another type. The result of reading needle is ignored, which
        // makes the attribute optional.
        bool apply(CView* view, const UIAttributes& attributes, const UIDescription*) const override
        {
            auto* gauge = dynamic_cast<Gauge*>(view);
            if (!gauge)
                return false;
            attributes.getDoubleAttribute("needle", gauge->needle);
            return true;
        }
    } creator;
    // The creator is a local object, so it has to be unregistered before the test ends and
    // destroys it.
    UIViewFactory::registerViewCreator(creator);
    UIAttributes attributes;
    attributes.setAttribute("class", "Gauge");
    attributes.setAttribute("needle", "0.75");
    attributes.setAttribute("origin", "3, 4");
    attributes.setAttribute("value-precision", "1");
    // One attribute is meant for each level: needle for Gauge, value-precision for CParamDisplay,
    // origin for CView. None names a resource, so no description is passed.
    auto* view = UIViewFactory::createView(attributes, nullptr);
    ASSERT_TRUE(view);
    auto* gauge = dynamic_cast<Gauge*>(view);
    EXPECT_EQ(gauge->needle, 0.75);
    EXPECT_EQ(gauge->getPrecision(), 1) << "the base class applied its attributes";
    EXPECT_EQ(gauge->getViewSize().getTopLeft(), CPoint(3, 4)) << "down to CView";
    view->forget();
    UIViewFactory::unregisterViewCreator(creator);
    EXPECT_EQ(UIViewFactory::getViewCreator("Gauge"), nullptr);
}

namespace {

// The three switched templates are 10, 20 and 30 wide, so the width of the shown view tells which
// one is up. The uneven spacing in "A, B,C" must be trimmed for B to be found.
const char* const kSwitchFixture = R"({
  "vstgui-ui-description": {
    "control-tags": {"Mode": "7", "Go": "8"},
    "templates": {
      "Main": {
        "attributes": {"class": "CViewContainer", "size": "200, 100"},
        "children": {
          "CKnob": {"attributes": {"origin": "0, 0", "size": "20, 20", "control-tag": "Mode", "max-value": "3"}},
          "UIViewSwitchContainer": {"attributes": {"origin": "50, 0", "size": "100, 100",
                                                   "template-names": "A, B,C", "template-switch-control": "Mode"}}
        }
      },
      "A": {"attributes": {"class": "CView", "size": "10, 10"}},
      "B": {"attributes": {"class": "CViewContainer", "size": "20, 20"},
            "children": {"CKickButton": {"attributes": {"size": "20, 20", "control-tag": "Go"}}}},
      "C": {"attributes": {"class": "CView", "size": "30, 30"}}
    }
  }
})";

// Sends the switch back to template A when the button in template B is pressed.
struct SwitchingController : IController
{
    CKnob* mode = nullptr;
    std::vector<std::string> log;
    // Acts on the press of Go alone, tag 8 with value 1; the release and the knob with tag 7
    // return early, so moving the knob from here cannot loop. The parent is read after the switch
    // was requested, to see whether the button survived its own callback.
    void valueChanged(CControl* control) override
    {
        if (control->getTag() != 8 || control->getValue() != 1.f || !mode)
            return;
        mode->setValue(0.f);
        mode->valueChanged();
        log.push_back(control->getParentView() ? "button still shown" : "button gone");
    }
};

}  // namespace

TEST(ViewSwitchTest, TheIntegerPartPicksTheTemplateAndAClickKeepsItsView)
{
    UIDescription description;
    ASSERT_TRUE(description.parse(kSwitchFixture)) << description.getParseError();
    SwitchingController controller;
    vgui::testing::FrameHarness h({200, 100});
    auto* main = description.createView("Main", &controller);
    ASSERT_TRUE(main) << description.getCreateError();
    h.add(main);
    auto* container = main->asViewContainer();
    controller.mode = dynamic_cast<CKnob*>(container->getView(0));
    auto* switcher = dynamic_cast<UIViewSwitchContainer*>(container->getView(1));
    ASSERT_TRUE(controller.mode && switcher);
    auto shown = [&] { return switcher->getNbViews() ? switcher->getView(0)->getWidth() : 0.; };
    EXPECT_EQ(switcher->getCurrentViewIndex(), 0);
    EXPECT_EQ(shown(), 10.);

    // The value is cut to its integer part and held within the template list: 2.7 gives 2, 9 gives
    // 2, -1 gives 0. Row order counts, since 2.7 must follow 2 to leave the index unchanged and
    // the last row must leave template B up for the click below.
    const struct
    {
        float value;
        int32_t index;
        double width;
    } table[] = {{2.f, 2, 30.}, {2.7f, 2, 30.}, {1.f, 1, 20.}, {9.f, 2, 30.}, {-1.f, 0, 10.}, {1.5f, 1, 20.}};
    for (const auto& row : table) {
        // Compared only where the index does not change; after a real switch the old view may be
        // gone, leaving just a stale pointer.
        auto* before = switcher->getNbViews() ? switcher->getView(0) : nullptr;
        controller.mode->setValue(row.value);
        controller.mode->valueChanged();
        EXPECT_EQ(switcher->getCurrentViewIndex(), row.index) << row.value;
        EXPECT_EQ(shown(), row.width) << row.value;
        if (row.value == 2.7f) {
            EXPECT_EQ(switcher->getView(0), before) << "an unchanged index builds nothing";
        }
    }

    // Template B's button sends the switch to A during its own click: the switch waits.
    h.mouseDown({60, 10});
    EXPECT_EQ(controller.log, std::vector<std::string>{"button still shown"});
    EXPECT_EQ(switcher->getCurrentViewIndex(), 1) << "not during the click";
    // The release lets the held switch go ahead: the knob already stands at 0, so template A with
    // width 10 appears.
    h.mouseUp({60, 10});
    EXPECT_EQ(switcher->getCurrentViewIndex(), 0);
    EXPECT_EQ(shown(), 10.);
}
