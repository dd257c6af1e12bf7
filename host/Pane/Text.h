// Static text in a text rectangle with DrawText's format flags, optionally framed (flat or 3-D),
// with tooltips composed from the text; and the framed variant the grids use for their labels.
#pragma once

#include "host/Pane/Control.h"

namespace Pane {

// How a text control composes its tooltip.
enum class ToolTipStyle : int
{
    Control = 0,      // the control's own, else its group's, else the window's
    Text = 1,         // the text, else the window's
    ExtText = 2,      // the text while the pointer is in a text rectangle too narrow for it
    ControlText = 3,  // tooltip, a blank, text
    TextControl = 4,  // text, a blank, tooltip
};

class Text : public Control
{
public:
    Text(const std::string& text, Wnd* window, const CRect& rect, int id);

    virtual void SetTextRect(const CRect& rect, int redraw);
    virtual void SetFormat(UINT format, int redraw);
    const CRect& GetTextRect() const { return textRect_; }
    UINT GetFormat() const { return format_; }
    bool HasBorder() const { return border_; }
    bool Has3dBorder() const { return border3d_; }
    COLORREF GetBorderColor() const { return borderColor_; }
    ToolTipStyle GetToolTipStyle() const { return toolTipStyle_; }

    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;
    void SetRect(const CRect& rect, int redraw) override;
    bool SetAttribute(const char* name, const char* value, int redraw) override;
    bool GetToolTipText(CPoint point, std::string& text) override;
    std::string GetAccValue() const override { return GetText(); }
    int OnButtonDblClk(int button, UINT flags, CPoint point) override;
    const char* GetTypeName() const override { return "Text"; }
    std::string GetTypeDescription() const override { return "Static Text"; }

protected:
    // The text in the text rectangle, then the border.
    void drawText(CDC* dc);
    void drawBorder(CDC* dc);
    // One word of a "style" value; false when it is not a word of the list.
    bool applyStyleWord(std::string_view word, int redraw);

    CRect textRect_;
    UINT format_ = DT_CENTER | DT_END_ELLIPSIS;
    bool border_ = false;
    bool border3d_ = false;
    ToolTipStyle toolTipStyle_ = ToolTipStyle::ExtText;
    COLORREF borderColor_ = 0xC0C0C0;
};

class BorderText : public Text
{
public:
    BorderText(const std::string& text, Wnd* window, const CRect& rect, int id) : Text(text, window, rect, id)
    {
        border_ = true;
    }
    const char* GetTypeName() const override { return "BText"; }
    std::string GetTypeDescription() const override { return "Static Text with border"; }
};

class TextTypeReg : public ControlTypeReg
{
public:
    TextTypeReg() { Register("text", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

class BorderTextTypeReg : public ControlTypeReg
{
public:
    BorderTextTypeReg() { Register("btext", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

}  // namespace Pane
