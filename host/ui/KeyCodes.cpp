/*
 * Translates X keyboard input into the numbers that Windows key messages carry. The key code names
 * the physical key: its evdev number is looked up among the prefixed keys first and otherwise
 * serves as the set-1 code itself. The key symbol decides the virtual key, and the physical place
 * counts only when the symbol has no entry. No state is kept between calls.
 */
#include "host/ui/KeyCodes.h"

#include <gdk/gdkkeysyms.h>

namespace {

// evdev codes whose set-1 code differs from the evdev code (the navigation cluster and the other
// keys that send the 0xE0 prefix).
struct ExtendedKey
{
    UINT evdev;
    UINT scan;
};
constexpr ExtendedKey extendedKeys[] = {
    {96, 0x1C},   // keypad Enter
    {97, 0x1D},   // right Ctrl
    {98, 0x35},   // keypad /
    {99, 0x37},   // Print Screen
    {100, 0x38},  // right Alt
    {102, 0x47},  // Home
    {103, 0x48},  // Up
    {104, 0x49},  // Page Up
    {105, 0x4B},  // Left
    {106, 0x4D},  // Right
    {107, 0x4F},  // End
    {108, 0x50},  // Down
    {109, 0x51},  // Page Down
    {110, 0x52},  // Insert
    {111, 0x53},  // Delete
    {125, 0x5B},  // left Windows
    {126, 0x5C},  // right Windows
    {127, 0x5D},  // Menu
};

// Virtual keys of the US layout by set-1 code, for keys whose symbol gives none.
UINT virtualKeyFromUsScanCode(UINT scan)
{
    switch (scan) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
        // The digits 1 to 9 lie in a row from 0x02, so 0x04 gives '1' + 2 = '3'; 0 comes after 9
        // and needs its own case.
        return '1' + (scan - 0x02);
    case 0x0B:
        return '0';
    case 0x0C:
        return VK_OEM_MINUS;
    case 0x0D:
        return VK_OEM_PLUS;
    case 0x1A:
        return VK_OEM_4;
    case 0x1B:
        return VK_OEM_6;
    case 0x27:
        return VK_OEM_1;
    case 0x28:
        return VK_OEM_7;
    case 0x29:
        return VK_OEM_3;
    case 0x2B:
        return VK_OEM_5;
    case 0x33:
        return VK_OEM_COMMA;
    case 0x34:
        return VK_OEM_PERIOD;
    case 0x35:
        return VK_OEM_2;
    case 0x56:
        return VK_OEM_102;
    default:
        break;
    }
    // Indexed by scan code minus 0x10. The zero bytes fill the non-letter keys between the rows
    // and keep later rows in place: A is at index 14 for 0x1E, Z at 28 for 0x2C.
    static const char letters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    if (scan >= 0x10 && scan < 0x10 + sizeof letters - 1 && letters[scan - 0x10] != 0)
        return static_cast<UINT>(letters[scan - 0x10]);
    return 0;
}

}  // namespace

ScanCode scanCodeFromKeycode(UINT xKeycode)
{
    // UINT is unsigned, so a code below 8 would wrap to a huge number in the subtraction.
    if (xKeycode < 8)
        return {};
    UINT evdev = xKeycode - 8;
    for (const ExtendedKey& key : extendedKeys)
        if (key.evdev == evdev)
            return {key.scan, true};
    // The main block, function keys F1 to F12 and the keypad share their codes with set 1.
    if (evdev <= 88 && evdev != 84)
        return {evdev, false};
    return {};
}

// Letters follow the active layout: the key at 0x15 that types z on a German keyboard gives 'Z',
// not the 'Y' of its US place.
UINT virtualKeyFromKeysym(UINT keysym, UINT xKeycode)
{
    if (keysym >= GDK_KEY_a && keysym <= GDK_KEY_z)
        return keysym - GDK_KEY_a + 'A';
    if (keysym >= GDK_KEY_A && keysym <= GDK_KEY_Z)
        return keysym - GDK_KEY_A + 'A';
    if (keysym >= GDK_KEY_0 && keysym <= GDK_KEY_9)
        return keysym;
    if (keysym >= GDK_KEY_F1 && keysym <= GDK_KEY_F24)
        return VK_F1 + (keysym - GDK_KEY_F1);
    if (keysym >= GDK_KEY_KP_0 && keysym <= GDK_KEY_KP_9)
        return VK_NUMPAD0 + (keysym - GDK_KEY_KP_0);
    // With Num Lock off the keypad sends navigation symbols of its own; they share the virtual
    // keys of the main cluster, and the extended flag tells the two apart.
    switch (keysym) {
    case GDK_KEY_BackSpace:
        return VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return VK_RETURN;
    case GDK_KEY_Shift_L:
        return VK_LSHIFT;
    case GDK_KEY_Shift_R:
        return VK_RSHIFT;
    case GDK_KEY_Control_L:
        return VK_LCONTROL;
    case GDK_KEY_Control_R:
        return VK_RCONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Meta_L:
        return VK_LMENU;
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_R:
    case GDK_KEY_ISO_Level3_Shift:
        return VK_RMENU;
    case GDK_KEY_Pause:
        return VK_PAUSE;
    case GDK_KEY_Caps_Lock:
        return VK_CAPITAL;
    case GDK_KEY_Escape:
        return VK_ESCAPE;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        return VK_SPACE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        return VK_NEXT;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        return VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        return VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return VK_DOWN;
    case GDK_KEY_Print:
        return VK_SNAPSHOT;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
        return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        return VK_DELETE;
    case GDK_KEY_Super_L:
        return VK_LWIN;
    case GDK_KEY_Super_R:
        return VK_RWIN;
    case GDK_KEY_Menu:
        return VK_APPS;
    case GDK_KEY_KP_Multiply:
        return VK_MULTIPLY;
    case GDK_KEY_KP_Add:
        return VK_ADD;
    case GDK_KEY_KP_Separator:
        return VK_SEPARATOR;
    case GDK_KEY_KP_Subtract:
        return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal:
        return VK_DECIMAL;
    case GDK_KEY_KP_Divide:
        return VK_DIVIDE;
    case GDK_KEY_Num_Lock:
        return VK_NUMLOCK;
    case GDK_KEY_Scroll_Lock:
        return VK_SCROLL;
    default:
        break;
    }
    // Shift+1 on a US layout arrives as an exclamation mark, which has no case above: X code 10 is
    // evdev 2, scan code 0x02, so '1'.
    ScanCode scan = scanCodeFromKeycode(xKeycode);
    // Without this check a keypad / with an unlisted symbol would pass for the main / key, since
    // both have code 0x35.
    return scan.extended ? 0 : virtualKeyFromUsScanCode(scan.code);
}

LPARAM keyMessageLParam(ScanCode scan, bool altDown, bool wasDown, bool release)
{
    // Releasing the right Ctrl key without Alt gives 1 | 0x1D0000 | 1<<24 | 1<<30 | 1<<31 =
    // 0xC11D0001.
    DWORD value = 1u | (scan.code & 0xFF) << 16;
    if (scan.extended)
        value |= 1u << 24;
    if (altDown)
        value |= 1u << 29;
    if (wasDown || release)
        value |= 1u << 30;
    if (release)
        value |= 1u << 31;
    return static_cast<LPARAM>(value);
}
