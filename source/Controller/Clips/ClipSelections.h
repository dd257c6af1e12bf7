// The selections of the editor's clip pages that outlive any one page: which clip slots are
// selected (for actions on several slots and for dragging several clips at once) and what a
// lasso in the piano roll holds. Each follows the parameters whose values are the current clips:
// when one changes, the slot selection moves to that slot and the lasso empties. Pages hear
// changes as dependents.
//
// User-interface thread only.
#pragma once

#include "sdk/vst3/fobject.h"
#include "source/Controller/Clips/ClipEditSelection.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ParamIds.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ControllerClipBase;

class ClipSelection : public vst3::FObject
{
public:
    static constexpr vst3::int32 kSelectionChanged = 1;

    ClipSelection() = default;
    // Tells the dependents (3) before the lists go.
    ~ClipSelection() override;

    // The parameter whose plain value is the current slot.
    void follow(vst3::Parameter* parameter);
    void stopFollowing() { watched_.detach(); }

    // Exactly `slot`, anchored there (1).
    void selectSingle(int32_t slot);
    // A slot outside the selection becomes the whole selection (1); inside, only the anchor moves.
    void selectKeepingGroup(int32_t slot);

    // Where the selection lands when its first slot goes to `target` (none for a negative
    // target or no selection), in selection order; always announced (1).
    void getShiftedIndices(int32_t target);
    // Whether the selection, its first slot moved to `target`, ends before slot 12.
    bool fitsAt(int32_t target) const;

    ParamID watchedParamId() const { return watchedParamId_; }

    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

    // The selected slots 0..11 in the order they were added, and the slot last clicked or set.
    std::vector<int32_t> selectedSlots;
    int32_t anchorSlot = -1;
    // The selection moved to a drop target, for the drop preview.
    std::vector<int32_t> shiftedSlots;
    // A drag of the selection runs: the strip shows the drop preview and its keys pause.
    bool dragging = false;

private:
    WatchedParameter watched_;
    ParamID watchedParamId_ = kNoParamID;
};

class LassoSelection : public vst3::FObject
{
public:
    static constexpr vst3::int32 kCleared = 4;
    static constexpr vst3::int32 kNotesChanged = 5;

    LassoSelection() = default;
    // Tells the dependents (3) before the lists go.
    ~LassoSelection() override;

    // The current MIDI clip and the current arp pattern.
    void follow(vst3::Parameter* clip, vst3::Parameter* pattern);
    void stopFollowing();

    // Nothing in the lasso (4, also when it was empty).
    void clear();

    // The clip's note at `noteIndex` enters or leaves the lasso (5 when it did).
    void setNoteSelected(int64_t noteIndex, bool select, const ControllerClipBase& clip);
    // A point of expression list `list` (2: the tuning list) enters or leaves the lasso.
    void setExpressionPointSelected(int64_t noteIndex, int32_t list, int64_t pointIndex, bool select,
                                    const ControllerClipBase& clip);
    // The span of `notes`, computed again when they changed.
    TimeRange getNotesRange();

    std::vector<std::shared_ptr<MidiNote>> notes;
    TimeRange notesRange;
    bool notesRangeDirty = false;
    std::vector<ExpressionPointRef> expressionPoints;
    std::vector<ExpressionPointRef> tuningPoints;
    std::vector<int64_t> automationPoints;

    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

private:
    std::array<WatchedParameter, 2> watched_;
};
