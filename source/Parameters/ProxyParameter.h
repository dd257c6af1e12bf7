#pragma once

#include "source/Parameters/NorvaParameter.h"

#include <string_view>

// A host parameter with a fixed id that can be bound to another parameter at run time. While
// bound it shows the target's description under its own id, forwards every value operation
// to the target and follows the target's value; unbound it is a placeholder with its own
// title whose operations act on itself.
class ProxyParameter : public NorvaParameter
{
public:
    ProxyParameter(std::string_view title, ParamID id, vst3::UnitID unitId, int32_t flags,
                   std::string_view shortTitle = {});
    ~ProxyParameter() override;

    // Follows the target: its value changes and its destruction.
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;

    // The shown description (the target's, under the proxy's id, while bound).
    const vst3::ParameterInfo& getInfo() const override { return shownInfo.get(); }
    vst3::ParameterInfo& getInfo() override { return shownInfo.edit(); }
    void setUnitID(vst3::UnitID id) override;
    vst3::UnitID getUnitID() override;
    // Shares the own description and the shown one.
    void shareInfo() override;

    bool setNormalized(ParamValue v) override;
    void toString(ParamValue valueNormalized, vst3::String128 string) const override;
    bool fromString(const vst3::TChar* string, ParamValue& valueNormalized) const override;
    ParamValue toPlain(ParamValue valueNormalized) const override;
    ParamValue toNormalized(ParamValue plainValue) const override;
    int32_t getPrecision() const override;
    void setPrecision(int32_t value) override;

    bool isModulatable() const override;
    bool isLockable() const override;
    void setLockable(bool value) override;
    bool isLocked() const override;
    void setLocked(bool value) override;
    int32_t getDisplayDigits() const override;
    void setDisplayDigits(int32_t digits) override;
    void setShowPlusSign(bool value) override;

    // Binds the proxy to a target (or unbinds it with null): it leaves the old target, becomes
    // a dependent of the new one holding a reference, and takes its value. The shown
    // description is not refreshed here: call updateInfo.
    void setTarget(NorvaParameter* newTarget);
    NorvaParameter* getTarget() const { return static_cast<NorvaParameter*>(target.get()); }
    bool hasTarget() const { return static_cast<bool>(target); }

    // Bound: the target's description with the proxy's id; unbound: the own description. The
    // shown description is shared once the own one is.
    void updateInfo();
    const vst3::ParameterInfo& getOwnInfo() const { return info(); }

private:
    // Takes a value as its own and tells its dependents when it differs.
    void follow(double value);

    vst3::ParameterInfoHolder shownInfo;
    WatchedParameter target;
};
