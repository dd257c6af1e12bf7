#pragma once

#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <functional>
#include <string>

// The rectangle text is drawn in: the view's, moved by offset and grown to the right and
// downwards by extend.
vgui::CRect textRectOf(const vgui::CRect& view, const vgui::CPoint& offset, const vgui::CPoint& extend);

// ASCII letters a to z in upper case; every other byte (UTF-8 included) unchanged.
std::string upperCaseAscii(std::string text);

// Shortens a text too wide for maxWidth in its middle: three bytes from length / 2 - 1 become
// "...", then one byte goes at a time, alternately left and right of it, while the text is longer
// than 3 bytes and still too wide. Texts of 4 bytes or less are never cut. Cuts fall on the starts
// of UTF-8 characters, so the result stays valid UTF-8.
std::string middleEllipsis(std::string text, double maxWidth,
                           const std::function<double(const std::string&)>& width);

// An editable text field drawn by the editor: its text alone, in a text rectangle of its own,
// optionally centred and upper-cased; the entry opens on a click, or only on a double click.
class CBitmapTextEdit : public VellTextEdit
{
public:
    CBitmapTextEdit(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    bool getRequiresDoubleClick() const { return requiresDoubleClick_; }
    void setRequiresDoubleClick(bool state) { requiresDoubleClick_ = state; }
    bool getDrawCentered() const { return drawCentered_; }
    void setDrawCentered(bool state) { drawCentered_ = state; }
    bool getAllCaps() const { return allCaps_; }
    void setAllCaps(bool state) { allCaps_ = state; }
    vgui::CPoint getTextRectOffset() const { return textRectOffset_; }
    void setTextRectOffset(const vgui::CPoint& offset);
    vgui::CPoint getTextRectExtend() const { return textRectExtend_; }
    void setTextRectExtend(const vgui::CPoint& extend);
    const vgui::CRect& getTextRect() const { return textRect_; }

    void setText(std::string text) override;
    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;

private:
    void updateTextRect();

    bool requiresDoubleClick_ = false;
    bool drawCentered_ = false;
    bool allCaps_ = false;
    vgui::CRect textRect_;
    vgui::CPoint textRectOffset_;
    vgui::CPoint textRectExtend_;
};

// The editor's value menu: it shows its entry (or a text a page sets) shortened in the middle to
// fit, from an image of the text kept until the text changes, with an optional drop-down arrow
// and colour fills. With "useAltKey" an Alt-click is told to the page instead of opening.
class VellAdvancedOptionMenu : public VellOptionMenu
{
public:
    // The display style that draws a frame around the text and no fill.
    static constexpr int32_t kFrameOnlyStyle = 666;
    // The most bytes of a display text.
    static constexpr size_t kMaxDisplayText = 47;

    VellAdvancedOptionMenu(const vgui::CRect& size, IVellControlListener* listener, int32_t tag,
                           int32_t style = 0);

    bool getUseAltKey() const { return useAltKey_; }
    void setUseAltKey(bool state) { useAltKey_ = state; }
    bool getUseCapsForDisplayText() const { return useCaps_; }
    void setUseCapsForDisplayText(bool state);
    vgui::CPoint getTextRectOffset() const { return textRectOffset_; }
    void setTextRectOffset(const vgui::CPoint& offset);
    vgui::CPoint getTextRectExtend() const { return textRectExtend_; }
    void setTextRectExtend(const vgui::CPoint& extend);
    double getFrameHeight() const { return frameHeight_; }
    void setFrameHeight(double height) { frameHeight_ = height > 0. ? height : 0.; }
    int32_t getFrameCount() const { return frameCount_; }
    void setFrameCount(int32_t count) { frameCount_ = count > 0 ? count : 0; }
    // A text shown instead of the entry's title (cut to 47 bytes at a character boundary), or none.
    void setDisplayText(const std::string& text);
    void clearDisplayText();
    const vgui::CColor& getOverlayColor() const { return overlayColor_; }
    void setOverlayColor(const vgui::CColor& color);

    // The text drawn now, after upper-casing and shortening.
    std::string shownText();
    const std::string& getCachedText() const { return cachedText_; }
    vgui::CBitmap* getCachedTextBitmap() const { return cachedTextBitmap_; }

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void endEdit() override;

private:
    vgui::CColor namedColor(const char* name) const;
    vgui::CRect textArea() const;

    bool useAltKey_ = false;
    bool hasDisplayText_ = false;
    std::string displayText_;
    bool useCaps_ = false;
    vgui::CPoint textRectOffset_;
    vgui::CPoint textRectExtend_;
    vgui::CColor overlayColor_{255, 255, 255, 0};
    double frameHeight_ = 0.;
    int32_t frameCount_ = 0;
    std::string cachedText_;
    vgui::SharedPointer<vgui::CBitmap> cachedTextBitmap_;
};
