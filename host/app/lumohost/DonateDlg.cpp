/*
 * Shows a fixed text in a small modal box whose layout is built in code instead of being read from
 * a resource. The constructor registers the template under the dialog's id, and the text goes in
 * once the controls exist.
 */
#include "host/app/lumohost/DonateDlg.h"

#include "host/midi/dialogs/DialogTemplates.h"
#include "host/resources/HostResources.h"

namespace {

DialogTemplate donateTemplate()
{
    DialogTemplate made{"Please contribute!", {300, 200}, {}};
    made.controls.push_back(
        {ControlKind::Edit, CDonateDlg::kAddress, "", {5, 5, 295, 17}, ES_READONLY | ES_AUTOHSCROLL});
    made.controls.push_back({ControlKind::Edit,
                             CDonateDlg::kText,
                             "",
                             {5, 22, 295, 170},
                             ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP});
    made.controls.push_back({ControlKind::Text, CDonateDlg::kStatus, "", {5, 178, 230, 190}});
    made.controls.push_back({ControlKind::DefPushButton, IDOK, "OK", {240, 176, 295, 192}, WS_TABSTOP});
    return made;
}

}  // namespace

CDonateDlg::CDonateDlg(CWnd* parent) : CDialog(registeredTemplate(kDialogId, donateTemplate), parent) {}

BOOL CDonateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A text resource that cannot be loaded leaves the box empty; the dialog still opens.
    if (CWnd* text = GetDlgItem(kText))
        text->SetWindowText(loadTextResource(67, "TXT").value_or(""));
    return TRUE;
}
