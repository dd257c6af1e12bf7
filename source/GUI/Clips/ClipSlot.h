// One slot of a clip strip: a container of the slot's views that selects its clip with the mouse
// (Shift extends from the anchor, Ctrl toggles), starts a drag of the selection once the pointer
// leaves it, and turns the focused slot's keys into commands of its page.
#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/views/CViewContainer.h"

#include <cstdint>

class ClipSelection;
class ControllerClipBase;
class IVellControlListener;

// The page that takes a strip's drags: moves of the pointer during a drag (no package) and the
// release (a package holding the text "mouseup"); the point is in the view's parent coordinates.
class IClipSlotDragListener
{
public:
    virtual void handleDragDrop(vgui::CView* view, vgui::IDataPackage* package, bool fromSlot,
                                const vgui::CPoint& where) = 0;

protected:
    virtual ~IClipSlotDragListener() = default;
};

class ClipSlot : public vgui::CViewContainer
{
public:
    // The tag of the keyboard commands sent to the page, and their values.
    static constexpr int32_t kCommandTag = -1000;
    enum Command : int32_t
    {
        kPrevious = 0,
        kNext = 1,
        kStart = 2,
        kStop = 3,
        kCut = 4,
        kCopy = 5,
        kPaste = 6,
        kSelectAll = 7,
    };
    // The text of the package a release hands to the drag listener.
    static constexpr const char* kMouseUpText = "mouseup";

    ClipSlot(const vgui::CRect& size, IVellControlListener* listener);

    IVellControlListener* getListener() const { return listener_; }
    ControllerClipBase* getClip() const { return clip_; }
    void setClip(ControllerClipBase* clip) { clip_ = clip; }
    ClipSelection* getSelection() const { return selection_; }
    void setSelection(ClipSelection* selection) { selection_ = selection; }
    int32_t getSelectedClipTag() const { return selectedClipTag_; }
    void setSelectedClipTag(int32_t tag) { selectedClipTag_ = tag; }
    bool isMouseDown() const { return mouseDown_; }
    // Whether a drag of the strip's selection runs.
    bool isDragging() const;

    // Gives this slot the keyboard focus and, once the event is done, selects its clip.
    void setPianoRollFocusToThisClip();
    // The command value of a key (-1 for a key that is none).
    static int32_t commandOf(const vgui::VstKeyCode& key);

    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    // A cancelled gesture (the platform took the pointer for a drag out of the editor) ends the
    // press and the drag.
    vgui::CMouseEventResult onMouseCancel() override;
    int32_t onKeyDown(vgui::VstKeyCode& key) override;

private:
    // The child that takes a press at the point (parent coordinates), or null.
    vgui::CView* childTakingPress(const vgui::CPoint& where, const vgui::CButtonState& buttons) const;
    void sendToOwner(int32_t tag, float value);

    IVellControlListener* listener_;
    ControllerClipBase* clip_ = nullptr;
    ClipSelection* selection_ = nullptr;
    bool mouseDown_ = false;
    bool clicked_ = false;
    // The press went to a child, which gets the rest of the gesture.
    bool childPress_ = false;
    int32_t selectedClipTag_ = -1;
};
