// The sub oscillator page under its module page on a controller connected to a processor: the
// inert phase control, the phase menu, the shape buttons' cells and hints; and the unison
// overview's lines as recorded geometry.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/SubOscController.h"
#include "source/GUI/Osc/UnisonOverview.h"

namespace sub_osc_test {

using namespace vgui;
using page_test::PageFixture;

// Builds a page for oscillator 4 with the sub oscillator's page nested in it, on a processor that
// all tests of the suite share. Each test sets parameters in plain units through the sub page,
// acts on the knob or the shape button, and reads back the controller's value or the recorded host
// gesture. Because the processor outlives each test, the destructor resets the module and the undo
// history. The overview tests at the end need no processor: they draw into a recording context and
// compare line geometry.
struct SubOscPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    SubOscPageTest()
    {
        UIDescriptionBuilder builder;
        builder.tag("Shape", SubOscController::kShapeTag)
            .tag("Phase", SubOscController::kInitialPhaseTag)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("OscController4")
                     .add(view("CViewContainer")
                              .size(300, 200)
                              .sub("SubOscController")
                              .add(view("VellKnob").at(0, 0).size(20, 20).attr("control-tag", "Phase"))
                              .add(view("VellRadioButton")
                                       .at(30, 0)
                                       .size(36, 34)
                                       .attr("custom-view-name", "SubOscShapeRadioButton")
                                       .attr("control-tag", "Shape")
                                       .attr("clickValue", "3"))));
        // The name is ignored: whatever controller is asked for here, an OscController for module
        // 4 is made and remembered.
        build(builder, [this](std::string_view name, IController* parent) -> IController* {
            osc = new OscController(parent, &processor.controller(), &description, &harness.runLoop(), 4);
            page = osc;
            return osc;
        });
        sub = dynamic_cast<SubOscController*>(osc->getTypePage(kOsc_Sub));
        // Children are found by index, in the order of the add() calls above: the knob is 0, the
        // shape button 1. A view added before them shifts both.
        auto* inner = root->getView(0)->asViewContainer();
        phase = dynamic_cast<CControl*>(inner->getView(0));
        shape = dynamic_cast<SubOscShapeRadioButton*>(inner->getView(1));
        // Drops the calls made while building, so gesture() reports only what a test does.
        clearCalls();
    }
    ~SubOscPageTest() override
    {
        processor.controller().initModule("Oscillator", 4);
        processor.controller().getUndoManager().clear();
    }
    void setPlain(int32_t tag, double plain) { sub->setParamPlainValue(tag, plain); }

    OscController* osc = nullptr;
    SubOscController* sub = nullptr;
    CControl* phase = nullptr;
    SubOscShapeRadioButton* shape = nullptr;
};

TEST_F(SubOscPageTest, ThePhaseIsInertWhileContiguous)
{
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(phase, nullptr);
    const vst3::ParamID id = sub->getParamIdForTag(SubOscController::kInitialPhaseTag);
    // Set before clearCalls(), so this edit is not among the recorded calls checked below.
    setPlain(SubOscController::kContiguousPhaseTag, 1);
    clearCalls();
    const double before = processor.controller().getParamNormalized(id);
    phase->beginEdit();
    phase->setValue(0.75f);
    phase->valueChanged();
    phase->endEdit();
    EXPECT_EQ(processor.controller().getParamNormalized(id), before);
    EXPECT_EQ(gesture(id), "");

    // The same gesture now reaches the parameter, which shows that the knob is connected and that
    // the mode alone held it back.
    setPlain(SubOscController::kContiguousPhaseTag, 0);
    phase->beginEdit();
    phase->setValue(0.75f);
    phase->valueChanged();
    phase->endEdit();
    EXPECT_NEAR(processor.controller().getParamNormalized(id), 0.75, 1e-6);
}

TEST_F(SubOscPageTest, ThePhaseMenuOffersWrapOnlyWhileNotContiguous)
{
    // Makes a new menu on each call, since its entries depend on the current parameter. Returns
    // the titles of entries 1 to 3 at most, and whether entry 1 is checked.
    auto titles = [&] {
        auto menu = owned(sub->createContextMenu(phase, {}, {}));
        std::vector<std::string> shown;
        for (int32_t n = 1; n < 4 && n < menu->getNbEntries(); ++n)
            shown.push_back(menu->getEntry(n)->isSeparator() ? "-" : menu->getEntry(n)->getTitle());
        return std::make_pair(shown, menu->getEntry(1)->isChecked());
    };
    setPlain(SubOscController::kContiguousPhaseTag, 0);
    EXPECT_EQ(titles().first, (std::vector<std::string>{"Contiguous", "Wrap Phase", "-"}));
    EXPECT_FALSE(titles().second);
    // Without the wrap entry the separator moves up to second place.
    setPlain(SubOscController::kContiguousPhaseTag, 1);
    EXPECT_EQ(titles().first[0], "Contiguous");
    EXPECT_EQ(titles().first[1], "-");
    EXPECT_TRUE(titles().second);
}

TEST_F(SubOscPageTest, ShapeButtonsDrawTheirCellAndNameTheirShape)
{
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getClickValue(), 3.f);
    // The button's click value is 3, so at 0 it draws its unselected cell and at 3 its selected
    // one. Only y differs, 34 against 135.
    setPlain(SubOscController::kShapeTag, 0);
    EXPECT_EQ(shape->cellOffset(), CPoint(36, 34));
    setPlain(SubOscController::kShapeTag, 3);
    EXPECT_EQ(shape->cellOffset(), CPoint(36, 135));
    EXPECT_EQ(sub->getParamHintText(shape), "Saw");
}

TEST_F(SubOscPageTest, TheModulePageSaysItsLetter)
{
    // Module 4 takes the letter S.
    EXPECT_EQ(osc->substituteModuleLetter("? Level"), "S Level");
    EXPECT_EQ(osc->getOscType(), kOsc_Sub);
}

// The lines one draw of the overview makes: x and height of each, and its colour.
struct Line
{
    double x;
    // Start y minus end y, so a line drawn upwards from its start has a positive height.
    double height;
    CColor colour;
};
// Keeps the order of drawing, so lines[0] is the first line drawn.
std::vector<Line> linesOf(UnisonOverview& overview)
{
    vgui::testing::RecordingDrawContext context(CRect(0, 0, 200, 100));
    overview.draw(&context);
    std::vector<Line> lines;
    for (const auto& record : context.recordsOf(vgui::testing::DrawRecord::Op::Line))
        lines.push_back({record.points[0].x, record.points[0].y - record.points[1].y, record.color});
    return lines;
}

TEST(UnisonOverviewDrawing, LinesFollowVoicesDetuneAndBlend)
{
    UnisonOverview overview(CRect(0, 0, 102, 52), nullptr, -1);
    // The middle of the 102 wide view, the reach to each side at full detune, and the scale from
    // level to height.
    const double cx = 51., h = 50., d = 50.;
    overview.voiceCount = 1;
    auto lines = linesOf(overview);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].x, cx, 1e-4);
    EXPECT_NEAR(lines[0].height, 0.7079460024833679 * d + 2, 1e-3);

    overview.voiceCount = 2;
    overview.detune = 0.5f;
    lines = linesOf(overview);
    ASSERT_EQ(lines.size(), 2u);
    // Half detune spreads two voices by 25 each way: x is 26 and 76.
    EXPECT_NEAR(lines[0].x, cx - h * 0.5, 1e-4);
    EXPECT_NEAR(lines[1].x, cx + h * 0.5, 1e-4);

    overview.voiceCount = 7;
    overview.detune = 1.f;
    overview.blend = 1.f;
    lines = linesOf(overview);
    ASSERT_EQ(lines.size(), 7u);
    // Seven voices are spaced evenly from 1 to 101, with voice 3 at 51.
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_NEAR(lines[static_cast<size_t>(i)].x, cx + h * (2. * i / 6 - 1), 1e-3) << i;
    // At full blend the centre line is about 24.2 high and the outer one about 31.5.
    EXPECT_NEAR(lines[3].height, 0.44419 * d + 2, 1e-3);
    EXPECT_NEAR(lines[0].height, 0.590832 * d + 2, 1e-3);

    // Voices and detune stay as set above, so only the mode can pull the lines together.
    overview.detuneMode = 9;
    for (const Line& line : linesOf(overview))
        EXPECT_NEAR(line.x, cx, 1e-4) << "an unknown mode draws at the centre";
}

}  // namespace sub_osc_test
