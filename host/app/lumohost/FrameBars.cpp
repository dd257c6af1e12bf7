/*
 * Draws the level meter into the status bar, gives toolbar text fields the colours of a
 * neighbouring button and runs the tempo field's in-place edit. A click on the tempo field reaches
 * the toolbar's OnCommand, which calls OnClicked, and that creates a CClockIPEdit over the field.
 * When the editor loses the focus, an idle call has the field read the entry, delete the editor
 * and pass the text to Commit, which reaches the engine through callbacks that may be unset.
 */
#include "host/app/lumohost/FrameBars.h"

#include "host/ui/DC.h"
#include "host/ui/Message.h"

#include <gtk/gtk.h>

namespace {

std::string trimmedText(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone ends here; substr from npos would throw.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A right click on a bar asks the frame for its context menu.
void forwardContextMenu(CWnd* bar, CPoint screenPoint)
{
    if (CWnd* frame = bar->GetParent())
        frame->SendMessage(WM_CONTEXTMENU, bar->GetSafeHwnd(), MAKELPARAM(screenPoint.x, screenPoint.y));
}

}  // namespace

CXPToolBarStatic::~CXPToolBarStatic()
{
    // The reference taken in CreateControl keeps the button's memory, but a button destroyed
    // earlier has already dropped its handlers, so the connection is tested first. It must be cut
    // because the handler holds a bare pointer to this field.
    if (themeSource_ != nullptr) {
        if (g_signal_handler_is_connected(themeSource_, themeHandler_))
            g_signal_handler_disconnect(themeSource_, themeHandler_);
        g_object_unref(themeSource_);
    }
    if (colours_ != nullptr)
        g_object_unref(colours_);
}

BOOL CXPToolBarStatic::CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                                     UINT id)
{
    if (!CStatic::CreateControl(text, style, rect, parent, id))
        return FALSE;
    GtkWidget* bar = parent != nullptr ? parent->childContainer() : nullptr;
    if (!themed_ || bar == nullptr || !GTK_IS_CONTAINER(bar))
        return TRUE;
    // The colours come from one of the toolbar's buttons, read again whenever its style changes.
    GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* child = children; child != nullptr && themeSource_ == nullptr; child = child->next)
        if (GTK_IS_BUTTON(child->data))
            themeSource_ = GTK_WIDGET(g_object_ref(child->data));
    g_list_free(children);
    if (themeSource_ == nullptr)
        return TRUE;
    themeHandler_ =
        g_signal_connect(themeSource_, "style-updated", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             static_cast<CXPToolBarStatic*>(data)->ApplyToolBarColours();
                         }),
                         this);
    // The signal reports later changes only, so the present colours are read once here.
    ApplyToolBarColours();
    return TRUE;
}

void CXPToolBarStatic::ApplyToolBarColours()
{
    GtkWidget* label = labelWidget();
    if (themeSource_ == nullptr || label == nullptr || GetSafeHwnd() == 0)
        return;
    // Read in the button's own state: a lookup in another one sets that state on the button's
    // style node for the moment, which marks it for restyling, and the restyle calls this again
    // at the next frame (the window then never stops drawing, e.g. while it is in the backdrop).
    GtkStyleContext* button = gtk_widget_get_style_context(themeSource_);
    const GtkStateFlags state = gtk_style_context_get_state(button);
    GdkRGBA text{};
    gtk_style_context_get_color(button, state, &text);
    GdkRGBA* fill = nullptr;
    gtk_style_context_get(button, state, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &fill, nullptr);
    char* textColour = gdk_rgba_to_string(&text);
    std::string css = std::string("label { color: ") + textColour + "; }";
    g_free(textColour);
    // A fill that lets the toolbar show through, say with alpha 0.5, is left out and only the text
    // colour is set.
    if (fill != nullptr && fill->alpha >= 1.0) {
        char* fillColour = gdk_rgba_to_string(fill);
        css += std::string(" label { background-color: ") + fillColour + "; }";
        g_free(fillColour);
    }
    if (fill != nullptr)
        gdk_rgba_free(fill);
    if (colours_ == nullptr) {
        colours_ = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(colours_),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // Loading the same colours again restyles the label, which restyles the toolbar's buttons: a
    // style change every frame with the window redrawn each time.
    if (css == appliedColours_)
        return;
    // Stored before the load, so that a style change set off by the load finds equal text and
    // stops at the test above.
    appliedColours_ = css;
    gtk_css_provider_load_from_data(colours_, css.c_str(), -1, nullptr);
}

void CMyStatusBar::SetMeterLook(COLORREF normal, COLORREF over, int fallSteps)
{
    normal_ = normal;
    over_ = over;
    meter_.setFallSteps(fallSteps);
}

void CMyStatusBar::SetLevel(float level)
{
    if (!meter_.SetLevel(level) || GetSafeHwnd() == 0)
        return;
    CRect pane;
    GetItemRect(kMeterPane, &pane);
    InvalidateRect(&pane, FALSE);
}

void CMyStatusBar::SetLevelText(const std::string& text)
{
    // Asks for no drawing itself: a changed text makes the next SetLevel answer true even at an
    // unchanged level.
    meter_.SetText(text);
}

void CMyStatusBar::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item->itemID != kMeterPane || item->dc == nullptr)
        return;
    CDC& dc = *item->dc;
    CRect rect = item->rcItem;
    if (meter_.HasBar()) {
        CRect bar = rect;
        bar.top += 2;
        bar.bottom -= 2;
        // A level of 0.5 is about -6 dB, a fraction of almost 0.9 on the -60 to 0 dB scale: a pane
        // 200 wide gets a bar of 179.
        bar.right = bar.left + static_cast<int>(rect.Width() * meter_.BarFraction());
        dc.FillSolidRect(&bar, meter_.Over() ? over_ : normal_);
    }
    const int mode = dc.SetBkMode(TRANSPARENT);
    dc.DrawText(meter_.text(), &rect, 0);
    dc.SetBkMode(mode);
    // Lowers the bar for the next drawing, after this one has used the present position.
    meter_.Drawn();
}

void CMyStatusBar::OnContextMenu(CWnd*, CPoint screenPoint)
{
    forwardContextMenu(this, screenPoint);
}

void CXPToolBar::OnContextMenu(CWnd*, CPoint screenPoint)
{
    forwardContextMenu(this, screenPoint);
}

BOOL CXPToolBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // lParam holds the handle of the control that sent the command; a click from a tempo field is
    // handled here, the rest goes to the base class.
    if (auto* clock = dynamic_cast<CClockDisp*>(CWnd::FromHandle(static_cast<HWND>(lParam)));
        clock != nullptr && HIWORD(wParam) == STN_CLICKED) {
        clock->OnClicked();
        return TRUE;
    }
    return CToolBar::OnCommand(wParam, lParam);
}

CClockDisp::~CClockDisp()
{
    delete editor_;
}

void CClockDisp::OnClicked()
{
    // One editor at a time, and none without a running engine. The callback is tested before the
    // call because an empty std::function throws.
    if (editor_ != nullptr || !engine_.running || !engine_.running())
        return;
    editor_ = new CClockIPEdit(this);
}

void CClockDisp::CloseEditor()
{
    if (editor_ == nullptr)
        return;
    // The text is read while the edit window still exists, and editor_ is cleared before Commit so
    // that a new click can open another editor.
    const std::string entry = editor_->GetWindowText();
    editor_->DestroyWindow();
    delete editor_;
    editor_ = nullptr;
    Commit(entry);
}

void CClockDisp::Commit(const std::string& text)
{
    SetWindowText(trimmedText(text));
    if (const auto bpm = TempoFromEntry(GetWindowText()); bpm && engine_.setTempo)
        engine_.setTempo(*bpm);
    // Runs for a refused entry too, so that the engine's tempo replaces whatever was typed.
    if (engine_.refresh)
        engine_.refresh();
}

CClockIPEdit::CClockIPEdit(CClockDisp* field) : field_(field)
{
    CWnd* bar = field->GetParent();
    CRect rect;
    field->GetWindowRect(&rect);
    CPoint origin(rect.left, rect.top);
    bar->ScreenToClient(&origin);
    // The rectangle in the bar's coordinates, one pixel taller at top and bottom: a 40 by 20 field
    // at (50, 4) gives 50, 3, 90, 25.
    rect = {origin.x, origin.y - 1, origin.x + rect.Width(), origin.y + rect.Height() + 1};
    CreateControl(TempoNumberText(std::atof(field->GetWindowText().c_str())),
                  WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_CENTER, rect, bar,
                  static_cast<UINT>(field->GetDlgCtrlID()));
    SetFont(field->GetFont());
    gtk_widget_add_events(widget(), GDK_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(widget(), "scroll-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer data) -> gboolean {
                         int delta = 0;
                         // A notch counts 120, up being positive; smooth scrolling reports down as
                         // positive, so a delta_y of 0.5 becomes -60.
                         if (event->direction == GDK_SCROLL_UP)
                             delta = 120;
                         else if (event->direction == GDK_SCROLL_DOWN)
                             delta = -120;
                         else if (event->direction == GDK_SCROLL_SMOOTH)
                             delta = static_cast<int>(-event->delta_y * 120);
                         static_cast<CClockIPEdit*>(data)->Wheel(delta, (event->state & GDK_SHIFT_MASK) != 0);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(widget(), "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         static_cast<CClockIPEdit*>(data)->FocusLost();
                         return FALSE;
                     }),
                     this);
    SetSel(0, -1);
    SetFocus();
}

void CClockIPEdit::Wheel(int delta, bool shift)
{
    if (const auto text = wheel_.Turn(delta, shift, GetWindowText())) {
        SetWindowText(*text);
        SetSel(0, -1);
    }
}

void CClockIPEdit::FocusLost()
{
    if (closing_)
        return;
    // Destroying the editor can raise another focus-out, and this flag keeps it from queueing a
    // second close. Deleting the editor right here would free the object whose signal handler is
    // still running.
    closing_ = true;
    // The editor goes once the focus change is over; the field takes its entry.
    g_idle_add(
        [](gpointer data) -> gboolean {
            // The field is looked up by its handle because it may be gone before the idle call
            // runs.
            if (auto* field = dynamic_cast<CClockDisp*>(CWnd::FromHandle(reinterpret_cast<HWND>(data))))
                field->CloseEditor();
            return G_SOURCE_REMOVE;
        },
        reinterpret_cast<gpointer>(field_->GetSafeHwnd()));
}
