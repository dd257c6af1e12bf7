/*
 * Shows a modal list of names and returns the one the user picks. The caller fills `names` before
 * the dialog opens, because OnInitDialog copies them into the list, and reads chosenIndex and
 * chosenName after IDOK. OK is enabled only while a row is selected, and a double click ends in
 * the same OnOK.
 */
#include "host/app/lumohost/ShellSelDlg.h"

#include "host/midi/dialogs/DialogTemplates.h"

namespace {

DialogTemplate shellTemplate()
{
    DialogTemplate made{"Select Plugin...", {186, 130}, {}};
    // There is no LBS_SORT, so rows keep the order of `names` and a row's index is valid in both;
    // sorting would break chosenIndex.
    made.controls.push_back({ControlKind::ListBox,
                             CShellSelDlg::kList,
                             "",
                             {7, 7, 179, 100},
                             WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY});
    made.controls.push_back({ControlKind::DefPushButton, IDOK, "OK", {37, 108, 87, 122}, WS_TABSTOP});
    made.controls.push_back({ControlKind::PushButton, IDCANCEL, "Cancel", {99, 108, 149, 122}, WS_TABSTOP});
    return made;
}

}  // namespace

CShellSelDlg::CShellSelDlg(CWnd* parent) : CDialog(registeredTemplate(kDialogId, shellTemplate), parent) {}

BOOL CShellSelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* list = control<CListBox>(kList)) {
        list->ResetContent();
        for (const std::string& name : names)
            list->AddString(name);
        list->SetFocus();
    }
    enableOk();
    // FALSE tells the dialog that the focus has already been set, so it stays on the list.
    return FALSE;
}

void CShellSelDlg::enableOk()
{
    auto* list = control<CListBox>(kList);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(list != nullptr && list->GetCurSel() >= 0);
}

BOOL CShellSelDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<int>(LOWORD(wParam)) == kList) {
        if (HIWORD(wParam) == LBN_SELCHANGE)
            enableOk();
        else if (HIWORD(wParam) == LBN_DBLCLK)
            OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CShellSelDlg::OnOK()
{
    auto* list = control<CListBox>(kList);
    const int index = list != nullptr ? list->GetCurSel() : -1;
    // A double click gets here without the OK button, so the selection is checked again; without
    // one the dialog stays open.
    if (index < 0)
        return;
    chosenIndex = index;
    list->GetText(index, chosenName);
    EndDialog(IDOK);
}
