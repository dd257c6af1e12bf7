/*
 * Turns the note events of a shared data object into bars and acts as a momentary button when
 * pressed. The display and its data are tied both ways: the data lists the display as a view, and
 * the display tells it the size to lay events out for, on joining and on each resize. Drawing then
 * reads rows, held counts and event positions back in that layout's coordinates and shifts them to
 * the view's place.
 */
#include "source/GUI/Views/MidiOutputDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/Controller/MidiOutputDisplayData.h"

#include <cmath>

using namespace vgui;

MidiOutputDisplay::MidiOutputDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellRockerSwitch(size, listener, tag)
{
    noteActiveColor_ = colorOf("MidiOutputDisplayNoteActiveColor");
    noteColor_ = colorOf("MidiOutputDisplayNoteColor");
    arpNoteColor_ = colorOf("MidiOutputDisplayArpNoteColor");
    setAllowPopText(false);
    drawRect_ = CRect(size.left, size.top, size.right - 2., size.bottom - 2.);
}

MidiOutputDisplay::~MidiOutputDisplay()
{
    // Leaves the data's list of views, which would otherwise keep a pointer to a destroyed
    // display.
    setData(nullptr);
}

CColor MidiOutputDisplay::colorOf(const char* name) const
{
    auto* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

void MidiOutputDisplay::setData(MidiOutputDisplayData* data)
{
    // Setting the same data again must not add this view to its list a second time.
    if (data == data_)
        return;
    if (data_)
        data_->removeView(this);
    data_ = data;
    if (data_) {
        data_->addView(this);
        // The layout starts at 0, 0 whatever the view's position, so moving the display does not
        // shift the event positions.
        data_->setLayout(CRect(0., 0., drawRect_.getWidth(), drawRect_.getHeight()));
    }
}

void MidiOutputDisplay::setViewSize(const CRect& rect, bool invalid)
{
    VellRockerSwitch::setViewSize(rect, invalid);
    drawRect_ = CRect(rect.left, rect.top, rect.right - 2., rect.bottom - 2.);
    if (data_)
        data_->setLayout(CRect(0., 0., drawRect_.getWidth(), drawRect_.getHeight()));
}

void MidiOutputDisplay::draw(CDrawContext* context)
{
    if (!data_)
        return;
    const CRect view = getViewSize();
    const CRect& layout = data_->getLayout();
    const double width = layout.getWidth();
    const double height = layout.getHeight();
    const double rowHeight = data_->getRowHeight();
    const auto fill = [&](double left, double top, double right, double bottom, const CColor& color) {
        // Edges are rounded rather than sizes, so neighbouring rows meet without gaps or overlaps.
        // What sticks out of the view is cut off, and a bar with nothing left is skipped.
        CRect bar(std::round(view.left + left), std::round(view.top + top), std::round(view.left + right),
                  std::round(view.top + bottom));
        bar.bound(view);
        if (bar.getWidth() <= 0. || bar.getHeight() <= 0.)
            return;
        context->setFillColor(color);
        context->drawRect(bar, kDrawFilled);
    };
    context->setDrawMode(kAliasing);
    for (int32_t r = 0; r <= data_->getRows(); ++r) {
        const int32_t note = data_->getLowNote() + r;
        if (note < 0 || note >= MidiOutputDisplayData::kNumNotes)
            continue;
        // Rows count upwards from the lowest note: with a height of 100 and rows of 10, row 2
        // spans 70 to 80.
        const double bottom = height - r * rowHeight;
        const double top = bottom - rowHeight;
        if (data_->getHeldCount(note) > 0)
            fill(width - 3., top, width, bottom, noteActiveColor_);
        const auto& events = data_->getEvents(note);
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].on) {
                // A bar runs to the next event of its note, or up to the strip at the right while
                // none has followed. In a view 203 wide, on at 20, off at 50 and on at 80 give
                // bars from 20 to 50 and from 80 to 200.
                const double end = i + 1 < events.size() ? events[i + 1].x : view.getWidth() - 3.;
                fill(events[i].x, top, end, bottom, noteColor_);
            } else if (i == 0) {
                // An off that comes first ends a note begun before the listed events, so its bar
                // starts at the left edge. Later offs need no bar, as the event before them has
                // drawn up to their position.
                fill(0., top, events[i].x, bottom, noteColor_);
            }
        }
    }
    // Older bars fade into the background towards the left.
    CColor clear = backgroundColor_;
    // Only the alpha differs between the two ends, so the fade brings in no other colour. It has
    // to be painted after the bars to cover them.
    clear.alpha = 0;
    auto gradient = CGradient::create(0., 1., backgroundColor_, clear);
    auto path = context->createGraphicsPath();
    path->addRect(view);
    context->fillLinearGradient(*path, *gradient, CPoint(view.left, view.top), CPoint(view.right, view.top));
    setDirty(false);
}

CMouseEventResult MidiOutputDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!(buttons & (kLButton | kRButton)))
        return kMouseEventNotHandled;
    // A press reports 1 and the release 0, so the listener hears of both.
    value = 1.f;
    if (auto* listener = getListener())
        listener->valueChanged(this);
    return VellRockerSwitch::onMouseMoved(where, buttons);
}

CMouseEventResult MidiOutputDisplay::onMouseUp(CPoint&, const CButtonState&)
{
    value = 0.f;
    if (auto* listener = getListener())
        listener->valueChanged(this);
    return kMouseEventHandled;
}
