/*
 * Lays out and draws a tooltip made of label and value pairs beside an anchor rectangle.
 * `setTextLines` cleans the texts, measures them and picks size and position; `draw` then works
 * from the stored lines and the view's rectangle. The anchor must therefore be up to date before
 * the lines are set, and a new anchor with the same text moves nothing. Both steps use the same
 * margins and line spacing, so a change to one has to be made in the other.
 */
#include "source/GUI/Views/MyCToolTip.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/GUI/Views/EditorUtilities.h"

#include <algorithm>

using namespace vgui;

namespace {

// Matches spaces, control characters and DEL. Bytes from 0x80 up are parts of UTF-8 characters and
// stay.
bool trimmable(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && !(b > 0x20 && b < 0x7F);
}

std::string trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && trimmable(text[first]))
        ++first;
    while (last > first && trimmable(text[last - 1]))
        --last;
    std::string result = text.substr(first, last - first);
    if (result.size() > MyCToolTip::kMaxTextBytes) {
        size_t cut = MyCToolTip::kMaxTextBytes;
        // Steps back while the first dropped byte is a UTF-8 continuation byte, so no character is
        // split. If a two-byte character covers bytes 9 and 10 and the limit were 10, the cut
        // would move to 9 and drop it whole.
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80)
            --cut;
        result.resize(cut);
    }
    return result;
}

bool endsWithParenthesis(const std::string& text)
{
    return !text.empty() && text.back() == ')';
}

}  // namespace

SharedPointer<CFontDesc> getTooltipFont(double size, int32_t style)
{
    return makeOwned<CFontDesc>("BitPDisp-10", size, style);
}

MyCToolTip::MyCToolTip(const CRect& size, IVellControlListener* listener, CBitmap* background)
    : VellParamDisplay(size, listener)
{
    setBackground(background);
}

double MyCToolTip::fontHeight() const
{
    return getFontHeight(getFont());
}

double MyCToolTip::textWidth(const std::string& text) const
{
    return measureTextWidth(text.c_str(), getFont());
}

// A single line whose value ends in a parenthesis is drawn from the left and may keep its old
// rectangle, which stops the tooltip from shifting while such a value changes.
bool MyCToolTip::keepsItsRectangle() const
{
    return lines_.size() == 1 && endsWithParenthesis(lines_[0].second);
}

void MyCToolTip::setTextLines(std::vector<Line> lines)
{
    for (auto& [label, value] : lines) {
        label = trimmed(label);
        value = trimmed(value);
    }
    // Compared after trimming, so a difference in outer spaces causes no new layout.
    if (lines == lines_)
        return;
    lines_ = std::move(lines);

    double widest = 0.;
    for (const auto& [label, value] : lines_)
        widest = std::max(widest, textWidth(label) + textWidth(value));
    const double w = kLeft + widest + kRight;
    const CBitmap* background = getBackground();
    double h = background ? background->getHeight() : 0.;
    // The second line adds the same distance by which `draw` advances the baseline.
    if (lines_.size() == 2)
        h += fontHeight() + 4.;

    // The editor is the frame's first view.
    double editorWidth = w;
    double editorHeight = h;
    if (auto* frame = getFrame()) {
        const CView* editor = frame->getNbViews() > 0 ? frame->getView(0) : nullptr;
        const CRect area = editor ? editor->getViewSize() : frame->getViewSize();
        editorWidth = area.getWidth();
        editorHeight = area.getHeight();
    }
    // Centres the text under the anchor, not the box: with a centre of 100 and 40 units of text,
    // the text starts at 80 and the box `kLeft` before it.
    double x = anchorRect_.getCenter().x - (w - kLeft - kRight) / 2. - kLeft;
    // The box may pass the right edge by up to 10, and the left limit wins when it is wider than
    // the editor.
    x = std::max(0., std::min(x, editorWidth - (w - 10.)));
    double y = anchorRect_.bottom;
    // With no room below, the box moves above the anchor and overlaps its top by 10.
    if (y > editorHeight - h)
        y = anchorRect_.top - (h - 10.);

    const CRect current = getViewSize();
    // Asks about the new lines, so `lines_` must already be replaced; the old rectangle stays only
    // if the new size fits inside it.
    if (!(keepsItsRectangle() && h <= current.getHeight() && w <= current.getWidth()))
        setViewSize(CRect(x, y, x + w, y + h));
    setDirty();
}

void MyCToolTip::draw(CDrawContext* context)
{
    setDirty(false);
    if (lines_.empty())
        return;
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    const CRect r = getViewSize();
    if (auto* background = getBackground()) {
        SharedPointer<IPlatformBitmap> platform = shared(background->getPlatformBitmap());
        if (platform) {
            // The nine-part drawing keeps the corners at their own size and tiles the rest, so one
            // bitmap serves tooltips of different widths.
            CNinePartTiledBitmap tiled(platform, CNinePartTiledDescription(kLeft, kTop, kRight, kBottom));
            const CRect local(0., 0., r.getWidth(), r.getHeight());
            auto image = renderBitmapOffscreen(local.getSize(), 2., [&](CDrawContext& offscreen) {
                tiled.draw(&offscreen, local, {}, 1.f);
            });
            if (image)
                image->draw(context, r);
        }
    }

    SharedPointer<CFontDesc> font = shared(getFont());
    if (font && font->getStyle() != kNormalFace) {
        // Changes the style on a copy, because the font object is shared and other users would see
        // the change.
        font = makeOwned<CFontDesc>(*font);
        font->setStyle(kNormalFace);
    }
    context->setFont(font);
    auto* listener = getVellListener();
    auto color = [listener](const char* name) {
        return listener ? listener->getUIColor(name) : kWhiteCColor;
    };
    const CColor shadow = color("kMyBlackCColor");
    const CColor labelColor = color("kBasicFontCColor");
    const CColor valueColor = color("ToolTipTextColor");
    const double lineHeight = fontHeight();
    double baseline = r.top + kTop + lineHeight - 2.;
    for (const auto& [label, value] : lines_) {
        const double labelWidth = textWidth(label);
        const double x =
            keepsItsRectangle()
                ? r.left + kLeft
                : r.left + kLeft + (r.getWidth() - kLeft - kRight - (labelWidth + textWidth(value))) / 2.;
        // Each text is drawn twice: first the shadow, then the coloured text one unit higher, so
        // the order matters.
        context->setFontColor(shadow);
        context->drawString(label, CPoint(x, baseline), true);
        context->setFontColor(labelColor);
        context->drawString(label, CPoint(x, baseline - 1.), true);
        context->setFontColor(shadow);
        context->drawString(value, CPoint(x + labelWidth, baseline), true);
        context->setFontColor(valueColor);
        context->drawString(value, CPoint(x + labelWidth, baseline - 1.), true);
        baseline += lineHeight + 4.;
    }
}
