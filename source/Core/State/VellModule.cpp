/*
 * Holds a module's parameter records beside a flat array of their normalised values, and moves
 * both to and from JSON. Setters, bulk copies and JSON reading go through the virtual
 * setParamNormalized, which passes the value to the record. Notices that reach paramChanged
 * refresh the array and go on to the module listener. Reading JSON and copying from another module
 * end with notifyAllParams, so listeners also hear of parameters whose value stayed the same.
 */
#include "source/Core/State/VellModule.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Normalised distance below which a value counts as its default in module JSON.
constexpr double kDefaultTolerance = 2.220446049250313e-16;  // 2^-52

// A static value, so that findJsonNode can return a reference that outlives the call.
const nlohmann::json& nullJson()
{
    static const nlohmann::json value;
    return value;
}

}  // namespace

// The records are sized once, before any address is taken: paramPtrs points into params and
// valuesData into values, so growing either vector later would leave those pointers dangling. A
// null table or a row count of 0 or less gives a module without parameters.
VellModule::VellModule(const ModuleParamSpec* specTable, const ReflectiveEnum* names, int32_t rowCount,
                       const char* moduleTypeName, int32_t instance)
    : typeName(moduleTypeName), instanceIndex(instance), paramNames(names)
{
    if (specTable != nullptr && rowCount > 0) {
        params.resize(static_cast<size_t>(rowCount));
        for (int32_t i = 0; i < rowCount; ++i)
            params[static_cast<size_t>(i)].init(this, specTable[i]);
    }
    values.reserve(params.size());
    paramPtrs.reserve(params.size());
    for (auto& p : params) {
        values.push_back(p.normalized);
        paramPtrs.push_back(&p);
    }
    valuesData = values.data();
}

VellModule::~VellModule() = default;

int32_t VellModule::indexOf(const ModuleParam* p) const
{
    // The records lie side by side, so a pointer inside the array gives its index by subtraction;
    // a record of another module gives -1, which paramChanged ignores.
    if (params.empty() || p < params.data() || p >= params.data() + params.size())
        return -1;
    return static_cast<int32_t>(p - params.data());
}

void VellModule::paramChanged(ModuleParam* param, double normalized)
{
    const int32_t index = indexOf(param);
    if (index < 0)
        return;
    // The mirror is always the module's own array, even while bindLiveValues has pointed
    // valuesData elsewhere.
    values[static_cast<size_t>(index)] = normalized;
    if (moduleListener)
        moduleListener->paramChanged(normalized, listenerTag, index);
}

void VellModule::resetToDefaults(uint8_t writer)
{
    setAllToDefault(writer);
}

void VellModule::setContentFlag(bool) {}

// Sends no closing notice of its own, unlike fromJson and copyParamsFrom.
void VellModule::setAllToDefault(uint8_t writer)
{
    for (int32_t i = 0; i < numParams(); ++i)
        setParamNormalized(i, param(i).spec.defaultNormalized, writer);
}

void VellModule::notifyAllParams()
{
    for (auto& p : params) {
        // Set before the call, so that a listener looking at the record finds its notified value
        // already current.
        p.notified = p.normalized;
        if (p.listener)
            p.listener->paramChanged(&p, p.normalized);
    }
}

void VellModule::setAllFromVector(const std::vector<double>& normalizedValues)
{
    const auto count = std::min(normalizedValues.size(), params.size());
    for (size_t i = 0; i < count; ++i)
        setParamNormalized(static_cast<int32_t>(i), normalizedValues[i], 0);
}

// The index must lie from 0 to numParams() - 1, as param() does not check it.
bool VellModule::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    return param(index).setNormalized(value, writer);
}

void VellModule::setParamOwner(uint8_t ownerId, bool applyToParams)
{
    // The id is kept even when the parameters are left alone; below, only records with ownerLock
    // take it.
    owner = ownerId;
    if (!applyToParams)
        return;
    for (auto& p : params)
        if (p.ownerLock)
            p.owner = ownerId;
}

double VellModule::getModulationScale(int32_t) const
{
    return 1.0;
}

int32_t VellModule::getNumAutomatableParams() const
{
    const int32_t n = paramNames ? paramNames->valueOf("kNumAutomatableParams") : -1;
    return n < 0 ? 0 : n;
}

// Parameters are matched by index, not by name. With 10 here and 8 in the other module, the first
// 8 are copied and the last 2 keep their values, but all 10 are notified.
void VellModule::copyParamsFrom(const VellModule& other)
{
    if (&other == this)
        return;
    const int32_t n = std::min(numParams(), other.numParams());
    for (int32_t i = 0; i < n; ++i)
        setParamNormalized(i, other.param(i).normalized, 1);
    notifyAllParams();
}

void VellModule::setParamPlain(int32_t index, double plainValue)
{
    setParamNormalized(index, plainToNormalized(plainValue, param(index).spec), 0);
}

bool VellModule::isParamNonZero(int32_t index) const
{
    return param(index).plain != 0.0;
}

double VellModule::toPlainValue(int32_t index, double normalized) const
{
    return mapNormalizedToPlain(normalized, param(index).spec);
}

void VellModule::getNormalizedValues(std::vector<double>& out) const
{
    out.clear();
    for (const auto& p : params)
        out.push_back(p.normalized);
}

// The result refers into the document, which must outlive its use. For instance 2 the name ending
// in 2 is tried first, so a node under the bare type name serves instances without a node of their
// own.
const nlohmann::json& VellModule::findJsonNode(const nlohmann::json& document) const
{
    if (!document.is_object() || typeName == nullptr)
        return nullJson();
    auto it = document.find(std::string(typeName) + std::to_string(instanceIndex));
    if (it == document.end())
        it = document.find(typeName);
    return it == document.end() ? nullJson() : *it;
}

std::string VellModule::jsonKey(bool omitIndex) const
{
    std::string key = typeName ? typeName : "";
    if (!omitIndex)
        key += std::to_string(instanceIndex);
    return key;
}

void VellModule::toJson(nlohmann::json& parent, bool omitIndex) const
{
    nlohmann::json& node = parent[jsonKey(omitIndex)];
    nlohmann::json& pp = node["plainParams"];
    // Text such as "default" must give way to an object here, because pp[name] throws on a string.
    if (!pp.is_object())
        pp = nlohmann::json::object();
    bool allDefault = true;
    for (int32_t i = 0; i < numParams(); ++i) {
        const ModuleParam& p = param(i);
        // The negated test also skips NaN, for which every comparison is false. A difference of
        // exactly 2^-52 is still written.
        if (!(std::fabs(p.normalized - p.spec.defaultNormalized) >= kDefaultTolerance))
            continue;
        const char* name = paramNames ? paramNames->paramNameAt(i) : nullptr;
        // A parameter without a name is left out and does not stop the module from being written
        // as "default".
        if (name == nullptr)
            continue;
        allDefault = false;
        nlohmann::json& member = pp[name];
        member = p.plain;
        // The number stays when no name is found, and normalizedOfPlainMember reads it back as a
        // number. The cast drops any fraction, so 2.7 looks up the name of 2.
        if ((p.spec.flags & kParamFlagNamedValues) && p.spec.valueNames) {
            if (const char* valueName = p.spec.valueNames->nameOfValue(static_cast<int32_t>(p.plain)))
                member = valueName;
        }
    }
    if (allDefault)
        node["plainParams"] = "default";
}

double normalizedOfPlainMember(const ModuleParamSpec& spec, const nlohmann::json& member)
{
    double x = spec.defaultPlain;
    if ((spec.flags & kParamFlagNamedValues) && member.is_string()) {
        const int32_t v =
            spec.valueNames ? spec.valueNames->valueOf(member.get_ref<const std::string&>()) : -1;
        // An unknown name leaves x at the default plain value instead of failing.
        if (v != -1)
            x = v;
    } else {
        x = member.get<double>();
    }
    return plainToNormalized(x, spec);
}

double VellModule::readPlainMember(int32_t index, const nlohmann::json& member) const
{
    return normalizedOfPlainMember(param(index).spec, member);
}

bool VellModule::fromJson(const nlohmann::json& parent)
{
    // Each return of false up to the loop leaves the parameters untouched; after that, false means
    // that at least one member was unreadable while the rest were applied.
    const nlohmann::json& node = findJsonNode(parent);
    if (node.is_null() || !node.is_object())
        return false;

    const bool legacy = node.contains("parameters");
    if (!legacy && !node.contains("plainParams"))
        return false;
    // The older form wins when a node has both. The checks above matter, since operator[] on a
    // const object requires the key to exist.
    const nlohmann::json& members = legacy ? node["parameters"] : node["plainParams"];
    if (members.is_string() && members.get_ref<const std::string&>() == "default") {
        for (int32_t i = 0; i < numParams(); ++i)
            setParamNormalized(i, param(i).spec.defaultNormalized, 0);
        notifyAllParams();
        return true;
    }
    if (!members.is_object())
        return false;

    bool allRead = true;
    for (int32_t i = 0; i < numParams(); ++i) {
        const ModuleParamSpec& spec = param(i).spec;
        const char* name = paramNames ? paramNames->paramNameAt(i) : nullptr;
        const auto it = name ? members.find(name) : members.end();
        // A missing member is the default itself, not its plain value mapped back: a stepped
        // default between two steps would come back as a changed value.
        double value = spec.defaultNormalized;
        if (it != members.end()) {
            try {
                // If this throws, value has not been assigned and still holds the default, which
                // is then set below.
                value = legacy ? it->get<double>() : readPlainMember(i, *it);
            } catch (const nlohmann::json::type_error&) {
                allRead = false;
            }
        }
        setParamNormalized(i, value, 0);
    }
    notifyAllParams();
    return allRead;
}
