/*
 * Keeps three flags, for selection, press and focus, and repaints whenever a handler or
 * SetSelected writes one of them. Painting goes from OnPaint to DrawSwatch, which reads the flags
 * and the colour but changes neither. The registered factory lets a dialog template create the
 * control by the class name "Color".
 */
#include "host/app/ColorWnd.h"

CColorWnd::~CColorWnd()
{
    if (m_hWnd != 0)
        CWnd::DestroyWindow();
}

void CColorWnd::RegisterWndClass()
{
    registerWindowClass("Color", [] { return new CColorWnd; });
}

void CColorWnd::UnregisterWndClass()
{
    unregisterWindowClass("Color");
}

BOOL CColorWnd::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("", style, rect, parent, id);
}

void CColorWnd::SetSelected(BOOL on)
{
    selected_ = on != 0;
    Invalidate();
}

LRESULT CColorWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    constexpr UINT DLGC_WANTCHARS = 0x0080;
    // Asks for characters only, so the dialog keeps Tab and the arrow keys for moving between
    // controls.
    if (message == WM_GETDLGCODE)
        return DLGC_WANTCHARS;
    return CWnd::WindowProc(message, wParam, lParam);
}

// Masking the id leaves the high word 0, which the parent reads as BN_CLICKED.
void CColorWnd::OnLButtonDown(UINT, CPoint)
{
    // The click is posted before the swatch shows itself pressed.
    if (GetParent() != nullptr)
        GetParent()->PostMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID() & 0xFFFF),
                                 static_cast<LPARAM>(m_hWnd));
    pressed_ = true;
    if (!focus_)
        SetFocus();
    Invalidate();
}

void CColorWnd::OnLButtonUp(UINT, CPoint)
{
    pressed_ = false;
    Invalidate();
}

void CColorWnd::OnSetFocus(CWnd*)
{
    focus_ = true;
    Invalidate();
}

void CColorWnd::OnKillFocus(CWnd*)
{
    focus_ = false;
    Invalidate();
}

void CColorWnd::OnPaint()
{
    CPaintDC dc(this);
    DrawSwatch(&dc);
}

void CColorWnd::DrawSwatch(CDC* dc)
{
    CRect rect;
    GetClientRect(&rect);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (selected_) {
        CBrush frame(GetSysColor(COLOR_BTNTEXT));
        dc->FrameRect(&rect, &frame);
        // The edges and the fill below work from the shrunken rectangle, so they stay inside the
        // frame.
        rect.DeflateRect(1, 1);
    }
    if (pressed_) {
        dc->FillSolidRect(rect.left, rect.top, rect.Width(), 1, shadow);
        dc->FillSolidRect(rect.left, rect.top, 1, rect.Height(), shadow);
        rect.left += 1;
        rect.top += 1;
    }
    const bool sunken = focus_ || pressed_ || (GetStyle() & WS_DISABLED) != 0;
    dc->Draw3dRect(&rect, sunken ? shadow : highlight, sunken ? highlight : shadow);
    rect.DeflateRect(1, 1);
    // The mask drops the top byte, which is no part of an RGB colour.
    dc->FillSolidRect(&rect, color & 0xFFFFFF);
}
