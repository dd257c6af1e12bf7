// Typed, UTF-8 read access to a received message for the duration of one notify call.
#pragma once

#include "source/Core/Messages/AddressRegistry.h"

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstmessage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

struct PrivateParamChange;

// Every read answers false and leaves its output untouched when there is no message or the
// attribute is missing or of another kind.
class VstMessage
{
public:
    // Longest string value that getString delivers, in UTF-16 code units.
    static constexpr uint32_t kMaxStringUnits = 4096;

    explicit VstMessage(vst3::IMessage* message);

    vst3::IMessage* message() const { return message_.get(); }
    bool isID(const char* id) const;

    bool getInt(const char* id, int64_t& value) const;
    // The low 32 bits of the integer attribute.
    bool getInt32(const char* id, int32_t& value) const;
    bool getBool(const char* id, bool& value) const;
    bool getFloat(const char* id, double& value) const;
    // The pointer is valid while the message lives.
    bool getBinary(const char* id, const void*& data, uint32_t& size) const;
    // At most kMaxStringUnits code units; a longer value arrives cut.
    bool getString(const char* id, std::string& value) const;
    // A UTF-8 path of at most kMaxPathBytes bytes; a longer one reads as missing (cut, it would
    // name another file).
    static constexpr size_t kMaxPathBytes = 1023;
    bool getPath(const char* id, std::string& path) const;
    // UTF-8 into a caller's buffer of size bytes, always terminated and never ending inside a
    // character (a null buffer or size 0 writes nothing).
    bool getStringToBuffer(const char* id, char* buffer, size_t size) const;

    // Copies a binary attribute into a record; only a block of exactly the record's size is
    // accepted.
    template <typename Record>
    bool readRecord(const char* id, Record& record) const
    {
        static_assert(std::is_trivially_copyable_v<Record>);
        const void* data = nullptr;
        uint32_t size = 0;
        if (!getBinary(id, data, size) || size != sizeof(Record) || !data)
            return false;
        std::memcpy(&record, data, sizeof(Record));
        return true;
    }
    bool getPrivateParamChange(PrivateParamChange& record) const;

    // The object whose address the integer attribute carries, claimed from the sender's offer
    // (see AddressRegistry); null when the attribute is missing or the address is not
    // claimable as that kind.
    void* claimAddress(const char* id, AddressKind kind) const;
    template <typename T>
    T* claimAs(const char* id, AddressKind kind) const
    {
        return static_cast<T*>(claimAddress(id, kind));
    }

private:
    vst3::IAttributeList* attributes() const;
    bool readUtf16(const char* id, std::u16string& text, uint32_t maxUnits) const;

    vst3::IPtr<vst3::IMessage> message_;
};

// UTF-16 to UTF-8, at most 255 bytes, cut at a character boundary.
std::string toUtf8String(const vst3::TChar* text);
