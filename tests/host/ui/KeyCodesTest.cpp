/*
 * Checks the tables and arithmetic that turn X keyboard input and dialog units into their Windows
 * counterparts. Key codes become scan codes, key symbols become virtual keys, and both kinds of
 * detail meet in the bits of a key message's parameter. The last test covers the scaling and
 * rounding of dialog coordinates. No window or display is needed.
 */
#include "host/ui/DialogUnits.h"
#include "host/ui/KeyCodes.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace {

// X key codes of a standard evdev keyboard.
constexpr UINT xQ = 24, xZ = 52, xUp = 111, xDelete = 119, xF5 = 71, xA = 38, xOne = 10, xSemicolon = 47;
// X key codes are the evdev codes plus 8, so keypad Enter, evdev 96, is 104 here.
constexpr UINT xKeypadEnter = 104, xRightCtrl = 105;

TEST(KeyCodes, ScanCodesOfTheMainBlockAndTheNavigationCluster)
{
    struct Case
    {
        UINT keycode;
        UINT scan;
        // Tells apart keys that share a scan code: keypad Enter has the main Enter's 0x1C and
        // differs in this flag alone.
        bool extended;
    };
    const Case cases[] = {
        {xQ, 0x10, false},
        {xZ, 0x2C, false},
        {xUp, 0x48, true},
        {xDelete, 0x53, true},
        {xF5, 0x3F, false},
        {xKeypadEnter, 0x1C, true},
        {xRightCtrl, 0x1D, true},
        {9, 0x01, false},  // Escape
        {0, 0, false},
        {200, 0, false},
    };
    for (const Case& c : cases) {
        ScanCode scan = scanCodeFromKeycode(c.keycode);
        EXPECT_EQ(scan.code, c.scan) << c.keycode;
        EXPECT_EQ(scan.extended, c.extended) << c.keycode;
    }
}

TEST(KeyCodes, VirtualKeysFromSymbolsWithTheUsPlaceAsFallback)
{
    struct Case
    {
        UINT keysym;
        UINT keycode;
        UINT virtualKey;
    };
    // A symbol with no virtual key of its own falls back to the key's place, and when the place is
    // unknown too, as in the last row, the result is 0.
    const Case cases[] = {
        {GDK_KEY_F5, xF5, VK_F5},
        {GDK_KEY_a, xA, 'A'},
        {GDK_KEY_A, xA, 'A'},
        {GDK_KEY_q, xQ, 'Q'},
        {GDK_KEY_Up, xUp, VK_UP},
        {GDK_KEY_Delete, xDelete, VK_DELETE},
        {GDK_KEY_exclam, xOne, '1'},                 // Shift+1 is still the key '1'
        {GDK_KEY_odiaeresis, xSemicolon, VK_OEM_1},  // a German layout's key at ';'
        {GDK_KEY_KP_3, 89, VK_NUMPAD0 + 3},
        {GDK_KEY_Shift_R, 62, VK_RSHIFT},
        {0x12345, 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualKeyFromKeysym(c.keysym, c.keycode), c.virtualKey) << std::hex << c.keysym;
}

TEST(KeyCodes, KeyMessageParameterBits)
{
    EXPECT_EQ(keyMessageLParam({0x10, false}, false, false, false), 0x00100001);
    // The low word is the repeat count 1 and the scan code starts at bit 16: 0x480000, plus
    // 0x01000000 for extended and 0x40000000 for the middle flag, makes 0x41480001.
    EXPECT_EQ(keyMessageLParam({0x48, true}, false, true, false), 0x41480001);
    EXPECT_EQ(keyMessageLParam({0x1E, false}, true, true, true), static_cast<LPARAM>(0xE01E0001u));
}

TEST(DialogUnits, ConversionRoundsLikeTheWindowsHelper)
{
    DialogBaseUnits base{6, 13};
    // Across it is x * 6 / 4 and down y * 13 / 8, rounded to nearest: 7 gives 10.5 and so 11
    // across, 11.375 and so 11 down.
    EXPECT_EQ(dialogUnitsToPixels({7, 7, 57, 21}, base), CRect(11, 11, 86, 34));
    EXPECT_EQ(dialogUnitsToPixels({0, 0, 186, 95}, base), CRect(0, 0, 279, 154));
    EXPECT_EQ(dialogUnitsToPixels({-2, -3, 1, 1}, base), CRect(-3, -5, 2, 2));
    EXPECT_EQ(MulDiv(5, 3, 2), 8);
    // Halves round away from zero, so -7.5 becomes -8.
    EXPECT_EQ(MulDiv(-5, 3, 2), -8);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    // "A".."Z" "a".."z" 312 pixels wide: 6 pixels per character.
    EXPECT_EQ(dialogBaseUnitsOf(312, 13).x, 6);
    // 338 / 52 = 6.5 rounds up to 7.
    EXPECT_EQ(dialogBaseUnitsOf(338, 16).x, 7);
}

}  // namespace
