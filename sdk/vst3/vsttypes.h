// Numeric types and constants of the audio-processing interfaces.
#pragma once

#include "sdk/vst3/ftypes.h"

namespace vst3 {

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using KnobMode = int32;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TQuarterNotes = double;
using NoteExpressionValue = double;
using CtrlNumber = int16;
using TSamples = int64;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using NoteExpressionTypeID = uint32;

// The enums here have int32 as their underlying type and are unscoped, so their values convert
// without a cast to the int32 aliases above, such as MediaType.
enum MediaTypes : int32
{
    kAudio = 0,
    kEvent = 1,
    // A count and not a media type: it must stay last and grow with the list.
    kNumMediaTypes = 2
};
enum BusDirections : int32
{
    kInput = 0,
    kOutput = 1
};
enum BusTypes : int32
{
    kMain = 0,
    kAux = 1
};
enum IoModes : int32
{
    kSimple = 0,
    kAdvanced = 1,
    kOfflineProcessing = 2
};
enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch = 1,
    kOffline = 2
};
enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64 = 1
};

inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;
// The highest ParamID is reserved as "none", so no real parameter can use it.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

namespace SpeakerArr {
inline constexpr Speaker kSpeakerL = 1 << 0;
inline constexpr Speaker kSpeakerR = 1 << 1;
inline constexpr Speaker kSpeakerC = 1 << 2;
inline constexpr Speaker kSpeakerLfe = 1 << 3;
inline constexpr Speaker kSpeakerLs = 1 << 4;
inline constexpr Speaker kSpeakerRs = 1 << 5;
// The literal 1 is an int, so a speaker at bit 31 or above would need a 64-bit literal.
inline constexpr Speaker kSpeakerM = 1 << 19;

inline constexpr SpeakerArrangement kEmpty = 0;
// Mono has a bit of its own and is not the centre speaker, so testing for kSpeakerC does not find
// it.
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement k51 =
    kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs;

// Number of channels of an arrangement: one per speaker bit.
inline int32 getChannelCount(SpeakerArrangement arr)
{
    int32 count = 0;
    // Each round clears the lowest set bit, so the loop runs once per speaker: kStereo goes 3, 2,
    // 0 and counts 2; k51 is 0x3F and counts 6; kEmpty counts 0.
    for (; arr; arr &= arr - 1)
        ++count;
    return count;
}
}  // namespace SpeakerArr

}  // namespace vst3
