/*
 * Drives the MIDI mapping dialog as a user would and checks the rows it leaves in the caller's
 * CMidiParameterArray. A test fills a list and hands it with a script to the fixture's run(),
 * which opens the dialog modally and runs the script inside its loop. The script acts on the
 * pane's cells and the buttons, then must end the dialog with OK or Cancel. Edits reach the list
 * while the dialog is open, so scripts can read rows live; OK then drops incomplete rows and
 * Cancel puts back the rows from before. One test opens the dialog without a modal loop and runs
 * the main context itself.
 */
#include "host/Pane/Button.h"
#include "host/Pane/DropDownMenu.h"
#include "host/Pane/Graphics.h"
#include "host/midi/dialogs/MidiParameterDialog.h"
#include "host/resources/HostResources.h"
#include "host/ui/App.h"

#include "DialogScript.h"
#include "support/CommandOutput.h"
#include "support/ContainerBytes.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

using Pane = Pane::CMidiParameterPane;
using dialogtest::click;

class MappingDialogTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so without a display no dialog is
    // attempted.
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        dir_ = testsupport::scratchDir("norva_mapping_dialog_");
    }

    // Runs the dialog on `list` with four named parameters; `script` gets the open dialog.
    INT_PTR run(CMidiParameterArray& list, int mode, std::function<void(CMidiParameterDlg&)> script)
    {
        // Lives on the stack for the whole modal run, so the reference given to the script must
        // not be kept after run() returns.
        CMidiParameterDlg dialog;
        // The last two names are special cases on purpose: an empty one and one that starts with
        // "-". NamedListsFollowTheirRules checks how the parameter list shows them.
        dialog.SetData(&list, mode, 0, mode == 0 ? "MIDI->Parameter" : "Parameter->MIDI",
                       {"Cutoff", "Resonance", "", "-Drive"});
        INT_PTR result = -1;
        const std::string caption = std::string(mode == 0 ? "MIDI->Parameter" : "Parameter->MIDI") + " ";
        // Registered before DoModal, because that call returns only after the dialog has ended; a
        // script registered later would never get its turn. The cast holds because the dialog
        // opened here is the CMidiParameterDlg above.
        dialogtest::whenOpen(caption, [&](CDialog& d) { script(static_cast<CMidiParameterDlg&>(d)); });
        result = dialog.DoModal();
        return result;
    }

    // Holds the mapping files and the reader script that tests write.
    std::filesystem::path dir_;
};

// A choice in a cell as the user makes it.
void choose(Pane& pane, int row, int kind, int item)
{
    ::Pane::Control* cell = pane.Cell(row, kind);
    // A fatal failure here returns from choose() only; the calling script goes on with its next
    // step.
    ASSERT_NE(cell, nullptr) << "row " << row << " kind " << kind;
    // SetValue changes what the cell shows, and the notification then lets the pane apply the
    // choice to the row. Both are sent directly to the control, so a choice reaches the pane even
    // when the cell is disabled.
    cell->SetValue(item, ::Pane::kRedraw);
    cell->NotifyValueChange(item);
}

// Builds a row from the comma-separated text of mapping files: type, number, channel, low, high,
// 14-bit flag, parameter, from, to, kill, then two more fields. "2,40,0,0,127,0,0,0,1,1,0,0" is
// controller 40 on channel 0, values 0 to 127, driving parameter 0 over its range 0 to 1, with the
// kill flag set. The unique_ptr passes ownership on to the list.
std::unique_ptr<CMidiParameter> row(const char* text)
{
    return std::make_unique<CMidiParameter>(text);
}

// The id must belong to a control of this dialog, since the result of GetDlgItem is used without a
// check.
bool enabled(CDialog& dialog, int id)
{
    return dialog.GetDlgItem(id)->IsWindowEnabled();
}

TEST_F(MappingDialogTest, ANewTableShowsOneEmptyRowAndChoosingATypeAddsTheNext)
{
    CMidiParameterArray list;
    // Results are gathered in locals inside the script and compared after run() has returned.
    std::vector<int> rows;
    std::string typeText, numberText;
    run(list, 0, [&](CMidiParameterDlg& d) {
        Pane& pane = d.Pane();
        rows.push_back(pane.RowCount());
        // Lists of types begin with "* Learn *" and "* None *", so a type sits two places after
        // its own value: kMapCC is 2 and its item is 4.
        choose(pane, 0, Pane::kType, kMapCC + 2);
        rows.push_back(pane.RowCount());
        typeText = pane.Cell(0, Pane::kType)->GetText();
        numberText = pane.Cell(0, Pane::kNumber)->GetText();
        // Guards the reads of row 1, which exists only if the choice above really added the next
        // empty row. Such a row has no type, so its number cell shows "--" and takes no input.
        if (pane.RowCount() > 1) {
            EXPECT_EQ(pane.Cell(1, Pane::kNumber)->GetText(), "--");
            EXPECT_FALSE(pane.Cell(1, Pane::kNumber)->IsEnabled());
        }
        choose(pane, 0, Pane::kNumber, 7 + 1);  // after "* All *"
        // Parameter lists also start with "* Learn *" and "* None *", so item 3 means parameter 1.
        // With a type and a parameter the row is complete and survives OK; the empty row after it
        // does not.
        choose(pane, 0, Pane::kParameter, 1 + 2);
        click(d, IDOK);
    });
    EXPECT_EQ(rows, (std::vector<int>{1, 2}));
    EXPECT_EQ(typeText, "CC");
    EXPECT_EQ(numberText, "* All *");
    ASSERT_EQ(list.GetSize(), 1);  // OK keeps the complete row only
    EXPECT_EQ(list.GetAt(0)->Type(), kMapCC);
    EXPECT_EQ(list.GetAt(0)->Number(), 7);
    EXPECT_EQ(list.GetAt(0)->Parameter(), 1);
}

TEST_F(MappingDialogTest, NamedListsFollowTheirRules)
{
    CMidiParameterArray list;
    run(list, 0, [&](CMidiParameterDlg& d) {
        Pane& pane = d.Pane();
        const ::Pane::StringList& names = *pane.NamedList("ParmNames");
        // An unnamed parameter is listed by its index, here "#2". A name with a leading "-" gets a
        // space in front, as list texts use that character for marks such as "-H:".
        EXPECT_EQ(names,
                  (::Pane::StringList{"* Learn *", "* None *", "Cutoff", "Resonance", "#2", " -Drive"}));
        const ::Pane::StringList& types = *pane.NamedList("Types");
        // 29 is the two leading entries plus 27 types. Types that do not apply stay in the list as
        // hidden entries, which keeps the rule "item = type + 2" true for the ones after them.
        ASSERT_EQ(types.size(), 29u);
        EXPECT_EQ(types[0], "* Learn *");
        EXPECT_EQ(types[kMapCC + 2], "CC");
        EXPECT_EQ(types[kMapKeyCode + 2].rfind("-H:", 0), 0u);  // no text: present but hidden
        const ::Pane::StringList& cc = *pane.NamedList("CC");
        EXPECT_EQ(cc[0], "* All *");
        EXPECT_EQ(cc[1], ">0-15");
        // The ">0-15" entry opens a group and takes a place in this vector but not in the cell's
        // values. Controller 3 is therefore found at index 5 here, while a cell would be given 3 +
        // 1 = 4 to choose it.
        EXPECT_EQ(cc[2], "0 Bank Select");
        EXPECT_EQ(cc[5], "3");
        // The value texts go up in thousandths, so index 500 reads "0.500".
        EXPECT_EQ(pane.NamedList("ParmValues")->at(500), "0.500");
        click(d, IDCANCEL);
    });
    // The same empty list is opened in the other direction, where Timer is hidden and the channel
    // list starts directly with a channel.
    run(list, 1, [&](CMidiParameterDlg& d) {
        const ::Pane::StringList& types = *d.Pane().NamedList("Types");
        EXPECT_EQ(types[kMapTimer + 2], "-H:Timer");
        EXPECT_EQ(d.Pane().NamedList("Channel")->front(), "0");  // no "* All *" in mode 1
        click(d, IDCANCEL);
    });
}

TEST_F(MappingDialogTest, LearningRowsAllTakeTheEvent)
{
    CMidiParameterArray list;
    // Row 0 is already mapped to controller 1 and is not learning, so the event must leave it
    // alone.
    list.Add(row("2,1,0,0,127,0,0,0,1,1,0,0"));
    run(list, 0, [&](CMidiParameterDlg& d) {
        Pane& pane = d.Pane();
        // Giving row 1 a type adds the empty row 2, which the next line needs; the two choices
        // cannot change places.
        choose(pane, 1, Pane::kType, kMapLearn + 2);
        choose(pane, 2, Pane::kType, kMapLearn + 2);
        CMidiParmEvent clock;
        clock.kind = kMapClock;
        // If the clock were taken, both rows would stop learning before the controller event below
        // arrives.
        pane.OnMidiEvent(clock);  // a clock teaches nothing
        CMidiParmEvent event;
        event.kind = kMapCC;
        event.number = 74;
        event.channel = 3;
        // One call must fill both learning rows, not just the first one found.
        pane.OnMidiEvent(event);
        EXPECT_EQ(pane.Cell(1, Pane::kNumber)->GetText(), "74 Sound Ctrl 5");
        // The event sets the type, number and channel. A parameter still has to be chosen, or OK
        // would drop the rows.
        choose(pane, 1, Pane::kParameter, 0 + 2);
        choose(pane, 2, Pane::kParameter, 3 + 2);
        click(d, IDOK);
    });
    ASSERT_EQ(list.GetSize(), 3);
    for (int r : {1, 2}) {
        EXPECT_EQ(list.GetAt(r)->Type(), kMapCC) << r;
        EXPECT_EQ(list.GetAt(r)->Number(), 74) << r;
        EXPECT_EQ(list.GetAt(r)->Channel(), 3) << r;
    }
    EXPECT_EQ(list.GetAt(0)->Number(), 1);
}

// A dialog opened without its own loop, which says when it is deleted.
class ModelessMappingDlg : public CMidiParameterDlg
{
public:
    explicit ModelessMappingDlg(bool* deleted) : deleted_(deleted) {}
    // Writes through the caller's pointer, so the bool must outlive the dialog.
    ~ModelessMappingDlg() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TEST_F(MappingDialogTest, AModelessTableEditsTheListAndDeletesItselfAfterOk)
{
    CMidiParameterArray list;
    list.Add(row("2,40,0,0,127,0,0,0,1,1,0,0"));
    bool deleted = false;
    // There is no matching delete: the dialog frees itself after OK, and the pointer must not be
    // used once the main context has run.
    auto* dialog = new ModelessMappingDlg(&deleted);
    dialog->SetData(&list, 0, 0, "MIDI->Parameter", {"Cutoff"});
    ASSERT_TRUE(dialog->Create(nullptr));
    EXPECT_EQ(dialog->Pane().RowCount(), 2) << "the row and the empty one";
    choose(dialog->Pane(), 1, Pane::kType, 2 + kMapCC);
    EXPECT_EQ(dialog->Pane().RowCount(), 3) << "a type was chosen: the next empty row";
    click(*dialog, IDOK);
    // The deletion may come from work queued on the GLib main context. FALSE keeps an iteration
    // from blocking, and 100 passes bound the wait if the dialog is never deleted.
    for (int pass = 0; pass < 100 && !deleted; ++pass)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(deleted);
    // Row 1 got a type but no parameter, so it counts as incomplete.
    EXPECT_EQ(list.GetSize(), 1) << "OK kept the complete row only";
}

TEST_F(MappingDialogTest, ToggleModeBitsAndTheChainFollowTheirRules)
{
    CMidiParameterArray list;
    list.Add(row("2,40,0,0,127,0,0,0,1,1,0,0"));
    // A 14-bit row: 16383 is 2^14 - 1, the top of its range. Controllers 0 to 31 can pair with the
    // one 32 above them for the low bits, so 5 goes with 37, while 40 is itself a low half.
    list.Add(row("2,5,0,0,16383,1,0,0,1,1,0,0"));
    // Copies taken while the dialog is open, because Cancel puts the old rows back before the
    // checks run.
    CMidiParameter toggled, fellBack, refused;
    std::vector<bool> rightOfChain, leftOfChain;
    bool killAfterClick = true;
    // The starting values differ from each other and from valid results, so a script that never
    // ran, or a kill cell that is no Button, fails the comparisons below.
    int killFrames = 0;
    double killShown = -1;
    int killOfRow = -2;
    bool arrowsShown = false;
    run(list, 0, [&](CMidiParameterDlg& d) {
        Pane& pane = d.Pane();
        // "Toggle" on the empty row: a 7-bit CC row for any controller with values 64-127.
        choose(pane, 2, Pane::kMode, kModeToggle);
        toggled = *list.GetAt(2);
        // Controller 40 cannot be 14 bits: the cell is disabled and a choice is refused.
        EXPECT_FALSE(pane.Cell(0, Pane::kBits)->IsEnabled());
        // The notification gets past the disabled cell, so this checks that the pane itself
        // refuses the choice and does not lean on the greyed control.
        choose(pane, 0, Pane::kBits, 1);
        refused = *list.GetAt(0);
        // A 14-bit row given controller 40 falls back to 7 bits and the full range.
        EXPECT_TRUE(pane.Cell(1, Pane::kBits)->IsEnabled());
        // Item 41 is controller 40, after "* All *". The row's high limit has to come down from
        // 16383 to 127 together with the bit flag, or it would lie outside the 7-bit range.
        choose(pane, 1, Pane::kNumber, 40 + 1);
        fellBack = *list.GetAt(1);
        // "+" disables the cells right of it.
        choose(pane, 0, Pane::kChain, 1);
        for (int kind : {Pane::kParameter, Pane::kMode, Pane::kFrom, Pane::kTo})
            rightOfChain.push_back(pane.Cell(0, kind)->IsEnabled());
        for (int kind : {Pane::kType, Pane::kNumber, Pane::kChannel, Pane::kKill})
            leftOfChain.push_back(pane.Cell(0, kind)->IsEnabled());
        EXPECT_EQ(pane.Cell(0, Pane::kChain)->GetText(), "+");
        // The kill box inverts the row's flag.
        choose(pane, 1, Pane::kKill, 0);
        // Row 1 came in with its flag set, so one click must clear it; the local starts as true
        // for the same reason.
        killAfterClick = list.GetAt(1)->Kill();
        // The kill box shows the frame of its state from bitmap 169; list cells have arrows 168.
        auto* kill = dynamic_cast<::Pane::Button*>(pane.Cell(0, Pane::kKill));
        killFrames = kill != nullptr ? ::Pane::GetFrameCount(kill->GetFaceBitmap()) : 0;
        killShown = kill != nullptr ? kill->GetValue() : -1;
        // Row 0's flag was not clicked, so the button's value must match it: 1 when set, 0 when
        // clear.
        killOfRow = list.GetAt(0)->Kill() ? 1 : 0;
        auto* type = dynamic_cast<::Pane::UpDown*>(pane.Cell(0, Pane::kType));
        arrowsShown = type != nullptr && type->GetDropBitmap() != nullptr;
        click(d, IDCANCEL);
    });
    EXPECT_EQ(toggled.Type(), kMapCC);
    // A number of -1 stands for any controller, the "* All *" item.
    EXPECT_EQ(toggled.Number(), -1);
    EXPECT_FALSE(toggled.Fourteen());
    EXPECT_EQ(toggled.Low(), 64);
    EXPECT_EQ(toggled.High(), 127);
    EXPECT_FALSE(refused.Fourteen());
    EXPECT_EQ(fellBack.Number(), 40);
    EXPECT_FALSE(fellBack.Fourteen());
    EXPECT_EQ(fellBack.Low(), 0);
    EXPECT_EQ(fellBack.High(), 127);
    EXPECT_EQ(rightOfChain, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(leftOfChain, (std::vector<bool>{true, true, true, true}));
    EXPECT_FALSE(killAfterClick);
    EXPECT_EQ(killFrames, 2);
    EXPECT_EQ(killShown, killOfRow);
    EXPECT_TRUE(arrowsShown);
    EXPECT_EQ(list.GetSize(), 2);  // Cancel restored the rows
    EXPECT_TRUE(list.GetAt(1)->Kill());
    EXPECT_FALSE(list.GetAt(0)->Chain());
}

TEST_F(MappingDialogTest, ButtonsFollowTheSelectionAndRowsMove)
{
    CMidiParameterArray list;
    // The rows carry the numbers 1, 2 and 3, which identify them after the moves.
    list.Add(row("2,1,0,0,127,0,0,0,1,1,0,0"));
    list.Add(row("2,2,0,0,127,0,1,0,1,1,0,0"));
    list.Add(row("2,3,0,0,127,0,2,0,1,1,0,0"));
    struct Seen
    {
        bool insert, remove, up, down;
        // Lets the vectors of recorded states be compared as a whole.
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    auto look = [&](CDialog& d) {
        // Button updates may still be waiting as messages after a selection, so they are handled
        // before the states are read.
        pumpPendingMessages();
        seen.push_back({enabled(d, IDC_MAPPING_INSERT), enabled(d, IDC_MAPPING_REMOVE),
                        enabled(d, IDC_MAPPING_UP), enabled(d, IDC_MAPPING_DOWN)});
    };
    run(list, 0, [&](CMidiParameterDlg& d) {
        look(d);  // nothing selected
        d.Pane().SelectRow(0);
        look(d);  // first row: no Up
        d.Pane().SelectRow(2);
        // Although an empty row follows, Down stays off: a real row may not trade places with it.
        look(d);                   // last real row: no Down
        click(d, IDC_MAPPING_UP);  // row 2 moves to 1
        d.Pane().SelectRow(0);
        // With row 0 selected the new row goes below it, and Remove then acts on that new row. The
        // numbers run 1,2,3, then 1,3,2 after Up, then 1,empty,3,2, and back to 1,3,2.
        click(d, IDC_MAPPING_INSERT);  // an empty row at 1
        click(d, IDC_MAPPING_REMOVE);  // and gone again
        click(d, IDOK);
    });
    EXPECT_EQ(seen, (std::vector<Seen>{
                        {false, false, false, false}, {true, true, false, true}, {true, true, true, false}}));
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.GetAt(0)->Number(), 1);
    EXPECT_EQ(list.GetAt(1)->Number(), 3);
    EXPECT_EQ(list.GetAt(2)->Number(), 2);
}

TEST_F(MappingDialogTest, TypedTextsGiveItemsOrLeaveTheCell)
{
    CMidiParameterArray list;
    list.Add(row("6,60,2,1,127,0,0,0,1,1,0,0"));  // note-on velocity of C3
    // Holds a typed text and the values row 0 must have afterwards. The fields that the text does
    // not touch are listed too, so a side effect on them fails the case.
    struct Case
    {
        int kind;
        const char* text;
        int number, channel;
        double from;
    };
    // The cases build on each other, so their order matters. With C3 as 60, "D3" gives 62; "200"
    // is limited to 127, and "x" and an empty text then leave that 127. Channel "*" means all and
    // is stored as -1, "99" is limited to 15. A comma works as the decimal sign, and "7" is
    // limited to 1.0.
    const Case cases[] = {
        {Pane::kNumber, "D3", 62, 2, 0.0},    {Pane::kNumber, "200", 127, 2, 0.0},
        {Pane::kNumber, "x", 127, 2, 0.0},    {Pane::kNumber, "", 127, 2, 0.0},
        {Pane::kChannel, "5", 127, 5, 0.0},   {Pane::kChannel, "*", 127, -1, 0.0},
        {Pane::kChannel, "99", 127, 15, 0.0}, {Pane::kFrom, "0,25", 127, 15, 0.25},
        {Pane::kFrom, "7", 127, 15, 1.0},     {Pane::kFrom, "abc", 127, 15, 1.0},
    };
    std::vector<std::string> failures;
    run(list, 0, [&](CMidiParameterDlg& d) {
        Pane& pane = d.Pane();
        for (const Case& c : cases) {
            // Hands the text to the pane as the cell's edit field would, without real typing.
            pane.OnControlTextChanged(pane.Cell(0, c.kind), c.text);
            const CMidiParameter& r = *list.GetAt(0);
            // Comparing doubles exactly is sound here, as 0, 0.25 and 1 have exact binary forms.
            if (r.Number() != c.number || r.Channel() != c.channel || r.From() != c.from)
                failures.push_back(std::string(c.text) + ": " + std::to_string(r.Number()) + " " +
                                   std::to_string(r.Channel()) + " " + std::to_string(r.From()));
        }
        click(d, IDCANCEL);
    });
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST_F(MappingDialogTest, CancelAfterLoadRestoresTheRowsAndOkDropsIncompleteOnes)
{
    const std::string path = (dir_ / "mapping-two.vstmap").string();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // dialog reads it.
    std::ofstream(path)
        << "[Mapping]\nMidi2Parm0=2,7,0,0,127,0,0,0,1,1,0,0\nMidi2Parm1=2,10,0,0,127,0,1,0,1,1,0,0\n";
    CMidiParameterArray list;
    list.Add(row("2,1,0,0,127,0,0,0,1,1,0,0"));
    int loadedRows = 0;
    run(list, 0, [&](CMidiParameterDlg& d) {
        // Must be set up before the click, which opens the file chooser.
        dialogtest::whenFileChooserOpens(path);
        click(d, IDC_MAPPING_LOAD);
        loadedRows = d.Pane().RowCount();
        click(d, IDCANCEL);
    });
    // Two loaded rows and the empty one: loading replaces the table's rows; appending would give
    // four.
    EXPECT_EQ(loadedRows, 3);
    ASSERT_EQ(list.GetSize(), 1);
    // Controller 1 is the row from before the load; the file held 7 and 10.
    EXPECT_EQ(list.GetAt(0)->Number(), 1);

    run(list, 0, [&](CMidiParameterDlg& d) {
        // The second run starts from the restored row, so row 1 is the empty one again.
        choose(d.Pane(), 1, Pane::kType, kMapCC + 2);
        choose(d.Pane(), 1, Pane::kParameter, 0);  // "* Learn *": no parameter yet
        click(d, IDOK);
    });
    EXPECT_EQ(list.GetSize(), 1);
}

// The largest mapping file the host reads (some 42,000 rows) loads into the table from "Load...",
// and the dialog closes within seconds; a byte more is refused in a message that says why, the
// table keeping its rows and the dialog answering its buttons.
TEST_F(MappingDialogTest, ALoadedMappingFileTooLargeIsRefusedInAMessageAndTheRowsStay)
{
    // Writes a mapping file of exactly the given number of bytes.
    const auto fileOf = [this](const std::string& name, uint64_t bytes) {
        std::string text = "[Mapping]\n";
        for (int i = 0; text.size() < bytes; ++i)
            text += "Midi2Parm" + std::to_string(i) + "=2,7,-1,0,127,0,3,0.000,1.000,1,0,0\n";
        // The loop stops at or beyond the wanted size, so this only ever shortens the text. One
        // byte is left for the newline, and the last row may be cut in the middle.
        text.resize(size_t(bytes - 1));
        text += "\n";
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    // The two sizes lie on either side of the limit, which pins it to the byte.
    const struct
    {
        std::string path;
        bool loads;
    } files[] = {
        {fileOf("largest.vstmap", kLargestMidiParameterMap), true},
        {fileOf("one byte more.vstmap", kLargestMidiParameterMap + 1), false},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        CMidiParameterArray list;
        // A fresh list for each file, with one row that Cancel must bring back in both cases.
        list.Add(row("2,1,0,0,127,0,0,0,1,1,0,0"));
        dialogtest::ShownMessage message;
        int rowsBefore = 0;
        int rowsAfter = 0;
        // The time covers opening, loading and closing, since run() returns after the dialog has
        // gone.
        const auto start = std::chrono::steady_clock::now();
        const INT_PTR result = run(list, 0, [&](CMidiParameterDlg& d) {
            rowsBefore = d.Pane().RowCount();
            dialogtest::whenFileChooserOpens(file.path);
            if (!file.loads)
                dialogtest::whenMessageShows(message);
            click(d, IDC_MAPPING_LOAD);
            rowsAfter = d.Pane().RowCount();
            click(d, IDCANCEL);
        });
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("%s: the dialog opened, loaded and closed in %.2f s\n", file.path.c_str(),
                    std::chrono::duration<double>(took).count());
        // A few seconds at most for the table of the largest file to fill and go.
        EXPECT_LT(took, 8 * testsupport::refusalLimit());
        EXPECT_EQ(result, IDCANCEL) << "the dialog did not answer Cancel";
        if (file.loads) {
            EXPECT_FALSE(message.shown);
            EXPECT_GT(rowsAfter, 40000);
        } else {
            EXPECT_TRUE(message.shown) << "no message";
            EXPECT_EQ(message.caption, "Load");
            EXPECT_NE(message.text.find(file.path), std::string::npos) << message.text;
            EXPECT_NE(message.text.find("larger than 2 MB, the most a mapping file may hold"),
                      std::string::npos)
                << message.text;
            // A refusal must leave the old row and the empty one, two in all.
            EXPECT_EQ(rowsAfter, rowsBefore);
        }
        ASSERT_EQ(list.GetSize(), 1);
        EXPECT_EQ(list.GetAt(0)->Number(), 1);
    }
}

// Real input: a right click on the empty row's type cell opens its list, choosing "CC" sets the
// row; the table saved through the file chooser reads back with Python's configparser.
TEST_F(MappingDialogTest, RightClickListSetsTheTypeAndTheSavedMapReadsBack)
{
    CMidiParameterArray list;
    list.Add(row("2,7,0,0,127,0,1,0,1,1,0,0"));
    // Stays -1 unless the command's callback runs, so a script that never finished fails the check
    // below.
    int status = -1;
    const std::string path = (dir_ / "mapping-saved.vstmap").string();
    run(list, 0, [&](CMidiParameterDlg& d) {
        Pane& pane = d.Pane();
        const CRect cell = pane.Cell(1, Pane::kType)->GetRect();
        // The cell's rectangle is relative to the pane, while xdotool needs a point relative to
        // the dialog's window.
        const std::string where = dialogtest::pointInWindow(pane, d, cell.left + 4, cell.CenterPoint().y);
        const std::string window = std::to_string(d.x11WindowId());
        // The list from its first line: "* Learn *", "* None *", "Bank", "Program", "CC".
        dialogtest::runThen("xdotool windowfocus --sync " + window + " && xdotool mousemove --window " +
                                window + " " + where +
                                " && sleep 0.1 && xdotool click 3 && sleep 0.4 && "
                                "xdotool key --delay 60 Home Down Down Down Down Return && sleep 0.3",
                            [&](int result) {
                                // Runs when xdotool has exited, with the dialog still open; the
                                // dialog has to keep handling events meanwhile or the click and
                                // keys would have no effect.
                                status = result;
                                pumpPendingMessages();
                                choose(pane, 1, Pane::kNumber, 74 + 1);
                                choose(pane, 1, Pane::kParameter, 2 + 2);
                                dialogtest::whenFileChooserOpens(path);
                                click(d, IDC_MAPPING_SAVE);
                                click(d, IDOK);
                            });
    });
    ASSERT_EQ(status, 0);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(1)->Type(), kMapCC);
    // optionxform=str keeps the case of the keys, which configparser would otherwise turn to lower
    // case. Fields 0 and 1 are the type and number, field 6 the parameter.
    const std::string script =
        "import configparser,sys\nc=configparser.ConfigParser()\nc.optionxform=str\n"
        "c.read(sys.argv[1])\nm=c['Mapping']\n"
        "print(sorted(m.keys()), m['Midi2Parm1'].split(',')[:2], m['Midi2Parm1'].split(',')[6])\n";
    std::ofstream(dir_ / "mapping-read.py") << script;
    const std::string output =
        testsupport::commandOutput("/usr/bin/python3 " + (dir_ / "mapping-read.py").string() + " " + path);
    // Exactly two keys: the empty row at the end of the table is not written to the file.
    EXPECT_EQ(output, "['Midi2Parm0', 'Midi2Parm1'] ['2', '74'] 2\n");
}

}  // namespace
