// The host's resources by number: the string table, toolbars and bitmaps the windows load.
#pragma once

#include "host/ui/WinTypes.h"

#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

// Adds or replaces a string of the table.
void registerString(UINT id, std::string text);
// The string of an id; false (and text emptied) when the table has none.
bool loadString(UINT id, std::string& text);
std::string loadString(UINT id);

// A toolbar: its buttons' command ids (0: a separator) and the image strip with one image per
// button, in the order of the non-separator ids.
struct ToolbarResource
{
    int buttonWidth = 16;
    int buttonHeight = 15;
    std::vector<UINT> ids;
    std::string imageName;  // a registered bitmap
};
void registerToolbar(UINT id, ToolbarResource toolbar);
const ToolbarResource* findToolbar(UINT id);

// Bitmaps by name or number ("VWHEEL", "#146"): PNG files, looked up in the folders added here.
void addResourceFolder(const std::string& folder);
// A new reference to the bitmap's image surface, or null.
cairo_surface_t* loadResourceBitmap(const std::string& name);
