// The shape of the processor's message table: how each controller message is handled, whether a
// change of the sound follows it and whether the dispatch applies what it queued at once while
// the host is not processing.
#pragma once

#include "sdk/vst3/ftypes.h"

#include <cstdint>

// What one handler did with its message; the dispatch's tail reads it.
struct MessageOutcome
{
    vst3::tresult result = vst3::kResultOk;
    // A required attribute was missing or out of range: nothing changed.
    bool ignored = false;
    // The message changed the sound (rows whose edited column leaves it to the handler).
    bool edited = false;
    // Something was pushed on the inbound queue.
    bool queued = false;
    // Answer the result without the tail.
    bool direct = false;
};

enum class MessageHandling : uint8_t
{
    AtOnce,     // on the calling thread, through values the audio thread only reads
    UnderLock,  // under the message lock
    Queued,     // copied and pushed on the inbound queue
    EditorNotes,
};

enum class MessageEdited : uint8_t
{
    Never,
    Always,         // "PresetEdited" unless the handler ignored the message
    AsHandlerSays,  // the handler decides (MessageOutcome::edited)
};

enum class MessageDrain : uint8_t
{
    Never,
    WhenQueued,  // the tail drains when something was queued and the host is not processing
};
