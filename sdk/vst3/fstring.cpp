/*
 * Reads numbers from text without regard to the locale and provides ASCII case handling and a
 * UTF-16 string built on both. readDouble and readInt64 try one position, while the scanFirst
 * functions repeat them from each index until one succeeds. String converts its tail to UTF-8 and
 * passes it to these readers. A failed read returns false and leaves the caller's value and end
 * position untouched.
 */
#include "sdk/vst3/fstring.h"

#include "sdk/vst3/stringconvert.h"

#include <charconv>
#include <limits>

namespace vst3 {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

size_t skipBlanks(std::string_view text, size_t pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

// Skips white space and an optional sign; answers whether the sign was '-'.
bool skipBlanksAndSign(std::string_view text, size_t& pos)
{
    // The position moves even if no number follows, so callers pass their own copy of it.
    pos = skipBlanks(text, pos);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        return text[pos++] == '-';
    return false;
}

}  // namespace

bool readDouble(std::string_view text, size_t pos, double& value, size_t* end)
{
    const bool negative = skipBlanksAndSign(text, pos);
    if (pos >= text.size())
        return false;
    // from_chars takes neither a sign nor upper-case specials in every library; lower-case a
    // short copy so "INF" and "NaN" read as they do with "%lf".
    std::string window(text.substr(pos, 64));
    for (char& c : window)
        c = lowerAscii(c);
    double result = 0.0;
    const auto [ptr, ec] =
        std::from_chars(window.data(), window.data() + window.size(), result, std::chars_format::general);
    // Nothing was consumed, so there is no number here, as with "abc" or a lone sign.
    if (ptr == window.data())
        return false;
    if (ec == std::errc::result_out_of_range) {
        // Overflow saturates to infinity and underflow to zero, as strtod does.
        const std::string_view digits(window.data(), static_cast<size_t>(ptr - window.data()));
        const size_t exponent = digits.find('e');
        // The two range errors are told apart by the exponent's sign: "1e-400" has '-' after the
        // 'e' and becomes 0, "1e400" does not and becomes infinity.
        const bool underflow =
            exponent != std::string_view::npos && exponent + 1 < digits.size() && digits[exponent + 1] == '-';
        result = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return false;
    }
    // The sign was consumed before parsing and is applied last, so it also reaches saturated
    // results: "-1e400" gives minus infinity.
    value = negative ? -result : result;
    // The window starts at pos, already past blanks and sign, and lower-casing keeps its length,
    // so an offset in it is also an offset from pos in the text.
    if (end)
        *end = pos + static_cast<size_t>(ptr - window.data());
    return true;
}

bool readInt64(std::string_view text, size_t pos, int64& value, size_t* end)
{
    const bool negative = skipBlanksAndSign(text, pos);
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
        return false;
    // The magnitude is collected unsigned because the negative range reaches one further than the
    // positive: limit is 9223372036854775807, and limit + 1 is the magnitude of the smallest
    // int64.
    constexpr uint64 limit = static_cast<uint64>(std::numeric_limits<int64>::max());
    uint64 magnitude = 0;
    bool overflow = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        const auto digit = static_cast<uint64>(text[pos] - '0');
        // Tests before multiplying whether the new magnitude would pass limit + 1. With
        // 922337203685477580 so far, the digit 8 still fits and the digit 9 sets overflow.
        if (magnitude > (limit + 1 - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
        // Digits are consumed even after an overflow, so end lands behind the whole number and not
        // in its middle.
        ++pos;
    }
    // Without a sign 9223372036854775808 saturates to the maximum, with '-' it is exactly the
    // minimum. That magnitude gets its own case below because it has no positive int64 to negate.
    if (overflow || magnitude > limit + (negative ? 1 : 0))
        value = negative ? std::numeric_limits<int64>::min() : std::numeric_limits<int64>::max();
    else if (negative)
        value = magnitude == limit + 1 ? std::numeric_limits<int64>::min() : -static_cast<int64>(magnitude);
    else
        value = static_cast<int64>(magnitude);
    if (end)
        *end = pos;
    return true;
}

// Positions are tried from the left, so a sign is met before its digits: "Gain -6.5 dB" first
// succeeds at the blank before '-' and gives -6.5, not 6.5.
bool scanFirstDouble(std::string_view text, double& value)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (readDouble(text, i, value))
            return true;
    return false;
}

bool scanFirstInt64(std::string_view text, int64& value)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (readInt64(text, i, value))
            return true;
    return false;
}

std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Answers a byte index into text, or npos. An empty searched text matches at 0, even in an empty
// text.
size_t findIgnoreCase(std::string_view text, std::string_view searched)
{
    if (searched.size() > text.size())
        return std::string_view::npos;
    for (size_t i = 0; i + searched.size() <= text.size(); ++i)
        if (equalsIgnoreCase(text.substr(i, searched.size()), searched))
            return i;
    return std::string_view::npos;
}

String::String(const TChar* text)
{
    // A null pointer leaves the string empty; assigning it to the u16string would be undefined.
    if (text)
        text_ = text;
}

String String::fromUtf8(std::string_view text)
{
    return String(utf8ToUtf16(text));
}

std::string String::text8() const
{
    return utf16ToUtf8(text_);
}

int32 String::findFirst(TChar c, int32 start) const
{
    // A negative start searches from the beginning. A start past the end finds nothing and gives
    // -1.
    if (start < 0)
        start = 0;
    const size_t found = text_.find(c, static_cast<size_t>(start));
    return found == std::u16string::npos ? -1 : static_cast<int32>(found);
}

String& String::replaceChar(TChar from, TChar to)
{
    for (TChar& c : text_)
        if (c == from)
            c = to;
    return *this;
}

String& String::toLower()
{
    for (TChar& c : text_)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<TChar>(c - u'A' + u'a');
    return *this;
}

bool String::equalsIgnoreCase(std::string_view ascii) const
{
    // The qualifier is needed because the member of the same name hides the free function.
    return vst3::equalsIgnoreCase(text8(), ascii);
}

bool String::scanFloat(double& value, uint32 offset, bool scanToEnd) const
{
    // Also keeps substr below from throwing, which it does for an offset beyond the end.
    if (offset >= text_.size())
        return false;
    // The tail is cut before the conversion because offset counts UTF-16 units, which stop
    // matching byte positions once a non-ASCII character precedes them.
    const std::string narrow = utf16ToUtf8(std::u16string_view(text_).substr(offset));
    return scanToEnd ? scanFirstDouble(narrow, value) : readDouble(narrow, 0, value);
}

bool String::scanInt64(int64& value, uint32 offset, bool scanToEnd) const
{
    // An offset at or past the end, and so an empty string too, reads as no number and leaves
    // value as it was.
    if (offset >= text_.size())
        return false;
    const std::string narrow = utf16ToUtf8(std::u16string_view(text_).substr(offset));
    return scanToEnd ? scanFirstInt64(narrow, value) : readInt64(narrow, 0, value);
}

}  // namespace vst3
