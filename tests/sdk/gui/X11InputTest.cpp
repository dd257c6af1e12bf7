// The translation of X11 input into toolkit events, and of the host's keys, with no server.
#include "sdk/gui/vst3/VSTGUIEditor.h"
#include "sdk/gui/x11/X11Input.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

using namespace vgui;
using namespace vgui::X11;

// Keysyms that name an action or keypad key map to a virtual key, while letters, digits and
// accented characters give None, since the character itself identifies them. Space and equals are
// the exceptions here: they are printable and still have a virtual key. F13 also gives None, as
// the mapping of function keys is expected to stop at F12.
TEST(X11Input, KeysymsBecomeVirtualKeysOrStayCharacters)
{
    // Several keysyms may share one virtual key. XKB reports Shift+Tab as ISO_Left_Tab, so without
    // that row backward tabbing would not be seen as Tab. Keypad Delete folds into Delete, but
    // keypad Enter stays distinct from Return.
    const struct
    {
        uint32_t keysym;
        VirtualKey key;
    } cases[] = {
        {XKB_KEY_BackSpace, VirtualKey::Back},
        {XKB_KEY_Tab, VirtualKey::Tab},
        {XKB_KEY_ISO_Left_Tab, VirtualKey::Tab},
        {XKB_KEY_Return, VirtualKey::Return},
        {XKB_KEY_KP_Enter, VirtualKey::Enter},
        {XKB_KEY_Escape, VirtualKey::Escape},
        {XKB_KEY_space, VirtualKey::Space},
        {XKB_KEY_End, VirtualKey::End},
        {XKB_KEY_Home, VirtualKey::Home},
        {XKB_KEY_Left, VirtualKey::Left},
        {XKB_KEY_Up, VirtualKey::Up},
        {XKB_KEY_Right, VirtualKey::Right},
        {XKB_KEY_Down, VirtualKey::Down},
        {XKB_KEY_Page_Up, VirtualKey::PageUp},
        {XKB_KEY_Page_Down, VirtualKey::PageDown},
        {XKB_KEY_Delete, VirtualKey::Delete},
        {XKB_KEY_KP_Delete, VirtualKey::Delete},
        {XKB_KEY_Insert, VirtualKey::Insert},
        {XKB_KEY_KP_0, VirtualKey::NumPad0},
        {XKB_KEY_KP_9, VirtualKey::NumPad9},
        {XKB_KEY_KP_Multiply, VirtualKey::Multiply},
        {XKB_KEY_KP_Add, VirtualKey::Add},
        {XKB_KEY_KP_Subtract, VirtualKey::Subtract},
        {XKB_KEY_KP_Decimal, VirtualKey::Decimal},
        {XKB_KEY_KP_Divide, VirtualKey::Divide},
        {XKB_KEY_F1, VirtualKey::F1},
        {XKB_KEY_F12, VirtualKey::F12},
        {XKB_KEY_Shift_L, VirtualKey::ShiftModifier},
        {XKB_KEY_Control_R, VirtualKey::ControlModifier},
        {XKB_KEY_Alt_L, VirtualKey::AltModifier},
        {XKB_KEY_equal, VirtualKey::Equals},
        {XKB_KEY_a, VirtualKey::None},
        {XKB_KEY_A, VirtualKey::None},
        {XKB_KEY_1, VirtualKey::None},
        {XKB_KEY_udiaeresis, VirtualKey::None},
        {XKB_KEY_F13, VirtualKey::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(virtualKeyFromKeysym(c.keysym), c.key) << std::hex << c.keysym;
    // The modifier test is a separate function and accepts keysyms from either side of the
    // keyboard. Super counts as a modifier here, although the table above has no row for it.
    EXPECT_TRUE(isModifierKeysym(XKB_KEY_Super_L));
    EXPECT_TRUE(isModifierKeysym(XKB_KEY_Shift_R));
    EXPECT_FALSE(isModifierKeysym(XKB_KEY_a));
}

TEST(X11Input, StateFieldGivesModifiersAndButtons)
{
    // Core state bits: Shift 1, Lock 2, Control 4, Mod1 8, Mod2 16 (Num Lock), Mod4 64,
    // Button1-3 256/512/1024.
    const struct
    {
        // One X11 state word packs modifiers and buttons together, so each row feeds the same
        // number to three functions and each must ignore the bits it doesn't report.
        uint16_t state;
        Modifiers mods;
        uint32_t buttons;
        // The classic form merges both halves into one integer: 1024 | 1 gives Shift as modifier,
        // Right as button, and kRButton | kShift here. Super appears in it as kApple.
        int32_t classic;
    } cases[] = {
        {0, {}, 0, 0},
        {1, ModifierKey::Shift, 0, kShift},
        {4, ModifierKey::Control, 0, kControl},
        {8, ModifierKey::Alt, 0, kAlt},
        {64, ModifierKey::Super, 0, kApple},
        {2 | 16, {}, 0, 0},  // Caps Lock and Num Lock are no modifiers
        {1 | 4 | 8 | 64,
         {ModifierKey::Shift, ModifierKey::Control, ModifierKey::Alt, ModifierKey::Super},
         0,
         kShift | kControl | kAlt | kApple},
        {256, {}, static_cast<uint32_t>(MouseButton::Left), kLButton},
        {512, {}, static_cast<uint32_t>(MouseButton::Middle), kMButton},
        {1024 | 1, ModifierKey::Shift, static_cast<uint32_t>(MouseButton::Right), kRButton | kShift},
        {256 | 1024,
         {},
         static_cast<uint32_t>(MouseButton::Left) | static_cast<uint32_t>(MouseButton::Right),
         kLButton | kRButton},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modifiersFromState(c.state), c.mods) << c.state;
        EXPECT_EQ(buttonsFromState(c.state).raw(), c.buttons) << c.state;
        EXPECT_EQ(static_cast<int32_t>(buttonStateFromState(c.state)), c.classic) << c.state;
    }
}

TEST(X11Input, ButtonNumbersGiveButtonsOrWheelSteps)
{
    // X11 reports wheel steps as presses of buttons 4 to 7, so the extra mouse buttons begin at 8,
    // which becomes Fourth.
    EXPECT_EQ(buttonFromDetail(1), MouseButton::Left);
    EXPECT_EQ(buttonFromDetail(2), MouseButton::Middle);
    EXPECT_EQ(buttonFromDetail(3), MouseButton::Right);
    EXPECT_EQ(buttonFromDetail(8), MouseButton::Fourth);
    EXPECT_EQ(buttonFromDetail(9), MouseButton::Fifth);
    // None covers both the wheel numbers and 10, a number past the last known button.
    for (uint8_t wheel : {4, 5, 6, 7, 10}) {
        EXPECT_EQ(buttonFromDetail(wheel), MouseButton::None) << int(wheel);
    }
    // Button 4 is a step of +1 in y and button 6 a step of +1 in x; 5 and 7 are their opposites.
    EXPECT_EQ(wheelDeltaFromDetail(4), CPoint(0., 1.));
    EXPECT_EQ(wheelDeltaFromDetail(5), CPoint(0., -1.));
    EXPECT_EQ(wheelDeltaFromDetail(6), CPoint(1., 0.));
    EXPECT_EQ(wheelDeltaFromDetail(7), CPoint(-1., 0.));
    // A real button yields an empty result rather than a zero delta, so callers can tell a click
    // from a wheel step.
    EXPECT_FALSE(wheelDeltaFromDetail(1));
}

TEST(X11Input, ClickCounterCountsQuickPressesInPlace)
{
    // The counter remembers the previous press, so these calls form one sequence and their order
    // matters: inserting or moving one changes the counts after it.
    ClickCounter clicks;
    EXPECT_EQ(clicks.press(MouseButton::Left, {10., 10.}, 1000), 1u);
    // Small movement is tolerated: this press lies 2 across and 1 down from the first, 200 ms
    // later, and still counts as the second.
    EXPECT_EQ(clicks.press(MouseButton::Left, {12., 11.}, 1200), 2u);
    EXPECT_EQ(clicks.press(MouseButton::Left, {12., 11.}, 1400), 3u);
    // Too late, too far, another button: a new sequence.
    EXPECT_EQ(clicks.press(MouseButton::Left, {12., 11.}, 1400 + ClickCounter::kDoubleClickMs + 1), 1u);
    // A jump of 18 in x is enough to restart the count.
    EXPECT_EQ(clicks.press(MouseButton::Left, {30., 11.}, 2000), 1u);
    // Place and timing would still match here, so the change of button alone resets the count. The
    // press that resets also opens the new sequence, which is why the next one gives 2.
    EXPECT_EQ(clicks.press(MouseButton::Right, {30., 11.}, 2100), 1u);
    EXPECT_EQ(clicks.press(MouseButton::Right, {30., 11.}, 2200), 2u);
    // A clock that went backwards starts over.
    EXPECT_EQ(clicks.press(MouseButton::Right, {30., 11.}, 100), 1u);
}

TEST(X11Input, HostKeysBecomeKeyboardEvents)
{
    const struct
    {
        vst3::char16 key;
        vst3::int16 keyCode;
        // Host modifiers don't map by name: kCommandKey becomes Control and kControlKey becomes
        // Super. Swapping them would break every Control shortcut sent by the host.
        vst3::int16 modifiers;
        // Key code and character are translated independently: u'=' with code 57 fills both
        // fields, u'a' with code 0 only the character, and code 4 only the virtual key.
        VirtualKey virt;
        char32_t character;
        Modifiers mods;
    } cases[] = {
        {u'a', 0, 0, VirtualKey::None, U'a', {}},
        {u'A', 0, vst3::kShiftKey, VirtualKey::None, U'A', ModifierKey::Shift},
        {0, 4, 0, VirtualKey::Return, 0, {}},
        {0, 6, vst3::kCommandKey, VirtualKey::Escape, 0, ModifierKey::Control},
        {0, 22, vst3::kAlternateKey, VirtualKey::Delete, 0, ModifierKey::Alt},
        {0, 40, vst3::kControlKey, VirtualKey::F1, 0, ModifierKey::Super},
        {u'=', 57, 0, VirtualKey::Equals, U'=', {}},
        {0, 77, 0, VirtualKey::None, 0, {}},  // a code beyond the toolkit's keys
        {0, -3, 0, VirtualKey::None, 0, {}},
    };
    for (const auto& c : cases) {
        // The event type is passed through from the caller. Codes outside the known range,
        // including negative ones such as -3, must give None instead of being cast to a virtual
        // key.
        auto event = keyboardEventFromHost(EventType::KeyUp, c.key, c.keyCode, c.modifiers);
        EXPECT_EQ(event.type, EventType::KeyUp);
        EXPECT_EQ(event.virt, c.virt) << c.keyCode;
        EXPECT_EQ(event.character, c.character) << c.keyCode;
        EXPECT_EQ(event.modifiers, c.mods) << c.keyCode;
    }
}
