/*
 * Keeps a list of menu entries, shows them in a popup inside a frame and turns the choice into the
 * control's value. An opening runs from popup, which tells the listeners and creates the view, to
 * popupResult, which takes the choice or cancel and ends in popupClosed; popupAbandoned ends it
 * silently instead. The flag popupOpen spans that time and bars a second opening. popupModal takes
 * the same path and only waits for its end, while the wheel and arrow keys change the value
 * without a popup.
 */
#include "sdk/gui/controls/COptionMenu.h"

#include "sdk/gui/controls/CCommandMenuItem.h"
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>

namespace vgui {

CMenuItem::CMenuItem (std::string title, int32_t tag, int32_t flags)
	: title (std::move (title)), tag (tag), flags (flags)
{}

CMenuItem::CMenuItem (std::string title, COptionMenu* submenu, int32_t tag)
	: title (std::move (title)), submenu (shared (submenu)), tag (tag)
{}

CMenuItem::~CMenuItem () = default;

void CMenuItem::setKey (std::string keyName, int32_t modifiers)
{
	key = std::move (keyName);
	keyModifiers = modifiers;
}

std::string CMenuItem::getShortcutText () const
{
	if (key.empty ())
		return {};
	std::string text;
	// The order here fixes the order shown, whatever way the modifiers were combined: kShift |
	// kControl with "Z" reads "Ctrl+Shift+Z".
	const std::pair<int32_t, const char*> names[] = {
		{kControl, "Ctrl+"}, {kAlt, "Alt+"}, {kShift, "Shift+"}, {kApple, "Super+"}};
	for (const auto& [bit, name] : names)
		if (keyModifiers & bit)
			text += name;
	return text + key;
}

void CMenuItem::setSubmenu (COptionMenu* menu)
{
	submenu = shared (menu);
}

COptionMenu::COptionMenu () : COptionMenu (CRect (), nullptr, -1) {}

COptionMenu::COptionMenu (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
						  CBitmap* backgroundWhenClicked, int32_t style)
	: CParamDisplay (size, background, style), backgroundWhenClicked (shared (backgroundWhenClicked))
{
	setListener (listener);
	setTag (tag);
	setWantsFocus (true);
	setMin (0.f);
	setMax (0.f);
	// Shows the title of the entry at the value, or nothing when no entry is there. The entries
	// are read from the display passed in, not from a captured menu.
	setValueToStringFunction2 ([] (float value, std::string& text, CParamDisplay* display) {
		auto* menu = static_cast<COptionMenu*> (display);
		auto* item = menu->getEntry (static_cast<int32_t> (value));
		text = item ? item->getTitle () : std::string ();
		return true;
	});
}

COptionMenu::~COptionMenu () = default;

CMenuItem* COptionMenu::addEntry (CMenuItem* item, int32_t index)
{
	if (!item)
		return nullptr;
	// Takes over the caller's reference before the limit is checked, so an entry refused by a full
	// menu is released here and the caller must not use it again.
	auto owned = SharedPointer<CMenuItem> (item, false);
	if (getNbEntries () >= kMaxEntries)
		return nullptr;
	if (index < 0 || index > getNbEntries ())
		items.push_back (owned);
	else
		items.insert (items.begin () + index, owned);
	// The maximum is the last index, so three entries give 2; an empty menu has 0, not -1.
	setMax (static_cast<float> (std::max (0, getNbEntries () - 1)));
	return item;
}

CMenuItem* COptionMenu::addEntry (const std::string& title, int32_t index, int32_t itemFlags)
{
	if (title == "-")
		return addSeparator (index);
	return addEntry (new CMenuItem (title, -1, itemFlags), index);
}

CMenuItem* COptionMenu::addEntry (COptionMenu* submenu, const std::string& title)
{
	return addEntry (new CMenuItem (title, submenu));
}

CMenuItem* COptionMenu::addSeparator (int32_t index)
{
	return addEntry (new CMenuItem ({}, -1, CMenuItem::kSeparator), index);
}

bool COptionMenu::removeEntry (int32_t index)
{
	if (index < 0 || index >= getNbEntries ())
		return false;
	items.erase (items.begin () + index);
	setMax (static_cast<float> (std::max (0, getNbEntries () - 1)));
	return true;
}

void COptionMenu::removeAllEntry ()
{
	items.clear ();
	setMax (0.f);
}

CMenuItem* COptionMenu::getEntry (int32_t index) const
{
	return index >= 0 && index < getNbEntries () ? items[index].get () : nullptr;
}

bool COptionMenu::checkEntry (int32_t index, bool state)
{
	auto* item = getEntry (index);
	if (!item || item->isSeparator ())
		return false;
	item->setChecked (state);
	return true;
}

bool COptionMenu::checkEntryAlone (int32_t index)
{
	if (!getEntry (index))
		return false;
	for (int32_t i = 0; i < getNbEntries (); ++i)
		items[i]->setChecked (i == index);
	return true;
}

COptionMenu* COptionMenu::getLastItemMenu (int32_t& index) const
{
	index = lastResult;
	return lastMenu;
}

bool COptionMenu::popup (CFrame* frame, const CPoint& where, PopupCallback callback)
{
	if (!frame || !frame->isOpen () || popupOpen || dynamic_cast<MenuPopupView*> (frame->getModalView ()))
		return false;
	// Keeps the menu alive should a listener drop the last other reference to it.
	SharedPointer<COptionMenu> self = shared (this);
	menuListeners.forEach ([&] (IOptionMenuListener* l) { l->onOptionMenuPrePopup (this); });
	// Still empty once its listeners had their say: there is nothing to show.
	if (getNbEntries () == 0)
		return false;
	// Comes after the listeners, so that command entries they just added are brought up to date
	// too.
	validateCommandItems ();
	// The frame takes over the creation reference of the popup when the session begins.
	auto* view = new MenuPopupView (this, frame->getBaseSize (), where);
	// The state is in place before the view opens, ready for whatever it reports back.
	popupOpen = true;
	pendingCallback = std::move (callback);
	popupView = view;
	if (!view->open (frame))
	{
		// The frame has not taken the view, so its creation reference is dropped here, and the
		// callback goes without being called.
		popupView = nullptr;
		popupOpen = false;
		pendingCallback = nullptr;
		view->forget ();
		return false;
	}
	invalid ();
	return true;
}

bool COptionMenu::popupModal (CFrame* frame, const CPoint& where)
{
	auto* loop = frame ? frame->getRunLoop () : nullptr;
	if (!loop)
		return false;
	SharedPointer<COptionMenu> self = shared (this);
	SharedPointer<IRunLoopService> keepLoop = shared (loop);
	// The callback owns the result, so that a popup abandoned with its frame leaves it untouched.
	auto chosen = std::make_shared<std::optional<bool>> ();
	if (!popup (frame, where, [chosen] (COptionMenu* menu) { *chosen = menu->getLastResult () >= 0; }))
		return false;
	// A choice or cancel fills the result through the callback; an abandoned popup only clears
	// popupOpen, which ends the loop with the result empty and the answer false.
	while (popupOpen && !chosen->has_value ())
	{
		if (!keepLoop->runNestedStep (kNestedStepMs))
		{
			// The popup must not stay open once nobody is waiting for it.
			if (popupView)
				popupView->cancel ();
			break;
		}
	}
	return chosen->value_or (false);
}

bool COptionMenu::popup ()
{
	auto* frame = getFrame ();
	if (!frame)
		return false;
	CPoint where (getViewSize ().left, getViewSize ().bottom);
	localToFrame (where);
	// localToFrame answers window pixels; the popup lives in the frame's unzoomed space.
	const double zoom = frame->getZoom ();
	where = {where.x / zoom, where.y / zoom};
	return popup (frame, where);
}

void COptionMenu::popupResult (COptionMenu* chosenIn, int32_t index, CButtonState buttons)
{
	SharedPointer<COptionMenu> self = shared (this);
	popupView = nullptr;
	lastButtons = buttons;
	// Cleared first, so a cancel or an invalid index leaves no older choice behind. Listeners told
	// below still see -1 here and get the index as an argument.
	lastResult = -1;
	lastMenu = nullptr;
	if (chosenIn)
	{
		bool ownHandling = true;
		menuListeners.forEach ([&] (IOptionMenuListener* l) {
			// The call stands left of the && so that every listener is told, even after one has
			// answered false; a single false is enough to stop the menu's own handling.
			ownHandling = l->onOptionMenuSetPopupResult (this, chosenIn, index) && ownHandling;
		});
		// Checked after the listeners ran, because they may have changed the entries.
		const bool valid = index >= 0 && index < chosenIn->getNbEntries () && index < kMaxEntries;
		if (valid)
		{
			// Recorded even when a listener took over the handling, so popupModal still answers
			// true.
			lastResult = index;
			lastMenu = chosenIn;
			if (ownHandling)
			{
				// For a choice in a submenu the index becomes the submenu's value, but the edit
				// and the change are announced by this menu, the one that was opened.
				beginEdit ();
				if (chosenIn == this)
					setValue (static_cast<float> (index));
				else
					chosenIn->setValue (static_cast<float> (index));
				valueChanged ();
				endEdit ();
				// Looked up again, since the change just announced may have altered the entries; a
				// missing entry gives null and nothing runs.
				if (auto* command = dynamic_cast<CCommandMenuItem*> (chosenIn->getEntry (index)))
					command->execute ();
			}
		}
	}
	popupClosed ();
}

void COptionMenu::validateCommandItems ()
{
	// A copy: a validation may change the entries.
	const auto entries = items;
	for (const auto& item : entries)
	{
		if (auto* command = dynamic_cast<CCommandMenuItem*> (item.get ()))
			command->validate ();
		// A menu set as its own submenu is not entered again, which would recurse without end.
		if (auto* submenu = item->getSubmenu (); submenu && submenu != this)
			submenu->validateCommandItems ();
	}
}

void COptionMenu::popupAbandoned ()
{
	popupView = nullptr;
	popupOpen = false;
	pendingCallback = nullptr;
}

void COptionMenu::popupClosed ()
{
	popupOpen = false;
	invalid ();
	menuListeners.forEach ([&] (IOptionMenuListener* l) { l->onOptionMenuPostPopup (this); });
	// Moved out before the call, so the callback can open the menu again with a new callback that
	// is not wiped afterwards.
	if (auto callback = std::move (pendingCallback))
	{
		pendingCallback = nullptr;
		callback (this);
	}
}

bool COptionMenu::step (int direction)
{
	const int32_t count = getNbEntries ();
	// Passes over separators, titles, disabled entries and submenus, and does not wrap round: from
	// 0 with a separator at 1, a step down lands on 2; at either end the value stays.
	for (int32_t i = getCurrentIndex () + direction; i >= 0 && i < count; i += direction)
		if (items[i]->isSelectable () && !items[i]->getSubmenu ())
		{
			beginEdit ();
			setValue (static_cast<float> (i));
			valueChanged ();
			endEdit ();
			return true;
		}
	return false;
}

void COptionMenu::setValue (float val)
{
	// Only whole entry positions are values; anything else leaves the value as it was.
	const auto index = static_cast<int32_t> (val);
	// The cast drops a fraction, so 2.7 selects entry 2. While the menu has no entries, only
	// kMaxEntries bounds the index.
	if (index < 0 || (index >= getNbEntries () && getNbEntries () > 0) || index >= kMaxEntries)
		return;
	CParamDisplay::setValue (static_cast<float> (index));
}

void COptionMenu::draw (CDrawContext* context)
{
	if (popupOpen && backgroundWhenClicked)
		drawBack (context, backgroundWhenClicked);
	else
		drawBack (context);
	if (!(getStyle () & (static_cast<int32_t> (kPopupStyle) | kNoTextStyle)))
		drawPlatformText (context, getValueText (), kTruncateTail);
	setDirty (false);
}

void COptionMenu::onMouseDownEvent (MouseDownEvent& event)
{
	if (!event.buttonState.isLeft () && !event.buttonState.isRight ())
		return;
	event.consumed = true;
	event.ignoreFollowUpMoveAndUpEvents (true);
	// A click with modifiers may be claimed for something else first; the menu then stays shut,
	// though the press counts as consumed.
	if (offerModifierClick (buttonStateFromEvent (event)))
		return;
	auto* frame = getFrame ();
	if (!frame)
		return;
	// The popup opens once the press has been dispatched, so it sees none of it.
	frame->doAfterEventProcessing ([self = shared (this)] { self->popup (); });
}

void COptionMenu::onMouseWheelEvent (MouseWheelEvent& event)
{
	if (event.deltaY == 0.)
		return;
	event.consumed = true;
	// A positive delta moves towards the top of the menu, to a lower index.
	step (event.deltaY > 0. ? -1 : 1);
}

void COptionMenu::onKeyboardEvent (KeyboardEvent& event)
{
	if (event.type != EventType::KeyDown || !event.modifiers.empty ())
		return;
	switch (event.virt)
	{
		case VirtualKey::Up:
			step (-1);
			event.consumed = true;
			break;
		case VirtualKey::Down:
			step (1);
			event.consumed = true;
			break;
		case VirtualKey::Return:
		case VirtualKey::Space:
			// Left unconsumed when no popup opened, so the key can still serve elsewhere.
			event.consumed = popup ();
			break;
		default:
			break;
	}
}

void COptionMenu::takeFocus ()
{
	invalid ();
}

void COptionMenu::looseFocus ()
{
	invalid ();
}

} // namespace vgui
