// The modulation matrix: 64 mod slots and the flags that tell the editor about changes.
#pragma once

#include "source/DSP/Modulation/ModSlot.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class ModuleLookup;
namespace vst3 {
class ComponentBase;
}

class ModMatrix
{
public:
    static constexpr int32_t kNumSlots = 64;
    static constexpr int32_t kNumVoices = 32;

    explicit ModMatrix(ModuleLookup* lookup);

    ModSlot& slot(int32_t index) { return *slots_[static_cast<size_t>(index)]; }
    const ModSlot& slot(int32_t index) const { return *slots_[static_cast<size_t>(index)]; }

    // Every slot to its defaults (owner 0) with the changed flag raised after each; nothing while
    // the matrix is locked.
    void resetSlots();
    // Re-reads the slots' destinations against the modules; the destinations changed.
    void rebuild();

    // "ModMatrixChanged" and then "ModDestsChanged" for the flags that were set.
    void sendChangeMessages(vst3::ComponentBase* sender);
    void markChanged() { matrixChanged_.store(1); }
    void markDestinationsChanged() { destsChanged_.store(1); }

    bool locked = false;
    // Per voice: its destination record and the module it belongs to.
    std::vector<std::pair<void*, VellModule*>> voiceDestinations;

private:
    std::array<std::unique_ptr<ModSlot>, kNumSlots> slots_;
    std::atomic<uint8_t> matrixChanged_{0};
    std::atomic<uint8_t> destsChanged_{0};
};
