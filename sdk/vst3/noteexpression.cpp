/*
 * Implements note expression types and the container that answers queries about them. A type holds
 * the description the host reads and converts between normalised values and text; the range
 * variant routes both directions through a plain range. The container finds a type by index or id
 * and leaves the conversion to it. Text output and parsing go through two shared helpers, so both
 * kinds of type format and accept numbers alike.
 */
#include "sdk/vst3/noteexpression.h"

#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vst3 {

namespace {

// Writes fixed-point text; snprintf cuts it to fit the buffer. The clamp keeps a negative or huge
// precision away from the format.
void writeNumber(double value, int32 precision, String128 string)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(precision, 0, 16), value);
    copyToUtf16Field(text, string, 128);
}

// Accepts text that starts with a number and ignores what follows, so "12 st" gives 12. Empty
// text, text without a leading number, infinities and NaN fail and leave value untouched.
bool readNumber(const TChar* string, double& value)
{
    const std::string text = utf16ToUtf8(string, 128);
    if (text.empty())
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

}  // namespace

// The description starts zeroed, so only fields whose neutral value is not zero are set: no unit,
// no parameter, and an upper bound of 1.
NoteExpressionType::NoteExpressionType()
{
    info.unitId = -1;
    info.associatedParameterId = kNoParamId;
    info.valueDesc.maximum = 1.0;
}

// Takes the description as it is, flags included; unlike the constructor below, it does not derive
// the parameter flag.
NoteExpressionType::NoteExpressionType(const NoteExpressionTypeInfo& typeInfo) : info(typeInfo) {}

NoteExpressionType::NoteExpressionType(NoteExpressionTypeID typeId, std::string_view title,
                                       std::string_view shortTitle, std::string_view units, int32 unitId,
                                       NoteExpressionValue defaultValue, NoteExpressionValue minimum,
                                       NoteExpressionValue maximum, int32 stepCount, int32 flags,
                                       ParamID associatedParameterId)
{
    info.typeId = typeId;
    copyToUtf16Field(title, info.title, 128);
    copyToUtf16Field(shortTitle, info.shortTitle, 128);
    copyToUtf16Field(units, info.units, 128);
    info.unitId = unitId;
    info.valueDesc.defaultValue = defaultValue;
    info.valueDesc.minimum = minimum;
    info.valueDesc.maximum = maximum;
    info.valueDesc.stepCount = stepCount;
    info.associatedParameterId = associatedParameterId;
    info.flags = flags;
    // Derived from the id, so callers need not pass the flag themselves.
    if (associatedParameterId != kNoParamId)
        info.flags |= NoteExpressionTypeInfo::kAssociatedParameterIDValid;
}

tresult NoteExpressionType::getStringByValue(NoteExpressionValue valueNormalized, String128 string)
{
    if (!string)
        return kResultFalse;
    // A step count of n means n + 1 positions, so 0..1 is cut into n + 1 equal parts. With 4
    // steps, 0.5 gives 0.5 * 5 = 2.5, shown as "2". The minimum handles the upper edge: 1.0 gives
    // 5 and is held at 4.
    if (info.valueDesc.stepCount > 0) {
        const auto step = static_cast<int32>(
            std::min<double>(info.valueDesc.stepCount, valueNormalized * (info.valueDesc.stepCount + 1)));
        writeNumber(step, 0, string);
    } else {
        writeNumber(valueNormalized, precision, string);
    }
    return kResultTrue;
}

tresult NoteExpressionType::getValueByString(const TChar* string, NoteExpressionValue& valueNormalized)
{
    double value = 0.0;
    if (!string || !readNumber(string, value))
        return kResultFalse;
    // Reads the text as a step number: with 4 steps, "2" becomes 0.5, which is shown as "2" again.
    if (info.valueDesc.stepCount > 0)
        value = value / info.valueDesc.stepCount;
    // Numbers out of range are pulled to the nearest bound instead of being refused.
    valueNormalized = std::clamp(value, 0.0, 1.0);
    return kResultTrue;
}

// The base gets fixed bounds 0..1, no steps and a provisional default of 0. The real default needs
// plainMin and plainMax, which are initialised after the base, so it is set in the body.
RangeNoteExpressionType::RangeNoteExpressionType(NoteExpressionTypeID typeId, std::string_view title,
                                                 std::string_view shortTitle, std::string_view units,
                                                 int32 unitId, NoteExpressionValue defaultPlainValue,
                                                 NoteExpressionValue minimum, NoteExpressionValue maximum,
                                                 int32 flags, ParamID associatedParameterId)
    : NoteExpressionType(typeId, title, shortTitle, units, unitId, 0.0, 0.0, 1.0, 0, flags,
                         associatedParameterId),
      plainMin(minimum), plainMax(maximum)
{
    info.valueDesc.defaultValue = toNormalized(defaultPlainValue);
}

// Does not clamp: with a range of -24 to 24, 0.75 gives 12, and 1.5 would give 48.
NoteExpressionValue RangeNoteExpressionType::toPlain(NoteExpressionValue normalized) const
{
    return plainMin + normalized * (plainMax - plainMin);
}

// Inverse of toPlain within the range, clamped outside it: from -24 to 24, 12 gives 0.75 and 30
// gives 1.
NoteExpressionValue RangeNoteExpressionType::toNormalized(NoteExpressionValue plain) const
{
    // An empty range would divide by zero; all plain values map to 0 instead.
    if (plainMax == plainMin)
        return 0.0;
    return std::clamp((plain - plainMin) / (plainMax - plainMin), 0.0, 1.0);
}

// The bounds must be stored before the default is converted, because toNormalized reads them. A
// default outside the new range ends up at the nearer bound.
void RangeNoteExpressionType::setRange(NoteExpressionValue minimum, NoteExpressionValue maximum,
                                       NoteExpressionValue defaultPlainValue)
{
    plainMin = minimum;
    plainMax = maximum;
    info.valueDesc.defaultValue = toNormalized(defaultPlainValue);
}

tresult RangeNoteExpressionType::getStringByValue(NoteExpressionValue valueNormalized, String128 string)
{
    if (!string)
        return kResultFalse;
    writeNumber(toPlain(valueNormalized), precision, string);
    return kResultTrue;
}

// Expects a plain value as getStringByValue shows it, not a normalised one.
tresult RangeNoteExpressionType::getValueByString(const TChar* string, NoteExpressionValue& valueNormalized)
{
    double plain = 0.0;
    if (!string || !readNumber(string, plain))
        return kResultFalse;
    valueNormalized = toNormalized(plain);
    return kResultTrue;
}

// Stores the pointer without adding a reference, so the caller must not release it afterwards.
// Duplicate ids are accepted; lookups by id then find the earliest.
bool NoteExpressionTypeContainer::addNoteExpressionType(NoteExpressionType* type)
{
    if (!type)
        return false;
    types.push_back(type);
    return true;
}

// Removes only the first match. The pointer leaves the list before the release, which may destroy
// the type, so the list never holds a dead one.
bool NoteExpressionTypeContainer::removeNoteExpressionType(NoteExpressionTypeID typeId)
{
    for (auto it = types.begin(); it != types.end(); ++it) {
        if ((*it)->getInfo().typeId == typeId) {
            NoteExpressionType* type = *it;
            types.erase(it);
            type->release();
            return true;
        }
    }
    return false;
}

void NoteExpressionTypeContainer::removeAll()
{
    std::vector<NoteExpressionType*> released;
    // Empties the member first, so code run by a release sees an empty list and not one with
    // released pointers.
    released.swap(types);
    for (NoteExpressionType* type : released)
        type->release();
}

// The pointer is borrowed: no reference is added, and it may dangle once the type is removed.
NoteExpressionType* NoteExpressionTypeContainer::getNoteExpressionType(NoteExpressionTypeID typeId) const
{
    for (NoteExpressionType* type : types)
        if (type->getInfo().typeId == typeId)
            return type;
    return nullptr;
}

tresult NoteExpressionTypeContainer::getNoteExpressionInfo(int32 noteExpressionIndex,
                                                           NoteExpressionTypeInfo& info) const
{
    // Checked before the cast to size_t, which would turn a negative index into a huge one.
    if (noteExpressionIndex < 0 || noteExpressionIndex >= getNoteExpressionCount())
        return kInvalidArgument;
    info = types[static_cast<size_t>(noteExpressionIndex)]->getInfo();
    return kResultTrue;
}

tresult NoteExpressionTypeContainer::getNoteExpressionStringByValue(NoteExpressionTypeID id,
                                                                    NoteExpressionValue valueNormalized,
                                                                    String128 string) const
{
    // An unknown id answers kResultFalse and leaves the output untouched.
    NoteExpressionType* type = getNoteExpressionType(id);
    return type ? type->getStringByValue(valueNormalized, string) : kResultFalse;
}

tresult
NoteExpressionTypeContainer::getNoteExpressionValueByString(NoteExpressionTypeID id, const TChar* string,
                                                            NoteExpressionValue& valueNormalized) const
{
    NoteExpressionType* type = getNoteExpressionType(id);
    return type ? type->getValueByString(string, valueNormalized) : kResultFalse;
}

// Answers in the caller's array, entry by entry. If two types share a gesture, the one added first
// wins.
tresult NoteExpressionTypeContainer::getPhysicalUIMapping(PhysicalUIMapList& list) const
{
    if (list.count > 0 && !list.map)
        return kInvalidArgument;
    for (uint32 i = 0; i < list.count; ++i) {
        PhysicalUIMap& entry = list.map[i];
        // Set before the search, so an entry without a match does not keep what the caller left
        // there.
        entry.noteExpressionTypeID = kInvalidTypeID;
        for (NoteExpressionType* type : types) {
            // Types without a gesture carry kInvalidPUITypeID. Without the first test, an entry
            // asking for that value would match them.
            if (type->getPhysicalUITypeID() != kInvalidPUITypeID &&
                type->getPhysicalUITypeID() == entry.physicalUITypeID) {
                entry.noteExpressionTypeID = type->getInfo().typeId;
                break;
            }
        }
    }
    return kResultTrue;
}

}  // namespace vst3
