#include "host/app/lumohost/FrameBars.h"

#include "host/ui/DC.h"
#include "host/ui/Message.h"

#include <gtk/gtk.h>

namespace {

std::string trimmedText(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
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
        bar.right = bar.left + static_cast<int>(rect.Width() * meter_.BarFraction());
        dc.FillSolidRect(&bar, meter_.Over() ? over_ : normal_);
    }
    const int mode = dc.SetBkMode(TRANSPARENT);
    dc.DrawText(meter_.text(), &rect, 0);
    dc.SetBkMode(mode);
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
    if (editor_ != nullptr || !engine_.running || !engine_.running())
        return;
    editor_ = new CClockIPEdit(this);
}

void CClockDisp::CloseEditor()
{
    if (editor_ == nullptr)
        return;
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
    rect = {origin.x, origin.y - 1, origin.x + rect.Width(), origin.y + rect.Height() + 1};
    CreateControl(TempoNumberText(std::atof(field->GetWindowText().c_str())),
                  WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_CENTER, rect, bar,
                  static_cast<UINT>(field->GetDlgCtrlID()));
    SetFont(field->GetFont());
    gtk_widget_add_events(widget(), GDK_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(widget(), "scroll-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer data) -> gboolean {
                         int delta = 0;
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
    closing_ = true;
    // The editor goes once the focus change is over; the field takes its entry.
    g_idle_add(
        [](gpointer data) -> gboolean {
            if (auto* field = dynamic_cast<CClockDisp*>(CWnd::FromHandle(reinterpret_cast<HWND>(data))))
                field->CloseEditor();
            return G_SOURCE_REMOVE;
        },
        reinterpret_cast<gpointer>(field_->GetSafeHwnd()));
}
