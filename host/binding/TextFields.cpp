/*
 * Fits texts into fixed-size fields without splitting a UTF-8 character, and strips surrounding
 * white space.
 */
#include "host/binding/TextFields.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

void CopyText(char* out, size_t size, std::string_view text)
{
    if (!out || size == 0)
        return;
    // One byte is kept for the terminator. The three bytes of "aé" in a field of 3 leave room for
    // 2, which would split the é, so only "a" is copied.
    size_t length = std::min(text.size(), size - 1);
    // Never end inside a multi-byte character.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

std::string TrimmedText(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin]))
        ++begin;
    size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}
