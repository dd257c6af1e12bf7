// Messages between processor and controller, and the connection point that carries them.
#pragma once

#include "sdk/vst3/funknown.h"

namespace vst3 {

// Carries named values between two connected objects. A sender sets an id on a message, fills the
// attribute list reached through it and hands it to the peer's notify. The receiver tells messages
// apart by id and reads each value back under its key, with the getter that matches the setter
// used.
class IAttributeList : public FUnknown
{
public:
    using AttrID = const char*;

    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // The size counts bytes, not characters: a buffer of 128 UTF-16 units is passed as 256.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands back a pointer and a size, where getString fills the caller's buffer.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4};
};

class IMessage : public FUnknown
{
public:
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613};
};

class IConnectionPoint : public FUnknown
{
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};
};

}  // namespace vst3
