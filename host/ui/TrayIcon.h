// An icon in the desktop's notification area (a system tray): its picture and tip, and the mouse
// on it reported to its owner window as a posted message (wParam the icon's id, lParam the mouse
// message: WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP or WM_RBUTTONDOWN). Where the desktop
// has no tray the icon is never shown (IsEmbedded stays false).
#pragma once

#include "host/ui/WinTypes.h"

#include <string>

class CWnd;
typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _cairo_surface cairo_surface_t;

class CTrayIcon
{
public:
    CTrayIcon() = default;
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Offers the icon to the tray (a tip of at most 127 characters); false when it exists already
    // or the owner has no window.
    bool Add(CWnd* owner, UINT id, UINT callbackMessage, cairo_surface_t* picture, const std::string& tip);
    void Modify(const std::string& tip);
    void Delete();
    bool Exists() const { return icon_ != nullptr; }
    // Whether a tray shows the icon (it takes it a moment after Add).
    bool IsEmbedded() const;

private:
    GtkStatusIcon* icon_ = nullptr;
    HWND owner_ = 0;
    UINT id_ = 0;
    UINT message_ = 0;
};
