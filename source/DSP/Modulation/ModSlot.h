// One row of the modulation matrix: a source (and an optional aux source) modulating one
// parameter of one module.
#pragma once

#include "source/Core/State/VellModule.h"

#include <atomic>
#include <cstdint>

class ModuleLookup;

class ModSlot : public VellModule
{
public:
    static constexpr int32_t kStraightCurve = 128;

    explicit ModSlot(int32_t instance);

    // Parameters to defaults; unless the slot is locked and `writer` does not force it, also
    // no source, no aux, no destination and a full notice.
    void resetToDefaults(uint8_t writer) override;
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    bool fromJson(const nlohmann::json& parent) override;

    void setDestination(VellModule* module, int32_t paramIndex);
    VellModule* destinationModule() const { return destModule; }
    int32_t destinationParam() const { return destParam; }

    bool takeCurveChanged(int32_t curve) { return curveChanged[curve & 1].exchange(0) != 0; }
    void markCurveChanged(int32_t curve) { curveChanged[curve & 1].store(1); }

    int32_t source = 0;
    int32_t aux = 0;
    double auxOffset = 0.0;
    double auxScale = 1.0;
    int32_t mainCurveIndex = kStraightCurve;
    int32_t auxCurveIndex = kStraightCurve;
    double amount = 1.0;
    double destinationScale = 1.0;
    // Resolves the destination named by stored JSON; the matrix sets it.
    ModuleLookup* lookup = nullptr;

private:
    VellModule* destModule = nullptr;
    int32_t destParam = -1;
    std::atomic<uint8_t> curveChanged[2] = {0, 0};
};
