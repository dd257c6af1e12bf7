#pragma once

#include "sdk/gui/controls/CControl.h"

#include <string>

// A link: a click opens its address with the desktop's handler; the hand cursor and the
// background bitmap show while the pointer is over it, and nothing otherwise (the link's normal
// look is what lies behind it). Only http, https and mailto addresses are opened.
class LinkButton : public vgui::CControl
{
public:
    LinkButton(const vgui::CRect& size, vgui::IControlListener* listener, int32_t tag);

    const std::string& getUrl() const { return url_; }
    void setUrl(const std::string& url) { url_ = url; }
    bool isHovered() const { return hovered_; }

    // Whether an address is one a link may open: "http://", "https://" or "mailto:" in any case.
    static bool isOpenableAddress(const std::string& address);

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseEnterEvent(vgui::MouseEnterEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;

private:
    void setHovered(bool hovered);

    bool hovered_ = false;
    std::string url_;
};
