/*
 * Feeds mouse, computer key and MIDI input straight to the keyboard control and compares what it
 * sends with exact lists of MIDI triples. The messages collect in the fixture's frame; taking them
 * also empties the list, so each check sees only what came since the last one, and setup steps
 * that send something are followed by a take whose result is dropped. Other tests read the
 * control's state instead: held notes, wheel values, key rectangles and limits.
 */
#include "KeyboardFixture.h"

#include "host/midi/KbdSettings.h"

#include <cstring>

namespace {

using keyboardtest::KeyboardTest;
using keyboardtest::Midi;
using Messages = std::vector<Midi>;

// Scan codes stand for key positions and not for letters, so these tests do not depend on the
// keyboard layout in use.
constexpr UINT kScanZ = 0x2C, kScanX = 0x2D, kScanQ = 0x10, kScanLeftShift = 0x2A, kScanUp = 0x48,
               kScanDown = 0x50, kScanInsert = 0x52, kScanHome = 0x47;

// Runs once for a white key (60) and once for a black one (61), as the two end at different
// depths.
TEST_F(KeyboardTest, ClickVelocityRunsFromSoftAtTheFarEndToFullAtTheFront)
{
    for (int note : {60, 61}) {
        const CRect upper = keyboard.keyUpperRect(note);
        const int bottom =
            keyboard.isWhiteKey(note) ? keyboard.keyLowerRect(note).bottom : keyboard.blackLength();
        const int h = bottom - upper.top;
        const int x = (upper.left + upper.right) / 2;
        // The division is integral: a key 60 pixels long gives 127 / 60 = 2 at the far end, one of
        // 200 pixels gives 0. The minimum of 1 matters because a note on with velocity 0 means
        // note off.
        EXPECT_EQ(keyboard.VelocityFromPoint(note, {x, upper.top}), std::max(1, 127 / h)) << note;
        EXPECT_EQ(keyboard.VelocityFromPoint(note, {x, bottom - 1}), 127) << note;
        mouse(WM_LBUTTONDOWN, {x, upper.top});
        mouse(WM_LBUTTONUP, {x, upper.top});
        // The release velocity is 64 whatever the strength of the click.
        EXPECT_EQ(frame.take(), (Messages{{0x90, note, std::max(1, 127 / h)}, {0x80, note, 64}})) << note;
    }
}

// Pressure is the velocity at the current point minus the velocity at the starting point. It goes
// out twice, as key pressure (0xA0) with the note and as channel pressure (0xD0) with the value in
// the first data byte.
TEST_F(KeyboardTest, PressingDeeperSendsPressureFromOneAndOneZeroOnTheWayBack)
{
    keyboard.SetSendChannelPressure(TRUE);
    const CPoint start = pointOn(60, 20);
    const int v0 = keyboard.VelocityFromPoint(60, start);
    mouse(WM_LBUTTONDOWN, start);
    ASSERT_EQ(frame.take(), (Messages{{0x90, 60, v0}}));
    // One row deeper at a time until the pressure has risen, then back above the start.
    int y = start.y;
    // Rows that do not change the velocity must send nothing, or the list checked below would hold
    // more than one pair. The increment in the call makes the condition test the row just moved
    // to.
    while (keyboard.VelocityFromPoint(60, {start.x, y}) == v0)
        mouse(WM_MOUSEMOVE, {start.x, ++y});
    // The rise is computed because on a short key one row can be worth more than 1.
    const int d = keyboard.VelocityFromPoint(60, {start.x, y}) - v0;
    EXPECT_EQ(frame.take(), (Messages{{0xA0, 60, d}, {0xD0, d, 0}}));
    EXPECT_GE(d, 1);
    // Back at the start the difference is 0, and this zero is sent so that the receiver does not
    // keep the last pressure.
    mouse(WM_MOUSEMOVE, {start.x, start.y});
    EXPECT_EQ(frame.take(), (Messages{{0xA0, 60, 0}, {0xD0, 0, 0}}));
    mouse(WM_MOUSEMOVE, {start.x, start.y - 3});  // above the start: rebased, nothing sent
    mouse(WM_MOUSEMOVE, {start.x, start.y - 3});
    EXPECT_EQ(frame.take(), Messages{});
    mouse(WM_LBUTTONUP, {start.x, start.y - 3});
    EXPECT_EQ(frame.take(), (Messages{{0x80, 60, 64}}));
}

// Both points lie at the same depth of white keys, so one velocity serves for both notes.
TEST_F(KeyboardTest, DraggingAcrossKeysEndsTheOldNoteBeforeTheNewOne)
{
    mouse(WM_LBUTTONDOWN, pointOn(60, 60));
    mouse(WM_MOUSEMOVE, pointOn(62, 60));
    mouse(WM_LBUTTONUP, pointOn(62, 60));
    const int v = keyboard.VelocityFromPoint(62, pointOn(62, 60));
    EXPECT_EQ(frame.take(), (Messages{{0x90, 60, v}, {0x80, 60, 64}, {0x90, 62, v}, {0x80, 62, 64}}));
}

// The right button toggles: the first press starts the note, its release sends nothing, and the
// second press ends the note.
TEST_F(KeyboardTest, RightClickLatchesANoteUntilRightClickedAgain)
{
    const CPoint at = pointOn(64, 60);
    const int v = keyboard.VelocityFromPoint(64, at);
    mouse(WM_RBUTTONDOWN, at);
    mouse(WM_RBUTTONUP, at);
    EXPECT_EQ(frame.take(), (Messages{{0x90, 64, v}}));
    EXPECT_EQ(keyboard.heldValue(64), v);
    mouse(WM_RBUTTONDOWN, at);
    mouse(WM_RBUTTONUP, at);
    EXPECT_EQ(frame.take(), (Messages{{0x80, 64, 64}}));
}

TEST_F(KeyboardTest, ComputerKeysPlayTheirRowsWithShiftAndRowChanges)
{
    keyboard.SetVelocity(100);
    key(kScanZ, true);
    // The key is already down, so this second press must not start the note again.
    key(kScanZ, true);  // auto-repeat
    key(kScanZ, false);
    key(kScanQ, true);
    key(kScanQ, false);
    EXPECT_EQ(frame.take(), (Messages{{0x90, 48, 100}, {0x80, 48, 64}, {0x90, 60, 100}, {0x80, 60, 64}}));

    // Left Shift plays two octaves down; a note started under Shift ends when its key comes up.
    key(kScanLeftShift, true);
    // X plays 50, and 50 - 24 = 26 under Shift. The release must end the note that was started:
    // worked out anew without Shift it would be 50, and 26 would go on sounding.
    key(kScanX, true);
    key(kScanLeftShift, false);
    key(kScanX, false);
    EXPECT_EQ(frame.take(), (Messages{{0x90, 26, 100}, {0x80, 26, 64}}));

    // With the row's base at 0, Z under Shift would be note -24. Such a key plays nothing, and its
    // release sends nothing either.
    keyboard.SetRowBaseNote(0, 0);
    key(kScanLeftShift, true);
    key(kScanZ, true);
    key(kScanZ, false);
    key(kScanLeftShift, false);
    EXPECT_EQ(frame.take(), Messages{});

    struct RowCase
    {
        int base;
        UINT scan;
        int expected;
    };
    // A row moves by an octave or not at all: 108 goes to 120 and 12 to 0, but 120 would become
    // 132 and 11 would become -1, so these two stay.
    for (const RowCase& c :
         {RowCase{120, kScanUp, 120}, {108, kScanUp, 120}, {11, kScanDown, 11}, {12, kScanDown, 0}}) {
        keyboard.SetRowBaseNote(0, c.base);
        key(c.scan, true);
        key(c.scan, false);
        EXPECT_EQ(keyboard.rowBaseNote(0), c.expected) << c.base;
    }
    // The 34 note keys and 12 control keys are the keyboard's; every other key is not.
    int handled = 0;
    // Every code is pressed and released, and both calls must agree on whether the key belongs to
    // the keyboard. Each claimed key adds one, 34 + 12 = 46.
    for (UINT scan = 0; scan < 256; ++scan) {
        const bool down = keyboard.HandleKey(scan, true);
        EXPECT_EQ(keyboard.HandleKey(scan, false), down) << scan;
        handled += down;
    }
    EXPECT_EQ(handled, 46);
}

// When the sounding key comes up while others are held, the mode picks which held note takes over.
// The new note on is sent before the old note off, so the sound has no gap.
TEST_F(KeyboardTest, MonophonicModesHandTheNoteOverBeforeItsRelease)
{
    constexpr UINT kScanC = 0x2E, kScanV = 0x2F;
    // Held in the order Z (48), V (53), X (50), then C (52) pressed and released.
    struct Case
    {
        int mode;
        Messages releaseOfC;
    };
    // With C released, 48, 53 and 50 remain held in that order: the last is 50, the lowest 48, the
    // highest 53. Mode 0 goes back to none of them.
    const Case cases[] = {
        {3, {{0x90, 50, 64}, {0x80, 52, 64}}},  // last
        {1, {{0x90, 48, 64}, {0x80, 52, 64}}},  // lowest
        {2, {{0x90, 53, 64}, {0x80, 52, 64}}},  // highest
        {0, {{0x80, 52, 64}}},                  // none
    };
    keyboard.SetVelocity(64);
    for (const Case& c : cases) {
        keyboard.SetPolyphony(FALSE, c.mode);
        for (UINT scan : {kScanZ, kScanV, kScanX, kScanC})
            key(scan, true);
        // What the four presses sent is dropped, leaving only the effect of C's release.
        frame.take();
        key(kScanC, false);
        EXPECT_EQ(frame.take(), c.releaseOfC) << c.mode;
        for (UINT scan : {kScanX, kScanV, kScanZ})
            key(scan, false);
        frame.take();
        // A note left held would also take part in the next mode's choice, so each case must end
        // with none.
        for (int note = 0; note < 128; ++note)
            ASSERT_EQ(keyboard.heldValue(note), 0) << c.mode << " " << note;
    }
    // The plainest case: hold Z, then X, release X.
    keyboard.SetPolyphony(FALSE, 3);
    key(kScanZ, true);
    key(kScanX, true);
    // On a press the order is the other way round: the old note ends before the new one starts.
    EXPECT_EQ(frame.take(), (Messages{{0x90, 48, 64}, {0x80, 48, 64}, {0x90, 50, 64}}));
    key(kScanX, false);
    EXPECT_EQ(frame.take(), (Messages{{0x90, 48, 64}, {0x80, 50, 64}}));
    key(kScanZ, false);
    EXPECT_EQ(frame.take(), (Messages{{0x80, 48, 64}}));
}

TEST_F(KeyboardTest, PitchWheelReturnsToItsCentreOnRelease)
{
    // The channel counts from 0 and goes into the low four bits of the status: 0xE0 becomes 0xE3
    // and 0xB0 becomes 0xB3.
    keyboard.SetChannel(3);
    keyboard.SetWheelCount(2);
    ASSERT_EQ(keyboard.wheelCount(), 2);
    const CRect well = keyboard.wheel(0).well;
    // A wheel value has 14 bits and is sent low 7 bits first, so the top, 16383, is {127, 127}.
    // The centre, 8192 = 64 * 128, is {0, 64}.
    mouse(WM_LBUTTONDOWN, {well.left + 1, well.top});
    EXPECT_EQ(frame.take(), (Messages{{0xE3, 127, 127}}));  // the top of an upward wheel: 16383
    mouse(WM_MOUSEMOVE, {well.left + 1, well.bottom});
    EXPECT_EQ(frame.take(), (Messages{{0xE3, 0, 0}}));
    mouse(WM_LBUTTONUP, {well.left + 1, well.bottom});
    EXPECT_EQ(frame.take(), (Messages{{0xE3, 0, 64}}));
    // The modulation wheel stays where it was let go.
    const CRect modulation = keyboard.wheel(1).well;
    const CPoint middle = modulation.CenterPoint();
    // The middle of the well need not fall on exactly half the range in whole pixels, hence the
    // tolerance of 2. A single message means that letting go sent nothing.
    mouse(WM_LBUTTONDOWN, middle);
    mouse(WM_LBUTTONUP, middle);
    const Messages sent = frame.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 0xB3);
    EXPECT_EQ(sent[0][1], 1);
    EXPECT_NEAR(sent[0][2], 64, 2);
}

TEST_F(KeyboardTest, ControlKeysStepAndReturnTheirWheels)
{
    keyboard.SetWheelCount(3);
    keyboard.SetVelocity(100);
    // Drops anything the setup calls have sent.
    frame.take();
    key(kScanInsert, true);
    key(kScanInsert, false);
    key(kScanHome, true);
    key(kScanHome, false);
    key(0x49, true);  // Page Up: velocity wheel one step up
    key(0x49, false);
    // Pitch bend 8192 + 630 = 8822 and back to its centre; modulation 963 stays (no return mode).
    EXPECT_EQ(frame.take(), (Messages{{0xE0, 8822 & 127, 8822 >> 7}, {0xE0, 0, 64}, {0xB0, 1, 963 >> 7}}));
    // The wheel counts in 128ths of a velocity: 12800 + 127 = 12927, and 12927 / 128 is still 100.
    // One step alone therefore does not change the velocity.
    EXPECT_EQ(keyboard.velocity(), (100 * 128 + 127) / 128);
}

// Plays a sequence of messages into the keyboard and compares one key and three wheels after each.
// Every row holds the full state expected so far, so the rows depend on their order.
TEST_F(KeyboardTest, IncomingMidiOnTheKeyboardsChannelIsMirroredWithoutSending)
{
    keyboard.SetChannel(2);
    keyboard.SetWheelCount(3);
    keyboard.SetWheelType(2, CMidiKeyWnd::kRpnWheel, 255);
    // The parameter number is split into 7-bit halves, 258 = 2 * 128 + 2, and not into the bytes 1
    // and 2 that the hexadecimal form suggests.
    keyboard.SetWheelValues(2, 0x0102, FALSE);  // RPN 258: MSB 2, LSB 2
    keyboard.SetWheelType(1, 7, 39);
    frame.take();
    struct Step
    {
        DWORD message;
        int note60;
        int pitch, volume, rpn;
    };
    // Packs a message with the status in the lowest byte and the two data bytes above it.
    auto msg = [](int status, int d1, int d2) { return static_cast<DWORD>(status | d1 << 8 | d2 << 16); };
    const Step steps[] = {
        {msg(0x91, 60, 90), 0, 8192, 0, 6144},           // another channel
        {msg(0x92, 60, 90), 90, 8192, 0, 6144},          // note on
        {msg(0xA2, 60, 30), 30, 8192, 0, 6144},          // aftertouch
        {msg(0x92, 60, 0), 0, 8192, 0, 6144},            // note on 0 = off
        {msg(0xE2, 5, 3), 0, 3 << 7 | 5, 0, 6144},       // pitch bend
        {msg(0xE1, 0, 0), 0, 3 << 7 | 5, 0, 6144},       // another channel
        {msg(0xB2, 7, 100), 0, 389, 100 << 7, 6144},     // volume MSB
        {msg(0xB2, 39, 9), 0, 389, 100 << 7 | 9, 6144},  // its LSB controller
        {msg(0xB2, 101, 2), 0, 389, 12809, 6144},        // RPN MSB
        {msg(0xB2, 100, 3), 0, 389, 12809, 6144},        // RPN LSB: another parameter
        {msg(0xB2, 6, 40), 0, 389, 12809, 6144},         // data entry for 2/3: not this wheel
        {msg(0xB2, 100, 2), 0, 389, 12809, 6144},        // RPN 2/2 = 0x102
        {msg(0xB2, 6, 40), 0, 389, 12809, 40 << 7},      // data entry MSB
        {msg(0xB2, 38, 5), 0, 389, 12809, 40 << 7 | 5}   // data entry LSB
    };
    // The RPN messages only select a parameter; data entry then acts on the one selected. That is
    // why 40 is ignored while 2/3 is selected and gives 40 * 128 = 5120 once 2/2 is; the LSB then
    // makes it 5125.
    for (const Step& step : steps) {
        keyboard.ShowMidiMessage(step.message);
        const std::string where = std::to_string(&step - steps);
        EXPECT_EQ(keyboard.heldValue(60), step.note60) << where;
        EXPECT_EQ(keyboard.wheel(0).value, step.pitch) << where;
        EXPECT_EQ(keyboard.wheel(1).value, step.volume) << where;
        EXPECT_EQ(keyboard.wheel(2).value, step.rpn) << where;
    }
    // Mirrored MIDI must not be sent on, or a keyboard wired to its own source would feed back.
    EXPECT_EQ(frame.take(), Messages{});
}

// Compares the hit test with a plain search through all key rectangles, over several ranges and
// wheel counts.
TEST_F(KeyboardTest, KeysTileTheWidthAndTheHitTestFindsTheKeyUnderEveryPoint)
{
    struct Layout
    {
        int count, first, wheels;
        DWORD style;
    };
    // The ranges cover special ends: 14 keys from 60 end on the black key 73, and 2 keys from 126
    // start on a black key and end at the highest note, 127.
    for (const Layout& layout : {Layout{36, 48, 0, 0},
                                 {25, 0, 1, CMidiKeyWnd::kOctaveIndicatorStyle},
                                 {13, 60, 2, 0},
                                 {14, 60, 0, 0},
                                 {2, 126, 3, 0},
                                 {88, 21, 0, 0}}) {
        // The style is removed before the layout's own is added, so nothing carries over from the
        // layout before.
        keyboard.ModifyStyle(CMidiKeyWnd::kOctaveIndicatorStyle, layout.style);
        keyboard.SetWheelCount(layout.wheels);
        keyboard.SetKeyRange(layout.count, layout.first);
        const int last = layout.first + layout.count - 1;
        const std::string name = std::to_string(layout.count) + " from " + std::to_string(layout.first);
        // The last key, black or white, fits inside the window.
        EXPECT_LE(keyboard.keyUpperRect(last).right, kWidth) << name;
        EXPECT_GE(keyboard.keyUpperRect(last).right, kWidth - 2) << name;
        // Every column is tested, since keys border on each other sideways; every third row is
        // enough and saves time.
        for (int y = 0; y < kHeight; y += 3)
            for (int x = 0; x < kWidth; ++x) {
                // Stays -1 for points outside the keys, such as those over the wheels, and the hit
                // test must say the same.
                int expected = -1;
                for (int note = layout.first; note <= last; ++note)
                    if (keyboard.keyUpperRect(note).PtInRect({x, y}) ||
                        (keyboard.isWhiteKey(note) && keyboard.keyLowerRect(note).PtInRect({x, y}))) {
                        // A white key's upper rectangle leaves room for its black neighbours, so
                        // no point may belong to two keys.
                        ASSERT_EQ(expected, -1) << name << ": keys overlap at " << x << "," << y;
                        expected = note;
                    }
                ASSERT_EQ(keyboard.KeyFromPoint({x, y}), expected) << name << " at " << x << "," << y;
            }
    }
}

TEST_F(KeyboardTest, OutOfRangeArgumentsAreClampedAndNeverCrash)
{
    struct Range
    {
        int count, first, expectedCount, expectedFirst;
    };
    // At least two keys remain, and they must end by note 127: from 36 there is room for 128 - 36
    // = 92, and a first key of 200 drops to 126.
    for (const Range& r :
         {Range{0, 60, 2, 60}, {200, 36, 92, 36}, {10, 200, 2, 126}, {1, 61, 2, 61}, {-5, -5, 2, 0}}) {
        keyboard.SetKeyRange(r.count, r.first);
        EXPECT_EQ(keyboard.keyCount(), r.expectedCount) << r.count << " " << r.first;
        EXPECT_EQ(keyboard.firstKey(), r.expectedFirst) << r.count << " " << r.first;
        EXPECT_GE(keyboard.whiteCount(), 1);
    }
    keyboard.SetKeyRange(36, 48);
    keyboard.SetChannel(40);
    EXPECT_EQ(keyboard.channel(), 15);
    keyboard.SetChannel(0);
    keyboard.SetVelocity(300);
    EXPECT_EQ(keyboard.velocity(), 127);
    keyboard.SetWheelCount(9);
    EXPECT_EQ(keyboard.wheelCount(), 3);
    frame.take();
    // Kinds that are neither controllers nor the special wheels send nothing.
    for (int kind : {128, 200, 252, 255, -1}) {
        keyboard.SetWheelType(1, kind, 255);
        keyboard.SetWheelPosition(1, 20000);
        keyboard.SetWheelPosition(1, -3);
        EXPECT_EQ(frame.take(), Messages{}) << kind;
    }
    keyboard.SetWheelPosition(7, 100);  // beyond the wheel count
    keyboard.SetWheelText(1, std::string(30, 'W') + std::string(100, 'x'));
    // 30 + 100 = 130 characters are cut to 80.
    EXPECT_EQ(keyboard.wheel(1).label.size(), 80u);
    keyboard.PressKey(60, 0);  // velocity 0 would be a note off
    EXPECT_EQ(frame.take(), (Messages{{0x90, 60, 1}}));
    keyboard.ReleaseKey(60);
    // Neither 128 nor -1 is a MIDI note, so the list below holds only the release of 60.
    keyboard.PressKey(128, 100);
    keyboard.ReleaseKey(-1);
    EXPECT_EQ(frame.take(), (Messages{{0x80, 60, 64}}));
}

// Applies the default record first, then changes the same record step by step, so each later check
// builds on the settings made before it.
TEST_F(KeyboardTest, SettingsRecordIsApplied)
{
    SKbdSettings settings;
    keyboard.ApplySettings(settings);
    EXPECT_EQ(keyboard.keyCount(), 61);
    EXPECT_EQ(keyboard.firstKey(), 36);
    EXPECT_EQ(keyboard.velocity(), 100);
    ASSERT_EQ(keyboard.wheelCount(), 2);
    EXPECT_EQ(keyboard.wheel(0).kind, CMidiKeyWnd::kPitchBendWheel);
    EXPECT_EQ(keyboard.wheel(0).value, 8192);
    EXPECT_EQ(keyboard.wheel(0).flags, 0xC0u);
    EXPECT_EQ(keyboard.wheel(1).kind, 1);
    EXPECT_EQ(keyboard.wheel(1).value, 0);
    EXPECT_EQ(keyboard.wheel(1).label, "");
    EXPECT_EQ(keyboard.wheelHeight(), 98);
    EXPECT_TRUE(keyboard.polyphonic());
    EXPECT_EQ(keyboard.whiteColor(), 0xFFFFFFu);
    EXPECT_EQ(keyboard.wheelBackground(), static_cast<COLORREF>(-1));
    EXPECT_EQ(keyboard.GetStyle() & (CMidiKeyWnd::kOctaveIndicatorStyle | CMidiKeyWnd::kKeyLabelStyle), 0u);

    // The page's monophonic choice (Lowest, Highest, Last, None) becomes the keyboard's rule.
    const int rules[4] = {1, 2, 3, 0};
    for (int index = 0; index < 4; ++index) {
        settings.monophonic = 1;
        settings.monophonicMode = static_cast<uint8_t>(index);
        keyboard.ApplySettings(settings);
        EXPECT_FALSE(keyboard.polyphonic());
        EXPECT_EQ(keyboard.monoMode(), rules[index]) << index;
    }

    settings.octaveIndicators = 1;
    settings.keyLabels = 1;
    settings.channel = 5;
    settings.wheels[0].kind = 7;
    settings.wheels[0].secondKind = 39;
    std::strcpy(settings.wheels[0].label, "Vol");
    // An unused slot in the middle is skipped and the wheels after it move up, so the third slot
    // becomes wheel 1 and the count is 2.
    settings.wheels[1].kind = SKbdSettings::kNoWheel;
    settings.wheels[2].kind = 253;
    frame.take();
    keyboard.ApplySettings(settings);
    EXPECT_EQ(keyboard.GetStyle() & 0xC000u, 0xC000u);
    ASSERT_EQ(keyboard.wheelCount(), 2);
    EXPECT_EQ(keyboard.wheel(0).label, "Vol");
    EXPECT_EQ(keyboard.wheel(0).lsbController, 39);
    EXPECT_EQ(keyboard.wheel(1).kind, CMidiKeyWnd::kVelocityWheel);
    // The velocity wheel starts from the settings' velocity of 100, scaled to 14 bits: 12800.
    EXPECT_EQ(keyboard.wheel(1).value, 100 * 128);

    for (SKbdWheel& wheel : settings.wheels)
        wheel.kind = SKbdSettings::kNoWheel;
    keyboard.ApplySettings(settings);
    EXPECT_EQ(keyboard.wheelCount(), 0);
    EXPECT_EQ(keyboard.keyUpperRect(36).left, 0);  // the keys take the whole width
}

}  // namespace
