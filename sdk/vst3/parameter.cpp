/*
 * Implements parameters that convert between normalised and plain values, the pool that lets equal
 * infos use one block of memory, and the container that holds the parameters. A parameter reaches
 * its info through a holder, which has either a private copy or a pooled one. Non-const access
 * goes through edit() and so leaves the pool, which is why code that just reads takes the const
 * path. The pool is guarded by a mutex, but parameters and containers have no lock of their own.
 * Fill in a parameter's info first, then share it and add it to a container, which records the id
 * at that moment.
 */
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

// Every info some parameter shares, by id, with the number of its holders. Made once and never
// destroyed, so that a parameter that outlives the static objects can still leave it.
struct PooledParameterInfo
{
    std::unique_ptr<const ParameterInfo> info;
    size_t holders = 0;
};

struct SharedParameterInfoPool
{
    std::mutex mutex;
    // One id can have several entries, since different infos may carry the same id. Entries keep
    // their address when others are added or removed, and each info sits in its own heap block, so
    // holders can keep a plain pointer to it.
    std::unordered_multimap<ParamID, PooledParameterInfo> infos;
};

SharedParameterInfoPool& sharedParameterInfoPool()
{
    static SharedParameterInfoPool* const pool = new SharedParameterInfoPool;
    return *pool;
}

bool sameParameterInfo(const ParameterInfo& a, const ParameterInfo& b)
{
    return a.id == b.id && a.stepCount == b.stepCount && a.unitId == b.unitId && a.flags == b.flags &&
           std::memcmp(&a.defaultNormalizedValue, &b.defaultNormalizedValue, sizeof(ParamValue)) == 0 &&
           std::memcmp(a.title, b.title, sizeof(String128)) == 0 &&
           std::memcmp(a.shortTitle, b.shortTitle, sizeof(String128)) == 0 &&
           std::memcmp(a.units, b.units, sizeof(String128)) == 0;
}

// The pooled info equal to `info`; when there is none, `info` itself becomes it (and is left
// empty), so that the first holder's block is kept rather than copied.
const ParameterInfo* acquirePooledInfo(std::unique_ptr<ParameterInfo>& info)
{
    SharedParameterInfoPool& pool = sharedParameterInfoPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    PooledParameterInfo* entry = nullptr;
    const auto [first, last] = pool.infos.equal_range(info->id);
    for (auto it = first; it != last && !entry; ++it)
        if (sameParameterInfo(*it->second.info, *info))
            entry = &it->second;
    if (!entry) {
        // Read before the move: inside the emplace call the arguments have no fixed order, and
        // `info` might already be empty.
        const ParamID id = info->id;
        entry = &pool.infos.emplace(id, PooledParameterInfo{std::move(info), 0})->second;
    }
    ++entry->holders;
    return entry->info.get();
}

// Finds the entry by address, not by content, so the holder must pass the very pointer it got from
// acquirePooledInfo. After the last release that pointer is dangling.
void releasePooledInfo(const ParameterInfo* info)
{
    SharedParameterInfoPool& pool = sharedParameterInfoPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    const auto [first, last] = pool.infos.equal_range(info->id);
    for (auto it = first; it != last; ++it)
        if (it->second.info.get() == info) {
            if (--it->second.holders == 0)
                pool.infos.erase(it);
            return;
        }
}

}  // namespace

// Splits 0..1 into stepCount + 1 equal parts. With stepCount 3, x = 0.5 gives 0.5 * 4 = 2, and x =
// 1.0 gives 4, which is capped to 3.
int32 stringListToPlain(ParamValue x, int32 stepCount)
{
    if (stepCount <= 0)
        return 0;
    // Written as a negation so that NaN ends here too, along with zero and negative values.
    if (!(x > 0.0))
        return 0;
    const double scaled = x * (stepCount + 1);
    // The comparison comes before the cast, so a huge or infinite value yields the last index
    // instead of an out-of-range conversion.
    return scaled >= stepCount ? stepCount : static_cast<int32>(scaled);
}

// Maps an index so that stringListToPlain gives it back: index 2 of stepCount 3 becomes 0.667, and
// 0.667 * 4 = 2.67 truncates to 2. The index itself is not clamped.
ParamValue stringListToNormalized(ParamValue index, int32 stepCount)
{
    return stepCount > 0 ? index / stepCount : 0.0;
}

// --- ParameterInfoHolder ---------------------------------------------------------------------

ParameterInfoHolder::ParameterInfoHolder(const ParameterInfo& info)
    : own_(std::make_unique<ParameterInfo>(info)), info_(own_.get())
{}

ParameterInfoHolder::~ParameterInfoHolder()
{
    leavePool();
}

// An empty own_ means info_ points into the pool and counts as one holder there.
void ParameterInfoHolder::leavePool()
{
    if (!own_)
        releasePooledInfo(info_);
}

// The holder points at its new info before it lets go of the pooled one, which may go with it.
ParameterInfo& ParameterInfoHolder::edit()
{
    if (!own_) {
        const ParameterInfo* pooled = info_;
        own_ = std::make_unique<ParameterInfo>(*pooled);
        info_ = own_.get();
        releasePooledInfo(pooled);
    }
    return *own_;
}

// acquirePooledInfo either takes the block out of own_ or finds an equal one. In the second case
// own_ still has the private copy, which the reset frees; either way own_ ends up null, which
// marks the holder as shared.
void ParameterInfoHolder::share()
{
    if (!own_)
        return;
    info_ = acquirePooledInfo(own_);
    own_.reset();
}

void ParameterInfoHolder::shareAs(const ParameterInfo& info)
{
    // Remembered now and released last. `info` may refer to this very block, and if the new info
    // equals the old one, the count goes from 1 to 2 and back to 1 instead of the entry being
    // freed and rebuilt.
    const ParameterInfo* previous = own_ ? nullptr : info_;
    if (own_)
        *own_ = info;
    else
        own_ = std::make_unique<ParameterInfo>(info);
    info_ = acquirePooledInfo(own_);
    own_.reset();
    if (previous)
        releasePooledInfo(previous);
}

// --- Parameter ---------------------------------------------------------------------------------

Parameter::Parameter() : info_(ParameterInfo{})
{
    info().id = kNoParamId;
}

Parameter::Parameter(const ParameterInfo& parameterInfo)
    : valueNormalized(parameterInfo.defaultNormalizedValue), info_(parameterInfo)
{}

Parameter::~Parameter() = default;

void Parameter::setUnitID(UnitID id)
{
    // Reads through info_.get(), because info() in a non-const method would take a private copy
    // even when the unit stays the same.
    if (info_.get().unitId != id)
        info().unitId = id;
}

Parameter::Parameter(std::string_view title, ParamID tag, std::string_view units,
                     ParamValue defaultValueNormalized, int32 stepCount, int32 flags, UnitID unitID,
                     std::string_view shortTitle)
    : info_(ParameterInfo{})
{
    ParameterInfo& info = info_.edit();
    info.id = tag;
    copyToUtf16Field(title, info.title, 128);
    copyToUtf16Field(shortTitle, info.shortTitle, 128);
    copyToUtf16Field(units, info.units, 128);
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultValueNormalized;
    info.unitId = unitID;
    info.flags = flags;
    // Assigned directly: the default is neither clamped nor announced through changed().
    valueNormalized = defaultValueNormalized;
}

bool Parameter::setNormalized(ParamValue v)
{
    if (std::isnan(v))
        return false;  // no value at all: keep the current one
    // Clamping comes before the comparison, so sending 1.5 to a parameter already at 1.0 changes
    // and announces nothing. NaN has to be caught earlier, since clamp would let it through.
    v = std::clamp(v, 0.0, 1.0);
    if (v == valueNormalized)
        return false;
    // Stored before changed() runs, so whoever reacts to it reads the new value.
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
    // std::to_chars ignores the locale, so the decimal separator is a point: 0.5 with precision 4
    // gives "0.5000". A result that does not fit the buffer yields an empty text.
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

// Starts with step count -1, matching the rule "number of entries minus one" for an empty list.
// toPlain answers 0 for it.
StringListParameter::StringListParameter(std::string_view title, ParamID tag, std::string_view units,
                                         int32 flags, UnitID unitID, std::string_view shortTitle)
    : Parameter(title, tag, units, 0.0, -1, flags, unitID, shortTitle)
{}

void StringListParameter::appendString(std::string_view text)
{
    strings_.emplace_back(text);
    // Takes a private copy if the info was shared, so append the entries before calling
    // shareInfo(). Three entries give step count 2.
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
    // An empty list still gives index 0, which the range check below turns into an empty text.
    const int32 index = static_cast<int32>(toPlain(value));
    copyToUtf16Field(index >= 0 && index < stringCount() ? strings_[static_cast<size_t>(index)] : "", string,
                     128);
}

bool StringListParameter::fromString(const TChar* string, ParamValue& value) const
{
    if (!string)
        return false;
    const std::string text = utf16ToUtf8(string, 128);
    // With duplicate texts the first entry wins. `value` is left as it was when nothing matches.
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
    // Just reserves room; the count stays as it is. A negative size is raised to 0, as it would
    // otherwise become a huge size_t.
    params_.reserve(static_cast<size_t>(std::max(initialSize, 0)));
}

Parameter* ParameterContainer::addParameter(Parameter* p)
{
    if (!p)
        return nullptr;
    // as_const selects the const getInfo(), because the other one would end the sharing of the
    // info. The size before push_back is the new parameter's position. A later change of the id is
    // not followed here.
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
    // The list is emptied before the first release, so code that runs during a release and comes
    // back to this container finds it empty rather than half released.
    std::vector<Parameter*> released;
    released.swap(params_);
    index_.clear();
    for (Parameter* p : released)
        p->release();
}

}  // namespace vst3
