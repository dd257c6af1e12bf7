// Hostile and broken input: every answer is a code or success, never a crash, a hang or
// unbounded memory (the suite runs under AddressSanitizer and UBSan).

#include "RecordingParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LMXML;

namespace {

// Gives the whole document in one final call and returns the parser's error code, 0 for success.
// With expand 0, entity references in content are not expanded.
int parseCode(const std::string& doc, int expand = 1, int namespaces = 0)
{
    CXMLParser parser(namespaces, nullptr);
    parser.SetExpandInternalEntities(expand);
    parser.Parse(doc.data(), static_cast<int>(doc.size()), 1);
    return parser.GetErrorCode();
}

// Feeds each byte as a call that is not the last and stops at the first refusal, so the code
// returned is that of the first error. The empty final call is what reports a document that simply
// ends too early.
int parseCodeByteByByte(const std::string& doc, int expand = 1)
{
    CXMLParser parser(0, nullptr);
    parser.SetExpandInternalEntities(expand);
    for (char c : doc)
        if (!parser.Parse(&c, 1, 0))
            return parser.GetErrorCode();
    parser.Parse(nullptr, 0, 1);
    return parser.GetErrorCode();
}

// The braces build a string of exactly two characters, so the zero high byte is kept.
std::string utf16le(const std::string& ascii)
{
    std::string out;
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

// Packs many constructs into a few lines, among them a declaration, an internal subset,
// references, CDATA, a comment and a two-byte character, so that cuts, insertions and bit flips
// land inside each of them.
const std::string kSample =
    "<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY e 'x&#60;b/>y'><!ATTLIST a c CDATA 'd'>"
    "<!ELEMENT a (#PCDATA|b)*>]>\n<a q=' 1 '>t&e;&#x41;<![CDATA[c]]><?p x?><!--c--><b/>"
    "\xC3\xA9</a>\n";

TEST(XmlBadInput, DocumentsCutAtEveryByteGiveACode)
{
    for (size_t n = 0; n < kSample.size(); ++n) {
        const std::string cut = kSample.substr(0, n);
        int whole = parseCode(cut);
        // The loop stops short of the full length, so the one cut that may parse is the sample
        // without its last newline, which ends in "</a>". The size test comes first because
        // compare throws when its start lies beyond the string, as size() - 4 would for a shorter
        // cut.
        if (cut.size() < 4 || cut.compare(cut.size() - 4, 4, "</a>") != 0) {
            EXPECT_NE(whole, 0) << n;
        }
        EXPECT_EQ(parseCodeByteByByte(cut), whole) << n;
    }
    EXPECT_EQ(parseCode(kSample), 0);
}

TEST(XmlBadInput, NulAndControlBytesAnywhereAreRefused)
{
    // Tab, line feed and carriage return are left out because XML allows them.
    for (char bad : {'\0', '\x01', '\x08', '\x0B', '\x0C', '\x1F'}) {
        for (size_t pos = 0; pos <= kSample.size(); ++pos) {
            std::string doc = kSample;
            doc.insert(pos, 1, bad);
            EXPECT_NE(parseCode(doc), 0) << "byte " << int(bad) << " at " << pos;
        }
    }
}

TEST(XmlBadInput, BrokenUtf16)
{
    const std::string open = "\xFF\xFE" + utf16le("<a>");
    const std::string close = utf16le("</a>");
    // The bytes 3C D8 are the unit D83C, the first half of a surrogate pair. Followed by "x" it is
    // invalid, while at the end of the input it is only a partial character. Followed by DFB5 it
    // makes U+1F3B5 and parses.
    EXPECT_EQ(parseCode(open + std::string("\x3C\xD8", 2) + utf16le("x") + close), kXmlErrorInvalidToken);
    EXPECT_EQ(parseCode(open + std::string("\x00\xDC", 2) + close), kXmlErrorInvalidToken);
    EXPECT_EQ(parseCode(open + std::string("\x3C\xD8", 2)), kXmlErrorPartialChar);
    EXPECT_EQ(parseCode(open + std::string("\xFE\xFF", 2) + close), kXmlErrorInvalidToken) << "U+FFFE";
    EXPECT_EQ(parseCode(open + close + "x"), kXmlErrorUnclosedToken) << "an odd byte after the root";
    EXPECT_EQ(parseCode(open + "x"), kXmlErrorUnclosedToken);
    EXPECT_EQ(parseCode(open + std::string("\x3C\xD8\xB5\xDF", 4) + close), 0);
    EXPECT_EQ(parseCodeByteByByte(open + std::string("\x3C\xD8\xB5\xDF", 4) + close), 0);
}

TEST(XmlBadInput, BitFlipsGiveTheSameAnswerWholeAndByteByByte)
{
    // A flipped bit may still leave a well-formed document, so no particular code is expected,
    // only the same one from both ways of feeding.
    for (size_t pos = 0; pos < kSample.size(); ++pos) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string doc = kSample;
            doc[pos] = static_cast<char>(doc[pos] ^ (1 << bit));
            EXPECT_EQ(parseCodeByteByByte(doc), parseCode(doc)) << pos << "/" << bit;
        }
    }
}

TEST(XmlBadInput, HundredThousandAttributes)
{
    std::string doc = "<a";
    for (int i = 0; i < 100000; ++i)
        doc += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    xmltest::RecordingParser parser;
    ASSERT_EQ(parser.Parse(doc.data(), static_cast<int>(doc.size()), 0), 1);
    ASSERT_EQ(parser.Parse("/>", 2, 1), 1);
    ASSERT_FALSE(parser.log.empty());
    // From the document's length go 2 for "<a" and two characters for each attribute: " a7='7'"
    // has seven, of which five are counted.
    EXPECT_EQ(parser.log[0].size(), std::string("start:a").size() + doc.size() - 2 - 200000)
        << "every name and value reaches the handler";
    EXPECT_EQ(parseCode(doc + " a99999='x'/>"), kXmlErrorDuplicateAttribute);
}

TEST(XmlBadInput, DeepNesting)
{
    const int depth = 100000;
    std::string model = "<!DOCTYPE a [<!ELEMENT a " + std::string(depth, '(') + "b";
    // Every second group is closed with ")*", so plain and repeated groups alternate all the way
    // out.
    for (int i = 0; i < depth; ++i)
        model += i % 2 ? ")*" : ")";
    model += ">]><a/>";
    EXPECT_EQ(parseCode(model), 0);
    // Mixing "|" and "," in one group is the error, placed here in the innermost of 100000 groups.
    EXPECT_EQ(parseCode("<!DOCTYPE a [<!ELEMENT a " + std::string(depth, '(') + "b|c,d" +
                        std::string(depth, ')') + ">]><a/>"),
              kXmlErrorSyntax);

    std::string elements;
    for (int i = 0; i < 20000; ++i)
        elements += "<e>";
    for (int i = 0; i < 20000; ++i)
        elements += "</e>";
    EXPECT_EQ(parseCode(elements), 0);
    EXPECT_EQ(parseCodeByteByByte(elements), 0);
}

// Each level repeats the one below ten times, so l9 stands for 10^9 copies of "lol", about 3 GB,
// while l4 is 10^4 copies, 30000 bytes.
std::string billionLaughs(const std::string& use)
{
    std::string doc = "<!DOCTYPE a [<!ENTITY l0 'lol'>";
    for (int i = 1; i < 10; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j)
            doc += "&l" + std::to_string(i - 1) + ";";
        doc += "'>";
    }
    return doc + "]>" + use;
}

// No entity nests here: 10000 references to 100000 characters give 10^9 characters from a document
// of about 130 KB.
std::string quadraticBlowUp(bool inAttribute)
{
    std::string doc = "<!DOCTYPE a [<!ENTITY e '" + std::string(100000, 'x') + "'>]><a";
    std::string refs;
    for (int i = 0; i < 10000; ++i)
        refs += "&e;";
    return inAttribute ? doc + " v='" + refs + "'/>" : doc + ">" + refs + "</a>";
}

// The text comes to a single "x", but reaching it from e0 means opening 10001 entities inside one
// another, so this tests nesting and not size.
std::string entityChain(const std::string& use)
{
    std::string doc = "<!DOCTYPE a [";
    for (int i = 0; i < 10000; ++i)
        doc += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i + 1) + ";'>";
    return doc + "<!ENTITY e10000 'x'>]>" + use;
}

TEST(XmlBadInput, EntityExpansionStopsAtItsBounds)
{
    EXPECT_EQ(parseCode(billionLaughs("<a>&l9;</a>")), kXmlErrorEntityExpansionLimit);
    // Expansion is switched off here, yet the limit is still met: references in attribute values
    // are expanded whatever the setting.
    EXPECT_EQ(parseCode(billionLaughs("<a v='&l9;'/>"), 0), kXmlErrorEntityExpansionLimit);
    EXPECT_EQ(parseCode(quadraticBlowUp(false)), kXmlErrorEntityExpansionLimit);
    EXPECT_EQ(parseCode(quadraticBlowUp(true), 0), kXmlErrorEntityExpansionLimit);
    EXPECT_EQ(parseCode(entityChain("<a>&e0;</a>")), kXmlErrorEntityExpansionLimit);
    EXPECT_EQ(parseCode(entityChain("<a v='&e0;'/>"), 0), kXmlErrorEntityExpansionLimit);
    // Without expansion in content the references are passed on as text.
    EXPECT_EQ(parseCode(billionLaughs("<a>&l9;</a>"), 0), 0);
    // Modest use stays within the bounds.
    EXPECT_EQ(parseCode(billionLaughs("<a>&l4;&l4;</a>")), 0);
    EXPECT_EQ(parseCode(entityChain("<a/>")), 0);
}

}  // namespace
