#pragma once

namespace vgui {
class UIDescriptionBuilder;
}

// The keyboard panel ("Keyboard": the clip and arp trigger keys, the playing keyboard, the global
// transposition, the pitch quantizer's key and scale and the zone editor's button) and the zone
// editor overlay ("ZoneEditorOverlay", its root labelled "ZoneEditor"), with the tags and colours they use.
void addKeyboardTemplates(vgui::UIDescriptionBuilder& builder);
