#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "source/Core/State/ModuleParam.h"
#include "source/Core/State/ReflectiveEnum.h"

// Observer of every parameter change of a module (the modulation matrix and the like).
class VellModuleListener
{
public:
    virtual void paramChanged(double normalized, int32_t listenerTag, int32_t paramIndex) = 0;

protected:
    ~VellModuleListener() = default;
};

// One member of a "plainParams" object (a plain value, or for a parameter of named values the name
// of its value) as the row's normalised value, not clamped; a name the row does not know reads as
// the default. Throws the JSON type error for a member that is neither a number nor such a name.
double normalizedOfPlainMember(const ModuleParamSpec& spec, const nlohmann::json& member);

// Base of every engine and state module: a type name, an instance index, parameters built
// from a constant table and named by the module's enum, ownership claims, change notices
// and the module's JSON state.
//
// JSON form: parent["<typeName><instanceIndex>"] = {"plainParams": {name: plain, ...}}, holding
// only the parameters away from their defaults (list parameters by the names of their values),
// or {"plainParams": "default"} when none is. Reading also accepts the older {"parameters":
// {name: normalised, ...}}; parameters missing from the node return to their defaults.
class VellModule : public VellParamListener
{
public:
    VellModule(const ModuleParamSpec* specTable, const ReflectiveEnum* names, int32_t rowCount,
               const char* moduleTypeName, int32_t instance);
    VellModule(const VellModule&) = delete;
    VellModule& operator=(const VellModule&) = delete;

    // Mirrors the value into `values` and tells the module listener.
    void paramChanged(ModuleParam* param, double normalized) override;
    virtual ~VellModule();
    virtual void resetToDefaults(uint8_t writer);
    virtual void setContentFlag(bool flag);
    virtual void toJson(nlohmann::json& parent, bool omitIndex) const;
    // Answers false when the node is missing or malformed, or when a member had the wrong
    // kind (that parameter returns to its default; every other member is still read and the
    // closing notice of all parameters still runs).
    virtual bool fromJson(const nlohmann::json& parent);
    virtual void setAllToDefault(uint8_t writer);
    virtual void notifyAllParams();
    virtual bool setParamNormalized(int32_t index, double value, uint8_t writer);
    // Claims (or with id 0 releases) every claimable parameter when applyToParams is set.
    virtual void setParamOwner(uint8_t ownerId, bool applyToParams);
    virtual double getModulationScale(int32_t index) const;

    int32_t getNumAutomatableParams() const;
    void copyParamsFrom(const VellModule& other);
    // Sets parameter i to element i (normalised, writer 0); elements beyond the parameters are ignored.
    void setAllFromVector(const std::vector<double>& normalizedValues);
    void setParamPlain(int32_t index, double plainValue);
    bool isParamNonZero(int32_t index) const;
    double toPlainValue(int32_t index, double normalized) const;
    void getNormalizedValues(std::vector<double>& out) const;
    // The member name this module writes: "<typeName><instanceIndex>", or "<typeName>" alone.
    std::string jsonKey(bool omitIndex) const;
    // The member "<typeName><instanceIndex>", else "<typeName>", else a shared null value.
    const nlohmann::json& findJsonNode(const nlohmann::json& document) const;

    int32_t numParams() const { return static_cast<int32_t>(params.size()); }
    ModuleParam& param(int32_t index) { return params[static_cast<size_t>(index)]; }
    const ModuleParam& param(int32_t index) const { return params[static_cast<size_t>(index)]; }
    // Where the module reads its live values from: a slice of an engine parameter-value set
    // (one double per parameter), or its own values for null.
    void bindLiveValues(double* live) { valuesData = live != nullptr ? live : values.data(); }

    // Parameter index of a record of this module, or -1.
    int32_t indexOf(const ModuleParam* p) const;

    const char* typeName = nullptr;
    int32_t instanceIndex = 0;
    std::vector<ModuleParam> params;
    std::vector<double> values;  // normalised values as last notified
    VellModuleListener* moduleListener = nullptr;
    int32_t listenerTag = 0;
    uint8_t owner = 0;  // the id last given to setParamOwner; non-zero means locked
    uint8_t voiceModule = 0;
    const ReflectiveEnum* paramNames = nullptr;
    std::vector<ModuleParam*> paramPtrs;
    double* valuesData = nullptr;
    int32_t subclassData = 0;

protected:
    // Reads one member of "plainParams" (plain, list values by name) or "parameters"
    // (normalised) as the parameter's normalised value; throws the JSON type error.
    double readPlainMember(int32_t index, const nlohmann::json& member) const;
};
