/*
 * Builds a two-column grid of labels and option menus and keeps map in step with what the user
 * picks. Layout measures the font, sizes the columns, makes the headers once and rebuilds the rows
 * when their number changes; UpdateMenus then shows map in the menus. A pick comes back through
 * OnControlChanged, which writes map and refreshes the menus. A new window size throws the rows
 * away and runs Layout again with the remembered row count.
 */
#include "host/Pane/RemapPane.h"

namespace Pane {

void CRemapDD::Draw(CDC* dc, CDC* memDC, const CRect& clip)
{
    DropDownMenu::Draw(dc, memDC, clip);
    // The frame goes on after the base drawing, which would otherwise cover it.
    CBrush frame(frameColor_);
    dc->FrameRect(&rect_, &frame);
}

std::string CRemapPane::labelFor(int row) const
{
    if (row < static_cast<int>(rowLabels.size()) && !rowLabels[static_cast<size_t>(row)].empty())
        return rowLabels[static_cast<size_t>(row)];
    // The format's first "%d" takes the row number; the rest is shown as it stands.
    std::string text = rowLabelFormat;
    // With the format "Ch %d" and firstRowNumber 1, row 0 reads "Ch 1".
    size_t number = text.find("%d");
    if (number != std::string::npos)
        text.replace(number, 2, std::to_string(row + firstRowNumber));
    return text;
}

void CRemapPane::Layout(int rows)
{
    // Kept as asked for, -1 included, so that a later resize counts the row labels afresh.
    requestedRows = rows;
    if (rows < 0)
        rows = static_cast<int>(rowLabels.size());
    CFont* font = GetPointFont("MS Sans Serif", 8, false, false, false);
    const int cell = GetFontCellSize(font).cy;
    const int pitch = cell + 3;
    // A row is one pixel taller than the pitch, so neighbouring borders share a line. With a cell
    // of 13, the pitch is 16 and a row is 17 high; four rows and the header need 5 * 16 + 1 = 81.
    rowHeight_ = cell + 4;
    const int content = (rows + 1) * pitch + 1;
    const int oldContent = (static_cast<int>(menus_.size()) + 1) * pitch + 1;

    CRect client;
    GetClientRect(&client);
    // A vertical scroll bar comes or goes with the content.
    int width = usableWidth_ < 0 ? client.Width() : usableWidth_;
    // The width changes only when the fit changes between the rows now present and the new ones.
    // At a pitch of 16 and a height of 100, five rows (97) fit and six (113) do not.
    const bool oldFits = oldContent <= client.Height();
    const bool newFits = content <= client.Height();
    if (oldFits && !newFits)
        width -= kScrollBarWidth + 1;
    else if (!oldFits && newFits)
        width += kScrollBarWidth;
    const int half = width / 2;
    // The columns overlap by one pixel to share the border between them: a width of 200 gives 0 to
    // 101 and 100 to 200. The right header starts one pixel later, clear of the left one.
    const CRect leftColumn(client.left, 0, client.left + half + 1, rowHeight_);
    const CRect rightColumn(client.left + half, 0, client.left + width, rowHeight_);
    if (width != usableWidth_ || content != contentHeight_) {
        usableWidth_ = width;
        contentHeight_ = content;
        SetExtent(CRect(0, 0, width, content));
        UpdateScrollRange(-1, -1);
    }

    for (int k = 0; k < 2; ++k) {
        CRect rect = k == 0 ? leftColumn : rightColumn;
        if (k == 1)
            ++rect.left;
        if (headers_[k] == nullptr) {
            headers_[k] = new BorderText(headerTexts[k], this, rect, -1);
            headers_[k]->SetAttribute("style", "3dborder", kMarkOnly);
            headers_[k]->SetFormat(DT_END_ELLIPSIS, kMarkOnly);
            headers_[k]->SetBgColor(static_cast<int>(colors.headerBackground), kMarkOnly);
            headers_[k]->SetFont(font);
        } else {
            headers_[k]->SetRect(rect, kMarkOnly);
        }
        CRect text = rect;
        text.DeflateRect(2, 2);
        headers_[k]->SetTextRect(text, kMarkOnly);
    }
    InvalidateArea(nullptr, kRedrawErase);

    // With an unchanged count the rows stay as they are; after changing choices, the caller has to
    // run UpdateMenus itself.
    if (static_cast<int>(menus_.size()) == rows)
        return;
    removeRows();
    // map only grows. New rows take the channel of their own number while there is one: two
    // choices and four rows give 0, 1, -1, -1. Entries beyond a smaller count stay, so those picks
    // return when rows are added again.
    for (int k = static_cast<int>(map.size()); k < rows; ++k)
        map.push_back(k < static_cast<int>(choices.size()) ? k : -1);
    const CRect& labelColumn = labelsOnLeft ? leftColumn : rightColumn;
    const CRect& menuColumn = labelsOnLeft ? rightColumn : leftColumn;
    for (int k = 0; k < rows; ++k) {
        const int top = (k + 1) * pitch;
        CRect labelRect(labelColumn.left, top, labelColumn.right, top + rowHeight_);
        auto* label = new BorderText(labelFor(k), this, labelRect, -1);
        label->SetAttribute("bordercolor", std::to_string(colors.frame).c_str(), kMarkOnly);
        label->SetFormat(DT_END_ELLIPSIS, kMarkOnly);
        CRect labelText = labelRect;
        labelText.DeflateRect(2, 2);
        label->SetTextRect(labelText, kMarkOnly);
        label->SetBgColor(static_cast<int>(colors.labelBackground), kMarkOnly);
        label->SetFont(font);
        labels_.push_back(label);

        CRect menuRect(menuColumn.left, top, menuColumn.right, top + rowHeight_);
        // The id k is the index into map that OnControlChanged uses; labels and headers have -1.
        // The "..." is replaced by UpdateMenus below.
        auto* menu = new CRemapDD("...", this, menuRect, k);
        menu->SetFrameColor(colors.frame);
        menu->SetFormat(DT_END_ELLIPSIS, kMarkOnly);
        menu->SetFont(font);
        menu->SetBgColor(static_cast<int>(colors.menuBackground), kMarkOnly);
        menu->SetDropColor(static_cast<int>(colors.dropArea), kMarkOnly);
        CRect drop = menuRect;
        // The drop area is the right tenth of the menu, and the text ends where it begins.
        drop.left = menuRect.right - menuRect.Width() / 10;
        CRect menuText(menuRect.left, menuRect.top, drop.left, menuRect.bottom);
        menuText.DeflateRect(2, 2);
        menu->SetTextRect(menuText, kMarkOnly);
        menu->SetDropRect(drop, true, kMarkOnly);
        menus_.push_back(menu);
    }
    UpdateMenus();
}

void CRemapPane::removeRows()
{
    // The vectors hold plain pointers, so they are cleared right after the controls are deleted.
    for (BorderText* label : labels_)
        DeleteControl(label);
    for (CRemapDD* menu : menus_)
        DeleteControl(menu);
    labels_.clear();
    menus_.clear();
}

LRESULT CRemapPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = Wnd::WindowProc(message, wParam, lParam);
    // Skips minimizing (wParam 1) and sizes that arrive before the first Layout has made the
    // headers.
    if (message == WM_SIZE && wParam != 1 && headers_[0] != nullptr) {
        const int width = LOWORD(static_cast<std::uintptr_t>(lParam));
        const int height = HIWORD(static_cast<std::uintptr_t>(lParam));
        if (width != lastSize_.cx || height != lastSize_.cy) {
            lastSize_ = CSize(width, height);
            usableWidth_ = -1;
            // The rows must go first: Layout returns early when the count matches and would leave
            // them at the old width. An emptied grid and a width of -1 also make it measure from
            // the full client width.
            removeRows();
            Layout(requestedRows);
        }
    }
    return result;
}

void CRemapPane::UpdateMenus()
{
    std::vector<std::string> items;
    if (includeNone)
        items.push_back(noneText);
    items.insert(items.end(), choices.begin(), choices.end());
    // Counts down with the test before the decrement, which also ends properly for an unsigned
    // index and an empty grid.
    for (size_t row = menus_.size(); row-- > 0;) {
        int m = row < map.size() ? map[row] : -1;
        // An index beyond the choices is shown as none, while map itself keeps it.
        if (m >= static_cast<int>(choices.size()))
            m = -1;
        CRemapDD* menu = menus_[row];
        menu->SetItems(items);
        // The none item moves the choices down by one: channel 2 is item 3, and -1 is item 0.
        menu->SetValue(m + (includeNone ? 1 : 0), kMarkOnly);
        menu->SetText(m < 0 ? noneText : choices[static_cast<size_t>(m)], kMarkOnly);
    }
}

void CRemapPane::Initialize()
{
    SetBkColor(static_cast<int>(colors.gridBackground));
    Layout(requestedRows);
    SetAutoScroll(true);
}

void CRemapPane::OnControlChanged(Control* control, double value)
{
    const int row = control != nullptr ? control->GetId() : -1;
    if (row < 0 || row >= static_cast<int>(map.size()))
        return;
    // Reverses the shift made in UpdateMenus: with a none item, item 0 is stored as -1.
    map[static_cast<size_t>(row)] = static_cast<int>(value) - (includeNone ? 1 : 0);
    UpdateMenus();
}

}  // namespace Pane
