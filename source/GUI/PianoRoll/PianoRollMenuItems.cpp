/*
 * Wraps callbacks as context-menu entries and replays a right click into a view through that
 * view's own mouse handlers.
 */
#include "source/GUI/PianoRoll/PianoRollMenuItems.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/views/CView.h"
#include "source/GUI/Views/VellOptionMenu.h"

using namespace vgui;

namespace piano_roll_menu {

// A null key selects the virtual Backspace key with no modifier, so `ctrl` counts only when a key
// is given.
void addCommand(COptionMenu* menu, const char* title, const char* key, bool ctrl,
                std::function<void()> function)
{
    auto* item = new LambdaMenuItem(title, std::move(function));
    if (key)
        setMenuItemShortcutText(item, key, 0, ctrl ? kControl : 0);
    else
        setMenuItemShortcutText(item, nullptr, int32_t(VirtualKey::Back), 0);
    menu->addEntry(item);
}

void addPlain(COptionMenu* menu, const std::string& title, std::function<void()> function)
{
    menu->addEntry(new LambdaMenuItem(title, std::move(function)));
}

void rightClick(CView& view, const CPoint& where)
{
    MouseDownEvent down;
    down.mousePosition = where;
    down.buttonState = MouseEventButtonState(MouseButton::Right);
    down.clickCount = 1;
    view.onMouseDownEvent(down);
    // The release has to follow the press, or anything the view began on the press would stay
    // open.
    MouseUpEvent up;
    up.mousePosition = where;
    up.buttonState = MouseEventButtonState(MouseButton::Right);
    view.onMouseUpEvent(up);
}

}  // namespace piano_roll_menu
