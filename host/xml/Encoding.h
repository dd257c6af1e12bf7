#pragma once

// How the bytes of a document form characters. Each encoding classifies bytes, converts text to
// UTF-8 and carries the tokenizer, which is written once here on top of a few per-encoding
// character operations, so the same scanners read every encoding.

#include "host/xml/XmlCodes.h"

#include <cstddef>

namespace LMXML {

// One attribute of a start tag as the tokenizer finds it.
struct XmlAttribute
{
    const char* name = nullptr;
    const char* valuePtr = nullptr;  // after the opening quote
    const char* valueEnd = nullptr;  // at the closing quote
    char normalized = 0;             // 1: the value needs no normalization
};

struct XmlPosition
{
    unsigned long line = 0;
    unsigned long column = 0;
};

// Filled by a parser's unknown-encoding handler: the meaning of each byte (-1 malformed, -2..-4
// the lead of a multi-byte sequence, otherwise the character's number), the conversion function
// for multi-byte sequences and the release function of its data.
struct XmlEncodingInfo
{
    int map[256];
    int (*convert)(void* data, const char* s);
    void* data;
    void (*release)(void* data);
};

class CEncoding
{
public:
    // The UTF-8 encoding.
    CEncoding();
    virtual ~CEncoding() = default;
    CEncoding(const CEncoding&) = delete;
    CEncoding& operator=(const CEncoding&) = delete;

    // --- tokenizer ---
    // state 0 prolog, 1 content, 2 CDATA section; anything else answers end of data.
    int ScanToken(int state, const char* ptr, const char* end, const char** next) const;
    virtual int ScanProlog(const char* ptr, const char* end, const char** next) const;
    virtual int ScanContent(const char* ptr, const char* end, const char** next) const;
    int ScanCdataSection(const char* ptr, const char* end, const char** next) const;
    // kind 0 attribute value, 1 entity value; anything else answers end of data.
    int ScanLiteral(int kind, const char* ptr, const char* end, const char** next) const;
    int ScanAttributeValue(const char* ptr, const char* end, const char** next) const;
    int ScanEntityValue(const char* ptr, const char* end, const char** next) const;

    bool SameName(const char* a, const char* b) const;
    bool NameMatchesAscii(const char* ptr, const char* end, const char* ascii) const;
    size_t NameLength(const char* ptr) const;
    const char* SkipS(const char* ptr) const;
    int GetAtts(const char* ptr, int capacity, XmlAttribute* atts) const;
    int CharRefNumber(const char* ptr) const;
    int PredefinedEntityName(const char* ptr, const char* end) const;
    void UpdatePosition(const char* ptr, const char* end, XmlPosition* pos) const;
    bool IsPublicId(const char* ptr, const char* end, const char** badPtr) const;

    // --- conversions; each stops when the output is full, leaving both positions there ---
    virtual void ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const;
    void ToUtf16(const char** from, const char* fromEnd, unsigned short** to,
                 const unsigned short* toEnd) const;
    // UTF-8 text into this encoding; characters it cannot hold stop the conversion.
    void FromUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const;

    const char* Name() const { return m_name; }
    int BytesPerChar() const { return m_bytesPerChar; }
    bool IsUtf8() const { return m_isUtf8; }
    const char* ByteOrderMark() const { return m_bom; }
    virtual size_t ObjectSize() const { return sizeof(CEncoding); }

    // The encoding named by a NUL-ended name, or null for a name this encoding does not know.
    virtual const CEncoding* FindEncoding(const char* name) const;

    // --- character operations ---
    virtual int ByteClass(const char* p) const;
    virtual int AsciiValue(const char* p) const;
    bool CharIs(const char* p, int c) const { return AsciiValue(p) == c; }
    // Two-byte encodings: a character of class non-ASCII.
    virtual bool IsNonAsciiNameChar(const char* p) const;
    virtual bool IsNonAsciiNameStart(const char* p) const;
    // Sequences of n = 2, 3 or 4 bytes.
    virtual bool IsNameChar(const char* p, int n) const;
    virtual bool IsNameStart(const char* p, int n) const;
    virtual bool IsInvalid(const char* p, int n) const;
    // The character at p (whole, checked text) and its length in bytes; -1 when cut by end.
    virtual int Decode(const char* p, const char* end, int* length) const;
    // Writes character c in this encoding; the number of bytes, 0 when it cannot be written.
    virtual int Encode(int c, char* out) const;

protected:
    CEncoding(const char* name, const unsigned char* table, int bytesPerChar, bool isUtf8, bool isUtf16,
              const char* bom);

    const char* m_name;
    int m_bytesPerChar;
    char m_isUtf8;
    char m_isUtf16;
    char m_bom[3] = {0, 0, 0};
    const unsigned char* m_table;

private:
    enum CharCheck
    {
        kIsName,
        kNotName,
        kCut,
        kBad
    };
    CharCheck CheckName(const char* p, const char* end, bool start, int& length) const;
    int CharLength(int cls) const;
    bool IsNameClass(int cls) const;
    const char* TrimEnd(const char* ptr, const char* end) const;

    int ScanLt(const char* ptr, const char* end, const char** next) const;
    int ScanComment(const char* ptr, const char* end, const char** next) const;
    int ScanDecl(const char* ptr, const char* end, const char** next) const;
    int ScanPi(const char* ptr, const char* end, const char** next) const;
    int CheckPiTarget(const char* ptr, const char* end) const;
    int ScanCdataOpen(const char* ptr, const char* end, const char** next) const;
    int ScanEndTag(const char* ptr, const char* end, const char** next) const;
    int ScanAtts(const char* ptr, const char* end, const char** next) const;
    int ScanRef(const char* ptr, const char* end, const char** next) const;
    int ScanCharRef(const char* ptr, const char* end, const char** next) const;
    int ScanPercent(const char* ptr, const char* end, const char** next) const;
    int ScanPoundName(const char* ptr, const char* end, const char** next) const;
    int ScanLit(int open, const char* ptr, const char* end, const char** next) const;
    int ScanDataChars(const char* ptr, const char* end, const char** next) const;
};

// UTF-8 for text the parser stored itself: CR is white space, so a CR that a character
// reference produced is not taken for a line end again.
class CUtf8InternalEncoding : public CEncoding
{
public:
    CUtf8InternalEncoding();
};

class CLatin1Encoding : public CEncoding
{
public:
    CLatin1Encoding();
    void ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const override;
    int Decode(const char* p, const char* end, int* length) const override;
    int Encode(int c, char* out) const override;

protected:
    CLatin1Encoding(const char* name, const unsigned char* table, bool isUtf8);
};

class CAsciiEncoding : public CLatin1Encoding
{
public:
    CAsciiEncoding();
    void ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const override;
    int Encode(int c, char* out) const override;
};

// UTF-16 in either byte order.
class CUnicodeEncoding : public CEncoding
{
public:
    int ByteClass(const char* p) const override;
    int AsciiValue(const char* p) const override;
    bool IsNonAsciiNameChar(const char* p) const override;
    bool IsNonAsciiNameStart(const char* p) const override;
    bool IsNameChar(const char* p, int n) const override;
    bool IsNameStart(const char* p, int n) const override;
    bool IsInvalid(const char* p, int n) const override;
    int Decode(const char* p, const char* end, int* length) const override;
    int Encode(int c, char* out) const override;
    void ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const override;

    virtual unsigned char LowByte(const char* p) const = 0;
    virtual unsigned char HighByte(const char* p) const = 0;
    virtual void WriteUnit(char* out, unsigned unit) const = 0;

protected:
    CUnicodeEncoding(const char* name, const unsigned char* lowTable, bool isUtf16, const char* bom);
    unsigned Unit(const char* p) const { return (unsigned(HighByte(p)) << 8) | LowByte(p); }
};

class CLittle2Encoding : public CUnicodeEncoding
{
public:
    CLittle2Encoding();
    unsigned char LowByte(const char* p) const override { return static_cast<unsigned char>(p[0]); }
    unsigned char HighByte(const char* p) const override { return static_cast<unsigned char>(p[1]); }
    void WriteUnit(char* out, unsigned unit) const override;

protected:
    CLittle2Encoding(const char* name, const unsigned char* lowTable, bool isUtf16);
};

class CBig2Encoding : public CUnicodeEncoding
{
public:
    CBig2Encoding();
    unsigned char LowByte(const char* p) const override { return static_cast<unsigned char>(p[1]); }
    unsigned char HighByte(const char* p) const override { return static_cast<unsigned char>(p[0]); }
    void WriteUnit(char* out, unsigned unit) const override;

protected:
    CBig2Encoding(const char* name, const unsigned char* lowTable, bool isUtf16);
};

class CLittle2InternalEncoding : public CLittle2Encoding
{
public:
    CLittle2InternalEncoding();
};

class CBig2InternalEncoding : public CBig2Encoding
{
public:
    CBig2InternalEncoding();
};

// The parser's detecting encoding: its prolog and content scanners look at the first bytes,
// put the encoding found into the parser's current-encoding field and let it scan the token.
class CInitEncoding : public CEncoding
{
public:
    CInitEncoding();
    // Fails for a name that is not one of the known names.
    bool Setup(const CEncoding** current, const char* name);
    int ScanProlog(const char* ptr, const char* end, const char** next) const override;
    int ScanContent(const char* ptr, const char* end, const char** next) const override;
    const CEncoding* FindEncoding(const char* name) const override;
    size_t ObjectSize() const override { return sizeof(CInitEncoding); }

private:
    int Detect(int state, const char* ptr, const char* end, const char** next) const;
    const CEncoding** m_current = nullptr;
};

// An encoding described by a byte map.
class CUnknownEncoding : public CEncoding
{
public:
    // Null when the map breaks a rule (a byte that must map to itself does not, a number out
    // of range, a multi-byte lead without a conversion function) or memory runs out; validMap
    // tells the two apart.
    static CUnknownEncoding* Create(const XmlEncodingInfo& info, bool* validMap);

    int Decode(const char* p, const char* end, int* length) const override;
    int Encode(int c, char* out) const override;
    void ToUtf8(const char** from, const char* fromEnd, char** to, const char* toEnd) const override;
    bool IsNameChar(const char* p, int n) const override;
    bool IsNameStart(const char* p, int n) const override;
    bool IsInvalid(const char* p, int n) const override;
    size_t ObjectSize() const override { return sizeof(CUnknownEncoding); }

protected:
    CUnknownEncoding();
    int (*m_convert)(void*, const char*) = nullptr;
    void* m_convertData = nullptr;
    unsigned char m_ownTable[256] = {};
    unsigned short m_utf16[256] = {};
    unsigned char m_utf8[256][4] = {};  // length byte, then up to three bytes
};

class CUnknownEncodingConvert : public CUnknownEncoding
{
public:
    CUnknownEncodingConvert(int (*convert)(void*, const char*), void* data);
    size_t ObjectSize() const override { return sizeof(CUnknownEncodingConvert); }
};

// Writes character c (at most U+10FFFF) as UTF-8; the number of bytes (1 to 4).
int Utf8Encode(int c, char* out);

// Index of a known encoding name (case-insensitive): "ISO-8859-1" 0, "US-ASCII" 1, "UTF-8" 2,
// "UTF-16" 3, "UTF-16BE" 4, "UTF-16LE" 5, null 6; -1 for any other name.
int KnownEncodingIndex(const char* name);
// The encoding by that index (3 is UTF-16BE, 6 is UTF-8).
const CEncoding* EncodingByIndex(int index);

// The encoding for a declared name given in the current encoding: "UTF-16" keeps a two-byte
// current encoding; null for an unknown name or one longer than 127 bytes.
const CEncoding* FindEncodingForName(const CEncoding* current, const char* ptr, const char* end);

// Reads an XML declaration (or the text declaration of an external entity) from "<?xml" to
// the byte after "?>". On failure returns false with badPtr at the fault. The outputs may be null.
bool ParseXmlDeclaration(bool isTextDecl, const CEncoding* enc, const char* ptr, const char* end,
                         const char** badPtr, const char** versionPtr, const char** versionEnd,
                         const char** encodingNamePtr, const CEncoding** namedEncoding, int* standalone);

// The global encodings, built when the program starts and never changed.
extern const CEncoding g_utf8Encoding;
extern const CUtf8InternalEncoding g_utf8InternalEncoding;
extern const CLatin1Encoding g_latin1Encoding;
extern const CAsciiEncoding g_asciiEncoding;
extern const CLittle2Encoding g_little2Encoding;
extern const CBig2Encoding g_big2Encoding;
extern const CLittle2InternalEncoding g_little2InternalEncoding;
extern const CBig2InternalEncoding g_big2InternalEncoding;

}  // namespace LMXML
