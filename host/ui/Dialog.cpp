/*
 * Builds dialogs from templates and moves values between their controls and the program's
 * variables. The constructor copies a template; DoModal or CreateModeless then measures the font
 * into base_, creates the window and has buildControls turn each template item into a child window
 * kept in made_. OnInitDialog loads the controls with UpdateData(FALSE) and OnOK reads them back
 * with UpdateData(TRUE), so each DDX function works in both directions, steered by
 * m_bSaveAndValidate. OK, Cancel, Escape and a quit lead by default to EndDialog, whose ended_
 * flag stops the modal loop. A property sheet is a dialog whose pages are modeless child dialogs
 * in notebook tabs.
 */
#include "host/ui/Dialog.h"

#include "host/ui/App.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/DC.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <charconv>
#include <cstdio>
#include <map>

namespace {

std::map<UINT, DialogTemplate>& templates()
{
    // A function-local static is constructed on first use, so templates can be registered from
    // static initializers in whatever order those run.
    static std::map<UINT, DialogTemplate> registered;
    return registered;
}

// Strips spaces and tabs from both ends; text of nothing else gives an empty string, which the
// number exchanges reject.
std::string trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// The control of an id in an exchange; null (and the exchange failed) when the dialog lacks it.
template <typename T>
T* exchangeControl(CDataExchange* dx, int id)
{
    T* control = dx->m_pDlgWnd->control<T>(id);
    if (control == nullptr)
        std::fprintf(stderr, "dialog: no control %d of the expected kind\n", id);
    return control;
}

// The style is both input and output: the bits that select the button kind are added to it, so the
// caller must pass the changed style on to CreateControl. rebindControl calls this for those bits
// alone and drops the returned control.
std::unique_ptr<CControl> makeStandardControl(ControlKind kind, DWORD& style)
{
    switch (kind) {
    case ControlKind::PushButton:
        style |= BS_PUSHBUTTON;
        return std::make_unique<CButton>();
    case ControlKind::DefPushButton:
        style |= BS_DEFPUSHBUTTON;
        return std::make_unique<CButton>();
    case ControlKind::CheckBox:
        style |= BS_AUTOCHECKBOX;
        return std::make_unique<CButton>();
    case ControlKind::ThreeState:
        style |= BS_AUTO3STATE;
        return std::make_unique<CButton>();
    case ControlKind::RadioButton:
        style |= BS_AUTORADIOBUTTON;
        return std::make_unique<CButton>();
    case ControlKind::GroupBox:
        style |= BS_GROUPBOX;
        return std::make_unique<CButton>();
    case ControlKind::Text:
        return std::make_unique<CStatic>();
    case ControlKind::Edit:
        return std::make_unique<CEdit>();
    case ControlKind::ComboBox:
        // The two low bits hold the combo box type. The drop-down list is only the default, so a
        // type given in the template stays.
        if ((style & 3) == 0)
            style |= CBS_DROPDOWNLIST;
        return std::make_unique<CComboBox>();
    case ControlKind::ListBox:
        return std::make_unique<CListBox>();
    case ControlKind::Slider:
        return std::make_unique<CSliderCtrl>();
    case ControlKind::Spin:
        return std::make_unique<CSpinButtonCtrl>();
    case ControlKind::Custom:
        return nullptr;
    }
    return nullptr;
}

}  // namespace

void registerDialogTemplate(UINT id, DialogTemplate dialogTemplate)
{
    // Registering an id again overwrites the entry in place. Dialogs already constructed keep the
    // copy they took.
    templates()[id] = std::move(dialogTemplate);
}

// The pointer leads into the map. Map entries do not move, so it stays valid when other templates
// are registered, but its contents change if the same id is registered again.
const DialogTemplate* findDialogTemplate(UINT id)
{
    auto found = templates().find(id);
    return found == templates().end() ? nullptr : &found->second;
}

// Measures all 52 Latin letters in the dialog's font; their total width and the line height are
// what dialogBaseUnitsOf turns into the base units. The surface is one pixel in size because
// nothing is drawn, it only gives Pango a context to measure with.
DialogBaseUnits dialogBaseUnits(const std::string& fontName, int pointSize)
{
    CFont font;
    font.CreatePointFont(pointSize * 10, fontName.c_str());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // A fixed resolution keeps the layout from following the desktop's own font scaling.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96.);
    pango_layout_set_font_description(layout, font.description());
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return dialogBaseUnitsOf(logical.width, logical.height);
}

// Marks the exchange as failed, which makes UpdateData return false and OnOK leave the dialog
// open. Focus goes to the control so that the user can correct it. Later exchange calls in the
// same DoDataExchange still run.
void CDataExchange::Fail(CWnd* control)
{
    failed_ = true;
    if (control != nullptr)
        control->SetFocus();
}

void DDX_Text(CDataExchange* dx, int id, std::string& value)
{
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr)
        return;
    if (dx->m_bSaveAndValidate)
        value = control->GetWindowText();
    else
        control->SetWindowText(value);
}

// On saving, the whole trimmed text must be one integer that fits an int. " 42 " gives 42, while
// "42a", an empty field and an overflowing number bring up the message, fail the exchange and
// leave the variable as it was.
void DDX_Text(CDataExchange* dx, int id, int& value)
{
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr)
        return;
    if (!dx->m_bSaveAndValidate) {
        control->SetWindowText(std::to_string(value));
        return;
    }
    std::string text = trimmed(control->GetWindowText());
    int parsed = 0;
    // from_chars does not accept a leading plus sign, so one is stepped over: "+7" is parsed from
    // the "7".
    auto result =
        std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), parsed);
    // The end pointer must reach the end of the text, because from_chars stops without an error at
    // the first character that does not belong: "12a" parses as 12 and stops at the "a".
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONWARNING);
        dx->Fail(control);
        return;
    }
    value = parsed;
}

void DDX_Text(CDataExchange* dx, int id, double& value)
{
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr)
        return;
    if (!dx->m_bSaveAndValidate) {
        char buffer[64];
        // Fifteen significant digits show 0.1 as "0.1", where seventeen would give
        // 0.10000000000000001. to_chars and from_chars ignore the locale, so the decimal separator
        // is a point in both directions. No terminating null is written, hence the string is built
        // from the returned end pointer.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
        control->SetWindowText(std::string(buffer, result.ptr));
        return;
    }
    std::string text = trimmed(control->GetWindowText());
    double parsed = 0;
    auto result =
        std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        AfxMessageBox("Please enter a number.", MB_OK | MB_ICONWARNING);
        dx->Fail(control);
        return;
    }
    value = parsed;
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    if (auto* button = exchangeControl<CButton>(dx, id)) {
        if (dx->m_bSaveAndValidate)
            value = button->GetCheck();
        else
            button->SetCheck(value);
    }
}

// Treats a run of radio buttons as one number, the zero-based position of the checked one. The id
// names the first button; the run goes on in child order up to the next control with WS_GROUP.
// With radio A, a label, radio B and then a WS_GROUP control, B checked saves as 1, since the
// label is not counted.
void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    auto* first = exchangeControl<CButton>(dx, id);
    if (first == nullptr)
        return;
    const std::vector<CWnd*>& siblings = dx->m_pDlgWnd->children();
    auto it = std::find(siblings.begin(), siblings.end(), first);
    int index = 0;
    // Stays -1 when no button in the group is checked. Loading -1 in turn matches no index and
    // unchecks them all.
    if (dx->m_bSaveAndValidate)
        value = -1;
    for (; it != siblings.end(); ++it) {
        // The first button normally carries WS_GROUP itself, so it is exempt from the test that
        // ends the group.
        if (it != siblings.begin() && *it != first && ((*it)->GetStyle() & WS_GROUP))
            break;
        auto* button = dynamic_cast<CButton*>(*it);
        if (button == nullptr || (button->kind() != BS_AUTORADIOBUTTON && button->kind() != BS_RADIOBUTTON))
            continue;
        if (dx->m_bSaveAndValidate) {
            // The test for a negative value keeps the first checked button should more than one be
            // checked.
            if (button->GetCheck() == BST_CHECKED && value < 0)
                value = index;
        } else {
            button->SetCheck(index == value ? BST_CHECKED : BST_UNCHECKED);
        }
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value)
{
    if (auto* combo = exchangeControl<CComboBox>(dx, id)) {
        if (dx->m_bSaveAndValidate)
            value = combo->GetCurSel();
        else
            combo->SetCurSel(value);
    }
}

void DDX_CBString(CDataExchange* dx, int id, std::string& value)
{
    if (auto* combo = exchangeControl<CComboBox>(dx, id)) {
        if (dx->m_bSaveAndValidate) {
            // The text is read rather than the selection, so that what was typed into an editable
            // combo box is saved too. In the other direction, a value that cannot be selected in
            // the list is put in as text.
            value = combo->GetWindowText();
        } else if (combo->SelectString(-1, value) == CB_ERR) {
            combo->SetWindowText(value);
        }
    }
}

void DDX_CBItemData(CDataExchange* dx, int id, int& value)
{
    if (auto* combo = exchangeControl<CComboBox>(dx, id)) {
        if (dx->m_bSaveAndValidate)
            value = GetComboItemData(combo);
        else
            SelectComboItemData(combo, value);
    }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value)
{
    if (auto* list = exchangeControl<CListBox>(dx, id)) {
        if (dx->m_bSaveAndValidate)
            value = list->GetCurSel();
        else
            list->SetCurSel(value);
    }
}

void DDX_LBString(CDataExchange* dx, int id, std::string& value)
{
    if (auto* list = exchangeControl<CListBox>(dx, id)) {
        if (dx->m_bSaveAndValidate)
            list->GetText(list->GetCurSel(), value);
        else
            list->SetCurSel(list->FindStringExact(-1, value));
    }
}

void DDX_Slider(CDataExchange* dx, int id, int& value)
{
    if (auto* slider = exchangeControl<CSliderCtrl>(dx, id)) {
        if (dx->m_bSaveAndValidate)
            value = slider->GetPos();
        else
            slider->SetPos(value);
    }
}

// Binds a window object of the caller, often a dialog member, to a template control. The exchange
// runs at every UpdateData, so an object that already has a window is left alone. Call it before
// the value exchanges of the same id: rebinding creates the control anew from the template, and a
// value loaded into the old one would be lost.
void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.GetSafeHwnd() == 0)
        dx->m_pDlgWnd->rebindControl(id, control);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : ownerWindow_(parent)
{
    // The template is copied because a dialog may change its own, as CPropertySheet does when it
    // sizes itself.
    if (const DialogTemplate* found = findDialogTemplate(templateId))
        template_ = *found;
    else
        std::fprintf(stderr, "dialog: no template %u\n", templateId);
}

CDialog::CDialog(DialogTemplate dialogTemplate, CWnd* parent)
    : ownerWindow_(parent), template_(std::move(dialogTemplate))
{}

CDialog::~CDialog()
{
    // The window goes while the members are still alive, since the controls use dialogFont_ and
    // made_ owns them.
    if (m_hWnd != 0)
        CWnd::DestroyWindow();
}

// Creates the controls in template order, which is also the child order that DDX_Radio walks.
// base_ must be set before, as every rectangle is converted with it.
void CDialog::buildControls()
{
    dialogFont_.CreatePointFont(template_.pointSize * 10, template_.fontName.c_str());
    SetFont(&dialogFont_, FALSE);
    for (const DialogControl& item : template_.controls) {
        DWORD style = item.style | WS_CHILD | WS_VISIBLE;
        CRect rect = dialogUnitsToPixels(item.units, base_);
        // A combo box's template height can include its opened list, so the closed box is held to
        // 14 vertical dialog units. With base_.y at 16 that is 14 * 16 / 8 = 28 pixels; a smaller
        // template height is kept.
        if (item.kind == ControlKind::ComboBox)
            rect.bottom = rect.top + std::min(rect.Height(), MulDiv(14, base_.y, 8));
        std::unique_ptr<CWnd> made;
        if (item.kind == ControlKind::Custom) {
            made.reset(makeWindowOfClass(item.className));
            if (made == nullptr || !made->Create(item.text.c_str(), style, rect, this, item.id)) {
                std::fprintf(stderr, "dialog: window class \"%s\" is not registered\n",
                             item.className.c_str());
                // A custom control that cannot be made is reported and left out; the rest of the
                // dialog is still built.
                continue;
            }
        } else {
            std::unique_ptr<CControl> control = makeStandardControl(item.kind, style);
            control->CreateControl(item.text, style, rect, this, item.id);
            control->SetFont(&dialogFont_, FALSE);
            // The test is false for a dialog embedded in a parent, such as a property page, whose
            // widget is no top-level window. A widget must be allowed to be the default before the
            // window accepts it as such.
            if (item.kind == ControlKind::DefPushButton && GTK_IS_WINDOW(widget_)) {
                gtk_widget_set_can_default(control->widget(), TRUE);
                gtk_window_set_default(GTK_WINDOW(widget_), control->widget());
            }
            made = std::move(control);
        }
        made_.push_back(std::move(made));
    }
}

// Replaces a control made from the template with the caller's object. The replacement is not put
// into made_, so the caller keeps ownership and must keep it alive as long as the window. A second
// call for the same id finds nothing in made_ and returns false.
bool CDialog::rebindControl(int id, CWnd& replacement)
{
    auto found = std::find_if(made_.begin(), made_.end(),
                              [&](const auto& made) { return made->GetDlgCtrlID() == id; });
    auto item = std::find_if(template_.controls.begin(), template_.controls.end(),
                             [&](const DialogControl& control) { return control.id == id; });
    if (found == made_.end() || item == template_.controls.end())
        return false;
    // The replacement is made in the same place and takes the old one's turn in the child order.
    size_t order = std::find(children_.begin(), children_.end(), found->get()) - children_.begin();
    // Style and rectangle come from the template, not from the old control, so changes made to
    // that control at run time do not carry over.
    DWORD style = item->style | WS_CHILD | WS_VISIBLE;
    CRect rect = dialogUnitsToPixels(item->units, base_);
    (*found)->DestroyWindow();
    made_.erase(found);
    BOOL ok = FALSE;
    if (auto* control = dynamic_cast<CControl*>(&replacement)) {
        // Called only to add the kind's bits to the style; the control it makes is discarded at
        // once.
        makeStandardControl(item->kind, style);
        ok = control->CreateControl(item->text, style, rect, this, id);
        control->SetFont(&dialogFont_, FALSE);
    } else {
        ok = replacement.Create(item->text.c_str(), style, rect, this, id);
    }
    if (ok && order < children_.size()) {
        // Creation has already entered the replacement among the children, so it is taken out
        // there before it is inserted at the old position. Otherwise a rebound radio button could
        // fall outside its group.
        std::erase(children_, &replacement);
        children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(order), &replacement);
    }
    return ok;
}

// Returns the value given to EndDialog, or -1 when the interface or the window could not be set
// up. The controls are gone on return, so callers read results from the variables filled by the
// exchange.
INT_PTR CDialog::DoModal()
{
    if (!initializeUi())
        return -1;
    base_ = dialogBaseUnits(template_.fontName, template_.pointSize);
    CRect client = dialogUnitsToPixels({0, 0, template_.units.cx, template_.units.cy}, base_);
    if (!CWnd::Create(template_.caption.c_str(), 0, client, nullptr, 0))
        return -1;
    GtkWindow* window = GTK_WINDOW(widget_);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_widget_set_size_request(container_, client.Width(), client.Height());
    // GTK accepts only a top-level window as the transient parent, so the search climbs from the
    // given owner, or the main window, to the outermost parent.
    CWnd* owner = ownerWindow_ ? ownerWindow_ : AfxGetMainWnd();
    while (owner != nullptr && owner->GetParent() != nullptr)
        owner = owner->GetParent();
    if (owner != nullptr && owner->widget() != nullptr && GTK_IS_WINDOW(owner->widget())) {
        gtk_window_set_transient_for(window, GTK_WINDOW(owner->widget()));
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    // Escape cancels wherever the focus is.
    g_signal_connect(widget_, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                         if (event->keyval != GDK_KEY_Escape)
                             return FALSE;
                         static_cast<CDialog*>(data)->OnCancel();
                         return TRUE;
                     }),
                     this);
    buildControls();
    // The state is reset before OnInitDialog so that an EndDialog call made there counts: the
    // dialog is then never shown and its result is returned. IDCANCEL is the result if the window
    // is destroyed without EndDialog.
    modal_ = true;
    ended_ = false;
    result_ = IDCANCEL;
    OnInitDialog();
    // A quit (the session ending) cancels the dialog, also one opened after it was posted.
    ModalLoop loop([this] { EndDialog(IDCANCEL); });
    if (quitPosted())
        EndDialog(IDCANCEL);
    if (!ended_) {
        gtk_widget_show(widget_);
        // Each iteration blocks until there is an event and handles it, then both conditions are
        // tested again. The window handle is tested too, as a handler may destroy the window
        // directly.
        while (!ended_ && m_hWnd != 0)
            g_main_context_iteration(nullptr, TRUE);
    }
    modal_ = false;
    DestroyWindow();
    made_.clear();
    return result_;
}

// With a parent the dialog becomes a visible child inside it; without one it is created without
// WS_VISIBLE. It returns at once, and the object must outlive its window.
BOOL CDialog::CreateModeless(CWnd* parent)
{
    if (!initializeUi())
        return FALSE;
    base_ = dialogBaseUnits(template_.fontName, template_.pointSize);
    CRect client = dialogUnitsToPixels({0, 0, template_.units.cx, template_.units.cy}, base_);
    if (!CWnd::Create(template_.caption.c_str(), parent ? WS_CHILD | WS_VISIBLE : 0, client, parent, 0))
        return FALSE;
    buildControls();
    OnInitDialog();
    return TRUE;
}

// Only records the result and hides a modal window; DoModal destroys it once the running handler
// has returned to the loop. A modeless dialog stays open, because modal_ is false there.
void CDialog::EndDialog(int result)
{
    result_ = result;
    ended_ = true;
    if (modal_ && widget_ != nullptr)
        gtk_widget_hide(widget_);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.failed();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    // Without a control in lParam, as for a menu command, the high word is no notification code,
    // so zero is used, the value of BN_CLICKED. The cast to short keeps negative codes negative.
    int code = lParam == 0 ? 0 : static_cast<short>(HIWORD(wParam));
    // The general dispatch goes first, so a handler that takes IDOK or IDCANCEL there replaces the
    // default action.
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

CPropertySheet::CPropertySheet(const std::string& caption, CWnd* parent, UINT selectPage)
    : CDialog(DialogTemplate{caption, {0, 0}, {}}, parent), firstPage_(selectPage)
{}

INT_PTR CPropertySheet::DoModal()
{
    // The sheet is as large as its largest page plus the tabs and the button row.
    DialogTemplate& sheet = const_cast<DialogTemplate&>(dialogTemplate());
    // The minimum width of 100 puts the left edge of the OK button at 0. A largest page of 200 by
    // 100 units gives a sheet of 214 by 144, with OK from 100 to 150 and Cancel from 157 to 207
    // across.
    int width = 100, height = 50;
    for (CPropertyPage* page : pages_) {
        width = std::max(width, page->dialogTemplate().units.cx);
        height = std::max(height, page->dialogTemplate().units.cy);
    }
    sheet.units = {width + 14, height + 44};
    sheet.controls = {
        {ControlKind::DefPushButton,
         IDOK,
         "OK",
         {width + 14 - 114, height + 24, width + 14 - 64, height + 38},
         0,
         {}},
        {ControlKind::PushButton,
         IDCANCEL,
         "Cancel",
         {width + 14 - 57, height + 24, width + 14 - 7, height + 38},
         0,
         {}},
    };
    return CDialog::DoModal();
}

// Runs after the sheet's window and buttons exist. All pages are created here, not when their tab
// is first opened, so each has loaded its controls and received OnSetActive before the sheet
// appears.
BOOL CPropertySheet::OnInitDialog()
{
    notebook_ = gtk_notebook_new();
    DialogBaseUnits base = baseUnits();
    CRect area =
        dialogUnitsToPixels({4, 4, dialogTemplate().units.cx - 4, dialogTemplate().units.cy - 24}, base);
    gtk_widget_set_size_request(notebook_, area.Width(), area.Height());
    gtk_fixed_put(GTK_FIXED(container_), notebook_, area.left, area.top);
    for (CPropertyPage* page : pages_) {
        GtkWidget* holder = gtk_fixed_new();
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), holder, gtk_label_new(page->title().c_str()));
        gtk_widget_show(holder);
        // Each page is a child window of the sheet that lives in its tab.
        page->CreateModeless(this);
        // Removing a widget from its container drops the container's reference, which could
        // destroy it. The extra reference keeps the page alive until its tab holds it.
        g_object_ref(page->widget());
        gtk_container_remove(GTK_CONTAINER(container_), page->widget());
        gtk_fixed_put(GTK_FIXED(holder), page->widget(), 0, 0);
        g_object_unref(page->widget());
        page->OnSetActive();
    }
    gtk_widget_show(notebook_);
    // GTK switches only to a page whose child is visible, which is why each holder has been shown
    // before this.
    if (firstPage_ < pages_.size())
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook_), static_cast<gint>(firstPage_));
    return TRUE;
}

// Asks each created page in turn through OnKillActive. The first refusal keeps the sheet open,
// though the pages before it have already been asked.
void CPropertySheet::OnOK()
{
    for (CPropertyPage* page : pages_)
        if (page->GetSafeHwnd() != 0 && !page->OnKillActive())
            return;
    EndDialog(IDOK);
}
