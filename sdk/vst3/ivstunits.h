// Units (groups of parameters), program lists and the host's unit handler.
#pragma once

#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/vsttypes.h"

#include <cstddef>

namespace vst3 {

// Presents a plug-in's parameters as a tree of units, with program lists attached to units by id.
// The host walks units and lists by index, then uses the ids found there for names, pitch names
// and selection. Changes on the plug-in's side go the other way, through the handler. The three
// constants share the value -1, so their meaning depends on the field or argument they stand in.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

struct UnitInfo
{
    UnitID id;
    // Builds the tree: holds the id of another unit, or kNoParentUnitId at the top.
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};
// Two ids and a 256-byte name put programListId at 4 + 4 + 256 = 264.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);

using CString = const char8*;

class IUnitInfo : public FUnknown
{
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    // The first argument may be a list id or a unit id, hence the plain int32 type.
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1};
};

// Queried on the host's component handler.
class IUnitHandler : public FUnknown
{
public:
    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    // With kAllProgramInvalid as the index, the notice concerns the whole list instead of one
    // program.
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56};
};

}  // namespace vst3
