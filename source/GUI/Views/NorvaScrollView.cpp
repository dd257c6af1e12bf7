/*
 * Draws a flat scroll bar and gives the scroll view two bars of that kind. A bar's scroller area
 * follows from its rectangle and its inset, so a change of either recomputes the area and then the
 * scroller length. The view makes both bars hidden at construction, hands them its inset when they
 * report a scroll, and listens for their deletion so that it can clear its pointers.
 */
#include "source/GUI/Views/NorvaScrollView.h"

#include "sdk/gui/draw/CDrawContext.h"

using namespace vgui;

// --- Scroll bar ----------------------------------------------------------------------------------

NorvaScrollbar::NorvaScrollbar(const CRect& size, IControlListener* listener, int32_t tag,
                               ScrollbarDirection direction, const CRect& scrollSize)
    : CScrollbar(size, listener, tag, direction, scrollSize)
{
    updateScrollerArea();
}

void NorvaScrollbar::setInset(const CPoint& inset)
{
    inset_ = inset;
    updateScrollerArea();
}

void NorvaScrollbar::updateScrollerArea()
{
    // A bar from (0, 0) to (200, 16) with an inset of (4, 2) gets the area (4, 2) to (196, 14).
    // The length is worked out last because it depends on that area.
    const CRect r = getViewSize();
    setScrollerArea(CRect(r.left + inset_.x, r.top + inset_.y, r.right - inset_.x, r.bottom - inset_.y));
    calculateScrollerLength();
}

void NorvaScrollbar::setViewSize(const CRect& rect, bool invalidate)
{
    CScrollbar::setViewSize(rect, invalidate);
    updateScrollerArea();
}

void NorvaScrollbar::draw(CDrawContext* context)
{
    if (getBackgroundColor().alpha != 0) {
        context->setDrawMode(CDrawMode(kAliasing));
        context->setFillColor(getBackgroundColor());
        context->drawRect(getViewSize(), kDrawFilled);
    }
    context->setDrawMode(CDrawMode(kAliasing | kNonIntegralMode));
    context->setFillColor(getScrollerColor());
    context->drawRect(getScrollerRect(), kDrawFilled);
    setDirty(false);
}

// --- Scroll view ---------------------------------------------------------------------------------

NorvaScrollView::NorvaScrollView(const CRect& size) : CScrollView(size, CRect(), 0, 16., nullptr)
{
    attachScrollbar();
}

NorvaScrollView::~NorvaScrollView()
{
    // The bars are child views that the base class releases later, so this listener must be off
    // them before its own part of the object is gone.
    if (hsb)
        hsb->unregisterViewListener(this);
    if (vsb)
        vsb->unregisterViewListener(this);
}

void NorvaScrollView::replaceBar(CScrollbar*& slot, int32_t tag, CScrollbar::ScrollbarDirection direction,
                                 int32_t autosize)
{
    if (slot) {
        CScrollbar* old = slot;
        // Unregistering first keeps viewWillDelete from running for a bar that is replaced on
        // purpose.
        old->unregisterViewListener(this);
        removeView(old, true);
        slot = nullptr;
    }
    auto* bar = new NorvaScrollbar(getViewSize(), this, tag, direction, getContainerSize());
    bar->setAutosizeFlags(autosize);
    // The container's addView is named outright because CScrollView::addView would put the bar
    // among the scrolled content.
    CViewContainer::addView(bar);
    bar->registerViewListener(this);
    bar->setVisible(false);
    slot = bar;
}

void NorvaScrollView::attachScrollbar()
{
    replaceBar(hsb, kHSBTag, CScrollbar::kHorizontal, kAutosizeLeft | kAutosizeRight | kAutosizeBottom);
    replaceBar(vsb, kVSBTag, CScrollbar::kVertical, kAutosizeTop | kAutosizeRight | kAutosizeBottom);
    recalculateSubViews();
}

void NorvaScrollView::valueChanged(CControl* control)
{
    if (control && (control == hsb || control == vsb))
        if (auto* bar = dynamic_cast<NorvaScrollbar*>(control))
            bar->setInset(scrollerInset_);
    CScrollView::valueChanged(control);
}

void NorvaScrollView::viewWillDelete(CView* view)
{
    if (view == hsb) {
        hsb->unregisterViewListener(this);
        hsb = nullptr;
    } else if (view == vsb) {
        vsb->unregisterViewListener(this);
        vsb = nullptr;
    }
}
