#pragma once

#include "source/GUI/Views/VellControl.h"

// A push button of three frames stacked in its bitmap, each one view high: normal, hovered and
// pressed. Held down it follows the pointer in and out of the view without telling anybody; the
// release tells the maximum (when held inside) and then the minimum.
class CHoverKickButton : public VellKickButton
{
public:
    CHoverKickButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    bool isHovered() const { return hovered_; }
    vgui::CCoord getFrameHeight() const { return frameHeight_; }
    // The offset into the bitmap of the frame drawn now.
    vgui::CCoord frameOffset() const;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;

private:
    bool hovered_ = false;
    vgui::CCoord frameHeight_;
};

// A hover button whose bitmap is one image, drawn only while the pointer is over it.
class CHoverKickButton2 : public CHoverKickButton
{
public:
    using CHoverKickButton::CHoverKickButton;
    void draw(vgui::CDrawContext* context) override;
};

// The editor's resize corner: a drag tells its page every move, with the press point and the last
// point for the page to scale the editor by.
class ResizeControl : public VellKickButton
{
public:
    ResizeControl(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    vgui::CPoint getPressPoint() const { return pressPoint_; }
    vgui::CPoint getLastPoint() const { return lastPoint_; }

    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    vgui::CPoint lastPoint_;
    vgui::CPoint pressPoint_;
};

// An effect's on switch: the lower frame of its bitmap while off (at the minimum), else the upper.
class FXEnableButton : public VellOnOffButton
{
public:
    using VellOnOffButton::VellOnOffButton;
    void draw(vgui::CDrawContext* context) override;
};

// A cover over the editor that swallows clicks and keys and never fires. It starts hidden: its
// page shows it while the processor stands still, and an editor whose page does not (yet) drive it
// stays usable. Shown, it dims everything under it with its shade and tells why on a panel in its
// middle: its message in its font and font colour.
class Blackout : public VellKickButton
{
public:
    Blackout(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;
    void draw(vgui::CDrawContext* context) override;

    const std::string& getMessage() const { return message_; }
    void setMessage(const std::string& message);
    vgui::CFontDesc* getFont() const { return font_; }
    void setFont(vgui::CFontDesc* font);
    vgui::CColor getFontColor() const { return fontColor_; }
    void setFontColor(vgui::CColor colour);
    vgui::CColor getShadeColor() const { return shadeColor_; }
    void setShadeColor(vgui::CColor colour);
    vgui::CColor getPanelColor() const { return panelColor_; }
    void setPanelColor(vgui::CColor colour);
    // The message's panel, in the coordinates of the cover's parent.
    vgui::CRect messagePanel() const;

private:
    std::string message_;
    vgui::SharedPointer<vgui::CFontDesc> font_{vgui::kSystemFont};
    vgui::CColor fontColor_{vgui::kWhiteCColor};
    vgui::CColor shadeColor_{0, 0, 0, 160};
    vgui::CColor panelColor_{vgui::kBlackCColor};
};

// A button from which the user drags an export out of the editor: pressed it shows its active
// image, and once the drag leaves the editor window it asks its page to start the export (once per
// press). An Alt-click only tells the page its value.
class DragExportButton : public VellKickButton
{
public:
    DragExportButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    vgui::CBitmap* getActiveBitmap() const { return activeBitmap_.get(); }
    void setActiveBitmap(vgui::CBitmap* bitmap) { activeBitmap_ = vgui::shared(bitmap); }
    bool isHovered() const { return hovered_; }
    bool hasDraggedOut() const { return draggedOut_; }

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;

private:
    // Whether a point of the view's parent lies inside the editor window.
    bool insideWindow(const vgui::CPoint& where) const;

    bool hovered_ = false;
    bool altClickFlash_ = false;
    bool draggedOut_ = false;
    vgui::SharedPointer<vgui::CBitmap> activeBitmap_;
};
