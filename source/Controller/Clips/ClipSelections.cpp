#include "source/Controller/Clips/ClipSelections.h"

#include <algorithm>
#include <cmath>

using vst3::FUnknown;
using vst3::int32;
using vst3::Parameter;

void ClipSelection::follow(Parameter* parameter)
{
    watched_.attach(parameter, this);
    watchedParamId_ = parameter ? parameter->getInfo().id : kNoParamID;
}

void ClipSelection::selectSingle(int32_t slot)
{
    selectedSlots.assign(1, slot);
    anchorSlot = slot;
    changed(kSelectionChanged);
}

void ClipSelection::selectKeepingGroup(int32_t slot)
{
    const bool inGroup = std::find(selectedSlots.begin(), selectedSlots.end(), slot) != selectedSlots.end();
    anchorSlot = slot;
    if (!inGroup) {
        selectedSlots.assign(1, slot);
        changed(kSelectionChanged);
    }
}

void ClipSelection::update(FUnknown* changedUnknown, int32 message)
{
    if (watched_.changedBy(changedUnknown, message))
        selectKeepingGroup(static_cast<int32_t>(std::trunc(watched_.plain())));
}

void LassoSelection::follow(Parameter* clip, Parameter* pattern)
{
    watched_[0].attach(clip, this);
    watched_[1].attach(pattern, this);
}

void LassoSelection::stopFollowing()
{
    for (WatchedParameter& watched : watched_)
        watched.detach();
}

void LassoSelection::clear()
{
    notesRangeDirty = !notes.empty();
    notes.clear();
    automationPoints.clear();
    tuningPoints.clear();
    lanePoints.clear();
    changed(kCleared);
}

void LassoSelection::update(FUnknown* changedUnknown, int32 message)
{
    for (WatchedParameter& watched : watched_)
        if (watched.handles(changedUnknown, message)) {
            if (message == kChanged)
                clear();
            return;
        }
}
