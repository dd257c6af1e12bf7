/*
 * Lets one fixed parameter id stand in for a target that can change at run time. Two descriptions
 * are kept: the own one, which survives binding, and the shown one, which updateInfo rebuilds from
 * the target or from the own one. Value, text and conversion calls go to the target while one is
 * bound, and the target's change messages come back through update into the proxy's own value.
 * After setTarget, updateInfo must be called before the shown description matches the new binding.
 */
#include "source/Parameters/ProxyParameter.h"

#include "sdk/vst3/fstring.h"
#include "sdk/vst3/stringconvert.h"

#include <cctype>
#include <utility>

using namespace vst3;

namespace {

ParameterInfo makeOwnInfo(std::string_view title, ParamID id, UnitID unitId, int32_t flags,
                          std::string_view shortTitle)
{
    // Value-initialized, so the fields not set below, such as the units, stay zero or empty.
    ParameterInfo own{};
    own.id = id;
    copyToUtf16Field(title, own.title, 128);
    copyToUtf16Field(shortTitle, own.shortTitle, 128);
    own.stepCount = 0;
    own.defaultNormalizedValue = 0.0;
    own.unitId = unitId;
    own.flags = flags;
    return own;
}

}  // namespace

// The base is built before the members, so info() is ready when the shown description starts as a
// copy of it.
ProxyParameter::ProxyParameter(std::string_view title, ParamID id, UnitID unitId, int32_t flags,
                               std::string_view shortTitle)
    : NorvaParameter(makeOwnInfo(title, id, unitId, flags, shortTitle)), shownInfo(info())
{}

ProxyParameter::~ProxyParameter() = default;

void ProxyParameter::update(FUnknown* changedUnknown, int32_t message)
{
    // Messages from other objects skip the proxy's own handling and only reach the base class.
    if (target && changedUnknown == static_cast<FUnknown*>(target.get())) {
        if (message == IDependent::kChanged) {
            follow(target.normalized());
        } else if (message == IDependent::kWillDestroy) {
            // The last value is read before detach, because the target can't be asked afterwards;
            // updateInfo then runs unbound and brings back the own title and settings.
            valueNormalized = clampNormalized(target.normalized());
            target.detach();
            updateInfo();
        }
    }
    NorvaParameter::update(changedUnknown, message);
}

void ProxyParameter::follow(double value)
{
    value = clampNormalized(value);
    // An unchanged value sends no message, so dependents hear of each new value once even if the
    // target repeats its notification.
    if (value == valueNormalized)
        return;
    valueNormalized = value;
    changed(IDependent::kChanged);
}

void ProxyParameter::setTarget(NorvaParameter* newTarget)
{
    // Also covers unbinding when already unbound, since both sides are null then.
    if (newTarget == getTarget())
        return;
    // The value is stored without notifying dependents. On unbinding, the proxy keeps the old
    // target's last value, so it has to be read before the detach below.
    if (newTarget)
        valueNormalized = clampNormalized(newTarget->getNormalized());
    else if (target)
        valueNormalized = clampNormalized(target.normalized());
    // attach() leaves the old target before holding the new one.
    if (newTarget)
        target.attach(newTarget, this);
    else
        target.detach();
}

void ProxyParameter::updateInfo()
{
    const NorvaParameter* bound = getTarget();
    ParameterInfo shown = bound ? bound->getInfo() : std::as_const(*this).info();
    // The id is put back after the copy, so the shown description keeps the proxy's id whichever
    // target is bound.
    shown.id = std::as_const(*this).info().id;
    if (sharesInfo())
        shownInfo.shareAs(shown);
    else
        shownInfo.edit() = shown;
}

void ProxyParameter::shareInfo()
{
    NorvaParameter::shareInfo();
    shownInfo.share();
}

void ProxyParameter::setUnitID(UnitID id)
{
    if (NorvaParameter* bound = getTarget()) {
        bound->setUnitID(id);
        return;
    }
    // Both copies are written because getUnitID reads the own description while getInfo returns
    // the shown one.
    info().unitId = id;
    shownInfo.edit().unitId = id;
}

UnitID ProxyParameter::getUnitID()
{
    if (NorvaParameter* bound = getTarget())
        return bound->getUnitID();
    return std::as_const(*this).info().unitId;
}

bool ProxyParameter::setNormalized(ParamValue v)
{
    // The proxy's own value isn't written here while bound; it follows when the target's change
    // message arrives in update.
    if (NorvaParameter* bound = getTarget())
        return bound->setNormalized(v);
    return Parameter::setNormalized(v);
}

void ProxyParameter::toString(ParamValue x, String128 string) const
{
    if (const NorvaParameter* bound = getTarget()) {
        bound->toString(x, string);
        return;
    }
    Parameter::toString(x, string);
}

bool ProxyParameter::fromString(const TChar* string, ParamValue& x) const
{
    if (const NorvaParameter* bound = getTarget())
        return bound->fromString(string, x);
    if (!string)
        return false;
    // Reads at most 128 characters, the size of a String128.
    const std::string text = utf16ToUtf8(string, 128);
    size_t start = 0;
    // The cast matters for UTF-8 bytes above 127: as a negative char they would be undefined input
    // to isspace.
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    if (start == text.size())
        return false;  // an empty or blank text
    double v = 0.0;
    // Unbound, plain and normalized values are the same, so a typed 0.25 is taken directly as x =
    // 0.25.
    if (readDouble(text, start, v))
        x = v;
    return true;
}

vst3::ParamValue ProxyParameter::toPlain(ParamValue x) const
{
    if (const NorvaParameter* bound = getTarget())
        return bound->toPlain(x);
    return x;
}

vst3::ParamValue ProxyParameter::toNormalized(ParamValue v) const
{
    if (const NorvaParameter* bound = getTarget())
        return bound->toNormalized(v);
    return v;
}

int32_t ProxyParameter::getPrecision() const
{
    if (const NorvaParameter* bound = getTarget())
        return bound->getPrecision();
    return precision;
}

// While bound, the proxy's own precision is left alone and applies again once the target is gone.
void ProxyParameter::setPrecision(int32_t value)
{
    if (NorvaParameter* bound = getTarget())
        bound->setPrecision(value);
    else
        precision = value;
}

bool ProxyParameter::isModulatable() const
{
    // Unbound, this answers false; the lock queries below do the same, and the lock and display
    // setters have no effect without a target.
    const NorvaParameter* bound = getTarget();
    return bound && bound->isModulatable();
}

bool ProxyParameter::isLockable() const
{
    const NorvaParameter* bound = getTarget();
    return bound && bound->isLockable();
}

void ProxyParameter::setLockable(bool value)
{
    if (NorvaParameter* bound = getTarget())
        bound->setLockable(value);
}

bool ProxyParameter::isLocked() const
{
    const NorvaParameter* bound = getTarget();
    return bound && bound->isLocked();
}

void ProxyParameter::setLocked(bool value)
{
    if (NorvaParameter* bound = getTarget())
        bound->setLocked(value);
}

int32_t ProxyParameter::getDisplayDigits() const
{
    const NorvaParameter* bound = getTarget();
    return bound ? bound->getDisplayDigits() : 0;
}

void ProxyParameter::setDisplayDigits(int32_t digits)
{
    if (NorvaParameter* bound = getTarget())
        bound->setDisplayDigits(digits);
}

void ProxyParameter::setShowPlusSign(bool value)
{
    if (NorvaParameter* bound = getTarget())
        bound->setShowPlusSign(value);
}
