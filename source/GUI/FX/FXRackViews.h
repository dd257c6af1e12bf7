#pragma once

#include "sdk/gui/controls/IControlListener.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/NorvaScrollView.h"

#include <cstdint>
#include <functional>

template <class View>
class ViewDropTarget;
class ColorView;
class HoverView;
class IVellControlListener;
namespace vgui {
class CBitmap;
class COnOffButton;
class CTextLabel;
}  // namespace vgui

// Where a drop before a row of the FX rack lists inserts: the module position and the band id
// (the parameter id of the band's module count, -1 outside a band). Position -2 refuses drops.
struct FXRackRowAttribute
{
    static constexpr vgui::CViewAttributeID kId = 0x46585249;  // "FXRI"
    static constexpr int32_t kNoDrop = -2;

    int32_t position = 0;
    int32_t bandId = -1;

    // The row's attribute; false when it has none.
    static bool read(const vgui::CView* view, FXRackRowAttribute& attribute);
    void write(vgui::CView* view) const;
};

// A list of the FX rack page: rows stacked in its scrolled container. A left press on a row that
// no child takes, then a move of 4 pixels, starts a drag of that row with the data the page gives;
// while such a drag hovers the list, the insertion index follows the pointer and the page says
// what a drop there would do. It draws the drop line, a shadow under the last row and a bracket
// along a splitter's section. A wheel that scrolled the list keeps scrolling it for 500 ms even
// over a knob.
class FXRackScrollView : public NorvaScrollView
{
public:
    static constexpr double kDragDistance = 4.;
    static constexpr uint64_t kWheelHoldMs = 500;

    using DragStartFunc = std::function<vgui::SharedPointer<vgui::IDataPackage>(int32_t row)>;
    using DragOperationFunc = std::function<vgui::DragOperation(
        int32_t pressedRow, int32_t dropIndex, vgui::Modifiers modifiers, vgui::IDataPackage* data)>;
    using DropFunc = std::function<bool(int32_t pressedRow, int32_t dropIndex, vgui::Modifiers modifiers,
                                        vgui::IDataPackage* data)>;

    FXRackScrollView(const vgui::CRect& size, IVellControlListener* listener);
    ~FXRackScrollView() override;

    DragStartFunc dragStartFunc;
    DragOperationFunc dragOperationFunc;
    DropFunc dropFunc;
    std::function<void()> dragEndFunc;

    void setShadowBitmap(vgui::CBitmap* bitmap);
    vgui::CBitmap* getShadowBitmap() const { return shadow_; }
    // The rows the bracket spans (drawn when first < last < row count).
    void setGroupRows(int32_t first, int32_t last)
    {
        groupFirstRow_ = first;
        groupLastRow_ = last;
    }
    int32_t getGroupFirstRow() const { return groupFirstRow_; }
    int32_t getGroupLastRow() const { return groupLastRow_; }
    int32_t getPressedRow() const { return pressedRow_; }
    int32_t getDropIndex() const { return dropIndex_; }
    IVellControlListener* getListener() const { return listener_; }

    int32_t getNumRows() const;
    vgui::CView* getRow(int32_t index) const;
    // The rectangle of the drop line while a drop index is set (view coordinates of the parent),
    // else an empty one.
    vgui::CRect dropLineRect() const;

    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;
    void drawBackgroundRect(vgui::CDrawContext* context, const vgui::CRect& rect) override;
    void drawRect(vgui::CDrawContext* context, const vgui::CRect& updateRect) override;

    // Starts the drag of the pressed row; true when the frame started it.
    bool startDrag(vgui::MouseMoveEvent& event);

    // The drop side of a row drag.
    vgui::DragOperation dragEnter(vgui::DragEventData data) { return dragMove(data); }
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

    // Ends the process-wide wheel hold (the same for every rack list).
    static void endWheelHold();
    static bool isWheelHoldActive(uint64_t now);

private:
    // A point of the list's parent in content coordinates.
    vgui::CPoint toContent(const vgui::CPoint& where) const;

    IVellControlListener* listener_;
    vgui::SharedPointer<vgui::CBitmap> shadow_;
    vgui::SharedPointer<ViewDropTarget<FXRackScrollView>> target_;
    vgui::CPoint pressPoint_;
    int32_t pressedRow_ = -1;
    int32_t dropIndex_ = -1;
    int32_t groupFirstRow_ = 0;
    int32_t groupLastRow_ = 0;
};

// One compact row of the rack's sidebar or of the mixer list: a colour strip, the module's name,
// its on/off button and a kick button (remove, or add to a band). A press that no child takes runs
// the click function; the kick button's press runs the kick function.
class FXSidebarRow : public vgui::CViewContainer, public vgui::IControlListener
{
public:
    explicit FXSidebarRow(const vgui::CRect& size);

    std::function<void()> clickFunc;
    std::function<void()> kickFunc;

    bool addView(vgui::CView* view) override;
    bool addView(vgui::CView* view, vgui::CView* before) override;
    bool removeView(vgui::CView* view, bool withForget = true) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void valueChanged(vgui::CControl* control) override;

    ColorView* getColourView() const { return colourView_; }
    vgui::CTextLabel* getNameLabel() const { return nameLabel_; }
    vgui::COnOffButton* getOnOffButton() const { return onOffButton_; }
    vgui::CControl* getKickButton() const { return kickButton_; }
    HoverView* getHoverView() const { return hoverView_; }
    int32_t getModuleId() const { return moduleId_; }
    void setModuleId(int32_t id) { moduleId_ = id; }

private:
    void take(vgui::CView* view);

    ColorView* colourView_ = nullptr;
    vgui::CTextLabel* nameLabel_ = nullptr;
    vgui::COnOffButton* onOffButton_ = nullptr;
    vgui::CControl* kickButton_ = nullptr;
    HoverView* hoverView_ = nullptr;
    int32_t moduleId_ = -1;
};
