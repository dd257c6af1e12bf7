// How the editor reaches the curves of the modulation matrix's slots.
#pragma once

#include <cstddef>
#include <cstdint>

struct LFOCurveData;
class ModSlot;

// Curve 0 or 1 of a slot. Converted to a pointer it gives the slot's own record of the curve,
// made on first use (off the audio thread), so that the address the editor keeps shows every
// later change of that slot's curve. Null for a link to no slot.
class ModSlotCurveLink
{
public:
    ModSlotCurveLink() = default;
    ModSlotCurveLink(std::nullptr_t) {}
    ModSlotCurveLink(ModSlot* slot, int32_t curve) : slot_(slot), curve_(curve) {}
    operator const LFOCurveData*() const;

private:
    ModSlot* slot_ = nullptr;
    int32_t curve_ = 0;
};
