/*
 * Draws and handles two text controls, an editable field and a value menu, with the helpers that
 * place, capitalise and shorten their text. The field keeps a text rectangle derived from its view
 * and hides its text while it has the focus. The menu works out its text at each draw through
 * shownText, renders it to an offscreen image when it differs from the cached text, and then draws
 * that image. A click on the menu opens the popup only after the mouse event is finished, and
 * endEdit clears the buttons that the click stored.
 */
#include "source/GUI/Views/TextControls.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/GUI/Views/EditorUtilities.h"

#include <cctype>

using namespace vgui;

namespace {

bool isContinuation(char c)
{
    // UTF-8 continuation bytes have the top bits 10, so masking with 0xC0 leaves 0x80 for them
    // alone.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the character that holds byte i.
size_t characterStart(const std::string& text, size_t i)
{
    // An index at or past the end comes back unchanged, since there is no byte to look at.
    while (i > 0 && i < text.size() && isContinuation(text[i]))
        --i;
    return i;
}

// The end of the character that holds byte i.
size_t characterEnd(const std::string& text, size_t i)
{
    ++i;
    while (i < text.size() && isContinuation(text[i]))
        ++i;
    return std::min(i, text.size());
}

}  // namespace

CRect textRectOf(const CRect& view, const CPoint& offset, const CPoint& extend)
{
    // The offset shifts all four edges, the extension only the right and bottom ones. A view (10,
    // 10, 110, 30) with offset (4, 2) and extension (-8, 0) gives (14, 12, 106, 32).
    return CRect(view.left + offset.x, view.top + offset.y, view.right + extend.x + offset.x,
                 view.bottom + extend.y + offset.y);
}

std::string upperCaseAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

std::string middleEllipsis(std::string text, double maxWidth,
                           const std::function<double(const std::string&)>& width)
{
    if (text.size() <= 4 || width(text) <= maxWidth)
        return text;
    // Three bytes from the middle become the ellipsis (whole characters where they are wider).
    const size_t first = characterStart(text, text.size() / 2 - 1);
    // For "abcdefghij" the range is bytes 4 to 6, giving "abcd...hij". Starting both ends at
    // character boundaries widens the cut where a multi-byte character would otherwise be split.
    const size_t last = characterEnd(text, characterStart(text, text.size() / 2 + 1));
    text.replace(first, last - first, "...");
    // Continuing that example, the cuts take d, h, c and i in turn: "abc...hij", "abc...ij",
    // "ab...ij", "ab...j". The text is measured again before each cut, so it stops at the first
    // result that fits.
    for (bool left = true; text.size() > 3 && width(text) > maxWidth; left = !left) {
        const size_t at = left ? text.size() / 2 - 2 : text.size() / 2 + 2;
        if (at >= text.size())
            break;
        const size_t start = characterStart(text, at);
        const size_t ellipsis = text.find("...");
        // The ellipsis itself stays: a cut that would reach it takes the character beside it.
        size_t cut = start;
        if (ellipsis != std::string::npos && cut >= ellipsis && cut < ellipsis + 3)
            cut = left ? characterStart(text, ellipsis > 0 ? ellipsis - 1 : 0) : ellipsis + 3;
        // Nothing is left beside the ellipsis on the side whose turn it is, so shortening ends
        // here, and the result can still be wider than maxWidth.
        if (cut >= text.size() || (ellipsis != std::string::npos && cut >= ellipsis && cut < ellipsis + 3))
            break;
        text.erase(cut, characterEnd(text, cut) - cut);
    }
    return text;
}

// --- Bitmap text edit ----------------------------------------------------------------------------

CBitmapTextEdit::CBitmapTextEdit(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellTextEdit(size, listener, tag), textRect_(size)
{
    setAllowPopText(false);
}

// textRect_ is derived from the view size, the offset and the extension; whatever changes one of
// them has to call this, or draw uses the old place.
void CBitmapTextEdit::updateTextRect()
{
    textRect_ = textRectOf(getViewSize(), textRectOffset_, textRectExtend_);
}

void CBitmapTextEdit::setTextRectOffset(const CPoint& offset)
{
    textRectOffset_ = offset;
    updateTextRect();
}

void CBitmapTextEdit::setTextRectExtend(const CPoint& extend)
{
    textRectExtend_ = extend;
    updateTextRect();
}

void CBitmapTextEdit::setViewSize(const CRect& rect, bool invalidate)
{
    // The base class goes first because updateTextRect reads the new size back through
    // getViewSize.
    VellTextEdit::setViewSize(rect, invalidate);
    updateTextRect();
}

void CBitmapTextEdit::setText(std::string text)
{
    // Capitals are applied to the text as it is stored, so switching setAllCaps affects only texts
    // set afterwards.
    VellTextEdit::setText(allCaps_ ? upperCaseAscii(std::move(text)) : std::move(text));
}

void CBitmapTextEdit::onMouseDownEvent(MouseDownEvent& event)
{
    const bool doubleClick = event.clickCount >= 2;
    if (requiresDoubleClick_ && !doubleClick) {
        // A single click is swallowed here, so it neither opens the entry nor reaches anything
        // that handles unconsumed events.
        event.consumed = true;
        event.ignoreFollowUpMoveAndUpEvents(true);
        return;
    }
    auto* frame = getFrame();
    // These cases leave the event unconsumed: another button, no frame, a field that already has
    // the focus, or a single click when the style asks for two.
    if (!event.buttonState.isLeft() || !frame || frame->getFocusView() == this ||
        ((getStyle() & kDoubleClickStyle) && !doubleClick))
        return;
    frame->setFocusView(this);
    event.consumed = true;
    event.ignoreFollowUpMoveAndUpEvents(true);
}

void CBitmapTextEdit::draw(CDrawContext* context)
{
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setFontColor(getFontColor());
    context->setFont(getFont());
    auto* frame = getFrame();
    if (!frame || frame->getFocusView() != this) {
        // An empty truncated text means that none is in use, so the full text is drawn.
        const std::string& text = getTruncatedText().empty() ? getText() : getTruncatedText();
        context->drawString(text, textRect_, drawCentered_ ? kCenterText : kLeftText, true);
    }
    setDirty(false);
}

// --- Advanced option menu ------------------------------------------------------------------------

VellAdvancedOptionMenu::VellAdvancedOptionMenu(const CRect& size, IVellControlListener* listener, int32_t tag,
                                               int32_t style)
    : VellOptionMenu(size, listener, tag, nullptr, nullptr, style)
{
    setAllowPopText(false);
}

void VellAdvancedOptionMenu::setUseCapsForDisplayText(bool state)
{
    useCaps_ = state;
    invalid();
}

void VellAdvancedOptionMenu::setTextRectOffset(const CPoint& offset)
{
    if (offset == textRectOffset_)
        return;
    textRectOffset_ = offset;
    invalid();
}

void VellAdvancedOptionMenu::setTextRectExtend(const CPoint& extend)
{
    if (extend == textRectExtend_)
        return;
    textRectExtend_ = extend;
    invalid();
}

void VellAdvancedOptionMenu::setDisplayText(const std::string& text)
{
    // If a 3-byte character fills bytes 46 to 48, the cut moves back from 47 to 46 and drops it
    // whole.
    displayText_ =
        text.size() <= kMaxDisplayText ? text : text.substr(0, characterStart(text, kMaxDisplayText));
    // The flag is separate from the string so that an empty display text blanks the menu instead
    // of bringing back the entry's title.
    hasDisplayText_ = true;
    invalid();
}

void VellAdvancedOptionMenu::clearDisplayText()
{
    hasDisplayText_ = false;
    displayText_.clear();
    invalid();
}

void VellAdvancedOptionMenu::setOverlayColor(const CColor& color)
{
    overlayColor_ = color;
    invalid();
}

CColor VellAdvancedOptionMenu::namedColor(const char* name) const
{
    auto* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

// The text rectangle less the inset on both sides. Its width is the limit shownText shortens to,
// and its size is that of the cached image, so both have to come from here.
CRect VellAdvancedOptionMenu::textArea() const
{
    CRect area = textRectOf(getViewSize(), textRectOffset_, textRectExtend_);
    const CPoint inset = getTextInset();
    area.left += inset.x;
    area.right -= inset.x;
    area.top += inset.y;
    area.bottom -= inset.y;
    return area;
}

std::string VellAdvancedOptionMenu::shownText()
{
    std::string text;
    if (hasDisplayText_)
        text = displayText_;
    else if (auto* entry = getCurrentEntry())
        text = entry->getTitle();
    if (text.empty())
        return text;
    // Capitals come before the shortening because they change the width that is measured.
    if (useCaps_)
        text = upperCaseAscii(std::move(text));
    const CFontDesc* font = getFont();
    return middleEllipsis(std::move(text), textArea().getWidth(),
                          [font](const std::string& t) { return measureTextWidth(t.c_str(), font); });
}

void VellAdvancedOptionMenu::draw(CDrawContext* context)
{
    const CColor transparent = namedColor("kMyTransparentCColor");
    const CColor arrowColor = namedColor("WTEditPanelGreyArrow");
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    const CRect textRect = textRectOf(getViewSize(), textRectOffset_, textRectExtend_);
    if (auto* bitmap = getDrawBackground()) {
        // While the popup is open the last frame of the bitmap is shown: 3 frames of 20 pixels
        // give an offset of 40. Without frames, or while closed, drawing starts at the top.
        const double offset =
            isPopupOpen() && frameHeight_ > 0. && frameCount_ > 0 ? (frameCount_ - 1) * frameHeight_ : 0.;
        CRect destination = getViewSize();
        if (frameCount_ > 0)
            destination.setHeight(frameHeight_);
        bitmap->draw(context, destination, CPoint(0., offset), 1.f);
    } else {
        // Compared as a whole value, not tested as a bit, so adding another style flag to it
        // selects the fill branch instead.
        if (getStyle() == kFrameOnlyStyle) {
            context->setFrameColor(getFrameColor());
            context->drawRect(textRect, kDrawStroked);
        } else if (getBackColor() != transparent) {
            context->setFillColor(getBackColor());
            context->drawRect(textRect, kDrawFilled);
        }
        if (overlayColor_.alpha != 0) {
            context->setFillColor(overlayColor_);
            context->drawRect(textRect, kDrawFilled);
        }
    }
    if (!(getStyle() & kNoTextStyle)) {
        const std::string text = shownText();
        const CRect area = textArea();
        if (!text.empty() && area.getWidth() > 0. && area.getHeight() > 0.) {
            // shownText must be current before this test, as the text is what decides whether the
            // image is rendered again. A null image is also tried again at the next draw.
            if (!cachedTextBitmap_ || text != cachedText_) {
                cachedText_ = text;
                SharedPointer<CFontDesc> font = shared(getFont());
                const CColor fontColor = getFontColor();
                const CHoriTxtAlign align = getHoriAlign();
                const bool antialias = (getStyle() & kAntialias) != 0;
                // The image has its own origin, so the text is laid out from (0, 0) and only the
                // final draw places it at the area.
                const CRect local(0., 0., area.getWidth(), area.getHeight());
                cachedTextBitmap_ = renderBitmapOffscreen(area.getSize(), 2., [&](CDrawContext& offscreen) {
                    offscreen.setFont(font);
                    offscreen.setFontColor(fontColor);
                    offscreen.drawString(text, local, align, antialias);
                });
            }
            if (cachedTextBitmap_)
                cachedTextBitmap_->draw(context, area);
        }
    }
    if (getStyle() & kShadowText) {
        const CRect r = getViewSize();
        // The arrow is a downward triangle 6 pixels wide and 4.2 high near the right edge. In a
        // view 20 high its flat side is 8.8 pixels below the top and its tip 13.
        const double y0 = r.top + 0.44 * r.getHeight();
        context->setLineWidth(1.);
        context->setFrameColor(arrowColor);
        context->setFillColor(arrowColor);
        const CDrawContext::PointList arrow{{r.right - 2., y0}, {r.right - 8., y0}, {r.right - 5., y0 + 4.2}};
        context->drawPolygon(arrow, kDrawStroked);
        context->drawPolygon(arrow, kDrawFilled);
    }
    setDirty(false);
}

void VellAdvancedOptionMenu::onMouseDownEvent(MouseDownEvent& event)
{
    auto* frame = getFrame();
    if (!frame || !frame->isVisible())
        return;
    const CButtonState buttons = buttonStateFromEvent(event);
    setLastButtons(buttons);
    const int32_t bits = buttons;
    if (useAltKey_ && (bits == (kLButton | kAlt) || bits == (kLButton | kAlt | kShift))) {
        // The listener is called while the last buttons still hold the Alt-click, so it can tell
        // it from a menu choice; they are cleared only afterwards.
        valueChanged();
        setLastButtons(0);
        setDirty();
        event.consumed = true;
        event.ignoreFollowUpMoveAndUpEvents(true);
        return;
    }
    if (bits & (kLButton | kRButton | kApple)) {
        SharedPointer<VellAdvancedOptionMenu> self = shared(this);
        // Opening the popup waits until the current event is done. The shared pointer keeps the
        // menu alive until then, and the frame test skips a menu that was removed from its frame
        // meanwhile.
        frame->doAfterEventProcessing([self] {
            if (self->getFrame())
                self->popup(PopupCallback{});
        });
        event.consumed = true;
        event.ignoreFollowUpMoveAndUpEvents(true);
    }
}

void VellAdvancedOptionMenu::endEdit()
{
    VellOptionMenu::endEdit();
    looseFocus();
    // Clearing the stored buttons keeps a later edit from seeing the click that opened this one.
    if (getLastButtons() & (kLButton | kRButton | kApple)) {
        setLastButtons(0);
        setDirty();
    }
}
