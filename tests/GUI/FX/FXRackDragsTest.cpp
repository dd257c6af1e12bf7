// Drags on the FX rack page, through the frame: module rows onto the bus tabs (hovering shows the
// bus, a drop moves or copies the module to its top), whole buses from tab to tab, drag data that
// is not the page's own, and the splitter page: its band switch that follows a drag, its band menu
// and its input spectrum.
#include "tests/GUI/FX/FXRackPageFixture.h"

#include "sdk/gui/controls/CSwitch.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "source/DSP/Effects/FXSplitBase.h"
#include "source/DSP/NorvaDSP.h"
#include "sdk/gui/dnd/InFrameDragSession.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace fx_rack_drags_test {

using namespace vgui;
using fx_rack_page_test::fxParam;

struct FXRackDragsTest : fx_rack_page_test::FXRackPageTest
{
    CPoint rowCentre(int32_t row)
    {
        // Beside the row's label and buttons, where no child takes the press.
        CView* view = rack->getSidebar()->getRow(row);
        CPoint centre = view->getViewSize().getCenter();
        view->getParentView()->localToFrame(centre);
        return CPoint(145., centre.y);
    }
    // The centre of a bus's tab in the frame.
    CPoint tab(int32_t bus) { return CPoint(15. + 30. * bus, 10.); }
    std::vector<std::vector<int32_t>> allTypes() { return {typesOf(0), typesOf(1), typesOf(2)}; }
    int32_t bandCount(int32_t bus, int32_t position, int32_t index)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(fxParam(bus, position, index));
        return parameter ? FXSplitControllerBase::moduleCountOf(parameter, parameter->getNormalized()) : -1;
    }
    // Hovers and drops data on the bus selector's drop target at a frame position.
    bool dropOnTab(IDataPackage* data, int32_t bus, Modifiers modifiers = {})
    {
        SharedPointer<IDropTarget> target = rack->getBusSelector()->getDropTarget();
        const DragEventData event{data, tab(bus), modifiers};
        target->onDragEnter(event);
        target->onDragMove(event);
        return target->onDrop(event);
    }
};

using Types = std::vector<std::vector<int32_t>>;

TEST_F(FXRackDragsTest, DataThatIsNotThePagesOwnIsRefusedAndChangesNothing)
{
    fill(0, {kFXFlanger, kFXUtils, kFXChorus, kFXPhaser});
    fill(1, {kFXReverb});
    rack->rebuildFXRack();
    const std::vector<uint8_t> good = FXDragRecord{0, 1, -1, rack}.bytes();
    const auto cut = [&](size_t size) {
        std::vector<uint8_t> bytes = good;
        bytes.resize(size, 0);
        return bytes;
    };
    auto zeroedTag = good;
    std::fill(zeroedTag.begin(), zeroedTag.begin() + 8, 0);
    int otherPage = 0;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"19 bytes", cut(19)},
        {"20 bytes", cut(20)},
        {"21 bytes", cut(21)},
        {"29 bytes", cut(29)},
        {"a zeroed tag", zeroedTag},
        {"another page's", FXDragRecord{0, 1, -1, &otherPage}.bytes()},
        {"bus 5", FXDragRecord{5, 1, -1, rack}.bytes()},
        {"position -7", FXDragRecord{0, -7, -1, rack}.bytes()},
        {"position 40", FXDragRecord{0, 40, -1, rack}.bytes()},
        {"a position past the bus", FXDragRecord{0, 9, -1, rack}.bytes()},
        {"the band of a removed splitter",
         FXDragRecord{0, 1, static_cast<int32_t>(fxParam(0, 3, 5)), rack}.bytes()},
    };
    const auto before = allRacks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDropSource data(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), IDataPackage::kBinary);
        rack->setPendingDragInsert(rack->makeModuleCopyFunction(kFXUtils, "FXUtils", 1));
        for (const Modifiers modifiers : {Modifiers{}, Modifiers{ModifierKey::Alt}}) {
            EXPECT_EQ(rack->dragOperationFor(rack->getSidebar(), 1, 3, modifiers, &data),
                      DragOperation::None);
            EXPECT_FALSE(rack->onDragDrop(rack->getSidebar(), 1, 3, modifiers, &data));
            EXPECT_FALSE(dropOnTab(&data, 1, modifiers));
        }
        EXPECT_EQ(allRacks(), before);
        EXPECT_EQ(undo().size(), 0u);
    }
    // Files and text dragged over a tab neither switch the bus nor land.
    CDropSource file;
    file.addFilePath("/tmp/Some.NorvaFXRack");
    EXPECT_FALSE(dropOnTab(&file, 2));
    EXPECT_EQ(rack->getBus(), 0);
    EXPECT_EQ(allRacks(), before);
}

TEST_F(FXRackDragsTest, ARowDraggedOverATabShowsThatBusAndDroppedOnItGoesToItsTop)
{
    const struct
    {
        const char* name;
        Modifiers modifiers;
        Types types;
    } cases[] = {
        {"moved", {}, {{kFXFlanger}, {kFXUtils, kFXReverb}, {}}},
        {"copied with Alt", ModifierKey::Alt, {{kFXFlanger, kFXUtils}, {kFXUtils, kFXReverb}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showTwoFilledBuses();
        const auto before = allRacks();
        // Press on the row, move over the tab of bus 2 (the page shows it at once), then drop on bus 1.
        const CPoint from = rowCentre(1);
        harness.mouseDown(from, MouseButton::Left, c.modifiers);
        harness.mouseMove(from + CPoint(0, 6), c.modifiers);
        harness.mouseMove(tab(2), c.modifiers);
        harness.mouseMove(tab(2) + CPoint(1, 0), c.modifiers);
        EXPECT_EQ(rack->getBus(), 2);
        harness.mouseMove(tab(1), c.modifiers);
        harness.mouseMove(tab(1) + CPoint(1, 0), c.modifiers);
        EXPECT_EQ(rack->getBus(), 1);
        harness.mouseUp(tab(1), c.modifiers);
        harness.advance(1);
        EXPECT_EQ(allTypes(), c.types);
        expectUndoneTo(before);
    }
}

// Alt+Shift onto a tab copies the module with its modulation: the copy on the other bus gets a mod
// slot of its own from the same source; the original keeps its slot; one step undoes both.
TEST_F(FXRackDragsTest, AnAltShiftDropOnATabCopiesTheModuleWithItsRoutings)
{
    showTwoFilledBuses();
    auto& sender = processor.controller().messageSender();
    sender.sendPollForMessages();
    const auto& ids = processor.controller().getModDestinationIDs();
    const auto found = std::find(ids.begin(), ids.end(), fxParam(0, 0, 1));
    ASSERT_NE(found, ids.end());
    sender.sendModMatrixAssign(5, 1, 0, static_cast<int32_t>(found - ids.begin()));
    sender.sendPollForMessages();
    rack->rebuildFXRack();
    undo().clear();
    const auto before = allRacks();

    const Modifiers altShift{ModifierKey::Alt, ModifierKey::Shift};
    const CPoint from = rowCentre(0);
    harness.mouseDown(from, MouseButton::Left, altShift);
    harness.mouseMove(from + CPoint(0, 6), altShift);
    harness.mouseMove(tab(1), altShift);
    harness.mouseMove(tab(1) + CPoint(1, 0), altShift);
    harness.mouseUp(tab(1), altShift);
    harness.advance(1);
    sender.sendPollForMessages();
    EXPECT_EQ(allTypes(), (Types{{kFXFlanger, kFXUtils}, {kFXFlanger, kFXReverb}, {}}));
    const std::vector<int32_t> copied = slotsRoutedTo(fxParam(1, 0, 1));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0], 5);
    EXPECT_EQ(modSlotRouting(processor.controller().getDSPSharedData(), copied[0]).main, 1);
    EXPECT_EQ(slotsRoutedTo(fxParam(0, 0, 1)), std::vector<int32_t>{5});

    expectUndoneTo(before);
    sender.sendPollForMessages();
    EXPECT_EQ(modSlotRouting(processor.controller().getDSPSharedData(), copied[0]).destination, -1);
    EXPECT_EQ(slotsRoutedTo(fxParam(0, 0, 1)), std::vector<int32_t>{5});
    resetModSlotParams(&sender, &processor.controller(), 5);
}

TEST_F(FXRackDragsTest, AnAltDragOfATabMovesOrCopiesTheWholeBus)
{
    const struct
    {
        const char* name;
        Modifiers atDrop;
        Types types;
    } cases[] = {
        {"Alt kept: a copy", ModifierKey::Alt, {{kFXFlanger, kFXUtils}, {kFXFlanger, kFXUtils}, {}}},
        {"Alt released before the drop: a move", {}, {{}, {kFXFlanger, kFXUtils}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showTwoFilledBuses();
        const auto before = allRacks();
        harness.mouseDown(tab(0), MouseButton::Left, ModifierKey::Alt);
        harness.mouseMove(tab(0) + CPoint(5, 0), ModifierKey::Alt);
        harness.mouseMove(tab(1), ModifierKey::Alt);
        harness.mouseMove(tab(1) + CPoint(1, 0), c.atDrop);
        harness.mouseUp(tab(1) + CPoint(1, 0), c.atDrop);
        harness.advance(1);
        EXPECT_EQ(allTypes(), c.types);
        expectUndoneTo(before);
    }
    // Without Alt a drag on the tabs only switches them; a bus dropped on its own tab does nothing.
    const auto before = allRacks();
    harness.drag(tab(0), tab(2));
    EXPECT_EQ(allRacks(), before);
    EXPECT_EQ(undo().size(), 0u);
    const auto own = FXDragRecord{0, -1, -1, rack}.makePackage();
    processor.edit(FXRackController::kUIParamSelectedBus, 0.);
    EXPECT_FALSE(dropOnTab(own.get(), 0, ModifierKey::Alt));
    EXPECT_EQ(allRacks(), before);
}

TEST_F(FXRackDragsTest, ARowOfOneInstanceIsRefusedByTheTabsOfAnother)
{
    ConnectedProcessor second;
    page_test::EditorController editor([&](std::string_view, IController* parent) -> IController* {
        return new FXRackController(parent, &second.controller(), &description, &harness.runLoop());
    });
    CView* other = description.createView("Page", &editor);
    ASSERT_NE(other, nullptr);
    // The second page's tabs sit at the frame's bottom right.
    other->setViewSize(CRect(300, 270, 700, 570));
    other->setMouseableArea(other->getViewSize());
    harness.add(other);
    fill(0, {kFXFlanger, kFXUtils});
    rack->rebuildFXRack();
    const auto before = allRacks();
    const auto bytes = FXDragRecord{0, 1, -1, rack}.bytes();
    EXPECT_EQ(harness.dragBinary(bytes, rowCentre(1), CPoint(345, 280)), DragOperation::None);
    EXPECT_EQ(allRacks(), before);
    EXPECT_EQ(second.controller().getNumFXModules(1), 0);
    EXPECT_EQ(second.controller().getNumFXModules(0), 0);
    harness.frame().removeView(other, true);
}

TEST_F(FXRackDragsTest, ARefusedCopyLeavesTheBandCountsAsTheyWere)
{
    fill(0, {kFXSplit, kFXUtils, kFXChorus});
    setBandCount(0, 0, 5, 1);
    setBandCount(0, 0, 6, 1);
    while (processor.controller().getNumFXModules(0) < 32)
        fill(0, {kFXFlanger});
    rack->rebuildFXRack();
    undo().clear();
    // Rows: splitter, LOWS, utils, HIGHS, chorus, ...; an Alt copy of the chorus before the utils.
    auto data = rack->onDragStart(rack->getSidebar(), 4);
    ASSERT_TRUE(data);
    EXPECT_EQ(rack->dragOperationFor(rack->getSidebar(), 4, 2, ModifierKey::Alt, data.get()),
              DragOperation::None);
    EXPECT_FALSE(rack->onDragDrop(rack->getSidebar(), 4, 2, ModifierKey::Alt, data.get()));
    EXPECT_EQ(bandCount(0, 0, 5), 1);
    // Without the pending insert a copy is refused as well, even with room on the bus.
    processor.controller().removeFXModule(0, 31, true);
    rack->rebuildFXRack();
    rack->setPendingDragInsert(nullptr);
    EXPECT_FALSE(rack->onDragDrop(rack->getSidebar(), 4, 2, ModifierKey::Alt, data.get()));
    EXPECT_EQ(bandCount(0, 0, 5), 1);
    EXPECT_EQ(undo().size(), 0u);
}

// --- Splitter pages -------------------------------------------------------------------------------

TEST_F(FXRackDragsTest, TheBandSwitchFollowsADragAndRebuildsOncePerBand)
{
    fill(0, {kFXSplit3, kFXUtils});
    rack->rebuildFXRack();
    const auto splitter = [&] {
        return dynamic_cast<FXSplitControllerBase*>(rack->getModulePages()[0].get());
    };
    ASSERT_NE(splitter()->getBandSwitch(), nullptr);
    // The switch: x 100..190 of the page, 30 pixels a band.
    const struct
    {
        double x;
        int32_t band;
        bool rebuilds;
    } cases[] = {
        {175., 2, true},   // the right third
        {165., 2, false},  // the same band again
        {190., 2, false},  // the right edge is band n - 1
        {300., 2, false}, {101., 0, true}, {120., 0, false}, {130., 1, true},
    };
    CDropSource text("x", 1, IDataPackage::kText);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Held across the drop so that a rebuilt page can never reuse the old page's address.
        const vst3::IPtr<FXModuleSubController> held = rack->getModulePages()[0];
        FXSplitControllerBase* page = splitter();
        SharedPointer<IDropTarget> target = page->getBandSwitch()->getDropTarget();
        ASSERT_TRUE(target);
        EXPECT_EQ(target->onDragEnter({&text, CPoint(c.x, 30.), {}}), DragOperation::None);
        EXPECT_EQ(target->onDrop({&text, CPoint(c.x, 30.), {}}), false);
        harness.advance(1);
        EXPECT_EQ(splitter()->getSelectedBand(), c.band);
        EXPECT_EQ(splitter() != page, c.rebuilds);
    }
}

TEST_F(FXRackDragsTest, ARightClickOnTheBandSwitchSelectsTheBandAndOffersItsAddMenu)
{
    fill(0, {kFXSplit, kFXUtils, kFXChorus});
    setBandCount(0, 0, 5, 1);
    setBandCount(0, 0, 6, 1);
    processor.edit(processor.controller().getTemplateParamIDFor("FXSplit", 0, 1001), 1.);
    rack->rebuildFXRack();
    auto* splitter = dynamic_cast<FXSplitControllerBase*>(rack->getModulePages()[0].get());
    ASSERT_EQ(splitter->getSelectedBand(), 1);
    CControl* band = splitter->getBandSwitch();
    // Rows of the Rack: the splitter's page first; the left half of its switch is "LOWS".
    CPoint where(band->getViewSize().left + 10., band->getViewSize().top + 5.);
    band->localToFrame(where);
    auto menu = owned(splitter->createContextMenu(band, where, CButtonState(kRButton)));
    ASSERT_TRUE(menu);
    EXPECT_EQ(splitter->getSelectedBand(), 0);
    ASSERT_EQ(menu->getNbEntries(), 1);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "Add FX Module");
    EXPECT_TRUE(menu->getEntry(0)->isEnabled());
    harness.advance(1);

    splitter = dynamic_cast<FXSplitControllerBase*>(rack->getModulePages()[0].get());
    MouseDownEvent right;
    right.buttonState = MouseEventButtonState(MouseButton::Right);
    splitter->onMouseEvent(right, &harness.frame(), splitter->getBandSwitch(), where);
    ASSERT_TRUE(harness.chooseMenuItem({"Add FX Module", "Delay"}));
    harness.advance(1);
    EXPECT_EQ(typesOf(0), (std::vector<int32_t>{kFXSplit, kFXUtils, kFXDelay, kFXChorus}));
    EXPECT_EQ(bandCount(0, 0, 5), 2);

    // A full bus greys the entry; a view other than the switch gets the parameter menu.
    while (processor.controller().getNumFXModules(0) < 32)
        fill(0, {kFXFlanger});
    rack->rebuildFXRack();
    splitter = dynamic_cast<FXSplitControllerBase*>(rack->getModulePages()[0].get());
    auto full = owned(splitter->createContextMenu(splitter->getBandSwitch(), where, CButtonState(kRButton)));
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->getEntry(0)->isEnabled());
}

TEST_F(FXRackDragsTest, TheSplitterShowsTheSpectrumOfItsInputInOneChannel)
{
    fill(0, {kFXSplit});
    processor.controller().messageSender().sendPollForMessages();
    rack->rebuildFXRack();
    auto* splitter = dynamic_cast<FXSplitControllerBase*>(rack->getModulePages()[0].get());
    FFTDisplay* display = splitter->getSpectrumDisplay();
    ASSERT_NE(display, nullptr);
    const NorvaDSPSharedData* shared = processor.controller().getDSPSharedData();
    ASSERT_FALSE(shared->rackMeters[0].empty());
    // What the processor writes: the sum of a 100 Hz and a 5 kHz tone at 44.1 kHz.
    auto* ring = const_cast<FXSplitBase::InputRing*>(
        static_cast<const FXSplitBase::InputRing*>(shared->rackMeters[0][0]));
    ASSERT_NE(ring, nullptr);
    for (int32_t i = 0; i < 8192; ++i) {
        const double t = i / 44100.;
        ring->samples[i] = static_cast<float>(0.5 * std::sin(2. * std::numbers::pi * 100. * t) +
                                              0.5 * std::sin(2. * std::numbers::pi * 5000. * t));
    }
    ring->write = 0;
    for (int frame = 0; frame < 3; ++frame)
        splitter->animate();
    const auto& spectrum = display->spectra()[0];
    ASSERT_EQ(spectrum.size(), 2048u);
    EXPECT_EQ(display->spectra()[1].front(), kNoSpectrumData);
    // The axis: 21.533 Hz to 20 kHz over 2048 points.
    const auto column = [](double hz) {
        return static_cast<int32_t>(
            std::lround(2048. * std::log(hz / 21.533203125) / std::log(928.7981567382812)));
    };
    const auto peakNear = [&](int32_t at) {
        float best = -1000.f;
        for (int32_t j = at - 8; j <= at + 8; ++j)
            best = std::max(best, spectrum[static_cast<size_t>(j)]);
        return best;
    };
    const float floor = spectrum[static_cast<size_t>(column(1000.))];
    EXPECT_GT(peakNear(column(100.)), floor + 30.f);
    EXPECT_GT(peakNear(column(5000.)), floor + 30.f);
}

}  // namespace fx_rack_drags_test

namespace fx_rack_drags_test {

TEST_F(FXRackDragsTest, ABusDragShowsItsTabAtTheEditorsZoom)
{
    fill(1, {kFXReverb});
    const struct
    {
        double zoom;  // 0: no zoom attribute on the frame
        CPoint size;
        CPoint offset;
    } cases[] = {{0., {30, 20}, {-20, -10}}, {2., {60, 40}, {-40, -20}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        if (c.zoom > 0.)
            harness.frame().setAttribute(kVellZoomFactorAttribute, c.zoom);
        else
            harness.frame().removeAttribute(kVellZoomFactorAttribute);
        harness.mouseDown(tab(1), MouseButton::Left, ModifierKey::Alt);
        harness.mouseMove(CPoint(50, 10), ModifierKey::Alt);
        auto* session = harness.frame().getDragSession();
        ASSERT_NE(session, nullptr);
        const DragDescription& drag = session->getDescription();
        ASSERT_TRUE(drag.bitmap);
        EXPECT_EQ(drag.bitmap->getSize(), c.size);
        EXPECT_EQ(drag.bitmapOffset, c.offset);
        FXDragRecord record;
        ASSERT_TRUE(FXDragRecord::read(drag.data, rack, record));
        EXPECT_EQ(record.bus, 1);
        EXPECT_EQ(record.position, -1);
        harness.keyDown(VirtualKey::Escape);
        harness.mouseUp(CPoint(50, 10));
    }
    harness.frame().removeAttribute(kVellZoomFactorAttribute);
}

}  // namespace fx_rack_drags_test
