// The base of the Pane framework's window-less controls: geometry, a value in a range, text,
// colours, font, background bitmap, visibility and enabled state, focus and mouse capture, a
// tooltip and an accessible name, configured one named attribute at a time from text. A control
// lives inside one `Pane::Wnd`, which owns it, paints it through its back buffer and routes input
// to it. `Pane::Group` holds other controls; every kind registers a factory under a type name.
#pragma once

#include "host/Pane/Graphics.h"
#include "host/ui/DC.h"

#include <string>
#include <vector>

class CMenu;

namespace Pane {

class Wnd;
class Control;
using CControlPtrArray = std::vector<Control*>;

// Mouse buttons as the controls see them.
enum : int
{
    kLeftButton = 1,
    kRightButton = 2,
    kMiddleButton = 4,
};

// Invalidation modes: 0 only records the area, 1 also invalidates it with background erase, 2
// without.
enum : int
{
    kMarkOnly = 0,
    kRedrawErase = 1,
    kRedraw = 2,
};

class Control
{
public:
    // Registers the control with its window (which then owns it) when one is given.
    Control(Wnd* window, const CRect& rect, int id);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Drawing.
    virtual void DrawInto(CDC* dc);
    virtual void Paint(CDC* dc, CDC* memDC, const CRect& clip);
    virtual void Draw(CDC* dc, CDC* memDC, const CRect& clip) {}
    virtual void DrawFocus(CDC* dc, CDC* memDC, const CRect& clip);
    virtual void DrawBackground(CDC* dc, CDC* memDC, const CRect& clip);

    // Input: points in content coordinates; buttons 1, 2, 4; unhandled input goes to the parent
    // group (0 without one).
    virtual void OnTimer(int elapsedMs) {}
    virtual int OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual int OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual int OnChar(UINT key, UINT repeat, UINT flags);
    virtual int OnButtonDown(int button, UINT flags, CPoint point);
    virtual int OnButtonDblClk(int button, UINT flags, CPoint point);
    virtual int OnButtonUp(int button, UINT flags, CPoint point);
    // Told when the mouse capture went elsewhere: button-ups for 1, 4 and 2 at (-1, -1), then
    // the capture is released.
    virtual void OnCaptureLost();
    virtual int OnMouseMove(int buttons, UINT flags, CPoint point);
    virtual int OnMouseWheel(UINT flags, double notches, CPoint point);
    virtual int OnContextMenu(CPoint point);
    virtual int OnSetCursor(UINT message) { return 0; }
    virtual int OnDeferredAction(int code, double value, void* data);

    // Tooltip and names.
    virtual void SetToolTipFromResource(UINT stringId);
    virtual void SetToolTip(const std::string& text) { toolTip_ = text; }
    // The control's tooltip, else its group's, else the window's; false when none is found.
    virtual bool GetToolTipText(CPoint point, std::string& text);
    virtual const char* GetTypeName() const { return "Control"; }
    virtual std::string GetTypeDescription() const { return "Pane Control"; }
    virtual void SetNameFromResource(UINT stringId);
    virtual void SetName(const std::string& text);
    virtual std::string GetName() const;
    virtual std::string GetAccDefaultAction() const { return {}; }
    virtual std::string GetAccHelp() const { return {}; }
    virtual std::string GetAccKeyboardShortcut() const { return {}; }
    virtual std::string GetAccValue() const { return {}; }

    // Notifications to the group and the window.
    virtual void NotifyValueChange(double value);
    void NotifyValue() { NotifyValueChange(GetValue()); }
    virtual int OnChildChanged(Control* child, double value);
    virtual void NotifyTextChange();
    virtual int OnInitMenuPopup(CMenu* menu, UINT index, bool systemMenu) { return 0; }
    virtual int OnMenuSelect(UINT itemId, UINT flags, CMenu* menu) { return 0; }
    virtual void OnEditCancelled() {}

    virtual Control* HitTest(CPoint point);

    // Attributes from text; false for an unknown word or an unreadable value (nothing changes).
    virtual bool SetAttribute(const char* name, const char* value, int redraw);
    // Each value in order; false when any failed (the others still apply).
    virtual bool SetAttributes(const char* name, const std::vector<std::string>& values, int redraw);

    // Value and range.
    virtual double GetValue() const { return value_; }
    // Quantized to stepSize × zoomFactor when stepSize is set; true when the value changed.
    virtual bool SetValue(double value, int redraw);
    void ReapplyValue() { SetValue(GetValue(), kRedraw); }
    virtual double GetMin() const { return min_; }
    virtual bool SetMin(double value, int redraw);
    virtual double GetMax() const { return max_; }
    virtual bool SetMax(double value, int redraw);
    void GetMinMax(double& min, double& max) const { min = GetMin(), max = GetMax(); }
    double GetRange() const { return GetMax() - GetMin(); }
    void SetMinMax(double min, double max, int redraw) { SetMin(min, redraw), SetMax(max, redraw); }
    void SetStepSize(double value, int redraw);
    double GetStepSize() const { return stepSize_; }
    void SetZoomFactor(double value) { zoomFactor_ = value; }
    double GetZoomFactor() const { return zoomFactor_; }
    void SetWheelStepSize(double value) { wheelStepSize_ = value; }
    double GetWheelStepSize() const { return wheelStepSize_; }
    void SetWheelZoomFactor(double value) { wheelZoomFactor_ = value; }
    double GetWheelZoomFactor() const { return wheelZoomFactor_; }
    void SetDefault(double value) { defaultValue_ = value, hasDefault_ = true; }
    double GetDefault() const { return defaultValue_; }
    bool HasDefault() const { return hasDefault_; }
    // The nearest step of v within [min, max]; v unchanged when step or the range is 0.
    double QuantizeValue(double value, double step) const;

    // Text.
    virtual std::string GetText() const { return text_; }
    virtual void SetText(const std::string& text, int redraw);
    bool IsModified() const { return modified_; }
    void SetModified(bool flag, int redraw);
    void SetInPlaceEdit(bool flag) { inPlaceEdit_ = flag; }
    bool IsInPlaceEdit() const { return inPlaceEdit_; }
    void SetEditSelectAll(bool flag) { editSelectAll_ = flag; }
    virtual void GetEditText(std::string& text) const { text = GetText(); }
    virtual CRect GetEditRect() const { return rect_; }
    int GetTextMaxLen() const { return textMaxLen_; }
    void SetTextMaxLen(int n) { textMaxLen_ = n; }

    // Looks.
    void SetFont(CFont* font) { font_ = font; }
    CFont* GetFont() const { return font_; }
    void SetTextColor(COLORREF color, int redraw);
    COLORREF GetTextColor() const { return textColor_; }
    void SetBgColor(int color, int redraw);
    int GetBgColor() const { return bgColor_; }
    virtual void SetTransparentColor(int color, int redraw);
    int GetTransparentColor() const { return transparentColor_; }
    virtual void SetAlphaLevel(int alpha, int redraw);
    int GetAlphaLevel() const { return alphaLevel_; }

    // Geometry.
    virtual void SetRect(const CRect& rect, int redraw);
    const CRect& GetRect() const { return rect_; }
    void SetFocusRect(const CRect& rect, int redraw);
    const CRect& GetFocusRect() const { return focusRect_; }
    void MoveBy(int dx, int dy, int redraw);

    // Bitmaps (from the shared cache, not owned): scaled to the control's rectangle when scale.
    Bitmap* GetBitmap() const { return bitmap_; }
    bool LoadBitmap(const BitmapName& nameOrId, bool scale, int redraw);
    bool SetBitmap(Bitmap* bitmap, bool scale, int redraw);
    Bitmap* GetBitmap2() const { return bitmap2_; }
    bool LoadBitmap2(const BitmapName& nameOrId, bool scale, int redraw);
    bool SetBitmap2(Bitmap* bitmap, bool scale, int redraw);
    bool IsTiled() const { return tiled_; }
    void SetTiled(bool flag, int redraw);

    // Invalidation: any thread; from another thread the request goes to the window's queue.
    virtual void InvalidateRect(const CRect* rect, int mode);
    virtual void Invalidate(int mode);
    virtual void InvalidateBehindRect(const CRect* rect, int mode);
    virtual void InvalidateBehind(int mode);
    bool IsDirty() const { return dirty_; }

    // State.
    void SetVisible(bool flag, int redraw);
    virtual bool IsVisible() const;
    void SetEnabled(bool flag, int redraw);
    virtual bool IsEnabled() const;
    virtual bool IsSelectable() const { return IsFocusable(); }
    virtual bool IsSelected() const { return hasFocus_; }
    virtual bool IsAnimated() const { return false; }
    virtual bool IsChecked() const { return false; }
    virtual bool IsFocusable() const { return false; }

    // Focus and capture.
    virtual void SetFocus();
    virtual void KillFocus();
    bool HasFocus() const { return hasFocus_; }
    virtual void SetCapture();
    virtual void ReleaseCapture();
    bool HasCapture() const { return hasCapture_; }
    bool IsActive() const { return hasCapture_; }

    Wnd* GetWindow() const { return window_; }
    Control* GetParent() const { return parent_; }
    void SetParent(Control* parent) { parent_ = parent; }
    int GetId() const { return id_; }
    void SetId(int id) { id_ = id; }
    const std::string& GetToolTip() const { return toolTip_; }

protected:
    // True on the window's own thread (and for a control without a window).
    bool onUiThread() const;

    bool dirty_ = true;
    bool hasCapture_ = false;
    bool hasFocus_ = false;
    bool modified_ = false;
    COLORREF textColor_;
    int bgColor_ = -1;
    CFont* font_ = nullptr;
    Wnd* window_ = nullptr;
    Control* parent_ = nullptr;
    CRect rect_;
    CRect focusRect_;
    int id_ = 0;
    int transparentColor_ = -1;
    int alphaLevel_ = -1;
    double value_ = 0;
    double defaultValue_ = 0;
    double min_ = 0;
    double max_ = 1;
    double range_ = 1;
    double stepSize_ = 0;
    double zoomFactor_ = 0.1;
    double wheelStepSize_ = 0.1;
    double wheelZoomFactor_ = 0.1;
    bool hasDefault_ = false;
    Bitmap* bitmap_ = nullptr;
    Bitmap* bitmap2_ = nullptr;
    std::uint32_t stateFlags_ = kVisibleBit;
    std::string name_;
    std::string text_;
    int textMaxLen_ = -1;
    std::string toolTip_;
    bool tiled_ = false;
    bool inPlaceEdit_ = false;
    bool editSelectAll_ = false;

    static constexpr std::uint32_t kVisibleBit = 0x10000000;
    static constexpr std::uint32_t kDisabledBit = 0x08000000;

private:
    Bitmap* controlBitmap(Bitmap* bitmap, bool scale) const;
};

// A control that holds others: it draws, hit-tests, moves, shows and enables them as one.
class Group : public Control
{
public:
    using Control::Control;
    // Asks the window to delete each child.
    ~Group() override;

    // Makes the group the child's parent and appends it; the child must belong to the window too.
    virtual bool AddControl(Control* child);
    const CControlPtrArray& Children() const { return children_; }

    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;
    void DrawBackground(CDC* dc, CDC* memDC, const CRect& clip) override;
    // The first child (in the order added) under the point, else the group itself.
    Control* HitTest(CPoint point) override;
    // Moving the group moves its children by the same offset.
    void SetRect(const CRect& rect, int redraw) override;
    const char* GetTypeName() const override { return "Group"; }
    std::string GetTypeDescription() const override { return "Pane Group"; }

private:
    CControlPtrArray children_;
};

// The factory of one kind of control, registered under its type name.
class ControlTypeReg
{
public:
    ControlTypeReg();
    virtual ~ControlTypeReg() = default;
    virtual Control* Create(Wnd* window, const CRect& rect, int id) const;

    // Adds the object under the name, or renames its entry when it is registered already; false
    // when the table holds 100 entries.
    static bool Register(const char* typeName, ControlTypeReg* reg);
    // The registered kinds in order, and the factory of a name (null when unknown).
    static std::vector<std::pair<const char*, ControlTypeReg*>> Entries();
    static ControlTypeReg* Find(const std::string& typeName);
    static constexpr size_t kMaxEntries = 100;
};

class GroupTypeReg : public ControlTypeReg
{
public:
    GroupTypeReg() { Register("group", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

}  // namespace Pane
