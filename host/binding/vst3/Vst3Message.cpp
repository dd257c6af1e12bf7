/*
 * Keeps a message's attributes as raw bytes tagged with a type and looked up by their text id. The
 * typed setters pass through one private Set, and the typed getters go through Find, which hides
 * an entry whose type differs from the one asked for. A message enters itself in its adapter's
 * list when it is built and takes itself out when it is destroyed, unless Detach has cut that link
 * before.
 */
#include "host/binding/vst3/Vst3Message.h"

#include "host/binding/vst3/Vst3PlugIn.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace vst3;

tresult CVST3Attribute::Set(const void* data, size_t size, Type newType)
{
    // The type is dropped before anything can fail, so an entry whose bytes were not stored
    // matches no getter instead of showing old bytes under the new type.
    type = kNone;
    if (!data || size == 0) {
        bytes.clear();
        return kInvalidArgument;
    }
    try {
        const auto* first = static_cast<const unsigned char*>(data);
        bytes.assign(first, first + size);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    type = newType;
    return kResultOk;
}

CMessage::CMessage(CVST3PlugIn* plugIn) : plugIn_(plugIn)
{
    if (plugIn_)
        plugIn_->RegisterMessage(this);
}

CMessage::~CMessage()
{
    // After Detach the pointer is null and the adapter, which may be gone by then, is not touched.
    if (plugIn_)
        plugIn_->UnregisterMessage(this);
}

tresult CMessage::Set(AttrID id, const void* data, size_t size, CVST3Attribute::Type type)
{
    if (!id)
        return kInvalidArgument;
    try {
        // The lookup comes first so that setting an existing id replaces its value in place; a new
        // id gets an empty entry of type none until the bytes are in.
        auto found = attributes_.find(id);
        if (found == attributes_.end())
            found = attributes_.emplace(id, CVST3Attribute{}).first;
        return found->second.Set(data, size, type);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

const CVST3Attribute* CMessage::Find(AttrID id, CVST3Attribute::Type type) const
{
    if (!id)
        return nullptr;
    const auto found = attributes_.find(id);
    return found != attributes_.end() && found->second.type == type ? &found->second : nullptr;
}

tresult CMessage::setInt(AttrID id, int64 value)
{
    return Set(id, &value, sizeof(value), CVST3Attribute::kInteger);
}

tresult CMessage::getInt(AttrID id, int64& value)
{
    const CVST3Attribute* attribute = Find(id, CVST3Attribute::kInteger);
    if (!attribute)
        return kInvalidArgument;
    std::memcpy(&value, attribute->bytes.data(), sizeof(value));
    return kResultOk;
}

tresult CMessage::setFloat(AttrID id, double value)
{
    return Set(id, &value, sizeof(value), CVST3Attribute::kFloat);
}

tresult CMessage::getFloat(AttrID id, double& value)
{
    if (const CVST3Attribute* attribute = Find(id, CVST3Attribute::kFloat)) {
        std::memcpy(&value, attribute->bytes.data(), sizeof(value));
        return kResultOk;
    }
    if (const CVST3Attribute* attribute = Find(id, CVST3Attribute::kInteger)) {
        int64 integer = 0;
        std::memcpy(&integer, attribute->bytes.data(), sizeof(integer));
        value = static_cast<double>(integer);
        return kResultOk;
    }
    return kInvalidArgument;
}

// A null string is stored as an empty one. The terminator counts towards the size, so "ab" takes
// three units, or 6 bytes.
tresult CMessage::setString(AttrID id, const TChar* string)
{
    static const TChar empty = 0;
    if (!string)
        string = &empty;
    size_t length = 0;
    while (string[length])
        ++length;
    return Set(id, string, (length + 1) * sizeof(TChar), CVST3Attribute::kString);
}

tresult CMessage::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const CVST3Attribute* attribute = Find(id, CVST3Attribute::kString);
    if (!attribute || !string)
        return kInvalidArgument;
    std::memcpy(string, attribute->bytes.data(), std::min<size_t>(sizeInBytes, attribute->bytes.size()));
    return kResultOk;
}

tresult CMessage::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    return Set(id, data, sizeInBytes, CVST3Attribute::kBinary);
}

// Hands out a pointer into the stored bytes, not a copy. It holds until the same id is set again
// or the message is destroyed; setting other ids does not move it.
tresult CMessage::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const CVST3Attribute* attribute = Find(id, CVST3Attribute::kBinary);
    if (!attribute)
        return kInvalidArgument;
    data = attribute->bytes.data();
    sizeInBytes = static_cast<uint32>(attribute->bytes.size());
    return kResultOk;
}
