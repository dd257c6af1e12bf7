#pragma once

#include <cstdint>

class ReflectiveEnum;
struct ModuleParam;

// Value mappings between the normalised scale 0..1 and a parameter's plain values.
enum ParamMapping : int32_t
{
    kMappingIdentity = 0,
    kMappingPower = 1,        // (x^curve), continuous or in whole steps above the minimum
    kMappingExponential = 2,  // lo·(hi/lo)^x
    kMappingReciprocal = 3,   // evenly spaced in 1/value
};

enum ModuleParamFlags : int32_t
{
    kParamFlagClaimable = 1,    // an owner can claim the parameter against anonymous writes
    kParamFlagModulatable = 2,  // modulation may target it; continuous ones may defer notices
    kParamFlagNamedValues = 4,  // plain values are named by `valueNames`
};

// One row of a module's constant parameter table.
struct ModuleParamSpec
{
    double defaultNormalized = 0.0;
    double defaultPlain = 0.0;  // the mapping of defaultNormalized
    double minValue = 0.0;      // plain value at 0
    double maxValue = 1.0;      // plain value at 1; below minValue inverts the direction
    double curve = 1.0;
    int32_t steps = 0;  // power mapping: number of steps above the minimum, 0 = continuous
    int32_t mapping = kMappingIdentity;
    int32_t flags = 0;
    int32_t deferNotify = 0;  // non-zero: changes reach the listener only through a full notice
    const ReflectiveEnum* valueNames = nullptr;
};

// Clamps a normalised value to 0..1; NaN and infinities become 0.
double clampNormalized(double x);

// Plain value of x for lo <= hi (no direction handling).
double applyParamMapping(double x, double lo, double hi, double curve, int32_t steps, int32_t mapping);

// Plain value of a normalised value: clamps x, inverts it when min > max, then maps it.
double mapNormalizedToPlain(double x, double minValue, double maxValue, double curve, int32_t steps,
                            int32_t mapping);
double mapNormalizedToPlain(double x, const ModuleParamSpec& spec);

// Normalised value of a plain value under the row's range, curve, steps and mapping; not clamped
// (callers clamp).
double plainToNormalized(double plain, const ModuleParamSpec& spec);

// The receiver of a parameter's change notices (the owning module).
class VellParamListener
{
public:
    virtual void paramChanged(ModuleParam* param, double normalized) = 0;

protected:
    ~VellParamListener() = default;
};

// The live value of one module parameter.
struct ModuleParam
{
    VellParamListener* listener = nullptr;
    ModuleParamSpec spec;  // copy of the table row, adjusted by init()
    double normalized = 0.0;
    double notified = 0.0;  // the value the listener was last told
    double plain = 0.0;
    uint8_t owner = 0;      // the party that claimed the parameter; 0 = unclaimed
    uint8_t ownerLock = 0;  // 1 when the parameter can be claimed

    // Builds the parameter from its row without telling the listener.
    void init(VellParamListener* owningListener, const ModuleParamSpec& row);

    // Stores a clamped value and tells the listener (unless deferred), even when unchanged.
    // An anonymous write (owner 0) to a claimed parameter is refused. Answers whether the
    // value changed.
    bool setNormalized(double value, uint8_t writer);

    // Stores a clamped value without owner test or notice; answers the new plain value.
    double setNormalizedSilently(double value);
};
