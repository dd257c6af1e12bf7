// Keys as the host's code sees them: Windows virtual-key codes and set-1 scan codes, from X key
// symbols and X key codes (evdev numbering: X key code = evdev code + 8).
#pragma once

#include "host/ui/WinTypes.h"

enum : UINT
{
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F11 = 0x7A,
    VK_F24 = 0x87,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
    VK_OEM_102 = 0xE2,
};

struct ScanCode
{
    UINT code = 0;          // set-1 make code without the 0xE0 prefix; 0 when unknown
    bool extended = false;  // the key sends the 0xE0 prefix
};

// The set-1 scan code of an X key code.
ScanCode scanCodeFromKeycode(UINT xKeycode);

// The virtual-key code of an X key symbol; when the symbol has none (punctuation on other
// layouts), the code of the key's place on a US keyboard. 0 when neither knows the key.
UINT virtualKeyFromKeysym(UINT keysym, UINT xKeycode);

// The lParam of a key message: repeat count 1, scan code, extended flag, context (Alt held),
// previous state (1 for a repeat or a release) and transition state (1 for a release).
LPARAM keyMessageLParam(ScanCode scan, bool altDown, bool wasDown, bool release);
