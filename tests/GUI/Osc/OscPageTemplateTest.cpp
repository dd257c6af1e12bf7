// The product's oscillator page from its own description, under the module pages of the five
// slots on a controller connected to a processor: one container of 318 pixels per slot holding the
// slot's type panel, every control bound to a parameter of its page, a sound file dropped on the
// wavetable import panel's lowest zone reaching the page, and the page as the render program
// draws it against its golden image.
#include "tests/GUI/Osc/ControlEdits.h"
#include "tests/GUI/Osc/OscTypePageFixture.h"
#include "tests/GUI/ProductPage.h"

#include "sdk/gui/controls/CRockerSwitch.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/GUI/Osc/GranularOscController.h"
#include "source/GUI/Osc/NoiseOscController.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/SubOscController.h"
#include "source/GUI/Osc/WTOscController.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/DropTargetTracker.h"
#include "support/ScratchDir.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace osc_page_template_test {

using namespace vgui;
namespace fs = std::filesystem;

struct OscPageTemplateTest : osc_test::OscTypePageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startSuite("norva_osc_page_"); }
    static void TearDownTestSuite() { stopSuite(); }

    OscPageTemplateTest()
    {
        for (int32_t slot = 0; slot < 5; ++slot)
            processor.controller().initModule("Oscillator", slot);
        poll();
        processor.controller().getUndoManager().clear();
    }
    ~OscPageTemplateTest() override
    {
        page.reset();
        for (int32_t slot = 1; slot < 5; ++slot)
            processor.controller().initModule("Oscillator", slot);
    }

    // The product's "OscPage" with the module pages it names.
    void open()
    {
        page = std::make_unique<page_test::ProductPage>(
            "OscPage", CPoint(1190, 320),
            [this](std::string_view name, IController* parent, page_test::ProductPage& made) -> IController* {
                if (name.substr(0, 13) != "OscController" || name.size() != 14)
                    return nullptr;
                const int32_t index = name.back() - '0';
                oscs[size_t(index)] = new OscController(parent, &processor.controller(), &made.description,
                                                        &made.harness.runLoop(), index);
                return oscs[size_t(index)];
            });
        ASSERT_NE(page->view, nullptr);
    }
    // A view's rectangle in the frame.
    static CRect frameRect(CView* view)
    {
        CPoint topLeft = view->getViewSize().getTopLeft();
        view->getParentView()->localToFrame(topLeft);
        return CRect(topLeft, view->getViewSize().getSize());
    }
    // Whether the view and every container around it are visible.
    static bool shown(CView* view)
    {
        for (; view; view = view->getParentView())
            if (!view->isVisible())
                return false;
        return true;
    }
    static void forEachView(CViewContainer* container, const std::function<void(CView*)>& visit)
    {
        container->forEachChild([&](CView* child) {
            visit(child);
            if (auto* inner = child->asViewContainer())
                forEachView(inner, visit);
        });
    }

    std::unique_ptr<page_test::ProductPage> page;
    std::array<OscController*, 5> oscs{};
};

// Each slot's page takes exactly one container of 318 pixels, its own slot: the three main slots of
// 270 pixels side by side, then the noise and the sub slot of 190; each holds its type's panel.
TEST_F(OscPageTemplateTest, EachSlotHasOneContainerOf318PixelsHoldingItsTypePanel)
{
    open();
    int32_t containers = 0;
    forEachView(page->view->asViewContainer(), [&](CView* view) {
        if (view->asViewContainer() && view->getHeight() == OscController::kContainerHeight)
            ++containers;
    });
    EXPECT_EQ(containers, 5);
    const CRect slots[] = {
        {0, 0, 270, 318}, {270, 0, 540, 318}, {540, 0, 810, 318}, {810, 0, 1000, 318}, {1000, 0, 1190, 318}};
    for (int32_t index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        ASSERT_NE(oscs[size_t(index)], nullptr);
        CViewContainer* container = oscs[size_t(index)]->getOscContainer();
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->getViewSize(), slots[index]);
    }
    EXPECT_NE(dynamic_cast<WTOscController*>(oscs[0]->getTypePage(kOsc_WT)), nullptr);
    EXPECT_NE(dynamic_cast<NoiseOscController*>(oscs[3]->getTypePage(kOsc_Noise)), nullptr);
    EXPECT_NE(dynamic_cast<SubOscController*>(oscs[4]->getTypePage(kOsc_Sub)), nullptr);
    EXPECT_NE(oscs[0]->getUnisonOverview(), nullptr);
    // A switched-off slot lies under its cover.
    for (int32_t index = 0; index < 5; ++index) {
        const vst3::ParamID enable = processor.controller().getParamIDFor("Oscillator", index, 0);
        int32_t covers = 0;
        forEachView(oscs[size_t(index)]->getOscContainer(), [&](CView* view) {
            if (auto* cover = dynamic_cast<VellKickButton*>(view); cover && cover->getTag() == 0) {
                ++covers;
                EXPECT_EQ(cover->isVisible(), processor.plain(enable) == 0.) << index;
            }
        });
        EXPECT_EQ(covers, 1) << index;
    }
    // As the editor shows it: oscillator A on, B and C switched off under their covers.
    EXPECT_EQ(
        vgui::testing::compareWithGolden("norva-osc-page", page->image(), panel_images::textTolerance()), "");
}

// Every control of the page, on each main slot's five types, belongs to a page that knows its
// parameter; no two controls of a slot overlap unless one of them is a cover or hidden.
TEST_F(OscPageTemplateTest, EveryControlOfEachTypeReachesAParameterOfItsPage)
{
    open();
    for (int32_t type = 0; type < kOsc_Spectral + 1; ++type) {
        SCOPED_TRACE(type);
        oscs[1]->setParamPlainValue(OscController::kParamType, type);
        page->harness.advance(20);
        EXPECT_NE(oscs[1]->getTypePage(type), nullptr);
        std::vector<CControl*> controls;
        forEachView(oscs[1]->getOscContainer(), [&](CView* view) {
            if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() >= 0)
                controls.push_back(control);
        });
        EXPECT_GT(controls.size(), 20u);
        for (CControl* control : controls) {
            auto* listener = dynamic_cast<VellSubController*>(control->getListener());
            ASSERT_NE(listener, nullptr) << control->getTag();
            const vst3::ParamID id = listener->getParamIdForTag(control->getTag());
            EXPECT_NE(processor.controller().getParameterObject(id), nullptr)
                << control->getTag() << " " << id;
        }
        // The controls on screen keep apart, but for the cover over a switched-off slot and the
        // pairs stacked on one place by design (a control over its button, the two scan knobs).
        for (size_t a = 0; a < controls.size(); ++a)
            for (size_t b = a + 1; b < controls.size(); ++b) {
                if (!shown(controls[a]) || !shown(controls[b]) || controls[a]->getHeight() >= 290 ||
                    controls[b]->getHeight() >= 290)
                    continue;
                const CRect first = frameRect(controls[a]);
                const CRect second = frameRect(controls[b]);
                if (first == second)
                    continue;
                EXPECT_FALSE(CRect(first).inset(1, 1).rectOverlap(CRect(second).inset(1, 1)))
                    << controls[a]->getTag() << " and " << controls[b]->getTag() << " overlap";
            }
    }
}

// Every knob, switch and value of the page edits its parameter, with one begin, perform and end
// for the host's: the slots' own controls (pitch, unison and its settings, pan, level, position
// and scan) and the panels of the wavetable, noise and sub slots.
TEST_F(OscPageTemplateTest, EveryControlOfThePageEditsItsParameter)
{
    open();
    for (int32_t index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        if (index == 2)  // the sample kinds' slot controls
            oscs[2]->setParamPlainValue(OscController::kParamType, kOsc_Sample);
        page->harness.advance(20);
        const std::vector<CControl*> controls =
            osc_test::parameterControlsIn(oscs[size_t(index)]->getOscContainer());
        EXPECT_GT(controls.size(), 2u);
        for (CControl* control : controls)
            osc_test::expectControlEditsItsParameter(processor, control);
    }
}

// A granular oscillator's unison settings hold the grain spawn pattern menu of its page: choosing
// "Exp" sets the pattern the engine's granular state reads; other types show no such menu. The
// page's and the slot's other list menus are chosen from too.
TEST_F(OscPageTemplateTest, TheGranularUnisonSettingsChooseTheSpawnPatternTheEngineReads)
{
    constexpr double kExpPattern = 2;  // "Together", "Even", "Exp", "Random"
    open();
    const auto spawnMenuIn = [](OscController* osc) {
        VellOptionMenu* found = nullptr;
        forEachView(osc->getOscContainer(), [&](CView* view) {
            if (auto* menu = dynamic_cast<VellOptionMenu*>(view);
                menu && menu->getTag() == GranularOscState::kParamUnisonTrigPattern)
                found = menu;
        });
        return found;
    };
    oscs[0]->setParamPlainValue(OscController::kParamType, kOsc_Granular);
    oscs[1]->setParamPlainValue(OscController::kParamType, kOsc_Sample);
    page->harness.advance(20);
    EXPECT_EQ(spawnMenuIn(oscs[1]), nullptr);
    VellOptionMenu* menu = spawnMenuIn(oscs[0]);
    ASSERT_NE(menu, nullptr);
    auto* granular = dynamic_cast<GranularOscController*>(oscs[0]->getTypePage(kOsc_Granular));
    EXPECT_EQ(menu->getListener(), granular);
    ASSERT_EQ(menu->getNbEntries(), 4);
    EXPECT_EQ(menu->getEntry(2)->getTitle(), "Exp");
    // It shows with the unison settings, inside them.
    EXPECT_FALSE(shown(menu));
    oscs[0]->setParamPlainValue(OscController::kOpenUnisonSettingsTag, 1);
    page->harness.advance(1);
    ASSERT_TRUE(shown(menu));
    const CRect panel = frameRect(menu->getParentView()->getParentView()->getParentView());
    EXPECT_TRUE(panel.rectInside(frameRect(menu))) << frameRect(menu).top << " " << panel.bottom;

    ASSERT_TRUE(menu->COptionMenu::popup());
    ASSERT_TRUE(page->harness.chooseMenuItem({"Exp"}));
    page->harness.advance(1);
    const vst3::ParamID id = processor.controller().getParamIDFor("GranularOsc", 0, 26);
    EXPECT_EQ(processor.plain(id), kExpPattern);
    process();
    const OscState* engine = processor.controller().getDSPSharedData()->oscStates[0];
    ASSERT_NE(engine, nullptr);
    std::vector<double> values;
    engine->granularState()->getNormalizedValues(values);
    ASSERT_GT(values.size(), size_t(GranularOscState::kParamUnisonTrigPattern));
    EXPECT_EQ(engine->granularState()->toPlainValue(GranularOscState::kParamUnisonTrigPattern,
                                                    values[GranularOscState::kParamUnisonTrigPattern]),
              kExpPattern);
    oscs[0]->setParamPlainValue(OscController::kOpenUnisonSettingsTag, 0);
    processor.edit(id, 0);

    // The window shape menu of the page's settings panel and the slot's detune mode menu beside
    // the pattern are chosen from the same way.
    const struct
    {
        const char* module;
        int32_t tag;
        int32_t entries;
    } others[] = {{"GranularOsc", GranularOscState::kParamWindowShape, 10},
                  {"Oscillator", OscController::kParamDetuneMode, 5}};
    for (const auto& other : others) {
        SCOPED_TRACE(other.tag);
        VellOptionMenu* found = nullptr;
        forEachView(oscs[0]->getOscContainer(), [&](CView* view) {
            if (auto* each = dynamic_cast<VellOptionMenu*>(view); each && each->getTag() == other.tag)
                found = each;
        });
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->getNbEntries(), other.entries);
        const std::string title = found->getEntry(2)->getTitle();
        ASSERT_TRUE(found->COptionMenu::popup());
        ASSERT_TRUE(page->harness.chooseMenuItem({title}));
        const vst3::ParamID chosen = processor.controller().getParamIDFor(other.module, 0, other.tag);
        EXPECT_EQ(processor.plain(chosen), 2.0);
        processor.edit(chosen, 0);
    }
}

// The content-file rockers beside the panels' file menus (the noise slot's too) draw the skin's
// rocker.
TEST_F(OscPageTemplateTest, TheContentRockersDrawTheSkinsRocker)
{
    open();
    const auto contentRockersIn = [](CViewContainer* container) {
        std::vector<CRockerSwitch*> rockers;
        forEachView(container, [&](CView* view) {
            if (auto* rocker = dynamic_cast<CRockerSwitch*>(view);
                rocker && rocker->getHeight() >= 21. && rocker->getWidth() <= 30.)
                rockers.push_back(rocker);
        });
        return rockers;
    };
    for (const int32_t type : {kOsc_WT, kOsc_MultiSample, kOsc_Granular, kOsc_Spectral}) {
        SCOPED_TRACE(type);
        oscs[1]->setParamPlainValue(OscController::kParamType, type);
        page->harness.advance(20);
        const auto rockers = contentRockersIn(oscs[1]->getOscContainer());
        ASSERT_EQ(rockers.size(), 1u);
        EXPECT_NE(rockers.front()->getDrawBackground(), nullptr);
    }
    const auto noise = contentRockersIn(oscs[3]->getOscContainer());
    ASSERT_EQ(noise.size(), 1u);
    EXPECT_NE(noise.front()->getDrawBackground(), nullptr);
}

// A sound file dragged over the wavetable slot shows the import panel over the whole panel; let go
// over the panel's lowest zone ("Spectral", the bottom row of the sound-file zones) it makes the
// oscillator a spectral one playing the file.
TEST_F(OscPageTemplateTest, ADropOnTheImportPanelsLowestZoneReachesTheWavetablePage)
{
    const fs::path wav = *folder / "loop.wav";
    ASSERT_EQ(
        std::system(
            ("sox -n -r 44100 -c 1 -b 16 '" + wav.string() + "' synth 0.2 sine 220 2>/dev/null").c_str()),
        0);
    open();
    auto* wt = dynamic_cast<WTOscController*>(oscs[0]->getTypePage(kOsc_WT));
    ASSERT_NE(wt, nullptr);
    WTImportPanel* panel = wt->getImportPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->getWidth(), 258.);
    EXPECT_GE(panel->getHeight(), 280.);
    // The zone of code 102 is the panel's lowest.
    const CRect lowest(118, 259, 183, 280);
    const CPoint origin = frameRect(panel).getTopLeft();
    const CPoint onZone = origin + lowest.getCenter();
    // In over an empty spot of the slot, on over the panel that shows, down on the zone: the
    // panel stays up while the pointer is over it, lit on the zone.
    auto drag = makeOwned<CDropSource>();
    drag->addFilePath(wav.string());
    DropTargetTracker tracker(&page->harness.frame());
    tracker.move(drag, CPoint(220, 180), {});
    EXPECT_TRUE(panel->isVisible());
    tracker.move(drag, onZone + CPoint(0, -3), {});
    tracker.move(drag, onZone, {});
    EXPECT_EQ(tracker.getTargetView(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getHoveredCode(), 102);
    const DragOperation taken = tracker.drop(drag, onZone, {});
    EXPECT_NE(taken, DragOperation::None);
    page->harness.advance(20);
    poll();
    process();
    poll();
    const vst3::ParamID type =
        processor.controller().getParamIDFor("Oscillator", 0, OscController::kParamType);
    EXPECT_EQ(processor.plain(type), double(kOsc_Spectral));
    EXPECT_EQ(processor.controller().getUndoManager().canUndo(), true);
}

// The render program draws the page from the built description without pages: each slot shows its
// first type panel.
TEST(OscPageRenderProgram, DrawsThePageAsTheGoldenImageShows)
{
    const char* tool = std::getenv("NORVA_RENDER_TOOL");
    const char* build = std::getenv("NORVA_BUILD_DIR");
    ASSERT_TRUE(tool && build);
    const fs::path png = testsupport::scratchDir("norva_osc_page_render_") / "osc-page.png";
    fs::create_directories(png.parent_path());
    const std::string command = "'" + std::string(tool) + "' '" + build +
                                "/resources/norva2.uidesc' OscPage '" + png.string() + "' 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto image = vgui::testing::readPNGFile(png.string());
    ASSERT_TRUE(image);
    EXPECT_EQ(CPoint(image->width, image->height), CPoint(1190, 320));
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-osc-page-render", *image, tolerance), "");
    fs::remove_all(png.parent_path());
}

}  // namespace osc_page_template_test
