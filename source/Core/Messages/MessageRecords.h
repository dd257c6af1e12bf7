// Binary records carried whole in messages between controller and processor. Layouts are
// little-endian with natural alignment; the receiver accepts a block only at the exact size.
#pragma once

#include "source/Core/Messages/MessageIds.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class VellModule;

// Length of the module and target name fields, terminator included.
inline constexpr size_t kRecordNameSize = 128;

// One private parameter value, the same bytes in both directions of "PrivateParamChange".
struct PrivateParamChange
{
    // The current normalised value of parameter `index` of `module`, owner 0, no module reference.
    static PrivateParamChange of(const VellModule& module, int32_t index);

    int32_t moduleIndex = 0;
    int32_t paramIndex = 0;
    double value = 0;
    uint8_t owner = 0;
    char moduleType[kRecordNameSize]{};
    uint8_t unused[7]{};
    VellModule* module = nullptr;  // 0 in messages; the receiving processor fills it in
};
static_assert(sizeof(PrivateParamChange) == 160);
static_assert(offsetof(PrivateParamChange, paramIndex) == 4 && offsetof(PrivateParamChange, value) == 8 &&
              offsetof(PrivateParamChange, owner) == 16 && offsetof(PrivateParamChange, moduleType) == 17 &&
              offsetof(PrivateParamChange, module) == 152);

// "LockMessage": who owns a parameter, a module, every module or the modulation matrix.
struct LockMessageRecord
{
    enum Kind : int32_t
    {
        kOneParameter = 0,
        kOneModule = 1,
        kModuleAndClaimableParameters = 2,
        kEveryModule = 3,
        kEveryModuleButClips = 4,
        kModMatrix = 5,
    };
    int32_t kind = 0;
    int32_t moduleIndex = 0;
    int32_t paramIndex = 0;
    uint8_t owner = 0;
    char moduleType[kRecordNameSize]{};
    uint8_t unused[3]{};
};
static_assert(sizeof(LockMessageRecord) == 144);
static_assert(offsetof(LockMessageRecord, paramIndex) == 8 && offsetof(LockMessageRecord, owner) == 12 &&
              offsetof(LockMessageRecord, moduleType) == 13);

// "FXRackMessage": insert, remove, move or refresh effects of the racks.
struct FXRackMessageRecord
{
    enum Kind : int32_t
    {
        kInsert = 0,
        kRemove = 1,
        kMove = 2,
        kRefresh = 3
    };
    int32_t kind = 0;
    int32_t rack = 0;
    int32_t a = -1;
    int32_t b = -1;
    int32_t c = -1;
    uint8_t update = 0;
    uint8_t unused[3]{};
};
static_assert(sizeof(FXRackMessageRecord) == 24 && offsetof(FXRackMessageRecord, update) == 20);

// "AutomatableParamAssign": binds a host parameter id to a module parameter (an empty type name,
// instance -1, index -1 and value 0 unbind it).
struct AutomatableParamAssignMessage
{
    uint32_t hostParamId = 0;
    char moduleType[kRecordNameSize]{};
    int32_t instance = -1;
    int32_t paramIndex = -1;
    uint8_t unused[4]{};
    double value = 0.0;
};
static_assert(sizeof(AutomatableParamAssignMessage) == 152);
static_assert(offsetof(AutomatableParamAssignMessage, moduleType) == 4 &&
              offsetof(AutomatableParamAssignMessage, instance) == 132 &&
              offsetof(AutomatableParamAssignMessage, paramIndex) == 136 &&
              offsetof(AutomatableParamAssignMessage, value) == 144);

// "MIDILearn": a controller for a host parameter; -1 forgets the parameter's controllers.
struct MIDICCMapping
{
    uint32_t paramId = 0;
    int16_t controller = -1;
    uint8_t unused[2]{};
};
static_assert(sizeof(MIDICCMapping) == 8 && offsetof(MIDICCMapping, controller) == 4);

// "LFOPointModAssignmentAction": one change of the processor's list of LFO point-modulation
// assignments. The kind is at 0, bytes 4..7 are unused and the data starts at 8: five values
// (append); an index and five values (replace); an index (remove); nothing (clear); or the
// address of a whole list the sender hands over (exchange).
struct LFOPointModAssignmentAction
{
    enum Kind : int32_t
    {
        kAppend = 0,
        kReplace = 1,
        kRemove = 2,
        kClear = 3,
        kExchangeList = 4,
    };
    using Values = std::array<int32_t, 5>;

    int32_t kind = kClear;
    uint8_t unused[4]{};
    int32_t data[6]{};

    static LFOPointModAssignmentAction append(const Values& values);
    static LFOPointModAssignmentAction replace(int32_t index, const Values& values);
    static LFOPointModAssignmentAction remove(int32_t index);
    static LFOPointModAssignmentAction clear() { return {}; }
    static LFOPointModAssignmentAction exchangeList(uint64_t address);

    int32_t index() const { return data[0]; }
    // The entry's values: at 8 for an append, at 12 for a replace.
    Values values() const;
    uint64_t listAddress() const;
};
static_assert(sizeof(LFOPointModAssignmentAction) == 32 && offsetof(LFOPointModAssignmentAction, data) == 8);

// "ClipLoadData": a clip handed to the clip player or the arpeggiator with its module values.
struct ClipLoadData
{
    static constexpr int kMaxParameters = 41;
    static constexpr int kMidiClipParameters = 13;
    static constexpr int kArpClipParameters = 41;

    uint64_t clip = 0;  // address of the handed-over MidiClip (AddressKind::MidiClip)
    double parameters[kMaxParameters]{};
    char target[kRecordNameSize]{};
    int32_t slot = 0;
    uint8_t applyParameters = 0;
    uint8_t ownRegion = 0;
    uint8_t updatePlaying = 1;
    uint8_t unused = 0;

    // Fills everything but the clip address: the module values (at most kMaxParameters), the
    // target name, the slot and the flags; updatePlaying is always 1.
    void fill(std::span<const double> values, std::string_view targetName, int32_t slotIndex, bool apply,
              bool keepOwnRegion);
};
static_assert(sizeof(ClipLoadData) == 472);
static_assert(offsetof(ClipLoadData, parameters) == 8 && offsetof(ClipLoadData, target) == 336 &&
              offsetof(ClipLoadData, slot) == 464 && offsetof(ClipLoadData, applyParameters) == 468 &&
              offsetof(ClipLoadData, updatePlaying) == 470);

// "ClipEvent": starts (velocity above 0) or stops the clip of a slot; the fields go in this order
// to the clip player's trigger.
struct ClipEvent
{
    int32_t slot = 0;  // 0..11; 13 is the clip player's extra slot
    float velocity = 0.0f;
    uint8_t flag = 0;
    uint8_t unused1[3]{};
    int32_t first = 0;
    int32_t second = 0;
    uint8_t unused2[4]{};
    double time = 0.0;  // not read by the processor
    uint8_t flag2 = 0;
    uint8_t flag3 = 0;
    uint8_t unused3[6]{};
};
static_assert(sizeof(ClipEvent) == 40);
static_assert(offsetof(ClipEvent, first) == 12 && offsetof(ClipEvent, time) == 24 &&
              offsetof(ClipEvent, flag2) == 32);

// "ClipRecordEvent": one recorded automation value of a clip.
struct ClipRecordEvent
{
    static constexpr int32_t kRecordedAutomation = 5;

    int32_t kind = kRecordedAutomation;
    int32_t clip = 0;
    int32_t lane = 0;
    uint8_t unused[4]{};
    double position = 0;
    double value = 0;
    uint8_t zero[16]{};
};
static_assert(sizeof(ClipRecordEvent) == 48);
static_assert(offsetof(ClipRecordEvent, lane) == 8 && offsetof(ClipRecordEvent, position) == 16 &&
              offsetof(ClipRecordEvent, zero) == 32);

// Sizes of the records that other parts of the engine define and messages carry whole.
namespace record_size {
inline constexpr size_t kLFOCurveData = 11528;
inline constexpr size_t kLFOPathData = 11528;
inline constexpr size_t kScalarCurve = 1440;
inline constexpr size_t kVellFilterPZData = 164;
inline constexpr size_t kMidiClipEditAction = 200;
inline constexpr size_t kClipEvent = 40;
inline constexpr size_t kLFOPointModAssignmentAction = 32;
inline constexpr size_t kWTEditorSelection = 256;  // one byte per wavetable frame
inline constexpr size_t kWavetableFrame = 2048 * sizeof(float);
}  // namespace record_size

// A record of one of those types, seen as its bytes: std::as_bytes(std::span(&record, 1)).
template <size_t Size>
using RecordBytes = std::span<const std::byte, Size>;

// Copies a UTF-8 name into a record's name field, cut at a character boundary.
void copyRecordName(std::string_view name, char (&field)[kRecordNameSize]);
