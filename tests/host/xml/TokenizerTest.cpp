/*
 * Runs the four scanners of an encoding and its helper functions on short inputs and checks the
 * token kind and where the token ends. A table of UTF-8 cases goes through scan(), which picks the
 * scanner, so that one loop covers them all. Separate tests feed two-byte encodings, attribute
 * lists, character references, name comparisons, public identifiers and position counting. Each
 * scanner call yields one token, starting at the first byte it is given.
 */
#include "host/xml/Encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LMXML;

namespace {

// Picks the scanner for a table row. The same bytes can give different tokens: "]" alone is
// kTokTrailingRsqb in content, while "]]" is only partial in a CDATA section.
enum Scanner
{
    kProlog,
    kContent,
    kCdata,
    kAttributeValue,
    kEntityValue
};

struct TokenCase
{
    Scanner scanner;
    std::string input;
    int kind;
    int end;  // offset of the token end (or of the bad byte); -1: not checked
};

// Passes the scanner's answer through unchanged, next included. The value after the switch is
// reached only if scanner holds something outside the enum.
int scan(const CEncoding& enc, Scanner scanner, const std::string& input, const char** next)
{
    const char* s = input.data();
    const char* e = s + input.size();
    switch (scanner) {
    case kProlog:
        return enc.ScanProlog(s, e, next);
    case kContent:
        return enc.ScanContent(s, e, next);
    case kCdata:
        return enc.ScanCdataSection(s, e, next);
    case kAttributeValue:
        return enc.ScanAttributeValue(s, e, next);
    case kEntityValue:
        return enc.ScanEntityValue(s, e, next);
    }
    return -100;
}

TEST(Tokenizer, FirstTokenOfEachScannerInUtf8)
{
    // Ends are byte offsets. In "x]]>y" the bad byte is the ">" at 3, and "ab]" ends at 2 because
    // the bracket may begin "]]>". Likewise " \r" ends at 1, as a line feed may follow.
    // "&#x110000;" is a complete reference of 10 bytes here, although CharRefNumber rejects its
    // value in a later test. In the multi-byte row 2 + 3 + 4 bytes give 9.
    const TokenCase cases[] = {
        // content
        {kContent, "<a>x]]>y</a>", kTokStartTagNoAtts, 3},
        {kContent, "x]]>y", kTokInvalid, 3},
        {kContent, "ab]", kTokDataChars, 2},
        {kContent, "]", kTokTrailingRsqb, -1},
        {kContent, "]]", kTokTrailingRsqb, -1},
        {kContent, "]x", kTokDataChars, 2},
        {kContent, "\r", kTokTrailingCr, -1},
        {kContent, "\r\nx", kTokDataNewline, 2},
        {kContent, "&#x;", kTokInvalid, 3},
        {kContent, "&#;", kTokInvalid, 2},
        {kContent, "&#x110000;", kTokCharRef, 10},
        {kContent, "&amp;", kTokEntityRef, 5},
        {kContent, "&am", kTokPartial, -1},
        {kContent, "<?XML version='1.0'?>", kTokInvalid, 2},
        {kContent, "<?xml-stylesheet a?>", kTokPi, 20},
        {kContent, "<?xml version='1.0'?>", kTokXmlDecl, 21},
        {kContent, "<!-- a -- b -->", kTokInvalid, 9},
        {kContent, "<!-- a - b -->", kTokComment, 14},
        {kContent, "<![CDATA[x", kTokCdataSectionOpen, 9},
        {kContent, "<![CDAT", kTokPartial, -1},
        {kContent, "<![cdata[", kTokInvalid, 3},
        {kContent, "<a b='x  y' c='z'>", kTokStartTagWithAtts, 18},
        {kContent, "<a b='1'c='2'>", kTokInvalid, 8},
        {kContent, "<a b='<'>", kTokInvalid, 6},
        {kContent, "<a b='&x'>", kTokInvalid, 8},
        {kContent, "<a b = \"1\" />", kTokEmptyElementWithAtts, 13},
        {kContent, "<a/>", kTokEmptyElementNoAtts, 4},
        {kContent, "<a /x", kTokInvalid, 4},
        {kContent, "</a >", kTokEndTag, 5},
        {kContent, "</a b>", kTokInvalid, 4},
        {kContent, "<a", kTokPartial, -1},
        {kContent, "<1>", kTokInvalid, 1},
        {kContent, "\x01", kTokInvalid, 0},
        {kContent, std::string("a\0b", 3), kTokDataChars, 1},
        // invalid UTF-8: truncated, overlong, surrogates, beyond U+10FFFF, stray trail, non-characters
        {kContent, "\xC3", kTokPartialChar, -1},
        {kContent, "\xC3\x41", kTokInvalid, 0},
        {kContent, "\xC0\x80", kTokInvalid, 0},
        {kContent, "\xC1\xBF", kTokInvalid, 0},
        {kContent, "\xE0\x80\x80", kTokInvalid, 0},
        {kContent, "\xED\xA0\x80", kTokInvalid, 0},
        {kContent, "\xEF\xBF\xBE", kTokInvalid, 0},
        {kContent, "\xF0\x80\x80\x80", kTokInvalid, 0},
        {kContent, "\xF4\x90\x80\x80", kTokInvalid, 0},
        {kContent, "\xF5\x80\x80\x80", kTokInvalid, 0},
        {kContent, "\x80", kTokInvalid, 0},
        {kContent, "a\x80", kTokDataChars, 1},
        {kContent, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", kTokDataChars, 9},
        {kContent, "<\xC3\xA9/>", kTokEmptyElementNoAtts, 5},
        {kContent, "<\xE2\x82\xAC/>", kTokInvalid, 1},
        // CDATA sections
        {kCdata, "x<&y]]>", kTokDataChars, 4},
        {kCdata, "]]>", kTokCdataSectionClose, 3},
        {kCdata, "]]", kTokPartial, -1},
        {kCdata, "\r", kTokPartial, -1},
        {kCdata, "]x", kTokDataChars, 2},
        // prolog
        {kProlog, "(a|b)*", kTokOpenParen, 1},
        {kProlog, ")*>", kTokCloseParenAsterisk, 2},
        {kProlog, ")>", kTokCloseParen, 1},
        {kProlog, ")x", kTokInvalid, 1},
        {kProlog, "b)", kTokName, 1},
        {kProlog, "b*)", kTokNameAsterisk, 2},
        {kProlog, "1b ", kTokNmtoken, 2},
        {kProlog, "1b*", kTokInvalid, 2},
        {kProlog, "'x'y", kTokInvalid, 3},
        {kProlog, "'x' ", kTokLiteral, 3},
        {kProlog, "'x'", kTokPartial, -1},
        {kProlog, "\"it's\">", kTokLiteral, 6},
        {kProlog, "%p;", kTokParamEntityRef, 3},
        {kProlog, "% p", kTokPercent, 1},
        {kProlog, "#PCDATA)", kTokPoundName, 7},
        {kProlog, "<!DOCTYPE a", kTokDeclOpen, 9},
        {kProlog, "<!ENTITY%p;", kTokDeclOpen, 8},
        {kProlog, "<!ENTITY% p", kTokInvalid, 8},
        {kProlog, "<![INCLUDE[", kTokCondSectOpen, 3},
        {kProlog, "]]>", kTokCondSectClose, 3},
        {kProlog, "] >", kTokCloseBracket, 1},
        {kProlog, "<a", kTokInstanceStart, 0},
        {kProlog, "< a", kTokInvalid, 1},
        {kProlog, " \n\t", kTokPrologS, 3},
        {kProlog, " \r", kTokPrologS, 1},
        {kProlog, "\r", kTokTrailingCr, -1},
        {kProlog, "<", kTokPartial, -1},
        // literals already checked
        {kAttributeValue, "ab&amp;", kTokDataChars, 2},
        {kAttributeValue, "&amp;b", kTokEntityRef, 5},
        {kAttributeValue, " x", kTokAttributeValueS, 1},
        {kAttributeValue, "\r\nx", kTokDataNewline, 2},
        {kAttributeValue, "\r", kTokTrailingCr, -1},
        {kAttributeValue, "<", kTokInvalid, 0},
        {kEntityValue, "50% off", kTokDataChars, 2},
        {kEntityValue, "% off", kTokInvalid, 1},
        {kEntityValue, "%p;x", kTokParamEntityRef, 3},
        {kEntityValue, "<a> b", kTokDataChars, 5},
        {kEntityValue, "&#37;", kTokCharRef, 5},
    };
    for (const TokenCase& c : cases) {
        // Names the row in a failure message, since all rows share the checks below.
        SCOPED_TRACE("scanner " + std::to_string(c.scanner) + ": " + c.input);
        // Reset for every row, so a pointer left by the previous row cannot pass the check.
        const char* next = nullptr;
        int kind = scan(g_utf8Encoding, c.scanner, c.input, &next);
        EXPECT_EQ(kind, c.kind);
        // The end is compared only if the row gives one and the kind is not negative. Rows with -1
        // test the kind alone.
        if (c.end >= 0 && kind >= 0) {
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next - c.input.data(), c.end);
        }
    }
}

// Puts a zero high byte after each character, which is correct for ASCII input only. "<a/>"
// becomes eight bytes.
std::string utf16le(const std::string& ascii)
{
    std::string out;
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

TEST(Tokenizer, TwoByteEncodingsScanWholeUnits)
{
    const std::string tag = utf16le("<a/>");
    const char* next = nullptr;
    EXPECT_EQ(g_little2Encoding.ScanContent(tag.data(), tag.data() + tag.size(), &next),
              kTokEmptyElementNoAtts);
    EXPECT_EQ(next, tag.data() + tag.size());
    // An odd byte count leaves the last byte for the next chunk.
    const std::string text = utf16le("ab") + "c";
    EXPECT_EQ(g_little2Encoding.ScanContent(text.data(), text.data() + text.size(), &next), kTokDataChars);
    EXPECT_EQ(next - text.data(), 4);
    EXPECT_EQ(g_little2Encoding.ScanContent(text.data() + 4, text.data() + 5, &next), kTokPartial);
    // A high surrogate at the end is a partial character; a lone low surrogate is invalid.
    const std::string high("\x3C\xD8", 2);
    EXPECT_EQ(g_little2Encoding.ScanContent(high.data(), high.data() + 2, &next), kTokPartialChar);
    const std::string pair("\x3C\xD8\xB5\xDF", 4);
    EXPECT_EQ(g_little2Encoding.ScanContent(pair.data(), pair.data() + 4, &next), kTokDataChars);
    const std::string unpaired("\x3C\xD8\x41\x00", 4);
    EXPECT_EQ(g_little2Encoding.ScanContent(unpaired.data(), unpaired.data() + 4, &next), kTokInvalid);
    const std::string low("\x00\xDC", 2);
    EXPECT_EQ(g_little2Encoding.ScanContent(low.data(), low.data() + 2, &next), kTokInvalid);
    // A CJK ideograph is a name start in an element name.
    const std::string cjk = std::string("\x00<\x4E\x00\x00/\x00>", 8);
    EXPECT_EQ(g_big2Encoding.ScanContent(cjk.data(), cjk.data() + cjk.size(), &next), kTokEmptyElementNoAtts);
}

TEST(Tokenizer, GetAttributesRecordsWhereEachValueNeedsNormalization)
{
    const std::string tag = "<a b='x  y' c='z' d=' z' e='z ' f='&amp;' g='a\tb'>";
    XmlAttribute atts[8];
    // The call gets no end pointer, so the tag must be complete, closing bracket included.
    ASSERT_EQ(g_utf8Encoding.GetAtts(tag.data(), 8, atts), 6);
    // A 1 means the value can be used as written. Only 'z' qualifies: the others have a double,
    // leading or trailing space, a reference or a tab.
    const char normalized[] = {0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(atts[i].normalized, normalized[i]) << "attribute " << i;
    EXPECT_EQ(std::string(atts[0].valuePtr, atts[0].valueEnd), "x  y");
    EXPECT_EQ(std::string(atts[1].name, 1), "c");
    // Only two entries may be written, yet the full count comes back, so a caller can see how many
    // places it needs.
    EXPECT_EQ(g_utf8Encoding.GetAtts(tag.data(), 2, atts), 6) << "attributes past the capacity are counted";
}

TEST(Tokenizer, ReferencesNamesAndPublicIdentifiers)
{
    struct
    {
        const char* ref;
        // The expected code point, or -1 for a reference to something that is not an XML
        // character. The last entry is too large for 32 bits and must not wrap round to a valid
        // number.
        int number;
    } refs[] = {{"&#65;", 65},    {"&#x41;", 65},           {"&#0;", -1},
                {"&#xD800;", -1}, {"&#x110000;", -1},       {"&#xFFFE;", -1},
                {"&#9;", 9},      {"&#x10FFFF;", 0x10FFFF}, {"&#99999999999;", -1}};
    for (const auto& r : refs)
        EXPECT_EQ(g_utf8Encoding.CharRefNumber(r.ref), r.number) << r.ref;

    const std::string lt = "lt", quot = "quot", other = "ltx";
    // The range covers the bare name, without ampersand and semicolon. The result is the character
    // itself, or 0 if the name is not predefined.
    EXPECT_EQ(g_utf8Encoding.PredefinedEntityName(lt.data(), lt.data() + 2), '<');
    EXPECT_EQ(g_utf8Encoding.PredefinedEntityName(quot.data(), quot.data() + 4), '"');
    EXPECT_EQ(g_utf8Encoding.PredefinedEntityName(other.data(), other.data() + 3), 0);

    // Each name runs up to its first non-name character, so different delimiters do not matter,
    // but a longer name does.
    EXPECT_TRUE(g_utf8Encoding.SameName("ab>", "ab "));
    EXPECT_FALSE(g_utf8Encoding.SameName("ab>", "abc>"));
    // Counted in bytes: a is one, the accented letter two, hyphen and digit one each, and the
    // space ends the name.
    EXPECT_EQ(g_utf8Encoding.NameLength("a\xC3\xA9-1 "), 5u);
    const std::string keyword = "SYSTEMS";
    // The whole range has to match. Seven bytes include the extra S and fail, six bytes are
    // exactly the keyword.
    EXPECT_FALSE(g_utf8Encoding.NameMatchesAscii(keyword.data(), keyword.data() + 7, "SYSTEM"));
    EXPECT_TRUE(g_utf8Encoding.NameMatchesAscii(keyword.data(), keyword.data() + 6, "SYSTEM"));

    // The range includes the quotes, so in the bad literal the tab is at offset 2, after the quote
    // and the a.
    const std::string good = "'-//W3C//DTD X 1.0//EN'", bad = "'a\tb'";
    const char* badPtr = nullptr;
    EXPECT_TRUE(g_utf8Encoding.IsPublicId(good.data(), good.data() + good.size(), &badPtr));
    EXPECT_FALSE(g_utf8Encoding.IsPublicId(bad.data(), bad.data() + bad.size(), &badPtr));
    EXPECT_EQ(badPtr - bad.data(), 2);

    XmlPosition pos;
    const std::string text = "a\r\nb\xC3\xA9\nc";
    g_utf8Encoding.UpdatePosition(text.data(), text.data() + text.size(), &pos);
    // Lines count from zero here. CR LF is one line end and the later LF the second; after it only
    // c has been passed, which gives column 1.
    EXPECT_EQ(pos.line, 2u);
    EXPECT_EQ(pos.column, 1u);
}

}  // namespace
