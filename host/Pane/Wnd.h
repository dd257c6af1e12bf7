// The one real window of the Pane framework: it owns a list of window-less controls, draws them
// through an off-screen back buffer that only grows, routes the mouse and keyboard to them, keeps
// their mouse capture and keyboard focus, scrolls them, shows their tooltips and takes
// invalidation requests from other threads through a queue drained on its own thread.
#pragma once

#include "host/Pane/Control.h"
#include "host/ui/Wnd.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CMenu;
typedef struct _GtkTooltip GtkTooltip;

namespace Pane {

class IPEdit;

// Window style bits used as options.
constexpr DWORD kStyleClickFocus = 1;    // a click gives the window the keyboard focus
constexpr DWORD kStyleNotifyParent = 2;  // the window sends its modification notification to its parent

// The notification code sent to the parent when a control was modified.
constexpr UINT kModifiedNotification = 1124;

// Key flag added while Alt is held.
constexpr UINT kAltFlag = 0x20;

// Scroll bars and the scroll requests beyond the window layer's.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;

// The header of the notification a window sends its parent.
struct NMHDR
{
    HWND hwndFrom = 0;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// A cross-thread invalidation request.
struct PaneRequest
{
    static constexpr std::uint32_t kForControl = 0x40000000;
    static constexpr std::uint32_t kNoRect = 0x20000000;
    static constexpr std::uint32_t kRectValid = 0x10000000;
    static constexpr std::uint32_t kBehind = 0x08000000;
    static constexpr std::uint32_t kModeMask = 0x87FFFFFF;

    CRect rect;
    Control* control = nullptr;
    std::uint32_t flags = 0;
};

class Wnd : public CWnd
{
public:
    Wnd();
    ~Wnd() override;

    // The class name dialogs place the window by.
    static constexpr const char* kClassName = "MFCPane";
    // The message numbers of the request queue and of deferred control actions.
    static UINT InternalMessage();
    static UINT ControlMessage();
    // How many Pane windows live in the process.
    static int LiveWindowCount();

    // Controls (the window owns them).
    virtual bool AddControl(Control* control);
    void DeleteControlsAt(size_t index, size_t count);
    void DeleteControl(Control* control);
    const CControlPtrArray& Controls() const { return controls_; }

    // Content extent and scrolling.
    void SetExtent(const CRect& extent) { extent_ = extent; }
    const CRect& GetExtent() const { return extent_; }
    bool SetAutoScroll(bool on);
    void UpdateScrollRange(int width, int height);
    CPoint GetScrollPosition() const { return {scrollX_, scrollY_}; }
    // The scroll bar of a direction (SB_HORZ 0, SB_VERT 1): range maximum, page and position.
    struct ScrollBar
    {
        int max = 0;
        int page = 0;
        int position = 0;
        bool shown = false;
    };
    const ScrollBar& GetScrollBar(int bar) const { return bar == 0 ? hBar_ : vBar_; }

    // Timer 1 at a period; each tick runs the controls' timers and paints what is pending.
    void StartTimer(int milliseconds);

    // Invalidation (any thread): modes 0 record only, 1 erase, 2 without erase. Rectangles are in
    // content coordinates; null means the whole client area.
    void InvalidateArea(const CRect* rect, int mode);
    void InvalidateControl(Control* control, int mode);
    void InvalidateBehindArea(const CRect* rect, int mode);
    // Control requests from another thread.
    void PostControlRequest(Control* control, const CRect* rect, int mode, bool behind);

    void SetBkColor(int color);
    int GetBkColor() const { return bgColor_; }

    // The window side of the controls' capture and focus.
    Control* SetCaptureControl(Control* control);
    bool ReleaseCaptureControl(Control* control);
    void SetFocusControl(Control* control);
    void KillFocusControl(Control* control);
    Control* GetCaptureControl() const { return captureControl_; }
    Control* GetFocusControl() const { return focusControl_; }
    void SetShowFocus(bool show) { showFocus_ = show; }
    bool ShowsFocus() const { return showFocus_; }
    void SetMenuControl(Control* control) { menuControl_ = control; }
    // Drops every reference to a control that is going away (capture, focus, menu, queued work).
    void ForgetControl(Control* control);

    // Posts an action for the control to carry out once the current message is handled (after a
    // menu closed); false when it could not be posted.
    bool PostControlAction(Control* control, int code, double value, void* data);

    // Opens an in-place edit over the control (a text control's text); false when it cannot.
    virtual bool StartInPlaceEdit(Control* control, bool selectAll);
    IPEdit* GetInPlaceEdit() const { return edit_.get(); }

    // The rectangle of the monitor nearest the window, or the screen's.
    static CRect GetMonitorRect(CWnd* window);
    // A pop-up menu for the window without its opening animation; answers TrackPopupMenu's result.
    static BOOL TrackMenuNoAnimation(CWnd* window, CMenu* menu, UINT flags, int x, int y, const CRect* rect);

    // Names.
    virtual const char* GetTypeName() const { return "Pane"; }
    virtual std::string GetTypeDescription() const { return "Pane"; }
    virtual void SetNameFromResource(UINT stringId);
    virtual void SetName(const std::string& text);
    virtual std::string GetName() const;

    // What the owner hears from its controls.
    virtual void OnControlChanged(Control* control, double value) {}
    virtual void OnControlTextChanged(Control* control, const std::string& text) {}
    virtual void OnControlModified(Control* control);
    virtual bool GetToolTipText(Control* control, std::string& text) { return false; }
    virtual void OnContextMenuDefault(CWnd* window, Control* control, CPoint screenPoint);

    // The tooltip of the control under a client point; false when none has one.
    bool ToolTipAt(CPoint clientPoint, std::string& text, CRect& clientRect);

    // Accessibility, with the child ids of accessibility clients: 0 the window itself, 1 to n its
    // native child windows, n + 1 + i the control at index i of the list. Results are kAccOk,
    // kAccFalse (no answer) or kAccInvalidArg (an id beyond the controls).
    enum AccResult : std::uint32_t
    {
        kAccOk = 0,
        kAccFalse = 1,
        kAccInvalidArg = 0x80070057,
    };
    enum class AccText
    {
        Name,
        Description,
        Help,
        KeyboardShortcut,
        DefaultAction,
        Value,
    };
    // The states a control reports.
    static constexpr std::uint32_t kStateSelected = 0x2;
    static constexpr std::uint32_t kStateFocused = 0x4;
    static constexpr std::uint32_t kStateChecked = 0x10;
    static constexpr std::uint32_t kStateAnimated = 0x4000;
    static constexpr std::uint32_t kStateInvisible = 0x8000;
    static constexpr std::uint32_t kStateFocusable = 0x100000;
    static constexpr std::uint32_t kStateSelectable = 0x200000;
    // Navigation directions 1 to 8: up, down, left, right, next, previous, first and last child.
    enum AccDirection : int
    {
        kNavUp = 1,
        kNavDown,
        kNavLeft,
        kNavRight,
        kNavNext,
        kNavPrevious,
        kNavFirstChild,
        kNavLastChild,
    };
    virtual int GetNativeChildCount() const { return static_cast<int>(children().size()); }
    int AccChildCount() const { return GetNativeChildCount() + static_cast<int>(controls_.size()); }
    Control* AccControl(int childId) const;
    AccResult AccGetText(int childId, AccText what, std::string& text) const;
    AccResult AccGetState(int childId, std::uint32_t& state) const;
    AccResult AccLocation(int childId, CRect& screenRect) const;
    // The child under a screen point (0: the window itself).
    AccResult AccHitTest(CPoint screenPoint, int& childId) const;
    AccResult AccNavigate(int direction, int start, int& childId) const;
    // The focus control's id, else 0.
    int AccFocus() const;
    // Flag 1 gives the control the focus.
    AccResult AccSelect(int flags, int childId);
    virtual std::string GetAccDefaultAction() const { return {}; }
    virtual std::string GetAccHelp() const { return {}; }
    virtual std::string GetAccKeyboardShortcut() const { return {}; }
    virtual std::string GetAccValue() const { return {}; }

    // Coordinates.
    CPoint ContentToScreen(CPoint point) const;
    CPoint ScreenToContent(CPoint point) const;
    // The control that gets mouse input at a client point: the capture control, else the topmost
    // visible and enabled one (a group answers for its children).
    virtual Control* ControlFromPoint(CPoint clientPoint, UINT& flags);

    // Drawing.
    virtual void RenderArea(CDC* backDC, const CRect& area);
    virtual void DrawWindowBackground(CDC* dc, CDC* scratchDC, const CRect& rect);
    // Repaints the dirty controls into the back buffer and has the screen take the area.
    virtual void PaintPending();
    CDC* BackDC() { return backDC_.get(); }
    CSize BackBufferSize() const { return backSize_; }
    bool IsPending() const { return pending_; }
    bool IsClosing() const { return closing_; }
    // True while the window's destructor deletes its controls, every one from its own list.
    bool IsDeletingAllControls() const { return deletingAll_; }
    // True on the thread that made the window (its user-interface thread).
    bool IsOwnThread() const { return std::this_thread::get_id() == ownThread_; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Tooltips of the controls come from the window.
    int OnCreate() override;
    // The surface publishes the controls to ATK as accessible children (WndAtk.cpp).
    GtkWidget* newContainer() override;
    virtual void OnTimerTick();
    virtual int OnButtonDown(int button, UINT flags, CPoint point);
    virtual int OnButtonDblClk(int button, UINT flags, CPoint point);
    virtual int OnButtonUp(int button, UINT flags, CPoint point);
    virtual int OnMouseMove(int buttons, UINT flags, CPoint point);
    void OnInternalMessage(WPARAM wParam);

private:
    static int queryToolTip(GtkWidget* widget, int x, int y, int keyboard, GtkTooltip* tooltip, void* data);
    bool ensureBackBuffer();
    void paint(CDC* dc, const CRect& clientRect);
    void scroll(int bar, int code, int thumb);
    void setScrollPosition(int bar, int position);
    void postRequest(const PaneRequest& request);
    void postAreaRequest(const CRect* rect, int mode, bool behind);
    bool takeRequest(PaneRequest& request);
    void handleCaptureChanged(CWnd* gaining);
    void handleClose();

    int bgColor_;
    CControlPtrArray controls_;
    CRect extent_;
    int scrollX_ = 0;
    int scrollY_ = 0;
    bool pending_ = false;
    std::atomic<bool> closing_{false};
    bool deletingAll_ = false;
    bool inCaptureChange_ = false;
    bool inFocusChange_ = false;
    bool autoScroll_ = false;
    bool eraseRequested_ = false;
    Control* captureControl_ = nullptr;
    Control* focusControl_ = nullptr;
    bool showFocus_ = false;
    Control* menuControl_ = nullptr;
    CRect pendingRect_;
    std::string toolTipText_;
    std::string name_;
    int timerPeriod_ = -1;
    std::chrono::steady_clock::time_point lastTick_;
    std::unique_ptr<CDC> backDC_;
    std::unique_ptr<CBitmap> backBitmap_;
    CSize backSize_;
    ScrollBar hBar_;
    ScrollBar vBar_;
    std::thread::id ownThread_;
    std::mutex requestsLock_;
    std::deque<PaneRequest> requests_;
    std::unique_ptr<IPEdit> edit_;
    struct ControlAction;
    std::vector<ControlAction*> actions_;
};

}  // namespace Pane
