#include "source/DSP/Modulation/ModMatrix.h"

#include "source/Core/Messages/OutgoingMessage.h"

ModMatrix::ModMatrix(ModuleLookup* lookup)
{
    for (int32_t i = 0; i < kNumSlots; ++i) {
        slots_[static_cast<size_t>(i)] = std::make_unique<ModSlot>(i);
        slots_[static_cast<size_t>(i)]->lookup = lookup;
    }
    voiceDestinations.reserve(kNumVoices);
}

void ModMatrix::resetSlots()
{
    if (locked)
        return;
    for (auto& s : slots_) {
        s->resetToDefaults(0);
        markChanged();
    }
}

void ModMatrix::rebuild()
{
    markDestinationsChanged();
}

void ModMatrix::sendChangeMessages(vst3::ComponentBase* sender)
{
    if (matrixChanged_.exchange(0) != 0)
        OutgoingMessage(sender, "ModMatrixChanged").send();
    if (destsChanged_.exchange(0) != 0)
        OutgoingMessage(sender, "ModDestsChanged").send();
}
