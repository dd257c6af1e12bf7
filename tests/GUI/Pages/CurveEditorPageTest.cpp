// The curve editor on a controller connected to a processor: opening and closing by the owners'
// buttons, the title and place of the panel, the mod slot's inner controls, edits of the display
// reaching the processor's curves as one undo step, and the processor's answers it ignores.
#include "tests/GUI/PageAnswerForwarder.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/Pages/CurveEditorPages.h"

#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/CurveEditorController.h"
#include "source/GUI/Pages/CurveEditorAnchor.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellTextLabel.h"

#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace curve_editor_page_test {

using namespace vgui;
using page_test::PageFixture;

struct CurveEditorPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    CurveEditorPageTest()
    {
        undo().clear();
        UIDescriptionBuilder builder;
        builder.tag("Shape", static_cast<int32_t>(CurveEditorController::kShapeMenuID))
            .tag("Rise", 11)
            .tpl(
                "Page",
                view("CViewContainer")
                    .size(580, 400)
                    .sub("CurveEditorController")
                    .add(view("VellTextLabel").at(26, 25).size(528, 26))
                    .add(view("VellAdvancedOptionMenu").at(27, 312).size(50, 20).attr("control-tag", "Shape"))
                    .add(
                        view("CViewContainer")
                            .at(231, 311)
                            .size(200, 60)
                            .attr("uidesc-label", "ModSlotControls")
                            .add(
                                view("CViewContainer")
                                    .size(200, 60)
                                    .sub("ModSlotController")
                                    .add(view("VellKnob").at(4, 4).size(26, 26).attr("control-tag", "Rise"))))
                    .add(view("LFODisplay").at(26, 53).size(528, 259)));
        build(builder, [this](std::string_view name, IController* parent) -> IController* {
            if (name != "CurveEditorController")
                return nullptr;
            editor =
                new CurveEditorController(parent, &processor.controller(), &description, &harness.runLoop());
            page = editor;
            return editor;
        });
    }
    ~CurveEditorPageTest() override
    {
        if (root)
            harness.frame().removeView(root, true);
        root = nullptr;
        undo().clear();
    }

    UndoManager& undo() { return processor.controller().getUndoManager(); }
    void open(vst3::ParamID id, double value = 1.0) { processor.controller().setParamNormalized(id, value); }
    double openValue(vst3::ParamID id) { return processor.controller().getParamNormalized(id); }
    const LFOCurveData& slotCurve(int32_t slot, int32_t curve)
    {
        return *processor.controller().getDSPSharedData()->modSlotCurves[static_cast<size_t>(slot)]
                                                                        [static_cast<size_t>(curve)];
    }
    // An edit in the display as the user makes it: a point inserted and moved.
    void editDisplay(CPoint point)
    {
        LFODisplay* display = editor->getDisplay();
        editor->controlBeginEdit(display);
        display->insertPoint(1, point);
        editor->valueChanged(display);
        editor->controlEndEdit(display);
    }
    void sendCurveEdit(const char16_t* type, int64_t module, int64_t shape, int64_t update, size_t bytes)
    {
        auto message = processor.fixture.message("CurveEdit");
        auto* attributes = message->getAttributes();
        attributes->setString("ModuleTypeString", type);
        attributes->setInt("ModuleID", module);
        attributes->setInt("ShapeID", shape);
        attributes->setInt("UpdateGraph", update);
        std::vector<uint8_t> data(bytes);
        LFOCurveData curve;
        curve.resetToConstant();
        std::memcpy(data.data(), &curve, std::min(bytes, sizeof curve));
        attributes->setBinary("Data", data.data(), static_cast<uint32_t>(data.size()));
        editor->notify(VstMessage(message.get()));
    }

    CurveEditorController* editor = nullptr;
};

TEST_F(CurveEditorPageTest, OneOwnerAtATimeWithItsTitlePlaceAndControls)
{
    ASSERT_NE(editor->getDisplay(), nullptr);
    ASSERT_NE(editor->getPanel(), nullptr);
    EXPECT_FALSE(editor->getPanel()->isVisible());

    open(CurveEditorController::remapOpenID(1));
    EXPECT_EQ(editor->getTitle(), "OSC B Remap Edit");
    EXPECT_EQ(editor->getPanel()->getViewSize().getTopLeft(), CPoint(624, 0));
    EXPECT_FALSE(editor->getModSlotControls()->isVisible());

    open(CurveEditorController::slotOpenID(12, 1));
    EXPECT_DOUBLE_EQ(openValue(CurveEditorController::remapOpenID(1)), 0.0);
    EXPECT_EQ(editor->getTitle(), "Mod13 Aux Curve Edit");
    EXPECT_EQ(editor->getPanel()->getViewSize().getTopLeft(), CPoint(10, 0));
    EXPECT_TRUE(editor->getPanel()->isVisible());
    EXPECT_TRUE(editor->getModSlotControls()->isVisible());
    ASSERT_NE(editor->getModSlotController(), nullptr);
    EXPECT_EQ(editor->getModSlotController()->getSlot(), 12);
    EXPECT_EQ(editor->getModSlotController()->getParamIdForTag(11), modSlotParamID(12, 11));

    open(CurveEditorController::slotOpenID(3, 0));
    EXPECT_EQ(editor->getTitle(), "Mod4 Source Curve Edit");
    EXPECT_EQ(editor->getPanel()->getViewSize().getTopLeft(), CPoint(500, 0));

    // The page changes: every button goes off and the editor closes.
    open(CurveEditorController::kPageID, 0.5);
    EXPECT_EQ(editor->getModuleType(), nullptr);
    EXPECT_FALSE(editor->getPanel()->isVisible());
    EXPECT_DOUBLE_EQ(openValue(CurveEditorController::slotOpenID(3, 0)), 0.0);
}

TEST_F(CurveEditorPageTest, AnEditReachesTheSlotsCurveAsOneUndoStep)
{
    open(CurveEditorController::slotOpenID(2, 0));
    const LFOCurveData before = slotCurve(2, 0);
    LFODisplay* display = editor->getDisplay();
    const CRect size = display->getViewSize();
    editDisplay(CPoint(size.getWidth() * 0.5, size.getHeight() * 0.25));
    const LFOCurveData& after = slotCurve(2, 0);
    ASSERT_EQ(after.numPoints, display->getNumPoints());
    for (int32_t i = 0; i <= after.numPoints; ++i) {
        EXPECT_NEAR(after.xVals[i], display->getPoint(i).x / size.getWidth(), 1e-4) << i;
        EXPECT_NEAR(after.yVals[i], display->getPoint(i).y / size.getHeight(), 1e-4) << i;
    }
    EXPECT_EQ(undo().position(), 1u);
    undo().undo();
    EXPECT_FALSE(slotCurve(2, 0).differsFrom(before));
    undo().redo();
    EXPECT_EQ(slotCurve(2, 0).numPoints, before.numPoints + 1);

    // An edit that ends where it began records nothing.
    editor->controlBeginEdit(display);
    editor->valueChanged(display);
    editor->controlEndEdit(display);
    EXPECT_EQ(undo().position(), 1u);

    // The shape menu's "Default" brings back the straight line; "Save Shape..." closes it.
    auto* shapes = dynamic_cast<VellAdvancedOptionMenu*>(root->getView(1));
    ASSERT_NE(shapes, nullptr);
    editor->onOptionMenuPrePopup(shapes);
    ASSERT_GE(shapes->getNbEntries(), 4);
    EXPECT_EQ(shapes->getEntry(0)->getTitle(), "Default");
    EXPECT_TRUE(shapes->getEntry(1)->isSeparator());
    EXPECT_EQ(shapes->getEntry(shapes->getNbEntries() - 1)->getTitle(), "Save Shape...");
    auto* reset = dynamic_cast<LambdaMenuItem*>(shapes->getEntry(0));
    ASSERT_NE(reset, nullptr);
    reset->getFunction()();
    EXPECT_EQ(slotCurve(2, 0).numPoints, 1);
    EXPECT_EQ(undo().position(), 2u);
}

TEST_F(CurveEditorPageTest, AnswersThatDoNotFitAreIgnored)
{
    open(CurveEditorController::slotOpenID(5, 1));
    LFODisplay* display = editor->getDisplay();
    const int32_t points = display->getNumPoints();
    const double y0 = display->getPoint(0).y;
    // A record a byte short, another shape, another module type, no graph update.
    sendCurveEdit(u"ModSlot", 5, 1, 1, sizeof(LFOCurveData) - 1);
    sendCurveEdit(u"ModSlot", 5, 5, 1, sizeof(LFOCurveData));
    sendCurveEdit(u"WTOsc", 5, 1, 1, sizeof(LFOCurveData));
    sendCurveEdit(u"ModSlot", 5, 1, 0, sizeof(LFOCurveData));
    EXPECT_EQ(display->getNumPoints(), points);
    EXPECT_DOUBLE_EQ(display->getPoint(0).y, y0);
    // The matching answer loads its curve.
    sendCurveEdit(u"ModSlot", 5, 1, 1, sizeof(LFOCurveData));
    EXPECT_DOUBLE_EQ(display->getPoint(0).y, display->getViewSize().getHeight() * 0.5);
}

TEST_F(CurveEditorPageTest, TheTitleDragsThePanelAndKeepsItReachable)
{
    open(CurveEditorController::slotOpenID(0, 1));
    CViewContainer* panel = editor->getPanel();
    auto* title = dynamic_cast<VellTextLabel*>(panel->getView(0));
    ASSERT_NE(title, nullptr);
    const auto drag = [&](CPoint from, CPoint to) {
        MouseDownEvent down;
        down.mousePosition = from;
        editor->viewOnEvent(title, down);
        EXPECT_TRUE(down.consumed);
        MouseMoveEvent move;
        move.mousePosition = to;
        editor->viewOnEvent(title, move);
        EXPECT_TRUE(move.consumed);
        MouseUpEvent up;
        up.mousePosition = to;
        editor->viewOnEvent(title, up);
    };
    // A move without a press passes untouched.
    MouseMoveEvent idle;
    idle.mousePosition = CPoint(40, 40);
    editor->viewOnEvent(title, idle);
    EXPECT_FALSE(idle.consumed);

    const CRect start = panel->getViewSize();
    drag(CPoint(40, 30), CPoint(70, 50));
    EXPECT_EQ(panel->getViewSize(), CRect(start).offset(30, 20));
    CRect inner = panel->getViewSize();
    inner.inset(25, 25);
    EXPECT_EQ(panel->getMouseableArea(), inner);
    // Far up and left: the inner top stays at 0 and 50 pixels of the inner panel inside.
    drag(CPoint(40, 30), CPoint(-2000, -2000));
    EXPECT_DOUBLE_EQ(panel->getViewSize().top, -25.);
    EXPECT_DOUBLE_EQ(panel->getViewSize().right - 25., 50.);
    // Far down and right: the inner top 30 pixels above the bottom, its left 50 inside the right.
    const CView* parent = panel->getParentView();
    drag(CPoint(40, 30), CPoint(5000, 5000));
    EXPECT_DOUBLE_EQ(panel->getViewSize().top + 25., parent->getHeight() - 30.);
    EXPECT_DOUBLE_EQ(panel->getViewSize().left + 25., parent->getWidth() - 50.);
}

TEST_F(CurveEditorPageTest, AnXShaperCurveShowsTheDistortionsLevelAndClosesWithItsEffect)
{
    auto& controller = processor.controller();
    ASSERT_TRUE(controller.insertFXModule(0, 0, 0, false, nullptr));
    processor.controller().messageSender().sendPollForMessages();
    editor->refreshDistortionParams();
    const vst3::ParamID button = CurveEditorController::xShaperOpenID(0, 1);
    ASSERT_NE(controller.getParameterObject(button), nullptr);
    setCurveEditorAnchor(CPoint(269., 300.));  // the page 80 above the editor's lower place
    open(button);
    EXPECT_EQ(editor->getTitle(), "X-Shaper B Edit (Drive at 100%)");
    EXPECT_EQ(editor->getPanel()->getViewSize().top, 360.);
    editor->animate();
    // No level yet: one marker at the bottom of the curve.
    EXPECT_DOUBLE_EQ(editor->getDisplay()->inputMarkerA, 0.);
    EXPECT_DOUBLE_EQ(editor->getDisplay()->inputMarkerB, -1.);
    // A new X-Shaper curve takes no edit before the processor's answer.
    const size_t steps = undo().size();
    editor->controlBeginEdit(editor->getDisplay());
    editor->valueChanged(editor->getDisplay());
    editor->controlEndEdit(editor->getDisplay());
    EXPECT_EQ(undo().size(), steps);

    ASSERT_TRUE(controller.removeFXModule(0, 0, false));
    processor.controller().messageSender().sendPollForMessages();
    editor->refreshDistortionParams();
    EXPECT_EQ(editor->getModuleType(), nullptr);
    EXPECT_FALSE(editor->getPanel()->isVisible());
}

// The product panel's delay controls belong to an LFO-driven main curve: they show for a slot's
// main curve whose source is an LFO playing a shape or a path, bound to that slot's delay
// parameters, and stay hidden for its aux curve, other sources, the LFO's other types and the
// other owners; the smoothing controls show for both curves of every slot.
TEST_F(CurveEditorPageTest, TheDelayControlsShowForAnLFODrivenMainCurveOnly)
{
    page_test::ProductCurveEditor panel(processor);
    CurveEditorController* shown = panel.editor;
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->getLFOControls(), nullptr);
    ASSERT_NE(shown->getModSlotControls(), nullptr);
    constexpr int32_t kSlot = 7;
    constexpr int32_t kLFO1 = 6;
    auto& sender = processor.controller().messageSender();
    const int32_t destination = processor.destinationOf("Oscillator", 0);
    ASSERT_GE(destination, 0);
    const auto setLFOType = [&](int32_t lfo, double plain) {
        const vst3::ParamID id = 104000013u + 1000u * static_cast<vst3::ParamID>(lfo);
        vst3::Parameter* type = processor.controller().getParameterObject(id);
        ASSERT_NE(type, nullptr) << id;
        processor.controller().setParamNormalized(id, type->toNormalized(plain));
    };
    struct Restore
    {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        sender.sendModMatrixAssign(kSlot, 0, 0, -1);
        sender.sendPollForMessages();
        setLFOType(0, 0.);
        setLFOType(9, 0.);
    }};

    struct Case
    {
        const char* what;
        int32_t source;
        int32_t lfo;
        double lfoType;
        vst3::ParamID open;
        bool delayShown;
        bool smoothingShown;
    };
    const Case cases[] = {
        {"LFO 1 playing its shape", kLFO1, 0, 0., CurveEditorController::slotOpenID(kSlot, 0), true, true},
        {"LFO 1 playing its path", kLFO1, 0, 1., CurveEditorController::slotOpenID(kSlot, 0), true, true},
        {"LFO 10 playing its shape", kLFO1 + 9, 9, 0., CurveEditorController::slotOpenID(kSlot, 0), true,
         true},
        {"LFO 1 of another type", kLFO1, 0, 2., CurveEditorController::slotOpenID(kSlot, 0), false, true},
        {"the aux curve", kLFO1, 0, 0., CurveEditorController::slotOpenID(kSlot, 1), false, true},
        {"the mod wheel", 1, 0, 0., CurveEditorController::slotOpenID(kSlot, 0), false, true},
        {"a remap curve", kLFO1, 0, 0., CurveEditorController::remapOpenID(0), false, false},
    };
    for (const Case& c : cases) {
        sender.sendModMatrixAssign(kSlot, c.source, 0, destination);
        sender.sendPollForMessages();
        setLFOType(c.lfo, c.lfoType);
        open(c.open);
        shown->animate();
        EXPECT_EQ(shown->getLFOControls()->isVisible(), c.delayShown) << c.what;
        EXPECT_EQ(shown->getModSlotControls()->isVisible(), c.smoothingShown) << c.what;
        if (c.delayShown) {
            ModSlotController* slot = shown->getModSlotController();
            ASSERT_NE(slot, nullptr);
            // The delay knob and the beat-sync switch of the panel are the slot's own (the knob's
            // caption has no tag).
            std::vector<vst3::ParamID> bound;
            shown->getLFOControls()->forEachChild([&](CView* inner) {
                if (auto* container = inner->asViewContainer())
                    container->forEachChild([&](CView* view) {
                        if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() != -1)
                            bound.push_back(slot->getParamIdForTag(control->getTag()));
                    });
            });
            EXPECT_EQ(bound,
                      (std::vector<vst3::ParamID>{modSlotParamID(kSlot, ModSlot::kParamDelayOffset),
                                                  modSlotParamID(kSlot, ModSlot::kParamDelayBeatSync)}))
                << c.what;
            // Changing the LFO's type while the editor is open follows at the next frame.
            setLFOType(c.lfo, 3.);
            shown->animate();
            EXPECT_FALSE(shown->getLFOControls()->isVisible()) << c.what;
        }
        shown->closeAll();
    }
}

// The product's "CurveEditor" panel with the default skin's art, once per kind of owner: a mod
// slot's main curve driven by LFO 1 (so with the delay controls) and bent by an edit, a wavetable
// oscillator's remap curve and a spectral oscillator's filter curve and a distortion's X-Shaper
// curve, stacked (each owner moves the panel to its own place, all within 1100 pixels).
TEST_F(CurveEditorPageTest, TheProductPanelOfEachOwnerAsDrawn)
{
    page_test::ProductCurveEditor panel(processor);
    CurveEditorController* shown = panel.editor;
    page_test::ProductPage& product = panel.product;
    ASSERT_NE(shown, nullptr);
    LFOCurveData bent = straightCurve();
    bent.numPoints = 2;
    bent.xVals[1] = 0.3;
    bent.yVals[1] = 0.2;
    bent.curveVals[1] = 0.8;
    bent.xVals[2] = 1.;
    bent.yVals[2] = 0.;
    bent.curveVals[2] = 0.5;
    // LFO 1 drives the slot, so its panel shows the delay controls as well.
    const int32_t destination = processor.destinationOf("Oscillator", 0);
    ASSERT_GE(destination, 0);
    processor.controller().messageSender().sendModMatrixAssign(4, 6, 0, destination);
    processor.controller().messageSender().sendCurveEditData("ModSlot", 4, 0, curveBytes(bent));
    processor.controller().messageSender().sendPollForMessages();

    std::vector<vgui::testing::RgbaImage> owners;
    for (const vst3::ParamID id :
         {CurveEditorController::slotOpenID(4, 0), CurveEditorController::remapOpenID(0),
          CurveEditorController::spectralOpenID(0)}) {
        open(id);
        shown->animate();
        product.harness.advance(1);
        ASSERT_TRUE(product.view->isVisible()) << shown->getTitle();
        owners.push_back(product.image());
    }

    // A distortion's X-Shaper curve A, bent the same way, with the panel placed above its page; the
    // processor's answers reach the editor as an open editor window hands them over.
    auto& controller = processor.controller();
    struct Forwarding
    {
        NorvaController& controller;
        PageAnswerForwarder forwarder;
        ~Forwarding() { controller.removeEditor(&forwarder); }
    } forwarding{controller, {}};
    forwarding.forwarder.page = shown;
    controller.addEditor(&forwarding.forwarder);
    ASSERT_TRUE(controller.insertFXModule(0, 0, 0, false, nullptr));
    controller.messageSender().sendPollForMessages();
    shown->refreshDistortionParams();
    const int32_t distortion = controller.findFXModulesOfType(0).at(0);
    controller.messageSender().sendCurveEditData("FXDistortion", distortion, 0, curveBytes(bent));
    setCurveEditorAnchor(CPoint(0., 380.));
    open(CurveEditorController::xShaperOpenID(distortion, 0));
    processor.controller().messageSender().sendPollForMessages();
    processor.idleLoop->fire();
    shown->animate();
    product.harness.advance(1);
    EXPECT_EQ(shown->getTitle(), "X-Shaper A Edit (Drive at 0%)");
    EXPECT_EQ(shown->getPanel()->getViewSize().top, 0.);
    EXPECT_EQ(shown->getDisplay()->getNumPoints(), bent.numPoints) << "the processor's curve is shown";
    owners.push_back(product.image());

    // Under every owner the shape menu shows its caption and the grid box its value, light on dark.
    const auto lightPixels = [](const vgui::testing::RgbaImage& image, CRect r) {
        int count = 0;
        for (auto y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
            for (auto x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x)
                count += image.at(x, y).red > 160 && image.at(x, y).green > 160 && image.at(x, y).blue > 160;
        return count;
    };
    for (const auto& image : owners) {
        EXPECT_GT(lightPixels(image, CRect(27, 312, 77, 332)), 20) << "\"Preset..\" on the shape menu";
        EXPECT_GT(lightPixels(image, CRect(470, 314, 530, 334)), 5) << "the grid's value";
    }

    shown->closeAll();
    ASSERT_TRUE(controller.removeFXModule(0, 0, false));
    controller.messageSender().sendPollForMessages();
    processor.controller().messageSender().sendCurveEditData("ModSlot", 4, 0, curveBytes(straightCurve()));
    processor.controller().messageSender().sendModMatrixAssign(4, 0, 0, -1);
    processor.controller().messageSender().sendPollForMessages();
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-curve-editor-owners", panel_images::stacked(owners),
                                               panel_images::textTolerance()),
              "");
}

}  // namespace curve_editor_page_test
