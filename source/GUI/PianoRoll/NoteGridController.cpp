#include "source/GUI/PianoRoll/NoteGridController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/parameter.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"
#include "source/GUI/PianoRoll/PianoRollKeyboard.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace vgui;

namespace {

constexpr std::array<double, 7> kSwingLengths = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
constexpr std::array<double, 7> kRandomStepLengths = {16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25};

}  // namespace

NoteGridController::NoteGridController() = default;

NoteGridController::~NoteGridController()
{
    if (keyboard_)
        keyboard_->setControllers(nullptr, nullptr);
    if (grid_) {
        grid_->setPreviewNote(nullptr);
        grid_->setController(nullptr);
        applyPitchExpressionSwitch(roleValue(PianoRollConfig::kPitchExpressionEdit));
        grid_->invalid();
    }
}

void NoteGridController::startListening()
{
    for (const vst3::ParamID id : {kSwingId, kSwingDivId, kShowSwingId, kScaleKeyId, kScaleId})
        listenForParamChanges(nullptr, id, true);
    const int32_t preview = config().paramIds[PianoRollConfig::kNotePreview];
    if (preview != PianoRollConfig::kNoParam)
        listenForParamChanges(nullptr, uint32_t(preview), true);
    for (const int32_t role : {PianoRollConfig::kPitchExpressionEdit, PianoRollConfig::kZoomToFit})
        if (config().paramIds[size_t(role)] != PianoRollConfig::kNoParam)
            listenForParamChanges(nullptr, uint32_t(config().paramIds[size_t(role)]), true);
    visibleRows_.clear();
    for (int32_t row = config().minRow; row <= config().maxRow; ++row)
        visibleRows_.push_back(row);
    scaleActive_ = isScaleActive();
}

double NoteGridController::plainOf(vst3::ParamID id)
{
    auto* parameter = controller_ ? controller_->getParameterObject(id) : nullptr;
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

double NoteGridController::swingLengthOf(double plain)
{
    const auto index = size_t(std::clamp(int32_t(plain), 0, int32_t(kSwingLengths.size()) - 1));
    return kSwingLengths[index];
}

double NoteGridController::randomStepLengthOf(int32_t mode, int32_t time)
{
    if (mode < 3 || mode > 6)
        return 0.0;
    return kRandomStepLengths[size_t(std::clamp(time, 0, int32_t(kRandomStepLengths.size()) - 1))];
}

void NoteGridController::refreshRandomStepMarkers(vst3::ParamID modeId, vst3::ParamID timeId)
{
    if (!grid_)
        return;
    const int32_t mode = std::clamp(int32_t(std::round(plainOf(modeId))), 0, 8);
    const double length = randomStepLengthOf(mode, int32_t(plainOf(timeId)));
    if (length != grid_->randomStepLength) {
        grid_->randomStepLength = length;
        grid_->markGridDirty();
    }
    grid_->invalid();
}

// --- rows, key and scale ----------------------------------------------------------------------

uint8_t NoteGridController::getRowFlag(int32_t row)
{
    const int32_t index = row - config().minRow;
    if (!config().rowFlags || index < 0 || index > config().maxRow - config().minRow)
        return 0;
    return config().rowFlags[index];
}

double NoteGridController::getSwingAmount()
{
    auto* parameter = controller_ ? controller_->getParameterObject(kSwingId) : nullptr;
    return parameter ? parameter->getNormalized() : 0.5;
}

int32_t NoteGridController::getScaleKey()
{
    return int32_t(plainOf(kScaleKeyId));
}

bool NoteGridController::isNoteInScale(int32_t note)
{
    if (!isScaleActive() || note < 0 || note > 127)
        return false;
    const int32_t scale = int32_t(plainOf(kScaleId));
    if (scale < 0 || scale >= ScaleTable::kMaxScales)
        return false;
    const int32_t key = getScaleKey();
    const int32_t pitchClass = ((note % 12) - key + 13) % 12;
    return ScaleTable::instance().codes(scale)[size_t((pitchClass + 12) % 12)] == 0;
}

void NoteGridController::updateVisibleRows()
{
    visibleRows_.clear();
    auto* clip = getCurrentClip();
    const auto mode = clip ? clip->noteFoldMode : ControllerClipBase::NoteFoldMode::Off;
    if (mode != ControllerClipBase::NoteFoldMode::Off) {
        if (mode == ControllerClipBase::NoteFoldMode::AllNotesInKey)
            for (int32_t note = 0; note <= 127; ++note)
                if (isNoteInScale(note))
                    visibleRows_.push_back(note);
        for (const auto& note : clip->noteList())
            visibleRows_.push_back(note->noteNum);
        std::sort(visibleRows_.begin(), visibleRows_.end());
        visibleRows_.erase(std::unique(visibleRows_.begin(), visibleRows_.end()), visibleRows_.end());
    }
    if (visibleRows_.empty())
        for (int32_t row = config().minRow; row <= config().maxRow; ++row)
            visibleRows_.push_back(row);
}

int32_t NoteGridController::rowPositionOf(int32_t noteNum) const
{
    const auto found = std::find(visibleRows_.begin(), visibleRows_.end(), noteNum);
    return found == visibleRows_.end() ? -1 : int32_t(found - visibleRows_.begin());
}

void NoteGridController::setGridYOffsetOf(ControllerClipBase& clip, double rows)
{
    clip.setGridYOffset(rows);
}

void NoteGridController::storeGridHeight(ControllerClipBase& clip, double height)
{
    if (height != clip.gridHeight) {
        clip.gridHeight = height;
        clip.changed(ControllerClipBase::kGridHeightChanged);
    }
}

double NoteGridController::scrollRowsTo(double row)
{
    auto* clip = getCurrentClip();
    if (!clip)
        return 0.0;
    const double n = std::max(double(visibleRows_.size()), 8.0);
    const double h = clip->gridHeight;
    setGridYOffsetOf(*clip, h >= n ? 0.0 : std::clamp(row, 0.0, n - h));
    return clip->gridYOffset;
}

void NoteGridController::zoomRows(double delta, double anchor)
{
    auto* clip = getCurrentClip();
    if (!clip)
        return;
    const double n = std::max(double(visibleRows_.size()), 8.0);
    const double old = clip->gridHeight;
    const double height = std::min(std::clamp(old - 0.75 * delta, 8.0, n), clip->rowCount());
    storeGridHeight(*clip, height);
    const double offset = clip->gridYOffset + (old - height) * anchor;
    setGridYOffsetOf(*clip, height >= n ? 0.0 : std::clamp(offset, 0.0, n - height));
}

double NoteGridController::contentEnd(const ControllerClipBase& clip) const
{
    return clip.getContentEnd();
}

void NoteGridController::fitHorizontally(ControllerClipBase& clip)
{
    clip.setGridXOffset(0.0, true);
    const double length = std::max(clip.regionEndBeats, contentEnd(clip));
    clip.setDisplayLength(length);
    clip.setGridWidth(length, true);
}

bool NoteGridController::dropOnGrid(CView* view, DragEventData data, const SlotLoader& load)
{
    if (!grid_ || view != static_cast<CView*>(grid_) || !data.drag || !norvaController() || !undo_)
        return NoteGridController::onDrop(view, data);
    const std::vector<std::string> paths = getDropFilePaths(data.drag);
    if (paths.empty())
        return false;
    const int32_t slot = getCurrentSlot();
    const int32_t loaded = load(paths, slot);
    if (loaded <= 0)
        return false;
    if (auto* selected = roleParameter(PianoRollConfig::kSelectedClip))
        setParamNormalized(
            config().paramIds[PianoRollConfig::kSelectedClip],
            selected->toNormalized(double(std::min(slot + loaded - 1, PianoRollConfig::kNumClips - 1))));
    if (auto* clip = getCurrentClip())
        fitHorizontally(*clip);
    return true;
}

void NoteGridController::zoomToFit(bool horizontal, bool vertical)
{
    auto* clip = getCurrentClip();
    if (!clip)
        return;
    if (horizontal)
        fitHorizontally(*clip);
    if (vertical)
        fitVertically(*clip);
}

void NoteGridController::fitRows(ControllerClipBase& clip, double bottom, double height)
{
    const double n = std::max(double(visibleRows_.size()), 8.0);
    height = std::min(std::max(std::min(std::max(height, 8.0), n), 8.0), clip.rowCount());
    storeGridHeight(clip, height);
    setGridYOffsetOf(clip, bottom);
}

void NoteGridController::fitVertically(ControllerClipBase& clip)
{
    if (!clip.noteList().empty()) {
        int32_t lo = 127;
        int32_t hi = -127;
        for (const auto& note : clip.noteList()) {
            lo = std::min(lo, note->noteNum);
            hi = std::max(hi, note->noteNum);
        }
        auto positionOf = [&](int32_t note) {
            const int32_t position = rowPositionOf(note);
            return double(position >= 0 ? position : note - config().minRow);
        };
        const double a = positionOf(lo);
        const double b = positionOf(hi);
        fitRows(clip, std::max(std::min(a, b) - 0.5, 0.0), std::max(std::fabs(b - a), 2.0) + 2.0);
        return;
    }
    const double n = std::max(double(visibleRows_.size()), 8.0);
    const double height = std::min(std::clamp(clip.gridHeight, 8.0, n), clip.rowCount());
    double offset = clip.gridYOffset;
    if (offset + height > double(visibleRows_.size()))
        offset = std::max(double(visibleRows_.size()) - height, 0.0);
    storeGridHeight(clip, height);
    setGridYOffsetOf(clip, offset);
}

void NoteGridController::scrollToPitchValue(const NoteRef& note, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || !note)
        return;
    const double p = std::clamp(note->noteNum + 0.5 + (value - 0.5) * 240.0, 0.0, clip->rowCount());
    if (p >= clip->gridYOffset + clip->gridHeight)
        setGridYOffsetOf(*clip, p - clip->gridHeight);
    else if (p < clip->gridYOffset)
        setGridYOffsetOf(*clip, p);
}

// --- preview ------------------------------------------------------------------------------------

void NoteGridController::previewNote(int32_t noteNum, int32_t oldNoteNum)
{
    if (sender_)
        sender_->sendNoteFromGUI(noteNum, oldNoteNum, kDefaultVelocity, 1);
}

// --- the overlap bookkeeping ---------------------------------------------------------------------

void NoteGridController::restoreTrimmedLengths(ControllerClipBase& clip)
{
    bool changedAny = false;
    for (size_t i = 0; i < records_.trimmedNotes.size() && i < records_.trimmedLengths.size(); ++i) {
        const auto& note = records_.trimmedNotes[i];
        if (note->noteIndex < 0 || size_t(note->noteIndex) >= clip.noteList().size() ||
            clip.noteList()[size_t(note->noteIndex)] != note)
            continue;
        changedAny =
            clip.setNoteLength(note->noteIndex, records_.trimmedLengths[i], false, false, true) || changedAny;
    }
    records_.trimmedNotes.clear();
    records_.trimmedLengths.clear();
    if (changedAny)
        clip.validateRegion(false);
}

void NoteGridController::restoreUncoveredNotes(ControllerClipBase& clip)
{
    const TimeRange range = computeNotesTimeRange(clip.selectedNotes);
    std::vector<MidiNote> stillCovered;
    bool inserted = false;
    for (const MidiNote& copy : records_.coveredNotes) {
        const bool covered =
            copy.timeStamp < range.end && copy.endTime() > range.start &&
            std::any_of(clip.selectedNotes.begin(), clip.selectedNotes.end(), [&](const auto& selected) {
                return selected->channel == copy.channel && selected->noteNum == copy.noteNum &&
                       selected->timeStamp <= copy.timeStamp && copy.timeStamp < selected->endTime();
            });
        if (covered)
            stillCovered.push_back(copy);
        else
            inserted = clip.insertNote(copy, true) >= 0 || inserted;
    }
    records_.coveredNotes = std::move(stillCovered);
    if (inserted)
        clip.changed(ControllerClipBase::kNoteSetChanged);
}

void NoteGridController::resolveOverlaps(ControllerClipBase& clip)
{
    if (clip.selectedNotes.empty())
        return;
    const TimeRange range = computeNotesTimeRange(clip.selectedNotes);
    ControllerClipBase::OverlapResult result;
    clip.findOverlappedNotes(clip.selectedNotes, false, range.start, range.end, false, &result);
    for (MidiNote& removed : result.removed)
        records_.coveredNotes.push_back(normalisedNoteCopy(removed));
    records_.trimmedNotes.insert(records_.trimmedNotes.end(), result.shortened.begin(),
                                 result.shortened.end());
    records_.trimmedLengths.insert(records_.trimmedLengths.end(), result.oldLengths.begin(),
                                   result.oldLengths.end());
}

void NoteGridController::finishNoteEdit(ControllerClipBase& clip)
{
    restoreUncoveredNotes(clip);
    resolveOverlaps(clip);
}

void NoteGridController::setGridNoteLength(double length)
{
    if (grid_)
        grid_->newNoteLength = length;
}

// --- note edits ----------------------------------------------------------------------------------

int32_t NoteGridController::addNote(int32_t row, double time, double length, int32_t editOperation,
                                    int32_t strumType)
{
    auto* clip = getCurrentClip();
    if (!clip || row < config().minRow || row > config().maxRow || !std::isfinite(time) || time < 0.0)
        return -1;
    const bool painting = editOperation == NoteGrid::kPaint;
    if (painting && (time < clip->gridXOffset || time >= clip->gridXOffset + clip->gridWidth))
        return -1;
    MidiNote note;
    note.noteNum = row;
    note.timeStamp = time;
    note.length = std::max(std::isfinite(length) ? length : 0.0, MidiClip::kMinNoteLength);
    note.strumType = strumType;
    note.attributes[0] = getDefaultVelocity();
    if (row != -26 && row != -25)
        note.attributes[3] = clip->defaultNoteAttribute(3);
    const double end = time + note.length;
    if (end > MidiClip::kMaxContentEnd)
        return -1;
    for (const auto& other : clip->noteList()) {
        if (other->channel != note.channel || other->noteNum != row)
            continue;
        if (other->timeStamp == time)
            return -1;
        if (painting && !clip->snapEnabled &&
            ((other->timeStamp <= time && time < other->endTime()) ||
             (other->timeStamp <= end && end < other->endTime())))
            return -1;
    }
    const int64_t index = clip->insertNote(note, true);
    clip->changed(ControllerClipBase::kNoteSetChanged);
    if (index < 0)
        return -1;
    const NoteRef& added = clip->noteList()[size_t(index)];
    records_.addedNotes.push_back(added);
    clip->setNoteSelected(added, true, true);
    resolveOverlaps(*clip);
    return int32_t(added->noteIndex);
}

void NoteGridController::eraseNote(uint64_t noteIndex, bool duringDrag)
{
    auto* clip = getCurrentClip();
    if (!clip || noteIndex >= clip->noteList().size())
        return;
    const MidiNote copy = normalisedNoteCopy(*clip->noteList()[size_t(noteIndex)]);
    if (duringDrag) {
        records_.erasedNotes.push_back(copy);
        records_.erasedIndices.push_back(noteIndex);
        clip->removeNote(int64_t(noteIndex), true);
        clip->changed(ControllerClipBase::kLanesChanged);
        return;
    }
    LassoSelection* lasso = getLassoSelection();
    auto perform = [clip, lasso, noteIndex] {
        clip->clearNoteSelection(false);
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        clip->removeNote(int64_t(noteIndex), true);
        clip->changed(ControllerClipBase::kLanesChanged);
    };
    auto undoFn = [clip, lasso, copy] {
        clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        const int64_t index = clip->insertNote(copy, true);
        if (index >= 0 && !clip->isMacroAutomationShown(false)) {
            clip->setNoteSelected(clip->noteList()[size_t(index)], true, true);
            if (!clip->timeSelectionIncludesNotes) {
                clip->timeSelectionIncludesNotes = true;
                clip->changed(ControllerClipBase::kTimeSelectionChanged);
            }
        }
        clip->changed(ControllerClipBase::kNoteSetChanged);
    };
    {
        UndoManager::BusyScope busy(*undo_);
        perform();
    }
    undo_->addLambdaAction(perform, undoFn);
}

void NoteGridController::resizeSelectedNotes(double delta, const NoteRef& anchor, bool fromStart,
                                             const std::function<bool(MidiNote&, double)>& apply)
{
    auto* clip = getCurrentClip();
    if (!clip || !std::isfinite(delta))
        return;
    restoreTrimmedLengths(*clip);
    const auto selected = clip->selectedNotes;
    bool changedAny = false;
    for (size_t i = 0; i < selected.size() && i < records_.lengthsAtStart.size(); ++i) {
        MidiNote& note = *selected[i];
        const double end = note.endTime();
        double length =
            std::max(records_.lengthsAtStart[i] + (fromStart ? -delta : delta), kMinResizedLength);
        // Never across another selected note of the key: the end stops at its start, the start
        // at its end, and no start goes before 0.
        for (const auto& other : selected) {
            if (other == selected[i] || other->channel != note.channel || other->noteNum != note.noteNum)
                continue;
            if (!fromStart && other->timeStamp > note.timeStamp && other->timeStamp < note.timeStamp + length)
                length = other->timeStamp - note.timeStamp;
            if (fromStart && other->endTime() <= note.timeStamp && end - length < other->endTime())
                length = end - other->endTime();
        }
        if (fromStart && end - length < 0.0)
            length = end;
        if (length == note.length)
            continue;
        changedAny = apply(note, length) || changedAny;
        if (clip->displayLength < clip->gridXOffset + clip->gridWidth)
            clip->setGridWidth(clip->displayLength - clip->gridXOffset, true);
        if (selected[i] == anchor)
            setGridNoteLength(length);
    }
    if (changedAny) {
        clip->markModified();
        clip->changed(ControllerClipBase::kSelectedNotesEdited);
    }
    finishNoteEdit(*clip);
}

void NoteGridController::resizeSelectedNoteEnds(double delta, const NoteRef& anchor, bool alternate)
{
    auto* clip = getCurrentClip();
    resizeSelectedNotes(delta, anchor, false, [clip, &anchor, alternate](MidiNote& note, double length) {
        return clip->setNoteLength(note.noteIndex, length, alternate, &note == anchor.get(), true);
    });
}

void NoteGridController::resizeSelectedNoteStarts(double delta, const NoteRef& anchor, bool)
{
    auto* clip = getCurrentClip();
    resizeSelectedNotes(delta, anchor, true, [clip, &anchor](MidiNote& note, double length) {
        return clip->setNoteLengthFromStart(note.noteIndex, length, &note == anchor.get());
    });
}

void NoteGridController::moveSelectedNotes(double deltaTime, int32_t deltaRows, int32_t deltaOctaves,
                                           const NoteRef& anchor)
{
    auto* clip = getCurrentClip();
    if (!clip || !std::isfinite(deltaTime))
        return;
    restoreTrimmedLengths(*clip);
    const auto selected = clip->selectedNotes;
    const size_t count = moveSelectedNotesInTime(*clip, selected, deltaTime, anchor);
    if (count == 0) {
        finishNoteEdit(*clip);
        return;
    }
    const int32_t size = int32_t(visibleRows_.size());
    if (deltaRows != 0) {
        const int32_t r0 =
            *std::min_element(records_.rowsAtStart.begin(), records_.rowsAtStart.begin() + long(count));
        const int32_t r1 =
            *std::max_element(records_.rowsAtStart.begin(), records_.rowsAtStart.begin() + long(count));
        if (deltaRows + r0 < 0)
            deltaRows = -r0;
        else if (deltaRows + r1 >= size)
            deltaRows = size - r1 - 1;
    }
    if (deltaOctaves != 0) {
        const int32_t lo = *std::min_element(records_.noteNumbersAtStart.begin(),
                                             records_.noteNumbersAtStart.begin() + long(count));
        const int32_t hi = *std::max_element(records_.noteNumbersAtStart.begin(),
                                             records_.noteNumbersAtStart.begin() + long(count));
        while (deltaOctaves > 0 && hi + 12 * deltaOctaves > 127)
            --deltaOctaves;
        while (deltaOctaves < 0 && lo + 12 * deltaOctaves < 0)
            ++deltaOctaves;
    }
    if (!visibleRows_.empty()) {
        ControllerClipBase::EditBatch batch(*clip);
        for (size_t i = 0; i < count; ++i) {
            MidiNote& note = *selected[i];
            int32_t c = std::clamp(records_.rowsAtStart[i] + deltaRows, 0, size - 1);
            int32_t target = visibleRows_[size_t(c)];
            if (deltaOctaves != 0) {
                target = records_.noteNumbersAtStart[i] + 12 * deltaOctaves;
                c = rowPositionOf(target);
            } else if (records_.rowsAtStart[i] < 0) {
                continue;
            }
            if (target == note.noteNum)
                continue;
            clip->moveNote(note.noteIndex, note.timeStamp, target);
            if (deltaOctaves != 0)
                clip->changed(ControllerClipBase::kNoteSetChanged);
            if (selected[i] == anchor && c >= 0) {
                if (c >= clip->gridYOffset + clip->gridHeight)
                    setGridYOffsetOf(*clip, c - clip->gridHeight + 1);
                else if (c < clip->gridYOffset)
                    setGridYOffsetOf(*clip, c);
            }
        }
    }
    finishNoteEdit(*clip);
}

size_t NoteGridController::moveSelectedNotesInTime(ControllerClipBase& clip,
                                                   const std::vector<NoteRef>& selected, double deltaTime,
                                                   const NoteRef& anchor)
{
    const size_t count = std::min({selected.size(), records_.startsAtStart.size(),
                                   records_.rowsAtStart.size(), records_.noteNumbersAtStart.size()});
    if (count == 0)
        return 0;
    const double earliest =
        *std::min_element(records_.startsAtStart.begin(), records_.startsAtStart.begin() + long(count));
    if (earliest + deltaTime < 0.0)
        deltaTime = -earliest;
    // The notes never pass the last beat a clip holds.
    double latestEnd = 0.0;
    for (size_t i = 0; i < count; ++i)
        latestEnd = std::max(latestEnd, records_.startsAtStart[i] + selected[i]->length);
    if (latestEnd + deltaTime > MidiClip::kMaxContentEnd)
        deltaTime = std::max(MidiClip::kMaxContentEnd - latestEnd, -earliest);
    bool moved = false;
    {
        ControllerClipBase::EditBatch batch(clip);
        for (size_t i = 0; i < count; ++i) {
            MidiNote& note = *selected[i];
            const double t = std::max(records_.startsAtStart[i] + deltaTime, 0.0);
            if (t != note.timeStamp) {
                moved = clip.moveNote(note.noteIndex, t, note.noteNum) || moved;
                if (selected[i] == anchor)
                    setGridNoteLength(note.length);
            }
        }
    }
    if (moved) {
        clip.markModified();
        clip.changed(ControllerClipBase::kSelectedNotesEdited);
    }
    return count;
}

void NoteGridController::performSelectionAction(ControllerClipBase::SelectionAction action)
{
    auto* clip = getCurrentClip();
    if (!clip || !context_ || (action == ControllerClipBase::SelectionAction::Paste && !canPaste()))
        return;
    clip->performSelectionAction(action, undo_, *context_);
}

void NoteGridController::performSelectedNotesAction(ControllerClipBase::SelectedNotesAction action)
{
    if (auto* clip = getCurrentClip(); clip && context_)
        clip->performSelectedNotesAction(action, undo_, *context_);
}

bool NoteGridController::canPaste()
{
    auto* clip = getCurrentClip();
    if (!clip || !context_ || context_->clipEditClipboard.notes.empty())
        return false;
    return clip->timeSelection.start >= 0.0 && clip->timeSelection.start <= clip->timeSelection.end;
}

// --- tuning points ------------------------------------------------------------------------------

void NoteGridController::insertPitchExpressionEvent(uint64_t noteIndex, uint64_t pointIndex, double time,
                                                    double value)
{
    auto* clip = getCurrentClip();
    if (!clip || noteIndex >= clip->noteList().size())
        return;
    if (clip->insertExpressionEvent(int64_t(noteIndex), 2, int64_t(pointIndex), time, value, 0.5, true) < 0)
        return;
    const NoteRef& note = clip->noteList()[size_t(noteIndex)];
    for (auto& [other, point] : records_.insertedPitchPoints)
        if (other == note && point >= pointIndex)
            ++point;
    records_.insertedPitchPoints.emplace_back(note, pointIndex);
}

void NoteGridController::erasePitchExpressionEvent(uint64_t noteIndex, uint64_t pointIndex)
{
    auto* clip = getCurrentClip();
    if (!clip || noteIndex >= clip->noteList().size())
        return;
    const auto& points = clip->noteList()[size_t(noteIndex)]->expressionEvents[2];
    if (pointIndex >= points.size())
        return;
    const AutomationEvent saved = points[size_t(pointIndex)];
    LassoSelection* lasso = getLassoSelection();
    auto perform = [clip, lasso, noteIndex, pointIndex] {
        clip->clearPitchExpressionSelection();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        clip->removeExpressionEvent(int64_t(noteIndex), 2, int64_t(pointIndex));
    };
    auto undoFn = [clip, lasso, noteIndex, pointIndex, saved] {
        clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        const int64_t index = clip->insertExpressionEvent(int64_t(noteIndex), 2, int64_t(pointIndex),
                                                          saved.timeStamp, saved.value, 0.5, true);
        if (index >= 0)
            clip->setPitchExpressionEventSelected(int64_t(noteIndex), index, true);
    };
    {
        UndoManager::BusyScope busy(*undo_);
        perform();
    }
    undo_->addLambdaAction(perform, undoFn);
}

void NoteGridController::eraseSelectedPitchExpressionEvents()
{
    auto* clip = getCurrentClip();
    if (!clip || clip->tuningPointSelection.empty())
        return;
    // The points by note index and point index, the later ones first so that removing one leaves
    // the indices of the rest as they are.
    struct Erased
    {
        int64_t note;
        int64_t point;
        AutomationEvent event;
    };
    std::vector<Erased> erased;
    for (const auto& [note, point] : clip->tuningPointSelection)
        if (point >= 0 && size_t(point) < note->expressionEvents[2].size())
            erased.push_back({note->noteIndex, point, note->expressionEvents[2][size_t(point)]});
    std::sort(erased.begin(), erased.end(), [](const Erased& a, const Erased& b) {
        return a.note != b.note ? a.note > b.note : a.point > b.point;
    });
    LassoSelection* lasso = getLassoSelection();
    auto perform = [clip, lasso, erased] {
        clip->clearPitchExpressionSelection();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        for (const Erased& entry : erased)
            clip->removeExpressionEvent(entry.note, 2, entry.point);
    };
    auto undoFn = [clip, lasso, erased] {
        clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        for (auto entry = erased.rbegin(); entry != erased.rend(); ++entry)
            if (clip->insertExpressionEvent(entry->note, 2, entry->point, entry->event.timeStamp,
                                            entry->event.value, entry->event.curve, true) >= 0)
                clip->setPitchExpressionEventSelected(entry->note, entry->point, true);
    };
    {
        UndoManager::BusyScope busy(*undo_);
        perform();
    }
    undo_->addLambdaAction(perform, undoFn);
}

void NoteGridController::resetSelectedPitchExpressionEvents()
{
    auto* clip = getCurrentClip();
    if (!clip || !undo_ || clip->tuningPointSelection.empty())
        return;
    struct Saved
    {
        int64_t note;
        int64_t point;
        double value;
        double curve;
    };
    std::vector<Saved> saved;
    for (const auto& [note, point] : clip->tuningPointSelection)
        if (point >= 0 && size_t(point) < note->expressionEvents[2].size()) {
            const AutomationEvent& event = note->expressionEvents[2][size_t(point)];
            saved.push_back({note->noteIndex, point, event.value, event.curve});
        }
    // Each point at its own time with the given value and curve (the saved ones, or no bend).
    auto apply = [clip](const std::vector<Saved>& points, bool reset) {
        for (const Saved& entry : points) {
            const auto& list = clip->noteList()[size_t(entry.note)]->expressionEvents[2];
            if (size_t(entry.point) < list.size())
                clip->setExpressionEvent(entry.note, 2, entry.point, list[size_t(entry.point)].timeStamp,
                                         reset ? 0.5 : entry.value, reset ? 0.5 : entry.curve);
        }
    };
    auto reselect = [clip](const std::vector<Saved>& points) {
        for (const Saved& entry : points)
            clip->setPitchExpressionEventSelected(entry.note, entry.point, true);
    };
    apply(saved, true);
    LassoSelection* lasso = getLassoSelection();
    auto redo = [clip, lasso, saved, apply, reselect] {
        clip->clearPitchExpressionSelection();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        apply(saved, true);
        reselect(saved);
    };
    auto undoFn = [clip, lasso, saved, apply, reselect] {
        clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        apply(saved, false);
        reselect(saved);
    };
    undo_->addLambdaAction(redo, undoFn);
}

void NoteGridController::moveSelectedPitchExpressionEvents(double deltaTime, double deltaValue, bool snap)
{
    auto* clip = getCurrentClip();
    if (!clip || !std::isfinite(deltaTime) || !std::isfinite(deltaValue))
        return;
    const auto selection = clip->tuningPointSelection;
    for (size_t i = 0; i < selection.size() && i < records_.pitchTimesAtStart.size() &&
                       i < records_.pitchValuesAtStart.size();
         ++i) {
        const auto& [note, point] = selection[i];
        const auto& points = note->expressionEvents[2];
        if (point < 0 || size_t(point) >= points.size())
            continue;
        double lower = 0.0;
        for (int64_t k = point - 1; k >= 0; --k)
            if (!points[size_t(k)].selected) {
                lower = std::max(points[size_t(k)].timeStamp, 0.0);
                break;
            }
        double upper = note->length;
        for (size_t k = size_t(point) + 1; k < points.size(); ++k)
            if (!points[k].selected) {
                upper = std::min(upper, points[k].timeStamp);
                break;
            }
        double time = records_.pitchTimesAtStart[i] + deltaTime;
        time = time > upper ? upper : std::max(time, lower);
        double value = records_.pitchValuesAtStart[i] + deltaValue;
        if (snap)
            value = std::round(value * 240.0) / 240.0;
        value = std::clamp(value, 0.0, 1.0);
        clip->setExpressionEvent(note->noteIndex, 2, point, time, value, -1.0);
        if (grid_ && grid_->hoverPitchNote == note->noteIndex && grid_->hoverPitchPoint == point)
            scrollToPitchValue(note, value);
    }
}

void NoteGridController::setPitchCurveOffset(uint64_t noteIndex, uint64_t pointIndex, double delta)
{
    auto* clip = getCurrentClip();
    if (!clip || noteIndex >= clip->noteList().size() || !std::isfinite(delta))
        return;
    const auto& points = clip->noteList()[size_t(noteIndex)]->expressionEvents[2];
    if (pointIndex >= points.size())
        return;
    const double start = records_.pitchValuesAtStart.empty() ? points[size_t(pointIndex)].curve
                                                             : records_.pitchValuesAtStart[0];
    double curve = start + delta;
    if (curve > 0.999999999998)
        curve = 0.999999999998;
    if (curve < 1e-12)
        curve = 1e-12;
    clip->setExpressionEventCurve(int64_t(noteIndex), 2, int64_t(pointIndex), curve);
}

// --- the hover text -----------------------------------------------------------------------------

std::string NoteGridController::pitchValueText(double value)
{
    const double semitones = std::clamp(value, 0.0, 1.0) * 240.0 - 120.0;
    char text[32];
    std::snprintf(text, sizeof(text), "%s%.2f st", semitones > 0.0 ? "+" : "", semitones);
    return text;
}

std::string NoteGridController::hoverText(bool* visible)
{
    auto* clip = getCurrentClip();
    *visible = false;
    if (!clip)
        return {};
    const int32_t noteIndex = grid_ ? grid_->hoverPitchNote : -1;
    const int32_t point = grid_ ? grid_->hoverPitchPoint : -1;
    if (noteIndex >= 0 && point >= 0 && size_t(noteIndex) < clip->noteList().size()) {
        const auto& points = clip->noteList()[size_t(noteIndex)]->expressionEvents[2];
        if (size_t(point) < points.size()) {
            *visible = true;
            return pitchValueText(points[size_t(point)].value);
        }
    }
    std::string text = clip->getTimeSelectionText();
    *visible = !text.empty() && !clip->isMacroAutomationShown(true);
    return text;
}

// --- gestures -------------------------------------------------------------------------------------

bool NoteGridController::isNoteGestureRunning() const
{
    if (!grid_)
        return false;
    switch (grid_->editMode) {
    case NoteGrid::kNone:
    case NoteGrid::kLasso:
    case NoteGrid::kZoomBox:
    case NoteGrid::kPitchInsert:
    case NoteGrid::kPitchDrag:
    case NoteGrid::kPitchCurve:
        return false;
    default:
        return true;
    }
}

void NoteGridController::lassoNoteGrid(double x, double width, double y, double height)
{
    if (!grid_ || grid_->editMode == NoteGrid::kLasso)
        return;
    const CRect view = grid_->getViewSize();
    CRect rect;
    rect.left = view.left + x * view.getWidth();
    rect.right = rect.left + width * view.getWidth();
    rect.bottom = view.bottom - y * view.getHeight();
    rect.top = rect.bottom - height * view.getHeight();
    rect.left = std::clamp(rect.left, view.left, view.right);
    rect.right = std::clamp(rect.right, rect.left, view.right);
    rect.top = std::clamp(rect.top, view.top, view.bottom);
    rect.bottom = std::clamp(rect.bottom, rect.top, view.bottom);
    grid_->updateLassoSelection(rect);
}

void NoteGridController::applyPreviewSwitch(double normalized)
{
    if (grid_)
        grid_->setPreviewEnabled(normalized == 1.0);
}

void NoteGridController::applyPitchExpressionSwitch(double normalized)
{
    if (!grid_)
        return;
    grid_->setPitchExpressionMode(normalized == 1.0);
    if (normalized != 1.0)
        grid_->dragPointTime = -1.0;
    grid_->invalid();
}

CView* NoteGridController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    if (auto* grid = dynamic_cast<NoteGrid*>(view); grid && !grid_) {
        registerView(view, grid_);
        grid_->setController(this);
        grid_->setClock(runLoop());
        grid_->swingLength = swingLengthOf(plainOf(kSwingDivId));
        grid_->showSwing = plainOf(kShowSwingId) >= 1.0;
        grid_->setClip(getCurrentClip());
        if (auto* preview = roleParameter(PianoRollConfig::kNotePreview))
            applyPreviewSwitch(preview->getNormalized());
        if (auto* edit = roleParameter(PianoRollConfig::kPitchExpressionEdit))
            applyPitchExpressionSwitch(edit->getNormalized());
    }
    if (auto* keyboard = dynamic_cast<PianoRollKeyboard*>(view); keyboard && !keyboard_) {
        registerView(view, keyboard_);
        keyboard_->setControllers(this, this);
        keyboard_->inputKeys.assign(size_t(config().maxRow - config().minRow + 1), false);
        keyboard_->setClip(getCurrentClip());
    }
    const auto* name = attributes.getAttributeValue("custom-view-name");
    if (name && *name == "NoteGridKeyboardFocusOverlay" && !focusOverlay_) {
        registerView(view, focusOverlay_);
        view->setVisible(false);
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void NoteGridController::viewTookFocus(CView* view)
{
    if (view == grid_ && focusOverlay_ && Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts))
        focusOverlay_->setVisible(true);
}

void NoteGridController::viewLostFocus(CView* view)
{
    if (view == grid_ && focusOverlay_)
        focusOverlay_->setVisible(false);
}

void NoteGridController::valueChanged(CControl* control)
{
    if (control && control == static_cast<CControl*>(grid_)) {
        if (!searchedInfoText_) {
            searchedInfoText_ = true;
            if (auto* parent = grid_->getParentView() ? grid_->getParentView()->asViewContainer() : nullptr)
                for (uint32_t i = 0; i < parent->getNbViews(); ++i)
                    if (auto* found = dynamic_cast<PianoRollInfoText*>(parent->getView(i))) {
                        registerView(found, infoText_);
                        break;
                    }
        }
        if (infoText_) {
            bool visible = false;
            infoText_->setInfoText(hoverText(&visible));
            infoText_->setVisible(visible);
        }
        return;
    }
    if (control) {
        const int32_t tag = control->getTag();
        const auto& ids = config().paramIds;
        if (tag == ids[PianoRollConfig::kZoomToFit] && tag != PianoRollConfig::kNoParam &&
            control->getValue() == 1.0)
            zoomToFit(true, true);
        if (tag == ids[PianoRollConfig::kNoteFold] && tag != PianoRollConfig::kNoParam) {
            auto* parameter = roleParameter(PianoRollConfig::kNoteFold);
            if (auto* clip = getCurrentClip(); clip && parameter) {
                const auto mode =
                    ControllerClipBase::NoteFoldMode(int32_t(parameter->toPlain(control->getValue())));
                clip->setNoteFoldMode(mode);
                zoomToFit(true, true);
                auto* frame = control->getFrame();
                if (frame && (frame->getCurrentMouseButtons().getModifierState() & kNoteFoldModifier))
                    for (auto* other : config().clips)
                        if (other)
                            other->setNoteFoldMode(mode);
            }
        }
    }
    NorvaSubController::valueChanged(control);
}

void NoteGridController::controlBeginEdit(CControl* control)
{
    if (control && control == static_cast<CControl*>(grid_)) {
        beginGesture(grid_->editMode, grid_->hoverPitchNote, grid_->hoverSegmentStart);
        return;
    }
    NorvaSubController::controlBeginEdit(control);
}

void NoteGridController::controlEndEdit(CControl* control)
{
    if (control && control == static_cast<CControl*>(grid_)) {
        endGesture(grid_->editMode, grid_->hoverPitchNote, grid_->hoverSegmentStart);
        return;
    }
    NorvaSubController::controlEndEdit(control);
}

void NoteGridController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const auto& ids = config().paramIds;
    if (tag == ids[PianoRollConfig::kSelectedClip] && tag != PianoRollConfig::kNoParam) {
        updateVisibleRows();
        auto* clip = getCurrentClip();
        if (grid_)
            grid_->setClip(clip);
        if (keyboard_)
            keyboard_->setClip(clip);
        if (clip) {
            if (auto* fold = roleParameter(PianoRollConfig::kNoteFold))
                setParamNormalized(ids[PianoRollConfig::kNoteFold],
                                   fold->toNormalized(double(int32_t(clip->noteFoldMode))));
        }
        refreshPlaybackMarkers();
    } else if (tag == int32_t(kShowSwingId)) {
        if (grid_ && grid_->showSwing != (normalized == 1.0)) {
            grid_->showSwing = normalized == 1.0;
            grid_->markGridDirty();
        }
    } else if (tag == int32_t(kSwingId) || tag == int32_t(kSwingDivId)) {
        if (grid_) {
            if (tag == int32_t(kSwingDivId) && parameter)
                grid_->swingLength = swingLengthOf(parameter->toPlain(normalized));
            grid_->markGridDirty();
        }
    } else if (tag == int32_t(kScaleKeyId) || tag == int32_t(kScaleId)) {
        updateVisibleRows();
        const bool old = scaleActive_;
        scaleActive_ = isScaleActive();
        auto* clip = getCurrentClip();
        if (clip && clip->noteFoldMode == ControllerClipBase::NoteFoldMode::AllNotesInKey) {
            const double rows = double(visibleRows_.size());
            if (old != scaleActive_) {
                zoomToFit(false, true);
            } else if (scaleActive_) {
                if (rows < clip->gridHeight)
                    storeGridHeight(*clip, std::min(std::max(rows, 8.0), clip->rowCount()));
                if (rows < clip->gridYOffset + clip->gridHeight)
                    setGridYOffsetOf(*clip, rows - clip->gridHeight);
            }
        }
        if (grid_)
            grid_->markGridDirty();
        if (keyboard_)
            keyboard_->invalid();
    } else if (tag == ids[PianoRollConfig::kNotePreview] && tag != PianoRollConfig::kNoParam) {
        applyPreviewSwitch(normalized);
    } else if (tag == ids[PianoRollConfig::kPitchExpressionEdit] && tag != PianoRollConfig::kNoParam) {
        applyPitchExpressionSwitch(normalized);
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void NoteGridController::animate()
{
    const double position = getPlayPosition();
    if (position != playPosition_) {
        playPosition_ = position;
        if (grid_)
            grid_->invalid();
        if (keyboard_)
            keyboard_->invalid();
    }
    if (!grid_)
        return;
    grid_->autoScrollStep();
    if (grid_->previewPitch >= 0 && grid_->editMode == NoteGrid::kNone &&
        grid_->nowMs() - grid_->lastClickTime >= kPreviewHoldNs / 1000000)
        grid_->setPreviewNote(nullptr);
}

void NoteGridController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    if (message == vst3::IDependent::kWillDestroy) {
        forgetDependency(changedUnknown);
        return;
    }
    auto* clip = getCurrentClip();
    if (!clip || changedUnknown != static_cast<vst3::FUnknown*>(clip)) {
        if (auto* lasso = getLassoSelection();
            lasso && changedUnknown == static_cast<vst3::FUnknown*>(lasso)) {
            if (grid_) {
                const bool empty = lasso->notes.empty() && lasso->tuningPoints.empty();
                if (empty && grid_->editMode != NoteGrid::kLasso && grid_->editMode != NoteGrid::kLassoExtend)
                    grid_->updateLassoSelection(CRect());
                else
                    grid_->invalid();
            }
            return;
        }
        NorvaSubController::update(changedUnknown, message);
        return;
    }
    switch (message) {
    case ControllerClipBase::kNoteSetChanged:
        if (clip->noteFoldMode != ControllerClipBase::NoteFoldMode::Off) {
            std::vector<int32_t> previous = visibleRows_;
            updateVisibleRows();
            previous.insert(previous.end(), visibleRows_.begin(), visibleRows_.end());
            std::sort(previous.begin(), previous.end());
            previous.erase(std::unique(previous.begin(), previous.end()), previous.end());
            visibleRows_ = std::move(previous);
        }
        break;
    case ControllerClipBase::kRegionChanged:
    case ControllerClipBase::kClipLoaded:
        if (grid_)
            grid_->markGridDirty();
        break;
    case ControllerClipBase::kGridXOffsetChanged:
        if (grid_)
            grid_->updateBarOffset();
        break;
    case ControllerClipBase::kGridWidthChanged:
    case ControllerClipBase::kGridHeightChanged:
        if (grid_)
            grid_->updateScale();
        if (keyboard_ && message == ControllerClipBase::kGridHeightChanged)
            keyboard_->updateRowHeight();
        break;
    case ControllerClipBase::kNoteFoldModeChanged:
        updateVisibleRows();
        break;
    case ControllerClipBase::kGridDivisionChanged:
        if (grid_)
            grid_->setGridDivision(clip->gridDivision);
        break;
    case ControllerClipBase::kClipFileDropped:
        zoomToFit(true, false);
        break;
    case ControllerClipBase::kNoteSelectionChanged:
        if (!isNoteGestureRunning())
            records_.clearOverlaps();
        break;
    default:
        break;
    }
    if (grid_)
        grid_->invalid();
    if (keyboard_ && (message == ControllerClipBase::kNoteSetChanged ||
                      message == ControllerClipBase::kGridYOffsetChanged ||
                      message == ControllerClipBase::kNoteFoldModeChanged))
        keyboard_->invalid();
}
