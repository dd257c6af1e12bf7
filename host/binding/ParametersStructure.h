#pragma once

// The parameter structure of a loaded plug-in: named value types, templates, groups and
// parameter definitions read from the plug-in's ".vstxml" text and completed with what the plug-in
// reports itself, with an index from parameter number to definition.

#include "host/binding/PlugIF.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

namespace LMXML {
class CXMLNode;
}

// One named value range of a value type.
struct CVstPDefValTypeEntry
{
    enum Flags : std::uint8_t
    {
        kHasName = 0x1,
        kHasRange = 0x2,
    };
    static constexpr int kBoundNotGiven = -999;
    // Minimum kinds: "[" included, "]" excluded; maximum kinds: "]" included, "[" excluded; 0 no bracket.
    static constexpr int kMinIncluded = 1;
    static constexpr int kMinExcluded = 2;
    static constexpr int kMaxIncluded = -1;
    static constexpr int kMaxExcluded = -2;

    std::uint8_t flags = 0;
    std::string name;
    float rangeMin = 0.f;
    float rangeMax = 0.f;
    int minKind = kBoundNotGiven;
    int maxKind = kBoundNotGiven;

    // Reads a range text such as "[0.0,0.5[" into the bounds.
    void ParseRange(const std::string& text);
};

class CVstPDefValType
{
public:
    enum Flags
    {
        kHasName = 0x1,
        kHasLabel = 0x2,
    };

    std::string GetName() const { return name; }

    std::vector<CVstPDefValTypeEntry> entries;
    std::string name;
    std::string label;
    int flags = 0;
};

// The structure's value types; the first is always the predefined type with the empty name.
class CValueTypeArray
{
public:
    // The first type of that name, else the first type of all; null only while empty.
    const CVstPDefValType* Find(const std::string& name) const;
    // A new type of that name, found by `Find` unless an earlier type has the name.
    CVstPDefValType& Add(const std::string& name);

    // Held so that definitions may point at their type while more are added.
    std::deque<CVstPDefValType> types;

private:
    // The index in `types` of the first type of each name added.
    std::unordered_map<std::string, size_t> firstByName_;
};

class CVSTPDefGroup;
class CVSTParametersStructure;

// An item of the structure's list: a group or a definition outside any group.
class CVSTPDefItem
{
public:
    virtual ~CVSTPDefItem() = default;
};

class CVSTPDefParameter : public CVSTPDefItem
{
public:
    enum Flags
    {
        kNameSet = 0x1,
        kLabelSet = 0x2,
        kShortNameSet = 0x4,
        kFromTemplate = 0x8,
        kCanRamp = 0x10,
        kIntMinMaxSet = 0x20,
        kIntStepsSet = 0x40,
        kFloatStepsSet = 0x80,
        kDisplayIndexSet = 0x100,
    };

    CVSTPDefParameter() = default;
    // A definition from its "Param" element; types are looked up among the value types.
    CVSTPDefParameter(const LMXML::CXMLNode& element, const CValueTypeArray& types);

    std::string GetIdText() const { return idText; }
    std::string GetName() const { return name; }

    // Completes the definition from the plug-in (its name, label, steps, default value and switch
    // kind); record is the plug-in's properties when the caller already has them. Nothing without
    // a plug-in or for an id outside the plug-in's parameters.
    void MergePlugInInfo(CPlugIF* plugIn, const ParameterPropertiesRecord* record,
                         const CValueTypeArray& types);

    int id = -1;
    std::string idText;
    std::string name;
    std::string label;
    std::string shortName;
    const CVstPDefValType* valueType = nullptr;
    int numberOfStates = -1;
    float defaultValue = -1.f;
    int intMin = 0;
    int intMax = 0;
    int intStep = 0;
    int intStepLarge = 0;
    float floatStepSmall = 0.f;
    float floatStep = 0.f;
    float floatStepLarge = 0.f;
    int displayIndex = 0;
    int flags = 0;
    CVSTPDefGroup* group = nullptr;
};

class CVSTPDefTemplate
{
public:
    enum Flags
    {
        kHasName = 0x1,
    };

    std::vector<CVSTPDefParameter> parameters;
    std::string name;
    int flags = 0;
};

class CVSTPDefGroup : public CVSTPDefItem
{
public:
    enum Flags
    {
        kHasName = 0x1,
        kHasTemplate = 0x2,
        kHasValues = 0x4,
    };

    std::string GetName() const { return name; }

    std::vector<CVSTPDefParameter> parameters;
    std::string name;
    std::string templateName;
    std::string values;
    int flags = 0;
};

class CVSTParametersStructure
{
public:
    // The most definitions that groups may copy from templates in one structure: each group
    // copies its template whole, so a few hundred kilobytes of text could otherwise ask for
    // billions. A structure past it is refused (std::length_error).
    static constexpr size_t kMaxTemplateCopies = 100000;

    // Built from the "VSTParametersStructure" element (or none) and the plug-in (or none).
    CVSTParametersStructure(CPlugIF* plugIn, const LMXML::CXMLNode* element);
    CVSTParametersStructure(const CVSTParametersStructure&) = delete;
    CVSTParametersStructure& operator=(const CVSTParametersStructure&) = delete;

    int GetItemCount() const { return static_cast<int>(items.size()); }
    // The item when it is a group (a definition outside any group), else null.
    CVSTPDefGroup* GetGroup(int index) const;
    CVSTPDefParameter* GetParameter(int index) const;
    // The definition of a parameter, or null.
    const CVSTPDefParameter* Find(int parameter) const;

    std::string name;
    std::string id;
    CValueTypeArray valueTypes;
    std::vector<CVSTPDefTemplate> templates;
    std::vector<std::unique_ptr<CVSTPDefItem>> items;
    // Entry i: the definition of parameter i, or null; one entry per parameter of the plug-in.
    std::vector<CVSTPDefParameter*> index;

private:
    void AddPredefinedTypes();
    void ReadElement(CPlugIF* plugIn, const LMXML::CXMLNode& element);
    void AddValueType(const LMXML::CXMLNode& element);
    void AddTemplate(const LMXML::CXMLNode& element);
    void AddGroup(CPlugIF* plugIn, const LMXML::CXMLNode& element);
    void CompleteFromPlugIn(CPlugIF* plugIn);
    void BuildIndex();

    size_t m_parameterCount = 0;
    size_t m_templateCopies = 0;
};

// The id text of the plug-in's class: the four characters of a class id that carries a plug-in
// id, else the class id's display text.
std::string PlugInIdText(CPlugIF* plugIn);

// The plug-in's parameter structure, from its ".vstxml" text when that holds one for it, else from
// the plug-in alone (also when the text asks for more than kMaxTemplateCopies copies, which is
// said on stderr); owned by the caller; null only without a plug-in.
CVSTParametersStructure* LoadParametersStructure(CPlugIF* plugIn);
