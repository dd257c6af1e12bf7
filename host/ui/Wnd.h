// The window base of the host: a window over a GTK widget, with the host's message numbers and
// handlers. Input arrives as the mouse, key, focus, size and paint messages; timers by id; posted
// and sent messages through the window's procedure.
#pragma once

#include "host/ui/CmdTarget.h"
#include "host/ui/WinTypes.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkWindow GdkWindow;
typedef struct _cairo cairo_t;
class CDC;
class CFont;
class CMenu;

// Window styles used by the host.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

class CWnd : public CCmdTarget
{
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // A child window drawn by its own handlers (a GTK container with its own window) at rect in
    // the parent's client coordinates; a top-level window when parent is null.
    BOOL Create(const char* windowName, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // Wraps a GTK widget made elsewhere (controls); the window takes over the widget's reference.
    BOOL Attach(GtkWidget* widget, CWnd* parent, UINT id, const CRect& rect, DWORD style);
    virtual BOOL DestroyWindow();
    // The widget Create makes as the window's surface: a GtkFixed (or a type derived from it).
    virtual GtkWidget* newContainer();

    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND window);
    GtkWidget* widget() const { return widget_; }
    // The X window of the window (for embedding and for tools that drive it); 0 before it is
    // shown.
    unsigned long x11WindowId() const;
    // The GTK container children are placed in.
    GtkWidget* childContainer() const { return container_; }
    // A widget inside the window (the view in a scroller) takes the keyboard focus for the window:
    // its keys and focus changes reach the window as its own.
    void takeKeysOf(GtkWidget* widget);

    // Messages.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Timers by id; a timer set again with the same id restarts with the new period.
    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds);
    BOOL KillTimer(UINT_PTR id);

    // Geometry, visibility and state.
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const;  // in screen coordinates
    void ClientToScreen(CPoint* point) const;
    void ScreenToClient(CPoint* point) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    // Where the window was placed in its parent's client area (as made or last moved), also
    // before it is shown.
    CRect GetPlacedRect() const { return rect_; }
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE)
    {
        MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
    }
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);
    void UpdateWindow();

    // Text: the title of a top-level window, the label or content of a control.
    virtual void SetWindowText(const std::string& text);
    virtual std::string GetWindowText() const;

    // Focus and mouse capture.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();

    // Family.
    CWnd* GetParent() const { return parent_; }
    // Child windows in the order they were made.
    const std::vector<CWnd*>& children() const { return children_; }
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return id_; }
    DWORD GetStyle() const { return style_; }
    void ModifyStyle(DWORD remove, DWORD add) { style_ = (style_ & ~remove) | add; }
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const { return font_; }

    // Keys before they reach their window: a window or one of its parents can take a key (the
    // frame's accelerators do); true when taken.
    virtual bool PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam) { return false; }

    // Commands travel from the window that received them through OnCmdMsg; frames route on.
    bool OnCmdMsg(UINT id, int code, CCmdUI* update) override;

    HWND m_hWnd = 0;

protected:
    // Handlers called by the default window procedure.
    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    virtual void OnSize(UINT type, int cx, int cy) {}
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnTimer(UINT_PTR id) {}
    virtual void OnMouseMove(UINT flags, CPoint point) {}
    virtual void OnLButtonDown(UINT flags, CPoint point) {}
    virtual void OnLButtonUp(UINT flags, CPoint point) {}
    virtual void OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }
    virtual void OnRButtonDown(UINT flags, CPoint point) {}
    virtual void OnRButtonUp(UINT flags, CPoint point) {}
    virtual void OnRButtonDblClk(UINT flags, CPoint point) { OnRButtonDown(flags, point); }
    virtual void OnMButtonDown(UINT flags, CPoint point) {}
    virtual void OnMButtonUp(UINT flags, CPoint point) {}
    virtual void OnMButtonDblClk(UINT flags, CPoint point) { OnMButtonDown(flags, point); }
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point) { return FALSE; }
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags) {}
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags) {}
    virtual void OnSysKeyDown(UINT key, UINT repeat, UINT flags) {}
    virtual void OnSysKeyUp(UINT key, UINT repeat, UINT flags) {}
    virtual void OnChar(UINT character, UINT repeat, UINT flags) {}
    virtual void OnSetFocus(CWnd* oldWindow) {}
    virtual void OnKillFocus(CWnd* newWindow) {}
    virtual void OnCaptureChanged(CWnd* window) {}
    virtual void OnContextMenu(CWnd* window, CPoint screenPoint) {}
    virtual void OnHScroll(UINT code, UINT position, CWnd* control) {}
    virtual void OnVScroll(UINT code, UINT position, CWnd* control) {}
    virtual void OnClose() { DestroyWindow(); }
    // A menu is about to open: the window may fill or mark it.
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu) {}
    // WM_COMMAND: commands and control notifications; TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    // While a paint message is handled: the drawing context of the paint.
    cairo_t* paintContext() const { return paintContext_; }
    friend class CPaintDC;

    // Called when the widget is made (before WM_CREATE), to connect its signals.
    void connectSignals();
    // Puts a child's widget into this window (frames put their bars into their docks).
    virtual void placeChild(CWnd* child, const CRect& rect);
    // Gives the selected font to the widget (controls show their text in it).
    virtual void applyFont() {}
    bool PreTranslateKey(UINT message, UINT key, LPARAM lParam);

    std::string text_;
    std::vector<CWnd*> children_;

    GtkWidget* widget_ = nullptr;     // the outermost widget of the window
    GtkWidget* container_ = nullptr;  // where children go and what is drawn on
    CWnd* parent_ = nullptr;
    CFont* font_ = nullptr;
    int id_ = 0;
    DWORD style_ = 0;

private:
    struct Events;
    friend struct Events;
    void releaseTimers();

    cairo_t* paintContext_ = nullptr;
    std::map<UINT_PTR, unsigned> timers_;  // id -> GLib source
    CSize lastSize_{-1, -1};
    CRect rect_;
    bool destroying_ = false;
};

// The X window of a GDK window (for embedding); 0 when it has none.
unsigned long x11WindowOf(GdkWindow* window);

// The state of a key: the high bit while it is down, the low bit while a lock key is on.
short GetKeyState(int virtualKey);

// Window classes by name: a class registered here can be made by name, so dialogs can hold it.
using WindowClassFactory = std::function<CWnd*()>;
void registerWindowClass(const std::string& name, WindowClassFactory factory);
void unregisterWindowClass(const std::string& name);
// A new window of the class (not yet created); null when the name is unknown.
CWnd* makeWindowOfClass(const std::string& name);
