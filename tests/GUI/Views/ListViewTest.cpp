// The list views: presses, in-list reorder with its gap, the platform drag of a row with its
// image, drop position and copy, and the scroll steps; the tab strip along its own axis.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/InFrameDragSession.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "source/GUI/Views/ColorView.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/ListView.h"

#include <gtest/gtest.h>

using namespace vgui;
using vgui::testing::FrameHarness;
using view_test::LogListener;

namespace {

// Platform drags of a list's rows: one byte naming the row, and drops logged.
void allowLoggedPlatformDrags(ListView& list, std::string& log)
{
    list.makeDragData = [](int index) {
        const uint8_t byte = static_cast<uint8_t>(index);
        return SharedPointer<IDataPackage>(makeOwned<CDropSource>(&byte, 1u, IDataPackage::kBinary));
    };
    list.onDropReorder = [&log](int from, int to, bool copy, DragEventData) {
        log += "drop " + std::to_string(from) + " " + std::to_string(to) + (copy ? " copy" : "") + "; ";
        return true;
    };
}

// A list at (10, 10) of 100 × 120 with three rows of 30 (content 0..90); the first row holds a
// button at its left. Calls of the callbacks are logged.
struct ThreeRows
{
    ThreeRows()
    {
        list = harness.add(new ListView(CRect(10, 10, 110, 130), &page));
        list->setContainerSize(CRect(0, 0, 100, 90));
        for (int i = 0; i < 3; ++i) {
            auto* row = new CViewContainer(CRect(0, 30. * i, 100, 30. * i + 30));
            list->addView(row);
            list->rows.push_back(row);
        }
        button = new CKickButton(CRect(2, 2, 20, 28), &buttonLog, 9, nullptr);
        list->rows[0]->asViewContainer()->addView(button);
        list->onRowClicked = [this](int index) { log += "click " + std::to_string(index) + "; "; };
        list->onMoveRow = [this](int from, int to) {
            log += "move " + std::to_string(from) + " " + std::to_string(to) + "; ";
            return acceptMoves;
        };
    }
    // The top of each row in list order, and the rows' order.
    std::string layout() const
    {
        std::string text;
        for (auto* row : list->rows)
            text += std::to_string(static_cast<int>(row->getViewSize().top)) + " ";
        return text;
    }
    void allowPlatformDrags() { allowLoggedPlatformDrags(*list, log); }

    LogListener page;
    view_test::ValueLog buttonLog;
    FrameHarness harness{{400., 300.}};
    ListView* list;
    CKickButton* button;
    bool acceptMoves = true;
    std::string log;
};

}  // namespace

TEST(ListView, DraggingARowBelowAnotherMovesItThroughThePage)
{
    for (const bool accept : {true, false}) {
        ThreeRows rows;
        rows.acceptMoves = accept;
        CView* second = rows.list->rows[1];
        rows.harness.mouseDown({60, 10 + 45});
        EXPECT_EQ(rows.list->getPressedRow(), second);
        // Halfway the gap opens under the first row, the third closing up above it.
        rows.harness.mouseMove({60, 10 + 45 + 20});
        EXPECT_EQ(rows.layout(), "0 50 30 ");
        rows.harness.mouseMove({60, 10 + 45 + 40});
        rows.harness.mouseUp({60, 10 + 45 + 40});
        EXPECT_EQ(rows.log, "click 1; move 1 2; ");
        EXPECT_EQ(rows.list->getPressedRow(), nullptr);
        if (accept) {
            EXPECT_EQ(rows.list->rows[2], second);
            EXPECT_EQ(rows.layout(), "0 30 60 ");
        } else {
            EXPECT_EQ(rows.list->rows[1], second) << "a refusal restores the order";
            EXPECT_EQ(second->getViewSize().top, 30.);
        }
    }
}

TEST(ListView, PressesReachButtonsInRowsAndNeedTheMoveCallback)
{
    ThreeRows rows;
    rows.harness.click({10 + 10, 10 + 15});
    EXPECT_NE(rows.buttonLog.text, "");
    EXPECT_EQ(rows.log, "") << "the button took the press";

    ThreeRows without;
    without.list->onMoveRow = nullptr;
    without.harness.drag({60, 10 + 45}, {60, 10 + 85}, 2);
    EXPECT_EQ(without.log, "");
    EXPECT_EQ(without.layout(), "0 30 60 ");
}

TEST(ListView, PlatformDragDropsAtTheRowHalfAndAltCopies)
{
    struct Case
    {
        const char* what;
        Modifiers mods;
        CPoint via;
        const char* log;
    };
    // Row 2 pressed; the drag leaves the list (at once with Alt) and drops on the lower half of
    // row 0.
    const Case cases[] = {
        {"a move leaves the list, then drops", {}, {250, 100}, "click 2; drop 2 1; "},
        {"Alt leaves at once and copies", ModifierKey::Alt, {60, 10 + 80}, "click 2; drop 2 1 copy; "},
    };
    for (const auto& c : cases) {
        ThreeRows rows;
        rows.allowPlatformDrags();
        rows.harness.mouseDown({60, 10 + 75}, MouseButton::Left, c.mods);
        rows.harness.mouseMove(c.via, c.mods);
        ASSERT_NE(rows.harness.frame().getDragSession(), nullptr) << c.what;
        // Entering the list answers nothing yet; the next move places the drop.
        rows.harness.mouseMove({60, 10 + 21}, c.mods);
        rows.harness.mouseMove({60, 10 + 22}, c.mods);
        EXPECT_EQ(rows.list->getDropIndex(), 1) << c.what;
        rows.harness.mouseUp({60, 10 + 22}, c.mods);
        EXPECT_EQ(rows.log, c.log) << c.what;
        EXPECT_EQ(rows.list->getPressedRow(), nullptr) << c.what;
        EXPECT_EQ(rows.list->getDropIndex(), -1) << c.what;
        EXPECT_EQ(rows.layout(), "0 30 60 ") << c.what;
    }
}

TEST(ListView, DragImageIsTheRowAtTheEditorZoom)
{
    for (const double zoom : {0., 1.5}) {
        ThreeRows rows;
        rows.allowPlatformDrags();
        if (zoom > 0.)
            rows.harness.frame().setAttribute(kVellZoomFactorAttribute, sizeof(zoom), &zoom);
        rows.harness.mouseDown({60, 10 + 40});
        rows.harness.mouseMove({60, 10 + 41}, ModifierKey::Alt);
        auto* session = rows.harness.frame().getDragSession();
        ASSERT_NE(session, nullptr);
        const auto& description = session->getDescription();
        ASSERT_TRUE(description.bitmap);
        const double scale = zoom > 0. ? zoom : 1.;
        EXPECT_EQ(description.bitmap->getSize(), CPoint(100 * scale, 30 * scale)) << zoom;
        // The row's origin (10, 40) less the mouse, zoomed.
        EXPECT_EQ(description.bitmapOffset, CPoint(-50 * scale, -11 * scale)) << zoom;
        rows.harness.mouseUp({60, 10 + 41});
    }
}

TEST(ListView, DropAfterTheLastRowAndAListGoneBeforeTheDragEnds)
{
    ThreeRows rows;
    rows.allowPlatformDrags();
    rows.harness.mouseDown({60, 10 + 15}, MouseButton::Left, ModifierKey::Alt);
    rows.harness.mouseMove({60, 10 + 16}, ModifierKey::Alt);
    // Below the content: the end of the list.
    rows.harness.mouseMove({60, 10 + 99}, ModifierKey::Alt);
    rows.harness.mouseMove({60, 10 + 100}, ModifierKey::Alt);
    EXPECT_EQ(rows.list->getDropIndex(), 3);
    // The page removes the list while the drag runs; the drag still ends cleanly.
    rows.harness.frame().removeView(rows.list, true);
    rows.harness.mouseMove({60, 10 + 101}, ModifierKey::Alt);
    rows.harness.mouseUp({60, 10 + 101}, ModifierKey::Alt);
    EXPECT_EQ(rows.harness.frame().getDragSession(), nullptr);
}

TEST(ListView, AScrollStepIsSixtyPixelsOfTheHiddenContent)
{
    FrameHarness harness({400., 300.});
    LogListener page;
    auto* list = harness.add(new ListView(CRect(10, 10, 110, 130), &page));
    list->setStyle(kVerticalScrollbar);
    ASSERT_NE(list->getVerticalScrollbar(), nullptr);
    // Inside its one-pixel frame the list shows 118 of its 120 pixels.
    ASSERT_EQ(list->getScrollContainer()->getViewSize().getHeight(), 118.);
    const struct
    {
        double contentHeight;
        float step;
    } cases[] = {{300., 60.f / 182.f}, {178., 1.f}, {118., 0.f}, {90., 0.f}};
    for (const auto& c : cases) {
        list->setContainerSize(CRect(0, 0, 100, c.contentHeight));
        EXPECT_FLOAT_EQ(list->getVerticalScrollbar()->getStep(), c.step) << c.contentHeight;
    }
}

namespace {

// A tab strip at (10, 10) of 300 × 30 with three tabs of 60 (content 0..180).
struct ThreeTabs
{
    ThreeTabs()
    {
        list = harness.add(new HListView(CRect(10, 10, 310, 40), &page));
        for (int i = 0; i < 3; ++i) {
            auto* tab = new CViewContainer(CRect(60. * i, 0, 60. * i + 60, 30));
            list->addView(tab);
            list->rows.push_back(tab);
        }
        list->setContainerSize(CRect(0, 0, 180, 30));
        list->onRowClicked = [this](int index) { log += "click " + std::to_string(index) + "; "; };
        list->onMoveRow = [this](int from, int to) {
            log += "move " + std::to_string(from) + " " + std::to_string(to) + "; ";
            return true;
        };
        allowLoggedPlatformDrags(*list, log);
    }
    // The left edge of each tab in list order.
    std::string lefts() const
    {
        std::string text;
        for (auto* tab : list->rows)
            text += std::to_string(static_cast<int>(tab->getViewSize().left)) + " ";
        return text;
    }

    LogListener page;
    FrameHarness harness{{400., 300.}};
    HListView* list;
    std::string log;
};

}  // namespace

TEST(HListView, TabsMoveAlongTheStripAndDropByTheirHalves)
{
    ThreeTabs tabs;
    CView* second = tabs.list->rows[1];
    tabs.harness.mouseDown({10 + 90, 25});
    // The pressed tab follows the mouse sideways only; the third closes up to its left.
    tabs.harness.mouseMove({10 + 130, 35});
    EXPECT_EQ(tabs.lefts(), "0 100 60 ");
    EXPECT_EQ(second->getViewSize().top, 0.);
    // Dragged further it stops at the content's end (beyond the end the tab would leave the
    // strip as a platform drag).
    tabs.harness.mouseMove({10 + 170, 25});
    EXPECT_EQ(tabs.lefts(), "0 120 60 ");
    tabs.harness.mouseUp({10 + 170, 25});
    EXPECT_EQ(tabs.log, "click 1; move 1 2; ");
    EXPECT_EQ(tabs.list->rows[2], second);
    EXPECT_EQ(tabs.lefts(), "0 60 120 ");

    // An Alt drag of the last tab leaves at once; the right half of the first tab drops at 1.
    ThreeTabs copy;
    copy.harness.mouseDown({10 + 150, 25}, MouseButton::Left, ModifierKey::Alt);
    copy.harness.mouseMove({10 + 151, 25}, ModifierKey::Alt);
    ASSERT_NE(copy.harness.frame().getDragSession(), nullptr);
    copy.harness.mouseMove({10 + 40, 25}, ModifierKey::Alt);
    copy.harness.mouseMove({10 + 41, 25}, ModifierKey::Alt);
    EXPECT_EQ(copy.list->getDropIndex(), 1);
    copy.harness.mouseMove({10 + 29, 25}, ModifierKey::Alt);
    EXPECT_EQ(copy.list->getDropIndex(), 0) << "the left half drops before the tab";
    copy.harness.mouseUp({10 + 29, 25}, ModifierKey::Alt);
    EXPECT_EQ(copy.log, "click 2; drop 2 0 copy; ");
    EXPECT_EQ(copy.lefts(), "0 60 120 ");
}

TEST(HListView, AScrollStepIsOneTab)
{
    ThreeTabs tabs;
    tabs.list->setStyle(kHorizontalScrollbar);
    ASSERT_NE(tabs.list->getHorizontalScrollbar(), nullptr);
    for (const double width : {180., 480., 600.}) {
        tabs.list->setContainerSize(CRect(0, 0, width, 30));
        EXPECT_FLOAT_EQ(tabs.list->getHorizontalScrollbar()->getStep(), static_cast<float>(60. / width))
            << width;
    }
}
