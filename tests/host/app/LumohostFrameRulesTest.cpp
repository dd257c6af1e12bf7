// The main window's rules as tables: key records for the plug-in's editor, the tempo field and its
// editor, the level readout and meter, program files and stepping, and the command states.
#include "host/app/lumohost/CommandIds.h"
#include "host/app/lumohost/FrameCommandStates.h"
#include "host/app/lumohost/LevelMeter.h"
#include "host/app/lumohost/MidiTransformation.h"
#include "host/app/lumohost/PlugInMenu.h"
#include "host/binding/vst3/Vst3ContextMenu.h"
#include "host/app/lumohost/ProgramFiles.h"
#include "host/app/lumohost/TempoText.h"
#include "host/app/lumohost/VstKeys.h"
#include "host/app/lumohost/WindowPlacement.h"
#include "host/curves/SplinePointArray.h"
#include "host/midi/filters/MidiFilter.h"
#include "host/ui/KeyCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

// Checks the functions and small state classes behind the main window without making that window.
// Pure rules are run from tables of inputs and expected results. The tempo wheel, the level hold
// and the meter carry state from call to call, so the order of their calls matters and a fresh
// object is made where a case must start clean. The last tests cover stored window placements,
// which are validated and then fitted to monitors, and a plug-in's flat menu list, which is turned
// into nested menus.
TEST(LumohostFrameRules, KeyRecordsForTheEditor)
{
    struct Case
    {
        UINT key;
        UINT modifiers;
        int character;
        int virt;
        int modifier;
    };
    // Letters arrive as lower-case characters with virt 0, so 'A' gives 97 even with Shift held.
    // Keys with a virtual code keep their Windows code in character as well: F5 is 116 with code
    // 44, and F12, seven keys on, has 51. Modifier bits pass through, Shift with Control giving 9.
    const Case cases[] = {
        {'A', kVstShift | kVstControl, 97, 0, 9},
        {'Z', 0, 122, 0, 0},
        {'5', kVstAlt, '5', 0, 2},
        {VK_F5, 0, 116, 44, 0},
        {VK_F1 + 11, 0, VK_F1 + 11, 51, 0},
        {VK_BACK, 0, VK_BACK, 1, 0},
        {VK_NUMPAD0 + 9, 0, VK_NUMPAD0 + 9, 33, 0},
        {VK_DIVIDE, 0, VK_DIVIDE, 39, 0},
        {VK_MENU, kVstAlt, VK_MENU, 56, 2},
        {VK_F11 + 2, 0, VK_F11 + 2, 0, 0},  // F12 is the last function key with a code
        {VK_LWIN, 0, VK_LWIN, 0, 0},
    };
    for (const Case& c : cases) {
        const VstKeyCode key = MakeVstKeyCode(c.key, c.modifiers);
        EXPECT_EQ(key.character, c.character) << c.key;
        EXPECT_EQ(key.virt, c.virt) << c.key;
        EXPECT_EQ(key.modifier, c.modifier) << c.key;
    }
    // Every code from 1 to 56 but 8 (no key of its own) names exactly one key.
    int named = 0;
    for (UINT key = 0; key < 256; ++key)
        named += VstVirtualKeyOf(key) != 0 ? 1 : 0;
    // 56 codes less the unused one; a mapping added or lost moves this count.
    EXPECT_EQ(named, 55);
}

TEST(LumohostFrameRules, TempoFieldTexts)
{
    // Without a valid tempo the number is ignored and dashes are shown.
    EXPECT_EQ(TempoFieldText(false, 120), "--- bpm");
    EXPECT_EQ(TempoFieldText(true, 120), "120 bpm");
    EXPECT_EQ(TempoFieldText(true, 92.5), "92.5 bpm");
    EXPECT_EQ(TempoFieldText(true, 99.125), "99.125 bpm");
    // Dropping trailing zeros must stop at the decimal point, or 100 would shrink to 1.
    EXPECT_EQ(TempoFieldText(true, 100), "100 bpm");
    // Three decimals are kept: 1.0004 rounds to 1.000 and loses its zeros.
    EXPECT_EQ(TempoFieldText(true, 1.0004), "1 bpm");
}

TEST(LumohostFrameRules, TempoEntriesOutsideTheRangeAreDropped)
{
    EXPECT_EQ(TempoFromEntry("92.5"), 92.5);
    EXPECT_EQ(TempoFromEntry(" 140 bpm"), 140.0);
    // Both ends of the range, 1 and 280, are accepted.
    EXPECT_EQ(TempoFromEntry("280"), 280.0);
    EXPECT_EQ(TempoFromEntry("1"), 1.0);
    // The list has values just outside the range, text without a number, and nan, which compares
    // false with both limits and so would pass a check that merely looks for too small or too
    // large.
    for (const char* bad : {"0", "abc", "1e9", "", "-5", "280.01", "nan", "inf"})
        EXPECT_FALSE(TempoFromEntry(bad).has_value()) << bad;
}

TEST(LumohostFrameRules, TempoEditorWheel)
{
    CTempoWheel whole;
    // 360 is three notches of 120. Whole steps drop the fraction: 92.5 and three steps give 95,
    // not 95.5.
    EXPECT_EQ(whole.Turn(360, false, "92.5"), "95");
    CTempoWheel fine;
    // Fine steps are 0.1 each and keep the fraction, so three of them add 0.3.
    EXPECT_EQ(fine.Turn(360, true, "92.5"), "92.8");
    CTempoWheel top;
    EXPECT_EQ(top.Turn(120, false, "280"), "280");
    // The upward notch lost at the limit is not owed: two notches down from 280 give 278.
    EXPECT_EQ(top.Turn(-240, false, "280"), "278");
    CTempoWheel bottom;
    // Ten notches down from 3 would be -7, which is held at the lower limit 1.
    EXPECT_EQ(bottom.Turn(-1200, false, "3"), "1");
    // Half notches collect into one.
    CTempoWheel half;
    EXPECT_FALSE(half.Turn(60, false, "120").has_value());
    EXPECT_EQ(half.Turn(60, false, "120"), "121");
    // Opposite travel cancels rather than restarting the count: the remainder runs 60, 0, -60 and
    // then -120, and the step comes with the last call.
    EXPECT_FALSE(half.Turn(60, false, "121").has_value());
    EXPECT_FALSE(half.Turn(-60, false, "121").has_value());
    EXPECT_FALSE(half.Turn(-60, false, "121").has_value());
    EXPECT_EQ(half.Turn(-60, false, "121"), "120");
}

TEST(LumohostFrameRules, LevelReadoutFallsTwelveDecibelsPerTick)
{
    CLevelHold hold(500);
    EXPECT_DOUBLE_EQ(hold.decay(), 0.25);
    EXPECT_EQ(hold.Tick(1.0), "0.0 dB");
    // A factor of 0.25 is -12.04 dB. The held value keeps its full precision and rounding is left
    // to the text, hence -24.1 and not -24.0 on the next tick.
    EXPECT_EQ(hold.Tick(0), "-12.0 dB");
    EXPECT_EQ(hold.Tick(0), "-24.1 dB");
    EXPECT_EQ(hold.Tick(0), "-36.1 dB");
    // 20 log10(0.25^n) passes -130 dB at n = 11: eleven readouts before the first "-oo dB".
    int readouts = 4;
    while (hold.Tick(0) != "-oo dB" && readouts < 100)
        ++readouts;
    EXPECT_EQ(readouts, 11);
    // A higher peak between the ticks is held.
    CLevelHold between(500);
    between.Offer(0.5);
    between.Offer(0.1);
    // The tick's own value joins the offered ones, and the largest of 0.5, 0.1 and 0.2 is shown.
    EXPECT_EQ(between.Tick(0.2), "-6.0 dB");
    // 2000 ms holds the highest peak; silence reads -oo.
    CLevelHold still(2000);
    EXPECT_EQ(still.Tick(0.5), "-6.0 dB");
    EXPECT_EQ(still.Tick(0), "-6.0 dB");
    EXPECT_EQ(CLevelHold(500).Tick(0), "-oo dB");
}

TEST(LumohostFrameRules, MeterFractions)
{
    struct Case
    {
        float level;
        bool bar;
        float fraction;
        bool over;
    };
    // The bar is capped at full width, so 2.0 differs from 1.0 by the over mark alone. 0.001 is
    // -60 dB, the bottom of the scale: its fraction is 0, yet it still counts as having a bar.
    const Case cases[] = {{1.0f, true, 1.0f, false}, {2.0f, true, 1.0f, true}, {0.001f, true, 0.0f, false}};
    for (const Case& c : cases) {
        CLevelMeterState meter;
        EXPECT_TRUE(meter.SetLevel(c.level));
        EXPECT_EQ(meter.HasBar(), c.bar) << c.level;
        EXPECT_NEAR(meter.BarFraction(), c.fraction, 1e-5) << c.level;
        EXPECT_EQ(meter.Over(), c.over) << c.level;
    }
    CLevelMeterState silent;
    silent.SetLevel(0.0f);
    EXPECT_FALSE(silent.HasBar());
    // A negative fraction tells silence from a bar of zero length.
    EXPECT_LT(silent.fraction(), 0.0f);
    CLevelMeterState broken;
    broken.SetLevel(std::nanf(""));
    EXPECT_FALSE(broken.HasBar());
    // An unchanged level draws nothing again; a new readout does.
    CLevelMeterState steady;
    // SetLevel returns whether a redraw is needed. A changed text makes the next call return true
    // even at the same level, and setting the same text again does not.
    EXPECT_TRUE(steady.SetLevel(0.5f));
    EXPECT_FALSE(steady.SetLevel(0.5f));
    steady.SetText("-6.0 dB");
    EXPECT_TRUE(steady.SetLevel(0.5f));
    steady.SetText("-6.0 dB");
    EXPECT_FALSE(steady.SetLevel(0.5f));
}

TEST(LumohostFrameRules, MeterFallsInItsStepsOrJumps)
{
    constexpr int kPaneWidth = 120;
    CLevelMeterState meter(34);
    meter.SetLevel(1.0f);
    meter.Drawn();
    int draws = 1;
    // The fall ends when the bar is less than one pixel wide in a 120-pixel pane. The fraction for
    // silence is negative, so the test is for a positive width and not for a particular value.
    while (meter.SetLevel(0.0f) && static_cast<int>(kPaneWidth * meter.fraction()) > 0 && draws < 100) {
        meter.Drawn();
        ++draws;
    }
    // The draw at full level and 33 lower ones.
    EXPECT_EQ(draws, 34);
    // With 0 the bar goes to the new level in one call. The target is 0.001 because its fraction
    // is 0, while silence would give a negative one.
    CLevelMeterState jumping(0);
    jumping.SetLevel(1.0f);
    jumping.Drawn();
    jumping.SetLevel(0.001f);
    EXPECT_NEAR(jumping.fraction(), 0.0f, 1e-5);
}

TEST(LumohostFrameRules, ProgramFilesAndSteps)
{
    // Characters unfit for a file name are removed, not replaced, and the spaces stay.
    EXPECT_EQ(DefaultProgramFileName("Synth", "Pad: Soft/Warm?", "vstpreset"),
              "Synth Pad SoftWarm.vstpreset");
    // The tab, the control character, both bytes of the non-ASCII letter, the dot, the star and
    // the backslash all go. The dot before the extension is therefore not part of what is
    // sanitized.
    EXPECT_EQ(SanitizeFileName(std::string("a\tb\x01") + "\xc3\xa9.c*d\\e"), "abcde");
    EXPECT_EQ(StoredProgramName(std::string(70, 'x')), std::string(64, 'x'));
    EXPECT_EQ(StoredProgramName("Lead"), "Lead");
    // Stepping wraps at both ends: after program 2 of three comes 0, and before 0 comes 2.
    EXPECT_EQ(NextProgram(2, 3), 0);
    EXPECT_EQ(NextProgram(0, 3), 1);
    EXPECT_EQ(PreviousProgram(0, 3), 2);
    EXPECT_EQ(PreviousProgram(2, 3), 1);
}

TEST(LumohostFrameRules, CommandStates)
{
    FrameCommandInputs one;
    one.plugIn = true;
    one.programs = 1;
    // A single program leaves nothing to select or step to, though it can still be saved.
    for (UINT id : {kSelectProgramCommand, kNextProgramCommand, kPreviousProgramCommand})
        EXPECT_FALSE(FrameCommandStateOf(id, one)->enabled) << id;
    EXPECT_TRUE(FrameCommandStateOf(kSaveProgramCommand, one)->enabled);
    EXPECT_FALSE(FrameCommandStateOf(kMidiToParameterCommand, one)->enabled);
    FrameCommandInputs none;
    EXPECT_FALSE(FrameCommandStateOf(kLoadProgramCommand, none)->enabled);
    EXPECT_TRUE(FrameCommandStateOf(kStopCommand, none)->enabled) << "the recorder bar's Stop";
    // An empty result differs from a disabled state: the function gives no state for this command,
    // so callers have to test it before using it.
    EXPECT_FALSE(FrameCommandStateOf(kConfigureKeyboardBarCommand, none).has_value());

    FrameCommandInputs three = one;
    three.programs = 3;
    three.parameters = 4;
    three.levelMeter = true;
    three.menuBarShown = true;
    EXPECT_TRUE(FrameCommandStateOf(kNextProgramCommand, three)->enabled);
    EXPECT_TRUE(FrameCommandStateOf(kParameterToMidiCommand, three)->enabled);
    EXPECT_EQ(FrameCommandStateOf(kLevelMeterCommand, three)->checked, 1);
    EXPECT_EQ(FrameCommandStateOf(kMenuBarCommand, three)->checked, 1);
    EXPECT_EQ(FrameCommandStateOf(kCheckMaxSizeCommand, three)->checked, 0);

    // The player: a file without length allows only what player sync allows.
    FrameCommandInputs player;
    player.playerHasFile = true;
    EXPECT_EQ(FrameCommandStateOf(kRecorderFileCommand, player)->checked, 1);
    EXPECT_FALSE(FrameCommandStateOf(kPlayCommand, player)->enabled);
    // Sync alone allows Play and Rewind; going to the end or playing backwards still needs a
    // length.
    player.playerSync = true;
    EXPECT_TRUE(FrameCommandStateOf(kPlayCommand, player)->enabled);
    EXPECT_TRUE(FrameCommandStateOf(kRewindCommand, player)->enabled);
    EXPECT_FALSE(FrameCommandStateOf(kFullForwardCommand, player)->enabled);
    EXPECT_FALSE(FrameCommandStateOf(kPlayBackwardsCommand, player)->enabled);
    player.playerHasLength = true;
    player.playerState = 2 | 0x80;
    // The sign of the speed decides which of the two play commands is checked for the same player
    // state.
    player.playerSpeed = -1;
    EXPECT_EQ(FrameCommandStateOf(kPlayBackwardsCommand, player)->checked, 1);
    EXPECT_EQ(FrameCommandStateOf(kPlayCommand, player)->checked, 0);
    EXPECT_TRUE(FrameCommandStateOf(kPauseCommand, player)->enabled);
    EXPECT_EQ(FrameCommandStateOf(kPauseCommand, player)->checked, 1);
    player.playerState = 0;
    EXPECT_FALSE(FrameCommandStateOf(kPauseCommand, player)->enabled);
    // The recorder has its own file and state, so Record is checked while the player's state is 0.
    player.recorderHasFile = true;
    player.recorderState = 1 | 0x80;
    EXPECT_TRUE(FrameCommandStateOf(kRecordCommand, player)->enabled);
    EXPECT_EQ(FrameCommandStateOf(kRecordCommand, player)->checked, 1);
}

TEST(LumohostFrameRules, TransformationsKeepOutOfRangeValuesOut)
{
    CSpecMidiFilter filter;
    // Known starting values show whether the bad ones were skipped or written.
    filter.SetChannel(3);
    filter.SetTranspose(5);
    MidiTransformation result;
    // Each value is one step outside its range: channels end at 15 and transposition at -48.
    result.channel = 16;
    result.transposition = -49;
    result.toggleSet[2] = 0x10;
    CSplinePointArray noCurve;
    ApplyTransformation(filter, result, noCurve);
    EXPECT_EQ(filter.Channel(), 3);
    EXPECT_EQ(filter.Transpose(), 5);
    // The flag follows the contents of the set, as result.flags was not touched here.
    EXPECT_NE(filter.GetFlags() & CMidiFilter::kToggleSetNotEmpty, 0u);
    EXPECT_EQ(filter.ToggleSet()[2], 0x10);
    // A curve without points leaves the velocity map as the identity.
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(filter.VelocityMap()[v], v);

    result.channel = -1;
    result.transposition = 48;
    result.toggleSet[2] = 0;
    // The opposite case: the flag is passed in with an emptied set, and it has to be cleared all
    // the same.
    result.flags = CMidiFilter::kToggleSetNotEmpty;
    ApplyTransformation(filter, result, noCurve);
    // Channel -1 is a valid request to keep the incoming channel, so it replaces the 3 that
    // channel 16 could not.
    EXPECT_EQ(filter.Channel(), CMidiFilterTrans::kKeepChannel);
    EXPECT_EQ(filter.Transpose(), 48);
    EXPECT_EQ(filter.GetFlags() & CMidiFilter::kToggleSetNotEmpty, 0u);
}

TEST(LumohostFrameRules, StoredPlacementsOfOtherLengthsOrOffScreen)
{
    WindowPlacementRecord record;
    record.normal[0] = 100;
    record.normal[1] = 50;
    record.normal[2] = 700;
    record.normal[3] = 450;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    const auto read = ReadPlacement(bytes, sizeof record);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->normal[2], 700);
    // The byte count has to match exactly; a shorter block is refused rather than filled up.
    EXPECT_FALSE(ReadPlacement(bytes, 40).has_value());
    EXPECT_FALSE(ReadPlacement(nullptr, 44).has_value());
    WindowPlacementRecord wrongLength = record;
    // The length stored inside the record is checked too: 44 bytes that claim to be 40 are
    // refused.
    wrongLength.length = 40;
    EXPECT_FALSE(ReadPlacement(reinterpret_cast<const uint8_t*>(&wrongLength), 44).has_value());

    const std::vector<CRect> monitors = {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
    struct Case
    {
        CRect stored;
        CRect placed;
    };
    // A window is moved before it is resized: 600 by 400 at 5000, 3000 keeps its size and ends at
    // 3200, 1080. The fourth has 80 columns on the first monitor and 520 on the second, so its
    // left edge moves to 1280. The last covers 1280 x 1024 pixels of one and 1920 x 1080 of the
    // other, and is cut to the second.
    const Case cases[] = {
        {{100, 50, 700, 450}, {100, 50, 700, 450}},           // on the first monitor: kept
        {{5000, 3000, 5600, 3400}, {2600, 680, 3200, 1080}},  // far off: onto the nearest corner
        {{-900, 100, -300, 500}, {0, 100, 600, 500}},         // left of everything
        {{1200, 10, 1800, 410}, {1280, 10, 1880, 410}},       // mostly on the second monitor
        {{10, 10, 10, 10}, {10, 10, 110, 110}},               // zero-sized: the minimum size
        {{0, 0, 4000, 3000}, {1280, 0, 3200, 1080}},          // larger than any: the one it covers most
    };
    for (const Case& c : cases) {
        const CRect placed = PlaceOnMonitors(c.stored, monitors, {100, 100});
        EXPECT_EQ(placed.left, c.placed.left) << c.stored.left;
        EXPECT_EQ(placed.top, c.placed.top) << c.stored.left;
        EXPECT_EQ(placed.right, c.placed.right) << c.stored.left;
        EXPECT_EQ(placed.bottom, c.placed.bottom) << c.stored.left;
    }
}

namespace lumohostframerulestest {

// A plug-in's menu as the VST3 adapter fills it.
class FilledContextMenu : public CVstContextMenu
{
public:
    void add(const char* name, int32_t flags)
    {
        Item item;
        item.flags = flags;
        // snprintf cuts a long name to the field and still terminates it.
        std::snprintf(item.name, sizeof item.name, "%s", name);
        // Room for one more item is made before it is appended.
        SetCapacity(GetCount() + 1);
        Append(item);
    }
};

}  // namespace lumohostframerulestest

TEST(LumohostFrameRules, PlugInMenuItemsAndGroups)
{
    using Flags = vst3::IContextMenuItem::Flags;
    lumohostframerulestest::FilledContextMenu menu;
    menu.add("Learn", 0);
    menu.add("", Flags::kIsSeparator);
    menu.add("Reset", Flags::kIsDisabled);
    menu.add("Curves", Flags::kIsGroupStart);
    menu.add("Linear", Flags::kIsChecked);
    menu.add("Curves", Flags::kIsGroupEnd);
    // This group has no end item; its submenu must still be attached when the list runs out.
    menu.add("Open", Flags::kIsGroupStart);
    menu.add("Left open", 0);
    const std::unique_ptr<CMenu> built = BuildPlugInMenu(menu);
    // Learn, the separator, Reset, Curves and Open; the grouped items are counted in their own
    // submenus.
    ASSERT_EQ(built->GetMenuItemCount(), 5);
    // A command is 44000 plus the item's index in the flat list, where separators, group starts
    // and group ends count too. Linear, the fifth entry, gets 44004, and the item after the
    // unclosed start gets 44007.
    EXPECT_EQ(built->GetMenuItemID(0), 44000u);
    EXPECT_EQ(built->GetMenuItemID(1), 0u);
    EXPECT_EQ(built->GetMenuItemID(2), 44002u);
    EXPECT_EQ(built->GetMenuState(2, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
    std::string name;
    built->GetMenuString(3, name, MF_BYPOSITION);
    EXPECT_EQ(name, "Curves");
    ASSERT_NE(built->GetSubMenu(3), nullptr);
    EXPECT_EQ(built->GetSubMenu(3)->GetMenuItemID(0), 44004u);
    EXPECT_EQ(built->GetSubMenu(3)->GetMenuState(0, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED);
    ASSERT_NE(built->GetSubMenu(4), nullptr);
    EXPECT_EQ(built->GetSubMenu(4)->GetMenuItemID(0), 44007u);
}
