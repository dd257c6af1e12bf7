// Note expressions: the per-note controls an instrument understands, and how touch surfaces
// map onto them.
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/vsttypes.h"

#include <cstddef>

namespace vst3 {

// Describes per-note controls to the host and ties touch gestures to them. The host asks for a
// count per bus and channel, reads each type's description by index, and from then on uses the
// type id found there to turn values into text and back. The physical mapping is a separate
// interface that answers with the same type ids.
enum NoteExpressionTypeIDs : uint32
{
    kVolumeTypeID = 0,
    kPanTypeID = 1,
    kTuningTypeID = 2,
    kVibratoTypeID = 3,
    kExpressionTypeID = 4,
    kBrightnessTypeID = 5,
    kTextTypeID = 6,
    kPhonemeTypeID = 7,
    // Ids for an instrument's own types lie between these two bounds, clear of the predefined ones
    // above.
    kCustomStart = 100000,
    kCustomEnd = 200000,
    kInvalidTypeID = 0xFFFFFFFF,
};

struct NoteExpressionValueDescription
{
    NoteExpressionValue defaultValue;
    NoteExpressionValue minimum;
    NoteExpressionValue maximum;
    int32 stepCount;
};
// Three doubles take 24 bytes and the int32 4; 4 bytes of tail padding keep the 8-byte alignment.
static_assert(sizeof(NoteExpressionValueDescription) == 32);

struct NoteExpressionTypeInfo
{
    enum NoteExpressionTypeFlags : int32
    {
        kIsBipolar = 1 << 0,
        kIsOneShot = 1 << 1,
        kIsAbsolute = 1 << 2,
        // Tells the reader that associatedParameterId holds a real parameter id; without this bit
        // the field is to be ignored.
        kAssociatedParameterIDValid = 1 << 3,
    };

    NoteExpressionTypeID typeId;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 unitId;
    NoteExpressionValueDescription valueDesc;
    ParamID associatedParameterId;
    int32 flags;
};
// The layout is shared with the host in binary form, so fields must not move. The id, three
// 256-byte strings and unitId add up to 4 + 768 + 4 = 776, where valueDesc starts; its 32 bytes
// lead to 808.
static_assert(sizeof(NoteExpressionTypeInfo) == 816 && offsetof(NoteExpressionTypeInfo, valueDesc) == 776 &&
              offsetof(NoteExpressionTypeInfo, associatedParameterId) == 808 &&
              offsetof(NoteExpressionTypeInfo, flags) == 812);

class INoteExpressionController : public FUnknown
{
public:
    virtual int32 getNoteExpressionCount(int32 busIndex, int16 channel) = 0;
    virtual tresult getNoteExpressionInfo(int32 busIndex, int16 channel, int32 noteExpressionIndex,
                                          NoteExpressionTypeInfo& info) = 0;
    virtual tresult getNoteExpressionStringByValue(int32 busIndex, int16 channel, NoteExpressionTypeID id,
                                                   NoteExpressionValue valueNormalized, String128 string) = 0;
    virtual tresult getNoteExpressionValueByString(int32 busIndex, int16 channel, NoteExpressionTypeID id,
                                                   const TChar* string,
                                                   NoteExpressionValue& valueNormalized) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0xB7F8F859, 0x41234872, 0x91169581, 0x4F3721A3};
};

enum PhysicalUITypeIDs : uint32
{
    kPUIXMovement = 0,
    kPUIYMovement = 1,
    kPUIPressure = 2,
    // The number of gestures above, not a gesture itself; it has to grow if one is added.
    kPUITypeCount = 3,
    kInvalidPUITypeID = 0xFFFFFFFF,
};

struct PhysicalUIMap
{
    // Filled in by the caller as the question; noteExpressionTypeID is the answer written next to
    // it.
    uint32 physicalUITypeID;
    NoteExpressionTypeID noteExpressionTypeID;
};
static_assert(sizeof(PhysicalUIMap) == 8);

struct PhysicalUIMapList
{
    // Length of the caller's array at map, which the callee fills in place.
    uint32 count;
    PhysicalUIMap* map;
};
static_assert(sizeof(PhysicalUIMapList) == 16 && offsetof(PhysicalUIMapList, map) == 8);

class INoteExpressionPhysicalUIMapping : public FUnknown
{
public:
    virtual tresult getPhysicalUIMapping(int32 busIndex, int16 channel, PhysicalUIMapList& list) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0xB03078FF, 0x94D24AC8, 0x90CCD303, 0xD4133324};
};

}  // namespace vst3
