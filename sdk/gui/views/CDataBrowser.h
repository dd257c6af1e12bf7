#pragma once

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/views/CScrollView.h"
#include "sdk/gui/views/IDataBrowserDelegate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vgui {

class CDataBrowserView;
class CDataBrowserHeader;

// Bits of a data browser's style, above those of the scroll view.
inline constexpr int32_t kDrawRowLines = 1 << 7;
inline constexpr int32_t kDrawColumnLines = 1 << 8;
inline constexpr int32_t kDrawHeader = 1 << 9;
inline constexpr int32_t kMultiSelectionStyle = 1 << 10;

// A table in a scroll view: an optional header above rows of cells, all asked from a delegate.
// The rows view draws only the cells inside what needs repainting. Clicks select rows (with the
// multi-selection style Ctrl toggles a row and Shift adds the rows up to the last selected one),
// Up and Down move the selection, the header's column edges resize the columns, and a cell can
// be edited in place.
class CDataBrowser : public CScrollView, public ViewListenerAdapter
{
public:
	static constexpr int32_t kNoSelection = -1;

	struct Cell
	{
		int32_t row {-1};
		int32_t column {-1};
		bool isValid () const { return row >= 0 && column >= 0; }
		bool operator== (const Cell&) const = default;
	};
	using Selection = std::vector<int32_t>;

	CDataBrowser (const CRect& size, IDataBrowserDelegate* delegate, int32_t style = 0, CCoord scrollbarWidth = 16.,
				  CBitmap* background = nullptr);
	~CDataBrowser () override;

	IDataBrowserDelegate* getDelegate () const { return delegate; }
	// Takes another delegate (null: an empty table); the caller lays the browser out again.
	void setDelegate (IDataBrowserDelegate* newDelegate);

	// Asks the delegate for the table's shape again and lays out header and rows. Selected rows
	// past the end are dropped (telling the delegate once); without rememberSelection the
	// selection is cleared.
	virtual void recalculateLayout (bool rememberSelection = false);

	// The selected row, the first of the selection (kNoSelection for none).
	int32_t getSelectedRow () const { return selection.empty () ? kNoSelection : selection.front (); }
	const Selection& getSelection () const { return selection; }
	bool isRowSelected (int32_t row) const;
	// Makes row the whole selection (kNoSelection clears it; a row past the end means the last).
	void setSelectedRow (int32_t row, bool makeVisible = false);
	// Adds a row (with single selection: makes it the selection).
	void selectRow (int32_t row);
	void unselectRow (int32_t row);
	void unselectAll ();
	// Makes the rows (those within the table, in their order) the selection.
	void setSelection (Selection rows);
	// Selects the rows from the last selected one to row that are not selected yet, telling the
	// delegate once.
	void selectRange (int32_t row);

	void invalidate (const Cell& cell);
	void invalidateRow (int32_t row);
	void makeRowVisible (int32_t row);
	// A cell's rectangle in the browser's own coordinates (its top left is 0, 0), as scrolled.
	CRect getCellBounds (const Cell& cell) const;
	// The cell at a point of the rows' content coordinates; invalid where there is none.
	Cell getCellAt (const CPoint& contentPoint) const;

	// Opens an editor on a cell with a text; its committed text goes to dbCellTextChanged and it
	// closes when it loses the focus.
	void beginTextEdit (const Cell& cell, const std::string& initialText);
	CTextEdit* getTextEdit () const { return textEdit; }

	CDataBrowserView* getRowsView () const { return dbView; }
	CDataBrowserHeader* getHeaderView () const { return dbHeader; }
	CViewContainer* getHeaderContainer () const { return dbHeaderContainer; }

	// Layout figures, as the last recalculateLayout read them.
	int32_t getNumRows () const { return numRows; }
	int32_t getNumColumns () const { return static_cast<int32_t> (columnWidths.size ()); }
	CCoord getColumnWidth (int32_t column) const;
	CCoord getRowHeight () const { return rowHeight; }
	// Row and column lines as drawn: 0 without.
	CCoord getRowLineWidth () const { return (getStyle () & kDrawRowLines) ? lineWidth : 0.; }
	CCoord getColumnLineWidth () const { return (getStyle () & kDrawColumnLines) ? lineWidth : 0.; }
	const CColor& getLineColor () const { return lineColor; }
	// The left edge of a column in content coordinates.
	CCoord getColumnLeft (int32_t column) const;

	// CScrollView and CView
	void recalculateSubViews () override;
	void valueChanged (CControl* control) override;
	void setViewSize (const CRect& rect, bool invalid = true) override;
	bool attached (CView* parent) override;
	bool removed (CView* parent) override;
	void onKeyboardEvent (KeyboardEvent& event) override;
	void onMouseDownEvent (MouseDownEvent& event) override;

	// The cell editor lost the focus: it goes once the event is over.
	void viewLostFocus (CView* view) override;

protected:
	void scrollOffsetChanged () override;

private:
	// Changes the selection and tells the delegate when it changed.
	void changeSelection (Selection newSelection);
	void endTextEdit ();

	IDataBrowserDelegate* delegate;
	SharedPointer<IReference> delegateReference;
	CDataBrowserView* dbView {nullptr};
	CDataBrowserHeader* dbHeader {nullptr};
	CViewContainer* dbHeaderContainer {nullptr};
	CTextEdit* textEdit {nullptr};
	Cell editedCell;
	Selection selection;
	int32_t numRows {0};
	std::vector<CCoord> columnWidths;
	CCoord rowHeight {0.};
	CCoord headerHeight {0.};
	CCoord lineWidth {0.};
	CColor lineColor {kTransparentCColor};
};

// The rows of a data browser: draws the cells inside the area to repaint, selects on presses,
// moves the selection with Up and Down, and hands drags over cells to the delegate.
class CDataBrowserView : public CView
{
public:
	CDataBrowserView (const CRect& size, CDataBrowser* browser);

	void draw (CDrawContext* context) override;
	void drawRect (CDrawContext* context, const CRect& updateRect) override;
	void onMouseDownEvent (MouseDownEvent& event) override;
	void onMouseMoveEvent (MouseMoveEvent& event) override;
	void onMouseUpEvent (MouseUpEvent& event) override;
	void onMouseExitEvent (MouseExitEvent& event) override;
	void onKeyboardEvent (KeyboardEvent& event) override;
	void takeFocus () override { invalid (); }
	void looseFocus () override { invalid (); }

private:
	// The point in the browser's own coordinates.
	CPoint toBrowser (const CPoint& contentPoint) const;

	CDataBrowser* browser;
};

// The header of a data browser: one title per column, the edges of resizable columns dragged to
// change their widths.
class CDataBrowserHeader : public CView
{
public:
	// How far left of a column's right edge the resize zone reaches.
	static constexpr CCoord kSizingZone = 5.;

	CDataBrowserHeader (const CRect& size, CDataBrowser* browser);

	// The column at a point of the header's parent coordinates (-1 for none); with onlySizing
	// only when the point is in that column's resize zone.
	int32_t getColumnAtPoint (const CPoint& where, bool onlySizing) const;

	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseExited (CPoint& where, const CButtonState& buttons) override;

private:
	bool isResizable (int32_t column) const;
	void setCursor (CCursorType type) const;

	CDataBrowser* browser;
	int32_t pressedColumn {-1};
	bool sizing {false};
	CCoord pressX {0.};
	CCoord pressWidth {0.};
};

} // namespace vgui
