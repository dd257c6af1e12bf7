/*
 * Turns attribute text into numbers, rectangles and fonts without throwing: a reader that fails
 * returns false or null. The small helpers take a view by reference and cut off what they have
 * read, so the public functions chain them with && and stop at the first mismatch. ParseNumber
 * tries the forms in a fixed order, words first, then colours and hexadecimal, and a plain decimal
 * last. Text left over after a complete value is ignored.
 */
#include "host/Pane/Parse.h"

#include "host/Pane/Graphics.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace Pane {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Lengths are compared first, so the loop can index both texts with one counter. The casts are
    // needed because tolower is undefined for negative char values.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A decimal integer at the start of text, with an optional sign after leading blanks (as "%d"
// reads it); the read characters are taken off text. False without digits or beyond 32 bits.
bool readInt(std::string_view& text, std::int64_t& value)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    size_t digits = i;
    std::int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + (text[i] - '0');
        // Checked at each digit, so v cannot overflow 64 bits however long the digits run. The
        // bound is wider than an int; readInt32 applies the exact range.
        if (v > std::int64_t{1} << 32)
            return false;
        ++i;
    }
    // Catches empty text and a lone sign; text is still uncut here, so a failed read consumes
    // nothing.
    if (i == digits)
        return false;
    value = negative ? -v : v;
    text.remove_prefix(i);
    return true;
}

bool readInt32(std::string_view& text, int& value)
{
    std::int64_t v = 0;
    if (!readInt(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

// A hexadecimal number ("%x": blanks, then hex digits) of at most 32 bits.
bool readHex(std::string_view text, std::uint32_t& value)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    size_t digits = i;
    std::uint64_t v = 0;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        v = v * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // v is at most 32 bits wide before each step, so one more digit fits in 64 bits and the
        // excess is seen here.
        if (v > 0xFFFFFFFFu)
            return false;
        ++i;
    }
    if (i == digits)
        return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Takes the character c off the front; on a mismatch text stays as it was.
bool expect(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

// The result points into the caller's characters and is valid only as long as they are; text of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// value is written only on success, so a caller can preset a default and ignore a false result.
bool ParseNumber(std::string_view input, int& value)
{
    std::string_view text = Trim(input);
    if (text.empty())
        return false;
    for (std::string_view word : {"yes", "true", "on"})
        if (equalsNoCase(text, word)) {
            value = 1;
            return true;
        }
    for (std::string_view word : {"no", "false", "off"})
        if (equalsNoCase(text, word)) {
            value = 0;
            return true;
        }
    if (text.size() >= 3 && equalsNoCase(text.substr(0, 3), "rgb")) {
        // "(%d,%d,%d)": blanks may come before each number but not before a comma.
        std::string_view rest = Trim(text.substr(3));
        int r = 0;
        int g = 0;
        int b = 0;
        if (!expect(rest, '(') || !readInt32(rest, r) || !expect(rest, ',') || !readInt32(rest, g) ||
            !expect(rest, ',') || !readInt32(rest, b) || !expect(rest, ')'))
            return false;
        value = static_cast<int>(RGB(r, g, b));
        return true;
    }
    std::uint32_t hex = 0;
    if (text.front() == '#') {
        if (!readHex(text.substr(1), hex))
            return false;
        // A colour reference keeps red in the lowest byte, so the bytes swap ends: "#FF8000"
        // becomes 0x0080FF. The shifted values are not masked, which relies on RGB using just the
        // low byte of its arguments.
        if (hex < 0x1000000u)
            hex = RGB(static_cast<int>(hex >> 16), static_cast<int>(hex >> 8), static_cast<int>(hex));
        value = static_cast<int>(hex);
        return true;
    }
    if (text.front() == '$' || text.substr(0, 2) == "0x") {
        if (!readHex(text.substr(text.front() == '$' ? 1 : 2), hex))
            return false;
        // Eight digits with the top bit set come out negative: "$FFFFFFFF" gives -1.
        value = static_cast<int>(hex);
        return true;
    }
    std::string_view rest = text;
    std::int64_t number = 0;
    if (!readInt(rest, number))
        return false;
    std::int64_t factor = 1;
    // The suffix is the last character of the whole text, not the one after the digits: "10K"
    // gives 10240, but "64 KB" ends in B and gives 64.
    switch (std::toupper(static_cast<unsigned char>(text.back()))) {
    case 'K':
        factor = std::int64_t{1} << 10;
        break;
    case 'M':
        factor = std::int64_t{1} << 20;
        break;
    case 'G':
        factor = std::int64_t{1} << 30;
        break;
    default:
        break;
    }
    // The number is at most 2^32 and the factor at most 2^30, so the product fits in 64 bits. "2G"
    // is one above the int range and fails, while "-2G" just fits.
    std::int64_t product = number * factor;
    if (product < std::numeric_limits<int>::min() || product > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(product);
    return true;
}

bool ParseRect(std::string_view text, CRect& rect, bool asCorners)
{
    rect = CRect();
    int v[4] = {};
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i)
        if ((i > 0 && !expect(rest, ',')) || !readInt32(rest, v[i]))
            return false;
    // With asCorners false, "10,20,100,50" becomes the corners 10, 20, 110, 70.
    rect = asCorners ? CRect(v[0], v[1], v[2], v[3]) : CRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
    return true;
}

CFont* GetSpecFont(std::string_view input)
{
    std::string_view spec = Trim(input);
    if (spec.empty())
        return nullptr;
    // The size as atoi reads it: a leading integer, 0 without one.
    std::string_view sizeText = spec;
    int size = 0;
    if (!readInt32(sizeText, size) || size == 0)
        return nullptr;
    size_t dot = spec.find('.');
    if (dot == std::string_view::npos)
        return nullptr;
    std::string_view face = Trim(spec.substr(dot + 1));
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // Peels flag groups off the end until no comma is left: "10.Arial,b,u" gives u, then b, and
    // leaves "Arial". Letters count one by one, so "bi" sets both bold and italic.
    for (size_t comma = face.rfind(','); comma != std::string_view::npos; comma = face.rfind(',')) {
        for (char c : face.substr(comma + 1)) {
            char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            bold |= lower == 'b';
            italic |= lower == 'i';
            underline |= lower == 'u';
        }
        face = Trim(face.substr(0, comma));
    }
    if (face.empty())
        return nullptr;
    return GetPointFont(std::string(face), size, bold, italic, underline);
}

}  // namespace Pane
