/*
 * Edits a table of MIDI parameter mappings in place, with buttons to insert, remove, move, reset,
 * load and save rows. The pane works directly on the caller's list_, while cancelCopy_ holds its
 * valid rows as they were, so Cancel copies them back and OK uses the same copy to weed out
 * incomplete rows. SetData may come before the window exists; OnInitDialog then repeats it once
 * the pane is attached. The dialog runs modally or, through Create, as a modeless window that
 * deletes itself when closed.
 */
#include "host/midi/dialogs/MidiParameterDialog.h"

#include <glib.h>

#include "host/midi/dialogs/DialogTemplates.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Resources.h"

#include <glib.h>

namespace {

DialogTemplate mappingTemplate()
{
    DialogTemplate made{"", {436, 195}, {}};
    auto& c = made.controls;
    c.push_back({ControlKind::Custom,
                 IDC_MAPPING_TABLE,
                 "Mappings",
                 {7, 7, 376, 188},
                 WS_TABSTOP | WS_VSCROLL | Pane::kStyleNotifyParent,
                 Pane::Wnd::kClassName});
    c.push_back({ControlKind::DefPushButton, IDOK, "OK", {383, 7, 429, 21}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDCANCEL, "Cancel", {383, 24, 429, 38}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_MAPPING_INSERT, "Insert", {383, 48, 429, 62}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_MAPPING_REMOVE, "Remove", {383, 65, 429, 79}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_MAPPING_UP, "Up", {383, 82, 429, 96}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_MAPPING_DOWN, "Down", {383, 99, 429, 113}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_MAPPING_LOAD, "&Load...", {383, 123, 429, 137}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_MAPPING_SAVE, "&Save...", {383, 140, 429, 154}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_MAPPING_RESET, "&Reset", {383, 174, 429, 188}, WS_TABSTOP});
    return made;
}

std::unique_ptr<CMidiParameterArray> createCancelCopy()
{
    auto copy = std::make_unique<CMidiParameterArray>();
    copy->ResetChannelState();
    copy->SetSkipUnchanged(true);
    return copy;
}

}  // namespace

CMidiParameterDlg::CMidiParameterDlg(CWnd* parent)
    : CDialog(registeredTemplate(IDD_MIDI_PARAMETERS, mappingTemplate), parent)
{}

CMidiParameterDlg::~CMidiParameterDlg() = default;

// Only the pointer to the list is kept, so the list must live as long as the dialog, which writes
// to it again on OK or Cancel.
void CMidiParameterDlg::SetData(CMidiParameterArray* list, int mode, int firstChannel,
                                const std::string& title, std::vector<std::string> parameterNames,
                                std::string moduleName)
{
    list_ = list;
    mode_ = mode;
    firstChannel_ = firstChannel;
    title_ = title;
    parameterNames_ = std::move(parameterNames);
    moduleName_ = std::move(moduleName);
    if (GetSafeHwnd() == 0)
        return;  // the rest happens when the window is made
    SetWindowText(title_ + " " + dialogTemplate().caption);
    // What the list holds now becomes the state that Cancel returns to.
    TakeCancelCopy();
    pane_.Setup(list_, mode_, firstChannel_, parameterNames_);
}

// Null means undo: the current list goes back to the cancel copy. Any other list replaces it and
// is copied for a later Cancel. The window must exist, since updateButtons reaches for the
// buttons.
void CMidiParameterDlg::SetList(CMidiParameterArray* list)
{
    if (list != nullptr) {
        list_ = list;
        pane_.SetList(list);
        TakeCancelCopy();
    } else {
        RestoreFromCancelCopy();
    }
    pane_.ClearAndRebuild();
    updateButtons();
}

void CMidiParameterDlg::TakeCancelCopy()
{
    if (!cancelCopy_)
        cancelCopy_ = createCancelCopy();
    if (list_ != nullptr)
        cancelCopy_->AssignValid(*list_);
}

void CMidiParameterDlg::RestoreFromCancelCopy()
{
    if (list_ != nullptr && cancelCopy_)
        list_->AssignValid(*cancelCopy_);
}

void CMidiParameterDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_MAPPING_TABLE, pane_);
}

BOOL CMidiParameterDlg::OnInitDialog()
{
    if (!cancelCopy_)
        cancelCopy_ = createCancelCopy();
    // The base call runs DoDataExchange, which attaches pane_ to its control; that has to be done
    // before SetData sets up the pane.
    CDialog::OnInitDialog();
    if (list_ != nullptr)
        SetData(list_, mode_, firstChannel_, title_, parameterNames_, moduleName_);
    updateButtons();
    return TRUE;
}

void CMidiParameterDlg::updateButtons()
{
    const int selected = pane_.GetSelectedRow();
    const int rows = list_ != nullptr ? list_->GetSize() : 0;
    GetDlgItem(IDC_MAPPING_INSERT)->EnableWindow(selected >= 0);
    GetDlgItem(IDC_MAPPING_REMOVE)->EnableWindow(selected >= 0);
    GetDlgItem(IDC_MAPPING_UP)->EnableWindow(selected > 0);
    // With 5 rows Down is enabled for rows 0 to 2, not for 3 and 4. Without a list rows is 0 and
    // no row qualifies.
    GetDlgItem(IDC_MAPPING_DOWN)->EnableWindow(selected >= 0 && selected < rows - 2);
}

void CMidiParameterDlg::loadMappings()
{
    if (list_ == nullptr)
        return;
    CFileDialog chooser(TRUE, "vstmap", moduleName_.empty() ? nullptr : moduleName_.c_str(),
                        OFN_NOCHANGEDIR | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                        loadString(85).c_str(), this);
    std::string failure;
    // A cancelled chooser skips both the load and the message. If failure stays empty, the
    // brackets are left out.
    if (chooser.DoModal() == IDOK && !pane_.LoadMappings(chooser.GetPathName(), &failure))
        MessageBox(this,
                   "The mappings could not be read from\n" + chooser.GetPathName() +
                       (failure.empty() ? std::string() : "\n(" + failure + ")"),
                   "Load", MB_OK | MB_ICONWARNING);
    updateButtons();
}

void CMidiParameterDlg::saveMappings()
{
    if (list_ == nullptr)
        return;
    CFileDialog chooser(FALSE, "vstmap", moduleName_.empty() ? nullptr : moduleName_.c_str(),
                        OFN_NOCHANGEDIR | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT |
                            OFN_NOREADONLYRETURN | OFN_HIDEREADONLY,
                        loadString(85).c_str(), this);
    std::string failure;
    if (chooser.DoModal() == IDOK && !pane_.SaveMappings(chooser.GetPathName(), &failure))
        MessageBox(this,
                   "The mappings could not be written to\n" + chooser.GetPathName() + "\n(" + failure + ")",
                   "Save", MB_OK | MB_ICONWARNING);
}

BOOL CMidiParameterDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // The pane reports changed rows this way, so the buttons also follow changes that did not come
    // from a button.
    if (id == IDC_MAPPING_TABLE && code == Pane::CMidiParameterPane::kRowsChanged) {
        updateButtons();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_MAPPING_INSERT:
            pane_.InsertRow(-1);
            break;
        case IDC_MAPPING_REMOVE:
            pane_.RemoveRow(-1);
            break;
        case IDC_MAPPING_UP:
            pane_.MoveRowUp(-1);
            break;
        case IDC_MAPPING_DOWN:
            pane_.MoveRowDown(-1);
            break;
        case IDC_MAPPING_RESET:
            pane_.ResetRows();
            break;
        case IDC_MAPPING_LOAD:
            loadMappings();
            break;
        case IDC_MAPPING_SAVE:
            saveMappings();
            break;
        default:
            // OK and Cancel come this way and return without updateButtons: a modeless dialog has
            // destroyed its window by then.
            return CDialog::OnCommand(wParam, lParam);
        }
        updateButtons();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CMidiParameterDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // While the pane has no window, wheel messages go to the base class instead.
    if (message == WM_MOUSEWHEEL && pane_.GetSafeHwnd() != 0) {
        // The wheel scrolls the table wherever the pointer is.
        pane_.SendMessage(WM_MOUSEWHEEL, wParam, lParam);
        return 1;
    }
    // Notifications from the table end here and do not reach the base class.
    if (message == WM_NOTIFY && static_cast<int>(wParam) == IDC_MAPPING_TABLE)
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

// The object must have been made with new and must not be deleted by the caller after closing,
// which deletes it. The parent argument is ignored.
BOOL CMidiParameterDlg::Create(CWnd*)
{
    modeless_ = true;
    return CreateModeless(nullptr);
}

void CMidiParameterDlg::closeModeless()
{
    DestroyWindow();
    // Deletion waits for the main loop to be idle, because the call that got here still runs
    // inside this object. G_SOURCE_REMOVE makes the callback run once, so there is no second
    // delete.
    g_idle_add(
        [](gpointer self) -> gboolean {
            delete static_cast<CMidiParameterDlg*>(self);
            return G_SOURCE_REMOVE;
        },
        this);
}

// Does not call the base OnOK: the edits are already in list_, and a modeless dialog has to go
// through closeModeless instead of EndDialog.
void CMidiParameterDlg::OnOK()
{
    if (list_ != nullptr) {
        // Only complete rows stay.
        TakeCancelCopy();
        RestoreFromCancelCopy();
    }
    if (modeless_)
        closeModeless();
    else
        EndDialog(IDOK);
}

// Restores before closing, since closing a modeless dialog leads to the object's deletion. Rows
// that were incomplete when the copy was taken do not come back.
void CMidiParameterDlg::OnCancel()
{
    RestoreFromCancelCopy();
    if (modeless_)
        closeModeless();
    else
        EndDialog(IDCANCEL);
}
