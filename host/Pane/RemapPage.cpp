#include "host/Pane/RemapPage.h"

namespace {

// The template: the grid fills the page (260 × 190 dialog units).
const DialogTemplate& remapTemplate()
{
    static const DialogTemplate made = [] {
        DialogTemplate page{
            "Remap",
            {260, 190},
            {{ControlKind::Custom, IDC_REMAP_GRID, "", {0, 0, 260, 190}, WS_VSCROLL, Pane::Wnd::kClassName}}};
        registerDialogTemplate(IDD_REMAP, page);
        return page;
    }();
    return made;
}

}  // namespace

CRemapPage::CRemapPage() : CPropertyPage(remapTemplate()) {}

void CRemapPage::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_REMAP_GRID, grid_);
}

BOOL CRemapPage::OnInitDialog()
{
    if (defaultCount == -1)
        defaultCount = static_cast<int>(grid_.rowLabels.size());
    BOOL result = CPropertyPage::OnInitDialog();
    grid_.Initialize();
    return result;
}

LRESULT CRemapPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEWHEEL) {
        // The wheel turns the grid wherever the pointer is on the page.
        grid_.SendMessage(WM_MOUSEWHEEL, wParam, lParam);
        return 1;
    }
    return CPropertyPage::WindowProc(message, wParam, lParam);
}
