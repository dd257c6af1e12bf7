/*
 * Converts parameter values between the normalised 0..1 scale and plain units, and keeps both
 * forms of a live parameter in step. A write is clamped, then mapNormalizedToPlain() turns
 * inverted ranges round before applyParamMapping() applies the formula; plainToNormalized() goes
 * the other way. init() comes before the setters, since they map with the spec it adjusts.
 */
#include "source/Core/State/ModuleParam.h"

#include <algorithm>
#include <cmath>

double clampNormalized(double x)
{
    if (!std::isfinite(x) || x < 0.0)
        return 0.0;
    return x > 1.0 ? 1.0 : x;
}

double applyParamMapping(double x, double lo, double hi, double curve, int32_t steps, int32_t mapping)
{
    switch (mapping) {
    case kMappingIdentity:
        return x;
    case kMappingPower:
        if (curve != 1.0)
            x = std::pow(x, curve);
        if (steps == 0)
            return lo + (hi - lo) * x;
        // The scale is cut into steps + 1 equal zones. With lo 0 and 4 steps, 0.5 gives trunc(2.5)
        // = 2, while 1.0 gives 5, which the minimum holds at 4.
        return lo + std::min(std::trunc((steps + 1.0) * x), double(steps));
    case kMappingExponential:
        // The ratio requires a non-zero lo; from 10 to 1000, x = 0.5 gives 100.
        return lo * std::pow(hi / lo, x);
    case kMappingReciprocal:
        // From 1 to 4, x = 0.5 gives 4 / 2.5 = 1.6, whose reciprocal 0.625 lies midway between 1
        // and 0.25.
        return lo * hi / ((lo - hi) * x + hi);
    default:
        return 0.0;
    }
}

double mapNormalizedToPlain(double x, double minValue, double maxValue, double curve, int32_t steps,
                            int32_t mapping)
{
    x = clampNormalized(x);
    // The formulas expect lo <= hi, so an inverted range mirrors x instead: from 10 down to 0, 0.2
    // becomes 0.8 and maps to 8.
    if (minValue > maxValue)
        x = 1.0 - x;
    return applyParamMapping(x, std::min(minValue, maxValue), std::max(minValue, maxValue), curve, steps,
                             mapping);
}

double mapNormalizedToPlain(double x, const ModuleParamSpec& spec)
{
    return mapNormalizedToPlain(x, spec.minValue, spec.maxValue, spec.curve, spec.steps, spec.mapping);
}

double plainToNormalized(double plain, const ModuleParamSpec& spec)
{
    const double lo = std::min(spec.minValue, spec.maxValue);
    const double hi = std::max(spec.minValue, spec.maxValue);
    double result;
    switch (spec.mapping) {
    case kMappingPower:
        // Dividing by steps, not steps + 1, puts each step inside its zone: with 4 steps and curve
        // 1, step 1 gives 0.25, which maps back as trunc(1.25) = 1.
        result = std::pow((plain - lo) / (spec.steps >= 1 ? double(spec.steps) : hi - lo), 1.0 / spec.curve);
        break;
    case kMappingExponential: {
        result = std::log(plain / lo) / std::log(hi / lo);
        // The logarithm and the power back round differently: the neighbours within a few
        // steps are tried so that a stored plain value reads back as itself.
        double best = result;
        double bestError = std::abs(applyParamMapping(result, lo, hi, 1.0, 0, kMappingExponential) - plain);
        double x = result, y = result;
        for (int step = 0; step < 8 && bestError > 0.0; ++step) {
            x = std::nextafter(x, 2.0);
            y = std::nextafter(y, -1.0);
            for (double candidate : {x, y}) {
                const double error =
                    std::abs(applyParamMapping(candidate, lo, hi, 1.0, 0, kMappingExponential) - plain);
                if (error < bestError) {
                    best = candidate;
                    bestError = error;
                }
            }
        }
        result = std::isfinite(result) ? best : result;
        break;
    }
    case kMappingReciprocal:
        result = (plain - lo) * hi / ((hi - lo) * plain);
        break;
    default:
        result = plain;
        break;
    }
    return spec.minValue > spec.maxValue ? 1.0 - result : result;
}

void ModuleParam::init(VellParamListener* owningListener, const ModuleParamSpec& row)
{
    listener = owningListener;
    spec = row;
    owner = 0;
    ownerLock = (row.flags & kParamFlagClaimable) ? 1 : 0;
    normalized = notified = row.defaultNormalized;
    normalized = clampNormalized(normalized);
    // This tests the row's own step count, before the exponential and reciprocal cases below clear
    // the copy's.
    if (!((row.flags & kParamFlagModulatable) && row.steps == 0))
        spec.deferNotify = 0;
    switch (row.mapping) {
    case kMappingPower:
        spec.curve = std::max(spec.curve, 0.0);
        break;
    case kMappingExponential:
    case kMappingReciprocal:
        spec.steps = 0;
        spec.curve = 1.0;
        break;
    default:
        // Forcing the range to 0..1 rules out inversion, so an identity parameter's plain value
        // equals its normalised one.
        spec.minValue = 0.0;
        spec.maxValue = 1.0;
        spec.curve = 1.0;
        spec.steps = std::clamp(spec.steps, 0, 1);
        break;
    }
    plain = mapNormalizedToPlain(normalized, spec);
}

bool ModuleParam::setNormalized(double value, uint8_t writer)
{
    // A refusal returns false just as an unchanged value does, so the result alone does not tell
    // them apart.
    if (writer == 0 && ownerLock && owner != 0)
        return false;
    value = clampNormalized(value);
    const bool changed = value != normalized;
    normalized = value;
    plain = mapNormalizedToPlain(value, spec);
    if (!spec.deferNotify) {
        // All fields are updated before the call, so the listener sees the new state; when
        // deferred, `notified` keeps the older value.
        notified = value;
        if (listener)
            listener->paramChanged(this, value);
    }
    return changed;
}

double ModuleParam::setNormalizedSilently(double value)
{
    normalized = clampNormalized(value);
    plain = mapNormalizedToPlain(normalized, spec);
    return plain;
}
