#pragma once

#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/views/IDataBrowserDelegate.h"

#include <string>
#include <vector>

namespace vgui {

class GenericStringListDataBrowserSource;

// Told when the selection of a string list changes and when a row is double-clicked.
class GenericStringListDataBrowserSourceSelectionChanged
{
public:
	virtual ~GenericStringListDataBrowserSourceSelectionChanged () = default;
	virtual void dbSelectionChanged (int32_t selectedRow, GenericStringListDataBrowserSource* source) = 0;
	virtual void dbRowDoubleClick (int32_t row, GenericStringListDataBrowserSource* source) = 0;
};

// A data browser delegate that shows a list of strings, one per row in one column as wide as the
// browser's visible area, in alternating row colours with the selected row highlighted. The list
// is the caller's and is read again at each layout.
class GenericStringListDataBrowserSource : public DataBrowserDelegateAdapter, public CBaseObject
{
public:
	using StringVector = std::vector<std::string>;

	explicit GenericStringListDataBrowserSource (
		const StringVector* stringList, GenericStringListDataBrowserSourceSelectionChanged* delegate = nullptr);
	~GenericStringListDataBrowserSource () override;

	// Changes the list and lays the browser out again.
	void setStringList (const StringVector* stringList);
	const StringVector* getStringList () const { return stringList; }

	// Colours, font and row height (-1: from the font) and the text's inset from the left.
	void setupUI (const CColor& selectionColor, const CColor& fontColor, const CColor& rowlineColor,
				  const CColor& rowBackColor, const CColor& rowAlternateBackColor, CFontDesc* font = nullptr,
				  int32_t rowHeight = -1, CCoord textInset = 2.);

	CDataBrowser* getBrowser () const { return browser; }

	// IDataBrowserDelegate
	int32_t dbGetNumRows (CDataBrowser* browser) override;
	int32_t dbGetNumColumns (CDataBrowser* browser) override { return 1; }
	CCoord dbGetCurrentColumnWidth (int32_t index, CDataBrowser* browser) override;
	CCoord dbGetRowHeight (CDataBrowser* browser) override;
	bool dbGetLineWidthAndColor (CCoord& width, CColor& color, CDataBrowser* browser) override;
	void dbDrawHeader (CDrawContext* context, const CRect& size, int32_t column, int32_t flags,
					   CDataBrowser* browser) override
	{}
	void dbDrawCell (CDrawContext* context, const CRect& size, int32_t row, int32_t column, int32_t flags,
					 CDataBrowser* browser) override;
	CMouseEventResult dbOnMouseDown (const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
									 CDataBrowser* browser) override;
	void dbSelectionChanged (CDataBrowser* browser) override;
	void dbAttached (CDataBrowser* browser) override { this->browser = browser; }
	void dbRemoved (CDataBrowser* browser) override;

private:
	const StringVector* stringList;
	GenericStringListDataBrowserSourceSelectionChanged* delegate;
	CDataBrowser* browser {nullptr};
	SharedPointer<CFontDesc> font;
	int32_t rowHeight {-1};
	CCoord textInset {2.};
	CColor selectionColor {58, 120, 196, 255};
	CColor fontColor {kWhiteCColor};
	CColor rowlineColor {kBlackCColor};
	CColor rowBackColor {45, 45, 48, 255};
	CColor rowAlternateBackColor {52, 52, 56, 255};
};

} // namespace vgui
