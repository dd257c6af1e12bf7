// The host-side message and attribute list that hosts hand out through
// IHostApplication::createInstance, also used by a side that delivers messages itself.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstmessage.h"

#include <map>
#include <string>
#include <vector>

namespace vst3 {

// Attributes of the four kinds, each kind kept apart: reading an id with the getter of another
// kind answers kResultFalse, and setting an id replaces any value of another kind under it.
class HostAttributeList : public ImplementsInterfaces<IAttributeList>
{
public:
    tresult setInt(AttrID id, int64 value) override;
    tresult getInt(AttrID id, int64& value) override;
    tresult setFloat(AttrID id, double value) override;
    tresult getFloat(AttrID id, double& value) override;
    // Stores the NUL-terminated text.
    tresult setString(AttrID id, const TChar* string) override;
    // Copies at most sizeInBytes / 2 code units; the terminator is written only when it fits.
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    // The pointer stays valid until the attribute is set again or the list is destroyed.
    tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

    // The ids that hold a value, in ascending order (for hosts that log or copy messages).
    std::vector<std::string> ids() const;

private:
    struct Value
    {
        enum class Kind
        {
            Int,
            Float,
            String,
            Binary
        } kind = Kind::Int;
        int64 integer = 0;
        double number = 0;
        std::u16string text;
        std::vector<uint8> bytes;
    };
    Value* find(AttrID id, Value::Kind kind);
    Value& replace(AttrID id, Value::Kind kind);

    std::map<std::string, Value, std::less<>> values_;
};

class HostMessage : public ImplementsInterfaces<IMessage>
{
public:
    HostMessage();
    ~HostMessage() override;

    FIDString getMessageID() override;
    void setMessageID(FIDString id) override;
    // Created on first use; borrowed (the caller does not release it).
    IAttributeList* getAttributes() override;

private:
    std::string id_;
    bool hasId_ = false;
    IPtr<HostAttributeList> attributes_;
};

}  // namespace vst3
