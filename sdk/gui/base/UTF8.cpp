/*
 * Validates, measures, cuts, decodes and re-encodes UTF-8 text. decodeValid alone judges whether
 * bytes form a sequence, and the functions that walk through text rely on it, so they agree on
 * where a code point ends. A failed decode makes the walk advance by one byte, which guarantees
 * progress through damaged text. Case mapping works on decoded values between a decode and an
 * append.
 */
#include "sdk/gui/base/UTF8.h"

namespace vgui::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Continuation bytes have 10 as their top two bits, the range 0x80 to 0xBF.
bool isContinuation (unsigned char c)
{
	return (c & 0xC0) == 0x80;
}

// Decodes a well-formed sequence at offset; answers its length, or 0 when the bytes are invalid.
size_t decodeValid (std::string_view text, size_t offset, char32_t& cp)
{
	// The byte is read unchecked, so offset must be below text.size ().
	const auto lead = static_cast<unsigned char> (text[offset]);
	const size_t len = sequenceLength (lead);
	if (len == 1)
	{
		cp = lead;
		// Length 1 also comes back for stray continuation bytes and impossible leads, so the ASCII
		// range is tested here.
		return lead < 0x80 ? 1 : 0;
	}
	if (offset + len > text.size ())
		return 0;
	// Strips the length marker from the lead, leaving 5, 4 or 3 payload bits for lengths 2, 3 and
	// 4. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
	char32_t value = lead & (0xFF >> (len + 1));
	for (size_t i = 1; i < len; ++i)
	{
		const auto c = static_cast<unsigned char> (text[offset + i]);
		if (!isContinuation (c))
			return 0;
		value = (value << 6) | (c & 0x3F);
	}
	// Smallest value that needs a sequence of the indexed length. C0 80 decodes to 0, below 0x80,
	// and is refused as overlong.
	static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
	if (value < minimum[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	cp = value;
	return len;
}

// Length of the code point at offset: a valid sequence, or one invalid byte.
size_t stepAt (std::string_view text, size_t offset)
{
	char32_t cp;
	const size_t len = decodeValid (text, offset, cp);
	return len ? len : 1;
}

// Maps by fixed distances within blocks; a character with no rule comes back unchanged.
char32_t upperOf (char32_t c)
{
	if (c >= 'a' && c <= 'z')
		return c - 32;
	// 0xF7 is the division sign, and subtracting 32 would turn it into the multiplication sign.
	if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
		return c - 32;
	// The capital of this letter lies outside Latin-1, so the distance of 32 does not apply.
	if (c == 0xFF)
		return 0x178;
	if (c >= 0x100 && c <= 0x17F)
	{
		// Latin Extended-A pairs capitals on even code points, except in 0x139..0x148 and 0x179..0x17E.
		const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
		// These have no capital next to them in the block, so the pairing rule below would give a
		// wrong letter.
		if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
			return c;
		// U+0101 is odd and goes to U+0100; U+013A lies in an odd-paired range and goes to U+0139.
		if (oddPairs ? (c % 2 == 0) : (c % 2 == 1))
			return c - 1;
		return c;
	}
	// Final sigma is left out because no letter sits 32 below it.
	if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
		return c - 32;
	if (c >= 0x430 && c <= 0x44F)
		return c - 32;
	if (c >= 0x450 && c <= 0x45F)
		return c - 80;
	return c;
}

} // namespace

// Looks at the bit pattern of the lead alone; whether the sequence is valid is for decodeValid to
// settle.
size_t sequenceLength (unsigned char lead)
{
	if (lead < 0x80)
		return 1;
	if ((lead & 0xE0) == 0xC0)
		return 2;
	if ((lead & 0xF0) == 0xE0)
		return 3;
	if ((lead & 0xF8) == 0xF0)
		return 4;
	return 1;
}

bool isValid (std::string_view text)
{
	for (size_t i = 0; i < text.size ();)
	{
		char32_t cp;
		const size_t len = decodeValid (text, i, cp);
		if (len == 0)
			return false;
		i += len;
	}
	return true;
}

size_t codePointCount (std::string_view text)
{
	size_t count = 0;
	for (size_t i = 0; i < text.size (); i += stepAt (text, i))
		++count;
	return count;
}

size_t byteOffset (std::string_view text, size_t codePointIndex)
{
	size_t i = 0;
	while (i < text.size () && codePointIndex > 0)
	{
		i += stepAt (text, i);
		--codePointIndex;
	}
	return i;
}

std::string substring (std::string_view text, size_t first, size_t count)
{
	// A first index past the end gives begin equal to the size, which substr accepts, and the
	// result is empty. The count is then measured from begin, not from the start of the text.
	const size_t begin = byteOffset (text, first);
	const auto rest = text.substr (begin);
	return std::string (rest.substr (0, count == std::string_view::npos ? rest.size () : byteOffset (rest, count)));
}

std::string makeValid (std::string_view text)
{
	if (isValid (text))
		return std::string (text);
	std::string out;
	// The result can grow, since one bad byte becomes the three bytes of U+FFFD.
	for (size_t i = 0; i < text.size ();)
		append (out, decode (text, i));
	return out;
}

std::string dropLast (std::string_view text)
{
	const size_t count = codePointCount (text);
	return count ? substring (text, 0, count - 1) : std::string ();
}

// The caller must keep offset below text.size (); it moves forward by at least one byte per call.
char32_t decode (std::string_view text, size_t& offset)
{
	char32_t cp;
	const size_t len = decodeValid (text, offset, cp);
	if (len == 0)
	{
		++offset;
		return kReplacement;
	}
	offset += len;
	return cp;
}

void append (std::string& out, char32_t cp)
{
	// Surrogates and values out of range are replaced first, so what is appended is well-formed.
	if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
		cp = kReplacement;
	if (cp < 0x80)
		out += static_cast<char> (cp);
	else if (cp < 0x800)
	{
		// U+00E9 splits into 3 and 0x29, giving the bytes C3 A9.
		out += static_cast<char> (0xC0 | (cp >> 6));
		out += static_cast<char> (0x80 | (cp & 0x3F));
	}
	else if (cp < 0x10000)
	{
		out += static_cast<char> (0xE0 | (cp >> 12));
		out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
		out += static_cast<char> (0x80 | (cp & 0x3F));
	}
	else
	{
		out += static_cast<char> (0xF0 | (cp >> 18));
		out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
		out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
		out += static_cast<char> (0x80 | (cp & 0x3F));
	}
}

std::string toUpper (std::string_view text)
{
	std::string out;
	// The capitals handled here take as many bytes as their small letters, so this reservation is
	// enough.
	out.reserve (text.size ());
	for (size_t i = 0; i < text.size ();)
	{
		char32_t cp;
		const size_t len = decodeValid (text, i, cp);
		if (len == 0)
		{
			out += text[i++]; // invalid bytes pass through untouched
			continue;
		}
		append (out, upperOf (cp));
		i += len;
	}
	return out;
}

int hexDigitValue (char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

} // namespace vgui::utf8
