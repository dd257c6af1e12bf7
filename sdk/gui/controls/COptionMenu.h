#pragma once

#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/draw/CBitmap.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vgui {

class CFrame;
class COptionMenu;
class MenuPopupView;

// One entry of an option menu: a title, a shortcut shown as a hint, an icon, state flags, a tag
// and an optional submenu. Entries are reference counted and may be subclassed.
class CMenuItem : public CBaseObject
{
public:
	enum Flags : int32_t
	{
		kNoFlags = 0,
		kDisabled = 1 << 0,
		kTitle = 1 << 1,
		kChecked = 1 << 2,
		kSeparator = 1 << 3
	};

	explicit CMenuItem (std::string title = {}, int32_t tag = -1, int32_t flags = kNoFlags);
	CMenuItem (std::string title, COptionMenu* submenu, int32_t tag = -1);
	~CMenuItem () override;

	virtual void setTitle (std::string newTitle) { title = std::move (newTitle); }
	const std::string& getTitle () const { return title; }
	// The key a shortcut names (a character as UTF-8, or a key name) and its modifiers
	// (kShift, kControl, kAlt, kApple); shown beside the title.
	virtual void setKey (std::string keyName, int32_t keyModifiers = 0);
	const std::string& getKey () const { return key; }
	int32_t getKeyModifiers () const { return keyModifiers; }
	// The shortcut as shown, e.g. "Ctrl+Shift+Z"; empty without a key.
	std::string getShortcutText () const;
	virtual void setIcon (CBitmap* bitmap) { icon = shared (bitmap); }
	CBitmap* getIcon () const { return icon; }
	virtual void setSubmenu (COptionMenu* menu);
	COptionMenu* getSubmenu () const { return submenu; }
	virtual void setTag (int32_t newTag) { tag = newTag; }
	int32_t getTag () const { return tag; }

	virtual void setEnabled (bool state) { setFlag (kDisabled, !state); }
	bool isEnabled () const { return !(flags & kDisabled); }
	virtual void setChecked (bool state) { setFlag (kChecked, state); }
	bool isChecked () const { return (flags & kChecked) != 0; }
	virtual void setIsTitle (bool state) { setFlag (kTitle, state); }
	bool isTitle () const { return (flags & kTitle) != 0; }
	virtual void setIsSeparator (bool state) { setFlag (kSeparator, state); }
	bool isSeparator () const { return (flags & kSeparator) != 0; }
	int32_t getFlags () const { return flags; }
	// Whether a choice can land on the entry: enabled, neither a title nor a separator.
	bool isSelectable () const { return !(flags & (kDisabled | kTitle | kSeparator)); }

private:
	void setFlag (int32_t bit, bool state) { flags = state ? (flags | bit) : (flags & ~bit); }

	std::string title;
	std::string key;
	int32_t keyModifiers {0};
	SharedPointer<CBitmap> icon;
	SharedPointer<COptionMenu> submenu;
	int32_t tag {-1};
	int32_t flags {kNoFlags};
};

// Told around each opening of a menu, in this order: before it shows, on a choice (not on a
// cancel), after it closed.
class IOptionMenuListener
{
public:
	virtual ~IOptionMenuListener () = default;
	virtual void onOptionMenuPrePopup (COptionMenu* menu) {}
	// chosenIn is the menu or submenu the chosen entry is in. True lets the menu go on with its
	// own handling (taking the index as its value and telling its control listeners).
	virtual bool onOptionMenuSetPopupResult (COptionMenu* menu, COptionMenu* chosenIn, int32_t index) { return true; }
	virtual void onOptionMenuPostPopup (COptionMenu* menu) {}
};

// Bits of an option menu's style, above those of the parameter display.
enum COptionMenuStyle : int32_t
{
	// The control shows no text of its own and only opens its menu.
	kPopupStyle = 1 << 8,
	// The entry at the current value is shown checked.
	kCheckStyle = 1 << 9,
	// Each entry shows its own checked flag.
	kMultipleCheckStyle = 1 << 10
};

// A control whose value is the index of an entry of its menu. A click opens the menu inside
// the frame; the wheel and the Up and Down keys step to the neighbouring selectable entry.
class COptionMenu : public CParamDisplay
{
public:
	using ItemList = std::vector<SharedPointer<CMenuItem>>;
	// Called once the popup closed: with the menu, whose last result is -1 after a cancel.
	using PopupCallback = std::function<void (COptionMenu* menu)>;
	// An index at or above this is never a menu position.
	static constexpr int32_t kMaxEntries = 2048;

	COptionMenu ();
	COptionMenu (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background = nullptr,
				 CBitmap* backgroundWhenClicked = nullptr, int32_t style = 0);
	~COptionMenu () override;

	// Entries. An index of -1 appends; 0 puts the entry on top. Answer the entry added, or null.
	CMenuItem* addEntry (CMenuItem* item, int32_t index = -1);
	CMenuItem* addEntry (const std::string& title, int32_t index = -1, int32_t itemFlags = CMenuItem::kNoFlags);
	CMenuItem* addEntry (COptionMenu* submenu, const std::string& title);
	CMenuItem* addSeparator (int32_t index = -1);
	bool removeEntry (int32_t index);
	void removeAllEntry ();
	int32_t getNbEntries () const { return static_cast<int32_t> (items.size ()); }
	CMenuItem* getEntry (int32_t index) const;
	const ItemList& getItems () const { return items; }
	bool checkEntry (int32_t index, bool state);
	// Checks only the entry at index.
	bool checkEntryAlone (int32_t index);

	// At most this many entries per column of the popup (-1: as many as the frame's height holds).
	void setNbItemsPerColumn (int32_t count) { itemsPerColumn = count; }
	int32_t getNbItemsPerColumn () const { return itemsPerColumn; }

	// Results of the last opening.
	int32_t getCurrentIndex () const { return static_cast<int32_t> (getValue ()); }
	CMenuItem* getCurrentEntry () const { return getEntry (getCurrentIndex ()); }
	int32_t getLastResult () const { return lastResult; }
	// The menu or submenu of the last choice (null after a cancel).
	COptionMenu* getLastItemMenu (int32_t& index) const;
	CButtonState getLastButtons () const { return lastButtons; }
	// A subclass that handles a press itself records its buttons for the listeners.
	void setLastButtons (CButtonState buttons) { lastButtons = buttons; }

	void registerOptionMenuListener (IOptionMenuListener* listener) { menuListeners.add (listener); }
	void unregisterOptionMenuListener (IOptionMenuListener* listener) { menuListeners.remove (listener); }

	// Opens the menu at where (frame coordinates, unzoomed) and answers at once; the callback
	// runs when it closed. The listeners' pre-popup comes first, then command entries validate;
	// a chosen command entry executes after the value changed. False when the frame is not open
	// or a menu is already open in it.
	bool popup (CFrame* frame, const CPoint& where, PopupCallback callback = {});
	// Opens the menu and runs the frame's run loop nested until it closes: only the frame's own
	// timers and descriptors are served, never the host's loop. True when an entry was chosen;
	// false after a cancel, when the frame closed meanwhile or when its loop cannot nest.
	bool popupModal (CFrame* frame, const CPoint& where);
	// Opens the menu below the control.
	bool popup ();
	bool isPopupOpen () const { return popupOpen; }

	// What the open popup reports: a choice (chosenIn, index), or a cancel (chosenIn null). An
	// index outside chosenIn's entries changes nothing, but the listeners are still told.
	void popupResult (COptionMenu* chosenIn, int32_t index, CButtonState buttons);
	// The popup went away without closing (its frame closed): nothing is told, nobody called back.
	void popupAbandoned ();

	// CView and CControl
	void draw (CDrawContext* context) override;
	void onMouseDownEvent (MouseDownEvent& event) override;
	void onMouseWheelEvent (MouseWheelEvent& event) override;
	void onKeyboardEvent (KeyboardEvent& event) override;
	void setValue (float val) override;
	void takeFocus () override;
	void looseFocus () override;
	CView* newCopy () const override { return new COptionMenu (*this); }

	// The background drawn while the popup is open.
	void setBackgroundWhenClicked (CBitmap* bitmap) { backgroundWhenClicked = shared (bitmap); }
	CBitmap* getBackgroundWhenClicked () const { return backgroundWhenClicked; }

private:
	// How long one step of the nested loop of popupModal may wait.
	static constexpr uint32_t kNestedStepMs = 20;

	// Steps to the next selectable entry up (-1) or down (+1); false when there is none.
	bool step (int direction);
	// Lets every command entry, in submenus too, bring itself up to date before an opening.
	void validateCommandItems ();
	void popupClosed ();

	ItemList items;
	int32_t itemsPerColumn {-1};
	int32_t lastResult {-1};
	COptionMenu* lastMenu {nullptr};
	CButtonState lastButtons;
	bool popupOpen {false};
	MenuPopupView* popupView {nullptr};
	PopupCallback pendingCallback;
	SharedPointer<CBitmap> backgroundWhenClicked;
	DispatchList<IOptionMenuListener> menuListeners;
};

} // namespace vgui
