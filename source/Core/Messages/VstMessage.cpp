/*
 * Reads attributes out of a received message, converting text from UTF-16 to UTF-8. The integer
 * getters all go through getInt and the text getters through readUtf16, so missing messages and
 * attributes are handled in those few places. Results are gathered in locals and handed over only
 * on success, which keeps the caller's output unchanged on failure. Addresses take a further step:
 * the integer is only a number until the registry accepts it for the wanted kind.
 */
#include "source/Core/Messages/VstMessage.h"

#include "source/Core/Messages/MessageRecords.h"

#include "sdk/vst3/stringconvert.h"

#include <utility>
#include <vector>

VstMessage::VstMessage(vst3::IMessage* message) : message_(vst3::IPtr<vst3::IMessage>::share(message)) {}

vst3::IAttributeList* VstMessage::attributes() const
{
    return message_ ? message_->getAttributes() : nullptr;
}

bool VstMessage::isID(const char* id) const
{
    if (!message_ || !id)
        return false;
    const char* own = message_->getMessageID();
    return own && std::strcmp(own, id) == 0;
}

bool VstMessage::getInt(const char* id, int64_t& value) const
{
    vst3::IAttributeList* list = attributes();
    int64_t read = 0;
    if (!list || list->getInt(id, read) != vst3::kResultOk)
        return false;
    value = read;
    return true;
}

bool VstMessage::getInt32(const char* id, int32_t& value) const
{
    int64_t wide = 0;
    if (!getInt(id, wide))
        return false;
    // Going through unsigned types keeps the low 32 bits: 4294967301 becomes 5, and 4294967295
    // becomes -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
    return true;
}

bool VstMessage::getBool(const char* id, bool& value) const
{
    int64_t wide = 0;
    if (!getInt(id, wide))
        return false;
    value = wide != 0;
    return true;
}

bool VstMessage::getFloat(const char* id, double& value) const
{
    vst3::IAttributeList* list = attributes();
    double read = 0;
    if (!list || list->getFloat(id, read) != vst3::kResultOk)
        return false;
    value = read;
    return true;
}

bool VstMessage::getBinary(const char* id, const void*& data, uint32_t& size) const
{
    vst3::IAttributeList* list = attributes();
    const void* readData = nullptr;
    uint32_t readSize = 0;
    if (!list || list->getBinary(id, readData, readSize) != vst3::kResultOk)
        return false;
    data = readData;
    size = readSize;
    return true;
}

bool VstMessage::readUtf16(const char* id, std::u16string& text, uint32_t maxUnits) const
{
    vst3::IAttributeList* list = attributes();
    if (!list)
        return false;
    // One unit more than asked for, zero-filled, so the text is terminated even when the value
    // fills the whole request.
    std::vector<vst3::TChar> buffer(static_cast<size_t>(maxUnits) + 1, 0);
    // The size is passed in bytes: 4096 units ask for 8192, while the buffer holds 4097 units.
    if (list->getString(id, buffer.data(), maxUnits * sizeof(vst3::TChar)) != vst3::kResultOk)
        return false;
    size_t length = 0;
    // Ends at the extra zero unit at the latest, so the index stays inside the buffer.
    while (buffer[length] != 0)
        ++length;
    // A cut value may end in the first half of a surrogate pair: drop it.
    if (length > 0 && buffer[length - 1] >= 0xD800 && buffer[length - 1] <= 0xDBFF)
        --length;
    text.assign(buffer.data(), length);
    return true;
}

bool VstMessage::getString(const char* id, std::string& value) const
{
    std::u16string text;
    if (!readUtf16(id, text, kMaxStringUnits))
        return false;
    value = vst3::utf16ToUtf8(text);
    return true;
}

bool VstMessage::getPath(const char* id, std::string& path) const
{
    std::string value;
    // The limit counts UTF-8 bytes, not units: 400 characters of three bytes each make 1200 and
    // are refused.
    if (!getString(id, value) || value.size() > kMaxPathBytes)
        return false;
    path = std::move(value);
    return true;
}

bool VstMessage::getStringToBuffer(const char* id, char* buffer, size_t size) const
{
    std::u16string text;
    // Each UTF-16 unit needs at least one UTF-8 byte, so size units are enough to fill the buffer.
    // The upper bound keeps the doubled byte count within 32 bits: 2147483646 units make
    // 4294967292 bytes.
    if (!readUtf16(id, text, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX / 2 - 1))))
        return false;
    if (!buffer || size == 0)
        return true;
    vst3::copyToField(vst3::utf16ToUtf8(text), buffer, size);
    return true;
}

bool VstMessage::getPrivateParamChange(PrivateParamChange& record) const
{
    // Needs the complete record type for its size, which is why the records header is included
    // here while the class header only declares the name.
    return readRecord(msg::kPrivateParamChange, record);
}

void* VstMessage::claimAddress(const char* id, AddressKind kind) const
{
    int64_t address = 0;
    if (!getInt(id, address))
        return nullptr;
    return AddressRegistry::global().claim(address, kind);
}

std::string toUtf8String(const vst3::TChar* text)
{
    constexpr size_t kMaxBytes = 255;
    if (!text)
        return {};
    // Takes the units up to the first zero, so the text must be terminated.
    std::u16string_view view(text);
    const std::string full = vst3::utf16ToUtf8(view);
    // 200 characters of two bytes each make 400 bytes; the cut falls back to 254, since byte 255
    // would be half a character.
    return full.substr(0, vst3::utf8CutLength(full, kMaxBytes));
}
