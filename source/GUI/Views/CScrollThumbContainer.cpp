/*
 * Keeps the state of a scrolling strip and paints what lies behind its thumbnails. The setters
 * clamp or store a value and ask for a redraw only when it changed; painting then reads that state
 * back, slots first, then the caret, then the play marker on top. The two public mark arrays have
 * no setter: after writing thumbMarks, call updateThumbMarks to hand the flags to the thumbnails,
 * while slotMarks is read at the next paint.
 */
#include "source/GUI/Views/CScrollThumbContainer.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "source/GUI/Osc/WaveformThumb.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

CScrollThumbContainer::CScrollThumbContainer(const CRect& size) : NorvaScrollView(size) {}

void CScrollThumbContainer::setColourSource(IVellControlListener* source)
{
    // The pointer is kept raw, so the source must outlive this view or be reset to null first.
    colourSource_ = source;
    invalid();
}

void CScrollThumbContainer::setInsertionIndex(int32_t index)
{
    // The upper limit is 256, not 255, because the caret can also stand after the last possible
    // frame.
    index = std::clamp(index, -1, kMaxFrames);
    if (index != insertionIndex_) {
        insertionIndex_ = index;
        invalid();
    }
}

void CScrollThumbContainer::setPlayPosition(int32_t position)
{
    // Only the lower bound is applied here; markerFrame caps the position at the resolution, so
    // the two can be set in either order.
    position = std::max(position, -1);
    if (position != playPosition_) {
        playPosition_ = position;
        invalid();
    }
}

void CScrollThumbContainer::setFrameCount(int32_t count)
{
    count = std::clamp(count, 0, kMaxFrames);
    if (count != frameCount_) {
        frameCount_ = count;
        invalid();
    }
}

void CScrollThumbContainer::setPositionResolution(int32_t resolution)
{
    if (resolution != positionResolution_) {
        positionResolution_ = resolution;
        invalid();
    }
}

void CScrollThumbContainer::setCurrentFrame(int32_t frame)
{
    frame = std::clamp(frame, -1, kMaxFrames - 1);
    if (frame != currentFrame_) {
        currentFrame_ = frame;
        invalid();
    }
}

void CScrollThumbContainer::setFont(CFontDesc* font)
{
    font_ = vgui::shared(font ? font : kSystemFont);
}

void CScrollThumbContainer::updateThumbMarks()
{
    CScrollContainer* content = getScrollContainer();
    if (!content)
        return;
    // The smaller count keeps the index valid for the child views as well as for thumbMarks, since
    // frameCount_ never exceeds kMaxFrames.
    const int32_t count = std::min<int32_t>(frameCount_, static_cast<int32_t>(content->getNbViews()));
    for (int32_t i = 0; i < count; ++i) {
        auto* thumb = dynamic_cast<WaveformThumb*>(content->getView(static_cast<uint32_t>(i)));
        const bool mark = thumbMarks[static_cast<size_t>(i)];
        if (thumb && thumb->marked != mark) {
            thumb->marked = mark;
            thumb->invalid();
        }
    }
}

int32_t CScrollThumbContainer::slotCount() const
{
    const double width = std::max(getWidth(), getContainerSize().getWidth());
    // Rounding up covers a partly visible last slot: a width of 520 gives 10.4, so 11 slots.
    return static_cast<int32_t>(std::ceil(width * 0.02));
}

double CScrollThumbContainer::markerFrame() const
{
    // A resolution of 1 or less also has to stop here because the division below uses resolution -
    // 1.
    if (playPosition_ < 0 || positionResolution_ <= 1)
        return -1.;
    if (currentFrame_ >= 0)
        return currentFrame_;
    if (frameCount_ < 1)
        return -1.;
    const int32_t last = positionResolution_ - 1;
    // Maps the position range onto first to last frame: with 5 frames, resolution 257 and position
    // 96 this is 4 * 96 / 256 = 1.5, halfway between frames 1 and 2.
    return static_cast<double>(frameCount_ - 1) * std::min(playPosition_, last) / last;
}

void CScrollThumbContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    // The background bitmap holds the slot frames; without one the background colour fills.
    if (!getDrawBackground())
        NorvaScrollView::drawBackgroundRect(context, rect);
    if (!colourSource_)
        return;
    const CPoint offset = getScrollOffset();
    // Shifts the drawing by the scroll offset, so the helpers can place slot i at i * 50 without
    // knowing about scrolling.
    CDrawContext::Transform scrolled(*context, CGraphicsTransform().translate(-offset.x, -offset.y));
    context->saveGlobalState();
    context->setLineStyle(kLineSolid);
    context->setLineWidth(1.);
    drawSlots(context);
    drawInsertionCaret(context, rect);
    drawPositionMarker(context);
    context->restoreGlobalState();
}

void CScrollThumbContainer::drawSlots(CDrawContext* context)
{
    CBitmap* bitmap = getDrawBackground();
    if (!bitmap)
        return;
    const double frameHeight = bitmap->getHeight() / kSlotFrames;
    const int32_t slots = slotCount();
    for (int32_t i = 0; i < slots; ++i) {
        // The first match wins: current hides marked, and marked hides used. The kMaxFrames test
        // guards slotMarks, as a very wide view can have more than 256 slots.
        int32_t frame = kSlotEmpty;
        if (i == currentFrame_)
            frame = kSlotCurrent;
        else if (i < kMaxFrames && slotMarks[static_cast<size_t>(i)])
            frame = kSlotMarked;
        else if (i < frameCount_)
            frame = kSlotUsed;
        const double x = i * kSlotWidth;
        bitmap->draw(context, CRect(x, 0., x + bitmap->getWidth(), frameHeight),
                     CPoint(0., frame * frameHeight));
    }
}

void CScrollThumbContainer::drawInsertionCaret(CDrawContext* context, const CRect& rect)
{
    if (insertionIndex_ < 0)
        return;
    context->setDrawMode(kAntiAliasing);
    context->setFrameColor(colourSource_->getUIColor("_GlobalYellow"));
    // The caret sits just left of its slot: index 3 gives 148. Index 0 is moved one pixel right,
    // to -1 instead of -2.
    const double x0 = insertionIndex_ * kSlotWidth - 2. + (insertionIndex_ == 0 ? 1. : 0.);
    const double y1 = rect.top + 4.;
    const double y2 = rect.bottom - 16.;
    const CPoint corners[][2] = {
        {{x0, y2}, {x0, y1}},
        {{x0, y1}, {x0 - 1., y1 - 1.}},
        {{x0 - 1., y1 - 1.}, {x0 + 2., y1 - 1.}},
        {{x0 + 2., y1 - 1.}, {x0, y1}},
        {{x0 + 1., y1}, {x0 + 1., y2}},
        {{x0 + 1., y2}, {x0 - 1., y2 + 1.}},
        {{x0 - 1., y2 + 1.}, {x0 + 2., y2 + 1.}},
        {{x0 + 2., y2 + 1.}, {x0 + 2., y1 - 1.}},
    };
    for (const auto& line : corners)
        context->drawLine(line[0], line[1]);
}

void CScrollThumbContainer::drawPositionMarker(CDrawContext* context)
{
    const double frame = markerFrame();
    if (frame < 0.)
        return;
    context->setDrawMode(kAntiAliasing);
    context->setFillColor(colourSource_->getUIColor("_WTEThumbInterpMarker"));
    // Centres the two-pixel marker in the slot: frame 1.5 gives x = 75 and a marker from 99 to
    // 101.
    const double x = frame * kSlotWidth;
    context->drawRect(CRect(x + 24., 64., x + 26., 68.), kDrawFilled);
}
