// The mixer's list of one FX bus on a controller connected to a processor: its rows follow the
// bus, and a double click on a module's name opens the FX rack page on it.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/FXType.h"
#include "source/GUI/FX/FXListController.h"
#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/FX/FXRackViews.h"

using namespace vgui;
using page_test::PageFixture;

namespace fx_list_page_test {

// Builds a list page for bus 1 from two small templates and tests it against a processor that the
// whole suite shares. The constructor puts a flanger and a utility on the bus before the page is
// built, so each test starts with two rows. Tests reach the rows through rowAt(), drive the page
// with notify() or with mouse events in the frame, and read the outcome from rows and parameters.
// The rack page is made only when something opens it, so a null rack means nothing was opened.
struct FXListPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    FXListPageTest()
    {
        clear();
        // Both parameters start at 0, so the 1 and 2 found after a double click must have come
        // from that click.
        processor.edit(FXRackController::kUIParamSelectedBus, 0.);
        processor.edit(FXListController::kUpperPageID, 0.);
        processor.controller().insertFXModule(1, 0, kFXFlanger, true, nullptr);
        processor.controller().insertFXModule(1, 1, kFXUtils, true, nullptr);
        UIDescriptionBuilder builder;
        builder.tpl("MixerFXRow", view("FXSidebarRow")
                                      .size(120, 20)
                                      .add(view("VellTextLabel").at(0, 0).size(80, 20))
                                      .add(view("VellOnOffButton").at(90, 0).size(20, 20)));
        builder.tpl("Page", view("CViewContainer")
                                .size(300, 200)
                                .sub("FXListController1")
                                .add(view("CScrollView").at(0, 0).size(150, 200)));
        // Every name but the rack's yields the list, so the template's "FXListController1" lands
        // in the second branch.
        build(builder, [this](std::string_view name, IController* parent) -> IController* {
            if (name == "FXRackController") {
                rack =
                    new FXRackController(parent, &processor.controller(), &description, &harness.runLoop());
                rack->addRef();  // the editor's registry keeps one
                return rack;
            }
            // The 1 is the bus and has to match the bus that the modules above were inserted on.
            list = new FXListController(parent, &processor.controller(), 1, &description, &harness.runLoop());
            page = list;
            return list;
        });
        clearCalls();
    }
    ~FXListPageTest() override
    {
        // Gives back the reference taken in the factory; tests that never open the rack page have
        // none to return.
        if (rack)
            rack->release();
        clear();
    }
    void clear()
    {
        // Position 0 is removed each time because the modules behind it move up, until the bus is
        // empty.
        for (int32_t bus = 0; bus < 3; ++bus)
            while (processor.controller().getNumFXModules(bus) > 0)
                processor.controller().removeFXModule(bus, 0, true);
    }
    // The processor's report of a changed rack.
    auto updateMessage(int64_t bus)
    {
        auto message = processor.fixture.message("UpdateFXRack");
        // Despite its name, the attribute carries a bus index here.
        message->getAttributes()->setInt("ModuleID", bus);
        return message;
    }
    FXSidebarRow* rowAt(int32_t index)
    {
        auto* container = list->getListView()->getScrollContainer();
        // Null means that there is no such row, which the tests use to see that the list has
        // shrunk.
        return index < static_cast<int32_t>(container->getNbViews())
                   ? dynamic_cast<FXSidebarRow*>(container->getView(static_cast<uint32_t>(index)))
                   : nullptr;
    }
    CPoint centreOf(CView* view)
    {
        CPoint where = view->getViewSize().getCenter();
        // A view's size is given in its parent's coordinates, so the conversion starts from the
        // parent.
        view->getParentView()->localToFrame(where);
        return where;
    }

    FXListController* list = nullptr;
    FXRackController* rack = nullptr;
};

TEST_F(FXListPageTest, RowsNameTheBussModulesAndFollowItsUpdatesOnly)
{
    ASSERT_NE(rowAt(1), nullptr);
    EXPECT_EQ(rowAt(0)->getNameLabel()->getText(), "FLANGER");
    EXPECT_EQ(rowAt(1)->getNameLabel()->getText(), "UTILITY");
    // Bus 1 times 100 plus position 1; times 1000 and added to 300000000 this gives the base of
    // the module's parameters, 300101000.
    EXPECT_EQ(rowAt(1)->getModuleId(), 101);
    EXPECT_EQ(list->getModulePages()[1]->getParamIdForTag(rowAt(1)->getOnOffButton()->getTag()),
              300000000u + 101u * 1000u);
    // Two rows of 120 by 20, one below the other.
    EXPECT_EQ(list->getListView()->getContainerSize(), CRect(0, 0, 120, 40));

    // "UpdateFXRack" for another bus leaves the list as it is; for its own bus it rebuilds.
    processor.controller().removeFXModule(1, 0, true);
    // The utility has moved to position 0, so this second removal empties the bus.
    processor.controller().removeFXModule(1, 0, true);
    list->notify(VstMessage(updateMessage(0).get()));
    // The bus is empty by now, so a row that is still there proves the message for bus 0 was
    // ignored.
    EXPECT_NE(rowAt(1), nullptr);
    list->notify(VstMessage(updateMessage(1).get()));
    EXPECT_EQ(rowAt(0), nullptr);
    EXPECT_EQ(list->getListView()->getContainerSize(), CRect(0, 0, 0, 0));
}

TEST_F(FXListPageTest, ADoubleClickOnANameOpensTheRackPageOnThatModule)
{
    ASSERT_NE(rowAt(1), nullptr);
    // A single click on a name and a double click on the switch open nothing.
    harness.click(centreOf(rowAt(1)->getNameLabel()));
    harness.doubleClick(centreOf(rowAt(1)->getOnOffButton()));
    harness.advance(10);
    EXPECT_EQ(rack, nullptr);

    harness.doubleClick(centreOf(rowAt(1)->getNameLabel()));
    harness.advance(10);
    harness.mouseMove(CPoint(290, 190));
    ASSERT_NE(rack, nullptr);
    EXPECT_DOUBLE_EQ(processor.plain(FXRackController::kUIParamSelectedBus), 1.);
    EXPECT_DOUBLE_EQ(processor.plain(FXListController::kUpperPageID), 2.);
    // The utility's position on its bus, not its module id of 101.
    EXPECT_EQ(rack->getPendingScrollPosition(), 1);
}

}  // namespace fx_list_page_test
