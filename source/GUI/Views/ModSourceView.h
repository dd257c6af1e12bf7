#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/VellControl.h"

#include <cstdint>
#include <optional>
#include <string>

// One tab of the modulation-source strip: the source's name or number, a badge with the number of
// mod slots that use it and an optional live value ring. A click selects it (the value report on
// release); pressing and leaving the tab asks the page to drag the source out. A numbered tab with
// a Y source has an X and a Y half.
class ModSourceView : public VellControl
{
public:
    ModSourceView(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // A source id outside 0..59 reads as 0 (no source).
    int32_t getSource() const { return source_; }
    void setSource(int32_t source);
    // -1 for a named tab, else the number shown less one.
    int32_t getNumber() const { return number_; }
    void setNumber(int32_t number) { number_ = number; }
    // 0 for no Y half; an id outside 0..59 reads as 0.
    int32_t getYSource() const { return ySource_; }
    void setYSource(int32_t source);
    // 0 none, 1 the left half, 2 the right half.
    int32_t getHoveredHalf() const { return hoveredHalf_; }
    void setHoveredHalf(int32_t half);
    // The source a drag or selection of the tab stands for: the Y source over the right half.
    int32_t getEffectiveSource() const { return ySource_ != 0 && hoveredHalf_ == 2 ? ySource_ : source_; }
    uint8_t getAssignCount() const { return assignCount_; }
    void setAssignCount(uint8_t count);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool state);
    const std::optional<double>& getLiveValue() const { return liveValue_; }
    // Answers whether the shown value changed.
    bool setLiveValue(std::optional<double> value);
    bool isSelected() const { return getValue() >= 0.9f; }

    vgui::CBitmap* getBadgeBitmap() const { return badge_; }
    void setBadgeBitmap(vgui::CBitmap* bitmap) { badge_ = vgui::shared(bitmap); }
    vgui::CPoint getBadgeOffset() const { return badgeOffset_; }
    void setBadgeOffset(const vgui::CPoint& offset) { badgeOffset_ = offset; }
    double getFrameHeight() const { return frameHeight_; }
    void setFrameHeight(double height) { frameHeight_ = height; }
    int32_t getFrameCount() const { return frameCount_; }
    void setFrameCount(int32_t count) { frameCount_ = count; }
    // The background of the drag image.
    vgui::CBitmap* getDragBackground() const { return dragBackground_; }
    void setDragBackground(vgui::CBitmap* bitmap) { dragBackground_ = vgui::shared(bitmap); }
    vgui::CBitmap* getDragIcon() const { return dragIcon_; }
    void setDragIcon(vgui::CBitmap* bitmap) { dragIcon_ = vgui::shared(bitmap); }
    vgui::CFontDesc* getFont() const { return font_; }
    void setFont(vgui::CFontDesc* font) { font_ = vgui::shared(font); }

    // The label of the tab's source ("ENV 1", "M.W.", "NOTE"), with " X" or " Y" for the hovered half
    // of a numbered tab with a Y source.
    std::string getDragText() const;
    // The image a drag of the tab shows, at a scale: the drag background with the label and the
    // badge; the tab itself drawn offscreen when it has no drag background.
    vgui::SharedPointer<vgui::CBitmap> getDragBitmap(double scale);
    // What the drag image holds, in the background's own coordinates.
    void drawDragImage(vgui::CDrawContext* context);

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    void hoverAt(const vgui::CPoint& where);
    int32_t backgroundFrame() const;
    void drawBackground(vgui::CDrawContext* context, int32_t frame) const;
    void drawNumberedBackground(vgui::CDrawContext* context, int32_t frame) const;
    vgui::CColor color(const char* name) const;

    uint8_t assignCount_ = 0;
    bool dragStarted_ = false;
    bool movedOut_ = false;
    bool highlighted_ = false;
    int32_t hoveredHalf_ = 0;
    int32_t number_ = -1;
    int32_t source_ = 0;
    int32_t ySource_ = 0;
    std::optional<double> liveValue_;
    vgui::SharedPointer<vgui::CBitmap> badge_;
    vgui::CPoint badgeOffset_;
    double frameHeight_ = 0.;
    int32_t frameCount_ = 0;
    vgui::SharedPointer<vgui::CBitmap> dragBackground_;
    vgui::SharedPointer<vgui::CBitmap> dragIcon_;
    vgui::SharedPointer<vgui::CFontDesc> font_;
};
