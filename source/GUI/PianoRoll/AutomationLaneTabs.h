// The strip of lane tabs above a piano roll's lanes: one two-state tab per open lane, which the
// user clicks to select the lane, drags sideways to reorder, and Shift-drags out of the editor to
// export the lane as a file; the strip's empty area is a handle that resizes the lane area. The
// lane controller fills the strip and installs what a click, a reorder and a drag mean.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/GUI/Views/ListView.h"
#include "source/GUI/Views/VellControl.h"

#include <functional>
#include <string>

class AutomationLaneTab : public VellOnOffButton
{
public:
    AutomationLaneTab(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    ControllerClipBase::LaneTab lane;
    std::string title = "[]";
    vgui::CPoint textOffset;
    vgui::CColor textColour;
    vgui::CColor selectedTextColour{255, 255, 0, 255};

    vgui::CFontDesc* getFont() const { return font_; }
    void setFont(vgui::CFontDesc* font);

    void draw(vgui::CDrawContext* context) override;
    // The strip takes the presses: a tab is selected and dragged as a row of the list.
    void onMouseDownEvent(vgui::MouseDownEvent&) override {}
    void onMouseEnterEvent(vgui::MouseEnterEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;

private:
    vgui::SharedPointer<vgui::CFontDesc> font_;
};

class AutomationLaneTabContainer : public HListView
{
public:
    AutomationLaneTabContainer(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // The data of a tab dragged out of the editor with Shift (a file); empty or null: no drag.
    std::function<vgui::SharedPointer<vgui::IDataPackage>(int index)> makeDragOutData;
    // Runs when a drag-out ends, with the path of the file it carried.
    std::function<void(const std::string& path)> afterDragOut;

    // The lane-height value a drag of the empty area delivers, as a value change of the tag.
    vgui::IControlListener* controlListener = nullptr;
    int32_t tag = -1;
    // The colours the controller gives the tabs.
    vgui::CColor tabTextColour = vgui::kWhiteCColor;
    vgui::CColor tabSelectedTextColour = vgui::kWhiteCColor;

    // Removes the tab views (every view container inside), the last first; the other views
    // (the add-lane menu, the hover view) stay.
    void removeTabViews();
    bool isResizing() const { return resizing_; }
    // The lane-height value for a mouse at y (the strip's parent coordinates) during a resize.
    double resizeValueAt(double y) const;

    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    bool startDrag(const vgui::CPoint& where, const vgui::Modifiers& modifiers) override;
    vgui::DragOperation dragMove(vgui::DragEventData data) override;

protected:
    void platformDragEnded() override;

private:
    // The tab (row) under a point of the strip's parent, or -1.
    int tabAt(const vgui::CPoint& where) const;
    void setFrameCursor(vgui::CCursorType cursor);

    bool resizing_ = false;
    double grabOffset_ = 0.0;
    std::string draggedOutPath_;
};
