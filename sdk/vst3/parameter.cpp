#include "sdk/vst3/parameter.h"

#include "sdk/vst3/fstring.h"
#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace vst3 {

namespace {

// Every info some parameter shares, by id; entries live as long as the module.
struct SharedParameterInfoPool
{
    std::mutex mutex;
    std::unordered_multimap<ParamID, std::unique_ptr<const ParameterInfo>> infos;
};

SharedParameterInfoPool& sharedParameterInfoPool()
{
    static SharedParameterInfoPool pool;
    return pool;
}

bool sameParameterInfo(const ParameterInfo& a, const ParameterInfo& b)
{
    return a.id == b.id && a.stepCount == b.stepCount && a.unitId == b.unitId && a.flags == b.flags &&
           std::memcmp(&a.defaultNormalizedValue, &b.defaultNormalizedValue, sizeof(ParamValue)) == 0 &&
           std::memcmp(a.title, b.title, sizeof(String128)) == 0 &&
           std::memcmp(a.shortTitle, b.shortTitle, sizeof(String128)) == 0 &&
           std::memcmp(a.units, b.units, sizeof(String128)) == 0;
}

}  // namespace

int32 stringListToPlain(ParamValue x, int32 stepCount)
{
    if (stepCount <= 0)
        return 0;
    if (!(x > 0.0))
        return 0;
    const double scaled = x * (stepCount + 1);
    return scaled >= stepCount ? stepCount : static_cast<int32>(scaled);
}

ParamValue stringListToNormalized(ParamValue index, int32 stepCount)
{
    return stepCount > 0 ? index / stepCount : 0.0;
}

Parameter::Parameter() : ownInfo_(std::make_unique<ParameterInfo>()), info_(ownInfo_.get())
{
    ownInfo_->id = kNoParamId;
}

Parameter::Parameter(const ParameterInfo& parameterInfo)
    : valueNormalized(parameterInfo.defaultNormalizedValue),
      ownInfo_(std::make_unique<ParameterInfo>(parameterInfo)), info_(ownInfo_.get())
{}

Parameter::~Parameter() = default;

ParameterInfo& Parameter::info()
{
    if (!ownInfo_) {
        ownInfo_ = std::make_unique<ParameterInfo>(*info_);
        info_ = ownInfo_.get();
    }
    return *ownInfo_;
}

void Parameter::setUnitID(UnitID id)
{
    if (info_->unitId != id)
        info().unitId = id;
}

void Parameter::shareInfo()
{
    if (!ownInfo_)
        return;
    SharedParameterInfoPool& pool = sharedParameterInfoPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    const ParameterInfo* shared = nullptr;
    const auto [first, last] = pool.infos.equal_range(ownInfo_->id);
    for (auto it = first; it != last && !shared; ++it)
        if (sameParameterInfo(*it->second, *ownInfo_))
            shared = it->second.get();
    if (!shared)
        shared = pool.infos.emplace(ownInfo_->id, std::move(ownInfo_))->second.get();
    ownInfo_.reset();
    info_ = shared;
}

Parameter::Parameter(std::string_view title, ParamID tag, std::string_view units,
                     ParamValue defaultValueNormalized, int32 stepCount, int32 flags, UnitID unitID,
                     std::string_view shortTitle)
    : ownInfo_(std::make_unique<ParameterInfo>()), info_(ownInfo_.get())
{
    ParameterInfo& info = *ownInfo_;
    info.id = tag;
    copyToUtf16Field(title, info.title, 128);
    copyToUtf16Field(shortTitle, info.shortTitle, 128);
    copyToUtf16Field(units, info.units, 128);
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultValueNormalized;
    info.unitId = unitID;
    info.flags = flags;
    valueNormalized = defaultValueNormalized;
}

bool Parameter::setNormalized(ParamValue v)
{
    if (std::isnan(v))
        return false;  // no value at all: keep the current one
    v = std::clamp(v, 0.0, 1.0);
    if (v == valueNormalized)
        return false;
    valueNormalized = v;
    changed(kChanged);
    return true;
}

void Parameter::toString(ParamValue value, String128 string) const
{
    if (info().stepCount == 1) {
        copyToUtf16Field(value >= 0.5 ? "On" : "Off", string, 128);
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), toPlain(value),
                                      std::chars_format::fixed, std::max(precision, 0));
    copyToUtf16Field(result.ec == std::errc() ? std::string_view(buffer, result.ptr - buffer) : "", string,
                     128);
}

bool Parameter::fromString(const TChar* string, ParamValue& value) const
{
    return String(string).scanFloat(value);
}

StringListParameter::StringListParameter(std::string_view title, ParamID tag, std::string_view units,
                                         int32 flags, UnitID unitID, std::string_view shortTitle)
    : Parameter(title, tag, units, 0.0, -1, flags, unitID, shortTitle)
{}

void StringListParameter::appendString(std::string_view text)
{
    strings_.emplace_back(text);
    info().stepCount = static_cast<int32>(strings_.size()) - 1;
}

bool StringListParameter::replaceString(int32 index, std::string_view text)
{
    if (index < 0 || index >= stringCount())
        return false;
    strings_[static_cast<size_t>(index)] = text;
    return true;
}

void StringListParameter::toString(ParamValue value, String128 string) const
{
    const int32 index = static_cast<int32>(toPlain(value));
    copyToUtf16Field(index >= 0 && index < stringCount() ? strings_[static_cast<size_t>(index)] : "", string,
                     128);
}

bool StringListParameter::fromString(const TChar* string, ParamValue& value) const
{
    if (!string)
        return false;
    const std::string text = utf16ToUtf8(string, 128);
    for (int32 i = 0; i < stringCount(); ++i) {
        if (strings_[static_cast<size_t>(i)] == text) {
            value = toNormalized(i);
            return true;
        }
    }
    return false;
}

ParamValue StringListParameter::toPlain(ParamValue value) const
{
    return stringListToPlain(value, info().stepCount);
}

ParamValue StringListParameter::toNormalized(ParamValue plainValue) const
{
    return stringListToNormalized(plainValue, info().stepCount);
}

ParameterContainer::~ParameterContainer()
{
    removeAll();
}

void ParameterContainer::init(int32 initialSize)
{
    params_.reserve(static_cast<size_t>(std::max(initialSize, 0)));
}

Parameter* ParameterContainer::addParameter(Parameter* p)
{
    if (!p)
        return nullptr;
    index_[std::as_const(*p).getInfo().id] = static_cast<int32>(params_.size());
    params_.push_back(p);
    return p;
}

Parameter* ParameterContainer::addParameter(const ParameterInfo& info)
{
    return addParameter(new Parameter(info));
}

Parameter* ParameterContainer::getParameter(ParamID tag) const
{
    const auto it = index_.find(tag);
    return it == index_.end() ? nullptr : params_[static_cast<size_t>(it->second)];
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    return params_[static_cast<size_t>(index)];
}

void ParameterContainer::removeAll()
{
    std::vector<Parameter*> released;
    released.swap(params_);
    index_.clear();
    for (Parameter* p : released)
        p->release();
}

}  // namespace vst3
