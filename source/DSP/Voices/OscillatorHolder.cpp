#include "source/DSP/Voices/OscillatorHolder.h"

#include "source/DSP/Oscillators/OscState.h"

void OscillatorHolder::bind(OscState* module)
{
    module_ = module;
    selectObject();
}

void OscillatorHolder::setObject(int32_t kind, std::unique_ptr<Oscillator> object)
{
    if (kind < 0 || kind >= kNumKinds)
        return;
    objects_[static_cast<size_t>(kind)] = std::move(object);
    selectObject();
}

void OscillatorHolder::selectObject()
{
    current_ = nullptr;
    if (module_ == nullptr)
        return;
    kind_ = module_->slotKind();
    if (kind_ >= 0 && kind_ < kNumKinds)
        current_ = objects_[static_cast<size_t>(kind_)].get();
}

void OscillatorHolder::setZoneState(int32_t state)
{
    for (auto& object : objects_)
        if (object)
            object->zoneState = state;
}
