// What the test instrument's last process call saw, kept in fixed room inside the test module
// (its process path never allocates) and read by the tests through `TestSeenBlock`.
#pragma once

#include "sdk/vst3/ivstprocesscontext.h"
#include "sdk/vst3/vsttypes.h"

struct SeenChange
{
    vst3::ParamID id;
    vst3::int32 offset;
    double value;
};

struct SeenEvent
{
    vst3::uint16 type;
    vst3::int32 offset;
    vst3::int32 noteId;
    vst3::int32 pitch;
};

struct SeenBlock
{
    vst3::int32 frames = -1;
    vst3::int32 changes = 0;
    SeenChange change[16] = {};
    vst3::int32 events = 0;
    SeenEvent event[16] = {};
    vst3::ProcessContext context = {};
    bool hadContext = false;
    vst3::int32 calls = 0;
};
