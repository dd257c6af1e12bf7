#pragma once

#include "source/Parameters/ListParameter.h"
#include "source/Parameters/TimeParameter.h"

#include <functional>
#include <string>

// Times and rates that are either free or, while a sync switch is on, a note length from a
// table of divisions ("bar", "2 bar", "1/4", dotted "1/4.", triplet "1/4 t", "fast").
//
// Within the division tables index mod 3 = 0 is a straight length, 1 a dotted and 2 a
// triplet length; lengths that are not allowed fall back to the straight one beside them.

// The switches a tempo-synced parameter watches; any may be absent.
struct SyncSwitches
{
    vst3::Parameter* sync = nullptr;
    vst3::Parameter* dotted = nullptr;
    vst3::Parameter* triplet = nullptr;
};

class LFOParameter : public TimeParameter
{
    VST3_CLASS_ID("LFOParameter", TimeParameter)
public:
    using NameOfDivision = std::function<std::string(int32_t)>;
    using DivisionTest = std::function<bool(int32_t)>;

    LFOParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                 const SyncSwitches& switches, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                 std::string_view shortTitle = {});

    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

    // The division of a normalised value; here a larger value is a shorter length.
    virtual int32_t divisionIndex(double x) const;

    bool isSynced() const { return synced; }
    bool isDottedAllowed() const { return dottedAllowed; }
    bool isTripletsAllowed() const { return tripletsAllowed; }
    int32_t getFirstIndex() const { return firstIndex; }
    int32_t getLastIndex() const { return lastIndex; }

protected:
    // The division index of i after dropping lengths that are not allowed.
    int32_t allowedIndex(int32_t i) const;
    int32_t rateDirectionIndex(double x) const;
    int32_t timeDirectionIndex(double x) const;
    // The name of the division of x, or an empty text.
    std::string divisionText(double x) const;
    // The normalised value of a typed note length (the synced reading).
    double parseDivision(const std::string& text) const;
    // A switch value that sets a flag: exactly 1.
    static bool isFullyOn(const WatchedParameter& p) { return p.normalized() == 1.0; }

    WatchedParameter syncSwitch;
    WatchedParameter dottedSwitch;
    WatchedParameter tripletSwitch;
    bool synced = true;
    bool dottedAllowed = false;
    bool tripletsAllowed = false;
    bool barShorthand = true;
    int32_t firstIndex = 0;
    int32_t lastIndex = 42;
    NameOfDivision divisionName;
    DivisionTest isDotted;
    DivisionTest isTriplet;
};

// A rate in Hz (1 / seconds), or a synced division.
class LFORateParameter : public LFOParameter
{
    VST3_CLASS_ID("LFORateParameter", LFOParameter)
public:
    LFORateParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                     const SyncSwitches& switches, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                     std::string_view shortTitle = {});

    double secondsToPlain(double seconds) const override { return 1.0 / seconds; }
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;

    // The switch that multiplies the free range by ten.
    void setTimesTenSwitch(vst3::Parameter* param) { timesTenSwitch.attach(param, this); }
    void setFixedDecimals(bool value) { fixedDecimals = value; }
    void setOmitHzSuffix(bool value) { omitHzSuffix = value; }

protected:
    // The free rate in Hz with the decimals lowered for larger values.
    std::string rateText(double x) const;
    void applyTimesTen();

    WatchedParameter timesTenSwitch;
    bool fixedDecimals = false;
    bool omitHzSuffix = false;
};

// An effect LFO's rate; synced, its lowest position is "Off".
class FXLFORateParameter : public LFORateParameter
{
    VST3_CLASS_ID("FXLFORateParameter", LFORateParameter)
public:
    static constexpr ParamID kRateIndex = 3;

    FXLFORateParameter(std::string_view title, const ModuleParamSpec& spec, vst3::Parameter* syncSwitch,
                       int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
};

// A time, or a synced division; here a larger value is a longer length.
class LFOTimeParameter : public LFOParameter
{
    VST3_CLASS_ID("LFOTimeParameter", LFOParameter)
public:
    LFOTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                     const SyncSwitches& switches, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                     std::string_view shortTitle = {});

    int32_t divisionIndex(double x) const override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

protected:
    // The reading of the time-direction classes: synced values count from the long end.
    bool parseTime(const std::string& text, ParamValue& x) const;
};

// A delay time in ms, or one of twelve synced lengths from "fast" to "4 bar".
class DelayTimeParameter : public LFOTimeParameter
{
    VST3_CLASS_ID("DelayTimeParameter", LFOTimeParameter)
public:
    DelayTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                       vst3::Parameter* syncSwitch, int32_t flags = kDefaultFlags,
                       std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
};

// The frequency shifter's delay time.
class BodeDelayTimeParameter : public LFOTimeParameter
{
    VST3_CLASS_ID("BodeDelayTimeParameter", LFOTimeParameter)
public:
    BodeDelayTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                           vst3::Parameter* syncSwitch, int32_t flags = kDefaultFlags,
                           std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
};

// An envelope time, or while its sync switch is on one of 47 divisions from "fast" to "32 bar".
class EnvTimeParameter : public TimeParameter
{
    VST3_CLASS_ID("EnvTimeParameter", TimeParameter)
public:
    static constexpr int32_t kEnvDivisionCount = 47;

    EnvTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                     vst3::Parameter* syncSwitch, vst3::UnitID unitId = 0);
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

    static std::string_view divisionName(int32_t index);

private:
    bool isSynced() const { return syncSwitch && syncSwitch.normalized() != 0.0; }

    WatchedParameter syncSwitch;
};
