// The entries the piano roll's context menus are made of, and the right click a menu first sends
// to the view it opens over.
#pragma once

#include "sdk/gui/controls/COptionMenu.h"

#include <functional>
#include <string>

namespace piano_roll_menu {

// An entry with its shortcut hint: Ctrl + `key`, a bare key (`ctrl` false) or Backspace (null key).
void addCommand(vgui::COptionMenu* menu, const char* title, const char* key, bool ctrl,
                std::function<void()> function);
void addPlain(vgui::COptionMenu* menu, const std::string& title, std::function<void()> function);
// A right-button press and release at the point (the view's mouse coordinates), so that the view
// selects what lies there as a click of its own would.
void rightClick(vgui::CView& view, const vgui::CPoint& where);

}  // namespace piano_roll_menu
