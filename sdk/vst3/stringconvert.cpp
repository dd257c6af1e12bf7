/*
 * Converts text between UTF-8 and UTF-16 and copies it into fixed-size fields. Both directions
 * pass through single code points: decodeUtf8 feeds utf8ToUtf16, and appendUtf8 writes what
 * utf16ToUtf8 has joined from surrogates. In the conversions malformed input does not fail but
 * turns into U+FFFD. The field writers clear the whole field first and copy at most one unit less
 * than it holds, so the terminator comes from the clearing.
 */
#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <cstring>

namespace vst3 {

namespace {

// Decodes one code point from UTF-8; malformed sequences yield U+FFFD and consume one byte.
char32_t decodeUtf8(std::string_view text, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int extra;
    char32_t cp;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // The text ends inside the sequence: with E2 82 as its last two bytes, pos + 2 equals the
    // size. Without this test the loop below would read past the view.
    if (pos + extra >= text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char c = byte(pos + i);
        // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: C3
        // 41 gives U+FFFD and then 'A'.
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += extra + 1;
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // pos is already past the whole sequence here, so an overlong form yields one U+FFFD: C0 80
    // decodes to 0, below minimum[1] = 0x80.
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

// Expects a valid code point; utf16ToUtf8 has replaced lone surrogates before calling. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // One unit per byte is enough: four bytes make at most two units, and a malformed byte makes
    // one.
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = decodeUtf8(text, pos);
        // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string utf16ToUtf8(const TChar* text, size_t maxUnits)
{
    if (!text)
        return {};
    size_t length = 0;
    while (length < maxUnits && text[length] != 0)
        ++length;
    return utf16ToUtf8(std::u16string_view(text, length));
}

void copyToUtf16Field(std::string_view text, TChar* field, size_t units)
{
    if (units == 0)
        return;
    std::memset(field, 0, units * sizeof(TChar));
    const std::u16string wide = utf8ToUtf16(text);
    // With units = 4 and five units of text whose third is a high surrogate, length starts at 3
    // and drops to 2.
    size_t length = std::min(wide.size(), units - 1);
    // Never leave half a surrogate pair at the cut.
    if (length > 0 && length < wide.size() && wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF)
        --length;
    std::memcpy(field, wide.data(), length * sizeof(TChar));
}

void copyToField(std::string_view text, char8* field, size_t size)
{
    if (size == 0)
        return;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), utf8CutLength(text, size - 1));
}

size_t utf8CutLength(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    // Step back over the continuation bytes of a character that the cut would split.
    size_t length = maxBytes;
    // text[length] is the first byte left out, and exists because the text is longer than
    // maxBytes. For 61 E2 82 AC cut at 3, length steps from 3 to 1, where E2 starts a character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

}  // namespace vst3
