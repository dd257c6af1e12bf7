#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>
#include <vector>

// The clip player's and the arpeggiator's piano rolls ("ClipPlayerPianoRoll", "ArpPianoRoll"):
// the frame (buttons, scroll bar, ruler and marker bar), the note grid with its keyboard, and the
// lane area (ruler, attribute, automation and expression lanes) in one "PianoRollContainer"; the
// clip player's macro strip above it. The editor's pages "ClipPlayer" and "Arp" show a piano roll
// under the header, its panel and its slot strip. With the tags and the piano roll's colours.
void addPianoRollTemplates(vgui::UIDescriptionBuilder& builder);

// The colours the piano-roll views look up by name in code.
std::vector<std::string> pianoRollNamesUsedByCode();

// Where the lane area's views stand in a piano-roll container of height `containerHeight`, as the
// lane controller lays them out for a lane-height fraction (`fraction`, 0..1).
struct PianoRollLaneLayout
{
    double stripTop;  // top of the lane tab strip; the note grid ends a pixel above it
    double laneTop;   // top of the lanes; they end at the container's bottom
};
PianoRollLaneLayout pianoRollLaneLayout(double containerHeight, double fraction);
