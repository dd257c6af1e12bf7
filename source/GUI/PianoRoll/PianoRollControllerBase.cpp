/*
 * Ties a piano roll page to its clips: it listens to the clips in the config and to the lasso,
 * finds the current clip through the selected-clip parameter, and applies selection, region and
 * grid commands to it. Roles index config_.paramIds, and a role without a parameter reads as 0, so
 * a page can do without it. The listening flags pair each addDependent with one removeDependent;
 * forgetDependency clears a flag when its object is about to go, and the destructor then leaves
 * that object alone.
 */
#include "source/GUI/PianoRoll/PianoRollControllerBase.h"

#include "sdk/vst3/parameter.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"

#include <algorithm>
#include <cmath>

namespace {

// Adds an entry that is missing or removes one that is there; true when the list changed.
template <class List, class Match>
bool toggleLassoEntry(List& list, bool selected, Match match, typename List::value_type entry)
{
    const auto found = std::find_if(list.begin(), list.end(), match);
    if (selected && found == list.end()) {
        list.push_back(std::move(entry));
        return true;
    }
    if (!selected && found != list.end()) {
        list.erase(found);
        return true;
    }
    return false;
}

}  // namespace

PianoRollControllerBase::PianoRollControllerBase(vgui::IController* parent, INorvaController* controller,
                                                 const vgui::UIDescription* description,
                                                 vgui::IRunLoopService* runLoop,
                                                 const PianoRollConfig& config)
    : NorvaSubController(parent, controller, description, runLoop), config_(config), runLoop_(runLoop)
{
    const int32_t selected = config_.paramIds[PianoRollConfig::kSelectedClip];
    if (selected != PianoRollConfig::kNoParam)
        listenForParamChanges(nullptr, uint32_t(selected), true);
    for (size_t i = 0; i < config_.clips.size(); ++i)
        if (config_.clips[i]) {
            config_.clips[i]->addDependent(this);
            listening_[i] = true;
        }
    if (context_ && context_->lassoSelection) {
        context_->lassoSelection->addDependent(this);
        listeningToLasso_ = true;
    }
}

PianoRollControllerBase::~PianoRollControllerBase()
{
    for (size_t i = 0; i < config_.clips.size(); ++i)
        if (listening_[i])
            config_.clips[i]->removeDependent(this);
    if (listeningToLasso_)
        context_->lassoSelection->removeDependent(this);
}

void PianoRollControllerBase::forgetDependency(vst3::FUnknown* changed)
{
    // The loop goes on after a match, because a clip that fills two slots was added once for each.
    for (size_t i = 0; i < config_.clips.size(); ++i)
        if (listening_[i] && static_cast<vst3::FUnknown*>(config_.clips[i]) == changed) {
            config_.clips[i]->removeDependent(this);
            listening_[i] = false;
        }
    if (listeningToLasso_ && static_cast<vst3::FUnknown*>(context_->lassoSelection.get()) == changed) {
        context_->lassoSelection->removeDependent(this);
        listeningToLasso_ = false;
    }
}

vst3::Parameter* PianoRollControllerBase::roleParameter(int32_t role)
{
    const int32_t id = config_.paramIds[size_t(role)];
    if (id == PianoRollConfig::kNoParam || !controller_)
        return nullptr;
    return controller_->getParameterObject(vst3::ParamID(id));
}

double PianoRollControllerBase::roleValue(int32_t role)
{
    const auto* parameter = roleParameter(role);
    return parameter ? parameter->getNormalized() : 0.0;
}

int32_t PianoRollControllerBase::getCurrentSlot()
{
    const auto* parameter = roleParameter(PianoRollConfig::kSelectedClip);
    if (!parameter)
        return 0;
    const double plain = parameter->toPlain(parameter->getNormalized());
    // A stepped parameter may land just beside its whole number, so 2.9999 has to become 3. A
    // continuous one is cut into equal ranges instead, and 2.9 is still slot 2.
    const double slot = parameter->getInfo().stepCount > 0 ? std::round(plain) : std::trunc(plain);
    // getCurrentClip indexes the array with this result unchecked, so it must stay within the
    // slots. The slot itself may be empty, which is why callers test the clip for null.
    return int32_t(std::clamp(slot, 0.0, double(PianoRollConfig::kNumClips - 1)));
}

ControllerClipBase* PianoRollControllerBase::getCurrentClip()
{
    return config_.clips[size_t(getCurrentSlot())];
}

bool PianoRollControllerBase::isNoteSounding(const MidiNote& note)
{
    const int32_t row = note.noteNum - config_.minRow;
    // The flag that animate sets is a cheap first test for the whole row; the time test below then
    // tells which of the row's notes is meant. Rows count from minRow: note 60 with minRow 36 is
    // row 24.
    if (!config_.rowFlags || row < 0 || row > config_.maxRow - config_.minRow || config_.rowFlags[row] == 0)
        return false;
    const double position = getPlayPosition();
    return note.timeStamp <= position && note.timeStamp + note.length >= position;
}

bool PianoRollControllerBase::isRecording()
{
    return roleValue(PianoRollConfig::kRecord) > 0.0;
}

bool PianoRollControllerBase::isPitchExpressionEditOn()
{
    return roleValue(PianoRollConfig::kPitchExpressionEdit) > 0.0;
}

LassoSelection* PianoRollControllerBase::getLassoSelection()
{
    return context_ ? context_->lassoSelection.get() : nullptr;
}

void PianoRollControllerBase::setNoteLassoSelected(int64_t noteIndex, bool selected, ControllerClipBase* clip)
{
    auto* lasso = getLassoSelection();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (!lasso || !clip || noteIndex < 0 || size_t(noteIndex) >= clip->noteList().size())
        return;
    const auto& note = clip->noteList()[size_t(noteIndex)];
    // Notes are matched by the entry itself, not by index, so a changed order in the clip's list
    // does not matter. If nothing changed, no message goes out.
    if (!toggleLassoEntry(
            lasso->notes, selected, [&](const auto& entry) { return entry == note; }, note))
        return;
    // Marked before the message, so that listeners already find the range out of date.
    lasso->notesRangeDirty = true;
    lasso->changed(ControllerClipBase::kNotesChanged);
}

void PianoRollControllerBase::setExpressionPointLassoSelected(int64_t noteIndex, int32_t expression,
                                                              int64_t pointIndex, bool selected,
                                                              ControllerClipBase* clip)
{
    if (auto* lasso = getLassoSelection(); lasso && clip)
        lasso->setExpressionPointSelected(noteIndex, expression, pointIndex, selected, *clip);
}

void PianoRollControllerBase::setAutomationPointLassoSelected(int64_t pointIndex, bool selected)
{
    auto* lasso = getLassoSelection();
    if (!lasso)
        return;
    // Automation points are kept as plain indices, and no message is sent from here.
    toggleLassoEntry(
        lasso->automationPoints, selected, [&](int64_t entry) { return entry == pointIndex; }, pointIndex);
}

void PianoRollControllerBase::commitLassoSelection()
{
    auto* lasso = getLassoSelection();
    auto* clip = getCurrentClip();
    if (lasso && clip)
        clip->commitLassoSelection(*lasso);
}

void PianoRollControllerBase::clearSelection()
{
    if (auto* clip = getCurrentClip())
        clip_time_selection::clearAll(*clip);
}

void PianoRollControllerBase::setTimeSelection(double a, double b)
{
    auto* clip = getCurrentClip();
    if (!clip || !std::isfinite(a) || !std::isfinite(b))
        return;
    double lo = std::min(a, b);
    double hi = std::max(a, b);
    // Snapping widens the range outward: with division 4, 1.1 to 1.6 becomes 1.0 to 1.75.
    if (clip->snapEnabled && clip->gridDivision > 0) {
        const double step = 1.0 / clip->gridDivision;
        const double unsnapped = lo;
        lo = std::floor(lo / step) * step;
        // Compared with the unsnapped start, because lo has already moved. Equal ends mean a
        // click, which stays an empty range at the snapped start instead of growing to a full
        // step.
        hi = hi != unsnapped ? std::ceil(hi / step) * step : lo;
    }
    // Lassoed and selected notes widen the range after snapping, so their exact times are kept
    // even off the grid: a note ending at 1.8 moves an end of 1.75 to 1.8.
    if (auto* lasso = getLassoSelection(); lasso && !lasso->notes.empty()) {
        for (const auto& note : lasso->notes) {
            lo = std::min(lo, note->timeStamp);
            hi = std::max(hi, note->endTime());
        }
        lasso->notesRangeDirty = false;
    }
    if (const auto range = clip_time_selection::selectedNotesRange(*clip)) {
        lo = std::min(lo, range->first);
        hi = std::max(hi, range->second);
    }
    auto& selection = clip->timeSelection;
    if (selection.start == lo && selection.end == hi)
        return;
    selection.start = lo;
    selection.end = hi;
    // The range no longer comes from the notes alone; the flag is cleared before listeners are
    // told.
    clip->timeSelectionFollowsNotes = false;
    clip->changed(ControllerClipBase::kTimeSelectionChanged);
}

void PianoRollControllerBase::setRegionToSelection()
{
    auto* clip = getCurrentClip();
    if (!clip)
        return;
    clip_time_selection::recompute(*clip);
    const double start = clip->timeSelection.start;
    const double end = clip->timeSelection.end;
    // Written as a negated test so that a NaN length is refused too. The shortest region is 1/32
    // beat, and a start before 0 is not accepted.
    if (!(end - start >= 0.03125) || start < 0.0)
        return;
    if (clip->regionStartBeats == start && clip->regionEndBeats == end)
        return;
    const double oldStart = clip->regionStartBeats;
    const double oldEnd = clip->regionEndBeats;
    // An offset at or beyond the old length is replaced by 0 for the undo: a region from 4 to 8
    // with offset 5 is restored with offset 0.
    const double oldOffset = clip->regionOffsetBeats < oldEnd - oldStart ? clip->regionOffsetBeats : 0.0;
    INorvaController* controller = stepsEndRecording() ? controller_ : nullptr;
    auto perform = [controller, clip, start, end] {
        if (controller)
            controller->stopClipRecording();
        // Each result is stored before the two are combined, because || on the calls themselves
        // would skip the second setter once the first returned true.
        const bool startChanged = clip->setRegionStart(start, false, false);
        const bool endChanged = clip->setRegionEnd(end, false, false, false);
        clip->validateRegion(startChanged || endChanged);
    };
    auto undo = [controller, clip, oldStart, oldEnd, oldOffset] {
        if (controller)
            controller->stopClipRecording();
        const bool startChanged = clip->setRegionStart(oldStart, false, true);
        const bool endChanged = clip->setRegionEnd(oldEnd, false, false, true);
        // The offset is measured from the region start, so it is restored after start and end are
        // back.
        const bool offsetChanged = clip->setRegionOffset(oldOffset, false, true);
        clip->validateRegion(startChanged || endChanged || offsetChanged);
    };
    performAsOneStep(undo_, perform, undo);
}

ControllerClipBase::LaneTab* PianoRollControllerBase::getSelectedLane()
{
    auto* clip = getCurrentClip();
    // Points into the clip itself, so fetch it again after a change of clip rather than keeping
    // it.
    return clip ? &clip->selectedLane : nullptr;
}

int32_t PianoRollControllerBase::gridDivisionAfter(int32_t command, int32_t division)
{
    switch (command) {
    case kDoubleGrid: {
        // 16 may double to 32, but 24 would give 48 and stays as it is.
        const int32_t doubled = division * 2;
        return doubled <= 32 ? doubled : division;
    }
    case kHalfGrid:
        // Only even divisions can be halved in whole steps: 6 becomes 3, and 3 stays 3.
        return division % 2 == 0 && division > 0 ? division / 2 : division;
    case kTriplets:
        // Switches between straight and triplet steps: 6 goes back to 4, and 4 becomes 6. With
        // integer division 1 / 2 is 0, so division 1 stays 1; the max turns a 0 into 1.
        if (division % 3 == 0)
            return std::max(1, division - division / 3);
        return std::max(1, division + division / 2);
    default:
        return division;
    }
}

void PianoRollControllerBase::gridCommand(int32_t command)
{
    auto* clip = getCurrentClip();
    if (!clip)
        return;
    switch (command) {
    case kDoubleGrid:
    case kHalfGrid:
    case kTriplets:
        // The division changes only while snap is on, whereas the two toggles below work in either
        // state.
        if (clip->snapEnabled)
            clip->setGridDivision(gridDivisionAfter(command, clip->gridDivision));
        break;
    case kToggleSnap:
        clip->setSnapEnabled(!clip->snapEnabled);
        break;
    case kToggleAutoAdjust:
        clip->setAutoAdjustGrid(!clip->autoAdjustGrid);
        break;
    default:
        break;
    }
}
