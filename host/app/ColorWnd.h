// A colour swatch: a small push-button-like control that shows one colour. A press reports itself
// to the parent as a button click; the owner marks the swatch holding the current colour.
#pragma once

#include "host/ui/DC.h"
#include "host/ui/Wnd.h"

class CColorWnd : public CWnd
{
public:
    CColorWnd() = default;
    ~CColorWnd() override;

    static void RegisterWndClass();
    static void UnregisterWndClass();

    virtual BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    void SetSelected(BOOL on);
    bool selected() const { return selected_; }
    bool pressed() const { return pressed_; }

    // Draws the swatch into a drawing of its client size (the window's painting, also into bitmaps).
    void DrawSwatch(CDC* dc);

    COLORREF color = 0;  // set by the owner

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnSetFocus(CWnd* oldWindow) override;
    void OnKillFocus(CWnd* newWindow) override;

private:
    bool focus_ = false;
    bool pressed_ = false;
    bool selected_ = false;
};
