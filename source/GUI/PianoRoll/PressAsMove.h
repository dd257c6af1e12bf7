// A press handled as a move at the same place, for the views whose drag acts from the press on.
#pragma once

#include "sdk/gui/events/Events.h"

inline vgui::MouseMoveEvent moveAtPress(const vgui::MouseDownEvent& press)
{
    vgui::MouseMoveEvent move;
    move.mousePosition = press.mousePosition;
    move.buttonState = press.buttonState;
    move.modifiers = press.modifiers;
    move.timestamp = press.timestamp;
    return move;
}
