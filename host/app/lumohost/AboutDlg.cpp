/*
 * Lays out the about box from a template built in code, then fits it to its text at run time. On
 * initialisation the empty static text is swapped for the link control, which measures the loaded
 * string. Extra height or width found there is passed on to the controls below and to the dialog
 * itself.
 */
#include "host/app/lumohost/AboutDlg.h"

#include "host/midi/dialogs/DialogTemplates.h"
#include "host/ui/Resources.h"

#include <algorithm>
#include <vector>

namespace {

DialogTemplate aboutTemplate()
{
    DialogTemplate made{"About", {230, 70}, {}};
    made.controls.push_back({ControlKind::Text, CAboutDlg::kLinkText, "", {10, 10, 220, 34}});
    made.controls.push_back({ControlKind::Text,
                             -1,
                             "VST PlugIn Technology by Steinberg\nASIO Technology by Steinberg",
                             {10, 36, 170, 60}});
    made.controls.push_back({ControlKind::DefPushButton, IDOK, "OK", {175, 48, 220, 62}, WS_TABSTOP});
    return made;
}

}  // namespace

CRect CAboutDlg::clientRectOf(CWnd* child) const
{
    CRect rect;
    child->GetWindowRect(&rect);
    CPoint topLeft(rect.left, rect.top);
    // Only the corner is converted from screen to client coordinates; width and height are the
    // same in both.
    ScreenToClient(&topLeft);
    return CRect(topLeft.x, topLeft.y, topLeft.x + rect.Width(), topLeft.y + rect.Height());
}

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(registeredTemplate(kDialogId, aboutTemplate), parent) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(dialogTemplate().caption + " " + loadString(128));
    // The link text takes the place of its template's static text, growing it (and the dialog)
    // when the text needs more room.
    if (CWnd* placeholder = GetDlgItem(kLinkText)) {
        // The rectangle must be read before the placeholder is destroyed. The link control then
        // takes over both its place and its id.
        const CRect rect = clientRectOf(placeholder);
        placeholder->DestroyWindow();
        links_.Create(rect, this, kLinkText);
        const CSize needed = links_.SetText(loadString(110), GetFont(), 2 * rect.Width());
        // Clamped at zero, so short text never shrinks the dialog. With a placeholder 40 high and
        // text needing 52, grow is 12.
        const int grow = std::max(0, static_cast<int>(needed.cy) - rect.Height());
        const int widen = std::max(0, static_cast<int>(needed.cx) - rect.Width());
        links_.MoveWindow(rect.left, rect.top, rect.Width() + widen, rect.Height() + grow);
        if (grow > 0 || widen > 0) {
            // Iterates over a copy of the child list. Controls starting at or below the
            // placeholder's old bottom edge move down by grow; those beside or above it stay, and
            // widening moves none of them.
            for (CWnd* child : std::vector<CWnd*>(children())) {
                const CRect place = clientRectOf(child);
                if (child != &links_ && place.top >= rect.bottom)
                    child->MoveWindow(place.left, place.top + grow, place.Width(), place.Height());
            }
            CRect whole;
            GetWindowRect(&whole);
            // The dialog grows by the same amounts as the link control, which keeps the space to
            // the right of it and below the moved controls unchanged.
            MoveWindow(whole.left, whole.top, whole.Width() + widen, whole.Height() + grow);
        }
    }
    return TRUE;
}
