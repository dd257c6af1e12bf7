#pragma once

#include "sdk/gui/base/CButtonState.h"
#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"

#include <cstdint>

namespace vgui {

class CDataBrowser;
class CDrawContext;
class CTextEdit;

// What a data browser asks of its data: the table's shape, the drawing of header and cells, and
// what the user does with them. A reference-counted delegate is kept alive by the browser.
class IDataBrowserDelegate
{
public:
	// Bits of the flags passed to dbDrawCell.
	enum
	{
		kRowSelected = 1 << 1
	};

	virtual ~IDataBrowserDelegate () = default;

	virtual int32_t dbGetNumRows (CDataBrowser* browser) = 0;
	virtual int32_t dbGetNumColumns (CDataBrowser* browser) = 0;
	// The limits of a column's width when dragged in the header; false when it has none.
	virtual bool dbGetColumnDescription (int32_t index, CCoord& minWidth, CCoord& maxWidth, CDataBrowser* browser) = 0;
	virtual CCoord dbGetCurrentColumnWidth (int32_t index, CDataBrowser* browser) = 0;
	virtual void dbSetCurrentColumnWidth (int32_t index, const CCoord& width, CDataBrowser* browser) = 0;
	virtual CCoord dbGetRowHeight (CDataBrowser* browser) = 0;
	virtual CCoord dbGetHeaderHeight (CDataBrowser* browser) = 0;
	// The row and column lines; false for none.
	virtual bool dbGetLineWidthAndColor (CCoord& width, CColor& color, CDataBrowser* browser) = 0;
	virtual void dbAttached (CDataBrowser* browser) = 0;
	virtual void dbRemoved (CDataBrowser* browser) = 0;

	virtual void dbDrawHeader (CDrawContext* context, const CRect& size, int32_t column, int32_t flags,
							   CDataBrowser* browser) = 0;
	virtual void dbDrawCell (CDrawContext* context, const CRect& size, int32_t row, int32_t column, int32_t flags,
							 CDataBrowser* browser) = 0;

	// Mouse on a cell (row -1: on a header title). The press comes after the selection changed.
	virtual CMouseEventResult dbOnMouseDown (const CPoint& where, const CButtonState& buttons, int32_t row,
											 int32_t column, CDataBrowser* browser) = 0;
	virtual CMouseEventResult dbOnMouseMoved (const CPoint& where, const CButtonState& buttons, int32_t row,
											  int32_t column, CDataBrowser* browser) = 0;
	virtual CMouseEventResult dbOnMouseUp (const CPoint& where, const CButtonState& buttons, int32_t row,
										   int32_t column, CDataBrowser* browser) = 0;

	// A drag over the rows: entering and leaving the browser, and cell by cell.
	virtual void dbOnDragEnterBrowser (IDataPackage* drag, CDataBrowser* browser) = 0;
	virtual void dbOnDragExitBrowser (IDataPackage* drag, CDataBrowser* browser) = 0;
	virtual DragOperation dbOnDragEnterCell (int32_t row, int32_t column, const CPoint& where, IDataPackage* drag,
											 CDataBrowser* browser) = 0;
	virtual DragOperation dbOnDragMoveInCell (int32_t row, int32_t column, const CPoint& where, IDataPackage* drag,
											  CDataBrowser* browser) = 0;
	virtual void dbOnDragExitCell (int32_t row, int32_t column, IDataPackage* drag, CDataBrowser* browser) = 0;
	virtual bool dbOnDropInCell (int32_t row, int32_t column, const CPoint& where, IDataPackage* drag,
								 CDataBrowser* browser) = 0;

	virtual void dbSelectionChanged (CDataBrowser* browser) = 0;
	// The text of a finished cell edit.
	virtual void dbCellTextChanged (int32_t row, int32_t column, const char* newText, CDataBrowser* browser) = 0;
	// Styles the editor of a cell before it opens.
	virtual void dbCellSetupTextEdit (int32_t row, int32_t column, CTextEdit* textEdit, CDataBrowser* browser) = 0;
	// Every key that reaches the rows, before their own arrow keys; consume what is used.
	virtual void dbOnKeyboardEvent (KeyboardEvent& event, CDataBrowser* browser) = 0;
};

// A delegate that answers an empty table and takes nothing, to override what is needed.
class DataBrowserDelegateAdapter : public IDataBrowserDelegate
{
public:
	int32_t dbGetNumRows (CDataBrowser*) override { return 0; }
	int32_t dbGetNumColumns (CDataBrowser*) override { return 0; }
	bool dbGetColumnDescription (int32_t, CCoord&, CCoord&, CDataBrowser*) override { return false; }
	CCoord dbGetCurrentColumnWidth (int32_t, CDataBrowser*) override { return 100.; }
	void dbSetCurrentColumnWidth (int32_t, const CCoord&, CDataBrowser*) override {}
	CCoord dbGetRowHeight (CDataBrowser*) override { return 20.; }
	CCoord dbGetHeaderHeight (CDataBrowser* browser) override { return dbGetRowHeight (browser); }
	bool dbGetLineWidthAndColor (CCoord&, CColor&, CDataBrowser*) override { return false; }
	void dbAttached (CDataBrowser*) override {}
	void dbRemoved (CDataBrowser*) override {}
	void dbDrawHeader (CDrawContext*, const CRect&, int32_t, int32_t, CDataBrowser*) override {}
	void dbDrawCell (CDrawContext*, const CRect&, int32_t, int32_t, int32_t, CDataBrowser*) override {}
	CMouseEventResult dbOnMouseDown (const CPoint&, const CButtonState&, int32_t, int32_t, CDataBrowser*) override
	{
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	}
	CMouseEventResult dbOnMouseMoved (const CPoint&, const CButtonState&, int32_t, int32_t, CDataBrowser*) override
	{
		return kMouseEventNotHandled;
	}
	CMouseEventResult dbOnMouseUp (const CPoint&, const CButtonState&, int32_t, int32_t, CDataBrowser*) override
	{
		return kMouseEventNotHandled;
	}
	void dbOnDragEnterBrowser (IDataPackage*, CDataBrowser*) override {}
	void dbOnDragExitBrowser (IDataPackage*, CDataBrowser*) override {}
	DragOperation dbOnDragEnterCell (int32_t, int32_t, const CPoint&, IDataPackage*, CDataBrowser*) override
	{
		return DragOperation::None;
	}
	DragOperation dbOnDragMoveInCell (int32_t, int32_t, const CPoint&, IDataPackage*, CDataBrowser*) override
	{
		return DragOperation::None;
	}
	void dbOnDragExitCell (int32_t, int32_t, IDataPackage*, CDataBrowser*) override {}
	bool dbOnDropInCell (int32_t, int32_t, const CPoint&, IDataPackage*, CDataBrowser*) override { return false; }
	void dbSelectionChanged (CDataBrowser*) override {}
	void dbCellTextChanged (int32_t, int32_t, const char*, CDataBrowser*) override {}
	void dbCellSetupTextEdit (int32_t, int32_t, CTextEdit*, CDataBrowser*) override {}
	void dbOnKeyboardEvent (KeyboardEvent&, CDataBrowser*) override {}
};

} // namespace vgui
