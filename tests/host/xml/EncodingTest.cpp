/*
 * Tests how bytes become characters for the XML parser, in the order a document meets the steps.
 * The first bytes or a given name choose an encoding, a declaration may name another, and the
 * encoding then classifies bytes and converts them to and from UTF-8 and UTF-16. Most cases are
 * tables of input and expected result run through one loop. The last test builds an encoding from
 * a caller's byte map and conversion function.
 */
#include "host/xml/Encoding.h"
#include "host/xml/NameChars.h"

#include <gtest/gtest.h>

#include <string>

using namespace LMXML;

namespace {

// One row of the detection table: the bytes given, the scanner state and the encoding name set
// beforehand, then the token and the encoding that must result.
struct DetectionCase
{
    std::string bytes;
    int state;  // 0 prolog, 1 content
    const char* named;
    int token;
    const char* encoding;  // the current encoding afterwards, null when unchanged
    int tokenLength;       // for byte-order marks
};

TEST(EncodingDetection, FirstBytesChooseTheEncoding)
{
    // A first byte that could still begin a byte-order mark or a two-byte character gives a
    // partial token and leaves the choice open. A name can settle it: EF alone in content is
    // partial with no name, but is data when ISO-8859-1 was given.
    const DetectionCase cases[] = {
        {"\xEF\xBB\xBF<a/>", 0, nullptr, kTokBom, "UTF-8", 3},
        {std::string("\xFF\xFE<\0", 4), 0, nullptr, kTokBom, "UTF-16LE", 2},
        {std::string("\xFE\xFF\0<", 4), 0, nullptr, kTokBom, "UTF-16BE", 2},
        {std::string("<\0a\0", 4), 0, nullptr, kTokInstanceStart, "UTF-16LE", 0},
        {std::string("\0<\0a", 4), 0, nullptr, kTokInstanceStart, "UTF-16BE", 0},
        {"<a", 0, nullptr, kTokInstanceStart, "UTF-8", 0},
        {"<a", 0, "ISO-8859-1", kTokInstanceStart, "ISO-8859-1", 0},
        {"<a", 0, "UTF-16", kTokInvalid, "UTF-16BE", 0},  // one big-endian unit, U+3C61
        {"<", 0, nullptr, kTokPartial, nullptr, 0},
        {"x", 1, nullptr, kTokDataChars, "UTF-8", 0},
        {"<", 1, nullptr, kTokPartial, nullptr, 0},
        {"\xEF", 1, "ISO-8859-1", kTokDataChars, "ISO-8859-1", 0},
        {"\xEF", 1, nullptr, kTokPartial, nullptr, 0},
        {"\xEF\xBB", 0, nullptr, kTokPartial, nullptr, 0},
        {"\xFE\xFFx", 1, "ISO-8859-1", kTokDataChars, "ISO-8859-1", 0},
        {std::string("<\0", 2), 1, "UTF-16BE", kTokDataChars, "UTF-16BE", 0},  // U+3C00
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.bytes + " state " + std::to_string(c.state));
        CInitEncoding init;
        const CEncoding* current = nullptr;
        // Setup makes init itself the current encoding and remembers where the pointer lives,
        // because ScanToken is given only the bytes and yet replaces it. Both variables must
        // therefore stay alive through the scan.
        ASSERT_TRUE(init.Setup(&current, c.named));
        const char* data = c.bytes.data();
        const char* next = data;
        int tok = init.ScanToken(c.state, data, data + c.bytes.size(), &next);
        EXPECT_EQ(tok, c.token);
        if (c.encoding) {
            EXPECT_STREQ(current->Name(), c.encoding);
        } else {
            EXPECT_EQ(current, &init);
        }
        if (c.token == kTokBom) {
            EXPECT_EQ(next - data, c.tokenLength);
        }
    }
}

TEST(EncodingNames, SixNamesAreKnownWithoutRegardToCase)
{
    EXPECT_EQ(KnownEncodingIndex("utf-8"), 2);
    EXPECT_EQ(KnownEncodingIndex("Utf-16le"), 5);
    EXPECT_EQ(KnownEncodingIndex("iso-8859-1"), 0);
    // The six names have the indexes 0 to 5. No name at all gives 6, one past them, and so differs
    // from an unknown name, which gives -1.
    EXPECT_EQ(KnownEncodingIndex(nullptr), 6);
    EXPECT_EQ(KnownEncodingIndex("UTF8"), -1);
    EXPECT_EQ(KnownEncodingIndex("windows-1252"), -1);
    CInitEncoding init;
    const CEncoding* current = nullptr;
    EXPECT_FALSE(init.Setup(&current, "UTF8"));
    // "UTF-16" keeps a two-byte current encoding and means big-endian otherwise.
    const std::string name = "UTF-16";
    // The name is passed as bytes of the encoding now being read, which is why the second check
    // spells it with a zero after each letter.
    EXPECT_EQ(FindEncodingForName(&g_utf8Encoding, name.data(), name.data() + name.size()), &g_big2Encoding);
    std::string wide;
    for (char c : name)
        wide += std::string{c, '\0'};
    EXPECT_EQ(FindEncodingForName(&g_little2Encoding, wide.data(), wide.data() + wide.size()),
              &g_little2Encoding);
    std::string tooLong(200, 'a');
    EXPECT_EQ(FindEncodingForName(&g_utf8Encoding, tooLong.data(), tooLong.data() + tooLong.size()), nullptr);
}

// One declaration and its expected outcome. standalone is 1 for yes, 0 for no and -1 when it does
// not appear.
struct DeclCase
{
    std::string text;
    bool isTextDecl;
    bool ok;
    std::string badAt;  // the text from the failing position on
    int standalone;
    const char* encoding;  // the name of the encoding found, "?" for an unknown name
};

TEST(XmlDeclaration, PseudoAttributesInOrder)
{
    // The order is version, encoding, standalone, with white space needed between them. An XML
    // declaration must have the version; a text declaration may leave it out but must name an
    // encoding and may not have standalone. So "<?xml version='1.0'?>" as a text declaration fails
    // at "?>", the place where the encoding was due.
    const DeclCase cases[] = {
        {"<?xml version='1.0'?>", false, true, "", -1, nullptr},
        {"<?xml version=\"1.0\" encoding='ISO-8859-1' standalone='yes'?>", false, true, "", 1, "ISO-8859-1"},
        {"<?xml version = '1.0'\n\tstandalone='no' ?>", false, true, "", 0, nullptr},
        {"<?xml version='1.0' encoding='x-custom'?>", false, true, "", -1, "?"},
        {"<?xml version='1.0' standalone='maybe'?>", false, false, "maybe'?>", -1, nullptr},
        {"<?xml version='1.0' encoding='1x'?>", false, false, "1x'?>", -1, nullptr},
        {"<?xml encoding='UTF-8'?>", false, false, "encoding='UTF-8'?>", -1, nullptr},
        {"<?xml version='1.0' standalone='yes' encoding='UTF-8'?>", false, false, "encoding='UTF-8'?>", -1,
         nullptr},
        {"<?xml version='1.0'encoding='UTF-8'?>", false, false, "encoding='UTF-8'?>", -1, nullptr},
        {"<?xml version='1 0'?>", false, false, " 0'?>", -1, nullptr},
        {"<?xml version='1.0' Version='1.0'?>", false, false, "Version='1.0'?>", -1, nullptr},
        {"<?xml encoding='UTF-8'?>", true, true, "", -1, "UTF-8"},
        {"<?xml version='1.0'?>", true, false, "?>", -1, nullptr},
        {"<?xml version='1.0' encoding='UTF-8' standalone='yes'?>", true, false, "standalone='yes'?>", -1,
         nullptr},
    };
    for (const DeclCase& c : cases) {
        SCOPED_TRACE(c.text);
        const char* begin = c.text.data();
        const char* bad = nullptr;
        const char* encodingName = nullptr;
        const CEncoding* named = nullptr;
        int standalone = -1;
        bool ok = ParseXmlDeclaration(c.isTextDecl, &g_utf8Encoding, begin, begin + c.text.size(), &bad,
                                      nullptr, nullptr, &encodingName, &named, &standalone);
        ASSERT_EQ(ok, c.ok);
        if (!ok) {
            // Reading from the failing position to the end of the text shows where parsing stopped
            // without counting offsets.
            EXPECT_EQ(std::string(bad), c.badAt);
            continue;
        }
        EXPECT_EQ(standalone, c.standalone);
        if (!c.encoding) {
            EXPECT_EQ(encodingName, nullptr);
        } else if (std::string(c.encoding) == "?") {
            // An unknown name is not an error of the declaration: parsing succeeds, and the null
            // encoding leaves it to the caller to find one.
            EXPECT_EQ(named, nullptr);
        } else {
            ASSERT_NE(named, nullptr);
            EXPECT_STREQ(named->Name(), c.encoding);
        }
    }
}

// The parameter room is the size of the output in bytes. ToUtf8 moves the output pointer past what
// it wrote, and the string is cut there, so a result shorter than expected means that the
// conversion stopped early.
std::string toUtf8(const CEncoding& enc, const std::string& in, size_t room = 64)
{
    std::string out(room, '\0');
    const char* from = in.data();
    char* to = out.data();
    enc.ToUtf8(&from, in.data() + in.size(), &to, out.data() + out.size());
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

TEST(EncodingConversion, EachEncodingGivesUtf8AndStopsWhenTheOutputIsFull)
{
    EXPECT_EQ(toUtf8(g_latin1Encoding, "a\xE9"), "a\xC3\xA9");
    EXPECT_EQ(toUtf8(g_latin1Encoding, "a\xE9", 2), "a") << "a two-byte form needs two bytes of room";
    EXPECT_EQ(toUtf8(g_asciiEncoding, "abc"), "abc");
    // The units are 0041, 00E9, 20AC and the pair D83C DFB5, which take one, two, three and four
    // bytes in UTF-8.
    EXPECT_EQ(toUtf8(g_little2Encoding, std::string("A\0\xE9\0\xAC\x20\x3C\xD8\xB5\xDF", 10)),
              "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5");
    EXPECT_EQ(toUtf8(g_big2Encoding, std::string("\xD8\x3C\xDF\xB5", 4), 3), "") << "a pair is written whole";
    EXPECT_EQ(toUtf8(g_utf8Encoding, "a\xE2\x82\xAC", 3), "a") << "a sequence is never cut";

    // UTF-8 text into other encodings and into UTF-16.
    const std::string text = "\xC3\xA9\xF0\x9F\x8E\xB5";
    char out[16];
    const char* from = text.data();
    char* to = out;
    // The result is bytes, low byte first: E9 00 for the letter, then the pair for U+1F3B5, six in
    // all.
    g_little2Encoding.FromUtf8(&from, text.data() + text.size(), &to, out + sizeof out);
    EXPECT_EQ(std::string(out, to), std::string("\xE9\0\x3C\xD8\xB5\xDF", 6));
    unsigned short units[4];
    unsigned short* unit = units;
    from = text.data();
    // There is room for two units. The letter takes one, and the pair needs two where one is left,
    // so the conversion stops after a single unit.
    g_utf8Encoding.ToUtf16(&from, text.data() + text.size(), &unit, units + 2);
    ASSERT_EQ(unit - units, 1) << "the pair does not fit after the first unit";
    EXPECT_EQ(units[0], 0xE9);
}

TEST(ByteClasses, TablesFollowEachEncoding)
{
    EXPECT_EQ(g_utf8Encoding.ByteClass("\r"), kBtCr);
    // The internal encodings treat a carriage return as plain white space, while the ordinary ones
    // give it a class of its own.
    EXPECT_EQ(g_utf8InternalEncoding.ByteClass("\r"), kBtS);
    EXPECT_EQ(g_utf8Encoding.ByteClass("\x80"), kBtTrail);
    // F5 would lead to values above U+10FFFF, so it is classed as not XML. FE can never occur in
    // UTF-8 and is malformed.
    EXPECT_EQ(g_utf8Encoding.ByteClass("\xF5"), kBtNonXml);
    EXPECT_EQ(g_utf8Encoding.ByteClass("\xFE"), kBtMalform);
    // The Latin-1 table takes U+00AA as a name start, although IsNameStartChar refuses the same
    // character in the next test.
    EXPECT_EQ(g_latin1Encoding.ByteClass("\xAA"), kBtNmstrt);
    EXPECT_EQ(g_latin1Encoding.ByteClass("\xB7"), kBtName);
    EXPECT_EQ(g_latin1Encoding.ByteClass("\xD7"), kBtOther);
    EXPECT_EQ(g_asciiEncoding.ByteClass("\xE9"), kBtNonXml);
    EXPECT_EQ(g_little2Encoding.ByteClass("\x3C\x00"), kBtLt);
    // With the low byte first, 3C 00 is "<" but 3C D8 is D83C, the start of a surrogate pair; the
    // high byte decides the class.
    EXPECT_EQ(g_little2Encoding.ByteClass("\x3C\xD8"), kBtLead4);
    EXPECT_EQ(g_little2Encoding.ByteClass("\x00\xDC"), kBtTrail);
    EXPECT_EQ(g_little2Encoding.ByteClass("\xFE\xFF"), kBtNonXml);
    EXPECT_EQ(g_big2Encoding.ByteClass("\x4E\x00"), kBtNonAscii);
    EXPECT_EQ(g_little2InternalEncoding.ByteClass("\r\0"), kBtS);
    // The unit is U+0141. Its low byte is that of "A", but the high byte is not zero, so it has no
    // ASCII value.
    EXPECT_EQ(g_big2Encoding.AsciiValue("\x01\x41"), -1);
}

TEST(NameCharacters, AppendixBClassesUpToFFFF)
{
    // Every name start may also continue a name, but not the reverse: combining marks, digits and
    // extenders are accepted only after the first character.
    EXPECT_TRUE(IsNameStartChar(0xC0));
    EXPECT_TRUE(IsNameStartChar(0x4E00)) << "ideographic";
    EXPECT_TRUE(IsNameStartChar('_'));
    EXPECT_FALSE(IsNameStartChar(0x0300)) << "combining characters only continue a name";
    EXPECT_TRUE(IsNameCharacter(0x0300));
    EXPECT_TRUE(IsNameCharacter(0x00B7)) << "extender";
    EXPECT_TRUE(IsNameCharacter(0x0660)) << "Arabic-Indic digit";
    EXPECT_FALSE(IsNameStartChar(0x0660));
    EXPECT_FALSE(IsNameCharacter(0x00D7));
    EXPECT_FALSE(IsNameStartChar(0x00AA)) << "Appendix B leaves out the feminine ordinal";
    EXPECT_FALSE(IsNameCharacter(0x10000));
}

// Ignores the lead byte and adds the second to 0x100, so the sequence 81 41 becomes U+0141.
int convertTwoBytes(void*, const char* s)
{
    return 0x100 + static_cast<unsigned char>(s[1]);
}

TEST(UnknownEncoding, MapRulesAndMultiByteSequences)
{
    // A map entry is the character for a single byte, -1 for a byte that is not allowed, or -2 for
    // the lead of a two-byte sequence that goes to the conversion function. Here ASCII maps to
    // itself, 80 is the euro sign and 81 is a lead byte.
    XmlEncodingInfo info{};
    for (int b = 0; b < 256; ++b)
        info.map[b] = b < 0x80 ? b : -1;
    info.map[0x80] = 0x20AC;
    info.map[0x81] = -2;
    bool valid = false;
    EXPECT_EQ(CUnknownEncoding::Create(info, &valid), nullptr) << "a lead byte needs a conversion function";
    EXPECT_FALSE(valid);

    info.convert = &convertTwoBytes;
    CUnknownEncoding* enc = CUnknownEncoding::Create(info, &valid);
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->ByteClass("\x80"), kBtOther);
    EXPECT_EQ(enc->ByteClass("\x81"), kBtLead2);
    EXPECT_EQ(enc->ByteClass("\x90"), kBtMalform);
    // The input gives "a", then U+20AC from the map, then U+0141 from the function, which is C5 81
    // in UTF-8.
    EXPECT_EQ(toUtf8(*enc, "a\x80\x81\x41"), "a\xE2\x82\xAC\xC5\x81");
    EXPECT_TRUE(enc->IsNameStart("\x81\x41", 2)) << "U+0141 is a letter";
    delete enc;

    info.map['<'] = 'x';
    EXPECT_EQ(CUnknownEncoding::Create(info, &valid), nullptr) << "markup bytes must map to themselves";
    // Restored before the next rule is tried, so that the refusal below can come only from byte
    // 82.
    info.map['<'] = '<';
    info.map[0x82] = 0x10000;
    EXPECT_EQ(CUnknownEncoding::Create(info, &valid), nullptr) << "single bytes stay in the BMP";
}

}  // namespace
