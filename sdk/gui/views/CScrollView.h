#pragma once

#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/controls/IControlListener.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/frame/FrameInterfaces.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/views/CViewContainer.h"

#include <cstdint>

namespace vgui {

// The container inside a scroll view that holds the scrolled views. Its children live in
// content coordinates (0, 0 at the top left of the container size); the scroll offset is the
// content point shown at its top left.
class CScrollContainer : public CViewContainer
{
public:
	CScrollContainer (const CRect& size, const CRect& containerSize);

	void setContainerSize (const CRect& size);
	const CRect& getContainerSize () const { return containerSize; }
	// Clamped to 0 .. (content - visible size) on each axis.
	void setScrollOffset (const CPoint& offset);
	const CPoint& getScrollOffset () const { return offset; }
	// The largest offset on each axis.
	CPoint getMaxScrollOffset () const;
	// The part of the content shown, content coordinates.
	CRect getVisibleContentRect () const;

	// CView
	void setViewSize (const CRect& rect, bool invalid = true) override;
	CView* newCopy () const override { return new CScrollContainer (*this); }

private:
	void applyOffset ();

	CRect containerSize;
	CPoint offset;
};

// Bits of a scroll view's style; a data browser adds its own above them.
inline constexpr int32_t kHorizontalScrollbar = 1 << 0;
inline constexpr int32_t kVerticalScrollbar = 1 << 1;
inline constexpr int32_t kDontDrawFrame = 1 << 2;
inline constexpr int32_t kAutoDragScrolling = 1 << 3;
inline constexpr int32_t kOverlayScrollbars = 1 << 4;
inline constexpr int32_t kFollowFocusView = 1 << 5;
inline constexpr int32_t kAutoHideScrollbars = 1 << 6;

// A view that shows part of a larger content (the container size) and scrolls it with scroll
// bars by style, the wheel (60 pixels a step) and makeRectVisible. Views added to it go into its
// scroll container. The bars are its own children: a subclass may put bars of its own into the
// horizontal and vertical bar slots, and recalculateSubViews sizes and shows those instead of
// making new ones.
//
// With kAutoDragScrolling a drag held within kAutoDragScrollMargin of an edge of the visible
// area scrolls towards that edge, faster the closer it is; with kFollowFocusView a view inside
// that takes the focus is scrolled into view.
class CScrollView : public CViewContainer, public IControlListener, public IDragAutoScroller, public IFocusViewObserver
{
public:
	// The tags of the bars the scroll view makes.
	static constexpr int32_t kHSBTag = 0;
	static constexpr int32_t kVSBTag = 1;
	// How far one wheel step scrolls, in content pixels.
	static constexpr CCoord kWheelStepPixels = 60.;
	// The band along each edge where a drag scrolls, and how often it scrolls while held there.
	static constexpr CCoord kAutoDragScrollMargin = 20.;
	static constexpr uint32_t kAutoDragScrollIntervalMs = 30;

	CScrollView (const CRect& size, const CRect& containerSize, int32_t style, CCoord scrollbarWidth = 16.,
				 CBitmap* background = nullptr);
	~CScrollView () override;

	void setStyle (int32_t newStyle);
	int32_t getStyle () const { return style; }
	void setScrollbarWidth (CCoord width);
	CCoord getScrollbarWidth () const { return scrollbarWidth; }
	// The size of the content. With keepVisibleArea the content shown stays where it is (as far
	// as the new size allows); otherwise the bars keep their relative positions.
	virtual void setContainerSize (const CRect& size, bool keepVisibleArea = false);
	const CRect& getContainerSize () const { return containerSize; }
	CScrollbar* getHorizontalScrollbar () const { return hsb; }
	CScrollbar* getVerticalScrollbar () const { return vsb; }
	CScrollContainer* getScrollContainer () const { return sc; }

	// Scrolls as little as needed to show rect (content coordinates).
	void makeRectVisible (const CRect& rect);
	void resetScrollOffset () { setScrollOffset ({}); }
	// The content point shown at the top left of the visible area.
	void setScrollOffset (const CPoint& offset);
	CPoint getScrollOffset () const;
	// The part of the content shown, content coordinates.
	CRect getVisibleClientRect () const;

	// Lays out the scroll container and the bars for the style and the size: bars the style asks
	// for are shown (made when missing), the others hidden but kept.
	virtual void recalculateSubViews ();

	// Views go into the scroll container.
	bool addView (CView* view) override;
	bool addView (CView* view, CView* before) override;
	bool removeView (CView* view, bool withForget = true) override;
	bool removeAll (bool withForget = true) override;

	// IControlListener: a bar moved.
	void valueChanged (CControl* control) override;

	// IDragAutoScroller
	bool dragAutoScroll (const CPoint& where) override;
	void dragAutoScrollEnded () override;
	// The pixels one tick of auto-drag scrolling moves the content (0, 0 outside the margins).
	CPoint getAutoDragScrollStep () const { return autoDragStep; }

	// IFocusViewObserver
	void onFocusViewChanged (CFrame* frame, CView* newFocus, CView* oldFocus) override;

	// CView
	void setViewSize (const CRect& rect, bool invalid = true) override;
	void drawRect (CDrawContext* context, const CRect& updateRect) override;
	void onMouseWheelEvent (MouseWheelEvent& event) override;
	bool attached (CView* parent) override;
	bool removed (CView* parent) override;

protected:
	// Called after the scroll offset changed.
	virtual void scrollOffsetChanged () {}
	// The frame is drawn unless the style says otherwise.
	bool drawsFrame () const { return !(style & kDontDrawFrame); }
	// Sets the bars' values from the scroll container's offset.
	void updateScrollbars ();
	// Keeps a band of this height free above the scroll container and the vertical bar (for a
	// header); takes effect at the next recalculateSubViews.
	void setTopSpace (CCoord height) { topSpace = height; }
	CCoord getTopSpace () const { return topSpace; }

	// The bars in use, owned as children; a subclass may replace them with its own before
	// recalculateSubViews (remove the old one from the children first).
	CScrollbar* hsb {nullptr};
	CScrollbar* vsb {nullptr};
	CScrollContainer* sc {nullptr};

private:
	// Shows, hides, makes and places one bar.
	void layoutScrollbar (CScrollbar*& bar, bool wanted, const CRect& rect, int32_t tag,
						  CScrollbar::ScrollbarDirection direction, bool contentFits);

	// Follows the focus while attached with kFollowFocusView.
	void updateFocusObservation ();
	void autoDragScrollTick ();

	CRect containerSize;
	int32_t style;
	CCoord scrollbarWidth;
	CFrame* observedFrame {nullptr};
	CPoint autoDragStep;
	SharedPointer<CVSTGUITimer> autoDragTimer;
	CCoord topSpace {0.};
	bool recalculating {false};
};

} // namespace vgui
