#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>
#include <vector>

// The clip player panel ("ClipPlayerPanel"): the clip and bank file menus with their rockers, the
// clip-name field, the length box, the thirteen slot settings, "edit all" and the record switch
// and buttons, with the tags and colours they use.
void addClipPlayerPageTemplates(vgui::UIDescriptionBuilder& builder);

// The names the two clip panels' pages ask for in code.
std::vector<std::string> clipPlayerPageNamesUsedByCode();

// What both clip panels are built of.
namespace clip_panel {
// A caption over a control.
vgui::UIViewNode caption(double x, double y, double width, const char* text);
// A switch, button, rocker or knob (the switches and rockers with the skin's art).
vgui::UIViewNode switchControl(const char* kind, double x, double y, double width, double height,
                               const char* tag);
// A menu, value box or text field in the panels' colours.
vgui::UIViewNode field(const char* kind, double x, double y, double width, double height, const char* tag);
// A menu of a list parameter's values.
vgui::UIViewNode paramMenu(double x, double y, double width, double height, const char* tag);
// A text label the page finds by its name.
vgui::UIViewNode namedLabel(const char* name, const char* title, double x, double y, double width);
// The beat sync, dotted and triplet switches of a rate under their captions, from (x, y).
void addRateSwitches(vgui::UIViewNode& page, double x, double y, const char* sync, const char* dotted,
                     const char* triplets);
}  // namespace clip_panel
