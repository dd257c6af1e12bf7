// The small views around the note grid: the note-fold switch, the scroll buttons, the
// zoom-to-fit button and the selection info box that grows to the left.
#pragma once

#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/VellControl.h"

#include <string>

// Off, folded to the used notes (the middle value) or to the scale (the maximum, Ctrl-click).
class NoteFoldButton : public VellOnOffButton
{
public:
    NoteFoldButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
};

// "<" or ">" on a plain background unless the button has a bitmap.
class PianoRollScrollButton : public VellKickButton
{
public:
    PianoRollScrollButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~PianoRollScrollButton() override;
    void draw(vgui::CDrawContext* context) override;

    bool scrollLeft = false;
    vgui::CColor backgroundColour;
    vgui::CColor iconColour;

private:
    vgui::CFontDesc* font_ = nullptr;
};

// A frame with four corner brackets and diagonals; the frame lights while the pointer is over it.
class ZoomToFitButton : public VellKickButton
{
public:
    ZoomToFitButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    bool isHovered() const { return hover_; }
    vgui::CColor frameColour;
    vgui::CColor highlightColour;

private:
    bool hover_ = false;
};

// The text of the selection in a box; a longer text keeps the right edge and grows to the left.
class PianoRollInfoText : public VellParamDisplay
{
public:
    PianoRollInfoText(const vgui::CRect& size, IVellControlListener* listener);
    void setInfoText(const std::string& text);
    const std::string& getInfoText() const { return text_; }
    bool sizeToFit() override;
    void draw(vgui::CDrawContext* context) override;

private:
    double textWidth() const;

    std::string text_;
};
