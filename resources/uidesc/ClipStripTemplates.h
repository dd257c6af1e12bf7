#pragma once

namespace vgui {
class UIDescriptionBuilder;
}

// The strips of twelve clip slots of the clip player ("ClipSlotStrip") and of the arpeggiator's
// patterns ("ArpSlotStrip"): each slot its name field, overview, transpose display, play button
// and (MIDI) selection overlay or (arp) shape and rate labels, with the tags and colours they use.
void addClipStripTemplates(vgui::UIDescriptionBuilder& builder);
