#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "source/GUI/Views/IVellControlListener.h"
#include "source/GUI/Views/NorvaScrollView.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <functional>
#include <vector>

// A scrolling list of row views stacked top to bottom. The user reorders the rows by dragging
// them inside the list, or drags a row out as a platform drag (at once with Alt, to copy it). The
// list knows nothing of what the rows stand for: the owning page fills `rows` (and adds the row
// views to the list) and decides through the callbacks what a press, a drag and a reorder mean.
// Indices are positions in `rows`.
class ListView : public NorvaScrollView
{
public:
    ListView(const vgui::CRect& size, IVellControlListener* listener);
    ~ListView() override;

    // A press on a row.
    std::function<void(int index)> onRowClicked;
    // May veto a row drag; empty allows every one.
    std::function<bool(vgui::CView* row, vgui::CPoint where)> canDragRow;
    // The data of a platform drag of the row; empty or null: no platform drag.
    std::function<vgui::SharedPointer<vgui::IDataPackage>(int index)> makeDragData;
    // A platform drop of a row of this list at a position; true when taken.
    std::function<bool(int from, int to, bool copy, vgui::DragEventData data)> onDropReorder;
    // An in-list reorder; true accepts it. Rows can be pressed only while it is set.
    std::function<bool(int from, int to)> onMoveRow;

    vgui::CColor dropIndicatorColor;
    std::vector<vgui::CView*> rows;
    bool allowCopyDrag = true;

    vgui::CView* getPressedRow() const { return pressedRow_; }
    int32_t getDropIndex() const { return dropIndex_; }

    void drawRect(vgui::CDrawContext* context, const vgui::CRect& updateRect) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseCancelEvent(vgui::MouseCancelEvent& event) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;
    bool removeAll(bool withForget = true) override;
    void setContainerSize(const vgui::CRect& size, bool keepVisibleArea = false) override;

    // Whether a drag at the point (the list's parent coordinates) leaves the list as a platform
    // drag: outside the list, past the end of its content, or at once with Alt.
    virtual bool shouldStartPlatformDrag(const vgui::CPoint& where, const vgui::Modifiers& modifiers) const;
    // Starts the platform drag of the pressed row when it should; true when it started.
    virtual bool startDrag(const vgui::CPoint& where, const vgui::Modifiers& modifiers);
    // The insertion position for a drag at the point.
    virtual void updateDropIndex(const vgui::CPoint& where);
    // Stacks the rows in list order from the content's start.
    virtual void layoutRows();
    // The rows by their position along the list.
    virtual std::vector<vgui::CView*> sortedRows() const;
    virtual void drawDropIndicator(vgui::CDrawContext* context);

    // The drop side, through the list's drop target.
    vgui::DragOperation dragEnter(vgui::DragEventData data);
    virtual vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data) {}
    bool drop(vgui::DragEventData data);

protected:
    // The axis the rows are stacked along.
    virtual bool horizontal() const { return false; }
    // A point of the list's parent in content coordinates.
    vgui::CPoint toContent(vgui::CPoint where) const;
    // From content coordinates to the list's parent.
    vgui::CPoint fromContent(vgui::CPoint point) const;
    int indexOf(const vgui::CView* row) const;
    // Along the axis: where a rectangle starts, its extent, a point's coordinate.
    double startOf(const vgui::CRect& r) const { return horizontal() ? r.left : r.top; }
    double extentOf(const vgui::CRect& r) const { return horizontal() ? r.getWidth() : r.getHeight(); }
    double along(const vgui::CPoint& p) const { return horizontal() ? p.x : p.y; }
    double contentExtent() const { return extentOf(getContainerSize()); }
    // The rectangle moved to start at a position along the axis.
    vgui::CRect placedAt(const vgui::CRect& r, double start) const;
    void clearDrag();
    // Starts the platform drag of the pressed row with the data: the rows laid out, the row's
    // image under the mouse; true when it started.
    bool startPlatformDrag(const vgui::CPoint& where, vgui::SharedPointer<vgui::IDataPackage> data);
    // A platform drag this list started has ended (before the press is forgotten).
    virtual void platformDragEnded() {}

private:
    void dragRowTo(const vgui::CPoint& where);

    vgui::CPoint pressPoint_;
    vgui::CRect pressedRowRect_;
    vgui::CView* pressedRow_ = nullptr;
    int32_t dropIndex_ = -1;
    // A platform drag of the pressed row runs: the press it took over is not cancelled.
    bool draggingOut_ = false;
    vgui::SharedPointer<ViewDropTarget<ListView>> target_;
};

// The list with its rows laid left to right (tabs); one tab a scroll step.
class HListView : public ListView
{
public:
    using ListView::ListView;
    void setContainerSize(const vgui::CRect& size, bool keepVisibleArea = false) override;

protected:
    bool horizontal() const override { return true; }
};
