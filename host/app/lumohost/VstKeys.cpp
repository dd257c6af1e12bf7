/*
 * Translates Windows virtual keys and the held modifier keys into the key record a plug-in editor
 * receives. MakeVstKeyCode fills the record and gets the key code from VstVirtualKeyOf, which
 * tries two consecutive ranges before searching a table. CurrentVstModifiers builds the kind of
 * bit set that MakeVstKeyCode takes as its modifiers.
 */
#include "host/app/lumohost/VstKeys.h"

#include "host/ui/KeyCodes.h"
#include "host/ui/Wnd.h"

namespace {

struct VstKeyEntry
{
    UINT virtualKey;
    uint8_t code;
};

// The keys the plug-in codes name, besides the number pad and the function keys.
constexpr VstKeyEntry kVstKeyTable[] = {
    {VK_BACK, 1},      {VK_TAB, 2},      {0x0C, 3},         {VK_RETURN, 4},    {VK_PAUSE, 5},
    {VK_ESCAPE, 6},    {VK_SPACE, 7},    {VK_END, 9},       {VK_HOME, 10},     {VK_LEFT, 11},
    {VK_UP, 12},       {VK_RIGHT, 13},   {VK_DOWN, 14},     {VK_PRIOR, 15},    {VK_NEXT, 16},
    {0x29, 17},        {0x2A, 18},       {0x2B, 19},        {VK_SNAPSHOT, 20}, {VK_INSERT, 21},
    {VK_DELETE, 22},   {0x2F, 23},       {VK_MULTIPLY, 34}, {VK_ADD, 35},      {VK_SEPARATOR, 36},
    {VK_SUBTRACT, 37}, {VK_DECIMAL, 38}, {VK_DIVIDE, 39},   {VK_NUMLOCK, 52},  {VK_SCROLL, 53},
    {VK_SHIFT, 54},    {VK_CONTROL, 55}, {VK_MENU, 56},
};

}  // namespace

uint8_t VstVirtualKeyOf(UINT virtualKey)
{
    // The number pad digits map to 24 to 33, so digit 5 gives 29.
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9)
        return static_cast<uint8_t>(24 + virtualKey - VK_NUMPAD0);
    // F1 to F12 map to 40 to 51; higher function keys find no table entry and give 0.
    if (virtualKey >= VK_F1 && virtualKey <= VK_F1 + 11)
        return static_cast<uint8_t>(40 + virtualKey - VK_F1);
    for (const VstKeyEntry& entry : kVstKeyTable)
        if (entry.virtualKey == virtualKey)
            return entry.code;
    return 0;
}

VstKeyCode MakeVstKeyCode(UINT virtualKey, UINT modifiers)
{
    VstKeyCode key{};
    // Letter keys have the codes of the capital letters, so adding 32 makes them lower case ('A'
    // 65 becomes 97), even while Shift is held. Other keys pass their virtual key number as the
    // character.
    key.character =
        static_cast<int32_t>(virtualKey >= 'A' && virtualKey <= 'Z' ? virtualKey + 32 : virtualKey);
    key.virt = VstVirtualKeyOf(virtualKey);
    // Bits other than the three known modifiers are dropped.
    key.modifier = static_cast<uint8_t>(modifiers & (kVstShift | kVstAlt | kVstControl));
    return key;
}

UINT CurrentVstModifiers()
{
    UINT modifiers = 0;
    // The state is negative while the key is down, because its top bit is set; the toggle bit at
    // the bottom has no effect on this test.
    if (GetKeyState(VK_SHIFT) < 0)
        modifiers |= kVstShift;
    if (GetKeyState(VK_CONTROL) < 0)
        modifiers |= kVstControl;
    if (GetKeyState(VK_MENU) < 0)
        modifiers |= kVstAlt;
    return modifiers;
}
