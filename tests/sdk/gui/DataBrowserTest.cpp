// The data browser: header, rows and lines as the delegate gives them, drawing only what shows,
// scrolling, selection by clicks and keys, column resizing, cell editing, drops on cells, and
// the string list source.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/views/CDataBrowser.h"
#include "sdk/gui/views/GenericStringListDataBrowserSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

// Three columns (Name 80, Path 120, Size 60, the first two resizable between 40 and 200), rows
// of 20 pixels, a header of 24 and grey lines of one pixel; every call of interest is logged.
struct Table : DataBrowserDelegateAdapter
{
    // Tests change this count directly; a call of recalculateLayout then makes the browser take
    // the new number, as the selection test does when it drops to 5 rows.
    int32_t rows = 100;
    // The delegate owns the widths: a drag on a header edge writes them through
    // dbSetCurrentColumnWidth, and layout reads them back through dbGetCurrentColumnWidth. At the
    // start they add up to 260, the container width the first test expects.
    std::vector<CCoord> widths{80, 120, 60};
    // One list for presses, edits and drags, so their order relative to each other can be checked.
    // Most tests read only its last entry.
    std::vector<std::string> log;
    int selectionChanges = 0;

    int32_t dbGetNumRows(CDataBrowser*) override { return rows; }
    int32_t dbGetNumColumns(CDataBrowser*) override { return static_cast<int32_t>(widths.size()); }
    // The third column reports its own current width as both limits, which leaves nothing to
    // resize. The first two may go from 40 to 200.
    bool dbGetColumnDescription(int32_t index, CCoord& minWidth, CCoord& maxWidth, CDataBrowser*) override
    {
        minWidth = index < 2 ? 40 : widths[2];
        maxWidth = index < 2 ? 200 : widths[2];
        return true;
    }
    CCoord dbGetCurrentColumnWidth(int32_t index, CDataBrowser*) override { return widths[index]; }
    void dbSetCurrentColumnWidth(int32_t index, const CCoord& width, CDataBrowser*) override
    {
        widths[index] = width;
    }
    CCoord dbGetRowHeight(CDataBrowser*) override { return 20; }
    CCoord dbGetHeaderHeight(CDataBrowser*) override { return 24; }
    // The line's pixel comes on top of the row height, so rows repeat every 20 + 1 = 21 pixels.
    // The offsets expected in the tests are multiples of 21.
    bool dbGetLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser*) override
    {
        width = 1;
        color = {90, 90, 90, 255};
        return true;
    }
    // The column indexes a fixed array of three titles, so a table with more widths needs more
    // titles as well.
    void dbDrawHeader(CDrawContext* context, const CRect& size, int32_t column, int32_t,
                      CDataBrowser*) override
    {
        static const char* titles[] = {"Name", "Path", "Size"};
        context->setFillColor({60, 64, 72, 255});
        context->drawRect(size, kDrawFilled);
        context->setFontColor({230, 230, 230, 255});
        context->setFont(kNormalFontSmaller);
        context->drawString(titles[column], CRect(size).inset(4, 0), kLeftText);
    }
    // The text spells out row and column, for example "r5c1", so the recorded texts tell exactly
    // which cells the browser asked for. Selection wins over the alternating row colours.
    void dbDrawCell(CDrawContext* context, const CRect& size, int32_t row, int32_t column, int32_t flags,
                    CDataBrowser*) override
    {
        context->setFillColor((flags & kRowSelected)
                                  ? CColor(58, 120, 196, 255)
                                  : (row % 2 ? CColor(40, 42, 48, 255) : CColor(48, 50, 56, 255)));
        context->drawRect(size, kDrawFilled);
        context->setFontColor({220, 220, 220, 255});
        context->setFont(kNormalFontSmaller);
        context->drawString("r" + std::to_string(row) + "c" + std::to_string(column), CRect(size).inset(4, 0),
                            kLeftText);
    }
    // Presses on the header arrive here too, with row -1. The point is logged cut to whole
    // numbers.
    CMouseEventResult dbOnMouseDown(const CPoint& where, const CButtonState&, int32_t row, int32_t column,
                                    CDataBrowser*) override
    {
        log.push_back("down " + std::to_string(row) + "," + std::to_string(column) + " at " +
                      std::to_string(static_cast<int>(where.x)) + "," +
                      std::to_string(static_cast<int>(where.y)));
        // Refusing the move and up events means that a click logs no "up" after it, so the tests
        // can find the press with log.back().
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    CMouseEventResult dbOnMouseUp(const CPoint&, const CButtonState&, int32_t row, int32_t column,
                                  CDataBrowser*) override
    {
        log.push_back("up " + std::to_string(row) + "," + std::to_string(column));
        return kMouseEventHandled;
    }
    // Selection changes are only counted, not logged, which keeps them from getting between the
    // entries that the tests read at the end of the log.
    void dbSelectionChanged(CDataBrowser*) override { ++selectionChanges; }
    void dbCellTextChanged(int32_t row, int32_t column, const char* text, CDataBrowser*) override
    {
        log.push_back("text " + std::to_string(row) + "," + std::to_string(column) + " " + text);
    }
    // Runs while beginTextEdit opens the editor, so the "setup" entry is already there when that
    // call returns.
    void dbCellSetupTextEdit(int32_t row, int32_t column, CTextEdit* edit, CDataBrowser*) override
    {
        edit->setBackColor(kBlackCColor);
        log.push_back("setup " + std::to_string(row) + "," + std::to_string(column));
    }
    void dbOnDragEnterBrowser(IDataPackage*, CDataBrowser*) override { log.push_back("enter browser"); }
    void dbOnDragExitBrowser(IDataPackage*, CDataBrowser*) override { log.push_back("exit browser"); }
    DragOperation dbOnDragEnterCell(int32_t row, int32_t column, const CPoint&, IDataPackage*,
                                    CDataBrowser*) override
    {
        log.push_back("enter " + std::to_string(row) + "," + std::to_string(column));
        return DragOperation::Copy;
    }
    // Not logged, so the expected lists don't depend on how many moves a drag is made of.
    DragOperation dbOnDragMoveInCell(int32_t, int32_t, const CPoint&, IDataPackage*, CDataBrowser*) override
    {
        return DragOperation::Copy;
    }
    void dbOnDragExitCell(int32_t row, int32_t column, IDataPackage*, CDataBrowser*) override
    {
        log.push_back("exit " + std::to_string(row) + "," + std::to_string(column));
    }
    // Logs the size of the first item only; returning true reports the drop as taken.
    bool dbOnDropInCell(int32_t row, int32_t column, const CPoint&, IDataPackage* drag,
                        CDataBrowser*) override
    {
        log.push_back("drop " + std::to_string(row) + "," + std::to_string(column) + " " +
                      std::to_string(drag->getDataSize(0)) + " bytes");
        return true;
    }
};

// Style 642: header, row lines and a vertical bar, with the frame.
constexpr int32_t kListStyle = kDrawHeader | kDrawRowLines | kVerticalScrollbar;

// Each test calls make with the style it needs before it touches browser, which is null until
// then. The frame is 400 by 300, and the browser leaves room on the right for a drag source.
struct BrowserFixture : ::testing::Test
{
    Table table;  // outlives the frame, which tells it when the browser goes
    FrameHarness h{{400, 300}};
    CDataBrowser* browser = nullptr;

    void make(int32_t style) { browser = h.add(new CDataBrowser({10, 10, 310, 210}, &table, style)); }
    // The frame point at the centre of a cell as currently scrolled.
    CPoint cellPoint(int32_t row, int32_t column) const
    {
        // getCellBounds answers in browser coordinates with header and scroll offset already
        // counted in, so a point must be fetched again after each scroll. The frame conversion
        // then adds the browser's own position.
        auto p = browser->getCellBounds({row, column}).getCenter();
        return browser->localToFrame(p);
    }
    // Draws the browser into a recorder and returns the texts in drawing order, header titles and
    // cells alike. The area is in the coordinates of the browser's parent, the same as
    // getViewSize, not in the browser's own.
    std::vector<std::string> texts(const CRect& area)
    {
        RecordingDrawContext context({0, 0, 400, 300});
        browser->drawRect(&context, area);
        std::vector<std::string> result;
        for (const auto& r : context.recordsOf(DrawRecord::Op::Text))
            result.push_back(r.text);
        return result;
    }
};

// Compares whole strings, so looking for "r1c0" is not satisfied by "r11c0".
bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

TEST_F(BrowserFixture, Style642ShowsHeaderAndLinesAndScrollsByWheel)
{
    // Pins the numeric value of the combined flags; if one of them is renumbered, the test stops
    // here before the geometry is checked.
    ASSERT_EQ(kListStyle, 642);
    make(kListStyle);
    // The frame takes a pixel; the header sits above the rows, the bar beside the rows only.
    EXPECT_EQ(browser->getHeaderContainer()->getViewSize(), CRect(1, 1, 283, 25));
    EXPECT_TRUE(browser->getHeaderContainer()->isVisible());
    // The height is 200 - 2 for the frame - 24 for the header = 174, and the width is 300 - 2 - 16
    // for the bar = 282.
    EXPECT_EQ(browser->getScrollContainer()->getViewSize(), CRect(1, 25, 283, 199));
    EXPECT_EQ(browser->getVerticalScrollbar()->getViewSize(), CRect(283, 25, 299, 199));
    EXPECT_EQ(browser->getContainerSize(), CRect(0, 0, 260, 100 * 21)) << "rows of 20 plus a line";
    // Row 2 starts at 2 × 21 = 42 below the header's end at 25 and is 20 high without its line.
    // Column 1 starts at 80, plus one pixel of frame.
    EXPECT_EQ(browser->getCellBounds({2, 1}), CRect(81, 25 + 42, 201, 25 + 62));

    RecordingDrawContext context({0, 0, 400, 300});
    browser->drawRect(&context, browser->getViewSize());
    std::vector<std::string> drawn;
    for (const auto& r : context.recordsOf(DrawRecord::Op::Text))
        drawn.push_back(r.text);
    EXPECT_TRUE(contains(drawn, "Name") && contains(drawn, "Size"));
    // Row 8 starts at 8 × 21 = 168, just inside the 174 visible pixels, so it is drawn although it
    // is cut off. Row 9 would start at 189.
    EXPECT_TRUE(contains(drawn, "r0c0") && contains(drawn, "r8c2"));
    EXPECT_FALSE(contains(drawn, "r9c0")) << "174 pixels of rows show rows 0 to 8 only";
    int rowLines = 0;
    for (const auto& r : context.recordsOf(DrawRecord::Op::Rect))
        if (r.color == CColor(90, 90, 90, 255) && r.rect.getHeight() == 1)
            ++rowLines;
    EXPECT_EQ(rowLines, 9);

    // One wheel notch scrolls the rows 60 pixels; the header stays.
    h.wheel(cellPoint(3, 0), 0, -1);
    // At offset 60 row 1, which ends at 41, is gone, while row 2 covers 42 to 62 and still shows
    // its last two pixels. That is why r2c0 is expected below and r1c0 is not.
    EXPECT_EQ(browser->getScrollOffset(), CPoint(0, 60));
    EXPECT_EQ(browser->getHeaderContainer()->getViewSize(), CRect(1, 1, 283, 25));
    drawn = texts(browser->getViewSize());
    EXPECT_TRUE(contains(drawn, "r2c0") && contains(drawn, "Name"));
    EXPECT_FALSE(contains(drawn, "r1c0"));
    // A repaint of one cell asks only for that cell.
    auto cell = browser->getCellBounds({5, 1});
    // Moves the cell from browser coordinates to those of the parent, where the browser sits at
    // (10, 10), because drawRect takes its area there.
    cell.offset(10, 10);
    EXPECT_EQ(texts(cell), (std::vector<std::string>{"r5c1"}));
}

// The steps build on each other: each expected selection follows from the one before, so a step
// can't be moved or removed alone.
TEST_F(BrowserFixture, ShiftAndControlSelectRowsAndKeysMoveTheSelection)
{
    make(kListStyle | kMultiSelectionStyle);
    // Selections are listed in the order the rows were added, not sorted. Control toggles one row;
    // Shift adds the range from the row chosen before, so 7 after 5 appends 6 and 7, and 0 after 1
    // gives {1, 0}.
    const struct
    {
        int32_t row;
        Modifiers mods;
        std::vector<int32_t> selection;
    } steps[] = {
        {2, {}, {2}},
        {5, ModifierKey::Control, {2, 5}},
        {7, ModifierKey::Shift, {2, 5, 6, 7}},
        {6, ModifierKey::Control, {2, 5, 7}},
        {1, {}, {1}},
        {0, ModifierKey::Shift, {1, 0}},
        {0, ModifierKey::Control, {1}},
        {1, ModifierKey::Control, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.row);
        // Taken anew for each click, so a range of several rows must still cause exactly one
        // notice.
        const int before = table.selectionChanges;
        h.click(cellPoint(s.row, 1), MouseButton::Left, s.mods);
        EXPECT_EQ(browser->getSelection(), s.selection);
        EXPECT_EQ(table.selectionChanges, before + 1) << "one notice per click";
    }
    EXPECT_EQ(h.frame().getFocusView(), browser->getRowsView());
    // Cell (1, 1) spans 81 to 201 and 46 to 66 in the browser, so its centre is (141, 56). In the
    // frame the same point is (151, 66).
    EXPECT_EQ(table.log.back(), "down 1,1 at 141,56")
        << "the delegate hears the press in browser coordinates";

    // Down selects row 0 from nothing, then moves; Up stops at the top; rows scroll into view.
    h.key(VirtualKey::Down);
    EXPECT_EQ(browser->getSelectedRow(), 0);
    h.key(VirtualKey::Up);
    EXPECT_EQ(browser->getSelectedRow(), 0);
    for (int i = 0; i < 12; ++i)
        h.key(VirtualKey::Down);
    EXPECT_EQ(browser->getSelection(), (std::vector<int32_t>{12}));
    // Scrolls just far enough to show the row: row 12 ends at 12 × 21 + 20 = 272, and 272 - 174 =
    // 98 puts that end at the bottom edge. The line below the row isn't counted.
    EXPECT_EQ(browser->getScrollOffset().y, 12 * 21 + 20 - 174);

    // The same clicks without the multi-selection style select one row each.
    auto* single = h.add(new CDataBrowser({10, 10, 310, 210}, &table, kListStyle));
    // Both browsers take the same place, so the first is hidden to let the clicks reach the
    // second. The swap makes cellPoint use the new one.
    browser->setVisible(false);
    std::swap(browser, single);
    h.click(cellPoint(2, 0));
    h.click(cellPoint(5, 0), MouseButton::Left, ModifierKey::Control);
    h.click(cellPoint(7, 0), MouseButton::Left, ModifierKey::Shift);
    EXPECT_EQ(browser->getSelection(), (std::vector<int32_t>{7}));

    // A layout with fewer rows drops the rows past the end, once.
    browser->selectRow(3);
    table.rows = 5;
    // Read after selectRow, so the notice for selecting row 3 doesn't count. Row 3 is still within
    // the five rows, hence the new layout must neither change the selection nor send a notice.
    const int before = table.selectionChanges;
    browser->recalculateLayout(true);
    EXPECT_EQ(browser->getSelection(), (std::vector<int32_t>{3}));
    EXPECT_EQ(table.selectionChanges, before);
    browser->setSelectedRow(40);
    EXPECT_EQ(browser->getSelectedRow(), 4) << "past the end means the last row";
}

TEST_F(BrowserFixture, TheHeaderResizesColumnsAndFollowsSideways)
{
    make(kListStyle | kHorizontalScrollbar);
    // Takes x in the header's own coordinates and a y in the middle of its 24 pixels. The
    // container's transform takes part in the conversion, so the result follows sideways
    // scrolling.
    auto header = [&](CCoord x) {
        CPoint p(x, 12);
        return browser->getHeaderContainer()->localToFrame(p);
    };
    // A press on a title reaches the delegate as row -1.
    h.click(header(30));
    // The header starts one pixel inside the browser, behind the frame, so its (30, 12) is
    // reported as (31, 13).
    EXPECT_EQ(table.log.back(), "down -1,0 at 31,13");

    // Dragging the edge of Name (its right edge at 80) resizes it within 40..200.
    h.mouseMove(header(79));
    EXPECT_EQ(h.frame().getCursor(), kCursorHSize);
    h.drag(header(79), header(129));
    // The width grows by the distance dragged, 129 - 79 = 50, so 80 becomes 130. Where in the edge
    // zone the press fell makes no difference.
    EXPECT_EQ(table.widths[0], 130);
    EXPECT_EQ(browser->getColumnLeft(1), 130);
    EXPECT_EQ(table.log.back(), "up -1,0");
    EXPECT_EQ(h.frame().getCursor(), kCursorDefault);
    // The edge is now at 130, so the grab point moves along to 129. The drag asks for 130 + 271 =
    // 401.
    h.drag(header(129), header(400));
    EXPECT_EQ(table.widths[0], 200) << "clamped to the maximum";
    // Size has equal limits: no resize zone.
    const CCoord sizeEdge = browser->getColumnLeft(3) - 2;
    h.mouseMove(header(sizeEdge));
    EXPECT_EQ(h.frame().getCursor(), kCursorDefault);

    // 200 + 120 + 60 is wider than the rows: scrolling sideways moves the header too.
    ASSERT_TRUE(browser->getHorizontalScrollbar()->isVisible());
    browser->setScrollOffset({50, 0});
    // The header isn't laid out again; a translation of its container by the negative offset keeps
    // the titles above their columns.
    EXPECT_EQ(browser->getHeaderContainer()->getTransform().dx, -50);
    h.click(header(60));
    EXPECT_EQ(table.log.back(), "down -1,0 at 11,13") << "the header's x 60 is shown at 11";
}

TEST_F(BrowserFixture, CellsAreEditedInPlace)
{
    make(kListStyle);
    browser->beginTextEdit({3, 1}, "old");
    auto* edit = browser->getTextEdit();
    ASSERT_TRUE(edit);
    EXPECT_EQ(table.log.back(), "setup 3,1");
    // Row 3 starts at 3 × 21 = 63. Unlike getCellBounds this has neither frame nor header in it,
    // because the editor is a child of the rows view and scrolls with it.
    EXPECT_EQ(edit->getViewSize(), CRect(80, 63, 200, 83)) << "over the cell, in the rows' coordinates";
    EXPECT_TRUE(edit->isEditing());
    h.keyDown(VirtualKey::None, U'n');
    h.keyDown(VirtualKey::None, U'e');
    h.keyDown(VirtualKey::None, U'w');
    h.key(VirtualKey::Return);
    // The text is "new" and not "oldnew", so the first typed character replaced the initial text.
    EXPECT_EQ(table.log.back(), "text 3,1 new");
    EXPECT_EQ(browser->getTextEdit(), nullptr) << "closed once the key was handled";
    EXPECT_EQ(h.frame().getFocusView(), browser->getRowsView());

    // Escape closes without a change.
    browser->beginTextEdit({4, 0}, "keep");
    h.keyDown(VirtualKey::None, U'x');
    h.key(VirtualKey::Escape);
    // The last entry is still the one from opening the editor, which shows that no
    // dbCellTextChanged came, although a character had been typed.
    EXPECT_EQ(table.log.back(), "setup 4,0");
    EXPECT_EQ(browser->getTextEdit(), nullptr);

    // An editor open when the frame closes calls nobody back.
    {
        // The inner scope destroys the frame with the editor still open. The table lives on
        // outside, so a late callback would show up in its log.
        FrameHarness closing({400, 300});
        auto* other = closing.add(new CDataBrowser({0, 0, 300, 200}, &table, kListStyle));
        other->beginTextEdit({0, 0}, "open");
        // Removes the "setup" entry, so whatever is in the log afterwards was written while the
        // frame closed.
        table.log.clear();
    }
    EXPECT_TRUE(table.log.empty());
}

TEST_F(BrowserFixture, DragsOverTheRowsReachTheCells)
{
    make(kListStyle);
    h.add(new CView({320, 10, 390, 60}));  // a source spot outside the browser
    // The package is 12 bytes, each with the value 7; the drop entry below shows this size.
    const auto op = h.dragBinary(std::vector<uint8_t>(12, 7), {350, 30}, cellPoint(2, 0), 6);
    EXPECT_EQ(op, DragOperation::Copy);
    std::vector<std::string> drags;
    for (const auto& entry : table.log)
        if (entry.rfind("down", 0) != 0)
            drags.push_back(entry);
    // Guards the index drags.size() - 2 used below.
    ASSERT_GE(drags.size(), 4u);
    EXPECT_EQ(drags.front(), "enter browser");
    EXPECT_EQ(drags[drags.size() - 2], "drop 2,0 12 bytes");
    EXPECT_EQ(drags.back(), "exit browser");
    // Each cell entered is left before the next is entered.
    std::string inCell;
    // inCell holds the "row,column" of the cell the drag is in, or nothing. A cell's enter needs
    // it empty, and an exit must name the same cell. The drop takes the place of the last cell's
    // exit, so the walk ends with inCell still set.
    for (const auto& entry : drags) {
        if (entry.rfind("enter ", 0) == 0 && entry != "enter browser") {
            EXPECT_TRUE(inCell.empty()) << entry << " while in " << inCell;
            inCell = entry.substr(6);
        } else if (entry.rfind("exit ", 0) == 0 && entry != "exit browser") {
            EXPECT_EQ(entry.substr(5), inCell);
            inCell.clear();
        }
    }

    // Files from outside the frame arrive the same way.
    table.log.clear();
    // The path has 10 characters, and the size counts no terminator. Moving from one cell to its
    // neighbour leaves the first before it enters the second, even within a row.
    EXPECT_EQ(h.dropFiles({"/tmp/a.wav"}, {cellPoint(4, 1), cellPoint(4, 2)}), DragOperation::Copy);
    EXPECT_EQ(table.log, (std::vector<std::string>{"enter browser", "enter 4,1", "exit 4,1", "enter 4,2",
                                                   "drop 4,2 10 bytes", "exit browser"}));
}

TEST(StringListSourceTest, ShowsTheListAndTellsSelectionsAndDoubleClicks)
{
    // Logs what the source passes on: row numbers instead of the browser's bare change notice.
    struct Listener : GenericStringListDataBrowserSourceSelectionChanged
    {
        std::vector<std::string> log;
        void dbSelectionChanged(int32_t row, GenericStringListDataBrowserSource*) override
        {
            log.push_back("select " + std::to_string(row));
        }
        void dbRowDoubleClick(int32_t row, GenericStringListDataBrowserSource*) override
        {
            log.push_back("double " + std::to_string(row));
        }
    } listener;
    std::vector<std::string> paths;
    for (int i = 0; i < 642; ++i)
        paths.push_back("/samples/folder " + std::to_string(i));
    FrameHarness h({400, 300});
    auto source = makeOwned<GenericStringListDataBrowserSource>(&paths, &listener);
    source->setupUI({58, 120, 196, 255}, kWhiteCColor, kBlackCColor, {45, 45, 48, 255}, {52, 52, 56, 255},
                    nullptr, 20);
    auto* browser = h.add(new CDataBrowser({0, 0, 300, 200}, source, kDrawRowLines | kVerticalScrollbar));
    EXPECT_EQ(source->getBrowser(), browser);
    EXPECT_EQ(browser->getNumRows(), 642);
    EXPECT_EQ(browser->getColumnWidth(0), browser->getScrollContainer()->getWidth())
        << "one column, full width";
    EXPECT_EQ(browser->getContainerSize().getHeight(), 642 * 21);

    // The browser sits at the frame's origin, so browser coordinates serve as frame coordinates
    // without conversion.
    const auto row3 = browser->getCellBounds({3, 0}).getCenter();
    h.click(row3);
    h.doubleClick(row3);
    // The double click falls on the row that is already selected, so it brings no second "select
    // 3".
    EXPECT_EQ(listener.log, (std::vector<std::string>{"select 3", "double 3"}));

    // The same vector is shortened and handed over again; setStringList is what makes the browser
    // count the rows anew.
    paths.resize(2);
    source->setStringList(&paths);
    EXPECT_EQ(browser->getNumRows(), 2);
    EXPECT_EQ(browser->getSelectedRow(), CDataBrowser::kNoSelection) << "a new list starts unselected";
    // Losing the selection is reported to the listener as well, with row -1.
    EXPECT_EQ(listener.log.back(), "select -1");
}

TEST(DataBrowserGoldenTest, ABrowserRendersAsTheGoldenImage)
{
    Table table;
    table.rows = 30;
    FrameHarness h({320, 200});
    auto* panel = h.add(new CViewContainer({0, 0, 320, 200}));
    panel->setBackgroundColor({24, 26, 31, 255});
    auto* browser = new CDataBrowser({10, 10, 310, 190}, &table, kListStyle | kDrawColumnLines);
    panel->addView(browser);
    browser->getVerticalScrollbar()->setScrollerColor({140, 150, 170, 255});
    browser->setSelectedRow(2);
    // One full row step, so row 1 stands at the top and the selected row 2 below it. It is set
    // after the selection, so any scrolling done by that has no effect on the image.
    browser->setScrollOffset({0, 21});
    ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    // The comparison returns its findings as text, and an empty text means the images agree within
    // the tolerance.
    const auto report = compareWithGolden("data-browser", readImage(*h.render()), tolerance);
    EXPECT_TRUE(report.empty()) << report;
}
