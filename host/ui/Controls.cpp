/*
 * Maps Windows-style buttons, labels, edits, lists, spin arrows and sliders onto GTK widgets. Each
 * CreateControl builds the widget, connects its signals with the control object as data, and
 * passes it to placeControl, which styles and attaches it. User actions return through those
 * signals and reach the parent as WM_COMMAND, or as scroll messages for sliders. Where a change
 * made by code must not be reported, quiet_ is set around the GTK call. Combo and list boxes keep
 * texts and data in items_, and the GTK rows mirror it index for index.
 */
#include "host/ui/Controls.h"

#include "host/ui/DC.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <pango/pango.h>

namespace {

// Puts the id in the low word and the code in the high word: id 0x12 with code 0x300 gives
// 0x03000012. The DWORD cast stops a code of 0x8000 or more from being sign-extended into a wider
// WPARAM.
WPARAM commandParam(int id, int code)
{
    return static_cast<WPARAM>(static_cast<DWORD>((id & 0xFFFF) | (code & 0xFFFF) << 16));
}

// Edits pass their ES_ style here too, which works because ES_CENTER and ES_RIGHT have the same
// values as the SS_ styles.
float alignmentOf(DWORD style)
{
    if ((style & 3) == SS_CENTER)
        return 0.5f;
    if ((style & 3) == SS_RIGHT)
        return 1.f;
    return 0.f;
}

// Dialog controls are laid out in pixels from dialog units: GTK's theme paddings would make them
// larger than their cells, so the layer's own style keeps them compact.
void compactStyle(GtkWidget* widget)
{
    static GtkCssProvider* provider = [] {
        GtkCssProvider* made = gtk_css_provider_new();
        gtk_css_provider_load_from_data(made,
                                        "* { min-height: 0; min-width: 0; padding: 1px 3px; }"
                                        "check, radio { min-height: 13px; min-width: 13px; padding: 0; }"
                                        "button { padding: 1px 4px; }",
                                        -1, nullptr);
        return made;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // A provider added to a style context affects that widget alone, so the descendants are
    // visited too. Widgets added afterwards are missed, so a control must be fully assembled
    // before placeControl.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { compactStyle(child); }, nullptr);
}

BOOL placeControl(CWnd* control, GtkWidget* widget, const std::string& text, DWORD style, const CRect& rect,
                  CWnd* parent, UINT id)
{
    compactStyle(widget);
    BOOL ok = control->Attach(widget, parent, id, rect, style);
    // The qualified call bypasses the derived override. Button, label and edit call their own
    // SetWindowText after this function, when the widget is in place.
    control->CWnd::SetWindowText(text);
    return ok;
}

bool isRadio(CWnd* window)
{
    auto* button = dynamic_cast<CButton*>(window);
    return button != nullptr && (button->kind() == BS_AUTORADIOBUTTON || button->kind() == BS_RADIOBUTTON);
}

// Unchecks the other radio buttons of a button's group: the controls from the last one with
// WS_GROUP up to the next one with WS_GROUP, in creation order.
void uncheckRadioSiblings(CButton* checked)
{
    // With children A (WS_GROUP), B, C and D (WS_GROUP), checking C walks back to A, unchecks A
    // and B, and stops at D. If no earlier child has WS_GROUP, the group starts at the first
    // child. The parent must not be null; clicked tests that.
    const std::vector<CWnd*>& siblings = checked->GetParent()->children();
    auto self = std::find(siblings.begin(), siblings.end(), checked);
    if (self == siblings.end())
        return;
    auto first = self;
    while (first != siblings.begin() && !((*first)->GetStyle() & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        if (it != first && ((*it)->GetStyle() & WS_GROUP))
            break;
        if (*it != checked && isRadio(*it))
            static_cast<CButton*>(*it)->SetCheck(BST_UNCHECKED);
    }
}

}  // namespace

// Calls the parent's WindowProc directly, so its handler has finished when this returns. Nothing
// is sent while quiet_ is set, without a parent, or before the control has a handle.
void CControl::notifyParent(int code)
{
    if (quiet_ || parent_ == nullptr || m_hWnd == 0)
        return;
    parent_->WindowProc(WM_COMMAND, commandParam(id_, code), static_cast<LPARAM>(m_hWnd));
}

void CControl::applyFont()
{
    if (widget_ == nullptr || font_ == nullptr || font_->description() == nullptr)
        return;
    char* family = nullptr;
    PangoFontDescription* description = font_->description();
    family = g_strdup(pango_font_description_get_family(description));
    // Pango sizes count in units of PANGO_SCALE (1024). The quotient is used as pixels and
    // rounded: 13824 gives 13.5 and then 14px.
    double pixels = pango_font_description_get_size(description) / static_cast<double>(PANGO_SCALE);
    gchar* css = g_strdup_printf("* { font-family: \"%s\"; font-size: %dpx; }", family ? family : "Sans",
                                 static_cast<int>(pixels + 0.5));
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    // One step above compactStyle's priority, so the font wins over it. The style context holds
    // its own reference, so the local one can be dropped.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget_), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_unref(provider);
    g_free(css);
    g_free(family);
}

// Buttons.

BOOL CButton::CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    style_ = style;
    GtkWidget* widget = nullptr;
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        widget = gtk_check_button_new_with_mnemonic("");
        break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        // Each radio button shares a GTK group only with a hidden partner that holds the
        // unchecked state: the layer keeps the groups itself, so a group may have no button checked.
        radioPartner_ = gtk_radio_button_new(nullptr);
        // The partner never enters a container, so this object takes over its floating reference
        // and the destructor releases it.
        g_object_ref_sink(radioPartner_);
        widget = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(radioPartner_), "");
        break;
    case BS_GROUPBOX:
        widget = gtk_frame_new(nullptr);
        break;
    default:
        widget = gtk_button_new_with_mnemonic("");
        break;
    }
    // A frame has no "clicked" signal. The others carry a raw pointer to this object, which must
    // stay at its address while the widget can emit.
    if (!GTK_IS_FRAME(widget))
        g_signal_connect(widget, "clicked", G_CALLBACK(clicked), this);
    BOOL ok = placeControl(this, widget, text, style, rect, parent, id);
    // Has to follow placeControl, because the override leaves GTK alone while widget_ is null.
    SetWindowText(text);
    // A GtkRadioButton is also a GtkCheckButton, so both kinds pass. This also shows a state that
    // SetCheck stored before the widget existed.
    if (GTK_IS_CHECK_BUTTON(widget)) {
        quiet_ = true;
        showCheck();
        quiet_ = false;
    }
    return ok;
}

CButton::~CButton()
{
    if (radioPartner_ != nullptr) {
        gtk_widget_destroy(radioPartner_);
        g_object_unref(radioPartner_);
    }
}

void CButton::showCheck()
{
    // gtk_toggle_button_set_active emits "clicked" when the state changes, which would look like a
    // user's click. The flag ends false whatever it was before, so an outer quiet period does not
    // outlast this call.
    quiet_ = true;
    // GTK clears an active radio button only when another member of its group takes over, so the
    // hidden partner is activated first.
    if (radioPartner_ != nullptr && check_ != BST_CHECKED)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radioPartner_), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), check_ == BST_CHECKED);
    gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(widget_), check_ == BST_INDETERMINATE);
    quiet_ = false;
}

void CButton::clicked(GtkWidget*, void* data)
{
    auto* self = static_cast<CButton*>(data);
    if (self->quiet_)
        return;
    // GTK has already toggled the widget, but check_ is the state that counts. The auto kinds
    // change it here; for the manual ones showCheck restores the old mark, and the parent's
    // handler may call SetCheck.
    switch (self->kind()) {
    case BS_AUTOCHECKBOX:
        self->check_ = self->check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case BS_AUTO3STATE:
        // Unchecked, checked, indeterminate, and round again.
        self->check_ = (self->check_ + 1) % 3;
        break;
    case BS_AUTORADIOBUTTON:
        self->check_ = BST_CHECKED;
        break;
    default:
        break;
    }
    if (GTK_IS_CHECK_BUTTON(self->widget_))
        self->showCheck();
    // The siblings are updated before the notification, so a handler that reads the group sees the
    // new choice.
    if (self->kind() == BS_AUTORADIOBUTTON && self->GetParent() != nullptr)
        uncheckRadioSiblings(self);
    self->notifyParent(BN_CLICKED);
}

void CButton::SetCheck(int check)
{
    // Kept even without a widget. Checking a radio button here does not uncheck the rest of its
    // group; only a click does.
    check_ = check;
    if (widget_ != nullptr && GTK_IS_CHECK_BUTTON(widget_))
        showCheck();
}

void CButton::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    if (widget_ == nullptr)
        return;
    // '&' marks the mnemonic as '_' does in GTK; "&&" is a plain '&'.
    std::string mnemonic;
    // "R&un a_b && c" becomes "R_un a__b & c", since GTK shows a doubled underscore as one. The
    // "&&" test must come first, or both characters would become mnemonic marks.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            mnemonic += '&';
            ++i;
        } else if (text[i] == '&') {
            mnemonic += '_';
        } else if (text[i] == '_') {
            mnemonic += "__";
        } else {
            mnemonic += text[i];
        }
    }
    if (GTK_IS_FRAME(widget_))
        gtk_frame_set_label(GTK_FRAME(widget_), text.empty() ? nullptr : mnemonic.c_str());
    else
        gtk_button_set_label(GTK_BUTTON(widget_), mnemonic.c_str());
}

std::string CButton::GetWindowText() const
{
    // Answers the text with its '&' marks, not the converted GTK label.
    return text_;
}

// Static text.

BOOL CStatic::CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    label_ = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label_), alignmentOf(style));
    gtk_label_set_yalign(GTK_LABEL(label_), (style & SS_CENTERIMAGE) ? 0.5f : 0.f);
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    // An event box gives the label clicks when it notifies.
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), label_);
    gtk_widget_show(label_);
    if (style & SS_NOTIFY)
        g_signal_connect(box, "button-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                             if (event->type != GDK_BUTTON_PRESS || event->button != 1)
                                 return FALSE;
                             // The click is the field's own: the window under it would take the
                             // focus from what the click opened (an editor over the field).
                             static_cast<CStatic*>(data)->notifyParent(STN_CLICKED);
                             return TRUE;
                         }),
                         this);
    BOOL ok = placeControl(this, box, text, style, rect, parent, id);
    SetWindowText(text);
    return ok;
}

void CStatic::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    if (label_ == nullptr)
        return;
    std::string shown;
    // "&File" becomes "_File", "A && B" becomes "A & B" and "a_b" becomes "a__b". After an '&' the
    // index moves on, so the append at the end adds the character that followed it. An '&' at the
    // very end stays as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&') {
                shown += '_';
            }
        } else if (text[i] == '_') {
            shown += '_';
        }
        shown += text[i];
    }
    // The label's own text is compared, not the stored one, which the control's creation set
    // before the label showed it: the same text again would only make GTK measure and draw anew.
    if (shown == gtk_label_get_label(GTK_LABEL(label_)))
        return;
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label_), shown.c_str());
}

// Edits.

BOOL CEdit::CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    GtkWidget* outer = nullptr;
    // For several lines the attached widget is the scroller, while editable_ is the text view
    // inside it. For a single line both are the same entry.
    if (style & ES_MULTILINE) {
        editable_ = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(editable_), GTK_WRAP_WORD_CHAR);
        outer = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(outer), editable_);
        gtk_widget_show(editable_);
        g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(editable_)), "changed",
                         G_CALLBACK(+[](GtkTextBuffer*, gpointer data) {
                             static_cast<CEdit*>(data)->notifyParent(EN_CHANGE);
                         }),
                         this);
    } else {
        editable_ = gtk_entry_new();
        outer = editable_;
        gtk_entry_set_activates_default(GTK_ENTRY(editable_), TRUE);
        gtk_entry_set_width_chars(GTK_ENTRY(editable_), 1);
        gtk_entry_set_alignment(GTK_ENTRY(editable_), alignmentOf(style));
        if (style & ES_PASSWORD)
            gtk_entry_set_visibility(GTK_ENTRY(editable_), FALSE);
        g_signal_connect(editable_, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
                             static_cast<CEdit*>(data)->notifyParent(EN_CHANGE);
                         }),
                         this);
        if (style & ES_NUMBER)
            g_signal_connect(
                editable_, "insert-text",
                G_CALLBACK(+[](GtkEditable* editable, gchar* text, gint length, gpointer, gpointer) {
                    // One non-digit rejects the whole insertion: pasting "12a" adds nothing. Text
                    // set by code passes through the same signal. A negative length means a
                    // null-terminated text.
                    for (gint i = 0; i < (length < 0 ? static_cast<gint>(strlen(text)) : length); ++i)
                        if (text[i] < '0' || text[i] > '9') {
                            g_signal_stop_emission_by_name(editable, "insert-text");
                            return;
                        }
                }),
                this);
    }
    g_signal_connect(editable_, "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         static_cast<CEdit*>(data)->notifyParent(EN_KILLFOCUS);
                         return FALSE;
                     }),
                     this);
    // The signals are already connected, so without this the initial text would reach the parent
    // as EN_CHANGE.
    quiet_ = true;
    BOOL ok = placeControl(this, outer, text, style, rect, parent, id);
    SetWindowText(text);
    SetReadOnly((style & ES_READONLY) != 0);
    quiet_ = false;
    return ok;
}

// Leaves quiet_ alone, so a text changed by code is reported as EN_CHANGE, unlike a selection set
// in a combo box.
void CEdit::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    if (editable_ == nullptr)
        return;
    if (GTK_IS_ENTRY(editable_))
        gtk_entry_set_text(GTK_ENTRY(editable_), text.c_str());
    else
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(editable_)), text.c_str(), -1);
}

// Asks the widget, because text_ does not follow what the user types; text_ serves only before
// creation.
std::string CEdit::GetWindowText() const
{
    if (editable_ == nullptr)
        return text_;
    if (GTK_IS_ENTRY(editable_))
        return gtk_entry_get_text(GTK_ENTRY(editable_));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(editable_));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

void CEdit::SetSel(int start, int end)
{
    // GTK reads a negative end as the end of the text, so SetSel(0, -1) selects everything.
    if (editable_ != nullptr && GTK_IS_EDITABLE(editable_))
        gtk_editable_select_region(GTK_EDITABLE(editable_), start, end);
}

void CEdit::SetLimitText(UINT max)
{
    // GtkEntry allows at most 65535 characters and reads 0 as no limit. Taking the minimum before
    // the cast keeps a huge UINT from turning negative.
    if (editable_ != nullptr && GTK_IS_ENTRY(editable_))
        gtk_entry_set_max_length(GTK_ENTRY(editable_), static_cast<gint>(std::min<UINT>(max, 65535)));
}

void CEdit::SetReadOnly(BOOL readOnly)
{
    if (editable_ == nullptr)
        return;
    if (GTK_IS_EDITABLE(editable_))
        gtk_editable_set_editable(GTK_EDITABLE(editable_), !readOnly);
    else
        gtk_text_view_set_editable(GTK_TEXT_VIEW(editable_), !readOnly);
}

// Combo boxes.

BOOL CComboBox::CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    GtkWidget* widget =
        (style & 3) == CBS_DROPDOWN ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
    g_signal_connect(widget, "changed", G_CALLBACK(+[](GtkComboBox* box, gpointer data) {
                         auto* self = static_cast<CComboBox*>(data);
                         // Typing in the entry also emits "changed", but with no active row, so
                         // typed text is not reported as a selection.
                         if (gtk_combo_box_get_active(box) >= 0)
                             self->notifyParent(CBN_SELCHANGE);
                     }),
                     this);
    // A drop-down's template height includes its list; the closed box is one line high.
    CRect closed = rect;
    return placeControl(this, widget, text, style, closed, parent, id);
}

// Item lists.

int CItemControl::AddString(const std::string& text)
{
    if (!sorted())
        return InsertString(-1, text);
    int index = 0;
    // Stops after the items that sort before or equal to the text, ignoring ASCII case: with
    // "Bass" and "Lead" present, "drum" gets index 1. Equal texts keep their order of arrival. The
    // scan expects a list already in order, which InsertString at a chosen index can break.
    while (index < GetCount() && g_ascii_strcasecmp(items_[index].text.c_str(), text.c_str()) <= 0)
        ++index;
    return InsertString(index, text);
}

int CItemControl::InsertString(int index, const std::string& text)
{
    // A negative index or one past the end appends; the caller gets the index really used.
    if (index < 0 || index > GetCount())
        index = GetCount();
    items_.insert(items_.begin() + index, Item{text, 0});
    // Row changes may emit signals that no user caused. quiet_ is a flag, not a counter, so
    // insertRow must not call SetCurSel, which would clear it early.
    quiet_ = true;
    insertRow(index, text);
    quiet_ = false;
    return index;
}

int CItemControl::DeleteString(UINT index)
{
    // The index is unsigned, so -1 arrives as a huge number and fails the same test.
    if (index >= items_.size())
        return CB_ERR;
    items_.erase(items_.begin() + index);
    quiet_ = true;
    removeRow(static_cast<int>(index));
    quiet_ = false;
    return GetCount();
}

void CItemControl::ResetContent()
{
    items_.clear();
    quiet_ = true;
    clearRows();
    quiet_ = false;
}

int CItemControl::SetItemData(int index, DWORD_PTR data)
{
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    items_[index].data = data;
    return 0;
}

DWORD_PTR CItemControl::GetItemData(int index) const
{
    return (index >= 0 && index < GetCount()) ? items_[index].data : static_cast<DWORD_PTR>(CB_ERR);
}

std::string CItemControl::textAt(int index) const
{
    return (index >= 0 && index < GetCount()) ? items_[index].text : std::string();
}

int CItemControl::findFrom(int startAfter, const std::string& text, bool prefixOnly) const
{
    for (int n = 0; n < GetCount(); ++n) {
        // Starts after startAfter, wraps round and tries that item last: with 4 items and
        // startAfter 2 the order is 3, 0, 1, 2.
        int index = startAfter < 0 ? n : (startAfter + 1 + n) % GetCount();
        const std::string& item = items_[index].text;
        bool match = prefixOnly ? g_ascii_strncasecmp(item.c_str(), text.c_str(), text.size()) == 0
                                : g_ascii_strcasecmp(item.c_str(), text.c_str()) == 0;
        if (match)
            return index;
    }
    return CB_ERR;
}

int CItemControl::FindStringExact(int startAfter, const std::string& text) const
{
    return findFrom(startAfter, text, false);
}

// Combo boxes.

void CComboBox::insertRow(int index, const std::string& text)
{
    // Read before the insertion, because a row added at or above the selected one pushes it down:
    // with row 2 selected, inserting at 1 makes the same item row 3.
    int selected = GetCurSel();
    gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(widget_), index, text.c_str());
    if (selected >= index)
        gtk_combo_box_set_active(GTK_COMBO_BOX(widget_), selected + 1);
}

void CComboBox::removeRow(int index)
{
    gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(widget_), index);
}

void CComboBox::clearRows()
{
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget_));
}

int CComboBox::GetCurSel() const
{
    return widget_ ? gtk_combo_box_get_active(GTK_COMBO_BOX(widget_)) : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    // An index past the end clears the selection, as -1 does, and both answer CB_ERR.
    if (index >= GetCount())
        index = -1;
    quiet_ = true;
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget_), index);
    quiet_ = false;
    return index < 0 ? CB_ERR : index;
}

int CComboBox::SelectString(int startAfter, const std::string& text)
{
    int index = findFrom(startAfter, text, true);
    return index < 0 ? CB_ERR : SetCurSel(index);
}

std::string CComboBox::GetWindowText() const
{
    // With an entry the typed text counts, which need not be one of the items.
    if (widget_ != nullptr && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget_)))
        return gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget_))));
    return textAt(GetCurSel());
}

void CComboBox::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    if (widget_ != nullptr && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget_))) {
        quiet_ = true;
        gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget_))), text.c_str());
        quiet_ = false;
    }
}

int GetComboItemData(CComboBox* combo)
{
    int selected = combo->GetCurSel();
    return selected < 0 ? CB_ERR : static_cast<int>(combo->GetItemData(selected));
}

int SelectComboItemData(CComboBox* combo, int value)
{
    // The data is compared as int, so negative values are found too, and the first match wins.
    for (int index = 0; index < combo->GetCount(); ++index)
        if (static_cast<int>(combo->GetItemData(index)) == value)
            return combo->SetCurSel(index);
    return CB_ERR;
}

int AddComboItem(CComboBox* combo, const std::string& text, int data)
{
    int index = combo->AddString(text);
    // A sorted list may put the item anywhere, so the data goes to the index AddString answered.
    // The step through intptr_t keeps the sign, so -1 reads back as -1.
    if (index >= 0)
        combo->SetItemData(index, static_cast<DWORD_PTR>(static_cast<std::intptr_t>(data)));
    return index;
}

// List boxes.

BOOL CListBox::CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    store_ = gtk_list_store_new(1, G_TYPE_STRING);
    view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
    // The tree view holds its own reference to the store, so store_ is valid only as long as view_
    // lives.
    g_object_unref(store_);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view_), FALSE);
    GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
    g_object_set(renderer, "ypad", 0, nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view_), -1, "", renderer, "text", 0, nullptr);
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)),
                                    GTK_SELECTION_MULTIPLE);
    if (style & LBS_MULTIPLESEL)
        // A plain click toggles the line under the pointer and leaves the others.
        g_signal_connect(view_, "button-press-event",
                         G_CALLBACK(+[](GtkWidget* view, GdkEventButton* event, gpointer data) -> gboolean {
                             if (event->type != GDK_BUTTON_PRESS || event->button != 1)
                                 return FALSE;
                             GtkTreePath* path = nullptr;
                             if (!gtk_tree_view_get_path_at_pos(
                                     GTK_TREE_VIEW(view), static_cast<gint>(event->x),
                                     static_cast<gint>(event->y), &path, nullptr, nullptr, nullptr))
                                 return FALSE;
                             auto* self = static_cast<CListBox*>(data);
                             const int index = gtk_tree_path_get_indices(path)[0];
                             gtk_tree_path_free(path);
                             // GetSel answers 1 for a selected line, so the test flips the state.
                             // SetSel is silent, hence the explicit notification after it.
                             self->SetSel(index, self->GetSel(index) <= 0);
                             if (self->GetStyle() & LBS_NOTIFY)
                                 self->notifyParent(LBN_SELCHANGE);
                             // Returning TRUE keeps GTK from replacing the selection with this one
                             // line, but also skips its focus handling, so the focus is taken
                             // here.
                             gtk_widget_grab_focus(view);
                             return TRUE;
                         }),
                         this);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller), view_);
    gtk_widget_show(view_);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), "changed",
                     G_CALLBACK(+[](GtkTreeSelection*, gpointer data) {
                         auto* self = static_cast<CListBox*>(data);
                         if (self->GetStyle() & LBS_NOTIFY)
                             self->notifyParent(LBN_SELCHANGE);
                     }),
                     this);
    // GTK emits this for a double click and also for Enter on a line, so both can arrive as
    // LBN_DBLCLK.
    g_signal_connect(view_, "row-activated",
                     G_CALLBACK(+[](GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer data) {
                         auto* self = static_cast<CListBox*>(data);
                         if (self->GetStyle() & LBS_NOTIFY)
                             self->notifyParent(LBN_DBLCLK);
                     }),
                     this);
    return placeControl(this, scroller, text, style, rect, parent, id);
}

void CListBox::insertRow(int index, const std::string& text)
{
    gtk_list_store_insert_with_values(store_, nullptr, index, 0, text.c_str(), -1);
}

void CListBox::removeRow(int index)
{
    GtkTreeIter iter;
    if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store_), &iter, nullptr, index))
        gtk_list_store_remove(store_, &iter);
}

void CListBox::clearRows()
{
    gtk_list_store_clear(store_);
}

int CListBox::GetCurSel() const
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    // gtk_tree_selection_get_selected must not be used in multiple mode, so such lists go through
    // GetSel.
    if (view_ != nullptr && (style_ & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) {
        // The first selected line stands for the selection of a multiple-selection list.
        for (int index = 0; index < GetCount(); ++index)
            if (GetSel(index) > 0)
                return index;
        return LB_ERR;
    }
    if (view_ == nullptr ||
        !gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), &model, &iter))
        return LB_ERR;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
}

int CListBox::SetCurSel(int index)
{
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
    quiet_ = true;
    // An index out of range clears the selection. This early exit must reset quiet_ too, or the
    // list would stay silent.
    if (index < 0 || index >= GetCount()) {
        gtk_tree_selection_unselect_all(selection);
        quiet_ = false;
        return LB_ERR;
    }
    GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view_), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
    quiet_ = false;
    return index;
}

// Answers LB_ERR, 0 or 1, so callers compare with > 0 and do not test for truth.
int CListBox::GetSel(int index) const
{
    if (view_ == nullptr || index < 0 || index >= GetCount())
        return LB_ERR;
    GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
    const bool selected =
        gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)), path);
    gtk_tree_path_free(path);
    return selected ? 1 : 0;
}

// Index -1 addresses every line, which GTK can select only in multiple mode.
int CListBox::SetSel(int index, BOOL select)
{
    if (view_ == nullptr || index < -1 || index >= GetCount())
        return LB_ERR;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
    quiet_ = true;
    if (index == -1) {
        if (select)
            gtk_tree_selection_select_all(selection);
        else
            gtk_tree_selection_unselect_all(selection);
    } else {
        GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
        if (select)
            gtk_tree_selection_select_path(selection, path);
        else
            gtk_tree_selection_unselect_path(selection, path);
        gtk_tree_path_free(path);
    }
    quiet_ = false;
    return 0;
}

int CListBox::GetSelCount() const
{
    return view_ == nullptr
               ? LB_ERR
               : gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)));
}

// Sliders.

BOOL CSpinButtonCtrl::CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                                    UINT id)
{
    // At this moment the parent's last child is the control created just before, so the buddy is
    // taken before placeControl attaches the arrows. Its handle is stored, and GetBuddy looks the
    // window up on each call.
    if (parent != nullptr && !parent->children().empty())
        buddy_ = parent->children().back()->GetSafeHwnd();
    GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(arrows), TRUE);
    for (int delta : {1, -1}) {
        GtkWidget* arrow = gtk_button_new_with_label(delta > 0 ? "\xE2\x96\xB4" : "\xE2\x96\xBE");
        gtk_widget_set_can_focus(arrow, FALSE);
        // Both arrows share one handler, so the step of 1 or -1 travels with the button.
        g_object_set_data(G_OBJECT(arrow), "norva-step", GINT_TO_POINTER(delta));
        g_signal_connect(arrow, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer data) {
                             static_cast<CSpinButtonCtrl*>(data)->Step(
                                 GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "norva-step")));
                         }),
                         this);
        gtk_box_pack_start(GTK_BOX(arrows), arrow, TRUE, TRUE, 0);
    }
    gtk_widget_show_all(arrows);
    return placeControl(this, arrows, text, style, rect, parent, id);
}

void CSpinButtonCtrl::SetRange(int lower, int upper)
{
    // Ordering the bounds keeps lower_ <= upper_, which std::clamp requires.
    lower_ = std::min(lower, upper);
    upper_ = std::max(lower, upper);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const
{
    lower = lower_;
    upper = upper_;
}

CWnd* CSpinButtonCtrl::GetBuddy() const
{
    return CWnd::FromHandle(buddy_);
}

int CSpinButtonCtrl::GetPos() const
{
    CWnd* buddy = GetBuddy();
    // The position lives only in the buddy's text. With a range of 1 to 16, "abc" reads as 0 and
    // gives 1, and "40" gives 16.
    const long number = buddy != nullptr ? std::strtol(buddy->GetWindowText().c_str(), nullptr, 10) : 0;
    return static_cast<int>(std::clamp<long>(number, lower_, upper_));
}

void CSpinButtonCtrl::SetPos(int position)
{
    if (CWnd* buddy = GetBuddy())
        buddy->SetWindowText(std::to_string(std::clamp(position, lower_, upper_)));
}

void CSpinButtonCtrl::Step(int delta)
{
    // At an upper bound of 16 another step up gives 16 again, and the text is left alone. The
    // comparison is on text, so "016" would be rewritten as "16".
    const int next = std::clamp(GetPos() + delta, lower_, upper_);
    if (GetBuddy() != nullptr && std::to_string(next) != GetBuddy()->GetWindowText())
        SetPos(next);
}

BOOL CSliderCtrl::CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                                UINT id)
{
    bool vertical = (style & TBS_VERT) != 0;
    scale_ =
        gtk_scale_new_with_range(vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
    gtk_scale_set_draw_value(GTK_SCALE(scale_), FALSE);
    gtk_range_set_increments(GTK_RANGE(scale_), 1, 10);
    g_signal_connect(scale_, "value-changed", G_CALLBACK(+[](GtkRange*, gpointer data) {
                         auto* self = static_cast<CSliderCtrl*>(data);
                         // Scroll messages do not go through notifyParent, so its quiet_ and
                         // parent tests are repeated here.
                         if (self->quiet_ || self->parent_ == nullptr)
                             return;
                         UINT message = (self->GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
                         // The high word carries the position, so 40 goes out as 40 << 16 plus
                         // SB_THUMBTRACK. Only 16 bits fit and -1 travels as 0xFFFF; GetPos gives
                         // the full value.
                         WPARAM wParam = static_cast<WPARAM>(SB_THUMBTRACK) |
                                         static_cast<WPARAM>(static_cast<WORD>(self->GetPos())) << 16;
                         self->parent_->WindowProc(message, wParam, static_cast<LPARAM>(self->m_hWnd));
                     }),
                     this);
    return placeControl(this, scale_, text, style, rect, parent, id);
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL)
{
    // A smaller range can move the value, say from 100 to a new maximum of 50, and GTK would
    // report that like a drag. A reversed pair such as 10 and 5 collapses to 10, since GTK needs
    // minimum <= maximum.
    quiet_ = true;
    gtk_range_set_range(GTK_RANGE(scale_), minimum, std::max(minimum, maximum));
    quiet_ = false;
}

void CSliderCtrl::GetRange(int& minimum, int& maximum) const
{
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(scale_));
    minimum = static_cast<int>(gtk_adjustment_get_lower(adjustment));
    maximum = static_cast<int>(gtk_adjustment_get_upper(adjustment));
}

void CSliderCtrl::SetPos(int position)
{
    quiet_ = true;
    gtk_range_set_value(GTK_RANGE(scale_), position);
    quiet_ = false;
}

int CSliderCtrl::GetPos() const
{
    // The scale holds a double: 49.6 reads as 50, where a plain cast would give 49.
    return static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(scale_))));
}

void CSliderCtrl::SetPageSize(int size)
{
    // The page step is held at 1 or more, while the single step stays 1.
    gtk_range_set_increments(GTK_RANGE(scale_), 1, std::max(1, size));
}
