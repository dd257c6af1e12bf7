#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "source/GUI/Views/VellControl.h"

#include <string>
#include <vector>

// The import method a drop at where (frame coordinates of the view's parent) on the view asks
// for: the top four fifths of the view in rows (0, 1, 2, 9 from the top), the bottom fifth in
// four columns (3, 4, 5, 6 from the left).
int32_t getImportDropZone(const vgui::CView* view, const vgui::CPoint& where);

// The caption of a split into frames of that many samples: the frame's frequency and its note.
std::string splitCaption(int32_t splitSamples);

// Hands the drag events of a view to the view while it lives; the drag machinery may hold it a
// little longer than the view.
template <class View>
class ViewDropTarget : public vgui::IDropTarget
{
public:
    explicit ViewDropTarget(View* view) : view_(view) {}
    void detach() { view_ = nullptr; }
    vgui::DragOperation onDragEnter(vgui::DragEventData data) override
    {
        return view_ ? view_->dragEnter(data) : vgui::DragOperation::None;
    }
    vgui::DragOperation onDragMove(vgui::DragEventData data) override
    {
        return view_ ? view_->dragMove(data) : vgui::DragOperation::None;
    }
    void onDragLeave(vgui::DragEventData data) override
    {
        if (view_)
            view_->dragLeave(data);
    }
    bool onDrop(vgui::DragEventData data) override { return view_ && view_->drop(data); }

private:
    View* view_;
};

// Lies over a wavetable display: while files are dragged over it, it paints the import zones (or
// what a multi-file, image or split drop does) and hands the drop to its page.
class WavetableDropTarget : public VellOnOffButton
{
public:
    WavetableDropTarget(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~WavetableDropTarget() override;

    bool dragHasMultipleFiles() const { return dragHasMultipleFiles_; }
    bool dragIsImage() const { return dragIsImage_; }
    vgui::DragOperation dragOperation() const { return dragOperation_; }
    int32_t getSplitSamples() const { return splitSamples_; }
    void setSplitSamples(int32_t samples) { splitSamples_ = samples; }

    void draw(vgui::CDrawContext* context) override;

    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

private:
    vgui::CColor namedColor(const char* name) const;

    bool dragHasMultipleFiles_ = false;
    bool dragIsImage_ = false;
    vgui::CPoint dragPoint_;
    vgui::DragOperation dragOperation_ = vgui::DragOperation::None;
    int32_t splitSamples_ = 0;
    vgui::SharedPointer<ViewDropTarget<WavetableDropTarget>> target_;
};

// A drop panel with its own picture and fixed hot rectangles (the import methods, and three more
// for a single sound file); it lights the rectangle under the pointer and hands the drop to its
// page, which reads the code of the hovered rectangle.
class WTImportPanel : public vgui::CView
{
public:
    struct Zone
    {
        vgui::CRect rect;
        int32_t code;
    };

    WTImportPanel(const vgui::CRect& size, IVellControlListener* listener);
    ~WTImportPanel() override;

    const std::vector<Zone>& getZones() const { return zones_; }
    int32_t getHoveredZone() const { return hoveredZone_; }
    // The code of the hovered rectangle, or -1.
    int32_t getHoveredCode() const;

    void draw(vgui::CDrawContext* context) override;

    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

private:
    IVellControlListener* listener_;
    std::vector<Zone> zones_;
    int32_t hoveredZone_ = -1;
    vgui::SharedPointer<ViewDropTarget<WTImportPanel>> target_;
};
