/*
 * Builds and runs the two dialogs that edit a MIDI filter. The settings dialog works on its own
 * filter_: TakeFrom fills it, DoDataExchange turns its flags and mask into box states, OnOK turns
 * the boxes back into flags, and ApplyTo hands the result on. The set editor opens from it through
 * editSetOf and changes a 16-byte copy, one bit per note or controller. Note On and Control Change
 * have three-state boxes whose state must agree with their sets, so both a click and an edited set
 * lead to a correction.
 */
#include "host/midi/dialogs/FilterDialogs.h"

#include "host/midi/dialogs/DialogTemplates.h"

#include "host/midi/filters/MidiNote.h"
#include "host/ui/Resources.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The bits follow the MIDI status bytes: a channel kind sits at 8 plus the high nibble (Note On,
// 0x90: 8 + 9 = 17), a system message at the low nibble (Clock, 0xF8: 8).
struct BoxBit
{
    int id;
    int bit;
};

// The channel-message kinds: the box and the flag bit it stands for.
constexpr BoxBit kKindBoxes[] = {
    {IDC_FILTER_NOTE_OFF, 16},       {IDC_FILTER_NOTE_ON, 17},        {IDC_FILTER_AFTERTOUCH, 18},
    {IDC_FILTER_CONTROL_CHANGE, 19}, {IDC_FILTER_PROGRAM_CHANGE, 20}, {IDC_FILTER_CHANNEL_PRESSURE, 21},
    {IDC_FILTER_PITCH_BEND, 22},
};

// The system messages: the box and its bit of the system mask.
constexpr BoxBit kSystemBoxes[] = {
    {IDC_FILTER_SYSEX, 0},           {IDC_FILTER_MTC, 1},           {IDC_FILTER_SONG_POSITION, 2},
    {IDC_FILTER_SONG_SELECT, 3},     {IDC_FILTER_TUNE_REQUEST, 6},  {IDC_FILTER_CLOCK, 8},
    {IDC_FILTER_START, 10},          {IDC_FILTER_CONTINUE, 11},     {IDC_FILTER_STOP, 12},
    {IDC_FILTER_ACTIVE_SENSING, 14}, {IDC_FILTER_SYSTEM_RESET, 15},
};

// Bits of the old flags that the dialog keeps as they are: 23 and 28 to 31.
constexpr uint32_t kKeptFlags = 0xF0800000u;

DialogTemplate settingsTemplate()
{
    DialogTemplate made{"Filter Settings", {250, 194}, {}};
    auto& c = made.controls;
    c.push_back({ControlKind::GroupBox, -1, "Channel Messages", {7, 7, 120, 108}});
    // Paired with kKindBoxes by index, so both must keep the same order.
    const char* kindTexts[] = {"Note Off",       "Note On",          "Aftertouch", "Control Change",
                               "Program Change", "Channel Pressure", "Pitch Bend"};
    for (int k = 0; k < 7; ++k) {
        // These two boxes end at 92 instead of 114 to leave room for their "..." buttons at 95.
        const bool threeState =
            kKindBoxes[k].id == IDC_FILTER_NOTE_ON || kKindBoxes[k].id == IDC_FILTER_CONTROL_CHANGE;
        const int top = 19 + 12 * k;
        c.push_back({threeState ? ControlKind::ThreeState : ControlKind::CheckBox,
                     kKindBoxes[k].id,
                     kindTexts[k],
                     {14, top, threeState ? 92 : 114, top + 10},
                     WS_TABSTOP});
    }
    c.push_back({ControlKind::PushButton, IDC_FILTER_EDIT_NOTES, "...", {95, 30, 113, 42}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_FILTER_EDIT_CONTROLLERS, "...", {95, 54, 113, 66}, WS_TABSTOP});
    c.push_back({ControlKind::GroupBox, -1, "Channels", {7, 112, 120, 188}});
    for (int channel = 0; channel < 16; ++channel) {
        // Four to a row: channel 6 has index 5, so column 1 and row 1, which puts it at left 40,
        // top 136.
        const int left = 14 + (channel % 4) * 26, top = 124 + (channel / 4) * 12;
        c.push_back({ControlKind::CheckBox,
                     IDC_FILTER_CHANNEL_1 + channel,
                     std::to_string(channel + 1),
                     {left, top, left + 24, top + 10},
                     WS_TABSTOP});
    }
    c.push_back({ControlKind::PushButton, IDC_FILTER_ALL, "All", {14, 172, 62, 184}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_FILTER_NONE, "None", {66, 172, 114, 184}, WS_TABSTOP});
    c.push_back({ControlKind::GroupBox, -1, "System Messages", {126, 7, 243, 158}});
    // Matched to kSystemBoxes by index; a new message needs an entry in both and a higher loop
    // count.
    const char* systemTexts[] = {"SysEx",          "MTC Quarter Frame", "Song Position Pointer",
                                 "Song Select",    "Tune Request",      "Clock",
                                 "Start",          "Continue",          "Stop",
                                 "Active Sensing", "System Reset"};
    for (int k = 0; k < 11; ++k) {
        const int top = 19 + 12 * k;
        c.push_back({ControlKind::CheckBox,
                     kSystemBoxes[k].id,
                     systemTexts[k],
                     {133, top, 238, top + 10},
                     WS_TABSTOP});
    }
    c.push_back({ControlKind::DefPushButton, IDOK, "OK", {126, 172, 182, 186}, WS_GROUP | WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDCANCEL, "Cancel", {187, 172, 243, 186}, WS_TABSTOP});
    return made;
}

// Serves notes as well as controllers. The list has no LBS_SORT, because the editor takes the line
// number as the bit number.
DialogTemplate controllersTemplate()
{
    return {"Filter Controllers",
            {186, 200},
            {
                {ControlKind::ListBox,
                 IDC_FILTER_LINES,
                 "",
                 {7, 7, 179, 168},
                 WS_TABSTOP | WS_VSCROLL | LBS_MULTIPLESEL},
                {ControlKind::PushButton, IDC_FILTER_ALL, "All", {7, 176, 45, 190}, WS_TABSTOP},
                {ControlKind::PushButton, IDC_FILTER_NONE, "None", {49, 176, 87, 190}, WS_TABSTOP},
                {ControlKind::DefPushButton, IDOK, "OK", {95, 176, 135, 190}, WS_GROUP | WS_TABSTOP},
                {ControlKind::PushButton, IDCANCEL, "Cancel", {139, 176, 179, 190}, WS_TABSTOP},
            }};
}

// True when all 128 bits of the 16-byte set are on; OnOK uses it to spot a set that names every
// controller.
bool allSet(const uint8_t* set)
{
    for (int i = 0; i < 16; ++i)
        if (set[i] != 0xFF)
            return false;
    return true;
}

}  // namespace

bool IsSetEmpty(const uint8_t* set)
{
    for (int i = 0; i < 16; ++i)
        if (set[i] != 0)
            return false;
    return true;
}

// Called with the state the click has already produced. In the usual order unchecked, checked,
// indeterminate, an empty set leaves the box alternating between unchecked and checked, a
// non-empty one between checked and indeterminate.
int SkipThreeStateAfterClick(int check, bool setEmpty)
{
    if (setEmpty && check == BST_INDETERMINATE)
        return BST_UNCHECKED;
    if (!setEmpty && check == BST_UNCHECKED)
        return BST_CHECKED;
    return check;
}

// Unlike the click rule, this turns unchecked into indeterminate, not checked, so a non-empty set
// does not by itself switch the box to dropping all. A checked box stays checked whatever the set
// holds.
int AdjustThreeStateToSet(int check, bool setEmpty)
{
    if (!setEmpty && check == BST_UNCHECKED)
        return BST_INDETERMINATE;
    if (setEmpty && check == BST_INDETERMINATE)
        return BST_UNCHECKED;
    return check;
}

// The set editor.

CFilterCtrlDlg::CFilterCtrlDlg(uint8_t* set, std::string caption, bool noteNames, CWnd* parent)
    : CDialog(registeredTemplate(IDD_FILTER_CONTROLLERS, controllersTemplate), parent), set_(set),
      caption_(std::move(caption)), noteNames_(noteNames)
{}

std::string CFilterCtrlDlg::LineText(int index, bool noteNames)
{
    std::string name;
    if (noteNames)
        name = CMidiNote().GetName(index, true);
    else
        loadString(static_cast<UINT>(300 + index), name);
    char line[16];
    std::snprintf(line, sizeof line, "%03d%c ", index, name.empty() ? ' ' : ':');
    return line + name;
}

BOOL CFilterCtrlDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!caption_.empty())
        SetWindowText(caption_);
    CListBox* lines = control<CListBox>(IDC_FILTER_LINES);
    // Line i stands for bit i, here and in OnOK. With a null set the lines still appear, but none
    // is selected.
    for (int i = 0; i < 128; ++i) {
        lines->AddString(LineText(i, noteNames_));
        if (set_ != nullptr && CMidiFilter::TestBit(set_, i))
            lines->SetSel(i, TRUE);
    }
    return TRUE;
}

BOOL CFilterCtrlDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_FILTER_ALL || id == IDC_FILTER_NONE)) {
        // Index -1 applies the selection to the whole list.
        control<CListBox>(IDC_FILTER_LINES)->SetSel(-1, id == IDC_FILTER_ALL);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CFilterCtrlDlg::OnOK()
{
    if (set_ != nullptr) {
        CListBox* lines = control<CListBox>(IDC_FILTER_LINES);
        std::memset(set_, 0, 16);
        for (int i = 0; i < 128; ++i)
            if (lines->GetSel(i) > 0)
                set_[i >> 3] = static_cast<uint8_t>(set_[i >> 3] | (1u << (i & 7)));
    }
    CDialog::OnOK();
}

// The settings dialog.

CFilterDlg::CFilterDlg(CWnd* parent)
    : CDialog(registeredTemplate(IDD_FILTER_SETTINGS, settingsTemplate), parent)
{}

void CFilterDlg::TakeFrom(const CMidiFilter& source)
{
    filter_.SetFlags(source.GetFlags());
    filter_.SetSystemMask(source.GetSystemMask());
    filter_.SetNoteFilter(source.GetNoteFilter());
    filter_.SetControllerFilter(source.GetControllerFilter());
    // A source of another type leaves the toggle set of the working copy as it was.
    if (const auto* transforming = dynamic_cast<const CMidiFilterTrans*>(&source))
        filter_.SetToggleSet(transforming->ToggleSet());
}

void CFilterDlg::ApplyTo(CMidiFilter& target) const
{
    target.SetFlags(filter_.GetFlags());
    target.SetSystemMask(filter_.GetSystemMask());
    target.SetNoteFilter(filter_.GetNoteFilter());
    target.SetControllerFilter(filter_.GetControllerFilter());
}

void CFilterDlg::DoDataExchange(CDataExchange* dx)
{
    if (dx->m_bSaveAndValidate)
        return;  // OK reads the boxes itself
    const uint32_t flags = filter_.GetFlags();
    const uint32_t mask = filter_.GetSystemMask();
    // Channel n is bit n - 1 of the flags; a set bit shows as a check and means the channel is
    // dropped.
    for (int channel = 0; channel < 16; ++channel)
        box(IDC_FILTER_CHANNEL_1 + channel)->SetCheck((flags >> channel) & 1);
    for (const BoxBit& kind : kKindBoxes)
        box(kind.id)->SetCheck((flags >> kind.bit) & 1);
    for (const BoxBit& system : kSystemBoxes)
        box(system.id)->SetCheck((mask >> system.bit) & 1);
    // Unchecked over a non-empty set: the set decides, shown indeterminate.
    box(IDC_FILTER_NOTE_ON)
        ->SetCheck(
            AdjustThreeStateToSet(box(IDC_FILTER_NOTE_ON)->GetCheck(), IsSetEmpty(filter_.GetNoteFilter())));
    box(IDC_FILTER_CONTROL_CHANGE)
        ->SetCheck(AdjustThreeStateToSet(box(IDC_FILTER_CONTROL_CHANGE)->GetCheck(),
                                         IsSetEmpty(filter_.GetControllerFilter())));
}

void CFilterDlg::onThreeStateClicked(int boxId)
{
    const uint8_t* set =
        boxId == IDC_FILTER_NOTE_ON ? filter_.GetNoteFilter() : filter_.GetControllerFilter();
    box(boxId)->SetCheck(SkipThreeStateAfterClick(box(boxId)->GetCheck(), IsSetEmpty(set)));
}

// Works on a copy, so Cancel in the editor changes nothing. After OK the set goes into filter_ at
// once and the box is corrected to match; OnOK later rebuilds the flags from both.
void CFilterDlg::editSetOf(int boxId, bool notes)
{
    uint8_t copy[16];
    std::memcpy(copy, notes ? filter_.GetNoteFilter() : filter_.GetControllerFilter(), sizeof copy);
    // The note editor takes string 1178 as its caption; the controller editor passes none and
    // keeps the template's.
    CFilterCtrlDlg editor(copy, notes ? loadString(1178) : std::string(), notes, this);
    if (editor.DoModal() != IDOK)
        return;
    if (notes)
        filter_.SetNoteFilter(copy);
    else
        filter_.SetControllerFilter(copy);
    box(boxId)->SetCheck(AdjustThreeStateToSet(box(boxId)->GetCheck(), IsSetEmpty(copy)));
}

BOOL CFilterDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDC_FILTER_NOTE_ON:
        case IDC_FILTER_CONTROL_CHANGE:
            onThreeStateClicked(id);
            return TRUE;
        case IDC_FILTER_EDIT_NOTES:
            editSetOf(IDC_FILTER_NOTE_ON, true);
            return TRUE;
        case IDC_FILTER_EDIT_CONTROLLERS:
            editSetOf(IDC_FILTER_CONTROL_CHANGE, false);
            return TRUE;
        case IDC_FILTER_ALL:
        case IDC_FILTER_NONE:
            // All and None touch the 16 channel boxes, not the message kinds or the system
            // messages.
            for (int channel = 0; channel < 16; ++channel)
                box(IDC_FILTER_CHANNEL_1 + channel)
                    ->SetCheck(id == IDC_FILTER_ALL ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CFilterDlg::OnOK()
{
    // An indeterminate box drops only what its set names.
    for (int id : {IDC_FILTER_NOTE_ON, IDC_FILTER_CONTROL_CHANGE})
        if (box(id)->GetCheck() == BST_INDETERMINATE)
            box(id)->SetCheck(BST_UNCHECKED);
    const uint32_t old = filter_.GetFlags();
    // Starts from the bits that the boxes and sets do not decide; the rest are built anew, so
    // clearing a box clears its bit. Channels 1 and 10 plus Note On add 0x1 + 0x200 + 0x20000 =
    // 0x20201.
    uint32_t flags = old & (kKeptFlags | CMidiFilter::kAllNotesToggle);
    for (int channel = 0; channel < 16; ++channel)
        if (box(IDC_FILTER_CHANNEL_1 + channel)->GetCheck() == BST_CHECKED)
            flags |= 1u << channel;
    for (const BoxBit& kind : kKindBoxes)
        if (box(kind.id)->GetCheck() == BST_CHECKED)
            flags |= 1u << kind.bit;
    if (!IsSetEmpty(filter_.GetNoteFilter()))
        flags |= CMidiFilter::kNoteSetInUse;
    if (!IsSetEmpty(filter_.ToggleSet()))
        flags |= CMidiFilter::kToggleSetNotEmpty;
    if (!IsSetEmpty(filter_.GetControllerFilter())) {
        flags |= CMidiFilter::kControllerSetInUse;
        // A set naming all 128 controllers amounts to dropping every control change, so the flag
        // goes up even if the box is unchecked.
        if (allSet(filter_.GetControllerFilter()))
            flags |= CMidiFilter::kDropControlChange;
    }
    // Starts from zero, so mask bits without a box come out clear. SysEx and Clock checked give
    // 0x001 + 0x100 = 0x101.
    uint32_t mask = 0;
    for (const BoxBit& system : kSystemBoxes)
        if (box(system.id)->GetCheck() == BST_CHECKED)
            mask |= 1u << system.bit;
    filter_.SetFlags(flags);
    filter_.SetSystemMask(mask);
    CDialog::OnOK();
}
