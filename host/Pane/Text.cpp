/*
 * Draws a string and an optional border, both set up through name and value attributes.
 * SetAttribute parses a value and hands it to a setter, which stores it and invalidates; names and
 * style words it does not take go on to Control. The text is laid out in textRect_ while the
 * border follows rect_, and SetRect keeps the two in step. Tooltips are put together from the
 * control's text and its own tooltip, with the window as fallback in most styles.
 */
#include "host/Pane/Text.h"

#include "host/Pane/Parse.h"
#include "host/Pane/Wnd.h"

#include <cstdio>

namespace Pane {
namespace {

struct FormatWord
{
    const char* word;
    UINT set;
    UINT clear;
};

// Each word sets and clears DrawText flags.
constexpr FormatWord kFormatWords[] = {
    {"left", 0, DT_CENTER | DT_RIGHT},
    {"right", DT_RIGHT, DT_CENTER},
    {"center", DT_CENTER, DT_RIGHT},
    {"top", 0, DT_VCENTER | DT_BOTTOM},
    {"bottom", DT_BOTTOM, DT_VCENTER},
    {"vcenter", DT_VCENTER, DT_BOTTOM},
    {"wordbreak", DT_WORDBREAK, 0},
    {"nowordbreak", 0, DT_WORDBREAK},
    {"singleline", DT_SINGLELINE, 0},
    {"nomultiline", DT_SINGLELINE, 0},
    {"multiline", 0, DT_SINGLELINE},
    {"nosingleline", 0, DT_SINGLELINE},
    {"expandtabs", DT_EXPANDTABS, 0},
    {"noexpandtabs", 0, DT_EXPANDTABS},
    {"tabstop", DT_TABSTOP, 0},
    {"notabstop", 0, DT_TABSTOP},
    {"noclip", DT_NOCLIP, 0},
    {"clip", 0, DT_NOCLIP},
    {"externalleading", DT_EXTERNALLEADING, 0},
    {"noexternalleading", 0, DT_EXTERNALLEADING},
    {"noprefix", DT_NOPREFIX, 0},
    {"prefix", 0, DT_NOPREFIX},
    {"editcontrol", DT_EDITCONTROL, 0},
    {"noeditcontrol", 0, DT_EDITCONTROL},
    {"pathellipsis", DT_PATH_ELLIPSIS, 0},
    {"nopathellipsis", 0, DT_PATH_ELLIPSIS},
    {"endellipsis", DT_END_ELLIPSIS, 0},
    {"noendellipsis", 0, DT_END_ELLIPSIS},
    {"rtlreading", DT_RTLREADING, 0},
    {"nortlreading", 0, DT_RTLREADING},
    {"wordellipsis", DT_WORD_ELLIPSIS, 0},
    {"nowordellipsis", 0, DT_WORD_ELLIPSIS},
    {"nofullwidthcharbreak", DT_NOFULLWIDTHCHARBREAK, 0},
    {"fullwidthcharbreak", 0, DT_NOFULLWIDTHCHARBREAK},
    {"hideprefix", DT_HIDEPREFIX, 0},
    {"nohideprefix", 0, DT_HIDEPREFIX},
    {"prefixonly", DT_PREFIXONLY, 0},
    {"noprefixonly", 0, DT_PREFIXONLY},
};

// The position of each word is cast to ToolTipStyle in SetAttribute, so the order must match that
// enum's values.
constexpr const char* kToolTipStyles[] = {"control", "text", "exttext", "controltext", "textcontrol"};

// "%ld,%ld".
bool readPair(const char* value, int& dx, int& dy)
{
    long x = 0;
    long y = 0;
    // Both numbers must be present, and dx and dy stay untouched on failure. Anything after the
    // second number is ignored.
    if (std::sscanf(value, "%ld,%ld", &x, &y) != 2)
        return false;
    dx = static_cast<int>(x);
    dy = static_cast<int>(y);
    return true;
}

}  // namespace

Text::Text(const std::string& text, Wnd* window, const CRect& rect, int id)
    : Control(window, rect, id), textRect_(rect)
{
    text_ = text;
    editSelectAll_ = false;
}

void Text::SetTextRect(const CRect& rect, int redraw)
{
    textRect_ = rect;
    Invalidate(redraw);
}

void Text::SetFormat(UINT format, int redraw)
{
    format_ = format;
    Invalidate(redraw);
}

void Text::drawText(CDC* dc)
{
    if (text_.empty())
        return;
    // DrawText gets a pointer and may alter the rectangle under some flags, so it works on a copy
    // and textRect_ keeps its value.
    CRect rect = textRect_;
    dc->DrawText(text_, &rect, format_);
}

void Text::drawBorder(CDC* dc)
{
    if (!border_)
        return;
    // The 3D form uses system colours and ignores borderColor_. With border_ off, neither form is
    // drawn.
    if (border3d_) {
        dc->Draw3dRect(&rect_, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    } else {
        CBrush brush(borderColor_);
        dc->FrameRect(&rect_, &brush);
    }
}

void Text::Draw(CDC* dc, CDC*, const CRect&)
{
    // Text goes first so that the border stays visible where the text reaches the edge.
    drawText(dc);
    drawBorder(dc);
}

void Text::SetRect(const CRect& rect, int redraw)
{
    // The differences need the old rect_, so they are taken before the base class is given the new
    // one. With rect_ 0,0,100,20, textRect_ 5,2,95,18 and a new rectangle 10,10,130,40, the shift
    // gives 15,12,105,28 and the growth of 20 and 10 gives 15,12,125,38: the insets of 5 and 2 are
    // kept.
    const int dx = rect.left - rect_.left;
    const int dy = rect.top - rect_.top;
    textRect_.OffsetRect(dx, dy);
    textRect_.right += rect.Width() - rect_.Width();
    textRect_.bottom += rect.Height() - rect_.Height();
    Control::SetRect(rect, redraw);
}

// Returns true for a known word even when it changes nothing; false lets SetAttribute offer the
// value to Control.
bool Text::applyStyleWord(std::string_view word, int redraw)
{
    if (word == "border" || word == "noborder") {
        bool on = word == "border";
        if (on != border_) {
            border_ = on;
            Invalidate(redraw);
        }
        return true;
    }
    if (word == "3dborder" || word == "no3dborder") {
        bool on = word == "3dborder";
        if (on != border3d_) {
            border3d_ = on;
            // The 3D choice has no visible effect without a border, so it is stored but not
            // redrawn.
            if (border_)
                Invalidate(redraw);
        }
        return true;
    }
    for (const FormatWord& entry : kFormatWords)
        if (word == entry.word) {
            // Clearing before setting keeps rival flags apart: "center" on a right-aligned format
            // drops DT_RIGHT, then adds DT_CENTER. "left" and "top" have no flag of their own and
            // just clear the others.
            SetFormat((format_ & ~entry.clear) | entry.set, redraw);
            return true;
        }
    return false;
}

bool Text::SetAttribute(const char* name, const char* value, int redraw)
{
    if (name == nullptr || value == nullptr)
        return false;
    const std::string_view word = name;
    if (word == "style" || word == "just") {
        // "style" and "just" take the same words. An unknown one falls out of the chain to
        // Control::SetAttribute below.
        if (applyStyleWord(Trim(value), redraw))
            return true;
    } else if (word == "textrect" || word == "textsize") {
        CRect rect;
        // An unreadable or empty rectangle is refused and the current textRect_ stays.
        if (!ParseRect(value, rect, word == "textrect") || rect.IsRectEmpty())
            return false;
        SetTextRect(rect, redraw);
        return true;
    } else if (word == "textinc" || word == "textred") {
        int dx = 0;
        int dy = 0;
        if (!readPair(value, dx, dy))
            return false;
        if (word == "textred")
            dx = -dx, dy = -dy;
        // Starts from rect_, not textRect_, so repeating the attribute does not add up. For a
        // control of 100 by 20, "textred" with 5,2 leaves 90 by 16, while 50,2 leaves no width and
        // is refused.
        CRect rect = rect_;
        rect.InflateRect(dx, dy);
        if (rect.IsRectEmpty())
            return false;
        SetTextRect(rect, redraw);
        return true;
    } else if (word == "bordercolor") {
        int color = 0;
        if (!ParseNumber(value, color))
            return false;
        borderColor_ = static_cast<COLORREF>(color);
        Invalidate(redraw);
        return true;
    } else if (word == "ttstyle") {
        std::string_view style = Trim(value);
        // The bound must follow the length of kToolTipStyles. A word not in the table leaves the
        // current style in place.
        for (int i = 0; i < 5; ++i)
            if (style == kToolTipStyles[i])
                toolTipStyle_ = static_cast<ToolTipStyle>(i);
        return true;
    }
    return Control::SetAttribute(name, value, redraw);
}

bool Text::GetToolTipText(CPoint point, std::string& text)
{
    // Asks the window for a text, clearing the old one first so that an unanswered request counts
    // as empty.
    auto windowText = [&] {
        text.clear();
        if (window_ != nullptr)
            window_->GetToolTipText(this, text);
        return !text.empty();
    };
    switch (toolTipStyle_) {
    case ToolTipStyle::Control:
        return Control::GetToolTipText(point, text);
    case ToolTipStyle::Text:
        text = text_;
        return !text.empty() || windowText();
    case ToolTipStyle::ExtText:
        // The full text is offered only where it does not fit: a string 120 wide in a text
        // rectangle 90 wide qualifies when the pointer is inside it. Measuring uses the control's
        // font, else the window's.
        if (!text_.empty() && textRect_.PtInRect(point) &&
            GetTextSize(text_, font_ != nullptr ? font_ : (window_ ? window_->GetFont() : nullptr)).cx >
                textRect_.Width()) {
            text = text_;
            return true;
        }
        return windowText();
    case ToolTipStyle::ControlText:
    case ToolTipStyle::TextControl: {
        const std::string& first = toolTipStyle_ == ToolTipStyle::ControlText ? toolTip_ : text_;
        const std::string& second = toolTipStyle_ == ToolTipStyle::ControlText ? text_ : toolTip_;
        // The space goes in only when both parts exist. With tooltip "Save" and text "OK",
        // "controltext" gives "Save OK" and "textcontrol" gives "OK Save".
        text = first + (!first.empty() && !second.empty() ? " " : "") + second;
        return !text.empty() || windowText();
    }
    }
    return false;
}

int Text::OnButtonDblClk(int button, UINT flags, CPoint point)
{
    // In-place editing takes the double click over entirely: if there is no window or it declines,
    // the result is 0 and Control is not asked.
    if (inPlaceEdit_)
        return window_ != nullptr && window_->StartInPlaceEdit(this, editSelectAll_) ? 1 : 0;
    return Control::OnButtonDblClk(button, flags, point);
}

Control* TextTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    // Nothing here keeps the new object, so the caller takes charge of it.
    return new Text("", window, rect, id);
}

Control* BorderTextTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new BorderText("", window, rect, id);
}

}  // namespace Pane
