/*
 * Classifies, decodes, encodes and converts XML text in UTF-8, ISO-8859-1, US-ASCII, both UTF-16
 * byte orders and encodings given as a byte map. Each encoding pairs a 256-entry class table with
 * Decode and Encode, and the conversion loops are built on those, moving the caller's from and to
 * pointers past what was converted. CInitEncoding stands in as the current encoding until the
 * first bytes show which one applies, then replaces itself through the caller's pointer.
 * ParseXmlDeclaration reads the declaration through AsciiValue, so the same code serves one-byte
 * and two-byte text, and looks up the encoding it names.
 */
#include "host/xml/Encoding.h"

#include "host/xml/NameChars.h"

#include <array>
#include <cstring>
#include <new>

namespace LMXML {
namespace {

using Table = std::array<unsigned char, 256>;

// Classes for bytes below 0x80, shared by all the tables. The upper half is left zero, so each
// caller has to fill 0x80 to 0xFF itself.
constexpr Table asciiHalf()
{
    Table t{};
    for (int c = 0; c < 0x80; ++c)
        t[c] = kBtOther;
    // The broad ranges go first and the single characters after them: tab, LF and CR lie below
    // 0x20 and would end up as non-XML if this loop ran later.
    for (int c = 0; c < 0x20; ++c)
        t[c] = kBtNonXml;
    t['\t'] = kBtS;
    t[' '] = kBtS;
    t['\n'] = kBtLf;
    t['\r'] = kBtCr;
    t['<'] = kBtLt;
    t['&'] = kBtAmp;
    t[']'] = kBtRsqb;
    t['>'] = kBtGt;
    t['"'] = kBtQuot;
    t['\''] = kBtApos;
    t['='] = kBtEquals;
    t['?'] = kBtQuest;
    t['!'] = kBtExcl;
    t['/'] = kBtSol;
    t[';'] = kBtSemi;
    t['#'] = kBtNum;
    t['['] = kBtLsqb;
    // A to F and a to f get a class of their own because they are both name letters and
    // hexadecimal digits; the other letters can only start or continue a name.
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = c <= 'F' ? kBtHex : kBtNmstrt;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = c <= 'f' ? kBtHex : kBtNmstrt;
    t['_'] = kBtNmstrt;
    t[':'] = kBtNmstrt;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = kBtDigit;
    t['.'] = kBtName;
    t['-'] = kBtMinus;
    t['%'] = kBtPercnt;
    t['('] = kBtLpar;
    t[')'] = kBtRpar;
    t['*'] = kBtAst;
    t['+'] = kBtPlus;
    t[','] = kBtComma;
    t['|'] = kBtVerbar;
    return t;
}

// The lead byte alone decides the sequence length here. C0 and C1 are still classed as two-byte
// leads, and IsInvalid is what rejects them.
constexpr Table utf8Table(bool internal)
{
    Table t = asciiHalf();
    for (int c = 0x80; c <= 0xBF; ++c)
        t[c] = kBtTrail;
    for (int c = 0xC0; c <= 0xDF; ++c)
        t[c] = kBtLead2;
    for (int c = 0xE0; c <= 0xEF; ++c)
        t[c] = kBtLead3;
    for (int c = 0xF0; c <= 0xF4; ++c)
        t[c] = kBtLead4;
    // F5 to FD would lead to values above U+10FFFF, so they get no lead class.
    for (int c = 0xF5; c <= 0xFD; ++c)
        t[c] = kBtNonXml;
    t[0xFE] = t[0xFF] = kBtMalform;
    // In the internal variants CR has the plain white space class instead of its own, so it is not
    // singled out as part of a line end.
    if (internal)
        t['\r'] = kBtS;
    return t;
}

// Also serves as the low-byte table of the UTF-16 encodings, since U+0000 to U+00FF match
// ISO-8859-1 byte for byte.
constexpr Table latin1Table(bool internal)
{
    Table t = asciiHalf();
    for (int c = 0x80; c <= 0xFF; ++c)
        t[c] = kBtOther;
    // The feminine ordinal, the micro sign and the masculine ordinal count as letters.
    t[0xAA] = t[0xB5] = t[0xBA] = kBtNmstrt;
    // From C0 up all are letters except the multiplication sign D7 and the division sign F7.
    for (int c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7)
            t[c] = kBtNmstrt;
    // The middle dot may continue a name but not start one.
    t[0xB7] = kBtName;
    if (internal)
        t['\r'] = kBtS;
    return t;
}

constexpr Table asciiTable()
{
    Table t = asciiHalf();
    for (int c = 0x80; c <= 0xFF; ++c)
        t[c] = kBtNonXml;
    return t;
}

constexpr Table kUtf8Table = utf8Table(false);
constexpr Table kUtf8InternalTable = utf8Table(true);
constexpr Table kLatin1Table = latin1Table(false);
constexpr Table kLatin1InternalTable = latin1Table(true);
constexpr Table kAsciiTable = asciiTable();

// Plain char may be signed, so a byte such as 0xE9 could become a negative table index; bytes are
// read through this cast instead.
inline unsigned char ub(const char* p, int i = 0)
{
    return static_cast<unsigned char>(p[i]);
}

inline bool isTrailByte(unsigned char b)
{
    return b >= 0x80 && b <= 0xBF;
}

}  // namespace

// Writes one to four bytes without a terminator, so out needs room for four. U+20AC takes the
// three-byte branch: E0|2, 80|02, 80|2C gives E2 82 AC. Range and surrogates are not checked here;
// callers pass a valid code point.
int Utf8Encode(int c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

namespace {

// Code point of a whole UTF-8 sequence of n bytes.
int utf8Value(const char* p, int n)
{
    // Strips the marker bits and joins the rest: E2 82 AC gives 2<<12 | 2<<6 | 2C = 20AC. Nothing
    // is validated, which is the work of IsInvalid. Any other length returns the single byte as it
    // is.
    switch (n) {
    case 2:
        return ((ub(p) & 0x1F) << 6) | (ub(p, 1) & 0x3F);
    case 3:
        return ((ub(p) & 0x0F) << 12) | ((ub(p, 1) & 0x3F) << 6) | (ub(p, 2) & 0x3F);
    case 4:
        return ((ub(p) & 0x07) << 18) | ((ub(p, 1) & 0x3F) << 12) | ((ub(p, 2) & 0x3F) << 6) |
               (ub(p, 3) & 0x3F);
    default:
        return ub(p);
    }
}

// The position in this list is the index that EncodingByIndex, FindEncoding and Detect test as
// plain numbers, so a reordering must change them too.
const char* const kKnownNames[] = {"ISO-8859-1", "US-ASCII", "UTF-8", "UTF-16", "UTF-16BE", "UTF-16LE"};

// Folds ASCII letters only, so the result does not depend on the locale. Equal strings end the
// loop when both reach their terminator together.
bool equalsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<char>(ca - 32);
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<char>(cb - 32);
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// UTF-8, the base

CEncoding::CEncoding() : CEncoding("UTF-8", kUtf8Table.data(), 1, true, false, nullptr) {}

// The table is kept by pointer, not copied, so it must live as long as the encoding. A byte order
// mark, when given, is two bytes.
CEncoding::CEncoding(const char* name, const unsigned char* table, int bytesPerChar, bool isUtf8,
                     bool isUtf16, const char* bom)
    : m_name(name), m_bytesPerChar(bytesPerChar), m_isUtf8(isUtf8), m_isUtf16(isUtf16), m_table(table)
{
    if (bom) {
        m_bom[0] = bom[0];
        m_bom[1] = bom[1];
    }
}

int CEncoding::ByteClass(const char* p) const
{
    return m_table[ub(p)];
}

// Gives -1 for anything outside ASCII, which lets the declaration parser compare characters
// without knowing how wide they are.
int CEncoding::AsciiValue(const char* p) const
{
    return ub(p) < 0x80 ? ub(p) : -1;
}

// The non-ASCII class is given only by the two-byte encodings, so there is nothing to accept here.
bool CEncoding::IsNonAsciiNameChar(const char*) const
{
    return false;
}

bool CEncoding::IsNonAsciiNameStart(const char*) const
{
    return false;
}

// Sequences of four bytes, that is characters above U+FFFF, are not accepted in names; the length
// test also keeps them from the name lookup.
bool CEncoding::IsNameChar(const char* p, int n) const
{
    return n < 4 && IsNameCharacter(static_cast<unsigned>(utf8Value(p, n)));
}

bool CEncoding::IsNameStart(const char* p, int n) const
{
    return n < 4 && IsNameStartChar(static_cast<unsigned>(utf8Value(p, n)));
}

// Full UTF-8 validation: trail bytes 80-BF, no overlong forms, no surrogates, nothing above
// U+10FFFF, and not U+FFFE or U+FFFF.
bool CEncoding::IsInvalid(const char* p, int n) const
{
    for (int i = 1; i < n; ++i)
        if (!isTrailByte(ub(p, i)))
            return true;
    switch (n) {
    case 2:
        // C0 and C1 could only spell values below 0x80: C0 AF would be another form of the slash,
        // 2F.
        return ub(p) < 0xC2;
    case 3:
        // After E0 a second byte below A0 is overlong: E0 9F BF is only 7FF, which fits in two
        // bytes.
        if (ub(p) == 0xE0)
            return ub(p, 1) < 0xA0;
        // ED A0 80 would be D800, the first surrogate.
        if (ub(p) == 0xED)
            return ub(p, 1) >= 0xA0;
        // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
        return ub(p) == 0xEF && ub(p, 1) == 0xBF && ub(p, 2) >= 0xBE;
    case 4:
        // F0 8F BF BF is only FFFF, which fits in three bytes.
        if (ub(p) == 0xF0)
            return ub(p, 1) < 0x90;
        // F4 90 80 80 would be 110000, one past the last code point.
        return ub(p) == 0xF4 && ub(p, 1) >= 0x90;
    default:
        return false;
    }
}

// Returns -1 when the sequence runs past end, and then leaves length unset. It does not validate:
// a stray trail byte comes back as its own value with length 1.
int CEncoding::Decode(const char* p, const char* end, int* length) const
{
    int cls = ByteClass(p);
    int n = cls == kBtLead2 ? 2 : cls == kBtLead3 ? 3 : cls == kBtLead4 ? 4 : 1;
    if (end - p < n)
        return -1;
    *length = n;
    return utf8Value(p, n);
}

int CEncoding::Encode(int c, char* out) const
{
    return Utf8Encode(c, out);
}

void CEncoding::ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const
{
    // Copies whole sequences only: steps back over the bytes of one the output would cut.
    const char* src = *from;
    char* dst = *to;
    size_t n = static_cast<size_t>(fromEnd - src);
    if (static_cast<size_t>(toEnd - dst) < n) {
        n = static_cast<size_t>(toEnd - dst);
        // With room for 4 bytes and the input 61 62 E2 82 AC, cut starts at AC and steps back to
        // E2, so only the first two bytes are copied and the caller resumes at E2.
        const char* cut = src + n;
        while (cut > src && (ub(cut) & 0xC0) == 0x80)
            --cut;
        n = static_cast<size_t>(cut - src);
    }
    std::memcpy(dst, src, n);
    *from = src + n;
    *to = dst + n;
}

// Stops at a full output or at a sequence cut off by the end of the input, leaving from at the
// first character not converted. Derived encodings reuse this loop by supplying their own Decode.
void CEncoding::ToUtf16(const char** from, const char* fromEnd, unsigned short** to,
                        const unsigned short* toEnd) const
{
    while (*from < fromEnd && *to < toEnd) {
        int length = 0;
        int c = Decode(*from, fromEnd, &length);
        if (c < 0)
            break;
        // A character above U+FFFF needs two units, and both must fit or neither is written.
        // U+1F600 less 10000 is F600, which splits into 3D and 200 and gives D83D DE00.
        if (c >= 0x10000) {
            if (toEnd - *to < 2)
                break;
            c -= 0x10000;
            *(*to)++ = static_cast<unsigned short>(0xD800 | (c >> 10));
            *(*to)++ = static_cast<unsigned short>(0xDC00 | (c & 0x3FF));
        } else {
            *(*to)++ = static_cast<unsigned short>(c);
        }
        *from += length;
    }
}

// Reads as UTF-8 whatever this encoding is, and writes through its own Encode. A character that
// Encode cannot express (result 0) ends the loop just as a full output does, with from still at
// that character.
void CEncoding::FromUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const
{
    while (*from < fromEnd) {
        int length = 0;
        int c = g_utf8Encoding.Decode(*from, fromEnd, &length);
        if (c < 0)
            break;
        char buffer[4];
        int n = Encode(c, buffer);
        if (n == 0 || toEnd - *to < n)
            break;
        std::memcpy(*to, buffer, static_cast<size_t>(n));
        *to += n;
        *from += length;
    }
}

const CEncoding* CEncoding::FindEncoding(const char* name) const
{
    int index = KnownEncodingIndex(name);
    if (index < 0)
        return nullptr;
    // The name UTF-16 does not tell the byte order, so text already being read as two-byte units
    // keeps its current encoding. Otherwise index 3 resolves to big-endian.
    if (index == 3 && m_bytesPerChar == 2)
        return this;
    return EncodingByIndex(index);
}

CUtf8InternalEncoding::CUtf8InternalEncoding()
    : CEncoding("UTF-8", kUtf8InternalTable.data(), 1, true, false, nullptr)
{}

// ---------------------------------------------------------------------------------------------
// ISO-8859-1 and US-ASCII

CLatin1Encoding::CLatin1Encoding() : CLatin1Encoding("ISO-8859-1", kLatin1Table.data(), false) {}

CLatin1Encoding::CLatin1Encoding(const char* name, const unsigned char* table, bool isUtf8)
    : CEncoding(name, table, 1, isUtf8, false, nullptr)
{}

void CLatin1Encoding::ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const
{
    while (*from < fromEnd && *to < toEnd) {
        unsigned char c = ub(*from);
        if (c < 0x80) {
            *(*to)++ = static_cast<char>(c);
        } else {
            // Bytes from 80 up become two, and both must fit: E9 turns into C3 A9.
            if (toEnd - *to < 2)
                break;
            *(*to)++ = static_cast<char>(0xC0 | (c >> 6));
            *(*to)++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        ++*from;
    }
}

int CLatin1Encoding::Decode(const char* p, const char* end, int* length) const
{
    if (p >= end)
        return -1;
    *length = 1;
    return ub(p);
}

// Returns 0 for characters beyond the one-byte range, which FromUtf8 takes as the signal to stop.
int CLatin1Encoding::Encode(int c, char* out) const
{
    if (c > 0xFF)
        return 0;
    out[0] = static_cast<char>(c);
    return 1;
}

// Marked as UTF-8 because ASCII text has the same bytes in both, which is also why ToUtf8 can copy
// them unchanged.
CAsciiEncoding::CAsciiEncoding() : CLatin1Encoding("US-ASCII", kAsciiTable.data(), true) {}

void CAsciiEncoding::ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const
{
    while (*from < fromEnd && *to < toEnd)
        *(*to)++ = *(*from)++;
}

int CAsciiEncoding::Encode(int c, char* out) const
{
    if (c > 0x7F)
        return 0;
    out[0] = static_cast<char>(c);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// UTF-16

CUnicodeEncoding::CUnicodeEncoding(const char* name, const unsigned char* lowTable, bool isUtf16,
                                   const char* bom)
    : CEncoding(name, lowTable, 2, false, isUtf16, bom)
{}

// Units below 0x100 use the table for their low byte. A high surrogate counts as the lead of a
// four-byte character and a low one as a trail; FFFE and FFFF are not XML characters. The
// remaining units are classed as non-ASCII, and the IsNonAscii name tests look them up by their
// full value.
int CUnicodeEncoding::ByteClass(const char* p) const
{
    unsigned char high = HighByte(p);
    if (high == 0)
        return m_table[LowByte(p)];
    if (high >= 0xD8 && high <= 0xDB)
        return kBtLead4;
    if (high >= 0xDC && high <= 0xDF)
        return kBtTrail;
    if (high == 0xFF && LowByte(p) >= 0xFE)
        return kBtNonXml;
    return kBtNonAscii;
}

int CUnicodeEncoding::AsciiValue(const char* p) const
{
    return HighByte(p) == 0 && LowByte(p) < 0x80 ? LowByte(p) : -1;
}

bool CUnicodeEncoding::IsNonAsciiNameChar(const char* p) const
{
    return IsNameCharacter(Unit(p));
}

bool CUnicodeEncoding::IsNonAsciiNameStart(const char* p) const
{
    return IsNameStartChar(Unit(p));
}

// The only multi-unit characters here are surrogate pairs, which lie above U+FFFF and are not
// accepted in names, as in UTF-8.
bool CUnicodeEncoding::IsNameChar(const char*, int) const
{
    return false;
}

bool CUnicodeEncoding::IsNameStart(const char*, int) const
{
    return false;
}

// A surrogate pair needs a low surrogate after the high one.
bool CUnicodeEncoding::IsInvalid(const char* p, int n) const
{
    // Four bytes is the only sequence length ByteClass announces, so any other length is refused.
    if (n != 4)
        return true;
    unsigned char high = HighByte(p + 2);
    return high < 0xDC || high > 0xDF;
}

int CUnicodeEncoding::Decode(const char* p, const char* end, int* length) const
{
    if (end - p < 2)
        return -1;
    unsigned unit = Unit(p);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (end - p < 4)
            return -1;
        unsigned low = Unit(p + 2);
        *length = 4;
        if (low < 0xDC00 || low > 0xDFFF)
            return 0xFFFD;
        // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600.
        return static_cast<int>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    }
    *length = 2;
    // A low surrogate without a high one before it is replaced by U+FFFD and takes just its own
    // unit.
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return 0xFFFD;
    return static_cast<int>(unit);
}

// Byte order is left to WriteUnit, the only thing the little-endian and big-endian classes do
// differently when writing. The out buffer needs four bytes for a character above U+FFFF.
int CUnicodeEncoding::Encode(int c, char* out) const
{
    if (c >= 0x10000) {
        c -= 0x10000;
        WriteUnit(out, 0xD800u | unsigned(c >> 10));
        WriteUnit(out + 2, 0xDC00u | unsigned(c & 0x3FF));
        return 4;
    }
    WriteUnit(out, static_cast<unsigned>(c));
    return 2;
}

void CUnicodeEncoding::ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const
{
    // An odd last byte is left unconsumed until its other half arrives. The output length is
    // worked out before writing, so a character is written whole or not at all.
    while (fromEnd - *from >= 2) {
        int length = 0;
        int c = Decode(*from, fromEnd, &length);
        if (c < 0)
            break;
        int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (toEnd - *to < n)
            break;
        *to += Utf8Encode(c, *to);
        *from += length;
    }
}

CLittle2Encoding::CLittle2Encoding() : CLittle2Encoding("UTF-16LE", kLatin1Table.data(), false) {}

CLittle2Encoding::CLittle2Encoding(const char* name, const unsigned char* lowTable, bool isUtf16)
    : CUnicodeEncoding(name, lowTable, isUtf16, "\xFF\xFE")
{}

void CLittle2Encoding::WriteUnit(char* out, unsigned unit) const
{
    out[0] = static_cast<char>(unit & 0xFF);
    out[1] = static_cast<char>(unit >> 8);
}

CBig2Encoding::CBig2Encoding() : CBig2Encoding("UTF-16BE", kLatin1Table.data(), false) {}

CBig2Encoding::CBig2Encoding(const char* name, const unsigned char* lowTable, bool isUtf16)
    : CUnicodeEncoding(name, lowTable, isUtf16, "\xFE\xFF")
{}

void CBig2Encoding::WriteUnit(char* out, unsigned unit) const
{
    out[0] = static_cast<char>(unit >> 8);
    out[1] = static_cast<char>(unit & 0xFF);
}

CLittle2InternalEncoding::CLittle2InternalEncoding()
    : CLittle2Encoding("UTF-16", kLatin1InternalTable.data(), true)
{}

CBig2InternalEncoding::CBig2InternalEncoding() : CBig2Encoding("UTF-16", kLatin1InternalTable.data(), true) {}

// ---------------------------------------------------------------------------------------------
// The global objects and the names

const CEncoding g_utf8Encoding;
// These shared objects are handed out by pointer, from EncodingByIndex and Detect among others, so
// whoever receives one must not delete it.
const CUtf8InternalEncoding g_utf8InternalEncoding;
const CLatin1Encoding g_latin1Encoding;
const CAsciiEncoding g_asciiEncoding;
const CLittle2Encoding g_little2Encoding;
const CBig2Encoding g_big2Encoding;
const CLittle2InternalEncoding g_little2InternalEncoding;
const CBig2InternalEncoding g_big2InternalEncoding;

// Keeps two cases apart: 6 when no name was given, which resolves to UTF-8, and -1 when the name
// is not known.
int KnownEncodingIndex(const char* name)
{
    if (!name)
        return 6;
    for (int i = 0; i < 6; ++i)
        if (equalsNoCase(name, kKnownNames[i]))
            return i;
    return -1;
}

const CEncoding* EncodingByIndex(int index)
{
    switch (index) {
    case 0:
        return &g_latin1Encoding;
    case 1:
        return &g_asciiEncoding;
    // UTF-16 without a known byte order is taken as big-endian.
    case 3:
    case 4:
        return &g_big2Encoding;
    case 5:
        return &g_little2Encoding;
    case 2:
    case 6:
        return &g_utf8Encoding;
    default:
        return nullptr;
    }
}

const CEncoding* FindEncodingForName(const CEncoding* current, const char* ptr, const char* end)
{
    // Room for a name of 127 bytes and its terminator. A longer name, or one ending inside a
    // character, leaves ptr short of end and counts as unknown.
    char buffer[128] = {};
    char* out = buffer;
    current->ToUtf8(&ptr, end, &out, buffer + sizeof(buffer) - 1);
    if (ptr != end)
        return nullptr;
    *out = 0;
    return current->FindEncoding(buffer);
}

// ---------------------------------------------------------------------------------------------
// Detection

CInitEncoding::CInitEncoding() : CEncoding("Initial", kUtf8Table.data(), 1, false, false, nullptr) {}

// Must run before any scan, because Detect writes through m_current. The caller's pointer is aimed
// at this object, so the first scan lands in Detect. An unknown name changes nothing and returns
// false.
bool CInitEncoding::Setup(const CEncoding** current, const char* name)
{
    int index = KnownEncodingIndex(name);
    if (index < 0)
        return false;
    // The index of the name is kept in m_isUtf16, so in this class the field holds a number from 0
    // to 6 rather than a flag.
    m_isUtf16 = static_cast<char>(index);
    m_current = current;
    *current = this;
    return true;
}

const CEncoding* CInitEncoding::FindEncoding(const char* name) const
{
    return EncodingByIndex(KnownEncodingIndex(name));
}

int CInitEncoding::ScanProlog(const char* ptr, const char* end, const char** next) const
{
    return Detect(0, ptr, end, next);
}

int CInitEncoding::ScanContent(const char* ptr, const char* end, const char** next) const
{
    return Detect(1, ptr, end, next);
}

// State 0 is the prolog and 1 is content. The prolog lets the bytes overrule the name; in content
// the name can win, since the same bytes may be ordinary text. When it returns none or partial,
// the current encoding stays this object, so detection starts again with more input.
int CInitEncoding::Detect(int state, const char* ptr, const char* end, const char** next) const
{
    const int named = m_isUtf16;
    const bool content = state == 1;
    const bool namedUtf16 = named == 3 || named == 4 || named == 5;
    const CEncoding* found = EncodingByIndex(named);
    if (ptr == end)
        return kTokNone;
    // One byte cannot settle the encoding. The prolog waits for a second one; content waits only
    // if the byte could begin a byte order mark or a two-byte unit. FE, FF and EF are plain
    // letters in ISO-8859-1, so that name does not wait for them.
    if (end - ptr == 1) {
        if (!content)
            return kTokPartial;
        unsigned char b = ub(ptr);
        if (namedUtf16 || b == 0x00 || b == '<' || ((b == 0xFE || b == 0xFF || b == 0xEF) && named != 0))
            return kTokPartial;
    } else {
        unsigned pair = (unsigned(ub(ptr)) << 8) | ub(ptr, 1);
        if (pair == 0xFEFF || pair == 0xFFFE) {
            if (!(content && named == 0)) {
                *m_current = pair == 0xFEFF ? static_cast<const CEncoding*>(&g_big2Encoding)
                                            : static_cast<const CEncoding*>(&g_little2Encoding);
                *next = ptr + 2;
                return kTokBom;
            }
        } else if (pair == 0x3C00) {
            // 3C 00 is a little-endian "<", but content named as UTF-16 or UTF-16BE may really
            // hold the character U+3C00.
            if (!(content && (named == 4 || named == 3)))
                found = &g_little2Encoding;
        } else if (pair == 0xEFBB) {
            // EF BB may begin the UTF-8 mark EF BB BF. In content named ISO-8859-1 or one of the
            // UTF-16 forms it is text instead, and if the third byte is not BF the named encoding
            // stands.
            if (!(content && (named == 0 || namedUtf16))) {
                if (end - ptr == 2)
                    return kTokPartial;
                if (ub(ptr, 2) == 0xBF) {
                    *m_current = &g_utf8Encoding;
                    *next = ptr + 3;
                    return kTokBom;
                }
            }
        } else if (ub(ptr) == 0x00) {
            // A zero first byte suggests a big-endian ASCII character, except in content named
            // UTF-16LE, where it can be the low half of a unit.
            if (!(content && named == 5))
                found = &g_big2Encoding;
        } else if (ub(ptr, 1) == 0x00) {
            if (!content)
                found = &g_little2Encoding;
        }
    }
    *m_current = found;
    // The choice is now stored, so later scans through the caller's pointer go straight to the
    // found encoding; this token is scanned by it from the same position.
    return found->ScanToken(state, ptr, end, next);
}

// ---------------------------------------------------------------------------------------------
// The XML declaration

namespace {

bool isDeclSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isValueChar(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

struct PseudoAttribute
{
    const char* name = nullptr;
    const char* nameEnd = nullptr;
    const char* value = nullptr;
    const char* valueEnd = nullptr;
};

// One pseudo-attribute; name stays null at the end of the list.
bool readPseudoAttribute(const CEncoding* enc, const char*& ptr, const char* end, PseudoAttribute& out,
                         const char** badPtr)
{
    // The range must hold a whole number of characters: the loops step by this width and stop only
    // when ptr equals end.
    const int bpc = enc->BytesPerChar();
    out = PseudoAttribute{};
    if (ptr == end)
        return true;
    // White space is required before each pseudo-attribute, so two of them cannot touch. White
    // space left at the end is accepted as the end of the list.
    if (!isDeclSpace(enc->AsciiValue(ptr))) {
        *badPtr = ptr;
        return false;
    }
    while (ptr != end && isDeclSpace(enc->AsciiValue(ptr)))
        ptr += bpc;
    if (ptr == end)
        return true;
    out.name = ptr;
    for (;;) {
        int c = enc->AsciiValue(ptr);
        if (c == -1) {
            *badPtr = ptr;
            return false;
        }
        if (c == '=') {
            out.nameEnd = ptr;
            break;
        }
        // White space may stand between the name and "=", but nothing else may. The name ends
        // where that white space began.
        if (isDeclSpace(c)) {
            out.nameEnd = ptr;
            while (ptr != end && isDeclSpace(enc->AsciiValue(ptr)))
                ptr += bpc;
            if (ptr == end || enc->AsciiValue(ptr) != '=') {
                *badPtr = ptr;
                return false;
            }
            break;
        }
        ptr += bpc;
        if (ptr == end) {
            *badPtr = ptr;
            return false;
        }
    }
    // The "=" came first, with no name before it.
    if (out.nameEnd == out.name) {
        *badPtr = out.name;
        return false;
    }
    ptr += bpc;
    while (ptr != end && isDeclSpace(enc->AsciiValue(ptr)))
        ptr += bpc;
    if (ptr == end) {
        *badPtr = ptr;
        return false;
    }
    int open = enc->AsciiValue(ptr);
    if (open != '"' && open != '\'') {
        *badPtr = ptr;
        return false;
    }
    ptr += bpc;
    out.value = ptr;
    for (;; ptr += bpc) {
        if (ptr == end) {
            *badPtr = ptr;
            return false;
        }
        int c = enc->AsciiValue(ptr);
        if (c == open)
            break;
        // The value must close with the same quote that opened it. The other quote, white space
        // and non-ASCII characters are all refused here.
        if (!isValueChar(c)) {
            *badPtr = ptr;
            return false;
        }
    }
    out.valueEnd = ptr;
    ptr += bpc;
    return true;
}

// Both must end together, so a name that is only the beginning of the other does not match. The
// comparison is case-sensitive.
bool rangeEquals(const CEncoding* enc, const char* ptr, const char* end, const char* ascii)
{
    for (; *ascii; ++ascii, ptr += enc->BytesPerChar())
        if (ptr == end || enc->AsciiValue(ptr) != *ascii)
            return false;
    return ptr == end;
}

}  // namespace

// A document declaration needs version and may have encoding and standalone; a text declaration
// may have version, needs encoding and takes no standalone. The order is fixed. On failure badPtr
// marks the spot, while results stored by then stay set. The version and encoding pointers refer
// to the input itself, in its own encoding and without a terminator.
bool ParseXmlDeclaration(bool isTextDecl, const CEncoding* enc, const char* ptr, const char* end,
                         const char** badPtr, const char** versionPtr, const char** versionEnd,
                         const char** encodingNamePtr, const CEncoding** namedEncoding, int* standalone)
{
    const int bpc = enc->BytesPerChar();
    // Skips "<?xml" at the front and "?>" at the back, so ptr and end must enclose the whole
    // declaration.
    ptr += 5 * bpc;
    end -= 2 * bpc;
    PseudoAttribute attr;
    if (!readPseudoAttribute(enc, ptr, end, attr, badPtr))
        return false;
    if (!attr.name) {
        if (!isTextDecl) {
            *badPtr = ptr;
            return false;
        }
    } else if (rangeEquals(enc, attr.name, attr.nameEnd, "version")) {
        if (versionPtr)
            *versionPtr = attr.value;
        if (versionEnd)
            *versionEnd = attr.valueEnd;
        if (!readPseudoAttribute(enc, ptr, end, attr, badPtr))
            return false;
    } else if (!isTextDecl) {
        *badPtr = attr.name;
        return false;
    }
    if (attr.name && rangeEquals(enc, attr.name, attr.nameEnd, "encoding")) {
        int c = enc->AsciiValue(attr.value);
        // An empty name fails here too, because the value then points at its closing quote.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            *badPtr = attr.value;
            return false;
        }
        if (encodingNamePtr)
            *encodingNamePtr = attr.value;
        // Null is stored for an unknown name and parsing goes on, so the caller has to check it.
        if (namedEncoding)
            *namedEncoding = FindEncodingForName(enc, attr.value, attr.valueEnd);
        if (!readPseudoAttribute(enc, ptr, end, attr, badPtr))
            return false;
    } else if (isTextDecl) {
        *badPtr = attr.name ? attr.name : ptr;
        return false;
    }
    if (attr.name && !isTextDecl && rangeEquals(enc, attr.name, attr.nameEnd, "standalone")) {
        int value = -1;
        if (rangeEquals(enc, attr.value, attr.valueEnd, "yes"))
            value = 1;
        else if (rangeEquals(enc, attr.value, attr.valueEnd, "no"))
            value = 0;
        if (value < 0) {
            *badPtr = attr.value;
            return false;
        }
        if (standalone)
            *standalone = value;
        if (!readPseudoAttribute(enc, ptr, end, attr, badPtr))
            return false;
    }
    // Anything still unread is out of order, repeated or unknown.
    if (attr.name) {
        *badPtr = attr.name;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Encodings from a byte map

CUnknownEncoding::CUnknownEncoding() : CEncoding("", nullptr, 1, false, false, nullptr)
{
    // The base class reads classes through m_table, so it is pointed at the object's own table,
    // which Create fills in for this map.
    m_table = m_ownTable;
}

CUnknownEncodingConvert::CUnknownEncodingConvert(int (*convert)(void*, const char*), void* data)
{
    m_convert = convert;
    m_convertData = data;
}

// A map entry from 0 up is the character of that byte, -1 marks a malformed byte, and -2 to -4 the
// start of a sequence of two to four bytes that convert must decode. Null with validMap false
// means a bad map; null with validMap true means memory ran out.
CUnknownEncoding* CUnknownEncoding::Create(const XmlEncodingInfo& info, bool* validMap)
{
    *validMap = false;
    for (int b = 0; b < 0x80; ++b) {
        int cls = kLatin1Table[b];
        // Bytes with a meaning in XML syntax must stand for themselves, so "<" has to map to 3C,
        // while "$" may be given another character.
        if (cls != kBtOther && cls != kBtNonXml && info.map[b] != b)
            return nullptr;
    }
    for (int b = 0; b < 256; ++b) {
        int c = info.map[b];
        // Characters above U+FFFF would not fit the 16-bit m_utf16 entries.
        if (c > 0xFFFF || c < -4)
            return nullptr;
        if (c <= -2 && c >= -4 && !info.convert)
            return nullptr;
        // The reverse rule: no other byte may stand for a syntax character, which leaves each with
        // a single spelling.
        if (c >= 0 && c < 0x80 && c != b && kLatin1Table[c] != kBtOther && kLatin1Table[c] != kBtNonXml)
            return nullptr;
    }
    *validMap = true;
    CUnknownEncoding* enc = info.convert ? new (std::nothrow) CUnknownEncodingConvert(info.convert, info.data)
                                         : new (std::nothrow) CUnknownEncoding();
    if (!enc)
        return nullptr;
    std::memcpy(enc->m_ownTable, kLatin1Table.data(), 256);
    for (int b = 0; b < 256; ++b) {
        int c = info.map[b];
        unsigned char* form = enc->m_utf8[b];
        if (c == -1) {
            enc->m_ownTable[b] = kBtMalform;
        } else if (c < -1) {
            // Turns -2, -3 and -4 into the two, three and four byte lead classes, which relies on
            // those constants being consecutive.
            enc->m_ownTable[b] = static_cast<unsigned char>(kBtLead2 + (-c - 2));
        } else if (c < 0x80) {
            if (c != b)
                enc->m_ownTable[b] = kLatin1Table[c];
            form[0] = 1;
            form[1] = static_cast<unsigned char>(c);
            enc->m_utf16[b] = static_cast<unsigned short>(c);
        } else if (!IsXmlChar(c)) {
            enc->m_ownTable[b] = kBtNonXml;
        } else {
            enc->m_ownTable[b] = IsNameStartChar(static_cast<unsigned>(c))   ? kBtNmstrt
                                 : IsNameCharacter(static_cast<unsigned>(c)) ? kBtName
                                                                             : kBtOther;
            char bytes[4];
            // The first entry is the length and the UTF-8 bytes follow. With byte 80 mapped to
            // U+20AC the form is 3, E2, 82, AC. The map check limits this to three bytes.
            form[0] = static_cast<unsigned char>(Utf8Encode(c, bytes));
            std::memcpy(form + 1, bytes, form[0]);
            enc->m_utf16[b] = static_cast<unsigned short>(c);
        }
    }
    return enc;
}

int CUnknownEncoding::Decode(const char* p, const char* end, int* length) const
{
    int cls = ByteClass(p);
    int n = cls == kBtLead2 ? 2 : cls == kBtLead3 ? 3 : cls == kBtLead4 ? 4 : 1;
    if (end - p < n)
        return -1;
    *length = n;
    if (n > 1) {
        // A sequence that convert refuses becomes U+FFFD but still counts its full length, so
        // negative results remain reserved for incomplete input.
        int c = m_convert ? m_convert(m_convertData, p) : -1;
        return c < 0 ? 0xFFFD : c;
    }
    if (m_utf8[ub(p)][0] == 0)
        return 0xFFFD;
    return m_utf16[ub(p)];
}

void CUnknownEncoding::ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const
{
    while (*from < fromEnd) {
        int length = 0;
        int c = Decode(*from, fromEnd, &length);
        if (c < 0)
            break;
        // The convert function may return a value that XML does not allow; it is replaced before
        // it reaches the output.
        if (c > 0x10FFFF || !IsXmlChar(c))
            c = 0xFFFD;
        char bytes[4];
        int n = Utf8Encode(c, bytes);
        if (toEnd - *to < n)
            break;
        std::memcpy(*to, bytes, static_cast<size_t>(n));
        *to += n;
        *from += length;
    }
}

// Searches the map from byte 0, so the lowest byte wins when several share a character. Characters
// that exist only as multi-byte sequences are not found and give 0.
int CUnknownEncoding::Encode(int c, char* out) const
{
    for (int b = 0; b < 256; ++b) {
        if (m_utf8[b][0] && m_utf16[b] == c) {
            out[0] = static_cast<char>(b);
            return 1;
        }
    }
    return 0;
}

// The length is not passed on to convert, so the whole sequence must be present at p. Without a
// convert function no sequence can be a name character.
bool CUnknownEncoding::IsNameChar(const char* p, int) const
{
    if (!m_convert)
        return false;
    int c = m_convert(m_convertData, p);
    return c >= 0 && c <= 0xFFFF && IsNameCharacter(static_cast<unsigned>(c));
}

bool CUnknownEncoding::IsNameStart(const char* p, int) const
{
    if (!m_convert)
        return false;
    int c = m_convert(m_convertData, p);
    return c >= 0 && c <= 0xFFFF && IsNameStartChar(static_cast<unsigned>(c));
}

// Stricter than ToUtf8: a sequence that converts to a value above U+FFFF is invalid here.
bool CUnknownEncoding::IsInvalid(const char* p, int) const
{
    if (!m_convert)
        return true;
    int c = m_convert(m_convertData, p);
    return c < 0 || c > 0xFFFF || !IsXmlChar(c);
}

}  // namespace LMXML
