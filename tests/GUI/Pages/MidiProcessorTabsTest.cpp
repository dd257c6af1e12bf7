// The clip player's and the arpeggiator's tabs on a controller connected to a processor: what the
// tabs open, when they light, the activity meter and the tab's menu.
#include "tests/GUI/PageFixture.h"

#include "source/Controller/ControllerContext.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/MidiProcessorTabs.h"
#include "source/GUI/Views/MidiActivityMeter.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/support/BinaryTempHome.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vgui;
using page_test::PageFixture;

namespace midi_tabs_test {

using Tab = MidiProcessorTabController;
constexpr int32_t kShowArpTag = 400000001;
constexpr int32_t kShowClipPlayerTag = 408000003;
constexpr vst3::ParamID kArpOctaveID = 112000017;

// One processor serves the whole suite, so what a test changes in it is still there for the next
// one, while the page and its sub-controllers are built anew for each test.
struct MidiTabsTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // The eight layout parameters go back to 0 before the page is built, because the processor may
    // still hold the layout of the previous test.
    MidiTabsTest()
    {
        for (vst3::ParamID id :
             {layout::kPageID, layout::kShowPresetBrowserID, layout::kMainAreaID, layout::kExpandedTopPanelID,
              layout::kUpperPageID, layout::kLowerPageID, layout::kFXExpandedID, layout::kMatrixExpandedID})
            setUI(id, 0);
        // The two containers lie side by side, each with a 60 by 20 button at its left edge. A
        // click at x 30 therefore hits the arpeggiator's button, and one at x 130 hits the clip
        // player's, 30 into the container that starts at 100.
        vgui::UIDescriptionBuilder builder;
        builder.tag("ShowArp", kShowArpTag)
            .tag("ShowClips", kShowClipPlayerTag)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .add(view("CViewContainer")
                              .size(100, 40)
                              .sub("ArpTabController")
                              .add(view("VellOnOffButton").size(60, 20).attr("control-tag", "ShowArp"))
                              .add(view("MidiActivityMeter").at(70, 0).size(10, 24)))
                     .add(view("CViewContainer")
                              .at(100, 0)
                              .size(100, 40)
                              .sub("ClipPlayerTabController")
                              .add(view("VellOnOffButton").size(60, 20).attr("control-tag", "ShowClips"))
                              .add(view("MidiActivityMeter").at(70, 0).size(10, 24))));
        // The builder asks for a sub-controller by name. Any name but the first gives the clip
        // player's tab, so a third tab on this page would need its own branch.
        build(builder, [this](std::string_view name, IController* parent) -> IController* {
            if (name == "ArpTabController")
                return arp = new ArpTabController(parent, &processor.controller(), &description,
                                                  &harness.runLoop());
            return clips = new ClipPlayerTabController(parent, &processor.controller(), &description,
                                                       &harness.runLoop());
        });
        page = arp;
        // The indexes follow the order of the add calls above: container first, then the button
        // before its meter. A view that is no CControl leaves a null pointer.
        arpButton = dynamic_cast<CControl*>(root->getView(0)->asViewContainer()->getView(0));
        clipButton = dynamic_cast<CControl*>(root->getView(1)->asViewContainer()->getView(0));
    }

    // ASSERT_NE needs a function that returns void, and its failure leaves just this helper: the
    // calling test goes on with the parameter unset.
    void setUI(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    // Rounds rather than truncates, so a plain value that comes back as 1.9999 after normalizing
    // still reads as 2.
    int32_t ui(vst3::ParamID id) { return static_cast<int32_t>(std::lround(processor.plain(id))); }

    ArpTabController* arp = nullptr;
    ClipPlayerTabController* clips = nullptr;
    CControl* arpButton = nullptr;
    CControl* clipButton = nullptr;
};

TEST_F(MidiTabsTest, TheArpTabLightsWhileItsAreaIsShown)
{
    ASSERT_TRUE(arpButton && clipButton);
    // Rows two, three and five each change one value of the lit first row: the area, the lower
    // page, the page. Row four is lit on page 3 although its area and lower page differ.
    const struct
    {
        int32_t page, area, lower;
        bool lit;
    } cases[] = {{0, 0, 1, true}, {0, 1, 1, false}, {0, 0, 0, false}, {3, 2, 0, true}, {2, 0, 1, false}};
    for (const auto& c : cases) {
        setUI(layout::kLowerPageID, c.lower);
        setUI(layout::kMainAreaID, c.area);
        setUI(layout::kPageID, c.page);
        EXPECT_EQ(arp->isProcessorActive(), c.lit) << c.page << c.area << c.lower;
        EXPECT_EQ(arpButton->getValue(), c.lit ? 1.f : 0.f) << c.page << c.area << c.lower;
    }
}

TEST_F(MidiTabsTest, TurningTheArpOffRestoresAnExpandedMatrix)
{
    // The main area is still 0 from the constructor. The 2 expected after the second click is thus
    // not the area the test began with, but the one that goes with this expanded matrix.
    setUI(layout::kUpperPageID, 3);
    setUI(layout::kMatrixExpandedID, 1);
    harness.click({30, 10});
    EXPECT_EQ(ui(layout::kLowerPageID), 1);
    EXPECT_EQ(ui(layout::kMainAreaID), 0);
    EXPECT_EQ(ui(layout::kExpandedTopPanelID), 0);
    harness.click({30, 10});
    EXPECT_EQ(ui(layout::kLowerPageID), 0);
    EXPECT_EQ(ui(layout::kMainAreaID), 2);
    EXPECT_EQ(ui(layout::kExpandedTopPanelID), 1);
    EXPECT_EQ(ui(layout::kPageID), 0);
}

TEST_F(MidiTabsTest, TheClipTabOpensItsPageAndFollowsIt)
{
    harness.click({130, 10});
    EXPECT_EQ(ui(layout::kPageID), 2);
    EXPECT_EQ(clipButton->getValue(), 1.f);
    // The page changes here without a click, so the button has to follow the parameter and not
    // just its own clicks.
    setUI(layout::kPageID, 0);
    EXPECT_EQ(clipButton->getValue(), 0.f);
    setUI(layout::kPageID, 2);
    harness.click({130, 10});
    EXPECT_EQ(ui(layout::kPageID), 0);
}

TEST_F(MidiTabsTest, TheActivityMeterClampsTheCount)
{
    auto* meter = clips->getActivityMeter();
    ASSERT_NE(meter, nullptr);
    // The shared data gives out the count as read-only. The cast lets the test write it in the
    // place of the processor.
    auto* count = const_cast<int32_t*>(processor.controller().getDSPSharedData()->clipNoteCount);
    ASSERT_NE(count, nullptr);
    // 12 is cut to 8 and -1 is raised to 0. The closing 0 leaves the shared count clear and makes
    // the setLevel(0) below a call without a change.
    for (const auto& [counted, level] : {std::pair{12, 8}, {-1, 0}, {3, 3}, {0, 0}}) {
        *count = counted;
        // Two intervals of the animation clock make sure that at least one tick falls between the
        // write and the check.
        harness.advance(Animation::Animator::kTickIntervalMs * 2);
        EXPECT_EQ(meter->getLevel(), level) << counted;
    }
    EXPECT_FALSE(meter->setLevel(0)) << "no change, no redraw";
}

TEST_F(MidiTabsTest, TheArpActivityMeterCountsTheNotesTheArpeggiatorHolds)
{
    auto* meter = arp->getActivityMeter();
    ASSERT_NE(meter, nullptr);
    // This has to be a reference, since notes written to a copy would not reach the meter.
    auto& held = processor.controller().getControllerContext().arpHeldNotes;
    // As the arpeggiator's reports leave them: its held notes, then -1.
    const struct
    {
        std::vector<int32_t> notes;
        int32_t level;
    } cases[] = {{{60, 64, 67}, 3}, {{}, 0}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 8}};
    for (const auto& c : cases) {
        // Clearing first keeps notes of a longer earlier case from being counted. Note 0 counts as
        // held, so the last case has twelve notes and shows 8.
        held.fill(-1);
        std::copy(c.notes.begin(), c.notes.end(), held.begin());
        harness.advance(Animation::Animator::kTickIntervalMs * 2);
        EXPECT_EQ(meter->getLevel(), c.level) << c.notes.size();
    }
    held.fill(-1);
}

TEST_F(MidiTabsTest, TheTabMenuLocksTheModuleAndPicksTheTriggerOctave)
{
    // The false makes the pointer take over the reference that came with the new menu instead of
    // adding a second one, which would leak it.
    SharedPointer<COptionMenu> menu(arp->createContextMenu(arpButton, {}, {}), false);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->getNbEntries(), 2);
    CMenuItem* lock = menu->getEntry(0);
    EXPECT_EQ(lock->getTitle(), "Lock Module");
    const bool wasLocked = processor.controller().isModuleLocked("Arp", 0);
    EXPECT_EQ(lock->isChecked(), wasLocked);
    dynamic_cast<LambdaMenuItem*>(lock)->getFunction()();
    EXPECT_EQ(processor.controller().isModuleLocked("Arp", 0), !wasLocked);
    // Puts the lock back as it was found, because the processor outlives this test.
    processor.controller().setModuleLock("Arp", 0, wasLocked, true, true);

    COptionMenu* octaves = menu->getEntry(1)->getSubmenu();
    ASSERT_NE(octaves, nullptr);
    EXPECT_EQ(menu->getEntry(1)->getTitle(), "MIDI Input Trigger Octave");
    // The octave is the entry's index less 3: entry 0 is -3, shown as Off, entry 4 is 1 and entry
    // 11 is 8.
    ASSERT_EQ(octaves->getNbEntries(), 12);
    EXPECT_EQ(octaves->getEntry(0)->getTitle(), "Off");
    EXPECT_EQ(octaves->getEntry(11)->getTitle(), "8");
    processor.edit(kArpOctaveID, -3);
    // The check mark is looked for in a menu made after the edit, not in the first one, which was
    // built for the earlier value.
    SharedPointer<COptionMenu> again(arp->createContextMenu(arpButton, {}, {}), false);
    EXPECT_TRUE(again->getEntry(1)->getSubmenu()->getEntry(0)->isChecked()) << "-3 shows as Off";
    dynamic_cast<LambdaMenuItem*>(again->getEntry(1)->getSubmenu()->getEntry(4))->getFunction()();
    EXPECT_EQ(processor.plain(kArpOctaveID), 1.);
}

}  // namespace midi_tabs_test
