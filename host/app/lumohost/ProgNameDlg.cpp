/*
 * Builds a small dialog around one edit box and exchanges its text with the public name member.
 * The caller fills name before opening the dialog and reads it after OK.
 */
#include "host/app/lumohost/ProgNameDlg.h"

#include "host/midi/dialogs/DialogTemplates.h"

namespace {

DialogTemplate programNameTemplate()
{
    DialogTemplate made{"Set Program Name", {220, 62}, {}};
    made.controls.push_back({ControlKind::Text, -1, "Update current program name:", {7, 7, 213, 17}});
    // ES_AUTOHSCROLL lets a name longer than the box scroll; the dialog itself sets no length
    // limit.
    made.controls.push_back({ControlKind::Edit,
                             CProgNameDlg::kName,
                             "",
                             {7, 19, 213, 31},
                             ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER});
    made.controls.push_back({ControlKind::DefPushButton, IDOK, "OK", {104, 40, 156, 54}, WS_TABSTOP});
    made.controls.push_back({ControlKind::PushButton, IDCANCEL, "Cancel", {161, 40, 213, 54}, WS_TABSTOP});
    return made;
}

}  // namespace

CProgNameDlg::CProgNameDlg(CWnd* parent) : CDialog(registeredTemplate(kDialogId, programNameTemplate), parent)
{}

void CProgNameDlg::DoDataExchange(CDataExchange* dx)
{
    // Works in both directions: name to box on opening, box to name on OK.
    DDX_Text(dx, kName, name);
}
