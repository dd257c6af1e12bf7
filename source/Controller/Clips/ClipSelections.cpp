#include "source/Controller/Clips/ClipSelections.h"

#include "sdk/vst3/parameter.h"

#include <algorithm>
#include <cmath>

using vst3::FUnknown;
using vst3::IDependent;
using vst3::int32;
using vst3::Parameter;

ParameterFollower::~ParameterFollower()
{
    stopFollowing();
}

void ParameterFollower::follow(Parameter* parameter)
{
    if (!parameter || parameter->hasDependent(this))
        return;
    parameter->addDependent(this);
    followed_.push_back(parameter);
}

void ParameterFollower::stopFollowing()
{
    for (Parameter* parameter : followed_)
        parameter->removeDependent(this);
    followed_.clear();
}

Parameter* ParameterFollower::followedParameter(FUnknown* changedUnknown) const
{
    auto* parameter = dynamic_cast<Parameter*>(vst3::FObject::unknownToObject(changedUnknown));
    return std::find(followed_.begin(), followed_.end(), parameter) != followed_.end() ? parameter : nullptr;
}

bool ParameterFollower::forgetsDestroyed(Parameter* parameter, int32 message)
{
    if (message != IDependent::kWillDestroy)
        return false;
    parameter->removeDependent(this);
    followed_.erase(std::remove(followed_.begin(), followed_.end(), parameter), followed_.end());
    return true;
}

void ClipSelection::follow(Parameter* parameter)
{
    if (!parameter)
        return;
    watchedParamId_ = parameter->getInfo().id;
    ParameterFollower::follow(parameter);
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
    Parameter* parameter = followedParameter(changedUnknown);
    if (!parameter || forgetsDestroyed(parameter, message))
        return;
    if (message == kChanged && parameter->getInfo().id == watchedParamId_)
        selectKeepingGroup(static_cast<int32_t>(std::trunc(parameter->toPlain(parameter->getNormalized()))));
}

void LassoSelection::clear()
{
    notesRangeDirty = !notes.empty();
    notes.clear();
    automationPoints.clear();
    changed(kCleared);
}

void LassoSelection::update(FUnknown* changedUnknown, int32 message)
{
    Parameter* parameter = followedParameter(changedUnknown);
    if (!parameter || forgetsDestroyed(parameter, message))
        return;
    if (message == kChanged)
        clear();
}
