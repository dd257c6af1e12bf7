#pragma once

#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/views/CScrollView.h"
#include "sdk/gui/views/IViewListener.h"

// A flat scroll bar: a background fill and a plain scroller, the scroller kept inset from the
// bar's ends.
class NorvaScrollbar : public vgui::CScrollbar
{
public:
    NorvaScrollbar(const vgui::CRect& size, vgui::IControlListener* listener, int32_t tag,
                   ScrollbarDirection direction, const vgui::CRect& scrollSize);

    vgui::CPoint getInset() const { return inset_; }
    // The scroller moves in the bar shrunk by the inset (x from the left and right, y from the top
    // and bottom).
    void setInset(const vgui::CPoint& inset);

    void draw(vgui::CDrawContext* context) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;

private:
    void updateScrollerArea();

    vgui::CPoint inset_;
};

// The editor's scroll view, whose bars are always flat NorvaScrollbars (hidden until its style
// asks for them). A bar takes the view's scroller inset the first time it scrolls.
class NorvaScrollView : public vgui::CScrollView, private vgui::ViewListenerAdapter
{
public:
    explicit NorvaScrollView(const vgui::CRect& size);
    ~NorvaScrollView() override;

    vgui::CPoint getScrollerInset() const { return scrollerInset_; }
    // Only stored: a bar takes it at its next scroll.
    void setScrollerInset(const vgui::CPoint& inset) { scrollerInset_ = inset; }

    void valueChanged(vgui::CControl* control) override;

private:
    void attachScrollbar();
    void replaceBar(vgui::CScrollbar*& slot, int32_t tag, vgui::CScrollbar::ScrollbarDirection direction,
                    int32_t autosize);
    void viewWillDelete(vgui::CView* view) override;

    vgui::CPoint scrollerInset_;
};
