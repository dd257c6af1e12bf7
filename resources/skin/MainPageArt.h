#pragma once

#include "sdk/gui/base/CPoint.h"

#include <initializer_list>
#include <string_view>

namespace vgui {
class CDrawContext;
}

// The main page's bitmaps of the default skin: the upper page selector's tabs, the clip player's
// and arpeggiator's tab buttons, the expand button, the voicing/MIDI-out switch and the preset
// browser button. Each is drawn from its size in points (see SkinArt.h).
namespace main_page_art {

// Six cells side by side (the five upper pages and an empty sixth), at rest above, selected below.
void drawPageSelectorTabs(vgui::CDrawContext& context, const vgui::CPoint& size);
// On/off buttons: off above, on below, with their label.
void drawClipTabButton(vgui::CDrawContext& context, const vgui::CPoint& size);
void drawArpTabButton(vgui::CDrawContext& context, const vgui::CPoint& size);
void drawShowMidiOutButton(vgui::CDrawContext& context, const vgui::CPoint& size);
void drawBrowserButton(vgui::CDrawContext& context, const vgui::CPoint& size);
// Two cells: a double arrow pointing down (expand) above, up (collapse) below.
void drawExpandButton(vgui::CDrawContext& context, const vgui::CPoint& size);
// The voice filter page's selector: "FILTER 1" and "FILTER 2" side by side, at rest above,
// selected below.
void drawFilterSelector(vgui::CDrawContext& context, const vgui::CPoint& size);
// A switch of labelled cells side by side, one per label, at rest above and selected below.
void drawLabelledSwitch(vgui::CDrawContext& context, const vgui::CPoint& size,
                        std::initializer_list<std::string_view> labels);

}  // namespace main_page_art
