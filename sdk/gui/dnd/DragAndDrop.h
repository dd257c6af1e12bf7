#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/base/EventTypes.h"
#include "sdk/gui/draw/CBitmap.h"

#include <cstdint>

namespace vgui {

// The items a drag carries: file paths and texts as UTF-8, or bytes.
class IDataPackage : public ReferenceCounted
{
public:
	enum Type : int32_t
	{
		kFilePath = 0,
		kText,
		kBinary,
		kError = -1
	};

	virtual uint32_t getCount () const = 0;
	virtual uint32_t getDataSize (uint32_t index) const = 0;
	virtual Type getDataType (uint32_t index) const = 0;
	// Points buffer at the item's bytes (valid while the package lives) and answers their size;
	// 0 and kError for an index past the end.
	virtual uint32_t getData (uint32_t index, const void*& buffer, Type& type) const = 0;
};

// The operation a modifier asks for: Control or Alt copies, otherwise the item moves.
DragOperation dragOperationForModifiers (Modifiers modifiers);

// Where a drag is, in the target view's parent coordinates, with the modifiers held.
struct DragEventData
{
	IDataPackage* drag {nullptr};
	CPoint pos;
	Modifiers modifiers;
};

// A view's side of a drop: answers the operation it would take while the drag passes, and takes
// the items on a drop.
class IDropTarget : public ReferenceCounted
{
public:
	virtual DragOperation onDragEnter (DragEventData data) = 0;
	virtual DragOperation onDragMove (DragEventData data) = 0;
	virtual void onDragLeave (DragEventData data) = 0;
	virtual bool onDrop (DragEventData data) = 0;
};

// A drop target that refuses everything, for subclasses to override what they need.
class DropTargetAdapter : public IDropTarget
{
public:
	DragOperation onDragEnter (DragEventData) override { return DragOperation::None; }
	DragOperation onDragMove (DragEventData) override { return DragOperation::None; }
	void onDragLeave (DragEventData) override {}
	bool onDrop (DragEventData) override { return false; }
};

// A view that scrolls its content by itself while a drag hovers near its edges. The drag's
// tracking tells the innermost such view under the drag where it is (the frame's event position,
// window pixels) and when the drag left it or ended.
class IDragAutoScroller
{
public:
	virtual ~IDragAutoScroller () = default;
	// False when the view does not scroll for drags (then an outer one may).
	virtual bool dragAutoScroll (const CPoint& where) = 0;
	virtual void dragAutoScrollEnded () = 0;
};

// A running drag, as its callback sees it.
class IDraggingSession
{
public:
	virtual ~IDraggingSession () = default;
	// Replaces the image drawn under the mouse.
	virtual bool setBitmap (const SharedPointer<CBitmap>& bitmap, const CPoint& offset) = 0;
};

// The source's side of a drag: positions in frame coordinates (unzoomed).
class IDragCallback : public ReferenceCounted
{
public:
	virtual void dragWillBegin (IDraggingSession* session, CPoint pos) = 0;
	virtual void dragMoved (IDraggingSession* session, CPoint pos) = 0;
	// How the drag ended: the operation the target took, None when nothing took it. session is
	// null when the drag ended in another program.
	virtual void dragEnded (IDraggingSession* session, CPoint pos, DragOperation result) = 0;
};

class DragCallbackAdapter : public IDragCallback
{
public:
	void dragWillBegin (IDraggingSession*, CPoint) override {}
	void dragMoved (IDraggingSession*, CPoint) override {}
	void dragEnded (IDraggingSession*, CPoint, DragOperation) override {}
};

// What a view hands to doDrag: the items, and the image drawn under the mouse at offset from it.
struct DragDescription
{
	SharedPointer<IDataPackage> data;
	CPoint bitmapOffset;
	SharedPointer<CBitmap> bitmap;

	DragDescription (const SharedPointer<IDataPackage>& data, CPoint bitmapOffset = {},
					 const SharedPointer<CBitmap>& bitmap = nullptr)
		: data (data), bitmapOffset (bitmapOffset), bitmap (bitmap)
	{}
};

} // namespace vgui
