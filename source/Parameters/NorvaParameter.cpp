/*
 * Holds the behaviour parameters share: text conversion, following a MIDI controller, and links
 * from one parameter to another. Host calls enter through toString() and fromString(), which do
 * the UTF-16 work and leave the content to the virtual UTF-8 pair valueText() and parseText().
 * Change notices enter through update(), where a WatchedParameter tells whether a notice is its
 * own. Such a link keeps a reference and a dependent registration together, so the two are taken
 * and given up as a pair.
 */
#include "source/Parameters/NorvaParameter.h"

#include "sdk/vst3/fstring.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ParamText.h"

#include <cctype>
#include <cmath>

using namespace vst3;

namespace {

constexpr size_t kMaxTextBytes = 255;

// The result is a view into the given text, which has to outlive it.
std::string_view cut(std::string_view text)
{
    return text.substr(0, utf8CutLength(text, kMaxTextBytes));
}

}  // namespace

// An empty short title falls back to the full one. The record's value names are kept only if its
// flag says so; otherwise the pointer stays null.
NorvaParameter::NorvaParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                               std::string_view units, UnitID unitId, int32_t flags,
                               std::string_view shortTitle)
    : Parameter(cut(title), id, cut(units), rangeSpec.defaultNormalized, rangeSpec.steps, flags, unitId,
                cut(shortTitle.empty() ? title : shortTitle)),
      lockable((rangeSpec.flags & kParamFlagClaimable) != 0),
      modulatable((rangeSpec.flags & kParamFlagModulatable) != 0), spec(rangeSpec),
      valueNames((rangeSpec.flags & kParamFlagNamedValues) != 0 ? rangeSpec.valueNames : nullptr)
{}

NorvaParameter::NorvaParameter(std::string_view title, ParamID id, const TemplateParamSpec& templateSpec)
    : Parameter(cut(title), id, {}, templateSpec.defaultNormalized, templateSpec.steps,
                ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden, 0, cut(title))
{}

NorvaParameter::NorvaParameter(const ParameterInfo& parameterInfo) : Parameter(parameterInfo) {}

NorvaParameter::~NorvaParameter() = default;

void NorvaParameter::update(FUnknown* changedUnknown, int32_t message)
{
    // A notice can come from other kinds of object, so the type is checked before the cast below.
    FObject* object = FObject::unknownToObject(changedUnknown);
    if (!object || !object->isTypeOf(Parameter::getFClassID(), true))
        return;
    // A negative midiCC means no link. Without this test the default -1 would match the -1 that
    // midiControllerOfParamID() gives for ordinary ids, and their changes would be copied.
    if (message != IDependent::kChanged || midiCC < 0)
        return;
    const auto* source = static_cast<Parameter*>(object);
    const int32_t controller = midiControllerOfParamID(source->getInfo().id);
    if (static_cast<int16_t>(controller) == midiCC)
        setNormalized(source->getNormalized());
}

int32_t NorvaParameter::midiControllerOfParamID(ParamID id)
{
    if (id < kMidiControllerParamBase)
        return -1;
    // Controller numbers repeat in blocks of 1000000 ids, so base + 3000074 gives 74. The test
    // above keeps the unsigned subtraction from wrapping.
    return static_cast<int32_t>((id - kMidiControllerParamBase) % 1000000u);
}

void NorvaParameter::toString(ParamValue x, String128 string) const
{
    writeText(valueText(x), string);
}

bool NorvaParameter::fromString(const TChar* string, ParamValue& x) const
{
    if (!string)
        return false;
    return parseText(utf16ToUtf8(string, 128), x);
}

std::string NorvaParameter::valueText(ParamValue x) const
{
    return numberText(x);
}

bool NorvaParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    const std::string normalized = normalizeNumberTextUtf8(text);
    size_t start = 0;
    while (start < normalized.size() && std::isspace(static_cast<unsigned char>(normalized[start])))
        ++start;
    if (start == normalized.size())
        return false;  // nothing to read
    double v = 0.0;
    // Text that is not blank counts as read even if it holds no number; x then keeps what the
    // caller put in.
    if (readDouble(normalized, start, v))
        x = v;  // the value is clamped when it is set
    return true;
}

ParamValue NorvaParameter::toNormalized(ParamValue plainValue) const
{
    return clampNormalized(plainValue);
}

void NorvaParameter::setLocked(bool value)
{
    // A request is dropped while the parameter is not lockable. Turning lockable off later keeps
    // the stored lock, which isLocked() hides until it is turned on again.
    if (lockable)
        locked = value;
}

void NorvaParameter::resetToDefault()
{
    setNormalized(getInfo().defaultNormalizedValue);
}

std::string NorvaParameter::numberText(double v) const
{
    if (info().stepCount == 1)
        return v >= 0.5 ? "On" : "Off";
    return digitText(v);
}

std::string NorvaParameter::digitText(double v) const
{
    return formatDigits(v, precision, displayDigits, showPlusSign);
}

void NorvaParameter::writeText(std::string_view text, String128 string)
{
    copyToUtf16Field(text, string, 128);
}

std::string NorvaParameter::getParamDisplayString(const Parameter* param, ParamValue x)
{
    if (!param)
        return {};
    String128 text{};
    param->toString(x, text);
    std::string display = utf16ToUtf8(text, 128);
    // A UTF-16 unit can take three bytes in UTF-8, so a full field may exceed the byte limit and
    // is cut again.
    display.resize(utf8CutLength(display, kMaxTextBytes));
    return display;
}

String NorvaParameter::normalizeNumberText(const TChar* text)
{
    String normalized(text);
    if (normalized.equalsIgnoreCase("nan"))
        return String(u"0");
    normalized.replaceChar(u',', u'.');
    return normalized;
}

double NorvaParameter::clampNormalized(double x)
{
    // The leading :: selects the free function; without it this method would call itself without
    // end.
    return ::clampNormalized(x);
}

void NorvaParameter::notifyParametersDestroying(ParameterContainer& container)
{
    // The container is left unchanged during this loop, as the notices make watchers detach and
    // release their references while it is being walked.
    for (Parameter* param : container.parameters())
        param->changed(IDependent::kWillDestroy);
    container.removeAll();
}

void WatchedParameter::attach(Parameter* watched, IDependent* dependent)
{
    // The earlier link goes first, so attaching can be repeated, and a null argument just leaves
    // the link empty.
    detach();
    if (!watched || !dependent)
        return;
    // This reference keeps the watched parameter alive until detach() has removed the dependent
    // from it.
    watched->addRef();
    watched->addDependent(dependent);
    param = watched;
    owner = dependent;
}

void WatchedParameter::detach()
{
    Parameter* watched = param;
    if (!watched)
        return;
    // Cleared before the calls out, so that a detach() reached again from them returns at once.
    // The release comes last because it may free the parameter.
    param = nullptr;
    watched->removeDependent(owner);
    owner = nullptr;
    watched->release();
}

bool WatchedParameter::handles(FUnknown* changedUnknown, int32_t message)
{
    if (!param || changedUnknown != static_cast<FUnknown*>(param))
        return false;
    // The result is still true after this, although param is now null, so a caller must test the
    // link before using it again.
    if (message == IDependent::kWillDestroy)
        detach();
    return true;
}

bool WatchedParameter::changedBy(FUnknown* changedUnknown, int32_t message)
{
    // handles() has to stay the first operand: it does the detaching, which a failed message test
    // in front of it would skip.
    return handles(changedUnknown, message) && message == IDependent::kChanged;
}
