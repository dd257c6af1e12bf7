#include "source/DSP/Effects/FXType.h"

#include "source/Core/State/EnumDefinitions.h"

#include <cstring>

namespace {

struct FXTypeRow
{
    const char* name;
    int32_t paramCount;
    const ReflectiveEnum* names;
};

const FXTypeRow& row(int32_t type)
{
    static const FXTypeRow rows[kNumFXTypes] = {
        {"FXDistortion", 11, &FXDistortionParamNames},
        {"FXFlanger", 9, &FXFlangerParamNames},
        {"FXPhaser", 12, &FXPhaserParamNames},
        {"FXChorus", 12, &FXChorusParamNames},
        {"FXDelay", 14, &FXDelayParamNames},
        {"FXComp", 35, &FXCompParamNames},
        {"FXReverb", 16, &FXReverbParamNames},
        {"FXEQ", 10, &FXEQParamNames},
        {"FXFilter", 13, &FilterParamNames},
        {"FXHyperD", 10, &FXHyperDParamNames},
        {"FXBode", 15, &FXBodeParamNames},
        {"FXConv", 12, &FXConvParamNames},
        {"FXUtils", 11, &FXUtilsParamNames},
        {"FXSplit", 7, &FXSplitParamNames},
        {"FXSplit3", 10, &FXSplit3ParamNames},
        {"FXSplitMS", 6, &FXSplitMSParamNames},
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

const ReflectiveEnum* fxParamEnum(int32_t type)
{
    return inRange(type) ? row(type).names : nullptr;
}
