/*
 * Joins a type state's parameters with the sample of the slot that owns it. Saving and loading run
 * the parameters first, then pass the same JSON object to the slot owner for its descriptor.
 */
#include "source/Modules/Wavetable/SampleTypeState.h"

void SampleFollower::sampleChanged(const OscSample* sample)
{
    current_.store(sample, std::memory_order_release);
    playPosition.store(0.0, std::memory_order_relaxed);
    startPosition.store(-1.0, std::memory_order_relaxed);
    // Raised last, so a poll that takes the flag also finds the new record.
    changed_.store(true);
}

SampleTypeState::SampleTypeState(const std::vector<ModuleParamSpec>& rows, const ReflectiveEnum* names,
                                 const char* name, int32_t slot, SampleDescriptorOwner* owner)
    : VellModule(rows.data(), names, static_cast<int32_t>(rows.size()), name, slot), owner_(owner)
{}

void SampleTypeState::setContentFlag(bool flag)
{
    if (owner_)
        owner_->setSampleEmbedded(flag);
}

void SampleTypeState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    if (owner_)
        owner_->writeSampleDescriptor(parent[jsonKey(omitIndex)]);
}

bool SampleTypeState::fromJson(const nlohmann::json& parent)
{
    // The defaults stay in place even when the module object turns out to be absent.
    setAllToDefault(0);
    if (!VellModule::fromJson(parent))
        return false;
    const nlohmann::json& node = findJsonNode(parent);
    if (node.is_null())
        return false;
    if (owner != 0 || !owner_)
        return true;
    return owner_->readSampleDescriptor(node, typeName);
}
