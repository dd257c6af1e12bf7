// Pages as the product draws them, from the product's templates with the default skin's art on a
// controller connected to a processor, against their golden images: the header with the logo menu
// open, and the modulation-source strip with a selected source, assignments and named macros above
// the macro knobs.
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/LogoMenuController.h"
#include "source/GUI/Pages/MacrosController.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/Views/ModSourceView.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/PanelImages.h"

#include <vector>

namespace page_goldens_test {

using namespace vgui;
using vgui::testing::RgbaImage;

constexpr int32_t kLFO1 = 6;
constexpr int32_t kEnv2 = 3;
constexpr int32_t kMacro3 = 27;

// Processor and parsed description are made once for the suite, and each test gets its own frame
// and editor. The reference members bind to the shared objects during construction, so
// SetUpTestSuite() has to have run by then, which the test framework ensures.
struct PageGoldensTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        shared = new ConnectedProcessor;
        // View creators and the bitmap creator are in place before the description is parsed and
        // its templates are built into views.
        registerNorvaViewCreators();
        sharedDescription = new UIDescription;
        sharedDescription->setBitmapCreator(panel_images::skinArtBitmap);
        EXPECT_TRUE(sharedDescription->parse(writeNorvaDescription()));
    }
    static void TearDownTestSuite()
    {
        // Taken down in reverse order of creation, the description before the processor.
        delete sharedDescription;
        sharedDescription = nullptr;
        delete shared;
        shared = nullptr;
    }
    // The pages lie on the editor's dark background.
    PageGoldensTest() { harness.frame().setBackgroundColor(CColor(30, 32, 38, 255)); }
    ~PageGoldensTest() override
    {
        // The page goes first, while the frame and the controller are still there and before the
        // resets below change what its views display.
        close();
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        for (int32_t macro = 0; macro < 8; ++macro)
            processor.controller().setMacroName(macro, "", false);
        poll();
        // The history belongs to the shared controller and would otherwise reach into the next
        // test.
        processor.controller().getUndoManager().clear();
    }

    // A template with the pages it names made by their names (others are left to the defaults).
    CViewContainer* open(const char* name)
    {
        // One page is open at a time, so opening another invalidates the pointers into the
        // previous one.
        close();
        CView* view = description.createView(name, &editor);
        EXPECT_NE(view, nullptr) << description.getCreateError();
        // Stays null when the template cannot be built or is not a container. The tests assert on
        // the result before they use the page.
        root = view ? view->asViewContainer() : nullptr;
        if (root)
            harness.add(root);
        return root;
    }
    void close()
    {
        // The second argument also gives up the frame's reference to the view, so root must not be
        // used afterwards and is cleared.
        if (root)
            harness.frame().removeView(root, true);
        root = nullptr;
    }
    void poll() { processor.controller().messageSender().sendPollForMessages(); }
    // Takes the position in the destination list as the message does, not a parameter ID. The aux
    // source is always 0, meaning none.
    void route(int32_t slot, int32_t source, int32_t destination)
    {
        processor.controller().messageSender().sendModMatrixAssign(slot, source, 0, destination);
        poll();
    }
    void setPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }

    static inline ConnectedProcessor* shared = nullptr;
    static inline UIDescription* sharedDescription = nullptr;
    ConnectedProcessor& processor = *shared;
    UIDescription& description = *sharedDescription;
    vgui::testing::FrameHarness harness{{400., 420.}};
    // Written by the callback below when a template names the strip's controller. It is not
    // cleared by close(), so use it only while that page is open.
    ModSourceController* strip = nullptr;
    // Makes a page's sub-controllers by name. Null for other names leaves them to the default
    // handling, so a template can hold controllers that these tests do not need.
    page_test::EditorController editor{[this](std::string_view name, IController* parent) -> IController* {
        auto* controller = &processor.controller();
        if (name == "LogoMenuController")
            return new LogoMenuController(parent, controller, &description, &harness.runLoop());
        if (name == "ModSourceController")
            return strip = new ModSourceController(parent, controller, &description, &harness.runLoop());
        if (name == "MacrosController")
            return new MacrosController(parent, controller, &description, &harness.runLoop());
        return nullptr;
    }};
    CViewContainer* root = nullptr;
};

TEST_F(PageGoldensTest, TheHeaderWithTheLogoMenuOpen)
{
    ASSERT_NE(open("Header"), nullptr);
    harness.click(CPoint(40, 20));
    harness.advance(1);  // the menu opens after the press
    ASSERT_NE(harness.openMenu(), nullptr);
    // The comparison returns a text describing the difference, and an empty one means a match. The
    // tolerance is the one for images with text.
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-header-logo-menu",
                                               vgui::testing::readImage(*harness.render()),
                                               panel_images::textTolerance()),
              "");
}

TEST_F(PageGoldensTest, TheModulationSourceStripAboveTheMacroKnobs)
{
    // Envelope 2 on two destinations, LFO 1 and macro 3 on one each; LFO 1 selected; macros 1 and
    // 3 named.
    const auto& ids = processor.controller().getModDestinationIDs();
    // Collects list positions, passing over entries without a parameter. If entries 0 and 2 had
    // none, the result would be 1, 3, 4 and 5.
    std::vector<int32_t> destinations;
    for (int32_t d = 0; d < static_cast<int32_t>(ids.size()) && destinations.size() < 4; ++d)
        if (ids[static_cast<size_t>(d)] != kNoParamID)
            destinations.push_back(d);
    ASSERT_EQ(destinations.size(), 4u);
    route(0, kEnv2, destinations[0]);
    route(1, kEnv2, destinations[1]);
    route(2, kLFO1, destinations[2]);
    route(3, kMacro3, destinations[3]);
    processor.controller().setMacroName(0, "Drive", false);
    processor.controller().setMacroName(2, "Space", false);
    setPlain(NorvaSubController::kSelectedModSourceID, kLFO1);

    std::vector<RgbaImage> pages;
    ASSERT_NE(open("ModSourceTabs"), nullptr);
    ASSERT_NE(strip, nullptr);
    // Both updates are called by hand, so the image does not depend on when a timer would have
    // fired.
    strip->refreshTabs();
    strip->animate();
    // The tabs write in the description's tab colour and bold condensed face.
    EXPECT_EQ(strip->getUIColor("TextModTabs"), CColor(226, 229, 235, 255));
    // With no tabs the loop below would check nothing and still pass.
    ASSERT_FALSE(strip->getTabs().empty());
    for (ModSourceView* tab : strip->getTabs()) {
        ASSERT_NE(tab->getFont(), nullptr);
        // Compares the font objects themselves, so a tab with a look-alike font of its own would
        // fail.
        EXPECT_EQ(tab->getFont(), description.getFont("Barlow-Condensed-Bold-13"));
        EXPECT_EQ(tab->getFont()->getStyle() & kBoldFace, kBoldFace);
        EXPECT_EQ(tab->getFont()->getSize(), 13.);
    }
    // Taken now, because opening the next template closes this page.
    pages.push_back(panel_images::viewImage(harness, root));

    ASSERT_NE(open("Macros"), nullptr);
    // Spreads the knobs evenly over the range: macro index 0 stands at 0, index 7 at 7 / 7.0 = 1,
    // so the image shows both end stops and six positions between them.
    for (int32_t macro = 0; macro < 8; ++macro)
        processor.controller().setParamNormalized(
            ModSourceController::kFirstMacroValueID + 1000u * static_cast<vst3::ParamID>(macro), macro / 7.0);
    pages.push_back(panel_images::viewImage(harness, root));
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-mod-sources-macros", panel_images::stacked(pages),
                                               panel_images::textTolerance()),
              "");
}

}  // namespace page_goldens_test
