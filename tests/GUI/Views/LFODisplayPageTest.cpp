// The LFO shape displays on a page built from a description: beside them the grid and tool
// controls edit LFO 1's parameters through the host, and the displays' edits reach the page that
// owns them in order.
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/Views/LFOTestSupport.h"

#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"
#include "source/GUI/Views/VellKnob.h"

using namespace vgui;
using page_test::PageFixture;

namespace lfo_page_test {

// The grid tags are parameter indices within the LFO module and have to be translated into ids;
// the tool's tag below is already a complete id.
constexpr int32_t kGridXIndex = 10;
constexpr int32_t kGridYIndex = 11;
constexpr int32_t kLeftClickToolId = 445000042;

// The processor is started once for the suite and shared by its tests, so a test must set the
// parameters it relies on itself.
struct LFOPage : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // Builds the page with two displays and three knobs. The tests address the views by position,
    // 0 and 1 for the displays and 2 to 4 for the knobs, so a view added in between shifts their
    // indices.
    void buildLFOPage()
    {
        UIDescriptionBuilder builder;
        builder.tag("GridX", kGridXIndex).tag("GridY", kGridYIndex).tag("LeftClickTool", kLeftClickToolId);
        builder.tpl("Page",
                    view("CViewContainer")
                        .size(400, 300)
                        .sub("LFOPage")
                        .add(view("LFODisplay").at(10, 10).size(200, 100))
                        .add(view("LFOPathDisplay").at(10, 120).size(200, 100))
                        .add(view("VellKnob").at(220, 10).size(40, 40).attr("control-tag", "GridX"))
                        .add(view("VellKnob").at(270, 10).size(40, 40).attr("control-tag", "GridY"))
                        .add(view("VellKnob").at(320, 10).size(40, 40).attr("control-tag", "LeftClickTool")));
        // The callback creates the module page for the first LFO and hands it to the fixture as
        // well, through which the tests look up their ids.
        build(builder, [this](std::string_view, IController* parent) {
            modulePage = new NorvaModuleSubController(parent, &processor.controller(), "LFO", 0, &description,
                                                      &harness.runLoop());
            page = modulePage;
            return modulePage;
        });
    }

    NorvaModuleSubController* modulePage = nullptr;
    lfo_test::TaggedLog owner;
};

}  // namespace lfo_page_test

using lfo_page_test::LFOPage;

TEST_F(LFOPage, GridAndToolControlsEditLFOOnesParameters)
{
    buildLFOPage();
    ASSERT_NE(viewAt<LFODisplay>(0), nullptr);
    ASSERT_NE(viewAt<LFOPathDisplay>(1), nullptr);
    // Index 10 must resolve to the id that the controller itself gives for the first LFO.
    const vst3::ParamID gridX = idOf(lfo_page_test::kGridXIndex);
    EXPECT_EQ(gridX, processor.controller().getParamIDFor("LFO", 0, lfo_page_test::kGridXIndex));
    const vst3::ParamID ids[] = {gridX, idOf(lfo_page_test::kGridYIndex),
                                 vst3::ParamID(lfo_page_test::kLeftClickToolId)};
    EXPECT_EQ(idOf(lfo_page_test::kLeftClickToolId), ids[2]) << "the editor's own id passes through";
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        vst3::Parameter* parameter = processor.controller().getParameterObject(ids[index]);
        ASSERT_NE(parameter, nullptr);
        // Starting at the lowest value leaves the upward drag room to raise it, so a result above
        // 0 can come from the drag alone.
        parameter->setNormalized(0.);
        // The two displays come first on the page, hence the offset of 2.
        const CPoint centre = vgui::testing::FrameHarness::centerOf(*root->getView(index + 2));
        // Cleared after the reset to 0, so that just the drag's calls are judged.
        clearCalls();
        harness.drag(centre, centre + CPoint(0, -20), 2);
        EXPECT_GT(parameter->getNormalized(), 0.) << "the drag edits LFO 1's parameter";
        // These are the processor's and the editor's own parameters: the host hears none of them.
        EXPECT_EQ(gesture(ids[index]), "");
    }
}

TEST_F(LFOPage, TheDisplaysEditsReachTheirPageInOrder)
{
    buildLFOPage();
    auto* curve = viewAt<LFODisplay>(0);
    auto* shape = viewAt<LFOPathDisplay>(1);
    ASSERT_TRUE(curve && shape);
    // The page that owns the displays hears them; the module page maps no parameter to them.
    curve->setListener(&owner);
    shape->setListener(&owner);
    // A default record is enough here: its point 1 lies left of x 150, which is why the double
    // click below inserts at index 2.
    LFOCurveData data;
    curve->mode = LFODisplay::kLFO;
    curve->setLFOCurve(0, &data, 0);
    clearCalls();

    harness.doubleClick(CPoint(10 + 150, 10 + 90));
    // The first click leaves a plain gesture. The second press inserts the point and reports it by
    // tag -1000 with the new index, inside its own begin and end.
    EXPECT_EQ(owner.text, "begin 1 0 end begin t-1000:2 1 0 end");
    owner.text.clear();
    const CPoint point = curve->getPoint(1);
    // Setting the loopback point sends a single value without begin and end.
    harness.click(CPoint(10 + point.x, 10 + point.y), MouseButton::Left,
                  Modifiers({ModifierKey::Control, ModifierKey::Shift}));
    EXPECT_EQ(owner.text, "100");
    owner.text.clear();
    harness.click(CPoint(10 + point.x, 10 + point.y), MouseButton::Right);
    // A removal uses tag -1001 with the index that the point had.
    EXPECT_EQ(owner.text, "begin t-1001:1 0 end");

    LFOPathData path;
    shape->path = &path;
    // Both pointers name one record, so the insertion can be read back from it directly.
    shape->shownPath = &path;
    owner.text.clear();
    harness.doubleClick(CPoint(10 + 40, 120 + 20));
    EXPECT_EQ(owner.text, "begin end begin t-1000:1 0 end");
    // The default path starts with one point, and the double click adds the second.
    EXPECT_EQ(path.numPoints, 2);
    // The edits went to the owner that listens, so the host's handler must have stayed silent
    // throughout.
    EXPECT_TRUE(processor.fixture.handler->calls.empty()) << "no host edit from the displays";
}
