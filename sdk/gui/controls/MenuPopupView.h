#pragma once

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/frame/CFrame.h"

#include <optional>
#include <vector>

namespace vgui {

// The open popup of an option menu, drawn inside the frame as a modal view that covers it: one
// level per open submenu, each in columns of at most the menu's items per column and never
// taller than the frame. The mouse hovers and picks, the keys move (Up, Down), open (Right,
// Return), close (Left, Escape) and pick (Return, Space), and the wheel moves the highlight.
// A press outside every level cancels.
class MenuPopupView : public CView
{
public:
	static constexpr CCoord kItemHeight = 18.;
	static constexpr CCoord kSeparatorHeight = 7.;
	static constexpr CCoord kBorder = 2.;
	static constexpr CCoord kMargin = 4.;

	// A popup of root at where (frame coordinates, unzoomed) in a frame of frameSize points.
	MenuPopupView (COptionMenu* root, const CPoint& frameSize, const CPoint& where);

	// Opens the popup as a modal session of the frame; false when it could not.
	bool open (CFrame* frame);
	bool isOpen () const { return session.has_value () && !finished; }

	// Levels: 0 is the root menu, each further one a submenu opened from the one before.
	size_t getNumLevels () const { return levels.size (); }
	COptionMenu* getLevelMenu (size_t level) const { return levels.at (level).menu; }
	const CRect& getLevelRect (size_t level) const { return levels.at (level).rect; }
	int32_t getNumColumns (size_t level) const { return levels.at (level).columns; }
	// The rectangle of an entry of a level, frame coordinates; empty for an unknown index.
	CRect getItemRect (size_t level, int32_t index) const;
	int32_t getHighlighted (size_t level) const { return levels.at (level).highlighted; }

	// Opens the submenu of an entry of a level, closing deeper levels first.
	bool openSubmenu (size_t level, int32_t index);
	// Reports the entry of menu at index as chosen and closes the popup.
	void choose (COptionMenu* menu, int32_t index);
	// Closes the popup with no choice.
	void cancel ();

	// CView
	void draw (CDrawContext* context) override;
	void onMouseDownEvent (MouseDownEvent& event) override;
	void onMouseMoveEvent (MouseMoveEvent& event) override;
	void onMouseUpEvent (MouseUpEvent& event) override;
	void onMouseWheelEvent (MouseWheelEvent& event) override;
	void onKeyboardEvent (KeyboardEvent& event) override;
	bool removed (CView* parent) override;

private:
	struct Level
	{
		SharedPointer<COptionMenu> menu;
		CRect rect;
		int32_t columns {1};
		std::vector<CRect> itemRects;
		int32_t highlighted {-1};
	};

	// Lays out the menu's entries in columns with its top left at origin, then moves the level
	// inside the frame.
	Level layout (COptionMenu* menu, const CPoint& origin, CCoord minWidth) const;
	// The deepest level whose rectangle holds the point, and the entry under it (-1 for none).
	std::optional<std::pair<size_t, int32_t>> hit (const CPoint& where) const;
	void closeLevelsAbove (size_t level);
	void highlight (size_t level, int32_t index);
	// Moves the highlight of the deepest level to the next selectable entry in direction.
	void moveHighlight (int direction);
	void activate (size_t level, int32_t index);
	void finish (COptionMenu* chosenIn, int32_t index);
	// Gives back the keyboard the open menu took.
	void releaseKeyboard ();
	void drawLevel (CDrawContext* context, const Level& level) const;

	SharedPointer<COptionMenu> root;
	CPoint frameSize;
	std::vector<Level> levels;
	CFrame* frame {nullptr};
	std::optional<ModalViewSessionID> session;
	bool finished {false};
	bool draggedOverItems {false};
	CButtonState lastButtons;
};

} // namespace vgui
