/*
 * Answers lookups by number and by name from one static table. The lookups by number check the
 * range before they index it, because row does not.
 */
#include "source/DSP/Effects/FXType.h"

#include <cstring>

namespace {

struct FXTypeRow
{
    const char* name;
    int32_t paramCount;
};

const FXTypeRow& row(int32_t type)
{
    // The row order must follow the FXType enumerators, since the type number is the index: 13
    // gives FXSplit with 7 parameters.
    static const FXTypeRow rows[kNumFXTypes] = {
        {"FXDistortion", 11}, {"FXFlanger", 9}, {"FXPhaser", 12}, {"FXChorus", 12},
        {"FXDelay", 14},      {"FXComp", 35},   {"FXReverb", 16}, {"FXEQ", 10},
        {"FXFilter", 13},     {"FXHyperD", 10}, {"FXBode", 15},   {"FXConv", 12},
        {"FXUtils", 11},      {"FXSplit", 7},   {"FXSplit3", 10}, {"FXSplitMS", 6},
    };
    return rows[type];
}

bool inRange(int32_t type)
{
    return type >= 0 && type < kNumFXTypes;
}

}  // namespace

const char* fxTypeName(int32_t type)
{
    return inRange(type) ? row(type).name : nullptr;
}

int32_t fxTypeFromName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t type = 0; type < kNumFXTypes; ++type)
        if (std::strcmp(row(type).name, name) == 0)
            return type;
    return -1;
}

int32_t fxParamCount(int32_t type)
{
    return inRange(type) ? row(type).paramCount : 0;
}
