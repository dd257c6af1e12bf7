#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/NorvaScrollView.h"

#include <array>
#include <cstdint>

class IVellControlListener;

// The wavetable editor's horizontally scrolling strip of frame thumbnails, one every 50 pixels.
// Behind them it draws a row of slot frames (empty, used, marked, current), the insertion caret
// while frames are dragged in, and a small marker under the frame the engine plays. The page
// fills the strip and sets its state; the strip only draws it and passes mark flags on to its
// thumbnails.
class CScrollThumbContainer : public NorvaScrollView
{
public:
    static constexpr int32_t kMaxFrames = 256;
    static constexpr double kSlotWidth = 50.;
    // Frames of the slot bitmap, stacked vertically.
    static constexpr int32_t kSlotEmpty = 0;
    static constexpr int32_t kSlotUsed = 1;
    static constexpr int32_t kSlotCurrent = 2;
    static constexpr int32_t kSlotMarked = 3;
    static constexpr int32_t kSlotFrames = 4;

    explicit CScrollThumbContainer(const vgui::CRect& size);

    // Where the skin colours come from; nothing is drawn behind the thumbnails without it.
    void setColourSource(IVellControlListener* source);
    IVellControlListener* getColourSource() const { return colourSource_; }

    // The slot before which dragged frames would go; -1 none.
    void setInsertionIndex(int32_t index);
    int32_t getInsertionIndex() const { return insertionIndex_; }
    // The engine's table position in steps of the resolution; -1 none.
    void setPlayPosition(int32_t position);
    int32_t getPlayPosition() const { return playPosition_; }
    // Frames in the wavetable, 0..256.
    void setFrameCount(int32_t count);
    int32_t getFrameCount() const { return frameCount_; }
    // Steps of the play position; the marker shows only above 1.
    void setPositionResolution(int32_t resolution);
    int32_t getPositionResolution() const { return positionResolution_; }
    // The selected frame; -1 none.
    void setCurrentFrame(int32_t frame);
    int32_t getCurrentFrame() const { return currentFrame_; }

    // Marks drawn on the slot frames and marks passed to the thumbnails (by frame index).
    std::array<bool, kMaxFrames> slotMarks{};
    std::array<bool, kMaxFrames> thumbMarks{};

    // Gives every thumbnail below the frame count its thumbnail mark, redrawing those that changed.
    void updateThumbMarks();

    vgui::CBitmap* getAddButtonBitmap() const { return addButtonBitmap_; }
    void setAddButtonBitmap(vgui::CBitmap* bitmap) { addButtonBitmap_ = vgui::shared(bitmap); }
    vgui::CFontDesc* getFont() const { return font_; }
    void setFont(vgui::CFontDesc* font);

    // The number of slot frames drawn: one per 50 pixels of the wider of the view and its content.
    int32_t slotCount() const;
    // The frame under which the play marker sits (fractional between frames), or a negative value
    // when no marker is drawn.
    double markerFrame() const;

    void drawBackgroundRect(vgui::CDrawContext* context, const vgui::CRect& rect) override;

private:
    void drawSlots(vgui::CDrawContext* context);
    void drawInsertionCaret(vgui::CDrawContext* context, const vgui::CRect& rect);
    void drawPositionMarker(vgui::CDrawContext* context);

    IVellControlListener* colourSource_ = nullptr;
    vgui::SharedPointer<vgui::CBitmap> addButtonBitmap_;
    vgui::SharedPointer<vgui::CFontDesc> font_{vgui::kSystemFont};
    int32_t insertionIndex_ = -1;
    int32_t playPosition_ = -1;
    int32_t frameCount_ = 1;
    int32_t positionResolution_ = 1;
    int32_t currentFrame_ = -1;
};
