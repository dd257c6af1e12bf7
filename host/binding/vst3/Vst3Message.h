#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstmessage.h"

#include <map>
#include <string>
#include <vector>

class CVST3PlugIn;

// One attribute value: its bytes and its type.
class CVST3Attribute
{
public:
    enum Type : int32_t
    {
        kNone = 0,
        kInteger = 1,  // int64
        kFloat = 2,    // double
        kString = 4,   // UTF-16 with its terminator
        kBinary = 8,
    };

    // kInvalidArgument for no bytes; kOutOfMemory (type none) when they cannot be stored.
    vst3::tresult Set(const void* data, size_t size, Type type);

    Type type = kNone;
    std::vector<unsigned char> bytes;
};

// The message (and its attribute list) the plug-in asks the host to create. It is registered
// with its adapter while it lives. Integers read as floats; every other kind reads only as itself.
class CMessage : public vst3::ImplementsInterfaces<vst3::IMessage, vst3::IAttributeList>
{
public:
    explicit CMessage(CVST3PlugIn* plugIn);
    ~CMessage() override;

    // The adapter unloads: the message no longer belongs to it.
    void Detach() { plugIn_ = nullptr; }

    const char* getMessageID() override { return id_.c_str(); }
    void setMessageID(const char* id) override { id_ = id ? id : ""; }
    vst3::IAttributeList* getAttributes() override { return this; }

    vst3::tresult setInt(AttrID id, vst3::int64 value) override;
    vst3::tresult getInt(AttrID id, vst3::int64& value) override;
    vst3::tresult setFloat(AttrID id, double value) override;
    vst3::tresult getFloat(AttrID id, double& value) override;
    vst3::tresult setString(AttrID id, const vst3::TChar* string) override;
    // Copies the text with its terminator, cut at the buffer's size in bytes.
    vst3::tresult getString(AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override;
    vst3::tresult setBinary(AttrID id, const void* data, vst3::uint32 sizeInBytes) override;
    vst3::tresult getBinary(AttrID id, const void*& data, vst3::uint32& sizeInBytes) override;

private:
    vst3::tresult Set(AttrID id, const void* data, size_t size, CVST3Attribute::Type type);
    const CVST3Attribute* Find(AttrID id, CVST3Attribute::Type type) const;

    CVST3PlugIn* plugIn_;
    std::string id_;
    std::map<std::string, CVST3Attribute, std::less<>> attributes_;
};
