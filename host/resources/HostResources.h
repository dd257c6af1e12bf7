// The host's own resources: its string table, main menu (128), accelerators (128), toolbars (128 and
// 159), the generated bitmaps and cursors, and text resource 67.
#pragma once

#include "host/ui/CmdTarget.h"
#include "host/ui/Menu.h"

#include <memory>
#include <optional>
#include <string>

// Registers the strings, the toolbars and the folder of the generated images; once is enough.
void registerHostResources();

// Menu 128 as the main frame shows it.
std::unique_ptr<CMenu> buildMainMenu();
// Accelerators 128.
CAcceleratorTable hostAccelerators();

// Text resource of a number and type ("TXT" or "HTML"); nothing when there is none.
std::optional<std::string> loadTextResource(int id, const std::string& type);

// The folder holding the generated images.
std::string hostImageFolder();
