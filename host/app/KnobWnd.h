// A rotary control that behaves towards its parent like a horizontal scroll bar: every change it
// wants goes to the parent as WM_HSCROLL, and OnKnobScroll turns those notifications into the
// knob's new value. How a drag maps to a value follows the process-wide knob mode.
#pragma once

#include "host/ui/DC.h"
#include "host/ui/Wnd.h"

#include <cstdint>
#include <memory>
#include <string>

class CDataExchange;

class CKnobWnd : public CWnd
{
public:
    // Window styles.
    static constexpr DWORD kLabelStyle = 0x01;
    static constexpr DWORD kValueStyle = 0x02;
    static constexpr DWORD kSpinStyle = 0x04;
    static constexpr DWORD kBorderStyle = 0x08;
    static constexpr DWORD kFocusStyle = 0x10;

    CKnobWnd();
    ~CKnobWnd() override;

    static void RegisterWndClass();
    static void UnregisterWndClass();

    // 0 and 1 circular, 2 vertical relative, 3 vertical absolute, 4 horizontal relative, 5
    // horizontal absolute; for every knob of the process.
    static void SetKnobMode(int mode) { knobMode_ = static_cast<int8_t>(mode); }
    static int GetKnobMode() { return knobMode_; }

    virtual BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    void SetRange(int minimum, int maximum);
    void GetRange(int& minimum, int& maximum) const
    {
        minimum = minimum_;
        maximum = maximum_;
    }
    void SetValue(int value);
    int GetValue() const { return value_; }
    // Pointer colour; 0 means the window-text colour.
    void SetColor(COLORREF color);
    // The face image from a bitmap resource; without one the face is drawn.
    BOOL SetBitmap(UINT resourceId);
    void SetWindowText(const std::string& text) override;

    // The shared WM_HSCROLL handler: applies a scroll code to a knob; other controls are left alone.
    static void OnKnobScroll(UINT code, UINT position, CWnd* control);
    // Sends WM_HSCROLL with the code and value to the parent; with end, SB_ENDSCROLL after it.
    void Notify(int value, int code, bool end);
    // The value the pointer at a client point asks for, with the drag's start point and value.
    int ValueFromPoint(CPoint point) const;
    // Where the pointer of a value points: steps of 0.9 degrees clockwise from the lower-left
    // diagonal (0..299), or -1 when no pointer is drawn.
    static int PointerSteps(int value, int minimum, int maximum);

    // The value line's text: "%.*f" of value / divisor with the precision, else "%d".
    std::string ValueText() const;

    // Draws the whole knob (the window's drawing, also into bitmaps).
    void DrawAll(CDC* dc);

    int precision = 0;  // decimal places of the value line; 0 shows an integer
    int divisor = 1;    // the value line shows value / divisor when precision is not 0
    int pointerLength = 100;
    int pointerWidth = 1;
    bool transparent = false;

    const CRect& faceRect() const { return face_; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override { onButtonDown(point); }
    void OnLButtonUp(UINT flags, CPoint point) override { onButtonUp(point); }
    void OnRButtonDown(UINT flags, CPoint point) override { onButtonDown(point); }
    void OnRButtonUp(UINT flags, CPoint point) override { onButtonUp(point); }
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWindow) override;
    void OnKillFocus(CWnd* newWindow) override;
    void OnHScroll(UINT code, UINT position, CWnd* control) override;
    void applyFont() override;

public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void layout();
    void onButtonDown(CPoint point);
    void onButtonUp(CPoint point);
    CRect monitorRect() const;
    void drawBackground(CDC* dc);
    void drawFace(CDC* dc);
    void drawPointer(CDC* dc);
    void drawValue(CDC* dc);
    void drawButton(CDC* dc, int button);

    static int8_t knobMode_;

    int width_ = 0;
    int height_ = 0;
    bool focus_ = false;
    bool captured_ = false;
    bool moved_ = false;
    CPoint down_;
    CPoint lastPoint_;
    int startValue_ = 0;
    int textHeight_ = 13;
    CRect face_, label_, valueRect_, buttons_[2];
    int pressedButton_ = -1;
    int minimum_ = 0;
    int maximum_ = 0;
    int value_ = 0;
    COLORREF pointerColor_ = 0;
    COLORREF background_ = static_cast<COLORREF>(-1);
    COLORREF textColor_ = static_cast<COLORREF>(-1);
    COLORREF faceColor_ = static_cast<COLORREF>(-1);
    std::unique_ptr<CBitmap> faceBitmap_;
    std::unique_ptr<CBitmap> stretchedFace_;
};

void DDX_Knob(CDataExchange* dx, int id, unsigned& value);
void DDX_KnobByte(CDataExchange* dx, int id, uint8_t& value);
void DDX_KnobScaled(CDataExchange* dx, int id, double& value);
