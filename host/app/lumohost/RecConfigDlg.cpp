/*
 * Shows the recorder's settings as five knobs and a check box and exchanges them with the dialog's
 * members. Layout, ranges and data exchange each keep their own table keyed by control id, so a
 * new knob needs an entry in all three. The floating-point box controls whether the bits knob can
 * be used, both on opening and after each click.
 */
#include "host/app/lumohost/RecConfigDlg.h"

#include "host/app/KnobWnd.h"
#include "host/midi/dialogs/DialogTemplates.h"

namespace {

DialogTemplate recorderTemplate()
{
    DialogTemplate made{"Wave Recorder Configuration", {290, 110}, {}};
    // Columns are 55 units apart; the last knob spans 230 to 275 within the width of 290.
    const struct
    {
        int id;
        const char* text;
        int left;
    } knobs[] = {{CRecConfigDlg::kChannels, "C&hannels", 5},
                 {CRecConfigDlg::kBits, "&Bits", 60},
                 {CRecConfigDlg::kWindingDb, "&Winding dB", 115},
                 {CRecConfigDlg::kPlaybackDb, "&Playback dB", 170},
                 {CRecConfigDlg::kRecordingDb, "&Recording dB", 225}};
    for (const auto& knob : knobs) {
        made.controls.push_back(
            {ControlKind::Text, -1, knob.text, {knob.left, 5, knob.left + 55, 15}, SS_CENTER});
        made.controls.push_back({ControlKind::Custom,
                                 knob.id,
                                 "",
                                 {knob.left + 5, 17, knob.left + 50, 62},
                                 WS_TABSTOP | CKnobWnd::kValueStyle | CKnobWnd::kFocusStyle,
                                 "Knob"});
    }
    made.controls.push_back({ControlKind::CheckBox,
                             CRecConfigDlg::kFloatingPoint,
                             "&Floating-point",
                             {5, 70, 110, 82},
                             WS_TABSTOP});
    made.controls.push_back({ControlKind::DefPushButton, IDOK, "OK", {170, 88, 225, 102}, WS_TABSTOP});
    made.controls.push_back({ControlKind::PushButton, IDCANCEL, "Cancel", {230, 88, 285, 102}, WS_TABSTOP});
    return made;
}

}  // namespace

CRecConfigDlg::CRecConfigDlg(CWnd* parent) : CDialog(registeredTemplate(kDialogId, recorderTemplate), parent)
{}

BOOL CRecConfigDlg::OnInitDialog()
{
    // A COLORREF is laid out as 0x00BBGGRR, so 0xF00000 is blue and 0xF08000 a lighter blue with
    // some green.
    const struct
    {
        int id;
        int minimum;
        int maximum;
        COLORREF color;
    } ranges[] = {{kChannels, 1, 32, 0xF00000},
                  {kBits, 8, 32, 0xF00000},
                  {kWindingDb, -60, 0, 0xF08000},
                  {kPlaybackDb, -60, 10, 0xF08000},
                  {kRecordingDb, -60, 10, 0xF08000}};
    // Ranges are set before the base call moves the members into the knobs, so each value arrives
    // with its range in place.
    for (const auto& range : ranges)
        if (auto* knob = control<CKnobWnd>(range.id)) {
            knob->SetRange(range.minimum, range.maximum);
            knob->SetColor(range.color);
            knob->SetBitmap(146);
        }
    const BOOL result = CDialog::OnInitDialog();
    // Has to follow the base call, as it reads the check box that the exchange has just set.
    OnFloatingPoint();
    return result;
}

void CRecConfigDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, kFloatingPoint, floatingPoint);
    // values and ids run in parallel and must keep the same order.
    int* values[] = {&channels, &bits, &windingDb, &playbackDb, &recordingDb};
    const int ids[] = {kChannels, kBits, kWindingDb, kPlaybackDb, kRecordingDb};
    for (int n = 0; n < 5; ++n) {
        // DDX_Knob works on an unsigned value, so a negative level makes a round trip: -60 goes in
        // as 4294967236 and the cast below brings back -60.
        auto value = static_cast<unsigned>(*values[n]);
        DDX_Knob(dx, ids[n], value);
        *values[n] = static_cast<int>(value);
    }
}

BOOL CRecConfigDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only a click on the box is handled here; everything else, OK and Cancel included, goes to
    // the base class.
    if (static_cast<int>(LOWORD(wParam)) == kFloatingPoint && HIWORD(wParam) == BN_CLICKED) {
        OnFloatingPoint();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Disables the bits knob while floating-point is checked. The knob keeps its value and still takes
// part in the exchange, so bits is filled on OK either way. Without a check box the knob stays
// enabled.
void CRecConfigDlg::OnFloatingPoint()
{
    auto* box = control<CButton>(kFloatingPoint);
    if (CWnd* bitsKnob = GetDlgItem(kBits))
        bitsKnob->EnableWindow(box == nullptr || box->GetCheck() == 0);
}
