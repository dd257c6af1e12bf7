#pragma once

// A plug-in interface with fixed answers for the parameter-structure tests and the fuzzer: its
// ".vstxml" text, parameter count, properties, product string and class id are set by the caller;
// names are "Param <n>" and defaults n / 10.

#include "host/binding/PlugIF.h"
#include "host/binding/UniqueId.h"

#include <cstdio>
#include <map>
#include <string>

namespace bindingtest {

constexpr std::uint32_t kPlugInId = 0x41424344;  // "ABCD"

class TestPlugIF : public CPlugIF
{
public:
    TestPlugIF() { UniqueIdToGuid(kPlugInId, classId); }

    std::string vstxml;
    int numParams = 0;
    std::map<int, ParameterPropertiesRecord> properties;
    std::string product;
    std::string dllPath = "/plugins/Synth.vst3";
    char classId[16];

    int GetParametersStructure(const char** text) override
    {
        *text = vstxml.empty() ? nullptr : vstxml.data();
        return static_cast<int>(vstxml.size());
    }
    int GetNumParams() override { return numParams; }
    bool GetParamName(int index, char* text) override
    {
        std::snprintf(text, 129, "Param %d", index);
        return true;
    }
    double GetParamDefault(int index) override { return index / 10.0; }
    bool GetParameterProperties(int index, ParameterPropertiesRecord* record) override
    {
        const auto found = properties.find(index);
        if (found == properties.end())
            return false;
        *record = found->second;
        return true;
    }
    bool GetProductString(char* text) override
    {
        std::snprintf(text, 256, "%s", product.c_str());
        return !product.empty();
    }
    std::string GetDllPath() override { return dllPath; }
    const char* GetClassId() override { return classId; }
};

}  // namespace bindingtest
