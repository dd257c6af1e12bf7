/*
 * Supplies a data browser with the rows of a caller-owned string vector and paints them. The
 * browser calls in for the row count, sizes and cell drawing, while clicks and selection changes
 * are passed on to an optional delegate. List and delegate are held as plain pointers, so both
 * must outlive their use here. The setters ask for a new layout only while a browser is attached.
 */
#include "sdk/gui/views/GenericStringListDataBrowserSource.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/views/CDataBrowser.h"

#include <cmath>

namespace vgui {

GenericStringListDataBrowserSource::GenericStringListDataBrowserSource (
	const StringVector* stringList, GenericStringListDataBrowserSourceSelectionChanged* delegate)
	: stringList (stringList), delegate (delegate), font (kSystemFont)
{}

GenericStringListDataBrowserSource::~GenericStringListDataBrowserSource () = default;

void GenericStringListDataBrowserSource::setStringList (const StringVector* list)
{
	stringList = list;
	if (browser)
		browser->recalculateLayout (false);
}

void GenericStringListDataBrowserSource::setupUI (const CColor& selection, const CColor& text, const CColor& rowline,
												  const CColor& rowBack, const CColor& rowAlternateBack,
												  CFontDesc* newFont, int32_t newRowHeight, CCoord newTextInset)
{
	selectionColor = selection;
	fontColor = text;
	rowlineColor = rowline;
	rowBackColor = rowBack;
	rowAlternateBackColor = rowAlternateBack;
	// Null keeps the font already in use; it does not restore the system font.
	if (newFont)
		font = shared (newFont);
	rowHeight = newRowHeight;
	textInset = newTextInset;
	if (browser)
		browser->recalculateLayout (true);
}

int32_t GenericStringListDataBrowserSource::dbGetNumRows (CDataBrowser*)
{
	return stringList ? static_cast<int32_t> (stringList->size ()) : 0;
}

CCoord GenericStringListDataBrowserSource::dbGetCurrentColumnWidth (int32_t, CDataBrowser* db)
{
	return db->getScrollContainer ()->getWidth ();
}

CCoord GenericStringListDataBrowserSource::dbGetRowHeight (CDataBrowser*)
{
	// Zero counts as an explicit height; only negative values derive it from the font. A size of
	// 13 gives 19.5, rounded up to 20.
	if (rowHeight >= 0)
		return rowHeight;
	return std::ceil ((font ? font->getSize () : 12.) * 1.5);
}

bool GenericStringListDataBrowserSource::dbGetLineWidthAndColor (CCoord& width, CColor& color, CDataBrowser*)
{
	width = 1.;
	color = rowlineColor;
	return true;
}

void GenericStringListDataBrowserSource::dbDrawCell (CDrawContext* context, const CRect& size, int32_t row, int32_t,
													 int32_t flags, CDataBrowser*)
{
	context->setDrawMode (kAliasing);
	// Selection wins over striping; otherwise row 0 takes rowBackColor and row 1
	// rowAlternateBackColor.
	context->setFillColor ((flags & kRowSelected) ? selectionColor : (row % 2 ? rowAlternateBackColor : rowBackColor));
	context->drawRect (size, kDrawFilled);
	// Checked after the fill, so a row without a string still gets its background.
	if (!stringList || row < 0 || row >= static_cast<int32_t> (stringList->size ()))
		return;
	CRect textRect = size;
	textRect.left += textInset;
	context->setFont (font);
	context->setFontColor (fontColor);
	context->drawString ((*stringList)[static_cast<size_t> (row)], textRect, kLeftText, true, kTruncateTail);
}

CMouseEventResult GenericStringListDataBrowserSource::dbOnMouseDown (const CPoint&, const CButtonState& buttons,
																	 int32_t row, int32_t, CDataBrowser*)
{
	// The row is passed on unchecked, so the delegate must check it before indexing the list.
	if (delegate && buttons.isDoubleClick ())
		delegate->dbRowDoubleClick (row, this);
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void GenericStringListDataBrowserSource::dbSelectionChanged (CDataBrowser* db)
{
	if (delegate)
		delegate->dbSelectionChanged (db->getSelectedRow (), this);
}

void GenericStringListDataBrowserSource::dbRemoved (CDataBrowser* db)
{
	// Another browser may have attached since and replaced the pointer; its entry must survive
	// this removal.
	if (browser == db)
		browser = nullptr;
}

} // namespace vgui
