// The sixteen effect types: the numbers stored in rack JSON and messages, the type names (the
// modules' type names and JSON keys) and their parameter counts.
#pragma once

#include <cstdint>

class ReflectiveEnum;

enum FXType : int32_t
{
    kFXDistortion = 0,
    kFXFlanger,
    kFXPhaser,
    kFXChorus,
    kFXDelay,
    kFXComp,
    kFXReverb,
    kFXEQ,
    kFXFilter,
    kFXHyperD,
    kFXBode,
    kFXConv,
    kFXUtils,
    kFXSplit,
    kFXSplit3,
    kFXSplitMS,
    kNumFXTypes
};

// The type name; null outside 0..15.
const char* fxTypeName(int32_t type);
// Exact, case-sensitive; -1 for null, "FXRack" and any other text.
int32_t fxTypeFromName(const char* name);
// The parameter count, private parameters included; 0 outside 0..15.
int32_t fxParamCount(int32_t type);
// The enumerators of the type's parameters; null outside 0..15 (defined with the effects'
// parameter definitions).
const ReflectiveEnum* fxParamEnum(int32_t type);
// Whether the type is one of the three band splitters.
inline bool isFXSplitter(int32_t type)
{
    return type == kFXSplit || type == kFXSplit3 || type == kFXSplitMS;
}
