// The FX rack page's menus on a controller connected to a processor: the add-module menus of the
// page and of a splitter band, the context menus of the bus selector, the sidebar rows and the
// empty areas with their bus actions, the rack file menu and the bus files through a fake file
// selector. Every action is one undo step whose undo gives back the processor's racks.
#include "tests/GUI/FX/FXRackPageFixture.h"

#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fx_rack_menus_test {

using namespace vgui;
using fx_rack_page_test::fxParam;
namespace fs = std::filesystem;

// Sorted by the shown title, not in the order of the effect types, which starts with the
// distortion. The tests compare whole lists, so a new effect type or a renamed one needs its title
// here, in its sorted place.
const std::vector<std::string> kEffectsByName = {
    "Bode",         "Chorus",         "Compressor",   "Convolve",        "Delay",  "Distortion",
    "Equalizer",    "Filter",         "Flanger",      "Hyper/Dimension", "Phaser", "Reverb",
    "Splitter L/H", "Splitter L/M/H", "Splitter M/S", "Utility"};

// A menu's titles, separators as "-".
std::vector<std::string> titlesOf(COptionMenu* menu)
{
    std::vector<std::string> titles;
    // A null menu ends the loop at once and gives an empty list, so the submenu of an entry that
    // has none can be passed in directly. Separators keep their place, so an index into the result
    // is also the entry's index in the menu.
    for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
        titles.push_back(menu->getEntry(i)->isSeparator() ? "-" : menu->getEntry(i)->getTitle());
    return titles;
}

// The titles of a menu's disabled entries.
std::vector<std::string> disabledOf(COptionMenu* menu)
{
    std::vector<std::string> titles;
    // Looks at this menu's own entries only. A greyed entry inside a submenu does not show up
    // here.
    for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
        if (!menu->getEntry(i)->isSeparator() && !menu->getEntry(i)->isEnabled())
            titles.push_back(menu->getEntry(i)->getTitle());
    return titles;
}

// The first entry with that title, or nullptr when the menu is null or has none. Submenus are not
// searched.
CMenuItem* entryTitled(COptionMenu* menu, const std::string& title)
{
    for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == title)
            return menu->getEntry(i);
    return nullptr;
}

std::vector<uint8_t> fileBytes(const fs::path& path)
{
    // Opened as binary so that the bytes arrive unchanged. A file that cannot be opened gives an
    // empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FXRackMenusTest : fx_rack_page_test::FXRackPageTest
{
    // Runs after the fixture's constructor, so the page is already built when the preset path
    // changes. The path is set before the menu data is marked as changed, so that whatever is read
    // again afterwards finds the new folder.
    FXRackMenusTest()
    {
        // The running test's name is the last folder, so the rack files one test writes do not
        // appear in another test's menus.
        content = testsupport::scratchDir("norva_fx_menus_") /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* folder : {"Effect Chains/FX Rack", "Multisamples", "Presets", "Samples",
                                   "Skins/Default", "System", "Tables"})
            fs::create_directories(content / folder);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
        MenuData::markAllChanged();
    }

    // The page's context menu of a view, as a right-click at a frame position opens it.
    SharedPointer<COptionMenu> menuOf(CView* view, CPoint where = {})
    {
        // Takes over the reference that the page returns, so the menu is released with the
        // pointer. Nothing is popped up; the tests only read the entries.
        return owned(rack->createContextMenu(view, where, CButtonState(kRButton)));
    }
    // A right-click on a view at a frame position through the page, then the entry of that path.
    bool choose(CView* view, CPoint where, const std::vector<std::string>& path)
    {
        // The event goes straight to the page together with the view, so no hit test in the frame
        // takes part. The result is false when the path could not be chosen in the menu that
        // opened.
        MouseDownEvent right;
        right.buttonState = MouseEventButtonState(MouseButton::Right);
        rack->onMouseEvent(right, &harness.frame(), view, where);
        return harness.chooseMenuItem(path);
    }
    CView* selector() { return rack->getBusSelector(); }
    // The centre of a bus's tab in the frame.
    CPoint tab(int32_t bus)
    {
        // The selector is 90 wide and 20 high with three columns, so a tab is 30 wide. Bus 2 gives
        // 15 + 30 * 2 = 75 across and 10 down from the selector's corner.
        CPoint where = selector()->getViewSize().getTopLeft();
        selector()->localToFrame(where);
        return where + CPoint(15. + 30. * bus, 10.);
    }
    // The number of modules in a splitter's band, read back from the parameter that setBandCount
    // writes: index 5 is the first band, 6 the second. It is -1 when there is no such parameter,
    // which no real count can equal.
    int32_t bandCount(int32_t bus, int32_t position, int32_t index)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(fxParam(bus, position, index));
        return parameter ? FXSplitControllerBase::moduleCountOf(parameter, parameter->getNormalized()) : -1;
    }
    FXRackMenuData& rackFiles(int32_t bus) { return *context().fileMenus.fxRacks[static_cast<size_t>(bus)]; }

    fs::path content;
};

TEST_F(FXRackMenusTest, TheAddMenusListTheEffectsByNameAndGreyWhatTheBusCannotTake)
{
    // A splitter already in the bus greys all three splitter entries, not just its own kind. At 32
    // modules the effects give way to a single greyed message.
    const struct
    {
        const char* name;
        std::vector<int32_t> types;
        std::vector<std::string> titles;
        std::vector<std::string> disabled;
    } cases[] = {
        {"an empty bus", {}, kEffectsByName, {}},
        {"a bus with a splitter",
         {kFXSplitMS, kFXFlanger},
         kEffectsByName,
         {"Splitter L/H", "Splitter L/M/H", "Splitter M/S"}},
        {"a full bus",
         std::vector<int32_t>(32, kFXUtils),
         {"Maximum number of FX reached"},
         {"Maximum number of FX reached"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share bus 0, so each one starts from empty racks.
        clearRacks();
        // One call per type, because fill takes an initializer list and a vector does not convert
        // to one. An assertion that fails inside fill leaves only fill, not the test.
        for (const int32_t type : c.types)
            fill(0, {type});
        rack->rebuildFXRack();
        auto menu = makeOwned<VellOptionMenu>();
        menu->setTag(FXRackController::kUIParamAddModule);
        // Refilled before each popup: twice gives the same entries.
        rack->onOptionMenuPrePopup(menu);
        rack->onOptionMenuPrePopup(menu);
        EXPECT_EQ(titlesOf(menu), c.titles);
        EXPECT_EQ(disabledOf(menu), c.disabled);
    }
}

TEST_F(FXRackMenusTest, AddingFromThePageOrABandMenuIsOneUndoStep)
{
    // The rack is a flat list and only the band counts say who belongs where. With one module in
    // each band, the chorus at 2 is in the first band, the phaser at 3 in the second, and the
    // reverb at 4 comes after the splitter.
    fill(0, {kFXFlanger, kFXSplit, kFXChorus, kFXPhaser, kFXReverb});
    // The splitter is at position 1, so this is parameter 300000000 + 1 * 1000 + 5 = 300001005.
    setBandCount(0, 1, 5, 1);
    setBandCount(0, 1, 6, 1);
    rack->rebuildFXRack();
    // Drops what the setup may have recorded, so that the sizes checked below count the menu's
    // action alone.
    undo().clear();
    const auto before = allRacks();

    // The page's menu adds at the end.
    auto menu = makeOwned<VellOptionMenu>();
    menu->setTag(FXRackController::kUIParamAddModule);
    rack->onOptionMenuPrePopup(menu);
    // Calls the entry's function directly, without opening the menu.
    dynamic_cast<LambdaMenuItem*>(entryTitled(menu, "Utility"))->getFunction()();
    EXPECT_EQ(typesOf(0),
              (std::vector<int32_t>{kFXFlanger, kFXSplit, kFXChorus, kFXPhaser, kFXReverb, kFXUtils}));
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_EQ(allRacks(), before);
    undo().clear();

    // A band's menu adds at the end of the band and counts it there.
    auto* splitter = dynamic_cast<FXSplitControllerBase*>(rack->getModulePages()[1].get());
    ASSERT_NE(splitter, nullptr);
    auto band = owned(rack->createSplitterAddModuleMenu(splitter, 0));
    ASSERT_TRUE(band);
    EXPECT_EQ(titlesOf(band), kEffectsByName);
    EXPECT_EQ(disabledOf(band), (std::vector<std::string>{"Splitter L/H", "Splitter L/M/H", "Splitter M/S"}));
    // The splitter is at 1 and its first band ends at 2, so the delay goes in at 3 and pushes the
    // phaser to 4. Unless the count also rose to 2, the delay would fall into the second band and
    // the phaser out of it.
    dynamic_cast<LambdaMenuItem*>(entryTitled(band, "Delay"))->getFunction()();
    EXPECT_EQ(typesOf(0),
              (std::vector<int32_t>{kFXFlanger, kFXSplit, kFXChorus, kFXDelay, kFXPhaser, kFXReverb}));
    EXPECT_EQ(bandCount(0, 1, 5), 2);
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_EQ(allRacks(), before);
    EXPECT_EQ(bandCount(0, 1, 5), 1);

    // A splitter page that is not one of the page's gives no menu, nor does a band it lacks.
    EXPECT_FALSE(rack->createSplitterAddModuleMenu(splitter, 2));
    // Same type, parent and controller as a real page, but not in the page's own list. That alone
    // must be enough to get no menu.
    auto stranger = vst3::IPtr<FXSplitController>::adopt(
        new FXSplitController(rack, &processor.controller(), 1, &description, &harness.runLoop()));
    EXPECT_FALSE(rack->createSplitterAddModuleMenu(stranger.get(), 0));
}

TEST_F(FXRackMenusTest, TheContextMenusOfTheSelectorRowsAndEmptyAreasHoldTheirEntries)
{
    fill(0, {kFXFlanger, kFXUtils});
    rack->rebuildFXRack();
    const std::vector<std::string> busEntries = {
        "Cut FX Bus",  "Copy FX Bus",        "Paste FX Bus",   "Clear FX Bus",  "-",
        "Lock FX Bus", "Lock All FX Busses", "Load FX Bus...", "Save FX Bus..."};
    // The two layouts mirror each other: the selector and the rows show the bus actions with the
    // effects as a submenu, the empty areas show the effects with the bus actions as a submenu.
    std::vector<std::string> withSubmenu = busEntries;
    withSubmenu.insert(withSubmenu.end(), {"-", "Add FX Module"});
    std::vector<std::string> emptyArea = {"+ FX"};
    emptyArea.insert(emptyArea.end(), kEffectsByName.begin(), kEffectsByName.end());
    emptyArea.insert(emptyArea.end(), {"-", "FX Bus"});
    const struct
    {
        const char* name;
        CView* view;
        std::vector<std::string> main;
        std::vector<std::string> submenu;
    } cases[] = {
        {"bus selector", selector(), withSubmenu, kEffectsByName},
        {"sidebar row", rack->getSidebar()->getRow(1), withSubmenu, kEffectsByName},
        {"empty sidebar", rack->getSidebar()->getScrollContainer(), emptyArea, busEntries},
        {"empty rack", rack->getRack()->getScrollContainer(), emptyArea, busEntries},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = menuOf(c.view, tab(0));
        ASSERT_TRUE(menu);
        EXPECT_EQ(titlesOf(menu), c.main);
        // In both layouts the submenu hangs on the last entry.
        CMenuItem* last = menu->getEntry(menu->getNbEntries() - 1);
        EXPECT_EQ(titlesOf(last->getSubmenu()), c.submenu);
        // Paste is greyed because the fixture empties the bus clipboard. In the empty areas it
        // sits in the submenu, which disabledOf does not enter, so only the heading is reported
        // there.
        EXPECT_EQ(disabledOf(menu), c.main.front() == "+ FX" ? std::vector<std::string>{"+ FX"}
                                                             : std::vector<std::string>{"Paste FX Bus"});
    }
    // A module page's panel in the Rack is not the page's own.
    auto other = menuOf(rack->getRack()->getRow(0));
    // Holds both when there is no menu at all and when the row has a menu of its own without the
    // bus entries.
    EXPECT_FALSE(other && entryTitled(other, "Cut FX Bus"));

    // A full bus greys the submenu.
    while (processor.controller().getNumFXModules(0) < 32)
        fill(0, {kFXUtils});
    rack->rebuildFXRack();
    auto full = menuOf(selector(), tab(0));
    EXPECT_FALSE(entryTitled(full, "Add FX Module")->isEnabled());
    EXPECT_EQ(titlesOf(entryTitled(full, "Add FX Module")->getSubmenu()),
              std::vector<std::string>{"Maximum number of FX reached"});
}

// These clicks go through the frame, so they also check that the lists pass a right-click on to
// the page, which choose skips.
TEST_F(FXRackMenusTest, RightClicksOnTheListsOpenThePagesMenu)
{
    fill(0, {kFXFlanger, kFXUtils});
    rack->rebuildFXRack();
    // Below the rows of the sidebar: its empty area.
    harness.mouseDown(CPoint(75, 250), MouseButton::Right);
    ASSERT_NE(harness.openMenu(), nullptr);
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("fx-rack-add-module-menu",
                                               vgui::testing::readImage(*harness.render()), tolerance),
              "");
    ASSERT_TRUE(harness.chooseMenuItem({"FX Bus", "Clear FX Bus"}));
    EXPECT_TRUE(typesOf(0).empty());
    undo().undo();
    EXPECT_EQ(typesOf(0), (std::vector<int32_t>{kFXFlanger, kFXUtils}));
    rack->rebuildFXRack();
    // On a row: the bus entries first.
    harness.mouseDown(CPoint(30, 50), MouseButton::Right);
    // The click at (30, 50) is 10 pixels into the sidebar, on the first row. The reverb still goes
    // to the end of the bus, not behind the clicked module.
    ASSERT_TRUE(harness.chooseMenuItem({"Add FX Module", "Reverb"}));
    EXPECT_EQ(typesOf(0), (std::vector<int32_t>{kFXFlanger, kFXUtils, kFXReverb}));
}

TEST_F(FXRackMenusTest, TheBusActionsAreOneUndoStepEachAndActOnTheClickedTab)
{
    const struct
    {
        const char* name;
        int32_t clickedBus;
        std::vector<std::vector<std::string>> paths;  // chosen one after the other on that tab
        std::vector<std::vector<int32_t>> typesAfter;
        size_t steps;
    } cases[] = {
        {"clear", 0, {{"Clear FX Bus"}}, {{}, {kFXReverb}, {}}, 1},
        {"cut", 0, {{"Cut FX Bus"}}, {{}, {kFXReverb}, {}}, 1},
        {"copy, then paste on bus 2 from its tab",
         2,
         {{"Paste FX Bus"}},
         {{kFXFlanger, kFXUtils}, {kFXReverb}, {kFXFlanger, kFXUtils}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showTwoFilledBuses();
        // Every case copies bus 0 first, so the paste has something to insert. The undo list is
        // cleared afterwards and the copy is not counted.
        ASSERT_TRUE(choose(selector(), tab(0), {"Copy FX Bus"}));
        undo().clear();
        const auto before = allRacks();
        for (const auto& path : c.paths)
            ASSERT_TRUE(choose(selector(), tab(c.clickedBus), path));
        // A right-click on a tab also shows that bus, which is how the action finds its target.
        EXPECT_EQ(rack->getBus(), c.clickedBus);
        EXPECT_EQ((std::vector<std::vector<int32_t>>{typesOf(0), typesOf(1), typesOf(2)}), c.typesAfter);
        // expectUndoneTo undoes a single step whatever the count, so a case with more than one
        // step would not get back to the racks before it.
        expectUndoneTo(before, c.steps);
    }
}

TEST_F(FXRackMenusTest, TheLockEntriesLockTheClickedBusOrAllOfThem)
{
    auto& controller = processor.controller();
    ASSERT_TRUE(choose(selector(), tab(1), {"Lock FX Bus"}));
    EXPECT_EQ(rack->getBus(), 1);
    EXPECT_EQ((std::array<bool, 3>{controller.isFXRackLocked(0), controller.isFXRackLocked(1),
                                   controller.isFXRackLocked(2)}),
              (std::array<bool, 3>{false, true, false}));
    EXPECT_TRUE(menuOf(selector(), tab(1)) &&
                entryTitled(menuOf(selector(), tab(1)), "Lock FX Bus")->isChecked());
    // The shown bus is locked: "Lock All FX Busses" unlocks all three.
    ASSERT_TRUE(choose(selector(), tab(1), {"Lock All FX Busses"}));
    EXPECT_FALSE(controller.isFXRackLocked(0) || controller.isFXRackLocked(1) ||
                 controller.isFXRackLocked(2));
    // The entry follows the lock of the shown bus and sets all three alike. Above, false, true,
    // false became all unlocked rather than inverted; here bus 0 is unlocked, so all become
    // locked.
    ASSERT_TRUE(choose(selector(), tab(0), {"Lock All FX Busses"}));
    EXPECT_TRUE(controller.isFXRackLocked(0) && controller.isFXRackLocked(1) && controller.isFXRackLocked(2));
    // The controller is shared by the tests of the suite and the fixture does not reset locks, so
    // the test ends with every bus unlocked.
    ASSERT_TRUE(choose(selector(), tab(0), {"Lock All FX Busses"}));
    EXPECT_FALSE(controller.isFXRackLocked(2));
}

TEST_F(FXRackMenusTest, SaveAndLoadFXBusGoThroughTheFileSelector)
{
    testsupport::FakeZenity zenity{content / "bin"};
    auto loop = makeOwned<PollRunLoop>();
    // The selector's answer arrives through the frame's run loop, so the test has to own that loop
    // and turn it itself with runUntil.
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    fill(0, {kFXFlanger, kFXUtils, kFXChorus});
    rack->rebuildFXRack();
    const fs::path saved = content / "Effect Chains/FX Rack/Wide.NorvaFXRack";
    zenity.answer(saved.string());
    ASSERT_TRUE(choose(selector(), tab(0), {"Save FX Bus..."}));
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] { return fs::exists(saved); }));
    // Waited for separately, since the file can exist before the page has taken over its name.
    EXPECT_TRUE(testsupport::FakeZenity::runUntil(
        *loop, [&] { return context().fxRackNames[0] == "Wide.NorvaFXRack"; }));
    const auto bytes = fileBytes(saved);
    nlohmann::json header;
    ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
    EXPECT_EQ(header.value("fileType", ""), "NorvaFXRack");
    // Parsed without exceptions: a bad payload gives a discarded value, which the next check
    // reports.
    const auto payload =
        nlohmann::json::parse(testsupport::payloadThroughTools(bytes, "wide"), nullptr, false);
    ASSERT_FALSE(payload.is_discarded());

    // Loaded into the bus whose tab was clicked.
    zenity.answer(saved.string());
    ASSERT_TRUE(choose(selector(), tab(2), {"Load FX Bus..."}));
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(
        *loop, [&] { return processor.controller().getNumFXModules(2) == 3; }));
    EXPECT_EQ(typesOf(2), typesOf(0));

    // A cancelled save changes nothing.
    zenity.cancel();
    zenity.forget();
    context().fxRackNames[0] = "Kept";
    // The load left bus 2 shown. saveRack takes no bus, so bus 0 is selected first, the one whose
    // name is checked.
    processor.edit(FXRackController::kUIParamSelectedBus, 0.);
    rack->saveRack(&harness.frame());
    testsupport::FakeZenity::runUntil(*loop, [&] { return zenity.ran(); });
    // Some more turns after the selector has run, so that a name change arriving late would still
    // be seen.
    for (int i = 0; i < 20; ++i)
        loop->runOnce(5);
    EXPECT_EQ(context().fxRackNames[0], "Kept");
}

TEST_F(FXRackMenusTest, ChoosingARackFileLoadsItAsOneStepThatGivesBackNameAndSelection)
{
    // Saved from bus 1 and loaded into bus 0 below, so the test also shows that a rack file is not
    // tied to its bus.
    fill(1, {kFXReverb, kFXUtils});
    const fs::path file = content / "Effect Chains/FX Rack/Space.NorvaFXRack";
    processor.controller().saveFXRack(file.string().c_str(), 1);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // menu lists the folder.
    std::ofstream(content / "Effect Chains/FX Rack/Broken.NorvaFXRack") << "not a rack";
    clearRacks();
    fill(0, {kFXFlanger});
    rack->rebuildFXRack();
    context().fxRackNames[0] = "Before";
    undo().clear();
    const auto before = allRacks();
    VellAdvancedOptionMenu* presets = rack->getPresetMenu();
    rack->onOptionMenuPrePopup(presets);
    const auto titles = titlesOf(presets);
    // The menu shows the file name without its extension. The position in the titles serves as the
    // result index, since separators are counted too.
    const auto at = std::find(titles.begin(), titles.end(), "Space");
    ASSERT_NE(at, titles.end());
    EXPECT_TRUE(
        rack->onOptionMenuSetPopupResult(presets, presets, static_cast<int32_t>(at - titles.begin())));
    EXPECT_EQ(typesOf(0), (std::vector<int32_t>{kFXReverb, kFXUtils}));
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_EQ(allRacks(), before);
    EXPECT_EQ(context().fxRackNames[0], "Before");

    // A file that does not load changes nothing; other menus are not the page's.
    undo().clear();
    // Filled again before choosing, and the index is looked up anew rather than reused from the
    // first list.
    rack->onOptionMenuPrePopup(presets);
    const auto again = titlesOf(presets);
    const auto broken = std::find(again.begin(), again.end(), "Broken");
    ASSERT_NE(broken, again.end());
    rack->onOptionMenuSetPopupResult(presets, presets, static_cast<int32_t>(broken - again.begin()));
    EXPECT_EQ(allRacks(), before);
    auto other = makeOwned<VellOptionMenu>();
    EXPECT_FALSE(rack->onOptionMenuSetPopupResult(other, other, 0));
}

}  // namespace fx_rack_menus_test
