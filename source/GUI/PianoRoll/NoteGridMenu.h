// What the note grid's right-click menu decides by itself.
#pragma once

class ControllerClipBase;

namespace note_grid_menu {

// "Split Notes" is offered for a time selection when a note, looked at in start order up to the
// first that starts at or after the selection's end, starts inside it or ends inside it.
bool offersSplit(const ControllerClipBase& clip);

}  // namespace note_grid_menu
