/*
 * Runs the MIDI filter dialog and the list editor it opens, clicking their controls from scripts
 * inside the modal loops, and checks the flags, masks and sets that result. CFilterDlg works on a
 * filter of its own: a test fills it directly or with TakeFrom, the clicks and OK change it, and
 * ApplyTo hands the result to another filter. Note, controller and toggle sets are 16-byte arrays
 * with one bit for each of 128 numbers.
 */
#include "host/midi/dialogs/FilterDialogs.h"
#include "host/resources/HostResources.h"

#include "DialogScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using dialogtest::check;
using dialogtest::click;

class FilterDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
    }
};

// Replaces a 16-byte set with the given numbers, which must lie in 0 to 127. Number n is bit n & 7
// of byte n >> 3: 60 and 61 become bits 4 and 5 of byte 7, which then holds 0x30. Clearing first
// matters because some callers pass arrays they have not initialised.
void setBits(uint8_t* set, std::initializer_list<int> bits)
{
    std::memset(set, 0, 16);
    for (int bit : bits)
        set[bit >> 3] = static_cast<uint8_t>(set[bit >> 3] | (1u << (bit & 7)));
}

// A box over an empty set alternates between checked and unchecked, over a partial set between
// checked and indeterminate, starting from what the flags and the set say.
TEST_F(FilterDialogTest, ThreeStateBoxesSkipStatesTheirSetMakesMeaningless)
{
    struct Case
    {
        const char* name;
        int box;
        bool partialSet;
        bool dropAll;
        std::vector<int> states;  // at opening, then after each click
    };
    const Case cases[] = {
        {"note on, empty set",
         IDC_FILTER_NOTE_ON,
         false,
         false,
         {BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {"note on, partial set",
         IDC_FILTER_NOTE_ON,
         true,
         false,
         {BST_INDETERMINATE, BST_CHECKED, BST_INDETERMINATE, BST_CHECKED}},
        {"note on, partial set, all dropped",
         IDC_FILTER_NOTE_ON,
         true,
         true,
         {BST_CHECKED, BST_INDETERMINATE, BST_CHECKED}},
        {"control change, empty set",
         IDC_FILTER_CONTROL_CHANGE,
         false,
         true,
         {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {"control change, partial set",
         IDC_FILTER_CONTROL_CHANGE,
         true,
         false,
         {BST_INDETERMINATE, BST_CHECKED, BST_INDETERMINATE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFilterDlg dialog;
        uint8_t set[16] = {};
        if (c.partialSet)
            setBits(set, {60, 61});
        const bool notes = c.box == IDC_FILTER_NOTE_ON;
        if (notes)
            dialog.Filter().SetNoteFilter(set);
        else
            dialog.Filter().SetControllerFilter(set);
        // The flag is added to the flags as they stand after the set was given, so what the setter
        // put there survives. With both present the box opens checked: the flag outranks the
        // partial set.
        if (c.dropAll)
            dialog.Filter().SetFlags(dialog.Filter().GetFlags() |
                                     (notes ? CMidiFilter::kDropNoteOn : CMidiFilter::kDropControlChange));
        std::vector<int> seen;
        dialogtest::runModal(dialog, [&](CDialog& d) {
            seen.push_back(check(d, c.box));
            for (size_t n = 1; n < c.states.size(); ++n) {
                click(d, c.box);
                seen.push_back(check(d, c.box));
            }
            d.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(seen, c.states);
    }
}

TEST_F(FilterDialogTest, OkComposesFlagsAndSystemMaskFromTheBoxesAndTheSets)
{
    CFilterDlg dialog;
    CMidiFilterTrans plugIn;
    // Bits the dialog keeps (23, 26, 28-31), channels 1 and 3 dropped, pitch bend dropped.
    plugIn.SetFlags((1u << 23) | CMidiFilter::kAllNotesToggle | 0xF0000000u | 0b101u | (1u << 22));
    // Bit n of the system mask stands for status byte 0xF0 + n, so bit 0 is SysEx. The clicks
    // below take out bits 0 and 14 and add bit 8, which leaves 8 (clock) and 15 (reset).
    plugIn.SetSystemMask(CMidiFilter::kDefaultSystemMask | 1u);
    uint8_t notes[16], controllers[16], toggles[16];
    setBits(notes, {36, 38});
    std::memset(controllers, 0xFF, sizeof controllers);
    setBits(toggles, {60});
    plugIn.SetNoteFilter(notes);
    plugIn.SetControllerFilter(controllers);
    plugIn.SetToggleSet(toggles);
    dialog.TakeFrom(plugIn);

    dialogtest::runModal(dialog, [](CDialog& d) {
        EXPECT_EQ(check(d, IDC_FILTER_NOTE_ON), BST_INDETERMINATE);
        EXPECT_EQ(check(d, IDC_FILTER_CONTROL_CHANGE), BST_CHECKED);  // all 128 set: flag 19 came on
        EXPECT_EQ(check(d, IDC_FILTER_CHANNEL_1), BST_CHECKED);
        EXPECT_EQ(check(d, IDC_FILTER_CHANNEL_1 + 1), BST_UNCHECKED);
        EXPECT_EQ(check(d, IDC_FILTER_SYSEX), BST_CHECKED);
        EXPECT_EQ(check(d, IDC_FILTER_SYSTEM_RESET), BST_CHECKED);
        // None clears the ticks of channels 1 and 3 and the next click ticks channel 16, so bit 15
        // is the one channel bit left in the flags.
        click(d, IDC_FILTER_NONE);
        click(d, IDC_FILTER_CHANNEL_1 + 15);
        click(d, IDC_FILTER_PITCH_BEND);      // off
        click(d, IDC_FILTER_NOTE_OFF);        // on
        click(d, IDC_FILTER_SYSEX);           // off
        click(d, IDC_FILTER_CLOCK);           // on
        click(d, IDC_FILTER_ACTIVE_SENSING);  // off
        click(d, IDOK);
    });
    // kDropNoteOn is absent because its box stayed indeterminate, which leaves the dropping to the
    // note set; kDropControlChange is there because the full controller set had its box checked.
    // Pitch bend, bit 22, went with its click.
    const uint32_t expected = (1u << 23) | 0xF0000000u | CMidiFilter::kAllNotesToggle | (1u << 15) |
                              CMidiFilter::kDropNoteOff | CMidiFilter::kNoteSetInUse |
                              CMidiFilter::kToggleSetNotEmpty | CMidiFilter::kControllerSetInUse |
                              CMidiFilter::kDropControlChange;
    EXPECT_EQ(dialog.Filter().GetFlags(), expected);
    EXPECT_EQ(dialog.Filter().GetSystemMask(), (1u << 8) | (1u << 15));

    // Applied in the order that keeps the plug-in's set flags in step.
    dialog.ApplyTo(plugIn);
    EXPECT_EQ(plugIn.GetFlags(), expected);
    EXPECT_EQ(std::memcmp(plugIn.GetNoteFilter(), notes, 16), 0);
    // A true result means the message is dropped. These are Note On bytes for channel 1, which
    // None above let through again. The velocity is not 0 because MIDI reads such a Note On as a
    // Note Off, and that kind is now dropped.
    uint8_t note36[] = {0x90, 36, 100};
    EXPECT_TRUE(plugIn.FilterBytes(note36, 3));  // the note set still drops note 36
    uint8_t note40[] = {0x90, 40, 100};
    EXPECT_FALSE(plugIn.FilterBytes(note40, 3));  // Note On was indeterminate: only the set drops
}

TEST_F(FilterDialogTest, AnIndeterminateBoxDropsOnlyWhatItsSetNames)
{
    CFilterDlg dialog;
    uint8_t controllers[16];
    setBits(controllers, {7});
    dialog.Filter().SetControllerFilter(controllers);
    dialogtest::runModal(dialog, [](CDialog& d) { click(d, IDOK); });
    // The comparison is exact: an indeterminate box adds no kDropControlChange on OK, so
    // controller 7 is dropped through the set and controller 1 passes.
    EXPECT_EQ(dialog.Filter().GetFlags(), CMidiFilter::kControllerSetInUse);
    uint8_t volume[] = {0xB0, 7, 1}, modulation[] = {0xB0, 1, 1};
    EXPECT_TRUE(dialog.Filter().FilterBytes(volume, 3));
    EXPECT_FALSE(dialog.Filter().FilterBytes(modulation, 3));
}

TEST_F(FilterDialogTest, SetEditorLinesNameNotesAndControllers)
{
    struct Case
    {
        int index;
        bool notes;
        const char* line;
    };
    // The octave is the number divided by 12, less 2: 60 / 12 = 5 gives C3, and 127 = 10 * 12 + 7
    // gives G8. A controller without a name shows its three digits and two blanks, with no colon.
    const Case cases[] = {
        {60, true, "060: C3"},          {61, true, "061: C#3"},    {0, true, "000: C-2"},
        {127, true, "127: G8"},         {7, false, "007: Volume"}, {3, false, "003  "},
        {0, false, "000: Bank Select"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFilterCtrlDlg::LineText(c.index, c.notes), c.line)
            << c.index << (c.notes ? " note" : " cc");
}

// "..." opens the note list on a copy; OK there gives the working copy the set and shows the
// box indeterminate; Cancel there changes nothing; "None" then OK empties it again.
TEST_F(FilterDialogTest, NoteListEditsTheSetAndAdjustsTheBox)
{
    CFilterDlg dialog;
    std::vector<std::string> lines;
    int afterOk = -1, afterCancel = -1, afterEmptying = -1;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        // Armed before the click, because the click returns only after the nested dialog has
        // closed; the timer fires inside that dialog's own loop. The box can therefore be read
        // right after the click.
        dialogtest::whenOpen("Filter Notes", [&](CDialog& notes) {
            auto* list = notes.control<CListBox>(IDC_FILTER_LINES);
            EXPECT_EQ(list->GetCount(), 128);
            EXPECT_EQ(list->GetSelCount(), 0);
            std::string text;
            list->GetText(60, text);
            lines.push_back(text);
            list->SetSel(60, TRUE);
            list->SetSel(64, TRUE);
            click(notes, IDOK);
        });
        click(d, IDC_FILTER_EDIT_NOTES);
        afterOk = check(d, IDC_FILTER_NOTE_ON);

        dialogtest::whenOpen("Filter Notes", [&](CDialog& notes) {
            auto* list = notes.control<CListBox>(IDC_FILTER_LINES);
            EXPECT_EQ(list->GetSel(60), 1);
            EXPECT_EQ(list->GetSel(64), 1);
            EXPECT_EQ(list->GetSel(62), 0);
            click(notes, IDC_FILTER_ALL);
            EXPECT_EQ(list->GetSelCount(), 128);
            click(notes, IDCANCEL);
        });
        click(d, IDC_FILTER_EDIT_NOTES);
        afterCancel = check(d, IDC_FILTER_NOTE_ON);

        dialogtest::whenOpen("Filter Notes", [&](CDialog& notes) {
            click(notes, IDC_FILTER_NONE);
            click(notes, IDOK);
        });
        click(d, IDC_FILTER_EDIT_NOTES);
        afterEmptying = check(d, IDC_FILTER_NOTE_ON);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(lines, std::vector<std::string>{"060: C3"});
    EXPECT_EQ(afterOk, BST_INDETERMINATE);
    EXPECT_EQ(afterCancel, BST_INDETERMINATE);
    EXPECT_EQ(afterEmptying, BST_UNCHECKED);
    // Notes 60 and 64 would still be here if the last OK had not reached the working copy.
    EXPECT_TRUE(IsSetEmpty(dialog.Filter().GetNoteFilter()));
}

TEST_F(FilterDialogTest, ControllerListSelectsTheSetAndWritesTheSelectionBack)
{
    uint8_t set[16];
    setBits(set, {0, 7, 127});
    // The editor writes into the caller's array on OK, so that array must outlive it; false asks
    // for controllers rather than notes.
    CFilterCtrlDlg dialog(set, "", false);
    dialogtest::whenOpen("Filter Controllers", [](CDialog& d) {
        auto* list = d.control<CListBox>(IDC_FILTER_LINES);
        EXPECT_EQ(list->GetSelCount(), 3);
        std::string text;
        list->GetText(3, text);
        EXPECT_EQ(text, "003  ");
        // Taking 7 out and 64 in turns byte 0 from 0x81 into 0x01 and sets bit 0 of byte 8; 127
        // stays as 0x80 in byte 15.
        list->SetSel(7, FALSE);
        list->SetSel(64, TRUE);
        click(d, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    uint8_t expected[16];
    setBits(expected, {0, 64, 127});
    EXPECT_EQ(std::memcmp(set, expected, 16), 0);
}

}  // namespace
