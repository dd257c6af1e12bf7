// The channel remap grid: one row per engine channel, its name on the left and an option menu of
// the device channels (or none) on the right. The result is a map from rows to device channel
// indices, -1 for none.
#pragma once

#include "host/Pane/DropDownMenu.h"
#include "host/Pane/Wnd.h"

#include <string>
#include <vector>

namespace Pane {

// An option menu framed in its own colour; its id is its row.
class CRemapDD : public DropDownMenu
{
public:
    using DropDownMenu::DropDownMenu;
    void SetFrameColor(COLORREF color) { frameColor_ = color; }
    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;

private:
    COLORREF frameColor_ = 0;
};

// The colours of the grid, from the host's colour table.
struct RemapColors
{
    COLORREF gridBackground = GetSysColor(COLOR_WINDOW);     // colour 1
    COLORREF menuBackground = RGB(255, 255, 255);            // colour 2
    COLORREF labelBackground = GetSysColor(COLOR_BTNFACE);   // colour 7
    COLORREF dropArea = GetSysColor(COLOR_BTNFACE);          // colour 9
    COLORREF frame = RGB(128, 128, 128);                     // colour 10
    COLORREF headerBackground = GetSysColor(COLOR_BTNFACE);  // colour 11
};

class CRemapPane : public Wnd
{
public:
    // The width the vertical scroll bar takes from the columns.
    static constexpr int kScrollBarWidth = 16;

    // Builds or adjusts the grid for a number of rows (-1: one per row label).
    void Layout(int rows);
    // Gives every row's menu its items, value and text.
    void UpdateMenus();
    // Background, layout and automatic scroll ranges.
    void Initialize();

    void OnControlChanged(Control* control, double value) override;
    // The grid learns its size after it is made: a new width lays the rows out again.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const char* GetTypeName() const override { return "RemapPane"; }
    std::string GetTypeDescription() const override { return "Remap Pane"; }

    // What the page fills in before it is shown.
    std::string headerTexts[2];
    std::string noneText;
    std::string rowLabelFormat;
    int firstRowNumber = 0;
    int requestedRows = -1;
    bool labelsOnLeft = true;
    std::vector<std::string> rowLabels;
    std::vector<std::string> choices;
    std::vector<int> map;
    bool allowDuplicates = true;
    bool includeNone = true;
    RemapColors colors;

    const std::vector<BorderText*>& Labels() const { return labels_; }
    const std::vector<CRemapDD*>& Menus() const { return menus_; }
    int RowHeight() const { return rowHeight_; }
    int UsableWidth() const { return usableWidth_; }

private:
    std::string labelFor(int row) const;
    void removeRows();

    BorderText* headers_[2] = {nullptr, nullptr};
    std::vector<BorderText*> labels_;
    std::vector<CRemapDD*> menus_;
    int usableWidth_ = -1;
    int contentHeight_ = 0;
    int rowHeight_ = 0;
    CSize lastSize_;
};

}  // namespace Pane
