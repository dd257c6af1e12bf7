#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

// The editor's skeleton and its main synth page: "NorvaGUI" with its about-page and editor-page
// switches, "MainUI" (header and main areas), "MiniNavBar", "SynthUI" with its upper and lower
// pages, the voicing and MIDI-out boxes, the master meters, the modulation-source page with the
// scalar curve panel, the routing and matrix pages, the small arpeggiator page and the
// preferences list, with the tags, colours and art names they use.
void addMainPageTemplates(vgui::UIDescriptionBuilder& builder);

// The update notes' scroll view of the "Dialog" template (the main menu's page fills it).
vgui::UIViewNode versionUpdateContainer();
