/*
 * Puts an edit box over a control and hands the typed text back to that control once. Create
 * places and fills the box and connects two signals; Enter, Escape and a loss of focus all end in
 * Finish, which reports to the owner and queues the close. Escape sets cancelled_ before Finish
 * reads it, and finished_ turns later calls of Finish into no-ops.
 */
#include "host/Pane/IPEdit.h"

#include "host/Pane/Control.h"
#include "host/Pane/Parse.h"
#include "host/Pane/Wnd.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace Pane {

bool IPEdit::Create(CPoint scrollOffset, bool selectAll)
{
    if (owner_ == nullptr || owner_->GetWindow() == nullptr || owner_->GetWindow()->GetSafeHwnd() == 0)
        return false;
    CRect rect = owner_->GetEditRect();
    // The offset is subtracted: an edit rectangle with its top at 100, scrolled by 40, opens the
    // box at 60.
    rect.OffsetRect(-scrollOffset.x, -scrollOffset.y);
    rect.InflateRect(1, 1);
    std::string text;
    owner_->GetEditText(text);
    if (!CreateControl(text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, owner_->GetWindow(),
                       static_cast<UINT>(owner_->GetId())))
        return false;
    if (owner_->GetFont() != nullptr)
        SetFont(owner_->GetFont());
    if (owner_->GetTextMaxLen() > 0)
        SetLimitText(static_cast<UINT>(owner_->GetTextMaxLen()));
    if (selectAll)
        SetSel(0, -1);
    // The entry takes its keys itself: Enter and Escape are looked at before it.
    g_signal_connect(widget(), "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                         auto* self = static_cast<IPEdit*>(data);
                         WPARAM key = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter
                                          ? 13
                                      : event->keyval == GDK_KEY_Escape ? 27
                                                                        : 0;
                         return key != 0 && self->PreTranslateMessage(WM_KEYDOWN, key, 0);
                     }),
                     this);
    g_signal_connect(widget(), "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         static_cast<IPEdit*>(data)->Finish();
                         return FALSE;
                     }),
                     this);
    CWnd::SetFocus();
    return true;
}

bool IPEdit::PreTranslateMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_KEYDOWN || (wParam != 13 && wParam != 27))
        return false;
    if (wParam == 27)
        cancelled_ = 1;
    Finish();
    return true;
}

void IPEdit::Finish()
{
    if (finished_)
        return;
    // Set before the owner is called, since its reaction may move the focus and lead back in here.
    finished_ = true;
    if (owner_ != nullptr) {
        if (cancelled_ == 0) {
            // Trim returns a view into the temporary text, so the string copy has to be made
            // within this expression.
            owner_->SetText(std::string(Trim(GetWindowText())), kRedrawErase);
            owner_->NotifyTextChange();
        } else {
            owner_->OnEditCancelled();
        }
    }
    // Posted instead of done at once, because this can run inside a signal handler of the very box
    // that closes.
    PostMessage(WM_CLOSE);
}

}  // namespace Pane
