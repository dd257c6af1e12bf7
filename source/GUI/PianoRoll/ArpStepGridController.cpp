/*
 * Drives the arpeggiator's step grid: edits steps, maps grid rows to step values and feeds the
 * grid the held notes and the values the pattern plays with. Held notes arrive through notify(),
 * or from the context once the grid view is bound. Parameter changes mark what has to be redrawn,
 * while animate() copies the effective values into the grid. Row edits go through visibleRows_, an
 * ascending list whose first two entries are the strum and accent rows, so positions 0 and 1 are
 * special and ordinary steps start at 2. updateVisibleRows() must have filled that list before
 * rows are moved or scrolled to.
 */
#include "source/GUI/PianoRoll/ArpStepGridController.h"

#include "sdk/vst3/parameter.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/PianoRoll/ArpStepGrid.h"
#include "source/GUI/Views/FileDropTarget.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/Controller/NorvaController.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// The arpeggiator module's parameters that shift the pattern's own values.
constexpr int32_t kArpOffsetModifier = 4;
constexpr int32_t kArpGateModifier = 6;
constexpr int32_t kArpWrapTransposeModifier = 12;
constexpr int32_t kArpWrapRangeModifier = 13;
constexpr int32_t kArpPhantomNoteModifier = 14;

}  // namespace

ArpNoteGridController::ArpNoteGridController(IController* parent, INorvaController* controller,
                                             const UIDescription* description, IRunLoopService* runLoop)
    : PianoRollControllerBase(parent, controller, description, runLoop, arpConfig(controller))
{
    startListening();
    // The wrap transpose, wrap range and phantom note aren't registered here; animate() picks them
    // up by comparing values. Parameters the controller doesn't have are skipped.
    for (int32_t slot = 0; slot < PianoRollConfig::kNumClips; ++slot)
        for (const int32_t index :
             {kOffsetIndex, kGateIndex, kRangeWrapModeIndex, kPlaybackModeIndex, kPlaybackModeTimeIndex})
            if (controller_ && controller_->getParameterObject(slotParamId(slot, index)))
                listenForParamChanges(nullptr, slotParamId(slot, index), true);
    // A virtual call made while the base class is being constructed can't reach this override, so
    // the row list is filled here.
    updateVisibleRows();
}

ArpNoteGrid* ArpNoteGridController::arpGrid() const
{
    return dynamic_cast<ArpNoteGrid*>(grid_);
}

ControllerArpClip* ArpNoteGridController::currentArpClip()
{
    return dynamic_cast<ControllerArpClip*>(getCurrentClip());
}

// --- steps ---------------------------------------------------------------------------------------

int32_t ArpNoteGridController::addNote(int32_t row, double time, double length, int32_t editOperation,
                                       int32_t strumType)
{
    // A strum step takes the remembered value whatever strumType the caller passed; steps on other
    // rows keep the argument.
    if (row == ControllerArpClip::kStrumRow)
        strumType = specialStepValue_;
    return NoteGridController::addNote(row, time, length, editOperation, strumType);
}

void ArpNoteGridController::setSpecialStepValue(int32_t value)
{
    if (auto* clip = currentArpClip()) {
        // Works on a copy, so a change to the selection during the calls can't upset the loop.
        const auto selected = clip->selectedNotes;
        for (const auto& note : selected)
            if (note->noteNum == ControllerArpClip::kStrumRow)
                clip->setSpecialStepValue(note->noteIndex, value);
    }
    // Stored even when there is no clip or no selected strum step, because addNote() gives it to
    // the next strum step drawn.
    specialStepValue_ = value;
}

// Moves the selection in time first and then by rows. deltaRows is added to the rows recorded at
// the start, not to the current ones, so it is the total distance of the drag and repeated calls
// don't add up. The octave argument is ignored.
void ArpNoteGridController::moveSelectedNotes(double deltaTime, int32_t deltaRows, int32_t,
                                              const NoteRef& anchor)
{
    auto* clip = getCurrentClip();
    if (!clip || !std::isfinite(deltaTime))
        return;
    restoreTrimmedLengths(*clip);
    const auto selected = clip->selectedNotes;
    const size_t count = moveSelectedNotesInTime(*clip, selected, deltaTime, anchor);
    const int32_t size = int32_t(visibleRows_.size());
    // With no note moved or no rows to move over there is nothing left to do, but the edit still
    // has to be finished.
    if (count == 0 || size == 0) {
        finishNoteEdit(*clip);
        return;
    }
    // Dragging by a strum or accent step moves the selection in time only.
    if (anchor && anchor->noteNum < ArpNoteGrid::kLowestStepRow) {
        deltaRows = 0;
    } else {
        // The ordinary steps stop just above the special rows and below the top row.
        int32_t lowest = size;
        // Stays -1 when no selected note started above position 1, which turns the row move off
        // below.
        int32_t highest = -1;
        for (size_t i = 0; i < count; ++i)
            if (records_.rowsAtStart[i] > 1) {
                lowest = std::min(lowest, records_.rowsAtStart[i]);
                highest = std::max(highest, records_.rowsAtStart[i]);
            }
        // The whole group is limited by its outermost steps, so its shape is kept. With 50 rows
        // and steps starting at positions 5 and 45, a delta of -10 becomes -3 and the lowest lands
        // on position 2; a delta of 10 becomes 4 and the highest lands on position 49.
        if (highest < 0)
            deltaRows = 0;
        else if (deltaRows + lowest <= 1)
            deltaRows = 2 - lowest;
        else if (deltaRows + highest >= size)
            deltaRows = size - highest - 1;
    }
    for (size_t i = 0; i < count; ++i) {
        MidiNote& note = *selected[i];
        // Strum and accent steps in the selection never change row, even when the anchor is an
        // ordinary step.
        if (note.noteNum < ArpNoteGrid::kLowestStepRow || records_.rowsAtStart[i] < 0)
            continue;
        const int32_t c = std::clamp(records_.rowsAtStart[i] + deltaRows, 0, size - 1);
        int32_t target = visibleRows_[size_t(c)];
        // A target of -26 or -25 becomes -24, so an ordinary step can't turn into a strum or
        // accent step.
        if (target < ArpNoteGrid::kLowestStepRow + 1)
            target = ArpNoteGrid::kLowestStepRow;
        if (target == note.noteNum)
            continue;
        clip->moveNote(note.noteIndex, note.timeStamp, target);
        // Only the anchor scrolls the view. With offset 10 and height 20, position 30 scrolls to
        // 11 and position 11 scrolls to 9; the two rows kept free at the bottom are where the
        // special rows are pinned.
        if (selected[i] == anchor) {
            if (c >= clip->gridYOffset + clip->gridHeight)
                setGridYOffsetOf(*clip, c - clip->gridHeight + 1);
            else if (c < clip->gridYOffset + 2)
                setGridYOffsetOf(*clip, c - 2);
        }
    }
    finishNoteEdit(*clip);
}

// --- rows ----------------------------------------------------------------------------------------

void ArpNoteGridController::updateVisibleRows()
{
    // The special rows are present in both fold modes. Being the lowest numbers, they also stay
    // first after the sort.
    visibleRows_ = {ControllerArpClip::kStrumRow, ArpNoteGrid::kAccentRow};
    auto* clip = getCurrentClip();
    if (clip && clip->noteFoldMode != ControllerClipBase::NoteFoldMode::Off) {
        for (const auto& note : clip->noteList())
            if (std::find(visibleRows_.begin(), visibleRows_.end(), note->noteNum) == visibleRows_.end())
                visibleRows_.push_back(note->noteNum);
        std::sort(visibleRows_.begin(), visibleRows_.end());
    }
    // Covers the unfolded view as well as a folded clip holding no ordinary step, which would
    // otherwise leave nowhere to draw one. Folded steps at -26, 3, 7 and 3 give -26, -25, 3, 7 and
    // skip this.
    if (visibleRows_.size() <= 2)
        for (int32_t row = ArpNoteGrid::kLowestStepRow; row <= config().maxRow; ++row)
            visibleRows_.push_back(row);
}

void ArpNoteGridController::scrollToPitchValue(const NoteRef& note, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || !note)
        return;
    // A value of 0.5 is the centre of the note's own row and the full 0..1 range spans 240 rows.
    // From row position 20, a value of 0.55 gives 20.5 + 12 = 32.5, which is then held within the
    // visible rows.
    const double p = std::clamp(rowPositionOf(note->noteNum) + 0.5 + (value - 0.5) * 240.0, 0.0,
                                double(visibleRows_.size()));
    if (p >= clip->gridYOffset + clip->gridHeight)
        setGridYOffsetOf(*clip, p - clip->gridHeight);
    else if (p < clip->gridYOffset + 2.0)
        setGridYOffsetOf(*clip, p - 2.0);
}

void ArpNoteGridController::fitVertically(ControllerClipBase& clip)
{
    // Both start one below the lowest step row as a mark for "no step found"; the first ordinary
    // step replaces lo instead of being compared with it.
    int32_t lo = ArpNoteGrid::kLowestStepRow - 1;
    int32_t hi = lo;
    for (const auto& note : clip.noteList())
        if (note->noteNum >= ArpNoteGrid::kLowestStepRow) {
            lo = lo < ArpNoteGrid::kLowestStepRow ? note->noteNum : std::min(lo, note->noteNum);
            hi = std::max(hi, note->noteNum);
        }
    // A clip with only strum and accent steps, or none, keeps its current vertical view.
    if (hi < ArpNoteGrid::kLowestStepRow)
        return;
    const double a = rowPositionOf(lo);
    const double b = rowPositionOf(hi);
    // Row positions 14 and 26 give a start of 11.5 and a height of 16. A single step at 14 gets
    // the minimum span of 2, so a height of 6.
    fitRows(clip, std::max(std::min(a, b) - 2.0 - 0.5, 0.0), std::max(std::fabs(b - a), 2.0) + 4.0);
}

void ArpNoteGridController::refreshPlaybackMarkers()
{
    const int32_t slot = getCurrentSlot();
    refreshRandomStepMarkers(slotParamId(slot, kPlaybackModeIndex),
                             slotParamId(slot, kPlaybackModeTimeIndex));
}

// --- the grid's held notes and values ------------------------------------------------------------

void ArpNoteGridController::showHeldNotes(const std::array<int32_t, 32>& notes)
{
    auto* grid = arpGrid();
    if (!grid)
        return;
    grid->heldNotes.clear();
    // Entries outside 0..127 mark unused places and are dropped; the others keep their order.
    for (const int32_t note : notes)
        if (note >= 0 && note <= 127)
            grid->heldNotes.push_back(note);
    // Has to follow the refill, since the highlighted rows are derived from heldNotes.
    grid->updateHighlightedRows();
    grid->markGridDirty();
    grid->invalid();
}

CView* ArpNoteGridController::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    const bool wasBound = grid_ != nullptr;
    CView* result = NoteGridController::verifyView(view, attributes, description);
    // True only for the call in which the base class has just taken this view as its grid, so the
    // setup below runs once per binding.
    if (!wasBound && grid_ && view == static_cast<CView*>(grid_)) {
        grid_->setDropTarget(makeOwned<FileDropTarget>(grid_, this, std::vector<std::string>{"VellArp"}));
        // Reports that came before the grid existed were dropped by showHeldNotes(), so the notes
        // kept in the context are shown now.
        if (context_)
            showHeldNotes(context_->arpHeldNotes);
        refreshPlaybackMarkers();
        animate();
    }
    return result;
}

bool ArpNoteGridController::onDrop(CView* view, DragEventData data)
{
    return dropOnGrid(view, data, [this](const std::vector<std::string>& paths, int32_t slot) {
        return norvaController()->arpClipBank().loadDroppedFiles(paths, slot, *undo_, *controller_);
    });
}

void ArpNoteGridController::notify(const VstMessage& message)
{
    ControllerContext::ArpHeldNotes notes;
    if (message.isID("Arp") && message.readRecord("ArpNotes", notes))
        showHeldNotes(notes);
    NoteGridController::notify(message);
}

void ArpNoteGridController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // Slots lie 1000 ids apart, so a parameter of another slot falls outside 0..40. With slot 2
    // shown, id 113002020 gives index 20. Each path below still calls the base class once.
    const int32_t index = tag - int32_t(slotParamId(getCurrentSlot(), 0));
    auto* grid = arpGrid();
    if (grid && index >= 0 && index < kNumSlotParams) {
        switch (index) {
        case kOffsetIndex:
            // The offset changes how rows are tinted and labelled, so the grid has to be marked
            // dirty as well as redrawn. The new value itself reaches the grid in animate().
            grid->markGridDirty();
            grid->invalid();
            NoteGridController::onParameterChanged(tag, normalized, parameter);
            return;
        case kRangeWrapModeIndex:
            grid->updateHighlightedRows();
            NoteGridController::onParameterChanged(tag, normalized, parameter);
            return;
        case kGateIndex:
        case kWrapTransposeIndex:
        case kWrapRangeIndex:
        case kWrapPhantomNoteIndex:
            grid->invalid();
            break;
        case kPlaybackModeIndex:
        case kPlaybackModeTimeIndex:
            refreshPlaybackMarkers();
            break;
        default:
            break;
        }
    }
    NoteGridController::onParameterChanged(tag, normalized, parameter);
}

void ArpNoteGridController::animate()
{
    NoteGridController::animate();
    auto* grid = arpGrid();
    auto* clip = currentArpClip();
    // Until the grid shows this same clip, its values would belong to another pattern.
    if (!grid || !clip || grid->getClip() != clip)
        return;
    // Reads the pattern's value with the arpeggiator module's modifier applied, rounded to a whole
    // number. That makes the exact comparisons below reliable, the one on the double gate
    // included.
    auto value = [clip](int32_t index, int32_t modifier) {
        return int32_t(std::lround(clip->getEffectiveParamValue(index, modifier)));
    };
    const int32_t offset = value(kOffsetIndex, kArpOffsetModifier);
    const double gate = value(kGateIndex, kArpGateModifier);
    const int32_t transpose = value(kWrapTransposeIndex, kArpWrapTransposeModifier);
    const int32_t range = value(kWrapRangeIndex, kArpWrapRangeModifier);
    const int32_t phantom = value(kWrapPhantomNoteIndex, kArpPhantomNoteModifier);
    if (offset != grid->offset) {
        grid->offset = offset;
        grid->markGridDirty();
        grid->invalid();
    }
    // These affect how notes are drawn but not the rows, so a plain redraw is enough.
    if (gate != grid->gate || transpose != grid->wrapTranspose || range != grid->wrapRange ||
        phantom != grid->phantomNote) {
        grid->gate = gate;
        grid->wrapTranspose = transpose;
        grid->wrapRange = range;
        grid->phantomNote = phantom;
        grid->invalid();
    }
}
