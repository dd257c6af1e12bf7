// Edit-controller parameters: Parameter (an FObject with its ParameterInfo and normalised
// value), StringListParameter, and ParameterContainer, which owns a controller's parameters.
#pragma once

#include "sdk/vst3/fobject.h"
#include "sdk/vst3/ivsteditcontroller.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vst3 {

inline constexpr UnitID kRootUnitId = 0;

// The plain index of x on a list of stepCount + 1 entries: min(int(x * (n + 1)), n), 0 when
// the list has no steps.
int32 stringListToPlain(ParamValue x, int32 stepCount);
ParamValue stringListToNormalized(ParamValue index, int32 stepCount);

// A parameter's info: a copy of its own, or one process-wide copy that every holder of an equal
// info shares (counted, and freed with its last holder). A shared info is never written: a change
// takes a copy of its own first. Used on the message thread; the pool itself is locked.
class ParameterInfoHolder
{
public:
    explicit ParameterInfoHolder(const ParameterInfo& info);
    ~ParameterInfoHolder();
    ParameterInfoHolder(const ParameterInfoHolder&) = delete;
    ParameterInfoHolder& operator=(const ParameterInfoHolder&) = delete;

    const ParameterInfo& get() const { return *info_; }
    // For changing the info: its own copy, taken first while it is shared.
    ParameterInfo& edit();
    // Reads the info from the pool from now on.
    void share();
    // Replaces the info by a shared copy of `info`.
    void shareAs(const ParameterInfo& info);
    bool shared() const { return !own_; }

private:
    void leavePool();

    std::unique_ptr<ParameterInfo> own_;  // null while shared
    const ParameterInfo* info_;
};

class Parameter : public FObject
{
    VST3_CLASS_ID("Parameter", FObject)
public:
    Parameter();
    explicit Parameter(const ParameterInfo& info);
    // Texts are UTF-8; each is cut to the 128-unit field of the ParameterInfo.
    Parameter(std::string_view title, ParamID tag, std::string_view units = {},
              ParamValue defaultValueNormalized = 0.0, int32 stepCount = 0,
              int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
              std::string_view shortTitle = {});

    ~Parameter() override;

    virtual const ParameterInfo& getInfo() const { return info(); }
    // For changing the info: a parameter sharing its info takes its own copy first.
    virtual ParameterInfo& getInfo() { return info(); }
    virtual void setUnitID(UnitID id);
    virtual UnitID getUnitID() { return info().unitId; }

    // From now on the parameter reads its info from one process-wide copy that every
    // parameter with an equal info shares (the many parameters each instance makes alike),
    // until it is changed through getInfo(). Call it once the info is final.
    virtual void shareInfo() { info_.share(); }
    bool sharesInfo() const { return info_.shared(); }

    virtual ParamValue getNormalized() const { return valueNormalized; }
    // Clamps to 0..1; a different value is stored and announced with changed(kChanged).
    // NaN is ignored. Answers whether the value changed.
    virtual bool setNormalized(ParamValue v);

    // "On"/"Off" for a switch (step count 1), else the plain value with `precision` decimals.
    virtual void toString(ParamValue valueNormalized, String128 string) const;
    // Reads a number from the text as the normalised value.
    virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
    virtual ParamValue toPlain(ParamValue valueNormalized) const { return valueNormalized; }
    virtual ParamValue toNormalized(ParamValue plainValue) const { return plainValue; }

    virtual int32 getPrecision() const { return precision; }
    virtual void setPrecision(int32 value) { precision = value; }

protected:
    const ParameterInfo& info() const { return info_.get(); }
    ParameterInfo& info() { return info_.edit(); }

    ParamValue valueNormalized = 0.0;
    int32 precision = 4;

private:
    ParameterInfoHolder info_;
};

// A list parameter whose entries are texts; the step count follows the number of entries.
class StringListParameter : public Parameter
{
    VST3_CLASS_ID("StringListParameter", Parameter)
public:
    StringListParameter(std::string_view title, ParamID tag, std::string_view units = {},
                        int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                        UnitID unitID = kRootUnitId, std::string_view shortTitle = {});

    virtual void appendString(std::string_view text);
    virtual bool replaceString(int32 index, std::string_view text);
    int32 stringCount() const { return static_cast<int32>(strings_.size()); }

    void toString(ParamValue valueNormalized, String128 string) const override;
    // Exact match of an entry's text.
    bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
    ParamValue toPlain(ParamValue valueNormalized) const override;
    ParamValue toNormalized(ParamValue plainValue) const override;

private:
    std::vector<std::string> strings_;
};

// Owns its parameters (one reference each) and finds them by id or by index.
class ParameterContainer
{
public:
    ParameterContainer() = default;
    ParameterContainer(const ParameterContainer&) = delete;
    ParameterContainer& operator=(const ParameterContainer&) = delete;
    ~ParameterContainer();

    void init(int32 initialSize = 10);
    // Takes over the caller's reference. A later parameter with an id already present
    // replaces the earlier one in the id index (both stay owned). Answers the parameter.
    Parameter* addParameter(Parameter* p);
    Parameter* addParameter(const ParameterInfo& info);

    Parameter* getParameter(ParamID tag) const;
    Parameter* getParameterByIndex(int32 index) const;
    int32 getParameterCount() const { return static_cast<int32>(params_.size()); }
    const std::vector<Parameter*>& parameters() const { return params_; }

    // Releases every parameter, empties the list and clears the id index.
    void removeAll();

private:
    std::vector<Parameter*> params_;
    std::unordered_map<ParamID, int32> index_;
};

}  // namespace vst3
