#pragma once

// The host-side interface of a loaded plug-in, as far as the parameter structure and the class id
// texts use it: each operation answers what a plug-in reports, and the base answers as an
// interface without a plug-in does.

#include <cstdint>
#include <string>

// What a plug-in tells about one parameter beyond its name.
struct ParameterPropertiesRecord
{
    enum Flags : std::int32_t
    {
        kIsSwitch = 0x1,
        kUsesIntegerMinMax = 0x2,
        kUsesFloatStep = 0x4,
        kUsesIntegerStep = 0x8,
        kSupportsDisplayIndex = 0x10,
        kSupportsDisplayCategory = 0x20,
        kCanRamp = 0x40,
    };

    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    std::int32_t flags;
    std::int32_t minInteger;
    std::int32_t maxInteger;
    std::int32_t stepInteger;
    std::int32_t largeStepInteger;
    char shortLabel[8];
    std::int16_t displayIndex;
    std::int16_t category;
    std::int16_t numParametersInCategory;
    std::int16_t reserved;
    char categoryLabel[24];
    char future[16];
};
static_assert(sizeof(ParameterPropertiesRecord) == 152);

class CPlugIF
{
public:
    virtual ~CPlugIF() = default;

    // The parameter-structure text and its length; 0 when there is none.
    virtual int GetParametersStructure(const char** text);
    virtual int GetNumParams() { return 0; }
    // The name into a buffer of at least 129 bytes.
    virtual bool GetParamName(int index, char* text);
    // The normalised default value; -1 when unknown.
    virtual double GetParamDefault(int index);
    // Fills the record; false when the plug-in has no such information.
    virtual bool GetParameterProperties(int index, ParameterPropertiesRecord* record);
    // The product name into a buffer of 256 bytes; true when it gave one.
    virtual bool GetProductString(char* text);
    virtual std::string GetDllPath() { return {}; }
    // The address of the 16-byte class id, or null.
    virtual const char* GetClassId() { return nullptr; }
};
