#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "source/DSP/Effects/VellComp.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <array>
#include <cstdint>

// The compressor page's meter. Single band: a gain-reduction bar (the control's value). Multiband:
// one row per band (band 0 at the bottom) over −80..0 dB with the zone below the lower threshold
// (upward compression) and the zone above the upper threshold (downward compression), the band's
// level bar and marker. In multiband mode the user drags ratios, below ratios and thresholds (up or
// right raises, 220 px the whole range, 440 with Shift; Alt moves the three bands together),
// switches a band's upward or downward compression with Alt+Shift, resets with the default-value
// gesture, and drops modulation sources on the parameter under the pointer. The control's tag
// follows the parameter under the pointer; the page reads the edit parameter and value.
class CompMeter : public VellControl
{
public:
    static constexpr int32_t kParamCount = 35;
    static constexpr float kSilentDb = -999.f;

    CompMeter(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~CompMeter() override;

    // Written by the page.
    std::array<float, kParamCount> params{};
    bool multiband = false;
    std::array<float, 3> barLevels{kSilentDb, kSilentDb, kSilentDb};
    std::array<float, 3> markerLevels{kSilentDb, kSilentDb, kSilentDb};
    std::array<float, 3> thresholds{};
    int32_t clipFlash = 0;

    int32_t getHoveredParam() const { return hoveredParam_; }
    int32_t getEditParam() const { return editParam_; }
    float getEditValue() const { return editValue_; }
    int32_t getDropParam() const { return dropParam_; }
    int32_t getOwnTag() const { return ownTag_; }

    // The parameter under a point: a band's below ratio or ratio in its zones, else the threshold
    // of the row; with `group` the first index of that parameter's group.
    int32_t hitTestParam(const vgui::CPoint& where, bool group) const;
    // The x of a level in dB.
    double xOfDb(double db) const;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    void onMouseEnterEvent(vgui::MouseEnterEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;

    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

private:
    struct Zone
    {
        vgui::CRect rect;
        bool contains(const vgui::CPoint& p) const
        {
            return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom;
        }
    };
    Zone belowZone(int32_t band) const;
    Zone aboveZone(int32_t band) const;
    double rowTop(int32_t band) const;
    void updateHover(const vgui::CPoint* where);
    void drawMultiband(vgui::CDrawContext* context);
    void drawSingleBand(vgui::CDrawContext* context);

    int32_t ownTag_;
    int32_t hoveredParam_ = -1;
    int32_t editParam_ = -1;
    float editValue_ = 0.f;
    int32_t groupBase_ = -1;
    std::array<float, 3> startValues_{};
    vgui::CPoint press_;
    int32_t dropParam_ = -1;
    vgui::DragOperation dropOperation_ = vgui::DragOperation::None;
    vgui::SharedPointer<ViewDropTarget<CompMeter>> target_;
};
