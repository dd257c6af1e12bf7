#pragma once

#include "sdk/gui/views/IViewListener.h"
#include "source/GUI/Views/ModulationEdit.h"
#include "source/GUI/Views/SteppedValue.h"
#include "source/GUI/Views/VellControl.h"

#include <string>
#include <vector>

// One of the editor's 586 palette colours, opaque, running through the hues from red (index 0)
// via yellow, green, cyan and blue to a purple red (index 585). Indices outside are clamped.
vgui::CColor getPaletteColor(int32_t index);

// A small closed triangle through the three points, stroked and filled anti-aliased with the
// context's frame and fill colours.
void drawRockerTriangle(vgui::CDrawContext* context, const vgui::CPoint& a, const vgui::CPoint& b,
                        const vgui::CPoint& c);

// The editor's numeric value box: the value text (rendered once into a bitmap at twice the
// resolution), dragged right or up to change the value, two step arrows (rockers) at the right
// edge when the value has steps, and the modulation of the page's selected source as a line along
// the top edge with a handle image to drag its amount.
class BitmapTextParamDisp : public VellParamDisplay
{
public:
    BitmapTextParamDisp(const vgui::CRect& size, IVellControlListener* listener);
    ~BitmapTextParamDisp() override;

    void setDisplayText(const std::string& text);
    const std::string& getDisplayText() const { return displayText_; }
    // The display text as the box draws it: a number too wide for the box loses decimals from its
    // end until it fits.
    std::string shownText() const;
    // Shows this text from now on, whatever the value.
    void setFixedText(const std::string& text);

    // Attributes.
    bool getHideRockers() const { return hideRockers_; }
    void setHideRockers(bool state);
    vgui::CBitmap* getGlowBitmap() const { return glowBitmap_.get(); }
    void setGlowBitmap(vgui::CBitmap* bitmap);
    vgui::CPoint getTextOffset() const { return textOffset_; }
    void setTextOffset(const vgui::CPoint& offset) { textOffset_ = offset; }
    vgui::CPoint getRockerOffset() const { return rockerOffset_; }
    void setRockerOffset(const vgui::CPoint& offset) { rockerOffset_ = offset; }
    int32_t getStepRange() const { return stepRange_; }
    void setStepRange(int32_t steps);
    int32_t getStepInc() const { return stepInc_; }
    void setStepInc(int32_t positions) { stepInc_ = positions; }
    float getMouseRange() const { return mouseRange_; }
    void setMouseRange(float pixels) { mouseRange_ = pixels; }
    float getMouseRangeShiftMultiplier() const { return mouseRangeShiftMultiplier_; }
    void setMouseRangeShiftMultiplier(float factor) { mouseRangeShiftMultiplier_ = factor; }
    bool getCenterDetentSticky() const { return centerDetentSticky_; }
    void setCenterDetentSticky(bool state) { centerDetentSticky_ = state; }
    bool getDefeatStepWithShift() const { return defeatStepWithShift_; }
    void setDefeatStepWithShift(bool state) { defeatStepWithShift_ = state; }

    // Set by pages.
    std::vector<bool> excludedSteps;
    bool levelTint = false;
    bool allowAltAmountEdit = true;

    // The step arrows, empty without steps or when hidden; the handle image's rectangle, empty
    // without the image.
    vgui::CRect rockerRect() const;
    vgui::CRect glowRect() const;
    bool isUpRockerHot() const { return upRockerHot_; }
    bool isDownRockerHot() const { return downRockerHot_; }
    const ModulationEdit& modulation() const { return modulation_; }
    // The cached text image (null until drawn, and after the text changed; a new font colour
    // makes it again at the next draw).
    vgui::CBitmap* getTextBitmap() const { return textBitmap_.get(); }

    void setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed) override;
    void setModulationState(int32_t state) override;
    bool allowsPopTextAt(const vgui::CPoint& where) override;

    void draw(vgui::CDrawContext* context) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;
    void setValue(float value) override;
    void endEdit() override;

    // The listener every display shares: a press on the rockers keeps the default-value reset off.
    static vgui::IViewEventListener& sharedViewEventListener();

private:
    struct Colours
    {
        vgui::CColor arcBlue, arcBypassed, arcWhite, rocker, red, white, highlight;
    };

    void beginDrag(const vgui::CPoint& where, const vgui::CButtonState& buttons);
    float dragRangeFor(const vgui::CButtonState& buttons) const;
    float stickyGap(const vgui::CButtonState& buttons) const;
    vgui::CMouseEventResult hover(const vgui::CPoint& where);
    void setCursor(vgui::CCursorType cursor);
    void drawModulation(vgui::CDrawContext* context);
    void drawText(vgui::CDrawContext* context);
    void releaseTextBitmap() { textBitmap_ = nullptr; }

    std::string displayText_;
    bool hideRockers_ = false;
    vgui::SharedPointer<vgui::CBitmap> glowBitmap_;
    vgui::CPoint textOffset_;
    vgui::CPoint rockerOffset_;
    Colours colours_;
    int32_t stepRange_ = 0;
    int32_t stepInc_ = 1;
    stepped_value::WheelSteps wheel_;
    ModulationEdit modulation_;
    vgui::CPoint dragStartPoint_;
    vgui::CPoint lastMousePoint_;
    float dragPosition_ = 0.f;
    float dragRange_ = 256.f;
    float valuePerPixel_ = 0.f;
    int32_t dragButtons_ = 0;
    float mouseRange_ = 256.f;
    float mouseRangeShiftMultiplier_ = 4.f;
    bool glowDragActive_ = false;
    bool dragFromRockers_ = false;
    bool centerDetentSticky_ = false;
    bool defeatStepWithShift_ = false;
    bool upRockerHot_ = false;
    bool downRockerHot_ = false;
    vgui::SharedPointer<vgui::CBitmap> textBitmap_;
    // The font colour the cached text image was made with.
    vgui::CColor textBitmapColour_;
};
