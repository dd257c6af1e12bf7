/*
 * Hosts the remap grid on a property page and, on templates that have the field, lets the user
 * type the number of rows. Opening the page binds the grid, settles which controls show and lays
 * the grid out last. A typed count starts a timer, and applyRowCount runs when it fires or when OK
 * comes first; countChangePending_ tells OnOK whether that is still due.
 */
#include "host/Pane/RemapPage.h"

#include "host/ui/Controls.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The template: the grid fills the page (260 × 190 dialog units).
const DialogTemplate& remapTemplate()
{
    static const DialogTemplate made = [] {
        DialogTemplate page{
            "Remap",
            {260, 190},
            {{ControlKind::Custom, IDC_REMAP_GRID, "", {0, 0, 260, 190}, WS_VSCROLL, Pane::Wnd::kClassName}}};
        // Runs once, when the first page on this template is constructed.
        registerDialogTemplate(IDD_REMAP, page);
        return page;
    }();
    return made;
}

}  // namespace

CRemapPage::CRemapPage() : CPropertyPage(remapTemplate()) {}

CRemapPage::CRemapPage(const DialogTemplate& page) : CPropertyPage(page) {}

void CRemapPage::DoDataExchange(CDataExchange* dx)
{
    // The count field stands for the whole group: without it, caption and count are not exchanged.
    if (GetDlgItem(IDC_REMAP_COUNT) != nullptr) {
        DDX_Text(dx, IDC_REMAP_CAPTION, caption);
        DDX_Text(dx, IDC_REMAP_COUNT, rowCount);
    }
    DDX_Control(dx, IDC_REMAP_GRID, grid_);
}

BOOL CRemapPage::OnInitDialog()
{
    if (!rowCountEditing) {
        for (int id : {IDC_REMAP_CAPTION, IDC_REMAP_COUNT, IDC_REMAP_SPIN})
            if (CWnd* control = GetDlgItem(id))
                control->ShowWindow(SW_HIDE);
    } else if (caption.empty()) {
        // An empty caption takes the template's text before the base call, whose data exchange
        // would otherwise write the empty string into the control.
        if (CWnd* text = GetDlgItem(IDC_REMAP_CAPTION))
            caption = text->GetWindowText();
    }
    // -1 stands for one row per label, so the labels must be filled in before the page opens.
    if (defaultCount == -1)
        defaultCount = static_cast<int>(grid_.rowLabels.size());
    BOOL result = CPropertyPage::OnInitDialog();
    // Without the row count the grid takes the room of the hidden controls above it.
    CWnd* spin = GetDlgItem(IDC_REMAP_SPIN);
    if (!rowCountEditing && spin != nullptr && grid_.GetSafeHwnd() != 0) {
        CRect area = grid_.GetPlacedRect();
        area.top = spin->GetPlacedRect().top;
        grid_.MoveWindow(area);
    }
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_REMAP_SPIN)))
        spin->SetRange(lowestCount, highestCount);
    // Comes after the move above, so that the rows are laid out for the final height.
    grid_.Initialize();
    return result;
}

void CRemapPage::applyRowCount()
{
    // Stops the repeating timer, so one change is applied once.
    KillTimer(kCountTimer);
    countChangePending_ = false;
    CWnd* field = GetDlgItem(IDC_REMAP_COUNT);
    if (field == nullptr)
        return;
    const std::string typed = field->GetWindowText();
    // A text that is no number counts as 0.
    const long count = std::strtol(typed.c_str(), nullptr, 10);
    // With the initial limits of -1 and 32, a typed 50 becomes 32 and the field is corrected to
    // match. std::clamp needs lowestCount not to exceed highestCount.
    const long limited = std::clamp<long>(count, lowestCount, highestCount);
    if (limited != count)
        field->SetWindowText(std::to_string(limited));
    rowCount = static_cast<int>(limited);
    grid_.Layout(rowCount < 0 ? defaultCount : rowCount);
}

void CRemapPage::OnTimer(UINT_PTR id)
{
    if (id == kCountTimer)
        applyRowCount();
}

void CRemapPage::OnOK()
{
    // OK within the waiting second would otherwise close the page with the old row count.
    if (countChangePending_)
        applyRowCount();
    CPropertyPage::OnOK();
}

LRESULT CRemapPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_REMAP_COUNT && HIWORD(wParam) == EN_CHANGE) {
        // Setting the same timer again restarts it, so the grid is rebuilt a second after the last
        // change, not at each key.
        SetTimer(kCountTimer, 1000);
        countChangePending_ = true;
        return 0;
    }
    if (message == WM_MOUSEWHEEL) {
        // The wheel turns the grid wherever the pointer is on the page.
        grid_.SendMessage(WM_MOUSEWHEEL, wParam, lParam);
        return 1;
    }
    return CPropertyPage::WindowProc(message, wParam, lParam);
}
