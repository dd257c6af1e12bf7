/*
 * Supplies the preset table with sizes, draws its header and cells, and passes clicks, keys, edits
 * and selection changes on to a delegate. A column's position decides its width, inset and text
 * colour, while the kind stored for that position decides what it shows and how it reacts to a
 * click. The layout is read from the preferences, its first column is fitted when the table is
 * attached, drags change it, and the next mouse release stores it. Rows, delegate and colour
 * source may each be null, so their uses are guarded.
 */
#include "source/GUI/PresetBrowser/PresetDataBrowserSource.h"

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PresetBrowser/PresetChips.h"
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>
#include <cctype>

using namespace vgui;

namespace {

constexpr int32_t kNumColumns = PresetColumnLayout::kNumColumns;
constexpr int32_t kNumStars = 5;

PresetDataBrowser* asList(CDataBrowser* browser)
{
    // Null for another kind of table; callers then fall back to fixed heights or leave out the
    // font and the art.
    return dynamic_cast<PresetDataBrowser*>(browser);
}

std::string upperCased(std::string text)
{
    // toupper() is undefined for negative values, which plain chars above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A star's (or play button's) frame: the bitmap's width by half its height.
CPoint frameSize(const CBitmap& bitmap)
{
    // The upper half shows the off state and the lower half, drawn from offset size.y, the on
    // state.
    return {bitmap.getWidth(), bitmap.getHeight() / 2.};
}

}  // namespace

const std::string& presetRowText(const SQL_PresetRow& row, PresetManager::ColumnID kind)
{
    switch (kind) {
    case PresetManager::kLocation:
        return row.location;
    case PresetManager::kCategory:
        return row.category;
    case PresetManager::kAuthor:
        return row.author;
    case PresetManager::kDescription:
        return row.description;
    case PresetManager::kComment:
        return row.comment;
    // The name, but also the answer for dates and ratings, which have no text field here and which
    // dbDrawCell() draws by itself.
    default:
        return row.name;
    }
}

// The rows are not copied, so the vector must outlive this source, and changes to it show at the
// next draw.
PresetDataBrowserSource::PresetDataBrowserSource(const std::vector<SQL_PresetRow>* rows,
                                                 IPresetDataBrowserSourceDelegate* delegate,
                                                 IVellControlListener* colours)
    : rows_(rows), delegate_(delegate), colours_(colours)
{}

void PresetDataBrowserSource::loadColumnLayout()
{
    const Prefs& prefs = Prefs::instance();
    layout_.read(prefs.getString(Prefs::Text::PresetBrowserColumns),
                 prefs.getString(Prefs::Text::PresetBrowserColumnWidths));
}

void PresetDataBrowserSource::saveColumnLayout()
{
    Prefs& prefs = Prefs::instance();
    prefs.setStringPref(Prefs::Text::PresetBrowserColumns, layout_.columnsText());
    prefs.setStringPref(Prefs::Text::PresetBrowserColumnWidths, layout_.widthsText());
}

double PresetDataBrowserSource::availableWidth(const CDataBrowser* browser)
{
    return browser->getViewSize().getWidth() - browser->getScrollbarWidth();
}

// Null for a row outside the list. The pointer leads into the vector, so it must not be kept
// across a change of the rows.
const SQL_PresetRow* PresetDataBrowserSource::rowAt(int32_t row) const
{
    if (!rows_ || row < 0 || row >= static_cast<int32_t>(rows_->size()))
        return nullptr;
    return &(*rows_)[static_cast<size_t>(row)];
}

CColor PresetDataBrowserSource::colour(const char* name) const
{
    return colours_ ? colours_->getUIColor(name) : kWhiteCColor;
}

CColor PresetDataBrowserSource::selectionColour(CDataBrowser* browser) const
{
    const CColor selected = colour("PresetBrowserRowbackSelected");
    const CFrame* frame = browser->getFrame();
    const CView* focus = frame ? frame->getFocusView() : nullptr;
    // A focused view nested at any depth inside the list counts too, so the selection keeps its
    // full colour while such a child has the focus.
    const bool focused = focus && (focus == browser || browser->isChild(focus, true));
    return focused ? selected : unfocusedSelection(selected);
}

int32_t PresetDataBrowserSource::dbGetNumRows(CDataBrowser*)
{
    return rows_ ? static_cast<int32_t>(rows_->size()) : 0;
}

int32_t PresetDataBrowserSource::dbGetNumColumns(CDataBrowser*)
{
    return kNumColumns;
}

bool PresetDataBrowserSource::dbGetColumnDescription(int32_t index, CCoord& minWidth, CCoord& maxWidth,
                                                     CDataBrowser* browser)
{
    // For columns 3 and 4 both limits equal the current width, which fixes them.
    layout_.limits(index, availableWidth(browser), minWidth, maxWidth);
    return true;
}

CCoord PresetDataBrowserSource::dbGetCurrentColumnWidth(int32_t index, CDataBrowser*)
{
    return index >= 0 && index < kNumColumns ? layout_.widths[static_cast<size_t>(index)] : 0.;
}

void PresetDataBrowserSource::dbSetCurrentColumnWidth(int32_t index, const CCoord& width, CDataBrowser*)
{
    layout_.setWidth(index, width);
    // Only marked here, since a drag sets many widths; dbOnMouseUp() writes the preferences once.
    layoutDirty_ = true;
}

CCoord PresetDataBrowserSource::dbGetRowHeight(CDataBrowser* browser)
{
    const auto* list = asList(browser);
    return list ? list->getRowHeightAttribute() : 24.;
}

CCoord PresetDataBrowserSource::dbGetHeaderHeight(CDataBrowser* browser)
{
    const auto* list = asList(browser);
    return list ? list->getHeaderHeight() : 24.;
}

bool PresetDataBrowserSource::dbGetLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser*)
{
    width = 1.;
    color = colour("PresetBrowserRowline");
    return true;
}

void PresetDataBrowserSource::dbAttached(CDataBrowser* browser)
{
    browser_ = asList(browser);
    // The first column is fitted before the layout is recalculated, because the table then asks
    // for the widths. The delegate is told last, when the table is ready.
    layout_.fitFirstColumn(availableWidth(browser));
    browser->recalculateLayout(false);
    if (delegate_)
        delegate_->dbAttached();
}

void PresetDataBrowserSource::dbRemoved(CDataBrowser*)
{
    browser_ = nullptr;
}

void PresetDataBrowserSource::dbDrawHeader(CDrawContext* context, const CRect& rect, int32_t column, int32_t,
                                           CDataBrowser* browser)
{
    if (column < 0 || column >= kNumColumns)
        return;
    context->setFillColor(colour("PresetBrowserHeaderFill"));
    context->drawRect(rect, kDrawFilled);
    context->setLineWidth(1.);
    context->setFrameColor(colour("PresetBrowserHeaderBorder"));
    context->drawRect(rect, kDrawStroked);

    const PresetManager::ColumnID kind = layout_.kinds[static_cast<size_t>(column)];
    // Compared by kind, so the arrow follows the sorted kind to whatever position it has.
    const bool sorted = kind == sortColumn_;
    if (auto* list = asList(browser))
        context->setFont(list->getFont());
    context->setFontColor(colour("PresetBrowserHeaderText"));
    CRect text = rect;
    CHoriTxtAlign align = kLeftText;
    // The last column's title is centred, with 16 px kept free on both sides so that the arrow
    // fits without shifting it. The other columns give up that space on the right only when
    // sorted.
    if (column == 4) {
        text.left += 16.;
        text.right -= 16.;
        align = kCenterText;
    } else {
        text.left += 10.;
        text.right -= sorted ? 16. : 1.;
    }
    const std::string title = upperCased(PresetColumnLayout::title(kind));
    // Saved before the clip and the smaller font are set. The restore below undoes both, so that
    // the arrow, which lies outside the text's clip, can be drawn.
    context->saveGlobalState();
    context->setClipRect(text);
    // A title wider than its column is drawn in a smaller size of the list's font, down to 7 pixels.
    const double width = context->getStringWidth(title);
    if (const CFontDesc* font = context->getFont(); font && width > text.getWidth() && width > 0.) {
        // A copy, because changing the size of the list's own font would shrink the cells' text as
        // well.
        auto smaller = makeOwned<CFontDesc>(*font);
        // Scales by the available share and rounds down to half a pixel: size 12 with a 100 px
        // title in 70 px gives 8.4, so 8. A title still too wide at 7 is cut by the clip.
        smaller->setSize(std::max(7., std::floor(font->getSize() * text.getWidth() / width * 2.) / 2.));
        context->setFont(smaller);
    }
    context->drawString(title, text, align);
    context->restoreGlobalState();

    if (!sorted)
        return;
    const double y0 = rect.top + rect.getHeight() / 2. - 2.;
    // y grows downwards, so the arrow's tip points down for ascending order and up for descending.
    const double dy = sortDescending_ ? -3. : 3.;
    context->setDrawMode(kAntiAliasing);
    context->setLineWidth(1.5);
    context->setFrameColor(colour("PresetBrowserHeaderText"));
    context->drawLine({rect.right - 12., y0}, {rect.right - 9., y0 + dy});
    context->drawLine({rect.right - 9., y0 + dy}, {rect.right - 6., y0});
    context->setLineWidth(1.);
}

void PresetDataBrowserSource::dbDrawCell(CDrawContext* context, const CRect& rect, int32_t row,
                                         int32_t column, int32_t flags, CDataBrowser* browser)
{
    const SQL_PresetRow* preset = rowAt(row);
    // The table may still ask for a row that is no longer in the list; nothing is drawn then.
    if (!preset || column < 0 || column >= kNumColumns)
        return;
    auto* list = asList(browser);
    CRect background = rect;
    background.top -= 1.;
    context->setFillColor(colour(row % 2 ? "PresetBrowserRowback" : "PresetBrowserRowbackAlt"));
    context->drawRect(background, kDrawFilled);
    const bool selected = (flags & kRowSelected) != 0;
    if (selected) {
        // Painted over the row's own colour, so a partly transparent selection lets the
        // alternating shades show through.
        context->setFillColor(selectionColour(browser));
        context->drawRect(background, kDrawFilled);
    }

    CRect text = rect;
    text.top -= 2.;
    const double inset = column == 4 ? 6. : 10.;
    text.left += inset;
    text.right -= inset;
    if (list)
        context->setFont(list->getFont());
    context->setFontColor(colour(column == 0 ? "PresetBrowserTextFirstColumn" : "PresetBrowserText"));

    switch (layout_.kinds[static_cast<size_t>(column)]) {
    case PresetManager::kName: {
        // A progress of 1 means no bar, which is also the answer without a delegate. At 0.25 a 200
        // px cell gets a bar 50 px long and 2 px high along its bottom.
        const double progress = delegate_ ? delegate_->getPreviewProgress(row) : 1.;
        if (progress != 1.) {
            context->setFillColor(colour("_OSCParamColor"));
            context->drawRect(
                {rect.left, rect.bottom - 3., rect.left + progress * rect.getWidth(), rect.bottom - 1.},
                kDrawFilled);
        }
        if (CBitmap* play = list ? list->getPlayButtonBitmap() : nullptr) {
            const CPoint size = frameSize(*play);
            // The button is centred in a square as wide as the row is high. dbOnMouseDown() works
            // out the same place from the row height, so the two must change together.
            const CRect square(rect.left, rect.top, rect.left + rect.getHeight(), rect.bottom);
            CRect frame(0., 0., size.x, size.y);
            frame.offset(square.left + (square.getWidth() - size.x) / 2.,
                         square.top + (square.getHeight() - size.y) / 2.);
            // The playing frame needs the row to be selected as well as playing.
            const bool playing = selected && delegate_ && delegate_->isPreviewPlaying(row);
            context->drawBitmap(*play, frame, {0., playing ? size.y : 0.});
            // Moves the name clear of the button, so it starts 30 px from the cell's edge.
            text.left += 20.;
        }
        context->drawString(preset->name, text, kLeftText);
        break;
    }
    case PresetManager::kDateAdded:
    case PresetManager::kDateModified: {
        const bool added = layout_.kinds[static_cast<size_t>(column)] == PresetManager::kDateAdded;
        const int64_t date = added ? preset->dateAdded : preset->dateModified;
        context->drawString(formatLocalTime(static_cast<std::time_t>(date), "%Y-%m-%d"), text, kLeftText);
        break;
    }
    case PresetManager::kLocation:
    case PresetManager::kCategory:
    case PresetManager::kAuthor:
    case PresetManager::kDescription:
    case PresetManager::kComment:
        context->drawString(presetRowText(*preset, layout_.kinds[static_cast<size_t>(column)]), text,
                            kLeftText);
        break;
    case PresetManager::kRating:
        if (CBitmap* star = list ? list->getStarBitmap() : nullptr) {
            const CPoint size = frameSize(*star);
            // Centres the five stars: with 14 px stars in an 80 px column they take 70 px and
            // start 5 px in.
            const double left = rect.left + (rect.getWidth() - kNumStars * size.x) / 2.;
            const double top = rect.top + (rect.getHeight() - size.y) / 2.;
            for (int32_t i = 1; i <= kNumStars; ++i) {
                const CRect frame(left + (i - 1) * size.x, top, left + i * size.x, top + size.y);
                // A rating of 3 draws stars 1 to 3 from the lower frame and 4 and 5 from the upper
                // one.
                context->drawBitmap(*star, frame, {0., preset->rating >= i ? size.y : 0.});
            }
        }
        break;
    }
}

CMouseEventResult PresetDataBrowserSource::dbOnMouseDown(const CPoint& where, const CButtonState& buttons,
                                                         int32_t row, int32_t column, CDataBrowser* browser)
{
    auto* list = asList(browser);
    // Presses outside the rows or columns skip the button and star tests and go straight to the
    // delegate.
    if (list && row >= 0 && column >= 0 && column < kNumColumns) {
        const PresetManager::ColumnID kind = layout_.kinds[static_cast<size_t>(column)];
        const double columnLeft = browser->getColumnLeft(column);
        if (kind == PresetManager::kName && list->getPlayButtonBitmap()) {
            const CPoint size = frameSize(*list->getPlayButtonBitmap());
            const double inset = (list->getRowHeightAttribute() - size.y) / 2.;
            const double x = where.x - columnLeft;
            // A 24 px row with a 16 px button gives an inset of 4, so x from 4 up to but not
            // including 20 hits it. The height of the press within the row doesn't matter.
            if (x >= inset && x < inset + size.x) {
                if (delegate_)
                    delegate_->onPlayButtonClicked(row);
                browser->invalidate({row, column});
                browser->invalid();
                // Returning here keeps the press from the delegate's own dbOnMouseDown(), which
                // gets only presses that hit neither the play button nor a rating cell.
                return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
            }
        }
        if (kind == PresetManager::kRating && list->getStarBitmap()) {
            const CPoint size = frameSize(*list->getStarBitmap());
            // Repeats the centring of dbDrawCell(); the two must agree, or clicks would land
            // beside the stars drawn.
            const double starsLeft = columnLeft + (browser->getColumnWidth(column) - kNumStars * size.x) / 2.;
            const int index = static_cast<int>((where.x - starsLeft) / size.x);
            if (delegate_)
                delegate_->setRating(index);
            browser->invalidate({row, column});
            browser->invalid();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    }
    return delegate_ ? delegate_->dbOnMouseDown(where, buttons, row, column)
                     : kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult PresetDataBrowserSource::dbOnMouseUp(const CPoint&, const CButtonState&, int32_t, int32_t,
                                                       CDataBrowser*)
{
    // Set by a column drag, so an ordinary click doesn't write the preferences.
    if (layoutDirty_) {
        saveColumnLayout();
        layoutDirty_ = false;
    }
    // Reported as not handled, because saving the layout is no reason to take the release from the
    // table.
    return kMouseEventNotHandled;
}

void PresetDataBrowserSource::dbSelectionChanged(CDataBrowser* browser)
{
    if (delegate_)
        delegate_->dbSelectionChanged(browser->getSelectedRow());
}

void PresetDataBrowserSource::dbCellTextChanged(int32_t row, int32_t column, const char* text, CDataBrowser*)
{
    if (delegate_)
        delegate_->dbCellTextChanged(row, column, text);
}

void PresetDataBrowserSource::dbCellSetupTextEdit(int32_t, int32_t column, CTextEdit* textEdit,
                                                  CDataBrowser* browser)
{
    textEdit->setBackColor(kBlackCColor);
    // Font and text colour follow dbDrawCell(), so the text keeps its look while it is edited.
    if (auto* list = asList(browser))
        textEdit->setFont(list->getFont());
    textEdit->setFontColor(colour(column == 0 ? "PresetBrowserTextFirstColumn" : "PresetBrowserText"));
    textEdit->setHoriAlign(kLeftText);
    textEdit->setTextInset(column == 4 ? CPoint(13., 0.) : CPoint(21., 0.));
}

void PresetDataBrowserSource::dbOnKeyboardEvent(KeyboardEvent& event, CDataBrowser*)
{
    if (delegate_)
        delegate_->dbOnKeyboardEvent(event);
}
