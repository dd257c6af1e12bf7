// The wavetable editor's thumbnail strip: one thumbnail per shown table, the marks, the
// reordering by dragging with its undo step, and the keys on the strip.
#include "source/GUI/WTEditor/WTEditorController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Osc/WaveformThumb.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/CScrollThumbContainer.h"
#include "source/GUI/Views/FileDropTarget.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/WTEditor/ProcessMenus.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// A thumbnail's place in the strip, from its position (one every 50 pixels).
int32_t thumbPosition(const WaveformThumb& thumb)
{
    // Rounding absorbs small offsets in the view's left edge: a left edge of 150 gives position 3.
    // This is a place among the thumbnails, which differs from the table number once tables are
    // left out of the strip.
    return int32_t(std::lround(thumb.getViewSize().left / WTEditorController::kThumbWidth));
}

}  // namespace

std::array<uint8_t, WTEditorController::kMaxTables> WTEditorController::selection() const
{
    // Without a strip the result is all zeros, the same as nothing marked. The bytes follow
    // thumbnail positions, not table numbers.
    std::array<uint8_t, kMaxTables> bytes{};
    if (thumbStrip_)
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = thumbStrip_->thumbMarks[i] ? 1 : 0;
    return bytes;
}

std::vector<WaveformThumb*> WTEditorController::thumbnails() const
{
    std::vector<WaveformThumb*> found;
    if (!thumbStrip_ || !thumbStrip_->getScrollContainer())
        return found;
    // The cast drops the add button, which sits in the same container as the thumbnails.
    thumbStrip_->getScrollContainer()->forEachChild([&found](CView* view) {
        if (auto* thumb = dynamic_cast<WaveformThumb*>(view))
            found.push_back(thumb);
    });
    return found;
}

// --- Thumbnail strip ----------------------------------------------------------------------------

void WTEditorController::fillThumbnail(WaveformThumb& thumb, const float* frame) const
{
    // Picks 88 of the frame's 2048 samples without interpolating. The step is about 23.27, so
    // point 1 reads sample 23 and point 87 reads sample 2024, inside the frame.
    thumb.samples.resize(kThumbPoints);
    for (int32_t j = 0; j < kThumbPoints; ++j)
        thumb.samples[size_t(j)] = frame[size_t(std::floor(double(kFrameSize) / kThumbPoints * j))];
    thumb.invalid();
}

// Requires a strip, which stripTick checks first. Tables flagged by interpolatedMarks get no
// thumbnail, so positions and table numbers part from the first such table on.
void WTEditorController::rebuildThumbnails(const WTOscState& table, int32_t tableCount)
{
    // Remembering the count keeps the following ticks on the cheap refresh until the count changes
    // or reorder handling resets it to -1.
    shownTableCount_ = tableCount;
    // The marks refer to the old layout and would point at other tables after the rebuild.
    thumbStrip_->slotMarks.fill(false);
    thumbStrip_->thumbMarks.fill(false);
    thumbStrip_->removeAll();
    thumbStrip_->setCurrentFrame(-1);
    // 12800 pixels is room for 256 thumbnails of 50. The real width is set once the number of
    // thumbnails is known.
    thumbStrip_->setContainerSize(CRect(0., 0., 12800., kThumbHeight));
    if (auto* position = dynamic_cast<BitmapTextParamDisp*>(findControlEntry(tablePosId(focusOsc_))))
        position->setStepRange(tableCount - 1);
    const auto hidden = table.table().interpolatedMarks();
    int32_t added = 0;
    for (int32_t l = 0; l < tableCount; ++l) {
        // One bit per table in 64-bit words: table 70 is bit 6 of word 1.
        if ((hidden[size_t(l / 64)] >> (l % 64)) & 1u)
            continue;
        // Placed by the number added so far, so the strip has no gaps. With table 1 left out,
        // table 2 stands at x = 50, position 1.
        const double x = added * kThumbWidth;
        auto* thumb =
            new WaveformThumb(CRect(x, 0., x + kThumbWidth, kThumbHeight), this, idOf(kUIParamWTThumbs));
        thumb->frameIndex = l;
        if (thumbStrip_->getFont())
            thumb->font = shared(thumbStrip_->getFont());
        fillThumbnail(*thumb, table.table().frame(l));
        thumb->current = l == currentTable_;
        // The strip takes a position here, not a table number. If the current table has no
        // thumbnail, the -1 set above stays.
        if (thumb->current)
            thumbStrip_->setCurrentFrame(added);
        thumb->setDropTarget(makeOwned<FileDropTarget>(thumb, this));
        thumbStrip_->addView(thumb);
        ++added;
    }
    // At 256 tables no more can be added, so both the button and its slot at the end disappear.
    const bool roomLeft = tableCount < kMaxTables;
    if (CBitmap* bitmap = thumbStrip_->getAddButtonBitmap(); roomLeft && bitmap) {
        const double x = added * kThumbWidth + 4.;
        const CRect size(x, 4., x + bitmap->getWidth(), 4. + bitmap->getHeight() / 3.);
        auto* add = new CHoverKickButton(size, this, idOf(kUIParamIncOrDecTables));
        add->setBackground(bitmap);
        thumbStrip_->addView(add);
    }
    thumbStrip_->setContainerSize(
        CRect(0., 0., (added + (roomLeft ? 1 : 0)) * double(kThumbWidth), kThumbHeight));
    // Scales the current table's number onto the thumbnails present. With 5 tables, 3 thumbnails
    // and table 4 current, x is 2 * 4 / 4 * 50 = 100, the last thumbnail. A single table is taken
    // apart because the divisor would be zero.
    const double x = tableCount == 1
                         ? 0.
                         : (added - 1) * double(std::max(currentTable_, 0)) / (tableCount - 1) * kThumbWidth;
    thumbStrip_->makeRectVisible(CRect(x, 0., x + kThumbWidth, kThumbHeight));
    thumbStrip_->setFrameCount(tableCount);
    thumbStrip_->invalid();
}

void WTEditorController::refreshCurrentThumbnail(const WTOscState& table)
{
    // Runs on ticks without a rebuild, so edits to the current table show up. The check against
    // frameCount keeps a thumbnail from reading a frame the table set no longer has.
    for (WaveformThumb* thumb : thumbnails())
        if (thumb->frameIndex == currentTable_ && thumb->frameIndex < table.frameCount())
            fillThumbnail(*thumb, table.table().frame(thumb->frameIndex));
}

void WTEditorController::setCurrentThumbnail(int32_t table)
{
    if (!thumbStrip_)
        return;
    for (WaveformThumb* thumb : thumbnails()) {
        const bool current = thumb->frameIndex == table;
        // Thumbnails are matched by table number, but the strip is told the position.
        if (current)
            thumbStrip_->setCurrentFrame(thumbPosition(*thumb));
        // Repaints just the thumbnails whose state changed, since this runs on each tick.
        if (thumb->current != current) {
            thumb->current = current;
            thumb->invalid();
        }
    }
}

void WTEditorController::clearMarks()
{
    if (!thumbStrip_)
        return;
    // slotMarks is indexed by table number and thumbMarks by thumbnail position; the two are
    // cleared together to stay in step.
    thumbStrip_->slotMarks.fill(false);
    thumbStrip_->thumbMarks.fill(false);
    thumbStrip_->updateThumbMarks();
}

// Marks the tables from the current one to the clicked one, both included, and keeps earlier
// marks. With table 3 current, a click on 6 marks 3, 4, 5 and 6.
void WTEditorController::markRange(int32_t table)
{
    if (!thumbStrip_ || table == currentTable_)
        return;
    const int32_t first = std::clamp(std::min(table, currentTable_), 0, kMaxTables - 1);
    const int32_t last = std::clamp(std::max(table, currentTable_), 0, kMaxTables - 1);
    for (int32_t i = first; i <= last; ++i)
        thumbStrip_->slotMarks[size_t(i)] = true;
    const WTOscState* state = focusedTable();
    const auto hidden = state ? state->table().interpolatedMarks() : std::array<uint64_t, 4>{};
    if (std::any_of(hidden.begin(), hidden.end(), [](uint64_t word) { return word != 0; })) {
        // Positions and table numbers differ here, so each thumbnail looks up its own table's
        // mark. With table 1 left out, position 1 takes the mark of table 2.
        for (WaveformThumb* thumb : thumbnails()) {
            const int32_t position = thumbPosition(*thumb);
            if (position >= 0 && position < kMaxTables && thumb->frameIndex >= 0 &&
                thumb->frameIndex < kMaxTables)
                thumbStrip_->thumbMarks[size_t(position)] = thumbStrip_->slotMarks[size_t(thumb->frameIndex)];
        }
    } else {
        // With no table left out, position equals table number and the marks copy straight over.
        thumbStrip_->thumbMarks = thumbStrip_->slotMarks;
    }
    thumbStrip_->updateThumbMarks();
}

void WTEditorController::reorder(int32_t source, int32_t destination)
{
    if (!sender_ || !undo_ || focusOsc_ < 0)
        return;
    // Local copies let the undo steps capture values instead of this page. They keep acting on the
    // oscillator that had the focus at the time, whatever is focused later.
    const DSPMessageSender* sender = sender_;
    const int32_t osc = focusOsc_;
    auto perform = [sender, osc, source, destination] {
        sender->sendProcessWTReorderTables(osc, source, destination);
    };
    {
        UndoManager::BusyScope busy(*undo_);
        perform();
    }
    // Undo swaps the two ends: a table moved from 2 to 4 is moved from 4 back to 2.
    undo_->addLambdaAction(std::move(perform), [sender, osc, source, destination] {
        sender->sendProcessWTReorderTables(osc, destination, source);
    });
}

// The thumbnail reports the kind of gesture through its control value, and the strip's insertion
// index carries the drop place from one drag message to the release.
void WTEditorController::thumbnailGesture(WaveformThumb& thumb)
{
    const int32_t table = thumb.frameIndex;
    const int32_t position = thumbPosition(thumb);
    const float gesture = thumb.getValue();
    if (gesture == WaveformThumb::kDragInside) {
        clearMarks();
        // One host gesture.
        const double count = std::max(shownTableCount_ - 1, 1);
        const vst3::ParamID id = tablePosId(focusOsc_);
        controller_->beginEdit(id);
        // Table 3 of 8 becomes 3 / 7. The divisor is at least 1, which covers a single table and
        // the count of -1 after a reorder.
        NorvaSubController::setParamNormalized(int32_t(id), std::clamp(table / count, 0., 1.));
        controller_->endEdit(id);
    } else if (gesture == WaveformThumb::kShiftClick) {
        markRange(table);
    } else if (gesture == WaveformThumb::kDraggedOutside) {
        clearMarks();
        // Rounds the drag distance to whole thumbnails: 120 pixels from position 3 is 2.4, so the
        // mark is 5.
        int32_t mark = position + int32_t(std::floor(thumb.dragOffsetX * 0.02 + 0.5));
        // The gaps on either side of the dragged thumbnail would leave the order as it is, so they
        // show no mark.
        if (mark == position || mark == position + 1)
            mark = -1;
        if (thumbStrip_)
            thumbStrip_->setInsertionIndex(mark);
    } else if (gesture == WaveformThumb::kReleased && thumbStrip_) {
        const int32_t mark = thumbStrip_->getInsertionIndex();
        if (mark >= 0 && position >= 0) {
            // The mark counts gaps with the dragged table still in place. Taking it out shifts
            // later places down by one: from position 1 to gap 4 the destination is 3, from 5 to
            // gap 2 it is 2.
            reorder(position, position < mark ? mark - 1 : mark);
            thumbStrip_->setInsertionIndex(-1);
            // A reorder leaves the count unchanged, so the next tick would not rebuild the strip
            // without this.
            shownTableCount_ = -1;
        }
    }
    if (thumbStrip_)
        thumbStrip_->invalid();
}

void WTEditorController::viewOnEvent(CView* view, Event& event)
{
    if (!thumbStrip_ || view != thumbStrip_)
        return;
    if (event.type == EventType::MouseDown) {
        // The strip needs the focus for the key handling below. The event is not consumed here.
        if (CFrame* frame = thumbStrip_->getFrame())
            frame->setFocusView(thumbStrip_);
        return;
    }
    if (event.type != EventType::KeyDown || !Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts))
        return;
    auto& key = static_cast<KeyboardEvent&>(event);
    const int32_t count = shownTableCount_;
    if (key.virt == VirtualKey::Back || key.virt == VirtualKey::Delete) {
        // The last remaining table is not removed. Until the tick after a reorder the count is -1,
        // and the key is consumed without effect.
        if (count >= 2) {
            const auto marks = selection();
            const bool marked =
                std::any_of(marks.begin(), marks.end(), [](uint8_t mark) { return mark != 0; });
            sendEdit(marked ? kActionRemoveMarked : kActionRemoveCurrent, 0.f, marked);
        }
        key.consumed = true;
    } else if (key.virt == VirtualKey::Left || key.virt == VirtualKey::Right) {
        const int32_t current = thumbStrip_->getCurrentFrame();
        if (current >= 0 && current <= count - 1) {
            // Steps by position, so tables without a thumbnail are passed over. At either end no
            // thumbnail matches and nothing happens.
            const int32_t next = current + (key.virt == VirtualKey::Left ? -1 : 1);
            for (WaveformThumb* thumb : thumbnails())
                if (thumbPosition(*thumb) == next) {
                    // Replays the selecting gesture through the thumbnail's own control, so keys
                    // and mouse share one path.
                    thumb->setValue(WaveformThumb::kDragInside);
                    thumb->valueChanged();
                    break;
                }
        }
        key.consumed = true;
    }
}

bool WTEditorController::verifyStripView(CView* view)
{
    // False tells the caller that the view is not the strip.
    if (!registerView(view, thumbStrip_))
        return false;
    if (const UIDescription* description = getDescription())
        if (CBitmap* background = description->getBitmap("panel_osc_wavetable_editor_thumbnail"))
            thumbStrip_->setBackground(background);
    thumbStrip_->setColourSource(this);
    thumbStrip_->registerViewEventListener(this);
    return true;
}

void WTEditorController::stripViewWillDelete(CView* view)
{
    // Undoes the registration made in verifyStripView before the view goes.
    if (thumbStrip_ && view == thumbStrip_)
        thumbStrip_->unregisterViewEventListener(this);
}

void WTEditorController::stripTick(const WTOscState& table, int32_t tableCount, int32_t current)
{
    if (!thumbStrip_)
        return;
    // A full rebuild drops the marks and scrolls, so it is kept for a changed count.
    if (tableCount != shownTableCount_)
        rebuildThumbnails(table, tableCount);
    else
        refreshCurrentThumbnail(table);
    // Comes after a rebuild because it works on the thumbnails now in the strip.
    setCurrentThumbnail(current);
    if (thumbStrip_->getInsertionIndex() >= 0)
        thumbStrip_->invalid();
}

int32_t WTEditorController::currentThumbnailPosition() const
{
    return thumbStrip_ ? thumbStrip_->getCurrentFrame() : -1;
}
