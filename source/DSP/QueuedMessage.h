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
#include <vector>

// One entry of the processor's LFO point-modulation assignment list.
struct LFOPointModAssignment
{
    std::array<int32_t, 5> values{};
    float playback[2]{};
};

// The whole list that action 4 of "LFOPointModAssignmentAction" hands over (AddressKind::LFOPointModList).
using LFOPointModList = std::vector<LFOPointModAssignment>;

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
                                 ::ClipEvent, ::ClipLoadData, ::ClipRecordEvent, MIDICCMapping,
                                 ::PrivateParamChange, int32_t>;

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
