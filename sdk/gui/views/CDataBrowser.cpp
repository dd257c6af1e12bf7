/*
 * Shows a scrollable table whose contents, sizes and event handling come from a delegate.
 * recalculateLayout asks the delegate for counts and sizes and caches them; drawing, hit tests and
 * scrolling work from that cache, so changed counts or sizes need another recalculation. The row
 * view works in content coordinates, which start at the first cell and ignore scrolling, while the
 * header sits in the space above and follows sideways scrolling only. Changes of selection go
 * through changeSelection, which redraws the affected rows and tells the delegate.
 */
#include "sdk/gui/views/CDataBrowser.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <cmath>

namespace vgui {

namespace {

// Hands a drag over the rows to the delegate, cell by cell.
class CellDropTarget : public IDropTarget
{
public:
	explicit CellDropTarget (CDataBrowser* browser) : browser (browser) {}

	DragOperation onDragEnter (DragEventData data) override
	{
		delegate ()->dbOnDragEnterBrowser (data.drag, browser);
		current = {};
		// current was just reset, so a drag that enters over a cell counts as a change and gets
		// dbOnDragEnterCell at once.
		return onDragMove (data);
	}
	DragOperation onDragMove (DragEventData data) override
	{
		const auto cell = browser->getCellAt (data.pos);
		if (cell != current)
		{
			// The old cell is left before the new one is entered, and moving off the cells gives
			// the exit alone.
			if (current.isValid ())
				delegate ()->dbOnDragExitCell (current.row, current.column, data.drag, browser);
			current = cell;
			if (!cell.isValid ())
				return DragOperation::None;
			return delegate ()->dbOnDragEnterCell (cell.row, cell.column, data.pos, data.drag, browser);
		}
		if (!cell.isValid ())
			return DragOperation::None;
		return delegate ()->dbOnDragMoveInCell (cell.row, cell.column, data.pos, data.drag, browser);
	}
	void onDragLeave (DragEventData data) override
	{
		if (current.isValid ())
			delegate ()->dbOnDragExitCell (current.row, current.column, data.drag, browser);
		current = {};
		delegate ()->dbOnDragExitBrowser (data.drag, browser);
	}
	bool onDrop (DragEventData data) override
	{
		const auto cell = browser->getCellAt (data.pos);
		// A drop ends the drag without dbOnDragExitCell: the delegate gets dbOnDropInCell if a
		// cell was hit, and then dbOnDragExitBrowser whether or not it took the drop.
		const bool taken =
			cell.isValid () && delegate ()->dbOnDropInCell (cell.row, cell.column, data.pos, data.drag, browser);
		current = {};
		delegate ()->dbOnDragExitBrowser (data.drag, browser);
		return taken;
	}

private:
	// Asked for at each call, since setDelegate can change it in the middle of a drag.
	IDataBrowserDelegate* delegate () const { return browser->getDelegate (); }

	CDataBrowser* browser;
	CDataBrowser::Cell current;
};

// The delegate of a browser without one: an empty table.
DataBrowserDelegateAdapter& emptyDelegate ()
{
	// Shared by the browsers without a delegate of their own, so that the delegate pointer is not
	// null and callers need no check.
	static DataBrowserDelegateAdapter adapter;
	return adapter;
}

} // namespace

CDataBrowser::CDataBrowser (const CRect& size, IDataBrowserDelegate* delegate, int32_t style, CCoord scrollbarWidth,
							CBitmap* background)
	: CScrollView (size, CRect (), style, scrollbarWidth, background),
	  delegate (delegate ? delegate : &emptyDelegate ())
{
	// A delegate that is reference counted is kept alive by the browser; any other must be kept
	// alive by its owner. The name means the parameter here, which may be null, and the cast then
	// gives null.
	if (auto* reference = dynamic_cast<IReference*> (delegate))
		delegateReference = shared (reference);
	dbView = new CDataBrowserView (CRect (), this);
	dbView->setWantsFocus (true);
	dbView->setDropTarget (makeOwned<CellDropTarget> (this));
	// The rows go into the scrolled content, while the header container below is added past
	// CScrollView as a direct child, so it does not scroll away with them.
	CScrollView::addView (dbView);
	dbHeaderContainer = new CViewContainer (CRect ());
	dbHeaderContainer->setAutosizingEnabled (false);
	dbHeader = new CDataBrowserHeader (CRect (), this);
	dbHeaderContainer->addView (dbHeader);
	dbHeaderContainer->setVisible (false);
	CViewContainer::addView (dbHeaderContainer);
}

void CDataBrowser::setDelegate (IDataBrowserDelegate* newDelegate)
{
	// The layout is not rebuilt here: the new delegate's counts and sizes take effect at the next
	// recalculateLayout.
	delegate = newDelegate ? newDelegate : &emptyDelegate ();
	auto* reference = dynamic_cast<IReference*> (newDelegate);
	delegateReference = reference ? shared (reference) : nullptr;
}

CDataBrowser::~CDataBrowser ()
{
	// The edit view can outlive the browser through other references and must not call a destroyed
	// listener.
	if (textEdit)
		textEdit->unregisterViewListener (this);
}

CCoord CDataBrowser::getColumnWidth (int32_t column) const
{
	return column >= 0 && column < getNumColumns () ? columnWidths[static_cast<size_t> (column)] : 0.;
}

// Each column is followed by its line: widths 50 and 30 with a line of 1 put column 1 at 51 and
// column 2 at 82. Passing the number of columns gives the full content width, as recalculateLayout
// does.
CCoord CDataBrowser::getColumnLeft (int32_t column) const
{
	CCoord left = 0.;
	for (int32_t c = 0; c < column && c < getNumColumns (); ++c)
		left += columnWidths[static_cast<size_t> (c)] + getColumnLineWidth ();
	return left;
}

// Reads counts and sizes from the delegate, with negative answers raised to zero, then resizes the
// content, filters the selection and redraws. Whatever depends on the cached values must come
// after they are read.
void CDataBrowser::recalculateLayout (bool rememberSelection)
{
	numRows = std::max (delegate->dbGetNumRows (this), 0);
	const int32_t numColumns = std::max (delegate->dbGetNumColumns (this), 0);
	columnWidths.resize (static_cast<size_t> (numColumns));
	for (int32_t c = 0; c < numColumns; ++c)
		columnWidths[static_cast<size_t> (c)] = std::max<CCoord> (delegate->dbGetCurrentColumnWidth (c, this), 0.);
	// At least 1, because rows are found by dividing a position by the height of a row and its
	// line.
	rowHeight = std::max<CCoord> (delegate->dbGetRowHeight (this), 1.);
	headerHeight = (getStyle () & kDrawHeader) ? std::max<CCoord> (delegate->dbGetHeaderHeight (this), 0.) : 0.;
	lineWidth = 0.;
	// The delegate may have written a width before answering false, so it is reset.
	if (!delegate->dbGetLineWidthAndColor (lineWidth, lineColor, this))
		lineWidth = 0.;

	const CCoord contentWidth = getColumnLeft (numColumns);
	// The last row counts its line too: 10 rows of 20 with a line of 1 make 210.
	const CCoord contentHeight = numRows * (rowHeight + getRowLineWidth ());
	const CRect content (0., 0., contentWidth, contentHeight);
	dbView->setViewSize (content);
	dbView->setMouseableArea (content);
	setTopSpace (headerHeight);
	setContainerSize (content, true);

	Selection kept;
	// Rows beyond the new count leave the selection, which needs numRows to be up to date. The
	// delegate hears of the loss through changeSelection.
	std::copy_if (selection.begin (), selection.end (), std::back_inserter (kept),
				  [this] (int32_t row) { return row < numRows; });
	changeSelection (std::move (kept));
	if (!rememberSelection)
		unselectAll ();
	invalid ();
}

void CDataBrowser::recalculateSubViews ()
{
	CScrollView::recalculateSubViews ();
	if (!dbHeaderContainer)
		return; // still constructing
	const auto client = getScrollContainer ()->getViewSize ();
	const CCoord height = getTopSpace ();
	dbHeaderContainer->setVisible (height > 0.);
	// The header fills the top space, directly above the client area and as wide as it.
	const CRect headerRect (client.left, client.top - height, client.right, client.top);
	dbHeaderContainer->setViewSize (headerRect);
	dbHeaderContainer->setMouseableArea (headerRect);
	// As wide as the content, so it can slide along with the rows, but never narrower than the
	// client area: content 500 and client 300 give 500, content 200 gives 300.
	const CRect header (0., 0., std::max (getContainerSize ().getWidth (), client.getWidth ()), height);
	dbHeader->setViewSize (header);
	dbHeader->setMouseableArea (header);
	// The container was just placed anew, so the present sideways offset is applied again.
	scrollOffsetChanged ();
}

void CDataBrowser::scrollOffsetChanged ()
{
	// The header follows the rows sideways.
	if (dbHeaderContainer)
		dbHeaderContainer->setTransform (CGraphicsTransform ().translate (-getScrollOffset ().x, 0.));
}

void CDataBrowser::setViewSize (const CRect& rect, bool doInvalid)
{
	// Compared before the base class stores the new rectangle; a plain move needs no new layout.
	const bool resized = rect.getSize () != getViewSize ().getSize ();
	CScrollView::setViewSize (rect, doInvalid);
	if (resized && isAttached ())
		recalculateLayout (true);
}

bool CDataBrowser::attached (CView* parent)
{
	if (!CScrollView::attached (parent))
		return false;
	// The layout is made first, so the delegate can rely on it in dbAttached.
	recalculateLayout (true);
	delegate->dbAttached (this);
	return true;
}

bool CDataBrowser::removed (CView* parent)
{
	// A second removal stops here, so the delegate does not get dbRemoved twice.
	if (!isAttached ())
		return false;
	if (textEdit)
	{
		// Forgotten before the views are taken down, so a late loss of focus does not try to end
		// the edit.
		textEdit->unregisterViewListener (this);
		textEdit = nullptr;
	}
	delegate->dbRemoved (this);
	return CScrollView::removed (parent);
}

bool CDataBrowser::isRowSelected (int32_t row) const
{
	return std::find (selection.begin (), selection.end (), row) != selection.end ();
}

// The one place that changes the selection. Only rows that joined or left are redrawn: going from
// {2, 5} to {5, 7} redraws 2 and 7. An equal selection does nothing, and the comparison counts the
// order of the rows.
void CDataBrowser::changeSelection (Selection newSelection)
{
	if (newSelection == selection)
		return;
	for (auto row : selection)
		if (std::find (newSelection.begin (), newSelection.end (), row) == newSelection.end ())
			invalidateRow (row);
	// isRowSelected still looks at the old selection, so this must run before the assignment
	// below.
	for (auto row : newSelection)
		if (!isRowSelected (row))
			invalidateRow (row);
	selection = std::move (newSelection);
	// Told last, so that the delegate reads the new selection if it asks for it.
	delegate->dbSelectionChanged (this);
}

void CDataBrowser::setSelectedRow (int32_t row, bool makeVisible)
{
	if (row == kNoSelection || numRows == 0)
	{
		unselectAll ();
		return;
	}
	// Rows outside the table go to the nearest end: with 10 rows, 12 selects row 9.
	row = std::clamp (row, 0, numRows - 1);
	changeSelection ({row});
	if (makeVisible)
		makeRowVisible (row);
}

void CDataBrowser::selectRow (int32_t row)
{
	if (!(getStyle () & kMultiSelectionStyle))
	{
		setSelectedRow (row);
		return;
	}
	if (row < 0 || row >= numRows || isRowSelected (row))
		return;
	auto next = selection;
	// Added at the end, because selectRange takes the last entry as its starting point.
	next.push_back (row);
	changeSelection (std::move (next));
}

void CDataBrowser::unselectRow (int32_t row)
{
	if (!isRowSelected (row))
		return;
	if (!(getStyle () & kMultiSelectionStyle))
	{
		unselectAll ();
		return;
	}
	auto next = selection;
	next.erase (std::find (next.begin (), next.end (), row));
	changeSelection (std::move (next));
}

void CDataBrowser::setSelection (Selection rows)
{
	// Rows outside the table are dropped rather than clamped, so a list with none in range clears
	// the selection.
	std::erase_if (rows, [this] (int32_t row) { return row < 0 || row >= numRows; });
	changeSelection (std::move (rows));
}

void CDataBrowser::unselectAll ()
{
	changeSelection ({});
}

// Adds the rows from the latest selected one to the given one and keeps what was selected before.
// With {4} selected, row 2 gives {4, 3, 2}, and the next range starts from 2. Without multi
// selection, or with nothing selected, it selects the one row.
void CDataBrowser::selectRange (int32_t row)
{
	if (row < 0 || row >= numRows)
		return;
	if (!(getStyle () & kMultiSelectionStyle) || selection.empty ())
	{
		selectRow (row);
		return;
	}
	const int32_t from = selection.back ();
	const int32_t step = row >= from ? 1 : -1;
	auto next = selection;
	for (int32_t r = from;; r += step)
	{
		if (std::find (next.begin (), next.end (), r) == next.end ())
			next.push_back (r);
		// Tested after the row was added, so the end row is included and a range of one row ends
		// after its first pass.
		if (r == row)
			break;
	}
	changeSelection (std::move (next));
}

// Finds the cell at a point in content coordinates. A line belongs to the row above it or the
// column to its left: with rows of 20 and a line of 1, y = 20.5 is still row 0 and y = 21 is row
// 1. A point past the last row or column gives an invalid cell.
CDataBrowser::Cell CDataBrowser::getCellAt (const CPoint& p) const
{
	const CCoord stride = rowHeight + getRowLineWidth ();
	if (p.y < 0. || p.x < 0. || numRows == 0 || stride <= 0.)
		return {};
	const auto row = static_cast<int32_t> (std::floor (p.y / stride));
	if (row >= numRows)
		return {};
	CCoord left = 0.;
	for (int32_t c = 0; c < getNumColumns (); ++c)
	{
		left += columnWidths[static_cast<size_t> (c)] + getColumnLineWidth ();
		if (p.x < left)
			return {row, c};
	}
	return {};
}

namespace {

// The cell's rectangle in content coordinates, without the lines beside and below it.
CRect contentCellRect (const CDataBrowser& browser, const CDataBrowser::Cell& cell)
{
	const CCoord top = cell.row * (browser.getRowHeight () + browser.getRowLineWidth ());
	const CCoord left = browser.getColumnLeft (cell.column);
	return CRect (left, top, left + browser.getColumnWidth (cell.column), top + browser.getRowHeight ());
}

} // namespace

CRect CDataBrowser::getCellBounds (const Cell& cell) const
{
	if (!cell.isValid () || cell.row >= numRows || cell.column >= getNumColumns ())
		return {};
	auto r = contentCellRect (*this, cell);
	const auto client = getScrollContainer ()->getViewSize ();
	const auto offset = getScrollOffset ();
	// From content to browser coordinates: a cell top at 210, scrolled by 200 under a client area
	// that starts at 25, lies at 35.
	return r.offset (client.left - offset.x, client.top - offset.y);
}

void CDataBrowser::invalidate (const Cell& cell)
{
	if (cell.isValid ())
		dbView->invalidRect (contentCellRect (*this, cell));
}

void CDataBrowser::invalidateRow (int32_t row)
{
	if (row < 0 || row >= numRows)
		return;
	const CCoord top = row * (rowHeight + getRowLineWidth ());
	// Takes in the row's line as well, across the full width of the content.
	dbView->invalidRect (CRect (0., top, dbView->getWidth (), top + rowHeight + getRowLineWidth ()));
}

void CDataBrowser::makeRowVisible (int32_t row)
{
	if (row < 0 || row >= numRows)
		return;
	const auto visible = getVisibleClientRect ();
	const CCoord top = row * (rowHeight + getRowLineWidth ());
	// Uses the present left and right edges, so that the request concerns only the vertical
	// position.
	makeRectVisible (CRect (visible.left, top, visible.right, top + rowHeight));
}

void CDataBrowser::beginTextEdit (const Cell& cell, const std::string& initialText)
{
	auto* frame = getFrame ();
	if (!frame || !isAttached () || !cell.isValid () || cell.row >= numRows || cell.column >= getNumColumns ())
		return;
	// Ends an edit still open in another cell, so there is at most one edit view.
	endTextEdit ();
	makeRowVisible (cell.row);
	auto* edit = new CTextEdit (contentCellRect (*this, cell), this, -1);
	edit->setText (initialText);
	delegate->dbCellSetupTextEdit (cell.row, cell.column, edit, this);
	// Set only after the text and the delegate's setup, so that changes made by those are not
	// reported as dbCellTextChanged.
	textEdit = edit;
	editedCell = cell;
	// Goes into the scrolled content, where the content rectangle it was made with is valid, and
	// so scrolls with its cell.
	CScrollView::addView (edit);
	edit->registerViewListener (this);
	frame->setFocusView (edit);
}

void CDataBrowser::endTextEdit ()
{
	// Cleared before the view is removed, so that a loss of focus caused by the removal finds no
	// edit and does not start a second ending.
	auto* edit = std::exchange (textEdit, nullptr);
	if (!edit)
		return;
	edit->unregisterViewListener (this);
	CScrollView::removeView (edit);
	if (auto* frame = getFrame ())
		frame->setFocusView (dbView);
}

void CDataBrowser::viewLostFocus (CView* view)
{
	if (!textEdit || view != textEdit)
		return;
	auto* frame = getFrame ();
	if (!frame || frame->isClosing ())
		return;
	// The edit is not removed during the event that took its focus. Both objects are kept alive
	// until then, and the comparison skips an edit that was ended or replaced in the meantime.
	frame->doAfterEventProcessing ([self = shared (this), edit = shared<CView> (view)] {
		if (self->textEdit == edit.get ())
			self->endTextEdit ();
	});
}

void CDataBrowser::valueChanged (CControl* control)
{
	// Changes of the open edit go to the delegate with the cell being edited; those of other
	// controls belong to the scroll view.
	if (textEdit && control == textEdit)
	{
		delegate->dbCellTextChanged (editedCell.row, editedCell.column, textEdit->getText ().c_str (), this);
		return;
	}
	CScrollView::valueChanged (control);
}

void CDataBrowser::onKeyboardEvent (KeyboardEvent& event)
{
	// Keys that reach the browser itself go to its rows.
	dbView->onKeyboardEvent (event);
}

void CDataBrowser::onMouseDownEvent (MouseDownEvent& event)
{
	if (auto* frame = getFrame ())
	{
		auto* focus = frame->getFocusView ();
		// Focus already inside the browser, as in an open text edit, stays where it is.
		if (focus != this && !isChild (focus, true))
			frame->setFocusView (dbView);
	}
	CScrollView::onMouseDownEvent (event);
}

// The rows.

CDataBrowserView::CDataBrowserView (const CRect& size, CDataBrowser* browser) : CView (size), browser (browser) {}

CPoint CDataBrowserView::toBrowser (const CPoint& contentPoint) const
{
	const auto client = browser->getScrollContainer ()->getViewSize ();
	const auto offset = browser->getScrollOffset ();
	return {contentPoint.x - offset.x + client.left, contentPoint.y - offset.y + client.top};
}

void CDataBrowserView::draw (CDrawContext* context)
{
	drawRect (context, getViewSize ());
}

void CDataBrowserView::drawRect (CDrawContext* context, const CRect& updateRect)
{
	auto* delegate = browser->getDelegate ();
	const int32_t numRows = browser->getNumRows ();
	const int32_t numColumns = browser->getNumColumns ();
	const CCoord rowLine = browser->getRowLineWidth ();
	const CCoord columnLine = browser->getColumnLineWidth ();
	const CCoord stride = browser->getRowHeight () + rowLine;
	CRect area = updateRect;
	area.bound (getViewSize ());
	if (area.isEmpty () || numRows == 0 || numColumns == 0)
	{
		setDirty (false);
		return;
	}
	// A row that only touches the area's lower edge is left out: with a stride of 21, an area from
	// 30 to 63 covers rows 1 and 2, as row 3 starts at 63.
	const auto firstRow = std::max (static_cast<int32_t> (std::floor (area.top / stride)), 0);
	const auto lastRow = std::min (static_cast<int32_t> (std::ceil (area.bottom / stride)) - 1, numRows - 1);
	for (int32_t row = firstRow; row <= lastRow; ++row)
	{
		const int32_t flags = browser->isRowSelected (row) ? IDataBrowserDelegate::kRowSelected : 0;
		const CCoord top = row * stride;
		CCoord left = 0.;
		// Stops at the first column beyond the area; columns before it are skipped but still move
		// left forward.
		for (int32_t column = 0; column < numColumns && left < area.right; ++column)
		{
			const CCoord width = browser->getColumnWidth (column);
			const CRect cell (left, top, left + width, top + browser->getRowHeight ());
			if (cell.right > area.left)
			{
				context->saveGlobalState ();
				// The delegate gets the whole cell rectangle, so its layout does not depend on the
				// area being redrawn, while the clip keeps its drawing inside the cell, the area
				// and the clip already set. Restoring the state undoes the clip before the next
				// cell.
				CRect clip = cell;
				clip.bound (area);
				CRect current;
				context->getClipRect (current);
				clip.bound (current);
				context->setClipRect (clip);
				delegate->dbDrawCell (context, cell, row, column, flags, browser);
				context->restoreGlobalState ();
			}
			left += width + columnLine;
		}
	}
	// The lines go over the cells, as far as the area reaches.
	if (rowLine > 0. || columnLine > 0.)
	{
		context->setDrawMode (kAliasing);
		context->setFillColor (browser->getLineColor ());
		if (rowLine > 0.)
			for (int32_t row = firstRow; row <= lastRow; ++row)
			{
				const CCoord y = row * stride + browser->getRowHeight ();
				context->drawRect (CRect (area.left, y, area.right, y + rowLine), kDrawFilled);
			}
		if (columnLine > 0.)
		{
			CCoord x = 0.;
			for (int32_t column = 0; column < numColumns; ++column)
			{
				x += browser->getColumnWidth (column);
				// The position advances for each column, but only lines that reach into the area
				// are drawn.
				if (x + columnLine > area.left && x < area.right)
					context->drawRect (CRect (x, area.top, x + columnLine, area.bottom), kDrawFilled);
				x += columnLine;
			}
		}
	}
	setDirty (false);
}

void CDataBrowserView::onMouseDownEvent (MouseDownEvent& event)
{
	// A press beside the cells is taken too, though the delegate does not hear of it.
	event.consumed = true;
	const auto cell = browser->getCellAt (event.mousePosition);
	if (!cell.isValid ())
		return;
	// Control toggles the row, Shift extends the selection to it and a plain press selects it
	// alone. This happens before dbOnMouseDown, so the delegate already finds the new selection
	// there.
	if (browser->getStyle () & kMultiSelectionStyle)
	{
		if (event.modifiers.has (ModifierKey::Control))
		{
			if (browser->isRowSelected (cell.row))
				browser->unselectRow (cell.row);
			else
				browser->selectRow (cell.row);
		}
		else if (event.modifiers.has (ModifierKey::Shift))
			browser->selectRange (cell.row);
		else
			browser->setSelectedRow (cell.row);
	}
	else if (!browser->isRowSelected (cell.row))
		browser->setSelectedRow (cell.row);
	// Cleared again, so that the delegate's answer decides what becomes of the event.
	event.consumed = false;
	applyMouseResult (browser->getDelegate ()->dbOnMouseDown (toBrowser (event.mousePosition),
															  buttonStateFromEvent (event), cell.row, cell.column,
															  browser),
					  event);
}

void CDataBrowserView::onMouseMoveEvent (MouseMoveEvent& event)
{
	const auto cell = browser->getCellAt (event.mousePosition);
	if (!cell.isValid ())
		return;
	applyMouseResult (browser->getDelegate ()->dbOnMouseMoved (event.mousePosition, buttonStateFromEvent (event),
															   cell.row, cell.column, browser),
					  event);
}

void CDataBrowserView::onMouseUpEvent (MouseUpEvent& event)
{
	const auto cell = browser->getCellAt (event.mousePosition);
	if (!cell.isValid ())
		return;
	applyMouseResult (browser->getDelegate ()->dbOnMouseUp (event.mousePosition, buttonStateFromEvent (event), cell.row,
															cell.column, browser),
					  event);
}

void CDataBrowserView::onMouseExitEvent (MouseExitEvent& event)
{
	// Row and column -1 tell the delegate that the mouse is over no cell any more.
	browser->getDelegate ()->dbOnMouseMoved (event.mousePosition, buttonStateFromEvent (event), -1, -1, browser);
}

void CDataBrowserView::onKeyboardEvent (KeyboardEvent& event)
{
	// The delegate sees each key first. If it consumes one, the whole view is redrawn, since the
	// cells may have changed, and the arrow handling below is skipped.
	browser->getDelegate ()->dbOnKeyboardEvent (event, browser);
	if (event.consumed)
	{
		invalid ();
		return;
	}
	if (event.type != EventType::KeyDown || (event.virt != VirtualKey::Up && event.virt != VirtualKey::Down))
		return;
	// Up and Down count as consumed even when the selection cannot move, so they do not go on to
	// other views at the ends of the table.
	event.consumed = true;
	const int32_t selected = browser->getSelectedRow ();
	// Down without a selection starts at row 0 and stops at the last row: with 10 rows, row 9
	// stays selected. Up stops at row 0.
	if (event.virt == VirtualKey::Down)
	{
		if (selected == CDataBrowser::kNoSelection)
			browser->setSelectedRow (0, true);
		else if (selected + 1 < browser->getNumRows ())
			browser->setSelectedRow (selected + 1, true);
	}
	else if (selected > 0)
		browser->setSelectedRow (selected - 1, true);
}

// The header.

CDataBrowserHeader::CDataBrowserHeader (const CRect& size, CDataBrowser* browser) : CView (size), browser (browser) {}

// Finds the column whose width and following line contain the point, or -1. With onlySizing, only
// the last kSizingZone units of the column count: for a width of 50 and a line of 1 these end at
// 51, and a point further left gives -1.
int32_t CDataBrowserHeader::getColumnAtPoint (const CPoint& where, bool onlySizing) const
{
	if (where.y < getViewSize ().top || where.y >= getViewSize ().bottom)
		return -1;
	CCoord left = getViewSize ().left;
	for (int32_t c = 0; c < browser->getNumColumns (); ++c)
	{
		const CCoord right = left + browser->getColumnWidth (c) + browser->getColumnLineWidth ();
		if (where.x >= left && where.x < right)
			return !onlySizing || where.x >= right - kSizingZone ? c : -1;
		left = right;
	}
	return -1;
}

// A column can be resized when the delegate describes it and gives different limits; equal limits
// mean a fixed width.
bool CDataBrowserHeader::isResizable (int32_t column) const
{
	CCoord minWidth = 0.;
	CCoord maxWidth = 0.;
	return browser->getDelegate ()->dbGetColumnDescription (column, minWidth, maxWidth, browser) &&
		   minWidth != maxWidth;
}

void CDataBrowserHeader::setCursor (CCursorType type) const
{
	if (auto* frame = getFrame ())
		frame->setCursor (type);
}

void CDataBrowserHeader::draw (CDrawContext* context)
{
	auto* delegate = browser->getDelegate ();
	const CCoord columnLine = browser->getColumnLineWidth ();
	CCoord left = getViewSize ().left;
	for (int32_t c = 0; c < browser->getNumColumns (); ++c)
	{
		// Uses the same widths and line as the rows, so that headings and columns stay aligned.
		const CRect cell (left, getViewSize ().top, left + browser->getColumnWidth (c), getViewSize ().bottom);
		context->saveGlobalState ();
		CRect clip;
		context->getClipRect (clip);
		// Narrowed from the clip already set, so a heading can neither spill into its neighbour
		// nor draw outside the part being updated.
		clip.bound (cell);
		context->setClipRect (clip);
		delegate->dbDrawHeader (context, cell, c, 0, browser);
		context->restoreGlobalState ();
		if (columnLine > 0.)
		{
			context->setDrawMode (kAliasing);
			context->setFillColor (browser->getLineColor ());
			context->drawRect (CRect (cell.right, cell.top, cell.right + columnLine, cell.bottom), kDrawFilled);
		}
		left = cell.right + columnLine;
	}
	setDirty (false);
}

CMouseEventResult CDataBrowserHeader::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	const int32_t sizingColumn = getColumnAtPoint (where, true);
	// Only the left button on the right edge of a resizable column starts sizing; any other press
	// on a column is passed to the delegate.
	if (buttons.isLeftButton () && sizingColumn >= 0 && isResizable (sizingColumn))
	{
		sizing = true;
		pressedColumn = sizingColumn;
		// The start position and width are remembered, so that each move is measured from the
		// press and rounding or clamping does not add up.
		pressX = where.x;
		pressWidth = browser->getColumnWidth (sizingColumn);
		setCursor (kCursorHSize);
		return kMouseEventHandled;
	}
	const int32_t column = getColumnAtPoint (where, false);
	if (column < 0)
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	pressedColumn = column;
	// Into the browser's coordinates: the header container sits at the client's left, scrolled.
	auto* container = browser->getHeaderContainer ();
	const CPoint inBrowser (where.x - browser->getScrollOffset ().x + container->getViewSize ().left,
							where.y + container->getViewSize ().top);
	// Row -1 marks a press in the header.
	browser->getDelegate ()->dbOnMouseDown (inBrowser, buttons, -1, column, browser);
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CDataBrowserHeader::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (sizing && buttons.isLeftButton ())
	{
		const CCoord dx = where.x - pressX;
		if (dx != 0.)
		{
			CCoord minWidth = 0.;
			CCoord maxWidth = 0.;
			browser->getDelegate ()->dbGetColumnDescription (pressedColumn, minWidth, maxWidth, browser);
			// Pressed at x = 100 with a width of 80, a move to 130 asks for 110, which a maximum
			// of 100 cuts to 100. The inner max keeps the upper limit from falling below the
			// lower, which std::clamp requires.
			const CCoord width = std::clamp (pressWidth + dx, minWidth, std::max (minWidth, maxWidth));
			if (width != browser->getColumnWidth (pressedColumn))
			{
				// The delegate must store the width, as recalculateLayout reads it back through
				// dbGetCurrentColumnWidth; otherwise the column returns to its old size.
				browser->getDelegate ()->dbSetCurrentColumnWidth (pressedColumn, width, browser);
				browser->recalculateLayout (true);
			}
		}
		return kMouseEventHandled;
	}
	const int32_t column = getColumnAtPoint (where, true);
	// Outside a resize the cursor shows where one can be started.
	setCursor (column >= 0 && isResizable (column) ? kCursorHSize : kCursorDefault);
	return kMouseEventHandled;
}

CMouseEventResult CDataBrowserHeader::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	// Only the release that ends a resize is reported, again with row -1 and the column that was
	// sized.
	if (!sizing)
		return kMouseEventNotHandled;
	sizing = false;
	setCursor (kCursorDefault);
	browser->getDelegate ()->dbOnMouseUp (where, buttons, -1, pressedColumn, browser);
	return kMouseEventHandled;
}

CMouseEventResult CDataBrowserHeader::onMouseExited (CPoint&, const CButtonState&)
{
	// During a resize the mouse may leave the header, and the sizing cursor stays until the
	// release.
	if (!sizing)
		setCursor (kCursorDefault);
	return kMouseEventHandled;
}

} // namespace vgui
