// The preset list's data source: the five columns (kinds and widths, kept in two preferences),
// the header titles with the sort caret, the cells (texts, dates, rating stars, the play button
// and the load progress bar), presses on the play button and the stars. Everything else goes to
// the preset browser's controller.
#pragma once

#include "sdk/gui/views/IDataBrowserDelegate.h"
#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/GUI/PresetBrowser/PresetColumnLayout.h"

#include <vector>

// The text a column of that kind shows for the row (the name for the dates and the rating).
const std::string& presetRowText(const SQL_PresetRow& row, PresetManager::ColumnID kind);

class IVellControlListener;
class PresetDataBrowser;

// What the list's data source asks of the preset browser's controller.
class IPresetDataBrowserSourceDelegate
{
public:
    virtual ~IPresetDataBrowserSourceDelegate() = default;
    virtual void dbAttached() = 0;
    // row: the first selected row, or -1.
    virtual void dbSelectionChanged(int row) = 0;
    // Every press the source does not take (row -1: a header title).
    virtual vgui::CMouseEventResult dbOnMouseDown(const vgui::CPoint& where,
                                                  const vgui::CButtonState& buttons, int row, int column) = 0;
    virtual void dbOnKeyboardEvent(vgui::KeyboardEvent& event) = 0;
    // 0 is the first star; a press beside the stars can give a value outside 0..4.
    virtual void setRating(int starIndex) = 0;
    virtual void dbCellTextChanged(int row, int column, const char* text) = 0;
    // 0..1; exactly 1 draws no progress bar.
    virtual double getPreviewProgress(int row) = 0;
    virtual bool isPreviewPlaying(int row) = 0;
    virtual void onPlayButtonClicked(int row) = 0;
};

class PresetDataBrowserSource : public vgui::DataBrowserDelegateAdapter
{
public:
    PresetDataBrowserSource(const std::vector<SQL_PresetRow>* rows,
                            IPresetDataBrowserSourceDelegate* delegate, IVellControlListener* colours);

    // Reads and writes "PresetBrowserColumns" and "PresetBrowserColumnWidths".
    void loadColumnLayout();
    void saveColumnLayout();

    PresetColumnLayout& layout() { return layout_; }
    PresetDataBrowser* getBrowser() const { return browser_; }
    void setSortIndicator(PresetManager::ColumnID column, bool descending)
    {
        sortColumn_ = column;
        sortDescending_ = descending;
    }
    PresetManager::ColumnID getSortColumn() const { return sortColumn_; }
    bool isSortDescending() const { return sortDescending_; }
    bool isLayoutDirty() const { return layoutDirty_; }
    // The controller goes before the list: nothing more reaches it.
    void clearDelegate() { delegate_ = nullptr; }

    // IDataBrowserDelegate.
    int32_t dbGetNumRows(vgui::CDataBrowser* browser) override;
    int32_t dbGetNumColumns(vgui::CDataBrowser* browser) override;
    bool dbGetColumnDescription(int32_t index, vgui::CCoord& minWidth, vgui::CCoord& maxWidth,
                                vgui::CDataBrowser* browser) override;
    vgui::CCoord dbGetCurrentColumnWidth(int32_t index, vgui::CDataBrowser* browser) override;
    void dbSetCurrentColumnWidth(int32_t index, const vgui::CCoord& width,
                                 vgui::CDataBrowser* browser) override;
    vgui::CCoord dbGetRowHeight(vgui::CDataBrowser* browser) override;
    vgui::CCoord dbGetHeaderHeight(vgui::CDataBrowser* browser) override;
    bool dbGetLineWidthAndColor(vgui::CCoord& width, vgui::CColor& color,
                                vgui::CDataBrowser* browser) override;
    void dbAttached(vgui::CDataBrowser* browser) override;
    void dbRemoved(vgui::CDataBrowser* browser) override;
    void dbDrawHeader(vgui::CDrawContext* context, const vgui::CRect& rect, int32_t column, int32_t flags,
                      vgui::CDataBrowser* browser) override;
    void dbDrawCell(vgui::CDrawContext* context, const vgui::CRect& rect, int32_t row, int32_t column,
                    int32_t flags, vgui::CDataBrowser* browser) override;
    vgui::CMouseEventResult dbOnMouseDown(const vgui::CPoint& where, const vgui::CButtonState& buttons,
                                          int32_t row, int32_t column, vgui::CDataBrowser* browser) override;
    vgui::CMouseEventResult dbOnMouseUp(const vgui::CPoint& where, const vgui::CButtonState& buttons,
                                        int32_t row, int32_t column, vgui::CDataBrowser* browser) override;
    void dbSelectionChanged(vgui::CDataBrowser* browser) override;
    void dbCellTextChanged(int32_t row, int32_t column, const char* text,
                           vgui::CDataBrowser* browser) override;
    void dbCellSetupTextEdit(int32_t row, int32_t column, vgui::CTextEdit* textEdit,
                             vgui::CDataBrowser* browser) override;
    void dbOnKeyboardEvent(vgui::KeyboardEvent& event, vgui::CDataBrowser* browser) override;

    // The width of the list's rows: the list's width less its scrollbar.
    static double availableWidth(const vgui::CDataBrowser* browser);

private:
    vgui::CColor colour(const char* name) const;
    // The selection colour, paler while the focus is outside the list.
    vgui::CColor selectionColour(vgui::CDataBrowser* browser) const;
    const SQL_PresetRow* rowAt(int32_t row) const;

    const std::vector<SQL_PresetRow>* rows_;
    PresetDataBrowser* browser_ = nullptr;
    IPresetDataBrowserSourceDelegate* delegate_;
    IVellControlListener* colours_;
    PresetManager::ColumnID sortColumn_ = PresetManager::kName;
    bool sortDescending_ = false;
    PresetColumnLayout layout_;
    bool layoutDirty_ = false;
};
