/*
 * Keeps messages and their typed attributes as plain in-memory objects. Setters go through
 * replace, which starts the entry afresh, and getters through find, which treats a wrong kind like
 * a missing id, so an id has one value of one kind. A message creates its list on demand and owns
 * it; the pointers returned for message ids, binaries and lists are borrowed.
 */
#include "sdk/vst3/hostmessage.h"

#include <algorithm>
#include <cstring>

namespace vst3 {

HostAttributeList::Value* HostAttributeList::find(AttrID id, Value::Kind kind)
{
    if (!id)
        return nullptr;
    // The map's std::less<> allows lookup by view, without building a std::string, and a failed
    // lookup inserts nothing.
    const auto it = values_.find(std::string_view(id));
    if (it == values_.end() || it->second.kind != kind)
        return nullptr;
    return &it->second;
}

HostAttributeList::Value& HostAttributeList::replace(AttrID id, Value::Kind kind)
{
    Value& value = values_[id];
    // Clears the payload of the previous kind too, so an old text or byte block does not linger
    // beside a new integer.
    value = Value();
    value.kind = kind;
    return value;
}

tresult HostAttributeList::setInt(AttrID id, int64 value)
{
    if (!id)
        return kInvalidArgument;
    replace(id, Value::Kind::Int).integer = value;
    return kResultOk;
}

tresult HostAttributeList::getInt(AttrID id, int64& value)
{
    const Value* found = find(id, Value::Kind::Int);
    if (!found)
        return kResultFalse;
    value = found->integer;
    return kResultOk;
}

tresult HostAttributeList::setFloat(AttrID id, double value)
{
    if (!id)
        return kInvalidArgument;
    replace(id, Value::Kind::Float).number = value;
    return kResultOk;
}

tresult HostAttributeList::getFloat(AttrID id, double& value)
{
    const Value* found = find(id, Value::Kind::Float);
    if (!found)
        return kResultFalse;
    value = found->number;
    return kResultOk;
}

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (!id || !string)
        return kInvalidArgument;
    replace(id, Value::Kind::String).text = std::u16string(string);
    return kResultOk;
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const Value* found = find(id, Value::Kind::String);
    if (!found)
        return kResultFalse;
    // An odd size rounds down: 7 bytes give room for 3 units, so a 4-unit text loses its last unit
    // and gets no terminator, still with kResultOk; 10 bytes hold all 4 and the terminator.
    const size_t room = sizeInBytes / sizeof(TChar);
    if (room > 0 && !string)
        return kInvalidArgument;
    const size_t count = std::min(found->text.size(), room);
    std::memcpy(string, found->text.data(), count * sizeof(TChar));
    if (count < room)
        string[count] = 0;
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (!id || (sizeInBytes > 0 && !data))
        return kInvalidArgument;
    const auto* first = static_cast<const uint8*>(data);
    replace(id, Value::Kind::Binary).bytes.assign(first, first + sizeInBytes);
    return kResultOk;
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const Value* found = find(id, Value::Kind::Binary);
    if (!found)
        return kResultFalse;
    // For an empty block the size is 0 and the pointer may be null, yet the result is kResultOk.
    data = found->bytes.data();
    sizeInBytes = static_cast<uint32>(found->bytes.size());
    return kResultOk;
}

std::vector<std::string> HostAttributeList::ids() const
{
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& entry : values_)
        out.push_back(entry.first);
    return out;
}

HostMessage::HostMessage() = default;
HostMessage::~HostMessage() = default;

FIDString HostMessage::getMessageID()
{
    // hasId_ keeps a null id distinct from stored text; the pointer lasts until the next
    // setMessageID.
    return hasId_ ? id_.c_str() : nullptr;
}

void HostMessage::setMessageID(FIDString id)
{
    hasId_ = id != nullptr;
    id_ = id ? id : "";
}

IAttributeList* HostMessage::getAttributes()
{
    // Later calls return the same list, so attributes set earlier are kept.
    if (!attributes_)
        attributes_ = IPtr<HostAttributeList>::adopt(new HostAttributeList);
    return attributes_.get();
}

}  // namespace vst3
