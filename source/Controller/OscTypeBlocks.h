// The parameter blocks of the oscillator types: oscillators A to C hold one block of each main
// type, the noise and sub slots one of their own.
#pragma once

#include "source/Parameters/ParamIds.h"

#include <cstdint>

namespace osctypes {

struct TypeBlock
{
    ParamID firstId;  // + oscillator × 1000
    int32_t count;
    // Warp menus list the type's own modes first, then the modes every type shares from here.
    int32_t sharedWarpOffset;
};

// kOsc_WT, kOsc_MultiSample, kOsc_Sample, kOsc_Granular, kOsc_Spectral.
inline constexpr int32_t kNumMainTypes = 5;
inline constexpr TypeBlock kMainBlocks[kNumMainTypes] = {
    {200000000, 14, 19}, {201000000, 18, 3}, {202000000, 6, 3}, {203000000, 34, 3}, {204000000, 15, 37}};
inline constexpr TypeBlock kNoiseBlock = {205003000, 6, 0};
inline constexpr TypeBlock kSubBlock = {206004000, 4, 0};

inline constexpr int32_t kSample = 2;
inline constexpr int32_t kMultiSample = 1;
inline constexpr int32_t kWavetable = 0;
inline constexpr int32_t kSpectral = 4;

// The warp parameters at the head of every main type's block.
enum WarpIndex : int32_t
{
    kWarp = 0,
    kWarpVar = 1,
    kWarpMenu = 2,
    kWarp2 = 3,
    kWarpVar2 = 4,
    kWarpMenu2 = 5,
};

}  // namespace osctypes
