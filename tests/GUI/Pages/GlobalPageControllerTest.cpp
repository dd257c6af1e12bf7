// The about page and the global settings page on a controller connected to a processor: the
// splash closes on release, the build texts, the locks, clearing the tuning with Ctrl and the
// tuning menu with and without an MTS-ESP master.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/GlobalPageController.h"
#include "source/GUI/Pages/SplashController.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "source/Parameters/NorvaParameter.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"

#include <cstring>
#include <fstream>

using namespace vgui;
using page_test::PageFixture;

namespace global_page_test {

using GP = GlobalPageController;

// The processor is started once for the suite and shared by its tests, so a parameter set in one
// test keeps its value in the next. The page is built anew in the constructor.
struct SplashTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    SplashTest()
    {
        vgui::UIDescriptionBuilder builder;
        // The order of add() is the index that viewAt() takes: the label is 0 and the button 1.
        // The button has the page's full 400 by 300, so a press beside the label still lands on
        // it.
        builder.tpl("Page",
                    view("CViewContainer")
                        .size(400, 300)
                        .sub("SplashController")
                        .add(view("CTextLabel").at(100, 20).size(200, 22).attr("uidesc-label", "Version"))
                        .add(view("CHoverKickButton").size(400, 300).attr("uidesc-label", "Close")));
        // The callback ignores the controller name because the template asks for just one
        // sub-controller.
        build(builder, [this](std::string_view, IController* parent) {
            page = new SplashController(parent, &processor.controller(), &description, &harness.runLoop());
            return page;
        });
    }
};

TEST_F(SplashTest, TheVersionShowsAndAReleaseAnywhereClosesThePage)
{
    auto* version = viewAt<CTextLabel>(0);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->getText(), "Version 2.0.19");
    const vst3::ParamID about = layout::kShowAboutID;
    // The parameter starts at 1 so that the fall to 0 on release can be seen.
    processor.controller().setParamNormalized(about, 1.0);
    // The label ends at y 42, so at (300, 250) only the button is hit. The value is read between
    // press and release to show that the press alone does not close the page.
    harness.mouseDown({300, 250});
    EXPECT_EQ(processor.controller().getParamNormalized(about), 1.0) << "still pressed";
    harness.mouseUp({300, 250});
    EXPECT_EQ(processor.controller().getParamNormalized(about), 0.0);
}

// Builds the settings page with one control per tag the tests use. Parameters, locks and the
// shared tuning name belong to the suite's processor and outlive a single test, so tests that
// change them have to put them back.
struct GlobalPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    GlobalPageTest()
    {
        vgui::UIDescriptionBuilder builder;
        // The tags tie the template's control names to the parameter ids of the page. The children
        // are later found by their order in the template: lock 0, load button 1, name field 2,
        // menu 3, tuning lock 4, build 5, date 6, scroll view 7. A view inserted in between shifts
        // the indices used in the tests.
        builder.tag("LockQuality", static_cast<int32_t>(GP::kLockOversamplingID))
            .tag("LoadTuning", static_cast<int32_t>(GP::kLoadTuningID))
            .tag("TuningName", static_cast<int32_t>(GP::kTuningNameID))
            .tag("TuningMenu", static_cast<int32_t>(GP::kTuningMenuID))
            .tag("LockTuning", static_cast<int32_t>(GP::kLockTuningID))
            .tag("Build", static_cast<int32_t>(GP::kBuildTextID))
            .tag("Date", static_cast<int32_t>(GP::kDateTextID))
            .tpl(
                "Page",
                view("CViewContainer")
                    .size(400, 300)
                    .sub("GlobalPageController")
                    .add(view("VellOnOffButton").at(42, 32).size(23, 23).attr("control-tag", "LockQuality"))
                    .add(view("VellKickButton").at(10, 142).size(23, 23).attr("control-tag", "LoadTuning"))
                    .add(view("CBitmapTextEdit").at(217, 142).size(110, 23).attr("control-tag", "TuningName"))
                    .add(view("VellAdvancedOptionMenu")
                             .at(217, 170)
                             .size(110, 23)
                             .attr("control-tag", "TuningMenu"))
                    .add(view("VellOnOffButton").at(42, 142).size(23, 23).attr("control-tag", "LockTuning"))
                    .add(view("VellTextLabel").at(206, 226).size(134, 21).attr("control-tag", "Build"))
                    .add(view("VellTextLabel").at(206, 246).size(134, 21).attr("control-tag", "Date"))
                    .add(view("NorvaScrollView")
                             .at(0, 200)
                             .size(200, 100)
                             .attr("vertical-scrollbar", true)
                             .attr("container-size", "200, 700")));
        build(builder, [this](std::string_view, IController* parent) {
            settings =
                new GlobalPageController(parent, &processor.controller(), &description, &harness.runLoop());
            // The same object is kept twice: as the fixture's page and, in settings, with its own
            // type, which the tests need to call the menu methods directly.
            page = settings;
            return settings;
        });
    }
    // The tuning name lies in the processor's shared data, so without this the name set by one
    // test would still be there in the next. The body runs before the fixture base is destroyed,
    // while the processor can still be reached.
    ~GlobalPageTest() override { setShownTuningName(""); }

    // What the processor publishes as its tuning's name.
    void setShownTuningName(const char* name)
    {
        // The controller hands out the shared data as const; the cast lets the test write in the
        // processor's place.
        auto& shared = const_cast<NorvaDSPSharedData&>(*processor.controller().getDSPSharedData());
        // strncpy fills the rest of the range with zeros, so "Just" written over "MTS-ESP: fake"
        // leaves no tail of the longer name.
        std::strncpy(shared.tuningName, name, sizeof(shared.tuningName) - 1);
    }
    // An unknown id or a parameter of another type also reads as not locked. The tests therefore
    // expect true first, which proves that the parameter was found, and false afterwards.
    bool locked(vst3::ParamID id)
    {
        auto* parameter = dynamic_cast<NorvaParameter*>(processor.controller().getParameterObject(id));
        return parameter && parameter->isLocked();
    }
    // Turns the menu into strings that can be compared in one step: a separator becomes "-" and a
    // disabled entry stands in parentheses.
    std::vector<std::string> tuningMenu()
    {
        auto* menu = viewAt<COptionMenu>(3);
        // The page fills the menu in this callback, so it has to run before the entries are read.
        // Calling it directly avoids opening a popup.
        settings->onOptionMenuPrePopup(menu);
        std::vector<std::string> out;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
            CMenuItem* item = menu->getEntry(i);
            // The separator is tested first, so it reads "-" whether or not it is enabled.
            out.push_back(item->isSeparator() ? "-"
                          : item->isEnabled() ? item->getTitle()
                                              : "(" + item->getTitle() + ")");
        }
        return out;
    }

    GlobalPageController* settings = nullptr;
};

TEST_F(GlobalPageTest, BuildAndDateTextsAndTheWheelStep)
{
    auto* build = viewAt<VellTextLabel>(5);
    auto* date = viewAt<VellTextLabel>(6);
    ASSERT_TRUE(build && date);
    EXPECT_EQ(build->getText(), "2.0.19 vst");
    EXPECT_EQ(date->getText(), "25-05-23_b41633f");
    // A value change of their parameters keeps the texts.
    build->setValue(0.7f);
    EXPECT_EQ(build->getText(), "2.0.19 vst");
    // The static function gives the text for the other formats without a page: 0 ends in "aax" and
    // 1 in "AU", while the label above shows the "vst" form.
    EXPECT_EQ(GP::buildText(0), "2.0.19 aax");
    EXPECT_EQ(GP::buildText(1), "2.0.19 AU");
    auto* scroll = viewAt<CScrollView>(7);
    ASSERT_TRUE(scroll && scroll->getVerticalScrollbar());
    // The wheel increment is a fraction of the hidden height, so the product is the step in
    // pixels. With 700 of content and 100 visible, 600 is hidden and an increment of 0.1 gives the
    // 60 expected.
    const double hidden = scroll->getContainerSize().getHeight() - scroll->getVisibleClientRect().getHeight();
    EXPECT_NEAR(scroll->getVerticalScrollbar()->getWheelInc() * hidden, 60., 1e-3);
}

TEST_F(GlobalPageTest, LocksReachTheParameters)
{
    // The click changes the lock button's own parameter, but the lock is checked on the parameter
    // it guards. The second click proves the toggle and leaves the shared parameter unlocked for
    // later tests.
    harness.click({50, 40});
    EXPECT_TRUE(locked(GP::kOversamplingID));
    harness.click({50, 40});
    EXPECT_FALSE(locked(GP::kOversamplingID));
    harness.click({50, 150});
    EXPECT_TRUE(locked(GP::kGlobalTuningID));
    harness.click({50, 150});
    EXPECT_FALSE(locked(GP::kGlobalTuningID));
}

TEST_F(GlobalPageTest, CtrlClickOnLoadTuningClearsTheTuning)
{
    // The tuning takes its name from the file name without the extension, here "Just".
    const std::string path = (testsupport::scratchDir("norva_global_settings_") / "Just.tun").string();
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the processor is told to read it.
    std::ofstream(path) << "[Tuning]\nnote 69 = 6890\n";
    processor.controller().messageSender().sendTuningFile(path.c_str());
    // A tuning has to be loaded first, or the checks after the Ctrl click would prove nothing.
    ASSERT_EQ(processor.dsp->tuningName(), "Just");
    harness.click({20, 150});
    EXPECT_EQ(processor.dsp->tuningName(), "Just") << "a plain click opens the selector instead";
    harness.click({20, 150}, MouseButton::Left, ModifierKey::Control);
    EXPECT_TRUE(processor.dsp->tuningData().empty());
    // Only the old name is ruled out; the test leaves open which name stands for no tuning.
    EXPECT_NE(processor.dsp->tuningName(), "Just");
}

TEST_F(GlobalPageTest, TheTuningMenuFollowsAnMTSESPMaster)
{
    // Only the published name changes between the two menus, so it is what the page decides by.
    // The second list also shows that filling the menu again replaces the old entries and does not
    // append to them.
    setShownTuningName("Just");
    EXPECT_EQ(tuningMenu(), (std::vector<std::string>{"Load Tuning...", "Clear Tuning", "-",
                                                      "(Enable MTS-ESP)", "(MTS-ESP Note-On Only)"}));
    setShownTuningName("MTS-ESP: fake");
    EXPECT_EQ(tuningMenu(), (std::vector<std::string>{"Load Tuning...", "(Clear Tuning)", "-",
                                                      "Enable MTS-ESP", "MTS-ESP Note-On Only"}));
    // The field shows the processor's name on the next tick.
    harness.advance(Animation::Animator::kTickIntervalMs * 2);
    EXPECT_EQ(viewAt<CBitmapTextEdit>(2)->getText(), "MTS-ESP: fake");
}

TEST_F(GlobalPageTest, PreferenceControlsHaveNoContextMenu)
{
    // The button is never added to the page. It is passed straight to the controller, which has to
    // answer null for it.
    auto button = makeOwned<CKickButton>(CRect(0, 0, 10, 10), nullptr, 471000003, nullptr);
    EXPECT_EQ(settings->createContextMenu(button.get(), {}, {}), nullptr);
}

}  // namespace global_page_test
