// Finds an engine module by its type name and instance index.
#pragma once

#include <cstdint>

class VellModule;

class ModuleLookup
{
public:
    // Null for an unknown name, a null name or an instance outside the type's range.
    virtual VellModule* findModule(const char* typeName, int32_t instance) = 0;

protected:
    ~ModuleLookup() = default;
};
