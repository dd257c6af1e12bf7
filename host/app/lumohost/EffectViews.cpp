/*
 * Presents a plug-in in the main window, either by embedding its own editor in a scrolled GTK
 * layout or by driving its parameters from a list and a slider. Both views reach the plug-in
 * through the CPlugIF pointer they are given and check it and the frame pointer for null before
 * use. Display updates are posted to the view as a command, and updatePending_ merges requests
 * that come before it is handled. In the parameter view a slider move writes the value to the
 * plug-in and then reads it back, so the texts show what the plug-in took.
 */
#include "host/app/lumohost/EffectViews.h"

#include "host/app/lumohost/CommandIds.h"
#include "host/app/lumohost/MainFrame.h"
#include "host/binding/PlugIn.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/ui/Frame.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// The editor view.

CEffectGuiView::CEffectGuiView(CPlugIF* plugIF) : plugIF_(plugIF)
{
    onCommand(kUpdateDisplayCommand, [this] { onUpdateDisplay(); });
}

CEffectGuiView::~CEffectGuiView()
{
    // The window is destroyed here because a base class destructor could no longer reach this
    // class's OnDestroy, which closes the editor.
    if (GetSafeHwnd() != 0)
        DestroyWindow();
}

BOOL CEffectGuiView::CreateView(CWnd* frame, CSize editorSize)
{
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    // Overlay scroll bars would be drawn over the editor's edge; classic ones take their own
    // space.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    layout_ = gtk_layout_new(nullptr, nullptr);
    // A click in the view's own area takes the keyboard focus from the bars' fields, so that keys
    // go to the plug-in again (the frame hands the view's keys to the plug-in).
    gtk_widget_add_events(layout_, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(layout_, "button-press-event",
                     G_CALLBACK(+[](GtkWidget* layout, GdkEventButton*, gpointer) {
                         gtk_widget_grab_focus(layout);
                         return FALSE;
                     }),
                     nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), layout_);
    gtk_widget_show(layout_);
    // The layout must exist by now, since SetEditorSize passes the extent on only when layout_ is
    // set.
    SetEditorSize(editorSize);
    if (!Attach(scrolled, frame, AFX_IDW_PANE_FIRST, CRect(0, 0, editorSize.cx, editorSize.cy),
                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return FALSE;
    takeKeysOf(layout_);
    return TRUE;
}

unsigned long CEffectGuiView::EditorParentId()
{
    if (layout_ == nullptr)
        return 0;
    // The bin window exists only after the widget is realized, so this must come before its X id
    // is read.
    gtk_widget_realize(layout_);
    return x11WindowOf(gtk_layout_get_bin_window(GTK_LAYOUT(layout_)));
}

CPoint CEffectGuiView::EditorToScreen(CPoint point) const
{
    // The bin window moves as the view scrolls, so its origin already includes the scroll offset.
    // Before it exists the point comes back unchanged.
    GdkWindow* bin = layout_ != nullptr ? gtk_layout_get_bin_window(GTK_LAYOUT(layout_)) : nullptr;
    gint x = 0, y = 0;
    if (bin != nullptr)
        gdk_window_get_origin(bin, &x, &y);
    return {point.x + x, point.y + y};
}

void CEffectGuiView::SetEditorSize(CSize size)
{
    editorSize_ = size;
    // A negative size would turn into a huge unsigned one, so each side is at least 1.
    if (layout_ != nullptr)
        gtk_layout_set_size(GTK_LAYOUT(layout_), static_cast<guint>(std::max(1, size.cx)),
                            static_cast<guint>(std::max(1, size.cy)));
}

void CEffectGuiView::ResizeToEditor(int width, int height)
{
    if (frame_ != nullptr)
        frame_->FitToEditor(CSize(width, height));
}

void CEffectGuiView::PostUpdateDisplay()
{
    if (updatePending_)
        return;
    updatePending_ = true;
    PostMessage(WM_COMMAND, kUpdateDisplayCommand, 0);
}

void CEffectGuiView::onUpdateDisplay()
{
    if (layout_ != nullptr)
        gtk_widget_queue_draw(layout_);
    if (frame_ != nullptr)
        frame_->UpdateTitle();
    // Cleared last, so a request raised while the title is being updated posts no second command.
    updatePending_ = false;
}

void CEffectGuiView::OnDestroy()
{
    if (plugIF_ != nullptr && editorOpen_) {
        // The flag drops before the call, so coming through here again cannot close the editor
        // twice.
        editorOpen_ = false;
        plugIF_->EditClose();
    }
    CWnd::OnDestroy();
}

// The parameter view.

CEffectParmView::CEffectParmView(CPlugIF* plugIF) : plugIF_(plugIF)
{
    onCommand(kUpdateDisplayCommand, [this] {
        Invalidate(FALSE);
        if (frame_ != nullptr)
            frame_->UpdateTitle();
        updatePending_ = false;
    });
    onCommand(
        kList, [this] { showSelection(); }, LBN_SELCHANGE);
}

BOOL CEffectParmView::CreateView(CWnd* frame)
{
    return Create("Client", WS_CHILD | WS_VISIBLE, CRect(0, 0, kFormSize.cx, kFormSize.cy), frame,
                  AFX_IDW_PANE_FIRST);
}

int CEffectParmView::OnCreate()
{
    // With the 360 by 260 form the list ends at x = 300 and the slider runs from 312 to 352. The
    // first control that cannot be created stops the chain, and the method returns -1.
    const int listRight = kFormSize.cx - 60;
    if (!list_.CreateControl("", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY,
                             CRect(8, 8, listRight, kFormSize.cy - 40), this, kList) ||
        !slider_.CreateControl("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_VERT,
                               CRect(listRight + 12, 8, kFormSize.cx - 8, kFormSize.cy - 40), this,
                               kSlider) ||
        !text_.CreateControl("", WS_CHILD | WS_VISIBLE,
                             CRect(8, kFormSize.cy - 32, listRight, kFormSize.cy - 12), this, kValueText) ||
        !number_.CreateControl("", WS_CHILD | WS_VISIBLE | SS_RIGHT,
                               CRect(listRight + 4, kFormSize.cy - 32, kFormSize.cx - 8, kFormSize.cy - 12),
                               this, kValueNumber))
        return -1;
    // Letting go of the slider ends the scroll: the slider shows the value the plug-in took.
    g_signal_connect_after(slider_.widget(), "button-release-event",
                           G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                               auto* view = static_cast<CEffectParmView*>(data);
                               view->OnVScroll(SB_ENDSCROLL, static_cast<UINT>(view->slider_.GetPos()),
                                               &view->slider_);
                               return FALSE;
                           }),
                           this);
    if (plugIF_ != nullptr)
        automation_ = plugIF_->CanDo("canBeAutomated");
    slider_.SetRange(0, kSliderSteps);
    number_.SetWindowText("");
    fillList();
    showSelection();
    return 0;
}

int CEffectParmView::SliderPosition(double value)
{
    // Positions grow downwards, so the value is turned over: 1 gives 0, 0 gives 65535, and 0.25
    // rounds to 16384 steps and gives 49151. Values outside 0 to 1 are clamped first.
    return kSliderSteps - static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * kSliderSteps));
}

double CEffectParmView::SliderValue(int position)
{
    // The inverse of SliderPosition: 49151 leaves 16384 steps, about 0.250004. The division is
    // done in double, so the fraction is kept.
    return static_cast<double>(kSliderSteps - std::clamp(position, 0, kSliderSteps)) / kSliderSteps;
}

void CEffectParmView::fillList()
{
    // Read before ResetContent empties the list. The same row is selected again afterwards, or the
    // first one if the plug-in now has fewer parameters.
    const int selected = list_.GetCurSel();
    list_.ResetContent();
    const int count = plugIF_ != nullptr ? plugIF_->GetNumParams() : 0;
    for (int i = 0; i < count; ++i) {
        char name[256] = {};
        plugIF_->GetParamName(i, name);
        char line[300];
        std::snprintf(line, sizeof line, "%02d: %s", i, name);
        // The parameter index is kept with the row, which is where selectedParameter reads it
        // from.
        list_.SetItemData(list_.AddString(line), static_cast<DWORD_PTR>(i));
    }
    list_.SetCurSel(selected >= 0 && selected < count ? selected : 0);
}

int CEffectParmView::selectedParameter() const
{
    const int selected = list_.GetCurSel();
    // -1 stands for no selection; callers test for a negative index before asking the plug-in
    // anything.
    return selected >= 0 ? static_cast<int>(list_.GetItemData(selected)) : -1;
}

void CEffectParmView::writeValueText(int index)
{
    std::string text;
    double value = 0;
    // Without a plug-in or a selection the text is cleared and the number shows 0.000000.
    if (plugIF_ != nullptr && index >= 0) {
        char display[256] = {};
        char label[256] = {};
        plugIF_->GetParamDisplay(index, display);
        plugIF_->GetParamLabel(index, label);
        text = display;
        if (label[0] != '\0')
            text += std::string(" ") + label;
        value = plugIF_->GetParameter(index);
    }
    text_.SetWindowText(text);
    char number[64];
    std::snprintf(number, sizeof number, "%8f", value);
    number_.SetWindowText(number);
}

void CEffectParmView::showSelection()
{
    const int index = selectedParameter();
    writeValueText(index);
    if (plugIF_ == nullptr || index < 0) {
        slider_.EnableWindow(FALSE);
        return;
    }
    slider_.SetPos(SliderPosition(plugIF_->GetParameter(index)));
    // A nonzero answer to "canBeAutomated" settles it for all parameters: above 0 enables the
    // slider, below 0 disables it. With 0 the plug-in is asked about the selected parameter. A
    // disabled slider still shows the value, as its position is set first.
    bool automatable = automation_ > 0;
    if (automation_ == 0)
        automatable = plugIF_->GetPlugIn() != nullptr && plugIF_->GetPlugIn()->CanBeAutomated(index);
    slider_.EnableWindow(automatable ? TRUE : FALSE);
}

void CEffectParmView::RefreshAll()
{
    fillList();
    showSelection();
}

bool CEffectParmView::ParameterChanged(int index)
{
    // The refresh constant stands for the whole list, so it is tested first. A change to an
    // unselected parameter needs no work, because only the selected value is on display.
    if (index == CSpecPlugIF::kRefreshAllParameters)
        RefreshAll();
    else if (index == selectedParameter())
        showSelection();
    return true;
}

void CEffectParmView::PostUpdateDisplay()
{
    if (updatePending_)
        return;
    updatePending_ = true;
    PostMessage(WM_COMMAND, kUpdateDisplayCommand, 0);
}

void CEffectParmView::OnVScroll(UINT code, UINT position, CWnd* control)
{
    if (control == nullptr || control->GetDlgCtrlID() != kSlider || plugIF_ == nullptr)
        return;
    const int index = selectedParameter();
    if (index < 0)
        return;
    plugIF_->SetParameter(index, SliderValue(static_cast<int>(position)));
    writeValueText(index);
    // During a drag only the texts follow the plug-in; the slider itself is set at the end, so it
    // does not jump under the pointer.
    if (code == SB_ENDSCROLL)
        showSelection();
}
