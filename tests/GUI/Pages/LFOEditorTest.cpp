// The large LFO editor built from the product's own description: opened and closed by its
// parameters, titled after the selected LFO, dragged by its title within the frame, with a second
// LFO page inside; and the LFO page's template with its views for each type.
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/FloatingPanelDrag.h"
#include "source/GUI/Pages/LFOController.h"
#include "source/GUI/Pages/LFOEditorController.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/VectorControls.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/PanelImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lfo_editor_test {

using namespace vgui;

// The drag test's limits follow from this size: 1190 - 50 = 1140 is the furthest left edge and 740
// - 30 = 710 the lowest top edge of the panel's inner area.
constexpr CCoord kFrameWidth = 1190.;
constexpr CCoord kFrameHeight = 740.;

// One connected processor serves the whole suite, while the harness, description and controllers
// are new for each test. The constructor only prepares them; a test picks its template with
// build().
struct LFOEditorTest : ::testing::Test
{
    static void SetUpTestSuite() { shared = new ConnectedProcessor; }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    LFOEditorTest()
    {
        // The view creators have to be registered before a template is turned into views.
        registerNorvaViewCreators();
        // The shared processor still holds the values of the test before. Both parameters are
        // reset before a page exists, so the editor starts closed and on the first LFO.
        setPlain(LFOEditorController::kSelectedLFOTag, 0);
        setPlain(LFOEditorController::kEditorOpenTag, 0);
        description.setBitmapCreator(panel_images::skinArtBitmap);
        // An EXPECT is used because googletest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(description.parse(writeNorvaDescription()));
        editor =
            std::make_unique<page_test::EditorController>([this](std::string_view name, IController* parent) {
                // The editor's template asks for both controllers, the LFO page inside the panel
                // included. Each is noted in its member as it is made, and for another name the
                // result stays null.
                IController* made = nullptr;
                if (name == "LFOEditorController")
                    made = page = new LFOEditorController(parent, &processor.controller(), &description,
                                                          &harness.runLoop());
                else if (name == "LFOController")
                    made = lfoPage =
                        new LFOController(parent, &processor.controller(), &description, &harness.runLoop());
                return made;
            });
    }
    ~LFOEditorTest() override
    {
        // The root is null when a test built nothing. The views are removed here, while the
        // controllers and the description still exist, because members are destroyed only after
        // this body.
        if (root)
            harness.frame().removeView(root, true);
    }

    void build(const char* templateName)
    {
        // If the view cannot be made, the ASSERT leaves only this function and the test goes on
        // with a null root. That is why the tests check their page pointer right after build().
        auto* view = description.createView(templateName, editor.get());
        ASSERT_NE(view, nullptr) << description.getCreateError();
        root = view->asViewContainer();
        harness.add(root);
    }
    // Takes the value in the parameter's own units and converts it, since the controller accepts
    // only normalized values. An unknown id fails the test and writes nothing.
    void setPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }

    static inline ConnectedProcessor* shared = nullptr;
    // Bound when the fixture is constructed, so the suite's set-up must have created the processor
    // by then.
    ConnectedProcessor& processor = *shared;
    vgui::testing::FrameHarness harness{{kFrameWidth, kFrameHeight}};
    UIDescription description;
    // Declared after the harness and the description its callback uses, so it is destroyed before
    // them.
    std::unique_ptr<page_test::EditorController> editor;
    // These three stay null until build() creates the views and controllers.
    CViewContainer* root = nullptr;
    LFOEditorController* page = nullptr;
    LFOController* lfoPage = nullptr;
};

TEST_F(LFOEditorTest, ThePanelOpensClosesAndIsTitledAfterTheLFO)
{
    build("LFOEditor");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->getPanel(), root);
    ASSERT_NE(page->getTitleLabel(), nullptr);
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(root->getViewSize().getWidth(), 980.);
    // The panel is 980 by 500 with a margin of 25 that takes no mouse: 980 - 25 = 955 and 500 - 25
    // = 475.
    EXPECT_EQ(root->getMouseableArea(), CRect(25, 25, 955, 475));
    ASSERT_NE(page->getLFOController(), nullptr);
    ASSERT_NE(page->getLFOController()->getDisplay(), nullptr) << "the inner page drives the big display";
    EXPECT_EQ(page->getLFOController()->getDisplay()->getViewSize().getWidth(), 928.);

    setPlain(LFOEditorController::kEditorOpenTag, 1);
    EXPECT_TRUE(root->isVisible());
    // The open panel as drawn: the first LFO's default shape in the big display.
    page->getLFOController()->animate();
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-lfo-editor", panel_images::viewImage(harness, root),
                                               panel_images::textTolerance()),
              "");
    // The parameter counts from zero and the title from one, so 9 reads "LFO10". The inner page
    // has to follow to the same module.
    setPlain(LFOEditorController::kSelectedLFOTag, 9);
    EXPECT_EQ(page->getTitleLabel()->getText(), "LFO10");
    EXPECT_EQ(page->getLFOController()->getModuleIndex(), 9);

    // Closing has a parameter of its own. The page answers it by setting the open parameter back
    // to 0, which lets a later 1 count as a change and open the panel again.
    setPlain(LFOEditorController::kEditorCloseTag, 1);
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(processor.plain(LFOEditorController::kEditorOpenTag), 0.);
    setPlain(LFOEditorController::kEditorCloseTag, 0);
    setPlain(LFOEditorController::kEditorOpenTag, 1);
    EXPECT_TRUE(root->isVisible());
}

TEST_F(LFOEditorTest, TheTitleDragsThePanelWithinTheFrame)
{
    build("LFOEditor");
    setPlain(LFOEditorController::kEditorOpenTag, 1);
    VellTextLabel* title = page->getTitleLabel();
    ASSERT_NE(title, nullptr);
    // A point on the title. The panel moves by the difference between the target and this point.
    const CPoint grip(400, 38);
    // The first row moves freely: (25, 25) plus (120, 40) gives (145, 65). The others run into the
    // limits: at the left and right 50 pixels of the inner area stay in the frame, at the top it
    // stops at 0, and at the bottom 30 pixels stay. So a part of the title can still be gripped.
    const struct
    {
        CPoint to;
        CRect inner;
    } rows[] = {
        {{400 + 120, 38 + 40}, {145, 65, 1075, 515}}, {{-3000, 38}, {-880, 25, 50, 475}},
        {{5000, 38}, {1140, 25, 2070, 475}},          {{400, -900}, {25, 0, 955, 450}},
        {{400, 5000}, {25, 710, 955, 1160}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.to.x << "," << row.to.y);
        // Both rectangles go back to the start for each row; otherwise the panel would lie where
        // the last drag left it and the grip would miss the title.
        root->setViewSize(CRect(0, 0, 980, 500));
        root->setMouseableArea(CRect(25, 25, 955, 475));
        harness.drag(grip, row.to, 3);
        EXPECT_EQ(root->getMouseableArea(), row.inner);
        // The outer rectangle is the inner one grown by 25 on each side. In the first row this
        // gives (120, 40, 1100, 540), still 980 by 500, so the drag moves the panel without
        // resizing it.
        CRect outer = row.inner;
        outer.inset(-25, -25);
        EXPECT_EQ(root->getViewSize(), outer);
        EXPECT_FALSE(page->getPanelDrag().isDragging());
    }
}

TEST_F(LFOEditorTest, MovesWithoutAPressAndPanelsWithoutAParentAreIgnored)
{
    build("LFOEditor");
    // A drag of its own, apart from the page's, so that no press has reached it before the move.
    FloatingPanelDrag drag;
    MouseMoveEvent move;
    move.mousePosition = CPoint(10, 10);
    drag.handleViewEvent(page->getTitleLabel(), move, root);
    EXPECT_FALSE(move.consumed);
    // This container is in no frame or parent. The press must stay unconsumed and start no drag.
    CViewContainer loose(CRect(0, 0, 100, 100));
    MouseDownEvent down;
    drag.handleViewEvent(page->getTitleLabel(), down, &loose);
    EXPECT_FALSE(down.consumed);
    EXPECT_FALSE(drag.isDragging());
}

TEST_F(LFOEditorTest, TheLFOPageTemplateShowsTheViewOfEachType)
{
    build("LFO");
    ASSERT_NE(lfoPage, nullptr);
    // Each type's page as drawn, once.
    std::vector<vgui::testing::RgbaImage> pages;
    // Type 0 comes again at the end to show that the page also returns to its first view after the
    // others.
    for (const int32_t type : {0, 1, 2, 4, 0}) {
        vst3::Parameter* parameter =
            processor.controller().getParameterObject(processor.controller().getParamIDFor("LFO", 0, 13));
        processor.controller().setParamNormalized(parameter->getInfo().id, parameter->toNormalized(type));
        harness.render();
        EXPECT_EQ(lfoPage->getLFOType(), type);
        // A getter returns null while its view is not the one shown, so the four checks together
        // demand exactly one view per type.
        EXPECT_EQ(lfoPage->getDisplay() != nullptr, type == 0) << type;
        EXPECT_EQ(lfoPage->getPathDisplay() != nullptr, type == 1) << type;
        EXPECT_EQ(lfoPage->getChaosGraph() != nullptr, type == 2) << type;
        EXPECT_EQ(lfoPage->getSNHGraph() != nullptr, type == 4) << type;
        // The repeated type 0 is checked but not pictured, so the stacked image has four parts.
        if (pages.size() < 4) {
            lfoPage->animate();
            pages.push_back(panel_images::viewImage(harness, root));
        }
    }
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-lfo-page-types", panel_images::stacked(pages),
                                               panel_images::textTolerance()),
              "");
}

// The controls of the page's template by tag, with the rectangle each covers in the frame; of two
// controls with one tag (the rate knob and the rate's value) the first in the template.
std::map<int32_t, std::pair<CControl*, CRect>> controlsByTag(CViewContainer& root)
{
    std::map<int32_t, std::pair<CControl*, CRect>> controls;
    // A std::function, because the lambda has to call itself for nested containers.
    const std::function<void(CViewContainer&)> visit = [&](CViewContainer& container) {
        container.forEachChild([&](CView* child) {
            // A container is searched but not recorded itself.
            if (auto* inner = child->asViewContainer())
                return visit(*inner);
            if (auto* control = dynamic_cast<CControl*>(child)) {
                // The view size is relative to the parent, so its corner is converted to frame
                // coordinates and the rectangle moved there with its size kept. Only then does it
                // match the pixels of the rendered frame.
                CRect area = control->getViewSize();
                CPoint topLeft = area.getTopLeft();
                container.localToFrame(topLeft);
                // emplace leaves an existing entry alone, which is what makes the first control of
                // a tag win.
                controls.emplace(control->getTag(), std::make_pair(control, area.moveTo(topLeft)));
            }
        });
    };
    visit(root);
    return controls;
}

// Pixels of an area of the frame near a colour.
int pixelsNear(const vgui::testing::RgbaImage& frame, const CRect& area, const CColor& colour)
{
    int count = 0;
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x) {
            const CColor& c = frame.at(x, y);
            // The differences of red, green and blue are added and alpha is ignored. A pixel off
            // by 19 in each channel gives 57 and counts; one off by 20 gives 60 and does not. This
            // lets in softened edges.
            count += std::abs(c.red - colour.red) + std::abs(c.green - colour.green) +
                         std::abs(c.blue - colour.blue) <
                     60;
        }
    return count;
}

// The rate, phase and smoothing knobs draw their faces, pointer and value dot; the mode and type
// menus hold their parameter's value names and show the current one in the font colour.
TEST_F(LFOEditorTest, TheLFOPagesKnobsDrawTheirFacesAndItsMenusShowTheValuesName)
{
    build("LFO");
    ASSERT_NE(lfoPage, nullptr);
    // Mode 2 and type 0 are the values whose names the menu rows below expect. The type is set too
    // because another test may have left a different one in the shared processor.
    setPlain(processor.controller().getParamIDFor("LFO", 0, 5), 2);
    setPlain(processor.controller().getParamIDFor("LFO", 0, 13), 0);
    const auto controls = controlsByTag(*root);
    CBitmap* drawn = harness.render();
    ASSERT_NE(drawn, nullptr);
    const auto frame = vgui::testing::readImage(*drawn);
    // A colour the description lacks is looked for as one that nothing draws.
    CColor dot(255, 0, 255), text(255, 0, 255);
    EXPECT_TRUE(description.getColor("PointBlue", dot));
    EXPECT_TRUE(description.getColor("kBasicFontCColor", text));

    // The page's tags are parameter indices within the LFO, the same numbers that getParamIDFor
    // takes.
    for (const int32_t tag : {0, 4, 1}) {
        SCOPED_TRACE(tag);
        // Checked first because at() throws for a missing tag.
        ASSERT_EQ(controls.count(tag), 1u);
        const auto& [control, area] = controls.at(tag);
        ASSERT_NE(dynamic_cast<VectorKnob*>(control), nullptr);
        EXPECT_NE(control->getDrawBackground(), nullptr);
        EXPECT_GT(pixelsNear(frame, area, dot), 3) << "the value dot";
    }

    const struct
    {
        int32_t tag;
        int32_t entries;
        const char* shown;
    } menus[] = {{5, 3, "Envelope"}, {13, 5, "Normal"}};
    for (const auto& row : menus) {
        SCOPED_TRACE(row.tag);
        ASSERT_EQ(controls.count(row.tag), 1u);
        const auto& [control, area] = controls.at(row.tag);
        auto* menu = dynamic_cast<COptionMenu*>(control);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getNbEntries(), row.entries);
        ASSERT_NE(menu->getCurrentEntry(), nullptr);
        EXPECT_EQ(menu->getCurrentEntry()->getTitle(), row.shown);
        EXPECT_GT(pixelsNear(frame, area, text), 20) << "the entry's text";
    }

    // An attractor has no modes: the mode menu is covered and its text fades.
    setPlain(processor.controller().getParamIDFor("LFO", 0, 13), 2);
    // The earlier image was read before the type changed, so the frame is rendered again.
    CBitmap* covered = harness.render();
    ASSERT_NE(covered, nullptr);
    // Only the stored rectangle is used here, not the control pointer, which was looked up before
    // the change of type. Fewer than 3 text pixels may remain, where more than 20 were required
    // before.
    EXPECT_LT(pixelsNear(vgui::testing::readImage(*covered), controls.at(5).second, text), 3);
}

}  // namespace lfo_editor_test
