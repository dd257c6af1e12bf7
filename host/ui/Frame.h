// The frame window of the host and its bars: a top-level window with a menu bar, toolbars at the
// top, the client view, a docking bar and the status bar at the bottom. Commands route from the
// frame to its view, the frame itself and the application; accelerators turn keys into commands.
#pragma once

#include "host/ui/DC.h"
#include "host/ui/Menu.h"
#include "host/ui/Wnd.h"

#include <memory>
#include <string>
#include <vector>

constexpr UINT AFX_IDW_PANE_FIRST = 59648;
constexpr UINT AFX_IDW_TOOLBAR = 59392;
constexpr UINT AFX_IDW_STATUS_BAR = 59393;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_INDICATOR_CAPS = 59137;
constexpr UINT ID_INDICATOR_NUM = 59138;
constexpr UINT ID_INDICATOR_SCRL = 59139;

constexpr DWORD CBRS_ALIGN_TOP = 0x1000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x4000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;

// A bar docked in a frame.
class CControlBar : public CWnd
{
public:
    DWORD barStyle() const { return barStyle_; }
    bool atBottom() const { return (barStyle_ & CBRS_ALIGN_BOTTOM) != 0; }
    // Update handlers of the bar's items, run while the program is idle.
    virtual void updateItems(CWnd* target) {}

protected:
    BOOL createBar(CWnd* parent, DWORD style, UINT id, int height);
    DWORD barStyle_ = CBRS_ALIGN_TOP;
};

constexpr UINT TBBS_BUTTON = 0x00;
constexpr UINT TBBS_SEPARATOR = 0x01;
constexpr UINT TBBS_CHECKED = 0x0100;
constexpr UINT TBBS_DISABLED = 0x0400;

class CToolBar : public CControlBar
{
public:
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                  UINT id = AFX_IDW_TOOLBAR);
    // Buttons from a registered toolbar resource; tips from the string table (text after '\n').
    BOOL LoadToolBar(UINT resourceId);
    int GetCount() const { return static_cast<int>(buttons_.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void GetItemRect(int index, CRect* rect) const;
    // A button turned into a separator of a width (a child window can stand in its place).
    void SetButtonInfo(int index, UINT id, UINT style, int width);
    UINT GetButtonStyle(int index) const;
    void updateItems(CWnd* target) override;

private:
    struct Button
    {
        UINT id;
        UINT style;
        int width;
        GtkWidget* widget;
    };
    void layout();
    std::vector<Button> buttons_;
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
};

constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;
constexpr UINT SBT_OWNERDRAW = 0x1000;

struct DRAWITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;  // the pane index
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = 0;
    CDC* dc = nullptr;
    CRect rcItem;
    UINT_PTR itemData = 0;
};

class CStatusBar : public CControlBar
{
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
    // Panes by id; each pane's width is that of its id's string (pane 0 stretches).
    BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetPaneText(int index, const std::string& text, BOOL update = TRUE);
    std::string GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void GetItemRect(int index, CRect* rect) const;
    int CommandToIndex(UINT id) const;
    int paneCount() const { return static_cast<int>(panes_.size()); }
    void updateItems(CWnd* target) override;

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override { Invalidate(); }
    // Draws an owner-drawn pane (SBT_OWNERDRAW).
    virtual void DrawItem(DRAWITEMSTRUCT* item) {}

private:
    struct Pane
    {
        UINT id;
        UINT style;
        int width;
        std::string text;
        bool ownerDrawn = false;
    };
    std::vector<Pane> panes_;
};

// A bar docked at the bottom that the user resizes by its top edge; its sizes are kept in the
// profile.
class CSizingControlBar : public CControlBar
{
public:
    BOOL Create(const std::string& title, CWnd* parent, CSize size, BOOL hasGripper, UINT id,
                DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM);
    BOOL IsFloating() const { return FALSE; }
    BOOL IsHorzDocked() const { return TRUE; }
    BOOL IsVertDocked() const { return FALSE; }
    CSize horizontalSize() const { return horizontal_; }
    void setHorizontalSize(CSize size);
    // Lays the content out at the width the frame is about to give the bar. The content asks for
    // the width it was last given, which would keep a frame that narrows at its old width.
    void fitContentWidth(int width);
    // Sizes in the section "<section>-SCBar-<id>".
    void LoadState(const std::string& section);
    void SaveState(const std::string& section);

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    static constexpr int handleHeight = 5;

private:
    void placeContent(CSize client);
    CSize horizontal_{500, 70};
    CSize vertical_{70, 500};
    CSize floating_{500, 70};
    bool dragging_ = false;
    int dragStartY_ = 0;
    int dragStartHeight_ = 0;
};

class CFrameWnd : public CWnd
{
public:
    CFrameWnd();
    ~CFrameWnd() override;

    BOOL CreateFrame(const std::string& title, const CRect& rect, CMenu* menu = nullptr);
    void SetMenu(CMenu* menu);
    CMenu* GetMenu() const { return menu_; }
    void setAccelerators(CAcceleratorTable table) { accelerators_ = std::move(table); }

    // The client view (id AFX_IDW_PANE_FIRST) fills the space between the bars.
    CWnd* GetActiveView() const;
    void RecalcLayout();
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay = FALSE);
    CControlBar* GetControlBar(UINT id) const;
    // Status pane 0 text ("Ready" when idle).
    void SetMessageText(const std::string& text);

    // The visibility of the bars in "<section>-Bar<n>" sections.
    void SaveBarState(const std::string& section) const;
    void LoadBarState(const std::string& section);

    bool OnCmdMsg(UINT id, int code, CCmdUI* update) override;

protected:
    void placeChild(CWnd* child, const CRect& rect) override;
    void OnClose() override;
    void OnDestroy() override;
    // Runs the update handlers of the bars (the frame does it while idle, every 200 ms).
    void updateBars();

private:
    GtkWidget* menuHolder_ = nullptr;
    GtkWidget* topDock_ = nullptr;
    GtkWidget* bottomDock_ = nullptr;
    GtkWidget* menuBar_ = nullptr;
    CMenu* menu_ = nullptr;
    CAcceleratorTable accelerators_;
    unsigned idleSource_ = 0;
};

// Tool tips for windows or for rectangles inside a window.
class CToolTipCtrl
{
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL AddTool(CWnd* window, const std::string& text, const CRect* rect = nullptr, UINT_PTR id = 0);
    void UpdateTipText(const std::string& text, CWnd* window, UINT_PTR id = 0);
    void DelTool(CWnd* window, UINT_PTR id = 0);
    void Activate(BOOL active) { active_ = active != 0; }
    // The tip a window shows at a point; empty when none.
    std::string tipAt(CWnd* window, CPoint point) const;

private:
    struct Tool
    {
        HWND window;
        UINT_PTR id;
        CRect rect;
        bool whole;
        std::string text;
    };
    void attach(CWnd* window);
    std::vector<Tool> tools_;
    bool active_ = true;
};
