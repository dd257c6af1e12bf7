// The selections of the editor's clip pages that outlive any one page: which clip slots are
// selected (for actions on several slots and for dragging several clips at once) and what a
// lasso in the piano roll holds. Each follows a parameter whose value is the current clip: when
// it changes, the slot selection moves to that slot and the lasso empties. Pages hear changes
// as dependents.
//
// User-interface thread only.
#pragma once

#include "sdk/vst3/fobject.h"
#include "source/Parameters/ParamIds.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vst3 {
class Parameter;
}
struct MidiNote;

// Follows parameters as their dependent and stops before they or it go.
class ParameterFollower : public vst3::FObject
{
public:
    ~ParameterFollower() override;
    void follow(vst3::Parameter* parameter);
    void stopFollowing();

protected:
    // The followed parameter behind a change, or null.
    vst3::Parameter* followedParameter(vst3::FUnknown* changedUnknown) const;
    // A followed parameter that is about to go is no longer followed.
    bool forgetsDestroyed(vst3::Parameter* parameter, vst3::int32 message);

private:
    std::vector<vst3::Parameter*> followed_;
};

class ClipSelection : public ParameterFollower
{
public:
    static constexpr vst3::int32 kSelectionChanged = 1;

    // The parameter whose plain value is the current slot.
    void follow(vst3::Parameter* parameter);

    // Exactly `slot`, anchored there (1).
    void selectSingle(int32_t slot);
    // A slot outside the selection becomes the whole selection (1); inside, only the anchor moves.
    void selectKeepingGroup(int32_t slot);

    ParamID watchedParamId() const { return watchedParamId_; }

    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

    // The selected slots 0..11 in the order they were added, and the slot last clicked or set.
    std::vector<int32_t> selectedSlots;
    int32_t anchorSlot = -1;

private:
    ParamID watchedParamId_ = kNoParamID;
};

class LassoSelection : public ParameterFollower
{
public:
    static constexpr vst3::int32 kCleared = 4;

    // Nothing in the lasso (4, also when it was empty).
    void clear();

    std::vector<std::shared_ptr<MidiNote>> notes;
    // The span of `notes` is computed again when they changed.
    bool notesRangeDirty = false;
    std::vector<int64_t> automationPoints;

    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
};
