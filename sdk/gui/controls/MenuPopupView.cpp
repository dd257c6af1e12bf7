/*
 * Lays out an option menu and its open submenus as a stack of levels, paints them and turns mouse,
 * wheel and key events into one outcome. The constructor measures the root level and open() starts
 * the modal session; after that the input handlers change the stack through openSubmenu(),
 * closeLevelsAbove() and highlight(). A pick or a cancel ends in finish(), while being taken out
 * of the frame ends in removed(). Both test and set finished, so the root menu hears from just one
 * of them. The root level is never dropped, so levels.back() is valid throughout.
 */
#include "sdk/gui/controls/MenuPopupView.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/IPlatformFrame.h"

#include <algorithm>
#include <cmath>

namespace vgui {
namespace {

constexpr CColor kBackColor {38, 40, 46, 250};
constexpr CColor kFrameColor {96, 100, 112, 255};
constexpr CColor kTextColor {228, 230, 236, 255};
constexpr CColor kDisabledTextColor {120, 124, 134, 255};
constexpr CColor kTitleTextColor {150, 170, 200, 255};
constexpr CColor kHighlightColor {58, 120, 196, 255};
constexpr CCoord kCheckAreaWidth = 20.;
constexpr CCoord kArrowAreaWidth = 14.;
constexpr CCoord kShortcutGap = 20.;
constexpr CCoord kTextPadding = 8.;
constexpr CCoord kMinWidth = 60.;

CFontDesc* menuFont ()
{
	return kNormalFont;
}

// Whether an entry shows a check mark: its own flag, or the current entry of a check-style menu.
bool showsCheck (const COptionMenu& menu, int32_t index, const CMenuItem& item)
{
	if (item.isChecked ())
		return true;
	return (menu.getStyle () & kCheckStyle) && menu.getCurrentIndex () == index;
}

} // namespace

MenuPopupView::MenuPopupView (COptionMenu* root, const CPoint& frameSize, const CPoint& where)
	: CView (CRect (0, 0, frameSize.x, frameSize.y)), root (shared (root)), frameSize (frameSize)
{
	setWantsFocus (true);
	levels.push_back (layout (root, where, root->getWidth ()));
}

bool MenuPopupView::open (CFrame* f)
{
	frame = f;
	session = f->beginModalViewSession (this);
	if (!session)
		frame = nullptr;
	// The keys reach the menu (Escape closes it) wherever the host keeps the keyboard's focus.
	else if (auto* platform = f->getPlatformFrame ())
		platform->grabKeyboard (true);
	return session.has_value ();
}

MenuPopupView::Level MenuPopupView::layout (COptionMenu* menu, const CPoint& origin, CCoord minWidth) const
{
	Level level;
	level.menu = shared (menu);
	const auto& items = menu->getItems ();
	// In a frame 400 high a column may take 400 - 12 = 388: 21 entries of 18 make 378, and the
	// 22nd would reach 396, so it starts a new column. The lower bound keeps a tiny frame from
	// allowing less than one row.
	const CCoord maxColumnHeight = std::max (kItemHeight, frameSize.y - 2. * (kMargin + kBorder));
	const int32_t perColumn = menu->getNbItemsPerColumn ();

	// Split the entries into columns: by count when the menu sets one, always by height.
	std::vector<std::vector<int32_t>> columns (1);
	CCoord columnHeight = 0.;
	for (int32_t i = 0; i < static_cast<int32_t> (items.size ()); ++i)
	{
		const CCoord h = items[i]->isSeparator () ? kSeparatorHeight : kItemHeight;
		const bool full = (perColumn > 0 && static_cast<int32_t> (columns.back ().size ()) >= perColumn) ||
						  columnHeight + h > maxColumnHeight;
		if (full && !columns.back ().empty ())
		{
			columns.emplace_back ();
			columnHeight = 0.;
		}
		columns.back ().push_back (i);
		columnHeight += h;
	}

	auto font = menuFont ()->getPlatformFont ();
	// minWidth is the outer width of the level, so both borders come off before it is compared
	// with a column. All columns of a level then share one width.
	CCoord columnWidth = std::max (kMinWidth, minWidth - 2. * kBorder);
	for (const auto& item : items)
	{
		if (item->isSeparator ())
			continue;
		CCoord w = kCheckAreaWidth + (font ? font->getStringWidth (item->getTitle ()) : 0.) + kTextPadding;
		const auto shortcut = item->getShortcutText ();
		if (!shortcut.empty () && font)
			w += kShortcutGap + font->getStringWidth (shortcut);
		if (item->getSubmenu ())
			w += kArrowAreaWidth;
		columnWidth = std::max (columnWidth, std::ceil (w));
	}

	level.columns = static_cast<int32_t> (columns.size ());
	// Kept parallel to the menu's items, separators included, because hit() and drawLevel() use
	// the same index for both.
	level.itemRects.resize (items.size ());
	CCoord tallest = 0.;
	for (size_t c = 0; c < columns.size (); ++c)
	{
		CCoord y = kBorder;
		for (auto index : columns[c])
		{
			const CCoord h = items[index]->isSeparator () ? kSeparatorHeight : kItemHeight;
			level.itemRects[index] = CRect (kBorder + c * columnWidth, y, kBorder + (c + 1) * columnWidth, y + h);
			y += h;
		}
		tallest = std::max (tallest, y);
	}
	CRect rect (0, 0, 2. * kBorder + level.columns * columnWidth, tallest + kBorder);
	if (items.empty ())
		rect.setHeight (2. * kBorder + kItemHeight);

	// Keep the level inside the frame: moved left or up as far as it sticks out.
	CPoint topLeft = origin;
	// A level 150 wide asked for at x 700 in a frame 800 wide moves to 650. The 0 is applied last,
	// so an oversized level keeps its top left in view.
	topLeft.x = std::max (0., std::min (topLeft.x, frameSize.x - rect.getWidth ()));
	topLeft.y = std::max (0., std::min (topLeft.y, frameSize.y - rect.getHeight ()));
	rect.offset (topLeft.x, topLeft.y);
	level.rect = rect;
	for (auto& r : level.itemRects)
		r.offset (topLeft.x, topLeft.y);
	return level;
}

CRect MenuPopupView::getItemRect (size_t level, int32_t index) const
{
	const auto& rects = levels.at (level).itemRects;
	return index >= 0 && index < static_cast<int32_t> (rects.size ()) ? rects[index] : CRect ();
}

std::optional<std::pair<size_t, int32_t>> MenuPopupView::hit (const CPoint& where) const
{
	// Deepest first, because a submenu pushed back inside the frame can lie over its parent and is
	// painted on top.
	for (size_t l = levels.size (); l-- > 0;)
	{
		const auto& level = levels[l];
		if (!level.rect.pointInside (where))
			continue;
		for (size_t i = 0; i < level.itemRects.size (); ++i)
			if (level.itemRects[i].pointInside (where))
				return std::make_pair (l, static_cast<int32_t> (i));
		return std::make_pair (l, -1);
	}
	return std::nullopt;
}

void MenuPopupView::closeLevelsAbove (size_t level)
{
	if (levels.size () > level + 1)
	{
		// The dropped levels' areas need repainting too, and their rectangles are gone by now, so
		// the whole view is invalidated.
		levels.resize (level + 1);
		invalid ();
	}
}

void MenuPopupView::highlight (size_t level, int32_t index)
{
	if (levels[level].highlighted != index)
	{
		levels[level].highlighted = index;
		invalidRect (levels[level].rect);
	}
}

bool MenuPopupView::openSubmenu (size_t level, int32_t index)
{
	if (level >= levels.size ())
		return false;
	auto* item = levels[level].menu->getEntry (index);
	if (!item || !item->getSubmenu () || !item->isEnabled ())
		return false;
	// Deeper levels go first, so that the new one lands at index level + 1 and the stack stays one
	// chain of open submenus.
	closeLevelsAbove (level);
	highlight (level, index);
	auto* submenu = item->getSubmenu ();
	const CRect from = getItemRect (level, index);
	Level next = layout (submenu, CPoint (from.right, from.top - kBorder), 0.);
	// No room on the right: open on the left of the level it comes from.
	if (next.rect.left < from.right - 1.)
	{
		// layout() had shifted the level left over its parent to keep it in the frame. With the
		// parent's left at 600 and a submenu 150 wide it goes to 450. The item rectangles move by
		// the same dx, or hits and drawing would part.
		const CCoord left = std::max (0., levels[level].rect.left - next.rect.getWidth ());
		const CCoord dx = left - next.rect.left;
		next.rect.offset (dx, 0);
		for (auto& r : next.itemRects)
			r.offset (dx, 0);
	}
	levels.push_back (std::move (next));
	invalidRect (levels.back ().rect);
	return true;
}

void MenuPopupView::moveHighlight (int direction)
{
	auto& level = levels.back ();
	const auto& items = level.menu->getItems ();
	const int32_t count = static_cast<int32_t> (items.size ());
	if (count == 0)
		return;
	int32_t index = level.highlighted;
	// At most one full round, so a menu with nothing selectable ends here with its highlight
	// unchanged.
	for (int32_t tried = 0; tried < count; ++tried)
	{
		// Wraps at both ends: with 5 entries, going down from 4 gives (4 + 1 + 5) % 5 = 0, and
		// going up from 0 gives 4. Adding count keeps the left side of % from being negative. With
		// no highlight yet, the walk starts at the first or last entry.
		index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
		if (items[index]->isSelectable ())
		{
			highlight (levels.size () - 1, index);
			return;
		}
	}
}

void MenuPopupView::activate (size_t level, int32_t index)
{
	auto* item = levels[level].menu->getEntry (index);
	if (!item || !item->isSelectable ())
		return;
	// An entry with a submenu is never a choice itself: it opens, and the highlight goes to the
	// first selectable entry of the new level, ready for the keys.
	if (item->getSubmenu ())
	{
		if (openSubmenu (level, index))
			moveHighlight (1);
		return;
	}
	choose (levels[level].menu, index);
}

void MenuPopupView::choose (COptionMenu* menu, int32_t index)
{
	finish (menu, index);
}

void MenuPopupView::releaseKeyboard ()
{
	if (frame && session)
		if (auto* platform = frame->getPlatformFrame ())
			platform->grabKeyboard (false);
}

void MenuPopupView::cancel ()
{
	finish (nullptr, -1);
}

void MenuPopupView::finish (COptionMenu* chosenIn, int32_t index)
{
	if (finished)
		return;
	// Set before the session ends, so that a removed() called on the way sees it and does not also
	// report the popup as abandoned.
	finished = true;
	// This view and the menus stay alive until the listeners have been told.
	SharedPointer<CView> self = shared (this);
	SharedPointer<COptionMenu> keepChosen = shared (chosenIn);
	releaseKeyboard ();
	if (frame && session)
		frame->endModalViewSession (*session);
	frame = nullptr;
	// Told last, after the keyboard is given back and the session ended. A cancel arrives as a
	// null menu with index -1, and lastButtons holds the state of the last press.
	root->popupResult (chosenIn, index, lastButtons);
}

bool MenuPopupView::removed (CView* parent)
{
	// Taken away without a choice (the frame closed): the menu forgets the popup, and nobody is
	// called back, since the views around may be going away too.
	if (!finished)
	{
		finished = true;
		releaseKeyboard ();
		frame = nullptr;
		root->popupAbandoned ();
	}
	return CView::removed (parent);
}

void MenuPopupView::onMouseDownEvent (MouseDownEvent& event)
{
	event.consumed = true;
	lastButtons = buttonStateFromEvent (event);
	auto where = hit (event.mousePosition);
	if (!where)
	{
		cancel ();
		return;
	}
	// A press on a border or the blank end of a short column is swallowed and leaves the popup
	// open.
	if (where->second >= 0)
		activate (where->first, where->second);
}

void MenuPopupView::onMouseMoveEvent (MouseMoveEvent& event)
{
	event.consumed = true;
	auto where = hit (event.mousePosition);
	if (!where)
		return;
	const auto [level, index] = *where;
	// Hovering a parent folds the submenus beyond it, and an entry that has one opens it again
	// below. Points outside every level returned earlier, so crossing a gap folds nothing.
	closeLevelsAbove (level);
	auto* item = levels[level].menu->getEntry (index);
	highlight (level, item && item->isSelectable () ? index : -1);
	if (item && item->isSelectable () && item->getSubmenu ())
		openSubmenu (level, index);
	if (!event.buttonState.empty () && index >= 0)
		draggedOverItems = true;
}

// Serves a button held since before the popup opened, or pressed on an entry that did not close
// it; a plain entry is already chosen on the press. Without a drag over entries the release does
// nothing.
void MenuPopupView::onMouseUpEvent (MouseUpEvent& event)
{
	event.consumed = true;
	// A press dragged onto an entry and released there picks it.
	auto where = hit (event.mousePosition);
	if (draggedOverItems && where && where->second >= 0)
	{
		auto* item = levels[where->first].menu->getEntry (where->second);
		if (item && item->isSelectable () && !item->getSubmenu ())
			choose (levels[where->first].menu, where->second);
	}
}

void MenuPopupView::onMouseWheelEvent (MouseWheelEvent& event)
{
	event.consumed = true;
	// Only the sign counts: one step per event, however large the delta.
	if (event.deltaY != 0.)
		moveHighlight (event.deltaY > 0. ? -1 : 1);
}

void MenuPopupView::onKeyboardEvent (KeyboardEvent& event)
{
	if (event.type != EventType::KeyDown)
	{
		event.consumed = true;
		return;
	}
	event.consumed = true;
	const size_t deepest = levels.size () - 1;
	const int32_t current = levels[deepest].highlighted;
	switch (event.virt)
	{
		case VirtualKey::Up:
			moveHighlight (-1);
			break;
		case VirtualKey::Down:
			moveHighlight (1);
			break;
		case VirtualKey::Right:
			if (openSubmenu (deepest, current))
				moveHighlight (1);
			break;
		case VirtualKey::Left:
			// The parent's highlight still marks the entry the submenu came from, so Right opens
			// it again. At the root, Left does nothing.
			if (deepest > 0)
				closeLevelsAbove (deepest - 1);
			break;
		case VirtualKey::Return:
		case VirtualKey::Enter:
		case VirtualKey::Space:
			activate (deepest, current);
			break;
		case VirtualKey::Escape:
			cancel ();
			break;
		default:
			break;
	}
}

void MenuPopupView::draw (CDrawContext* context)
{
	// From the root outwards, so a submenu covers the parent it overlaps.
	for (const auto& level : levels)
		drawLevel (context, level);
	setDirty (false);
}

void MenuPopupView::drawLevel (CDrawContext* context, const Level& level) const
{
	context->saveGlobalState ();
	context->setDrawMode (kAntiAliasing);
	context->setFillColor (kBackColor);
	context->setFrameColor (kFrameColor);
	context->setLineWidth (1.);
	context->drawRect (level.rect, kDrawFilled);
	context->drawRect (CRect (level.rect).inset (0.5, 0.5), kDrawStroked);
	context->setFont (menuFont ());
	const auto& items = level.menu->getItems ();
	for (size_t i = 0; i < items.size (); ++i)
	{
		const auto& item = *items[i];
		const CRect r = level.itemRects[i];
		if (item.isSeparator ())
		{
			context->setFrameColor (kFrameColor);
			const CCoord y = std::floor (r.top + r.getHeight () / 2.) + 0.5;
			context->drawLine ({r.left + 4., y}, {r.right - 4., y});
			continue;
		}
		const bool lit = static_cast<int32_t> (i) == level.highlighted && item.isSelectable ();
		if (lit)
		{
			context->setFillColor (kHighlightColor);
			context->drawRect (r, kDrawFilled);
		}
		const CColor textColor =
			item.isTitle () ? kTitleTextColor : (item.isEnabled () ? kTextColor : kDisabledTextColor);
		context->setFontColor (textColor);
		// An icon takes the check area, so a checked entry with an icon shows no mark.
		if (auto* icon = item.getIcon ())
		{
			const CCoord side = std::min<CCoord> (16., r.getHeight () - 2.);
			const CRect iconRect (r.left + 2., r.top + (r.getHeight () - side) / 2., r.left + 2. + side,
								  r.top + (r.getHeight () + side) / 2.);
			icon->draw (context, iconRect);
		}
		else if (showsCheck (*level.menu, static_cast<int32_t> (i), item))
		{
			auto mark = context->createGraphicsPath ();
			const CPoint c (r.left + kCheckAreaWidth / 2., r.top + r.getHeight () / 2.);
			mark->beginSubpath ({c.x - 4., c.y});
			mark->addLine ({c.x - 1., c.y + 3.});
			mark->addLine ({c.x + 4., c.y - 3.5});
			context->setFrameColor (textColor);
			context->setLineWidth (1.5);
			context->drawGraphicsPath (*mark, CDrawContext::kPathStroked);
		}
		CRect textRect (r.left + kCheckAreaWidth, r.top, r.right - kTextPadding, r.bottom);
		if (item.getSubmenu ())
		{
			// Narrowed before any text is drawn, so shortcut and title both end ahead of the
			// arrow.
			textRect.right -= kArrowAreaWidth;
			auto arrow = context->createGraphicsPath ();
			const CPoint c (r.right - kTextPadding - 3., r.top + r.getHeight () / 2.);
			arrow->beginSubpath ({c.x - 3., c.y - 4.});
			arrow->addLine ({c.x + 2., c.y});
			arrow->addLine ({c.x - 3., c.y + 4.});
			arrow->closeSubpath ();
			context->setFillColor (textColor);
			context->drawGraphicsPath (*arrow, CDrawContext::kPathFilled);
		}
		const auto shortcut = item.getShortcutText ();
		if (!shortcut.empty ())
			context->drawString (shortcut, textRect, kRightText);
		context->drawString (item.getTitle (), textRect, kLeftText, true, kTruncateTail);
	}
	context->restoreGlobalState ();
}

} // namespace vgui
