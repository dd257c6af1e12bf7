// A plug-in's context menu as a menu of the window layer: item n has the command 44000 + n;
// groups become submenus named by their first item.
#pragma once

#include "host/ui/Menu.h"

#include <memory>

class CVstContextMenu;

std::unique_ptr<CMenu> BuildPlugInMenu(const CVstContextMenu& menu);
