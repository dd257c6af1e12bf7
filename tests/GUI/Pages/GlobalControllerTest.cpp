// The main synth page on a controller connected to a processor: page switches and their shortcuts,
// the metering groups the processor computes, the meters, the voicing panel and its voice text,
// the MIDI output display's speed, the resize corner, the load graph and drops on the frame.
#include "tests/GUI/PageFixture.h"

#include "source/Controller/ControllerContext.h"
#include "source/Controller/MidiOutputDisplayData.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/GlobalController.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/MidiOutputDisplay.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellVuMeter.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace vgui;
using page_test::PageFixture;

namespace global_controller_test {

using GC = GlobalController;

// Drives the real page controller against a running processor: tests write parameters or shared
// status, let the run loop tick, then read back views and parameters. The processor is started
// once for the suite, so its state carries over from test to test. The constructor resets the
// navigation parameters and the scroll speed; a test that changes mono, the zoom, meter levels or
// voice counts puts them back itself.
struct GlobalControllerTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    GlobalControllerTest()
    {
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        // Every test starts on the synth page's oscillators.
        for (const auto& [id, plain] : {std::pair{layout::kPageID, 0.},
                                        {layout::kShowPresetBrowserID, 0.},
                                        {layout::kMainAreaID, 0.},
                                        {layout::kUpperPageID, 0.},
                                        {layout::kLowerPageID, 0.},
                                        {layout::kExpandedTopPanelID, 0.},
                                        {GC::kScrollSpeedID, 0.},
                                        {layout::kFXExpandedID, 0.},
                                        {layout::kMatrixExpandedID, 0.}})
            setUI(id, plain);
        // viewAt() in the tests counts the children in the order added here: 0 selector, 1 expand
        // button, 2 poly count, 3 its blackout, 4 mono, 5 voice text, 6 main meter, 7 oscillator
        // meter, 8 MIDI display, 9 resize corner, 10 load graph. Inserting a view in the middle
        // shifts those indices, and moving one breaks the fixed click points.
        vgui::UIDescriptionBuilder builder;
        builder.tag("Upper", static_cast<int32_t>(layout::kUpperPageID))
            .tag("Expand", static_cast<int32_t>(layout::kExpandedTopPanelID))
            .tag("Poly", GC::kPolyCountTag)
            .tag("Mono", GC::kMonoTag)
            .tag("Voices", static_cast<int32_t>(GC::kVoiceCountDisplayID))
            .tag("VUL", GC::kFirstMeterTag)
            .tag("VUOscA", GC::kFirstMeterTag + 4)
            .tag("Resize", GC::kResizeTag)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("GlobalController")
                     .attr("uidesc-label", "NorvaGUI")
                     .add(view("GridSwitch")
                              .at(0, 0)
                              .size(250, 20)
                              .attr("control-tag", "Upper")
                              .attr("grid-size", "7, 1"))
                     .add(view("VellOnOffButton").at(260, 0).size(30, 20).attr("control-tag", "Expand"))
                     .add(view("BitmapTextParamDisp").at(0, 40).size(60, 20).attr("control-tag", "Poly"))
                     .add(view("Blackout").at(0, 40).size(60, 20).attr("uidesc-label", "PolyBlackout"))
                     .add(view("VellOnOffButton").at(70, 40).size(30, 20).attr("control-tag", "Mono"))
                     .add(view("BitmapTextParamDisp").at(110, 40).size(80, 20).attr("control-tag", "Voices"))
                     .add(view("VellVuMeter").at(0, 80).size(10, 40).attr("control-tag", "VUL"))
                     .add(view("VellVuMeter").at(20, 80).size(10, 120).attr("control-tag", "VUOscA"))
                     .add(view("MidiOutputDisplay").at(100, 80).size(100, 50))
                     .add(view("ResizeControl").at(380, 280).size(20, 20).attr("control-tag", "Resize"))
                     .add(view("CPUGraph").at(210, 80).size(120, 16)));
        // The page is built by a factory so the test can keep the typed pointer in global as well
        // as the base fixture's page pointer; both name the same controller.
        build(builder, [this](std::string_view, IController* parent) {
            global = new GlobalController(parent, &processor.controller(), &description, &harness.runLoop());
            page = global;
            return global;
        });
        // Key presses sent through the harness reach the page's shortcuts through this hook.
        harness.frame().registerKeyboardHook(global);
        processor.controller().addDialogPresenter(&alerts);
    }
    // This body runs before the alerts member and the base fixture are destroyed. The processor's
    // controller outlives the test, so it must let go of the presenter here, and the frame must
    // drop its hook while the page still exists.
    ~GlobalControllerTest() override
    {
        processor.controller().removeDialogPresenter(&alerts);
        harness.frame().unregisterKeyboardHook(global);
    }

    // Takes a plain value and normalizes it through the parameter's own range. The fatal assertion
    // needs a void function and leaves just this helper, so after a bad id the calling test
    // carries on with the parameter unchanged.
    void setUI(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    // Rounds instead of truncating, since a discrete value that has been through normalization can
    // come back slightly below its integer.
    int32_t ui(vst3::ParamID id) { return static_cast<int32_t>(std::lround(processor.plain(id))); }
    void setGlobal(int32_t tag, double plain) { setUI(idOf(tag), plain); }
    // The controller sees the processor's status as read-only. Casting that away lets a test plant
    // voice and grain counts without playing notes; the record is shared by the suite, so planted
    // counts must be zeroed afterwards.
    NorvaDSPStatus& status()
    {
        return const_cast<NorvaDSPStatus&>(*processor.controller().getDSPSharedData()->status);
    }
    // Advances two animation intervals so that at least one tick falls inside the step, wherever
    // the timer stood before.
    void tick() { harness.advance(Animation::Animator::kTickIntervalMs * 2); }
    void altKey(char32_t character) { harness.key(VirtualKey::None, character, ModifierKey::Alt); }

    GlobalController* global = nullptr;
    page_test::AlertLog alerts;
};

TEST_F(GlobalControllerTest, MeteringFlagsFollowThePagesAtTheProcessor)
{
    // The flags are bits: 1 is set in each row, upper page 1 adds 2 (giving 3) and upper page 2
    // adds 4 (giving 5). The row {0, 1, 2, 5} shows that main area 1 keeps the upper page's bit,
    // while {2, 0, 5, 1} is left with the base bit alone.
    const struct
    {
        int32_t page, area, upper, flags;
    } cases[] = {{0, 0, 0, 1}, {0, 0, 1, 3}, {0, 0, 2, 5}, {0, 0, 3, 1}, {0, 1, 2, 5},
                 {0, 2, 3, 1}, {0, 3, 5, 1}, {1, 0, 0, 1}, {2, 0, 5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(GC::meteringFlags(c.page, c.area, c.upper), c.flags) << c.page << c.area << c.upper;
    // Switching the upper page tells the processor which meters to compute.
    setUI(layout::kUpperPageID, 1);
    // Read straight from the DSP object, so this covers the whole way from a parameter change
    // through the page to the processor, not just the static function above.
    EXPECT_EQ(processor.dsp->meterFlags(), 3);
    setUI(layout::kUpperPageID, 2);
    EXPECT_EQ(processor.dsp->meterFlags(), 5);
    setUI(layout::kUpperPageID, 4);
    EXPECT_EQ(processor.dsp->meterFlags(), 1);
}

TEST_F(GlobalControllerTest, MetersShowTheProcessorsLevels)
{
    // Covers the edges of the curve: 0.005 is cut to 0 although 0.1 already gives about 0.407, and
    // negative and NaN levels give 0, as does pair 12 even at full level. The function itself may
    // exceed 1, as 0.5 on pair 2 does with 1.2896.
    const struct
    {
        float level;
        int32_t pair;
        bool tall;
        float value;
    } cases[] = {{0.f, 0, false, 0.f},           {0.005f, 0, false, 0.f},
                 {1.f, 0, false, 1.f},           {0.1f, 0, false, std::exp(-0.9f)},
                 {0.5f, 0, true, 0.5905f},       {0.5f, 2, false, 1.2896f},
                 {-1.f, 3, false, 0.f},          {0.25f, 7, true, 0.4494f},
                 {std::nanf(""), 11, true, 0.f}, {1.f, 12, true, 0.f}};
    for (const auto& c : cases)
        EXPECT_NEAR(GC::meterValue(c.level, c.pair, c.tall), c.value, 1e-3) << c.level << " pair " << c.pair;

    ASSERT_EQ(global->getMeters().size(), 2u);
    auto* meters = const_cast<float*>(processor.controller().getDSPSharedData()->meters);
    // Levels are planted directly in the shared block; the views pick them up on the next tick.
    // The two slots match the offsets 0 and 4 in the meters' control tags.
    meters[0] = 0.1f;
    meters[4] = 0.5f;
    tick();
    // The small main meter takes the power curve; the tall oscillator meter the scaled root,
    // clamped to the meter's range.
    EXPECT_NEAR(viewAt<VellVuMeter>(6)->getValue(), std::exp(-0.9f), 1e-4);
    EXPECT_FLOAT_EQ(viewAt<VellVuMeter>(7)->getValue(), 1.f);
    // The block belongs to the suite's processor, so leftover levels would show up in later tests.
    meters[0] = meters[4] = 0.f;
}

TEST_F(GlobalControllerTest, TheMainMeterLightsWhileTheOutputClipsUntilAClickClearsIt)
{
    auto& clip = const_cast<std::atomic<bool>&>(*processor.controller().getDSPSharedData()->outputClip);
    auto* main = viewAt<VellVuMeter>(6);
    auto* oscillator = viewAt<VellVuMeter>(7);
    clip.store(true);
    tick();
    EXPECT_TRUE(main->isClipping());
    EXPECT_FALSE(oscillator->isClipping()) << "only the main pair shows the output's clip";
    // A click on the main meter asks the processor to clear its indicator ("MasterOpClip").
    harness.click({5, 100});
    // Checked before any tick: the click clears the shared flag at once, whereas the meter's own
    // light goes out when the next tick reads that flag.
    EXPECT_FALSE(clip.load());
    tick();
    EXPECT_FALSE(main->isClipping());
}

TEST_F(GlobalControllerTest, MonoCoversThePolyCountAndTheVoiceTextCountsCapacity)
{
    auto* poly = viewAt<BitmapTextParamDisp>(2);
    auto* blackout = viewAt<CControl>(3);
    auto* voices = viewAt<BitmapTextParamDisp>(5);
    ASSERT_TRUE(poly && blackout && voices);
    // Oscillator parameters repeat at a stride of 1000. All five are switched off first so that
    // defaults or earlier tests cannot add to the counts below.
    for (int32_t osc = 0; osc < 5; ++osc)
        setUI(GC::kOscEnableID + 1000u * osc, 0);
    setUI(GC::kOscEnableID, 1);
    setUI(GC::kOscEnableID + 1000, 1);
    setUI(GC::kOscEnableID + 3000, 1);
    setUI(GC::kOscTypeID, 0);
    setUI(GC::kOscTypeID + 1000, 0);
    setUI(GC::kOscUnisonID, 4);
    setUI(GC::kOscUnisonID + 1000, 2);
    setGlobal(GC::kPolyCountTag, 8);
    setGlobal(GC::kMonoTag, 0);
    status().activeVoices = 0;
    tick();
    // Capacity is the lanes per voice times the poly count: unison 4 + unison 2 + 1 for the fourth
    // oscillator = 7, and 7 x 8 = 56. Numbers are padded to three places.
    EXPECT_EQ(voices->getDisplayText(), "  0  /  56");
    EXPECT_FALSE(blackout->isVisible());
    EXPECT_TRUE(poly->getMouseEnabled());

    // With mono on, one voice is the limit, so the capacity falls from 56 to 7 while the poly
    // count stays at 8 under its cover.
    setGlobal(GC::kMonoTag, 1);
    EXPECT_TRUE(blackout->isVisible());
    EXPECT_FALSE(poly->getMouseEnabled());
    status().activeVoices = 1;
    tick();
    EXPECT_EQ(voices->getDisplayText(), "  7  /   7") << "mono: the capacity alone";

    // A granular oscillator adds its grains to the capacity only.
    setGlobal(GC::kMonoTag, 0);
    setUI(GC::kOscTypeID + 1000, 3);
    setUI(GC::kMaxGrainsID + 1000, 2);
    // A count far above the poly limit shows that the left number is not held to the capacity.
    // Each active voice now counts 4 + 1 = 5 lanes, and the live grains are added once: 10000 x 5
    // + 3 = 50003. The capacity is 8 x (4 + 4 + 1) = 72.
    status().activeVoices = 10000;
    status().grains = 3;
    tick();
    EXPECT_EQ(voices->getDisplayText(), "50003  /  72") << "4 + noise lanes, 4 + 4 grains + noise capacity";
    status().activeVoices = 0;
    status().grains = 0;
}

TEST_F(GlobalControllerTest, AltShortcutsSwitchPagesAndTheBrowser)
{
    // The same shortcut toggles: the first press goes to page 2 and leaves no upper page selected,
    // the second returns to page 0 and must restore the remembered selection.
    altKey(U'9');
    EXPECT_EQ(ui(layout::kPageID), 2);
    EXPECT_EQ(ui(layout::kUpperPageID), GC::kNoUpperPage);
    altKey(U'9');
    EXPECT_EQ(ui(layout::kPageID), 0);
    EXPECT_EQ(ui(layout::kUpperPageID), 0) << "the last upper page comes back";

    altKey(U'0');
    EXPECT_EQ(ui(layout::kShowPresetBrowserID), 1);
    EXPECT_EQ(ui(layout::kMainAreaID), 3);
    // Choosing an upper page while the browser is open also has to close the browser and bring the
    // main area back from 3 to 0.
    altKey(U'1');
    EXPECT_EQ(ui(layout::kShowPresetBrowserID), 0);
    EXPECT_EQ(ui(layout::kMainAreaID), 0);
    EXPECT_EQ(ui(layout::kUpperPageID), 0);

    altKey(U'3');
    EXPECT_EQ(ui(layout::kUpperPageID), 2);
    altKey(U'f');
    EXPECT_EQ(ui(layout::kExpandedTopPanelID), 1);
    EXPECT_EQ(ui(layout::kMainAreaID), 1) << "the expanded FX page";
    EXPECT_EQ(ui(layout::kFXExpandedID), 1);

    // Without Alt, or with the shortcuts off, nothing happens.
    harness.key(VirtualKey::None, U'5');
    EXPECT_EQ(ui(layout::kUpperPageID), 2);
    // Left off on purpose: the preference outlives the test, but the fixture's constructor turns
    // it on again for the next one.
    Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, false);
    altKey(U'5');
    EXPECT_EQ(ui(layout::kUpperPageID), 2);
}

TEST_F(GlobalControllerTest, EditorParametersMakeNoHostEdits)
{
    // Discards calls recorded earlier, so the loop below judges just the two clicks and the
    // shortcut.
    clearCalls();
    harness.click({100, 10});  // the selector's third of seven cells
    EXPECT_EQ(ui(layout::kUpperPageID), 2);
    harness.click({275, 10});
    EXPECT_EQ(ui(layout::kExpandedTopPanelID), 1);
    altKey(U'2');
    for (const auto& call : processor.fixture.handler->calls)
        EXPECT_LT(call.id, kUITemplateParamBase) << call.what;
    // The poly count is a host parameter.
    clearCalls();
    harness.click({85, 50});
    // A host needs the edit bracketed, so one click must give exactly one begin, one perform and
    // one end.
    EXPECT_EQ(gesture(idOf(GC::kMonoTag)), "begin perform:1 end");
    setGlobal(GC::kMonoTag, 0);
}

TEST_F(GlobalControllerTest, ClicksOnTheMidiOutputDisplayCycleItsSpeed)
{
    std::string speeds;
    for (int click = 0; click < 4; ++click) {
        // The speed is noted before each click, so the string holds the starting value and the
        // results of the first three clicks: 0, 1, 2, then back to 0.
        speeds += std::to_string(ui(GC::kScrollSpeedID));
        harness.click({150, 100});
    }
    EXPECT_EQ(speeds, "0120");
}

TEST_F(GlobalControllerTest, AnArpeggiatorReportKeepsItsStepForTheOutputDisplays)
{
    MidiOutputDisplayData& data = processor.controller().getMidiOutputDisplayData();
    const auto report = [this](int32_t step, uint32_t noteBytes) {
        // One entry longer than the 32 notes of a full report (32 x 4 = 128 bytes), so both sizes
        // passed below stay inside the array.
        std::array<int32_t, 33> notes;
        notes.fill(-1);
        auto message = processor.fixture.message("Arp");
        message->getAttributes()->setInt("CurrentStep", step);
        message->getAttributes()->setBinary("ArpNotes", notes.data(), noteBytes);
        global->notify(VstMessage(message.get()));
    };
    report(5, 128);
    EXPECT_EQ(data.getCurrentArpStep(), 5);
    report(-1, 127);  // a block of another size is no list of notes; the step still counts
    EXPECT_EQ(data.getCurrentArpStep(), -1);
}

TEST_F(GlobalControllerTest, TheResizeCornerScalesTheZoomWithinItsRange)
{
    // The zoom scales by the pointer's x over the press's, in the frame's coordinates.
    setUI(GC::kResizeID, 1.0);
    harness.drag({390, 290}, {395, 290}, 1);
    EXPECT_NEAR(processor.plain(GC::kResizeID), 395. / 390., 1e-6);
    // 3.9 x 399 / 381 is about 4.08, just past the upper limit.
    setUI(GC::kResizeID, 3.9);
    harness.drag({381, 290}, {399, 290}, 1);
    EXPECT_DOUBLE_EQ(processor.plain(GC::kResizeID), 4.0) << "held at the range's top";
    setUI(GC::kResizeID, 0.6);
    // One drag shrinks the zoom by 381 / 399, about 0.955, which takes 0.6 only to 0.573. The
    // fourth drag would pass below 0.5, and the fifth shows that it stays there.
    for (int drag = 0; drag < 5; ++drag)
        harness.drag({399, 290}, {381, 290}, 1);
    EXPECT_DOUBLE_EQ(processor.plain(GC::kResizeID), 0.5) << "held at the range's bottom";
    // The zoom is not among the parameters the constructor resets.
    setUI(GC::kResizeID, 1.0);
}

TEST_F(GlobalControllerTest, TheLoadGraphIsHandedTheProcessorsRecordOnEachTick)
{
    auto* graph = viewAt<CPUGraph>(10);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->isVisible(), Prefs::instance().getBool(Prefs::Bool::EnableCpuGraph));
    // Clearing the pointer first means the match below can come only from the tick.
    graph->setStats(nullptr);
    tick();
    ASSERT_NE(processor.controller().getDSPSharedData(), nullptr);
    EXPECT_EQ(graph->getStats(), processor.controller().getDSPSharedData()->status);
}

TEST_F(GlobalControllerTest, APresetDroppedOnAnEmptyAreaLoadsAndAWavIsLeftToTheViews)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_global_page_");
    const std::string wav = (dir / "a.wav").string();
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the drop.
    std::ofstream(wav) << "RIFF";
    EXPECT_EQ(harness.dropFiles({wav}, {{300, 200}}), DragOperation::None);
    EXPECT_TRUE(alerts.titles.empty());

    // A preset the controller saved loads where no view takes the drop.
    const std::string preset = (dir / "Dropped.NorvaPreset").string();
    processor.controller().savePresetFile(preset.c_str());
    // Emptied so that the path found after the drop proves the load set it, not the save.
    processor.controller().setPresetPath("");
    EXPECT_EQ(harness.dropFiles({preset}, {{300, 200}}), DragOperation::Copy);
    EXPECT_EQ(processor.controller().getPresetPath(), preset);

    // A file the loader refuses is reported, and the drop is refused.
    const std::string broken = (dir / "broken.NorvaPreset").string();
    std::ofstream(broken) << "not a preset";
    EXPECT_EQ(harness.dropFiles({broken}, {{300, 200}}), DragOperation::None);
    DialogRequest request;
    // The loader's message is taken from the controller's dialog queue; popping it also keeps it
    // from reaching a later test.
    ASSERT_TRUE(processor.controller().getControllerContext().dialogQueue.tryPop(request));
    EXPECT_EQ(request.title.rfind("Unable to Load Preset", 0), 0u) << request.title;
}

TEST_F(GlobalControllerTest, HostileDropsAreRefusedWithoutHarm)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_global_page_");
    // A folder named like a preset reaches the loader, which refuses it with its alert.
    const std::filesystem::path folder = dir / "x.NorvaPreset";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(harness.dropFiles({folder.string()}, {{300, 200}}), DragOperation::None);
    DialogRequest request;
    EXPECT_TRUE(processor.controller().getControllerContext().dialogQueue.tryPop(request));
    // No items, an empty path and a name without an extension are not taken.
    EXPECT_EQ(harness.dropFiles({}, {{300, 200}}), DragOperation::None);
    EXPECT_EQ(harness.dropFiles({""}, {{300, 200}}), DragOperation::None);
    // The dot belongs to the folder, not the file name, so it must not be read as the start of an
    // extension.
    EXPECT_FALSE(GlobalDropTarget::isPresetOrPack("/a.b/NorvaPreset"));
    EXPECT_FALSE(GlobalDropTarget::isPresetOrPack(""));
    EXPECT_TRUE(GlobalDropTarget::isPresetOrPack("/p/Pack.NorvaPack"));
    EXPECT_FALSE(GlobalDropTarget::isPresetOrPack("/p/Pack.norvapack")) << "exact extensions";
}

TEST_F(GlobalControllerTest, ThePolyCountMenuOffersVoiceStealPriorityAndTheSameNoteLimit)
{
    auto* poly = viewAt<BitmapTextParamDisp>(2);
    ASSERT_NE(poly, nullptr);
    // Set to 2 so that the check mark is expected on the third entry, "Highest"; the entries'
    // order matches the parameter's values.
    processor.edit(idOf(GC::kVoicePriorityTag), 2);
    SharedPointer<COptionMenu> menu(global->createContextMenu(poly, {}, {}), false);
    ASSERT_TRUE(menu);
    CMenuItem* priority = menu->getEntry(2);
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(priority->getTitle(), "Voice Steal Priority");
    COptionMenu* priorities = priority->getSubmenu();
    ASSERT_NE(priorities, nullptr);
    std::string titles;
    for (int32_t i = 0; i < priorities->getNbEntries(); ++i)
        titles += priorities->getEntry(i)->getTitle() + (priorities->getEntry(i)->isChecked() ? "* " : " ");
    EXPECT_EQ(titles, "Newest Oldest Highest* Lowest Velocity ");
    // Runs the entry's action without opening the menu. Index 4 is "Velocity", so the parameter
    // must become 4.
    dynamic_cast<LambdaMenuItem*>(priorities->getEntry(4))->getFunction()();
    EXPECT_EQ(processor.plain(idOf(GC::kVoicePriorityTag)), 4.);
    CMenuItem* limit = menu->getEntry(menu->getNbEntries() - 1);
    EXPECT_EQ(limit->getTitle(), "Limit Same Note Poly to 1");
    // Other controls get the plain menu.
    SharedPointer<COptionMenu> other(global->createContextMenu(viewAt<CControl>(4), {}, {}), false);
    // No menu at all is also accepted for the mono button, hence the null test in the loop
    // condition.
    for (int32_t i = 0; other && i < other->getNbEntries(); ++i)
        EXPECT_NE(other->getEntry(i)->getTitle(), "Voice Steal Priority");
}

TEST_F(GlobalControllerTest, ADraggedFileSwitchesTheUpperPageUnderTheSelector)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_global_page_");
    const std::string wav = (dir / "a.wav").string();
    std::ofstream(wav) << "RIFF";
    // The selector's seven cells are 250 / 7, about 35.7 wide: x 10 lies in cell 0, 120 in cell 3
    // and 150 in cell 4. The last point is outside the selector, so the page stays at 4 where the
    // file is let go.
    harness.dropFiles({wav}, {{10, 10}, {120, 10}, {150, 10}, {300, 200}});
    EXPECT_EQ(ui(layout::kUpperPageID), 4);
}

}  // namespace global_controller_test
