/*
 * Feeds small XML documents to a parser that writes its handler calls down as text lines, then
 * compares the error code and those lines with the expected ones. Tables of cases go through one
 * shared runner, while tests that need special answers, encodings or external texts set up a
 * parser themselves. An expected log stops where the error occurs, so it also fixes which events
 * are delivered before a failure. The last test feeds a set of documents in pieces of different
 * sizes and requires the same outcome as feeding them whole.
 */
#include "RecordingParser.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

using namespace LMXML;
using xmltest::ParseResult;
using xmltest::RecordingParser;

namespace {

using Log = std::vector<std::string>;

// One document with its expected result. Code 0 means success. The log holds joined handler lines,
// and cases that are only compared between runs leave it empty. The last two fields switch on
// namespace processing and the expansion of internal entities in content, both off unless given.
struct Case
{
    std::string doc;
    int code;
    Log log;
    int namespaces = 0;
    int expand = 0;
};

// A chunk of 0 feeds the document in one piece; other values give the piece size in bytes. The
// expansion setting is applied through the callback, which receives the parser.
ParseResult run(const Case& c, size_t chunk = 0)
{
    return xmltest::parseInChunks(c.doc, chunk, c.namespaces,
                                  [&](RecordingParser& p) { p.SetExpandInternalEntities(c.expand); });
}

void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        ParseResult r = run(c);
        EXPECT_EQ(r.code, c.code);
        // The return value and the error code must agree: 1 exactly when the code is 0.
        EXPECT_EQ(r.ok, c.code == 0 ? 1 : 0);
        EXPECT_EQ(r.joined, c.log);
    }
}

// Leaves the internal subset open, so that a case can add its declarations and close it with "]>".
const std::string kInternalSubsetOpen = "<!DOCTYPE a [";

TEST(XmlParser, ContentEventsAndErrors)
{
    // Several neighbouring cases differ only in how the input ends. Input that stops on "]]" or
    // "\r" could still become "]]>" or "\r\n", yet at the final call it is delivered as text, and
    // the error is then the missing end tag. A lone "\xC3" at the end is a cut character with code
    // 6, while "\xC3\x41" is malformed with code 4. Character references to 0, to the surrogate
    // D800 and to 110000, just above the last code point, all give 14.
    expectCases({
        {"<a/>", 0, {"start:a", "end:a"}},
        {"<a/> <!-- c --><?p x?>\n",
         0,
         {"start:a", "end:a", "default: ", "comment: c ", "pi:p|x", "default:\n"}},
        {"<a/>x\n", 9, {"start:a", "end:a"}},
        {"<a/>x", 5, {"start:a", "end:a"}},
        {"<a/><b/>", 9, {"start:a", "end:a"}},
        {"<a></b>", 7, {"start:a"}},
        {"<a b='1'", 5, {}},
        {"<a>&lt;&#65;</a>", 0, {"start:a", "chars:<A", "end:a"}},
        {"<a>&#0;</a>", 14, {"start:a"}},
        {"<a>&#xD800;</a>", 14, {"start:a"}},
        {"<a>&#x110000;</a>", 14, {"start:a"}},
        {"<a>&e;</a>", 11, {"start:a"}},
        {"<a>x]]>y</a>", 4, {"start:a"}},
        {"<a><![CDATA[x", 20, {"start:a", "cdata-start", "chars:x"}},
        {"<a><![CDATA[<&]]>\r\n]]></a>", 4, {"start:a", "cdata-start", "chars:<&", "cdata-end", "chars:\n"}},
        {"<a>\r\nx\ry</a>\r", 0, {"start:a", "chars:\nx\ny", "end:a", "default:\r"}},
        {"<?xml version='1.0'?><a/>", 0, {"pi:xml|version='1.0'", "start:a", "end:a"}},
        {"<a><?xml version='1.0'?></a>", 17, {"start:a"}},
        {" <?xml version='1.0'?><a/>", 17, {"default: "}},
        {"<?xml version='1.0' standalone='maybe'?><a/>", 2, {}},
        {"<?XML version='1.0'?><a/>", 4, {}},
        {"<a><?p a\r\nb\rc?><!--x\r\ny--></a>", 0, {"start:a", "pi:p|a\nb\nc", "comment:x\ny", "end:a"}},
        {"<!-- a -- b --><a/>", 4, {}},
        {"", 3, {}},
        {" ", 5, {}},
        {"  ", 3, {"default:  "}},
        {"<!-- c -->", 3, {"comment: c "}},
        {"\xEF\xBB\xBF<a/>", 0, {"start:a", "end:a"}},
        {"<a>\xC3\x41</a>", 4, {"start:a"}},
        {"<a>\xC3", 6, {"start:a"}},
        {"<a x='1' x='2'/>", 8, {}},
        {"<a>]</a>", 0, {"start:a", "chars:]", "end:a"}},
        {"<a>]]", 3, {"start:a", "chars:]]"}},
    });
}

TEST(XmlParser, DocumentTypeDeclarationsAndEntities)
{
    const std::string subset = kInternalSubsetOpen;
    // The first two cases differ only in the expansion setting: without it "&e;" goes to the
    // default handler, with it the first declared value 'x' is delivered and the second
    // declaration is ignored. A value's character references are resolved when it is declared, so
    // '&#38;#60;' is stored as "&#60;" and becomes "<" on use. Replacement text must close the
    // elements it opens, or the code is 13; an entity that reaches itself gives 12. A public
    // identifier is trimmed and its inner white space runs shrink to one space.
    expectCases({
        {"<!DOCTYPE a [<!ENTITY e 'x'><!ENTITY e 'y'>]><a>&e;</a>",
         0,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e 'x'><!ENTITY e 'y'>]", "doctype-close",
          "start:a", "default:&e;", "end:a"}},
        {subset + "<!ENTITY e 'x'><!ENTITY e 'y'>]><a>&e;</a>",
         0,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e 'x'><!ENTITY e 'y'>]", "doctype-close",
          "start:a", "chars:x", "end:a"},
         0,
         1},
        {subset + "<!ENTITY e '<b>&e;</b>'>]><a>&e;</a>",
         12,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e '<b>&e;</b>'>]", "doctype-close",
          "start:a", "start:b"},
         0,
         1},
        {subset + "<!ENTITY e '<b>'>]><a>&e;</b></a>",
         13,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e '<b>'>]", "doctype-close", "start:a",
          "start:b"},
         0,
         1},
        {subset + "<!ENTITY e '&#38;#60;'>]><a>&e;</a>",
         0,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e '&#38;#60;'>]", "doctype-close", "start:a",
          "chars:<", "end:a"},
         0,
         1},
        {subset + "<!ENTITY e '50% off'>]><a/>",
         4,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e "}},
        {subset + "<!ENTITY e '50&#37; off'>]><a>&e;</a>",
         0,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e '50&#37; off'>]", "doctype-close",
          "start:a", "chars:50% off", "end:a"},
         0,
         1},
        {subset + "<!ENTITY e SYSTEM 'e.xml' NDATA n>]><a>&e;</a>",
         15,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e SYSTEM 'e.xml' NDATA ",
          "unparsed:e|e.xml|-|n", "default:n>]", "doctype-close", "start:a"}},
        {subset + "<!ENTITY e SYSTEM 'e.xml'>]><a>&e;</a>",
         21,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e SYSTEM 'e.xml'>]", "doctype-close",
          "start:a", "external:e|e.xml"}},
        {subset + "<!NOTATION n PUBLIC ' -//A\n  B// '><!NOTATION m SYSTEM 'm'>]><a/>",
         0,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!NOTATION n PUBLIC ' -//A\n  B// '",
          "notation:n|-|-//A B//", "default:><!NOTATION m SYSTEM ", "notation:m|m|-", "default:'m'>]",
          "doctype-close", "start:a", "end:a"}},
        {subset + "<!ELEMENT a (b,c|d)>]><a/>",
         2,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ELEMENT a (b,c"}},
        {subset + "<!ELEMENT a (b|(c,d)*)>]><a/>",
         0,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ELEMENT a (b|(c,d)*)>]", "doctype-close", "start:a",
          "end:a"}},
        {subset + "%p;]><a/>", 22, {"default:<!DOCTYPE ", "doctype:a", "default: ["}},
        {subset + "<!ENTITY e %p;>]><a/>", 10, {"default:<!DOCTYPE ", "doctype:a", "default: [<!ENTITY e "}},
        {"<?xml version='1.0'?><!DOCTYPE a PUBLIC '{' 's'><a/>",
         2,
         {"pi:xml|version='1.0'", "default: ", "doctype:a", "default:  "}},
        {"<!DOCTYPE a SYSTEM 'a.dtd'><a/>", 22, {"default:<!DOCTYPE ", "doctype:a", "default:  "}},
        {"<?xml version='1.0' standalone='yes'?><!DOCTYPE a PUBLIC 'p' 'a.dtd'><a>&u;</a>",
         11,
         {"pi:xml|version='1.0' standalone='yes'", "default: ", "doctype:a", "default:  ", "doctype-public:p",
          "default: ", "doctype-system:a.dtd", "doctype-close", "start:a"}},
        {"<!DOCTYPE a [<!ATTLIST a b CDATA #IMPLIED>]><a/><!DOCTYPE a>",
         9,
         {"default:<!DOCTYPE ", "doctype:a", "default: [<!ATTLIST a b CDATA #IMPLIED>]", "doctype-close",
          "start:a", "end:a"}},
        {"<!DOCTYPE a []><!DOCTYPE b []><a/>",
         2,
         {"default:<!DOCTYPE ", "doctype:a", "default: []", "doctype-close"}},
    });
}

TEST(XmlParser, UndeclaredEntityAfterAnExternalSubsetGoesToDefault)
{
    // A document of this form stops with code 22 in the table above. Here the handler answers
    // true, so parsing goes on. As the external subset might declare the entity, the unknown
    // reference goes to the default handler and is no error. With standalone='yes' the same
    // reference gives 11.
    Case c{"<!DOCTYPE a SYSTEM 'a.dtd'><a>&u;</a>", 0, {}};
    ParseResult r =
        xmltest::parseInChunks(c.doc, 0, 0, [](RecordingParser& p) { p.standaloneAnswer = true; });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.joined, (Log{"default:<!DOCTYPE ", "doctype:a", "default:  ", "doctype-system:a.dtd",
                             "doctype-close", "start:a", "default:&u;", "end:a"}));
}

TEST(XmlParser, AttributeNormalizationDefaultsAndDuplicates)
{
    // Attribute c is declared twice, and the first default, 'dc', counts. Attribute z is left
    // undeclared on purpose, so it is treated as CDATA, while b as NMTOKENS gets the stricter
    // white space handling.
    const std::string dtd =
        "<!DOCTYPE a [<!ATTLIST a b NMTOKENS #IMPLIED c CDATA 'dc' d ID 'x' c CDATA 'second'>"
        "<!ENTITY e 'v&#32;w'><!ENTITY x SYSTEM 'x.xml'>]>";
    // Returns the first start-element line, or the error code as text when no element was started,
    // so one string comparison covers both outcomes.
    auto startOf = [&](const std::string& tag, int expand = 0) {
        ParseResult r = xmltest::parseInChunks(
            dtd + tag, 0, 0, [&](RecordingParser& p) { p.SetExpandInternalEntities(expand); });
        for (const std::string& line : r.joined)
            if (line.rfind("start:", 0) == 0)
                return line;
        return "error " + std::to_string(r.code);
    };
    // For a tokenized type the tab becomes a space, runs shrink to one and both ends are trimmed:
    // " x\ty  " becomes "x y".
    EXPECT_EQ(startOf("<a b=' x\ty  '/>"), "start:a b=x y c=dc d=x");
    EXPECT_EQ(startOf("<a b='&#32;x'/>"), "start:a b=x c=dc d=x") << "a leading space reference is dropped";
    EXPECT_EQ(startOf("<a z='&#32;x' c='1'/>"), "start:a z= x c=1 d=x") << "CDATA keeps it; given values win";
    // In CDATA each white space character becomes one space, with "\r\n" counting as one, and
    // nothing is trimmed. The value ends in a space, which is why two spaces stand before c.
    EXPECT_EQ(startOf("<a z=' x\ty\r\nz\rw\n'/>"), "start:a z= x y z w  c=dc d=x");
    // Entities in attribute values are replaced even though expansion is off here; that setting
    // concerns references in content only.
    EXPECT_EQ(startOf("<a z='&e;' b='&e;'/>"), "start:a z=v w b=v w c=dc d=x");
    EXPECT_EQ(startOf("<a z='&x;'/>"), "error 16");
    EXPECT_EQ(startOf("<a z='&nope;'/>"), "error 11");
    EXPECT_EQ(startOf("<a z='&lt;&amp;'/>"), "start:a z=<& c=dc d=x");
    // The external subset together with the true answer is what turns the undeclared reference
    // from error 11 into an omission, so '1&u;2' yields "12".
    ParseResult r =
        xmltest::parseInChunks("<!DOCTYPE a SYSTEM 's' [<!ATTLIST a c CDATA 'dc'>]><a z='1&u;2'/>", 0, 0,
                               [](RecordingParser& p) { p.standaloneAnswer = true; });
    EXPECT_EQ(r.code, 0);
    // The last line is the end of the element, so its start is the one before.
    EXPECT_EQ(r.joined[r.joined.size() - 2], "start:a z=12 c=dc") << "an undeclared reference is left out";
}

TEST(XmlParser, NamespaceEvents)
{
    // With namespaces on, names are reported as URI, "!" and local name. Bindings start before
    // their element and end after it, in reverse order of declaration. The default namespace
    // applies to elements but not to attributes, so b stays bare. An empty xmlns removes it for c
    // and its content only: d, the next sibling, is in u again. With namespaces off, the
    // declarations are plain attributes and prefixes stay in the names.
    expectCases({
        {"<p:a xmlns:p='u'/>", 0, {"ns-start:p=u", "start:u!a", "end:u!a", "ns-end:p"}, 1},
        {"<a xmlns='u' b='1'><c xmlns=''/><d/></a>",
         0,
         {"ns-start:(default)=u", "start:u!a b=1", "ns-start:(default)=(none)", "start:c", "end:c",
          "ns-end:(default)", "start:u!d", "end:u!d", "end:u!a", "ns-end:(default)"},
         1},
        {"<a xmlns:p='u' xmlns:q='v' p:x='1' "
         "q:y='2'><p:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/><p:c></p:c></a>",
         0,
         {"ns-start:p=u", "ns-start:q=v", "start:a u!x=1 v!y=2",
          "start:u!bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
          "end:u!bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "start:u!c", "end:u!c", "end:a", "ns-end:q",
          "ns-end:p"},
         1},
        {"<p:a xmlns:p='u'><p:b xmlns:p='w'/></p:a>",
         0,
         {"ns-start:p=u", "start:u!a", "ns-start:p=w", "start:w!b", "end:w!b", "ns-end:p", "end:u!a",
          "ns-end:p"},
         1},
        {"<a xml:lang='en'/>", 0, {"start:a http://www.w3.org/XML/1998/namespace!lang=en", "end:a"}, 1},
        {"<a xmlns:p='u' xmlns:p='v'/>", 8, {"ns-start:p=u"}, 1},
        {"<p:a xmlns:p='u'/>", 0, {"start:p:a xmlns:p=u", "end:p:a"}, 0},
    });
    // A long local name grows the binding's buffer while the parent's name points into it.
    std::string longName(300, 'n');
    Case c{"<p:a xmlns:p='u'><p:" + longName + "/></p:a>",
           0,
           {"ns-start:p=u", "start:u!a", "start:u!" + longName, "end:u!" + longName, "end:u!a", "ns-end:p"},
           1};
    expectCases({c});
}

TEST(XmlParser, DefaultHandlerAloneSeesTheWholeDocument)
{
    // The document type declaration opens the document: after anything else its keyword has a
    // role of its own and no handler.
    const std::string doc =
        "<!DOCTYPE a [<!ENTITY e 'x'>]>\n<?xml-stylesheet q?><!--c--><a b='&amp;'>t&e;&#65;"
        "<![CDATA[c]]><?p d?><e/></a>\n";
    // The third constructor argument gives a parser whose output all goes to the default handler.
    RecordingParser parser(0, nullptr, true);
    ASSERT_EQ(parser.Parse(doc.data(), static_cast<int>(doc.size()), 1), 1);
    // Cutting the prefix off the raw lines and joining the rest must give back the document byte
    // for byte, so a token that is skipped, repeated or normalized shows up as a difference.
    std::string all;
    for (const std::string& line : parser.log)
        all += line.substr(std::string("default:").size());
    EXPECT_EQ(all, doc);
    // The empty element: its whole text, then an empty text from the end-element event.
    auto it = std::find(parser.log.begin(), parser.log.end(), "default:<e/>");
    ASSERT_NE(it, parser.log.end());
    EXPECT_EQ(*(it + 1), "default:");
}

TEST(XmlParser, FeedingRules)
{
    RecordingParser parser;
    const std::string doc = "<a>x</a>";
    // The document is complete, but the call is not marked as final; the empty call below ends the
    // input.
    ASSERT_EQ(parser.Parse(doc.data(), static_cast<int>(doc.size()), 0), 1);
    size_t logged = parser.log.size();
    EXPECT_EQ(parser.Parse(nullptr, 0, 1), 1);
    EXPECT_EQ(parser.log.size(), logged) << "a final empty call adds nothing";

    // White space alone is accepted while more input may follow. Only the final call can tell that
    // no element came.
    RecordingParser empty;
    EXPECT_EQ(empty.Parse("  ", 2, 0), 1);
    EXPECT_EQ(empty.Parse(nullptr, 0, 1), 0);
    EXPECT_EQ(empty.GetErrorCode(), kXmlErrorNoElements);
    EXPECT_EQ(empty.Parse("<a/>", 4, 1), 0) << "a failed parser stays failed";
    EXPECT_EQ(empty.GetErrorCode(), kXmlErrorNoElements);

    // A single "<" that is also the last byte can never become a token.
    RecordingParser oneByte;
    EXPECT_EQ(oneByte.Parse("<", 1, 1), 0);
    EXPECT_EQ(oneByte.GetErrorCode(), kXmlErrorUnclosedToken);

    // A negative length is refused before any text is read, and is reported with the out-of-memory
    // code.
    RecordingParser negative;
    EXPECT_EQ(negative.Parse("x", -1, 1), 0);
    EXPECT_EQ(negative.GetErrorCode(), kXmlErrorNoMemory);

    RecordingParser base;
    EXPECT_EQ(base.GetBase(), nullptr);
    EXPECT_EQ(base.SetBase("file:///x/"), 1);
    EXPECT_STREQ(base.GetBase(), "file:///x/");
    EXPECT_EQ(base.SetBase(nullptr), 1);
    EXPECT_EQ(base.GetBase(), nullptr);
}

// Widens each byte to a 16-bit unit by adding a zero byte after it (little endian) or before it
// (big endian). Bytes above 0x7F work too: "\xE9" becomes U+00E9. No byte order mark is added, so
// callers put one in front where they need it.
std::string utf16(const std::string& ascii, bool little)
{
    std::string out;
    for (char c : ascii)
        out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

TEST(XmlParser, EncodingsAndDeclarations)
{
    // Parses in one final call and copies the results out, as the parser ends with the lambda. The
    // protocol argument is an encoding name given from outside, or null for none.
    auto parse = [](const std::string& doc, const char* protocol, bool knowsUnknown = false) {
        RecordingParser parser(0, protocol);
        parser.knowsUnknownEncoding = knowsUnknown;
        int ok = parser.Parse(doc.data(), static_cast<int>(doc.size()), 1);
        ParseResult r;
        r.ok = ok;
        r.code = parser.GetErrorCode();
        r.joined = parser.Joined();
        return r;
    };
    // A declaration that can be read byte by byte cannot be in UTF-16, so the claim is rejected.
    // In the next case an encoding given from outside takes precedence and the same claim is
    // ignored.
    EXPECT_EQ(parse("<?xml version='1.0' encoding='UTF-16'?><a/>", nullptr).code, kXmlErrorIncorrectEncoding);
    EXPECT_EQ(parse("<?xml version='1.0' encoding='UTF-16'?><a/>", "ISO-8859-1").code, 0);
    EXPECT_EQ(parse("<?xml version='1.0' encoding='utf-8'?><a/>", nullptr).code, 0);
    EXPECT_EQ(parse("<?xml version='1.0' encoding='UTF8'?><a/>", nullptr).code, kXmlErrorUnknownEncoding);
    EXPECT_EQ(parse("<a/>", "x-unknown").code, kXmlErrorUnknownEncoding);

    // Text reaches the handlers as UTF-8 whatever the input encoding: byte E9 is U+00E9, written
    // C3 A9. Index 0 holds the XML declaration, so the element is at 1.
    ParseResult latin = parse("<?xml version='1.0' encoding='ISO-8859-1'?><a b='\xE9'>\xE9</a>", nullptr);
    EXPECT_EQ(latin.code, 0);
    EXPECT_EQ(latin.joined[1], "start:a b=\xC3\xA9");
    EXPECT_EQ(latin.joined[2], "chars:\xC3\xA9");
    EXPECT_EQ(parse("<?xml version='1.0' encoding='US-ASCII'?><a>\xE9</a>", nullptr).code,
              kXmlErrorInvalidToken);

    ParseResult le =
        parse("\xFF\xFE" + utf16("<?xml version='1.0' encoding='UTF-16'?><a>x</a>", true), nullptr);
    EXPECT_EQ(le.code, 0);
    EXPECT_EQ(le.joined, (Log{"pi:xml|version='1.0' encoding='UTF-16'", "start:a", "chars:x", "end:a"}));
    // There is no byte order mark and no declaration here; the leading bytes 00 3C are enough to
    // recognize big-endian UTF-16.
    ParseResult be = parse(utf16("<a b='1'>\xE9</a>", false), nullptr);
    EXPECT_EQ(be.code, 0);
    EXPECT_EQ(be.joined, (Log{"start:a b=1", "chars:\xC3\xA9", "end:a"}));
    EXPECT_EQ(parse(utf16("<?xml version='1.0' encoding='UTF-8'?><a/>", true), nullptr).code,
              kXmlErrorIncorrectEncoding);

    // A map from OnUnknownEncoding: bytes 0x80 up are U+0180 up.
    ParseResult custom = parse("<?xml version='1.0' encoding='x-custom'?><a>\x80</a>", nullptr, true);
    EXPECT_EQ(custom.code, 0);
    EXPECT_EQ(custom.joined[1], "unknown-encoding:x-custom");
    EXPECT_EQ(custom.joined[3], "chars:\xC6\x80");
}

TEST(XmlParser, UnknownEncodingReleaseRunsWhenTheMapIsRefused)
{
    // Counts releases over both parsers. It is declared outside the blocks because the second
    // release happens when a parser is destroyed.
    int released = 0;
    {
        RecordingParser parser(0, "x-broken");
        parser.knowsUnknownEncoding = true;
        parser.useMapOverride = true;
        for (int b = 0; b < 256; ++b)
            parser.mapOverride[b] = b;
        // The map is the identity except for "<". A map that changes this markup character is
        // refused, and the release must still run, exactly once.
        parser.mapOverride['<'] = 'x';
        parser.releaseCounter = &released;
        EXPECT_EQ(parser.Parse("<a/>", 4, 1), 0);
        EXPECT_EQ(parser.GetErrorCode(), kXmlErrorUnknownEncoding);
        EXPECT_EQ(released, 1);
    }
    {
        RecordingParser parser(0, "x-good");
        parser.knowsUnknownEncoding = true;
        parser.releaseCounter = &released;
        EXPECT_EQ(parser.Parse("<a/>", 4, 1), 1);
        EXPECT_EQ(released, 1) << "kept while the parser lives";
    }
    EXPECT_EQ(released, 2);
}

TEST(XmlParser, ExternalEntityParserSharesDeclarationsAndBindings)
{
    // The external entity is reached through the internal entity e, so two entities are open when
    // the handler is called. The external text uses the prefix p and the entity i, which it does
    // not declare itself; both must come from the outer parser.
    const std::string doc = "<!DOCTYPE a [<!ENTITY i 'in'><!ENTITY x SYSTEM 'x.ent'><!ENTITY e '&x;'>]>"
                            "<a xmlns='u' xmlns:p='v'>&e;</a>";
    RecordingParser parser(1);
    parser.SetExpandInternalEntities(1);
    parser.externalTexts["x.ent"] = "<?xml encoding='UTF-8'?><p:b>&i;</p:b>text";
    ASSERT_EQ(parser.Parse(doc.data(), static_cast<int>(doc.size()), 1), 1) << parser.GetErrorCode();
    Log log = parser.Joined();
    auto ext = std::find_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("external:", 0) == 0; });
    ASSERT_NE(ext, log.end());
    // The line has the form "external:", context, "|", system identifier. Skipping the 9
    // characters of the label leaves the context.
    std::string context = ext->substr(9, ext->find('|') - 9);
    std::vector<std::string> items;
    // Splits the context at "/". The URI bound to xml contains slashes itself, so for that item
    // the search for the end starts at the word "namespace". The last item has no separator; its
    // end becomes the size, and the next position then ends the loop.
    for (size_t pos = 0; pos <= context.size();) {
        size_t end = context.find('/', pos);
        if (context.compare(pos, 5, "xml=h") == 0)
            end = context.find('/', context.find("namespace", pos));
        if (end == std::string::npos)
            end = context.size();
        items.push_back(context.substr(pos, end - pos));
        pos = end + 1;
    }
    EXPECT_EQ(items.front(), "=u");

    // The entity being referred to is open as well.
    EXPECT_EQ(std::set<std::string>(items.begin(), items.end()),
              (std::set<std::string>{"=u", "p=v", "xml=http://www.w3.org/XML/1998/namespace", "e", "x"}));
    // The new parser applies the context: its bindings start, then the entity's own events.
    EXPECT_EQ(std::set<std::string>(ext + 1, ext + 4),
              (std::set<std::string>{"ext>ns-start:(default)=u", "ext>ns-start:p=v",
                                     "ext>ns-start:xml=http://www.w3.org/XML/1998/namespace"}));
    // Moves to the last of the three binding lines, so the tail starts one further on. It has no
    // "ext>ns-end" lines: the bindings taken over from the context are ended by the outer parser
    // only.
    ext += 3;
    Log expectedTail{"ext>pi:xml|encoding='UTF-8'",
                     "ext>start:v!b",
                     "ext>chars:in",
                     "ext>end:v!b",
                     "ext>chars:text",
                     "end:u!a",
                     "ns-end:p",
                     "ns-end:(default)"};
    EXPECT_EQ(Log(ext + 1, log.end()), expectedTail);

    // The inner parser fails with 13 because "<b>" stays open. The outer one reports its own code
    // for a failed external entity, not the inner code.
    RecordingParser unbalanced(0);
    unbalanced.externalTexts["x.ent"] = "<b>";
    const std::string doc2 = "<!DOCTYPE a [<!ENTITY x SYSTEM 'x.ent'>]><a>&x;</a>";
    EXPECT_EQ(unbalanced.Parse(doc2.data(), static_cast<int>(doc2.size()), 1), 0);
    EXPECT_EQ(unbalanced.GetErrorCode(), kXmlErrorExternalEntityHandling);
    EXPECT_EQ(unbalanced.log.back(), "ext>error:13");
}

// Documents that each exercise a different path; fed whole, byte by byte and in random chunks
// they must give the same result and the same handler calls.
std::vector<Case> chunkCorpus()
{
    // Only the codes are given, because the logs are compared between runs. The first document
    // packs in places where a cut is delicate: "\r\n" pairs, "]]" before a tag, references, and
    // characters of two, three and four bytes.
    std::vector<Case> docs = {
        {"<?xml version='1.0' encoding='UTF-8'?>\r\n<!DOCTYPE a [\n<!ENTITY e 'x<b/>y'>\n<!ATTLIST a c CDATA "
         "'d'>"
         "<!ELEMENT a (#PCDATA|b)*><!NOTATION n SYSTEM 'n'>]>\n<a q=' 1\r\n2 '>t&e;&#x41;\r<![CDATA[c\r\nd]]>"
         "<?p x?><!--c--><b/>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5]]</a>\r\n<!--e-->\r",
         0,
         {},
         0,
         1},
        {"<p:a xmlns:p='u' xmlns='d'><b p:x='1'>x</b></p:a>", 0, {}, 1},
        {"\xEF\xBB\xBF<a>x</a>", 0, {}},
        {"\xFF\xFE" + utf16("<a b='x'>\xE9</a>", true), 0, {}},
        {utf16("<?xml version='1.0'?><a>x</a>\r", false), 0, {}},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9\xFF</a>", 0, {}},
        {"<a><b/>]]>y</a>", 4, {}},
        {"<a><![CDATA[x", 20, {}},
        {"<a>\xC3", 6, {}},
        {"<a b='1'", 5, {}},
        {"<a></a><b/>", 9, {}},
        {"<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>", 12, {}, 0, 1},
        {"<a>\xF0\x9F\x8E</a>", 4, {}},
        {"<a>text]", 3, {}},
        {"<a>text\r", 3, {}},
        {"", 3, {}},
    };
    return docs;
}

TEST(XmlParser, ChunkingDoesNotChangeResultsOrHandlerCalls)
{
    // The fixed seed makes the chunk sizes, and so a failure, repeatable.
    std::mt19937 rng(12345);
    for (const Case& c : chunkCorpus()) {
        SCOPED_TRACE(c.doc);
        ParseResult whole = run(c);
        EXPECT_EQ(whole.code, c.code);
        // One byte at a time puts a boundary at each possible place, including inside characters
        // and "\r\n" pairs.
        ParseResult bytes = run(c, 1);
        EXPECT_EQ(bytes.code, whole.code);
        EXPECT_EQ(bytes.joined, whole.joined);
        for (int round = 0; round < 5; ++round) {
            // Gives sizes from 1 to 7.
            size_t chunk = 1 + rng() % 7;
            ParseResult chunked = run(c, chunk);
            EXPECT_EQ(chunked.code, whole.code) << "chunk " << chunk;
            EXPECT_EQ(chunked.joined, whole.joined) << "chunk " << chunk;
        }
    }
}

}  // namespace
