// Clip slots dragged out of the editor as standard MIDI files: each selected slot's clip written
// into the renders folder as "MIDI-<slot>_<yymmddHHMMSS>.mid" (older exports of this kind purged),
// the files offered as one drag.
#pragma once

#include "sdk/gui/dnd/CDropSource.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class ControllerMidiClipBank;
class INorvaController;
struct ClipExportSettings;

namespace clip_export {

// The name pattern of the exports, for the purge of old ones.
inline constexpr const char* kExportPattern = "MIDI-[0-9][0-9]_*.mid";

// "MIDI-03_240131235959.mid" for slot 3 at that local time.
std::string exportFileName(int32_t slot, std::time_t time);

// The swing of the controller and the controllers MIDI learn gave the macros, the transpose and
// the key (the scale has none).
ClipExportSettings exportSettings(INorvaController& controller);

// Writes the slots' clips into the renders folder and answers the drag of the files that were
// written (null when the folder cannot be had, after its alert, or when no file could be written,
// after an alert of its own).
vgui::SharedPointer<vgui::CDropSource> writeSlotFiles(INorvaController& controller,
                                                      ControllerMidiClipBank& bank,
                                                      const std::vector<int32_t>& slots, std::time_t time);

}  // namespace clip_export
