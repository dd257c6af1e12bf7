/*
 * Lays out text with links into positioned pieces, then paints and hit-tests those same pieces.
 * SetText splits the text, wraps each part at blanks and stores the pieces in parts_; OnPaint
 * draws them and linkAt searches them for a click. SetText must run again when the width or font
 * changes, as the positions are fixed there.
 */
#include "host/app/lumohost/HyperStatic.h"

#include "host/ui/CommonDialogs.h"

#include <algorithm>

CHyperStatic::~CHyperStatic()
{
    if (m_hWnd != 0)
        CWnd::DestroyWindow();
}

BOOL CHyperStatic::Create(const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

CSize CHyperStatic::SetText(const std::string& text, CFont* font, int maximumWidth)
{
    // Kept as a pointer for OnPaint, so the caller's font must outlive its use here.
    font_ = font;
    LOGFONT underlined{};
    if (font != nullptr)
        font->GetLogFont(&underlined);
    underlined.lfUnderline = TRUE;
    linkFont_.DeleteObject();
    linkFont_.CreateFontIndirect(&underlined);

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* previous = dc.SelectObject(font);
    const int lineHeight = std::max(1, static_cast<int>(dc.GetTextExtent("Ag").cy));
    parts_.clear();
    int x = 0;
    int y = 0;
    int line = 0;
    int widest = 0;
    std::string plain;
    for (const SLinkTextPart& part : SplitLinkText(text)) {
        if (part.line != line) {
            // Counts on from the wrapped y, so rows added by wrapping push later lines down.
            y += lineHeight * (part.line - line);
            line = part.line;
            x = 0;
            plain += '\n';
        }
        plain += part.text;
        std::string rest = part.text;
        while (!rest.empty()) {
            std::string piece = rest;
            int width = dc.GetTextExtent(piece).cx;
            if (x + width > maximumWidth) {
                // Cut at the last blank that fits; a piece without one is placed whole.
                std::size_t cut = rest.size();
                // Tries the blanks from the right: "one two three" is tested as "one two", then as
                // "one".
                while (cut != std::string::npos && cut > 0) {
                    cut = rest.rfind(' ', cut - 1);
                    if (cut != std::string::npos &&
                        x + dc.GetTextExtent(rest.substr(0, cut)).cx <= maximumWidth)
                        break;
                }
                if (cut != std::string::npos && cut > 0) {
                    piece = rest.substr(0, cut);
                    width = dc.GetTextExtent(piece).cx;
                } else if (x > 0) {
                    // Nothing fits behind the text already on this row, so the same rest is tried
                    // again from x = 0. There it is placed whole if it still has no usable blank,
                    // which ends the loop.
                    y += lineHeight;
                    x = 0;
                    continue;
                }
            }
            parts_.push_back({piece, part.link, CRect(x, y, x + width, y + lineHeight)});
            x += width;
            widest = std::max(widest, x);
            rest.erase(0, piece.size());
            if (!rest.empty()) {
                // The blank at the cut is dropped, so the next row does not start with it.
                if (rest[0] == ' ')
                    rest.erase(0, 1);
                y += lineHeight;
                x = 0;
            }
        }
    }
    dc.SelectObject(previous);
    SetWindowText(plain);
    Invalidate();
    // A word longer than the maximum is not cut, so the width can exceed it.
    return CSize(widest, y + lineHeight);
}

std::string CHyperStatic::linkAt(CPoint point) const
{
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part)
        if (!part->link.empty() && part->rect.PtInRect(point))
            return part->link;
    return {};
}

void CHyperStatic::OnPaint()
{
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    for (const Part& part : parts_) {
        const bool link = !part.link.empty();
        CFont* previous = dc.SelectObject(link ? &linkFont_ : font_);
        dc.SetTextColor(link ? linkColor : GetSysColor(COLOR_WINDOWTEXT));
        CRect rect = part.rect;
        dc.DrawText(part.text, &rect, DT_SINGLELINE | DT_NOPREFIX);
        dc.SelectObject(previous);
    }
}

void CHyperStatic::OnLButtonDown(UINT, CPoint point)
{
    const std::string link = linkAt(point);
    if (link.empty())
        return;
    CWaitCursor wait;
    openLink(link);
}
