/*
 * Draws the vertical value scale beside the lanes and turns a Shift-drag on it into a lasso over a
 * band of values. The selected lane and the clip's kind decide the scale, the height decides how
 * many labels fit, and draw spreads the resulting texts evenly from bottom to top. Drawing and
 * mouse handling share textArea_, so every change of size, font or offset must go through
 * updateLayout. A drag runs from press through moves to release, where the lasso is committed.
 */
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace vgui;

AutomationLaneRuler::AutomationLaneRuler(const CRect& size, IVellControlListener* listener) : CView(size)
{
    backgroundColour =
        listener ? listener->getUIColor("AutomationLaneBackground") : CColor(255, 255, 255, 255);
    textColour = listener ? listener->getUIColor("PianoRollTimelineText") : CColor(255, 255, 255, 255);
    updateLayout();
}

AutomationLaneRuler::~AutomationLaneRuler()
{
    if (font_)
        font_->forget();
}

void AutomationLaneRuler::setFont(CFontDesc* font)
{
    // The new font is retained before the old one is released, so setting the same font again
    // can't drop its last reference.
    if (font)
        font->remember();
    if (font_)
        font_->forget();
    font_ = font;
    updateLayout();
}

void AutomationLaneRuler::setRulerOffset(const CPoint& offset)
{
    rulerOffset_ = offset;
    updateLayout();
}

double AutomationLaneRuler::fontSize() const
{
    // Without a font the size is 0, which keeps the layout valid: the bottom inset then shrinks to
    // 1.
    return font_ ? font_->getSize() : 0.0;
}

void AutomationLaneRuler::setViewSize(const CRect& rect, bool invalid)
{
    // The base class must store the new rectangle first, because updateLayout reads it back
    // through getViewSize.
    CView::setViewSize(rect, invalid);
    updateLayout();
}

void AutomationLaneRuler::updateLayout()
{
    const CRect& view = getViewSize();
    const double s = fontSize();
    const double left = view.left + rulerOffset_.x;
    const double right = view.right - 3.0;
    const double top = view.top + rulerOffset_.y;
    // Labels are centred on their ticks, so half a text height is kept free below the lowest one.
    // A font size of 10 puts the area's bottom 6 above the view's.
    const double bottom = view.bottom - s / 2.0 - 1.0;
    // Sorting the edges keeps width and height from going negative when the view is smaller than
    // its insets.
    textArea_ =
        CRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
    setDirty();
}

bool AutomationLaneRuler::isAttributeLaneSelected() const
{
    const auto* lane = controller_ ? controller_->getSelectedLane() : nullptr;
    return lane && lane->kind == ControllerClipBase::LaneKind::Attribute;
}

AutomationLaneRuler::Scale AutomationLaneRuler::currentScale() const
{
    using Kind = ControllerClipBase::LaneKind;
    // Each scale holds the lowest value, the highest value, the label limit passed to labelCount
    // and, where needed, a special way of writing the numbers. Without a selected lane the default
    // scale is returned.
    const auto* lane = controller_ ? controller_->getSelectedLane() : nullptr;
    if (!lane)
        return {};
    const bool arp = clip_ && clip_->kindName() == ControllerArpClip::kKindName;
    auto bipolar = [this](int32_t id) { return clip_ && clip_->isBipolarLane(id); };
    switch (lane->kind) {
    case Kind::Attribute:
        switch (std::clamp(lane->index, 0, 7)) {
        case 0:
            // Arpeggiator patterns read velocity as 0..200 and attribute 3 as 0..4, where other
            // clips use 0..127 and -8..8.
            return arp ? Scale{0.0, 200.0, 11} : Scale{0.0, 127.0, 17, Scale::kMidiVelocity};
        case 3:
            return arp ? Scale{0.0, 4.0, 5} : Scale{-8.0, 8.0, 17};
        case 5:
            return {-24.0, 24.0, 13};
        case 7:
            return {0.0, 127.0, 17};
        default:
            return {0.0, 100.0, 11};
        }
    case Kind::Automation:
        if (lane->index >= 0 && lane->index <= 128)
            return bipolar(lane->index) ? Scale{-64.0, 63.0, 17} : Scale{0.0, 127.0, 17};
        if (lane->index == 129)
            return {-8192.0, 8191.0, 17, Scale::kPitchBend};
        if (lane->index >= 130 && lane->index <= 137)
            return bipolar(lane->index) ? Scale{-50.0, 50.0, 11} : Scale{0.0, 100.0, 11};
        if (lane->index == 138)
            return {-24.0, 24.0, 13};
        if (lane->index == 139 || lane->index == 140)
            return {0.0, 0.0, 0};
        return {};
    case Kind::Expression:
        // Expression 3 runs from 0 to 100 unless the preference makes it bidirectional; then it
        // shares the -100..100 scale below. Expression 0 has that range too, but its labels are
        // written in decibels.
        if (lane->index == 4 ||
            (lane->index == 3 && !Prefs::instance().getBool(Prefs::Bool::ExprYActsBiDirectional)))
            return {0.0, 100.0, 11};
        return {-100.0, 100.0, 11, lane->index == 0 ? Scale::kDecibels : Scale::kPlain};
    default:
        return {};
    }
}

int32_t AutomationLaneRuler::labelCount(double height, int32_t maxLabels)
{
    // Written as a negated comparison so that a height that is not a number also gives no labels.
    if (!(height > 0.0))
        return 0;
    int32_t c = std::min(maxLabels, int32_t(std::ceil(height / 24.0)));
    // Reducing the count to 8, 4 or 2 and then adding one gives evenly halved intervals with a
    // label in the middle. A height of 100 gives 5, reduced to 4, so 5 labels; a height of 30
    // gives 2 and stays at 2, being under 48.
    for (const int32_t bit : {8, 4, 2})
        if (c & bit) {
            c = bit;
            break;
        }
    if (c < 2)
        return 0;
    return height >= 48.0 ? c + 1 : c;
}

std::vector<std::string> AutomationLaneRuler::labelTexts() const
{
    const Scale scale = currentScale();
    const int32_t c = labelCount(textArea_.getHeight(), scale.maxLabels);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < c; ++i) {
        // The division is sound because labelCount returns either 0 or at least 2, so c - 1 is
        // never 0 inside the loop.
        const double value = std::round(scale.min + i * (scale.max - scale.min) / (c - 1));
        switch (scale.kind) {
        case Scale::kPitchBend:
            // The halves use different spans, so that the centre reads 0 and the top 8191: five
            // labels give -8192, -4096, 0, +4095, +8191. With two labels, i = 1 is not above c /
            // 2, and without the extra test the top would read 0.
            if (i > c / 2.0 || (c == 2 && i == 1))
                texts.push_back("+" + std::to_string(int32_t(
                                          std::min(std::round(i * 16383.0 / (c - 1) - 8192.0), 8191.0))));
            else
                texts.push_back(
                    std::to_string(int32_t(std::min(std::round(i * 16384.0 / (c - 1) - 8192.0), 0.0))));
            break;
        case Scale::kDecibels: {
            // Maps -100..100 to a gain position of 0..1, squared so that the middle is 0 dB: 0
            // gives a = 0.5 and "0", 100 gives "+12", -50 gives "-12". At -100 the logarithm of
            // zero prints as "-inf".
            const double a = std::min(value, 100.0) * 0.005 + 0.5;
            const double db = 20.0 * std::log10(4.0 * a * a);
            std::ostringstream text;
            text.setf(std::ios::fixed);
            text.precision(0);
            if (db > 0.0)
                text << '+';
            text << db;
            texts.push_back(text.str());
            break;
        }
        case Scale::kMidiVelocity:
            // The lowest velocity label is 1 instead of 0; the others are written as plain
            // numbers, so five labels read 1, 32, 64, 95, 127.
            if (i == 0) {
                texts.emplace_back("1");
                break;
            }
            [[fallthrough]];
        default:
            texts.push_back(std::to_string(int32_t(std::min(value, scale.max))));
            break;
        }
    }
    return texts;
}

void AutomationLaneRuler::draw(CDrawContext* context)
{
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineStyle(kLineSolid);
    context->setLineWidth(1.0);
    context->setFillColor(backgroundColour);
    context->setFrameColor(backgroundColour);
    context->drawRect(getViewSize(), kDrawFilledAndStroked);
    if (font_)
        context->setFont(font_);
    context->setFontColor(textColour);
    context->setFrameColor(textColour);
    const auto texts = labelTexts();
    // Fewer than two labels leave only the background, and stopping here also keeps the spacing
    // below from dividing by zero.
    if (texts.size() < 2) {
        setDirty(false);
        return;
    }
    const CRect& area = textArea_;
    context->setLineWidth(2.0);
    context->drawLine(CPoint(area.right, area.top - 0.5), CPoint(area.right, area.bottom + 0.5));
    context->setLineWidth(1.0);
    const double s = fontSize();
    const double spacing = area.getHeight() / double(texts.size() - 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Label 0 is the lowest value, so positions count upwards from the bottom. The box is one
        // text height tall and centred on its tick.
        const double bottom = area.bottom + s / 2.0 - double(i) * spacing;
        const CRect box(area.left, bottom - s, area.right - 4.0, bottom);
        context->drawString(texts[i], box, kRightText, true);
        const double middle = std::clamp(box.top + s / 2.0, area.top, area.bottom);
        context->drawLine(CPoint(area.right - 3.0, middle), CPoint(area.right, middle));
        // A shorter tick marks the midpoint to the next label up; the top label has none above it.
        if (i + 1 < texts.size()) {
            const double minor = std::clamp(middle - spacing / 2.0, area.top, area.bottom);
            context->drawLine(CPoint(area.right - 2.0, minor), CPoint(area.right, minor));
        }
    }
    setDirty(false);
}

void AutomationLaneRuler::onMouseDownEvent(MouseDownEvent& event)
{
    if (!controller_ || !event.modifiers.is(ModifierKey::Shift))
        return;
    controller_->clearSelection();
    const auto* lane = controller_->getSelectedLane();
    if (lane && lane->kind == ControllerClipBase::LaneKind::Automation && clip_) {
        // Lassoed points of another lane are dropped before this lane becomes the selected one, so
        // they don't carry over into the new lasso.
        if (auto* lasso = controller_->getLassoSelection();
            lasso && clip_->selectedAutomationLane != lane->index)
            lasso->automationPoints.clear();
        clip_->selectAutomationLane(lane->index);
    }
    dragging_ = true;
    dragStart_ = event.mousePosition;
    // A made-up move at the press position applies a lasso of zero height at once, without waiting
    // for the mouse to move. dragging_ must already be set, or the handler would return.
    MouseMoveEvent move;
    move.mousePosition = event.mousePosition;
    move.buttonState = event.buttonState;
    move.modifiers = event.modifiers;
    onMouseMoveEvent(move);
    event.consumed = true;
}

void AutomationLaneRuler::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!dragging_)
        return;
    const double h = textArea_.getHeight();
    const double y = std::clamp(event.mousePosition.y, textArea_.top, textArea_.bottom);
    const double hi = std::max(y, dragStart_.y);
    const double lo = std::min(y, dragStart_.y);
    // Both values are fractions of the area, measured from its bottom. In an area from 0 to 100, a
    // drag from 20 to 70 gives 0.3 and 0.5, the band from 30 % to 80 %. The lasso takes the full
    // width, 0 to 1.
    const double bottomFraction = h > 0.0 ? std::clamp((textArea_.bottom - hi) / h, 0.0, 1.0) : 0.0;
    const double heightFraction = h > 0.0 ? std::clamp((hi - lo) / h, 0.0, 1.0) : 0.0;
    if (controller_) {
        if (clip_)
            clip_->clearTimeSelection();
        controller_->lassoLanes(0.0, 1.0, bottomFraction, heightFraction);
    }
    event.consumed = true;
}

void AutomationLaneRuler::onMouseUpEvent(MouseUpEvent& event)
{
    if (!dragging_)
        return;
    dragging_ = false;
    if (controller_) {
        controller_->commitLassoSelection();
        // Attribute values belong to notes, so the lasso has selected notes here. The time
        // selection is set to follow them and their range marked stale before listeners are told
        // of the change.
        if (isAttributeLaneSelected() && clip_) {
            clip_->timeSelectionFollowsNotes = true;
            clip_->selectedNotesRangeDirty = true;
            clip_->changed(ControllerClipBase::kSelectedNotesEdited);
        }
    }
    dragStart_ = CPoint(-1.0, -1.0);
    event.consumed = true;
}
