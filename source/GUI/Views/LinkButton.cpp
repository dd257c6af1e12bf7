/*
 * A control that opens its address when pressed and draws itself only under the pointer. Enter and
 * exit events switch hovered_ and the cursor, and the change marks the control dirty so that draw
 * shows or drops the background. A press passes the address to the desktop only if its scheme is
 * on the list.
 */
#include "source/GUI/Views/LinkButton.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Files/Files.h"

#include <algorithm>
#include <cctype>

using namespace vgui;

LinkButton::LinkButton(const CRect& size, IControlListener* listener, int32_t tag)
    : CControl(size, listener, tag, nullptr)
{}

bool LinkButton::isOpenableAddress(const std::string& address)
{
    static constexpr const char* kSchemes[] = {"http://", "https://", "mailto:"};
    return std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](const std::string scheme) {
        return address.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), address.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    });
}

void LinkButton::draw(CDrawContext* context)
{
    if (hovered_)
        CControl::draw(context);
    setDirty(false);
}

void LinkButton::onMouseDownEvent(MouseDownEvent& event)
{
    // Any button with any modifiers; the value and the listener are left alone.
    if (isOpenableAddress(url_))
        shellOpen(url_);
    event.consumed = true;
}

void LinkButton::onMouseEnterEvent(MouseEnterEvent& event)
{
    setHovered(true);
    if (auto* frame = getFrame())
        frame->setCursor(kCursorHand);
    event.consumed = true;
}

void LinkButton::onMouseExitEvent(MouseExitEvent& event)
{
    setHovered(false);
    if (auto* frame = getFrame())
        frame->setCursor(kCursorDefault);
    event.consumed = true;
}

void LinkButton::setHovered(bool hovered)
{
    hovered_ = hovered;
    setDirty(true);
}
