// Controller messages kept for the audio thread: copied by notify, applied at the start of the
// next block (or at once under the message lock while the host is not processing) and released
// by a later notify.
#pragma once

#include "source/Core/Messages/MessageRecords.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

// "AutomatableParamAssign": binds a host parameter id to a module parameter (an empty type name
// unbinds it).
struct AutomatableParamAssignMessage
{
    uint32_t hostParamId = 0;
    char moduleType[kRecordNameSize]{};
    int32_t instance = -1;
    int32_t paramIndex = -1;
    double value = 0.0;
};

// "MIDILearn": a controller for a host parameter; -1 forgets the parameter's controllers.
struct MIDICCMapping
{
    uint32_t paramId = 0;
    int16_t controller = -1;
};

// "LFOPointModAssignmentAction", 32 bytes on the wire.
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
    int32_t kind = 0;
    int32_t index = 0;
    std::array<int32_t, 5> values{};
    int32_t unused = 0;
};
static_assert(sizeof(LFOPointModAssignmentAction) == record_size::kLFOPointModAssignmentAction);

// One entry of the processor's LFO point-modulation assignment list.
struct LFOPointModAssignment
{
    std::array<int32_t, 5> values{};
    float playback[2]{};
};

using ClipEditActionBytes = std::array<std::byte, record_size::kMidiClipEditAction>;

struct QueuedMessage
{
    enum class Kind : uint8_t
    {
        AutomatableParamAssign,
        LFOPointModAssignmentAction,
        ClipEditAction,
        ClipEvent,
        ClipLoadData,
        ClipRecordEvent,
        MIDILearn,
        PrivateParamChange,
        RecordingParamDest,
        RetriggerActiveArpClip,
    };

    using Payload = std::variant<std::monostate, AutomatableParamAssignMessage, ::LFOPointModAssignmentAction,
                                 ClipEditActionBytes, ::ClipEvent, ::ClipLoadData, ::ClipRecordEvent,
                                 MIDICCMapping, ::PrivateParamChange, int32_t>;

    QueuedMessage(Kind k, std::string messageId, Payload data, std::shared_ptr<void> object = nullptr)
        : kind(k), id(std::move(messageId)), payload(std::move(data)), owned(std::move(object))
    {}

    Kind kind;
    std::string id;
    Payload payload;
    // An object the record handed over (a clip, a whole list); the audio thread may exchange it
    // for the one it replaces, which is then released here, on the message thread.
    std::shared_ptr<void> owned;
    std::atomic<uint8_t> applied{0};
};
