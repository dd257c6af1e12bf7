// A static text with clickable links: plain parts in the window text colour, link parts
// underlined in blue; a click on a link opens it.
#pragma once

#include "host/app/lumohost/LinkText.h"
#include "host/ui/DC.h"
#include "host/ui/Wnd.h"

#include <string>
#include <vector>

class CHyperStatic : public CWnd
{
public:
    struct Part
    {
        std::string text;
        std::string link;
        CRect rect;
    };

    ~CHyperStatic() override;
    BOOL Create(const CRect& rect, CWnd* parent, UINT id);
    // Parses and lays out the text within the maximum width; answers the size it needs.
    CSize SetText(const std::string& text, CFont* font, int maximumWidth);
    const std::vector<Part>& parts() const { return parts_; }
    // The link under a client point (last part first), or empty.
    std::string linkAt(CPoint point) const;

    COLORREF linkColor = 0xFF0000;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    std::vector<Part> parts_;
    CFont* font_ = nullptr;
    CFont linkFont_;
};
