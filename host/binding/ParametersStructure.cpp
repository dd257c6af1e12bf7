/*
 * Builds the tree of value types, templates, groups and parameter definitions for one plug-in.
 * LoadParametersStructure parses the plug-in's text and picks an element; the constructor then
 * adds the predefined types, reads the children in document order, indexes the definitions by
 * number and creates one for each parameter still missing. Definitions in groups and at the top
 * level are merged with the plug-in's own properties as they are added, while templates stay raw
 * until a group copies them. The index holds plain pointers into the items, so it has to be
 * rebuilt after items are added.
 */
#include "host/binding/ParametersStructure.h"

#include "host/binding/ClassIdText.h"
#include "host/binding/TextFields.h"
#include "host/binding/UniqueId.h"
#include "host/xml/XMLDocument.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include <strings.h>

using LMXML::CXMLNode;

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Accepts null, so the result of GetAttribute can be passed without a test; a missing attribute
// and a blank one both give an empty string.
std::string trimmed(const char* text)
{
    return text ? TrimmedText(text) : std::string();
}

// A whole number as atoi reads it (leading blanks, a sign, the digits that follow), in the C
// locale; values beyond int clamp.
int readInt(const char* text)
{
    if (!text)
        return 0;
    while (isBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap is one above INT_MAX so that "-2147483648" still reaches INT_MIN after the
        // negation. It also stops the sum from overflowing, however many digits follow.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

// A decimal number as atof reads it, in the C locale; beyond the range of float it clamps, and a
// text that is not a finite number reads 0.
float readFloat(const char* text)
{
    if (!text)
        return 0.f;
    while (isBlank(*text))
        ++text;
    // from_chars takes no leading '+', so it is skipped here. In "+-1" it stays, which makes the
    // conversion fail and the text read 0.
    if (*text == '+' && text[1] != '-')
        ++text;
    const char* end = text + std::strlen(text);
    double value = 0.;
    const auto result = std::from_chars(text, end, value);
    // from_chars leaves value untouched in this case, so the text has to tell which end was
    // passed: "1e-400" reads 0 and "-1e400" the lowest float.
    if (result.ec == std::errc::result_out_of_range) {
        // Too small a magnitude (a negative exponent) reads 0, too large a one clamps.
        const char* exponent = std::strpbrk(text, "eE");
        if (exponent && exponent[1] == '-')
            return 0.f;
        return *text == '-' ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    }
    // from_chars also accepts "inf" and "nan", which the finite test turns into 0.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.f;
    // A number such as 1e50 fits a double but not a float; it is clamped before the cast, because
    // casting a value outside the float range is undefined.
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::max(-limit, std::min(limit, value)));
}

// An empty text passes too, and readInt then gives 0 for it.
bool allDigits(const std::string& text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Compares without regard to case and accepts null, so callers can pass the result of GetChild
// directly.
bool nameIs(const CXMLNode* node, const char* name)
{
    return node && node->GetType() == LMXML::kXmlNodeElement && node->GetName() &&
           strcasecmp(node->GetName(), name) == 0;
}

// A text of a fixed-size field that need not end with a NUL.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value types

void CVstPDefValTypeEntry::ParseRange(const std::string& text)
{
    size_t pos = 0;
    // "[0.0,0.5[" gives "[0.0" first, so rangeMin 0 with kMinIncluded, then "0.5[", so rangeMax
    // 0.5 with kMaxExcluded. Items after the second are read and dropped. Without a comma the
    // maximum keeps kBoundNotGiven.
    for (int item = 0;; ++item) {
        const size_t comma = text.find(',', pos);
        std::string part =
            trimmed(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos).c_str());
        // 0 means a bound without a bracket and differs from kBoundNotGiven. Even an empty range
        // text therefore counts as given, and AddValueType does not replace it with an equal
        // share.
        int kind = 0;
        if (item == 0 && !part.empty() && (part.front() == '[' || part.front() == ']')) {
            kind = part.front() == '[' ? kMinIncluded : kMinExcluded;
            part.erase(0, 1);
        } else if (item > 0 && !part.empty() && (part.back() == '[' || part.back() == ']')) {
            kind = part.back() == ']' ? kMaxIncluded : kMaxExcluded;
            part.pop_back();
        }
        const float value = readFloat(part.c_str());
        if (item == 0) {
            rangeMin = value;
            minKind = kind;
            flags |= kHasRange;
        } else if (item == 1) {
            rangeMax = value;
            maxKind = kind;
        }
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
}

// An unknown name yields the first type instead of null. The pointer stays valid while types are
// added, since a deque does not move its elements when it grows at the end.
const CVstPDefValType* CValueTypeArray::Find(const std::string& name) const
{
    if (const auto found = firstByName_.find(name); found != firstByName_.end())
        return &types[found->second];
    return types.empty() ? nullptr : &types.front();
}

CVstPDefValType& CValueTypeArray::Add(const std::string& name)
{
    // This must run before the type is appended, while size() is still the new type's index.
    // try_emplace keeps an existing entry, so a repeated name goes on leading to the earlier type.
    firstByName_.try_emplace(name, types.size());
    CVstPDefValType& type = types.emplace_back();
    type.name = name;
    return type;
}

// ---------------------------------------------------------------------------------------------
// Parameter definitions

CVSTPDefParameter::CVSTPDefParameter(const CXMLNode& element, const CValueTypeArray& types)
{
    if (const char* text = element.GetAttribute("id")) {
        idText = text;
        // The id becomes a number just when its text is all digits. A text such as "gain+1" leaves
        // id at -1, the mark by which AddGroup knows that it must resolve the symbol.
        const std::string number = trimmed(text);
        if (allDigits(number))
            id = readInt(number.c_str());
    }
    const struct
    {
        const char* attribute;
        std::string* field;
        int flag;
    } texts[] = {
        {"name", &name, kNameSet}, {"label", &label, kLabelSet}, {"shortName", &shortName, kShortNameSet}};
    for (const auto& text : texts) {
        if (const char* value = element.GetAttribute(text.attribute)) {
            *text.field = trimmed(value);
            flags |= text.flag;
        }
    }
    // An unknown type name gives the first type; valueType stays null here when the attribute is
    // absent.
    if (const char* type = element.GetAttribute("type"))
        valueType = types.Find(trimmed(type));
    if (const char* states = element.GetAttribute("numberOfStates")) {
        numberOfStates = readInt(states);
        if (numberOfStates < 1)
            numberOfStates = -1;
    } else if (valueType && valueType->name == "switch") {
        numberOfStates = 2;
    }
    if (const char* value = element.GetAttribute("defaultValue")) {
        defaultValue = readFloat(value);
        // Values outside 0 to 1 go back to -1, the "not given" mark that makes MergePlugInInfo ask
        // the plug-in for the default.
        if (!(defaultValue >= 0.f && defaultValue <= 1.f))
            defaultValue = -1.f;
    }
    const char* intMinText = element.GetAttribute("intMin");
    const char* intMaxText = element.GetAttribute("intMax");
    // Both bounds are needed; one alone is ignored and leaves the flag clear. The integer steps
    // and the three float steps below follow the same rule.
    if (intMinText && intMaxText) {
        intMin = readInt(intMinText);
        intMax = readInt(intMaxText);
        flags |= kIntMinMaxSet;
    }
    const char* intStepText = element.GetAttribute("intStep");
    const char* intStepLargeText = element.GetAttribute("intStepLarge");
    if (intStepText && intStepLargeText) {
        intStep = readInt(intStepText);
        intStepLarge = readInt(intStepLargeText);
        flags |= kIntStepsSet;
    }
    const char* smallText = element.GetAttribute("floatStepSmall");
    const char* stepText = element.GetAttribute("floatStep");
    const char* largeText = element.GetAttribute("floatStepLarge");
    if (smallText && stepText && largeText) {
        floatStepSmall = readFloat(smallText);
        floatStep = readFloat(stepText);
        floatStepLarge = readFloat(largeText);
        flags |= kFloatStepsSet;
    }
    if (const char* display = element.GetAttribute("displayIndex")) {
        displayIndex = readInt(display);
        flags |= kDisplayIndexSet;
    }
    // The presence of the attribute counts, not its value. Once the definition is merged with a
    // plug-in, the plug-in's own flag replaces this one.
    if (element.GetAttribute("canRamp"))
        flags |= kCanRamp;
}

// Decides between text and plug-in field by field. The plug-in's label, ramp flag, ranges, steps,
// display index and switch kind replace what the text gave, whereas a short name or a valid
// default value from the text is kept. The id must be final before the call, because it is the
// number the plug-in is asked about.
void CVSTPDefParameter::MergePlugInInfo(CPlugIF* plugIn, const ParameterPropertiesRecord* record,
                                        const CValueTypeArray& types)
{
    if (!plugIn || id < 0 || id >= plugIn->GetNumParams())
        return;
    if (!(flags & kNameSet)) {
        char text[256] = {};
        plugIn->GetParamName(id, text);
        // Terminates the name even when the plug-in filled the whole buffer.
        text[sizeof text - 1] = 0;
        name = text;
        flags |= kNameSet;
    }
    // Zeroed, so if the plug-in fills in nothing the labels are empty and the flags are 0, and the
    // steps below leave the names and ranges as they are.
    ParameterPropertiesRecord own{};
    if (!record) {
        plugIn->GetParameterProperties(id, &own);
        record = &own;
    }
    // A non-empty label wins over any name set so far, from the text or from GetParamName.
    const std::string recordLabel = fieldText(record->label);
    if (!recordLabel.empty()) {
        name = recordLabel;
        flags |= kNameSet;
    }
    const std::string recordShortLabel = fieldText(record->shortLabel);
    if (!(flags & kShortNameSet) && !recordShortLabel.empty()) {
        shortName = recordShortLabel;
        flags |= kShortNameSet;
    }
    // Set or cleared in either case, unlike the flags below, which are only ever added.
    if (record->flags & ParameterPropertiesRecord::kCanRamp)
        flags |= kCanRamp;
    else
        flags &= ~kCanRamp;
    if (record->flags & ParameterPropertiesRecord::kUsesIntegerMinMax) {
        intMin = record->minInteger;
        intMax = record->maxInteger;
        flags |= kIntMinMaxSet;
    }
    if (record->flags & ParameterPropertiesRecord::kUsesIntegerStep) {
        intStep = record->stepInteger;
        intStepLarge = record->largeStepInteger;
        flags |= kIntStepsSet;
    }
    if (record->flags & ParameterPropertiesRecord::kUsesFloatStep) {
        floatStepSmall = record->smallStepFloat;
        floatStep = record->stepFloat;
        floatStepLarge = record->largeStepFloat;
        flags |= kFloatStepsSet;
    }
    if (record->flags & ParameterPropertiesRecord::kSupportsDisplayIndex) {
        displayIndex = record->displayIndex;
        flags |= kDisplayIndexSet;
    }
    // The exact comparison works because -1 is assigned as a literal and a default read from the
    // text lies in 0 to 1.
    if (defaultValue == -1.f)
        defaultValue = static_cast<float>(plugIn->GetParamDefault(id));
    if (record->flags & ParameterPropertiesRecord::kIsSwitch)
        valueType = types.Find("switch");
}

// ---------------------------------------------------------------------------------------------
// The structure

CVSTParametersStructure::CVSTParametersStructure(CPlugIF* plugIn, const CXMLNode* element)
{
    // Read once and used as the size of the index from then on; a negative count becomes 0.
    if (plugIn)
        m_parameterCount = static_cast<size_t>(std::max(0, plugIn->GetNumParams()));
    // Has to come before reading: Find falls back to the first type, and definitions may name
    // "switch" without the text declaring it.
    AddPredefinedTypes();
    if (element) {
        ReadElement(plugIn, *element);
        // CompleteFromPlugIn uses this index to see which parameters the text already defines.
        // Without an element the index stays empty and all parameters count as missing.
        BuildIndex();
    }
    if (plugIn)
        CompleteFromPlugIn(plugIn);
}

// The type with the empty name must be added first, as it is the one Find returns for unknown
// names. Since both names are taken here, a type of the same name in the text is stored but Find
// does not return it.
void CVSTParametersStructure::AddPredefinedTypes()
{
    const struct
    {
        const char* type;
        std::vector<std::pair<const char*, const char*>> entries;
    } predefined[] = {
        {"", {{"linear", "[0.0,1.0]"}}},
        {"switch", {{"Off", "[0.0,0.0]"}, {"On", "[1.0,1.0]"}}},
    };
    for (const auto& definition : predefined) {
        CVstPDefValType& type = valueTypes.Add(definition.type);
        type.flags = CVstPDefValType::kHasName;
        for (const auto& [entryName, range] : definition.entries) {
            CVstPDefValTypeEntry& entry = type.entries.emplace_back();
            entry.name = entryName;
            entry.flags = CVstPDefValTypeEntry::kHasName;
            entry.ParseRange(range);
        }
    }
}

void CVSTParametersStructure::ReadElement(CPlugIF* plugIn, const CXMLNode& element)
{
    if (const char* text = element.GetAttribute("name"))
        name = text;
    if (const char* text = element.GetAttribute("id"))
        id = text;
    // Children take effect in document order, so a value type or template must stand before its
    // users. A type declared later is not found and the first type is used; a group whose template
    // comes later gets just its own parameters.
    for (int i = 0; i < element.GetChildCount(); ++i) {
        const CXMLNode* child = element.GetChild(i);
        if (nameIs(child, "ValueType")) {
            AddValueType(*child);
        } else if (nameIs(child, "Template")) {
            AddTemplate(*child);
        } else if (nameIs(child, "Group")) {
            AddGroup(plugIn, *child);
        } else if (nameIs(child, "Param")) {
            auto parameter = std::make_unique<CVSTPDefParameter>(*child, valueTypes);
            parameter->MergePlugInInfo(plugIn, nullptr, valueTypes);
            items.push_back(std::move(parameter));
        }
    }
}

void CVSTParametersStructure::AddValueType(const CXMLNode& element)
{
    const char* name = element.GetAttribute("name");
    CVstPDefValType& type = valueTypes.Add(name ? trimmed(name) : std::string());
    if (name)
        type.flags |= CVstPDefValType::kHasName;
    if (const char* text = element.GetAttribute("label")) {
        type.label = trimmed(text);
        type.flags |= CVstPDefValType::kHasLabel;
    }
    for (int i = 0; i < element.GetChildCount(); ++i) {
        const CXMLNode* child = element.GetChild(i);
        if (!nameIs(child, "Entry"))
            continue;
        // Entries without a name are dropped before the count below, so they take no share of the
        // range.
        const std::string entryName = trimmed(child->GetAttribute("name"));
        if (entryName.empty())
            continue;
        CVstPDefValTypeEntry& entry = type.entries.emplace_back();
        entry.name = entryName;
        entry.flags |= CVstPDefValTypeEntry::kHasName;
        if (const char* range = child->GetAttribute("value"))
            entry.ParseRange(trimmed(range));
    }
    // An entry without a range gets the share of its position among all entries, including those
    // with a range of their own. Three entries without ranges become 0 to 1/3, 1/3 to 2/3 and 2/3
    // to 1. The upper bounds are excluded so that neighbours do not overlap, except the last,
    // which includes 1.
    const size_t n = type.entries.size();
    for (size_t i = 0; i < n; ++i) {
        CVstPDefValTypeEntry& entry = type.entries[i];
        if (entry.minKind != CVstPDefValTypeEntry::kBoundNotGiven)
            continue;
        entry.rangeMin = static_cast<float>(double(i) / double(n));
        entry.rangeMax = static_cast<float>(double(i + 1) / double(n));
        entry.minKind = CVstPDefValTypeEntry::kMinIncluded;
        entry.maxKind = i + 1 == n ? CVstPDefValTypeEntry::kMaxIncluded : CVstPDefValTypeEntry::kMaxExcluded;
        entry.flags |= CVstPDefValTypeEntry::kHasRange;
    }
}

// The parameters are not merged with the plug-in here, because their ids may still be symbols that
// get a number only from the "values" of a group.
void CVSTParametersStructure::AddTemplate(const CXMLNode& element)
{
    CVSTPDefTemplate& added = templates.emplace_back();
    if (const char* text = element.GetAttribute("name")) {
        added.name = trimmed(text);
        added.flags |= CVSTPDefTemplate::kHasName;
    }
    for (int i = 0; i < element.GetChildCount(); ++i)
        if (nameIs(element.GetChild(i), "Param"))
            added.parameters.emplace_back(*element.GetChild(i), valueTypes);
}

namespace {

// "symbol=number" assignments separated by ';'.
std::map<std::string, long long> readSymbols(const std::string& values)
{
    std::map<std::string, long long> symbols;
    size_t pos = 0;
    // "a=1; b=20" gives a 1 and b 20. The last item ends at size(), which moves pos past it and
    // ends the loop; an empty text makes one pass and adds nothing.
    while (pos <= values.size()) {
        const size_t end = std::min(values.find(';', pos), values.size());
        const std::string item = values.substr(pos, end - pos);
        const size_t equals = item.find('=');
        if (equals != std::string::npos) {
            const std::string symbol = trimmed(item.substr(0, equals).c_str());
            const std::string number = trimmed(item.substr(equals + 1).c_str());
            // Signed or non-numeric values are skipped, and a symbol assigned twice keeps the
            // later number.
            if (!symbol.empty() && allDigits(number))
                symbols[symbol] = readInt(number.c_str());
        }
        pos = end + 1;
    }
    return symbols;
}

// The id of a template parameter whose id text is "symbol", "symbol+n" or "symbol-n"; -1 when the
// symbol is not defined or the id leaves the range of int.
int symbolicId(const std::string& idText, const std::map<std::string, long long>& symbols)
{
    // With osc set to 10, "osc+2" gives 12, and "osc-11" gives -1 because the sum is negative. The
    // first sign after the start splits the text, so a symbol that itself contains '+' or '-'
    // cannot be matched.
    std::string symbol = idText;
    long long offset = 0;
    const size_t sign = idText.find_first_of("+-");
    if (sign != std::string::npos && sign > 0) {
        symbol = idText.substr(0, sign);
        while (!symbol.empty() && isBlank(symbol.back()))
            symbol.pop_back();
        offset = readInt(trimmed(idText.substr(sign + 1).c_str()).c_str());
        if (idText[sign] == '-')
            offset = -offset;
    }
    const auto found = symbols.find(symbol);
    if (found == symbols.end())
        return -1;
    // Both terms come from the range of int, so the sum cannot overflow a long long before it is
    // checked.
    const long long value = found->second + offset;
    return value < 0 || value > INT_MAX ? -1 : static_cast<int>(value);
}

}  // namespace

void CVSTParametersStructure::AddGroup(CPlugIF* plugIn, const CXMLNode& element)
{
    // The group lives on the heap, so the group pointers stored in its parameters stay valid when
    // its ownership moves into items.
    auto group = std::make_unique<CVSTPDefGroup>();
    if (const char* text = element.GetAttribute("name")) {
        group->name = trimmed(text);
        group->flags |= CVSTPDefGroup::kHasName;
    }
    if (const char* text = element.GetAttribute("template")) {
        group->templateName = trimmed(text);
        group->flags |= CVSTPDefGroup::kHasTemplate;
    }
    if (const char* text = element.GetAttribute("values")) {
        group->values = trimmed(text);
        group->flags |= CVSTPDefGroup::kHasValues;
    }
    const CVSTPDefTemplate* source = nullptr;
    // The first template of the name wins.
    if (!group->templateName.empty())
        for (const CVSTPDefTemplate& candidate : templates)
            if (!source && candidate.name == group->templateName)
                source = &candidate;
    if (source) {
        // Counted over all groups and checked before the copying starts, so a structure past the
        // limit is refused without first allocating this group's copies.
        m_templateCopies += source->parameters.size();
        if (m_templateCopies > kMaxTemplateCopies)
            throw std::length_error("its groups copy templates into more than " +
                                    std::to_string(kMaxTemplateCopies) + " parameters");
        const auto symbols = readSymbols(group->values);
        for (const CVSTPDefParameter& templateParameter : source->parameters) {
            CVSTPDefParameter parameter = templateParameter;
            parameter.flags |= CVSTPDefParameter::kFromTemplate;
            parameter.group = group.get();
            // Numeric ids are kept as they are, so each group using the template gets the same
            // number; symbols take the number from this group's values. An undefined symbol leaves
            // -1, and the merge then does nothing.
            if (parameter.id == -1)
                parameter.id = symbolicId(parameter.idText, symbols);
            parameter.MergePlugInInfo(plugIn, nullptr, valueTypes);
            group->parameters.push_back(std::move(parameter));
        }
    }
    for (int i = 0; i < element.GetChildCount(); ++i) {
        if (!nameIs(element.GetChild(i), "Param"))
            continue;
        // The reference is good only until the next parameter is appended, which may move the
        // vector's elements. The group's own parameters follow the template copies, so a copy with
        // the same id comes first in the index.
        CVSTPDefParameter& parameter = group->parameters.emplace_back(*element.GetChild(i), valueTypes);
        parameter.group = group.get();
        parameter.MergePlugInInfo(plugIn, nullptr, valueTypes);
    }
    items.push_back(std::move(group));
}

void CVSTParametersStructure::CompleteFromPlugIn(CPlugIF* plugIn)
{
    if (name.empty()) {
        char product[257] = {};
        // The buffer is terminated inside the condition, before its first character is tested. An
        // empty or refused product name falls back to the file name: "/opt/x/Foo.so" gives
        // "Foo.so".
        if (plugIn->GetProductString(product) && (product[256] = 0, product[0] != 0)) {
            name = product;
        } else {
            const std::string path = plugIn->GetDllPath();
            const size_t cut = path.find_last_of("/\\");
            name = cut == std::string::npos ? path : path.substr(cut + 1);
        }
    }
    if (id.empty())
        id = PlugInIdText(plugIn);
    bool added = false;
    // Appending to a group can move its parameters and leave older index entries stale. The loop
    // tests entries just for null, and BuildIndex replaces them afterwards; nothing may read
    // through the index in between.
    for (size_t i = 0; i < m_parameterCount; ++i) {
        if (index.size() > i && index[i])
            continue;
        const int number = static_cast<int>(i);
        ParameterPropertiesRecord record{};
        plugIn->GetParameterProperties(number, &record);
        CVSTPDefParameter parameter;
        parameter.id = number;
        parameter.idText = std::to_string(number);
        const std::string category = fieldText(record.categoryLabel);
        // All three conditions are needed for a group; otherwise the parameter goes to the top
        // level.
        if ((record.flags & ParameterPropertiesRecord::kSupportsDisplayCategory) && record.category > 0 &&
            !category.empty()) {
            CVSTPDefGroup* group = nullptr;
            // Searches from the end, so the last group of that name is used. It may be one read
            // from the text, which then holds both kinds of parameters.
            for (auto it = items.rbegin(); it != items.rend() && !group; ++it) {
                auto* candidate = dynamic_cast<CVSTPDefGroup*>(it->get());
                if (candidate && candidate->name == category)
                    group = candidate;
            }
            if (!group) {
                auto made = std::make_unique<CVSTPDefGroup>();
                made->name = category;
                made->flags = CVSTPDefGroup::kHasName;
                group = made.get();
                items.push_back(std::move(made));
            }
            parameter.group = group;
            // Passes the record already fetched for the category, so the plug-in is not asked
            // twice.
            parameter.MergePlugInInfo(plugIn, &record, valueTypes);
            group->parameters.push_back(std::move(parameter));
        } else {
            parameter.MergePlugInInfo(plugIn, &record, valueTypes);
            items.push_back(std::make_unique<CVSTPDefParameter>(std::move(parameter)));
        }
        added = true;
    }
    if (added)
        BuildIndex();
}

// Walks items and parameters backwards and lets later writes overwrite earlier ones, so the first
// definition of a number in list order wins. Definitions with an id outside the plug-in's
// parameters stay in items but get no entry.
void CVSTParametersStructure::BuildIndex()
{
    index.assign(m_parameterCount, nullptr);
    auto enter = [this](CVSTPDefParameter& parameter) {
        if (parameter.id >= 0 && static_cast<size_t>(parameter.id) < index.size())
            index[static_cast<size_t>(parameter.id)] = &parameter;
    };
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (auto* group = dynamic_cast<CVSTPDefGroup*>(it->get())) {
            for (auto p = group->parameters.rbegin(); p != group->parameters.rend(); ++p)
                enter(*p);
        } else if (auto* parameter = dynamic_cast<CVSTPDefParameter*>(it->get())) {
            enter(*parameter);
        }
    }
}

CVSTPDefGroup* CVSTParametersStructure::GetGroup(int item) const
{
    return item >= 0 && item < GetItemCount() ? dynamic_cast<CVSTPDefGroup*>(items[size_t(item)].get())
                                              : nullptr;
}

// A group at that position gives null as well, so a caller walking the items can try both getters
// and use the one that answers.
CVSTPDefParameter* CVSTParametersStructure::GetParameter(int item) const
{
    return item >= 0 && item < GetItemCount() ? dynamic_cast<CVSTPDefParameter*>(items[size_t(item)].get())
                                              : nullptr;
}

const CVSTPDefParameter* CVSTParametersStructure::Find(int parameter) const
{
    return parameter >= 0 && static_cast<size_t>(parameter) < index.size() ? index[size_t(parameter)]
                                                                           : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading

std::string PlugInIdText(CPlugIF* plugIn)
{
    const char* classId = plugIn ? plugIn->GetClassId() : nullptr;
    std::string text;
    // The result of GuidToDisplayString is not needed, since it fills the text for a null id too.
    if (!UniqueIdToText(classId, text, true))
        GuidToDisplayString(classId, text);
    return text;
}

namespace {

// The "VSTParametersStructure" element for the plug-in's id text, in a "VSTPluginProperties"
// container or at the top level; null when there is none.
const CXMLNode* findStructureElement(const CXMLNode* root, const std::string& idText)
{
    const CXMLNode* container = nullptr;
    // The first child of either name decides: a container is searched inside, a structure element
    // makes the root itself the place to search. Containers after the first are not looked at.
    for (int i = 0; i < root->GetChildCount() && !container; ++i) {
        if (nameIs(root->GetChild(i), "VSTPluginProperties"))
            container = root->GetChild(i);
        else if (nameIs(root->GetChild(i), "VSTParametersStructure"))
            container = root;
    }
    if (!container)
        return nullptr;
    for (int i = 0; i < container->GetChildCount(); ++i) {
        const CXMLNode* child = container->GetChild(i);
        if (!nameIs(child, "VSTParametersStructure"))
            continue;
        const char* id = child->GetAttribute("id");
        // An element without an id fits any plug-in and wins if it comes first. The comparison is
        // exact, including case and blanks.
        if (!id || idText == id)
            return child;
    }
    return nullptr;
}

}  // namespace

CVSTParametersStructure* LoadParametersStructure(CPlugIF* plugIn)
{
    if (!plugIn)
        return nullptr;
    try {
        // The element found below belongs to this document, so the document must live until the
        // structure is built. The structure copies the strings it needs and keeps no pointer into
        // the document.
        LMXML::CVSTXMLDocument document(0, nullptr);
        const char* text = nullptr;
        const int length = plugIn->GetParametersStructure(&text);
        const bool parsed = length > 0 && text && document.Parse(text, length, 1) == 1 && document.GetRoot();
        const CXMLNode* element =
            parsed ? findStructureElement(document.GetRoot(), PlugInIdText(plugIn)) : nullptr;
        try {
            return new CVSTParametersStructure(plugIn, element);
        } catch (const std::length_error& error) {
            std::fprintf(stderr, "The parameter structure of %s is not used: %s\n",
                         PlugInIdText(plugIn).c_str(), error.what());
            // With no element there are no groups to copy templates, so this second attempt cannot
            // hit the copy limit again.
            return new CVSTParametersStructure(plugIn, nullptr);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
