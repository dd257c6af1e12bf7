#include "host/app/MidiKeyBar.h"

#include "host/app/MidiKeyWnd.h"

#include <gtk/gtk.h>

#include <algorithm>

CMidiKeyBar::CMidiKeyBar() = default;

CMidiKeyBar::~CMidiKeyBar()
{
    // The keyboard goes before the bar's window, while its parent still exists.
    if (keyboard_ && keyboard_->GetSafeHwnd() != 0)
        keyboard_->DestroyWindow();
    keyboard_.reset();
    if (m_hWnd != 0)
        DestroyWindow();
}

BOOL CMidiKeyBar::Create(CWnd* parent, CSize size, UINT id)
{
    return CSizingControlBar::Create(" MIDI Keyboard", parent, size, TRUE, id);
}

CMidiKeyWnd* CMidiKeyBar::CreateKeyboard()
{
    return new CMidiKeyWnd;
}

int CMidiKeyBar::OnCreate()
{
    if (CSizingControlBar::OnCreate() == -1)
        return -1;
    if (!keyboard_)
        keyboard_.reset(CreateKeyboard());
    if (!keyboard_ || !keyboard_->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), this, kKeyboardId))
        return -1;
    // The window layer's GUI font, else an 8-point "MS Sans Serif" of the bar's own.
    CFont* font = defaultGuiFont();
    if (font == nullptr || font->description() == nullptr) {
        if (!font_.CreatePointFont(80, "MS Sans Serif"))
            return -1;
        font = &font_;
    }
    keyboard_->SetFont(font, TRUE);
    return 0;
}

void CMidiKeyBar::OnSize(UINT type, int cx, int cy)
{
    CSizingControlBar::OnSize(type, cx, cy);
    // The size request the base gives the keyboard comes into effect only at the next layout
    // pass; the keyboard takes its new size now, so its keys are laid out at once.
    if (keyboard_ && keyboard_->widget() != nullptr && gtk_widget_get_visible(keyboard_->widget())) {
        GtkAllocation area{0, handleHeight, cx, std::max(1, cy - handleHeight)};
        gtk_widget_size_allocate(keyboard_->widget(), &area);
    }
}

bool CMidiKeyBar::PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST)
        return false;
    return CSizingControlBar::PreTranslateMessage(message, wParam, lParam);
}

void CMidiKeyBar::ApplySettings(const SKbdSettings& settings)
{
    if (keyboard_)
        keyboard_->ApplySettings(settings);
}

void CMidiKeyBar::SetNotifyWnd(CWnd* window)
{
    if (keyboard_)
        keyboard_->SetNotifyWnd(window);
}

void CMidiKeyBar::SetNotifyMessage(UINT message)
{
    if (keyboard_)
        keyboard_->SetNotifyMessage(message);
}

void CMidiKeyBar::ShowMidiMessage(DWORD message)
{
    if (keyboard_)
        keyboard_->ShowMidiMessage(message);
}
