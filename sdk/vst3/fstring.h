// Text helpers of the parameter layer: a UTF-16 string with number scanning, and the
// locale-independent number readers it is built on.
#pragma once

#include "sdk/vst3/ftypes.h"

#include <string>
#include <string_view>

namespace vst3 {

// Reads a floating-point number at text[pos] the way a "%lf" conversion does: leading white
// space, an optional sign, then decimal digits with an optional point and exponent, or
// "inf", "infinity" or "nan". The decimal point is always '.', whatever the locale.
// On success stores the value and, when end is given, the position after the number.
bool readDouble(std::string_view text, size_t pos, double& value, size_t* end = nullptr);
// Reads a 64-bit integer at text[pos] like "%lld": white space, optional sign, digits.
// Values beyond the 64-bit range saturate.
bool readInt64(std::string_view text, size_t pos, int64& value, size_t* end = nullptr);
// The first number found when reading is tried at each position of the text in turn.
bool scanFirstDouble(std::string_view text, double& value);
bool scanFirstInt64(std::string_view text, int64& value);

// ASCII lower-casing; other bytes are left as they are.
std::string toLowerAscii(std::string_view text);
// Case-insensitive (ASCII) comparison and search.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
size_t findIgnoreCase(std::string_view text, std::string_view searched);

class String
{
public:
    String() = default;
    explicit String(const TChar* text);
    explicit String(std::u16string text) : text_(std::move(text)) {}
    static String fromUtf8(std::string_view text);

    const TChar* text16() const { return text_.c_str(); }
    const std::u16string& str16() const { return text_; }
    std::string text8() const;
    int32 length() const { return static_cast<int32>(text_.size()); }
    bool isEmpty() const { return text_.empty(); }

    // Index of the first c at or after start, or -1.
    int32 findFirst(TChar c, int32 start = 0) const;
    bool contains(TChar c) const { return findFirst(c) >= 0; }
    String& replaceChar(TChar from, TChar to);
    String& toLower();
    bool equalsIgnoreCase(std::string_view ascii) const;

    // Reads a number at offset; with scanToEnd the reading is tried at each following
    // position until one succeeds.
    bool scanFloat(double& value, uint32 offset = 0, bool scanToEnd = true) const;
    bool scanInt64(int64& value, uint32 offset = 0, bool scanToEnd = true) const;

    bool operator==(const String& other) const { return text_ == other.text_; }

private:
    std::u16string text_;
};

}  // namespace vst3
