// The key records the main window hands to a plug-in's editor: the character, the plug-in key code
// of a virtual key and the modifier bits.
#pragma once

#include "host/binding/PlugInTypes.h"
#include "host/ui/WinTypes.h"

// Modifier bits of a key record.
enum : UINT
{
    kVstShift = 1,
    kVstAlt = 2,
    kVstControl = 8,
};

// 'A' to 'Z' become lower case; keys without a plug-in code get 0.
VstKeyCode MakeVstKeyCode(UINT virtualKey, UINT modifiers);
// The plug-in key code of a virtual key (0 when it has none).
uint8_t VstVirtualKeyOf(UINT virtualKey);
// The modifiers held now, from the key state.
UINT CurrentVstModifiers();
