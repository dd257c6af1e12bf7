// FUnknown, interface identifiers and the class-id helper FUID.
#pragma once

#include "sdk/vst3/ftypes.h"

#include <cstring>
#include <string>

namespace vst3 {

// A 16-byte interface or class identifier, built from the four 32-bit words in which
// identifiers are conventionally written. On Linux the bytes are the words in big-endian order.
struct Uid
{
    char bytes[16]{};

    constexpr Uid() = default;
    constexpr Uid(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        const uint32 words[4] = {l1, l2, l3, l4};
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                bytes[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
    }

    // Identifier from raw bytes (for example a class id written as 16 characters).
    static Uid fromBytes(const char* raw)
    {
        Uid id;
        std::memcpy(id.bytes, raw, 16);
        return id;
    }

    bool equals(const char* other) const { return other && std::memcmp(bytes, other, 16) == 0; }
    bool operator==(const Uid& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
    const char* data() const { return bytes; }
    void copyTo(char* out) const { std::memcpy(out, bytes, 16); }
};

inline bool iidEqual(const void* a, const void* b)
{
    return a && b && std::memcmp(a, b, 16) == 0;
}

class FUnknown
{
public:
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

    static constexpr Uid iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};
};

// Class-id helper: conversions between the 16 bytes, the four words and the 32-digit text.
class FUID
{
public:
    FUID() = default;
    explicit FUID(const Uid& id) : id_(id) {}
    FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) : id_(l1, l2, l3, l4) {}

    static FUID fromTUID(const char* raw) { return FUID(Uid::fromBytes(raw)); }

    bool isValid() const;
    uint32 getLong1() const { return word(0); }
    uint32 getLong2() const { return word(1); }
    uint32 getLong3() const { return word(2); }
    uint32 getLong4() const { return word(3); }

    // Upper-case hex of the four words, 32 digits, no separators.
    std::string toString() const;
    // Accepts exactly 32 hex digits (either case); false leaves the id unchanged.
    bool fromString(const std::string& text);
    // "{8-4-4-4-12}" form.
    std::string toRegistryString() const;

    void toTUID(char* out) const { id_.copyTo(out); }
    const Uid& uid() const { return id_; }
    bool operator==(const FUID& other) const { return id_ == other.id_; }

private:
    uint32 word(int index) const;
    Uid id_;
};

}  // namespace vst3
