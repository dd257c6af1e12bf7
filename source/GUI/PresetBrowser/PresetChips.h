// The preset browser's chips, in the font "BarlowSemiCondensed": a category or tag filter that
// a click switches on and off, and a tag of the selected presets with a cross that removes it.
#pragma once

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/draw/CFontDesc.h"

#include <string>

class IVellControlListener;

// The selection colour of a list or tree without the focus: saturation 0.2, a third of the alpha.
vgui::CColor unfocusedSelection(vgui::CColor colour);

// A new plain "BarlowSemiCondensed" font of the size.
vgui::SharedPointer<vgui::CFontDesc> makeBarlowSemiCondensedFont(double size);

class PresetFilterButton : public vgui::COnOffButton
{
public:
    PresetFilterButton(const vgui::CRect& size, IVellControlListener* colours, std::string name);

    const std::string& getName() const { return name_; }
    void draw(vgui::CDrawContext* context) override;
    // As wide as the name plus the chip's height.
    bool sizeToFit() override;

private:
    IVellControlListener* colours_;
    std::string name_;
    vgui::SharedPointer<vgui::CFontDesc> font_;
};

class PresetTagButton : public vgui::CControl
{
public:
    PresetTagButton(const vgui::CRect& size, vgui::IControlListener* listener, int32_t tag = -1);

    void setColourSource(IVellControlListener* colours) { colours_ = colours; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getName() const { return name_; }
    void setFont(vgui::CFontDesc* font) { font_ = vgui::shared(font); }

    void draw(vgui::CDrawContext* context) override;
    // Only a press on the cross reports a change (the value at its maximum); every left press is
    // taken.
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    // The name's width plus 1.3 times the height, rounded up.
    bool sizeToFit() override;
    vgui::CView* newCopy() const override;

private:
    IVellControlListener* colours_ = nullptr;
    std::string name_;
    vgui::SharedPointer<vgui::CFontDesc> font_;
};
