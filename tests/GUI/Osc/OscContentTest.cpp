// The type page base on a controller connected to a processor: stepping through content files
// (inside and outside the content folder), the error label, the label's colours and length, the
// processor's load errors, loads into a switched-off oscillator with their undo, the embed
// button, and the content menu of each kind.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/draw/CFontDesc.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SfzSound.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Wavetable/OscLoadError.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/GUI/Osc/OscTypePageSupport.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace osc_content_test {

using namespace vgui;
using page_test::PageFixture;
namespace fs = std::filesystem;

using ContentPage = osc_test::TestTypePage<OscTypeController>;

// buildPage indexes this table with the OscTypeId, so the entries must stand in the order of that
// enum: kModuleNames[2] has to be the name for kOsc_Sample. A type added to the enum needs its
// entry here before a test builds a page of it.
constexpr const char* kModuleNames[] = {"WTOsc",       "MultiSampleOsc", "SampleOsc", "GranularOsc",
                                        "SpectralOsc", "NoiseOsc",       "SubOsc"};

// Needs the sox command on the machine and an existing parent folder, as nothing here creates one.
void writeTone(const fs::path& path)
{
    // The path goes through a shell in single quotes, so blanks in it are fine but a single quote
    // would end the argument early. The "s" in 4096s makes it a count of samples, about 93 ms at
    // 44100 Hz.
    const std::string command =
        "sox -n -r 44100 -b 16 '" + path.string() + "' synth 4096s sine 440 2>/dev/null";
    // A failed assertion returns from this helper only; the calling test goes on without the file
    // and fails at a later check.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The processor is started once for the whole suite and shared by the tests, so what a test leaves
// in the oscillators or in the undo history would reach the next one. The constructor and
// destructor clean up for that reason.
struct OscContentTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    OscContentTest() { undo().clear(); }
    ~OscContentTest() override
    {
        // Only oscillator 0 is put back, because the tests that build a page on another slot load
        // nothing there. The undo history is cleared after the reset, so a step the reset might
        // record does not stay either.
        processor.controller().initModule("Oscillator", 0);
        undo().clear();
        // Tests that never created the folder pass here too: remove_all on a path that does not
        // exist removes nothing and is no error.
        fs::remove_all(outside);
    }

    // Builds a page with just a content menu and an embed button. The button's class depends on
    // kickEmbed, since the two kinds answer a click differently. A test calls this before it uses
    // typePage, step() or menuTitles().
    ContentPage* buildPage(OscTypeId type, int32_t slot, bool kickEmbed = false)
    {
        UIDescriptionBuilder builder;
        builder.tag("Content", OscTypeController::kContentMenuTag)
            .tpl(
                "Page",
                view("CViewContainer")
                    .size(400, 300)
                    .sub("TypePage")
                    .add(view("VellAdvancedOptionMenu").at(0, 0).size(120, 16).attr("control-tag", "Content"))
                    .add(view(kickEmbed ? "VellKickButton" : "VellOnOffButton")
                             .at(130, 0)
                             .size(16, 16)
                             .attr("uidesc-label", "EmbedButton")));
        // build() calls this back to create the sub-controller, so typePage is set by the time
        // buildPage returns it. The fixture's page pointer gets the same object.
        build(builder, [this, type, slot](std::string_view, IController* parent) {
            typePage = new ContentPage(parent, &processor.controller(), type, kModuleNames[type], slot,
                                       &description, &harness.runLoop());
            page = typePage;
            return typePage;
        });
        return typePage;
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // Messages and their answers take effect in two halves: the request goes to the processor,
    // then the idle loop is fired by hand. Without this call after a load or an undo, a test would
    // still read the old path or state.
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    vst3::ParamID enableOf(int32_t slot)
    {
        return processor.controller().getParamIDFor("Oscillator", slot, 0);
    }
    void setEnable(int32_t slot, double value)
    {
        processor.controller().setParamAndPerformEdit(enableOf(slot), value);
    }
    // Plays the wheel by handing the page an update with the content menu's tag and the direction
    // as its value: 1 for the next file, -1 for the previous one. The poll lets the load arrive
    // before the caller reads the path.
    void step(float direction)
    {
        CTagUpdate update(OscTypeController::kContentMenuTag, direction);
        typePage->valueChanged(&update);
        poll();
    }
    // Sends the load straight to the processor instead of through the page's loadTable. Type and
    // slot are fixed, so it suits wavetable pages on slot 0.
    void load(const fs::path& path)
    {
        processor.controller().messageSender().sendLoadTable(kOsc_WT, 0, path.string().c_str(), 0, false,
                                                             false, true, true, 0);
        poll();
    }
    // A wavetable page whose oscillator plays the first of two tones of an outside folder.
    void startWithTwoTones()
    {
        fs::create_directories(outside);
        writeTone(outside / "a.wav");
        writeTone(outside / "b.wav");
        buildPage(kOsc_WT, 0);
        setEnable(0, 1.0);
        load(outside / "a.wav");
    }
    // The prepopup call fills the menu as opening it would. Entries with a submenu are left out,
    // except "Switch to Wavetable", which is an action although it has one. The result starts with
    // the separator itself, written as "-".
    std::vector<std::string> menuTitles()
    {
        auto* menu = typePage->getContentMenu();
        typePage->onOptionMenuPrePopup(menu);
        // The actions behind the file list's separator.
        std::vector<std::string> titles;
        for (const auto& item : menu->getItems())
            if (!item->getSubmenu() || item->getTitle() == "Switch to Wavetable")
                titles.push_back(item->isSeparator() ? "-" : item->getTitle());
        // Without a separator the whole list comes back, so a test that expects an empty result
        // also shows that no plain entry was left in the menu.
        const auto separator = std::find(titles.begin(), titles.end(), "-");
        return separator == titles.end() ? titles : std::vector<std::string>(separator, titles.end());
    }

    PresetsFolder content;
    // A folder of its own in the program's scratch folder, which the other tests share.
    fs::path outside = testsupport::scratchDir("norva_osc_content_") / "outside-content";
    // Null until buildPage runs; a second buildPage would overwrite it.
    ContentPage* typePage = nullptr;
};

TEST_F(OscContentTest, StepsThroughTheFilesOfAnOutsideFolderSortedWrappingAndSkipping)
{
    fs::create_directories(outside);
    for (const char* name : {"a.wav", "c.wav"})
        writeTone(outside / name);
    // The text file sorts between the two tones, so the first step from a.wav already has to pass
    // over it to reach c.wav.
    std::ofstream(outside / "b.txt") << "no sound";
    buildPage(kOsc_WT, 0);
    setEnable(0, 1.0);
    load(outside / "a.wav");
    ASSERT_EQ(typePage->getCurrentContentPath(), (outside / "a.wav").string());

    // The path goes a, c, a, c: one step forward, one that wraps past the end, and one back that
    // wraps past the start.
    step(1.f);
    EXPECT_EQ(typePage->getCurrentContentPath(), (outside / "c.wav").string());
    step(1.f);
    EXPECT_EQ(typePage->getCurrentContentPath(), (outside / "a.wav").string()) << "wraps, skipping b.txt";
    step(-1.f);
    EXPECT_EQ(typePage->getCurrentContentPath(), (outside / "c.wav").string());
    step(2.f);
    EXPECT_EQ(typePage->getCurrentContentPath(), (outside / "c.wav").string()) << "only single steps";

    // Switched off, the wheel loads nothing.
    setEnable(0, 0.0);
    EXPECT_FALSE(typePage->getContentMenu()->getMouseEnabled());
    step(1.f);
    EXPECT_EQ(typePage->getCurrentContentPath(), (outside / "c.wav").string());
}

TEST_F(OscContentTest, StepWithNothingToStepToShowsTheErrorInRed)
{
    // The tone is the one file the test puts into the Tables folder of the content root, so a step
    // finds no neighbour and the label shows the error instead of a file name.
    const fs::path only = content.root / "Tables" / "only.wav";
    writeTone(only);
    buildPage(kOsc_WT, 0);
    setEnable(0, 1.0);
    load(only);
    ASSERT_EQ(typePage->getCurrentContentPath(), only.string());
    step(1.f);
    auto* menu = typePage->getContentMenu();
    EXPECT_EQ(menu->shownText(), "Error: no path");
    EXPECT_EQ(menu->getFontColor(), typePage->getUIColor("kMyRedCColor"));
}

TEST_F(OscContentTest, LabelsKeep47BytesAndCutWholeCharacters)
{
    buildPage(kOsc_WT, 0);
    auto* menu = typePage->getContentMenu();
    menu->setFont(makeOwned<CFontDesc>("Arial", 1.));  // every label fits unshortened
    const std::string exact(47, 'x');
    typePage->setContentLabel(exact.c_str(), false);
    EXPECT_EQ(menu->shownText().size(), 47u);
    // A plain cut at 47 bytes would keep the first half of the accented character. The whole
    // character is dropped instead, which leaves the 46 letters.
    const std::string accented = std::string(46, 'x') + "\xC3\xA9";  // 48 bytes, the last character two
    typePage->setContentLabel(accented.c_str(), false);
    EXPECT_EQ(menu->shownText(), std::string(46, 'x'));
    // The second argument marks the content as missing. That changes the background, makes
    // hasMissingFiles() true and hides the embed button, as there is nothing to embed.
    typePage->setContentLabel("gone", true);
    EXPECT_EQ(menu->getBackColor(), typePage->getUIColor("_ContentMenuBackMissing"));
    EXPECT_TRUE(typePage->hasMissingFiles());
    EXPECT_FALSE(typePage->getEmbedButton()->isVisible());
}

TEST_F(OscContentTest, LoadErrorsRefreshOnlyTheirOwnLabel)
{
    buildPage(kOsc_Sample, 1);
    // One message and its expected effect: size is the number of bytes of the error that are
    // attached, labels the number of label refreshes it may cause.
    struct Row
    {
        const char* what;
        int32_t kind;
        int32_t type;
        int32_t slot;
        uint32_t size;
        int32_t labels;
    };
    // The page is a sample page on slot 1, so type and slot must both match. Of the kinds, 1 and
    // 99 refresh the label while 2 and 3 do not, and a block one byte short of 1036 is ignored.
    const Row rows[] = {
        {"this slot and type", 1, kOsc_Sample, 1, 1036, 1},
        {"another slot", 1, kOsc_Sample, 7, 1036, 0},
        {"another type", 1, kOsc_WT, 1, 1036, 0},
        {"kind 2", 2, kOsc_Sample, 1, 1036, 0},
        {"kind 3", 3, kOsc_Sample, 1, 1036, 0},
        {"kind 99", 99, kOsc_Sample, 1, 1036, 1},
        {"1,035 bytes", 1, kOsc_Sample, 1, 1035, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OscLoadError error = OscLoadError::make(row.kind, row.type, row.slot, std::string(4096, 'p'));
        // Set once more after make(), so the row's kind is what arrives whatever make() stored.
        error.reason = row.kind;
        auto message = processor.fixture.message("OscLoadError");
        message->getAttributes()->setBinary("OscLoadError", &error, row.size);
        // The counter starts at zero for each row, so it counts the refreshes of this one message.
        typePage->labels = 0;
        typePage->notify(VstMessage(message.get()));
        EXPECT_EQ(typePage->labels, row.labels);
    }
}

TEST_F(OscContentTest, LoadingIntoASwitchedOffOscillatorSwitchesItOnAndUndoesBoth)
{
    startWithTwoTones();
    setEnable(0, 0.0);
    // Drops what the setup recorded; the count of 1 below then belongs to the load alone.
    undo().clear();

    typePage->loadTable((outside / "b.wav").string(), typePage->getCurrentContentPath());
    poll();
    EXPECT_EQ(processor.controller().getParamNormalized(enableOf(0)), 1.0);
    EXPECT_EQ(typePage->getCurrentContentPath(), (outside / "b.wav").string());
    EXPECT_EQ(undo().size(), 1u);
    // The load and the switching on share one step, so a single undo must bring back both the old
    // file and the enable value of 0.
    undo().undo();
    poll();
    EXPECT_EQ(processor.controller().getParamNormalized(enableOf(0)), 0.0);
    EXPECT_EQ(typePage->getCurrentContentPath(), (outside / "a.wav").string());
}

TEST_F(OscContentTest, AContentMenuEditRecordsOneStepOnlyWhenThePathChanged)
{
    startWithTwoTones();
    undo().clear();
    auto* menu = typePage->getContentMenu();
    typePage->controlBeginEdit(menu);
    typePage->controlEndEdit(menu);
    EXPECT_EQ(undo().size(), 0u);
    // step() polls before the edit ends, so the new path is known when controlEndEdit decides
    // whether there is something to record. The empty edit above leaves the history at 0.
    typePage->controlBeginEdit(menu);
    step(1.f);
    typePage->controlEndEdit(menu);
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    poll();
    EXPECT_EQ(typePage->getCurrentContentPath(), (outside / "a.wav").string());
}

// A kick-style button toggles on its press only; a toggle shows the embedded state after every
// click, also when the change was refused.
void checkEmbedButton(OscContentTest& test, bool kick)
{
    auto* typePage = test.buildPage(kOsc_WT, 0, kick);
    test.undo().clear();
    auto* button = typePage->getEmbedButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // A value of 0 is the release of a kick button, which changes nothing, but a full click of a
    // toggle, which records one step.
    button->setValue(0.f);
    typePage->valueChanged(button);
    EXPECT_EQ(test.undo().size(), kick ? 0u : 1u);
    // From here the page refuses the change, so even a press with value 1 adds no step for either
    // kind. The toggle must also fall back from 1 to 0, or it would show a state that was never
    // reached.
    typePage->allowEmbedChange = false;
    button->setValue(1.f);
    typePage->valueChanged(button);
    EXPECT_EQ(test.undo().size(), kick ? 0u : 1u);
    if (!kick) {
        EXPECT_EQ(button->getValue(), 0.f);
    }
}

TEST_F(OscContentTest, KickEmbedButton)
{
    checkEmbedButton(*this, true);
}

TEST_F(OscContentTest, ToggleEmbedButton)
{
    checkEmbedButton(*this, false);
}

using Titles = std::vector<std::string>;

TEST_F(OscContentTest, NoiseMenuOffersNoReloadAndLocatesMissingFiles)
{
    buildPage(kOsc_Noise, 3);
    EXPECT_EQ(menuTitles(), (Titles{"-", "Embed in Preset", "Load Sample..."}));
    typePage->missing = true;
    // The flag alone changes nothing on screen; rebuilding the label makes the page notice it. The
    // menu then offers to locate the files in place of embedding them.
    typePage->createContentLabel();
    EXPECT_EQ(menuTitles(), (Titles{"-", "Locate Missing Files...", "Load Sample..."}));
}

TEST_F(OscContentTest, OnlyTheSpectralMenuImportsImages)
{
    buildPage(kOsc_Spectral, 0);
    // Turning embedding off removes its entry, which leaves the entries that belong to this type.
    typePage->embeddable = false;
    EXPECT_EQ(menuTitles(), (Titles{"-", "Load Sample...", "Import PNG..."}));
}

TEST_F(OscContentTest, MultisampleMenuLoadsInstruments)
{
    buildPage(kOsc_MultiSample, 0);
    typePage->embeddable = false;
    EXPECT_EQ(menuTitles(), (Titles{"-", "Load SFZ..."}));
}

TEST_F(OscContentTest, ASampleSwitchesToAWavetableAsOneStep)
{
    fs::create_directories(outside);
    writeTone(outside / "a.wav");
    // What the tests before left to the processor is done first.
    for (int n = 0; n < 10; ++n) {
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The type is set as a normalized value over five types: 0.5 * 4 = 2, the place of "SampleOsc"
    // in kModuleNames.
    processor.controller().setParamNormalized(processor.controller().getParamIDFor("Oscillator", 0, 33),
                                              0.5);  // the sample type
    processor.controller().messageSender().sendLoadTable(kOsc_Sample, 0, (outside / "a.wav").string().c_str(),
                                                         0, false, false, true, true, 0);
    const std::string tone = (outside / "a.wav").string();
    // The sample may arrive after several polls, so this waits up to 300 rounds of 10 ms, about 3
    // seconds, and leaves as soon as the path matches. The assertion below catches a load that
    // never came.
    for (int n = 0; n < 300 && processor.controller().getOscSampleData(0).path != tone; ++n) {
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(processor.controller().getOscSampleData(0).path, tone);
    buildPage(kOsc_Sample, 0);
    typePage->embeddable = false;
    EXPECT_EQ(menuTitles(), (Titles{"-", "Show Sample in folder", "Reload Sample", "Load Sample...",
                                    "Switch to Wavetable"}));
    COptionMenu* methods = osc_test::itemOf(typePage->getContentMenu(), "Switch to Wavetable")->getSubmenu();
    ASSERT_NE(methods, nullptr);
    EXPECT_EQ(methods->getNbEntries(), 8);
    // A snapshot of the oscillator's whole state as bytes. The switch must change it, and one undo
    // must give back exactly the same bytes.
    const auto before = processor.controller().messageSender().sendAddToJsonAsCbor("Oscillator", 0, false);
    undo().clear();
    // Runs the item's function directly, without opening the menu. The items exist because
    // menuTitles() has just filled it.
    dynamic_cast<LambdaMenuItem*>(osc_test::itemOf(methods, "FFT 512"))->getFunction()();
    poll();
    EXPECT_NE(processor.controller().messageSender().sendAddToJsonAsCbor("Oscillator", 0, false), before);
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    poll();
    EXPECT_EQ(processor.controller().messageSender().sendAddToJsonAsCbor("Oscillator", 0, false), before);
}

// "Switch to Single Sample" is offered for an instrument with samples, usable once a region
// played, and converts as one step that undo takes back.
TEST_F(OscContentTest, AMultisampleSwitchesToASingleSampleOnceARegionPlayed)
{
    fs::create_directories(outside);
    writeTone(outside / "low.wav");
    // The sample is named relative to the instrument file, so both must lie in the same folder.
    std::ofstream(outside / "one.sfz") << "<region> sample=low.wav\n";
    for (int n = 0; n < 10; ++n) {
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // 0.25 * 4 = 1, the place of "MultiSampleOsc" in kModuleNames.
    processor.controller().setParamNormalized(processor.controller().getParamIDFor("Oscillator", 0, 33),
                                              0.25);  // the multisample type
    processor.controller().messageSender().sendLoadTable(
        kOsc_MultiSample, 0, (outside / "one.sfz").string().c_str(), 0, false, false, true, true, 0);
    auto* multi = processor.dsp->oscillator(0).multiSample();
    ASSERT_NE(multi, nullptr);
    // An instrument can be there before it has regions, so the wait needs both. It gives up after
    // about 3 seconds.
    for (int n = 0; n < 300 && (!multi->playedInstrument() || multi->playedInstrument()->regions().empty());
         ++n) {
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const libsfz::Sound* instrument = multi->playedInstrument();
    ASSERT_NE(instrument, nullptr);
    ASSERT_FALSE(instrument->regions().empty());
    buildPage(kOsc_MultiSample, 0);
    typePage->embeddable = false;
    // The test plays no note; it sets the displayed region by hand, first to none and then to the
    // instrument's first region.
    multi->displayedRegion.store(nullptr);
    EXPECT_EQ(menuTitles(), (Titles{"-", "Load SFZ...", "Switch to Single Sample"}));
    CMenuItem* single = osc_test::itemOf(typePage->getContentMenu(), "Switch to Single Sample");
    EXPECT_FALSE(single->isEnabled()) << "nothing played yet";
    multi->displayedRegion.store(&instrument->regions()[0]);
    // Filling the menu again may replace its items, so the item is looked up afresh instead of
    // through the earlier pointer.
    menuTitles();
    single = osc_test::itemOf(typePage->getContentMenu(), "Switch to Single Sample");
    ASSERT_TRUE(single->isEnabled());

    const auto before = processor.controller().messageSender().sendAddToJsonAsCbor("Oscillator", 0, false);
    undo().clear();
    dynamic_cast<LambdaMenuItem*>(single)->getFunction()();
    poll();
    EXPECT_NE(processor.controller().messageSender().sendAddToJsonAsCbor("Oscillator", 0, false), before);
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    poll();
    EXPECT_EQ(processor.controller().messageSender().sendAddToJsonAsCbor("Oscillator", 0, false), before);
    // The pointer leads into the instrument's regions, so it is cleared before the fixture resets
    // the oscillator that holds the instrument.
    multi->displayedRegion.store(nullptr);
}

TEST_F(OscContentTest, AMenuWithoutActionsGetsNoSeparator)
{
    buildPage(kOsc_Sub, 4);
    // With embedding off, this type has no action left, and a separator with nothing behind it
    // must not appear.
    typePage->embeddable = false;
    EXPECT_EQ(menuTitles(), Titles{});
}

}  // namespace osc_content_test
