/*
 * Lets files be dropped on two views, and maps the pointer position to a numeric import code. Each
 * view owns a ViewDropTarget that forwards drag events to it: dragEnter classifies the dragged
 * items, dragMove tracks the pointer, draw shows the choice, and drop passes the data to the
 * listener and returns its answer. The overlay accepts a drag anywhere on it, whereas the panel
 * accepts one only over a hot rectangle. The position held between events is what draw paints
 * from, so the handlers update it before the view is redrawn.
 */
#include "source/GUI/Views/WavetableDropTargets.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/Core/Files/PathText.h"

#include <cmath>
#include <cstdio>

using namespace vgui;

namespace {

// The right and bottom edges are excluded, so a point on a border shared by two zones lights just
// one of them.
bool inside(const CRect& r, const CPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

uint32_t itemCount(const DragEventData& data)
{
    return data.drag ? data.drag->getCount() : 0;
}

// The zones of the drop target's grid, row by row, in fractions of the view.
struct GridZone
{
    int32_t column;  // -1: all four columns
    int32_t row;
    int32_t code;
    const char* caption;
};
// Used for painting only. getImportDropZone reaches the same codes through its own thresholds, so
// a change to the layout or the codes has to be made in both places.
constexpr GridZone kGrid[] = {
    {-1, 0, 0, "import: normal (dynamic pitch zero-snap)"},
    {-1, 1, 1, "import: normal (dynamic pitch follow)"},
    {-1, 2, 2, "import: constant framesize (pitch avg)"},
    {-1, 3, 9, "import: frequency estimation"},
    {0, 4, 3, "FFT 256"},
    {1, 4, 4, "FFT 512"},
    {2, 4, 5, "FFT 1024"},
    {3, 4, 6, "FFT 2048"},
};

// Rectangles are relative to the panel's top left corner, and the codes follow the same numbering
// as the grid.
const WTImportPanel::Zone kPanelZones[] = {
    {{118, 40, 258, 61}, 0},   {{118, 70, 258, 91}, 1},   {{118, 100, 258, 121}, 9},
    {{118, 133, 258, 154}, 2}, {{118, 166, 183, 187}, 3}, {{193, 166, 258, 187}, 4},
    {{118, 196, 183, 217}, 5}, {{193, 196, 258, 217}, 6},
};
// Appended after the panel zones when the drag is a single sound file; their codes stay clear of
// the import method codes.
const WTImportPanel::Zone kAudioZones[] = {
    {{118, 229, 183, 250}, 100},
    {{193, 229, 258, 250}, 101},
    {{118, 259, 183, 280}, 102},
};

void drawCaptions(CDrawContext* context, const CRect& r, const char* first, const char* second)
{
    const double y1 = r.top + static_cast<float>(0.33 * r.getHeight());
    context->drawString(first, CRect(r.left + 20., y1, r.right, y1 + 12.), kCenterText, true);
    context->drawString(second, CRect(r.left + 4., y1 + 20., r.right, y1 + 32.), kCenterText, true);
}

}  // namespace

// Tests from the bottom and the right, so each comparison needs only one limit. In a view of 400
// by 100, a point at (250, 90) passes 0.8 of the height and half the width, which gives 5. A null
// view gives 0, the same as the top row.
int32_t getImportDropZone(const CView* view, const CPoint& where)
{
    if (!view)
        return 0;
    const CRect r = view->getViewSize();
    const double w = r.getWidth();
    const double h = r.getHeight();
    const double dx = where.x - r.left;
    const double dy = where.y - r.top;
    if (dy > 0.8 * h) {
        if (dx > 0.75 * w)
            return 6;
        if (dx > 0.5 * w)
            return 5;
        if (dx > 0.25 * w)
            return 4;
        return 3;
    }
    if (dy > 0.6 * h)
        return 9;
    if (dy > 0.4 * h)
        return 2;
    if (dy > 0.2 * h)
        return 1;
    return 0;
}

std::string splitCaption(int32_t splitSamples)
{
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Also keeps the division below away from zero.
    if (splitSamples < 1)
        return {};
    const float f = 44100.f / static_cast<float>(splitSamples);
    // The factor is 12 / ln 2 and the multiplier is 1 / 440, so n counts semitones with 440 Hz at
    // 69. For 100 samples, f is 441 and n about 69.04, which reads as A3 and 4 cents.
    const double n = 17.31234049066756 * std::log(f * 0.0022727272) + 69.;
    // The nearest note and the cents truncate toward zero. Frames longer than 5092 samples fall
    // below note 0: their octave is the floor of the division and their name the remainder that
    // is never negative, so they name a real note.
    const auto m = static_cast<int64_t>(n + 0.5);
    const auto cents = static_cast<int64_t>((n - static_cast<double>(m)) * 100. + 0.5);
    // For m = -1 the index is 11 (B), and m - index = -12 then divides exactly, giving octave -3.
    const int64_t index = ((m % 12) + 12) % 12;
    const int64_t octave = (m - index) / 12 - 2;
    char text[64];
    std::snprintf(text, sizeof(text), "split at: %i samples (%i Hz, note: %s%i and %i cents)", splitSamples,
                  static_cast<int>(f + 0.5f), kNames[index], static_cast<int>(octave),
                  static_cast<int>(cents));
    return text;
}

// --- Drop target over the wavetable --------------------------------------------------------------

WavetableDropTarget::WavetableDropTarget(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellOnOffButton(size, listener, tag), target_(makeOwned<ViewDropTarget<WavetableDropTarget>>(this))
{
    setDropTarget(target_);
}

WavetableDropTarget::~WavetableDropTarget()
{
    // The target is reference counted and may outlive the view; without this it would forward
    // events through a dangling pointer.
    target_->detach();
}

CColor WavetableDropTarget::namedColor(const char* name) const
{
    auto* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

// Accepts every drag, whatever it holds. Only the first item's extension is examined, and an empty
// drag leaves both flags false.
DragOperation WavetableDropTarget::dragEnter(DragEventData data)
{
    dragOperation_ = DragOperation::None;
    const std::string first = itemCount(data) > 0 ? getDropFilePath(data.drag, 0) : std::string();
    dragIsImage_ = hasFileExtension(first.c_str(), "png");
    dragHasMultipleFiles_ = itemCount(data) > 1;
    dragPoint_ = data.pos;
    dragOperation_ = DragOperation::Copy;
    setDirty();
    return DragOperation::Copy;
}

DragOperation WavetableDropTarget::dragMove(DragEventData data)
{
    dragPoint_ = data.pos;
    setDirty();
    return dragOperation_;
}

void WavetableDropTarget::dragLeave(DragEventData data)
{
    dragOperation_ = DragOperation::None;
    if (auto* listener = getVellListener())
        listener->onDragLeave(this, data);
    setDirty();
}

bool WavetableDropTarget::drop(DragEventData data)
{
    // Cleared first, so the overlay disappears whatever the listener answers. The flags for
    // several files and for an image keep their values, so they can still be read during onDrop.
    dragOperation_ = DragOperation::None;
    setDirty();
    auto* listener = getVellListener();
    return listener && listener->onDrop(this, data);
}

void WavetableDropTarget::draw(CDrawContext* context)
{
    setDirty(false);
    // Outside a drag nothing is painted, which leaves the display underneath visible.
    if (dragOperation_ == DragOperation::None)
        return;
    const CRect r = getViewSize();
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineWidth(1.);
    context->setFrameColor(namedColor("YellowHilight"));
    context->setFillColor(namedColor("WVF_BackColor"));
    context->drawRect(r, kDrawFilledAndStroked);
    SharedPointer<CFontDesc> font = shared<CFontDesc>(kNormalFont);
    if (font && font->getSize() != 12.) {
        // Resizes a copy, because changing the shared default font would affect everything else
        // that uses it.
        font = makeOwned<CFontDesc>(*font);
        font->setSize(12.);
    }
    context->setFont(font);
    context->setFontColor(kWhiteCColor);
    // The order of the tests sets the priority: several files win over an image, an image over a
    // split, and the grid comes last. Several files that start with a PNG therefore show the
    // caption for several files.
    if (dragHasMultipleFiles_) {
        drawCaptions(context, r, "import: multiple soundfiles", "(each file becomes a single cycle)");
        return;
    }
    if (dragIsImage_) {
        drawCaptions(context, r, "import: PNG image", "(pixel luminance maps to amplitude)");
        return;
    }
    context->setFillColor(CColor(132, 132, 132, 78));
    if (splitSamples_ >= 1) {
        // A split has no methods to choose from, so the whole view acts as one zone.
        context->drawRect(r, inside(r, dragPoint_) ? kDrawFilledAndStroked : kDrawStroked);
        context->drawString(splitCaption(splitSamples_), r, kCenterText, true);
        return;
    }
    const double columnWidth = r.getWidth() / 4.;
    const double rowHeight = r.getHeight() / 5.;
    // In a view of 400 by 100 a cell is 100 by 20, so column 2 of row 4 spans 200 to 300 across
    // and starts at 80.
    for (const auto& zone : kGrid) {
        const double left = zone.column < 0 ? r.left : r.left + zone.column * columnWidth;
        const double right = zone.column < 0 ? r.right : left + columnWidth;
        const double top = r.top + zone.row * rowHeight;
        const CRect rect(left, top, right, top + rowHeight);
        context->drawRect(rect, inside(rect, dragPoint_) ? kDrawFilledAndStroked : kDrawStroked);
        context->drawString(zone.caption, CRect(rect.left, rect.top + 10., rect.right, rect.top + 22.),
                            kCenterText, true);
    }
}

// --- Import panel --------------------------------------------------------------------------------

WTImportPanel::WTImportPanel(const CRect& size, IVellControlListener* listener)
    : CView(size), listener_(listener), target_(makeOwned<ViewDropTarget<WTImportPanel>>(this))
{
    setDropTarget(target_);
}

WTImportPanel::~WTImportPanel()
{
    // Cuts the link to this view for the same reason as in WavetableDropTarget.
    target_->detach();
}

int32_t WTImportPanel::getHoveredCode() const
{
    // The index is checked against the list because zones_ is emptied and refilled with each drag.
    return hoveredZone_ >= 0 && hoveredZone_ < static_cast<int32_t>(zones_.size()) ? zones_[hoveredZone_].code
                                                                                   : -1;
}

DragOperation WTImportPanel::dragEnter(DragEventData data)
{
    // The list stays empty unless exactly one item is dragged, so for other drags no rectangle is
    // ever hovered and the panel refuses them.
    zones_.clear();
    if (itemCount(data) == 1) {
        zones_.assign(std::begin(kPanelZones), std::end(kPanelZones));
        const std::string path = getDropFilePath(data.drag, 0);
        for (const char* extension : {"aif", "aiff", "flac", "ogg", "wav"})
            if (hasFileExtension(path.c_str(), extension)) {
                zones_.insert(zones_.end(), std::begin(kAudioZones), std::end(kAudioZones));
                // One match is enough; going on could append the sound file zones twice.
                break;
            }
    }
    // Finds the rectangle at the entry point at once, so the answer is right before the first
    // move.
    return dragMove(data);
}

DragOperation WTImportPanel::dragMove(DragEventData data)
{
    // The zones are relative to the panel. With the panel at (300, 50), a pointer at (420, 95)
    // becomes (120, 45), which lies in the first zone.
    const CPoint local(data.pos.x - getViewSize().left, data.pos.y - getViewSize().top);
    hoveredZone_ = -1;
    for (size_t i = 0; i < zones_.size(); ++i)
        if (inside(zones_[i].rect, local)) {
            hoveredZone_ = static_cast<int32_t>(i);
            break;
        }
    setDirty();
    return hoveredZone_ < 0 ? DragOperation::None : DragOperation::Copy;
}

void WTImportPanel::dragLeave(DragEventData data)
{
    // Reset before the listener is told, so during onDragLeave no code is hovered any more.
    hoveredZone_ = -1;
    zones_.clear();
    if (listener_)
        listener_->onDragLeave(this, data);
}

bool WTImportPanel::drop(DragEventData data)
{
    bool taken = false;
    // The listener must run before the reset below, since it needs the hovered code to know which
    // method was chosen. A drop outside the rectangles is refused without asking it.
    if (hoveredZone_ >= 0 && listener_)
        taken = listener_->onDrop(this, data);
    hoveredZone_ = -1;
    zones_.clear();
    return taken;
}

void WTImportPanel::draw(CDrawContext* context)
{
    if (auto* bitmap = getDrawBackground())
        bitmap->draw(context, getViewSize());
    if (hoveredZone_ >= 0 && hoveredZone_ < static_cast<int32_t>(zones_.size())) {
        // A copy is shifted to the view's position, leaving the stored rectangle relative for the
        // next hit test.
        CRect zone = zones_[hoveredZone_].rect;
        zone.offset(getViewSize().left, getViewSize().top);
        context->setFillColor(CColor(255, 255, 255, 64));
        context->drawRect(zone, kDrawFilled);
    }
    // Redrawn at every refresh while it is shown.
    setDirty(true);
}
