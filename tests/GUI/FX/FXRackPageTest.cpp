// The FX rack page on a controller connected to a processor: the two lists laid out from the
// racks (band rows, dividers and the splitter's bracket), bus switching and the preset name, and
// every editing operation as one undo step whose undo and redo give back the processor's racks.
#include "tests/GUI/FX/FXRackPageFixture.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/draw/CBitmap.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Views/ColorView.h"
#include "source/DSP/Effects/FXType.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/FX/FXRackViews.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <nlohmann/json.hpp>

using namespace vgui;
using page_test::PageFixture;

namespace fx_rack_page_test {

TEST_F(FXRackPageTest, AnEmptyBusGivesEmptyListsAndItsPresetName)
{
    EXPECT_EQ(rack->getSidebar()->getNumRows(), 0);
    EXPECT_EQ(rack->getRack()->getNumRows(), 0);
    EXPECT_EQ(rack->getSidebar()->getContainerSize(), CRect(0, 0, 0, 0));
    // The 30 units left of the pages belong to the Rack's container even without a row, so an
    // empty bus gives a width of 30 and a height of 0, while the empty sidebar has neither.
    EXPECT_EQ(rack->getRack()->getContainerSize(), CRect(0, 0, 30, 0));
    // A bus with neither modules nor a name shows nothing here. A bus that has modules but no name
    // shows "Custom", as a later test expects.
    EXPECT_EQ(rack->getPresetMenu()->shownText(), "");

    context().fxRackNames[0] = "Warm Hall";
    // Writing the name into the context does not by itself reach the menu, so the display is
    // updated by hand after the change.
    rack->updatePresetNameDisplay();
    EXPECT_EQ(rack->getPresetMenu()->shownText(), "Warm Hall");
}

// A rack name longer than the menu keeps shows its first 47 bytes, cut before a character that
// would cross the limit: whole where the menu is wide, and at the page's width shortened in the
// middle down to the cut's end.
TEST_F(FXRackPageTest, ALongPresetNameShowsItsFirst47BytesCutAtACharacterBoundary)
{
    // With 45 single-byte letters in front, the two bytes of "é" fill bytes 46 and 47 and just
    // fit. One more letter moves them to bytes 47 and 48, so the cut falls back to 46 bytes.
    const std::string head(45, 'w');
    const struct
    {
        std::string name, shown;
    } cases[] = {
        {head + "\xC3\xA9" + "Tail of the name", head + "\xC3\xA9"},  // "é" ends at byte 47
        {head + "w\xC3\xA9" + "Tail", head + "w"},                    // "é" would cross it
        {head + "ww", head + "ww"},                                   // 47 bytes kept whole
    };
    VellAdvancedOptionMenu* menu = rack->getPresetMenu();
    const CRect pageSize = menu->getViewSize();
    for (const auto& c : cases) {
        context().fxRackNames[0] = c.name;
        rack->updatePresetNameDisplay();
        // At 4000 units wide the text needs no shortening, so what is shown is purely the result
        // of the 47-byte cut.
        menu->setViewSize(CRect(0, 0, 4000, pageSize.getHeight()));
        EXPECT_EQ(menu->shownText(), c.shown) << c.name;
        // The page's own width, taken before the loop, comes back here, so the shortening is
        // measured at the real size and the next name starts from the same state.
        menu->setViewSize(pageSize);
        const std::string atPage = menu->shownText();
        ASSERT_NE(atPage.find("..."), std::string::npos) << atPage;
        // Three bytes are compared because "é" takes two. For the first name they are one "w" and
        // the whole character, so an end split inside "é" would fail.
        EXPECT_TRUE(atPage.ends_with(c.shown.substr(c.shown.size() - 3))) << atPage;
        EXPECT_EQ(atPage.find("Tail"), std::string::npos) << atPage;
    }
}

TEST_F(FXRackPageTest, ModulesGiveARowAndAPageEachWithTheirNamesAndAttributes)
{
    // The racks are filled on the processor's side, so the page has to be rebuilt before its rows
    // can be read.
    fill(0, {kFXFlanger, kFXUtils, kFXHyperD});
    rack->rebuildFXRack();
    EXPECT_EQ(sidebarTypes(), (std::vector<int32_t>{kFXFlanger, kFXUtils, kFXHyperD}));
    EXPECT_EQ(rowName(0), "FLANGER");
    EXPECT_EQ(rowName(2), "HYPER/DIMENSION");
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    // The first number of a pair is the bus position a row stands for as a drop target, the second
    // the parameter that counts the modules of its band. Outside a splitter's bands the second is
    // -1.
    EXPECT_EQ(attributesOf(rack->getSidebar()), (Rows{{0, -1}, {1, -1}, {2, -1}}));
    EXPECT_EQ(attributesOf(rack->getRack()), (Rows{{0, -1}, {1, -1}, {2, -1}}));
    // Rack pages from x = 30, stacked; the colour strip of a type with a skin colour takes it.
    EXPECT_EQ(rack->getRack()->getRow(1)->getViewSize(), CRect(30, 60, 270, 120));
    // Three pages of 60 units give the height of 180, and the 30 units at the left plus a page
    // width of 240 give 270.
    EXPECT_EQ(rack->getRack()->getContainerSize(), CRect(0, 0, 270, 180));
    EXPECT_EQ(rack->getSidebar()->getContainerSize(), CRect(0, 0, 150, 60));
    auto* first = dynamic_cast<FXSidebarRow*>(rack->getSidebar()->getRow(0));
    EXPECT_EQ(first->getColourView()->getFillColor(), CColor(10, 20, 30));
    // The row's switch is the module's enable parameter; the page's knobs are its parameters.
    EXPECT_EQ(rack->getModulePages()[1]->getParamIdForTag(first->getOnOffButton()->getTag()),
              fxParam(0, 1, 0));
    // The module ID is 100 times the bus plus the position, so position 2 of bus 0 gives 2.
    // Position 0 of bus 1 gives 100 in the test for bus switching.
    EXPECT_EQ(rack->getModulePages()[2]->getModuleId(), 2);
    EXPECT_EQ(rack->getPresetMenu()->shownText(), "Custom");
}

TEST_F(FXRackPageTest, ASplitterLaysOutItsBandsWithDividersAndTheBracketOfTheShownBand)
{
    // Flanger, then a three-band splitter whose bands hold 1, 2 and 0 modules, then a chorus.
    fill(0, {kFXFlanger, kFXSplit3, kFXUtils, kFXPhaser, kFXReverb, kFXChorus});
    // Parameters 7, 8 and 9 of the three-band splitter hold its band counts. The modules stay in
    // one flat list, and the counts alone assign them: position 2 to the first band, 3 and 4 to
    // the second, none to the third, which leaves 5 outside.
    setBandCount(0, 1, 7, 1);
    setBandCount(0, 1, 8, 2);
    setBandCount(0, 1, 9, 0);
    processor.edit(processor.controller().getTemplateParamIDFor("FXSplit3", 1, 1001), 1.);  // band 2 shown
    rack->rebuildFXRack();

    // A band is identified in the row attributes by the ID of its count parameter, so a drop on a
    // row tells both where the module goes and which count has to grow.
    const auto band = [&](int32_t j) { return static_cast<int32_t>(fxParam(0, 1, 7 + j)); };
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    // Divider (position 1), the splitter's row (-2), band rows (the first refuses drops), the
    // band modules, the divider after the bands and the chorus.
    EXPECT_EQ(attributesOf(rack->getSidebar()), (Rows{{0, -1},
                                                      {1, -1},
                                                      {-2, -1},
                                                      {-2, -1},
                                                      {2, band(0)},
                                                      {3, band(0)},
                                                      {3, band(1)},
                                                      {4, band(1)},
                                                      {5, band(1)},
                                                      {5, band(2)},
                                                      {5, -1}}));
    // A later band's name row stands for the end of the band above it. Row 5, "MIDS", carries
    // position 3 with the first band's parameter, so a drop in front of it appends to the lows,
    // while row 6 carries the same position for the mids.
    EXPECT_EQ(rowName(3), "LOWS");
    EXPECT_EQ(rowName(5), "MIDS");
    EXPECT_EQ(rowName(8), "HIGHS");
    // The Rack shows the modules outside the bands and those of band 2 only, with the end marker;
    // the bracket runs from the splitter's page to the marker.
    EXPECT_EQ(attributesOf(rack->getRack()),
              (Rows{{0, -1}, {1, -1}, {3, band(1)}, {4, band(1)}, {5, band(1)}, {5, -1}}));
    // Row 1 is the splitter's page and row 4 the end marker, after the phaser and the reverb in
    // rows 2 and 3. The chorus in row 5 lies outside the bracket.
    EXPECT_EQ(rack->getRack()->getGroupFirstRow(), 1);
    EXPECT_EQ(rack->getRack()->getGroupLastRow(), 4);

    // Selecting band 1 through its row shows its module after the current event.
    auto* lows = dynamic_cast<FXSidebarRow*>(rack->getSidebar()->getRow(3));
    // The row's callback is called directly instead of through a mouse click. The Rack is rebuilt
    // later, so the harness has to advance before the rows are read.
    lows->clickFunc();
    harness.advance(1);
    EXPECT_EQ(attributesOf(rack->getRack()), (Rows{{0, -1}, {1, -1}, {2, band(0)}, {3, band(0)}, {5, -1}}));
}

TEST_F(FXRackPageTest, BandCountsOutOfRangeLayOutOnlyTheModulesThatExist)
{
    // One module follows the splitter, so a band count above 1 reaches past the end of the bus.
    // The list compared below holds module types without the band name rows, which is why a
    // splitter and its module give two entries.
    fill(0, {kFXSplit, kFXUtils});
    for (const double count : {-3., 200.})
        setBandCount(0, 0, 5, static_cast<int32_t>(count));
    rack->rebuildFXRack();
    // The count is clamped by its parameter; nothing past the bus's last module is laid out.
    EXPECT_EQ(sidebarTypes(), (std::vector<int32_t>{kFXSplit, kFXUtils}));
}

TEST_F(FXRackPageTest, SwitchingBusesFollowsTheBusAndItsRackFileList)
{
    fill(1, {kFXChorus});
    // Editing the selected-bus parameter is enough to switch the page. No rebuild is called here,
    // so the new rows must come from the page following that parameter.
    processor.edit(FXRackController::kUIParamSelectedBus, 1.);
    EXPECT_EQ(rack->getBus(), 1);
    EXPECT_EQ(sidebarTypes(), (std::vector<int32_t>{kFXChorus}));
    EXPECT_EQ(rack->getModulePages()[0]->getModuleId(), 100);
    // Tags are local to a page: tag 0 is the first parameter of whichever module the page shows,
    // and here it resolves to an ID on bus 1.
    EXPECT_EQ(rack->getModulePages()[0]->getParamIdForTag(0), fxParam(1, 0, 0));

    // The same bus again neither rebuilds nor changes anything.
    FXModuleSubController* before = rack->getModulePages()[0].get();
    // The old page pointer is compared and never dereferenced, so the check stays valid even if
    // the page were replaced.
    rack->setModuleIndex(1);
    EXPECT_EQ(rack->getModulePages()[0].get(), before);
}

TEST_F(FXRackPageTest, ModuleMessagesReachTheModulePageOfTheShownBusOnly)
{
    fill(0, {kFXUtils});
    rack->rebuildFXRack();
    // "UpdateFXRack" for a bus that does not exist and module messages for position 40 are ignored.
    processor.controller().removeFXModule(0, 0, true);
    // The processor's bus 0 is already empty at this point while the page still holds its one
    // module. A count that stays at 1 therefore shows that the message for bus 7 caused no
    // rebuild.
    rack->notify(VstMessage(updateMessage(7).get()));
    EXPECT_EQ(rack->getModulePages().size(), 1u);
    auto far = processor.fixture.message("CurveEdit");
    far->getAttributes()->setString("ModuleTypeString", u"FXUtils");
    // By the ID scheme, 40 is position 40 on bus 0, where no page exists. The message must be
    // dropped before the page list is indexed with it.
    far->getAttributes()->setInt("ModuleID", 40);
    rack->notify(VstMessage(far.get()));
    // This message names the shown bus, so the page reads the rack again and drops the module that
    // was removed above.
    rack->notify(VstMessage(updateMessage(0).get()));
    EXPECT_TRUE(rack->getModulePages().empty());
}

// --- Editing operations ---------------------------------------------------------------------------

struct FXOperationCase
{
    const char* name;
    // Runs on cleared racks and before the undo history is emptied, so whatever it records does
    // not count towards the one step expected of the operation.
    std::function<void(FXRackPageTest&)> prepare;
    // Must leave exactly one undo step, however many modules, counts or buses it changes.
    std::function<void(FXRackController&)> operation;
    std::vector<std::vector<int32_t>> typesAfter;  // buses 0 to 2
};

TEST_F(FXRackPageTest, EveryOperationIsOneUndoStepThatRestoresTheRacks)
{
    const std::vector<FXOperationCase> cases = {
        {"add at the end",
         [](FXRackPageTest& t) { t.fill(0, {kFXFlanger}); },
         [](FXRackController& r) { r.addFX(kFXUtils, -1, true, {}); },
         {{kFXFlanger, kFXUtils}, {}, {}}},
        {"add at the top",
         [](FXRackPageTest& t) { t.fill(0, {kFXFlanger}); },
         [](FXRackController& r) { r.addFX(kFXChorus, 0, true, {}); },
         {{kFXChorus, kFXFlanger}, {}, {}}},
        {"duplicate",
         [](FXRackPageTest& t) {
             // The copy goes directly behind its original, so duplicating position 0 puts the
             // second flanger at position 1 and moves the utility to 2.
             t.fill(0, {kFXFlanger, kFXUtils});
         },
         [](FXRackController& r) { r.duplicateFX(r.getModulePages()[0].get()); },
         {{kFXFlanger, kFXFlanger, kFXUtils}, {}, {}}},
        {"move down",
         [](FXRackPageTest& t) {
             // The last argument of moveFX is the module's place after the move, not a gap in the
             // old list. Moving position 0 to 2 puts the flanger last; counted as a gap, 2 would
             // have put it before the chorus.
             t.fill(0, {kFXFlanger, kFXUtils, kFXChorus});
         },
         [](FXRackController& r) { EXPECT_TRUE(r.moveFX(0, 0, 0, 2)); },
         {{kFXUtils, kFXChorus, kFXFlanger}, {}, {}}},
        {"move to another bus",
         [](FXRackPageTest& t) {
             t.fill(0, {kFXFlanger, kFXUtils});
         },
         [](FXRackController& r) { EXPECT_TRUE(r.moveFX(0, 1, 2, 0)); },
         {{kFXFlanger}, {}, {kFXUtils}}},
        {"drop on a bus tab",
         [](FXRackPageTest& t) {
             // The dropped module goes to the top of the other bus, in front of the reverb already
             // there.
             t.fill(0, {kFXFlanger, kFXUtils});
             t.fill(1, {kFXReverb});
         },
         [](FXRackController& r) { EXPECT_TRUE(r.moveFXBusDrop(0, 1, 1, 5, -1)); },
         {{kFXFlanger}, {kFXUtils, kFXReverb}, {}}},
        {"remove",
         [](FXRackPageTest& t) {
             t.fill(0, {kFXFlanger, kFXUtils, kFXChorus});
         },
         [](FXRackController& r) { r.removeFX(1); },
         {{kFXFlanger, kFXChorus}, {}, {}}},
        {"remove a splitter with its bands",
         [](FXRackPageTest& t) {
             // The counts 2 and 1 make positions 2 and 3 the first band and position 4 the second.
             // Removing the splitter at 1 therefore takes positions 1 to 4 and leaves the flanger
             // and the reverb.
             t.fill(0, {kFXFlanger, kFXSplit, kFXUtils, kFXChorus, kFXPhaser, kFXReverb});
             t.setBandCount(0, 1, 5, 2);
             t.setBandCount(0, 1, 6, 1);
         },
         [](FXRackController& r) { r.removeFX(1); },
         {{kFXFlanger, kFXReverb}, {}, {}}},
        {"remove all",
         [](FXRackPageTest& t) {
             t.fill(0, {kFXFlanger, kFXUtils});
         },
         [](FXRackController& r) { r.removeAllFX(); },
         {{}, {}, {}}},
        {"paste a bus",
         [](FXRackPageTest& t) {
             t.fill(0, {kFXFlanger});
             t.fill(1, {kFXUtils, kFXChorus});
             // Copying and pasting take no bus argument and work on the shown bus. Bus 1 is
             // selected for the copy and bus 0 again afterwards, so that the paste replaces the
             // flanger there.
             t.processor.edit(FXRackController::kUIParamSelectedBus, 1.);
             t.rack->copyFXBus();
             t.processor.edit(FXRackController::kUIParamSelectedBus, 0.);
         },
         [](FXRackController& r) { r.pasteFXBus(); },
         {{kFXUtils, kFXChorus}, {kFXUtils, kFXChorus}, {}}},
        {"copy a whole bus",
         [](FXRackPageTest& t) {
             // Copying a whole bus replaces what the target held: the reverb on bus 2 is gone
             // afterwards, and the source keeps its module.
             t.fill(0, {kFXFlanger});
             t.fill(2, {kFXReverb});
         },
         [](FXRackController& r) { EXPECT_TRUE(r.copyAllFX(0, 2)); },
         {{kFXFlanger}, {}, {kFXFlanger}}},
        {"move a whole bus",
         [](FXRackPageTest& t) {
             // Moving a whole bus also replaces the target's modules, and in addition empties the
             // source. Undo therefore has two buses to restore, including the reverb that was
             // overwritten.
             t.fill(1, {kFXFlanger, kFXUtils});
             t.fill(2, {kFXReverb});
         },
         [](FXRackController& r) { EXPECT_TRUE(r.moveAllFX(1, 2)); },
         {{}, {}, {kFXFlanger, kFXUtils}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearRacks();
        c.prepare(*this);
        rack->rebuildFXRack();
        // The history is emptied after the preparation, so the size of 1 checked below counts the
        // operation alone.
        undo().clear();
        // The snapshots hold the complete racks of the processor rather than just the module
        // types, so a parameter value that undo failed to restore would show as well.
        const auto before = allRacks();
        c.operation(*rack);
        const auto after = allRacks();
        EXPECT_EQ(undo().size(), 1u);
        EXPECT_EQ((std::vector<std::vector<int32_t>>{typesOf(0), typesOf(1), typesOf(2)}), c.typesAfter);
        rack->rebuildFXRack();
        EXPECT_EQ(sidebarTypes(), typesOf(rack->getBus()));
        undo().undo();
        EXPECT_EQ(allRacks(), before);
        undo().redo();
        EXPECT_EQ(allRacks(), after);
        // The second undo checks that redo left the step in a state from which it can be undone
        // again.
        undo().undo();
        EXPECT_EQ(allRacks(), before);
        undo().clear();
    }
}

TEST_F(FXRackPageTest, UndoingAnAddGivesTheBusBackItsPresetName)
{
    fill(0, {kFXFlanger});
    context().fxRackNames[0] = "Wide";
    rack->addFX(kFXUtils, -1, true, {});
    // The added module makes the bus differ from the loaded rack, so its name is cleared. The old
    // name has to be kept with the undo step, since the context no longer holds it.
    EXPECT_EQ(context().fxRackNames[0], "");
    undo().undo();
    EXPECT_EQ(context().fxRackNames[0], "Wide");
    EXPECT_EQ(typesOf(0), std::vector<int32_t>{kFXFlanger});
}

// A module added at the end of a bus joins both lists below the others, whose pages and rows stay;
// one added before them, and an undo, lay the lists out anew in the bus's order.
TEST_F(FXRackPageTest, AModuleAddedAtTheEndJoinsBelowTheOthersWhichStay)
{
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    // Delivers the update message for bus 0 by hand. It has to follow every edit in this test,
    // because the page brings its lists up to date when it arrives.
    const auto processorReports = [this] { rack->notify(VstMessage(updateMessage(0).get())); };
    fill(0, {kFXFlanger, kFXUtils});
    rack->rebuildFXRack();
    // The copied vector holds references, so the old pages stay alive after the page list drops
    // them. A new page can then never get the address of an old one, which the pointer comparisons
    // below rely on.
    const std::vector<vst3::IPtr<FXModuleSubController>> kept = rack->getModulePages();
    // Held by a reference for the same reason: the comparison with the row found later would mean
    // nothing if the view had been freed and its address used again.
    const SharedPointer<CView> keptRow = shared(rack->getRack()->getRow(1));

    rack->addFX(kFXChorus, -1, true, {});
    processorReports();
    ASSERT_EQ(rack->getModulePages().size(), 3u);
    EXPECT_EQ(rack->getModulePages()[0].get(), kept[0].get());
    EXPECT_EQ(rack->getModulePages()[1].get(), kept[1].get());
    EXPECT_EQ(rack->getRack()->getRow(1), keptRow.get());
    EXPECT_EQ(rack->getModulePages()[2]->getModuleId(), 2);
    EXPECT_EQ(sidebarTypes(), (std::vector<int32_t>{kFXFlanger, kFXUtils, kFXChorus}));
    EXPECT_EQ(attributesOf(rack->getSidebar()), (Rows{{0, -1}, {1, -1}, {2, -1}}));
    EXPECT_EQ(attributesOf(rack->getRack()), (Rows{{0, -1}, {1, -1}, {2, -1}}));
    // The new row must continue the stack without a gap, and the container must end exactly at its
    // lower edge, or the last row could not be scrolled fully into view.
    for (FXRackScrollView* list : {rack->getSidebar(), rack->getRack()}) {
        const CRect above = list->getRow(1)->getViewSize();
        const CRect added = list->getRow(2)->getViewSize();
        EXPECT_EQ(added.left, above.left);
        EXPECT_EQ(added.top, above.bottom);
        EXPECT_EQ(list->getContainerSize().getHeight(), added.bottom);
    }

    // Inserting at the top moves every other module one position down. A page's ID contains its
    // position, so the flanger's page changes from ID 0 to ID 1.
    rack->addFX(kFXReverb, 0, true, {});
    processorReports();
    EXPECT_EQ(sidebarTypes(), (std::vector<int32_t>{kFXReverb, kFXFlanger, kFXUtils, kFXChorus}));
    EXPECT_EQ(attributesOf(rack->getRack()), (Rows{{0, -1}, {1, -1}, {2, -1}, {3, -1}}));
    EXPECT_EQ(rack->getModulePages()[1]->getModuleId(), 1);
    // The first kept page was the flanger's at position 0. The flanger is now at position 1 and
    // has a newly made page.
    EXPECT_NE(rack->getModulePages()[1].get(), kept[0].get());

    // Takes back the reverb alone. The chorus was added in an earlier step and stays in the bus.
    undo().undo();
    processorReports();
    EXPECT_EQ(sidebarTypes(), (std::vector<int32_t>{kFXFlanger, kFXUtils, kFXChorus}));
    EXPECT_EQ(rack->getModulePages()[0]->getModuleId(), 0);
}

TEST_F(FXRackPageTest, RefusedChangesRecordNothing)
{
    fill(0, {kFXSplit, kFXFlanger});
    fill(1, {kFXSplitMS});
    // The target is the place the flanger already has, so there is nothing to move and the call
    // reports false.
    EXPECT_FALSE(rack->moveFX(0, 1, 0, 1));
    // A second splitter cannot go to bus 1.
    EXPECT_FALSE(rack->moveFX(0, 0, 1, 0));
    // Undecodable state leaves the rack as it is.
    rack->addFX(kFXUtils, -1, true, {0xff, 0x00, 0x13});
    // One check covers the three attempts: neither refused move nor the add with unreadable state
    // may leave an undo step that would do nothing.
    EXPECT_EQ(undo().size(), 0u);
    EXPECT_EQ(typesOf(0), (std::vector<int32_t>{kFXSplit, kFXFlanger}));
    EXPECT_EQ(typesOf(1), std::vector<int32_t>{kFXSplitMS});
}

TEST_F(FXRackPageTest, RemovingAModuleBringsBackItsDefaultsRoutingsAndAutomationOnUndo)
{
    fill(0, {kFXFlanger, kFXUtils});
    processor.controller().messageSender().sendPollForMessages();
    vst3::Parameter* wet = processor.controller().getParameterObject(fxParam(0, 1, 1));
    ASSERT_NE(wet, nullptr);
    // Gives the parameter a default of its own on the controller's side, so the test can tell
    // whether undo brings back this value along with the module.
    wet->getInfo().defaultNormalizedValue = 0.25;
    ASSERT_TRUE(processor.controller().mapFXParamToProxy(fxParam(0, 1, 1), 3));
    // A routing names its target by index in this list, not by parameter ID, so the index has to
    // be looked up before slot 5 can be assigned.
    const auto& ids = processor.controller().getModDestinationIDs();
    const auto found = std::find(ids.begin(), ids.end(), fxParam(0, 1, 1));
    ASSERT_NE(found, ids.end());
    processor.controller().messageSender().sendModMatrixAssign(5, 1, 0,
                                                               static_cast<int32_t>(found - ids.begin()));
    processor.controller().messageSender().sendPollForMessages();
    rack->rebuildFXRack();
    undo().clear();

    rack->removeFX(1);
    processor.controller().messageSender().sendPollForMessages();
    EXPECT_EQ(typesOf(0), std::vector<int32_t>{kFXFlanger});
    undo().undo();
    processor.controller().messageSender().sendPollForMessages();
    EXPECT_EQ(typesOf(0), (std::vector<int32_t>{kFXFlanger, kFXUtils}));
    EXPECT_DOUBLE_EQ(
        processor.controller().getParameterObject(fxParam(0, 1, 1))->getInfo().defaultNormalizedValue, 0.25);
    EXPECT_TRUE(processor.controller().isFXParamMappedToProxy(fxParam(0, 1, 1)));
    const ModSlotRouting routing = modSlotRouting(processor.controller().getDSPSharedData(), 5);
    // The list is fetched again because removing and restoring a module may change the indices.
    // What must match is the parameter ID found at the routing's index, not the old index.
    const auto& idsAfter = processor.controller().getModDestinationIDs();
    // An unrouted slot has the destination -1. The test has to stop here in that case, because the
    // cast below would turn it into a huge index.
    ASSERT_GE(routing.destination, 0);
    EXPECT_EQ(idsAfter[static_cast<size_t>(routing.destination)], fxParam(0, 1, 1));
    resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), 5);
}

TEST_F(FXRackPageTest, AltClickOnAnEnableSwitchSetsTheWholeBusAsGestures)
{
    fill(0, {kFXFlanger, kFXUtils, kFXChorus, kFXPhaser, kFXReverb});
    // The host sees effect parameters through the bus's automation slots.
    for (int32_t p = 0; p < 5; ++p) {
        // The switches start in the on state, so the Alt click has a change to make on each of the
        // five modules.
        processor.edit(fxParam(0, p, 0), 1.);
        ASSERT_TRUE(processor.controller().mapFXParamToProxy(fxParam(0, p, 0), p));
    }
    // Automation slot p of bus 0 has the host parameter 17000000 + p. Host gestures are recorded
    // under that ID, not under the effect parameter's own.
    const auto proxy = [](int32_t p) { return static_cast<vst3::ParamID>(17000000 + p); };
    rack->rebuildFXRack();
    // Discards the host calls recorded during the setup, so the gestures read below come from the
    // click.
    clearCalls();
    // The third module's page: its enable switch is its first control.
    auto* third = rack->getRack()->getRow(2)->asViewContainer();
    auto* enable = dynamic_cast<CControl*>(third->getView(0));
    ASSERT_NE(enable, nullptr);
    // The third page starts 120 units down and may lie outside the visible part. Scrolling has to
    // come before the conversion to frame coordinates, since it changes where the switch is.
    rack->getRack()->makeRectVisible(third->getViewSize());
    CPoint where = enable->getViewSize().getCenter();
    enable->localToFrame(where);
    harness.click(where, MouseButton::Left, ModifierKey::Alt);
    for (int32_t p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        EXPECT_DOUBLE_EQ(processor.plain(fxParam(0, p, 0)), 0.);
        // The clicked module is left out of the gesture comparison; its value is checked above
        // with the others.
        if (p != 2) {
            EXPECT_EQ(gesture(proxy(p)), "begin perform:0 end");
        }
    }

    // Without Alt only the clicked module changes.
    clearCalls();
    // The same point still hits the switch, as nothing has scrolled since. The module goes from 0
    // back to 1, and the empty gesture for slot 0 shows that the others are not touched.
    harness.click(where);
    EXPECT_DOUBLE_EQ(processor.plain(fxParam(0, 2, 0)), 1.);
    EXPECT_DOUBLE_EQ(processor.plain(fxParam(0, 0, 0)), 0.);
    EXPECT_EQ(gesture(proxy(0)), "");
    for (int32_t p = 0; p < 5; ++p)
        processor.controller().unmapFXParamFromProxy(fxParam(0, p, 0));
}

TEST_F(FXRackPageTest, TheMixOrGainSwitchRetagsTheKnobAndAnEditCustomisesTheBus)
{
    fill(0, {kFXUtils, kFXEQ});
    rack->rebuildFXRack();
    FXModuleSubController* utility = rack->getModulePages()[0].get();
    ASSERT_NE(utility->getMixOrGainControl(), nullptr);
    EXPECT_EQ(utility->getMixOrGainControl()->getTag(), 1);
    // One knob serves both parameters. The switch with tag 1001 changes the knob's tag between 1
    // and 2, and the tag decides which parameter an edit of the knob reaches.
    processor.edit(utility->getParamIdForTag(1001), 1.);
    EXPECT_EQ(utility->getMixOrGainControl()->getTag(), 2);
    processor.edit(utility->getParamIdForTag(1001), 0.);
    EXPECT_EQ(utility->getMixOrGainControl()->getTag(), 1);

    context().fxRackNames[0] = "Loaded";
    // Reporting a changed control is how an edit by hand arrives at the page. The bus then no
    // longer matches the loaded rack, so its name is cleared.
    utility->valueChanged(utility->getMixOrGainControl());
    EXPECT_EQ(context().fxRackNames[0], "");
}

TEST_F(FXRackPageTest, TheMetersShowTheSquareRootOfTheLevelAboveOnePercent)
{
    // The shown value is (sqrt(level) - 0.01) / 0.99, never below 0. A level of 0.25 has the root
    // 0.5, which gives 0.49 / 0.99, about 0.495; a level of 0.0001 has the root 0.01 and gives
    // exactly the lower end.
    struct
    {
        float level;
        double shown;
    } const cases[] = {{0.f, 0.}, {0.0001f, 0.}, {0.25f, 0.49 * 1.0101010}, {1.f, 1.}};
    for (const auto& c : cases)
        EXPECT_NEAR(FXModuleSubController::meterValue(c.level), c.shown, 1e-6) << c.level;
}

}  // namespace fx_rack_page_test

namespace fx_rack_page_test {

// --- Row drags ------------------------------------------------------------------------------------

struct FXRackDragTest : FXRackPageTest
{
    // The drag data of a sidebar row (null when it cannot be dragged).
    SharedPointer<IDataPackage> dragOf(int32_t row) { return rack->onDragStart(rack->getSidebar(), row); }
    DragOperation operationAt(int32_t pressed, int32_t index, Modifiers modifiers = {})
    {
        // The package has to outlive the call, which gets a plain pointer to it. For a row that
        // cannot be dragged that pointer is null.
        auto data = dragOf(pressed);
        return rack->dragOperationFor(rack->getSidebar(), pressed, index, modifiers, data.get());
    }
    bool drop(int32_t pressed, int32_t index, Modifiers modifiers = {})
    {
        auto data = dragOf(pressed);
        return rack->onDragDrop(rack->getSidebar(), pressed, index, modifiers, data.get());
    }
};

TEST_F(FXRackDragTest, TheOperationFollowsThePlaceAndTheModifiers)
{
    fill(0, {kFXFlanger, kFXUtils, kFXChorus, kFXPhaser});
    rack->rebuildFXRack();
    const struct
    {
        int32_t pressed;
        // Counts the gaps between rows, not the rows themselves: 0 is above the first and 4 below
        // the last of four. Row 2 therefore touches gaps 2 and 3, and a move to either would
        // change nothing.
        int32_t index;
        Modifiers modifiers;
        DragOperation operation;
    } cases[] = {
        {2, 2, {}, DragOperation::None},                // onto its own upper boundary
        {2, 3, {}, DragOperation::None},                // onto its own lower boundary
        {2, 4, {}, DragOperation::Move},                // down by one
        {2, 0, {}, DragOperation::Move},                // to the top
        {2, 2, ModifierKey::Alt, DragOperation::Copy},  // Alt copies even in place
        {1, 4, ModifierKey::Alt, DragOperation::Copy},
    };
    for (const auto& c : cases)
        EXPECT_EQ(operationAt(c.pressed, c.index, c.modifiers), c.operation)
            << c.pressed << " to " << c.index;
    // Data from elsewhere is never taken.
    CDropSource text("Flanger", 7, IDataPackage::kText);
    // Row 0 to gap 3 would be a valid move with the sidebar's own data, so the refusal can only
    // come from the foreign package.
    EXPECT_EQ(rack->dragOperationFor(rack->getSidebar(), 0, 3, {}, &text), DragOperation::None);
    EXPECT_FALSE(rack->onDragDrop(rack->getSidebar(), 0, 3, {}, &text));
}

TEST_F(FXRackDragTest, DropsMoveOrCopyAsOneUndoStep)
{
    const struct
    {
        const char* name;
        int32_t pressed;
        // The gap is counted while the module is still in the list, so a move down ends one place
        // earlier: row 0 dropped at 4 becomes position 3. A copy takes nothing out, so gap 3 is
        // also the position of the new module.
        int32_t index;
        Modifiers modifiers;
        std::vector<int32_t> types;
    } cases[] = {
        {"down by one", 2, 4, {}, {kFXFlanger, kFXUtils, kFXPhaser, kFXChorus}},
        {"to the top", 3, 0, {}, {kFXPhaser, kFXFlanger, kFXUtils, kFXChorus}},
        {"to the end", 0, 4, {}, {kFXUtils, kFXChorus, kFXPhaser, kFXFlanger}},
        {"an Alt copy", 1, 3, ModifierKey::Alt, {kFXFlanger, kFXUtils, kFXChorus, kFXUtils, kFXPhaser}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearRacks();
        fill(0, {kFXFlanger, kFXUtils, kFXChorus, kFXPhaser});
        rack->rebuildFXRack();
        undo().clear();
        const auto before = rackJson(0);
        EXPECT_TRUE(drop(c.pressed, c.index, c.modifiers));
        EXPECT_EQ(typesOf(0), c.types);
        EXPECT_EQ(undo().size(), 1u);
        undo().undo();
        EXPECT_EQ(rackJson(0), before);
        undo().clear();
    }
}

TEST_F(FXRackDragTest, ASplitterCannotBeDraggedAndTheFirstBandRefusesDrops)
{
    fill(0, {kFXFlanger, kFXSplit, kFXUtils, kFXChorus});
    setBandCount(0, 1, 5, 1);
    setBandCount(0, 1, 6, 1);
    rack->rebuildFXRack();
    // Rows: flanger, divider, splitter, LOWS, utils, HIGHS, chorus.
    EXPECT_FALSE(dragOf(2));
    // Gap 3 lies between the splitter's row and the name of its first band, which is no place in
    // the bus. Gap 4 lies below that name and means the start of the first band.
    EXPECT_EQ(operationAt(0, 3), DragOperation::None);
    EXPECT_EQ(operationAt(0, 4), DragOperation::Move);
}

TEST_F(FXRackDragTest, MovingTheLastModuleOfABandIntoTheNextOnlyChangesTheCounts)
{
    fill(0, {kFXSplit, kFXUtils, kFXChorus, kFXPhaser});
    setBandCount(0, 0, 5, 2);
    setBandCount(0, 0, 6, 1);
    rack->rebuildFXRack();
    undo().clear();
    // Rows: splitter, LOWS, utils, chorus, HIGHS, phaser; the chorus goes to the first place of
    // the highs, before the phaser.
    const vst3::ParamID lows = fxParam(0, 0, 5);
    const vst3::ParamID highs = fxParam(0, 0, 6);
    // Gap 4, in front of the "HIGHS" row, would still be the end of the lows and so the chorus's
    // own place. Gap 5 stands for the same spot in the bus but belongs to the highs.
    EXPECT_EQ(operationAt(3, 5), DragOperation::Move);
    EXPECT_TRUE(drop(3, 5));
    // The chorus was the last of two lows at position 2 and becomes the first of two highs at the
    // same position. The order stays, and the counts go from 2 and 1 to 1 and 2.
    EXPECT_EQ(typesOf(0), (std::vector<int32_t>{kFXSplit, kFXUtils, kFXChorus, kFXPhaser}));
    auto count = [&](vst3::ParamID id) {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        return FXSplitControllerBase::moduleCountOf(parameter, parameter->getNormalized());
    };
    EXPECT_EQ(count(lows), 1);
    EXPECT_EQ(count(highs), 2);
    // Both counts must change in one step. Undoing just one of them would shift the band
    // boundaries and put modules into the wrong band.
    EXPECT_EQ(undo().size(), 1u);
    undo().undo();
    EXPECT_EQ(count(lows), 2);
    EXPECT_EQ(count(highs), 1);
}

// --- Module page menus ----------------------------------------------------------------------------

// The entry of a menu with that title, or null.
CMenuItem* entryTitled(COptionMenu* menu, const std::string& title)
{
    // The menu is tested in the loop condition, so a null menu gives null. Of several entries with
    // the same title the first is returned.
    for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == title)
            return menu->getEntry(i);
    return nullptr;
}

TEST_F(FXRackPageTest, TheRateKnobOffersSwingOnlyWhileSyncedAndSwitchesIt)
{
    fill(0, {kFXFlanger});
    rack->rebuildFXRack();
    FXModuleSubController* flanger = rack->getModulePages()[0].get();
    auto* rate = dynamic_cast<CControl*>(rack->getRack()->getRow(0)->asViewContainer()->getView(3));
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(rate->getTag(), 3);
    // The entry is ticked for a swing of 0.3 as well as 0.7, but switching it takes 0.3 to 1 and
    // 0.7 to 0. A swing of 0 is not ticked and goes to 1.
    const struct
    {
        double sync;
        double swing;
        bool offered;
        bool checked;
        double after;
    } cases[] = {{0., 0.3, false, false, 0.3},
                 {1., 0.3, true, true, 1.},
                 {1., 0.7, true, true, 0.},
                 {1., 0., true, false, 1.}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swing);
        processor.edit(fxParam(0, 0, 2), c.sync);
        processor.edit(fxParam(0, 0, 8), c.swing);
        // The menu is made anew for each case, after both parameters are set, because its entries
        // and the tick reflect the values at that moment.
        auto menu = owned(flanger->createContextMenu(rate, CPoint(5, 5), CButtonState(kRButton)));
        ASSERT_TRUE(menu);
        CMenuItem* swing = entryTitled(menu, "Swing");
        ASSERT_EQ(swing != nullptr, c.offered);
        if (!swing)
            continue;
        EXPECT_EQ(menu->getEntry(1), swing);
        EXPECT_EQ(swing->isChecked(), c.checked);
        // Runs the entry's function directly, as choosing it would, without opening the menu on
        // screen.
        dynamic_cast<LambdaMenuItem*>(swing)->getFunction()();
        EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(fxParam(0, 0, 8)), c.after);
    }
}

TEST_F(FXRackPageTest, ThePresetMenuSavesDuplicatesAndRemovesAndGreysDuplicateOnAFullBus)
{
    fill(0, {kFXUtils, kFXFlanger});
    rack->rebuildFXRack();
    VellAdvancedOptionMenu* presets = rack->getModulePages()[0]->getPresetMenu();
    ASSERT_NE(presets, nullptr);
    // The menu's entries are made just before it opens, so this call has to come before any search
    // for a title.
    rack->getModulePages()[0]->onOptionMenuPrePopup(presets);
    for (const char* title : {"Save FX Preset...", "Save as Default Preset", "Remove FX Module"})
        EXPECT_NE(entryTitled(presets, title), nullptr) << title;
    CMenuItem* duplicate = entryTitled(presets, "Duplicate FX Module");
    ASSERT_NE(duplicate, nullptr);
    EXPECT_TRUE(duplicate->isEnabled());
    dynamic_cast<LambdaMenuItem*>(duplicate)->getFunction()();
    EXPECT_EQ(typesOf(0), (std::vector<int32_t>{kFXUtils, kFXUtils, kFXFlanger}));

    // Filling appends to the bus, so the loop ends at 32 modules, the size at which duplicating is
    // no longer offered.
    while (processor.controller().getNumFXModules(0) < 32)
        fill(0, {kFXUtils});
    rack->rebuildFXRack();
    // The rebuild replaced the pages, so the menu is fetched again; the earlier pointer belongs to
    // a page that may no longer exist.
    presets = rack->getModulePages()[0]->getPresetMenu();
    presets->removeAllEntry();
    rack->getModulePages()[0]->onOptionMenuPrePopup(presets);
    EXPECT_FALSE(entryTitled(presets, "Duplicate FX Module")->isEnabled());

    // A splitter's menu only removes it.
    clearRacks();
    fill(0, {kFXSplitMS});
    rack->rebuildFXRack();
    presets = rack->getModulePages()[0]->getPresetMenu();
    rack->getModulePages()[0]->onOptionMenuPrePopup(presets);
    ASSERT_EQ(presets->getNbEntries(), 1);
    dynamic_cast<LambdaMenuItem*>(presets->getEntry(0))->getFunction()();
    EXPECT_TRUE(typesOf(0).empty());
}

TEST_F(FXRackPageTest, ACopyWithModulationTakesTheRoutingsOfTheModuleAlong)
{
    fill(0, {kFXFlanger});
    auto& sender = processor.controller().messageSender();
    sender.sendPollForMessages();
    // Looks the list up on every call, since adding or removing modules can change the indices. An
    // ID that is not a modulation destination gives -1.
    const auto positionOf = [&](vst3::ParamID id) {
        const auto& ids = processor.controller().getModDestinationIDs();
        const auto found = std::find(ids.begin(), ids.end(), id);
        return found == ids.end() ? -1 : static_cast<int32_t>(found - ids.begin());
    };
    ASSERT_GE(positionOf(fxParam(0, 0, 1)), 0);
    sender.sendModMatrixAssign(5, 1, 0, positionOf(fxParam(0, 0, 1)));
    sender.sendPollForMessages();
    rack->rebuildFXRack();
    undo().clear();

    rack->setPendingDragInsert(rack->makeModuleCopyFunction(kFXFlanger, "FXFlanger", 0));
    EXPECT_TRUE(rack->copyFX(0, 0, 1, 0, true, true));
    sender.sendPollForMessages();
    EXPECT_EQ(typesOf(1), std::vector<int32_t>{kFXFlanger});
    // Looks for slots by the copy's own parameter on bus 1, because the slot the copied routing
    // gets is chosen during the copy and not known beforehand.
    const auto copied = slotsRoutedTo(fxParam(1, 0, 1));
    ASSERT_EQ(copied.size(), 1u);
    // Slot 5 still drives the original, so the copy needs a slot of its own, with the same main
    // source 1.
    EXPECT_NE(copied[0], 5);
    EXPECT_EQ(modSlotRouting(processor.controller().getDSPSharedData(), copied[0]).main, 1);

    undo().undo();
    sender.sendPollForMessages();
    EXPECT_TRUE(typesOf(1).empty());
    // Undo has to free the slot the copy took as well as remove the module. A destination of -1
    // marks it as unrouted, and the original's routing in slot 5 must stay.
    EXPECT_EQ(modSlotRouting(processor.controller().getDSPSharedData(), copied[0]).destination, -1);
    EXPECT_EQ(slotsRoutedTo(fxParam(0, 0, 1)), std::vector<int32_t>{5});
    resetModSlotParams(&sender, &processor.controller(), 5);
}

}  // namespace fx_rack_page_test
